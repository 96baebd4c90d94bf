// One table across every fitting strategy and fit mode: calibrants made from a known law
// are recovered, and calibrant sets that do not determine the law are refused with the
// old constants kept. Each case checks the answer, the state and the masses of the
// calibrants afterwards.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "toolbox/calibration/CalibStatus.h"
#include "toolbox/calibration/CalibrationConstants.h"
#include "toolbox/calibration/Calibrator.h"

using namespace VEXA::QUOR;

namespace {

using Values = std::vector<double>;
using Law = std::function<std::shared_ptr<CCalibrationConstants>(double curve)>;

// The order is shared by kCaseNames, by Row::expect and by the lists in Rows(). A new case goes
// before kCases and needs an entry in each of them: a row with a missing entry still compiles,
// gets the default Expect and skips the case silently. Picks and CurveOf treat an unknown case
// like EXACT.
enum Case {
    EXACT,
    ALL_EQUAL,
    TWO_OF_THREE,
    TWO_IDENTICAL,
    ONE,
    NEGATIVE_CURVE,
    ZERO_CURVE,
    kCases
};
const char* const kCaseNames[kCases] = {"exact",         "all equal", "two distinct of three",
                                        "two identical", "one",       "negative curvature",
                                        "zero curvature"};

// What the calibrants' masses are afterwards: the whole law recovered (calibrants and
// positions between them, 1e-6 relative), only the calibrants reproduced (a partial fit
// through them), the old law's masses (a refused fit), within the residual of the
// least-squares straight line (a curvature the law drops), or a case that does not apply.
enum class After { LAW, CALIBRANTS, OLD, LINE, NA };

// The defaults describe a case that does not apply, which the test leaves out before it looks at
// answer or state.
struct Expect {
    bool answer = false;
    int state = CalibStatus::OK;
    After after = After::NA;
};

constexpr Expect kLaw{true, CalibStatus::OK, After::LAW};
// One calibrant cannot fix a law of several constants, but the fit may still adjust some of them
// to pass through it; nothing is then promised between the calibrants.
constexpr Expect kThrough{true, CalibStatus::OK, After::CALIBRANTS};
constexpr Expect kRefused{false, CalibStatus::BAD_INPUT, After::OLD};
// Unlike kRefused the state stays OK, because the strategy turns the set away by its count alone
// and the constants it holds are still good.
constexpr Expect kTooFew{false, CalibStatus::OK, After::OLD}; // the strategy's own minimum
constexpr Expect kNa{};

// Picks takes positions up to 4 from raw, so a row needs at least five values.
struct Row {
    const char* name;
    Law law;   // the generating law; curve scales its curvature (1 the usual law)
    Law start; // the calibrator's constants before the fit
    int fitMode;
    Values raw; // raw values of the exact calibrants, in increasing order
    Expect expect[kCases];
};

// K is deduced as the concrete constants class, so the heap copy keeps its dynamic type behind the
// base pointer.
template <class K> std::shared_ptr<CCalibrationConstants> Share(const K& k) {
    return std::make_shared<K>(k);
}

// ---- the laws ----

CTOFCalibrationConstants TofK(double c0, double c1, double c2, int calibMode) {
    CTOFCalibrationConstants k;
    k.m_delay = 0.0;
    k.m_timebase = 1.0;
    k.c0 = c0;
    k.c1 = c1;
    k.c2 = c2;
    k.m_calibMode = calibMode;
    return k;
}
Law Tof(double c0, double c1, double c2, int calibMode) {
    // Captured by value, since the rows call the law long after Tof has returned. The curvature is
    // c2: with 0.3 the curves 1, -1 and 0 give 0.3, -0.3 and 0.
    return [=](double curve) { return Share(TofK(c0, c1, c2 * curve, calibMode)); };
}

Law Zentoq(double c0, double c1, double c2) {
    return [=](double curve) {
        CZentoqCalibrationConstants k;
        // The constants count as raw here, so the law converts with f = 1 + (25 - 22) * 2 * 1e-6 =
        // 1.000006 applied. Calibrate moves the temperature to the reference temperature, where
        // the factor is 1, so the table compares masses and not constants.
        k.Init(TofK(c0, c1, c2 * curve, 2), false,
               CZentoqCalibrationConstants::ZENTOQ_MODE_TEMPERATURE, 25.0, 22.0, 2.0);
        return Share(k);
    };
}

Law Trap(double c0, double c1, double c2, int calibMode) {
    return [=](double curve) {
        CTraplinCalibrationConstants k;
        k.c0 = c0;
        k.c1 = c1;
        k.c2 = c2 * curve;
        // The same in every trap law, so the generating law and the start of a row differ only in
        // c0, c1 and c2.
        k.m_indexPerRaw = 10.0;
        k.m_calibMode = calibMode;
        return Share(k);
    };
}

Law Linear(double c0, double c1) {
    // Without a curvature the argument has no effect; the curvature cases would only repeat the
    // exact one and are marked kNa.
    return [=](double) {
        CLinearCalibrationConstants k;
        k.c0 = c0;
        k.c1 = c1;
        return Share(k);
    };
}

// The curvature of the ICR laws is c0 (the 1/m^2 or 1/f^2 term).
Law Icr(int type, double c0, double c1, double c2, bool otherRoot = false) {
    return [=](double curve) {
        CICRCalibrationConstants k;
        k.m_calibMode = type;
        k.c0 = c0 * curve;
        k.c1 = c1;
        k.c2 = c2;
        // Each ICR row uses the same root choice in its law and its start, so the fit does not
        // have to find it.
        k.m_otherRoot = otherRoot;
        k.m_numPoints = 4096;
        k.m_rawStart = 20000.0;
        k.m_rawSpan = 480000.0;
        return Share(k);
    };
}

// The scale multiplies all seven coefficients, so the start law with 1.1 gives masses a tenth too
// high. All coefficients are positive, which makes the mass rise with the time throughout.
Law Vrek(double scale) {
    return [=](double) {
        CTOFCalibrationConstants axis = TofK(0.0, 1e6, 0.0, 2);
        Values a{0.5, 0.3, 0.2, 0.05, 0.01, 0.002, 0.0001};
        for (double& v : a)
            v *= scale;
        CVREKCalibrationConstants k;
        // Both parent masses are 1000, so the rescaling factor is 1 and the coefficients act as
        // given.
        k.Set_Data(a, 1000.0, 1.0, 400.0, axis, 1000.0, 50.0, 0, 500);
        return Share(k);
    };
}

const Values kTofTimes{27000, 32000, 37000, 42000, 47000, 52000, 60000};
const Values kScans{100, 400, 700, 1000, 1300, 1600, 2000};
const Values kPositions{100, 1500, 3000, 4500, 6000, 7500, 9000};
const Values kFrequencies{30000, 45000, 70000, 100000, 150000, 250000, 400000};
// Seven distinct times, as many as the polynomial has coefficients. They lie above the time
// correction of 50 set in Vrek: the first has t' = 60 - 50 = 10, so the square root exists.
const Values kVrekTimes{60, 100, 150, 210, 280, 360, 440};

// Expectations in case order: exact, all equal, two of three, two identical, one,
// negative curvature, zero curvature.
std::vector<Row> Rows() {
    const Law tofStart = Tof(20.0, 1.1e6, 0.25, 0);
    // Keeps c2 = 0.25 although tofLine has none: the linear rows recover that law only if this
    // leftover no longer acts on the masses after the fit.
    const Law tofStartLinear = Tof(20.0, 1.1e6, 0.25, 1);
    // A law differing from the start only in what each mode fits.
    const Law tofAll = Tof(35.0, 1.05e6, 0.3, 0);
    // Only c0 differs from the start, 35 against 20. A fit of the offset alone can then recover
    // the whole law from one calibrant, which is why that row expects kLaw even for identical
    // calibrants. tofScale does the same for c1.
    const Law tofOffset = Tof(35.0, 1.1e6, 0.25, 0);
    const Law tofScale = Tof(20.0, 1.05e6, 0.25, 0);
    // Two constants differ, so two distinct calibrants are needed and a single one gives only
    // kThrough.
    const Law tofOffsetScale = Tof(35.0, 1.05e6, 0.25, 0);
    const Law tofLine = Tof(35.0, 1.05e6, 0.0, 1);
    const Law icr01Start = Icr(0, 0.0, -10.0, 1.0e8);
    // Serves type 1 only. Type 5 starts from the same numbers but builds its own law, because the
    // type is part of the constants.
    const Law icr15Start = Icr(1, 1e8, -10.0, 1.1e8, true);
    return {
        {"TOF plain fit",
         tofAll,
         tofStart,
         0,
         kTofTimes,
         {kLaw, kRefused, kRefused, kRefused, kThrough, kLaw, kLaw}},
        {"TOF plain fit, linear law",
         tofLine,
         tofStartLinear,
         0,
         kTofTimes,
         {kLaw, kRefused, kLaw, kRefused, kThrough, kNa, kNa}},
        {"TOF mode 1 (offset)",
         tofOffset,
         tofStart,
         1,
         kTofTimes,
         {kLaw, kLaw, kLaw, kLaw, kLaw, kNa, kNa}},
        {"TOF mode 2 (scale)",
         tofScale,
         tofStart,
         2,
         kTofTimes,
         {kLaw, kLaw, kLaw, kLaw, kLaw, kNa, kNa}},
        {"TOF mode 3 (offset and scale)",
         tofOffsetScale,
         tofStart,
         3,
         kTofTimes,
         {kLaw, kRefused, kLaw, kRefused, kThrough, kNa, kNa}},
        {"TOF mode 4 (as 6 below ten points)",
         tofAll,
         tofStart,
         4,
         kTofTimes,
         {kLaw, kRefused, kRefused, kRefused, kThrough, kLaw, kLaw}},
        {"TOF mode 5",
         tofAll,
         tofStart,
         5,
         kTofTimes,
         {kLaw, kRefused, kRefused, kRefused, kThrough, kLaw, kLaw}},
        {"TOF mode 6",
         tofAll,
         tofStart,
         6,
         kTofTimes,
         {kLaw, kRefused, kRefused, kRefused, kThrough, kLaw, kLaw}},
        {"TOF mode 7",
         tofAll,
         tofStart,
         7,
         kTofTimes,
         {kLaw, kRefused, kRefused, kRefused, kThrough, kLaw, kLaw}},
        {"TOF mode 6, linear law",
         tofLine,
         tofStartLinear,
         6,
         kTofTimes,
         {kLaw, kRefused, kLaw, kRefused, kThrough, kNa, kNa}},
        {"orthogonal TOF",
         Zentoq(35.0, 1.05e6, 0.3),
         Zentoq(20.0, 1.1e6, 0.25),
         0,
         kTofTimes,
         {kLaw, kRefused, kRefused, kRefused, kThrough, kLaw, kLaw}},
        {"ion trap",
         Trap(50.0, 1.0, 2e-5, 0),
         Trap(0.0, 1.1, 0.0, 0),
         0,
         kScans,
         {kLaw, kRefused, kRefused, kRefused, kTooFew, {true, CalibStatus::OK, After::LINE}, kLaw}},
        {"ion trap, straight line",
         Trap(50.0, 1.0, 0.0, 1),
         Trap(0.0, 1.1, 0.0, 1),
         0,
         kScans,
         {kLaw, kRefused, kLaw, kRefused, kTooFew, kNa, kNa}},
        {"linear",
         Linear(100.0, 0.5),
         Linear(0.0, 1.0),
         0,
         kPositions,
         {kLaw, kRefused, kLaw, kRefused, kThrough, kNa, kNa}},
        {"ICR type 0",
         Icr(0, 0.0, -40.0, 1.2e8),
         icr01Start,
         0,
         kFrequencies,
         {kLaw, kRefused, kLaw, kTooFew, kTooFew, kNa, kNa}},
        {"ICR type 4",
         Icr(4, 0.0, -40.0, 1.2e8),
         Icr(4, 0.0, -10.0, 1.0e8),
         0,
         kFrequencies,
         {kLaw, kRefused, kLaw, kTooFew, kTooFew, kNa, kNa}},
        {"ICR type 2",
         Icr(2, 5.0, 0.01 * 4096, 0.0),
         Icr(2, 0.0, 0.012 * 4096, 0.0),
         0,
         kFrequencies,
         {kLaw, kRefused, kLaw, kTooFew, kTooFew, kNa, kNa}},
        {"ICR type 1",
         Icr(1, 3e8, -40.0, 1.2e8, true),
         icr15Start,
         0,
         kFrequencies,
         {kLaw, kRefused, kTooFew, kTooFew, kTooFew, kLaw, kLaw}},
        {"ICR type 5",
         Icr(5, 3e8, -40.0, 1.2e8, true),
         Icr(5, 1e8, -10.0, 1.1e8, true),
         0,
         kFrequencies,
         {kLaw, kRefused, kTooFew, kTooFew, kTooFew, kLaw, kLaw}},
        {"ICR type 3",
         Icr(3, 1e10, 0.5, 1.2e8),
         Icr(3, 5e9, 0.0, 1.1e8),
         0,
         kFrequencies,
         {kLaw, kRefused, kTooFew, kTooFew, kTooFew, kLaw, kLaw}},
        {"TOF/TOF",
         Vrek(1.0),
         Vrek(1.1),
         0,
         kVrekTimes,
         {kLaw, kRefused, kTooFew, kTooFew, kTooFew, kNa, kNa}},
    };
}

// The calibrants of a case: positions into the exact raw values.
std::vector<size_t> Picks(Case c, size_t n) {
    switch (c) {
    case ALL_EQUAL:
        // The parentheses matter: n copies of position 2, where braces would give the two
        // positions n and 2. The set is large enough by count but has one distinct value, so it
        // gets past a check of the count alone.
        return std::vector<size_t>(n, 2);
    case TWO_OF_THREE:
        // Three calibrants with two distinct values: enough for a law with two free constants, not
        // for one with three.
        return {1, 1, 4};
    case TWO_IDENTICAL:
        return {1, 1};
    case ONE:
        return {3};
    // The curvature cases come here too: they change the law through CurveOf and use all the
    // positions.
    default: {
        std::vector<size_t> all(n);
        for (size_t i = 0; i < n; ++i)
            all[i] = i;
        return all;
    }
    }
}

double CurveOf(Case c) {
    return c == NEGATIVE_CURVE ? -1.0 : (c == ZERO_CURVE ? 0.0 : 1.0);
}

// Relative, so a mass of 1000 may be off by 0.001. A target of 0 would demand an exact match, and
// a NaN compares false and fails.
bool Near(double value, double target) {
    return std::fabs(value - target) <= 1e-6 * std::fabs(target);
}

// The largest residual of the least-squares straight line through (x, y).
double LineResidual(const Values& x, const Values& y) {
    // Needs at least two distinct x, or sxx is 0 and the slope is lost. For (0,0), (1,1), (2,0)
    // the slope is 0 and the intercept 1/3, so the largest residual is 2/3, at the middle point.
    const double n = static_cast<double>(x.size());
    double sx = 0, sy = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        sx += x[i];
        sy += y[i];
    }
    double sxx = 0, sxy = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        sxx += (x[i] - sx / n) * (x[i] - sx / n);
        sxy += (x[i] - sx / n) * (y[i] - sy / n);
    }
    // The intercept uses b, so b has to be declared first.
    const double b = sxy / sxx, a = sy / n - b * sx / n;
    double worst = 0;
    for (size_t i = 0; i < x.size(); ++i)
        worst = std::max(worst, std::fabs(y[i] - a - b * x[i]));
    return worst;
}

} // namespace

TEST(CalibrationFitTable, EveryStrategyAndModeRecoversALawOrRefusesAndKeepsItsConstants) {
    for (const Row& row : Rows()) {
        for (int c = 0; c < kCases; ++c) {
            const Expect& expect = row.expect[c];
            if (expect.after == After::NA)
                continue;
            SCOPED_TRACE(std::string(row.name) + ", " + kCaseNames[c]);
            // The curve shapes only the generating law; the start below is always built with curve
            // 1, so the zero and negative cases begin from the usual constants.
            const CCalibrator truth(*row.law(CurveOf(static_cast<Case>(c))));
            Values raw, masses;
            for (size_t i : Picks(static_cast<Case>(c), row.raw.size())) {
                raw.push_back(row.raw[i]);
                masses.push_back(truth.RawToMass(row.raw[i]));
            }
            // A conversion that failed here would hand wrong masses to the fit, and the fit would
            // get the blame.
            ASSERT_EQ(truth.GetCalibrationError(), CalibStatus::OK);
            // An untouched twin of cal from before the fit, needed to tell whether a refused fit
            // changed the masses.
            const CCalibrator before(*row.start(1.0));
            CCalibrator cal(before);

            EXPECT_EQ(
                cal.Calibrate(static_cast<CCalibrator::ENUM_CALIB_MODE>(row.fitMode), raw, masses),
                expect.answer);
            // Read before the conversions below, which may set the state themselves and hide what
            // the fit left.
            const int state = cal.GetCalibrationError();
            EXPECT_EQ(state, expect.state) << CalibStatus::Describe(state);

            // Computed for After::LINE alone: in the other cases the raw values may all be equal,
            // and the slope would be 0 / 0.
            const double line = expect.after == After::LINE ? LineResidual(raw, masses) : 0.0;
            for (size_t i = 0; i < raw.size(); ++i) {
                const double mass = cal.RawToMass(raw[i]);
                switch (expect.after) {
                case After::OLD:
                    // Exact equality is right here: with the constants kept, both calibrators do
                    // the same arithmetic on the same numbers.
                    EXPECT_EQ(mass, before.RawToMass(raw[i])) << "calibrant " << i;
                    break;
                case After::LINE:
                    // A straight line cannot meet curved calibrants, so each may be off by as much
                    // as the worst residual of the best line, plus the usual relative tolerance.
                    EXPECT_LE(std::fabs(mass - masses[i]), line + 1e-6 * masses[i])
                        << "calibrant " << i;
                    break;
                // LAW and CALIBRANTS; NA never gets this far.
                default:
                    EXPECT_TRUE(Near(mass, masses[i]))
                        << "calibrant " << i << ": " << mass << " for " << masses[i];
                }
            }
            if (expect.after == After::LAW) {
                // Between the calibrants too: the law itself, not only its points.
                for (size_t i = 0; i + 1 < row.raw.size(); ++i) {
                    // Taken from all raw values of the row and not from the picked ones, so a law
                    // fitted on one calibrant is checked over the full range too.
                    const double between = 0.5 * (row.raw[i] + row.raw[i + 1]);
                    EXPECT_TRUE(Near(cal.RawToMass(between), truth.RawToMass(between)))
                        << "at raw " << between;
                }
            }
        }
    }
}

// With the high-precision correction on, the fits work on uncorrected masses and the law
// they leave still reproduces the precise calibrant masses.
TEST(CalibrationFitTable, FitsWithTheHighPrecisionCorrectionReproduceThePreciseMasses) {
    for (const Row& row : Rows()) {
        if (row.expect[EXACT].after != After::LAW)
            continue;
        SCOPED_TRACE(row.name);
        // Not const as in the table test, because the correction is switched on halfway: the first
        // masses, made without it, only supply its mass range.
        CCalibrator truth(*row.law(1.0));
        Values masses;
        for (double t : row.raw)
            masses.push_back(truth.RawToMass(t));
        // Both ends are searched for, since masses need not rise with the raw value, as with the
        // ICR frequencies. lo and hi point into masses, so the correction must be built before the
        // clear below.
        const auto [lo, hi] = std::minmax_element(masses.begin(), masses.end());
        const CWQHData correction({0.02, 1e-5}, 0.0, 0.0, *lo, *hi, true);
        truth.SetWQHData(correction);
        masses.clear();
        for (double t : row.raw)
            masses.push_back(truth.RawToMass(t));
        CCalibrator cal(*row.start(1.0));
        // Has to come before the fit, which takes the correction off the reference masses while
        // RawToMass adds it again. Set afterwards, it would be counted twice.
        cal.SetWQHData(correction);
        EXPECT_TRUE(
            cal.Calibrate(static_cast<CCalibrator::ENUM_CALIB_MODE>(row.fitMode), row.raw, masses));
        EXPECT_EQ(cal.GetCalibrationError(), CalibStatus::OK);
        for (size_t i = 0; i < masses.size(); ++i)
            EXPECT_TRUE(Near(cal.RawToMass(row.raw[i]), masses[i]))
                << cal.RawToMass(row.raw[i]) << " for " << masses[i];
    }
}
