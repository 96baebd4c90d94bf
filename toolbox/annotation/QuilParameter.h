/*
 * Holds one value and one flag per annotation key. A setter stores the value and raises the flag
 * in one step, without checking ranges; the matching getter returns the flag and leaves its
 * argument alone while the key is unset. A caller can therefore tell a deliberate 0 from a key
 * nobody touched. Copying, assigning and invalidating work on the whole set and keep flags and
 * values in step.
 */
#pragma once
// Settings of the isotope-pattern annotation (finder strategy 2). Every value carries a
// validity flag; the strategy fills the unset ones with defaults that depend on the kind
// of spectrum. The periodic table is always a private copy; the request object and the
// three curve vectors are borrowed from the caller, never deleted and never copied.

#include <string>
#include <vector>

#include "toolbox/numerics/Request.h"
#include "toolbox/peaks/BaseFinderParameter.h"

namespace VEXA::QUOR {

// A forward declaration is enough for the pointers used here. Code that copies or deletes a table
// needs the full type, which is why those bodies stay out of the header.
class CPerioTab;

// A new key needs five things to agree: value, flag, setter and getter, the line in
// InvalidateParameter that lowers the flag, and the line in SetVariables that copies the pair.
// Without the last one, copies silently lose the key.
class CQuilParameter : public CBaseFinderParameter {
public:
    CQuilParameter();
    CQuilParameter(const CQuilParameter& other);
    ~CQuilParameter() override;

    // Assignment compares this identifier before it casts the source to this class, so a derived
    // class that keeps it must still be a valid CQuilParameter.
    E_PARAMETER_CLASSES GetClassID() const override { return QUIL_PARAMETER; }
    // From a set of another class only the shared finder values are taken; every
    // annotation key ends invalid.
    CBaseFinderParameter& operator=(const CBaseFinderParameter& other) override;
    // Without this overload the language would generate a member-wise assignment, which copies the
    // table pointer and ends in a double delete. The qualified call forwards to the version above
    // instead of coming back here.
    CQuilParameter& operator=(const CQuilParameter& other) {
        CQuilParameter::operator=(static_cast<const CBaseFinderParameter&>(other));
        return *this;
    }
    // Clones through a base pointer with the annotation keys included; the caller owns the new
    // object. The clone has its own table but shares the request and the curve vectors.
    CBaseFinderParameter* Copy() const override { return new CQuilParameter(*this); }
    void InvalidateParameter() override;

    // Takes the annotation keys together with the shared finder values. Called directly on a
    // filled set it overwrites that set's state, flags included.
    void SetVariables(const CQuilParameter& other);

    // A null table changes nothing; otherwise a copy replaces the held one.
    void Set_PerioTab(const CPerioTab* table) { Copy_PerioTab(table); }
    void Copy_PerioTab(const CPerioTab* table);
    // The held table itself; this set keeps ownership.
    bool Get_PerioTab(CPerioTab*& table) const;
    // Keeps a copy of the calibrator (a null one changes nothing).
    void Copy_Calibrator(const CCalibrator* calibrator);

    // A null pointer also counts as set: Get_IRequest then returns true and delivers null.
    void Set_IRequest(IRequest* request) { m_request = request, m_requestSet = true; }
    // Only the address is stored, so the vector must stay alive and in place as long as this set
    // or a copy of it is read. Later changes to its elements are visible through the getter.
    void Set_AbInitioBaseline(std::vector<double>* v) {
        m_abInitioBaseline = v, m_abInitioBaselineSet = true;
    }
    void Set_AverageDeviations(std::vector<double>* v) {
        m_averageDeviations = v, m_averageDeviationsSet = true;
    }
    void Set_SimPeaks(std::vector<double>* v) { m_simPeaks = v, m_simPeaksSet = true; }
    // Taken by value and moved in: the set owns its list, and a caller passing a temporary pays
    // for no second copy. An empty list still counts as set.
    void Set_BuildingBlockStrings(std::vector<std::string> v) {
        m_buildingBlockStrings = std::move(v), m_buildingBlockStringsSet = true;
    }
    void Set_ExclusionMassRanges(std::vector<double> v) {
        m_exclusionMassRanges = std::move(v), m_exclusionMassRangesSet = true;
    }
    void Set_ICATMassDifferences(std::vector<double> v) {
        m_icatMassDifferences = std::move(v), m_icatMassDifferencesSet = true;
    }
    // SPECTRUM_UNKNOWN can be stored like any other kind and then reads as set, which differs from
    // never calling this.
    void Set_KindOfSpectrum(ENUM_SPECTRUMTYPE v) {
        m_kindOfSpectrum = v, m_kindOfSpectrumSet = true;
    }
    void Set_FlatnessBaseline(double v) { m_flatnessBaseline = v, m_flatnessBaselineSet = true; }
    void Set_MedianLevel(double v) { m_medianLevel = v, m_medianLevelSet = true; }
    void Set_FromBaseline(int v) { m_fromBaseline = v, m_fromBaselineSet = true; }
    void Set_ToBaseline(int v) { m_toBaseline = v, m_toBaselineSet = true; }
    void Set_ChargeLimit(int v) { m_chargeLimit = v, m_chargeLimitSet = true; }
    void Set_ChargeThreshold(int v) { m_chargeThreshold = v, m_chargeThresholdSet = true; }
    void Set_IsoDistLevel(double v) { m_isoDistLevel = v, m_isoDistLevelSet = true; }
    void Set_GoodnessThreshold(double v) { m_goodnessThreshold = v, m_goodnessThresholdSet = true; }
    void Set_ChargeCarrierMass(double v) { m_chargeCarrierMass = v, m_chargeCarrierMassSet = true; }
    void Set_WidthFragments(double v) { m_widthFragments = v, m_widthFragmentsSet = true; }
    // The flag matters most for booleans: an explicit false returns true from the getter with v =
    // false, while an unset key returns false and leaves v as it was.
    void Set_RemoveFragments(bool v) { m_removeFragments = v, m_removeFragmentsSet = true; }
    void Set_UseEMGForTOF(bool v) { m_useEMGForTOF = v, m_useEMGForTOFSet = true; }
    void Set_AdditionalVectorsIntoResults(bool v) {
        m_additionalVectorsIntoResults = v, m_additionalVectorsIntoResultsSet = true;
    }

    bool Get_IRequest(IRequest** request) const;
    bool Get_AbInitioBaseline(std::vector<double>*& v) const;
    bool Get_AverageDeviations(std::vector<double>*& v) const;
    bool Get_SimPeaks(std::vector<double>*& v) const;
    bool Get_BuildingBlockStrings(std::vector<std::string>& v) const;
    bool Get_ExclusionMassRanges(std::vector<double>& v) const;
    bool Get_ICATMassDifferences(std::vector<double>& v) const;
    bool Get_KindOfSpectrum(ENUM_SPECTRUMTYPE& v) const;
    bool Get_FlatnessBaseline(double& v) const;
    bool Get_MedianLevel(double& v) const;
    bool Get_FromBaseline(int& v) const;
    bool Get_ToBaseline(int& v) const;
    bool Get_ChargeLimit(int& v) const;
    bool Get_ChargeThreshold(int& v) const;
    bool Get_IsoDistLevel(double& v) const;
    bool Get_GoodnessThreshold(double& v) const;
    bool Get_ChargeCarrierMass(double& v) const;
    bool Get_WidthFragments(double& v) const;
    bool Get_RemoveFragments(bool& v) const;
    bool Get_UseEMGForTOF(bool& v) const;
    bool Get_AdditionalVectorsIntoResults(bool& v) const;

private:
    // Values in declared order.
    CPerioTab* m_perioTab = nullptr;
    IRequest* m_request = nullptr;
    std::vector<double>* m_abInitioBaseline = nullptr;
    std::vector<double>* m_averageDeviations = nullptr;
    std::vector<double>* m_simPeaks = nullptr;
    // These three containers are owned by value, so copies of the set do not affect each other,
    // unlike the borrowed curves above.
    std::vector<std::string> m_buildingBlockStrings;
    std::vector<double> m_exclusionMassRanges;
    std::vector<double> m_icatMassDifferences;
    // The initial values from here on only give the members a defined state. They are no defaults
    // for the annotation, since a getter does not deliver them while the flag is down.
    ENUM_SPECTRUMTYPE m_kindOfSpectrum = SPECTRUM_UNKNOWN;
    double m_flatnessBaseline = 0.0;
    double m_medianLevel = 0.0;
    int m_fromBaseline = 0;
    int m_toBaseline = 0;
    int m_chargeLimit = 0;
    int m_chargeThreshold = 0;
    double m_isoDistLevel = 0.0;
    double m_goodnessThreshold = 0.0;
    double m_chargeCarrierMass = 0.0;
    double m_widthFragments = 0.0;
    bool m_removeFragments = false;
    bool m_useEMGForTOF = false;
    bool m_additionalVectorsIntoResults = false;

    // Validity flags.
    bool m_perioTabSet = false;
    bool m_requestSet = false;
    bool m_abInitioBaselineSet = false;
    bool m_averageDeviationsSet = false;
    bool m_simPeaksSet = false;
    bool m_buildingBlockStringsSet = false;
    bool m_exclusionMassRangesSet = false;
    bool m_icatMassDifferencesSet = false;
    bool m_kindOfSpectrumSet = false;
    bool m_flatnessBaselineSet = false;
    bool m_medianLevelSet = false;
    bool m_fromBaselineSet = false;
    bool m_toBaselineSet = false;
    bool m_chargeLimitSet = false;
    bool m_chargeThresholdSet = false;
    bool m_isoDistLevelSet = false;
    bool m_goodnessThresholdSet = false;
    bool m_chargeCarrierMassSet = false;
    bool m_widthFragmentsSet = false;
    bool m_removeFragmentsSet = false;
    bool m_additionalVectorsIntoResultsSet = false;
    bool m_useEMGForTOFSet = false;
};

} // namespace VEXA::QUOR
