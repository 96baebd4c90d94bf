/*
 * Turns a fatal signal into a readable report and then lets that signal end the process. Install
 * stores the options and hooks the signals. Handler then gathers the reason, registers and stack,
 * passes them to the reporter or to WriteToStderr, runs the dialog if one is set, and raises the
 * signal again. Describe turns raw addresses into text for both Handler and CurrentStackTrace,
 * first through the dynamic loader and then through an addr2line process per module. The options
 * and the g_handling flag are shared by the whole process, and the flag is not reset once a crash
 * has begun.
 */
#include "platform/crash/Crash.h"

#include "platform/crt/Format.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <spawn.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

extern char** environ;

namespace platform::crash {

namespace {

// Install hooks and Uninstall restores exactly this list. A signal added here also needs a case in
// SignalName and FaultName, or its report says "signal" and "unknown fault".
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kMaxFrames = 64;

// Owned here: Install replaces it and Uninstall frees it. Being a plain pointer, it is not
// destroyed at program exit, so a late fault can still read it. Null means the report goes to
// standard error and no dialog starts.
Options* g_options = nullptr;
std::atomic<bool> g_handling{false};
// Stays allocated once set, because the kernel keeps using this memory for the thread that
// registered it.
stack_t g_altStack{};

const char* SignalName(int sig) {
    switch (sig) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "signal";
    }
}

// The names the crash texts of the original platform used for these faults.
const char* FaultName(int sig, int code) {
    switch (sig) {
    case SIGSEGV:
        return "EXCEPTION_ACCESS_VIOLATION";
    case SIGBUS:
        return "EXCEPTION_DATATYPE_MISALIGNMENT";
    case SIGILL:
        return code == ILL_PRVOPC ? "EXCEPTION_PRIV_INSTRUCTION" : "EXCEPTION_ILLEGAL_INSTRUCTION";
    case SIGFPE:
        // The signal number is the same for integer and floating-point faults, so only si_code
        // tells them apart. A code without a case, including the 0 passed when there is no
        // siginfo, ends up as the invalid operation text.
        switch (code) {
        case FPE_INTDIV:
            return "EXCEPTION_INT_DIVIDE_BY_ZERO";
        case FPE_INTOVF:
            return "EXCEPTION_INT_OVERFLOW";
        case FPE_FLTDIV:
            return "EXCEPTION_FLT_DIVIDE_BY_ZERO";
        case FPE_FLTOVF:
            return "EXCEPTION_FLT_OVERFLOW";
        case FPE_FLTUND:
            return "EXCEPTION_FLT_UNDERFLOW";
        default:
            return "EXCEPTION_FLT_INVALID_OPERATION";
        }
    case SIGABRT:
        return "abnormal program termination";
    default:
        return "unknown fault";
    }
}

// Keeps what follows the last slash, so "/usr/lib/libm.so.6" becomes "libm.so.6". A null or empty
// path gives "?".
std::string ModuleName(const char* path) {
    if (!path || !*path)
        return "?";
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// Falls back to the name as given when it is not a mangled C++ name, as with plain C functions.
// The demangler allocates its result with malloc, hence the free, which also accepts the null of a
// failed call.
std::string Demangle(const char* name) {
    if (!name)
        return std::string();
    int status = 0;
    char* out = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string result = (status == 0 && out) ? out : name;
    std::free(out);
    return result;
}

// Runs addr2line on one module's addresses; empty when it is not installed or fails.
std::vector<std::string> Addr2Line(const std::string& module,
                                   const std::vector<uintptr_t>& offsets) {
    std::vector<std::string> lines;
    if (offsets.empty())
        return lines;
    int out[2];
    if (pipe(out) != 0)
        return lines;
    std::vector<std::string> args = {"addr2line", "-a", "-f", "-i", "-C", "-e", module};
    for (uintptr_t off : offsets)
        args.push_back(platform::crt::Format("0x%llx", static_cast<unsigned long long>(off)));
    // These pointers refer to the strings in args, so args must not change from here until the
    // spawn has returned.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child writes its output into the pipe and has no use for the read end. Its error
    // messages are discarded so that they do not mix with the report.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int rc = posix_spawnp(&pid, "addr2line", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its own write end before reading, otherwise read would never see the
    // end of the output and the loop below would hang.
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        return lines;
    }
    std::string text;
    char buf[4096];
    // Reading to the end comes before waitpid: a child with more output than the pipe holds would
    // block in its write while the parent waited for it to exit.
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    size_t from = 0;
    // Only text closed by a newline counts as a line: "a\nb\n" gives two entries.
    for (size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1)
        lines.push_back(text.substr(from, at - from));
    return lines;
}

// Works in three passes: the loader's view of each address, then addr2line once per distinct
// module, then the finished lines. The result has one line per frame in the order given, even
// where nothing could be resolved. Entry 0 is looked up as it stands, the later ones as return
// addresses.
std::vector<std::string> Describe(void* const* frames, int count) {
    struct Frame {
        std::string module;
        std::string modulePath;
        uintptr_t offset = 0;
        uintptr_t address = 0;
        std::string symbol;
        uintptr_t symbolOffset = 0;
    };
    std::vector<Frame> described(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        Frame& f = described[static_cast<size_t>(i)];
        // Return addresses point behind the call; step back into it for the lookup.
        uintptr_t address = reinterpret_cast<uintptr_t>(frames[i]);
        uintptr_t lookup = i == 0 ? address : address - 1;
        f.address = address;
        Dl_info info{};
        link_map* map = nullptr;
        if (dladdr1(reinterpret_cast<void*>(lookup), &info, reinterpret_cast<void**>(&map),
                    RTLD_DL_LINKMAP) &&
            map) {
            f.modulePath = (info.dli_fname && *info.dli_fname) ? info.dli_fname : "";
            f.module = ModuleName(info.dli_fname);
            // Subtracting the load address gives the address as the module's own file counts it,
            // which is what addr2line expects.
            f.offset = lookup - map->l_addr;
            if (info.dli_sname) {
                f.symbol = Demangle(info.dli_sname);
                // Measured from the real address, not the stepped-back one. A function at 0x1000
                // with return address 0x1010 is looked up at 0x100F but shown as +0x10.
                f.symbolOffset = address - reinterpret_cast<uintptr_t>(info.dli_saddr);
            }
        }
    }
    // Source lines and names of non-exported functions from the modules' symbol tables.
    std::vector<std::string> sourceOf(described.size());
    std::vector<std::string> nameOf(described.size());
    std::vector<bool> done(described.size(), false);
    for (size_t i = 0; i < described.size(); ++i) {
        if (done[i] || described[i].modulePath.empty())
            continue;
        std::vector<size_t> members;
        std::vector<uintptr_t> offsets;
        // Collects the frames that share this module, so that one process answers for all of them;
        // done keeps them from being asked for again.
        for (size_t j = i; j < described.size(); ++j)
            if (!done[j] && described[j].modulePath == described[i].modulePath) {
                members.push_back(j);
                offsets.push_back(described[j].offset);
                done[j] = true;
            }
        // With -a every address starts a group: the address line, then name and source
        // pairs from the innermost inlined function out to the real one.
        std::vector<std::string> lines = Addr2Line(described[i].modulePath, offsets);
        std::vector<std::vector<std::string>> groups;
        for (const auto& l : lines) {
            if (l.rfind("0x", 0) == 0)
                groups.emplace_back();
            else if (!groups.empty())
                groups.back().push_back(l);
        }
        // Groups are matched to frames by position alone. If the counts differ, the pairing would
        // be wrong, so the module keeps only its loader symbols.
        if (groups.size() != members.size())
            continue;
        for (size_t k = 0; k < members.size(); ++k) {
            const auto& g = groups[k];
            if (g.size() < 2)
                continue;
            // For the group "inner", "a.h:3", "outer", "b.cpp:9" the size is 4, so g[2] is the
            // real function. The name becomes "outer [inlined inner]" and the source is "a.h:3",
            // the innermost position.
            const std::string& outer = g[g.size() - 2];
            if (outer != "??")
                nameOf[members[k]] = outer;
            if (g.size() > 2 && g[0] != "??")
                nameOf[members[k]] += " [inlined " + g[0] + "]";
            if (g[1].rfind("??", 0) != 0)
                sourceOf[members[k]] = g[1];
        }
    }
    std::vector<std::string> out;
    for (size_t i = 0; i < described.size(); ++i) {
        const Frame& f = described[i];
        std::string name = !nameOf[i].empty() ? nameOf[i] : f.symbol;
        std::string line = platform::crt::Format("%s: %016llX", f.module.empty() ? "?" : f.module,
                                                 static_cast<unsigned long long>(f.address));
        if (!name.empty()) {
            line += " " + name;
            // The offset belongs to the loader's symbol, so it is left out when the name came from
            // addr2line.
            if (nameOf[i].empty() && f.symbolOffset)
                line += platform::crt::Format("+0x%llx",
                                              static_cast<unsigned long long>(f.symbolOffset));
        }
        if (!sourceOf[i].empty())
            line += ", " + sourceOf[i];
        out.push_back(line);
    }
    return out;
}

std::string RegisterText(const ucontext_t* uc) {
#if defined(__x86_64__)
    const greg_t* r = uc->uc_mcontext.gregs;
    auto reg = [&](const char* name, int index) {
        return platform::crt::Format("%s=%016llX", name, static_cast<unsigned long long>(r[index]));
    };
    return reg("RAX", REG_RAX) + " " + reg("RBX", REG_RBX) + " " + reg("RCX", REG_RCX) + " " +
           reg("RDX", REG_RDX) + " " + reg("RSI", REG_RSI) + " " + reg("RDI", REG_RDI) + " " +
           reg("RBP", REG_RBP) + " " + reg("RSP", REG_RSP) + " " + reg("R8", REG_R8) + " " +
           reg("R9", REG_R9) + " " + reg("R10", REG_R10) + " " + reg("R11", REG_R11) + " " +
           reg("R12", REG_R12) + " " + reg("R13", REG_R13) + " " + reg("R14", REG_R14) + " " +
           reg("R15", REG_R15) + " " + reg("RIP", REG_RIP) + " " + reg("EFL", REG_EFL);
#elif defined(__aarch64__)
    std::string text;
    for (int i = 0; i < 31; ++i)
        text += platform::crt::Format("X%d=%016llX ", i,
                                      static_cast<unsigned long long>(uc->uc_mcontext.regs[i]));
    text += platform::crt::Format("SP=%016llX PC=%016llX",
                                  static_cast<unsigned long long>(uc->uc_mcontext.sp),
                                  static_cast<unsigned long long>(uc->uc_mcontext.pc));
    return text;
#else
    (void)uc;
    return "registers not available";
#endif
}

// Returns the program counter at the time of the fault, not the memory address being accessed;
// Handler takes that one from si_addr.
void* FaultingAddress(const ucontext_t* uc) {
#if defined(__x86_64__)
    return reinterpret_cast<void*>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return reinterpret_cast<void*>(uc->uc_mcontext.pc);
#else
    (void)uc;
    return nullptr;
#endif
}

void RunDialog(const std::string& program, const CrashReport& report) {
    std::vector<std::string> args = {program, "--crash-reason", report.faultReason, "--registers",
                                     report.registers};
    for (const auto& s : report.stackTrace) {
        args.push_back("--stack");
        args.push_back(s);
    }
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    // A dialog that cannot be started is passed over, so the handler still goes on to end the
    // process.
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
    }
}

void Handler(int sig, siginfo_t* info, void* context) {
    // A fault inside the handler itself goes straight to the default action.
    if (g_handling.exchange(true)) {
        // The signal is blocked while its handler runs, so raise leaves it pending and the default
        // action follows when the handler returns.
        signal(sig, SIG_DFL);
        raise(sig);
        return;
    }
    const ucontext_t* uc = static_cast<const ucontext_t*>(context);
    CrashReport report;
    report.signal = sig;
    void* pc = FaultingAddress(uc);
    std::string where;
    Dl_info dl{};
    if (pc && dladdr(pc, &dl))
        where = " in module " + ModuleName(dl.dli_fname);
    report.faultReason = platform::crt::Format(
        "%s (%s) at %016llX%s", FaultName(sig, info ? info->si_code : 0), SignalName(sig),
        static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pc)), where);
    if (sig == SIGSEGV || sig == SIGBUS)
        report.faultReason +=
            platform::crt::Format(", accessing %016llX",
                                  static_cast<unsigned long long>(
                                      reinterpret_cast<uintptr_t>(info ? info->si_addr : nullptr)));
    report.registers = RegisterText(uc);
    void* frames[kMaxFrames];
    int count = backtrace(frames, kMaxFrames);
    // Start at the faulting instruction: drop the handler's own frames and the signal
    // trampoline, which lie above the frame whose address equals the program counter.
    int first = 0;
    for (int i = 0; i < count; ++i)
        if (frames[i] == pc) {
            first = i;
            break;
        }
    // The program counter was not found behind entry 0, so it is put in front by hand. It is
    // described alone because it is an exact address, and the remaining trace starts at entry 3:
    // with count 10 that is entries 3 to 9, with count 3 or less nothing.
    if (first == 0 && pc) {
        frames[0] = pc;
        report.stackTrace = Describe(frames, 1);
        std::vector<std::string> rest = Describe(
            frames + 3 < frames + count ? frames + 3 : frames + count, count > 3 ? count - 3 : 0);
        report.stackTrace.insert(report.stackTrace.end(), rest.begin(), rest.end());
    } else {
        report.stackTrace = Describe(frames + first, count - first);
    }
    if (g_options && g_options->reporter) {
        // An exception must not leave a signal handler, so a throwing reporter is replaced by the
        // plain output.
        try {
            g_options->reporter(report);
        } catch (...) {
            WriteToStderr(report);
        }
    } else {
        WriteToStderr(report);
    }
    if (g_options && !g_options->dialogProgram.empty())
        RunDialog(g_options->dialogProgram, report);
    // End with the signal's default action, so the exit status names the fault.
    signal(sig, SIG_DFL);
    raise(sig);
}

} // namespace

bool Install(Options options) {
    delete g_options;
    g_options = new Options(std::move(options));
    // Load the unwinder now: the first backtrace() call may allocate.
    void* warm[2];
    backtrace(warm, 2);
    // An alternate stack belongs to the thread that calls sigaltstack. It lets the handler run
    // even when that thread's normal stack is exhausted.
    if (!g_altStack.ss_sp) {
        g_altStack.ss_size = 256 * 1024;
        g_altStack.ss_sp = std::malloc(g_altStack.ss_size);
        g_altStack.ss_flags = 0;
        if (g_altStack.ss_sp)
            sigaltstack(&g_altStack, nullptr);
    }
    struct sigaction sa {};
    sa.sa_sigaction = Handler;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    bool ok = true;
    for (int sig : kSignals)
        ok = sigaction(sig, &sa, nullptr) == 0 && ok;
    return ok;
}

void Uninstall() {
    // The handlers go first, so that none of them can reach the options once they are deleted.
    for (int sig : kSignals)
        signal(sig, SIG_DFL);
    delete g_options;
    g_options = nullptr;
}

std::vector<std::string> CurrentStackTrace(int skipFrames) {
    void* frames[kMaxFrames];
    int count = backtrace(frames, kMaxFrames);
    // The trace starts at our caller. Frames before it are this function's and, where a
    // sanitizer wraps backtrace(), the wrapper's; the caller is found by its return address.
    void* caller = __builtin_extract_return_addr(__builtin_return_address(0));
    // Used when the caller's address is not found: entry 0 is then taken to be this function. With
    // first 1 and skipFrames 1 the trace starts at entry 2.
    int first = 1;
    for (int i = 0; i < count; ++i)
        if (frames[i] == caller) {
            first = i;
            break;
        }
    int skip = skipFrames + first;
    if (skip >= count)
        return {};
    return Describe(frames + skip, count - skip);
}

void WriteToStderr(const CrashReport& report) {
    std::string text = "Program crash! Error cause: " + report.faultReason + "\n";
    text += "Program crash! Registers when error occured: " + report.registers + "\n";
    for (const auto& line : report.stackTrace)
        text += "Program crash! Stack Trace: " + line + "\n";
    // Written directly to the descriptor, so nothing is left in a stdio buffer when the signal
    // ends the process.
    ssize_t ignored = write(STDERR_FILENO, text.data(), text.size());
    (void)ignored;
}

} // namespace platform::crash
