// A print run's component server in another process against the program's document and
// its published class PeakoraLS: the protocol over the bus through the proxy and stub,
// and a peak table served while the program itself waits in a call to that process.
#include "app/Quantview/tests/ReportDataTestSupport.h"

#include "app/support/RegistryIO.h"
#include "platform/com/Apartment.h"
#include "platform/combus/Bus.h"
#include "tests/support/SessionBus.h"

#include <QSocketNotifier>

#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

extern char** environ;

namespace {

using namespace report_test;

constexpr com::CLSID kTestPrinter = com::MakeGuid("7D3C2A41-0B5E-4C8F-9A61-2E4F58B0C913");

std::string Hex(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", static_cast<uint32_t>(hr));
    return text;
}

class ReportDataAcrossProcesses : public ::testing::Test {
protected:
    void SetUp() override {
        // Class names on a bus are global: this program's own bus keeps parallel runs apart.
        static const bool bus = suite::test::StartPrivateSessionBus();
        ASSERT_TRUE(bus);
        host.SetUp();
        ASSERT_FALSE(com::FAILED(com::CoInitialize()));
        ASSERT_FALSE(com::FAILED(platform::combus::Initialize()));
        // No time limit is hit on a busy machine: the calls wait for the other program.
        platform::combus::SetActivationTimeout(120000);
        platform::combus::SetDefaultCallTimeout(120000);
    }
    void Publish() { ASSERT_EQ(RegisterReportDataServer("/proc/self/exe", &cookie), com::S_OK); }
    void TearDown() override {
        RevokeReportDataServer(cookie);
        host.TearDown();
    }

    // The rectangle's frame in 0.01 mm on the client's printer (the default PDF mode).
    std::pair<int, int> Frame(int w, int h) {
        gdi::DEVMODE mode;
        mode.dmDeviceName = "PDF";
        gdi::CDC probe;
        EXPECT_TRUE(gdi::CreatePrinterDC(probe, PdfDevNames(host.dir / "probe.pdf"),
                                         gdi::EncodeDevMode(mode)));
        const std::pair<int, int> frame{100 * gdi::MulDiv(w + 1, probe.GetDeviceCaps(gdi::HORZSIZE),
                                                          probe.GetDeviceCaps(gdi::HORZRES)),
                                        100 * gdi::MulDiv(h + 1, probe.GetDeviceCaps(gdi::VERTSIZE),
                                                          probe.GetDeviceCaps(gdi::VERTRES))};
        probe.DeleteDC();
        return frame;
    }
    // The table line of the current spectrum: result, titles, rows, an alignment per column.
    std::string TableLine(const CPELTPtr<IAnalysis>& analysis,
                          const CPELTPtr<ISpectrum>& spectrum) {
        const CPELTPtr<IPKAnalysis> pk(analysis);
        const auto& params = *pk->GetMethod()->GetParams();
        CTableEx table;
        CCntrlFillMSPeakListTable(spectrum->GetPeakList())
            .FillTable(table, params.GetMassListLayoutParams(),
                       params.GetDisplayParams().m_iMassPrecision);
        std::ostringstream line;
        line << "00000000 " << table.m_Header.size() << " " << table.size();
        for (size_t i = 0; i < params.GetMassListLayoutParams().m_aColumnIDs.size(); ++i)
            line << " 2";
        return line.str();
    }

    ReportHost host;
    uint32_t cookie = 0;
};

TEST_F(ReportDataAcrossProcesses, AComponentServerPlaysThePrintRunProtocol) {
    host.OpenThree();
    Publish();
    const std::string transcript = host.dir / "transcript.txt";
    const std::string pdf = host.dir / "run.pdf";
    std::vector<std::string> args = {REPORT_COMPONENT_CLIENT, "protocol", transcript, pdf};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    // The program serves the client's calls while it waits for it to end; the child's
    // process descriptor wakes the loop when it does.
    const int exitFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    ASSERT_GE(exitFd, 0);
    QSocketNotifier exitNotifier(exitFd, QSocketNotifier::Read);
    int status = -1;
    const bool ended = com::Apartment::Current()->WaitServing(
        [&] { return waitpid(pid, &status, WNOHANG) == pid; }, 240000);
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    close(exitFd);
    ASSERT_TRUE(ended);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    std::ifstream in(transcript);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);

    const auto [frameW, frameH] = Frame(1500, 900);
    const std::string frame = std::to_string(frameW) + " " + std::to_string(frameH);
    std::vector<std::string> expected = {"init 00000000 80004005"};
    for (size_t i = 0; i < host.analyses.size(); ++i) {
        const auto& a = host.analyses[i];
        const auto spectra = host.EnabledSpectra(a);
        expected.push_back("A -1 " + std::to_string(a->GetSize()));
        if (i == 0) {
            expected.push_back("T " + TableLine(a, spectra.back()));
            expected.push_back("G1 00000000 64 " + frame + " played");
            expected.push_back("G2 00000000 64 " + frame + " played");
            expected.push_back("G0");
        }
        for (const auto& s : spectra)
            expected.push_back("S -1 " + host.doc->GetSpectrumText(s));
        expected.push_back("S 0");
    }
    expected.push_back("A 0");
    expected.push_back("G3 " + Hex(wire::kInvalidTag) + " null");
    expected.push_back("U 80004005 0");
    expected.push_back("end");
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        if (expected[i] == "G0") {
            // The active view at its requested size: any outcome but a failure.
            EXPECT_EQ(lines[i].rfind("G0 00000000 64 ", 0), 0u) << lines[i];
            continue;
        }
        EXPECT_EQ(lines[i], expected[i]) << i;
    }
    // The bus tells of the client's end by a signal that may come after the process has
    // been reaped: served until it has arrived.
    EXPECT_TRUE(com::Apartment::Current()->WaitServing(
        [] { return platform::combus::ExportedObjectCount() == 0; }, 60000))
        << "the client's object is gone with it: " << platform::combus::ExportedObjectCount();
}

TEST_F(ReportDataAcrossProcesses, APeakTableIsServedWhileTheProgramWaitsInItsOwnCall) {
    const CPELTPtr<IAnalysis> analysis = host.Open("run1", 11);
    Publish();
    com::ClassRegistration printer;
    printer.clsid = kTestPrinter;
    printer.description = "report test printer";
    printer.localServer32 = REPORT_COMPONENT_CLIENT;
    ASSERT_EQ(com::RegisterClassEntries(printer), com::S_OK);

    // The program asks the other one to print, as it asks the report engine; that one
    // calls back for the table before it answers.
    com::ComPtr<com::IDispatch> remote;
    ASSERT_EQ(com::CoCreateInstance(kTestPrinter, nullptr, com::CLSCTX_LOCAL_SERVER,
                                    com::IID_IDispatch, remote.PutVoid()),
              com::S_OK);
    com::DISPPARAMS none{nullptr, nullptr, 0, 0};
    com::Variant answer;
    ASSERT_EQ(
        remote->Invoke(1, com::IID_NULL, 0, com::DISPATCH_METHOD, &none, &answer, nullptr, nullptr),
        com::S_OK);
    const auto spectra = host.EnabledSpectra(analysis);
    ASSERT_FALSE(spectra.empty());
    EXPECT_EQ(answer.ToUtf8(), TableLine(analysis, spectra.back()));
}

} // namespace
