// The MD5 digest of a 100 MB file through CFingerPrint::MD5::ChecksumFileContents (a
// read-only mapping digested in one call) against coreutils' md5sum on the same file,
// started directly in the same run. The ratio includes md5sum's start-up, a few
// milliseconds against a few hundred.
#include "bench/ReferenceRatio.h"
#include "foundation/KivGeneric/Fingerprint.h"
#include "platform/fs/FileSystem.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using suite::bench::RunAgainstReference;
using VEXA::KIV::GENERIC::CFingerPrint;

namespace {

constexpr size_t kBytes = 100u << 20;

// Writes the input file when constructed and removes it when destroyed. The process id in the name
// keeps two simultaneous runs from sharing a file.
struct BenchFile {
    std::string path;
    BenchFile() {
        path =
            platform::fs::TempDirectory() + "peakora-checksum-bench-" + std::to_string(::getpid());
        std::string block(1u << 20, '\0');
        uint64_t x = 85;
        // A hundred passes of 1 MiB. x carries over from one block to the next, so the blocks
        // differ, while its fixed start gives the same bytes in each run. The last argument of
        // WriteFile is false for the first block only; the other 99 have to add to the file for it
        // to reach kBytes.
        for (size_t mb = 0; mb < kBytes >> 20; ++mb) {
            for (size_t i = 0; i < block.size(); i += 8) {
                x = x * 6364136223846793005ull + 1442695040888963407ull;
                std::memcpy(&block[i], &x, 8);
            }
            platform::fs::WriteFile(path, block, mb > 0);
        }
    }
    ~BenchFile() { platform::fs::RemoveFile(path); }
};

// Made on first use, so a run that filters this benchmark out writes nothing. The static is
// destroyed at normal exit, which removes the file.
const BenchFile& File() {
    static const BenchFile file;
    return file;
}

bool RunMd5sum(const std::string& path) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::string program = "md5sum", file = path;
    char* argv[] = {program.data(), file.data(), nullptr};
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, "md5sum", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0)
        return false;
    int status = 0;
    // A wait interrupted by a signal is tried again, so status is filled in before it is read.
    while (waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_ChecksumFileContents(benchmark::State& state) {
    const std::string& path = File().path;
    // An untimed trial showing that md5sum can be started and can read the file; the two digests
    // are not compared.
    if (!RunMd5sum(path)) {
        state.SkipWithError("md5sum cannot be run");
        return;
    }
    RunAgainstReference(
        state, kBytes,
        [&] { benchmark::DoNotOptimize(CFingerPrint::MD5::ChecksumFileContents(path)); },
        [&] { benchmark::DoNotOptimize(RunMd5sum(path)); });
    // Counts the file once per iteration: 5 iterations of 104857600 bytes make 524288000.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kBytes));
}
BENCHMARK(BM_ChecksumFileContents)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
