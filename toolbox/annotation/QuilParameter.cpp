/*
 * Moves annotation settings between parameter objects and answers queries for single values. The
 * validity flags steer everything: invalidation lowers them, SetVariables takes a value only where
 * the source's flag is up, and a getter writes its output only under a raised flag. Copy
 * construction and assignment both clear the object first and then go through SetVariables, so
 * annotation values are copied in one place. The periodic table is the one member handled with new
 * and delete, and each replacement frees the former table.
 */
#include "toolbox/annotation/QuilParameter.h"

#include "toolbox/peaks/PerioTab.h"

namespace VEXA::QUOR {

namespace {
// Backs the flag-guarded getters below. Under a lowered flag the caller's variable keeps its
// content, so a default loaded beforehand survives: out = 5 with set = false stays 5 and the call
// returns false.
template <class T> bool GetIf(bool set, const T& value, T& out) {
    if (set)
        out = value;
    return set;
}
} // namespace

// The qualified call says openly which version runs, since virtual dispatch inside a constructor
// would not reach a derived override. The member initialisers have already made the table pointer
// null, so the delete in there is harmless.
CQuilParameter::CQuilParameter() {
    CQuilParameter::InvalidateParameter();
}

// The base part is default-constructed; its shared values arrive through SetVariables, which also
// builds a separate table. A member-wise copy would leave two objects deleting the same table.
CQuilParameter::CQuilParameter(const CQuilParameter& other) : CBaseFinderParameter() {
    CQuilParameter::InvalidateParameter();
    SetVariables(other);
}

CQuilParameter::~CQuilParameter() {
    delete m_perioTab;
}

CBaseFinderParameter& CQuilParameter::operator=(const CBaseFinderParameter& other) {
    // Self-assignment has to leave before the invalidation, which would otherwise wipe the source
    // as well.
    if (this == &other)
        return *this;
    InvalidateParameter();
    // The class identifier is compared before the static_cast, because an object of another class
    // lacks the members SetVariables reads.
    if (other.GetClassID() == GetClassID())
        SetVariables(static_cast<const CQuilParameter&>(other));
    else
        CBaseFinderParameter::SetVariables(other);
    return *this;
}

// Lowers the flags and drops the pointers, but strings, vectors and numbers keep their old
// content. The getters do not hand out those leftovers until a setter or SetVariables raises the
// flag again.
void CQuilParameter::InvalidateParameter() {
    CBaseFinderParameter::InvalidateParameter();
    delete m_perioTab;
    // The destructor and later replacements delete whatever this pointer holds, so it must not
    // keep the freed address.
    m_perioTab = nullptr;
    m_request = nullptr;
    m_abInitioBaseline = m_averageDeviations = m_simPeaks = nullptr;
    m_perioTabSet = m_requestSet = m_abInitioBaselineSet = m_averageDeviationsSet = false;
    m_simPeaksSet = m_buildingBlockStringsSet = m_exclusionMassRangesSet = false;
    m_icatMassDifferencesSet = m_kindOfSpectrumSet = m_flatnessBaselineSet = false;
    m_medianLevelSet = m_fromBaselineSet = m_toBaselineSet = m_chargeLimitSet = false;
    m_chargeThresholdSet = m_isoDistLevelSet = m_goodnessThresholdSet = false;
    m_chargeCarrierMassSet = m_widthFragmentsSet = m_removeFragmentsSet = false;
    m_additionalVectorsIntoResultsSet = m_useEMGForTOFSet = false;
}

// Mirrors the source rather than merging with it: an annotation key set here but unset there ends
// unset.
void CQuilParameter::SetVariables(const CQuilParameter& other) {
    if (this == &other)
        return;
    CBaseFinderParameter::SetVariables(other);

    // The new table is built before the old one is released, so an exception during the copy
    // leaves the held table intact.
    CPerioTab* table =
        (other.m_perioTabSet && other.m_perioTab) ? new CPerioTab(*other.m_perioTab) : nullptr;
    delete m_perioTab;
    m_perioTab = table;
    m_perioTabSet = table != nullptr;

    // Only the pointer is passed on; afterwards both sets refer to the same request, which must
    // outlive its use through either.
    m_requestSet = other.m_requestSet;
    m_request = other.m_requestSet ? other.m_request : nullptr;

    // The flag is taken over in any case, the value only when valid. A source of 0.5 with a raised
    // flag gives 0.5 and true; an unset source leaves the old value but lowers the flag. For the
    // three curves the value is a pointer, so both sets share the vectors.
    auto take = [](auto& value, bool& flag, const auto& otherValue, bool otherFlag) {
        flag = otherFlag;
        if (otherFlag)
            value = otherValue;
    };
    take(m_abInitioBaseline, m_abInitioBaselineSet, other.m_abInitioBaseline,
         other.m_abInitioBaselineSet);
    take(m_averageDeviations, m_averageDeviationsSet, other.m_averageDeviations,
         other.m_averageDeviationsSet);
    take(m_simPeaks, m_simPeaksSet, other.m_simPeaks, other.m_simPeaksSet);
    take(m_buildingBlockStrings, m_buildingBlockStringsSet, other.m_buildingBlockStrings,
         other.m_buildingBlockStringsSet);
    take(m_exclusionMassRanges, m_exclusionMassRangesSet, other.m_exclusionMassRanges,
         other.m_exclusionMassRangesSet);
    take(m_icatMassDifferences, m_icatMassDifferencesSet, other.m_icatMassDifferences,
         other.m_icatMassDifferencesSet);
    take(m_kindOfSpectrum, m_kindOfSpectrumSet, other.m_kindOfSpectrum, other.m_kindOfSpectrumSet);
    take(m_flatnessBaseline, m_flatnessBaselineSet, other.m_flatnessBaseline,
         other.m_flatnessBaselineSet);
    take(m_medianLevel, m_medianLevelSet, other.m_medianLevel, other.m_medianLevelSet);
    take(m_fromBaseline, m_fromBaselineSet, other.m_fromBaseline, other.m_fromBaselineSet);
    take(m_toBaseline, m_toBaselineSet, other.m_toBaseline, other.m_toBaselineSet);
    take(m_chargeLimit, m_chargeLimitSet, other.m_chargeLimit, other.m_chargeLimitSet);
    take(m_chargeThreshold, m_chargeThresholdSet, other.m_chargeThreshold,
         other.m_chargeThresholdSet);
    take(m_isoDistLevel, m_isoDistLevelSet, other.m_isoDistLevel, other.m_isoDistLevelSet);
    take(m_goodnessThreshold, m_goodnessThresholdSet, other.m_goodnessThreshold,
         other.m_goodnessThresholdSet);
    take(m_chargeCarrierMass, m_chargeCarrierMassSet, other.m_chargeCarrierMass,
         other.m_chargeCarrierMassSet);
    take(m_widthFragments, m_widthFragmentsSet, other.m_widthFragments, other.m_widthFragmentsSet);
    take(m_removeFragments, m_removeFragmentsSet, other.m_removeFragments,
         other.m_removeFragmentsSet);
    take(m_useEMGForTOF, m_useEMGForTOFSet, other.m_useEMGForTOF, other.m_useEMGForTOFSet);
    take(m_additionalVectorsIntoResults, m_additionalVectorsIntoResultsSet,
         other.m_additionalVectorsIntoResults, other.m_additionalVectorsIntoResultsSet);
}

void CQuilParameter::Copy_PerioTab(const CPerioTab* table) {
    if (table == nullptr)
        return;
    // Copying before deleting keeps the call correct even when the argument is the table already
    // held here, such as one obtained from Get_PerioTab.
    CPerioTab* copy = new CPerioTab(*table);
    delete m_perioTab;
    m_perioTab = copy;
    m_perioTabSet = true;
}

// The pointer handed out dangles once this set is invalidated, assigned to, given another table or
// destroyed.
bool CQuilParameter::Get_PerioTab(CPerioTab*& table) const {
    if (m_perioTabSet)
        table = m_perioTab;
    return m_perioTabSet;
}

void CQuilParameter::Copy_Calibrator(const CCalibrator* calibrator) {
    if (calibrator != nullptr)
        Set_Calibrator(*calibrator);
}

// A null argument turns the call into a pure query: nothing is written, and the result still tells
// whether a request was set.
bool CQuilParameter::Get_IRequest(IRequest** request) const {
    if (m_requestSet && request != nullptr)
        *request = m_request;
    return m_requestSet;
}

// The result can be true with a null vector, because the setter raises the flag for whatever
// pointer it gets. Callers need to test the pointer as well.
bool CQuilParameter::Get_AbInitioBaseline(std::vector<double>*& v) const {
    return GetIf(m_abInitioBaselineSet, m_abInitioBaseline, v);
}
bool CQuilParameter::Get_AverageDeviations(std::vector<double>*& v) const {
    return GetIf(m_averageDeviationsSet, m_averageDeviations, v);
}
bool CQuilParameter::Get_SimPeaks(std::vector<double>*& v) const {
    return GetIf(m_simPeaksSet, m_simPeaks, v);
}
bool CQuilParameter::Get_BuildingBlockStrings(std::vector<std::string>& v) const {
    return GetIf(m_buildingBlockStringsSet, m_buildingBlockStrings, v);
}
bool CQuilParameter::Get_ExclusionMassRanges(std::vector<double>& v) const {
    return GetIf(m_exclusionMassRangesSet, m_exclusionMassRanges, v);
}
bool CQuilParameter::Get_ICATMassDifferences(std::vector<double>& v) const {
    return GetIf(m_icatMassDifferencesSet, m_icatMassDifferences, v);
}
bool CQuilParameter::Get_KindOfSpectrum(ENUM_SPECTRUMTYPE& v) const {
    return GetIf(m_kindOfSpectrumSet, m_kindOfSpectrum, v);
}
bool CQuilParameter::Get_FlatnessBaseline(double& v) const {
    return GetIf(m_flatnessBaselineSet, m_flatnessBaseline, v);
}
bool CQuilParameter::Get_MedianLevel(double& v) const {
    return GetIf(m_medianLevelSet, m_medianLevel, v);
}
bool CQuilParameter::Get_FromBaseline(int& v) const {
    return GetIf(m_fromBaselineSet, m_fromBaseline, v);
}
bool CQuilParameter::Get_ToBaseline(int& v) const {
    return GetIf(m_toBaselineSet, m_toBaseline, v);
}
bool CQuilParameter::Get_ChargeLimit(int& v) const {
    return GetIf(m_chargeLimitSet, m_chargeLimit, v);
}
bool CQuilParameter::Get_ChargeThreshold(int& v) const {
    return GetIf(m_chargeThresholdSet, m_chargeThreshold, v);
}
bool CQuilParameter::Get_IsoDistLevel(double& v) const {
    return GetIf(m_isoDistLevelSet, m_isoDistLevel, v);
}
bool CQuilParameter::Get_GoodnessThreshold(double& v) const {
    return GetIf(m_goodnessThresholdSet, m_goodnessThreshold, v);
}
bool CQuilParameter::Get_ChargeCarrierMass(double& v) const {
    return GetIf(m_chargeCarrierMassSet, m_chargeCarrierMass, v);
}
bool CQuilParameter::Get_WidthFragments(double& v) const {
    return GetIf(m_widthFragmentsSet, m_widthFragments, v);
}
bool CQuilParameter::Get_RemoveFragments(bool& v) const {
    return GetIf(m_removeFragmentsSet, m_removeFragments, v);
}
bool CQuilParameter::Get_UseEMGForTOF(bool& v) const {
    return GetIf(m_useEMGForTOFSet, m_useEMGForTOF, v);
}
bool CQuilParameter::Get_AdditionalVectorsIntoResults(bool& v) const {
    return GetIf(m_additionalVectorsIntoResultsSet, m_additionalVectorsIntoResults, v);
}

} // namespace VEXA::QUOR
