/*
 * Checks table lookups by fractional position, the parameter and result classes, and the building
 * of one spectrum from a sequence of them. The sequence tests go through CFilterBase in a fixed
 * order: SetParameter chooses the operation's settings, each spectrum passes through Filter with
 * its own CSpectrumDataParameter, and GetResult then delivers masses, intensities, weights and a
 * calibrator. A status of 1 is the expected success. Inputs are synthetic, so expected masses and
 * intensities follow from the numbers in the tests; the calibrating tests give spectra a known
 * mass error in ppm and measure how much of it is left.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "toolbox/calibration/ProtSelfCalibration.h"
#include "toolbox/calibration/SpectraSeqOp.h"
#include "toolbox/numerics/FilterBase.h"

using namespace VEXA::QUOR;

namespace {

using V = std::vector<double>;
using Op = CSpectraSeqOpParameter;

// Each point is computed from its index instead of by repeated addition, so rounding errors do not
// build up along the axis: Range(99.5, 0.1, 6) ends at 100.0 within rounding.
V Range(double first, double step, int n) {
    V v(n);
    for (int i = 0; i < n; ++i)
        v[i] = first + i * step;
    return v;
}

// Runs the filter in the order it needs: the constructor sets the parameters, Add feeds one
// spectrum at a time, and Result reads what has accumulated. A width of 0 means that no mass width
// is set at all.
struct Sequence {
    CFilterBase filter{CFilterBase::SPECTRA_SEQ_OP};

    explicit Sequence(Op::E_ALGORITHM_MODE algorithm, Op::E_SPECTRUM_MODE mode,
                      double width = 0.0) {
        Op p;
        p.Set_AlgorithmMode(algorithm);
        p.Set_SpectrumMode(mode);
        if (width > 0.0)
            p.Set_MassWidth(width);
        // Starting from 0 makes the check for 1 prove that the call itself reported success.
        int error = 0;
        filter.SetParameter(p, error);
        EXPECT_EQ(error, 1);
    }
    // The arrays are taken by value because Filter receives their addresses; the caller's vectors
    // stay as they were and can be added a second time.
    void Add(V x, V y, double scaling = 1.0) {
        CSpectrumDataParameter spectrum;
        spectrum.Set_Scaling(scaling);
        int error = 0;
        filter.Filter(&x, &y, spectrum, error);
        EXPECT_EQ(error, 1);
    }
    CSpectraSeqFilterResult Result() const {
        CSpectraSeqFilterResult result;
        int error = 0;
        filter.GetResult(result, error);
        // EXPECT is required here: a failing ASSERT returns without a value, which does not
        // compile in a function that returns a result.
        EXPECT_EQ(error, 1);
        return result;
    }
};

// The grid point nearest a mass, which must lie on it.
size_t At(const V& grid, double mass) {
    // The grid must hold at least one point, since grid[0] is the first candidate. On a tie the
    // lower index stays, as the comparison is strict.
    size_t best = 0;
    for (size_t i = 1; i < grid.size(); ++i)
        if (std::fabs(grid[i] - mass) < std::fabs(grid[best] - mass))
            best = i;
    EXPECT_NEAR(grid[best], mass, 1e-9) << mass;
    return best;
}

} // namespace

TEST(PointFunction, PositionsInATable) {
    // The value 13.0 stands at indices 2 and 3, so 16.5 must be interpolated from the second of
    // them: halfway from 13 to 20 is position 3.5.
    const V t{10.0, 12.0, 13.0, 13.0, 20.0};
    // The two ends differ: a position below 0 gives 0.0 and not the first value 10, while a
    // position past the end gives the last value 20.
    EXPECT_EQ(CPointFunction::DIndexToValue(t, -0.1), 0.0);
    EXPECT_EQ(CPointFunction::DIndexToValue(t, 1.5), 12.5);
    EXPECT_EQ(CPointFunction::DIndexToValue(t, 4.0), 20.0);
    EXPECT_EQ(CPointFunction::DIndexToValue(t, 9.0), 20.0);
    EXPECT_EQ(CPointFunction::IndexToValue(t, 2), 13.0);
    // In the other direction both ends clamp, to positions 0 and 4.
    EXPECT_EQ(CPointFunction::ValueToDIndex(t, 5.0, -1.0), 0.0);
    EXPECT_EQ(CPointFunction::ValueToDIndex(t, 25.0, -1.0), 4.0);
    EXPECT_EQ(CPointFunction::ValueToDIndex(t, 11.0, -1.0), 0.5);
    EXPECT_EQ(CPointFunction::ValueToDIndex(t, 11.0, 3.0), 0.5);
    EXPECT_EQ(CPointFunction::ValueToDIndex(t, 16.5, 0.0), 3.5);
    // A fraction of exactly 0.5 rounds down, above it up.
    EXPECT_EQ(CPointFunction::ValueToIndex(t, 11.0, -1.0), 0);
    // 11.2 lies at (11.2 - 10) / 2 = 0.6, above one half, and so goes to index 1.
    EXPECT_EQ(CPointFunction::ValueToIndex(t, 11.2, -1.0), 1);
    V d;
    CPointFunction::ValueToDIndex(t, {9.0, 11.0, 12.5, 16.5, 30.0}, d);
    EXPECT_EQ(d, (V{0.0, 0.5, 1.5, 3.5, 4.0}));
    std::vector<int> idx;
    CPointFunction::ValueToIndex(t, {9.0, 11.0, 12.6, 30.0}, idx);
    EXPECT_EQ(idx, (std::vector<int>{0, 0, 2, 4}));

    const CPointFunction none;
    EXPECT_EQ(none.DIndexToValue(1.0), 0.0);
    EXPECT_EQ(none.ValueToDIndex(11.0), 0.0);
    CPointFunction own(t, CPointFunction::EXTENSION_NONE);
    // The copy must keep its own table: after the original gets new values, 11.0 is still at 0.5
    // in the copy.
    const CPointFunction copy(own);
    own.Set_Values({0.0, 1.0});
    EXPECT_EQ(copy.ValueToDIndex(11.0), 0.5);
    EXPECT_EQ(own.ValueToDIndex(0.25), 0.25);
}

TEST(SpectraSeqParameters, SettersCopiesAndClasses) {
    Op p;
    EXPECT_TRUE(p.Set_MassWidth(0.3));
    // A width of 0 is refused, and the refusal keeps the 0.3 stored before.
    EXPECT_FALSE(p.Set_MassWidth(0.0));
    double width = 0.0;
    EXPECT_TRUE(p.Get_MassWidth(width));
    EXPECT_EQ(width, 0.3);
    Op::E_ALGORITHM_MODE mode = Op::SUM;
    EXPECT_FALSE(p.Get_AlgorithmMode(mode));
    EXPECT_EQ(mode, Op::SUM); // untouched while unset
    p.Set_StartMass(500.0);
    const Op copy(p);
    double start = 0.0;
    EXPECT_TRUE(copy.Get_MassWidth(width) && copy.Get_StartMass(start));
    EXPECT_EQ(start, 500.0);

    // Between classes only the shared base part travels.
    CSpectraSeqOpCalibParameter calib;
    calib.Set_MassWidth(0.7);
    // The cast selects assignment from the base class. The start mass arrives with it, whereas the
    // 0.7 set just before is dropped and the width counts as unset again.
    calib = static_cast<const CBaseFilterParameter&>(p);
    EXPECT_FALSE(calib.Get_MassWidth(width));
    EXPECT_TRUE(calib.Get_StartMass(start));
    // CALIBLIST_NONE returns false both before and after a real mode was set, and it clears that
    // mode: the getter below finds nothing.
    EXPECT_FALSE(calib.Set_CalibListMode(CSpectraSeqOpCalibParameter::CALIBLIST_NONE));
    EXPECT_TRUE(calib.Set_CalibListMode(CSpectraSeqOpCalibParameter::CALIBLIST_REFERENCES));
    EXPECT_FALSE(calib.Set_CalibListMode(CSpectraSeqOpCalibParameter::CALIBLIST_NONE));
    CSpectraSeqOpCalibParameter::E_CALIBLIST_MODE list{};
    EXPECT_FALSE(calib.Get_CalibListMode(list));
    EXPECT_FALSE(calib.Set_PeakWidth(-1.0));
    calib.Set_CalibList({1000.0, 2000.0});
    // The caller owns the clone and must delete it. Reading the list through the derived class
    // shows that more than the base part was copied.
    CBaseFilterParameter* clone = calib.Copy();
    V masses;
    EXPECT_TRUE(static_cast<CSpectraSeqOpCalibParameter*>(clone)->Get_CalibList(masses));
    EXPECT_EQ(masses, (V{1000.0, 2000.0}));
    delete clone;

    CSpectrumDataParameter spectrum;
    double scaling = 0.0;
    EXPECT_FALSE(spectrum.Get_Scaling(scaling));
    // A calibrator without a strategy is refused.
    EXPECT_FALSE(spectrum.Set_Calibrator(CCalibrator(CCalibrator::STRATEGY_NONE)));

    // The operation takes only its own parameter class.
    CFilterBase filter(CFilterBase::SPECTRA_SEQ_OP);
    int error = 0;
    filter.SetParameter(calib, error);
    EXPECT_EQ(error, 1920);
    CSpectraSeqFilterResult result;
    CSpectraSeqFilterResult other;
    result.Set_XValues({1.0});
    // A result can hand itself to another object of its class, with status 1. For a different
    // result class the status changes from that 1 to 0.
    result.GetResult(other, error);
    EXPECT_EQ(error, 1);
    V x;
    other.Get_XValues(x);
    EXPECT_EQ(x, (V{1.0}));
    CSmoothingResult smoothing;
    result.GetResult(smoothing, error);
    EXPECT_EQ(error, 0);
}

TEST(SpectraSeqOp, AveragingAndSummingOnTheGrid) {
    const V x = Range(100.0, 0.1, 11);
    V y(11);
    for (int i = 0; i < 11; ++i)
        y[i] = 5.0 + i;
    for (Op::E_ALGORITHM_MODE algorithm : {Op::WEIGHTED_AVERAGE, Op::SUM}) {
        Sequence seq(algorithm, Op::NEAREST_POINT);
        seq.Add(x, y);
        seq.Add(x, y);
        const CSpectraSeqFilterResult r = seq.Result();
        V gx, gy, gw;
        r.Get_XValues(gx);
        r.Get_YValues(gy);
        r.Get_WValues(gw);
        ASSERT_EQ(gx.size(), gy.size());
        const double factor = algorithm == Op::SUM ? 2.0 : 1.0;
        for (size_t i = 0; i < x.size(); ++i) {
            const size_t g = At(gx, x[i]);
            EXPECT_NEAR(gy[g], factor * y[i], 1e-9) << i;
            // Weights count spectra only when averaging: for y = 5 the average stays 5 with weight
            // 2, while the sum is 10 with weight 1.
            EXPECT_EQ(gw[g], algorithm == Op::SUM ? 1.0 : 2.0);
        }
    }
    // Without accumulation the grid exists but holds nothing.
    Sequence none(Op::NO_ACCUMULATION, Op::NEAREST_POINT);
    none.Add(x, y);
    V gy;
    none.Result().Get_YValues(gy);
    EXPECT_FALSE(gy.empty());
    EXPECT_TRUE(std::all_of(gy.begin(), gy.end(), [](double v) { return v == 0.0; }));
}

TEST(SpectraSeqOp, GridGrowsInFrontAndItsCalibratorMatchesTheMasses) {
    Sequence seq(Op::WEIGHTED_AVERAGE, Op::NEAREST_POINT);
    const V x1 = Range(100.0, 0.1, 11);
    seq.Add(x1, V(11, 3.0));
    // The overlap with the first spectrum is the single point 100.0, where the average becomes (3
    // + 7) / 2 = 5. The points before it force the grid to grow in front.
    seq.Add(Range(99.5, 0.1, 6), V(6, 7.0)); // 99.5 .. 100.0
    const CSpectraSeqFilterResult r = seq.Result();
    V gx, gy;
    r.Get_XValues(gx);
    r.Get_YValues(gy);
    EXPECT_LE(gx.front(), 99.5 + 1e-9);
    EXPECT_TRUE(std::is_sorted(gx.begin(), gx.end()));
    EXPECT_NEAR(gy[At(gx, 100.8)], 3.0, 1e-12); // old sums keep their masses
    EXPECT_NEAR(gy[At(gx, 99.7)], 7.0, 1e-12);
    EXPECT_NEAR(gy[At(gx, 100.0)], 5.0, 1e-12); // both spectra
    // The returned calibrator puts every index at the returned mass, index 0 included.
    CCalibrator cal(CCalibrator::STRATEGY_NONE);
    // Starting without a strategy ensures that the linear one found below came from the result.
    r.Get_Calibrator(cal);
    ASSERT_EQ(cal.GetStrategyID(), CCalibrator::STRATEGY_LINEAR);
    for (size_t i = 0; i < gx.size(); ++i)
        EXPECT_NEAR(cal.IndexToMass(static_cast<int>(i)), gx[i], 1e-9) << i;
    // Growth in front must not survive as an index offset, or the indices would no longer match
    // the returned arrays.
    EXPECT_EQ(cal.GetIndexOffset(), 0);
}

TEST(SpectraSeqOp, CalibratedGridSharesBetweenNeighbours) {
    Sequence seq(Op::WEIGHTED_AVERAGE, Op::CALIBRATED_GRID);
    seq.Add(Range(100.0, 0.1, 11), V(11, 2.0));
    // The point lies midway between 100.4 and 100.5, so each neighbour receives half its weight
    // and half its intensity: weight 1 + 0.5 and intensity (2 + 5) / 1.5. The next point, 100.3,
    // keeps weight 1.
    seq.Add({100.45}, {10.0});
    const CSpectraSeqFilterResult r = seq.Result();
    V gx, gy, gw;
    r.Get_XValues(gx);
    r.Get_YValues(gy);
    r.Get_WValues(gw);
    for (double m : {100.4, 100.5}) {
        const size_t g = At(gx, m);
        EXPECT_NEAR(gw[g], 1.5, 1e-9) << m;
        EXPECT_NEAR(gy[g], (2.0 + 5.0) / 1.5, 1e-9) << m;
    }
    EXPECT_NEAR(gw[At(gx, 100.3)], 1.0, 1e-9);
}

TEST(SpectraSeqOp, PeakListsMergeWithinTheMassWidth) {
    Sequence seq(Op::WEIGHTED_AVERAGE, Op::PEAK_LIST_MERGE, 0.2);
    seq.Add({1000.0, 1010.0, 1020.0}, {1.0, 1.0, 1.0});
    // Two peaks near 1000 merge into it; 1010.2 lies exactly one width from 1010 and is
    // new; 995 lies below every merged peak and goes in front.
    seq.Add({995.0, 1000.05, 1000.1, 1010.2, 1030.0}, {1.0, 2.0, 3.0, 4.0, 5.0});
    const CSpectraSeqFilterResult r = seq.Result();
    V gx, gy, gw;
    r.Get_XValues(gx);
    r.Get_YValues(gy);
    r.Get_WValues(gw);
    ASSERT_EQ(gx.size(), 6u);
    // The merged mass is 4000.15 / 4 = 1000.0375: 1000 counts twice, 1000.05 and 1000.1 once each,
    // and intensities play no part.
    const V mergedX{995.0, (1000.0 * 3 + 1000.05 * 1) / 4.0 + 0.1 / 4.0, 1010.0, 1010.2, 1020.0,
                    1030.0};
    for (size_t i = 0; i < gx.size(); ++i)
        EXPECT_NEAR(gx[i], mergedX[i], 1e-9) << i;
    // The merged intensity is the plain average (1 + 2 + 3) / 3 = 2, with weight 3 for the three
    // peaks.
    EXPECT_EQ(gy, (V{1.0, 2.0, 1.0, 4.0, 1.0, 5.0}));
    EXPECT_EQ(gw, (V{1.0, 3.0, 1.0, 1.0, 1.0, 1.0}));
}

namespace {

double Peptide(int k) {
    const CProtSelfCalibration self(CProtSelfCalibration::STATISTIC_ANCHORED);
    return self.Proj(k * 1.00048);
}

CCalibrator LinearAxis(double c0, double c1) {
    CLinearCalibrationConstants k;
    k.c0 = c0;
    k.c1 = c1;
    return CCalibrator(k);
}

// A peptide spectrum on 1000 .. 1500 Da whose calibration is off by `ppm`: every mass it
// reports is that much too heavy.
struct Spectrum {
    V x, y;
    CCalibrator calibrator{CCalibrator::STRATEGY_NONE};
};

Spectrum PeptideSpectrum(const V& peptides, double ppm, unsigned seed) {
    const CCalibrator truth = LinearAxis(1000.0, 0.005);
    // Scaling both constants by f multiplies each mass by f: at 100 ppm, 1200 is reported as
    // 1200.12.
    const double f = 1.0 + ppm * 1e-6;
    Spectrum s;
    s.calibrator = LinearAxis(1000.0 * f, 0.005 * f);
    const int n = 100000;
    s.x.resize(n);
    s.y.resize(n);
    unsigned state = seed;
    for (int i = 0; i < n; ++i) {
        // Unsigned arithmetic wraps by definition, so a given seed repeats the same noise. After
        // the shift it lies from 0 to just below 2, far under the peak height of 1000.
        state = state * 1664525u + 1013904223u;
        const double mass = truth.IndexToMass(i);
        double v = 2.0 * (state >> 8) / double(1u << 24);
        for (double p : peptides) {
            const double d = (mass - p) / 0.02;
            v += 1000.0 * std::exp(-0.5 * d * d);
        }
        // Intensities were placed by the true mass, but the axis comes from the wrong calibrator;
        // this mismatch is the error to be corrected.
        s.x[i] = s.calibrator.IndexToMass(i);
        s.y[i] = v;
    }
    return s;
}

// The 0.06 window is three times the peaks' sigma of 0.02, and the threshold of 20 keeps the noise
// out. If no point qualifies the answer is 0, which fails a comparison with a real mass.
double Centroid(const V& x, const V& y, double around) {
    double sum = 0.0, weighted = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
        if (std::fabs(x[i] - around) < 0.06 && y[i] > 20.0)
            sum += y[i], weighted += y[i] * x[i];
    return sum > 0.0 ? weighted / sum : 0.0;
}

} // namespace

TEST(SpectraSeqOpCalib, SpectraAreRecalibratedOnTheWay) {
    V peptides;
    for (int k : {1050, 1121, 1204, 1290, 1371, 1460})
        peptides.push_back(Peptide(k));
    CSpectraSeqOpCalibParameter p;
    p.Set_CalibListMode(CSpectraSeqOpCalibParameter::CALIBLIST_REFERENCES);
    p.Set_CalibList(peptides);
    p.Set_PeakWidth(0.05);
    p.Set_AlgorithmMode(CSpectraSeqOpParameter::WEIGHTED_AVERAGE);
    CFilterBase filter(CFilterBase::SPECTRA_SEQ_OP_CALIB);
    int error = 0;
    filter.SetParameter(p, error);
    ASSERT_EQ(error, 1);
    // Errors of both signs and different sizes prevent a common shift from correcting the three
    // spectra.
    const double errors[] = {100.0, -80.0, 60.0};
    for (unsigned s = 0; s < 3; ++s) {
        Spectrum spectrum = PeptideSpectrum(peptides, errors[s], 7u + s);
        // Uncorrected, the peaks lie where the wrong calibration puts them.
        EXPECT_NEAR(Centroid(spectrum.x, spectrum.y, peptides[2] * (1 + errors[s] * 1e-6)),
                    peptides[2] * (1 + errors[s] * 1e-6), 0.002);
        CSpectrumDataParameter data;
        // The spectrum's own, wrong calibrator travels with the data, in a fresh parameter object
        // for each spectrum.
        data.Set_Calibrator(spectrum.calibrator);
        filter.Filter(&spectrum.x, &spectrum.y, data, error);
        EXPECT_EQ(error, 1);
    }
    CSpectraSeqFilterResult result;
    filter.GetResult(result, error);
    ASSERT_EQ(error, 1);
    V x, y, w;
    result.Get_XValues(x);
    result.Get_YValues(y);
    result.Get_WValues(w);
    ASSERT_EQ(x.size(), y.size());
    EXPECT_TRUE(w.empty());
    for (double m : peptides) {
        const double c = Centroid(x, y, m);
        // 3 ppm at 1200 Da is 0.0036 Da, against input errors of 60 to 100 ppm.
        EXPECT_LT(std::fabs(c - m) / m * 1e6, 3.0) << m;
    }
    CCalibrator cal(CCalibrator::STRATEGY_NONE);
    result.Get_Calibrator(cal);
    ASSERT_NE(cal.GetStrategyID(), CCalibrator::STRATEGY_NONE);
    // Checking both ends shows that offset and scale of the returned calibrator fit the returned
    // axis.
    EXPECT_NEAR(cal.IndexToMass(0), x.front(), 1e-6);
    EXPECT_NEAR(cal.IndexToMass(static_cast<int>(x.size()) - 1), x.back(), 1e-6);
}

namespace {

double Spread(const V& x, const V& y, double around) {
    // The centre comes from Centroid's narrow window, the second moment from a wider one of 0.3.
    // Near 1290 Da, 150 ppm is about 0.19 Da, so two peaks that far apart both enter when the
    // given mass lies between them.
    const double c = Centroid(x, y, around);
    double sum = 0.0, moment = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
        if (std::fabs(x[i] - around) < 0.3 && y[i] > 20.0)
            sum += y[i], moment += y[i] * (x[i] - c) * (x[i] - c);
    return sum > 0.0 ? std::sqrt(moment / sum) : 0.0;
}

} // namespace

TEST(SpectraSeqOpCalib, ReferencesFromTheSequenceAlignTheSpectra) {
    V peptides;
    for (int k : {1050, 1121, 1204, 1290, 1371, 1460})
        peptides.push_back(Peptide(k));
    const Spectrum first = PeptideSpectrum(peptides, 0.0, 3u);
    // The width of one unmixed peak is the yardstick for both runs below. The first spectrum of
    // each run uses the same seed and error as this one.
    const double single = Spread(first.x, first.y, peptides[3]);

    // Both runs see identical spectra and differ only in the calibration list mode, so a
    // difference in spread comes from that mode.
    for (bool recalibrating : {false, true}) {
        CSpectraSeqOpCalibParameter p;
        p.Set_PeakWidth(0.05);
        p.Set_AlgorithmMode(CSpectraSeqOpParameter::WEIGHTED_AVERAGE);
        if (recalibrating)
            p.Set_CalibListMode(CSpectraSeqOpCalibParameter::CALIBLIST_SEQUENCE);
        CFilterBase filter(CFilterBase::SPECTRA_SEQ_OP_CALIB);
        int error = 0;
        filter.SetParameter(p, error);
        ASSERT_EQ(error, 1);
        // The mean of these errors is 100 ppm, which is where the spread is measured below.
        const double errors[] = {0.0, 150.0, 150.0};
        for (unsigned s = 0; s < 3; ++s) {
            Spectrum spectrum = PeptideSpectrum(peptides, errors[s], 3u + s);
            CSpectrumDataParameter data;
            data.Set_Calibrator(spectrum.calibrator);
            filter.Filter(&spectrum.x, &spectrum.y, data, error);
        }
        CSpectraSeqFilterResult result;
        filter.GetResult(result, error);
        V x, y;
        result.Get_XValues(x);
        result.Get_YValues(y);
        // Without a reference list the spectra are only summed on the grid, 150 ppm apart;
        // with the sequence's own peaks as references they fall onto one another.
        const double spread = Spread(x, y, peptides[3] * (1 + 100e-6));
        if (recalibrating)
            EXPECT_LT(spread, 1.5 * single);
        else
            EXPECT_GT(spread, 3.0 * single);
    }
}

TEST(SpectraSeqOp, AGridFarTooFineIsNotBuilt) {
    // 1000 Da at a mass width of 1e-6 would be 1e9 grid points.
    Sequence seq(Op::WEIGHTED_AVERAGE, Op::NEAREST_POINT, 1e-6);
    // Add still expects status 1 here: the grid is left out without an error, and the empty mass
    // axis is the sign of it.
    seq.Add({1000.0, 1500.0, 2000.0}, {1.0, 2.0, 3.0});
    V gx;
    seq.Result().Get_XValues(gx);
    EXPECT_TRUE(gx.empty());
}
