// The data window as a user drives it: a spectrum drawn in a window of its own, the mouse
// and keys sent as the toolkit delivers them, and what the view and the status bar get.
#include "app/Quantview/views/DataWindow.h"
#include "DataWindowTestSupport.h"
#include "DrawingTestSupport.h"
#include "app/Quantview/drawing/DrawTools.h"
#include "app/Quantview/drawing/SpectrumDraw.h"
#include "app/support/PKException.h"
#include "app/support/RegistryIO.h"
#include "platform/fs/FileSystem.h"
#include "platform/ui/Controls.h"
#include "tests/support/PeptideSpectrum.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <array>
#include <cmath>
#include <cstdio>
#include <optional>

namespace VEXA::PEAKORA {
namespace {

namespace ui = platform::ui;
namespace gdi = platform::gdi;
using drawtest::MakeData;
using drawtest::MakeSpectrum;

// With the ranges set in SetUp, 400 px cover 1000 m/z and 300 px cover 100 intensity units: 0.4 px
// per m/z and 3 px per unit.
constexpr int kWidth = 400;
constexpr int kHeight = 300;

// 1000 points 100..1099 with a peak of 90 at 600 over a floor of 10.
std::vector<double> Xs() {
    // Point i lies at 100 + i, so index and m/z convert by adding or subtracting 100: index 500 is
    // m/z 600.
    std::vector<double> xs(1000);
    for (size_t i = 0; i < xs.size(); ++i)
        xs[i] = 100.0 + static_cast<double>(i);
    return xs;
}
// A bell curve around index 500: 10 + 80 = 90 at the top, about 39 at index 540 (80/e above the
// floor), and practically 10 far away.
std::vector<double> Ys() {
    std::vector<double> ys(1000);
    for (size_t i = 0; i < ys.size(); ++i) {
        const double d = (static_cast<double>(i) - 500.0) / 40.0;
        ys[i] = 10.0 + 80.0 * std::exp(-d * d);
    }
    return ys;
}

// Records what the window asks of its view. An empty optional means that the zoom was not
// requested, and assigning a new StandInView clears the record between steps.
struct StandInView : IDataWindowView {
    ui::CWnd* GetViewWnd() override { return nullptr; }
    bool IsAutoScaleY() const override { return autoY; }
    // Ignores the data and only widens the top: 0 to 100 with a margin of 0.1 becomes 0 to 110.
    bool CalculateYDisplayRange(double& minimum, double& maximum, double margin, double) override {
        maximum += (maximum - minimum) * margin;
        return true;
    }
    void SetDisplayDataRange(double x1, double x2, double y1, double y2, double, double,
                             bool record, int position) override {
        zoomXY = std::array<double, 4>{x1, x2, y1, y2};
        recorded = record;
        zoomPosition = position;
    }
    void SetDisplayDataRangeX(double x1, double x2, bool record, int position) override {
        zoomX = std::array<double, 2>{x1, x2};
        recorded = record;
        zoomPosition = position;
    }
    // Always true, so that a click in a zoom mode can get as far as UndoZooming.
    bool CanUndoZooming() const override { return true; }
    void UndoZooming() override { ++undos; }
    void OnUpdateHint(int hint) override { hints.push_back(hint); }
    // Each kind of zoom counts once however often it was requested, while every undo counts. Hints
    // are not included.
    int Calls() const { return (zoomXY ? 1 : 0) + (zoomX ? 1 : 0) + undos; }

    bool autoY = false;
    std::optional<std::array<double, 4>> zoomXY;
    std::optional<std::array<double, 2>> zoomX;
    bool recorded = false;
    // Starts at a value other than the 3 that SetUp gives the window, so a position that was never
    // passed on shows up.
    int zoomPosition = -2;
    int undos = 0;
    std::vector<int> hints;
};

// Keeps the status bar texts as strings. Values are joined by two spaces with the precision the
// window passes, for example "600.0  90.0".
struct StandInFrame : IDataWindowFrame {
    void SetStatusBarValues(double x, double y, int precision) override {
        char text[64];
        std::snprintf(text, sizeof text, "%.*f  %.*f", precision, x, precision, y);
        values = text;
    }
    void ClearStatusBarValues() override { values.clear(); }
    void SetStatusBarCursorMode(const std::string& text) override { mode = text; }
    void SetMessageText(const std::string& text) override { message = text; }
    std::string values, mode, message;
};

// A data window showing one spectrum (the spectrum windows of the program do the same
// with the document's data).
class SpectrumWindow : public CDataWindow {
public:
    SpectrumWindow() : spectrum(MakeSpectrum(Xs(), Ys())) {}
    SpectrumWindow(const std::vector<double>& xs, const std::vector<double>& ys)
        : spectrum(MakeSpectrum(xs, ys)) {}
    // Returns the public key member, so a test can change what the window shows by assigning to
    // it.
    CDataDescriptor GetDataDescriptor() const override { return key; }
    PELT::CPELTPtr<PELT::IData2D> GetKeyData(const CDataDescriptor& k) const override {
        // Data is given only for the window's own key, and not for the empty key. Assigning an
        // empty key therefore makes the window behave as one without data.
        return k == key && k.m_nAnalysisPosition != 0 ? spectrum->GetData()
                                                      : PELT::CPELTPtr<PELT::IData2D>();
    }
    IDrawObjectPtr GetDrawObject(const CRect& rect, const ITransformXYPtr& transform,
                                 const CDataDescriptorArray&) const override {
        // Without a key or a transform there is nothing to draw, and the window gets an empty
        // pointer.
        if (key.m_nAnalysisPosition == 0 || !transform)
            return IDrawObjectPtr();
        return IDrawObjectPtr(new CDrawSingleSpectrum(spectrum, rect, transform));
    }
    bool GetTotalDataRangeYInRangeX(double from, double to, double& minimum,
                                    double& maximum) const override {
        // The pair holds the minimum first and the maximum second.
        const auto range = spectrum->GetData()->GetMinMaxYInRange(from, to);
        minimum = range.first;
        maximum = range.second;
        return true;
    }
    BOOL GetDataTipText(DATATIPTEXT& tip) override {
        CPoint p;
        // The text comes from the data cursor and not from the mouse, so it names the point the
        // cursor stands on. The pixel is converted back: pixel 200 gives 100 + 200 * 2.5 = 600.0.
        GetDataCursor().Get(p);
        std::snprintf(tip.szText, sizeof tip.szText, "m/z %.1f", GetTransformX()->invers(p.x));
        return TRUE;
    }

    CDataDescriptor key{1, 1};
    PELT::CPELTPtr<PELT::ISpectrum> spectrum;
};

// Places one window with known scales in a frame and sends it Qt events directly. Because the
// mouse mode and the status bar are static members shared by all data windows, SetUp must set them
// for each test.
class DataWindowTest : public drawtest::DrawingProcess {
protected:
    void SetUp() override {
        DrawingProcess::SetUp();
        // Set again for every test, because ModeTogglesAndTheStoredDefault leaves the flag false.
        CMouseStati::m_bBoxSelection = true;
        CDataWindow::m_OrgMouseStatus = CMouseStati::eBoxSelection;
        CDataWindow::m_MouseStatus = CMouseStati::eBoxSelection;
        CDataWindow::SetMainFrame(&statusBar);
        frame.MoveWindow(0, 0, kWidth + 40, kHeight + 40);
        frame.ShowWindow(ui::SW_SHOW);
        ASSERT_TRUE(window.CreateDataWindow(&frame, CRect(10, 10, 10 + kWidth, 10 + kHeight), 1,
                                            ui::WS_VISIBLE));
        // The view and the position are given after the window exists; zoom requests must come
        // back with this position 3.
        window.m_pView = &view;
        window.m_nPosition = 3;
        window.SetXValues(100.0, 1100.0); // 0.4 px per m/z: m/z 600 at pixel 200
        // Intensity 0 is at the bottom and 100 at the top, so the peak of 90 lies near pixel 30
        // and the floor of 10 near pixel 270.
        window.SetYValues(0.0, 100.0, 0.0, 0.0);
        // Handles the waiting paint messages, so that a test starts from a painted window.
        ui::PumpMessages();
    }
    void TearDown() override {
        // A test that ended early may have left a key down, and the mode it switched to is static.
        // Both releases are sent while the window still exists.
        Key(Qt::Key_Shift, false);
        Key(Qt::Key_Control, false);
        // The static pointer must not outlive statusBar, which is a member of this fixture.
        CDataWindow::SetMainFrame(nullptr);
        window.DestroyWindow();
        DrawingProcess::TearDown();
    }

    QWidget* Widget() { return window.GetQWidget(); }
    // Positions are client pixels. The event also carries the keys held through Key(), so a mouse
    // step sees Shift or Control as a real one would.
    void Mouse(QEvent::Type type, CPoint p, Qt::MouseButton button = Qt::NoButton,
               Qt::MouseButtons held = Qt::NoButton) {
        const QPointF local(p.x, p.y);
        QMouseEvent event(type, local, Widget()->mapToGlobal(local), button, held, modifiers);
        // sendEvent returns after the handlers have run, so a test can check the result at once
        // and the event can live on the stack.
        QApplication::sendEvent(Widget(), &event);
    }
    void Move(CPoint p, Qt::MouseButtons held = Qt::NoButton) {
        Mouse(QEvent::MouseMove, p, Qt::NoButton, held);
    }
    // Hovers at the start, presses, passes the midpoint and ends with the release at the target.
    // From (100, 200) to (150, 100) the middle step is (125, 150).
    void Drag(CPoint from, CPoint to, Qt::MouseButton button = Qt::LeftButton) {
        Move(from);
        Mouse(QEvent::MouseButtonPress, from, button, button);
        Move(CPoint((from.x + to.x) / 2, (from.y + to.y) / 2), button);
        Move(to, button);
        // For a release, Qt's set of held buttons no longer contains the released one, hence
        // NoButton.
        Mouse(QEvent::MouseButtonRelease, to, button, Qt::NoButton);
    }
    // Meant for Shift and Control only: a key other than Shift is treated as Control.
    void Key(Qt::Key key, bool down) {
        const Qt::KeyboardModifier flag =
            key == Qt::Key_Shift ? Qt::ShiftModifier : Qt::ControlModifier;
        // The flag changes before the event is built, so the event carries the new state and later
        // mouse events follow it.
        if (down)
            modifiers |= flag;
        else
            modifiers &= ~flag;
        QKeyEvent event(down ? QEvent::KeyPress : QEvent::KeyRelease, key, modifiers);
        QApplication::sendEvent(Widget(), &event);
    }

    // Tests fire the tip's timers by hand through this object, so they don't wait for real delays.
    // The helpers are declared before the window and are therefore destroyed after it.
    windowtest::ManualTipTimer tipTimer;
    StandInView view;
    StandInFrame statusBar;
    SpectrumWindow window;
    Qt::KeyboardModifiers modifiers;
};

// Each drag also runs 100 px upwards, so only its horizontal width decides between zoom, nothing
// and undo. The limit lies between 3 and 4 px.
TEST_F(DataWindowTest, ZoomGesturesByModeAndDragWidth) {
    struct Case {
        const char* name;
        CMouseStati::EMouseMode mode;
        bool autoY;
        int dx;
        // 0 nothing, 1 x only, 2 both axes, 3 undo
        int expected;
    };
    const Case cases[] = {
        {"x zoom of 50 px", CMouseStati::eZoomX, false, 50, 1},
        {"xy zoom of 50 px", CMouseStati::eZoomXY, false, 50, 2},
        {"xy zoom with y auto-scaling", CMouseStati::eZoomXY, true, 50, 1},
        {"4 px is a zoom", CMouseStati::eZoomX, false, 4, 1},
        {"3 px does nothing", CMouseStati::eZoomX, false, 3, 0},
        {"1 px does nothing", CMouseStati::eZoomXY, false, 1, 0},
        {"a click undoes", CMouseStati::eZoomX, false, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view = StandInView();
        view.autoY = c.autoY;
        CDataWindow::SetOriginalMouseMode(c.mode);
        Drag(CPoint(100, 200), CPoint(100 + c.dx, 100));
        // Whatever the gesture led to, the mouse capture and the confinement of the pointer must
        // have been given up by its end.
        EXPECT_FALSE(CDataWindow::m_bMouseInOperation);
        EXPECT_EQ(ui::CWnd::GetCapture(), nullptr);
        EXPECT_EQ(ui::GetClipCursorWindow(), nullptr);
        switch (c.expected) {
        case 0:
            EXPECT_EQ(view.Calls(), 0);
            break;
        case 1:
            // Checked with ASSERT because the next lines read the optional's content.
            ASSERT_TRUE(view.zoomX);
            EXPECT_FALSE(view.zoomXY);
            EXPECT_NEAR((*view.zoomX)[0], 350.0, 1e-9); // pixel 100
            // One pixel is 2.5 m/z: 50 px end at 475, 4 px at 360.
            EXPECT_NEAR((*view.zoomX)[1], 350.0 + c.dx * 2.5, 1e-9);
            EXPECT_TRUE(view.recorded);
            EXPECT_EQ(view.zoomPosition, 3);
            break;
        case 2:
            ASSERT_TRUE(view.zoomXY);
            EXPECT_NEAR((*view.zoomXY)[0], 350.0, 1e-9);
            EXPECT_NEAR((*view.zoomXY)[1], 475.0, 1e-9);
            // The tolerance of 0.5 covers one pixel of rounding, which is a third of a unit here.
            EXPECT_NEAR((*view.zoomXY)[2], 100.0 / 3.0, 0.5); // pixel 200 of 300
            EXPECT_NEAR((*view.zoomXY)[3], 200.0 / 3.0, 0.5); // pixel 100
            break;
        case 3:
            EXPECT_EQ(view.undos, 1);
            EXPECT_EQ(view.Calls(), 1);
            break;
        }
    }
}

TEST_F(DataWindowTest, ZoomOutlineLeavesNoTraceOnScreen) {
    CDataWindow::SetOriginalMouseMode(CMouseStati::eZoomXY);
    // The mouse rests at the same place before both pictures, so the data cursor's own drawing is
    // the same in each and only a leftover outline could differ.
    Move(CPoint(300, 250));
    window.RedrawNow(CRect(0, 0, kWidth, kHeight));
    std::vector<gdi::COLORREF> before;
    // Samples every seventh pixel of row 150. The row crosses the upright sides of an outline that
    // runs from row 100 to row 200.
    for (int x = 0; x < kWidth; x += 7)
        before.push_back(window.GetScreenPixel(x, 150));
    // Press, move about, release after a 2 px drag: nothing zooms and the outline is gone.
    Move(CPoint(50, 100));
    Mouse(QEvent::MouseButtonPress, CPoint(50, 100), Qt::LeftButton, Qt::LeftButton);
    Move(CPoint(150, 200), Qt::LeftButton);
    // The right side of the outline is found at column 149, one short of the drag's end at 150.
    // Without this check the test would also pass if no outline were ever drawn.
    EXPECT_EQ(window.GetScreenPixel(149, 150), 0x000000u)
        << "the outline is on screen while dragging";
    // Brings the pointer back to 2 px from the start, so the release is too narrow to zoom.
    Move(CPoint(52, 120), Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, CPoint(52, 120), Qt::LeftButton);
    Move(CPoint(300, 250));
    EXPECT_EQ(view.Calls(), 0);
    std::vector<gdi::COLORREF> after;
    for (int x = 0; x < kWidth; x += 7)
        after.push_back(window.GetScreenPixel(x, 150));
    EXPECT_EQ(before, after);
}

// A held key replaces the active mode but not the chosen one. The status text is read after a move
// each time, and releasing the key must bring box selection back.
TEST_F(DataWindowTest, DedicatedKeysSwitchTheActiveModeUntilReleased) {
    Move(CPoint(50, 50));
    EXPECT_EQ(statusBar.mode, "Box Selection");
    Key(Qt::Key_Shift, true);
    Move(CPoint(60, 50));
    EXPECT_EQ(statusBar.mode, "Zoom XY");
    Drag(CPoint(100, 200), CPoint(150, 100));
    ASSERT_TRUE(view.zoomXY) << "Shift makes a drag zoom both axes";
    // The reset wipes the earlier zoom, so the next check can't be satisfied by it.
    view = StandInView();
    view.autoY = true;
    Drag(CPoint(100, 200), CPoint(150, 100));
    EXPECT_TRUE(view.zoomX && !view.zoomXY) << "only x while y auto-scales";
    Key(Qt::Key_Shift, false);
    Key(Qt::Key_Control, true);
    Move(CPoint(70, 50));
    EXPECT_EQ(statusBar.mode, "Edit Mass List");
    Key(Qt::Key_Control, false);
    Move(CPoint(80, 50));
    EXPECT_EQ(statusBar.mode, "Box Selection");
    EXPECT_EQ(CDataWindow::m_MouseStatus.GetMode(), CMouseStati::eBoxSelection);

    // The middle button zooms both axes whatever mode is chosen.
    view = StandInView();
    // Box selection is the chosen mode here, so a zoom can only come from the button itself.
    Drag(CPoint(100, 200), CPoint(150, 100), Qt::MiddleButton);
    EXPECT_TRUE(view.zoomXY);
    Move(CPoint(90, 50));
    EXPECT_EQ(statusBar.mode, "Box Selection");
}

// Auto-scaling reaches the view as the single hint 2. In the mass list and calibration modes the
// double click must send no hint at all.
TEST_F(DataWindowTest, DoubleClickAutoScalesExceptInEditAndCalibration) {
    const std::pair<CMouseStati::EMouseMode, bool> cases[] = {{CMouseStati::eBoxSelection, true},
                                                              {CMouseStati::eZoomX, true},
                                                              {CMouseStati::eEditMassList, false},
                                                              {CMouseStati::eCalibrate, false}};
    for (const auto& [mode, scales] : cases) {
        view = StandInView();
        CDataWindow::SetOriginalMouseMode(mode);
        Move(CPoint(40, 40));
        Mouse(QEvent::MouseButtonDblClick, CPoint(40, 40), Qt::LeftButton, Qt::LeftButton);
        // Compares the whole list, so a second hint from the same double click would fail as well.
        EXPECT_EQ(view.hints, scales ? std::vector<int>{2} : std::vector<int>{}) << mode;
    }
    view = StandInView();
    CDataWindow::SetOriginalMouseMode(CMouseStati::eBoxSelection);
    Key(Qt::Key_Shift, true);
    Mouse(QEvent::MouseButtonDblClick, CPoint(40, 40), Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(view.hints.empty()) << "not with Shift";
}

TEST_F(DataWindowTest, RangeSelectionInValues) {
    double x1, x2, y1, y2;
    // The limits may be given in either order and come back sorted: 5, 3 becomes 3, 5 and 10, 2
    // becomes 2, 10.
    ASSERT_TRUE(window.SetRangeSelection(5, 3, 10, 2));
    ASSERT_TRUE(window.GetRangeSelection(x1, x2, y1, y2));
    EXPECT_EQ(std::vector<double>({x1, x2, y1, y2}), std::vector<double>({3, 5, 2, 10}));

    // A transform that becomes invalid drops the selection.
    window.SetXValues(7.0, 7.0);
    EXPECT_FALSE(window.GetRangeSelection(x1, x2, y1, y2));
    // A failed query sets all four outputs to zero and doesn't leave the old limits in them.
    EXPECT_EQ(std::vector<double>({x1, x2, y1, y2}), std::vector<double>(4, 0.0));
    // Makes the transform valid again, so the refusals below are due to the empty key alone.
    window.SetXValues(100.0, 1100.0);

    window.key = CDataDescriptor();
    EXPECT_FALSE(window.SetRangeSelection(5, 3, 10, 2));
    EXPECT_FALSE(window.GetRangeSelection(x1, x2, y1, y2));
}

TEST_F(DataWindowTest, SelectionGesturesStoreTheBandAndDropNarrowOnes) {
    double x1, x2, y1, y2;
    // Box: x and y ranges of the band.
    Drag(CPoint(100, 200), CPoint(200, 100));
    ASSERT_TRUE(window.GetRangeSelection(x1, x2, y1, y2));
    EXPECT_NEAR(x1, 350.0, 1e-9);
    EXPECT_NEAR(x2, 600.0, 1e-9);
    EXPECT_NEAR(y1, 100.0 / 3.0, 0.5);
    EXPECT_NEAR(y2, 200.0 / 3.0, 0.5);
    ui::PumpMessages();
    // The painted selection is inverted: the white background turns black inside.
    EXPECT_EQ(window.GetScreenPixel(150, 120), 0x000000u);
    EXPECT_EQ(window.GetScreenPixel(150, 20), 0xFFFFFFu);

    // A new press removes it; range selection spans the whole height.
    CDataWindow::SetOriginalMouseMode(CMouseStati::eRangeSelection);
    Drag(CPoint(20, 150), CPoint(60, 160));
    ASSERT_TRUE(window.GetRangeSelection(x1, x2, y1, y2));
    EXPECT_NEAR(x1, 150.0, 1e-9);
    EXPECT_NEAR(x2, 250.0, 1e-9);
    // Two zeros stand for "no intensity limits": the band covers the whole height.
    EXPECT_EQ(y1, 0.0);
    EXPECT_EQ(y2, 0.0);
    ui::PumpMessages();
    EXPECT_EQ(window.GetScreenPixel(150, 20), 0xFFFFFFu) << "the old selection is gone";
    // Column 40 is in the middle of the band from 20 to 60; the probes near the top and the bottom
    // edge show that it spans the height.
    EXPECT_EQ(window.GetScreenPixel(40, 5), 0x000000u);
    EXPECT_EQ(window.GetScreenPixel(40, kHeight - 5), 0x000000u);

    // A band narrower than 2 px is dropped, and nothing of it stays on screen.
    Drag(CPoint(300, 150), CPoint(301, 150));
    EXPECT_FALSE(window.GetRangeSelection(x1, x2, y1, y2));
    ui::PumpMessages();
    // Column 300 belongs to the dropped band and column 40 to the one before it; both must be
    // white again.
    EXPECT_EQ(window.GetScreenPixel(300, 5), 0xFFFFFFu);
    EXPECT_EQ(window.GetScreenPixel(40, 5), 0xFFFFFFu);
}

TEST_F(DataWindowTest, ClosestDataIndex) {
    // Pixel x of point i is round(0.4 i); the mouse at the peak's pixel finds the peak.
    EXPECT_EQ(window.GetClosestDataIndex(window.spectrum->GetData(),
                                         CPoint(200, window.PixelOfIntens(90.0))),
              500);
    // Far below the peak the nearest point lies to the side on the flank, within 10 px.
    const int below = window.GetClosestDataIndex(window.spectrum->GetData(), CPoint(200, 290));
    EXPECT_NE(below, 500);
    EXPECT_LE(std::abs(window.PixelOfXValue(100.0 + below) - 200), 10);

    // Against the plain walk (every point within 10 px each side, first-found wins ties)
    // on a dense noisy spectrum, the mouse anywhere in the window.
    std::vector<double> xs(20000), ys(20000);
    // A fixed seed gives the same points and mouse positions in every run, so a failure can be
    // repeated. The shift drops the low bits, which vary least in such a generator.
    uint32_t seed = 12345;
    auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    for (size_t i = 0; i < xs.size(); ++i) {
        // 20000 points on 400 px put about 50 points on each pixel column, so equal distances are
        // frequent and the order of the search matters.
        xs[i] = 100.0 + 1000.0 * static_cast<double>(i) / static_cast<double>(xs.size());
        ys[i] = static_cast<double>(next() % 100);
    }
    const auto dense = MakeData(xs, ys);
    for (int k = 0; k < 300; ++k) {
        const CPoint m(static_cast<int>(next() % kWidth), static_cast<int>(next() % kHeight));
        // The walk starts from the index the window itself finds for the mouse column.
        int first = 0;
        ASSERT_TRUE(window.IdxAt(dense, m.x, &first));
        // Squared distance in whole pixels, after rounding to the screen, because that is where
        // ties arise.
        auto d = [&](int i) {
            const long long dx = window.PixelOfXValue(xs[static_cast<size_t>(i)]) - m.x;
            const long long dy = window.PixelOfIntens(ys[static_cast<size_t>(i)]) - m.y;
            return dx * dx + dy * dy;
        };
        // Strictly smaller is needed to replace the best, so on a tie the first found stays: the
        // starting point, then the left side going outwards, then the right.
        int best = first;
        for (int i = first - 1;
             i >= 0 && window.PixelOfXValue(xs[static_cast<size_t>(i)]) >= m.x - 10; --i)
            if (d(i) < d(best))
                best = i;
        for (int i = first + 1; i < static_cast<int>(xs.size()) &&
                                window.PixelOfXValue(xs[static_cast<size_t>(i)]) <= m.x + 10;
             ++i)
            if (d(i) < d(best))
                best = i;
        ASSERT_EQ(window.GetClosestDataIndex(dense, m), best) << m.x << "," << m.y;
    }

    // Three x values but only two y values: the answer is -1 and not an exception.
    EXPECT_EQ(window.GetClosestDataIndex(MakeData({1, 2, 3}, {1, 2}), CPoint(10, 10)), -1);
    // An empty pointer, unlike unequal lengths, is an error, and the insert text names the
    // argument.
    try {
        window.GetClosestDataIndex(PELT::CPELTPtr<PELT::IData2D>(), CPoint(10, 10));
        ADD_FAILURE() << "no exception for empty data";
    } catch (const CPKException& e) {
        EXPECT_EQ(static_cast<uint32_t>(e.GetMessageId()), 0xC82000B4u);
        EXPECT_EQ(e.GetMessage1(), "Data2D");
    }
}

TEST_F(DataWindowTest, CursorFollowsTheDataAndTheTipShowsNearIt) {
    const int peakY = window.PixelOfIntens(90.0);
    // Three pixels above the point, to show that the cursor jumps onto the data and doesn't stay
    // at the mouse.
    Move(CPoint(200, peakY - 3));
    CPoint c;
    window.GetDataCursor().Get(c);
    EXPECT_EQ(c, CPoint(200, peakY));
    EXPECT_EQ(statusBar.values, "600.0  90.0");
    EXPECT_TRUE(window.IsToolTipShown());
    EXPECT_TRUE(window.GetToolTip().IsActive());
    // The tip waits its initial delay before it asks for the text and shows.
    EXPECT_EQ(tipTimer.Pending(window.GetToolTip(), CDataTip::kShowTimer), 200);
    EXPECT_FALSE(window.GetToolTip().IsWindowVisible());
    ASSERT_TRUE(tipTimer.Fire(window.GetToolTip(), CDataTip::kShowTimer));
    EXPECT_EQ(window.GetToolTip().GetText(), "m/z 600.0");
    EXPECT_TRUE(window.GetToolTip().IsWindowVisible());
    // The sprite stands on the point: red pixels just above it.
    EXPECT_EQ(window.GetScreenPixel(200, peakY - 3), 0x0000FFu);

    // Moving along the data to another point while the tip shows: the text follows.
    const int y = window.PixelOfIntens(window.spectrum->GetData()->GetYData()->Vector()[510]);
    Move(CPoint(204, y));
    window.GetDataCursor().Get(c);
    EXPECT_EQ(c.x, 204);
    EXPECT_FALSE(window.GetToolTip().IsWindowVisible()) << "the old text goes at once";
    EXPECT_EQ(tipTimer.Pending(window.GetToolTip(), CDataTip::kShowTimer), 200) << "reshow";
    ASSERT_TRUE(tipTimer.Fire(window.GetToolTip(), CDataTip::kShowTimer));
    EXPECT_EQ(window.GetToolTip().GetText(), "m/z 610.0");
    EXPECT_TRUE(window.IsToolTipShown());
    // Left standing, it goes after the auto-pop delay and stays away until a new point.
    EXPECT_EQ(tipTimer.Pending(window.GetToolTip(), CDataTip::kPopTimer), 32767);
    ASSERT_TRUE(tipTimer.Fire(window.GetToolTip(), CDataTip::kPopTimer));
    EXPECT_FALSE(window.GetToolTip().IsWindowVisible());
    // One pixel higher the closest point is still the same, so the tip that timed out must not
    // return.
    Move(CPoint(204, y - 1));
    EXPECT_FALSE(window.GetToolTip().IsWindowVisible());

    // Beyond sqrt(50) px (7 px down, 1 across: 50) the tip goes.
    Move(CPoint(c.x + 1, c.y + 7));
    // The cursor may have moved to a point closer to the mouse, so its place is read again. The
    // tip is checked only if the vertical distance squared plus 1 still reaches 50, as 49 + 1
    // does.
    window.GetDataCursor().Get(c);
    if ((c.y - (y + 7)) * (c.y - (y + 7)) + 1 >= 50) {
        EXPECT_FALSE(window.IsToolTipShown());
        EXPECT_FALSE(window.GetToolTip().IsActive());
    }
    Move(CPoint(200, 5));
    EXPECT_FALSE(window.IsToolTipShown());
    EXPECT_FALSE(window.GetToolTip().IsWindowVisible());
    window.GetDataCursor().Get(c);
    // The limit itself is outside: 25 + 25 = 50 misses, 25 + 16 = 41 hits.
    EXPECT_FALSE(window.DataCursorHitTest(CPoint(c.x + 5, c.y + 5)));
    EXPECT_TRUE(window.DataCursorHitTest(CPoint(c.x + 5, c.y + 4)));
}

TEST_F(DataWindowTest, TheTipsOwnTimerShowsIt) {
    // The program's path: the tip window's own timer, waited for as the event it is.
    CDataTip::SetTimerSource(nullptr);
    Move(CPoint(200, window.PixelOfIntens(90.0) - 3));
    EXPECT_TRUE(window.GetToolTip().IsPending());
    QElapsedTimer clock;
    clock.start();
    // Waits inside the event loop in steps of up to 50 ms without spinning. The limit of 10
    // seconds makes a tip that never shows a failure and not a hang.
    while (!window.GetToolTip().IsWindowVisible() && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_TRUE(window.GetToolTip().IsWindowVisible());
    EXPECT_EQ(window.GetToolTip().GetText(), "m/z 600.0");
    Move(CPoint(200, 5));
    EXPECT_FALSE(window.GetToolTip().IsWindowVisible());
    // Puts the manual timer back before teardown, because the source is shared by all tips.
    CDataTip::SetTimerSource(&tipTimer);
}

TEST_F(DataWindowTest, MovingTheSpriteRestoresWhatWasUnderIt) {
    window.RedrawNow(CRect(0, 0, kWidth, kHeight));
    // Read before the cursor comes near, as the colour that has to return later.
    const gdi::COLORREF under = window.GetScreenPixel(200, window.PixelOfIntens(90.0) - 3);
    Move(CPoint(200, window.PixelOfIntens(90.0)));
    // Proves that the sprite really covered this pixel; otherwise the comparison after the move
    // would say nothing.
    ASSERT_NE(window.GetScreenPixel(200, window.PixelOfIntens(90.0) - 3), under);
    Move(CPoint(30, 290));
    EXPECT_EQ(window.GetScreenPixel(200, window.PixelOfIntens(90.0) - 3), under);
    // A full repaint draws the sprite again where it stands.
    CPoint c;
    // The cursor stands on a data point and not at the mouse, so its place has to be asked for.
    window.GetDataCursor().Get(c);
    window.Invalidate();
    ui::PumpMessages();
    // COLORREF keeps red in the low byte, so 0x0000FF is the red of the sprite.
    EXPECT_EQ(window.GetScreenPixel(c.x, c.y - 3), 0x0000FFu);
}

// A surface over a bitmap, counting what the sprite asks of it.
struct BitmapSurface : IWindowSurface {
    // Filled with plain green, a colour that differs from the red sprite, so each probe tells
    // whether the sprite or the background is there.
    BitmapSurface() {
        dc.Create(nullptr, 100, 100);
        dc.FillSolidRect(0, 0, 100, 100, 0x00FF00);
    }
    gdi::CDC* GetSurfaceDC() override { return &dc; }
    void PresentSurface(const CRect&) override { ++presents; }
    // Only remembers the rectangle and repaints nothing; a test has to restore the background
    // itself.
    void InvalidateSurface(const CRect& r) override { invalid.push_back(r); }
    gdi::CMemoryDC dc;
    int presents = 0;
    std::vector<CRect> invalid;
};

TEST(DataCursor, NestingAndPlacementRules) {
    ui::InitUi();
    BitmapSurface surface;
    CDataCursor cursor;
    cursor.Initialize(&surface, 360, 359);
    cursor.Show();
    // The third argument is the lowest row allowed. Rows are held between 4 and this limit, and
    // columns start at 0: (50, 2) becomes (50, 4), and (-5, 500) with limit 90 becomes (0, 90).
    cursor.Set(50, 2, 100);
    CPoint p;
    cursor.Get(p);
    EXPECT_EQ(p, CPoint(50, 4)) << "raised to 4";
    EXPECT_EQ(cursor.GetSpriteRect().bottom, 4);
    cursor.Set(-5, 500, 90);
    cursor.Get(p);
    EXPECT_EQ(p, CPoint(0, 90));
    // Taken after the clamped placement, so that setting the same place again must leave the count
    // as it is.
    const int draws = cursor.GetDrawCount();
    cursor.Set(0, 90, 90);
    EXPECT_EQ(cursor.GetDrawCount(), draws) << "same place, no second drawing";

    // Hide twice needs Show twice; the background comes back on the first Hide.
    cursor.Set(50, 50, 100);
    // The probe is 5 px above the cursor's point, in the part the sprite covers.
    EXPECT_NE(surface.dc.GetPixel(50, 45), 0x00FF00u);
    cursor.Hide();
    EXPECT_EQ(surface.dc.GetPixel(50, 45), 0x00FF00u);
    // The count runs 1, 0, -1 through the two Hides and 0, 1 through the two Shows. The sprite is
    // on screen only while the count is above zero.
    cursor.Hide();
    cursor.Show();
    EXPECT_EQ(surface.dc.GetPixel(50, 45), 0x00FF00u);
    cursor.Show();
    EXPECT_NE(surface.dc.GetPixel(50, 45), 0x00FF00u);

    // Reset: invalidates the sprite, count 0; the next Set only stores the position.
    cursor.Reset();
    ASSERT_EQ(surface.invalid.size(), 1u);
    EXPECT_EQ(cursor.GetShowCount(), 0);
    // Reset only asks for a repaint, so the green is filled in by hand as the owner of the surface
    // would.
    surface.dc.FillSolidRect(0, 0, 100, 100, 0x00FF00);
    cursor.Set(20, 30, 100);
    EXPECT_EQ(surface.dc.GetPixel(20, 25), 0x00FF00u);
    EXPECT_EQ(cursor.GetShowCount(), 0);
    cursor.Show();
    EXPECT_NE(surface.dc.GetPixel(20, 25), 0x00FF00u);

    // Hide without a position only lowers the count.
    CDataCursor fresh;
    fresh.Initialize(&surface, 360, 359);
    fresh.Hide();
    EXPECT_EQ(fresh.GetShowCount(), -1);
    // Still the one rectangle from the Reset above: a cursor that was never placed has nothing to
    // invalidate.
    EXPECT_EQ(surface.invalid.size(), 1u);
}

TEST_F(DataWindowTest, ModeTogglesAndTheStoredDefault) {
    EXPECT_TRUE(CRegistryIO::GetDefaultMouseMode()) << "absent reads as box selection";
    // Toggling a mode that is already chosen goes back to the default mode, so two calls with
    // eZoomX end in box selection.
    CDataWindow::ToggleOriginalMouseMode(CMouseStati::eZoomX);
    EXPECT_EQ(CDataWindow::m_OrgMouseStatus.GetMode(), CMouseStati::eZoomX);
    CDataWindow::ToggleOriginalMouseMode(CMouseStati::eZoomX);
    EXPECT_EQ(CDataWindow::m_OrgMouseStatus.GetMode(), CMouseStati::eBoxSelection);

    // Switches the default between box and range selection and stores it at once; new CMouseStati
    // objects start in the new default.
    CMouseStati::ToggleDefaultMode();
    EXPECT_FALSE(CRegistryIO::GetDefaultMouseMode());
    EXPECT_EQ(CMouseStati().GetMode(), CMouseStati::eRangeSelection);
    CDataWindow::ToggleOriginalMouseMode(CMouseStati::eZoomX);
    CDataWindow::ToggleOriginalMouseMode(CMouseStati::eZoomX);
    EXPECT_EQ(CDataWindow::m_OrgMouseStatus.GetMode(), CMouseStati::eRangeSelection);

    // A fresh start reads the stored choice.
    CMouseStati::m_bBoxSelection = true;
    CMouseStati::InitDefaultMode();
    EXPECT_FALSE(CMouseStati::m_bBoxSelection);
    EXPECT_FALSE(CRegistryIO::GetDefaultMouseMode());

    // A change of the chosen mode drops the tool of the first window that updates.
    struct Tool : CDrawTool {
        explicit Tool(CDataWindow* w, bool* gone) : CDrawTool(w), m_gone(gone) {}
        // The flag lives outside the tool, so it can still be read after the tool is gone.
        ~Tool() override { *m_gone = true; }
        bool* m_gone;
    };
    bool gone = false;
    // The window takes over the tool and deletes it, so the test must not.
    window.SetDrawTool(new Tool(&window, &gone));
    CDataWindow::SetOriginalMouseMode(CMouseStati::eZoomXY);
    EXPECT_TRUE(gone);
    EXPECT_EQ(window.GetDrawTool(), nullptr);
    // The mark for a changed mode is used up by the first window that handles it; later windows
    // keep their tools.
    EXPECT_FALSE(CDataWindow::m_bOrgMouseStatusChanged);
}

TEST_F(DataWindowTest, LeavingTheWindowEndsTheGestureAndClearsTheStatus) {
    Move(CPoint(200, 100));
    // The press is left without a release, so the leave event has to end an operation that is
    // still running.
    Mouse(QEvent::MouseButtonPress, CPoint(200, 100), Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(CDataWindow::m_bMouseInOperation);
    EXPECT_EQ(ui::CWnd::GetCapture(), &window);
    EXPECT_EQ(ui::GetClipCursorWindow(), &window);
    // While confined, positions outside come in held to the client area.
    Move(CPoint(kWidth + 50, -20), Qt::LeftButton);
    CPoint c;
    window.GetDataCursor().Get(c);
    EXPECT_LE(c.x, kWidth);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(Widget(), &leave);
    EXPECT_FALSE(CDataWindow::m_bMouseInOperation);
    EXPECT_EQ(ui::CWnd::GetCapture(), nullptr);
    EXPECT_EQ(ui::GetClipCursorWindow(), nullptr);
    EXPECT_FALSE(window.IsMouseTracked());
    EXPECT_EQ(statusBar.values, "");
    EXPECT_EQ(statusBar.message, "For Help, press F1");
    window.GetDataCursor().Get(c);
    // (-1, -1) is the cursor's place when it stands on no point.
    EXPECT_EQ(c, CPoint(-1, -1));
}

// A spectrum window's integration mode as the program's spectrum windows route it: a press
// on the tool goes to it, moves drive it, 0x600 reports a finished drag.
class IntegrateWindow : public SpectrumWindow {
public:
    void Initialize() override {
        // Only counts. The handler is mapped in Initialize, so it belongs to the window itself and
        // needs no parent.
        MapMessageFn(CDrawToolIntegrate::kChangedMessage, [this](WPARAM, LPARAM) {
            ++changes;
            return LRESULT(0);
        });
    }
    // A press reaches the tool only if the tool reports a hit within a tolerance of 5. The result
    // is true in both cases.
    bool MouseIntegrateLButtonDown(UINT flags, CPoint point) override {
        if (GetDrawTool() && GetDrawTool()->MouseOnObject(point, 5))
            GetDrawTool()->OnLButtonDown(this, flags, point);
        return true;
    }
    bool MouseIntegrateMove(UINT flags, CPoint point) override {
        if (GetDrawTool())
            GetDrawTool()->OnMouseMove(this, flags, point);
        return true;
    }
    int changes = 0;
};

TEST_F(DataWindowTest, IntegrationToolHandlesStayOnTheirSideOfTheMass) {
    IntegrateWindow w;
    // The fixture's window occupies the same rectangle, so it is hidden to leave the place to w.
    window.ShowWindow(ui::SW_HIDE);
    ASSERT_TRUE(
        w.CreateDataWindow(&frame, CRect(10, 10, 10 + kWidth, 10 + kHeight), 2, ui::WS_VISIBLE));
    w.SetXValues(100.0, 1100.0);
    w.SetYValues(0.0, 100.0, 0.0, 0.0);
    CDataWindow::SetOriginalMouseMode(CMouseStati::eIntegrate);
    // The peak runs from index 480 to 520, that is m/z 580 to 620, with its mass of 600 in the
    // middle.
    const auto peak = drawtest::AddPeak(w.spectrum, 600.0, 90.0, 480.0, 520.0);
    auto* tool = new CDrawToolIntegrate(&w);
    tool->Initialize(w.spectrum, peak, 480, 520);
    // From here on the window owns the tool; the raw pointer is good only until RemoveDrawObject
    // below.
    w.SetDrawTool(tool);
    ui::PumpMessages();
    int beeps = 0;
    // The observer refers to the local counter and therefore has to be taken out before the test
    // returns.
    ui::SetMessageBeepObserver([&beeps](UINT) { ++beeps; });
    QWidget* widget = w.GetQWidget();
    auto send = [&](QEvent::Type type, CPoint p, Qt::MouseButton b, Qt::MouseButtons held) {
        QMouseEvent e(type, QPointF(p.x, p.y), widget->mapToGlobal(QPointF(p.x, p.y)), b, held,
                      Qt::NoModifier);
        QApplication::sendEvent(widget, &e);
    };
    // Hovers, presses, follows the path with the button held and releases at its last point, or at
    // the start if the path is empty.
    auto drag = [&](CPoint from, std::vector<CPoint> path) {
        send(QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        for (const CPoint& p : path)
            send(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, path.empty() ? from : path.back(), Qt::LeftButton,
             Qt::NoButton);
    };
    const auto& ys = w.spectrum->GetData()->GetYData()->Vector();
    const CPoint start(w.PixelOfXValue(580.0), w.PixelOfIntens(ys[480]));

    // The start handle dragged past the mass stays at its last valid place.
    drag(start, {CPoint(w.PixelOfXValue(590.0), w.PixelOfIntens(ys[490])),
                 CPoint(w.PixelOfXValue(750.0), w.PixelOfIntens(ys[650]))});
    EXPECT_LE(100.0 + tool->GetStartIndex(), 600.0);
    EXPECT_GT(tool->GetStartIndex(), 480) << "the first step was taken";
    EXPECT_EQ(w.changes, 1) << "one change message for the drag";
    EXPECT_EQ(beeps, 0);

    // A press between the handles that hits neither beeps and reports nothing.
    drag(CPoint(200, 20), {CPoint(201, 20)});
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(w.changes, 1);
    EXPECT_EQ(tool->GetEndIndex(), 520);
    ui::SetMessageBeepObserver(nullptr);

    // Removing the drawing object removes the integrated peak from the peak list.
    const size_t before = w.spectrum->GetPeakList()->GetSize();
    w.RemoveDrawObject();
    EXPECT_EQ(w.spectrum->GetPeakList()->GetSize(), before - 1);
    EXPECT_EQ(w.GetDrawTool(), nullptr);
    // TearDown knows only the fixture's own window, so this one is destroyed here.
    w.DestroyWindow();
}

TEST(DrawManInt, HandlesOnOnePixelAreOneSquare) {
    drawtest::Bitmap bitmap(50, 50);
    CDataWindow window;
    window.SetXValues(0.0, 10.0); // no window: the transforms still map
    const auto spectrum = MakeSpectrum({0, 1, 2, 3}, {0, 0, 0, 0});
    const auto peak = drawtest::AddPeak(spectrum, 1.0, 1.0, 1.0, 1.0);
    CDrawManInt object(CRect(0, 0, 1, 1), &window);
    // Start and end index are both 1, which puts the two handles on the same pixel.
    object.Initialize(spectrum, peak, 1, 1);
    const CPoint p = object.GetHandle(1);
    ASSERT_EQ(p, object.GetHandle(2));
    object.Draw(&bitmap.dc);
    // Inverting white once gives black; a second inversion would turn it white again and hide the
    // handle.
    EXPECT_EQ(bitmap.dc.GetPixel(p.x, p.y), 0x000000u) << "inverted once, not twice";
}

// The sample spectrum in a data window on a real X server: a box selection over one
// isotope pattern, the mouse resting on a peak with its cursor and tip. The whole screen
// is kept as a picture (KORVANE_SCREENSHOT_DIR).
TEST_F(DataWindowTest, ScreenshotOfTheSampleSpectrum) {
    // An unset and an empty variable both skip the test, and so does a platform other than xcb,
    // where there is no X screen to grab.
    const char* dir = std::getenv("KORVANE_SCREENSHOT_DIR");
    if (!dir || !*dir || QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "pictures only under xvfb-run";
    platform::fs::CreateDirectories(dir);
    const suite::test::PeptideSpectrum sample = suite::test::MakePeptideSpectrum({});
    SpectrumWindow big(sample.masses, sample.intensities);
    frame.MoveWindow(20, 20, 840, 460);
    window.ShowWindow(ui::SW_HIDE);
    ASSERT_TRUE(big.CreateDataWindow(&frame, CRect(10, 10, 810, 410), 2, ui::WS_VISIBLE));
    big.m_pView = &view;
    big.SetXValues(sample.masses.front(), sample.masses.back());
    const double highest = *std::max_element(sample.intensities.begin(), sample.intensities.end());
    // Leaves a tenth of the highest intensity free above the tallest peak.
    big.SetYValues(0.0, highest * 1.1, 0.0, 0.0);
    ui::PumpMessages();
    QWidget* w = big.GetQWidget();
    auto send = [&](QEvent::Type type, CPoint p, Qt::MouseButton b, Qt::MouseButtons held) {
        QMouseEvent e(type, QPointF(p.x, p.y), w->mapToGlobal(QPointF(p.x, p.y)), b, held,
                      Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    };
    // A box selection, then the mouse onto the highest point.
    send(QEvent::MouseMove, CPoint(300, 380), Qt::NoButton, Qt::NoButton);
    send(QEvent::MouseButtonPress, CPoint(300, 380), Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, CPoint(360, 200), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, CPoint(360, 200), Qt::LeftButton, Qt::NoButton);
    const auto& ys = big.spectrum->GetData()->GetYData()->Vector();
    // If several points share the highest value, max_element gives the first of them.
    const size_t top = static_cast<size_t>(std::max_element(ys.begin(), ys.end()) - ys.begin());
    const CPoint peak(big.PixelOfXValue(sample.masses[top]), big.PixelOfIntens(ys[top]));
    send(QEvent::MouseMove, CPoint(peak.x, peak.y - 2), Qt::NoButton, Qt::NoButton);
    // Fires the waiting show timer by hand, so the tip is in the picture without a real delay.
    tipTimer.Fire(big.GetToolTip(), CDataTip::kShowTimer);
    ui::PumpMessages();
    EXPECT_TRUE(big.IsToolTipShown());
    EXPECT_TRUE(big.GetToolTip().IsWindowVisible());
    // Window id 0 grabs the whole screen, so the tip is included although it is a window of its
    // own; the second picture below renders only the data window.
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    ASSERT_TRUE(shot.save(QString::fromStdString(std::string(dir) + "/data-window.png")));
    EXPECT_TRUE(ui::RenderWindowToPng(&big, std::string(dir) + "/data-window-only.png"));
    big.DestroyWindow();
}

} // namespace
} // namespace VEXA::PEAKORA
