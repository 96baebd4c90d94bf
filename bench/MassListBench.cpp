// The mass list rebuilt after one peak of a 5000-peak list changed (the change event, the
// rows formatted and sorted by m/z, the list control filled, the selection read back),
// against a plain loop formatting the same cells and sorting the same rows.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "analysis/AnalysisCore/AnalysisFile.h"
#include "analysis/AnalysisCore/WriteAnalysis.h"
#include "analysis/objects/Peak.h"
#include "app/Quantview/document/QuantviewDoc.h"
#include "app/Quantview/program/QuantviewApp.h"
#include "app/Quantview/views/AnalysisListBar.h"
#include "app/Quantview/views/MassListWnd.h"
#include "app/support/RegistryIO.h"
#include "bench/ReferenceRatio.h"
#include "foundation/KivWinGeneric/Registry.h"
#include "platform/fs/FileSystem.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/PeptideSpectrum.h"
#include "tests/support/TempDir.h"
#include "tools/SampleAnalysis.h"
#include "tools/SampleRegistration.h"

namespace {

using namespace VEXA::PEAKORA;
using VEXA::KIV::WINGENERIC::CRegistryHelper;
using VEXA::PELT::CPELTPtr;
using VEXA::PELT::IPeak;
using VEXA::PELT::IPeakList;
namespace ui = platform::ui;

constexpr int kPeaks = 5000;

// The smallest frame the document and the two panes can work with: it owns the analysis bar and
// the mass list, passes a changed selection on to the list, and answers the other requests with
// nothing or with "no range selected".
class BenchFrame : public ui::CWnd, public IQuantviewFrame {
public:
    IAnalysisListBar* GetAnalysisListBar() override { return &bar; }
    void ShowAnalysisBars() override {}
    void ShowProfileTabWnd(bool) override {}
    void UpdateProfileTabWnd() override {}
    bool GetRangeSelection(const CDataDescriptor&, double&, double&, double&, double&) override {
        return false;
    }
    void MassListSelectionChanged() override { massList.SelectionChanged(); }
    void MassListUpdateTable() override {}
    void SetStatusBarMethodName(const std::string&) override {}
    void SetStatusBarInfo(const std::string&) override {}

    CAnalysisListBar bar;
    CMassListWnd massList;

protected:
    // The low 16 bits of wParam hold the command id, the upper ones a notification code, hence the
    // mask. TRUE reports the method script command as handled, so it ends here and no script runs;
    // other commands take the usual way.
    ui::BOOL OnCommand(ui::WPARAM wParam, ui::LPARAM lParam) override {
        if ((wParam & 0xFFFF) == CQuantviewDoc::kRunMethodScriptCommand)
            return ui::TRUE;
        return CWnd::OnCommand(wParam, lParam);
    }
};

// Sets up a document with one analysis on disk, gives its last spectrum a made-up peak list and
// selects that spectrum so that the mass list shows it. Only then are the two loops timed. The
// environment and headless mode are set before application, frame and document are built.
void BM_MassListRebuildAfterOnePeakChanged(benchmark::State& state) {
    suite::test::TempDir dir;
    suite::test::ScopedEnv registry{"KORVANE_REGISTRY_DIR", dir / "registry"};
    suite::tools::UseSampleParameterDefinition(dir / "definition.xml");
    ui::InitUi();
    ui::Headless::Enable(true);
    CQuantviewApp app;
    BenchFrame frame;
    CQuantviewDoc doc;
    // The document is a local variable, so it must not delete itself.
    doc.m_bAutoDelete = ui::FALSE;
    frame.CreateEx(0, nullptr, "Peakora", ui::WS_OVERLAPPEDWINDOW, ui::CRect{0, 0, 800, 500},
                   nullptr, 0);
    frame.bar.Create(&frame);
    frame.bar.SetDocument(&doc);
    frame.massList.Create(&frame);
    frame.massList.MoveWindow(300, 0, 480, 460);
    frame.massList.SetDocument(&doc);
    app.m_pMainWnd = &frame;

    suite::test::PeptideSpectrumOptions options;
    options.points = 20000;
    options.peptides = 4;
    std::string error;
    suite::tools::WriteSampleAnalysis(dir / "run", suite::test::MakePeptideSpectrum(options),
                                      error);
    const std::string fid = platform::fs::ToSystem(dir / "run/1/fid");
    CWriteAnalysis::ToFile(CReadAnalysis::FromFile(fid));
    doc.OpenAnalysis(fid);
    CPELTPtr<IPKAnalysis> analysis(doc.GetAnalysisByFileName(fid));
    const auto spectrum = analysis->GetItem(analysis->GetSize() - 1);
    const auto calibration = CPELTPtr<VEXA::PELT::ICalibrationObject>(spectrum)->GetCalibration();

    // 5000 peaks with masses and intensities in no particular order.
    CPELTPtr<IPeakList> peaks = VEXA::PELT::CPeakList::Create();
    std::vector<double> masses(kPeaks), intensities(kPeaks);
    for (int i = 0; i < kPeaks; ++i) {
        // 7919 shares no factor with 5000, so the remainders visit each of 0 to 4999 once and no
        // two masses are equal: i = 1 gives 2919 and mass 2668.16, i = 2 gives 838 and mass
        // 1336.32. The masses lie 0.64 apart, from 800 to 3999.36. A new kPeaks must keep this
        // property.
        masses[static_cast<size_t>(i)] = 800.0 + 3200.0 * ((i * 7919) % kPeaks) / kPeaks;
        // Gives 100, 5099, 125 for the first three peaks. The product fits an int up to i = 20505,
        // which bounds how far kPeaks can grow.
        intensities[static_cast<size_t>(i)] = 100.0 + (i * 104729) % 9973;
        CPELTPtr<IPeak> peak = VEXA::PELT::CPeak::Create(VEXA::PELT::kNoFinder, calibration);
        peak->SetMass(masses[static_cast<size_t>(i)]);
        peak->SetIntensity(intensities[static_cast<size_t>(i)]);
        peaks->Add(peak);
    }
    // The list is attached after it has been filled, so the spectrum gets it as one change and not
    // as 5000.
    spectrum->SetPeakList(peaks);
    CDataDescriptorArray keys;
    keys.Add(doc.GetSpectrumDescriptor(CPELTPtr<VEXA::PELT::IAnalysis>(analysis), spectrum));
    frame.bar.SelectItems(keys);
    frame.bar.SelectionChanged();
    // Without this check a list that stayed empty would be timed as a very fast rebuild.
    if (frame.massList.GetListCtrl().GetItemCount() != kPeaks) {
        state.SkipWithError("the mass list does not show the peak list");
        return;
    }
    // Taken from the method so that the reference loop writes as many decimals as the display
    // parameters ask for.
    const int precision = analysis->GetMethod()->GetParams()->GetDisplayParams().m_iMassPrecision;

    uint32_t changed = 0;
    long long sink = 0;
    suite::bench::RunAgainstReference(
        state, kPeaks,
        [&] {
            // Replacing one peak is the change the list hears and rebuilds on.
            const uint32_t at = changed++ % kPeaks;
            // A clone is a new object with the old values, so the list keeps its length and the
            // arrays the reference loop formats still describe it. The index moves on by one each
            // run and returns to 0 after 4999.
            peaks->SetItem(at, CPELTPtr<IPeak>(peaks->GetItem(at)->Clone()));
            sink += frame.massList.GetListCtrl().GetItemCount();
        },
        [&] {
            struct Row {
                double key;
                std::string mass, intensity;
            };
            std::vector<Row> rows(kPeaks);
            char text[64];
            for (int i = 0; i < kPeaks; ++i) {
                Row& row = rows[static_cast<size_t>(i)];
                std::snprintf(text, sizeof text, "%.*f", precision, masses[static_cast<size_t>(i)]);
                row.mass = text;
                std::snprintf(text, sizeof text, "%.0f", intensities[static_cast<size_t>(i)]);
                row.intensity = text;
                // The key is read back from the text, so rows sort by the rounded mass: with one
                // decimal, 2668.16 sorts as 2668.2.
                row.key = std::strtod(row.mass.c_str(), nullptr);
            }
            std::sort(rows.begin(), rows.end(),
                      [](const Row& a, const Row& b) { return a.key < b.key; });
            sink += static_cast<long long>(rows.front().mass.size());
        });
    // Both loops feed sink, and using it here keeps the compiler from dropping their results as
    // unused.
    benchmark::DoNotOptimize(sink);
    // The list and the bar let go of their contents while document and window still exist; the
    // window is destroyed after that, and headless mode ends last.
    frame.massList.Clear();
    app.m_pMainWnd = nullptr;
    frame.bar.SetDocument(nullptr);
    frame.DestroyWindow();
    ui::Headless::Enable(false);
}
// Manual time makes the library report the time handed to it for each iteration, so the reference
// loop run alongside need not count as rebuild time.
BENCHMARK(BM_MassListRebuildAfterOnePeakChanged)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
