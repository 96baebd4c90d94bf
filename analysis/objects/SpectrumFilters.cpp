/*
 * Runs smoothing and baseline filters over a spectrum object in place. Filter is the shared path:
 * it takes a parameter object from the concrete class through MakeParameter, adds the range and
 * the calibrator, builds the toolbox facade with the mode from GetFilterType, and passes both to
 * the object's ApplyFilter. The parameters must be complete before the facade is built, because
 * its constructor receives them and answers through a code. The concrete classes only translate
 * their stored settings, so a run leaves the filter itself unchanged.
 */
#include "analysis/objects/SpectrumFilters.h"

#include "analysis/objects/Calibration.h"
#include "analysis/objects/PELTException.h"
#include "platform/crt/Format.h"
#include "toolbox/numerics/BaseLineParameter.h"
#include "toolbox/numerics/FilterBase.h"
#include "toolbox/numerics/FilterParameter.h"

namespace VEXA::PELT {

using VEXA::QUOR::CBaseFilterParameter;
using VEXA::QUOR::CFilterBase;

CPELTPtr<IObject> CSpectrumFilterBase::Filter(const CPELTPtr<IObject>& input) {
    CPELTPtr<IFilterable> filterable(input);
    if (!filterable)
        PELTError<kMissingObject>::Args<0>::Error();
    std::unique_ptr<CBaseFilterParameter> parameters = MakeParameter();
    // The flag decides, not the values: a range given as 0.0 to 0.0 is still passed, while a
    // filter made without a range leaves the parameters' own bounds alone.
    if (m_bRange) {
        // The toolbox refuses negative bounds by its answer; the filter passes them on.
        parameters->Set_StartMass(m_dStart);
        parameters->Set_EndMass(m_dEnd);
    }
    // The calibration facet is optional: an object without it is filtered with no calibrator set.
    if (CPELTPtr<ICalibrationObject> calibrated(input); calibrated) {
        const CPELTPtr<ICalibration>& calibration = calibrated->GetCalibration();
        if (!calibration)
            PELTError<kMissingObject>::Args<0>::Error();
        parameters->Set_Calibrator(calibration->GetCalibrator());
    }
    // Starts at 1, the accepted value, so only a different answer from the constructor raises the
    // error, which carries that number as text.
    int code = 1;
    CFilterBase filter(static_cast<CFilterBase::E_FilterMode>(GetFilterType()), *parameters, code);
    if (code != 1)
        PELTError<kFilterParametersRejected>::Args<1>::Error(platform::crt::Format("%d", code));
    // Both arguments are locals that end with this method, so the object must not keep references
    // to them.
    filterable->ApplyFilter(filter, *parameters);
    return input;
}

// The toolbox setters answer whether they took a value; an out-of-range width or cycle
// count is the toolbox's to refuse, and the facade then reports the missing setting.

std::unique_ptr<CBaseFilterParameter> CSmoothSavitzkyGolay::MakeParameter() const {
    auto parameters = std::make_unique<VEXA::QUOR::CSavitskyGolayParameter>();
    parameters->Set_SmoothingWidth(m_lWidth);
    parameters->Set_Cycles(m_lCycles);
    return parameters;
}
int CSmoothSavitzkyGolay::GetFilterType() const {
    return CFilterBase::SAVITSKY_GOLAY_SMOOTH;
}

std::unique_ptr<CBaseFilterParameter> CSmoothGauss::MakeParameter() const {
    auto parameters = std::make_unique<VEXA::QUOR::CGaussParameter>();
    // The shared width goes in as a sigma here, so equal numbers in the Gauss and square filters
    // are different settings.
    parameters->Set_SigmaWidth(m_lWidth);
    parameters->Set_Cycles(m_lCycles);
    return parameters;
}
int CSmoothGauss::GetFilterType() const {
    return CFilterBase::GAUSS_SMOOTH;
}

std::unique_ptr<CBaseFilterParameter> CSmoothSquare::MakeParameter() const {
    auto parameters = std::make_unique<VEXA::QUOR::CSquareParameter>();
    parameters->Set_SmoothingWidth(m_lWidth);
    parameters->Set_Cycles(m_lCycles);
    return parameters;
}
int CSmoothSquare::GetFilterType() const {
    return CFilterBase::SQUARE_SMOOTH;
}

CPELTPtr<IFilter> CSmoothChemicalNoise::Create(int width) {
    // The two zeros never reach the toolbox, since the false flag makes Filter skip the range.
    return Hold(new CSmoothChemicalNoise(width, 0.0, 0.0, false));
}
CPELTPtr<IFilter> CSmoothChemicalNoise::Create(int width, double start, double end) {
    return Hold(new CSmoothChemicalNoise(width, start, end, true));
}
CPELTPtr<IObject> CSmoothChemicalNoise::Clone() const {
    return CPELTPtr<IObject>(Hold(new CSmoothChemicalNoise(*this)));
}
std::unique_ptr<CBaseFilterParameter> CSmoothChemicalNoise::MakeParameter() const {
    auto parameters = std::make_unique<VEXA::QUOR::CChemNoiseParameter>();
    parameters->Set_DaAnalysisWidth(m_lWidth);
    return parameters;
}
int CSmoothChemicalNoise::GetFilterType() const {
    return CFilterBase::CHEMICAL_NOISE_SMOOTH;
}

CPELTPtr<IFilter> CMedianBaseline::Create(double flatness) {
    return Hold(new CMedianBaseline(flatness, 0.0, 0.0, false));
}
CPELTPtr<IFilter> CMedianBaseline::Create(double flatness, double start, double end) {
    return Hold(new CMedianBaseline(flatness, start, end, true));
}
CPELTPtr<IObject> CMedianBaseline::Clone() const {
    // The copy takes over the range and its flag together with the flatness.
    return CPELTPtr<IObject>(Hold(new CMedianBaseline(*this)));
}
std::unique_ptr<CBaseFilterParameter> CMedianBaseline::MakeParameter() const {
    auto parameters = std::make_unique<VEXA::QUOR::CMedianBaseLineParameter>();
    parameters->Set_Flatness(m_dFlatness);
    return parameters;
}
int CMedianBaseline::GetFilterType() const {
    return CFilterBase::MEDIAN_BASELINE;
}

} // namespace VEXA::PELT
