// The main program's start on a 1e6-point analysis: the main window made by the
// single-document template, the folder opened into it and the spectrum view's first
// paint. The reference is the headless open of the same folder (CReadAnalysis, no
// windows), so the ratio is what the windows add to reading the analysis. The windows
// run on the offscreen platform unless QT_QPA_PLATFORM names another.
#include "bench/ReferenceRatio.h"

#include "analysis/AnalysisCore/AnalysisFile.h"
#include "app/Quantview/document/QuantviewDoc.h"
#include "app/Quantview/frame/MainFrm.h"
#include "app/Quantview/program/QuantviewApp.h"
#include "app/Quantview/views/DataWindow.h"
#include "app/Quantview/views/ProfileTabWnd.h"
#include "app/Quantview/views/SingleBaseView.h"
#include "app/support/RegistryIO.h"
#include "foundation/KivWinGeneric/Registry.h"
#include "platform/com/Activation.h"
#include "platform/fs/FileSystem.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/PeptideSpectrum.h"
#include "tests/support/TempDir.h"
#include "tools/SampleAnalysis.h"
#include "tools/SampleDefinition.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

using namespace VEXA::PEAKORA;
namespace ui = platform::ui;
using Clock = std::chrono::steady_clock;

// Counts the paint events a widget receives.
class PaintWatch : public QObject {
public:
    int painted = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            ++painted;
        return false;
    }
};

// The program's setting once per run: a private registry with the sample's parameter
// definition, the axis-scale controls registered, the toolkit up, no boxes shown.
struct Platform {
    // Before the application object, which starts the toolkit.
    Platform() { setenv("QT_QPA_PLATFORM", "offscreen", 0); }
};

struct Program {
    Program() {
        setenv("KORVANE_REGISTRY_DIR", (dir / "registry").c_str(), 1);
        suite::tools::WriteSampleParameterDefinition(dir / "definition.xml");
        VEXA::KIV::WINGENERIC::CRegistryHelper::SetStringValue(
            VEXA::KIV::WINGENERIC::CRegistryHelper::eLocalMachine, SUBKEY_VARTABDEFFILES,
            ENTRY_YOMBAVARTABDEFFILE, platform::fs::ToSystem(dir / "definition.xml"));
        suite::test::PeptideSpectrumOptions options;
        options.points = 1000000;
        std::string error;
        if (!suite::tools::WriteSampleAnalysis(dir / "sample",
                                               suite::test::MakePeptideSpectrum(options), error))
            throw std::runtime_error(error);
        fid = platform::fs::ToSystem(dir / "sample/1/fid");
        ui::InitUi();
        ui::Headless::Enable(true);
        platform::com::SetClassStore(nullptr);
        void* scales = dlopen(SCALES_LIBRARY, RTLD_NOW);
        auto reg =
            scales
                ? reinterpret_cast<platform::com::HRESULT (*)()>(dlsym(scales, "DllRegisterServer"))
                : nullptr;
        if (!reg || reg() != platform::com::S_OK)
            throw std::runtime_error("the axis-scale controls are not registered");
        CQuantviewDoc::s_AskForSave = [](const std::string&, bool) {
            return static_cast<int>(CQuantviewDoc::ANSWER_NO);
        };
        docTemplate =
            new ui::CSingleDocTemplate(CMainFrame::kMenuResource, RUNTIME_CLASS(CQuantviewDoc),
                                       RUNTIME_CLASS(CMainFrame), nullptr);
        app.AddDocTemplate(docTemplate);
    }

    // The window made, the folder opened, and the spectrum view painted once.
    CMainFrame* Start() {
        auto* doc = dynamic_cast<CQuantviewDoc*>(docTemplate->OpenDocumentFile(nullptr));
        auto* frame =
            doc ? dynamic_cast<CMainFrame*>(doc->GetViews().front()->GetParentFrame()) : nullptr;
        if (!frame)
            throw std::runtime_error("no main window");
        app.m_pMainWnd = frame;
        frame->MoveWindow(0, 0, 1200, 800);
        frame->ShowWindow(ui::SW_SHOW);
        doc->OpenAnalysis(fid);
        auto* view = dynamic_cast<CSingleBaseView*>(frame->GetProfileTab()->GetView(0));
        CDataWindow* spectrum = view ? view->GetSingleDataWindow() : nullptr;
        if (!spectrum)
            throw std::runtime_error("no spectrum view");
        PaintWatch watch;
        spectrum->GetQWidget()->installEventFilter(&watch);
        const auto until = Clock::now() + std::chrono::seconds(60);
        while (watch.painted == 0 && Clock::now() < until)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        spectrum->GetQWidget()->removeEventFilter(&watch);
        if (watch.painted == 0)
            throw std::runtime_error("the spectrum view was never painted");
        return frame;
    }

    void Close(CMainFrame* frame) {
        frame->Close(false);
        app.m_pMainWnd = nullptr;
        QApplication::processEvents();
    }

    Platform platform;
    suite::test::TempDir dir;
    std::string fid;
    CQuantviewApp app;
    ui::CSingleDocTemplate* docTemplate = nullptr;
};

Program& TheProgram() {
    static Program program;
    return program;
}

void BM_StartToFirstPaint(benchmark::State& state) {
    Program& program = TheProgram();
    // The loop of RunAgainstReference, with the window's closing left out of the time.
    double workerSeconds = 0.0, referenceSeconds = 0.0;
    for (auto _ : state) {
        const auto start = Clock::now();
        CMainFrame* frame = program.Start();
        const auto painted = Clock::now();
        program.Close(frame);
        const auto headless = Clock::now();
        benchmark::DoNotOptimize(CReadAnalysis::FromFile(program.fid));
        const auto end = Clock::now();
        const double workerTime = std::chrono::duration<double>(painted - start).count();
        workerSeconds += workerTime;
        referenceSeconds += std::chrono::duration<double>(end - headless).count();
        state.SetIterationTime(workerTime);
    }
    state.SetItemsProcessed(state.iterations() * 1000000);
    state.counters["ratio"] = referenceSeconds > 0.0 ? workerSeconds / referenceSeconds : 0.0;
}

} // namespace

BENCHMARK(BM_StartToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
