#include "toolbox/peaks/PeakAreaWidth.h"

#include "toolbox/calibration/Calibrator.h"
#include "toolbox/numerics/TestSpectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace VEXA::QUOR;

namespace {

constexpr double kFWHMPerSigma = 2.35482;
using Criterion = CBaseFinderParameter::ENUM_SORTCRITERIA;

// A peak list with the rows and operations the area and width pass reads, standing in
// for the generic peak list.
struct Row {
    int PeakIndex = 0;
    double DoubleIndex = 0, Mass = 0, Intensity = 0, StartIdx = 0, EndIdx = 0, Width = 0, Area = 0;
    bool bPeakIndex = false, bDoubleIndex = false, bMass = false, bIntensity = false,
         bStartIdx = false, bEndIdx = false, bWidth = false, bArea = false;
    void Set_StartIdx(double v) { StartIdx = v, bStartIdx = true; }
    void Set_EndIdx(double v) { EndIdx = v, bEndIdx = true; }
    void Set_Width(double v) { Width = v, bWidth = true; }
    void Set_Area(double v) { Area = v, bArea = true; }
};

struct List {
    std::vector<Row> rows;
    bool sorted = false;
    Criterion criterion = CBaseFinderParameter::GOODNESS_DESC;
    int sorts = 0;

    unsigned GetCount() const { return static_cast<unsigned>(rows.size()); }
    std::vector<Row>& GetResultRef() { return rows; }
    bool IsSorted() const { return sorted; }
    Criterion GetSortCriteria() const { return criterion; }
    bool Sort(Criterion c) {
        ++sorts;
        if (rows.empty())
            return true;
        criterion = c;
        if (c == CBaseFinderParameter::MASS_ASC && rows[0].bMass)
            std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
                return a.bMass && b.bMass && a.Mass < b.Mass;
            });
        else if (c == CBaseFinderParameter::INTENSITY_DESC && rows[0].bIntensity)
            std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
                return a.bIntensity && b.bIntensity && a.Intensity > b.Intensity;
            });
        else
            return false;
        sorted = true;
        return true;
    }
};

CCalibrator Linear(double c0, double c1) {
    CLinearCalibrationConstants k;
    k.c0 = c0;
    k.c1 = c1;
    k.m_calibMode = 1;
    CCalibrator calibrator(CCalibrator::STRATEGY_LINEAR);
    calibrator.SetCalibConstants(k);
    return calibrator;
}

Row PeakRow(const CCalibrator& calibrator, const std::vector<double>& y, double position) {
    Row row;
    row.PeakIndex = static_cast<int>(std::lround(position));
    row.bPeakIndex = true;
    row.DoubleIndex = position;
    row.bDoubleIndex = true;
    row.Mass = calibrator.DIndexToMass(position);
    row.bMass = true;
    row.Intensity = y[static_cast<size_t>(row.PeakIndex)];
    row.bIntensity = true;
    return row;
}

struct GaussPeak {
    double index; // centre, fractional data index
    double height;
    double sigma; // in points
};

// Intensities of Gaussians over n points (abscissae = indices), and their list in mass order.
void Spectrum(const std::vector<GaussPeak>& peaks, int n, const CCalibrator& calibrator,
              std::vector<double>& y, List& list) {
    CTestSpectrum spectrum(0.0, 1.0, n);
    for (const GaussPeak& p : peaks)
        spectrum.AddGaussian(p.index, p.height, p.sigma);
    y = spectrum.Signal();
    list = List();
    for (const GaussPeak& p : peaks)
        list.rows.push_back(PeakRow(calibrator, y, p.index));
    list.sorted = true;
    list.criterion = CBaseFinderParameter::MASS_ASC;
}

int RunPass(List& list, const CCalibrator& calibrator, const std::vector<double>& y,
            double peakWidth, bool area = true, bool width = true,
            CArea::ENUM_LEVELBASELINE baseline = CArea::LEVELBASELINE_NONE,
            CArea::ENUM_STRATEGY strategy = CArea::AREA_STRATEGY_V1) {
    CAreaWidth areaWidth;
    int status = 0;
    areaWidth.FindAreaAndWidth(calibrator, y, &list, status, peakWidth, area, width, baseline,
                               strategy);
    EXPECT_EQ(areaWidth.GetErrorCode(), status);
    return status;
}

// Separated Gaussians of several widths and samplings: areas and half-height widths in
// the units of the calibration. The width's sampling error shrinks with sigma^2.
TEST(PeakAreaWidth, GaussianAreasAndWidths) {
    const std::vector<GaussPeak> peaks = {{150.0, 1000.0, 1.5},
                                          {300.3, 400.0, 2.0},
                                          {500.5, 800.0, 4.0},
                                          {800.8, 600.0, 8.0},
                                          {1150.2, 900.0, 3.0}};
    for (auto [c0, c1] : {std::pair{0.0, 1.0}, std::pair{2000.0, 0.02}}) {
        SCOPED_TRACE(c1);
        const CCalibrator calibrator = Linear(c0, c1);
        for (int strategy : {0, 1}) {
            std::vector<double> y;
            List list;
            Spectrum(peaks, 1400, calibrator, y, list);
            ASSERT_EQ(RunPass(list, calibrator, y, 3.0 * 2.35 * c1, true, true,
                              CArea::LEVELBASELINE_NONE,
                              static_cast<CArea::ENUM_STRATEGY>(strategy)),
                      1);
            for (size_t r = 0; r < peaks.size(); ++r) {
                const GaussPeak& p = peaks[r];
                const Row& row = list.rows[r];
                SCOPED_TRACE(p.index);
                ASSERT_TRUE(row.bArea && row.bWidth && row.bStartIdx && row.bEndIdx);
                EXPECT_NEAR(row.Area / (std::sqrt(2.0 * M_PI) * p.sigma * p.height * c1), 1.0,
                            1e-4);
                EXPECT_NEAR(row.Width / (kFWHMPerSigma * p.sigma * c1), 1.0,
                            0.15 / (p.sigma * p.sigma));
                // The limits hold the peak to well beyond three sigma.
                EXPECT_LT(row.StartIdx, p.index - 3.0 * p.sigma);
                EXPECT_GT(row.EndIdx, p.index + 3.0 * p.sigma);
                if (r > 0) {
                    EXPECT_GE(row.StartIdx, list.rows[r - 1].EndIdx);
                }
            }
        }
    }
}

TEST(PeakAreaWidth, BaselineUnderTheArea) {
    const CCalibrator calibrator = Linear(0.0, 1.0);
    CTestSpectrum spectrum(0.0, 1.0, 400);
    spectrum.AddGaussian(200.4, 500.0, 4.0).SetBaseline(60.0);
    const std::vector<double> y = spectrum.Signal();
    List list;
    list.rows.push_back(PeakRow(calibrator, y, 200.4));
    ASSERT_EQ(RunPass(list, calibrator, y, 9.4, true, false, CArea::LEVELBASELINE_ENDPOINTS), 1);
    EXPECT_NEAR(list.rows[0].Area / (std::sqrt(2.0 * M_PI) * 4.0 * 500.0), 1.0, 1e-4);
    EXPECT_FALSE(list.rows[0].bWidth);
}

TEST(PeakAreaWidth, TriangleWidthAndItsEstimatedSides) {
    const CCalibrator identity = Linear(0.0, 1.0);
    // Intensity 10 at index 10, linear flanks of slope 2: half height 5 at 7.5 and 12.5.
    std::vector<double> y(21, 0.0);
    for (int i = 5; i <= 15; ++i)
        y[i] = 10.0 - 2.0 * std::abs(i - 10);
    List list;
    list.rows.push_back(PeakRow(identity, y, 10.0));
    ASSERT_EQ(RunPass(list, identity, y, 5.0, false, true), 1);
    EXPECT_DOUBLE_EQ(list.rows[0].Width, 5.0);
    EXPECT_FALSE(list.rows[0].bArea);

    // A neighbour listed one point right of the top stops the right side above half
    // height: that side comes from the Gaussian through the top and the last point, which
    // is exact on a Gaussian sampled at its top.
    const double sigma = 3.0, centre = 100.0;
    CTestSpectrum spectrum(0.0, 1.0, 200);
    spectrum.AddGaussian(centre, 700.0, sigma);
    const std::vector<double> g = spectrum.Signal();
    List pair;
    pair.rows = {PeakRow(identity, g, centre), PeakRow(identity, g, centre + 1.0)};
    ASSERT_EQ(RunPass(pair, identity, g, 7.0, false, true), 1);
    const double halfWidth = sigma * std::sqrt(2.0 * std::log(2.0));
    // Left side linear between samples (a little outside the true crossing), right side
    // exact: the width is the linear left half plus the exact right half.
    const size_t i = static_cast<size_t>(std::floor(centre - halfWidth));
    ASSERT_EQ(i, 96u);
    const double linearLeft = static_cast<double>(i) + (350.0 - g[i]) / (g[i + 1] - g[i]);
    EXPECT_NEAR(pair.rows[0].Width, (centre + halfWidth) - linearLeft, 1e-9);

    // A flat top between two listed neighbours: neither side falls below the top inside
    // its bounds, so the width is the mass spacing of one point at the right index.
    const CCalibrator calibrated = Linear(500.0, 0.25);
    std::vector<double> flat(30, 0.0);
    for (int i = 10; i <= 20; ++i)
        flat[i] = 10.0;
    List three;
    three.rows = {PeakRow(calibrated, flat, 14.0), PeakRow(calibrated, flat, 15.0),
                  PeakRow(calibrated, flat, 16.0)};
    ASSERT_EQ(RunPass(three, calibrated, flat, 2.0, false, true), 1);
    EXPECT_DOUBLE_EQ(three.rows[1].Width, 0.25);
}

TEST(PeakAreaWidth, OverlappingNeighboursShareTheMiddleIndex) {
    // Two Gaussians nine points apart whose derivative limits overlap by one index.
    const CCalibrator identity = Linear(0.0, 1.0);
    std::vector<double> y;
    List list;
    Spectrum({{200.3, 1000.0, 3.0}, {209.3, 600.0, 3.0}}, 500, identity, y, list);
    ASSERT_EQ(RunPass(list, identity, y, 7.0), 1);
    const Row& first = list.rows[0];
    const Row& second = list.rows[1];
    EXPECT_EQ(first.EndIdx, second.StartIdx);
    EXPECT_GT(first.EndIdx, 200.3);
    EXPECT_LT(first.EndIdx, 209.3);
    // Each area is the integral over its own limits; together they hold both peaks.
    CArea area;
    double a = 0.0, b = 0.0;
    int status = 0;
    area.IntegrateOverIndex(a, y, static_cast<int>(first.StartIdx), static_cast<int>(first.EndIdx),
                            CArea::LEVELBASELINE_NONE, status);
    area.IntegrateOverIndex(b, y, static_cast<int>(second.StartIdx),
                            static_cast<int>(second.EndIdx), CArea::LEVELBASELINE_NONE, status);
    EXPECT_DOUBLE_EQ(first.Area, a);
    EXPECT_DOUBLE_EQ(second.Area, b);
    EXPECT_NEAR((a + b) / (std::sqrt(2.0 * M_PI) * 3.0 * 1600.0), 1.0, 1e-4);
}

TEST(PeakAreaWidth, ListSortedByIntensityComesBackSortedByIntensity) {
    const CCalibrator calibrator = Linear(1000.0, 0.01);
    std::vector<double> y;
    List list;
    const std::vector<GaussPeak> peaks = {
        {100.0, 300.0, 3.0}, {250.0, 900.0, 3.0}, {400.0, 600.0, 3.0}};
    Spectrum(peaks, 500, calibrator, y, list);
    ASSERT_TRUE(list.Sort(CBaseFinderParameter::INTENSITY_DESC));
    ASSERT_EQ(RunPass(list, calibrator, y, 0.07), 1);
    EXPECT_EQ(list.criterion, CBaseFinderParameter::INTENSITY_DESC);
    EXPECT_TRUE(list.sorted);
    ASSERT_EQ(list.rows.size(), 3u);
    EXPECT_EQ(list.rows[0].PeakIndex, 250);
    EXPECT_EQ(list.rows[1].PeakIndex, 400);
    EXPECT_EQ(list.rows[2].PeakIndex, 100);
    // Each row kept its own area.
    for (const Row& row : list.rows)
        EXPECT_NEAR(row.Area / (std::sqrt(2.0 * M_PI) * 0.03 * row.Intensity), 1.0, 1e-4);

    // A list already in ascending mass is not sorted at all.
    List inOrder;
    Spectrum(peaks, 500, calibrator, y, inOrder);
    ASSERT_EQ(RunPass(inOrder, calibrator, y, 0.07), 1);
    EXPECT_EQ(inOrder.sorts, 0);
}

TEST(PeakAreaWidth, NothingToDoAndUnusableInput) {
    const CCalibrator identity = Linear(0.0, 1.0);
    std::vector<double> y;
    List list;
    Spectrum({{100.0, 300.0, 3.0}}, 200, identity, y, list);

    CAreaWidth areaWidth;
    int status = 0;
    areaWidth.FindAreaAndWidth<List>(identity, y, nullptr, status, 7.0, true, true,
                                     CArea::LEVELBASELINE_NONE, CArea::AREA_STRATEGY_V1);
    EXPECT_EQ(status, 1);
    areaWidth.FindAreaAndWidth(identity, y, &list, status, 7.0, false, false,
                               CArea::LEVELBASELINE_NONE, CArea::AREA_STRATEGY_V1);
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(list.rows[0].bArea || list.rows[0].bWidth || list.rows[0].bStartIdx);

    // A list that cannot be sorted by mass: its first row has no mass.
    List unsorted = list;
    unsorted.sorted = false;
    unsorted.rows[0].bMass = false;
    EXPECT_EQ(RunPass(unsorted, identity, y, 7.0), 903);
    EXPECT_FALSE(unsorted.rows[0].bArea);

    // A row whose peak index lies outside the data is left as it is; the others get theirs.
    List outside = list;
    Row far = outside.rows[0];
    far.PeakIndex = 5000;
    far.Mass = 5000.0;
    outside.rows.push_back(far);
    ASSERT_EQ(RunPass(outside, identity, y, 7.0), 1);
    EXPECT_TRUE(outside.rows[0].bArea && outside.rows[0].bWidth);
    EXPECT_FALSE(outside.rows[1].bArea || outside.rows[1].bWidth || outside.rows[1].bStartIdx);

    // A row without mass and intensity gets an area but no width.
    List noIntensity = list;
    noIntensity.rows[0].bIntensity = false;
    ASSERT_EQ(RunPass(noIntensity, identity, y, 7.0), 1);
    EXPECT_TRUE(noIntensity.rows[0].bArea);
    EXPECT_FALSE(noIntensity.rows[0].bWidth);

    EXPECT_EQ(CAreaWidth(3).GetStrategyID(), 3);
}

} // namespace
