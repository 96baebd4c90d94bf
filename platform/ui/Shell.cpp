/*
 * Opens documents and starts programs by spawning them directly with an argument array. ShellOpen
 * waits for the opener and judges it by its exit status, while ShellStartProgram returns once the
 * program is spawned and leaves the waiting to a detached thread. A handler set beforehand
 * replaces the spawn in ShellOpen only.
 */
#include "platform/ui/Shell.h"

#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace platform::ui {

namespace {
std::mutex g_shellMutex;
std::function<bool(const std::string&)> g_handler;
} // namespace

void SetShellOpenHandler(std::function<bool(const std::string&)> handler) {
    std::lock_guard lock(g_shellMutex);
    g_handler = std::move(handler);
}

int ShellOpen(const std::string& target) {
    std::function<bool(const std::string&)> handler;
    {
        // The handler is copied under the lock and called after it is released, so a handler may
        // itself call SetShellOpenHandler without a deadlock.
        std::lock_guard lock(g_shellMutex);
        handler = g_handler;
    }
    if (handler)
        return handler(target) ? 42 : 2;
    std::string program = "xdg-open";
    char* argv[] = {program.data(), const_cast<char*>(target.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0)
        return 2;
    // xdg-open hands over to the desktop's opener and ends; its exit status tells.
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return 2;
    // An opener that was killed by a signal or ended with a nonzero status counts as a failure
    // too.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 42 : 2;
}

int ShellStartProgram(const std::string& program, const std::vector<std::string>& arguments) {
    if (program.empty())
        return 2;
    std::vector<std::string> words;
    words.reserve(arguments.size() + 1);
    words.push_back(program);
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of words, so that list must be complete before this loop
    // and must live until the spawn returns.
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const bool searched = program.find('/') == std::string::npos;
    const int failed =
        searched ? posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ)
                 : posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (failed != 0)
        return 2;
    // The program outlives the call; its exit status is collected so that it leaves no
    // zombie behind.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return 42;
}

} // namespace platform::ui
