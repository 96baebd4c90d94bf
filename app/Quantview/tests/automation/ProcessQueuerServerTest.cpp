// The process queue of the main program driven from this test program over the bus: the
// bus starts the program for the ProcessQueuer, this program's sink receives OnChange at
// each job added and taken (and calls the queue back while it handles one), the waiting
// jobs read as text, the jobs run in order against the real analyses, the two failures
// (a missing folder, a script that fails) are one line each in the error manager's log
// while later jobs still run, an analysis with unsaved changes stays open, and when this
// program lets go the queued jobs still finish before the object goes and the program
// ends.
#include "app/Quantview/tests/automation/ProgramOverBusTest.h"

#include "interfaces/PeakoraAnalysis.h"
#include "interfaces/PeakoraApplication.h"
#include "interfaces/PeakoraProcessQueuer.h"

#include "analysis/AnalysisCore/AnalysisFile.h"
#include "analysis/AnalysisCore/PKAnalysis.h"
#include "analysis/AnalysisCore/WriteAnalysis.h"
#include "app/support/RegistryIO.h"
#include "foundation/KivWinGeneric/Registry.h"
#include "platform/com/Activation.h"
#include "platform/com/Apartment.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/combus/Bus.h"
#include "platform/fs/FileSystem.h"
#include "tests/support/PeptideSpectrum.h"
#include "tests/support/TempDir.h"
#include "tools/SampleAnalysis.h"
#include "tools/SampleDefinition.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace {

using namespace suite::automation;
using namespace platform::com;
using namespace Peakora;
using VEXA::KIV::WINGENERIC::CRegistryHelper;

// The queue's jobs take a while on a busy machine.
bool WaitFor(const std::function<bool()>& done, int ms = 120000) {
    return suite::automation::WaitFor(done, ms);
}

// This program's sink: counts the changes and, while it handles one, asks the queue how
// many jobs wait (a call back into the program that fires, from the queue's own thread).
class QueueSink final : public ComObject<DispatchImpl<QueueSink>> {
public:
    static const DispatchTable<QueueSink>& Table() {
        static const DispatchTable<QueueSink> t{
            {DISPID_ProcessQueuerEvents_OnChange,
             "OnChange",
             MemberKind::Method,
             {},
             [](QueueSink& self, DispArgs&, Variant&) {
                 ++self.changes;
                 if (self.queue && Get(self.queue.Get(), DISPID_ProcessQueuer_Count).hr == S_OK)
                     ++self.answered;
                 return S_OK;
             }},
        };
        return t;
    }
    ComPtr<IDispatch> queue;
    int changes = 0;
    int answered = 0;
};

class ProcessQueuerServerTest : public ProgramOverBusTest {
protected:
    void SetUp() override {
        ProgramOverBusTest::SetUp();
        if (HasFatalFailure())
            return;
        // The error manager, whose log the queue writes to.
        CRegistryHelper::SetStringValue(CRegistryHelper::eLocalMachine,
                                        "SOFTWARE\\Korvane Lumetrik\\KELMAll", "Logfiles",
                                        dir / "Logs");
        Register(FAULTKEEPER_PROGRAM, {"-reg"});
    }
    void TearDown() override {
        EXPECT_TRUE(WaitFor([] { return !ClassServed(CLSID_ProcessQueuer); }))
            << "the program ended";
    }
    // A sample analysis that opens without changes; with a script, its method runs it.
    std::string MakeSample(const std::string& name, bool rewrite = true,
                           const std::string& script = "") {
        suite::test::PeptideSpectrumOptions options;
        options.points = 4000;
        options.peptides = 3;
        std::string error;
        EXPECT_TRUE(suite::tools::WriteSampleAnalysis(
            dir / name, suite::test::MakePeptideSpectrum(options), error))
            << error;
        const std::string fid = platform::fs::ToSystem(dir / (name + "/1/fid"));
        if (rewrite) {
            auto analysis = VEXA::PEAKORA::CReadAnalysis::FromFile(fid);
            if (!script.empty())
                if (VEXA::PELT::CPELTPtr<VEXA::PEAKORA::IPKAnalysis> pk{analysis};
                    pk && pk->GetMethod())
                    pk->GetMethod()->SetScript(script);
            VEXA::PEAKORA::CWriteAnalysis::ToFile(analysis);
        }
        return fid;
    }
    // The error manager's log once it holds count lines of the queue (the writer works
    // on its own thread).
    std::vector<std::string> QueueLogLines(size_t count) {
        std::vector<std::string> lines;
        WaitFor([&] {
            std::string raw;
            lines.clear();
            if (!platform::fs::ReadFile(dir / "Logs/ZKPDSLOG.TXT", raw))
                return false;
            size_t at = 0;
            while ((at = raw.find("0xC8200091", at)) != std::string::npos) {
                const size_t end = raw.find('\n', at);
                lines.push_back(raw.substr(at, end == std::string::npos ? end : end - at));
                at += 10;
            }
            return lines.size() >= count;
        });
        return lines;
    }
    static std::vector<std::string> OpenPaths(IDispatch* application) {
        std::vector<std::string> paths;
        ComPtr<IDispatch> analyses = Object(Get(application, DISPID_Application_Analyses));
        const int32_t n = analyses ? Get(analyses.Get(), DISPID_Collection_Count).value.lVal : 0;
        for (int32_t i = 1; i <= n; ++i)
            if (ComPtr<IDispatch> a =
                    Object(Get(analyses.Get(), DISPID_Collection_Item, {Variant(i)})))
                paths.push_back(Get(a.Get(), DISPID_Analysis_Path).value.ToUtf8());
        return paths;
    }

    suite::test::ScopedEnv registry{"KORVANE_REGISTRY_DIR", dir / "registry"};
};

TEST_F(ProcessQueuerServerTest, AClientQueuesJobsAndTheyFinishAfterItLetsGo) {
    const std::string a = MakeSample("A");
    const std::string b = MakeSample("B");
    const std::string method = platform::fs::ToSystem(dir / "A/1/Analysis.PKmethod");
    ASSERT_TRUE(platform::fs::IsFile(dir / "A/1/Analysis.PKmethod")) << method;
    const std::string missing = platform::fs::ToSystem(dir / "missing/1/fid");
    const std::string s = MakeSample("S", true, "Sub Main\n  x = (1 +\nEnd Sub\n");
    const std::string last = MakeSample("Last");
    const std::string unsaved = MakeSample("U", false);

    ComPtr<IDispatch> queue;
    ASSERT_EQ(CoCreateInstance(CLSID_ProcessQueuer, CLSCTX_LOCAL_SERVER, queue), S_OK);
    EXPECT_TRUE(ClassServed(CLSID_Application)) << "the bus started the program";

    // The application through the queue: the analysis with unsaved changes opened first
    // (its method processes it as it opens).
    ComPtr<IDispatch> application = Object(Get(queue.Get(), DISPID_ProcessQueuer_Application));
    ASSERT_TRUE(application);
    ComPtr<IDispatch> analyses = Object(Get(application.Get(), DISPID_Application_Analyses));
    ASSERT_TRUE(analyses);
    ComPtr<IDispatch> opened =
        Object(Method(analyses.Get(), DISPID_Analyses_Open, {Variant(unsaved)}));
    ASSERT_TRUE(opened);
    ASSERT_EQ(Get(opened.Get(), DISPID_Analysis_Modified).value.boolVal, VARIANT_TRUE);
    const std::string unsavedPath = Get(opened.Get(), DISPID_Analysis_Path).value.ToUtf8();
    opened.Reset();
    analyses.Reset();

    ComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(queue->QueryInterface(IConnectionPointContainer::kIid, container.PutVoid()), S_OK);
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(DIID__ISIProcessQueuerEvents, point.Put()), S_OK);
    auto sink = MakeObject<QueueSink>();
    sink->queue = queue;
    uint32_t cookie = 0;
    ASSERT_EQ(point->Advise(sink->GetUnknown(), &cookie), S_OK);

    const std::vector<std::pair<std::string, std::string>> jobs{
        {a, ""}, {b, method}, {missing, ""}, {s, ""}, {last, ""}};
    std::string all;
    for (const auto& [analysis, m] : jobs) {
        Call queued = Method(queue.Get(), DISPID_ProcessQueuer_ProcessAnalysis,
                             m.empty() ? std::vector<Variant>{Variant(analysis)}
                                       : std::vector<Variant>{Variant(analysis), Variant(m)});
        ASSERT_EQ(queued.hr, S_OK) << queued.error;
        all += analysis + "\t" + m + "\r\n";
    }
    // The worker may have taken the first jobs already: what waits is the end of the list.
    const std::string entries = Get(queue.Get(), DISPID_ProcessQueuer_Entries).value.ToUtf8();
    EXPECT_TRUE(all.ends_with(entries) && (entries.empty() || all.size() == entries.size() ||
                                           all[all.size() - entries.size() - 1] == '\n'))
        << entries;
    EXPECT_TRUE(all.starts_with(a + "\t\r\n" + b + "\t" + method + "\r\n"));

    ASSERT_TRUE(WaitFor([&] { return sink->changes == 10; }))
        << "five jobs added and taken: " << sink->changes;
    EXPECT_EQ(sink->answered, 10) << "the queue answered the sink during each event";

    // The last job has begun once its analysis is open: every closing step has run.
    // The analysis's path is its sample's folder, two levels above the fid file.
    const auto folder = [](const std::string& fid) {
        return fid.substr(0, fid.rfind('\\', fid.size() - 5));
    };
    std::vector<std::string> open;
    EXPECT_TRUE(WaitFor(
        [&] {
            open = OpenPaths(application.Get());
            return std::find(open.begin(), open.end(), folder(last)) != open.end();
        },
        60000))
        << ::testing::PrintToString(open) << " " << folder(last);
    EXPECT_NE(std::find(open.begin(), open.end(), unsavedPath), open.end())
        << "the analysis with unsaved changes was not closed";
    for (const std::string& job : {a, b})
        EXPECT_EQ(std::find(open.begin(), open.end(), folder(job)), open.end())
            << job << " was closed by a later job";

    // This program lets go of everything; the program serves the last job, then ends.
    application.Reset();
    point.Reset();
    container.Reset();
    sink->queue.Reset();
    queue.Reset();
    ASSERT_TRUE(WaitFor([] { return !ClassServed(CLSID_ProcessQueuer); }))
        << "the queue object went with its last job and the program ended";

    const std::vector<std::string> lines = QueueLogLines(2);
    ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
    EXPECT_NE(lines[0].find("While processing the analysis " + missing +
                            " the ProcessQueuer notifies an error in the function 'Open': '"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find("While processing the analysis " + s +
                            " the ProcessQueuer notifies an error in the function 'RunScript': '"),
              std::string::npos)
        << lines[1];
}

// Jobs queued with paths as Linux writes them: the analysis opens (its folder is then one of
// the program's analyses), and one that does not exist is answered S_OK when queued and
// leaves its one line naming 'Open' in the log.
TEST_F(ProcessQueuerServerTest, JobsWithLinuxPathsOpenAndAMissingOneLogsOpen) {
    MakeSample("L");
    const std::string native = dir / "L/1/fid";
    const std::string missing = dir / "gone/1/fid";
    ASSERT_EQ(native.find('\\'), std::string::npos) << native;

    ComPtr<IDispatch> queue;
    ASSERT_EQ(CoCreateInstance(CLSID_ProcessQueuer, CLSCTX_LOCAL_SERVER, queue), S_OK);
    ComPtr<IDispatch> application = Object(Get(queue.Get(), DISPID_ProcessQueuer_Application));
    ASSERT_TRUE(application);
    for (const std::string& job : {missing, native}) {
        Call queued = Method(queue.Get(), DISPID_ProcessQueuer_ProcessAnalysis, {Variant(job)});
        ASSERT_EQ(queued.hr, S_OK) << queued.error;
    }
    const std::string folder = platform::fs::ToSystem(dir / "L");
    std::vector<std::string> open;
    EXPECT_TRUE(WaitFor(
        [&] {
            open = OpenPaths(application.Get());
            return std::find(open.begin(), open.end(), folder) != open.end();
        },
        60000))
        << ::testing::PrintToString(open) << " " << folder;

    application.Reset();
    queue.Reset();
    ASSERT_TRUE(WaitFor([] { return !ClassServed(CLSID_ProcessQueuer); }));
    const std::vector<std::string> lines = QueueLogLines(1);
    ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
    EXPECT_NE(lines[0].find("gone"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("the ProcessQueuer notifies an error in the function 'Open': '"),
              std::string::npos)
        << lines[0];
}

} // namespace
