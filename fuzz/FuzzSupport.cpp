/*
 * Gives the fuzz targets one scratch folder per process and a check that ends the process when a
 * property fails.
 */
#include "fuzz/FuzzSupport.h"

#include "platform/crt/Format.h"
#include "platform/fs/FileSystem.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace suite::fuzz {

const std::string& Scratch() {
    static const std::string folder = [] {
        // The process id in the name keeps fuzzing processes that run side by side out of each
        // other's files.
        std::string path = platform::fs::TempDirectory() + "peakora-fuzz-" +
                           platform::crt::Format("%d", static_cast<int32_t>(::getpid()));
        platform::fs::CreateDirectories(path);
        return path;
    }();
    return folder;
}

void Require(bool property, const char* what) {
    if (property)
        return;
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

} // namespace suite::fuzz
