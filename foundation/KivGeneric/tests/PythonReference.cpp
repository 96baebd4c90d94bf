/*
 * Runs other programs and returns what they print, so that tests can compare with independent
 * results. RunPython3 puts "-c" and the script before the arguments and leaves the rest to
 * RunProgram, which connects the child's output to a pipe, reads it to the end and then collects
 * the exit status.
 */
#include "PythonReference.h"

#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>

extern char** environ;

namespace kivtest {

bool HaveProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':'))
        if (!folder.empty() && access((folder + "/" + name).c_str(), X_OK) == 0)
            return true;
    return false;
}

bool HavePython3() {
    return HaveProgram("python3");
}

std::optional<std::string> RunPython3(const std::string& script,
                                      const std::vector<std::string>& args) {
    std::vector<std::string> words = {"-c", script};
    words.insert(words.end(), args.begin(), args.end());
    return RunProgram("python3", words);
}

std::optional<std::string> RunProgram(const std::string& program,
                                      const std::vector<std::string>& args) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    std::vector<std::string> words = {program};
    words.insert(words.end(), args.begin(), args.end());
    // The pointers refer into the strings of words, which must stay unchanged until the program is
    // started. The list ends with a null pointer.
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int started =
        posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent holds its own writing end, read would never report the end of the output.
    close(pipeFds[1]);
    std::string out;
    if (started == 0) {
        char buffer[65536];
        for (;;) {
            // Output is drained before waitpid, since a child blocked on a full pipe would never
            // exit. An interrupted read is repeated.
            const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
            if (n > 0)
                out.append(buffer, static_cast<size_t>(n));
            else if (n == 0 || errno != EINTR)
                break;
        }
    }
    close(pipeFds[0]);
    if (started != 0)
        return std::nullopt;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return out;
}

} // namespace kivtest
