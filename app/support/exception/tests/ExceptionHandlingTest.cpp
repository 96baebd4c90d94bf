// The routing of each exception kind to the error manager, against a recording error
// manager: codes, severities, inserts, pop-up or log by the dialog flag, the order of
// the catch sequence, the crash lines, and the fall-back to standard error.

#include "app/support/exception/ExceptionHandling.h"

#include "analysis/objects/PELTFaultkeeper.h"
#include "foundation/KivWinGeneric/Registry.h"
#include "platform/com/ErrorInfo.h"
#include "platform/fs/FileSystem.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <stdexcept>

using namespace VEXA::PEAKORA;
using namespace VEXA::PEAKORA::EXCEPTION;
using platform::com::HRESULT;
using platform::com::MakeHResult;
using VEXA::KIV::GENERIC::CKivSuppException;
using VEXA::PELT::CPELTException;

namespace {

using Inserts = std::array<std::string, 5>;

// One recorded call. The defaulted comparison covers every field, so a test that compares whole
// vectors checks the number and order of the calls together with their codes, severities and
// inserts.
struct Call {
    std::string method; // "log" or "popup" (the only two the routing uses) or another name
    int32_t code = 0;
    int32_t severity = 0;
    // -1 stands for a call that carries no box type, such as a log line; PopUpSyncP stores the
    // value it is given.
    int16_t boxType = -1;
    Inserts inserts;
    bool operator==(const Call&) const = default;
};

// Lets a failed comparison print readable calls. The code is cast to unsigned so that a negative
// value shows as, for example, 0xC8200036. std::hex stays in force on a stream, so std::dec must
// come before the severity.
std::ostream& operator<<(std::ostream& os, const Call& c) {
    os << c.method << " 0x" << std::hex << static_cast<uint32_t>(c.code) << std::dec << " sev "
       << c.severity << " box " << c.boxType << " [";
    for (const auto& i : c.inserts)
        os << "\"" << i << "\" ";
    return os << "]";
}

// Builds the record that WriteKELMLogFileP leaves, hence the box type -1. Inserts given as {}
// become five empty strings.
Call Log(int32_t code, int32_t severity, Inserts inserts) {
    return {"log", code, severity, -1, std::move(inserts)};
}
// Builds the record that PopUpSyncP leaves. The box type 0 is part of what is checked: the routing
// must pass exactly that value.
Call PopUp(int32_t code, int32_t severity, Inserts inserts) {
    return {"popup", code, severity, 0, std::move(inserts)};
}

// Records every call; with `failing` each call raises the object layer's error, as a
// bus call to an error manager that has gone does.
class CRecordingFaultkeeper final : public Faultkeeper::IFaultkeeper {
public:
    // Calls in order of arrival. A call that fails is not in the list, because Fail() raises
    // before the record is added.
    std::vector<Call> calls;
    bool failing = false;
    int16_t answer = 1;

    std::string GetMessageText(int32_t code) override { return Other("GetMessageText", code); }
    // Reports success, so a caller that checks the result goes on. The call still enters the list
    // under its own name and would show up where a test expects nothing but log lines and pop-ups.
    int32_t RegisterClient(int32_t, int32_t code, const std::string&) override {
        Other("RegisterClient", code);
        return Faultkeeper::kRegistered;
    }
    std::string WriteKELMLogFile(int32_t code, int32_t) override {
        return Other("WriteKELMLogFile", code);
    }
    std::string WriteEventLog(int32_t code, int32_t) override {
        return Other("WriteEventLog", code);
    }
    std::string PopUpASync(int32_t code, int32_t, bool) override {
        return Other("PopUpASync", code);
    }
    int16_t PopUpSync(int32_t code, int32_t, int16_t, bool) override {
        Other("PopUpSync", code);
        return answer;
    }
    std::string GetMessageTextP(int32_t code, const std::string&, const std::string&,
                                const std::string&, const std::string&,
                                const std::string&) override {
        return Other("GetMessageTextP", code);
    }
    // Call has no field for the flag, so it is checked here on the spot; a true value fails the
    // running test although the recorded call looks right.
    int16_t PopUpSyncP(int32_t code, int32_t severity, int16_t boxType, bool flag,
                       const std::string& i1, const std::string& i2, const std::string& i3,
                       const std::string& i4, const std::string& i5) override {
        Fail();
        EXPECT_FALSE(flag);
        calls.push_back({"popup", code, severity, boxType, {i1, i2, i3, i4, i5}});
        return answer;
    }
    // Records the call with all five inserts in their order and returns a text that is not empty,
    // as a log write that worked.
    std::string WriteKELMLogFileP(int32_t code, int32_t severity, const std::string& i1,
                                  const std::string& i2, const std::string& i3,
                                  const std::string& i4, const std::string& i5) override {
        Fail();
        calls.push_back({"log", code, severity, -1, {i1, i2, i3, i4, i5}});
        return "text";
    }
    std::string WriteEventLogP(int32_t code, int32_t, const std::string&, const std::string&,
                               const std::string&, const std::string&,
                               const std::string&) override {
        return Other("WriteEventLogP", code);
    }
    std::string PopUpASyncP(int32_t code, int32_t, bool, const std::string&, const std::string&,
                            const std::string&, const std::string&, const std::string&) override {
        return Other("PopUpASyncP", code);
    }
    void QuitWatchDog(int32_t) override { Other("QuitWatchDog", 0); }
    void DeRegisterClient() override { Other("DeRegisterClient", 0); }

private:
    // Must be the first step of a recorded method. IssueError leaves by an exception, so the lines
    // after the call do not run while `failing` is set.
    void Fail() {
        if (failing)
            platform::com::IssueError(MakeHResult(0x80010108u),
                                      "The object invoked has disconnected");
    }
    // Shared by the methods the routing is not expected to use. Severity and inserts are dropped,
    // since the method name alone already makes the record differ from any Log() or PopUp() value.
    std::string Other(const char* name, int32_t code) {
        Fail();
        calls.push_back({name, code, 0, -1, {}});
        return "text";
    }
};

// Gives each test a fresh recorder, connected as the error manager, with the dialog flag clear.
// Tests that need pop-ups set the flag themselves.
class Routing : public ::testing::Test {
protected:
    void SetUp() override {
        fk = std::make_shared<CRecordingFaultkeeper>();
        // A fatal assertion in SetUp keeps the test body from running without a connection.
        ASSERT_EQ(1, InitExceptionHandling(nullptr, fk, false));
    }
    void TearDown() override {
        // The result must be 1 even when the test has already closed the connection itself, as the
        // test of the unreachable error manager does.
        EXPECT_EQ(1, ExitExceptionHandling());
        // The analysis objects' own client, where a test connected it.
        VEXA::PELT::CPELTFaultkeeper::GetPELTFaultkeeper()->ReleaseFaultkeeper();
    }

    // Shared with the routing, so a test can read the calls and switch `failing` on while the
    // connection is in use.
    std::shared_ptr<CRecordingFaultkeeper> fk;
};

// The line that names the entry point. It is expected as a log line even when the message that
// follows it is popped up.
const Call kInFunction = Log(kExceptionInFunction, 3, {"CView::OnCommand", "", "", "", ""});

TEST(PKException, LineNumberGoesIntoTheFirstEmptyInsert) {
    // Inserts two and four are empty; the number takes the second, the first gap from the left,
    // and the fourth stays empty.
    CPKException a(PKMessageCode(0xC8200036), 3, "one", "", "three", "", 17);
    EXPECT_EQ("one", a.GetMessage1());
    EXPECT_EQ("17", a.GetMessage2());
    EXPECT_EQ("three", a.GetMessage3());
    EXPECT_EQ("", a.GetMessage4());
    EXPECT_EQ("", a.GetMessage5());
    // This constructor takes four texts and a number, so with all four filled the fifth insert is
    // still free and receives "17".
    CPKException b(PKMessageCode(0xC8200036), 2, "1", "2", "3", "4", 17);
    EXPECT_EQ("4", b.GetMessage4());
    EXPECT_EQ("17", b.GetMessage5());
    // A copy must carry the id, the category and the inserts, including the one made from the line
    // number, because an exception object may be copied on its way to a handler.
    CPKException copy(b);
    EXPECT_EQ(PKMessageCode(0xC8200036), copy.GetMessageId());
    EXPECT_EQ(2, copy.GetCategory());
    EXPECT_EQ("17", copy.GetMessage5());
}

// Each kind through the catch sequence, with the dialog flag clear (logged) and set
// (popped up); the function name is logged first in both.
TEST_F(Routing, EveryKindReachesTheErrorManagerWithItsCodeAndInserts) {
    // A framework exception with a text of its own. It is thrown as a pointer below, so only a
    // handler for the pointer type can match it; a handler by reference would not.
    struct FrameworkError : platform::framework::CException {
        bool GetErrorMessage(char* buffer, uint32_t maxChars, uint32_t* help) const override {
            if (help)
                *help = 0;
            platform::framework::CopyToBuffer("Not enough memory.", buffer, maxChars);
            return true;
        }
    };
    // Static, so that the lambda without captures can name it and its address stays valid for the
    // exception that is given a pointer to it.
    static const platform::crash::CrashReport report{
        SIGSEGV, "EXCEPTION_ACCESS_VIOLATION (SIGSEGV) at 1", "RAX=0", {"frame 0", "frame 1"}};
    // One exception kind with the calls it must cause. `expected` is written as a log line and
    // turned into a pop-up with the same code, severity and inserts for the second round.
    struct Case {
        const char* name;
        std::function<void()> raise;
        std::vector<Call> before; // what comes before the function's line
        Call expected;            // the message, as a log line
    };
    const std::vector<Case> cases = {
        {"CPKException",
         [] { throw CPKException(PKMessageCode(0xC8200036), 2, "a.txt", "", "", "", "5"); },
         {},
         Log(PKMessageCode(0xC8200036), 2, {"a.txt", "", "", "", "5"})},
        {"CKivException",
         [] {
             // The expected text below is taken from a second exception built with the same
             // arguments, so the test does not depend on the wording of the error text.
             throw CKivSuppException(CKivSuppException::eFileDoesNotExist, "C:\\x.txt", "f.cpp", 3);
         },
         {},
         Log(kKELMException, 3,
             {CKivSuppException(CKivSuppException::eFileDoesNotExist, "C:\\x.txt", "f.cpp", 3)
                  .GetErrorText(),
              "", "", "", ""})},
        {"_com_error",
         [] { platform::com::IssueError(platform::com::E_INVALIDARG, "Bad mass range"); },
         {},
         Log(kComException, 3, {"The parameter is incorrect.:\nBad mass range", "", "", "", ""})},
        {"CRecoverableSEHException",
         [] { throw new CRecoverableSEHException(0xC0000005u, &report); },
         {Log(kCrashReason, 3, {report.faultReason, "", "", "", ""}),
          Log(kCrashRegisters, 3, {"RAX=0", "", "", "", ""}),
          Log(kCrashStackTrace, 3, {"frame 0", "", "", "", ""}),
          Log(kCrashStackTrace, 3, {"frame 1", "", "", "", ""})},
         Log(kStructuredException, 3, {report.faultReason, "", "", "", ""})},
        {"framework CException",
         [] { throw new FrameworkError; },
         {},
         Log(kGeneralException, 3, {"Not enough memory.", "", "", "", ""})},
        {"framework CException without a text",
         [] { throw new platform::framework::CException; },
         {},
         Log(kGeneralException, 3, {"", "", "", "", ""})},
    };
    // Each case runs in both rounds; the flag is set anew and the list emptied every time, so no
    // case depends on the one before it.
    for (bool dialog : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (dialog ? " popped up" : " logged"));
            fk->calls.clear();
            EnableExceptionDialog(dialog);
            EXPECT_FALSE(CallGuarded("CView::OnCommand", c.raise));
            // The order is crash lines, function line, message. For CRecoverableSEHException that
            // makes six calls: reason, registers, two frames, the function and the message. With
            // the dialog flag set the first five remain log lines and only the sixth becomes a
            // pop-up.
            std::vector<Call> expected = c.before;
            expected.push_back(kInFunction);
            expected.push_back(dialog
                                   ? PopUp(c.expected.code, c.expected.severity, c.expected.inserts)
                                   : c.expected);
            EXPECT_EQ(expected, fk->calls);
        }
    }
}

// Two connections are in play: the function line goes to the routing's error manager, while the
// message of an analysis error goes to the client connected here. The dialog flag of the routing
// still decides between log and pop-up for both.
TEST_F(Routing, TheAnalysisObjectsReportThroughTheirOwnClient) {
    auto pelt = std::make_shared<CRecordingFaultkeeper>();
    ASSERT_TRUE(VEXA::PELT::CPELTFaultkeeper::GetPELTFaultkeeper()->CreateFaultkeeper(pelt));
    // Drops whatever connecting has recorded, so that the comparisons below see the effect of the
    // raise alone.
    pelt->calls.clear();
    auto raise = [] {
        VEXA::PELT::PELTError<VEXA::PELT::kMemberNotSet>::Args<2>::Error(
            std::string("Clone"), std::string("m_pCalibrator"));
    };
    // Error() is given two arguments; they fill the first two inserts and the other three stay
    // empty.
    const Inserts inserts{"Clone", "m_pCalibrator", "", "", ""};
    const auto code = static_cast<int32_t>(VEXA::PELT::kMemberNotSet);

    EXPECT_FALSE(CallGuarded("CView::OnCommand", raise));
    EXPECT_EQ(std::vector<Call>{kInFunction}, fk->calls);
    EXPECT_EQ(std::vector<Call>{Log(code, 3, inserts)}, pelt->calls);

    // Both lists are emptied, so the second round with the dialog flag set is measured by itself.
    fk->calls.clear();
    pelt->calls.clear();
    EnableExceptionDialog(true);
    EXPECT_FALSE(CallGuarded("CView::OnCommand", raise));
    EXPECT_EQ(std::vector<Call>{kInFunction}, fk->calls);
    EXPECT_EQ(std::vector<Call>{PopUp(code, 3, inserts)}, pelt->calls);
}

TEST_F(Routing, NoFunctionNameNoFunctionLineAndNormalEndsReportNothing) {
    // With an empty name the function line is left out altogether, so the message is the single
    // call.
    EXPECT_FALSE(CallGuarded(
        "", [] { throw CPKException(PKMessageCode(0x88200006), 2, "", "", "", "", ""); }));
    EXPECT_EQ(std::vector<Call>{Log(PKMessageCode(0x88200006), 2, {})}, fk->calls);
    fk->calls.clear();
    EXPECT_TRUE(CallGuarded("CView::OnCommand", [] {}));
    // The form with a fallback value returns the function's own result on a normal end and the
    // fallback, here -1, when an exception was routed.
    EXPECT_EQ(42, CallGuarded("CApp::E_Process", -1, [] { return 42; }));
    EXPECT_EQ(-1, CallGuarded("CApp::E_Process", -1,
                              []() -> int { throw CPKException(1, 3, "", "", "", "", ""); }));
    // Two calls for three guarded runs: the two normal ends add nothing, and the one that throws
    // adds its function line and its message.
    EXPECT_EQ(2u, fk->calls.size());
    // Kinds outside the sequence pass through to the caller (and, uncaught, to the
    // crash handler).
    EXPECT_THROW(CallGuarded("CView::OnCommand", [] { throw std::runtime_error("x"); }),
                 std::runtime_error);
}

TEST_F(Routing, ComErrorTexts) {
    using platform::com::_com_error;
    const HRESULT itf200 = MakeHResult(0x80040200u);
    // Gets an error with a description attached by raising it and catching it again, since
    // IssueError throws. The copy handed back must keep the description; the last return would be
    // reached only if nothing had been thrown.
    auto withInfo = [](HRESULT hr, const std::string& description) -> _com_error {
        try {
            platform::com::IssueError(hr, description);
        } catch (_com_error& e) {
            return e;
        }
        return _com_error(hr);
    };
    // An interface's own code has no system text: no info, empty; with info, the
    // description alone, without the separator.
    EXPECT_EQ("", ComErrorText(_com_error(itf200)));
    EXPECT_EQ("Peak list is locked", ComErrorText(withInfo(itf200, "Peak list is locked")));
    // Below 0x200 the interface facility keeps the system's text.
    EXPECT_EQ(platform::com::ErrorMessage(MakeHResult(0x800401FFu)),
              ComErrorText(_com_error(MakeHResult(0x800401FFu))));
    EXPECT_EQ("Unspecified error", ComErrorText(_com_error(platform::com::E_FAIL)));
    // With both a system text and a description, the two are joined by a colon and a line break.
    EXPECT_EQ("Unspecified error:\nwhy", ComErrorText(withInfo(platform::com::E_FAIL, "why")));

    // An error without any text is still reported: the function line comes first, then the message
    // with five empty inserts.
    EXPECT_FALSE(CallGuarded("X::Y", [&] { throw _com_error(itf200); }));
    ASSERT_EQ(2u, fk->calls.size());
    EXPECT_EQ(Log(kComException, 3, {"", "", "", "", ""}), fk->calls[1]);
}

TEST_F(Routing, AFaultReasonTooLongForTheBufferGivesAnEmptyInsert) {
    // 511 characters and the closing zero fill a buffer of 512 exactly, so this reason is the
    // longest that fits.
    platform::crash::CrashReport report{SIGSEGV, std::string(511, 'r'), "R", {}};
    CRecoverableSEHException fits(0xC0000005u, &report);
    std::string text;
    // Starts at a value other than 0, so the check below proves that the help id was written.
    uint32_t help = 7;
    EXPECT_TRUE(fits.GetErrorMessage(text, &help));
    EXPECT_EQ(0u, help);
    EXPECT_EQ(report.faultReason, text);
    char buffer[512];
    EXPECT_TRUE(fits.GetErrorMessage(buffer, sizeof buffer));
    EXPECT_EQ(report.faultReason, buffer);

    // Now 513 bytes would be needed. The text is not cut: the call returns false and leaves an
    // empty string in the buffer.
    report.faultReason.push_back('r'); // 512 characters
    CRecoverableSEHException tooLong(0xC0000005u, &report);
    EXPECT_FALSE(tooLong.GetErrorMessage(buffer, sizeof buffer));
    EXPECT_STREQ("", buffer);
    // The failed text does not stop the report. It still returns 1 and sends the message, with
    // empty inserts.
    EXPECT_EQ(1, tooLong.ReportError());
    ASSERT_FALSE(fk->calls.empty());
    // Reported by itself: the crash lines, no function line, the message.
    EXPECT_EQ(kCrashReason, fk->calls.front().code);
    EXPECT_EQ(Log(kStructuredException, 3, {}), fk->calls.back());
    for (const auto& c : fk->calls)
        EXPECT_NE(kExceptionInFunction, c.code);
}

TEST_F(Routing, CrashLinesOneEachForReasonAndRegistersAndOnePerFrame) {
    platform::crash::CrashReport report{SIGSEGV, "reason", "RAX=1 RBX=2", {"a", "b", "c"}};
    // True means that the error manager took the report. Three frames give five lines in all, the
    // frames in the order of the report.
    EXPECT_TRUE(LogException(report));
    EXPECT_EQ((std::vector<Call>{Log(kCrashReason, 3, {"reason", "", "", "", ""}),
                                 Log(kCrashRegisters, 3, {"RAX=1 RBX=2", "", "", "", ""}),
                                 Log(kCrashStackTrace, 3, {"a", "", "", "", ""}),
                                 Log(kCrashStackTrace, 3, {"b", "", "", "", ""}),
                                 Log(kCrashStackTrace, 3, {"c", "", "", "", ""})}),
              fk->calls);
    // The filter leaves standard error alone when the log took the report.
    ::testing::internal::CaptureStderr();
    ExceptionCallback(report);
    EXPECT_EQ("", ::testing::internal::GetCapturedStderr());
}

TEST_F(Routing, AnUnreachableErrorManagerLeavesTheReportOnStandardError) {
    fk->failing = true;
    platform::crash::CrashReport report{SIGSEGV, "reason", "RAX=1", {"frame"}};
    // The error raised by the manager does not come out of LogException; it is turned into the
    // result false.
    EXPECT_FALSE(LogException(report));
    ::testing::internal::CaptureStderr();
    ExceptionCallback(report);
    EXPECT_EQ(
        "Program crash! Error cause: reason\nProgram crash! Registers when error occured: RAX=1\n"
        "Program crash! Stack Trace: frame\n",
        ::testing::internal::GetCapturedStderr());

    // An exception whose report fails is not lost, and the entry point does not throw.
    ::testing::internal::CaptureStderr();
    // Both lines fall back separately and keep their order: first the function line, then the
    // message. On standard error the insert follows the code and severity after a bar.
    EXPECT_FALSE(CallGuarded("CView::OnCommand", [] {
        throw CPKException(PKMessageCode(0xC8200036), 3, "a.txt", "", "", "", "");
    }));
    EXPECT_EQ("Peakora: message 0xC8200043, severity 3 | CView::OnCommand\n"
              "Peakora: message 0xC8200036, severity 3 | a.txt\n",
              ::testing::internal::GetCapturedStderr());

    // No connection at all: the same.
    ExitExceptionHandling();
    EXPECT_EQ(nullptr, GetFaultkeeper());
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(CallGuarded("", [] { throw new platform::framework::CException; }));
    // With no function name and no inserts a single line is left, and the bar is left out too.
    EXPECT_EQ("Peakora: message 0xC820003C, severity 3\n",
              ::testing::internal::GetCapturedStderr());
    EXPECT_FALSE(LogException(report));
}

TEST_F(Routing, TheDialogFlagIsKeptAndRestoredAroundACall) {
    // EnableExceptionDialog returns the previous state; false is what SetUp passed to the
    // initialisation.
    EXPECT_FALSE(EnableExceptionDialog(true));
    {
        // Holds the flag clear for this block although it was set just before, so the exception
        // inside is logged rather than popped up.
        CExceptionDialogScope driven(false);
        EXPECT_FALSE(EnableExceptionDialog(false)); // the scope cleared it
        CallGuarded("CApp::E_Process", [] { throw CPKException(1, 3, "", "", "", "", ""); });
        EXPECT_EQ("log", fk->calls.back().method);
    }
    // The returned true shows that the end of the scope brought back the state from before it.
    EXPECT_TRUE(EnableExceptionDialog(true));
    // A second initialisation replaces the connection.
    auto other = std::make_shared<CRecordingFaultkeeper>();
    EXPECT_EQ(1, InitExceptionHandling(nullptr, other, false));
    EXPECT_EQ(other, GetFaultkeeper());
    // The unit-test program has no crash dialog beside it.
    EXPECT_EQ("", CrashDialogProgram());
}

TEST_F(Routing, ARegistryFailureNamesTheValueAndNeverQuotesIt) {
    using VEXA::KIV::WINGENERIC::CRegistryHelper;
    suite::test::TempDir dir;
    // Makes the registry helper keep its data in the temporary folder, which the read-only step
    // below relies on. Declared after the folder, it is destroyed before it.
    suite::test::ScopedEnv hives("KORVANE_REGISTRY_DIR", dir.path());
    const std::string key = "SOFTWARE\\Korvane Lumetrik\\Peakora\\Database";
    // This first write has to succeed: it creates the file that is then made read-only, and it
    // puts an old value in place that a message could quote.
    CRegistryHelper::SetStringValue(CRegistryHelper::eCurrentUser, key, "Password", "old-secret");
    // Makes the next write fail inside the guarded call.
    ASSERT_TRUE(platform::fs::SetReadOnly(dir / "user.db", true));
    EXPECT_FALSE(CallGuarded("CDatabaseDlg::OnOK", [&] {
        CRegistryHelper::SetStringValue(CRegistryHelper::eCurrentUser, key, "Password",
                                        "s3cr3t-value");
    }));
    // Stops before the index below if the report is not exactly a function line and a message.
    ASSERT_EQ(2u, fk->calls.size());
    const Call& message = fk->calls[1];
    EXPECT_EQ(kKELMException, message.code);
    // The message has to say where the write failed; the last part of the key must appear in its
    // first insert.
    EXPECT_NE(std::string::npos, message.inserts[0].find("Database")) << message.inserts[0];
    // Looks through all inserts of both calls, the function line included, for the new value and
    // the old one.
    for (const auto& c : fk->calls)
        for (const auto& insert : c.inserts) {
            // Searches for the beginning of the value, so a quote that was cut short would be
            // found too.
            EXPECT_EQ(std::string::npos, insert.find("s3cr3t")) << insert;
            EXPECT_EQ(std::string::npos, insert.find("old-secret")) << insert;
        }
}

} // namespace
