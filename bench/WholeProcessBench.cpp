// The analysis road as a user runs it: the program (analysis_demo: open the folder,
// smooth, subtract the baseline, find peaks, calibrate, annotate, save, reopen) started
// once per iteration on a 1e6-point sample analysis, timed from outside, its peak memory
// from the operating system's accounting of the finished process (getrusage of the
// child, started from a small process of its own: see Starter). Arguments: workers
// (KORVANE_THREADS, 0 = all cores) and whether the process finds the planner wisdom an
// earlier run stored (1) or searches every plan (0).
// The reference, in this process and on one core, is the sum of the stages' own plain
// loops, the same as AnalysisRoadBench's (RoadReference.h): open, smooth, baseline, find
// peaks, calibrate, annotate, save, reopen.
// Counters: ratio = process wall time / reference; ref_ms; peak_MiB; user_s and sys_s, the
// child's CPU time in its own code and in the kernel for it (page faults, file reads and
// writes), and minflt, its page faults served from memory (each a page touched for the first
// time or touched again after it was given back): per run; first_s, the first start (which
// also stores the planner wisdom). The wall time beyond user_s + sys_s is waiting: for the
// disk's flushes, or for a processor on a busy machine.
#include "bench/ReferenceRatio.h"
#include "bench/RoadReference.h"

#include "tests/support/PeptideSpectrum.h"
#include "tests/support/TempDir.h"
#include "tools/SampleAnalysis.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Sample {
    Sample() {
        options.points = 1000000;
        spectrum = suite::test::MakePeptideSpectrum(options);
        std::string error;
        suite::tools::WriteSampleAnalysis(dir / "sample", spectrum, error);
    }
    suite::test::PeptideSpectrumOptions options;
    suite::test::PeptideSpectrum spectrum;
    suite::test::TempDir dir;
};

Sample& TheSample() {
    static Sample sample;
    return sample;
}

struct Finished {
    double wallSeconds = 0.0, userSeconds = 0.0, systemSeconds = 0.0, peakMiB = 0.0;
    double minorFaults = 0.0;
    int status = -1;
};

// Starts the program with the given extra environment, its output thrown away, and
// waits for it.
Finished RunProgram(const std::vector<std::string>& arguments,
                    const std::vector<std::string>& extraEnvironment) {
    std::vector<std::string> environment = extraEnvironment;
    for (char** e = environ; *e; ++e) {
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
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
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

    Finished Run(const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment) {
        Finished f;
        if (m_pid <= 0 || !Send(m_request, arguments) || !Send(m_request, environment) ||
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
        std::vector<std::string> arguments, environment;
        while (Receive(requests, arguments) && Receive(requests, environment)) {
            Finished f = RunProgram(arguments, environment);
            if (!Exactly(replies, &f, sizeof f, true))
                return;
        }
    }

    pid_t m_pid = -1;
    int m_request = -1, m_reply = -1;
};

// Made before the benchmarks run, while this process is small.
Starter g_starter;

void BM_WholeProcessRoad(benchmark::State& state) {
    Sample& sample = TheSample();
    const int workers = static_cast<int>(state.range(0));
    const bool wisdom = state.range(1) != 0;
    const suite::test::TempDir run;
    const std::string wisdomFile = wisdom ? run / "wisdom" : std::string();
    std::vector<std::string> environment{"KORVANE_FFTW_WISDOM=" + wisdomFile,
                                         "KORVANE_REGISTRY_DIR=" + run / "registry"};
    if (workers > 0)
        environment.push_back("KORVANE_THREADS=" + std::to_string(workers));
    const std::vector<std::string> arguments{ANALYSIS_DEMO_PROGRAM, sample.dir / "sample"};
    // The first start on a machine, which also stores the planner wisdom.
    const Finished first = g_starter.Run(arguments, environment);
    if (first.status != 0) {
        state.SkipWithError("the program failed");
        return;
    }
    suite::bench::RoadReference reference(sample.spectrum, sample.options, sample.dir / "sample",
                                          run / "reference");
    double stages[suite::bench::RoadReference::StageCount] = {};
    double peak = 0.0, user = 0.0, system = 0.0, faults = 0.0;
    int failures = 0;
    suite::bench::RunAgainstReference(
        state, sample.options.points,
        [&] {
            const Finished f = g_starter.Run(arguments, environment);
            failures += f.status != 0;
            peak = std::max(peak, f.peakMiB);
            user += f.userSeconds;
            system += f.systemSeconds;
            faults += f.minorFaults;
        },
        [&] { reference(stages); });
    double referenceSeconds = 0.0;
    for (double s : stages)
        referenceSeconds += s;
    state.counters["ref_ms"] =
        state.iterations() > 0 ? 1e3 * referenceSeconds / static_cast<double>(state.iterations())
                               : 0.0;
    state.counters["peak_MiB"] = peak;
    const double runs =
        static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["user_s"] = user / runs;
    state.counters["sys_s"] = system / runs;
    state.counters["minflt"] = faults / runs;
    state.counters["first_s"] = first.wallSeconds;
    state.counters["failures"] = failures;
}

} // namespace

BENCHMARK(BM_WholeProcessRoad)
    ->Args({1, 1})
    ->Args({0, 1})
    ->Args({0, 0})
    ->ArgNames({"workers", "wisdom"})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
