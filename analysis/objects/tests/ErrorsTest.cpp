/*
 * Checks how a thrown CPELTException carries its code and inserts, and how it is reported, logged
 * and turned into text with and without an error manager. The exception reaches the manager
 * through the CPELTFaultkeeper singleton, which the tests connect either to a journaling fake or
 * to an adapter over the real CFaultkeeperCore. The singleton, its creator and the message box
 * handler are shared by the whole process, so the fixture resets the first two around each test
 * and BoxRecorder puts the third back. The two PELTMessages tests need no connection: they compare
 * the table kPELTMessages with the message library's texts and with the codes written in the
 * sources.
 */
#include "analysis/objects/PELTErrorCodes.h"
#include "analysis/objects/PELTException.h"
#include "analysis/objects/PELTFaultkeeper.h"
#include "platform/com/ComError.h"
#include "platform/fs/FileSystem.h"
#include "platform/resource/Resource.h"
#include "services/faultkeeper/FaultkeeperCore.h"
#include "services/faultkeeper/MessageLibrary.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

using namespace VEXA::PELT;
using platform::framework::MB_ICONERROR;
using platform::framework::MB_YESNO;
using suite::test::ScopedEnv;
using suite::test::TempDir;

namespace {

// Puts a bar before each insert, empty ones included, so position and number stay visible: five
// empty inserts give "|||||" and a lone first insert "x" gives "|x||||".
std::string Join(const std::array<std::string, 5>& inserts) {
    std::string s;
    for (const auto& i : inserts)
        s += "|" + i;
    return s;
}

// Runs f and hands over the exception pointer it throws; the caller then owns it and must call
// Delete, which Caught does. The result is null when f throws nothing, and an exception of another
// type passes through.
CPELTException* Catch(const std::function<void()>& f) {
    try {
        f();
    } catch (CPELTException* e) {
        return e;
    }
    return nullptr;
}

// Deletes a caught exception as the catchers of the program do.
struct Caught {
    // Null when nothing was thrown. The destructor allows for that but operator-> does not check
    // it, so a test that is unsure asserts on e first.
    CPELTException* e;
    explicit Caught(CPELTException* caught) : e(caught) {}
    ~Caught() {
        if (e)
            e->Delete();
    }
    // Lets a test call the exception's methods directly on the holder, which keeps ownership.
    CPELTException* operator->() const { return e; }
};

// The error manager as a test double: it journals every dispatch call and answers as told.
class CFakeFaultkeeper : public Faultkeeper::IFaultkeeper {
public:
    std::vector<std::string> calls;
    // Returned by RegisterClient. With 0 CreateFaultkeeper succeeds; kFacilityBoundElsewhere makes
    // it report failure.
    int32_t registerAnswer = 0;
    // Returned by each text and log method. An empty string makes LogError answer false.
    std::string textAnswer = "text\r\n";
    // Differs from the IDYES that BoxRecorder gives, so the result of ReportError tells whether
    // the manager or the local message box answered.
    int16_t buttonAnswer = platform::framework::IDNO;
    // While set, every call that goes through Call throws instead of being journaled.
    bool failCalls = false;

    std::string GetMessageText(int32_t code) override { return Call("GetMessageText", code, ""); }
    int32_t RegisterClient(int32_t flags, int32_t code, const std::string& path) override {
        // The flags stand before the path in the journal, as in "RegisterClient(48300001;0|path)".
        // The call is journaled even when registerAnswer refuses it.
        Call("RegisterClient", code, std::to_string(flags) + "|" + path);
        return registerAnswer;
    }
    std::string WriteKELMLogFile(int32_t code, int32_t severity) override {
        return Call("WriteKELMLogFile", code, std::to_string(severity));
    }
    std::string WriteEventLog(int32_t code, int32_t severity) override {
        return Call("WriteEventLog", code, std::to_string(severity));
    }
    std::string PopUpASync(int32_t code, int32_t severity, bool) override {
        return Call("PopUpASync", code, std::to_string(severity));
    }
    // The box type and the flag are left out of the journal here; PopUpSyncP records both.
    int16_t PopUpSync(int32_t code, int32_t severity, int16_t, bool) override {
        Call("PopUpSync", code, std::to_string(severity));
        return buttonAnswer;
    }
    std::string GetMessageTextP(int32_t code, const std::string& a, const std::string& b,
                                const std::string& c, const std::string& d,
                                const std::string& e) override {
        return Call("GetMessageTextP", code, Join({a, b, c, d, e}));
    }
    int16_t PopUpSyncP(int32_t code, int32_t severity, int16_t type, bool flag,
                       const std::string& a, const std::string& b, const std::string& c,
                       const std::string& d, const std::string& e) override {
        // The entry reads severity, box type, flag, then the five inserts, for example
        // "3|20|false|GetRawCalibration|CurrentCalibration|||".
        Call("PopUpSyncP", code,
             std::to_string(severity) + "|" + std::to_string(type) + "|" +
                 (flag ? "true" : "false") + Join({a, b, c, d, e}));
        return buttonAnswer;
    }
    std::string WriteKELMLogFileP(int32_t code, int32_t severity, const std::string& a,
                                  const std::string& b, const std::string& c, const std::string& d,
                                  const std::string& e) override {
        return Call("WriteKELMLogFileP", code, std::to_string(severity) + Join({a, b, c, d, e}));
    }
    std::string WriteEventLogP(int32_t code, int32_t severity, const std::string& a,
                               const std::string& b, const std::string& c, const std::string& d,
                               const std::string& e) override {
        return Call("WriteEventLogP", code, std::to_string(severity) + Join({a, b, c, d, e}));
    }
    std::string PopUpASyncP(int32_t code, int32_t severity, bool, const std::string& a,
                            const std::string& b, const std::string& c, const std::string& d,
                            const std::string& e) override {
        return Call("PopUpASyncP", code, std::to_string(severity) + Join({a, b, c, d, e}));
    }
    void QuitWatchDog(int32_t seconds) override {
        Call("QuitWatchDog", 0, std::to_string(seconds));
    }
    void DeRegisterClient() override { Call("DeRegisterClient", 0, ""); }

private:
    // Writes one journal line, "name(CODE;args)", and returns textAnswer, which the callers with a
    // numeric or void result ignore. Without args the semicolon is dropped too, as in
    // "DeRegisterClient(00000000)".
    std::string Call(const char* name, int32_t code, const std::string& args) {
        // The check comes before the journal entry, so a failed call leaves no trace in calls.
        if (failCalls)
            platform::com::IssueError(platform::com::MakeHResult(0x800706BAu)); // server gone
        char hex[16];
        // The cast to unsigned matches %X: error codes such as C8300006 have the top bit set and
        // are negative as int32_t. Eight digits and the terminating zero fit into the buffer.
        std::snprintf(hex, sizeof hex, "%08X", static_cast<uint32_t>(code));
        calls.push_back(std::string(name) + "(" + hex + (args.empty() ? "" : ";" + args) + ")");
        return textAnswer;
    }
};

// Every test starts and ends without the library's client.
struct ErrorsTest : ::testing::Test {
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    // Brings the process-wide client back to the unconnected state. It runs before each test as
    // well as after, so a test does not depend on what ran earlier in the same process.
    static void Reset() {
        auto* client = CPELTFaultkeeper::GetPELTFaultkeeper();
        // Must happen before the release, because releasing a connected client calls the manager
        // twice and a fake still set to fail would throw out of the fixture. The cast gives null
        // when there is no manager or it is another class.
        if (auto fk = std::dynamic_pointer_cast<CFakeFaultkeeper>(client->GetFaultkeeper()))
            fk->failCalls = false;
        // This ends the singleton, so the pointer in client must not be used afterwards.
        client->ReleaseFaultkeeper();
        // Drops the creator as well, since the one a test installs holds a reference to its fake.
        CPELTFaultkeeper::SetCreator(nullptr);
    }
    // Connects a new fake and returns it with an empty journal, so a test sees its own calls
    // without the registration. Settings such as failCalls have to be made after this, or the
    // registration itself would meet them.
    std::shared_ptr<CFakeFaultkeeper> Connect() {
        auto fake = std::make_shared<CFakeFaultkeeper>();
        EXPECT_TRUE(CPELTFaultkeeper::GetPELTFaultkeeper()->CreateFaultkeeper(fake));
        fake->calls.clear();
        return fake;
    }
};

// Replaces the message box for its lifetime, so no dialog waits for a user: each text is recorded
// and answered with IDYES. The previous handler is put back at the end of the scope.
struct BoxRecorder {
    std::vector<std::string> shown;
    platform::framework::MessageBoxHandler old;
    BoxRecorder() {
        // The handler captures this, so the recorder must stay where it was built; copying or
        // moving it would leave the handler writing to the first object.
        old = platform::framework::SetMessageBoxHandler([this](const std::string& text, uint32_t) {
            shown.push_back(text);
            return platform::framework::IDYES;
        });
    }
    ~BoxRecorder() { platform::framework::SetMessageBoxHandler(old); }
};

} // namespace

TEST_F(ErrorsTest, ThrowersFillTheirInsertsInOrderWithSeverityThree) {
    Caught none(Catch([] { PELTError<kMissingObject>::Args<0>::Error(); }));
    ASSERT_TRUE(none.e);
    EXPECT_EQ(static_cast<int32_t>(kMissingObject), none->GetCode());
    EXPECT_EQ(3, none->GetSeverity());
    // Args<0> takes no inserts, yet the exception still carries all five slots, empty here.
    // Args<1> and Args<3> below fill the leading slots and leave the rest empty.
    EXPECT_EQ("|||||", Join(none->GetInserts()));
    EXPECT_STREQ("CPELTException", none->GetRuntimeClassName());
    Caught one(
        Catch([] { PELTError<kNotOneSpectrumCollection>::Args<1>::Error("C:\\data\\run1"); }));
    EXPECT_EQ("|C:\\data\\run1||||", Join(one->GetInserts()));
    // Literals, a named string and a temporary are mixed to show that the thrower accepts each.
    // The named string is gone by the time the inserts are read, so the exception must hold its
    // own copies.
    Caught three(Catch([] {
        std::string found = "long";
        PELTError<kVariableTypeMismatch>::Args<3>::Error("NoSHOTS", found, std::string("double"));
    }));
    EXPECT_EQ("|NoSHOTS|long|double||", Join(three->GetInserts()));
    // The thrower can end a function that answers a number.
    auto answer = []() -> int32_t { return PELTError<kRangeVectorsDiffer>::Args<0>::Error(); };
    Caught fromReturn(Catch([&] { answer(); }));
    EXPECT_EQ(static_cast<int32_t>(kRangeVectorsDiffer), fromReturn->GetCode());
}

// The fixture's reset has left the client without a manager, so each method of the exception has
// to manage alone: logging answers false, while fetching and showing use the exception's own text.
TEST_F(ErrorsTest, WithoutAnErrorManagerNothingFailsAndTheOwnTextIsShown) {
    Caught e(Catch([] { PELTError<kReadFailed>::Args<2>::Error("bad", "fid"); }));
    EXPECT_FALSE(e->LogError());
    char buffer[512];
    // Starts at a value other than zero, so the check below proves that the call wrote the help
    // context.
    uint32_t help = 99;
    EXPECT_TRUE(e->GetErrorMessage(buffer, sizeof buffer, &help));
    EXPECT_EQ(0u, help);
    // Kept as the reference for both later checks: the cut-off copy and the text in the message
    // box.
    const std::string own = buffer;
    EXPECT_NE(std::string::npos, own.find("(code 0xC830000A)")) << own;
    EXPECT_NE(std::string::npos, own.find("error manager is not available")) << own;
    // A buffer of ten characters takes nine and the terminating zero.
    char small[10];
    EXPECT_TRUE(e->GetErrorMessage(small, sizeof small));
    EXPECT_EQ(own.substr(0, 9), std::string(small));
    BoxRecorder box;
    EXPECT_EQ(platform::framework::IDYES, e->ReportError(MB_YESNO));
    EXPECT_EQ((std::vector<std::string>{own}), box.shown);
    // No creator installed: no error manager can be created.
    EXPECT_FALSE(CPELTFaultkeeper::GetPELTFaultkeeper()->CreateFaultkeeper());
    // Passing a null manager fails in the same way, and neither attempt may leave a connection
    // behind.
    EXPECT_FALSE(CPELTFaultkeeper::GetPELTFaultkeeper()->CreateFaultkeeper(nullptr));
    EXPECT_FALSE(CPELTFaultkeeper::GetPELTFaultkeeper()->GetFaultkeeper());
}

TEST_F(ErrorsTest, ConnectedTheExceptionReportsLogsAndFetchesThroughTheErrorManager) {
    auto fake = std::make_shared<CFakeFaultkeeper>();
    // CreateFaultkeeper without an argument takes its manager from this creator, whereas the other
    // tests pass the manager in directly.
    CPELTFaultkeeper::SetCreator([fake] { return fake; });
    ASSERT_TRUE(CPELTFaultkeeper::GetPELTFaultkeeper()->CreateFaultkeeper());
    ASSERT_EQ(1u, fake->calls.size());
    EXPECT_EQ("RegisterClient(48300001;0|" + CPELTFaultkeeper::ClientPath() + ")", fake->calls[0]);
    fake->calls.clear();

    Caught e(Catch([] {
        PELTError<kMemberNotSet>::Args<2>::Error("GetRawCalibration", "CurrentCalibration");
    }));
    BoxRecorder box;
    // IDNO is the fake's buttonAnswer; had the local box been used, the answer would be IDYES. The
    // journal below shows the type as 20, which is MB_YESNO (4) plus MB_ICONERROR (16).
    EXPECT_EQ(platform::framework::IDNO, e->ReportError(MB_YESNO | MB_ICONERROR));
    EXPECT_TRUE(box.shown.empty()); // the error manager showed it
    EXPECT_TRUE(e->LogError());
    fake->textAnswer = "a text\r\n";
    // Five characters hold four of the text and the terminating zero, so "a text\r\n" is cut to "a
    // te".
    char buffer[5];
    EXPECT_TRUE(e->GetErrorMessage(buffer, sizeof buffer));
    EXPECT_STREQ("a te", buffer);
    fake->textAnswer.clear();
    EXPECT_FALSE(e->LogError()); // an empty answer means nothing was logged
    // The journal follows the order of the calls above. The last LogError is in it although it
    // answered false: the manager was asked, and its empty answer decided the result.
    EXPECT_EQ((std::vector<std::string>{
                  "PopUpSyncP(C8300006;3|20|false|GetRawCalibration|CurrentCalibration|||)",
                  "WriteKELMLogFileP(C8300006;3|GetRawCalibration|CurrentCalibration|||)",
                  "GetMessageTextP(C8300006;|GetRawCalibration|CurrentCalibration|||)",
                  "WriteKELMLogFileP(C8300006;3|GetRawCalibration|CurrentCalibration|||)"}),
              fake->calls);
}

TEST_F(ErrorsTest, ARefusedRegistrationStillReportsThroughTheErrorManager) {
    auto fake = std::make_shared<CFakeFaultkeeper>();
    fake->registerAnswer = Faultkeeper::kFacilityBoundElsewhere;
    // The result tells of the refused registration, but the client keeps the manager all the same,
    // and the exception below is logged through it.
    EXPECT_FALSE(CPELTFaultkeeper::GetPELTFaultkeeper()->CreateFaultkeeper(fake));
    EXPECT_TRUE(CPELTFaultkeeper::GetPELTFaultkeeper()->GetFaultkeeper() == fake);
    Caught e(Catch([] { PELTError<kMissingObject>::Args<0>::Error(); }));
    EXPECT_TRUE(e->LogError());
    // Looks at the last entry because the journal still begins with the registration; this test
    // connects without Connect, which would have cleared it.
    EXPECT_EQ("WriteKELMLogFileP(C8300005;3|||||)", fake->calls.back());
}

TEST_F(ErrorsTest, ReleaseSaysGoodByeDeregistersAndLeavesAFreshClient) {
    // Observes the fake without owning it, so that its end can be seen once the inner scope has
    // dropped the test's own reference.
    std::weak_ptr<CFakeFaultkeeper> watch;
    {
        auto fake = Connect();
        watch = fake;
        CPELTFaultkeeper* before = CPELTFaultkeeper::GetPELTFaultkeeper();
        before->ReleaseFaultkeeper();
        // The order matters: the goodbye message has to be logged while the client is still
        // registered. It has severity 0, which appears as "Information" in the log of the core
        // test.
        EXPECT_EQ((std::vector<std::string>{"WriteKELMLogFile(48300002;0)",
                                            "DeRegisterClient(00000000)"}),
                  fake->calls);
    }
    EXPECT_TRUE(watch.expired()); // the connection is released
    CPELTFaultkeeper* fresh = CPELTFaultkeeper::GetPELTFaultkeeper();
    EXPECT_FALSE(fresh->GetFaultkeeper());
    fresh->ReleaseFaultkeeper(); // unconnected: no call, the singleton goes all the same
    EXPECT_FALSE(CPELTFaultkeeper::GetPELTFaultkeeper()->GetFaultkeeper());
}

TEST_F(ErrorsTest, AFailingErrorManagerPropagatesItsErrorAfterTheClientIsGone) {
    auto fake = Connect();
    // Set after Connect, since the registration would otherwise throw already.
    fake->failCalls = true;
    Caught e(Catch([] { PELTError<kMissingObject>::Args<0>::Error(); }));
    EXPECT_THROW(e->LogError(), platform::com::_com_error);
    // Both the goodbye and the deregistration go through the failing fake. The error reaches the
    // caller, yet the next line finds a client without a manager, so a failed release needs no
    // second attempt.
    EXPECT_THROW(CPELTFaultkeeper::GetPELTFaultkeeper()->ReleaseFaultkeeper(),
                 platform::com::_com_error);
    EXPECT_FALSE(CPELTFaultkeeper::GetPELTFaultkeeper()->GetFaultkeeper());
}

TEST_F(ErrorsTest, TheClientPathIsTheProgramFolderPlusPELT) {
    // The expected path is derived separately from the program's own file name: "/opt/bin/tests"
    // is cut at the last slash to "/opt/bin", turned into "\opt\bin" and extended to
    // "\opt\bin\PELT".
    std::string program = platform::resource::ModuleFileName(nullptr);
    ASSERT_FALSE(program.empty());
    std::string folder = program.substr(0, program.rfind('/'));
    std::replace(folder.begin(), folder.end(), '/', '\\');
    EXPECT_EQ(folder + "\\PELT", CPELTFaultkeeper::ClientPath());
}

namespace {

// The error manager's real core behind the client's interface: registration, texts and
// the log are the error manager's own; a pop-up is logged and its text recorded.
class CCoreFaultkeeper : public Faultkeeper::IFaultkeeper {
public:
    explicit CCoreFaultkeeper(Faultkeeper::CFaultkeeperCore& core) : m_Record(core) {}
    // The texts of all pop-ups in order, as the core formatted them with inserts and language
    // applied.
    std::vector<std::string> shown;

    std::string GetMessageText(int32_t code) override { return m_Record.GetMessageText(code); }
    int32_t RegisterClient(int32_t flags, int32_t code, const std::string& path) override {
        return m_Record.RegisterClient(flags, static_cast<uint32_t>(code), path);
    }
    std::string WriteKELMLogFile(int32_t code, int32_t severity) override {
        return m_Record.WriteKELMLogFile(code, severity);
    }
    std::string WriteEventLog(int32_t code, int32_t severity) override {
        return WriteKELMLogFile(code, severity);
    }
    std::string PopUpASync(int32_t code, int32_t severity, bool flag) override {
        // The pop-ups without inserts pass five empty ones to the variant with inserts, so logging
        // and recording are written once for each kind.
        return PopUpASyncP(code, severity, flag, "", "", "", "", "");
    }
    int16_t PopUpSync(int32_t code, int32_t severity, int16_t type, bool flag) override {
        return PopUpSyncP(code, severity, type, flag, "", "", "", "", "");
    }
    std::string GetMessageTextP(int32_t code, const std::string& a, const std::string& b,
                                const std::string& c, const std::string& d,
                                const std::string& e) override {
        return m_Record.GetMessageTextP(code, {a, b, c, d, e});
    }
    // Logs the message and records the resulting text in place of a dialog. An empty text means
    // the core delivered nothing: then nothing is recorded and the answer is 0 instead of IDOK.
    // The box type and flag are ignored.
    int16_t PopUpSyncP(int32_t code, int32_t severity, int16_t, bool, const std::string& a,
                       const std::string& b, const std::string& c, const std::string& d,
                       const std::string& e) override {
        std::string text = m_Record.WriteKELMLogFileP(code, severity, {a, b, c, d, e});
        if (text.empty())
            return 0;
        shown.push_back(text);
        return platform::framework::IDOK;
    }
    std::string WriteKELMLogFileP(int32_t code, int32_t severity, const std::string& a,
                                  const std::string& b, const std::string& c, const std::string& d,
                                  const std::string& e) override {
        return m_Record.WriteKELMLogFileP(code, severity, {a, b, c, d, e});
    }
    std::string WriteEventLogP(int32_t code, int32_t severity, const std::string& a,
                               const std::string& b, const std::string& c, const std::string& d,
                               const std::string& e) override {
        return m_Record.WriteEventLogP(code, severity, {a, b, c, d, e});
    }
    std::string PopUpASyncP(int32_t code, int32_t severity, bool, const std::string& a,
                            const std::string& b, const std::string& c, const std::string& d,
                            const std::string& e) override {
        std::string text = m_Record.WriteKELMLogFileP(code, severity, {a, b, c, d, e});
        if (!text.empty())
            shown.push_back(text);
        return text;
    }
    void QuitWatchDog(int32_t) override {}
    void DeRegisterClient() override { m_Record.DeRegisterClient(); }

private:
    Faultkeeper::CClientRecord m_Record;
};

// Returns the log entries of the process PELT in file order, without their time, so that tests can
// compare them literally.
std::vector<std::string> LogMessages(Faultkeeper::CFaultkeeperCore& core) {
    // Entries wait in a queue; without this call the file could lack the latest ones.
    core.Log().WriteLogQueue();
    std::string raw;
    EXPECT_TRUE(platform::fs::ReadFile(core.Log().Settings().LogPath(), raw));
    std::vector<std::string> lines;
    size_t from = 0;
    // Entries end with "\r\n". A lone "\r", which the message texts use between their parts, does
    // not split an entry, and a tail without "\r\n" is left out.
    for (size_t at; (at = raw.find("\r\n", from)) != std::string::npos; from = at + 2) {
        std::string line = raw.substr(from, at - from);
        // TIME | PROCESS | SEVERITY | MESSAGEID | MESSAGE: keep all but the time
        size_t bar = line.find(" | ");
        // The process name must directly follow the first bar. "10:15 | PELT | Error | x" has its
        // bar at 5 and is kept from 8 on as "PELT | Error | x"; an entry of another process is
        // passed over.
        if (bar != std::string::npos && line.find(" | PELT | ") == bar)
            lines.push_back(line.substr(bar + 3));
    }
    return lines;
}

} // namespace

TEST_F(ErrorsTest, TheErrorManagersCoreGivesTheLibrarysTextsInBothLanguages) {
    // Declared first and so destroyed last: the core keeps its log in this folder.
    TempDir dir;
    Faultkeeper::CFaultkeeperCore::Config config;
    config.binFolder = dir.path();
    config.log.folder = dir.path();
    Faultkeeper::CFaultkeeperCore core(config);
    // Set before connecting, because the greeting is logged during CreateFaultkeeper and is
    // expected in English below.
    ScopedEnv english("LC_ALL", std::string("en_US.UTF-8"));
    auto manager = std::make_shared<CCoreFaultkeeper>(core);
    // The library "PELTMSG.DLL" lies beside the test program, as beside the main program.
    ASSERT_TRUE(CPELTFaultkeeper::GetPELTFaultkeeper()->CreateFaultkeeper(manager));

    Caught e(Catch(
        [] { PELTError<kReadFailed>::Args<2>::Error("Header broken", "C:\\data\\run1\\fid"); }));
    EXPECT_TRUE(e->LogError());
    // The manager's pop-up also writes to the log, so this call yields a second error entry after
    // the one from LogError.
    EXPECT_EQ(platform::framework::IDOK, e->ReportError());
    ASSERT_EQ(1u, manager->shown.size());
    EXPECT_EQ("The data could not be read.\rError message: 'Header broken'\rFile: "
              "'C:\\data\\run1\\fid'\r\n",
              manager->shown[0]);
    {
        // Covers just the fetching of the text. The same exception now gives the German text, so
        // the language is chosen at each call and not when the exception is thrown; the inserts
        // stay as they are.
        ScopedEnv german("LC_ALL", std::string("de_DE.UTF-8"));
        char buffer[256];
        e->GetErrorMessage(buffer, sizeof buffer);
        EXPECT_EQ("Die Daten konnten nicht gelesen werden.\rFehlermeldung: 'Header broken'\rDatei: "
                  "'C:\\data\\run1\\fid'\r\n",
                  std::string(buffer));
    }
    // Has to come before the log is read, as the release writes the fourth entry.
    CPELTFaultkeeper::GetPELTFaultkeeper()->ReleaseFaultkeeper();
    auto lines = LogMessages(core);
    // Greeting, LogError, ReportError and goodbye make four; GetErrorMessage fetches a text and
    // logs nothing.
    ASSERT_EQ(4u, lines.size());
    EXPECT_EQ(
        "PELT | Information | 0x48300001 | Analysis objects (PELT) connected to the error manager",
        lines[0]);
    // Compared by its beginning only, since the inserts follow the first sentence.
    EXPECT_EQ(0u, lines[1].find("PELT | Error | 0xC830000A | The data could not be read."))
        << lines[1];
    EXPECT_EQ(0u, lines[2].find("PELT | Error | 0xC830000A | The data could not be read."))
        << lines[2];
    EXPECT_EQ("PELT | Information | 0x48300002 | Analysis objects (PELT) disconnected from the "
              "error manager",
              lines[3]);
}

TEST(PELTMessages, EveryCodeOfTheLibraryHasItsTextInEnglishAndGerman) {
    Faultkeeper::CMessageLibrary lib;
    std::string error;
    ASSERT_TRUE(lib.Load(PELT_MESSAGE_TABLE, &error)) << error;
    std::regex insert("%[1-9]");
    for (uint32_t language : {Faultkeeper::kLanguageEnglish, Faultkeeper::kLanguageGerman}) {
        // Equal counts, together with the lookup of each code below, also reveal a text in the
        // library that the table does not list.
        EXPECT_EQ(kPELTMessages.size(), lib.CountMessages(language)) << language;
        for (const PELTMessage& m : kPELTMessages) {
            EXPECT_EQ(kPELTFacility, Faultkeeper::FacilityOf(m.code));
            const std::string* text = lib.FindText(m.code, language);
            // An assertion that ends the test, because the pointer is dereferenced next.
            ASSERT_NE(nullptr, text) << std::hex << m.code << " in " << std::dec << language;
            // At least one character besides the closing "\r\n". It also keeps size() - 2 in the
            // next check from wrapping around for a very short text.
            ASSERT_GE(text->size(), 3u);
            EXPECT_EQ("\r\n", text->substr(text->size() - 2)) << std::hex << m.code;
            // Exactly the inserts the code is raised with, each used.
            std::set<std::string> used;
            // A set, so an insert used twice counts once. For a code with two inserts the text
            // must use exactly {"%1", "%2"}; a missing %2 or a stray %3 fails.
            for (std::sregex_iterator it(text->begin(), text->end(), insert), end; it != end; ++it)
                used.insert(it->str());
            std::set<std::string> expected;
            for (int i = 1; i <= m.inserts; ++i)
                expected.insert("%" + std::to_string(i));
            EXPECT_EQ(expected, used) << std::hex << m.code << " in " << std::dec << language;
            // Every text formats with its inserts.
            std::string out;
            EXPECT_TRUE(lib.FormatMessage(m.code, language, {"a", "b", "c", "", ""}, out));
        }
    }
}

// Searches the source files as plain text, so a code in a comment counts as well as one in an
// expression.
TEST(PELTMessages, EveryCodeInTheSourcesIsInTheTable) {
    std::set<uint32_t> table;
    for (const PELTMessage& m : kPELTMessages)
        table.insert(m.code);
    std::vector<platform::fs::DirEntry> files;
    ASSERT_TRUE(platform::fs::FindFiles(std::string(PELT_SOURCE_DIR) + "/*.*", files));
    // Eight hex digits with 83 in second and third place, such as 0xC830000A or 0x48300001. The
    // closing \b rejects longer numbers.
    std::regex code("0x([0-9A-Fa-f]83[0-9A-Fa-f]{5})\\b");
    int scanned = 0;
    for (const auto& file : files) {
        if (file.isDirectory || !(file.name.ends_with(".h") || file.name.ends_with(".cpp")))
            continue;
        std::string text;
        ASSERT_TRUE(platform::fs::ReadFile(std::string(PELT_SOURCE_DIR) + "/" + file.name, text));
        ++scanned;
        for (std::sregex_iterator it(text.begin(), text.end(), code), end; it != end; ++it) {
            uint32_t value = static_cast<uint32_t>(std::stoul((*it)[1].str(), nullptr, 16));
            // The pattern fixes just two digits of the facility, so a code of another facility can
            // match it and is dropped here.
            if (Faultkeeper::FacilityOf(value) != kPELTFacility)
                continue;
            EXPECT_TRUE(table.count(value)) << file.name << ": " << it->str();
        }
    }
    // Without this the test would pass when the folder holds no matching file.
    EXPECT_GT(scanned, 0);
}
