// One spectra graphic of the report-data server (GetGraphic, overlaid view, labels and
// peaks off) of an analysis whose shown spectrum has 1e6 points, recorded as an enhanced
// metafile against a PDF printer of 600 dpi. The reference of the same run is the drawing
// layer's polyline benchmark: the same 1e6 points, mapped onto the same rectangle, drawn
// with CDC::Polyline into a memory bitmap. Items are points; the counters give the ratio
// (graphic time / polyline time) and the metafile's size in bytes.
#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <QApplication>

#include <cstdlib>
#include <vector>

#include "analysis/AnalysisCore/AnalysisFile.h"
#include "analysis/AnalysisCore/PKAnalysis.h"
#include "app/Quantview/document/QuantviewDoc.h"
#include "app/Quantview/frame/MainFrm.h"
#include "app/Quantview/printing/QuantviewLS.h"
#include "app/Quantview/program/QuantviewApp.h"
#include "bench/ReferenceRatio.h"
#include "platform/com/Activation.h"
#include "platform/fs/FileSystem.h"
#include "platform/gdi/PrinterSetup.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/PeptideSpectrum.h"
#include "tests/support/TempDir.h"
#include "tools/SampleAnalysis.h"
#include "tools/SampleRegistration.h"

namespace {

using namespace VEXA::PEAKORA;
using namespace PKReportIFaceLib;
using VEXA::PELT::CPELTPtr;
namespace com = platform::com;
namespace gdi = platform::gdi;
namespace ui = platform::ui;

// Builds a working application around one sample analysis, then times the report server's graphic
// against a bare polyline. The class store, the scale controls, the main frame and the document
// are set up in that order, since each later step builds on the earlier ones. The server records
// its graphic for the analysis shown in that document, and the reference draws points computed
// beforehand from the same spectrum. Only the two drawing calls are timed; setup and teardown stay
// outside the loop.
constexpr int kPoints = 1000000;
// Used for the requested graphic, the point mapping and the bitmap alike, so that both sides cover
// the same area.
constexpr int kWidth = 1500, kHeight = 900;

void BM_ReportSpectrumGraphic(benchmark::State& state) {
    suite::test::TempDir dir;
    suite::test::ScopedEnv registry{"KORVANE_REGISTRY_DIR", dir / "registry"};
    suite::tools::UseSampleParameterDefinition(dir / "definition.xml");
    ui::InitUi();
    ui::Headless::Enable(true);
    // Swaps out the class store for the length of the run; the one in use before is kept and put
    // back at the end.
    auto previous = com::SetClassStore(nullptr);
    void* library = dlopen(SCALES_LIBRARY, RTLD_NOW);
    if (!library) {
        state.SkipWithError("no scale controls");
        return;
    }
    // The library registers its own classes, after the store was swapped and before the frame is
    // made.
    reinterpret_cast<com::HRESULT (*)()>(dlsym(library, "DllRegisterServer"))();
    {
        CQuantviewApp app;
        auto* docTemplate =
            new ui::CSingleDocTemplate(CMainFrame::kMenuResource, RUNTIME_CLASS(CQuantviewDoc),
                                       RUNTIME_CLASS(CMainFrame), nullptr);
        app.AddDocTemplate(docTemplate);
        auto* doc = dynamic_cast<CQuantviewDoc*>(docTemplate->OpenDocumentFile(nullptr));
        // The frame is reached through the document's first view; a missing document also gives a
        // null frame, so the one check below covers both failures.
        auto* frame =
            doc ? dynamic_cast<CMainFrame*>(doc->GetViews().front()->GetParentFrame()) : nullptr;
        if (!frame) {
            state.SkipWithError("no main frame");
            return;
        }
        app.m_pMainWnd = frame;
        frame->ShowWindow(ui::SW_SHOW);

        // One analysis of 1e6 points, its raw spectrum shown.
        suite::test::PeptideSpectrumOptions options;
        options.points = kPoints;
        std::string error;
        suite::tools::WriteSampleAnalysis(dir / "run", suite::test::MakePeptideSpectrum(options),
                                          error);
        const std::string fid = platform::fs::ToSystem(dir / "run/1/fid");
        doc->OpenAnalysis(fid);
        const CPELTPtr<IPKAnalysis> analysis(doc->GetAnalysisByFileName(fid));
        analysis->UndoAllProcessing();
        doc->UpdateDisplay(CPELTPtr<VEXA::PELT::IAnalysis>(analysis));
        const auto spectrum = analysis->GetItem(0);
        // The reference draws exactly this many points and the item count assumes them, so another
        // size or a second shown profile would make the ratio meaningless.
        if (doc->GetProfileDescriptors().GetSize() != 1 ||
            spectrum->GetData()->GetXData()->GetSize() != kPoints) {
            state.SkipWithError("the spectrum is not shown");
            return;
        }

        com::ComPtr<CQuantviewLS> server(new CQuantviewLS());
        gdi::DEVMODE mode;
        mode.dmDeviceName = "PDF";
        // The printer is described by the same two encoded blocks a Windows print dialog yields,
        // names and mode, and passed to the server as raw bytes.
        const auto names = gdi::EncodeDevNames({"", "PDF", dir / "out.pdf", 0});
        const auto modeBytes = gdi::EncodeDevMode(mode);
        server->Initialize(com::Variant(), com::Variant::Bytes(names.data(), names.size()),
                           com::Variant::Bytes(modeBytes.data(), modeBytes.size()));

        // The empty braces clear the parameter, so that only the graphic kind and the view are
        // chosen here.
        GetGraphicParameter p{};
        p.eGraphic = eGraphicSpectra;
        p.param.spectrum.eView = eViewOverlaid;

        // The polyline of the reference: the same points on the same rectangle.
        const VEXA::PELT::IData1D& xs = *spectrum->GetData()->GetXData().Get();
        const VEXA::PELT::IData1D& ys = *spectrum->GetData()->GetYData().Get();
        // The smallest x maps to column 0 and the largest to 1499; y is turned over, because rows
        // count downwards: the largest y lands on row 0, the smallest on row 899. Fractions are
        // cut off, so the middle of the x range, 749.5, becomes 749.
        const auto [x0, x1] = spectrum->GetMinMaxX();
        const auto [y0, y1] = spectrum->GetMinMaxY();
        std::vector<gdi::CPoint> points(kPoints);
        for (int i = 0; i < kPoints; ++i)
            points[static_cast<size_t>(i)] = {
                static_cast<int>((xs.Vector()[static_cast<size_t>(i)] - x0) / (x1 - x0) *
                                 (kWidth - 1)),
                static_cast<int>((y1 - ys.Vector()[static_cast<size_t>(i)]) / (y1 - y0) *
                                 (kHeight - 1))};
        gdi::CMemoryDC bitmap(nullptr, kWidth, kHeight);

        double bytes = 0;
        bool failed = false;
        suite::bench::RunAgainstReference(
            state, kPoints,
            [&] {
                STGMEDIUM stg;
                // Once a call has failed, the short circuit skips further calls; the failure is
                // reported after the loop.
                failed = failed || server->GetGraphic(p, kWidth, kHeight, &stg) != com::S_OK ||
                         !stg.hEnhMetaFile;
                if (stg.hEnhMetaFile) {
                    // With no buffer given, the call copies nothing and returns the size the
                    // metafile's bits would need.
                    bytes = gdi::GetEnhMetaFileBits(stg.hEnhMetaFile, 0, nullptr);
                    // The metafile belongs to the caller, so each run deletes its own; this and
                    // the size query count towards the graphic's time.
                    gdi::DeleteEnhMetaFile(stg.hEnhMetaFile);
                }
            },
            [&] { bitmap.Polyline(points.data(), kPoints); });
        if (failed)
            state.SkipWithError("no metafile");
        state.counters["emf_bytes"] = bytes;
        // The server is released while the document and frame still exist, and the application's
        // window pointer is cleared before the frame is destroyed.
        server = nullptr;
        app.m_pMainWnd = nullptr;
        frame->DestroyWindow();
    }
    // The library is unloaded only after the block above has ended and the application is gone,
    // since controls created from it need its code until then.
    dlclose(library);
    com::SetClassStore(previous);
}

} // namespace

// Manual time takes the worker's share alone from the shared loop, leaving out the polyline that
// runs in the same iteration.
BENCHMARK(BM_ReportSpectrumGraphic)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
