// The main window as a person meets it: the sample analysis opened into the tree, the
// tabs and the mass list; a zoom box dragged and undone with Alt+Left; closing with the
// save question answered Yes, and the folder read again; the bar layout over a restart;
// and every menu item, toolbar button and key walked to the handler of its command.
#include "app/Quantview/document/QuantviewDoc.h"
#include "app/Quantview/frame/MainFrm.h"
#include "app/Quantview/frame/QuantviewToolBars.h"
#include "app/Quantview/program/QuantviewApp.h"
#include "app/Quantview/program/SubclassWnd.h"
#include "app/Quantview/tests/FrameTestSupport.h"
#include "app/Quantview/tests/ScaleControls.h"
#include "app/Quantview/views/ProfileTabWnd.h"
#include "app/Quantview/views/SingleBaseView.h"

#include "analysis/AnalysisCore/AnalysisFile.h"
#include "analysis/AnalysisCore/ColorManager.h"
#include "analysis/AnalysisCore/ColorObject.h"
#include "analysis/AnalysisCore/PKAnalysis.h"
#include "analysis/AnalysisCore/WriteAnalysis.h"
#include "app/support/RegistryIO.h"
#include "foundation/KivWinGeneric/Registry.h"
#include "platform/com/Activation.h"
#include "platform/fs/FileSystem.h"
#include "platform/ui/Application.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/CursorPos.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Internals.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/PeptideSpectrum.h"
#include "tests/support/TempDir.h"
#include "tools/SampleAnalysis.h"
#include "tools/SampleDefinition.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>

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
        ASSERT_TRUE(suite::frames::RegisterDefinition(dir.path()));
        ui::InitUi();
        ui::Headless::Enable(true);
        ui::Headless::Clear();
        // Each test starts with no key held and no end of the run asked, whatever the one
        // before it left.
        ui::detail::ForgetInputState();
        while (EndRun()) {
        }
        ASSERT_TRUE(scales.Register());
        asked.clear();
        savedAsk = CQuantviewDoc::s_AskForSave;
        CQuantviewDoc::s_AskForSave = [this](const std::string& text, bool) {
            asked.push_back(text);
            return static_cast<int>(CQuantviewDoc::ANSWER_YES);
        };
        MakeFrame();
    }
    // A closed main window asks the message loop to end: the program's loop ends as it
    // would (true), or goes idle once and stops (false). Each closing asks once.
    static bool EndRun() {
        ui::CMessageLoop loop;
        loop.Run([&loop](long) {
            loop.EndLoop(0);
            return ui::FALSE;
        });
        return loop.quitRequested();
    }
    // The program's single-document template makes the document and the frame.
    void MakeFrame() {
        ASSERT_TRUE(suite::frames::MakeTemplateFrame(app, docTemplate, doc, frame, 1200, 800));
        // The active window, as a person's new main window is; a window made after another
        // one closed in the same run is not activated by itself, and focus goes nowhere.
        frame->GetQWidget()->activateWindow();
        QApplication::processEvents();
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
        scales.Release();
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

    // Runs the action on the modal window of the type once the message loop shows it
    // (given up after a generous while, so that a missing window fails the test).
    template <class Window, class Action>
    static void
    WhenModal(Action action,
              std::chrono::steady_clock::time_point until = std::chrono::steady_clock::now() +
                                                            std::chrono::seconds(60)) {
        QTimer::singleShot(0, [action, until] {
            if (auto* w = dynamic_cast<Window*>(
                    platform::ui::detail::WindowOfWidget(QApplication::activeModalWidget())))
                action(w);
            else if (std::chrono::steady_clock::now() < until)
                WhenModal<Window>(action, until);
        });
    }
    // The command states as the idle turn of the message loop sets them.
    void Idle() { app.OnIdle(0); }
    ui::CToolBar* Bar(ui::UINT id) { return frame->GetToolBarManager().GetToolBar(id); }

    suite::test::TempDir dir;
    suite::test::ScopedEnv registry{"KORVANE_REGISTRY_DIR", dir / "registry"};
    suite::frames::ScaleControls scales;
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
    EXPECT_EQ(width,
              40 * QFontMetrics(frame->GetStatusBar().GetQWidget()->font()).averageCharWidth())
        << "in average characters of the bar's font";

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
    // A toolbar hidden and another one's buttons changed, as the customisation does.
    frame->ShowControlBar(Bar(0xE804), ui::FALSE, ui::FALSE);
    const std::vector<ui::UINT> tools{1142, 1140, 0, 1144};
    ASSERT_TRUE(frame->GetToolBarManager().SetBarButtons(0xE808, tools));
    frame->GetToolBarManager().EnableLargeButtons(ui::TRUE);
    frame->Close(true);
    MakeFrame();
    EXPECT_FALSE(frame->GetMassListWnd().IsWindowVisible()) << "hidden as it was left";
    EXPECT_TRUE(frame->GetAnalysisListBarWnd().IsWindowVisible());
    EXPECT_FALSE(Bar(0xE804)->IsWindowVisible()) << "the Edit toolbar stays hidden";
    EXPECT_TRUE(Bar(0xE805)->IsWindowVisible());
    EXPECT_EQ(Bar(0xE808)->GetButtons(), tools);
    EXPECT_TRUE(frame->GetToolBarManager().IsLargeButtons());
    EXPECT_TRUE(Bar(0xE808)->HasButtonImage(1144)) << "large images too";

    // Close(false), as the automation's Quit does, keeps the last run's layout.
    frame->ShowControlBar(&frame->GetMassListWnd(), ui::TRUE, ui::FALSE);
    frame->Close(false);
    MakeFrame();
    EXPECT_FALSE(frame->GetMassListWnd().IsWindowVisible());
}

TEST_F(MainFrameTest, SevenToolbarsAlongTheTopWithImagesAndCommandStates) {
    const std::vector<ui::UINT> ids{0xE800, 0xE804, 0xE805, 0xE806, 0xE807, 0xE808, 0xE809};
    const std::vector<std::string> titles{"File", "Edit",  "Process", "Method",
                                          "View", "Tools", "Window"};
    const auto& bars = frame->GetToolBarManager().GetToolBars();
    ASSERT_EQ(bars.size(), ids.size());
    const CRect client = RectIn(frame->GetProfileTab());
    for (size_t i = 0; i < bars.size(); ++i) {
        SCOPED_TRACE(titles[i]);
        ui::CToolBar* bar = bars[i];
        EXPECT_EQ(static_cast<ui::UINT>(bar->GetDlgCtrlID()), ids[i]);
        EXPECT_EQ(bar->GetWindowText(), titles[i]);
        const tagToolBarSet& set = ToolBarConfiguration()[i];
        EXPECT_EQ(bar->GetButtons(),
                  std::vector<ui::UINT>(set.defaults.begin(), set.defaults.end()));
        EXPECT_EQ(bar->GetDockSite(), ui::AFX_IDW_DOCKBAR_TOP);
        EXPECT_TRUE(bar->IsWindowVisible());
        const CRect r = RectIn(bar);
        EXPECT_LE(r.bottom, client.top) << "above the spectrum views";
        EXPECT_GT(r.Width(), 0);
        // Every button is shown with its picture, the grey around it cut out.
        for (QToolButton* b : bar->GetQWidget()->findChildren<QToolButton*>()) {
            EXPECT_TRUE(b->isVisible());
            const QImage image = b->icon().pixmap(16, 15).toImage();
            ASSERT_FALSE(image.isNull());
            int opaque = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    opaque += qAlpha(image.pixel(x, y)) == 255;
            EXPECT_GT(opaque, 12) << "a picture";
            EXPECT_LT(opaque, image.width() * image.height() - 20) << "with its background cut out";
        }
        // Every command the customisation offers has its picture in both sizes.
        const std::vector<ui::UINT> full(set.fullSet.begin(), set.fullSet.end());
        ASSERT_TRUE(frame->GetToolBarManager().SetBarButtons(ids[i], full));
        for (bool large : {false, true}) {
            bar->SetLargeButtons(large);
            for (ui::UINT id : full) {
                if (id) {
                    EXPECT_TRUE(bar->HasButtonImage(id)) << id << (large ? " large" : " small");
                }
            }
        }
        bar->SetLargeButtons(ui::FALSE);
    }
    // Side by side in table order; a narrow window starts new rows, nothing overlaps.
    for (size_t i = 1; i < bars.size(); ++i) {
        EXPECT_EQ(RectIn(bars[i]).top, RectIn(bars[0]).top);
        EXPECT_GE(RectIn(bars[i]).left, RectIn(bars[i - 1]).right);
    }
    frame->MoveWindow(0, 0, 300, 600);
    frame->RecalcLayout();
    const CRect narrowClient = RectIn(frame->GetProfileTab());
    for (size_t i = 1; i < bars.size(); ++i) {
        const CRect a = RectIn(bars[i - 1]), b = RectIn(bars[i]);
        EXPECT_TRUE(b.top >= a.bottom || (b.top == a.top && b.left >= a.right)) << i;
        EXPECT_LE(b.right, 300);
        EXPECT_LE(b.bottom, narrowClient.top);
    }
    EXPECT_GT(RectIn(bars.back()).top, RectIn(bars.front()).top) << "more than one row";
    frame->MoveWindow(0, 0, 1200, 800);

    // The command page offers the full sets under the toolbar names.
    const auto& groups = frame->GetToolBarManager().GetButtonGroups();
    ASSERT_EQ(groups.size(), titles.size());
    for (size_t i = 0; i < groups.size(); ++i) {
        EXPECT_EQ(groups[i].name, titles[i]);
        EXPECT_EQ(groups[i].ids.size(), ToolBarConfiguration()[i].fullSet.size());
    }
    frame->GetToolBarManager().ResetToDefaults();

    // Tooltips are the commands' short names.
    EXPECT_EQ(Bar(0xE805)->GetToolTipText(1040), "Find Mass List");
    EXPECT_EQ(Bar(0xE800)->GetToolTipText(57601), "Open");
    // Without a tip of its own a button shows its menu text.
    EXPECT_EQ(Bar(0xE807)->GetToolTipText(1128), "Undo Zoom");
    EXPECT_EQ(Bar(0xE809)->GetToolTipText(1200), "Analysis List");
    EXPECT_EQ(Bar(0xE800)->GetToolTipText(57607), "Print");

    // The buttons follow their commands' update handlers.
    Idle();
    ui::CToolBar* view = Bar(0xE807);
    ui::CToolBar* window = Bar(0xE809);
    EXPECT_FALSE(view->IsButtonEnabled(1128)) << "nothing to undo";
    EXPECT_FALSE(Bar(0xE800)->IsButtonEnabled(57607)) << "no handler yet: disabled";
    EXPECT_TRUE(window->IsButtonEnabled(1202));
    EXPECT_TRUE(window->IsButtonChecked(1202)) << "the mass list is shown";
    OpenSample();
    CDataWindow* overlay = Overlay();
    ASSERT_TRUE(overlay);
    const auto before = XRange(overlay);
    CRect r;
    overlay->GetClientRect(&r);
    CDataWindow::SetOriginalMouseMode(CMouseStati::eZoomXY);
    Drag(overlay, CPoint(r.Width() / 3, r.Height() / 3), CPoint(r.Width() / 2, r.Height() / 2));
    Idle();
    ASSERT_TRUE(view->IsButtonEnabled(1128)) << "a zoom to undo";
    EXPECT_TRUE(view->PressButton(1128));
    EXPECT_NEAR(XRange(overlay).second, before.second, 1e-6 * (before.second - before.first));
    Idle();
    EXPECT_TRUE(view->IsButtonEnabled(1127)) << "a zoom to redo";

    // The Window bar's button hides the mass list and loses its check mark.
    EXPECT_TRUE(window->PressButton(1202));
    Idle();
    EXPECT_FALSE(frame->GetMassListWnd().IsWindowVisible());
    EXPECT_FALSE(window->IsButtonChecked(1202));
}

TEST_F(MainFrameTest, CustomizeAndToolbarsCommandsOpenTheirDialogs) {
    // Tools > Customize: the sheet with the toolbar page and the "Commands" page whose
    // categories are the toolbars.
    std::vector<std::string> pages;
    std::vector<std::string> categories;
    WhenModal<ui::CToolBarCustomizeSheet>([&](ui::CToolBarCustomizeSheet* sheet) {
        for (int i = 0; i < sheet->GetPageCount(); ++i)
            pages.push_back(sheet->GetPage(i)->GetCaption());
        sheet->SetActivePage(1);
        if (auto* box = ui::GetDlgItemAs<ui::CComboBox>(sheet->GetPage(1), ui::IDC_TBC_CATEGORY))
            for (int i = 0; i < box->GetCount(); ++i)
                categories.push_back(box->GetLBText(i));
        sheet->EndDialog(ui::IDCANCEL);
    });
    frame->SendMessage(ui::WM_COMMAND, CMainFrame::ID_TOOLS_CUSTOMIZE);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[1], "Commands");
    EXPECT_EQ(categories, (std::vector<std::string>{"File", "Edit", "Process", "Method", "View",
                                                    "Tools", "Window"}));

    // View > Toolbars: its Customize button goes on to the sheet.
    bool sheetFollowed = false;
    WhenModal<ui::CToolBarsDialog>([&](ui::CToolBarsDialog* dialog) {
        WhenModal<ui::CToolBarCustomizeSheet>([&](ui::CToolBarCustomizeSheet* sheet) {
            sheetFollowed = true;
            sheet->EndDialog(ui::IDCANCEL);
        });
        dialog->EndDialog(static_cast<int>(ui::ID_TBC_CUSTOMIZE));
    });
    frame->SendMessage(ui::WM_COMMAND, CMainFrame::ID_VIEW_TOOLBAR);
    EXPECT_TRUE(sheetFollowed);
}

} // namespace

namespace {

// The peak list of the folder's spectrum that has peaks, and the peak nearest a mass.
CPELTPtr<VEXA::PELT::IPeakList> PeaksOf(const CPELTPtr<IAnalysis>& analysis) {
    for (uint32_t i = 0; analysis && i < analysis->GetSize(); ++i) {
        CPELTPtr<ISpectrum> s = analysis->GetItem(i);
        if (s && s->GetPeakList() && s->GetPeakList()->GetSize() > 0)
            return s->GetPeakList();
    }
    return {};
}

double NearestMass(const CPELTPtr<VEXA::PELT::IPeakList>& peaks, double mass) {
    double best = 0.0;
    for (uint32_t i = 0; peaks && i < peaks->GetSize(); ++i) {
        double m = 0.0;
        peaks->GetItem(i)->GetMass(m);
        if (i == 0 || std::fabs(m - mass) < std::fabs(best - mass))
            best = m;
    }
    return best;
}

TEST_F(MainFrameTest, UserZoomsAddsAPeakWithCtrlClickUndoesTheZoomAndSavesOnClose) {
    // The sample's found peaks without the one near 2038: the user puts it back.
    const std::string fid = platform::fs::ToSystem(dir / "sample/1/fid");
    {
        suite::test::PeptideSpectrumOptions options;
        options.points = 20000;
        options.peptides = 6;
        std::string error;
        ASSERT_TRUE(suite::tools::WriteSampleAnalysis(
            dir / "sample", suite::test::MakePeptideSpectrum(options), error))
            << error;
        CPELTPtr<IAnalysis> written = CReadAnalysis::FromFile(fid);
        CPELTPtr<VEXA::PELT::IPeakList> peaks = PeaksOf(written);
        ASSERT_TRUE(peaks);
        const double missing = NearestMass(peaks, 2038.0);
        ASSERT_NEAR(missing, 2038.1, 1.0);
        peaks->RemovePeak(peaks->GetPeakInPeakWidth(missing));
        CWriteAnalysis::ToFile(CPELTPtr<IPKAnalysis>(written));
    }
    doc->OpenAnalysis(fid);
    CQVListCtrl& rows = frame->GetMassListWnd().GetListCtrl();
    const int before = rows.GetItemCount();
    ASSERT_GT(before, 0) << "the mass list shows the found peaks";

    // A zoom box around the peak: the x scale narrows.
    CDataWindow* overlay = Overlay();
    ASSERT_TRUE(overlay);
    const auto full = XRange(overlay);
    CRect r;
    overlay->GetClientRect(&r);
    const auto pixel = [&](double mass) {
        return static_cast<int>((*overlay->GetTransformX())(mass));
    };
    CDataWindow::SetOriginalMouseMode(CMouseStati::eZoomX);
    Drag(overlay, CPoint(pixel(1990.0), r.Height() / 3), CPoint(pixel(2090.0), r.Height() / 2));
    const auto zoomed = XRange(overlay);
    EXPECT_LT(zoomed.second - zoomed.first, (full.second - full.first) * 0.2)
        << "the x scale narrows";
    CDataWindow::SetOriginalMouseMode(CMouseStati::GetDefaultMode());

    // Ctrl+click a little left of the peak: the peak is found there and gains its row.
    const CPoint beside(pixel(2038.1) - 4, r.Height() / 2);
    Mouse(overlay, QEvent::MouseMove, beside, Qt::NoButton, Qt::NoButton, Qt::ControlModifier);
    Mouse(overlay, QEvent::MouseButtonPress, beside, Qt::LeftButton, Qt::LeftButton,
          Qt::ControlModifier);
    Mouse(overlay, QEvent::MouseButtonRelease, beside, Qt::LeftButton, Qt::NoButton,
          Qt::ControlModifier);
    Mouse(overlay, QEvent::MouseMove, beside, Qt::NoButton, Qt::NoButton);
    ASSERT_EQ(rows.GetItemCount(), before + 1) << "the mass list gains the row";

    // Alt+Left undoes the zoom.
    overlay->SetFocus();
    Key(overlay, ui::WM_SYSKEYDOWN, ui::VK_LEFT);
    EXPECT_NEAR(XRange(overlay).first, full.first, 1e-6 * (full.second - full.first));
    EXPECT_NEAR(XRange(overlay).second, full.second, 1e-6 * (full.second - full.first));

    // Closing asks once; Yes saves, and the folder holds the added peak.
    handle = frame->m_hWnd;
    frame->SendMessage(ui::WM_CLOSE);
    EXPECT_EQ(asked.size(), 1u) << "the save question";
    ASSERT_FALSE(ui::IsWindow(handle));
    frame = nullptr;
    CPELTPtr<VEXA::PELT::IPeakList> saved = PeaksOf(CReadAnalysis::FromFile(fid));
    ASSERT_TRUE(saved);
    EXPECT_EQ(static_cast<int>(saved->GetSize()), before + 1);
    EXPECT_NEAR(NearestMass(saved, 2038.1), 2038.1, 0.5) << "the added peak was saved";
}

} // namespace

namespace {

// The keys of the main window and of the spectrum view; the view's own keys act only while
// the focus is in the spectrum.
struct KeyRow {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    ui::UINT command;
    bool viewOnly;
};

const std::vector<KeyRow>& KeyTable() {
    const Qt::KeyboardModifiers none = Qt::NoModifier, ctrl = Qt::ControlModifier,
                                shift = Qt::ShiftModifier, alt = Qt::AltModifier;
    static const std::vector<KeyRow> keys = {
        {Qt::Key_O, ctrl, 57601, false},
        {Qt::Key_S, ctrl, 57603, false},
        {Qt::Key_S, ctrl | shift, 1001, false},
        {Qt::Key_Return, alt, 1004, false},
        {Qt::Key_Insert, ctrl, 1022, false},
        {Qt::Key_Insert, none, 1023, false},
        {Qt::Key_F5, none, 1040, false},
        {Qt::Key_F5, shift, 1042, false},
        {Qt::Key_F2, none, 1103, false},
        {Qt::Key_F2, alt, 1104, false},
        {Qt::Key_F2, ctrl, 1105, false},
        {Qt::Key_F9, none, 1125, false},
        {Qt::Key_F9, shift, 1126, false},
        {Qt::Key_Escape, none, 1562, false},
        {Qt::Key_Left, alt, 1128, true},
        {Qt::Key_Right, alt, 1127, true},
        {Qt::Key_Left, none, 1575, true},
        {Qt::Key_Right, none, 1576, true},
        {Qt::Key_Left, ctrl, 1577, true},
        {Qt::Key_Right, ctrl, 1578, true},
        {Qt::Key_Left, shift, 1579, true},
        {Qt::Key_Right, shift, 1580, true},
        {Qt::Key_Up, none, 1581, true},
        {Qt::Key_Down, none, 1582, true},
        {Qt::Key_Up, shift, 1583, true},
        {Qt::Key_Down, shift, 1584, true},
        {Qt::Key_Up, ctrl, 1585, true},
        {Qt::Key_Down, ctrl, 1586, true},
        {Qt::Key_Left, ctrl | shift, 1587, true},
        {Qt::Key_Right, ctrl | shift, 1588, true},
        {Qt::Key_Down, ctrl | shift, 1589, true},
        {Qt::Key_Up, ctrl | shift, 1590, true},
        // Last: it closes the analysis.
        {Qt::Key_F4, ctrl, 57602, false},
    };
    return keys;
}

// Records the commands that reach the main window; keeps all but the let-through ones
// from running, so that a key table can be walked without its dialogs.
class CommandRecorder : public CSubclassWnd {
public:
    std::vector<ui::UINT> commands;
    std::set<ui::UINT> letThrough;
    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override {
        // 0 from a menu or a button, 1 from an accelerator.
        if (message == ui::WM_COMMAND && ui::HIWORD(wParam) <= 1) {
            const ui::UINT id = ui::LOWORD(wParam);
            commands.push_back(id);
            if (!letThrough.count(id))
                return 0;
        }
        return CSubclassWnd::WindowProc(message, wParam, lParam);
    }
};

} // namespace

// Every key the main menu and the views' key table name, pressed as a person does (a key
// event to the window with the focus): each reaches its command; the view's own keys only
// while the focus is in the spectrum, and the arrows move the spectrum at once.
TEST_F(MainFrameTest, EveryKeyReachesItsCommandThroughTheToolkit) {
    OpenSample();
    CDataWindow* overlay = Overlay();
    ASSERT_TRUE(overlay);
    CommandRecorder recorder;
    recorder.HookWindow(frame->m_hWnd);
    auto press = [&](ui::CWnd* target, const KeyRow& k) {
        recorder.commands.clear();
        QWidget* widget = target->GetQWidget();
        QKeyEvent down(QEvent::KeyPress, k.key, k.modifiers),
            up(QEvent::KeyRelease, k.key, k.modifiers);
        QApplication::sendEvent(widget, &down);
        QApplication::sendEvent(widget, &up);
        return recorder.commands;
    };
    ui::CWnd& tree = frame->GetAnalysisListBarWnd();
    for (const KeyRow& k : KeyTable()) {
        SCOPED_TRACE(k.command);
        overlay->SetFocus();
        EXPECT_EQ(press(overlay, k), std::vector<ui::UINT>{k.command}) << "focus in the spectrum";
        tree.SetFocus();
        EXPECT_EQ(press(&tree, k),
                  k.viewOnly ? std::vector<ui::UINT>{} : std::vector<ui::UINT>{k.command})
            << "focus in the analysis tree";
    }

    // The arrows act: Ctrl+Left zooms in, Right then scrolls, Ctrl+Right zooms out again.
    recorder.letThrough = {1575, 1576, 1577, 1578};
    overlay->SetFocus();
    const auto whole = XRange(overlay);
    press(overlay, {Qt::Key_Left, Qt::ControlModifier, 1577, true});
    const auto zoomed = XRange(overlay);
    EXPECT_NEAR(zoomed.second - zoomed.first, (whole.second - whole.first) / 2.0,
                1e-6 * (whole.second - whole.first));
    press(overlay, {Qt::Key_Right, Qt::NoModifier, 1576, true});
    EXPECT_GT(XRange(overlay).first, zoomed.first) << "scrolled to the right";
    recorder.HookWindow(nullptr);
}

namespace {

// Keeps a picture of the screen when the run asks for pictures (xvfb-run).
void KeepScreen(const char* name) {
    const char* dir = std::getenv("KORVANE_SCREENSHOT_DIR");
    if (!dir || !*dir || !QGuiApplication::primaryScreen())
        return;
    QDir().mkpath(QString::fromUtf8(dir));
    const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
    EXPECT_TRUE(screen.save(QString::fromUtf8(dir) + "/" + name + ".png")) << name;
}

// The text a status-bar pane shows and the room it has for it.
std::pair<int, int> PaneTextAndRoom(ui::CStatusBar& bar, int index) {
    for (QLabel* label : bar.GetQWidget()->findChildren<QLabel*>())
        if (label->property("korvane_index").toInt() == index)
            return {QFontMetrics(label->font()).horizontalAdvance(label->text()),
                    label->contentsRect().width()};
    return {0, 0};
}

} // namespace

// At the first-start size a File menu prompt shows whole in the status bar and leaves it
// when the menu closes.
TEST_F(MainFrameTest, ScreenshotOfAWholeMenuPromptThatLeavesWithTheMenu) {
    // Peaks found: the analysis has something to save, so Save is offered.
    CPELTPtr<IPKAnalysis> analysis(doc->GetAnalysisByFileName(OpenSample()));
    ASSERT_TRUE(analysis);
    analysis->MassListFind(analysis->GetItem(0), 0.0, 0.0, 0.0, 0.0);
    analysis = nullptr;
    frame->MoveWindow(0, 0, 1024, 700);
    frame->ShowWindow(ui::SW_SHOW);
    QApplication::processEvents();
    QMenu* file = suite::frames::MenuOfBar(*frame, "&File");
    ASSERT_TRUE(file);
    QMenuBar* bar = frame->GetQWidget()->findChild<QMenuBar*>();
    // The menu opened under its title, the mouse then over "Save".
    file->popup(bar->mapToGlobal(bar->actionGeometry(file->menuAction()).bottomLeft()));
    QApplication::processEvents();
    QAction* save = nullptr;
    for (QAction* action : file->actions())
        if (action->text().startsWith("&Save\t"))
            save = action;
    ASSERT_TRUE(save);
    const QPoint over = file->actionGeometry(save).center();
    QMouseEvent move(QEvent::MouseMove, QPointF(over), QPointF(file->mapToGlobal(over)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(file, &move);
    QApplication::processEvents();
    const std::string prompt = "Save the results including the method of the analysis";
    EXPECT_EQ(frame->GetMessageTextShown(), prompt);
    const auto [needed, room] = PaneTextAndRoom(frame->GetStatusBar(), 0);
    EXPECT_GT(needed, 0);
    EXPECT_LE(needed, room) << "the prompt shows whole";
    KeepScreen("status-bar-prompt");

    file->hide();
    QApplication::processEvents();
    EXPECT_EQ(frame->GetMessageTextShown(), "Ready") << "the prompt left with the menu";
}

// A zoom by key under a still mouse: the cross-hair and the status values follow the mouse
// at once, as the next mouse move would put them.
TEST_F(MainFrameTest, ScreenshotOfTheCrossHairAtTheMouseAfterAZoom) {
    OpenSample();
    frame->MoveWindow(0, 0, 1024, 700);
    frame->ShowWindow(ui::SW_SHOW);
    QApplication::processEvents();
    CDataWindow* overlay = Overlay();
    ASSERT_TRUE(overlay);
    CRect client;
    overlay->GetClientRect(&client);
    const CPoint at(client.Width() / 4, client.Height() / 2);
    const QPoint global = overlay->GetQWidget()->mapToGlobal(QPoint(at.x, at.y));
    ASSERT_TRUE(ui::SetCursorPos(global.x(), global.y()));
    Mouse(overlay, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
    overlay->SetFocus();
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Left, Qt::ControlModifier),
        up(QEvent::KeyRelease, Qt::Key_Left, Qt::ControlModifier);
    QApplication::sendEvent(overlay->GetQWidget(), &down);
    QApplication::sendEvent(overlay->GetQWidget(), &up);
    QApplication::processEvents();
    CPoint afterZoom;
    overlay->GetDataCursor().Get(afterZoom);
    std::string x, y;
    frame->GetStatusBarValues(x, y);
    KeepScreen("zoom-cross-hair");

    Mouse(overlay, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
    CPoint moved;
    overlay->GetDataCursor().Get(moved);
    EXPECT_EQ(afterZoom.x, moved.x);
    EXPECT_EQ(afterZoom.y, moved.y);
    std::string movedX, movedY;
    frame->GetStatusBarValues(movedX, movedY);
    EXPECT_EQ(x, movedX);
    EXPECT_EQ(y, movedY);
}

namespace {

// What a command did, as a person sees it.
enum class Effect {
    None,
    Dialog,     // a dialog, a property sheet or a common dialog shown (detail: which)
    Box,        // a message box (detail: the start of its text)
    Window,     // another top-level window opened
    Closed,     // an analysis closed
    Modified,   // the caption gained " *"
    Peaks,      // the peak lists changed
    Processed,  // a spectrum added, removed or given new data (processing)
    Shown,      // the spectra drawn changed
    Colour,     // a spectrum's colour changed
    Selection,  // the tree's selection changed
    Range,      // the spectrum view's range changed
    Mode,       // the chosen mouse mode changed
    Preference, // the box-selection preference flipped
    Bars,       // a bar or pane shown or hidden
    Clipboard,  // the clipboard filled
    Buffer,     // the calibration buffer filled
    Exit,       // the main window closed
};

const char* EffectName(Effect e) {
    static const char* const names[] = {"none",      "dialog", "box",       "window",     "closed",
                                        "modified",  "peaks",  "processed", "shown",      "colour",
                                        "selection", "range",  "mode",      "preference", "bars",
                                        "clipboard", "buffer", "exit"};
    return names[static_cast<int>(e)];
}

// What a row prepares with the sample open before the command: a zoom box drawn, or
// a colour of the colour table given to the spectrum.
enum class Prepare { Nothing, Zoom, Colour };

struct Expected {
    Effect kind = Effect::None;
    const char* detail = ""; // for dialogs and boxes: what must be shown
};

// One command of the main menu, its toolbar and its keys: the state and the effect with
// nothing open and with the sample open. A disabled command has no effect.
struct CommandRow {
    ui::UINT command;
    const char* menu; // the menu path, or null
    const char* bar;  // the toolbar's title, or null
    bool enabledWithNothing;
    Expected withNothing;
    bool enabledWithSample;
    Expected withSample;
    // What the sample needs first for the command to show its effect.
    Prepare prepare = Prepare::Nothing;
    // Set for a command that starts the browser: only its state is checked here; the HTML
    // test program walks it to its page.
    bool stateOnly = false;
};

constexpr Expected kNone{};
Expected Is(Effect kind, const char* detail = "") {
    return {kind, detail};
}

// The commands and what each does by its handler.
const std::vector<CommandRow>& CommandTable() {
    using E = Effect;
    static const std::vector<CommandRow> rows = {
        {57601, "&File>&Open...", "File", true, Is(E::Dialog, "open Open Analysis"), true,
         Is(E::Dialog, "open Open Analysis")},
        {57602, "&File>&Close", nullptr, false, kNone, true, Is(E::Closed)},
        {1000, "&File>Close All", nullptr, false, kNone, true, Is(E::Closed)},
        {57603, "&File>&Save", "File", false, kNone, false, kNone}, // nothing changed yet
        {57604, "&File>Save &As...", nullptr, false, kNone, true,
         Is(E::Dialog, "save Save Analysis As")},
        {1001, "&File>Save A&ll", nullptr, false, kNone, false, kNone},
        {1002, "&File>&Export>&Mass Spectrum...", nullptr, false, kNone, true,
         Is(E::Dialog, "save Export Mass Spectrum")},
        {1003, "&File>&Export>&Graphic...", nullptr, false, kNone, true,
         Is(E::Dialog, "save Export Graphic")},
        {57607, "&File>&Print...", "File", false, kNone, true, Is(E::Dialog, "template 100")},
        {57609, "&File>Print Pre&view", "File", false, kNone, true, Is(E::Dialog, "template 100")},
        {1004, "&File>P&roperties...", "File", false, kNone, true,
         Is(E::Dialog, "Analysis Properties")},
        {57616, "&File>Recent File", nullptr, false, kNone, false, kNone}, // empty list
        {57634, "&Edit>&Copy", "Edit", false, kNone, true, Is(E::Clipboard)},
        {57637, "&Edit>&Paste", "Edit", false, kNone, false, kNone}, // nothing to paste
        {57639, "&Edit>Paste Special...", nullptr, false, kNone, false, kNone},
        {1020, "&Edit>&Delete", "Edit", false, kNone, true, Is(E::Processed)},
        {57642, "&Edit>Select &All", nullptr, false, kNone, true, Is(E::Selection)},
        {1022, "&Edit>&View Analysis", nullptr, false, kNone, true, Is(E::Shown)},
        {1023, "&Edit>View &Spectrum", nullptr, false, kNone, true, Is(E::Shown)},
        {1024, "&Edit>Set &Color", nullptr, false, kNone, false, kNone},
        {1025, "&Edit>Default C&olor", nullptr, false, kNone, true, Is(E::Colour), Prepare::Colour},
        {1028, "&Edit>&Box Selection", nullptr, true, Is(E::Preference), true, Is(E::Preference)},
        {1040, "Mass &List>&Find", "Process", false, kNone, true, Is(E::Peaks)},
        {1041, "Mass &List>&Edit", "Process", false, kNone, true, Is(E::Mode)},
        {1042, "Mass &List>&Clear", nullptr, false, kNone, true, Is(E::Peaks)},
        {1572, "Mass &List>Filter Background Peaks...", nullptr, false, kNone, true,
         Is(E::Dialog, "open Open Mass Control List")},
        {1060, "&Process>S&mooth Mass Spectrum", "Process", false, kNone, true, Is(E::Processed)},
        {1061, "&Process>Su&btract Mass Spectrum Baseline", "Process", false, kNone, true,
         Is(E::Processed)},
        {1062, "&Process>&Undo All Processing", nullptr, false, kNone, true, Is(E::Processed)},
        {1080, "&Calibrate>&Internal...", "Process", false, kNone, true,
         Is(E::Dialog, "template 105")},
        {1081, "&Calibrate>&Copy Calibration", nullptr, false, kNone, true, Is(E::Buffer)},
        {1082, "&Calibrate>&Replace Calibration", nullptr, false, kNone, false, kNone},
        {1573, "&Calibrate>&Apply Raw Calibration ", nullptr, false, kNone, true, Is(E::Modified)},
        {1100, "&Method>&Open...", nullptr, false, kNone, true, Is(E::Dialog, "open")},
        {1101, "&Method>&Save", nullptr, false, kNone, false, kNone}, // the analysis's own
        {1102, "&Method>Save &As...", nullptr, false, kNone, true, Is(E::Dialog, "save")},
        {1103, "&Method>&Run Script", "Method", false, kNone, true, Is(E::Dialog, "template 115")},
        {1104, "&Method>Edit &Parameters...", "Method", false, kNone, true, Is(E::Dialog, "sheet")},
        {1105, "&Method>Edit S&cript...", "Method", false, kNone, true,
         Is(E::Dialog, "template 115")},
        {1106, "&Method>Select &Default...", nullptr, true, Is(E::Dialog, "template 106"), true,
         Is(E::Dialog, "template 106")},
        // Not a segment analysis.
        {1567, "Z&OLT>&Paste Segment Spectra", nullptr, false, kNone, false, kNone},
        {1568, "Z&OLT>&Delete Segment Spectra", nullptr, false, kNone, false, kNone},
        {1569, "Z&OLT>&Change Parameters...", nullptr, false, kNone, false, kNone},
        {1128, "&View>Undo Zoom", "View", false, kNone, true, Is(E::Range), Prepare::Zoom},
        {1127, "&View>Redo Zoom", "View", false, kNone, false, kNone},
        {1125, "&View>&Zoom", "View", false, kNone, true, Is(E::Mode)},
        {1126, "&View>Z&oom X", "View", false, kNone, true, Is(E::Mode)},
        {1120, "&View>&Autoscale", "View", true, kNone, true, Is(E::Range), Prepare::Zoom},
        {1121, "&View>&Entire Spectrum", nullptr, false, kNone, true, Is(E::Range), Prepare::Zoom},
        {59392, "&View>&Toolbars...", nullptr, true, Is(E::Dialog), true, Is(E::Dialog)},
        {1142, "&Tools>Macro Editor", "Tools", true, Is(E::Window), true, Is(E::Window)},
        {1140, nullptr, "Tools", false, kNone, false, kNone}, // no report designer
        // The test library adds a spectrum of its result.
        {1146, "&Tools>&Test>Any Spectrum", nullptr, false, kNone, true, Is(E::Processed)},
        {1147, "&Tools>&Test>Make Profile Spectrum", nullptr, false, kNone, true, Is(E::Processed)},
        {1148, "&Tools>&Test>Edit Parameters...", nullptr, true, Is(E::Dialog, "template 114"),
         true, Is(E::Dialog, "template 114")},
        {1149, "&Tools>&Carrowhold", nullptr, true, Is(E::Bars), true, Is(E::Bars),
         Prepare::Nothing, true},
        {1144, "&Tools>&Options...", nullptr, true, Is(E::Dialog, "sheet Options"), true,
         Is(E::Dialog, "sheet Options")},
        {1145, "&Tools>&Colors...", nullptr, true, Is(E::Dialog, "template 112"), true,
         Is(E::Dialog, "template 112")},
        {1143, "&Tools>Customize...", nullptr, true, Is(E::Dialog, "sheet Customize"), true,
         Is(E::Dialog, "sheet Customize")},
        {1200, "&Window>Analysis List", "Window", true, Is(E::Bars), true, Is(E::Bars)},
        {1201, "&Window>Mass Spectrum", "Window", true, Is(E::Bars), true, Is(E::Bars)},
        {1202, "&Window>Mass List", "Window", true, Is(E::Bars), true, Is(E::Bars)},
        {57667, "&Help>Help Topics", nullptr, false, kNone, false, kNone}, // no help file
        {57664, "&Help>&About Peakora...", nullptr, true, Is(E::Dialog), true, Is(E::Dialog)},
        // Last: it closes the main window.
        {57665, "&File>E&xit", nullptr, true, Is(E::Exit), true, Is(E::Exit)},
    };
    return rows;
}

// What the keys of commands without a menu item do: Esc clears the selection; the
// arrows scroll and zoom the spectrum (some only once it is zoomed in).
struct KeyOnly {
    ui::UINT command;
    Expected withSample;
    Prepare prepare;
};
constexpr Prepare kZoom = Prepare::Zoom, kAsOpened = Prepare::Nothing;
const KeyOnly kKeyOnly[] = {
    {1562, {Effect::Selection}, kAsOpened}, {1575, {Effect::Range}, kZoom},
    {1576, {Effect::Range}, kZoom},         {1577, {Effect::Range}, kAsOpened},
    {1578, {Effect::Range}, kZoom},         {1579, {Effect::Range}, kZoom},
    {1580, {Effect::Range}, kZoom},         {1581, {Effect::Range}, kAsOpened},
    {1582, {Effect::Range}, kAsOpened},     {1583, {Effect::Range}, kAsOpened},
    {1584, {Effect::Range}, kAsOpened},     {1585, {Effect::Range}, kAsOpened},
    {1586, {Effect::Range}, kAsOpened},     {1587, {Effect::Range}, kZoom},
    {1588, {Effect::Range}, kZoom},         {1589, {Effect::Range}, kAsOpened},
    {1590, {Effect::Range}, kAsOpened},
};

// The dialogs the command shows, as the dialog layer reports them ("template N", "sheet
// <caption>") and as the common dialogs record them ("<kind> <title>").
struct DialogWatch {
    std::vector<std::string> shown;
    DialogWatch() {
        ui::SetDialogShownHook([this](const ui::ShownDialogWindow& d) {
            shown.push_back(d.templateId ? "template " + std::to_string(d.templateId)
                                         : "sheet " + d.caption);
            // Closed as Cancel, as a person would.
            if (!d.modal)
                return;
            if (auto* dialog = dynamic_cast<ui::CDialog*>(d.window))
                dialog->EndDialog(ui::IDCANCEL);
            else if (auto* sheet = dynamic_cast<ui::CPropertySheet*>(d.window))
                sheet->EndDialog(ui::IDCANCEL);
        });
    }
    ~DialogWatch() { ui::SetDialogShownHook({}); }
};

// A picture of everything a command may change.
struct Snapshot {
    bool frameOpen = false;
    size_t analyses = 0;
    bool starred = false;
    std::vector<size_t> peaks;     // per spectrum
    std::vector<uint32_t> colours; // per spectrum
    std::vector<size_t> data;      // a hash of each spectrum's intensities
    size_t spectra = 0;
    size_t shown = 0;
    size_t selected = 0;
    std::pair<double, double> x, y;
    bool undo = false, redo = false; // what the zoom history allows
    int mode = 0;
    bool box = false;
    std::vector<bool> bars;
    bool clipboard = false;
    bool buffer = false;
    std::set<QWidget*> windows;
};

} // namespace

// Walks the command table and the keys in one state: each item, button and key activated
// through the toolkit (the item triggered, the button clicked, the key event sent to the
// window with the focus) must show its state, and reach the handler the command belongs
// to, seen by that handler's effect; a disabled one has none.
class CommandTableTest : public MainFrameTest {
protected:
    Snapshot Take() {
        Snapshot s;
        s.frameOpen = frame && ui::IsWindow(handle);
        s.mode = CDataWindow::m_OrgMouseStatus.GetMode();
        s.box = CMouseStati::GetDefaultMode() == CMouseStati::eBoxSelection;
        const QMimeData* held = QGuiApplication::clipboard()->mimeData();
        s.clipboard = held && !held->formats().isEmpty();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && (!s.frameOpen || w != frame->GetQWidget()) &&
                !qobject_cast<QMenu*>(w) && w->windowType() != Qt::ToolTip)
                s.windows.insert(w);
        if (!s.frameOpen)
            return s;
        s.starred = frame->GetWindowText().ends_with(" *");
        s.buffer = !doc->GetCalibrationBuffer().IsEmpty();
        CDataDescriptorArray keys;
        frame->GetAnalysisListBar()->GetAllAnalyses(keys);
        s.analyses = static_cast<size_t>(keys.GetSize());
        std::vector<CQuantviewDoc::AnalysisPtr> analyses;
        doc->GetAllAnalyses(analyses, false);
        for (const auto& analysis : analyses)
            for (uint32_t i = 0; analysis && i < analysis->GetSize(); ++i) {
                CPELTPtr<ISpectrum> spectrum = analysis->GetItem(i);
                ++s.spectra;
                s.peaks.push_back(
                    spectrum && spectrum->GetPeakList() ? spectrum->GetPeakList()->GetSize() : 0);
                CPELTPtr<IColorObject> colour{spectrum};
                s.colours.push_back(colour ? colour->GetColorIndex() : 0);
                size_t hash = 0;
                if (spectrum && spectrum->GetData() && spectrum->GetData()->GetYData())
                    for (double y : spectrum->GetData()->GetYData()->Vector())
                        hash = hash * 1000003u ^ std::hash<double>{}(y);
                s.data.push_back(hash);
            }
        s.selected = frame->GetAnalysisListBarWnd().GetTree().GetSelectedCount();
        if (CDataWindow* w = Overlay()) {
            CDataDescriptorArray drawn;
            w->GetDisplayedData(drawn);
            s.shown = static_cast<size_t>(drawn.GetSize());
            s.x = XRange(w);
            w->GetTransformY()->GetSourceRange(s.y.first, s.y.second);
        }
        if (auto* view = dynamic_cast<CBaseView*>(frame->GetProfileTab()->GetView(0))) {
            s.undo = view->UndoZoomingPossible();
            s.redo = view->RedoZoomingPossible();
        }
        s.bars = {frame->GetAnalysisListBarWnd().IsWindowVisible() != 0,
                  frame->GetMassListWnd().IsWindowVisible() != 0,
                  frame->GetProfileTab() && frame->GetProfileTab()->IsWindowVisible(),
                  frame->GetCarrowholdBar().IsWindowVisible() != 0};
        return s;
    }
    // The effects between two pictures, with what the dialog watch and the headless
    // layer recorded meanwhile.
    std::vector<std::pair<Effect, std::string>> Effects(const Snapshot& a, const Snapshot& b,
                                                        size_t boxes, size_t commonDialogs) {
        std::vector<std::pair<Effect, std::string>> out;
        for (const std::string& d : watch.shown)
            out.emplace_back(Effect::Dialog, d);
        const auto common = ui::Headless::ShownDialogs();
        for (size_t i = commonDialogs; i < common.size(); ++i)
            out.emplace_back(Effect::Dialog, common[i].kind + " " + common[i].title);
        const auto shownBoxes = ui::Headless::Shown();
        for (size_t i = boxes; i < shownBoxes.size(); ++i)
            out.emplace_back(Effect::Box, shownBoxes[i].text);
        auto add = [&](bool changed, Effect e) {
            if (changed)
                out.emplace_back(e, "");
        };
        add(a.frameOpen && !b.frameOpen, Effect::Exit);
        add(!std::includes(a.windows.begin(), a.windows.end(), b.windows.begin(), b.windows.end()),
            Effect::Window);
        if (!b.frameOpen)
            return out;
        add(b.analyses < a.analyses, Effect::Closed);
        add(!a.starred && b.starred, Effect::Modified);
        add(a.spectra != b.spectra || a.data != b.data, Effect::Processed);
        add(a.spectra == b.spectra && a.peaks != b.peaks, Effect::Peaks);
        add(a.spectra == b.spectra && a.colours != b.colours, Effect::Colour);
        add(a.shown != b.shown, Effect::Shown);
        add(a.selected != b.selected, Effect::Selection);
        add(a.analyses == b.analyses && (a.x != b.x || a.y != b.y), Effect::Range);
        add(a.mode != b.mode, Effect::Mode);
        add(a.box != b.box, Effect::Preference);
        add(a.bars != b.bars, Effect::Bars);
        add(!a.clipboard && b.clipboard, Effect::Clipboard);
        add(!a.buffer && b.buffer, Effect::Buffer);
        return out;
    }
    static std::string Describe(const std::vector<std::pair<Effect, std::string>>& effects) {
        std::string text;
        for (const auto& [e, detail] : effects)
            text += std::string(text.empty() ? "" : ", ") + EffectName(e) +
                    (detail.empty() ? "" : " \"" + detail.substr(0, 60) + "\"");
        return text.empty() ? "none" : text;
    }

    // The state each row starts from: the frame, the sample as written and opened (again,
    // when a row changed it), the default mouse mode, the bars shown, nothing on the
    // clipboard; then what the row prepares.
    void Baseline(bool sample, Prepare prepare = Prepare::Nothing) {
        if (!frame || !ui::IsWindow(handle)) {
            EXPECT_TRUE(EndRun()) << "the run ends after Exit";
            MakeFrame();
            opened = false;
        }
        handle = frame->m_hWnd;
        // Closing one window may delete others of the list: each is guarded.
        std::vector<QPointer<QWidget>> windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            windows.emplace_back(w);
        for (const QPointer<QWidget>& guarded : windows)
            if (QWidget* w = guarded.data();
                w && w->isVisible() && w != frame->GetQWidget() && !qobject_cast<QMenu*>(w))
                if (ui::CWnd* wnd = ui::detail::WindowOfWidget(w)) {
                    // A frame that closes deletes itself: only its handle tells whether
                    // it is still there.
                    const ui::HWND window = wnd->m_hWnd;
                    wnd->SendMessage(ui::WM_CLOSE);
                    if (ui::IsWindow(window) && wnd->IsWindowVisible())
                        wnd->ShowWindow(ui::SW_HIDE);
                }
        const Snapshot now = Take();
        const bool changed =
            now.analyses != fresh.analyses || now.starred || now.spectra != fresh.spectra ||
            now.peaks != fresh.peaks || now.colours != fresh.colours || now.data != fresh.data ||
            now.shown != fresh.shown || now.selected != fresh.selected || now.x != fresh.x ||
            now.y != fresh.y || now.undo != fresh.undo || now.redo != fresh.redo || now.buffer;
        if (changed || (sample && !opened) || (!sample && now.analyses)) {
            doc->CloseAllAnalyses(CQuantviewDoc::ANSWER_NO);
            doc->GetCalibrationBuffer().ClearBuffer();
            if (sample)
                OpenSample();
            opened = sample;
            fresh = Take();
        }
        CMouseStati::m_bBoxSelection = boxPreference;
        CDataWindow::SetOriginalMouseMode(CMouseStati::GetDefaultMode());
        for (ui::CControlBar* bar : {static_cast<ui::CControlBar*>(&frame->GetAnalysisListBarWnd()),
                                     static_cast<ui::CControlBar*>(&frame->GetMassListWnd())})
            if (!bar->IsWindowVisible())
                frame->ShowControlBar(bar, ui::TRUE, ui::FALSE);
        if (frame->GetCarrowholdBar().IsWindowVisible())
            frame->ShowControlBar(&frame->GetCarrowholdBar(), ui::FALSE, ui::FALSE);
        if (sample)
            frame->ShowProfileTabWnd(true);
        // As after a click on the analysis in the tree.
        frame->GetAnalysisListBarWnd().SetFocus();
        CDataWindow* overlay = sample ? Overlay() : nullptr;
        if (overlay && prepare == Prepare::Zoom) {
            // A zoom box over the middle third, as the Zoom mode draws it.
            CRect r;
            overlay->GetClientRect(&r);
            CDataWindow::SetOriginalMouseMode(CMouseStati::eZoomXY);
            Drag(overlay, CPoint(r.Width() / 3, r.Height() / 3),
                 CPoint(2 * r.Width() / 3, 2 * r.Height() / 3));
            CDataWindow::SetOriginalMouseMode(CMouseStati::GetDefaultMode());
        }
        if (sample && prepare == Prepare::Colour) {
            // A colour of the table given to the selected spectra.
            CDataDescriptorArray keys;
            frame->GetAnalysisListBar()->GetAllSelectedSpectra(keys, 0);
            const CPELTPtr<IColorManager> manager = CColorManager::Create();
            for (const CDataDescriptor& key : keys)
                if (CPELTPtr<IColorObject> colour{doc->GetSpectrum(key)})
                    colour->SetColorItem(manager->GetColorItem(7));
        }
        ui::OpenClipboard(nullptr);
        ui::EmptyClipboard();
        ui::CloseClipboard();
        watch.shown.clear();
        ui::detail::ForgetInputState();
    }

    // Runs one activation and checks its state and effect.
    void Check(const std::string& what, bool expectEnabled, bool enabled, const Expected& expected,
               const std::function<void()>& activate, bool stateOnly = false) {
        SCOPED_TRACE(what);
        EXPECT_EQ(enabled, expectEnabled) << "enabled state";
        if (stateOnly)
            return;
        const size_t boxes = ui::Headless::Shown().size();
        const size_t commonDialogs = ui::Headless::ShownDialogs().size();
        const Snapshot before = Take();
        activate();
        ui::PumpMessages();
        const auto effects = Effects(before, Take(), boxes, commonDialogs);
        const Expected want = expectEnabled ? expected : kNone;
        if (want.kind == Effect::None) {
            EXPECT_TRUE(effects.empty()) << "did " << Describe(effects);
            return;
        }
        const bool found = std::any_of(effects.begin(), effects.end(), [&](const auto& e) {
            return e.first == want.kind && e.second.find(want.detail) != std::string::npos;
        });
        EXPECT_TRUE(found) << "expected " << EffectName(want.kind) << " \"" << want.detail
                           << "\", did " << Describe(effects);
    }

    QAction* MenuItem(const std::string& path) {
        QMenuBar* bar = frame->GetQWidget()->findChild<QMenuBar*>();
        if (!bar)
            return nullptr;
        const QStringList parts = QString::fromStdString(path).split('>');
        QMenu* menu = nullptr;
        for (QAction* top : bar->actions())
            if (top->text() == parts[0])
                menu = top->menu();
        for (int i = 1; menu && i < parts.size(); ++i) {
            // The pop-up's update turn sets the states, as opening it does.
            emit menu->aboutToShow();
            QAction* found = nullptr;
            for (QAction* a : menu->actions())
                if (!a->isSeparator() && a->text().section('\t', 0, 0) == parts[i])
                    found = a;
            if (!found || i + 1 == parts.size())
                return found;
            menu = found->menu();
        }
        return nullptr;
    }
    QToolButton* Button(const std::string& title, ui::UINT command) {
        Idle();
        for (ui::CToolBar* toolbar : frame->GetToolBarManager().GetToolBars()) {
            if (toolbar->GetWindowText() != title)
                continue;
            const std::vector<ui::UINT> ids = toolbar->GetButtons();
            for (QToolButton* b : toolbar->GetQWidget()->findChildren<QToolButton*>()) {
                const int index = b->property("korvane_index").toInt();
                if (index >= 0 && static_cast<size_t>(index) < ids.size() &&
                    ids[static_cast<size_t>(index)] == command)
                    return b;
            }
        }
        return nullptr;
    }

    void WalkEverything(bool sample) {
        handle = frame->m_hWnd;
        // Every item of the menu bar is in the table.
        Baseline(sample);
        {
            std::vector<std::string> items;
            std::function<void(QMenu*, const std::string&)> walk = [&](QMenu* menu,
                                                                       const std::string& path) {
                emit menu->aboutToShow();
                for (QAction* a : menu->actions()) {
                    if (a->isSeparator())
                        continue;
                    const std::string p = path + ">" + a->text().section('\t', 0, 0).toStdString();
                    if (a->menu())
                        walk(a->menu(), p);
                    else
                        items.push_back(p);
                }
            };
            for (QAction* top : frame->GetQWidget()->findChild<QMenuBar*>()->actions())
                if (top->menu())
                    walk(top->menu(), top->text().toStdString());
            for (const std::string& item : items)
                EXPECT_TRUE(
                    std::any_of(CommandTable().begin(), CommandTable().end(),
                                [&](const CommandRow& r) { return r.menu && item == r.menu; }))
                    << item << " is not in the table";
        }
        size_t buttons = 0;
        for (const CommandRow& row : CommandTable()) {
            const bool enabled = sample ? row.enabledWithSample : row.enabledWithNothing;
            const Expected& expected = sample ? row.withSample : row.withNothing;
            const Prepare prepare = sample ? row.prepare : Prepare::Nothing;
            if (row.menu) {
                Baseline(sample, prepare);
                QAction* item = MenuItem(row.menu);
                EXPECT_TRUE(item) << row.menu << " is in the menu";
                if (item)
                    Check(
                        std::string("menu ") + row.menu, enabled, item->isEnabled(), expected,
                        [item] { item->trigger(); }, row.stateOnly);
            }
            if (row.bar) {
                Baseline(sample, prepare);
                QToolButton* button = Button(row.bar, row.command);
                EXPECT_TRUE(button) << row.command << " is on the bar " << row.bar;
                if (button)
                    Check("bar " + std::string(row.bar) + " " + std::to_string(row.command),
                          enabled, button->isEnabled(), expected, [button] { button->click(); });
                ++buttons;
            }
        }
        Baseline(sample); // the frame again after Exit
        size_t onBars = 0;
        for (ui::CToolBar* toolbar : frame->GetToolBarManager().GetToolBars())
            for (ui::UINT id : toolbar->GetButtons())
                onBars += id != 0;
        EXPECT_EQ(onBars, buttons) << "every button of the bars is in the table";

        for (const KeyRow& k : KeyTable()) {
            auto row = std::find_if(CommandTable().begin(), CommandTable().end(),
                                    [&](const CommandRow& r) { return r.command == k.command; });
            const KeyOnly* only =
                std::find_if(std::begin(kKeyOnly), std::end(kKeyOnly),
                             [&](const KeyOnly& o) { return o.command == k.command; });
            bool enabled = false;
            Prepare prepare = Prepare::Nothing;
            Expected expected;
            if (row != CommandTable().end()) {
                enabled = sample ? row->enabledWithSample : row->enabledWithNothing;
                expected = sample ? row->withSample : row->withNothing;
                prepare = sample ? row->prepare : Prepare::Nothing;
            } else if (only != std::end(kKeyOnly)) {
                enabled = sample;
                expected = only->withSample;
                prepare = sample ? only->prepare : Prepare::Nothing;
            } else {
                ADD_FAILURE() << "key of " << k.command << " has no row";
                continue;
            }
            for (bool inSpectrum : {true, false}) {
                if (inSpectrum && !sample)
                    continue; // no spectrum to hold the focus
                Baseline(sample, prepare);
                ui::CWnd* target = inSpectrum ? static_cast<ui::CWnd*>(Overlay())
                                              : &frame->GetAnalysisListBarWnd();
                ASSERT_TRUE(target);
                target->SetFocus();
                const bool reaches = enabled && (inSpectrum || !k.viewOnly);
                Check("key " + QKeySequence(k.key | k.modifiers).toString().toStdString() +
                          (inSpectrum ? " in the spectrum" : " in the tree"),
                      reaches, reaches, expected, [&] {
                          QKeyEvent down(QEvent::KeyPress, k.key, k.modifiers),
                              up(QEvent::KeyRelease, k.key, k.modifiers);
                          QApplication::sendEvent(target->GetQWidget(), &down);
                          QApplication::sendEvent(target->GetQWidget(), &up);
                      });
            }
        }
    }

    DialogWatch watch;
    Snapshot fresh; // as the sample (or nothing) was opened
    bool opened = false;
    bool boxPreference = CMouseStati::m_bBoxSelection;
};

TEST_F(CommandTableTest, EveryCommandWithNothingOpenDoesWhatItsHandlerDoes) {
    WalkEverything(false);
}

TEST_F(CommandTableTest, EveryCommandWithTheSampleOpenDoesWhatItsHandlerDoes) {
    WalkEverything(true);
}
