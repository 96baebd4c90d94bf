// The process queue inside the program, driven as a client would drive it, against a
// stand-in of the program's object model on a thread of its own (the program's main
// thread): the jobs' order and steps, the waiting jobs' text, the events of each job added
// and taken, the failures in the error manager's log, the analyses the queue closes and
// those it leaves, the retry of rejected calls, and a worker that cannot reach the
// application.
#include "app/Quantview/automation/AutoProcessQueuer.h"
#include "app/Quantview/tests/AutomationCalls.h"

#include "interfaces/Faultkeeper.h"
#include "interfaces/PeakoraAnalysis.h"
#include "interfaces/PeakoraApplication.h"
#include "interfaces/PeakoraProcessQueuer.h"
#include "interfaces/PeakoraSpectra.h"
#include "interfaces/PeakoraSpectrum.h"

#include "platform/com/Activation.h"
#include "platform/com/ApartmentPool.h"
#include "platform/sync/Event.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>

namespace {

using namespace suite::automation;
using namespace platform::com;
using namespace Peakora;
using VEXA::PEAKORA::CSIProcessQueuer;

constexpr HRESULT kNoMethod = MakeHResult(0x80040001u);

bool WaitFor(const std::function<bool()>& done, int ms = 60000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) {
        if (done())
            return true;
        Apartment::Current()->WaitServing([] { return false; }, 20);
    }
    return done();
}

// What the stand-in program knows: the analyses on disk (by the text a job gives), the
// open ones in the document's order, and every step the queue asked for.
struct FakeProgram {
    struct Analysis {
        int32_t type = pkMSSpectrum;
        bool scriptFails = false;
        int rejectedOpens = 0; // how many Opens are rejected first (-1: every one)
        bool modified = false;
    };
    std::mutex mutex;
    std::map<std::string, Analysis> disk;
    std::vector<std::string> open;
    std::vector<std::string> steps;
    bool analysesFail = false;
    // Open of this analysis waits for the gate; the creation of the application is
    // rejected while creationGated holds.
    std::string gated;
    std::atomic<bool> creationGated{false};
    std::atomic<bool> atGate{false};
    platform::sync::Event gate{true};

    void Step(const std::string& s) {
        std::lock_guard lock(mutex);
        steps.push_back(s);
    }
    std::vector<std::string> Steps() {
        std::lock_guard lock(mutex);
        return steps;
    }
    void WaitAtGate() {
        atGate = true;
        gate.Wait();
    }
};

HRESULT Refuse(EXCEPINFO* info, const std::string& text, HRESULT code = E_FAIL) {
    if (info) {
        ClearExcepInfo(info);
        info->bstrDescription = SysAllocStringUtf8(text);
        info->scode = code;
    }
    return DISP_E_EXCEPTION;
}

// One object of the stand-in model: the application, the collection of analyses, an
// analysis, its spectra or its first spectrum, answering the members the queue calls.
class FakeObject final : public ComObject<IDispatch> {
public:
    enum Kind { eApplication, eAnalyses, eAnalysis, eSpectra, eSpectrum };
    FakeObject(FakeProgram& program, Kind kind, std::string name = "")
        : m_program(program), m_kind(kind), m_name(std::move(name)) {}

    HRESULT GetTypeInfoCount(uint32_t* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, OLECHAR**, uint32_t, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID id, REFIID, LCID, uint16_t, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* info, uint32_t*) override {
        // Arguments in natural order.
        std::vector<Variant> args;
        for (uint32_t i = params ? params->cArgs : 0; i > 0; --i)
            args.emplace_back(params->rgvarg[i - 1]);
        Variant value;
        const HRESULT hr = Answer(id, args, value, info);
        if (SUCCEEDED(hr) && result)
            value.Detach(result);
        return hr;
    }

private:
    FakeProgram::Analysis& Own() { return m_program.disk[m_name]; }
    Variant Make(Kind kind, const std::string& name) {
        return Variant(
            static_cast<IDispatch*>(MakeObject<FakeObject>(m_program, kind, name).Get()));
    }

    HRESULT Answer(DISPID id, const std::vector<Variant>& args, Variant& r, EXCEPINFO* info) {
        FakeProgram& p = m_program;
        switch (m_kind) {
        case eApplication:
            if (id != DISPID_Application_Analyses)
                return DISP_E_MEMBERNOTFOUND;
            if (p.analysesFail)
                return Refuse(info, "No document.");
            r = Make(eAnalyses, "");
            return S_OK;
        case eAnalyses:
            if (id == DISPID_Collection_Count) {
                r = Variant(static_cast<int32_t>(p.open.size()));
                return S_OK;
            }
            if (id == DISPID_Collection_Item) {
                const int32_t i = args.at(0).lVal;
                if (i < 1 || i > static_cast<int32_t>(p.open.size()))
                    return Refuse(info, "Invalid index.");
                r = Make(eAnalysis, p.open[i - 1]);
                return S_OK;
            }
            if (id == DISPID_Analyses_Open) {
                const std::string name = args.at(0).ToUtf8();
                p.Step("Open(" + name + ")");
                if (name == p.gated)
                    p.WaitAtGate();
                auto it = p.disk.find(name);
                if (it == p.disk.end())
                    return Refuse(info, "Open file failed.");
                if (it->second.rejectedOpens != 0) {
                    if (it->second.rejectedOpens > 0)
                        --it->second.rejectedOpens;
                    return RPC_E_CALL_REJECTED;
                }
                if (std::find(p.open.begin(), p.open.end(), name) == p.open.end())
                    p.open.push_back(name);
                r = Make(eAnalysis, name);
                return S_OK;
            }
            return DISP_E_MEMBERNOTFOUND;
        case eAnalysis:
            switch (id) {
            case DISPID_Analysis_Modified:
                r = Variant(Own().modified);
                return S_OK;
            case DISPID_Analysis_Close:
                p.Step("Close(" + m_name + ")");
                std::erase(p.open, m_name);
                return S_OK;
            case DISPID_Analysis_LoadMethod:
                p.Step("LoadMethod(" + m_name + "," + args.at(0).ToUtf8() + ")");
                return S_OK;
            case DISPID_Analysis_RunScript:
                p.Step("RunScript(" + m_name + ")");
                Own().modified = true; // the script processed the analysis
                return Own().scriptFails ? Refuse(info, "Syntax error in line 3.") : S_OK;
            case DISPID_Analysis_Spectra:
                r = Make(eSpectra, m_name);
                return S_OK;
            case DISPID_Analysis_MascotSearch:
                p.Step("MascotSearch(" + m_name + ")");
                return Refuse(info, "No Molbench method available.", kNoMethod);
            case DISPID_Analysis_ResetModified:
                p.Step("ResetModified(" + m_name + ")");
                Own().modified = false;
                return S_OK;
            default:
                return DISP_E_MEMBERNOTFOUND;
            }
        case eSpectra:
            if (id != DISPID_Collection_Item)
                return DISP_E_MEMBERNOTFOUND;
            r = Make(eSpectrum, m_name);
            return S_OK;
        case eSpectrum:
            if (id != DISPID_Spectrum_SpectrumType)
                return DISP_E_MEMBERNOTFOUND;
            r = Variant(Own().type);
            return S_OK;
        }
        return E_UNEXPECTED;
    }

    FakeProgram& m_program;
    Kind m_kind;
    std::string m_name;
};

class FakeApplicationFactory final : public ComObject<IClassFactory> {
public:
    explicit FakeApplicationFactory(FakeProgram& program)
        : ComObject(ModuleLocking::NoLock), m_program(program) {}
    HRESULT CreateInstance(IUnknown*, REFIID iid, void** object) override {
        // Busy: the creation is rejected (the worker tries again) while the gate is shut.
        if (m_program.creationGated) {
            m_program.atGate = true;
            return RPC_E_CALL_REJECTED;
        }
        return MakeObject<FakeObject>(m_program, FakeObject::eApplication)
            ->QueryInterface(iid, object);
    }
    HRESULT LockServer(bool) override { return S_OK; }

private:
    FakeProgram& m_program;
};

// The error manager's WriteKELMLogFileP: each line as code, severity and three inserts.
class FakeErrorManager final : public ComObject<DispatchImpl<FakeErrorManager>> {
public:
    static const DispatchTable<FakeErrorManager>& Table() {
        static const DispatchTable<FakeErrorManager> t{
            {Faultkeeper::DISPID_WriteKELMLogFileP,
             "WriteKELMLogFileP",
             MemberKind::Method,
             {{"Code", VT_I4},
              {"Severity", VT_I4},
              {"I1", VT_BSTR},
              {"I2", VT_BSTR},
              {"I3", VT_BSTR},
              {"I4", VT_BSTR},
              {"I5", VT_BSTR}},
             [](FakeErrorManager& self, DispArgs& a, Variant& r) {
                 char code[16];
                 std::snprintf(code, sizeof code, "%08X", static_cast<uint32_t>(a.I4(0)));
                 std::lock_guard lock(self.mutex);
                 self.lines.push_back(std::string(code) + " " + std::to_string(a.I4(1)) + " " +
                                      a.Utf8(2) + " | " + a.Utf8(3) + " | " + a.Utf8(4) +
                                      (a.Utf8(5).empty() && a.Utf8(6).empty() ? "" : " | more"));
                 r = Variant("logged");
                 return S_OK;
             }},
        };
        return t;
    }
    std::vector<std::string> Lines() {
        std::lock_guard lock(mutex);
        return lines;
    }
    std::mutex mutex;
    std::vector<std::string> lines;
};

class CountingSink final : public ComObject<DispatchImpl<CountingSink>> {
public:
    static const DispatchTable<CountingSink>& Table() {
        static const DispatchTable<CountingSink> t{
            {DISPID_ProcessQueuerEvents_OnChange,
             "OnChange",
             MemberKind::Method,
             {},
             [](CountingSink& self, DispArgs&, Variant&) {
                 ++self.changes;
                 return S_OK;
             }},
        };
        return t;
    }
    int changes = 0;
};

class ProcessQueuerTest : public ::testing::Test {
protected:
    void SetUp() override {
        CoInitialize();
        ASSERT_EQ(GetGlobalInterfaceTable(m_table.Put()), S_OK);
        ASSERT_EQ(m_table->RegisterInterfaceInGlobal(m_errors->GetUnknown(), IID_IDispatch,
                                                     &m_errorsCookie),
                  S_OK);
        CSIProcessQueuer::SetErrorManagerCookie(m_errorsCookie);
        ASSERT_EQ(CallInApartment(m_main,
                                  [&] {
                                      return CoRegisterClassObject(
                                          CLSID_Application, m_factory->GetUnknown(),
                                          CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &m_classCookie);
                                  }),
                  S_OK);
    }
    void TearDown() override {
        m_program.gate.Set();
        RevokeApplication();
        EXPECT_TRUE(WaitFor([] { return CSIProcessQueuer::LiveObjects() == 0; }));
        CSIProcessQueuer::SetErrorManagerCookie(0);
        CSIProcessQueuer::SetRetryLimit(std::chrono::minutes(1));
        m_table->RevokeInterfaceFromGlobal(m_errorsCookie);
        CoUninitialize();
    }
    void RevokeApplication() {
        if (m_classCookie)
            CallInApartment(m_main,
                            [&] { return CoRevokeClassObject(std::exchange(m_classCookie, 0u)); });
    }
    // A queue as a client gets it: created from the program's main thread.
    ComPtr<IDispatch> MakeQueue() {
        ComPtr<IDispatch> queue;
        EXPECT_EQ(CallInApartment(m_main,
                                  [&] {
                                      return CSIProcessQueuer::ClassObject()->CreateInstance(
                                          nullptr, IID_ISIProcessQueuer, queue.PutVoid());
                                  }),
                  S_OK);
        return queue;
    }
    static Call Queue(IDispatch* queue, const std::string& analysis, const char* method = nullptr) {
        std::vector<Variant> args{Variant(analysis)};
        if (method)
            args.emplace_back(method);
        return Method(queue, DISPID_ProcessQueuer_ProcessAnalysis, args);
    }
    // Advises the sink on the queue's event interface from this thread.
    static ComPtr<IConnectionPoint> Advise(IDispatch* queue, CountingSink* sink) {
        ComPtr<IConnectionPointContainer> container;
        ComPtr<IConnectionPoint> point;
        uint32_t cookie = 0;
        EXPECT_EQ(queue->QueryInterface(IConnectionPointContainer::kIid, container.PutVoid()),
                  S_OK);
        if (!container)
            return nullptr;
        EXPECT_EQ(container->FindConnectionPoint(IID_ISIProcessQueuer, point.Put()),
                  CONNECT_E_NOCONNECTION);
        EXPECT_EQ(container->FindConnectionPoint(DIID__ISIProcessQueuerEvents, point.Put()), S_OK);
        if (point) {
            EXPECT_EQ(point->Advise(sink->GetUnknown(), &cookie), S_OK);
        }
        return point;
    }

    // No class of the machine's registry is reached.
    suite::test::TempDir m_dir;
    suite::test::ScopedEnv m_registry{"KORVANE_REGISTRY_DIR", m_dir / "registry"};
    platform::com::ApartmentPool m_pool{1};
    std::shared_ptr<Apartment> m_main = m_pool.Next();
    FakeProgram m_program;
    ComPtr<FakeApplicationFactory> m_factory = MakeObject<FakeApplicationFactory>(m_program);
    ComPtr<FakeErrorManager> m_errors = MakeObject<FakeErrorManager>();
    ComPtr<IGlobalInterfaceTable> m_table;
    uint32_t m_errorsCookie = 0;
    uint32_t m_classCookie = 0;
};

// The jobs run in order, each after the analyses without unsaved changes were closed; the
// two failures (a missing folder, a script that fails) give one log line each and the
// later jobs still run; the analysis with unsaved changes, and the one whose job failed,
// stay open; the fragment-segment analysis is not handed to the interpretation program;
// the client lets go while jobs wait, and they still finish before the object goes.
TEST_F(ProcessQueuerTest, JobsRunInOrderAndFailuresAreLogged) {
    for (const char* name : {"U", "C", "gate", "A", "B", "S", "Z"})
        m_program.disk[name];
    m_program.disk["U"].modified = true;
    m_program.disk["S"].scriptFails = true;
    m_program.disk["Z"].type = pkZOLTSegmentSpectrum;
    m_program.open = {"U", "C"};
    m_program.gated = "gate";
    m_program.gate.Reset();

    ComPtr<IDispatch> queue = MakeQueue();
    ASSERT_TRUE(queue);
    auto sink = MakeObject<CountingSink>();
    ComPtr<IConnectionPoint> point = Advise(queue.Get(), sink.Get());
    ASSERT_TRUE(point);

    EXPECT_EQ(Get(queue.Get(), DISPID_ProcessQueuer_Entries).value.ToUtf8(), "");
    ASSERT_EQ(Queue(queue.Get(), "gate").hr, S_OK);
    ASSERT_TRUE(WaitFor([&] { return m_program.atGate.load(); })) << "the first job is running";
    ASSERT_EQ(Queue(queue.Get(), "A").hr, S_OK);
    ASSERT_EQ(Queue(queue.Get(), "B", "M").hr, S_OK);
    ASSERT_EQ(Queue(queue.Get(), "missing", "").hr, S_OK);
    ASSERT_EQ(Queue(queue.Get(), "S").hr, S_OK);
    ASSERT_EQ(Queue(queue.Get(), "Z").hr, S_OK);
    EXPECT_EQ(Get(queue.Get(), DISPID_ProcessQueuer_Entries).value.ToUtf8(),
              "A\t\r\nB\tM\r\nmissing\t\r\nS\t\r\nZ\t\r\n");
    EXPECT_EQ(Get(queue.Get(), DISPID_ProcessQueuer_Count).value.lVal, 5);
    EXPECT_TRUE(WaitFor([&] { return sink->changes == 7; }))
        << "six jobs added, one taken: " << sink->changes;

    // The client lets go of everything but its sink; the jobs hold the object.
    point.Reset();
    queue.Reset();
    EXPECT_EQ(CSIProcessQueuer::LiveObjects(), 1u);
    m_program.gate.Set();
    ASSERT_TRUE(WaitFor([] { return CSIProcessQueuer::LiveObjects() == 0; }))
        << "the object went after its last job";
    EXPECT_TRUE(WaitFor([&] { return sink->changes == 12; })) << sink->changes;

    EXPECT_EQ(m_program.Steps(), (std::vector<std::string>{"Close(C)",
                                                           "Open(gate)",
                                                           "RunScript(gate)",
                                                           "MascotSearch(gate)",
                                                           "ResetModified(gate)", //
                                                           "Close(gate)",
                                                           "Open(A)",
                                                           "RunScript(A)",
                                                           "MascotSearch(A)",
                                                           "ResetModified(A)", //
                                                           "Close(A)",
                                                           "Open(B)",
                                                           "LoadMethod(B,M)",
                                                           "RunScript(B)",
                                                           "MascotSearch(B)",
                                                           "ResetModified(B)", //
                                                           "Close(B)",
                                                           "Open(missing)", //
                                                           "Open(S)",
                                                           "RunScript(S)",
                                                           "MascotSearch(S)", //
                                                           "Open(Z)",
                                                           "RunScript(Z)",
                                                           "ResetModified(Z)"}));
    EXPECT_EQ(m_program.open, (std::vector<std::string>{"U", "S", "Z"}))
        << "unsaved changes are never closed; the failed job kept its modified flag";
    EXPECT_EQ(m_errors->Lines(),
              (std::vector<std::string>{"C8200091 3 missing | Open | Open file failed.",
                                        "C8200091 3 S | RunScript | Syntax error in line 3."}));
}

// A call the program rejects is tried again until it is taken; one rejected until the
// limit is given up with a log line, and the next job still runs.
TEST_F(ProcessQueuerTest, RejectedCallsAreRetriedUntilTheLimit) {
    // Two rejections with their pauses take a fifth of a second; the limit leaves a busy
    // machine seconds beyond that, so only the call that is always rejected gives up.
    CSIProcessQueuer::SetRetryLimit(std::chrono::seconds(3));
    m_program.disk["busy"].rejectedOpens = 2;
    m_program.disk["deaf"].rejectedOpens = -1;
    m_program.disk["A"];
    ComPtr<IDispatch> queue = MakeQueue();
    ASSERT_TRUE(queue);
    for (const char* name : {"busy", "deaf", "A"})
        ASSERT_EQ(Queue(queue.Get(), name).hr, S_OK);
    queue.Reset();
    ASSERT_TRUE(WaitFor([] { return CSIProcessQueuer::LiveObjects() == 0; }));

    const std::vector<std::string> steps = m_program.Steps();
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "Open(busy)"), 3);
    EXPECT_GE(std::count(steps.begin(), steps.end(), "Open(deaf)"), 2);
    EXPECT_EQ(steps.back(), "ResetModified(A)");
    EXPECT_EQ(m_errors->Lines(), (std::vector<std::string>{"C8200091 3 deaf | Open | " +
                                                           ErrorMessage(RPC_E_CALL_REJECTED)}));
}

// A worker that cannot reach the collection of analyses ends: the job that came in while
// it tried gives back its reference, later jobs are refused, and releasing the object
// completes. Application is created for the client as long as the class exists.
TEST_F(ProcessQueuerTest, AWorkerThatEndedRefusesJobsAndReleasingCompletes) {
    m_program.analysesFail = true;
    m_program.creationGated = true;
    ComPtr<IDispatch> queue = MakeQueue();
    ASSERT_TRUE(queue);
    ASSERT_TRUE(WaitFor([&] { return m_program.atGate.load(); }));
    ASSERT_EQ(Queue(queue.Get(), "early").hr, S_OK) << "taken while the worker starts";
    m_program.creationGated = false;
    ASSERT_TRUE(WaitFor([&] { return !m_errors->Lines().empty(); }));
    EXPECT_EQ(m_errors->Lines(),
              std::vector<std::string>{"C8200091 3  | get_Analyses | No document."});

    Call refused = Queue(queue.Get(), "late");
    EXPECT_EQ(refused.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(refused.error, "Unknown error occured.");
    EXPECT_EQ(refused.scode, E_FAIL);
    EXPECT_EQ(Get(queue.Get(), DISPID_ProcessQueuer_Count).value.lVal, 0);

    Call application = Get(queue.Get(), DISPID_ProcessQueuer_Application);
    ASSERT_EQ(application.hr, S_OK);
    ASSERT_EQ(application.value.vt, VT_DISPATCH);
    EXPECT_EQ(Get(application.value.pdispVal, DISPID_Application_Analyses).error, "No document.")
        << "the program's application object";
    RevokeApplication();
    Call none = Get(queue.Get(), DISPID_ProcessQueuer_Application);
    EXPECT_EQ(none.error, "Unknown error occured.");
    EXPECT_EQ(none.scode, REGDB_E_CLASSNOTREG);

    application.value.Clear();
    queue.Reset();
    EXPECT_TRUE(WaitFor([] { return CSIProcessQueuer::LiveObjects() == 0; }))
        << "no job's reference was left behind";
    EXPECT_EQ(m_program.Steps(), std::vector<std::string>{}) << "no job ran";
}

} // namespace
