// The automation classes' common layer: the member wrapper (trace, pop-ups, every kind
// of exception), the error texts, the class shape, the single object's factory and the
// registry scripts.

#include "app/Quantview/automation/AutomationObject.h"
#include "app/Quantview/program/QuantviewStartup.h"

#include "app/support/exception/ExceptionHandling.h"
#include "dataaccess/SORVGeneric/SORVException.h"
#include "platform/com/tests/MemoryClassStore.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

using namespace VEXA::PEAKORA;
namespace com = platform::com;
using com::HRESULT;

// The error manager as the wrapper meets it: what was logged, and failures on demand.
struct TraceFaultkeeper : Faultkeeper::IFaultkeeper {
    // The overloads without insert strings do nothing; the tests steer and watch only the P
    // variants, which carry the inserts.
    std::string GetMessageText(int32_t) override { return {}; }
    int32_t RegisterClient(int32_t, int32_t, const std::string&) override { return 0; }
    std::string WriteKELMLogFile(int32_t, int32_t) override { return {}; }
    std::string WriteEventLog(int32_t, int32_t) override { return {}; }
    std::string PopUpASync(int32_t, int32_t, bool) override { return {}; }
    int16_t PopUpSync(int32_t, int32_t, int16_t, bool) override { return 0; }
    // Builds its answer from messageText, the code in signed decimal and the first insert, so a
    // test can tell that both were passed on. With messageText "text", code 0xC8200092 and insert
    // "folder" it gives "text -937426798 folder". An empty messageText gives an empty string,
    // which stands for a manager that knows no text for the code.
    std::string GetMessageTextP(int32_t code, const std::string& i1, const std::string&,
                                const std::string&, const std::string&,
                                const std::string&) override {
        if (failing)
            throw com::_com_error(com::RPC_E_DISCONNECTED);
        return messageText.empty() ? std::string()
                                   : messageText + " " + std::to_string(code) + " " + i1;
    }
    int16_t PopUpSyncP(int32_t, int32_t, int16_t, bool, const std::string&, const std::string&,
                       const std::string&, const std::string&, const std::string&) override {
        ++popUps;
        return 0;
    }
    std::string WriteKELMLogFileP(int32_t code, int32_t, const std::string& i1, const std::string&,
                                  const std::string&, const std::string&,
                                  const std::string&) override {
        // Throws before the line is stored, so a failed write never adds to the trace count.
        if (failing)
            throw com::_com_error(com::RPC_E_DISCONNECTED);
        lines.emplace_back(code, i1);
        return {};
    }
    std::string WriteEventLogP(int32_t, int32_t, const std::string&, const std::string&,
                               const std::string&, const std::string&,
                               const std::string&) override {
        return {};
    }
    std::string PopUpASyncP(int32_t, int32_t, bool, const std::string&, const std::string&,
                            const std::string&, const std::string&, const std::string&) override {
        return {};
    }
    void QuitWatchDog(int32_t) override {}
    void DeRegisterClient() override {}

    // Counts only the entries logged as incoming calls; anything logged under another code stays
    // in lines without disturbing the trace checks.
    size_t Traces() const {
        size_t n = 0;
        for (const auto& [code, text] : lines)
            if (code == kIncomingAutomationCall)
                ++n;
        return n;
    }

    // Code and first insert of each successful log write, in call order; for a trace line the
    // insert is the member's signature.
    std::vector<std::pair<int32_t, std::string>> lines;
    std::string messageText;
    // While true, both fetching a text and writing to the log throw a COM error, as a manager
    // whose connection broke would.
    bool failing = false;
    int popUps = 0;
};

// Describes four members, each there for one path: 0 runs the test's worker, 4 has an optional
// argument with a default, 7 has no signature text and so is neither wrapped nor traced, and 9 is
// described but has no handler in CSIThing::Table. The interface id is a real one, so that
// QueryInterface and the error-info support can be checked against it.
const Peakora::InterfaceDescription& ThingDescription() {
    using com::MemberKind;
    static const Peakora::InterfaceDescription d{
        "ISIAnalysis",
        Peakora::IID_ISIAnalysis,
        {
            {0, "Name", MemberKind::PropertyGet, {}, "get_Name(BSTR* pVal)"},
            {4,
             "Close",
             MemberKind::Method,
             {{"SaveOptions", com::VT_I4, true, int32_t{Peakora::pkPromptToSaveChanges}}},
             "Close(PKSaveOptions eSaveOptions)"},
            {7, "Untraced", MemberKind::PropertyGet, {}},
            {9, "Unbound", MemberKind::Method, {}, "Unbound()"},
        }};
    return d;
}

// An automation class whose worker does what the test says.
class CSIThing : public CAutomationObject<CSIThing, Peakora::Analysis> {
public:
    // Static, because the handlers in the shared table reach it and a test must be able to set it
    // whatever object is called. Workers often capture a test's locals by reference, so SetUp
    // replaces the worker before the next test makes its object.
    static inline std::function<HRESULT(CSIThing&, com::Variant&)> s_Worker;
    // Objects now alive. The fixture's own object accounts for one, so a test that holds one more
    // expects 2.
    static inline int s_Live = 0;
    // What FinalConstruct returns; a failure code makes creation fail after the constructor has
    // already run, which is the case that could leave an object behind.
    static inline HRESULT s_Construct = com::S_OK;

    CSIThing() { ++s_Live; }
    ~CSIThing() override { --s_Live; }
    HRESULT FinalConstruct() override { return s_Construct; }

    static const CAutomationTable<CSIThing>& Table() {
        using com::MemberKind;
        static const CAutomationTable<CSIThing> t{
            ThingDescription(),
            {
                {0, MemberKind::PropertyGet,
                 [](CSIThing& self, com::DispArgs&, com::Variant& r) { return s_Worker(self, r); }},
                {4, MemberKind::Method,
                 [](CSIThing& self, com::DispArgs& a, com::Variant&) {
                     // The optional argument is read like a given one: with no argument in the
                     // call, the default from ThingDescription arrives here.
                     return self.E_Close(a.I4(0));
                 }},
                {7, MemberKind::PropertyGet,
                 [](CSIThing&, com::DispArgs&, com::Variant&) -> HRESULT {
                     // Thrown straight from the handler, with no wrapped worker in between, to
                     // show what the dispatch layer does with it on its own.
                     throw std::runtime_error("untraced failure");
                 }},
            }};
        return t;
    }
    // Accepts 0 to 2 and remembers the value. Anything else is refused with a formatted text
    // naming parameter 1, and lastOption keeps its earlier value.
    HRESULT E_Close(int32_t option) {
        if (option < 0 || option > 2)
            return ReportErrorFormat(IDS_AUTO_INVALID_PARAMETER, com::E_INVALIDARG, 1);
        lastOption = option;
        return com::S_OK;
    }
    // Starts outside the accepted range, so a call that never reached E_Close can't look like one
    // that stored an option.
    int32_t lastOption = -1;
};

struct Outcome {
    HRESULT hr;
    std::string description;
    HRESULT scode;
};

// Reads member 0, the one that runs s_Worker, and returns the result together with the exception
// details.
Outcome CallName(com::IDispatch* object) {
    com::EXCEPINFO info{};
    com::Variant result;
    Outcome o{};
    o.hr = com::DispGet(object, 0, &result, &info);
    // The text is copied into a std::string here because ClearExcepInfo below releases the BSTR it
    // comes from.
    o.description = com::BstrToUtf8(info.bstrDescription);
    o.scode = info.scode;
    com::ClearExcepInfo(&info);
    return o;
}

class AutomationObjectTest : public ::testing::Test {
protected:
    // The worker and the construction result are statics that outlive a test, and some tests leave
    // s_Construct at E_FAIL, so both are set again before the object is created.
    void SetUp() override {
        app.m_pFaultkeeper = keeper;
        SetAutomationLogging(false);
        CSIThing::s_Construct = com::S_OK;
        CSIThing::s_Worker = [](CSIThing&, com::Variant& r) {
            r = com::Variant("thing");
            return com::S_OK;
        };
        ASSERT_EQ(CSIThing::CreateInstance(thing), com::S_OK);
    }
    void TearDown() override {
        // Released first, so that the live count below must be zero; a test that leaks an object
        // of its own fails here.
        thing.Reset();
        app.m_pFaultkeeper.reset();
        EXPECT_EQ(CSIThing::s_Live, 0);
    }

    CPeakoraApp app;
    // Held by the fixture as well as by the application, so a test can disconnect the application
    // and still read the lines, or connect the same manager again.
    std::shared_ptr<TraceFaultkeeper> keeper = std::make_shared<TraceFaultkeeper>();
    com::ComPtr<CSIThing> thing;
};

// Each row makes the worker throw one kind of exception and gives the description the client must
// see. The first rows vary the error manager's state for the same exception; the later ones vary
// the type thrown.
TEST_F(AutomationObjectTest, EveryEscapingExceptionBecomesDispExceptionWithItsText) {
    // Makes the exception on the heap, since this family is thrown as a pointer; a handler that
    // catches by reference would not match it.
    auto pelt = [] {
        return new VEXA::PELT::CPELTException(0x48300001, 3, "insert", "", "", "", "");
    };
    // The expected text is asked of an equal exception, so the row checks that the wrapper passes
    // the text on unchanged and doesn't depend on its wording.
    std::string peltText;
    {
        std::unique_ptr<VEXA::PELT::CPELTException> sample(pelt());
        char buffer[512] = {};
        sample->GetErrorMessage(buffer, sizeof buffer);
        peltText = buffer;
    }
    struct Case {
        const char* name;
        std::function<void()> thrower;
        std::string text;
        // False takes the error manager away from the application for this row.
        bool connected = true;
        std::string managerText = "";
        bool managerFails = false;
    };
    // Thrown by copy in four rows, so one object serves them all. Its code has the top bit set,
    // hence the cast to int32_t in the expected text: the manager receives and prints it as a
    // negative number.
    const VEXA::PEAKORA::CPKException pk(0xC8200092, 3, "folder", "", "", "", "");
    com::ComPtr<com::ICreateErrorInfo> created;
    ASSERT_EQ(com::CreateErrorInfo(created.Put()), com::S_OK);
    created->SetDescription(u"the server's own words");
    // The description is set through the creating interface but read through IErrorInfo, which is
    // the one _com_error takes.
    auto errorInfo = created.As<com::IErrorInfo>();
    // The program exception yields the manager's text only when there is one; a missing, silent or
    // failing manager leads to the same fixed text. For COM errors the code decides: 0x80040200 is
    // interface-specific, so the system has no text for it and the description stands alone, while
    // E_FAIL puts the system's text, a colon and a line break before it.
    const Case cases[] = {
        {"program exception, no error manager", [&] { throw pk; }, "PK Exception occured", false},
        {"program exception, the manager's text", [&] { throw pk; },
         "text " + std::to_string(static_cast<int32_t>(0xC8200092)) + " folder", true, "text"},
        {"program exception, the manager has no text", [&] { throw pk; }, "PK Exception occured",
         true, ""},
        {"program exception, the manager fails", [&] { throw pk; }, "PK Exception occured", true,
         "", true},
        {"foundation exception",
         [] {
             // Only the message is expected back; the number, the file, the line and the class
             // name must not reach the client.
             throw VEXA::KIV::GENERIC::CKivException(7, "no such key", "File", 12,
                                                     "CKivSuppException");
         },
         "no such key"},
        {"interface-specific COM error: the description alone",
         [&] { throw com::_com_error(com::MakeHResult(0x80040200u), errorInfo.Get()); },
         "the server's own words"},
        {"system COM error: its text, a colon and the description",
         [&] { throw com::_com_error(com::E_FAIL, errorInfo.Get()); },
         com::ErrorMessage(com::E_FAIL) + ":\n" + "the server's own words"},
        {"system COM error without information", [] { throw com::_com_error(com::E_OUTOFMEMORY); },
         com::ErrorMessage(com::E_OUTOFMEMORY)},
        {"analysis-object exception keeps its own text", [&] { throw pelt(); }, peltText},
        {"framework exception without a text", [] { throw new platform::framework::CException(); },
         "General Exception occured"},
        {"data-access exception",
         [] {
             throw VEXA::SORV::CSORVBaseException(VEXA::SORV::eFAULT_NOT_IMPLEMENTED, "SORV/X", 3,
                                                  "not readable");
         },
         VEXA::SORV::CSORVBaseException(VEXA::SORV::eFAULT_NOT_IMPLEMENTED, "SORV/X", 3,
                                        "not readable")
             .what()},
        {"standard exception", [] { throw std::out_of_range("position 7"); }, "position 7"},
        {"anything else", [] { throw 42; }, "Unknown error occured."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Manager text, failure switch and connection are all set anew for every row, so no row
        // depends on the one before it.
        keeper->messageText = c.managerText;
        keeper->failing = c.managerFails;
        app.m_pFaultkeeper = c.connected ? keeper : nullptr;
        CSIThing::s_Worker = [&](CSIThing&, com::Variant&) -> HRESULT {
            c.thrower();
            // Reached only if a row fails to throw; the call would then succeed and the check for
            // DISP_E_EXCEPTION would report it.
            return com::S_OK;
        };
        const Outcome o = CallName(thing.Get());
        EXPECT_EQ(o.hr, com::DISP_E_EXCEPTION);
        EXPECT_EQ(o.description, c.text);
        // An escaped exception has no code of its own for the client, so scode repeats the general
        // one; an error reported with ReportError carries its own code instead, such as E_FAIL.
        EXPECT_EQ(o.scode, com::DISP_E_EXCEPTION);
    }

    // A member without the wrapper still answers.
    com::EXCEPINFO info{};
    com::Variant r;
    EXPECT_EQ(com::DispGet(thing.Get(), 7, &r, &info), com::DISP_E_EXCEPTION);
    EXPECT_EQ(com::BstrToUtf8(info.bstrDescription), "untraced failure");
    com::ClearExcepInfo(&info);
    // Id 9 is known from the description but absent from the handler table, so the answer is "not
    // implemented" and no exception.
    EXPECT_EQ(com::DispCall(thing.Get(), 9, {}), com::E_NOTIMPL)
        << "a described member without a handler";
}

TEST_F(AutomationObjectTest, PopUpsAreOffDuringTheCallAndRestoredAfter) {
    const EXCEPTION::CExceptionDialogScope keepTheProgramsSetting(false);
    for (const bool before : {true, false}) {
        EXCEPTION::EnableExceptionDialog(before);
        // Starts true so that the check below also fails if the worker never runs.
        bool during = true;
        CSIThing::s_Worker = [&](CSIThing&, com::Variant&) -> HRESULT {
            // The function returns the previous setting, so passing false reads the state during
            // the call without switching the pop-ups on.
            during = EXCEPTION::EnableExceptionDialog(false);
            // Leaving by an exception makes the restore run on the harder path, where a plain
            // statement after the worker would be skipped.
            throw std::runtime_error("x");
        };
        CallName(thing.Get());
        EXPECT_FALSE(during);
        // Reads the restored setting by setting it again; the true left behind does no harm, as
        // the next round sets its own value first. With before false the call must return false
        // here.
        EXPECT_EQ(EXCEPTION::EnableExceptionDialog(true), before);
    }
}

TEST_F(AutomationObjectTest, LoggingWritesOneTraceLineBeforeTheWorker) {
    // A value no trace count here reaches, so an unset variable can't pass for a real reading.
    size_t seenByWorker = 99;
    CSIThing::s_Worker = [&](CSIThing&, com::Variant& r) {
        // Taken inside the worker, so it shows whether the trace line was already there when the
        // worker started.
        seenByWorker = keeper->Traces();
        r = com::Variant("x");
        return com::S_OK;
    };
    EXPECT_EQ(CallName(thing.Get()).hr, com::S_OK);
    EXPECT_EQ(keeper->Traces(), 0u) << "logging is off at start";

    SetAutomationLogging(true);
    EXPECT_TRUE(app.m_bAutomationLogging) << "the flag is the application's";
    EXPECT_EQ(CallName(thing.Get()).hr, com::S_OK);
    EXPECT_EQ(seenByWorker, 1u) << "the line is written before the worker runs";
    ASSERT_EQ(keeper->lines.size(), 1u);
    EXPECT_EQ(keeper->lines[0],
              std::make_pair(kIncomingAutomationCall, std::string("get_Name(BSTR* pVal)")));

    // Also a failing call is traced once; members without the wrapper are not traced.
    CSIThing::s_Worker = [](CSIThing& self, com::Variant&) {
        // Returns a reported error and throws nothing, so the trace is also checked on the
        // ordinary refusal path.
        return self.ReportError(IDS_AUTO_OBJECT_DELETED, com::E_FAIL);
    };
    const Outcome failed = CallName(thing.Get());
    EXPECT_EQ(failed.description, "The object was deleted.");
    EXPECT_EQ(failed.scode, com::E_FAIL);
    com::Variant r;
    com::DispGet(thing.Get(), 7, &r);
    // One line from the first logged success and one from the refusal; member 7 added none.
    EXPECT_EQ(keeper->Traces(), 2u);

    // An error manager that fails does not fail the call.
    keeper->failing = true;
    CSIThing::s_Worker = [](CSIThing&, com::Variant& v) {
        v = com::Variant("still");
        return com::S_OK;
    };
    EXPECT_EQ(CallName(thing.Get()).hr, com::S_OK);
    keeper->failing = false;

    // Without a connection nothing is written, and nothing fails.
    app.m_pFaultkeeper.reset();
    EXPECT_EQ(CallName(thing.Get()).hr, com::S_OK);
    // With logging off and the manager connected again, the count must still be 2; the calls made
    // while the manager failed or was missing left no line either, and none is written later.
    SetAutomationLogging(false);
    app.m_pFaultkeeper = keeper;
    EXPECT_EQ(CallName(thing.Get()).hr, com::S_OK);
    EXPECT_EQ(keeper->Traces(), 2u);
}

TEST_F(AutomationObjectTest, ErrorTextsAndFormattedArgumentsAreSafe) {
    EXPECT_EQ(AutomationText(IDS_AUTO_OBJECT_DELETED), "The object was deleted.");
    EXPECT_EQ(AutomationText(IDS_AUTO_INVALID_INDEX), "Invalid index.");
    EXPECT_EQ(AutomationText(IDS_AUTO_NO_CALIBRATION_STORED),
              "No calibration stored in calibration buffer.");

    // The optional default and the argument check through the dispatch layer.
    EXPECT_EQ(com::DispCall(thing.Get(), 4, {}), com::S_OK);
    // The call passed no argument, so the value stored can only be the default from the
    // description.
    EXPECT_EQ(thing->lastOption, Peakora::pkPromptToSaveChanges);
    com::EXCEPINFO info{};
    // 5 lies outside the accepted 0 to 2, so E_Close refuses it; the 1 it hands to the formatter
    // appears in the text, and the code given to ReportErrorFormat comes back as scode.
    EXPECT_EQ(com::DispInvoke(thing.Get(), 4, com::DISPATCH_METHOD,
                              std::vector<com::Variant>{com::Variant(5)}, nullptr, &info),
              com::DISP_E_EXCEPTION);
    EXPECT_EQ(com::BstrToUtf8(info.bstrDescription), "The 1th parameter is invalid.");
    EXPECT_EQ(info.scode, com::E_INVALIDARG);
    com::ClearExcepInfo(&info);

    struct Case {
        const char* format;
        std::vector<FormatArgument> args;
        const char* text;
    };
    // The format is expanded by the program's own rules. An inserted "%s%d%n" is copied as plain
    // text and not expanded again, "% s" counts as "%s", a conversion without an argument or of an
    // unsupported kind such as %x stays as written, "%%" becomes "%", and a number given for %s is
    // printed as "7".
    const Case cases[] = {
        {"The %dth parameter is invalid.", {1LL}, "The 1th parameter is invalid."},
        {"Layout %s does not exist.", {std::string("%s%d%n")}, "Layout %s%d%n does not exist."},
        {"Method % s does not exist.", {std::string("Run")}, "Method Run does not exist."},
        {"Limit is %ld.", {20LL}, "Limit is 20."},
        {"%d and %s", {}, "%d and %s"},
        {"100%% and %x", {5LL}, "100% and %x"},
        {"%s", {7LL}, "7"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatAutomationText(c.format, c.args), c.text) << c.format;
}

TEST_F(AutomationObjectTest, ClassAnswersItsThreeInterfacesAndHoldsTheModule) {
    // Taken as a baseline while the fixture's object already exists, so the checks below are
    // relative to it.
    const long locks = com::ModuleLockCount();
    com::ComPtr<CSIThing> second;
    ASSERT_EQ(CSIThing::CreateInstance(second), com::S_OK);
    EXPECT_EQ(com::ModuleLockCount(), locks + 1);
    com::ComPtr<com::IUnknown> p;
    for (const com::IID& iid : {com::IID_IUnknown, com::IID_IDispatch, Peakora::IID_ISIAnalysis,
                                com::ISupportErrorInfo::kIid})
        EXPECT_EQ(second->QueryInterface(iid, p.PutVoid()), com::S_OK);
    // The class refuses an interface it doesn't implement, even one that belongs to the same
    // program.
    EXPECT_EQ(second->QueryInterface(Peakora::IID_ISIApplication, p.PutVoid()), com::E_NOINTERFACE);
    EXPECT_EQ(second->InterfaceSupportsErrorInfo(Peakora::IID_ISIAnalysis), com::S_OK);
    // Rich error information is promised only for the class's own interface; S_FALSE is the
    // standard's "no" and not a failure.
    EXPECT_EQ(second->InterfaceSupportsErrorInfo(com::IID_IDispatch), com::S_FALSE);
    // p still refers to the same object as second, so both have to go before the object dies and
    // gives up its module lock.
    p.Reset();
    second.Reset();
    EXPECT_EQ(com::ModuleLockCount(), locks);

    CSIThing::s_Construct = com::E_FAIL;
    EXPECT_EQ(CSIThing::CreateInstance(second), com::E_FAIL);
    EXPECT_FALSE(second);
    // The one left is the fixture's object, which was made before construction was set to fail.
    EXPECT_EQ(CSIThing::s_Live, 1) << "a failed construction leaves no object";
}

TEST_F(AutomationObjectTest, SingletonFactoryHandsOutOneObjectWhileItLives) {
    auto factory = com::MakeObject<CComClassFactorySingleton<CSIThing>>();
    com::ComPtr<com::IDispatch> a, b;
    ASSERT_EQ(factory->CreateInstance(nullptr, com::IID_IDispatch, a.PutVoid()), com::S_OK);
    ASSERT_EQ(factory->CreateInstance(nullptr, com::IID_IDispatch, b.PutVoid()), com::S_OK);
    EXPECT_EQ(a.Get(), b.Get()) << "two clients, one object";
    // The fixture's object plus the single one that both clients share.
    EXPECT_EQ(CSIThing::s_Live, 2);
    a.Reset();
    b.Reset();
    // The factory doesn't keep the object alive: it only remembers it, and must forget it when the
    // last client lets go, or the next request would hand out a dead object.
    EXPECT_EQ(factory->Object(), nullptr) << "gone with its last reference";
    EXPECT_EQ(CSIThing::s_Live, 1);
    ASSERT_EQ(factory->CreateInstance(nullptr, com::IID_IDispatch, a.PutVoid()), com::S_OK);
    EXPECT_EQ(CSIThing::s_Live, 2) << "the next request makes a new one";
    a.Reset();

    // Any non-null outer object asks for aggregation, which the factory refuses; the fixture's
    // object serves as one.
    com::ComPtr<com::IUnknown> outer(thing->GetUnknown());
    EXPECT_EQ(factory->CreateInstance(outer.Get(), com::IID_IUnknown, a.PutVoid()),
              com::CLASS_E_NOAGGREGATION);
    EXPECT_EQ(factory->CreateInstance(nullptr, com::IID_IDispatch, nullptr), com::E_POINTER);
    CSIThing::s_Construct = com::E_FAIL;
    EXPECT_EQ(factory->CreateInstance(nullptr, com::IID_IDispatch, a.PutVoid()), com::E_FAIL);
    // After a failed construction the factory must not remember the object, so a later request can
    // start afresh.
    EXPECT_EQ(factory->Object(), nullptr);
    EXPECT_EQ(CSIThing::s_Live, 1);
}

TEST(AutomationRegistry, ScriptsAreWrittenAndRemovedWhole) {
    // An in-memory store takes the place of the current class store, so the scripts leave the
    // machine's registrations alone; the previous one is put back at the end.
    auto store = std::make_shared<suite::test::MemoryClassStore>();
    auto previous = com::SetClassStore(store);
    ASSERT_EQ(CAutomationModule::UpdateRegistry(true, "/opt/peakora/bin/Peakora"), com::S_OK);
    const std::string app = com::ClassKey(Peakora::CLSID_Application);
    EXPECT_EQ(store->ReadString(app, ""), "Korvane Peakora Application Class");
    EXPECT_EQ(store->ReadString(app + "\\ProgID", ""), "Vexa.Peakora.Application.1");
    EXPECT_EQ(store->ReadString(app + "\\VersionIndependentProgID", ""),
              "Vexa.Peakora.Application");
    // The server path is stored in quotation marks, so that a path with spaces would still be read
    // as one program name.
    EXPECT_EQ(store->ReadString(app + "\\LocalServer32", ""), "\"/opt/peakora/bin/Peakora\"");
    EXPECT_EQ(store->ReadString(app + "\\TypeLib", ""), "{AC8E69CA-D243-4120-A308-A7EE748F9B9B}");
    EXPECT_EQ(store->ReadString(app, "AppID"), "{E78B7538-5C91-4267-9593-4BDC559B0AA5}");
    EXPECT_TRUE(store->HasKey(app + "\\Programmable"));
    EXPECT_EQ(store->ReadString("Vexa.Peakora.Application\\CurVer", ""),
              "Vexa.Peakora.Application.1");
    // Looks classes up as a client does, once by the version-independent name and once by the
    // versioned one; both must lead to the class id.
    com::CLSID found{};
    EXPECT_EQ(com::CLSIDFromProgID("Vexa.Peakora.ReCalibrator", &found), com::S_OK);
    EXPECT_EQ(found, Peakora::CLSID_ReCalibrator);
    EXPECT_EQ(com::CLSIDFromProgID("Vexa.Peakora.ProcessQueuer.1", &found), com::S_OK);
    EXPECT_EQ(found, Peakora::CLSID_ProcessQueuer);
    // The report-data server's script writes only its server.
    const std::string ls = com::ClassKey(Peakora::CLSID_PeakoraLS);
    EXPECT_EQ(store->ReadString(ls, ""), "Korvane PeakoraLS Class");
    // Here the value must be absent altogether, which differs from being present and empty.
    EXPECT_FALSE(store->ReadString(ls + "\\TypeLib", ""));
    EXPECT_FALSE(store->HasKey(ls + "\\Programmable"));

    ASSERT_EQ(CAutomationModule::UpdateRegistry(false, "/opt/peakora/bin/Peakora"), com::S_OK);
    // Goes through the whole script table, so a class added there is covered too; the class key
    // and both program names must be gone for each.
    for (const auto& script : Peakora::kRegistryScripts) {
        EXPECT_FALSE(store->HasKey(com::ClassKey(script.clsid))) << script.progId;
        EXPECT_FALSE(store->HasKey(script.progId));
        EXPECT_FALSE(store->HasKey(script.versionIndependentProgId));
    }
    com::SetClassStore(previous);
}

} // namespace
