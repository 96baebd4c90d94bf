/*
 * Converts raw values to fragment masses and back by putting a polynomial in the square root of
 * the apparent mass on top of an inner TOF calibrator. Forward, the inner calibrator gives the
 * apparent mass, Law turns it into the fragment mass and MassToPreciseMass finishes; backward, the
 * law is inverted numerically before the inner calibrator runs. Law reads the range and end slopes
 * that FitRange derives from the constants, so InstallCurrent refreshes them when a new set
 * arrives.
 */
#include "toolbox/calibration/PSDCalibImp.h"

#include "toolbox/calibration/CalibStatus.h"

#include <cmath>
#include <utility>

namespace VEXA::QUOR {

namespace {
constexpr int kMaxNewtonSteps = 100;

bool SameSign(double a, double b) {
    return (a < 0.0) == (b < 0.0);
}

// The end of the integer walk of the monotonicity checks: trunc(upper) - 2, or -1 when
// trunc(upper) is 0.
int32_t WalkEnd(double upper) {
    const int32_t t = ToIndex(upper);
    // The walks compare i with i + 1 for i below this end: for upper 1000.7 it is 998, and the
    // last pair is 997 and 998. The clamp keeps t - 2 from overflowing.
    return t == 0 ? -1 : (t <= INT32_MIN + 2 ? INT32_MIN : t - 2);
}
} // namespace

// ---- the apparent-to-fragment law ----

bool CPSDCalibImp::Polynomial(double x, double& value) const {
    value = 0.0;
    const std::vector<double>& d = m_cc.m_coefficients;
    if (x < 0.0 || d.empty())
        return false;
    const double s = std::sqrt(x);
    // Horner's scheme from the highest coefficient down: d = 1, 2, 3 at x = 4 has s = 2 and runs
    // through 3, 8 and 17.
    for (size_t i = d.size(); i-- > 0;)
        value = value * s + d[i];
    return true;
}

bool CPSDCalibImp::PolynomialSlope(double x, double& slope) const {
    slope = 0.0;
    const std::vector<double>& d = m_cc.m_coefficients;
    // Written as a negated comparison so that NaN is refused too; the limit keeps the division by
    // 2 s away from zero.
    if (!(x > 1e-32) || d.empty())
        return false;
    // d/dx P(sqrt(x)) = P'(s) / (2 s), the sum of (i/2) d_i x^((i-2)/2).
    const double s = std::sqrt(x);
    double ds = 0.0;
    for (size_t i = d.size(); i-- > 1;)
        ds = ds * s + static_cast<double>(i) * d[i];
    slope = ds / (2.0 * s);
    return true;
}

double CPSDCalibImp::Law(double x) const {
    double value = 0.0;
    if (x < m_polyLower) {
        Polynomial(m_polyLower, value);
        return value + (x - m_polyLower) * m_slopeBelow;
    }
    if (x > m_polyUpper) {
        Polynomial(m_polyUpper, value);
        return value + (x - m_polyUpper) * m_slopeAbove;
    }
    Polynomial(x, value);
    return value;
}

double CPSDCalibImp::LawSlope(double x) const {
    if (x < m_polyLower)
        return m_slopeBelow;
    if (x > m_polyUpper)
        return m_slopeAbove;
    double slope = 0.0;
    PolynomialSlope(x, slope);
    return slope;
}

double CPSDCalibImp::AppMassToMass(double appMass) const {
    return Law(appMass);
}

CQUORError::ERRORCODES CPSDCalibImp::AppMassToMass(std::vector<double>& inOut) const {
    for (double& v : inOut)
        v = Law(v);
    return GetCalibrationError();
}

double CPSDCalibImp::MassToAppMass(double mass) const {
    return MassToAppMass(mass, false, 0.5 * (m_polyLower + m_polyUpper));
}

CQUORError::ERRORCODES CPSDCalibImp::MassToAppMass(std::vector<double>& inOut) const {
    // The conversion is in place, so inOut[i - 1] is already an apparent mass and serves as the
    // start value for the next one, which pays off when neighbouring masses are close.
    for (size_t i = 0; i < inOut.size(); ++i)
        inOut[i] = i == 0 ? MassToAppMass(inOut[i]) : MassToAppMass(inOut[i], true, inOut[i - 1]);
    return GetCalibrationError();
}

// Tries plain Newton from the start value if asked, then falls back to Newton steps kept inside a
// bracket from lo to hi, with bisection as the substitute. The tolerance is relative: for mass
// 1000 the residual must fall to 1e-7.
double CPSDCalibImp::MassToAppMass(double mass, bool useStart, double start) const {
    double lo = m_dataLower, hi = m_dataUpper;
    const double tolerance = 1e-10 * std::fabs(mass);
    if (!(start >= lo && start <= hi))
        start = 0.5 * (lo + hi);
    double gLo = Law(lo) - mass;
    const double gHi = Law(hi) - mass;
    auto step = [&](double x, double r) {
        const double slope = LawSlope(x);
        return std::fabs(slope) > 1e-18 ? r / slope : 0.0;
    };

    bool stepped = false;
    if (useStart) {
        double x = start;
        for (int n = 0; n <= kMaxNewtonSteps; ++n) {
            const double r = Law(x) - mass;
            if (std::fabs(r) <= tolerance)
                return x;
            const double dx = step(x, r);
            if (dx == 0.0)
                break;
            x -= dx;
            stepped = true;
            if (!(x > lo && x < hi))
                break;
        }
    }
    // No root inside the data range: the end that comes closest.
    if (gLo != 0.0 && gHi != 0.0 && SameSign(gLo, gHi))
        return std::fabs(gHi) <= std::fabs(gLo) ? hi : lo;
    // If Newton took no step, the bracket is halved once here, so the search below starts at a
    // quarter point instead of the middle: 250 or 750 for a range of 0 to 1000.
    if (!stepped) {
        const double mid = 0.5 * (lo + hi);
        const double g = Law(mid) - mass;
        if (SameSign(g, gLo)) {
            lo = mid;
            gLo = g;
        } else {
            hi = mid;
        }
    }
    double x = 0.5 * (lo + hi);
    for (int n = 0; n < kMaxNewtonSteps; ++n) {
        const double r = Law(x) - mass;
        if (std::fabs(r) <= tolerance)
            break;
        // The end whose residual has the same sign as r moves to x, so the sign change stays
        // between lo and hi.
        if (SameSign(r, gLo)) {
            lo = x;
            gLo = r;
        } else {
            hi = x;
        }
        const double dx = step(x, r);
        double next = x - dx;
        if (dx == 0.0 || !(next > lo && next < hi))
            next = 0.5 * (lo + hi);
        if (next == x)
            break;
        x = next;
    }
    return x;
}

// ---- range of the polynomial ----

bool CPSDCalibImp::CheckMonotonicity(double parent, double a, double b) const {
    // Compares the ends first, then neighbouring whole numbers, then the slopes at the parent and
    // both ends. Equal neighbours pass, and so does a point where the slope cannot be evaluated,
    // since it is then 0.
    double va = 0.0, vb = 0.0;
    Polynomial(a, va);
    Polynomial(b, vb);
    if (!(vb > va))
        return false;
    const int32_t end = WalkEnd(b);
    double previous = 0.0;
    int32_t i = ToIndex(a + 1.0);
    if (i < end)
        Polynomial(static_cast<double>(i), previous);
    for (; i < end; ++i) {
        double next = 0.0;
        Polynomial(static_cast<double>(i) + 1.0, next);
        if (previous > next)
            return false;
        previous = next;
    }
    for (double x : {parent, a, b}) {
        double slope = 0.0;
        PolynomialSlope(x, slope);
        if (slope < 0.0)
            return false;
    }
    return true;
}

void CPSDCalibImp::FitRange() {
    // The range limits are converted without an index offset; the offset goes back right after, or
    // later conversions through m_inner would be shifted.
    m_inner.SetIndexOffset(0);
    const double first = m_inner.DIndexToMass(m_cc.m_rangeFirst);
    const double last = m_inner.DIndexToMass(m_cc.m_rangeLast);
    m_inner.SetIndexOffset(m_indexOffset);
    // The 0.001 margin can push a first mass near zero below it; the absolute value keeps the data
    // range non-negative, while the polynomial range keeps the sign.
    m_dataLower = std::fabs(first - 0.001);
    m_dataUpper = std::fabs(last + 0.001);
    m_polyLower = first - 0.001;
    m_polyUpper = last + 0.001;
    if (!(m_cc.m_uReference > 1e-12))
        return;

    // Where the polynomial is not monotone over the data range, the range is fitted around
    // the parent mass instead.
    const double parent = m_cc.m_mParent;
    double slope = 0.0;
    PolynomialSlope(parent, slope);
    // With a parent of 1000 the range starts as 800 to 1000 and its lower end goes down in steps
    // of 50, to 600 at most; only after all four steps hold does the upper end grow, to 1200 at
    // most. A parent slope of zero or less keeps the full range.
    if (!CheckMonotonicity(parent, m_polyLower, m_polyUpper) && slope > 0.0) {
        double lower = 0.8 * parent;
        int held = 0;
        if (CheckMonotonicity(parent, lower, parent)) {
            for (; held < 4; ++held) {
                const double candidate = lower - 0.05 * parent;
                if (!CheckMonotonicity(parent, candidate, parent))
                    break;
                lower = candidate;
            }
        }
        double upper = parent;
        if (held == 4) {
            for (int k = 0; k < 4; ++k) {
                const double candidate = upper + 0.05 * parent;
                if (!CheckMonotonicity(parent, lower, candidate))
                    break;
                upper = candidate;
            }
        }
        m_polyLower = lower;
        m_polyUpper = upper;
    }
    // The slopes are sampled just inside the ends. Where one cannot be evaluated it becomes 0, so
    // the law runs flat beyond that end.
    PolynomialSlope(m_polyLower + 1e-6, m_slopeBelow);
    PolynomialSlope(m_polyUpper - 1e-6, m_slopeAbove);
}

CQUORError::ERRORCODES CPSDCalibImp::CheckCalibData() const {
    const ERRORCODES own = m_cc.CheckCalibData();
    if (own != CalibStatus::OK)
        return own;
    // Law is checked instead of the bare polynomial, so the straight continuations count too; this
    // needs the range FitRange has set.
    if (!(Law(m_dataUpper) > Law(m_dataLower)))
        return CalibStatus::INVALID;
    const int32_t end = WalkEnd(m_dataUpper);
    for (int32_t i = ToIndex(m_dataLower + 1.0); i < end; ++i)
        if (Law(static_cast<double>(i)) > Law(static_cast<double>(i) + 1.0))
            return CalibStatus::INVALID;
    return CalibStatus::OK;
}

// ---- conversions ----

double CPSDCalibImp::RawToMass(double raw) const {
    if (!m_calibrated) {
        SetCalibrationError(CalibStatus::NOT_CALIBRATED);
        CQUORError::Log(1, "CPSDCalibImp::RawToMass: object not calibrated");
        return 0.0;
    }
    if (m_cc.m_tofConstants.c1 == 0.0) {
        SetCalibrationError(CalibStatus::IMPOSSIBLE);
        CQUORError::Log(1, "CPSDCalibImp::RawToMass: m_cc.c1 = 0");
        return 0.0;
    }
    const double appMass = m_inner.RawToMass(raw);
    TakeInnerState();
    return MassToPreciseMass(Law(appMass));
}

double CPSDCalibImp::MassToRaw(double mass) const {
    if (!m_calibrated) {
        SetCalibrationError(CalibStatus::NOT_CALIBRATED);
        CQUORError::Log(1, "CPSDCalibImp::MassToRaw: object not calibrated");
        return 0.0;
    }
    const double raw = m_inner.MassToRaw(MassToAppMass(PreciseMassToMass(mass)));
    TakeInnerState();
    return raw;
}

CQUORError::ERRORCODES CPSDCalibImp::RawToMass(const std::vector<double>& in,
                                               std::vector<double>& out) const {
    if (!m_calibrated) {
        SetCalibrationError(CalibStatus::NOT_CALIBRATED);
        return CalibStatus::NOT_CALIBRATED;
    }
    // An earlier error stops the list conversion before out is written; the single-value version
    // does not look at it.
    if (GetCalibrationError() != CalibStatus::OK)
        return GetCalibrationError();
    m_inner.RawToMass(in, out);
    TakeInnerState();
    AppMassToMass(out);
    MassToPreciseMass(out);
    return GetCalibrationError();
}

CQUORError::ERRORCODES CPSDCalibImp::MassToRaw(const std::vector<double>& in,
                                               std::vector<double>& out) const {
    if (!m_calibrated) {
        SetCalibrationError(CalibStatus::NOT_CALIBRATED);
        return CalibStatus::NOT_CALIBRATED;
    }
    std::vector<double> appMasses;
    PreciseMassToMass(in, appMasses);
    m_calibError = MassToAppMass(appMasses);
    m_calibError = m_inner.MassToRaw(appMasses, out);
    return GetCalibrationError();
}

bool CPSDCalibImp::Calibrate(const std::vector<double>& /*raw*/,
                             const std::vector<double>& /*refMasses*/) {
    SetCalibrationError(CalibStatus::NOT_CALIBRATED);
    CQUORError::Log(1, "CPSDCalibImp::Calibrate: NO IMPLEMENTATION of Calibrate");
    return false;
}

// ---- constants ----

void CPSDCalibImp::InstallCurrent(std::initializer_list<ERRORCODES> recheck) {
    // The order matters: FitRange converts the range limits through m_inner, and CheckCalibData
    // reads the range and slopes FitRange sets.
    m_inner.SetCalibConstants(m_cc.m_tofConstants);
    FitRange();
    if (CalibStatus::OneOf(m_calibError, recheck)) {
        m_calibError = CheckCalibData();
        // A law that falls inside the data range stays invalid whatever the TOF law is.
        if (m_calibError == CalibStatus::OK)
            m_calibError = m_cc.m_tofConstants.CheckCalibData();
    }
}

void CPSDCalibImp::SetCalibConstants(const CCalibrationConstants& constants) {
    CCalibratorImp::SetCalibConstants(constants);
    // For constants of another class the cast throws bad_cast before m_cc and the inner calibrator
    // change.
    m_cc = dynamic_cast<const CPSDCalibrationConstants&>(constants);
    InstallCurrent({CalibStatus::OK, CalibStatus::NOT_CALIBRATED, CalibStatus::IMPOSSIBLE,
                    CalibStatus::INVALID});
    m_calibrated = true;
}

} // namespace VEXA::QUOR
