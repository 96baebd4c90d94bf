// The report components in a process of their own, as the report engine loads them, against
// this program's report-data server over the bus, on the sample analysis: the mass list
// prints the rows the program's mass list window shows, in the window's own sort order,
// and a single acquisition parameter prints its value, a blank and its unit.
#include "app/Quantview/tests/ReportDataTestSupport.h"

#include "platform/com/Apartment.h"
#include "platform/combus/Bus.h"
#include "tests/support/SessionBus.h"

#include <QSocketNotifier>

#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

extern char** environ;

namespace {

using namespace report_test;

class ReportComponentsOverBus : public ::testing::Test {
protected:
    void SetUp() override {
        // Class names on a bus are global: this program's own bus keeps parallel runs apart.
        static const bool bus = suite::test::StartPrivateSessionBus();
        ASSERT_TRUE(bus);
        host.SetUp();
        ASSERT_FALSE(com::FAILED(com::CoInitialize()));
        ASSERT_FALSE(com::FAILED(platform::combus::Initialize()));
        platform::combus::SetActivationTimeout(120000);
        platform::combus::SetDefaultCallTimeout(120000);
    }
    void TearDown() override {
        RevokeReportDataServer(cookie);
        host.TearDown();
    }

    // The sample analysis as make-sample-analysis writes it, opened as File Open does; the
    // parameter definition gives the number of shots its unit.
    CPELTPtr<IAnalysis> OpenSample() {
        std::string definition = suite::tools::SampleParameterDefinition();
        const std::string plain = "<name>NoSHOTS</name><displayname>NoSHOTS</displayname><unit>";
        const size_t at = definition.find(plain);
        EXPECT_NE(at, std::string::npos);
        if (at != std::string::npos)
            definition.insert(at + plain.size(), "shots");
        EXPECT_TRUE(platform::fs::WriteFile(host.dir / "definition.xml", definition));
        std::string error;
        EXPECT_TRUE(suite::tools::WriteSampleAnalysis(host.dir / "sample",
                                                      suite::test::MakePeptideSpectrum(), error))
            << error;
        const std::string fid = platform::fs::ToSystem(host.dir / "sample/1/fid");
        host.doc->OpenAnalysis(fid);
        return host.doc->GetAnalysisByFileName(fid);
    }

    // The mass list window's header and rows as it shows them, in the client's line form.
    std::vector<std::string> Shown() {
        CQVListCtrl& list = host.frame->GetMassListWnd().GetListCtrl();
        std::vector<std::string> lines;
        std::string header = "H";
        for (int c = 0; c < list.GetColumnCount(); ++c) {
            ui::LVCOLUMN column;
            column.mask = ui::LVCF_TEXT;
            list.GetColumn(c, &column);
            header += "\t" + column.text;
        }
        lines.push_back(header);
        for (int r = 0; r < list.GetItemCount(); ++r) {
            std::string row = "R";
            for (int c = 0; c < list.GetColumnCount(); ++c)
                row += "\t" + list.GetItemText(r, c);
            lines.push_back(row);
        }
        return lines;
    }

    // Runs the components' program while this one serves its calls; its transcript.
    std::vector<std::string> RunComponents(const std::string& parameter) {
        const std::string transcript = host.dir / "transcript.txt";
        std::vector<std::string> args = {REPORT_COMPONENTS_BUS_CLIENT, transcript, parameter};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        EXPECT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
        // The child's process descriptor wakes the serving loop when it ends.
        const int exitFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
        EXPECT_GE(exitFd, 0);
        QSocketNotifier exitNotifier(exitFd, QSocketNotifier::Read);
        int status = -1;
        const bool ended = com::Apartment::Current()->WaitServing(
            [&] { return waitpid(pid, &status, WNOHANG) == pid; }, 240000);
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        close(exitFd);
        EXPECT_TRUE(ended);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        std::ifstream in(transcript);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    ReportHost host;
    uint32_t cookie = 0;
};

TEST_F(ReportComponentsOverBus, MassListIsTheWindowsRowsInItsSortOrderAndAParameterIsValueAndUnit) {
    const CPELTPtr<IAnalysis> analysis = OpenSample();
    ASSERT_TRUE(analysis);
    // The mass list window shows the spectrum the print run takes as current: the last
    // shown spectrum of the last analysis.
    const auto spectra = host.EnabledSpectra(analysis);
    ASSERT_FALSE(spectra.empty());
    CAnalysisListBar& tree = host.frame->GetAnalysisListBarWnd();
    tree.DeSelectCurrentSelection();
    CDataDescriptorArray keys;
    keys.Add(host.doc->GetSpectrumDescriptor(analysis, spectra.back()));
    tree.SelectItems(keys);
    tree.SelectionChanged();
    CMassListWnd& window = host.frame->GetMassListWnd();
    ASSERT_GT(window.GetListCtrl().GetItemCount(), 2);

    // Sorted by the window's second column, largest first, as two clicks on its header
    // sort it: an order no m/z sort gives.
    window.ToggleSortOrder(1);
    window.ToggleSortOrder(1);
    ASSERT_EQ(window.GetSortOrder(), -1);
    const std::vector<std::string> shown = Shown();
    std::vector<double> masses;
    for (int r = 0; r < window.GetListCtrl().GetItemCount(); ++r)
        masses.push_back(std::atof(window.GetListCtrl().GetItemText(r, 0).c_str()));
    ASSERT_FALSE(std::is_sorted(masses.begin(), masses.end()));
    ASSERT_FALSE(std::is_sorted(masses.rbegin(), masses.rend()));

    ASSERT_EQ(RegisterReportDataServer("/proc/self/exe", &cookie), com::S_OK);
    const std::vector<std::string> lines = RunComponents("NoSHOTS");
    ASSERT_EQ(lines.size(), shown.size() + 3) << testing::PrintToString(lines);
    EXPECT_EQ(lines.front(), "T 00000000");
    for (size_t i = 0; i < shown.size(); ++i)
        EXPECT_EQ(lines[i + 1], shown[i]) << i;
    EXPECT_EQ(lines[shown.size() + 1], "P 00000000|500 shots");
    EXPECT_EQ(lines.back(), "end");
}

} // namespace
