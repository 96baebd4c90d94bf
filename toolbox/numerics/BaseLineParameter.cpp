/*
 * Implements how baseline parameter sets and the baseline result are cleared, copied, assigned and
 * range-checked. Each parameter level has a clearing and a copying step for its own fields;
 * InvalidateParameter chains the clearing steps from the base downwards, SetVariables the copying
 * ones. Assignment clears first and copies second, so a field the source's class lacks ends unset.
 * A field added to a class has to enter both steps, or it goes stale or gets lost in copies.
 */
#include "toolbox/numerics/BaseLineParameter.h"

#include <cmath>

namespace VEXA::QUOR {

// ---- CBaseLineParameter ----

CBaseLineParameter::CBaseLineParameter(const CBaseLineParameter& other)
    : CBaseFilterParameter(other) {
    m_flatness = other.m_flatness;
    m_segmentWidth = other.m_segmentWidth;
}

// A sliding set with flatness 0.3 assigned to a median set with level 0.2 leaves the latter with
// flatness 0.3 and its level unset, 0.5 stored.
CBaseFilterParameter& CBaseLineParameter::operator=(const CBaseFilterParameter& other) {
    // The clearing below would wipe the source if it were this object.
    if (this == &other)
        return *this;
    InvalidateParameter(); // every level of the dynamic class
    // Every baseline class shares this level, so Flatness and SegmentWidth travel between
    // any two of them along with the masses and the calibrator.
    if (const auto* same = dynamic_cast<const CBaseLineParameter*>(&other))
        SetVariables(*same);
    else
        CBaseFilterParameter::SetVariables(other);
    return *this;
}

void CBaseLineParameter::InvalidateParameter() {
    CBaseFilterParameter::InvalidateParameter();
    m_flatness.Clear();
    m_segmentWidth.Clear();
}

void CBaseLineParameter::SetVariables(const CBaseLineParameter& other) {
    CBaseFilterParameter::SetVariables(other);
    m_flatness = other.m_flatness;
    m_segmentWidth = other.m_segmentWidth;
}

bool CBaseLineParameter::Set_Flatness(double flatness) {
    // The comparison is negated because comparisons with NaN are false: a plain test for less than
    // 0 would let NaN through to be stored.
    if (!(flatness >= 0.0)) { // also not a number
        m_flatness.Set(0.0, true);
        return false;
    }
    if (flatness > 1.0) {
        m_flatness.Set(1.0, true);
        return false;
    }
    m_flatness.Set(flatness, true);
    return true;
}

bool CBaseLineParameter::Set_SegmentWidth(double width) {
    if (width < 0.0) {
        m_segmentWidth.Set(0.0, true);
        return false;
    }
    m_segmentWidth.Set(width, true);
    return true;
}

// ---- the derived sets: their own level ----

void CSlidingBaseLineParameter::InvalidateOwn() {
    m_noiseToZero.Clear();
    m_averagingWidth.Clear();
    m_guessedAverage.Clear();
    m_guessedNoise.Clear();
    m_average.Clear();
    m_noise.Clear();
    m_relWidthLower.Clear();
    m_relWidthUpper.Clear();
    m_minimalNoise.Clear();
}

void CSlidingBaseLineParameter::CopyOwn(const CSlidingBaseLineParameter& other) {
    m_noiseToZero = other.m_noiseToZero;
    m_averagingWidth = other.m_averagingWidth;
    m_guessedAverage = other.m_guessedAverage;
    m_guessedNoise = other.m_guessedNoise;
    m_average = other.m_average;
    m_noise = other.m_noise;
    m_relWidthLower = other.m_relWidthLower;
    m_relWidthUpper = other.m_relWidthUpper;
    m_minimalNoise = other.m_minimalNoise;
}

void CMedianBaseLineParameter::InvalidateOwn() {
    m_noiseModus.Clear();
    m_medianLevel.Clear();
    m_medianLevel.value = 0.5; // stored, but unset until a caller sets it
}

void CMedianBaseLineParameter::CopyOwn(const CMedianBaseLineParameter& other) {
    m_noiseModus = other.m_noiseModus;
    m_medianLevel = other.m_medianLevel;
}

void CHierarchBaseLineParameter::InvalidateOwn() {
    m_calcMode.Clear();
    m_noiseFactor.Clear();
    // As with the median level, a plain value is placed behind a cleared flag: 1.0 is stored but
    // does not count as set.
    m_noiseFactor.value = 1.0;
    m_request.Clear();
}

void CHierarchBaseLineParameter::CopyOwn(const CHierarchBaseLineParameter& other) {
    m_calcMode = other.m_calcMode;
    m_noiseFactor = other.m_noiseFactor;
    m_request = other.m_request;
}

bool CHierarchBaseLineParameter::Set_IRequest(IRequest* request) {
    // Passing null withdraws an earlier request; false here means that none is held now.
    if (!request) {
        m_request.Clear();
        return false;
    }
    return m_request.Set(request, true);
}

bool CHierarchBaseLineParameter::Get_IRequest(IRequest** request) const {
    // A null out pointer merely asks whether a request is held; without a held request, *request
    // stays as it was.
    if (m_request.valid && request)
        *request = m_request.value;
    return m_request.valid;
}

void CTraplinHistBaseLineParameter::InvalidateOwn() {
    m_currentDerivative.Clear();
    m_derivative.Clear();
    m_smoothingWidth.Clear();
    m_analyticalNoise.Clear();
    m_electronicNoise.Clear();
}

void CTraplinHistBaseLineParameter::CopyOwn(const CTraplinHistBaseLineParameter& other) {
    m_currentDerivative = other.m_currentDerivative;
    m_derivative = other.m_derivative;
    m_smoothingWidth = other.m_smoothingWidth;
    m_analyticalNoise = other.m_analyticalNoise;
    m_electronicNoise = other.m_electronicNoise;
}

// ---- CBaseLineResult ----

CBaseLineResult::CBaseLineResult(const CBaseLineResult& other) : CBaseFilterResult(other) {
    CopyValues(other);
}

void CBaseLineResult::CopyValues(const CBaseLineResult& other) {
    m_averagingWidth = other.m_averagingWidth;
    m_guessedAverage = other.m_guessedAverage;
    m_guessedNoise = other.m_guessedNoise;
    m_average = other.m_average;
    m_noise = other.m_noise;
    m_baseLine = other.m_baseLine;
    m_noiseFunction = other.m_noiseFunction;
}

CBaseFilterResult& CBaseLineResult::operator=(const CBaseFilterResult& other) {
    if (this == &other)
        return *this;
    // A source of another result class therefore leaves this result with its flags cleared, not
    // with its former values.
    InvalidateResult();
    if (other.GetClassID() == BASELINE_RESULT)
        if (const auto* same = dynamic_cast<const CBaseLineResult*>(&other))
            CopyValues(*same);
    return *this;
}

void CBaseLineResult::InvalidateResult() {
    // Only the flags drop; the stored numbers and functions stay until the next setter or copy
    // replaces them.
    m_averagingWidth.valid = false;
    m_guessedAverage.valid = false;
    m_guessedNoise.valid = false;
    m_average.valid = false;
    m_noise.valid = false;
    m_baseLine.valid = false;
    m_noiseFunction.valid = false;
}

void CBaseLineResult::GetResult(CResult& result, int& status) const {
    auto* target = dynamic_cast<CBaseLineResult*>(&result);
    if (result.GetClassID() != BASELINE_RESULT || !target) {
        status = 0;
        return;
    }
    status = 1;
    // Returning before the invalidation matters: clearing the target's flags would clear the very
    // ones about to be copied.
    if (target == this)
        return;
    target->InvalidateResult();
    target->CopyValues(*this);
}

} // namespace VEXA::QUOR
