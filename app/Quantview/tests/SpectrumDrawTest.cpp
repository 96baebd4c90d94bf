// Spectrum pictures on memory bitmaps: folding keeps the picture of a dense spectrum,
// stacked and overlaid spectra, peak shading, titles and the legend layout.
#include "app/Quantview/drawing/SpectrumDraw.h"

#include <cmath>
#include <cstdint>

#include "app/Quantview/tests/DrawingTestSupport.h"

namespace VEXA::PEAKORA {
namespace {

using namespace drawtest;
namespace gdi = platform::gdi;

// A smooth wave with seeded noise: columns of a dense drawing have spans of some pixels.
std::vector<double> NoisyWave(size_t n, std::vector<double>& xs) {
    std::vector<double> ys(n);
    xs.resize(n);
    uint32_t seed = 12345;
    for (size_t i = 0; i < n; ++i) {
        // Unsigned arithmetic wraps at 32 bits by definition, so the fixed seed gives the same
        // noise on each run and platform.
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits divided by 2^24 give a value from 0 up to but not including 1, which
        // becomes noise from -30 to just under 30.
        const double noise = (static_cast<double>(seed >> 8) / 16777216.0 - 0.5) * 60.0;
        xs[i] = 1000.0 * static_cast<double>(i) / static_cast<double>(n);
        // Five full periods fit into the 1000 units. With the noise the values stay between 170
        // and 830, inside the 0 to 1000 range that the test draws.
        ys[i] = 500.0 + 300.0 * std::sin(xs[i] * 2.0 * M_PI / 200.0) + noise;
    }
    return ys;
}

TEST(SpectrumDraw, FoldingKeepsThePictureOfADenseSpectrum) {
    std::vector<double> xs;
    // A million samples on 1000 columns are about a thousand per column, which makes folding
    // worthwhile.
    const std::vector<double> ys = NoisyWave(1000000, xs);
    const CPELTPtr<ISpectrum> spectrum = MakeSpectrum(xs, ys);
    const COLORREF colour = ColourOf(spectrum);
    const int width = 1000, height = 400;
    // The pixel range for y runs from height to 0 because rows count downwards while values grow
    // upwards.
    const ITransformXYPtr t = MakeTransform(0, 1000, 0, width, 0, 1000, height, 0);

    Bitmap folded(width, height);
    CDrawSingleSpectrum single(spectrum, CRect{0, 0, width, height}, t);
    single.Draw(&folded.dc, folded.All());

    // The same polyline through every sample.
    Bitmap full(width, height);
    std::vector<POINT> all(xs.size());
    const ITransformDI& tx = *t->GetTransformX();
    const ITransformDI& ty = *t->GetTransformY();
    // One extra column is needed: the last sample, at 999.999, may round to column 1000, and the
    // check below reads lo[c + 1] for the last column. The start values are reversed extremes, so
    // a column without samples adds nothing to a minimum or maximum.
    std::vector<int> lo(width + 1, INT32_MAX), hi(width + 1, INT32_MIN);
    for (size_t i = 0; i < xs.size(); ++i) {
        all[i] = POINT{tx(xs[i]), ty(ys[i])};
        const int c = all[i].x;
        lo[c] = std::min(lo[c], all[i].y);
        hi[c] = std::max(hi[c], all[i].y);
    }
    {
        gdi::CPen pen(gdi::PS_SOLID, 1, colour);
        // The old pen goes back before the new one is destroyed, since a device context must not
        // be left holding a deleted pen.
        gdi::CPen* old = full.dc.SelectObject(&pen);
        full.dc.Polyline(all.data(), static_cast<int>(all.size()));
        full.dc.SelectObject(old);
    }

    // The unfolded polyline passes through the same checks as a control: if it failed too, the
    // expectation would be at fault and not the folding.
    for (const Bitmap* picture : {&folded, &full}) {
        const char* which = picture == &folded ? "folded" : "all samples";
        int uncovered = 0, strays = 0;
        for (int c = 0; c < width; ++c) {
            // The segment that joins the last sample of one column to the first of the next can
            // paint in both columns, so rows within a neighbour's span are not strays. At column 0
            // the column itself stands in for the missing left neighbour.
            const int nLo = std::min({lo[std::max(c - 1, 0)], lo[c], lo[c + 1]});
            const int nHi = std::max({hi[std::max(c - 1, 0)], hi[c], hi[c + 1]});
            for (int y = lo[c]; y <= hi[c]; ++y)
                uncovered += picture->At(c, y) == colour ? 0 : 1;
            for (int y : picture->RowsOf(c, colour))
                strays += (y < nLo || y > nHi) ? 1 : 0;
        }
        EXPECT_EQ(uncovered, 0) << which;
        EXPECT_EQ(strays, 0) << which;
    }
    // The folded drawing hands the device about two points per column.
    CDrawData data(spectrum->GetData());
    data.SetTransformXYPtr(t);
    data.CalcPixelCoordinates(CRect{0, 0, width, height});
    // For 1000 columns the limit is 2003 points, against a million samples.
    EXPECT_LE(data.GetPoints().size(), static_cast<size_t>(2 * (width + 1) + 1));
}

TEST(SpectrumDraw, StackedOffsetsComeFromTheDeviceWidth) {
    struct Case {
        int mm, pixels;
        double angle, offset, dx, dy;
    } const cases[] = {
        {0, 1000, 90, 2, 2000, 0}, // a device of no width counts as 1 mm
        {-3, 500, 90, 1, 500, 0},
        {100, 400, 0, 3, 0, 12},
        {100, 400, 30, 2, 4, 6.92820323},
    };
    // The offset in millimetres becomes pixels through pixels / mm and is then split by the angle,
    // with 0 degrees straight up and 90 sideways. In the last case 2 mm at 4 pixels per mm are 8
    // pixels, so dx = 8 * sin 30 = 4 and dy = 8 * cos 30 = 6.928.
    for (const Case& c : cases) {
        // Starting from -1 reveals an output that was never written, since no case expects a
        // negative offset.
        double dx = -1, dy = -1;
        CDrawMultipleSpectra::StackedOffsets(c.mm, c.pixels, c.angle, c.offset, dx, dy);
        // A tolerance is needed because the cosine of 90 degrees is not exactly zero in floating
        // point.
        EXPECT_NEAR(dx, c.dx, 1e-6) << c.mm << " mm, " << c.angle << " degrees";
        EXPECT_NEAR(dy, c.dy, 1e-6) << c.mm << " mm, " << c.angle << " degrees";
    }
    // Overlaid spectra do not move.
    Bitmap bitmap(100, 100);
    CDrawMultipleSpectra overlay({}, CRect{0, 0, 100, 100}, ITransformXYPtr());
    // With an offset and an angle that would move stacked spectra, the zeros below must come from
    // the overlaid mode.
    overlay.m_dStackOffset = 5;
    overlay.m_dStackAngle = 30;
    double dx = -1, dy = -1;
    overlay.CalculateStackedOffsets(&bitmap.dc, dx, dy);
    EXPECT_EQ(dx, 0.0);
    EXPECT_EQ(dy, 0.0);
}

// Three flat spectra stacked straight up (angle 0): each lies k steps above the front.
TEST(SpectrumDraw, StackedSpectraLieBackToFrontByTheirOffsets) {
    const COLORREF wanted[] = {0x0000FF, 0x00FF00, 0xFF0000};
    std::vector<CDrawMultipleSpectra::CInfo> infos(3);
    for (int i = 0; i < 3; ++i)
        infos[i].m_pSpectrum = MakeSpectrum({0, 100}, {50, 50}, wanted[i]);
    for (double angle : {0.0, 45.0}) {
        Bitmap bitmap(300, 200);
        CDrawMultipleSpectra stack(infos, CRect{0, 0, 300, 200},
                                   MakeTransform(0, 100, 0, 1, 0, 100, 1, 0));
        stack.m_bStacked = true;
        // Half the width and height of the 300 by 200 bitmap leave a front face of 150 by 100
        // pixels; the rest is room for the spectra shifted up and to the right.
        stack.m_dWidthFactor = 0.5;
        stack.m_dHeightFactor = 0.5;
        stack.m_dStackOffset = 5;
        stack.m_dStackAngle = angle;
        stack.m_crFrameColor = 0x808080;
        stack.Draw(&bitmap.dc, bitmap.All());
        double dx = 0, dy = 0;
        stack.CalculateStackedOffsets(&bitmap.dc, dx, dy);
        // Below this distance the three lines would lie too close together for the row checks to
        // tell them apart reliably.
        ASSERT_GT(dy, 5.0);
        // Front face (0, 100, 150, 200); the flat line at 50 lies at row 150 of it.
        for (int i = 0; i < 3; ++i) {
            // The last spectrum stands in front with no shift, and the first lies furthest back,
            // two steps away.
            const int k = 2 - i;
            // The product is rounded, not the single step. With a step of 2.6 the back spectrum
            // moves 5 pixels (5.2 rounded), whereas rounding first would give 6.
            const int shiftX = static_cast<int>(std::floor(k * dx + 0.5));
            const int shiftY = static_cast<int>(std::floor(k * dy + 0.5));
            const COLORREF colour = ColourOf(infos[i].m_pSpectrum);
            // Column 75 is the middle of the front face. Comparing the whole list of rows also
            // proves that the line is one pixel thick and appears nowhere else in that column.
            EXPECT_EQ(bitmap.RowsOf(75 + shiftX, colour), std::vector<int>{150 - shiftY})
                << "spectrum " << i << " at " << angle << " degrees";
        }
        // Stacked straight up, the spectra draw no frame pixels at all; only a sideways shift
        // brings the frame lines out.
        const int frame = bitmap.CountOf(bitmap.All(), 0x808080);
        if (angle == 0.0) {
            EXPECT_EQ(frame, 0);
        } else {
            EXPECT_GT(frame, 100);
        }
    }
}

TEST(SpectrumDraw, OverlaidSpectraShareTheRectangleLaterOnTop) {
    std::vector<CDrawMultipleSpectra::CInfo> infos(2);
    infos[0].m_pSpectrum = MakeSpectrum({0, 100}, {50, 50}, 0x0000FF);
    infos[1].m_pSpectrum = MakeSpectrum({0, 100}, {50, 50}, 0xFF0000);
    Bitmap bitmap(200, 100);
    CDrawMultipleSpectra overlay(infos, CRect{0, 0, 200, 100},
                                 MakeTransform(0, 100, 0, 1, 0, 100, 1, 0));
    overlay.Draw(&bitmap.dc, bitmap.All());
    // Both lines run along row 50, so the later one covers the earlier completely and no pixel of
    // the first colour may remain.
    EXPECT_EQ(bitmap.RowsOf(100, ColourOf(infos[1].m_pSpectrum)), std::vector<int>{50});
    EXPECT_EQ(bitmap.CountOf(bitmap.All(), ColourOf(infos[0].m_pSpectrum)), 0);
}

// A Gaussian line at 50 over 0..100 in 1001 samples, drawn at 4 pixels per unit.
struct PeakPicture {
    std::vector<double> xs, ys;
    PeakPicture() {
        // The bound is inclusive, which gives 1001 samples, and sample index i lies at x = i / 10.
        // Peak extents in the tests below are such indices: 450 to 550 means 45 to 55.
        for (int i = 0; i <= 1000; ++i) {
            xs.push_back(i / 10.0);
            ys.push_back(10.0 + 80.0 * std::exp(-std::pow((xs.back() - 50.0) / 3.0, 2.0)));
        }
    }
    // Pixels of the spectrum's colour with shading on.
    int Painted(const std::function<void(const CPELTPtr<ISpectrum>&)>& addPeaks,
                bool selectedOnly) const {
        // Built anew for each call, so peaks added by one callback can't show up in the next
        // picture.
        const CPELTPtr<ISpectrum> spectrum = MakeSpectrum(xs, ys);
        addPeaks(spectrum);
        Bitmap bitmap(400, 200);
        CDrawSingleSpectrum single(spectrum, CRect{0, 0, 400, 200},
                                   MakeTransform(0, 100, 0, 1, 0, 100, 1, 0));
        single.m_bDrawPeaks = true;
        single.m_bSelectedPeaksOnly = selectedOnly;
        single.Draw(&bitmap.dc, bitmap.All());
        // Curve and shading share one colour, so this count includes both; callers subtract the
        // count of a picture without peaks.
        return bitmap.CountOf(bitmap.All(), ColourOf(spectrum));
    }
};

TEST(SpectrumDraw, PeaksAreShadedDownToTheirLowestCurvePoint) {
    const PeakPicture picture;
    const int curve = picture.Painted([](const CPELTPtr<ISpectrum>&) {}, false);
    // The curve crosses all 400 columns, so a smaller count would mean that the reference picture
    // itself is incomplete.
    ASSERT_GT(curve, 400);
    // The mass is an x value, while start and end are sample indices. At 4 pixels per unit, 450 to
    // 550 spans 10 units or 40 pixels, and 500 to 505 only 2 pixels, too narrow to be shaded.
    struct Case {
        const char* what;
        double mass, start, end;
        bool selected, selectedOnly, shaded;
    } const cases[] = {
        {"a peak of 40 pixels", 50, 450, 550, true, false, true},
        {"selected, selected ones only", 50, 450, 550, true, true, true},
        {"not selected, selected ones only", 50, 450, 550, false, true, false},
        {"a peak of under 3 pixels", 50, 500, 505, true, false, false},
        {"the mass outside its own extent", 60, 450, 550, true, false, false},
        {"start after end", 50, 550, 450, true, false, false},
        {"an end beyond the data", 50, 450, 5000, true, false, false},
        {"a negative start", 50, -3, 550, true, false, false},
    };
    for (const Case& c : cases) {
        const int painted = picture.Painted(
            [&](const CPELTPtr<ISpectrum>& s) {
                AddPeak(s, c.mass, 80, c.start, c.end, c.selected);
            },
            c.selectedOnly);
        // By calculation the shaded area is about 368 square units, at 4 by 2 pixels each some
        // 2900 pixels, part of them already in the curve. The threshold of 1500 leaves wide room
        // for rounding at the edges.
        if (c.shaded) {
            // The area between the line and its foot at 55 - 45 units: well above 1000 pixels.
            EXPECT_GT(painted - curve, 1500) << c.what;
        } else {
            // An exact match is right here: a peak that is not shaded must leave the picture just
            // as it was without one.
            EXPECT_EQ(painted, curve) << c.what;
        }
    }
}

TEST(SpectrumDraw, ShadingStaysUnderTheCurveAndAboveItsFoot) {
    const PeakPicture picture;
    const CPELTPtr<ISpectrum> spectrum = MakeSpectrum(picture.xs, picture.ys);
    AddPeak(spectrum, 50, 80, 450, 550);
    Bitmap bitmap(400, 200);
    CDrawSingleSpectrum single(spectrum, CRect{0, 0, 400, 200},
                               MakeTransform(0, 100, 0, 1, 0, 100, 1, 0));
    single.m_bDrawPeaks = true;
    single.m_bSelectedPeaksOnly = false;
    single.Draw(&bitmap.dc, bitmap.All());
    const COLORREF colour = ColourOf(spectrum);
    // Column 200 (the apex, y pixel 20): painted from the top of the curve to the foot,
    // the lower of the two ends at 45 and 55 (both at about 200 - 2 * 16.2).
    const std::vector<int> rows = bitmap.RowsOf(200, colour);
    // front() and back() are undefined on an empty vector, so the test has to stop here if nothing
    // was painted.
    ASSERT_FALSE(rows.empty());
    EXPECT_NEAR(rows.front(), 20, 1);
    // The foot has the value 10 + 80 * exp(-2.78), about 15, which at 2 pixels per unit lies near
    // row 170.
    EXPECT_NEAR(rows.back(), 200 - 2 * (10.0 + 80.0 * std::exp(-std::pow(5.0 / 3.0, 2.0))), 2);
    // As many rows as the distance from first to last means that the shading has no gaps.
    EXPECT_EQ(static_cast<int>(rows.size()), rows.back() - rows.front() + 1);
    // Nothing is shaded outside the peak's extent (pixels 180 to 220), only the curve.
    EXPECT_LE(bitmap.RowsOf(170, colour).size(), 2u);
}

TEST(SpectrumDraw, TitlesNameTheSpectrumAndItsProcessing) {
    // Null operations leave that field unset, and child gives the spectrum a parent, which marks
    // it as derived from another.
    auto make = [](const char* name, const char* operations, bool peaks, bool child) {
        CPELTPtr<ISpectrum> s = MakeSpectrum({0, 1}, {0, 1});
        s->GetMetaData()->SetName(name);
        if (operations)
            s->GetMetaData()->SetOperations(operations);
        if (peaks)
            AddPeak(s, 0.5, 1, 0, 1);
        if (child)
            s->SetParentSpectrum(MakeSpectrum({0, 1}, {0, 1}));
        return s;
    };
    struct Case {
        CPELTPtr<ISpectrum> spectrum;
        const char* title;
    } const cases[] = {
        {make("Sample", nullptr, false, false), "Sample Raw"},
        {make("Sample", "(0.20,1,SG)", false, false), "Sample Raw(0.20,1,SG)"},
        {make("Sample", "(0.20,1,SG)", true, false), "Sample(0.20,1,SG)"},
        {make("Sample", "Baseline subtracted", false, true), "SampleBaseline subtracted"},
        {make("Sample", nullptr, true, true), "Sample"},
    };
    // The word Raw appears only when a spectrum has neither peaks nor a parent. The operations
    // follow directly without a space, so the second case reads Sample, then Raw, then
    // (0.20,1,SG), and a peak list in the third drops Raw.
    for (const Case& c : cases) {
        // An empty rectangle and a null transform are enough, because GetTitle is asked for
        // without drawing.
        CDrawSingleSpectrum single(c.spectrum, CRect{}, ITransformXYPtr());
        EXPECT_EQ(single.GetTitle(), c.title);
    }
    CPELTPtr<ISpectrum> bare = MakeSpectrum({0, 1}, {0, 1});
    bare->SetMetaData(nullptr);
    EXPECT_EQ(CDrawSingleSpectrum(bare, CRect{}, ITransformXYPtr()).GetTitle(), "unknown");

    // The title stands right-aligned in the upper right corner, in its font's colour.
    Bitmap bitmap(300, 100);
    // The y range of 5 to 6 lies above the data, which runs from 0 to 1. The curve therefore stays
    // out of the picture, and each pixel that is not white belongs to the title.
    CDrawSingleSpectrum single(cases[0].spectrum, CRect{0, 0, 300, 100},
                               MakeTransform(0, 1, 0, 1, 5, 6, 1, 0));
    single.m_bDrawTitle = true;
    single.m_titleFontInfo.m_Color = 0x00AA00;
    single.Draw(&bitmap.dc, bitmap.All());
    const int title = bitmap.Count(bitmap.All(), [](COLORREF c) { return c != kWhite; });
    EXPECT_GT(title, 20);
    // Equal counts show that the whole title lies within the corner and nothing was painted
    // elsewhere.
    EXPECT_EQ(bitmap.CountNot(CRect{200, 0, 300, 30}, kWhite), title);
    // Text is smoothed: its pixels are shades of the font's green.
    EXPECT_EQ(bitmap.Count(CRect{200, 0, 300, 30},
                           [](COLORREF c) {
                               return c != kWhite && !(gdi::GetGValue(c) > gdi::GetRValue(c));
                           }),
              0);
}

TEST(SpectrumDraw, LegendEntriesFillColumnsTopToBottom) {
    std::vector<CDrawLegend::CInfo> entries;
    const COLORREF colours[] = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF,
                                0xFF00FF, 0xFFFF00, 0x800080};
    for (int i = 0; i < 7; ++i)
        entries.emplace_back("Spectrum " + std::to_string(i + 1), colours[i]);
    Bitmap bitmap(600, 200);
    CDrawLegend measure(CRect{}, entries);
    gdi::CFont font;
    ASSERT_TRUE(measure.m_fontInfo.Create(&bitmap.dc, &font));
    // Text extents depend on the selected font, so the legend's own font must be in place before
    // any measurement below.
    gdi::CFont* old = bitmap.dc.SelectObject(&font);
    gdi::CSize entry;
    ASSERT_TRUE(measure.GetLegendEntryExtent(&bitmap.dc, entry));
    // An entry is as wide as its text plus five letters W, the room in which its line is drawn.
    EXPECT_EQ(entry.cx,
              bitmap.dc.GetTextExtent("Spectrum 7").cx + bitmap.dc.GetTextExtent("WWWWW").cx);
    // The width of three and a half entries holds three whole columns. Seven entries then need
    // three rows, and the third column carries only entry 6.
    CDrawLegend legend(CRect{10, 10, 10 + 3 * entry.cx + entry.cx / 2, 190}, entries);
    int rows = 0, columns = 0;
    ASSERT_TRUE(legend.GetCountOfRowsAndCols(&bitmap.dc, rows, columns));
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(columns, 3);
    const gdi::CSize w = bitmap.dc.GetTextExtent("W");
    // Both measurements are done, and the font is destroyed before the bitmap, so the old one has
    // to be selected again.
    bitmap.dc.SelectObject(old);

    legend.Draw(&bitmap.dc, bitmap.All());
    // The line of entry k lies in column k / 3, row k % 3, from one "W" into its cell.
    for (int k = 0; k < 7; ++k) {
        const int x = 10 + (k / 3) * entry.cx + w.cx + 2;
        // Half an entry of margin comes before the first row, and another half leads to the middle
        // of a row. Entry 5 lies in column 1, row 2, so its middle is 10 + 3 * entry.cy.
        const int middle = 10 + entry.cy / 2 + (k % 3) * entry.cy + entry.cy / 2;
        EXPECT_EQ(bitmap.At(x, middle), colours[k]) << "entry " << k;
    }
    // The frame closes half an entry below the last row.
    EXPECT_EQ(bitmap.At(20, 10 + 4 * entry.cy - 1), 0u);
    // Half an entry above, three rows and half an entry below make a frame of four entry heights,
    // beneath which the bitmap must stay white.
    EXPECT_EQ(bitmap.CountNot(CRect{0, 10 + 4 * entry.cy, 600, 200}, kWhite), 0);

    // A legend without entries draws nothing, not even its frame.
    Bitmap empty(600, 200);
    // The rectangle is large enough to draw in, so the blank result comes from the missing entries
    // alone.
    CDrawLegend none(CRect{10, 10, 500, 190}, {});
    none.Draw(&empty.dc, empty.All());
    EXPECT_EQ(empty.CountNot(empty.All(), kWhite), 0);
}

} // namespace
} // namespace VEXA::PEAKORA
