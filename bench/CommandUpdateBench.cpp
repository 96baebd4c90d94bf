// One idle update pass of the main frame with 20 open analyses of 10 spectra each: the
// frame's idle message to itself and its bars (toolbar buttons, status panes) and every
// item of every menu-bar pop-up asked for its state through the command routing, as
// opening the pop-up does. The command objects' rules read the analysis tree and resolve
// its keys in the document. The reference of the same run makes the same tree and
// document queries in a plain row, without menus, routing or command objects. Items are
// the menu items and buttons updated.
#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <QApplication>

#include <functional>
#include <vector>

#include "analysis/AnalysisCore/AnalysisFile.h"
#include "analysis/AnalysisCore/PKAnalysis.h"
#include "app/Quantview/document/QuantviewDoc.h"
#include "app/Quantview/frame/MainFrm.h"
#include "app/Quantview/program/QuantviewApp.h"
#include "app/Quantview/views/AnalysisListBar.h"
#include "bench/ReferenceRatio.h"
#include "platform/com/Activation.h"
#include "platform/fs/FileSystem.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/PeptideSpectrum.h"
#include "tests/support/TempDir.h"
#include "tools/SampleAnalysis.h"
#include "tools/SampleRegistration.h"

namespace {

using namespace VEXA::PEAKORA;
using VEXA::PELT::CPELTPtr;
using VEXA::PELT::ISpectrum;
namespace ui = platform::ui;

constexpr int kAnalyses = 20;
constexpr int kSpectraPerAnalysis = 10;

// The pop-ups of a menu, depth first (what a person opens).
void CollectPopups(ui::CMenu* menu, std::vector<ui::CMenu*>& out) {
    for (ui::UINT i = 0; i < menu->GetMenuItemCount(); ++i)
        if (ui::CMenu* sub = menu->GetSubMenu(static_cast<int>(i))) {
            out.push_back(sub);
            CollectPopups(sub, out);
        }
}

int64_t CountItems(const std::vector<ui::CMenu*>& popups) {
    int64_t items = 0;
    for (ui::CMenu* popup : popups)
        for (ui::UINT i = 0; i < popup->GetMenuItemCount(); ++i) {
            const ui::UINT id = popup->GetMenuItemID(static_cast<int>(i));
            if (id != 0 && id != static_cast<ui::UINT>(-1))
                ++items;
        }
    return items;
}

void BM_IdleUpdatePass(benchmark::State& state) {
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
        auto* docTemplate =
            new ui::CSingleDocTemplate(CMainFrame::kMenuResource, RUNTIME_CLASS(CQuantviewDoc),
                                       RUNTIME_CLASS(CMainFrame), nullptr);
        app.AddDocTemplate(docTemplate);
        auto* doc = dynamic_cast<CQuantviewDoc*>(docTemplate->OpenDocumentFile(nullptr));
        auto* frame =
            doc ? dynamic_cast<CMainFrame*>(doc->GetViews().front()->GetParentFrame()) : nullptr;
        if (!frame) {
            state.SkipWithError("no main frame");
            return;
        }
        app.m_pMainWnd = frame;
        frame->MoveWindow(0, 0, 1200, 800);
        frame->ShowWindow(ui::SW_SHOW);
        CQuantviewDoc::s_AskForSave = [](const std::string&, bool) {
            return static_cast<int>(CQuantviewDoc::ANSWER_NO);
        };

        suite::test::PeptideSpectrumOptions options;
        options.points = 2000;
        options.peptides = 3;
        for (int i = 0; i < kAnalyses; ++i) {
            const std::string name = "run" + std::to_string(i);
            std::string error;
            suite::tools::WriteSampleAnalysis(dir / name, suite::test::MakePeptideSpectrum(options),
                                              error);
            const std::string fid = platform::fs::ToSystem(dir / (name + "/1/fid"));
            doc->OpenAnalysis(fid);
            const CPELTPtr<IPKAnalysis> analysis(doc->GetAnalysisByFileName(fid));
            // Each smoothing of the raw spectrum adds a child (a raw one is never
            // processed in place).
            const CPELTPtr<ISpectrum> raw = analysis->GetItem(0);
            for (int tries = 0;
                 tries < kSpectraPerAnalysis && analysis->GetSize() < kSpectraPerAnalysis; ++tries)
                analysis->SmoothSpectrum(raw);
            frame->GetAnalysisListBarWnd().UpdateAnalysis(CPELTPtr<VEXA::PELT::IAnalysis>(analysis),
                                                          false);
        }
        CAnalysisListBar& tree = frame->GetAnalysisListBarWnd();
        CDataDescriptorArray all;
        tree.GetAllAnalyses(all);
        int spectra = 0;
        for (const CDataDescriptor& key : all)
            spectra += static_cast<int>(doc->GetAnalysis(key)->GetSize());
        if (all.GetSize() != kAnalyses || spectra != kAnalyses * kSpectraPerAnalysis) {
            state.SkipWithError("the analyses are not open as planned");
            return;
        }
        // Two analyses selected, as while working.
        CDataDescriptorArray selected;
        selected.Add(all[0]);
        selected.Add(all[kAnalyses - 1]);
        tree.DeSelectCurrentSelection();
        tree.SelectItems(selected);
        tree.SelectionChanged();
        QApplication::processEvents();

        std::vector<ui::CMenu*> popups;
        CollectPopups(frame->GetMenu(), popups);
        std::vector<ui::CToolBar*> bars;
        for (ui::CControlBar* bar : frame->GetControlBars())
            if (auto* toolbar = dynamic_cast<ui::CToolBar*>(bar))
                bars.push_back(toolbar);
        int64_t items = CountItems(popups);
        for (ui::CToolBar* bar : bars)
            items += bar->GetCount();

        double sink = 0.0;
        suite::bench::RunAgainstReference(
            state, items,
            [&] {
                frame->SendMessage(ui::WM_IDLEUPDATECMDUI, ui::TRUE, 0);
                frame->SendMessageToDescendants(ui::WM_IDLEUPDATECMDUI, ui::TRUE, 0, ui::TRUE);
                for (ui::CMenu* popup : popups)
                    popup->UpdateCommandUI(frame, ui::TRUE);
            },
            [&] {
                // The tree and document queries of the rules that decide in this pass
                // (Close, Close All, Save, Save All, Save As, Properties), in a plain row.
                CDataDescriptorArray keys;
                sink += tree.IsAnyAnalysisSelected(false) ? 1.0 : 0.0;
                sink += static_cast<double>(doc->GetAnalyses()->GetSize());
                tree.GetAllSelectedAnalyses(keys);
                for (const CDataDescriptor& key : keys)
                    sink += doc->GetAnalysis(key) ? 1.0 : 0.0;
                keys.RemoveAll();
                tree.GetAllAnalyses(keys);
                for (const CDataDescriptor& key : keys)
                    sink += doc->GetAnalysis(key) ? 1.0 : 0.0;
                sink += doc->GetSelectedAnalysis() ? 1.0 : 0.0;
                sink += tree.IsOnlyOneAnalysisSelected(false) ? 1.0 : 0.0;
                // The rules of the edit, processing, calibration, fragment-segment and view
                // commands: the selected analyses and spectra, the spectra's peak lists,
                // whether an analysis holds processing results, the kind of each selected
                // analysis (five commands ask), the buffer and the displayed spectra.
                CDataDescriptorArray spectra, analyses;
                tree.GetAllSelectedItems(analyses, CAnalysisListBar::kAnalyses, nullptr, false);
                tree.GetAllSelectedItems(spectra, CAnalysisListBar::kSpectra, nullptr, false);
                for (int i = 0; i < 4; ++i)
                    sink += tree.IsAnySpectrumSelected(false) ? 1.0 : 0.0;
                for (const CDataDescriptor& key : spectra) {
                    const CPELTPtr<ISpectrum> spectrum = doc->GetSpectrum(key);
                    sink += spectrum && spectrum->GetPeakList() ? 1.0 : 0.0;
                }
                keys.RemoveAll();
                tree.GetAllSelectedAnalyses(keys);
                for (const CDataDescriptor& key : keys) {
                    const CPELTPtr<VEXA::PELT::IAnalysis> analysis = doc->GetAnalysis(key);
                    for (const CPELTPtr<ISpectrum>& spectrum : analysis->Vector())
                        sink += spectrum->GetParentSpectrum() ? 1.0 : 0.0;
                    for (int i = 0; i < 5; ++i)
                        sink += static_cast<double>(
                            CPELTPtr<IPKAnalysis>(analysis)->GetTypeOfSpectra());
                }
                sink += doc->GetCalibrationBuffer().IsEmpty() ? 1.0 : 0.0;
                sink += static_cast<double>(doc->GetProfileDescriptors().GetSize());
                spectra.RemoveAll();
                tree.GetAllSelectedSpectra(spectra, 1);
                sink += static_cast<double>(spectra.GetSize());
                benchmark::DoNotOptimize(sink);
            });
        state.counters["menu_items"] = static_cast<double>(CountItems(popups));
        state.counters["toolbars"] = static_cast<double>(bars.size());
        frame->SendMessage(ui::WM_CLOSE);
        app.m_pMainWnd = nullptr;
    }
    dlclose(library);
    platform::com::SetClassStore(previous);
}

} // namespace

BENCHMARK(BM_IdleUpdatePass)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(200);
