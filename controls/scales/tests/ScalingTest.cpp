// What a drag on the mouse strip does to the range, and the events it fires.
#include "controls/scales/HScaleCtrl.h"
#include "controls/scales/VScaleCtrl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace scales {
namespace {

// One event as the control fired it: its identifier and its arguments in order.
struct Fired {
    int32_t dispid;
    std::vector<double> args;
};

// Collects the events of either control. The sink captures this, so a recorder must stay alive and
// in place for as long as its control can fire.
template <class Scale> struct Recorder {
    std::vector<Fired> events;
    void Attach(Scale& s) {
        s.SetEventSink([this](int32_t id, const std::vector<double>& a) {
            events.push_back({id, a});
        });
    }
};

TEST(HorizontalScaling, ShiftMovesTheValueUnderThePointerInClientUnits) {
    CHScaleCtrl s;
    Recorder<CHScaleCtrl> r;
    r.Attach(s);
    // 40 of the 440 pixels lie outside the scale, which leaves a length of 400.
    s.SetClientSize(440, 30);
    s.SetDivider(1000);
    s.SetValues(0, 100000); // displayed 0..100
    EXPECT_DOUBLE_EQ(s.DisplayedMax(), 100);
    s.OnShiftScale(40); // 40 of 400 pixels to the right: the range moves left by 10
    ASSERT_EQ(r.events.size(), 1u);
    EXPECT_EQ(r.events[0].dispid, kEventNewValues);
    // The shift is 40 / 400 of the displayed span of 100, so 10, and the event multiplies it by
    // the divider: 10 * 1000 = 10000 in client units.
    EXPECT_EQ(r.events[0].args, (std::vector<double>{-10000, 90000}));
    EXPECT_DOUBLE_EQ(s.GetMinValue(), -10000);
}

TEST(HorizontalScaling, StretchKeepsTheLeftEnd) {
    CHScaleCtrl s;
    Recorder<CHScaleCtrl> r;
    r.Attach(s);
    s.SetClientSize(440, 30);
    s.SetValues(10, 110);
    s.OnMultScale(200, 100); // the value at 100 px moves to 200 px
    ASSERT_EQ(r.events.size(), 1u);
    // The span shrinks by 100 / 200, from 100 to 50, with 10 fixed. The value 35, which stood at
    // 100 px, now stands at 10 + 50 * 200 / 400 = 35.
    EXPECT_EQ(r.events[0].args, (std::vector<double>{10, 60}));
}

TEST(HorizontalScaling, LogRangeShiftsByDecades) {
    CHScaleCtrl s;
    Recorder<CHScaleCtrl> r;
    r.Attach(s);
    s.SetClientSize(440, 30);
    s.SetLogScale(true);
    s.SetValues(1, 10000); // 4 decades on 400 px
    // 100 px are one decade, and a drag to the left raises the range, so both ends are multiplied
    // by 10.
    s.OnShiftScale(-100);
    ASSERT_EQ(r.events.size(), 1u);
    EXPECT_NEAR(r.events[0].args[0], 10, 1e-9);
    EXPECT_NEAR(r.events[0].args[1], 100000, 1e-6);
}

TEST(HorizontalScaling, StepsWithoutAFiniteResultLeaveTheRange) {
    // Each case breaks the arithmetic in its own way: a division by a length of 0, a logarithm of
    // zero or of a negative number, and a span of 3.4e308, which exceeds the largest double.
    struct Case {
        const char* what;
        int width;
        bool log;
        double lo, hi;
    } const cases[] = {
        {"zero-length scale", 40, false, 0, 100},
        {"log range from zero", 440, true, 0, 100},
        {"log range below zero", 440, true, -5, 100},
        {"overflow", 440, false, -1.7e308, 1.7e308},
    };
    for (const auto& c : cases) {
        // A new control for each case keeps the range and the log setting of one from reaching the
        // next.
        CHScaleCtrl s;
        Recorder<CHScaleCtrl> r;
        r.Attach(s);
        s.SetClientSize(c.width, 30);
        s.SetLogScale(c.log);
        s.SetValues(c.lo, c.hi);
        s.OnShiftScale(30);
        // A stretch does not use the scale length: on a zero-length scale it still works.
        if (c.width != 40)
            s.OnMultScale(20, 300);
        EXPECT_TRUE(r.events.empty()) << c.what;
        // The ends are compared exactly, since a refused step must not even rewrite them with
        // rounded values.
        EXPECT_EQ(s.DisplayedMin(), c.lo) << c.what;
        EXPECT_EQ(s.DisplayedMax(), c.hi) << c.what;
    }
}

TEST(VerticalScaling, ShiftMovesBothRangesDraggingDownRaisesThem) {
    CVScaleCtrl s;
    Recorder<CVScaleCtrl> r;
    r.Attach(s);
    s.SetClientSize(80, 340); // 300 px
    s.SetValues(0, 300, 1, 1000);
    s.OnShiftScale(100);
    ASSERT_EQ(r.events.size(), 1u);
    // The order is linear minimum and maximum, then logarithmic minimum and maximum.
    const auto& a = r.events[0].args;
    ASSERT_EQ(a.size(), 4u);
    EXPECT_DOUBLE_EQ(a[0], 100);
    EXPECT_DOUBLE_EQ(a[1], 400);
    // The same third of the scale that moves the linear range by 100 moves the log range by a
    // third of its 3 decades, so by a factor of 10.
    EXPECT_NEAR(a[2], 10, 1e-9);
    EXPECT_NEAR(a[3], 10000, 1e-6);
}

TEST(VerticalScaling, StretchKeepsTheBottomEnd) {
    CVScaleCtrl s;
    Recorder<CVScaleCtrl> r;
    r.Attach(s);
    s.SetClientSize(80, 340);
    s.SetValues(0, 300, 1, 1000);
    s.OnMultScale(150, 0); // the top end moves to the middle: factor 300 / 150
    ASSERT_EQ(r.events.size(), 1u);
    EXPECT_DOUBLE_EQ(r.events[0].args[1], 600);
    // The factor 2 applies to the exponents: 3 decades above 1 become 6, so the top is 1e6.
    EXPECT_NEAR(r.events[0].args[3], 1e6, 1e-3);
    EXPECT_DOUBLE_EQ(r.events[0].args[2], 1);
}

TEST(VerticalScaling, LogPairAtOrBelowZeroKeepsItsValuesWhileTheLinearRangeMoves) {
    CVScaleCtrl s;
    Recorder<CVScaleCtrl> r;
    r.Attach(s);
    s.SetClientSize(80, 340);
    s.SetValues(0, 300, 0, 0);
    s.OnShiftScale(30);
    s.OnMultScale(150, 0);
    ASSERT_EQ(r.events.size(), 2u);
    // The log pair is passed on unchanged, so the event still has four arguments.
    EXPECT_EQ(r.events[0].args, (std::vector<double>{30, 330, 0, 0}));
    // The stretch starts from the shifted range: 30 + 300 * 2 = 630.
    EXPECT_EQ(r.events[1].args, (std::vector<double>{30, 630, 0, 0}));
    for (const auto& e : r.events)
        for (double v : e.args)
            EXPECT_TRUE(std::isfinite(v));
}

TEST(VerticalScaling, ZeroLengthScaleAndStretchToTheBottomChangeNothing) {
    CVScaleCtrl s;
    Recorder<CVScaleCtrl> r;
    r.Attach(s);
    // A height of 40 leaves a scale length of 0, so a shift in pixels has no value to convert to.
    s.SetClientSize(80, 40);
    s.SetValues(0, 300, 1, 10);
    s.OnShiftScale(10);
    // With 300 px again, only the pointer position can be the reason for the next refusal.
    s.SetClientSize(80, 340);
    s.OnMultScale(300, 100); // length - y = 0
    EXPECT_TRUE(r.events.empty());
    EXPECT_EQ(s.DisplayedMax(), 300);
}

TEST(Scaling, DividerRescalesTheDisplayedValuesAndKeepsTheClientValues) {
    CVScaleCtrl v;
    // Set before the divider, so the later change has to rescale values already stored.
    v.SetValues(0, 50000, 10, 1000);
    v.SetDivider(1000);
    EXPECT_DOUBLE_EQ(v.DisplayedMax(), 50);
    // The log end is divided as a value, not as an exponent: 1000 / 1000 = 1.
    EXPECT_DOUBLE_EQ(v.DisplayedMaxLog(), 1);
    EXPECT_DOUBLE_EQ(v.GetMaxValue(), 50000);
    v.SetDivider(0); // refused: every value would be infinite
    EXPECT_DOUBLE_EQ(v.GetDivider(), 1000);
}

} // namespace
} // namespace scales
