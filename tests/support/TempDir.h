#pragma once
// A fresh temporary folder per test, removed with everything in it at the end, waiting for
// a file to arrive in a folder, and an environment variable set for the lifetime of a guard.

#include <optional>
#include <string>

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
