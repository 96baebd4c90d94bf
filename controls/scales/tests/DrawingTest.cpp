// The scales drawn on memory bitmaps: where ticks and labels land, what is left empty,
// and the printer geometry.
#include "controls/scales/HScaleCtrl.h"
#include "controls/scales/VScaleCtrl.h"

#include <gtest/gtest.h>

#include <memory>

namespace scales {
namespace {

using namespace platform::gdi;

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

struct Canvas {
    CMemoryDC dc;
    int w, h;
    Canvas(int width, int height) : dc(nullptr, width, height), w(width), h(height) {
        dc.FillSolidRect(CRect{0, 0, w, h}, kWhite);
    }
    COLORREF At(int x, int y) { return dc.Bitmap().GetPixel(x, y); }
    bool Blank() {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (At(x, y) != kWhite)
                    return false;
        return true;
    }
};

// Whether the text, drawn alone with that font and alignment at (x, y), gives the same
// pixels inside its own box as the canvas (the box holds ink, so an empty place fails).
::testing::AssertionResult ShowsText(Canvas& canvas, const LOGFONT& lf, UINT align, int x, int y,
                                     const std::string& text) {
    // Same size as the canvas, so text that runs over an edge is cut the same way in both.
    Canvas alone(canvas.w, canvas.h);
    CFont font;
    font.CreateFontIndirect(&lf);
    alone.dc.SelectObject(&font);
    alone.dc.SetBkMode(TRANSPARENT);
    alone.dc.SetTextColor(kBlack);
    alone.dc.SetTextAlign(align);
    alone.dc.TextOut(x, y, text);
    const CSize size = alone.dc.GetTextExtent(text);
    // TA_CENTER contains the TA_RIGHT bit, so centring has to be tested first or centred text
    // would be taken as right-aligned.
    const int left = (align & TA_CENTER) == TA_CENTER ? x - size.cx / 2
                     : (align & TA_RIGHT)             ? x - size.cx
                                                      : x;
    int ink = 0, differ = 0;
    for (int py = std::max(0, y); py < std::min(canvas.h, y + size.cy); ++py)
        for (int px = std::max(0, left + 1); px < std::min(canvas.w, left + size.cx - 1); ++px) {
            const COLORREF want = alone.At(px, py);
            if (want != kWhite)
                ++ink;
            // Counts missing ink, not extra ink, and accepts any colour but white: ticks or other
            // labels crossing the box do not fail the test.
            if (want != kWhite && canvas.At(px, py) == kWhite)
                ++differ;
        }
    if (ink == 0)
        return ::testing::AssertionFailure()
               << "\"" << text << "\" has no ink at " << x << "," << y;
    if (differ > 0)
        return ::testing::AssertionFailure() << "\"" << text << "\" at " << x << "," << y << ": "
                                             << differ << " of " << ink << " pixels missing";
    return ::testing::AssertionSuccess();
}

// A font of the screen whose average character width is 6 pixels.
LOGFONT FontOfAverageWidth(int width) {
    // Tries character heights from 6 to 30 pixels (a negative lfHeight means character rather than
    // cell height) and takes the first whose average width fits, so the tests do not depend on one
    // font's proportions.
    for (int height = -6; height >= -30; --height) {
        LOGFONT lf = DefaultScaleFont();
        lf.lfHeight = height;
        CScreenInfoDC dc;
        CFont font;
        font.CreateFontIndirect(&lf);
        dc.SelectObject(&font);
        TEXTMETRIC tm;
        dc.GetTextMetrics(&tm);
        if (tm.tmAveCharWidth == width)
            return lf;
    }
    // Not fatal: gtest's ASSERT macros need a void function, so the failure is recorded and a
    // usable font still goes back.
    ADD_FAILURE() << "no font of average width " << width;
    return DefaultScaleFont();
}

// Common set-up for the horizontal control. Positions from GetTICPositions count from the start of
// the scale, so a test adds the 20-pixel offset to reach a bitmap column.
struct HScale : ::testing::Test {
    CHScaleCtrl scale;
    LOGFONT font = FontOfAverageWidth(6);
    void SetUp() override {
        scale.SetFont(font);
        scale.SetForeColor(kBlack);
        scale.SetClientSize(440, 30); // a 400-pixel scale between the two 20-pixel offsets
    }
    std::unique_ptr<Canvas> canvas;
    // Draws on a fresh white bitmap each time, so nothing from an earlier range remains. The
    // reference is good until the next Paint replaces the canvas.
    Canvas& Paint() {
        canvas = std::make_unique<Canvas>(440, 30);
        scale.OnDraw(&canvas->dc, CRect{0, 0, 440, 30});
        return *canvas;
    }
};

// 100 units on 400 pixels are 4 pixels a unit, so a step of 20 puts major ticks 80 pixels apart;
// the loop finds them at column 20 + 80 * i.
TEST_F(HScale, ZeroToHundredOnFourHundredPixelsLabelsEveryTwenty) {
    scale.SetValues(0, 100);
    EXPECT_EQ(scale.GetTICPositions(), (std::vector<int32_t>{0, 80, 160, 240, 320, 400}));
    EXPECT_DOUBLE_EQ(scale.GetMajorTicDelta(), 20);
    Canvas& c = Paint();
    const char* labels[] = {"0", "20", "40", "60", "80", "100"};
    for (int i = 0; i < 6; ++i) {
        const int x = 20 + 80 * i;
        EXPECT_EQ(c.At(x, 0), kBlack) << x;
        EXPECT_EQ(c.At(x, 2), kBlack) << x; // major ticks are TicSize (3) long
        EXPECT_EQ(c.At(x, 3), kWhite) << x;
        EXPECT_TRUE(ShowsText(c, font, TA_CENTER | TA_TOP, x, 3, labels[i]));
        if (i < 5) {
            EXPECT_EQ(c.At(x + 40, 1), kBlack) << "minor tick at the midpoint " << x + 40;
            EXPECT_EQ(c.At(x + 40, 2), kWhite) << "minor ticks are 2 long";
        }
    }
}

// The title ends at column 420, where the label 100 would be centred, so 100 gives way; 80 at
// column 340 is far enough away to stay.
TEST_F(HScale, LabelsStopBeforeTheTitle) {
    scale.SetValues(0, 100);
    scale.SetLabelText("m/z");
    Canvas& c = Paint();
    EXPECT_TRUE(ShowsText(c, font, TA_RIGHT | TA_TOP, 420, 3, "m/z"));
    EXPECT_TRUE(ShowsText(c, font, TA_CENTER | TA_TOP, 340, 3, "80"));
    EXPECT_FALSE(ShowsText(c, font, TA_CENTER | TA_TOP, 420, 3, "100"));
}

// Equal ends and ranges too narrow to label blank the whole control: the title is set, yet Blank
// must hold.
TEST_F(HScale, RangesThatCannotBeLabelledDrawNothing) {
    scale.SetLabelText("m/z");
    const std::pair<double, double> ranges[] = {{5, 5}, {0, 0.01}, {0.5, 0.505}, {0, 0}};
    for (auto [lo, hi] : ranges) {
        scale.SetValues(lo, hi);
        EXPECT_TRUE(Paint().Blank()) << lo << ".." << hi;
        EXPECT_TRUE(scale.GetTICPositions().empty());
    }
    scale.SetValues(5, 5);
    EXPECT_EQ(scale.GetMajorTicDelta(), 0.0);
}

// Positions still grow from the left while the values fall, so 100 stands at column 20 and 0 at
// 420. CVScaleCtrl differs: its Draw refuses a linear minimum above the maximum.
TEST_F(HScale, AReversedRangeRunsFromMinAtTheLeft) {
    scale.SetValues(100, 0);
    EXPECT_EQ(scale.GetTICPositions(), (std::vector<int32_t>{0, 80, 160, 240, 320, 400}));
    Canvas& c = Paint();
    EXPECT_TRUE(ShowsText(c, font, TA_CENTER | TA_TOP, 20, 3, "100"));
    EXPECT_TRUE(ShowsText(c, font, TA_CENTER | TA_TOP, 420, 3, "0"));
}

TEST_F(HScale, DecadeRangeShowsTensWithRaisedExponents) {
    scale.SetLogScale(true);
    scale.SetValues(1, 1000);
    EXPECT_EQ(scale.GetTICPositions(), (std::vector<int32_t>{0, 133, 267, 400}));
    EXPECT_EQ(scale.GetMajorTicDelta(), -1.0);
    Canvas& c = Paint();
    CScreenInfoDC dc;
    CFont f;
    f.CreateFontIndirect(&font);
    dc.SelectObject(&f);
    // A decade label is two texts meeting at the tick: "10" ends there, lowered by a fifth of the
    // text height, and the exponent starts there at the normal label top.
    const int h = dc.GetTextExtent("10").cy;
    EXPECT_TRUE(ShowsText(c, font, TA_RIGHT | TA_TOP, 20 + 133, 3 + h / 5, "10"));
    EXPECT_TRUE(ShowsText(c, font, TA_LEFT | TA_TOP, 20 + 133, 3, "1"));
    EXPECT_TRUE(ShowsText(c, font, TA_LEFT | TA_TOP, 20 + 267, 3, "2"));
    // A log range at or below zero is not drawn.
    scale.SetValues(0, 1000);
    EXPECT_TRUE(Paint().Blank());
}

TEST_F(HScale, AutoRedrawFillsTheBackground) {
    scale.SetAutoRedraw(true);
    scale.SetBackColor(RGB(0, 0, 255));
    scale.SetValues(0, 100);
    Canvas& c = Paint();
    EXPECT_EQ(c.At(5, 25), RGB(0, 0, 255));
    EXPECT_EQ(c.At(20, 0), kBlack);
}

// The print call takes its own resolution: at 600 dpi ticks are 20 units long, so rows 0 to 19 are
// black and the label starts at row 20. Tick size, label top and minor length must be back at
// their screen values afterwards, or the next paint would use printer sizes.
TEST_F(HScale, DspPrintAt600DpiUsesPrinterFontAndTicks) {
    scale.SetValues(0, 100);
    Canvas c(2000, 200);
    ASSERT_EQ(scale.DspPrint(c.dc.GetSafeHdc(), 0, 0, 2000, 200, 600, 600), DrawResult::Drawn);
    EXPECT_EQ(c.At(20, 19), kBlack); // a major tick 20 units long
    EXPECT_EQ(c.At(20, 20), kWhite);
    EXPECT_EQ(PrintScaleFont(600).lfHeight, 70);
    EXPECT_TRUE(ShowsText(c, PrintScaleFont(600), TA_CENTER | TA_TOP, 20, 20, "0"));
    // The screen geometry is back.
    EXPECT_EQ(scale.GetTicSize(), 3);
    EXPECT_EQ(scale.LabelTop(), 3);
    EXPECT_EQ(scale.MinorLength(), 2);
}

// Both entry points check the handle itself. One handle was never a context; the other was, until
// its CMemoryDC was destroyed at the end of the inner block, so the same value gives Drawn and
// then NotAContext.
TEST_F(HScale, ForeignHandlesMustBeLiveContexts) {
    scale.SetValues(0, 100);
    auto bogus = reinterpret_cast<HDC>(static_cast<uintptr_t>(0x12345678));
    EXPECT_EQ(scale.DrawDirect(bogus, nullptr, 0, 0, 100, 30), DrawResult::NotAContext);
    EXPECT_EQ(scale.DspPrint(bogus, 0, 0, 100, 30, 600, 600), DrawResult::NotAContext);
    HDC gone;
    {
        CMemoryDC dc(nullptr, 10, 10);
        gone = dc.GetSafeHdc();
        // Drawn reports that the handle was accepted, not that ink appeared: 10 pixels leave no
        // length between two 20-pixel offsets.
        EXPECT_EQ(scale.DrawDirect(gone, gone, 0, 0, 10, 10), DrawResult::Drawn);
    }
    EXPECT_EQ(scale.DrawDirect(gone, nullptr, 0, 0, 10, 10), DrawResult::NotAContext);
    Canvas c(440, 30);
    EXPECT_EQ(scale.DrawDirect(c.dc.GetSafeHdc(), c.dc.GetSafeHdc(), 0, 0, 440, 30),
              DrawResult::Drawn);
    EXPECT_EQ(c.At(20, 0), kBlack);
}

// Common set-up for the vertical control. No font is set on it, so the font member has to equal
// the control's own default for the label checks to match.
struct VScale : ::testing::Test {
    CVScaleCtrl scale;
    LOGFONT font = DefaultScaleFont();
    static constexpr int kW = 80, kH = 340; // a 300-pixel scale
    void SetUp() override {
        scale.SetForeColor(kBlack);
        scale.SetClientSize(kW, kH);
    }
    std::unique_ptr<Canvas> canvas;
    Canvas& Paint() {
        canvas = std::make_unique<Canvas>(kW, kH);
        scale.OnDraw(&canvas->dc, CRect{0, 0, kW, kH});
        return *canvas;
    }
    TEXTMETRIC Metrics(const LOGFONT& lf) {
        CScreenInfoDC dc;
        CFont f;
        f.CreateFontIndirect(&lf);
        dc.SelectObject(&f);
        TEXTMETRIC tm;
        dc.GetTextMetrics(&tm);
        return tm;
    }
};

// 250000 is split into 2.5 and a power of 5. With a step of 0.5 on 300 pixels the ticks are 60
// apart, and their positions are negative because y runs up from the bottom end.
TEST_F(VScale, LargeValuesShareAPowerOfTen) {
    scale.SetLabelText("Intens.");
    scale.SetLabelText1("[a.u.]");
    scale.SetValues(0, 250000, 0, 0);
    const auto positions = scale.GetTICPositions();
    ASSERT_FALSE(positions.empty());
    EXPECT_EQ(positions.front(), 0);
    Canvas& c = Paint();
    const TEXTMETRIC tm = Metrics(font);
    const int half = (tm.tmHeight + tm.tmInternalLeading - tm.tmDescent) / 2;
    const int bottom = kH - 20;
    // Left sided: labels right-aligned at the label offset (5) left of the axis. Screen
    // painting widens the area by the pixel the window origin takes, so the axis is the
    // control's last column.
    EXPECT_TRUE(ShowsText(c, font, TA_RIGHT | TA_TOP, kW - 5, bottom - half, "0.0"));
    // The major ticks run from 0 to 2.5 at the top end: 2.5 is counted, not summed from
    // tenths, so it does not drift out of the range. Its label gives way to the "x10"
    // and the titles above the label zone; 2.0 is the highest label.
    EXPECT_EQ(positions, (std::vector<int32_t>{0, -60, -120, -180, -240, -300}));
    EXPECT_EQ(c.At(kW - 1, bottom - 300), kBlack);
    EXPECT_EQ(c.At(kW - 3, bottom - 300), kBlack); // the major tick, 3 pixels long
    EXPECT_TRUE(ShowsText(c, font, TA_RIGHT | TA_TOP, kW - 5, bottom - 240 - half, "2.0"));
    // Follows DrawLinear with both titles set: the descent cancels out, leaving length plus
    // internal leading minus two text heights.
    int pos =
        300 + tm.tmInternalLeading + (tm.tmDescent - tm.tmHeight) - (tm.tmDescent + tm.tmHeight);
    const int x = kW - 3 - 1;
    EXPECT_TRUE(ShowsText(c, font, TA_RIGHT | TA_TOP, x, bottom - pos, "5"));
    CScreenInfoDC dc;
    CFont f;
    f.CreateFontIndirect(&font);
    dc.SelectObject(&f);
    EXPECT_TRUE(ShowsText(c, font, TA_RIGHT | TA_TOP, x - dc.GetTextExtent("5").cx,
                          tm.tmHeight / 4 - pos + bottom, "x10"));
    EXPECT_TRUE(
        ShowsText(c, font, TA_RIGHT | TA_TOP, x, bottom - 300 - tm.tmInternalLeading, "Intens."));
    // A major tick at the bottom end, along the axis line at the right edge.
    EXPECT_EQ(c.At(kW - 1, bottom), kBlack);
    EXPECT_EQ(c.At(kW - 3, bottom), kBlack);
    EXPECT_EQ(c.At(kW - 4, bottom), kWhite);
}

TEST_F(VScale, LogRangeLabelsDecadesAndNeedsALinearRange) {
    scale.SetLogScale(true);
    scale.SetValues(0, 0, 1, 1000);
    EXPECT_TRUE(Paint().Blank()) << "min = max draws nothing, whatever the log range";
    // The linear range 0..1 is there just to be non-empty; the ticks come from the log range,
    // whose three decades take 100 pixels each.
    scale.SetValues(0, 1, 1, 1000);
    EXPECT_EQ(scale.GetTICPositions(), (std::vector<int32_t>{0, -100, -200, -300}));
    Canvas& c = Paint();
    const TEXTMETRIC tm = Metrics(font);
    const int h = tm.tmHeight, bottom = kH - 20;
    CScreenInfoDC dc;
    CFont f;
    f.CreateFontIndirect(&font);
    dc.SelectObject(&f);
    // The exponent is right-aligned at the label offset and "10" ends where it begins, so the
    // width of the digit separates their anchors.
    const int digits = dc.GetTextExtent("1").cx;
    EXPECT_TRUE(ShowsText(c, font, TA_RIGHT | TA_TOP, kW - 5, bottom - 100 - h / 2 - h / 5, "1"));
    EXPECT_TRUE(
        ShowsText(c, font, TA_RIGHT | TA_TOP, kW - 5 - digits, bottom - 100 - h / 2 + h / 5, "10"));
}

// Logical column 1 becomes bitmap column 0, so a 3-pixel tick fills columns 0 to 2 and the label
// offset of 5 lands at 4.
TEST_F(VScale, RightSidedScaleStandsAtTheLeftEdge) {
    scale.SetLeftSided(false);
    scale.SetValues(0, 100, 0, 0);
    Canvas& c = Paint();
    const int bottom = kH - 20;
    // Ticks from the left edge; logical x 0 lands one pixel left, outside the bitmap.
    EXPECT_EQ(c.At(0, bottom), kBlack);
    EXPECT_EQ(c.At(2, bottom), kBlack);
    EXPECT_EQ(c.At(3, bottom), kWhite);
    const TEXTMETRIC tm = Metrics(font);
    const int half = (tm.tmHeight + tm.tmInternalLeading - tm.tmDescent) / 2;
    EXPECT_TRUE(ShowsText(c, font, TA_LEFT | TA_TOP, 5 - 1, bottom - half, "0"));
}

// Unequal resolutions show which one counts: 300 across gives 300 * 40 / 1200 = 10, while 600
// would give 20. The print area is not widened as on screen, so with right 400 the tick covers
// columns 389 to 398.
TEST_F(VScale, DspPrintTicksFollowTheHorizontalResolution) {
    scale.SetValues(0, 100, 0, 0);
    Canvas c(400, 1200);
    ASSERT_EQ(scale.DspPrint(c.dc.GetSafeHdc(), 0, 0, 400, 1200, 300, 600), DrawResult::Drawn);
    const int bottom = 1200 - 20;
    EXPECT_EQ(c.At(400 - 1 - 10, bottom), kBlack); // 10-unit major ticks at 300 dpi across
    EXPECT_EQ(c.At(400 - 1 - 11, bottom), kWhite);
    EXPECT_EQ(scale.GetTicSize(), 3);
    EXPECT_EQ(scale.LabelOffset(), 5);
}

} // namespace
} // namespace scales
