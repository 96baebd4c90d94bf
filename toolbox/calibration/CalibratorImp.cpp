/*
 * Supplies the common behaviour of a calibration strategy, built on its single conversions between
 * raw values, indices and masses. The forwarding fits reduce their input to raw values and
 * reference masses and end in the plain two-argument fit, while the vector forms and error
 * statistics call the single conversions element by element. Two members are shared throughout:
 * the error state, which setters and refused fits write and vector conversions hand back, and the
 * calibrated flag, which fits raise and the vector ppm errors require. An optional polynomial
 * correction, held with the data it was built from, maps precise masses to masses and is inverted
 * by a bounded search. Operations with no general form answer with a neutral result: OK, false or
 * the unchanged value.
 */
#include "toolbox/calibration/CalibratorImp.h"

#include "toolbox/calibration/CalibStatus.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace VEXA::QUOR {

// Truncates towards zero, so 7.9 gives 7 and -0.7 gives 0. Casting a NaN or an out-of-range double
// to int32_t is undefined behaviour, so those cases are settled before the cast: NaN becomes 0 and
// values beyond either end saturate at the int32_t limits.
int32_t ToIndex(double position) {
    if (std::isnan(position))
        return 0;
    if (position >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (position <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(position);
}

CCalibratorImp::CCalibratorImp() = default;

// The correction is held by unique pointer, so the copy gets its own duplicate, or none if the
// other has none. Error state, calibrated flag and index offset are not taken over here; CopyState
// carries those. The search half width is set to 1.0, not copied.
CCalibratorImp::CCalibratorImp(const CCalibratorImp& other)
    : m_wqhData(other.m_wqhData),
      m_correction(other.m_correction ? std::make_unique<CPrecisionCorrection>(*other.m_correction)
                                      : nullptr),
      m_searchHalfWidth(1.0) {}

CCalibratorImp::~CCalibratorImp() = default;

// Takes over the high-precision data together with a separate copy of its correction, since the
// two belong together. The old correction is dropped before the other's is looked at, so the
// argument must be a different object.
void CCalibratorImp::SetVariables(const CCalibratorImp& other) {
    m_correction.reset();
    if (other.m_correction)
        m_correction = std::make_unique<CPrecisionCorrection>(*other.m_correction);
    m_wqhData = other.m_wqhData;
}

// Carries only the status and the index offset; the high-precision part goes through SetVariables.
void CCalibratorImp::CopyState(const CCalibratorImp& other) {
    m_calibError = other.m_calibError;
    m_calibrated = other.m_calibrated;
    m_indexOffset = other.m_indexOffset;
}

// ---- fits ----

// The forwarding fits mark the strategy calibrated when the fit succeeds. A refused fit
// keeps the constants it found, and with them the flag they had: clearing it would make
// a calibrated spectrum convert nothing because one fit was refused.

bool CCalibratorImp::Calibrate(CCalibrator::ENUM_CALIB_MODE mode, const std::vector<double>& raw,
                               const std::vector<double>& refMasses,
                               const std::vector<double>& /*weights*/) {
    const bool fitted = Calibrate(mode, raw, refMasses);
    // The flag is only ever raised here: with an earlier successful fit, a false result leaves it
    // true. The return value still reports this fit alone.
    m_calibrated = m_calibrated || fitted;
    return fitted;
}

// The mode has no influence at this level: every mode runs the same plain fit.
bool CCalibratorImp::Calibrate(CCalibrator::ENUM_CALIB_MODE /*mode*/,
                               const std::vector<double>& raw,
                               const std::vector<double>& refMasses) {
    const bool fitted = Calibrate(raw, refMasses);
    m_calibrated = m_calibrated || fitted;
    return fitted;
}

bool CCalibratorImp::Calibrate(const std::vector<int>& indices,
                               const std::vector<double>& refMasses) {
    // The fit works on the raw axis, so indices are converted first. Whatever IndexToRaw depends
    // on, such as the index offset, must therefore be in place before this call.
    std::vector<double> raw(indices.size());
    for (size_t i = 0; i < indices.size(); ++i)
        raw[i] = IndexToRaw(indices[i]);
    const bool fitted = Calibrate(raw, refMasses);
    m_calibrated = m_calibrated || fitted;
    return fitted;
}

// Same route as the integer index fit, but fractional positions keep their fraction on the way to
// the raw axis.
bool CCalibratorImp::CalibrateDIndex(const std::vector<double>& dIndices,
                                     const std::vector<double>& refMasses) {
    std::vector<double> raw(dIndices.size());
    for (size_t i = 0; i < dIndices.size(); ++i)
        raw[i] = DIndexToRaw(dIndices[i]);
    const bool fitted = Calibrate(raw, refMasses);
    m_calibrated = m_calibrated || fitted;
    return fitted;
}

namespace {
// Rounding allowed on top of a fit's own residual: 0.1 ppm, far below any calibration
// error that matters and far above what the fits lose to rounding.
constexpr double kReproduceFraction = 1e-7;

bool Within(double value, double target, double residual) {
    // The tolerance is the fit's own residual plus a relative share of the target. For a target of
    // 1000 and a residual of 0.002 it is 0.002 + 0.0001 = 0.0021.
    const double allowed = std::fabs(residual) + kReproduceFraction * std::fabs(target) + 1e-300;
    return std::fabs(value - target) <= allowed; // NaN never is
}
} // namespace

// Checks a fitted law against the points it was fitted to, stopping at the first one that misses.
// Residuals are in the unit of the chosen space: masses for FitSpace::Mass, raw values otherwise.
// Vectors of unequal length count as not reproduced, and three empty ones as reproduced.
bool CCalibratorImp::ReproducesCalibrants(FitSpace space, const std::vector<double>& raw,
                                          const std::vector<double>& refMasses,
                                          const std::vector<double>& residuals) const {
    // The conversions below may record an error of their own; the state is put back at the end so
    // that this check leaves no trace in it.
    const ERRORCODES state = m_calibError;
    bool reproduces = raw.size() == refMasses.size() && residuals.size() == raw.size();
    for (size_t i = 0; reproduces && i < raw.size(); ++i) {
        if (space == FitSpace::Mass) {
            reproduces = Within(RawToMass(raw[i]), refMasses[i], residuals[i]);
        } else {
            const double t = MassToRaw(refMasses[i]);
            // With residuals on the raw axis, the law's raw value is compared with the measured
            // one, and then converted back to mass. That return trip gets a residual of 0.0, so
            // only the rounding share is allowed: both directions of the law must agree to 0.1 ppm
            // whatever the quality of the fit.
            reproduces = Within(t, raw[i], residuals[i]) && Within(RawToMass(t), refMasses[i], 0.0);
        }
        if (!reproduces)
            CQUORError::Log(1,
                            "calibrant %d (mass %g at raw %g) is not reproduced by the fitted law",
                            static_cast<int>(i), refMasses[i], raw[i]);
    }
    m_calibError = state;
    return reproduces;
}

// Always returns false, so a fit can record the code, log the reason and leave in a single return
// statement. Neither the constants nor the calibrated flag is touched.
bool CCalibratorImp::RefuseFit(const char* operation, const char* reason) const {
    SetCalibrationError(CalibStatus::BAD_INPUT);
    CQUORError::Log(1, "%s: %s", operation, reason);
    return false;
}

// Reports success without changing anything.
CQUORError::ERRORCODES CCalibratorImp::AdaptToReference(const CCalibrator& /*reference*/,
                                                        CCalibrator::ENUM_ADAPT_MODE /*mode*/) {
    return CQUORError::OK;
}

CQUORError::ERRORCODES CCalibratorImp::FindCalibMasses(const CCalibrator& /*spectrum*/,
                                                       const std::vector<double>& /*intensities*/,
                                                       std::vector<double>& refMasses,
                                                       std::vector<double>& foundMasses,
                                                       int /*parameter*/, double /*tolerance*/) {
    // Both lists are emptied, including the reference masses the caller passed in, so an OK with
    // empty lists means that nothing was matched.
    refMasses.clear();
    foundMasses.clear();
    return CQUORError::OK;
}

CQUORError::ERRORCODES CCalibratorImp::Recalibrate(CCalibrator& /*spectrum*/,
                                                   const std::vector<double>& /*trueMasses*/,
                                                   const std::vector<double>& /*measuredMasses*/,
                                                   int /*parameter*/) {
    return CQUORError::OK;
}

// ---- vector forms: element by element; a failing element leaves 0 and its code ----

namespace {
// The output is resized to the input, so old contents never remain beyond the end. The lambdas
// passed in take a single value, which makes overload resolution pick the scalar conversion and
// not the vector form again.
template <typename In, typename Out, typename Convert>
void ConvertEach(const std::vector<In>& in, std::vector<Out>& out, Convert convert) {
    out.resize(in.size());
    for (size_t i = 0; i < in.size(); ++i)
        out[i] = convert(in[i]);
}
} // namespace

CQUORError::ERRORCODES CCalibratorImp::IndexToRaw(const std::vector<int>& in,
                                                  std::vector<double>& out) const {
    ConvertEach(in, out, [this](int v) { return IndexToRaw(v); });
    // The code is read from the object after the whole loop, not collected per element. Nothing
    // here resets the state beforehand, so it does not tell which element failed; the other vector
    // forms below work alike.
    return GetCalibrationError();
}

CQUORError::ERRORCODES CCalibratorImp::RawToIndex(const std::vector<double>& in,
                                                  std::vector<int>& out) const {
    ConvertEach(in, out, [this](double v) { return RawToIndex(v); });
    return GetCalibrationError();
}

CQUORError::ERRORCODES CCalibratorImp::DIndexToRaw(const std::vector<double>& in,
                                                   std::vector<double>& out) const {
    ConvertEach(in, out, [this](double v) { return DIndexToRaw(v); });
    return GetCalibrationError();
}

CQUORError::ERRORCODES CCalibratorImp::RawToDIndex(const std::vector<double>& in,
                                                   std::vector<double>& out) const {
    ConvertEach(in, out, [this](double v) { return RawToDIndex(v); });
    return GetCalibrationError();
}

CQUORError::ERRORCODES CCalibratorImp::RawToMass(const std::vector<double>& in,
                                                 std::vector<double>& out) const {
    ConvertEach(in, out, [this](double v) { return RawToMass(v); });
    return GetCalibrationError();
}

CQUORError::ERRORCODES CCalibratorImp::MassToRaw(const std::vector<double>& in,
                                                 std::vector<double>& out) const {
    ConvertEach(in, out, [this](double v) { return MassToRaw(v); });
    return GetCalibrationError();
}

// False means that no block form exists and that the output was not written; the caller then has
// to convert value by value. The next two functions answer in the same way.
bool CCalibratorImp::MassToRawBlock(const double* /*in*/, double* /*out*/, size_t /*n*/) const {
    return false;
}

bool CCalibratorImp::RawToMassBlock(const double* /*in*/, double* /*out*/, size_t /*n*/) const {
    return false;
}

bool CCalibratorImp::IndexRangeToMass(int /*first*/, size_t /*n*/, double* /*out*/) const {
    return false;
}

// Without a block form there is no law to compare, so the answer is false even for the same
// object, and results are not reused between calibrators on this ground.
bool CCalibratorImp::SameBlockLaw(const CCalibratorImp& /*other*/) const {
    return false;
}

// ---- apparent mass: the identity except for fragment spectra ----

CQUORError::ERRORCODES CCalibratorImp::AppMassToMass(std::vector<double>& /*inOut*/) const {
    return CQUORError::OK;
}

CQUORError::ERRORCODES CCalibratorImp::AppMassToMass(const std::vector<double>& in,
                                                     std::vector<double>& out) const {
    // Copying first and then using the in-place form keeps the rule for vectors in one place. The
    // same pattern serves the other mass conversions with separate input and output.
    out = in;
    return AppMassToMass(out);
}

double CCalibratorImp::AppMassToMass(double appMass) const {
    return appMass;
}

CQUORError::ERRORCODES CCalibratorImp::MassToAppMass(std::vector<double>& /*inOut*/) const {
    return CQUORError::OK;
}

CQUORError::ERRORCODES CCalibratorImp::MassToAppMass(const std::vector<double>& in,
                                                     std::vector<double>& out) const {
    out = in;
    return MassToAppMass(out);
}

double CCalibratorImp::MassToAppMass(double mass) const {
    return mass;
}

// ---- constants ----

void CCalibratorImp::SetCalibConstants(const CCalibrationConstants& constants) {
    m_calibError = CQUORError::OK;
    m_calibError = constants.CheckCalibData();
    if (m_calibError == CQUORError::OK)
        m_calibError = m_wqhData.CheckCalibData();
}

// ---- high-precision correction ----

void CCalibratorImp::SetWQHData(const CWQHData& data) {
    m_wqhData = data;
    std::vector<double>& coeff = m_wqhData.vCoeff;
    if (coeff.empty())
        return;
    // The correction function maps m to m + P(m): it is built with 1 added to the
    // first-power coefficient, which the stored data then give back.
    if (coeff.size() == 1)
        coeff.push_back(1.0);
    else
        coeff[1] += 1.0;
    m_correction = std::make_unique<CPrecisionCorrection>(
        std::vector<double>{m_wqhData.minMass, m_wqhData.maxMass}, coeff);
    coeff[1] -= 1.0;
}

void CCalibratorImp::SetWQHUse(bool use) {
    m_wqhData.SetWQHUse(use);
    // The data are checked again only while the state is OK, so a code set earlier is neither
    // replaced nor cleared by switching the use on or off.
    if (m_calibError == CQUORError::OK)
        m_calibError = m_wqhData.CheckCalibData();
}

double CCalibratorImp::PreciseMassToMass(double preciseMass) const {
    // Both conditions are needed: the use can be switched on while no correction has been built,
    // and the pointer would then be null. In either case the mass passes through unchanged.
    if (m_wqhData.bUse && m_correction)
        return (*m_correction)(preciseMass);
    return preciseMass;
}

CQUORError::ERRORCODES CCalibratorImp::PreciseMassToMass(const std::vector<double>& in,
                                                         std::vector<double>& out) const {
    out = in;
    return PreciseMassToMass(out);
}

CQUORError::ERRORCODES CCalibratorImp::PreciseMassToMass(std::vector<double>& inOut) const {
    if (m_wqhData.bUse && m_correction)
        for (double& v : inOut)
            v = (*m_correction)(v);
    return CQUORError::OK;
}

double CCalibratorImp::MassToPreciseMass(double mass) const {
    if (!(m_wqhData.bUse && m_correction))
        return mass;
    bool found = false;
    // The correction is inverted numerically, starting at the mass itself and searching the half
    // width to each side: with 1.0, a mass of 1000 is searched from 999 to 1001. If no solution is
    // found there, the mass is returned as it came and no error is recorded.
    const double x = m_correction->Inverse(mass, mass, mass - m_searchHalfWidth,
                                           mass + m_searchHalfWidth, found);
    return found ? x : mass;
}

CQUORError::ERRORCODES CCalibratorImp::MassToPreciseMass(const std::vector<double>& in,
                                                         std::vector<double>& out) const {
    out = in;
    return MassToPreciseMass(out);
}

CQUORError::ERRORCODES CCalibratorImp::MassToPreciseMass(std::vector<double>& inOut) const {
    if (!(m_wqhData.bUse && m_correction))
        return CQUORError::OK;
    for (double& v : inOut)
        v = MassToPreciseMass(v);
    return CQUORError::OK;
}

// ---- error statistics ----

double CCalibratorImp::CalcErrorInPPM(double raw, double refMass) const {
    // Written as a negated comparison so that NaN is caught along with zero and negative
    // references. The 0.0 returned then looks the same as a perfect match. Otherwise the sign
    // follows the measurement: 1000.002 against 1000 gives +2 ppm.
    if (!(refMass > 0.0))
        return 0.0;
    return (RawToMass(raw) - refMass) / refMass * 1000000.0;
}

double CCalibratorImp::CalcErrorInPPM(int index, double refMass) const {
    if (!(refMass > 0.0))
        return 0.0;
    return (RawToMass(IndexToRaw(index)) - refMass) / refMass * 1000000.0;
}

void CCalibratorImp::CalcErrorInPPM(const std::vector<double>& raw,
                                    const std::vector<double>& refMasses,
                                    std::vector<double>& ppm) const {
    // The shorter list decides how many pairs are used; surplus elements are ignored. The output
    // is cleared before the inputs are read, so it must not be one of them.
    const size_t n = std::min(raw.size(), refMasses.size());
    ppm.clear();
    ppm.reserve(n);
    // The flag is part of the loop condition, so an uncalibrated strategy yields an empty list,
    // not a list of zeros.
    for (size_t i = 0; i < n && m_calibrated; ++i)
        ppm.push_back(CalcErrorInPPM(raw[i], refMasses[i]));
}

void CCalibratorImp::CalcErrorInPPM(const std::vector<int>& indices,
                                    const std::vector<double>& refMasses,
                                    std::vector<double>& ppm) const {
    const size_t n = std::min(indices.size(), refMasses.size());
    ppm.clear();
    ppm.reserve(n);
    for (size_t i = 0; i < n && m_calibrated; ++i)
        ppm.push_back(CalcErrorInPPM(indices[i], refMasses[i]));
}

double CCalibratorImp::CalcStdDev(const std::vector<double>& raw,
                                  const std::vector<double>& refMasses) const {
    const size_t n = std::min(raw.size(), refMasses.size());
    std::vector<double> masses;
    // All raw values are converted, even those without a partner, so a failure among the surplus
    // ones also gives 0.0. At least two pairs are required because the divisor is n - 1: one pair
    // would divide by zero, and none would wrap the unsigned count.
    if (RawToMass(raw, masses) != CQUORError::OK || n < 2)
        return 0.0;
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i)
        sum += (refMasses[i] - masses[i]) * (refMasses[i] - masses[i]);
    // The deviations are taken from the references, not from their own mean, so a constant shift
    // counts in full. Deviations of 0.01 and -0.01 sum to 0.0002 and give about 0.0141.
    return std::sqrt(sum / static_cast<double>(n - 1));
}

double CCalibratorImp::CalcStdDevInPPM(const std::vector<double>& raw,
                                       const std::vector<double>& refMasses) const {
    const size_t n = std::min(raw.size(), refMasses.size());
    std::vector<double> masses;
    if (RawToMass(raw, masses) != CQUORError::OK || n < 2)
        return 0.0;
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i) {
        // Guards the division below. A pair skipped here adds nothing to the sum but still counts
        // in n, and so in the divisor.
        if (refMasses[i] > 0.0) {
            const double e = (refMasses[i] - masses[i]) / refMasses[i] * 1000000.0;
            sum += e * e;
        }
    }
    return std::sqrt(sum / static_cast<double>(n - 1));
}

} // namespace VEXA::QUOR
