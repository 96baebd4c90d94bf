#pragma once
// A fresh temporary folder per test, removed with everything in it at the end, waiting for
// a file to arrive in a folder, and an environment variable set for the lifetime of a guard.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace suite::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Native path without a trailing "/".
    const std::string& path() const { return path_; }
    // path() + "/" + name.
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Waits until a file of that name is written or moved into the folder (a program that
// renames its record into place when complete is seen once it is whole), at most a minute.
bool WaitForFile(const std::string& folder, const std::string& name);

// Counts, per file name, how often a file was put in place in the watched folders while
// the recorder lived: written and closed under its own name, or renamed onto it (a file
// replaced whole through a temporary counts once). The kernel queues the events as the
// writes happen, so Count sees everything done before it is called.
class FileWrites {
public:
    explicit FileWrites(const std::vector<std::string>& folders);
    ~FileWrites();
    FileWrites(const FileWrites&) = delete;
    FileWrites& operator=(const FileWrites&) = delete;

    // Times a file of that name was put in place in any watched folder.
    int Count(const std::string& name);
    // Every name put in place, with its count.
    const std::map<std::string, int>& All();

private:
    void Drain();

    int fd_ = -1;
    std::map<std::string, int> counts_;
};

class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

} // namespace suite::test
