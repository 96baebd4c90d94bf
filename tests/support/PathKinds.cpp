/*
 * Sets up paths of different kinds for tests of code that opens files, and runs such code under a
 * time limit. MakePathKinds creates the entries in a given folder and marks which of them should
 * be readable. RunBounded does the work in a forked child, so that a call that blocks or crashes
 * does not take the test down with it. The child sends its time, memory growth and answer back
 * through a pipe.
 */
#include "tests/support/PathKinds.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace suite::test {

namespace {

bool WriteAll(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the condition, so the file is closed even after a short write; its own
    // result counts because buffered bytes may fail only then.
    return std::fclose(f) == 0 && ok;
}

// "VmRSS" or "VmHWM" of this process, in bytes.
uint64_t StatusBytes(const char* field) {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return 0;
    char line[256];
    uint64_t kb = 0;
    const size_t n = std::strlen(field);
    // The colon check makes the whole field name match. "VmRSS: 1234 kB" gives 1234, returned as
    // 1263616 bytes; a field that is not found gives 0.
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, n) == 0 && line[n] == ':')
            kb = std::strtoull(line + n + 1, nullptr, 10);
    std::fclose(f);
    return kb * 1024;
}

} // namespace

std::vector<PathKind> MakePathKinds(const std::string& folder, const std::string& contents,
                                    uint64_t overLimit) {
    std::vector<PathKind> kinds;
    // The link is numbered by the list's size after its target was added, so names do not repeat:
    // link-to-1, then link-to-3. An entry that cannot be created is left out of the list.
    auto add = [&](const std::string& name, const std::string& path, bool readable) {
        kinds.push_back({name, path, readable});
        const std::string link = folder + "/link-to-" + std::to_string(kinds.size());
        if (::symlink(path.c_str(), link.c_str()) == 0)
            kinds.push_back({"link to " + name, link, readable});
    };
    const std::string file = folder + "/regular";
    if (WriteAll(file, contents))
        add("regular file", file, true);
    const std::string dir = folder + "/folder";
    if (::mkdir(dir.c_str(), 0700) == 0)
        add("folder", dir, false);
    add("/dev/zero", "/dev/zero", false);
    // Nothing here opens the FIFO for writing, so a plain blocking open for reading would wait.
    const std::string fifo = folder + "/fifo";
    if (::mkfifo(fifo.c_str(), 0600) == 0)
        add("FIFO", fifo, false);
    const std::string socketPath = folder + "/socket";
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must fit sun_path with its closing zero; in a folder with a long name the socket
    // kind is left out.
    if (s >= 0 && socketPath.size() < sizeof address.sun_path) {
        std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
        if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            add("socket", socketPath, false);
    }
    if (s >= 0)
        ::close(s); // the socket file stays
    if (overLimit > 0) {
        const std::string big = folder + "/over-limit";
        const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // ftruncate sets the size without writing the data, so a large file costs little disk
        // space where sparse files are supported. The contents are cut to overLimit so that they
        // cannot make it longer.
        if (fd >= 0 && ::ftruncate(fd, static_cast<off_t>(overLimit)) == 0 &&
            ::pwrite(fd, contents.data(), std::min<size_t>(contents.size(), overLimit), 0) >= 0)
            kinds.push_back({"regular file over the limit", big, false});
        if (fd >= 0)
            ::close(fd);
    }
    return kinds;
}

BoundedRun RunBounded(const std::function<std::string()>& work, int limitSeconds) {
    BoundedRun run;
    int fds[2];
    if (::pipe(fds) != 0)
        return run;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return run;
    }
    if (pid == 0) {
        ::close(fds[0]);
        const uint64_t start = StatusBytes("VmRSS");
        const auto t0 = std::chrono::steady_clock::now();
        const std::string answer = work();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const uint64_t peak = StatusBytes("VmHWM");
        // Two lines of numbers, then the answer. The growth is held at 0 because the unsigned
        // difference would wrap if the peak read lower than the start.
        const std::string report = std::to_string(seconds) + "\n" +
                                   std::to_string(peak > start ? peak - start : 0) + "\n" + answer;
        for (size_t at = 0; at < report.size();) {
            const ssize_t n = ::write(fds[1], report.data() + at, report.size() - at);
            if (n <= 0)
                break;
            at += static_cast<size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    // Reading ends at end of file, which needs every write end closed; that is why the parent has
    // just closed its own.
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
    bool closed = false;
    while (!closed) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p{fds[0], POLLIN, 0};
        // A timeout or an interrupted poll goes back to the deadline check above.
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char buf[4096];
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n <= 0)
            closed = true;
        else
            text.append(buf, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    // Past the deadline the child is killed, so the waitpid below cannot hang on it; that call
    // also reaps the child.
    if (!closed)
        ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // For "0.250000\n2097152\nok" a is 8 and b is 16, and the answer starts at 17. Later line
    // breaks belong to the answer.
    const size_t a = text.find('\n'), b = a == std::string::npos ? a : text.find('\n', a + 1);
    // A timeout, a death by signal or an incomplete report returns the run without ended being
    // set.
    if (!closed || !WIFEXITED(status) || b == std::string::npos)
        return run;
    run.ended = true;
    run.seconds = std::strtod(text.c_str(), nullptr);
    run.peakGrowthBytes = std::strtoull(text.c_str() + a + 1, nullptr, 10);
    run.answer = text.substr(b + 1);
    return run;
}

} // namespace suite::test
