/*
 * Converts between data-point index, frequency and mass with the law chosen by m_calibMode, and
 * fits that law's constants to calibrants. Mass conversions go through LawFrequency or LawMass,
 * index conversions through PositionToFrequency or FrequencyToPosition. These four hold the
 * formulas and return false when there is no result; the single-value methods turn that into an
 * error state and a fallback number. Vector forms build on the single-value ones and report the
 * state left at the end. Everything reads m_cc, so constants have to be set or fitted before a
 * conversion is meaningful.
 */
#include "toolbox/calibration/ICRCalibImp.h"

#include <cmath>

#include "toolbox/calibration/CalibStatus.h"
#include "toolbox/numerics/CentralService.h"

namespace VEXA::QUOR {

namespace {
// At or below this size c0 counts as zero in LawMass. The quadratic formula would fail there: with
// c0 = 0 and c2 > 0 its default root is (c2 - c2) / (2d) = 0 instead of c2 / (f - c1).
constexpr double kNoQuadraticTerm = 1e-32;

} // namespace

CICRCalibImp::CICRCalibImp(const CICRCalibImp& other) : CConstantsCalibImp(other) {
    CopyState(other);
}

// The mass conversions need both the flag and the state; the index conversions test the state
// alone.
bool CICRCalibImp::NotCalibrated() const {
    return !m_calibrated || m_calibError == CalibStatus::NOT_CALIBRATED;
}

// Low end of the frequency axis (F0). A m_rawFromZero of 1 overrides the stored start with 0.
double CICRCalibImp::FrequencyStart() const {
    return m_cc.m_rawFromZero == 1 ? 0.0 : m_cc.m_rawStart;
}

// ---- the laws ----

bool CICRCalibImp::LawFrequency(double m, double& f, ERRORCODES& failure) const {
    const double c0 = m_cc.c0, c1 = m_cc.c1, c2 = m_cc.c2;
    // Set before the switch so that each false return below already carries its reason.
    failure = CalibStatus::IMPOSSIBLE;
    switch (m_cc.m_calibMode) {
    case 1:
    case 5:
        f = c1 + c0 / (m * m) + c2 / m;
        break;
    case 2:
        // With N = 1000, c0 = 100 and c1 = 500, mass 350 gives f = 250 * 1000 / 500 = 500, and
        // LawMass leads back to 100 + 500 * 500 / 1000 = 350.
        f = (m - c0) * m_cc.m_numPoints / c1;
        break;
    case 3: {
        // Multiplying m = c1 + c2/f + c0/f^2 by f^2 gives (m - c1) f^2 - c2 f - c0 = 0; d is its
        // discriminant, and a negative one means no real frequency has this mass.
        const double d = c2 * c2 + 4.0 * c0 * (m - c1);
        if (d < 0.0)
            return false;
        f = (c2 + std::sqrt(d)) / (2.0 * (m - c1));
        break;
    }
    default:
        f = c2 / m - c1;
        break;
    }
    // Also catches the divisions by zero above, such as m = c1 in type 3, which yield infinity or
    // NaN.
    return std::isfinite(f);
}

bool CICRCalibImp::LawMass(double f, double& m, ERRORCODES& failure) const {
    const double c0 = m_cc.c0, c1 = m_cc.c1, c2 = m_cc.c2;
    failure = CalibStatus::NO_MASS;
    switch (m_cc.m_calibMode) {
    case 1:
    case 5:
        if (std::fabs(c0) <= kNoQuadraticTerm) {
            // f = c1 + c2/m, inverted.
            m = c2 / (f - c1);
        } else {
            // The law times m^2 is d m^2 + c2 m + c0 = 0 with d = c1 - f. For c0 = 100, c1 = 0, c2
            // = 90 and f = 10, d is -10 and the root of disc is 110: m_otherRoot gives (-90 - 110)
            // / -20 = 10, the default gives (110 - 90) / -20 = -1.
            const double d = c1 - f;
            const double disc = c2 * c2 - 4.0 * c0 * d;
            if (disc < 0.0)
                return false;
            m = m_cc.m_otherRoot ? (-c2 - std::sqrt(disc)) / (2.0 * d)
                                 : (std::sqrt(disc) - c2) / (2.0 * d);
        }
        break;
    case 2:
        m = c0 + f * c1 / m_cc.m_numPoints;
        break;
    case 3:
        // LawFrequency takes the root with +sqrt(D), which for f > 0 leads back to f just when c2
        // f + 2 c0 >= 0. Refusing the rest keeps the two directions inverse to one another. With
        // c2 = 100 and c0 = -1000, frequencies below 20 are refused.
        if (c2 * f + 2.0 * c0 < 0.0)
            return false;
        m = c0 / (f * f) + c2 / f + c1;
        break;
    default:
        m = c2 / (f + c1);
        break;
    }
    return std::isfinite(m);
}

double CICRCalibImp::MassToRaw(double mass) const {
    if (NotCalibrated()) {
        SetCalibrationError(CalibStatus::NOT_CALIBRATED);
        CQUORError::Log(1, "CICRCalibImp::MassToRaw: object not calibrated");
        return -1.0;
    }
    // The laws hold for uncorrected masses, so the correction is taken off before the law here and
    // put back after it in RawToMass.
    const double m = PreciseMassToMass(mass);
    // Written as a negation so that NaN is refused too.
    if (!(m > 0.0)) {
        SetCalibrationError(CalibStatus::NO_MASS);
        CQUORError::Log(1, "CICRCalibImp::MassToRaw: mass %g <= 0", m);
        return 0.0;
    }
    double f = 0.0;
    ERRORCODES failure = CalibStatus::OK;
    if (!LawFrequency(m, f, failure)) {
        SetCalibrationError(failure);
        CQUORError::Log(1, "CICRCalibImp::MassToRaw: no frequency for mass %g", m);
        return 0.0;
    }
    return f;
}

double CICRCalibImp::RawToMass(double raw) const {
    if (NotCalibrated()) {
        SetCalibrationError(CalibStatus::NOT_CALIBRATED);
        CQUORError::Log(1, "CICRCalibImp::RawToMass: object not calibrated");
        return 0.0;
    }
    double m = 0.0;
    ERRORCODES failure = CalibStatus::OK;
    if (!LawMass(raw, m, failure)) {
        SetCalibrationError(failure);
        CQUORError::Log(1, "CICRCalibImp::RawToMass: no mass for frequency %g", raw);
        return 0.0;
    }
    return MassToPreciseMass(m);
}

CQUORError::ERRORCODES CICRCalibImp::MassToRaw(const std::vector<double>& in,
                                               std::vector<double>& out) const {
    out.assign(in.size(), 0.0);
    // Checked once for the whole vector; otherwise the single-value form would log a line for each
    // element.
    if (NotCalibrated()) {
        SetCalibrationError(CalibStatus::NOT_CALIBRATED);
        return CalibStatus::NOT_CALIBRATED;
    }
    // A value that fails leaves 0 in its slot and the loop goes on, so the returned state speaks
    // for the whole vector and does not tell which element failed.
    for (size_t i = 0; i < in.size(); ++i)
        out[i] = MassToRaw(in[i]);
    return GetCalibrationError();
}

CQUORError::ERRORCODES CICRCalibImp::RawToMass(const std::vector<double>& in,
                                               std::vector<double>& out) const {
    if (NotCalibrated()) {
        // An uncalibrated vector call fills with -1, whereas the single-value form returns 0.
        out.assign(in.size(), -1.0);
        SetCalibrationError(CalibStatus::NOT_CALIBRATED);
        return CalibStatus::NOT_CALIBRATED;
    }
    out.resize(in.size());
    for (size_t i = 0; i < in.size(); ++i)
        out[i] = RawToMass(in[i]);
    return GetCalibrationError();
}

// ---- index placement ----

bool CICRCalibImp::PositionToFrequency(double dIndex, double& f) const {
    const double n = m_cc.m_numPoints;
    const double f0 = FrequencyStart(), w = m_cc.m_rawSpan;
    // One-based position; the last data point (N - 1) is position N.
    double p = m_indexOffset + dIndex + 1.0;
    // The upper end is clamped to the last point; an index below zero is extrapolated beyond the
    // first.
    if (p > n)
        p = n;
    switch (m_cc.m_calibMode) {
    case 0:
    case 1:
    case 3:
        // The N points span N - 1 steps, so one point would divide by zero. With F0 = 100, W = 900
        // and N = 10, index 0 is 1000, index 9 is 100 and the step is 100.
        if (!(n > 1.0))
            return false;
        f = f0 + w * (n - p) / (n - 1.0);
        return true;
    case 4:
    case 5:
        // Here the step is W/N, so one point is enough and the last point lies one step above F0.
        // With the same numbers the step is 90 and index 9 is 190.
        if (!(n > 0.0))
            return false;
        f = f0 + w * (n - p + 1.0) / n;
        return true;
    case 2:
        // Type 2 uses the index plus offset itself as its raw value.
        f = p - 1.0;
        return true;
    default:
        f = p;
        return true;
    }
}

bool CICRCalibImp::FrequencyToPosition(double f, double& dIndex) const {
    const double n = m_cc.m_numPoints;
    const double f0 = FrequencyStart(), w = m_cc.m_rawSpan;
    double v = f;
    switch (m_cc.m_calibMode) {
    case 0:
    case 1:
    case 3:
        // W is the divisor in this direction, so a zero span fails here although
        // PositionToFrequency accepts it.
        if (w == 0.0 || !(n > 1.0))
            return false;
        // Solves the axis formula for p and subtracts 1 to get a zero-based index: with F0 = 100,
        // W = 900, N = 10, f = 550 gives 10 - 0.5 * 9 - 1 = 4.5.
        v = n - (f - f0) / w * (n - 1.0) - 1.0;
        break;
    case 4:
    case 5:
        if (w == 0.0 || !(n > 0.0))
            return false;
        // The one-based shift cancels the extra step of this axis: f = 550 gives 10 - 10 * 450 /
        // 900 = 5.
        v = n - n * (f - f0) / w;
        break;
    default:
        break;
    }
    v -= m_indexOffset;
    // Frequencies off the axis are moved to its nearest end instead of failing, and NaN becomes
    // index 0.
    if (v < 0.0 || std::isnan(v))
        v = 0.0;
    if (v >= n - m_indexOffset)
        v = n - 1.0 - m_indexOffset;
    dIndex = v;
    return true;
}

double CICRCalibImp::DIndexToRaw(double dIndex) const {
    if (m_calibError == CalibStatus::NOT_CALIBRATED) {
        CQUORError::Log(1, "CICRCalibImp::DIndexToRaw: not init");
        return -1.0;
    }
    double f = 0.0;
    if (!PositionToFrequency(dIndex, f)) {
        // A missing axis is recorded as a state and returns 0, while an uninitialised object
        // returns -1.
        SetCalibrationError(CalibStatus::IMPOSSIBLE);
        CQUORError::Log(1, "CICRCalibImp::DIndexToRaw: %d points give no frequency axis",
                        m_cc.m_numPoints);
        return 0.0;
    }
    return f;
}

double CICRCalibImp::IndexToRaw(int index) const {
    return DIndexToRaw(static_cast<double>(index));
}

double CICRCalibImp::RawToDIndex(double raw) const {
    if (m_calibError == CalibStatus::NOT_CALIBRATED) {
        CQUORError::Log(1, "CICRCalibImp::RawToDIndex: not init");
        return 0.0;
    }
    double d = 0.0;
    if (!FrequencyToPosition(raw, d)) {
        SetCalibrationError(CalibStatus::IMPOSSIBLE);
        CQUORError::Log(1, "CICRCalibImp::RawToDIndex: no frequency axis (W = %g, N = %d)",
                        m_cc.m_rawSpan, m_cc.m_numPoints);
        return 0.0;
    }
    return d;
}

int CICRCalibImp::RawToIndex(double raw) const {
    if (m_calibError == CalibStatus::NOT_CALIBRATED) {
        CQUORError::Log(1, "CICRCalibImp::RawToIndex: not init");
        return 0;
    }
    double d = 0.0;
    if (!FrequencyToPosition(raw, d)) {
        SetCalibrationError(CalibStatus::IMPOSSIBLE);
        return 0;
    }
    // Adding 0.5 before the conversion rounds to the nearest point.
    int32_t index = ToIndex(d + 0.5);
    if (index < 0)
        index = 0;
    // FrequencyToPosition lets fractions past the last index stand, so rounding can step over the
    // end: with N = 10 and offset 2, 7.6 becomes 8 and is pulled back to 7.
    const int64_t limit = static_cast<int64_t>(m_cc.m_numPoints) - m_indexOffset;
    if (index >= limit)
        index = static_cast<int32_t>(limit - 1);
    return index;
}

CQUORError::ERRORCODES CICRCalibImp::DIndexToRaw(const std::vector<double>& in,
                                                 std::vector<double>& out) const {
    if (m_calibError == CalibStatus::NOT_CALIBRATED) {
        out.assign(in.size(), -1.0);
        return CalibStatus::NOT_CALIBRATED;
    }
    out.resize(in.size());
    for (size_t i = 0; i < in.size(); ++i)
        out[i] = DIndexToRaw(in[i]);
    return GetCalibrationError();
}

CQUORError::ERRORCODES CICRCalibImp::IndexToRaw(const std::vector<int>& in,
                                                std::vector<double>& out) const {
    std::vector<double> positions(in.begin(), in.end());
    return DIndexToRaw(positions, out);
}

CQUORError::ERRORCODES CICRCalibImp::RawToDIndex(const std::vector<double>& in,
                                                 std::vector<double>& out) const {
    if (m_calibError == CalibStatus::NOT_CALIBRATED) {
        out.assign(in.size(), -1.0);
        return CalibStatus::NOT_CALIBRATED;
    }
    out.resize(in.size());
    for (size_t i = 0; i < in.size(); ++i)
        out[i] = RawToDIndex(in[i]);
    return GetCalibrationError();
}

CQUORError::ERRORCODES CICRCalibImp::RawToIndex(const std::vector<double>& in,
                                                std::vector<int>& out) const {
    std::vector<double> positions;
    const ERRORCODES code = RawToDIndex(in, positions);
    // Zeros are written before the state is tested, so the output has one entry per input even
    // when the call fails.
    out.assign(in.size(), 0);
    if (code != CalibStatus::OK)
        return code;
    // The vector form truncates the fractional indices (the one-value form rounds).
    for (size_t i = 0; i < in.size(); ++i)
        out[i] = ToIndex(positions[i]);
    return code;
}

void CICRCalibImp::ApplyRawBounds(double lower, double upper) {
    if (m_calibError == CalibStatus::NOT_CALIBRATED)
        return;
    // Counts the grid points of step W/N that lie in the window and makes that the new N.
    const double f0 = FrequencyStart(), w = m_cc.m_rawSpan;
    const int32_t n = m_cc.m_numPoints;
    if (n <= 0 || w == 0.0 || !std::isfinite(lower) || !std::isfinite(upper))
        return;
    double e = lower, g = upper;
    // Orders the bounds along the direction of W, so that e to g runs the same way as the step s,
    // even for a negative span.
    if ((w > 0.0) == (e > g))
        std::swap(e, g);
    const double s = w / n;
    // First grid value past e. With F0 = 100, W = 900, N = 9 and a window of 250 to 650, s is 100,
    // first is 100 + 100 * trunc(2.5) = 300 and count is trunc(4.5) = 4. A point exactly on e is
    // left out, one exactly on g is counted.
    const double first = f0 + s * std::trunc((e - f0) / s + 1.0);
    const double count = std::trunc((g - first) / s + 1.0);
    // A window that holds no data point leaves the axis as it was.
    if (!(count >= 1.0) || count > 2147483647.0)
        return;
    m_cc.m_numPoints = static_cast<int32_t>(count);
}

// ---- constants ----

void CICRCalibImp::SetMainCalibConstants(double c0, double c1, double c2, int calibMode) {
    if (calibMode < 0 || calibMode > 5) {
        SetCalibrationError(CalibStatus::OUT_OF_RANGE);
        CQUORError::Log(1, "CICRCalibImp::SetMainCalibConstants: calibration mode %d", calibMode);
        return;
    }
    m_cc.c0 = c0;
    m_cc.c1 = c1;
    m_cc.c2 = c2;
    m_cc.m_calibMode = calibMode;
    // NOT_CALIBRATED is absent from this list, so setting the main constants does not by itself
    // make an uncalibrated object usable.
    if (CalibStatus::OneOf(m_calibError,
                           {CalibStatus::OK, CalibStatus::IMPOSSIBLE, CalibStatus::INVALID}))
        m_calibError = m_cc.CheckCalibData();
}

// ---- fit ----

void CICRCalibImp::ChooseRoot(const std::vector<double>& frequencies,
                              const std::vector<double>& masses) {
    // Root of the summed squared mass errors under one root choice. It writes the choice into m_cc
    // because LawMass reads it there, so the trial constants must already be in m_cc. A frequency
    // without a mass counts as mass 0, which charges the full calibrant mass as error.
    auto spread = [&](bool otherRoot) {
        m_cc.m_otherRoot = otherRoot;
        double sum = 0.0;
        for (size_t i = 0; i < frequencies.size(); ++i) {
            double m = 0.0;
            ERRORCODES failure = CalibStatus::OK;
            if (!LawMass(frequencies[i], m, failure))
                m = 0.0;
            sum += (m - masses[i]) * (m - masses[i]);
        }
        return std::sqrt(sum);
    };
    const double s1 = spread(true);
    const double s0 = spread(false);
    // Needed after both trials, as the last one left the flag false. A tie, such as when c0 is
    // negligible, keeps the default root.
    m_cc.m_otherRoot = s1 < s0;
}

bool CICRCalibImp::Calibrate(const std::vector<double>& raw, const std::vector<double>& refMasses) {
    const char* const operation = "CICRCalibImp::Calibrate";
    const int type = m_cc.m_calibMode;
    // Each type fits its own law: types 0, 1, 4 and 5 convert with f = c2/m - c1 or
    // f = c1 + c0/m^2 + c2/m, so they fit f over 1/m; type 2 is the straight line
    // m = c0 + f c1/N in f; type 3 is m = c1 + c2/f + c0/f^2 in 1/f.
    const bool overInverseMass = type == 0 || type == 1 || type == 4 || type == 5;
    // Surplus values in the longer vector are ignored.
    const size_t n = std::min(raw.size(), refMasses.size());
    std::vector<double> frequencies, references, masses, x, y;
    for (size_t i = 0; i < n; ++i) {
        // A point without a positive frequency is dropped quietly, but a calibrant mass that is
        // not positive refuses the whole fit. All the vectors grow together, so their indices stay
        // aligned with the residuals.
        if (!(raw[i] > 0.0))
            continue;
        const double m = PreciseMassToMass(refMasses[i]);
        if (!(m > 0.0))
            return RefuseFit(operation, "a calibrant mass that cannot exist under the ICR law");
        frequencies.push_back(raw[i]);
        references.push_back(refMasses[i]);
        masses.push_back(m);
        x.push_back(overInverseMass ? 1.0 / m : (type == 2 ? raw[i] : 1.0 / raw[i]));
        y.push_back(overInverseMass ? raw[i] : m);
    }
    const int usable = static_cast<int>(x.size());
    const bool linear = type == 0 || type == 2 || type == 4;
    const bool quadratic = type == 1 || type == 3 || type == 5;
    CCentralService service;
    // The fit works on a copy, so the early returns below leave m_cc unchanged.
    CICRCalibrationConstants fitted(m_cc);
    std::vector<double> residuals(x.size());
    if (linear && usable >= 3) {
        double a = 0.0, b = 0.0, corr = 0.0;
        if (service.DoLinearRegression(x, y, &a, &b, &corr) != CalibStatus::OK)
            return RefuseFit(operation, "the regression is singular for these calibrants");
        for (size_t i = 0; i < x.size(); ++i)
            residuals[i] = y[i] - (a + b * x[i]);
        if (type == 2) {
            if (m_cc.m_numPoints <= 0)
                return RefuseFit(operation, "the locked law needs the number of data points");
            fitted.c0 = a;
            // The fitted slope is c1/N, so a slope of 0.5 with N = 1000 gives c1 = 500.
            fitted.c1 = b * m_cc.m_numPoints;
        } else {
            fitted.c0 = 0.0;
            // The law subtracts c1, so it is the negated intercept.
            fitted.c1 = -a;
            fitted.c2 = b;
        }
    } else if (quadratic && usable >= 4) {
        double a0 = 0.0, a1 = 0.0, a2 = 0.0;
        if (service.DoQuadraticRegression(x, y, &a0, &a1, &a2) != CalibStatus::OK)
            return RefuseFit(operation, "the regression is singular for these calibrants");
        for (size_t i = 0; i < x.size(); ++i)
            residuals[i] = y[i] - (a0 + a1 * x[i] + a2 * x[i] * x[i]);
        // The constants are not numbered by power: c1 is the constant term, c2 the linear and c0
        // the quadratic one.
        fitted.c1 = a0;
        fitted.c2 = a1;
        fitted.c0 = a2;
    } else {
        const char* method = (type == 0 || type == 4) ? "cal2 method requires at least 3 points"
                             : (type == 1 || type == 5)
                                 ? "cal3 method requires at least 4 points"
                                 : "calLOCK method requires at least 4 points";
        CQUORError::Log(1,
                        "CICRCalibImp: Not enough points selected (%d) to perform calibration.\n"
                        "    %s.\n",
                        usable, method);
        return false;
    }
    if (!std::isfinite(fitted.c0) || !std::isfinite(fitted.c1) || !std::isfinite(fitted.c2))
        return RefuseFit(operation, "the calibration points do not determine the constants");
    // These types have two mass roots. ChooseRoot works on m_cc, so the fitted constants are put
    // there for the trial, and the old ones come back before CommitFit decides.
    if (type == 1 || type == 5) {
        const CICRCalibrationConstants before(m_cc);
        m_cc = fitted;
        ChooseRoot(frequencies, masses);
        fitted = m_cc;
        m_cc = before;
    }
    // Residuals are in the unit of y, which is frequency for the fits over 1/m and mass for types
    // 2 and 3.
    if (!CommitFit(m_cc, fitted, overInverseMass ? FitSpace::Raw : FitSpace::Mass, frequencies,
                   references, residuals, operation))
        return false;
    // Runs after the commit, so a refused fit cannot mark the object as calibrated.
    if (m_calibError == CalibStatus::NOT_CALIBRATED)
        m_calibError = CalibStatus::OK;
    if (CalibStatus::OneOf(m_calibError,
                           {CalibStatus::OK, CalibStatus::NOT_CALIBRATED, CalibStatus::INVALID}))
        m_calibError = m_cc.CheckCalibData();
    return true;
}

} // namespace VEXA::QUOR
