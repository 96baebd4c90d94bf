// A client program of the exception routing, for the tests; it lies in the bin folder
// like the main program, registers as "Peakora" there (so the error manager reads
// PeakoraMSG.DLL) and connects the analysis objects' own client as "PELT".
//
//   routing_test_client dialog|nodialog|standalone <command>...
//
// "standalone" makes no connection: the routing then has no error manager.
// Commands: pk, kiv, com, pelt, framework (each raised inside an entry point and routed),
// crash (dereferences a null pointer). Each call to the error manager is echoed on
// standard output as "<call> 0x<code> -> <answer>"; "done" ends a run that did not crash.

#include "analysis/objects/PELTFaultkeeper.h"
#include "app/support/exception/ExceptionHandling.h"
#include "platform/com/Apartment.h"
#include "platform/combus/Bus.h"
#include "services/faultkeeper/client/BusFaultkeeper.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

using namespace VEXA::PEAKORA;
using namespace VEXA::PEAKORA::EXCEPTION;

namespace {

// Passes every call on and echoes the two the routing makes.
class CEchoFaultkeeper final : public Faultkeeper::IFaultkeeper {
public:
    // The inner connection must not be null, as each method calls it without a check; Connect()
    // sees to that.
    explicit CEchoFaultkeeper(Faultkeeper::IFaultkeeperPtr inner) : m_Inner(std::move(inner)) {}

    std::string GetMessageText(int32_t code) override { return m_Inner->GetMessageText(code); }
    // Passed on without an echo; main prints the result of its own registration.
    int32_t RegisterClient(int32_t flags, int32_t code, const std::string& path) override {
        return m_Inner->RegisterClient(flags, code, path);
    }
    std::string WriteKELMLogFile(int32_t code, int32_t severity) override {
        return m_Inner->WriteKELMLogFile(code, severity);
    }
    std::string WriteEventLog(int32_t code, int32_t severity) override {
        return m_Inner->WriteEventLog(code, severity);
    }
    std::string PopUpASync(int32_t code, int32_t severity, bool flag) override {
        return m_Inner->PopUpASync(code, severity, flag);
    }
    int16_t PopUpSync(int32_t code, int32_t severity, int16_t type, bool flag) override {
        return m_Inner->PopUpSync(code, severity, type, flag);
    }
    std::string GetMessageTextP(int32_t code, const std::string& a, const std::string& b,
                                const std::string& c, const std::string& d,
                                const std::string& e) override {
        return m_Inner->GetMessageTextP(code, a, b, c, d, e);
    }
    int16_t PopUpSyncP(int32_t code, int32_t severity, int16_t type, bool flag,
                       const std::string& a, const std::string& b, const std::string& c,
                       const std::string& d, const std::string& e) override {
        // The inner call comes first, so an echoed line means that the error manager has answered.
        // If the call raises an error, nothing is printed and the error goes on to the caller.
        int16_t answer = m_Inner->PopUpSyncP(code, severity, type, flag, a, b, c, d, e);
        std::printf("PopUpSyncP 0x%08X -> %d\n", static_cast<uint32_t>(code), answer);
        // Standard output is buffered in full when it goes to a pipe or file; without the flush, a
        // later crash would lose the lines already printed.
        std::fflush(stdout);
        return answer;
    }
    std::string WriteKELMLogFileP(int32_t code, int32_t severity, const std::string& a,
                                  const std::string& b, const std::string& c, const std::string& d,
                                  const std::string& e) override {
        std::string text = m_Inner->WriteKELMLogFileP(code, severity, a, b, c, d, e);
        // Echoes just whether a text came back, so the output stays the same whatever the wording
        // of the message.
        std::printf("WriteKELMLogFileP 0x%08X -> %s\n", static_cast<uint32_t>(code),
                    text.empty() ? "empty" : "text");
        std::fflush(stdout);
        return text;
    }
    std::string WriteEventLogP(int32_t code, int32_t severity, const std::string& a,
                               const std::string& b, const std::string& c, const std::string& d,
                               const std::string& e) override {
        return m_Inner->WriteEventLogP(code, severity, a, b, c, d, e);
    }
    std::string PopUpASyncP(int32_t code, int32_t severity, bool flag, const std::string& a,
                            const std::string& b, const std::string& c, const std::string& d,
                            const std::string& e) override {
        return m_Inner->PopUpASyncP(code, severity, flag, a, b, c, d, e);
    }
    void QuitWatchDog(int32_t seconds) override { m_Inner->QuitWatchDog(seconds); }
    void DeRegisterClient() override { m_Inner->DeRegisterClient(); }

private:
    Faultkeeper::IFaultkeeperPtr m_Inner;
};

// Makes a new connection with its own echo, or gives null when none can be had. It serves main
// and, as the creator, the analysis objects, so the calls of both clients appear on standard
// output.
Faultkeeper::IFaultkeeperPtr Connect() {
    Faultkeeper::IFaultkeeperPtr bus = Faultkeeper::ConnectFaultkeeper();
    return bus ? std::make_shared<CEchoFaultkeeper>(bus) : nullptr;
}

// A framework exception with a fixed text, thrown as a pointer by the "framework" command.
struct CFileError : platform::framework::CException {
    bool GetErrorMessage(char* buffer, uint32_t maxChars, uint32_t* help) const override {
        if (help)
            *help = 0;
        platform::framework::CopyToBuffer("A sharing violation occurred while accessing run1.",
                                          buffer, maxChars);
        return true;
    }
};

// Exempt from the undefined-behaviour checks: the crash must reach the signal handler.
__attribute__((noinline, no_sanitize("undefined"))) int DereferenceNullInEntryPoint(int* p) {
    // The volatile read forces a real load from the address; a plain read through a null pointer
    // could be dropped or changed by the optimiser. With noinline as well, the function is not
    // merged into a caller that passes a constant null.
    return *static_cast<volatile int*>(p);
}

// Runs one command. The routed kinds return here after their report, so several commands can
// follow one another in a run; an unknown word does nothing. "crash" is not wrapped in CallGuarded
// and ends the program by its signal.
void Run(const std::string& command) {
    if (command == "pk")
        CallGuarded("CAnalysisDoc::OnFileSave", [] {
            throw CPKException(PKMessageCode(0xC8200036), 2, "C:\\data\\run1.PKmethod", "", "", "",
                               "");
        });
    else if (command == "kiv")
        CallGuarded("CAnalysisListBar::OnEditSelectAll", [] {
            throw VEXA::KIV::GENERIC::CKivSuppException(
                VEXA::KIV::GENERIC::CKivSuppException::eFileDoesNotExist, "C:\\data\\run1\\fid",
                "FileSpec.cpp", 120);
        });
    else if (command == "com")
        CallGuarded("CPeakoraApp::E_Process", [] {
            platform::com::IssueError(platform::com::E_INVALIDARG, "No spectrum is selected");
        });
    else if (command == "pelt")
        CallGuarded("CSpectrumView::OnCalibrate", [] {
            VEXA::PELT::PELTError<VEXA::PELT::kMemberNotSet>::Args<2>::Error(
                std::string("Clone"), std::string("m_pCalibrator"));
        });
    else if (command == "framework")
        CallGuarded("CMainFrame::OnToolsOptions", [] { throw new CFileError; });
    else if (command == "crash")
        std::printf("unreachable %d\n", DereferenceNullInEntryPoint(nullptr));
}

} // namespace

int main(int argc, char** argv) {
    // The exit codes tell the failures apart: 2 for a missing mode, 3 when the bus does not start,
    // 4 when there is no error manager.
    if (argc < 2)
        return 2;
    // This mode starts neither the Qt application nor the bus. The routing is initialised with a
    // null error manager, and the commands begin at the third argument as in the other modes.
    if (std::strcmp(argv[1], "standalone") == 0) {
        std::printf("init=%d\n", InitExceptionHandling(nullptr, nullptr, false));
        std::fflush(stdout);
        for (int i = 2; i < argc; ++i)
            Run(argv[i]);
        ExitExceptionHandling();
        std::printf("done\n");
        return 0;
    }
    QCoreApplication app(argc, argv);
    platform::com::CoInitialize();
    if (platform::com::FAILED(platform::combus::Initialize()))
        return 3;
    // Needs the bus, so it comes after the initialisation above.
    Faultkeeper::IFaultkeeperPtr faultkeeper = Connect();
    if (!faultkeeper)
        return 4;
    std::string program = platform::resource::ModuleFileName(nullptr);
    // Replaces the program's own file name by "Peakora": /opt/bin/routing_test_client becomes
    // /opt/bin/Peakora. The registration below therefore names the main program and not this one.
    std::string peakora = program.substr(0, program.rfind('/')) + "/Peakora";
    std::printf("register=%d\n",
                faultkeeper->RegisterClient(0, PKMessageCode(0x48200001), peakora));
    // The creator has to be set first, because CreateFaultkeeper is given no connection in the
    // next step.
    VEXA::PELT::CPELTFaultkeeper::SetCreator(Connect);
    VEXA::PELT::CPELTFaultkeeper::GetPELTFaultkeeper()->CreateFaultkeeper();

    // Just the exact word "dialog" turns pop-ups on; any other mode that gets here logs.
    std::printf("init=%d\n",
                InitExceptionHandling(nullptr, faultkeeper, std::strcmp(argv[1], "dialog") == 0));
    std::printf("crash dialog=%s\n", CrashDialogProgram().empty() ? "none" : "found");
    std::fflush(stdout);
    // Gives up main's own reference, which would otherwise keep the connection alive past the
    // closing of the routing and the shutdown of the bus.
    faultkeeper.reset();
    for (int i = 2; i < argc; ++i)
        Run(argv[i]);

    // Both users of the bus, the routing and then the analysis objects' client, let go of their
    // connections before the bus itself is shut down.
    ExitExceptionHandling();
    VEXA::PELT::CPELTFaultkeeper::GetPELTFaultkeeper()->ReleaseFaultkeeper();
    std::printf("done\n");
    std::fflush(stdout);
    platform::combus::Shutdown();
    return 0;
}
