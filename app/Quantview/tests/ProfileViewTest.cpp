// The overlay view and the profile tab window in a frame with the document and the
// analysis list, on sample analyses, driven by the commands and synthetic data: the one
// scale token of the overlay, the stacked layout, range deletion of peaks, closing and
// showing the tab window, and the list-window count kept over a restart.
#include "app/Quantview/views/ProfileView.h"
#include "app/Quantview/document/QuantviewDoc.h"
#include "app/Quantview/drawing/DrawTools.h"
#include "app/Quantview/program/QuantviewApp.h"
#include "app/Quantview/tests/DataWindowTestSupport.h"
#include "app/Quantview/tests/FrameTestSupport.h"
#include "app/Quantview/tests/ScaleControls.h"
#include "app/Quantview/views/AnalysisListBar.h"
#include "app/Quantview/views/ListBaseView.h"
#include "app/Quantview/views/ProfileTabWnd.h"

#include "analysis/AnalysisCore/AnalysisFile.h"
#include "analysis/AnalysisCore/PKAnalysis.h"
#include "analysis/AnalysisCore/WriteAnalysis.h"
#include "app/support/RegistryIO.h"
#include "foundation/KivWinGeneric/Registry.h"
#include "platform/com/Activation.h"
#include "platform/fs/FileSystem.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/PaintDC.h"
#include "tests/support/PeptideSpectrum.h"
#include "tests/support/TempDir.h"
#include "tools/SampleAnalysis.h"
#include "tools/SampleDefinition.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <functional>

namespace {

using namespace VEXA::PEAKORA;
using VEXA::KIV::WINGENERIC::CRegistryHelper;
using VEXA::PELT::CPELTPtr;
using VEXA::PELT::IAnalysis;
using VEXA::PELT::IPeak;
using VEXA::PELT::ISpectrum;
namespace ui = platform::ui;
namespace gdi = platform::gdi;
using gdi::CPoint;
using gdi::CRect;

// Covers the scale token on its own, without any window: what an empty token returns, that ids
// make no difference, and what counts when two tokens are compared.
TEST(SingleViewScaleToken, OneRangeForEveryIdAndRelativeEquality) {
    CSingleViewScaleToken t;
    double a = 5, b = 5, c = 5, d = 5;
    // A token without a range returns false but still writes its defaults. All four variables
    // start at 5, so the values checked below must have been written by these calls.
    EXPECT_FALSE(t.GetXScale(&a, &b));
    EXPECT_FALSE(t.GetYScale(&a, &b, &c, &d));
    EXPECT_EQ(std::vector<double>({a, b, c, d}), std::vector<double>({0, 0, 0.1, 1.0}));
    t.SetYScale(-5, 50, 1, 100, 7);
    // The range was stored with id 7 and is read with 12345, so the token keeps one range and not
    // one for each id.
    ASSERT_TRUE(t.GetYScale(&a, &b, &c, &d, 12345)) << "the id is ignored";
    EXPECT_EQ(std::vector<double>({a, b, c, d}), std::vector<double>({-5, 50, 1, 100}));
    t.SetXScale(100, 200, 3);
    CSingleViewScaleToken u = t;
    u.SetXScale(100, 200 * (1 + 1e-17));
    EXPECT_EQ(t, u);
    // A difference of 0.001 at 200 is 5 parts in a million, and that already makes two tokens
    // unequal.
    u.SetXScale(100, 200.001);
    EXPECT_NE(t, u);
    u = t;
    // The ranges are the same again here, so the inequality comes from the autoscale state alone:
    // it is part of the comparison.
    u.SetAutoScaleStateX(true);
    EXPECT_NE(t, u);
    t.Clear();
    EXPECT_EQ(t, CSingleViewScaleToken());
    // After Clear there is no range, and the call returns false even with null pointers for the
    // results.
    EXPECT_FALSE(t.GetXScale(nullptr, nullptr));
}

// The main frame as the document, the tree bar and the views see it; the profile tab
// window is its client.
class TabFrame : public ui::CWnd, public IQuantviewFrame, public IViewFrame {
public:
    IAnalysisListBar* GetAnalysisListBar() override { return &bar; }
    void ShowAnalysisBars() override {}
    // The request is recorded even if no tab window exists, so a test can read from tabShown what
    // was asked for. The handle is checked because a window object may exist without its window.
    void ShowProfileTabWnd(bool show) override {
        tabShown = show;
        if (tab && tab->m_hWnd)
            tab->ShowWindow(show ? ui::SW_SHOW : ui::SW_HIDE);
    }
    void UpdateProfileTabWnd() override {
        if (tab && tab->m_hWnd)
            tab->UpdateDisplay();
    }
    // Returns false if there is no tab window. Otherwise the tab window answers, which passes the
    // question on to its active view.
    bool GetRangeSelection(const CDataDescriptor& key, double& x1, double& x2, double& y1,
                           double& y2) override {
        return tab && tab->GetRangeSelection(key, x1, x2, y1, y2);
    }
    // This frame has no mass list and no status bar, so the notices meant for them end here
    // without effect.
    void MassListSelectionChanged() override {}
    void MassListUpdateTable() override {}
    void SetStatusBarMethodName(const std::string&) override {}
    void SetStatusBarInfo(const std::string&) override {}
    void SetStatusBarValues(double, double, int) override {}
    void ClearStatusBarValues() override {}
    void SetStatusBarCursorMode(const std::string&) override {}
    void SetMessageText(const std::string&) override {}
    CBaseView* GetActiveBaseView() override { return active; }
    void SetActiveView(CBaseView* v) override { active = v; }
    ui::CWnd* GetProfileTabWnd() override { return tab; }

    CAnalysisListBar bar;
    // Not owned: the fixture holds the window in a unique_ptr. The pointer has to be set to null
    // before that window is destroyed, or the methods above would reach into a deleted object.
    CProfileTabWnd* tab = nullptr;
    CBaseView* active = nullptr;
    bool tabShown = true;

protected:
    // The low word of wParam is the command id. Returning TRUE reports the method script command
    // as handled without running anything; other commands take the usual way.
    ui::BOOL OnCommand(ui::WPARAM wParam, ui::LPARAM lParam) override {
        if ((wParam & 0xFFFF) == CQuantviewDoc::kRunMethodScriptCommand)
            return ui::TRUE;
        return CWnd::OnCommand(wParam, lParam);
    }
};

// An overlay view whose dialogs the test answers.
class TestSingleView : public CProfileSingleView {
public:
    // Each function receives the dialog before it would be shown, may change its fields and
    // returns whether it was accepted. One that is not set counts as a cancelled dialog.
    std::function<bool(CDlgSetRange&)> answer;
    std::function<bool(CDlgSetSelection&)> answerSelection;

protected:
    bool RunRangeDialog(CDlgSetRange& dialog) override { return answer && answer(dialog); }
    bool RunSelectionDialog(CDlgSetSelection& dialog) override {
        return answerSelection && answerSelection(dialog);
    }
};

// A drawing tool that tells when it is deleted.
struct MarkedTool : CDrawTool {
    // The flag belongs to the caller and has to outlive the tool, because the destructor writes
    // through the pointer.
    MarkedTool(CDataWindow* w, bool* deleted) : CDrawTool(w), m_deleted(deleted) {}
    ~MarkedTool() override { *m_deleted = true; }
    bool* m_deleted;
};

// Puts a document, an analysis list bar and a profile tab window into a TabFrame, wired up as in
// the program. Tests open samples into the document and check that the views follow. TearDown
// undoes the wiring in an order that leaves no part pointing at a deleted one.
class ProfileTabTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(suite::frames::RegisterDefinition(dir.path()));
        ui::InitUi();
        // Headless mode is on before the first window is made, so dialogs and message boxes are
        // answered from the queue and do not wait for a user.
        ui::Headless::Enable(true);
        ui::Headless::Clear();
        ASSERT_TRUE(scales.Register());
        ASSERT_TRUE(frame.CreateEx(0, nullptr, "Peakora", ui::WS_OVERLAPPEDWINDOW,
                                   CRect{0, 0, 1100, 700}, nullptr, 0));
        ASSERT_TRUE(frame.bar.Create(&frame));
        frame.bar.MoveWindow(0, 0, 200, 660);
        frame.bar.SetDocument(&doc);
        app.m_pMainWnd = &frame;
        // Held in a static of the data windows and so shared by all tests in the process. TearDown
        // sets it back to null, because the frame ends with the fixture.
        CDataWindow::SetMainFrame(&frame);
        // As in MFC, a document by default deletes itself when its last view goes. This one is a
        // member of the fixture and not on the heap, so that has to be switched off.
        doc.m_bAutoDelete = ui::FALSE;
        MakeTab();
        frame.ShowWindow(ui::SW_SHOW);
    }
    // Kept apart from SetUp because the restart test builds the tab window a second time. The
    // assertion ends this function alone, so after a failed Create frame.tab stays null.
    void MakeTab() {
        tab = std::make_unique<CProfileTabWnd>();
        ui::CCreateContext context;
        // The creation context tells the new views which document they belong to.
        context.m_pCurrentDoc = &doc;
        ASSERT_TRUE(tab->Create(&frame, CRect{200, 0, 1080, 660}, 1, &context));
        frame.tab = tab.get();
    }
    void TearDown() override {
        // The shared pointers to the frame and the tab go first, then the view windows, then the
        // bar's document and last the frame window, so no window is told to use a part that has
        // already gone.
        CDataWindow::SetMainFrame(nullptr);
        frame.tab = nullptr;
        extra.reset();
        tab.reset();
        frame.bar.SetDocument(nullptr);
        app.m_pMainWnd = nullptr;
        frame.DestroyWindow();
        ui::Headless::Enable(false);
        scales.Release();
    }

    // With smoothed set, an analysis shows two spectra, the raw one and its smoothed copy with
    // peaks. Without it, one is shown.
    CPELTPtr<IPKAnalysis> Open(const std::string& name, bool smoothed) {
        return suite::frames::OpenDisplayedSample(doc, dir / name, smoothed);
    }

    int Displayed() const { return doc.GetProfileDescriptors().GetSize(); }
    // Gives null for the list tab, whose view is of another class, as the cast is checked at run
    // time.
    CProfileSingleView* Single(int tabIndex) {
        return dynamic_cast<CProfileSingleView*>(tab->GetView(tabIndex));
    }
    // A view beside the tab window whose dialogs a test can answer. It belongs to no tab, so
    // frame.GetRangeSelection() does not see what is selected in it.
    void MakeExtraView() {
        extra = std::make_unique<TestSingleView>();
        doc.AddView(extra.get());
        ASSERT_TRUE(extra->Create(nullptr, "", ui::WS_CHILD | ui::WS_VISIBLE,
                                  CRect{200, 0, 900, 600}, &frame, 7));
        extra->UpdateDisplay();
    }
    CProfileListView* List() { return dynamic_cast<CProfileListView*>(tab->GetView(2)); }
    // Reads the range from the transformation that the window draws with and not from the view's
    // scale token, so a scale that was stored but never passed on would be noticed.
    std::pair<double, double> YOf(CDataWindow* w) {
        double a = 0, b = 0;
        w->GetTransformY()->GetSourceRange(a, b);
        return {a, b};
    }
    // Pixels of a window's picture that are not its background.
    int Inked(CDataWindow* w) {
        // Pending painting has to be done before the pixels are read. Every second pixel in both
        // directions is sampled, about a quarter of the area, so a count of 400 stands for roughly
        // 1600 pixels. Whatever differs from the background counts, not just curves.
        w->UpdateWindow();
        CRect r;
        w->GetClientRect(&r);
        int n = 0;
        for (int y = 0; y < r.bottom; y += 2)
            for (int x = 0; x < r.right; x += 2)
                n += w->GetScreenPixel(x, y) != w->m_crBackground ? 1 : 0;
        return n;
    }
    CRect ChildRect(ui::CWnd* parent, ui::CWnd* child) {
        CRect r;
        child->GetWindowRect(&r);
        // GetWindowRect gives screen coordinates, so they are converted to the parent's client
        // area, in which the layout rectangles are stated.
        parent->ScreenToClient(&r);
        return r;
    }
    // The key of the smoothed copy (the one with peaks) and its peak masses.
    CDataDescriptor SmoothedKey() {
        // The first shown spectrum with a non-empty peak list wins. If there is none, a default
        // descriptor is returned, which HasAnalysis() tells from a real key.
        for (int i = 0; i < Displayed(); ++i) {
            const CDataDescriptor key = doc.GetProfileDescriptors()[i];
            const auto s = doc.GetSpectrum(key);
            if (s && s->GetPeakList() && s->GetPeakList()->GetSize() > 0)
                return key;
        }
        return CDataDescriptor();
    }
    std::vector<std::pair<double, double>> Peaks(const CDataDescriptor& key) {
        std::vector<std::pair<double, double>> out;
        // Neither the spectrum nor its peak list is checked for null, so the key has to name a
        // spectrum with a peak list, such as the one from SmoothedKey().
        for (const CPELTPtr<IPeak>& p : doc.GetSpectrum(key)->GetPeakList()->Vector()) {
            double m = 0, i = 0;
            p->GetMass(m);
            p->GetIntensity(i);
            out.emplace_back(m, i);
        }
        return out;
    }

    suite::test::TempDir dir;
    // Members are constructed in the order of declaration: the folder first, then the registry
    // path inside it, then the application. The application therefore starts with the test's own
    // registry, and stored options do not pass from one test to another.
    suite::test::ScopedEnv registry{"KORVANE_REGISTRY_DIR", dir / "registry"};
    suite::frames::ScaleControls scales;
    CQuantviewApp app;
    TabFrame frame;
    CQuantviewDoc doc;
    std::unique_ptr<CProfileTabWnd> tab;
    std::unique_ptr<TestSingleView> extra;
};

TEST_F(ProfileTabTest, ThreeTabsInFixedOrderFollowTheDocument) {
    ASSERT_TRUE(Open("a", false));
    ASSERT_TRUE(Open("b", false));
    ASSERT_EQ(Displayed(), 2);
    ASSERT_EQ(tab->GetTabWnd().GetTabCount(), 3);
    EXPECT_EQ(tab->GetTabWnd().GetTabLabel(0), "Overlaid");
    EXPECT_EQ(tab->GetTabWnd().GetTabLabel(1), "Stacked");
    EXPECT_EQ(tab->GetTabWnd().GetTabLabel(2), "List");
    EXPECT_EQ(tab->GetTabWnd().GetActiveTab(), 0);
    ASSERT_TRUE(Single(0) && Single(1) && List());
    EXPECT_FALSE(Single(0)->IsStacked());
    EXPECT_TRUE(Single(1)->IsStacked());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(tab->GetView(i)->GetWindowText(), "Mass Spectrum") << i;
    // The tab control sits inside the groove.
    EXPECT_EQ(ChildRect(tab.get(), &tab->GetTabWnd()), CRect(1, 2, 879, 658));

    // Overlaid: both curves in the one data window, over one x range.
    CDataWindow* overlay = Single(0)->GetSingleDataWindow();
    CDataDescriptorArray keys;
    overlay->GetDisplayedData(keys);
    EXPECT_EQ(keys.GetSize(), 2);
    EXPECT_TRUE(overlay->IsWindowVisible());
    EXPECT_GT(Inked(overlay), 400);
    double x0 = 0, x1 = 0;
    ASSERT_TRUE(Single(0)->GetDisplayDataRangeX(&x0, &x1, -1));
    EXPECT_LT(x0, x1);

    // The hidden tabs are up to date as well: the stacked view has the same ranges, and
    // its back spectrum is shifted by the options' angle and offset.
    double s0 = 0, s1 = 0;
    // The stacked tab has not been brought forward yet. Equal ranges show that hidden views are
    // updated along with the visible one.
    ASSERT_TRUE(Single(1)->GetDisplayDataRangeX(&s0, &s1, -1));
    EXPECT_EQ(std::make_pair(s0, s1), std::make_pair(x0, x1));
    CDataWindow* stacked = Single(1)->GetSingleDataWindow();
    EXPECT_EQ(stacked->m_nStackAngle, 45);
    EXPECT_EQ(stacked->m_nStackOffset, 3);
    // The first spectrum lies at the back, shifted to the right and upwards, as y grows downwards
    // on the screen. The last one is at the front and has no shift.
    const CPoint back = stacked->GetStackedOffset(doc.GetProfileDescriptors()[0]);
    EXPECT_GT(back.x, 0);
    EXPECT_LT(back.y, 0);
    EXPECT_EQ(stacked->GetStackedOffset(doc.GetProfileDescriptors()[1]), CPoint(0, 0));

    // List: one window each.
    EXPECT_EQ(List()->GetDataWindow(0)->GetDataDescriptor(), doc.GetProfileDescriptors()[0]);
    EXPECT_EQ(List()->GetDataWindow(1)->GetDataDescriptor(), doc.GetProfileDescriptors()[1]);

    // The tab control brings the list forward; the overlay goes out of sight.
    tab->GetTabWnd().ActivateTab(2);
    EXPECT_TRUE(List()->IsWindowVisible());
    EXPECT_FALSE(Single(0)->IsWindowVisible());
    EXPECT_GT(Inked(List()->GetDataWindow(1)), 200);

    // Changed options reach every view with the next update.
    app.m_Options.m_nStackedAngle = 30;
    app.m_Options.m_MSDataBackgroundColor = 0x00E0F0F0;
    // The options are plain members, and writing them tells nobody. This update makes the views
    // take them over, including the tabs that are out of sight.
    doc.UpdateAllViews(nullptr, 0);
    EXPECT_EQ(stacked->m_nStackAngle, 30);
    EXPECT_EQ(overlay->m_crBackground, 0x00E0F0F0u);
    EXPECT_EQ(List()->GetDataWindow(0)->m_crBackground, 0x00E0F0F0u);
}

// Overlaid and stacked layouts of one view: the x scale stops short by the depth of the
// stack (3DScaleFactorX), the vertical scale covers only the front part of the height.
TEST_F(ProfileTabTest, StackedLayoutEndsTheScalesAtTheFrontOfTheBox) {
    ASSERT_TRUE(Open("a", false));
    app.m_Options.m_d3DScaleFactorX = 0.75;
    app.m_Options.m_d3DScaleFactorY = 0.8;
    struct Case {
        int tab;
        int xScaleRight, yScaleTop;
    };
    // A client of 452 x 340: data rectangle 400 wide, 340 - 24 - 2 = 314 high when the
    // depth is taken (the scroll bar then takes 15 of it): 314 - 251 = 63.
    for (const Case& c : {Case{0, 452, 0}, Case{1, 352, 2 + 63 - 2}}) {
        // The data width of 400 times 0.75 leaves 300 for the front and 100 for the depth, so the
        // stacked x scale ends at 452 - 100 = 352. The height of 314 times 0.8 is 251 in whole
        // pixels and leaves a depth of 63.
        CProfileSingleView* view = Single(c.tab);
        // The size is passed in directly, so the expected numbers do not depend on the real size
        // of the tab, and the hidden stacked view can be laid out in the same way.
        view->RecalcLayout(452, 340);
        const CRect data = view->GetDataRect();
        ASSERT_EQ(data.Width(), 400);
        EXPECT_EQ(data.Height(), 299) << "the scroll bar takes its height and a pixel";
        EXPECT_EQ(view->GetXScaleRect().right, c.xScaleRight) << c.tab;
        // The scale reaches 8 pixels below the data rectangle in both layouts. The depth of the
        // stack moves its upper end and nothing else.
        EXPECT_EQ(view->GetYScaleRect(), CRect(0, c.yScaleTop, 49, data.bottom + 8)) << c.tab;
        // The controls sit where the layout put them.
        EXPECT_EQ(ChildRect(view, view->GetXScale()), view->GetXScaleRect());
        EXPECT_EQ(ChildRect(view, view->GetYScale(0)), view->GetYScaleRect());
        EXPECT_EQ(ChildRect(view, view->GetSingleDataWindow()), data);
        EXPECT_EQ(ChildRect(view, &view->GetHScrollBar()).right, c.xScaleRight - 2);
    }
}

TEST_F(ProfileTabTest, SetDisplayRangeBeepsOnAnEmptyYRangeAndKeepsY) {
    ASSERT_TRUE(Open("run1", true));
    MakeExtraView();
    int beeps = 0;
    // The observer holds a reference to the local counter, so it has to be removed before the test
    // returns, which the last line does.
    ui::SetMessageBeepObserver([&beeps](ui::UINT) { ++beeps; });
    const auto before = YOf(extra->GetSingleDataWindow());
    struct Case {
        double yMin, yMax;
        bool changes;
    };
    // The two refused ranges, an empty and a reversed one, come first and the valid one last,
    // because the refused cases are compared with the range from before the loop.
    for (const Case& c : {Case{10, 10, false}, Case{20, 10, false}, Case{10, 500, true}}) {
        extra->answer = [&](CDlgSetRange& dialog) {
            dialog.SetYRange(c.yMin, c.yMax);
            // Autoscaling is switched off in the dialog, as otherwise the typed y range would not
            // be the one that counts.
            dialog.m_nYAutoScale = 0;
            return true;
        };
        extra->SendMessage(ui::WM_COMMAND, ID_VIEW_SET_DISPLAY_RANGE);
        EXPECT_EQ(YOf(extra->GetSingleDataWindow()),
                  c.changes ? std::make_pair(c.yMin, c.yMax) : before)
            << c.yMin << " " << c.yMax;
    }
    EXPECT_EQ(beeps, 2);
    EXPECT_FALSE(extra->IsAutoScaleYOn());
    // A range set in the dialog does not enter the zoom history, so undoing a zoom cannot take it
    // back.
    EXPECT_TRUE(extra->GetZoomStack().IsEmpty()) << "not recorded";
    ui::SetMessageBeepObserver(nullptr);
}

TEST_F(ProfileTabTest, OverlayZoomHistoryAndSelectionCommands) {
    ASSERT_TRUE(Open("run1", true));
    MakeExtraView();
    TestSingleView& view = *extra;
    CDataWindow* window = view.GetSingleDataWindow();
    double x0 = 0, x1 = 0;
    ASSERT_TRUE(view.GetDisplayDataRangeX(&x0, &x1, -1));
    EXPECT_FALSE(view.UndoZoomingPossible());
    // Narrows the range by 100 at each end. The call also turns x autoscaling off and adds a step
    // to the zoom history, which the undo and redo below go through.
    view.SetDisplayDataRangeX(x0 + 100, x1 - 100, true, -1);
    double a = 0, b = 0;
    window->GetTransformX()->GetSourceRange(a, b);
    EXPECT_EQ(std::make_pair(a, b), std::make_pair(x0 + 100, x1 - 100));
    EXPECT_FALSE(view.IsAutoScaleXOn());
    ASSERT_TRUE(view.UndoZoomingPossible());
    view.UndoZooming();
    window->GetTransformX()->GetSourceRange(a, b);
    EXPECT_EQ(std::make_pair(a, b), std::make_pair(x0, x1));
    view.RedoZooming();
    ASSERT_TRUE(view.GetDisplayDataRangeX(&a, &b, -1));
    EXPECT_EQ(std::make_pair(a, b), std::make_pair(x0 + 100, x1 - 100));

    // Select All: the displayed x range and the linear y range; Clear Selection ends it.
    double y0 = 0, y1 = 0;
    ASSERT_TRUE(view.GetDisplayDataRangeY(&y0, &y1, nullptr, nullptr, -1));
    view.SendMessage(ui::WM_COMMAND, ID_EDIT_SELECT_ALL_VIEW);
    double s[4] = {};
    // The result is the narrowed range from the redo and not the full range of the data: Select
    // All takes what is displayed.
    ASSERT_TRUE(view.GetRangeSelection(CDataDescriptor(), s[0], s[1], s[2], s[3]));
    EXPECT_EQ(std::vector<double>(s, s + 4), std::vector<double>({x0 + 100, x1 - 100, y0, y1}));
    view.SendMessage(ui::WM_COMMAND, ID_CLEAR_SELECTION);
    EXPECT_FALSE(view.GetRangeSelection(CDataDescriptor(), s[0], s[1], s[2], s[3]));

    // Set Selection Range without box selection: the dialog's x, no y limits.
    const bool box = CMouseStati::m_bBoxSelection;
    // A static shared by all views, so the old value is kept. It is put back right after the
    // command and before the next ASSERT, which could otherwise leave the test early with the
    // changed setting.
    CMouseStati::m_bBoxSelection = false;
    view.answerSelection = [&](CDlgSetSelection& dialog) {
        dialog.SetXRange(x0 + 200, x0 + 300);
        return true;
    };
    view.SendMessage(ui::WM_COMMAND, ID_SET_SELECTION_RANGE);
    CMouseStati::m_bBoxSelection = box;
    ASSERT_TRUE(view.GetRangeSelection(CDataDescriptor(), s[0], s[1], s[2], s[3]));
    // Without box selection both y limits come back as 0. Equal limits stand for no limit in y,
    // which the range deletion below relies on.
    EXPECT_EQ(std::vector<double>(s, s + 4), std::vector<double>({x0 + 200, x0 + 300, 0, 0}));
    // The frame asks the active tab, whose view has no selection.
    EXPECT_FALSE(frame.GetRangeSelection(CDataDescriptor(), s[0], s[1], s[2], s[3]));
    // Once the view of the active tab has a selection, the same question to the frame succeeds:
    // the earlier refusal came from asking another view than the extra one.
    Single(0)->SetRangeSelection(CDataDescriptor(), x0 + 1, x0 + 2, 0, 0);
    EXPECT_TRUE(frame.GetRangeSelection(CDataDescriptor(), s[0], s[1], s[2], s[3]));
    EXPECT_EQ(s[0], x0 + 1);
}

TEST_F(ProfileTabTest, RemovingASpectrumKeepsTheYRangeAndTheLastAnalysisClearsIt) {
    const CPELTPtr<IPKAnalysis> analysis = Open("run1", true);
    ASSERT_TRUE(analysis);
    ASSERT_EQ(Displayed(), 2);
    CProfileSingleView* view = Single(0);
    view->SetDisplayDataRangeY(-50, 400, 0.1, 1.0, true, -1);
    ASSERT_FALSE(view->IsAutoScaleYOn());
    CDataDescriptor next;
    // The smoothed copy goes and the raw spectrum stays, so the view still has data and no reason
    // to drop the y range set by hand.
    ASSERT_TRUE(doc.DeleteProfileSpectrum(SmoothedKey(), next, false));
    ASSERT_EQ(Displayed(), 1);
    double a = 0, b = 0;
    ASSERT_TRUE(view->GetDisplayDataRangeY(&a, &b, nullptr, nullptr, -1));
    EXPECT_EQ(std::make_pair(a, b), std::make_pair(-50.0, 400.0));
    // The range is checked in the window as well as in the view, since a view that kept it while
    // its window scaled afresh would show something else than it reports.
    EXPECT_EQ(YOf(view->GetSingleDataWindow()), std::make_pair(-50.0, 400.0));

    doc.CloseAnalysis(doc.GetAnalysisPosition(CPELTPtr<IAnalysis>(analysis)), 99, false);
    EXPECT_EQ(Displayed(), 0);
    // With the last analysis gone the manual range and the zoom history are dropped, so they
    // cannot carry over to the next analysis opened.
    EXPECT_FALSE(view->GetScaleToken().GetYScale(&a, &b, nullptr, nullptr));
    EXPECT_TRUE(view->GetZoomStack().IsEmpty());
    EXPECT_FALSE(view->GetDisplayDataRangeY(&a, &b, nullptr, nullptr, -1));
}

// A range selection removes the peaks of the selected spectrum inside it: equal y limits
// stand for the whole intensity range; in the overlay and in the list view alike.
TEST_F(ProfileTabTest, RangeDeletionRemovesThePeaksInsideTheSelection) {
    ASSERT_TRUE(Open("run1", true));
    const CDataDescriptor key = SmoothedKey();
    ASSERT_TRUE(key.HasAnalysis());
    // The deletion works on the spectrum selected in the tree, so the key is selected there before
    // any range is marked.
    frame.bar.SelectData(0, key);
    const auto all = Peaks(key);
    // The first and last peak stay outside the x range, and at least two have to lie inside it so
    // that an intensity limit can part them.
    ASSERT_GE(all.size(), 4u);
    // An x range over the middle peaks; an intensity limit between the lowest and highest
    // of them.
    const double x1 = all[1].first - 0.01, x2 = all[all.size() - 2].first + 0.01;
    double lo = 1e300, hi = -1e300;
    for (size_t i = 1; i + 1 < all.size(); ++i) {
        lo = std::min(lo, all[i].second);
        hi = std::max(hi, all[i].second);
    }
    // With a lowest intensity of 100 and a highest of 900 in the range, the limit is 500: one case
    // then removes the weaker peaks and the other the stronger ones, and each leaves at least one
    // standing.
    const double limit = (lo + hi) / 2;
    struct Case {
        int tab;
        double y1, y2;
    };
    for (const Case& c :
         {Case{0, 0, 0}, Case{0, -1e9, limit}, Case{2, 5, 5}, Case{2, limit, 1e12}}) {
        // Peaks again, then the selection in the view's window that shows the key.
        doc.GetSpectrum(key)->GetPeakList()->RemoveAll();
        CPELTPtr<ISpectrum> spectrum = doc.GetSpectrum(key);
        CPELTPtr<IPKAnalysis> analysis(doc.GetAnalysis(key));
        // Finds the peaks anew over the whole spectrum. The comparison that follows makes sure
        // each case starts from the same list, without which the expected result would not hold.
        analysis->MassListFind(spectrum, 0.0, 0.0, 0.0, 0.0);
        ASSERT_EQ(Peaks(key), all);
        CBaseView* view = tab->GetView(c.tab);
        tab->GetTabWnd().ActivateTab(c.tab);
        ASSERT_TRUE(view->SetRangeSelection(key, x1, x2, c.y1, c.y2));
        EXPECT_TRUE(view->IsDeletePossible());
        view->SendMessage(ui::WM_COMMAND, ID_EDIT_DELETE_ITEM);
        std::vector<std::pair<double, double>> expected;
        for (const auto& p : all) {
            const bool inX = p.first >= x1 && p.first <= x2;
            // Equal limits mean the whole intensity range whatever their value, which is why one
            // case uses 0 and 0 and another 5 and 5.
            const bool inY = c.y1 == c.y2 || (p.second >= c.y1 && p.second <= c.y2);
            if (!(inX && inY))
                expected.push_back(p);
        }
        EXPECT_EQ(Peaks(key), expected) << c.tab << " " << c.y1 << " " << c.y2;
        EXPECT_LT(expected.size(), all.size());
        if (c.y1 != c.y2) {
            // The first and last peak lie outside the x range and always remain, so more than two
            // shows that a peak inside it was spared because of its intensity.
            EXPECT_GT(expected.size(), 2u) << "peaks outside the intensity limits stay";
        }
        // The views are used again by later cases, and a selection left behind would still be
        // there when the next one starts.
        view->ClearRangeSelection();
    }
}

TEST_F(ProfileTabTest, DeleteWithoutSelectionRemovesTheSelectedDrawingObject) {
    ASSERT_TRUE(Open("run1", true));
    const CDataDescriptor key = SmoothedKey();
    frame.bar.SelectData(0, key);
    const size_t peaks = Peaks(key).size();
    for (int t : {0, 2}) {
        CBaseView* view = tab->GetView(t);
        tab->GetTabWnd().ActivateTab(t);
        // The overlay has one window for all spectra, while the list shows the raw spectrum in
        // window 0 and the smoothed one in window 1. The assertion below confirms that the window
        // stands for the selected key.
        CDataWindow* window = t == 0 ? Single(0)->GetSingleDataWindow() : List()->GetDataWindow(1);
        ASSERT_EQ(window->GetDataDescriptor(), key);
        EXPECT_FALSE(view->IsDeletePossible());
        bool deleted = false;
        // The window takes over the tool and deletes it, so the test must not delete it itself.
        // The local flag outlives it and tells when that happens.
        window->SetDrawTool(new MarkedTool(window, &deleted));
        EXPECT_TRUE(view->IsDeletePossible());
        view->SendMessage(ui::WM_COMMAND, ID_EDIT_DELETE_ITEM);
        EXPECT_TRUE(deleted) << t;
        EXPECT_EQ(window->GetDrawTool(), nullptr);
        // With no range marked, the same command removes the drawing object and leaves the peak
        // list alone, although a spectrum with peaks is selected.
        EXPECT_EQ(Peaks(key).size(), peaks) << "no peak goes";
    }
}

TEST_F(ProfileTabTest, ClosingAViewHidesTheTabWindowAndShowingBringsBackTheSameViews) {
    ASSERT_TRUE(Open("a", false));
    const std::vector<CBaseView*> views = {tab->GetView(0), tab->GetView(1), tab->GetView(2)};
    for (int t = 0; t < 3; ++t) {
        tab->GetTabWnd().ActivateTab(t);
        // The previous round hid the tab window, so it has to be shown again before the next view
        // can be visible and closed.
        frame.ShowProfileTabWnd(true);
        ASSERT_TRUE(views[static_cast<size_t>(t)]->IsWindowVisible());
        // By default WM_CLOSE destroys a window. Here it has to hide the whole tab window and keep
        // the view, whose handle is checked below.
        views[static_cast<size_t>(t)]->SendMessage(ui::WM_CLOSE);
        EXPECT_FALSE(frame.tabShown) << t;
        EXPECT_FALSE(tab->IsWindowVisible());
        EXPECT_TRUE(views[static_cast<size_t>(t)]->m_hWnd) << "the view stays";
    }
    frame.ShowProfileTabWnd(true);
    EXPECT_TRUE(tab->IsWindowVisible());
    // Compares addresses: the views must be the same objects as before and not new ones of the
    // same kind, so that their state is kept.
    for (int t = 0; t < 3; ++t)
        EXPECT_EQ(tab->GetView(t), views[static_cast<size_t>(t)]);
    EXPECT_TRUE(tab->GetActiveView()->IsWindowVisible());
}

TEST_F(ProfileTabTest, TheNumberOfListWindowsSurvivesARestart) {
    ASSERT_TRUE(Open("a", false));
    // The first id stands for one window, so the first id plus 4 asks for five.
    List()->SendMessage(ui::WM_COMMAND, ID_LIST_WINDOWS_FIRST + 4);
    EXPECT_EQ(List()->GetCountOfVisibleDataWindows(), 5);
    // A new start reads the options again and makes the tab window anew.
    COptions restarted;
    // A separate options object reads the stored values, which shows that the command wrote the
    // count and did not merely change it in memory.
    restarted.GetProfile(&app);
    EXPECT_EQ(restarted.m_nListWindows, 5);
    // Sets another number in memory first, so the 5 found afterwards can come only from the stored
    // options.
    app.m_Options.m_nListWindows = 3;
    app.m_Options.GetProfile(&app);
    // The frame has to forget the window before it is destroyed, because its methods call through
    // this pointer.
    frame.tab = nullptr;
    tab.reset();
    MakeTab();
    tab->GetTabWnd().ActivateTab(2);
    EXPECT_EQ(List()->GetCountOfVisibleDataWindows(), 5);
    EXPECT_TRUE(List()->GetDataWindow(4)->IsWindowVisible());
    // A document update brings a changed option to the list view.
    app.m_Options.m_nListWindows = 2;
    doc.UpdateAllViews(nullptr, 0);
    EXPECT_EQ(List()->GetCountOfVisibleDataWindows(), 2);
}

class ProfileTabScreenshots : public ProfileTabTest {};

TEST_F(ProfileTabScreenshots, EachTabWithTwoAnalyses) {
    const char* shots = std::getenv("KORVANE_SCREENSHOT_DIR");
    if (!shots || !*shots || QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "pictures only under xvfb-run";
    ASSERT_TRUE(Open("a", true));
    ASSERT_TRUE(Open("b", false));
    // Selects the copy with peaks, so the pictures show a selected spectrum and not just the plain
    // curves.
    frame.bar.SelectData(0, SmoothedKey());
    frame.MoveWindow(0, 0, 1100, 700);
    // Moving the frame leaves layout and paint messages waiting. They are handled here and again
    // after each change of tab, so that no picture shows a half-drawn window.
    ui::PumpMessages();
    for (int t = 0; t < 3; ++t) {
        tab->GetTabWnd().ActivateTab(t);
        tab->UpdateDisplay();
        ui::PumpMessages();
        CBaseView* view = tab->GetView(t);
        EXPECT_TRUE(view->IsWindowVisible());
        EXPECT_TRUE(view->GetXScale()->IsWindowVisible());
        EXPECT_TRUE(view->GetYScale(0)->IsWindowVisible());
        // A rough check that a curve was drawn at all, made on the first data window, so that an
        // empty tab fails here and does not go unnoticed in a picture.
        EXPECT_GT(Inked(view->GetDataWindow(0)), 200);
        const std::string name = std::string(shots) + "/profile-" +
                                 (t == 0   ? "overlaid"
                                  : t == 1 ? "stacked"
                                           : "list") +
                                 ".png";
        const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
        ASSERT_TRUE(shot.save(QString::fromStdString(name)));
    }
}

} // namespace
