// The list view in a frame with the document and the analysis list, on the sample
// analysis, driven by synthetic input: display-range rules, the scale token and its zoom
// history, paging, panning, the per-window vertical scales, key zooming, metafile export.
#include "app/Quantview/views/ListBaseView.h"
#include "app/Quantview/document/QuantviewDoc.h"
#include "app/Quantview/program/QuantviewApp.h"
#include "app/Quantview/tests/DataWindowTestSupport.h"
#include "app/Quantview/tests/FrameTestSupport.h"
#include "app/Quantview/tests/ScaleControls.h"
#include "app/Quantview/views/AnalysisListBar.h"

#include "analysis/AnalysisCore/AnalysisFile.h"
#include "analysis/AnalysisCore/PKAnalysis.h"
#include "analysis/AnalysisCore/WriteAnalysis.h"
#include "app/support/PKException.h"
#include "app/support/RegistryIO.h"
#include "foundation/KivWinGeneric/Registry.h"
#include "platform/com/Activation.h"
#include "platform/fs/FileSystem.h"
#include "platform/gdi/DC.h"
#include "platform/ui/Application.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/PeptideSpectrum.h"
#include "tests/support/TempDir.h"
#include "tools/SampleAnalysis.h"
#include "tools/SampleDefinition.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <functional>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

using namespace VEXA::PEAKORA;
using VEXA::KIV::WINGENERIC::CRegistryHelper;
using VEXA::PELT::CPELTPtr;
using VEXA::PELT::IAnalysis;
using VEXA::PELT::ISpectrum;
namespace ui = platform::ui;
namespace gdi = platform::gdi;
using gdi::CPoint;
using gdi::CRect;
namespace windowtest = VEXA::PEAKORA::windowtest;

// ---------------------------------------------------------------- pure rules

TEST(DisplayRange, RoundsToThreeSignificantDigits) {
    // The expected floor and ceiling are written out by hand, so the rounding functions are not
    // checked against themselves.
    struct Case {
        double x;
        double floor, ceil;
    };
    // Three digits are kept at each magnitude: 1234.5 lies between 1230 and 1240, 0.0012345
    // between 0.00123 and 0.00124. For a negative value the floor goes away from zero, so -1234.5
    // gives -1240. Zero has no leading digit and stays zero, 1e-17 counts as zero, and the ceiling
    // of 999.9 carries into a fourth digit, 1000.
    for (const Case& c :
         {Case{1234.5, 1230, 1240}, Case{0.0012345, 0.00123, 0.00124}, Case{0.0, 0.0, 0.0},
          Case{-1234.5, -1240, -1230}, Case{1e-17, 0.0, 0.0}, Case{999.9, 999, 1000}}) {
        // The tolerance is relative for large values and absolute at 1e-12 below one. For 0.00123
        // that is still far finer than the last kept digit, 1e-5.
        EXPECT_NEAR(FloatFloor(c.x, 3), c.floor, 1e-12 * std::max(1.0, std::fabs(c.floor))) << c.x;
        EXPECT_NEAR(FloatCeil(c.x, 3), c.ceil, 1e-12 * std::max(1.0, std::fabs(c.ceil))) << c.x;
    }
}

TEST(DisplayRange, YRangeGetsItsMarginsAndDecades) {
    struct Case {
        double min, max;
        double linMin, linMax, logMin, logMax;
    };
    // The expected numbers fit these rules. The linear top gets 1% of the extent, the bottom 5%,
    // or 1% when the minimum is zero: 100..1000 gives 100 - 45 = 55 and 1009, rounded up to 1010.
    // The log top gains a tenth of the decades spanned: 1000 * 10^0.1 = 1259, rounded up to 1260.
    // A zero minimum becomes 1e-9 on the log axis, since zero has no logarithm. Equal limits 5..5
    // are first widened to 4..6.
    for (const Case& c : {Case{0, 1000, -10, 1010, 1e-9, 15900},
                          Case{100, 1000, 55, 1010, 100, 1260}, Case{5, 5, 3.9, 6.02, 4, 6.25}}) {
        double a = 0, b = 0, la = 0, lb = 0;
        ASSERT_TRUE(CBaseView::CalculateYDisplayRange(c.min, c.max, &a, &b, &la, &lb));
        EXPECT_NEAR(a, c.linMin, 1e-9) << c.min << " " << c.max;
        EXPECT_NEAR(b, c.linMax, 1e-9);
        // The log minimum needs a much tighter tolerance than its neighbours: one expected value
        // is itself 1e-9, and a tolerance of that size would also accept 0.
        EXPECT_NEAR(la, c.logMin, 1e-15);
        EXPECT_NEAR(lb, c.logMax, 1e-9);
    }
    // The start values 7 and 8 serve as markers: a refused range, inverted or with a NaN limit,
    // must return false and leave the caller's variables as they were.
    double a = 7, b = 8;
    EXPECT_FALSE(CBaseView::CalculateYDisplayRange(2, 1, &a, &b, nullptr, nullptr));
    EXPECT_FALSE(CBaseView::CalculateYDisplayRange(std::nan(""), 1, &a, &b, nullptr, nullptr));
    EXPECT_EQ(a, 7);
    EXPECT_EQ(b, 8);
    double lo = 0, hi = 0;
    // The x range is only rounded outwards to three digits and gets no margin: 812.345 goes down
    // to 812 and 3987.6 up to 3990.
    ASSERT_TRUE(CBaseView::CalculateXDisplayRange(812.345, 3987.6, &lo, &hi));
    EXPECT_DOUBLE_EQ(lo, 812);
    EXPECT_DOUBLE_EQ(hi, 3990);
}

// Makes a token that differs from another one only in its x range, so that a single number
// identifies a history entry in the test below.
CListViewScaleToken Token(double x) {
    CListViewScaleToken t;
    t.SetXScale(x, x + 10);
    return t;
}

// The history is a list with a current position. Undo and redo move that position and answer the
// entry they land on, so two calls in a row give different entries, except at the ends.
TEST(ZoomHistory, KeepsTwentyAddsNothingEqualAndDropsRedoOnChange) {
    CZoomStack<CListViewScaleToken> history;
    // An empty history answers null rather than an entry, so callers have to test the pointer
    // before they use it.
    EXPECT_EQ(history.Undo(), nullptr);
    EXPECT_EQ(history.Redo(), nullptr);
    history.Add(Token(1));
    // One entry: undo answers it and keeps it current.
    ASSERT_NE(history.Undo(), nullptr);
    EXPECT_EQ(*history.Undo(), Token(1));
    EXPECT_FALSE(history.UndoPossible());
    history.Add(Token(1)); // equal to the current one
    EXPECT_EQ(history.GetCount(), 1u);
    // Together with Token(1) this makes 21 distinct entries, one more than the limit. The oldest
    // is dropped, which leaves 2 to 21 with the newest as the current one.
    for (int i = 2; i <= 21; ++i)
        history.Add(Token(i));
    EXPECT_EQ(history.GetCount(), 20u);
    EXPECT_EQ(history.GetEntries().front(), Token(2));
    EXPECT_EQ(*history.GetCurrent(), Token(21));
    // The first undo moves from 21 to 20 and its answer is ignored; the second one lands on 19.
    // Entries 20 and 21 are then still there for redo.
    history.Undo();
    EXPECT_EQ(*history.Undo(), Token(19));
    EXPECT_TRUE(history.RedoPossible());
    history.Add(Token(100)); // the two newer entries go
    EXPECT_FALSE(history.RedoPossible());
    // Entries 2 to 19 are 18, and Token(100) makes 19. Had the redo entries been kept, the count
    // would have reached the limit of 20.
    EXPECT_EQ(history.GetCount(), 19u);
    EXPECT_EQ(*history.Undo(), Token(19));
    EXPECT_EQ(*history.Redo(), Token(100));
}

// A token holds one y entry per id, each with a linear range and a logarithmic range. The id -1
// addresses all entries at once: reading gives their union, writing changes each entry that
// exists.
TEST(ScaleToken, EntriesByIdUnionForAllAndRelativeEquality) {
    CListViewScaleToken t;
    // Without entries there is no union, so the call reports false. The output pointers may be
    // null here.
    EXPECT_FALSE(t.GetYScale(nullptr, nullptr, nullptr, nullptr, -1));
    t.SetYScale(0, 10, 0.1, 10, 7);
    t.SetYScale(-5, 5, 1, 100, 8);
    double a, b, c, d;
    // The union takes the smallest minimum and the largest maximum, separately for each scale: -5
    // from entry 8 and 10 from entry 7, then 0.1 from entry 7 and 100 from entry 8.
    ASSERT_TRUE(t.GetYScale(&a, &b, &c, &d, -1));
    EXPECT_EQ(std::vector<double>({a, b, c, d}), std::vector<double>({-5, 10, 0.1, 100}));
    // An unknown id is reported as false; it does not fall back to the union.
    EXPECT_FALSE(t.GetYScale(&a, &b, &c, &d, 9));
    t.SetYScale(1, 2, 3, 4, -1); // overwrites both, adds none
    EXPECT_EQ(t.GetYScaleCount(), 2u);
    ASSERT_TRUE(t.GetYScale(&a, &b, &c, &d, 8));
    EXPECT_EQ(std::vector<double>({a, b, c, d}), std::vector<double>({1, 2, 3, 4}));
    CListViewScaleToken u = t;
    u.SetYScale(1, 2 * (1 + 1e-17), 3, 4, 8);
    EXPECT_EQ(t, u);
    // A relative difference of 0.0005 in a single limit of a single entry is enough to make two
    // tokens unequal, and so to count as a new state for the history.
    u.SetYScale(1, 2.001, 3, 4, 8);
    EXPECT_NE(t, u);
    u = t;
    // The auto-scale state is part of the comparison. Two tokens with the same ranges still differ
    // when one of them scales automatically.
    u.SetAutoScaleStateY(true);
    EXPECT_NE(t, u);
    u = t;
    // A missing entry also counts as a difference, even though the entry that remains is equal in
    // both.
    u.RemoveYScale(7);
    EXPECT_NE(t, u);
    // The id comes from the second number of a descriptor when it has one, otherwise from the
    // first.
    EXPECT_EQ(ScaleTokenId(CDataDescriptor(3, 9)), 9);
    EXPECT_EQ(ScaleTokenId(CDataDescriptor(3)), 3);
}

// ---------------------------------------------------------------- the view in a frame

// The main frame as the document, the tree bar and the views see it.
class ViewFrame : public ui::CWnd, public IQuantviewFrame, public IViewFrame {
public:
    IAnalysisListBar* GetAnalysisListBar() override { return &bar; }
    void ShowAnalysisBars() override {}
    void ShowProfileTabWnd(bool show) override { tabShown = show; }
    // Counts the request even when there is no view to draw, so a test can tell that an edit asked
    // for a redraw. The handle test keeps a view without a window from being drawn.
    void UpdateProfileTabWnd() override {
        ++redraws;
        if (view && view->m_hWnd)
            view->UpdateDisplay();
    }
    // Reports that there is no selection and leaves the four outputs untouched, so callers must go
    // by the return value.
    bool GetRangeSelection(const CDataDescriptor&, double&, double&, double&, double&) override {
        return false;
    }
    void MassListSelectionChanged() override {}
    void MassListUpdateTable() override {}
    void SetStatusBarMethodName(const std::string&) override {}
    void SetStatusBarInfo(const std::string&) override {}
    // IViewFrame
    void SetStatusBarValues(double x, double y, int) override { values = {x, y}; }
    void ClearStatusBarValues() override {}
    void SetStatusBarCursorMode(const std::string& text) override { mode = text; }
    void SetMessageText(const std::string&) override {}
    CBaseView* GetActiveBaseView() override { return active; }
    void SetActiveView(CBaseView* v) override { active = v; }
    ui::CWnd* GetProfileTabWnd() override { return view; }

    CAnalysisListBar bar;
    // Not owned. SetUp sets it once the view's window exists, and TearDown clears it before that
    // window is destroyed.
    CListBaseView* view = nullptr;
    CBaseView* active = nullptr;
    bool tabShown = true;
    // Only ever grows, so a test has to remember the value before its action and compare with it
    // afterwards.
    int redraws = 0;
    std::pair<double, double> values;
    std::string mode;

protected:
    ui::BOOL OnCommand(ui::WPARAM wParam, ui::LPARAM lParam) override {
        // The command id is in the low word of wParam, hence the mask. Answering TRUE marks the
        // command as handled and keeps it from the base class, so no method script is started from
        // here.
        if ((wParam & 0xFFFF) == CQuantviewDoc::kRunMethodScriptCommand)
            return ui::TRUE;
        return CWnd::OnCommand(wParam, lParam);
    }
};

// The profile list view whose display-range dialog the test answers.
class TestListView : public CProfileListView {
public:
    // Stands in for the user. It may fill in the dialog and returns true for OK. Left empty, it
    // makes the dialog count as cancelled, because calling an empty std::function would throw.
    std::function<bool(CDlgSetRange&)> answer;
    std::function<bool(CDlgSetSelection&)> answerSelection;

protected:
    bool RunRangeDialog(CDlgSetRange& dialog) override { return answer && answer(dialog); }
    bool RunSelectionDialog(CDlgSetSelection& dialog) override {
        return answerSelection && answerSelection(dialog);
    }
};

// Builds a complete window tree for each test: a frame with the analysis list on the left and the
// list view on the right, both on one document. The helpers read the state at two levels, the
// ranges kept by the view and the ranges with which each data window really draws, so that tests
// can check that the two agree.
class ListViewTest : public ::testing::Test {
protected:
    // The order matters. The sample definition and the user interface come first, then the frame,
    // because the list and the view are created as its children. The view is attached to the
    // document before its window is created, so it already has its document at that point.
    void SetUp() override {
        ASSERT_TRUE(suite::frames::RegisterDefinition(dir.path()));
        ui::InitUi();
        ui::Headless::Enable(true);
        ui::Headless::Clear();
        ASSERT_TRUE(scales.Register());
        ASSERT_TRUE(frame.CreateEx(0, nullptr, "Peakora", ui::WS_OVERLAPPEDWINDOW,
                                   CRect{0, 0, 1100, 700}, nullptr, 0));
        ASSERT_TRUE(frame.bar.Create(&frame));
        frame.bar.MoveWindow(0, 0, 200, 660);
        frame.bar.SetDocument(&doc);
        app.m_pMainWnd = &frame;
        CDataWindow::SetMainFrame(&frame);
        // The document is a member of the fixture and not allocated on the heap, so it must not
        // delete itself when its last view goes away.
        doc.m_bAutoDelete = ui::FALSE;
        doc.AddView(&view);
        ASSERT_TRUE(view.Create(nullptr, "", ui::WS_CHILD | ui::WS_VISIBLE,
                                CRect{200, 0, 1080, 660}, &frame, 1));
        frame.view = &view;
        frame.ShowWindow(ui::SW_SHOW);
        // Replaces the display of a popup menu, which would otherwise wait for a user, by a
        // recording of its item ids in menu order. The hook is static and therefore applies to all
        // views; each SetUp sets it again with its own fixture.
        CBaseView::s_TrackPopup = [this](ui::CMenu& popup, CPoint) {
            tracked.clear();
            for (int i = 0; i < static_cast<int>(popup.GetMenuItemCount()); ++i)
                tracked.push_back(popup.GetMenuItemID(i));
        };
    }
    // Pointers to the windows are cleared before the windows themselves go: the static main frame
    // first, then the frame's view, so that a redraw request during destruction finds none. The
    // view is destroyed before its parent, the frame.
    void TearDown() override {
        CDataWindow::SetMainFrame(nullptr);
        frame.view = nullptr;
        view.DestroyWindow();
        frame.bar.SetDocument(nullptr);
        app.m_pMainWnd = nullptr;
        frame.DestroyWindow();
        ui::Headless::Enable(false);
        scales.Release();
    }

    // Opens a sample under the test's temporary directory and displays it. It adds one spectrum to
    // the display, or two when the smoothed copy is wanted.
    CPELTPtr<IPKAnalysis> Open(const std::string& name, bool smoothed) {
        return suite::frames::OpenDisplayedSample(doc, dir / name, smoothed);
    }

    int Displayed() const { return doc.GetProfileDescriptors().GetSize(); }
    CDataWindow* Window(int i) { return view.GetDataWindow(i); }
    // The range with which window i really draws, taken from its transform. Compare it with
    // DisplayedX, which asks the view for the range it keeps.
    std::pair<double, double> XOf(int i) {
        double a = 0, b = 0;
        Window(i)->GetTransformX()->GetSourceRange(a, b);
        return {a, b};
    }
    std::pair<double, double> YOf(int i) {
        double a = 0, b = 0;
        Window(i)->GetTransformY()->GetSourceRange(a, b);
        return {a, b};
    }
    // A view without data fails the expectation, but the test goes on with the range 0..0.
    std::pair<double, double> DisplayedX() {
        double a = 0, b = 0;
        EXPECT_TRUE(view.GetDisplayDataRangeX(&a, &b, -1));
        return {a, b};
    }
    // Pixels of a window's picture that are not its background.
    int Inked(int i) {
        // Looks at every second pixel in both directions, so the result is about a quarter of the
        // real number of coloured pixels. Thresholds in the tests are in these samples.
        CDataWindow* w = Window(i);
        // A pending repaint has to be carried out first, otherwise the pixels would still show the
        // state before the last change.
        w->UpdateWindow();
        CRect r;
        w->GetClientRect(&r);
        int n = 0;
        for (int y = 0; y < r.bottom; y += 2)
            for (int x = 0; x < r.right; x += 2)
                n += w->GetScreenPixel(x, y) != w->m_crBackground ? 1 : 0;
        return n;
    }
    // Follows Qt's convention: the button is the one that caused the event, while held is the
    // state after it. A press therefore names the button in both, a release only in the first, and
    // a move only in the second. The event is delivered at once, so its effects can be checked
    // right after the call.
    void MouseOn(ui::CWnd* w, QEvent::Type type, CPoint p, Qt::MouseButton button,
                 Qt::MouseButtons held, Qt::KeyboardModifiers modifiers = {}) {
        QWidget* widget = w->GetQWidget();
        const QPointF local(p.x, p.y);
        QMouseEvent e(type, local, widget->mapToGlobal(local), button, held, modifiers);
        QApplication::sendEvent(widget, &e);
    }
    // Plays a whole drag as a user would make it: hover, press, a move halfway, the final move and
    // the release. The halfway step makes the handlers see at least two moves with the button
    // down.
    void DragOn(ui::CWnd* w, CPoint from, CPoint to) {
        MouseOn(w, QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
        MouseOn(w, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        MouseOn(w, QEvent::MouseMove, CPoint((from.x + to.x) / 2, (from.y + to.y) / 2),
                Qt::NoButton, Qt::LeftButton);
        MouseOn(w, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        MouseOn(w, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }
    // Triggers the action on the Qt scroll bar itself instead of calling the view, so the whole
    // path from the control's notification to the view is exercised.
    void Scroll(ui::CScrollBar& bar, QAbstractSlider::SliderAction action) {
        qobject_cast<QScrollBar*>(bar.GetQWidget())->triggerAction(action);
    }

    // The order of the members matters, as they are constructed from top to bottom and destroyed
    // in reverse. The registry path is built from the directory, the environment variable is set
    // before the application object exists, and the view is destroyed before the document it
    // shows.
    suite::test::TempDir dir;
    suite::test::ScopedEnv registry{"KORVANE_REGISTRY_DIR", dir / "registry"};
    suite::frames::ScaleControls scales;
    CQuantviewApp app;
    ViewFrame frame;
    CQuantviewDoc doc;
    TestListView view;
    std::vector<ui::UINT> tracked;
};

// Follows one zoom through all levels: the drag in one window changes the view's x range, the view
// hands it to both windows, and the history takes the state back and forth.
TEST_F(ListViewTest, SampleAndSmoothedCopyShowInTwoWindowsAndZoomTogether) {
    const CPELTPtr<IPKAnalysis> analysis = Open("run1", true);
    ASSERT_TRUE(analysis);
    // The spectrum and its smoothed copy are two entries of the display. The view still keeps
    // three windows visible, since their number is a setting and does not follow the data.
    ASSERT_EQ(Displayed(), 2);
    EXPECT_EQ(view.GetWindowText(), "Mass Spectrum");
    EXPECT_EQ(view.GetCountOfVisibleDataWindows(), 3);
    // Two windows with their keys, the third visible and empty, the rest hidden.
    EXPECT_EQ(Window(0)->GetDataDescriptor(), doc.GetProfileDescriptors()[0]);
    EXPECT_EQ(Window(1)->GetDataDescriptor(), doc.GetProfileDescriptors()[1]);
    EXPECT_FALSE(Window(2)->GetDataDescriptor().HasAnalysis());
    EXPECT_TRUE(Window(2)->IsWindowVisible());
    EXPECT_FALSE(Window(3)->IsWindowVisible());
    EXPECT_TRUE(view.GetYScale(1)->IsWindowVisible());
    EXPECT_FALSE(view.GetYScale(3)->IsWindowVisible());
    // Each window sits one pixel inside its frame; neighbours share a frame line.
    for (int i = 0; i < 3; ++i) {
        CRect w;
        Window(i)->GetWindowRect(&w);
        // The window rectangle comes in screen coordinates and the frame rectangle in those of the
        // view, so it is converted before the two are compared.
        view.ScreenToClient(&w);
        const CRect& f = view.GetFrameRect(i);
        EXPECT_EQ(w, CRect(f.left + 1, f.top + 1, f.right - 1, f.bottom - 1)) << i;
        if (i > 0) {
            // The bottom of a rectangle is exclusive. A frame that ends at 100 has its last line
            // at 99, and the next frame starts on that same line.
            EXPECT_EQ(f.top, view.GetFrameRect(i - 1).bottom - 1);
        }
        CRect s;
        view.GetYScale(i)->GetWindowRect(&s);
        view.ScreenToClient(&s);
        // The right edge is exclusive too, so exactly one column of pixels stays free between the
        // scale and the frame.
        EXPECT_EQ(s.right, f.left - 1);
    }
    // Both are drawn over the rounded total x range, each with its own y range.
    const auto [x0, x1] = DisplayedX();
    EXPECT_EQ(XOf(0), std::make_pair(x0, x1));
    EXPECT_EQ(XOf(1), std::make_pair(x0, x1));
    EXPECT_GT(YOf(0).second, 0.0);
    EXPECT_GT(YOf(1).second, 0.0);
    EXPECT_GT(Inked(0), 200);
    EXPECT_GT(Inked(1), 200);
    EXPECT_TRUE(view.IsAutoScaleOn());

    // A zoom box in Zoom X mode narrows x in both windows and switches x auto-scaling off.
    CDataWindow::SetOriginalMouseMode(CMouseStati::eZoomX);
    CRect client;
    Window(1)->GetClientRect(&client);
    // The box runs from a quarter to half of the width in the second window. The first window
    // never sees the mouse, so its new range can only come from the view.
    DragOn(Window(1), CPoint(client.Width() / 4, 30), CPoint(client.Width() / 2, 60));
    // The mouse mode is static and shared by all data windows, so it is set back before the checks
    // and does not leak into other tests.
    CDataWindow::SetOriginalMouseMode(CMouseStati::GetDefaultMode());
    const auto zoomed = DisplayedX();
    EXPECT_GT(zoomed.first, x0);
    EXPECT_LT(zoomed.second, x1);
    EXPECT_EQ(XOf(0), zoomed);
    EXPECT_EQ(XOf(1), zoomed);
    EXPECT_FALSE(view.IsAutoScaleXOn());

    // Undo goes back to the whole range, redo to the zoom.
    ASSERT_TRUE(view.UndoZoomingPossible());
    view.UndoZooming();
    EXPECT_EQ(DisplayedX(), std::make_pair(x0, x1));
    EXPECT_EQ(XOf(0), std::make_pair(x0, x1));
    ASSERT_TRUE(view.RedoZoomingPossible());
    view.RedoZooming();
    EXPECT_EQ(DisplayedX(), zoomed);
    // The redo has reached the newest entry, so nothing is left to repeat.
    EXPECT_FALSE(view.RedoZoomingPossible());
}

// The top position is the index of the spectrum in the first window. It can grow only until the
// last spectrum is in the last visible window.
TEST_F(ListViewTest, FiveSpectraInThreeWindowsPageToTheEnd) {
    for (const char* name : {"a", "b"})
        ASSERT_TRUE(Open(name, true));
    ASSERT_TRUE(Open("c", false));
    ASSERT_EQ(Displayed(), 5);
    Scroll(view.GetVScrollBar(), QAbstractSlider::SliderToMaximum);
    // Five spectra in three windows leave 5 - 3 = 2 as the largest top position.
    EXPECT_EQ(view.GetTopPosition(), 2);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Window(i)->m_nPosition, 2 + i);
        EXPECT_EQ(Window(i)->GetDataDescriptor(), doc.GetProfileDescriptors()[2 + i]);
    }
    // There are ten data windows in all, hidden ones included. Those outside the visible three
    // must not keep a spectrum from an earlier position.
    for (int i = 3; i < 10; ++i)
        EXPECT_FALSE(Window(i)->GetDataDescriptor().HasAnalysis()) << i;
    EXPECT_EQ(view.GetVScrollBar().GetScrollPos(), 2);
    // Further down is nothing; a line up moves one.
    Scroll(view.GetVScrollBar(), QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(view.GetTopPosition(), 2);
    Scroll(view.GetVScrollBar(), QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(view.GetTopPosition(), 1);

    // The number of windows: 11 and -1 change nothing; 5 shows all from the top.
    view.SetNoOfDataWindows(11);
    view.SetNoOfDataWindows(-1);
    EXPECT_EQ(view.GetCountOfVisibleDataWindows(), 3);
    // The menu commands count from one window, so the first id plus 4 asks for five windows.
    view.SendMessage(ui::WM_COMMAND, ID_LIST_WINDOWS_FIRST + 4);
    EXPECT_EQ(view.GetCountOfVisibleDataWindows(), 5);
    // The number chosen from the menu is also stored in the application's options.
    EXPECT_EQ(app.m_Options.m_nListWindows, 5);
    // The top position was 1. With all five spectra in view there is nothing left to scroll, so it
    // goes back to 0.
    EXPECT_EQ(view.GetTopPosition(), 0);
    EXPECT_TRUE(Window(4)->IsWindowVisible());
    EXPECT_TRUE(view.GetYScale(4)->IsWindowVisible());
    EXPECT_FALSE(Window(5)->IsWindowVisible());
}

// One scroll step is the distance between two major ticks. Panning keeps the width of the range,
// and at the end of the data it stops instead of shrinking the range.
TEST_F(ListViewTest, PanningMovesByMajorTicksAndStopsAtTheLeftEnd) {
    ASSERT_TRUE(Open("run1", false));
    const auto [t0, t1] = DisplayedX();
    // At the left end nothing moves to the left.
    view.SendMessage(ui::WM_COMMAND, 1579);
    EXPECT_EQ(DisplayedX(), std::make_pair(t0, t1));
    // Shows only the left quarter, so that there is room to pan to the right while the left end is
    // still in view.
    view.SetDisplayDataRangeX(t0, t0 + (t1 - t0) / 4, true, -1);
    const double width = (t1 - t0) / 4;
    const double step = view.GetXScaleMajorDelta();
    ASSERT_GT(step, 0.0);
    // Two significant digits.
    const double f = std::pow(10.0, std::floor(std::log10(step)) - 1);
    // The divisor leaves two digits before the decimal point. For a step of 250 it is 10, which
    // gives 25; a step of 253 would give 25.3 and fail.
    EXPECT_NEAR(step / f, std::round(step / f), 1e-9);
    Scroll(view.GetHScrollBar(), QAbstractSlider::SliderSingleStepAdd);
    EXPECT_NEAR(DisplayedX().first, t0 + step, 1e-9);
    EXPECT_NEAR(DisplayedX().second - DisplayedX().first, width, 1e-9);
    EXPECT_GT(view.GetHScrollBar().GetScrollPos(), 0);
    // The first step back returns to the left end. The second one would go beyond it and has to be
    // absorbed.
    Scroll(view.GetHScrollBar(), QAbstractSlider::SliderSingleStepSub);
    Scroll(view.GetHScrollBar(), QAbstractSlider::SliderSingleStepSub);
    EXPECT_NEAR(DisplayedX().first, t0, 1e-9);
    EXPECT_EQ(view.GetHScrollBar().GetScrollPos(), 0);
    // Right arrow and its release: moved by ticks, and the release records one entry.
    const size_t before = view.GetZoomStack().GetCount();
    view.SendMessage(ui::WM_COMMAND, 1576);
    EXPECT_GT(DisplayedX().first, t0);
    // The key command alone records nothing. Only the release of the key adds an entry, so holding
    // an arrow key down costs one undo step and not one for each repetition.
    EXPECT_EQ(view.GetZoomStack().GetCount(), before);
    view.SendMessage(ui::WM_KEYUP, ui::VK_RIGHT);
    EXPECT_EQ(view.GetZoomStack().GetCount(), before + 1);
    // Ctrl+Left zooms in by half of each half, Ctrl+Right out again within the data.
    const auto here = DisplayedX();
    view.SendMessage(ui::WM_COMMAND, 1577);
    EXPECT_NEAR(DisplayedX().second - DisplayedX().first, (here.second - here.first) / 2, 1e-6);
    view.SendMessage(ui::WM_COMMAND, 1588);
    // Zooming out may put the left end slightly before the start of the range, but by no more than
    // 1.0.
    EXPECT_GE(DisplayedX().first, t0 - 1.0);
}

// Each spectrum has a vertical scale of its own, in contrast to the x range, which all windows
// share.
TEST_F(ListViewTest, DraggingTheSecondVerticalScaleChangesOnlyThatSpectrum) {
    ASSERT_TRUE(Open("run1", true));
    ASSERT_EQ(Displayed(), 2);
    const auto first = YOf(0);
    const auto second = YOf(1);
    ASSERT_TRUE(view.IsAutoScaleYOn());
    CZKPVerticalScale* scale = view.GetYScale(1);
    // The mouse input has to go to the child control inside the scale, because the test delivers
    // events directly to a widget and not by screen position.
    ui::CWnd* strip = scale->GetControlChild(3244);
    ASSERT_NE(strip, nullptr);
    CRect r;
    strip->GetClientRect(&r);
    // Starts in the middle of the strip and ends 40 pixels lower, with the same x throughout, so
    // the movement is purely vertical.
    DragOn(strip, CPoint(r.Width() / 2, r.Height() / 2),
           CPoint(r.Width() / 2, r.Height() / 2 + 40));
    EXPECT_EQ(YOf(0), first);
    EXPECT_NE(YOf(1), second);
    EXPECT_FALSE(view.IsAutoScaleYOn());
    double a = 0, b = 0;
    // Asks for the second spectrum alone. With -1 the answer would be the union over all spectra
    // and could not be compared with one window.
    ASSERT_TRUE(view.GetDisplayDataRangeY(&a, &b, nullptr, nullptr, 1));
    EXPECT_EQ(std::make_pair(a, b), YOf(1));
    // The drag is one entry of the history: undo brings the old range back.
    view.UndoZooming();
    EXPECT_EQ(YOf(1), second);
}

TEST_F(ListViewTest, RemovingTheLastAnalysisEmptiesTokenAndHistory) {
    const CPELTPtr<IPKAnalysis> analysis = Open("run1", true);
    ASSERT_TRUE(analysis);
    const auto [t0, t1] = DisplayedX();
    // Narrows the range by 10 on each side so that the history has something in it; otherwise
    // finding it empty at the end would prove nothing.
    view.SetDisplayDataRangeX(t0 + 10, t1 - 10, true, -1);
    ASSERT_GT(view.GetZoomStack().GetCount(), 0u);
    doc.CloseAnalysis(doc.GetAnalysisPosition(CPELTPtr<IAnalysis>(analysis)), 99, false);
    EXPECT_EQ(Displayed(), 0);
    EXPECT_EQ(view.GetScaleToken().GetYScaleCount(), 0u);
    // The history goes together with the last spectrum, since its entries describe ranges of data
    // that are no longer displayed.
    EXPECT_TRUE(view.GetZoomStack().IsEmpty());
    EXPECT_FALSE(view.UndoZoomingPossible());
    EXPECT_FALSE(view.GetDisplayDataRangeX(nullptr, nullptr, -1));
}

TEST_F(ListViewTest, ContextMenusAndFailuresOfTheViewContract) {
    ASSERT_TRUE(Open("run1", false));
    view.ShowContextMenu(CPoint(10, 10));
    ASSERT_FALSE(tracked.empty());
    EXPECT_EQ(tracked.front(), ID_EDIT_COPY_VIEW);
    // A menu item that opens a submenu has no command id and is reported as -1, which is
    // 0xFFFFFFFF as an unsigned number.
    EXPECT_EQ(tracked.back(), 0xFFFFFFFFu); // "List Windows"
    EXPECT_NE(std::find(tracked.begin(), tracked.end(), 0xFFFFFFFFu), tracked.end());
    try {
        // The valid indices are 0 to 9, so 10 is the first one outside. The view throws instead of
        // answering null, and the message id tells this error from the one for descriptors below.
        view.GetDataWindow(10);
        FAIL();
    } catch (const CPKException& e) {
        EXPECT_EQ(static_cast<uint32_t>(e.GetMessageId()), 0xC8200086u);
    }
    try {
        // The number of displayed spectra is the first index past the end, again the smallest
        // invalid one.
        view.GetDataDescriptor(Displayed());
        FAIL();
    } catch (const CPKException& e) {
        EXPECT_EQ(static_cast<uint32_t>(e.GetMessageId()), 0xC8200070u);
    }
    // Hint 8 zooms x and records it.
    CRange range(1000, 2000);
    // The null sender means that no view is left out of the update. The range travels as the hint
    // object.
    doc.UpdateAllViews(nullptr, CBaseView::eHintZoomX, &range);
    EXPECT_EQ(DisplayedX(), std::make_pair(1000.0, 2000.0));
    EXPECT_TRUE(view.UndoZoomingPossible());
}

// The view's picture as an enhanced metafile: its frame from the reference device, its
// pictures on a bitmap and on a PDF page, and the same bytes on the clipboard.
TEST_F(ListViewTest, ExportsTheViewAsAnEnhancedMetafile) {
    const std::string file = dir / "view.emf";
    // With nothing displayed there is no metafile, and the target file must not be created either.
    EXPECT_EQ(view.ExportGraphicToEMF(file, CRect(), nullptr), nullptr);
    EXPECT_FALSE(platform::fs::Exists(file));
    EXPECT_EQ(view.PutData(), nullptr);

    ASSERT_TRUE(Open("run1", true));
    gdi::CMemoryDC reference(nullptr, 10, 10);
    // Right and bottom are inclusive here: 799 and 499 stand for 800 by 500 pixels, the numbers
    // used for the expected size below.
    const CRect frameRect{0, 0, 799, 499};
    gdi::HENHMETAFILE emf = view.ExportGraphicToEMF(file, frameRect, &reference);
    ASSERT_NE(emf, nullptr);
    ASSERT_TRUE(platform::fs::Exists(file));
    gdi::ENHMETAHEADER header{};
    ASSERT_TRUE(gdi::GetEnhMetaFileHeader(emf, &header));
    // The frame in the header is in hundredths of a millimetre. The pixels are first converted to
    // whole millimetres of the reference device and then multiplied by 100. On a device with 320
    // mm over 1280 pixels, 800 pixels would be 200 mm, so 20000.
    const int w = 100 * gdi::MulDiv(800, reference.GetDeviceCaps(gdi::HORZSIZE),
                                    reference.GetDeviceCaps(gdi::HORZRES));
    const int h = 100 * gdi::MulDiv(500, reference.GetDeviceCaps(gdi::VERTSIZE),
                                    reference.GetDeviceCaps(gdi::VERTRES));
    EXPECT_EQ(header.rclFrame.right - header.rclFrame.left, w);
    EXPECT_EQ(header.rclFrame.bottom - header.rclFrame.top, h);

    // Played onto a bitmap it shows the two spectra: ink in both halves.
    gdi::CMemoryDC bitmap(nullptr, 800, 500);
    // The background has to be a known colour, because everything that is not white is counted as
    // ink below.
    bitmap.FillSolidRect(CRect{0, 0, 800, 500}, 0xFFFFFF);
    const CRect whole{0, 0, 800, 500};
    ASSERT_TRUE(gdi::PlayEnhMetaFile(&bitmap, emf, &whole));
    int top = 0, bottom = 0;
    // Samples every second pixel and leaves out the left and right edges, where the vertical
    // scales would add ink without any spectrum being drawn. Row 250 divides the first window from
    // the second.
    for (int y = 0; y < 500; y += 2)
        for (int x = 60; x < 780; x += 2)
            (y < 250 ? top : bottom) += bitmap.GetPixel(x, y) != 0xFFFFFF ? 1 : 0;
    EXPECT_GT(top, 300);
    EXPECT_GT(bottom, 300);

    // On a PDF page the texts are text: "m/z" and the labelled masses.
    const std::string pdf = dir / "view.pdf";
    {
        // The inner block ends the life of the printer context before the PDF is read by another
        // program.
        gdi::CDC printer;
        ASSERT_TRUE(printer.CreateDC("", "PDF", pdf));
        ASSERT_GT(printer.StartDoc("view"), 0);
        ASSERT_GT(printer.StartPage(), 0);
        // The picture fills the upper half of the page. It is scaled to this rectangle, which does
        // not have to match the size at which it was recorded.
        const CRect page{0, 0, printer.GetDeviceCaps(gdi::HORZRES) - 1,
                         printer.GetDeviceCaps(gdi::VERTRES) / 2};
        ASSERT_TRUE(gdi::PlayEnhMetaFile(&printer, emf, &page));
        printer.EndPage();
        printer.EndDoc();
    }
    // The caller owns the handle, and this is the place after its last use.
    gdi::DeleteEnhMetaFile(emf);
    const std::string text = dir / "view.txt";
    // Needs the pdftotext tool on the search path. The quotes keep a path with spaces in one
    // piece.
    const std::string command = "pdftotext '" + pdf + "' '" + text + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(text);
    std::stringstream read;
    read << in.rdbuf();
    EXPECT_NE(read.str().find("m/z"), std::string::npos) << read.str();
    EXPECT_EQ(read.str().find("m/z ["), std::string::npos)
        << "the mass has no unit: " << read.str();
    // Takes the second displayed spectrum, the smoothed copy, and looks for the masses of its
    // peaks in the text of the page.
    const CPELTPtr<ISpectrum> shown = doc.GetSpectrum(doc.GetProfileDescriptors()[1]);
    ASSERT_TRUE(shown && shown->GetPeakList() && shown->GetPeakList()->GetSize() > 0);
    int labels = 0;
    for (uint32_t i = 0; i < shown->GetPeakList()->GetSize(); ++i) {
        double m = 0;
        if (!shown->GetPeakList()->GetItem(i)->GetMass(m))
            continue;
        char mass[32];
        // The labels show one decimal, so the mass must be formatted in the same way before the
        // search.
        std::snprintf(mass, sizeof mass, "%.1f", m);
        labels += read.str().find(mass) != std::string::npos ? 1 : 0;
    }
    // Not each peak has to be labelled, so a few hits are enough.
    EXPECT_GE(labels, 3) << read.str();

    // Copy: the same picture on the clipboard, and no file.
    ui::EmptyClipboard();
    view.SendMessage(ui::WM_COMMAND, ID_EDIT_COPY_VIEW);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ui::GetClipboardData(ui::CF_ENHMETAFILE, bytes));
    // Builds a new metafile from the copied bytes, which fails if they are not a complete one. The
    // new handle is separate from the one exported above and has to be deleted as well.
    gdi::HENHMETAFILE copied =
        gdi::SetEnhMetaFileBits(static_cast<ui::UINT>(bytes.size()), bytes.data());
    ASSERT_NE(copied, nullptr);
    gdi::DeleteEnhMetaFile(copied);
}

} // namespace

namespace {

// The tick distance is derived from the window's transform. Without an extent there is nothing to
// divide by, and the step must be exactly zero, because a NaN would spread into the range when
// scrolling.
TEST_F(ListViewTest, MajorTickStepIsNoneForATransformWithoutExtent) {
    ASSERT_TRUE(Open("run1", false));
    ASSERT_GT(view.GetXScaleMajorDelta(), 0.0);
    // A data window whose x range has no extent (factor 0): no step, not a NaN.
    Window(0)->SetXValues(1500.0, 1500.0);
    EXPECT_EQ(view.GetXScaleMajorDelta(), 0.0);
    // And scrolling by it moves nothing.
    const auto before = DisplayedX();
    view.ScrollX(1);
    EXPECT_EQ(DisplayedX(), before);
}

// Follows the vertical range through a chain of key commands. Each expected range is computed from
// the one read before it, so the order of the commands cannot be changed.
TEST_F(ListViewTest, ArrowKeysMoveAndZoomTheYWindowWithinTheData) {
    ASSERT_TRUE(Open("run1", false));
    double a = 0, b = 0, la = 0, lb = 0;
    ASSERT_TRUE(view.GetDisplayDataRangeY(&a, &b, &la, &lb, -1));
    double t0 = 0, t1 = 0;
    ASSERT_TRUE(view.GetTotalDataRangeY(&t0, &t1, -1));
    // Ctrl+Down halves the window from the top; Shift+Up moves it up by a tenth.
    view.SendMessage(ui::WM_COMMAND, 1586);
    double c = 0, d = 0;
    ASSERT_TRUE(view.GetDisplayDataRangeY(&c, &d, nullptr, nullptr, -1));
    EXPECT_DOUBLE_EQ(c, a);
    // The bottom stays and the top comes down by a quarter of the height, so three quarters
    // remain: 0..100 would become 0..75.
    EXPECT_NEAR(d, b - (b - a) / 4, 1e-9);
    view.SendMessage(ui::WM_COMMAND, 1583);
    double e = 0, f = 0;
    ASSERT_TRUE(view.GetDisplayDataRangeY(&e, &f, nullptr, nullptr, -1));
    // The shift is a tenth of the current, already reduced height: 0..75 would become 7.5..82.5.
    EXPECT_NEAR(e, c + 0.1 * (d - c), 1e-9);
    EXPECT_NEAR(f - e, d - c, 1e-9);
    // Up by 0.9 of the height many times: the top stops at the data maximum.
    for (int i = 0; i < 10; ++i)
        view.SendMessage(ui::WM_COMMAND, 1581);
    ASSERT_TRUE(view.GetDisplayDataRangeY(&e, &f, nullptr, nullptr, -1));
    EXPECT_NEAR(f, t1, 1e-9);
    // At the limit the whole range is stopped, not just its top, so the height survives the
    // blocked steps.
    EXPECT_NEAR(f - e, d - c, 1e-9);
    EXPECT_FALSE(view.IsAutoScaleYOn());
    // A click on the y toggle button turns y auto-scaling on again: the whole data.
    CFlatBitmapButton& toggle = view.GetYAutoScaleButton();
    EXPECT_TRUE(toggle.IsWindowVisible());
    CRect r;
    toggle.GetClientRect(&r);
    EXPECT_EQ(r.Width(), 15);
    EXPECT_EQ(view.GetToolTips().GetText(&toggle), "Vertical Auto-Scaling");
    EXPECT_EQ(view.GetToolTips().GetText(&view.GetXAutoScaleButton()), "Horizontal Auto-Scaling");
    // The button is 15 pixels wide, so 7 is its middle. Press and release are both needed for a
    // click.
    MouseOn(&toggle, QEvent::MouseButtonPress, CPoint(7, 7), Qt::LeftButton, Qt::LeftButton);
    MouseOn(&toggle, QEvent::MouseButtonRelease, CPoint(7, 7), Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(view.IsAutoScaleYOn());
    ASSERT_TRUE(view.GetDisplayDataRangeY(&e, &f, nullptr, nullptr, -1));
    // Turning auto-scaling on restores exactly the initial range, margins included, which is why
    // the pairs are compared without a tolerance.
    EXPECT_EQ(std::make_pair(e, f), std::make_pair(a, b));
    // Narrows the range once more, so that the next command has something to restore.
    view.SendMessage(ui::WM_COMMAND, 1586);
    // The command 1120 turns both axes on again: the whole data.
    view.SendMessage(ui::WM_COMMAND, ID_VIEW_AUTOSCALE);
    EXPECT_TRUE(view.IsAutoScaleOn());
    ASSERT_TRUE(view.GetDisplayDataRangeY(&e, &f, nullptr, nullptr, -1));
    EXPECT_EQ(std::make_pair(e, f), std::make_pair(a, b));
}

} // namespace

namespace {

// The list view with the sample and its smoothed copy on a real X server.
class ListViewScreenshots : public ListViewTest {};

TEST_F(ListViewScreenshots, TwoSpectraWithScalesAndLabels) {
    const char* shots = std::getenv("KORVANE_SCREENSHOT_DIR");
    // Runs only when a target directory is given and Qt draws on an X server; on other platforms
    // there is no real screen to take a picture of.
    if (!shots || !*shots || QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "pictures only under xvfb-run";
    ASSERT_TRUE(Open("run1", true));
    frame.MoveWindow(0, 0, 1100, 700);
    // Lets the pending layout and paint messages run, so that the ranges and the picture belong to
    // the new size. The same is needed after the zoom below.
    ui::PumpMessages();
    const auto [x0, x1] = DisplayedX();
    // Shows the part from 30% to 45% of the range, wide enough for several peaks and narrow enough
    // to make the horizontal scroll bar appear.
    view.SetDisplayDataRangeX(x0 + (x1 - x0) * 0.3, x0 + (x1 - x0) * 0.45, true, -1);
    ui::PumpMessages();
    EXPECT_TRUE(view.GetXScale()->IsWindowVisible());
    EXPECT_TRUE(view.GetYScale(0)->IsWindowVisible());
    EXPECT_TRUE(view.GetHScrollBar().IsWindowVisible());
    EXPECT_GT(Inked(0), 200);
    EXPECT_GT(Inked(1), 200);
    // Window 0 stands for the whole screen, so the picture includes the frame and the list. The
    // second picture below contains the view alone.
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    ASSERT_TRUE(shot.save(QString::fromStdString(std::string(shots) + "/list-view.png")));
    EXPECT_TRUE(ui::RenderWindowToPng(&view, std::string(shots) + "/list-view-only.png"));
}

} // namespace

namespace {

// What the recalibration dialog hears of a view.
struct ViewObserver : CObserver {
    // Keeps only the codes, in the order of their arrival, so a test can check both what was told
    // and how often.
    void OnUpdateFromSubject(const CSubject*, int code, uint32_t, int32_t) override {
        codes.push_back(code);
    }
    std::vector<int> codes;
};

// With Ctrl held a click on a peak removes it and a click on a stretch without one adds
// the peak at the next maximum to the right; in calibration mode a click below a peak
// picks its mass, above every peak nothing.
TEST_F(ListViewTest, PeaksAreEditedAndPickedThroughTheSpectrumWindows) {
    ASSERT_TRUE(Open("run1", true));
    ASSERT_EQ(Displayed(), 2);
    const CPELTPtr<ISpectrum> smoothed = doc.GetSpectrum(doc.GetProfileDescriptors()[1]);
    ASSERT_TRUE(smoothed && smoothed->GetPeakList() && smoothed->GetPeakList()->GetSize() > 0);
    // The strongest peak of the smoothed copy, drawn in window 1.
    double mass = 0, intensity = -1;
    // Finds the peak with the highest intensity. Peaks that lack a mass or an intensity are passed
    // over, and the start value of -1 lets the first usable peak win.
    for (uint32_t i = 0; i < smoothed->GetPeakList()->GetSize(); ++i) {
        double m = 0, h = 0;
        const auto peak = smoothed->GetPeakList()->GetItem(i);
        if (peak->GetMass(m) && peak->GetIntensity(h) && h > intensity) {
            mass = m;
            intensity = h;
        }
    }
    ASSERT_GT(intensity, 0);
    // A range of 20 on each side of the peak spreads it over enough pixels for a click to hit it
    // and for a click 4 pixels away to mean a different place.
    view.SetDisplayDataRangeX(mass - 20, mass + 20, true, -1);
    CDataWindow* window = Window(1);
    // Four pixels left of the peak at half its height. Once the peak is removed, the next maximum
    // to the right of this point is the one just removed, so the click brings it back.
    const CPoint below(window->PixelOfXValue(mass) - 4, window->PixelOfIntens(0.5 * intensity));
    const size_t before = smoothed->GetPeakList()->GetSize();
    const int redraws = frame.redraws;

    windowtest::Input input(*window);
    // The key stays down for both clicks and is released only after them, because without Ctrl the
    // same clicks would not edit the peaks.
    input.Key(Qt::Key_Control, true);
    input.Click(CPoint(window->PixelOfXValue(mass), window->PixelOfIntens(0.5 * intensity)));
    EXPECT_EQ(smoothed->GetPeakList()->GetSize(), before - 1);
    EXPECT_FALSE(smoothed->GetPeakList()->GetPeakInPeakWidth(mass));
    EXPECT_GT(frame.redraws, redraws) << "the views redraw";
    input.Click(below);
    EXPECT_EQ(smoothed->GetPeakList()->GetSize(), before);
    const auto found = smoothed->GetPeakList()->GetPeakInPeakWidth(mass);
    ASSERT_TRUE(found);
    double again = 0;
    ASSERT_TRUE(found->GetMass(again));
    // The added peak gets its mass from the maximum found in the spectrum, so it may differ a
    // little from the mass of the removed one.
    EXPECT_NEAR(again, mass, 0.1);
    input.Key(Qt::Key_Control, false);
    // The other window's spectrum kept its peaks.
    EXPECT_EQ(Window(0)->GetDataDescriptor(), doc.GetProfileDescriptors()[0]);

    ViewObserver observer;
    observer.AttachToSubject(&view);
    CDataWindow::SetOriginalMouseMode(CMouseStati::eCalibrate);
    // Two pixels from the top edge the click is above the curve at the same x, so only its height
    // keeps it from picking a peak.
    input.Click(CPoint(below.x, 2));
    EXPECT_TRUE(observer.codes.empty()) << "above every peak: nothing";
    input.Click(below);
    // The mode is static, and it is restored before the next assertion, which would leave the test
    // at once if it failed.
    CDataWindow::SetOriginalMouseMode(CMouseStati::GetDefaultMode());
    ASSERT_EQ(observer.codes, std::vector<int>{1});
    EXPECT_NEAR(view.m_dCalibrationMass, mass, 0.5);
    observer.DetachFromSubject(&view);
}

} // namespace

namespace {

// The command works on the windows whose spectra are selected in the analysis list. The test
// covers no selection, a refused range and an accepted one.
TEST_F(ListViewTest, SetDisplayRangeGivesTheSelectedWindowsTheirYRange) {
    ASSERT_TRUE(Open("run1", true));
    int beeps = 0;
    // The observer refers to a local variable and is therefore removed again at the end of the
    // test.
    ui::SetMessageBeepObserver([&beeps](ui::UINT) { ++beeps; });
    frame.bar.DeSelectCurrentSelection();
    bool shown = false;
    // The assignment is also the return value, so the lambda notes the call and answers OK in one
    // go.
    view.answer = [&shown](CDlgSetRange&) { return shown = true; };
    view.SendMessage(ui::WM_COMMAND, ID_VIEW_SET_DISPLAY_RANGE);
    EXPECT_FALSE(shown) << "no selected window: the command is disabled";
    const size_t history = view.GetZoomStack().GetCount();

    frame.bar.SelectData(0, doc.GetProfileDescriptors()[1]);
    const auto first = YOf(0);
    const auto x = DisplayedX();
    struct Case {
        double yMin, yMax;
        bool changes;
    };
    // The inverted range comes first and must leave everything as it was; the valid one then has
    // to take effect. The expected range before the command is read again for each case.
    for (const Case& c : {Case{20, 10, false}, Case{10, 50, true}}) {
        bool asked = false;
        view.answer = [&](CDlgSetRange& dialog) {
            double a = 0, b = 0;
            // The dialog must open with the x range currently displayed, so it is read before
            // anything is changed.
            asked = dialog.GetXRange(a, b) && std::make_pair(a, b) == x;
            dialog.SetYRange(c.yMin, c.yMax);
            // Auto-scaling has to be switched off in the dialog as well, since an entered range
            // and an automatic one exclude each other.
            dialog.m_nYAutoScale = 0;
            return true;
        };
        const auto before = YOf(1);
        view.SendMessage(ui::WM_COMMAND, ID_VIEW_SET_DISPLAY_RANGE);
        EXPECT_TRUE(asked);
        EXPECT_EQ(YOf(1), c.changes ? std::make_pair(c.yMin, c.yMax) : before);
        EXPECT_EQ(YOf(0), first) << "the unselected window keeps its range";
    }
    EXPECT_EQ(beeps, 1) << "the empty y range beeped";
    EXPECT_FALSE(view.IsAutoScaleYOn());
    EXPECT_EQ(view.GetZoomStack().GetCount(), history) << "not recorded";
    ui::SetMessageBeepObserver(nullptr);
}

} // namespace

namespace {

// A box selection is limited in x and y, a plain one only in x. The dialog always delivers a y
// range, so the test shows that it is used in the first case and dropped in the second.
TEST_F(ListViewTest, SetSelectionRangeSelectsInTheSelectedWindowsOnly) {
    ASSERT_TRUE(Open("run1", true));
    frame.bar.DeSelectCurrentSelection();
    frame.bar.SelectData(0, doc.GetProfileDescriptors()[1]);
    struct Case {
        bool box;
        double x1, x2, y1, y2;
    };
    // The first case has its x limits in reverse, and min and max put them in order both for the
    // dialog and for the expected result. The second expects 0..0 in y although the dialog was
    // given 10..50.
    for (const Case& c : {Case{true, 1100, 1000, 10, 50}, Case{false, 1200, 1300, 0, 0}}) {
        // The selection kind is a static setting shared by all windows, so it is remembered here
        // and put back at the end of each round.
        const bool before = CMouseStati::m_bBoxSelection;
        view.answerSelection = [&](CDlgSetSelection& dialog) {
            dialog.SetXRange(std::min(c.x1, c.x2), std::max(c.x1, c.x2));
            dialog.SetYRange(10, 50);
            dialog.m_bBoxSelection = c.box;
            return true;
        };
        view.SendMessage(ui::WM_COMMAND, ID_SET_SELECTION_RANGE);
        double a = 0, b = 0, y1 = 0, y2 = 0;
        ASSERT_TRUE(view.GetRangeSelection(doc.GetProfileDescriptors()[1], a, b, y1, y2));
        EXPECT_EQ(std::vector<double>({a, b, y1, y2}),
                  std::vector<double>({std::min(c.x1, c.x2), std::max(c.x1, c.x2), c.y1, c.y2}))
            << c.box;
        // The variables still hold the selection of the other window, so the zeros must have been
        // written by this call.
        view.GetRangeSelection(doc.GetProfileDescriptors()[0], a, b, y1, y2);
        EXPECT_EQ(std::vector<double>({a, b, y1, y2}), std::vector<double>({0, 0, 0, 0}));
        CMouseStati::m_bBoxSelection = before;
    }
}

} // namespace

namespace {

// Leaving a view tells its observers (code 0) which view takes over, through the
// recalibration interface: a 64-bit pointer does not fit the notification's parameter.
TEST_F(ListViewTest, LeavingAViewNamesTheViewTakingOver) {
    // Never gets a window or a document, as only its address matters here.
    TestListView other;
    struct Watcher : CObserver {
        void OnUpdateFromSubject(const CSubject* subject, int code, uint32_t, int32_t) override {
            codes.push_back(code);
            // The subject is asked for its recalibration interface, a cast that gives null if it
            // has none. The next view must be read during the notification, because the view
            // forgets it right afterwards.
            const auto* view = dynamic_cast<const IRecalibrationView*>(subject);
            next = view ? view->GetViewBeingActivated() : nullptr;
        }
        std::vector<int> codes;
        IRecalibrationView* next = nullptr;
    } watcher;
    watcher.AttachToSubject(view.GetRecalibrationSubject());
    ui::CView& asView = view;
    // Called directly with FALSE for deactivation, the view to be activated and the view being
    // left, which is simpler than moving the focus between real windows.
    asView.OnActivateView(ui::FALSE, &other, &view);
    EXPECT_EQ(watcher.codes, std::vector<int>{0});
    // The cast matters: with several base classes the address of the interface part can differ
    // from that of the whole object.
    EXPECT_EQ(watcher.next, static_cast<IRecalibrationView*>(&other));
    EXPECT_EQ(view.GetViewBeingActivated(), nullptr) << "only while it tells";
    asView.OnActivateView(ui::FALSE, nullptr, &view);
    // The count is still the one from the first call, so the second call sent nothing.
    EXPECT_EQ(watcher.codes.size(), 1u) << "no view takes over: nothing told";
    watcher.DetachFromSubject(&view);
}

} // namespace
