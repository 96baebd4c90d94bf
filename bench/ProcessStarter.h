#pragma once
// Starting a program from a benchmark and timing it as a process: wall time, CPU time in its
// own code and in the kernel, minor page faults and peak memory, from the operating
// system's accounting of the finished child (wait4).

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

extern char** environ;

namespace suite::bench {

struct Finished {
    double wallSeconds = 0.0, userSeconds = 0.0, systemSeconds = 0.0, peakMiB = 0.0;
    double minorFaults = 0.0;
    int status = -1;
};

// Starts the program with the given extra environment (with inherit, beside this process's
// own; else alone, as in a fresh session), its output written to the file output names (made
// anew) or thrown away, and waits for it.
inline Finished RunProgram(const std::vector<std::string>& arguments,
                           const std::vector<std::string>& extraEnvironment, bool inherit = true,
                           const std::string& output = std::string()) {
    std::vector<std::string> environment = extraEnvironment;
    for (char** e = environ; inherit && *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const std::string& extra : extraEnvironment)
            replaced = replaced ||
                       entry.compare(0, extra.find('=') + 1, extra, 0, extra.find('=') + 1) == 0;
        if (!replaced)
            environment.push_back(entry);
    }
    std::vector<char*> argv, envp;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : environment)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output.empty())
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
    Finished f;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        rusage usage{};
        if (wait4(pid, &status, 0, &usage) == pid) {
            f.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            f.userSeconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6;
            f.systemSeconds = usage.ru_stime.tv_sec + usage.ru_stime.tv_usec * 1e-6;
            f.minorFaults = static_cast<double>(usage.ru_minflt);
            f.peakMiB = usage.ru_maxrss / 1024.0; // kilobytes on Linux
        }
    }
    f.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    return f;
}

// The program is started from a small process forked before this one holds any sample or
// reference data. A started process first shares its starter's memory until its program
// is loaded, and the operating system counts the starter's resident pages into the
// started one's peak: started from here, every run would report at least this process's
// own size.
class Starter {
public:
    Starter() {
        int requests[2], replies[2];
        if (::pipe(requests) != 0 || ::pipe(replies) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(requests[1]);
            ::close(replies[0]);
            Serve(requests[0], replies[1]);
            ::_exit(0);
        }
        ::close(requests[0]);
        ::close(replies[1]);
        m_request = requests[1];
        m_reply = replies[0];
    }
    ~Starter() {
        if (m_request >= 0)
            ::close(m_request); // the starter ends at the end of its requests
        if (m_pid > 0)
            ::waitpid(m_pid, nullptr, 0);
    }
    Starter(const Starter&) = delete;
    Starter& operator=(const Starter&) = delete;

    // As RunProgram, from the small process.
    Finished Run(const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment, bool inherit = true,
                 const std::string& output = std::string()) {
        Finished f;
        if (m_pid <= 0 || !Send(m_request, arguments) || !Send(m_request, environment) ||
            !Send(m_request, {inherit ? "inherit" : "alone", output}) ||
            !Exactly(m_reply, &f, sizeof f, false))
            return Finished{};
        return f;
    }

private:
    static bool Exactly(int fd, void* data, size_t size, bool writing) {
        char* p = static_cast<char*>(data);
        while (size > 0) {
            const ssize_t n = writing ? ::write(fd, p, size) : ::read(fd, p, size);
            if (n <= 0)
                return false;
            p += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }
    static bool Send(int fd, const std::vector<std::string>& texts) {
        uint64_t count = texts.size();
        if (!Exactly(fd, &count, sizeof count, true))
            return false;
        for (const std::string& t : texts) {
            uint64_t size = t.size();
            if (!Exactly(fd, &size, sizeof size, true) ||
                !Exactly(fd, const_cast<char*>(t.data()), t.size(), true))
                return false;
        }
        return true;
    }
    static bool Receive(int fd, std::vector<std::string>& texts) {
        uint64_t count = 0;
        if (!Exactly(fd, &count, sizeof count, false))
            return false;
        texts.assign(count, std::string());
        for (std::string& t : texts) {
            uint64_t size = 0;
            if (!Exactly(fd, &size, sizeof size, false))
                return false;
            t.resize(size);
            if (!Exactly(fd, t.data(), size, false))
                return false;
        }
        return true;
    }
    static void Serve(int requests, int replies) {
        std::vector<std::string> arguments, environment, how;
        while (Receive(requests, arguments) && Receive(requests, environment) &&
               Receive(requests, how) && how.size() == 2) {
            Finished f = RunProgram(arguments, environment, how[0] == "inherit", how[1]);
            if (!Exactly(replies, &f, sizeof f, true))
                return;
        }
    }

    pid_t m_pid = -1;
    int m_request = -1, m_reply = -1;
};

} // namespace suite::bench
