/*
 * Turns scan values into masses with a polynomial of degree two at most, inverts that polynomial
 * in closed form, and places scan values on the data grid. Two groups of constants in m_cc serve
 * this: c0, c1 and c2 for the mass law, m_indexPerRaw and m_indexOffset for the grid. Calibrate
 * replaces the first group and ApplyRawBounds shifts the second; the conversions read both
 * directly, so a change takes effect at once. The polynomial works on masses that have passed
 * through PreciseMassToMass, and fit and conversions switch between the two kinds of mass at their
 * edges. Mass conversions depend on m_calibrated, while the scalar grid conversions look at
 * m_calibError.
 */
#include "toolbox/calibration/TraplinCalibImp.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "toolbox/calibration/CalibStatus.h"
#include "toolbox/numerics/CentralService.h"
#include "toolbox/numerics/Conditioning.h"

namespace VEXA::QUOR {

namespace {

// The scan value of mass m' on m = c0 + c1 t + c2 t^2 (c2 != 0), by the root formula
// that avoids cancellation; sign is that of c1 in the choice of q. A mass the parabola
// does not reach gives its vertex. With a rising line (c1 > 0) the root is b / q, the
// one that goes over into the line as c2 goes to 0: for c2 > 0 the other root is
// negative anyway, and for c2 < 0 it lies beyond the vertex, outside any scan.
double QuadraticRoot(double c0, double c1, double c2, double mass, double sign) {
    const double b = c0 - mass;
    double discriminant = c1 * c1 - 4.0 * c2 * b;
    if (discriminant < 0.0)
        discriminant = 0.0;
    // With c0 = 0, c1 = 2, c2 = 1 and mass 3: b = -3, the discriminant is 4 + 12 = 16, q = -(2 +
    // 4) / 2 = -3 and b / q = 1, which checks as 2 + 1 = 3.
    const double q = -(c1 + sign * std::sqrt(discriminant)) / 2.0;
    if (c1 > 0.0)
        return b / q;
    // Without a rising line the larger root is tried first. With c0 = 0, c1 = -2, c2 = 1 and mass
    // 3, q = 3 and q / c2 = 3, while b / q = -1 is the branch at negative scan values.
    const double root = q / c2;
    return root >= 0.0 ? root : b / q;
}
} // namespace

// The base is named in the initializer because a hand-written copy constructor would otherwise
// default-construct it.
CTraplinCalibImp::CTraplinCalibImp(const CTraplinCalibImp& other) : CConstantsCalibImp(other) {
    CopyState(other);
}

CTraplinCalibImp& CTraplinCalibImp::operator=(const CTraplinCalibImp& other) {
    // The class declares no fields of its own, so inherited parts are what has to come over. A
    // field added to it must be copied by hand here and in the copy constructor.
    if (this != &other) {
        SetVariables(other);
        AssignConstants(other);
        CopyState(other);
    }
    return *this;
}

// ---- mass and scan value ----

double CTraplinCalibImp::RawToMass(double raw) const {
    if (!m_calibrated) {
        SetCalibrationError(CalibStatus::NOT_CALIBRATED);
        CQUORError::Log(1, "CTraplinCalibImp::RawToMass: object not calibrated");
        return 0.0;
    }
    // A law without a linear term is refused here whatever c2 is. The answer -1.0 differs from the
    // 0.0 given for an uncalibrated object.
    if (m_cc.c1 == 0.0) {
        SetCalibrationError(CalibStatus::IMPOSSIBLE);
        CQUORError::Log(1, "CTraplinCalibImp::RawToMass: m_cc.c1 = 0");
        return -1.0;
    }
    return MassToPreciseMass(raw * (m_cc.c1 + raw * m_cc.c2) + m_cc.c0);
}

CQUORError::ERRORCODES CTraplinCalibImp::RawToMass(const std::vector<double>& in,
                                                   std::vector<double>& out) const {
    if (!m_calibrated) {
        SetCalibrationError(CalibStatus::NOT_CALIBRATED);
        CQUORError::Log(1, "CTraplinCalibImp::RawToMass: object not calibrated");
        return CalibStatus::NOT_CALIBRATED;
    }
    if (m_cc.c1 == 0.0) {
        SetCalibrationError(CalibStatus::IMPOSSIBLE);
        CQUORError::Log(1, "CTraplinCalibImp::RawToMass: m_cc.c1 = 0");
        return CalibStatus::IMPOSSIBLE;
    }
    // Both checks come before this point, so a refused call leaves out untouched. The loop
    // evaluates the bare law, and the precise-mass step then runs once over the whole vector.
    const double c0 = m_cc.c0, c1 = m_cc.c1, c2 = m_cc.c2;
    out.resize(in.size());
    for (size_t i = 0; i < in.size(); ++i)
        out[i] = in[i] * (c1 + in[i] * c2) + c0;
    MassToPreciseMass(out);
    return CalibStatus::OK;
}

double CTraplinCalibImp::MassToRaw(double mass) const {
    if (!m_calibrated) {
        SetCalibrationError(CalibStatus::NOT_CALIBRATED);
        CQUORError::Log(1, "CTraplinCalibImp::MassToRaw: object not calibrated");
        return 0.0;
    }
    const double m = PreciseMassToMass(mass);
    // The quadratic branch needs c2 to reach a millionth of c1: for c1 = 2 the limit is 2e-6, and
    // a c2 of 1e-6 is left to the line. For c1 <= 0 the limit is not positive, so a nonzero c2
    // passes.
    const double c0 = m_cc.c0, c1 = m_cc.c1, c2 = m_cc.c2;
    // Without a quadratic term (c2 = 0 with c1 <= 0 would divide by it) the line decides.
    if (c2 != 0.0 && std::fabs(c2) >= c1 * 1e-6)
        return QuadraticRoot(c0, c1, c2, m, c1 > 0.0 ? 1.0 : -1.0);
    // A slope below 1e-8 counts as no slope, since dividing by it would blow the scan value up;
    // the caller gets 0.0 and state IMPOSSIBLE.
    if (std::fabs(c1) >= 1e-8)
        return (m - c0) / c1;
    SetCalibrationError(CalibStatus::IMPOSSIBLE);
    CQUORError::Log(1, "CTraplinCalibImp::MassToRaw: m_cc.c1 = %g", c1);
    return 0.0;
}

CQUORError::ERRORCODES CTraplinCalibImp::MassToRaw(const std::vector<double>& in,
                                                   std::vector<double>& out) const {
    if (!m_calibrated) {
        SetCalibrationError(CalibStatus::NOT_CALIBRATED);
        CQUORError::Log(1, "CTraplinCalibImp::MassToRaw: object not calibrated");
        return CalibStatus::NOT_CALIBRATED;
    }
    const double c0 = m_cc.c0, c1 = m_cc.c1, c2 = m_cc.c2;
    // The law is constant when both terms vanish, so no scan value belongs to a mass. This also
    // protects the division by c1 in the linear branch below, which is entered with c2 = 0.
    if (c2 == 0.0 && c1 == 0.0) {
        SetCalibrationError(CalibStatus::IMPOSSIBLE);
        CQUORError::Log(1, "CTraplinCalibImp::MassToRaw: m_cc.c1 = 0");
        return CalibStatus::IMPOSSIBLE;
    }
    // The copy lets the mass correction and the inversion work in place, with the input left as it
    // was.
    out = in;
    PreciseMassToMass(out);
    if (c2 != 0.0) {
        const double sign = c1 >= 0.0 ? 1.0 : -1.0;
        for (double& v : out)
            v = QuadraticRoot(c0, c1, c2, v, sign);
    } else {
        for (double& v : out)
            v = (v - c0) / c1;
    }
    return CalibStatus::OK;
}

// ---- data position and scan value ----

double CTraplinCalibImp::RawToDIndex(double raw) const {
    if (m_calibError == CalibStatus::NOT_CALIBRATED) {
        CQUORError::Log(1, "CTraplinCalibImp::RawToDIndex: not init");
        return 0.0;
    }
    // With m_indexPerRaw = 10, m_cc.m_indexOffset = 5 and m_indexOffset = 0, scan value 2 lies at
    // position 20 - 5 = 15; DIndexToRaw leads back by (5 + 15) / 10 = 2.
    return raw * m_cc.m_indexPerRaw - m_cc.m_indexOffset - m_indexOffset;
}

int CTraplinCalibImp::RawToIndex(double raw) const {
    if (m_calibError == CalibStatus::NOT_CALIBRATED) {
        CQUORError::Log(1, "CTraplinCalibImp::RawToIndex: not init");
        return 0;
    }
    // Half a step is added before the conversion to an integer, so position 3.7 reaches ToIndex as
    // 4.2.
    return ToIndex(RawToDIndex(raw) + 0.5);
}

double CTraplinCalibImp::DIndexToRaw(double dIndex) const {
    if (m_calibError == CalibStatus::NOT_CALIBRATED) {
        CQUORError::Log(1, "CTraplinCalibImp::DIndexToRaw: not init");
        return 0.0;
    }
    // Without a grid step no position has a scan value.
    if (m_cc.m_indexPerRaw == 0.0) {
        SetCalibrationError(CalibStatus::IMPOSSIBLE);
        CQUORError::Log(1, "CTraplinCalibImp::DIndexToRaw: m_cc.m_indexPerRaw = 0");
        return 0.0;
    }
    return (m_indexOffset + m_cc.m_indexOffset + dIndex) / m_cc.m_indexPerRaw;
}

double CTraplinCalibImp::IndexToRaw(int index) const {
    return DIndexToRaw(static_cast<double>(index));
}

CQUORError::ERRORCODES CTraplinCalibImp::RawToDIndex(const std::vector<double>& in,
                                                     std::vector<double>& out) const {
    // Unlike the scalar form, this one does not consult the calibration state; it computes from
    // whatever grid constants are stored.
    const double g0 = m_cc.m_indexOffset, g1 = m_cc.m_indexPerRaw;
    const double offset = m_indexOffset;
    out.resize(in.size());
    for (size_t i = 0; i < in.size(); ++i)
        out[i] = in[i] * g1 - g0 - offset;
    return CalibStatus::OK;
}

CQUORError::ERRORCODES CTraplinCalibImp::RawToIndex(const std::vector<double>& in,
                                                    std::vector<int>& out) const {
    const double g0 = m_cc.m_indexOffset, g1 = m_cc.m_indexPerRaw;
    out.resize(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        // The index offset is taken off in 64 bits, so the subtraction cannot overflow an int near
        // its limits; ToIndex then brings the result back to int.
        const int64_t v = static_cast<int64_t>(ToIndex(in[i] * g1 + 0.5 - g0)) - m_indexOffset;
        out[i] = ToIndex(static_cast<double>(v));
    }
    return CalibStatus::OK;
}

CQUORError::ERRORCODES CTraplinCalibImp::DIndexToRaw(const std::vector<double>& in,
                                                     std::vector<double>& out) const {
    // The check precedes the resize, so out keeps its content when the grid has no step.
    if (m_cc.m_indexPerRaw == 0.0) {
        SetCalibrationError(CalibStatus::IMPOSSIBLE);
        return CalibStatus::IMPOSSIBLE;
    }
    const double shift = m_indexOffset + m_cc.m_indexOffset, g1 = m_cc.m_indexPerRaw;
    out.resize(in.size());
    for (size_t i = 0; i < in.size(); ++i)
        out[i] = (shift + in[i]) / g1;
    return CalibStatus::OK;
}

CQUORError::ERRORCODES CTraplinCalibImp::IndexToRaw(const std::vector<int>& in,
                                                    std::vector<double>& out) const {
    if (m_cc.m_indexPerRaw == 0.0) {
        SetCalibrationError(CalibStatus::IMPOSSIBLE);
        return CalibStatus::IMPOSSIBLE;
    }
    const double shift = m_indexOffset + m_cc.m_indexOffset, g1 = m_cc.m_indexPerRaw;
    out.resize(in.size());
    for (size_t i = 0; i < in.size(); ++i)
        out[i] = (shift + static_cast<double>(in[i])) / g1;
    return CalibStatus::OK;
}

void CTraplinCalibImp::ApplyRawBounds(double lower, double /*upper*/) {
    const double g1 = m_cc.m_indexPerRaw;
    // A non-finite bound or step would end up in m_indexOffset and spoil later grid conversions,
    // so the grid then stays as it is.
    if (g1 == 0.0 || !std::isfinite(g1) || !std::isfinite(lower))
        return;
    double& g0 = m_cc.m_indexOffset;
    // Moves the grid by whole steps, which keeps the fractional part of g0. Since trunc cuts
    // towards zero, the two checks below correct by one step. With g1 = 10, g0 = 120.5 and lower =
    // 10, the difference -20.5 is cut to -20 and g0 becomes 100.5; 10 < 10.05 then takes it to
    // 99.5, and lower lies between 9.95 and 10.05.
    g0 += std::trunc(lower * g1 - g0);
    if (lower > (g0 + 1.0) / g1)
        g0 += 1.0;
    if (lower < g0 / g1)
        g0 -= 1.0;
}

// ---- fit ----

bool CTraplinCalibImp::Calibrate(const std::vector<double>& raw,
                                 const std::vector<double>& refMasses) {
    if (raw.size() != refMasses.size()) {
        SetCalibrationError(CalibStatus::BAD_INPUT);
        CQUORError::Log(1, "CTraplinCalibImp::Calibrate: nDataPoints != arRefMass.size()");
        return false;
    }
    if (raw.empty()) {
        CQUORError::Log(1, "CTraplinCalibImp::Calibrate: empty spectrum");
        return false;
    }
    if (raw.size() == 1) {
        CQUORError::Log(1, "CTraplinCalibImp::Calibrate: one point does not make a line");
        return false;
    }
    std::vector<double> masses(refMasses.size());
    // The law is fitted to converted masses because RawToMass applies the opposite conversion to
    // its result.
    for (size_t i = 0; i < refMasses.size(); ++i)
        masses[i] = PreciseMassToMass(refMasses[i]);

    const char* const operation = "CTraplinCalibImp::Calibrate";
    // A straight line through the points: closed form for two, regression beyond.
    const auto fitLine = [&](double& c0, double& c1) {
        if (raw.size() == 2) {
            // Scan values 10 and 20 with masses 105 and 205 give c1 = 10 and c0 = 105 - 100 = 5.
            // Equal scan values would divide by zero, so callers establish two distinct ones
            // first.
            c1 = (masses[0] - masses[1]) / (raw[0] - raw[1]);
            c0 = masses[0] - raw[0] * c1;
            return true;
        }
        CCentralService regression;
        double correlation = 0.0;
        return regression.DoLinearRegression(raw, masses, &c0, &c1, &correlation) ==
               CalibStatus::OK;
    };
    double c0 = 0.0, c1 = 0.0, c2 = 0.0;
    if (raw.size() == 2 || m_cc.m_calibMode == 1) {
        if (DistinctAbscissae(raw, 2) < 2 || !fitLine(c0, c1))
            return RefuseFit(operation, "the scan values do not determine a line");
    } else {
        CCentralService regression;
        const int code = regression.DoQuadraticRegression(raw, masses, &c0, &c1, &c2);
        if (code != CalibStatus::OK)
            return RefuseFit(operation, "the scan values do not determine a parabola");
        // The quadratic term is dropped when it is negative or negligible: its share of
        // the slope at the farthest calibrant, c2 t / c1, is compared with 1e-6, which
        // is the same whatever the units of scan value and mass. Without it the line is
        // fitted again; the parabola's c0 and c1 do not describe the calibrants alone.
        double farthest = 0.0;
        for (double t : raw)
            farthest = std::max(farthest, std::fabs(t));
        // With c1 = 10 and the farthest calibrant at 1000 the limit is 1e-5: c2 = 5e-9 gives 5e-6
        // and is dropped, c2 = 1e-6 gives 1e-3 and stays.
        if (c2 * farthest <= c1 * 1e-6) {
            c2 = 0.0;
            if (!fitLine(c0, c1))
                return RefuseFit(operation, "the scan values do not determine a line");
        }
    }
    if (!std::isfinite(c0) || !std::isfinite(c1) || !std::isfinite(c2))
        return RefuseFit(operation, "the points do not determine the law");
    // Starting from a copy of m_cc keeps the grid constants and the calibration mode; the fit
    // supplies just the three coefficients.
    CTraplinCalibrationConstants fitted(m_cc);
    fitted.c0 = c0;
    fitted.c1 = c1;
    fitted.c2 = c2;
    // The residuals are differences of converted masses, the quantity that was fitted, whereas
    // CommitFit receives the reference masses as the caller gave them.
    std::vector<double> residuals(raw.size());
    for (size_t i = 0; i < raw.size(); ++i)
        residuals[i] = masses[i] - (c0 + raw[i] * (c1 + raw[i] * c2));
    if (!CommitFit(m_cc, fitted, FitSpace::Mass, raw, refMasses, residuals, operation))
        return false;
    if (m_calibError == CalibStatus::NOT_CALIBRATED)
        m_calibError = CalibStatus::OK;
    // The verdict of CheckCalibData replaces these states alone; a different error present at this
    // point stays visible after the fit.
    if (CalibStatus::OneOf(m_calibError,
                           {CalibStatus::OK, CalibStatus::NOT_CALIBRATED, CalibStatus::INVALID}))
        m_calibError = m_cc.CheckCalibData();
    return true;
}

// ---- constants ----

} // namespace VEXA::QUOR
