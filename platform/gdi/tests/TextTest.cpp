// Fonts, metrics and text positions. Glyph shapes depend on the font engine, so
// positions are checked on the inked pixels with a tolerance of a pixel or two.
#include "platform/gdi/tests/Support.h"

namespace platform::gdi {
namespace {

using test::Canvas;
using test::kBlack;
using test::kWhite;

LOGFONT Font(int height, int escapement = 0, const char* face = "Arial") {
    LOGFONT f;
    f.lfHeight = height;
    f.lfEscapement = escapement;
    f.lfOrientation = escapement;
    f.lfFaceName = face;
    return f;
}

TEST(TextTest, MetricsHoldTogether) {
    Canvas c(10, 10);
    CFont font;
    LOGFONT lf = Font(-20);
    font.CreateFontIndirect(&lf);
    c.dc.SelectObject(&font);
    TEXTMETRIC tm;
    ASSERT_TRUE(c.dc.GetTextMetrics(&tm));
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    // A negative height is the em: the cell is the em plus the internal leading.
    EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 20);
    EXPECT_GE(tm.tmExternalLeading, 0);
    EXPECT_GT(tm.tmAveCharWidth, 6);
    EXPECT_LT(tm.tmAveCharWidth, 14);
    EXPECT_GE(tm.tmMaxCharWidth, tm.tmAveCharWidth);
    CSize w = c.dc.GetTextExtent("W"), www = c.dc.GetTextExtent("WWW");
    EXPECT_EQ(w.cy, tm.tmHeight);
    EXPECT_NEAR(www.cx, 3 * w.cx, 1);
    EXPECT_EQ(c.dc.GetTextExtent("").cx, 0);

    // A positive height is the cell.
    CFont cell;
    LOGFONT lc = Font(20);
    cell.CreateFontIndirect(&lc);
    c.dc.SelectObject(&cell);
    c.dc.GetTextMetrics(&tm);
    EXPECT_NEAR(tm.tmHeight, 20, 1);

    // Bold is wider; the face maps to the metric-compatible free face.
    LOGFONT lb = Font(-20);
    lb.lfWeight = FW_BOLD;
    CFont bold;
    bold.CreateFontIndirect(&lb);
    c.dc.SelectObject(&font);
    int regular = c.dc.GetTextExtent("mmmm").cx;
    c.dc.SelectObject(&bold);
    EXPECT_GT(c.dc.GetTextExtent("mmmm").cx, regular);
    EXPECT_EQ(MapFontFace("times new roman"), "Liberation Serif");
    EXPECT_EQ(MapFontFace("MS Sans Serif"), "Liberation Sans");
    EXPECT_EQ(MapFontFace("Courier"), "Liberation Mono");
}

TEST(TextTest, PointFontsFollowTheResolutionOfTheAttributeDevice) {
    CMemoryDC screen(nullptr, 10, 10);
    CFont f;
    ASSERT_TRUE(f.CreatePointFont(80, "Arial", &screen));
    LOGFONT lf;
    f.GetLogFont(&lf);
    EXPECT_EQ(lf.lfHeight, -11); // 8 points at 96 dots per inch
    EXPECT_EQ(lf.lfFaceName, "Arial");

    // In MM_LOMETRIC the height is in tenths of a millimetre: 8 points are 2.82 mm.
    screen.SetMapMode(MM_LOMETRIC);
    CFont metric;
    metric.CreatePointFont(80, "Arial", &screen);
    metric.GetLogFont(&lf);
    EXPECT_NEAR(lf.lfHeight, -29, 1);
}

TEST(TextTest, AlignmentPlacesTheTextAroundItsReferencePoint) {
    CFont font;
    LOGFONT lf = Font(-16);
    font.CreateFontIndirect(&lf);
    struct Case {
        UINT align;
        const char* what;
    } cases[] = {{TA_LEFT | TA_TOP, "left top"},
                 {TA_RIGHT | TA_BOTTOM, "right bottom"},
                 {TA_CENTER | TA_BASELINE, "centre baseline"}};
    for (const Case& k : cases) {
        Canvas c(120, 60);
        c.dc.SelectObject(&font);
        c.dc.SetBkMode(TRANSPARENT);
        c.dc.SetTextAlign(k.align);
        TEXTMETRIC tm;
        c.dc.GetTextMetrics(&tm);
        CSize ext = c.dc.GetTextExtent("HHHH");
        c.dc.TextOut(60, 30, "HHHH");
        CRect ink = test::Ink(c.dc, 120, 60);
        ASSERT_FALSE(ink.IsRectEmpty()) << k.what;
        // "H" stands on the base line and has no descender.
        int left = 60, baseline = 30 + tm.tmAscent;
        if ((k.align & TA_CENTER) == TA_RIGHT)
            left = 60 - ext.cx;
        if ((k.align & TA_CENTER) == TA_CENTER)
            left = 60 - ext.cx / 2;
        if ((k.align & TA_BASELINE) == TA_BOTTOM)
            baseline = 30 - tm.tmDescent;
        if ((k.align & TA_BASELINE) == TA_BASELINE)
            baseline = 30;
        EXPECT_NEAR(ink.left, left, 2) << k.what;
        EXPECT_NEAR(ink.right, left + ext.cx, 3) << k.what;
        EXPECT_NEAR(ink.bottom, baseline, 1) << k.what;
        if (k.align == (TA_RIGHT | TA_BOTTOM)) {
            EXPECT_LE(ink.right, 60) << "nothing right of the reference point";
            EXPECT_LE(ink.bottom, 30) << "nothing below it";
        }
    }
}

TEST(TextTest, NinetyDegreeTextRunsUpwardsFromItsReferencePoint) {
    Canvas c(60, 120);
    CFont font;
    LOGFONT lf = Font(-16, 900);
    font.CreateFontIndirect(&lf);
    c.dc.SelectObject(&font);
    c.dc.SetBkMode(TRANSPARENT);
    TEXTMETRIC tm;
    c.dc.GetTextMetrics(&tm);
    CSize ext = c.dc.GetTextExtent("HHHH");
    c.dc.TextOut(20, 100, "HHHH"); // top left of the text box, turned
    CRect ink = test::Ink(c.dc, 60, 120);
    ASSERT_FALSE(ink.IsRectEmpty());
    // The box turns about its top left corner: it spans x 20 ... 20 + height and
    // y 100 - width ... 100; the base line is the column at 20 + ascent.
    EXPECT_NEAR(ink.right, 20 + tm.tmAscent, 1);
    EXPECT_GE(ink.left, 20);
    EXPECT_NEAR(ink.bottom, 100, 2);
    EXPECT_NEAR(ink.top, 100 - ext.cx, 3);

    // Right and bottom alignment with the turned text: the box lies left of the base
    // line's end and the text ends at the reference point.
    Canvas r(60, 120);
    r.dc.SelectObject(&font);
    r.dc.SetBkMode(TRANSPARENT);
    r.dc.SetTextAlign(TA_RIGHT | TA_BOTTOM);
    r.dc.TextOut(40, 20, "HHHH");
    CRect ink2 = test::Ink(r.dc, 60, 120);
    EXPECT_NEAR(ink2.top, 20, 2);
    EXPECT_NEAR(ink2.right, 40 - tm.tmDescent, 1);
    EXPECT_NEAR(ink2.bottom, 20 + ext.cx, 3);
}

TEST(TextTest, OpaqueAndClippedOutput) {
    Canvas c(100, 40);
    CFont font;
    LOGFONT lf = Font(-14);
    font.CreateFontIndirect(&lf);
    c.dc.SelectObject(&font);
    c.dc.SetBkColor(RGB(255, 255, 0));
    c.dc.SetBkMode(TRANSPARENT);
    CRect box{10, 10, 30, 30};
    c.dc.ExtTextOut(5, 10, ETO_OPAQUE | ETO_CLIPPED, &box, "MMMMMMMM");
    EXPECT_EQ(c.At(11, 28), RGB(255, 255, 0));
    CRect ink = test::Ink(c.dc, 100, 40);
    EXPECT_EQ(ink, box); // the fill and the text stay inside the box
    EXPECT_EQ(c.dc.GetBkMode(), TRANSPARENT);

    // In opaque mode the text's cell is filled with the background colour.
    Canvas o(100, 40);
    o.dc.SelectObject(&font);
    o.dc.SetBkColor(RGB(0, 255, 255));
    o.dc.TextOut(10, 5, "ab");
    CSize ext = o.dc.GetTextExtent("ab");
    EXPECT_EQ(test::Ink(o.dc, 100, 40), (CRect{10, 5, 10 + ext.cx, 5 + ext.cy}));
    EXPECT_EQ(o.At(10, 5), RGB(0, 255, 255));
}

TEST(TextTest, UpdateCurrentPositionMovesAlongTheText) {
    Canvas c(100, 40);
    c.dc.SetTextAlign(TA_UPDATECP);
    c.dc.MoveTo(10, 5);
    c.dc.TextOut(0, 0, "abc");
    EXPECT_EQ(c.dc.GetCurrentPosition().x, 10 + c.dc.GetTextExtent("abc").cx);
}

TEST(DrawTextTest, CalcRectSingleAndWrappedLines) {
    Canvas c(200, 100);
    CFont font;
    LOGFONT lf = Font(-14);
    font.CreateFontIndirect(&lf);
    c.dc.SelectObject(&font);
    TEXTMETRIC tm;
    c.dc.GetTextMetrics(&tm);
    CRect r{0, 0, 500, 0};
    int h = c.dc.DrawText("peak list", &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_EQ(h, tm.tmHeight);
    EXPECT_EQ(r, (CRect{0, 0, c.dc.GetTextExtent("peak list").cx, tm.tmHeight}));
    EXPECT_EQ(test::Ink(c.dc, 200, 100), CRect{}); // measuring draws nothing

    int wordWidth = c.dc.GetTextExtent("calibration").cx;
    CRect wrap{0, 0, wordWidth + 2, 0};
    h = c.dc.DrawText("calibration mass list\nsecond", &wrap,
                      DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    EXPECT_EQ(h, 3 * tm.tmHeight); // "calibration", "mass list", "second"
    EXPECT_EQ(wrap.bottom, h);
    EXPECT_LE(wrap.Width(), wordWidth + 2);

    CRect two{0, 0, 150, 0};
    h = c.dc.DrawText("one\r\ntwo", &two, DT_CALCRECT | DT_NOPREFIX);
    EXPECT_EQ(h, 2 * tm.tmHeight);
}

TEST(DrawTextTest, EllipsisPrefixAndPlacement) {
    CFont font;
    LOGFONT lf = Font(-14);
    font.CreateFontIndirect(&lf);
    auto render = [&](auto draw) {
        auto c = std::make_unique<Canvas>(200, 40);
        c->dc.SelectObject(&font);
        c->dc.SetBkMode(TRANSPARENT);
        draw(c->dc);
        return c;
    };
    // The end ellipsis draws as much of the text as leaves room for "...".
    Canvas probe(10, 10);
    probe.dc.SelectObject(&font);
    int width = probe.dc.GetTextExtent("Spectrum...").cx;
    auto ell = render([&](CDC& dc) {
        dc.DrawText("Spectrum of the analysis", CRect{5, 5, 5 + width + 1, 35},
                    DT_END_ELLIPSIS | DT_NOPREFIX | DT_SINGLELINE);
    });
    auto ref = render([&](CDC& dc) { dc.TextOut(5, 5, "Spectrum..."); });
    EXPECT_EQ(test::DifferentPixels(ell->dc, ref->dc, 200, 40), 0);

    // The path ellipsis keeps the file name.
    int pathWidth = probe.dc.GetTextExtent("C:\\d...\\file.emf").cx;
    auto path = render([&](CDC& dc) {
        dc.DrawText("C:\\data\\run1\\file.emf", CRect{5, 5, 5 + pathWidth + 2, 35},
                    DT_PATH_ELLIPSIS | DT_NOPREFIX | DT_SINGLELINE);
    });
    auto pathRef = render([&](CDC& dc) { dc.TextOut(5, 5, "C:\\d...\\file.emf"); });
    EXPECT_EQ(test::DifferentPixels(path->dc, pathRef->dc, 200, 40), 0);

    // "&File" shows "File" with F underlined; DT_NOPREFIX shows the ampersand.
    auto prefixed = render([&](CDC& dc) {
        dc.DrawText("&File", CRect{5, 5, 195, 35}, DT_SINGLELINE);
    });
    auto plain = render([&](CDC& dc) { dc.TextOut(5, 5, "File"); });
    int differ = test::DifferentPixels(prefixed->dc, plain->dc, 200, 40);
    EXPECT_GT(differ, 0);
    EXPECT_LE(differ, probe.dc.GetTextExtent("F").cx + 1); // just the underline
    auto literal = render([&](CDC& dc) {
        dc.DrawText("&File", CRect{5, 5, 195, 35}, DT_SINGLELINE | DT_NOPREFIX);
    });
    auto literalRef = render([&](CDC& dc) { dc.TextOut(5, 5, "&File"); });
    EXPECT_EQ(test::DifferentPixels(literal->dc, literalRef->dc, 200, 40), 0);

    // Right aligned and centred vertically in a single line.
    auto right = render([&](CDC& dc) {
        dc.DrawText("HH", CRect{0, 0, 150, 40}, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    });
    CRect ink = test::Ink(right->dc, 200, 40);
    EXPECT_NEAR(ink.right, 150, 2);
    TEXTMETRIC tm;
    probe.dc.GetTextMetrics(&tm);
    int top = (40 - tm.tmHeight) / 2;
    EXPECT_NEAR(ink.bottom, top + tm.tmAscent, 1);
}

} // namespace
} // namespace platform::gdi
