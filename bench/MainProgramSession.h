/*
 * Builds the program step by step in the constructor and hands out its document, main window and
 * automation object as public members. A library that does not load or a window that does not open
 * ends the constructor early, so a caller has to ask Ready() before using those members. The
 * destructor runs in either case and tests what was reached. Class store, headless mode and save
 * question are shared by the whole process, which is why the old store and question are kept in
 * members until the end.
 */
#pragma once
// The main program's document, main window and application object in this process, for the
// benchmarks of the automation objects: a private registry with the sample's parameter
// definition, headless boxes, the scale controls registered, a document from the program's
// template whose save questions answer No. Everything is taken down again in reverse.

#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include "app/Quantview/automation/AutoApplication.h"
#include "app/Quantview/document/QuantviewDoc.h"
#include "app/Quantview/frame/MainFrm.h"
#include "app/Quantview/program/QuantviewStartup.h"
#include "platform/com/Activation.h"
#include "platform/com/ClassStore.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/TempDir.h"
#include "tools/SampleRegistration.h"

#include <memory>

namespace suite::bench {

class MainProgramSession {
public:
    explicit MainProgramSession(benchmark::State& state)
        : registry_{"KORVANE_REGISTRY_DIR", dir / "registry"} {
        namespace ui = platform::ui;
        using namespace VEXA::PEAKORA;
        suite::tools::UseSampleParameterDefinition(dir / "definition.xml");
        ui::InitUi();
        ui::Headless::Enable(true);
        previous_ = platform::com::SetClassStore(nullptr);
        library_ = dlopen(SCALES_LIBRARY, RTLD_NOW);
        if (!library_) {
            state.SkipWithError("no scale controls");
            return;
        }
        reinterpret_cast<platform::com::HRESULT (*)()>(dlsym(library_, "DllRegisterServer"))();
        app_ = std::make_unique<CPeakoraApp>();
        app_->m_pszAppName = "Peakora";
        auto* docTemplate =
            new ui::CSingleDocTemplate(CMainFrame::kMenuResource, RUNTIME_CLASS(CQuantviewDoc),
                                       RUNTIME_CLASS(CMainFrame), nullptr);
        app_->AddDocTemplate(docTemplate);
        doc = dynamic_cast<CQuantviewDoc*>(docTemplate->OpenDocumentFile(nullptr));
        // A document that failed to open leaves doc null and with it frame, so the one test below
        // covers both.
        frame =
            doc ? dynamic_cast<CMainFrame*>(doc->GetViews().front()->GetParentFrame()) : nullptr;
        if (!frame) {
            state.SkipWithError("no main window");
            return;
        }
        app_->m_pMainWnd = frame;
        frame->ShowWindow(ui::SW_SHOW);
        // Saved only once a main window exists; the destructor takes a set frame as the sign that
        // there is a value to put back.
        savedAsk_ = CQuantviewDoc::s_AskForSave;
        CQuantviewDoc::s_AskForSave = [](const std::string&, bool) {
            return int{CQuantviewDoc::ANSWER_NO};
        };
        CSIApplication::CreateInstance(application);
    }
    ~MainProgramSession() {
        using namespace VEXA::PEAKORA;
        application.Reset();
        if (frame) {
            // The window closes before the saved function returns, so that a save question asked
            // on the way out still gets No.
            frame->SendMessage(platform::ui::WM_CLOSE);
            CQuantviewDoc::s_AskForSave = savedAsk_;
        }
        if (app_)
            app_->m_pMainWnd = nullptr;
        // The application goes before the library is closed: an object whose code lies in the
        // library needs it mapped until it is gone.
        app_.reset();
        platform::ui::Headless::Enable(false);
        if (library_)
            dlclose(library_);
        platform::com::SetClassStore(previous_);
    }
    MainProgramSession(const MainProgramSession&) = delete;
    MainProgramSession& operator=(const MainProgramSession&) = delete;

    bool Ready() const { return frame && application; }

    // Declared before registry_, whose path lies inside it, and so built before it and destroyed
    // after it.
    suite::test::TempDir dir;
    VEXA::PEAKORA::CQuantviewDoc* doc = nullptr;
    VEXA::PEAKORA::CMainFrame* frame = nullptr;
    platform::com::ComPtr<VEXA::PEAKORA::CSIApplication> application;

private:
    suite::test::ScopedEnv registry_;
    decltype(platform::com::SetClassStore(nullptr)) previous_{};
    void* library_ = nullptr;
    std::unique_ptr<VEXA::PEAKORA::CPeakoraApp> app_;
    decltype(VEXA::PEAKORA::CQuantviewDoc::s_AskForSave) savedAsk_;
};

} // namespace suite::bench
