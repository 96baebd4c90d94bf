// One drag step of a vertical scale in a spectrum view showing ten 1e6-point spectra of
// their own analyses: in the list view each in a data window of its own, in the overlay view
// all drawn over each other in one. The scale's NewValues event sets the y range, the token
// is validated against the data extents and applied, and the view repaints. The reference
// loop of the same run scans the x extent of every spectrum and folds its samples into the
// per-column minimum and maximum of a window as wide as the data windows. Items are samples.
#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <QApplication>

#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <vector>

#include "analysis/AnalysisCore/AnalysisFile.h"
#include "analysis/AnalysisCore/PKAnalysis.h"
#include "app/Quantview/document/QuantviewDoc.h"
#include "app/Quantview/program/QuantviewApp.h"
#include "app/Quantview/views/ListBaseView.h"
#include "app/Quantview/views/ProfileView.h"
#include "app/support/RegistryIO.h"
#include "bench/ReferenceRatio.h"
#include "bench/ScanFoldReference.h"
#include "foundation/KivWinGeneric/Registry.h"
#include "platform/com/Activation.h"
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
using VEXA::PELT::ISpectrum;
namespace ui = platform::ui;
using platform::gdi::CRect;

constexpr int kSpectra = 10;
constexpr int kPoints = 1000000;

// What differs between the two views: how they are told to show ten spectra, how the test
// sees that they do, and which vertical scale the drag happens on.
struct ListViewCase {
    using View = CProfileListView;
    static void Prepare(View& view) { view.SetNoOfDataWindows(kSpectra); }
    static bool ShowsAll(View& view, const CQuantviewDoc& doc) {
        return doc.GetProfileDescriptors().GetSize() == kSpectra &&
               view.GetDataWindow(kSpectra - 1)->IsWindowVisible();
    }
    static constexpr int kYIndex = 1;
    static constexpr UINT kYScale = CListBaseView::IDC_FIRST_YSCALE + 1;
};

struct OverlayViewCase {
    using View = CProfileSingleView;
    static void Prepare(View&) {}
    static bool ShowsAll(View& view, const CQuantviewDoc&) {
        CDataDescriptorArray shown;
        view.GetDataWindow(0)->GetDisplayedData(shown);
        return shown.GetSize() == kSpectra && view.GetDataWindow(0)->IsWindowVisible();
    }
    static constexpr int kYIndex = -1;
    static constexpr UINT kYScale = CSingleBaseView::IDC_YSCALE;
};

template <class Case> void BM_ScaleDragStep(benchmark::State& state) {
    suite::test::TempDir dir;
    suite::test::ScopedEnv registry{"KORVANE_REGISTRY_DIR", dir / "registry"};
    suite::tools::UseSampleParameterDefinition(dir / "definition.xml");
    ui::InitUi();
    ui::Headless::Enable(true);
    auto previous = platform::com::SetClassStore(nullptr);
    void* library = dlopen(SCALES_LIBRARY, RTLD_NOW);
    if (!library) {
        state.SkipWithError("no scale controls");
        return;
    }
    reinterpret_cast<platform::com::HRESULT (*)()>(dlsym(library, "DllRegisterServer"))();
    {
        CQuantviewApp app;
        ui::CWnd frame;
        frame.CreateEx(0, nullptr, "Peakora", ui::WS_OVERLAPPEDWINDOW, CRect{0, 0, 1100, 1000},
                       nullptr, 0);
        app.m_pMainWnd = &frame;
        CQuantviewDoc doc;
        doc.m_bAutoDelete = ui::FALSE;
        typename Case::View view;
        doc.AddView(&view);
        view.Create(nullptr, "", ui::WS_CHILD | ui::WS_VISIBLE, CRect{0, 0, 1080, 980}, &frame, 1);
        frame.ShowWindow(ui::SW_SHOW);
        Case::Prepare(view);

        // Ten analyses of 1e6 points each, their raw spectra displayed.
        suite::test::PeptideSpectrumOptions options;
        options.points = kPoints;
        std::vector<CPELTPtr<ISpectrum>> spectra;
        CPELTPtr<IPKAnalysis> analysis;
        for (int i = 0; i < kSpectra; ++i) {
            const std::string name = "run" + std::to_string(i);
            std::string error;
            suite::tools::WriteSampleAnalysis(dir / name, suite::test::MakePeptideSpectrum(options),
                                              error);
            const std::string fid = platform::fs::ToSystem(dir / (name + "/1/fid"));
            doc.OpenAnalysis(fid);
            analysis = CPELTPtr<IPKAnalysis>(doc.GetAnalysisByFileName(fid));
            analysis->UndoAllProcessing();
            spectra.push_back(analysis->GetItem(0));
            doc.UpdateDisplay(CPELTPtr<VEXA::PELT::IAnalysis>(analysis));
        }
        view.UpdateDisplay();
        view.AutoScale(true, true, true, true, false);
        QApplication::processEvents(); // the window is shown (exposed) before it is measured

        CRect client;
        view.GetDataWindow(0)->GetClientRect(&client);
        if (!Case::ShowsAll(view, doc) || client.Width() < 100) {
            state.SkipWithError("the ten spectra are not shown");
            return;
        }
        const int width = std::max<int>(client.Width(), 1);
        double y0 = 0, y1 = 0, l0 = 0, l1 = 0;
        view.GetDisplayDataRangeY(&y0, &y1, &l0, &l1, Case::kYIndex);
        double sink = 0.0;
        int step = 0;
        suite::bench::CScanFoldReference reference(width);
        for (const auto& s : spectra) {
            // Read through the const arrays: a writable access would copy shared values.
            const VEXA::PELT::IData1D& x = *s->GetData()->GetXData().Get();
            const VEXA::PELT::IData1D& y = *s->GetData()->GetYData().Get();
            reference.Add(x.Vector(), y.Vector());
        }

        suite::bench::RunAgainstReference(
            state, static_cast<int64_t>(kSpectra) * kPoints,
            [&] {
                ++step;
                const double shift = (step % 20) * (y1 - y0) / 200.0;
                view.FireControlEvent(Case::kYScale, 2,
                                      {platform::com::Variant(y0 + shift),
                                       platform::com::Variant(y1 + shift),
                                       platform::com::Variant(l0), platform::com::Variant(l1)});
            },
            [&] {
                sink += reference.Run();
                benchmark::DoNotOptimize(sink);
            });
        view.DestroyWindow();
        app.m_pMainWnd = nullptr;
        frame.DestroyWindow();
    }
    dlclose(library);
    platform::com::SetClassStore(previous);
}

} // namespace

BENCHMARK_TEMPLATE(BM_ScaleDragStep, ListViewCase)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(20);
BENCHMARK_TEMPLATE(BM_ScaleDragStep, OverlayViewCase)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(20);
