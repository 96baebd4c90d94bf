// The main window as a person meets it: the sample analysis opened into the tree, the
// tabs and the mass list; a zoom box dragged and undone with Alt+Left; closing with the
// save question answered Yes, and the folder read again; the bar layout over a restart.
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
#include "analysis/AnalysisCore/PKAnalysis.h"
#include "analysis/AnalysisCore/WriteAnalysis.h"
#include "app/support/RegistryIO.h"
#include "foundation/KivWinGeneric/Registry.h"
#include "platform/com/Activation.h"
#include "platform/fs/FileSystem.h"
#include "platform/ui/Application.h"
#include "platform/ui/CursorPos.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Internals.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/PeptideSpectrum.h"
#include "tests/support/TempDir.h"
#include "tools/SampleAnalysis.h"
#include "tools/SampleDefinition.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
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
        ASSERT_TRUE(scales.Register());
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
        ASSERT_TRUE(suite::frames::MakeTemplateFrame(app, docTemplate, doc, frame, 1200, 800));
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
    struct KeyCase {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        ui::UINT command;
        bool viewOnly;
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier, ctrl = Qt::ControlModifier,
                                shift = Qt::ShiftModifier, alt = Qt::AltModifier;
    const KeyCase keys[] = {
        {Qt::Key_O, ctrl, 57601, false},
        {Qt::Key_F4, ctrl, 57602, false},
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
    };
    CommandRecorder recorder;
    recorder.HookWindow(frame->m_hWnd);
    auto press = [&](ui::CWnd* target, const KeyCase& k) {
        recorder.commands.clear();
        QWidget* widget = target->GetQWidget();
        QKeyEvent down(QEvent::KeyPress, k.key, k.modifiers),
            up(QEvent::KeyRelease, k.key, k.modifiers);
        QApplication::sendEvent(widget, &down);
        QApplication::sendEvent(widget, &up);
        return recorder.commands;
    };
    ui::CWnd& tree = frame->GetAnalysisListBarWnd();
    for (const KeyCase& k : keys) {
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
    press(overlay, {Qt::Key_Left, ctrl, 1577, true});
    const auto zoomed = XRange(overlay);
    EXPECT_NEAR(zoomed.second - zoomed.first, (whole.second - whole.first) / 2.0,
                1e-6 * (whole.second - whole.first));
    press(overlay, {Qt::Key_Right, none, 1576, true});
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

// What the menu bar and the toolbars offer: each item with its enabled state, as the
// toolkit shows it after the pop-up was opened (or after the idle turn, for buttons).
struct Offered {
    std::string where; // "menu File>..." or "bar File"
    ui::UINT command;
    bool enabled;
    QAction* item = nullptr;
    QToolButton* button = nullptr;
};

void WalkMenu(QMenu* menu, const std::string& path, std::vector<Offered>& out) {
    emit menu->aboutToShow();
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            continue;
        const std::string text = action->text().section('\t', 0, 0).toStdString();
        if (action->menu()) {
            WalkMenu(action->menu(), path + ">" + text, out);
            continue;
        }
        out.push_back({path + ">" + text, 0, action->isEnabled(), action, nullptr});
    }
}

} // namespace

// Every item of the menu bar and every toolbar button, with nothing open and with the
// sample open: each shows the state its command gives it, and activating it through the
// toolkit (the item triggered, the button clicked) brings its command to the main window;
// a disabled one brings nothing.
TEST_F(MainFrameTest, EveryMenuItemAndToolbarButtonReachesItsCommandThroughTheToolkit) {
    struct Entry {
        const char* where; // the menu path, or the toolbar's title
        ui::UINT command;
        bool enabledWithNothing, enabledWithSample;
    };
    // Options and Colors (1144, 1145) are routed by the start-up work of another change;
    // their state is not fixed here.
    const std::set<ui::UINT> eitherState{1144, 1145};
    const Entry menu[] = {
        {"&File>&Open...", 57601, true, true},
        {"&File>&Close", 57602, false, true},
        {"&File>Close All", 1000, false, true},
        {"&File>&Save", 57603, false, false}, // nothing changed yet
        {"&File>Save &As...", 57604, false, true},
        {"&File>Save A&ll", 1001, false, false},
        {"&File>&Export>&Mass Spectrum...", 1002, false, true},
        {"&File>&Export>&Graphic...", 1003, false, true},
        {"&File>&Print...", 57607, false, true},
        {"&File>Print Pre&view", 57609, false, true},
        {"&File>P&roperties...", 1004, false, true},
        {"&File>Recent File", 57616, false, false}, // the grey placeholder of an empty list
        {"&File>E&xit", 57665, true, true},
        {"&Edit>&Copy", 57634, false, true},
        {"&Edit>&Paste", 57637, false, false}, // nothing to paste
        {"&Edit>Paste Special...", 57639, false, false},
        {"&Edit>&Delete", 1020, false, true},
        {"&Edit>Select &All", 57642, false, true},
        {"&Edit>&View Analysis", 1022, false, false}, // the analysis is shown already
        {"&Edit>View &Spectrum", 1023, false, true},
        {"&Edit>Set &Color", 1024, false, false},
        {"&Edit>Default C&olor", 1025, false, true},
        {"&Edit>&Box Selection", 1028, true, true},
        {"Mass &List>&Find", 1040, false, true},
        {"Mass &List>&Edit", 1041, false, true},
        {"Mass &List>&Clear", 1042, false, true},
        {"Mass &List>Filter Background Peaks...", 1572, false, true},
        {"&Process>S&mooth Mass Spectrum", 1060, false, true},
        {"&Process>Su&btract Mass Spectrum Baseline", 1061, false, true},
        {"&Process>&Undo All Processing", 1062, false, true},
        {"&Calibrate>&Internal...", 1080, false, true},
        {"&Calibrate>&Copy Calibration", 1081, false, true},
        {"&Calibrate>&Replace Calibration", 1082, false, false}, // nothing copied
        {"&Calibrate>&Apply Raw Calibration ", 1573, false, true},
        {"&Method>&Open...", 1100, false, true},
        {"&Method>&Save", 1101, false, false}, // the analysis's own method file
        {"&Method>Save &As...", 1102, false, true},
        {"&Method>&Run Script", 1103, false, true},
        {"&Method>Edit &Parameters...", 1104, false, true},
        {"&Method>Edit S&cript...", 1105, false, true},
        {"&Method>Select &Default...", 1106, true, true},
        {"Z&OLT>&Paste Segment Spectra", 1567, false, false}, // not a segment analysis
        {"Z&OLT>&Delete Segment Spectra", 1568, false, false},
        {"Z&OLT>&Change Parameters...", 1569, false, false},
        {"&View>Undo Zoom", 1128, false, true},
        {"&View>Redo Zoom", 1127, false, false},
        {"&View>&Zoom", 1125, false, true},
        {"&View>Z&oom X", 1126, false, true},
        {"&View>&Autoscale", 1120, true, true},
        {"&View>&Entire Spectrum", 1121, false, true},
        {"&View>&Toolbars...", 59392, true, true},
        {"&Tools>Macro Editor", 1142, true, true},
        {"&Tools>&Test>Any Spectrum", 1146, false, true},
        {"&Tools>&Test>Make Profile Spectrum", 1147, false, true},
        {"&Tools>&Test>Edit Parameters...", 1148, true, true},
        {"&Tools>&Carrowhold", 1149, true, true},
        {"&Tools>&Options...", 1144, false, false},
        {"&Tools>&Colors...", 1145, false, false},
        {"&Tools>Customize...", 1143, true, true},
        {"&Window>Analysis List", 1200, true, true},
        {"&Window>Mass Spectrum", 1201, true, true},
        {"&Window>Mass List", 1202, true, true},
        {"&Help>Help Topics", 57667, false, false}, // no help file
    };
    const Entry buttons[] = {
        {"File", 57601, true, true},    {"File", 57603, false, false},
        {"File", 57607, false, true},   {"File", 57609, false, true},
        {"File", 1004, false, true},    {"Edit", 57634, false, true},
        {"Edit", 57637, false, false},  {"Edit", 1020, false, true},
        {"Process", 1040, false, true}, {"Process", 1041, false, true},
        {"Process", 1060, false, true}, {"Process", 1061, false, true},
        {"Process", 1080, false, true}, {"Method", 1103, false, true},
        {"Method", 1104, false, true},  {"Method", 1105, false, true},
        {"View", 1128, false, true},    {"View", 1127, false, false},
        {"View", 1125, false, true},    {"View", 1126, false, true},
        {"View", 1120, true, true},     {"Tools", 1142, true, true},
        {"Tools", 1140, false, false},  {"Window", 1200, true, true},
        {"Window", 1201, true, true},   {"Window", 1202, true, true},
    };
    CommandRecorder recorder;
    recorder.HookWindow(frame->m_hWnd);
    auto activate = [&](const Offered& o) {
        recorder.commands.clear();
        if (o.item)
            o.item->trigger();
        else
            o.button->click();
        ui::PumpMessages();
        return recorder.commands;
    };
    auto check = [&](const Entry& e, const Offered& o, bool sample) {
        SCOPED_TRACE(o.where);
        const bool enabled = sample ? e.enabledWithSample : e.enabledWithNothing;
        if (!eitherState.count(e.command)) {
            EXPECT_EQ(o.enabled, enabled);
        }
        EXPECT_EQ(activate(o),
                  o.enabled ? std::vector<ui::UINT>{e.command} : std::vector<ui::UINT>{});
    };
    for (bool sample : {false, true}) {
        SCOPED_TRACE(sample ? "the sample open" : "nothing open");
        if (sample)
            OpenSample();
        std::vector<Offered> items;
        QMenuBar* bar = frame->GetQWidget()->findChild<QMenuBar*>();
        ASSERT_TRUE(bar);
        for (QAction* top : bar->actions())
            if (top->menu())
                WalkMenu(top->menu(), top->text().toStdString(), items);
        std::set<std::string> seen;
        for (const Offered& o : items) {
            const Entry* entry = nullptr;
            for (const Entry& e : menu)
                if (o.where == e.where)
                    entry = &e;
            // Help may gain items of its own (the About box); every other item is listed.
            if (!entry) {
                EXPECT_EQ(o.where.rfind("&Help>", 0), 0u) << o.where << " is not in the table";
                continue;
            }
            seen.insert(o.where);
            check(*entry, o, sample);
        }
        EXPECT_EQ(seen.size(), std::size(menu)) << "every listed item is in the menu";

        Idle();
        size_t pressed = 0;
        for (ui::CToolBar* toolbar : frame->GetToolBarManager().GetToolBars()) {
            const std::vector<ui::UINT> ids = toolbar->GetButtons();
            for (QToolButton* b : toolbar->GetQWidget()->findChildren<QToolButton*>()) {
                const int index = b->property("korvane_index").toInt();
                if (index < 0 || static_cast<size_t>(index) >= ids.size() ||
                    ids[static_cast<size_t>(index)] == 0)
                    continue;
                const Offered o{"bar " + toolbar->GetWindowText(), ids[static_cast<size_t>(index)],
                                b->isEnabled(), nullptr, b};
                const Entry* entry = nullptr;
                for (const Entry& e : buttons)
                    if (toolbar->GetWindowText() == e.where && o.command == e.command)
                        entry = &e;
                ASSERT_TRUE(entry) << o.where << " " << o.command << " is not in the table";
                check(*entry, o, sample);
                ++pressed;
            }
        }
        EXPECT_EQ(pressed, std::size(buttons)) << "every listed button is on a bar";
    }
    recorder.HookWindow(nullptr);
}
