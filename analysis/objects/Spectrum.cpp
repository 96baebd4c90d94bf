/*
 * Joins the data arrays, peak list, variable table and metadata of one spectrum and registers the
 * spectrum as change handler on each of them. Replacing a part moves that registration to the new
 * one and then tells the spectrum's listeners. Filters go to the parts that support them and are
 * recorded in the metadata. Calibration runs through the data first and hands the law the data
 * ends up with to the peak list, so both agree; a refusal by either rolls the data back.
 */
#include "analysis/objects/Spectrum.h"

#include "analysis/objects/PELTException.h"
#include "analysis/objects/PeakFinderParameter.h"
#include "platform/crt/Format.h"
#include "toolbox/numerics/BaseLineParameter.h"
#include "toolbox/numerics/FilterParameter.h"
#include "toolbox/peaks/FinderBase.h"

#include <limits>
#include <locale>
#include <memory>
#include <sstream>

namespace VEXA::PELT {

namespace {

// Ranges start inverted as (kLargest, -kLargest), so the first real value replaces both bounds,
// and a result still inverted means nothing was found.
constexpr double kLargest = std::numeric_limits<double>::max();

// An inverted, empty range changes nothing here: (100, 500) widened by (kLargest, -kLargest) stays
// (100, 500), while widening it by (50, 300) gives (50, 500).
void Widen(std::pair<double, double>& range, const std::pair<double, double>& by) {
    if (by.first < range.first)
        range.first = by.first;
    if (by.second > range.second)
        range.second = by.second;
}

CPELTPtr<IPhysicalUnit> MakeUnit(const std::string& quantity, const std::string& unit) {
    CPELTPtr<IPhysicalUnit> made = CPhysicalUnit::Create();
    made->SetQuantity(quantity);
    made->SetUnit(unit);
    return made;
}

} // namespace

// The units are set before WireParts, so these first changes are not reported to the new spectrum
// as modifications.
CSpectrum::CSpectrum()
    : m_pData(CData2D::Create()), m_pPeakList(CPeakList::Create()), m_pVarTab(CVarTab::Create()),
      m_pMetaData(CSpectrumMetaData::Create()) {
    m_pData->GetXData()->SetPhysicalUnit(MakeUnit("m/z", ""));
    m_pData->GetYData()->SetPhysicalUnit(MakeUnit("Intens.", "a.u."));
    WireParts();
}

// The four parts are cloned, so the copy can be changed without touching the source, but the
// parent pointer is shared: both spectra have the same parent. The clones then get the copy as
// their handler.
CSpectrum::CSpectrum(const CSpectrum& other)
    : CPELT(other), CModifiedFlagHandler(other), ISpectrum(other), ICreationCounter(other),
      ICalibrationObject(other), IFilterable(other), ICalibratable(other), IApplyPeakFinder(other),
      IModified(other), IEvent(other), IModifiedEventHandler(other), m_pData(other.m_pData.Clone()),
      m_pPeakList(other.m_pPeakList.Clone()), m_pVarTab(other.m_pVarTab.Clone()),
      m_pMetaData(other.m_pMetaData.Clone()), m_pParentSpectrum(other.m_pParentSpectrum),
      m_bEnabled(other.m_bEnabled) {
    WireParts();
}

// Each registration made here needs its counterpart in the destructor or in ReplacePart. A further
// part has to be added to all of these places and to ResetModified.
void CSpectrum::WireParts() {
    CreateModifiedCallback(static_cast<IModifiedEventHandler*>(this));
    SetModifiedHandlerToObject(m_pData);
    SetModifiedHandlerToObject(m_pPeakList);
    SetModifiedHandlerToObject(m_pVarTab);
    SetModifiedHandlerToObject(m_pMetaData);
}

// Parts are reference counted and may outlive the spectrum, so they must drop it as handler before
// it is gone.
CSpectrum::~CSpectrum() {
    RemoveModifiedHandlerFromObject(m_pData);
    RemoveModifiedHandlerFromObject(m_pPeakList);
    RemoveModifiedHandlerFromObject(m_pVarTab);
    RemoveModifiedHandlerFromObject(m_pMetaData);
}

CPELTPtr<ISpectrum> CSpectrum::Create() {
    return CPELTPtr<ISpectrum>(Hold(new CSpectrum()));
}

CPELTPtr<IObject> CSpectrum::Clone() const {
    return Hold(new CSpectrum(*this));
}

// The own flag is cleared last, so that a mark reaching this spectrum while its parts are reset is
// cleared as well. Parts that are null or do not offer IModified are passed over.
void CSpectrum::ResetModified() {
    auto reset = [](const auto& part) {
        CPELTPtr<IModified> modified(part);
        if (modified)
            modified->ResetModified();
    };
    reset(m_pData);
    reset(m_pPeakList);
    reset(m_pVarTab);
    reset(m_pMetaData);
    CModifiedFlagHandler::ResetModified();
}

// The self pointer holds a reference for the whole round, so the spectrum stays alive even if a
// handler releases the last outside one.
template <class Call> void CSpectrum::FireSpectrum(Call&& call) {
    CPELTPtr<ISpectrum> self(static_cast<ISpectrum*>(this));
    GetModifiedEvent().Fire<ISpectrumEventHandler>(
        [&](ISpectrumEventHandler* handler) { call(handler, self); });
}

// Moves part into member and shifts the handler registration along with it. The caller's pointer
// is consumed when the result is true; false means the same object was passed and its registration
// stays as it was.
template <class T> bool CSpectrum::ReplacePart(CPELTPtr<T>& member, CPELTPtr<T>& part) {
    if (part == member)
        return false;
    RemoveModifiedHandlerFromObject(member);
    // The old part is released after the new one is in place.
    CPELTPtr<T> old = std::move(member);
    member = std::move(part);
    SetModifiedHandlerToObject(member);
    return true;
}

// Setting the same object again leaves the modified flag alone but still fires the event. The flag
// is set before the event, so handlers already see the spectrum as modified. The other part
// setters work the same way.
void CSpectrum::SetData(CPELTPtr<IData2D> data) {
    if (ReplacePart(m_pData, data))
        SetModifiedFlag(true);
    FireSpectrum([](ISpectrumEventHandler* h, const CPELTPtr<ISpectrum>& s) {
        h->OnSpectrumDataChanged(s);
    });
}

void CSpectrum::SetVarTab(CPELTPtr<IVarTab> varTab) {
    if (ReplacePart(m_pVarTab, varTab))
        SetModifiedFlag(true);
    FireSpectrum([](ISpectrumEventHandler* h, const CPELTPtr<ISpectrum>& s) {
        h->OnSpectrumVarTabChanged(s);
    });
}

void CSpectrum::SetPeakList(CPELTPtr<IPeakList> peakList) {
    if (ReplacePart(m_pPeakList, peakList))
        SetModifiedFlag(true);
    FireSpectrum([](ISpectrumEventHandler* h, const CPELTPtr<ISpectrum>& s) {
        h->OnSpectrumPeakListChanged(s);
    });
}

void CSpectrum::SetMetaData(CPELTPtr<ISpectrumMetaData> metaData) {
    if (ReplacePart(m_pMetaData, metaData)) {
        // The variable table takes over the new metadata before the event goes out, so handlers
        // find both in step.
        if (m_pVarTab)
            m_pVarTab->UpdateVarTab(CPELTPtr<IObject>(m_pMetaData));
        SetModifiedFlag(true);
    }
    FireSpectrum([](ISpectrumEventHandler* h, const CPELTPtr<ISpectrum>& s) {
        h->OnSpectrumMetaDataChanged(s);
    });
}

void CSpectrum::SetParentSpectrum(CPELTPtr<ISpectrum> parent) {
    m_pParentSpectrum = std::move(parent);
    SetModifiedFlag(true);
}

// Follows the parents up to the spectrum that has none, which is this one when no parent is set.
// Parents must not form a ring, or the loop would not end.
CPELTPtr<ISpectrum> CSpectrum::GetRootSpectrum() {
    CPELTPtr<ISpectrum> current(static_cast<ISpectrum*>(this));
    while (current->GetParentSpectrum())
        current = current->GetParentSpectrum();
    return current;
}

// Unlike the part setters this does not mark the spectrum modified, and it fires even when the
// value stays the same.
void CSpectrum::SetEnabled(bool enabled) {
    m_bEnabled = enabled;
    FireSpectrum([](ISpectrumEventHandler* h, const CPELTPtr<ISpectrum>& s) {
        h->OnSpectrumEnabledChanged(s);
    });
}

std::pair<double, double> CSpectrum::GetMinMaxX() {
    std::pair<double, double> range(kLargest, -kLargest);
    if (m_pData && m_pData->GetXData() && m_pData->GetXData()->GetSize() > 0) {
        const CPELTPtr<IData1D>& x = m_pData->GetXData();
        const int start = m_pData->GetStartIndex();
        const int end = m_pData->GetEndIndex();
        const int count =
            m_pData->GetYData() ? static_cast<int>(m_pData->GetYData()->GetSize()) : 0;
        // The index window counts only when it cuts the array. With 1000 points, start 0 and end
        // 999 take the full range, since 999 + 1 is not below 1000; end 899 searches points 0 to
        // 899 only.
        Widen(range,
              (start > 0 || end + 1 < count) ? x->GetMinMaxInRange(start, end) : x->GetMinMax());
    }
    // Peaks count with all their masses, whether or not they lie in the index window, so the
    // result can be wider than the visible data.
    if (m_pPeakList)
        Widen(range, m_pPeakList->GetMinMaxMass());
    return range;
}

std::pair<double, double> CSpectrum::GetMinMaxY() {
    std::pair<double, double> range(kLargest, -kLargest);
    if (m_pData && m_pData->GetYData() && m_pData->GetYData()->GetSize() > 0) {
        const CPELTPtr<IData1D>& y = m_pData->GetYData();
        const int start = m_pData->GetStartIndex();
        const int end = m_pData->GetEndIndex();
        const int count = static_cast<int>(y->GetSize());
        Widen(range,
              (start > 0 || end + 1 < count) ? y->GetMinMaxInRange(start, end) : y->GetMinMax());
    }
    if (m_pPeakList)
        Widen(range, m_pPeakList->GetMinMaxIntensity());
    return range;
}

// Both bounds go unchanged to the data and the peak list, and the two answers are merged. The
// result stays inverted when neither has a value between them.
std::pair<double, double> CSpectrum::GetMinMaxYInRange(double lower, double upper) {
    std::pair<double, double> range(kLargest, -kLargest);
    if (m_pData && m_pData->GetXData() && m_pData->GetYData() && m_pData->GetYData()->GetSize() > 0)
        Widen(range, m_pData->GetMinMaxYInRange(lower, upper));
    if (m_pPeakList)
        Widen(range, m_pPeakList->GetMinMaxIntensityInMassRange(lower, upper));
    return range;
}

const CPELTPtr<ICalibration>& CSpectrum::GetCalibration() const {
    CPELTPtr<ICalibrationObject> data(m_pData);
    if (!data)
        PELTError<kMissingObject>::Args<0>::Error();
    return data->GetCalibration();
}

// Reaches the data part only; the peak list keeps its calibration. Calibrate is the method that
// moves both.
void CSpectrum::SetCalibration(CPELTPtr<ICalibration> calibration) {
    CPELTPtr<ICalibrationObject> data(m_pData);
    if (!data)
        PELTError<kMissingObject>::Args<0>::Error();
    data->SetCalibration(std::move(calibration));
}

std::string CSpectrum::OperationText(const VEXA::QUOR::CBaseFilterParameter& parameters,
                                     const CPELTPtr<IData2D>& data) {
    using namespace VEXA::QUOR;
    // Numbers as a stream of precision 2 prints them, through the one number helper
    // (three-digit exponents for very large or small values).
    std::ostringstream text;
    // The classic locale keeps the cycle count free of digit grouping, whatever the global locale
    // is.
    text.imbue(std::locale::classic());
    if (const auto* baseline = dynamic_cast<const CBaseLineParameter*>(&parameters)) {
        text << s_sBaselineSubtracted;
        double flatness = 0.0;
        if (baseline->Get_Flatness(flatness))
            text << "(" << platform::crt::StreamDouble(flatness, 2) << ")";
        return text.str();
    }
    // Parameters that are neither baseline nor smoothing have no text.
    if (!dynamic_cast<const CSmoothingParameter*>(&parameters))
        return std::string();
    text << s_sSmoothed;
    int width = 0, cycles = 0;
    const std::string* code = nullptr;
    if (const auto* gauss = dynamic_cast<const CGaussParameter*>(&parameters)) {
        if (gauss->Get_SigmaWidth(width) && gauss->Get_Cycles(cycles))
            code = &s_sGauss;
    } else if (const auto* sg = dynamic_cast<const CSavitskyGolayParameter*>(&parameters)) {
        if (sg->Get_SmoothingWidth(width) && sg->Get_Cycles(cycles))
            code = &s_sSavitzkyGolay;
    } else if (const auto* square = dynamic_cast<const CSquareParameter*>(&parameters)) {
        if (square->Get_SmoothingWidth(width) && square->Get_Cycles(cycles))
            code = &s_sSquare;
    } else if (const auto* noise = dynamic_cast<const CChemNoiseParameter*>(&parameters)) {
        if (noise->Get_DaAnalysisWidth(width)) {
            cycles = 1;
            code = &s_sChemicalNoise;
        }
    }
    // Code stays null for an unknown smoothing type or an unset value, and the text then ends
    // without brackets. Otherwise the width in points is turned into mass units: width 10 at 50
    // points per unit with 2 cycles gives "(0.2,2," and the code. Without a point density the
    // width is printed in points, which also avoids dividing by zero.
    if (code) {
        double perUnit =
            (data && data->GetXData()) ? data->GetXData()->GetAveragePointsPerUnit() : 0.0;
        text << "("
             << platform::crt::StreamDouble(
                    perUnit != 0.0 ? width / perUnit : static_cast<double>(width), 2)
             << "," << cycles << "," << *code << ")";
    }
    return text.str();
}

void CSpectrum::ApplyFilter(const VEXA::QUOR::CFilterBase& filter,
                            const VEXA::QUOR::CBaseFilterParameter& parameters) {
    auto apply = [&](const auto& part) {
        CPELTPtr<IFilterable> filterable(part);
        if (filterable)
            filterable->ApplyFilter(filter, parameters);
    };
    apply(m_pData);
    apply(m_pPeakList);
    apply(m_pVarTab);
    // Without metadata the parts are still filtered, but no record of the operation is kept.
    if (!m_pMetaData)
        return;
    std::string operations;
    if (m_pMetaData->GetOperations(operations))
        operations += ", ";
    operations += OperationText(parameters, m_pData);
    m_pMetaData->SetOperations(operations);
    m_pMetaData->SetDateTime(CDateTime::CreateNowUTC());
}

void CSpectrum::Calibrate(CPELTPtr<ICalibration> calibration) {
    CPELTPtr<ICalibratable> calibratableData(m_pData);
    CPELTPtr<ICalibrationObject> dataCalibration(m_pData);
    CPELTPtr<ICalibratable> calibratablePeaks(m_pPeakList);

    // What the data and the peak list held before, so that a part refusing the new
    // calibration leaves the whole spectrum as it was.
    // The old masses are held, not copied, where the array shares its values.
    auto* ownMasses = m_pData ? dynamic_cast<CData1D*>(m_pData->GetXData().Get()) : nullptr;
    // This pointer keeps the old values alive while the data is calibrated. The rollback depends
    // on them not being overwritten in place in the meantime.
    std::shared_ptr<const CData1D::Values> heldMasses =
        ownMasses ? ownMasses->SharedValues() : nullptr;
    std::vector<double> oldMasses;
    if (!ownMasses && m_pData && m_pData->GetXData())
        oldMasses = ReadValues(m_pData->GetXData());
    CPELTPtr<ICalibration> oldDataCalibration =
        dataCalibration ? dataCalibration->GetCalibration() : nullptr;
    CPELTPtr<ICalibration> oldPeakCalibration;
    if (CPELTPtr<ICalibrationObject> peaks(m_pPeakList); peaks)
        oldPeakCalibration = peaks->GetCalibration();

    auto restoreData = [&] {
        if (!m_pData || !m_pData->GetXData())
            return;
        if (ownMasses && ownMasses == m_pData->GetXData().Get())
            ownMasses->ShareValues(heldMasses);
        else
            m_pData->GetXData()->Vector() = oldMasses;
        if (dataCalibration)
            dataCalibration->SetCalibration(oldDataCalibration);
        // Runs last, because the limits must be derived from the restored masses and not from the
        // refused ones.
        m_pData->RecalculateMinMax();
    };

    CPELTPtr<ICalibration> held;
    if (calibratableData) {
        try {
            calibratableData->Calibrate(calibration);
        } catch (CPELTException*) {
            restoreData();
            // Passes on the same exception pointer, so it must not be deleted here; the caller
            // takes it over.
            throw;
        }
        if (dataCalibration) {
            // The data may hold another object than the one passed in, so the peak count,
            // reference list, source and date are carried over to it.
            held = dataCalibration->GetCalibration();
            if (held && calibration) {
                held->SetCountOfCalibrationPeaks(calibration->GetCountOfCalibrationPeaks());
                held->SetReferenceListName(calibration->GetReferenceListName());
                held->SetSourceName(calibration->GetSourceName());
                held->SetDateTime(calibration->GetDateTime());
            }
        }
    }
    // The peaks get the data's calibration, not the argument. Without data, or when the data has
    // no calibration afterwards, the peak list and the variable table are left alone and only the
    // event fires.
    if (calibratablePeaks && held) {
        try {
            calibratablePeaks->Calibrate(held);
        } catch (CPELTException*) {
            // Moving the peaks back to the law they were computed under restores them.
            if (oldPeakCalibration) {
                try {
                    calibratablePeaks->Calibrate(oldPeakCalibration);
                } catch (CPELTException* again) {
                    // A second failure is dropped, so that the caller hears of the first one,
                    // which the throw below passes on.
                    delete again;
                }
            }
            restoreData();
            throw;
        }
    }
    // Updated only after data and peaks have both accepted the law, so the rollback above never
    // has to undo the table.
    if (m_pVarTab && held)
        m_pVarTab->UpdateVarTab(CPELTPtr<IObject>(held));
    FireSpectrum(
        [](ISpectrumEventHandler* h, const CPELTPtr<ISpectrum>& s) { h->OnSpectrumCalibrated(s); });
}

void CSpectrum::ApplyPeakFinder(VEXA::QUOR::CFinderBase& finder,
                                CPELTPtr<IPeakFinderParameter> parameters) {
    if (!parameters || !m_pData || !m_pData->GetXData() || !m_pData->GetYData())
        PELTError<kMissingObject>::Args<0>::Error();
    // No finder writes the masses: it reads the spectrum's own (shared) array. The standard
    // finder and the annotation read the intensities only; the other finders subtract their
    // baseline in place and get a copy, so that the spectrum's intensities stay as they are.
    auto* x = const_cast<std::vector<double>*>(&ReadValues(m_pData->GetXData()));
    const std::vector<double>& intensities = ReadValues(m_pData->GetYData());
    // Only these two strategies may be given the spectrum's own intensities. A finder that writes
    // to its input must stay out of this test, or it would change the measured data.
    const bool readsOnly = finder.GetStrategyID() == VEXA::QUOR::CFinderBase::STANDARD_FINDER ||
                           finder.GetStrategyID() == VEXA::QUOR::CFinderBase::QUIL_FINDER;
    std::vector<double> copy;
    if (!readsOnly)
        copy = intensities;
    std::vector<double>* y = readsOnly ? const_cast<std::vector<double>*>(&intensities) : &copy;
    // 1 stands for success and is also the starting value, so a finder that leaves it untouched
    // counts as successful.
    int error = 1;
    double pointMass = 0.0;
    // The mass only selects the mode here; its value is not handed to the finder.
    if (parameters->GetPointDetectMass(pointMass))
        finder.PreparePointDetect(x, y, error);
    else
        finder.Detect(x, y, error);
    if (error != 1)
        PELTError<kSpectrumDetectionFailed>::Args<1>::Error(platform::crt::Format("%d", error));
}

} // namespace VEXA::PELT
