#include "toolbox/calibration/TOFCalibImp.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <typeinfo>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "toolbox/calibration/CalibStatus.h"
#include "toolbox/numerics/CentralService.h"
#include "toolbox/numerics/Conditioning.h"
#include "toolbox/numerics/WeightedPolynomialFit.h"

namespace VEXA::QUOR {

namespace {
constexpr double kE12 = 1e12;
// Below this the quadratic term does not count and the law is taken as linear in sqrt(m).
constexpr double kLinearLaw = 1e-32;

double Sign(double v) {
    return v < 0.0 ? -1.0 : 1.0;
}

// The law's arithmetic, shared by the single and the block conversions so that both give
// the same doubles. The single conversions and the vectors write the scale differently
// (a * 1e12 / c1 against a * (1e12 / c1), c1 * 1e-12 d^2 against (c1 * 1e-12) d^2): the
// last bits differ, and each keeps its own form.
//
// Written once for a double and for the compiler's two-double vector type, which the block
// forms run two values at a time: each lane goes through the same operations in the same
// order as the double (sqrt, division, products and sums are each correctly rounded in
// either), so a lane's result is the double's bit for bit.

inline double Abs(double v) {
    return std::fabs(v);
}
inline double SignOf(double v) {
    return Sign(v);
}
inline double Sqrt(double v) {
    return std::sqrt(v);
}
inline bool AllPositive(double v) {
    return v > 0.0;
}

#if defined(__SSE2__)
#define QUOR_CALIBRATION_PAIRS 1
typedef double Pair __attribute__((vector_size(16)));
typedef long long PairBits __attribute__((vector_size(16)));

inline Pair Abs(Pair v) {
    return (Pair)((PairBits)v & (PairBits){INT64_MAX, INT64_MAX});
}
// 1 with the sign bit of v < 0, as Sign gives it (-0 and NaN are 1).
inline Pair SignOf(Pair v) {
    const PairBits negative = (PairBits)(v < (Pair){0.0, 0.0});
    return (Pair)((PairBits)(Pair){1.0, 1.0} | (negative & (PairBits){INT64_MIN, INT64_MIN}));
}
inline Pair Sqrt(Pair v) {
    return _mm_sqrt_pd(v);
}
inline bool AllPositive(Pair v) {
    const PairBits positive = (PairBits)(v > (Pair){0.0, 0.0});
    return positive[0] && positive[1];
}
inline Pair Load(const double* p, Pair) {
    Pair v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void Store(double* p, Pair v) {
    std::memcpy(p, &v, sizeof v);
}
inline Pair Indices(int64_t first, Pair) {
    return (Pair){static_cast<double>(first), static_cast<double>(first + 1)};
}
#endif

inline double Load(const double* p, double) {
    return *p;
}
inline void Store(double* p, double v) {
    *p = v;
}
inline double Indices(int64_t first, double) {
    return static_cast<double>(first);
}

// Calls step(i, lane) for i = 0, 1, ... < n: two values at a time (lane a Pair) while two
// remain where Pairs is set and the compiler has the type, one at a time (lane a double)
// otherwise. False as soon as a step answers false.
template <bool Pairs, class Step> bool ForLanes(size_t n, Step step) {
    size_t i = 0;
#if defined(QUOR_CALIBRATION_PAIRS)
    if constexpr (Pairs)
        for (; i + 2 <= n; i += 2)
            if (!step(i, Pair{}))
                return false;
#endif
    for (; i < n; ++i)
        if (!step(i, 0.0))
            return false;
    return true;
}

// Flight time of a mass (single form).
template <class T> inline T TimeOfMass(T m, double c0, double c1, double c2) {
    const T a = Abs(m);
    return c0 + a * c2 + SignOf(m) * Sqrt(a * kE12 / c1);
}

// Mass of the time difference d = t - c0 under the linear law (single form).
template <class T> inline T LinearMass(T d, double c1) {
    return SignOf(d) * c1 * d * d * 1e-12;
}

// The root of c2 x^2 + a x - d = 0 that is continuous in c2, written without
// cancellation, with a = sqrt(1e12 / c1); x = sqrt(m), negative for times before c0.
// False when the discriminant is not positive.
template <class T> inline bool RootMass(T d, double a, double c2, T& mass) {
    const T discriminant = a * a + 4.0 * c2 * d;
    if (!AllPositive(discriminant))
        return false;
    const T x = 2.0 * d / (a + Sqrt(discriminant));
    mass = SignOf(x) * x * x;
    return true;
}

// An index position less the index offset, saturated like every index of the calibrator.
int32_t LessOffset(int32_t index, int32_t offset) {
    const int64_t v = static_cast<int64_t>(index) - offset;
    if (v > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}
} // namespace

CTOFCalibImp::CTOFCalibImp(const CTOFCalibImp& other) : CConstantsCalibImp(other) {
    CopyState(other);
}

CTOFCalibImp& CTOFCalibImp::operator=(const CTOFCalibImp& other) {
    if (this != &other) {
        SetVariables(other);
        AssignConstants(other);
        CopyState(other);
    }
    return *this;
}

// ---- mass and time ----

double CTOFCalibImp::MassToRaw(double mass) const {
    if (!m_calibrated) {
        SetCalibrationError(CalibStatus::NOT_CALIBRATED);
        CQUORError::Log(1, "CTOFCalibImp::MassToRaw: object not calibrated");
        return 0.0;
    }
    // A negative c1 has no root to take; it is refused like 0.
    if (!(m_cc.c1 > 0.0)) {
        SetCalibrationError(CalibStatus::IMPOSSIBLE);
        CQUORError::Log(1, "CTOFCalibImp::MassToRaw: m_cc.c1 = %g", m_cc.c1);
        return 0.0;
    }
    return TimeOfMass(PreciseMassToMass(mass), m_cc.c0, m_cc.c1, m_cc.c2);
}

CQUORError::ERRORCODES CTOFCalibImp::MassToRaw(const std::vector<double>& in,
                                               std::vector<double>& out) const {
    if (!m_calibrated) {
        SetCalibrationError(CalibStatus::NOT_CALIBRATED);
        CQUORError::Log(1, "CTOFCalibImp::MassToRaw: object not calibrated");
        return CalibStatus::NOT_CALIBRATED;
    }
    if (!(m_cc.c1 > 0.0)) {
        SetCalibrationError(CalibStatus::IMPOSSIBLE);
        CQUORError::Log(1, "CTOFCalibImp::MassToRaw: m_cc.c1 = %g", m_cc.c1);
        return CalibStatus::IMPOSSIBLE;
    }
    out = in;
    PreciseMassToMass(out);
    const double scale = kE12 / m_cc.c1, c0 = m_cc.c0, c2 = m_cc.c2;
    for (double& v : out) {
        const double a = std::fabs(v);
        v = c0 + a * c2 + Sign(v) * std::sqrt(a * scale);
    }
    return CalibStatus::OK;
}

double CTOFCalibImp::RawToMass(double raw) const {
    if (!m_calibrated) {
        SetCalibrationError(CalibStatus::NOT_CALIBRATED);
        CQUORError::Log(1, "CTOFCalibImp::RawToMass: object not calibrated");
        return 0.0;
    }
    if (!(m_cc.c1 > 0.0)) {
        SetCalibrationError(CalibStatus::IMPOSSIBLE);
        CQUORError::Log(1, "CTOFCalibImp::RawToMass: m_cc.c1 = %g", m_cc.c1);
        return 0.0;
    }
    const double d = raw - m_cc.c0;
    double mass = 0.0;
    if (std::fabs(m_cc.c2) < kLinearLaw) {
        mass = LinearMass(d, m_cc.c1);
    } else if (!RootMass(d, std::sqrt(kE12 / m_cc.c1), m_cc.c2, mass)) {
        SetCalibrationError(CalibStatus::IMPOSSIBLE);
        CQUORError::Log(1,
                        "CTOFCalibImp::RawToMass: discriminant <= 0 (c0 = %g, c1 = %g, c2 = %g, "
                        "raw = %g, timebase = %g, delay = %g)",
                        m_cc.c0, m_cc.c1, m_cc.c2, raw, m_cc.m_timebase, m_cc.m_delay);
        return 0.0;
    }
    return MassToPreciseMass(mass);
}

CQUORError::ERRORCODES CTOFCalibImp::RawToMass(const std::vector<double>& in,
                                               std::vector<double>& out) const {
    if (!m_calibrated) {
        SetCalibrationError(CalibStatus::NOT_CALIBRATED);
        CQUORError::Log(1, "CTOFCalibImp::RawToMass: object not calibrated");
        return CalibStatus::NOT_CALIBRATED;
    }
    const double b = m_cc.c1 * 1e-12;
    if (!(b > 0.0)) {
        SetCalibrationError(CalibStatus::IMPOSSIBLE);
        CQUORError::Log(1, "CTOFCalibImp::RawToMass: m_cc.c1 = %g", m_cc.c1);
        return CalibStatus::IMPOSSIBLE;
    }
    out.resize(in.size());
    const double c0 = m_cc.c0;
    if (std::fabs(m_cc.c2) < kLinearLaw) {
        for (size_t i = 0; i < in.size(); ++i) {
            const double d = in[i] - c0;
            out[i] = Sign(d) * b * d * d;
        }
    } else {
        const double a = std::sqrt(1.0 / b);
        for (size_t i = 0; i < in.size(); ++i) {
            double mass = 0.0;
            if (!RootMass(in[i] - c0, a, m_cc.c2, mass)) {
                SetCalibrationError(CalibStatus::IMPOSSIBLE);
                mass = 0.0;
            }
            out[i] = mass;
        }
    }
    MassToPreciseMass(out);
    return CalibStatus::OK;
}

// ---- blocks ----

// The block forms check once what the single conversions check per value (calibrated,
// c1 > 0, whether the precise-mass correction applies) and leave the loops only the law.

template <class Loop> bool CTOFCalibImp::WithPrecision(bool toPrecise, Loop loop) const {
    // Two values at a time only without the correction, which is one value's arithmetic.
    if (!PreciseCorrectionApplies())
        return loop(std::true_type{}, [](auto v) { return v; });
    if (toPrecise)
        return loop(std::false_type{}, [this](double v) { return MassToPreciseMass(v); });
    return loop(std::false_type{}, [this](double v) { return PreciseMassToMass(v); });
}

bool CTOFCalibImp::MassToRawBlock(const double* in, double* out, size_t n) const {
    if (!m_calibrated || !(m_cc.c1 > 0.0))
        return false;
    const double c0 = m_cc.c0, c1 = m_cc.c1, c2 = m_cc.c2;
    return WithPrecision(false, [&](auto pairs, auto fromPrecise) {
        return ForLanes<decltype(pairs)::value>(n, [&](size_t i, auto lane) {
            Store(out + i, TimeOfMass(fromPrecise(Load(in + i, lane)), c0, c1, c2));
            return true;
        });
    });
}

bool CTOFCalibImp::RawToMassBlock(const double* in, double* out, size_t n) const {
    if (!m_calibrated || !(m_cc.c1 > 0.0))
        return false;
    const double c0 = m_cc.c0, c1 = m_cc.c1, c2 = m_cc.c2;
    if (std::fabs(c2) < kLinearLaw)
        return WithPrecision(true, [&](auto pairs, auto toPrecise) {
            return ForLanes<decltype(pairs)::value>(n, [&](size_t i, auto lane) {
                Store(out + i, toPrecise(LinearMass(Load(in + i, lane) - c0, c1)));
                return true;
            });
        });
    const double a = std::sqrt(kE12 / c1);
    return WithPrecision(true, [&](auto pairs, auto toPrecise) {
        return ForLanes<decltype(pairs)::value>(n, [&](size_t i, auto lane) {
            decltype(lane) mass{};
            // A discriminant that is not positive is recorded by the single conversion.
            if (!RootMass(Load(in + i, lane) - c0, a, c2, mass))
                return false;
            Store(out + i, toPrecise(mass));
            return true;
        });
    });
}

bool CTOFCalibImp::IndexRangeToMass(int first, size_t n, double* out) const {
    const double b = m_cc.c1 * 1e-12;
    if (!m_calibrated || !(b > 0.0))
        return false;
    // The vector IndexToRaw's arithmetic for the indices, then the vector RawToMass's.
    const double timebase = m_cc.m_timebase, delay = m_cc.m_delay;
    const double offset = m_indexOffset, c0 = m_cc.c0, c2 = m_cc.c2;
    const auto raw = [&](size_t i, auto lane) {
        return timebase * (Indices(first + static_cast<int64_t>(i), lane) + offset) + delay;
    };
    if (std::fabs(c2) < kLinearLaw)
        return WithPrecision(true, [&](auto pairs, auto toPrecise) {
            return ForLanes<decltype(pairs)::value>(n, [&](size_t i, auto lane) {
                const auto d = raw(i, lane) - c0;
                Store(out + i, toPrecise(SignOf(d) * b * d * d));
                return true;
            });
        });
    const double a = std::sqrt(1.0 / b);
    return WithPrecision(true, [&](auto pairs, auto toPrecise) {
        return ForLanes<decltype(pairs)::value>(n, [&](size_t i, auto lane) {
            decltype(lane) mass{};
            if (!RootMass(raw(i, lane) - c0, a, c2, mass))
                return false;
            Store(out + i, toPrecise(mass));
            return true;
        });
    });
}

bool CTOFCalibImp::SameBlockLaw(const CCalibratorImp& other) const {
    if (typeid(other) != typeid(*this))
        return false;
    const auto& law = static_cast<const CTOFCalibImp&>(other);
    // The blocks of a law without the precise-mass correction read these and nothing else;
    // the correction's function is not compared, so a law that applies it is never the same.
    const auto bits = [](const CTOFCalibImp& c) {
        return std::array<double, 5>{c.m_cc.c0, c.m_cc.c1, c.m_cc.c2, c.m_cc.m_timebase,
                                     c.m_cc.m_delay};
    };
    const std::array<double, 5> mine = bits(*this), theirs = bits(law);
    return m_calibrated && law.m_calibrated && !PreciseCorrectionApplies() &&
           !law.PreciseCorrectionApplies() && m_indexOffset == law.m_indexOffset &&
           std::memcmp(mine.data(), theirs.data(), sizeof mine) == 0;
}

// ---- data index and time ----

double CTOFCalibImp::RawToDIndex(double raw) const {
    if (m_calibError == CalibStatus::NOT_CALIBRATED) {
        CQUORError::Log(1, "CTOFCalibImp::RawToDIndex: not init");
        return 0.0;
    }
    if (m_cc.m_timebase == 0.0) {
        SetCalibrationError(CalibStatus::IMPOSSIBLE);
        CQUORError::Log(1, "CTOFCalibImp::RawToDIndex: m_cc.m_timebase = 0");
        return 0.0;
    }
    return (raw - m_cc.m_delay) / m_cc.m_timebase - m_indexOffset;
}

int CTOFCalibImp::RawToIndex(double raw) const {
    if (m_calibError == CalibStatus::NOT_CALIBRATED) {
        CQUORError::Log(1, "CTOFCalibImp::RawToIndex: not init");
        return 0;
    }
    if (m_cc.m_timebase == 0.0) {
        SetCalibrationError(CalibStatus::IMPOSSIBLE);
        CQUORError::Log(1, "CTOFCalibImp::RawToIndex: m_cc.m_timebase = 0");
        return 0;
    }
    return ToIndex(RawToDIndex(raw) + 0.5);
}

double CTOFCalibImp::DIndexToRaw(double dIndex) const {
    if (m_calibError == CalibStatus::NOT_CALIBRATED) {
        CQUORError::Log(1, "CTOFCalibImp::DIndexToRaw: not init");
        return 0.0;
    }
    if (m_cc.m_timebase == 0.0) {
        SetCalibrationError(CalibStatus::IMPOSSIBLE);
        CQUORError::Log(1, "CTOFCalibImp::DIndexToRaw: m_cc.m_timebase = 0");
        return 0.0;
    }
    return m_cc.m_timebase * (dIndex + m_indexOffset) + m_cc.m_delay;
}

double CTOFCalibImp::IndexToRaw(int index) const {
    return DIndexToRaw(static_cast<double>(index));
}

CQUORError::ERRORCODES CTOFCalibImp::RawToDIndex(const std::vector<double>& in,
                                                 std::vector<double>& out) const {
    if (m_calibError == CalibStatus::NOT_CALIBRATED)
        return CalibStatus::NOT_CALIBRATED;
    if (m_cc.m_timebase == 0.0) {
        SetCalibrationError(CalibStatus::IMPOSSIBLE);
        return CalibStatus::IMPOSSIBLE;
    }
    const double inverse = 1.0 / m_cc.m_timebase, delay = m_cc.m_delay;
    const double offset = m_indexOffset;
    out.resize(in.size());
    for (size_t i = 0; i < in.size(); ++i)
        out[i] = (in[i] - delay) * inverse - offset;
    return CalibStatus::OK;
}

CQUORError::ERRORCODES CTOFCalibImp::RawToIndex(const std::vector<double>& in,
                                                std::vector<int>& out) const {
    if (m_calibError == CalibStatus::NOT_CALIBRATED)
        return CalibStatus::NOT_CALIBRATED;
    if (m_cc.m_timebase == 0.0) {
        SetCalibrationError(CalibStatus::IMPOSSIBLE);
        return CalibStatus::IMPOSSIBLE;
    }
    const double inverse = 1.0 / m_cc.m_timebase, delay = m_cc.m_delay;
    out.resize(in.size());
    for (size_t i = 0; i < in.size(); ++i)
        out[i] = LessOffset(ToIndex((in[i] - delay) * inverse + 0.5), m_indexOffset);
    return CalibStatus::OK;
}

CQUORError::ERRORCODES CTOFCalibImp::DIndexToRaw(const std::vector<double>& in,
                                                 std::vector<double>& out) const {
    const double timebase = m_cc.m_timebase, delay = m_cc.m_delay;
    const double offset = m_indexOffset;
    out.resize(in.size());
    for (size_t i = 0; i < in.size(); ++i)
        out[i] = timebase * (in[i] + offset) + delay;
    return CalibStatus::OK;
}

CQUORError::ERRORCODES CTOFCalibImp::IndexToRaw(const std::vector<int>& in,
                                                std::vector<double>& out) const {
    const double timebase = m_cc.m_timebase, delay = m_cc.m_delay;
    const double offset = m_indexOffset;
    out.resize(in.size());
    for (size_t i = 0; i < in.size(); ++i)
        out[i] = timebase * (static_cast<double>(in[i]) + offset) + delay;
    return CalibStatus::OK;
}

void CTOFCalibImp::ApplyRawBounds(double lower, double /*upper*/) {
    const double timebase = m_cc.m_timebase;
    // Without a sampling step there is no grid to move onto.
    if (timebase == 0.0 || !std::isfinite(timebase) || !std::isfinite(lower))
        return;
    m_cc.m_delay += timebase * std::trunc((lower - m_cc.m_delay) / timebase);
    if (m_cc.m_delay + timebase < lower - 1e-8)
        m_cc.m_delay += timebase;
    if (lower + 1e-8 < m_cc.m_delay)
        m_cc.m_delay -= timebase;
}

// ---- fits ----

bool CTOFCalibImp::AcceptFit(double c0, double c1, double a1, double c2,
                             const std::vector<double>& raw, const std::vector<double>& refMasses,
                             const std::vector<double>& x, const char* operation) {
    // Coinciding calibrant masses or times leave the scale undetermined (a1 = 0 or not
    // finite); such a fit is refused instead of storing constants that convert nothing.
    if (!(c1 > 0.0) || !std::isfinite(c1) || !std::isfinite(c0) || !std::isfinite(c2) ||
        !std::isfinite(a1))
        return RefuseFit(operation, "the calibration points do not determine the constants");
    CTOFCalibrationConstants fitted(m_cc);
    fitted.c0 = c0;
    fitted.c1 = c1;
    fitted.c2 = c2;
    // The fit's own residuals in time, from the polynomial as fitted (a1 with its sign:
    // the law takes the positive root, so a falling time axis cannot pass the check).
    std::vector<double> residuals(raw.size());
    for (size_t i = 0; i < raw.size(); ++i)
        residuals[i] = raw[i] - (c0 + a1 * x[i] + c2 * x[i] * x[i]);
    return CommitFit(m_cc, fitted, FitSpace::Raw, raw, refMasses, residuals, operation);
}

namespace {
double ScaleOf(double a1) {
    return a1 != 0.0 ? kE12 / (a1 * a1) : 0.0;
}
} // namespace

void CTOFCalibImp::FinishFit() {
    m_calibrated = true;
    if (m_calibError == CalibStatus::NOT_CALIBRATED) {
        m_calibError = CalibStatus::OK;
        m_calibError = m_cc.CheckCalibData();
    }
}

bool CTOFCalibImp::Calibrate(const std::vector<double>& raw, const std::vector<double>& refMasses) {
    const char* const operation = "CTOFCalibImp::Calibrate";
    if (raw.size() != refMasses.size()) {
        SetCalibrationError(CalibStatus::BAD_INPUT);
        CQUORError::Log(1, "CTOFCalibImp::Calibrate: nDataPoints != arRaw.size()");
        return false;
    }
    if (raw.empty()) {
        CQUORError::Log(1, "CTOFCalibImp::Calibrate: zero size spectrum");
        return false;
    }
    std::vector<double> masses(refMasses.size());
    for (size_t i = 0; i < refMasses.size(); ++i)
        masses[i] = PreciseMassToMass(refMasses[i]);

    if (raw.size() == 1) {
        // One point fixes the scale at the present offset. A mass that is not positive
        // or a time at the offset gives no scale.
        if (!(masses[0] > 0.0)) {
            CQUORError::Log(1, "CTOFCalibImp::Calibrate: one point needs a positive mass");
            return false;
        }
        const double x0 = std::sqrt(masses[0]);
        const double a1 = (raw[0] - m_cc.c0) / x0;
        if (!AcceptFit(m_cc.c0, ScaleOf(a1), a1, 0.0, raw, refMasses, {x0}, operation))
            return false;
        FinishFit();
        return true;
    }
    for (double m : masses) {
        if (m < 0.0) {
            SetCalibrationError(CalibStatus::NOT_CALIBRATED);
            CQUORError::Log(1, "CTOFCalibImp::Calibrate: neg. masses not allowed!");
            return false;
        }
    }
    std::vector<double> x(masses.size());
    for (size_t i = 0; i < masses.size(); ++i)
        x[i] = std::sqrt(masses[i]);

    double a0 = 0.0, a1 = 0.0, a2 = 0.0;
    if (raw.size() == 2) {
        if (DistinctAbscissae(x, 2) < 2)
            return RefuseFit(operation, "two points of one mass do not make a line");
        a1 = (raw[0] - raw[1]) / (x[0] - x[1]);
        a0 = raw[0] - a1 * x[0];
    } else {
        CCentralService regression;
        double correlation = 0.0;
        const int code = m_cc.m_calibMode == 1
                             ? regression.DoLinearRegression(x, raw, &a0, &a1, &correlation)
                             : regression.DoQuadraticRegression(x, raw, &a0, &a1, &a2);
        if (code != CalibStatus::OK)
            return RefuseFit(operation, "the regression is singular for these masses");
    }
    if (!AcceptFit(a0, ScaleOf(a1), a1, a2, raw, refMasses, x, operation))
        return false;
    FinishFit();
    return true;
}

namespace {

// What a mode fit frees of t = a0 + a1 x + a2 x^2; the rest is held.
enum class FitKind {
    Offset,         // a0; a1 held at sqrt(1e12 / |c1|)
    Scale,          // a1; a0 held at c0
    OffsetAndScale, // a0 and a1
    Full,           // a0, a1 and (unless the calibration mode is 1) a2
    ScaleAndCurve   // a1 and a2; a0 held at c0
};

struct FitPlan {
    FitKind kind;
    bool robust = false;     // the iterative re-weighting fit
    bool positiveA1 = false; // accepted only for a1 > 1e-8, not |a1| > 1e-8
};

// Modes 1 to 7 for two or more points.
FitPlan PlanFor(int mode, size_t n) {
    switch (mode) {
    case 1:
        return {FitKind::Offset};
    case 2:
        return {FitKind::Scale};
    case 3:
        return {FitKind::OffsetAndScale};
    case 4:
        if (n >= 10)
            return {FitKind::Full, true, true};
        return PlanFor(6, n);
    case 5:
    case 6:
        return {n == 2 ? FitKind::OffsetAndScale : FitKind::Full};
    default: // 7
        return {n == 2 ? FitKind::ScaleAndCurve : FitKind::Full, false, true};
    }
}

} // namespace

bool CTOFCalibImp::Calibrate(CCalibrator::ENUM_CALIB_MODE mode, const std::vector<double>& raw,
                             const std::vector<double>& refMasses,
                             const std::vector<double>& /*weights*/) {
    return Calibrate(mode, raw, refMasses);
}

bool CTOFCalibImp::Calibrate(CCalibrator::ENUM_CALIB_MODE modeValue, const std::vector<double>& raw,
                             const std::vector<double>& refMasses) {
    const int mode = static_cast<int>(modeValue);
    if (mode == 0)
        return Calibrate(raw, refMasses);
    if (raw.size() != refMasses.size()) {
        SetCalibrationError(CalibStatus::BAD_INPUT);
        CQUORError::Log(1, "CTOFCalibImp::Calibrate: nDataPoints != arRaw.size()");
        return false;
    }
    for (double m : refMasses) {
        if (m < 0.0) {
            SetCalibrationError(CalibStatus::NOT_CALIBRATED);
            CQUORError::Log(1, "CTOFCalibImp::Calibrate: neg. masses not allowed!");
            return false;
        }
    }
    if (raw.empty()) {
        CQUORError::Log(1, "CTOFCalibImp::Calibrate: zero size spectrum");
        return false;
    }
    std::vector<double> masses(refMasses.size());
    for (size_t i = 0; i < refMasses.size(); ++i)
        masses[i] = PreciseMassToMass(refMasses[i]);

    const bool accepted = mode >= 1 && mode <= 7 && FitMode(mode, raw, refMasses, masses);
    if (!accepted)
        CQUORError::Log(1, "CTOFCalibImp::Calibrate: fit of mode %d refused", mode);
    // A fit that got this far marks the strategy calibrated, accepted or not.
    m_calibrated = true;
    if (m_calibError == CalibStatus::NOT_CALIBRATED)
        m_calibError = CalibStatus::OK;
    if (CalibStatus::OneOf(m_calibError,
                           {CalibStatus::OK, CalibStatus::NOT_CALIBRATED, CalibStatus::INVALID}))
        m_calibError = m_cc.CheckCalibData();
    return accepted;
}

bool CTOFCalibImp::FitMode(int mode, const std::vector<double>& raw,
                           const std::vector<double>& refMasses,
                           const std::vector<double>& masses) {
    const char* const operation = "CTOFCalibImp::Calibrate";
    const size_t n = raw.size();
    const bool linearLaw = m_cc.m_calibMode == 1;
    const double heldC2 = linearLaw ? 0.0 : m_cc.c2;
    std::vector<double> x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = std::sqrt(masses[i]);

    if (n == 1) {
        const double m = masses[0], t = raw[0];
        if (!(m > 0.0))
            return false;
        double c0 = m_cc.c0, c1 = m_cc.c1;
        if (mode == 1 || mode == 5) {
            // One-point offset: the present scale through the point.
            if (!(m_cc.c1 > 1e-8))
                return false;
            c0 = t - m * heldC2 - std::sqrt(m * kE12 / m_cc.c1);
            if (!std::isfinite(c0))
                return false;
        } else {
            // One-point scale: the present offset through the point.
            const double h = t - m_cc.c0 - heldC2 * m;
            if (!(std::fabs(h) > 1e-8) || !std::isfinite(h))
                return false;
            c1 = m * kE12 / (h * h);
        }
        // The one point's time from the law it leaves, a1 with the sign of its flight
        // time: a point before the offset gives a scale no law can use.
        const double a1 = (t - c0 - heldC2 * m) / x[0];
        return AcceptFit(c0, c1, a1, linearLaw ? 0.0 : m_cc.c2, raw, refMasses, x, operation);
    }

    const FitPlan plan = PlanFor(mode, n);
    bool freeA0 = true, freeA1 = true, freeA2 = false;
    double heldA0 = m_cc.c0, heldA1 = 0.0;
    switch (plan.kind) {
    case FitKind::Offset:
        if (!(std::fabs(m_cc.c1) > 1e-8))
            return false;
        heldA1 = std::sqrt(kE12 / std::fabs(m_cc.c1));
        freeA1 = false;
        break;
    case FitKind::Scale:
        freeA0 = false;
        break;
    case FitKind::OffsetAndScale:
        break;
    case FitKind::Full:
        freeA2 = !linearLaw;
        break;
    case FitKind::ScaleAndCurve:
        freeA0 = false;
        freeA2 = true;
        break;
    }
    const size_t free = (freeA0 ? 1 : 0) + (freeA1 ? 1 : 0) + (freeA2 ? 1 : 0);
    if (DistinctAbscissae(x, free) < free)
        return RefuseFit(operation, "fewer distinct masses than constants to fit");
    CLinearPolynomFit fit;
    if (fit.Set_Data(x, raw, 2) != CalibStatus::OK)
        return false;
    fit.Set_CoefficientFlags(freeA0 ? 1 : 0, 0);
    fit.Set_Coefficients(heldA0, 0);
    fit.Set_CoefficientFlags(freeA1 ? 1 : 0, 1);
    fit.Set_Coefficients(heldA1, 1);
    fit.Set_CoefficientFlags(freeA2 ? 1 : 0, 2);
    fit.Set_Coefficients(heldC2, 2);
    const int status = plan.robust ? fit.IterateEvalCoefficients() : fit.EvalCoefficients();
    std::vector<double> a;
    if (status == CLinearPolynomFit::SINGULAR)
        return RefuseFit(operation, "the fit is singular for these masses");
    if (status != CalibStatus::OK || fit.Get_Coefficients(a) != CalibStatus::OK || a.size() != 3)
        return false;
    const bool scaleAccepted = plan.positiveA1 ? a[1] > 1e-8 : std::fabs(a[1]) > 1e-8;
    if (!scaleAccepted)
        return false;
    // Mode 7 with two points keeps its curvature even under the linear law.
    const bool dropC2 = linearLaw && plan.kind != FitKind::ScaleAndCurve;
    const double c0 = freeA0 ? a[0] : m_cc.c0;
    const double c2 = dropC2 ? 0.0 : (freeA2 ? a[2] : m_cc.c2);
    const double c1 = freeA1 ? ScaleOf(a[1]) : m_cc.c1;
    return AcceptFit(c0, c1, a[1], c2, raw, refMasses, x, operation);
}

// ---- constants ----

} // namespace VEXA::QUOR
