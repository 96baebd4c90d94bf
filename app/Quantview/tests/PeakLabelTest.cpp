// Peak labels: placement above the curve, the four densities, overlaps won by the more
// intense peak, boxes outside the area, vertical labels, and the mass texts. Layout is
// read from the labels themselves, lines from the metafile records of a pass, pixels
// from bitmaps.
#include "app/Quantview/drawing/PeakLabel.h"

#include <cmath>

#include "app/Quantview/tests/DrawingTestSupport.h"

namespace VEXA::PEAKORA {
namespace {

using namespace drawtest;
namespace gdi = platform::gdi;

struct Line {
    double mass, height, intensity;
};

// Narrow lines on a low baseline over 1200..1300, drawn over 400 x 200 pixels (4 pixels
// per unit; intensities 0..100 over 200 pixels, so the tick length is 4).
class Labelled {
public:
    explicit Labelled(const std::vector<Line>& lines) {
        std::vector<double> xs, ys;
        for (int i = 0; i <= 4000; ++i) {
            const double x = 1200.0 + i / 40.0;
            double y = 5.0;
            for (const Line& l : lines)
                y += l.height * std::exp(-std::pow((x - l.mass) / 0.15, 2.0));
            xs.push_back(x);
            ys.push_back(y);
        }
        spectrum = MakeSpectrum(xs, ys);
        for (const Line& l : lines)
            AddPeak(spectrum, l.mass, l.intensity, 0, 1);
        transform = MakeTransform(1200, 1300, 0, 400, 0, 100, 200, 0);
        CDrawData curve(spectrum->GetData());
        curve.SetTransformXYPtr(transform);
        curve.CalcPixelCoordinates(kArea);
        points = curve.GetPoints();
    }
    CDrawLabels Labels(int density, int angle = 0) const {
        CDrawLabels labels(spectrum, transform);
        labels.m_pSpectrumPoints = &points;
        labels.m_nLabelDensity = density;
        labels.m_fontInfo.m_Angle = angle;
        return labels;
    }
    // The curve's top pixel at a mass.
    int Top(double mass) const {
        CDrawLabels labels = Labels(0);
        const int px = (*transform->GetTransformX())(mass);
        int y = 0;
        labels.GetPixelYTopInRangeX(px - 2, px + 2, y);
        return y;
    }
    static constexpr CRect kArea{0, 0, 400, 200};
    CPELTPtr<ISpectrum> spectrum;
    ITransformXYPtr transform;
    std::vector<POINT> points;
};

// Lines drawn in one pass, counted from the metafile's records.
int LinesDrawn(const CDrawLabels& labels) {
    CMemoryDC reference(nullptr, 400, 200);
    gdi::CMetaFileDC meta;
    if (!meta.CreateEnhanced(&reference, "", nullptr, ""))
        return -1;
    labels.Draw(&meta, Labelled::kArea);
    gdi::HENHMETAFILE emf = meta.CloseEnhanced();
    const std::vector<uint8_t> bytes = gdi::GetEnhMetaFileBytes(emf);
    gdi::DeleteEnhMetaFile(emf);
    std::vector<gdi::EmfRecord> records;
    if (!gdi::ReadEmfRecords(bytes, records))
        return -1;
    int lines = 0;
    for (const gdi::EmfRecord& r : records)
        lines += r.type == gdi::EMR_LINETO ? 1 : 0;
    return lines;
}

TEST(PeakLabels, DensitiesChooseTicksLabelsAndOverlaps) {
    // Two lines 1 unit apart (4 pixels): their labels overlap.
    const Labelled picture({{1230.0, 60, 500}, {1231.0, 40, 300}, {1270.0, 50, 400}});
    const int px = 4 * 30, top = picture.Top(1230.0);
    struct Case {
        int density;
        bool ticks, labels;
        size_t visible;
    } const cases[] = {
        {0, false, true, 2}, {1, true, true, 2}, {2, false, true, 3}, {3, true, false, 0}};
    for (const Case& c : cases) {
        const CDrawLabels labels = picture.Labels(c.density);
        Bitmap bitmap(400, 200);
        labels.Draw(&bitmap.dc, bitmap.All());
        // A tick stands one tick length (4) above the curve, four pixels long.
        EXPECT_EQ(bitmap.At(px, top - 5) != kWhite, c.ticks) << "density " << c.density;
        EXPECT_EQ(bitmap.CountNot(CRect{0, 0, 400, top - 10}, kWhite) > 20, c.labels)
            << "density " << c.density;
        if (c.labels) {
            size_t visible = 0;
            for (const CDrawLabels::Label& l : labels.LayOutLabels(&bitmap.dc, bitmap.All()))
                visible += l.visible ? 1 : 0;
            EXPECT_EQ(visible, c.visible) << "density " << c.density;
        }
    }
    // Overlapping labels rest within 3 pixels of their peak: above the curve top there.
    Bitmap bitmap(400, 200);
    for (const CDrawLabels::Label& l : picture.Labels(2).LayOutLabels(&bitmap.dc, bitmap.All())) {
        int y = 0;
        ASSERT_TRUE(picture.Labels(2).GetPixelYTopInRangeX(l.x - 3, l.x + 3, y));
        EXPECT_EQ(l.rect.bottom, y - 10) << l.text;
        EXPECT_TRUE(l.visible) << l.text;
    }
}

TEST(PeakLabels, LinesOfEachDensity) {
    const Labelled picture({{1230.0, 60, 500}, {1270.0, 50, 400}});
    struct Case {
        int density, angle, lines;
    } const cases[] = {
        {0, 0, 4},   // a leader line and an underline per label
        {0, 900, 2}, // vertical labels: leader lines only
        {1, 0, 6},   // and a tick per peak
        {2, 0, 0},   // overlapping labels have no lines
        {3, 0, 2},   // ticks only
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LinesDrawn(picture.Labels(c.density, c.angle)), c.lines)
            << "density " << c.density << ", angle " << c.angle;
    }
    // Two peaks on one pixel column get one tick.
    const Labelled twins({{1250.0, 60, 500}, {1250.1, 0, 400}});
    EXPECT_EQ(LinesDrawn(twins.Labels(3)), 1);
}

TEST(PeakLabels, TheMoreIntensePeakWinsAnOverlapWhereverItIsListed) {
    // The weak peak is listed first.
    const Labelled picture({{1250.0, 50, 10}, {1250.75, 50, 1000}});
    Bitmap bitmap(400, 200);
    const std::vector<CDrawLabels::Label> labels =
        picture.Labels(0).LayOutLabels(&bitmap.dc, bitmap.All());
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0].text, "1250.8");
    EXPECT_TRUE(labels[0].visible);
    EXPECT_EQ(labels[1].text, "1250.0");
    EXPECT_FALSE(labels[1].visible);
    EXPECT_TRUE(Meets(labels[0].rect, labels[1].rect));
}

TEST(PeakLabels, ABoxReachingOutOfTheAreaIsDropped) {
    // A line reaching almost to the top: its box sticks out above the drawing area.
    const Labelled picture({{1250.0, 85, 1000}, {1280.0, 40, 10}});
    Bitmap bitmap(400, 200);
    const std::vector<CDrawLabels::Label> labels =
        picture.Labels(0).LayOutLabels(&bitmap.dc, bitmap.All());
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_LT(labels[0].rect.top, 0);
    EXPECT_GT(labels[0].rect.bottom, 0);
    EXPECT_FALSE(labels[0].visible);
    EXPECT_TRUE(labels[1].visible);
}

TEST(PeakLabels, MassTextsAndVerticalBoxes) {
    const Labelled picture({{1234.5, 50, 100}});
    Bitmap bitmap(400, 200);
    CDrawLabels labels = picture.Labels(0);
    labels.m_nMassPrecision = 4;
    std::vector<CDrawLabels::Label> laid = labels.LayOutLabels(&bitmap.dc, bitmap.All());
    ASSERT_EQ(laid.size(), 1u);
    EXPECT_EQ(laid[0].text, "1234.5000");
    const CRect horizontal = laid[0].rect;
    EXPECT_GT(horizontal.Width(), horizontal.Height());
    // Centred on the peak, 2t + 2 above the curve top, even sizes plus 2.
    EXPECT_EQ(laid[0].x, 138);
    EXPECT_EQ((horizontal.left + horizontal.right) / 2, 138);
    EXPECT_EQ(horizontal.bottom, picture.Top(1234.5) - 10);
    EXPECT_EQ(horizontal.Width() % 2, 0);

    CDrawLabels vertical = picture.Labels(0, 900);
    vertical.m_nMassPrecision = 4;
    laid = vertical.LayOutLabels(&bitmap.dc, bitmap.All());
    ASSERT_EQ(laid.size(), 1u);
    EXPECT_EQ(laid[0].rect.Width(), horizontal.Height());
    EXPECT_EQ(laid[0].rect.Height(), horizontal.Width());
    // Drawn, the vertical text stays inside its box.
    vertical.Draw(&bitmap.dc, bitmap.All());
    CRect box = laid[0].rect;
    EXPECT_GT(bitmap.CountNot(box, kWhite), 20);
    EXPECT_EQ(bitmap.CountNot(CRect{0, 0, 400, box.top}, kWhite), 0);
}

TEST(PeakLabels, NothingWithoutPointsPeaksOrTransform) {
    const Labelled picture({{1250.0, 50, 100}});
    Bitmap bitmap(400, 200);
    CDrawLabels noPoints(picture.spectrum, picture.transform);
    noPoints.Draw(&bitmap.dc, bitmap.All());
    CDrawLabels noTransform = picture.Labels(1);
    noTransform.SetTransformXYPtr(ITransformXYPtr());
    noTransform.Draw(&bitmap.dc, bitmap.All());
    const Labelled bare({});
    bare.Labels(1).Draw(&bitmap.dc, bitmap.All());
    EXPECT_EQ(bitmap.CountNot(bitmap.All(), kWhite), 0);
    int y = 0;
    EXPECT_FALSE(noPoints.GetPixelYTopInRangeX(0, 400, y));
    // Beyond the last point there is nothing to rest on.
    EXPECT_FALSE(picture.Labels(0).GetPixelYTopInRangeX(401, 500, y));
}

} // namespace
} // namespace VEXA::PEAKORA
