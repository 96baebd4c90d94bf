#include "app/support/exception/ExceptionHandling.h"

#include "platform/crt/Format.h"
#include "platform/fs/FileSystem.h"

#include <array>
#include <unistd.h>

namespace VEXA::PEAKORA::EXCEPTION {

namespace {

using Inserts = std::array<std::string, 5>;

// One per process. Never destroyed: the crash filter may read it while static objects
// are being torn down, and the connection must not be released after the bus is gone.
struct ModuleState {
    Faultkeeper::IFaultkeeperPtr faultkeeper;
    std::string crashDialog; // the crash dialog program; empty until looked up
    bool dialog = false;
    bool filterInstalled = false;
    bool started = false;
};

ModuleState& State() {
    static ModuleState* state = new ModuleState;
    return *state;
}

// The framework's buffer size for exception texts.
constexpr uint32_t kMessageBufferSize = 512;
constexpr int32_t kError = 3;

void WriteStderr(const std::string& text) {
    ssize_t ignored = write(STDERR_FILENO, text.data(), text.size());
    (void)ignored;
}

// What the error manager would have received, for a report that cannot reach it.
void ToStderr(int32_t code, int32_t severity, const Inserts& inserts) {
    std::string line = platform::crt::Format("Peakora: message 0x%08X, severity %d",
                                             static_cast<uint32_t>(code), severity);
    for (const auto& insert : inserts)
        if (!insert.empty())
            line += " | " + insert;
    WriteStderr(line + "\n");
}

// Sends one message; the error manager's answer is not used. Falls back to standard
// error when there is no connection or the call fails (the error manager ended, the bus
// broke): the report of an error must not itself throw out of an entry point.
void Send(bool popUp, int32_t code, int32_t severity, const Inserts& inserts) {
    Faultkeeper::IFaultkeeperPtr faultkeeper = State().faultkeeper;
    if (faultkeeper) {
        try {
            if (popUp)
                faultkeeper->PopUpSyncP(code, severity, 0, false, inserts[0], inserts[1],
                                        inserts[2], inserts[3], inserts[4]);
            else
                faultkeeper->WriteKELMLogFileP(code, severity, inserts[0], inserts[1], inserts[2],
                                               inserts[3], inserts[4]);
            return;
        } catch (...) {
        }
    }
    ToStderr(code, severity, inserts);
}

void LogFunctionName(const std::string& functionName) {
    if (!functionName.empty())
        Send(false, kExceptionInFunction, kError, {functionName, "", "", "", ""});
}

void InstallCrashFilter() {
    ModuleState& s = State();
    platform::crash::Options options;
    options.reporter = ExceptionCallback;
    if (s.dialog)
        options.dialogProgram = s.crashDialog;
    s.filterInstalled = platform::crash::Install(std::move(options));
}

std::string FolderOf(const std::string& file) {
    size_t cut = file.rfind('/');
    return cut == std::string::npos ? std::string() : file.substr(0, cut);
}

} // namespace

int InitExceptionHandling(platform::resource::ModuleHandle instance,
                          Faultkeeper::IFaultkeeperPtr faultkeeper, bool dialog) {
    ModuleState& s = State();
    s.started = true;
    s.faultkeeper = std::move(faultkeeper);
    s.dialog = dialog;
    if (s.crashDialog.empty() && dialog) {
        std::string folder = FolderOf(platform::resource::ModuleFileName(instance));
        std::string program = folder + "/" + kCrashDialogProgram;
        if (!folder.empty() && platform::fs::IsFile(program))
            s.crashDialog = program;
    }
    InstallCrashFilter();
    return s.filterInstalled ? 1 : 0;
}

int ExitExceptionHandling() {
    ModuleState& s = State();
    s.crashDialog.clear();
    platform::crash::Uninstall();
    s.filterInstalled = false;
    s.faultkeeper.reset();
    s.started = false;
    return 1;
}

bool IsExceptionHandlingStarted() {
    return State().started;
}

bool EnableExceptionDialog(bool flag) {
    ModuleState& s = State();
    bool previous = s.dialog;
    s.dialog = flag;
    // The crash layer starts the dialog program it was installed with.
    if (flag != previous && s.filterInstalled && !s.crashDialog.empty())
        InstallCrashFilter();
    return previous;
}

Faultkeeper::IFaultkeeperPtr GetFaultkeeper() {
    return State().faultkeeper;
}

std::string CrashDialogProgram() {
    return State().crashDialog;
}

bool LogException(const platform::crash::CrashReport& report) {
    Faultkeeper::IFaultkeeperPtr faultkeeper = State().faultkeeper;
    if (!faultkeeper)
        return false;
    try {
        faultkeeper->WriteKELMLogFileP(kCrashReason, kError, report.faultReason, "", "", "", "");
        faultkeeper->WriteKELMLogFileP(kCrashRegisters, kError, report.registers, "", "", "", "");
        for (const auto& line : report.stackTrace)
            faultkeeper->WriteKELMLogFileP(kCrashStackTrace, kError, line, "", "", "", "");
    } catch (...) {
        return false;
    }
    return true;
}

void ExceptionCallback(const platform::crash::CrashReport& report) {
    if (!LogException(report))
        platform::crash::WriteToStderr(report);
}

void ProcessException(const CPKException& exception, const std::string& functionName) {
    LogFunctionName(functionName);
    Send(State().dialog, exception.GetMessageId(), exception.GetCategory(),
         {exception.GetMessage1(), exception.GetMessage2(), exception.GetMessage3(),
          exception.GetMessage4(), exception.GetMessage5()});
}

void ProcessPELTException(PELT::CPELTException& exception, const std::string& functionName) {
    LogFunctionName(functionName);
    // The analysis objects report through their own error-manager client.
    bool reported = false;
    try {
        if (State().dialog) {
            exception.ReportError(0, 0);
            reported = true;
        } else {
            reported = exception.LogError();
        }
    } catch (...) {
    }
    if (!reported) {
        const auto& i = exception.GetInserts();
        ToStderr(exception.GetCode(), exception.GetSeverity(), {i[0], i[1], i[2], i[3], i[4]});
    }
}

void ProcessSEHException(CRecoverableSEHException* exception, const std::string& functionName) {
    if (const platform::crash::CrashReport* report = exception->GetExceptionPointers())
        LogException(*report);
    char text[kMessageBufferSize];
    exception->GetErrorMessage(text, kMessageBufferSize);
    ProcessException(CPKException(kStructuredException, kError, text, "", "", "", ""),
                     functionName);
}

void ProcessGeneralException(platform::framework::CException* exception,
                             const std::string& functionName) {
    char text[kMessageBufferSize] = {};
    if (!exception->GetErrorMessage(text, kMessageBufferSize))
        text[0] = '\0';
    ProcessException(CPKException(kGeneralException, kError, text, "", "", "", ""), functionName);
}

void ProcessKELMException(const KIV::GENERIC::CKivException& exception,
                          const std::string& functionName) {
    ProcessException(CPKException(kKELMException, kError, exception.GetErrorText(), "", "", "", ""),
                     functionName);
}

std::string ComErrorText(const platform::com::_com_error& error) {
    using namespace platform::com;
    std::string text;
    // Interface-specific codes from 0x200 up belong to the interface: the system has no
    // text for them.
    const HRESULT hr = error.Error();
    if (!(HResultFacility(hr) == FACILITY_ITF && HResultCode(hr) >= 0x200))
        text = error.ErrorMessage();
    if (error.GetErrorInfo()) {
        if (!text.empty())
            text += ":\n";
        text += error.Description();
    }
    return text;
}

void ProcessComErrorException(const platform::com::_com_error& error,
                              const std::string& functionName) {
    std::string text;
    try {
        text = ComErrorText(error);
    } catch (...) {
    }
    ProcessException(CPKException(kComException, kError, text, "", "", "", ""), functionName);
}

} // namespace VEXA::PEAKORA::EXCEPTION
