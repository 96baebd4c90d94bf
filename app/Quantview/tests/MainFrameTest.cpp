// The main window as a person meets it: the sample analysis opened into the tree, the
// tabs and the mass list; a zoom box dragged and undone with Alt+Left; closing with the
// save question answered Yes, and the folder read again; the bar layout over a restart.
#include "app/Quantview/MainFrm.h"
#include "app/Quantview/ProfileTabWnd.h"
#include "app/Quantview/QuantviewApp.h"
#include "app/Quantview/QuantviewDoc.h"
#include "app/Quantview/SingleBaseView.h"

#include "analysis/AnalysisCore/AnalysisFile.h"
#include "analysis/AnalysisCore/PKAnalysis.h"
#include "analysis/AnalysisCore/WriteAnalysis.h"
#include "app/support/RegistryIO.h"
#include "foundation/KivWinGeneric/Registry.h"
#include "platform/com/Activation.h"
#include "platform/fs/FileSystem.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/PeptideSpectrum.h"
#include "tests/support/TempDir.h"
#include "tools/SampleAnalysis.h"
#include "tools/SampleDefinition.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

using namespace VEXA::PEAKORA;
using VEXA::KIV::WINGENERIC::CRegistryHelper;
using VEXA::PELT::CPELTPtr;
using VEXA::PELT::IAnalysis;
using VEXA::PELT::ISpectrum;
namespace ui = platform::ui;
using platform::gdi::CPoint;
using platform::gdi::CRect;

class MainFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(suite::tools::WriteSampleParameterDefinition(dir / "definition.xml"));
        CRegistryHelper::SetStringValue(CRegistryHelper::eLocalMachine, SUBKEY_VARTABDEFFILES,
                                        ENTRY_YOMBAVARTABDEFFILE,
                                        platform::fs::ToSystem(dir / "definition.xml"));
        ui::InitUi();
        ui::Headless::Enable(true);
        ui::Headless::Clear();
        previous = platform::com::SetClassStore(nullptr);
        library = dlopen(SCALES_LIBRARY, RTLD_NOW);
        ASSERT_TRUE(library) << dlerror();
        auto reg =
            reinterpret_cast<platform::com::HRESULT (*)()>(dlsym(library, "DllRegisterServer"));
        ASSERT_TRUE(reg && reg() == platform::com::S_OK);
        asked.clear();
        savedAsk = CQuantviewDoc::s_AskForSave;
        CQuantviewDoc::s_AskForSave = [this](const std::string& text, bool) {
            asked.push_back(text);
            return static_cast<int>(CQuantviewDoc::ANSWER_YES);
        };
        MakeFrame();
    }
    // The program's single-document template makes the document and the frame.
    void MakeFrame() {
        if (!docTemplate) {
            docTemplate =
                new ui::CSingleDocTemplate(CMainFrame::kMenuResource, RUNTIME_CLASS(CQuantviewDoc),
                                           RUNTIME_CLASS(CMainFrame), nullptr);
            app.AddDocTemplate(docTemplate);
        }
        ui::CDocument* made = docTemplate->OpenDocumentFile(nullptr);
        ASSERT_TRUE(made);
        doc = dynamic_cast<CQuantviewDoc*>(made);
        ASSERT_TRUE(doc);
        frame = dynamic_cast<CMainFrame*>(doc->GetViews().front()->GetParentFrame());
        ASSERT_TRUE(frame);
        app.m_pMainWnd = frame;
        frame->MoveWindow(0, 0, 1200, 800);
        frame->ShowWindow(ui::SW_SHOW);
        frame->RecalcLayout();
    }
    void TearDown() override {
        CDataWindow::SetOriginalMouseMode(CMouseStati::GetDefaultMode());
        if (frame && ui::IsWindow(handle = frame->m_hWnd)) {
            ui::Headless::PushDialogAnswer(ui::IDOK, std::to_string(CQuantviewDoc::ANSWER_NO));
            CQuantviewDoc::s_AskForSave = [](const std::string&, bool) {
                return static_cast<int>(CQuantviewDoc::ANSWER_NO);
            };
            frame->SendMessage(ui::WM_CLOSE);
        }
        CQuantviewDoc::s_AskForSave = savedAsk;
        app.m_pMainWnd = nullptr;
        ui::Headless::Enable(false);
        if (library)
            dlclose(library);
        platform::com::SetClassStore(previous);
    }

    // The sample analysis written to its folder and opened as File Open does.
    std::string OpenSample() {
        suite::test::PeptideSpectrumOptions options;
        options.points = 20000;
        options.peptides = 6;
        std::string error;
        EXPECT_TRUE(suite::tools::WriteSampleAnalysis(
            dir / "sample", suite::test::MakePeptideSpectrum(options), error))
            << error;
        const std::string fid = platform::fs::ToSystem(dir / "sample/1/fid");
        CWriteAnalysis::ToFile(CReadAnalysis::FromFile(fid));
        doc->OpenAnalysis(fid);
        return fid;
    }
    CDataWindow* Overlay() {
        auto* view = dynamic_cast<CSingleBaseView*>(frame->GetProfileTab()->GetView(0));
        return view ? view->GetSingleDataWindow() : nullptr;
    }
    std::pair<double, double> XRange(CDataWindow* w) {
        double a = 0, b = 0;
        w->GetTransformX()->GetSourceRange(a, b);
        return {a, b};
    }
    CRect RectIn(ui::CWnd* child) {
        CRect r;
        child->GetWindowRect(&r);
        frame->ScreenToClient(&r);
        return r;
    }
    void Mouse(ui::CWnd* w, QEvent::Type type, CPoint p, Qt::MouseButton button,
               Qt::MouseButtons held, Qt::KeyboardModifiers modifiers = {}) {
        QWidget* widget = w->GetQWidget();
        const QPointF local(p.x, p.y);
        QMouseEvent e(type, local, widget->mapToGlobal(local), button, held, modifiers);
        QApplication::sendEvent(widget, &e);
    }
    void Drag(ui::CWnd* w, CPoint from, CPoint to) {
        Mouse(w, QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
        Mouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        Mouse(w, QEvent::MouseMove, CPoint((from.x + to.x) / 2, (from.y + to.y) / 2), Qt::NoButton,
              Qt::LeftButton);
        Mouse(w, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        Mouse(w, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }
    // A key as the message loop gives it to the program: the main window's translation
    // first.
    void Key(ui::CWnd* w, ui::UINT message, ui::UINT key) {
        ui::MSG msg{w->m_hWnd, message, key, 0};
        if (!app.PreTranslateMessage(&msg))
            w->SendMessage(message, key, 0);
    }

    suite::test::TempDir dir;
    suite::test::ScopedEnv registry{"KORVANE_REGISTRY_DIR", dir / "registry"};
    std::shared_ptr<platform::com::IClassStore> previous;
    void* library = nullptr;
    CQuantviewApp app;
    ui::CSingleDocTemplate* docTemplate = nullptr;
    // Both delete themselves when the window closes.
    CQuantviewDoc* doc = nullptr;
    CMainFrame* frame = nullptr;
    ui::HWND handle = nullptr;
    std::vector<std::string> asked;
    std::function<int(const std::string&, bool)> savedAsk;
};

TEST_F(MainFrameTest, OpensTheSampleWithBarsTabsStatusBarAndCaption) {
    EXPECT_EQ(frame->GetWindowClassName(), "Peakora");
    EXPECT_EQ(frame->GetWindowText(), "Peakora") << "no analysis: the program name alone";

    // Tree on the left, mass list on the right, the tab window between, status bar below.
    CAnalysisListBar& tree = frame->GetAnalysisListBarWnd();
    CMassListWnd& list = frame->GetMassListWnd();
    CProfileTabWnd* tab = frame->GetProfileTab();
    ASSERT_TRUE(tab && tab->m_hWnd);
    EXPECT_EQ(tab->GetDlgCtrlID(), static_cast<int>(ui::AFX_IDW_PANE_FIRST));
    for (ui::CWnd* w :
         {static_cast<ui::CWnd*>(&tree), static_cast<ui::CWnd*>(&list), static_cast<ui::CWnd*>(tab),
          static_cast<ui::CWnd*>(&frame->GetStatusBar())})
        EXPECT_TRUE(w->IsWindowVisible());
    const CRect t = RectIn(&tree), c = RectIn(tab), m = RectIn(&list),
                s = RectIn(&frame->GetStatusBar());
    EXPECT_LE(t.right, c.left);
    EXPECT_LE(c.right, m.left);
    EXPECT_GT(c.Width(), 300);
    EXPECT_GT(c.Height(), 300);
    EXPECT_LE(c.bottom, s.top);
    EXPECT_EQ(frame->GetStatusBar().GetCount(), 6);
    ui::UINT id = 0, style = 0;
    int width = 0, width2 = 0;
    frame->GetStatusBar().GetPaneInfo(1, id, style, width);
    frame->GetStatusBar().GetPaneInfo(4, id, style, width2);
    EXPECT_EQ(width * 16, width2 * 40) << "method pane 40, x pane 16 characters";

    // Menu resource 5: the eleven menu-bar entries in order.
    ui::CMenu* menu = frame->GetMenu();
    ASSERT_TRUE(menu);
    std::vector<std::string> titles;
    for (int i = 0; i < static_cast<int>(menu->GetMenuItemCount()); ++i)
        titles.push_back(menu->GetMenuString(static_cast<ui::UINT>(i), ui::MF_BYPOSITION));
    EXPECT_EQ(titles, (std::vector<std::string>{"&File", "&Edit", "Mass &List", "&Process",
                                                "&Calibrate", "&Method", "Z&OLT", "&View", "&Tools",
                                                "&Window", "&Help"}));

    const std::string fid = OpenSample();
    CDataDescriptorArray analyses;
    ASSERT_TRUE(tree.GetAllAnalyses(analyses));
    EXPECT_EQ(analyses.GetSize(), 1);
    ASSERT_FALSE(doc->GetTitle().empty());
    EXPECT_EQ(frame->GetWindowText(), "Peakora - " + doc->GetTitle());
    frame->SetWindowText("Untitled - Something else");
    EXPECT_EQ(frame->GetWindowText(), "Peakora - " + doc->GetTitle())
        << "the framework's text never shows";

    ASSERT_EQ(tab->GetTabWnd().GetTabCount(), 3);
    EXPECT_EQ(tab->GetTabWnd().GetTabLabel(0), "Overlaid");
    CDataWindow* overlay = Overlay();
    ASSERT_TRUE(overlay);
    CDataDescriptorArray shown;
    overlay->GetDisplayedData(shown);
    EXPECT_EQ(shown.GetSize(), 1);
    EXPECT_TRUE(overlay->IsWindowVisible());

    // The status bar's panes as the data window writes them.
    frame->SetStatusBarValues(1234.5678, 98.765, 3);
    frame->SetStatusBarMethodName("Peptides");
    EXPECT_EQ(frame->GetStatusBar().GetPaneText(CMainFrame::ePaneX), "x = 1234.568");
    EXPECT_EQ(frame->GetStatusBar().GetPaneText(CMainFrame::ePaneY), "y = 98.77");
    EXPECT_EQ(frame->GetStatusBar().GetPaneText(CMainFrame::ePaneMethod), "Peptides");
    frame->ClearStatusBarValues();
    EXPECT_EQ(frame->GetStatusBar().GetPaneText(CMainFrame::ePaneX), "");
    std::string x, y;
    frame->GetStatusBarValues(x, y);
    EXPECT_EQ(x, "x = 1234.568") << "the remembered texts stay";
}

TEST_F(MainFrameTest, ZoomBoxThenAltLeftUndoesAndClosingSavesOnYes) {
    const std::string fid = OpenSample();
    CDataWindow* overlay = Overlay();
    ASSERT_TRUE(overlay);
    const auto before = XRange(overlay);
    CRect r;
    overlay->GetClientRect(&r);
    // The Zoom command's mouse mode, then a box.
    CDataWindow::SetOriginalMouseMode(CMouseStati::eZoomXY);
    Drag(overlay, CPoint(r.Width() / 3, r.Height() / 3), CPoint(r.Width() / 2, r.Height() / 2));
    const auto zoomed = XRange(overlay);
    EXPECT_LT(zoomed.second - zoomed.first, (before.second - before.first) * 0.5)
        << "the x scale narrows to the box";

    // Alt+Left reaches the frame through the view's key table and undoes the zoom.
    overlay->SetFocus();
    Key(overlay, ui::WM_SYSKEYDOWN, ui::VK_LEFT);
    const auto undone = XRange(overlay);
    EXPECT_NEAR(undone.first, before.first, 1e-6 * (before.second - before.first));
    EXPECT_NEAR(undone.second, before.second, 1e-6 * (before.second - before.first));
    Key(overlay, ui::WM_SYSKEYDOWN, ui::VK_RIGHT);
    EXPECT_NEAR(XRange(overlay).first, zoomed.first, 1e-6 * (before.second - before.first))
        << "Alt+Right redoes it";

    // A change to the analysis: peaks found; closing asks and saves on Yes.
    CPELTPtr<IPKAnalysis> analysis(doc->GetAnalysisByFileName(fid));
    ASSERT_TRUE(analysis);
    CPELTPtr<ISpectrum> raw = analysis->GetItem(0);
    CPELTPtr<ISpectrum> found = analysis->MassListFind(raw, 0.0, 0.0, 0.0, 0.0);
    ASSERT_TRUE(found && found->GetPeakList());
    const size_t peaks = found->GetPeakList()->GetSize();
    ASSERT_GT(peaks, 0u);
    analysis = nullptr;
    raw = nullptr;
    found = nullptr;
    handle = frame->m_hWnd;
    frame->SendMessage(ui::WM_CLOSE);
    EXPECT_EQ(asked.size(), 1u) << "the save question";
    ASSERT_FALSE(ui::IsWindow(handle)) << "the window closed";
    frame = nullptr;

    const CPELTPtr<IAnalysis> again = CReadAnalysis::FromFile(fid);
    ASSERT_TRUE(again);
    size_t most = 0;
    for (size_t i = 0; i < again->GetSize(); ++i) {
        CPELTPtr<ISpectrum> s = again->GetItem(static_cast<uint32_t>(i));
        if (s && s->GetPeakList())
            most = std::max<size_t>(most, s->GetPeakList()->GetSize());
    }
    EXPECT_EQ(most, peaks) << "the found peaks were saved";
}

TEST_F(MainFrameTest, BarLayoutComesBackAfterARestart) {
    frame->ShowControlBar(&frame->GetMassListWnd(), ui::FALSE, ui::FALSE);
    frame->Close(true);
    MakeFrame();
    EXPECT_FALSE(frame->GetMassListWnd().IsWindowVisible()) << "hidden as it was left";
    EXPECT_TRUE(frame->GetAnalysisListBarWnd().IsWindowVisible());

    // Close(false), as the automation's Quit does, keeps the last run's layout.
    frame->ShowControlBar(&frame->GetMassListWnd(), ui::TRUE, ui::FALSE);
    frame->Close(false);
    MakeFrame();
    EXPECT_FALSE(frame->GetMassListWnd().IsWindowVisible());
}

} // namespace
