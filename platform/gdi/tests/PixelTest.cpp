// GDI's pixel rules on a memory bitmap: lines leave out their end point, rectangles
// their right and bottom edge, XOR drawing vanishes when repeated, clip regions with
// differences keep boxes free.
#include "platform/gdi/PainterDC.h"
#include "platform/gdi/tests/Support.h"

#include <QPainter>

namespace platform::gdi {
namespace {

using test::Canvas;
using test::kBlack;
using test::kWhite;

TEST(MulDivTest, RoundsHalfAwayFromZeroAndReportsOverflowAndZeroDivisor) {
    // 5 * 3 / 2 = 7.5 gives 8 and the negative case -8, while 100 / 3 gives 33. A zero divisor and
    // 0x40000000 * 4 = 2^32, which does not fit an int, both give -1. In the last case the product
    // of 6000000000 needs 64 bits although the result fits.
    struct Case {
        int a, b, c, expected;
    } cases[] = {{5, 3, 2, 8},      {-5, 3, 2, -8},
                 {7, 1, 2, 4},      {-7, 1, 2, -4},
                 {7, 1, -2, -4},    {10, 10, 3, 33},
                 {1, 1, 0, -1},     {0x40000000, 4, 1, -1},
                 {96, 80, 720, 11}, {2000000000, 3, 3, 2000000000}};
    for (const Case& c : cases)
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << " " << c.b << " " << c.c;
}

TEST(PixelTest, LinesLeaveOutTheirEndPoint) {
    Canvas c(20, 20);
    c.dc.MoveTo(2, 5);
    EXPECT_TRUE(c.dc.LineTo(10, 5));
    for (int x = 2; x < 10; ++x)
        EXPECT_EQ(c.At(x, 5), kBlack) << x;
    EXPECT_EQ(c.At(10, 5), kWhite);
    EXPECT_EQ(c.At(1, 5), kWhite);
    // The position moves to the end point although that pixel was not drawn, so a following LineTo
    // starts there and draws it.
    EXPECT_EQ(c.dc.GetCurrentPosition(), (CPoint{10, 5}));

    // Upwards the start at y = 15 is drawn and the end at y = 10 is not, so the rule follows the
    // drawing direction and not the smaller coordinate.
    c.dc.MoveTo(15, 15);
    c.dc.LineTo(15, 10); // upwards
    for (int y = 11; y <= 15; ++y)
        EXPECT_EQ(c.At(15, y), kBlack) << y;
    EXPECT_EQ(c.At(15, 10), kWhite);

    c.dc.MoveTo(3, 8);
    c.dc.LineTo(8, 13); // diagonal
    // At 45 degrees there is one pixel per step, from (3, 8) to (7, 12).
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(c.At(3 + i, 8 + i), kBlack) << i;
    EXPECT_EQ(c.At(8, 13), kWhite);
}

TEST(PixelTest, PolylineDrawsEachJointOnceSoXorKeepsIt) {
    Canvas c(20, 20);
    c.dc.SetROP2(R2_XORPEN);
    CPen white(PS_SOLID, 1, kWhite);
    c.dc.SelectObject(&white);
    // Three segments of an open path. Each one leaves its end point to the next, so the joints at
    // (12, 2) and (12, 12) are drawn once and the final point not at all.
    CPoint pts[] = {{2, 2}, {12, 2}, {12, 12}, {2, 12}};
    c.dc.Polyline(pts, 4);
    // XOR with white turns white to black; a joint drawn twice would be white again.
    EXPECT_EQ(c.At(12, 2), kBlack);
    EXPECT_EQ(c.At(12, 12), kBlack);
    EXPECT_EQ(c.At(2, 12), kWhite); // the last point is left out
}

TEST(PixelTest, RectangleLeavesOutRightAndBottomEdge) {
    Canvas c(20, 20);
    CBrush grey(RGB(128, 128, 128));
    c.dc.SelectObject(&grey);
    // Covers x 2 to 7 and y 3 to 8: the default black pen draws the border and the grey brush
    // fills inside it.
    c.dc.Rectangle(2, 3, 8, 9);
    EXPECT_EQ(c.At(2, 3), kBlack);
    EXPECT_EQ(c.At(7, 3), kBlack);
    EXPECT_EQ(c.At(7, 8), kBlack);
    EXPECT_EQ(c.At(2, 8), kBlack);
    EXPECT_EQ(c.At(8, 5), kWhite);
    EXPECT_EQ(c.At(5, 9), kWhite);
    EXPECT_EQ(c.At(5, 5), RGB(128, 128, 128));
    // The ink box is half-open like the rectangle, so the same four numbers come back.
    EXPECT_EQ(test::Ink(c.dc, 20, 20), (CRect{2, 3, 8, 9}));

    // Without a pen the fill is one pixel smaller.
    Canvas n(20, 20);
    n.dc.SelectStockObject(NULL_PEN);
    n.dc.SelectStockObject(BLACK_BRUSH);
    n.dc.Rectangle(2, 3, 8, 9);
    // Pixels 2 to 6 across and 3 to 7 down: the right and bottom rows that the pen would have
    // drawn stay white.
    EXPECT_EQ(test::Ink(n.dc, 20, 20), (CRect{2, 3, 7, 8}));
}

TEST(PixelTest, OnePixelPensWhateverTheirNominalWidthAndWidePensCoverTheirWidth) {
    // Width 0 asks for the thinnest line, which has to look the same as width 1.
    for (int width : {0, 1}) {
        Canvas c(20, 20);
        CPen pen(PS_SOLID, width, RGB(255, 0, 0));
        c.dc.SelectObject(&pen);
        c.dc.MoveTo(1, 10);
        c.dc.LineTo(15, 10);
        // One row high, and the end point at x = 15 is left out.
        EXPECT_EQ(test::Ink(c.dc, 20, 20), (CRect{1, 10, 15, 11})) << width;
    }
    Canvas c(20, 20);
    CPen wide(PS_SOLID, 3, kBlack);
    c.dc.SelectObject(&wide);
    c.dc.MoveTo(5, 10);
    c.dc.LineTo(15, 10);
    CRect ink = test::Ink(c.dc, 20, 20);
    EXPECT_EQ(ink.Height(), 3);
    // Three pixels centred on y = 10 are rows 9 to 11. Just the height and the top are checked,
    // not how far the pen reaches at the line's ends.
    EXPECT_EQ(ink.top, 9);

    // An inside-frame pen keeps a wide frame within the rectangle.
    Canvas f(20, 20);
    CPen frame(PS_INSIDEFRAME, 3, kBlack);
    f.dc.SelectObject(&frame);
    f.dc.SelectStockObject(NULL_BRUSH);
    f.dc.Rectangle(2, 2, 14, 14);
    // The frame takes columns 2 to 4 on the left, hence black at x = 4 and white at x = 5. A pen
    // centred on the edge would have spilled outside the rectangle.
    EXPECT_EQ(test::Ink(f.dc, 20, 20), (CRect{2, 2, 14, 14}));
    EXPECT_EQ(f.At(4, 8), kBlack);
    EXPECT_EQ(f.At(5, 8), kWhite);
}

TEST(PixelTest, XorOutlinesVanishWhenDrawnTwice) {
    Canvas c(40, 40);
    // A background with some structure.
    for (int i = 0; i < 40; i += 4)
        c.dc.FillSolidRect(i, 0, 2, 40, RGB(i * 6, 100, 200 - i * 4));
    // A snapshot to compare with, since the outlines are drawn straight onto the striped picture.
    CMemoryDC before(nullptr, 40, 40);
    before.BitBlt(0, 0, 40, 40, &c.dc, 0, 0, SRCCOPY);

    // The mode stores the inverse of destination XOR pen, which undoes itself: 0xF0 with pen 0x3C
    // gives 0x33, and 0x33 with 0x3C gives 0xF0 again.
    c.dc.SetROP2(R2_NOTXORPEN);
    // A filling brush would take part in the combination and change the inside as well.
    c.dc.SelectStockObject(NULL_BRUSH);
    CPen pen(PS_SOLID, 1, RGB(20, 200, 60));
    c.dc.SelectObject(&pen);
    auto outline = [&] {
        c.dc.Rectangle(5, 5, 30, 25);
        // The last point equals the first, which closes the triangle; as end points are left out,
        // the start pixel is drawn by the first segment alone.
        CPoint pts[] = {{1, 1}, {38, 20}, {3, 37}, {1, 1}};
        c.dc.Polyline(pts, 4);
        c.dc.DrawFocusRect(CRect{8, 8, 20, 30});
        c.dc.PatBlt(10, 10, 5, 5, DSTINVERT);
    };
    outline();
    // Makes sure the first pass drew something; otherwise the check for zero differences after the
    // second would prove nothing.
    EXPECT_GT(test::DifferentPixels(c.dc, before, 40, 40), 50);
    outline();
    EXPECT_EQ(test::DifferentPixels(c.dc, before, 40, 40), 0);
}

TEST(PixelTest, FillsFramesAndThreeDRectangles) {
    Canvas c(20, 20);
    CBrush red(RGB(255, 0, 0));
    c.dc.FillRect(CRect{2, 2, 6, 5}, &red);
    // The filled pixels are x 2 to 5 and y 2 to 4, without the right and bottom edges.
    EXPECT_EQ(test::Ink(c.dc, 20, 20), (CRect{2, 2, 6, 5}));

    Canvas f(20, 20);
    f.dc.FrameRect(CRect{2, 2, 10, 8}, &red);
    EXPECT_EQ(f.At(2, 2), RGB(255, 0, 0));
    // The last pixel inside the half-open rectangle {2, 2, 10, 8}, so the one-pixel frame lies
    // wholly within it.
    EXPECT_EQ(f.At(9, 7), RGB(255, 0, 0));
    EXPECT_EQ(f.At(5, 5), kWhite);
    EXPECT_EQ(test::Ink(f.dc, 20, 20), (CRect{2, 2, 10, 8}));

    Canvas d(20, 20);
    // A start value that neither edge uses, so the check on the background colour at the end shows
    // a real change.
    d.dc.SetBkColor(RGB(1, 2, 3));
    // The first colour goes to the left and top edges, the second to the right and bottom. The
    // second also takes both shared corners, (9, 2) and (2, 7).
    d.dc.Draw3dRect(CRect{2, 2, 10, 8}, RGB(0, 0, 255), RGB(0, 255, 0));
    EXPECT_EQ(d.At(2, 2), RGB(0, 0, 255));
    EXPECT_EQ(d.At(8, 2), RGB(0, 0, 255));
    EXPECT_EQ(d.At(9, 2), RGB(0, 255, 0)); // the top right corner belongs to the right edge
    EXPECT_EQ(d.At(2, 7), RGB(0, 255, 0));
    EXPECT_EQ(test::Ink(d.dc, 20, 20), (CRect{2, 2, 10, 8}));
    // As the framework's FillSolidRect, the background colour stays changed.
    EXPECT_EQ(d.dc.GetBkColor(), RGB(0, 255, 0));

    Canvas e(20, 20);
    CRect r{2, 2, 12, 12};
    EXPECT_TRUE(e.dc.DrawEdge(&r, EDGE_SUNKEN, BF_RECT | BF_ADJUST));
    // The sunken edge is two pixels wide, and BF_ADJUST hands back what is left inside: 2 + 2 = 4
    // and 12 - 2 = 10.
    EXPECT_EQ(r, (CRect{4, 4, 10, 10}));
    EXPECT_EQ(e.At(2, 2), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(e.At(11, 11), GetSysColor(COLOR_BTNHIGHLIGHT));
}

TEST(PixelTest, ClipRegionDifferenceKeepsALabelBoxFree) {
    Canvas c(40, 20);
    CRgn all;
    all.CreateRectRgn(0, 0, 40, 20);
    c.dc.SelectClipRgn(&all);
    CRgn box;
    box.CreateRectRgn(10, 5, 20, 15);
    // A rectangle with a hole is no longer a single rectangle, which is what the return value
    // reports.
    EXPECT_EQ(c.dc.SelectClipRgn(&box, RGN_DIFF), COMPLEXREGION);
    c.dc.MoveTo(0, 10);
    c.dc.LineTo(40, 10);
    for (int x = 0; x < 40; ++x)
        EXPECT_EQ(c.At(x, 10), x >= 10 && x < 20 ? kWhite : kBlack) << x;
    EXPECT_FALSE(c.dc.PtVisible(15, 10));
    EXPECT_TRUE(c.dc.PtVisible(25, 10));

    // SaveDC keeps the clip region and RestoreDC brings it back.
    int level = c.dc.SaveDC();
    // Narrows the clip to x 0 to 4 on top of the cut, so the blue strip must end before x = 5.
    c.dc.IntersectClipRect(0, 0, 5, 20);
    c.dc.FillSolidRect(CRect{0, 0, 40, 3}, RGB(0, 0, 255));
    EXPECT_EQ(c.At(4, 1), RGB(0, 0, 255));
    EXPECT_EQ(c.At(5, 1), kWhite);
    EXPECT_TRUE(c.dc.RestoreDC(level));
    c.dc.FillSolidRect(CRect{0, 17, 40, 20}, RGB(0, 0, 255));
    // x = 30 lies outside the narrowed clip, so blue here shows that RestoreDC undid it.
    EXPECT_EQ(c.At(30, 18), RGB(0, 0, 255));
    EXPECT_EQ(c.At(15, 18), RGB(0, 0, 255)); // below the box: visible again
    // The label box stays white because the cut belongs to the state that came back.
    EXPECT_EQ(c.At(15, 12), kWhite);

    c.dc.SelectClipRgn(nullptr);
    // Inside the former box: it can be painted once no clip region is selected.
    c.dc.FillSolidRect(CRect{12, 12, 14, 14}, kBlack);
    EXPECT_EQ(c.At(12, 12), kBlack);
}

TEST(PixelTest, SaveAndRestoreBringBackObjectsAndColours) {
    Canvas c(10, 10);
    CPen red(PS_SOLID, 1, RGB(255, 0, 0));
    CPen* old = c.dc.SelectObject(&red);
    ASSERT_NE(old, nullptr);
    int level = c.dc.SaveDC();
    CPen blue(PS_SOLID, 1, RGB(0, 0, 255));
    c.dc.SelectObject(&blue);
    c.dc.SetTextColor(RGB(1, 1, 1));
    // A negative argument counts back from the latest save, so -1 takes the same state that level
    // names.
    EXPECT_TRUE(c.dc.RestoreDC(-1));
    EXPECT_EQ(c.dc.GetCurrentPen(), &red);
    EXPECT_EQ(c.dc.GetTextColor(), kBlack);
    // The save was used up by the call above, so its number no longer refers to anything.
    EXPECT_FALSE(c.dc.RestoreDC(level)); // already gone
    // Selecting returns the pen that was in use, which proves that the restore reselected red and
    // not blue.
    EXPECT_EQ(c.dc.SelectObject(old), &red);
    // A deleted pen that is still selected keeps drawing.
    CPen green(PS_SOLID, 1, RGB(0, 255, 0));
    c.dc.SelectObject(&green);
    green.DeleteObject();
    c.dc.MoveTo(0, 0);
    c.dc.LineTo(5, 0);
    EXPECT_EQ(c.At(1, 0), RGB(0, 255, 0));
}

TEST(PixelTest, BlitsCopyMaskAndInvert) {
    Canvas src(8, 8);
    // The left four columns get a mixed colour and the right four stay white, so each blit below
    // shows its effect on both.
    src.dc.FillSolidRect(CRect{0, 0, 4, 8}, RGB(0xF0, 0x0F, 0xFF));
    Canvas dst(8, 8);
    dst.dc.FillSolidRect(CRect{0, 0, 8, 8}, RGB(0x33, 0x33, 0x33));
    // AND with white leaves the target alone: x = 6 keeps 0x33. On the left 0x33 & 0xF0 = 0x30 and
    // 0x33 & 0x0F = 0x03.
    dst.dc.BitBlt(0, 0, 8, 8, &src.dc, 0, 0, SRCAND);
    EXPECT_EQ(dst.At(1, 1), RGB(0x30, 0x03, 0x33));
    EXPECT_EQ(dst.At(6, 1), RGB(0x33, 0x33, 0x33));
    // XOR with white inverts: x = 6 turns from 0x33 to 0xCC. On the left the result is 0xC0, 0x0C,
    // 0xCC.
    dst.dc.BitBlt(0, 0, 8, 8, &src.dc, 0, 0, SRCINVERT);
    EXPECT_EQ(dst.At(1, 1), RGB(0x30 ^ 0xF0, 0x03 ^ 0x0F, 0x33 ^ 0xFF));
    EXPECT_EQ(dst.At(6, 1), RGB(0x33 ^ 0xFF, 0x33 ^ 0xFF, 0x33 ^ 0xFF));
    // Source and target both start at x = 2, so target column 2 gets the colour and column 4 the
    // white half that begins at source column 4.
    dst.dc.BitBlt(2, 2, 4, 4, &src.dc, 2, 0, SRCCOPY);
    EXPECT_EQ(dst.At(2, 2), RGB(0xF0, 0x0F, 0xFF));
    EXPECT_EQ(dst.At(4, 2), kWhite);
    // Needs no source: the pixel at (0, 0) turns from 0xC0, 0x0C, 0xCC into 0x3F, 0xF3, 0x33.
    dst.dc.PatBlt(0, 0, 1, 1, DSTINVERT);
    EXPECT_EQ(dst.At(0, 0), RGB(0xFF - (0x30 ^ 0xF0), 0xFF - (0x03 ^ 0x0F), 0xFF - (0x33 ^ 0xFF)));
}

TEST(PixelTest, PolygonRegionsPaintWithTheBrush) {
    Canvas c(20, 20);
    // A right triangle whose long side runs along x + y = 20, so (4, 4) lies inside and (16, 16)
    // outside.
    CPoint tri[] = {{2, 2}, {18, 2}, {2, 18}};
    CRgn r;
    ASSERT_TRUE(r.CreatePolygonRgn(tri, 3, ALTERNATE));
    CBrush blue(RGB(0, 0, 255));
    c.dc.SelectObject(&blue);
    EXPECT_TRUE(c.dc.PaintRgn(&r));
    EXPECT_EQ(c.At(4, 4), RGB(0, 0, 255));
    EXPECT_EQ(c.At(16, 16), kWhite);
    EXPECT_TRUE(r.PtInRegion(4, 4));
    CRect box;
    r.GetRgnBox(&box);
    EXPECT_LE(box.right, 18);
}

TEST(MappingTest, WindowOriginShiftsAndLometricPointsUp) {
    Canvas c(20, 20);
    // Logical (10, 10) now falls on device (0, 0), so logical (12, 13) is device pixel (2, 3).
    c.dc.SetWindowOrg(10, 10);
    c.dc.SetPixelV(12, 13, kBlack);
    EXPECT_EQ(c.dc.GetPixel(12, 13), kBlack);
    // With the origin back at zero, logical and device coordinates agree again, and At can read
    // the pixel at its device place.
    c.dc.SetWindowOrg(0, 0);
    EXPECT_EQ(c.At(2, 3), kBlack);

    CMemoryDC m(nullptr, 100, 100);
    m.SetMapMode(MM_LOMETRIC);
    // The screen: 1920 pixels over 508 mm.
    CPoint p{100, -100};
    m.LPtoDP(&p);
    EXPECT_EQ(p,
              (CPoint{MulDiv(100, 1920, 5080), MulDiv(100, 1080, m.GetDeviceCaps(VERTSIZE) * 10)}));
    // 100 units of 0.1 mm are 10 mm: 100 * 1920 / 5080 = 37.8 across and 100 * 1080 / 2860 = 37.8
    // down, both rounded to 38.
    EXPECT_EQ(p, (CPoint{38, 38}));
    CPoint q{0, -200};
    m.LPtoDP(&q);
    EXPECT_GT(q.y, 0); // y grows upwards: negative y lies below the origin
    m.DPtoLP(&q);
    // The way through whole pixels costs accuracy: one pixel is about 2.6 units, so the value may
    // come back off by one or two.
    EXPECT_NEAR(q.y, -200, 2);

    EXPECT_EQ(m.GetDeviceCaps(LOGPIXELSY), 96);
    EXPECT_EQ(m.GetDeviceCaps(HORZRES), 1920);
    EXPECT_EQ(m.GetDeviceCaps(HORZSIZE), MulDiv(1920, 254, 960));
}

// The scene drawn on a window's painter gives the pixels it gives on a memory bitmap.
TEST(PixelTest, WindowPainterTargetMatchesMemoryBitmap) {
    auto scene = [](CDC& dc) {
        // Both targets start from white this way; the image is filled with black beforehand, and
        // the XOR parts below depend on what they cover.
        dc.FillSolidRect(CRect{0, 0, 60, 40}, kWhite);
        CPen pen(PS_SOLID, 1, RGB(200, 0, 0));
        CPen* old = dc.SelectObject(&pen);
        CPoint pts[] = {{1, 1}, {50, 30}, {5, 35}, {58, 2}};
        dc.Polyline(pts, 4);
        CPen dots(PS_DOT, 1, RGB(0, 0, 200));
        dc.SelectObject(&dots);
        dc.MoveTo(0, 20);
        dc.LineTo(60, 20);
        dc.SelectObject(old);
        CBrush b(RGB(0, 128, 0));
        dc.SelectObject(&b);
        dc.Rectangle(10, 5, 30, 15);
        CRgn box;
        box.CreateRectRgn(15, 0, 25, 40);
        // Cuts a column from x 15 to 24 out of the drawing area, so that clipping is compared on
        // both targets too.
        dc.SelectClipRgn(&box, RGN_DIFF);
        dc.SetROP2(R2_NOTXORPEN);
        dc.Rectangle(5, 22, 55, 38);
        dc.PatBlt(40, 0, 10, 10, DSTINVERT);
        dc.SelectClipRgn(nullptr);
        // Takes the local green brush out of dc before it is destroyed, as was done for the pens
        // above.
        dc.SelectStockObject(WHITE_BRUSH);
    };
    CMemoryDC memory(nullptr, 60, 40);
    scene(memory);

    QImage image(60, 40, QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        // The painter is declared before the context, so it outlives it as AttachPainter demands,
        // and both are gone before the pixels are read.
        QPainter painter(&image);
        CDC window;
        ASSERT_TRUE(AttachPainter(window, &painter, 60, 40));
        scene(window);
    }
    CMemoryDC copy(nullptr, 60, 40);
    // The comparison takes two device contexts, so the image is copied pixel by pixel into one.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            copy.SetPixelV(
                x, y,
                RGB(qRed(image.pixel(x, y)), qGreen(image.pixel(x, y)), qBlue(image.pixel(x, y))));
    EXPECT_EQ(test::DifferentPixels(memory, copy, 60, 40), 0);
}

TEST(PixelTest, MemoryContextsResizeKeepingTheirPicture) {
    CMemoryDC m(nullptr, 10, 10);
    m.FillSolidRect(CRect{0, 0, 10, 10}, RGB(9, 9, 9));
    ASSERT_TRUE(m.Resize(30, 20));
    EXPECT_EQ(m.GetSize(), (CSize{30, 20}));
    // The last pixel of the old 10 x 10 picture, still in place after growing to 30 x 20.
    EXPECT_EQ(m.GetPixel(9, 9), RGB(9, 9, 9));
    m.SetPixelV(29, 19, kWhite);
    EXPECT_EQ(m.GetPixel(29, 19), kWhite);
    // x = 30 is the first column outside the new width; reading there gives the invalid colour.
    EXPECT_EQ(m.GetPixel(30, 19), 0xFFFFFFFFu);
}

} // namespace
} // namespace platform::gdi
