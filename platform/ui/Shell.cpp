#include "platform/ui/Shell.h"

#include <mutex>
#include <spawn.h>
#include <sys/wait.h>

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
        std::lock_guard lock(g_shellMutex);
        handler = g_handler;
    }
    if (handler) return handler(target) ? 42 : 2;
    std::string program = "xdg-open";
    char* argv[] = {program.data(), const_cast<char*>(target.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return 2;
    // xdg-open hands over to the desktop's opener and ends; its exit status tells.
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return 2;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 42 : 2;
}

} // namespace platform::ui
