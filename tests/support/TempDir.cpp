#include "tests/support/TempDir.h"

#include "platform/fs/FileSystem.h"

#include <cstdlib>
#include <stdexcept>
#include <sys/stat.h>

namespace suite::test {

TempDir::TempDir() {
    std::string pattern = platform::fs::TempDirectory() + "suite-test-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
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
    if (const char* v = std::getenv(name)) old_ = std::string(v);
    if (value) setenv(name, value->c_str(), 1);
    else unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    if (old_) setenv(name_.c_str(), old_->c_str(), 1);
    else unsetenv(name_.c_str());
}

} // namespace suite::test
