/*
 * Converts flight times to masses with a fitted polynomial in the square root of the corrected
 * time, raw value minus m_timeCorr, and finds the time of a mass by a bounded numerical search on
 * the same function. Calibrate or SetCalibConstants fills m_cc, BuildMassFunction derives
 * m_massFunction and the search bounds from it, and the conversions use those derived parts, so
 * the three must change together. The embedded calibrator m_inner supplies the times of the data
 * range for the bounds. FindCalibMasses picks measured peaks for reference masses, and Recalibrate
 * turns a pair of true and measured mass into a new time correction. MassToRaw is const but may
 * widen the bounds, which later searches then share.
 */
#include "toolbox/calibration/VREKCalibImp.h"

#include "toolbox/annotation/QuilParameter.h"
#include "toolbox/annotation/QuilResult.h"
#include "toolbox/calibration/CalibStatus.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "toolbox/numerics/CentralService.h"
#include "toolbox/numerics/Conditioning.h"
#include "toolbox/peaks/FinderBase.h"

namespace VEXA::QUOR {

namespace {
// The degree of the fitted polynomial, so the fit has to deliver 6 + 1 = 7 coefficients. The same
// number is the least count of calibrants and of distinct times that Calibrate accepts.
constexpr int kOrder = 6;
// Enough doublings to reach the largest double; a mass the law never reaches cannot
// widen the bounds for ever, nor make them infinite for the conversions after it.
constexpr int kMaxWidenings = 1100;

} // namespace

// The peak search is held as a replaceable callable with the isotope-pattern finder as its
// default; FindCalibMasses reports NO_STRATEGY when it is empty.
CVREKCalibImp::CVREKCalibImp() : m_search(&CVREKCalibImp::SearchIsotopePatternPeaks) {}

// ---- the mass function ----

void CVREKCalibImp::BuildMassFunction() {
    // Has to run after a change of the coefficients or their range in m_cc, because the
    // conversions evaluate m_massFunction and not the constants. A failed build is logged and not
    // returned to the caller.
    int error = CFunction::OK;
    m_massFunction.Init(CFunction::SPEC1D_REAL_POLYNOM_X_DERIV_EXT,
                        {m_cc.m_boundLo, m_cc.m_boundHi}, m_cc.m_scaledCoefficients, {0, 1, 1, 2},
                        error);
    if (error != CFunction::OK)
        CQUORError::Log(1, "CVREKCalibImp: the mass function could not be built");
    SetSearchBounds();
}

// The bounds are corrected times, the argument of the mass function, with one unit of margin on
// either side. Range ends at 20000 and 100000 with a correction of 50 give 19949 and 99951.
// Calling this discards earlier widening.
void CVREKCalibImp::SetSearchBounds() {
    const double dt = m_cc.m_timeCorr;
    m_lower = m_inner.IndexToRaw(m_cc.m_rangeFirst) - dt - 1.0;
    m_upper = m_inner.IndexToRaw(m_cc.m_rangeLast) - dt + 1.0;
}

// Stretches the search interval until the law's values at its ends enclose the mass, provided the
// constants mark the range as unset; a range that was set is kept. A NaN mass fails both loop
// comparisons and changes nothing.
void CVREKCalibImp::WidenSearchBounds(double mass) const {
    if (!m_cc.m_rangeUnset)
        return;
    const CFunction& f = m_massFunction;
    for (int n = 0; n < kMaxWidenings && f(m_upper) < mass; ++n) {
        // Doubling moves a bound upwards only when it is positive, hence the fixed step for small
        // or negative ones. From 100000, a mass reached at 350000 takes two steps, to 200000 and
        // 400000.
        const double candidate = m_upper > 1.0 ? 2.0 * m_upper : m_upper + 1000.0;
        // A step is taken only while the law still rises; where the polynomial turns over, going
        // further would not bring the mass nearer. The negated comparison also stops on NaN.
        if (!std::isfinite(candidate) || !(f(candidate) > f(m_upper)))
            break;
        m_upper = candidate;
    }
    // The mirror image at the lower end: the bound is halved down to 1 or less and then moves by
    // 1000 into negative times.
    for (int n = 0; n < kMaxWidenings && f(m_lower) > mass; ++n) {
        const double candidate = m_lower > 1.0 ? 0.5 * m_lower : m_lower - 1000.0;
        if (!std::isfinite(candidate) || !(f(candidate) < f(m_lower)))
            break;
        m_lower = candidate;
    }
}

// ---- mass and raw value ----

double CVREKCalibImp::RawToMass(double raw) const {
    if (!m_calibrated) {
        SetCalibrationError(CalibStatus::NOT_CALIBRATED);
        CQUORError::Log(1, "CVREKCalibImp::RawToMass: object not calibrated");
        return 0.0;
    }
    return MassToPreciseMass(m_massFunction(raw - m_cc.m_timeCorr));
}

CQUORError::ERRORCODES CVREKCalibImp::RawToMass(const std::vector<double>& in,
                                                std::vector<double>& out) const {
    out.resize(in.size());
    for (size_t i = 0; i < in.size(); ++i)
        out[i] = RawToMass(in[i]);
    // The state returned is that of the object, so an error left by an earlier call shows up here
    // too; an uncalibrated object fills out with zeros.
    return GetCalibrationError();
}

double CVREKCalibImp::MassToRaw(double mass) const {
    if (!m_calibrated) {
        SetCalibrationError(CalibStatus::NOT_CALIBRATED);
        CQUORError::Log(1, "CVREKCalibImp::MassToRaw: object not calibrated");
        return 0.0;
    }
    const double m = PreciseMassToMass(mass);
    // Must come before the search, which takes the bounds as arguments and looks between them.
    WidenSearchBounds(m);
    int found = 0;
    double residual = 0.0;
    const double x =
        m_massFunction.Inverse(m, 0.5 * (m_lower + m_upper), m_lower, m_upper, found, residual);
    // The search works in corrected time, so the correction is added back. A mass that is not
    // found gives 0.0 without a change of the calibration state.
    return found ? x + m_cc.m_timeCorr : 0.0;
}

CQUORError::ERRORCODES CVREKCalibImp::MassToRaw(const std::vector<double>& in,
                                                std::vector<double>& out) const {
    if (!m_calibrated) {
        SetCalibrationError(CalibStatus::NOT_CALIBRATED);
        out.assign(in.size(), 0.0);
        return CalibStatus::NOT_CALIBRATED;
    }
    std::vector<double> masses;
    PreciseMassToMass(in, masses);
    // The bounds are widened for the whole batch first, so that one interval serves the single
    // call of the search.
    for (double m : masses)
        WidenSearchBounds(m);
    std::vector<int> found;
    std::vector<double> residuals;
    out.assign(in.size(), 0.0);
    m_massFunction.Inverse(masses, out, m_lower, m_upper, found, residuals);
    // Brings both vectors to the input's length whatever the search returned; entries missing from
    // found count as not found and become 0.0.
    out.resize(in.size());
    found.resize(in.size(), 0);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = found[i] == 1 ? out[i] + m_cc.m_timeCorr : 0.0;
    return GetCalibrationError();
}

// ---- fit ----

bool CVREKCalibImp::Calibrate(const std::vector<double>& raw,
                              const std::vector<double>& refMasses) {
    // Surplus entries of the longer vector are ignored. Too few pairs answer false without
    // touching the state.
    const size_t n = std::min(raw.size(), refMasses.size());
    if (n < static_cast<size_t>(kOrder))
        return false;
    const double dt = m_cc.m_timeCorr;
    std::vector<double> x(n), y(n);
    double lo = raw[0] - dt, hi = lo;
    for (size_t i = 0; i < n; ++i) {
        // The check below is written as a negation so that a NaN time is refused as well.
        const double t = raw[i] - dt;
        // A time before the correction has no square root: such a point is not a
        // calibrant of this law.
        if (!(t >= 0.0)) {
            CQUORError::Log(1, "CVREKCalibImp::Calibrate: time %g before the time correction",
                            raw[i]);
            return false;
        }
        x[i] = std::sqrt(t);
        y[i] = PreciseMassToMass(refMasses[i]);
        lo = std::min(lo, t);
        hi = std::max(hi, t);
    }
    const char* const operation = "CVREKCalibImp::Calibrate";
    // Six calibrants at fewer than six distinct times leave the polynomial free.
    if (DistinctAbscissae(x, kOrder) < static_cast<size_t>(kOrder))
        return RefuseFit(operation, "fewer distinct times than the law needs");
    CCentralService service;
    std::vector<double> coefficients, errors;
    if (service.DoPolynomFit(x, y, kOrder, coefficients, errors) != CalibStatus::OK ||
        coefficients.size() != static_cast<size_t>(kOrder) + 1)
        return RefuseFit(operation, "the polynomial fit failed");
    // One non-finite coefficient would make the law useless everywhere, so the fit is refused
    // while the old constants are still in place.
    for (double c : coefficients)
        if (!std::isfinite(c))
            return RefuseFit(operation, "the calibration points do not determine the law");
    std::vector<double> residuals(n);
    for (size_t i = 0; i < n; ++i) {
        double value = 0.0;
        // Horner's scheme from the highest power down, with coefficients[k] belonging to x^k: for
        // 1, 2, 3 at x = 2 the value runs 3, 3 * 2 + 2 = 8, 8 * 2 + 1 = 17. The test k-- > 0 lets
        // the unsigned counter end at zero.
        for (size_t k = coefficients.size(); k-- > 0;)
            value = value * x[i] + coefficients[k];
        residuals[i] = y[i] - value;
    }
    // The fitted law is installed and checked against its calibrants; a law that misses
    // them gives way to the one before, mass function and search bounds included.
    const CVREKCalibrationConstants before(m_cc);
    // What BuildMassFunction derives is saved along with the constants; a further derived member
    // would need saving here and restoring below.
    const CFunction beforeFunction(m_massFunction);
    const double beforeLower = m_lower, beforeUpper = m_upper;
    const bool wasCalibrated = m_calibrated;
    m_cc.Set_CalibData(coefficients, m_cc.m_mCalParent, lo, hi);
    BuildMassFunction();
    // Raised before the check because RawToMass and MassToRaw answer 0.0 as long as the flag is
    // down.
    m_calibrated = true;
    // Cut to the n pairs that were fitted, so that both lists match the residuals in length.
    const std::vector<double> fitRaw(raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(n));
    const std::vector<double> fitRefs(refMasses.begin(),
                                      refMasses.begin() + static_cast<std::ptrdiff_t>(n));
    if (!ReproducesCalibrants(FitSpace::Mass, fitRaw, fitRefs, residuals)) {
        m_cc = before;
        m_massFunction = beforeFunction;
        m_lower = beforeLower;
        m_upper = beforeUpper;
        m_calibrated = wasCalibrated;
        return RefuseFit(operation, "the fitted constants do not reproduce the calibrants");
    }
    // A fit that answers true leaves a law that converts: the strategy is calibrated.
    if (CalibStatus::OneOf(m_calibError,
                           {CalibStatus::OK, CalibStatus::NOT_CALIBRATED, CalibStatus::INVALID}))
        m_calibError = m_cc.CheckCalibData();
    return true;
}

// ---- calibrant peaks and recalibration ----

int CVREKCalibImp::SearchIsotopePatternPeaks(const CCalibrator& spectrum,
                                             std::vector<double>& masses,
                                             std::vector<double>& intensities, double startMass,
                                             double endMass, std::vector<CCalibrantPeak>& peaks) {
    // Cleared first, so that a return with an error leaves no peaks of an earlier window behind.
    peaks.clear();
    // The isotope-pattern finder with its own parameter set: the spectrum calibrator,
    // signal-to-noise threshold 2 and the mass window.
    CQuilParameter parameter;
    parameter.Set_Calibrator(spectrum);
    parameter.Set_ThreshSN(2.0);
    parameter.Set_StartMass(startMass);
    parameter.Set_EndMass(endMass);
    CFinderBase finder(CFinderBase::QUIL_FINDER);
    int error = CalibStatus::OK;
    finder.SetParameter(parameter, error);
    if (error != CalibStatus::OK)
        return error;
    // Each window is searched on the data as they were given.
    std::vector<double> x = masses, y = intensities;
    finder.Detect(&x, &y, error);
    if (error != CalibStatus::OK)
        return error;
    CQuilResult result;
    finder.GetResult(result, error);
    if (error != CalibStatus::OK)
        return error;
    for (const tagQuilFinderResult& row : result.GetResultRef()) {
        CCalibrantPeak peak;
        // The getters tell whether a row carries the value; ChooseCalibrant relies on these flags,
        // so a missing value is not mistaken for a measured zero.
        peak.hasMass = row.Get_Mass(peak.mass);
        peak.hasIntensity = row.Get_Intensity(peak.intensity);
        peak.hasGoodness = row.Get_Goodness(peak.goodness);
        peaks.push_back(peak);
    }
    return CalibStatus::OK;
}

// Takes the strongest and the best-fitting peak near the reference and lets the product of
// goodness and intensity decide when they disagree. The result is false, with found untouched, if
// no peak lies strictly within the tolerance.
bool CVREKCalibImp::ChooseCalibrant(const std::vector<CCalibrantPeak>& peaks, double reference,
                                    double tolerance, double& found) {
    auto score = [](const CCalibrantPeak& p, bool byIntensity) {
        if (byIntensity)
            return p.hasIntensity ? p.intensity : -HUGE_VAL;
        return p.hasGoodness ? p.goodness : -HUGE_VAL;
    };
    // The first peak within the tolerance in the order of a criterion, descending, rows
    // without the value last (a stable order: equal values keep the finder's order).
    auto first = [&](bool byIntensity) -> const CCalibrantPeak* {
        std::vector<const CCalibrantPeak*> order;
        for (const CCalibrantPeak& p : peaks)
            order.push_back(&p);
        std::stable_sort(order.begin(), order.end(), [&](const auto* a, const auto* b) {
            return score(*a, byIntensity) > score(*b, byIntensity);
        });
        for (const CCalibrantPeak* p : order)
            if (p->hasMass && std::fabs(p->mass - reference) < tolerance)
                return p;
        return nullptr;
    };
    const CCalibrantPeak* a = first(true);
    const CCalibrantPeak* b = first(false);
    // Both searches apply the same mass test to the same peaks, so they succeed or fail together.
    if (!a || !b)
        return false;
    auto weight = [](const CCalibrantPeak& p) {
        return (p.hasGoodness ? p.goodness : 0.0) * (p.hasIntensity ? p.intensity : 0.0);
    };
    // The strongest peak wins ties. With intensity 1000 and goodness 0.5 it weighs 500 and loses
    // to a peak with 800 and 0.9, which weighs 720; masses within 1e-6 count as the same peak.
    found = a->mass;
    if (std::fabs(a->mass - b->mass) > 1e-6 && weight(*a) < weight(*b))
        found = b->mass;
    return true;
}

CQUORError::ERRORCODES CVREKCalibImp::FindCalibMasses(const CCalibrator& spectrum,
                                                      const std::vector<double>& intensities,
                                                      std::vector<double>& refMasses,
                                                      std::vector<double>& foundMasses,
                                                      int /*parameter*/, double tolerance) {
    // A negative or NaN tolerance becomes zero, and as the distance must be strictly smaller, zero
    // accepts no peak.
    if (!(tolerance >= 0.0))
        tolerance = 0.0;
    // The finder sees more than the accepted range: for reference 1000 and tolerance 0.5 it
    // searches 979.5 to 1020.5, while ChooseCalibrant still applies the 0.5.
    const double window = tolerance + 20.0;
    // The mass axis comes from the given spectrum's calibration, not from this object's law.
    std::vector<double> indices(intensities.size()), masses;
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = static_cast<double>(i);
    spectrum.DIndexToMass(indices, masses);
    std::vector<double> y = intensities;

    // Survivors are collected apart because the loop is still reading refMasses. A reference
    // without a peak is left out of both lists, so entry i of one belongs to entry i of the other.
    std::vector<double> kept;
    foundMasses.clear();
    std::vector<CCalibrantPeak> peaks;
    for (double reference : refMasses) {
        MassToRaw(reference); // may widen the search bounds
        const int code =
            m_search ? m_search(spectrum, masses, y, reference - window, reference + window, peaks)
                     : CFinderBase::NO_STRATEGY;
        if (code != CalibStatus::OK) {
            // A finder that cannot run finds nothing: that is reported, not an empty success.
            CQUORError::Log(1, "CVREKCalibImp::FindCalibMasses: peak finder error %d", code);
            refMasses.clear();
            foundMasses.clear();
            return code;
        }
        double found = 0.0;
        if (!ChooseCalibrant(peaks, reference, tolerance, found))
            continue;
        kept.push_back(reference);
        foundMasses.push_back(found);
    }
    refMasses = std::move(kept);
    return GetCalibrationError();
}

CQUORError::ERRORCODES CVREKCalibImp::Recalibrate(CCalibrator& spectrum,
                                                  const std::vector<double>& trueMasses,
                                                  const std::vector<double>& measuredMasses,
                                                  int /*parameter*/) {
    if (trueMasses.empty() || measuredMasses.empty())
        return GetCalibrationError();
    // The first pair alone determines the shift. This is the raw time at which the spectrum shows
    // the measured mass.
    const double tRef = spectrum.MassToRaw(measuredMasses.front());
    int found = 0;
    double residual = 0.0;
    const double x =
        m_massFunction.Inverse(PreciseMassToMass(trueMasses.front()), tRef - m_cc.m_timeCorr,
                               m_lower - 300.0, m_upper + 300.0, found, residual);
    if (!found) {
        // Shifting to the search's fallback would move the whole axis to nonsense.
        CQUORError::Log(1, "CVREKCalibImp::Recalibrate: mass %g not reached by the law",
                        trueMasses.front());
        return CalibStatus::IMPOSSIBLE;
    }
    // Chosen so that the law gives the true mass at tRef: with tRef = 50000 and x = 49988 the
    // correction is 12, and RawToMass(50000) evaluates the law at 49988. The coefficients stay as
    // they are, but the bounds contain the correction and are set anew.
    m_cc.m_timeCorr = tRef - x;
    SetSearchBounds();
    return GetCalibrationError();
}

// ---- constants ----

void CVREKCalibImp::InstallCurrent(std::initializer_list<ERRORCODES> recheck) {
    // The inner calibrator gets its constants and index offset before the mass function is built,
    // because SetSearchBounds asks it for the times of the range ends.
    m_inner.SetCalibConstants(m_cc.m_tofConstants);
    if (m_inner.GetCalibrationError() == CalibStatus::INVALID)
        m_inner.ClearCalibrationError();
    m_inner.SetIndexOffset(m_indexOffset);
    // Both data sets have to be marked as present before a law is built; otherwise m_massFunction
    // and the calibrated flag keep their former values.
    if (m_cc.m_calibDataSet == 1 && m_cc.m_measDataSet == 1) {
        BuildMassFunction();
        if (CalibStatus::OneOf(m_calibError, recheck))
            m_calibError = m_cc.CheckCalibData();
        m_calibrated = true;
    }
}

void CVREKCalibImp::SetCalibConstants(const CCalibrationConstants& constants) {
    // Remembered before the base class and InstallCurrent can change it, so that it can be put
    // back for incomplete constants.
    const ERRORCODES before = m_calibError;
    CCalibratorImp::SetCalibConstants(constants);
    // The cast to a reference throws std::bad_cast when the constants are of another type.
    m_cc = dynamic_cast<const CVREKCalibrationConstants&>(constants);
    InstallCurrent({CalibStatus::OK, CalibStatus::NOT_CALIBRATED, CalibStatus::INVALID});
    // Incomplete constants are stored, and the strategy stays as it was.
    if (!(m_cc.m_calibDataSet == 1 && m_cc.m_measDataSet == 1))
        m_calibError = before;
}

} // namespace VEXA::QUOR
