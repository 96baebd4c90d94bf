/*
 * Helpers for tests that touch the file system and the environment. Two guards change something in
 * the constructor and undo it in the destructor: a temporary folder and an environment variable.
 * The other two build on inotify: one blocks until a name appears, the other lets the kernel queue
 * events and tallies them by name when asked.
 */
#include "tests/support/TempDir.h"

#include "platform/fs/FileSystem.h"

#include <chrono>
#include <cstdlib>
#include <poll.h>
#include <stdexcept>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace suite::test {

TempDir::TempDir() {
    std::string pattern = platform::fs::TempDirectory() + "suite-test-XXXXXX";
    // mkdtemp writes the chosen name over the X characters in the string's own buffer, so pattern
    // holds the real folder name afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
}

TempDir::~TempDir() {
    // Make read-only leftovers removable first.
    std::string cmdPath = path_;
    platform::fs::SetReadOnly(cmdPath, false);
    chmod(path_.c_str(), 0700);
    platform::fs::RemoveTree(path_);
}

ScopedEnv::ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    // Copied, because the pointer from getenv may not survive the setenv or unsetenv below. For a
    // variable that was not set, old_ stays empty and the destructor unsets it again.
    if (const char* v = std::getenv(name))
        old_ = std::string(v);
    if (value)
        setenv(name, value->c_str(), 1);
    else
        unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    if (old_)
        setenv(name_.c_str(), old_->c_str(), 1);
    else
        unsetenv(name_.c_str());
}

bool WaitForFile(const std::string& folder, const std::string& name) {
    const int fd = inotify_init1(IN_CLOEXEC);
    if (fd < 0)
        return false;
    // The watch comes before the first look, so a file that lands between the two is either found
    // by Exists or waits as an event.
    inotify_add_watch(fd, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool there = platform::fs::Exists(folder + "/" + name);
    while (!there && std::chrono::steady_clock::now() < deadline) {
        pollfd wait{fd, POLLIN, 0};
        if (poll(&wait, 1, 1000) > 0) {
            char events[4096];
            if (read(fd, events, sizeof events) <= 0)
                break;
        }
        there = platform::fs::Exists(folder + "/" + name);
    }
    close(fd);
    return there;
}

FileWrites::FileWrites(const std::vector<std::string>& folders)
    : fd_(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
    if (fd_ < 0)
        throw std::runtime_error("cannot watch folders");
    for (const std::string& folder : folders)
        // Opens are watched too, though not counted: the kernel merges an event with the
        // one before it when both are alike and unread, and an open between two writes of
        // one file keeps them apart.
        if (inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_MOVED_TO | IN_CLOSE_WRITE) < 0)
            throw std::runtime_error("cannot watch " + folder);
}

FileWrites::~FileWrites() {
    close(fd_);
}

void FileWrites::Drain() {
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        // The descriptor is non-blocking: an empty queue makes read fail at once, which ends the
        // loop.
        const ssize_t got = read(fd_, buffer, sizeof buffer);
        if (got <= 0)
            return;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0 && (event->mask & (IN_MOVED_TO | IN_CLOSE_WRITE)))
                ++counts_[std::string(event->name)];
            // Records vary in length, since len counts the name with its zero padding. A 16-byte
            // header with a len of 16 puts the next record 32 bytes on.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

int FileWrites::Count(const std::string& name) {
    Drain();
    const auto at = counts_.find(name);
    return at == counts_.end() ? 0 : at->second;
}

const std::map<std::string, int>& FileWrites::All() {
    Drain();
    return counts_;
}

} // namespace suite::test
