/*
 * Routes each filter call to a strategy object that is chosen once from the filter type, and turns
 * exceptions and a missing strategy into status codes. The facade creates the strategy in its
 * constructor and owns it until destruction; the strategy in turn owns its parameter set and its
 * result. SetParameter checks the class of a set and copies its values into the strategy, Filter
 * and FilterInto then work on the caller's vectors, and GetResult lets the strategy's result
 * object fill the caller's. Apart from GetResult, these facade calls leave their status in m_error
 * as well.
 */
#include "toolbox/numerics/FilterBase.h"

#include "toolbox/calibration/SpectraSeqOp.h"
#include "toolbox/calibration/SpectrumDataParameter.h"
#include "toolbox/numerics/BaseLineFilters.h"
#include "toolbox/numerics/FourierSmoothingFilters.h"
#include "toolbox/numerics/HierarchBaseLine.h"
#include "toolbox/numerics/SavitskyGolayFilter.h"
#include "toolbox/numerics/SlidingBaseLines.h"
#include "toolbox/numerics/SlidingSumAutoCorrFilter.h"
#include "toolbox/numerics/SmoothingFilters.h"

namespace VEXA::QUOR {

// ---- CFilterBaseImp ----

CFilterBaseImp::~CFilterBaseImp() {
    // The strategy is the sole owner of both objects: a subclass stores heap objects here and must
    // not delete them itself. Either may still be null, which delete accepts.
    delete m_parameter;
    delete m_result;
}

void CFilterBaseImp::Filter(std::vector<double>* x, std::vector<double>* y,
                            const CParameter& parameter, int& error) {
    // A set of another class is no error here: it is passed over, and the filter runs with the
    // values the strategy already holds.
    if (m_parameter && parameter.GetClassID() == CParameter::SPECTRUMDATA_PARAMETER) {
        if (const auto* spectrum = dynamic_cast<const CSpectrumDataParameter*>(&parameter)) {
            // Starts as null and is tested along with the returned flag, because a getter of this
            // family leaves its argument untouched when the value is unset.
            CCalibrator* calibrator = nullptr;
            if (spectrum->Get_Calibrator(calibrator) && calibrator)
                m_parameter->Set_Calibrator(*calibrator);
        }
    }
    Filter(x, y, error);
}

void CFilterBaseImp::FilterInto(std::vector<double>* x, const std::vector<double>& input,
                                std::vector<double>& output, int& error) {
    // The in-place Filter then works on this copy, so a filter that refuses before changing
    // anything leaves the input's values in output.
    output = input;
    Filter(x, &output, error);
}

void CFilterBaseImp::GetResult(CResult& result, int& error) const {
    if (!m_result) {
        error = FilterStatus::EXCEPTION;
        return;
    }
    m_result->GetResult(result, error);
}

// ---- CSmoothingFilterImp ----

CSmoothingFilterImp::CSmoothingFilterImp() {
    // Only the result is made here. m_parameter stays null until a derived class supplies its own
    // set, and until then SetParameter answers 1920.
    m_result = new CSmoothingResult();
}

void CSmoothingFilterImp::SetParameter(const CParameter& parameter, int& error) {
    // The class IDs must match exactly. A CGaussParameter handed to a strategy that owns a
    // CSavitskyGolayParameter gives 1920, and the strategy keeps its old values.
    if (!m_parameter || m_parameter->GetClassID() != parameter.GetClassID()) {
        error = FilterStatus::WRONG_PARAMETER_CLASS;
        return;
    }
    const auto* filterParameter = dynamic_cast<const CBaseFilterParameter*>(&parameter);
    if (!filterParameter) {
        error = FilterStatus::WRONG_PARAMETER_CLASS;
        return;
    }
    // Success is set before Initialize so that an override can replace it with a failure. The
    // assignment below is virtual and picks the operator of the owned set's real class, so the
    // values of the concrete level are copied too.
    error = FilterStatus::OK;
    *m_parameter = *filterParameter;
    // Must follow the assignment, since cached data are computed from the new values. If it
    // reports a failure, the new values stay in place.
    Initialize(error);
}

void CSmoothingFilterImp::Initialize(int& /*error*/) {}

// ---- CFilterBase ----

void CFilterBase::GetStrategy() {
    try {
        switch (m_type) {
        case SAVITSKY_GOLAY_DERIVATIVE:
            m_strategy = new CSavitskyGolayDerivativeImp();
            break;
        case SLIDING_SUM_DERIVATIVE:
            m_strategy = new CSlidingSumDerivativeImp();
            break;
        case AUTOCORRELATION:
            m_strategy = new CAutoCorrImp();
            break;
        case GAUSS_SMOOTH:
            m_strategy = new CGaussSmoothImp();
            break;
        case SQUARE_SMOOTH:
            m_strategy = new CSquareSmoothImp();
            break;
        case LAPLACE_SMOOTH:
            m_strategy = new CLaplaceSmoothImp();
            break;
        case HAAR_SMOOTH:
            m_strategy = new CHaarSmoothImp();
            break;
        case LAPLACE_ROUGH:
            m_strategy = new CLaplaceRoughImp();
            break;
        case FOURIER_SMOOTH:
            m_strategy = new CFourierSmoothImp();
            break;
        case CHEMICAL_NOISE_SMOOTH:
            m_strategy = new CChemicalNoiseSmoothImp();
            break;
        case MEDIAN_BASELINE:
            m_strategy = new CMedianBaseLineImp();
            break;
        case CONVEXHULL_BASELINE:
            m_strategy = new CConvexHullBaseLineImp();
            break;
        // Filters whose strategies this build does not contain yet: no strategy, so every
        // operation reports 1900 rather than running some other filter in their place.
        case SLIDING_BASELINE:
            m_strategy = new CSldBaseLineImp();
            break;
        case TANGENTIAL_BASELINE:
            m_strategy = new CTangentialBaseLineImp();
            break;
        case TRAPLINHIST_BASELINE:
            m_strategy = new CTraplinHistBaseLineImp();
            break;
        case HIERARCH_BASELINE:
            m_strategy = new CHierarchBaseLineImp();
            break;
        case SPECTRA_SEQ_OP:
            m_strategy = new CSpectraSeqOpImp();
            break;
        case SPECTRA_SEQ_OP_CALIB:
            m_strategy = new CSpectraSeqOpCalibImp();
            break;
        case SAVITSKY_GOLAY_SMOOTH:
        default: // 0 and every value outside 1-19
            m_strategy = new CSavitskyGolaySmoothImp();
            break;
        }
    } catch (...) {
        // When a constructor throws, nothing has been assigned, so the pointer is null; later
        // calls test for that and report 1900.
        m_strategy = nullptr;
        m_error = FilterStatus::EXCEPTION;
    }
}

CFilterBase::CFilterBase(E_FilterMode type) : m_type(type) {
    m_error = FilterStatus::OK;
    GetStrategy();
    // Stays readable through Get_Error until SetParameter, Filter or FilterInto overwrites it. It
    // is a status only: no facade method tests it before running.
    m_error = FilterStatus::NO_PARAMETER;
}

// A failure is reported through error, not thrown, so the object always comes into being. After
// 1920 the strategy still exists, and a later SetParameter with the right class can succeed.
CFilterBase::CFilterBase(E_FilterMode type, const CParameter& parameter, int& error)
    : m_type(type) {
    m_error = FilterStatus::OK;
    try {
        GetStrategy();
        if (m_strategy)
            m_strategy->SetParameter(parameter, error);
        else
            error = FilterStatus::EXCEPTION;
    } catch (...) {
        error = FilterStatus::EXCEPTION;
    }
    m_error = error;
}

CFilterBase::~CFilterBase() {
    delete m_strategy;
}

void CFilterBase::SetParameter(const CParameter& parameter, int& error) {
    try {
        if (m_strategy)
            m_strategy->SetParameter(parameter, error);
        else
            error = FilterStatus::EXCEPTION;
    } catch (...) {
        error = FilterStatus::EXCEPTION;
    }
    // Placed after the try block so that the normal and the caught outcome are both recorded.
    m_error = error;
}

void CFilterBase::Filter(std::vector<double>* x, std::vector<double>* y, int& error) {
    try {
        if (m_strategy)
            m_strategy->Filter(x, y, error);
        else
            error = FilterStatus::EXCEPTION;
    } catch (...) {
        // After an exception y keeps whatever the strategy had written up to then; nothing is
        // rolled back.
        error = FilterStatus::EXCEPTION;
    }
    m_error = error;
}

// Does not replace the strategy's parameter set: by default only the calibrator of a spectrum-data
// set is taken from parameter. Other values need SetParameter first.
void CFilterBase::Filter(std::vector<double>* x, std::vector<double>* y,
                         const CParameter& parameter, int& error) {
    try {
        if (m_strategy)
            m_strategy->Filter(x, y, parameter, error);
        else
            error = FilterStatus::EXCEPTION;
    } catch (...) {
        error = FilterStatus::EXCEPTION;
    }
    m_error = error;
}

void CFilterBase::FilterInto(std::vector<double>* x, const std::vector<double>& input,
                             std::vector<double>& output, int& error) {
    try {
        if (m_strategy) {
            m_strategy->FilterInto(x, input, output, error);
        } else {
            // Keeps the rule that a refused filter leaves the copy of input in output, even
            // without a strategy to make that copy.
            output = input;
            error = FilterStatus::EXCEPTION;
        }
    } catch (...) {
        error = FilterStatus::EXCEPTION;
    }
    m_error = error;
}

// Being const, it cannot record its status in m_error, so Get_Error still tells how the last
// filter or parameter call ended.
void CFilterBase::GetResult(CResult& result, int& error) const {
    try {
        if (m_strategy)
            m_strategy->GetResult(result, error);
        else
            error = FilterStatus::EXCEPTION;
    } catch (...) {
        error = FilterStatus::EXCEPTION;
    }
}

} // namespace VEXA::QUOR
