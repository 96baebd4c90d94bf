#pragma once
// The settings every peak finder shares. Each value carries its own validity flag; a
// getter writes its out-parameter only when the value is set and returns the flag.

#include <cstdint>
#include <vector>

#include "toolbox/peaks/Parameter.h"

namespace VEXA::QUOR {

class CBaseLineParameter;
class CFunction;

class CCalibrator;

class CBaseFinderParameter : public CParameter {
public:
    enum ENUM_SORTCRITERIA : int32_t {
        MASS_DESC = 0,
        MASS_ASC = 1,
        AREA_DESC = 2,
        AREA_ASC = 3,
        INTENSITY_DESC = 4,
        INTENSITY_ASC = 5,
        SN_DESC = 6,
        SN_ASC = 7,
        GOODNESS_DESC = 8,
        GOODNESS_ASC = 9,
        DINDEX_DESC = 10,
        DINDEX_ASC = 11
    };

    enum ENUM_SPECTRUMTYPE : int32_t {
        SPECTRUM_UNKNOWN = 0,
        SPECTRUM_TOF = 1,
        SPECTRUM_TOF_2 = 2,
        SPECTRUM_TOF_3 = 3,
        SPECTRUM_PSD = 4,
        SPECTRUM_TRAPLIN = 5,
        SPECTRUM_TRAPLIN_6 = 6,
        SPECTRUM_TRAPLIN_7 = 7,
        SPECTRUM_TOF_MULTICHARGE = 8,
        SPECTRUM_ICR = 9,
        SPECTRUM_VREK = 10
    };

    CBaseFinderParameter();
    CBaseFinderParameter(const CBaseFinderParameter& other);
    ~CBaseFinderParameter() override;

    virtual CBaseFinderParameter& operator=(const CBaseFinderParameter& other);
    virtual CBaseFinderParameter* Copy() const = 0;
    virtual void Set_Noise(double noise);

    void SetVariables(const CBaseFinderParameter& other);

    void Set_Calibrator(const CCalibrator& calibrator);
    void Set_ThreshSN(double value);
    void Set_PeakWidth(double value);
    void Set_StartMass(double value);
    void Set_EndMass(double value);
    void Set_MinimumIntensity(double value);
    void Set_MaximumIntensity(double value);
    void Set_TraplinAnalyticalNoise(double value);
    void Set_TraplinElectronicNoise(double value);
    void Set_MaxNumberOfPeaks(unsigned value);
    void Unset_MaxNumberOfPeaks();
    void Set_RelativeThresholdBasePeak(double value);
    void Set_CentroidPercent(double value);
    void Set_MaxNumberOfPeaksCriteria(ENUM_SORTCRITERIA value);
    void Set_TraplinAcqParameter(const std::vector<double>& value);
    void Set_CentroidMultiplePeaks(bool value) { m_centroidMultiplePeaks = value; }
    void Set_CentroidMultiplePeaksConsiderValleys(bool value) { m_considerValleys = value; }
    void Set_LimitCentroidWidthToCutoffWidth(bool value) { m_limitCentroidWidth = value; }

    bool Get_Calibrator(CCalibrator*& calibrator) const;
    bool Get_ThreshSN(double& value) const;
    bool Get_PeakWidth(double& value) const;
    bool Get_StartMass(double& value) const;
    bool Get_EndMass(double& value) const;
    bool Get_MinimumIntensity(double& value) const;
    bool Get_MaximumIntensity(double& value) const;
    bool Get_Noise(double& value) const;
    bool Get_TraplinAnalyticalNoise(double& value) const;
    bool Get_TraplinElectronicNoise(double& value) const;
    bool Get_MaxNumberOfPeaks(unsigned& value) const;
    bool Get_RelativeThresholdBasePeak(double& value) const;
    bool Get_CentroidPercent(double& value) const;
    bool Get_MaxNumberOfPeaksCriteria(ENUM_SORTCRITERIA& value) const;
    bool Get_TraplinAcqParameter(std::vector<double>& value) const;
    bool Get_CentroidMultiplePeaks(bool& value) const;
    bool Get_CentroidMultiplePeaksConsiderValleys(bool& value) const;
    bool Get_LimitCentroidWidthToCutoffWidth(bool& value) const;

protected:
    virtual void InvalidateParameter();

    // What the finders with a noise function and a baseline filter share.
    // The noise as a constant over the whole double range; answers whether it took.
    static bool InitConstantNoise(CFunction& function, double noise);
    // A copy of the baseline parameters (none for null) into member, which it replaces;
    // a copy without calibrator takes this set's. Answers whether one is held.
    bool CopyBaseLine(CBaseLineParameter*& member, const CBaseLineParameter* parameter) const;
    // Two different widths over n > 1 segments go to the three members and answer true;
    // anything else sets the constant width w1 and answers false.
    bool VaryingWidth(double w1, double w2, int n, double& first, double& second, int& segments);
    // The assignment of a finder's settings from any settings: all of them from its own
    // class (Self::SetVariables), the shared ones from another.
    template <class Self>
    static CBaseFinderParameter& AssignSettings(Self& self, const CBaseFinderParameter& other) {
        if (&self == &other)
            return self;
        static_cast<CBaseFinderParameter&>(self).InvalidateParameter();
        const auto* same = dynamic_cast<const Self*>(&other);
        if (same != nullptr && other.GetClassID() == self.GetClassID())
            self.SetVariables(*same);
        else
            self.CBaseFinderParameter::SetVariables(other);
        return self;
    }
    // A value that may be unset: copied out only when set; answers whether it is.
    template <class T> static bool GetIfSet(bool set, const T& value, T& out) {
        if (set)
            out = value;
        return set;
    }

    // Values in declared order.
    CCalibrator* m_calibrator = nullptr;
    double m_threshSN = 0.0;
    double m_peakWidth = 0.0;
    double m_startMass = 0.0;
    double m_endMass = 0.0;
    double m_minimumIntensity = 0.0;
    double m_maximumIntensity = 0.0;
    double m_noise = 0.0;
    double m_traplinAnalyticalNoise = 0.0;
    double m_traplinElectronicNoise = 0.0;
    uint32_t m_maxNumberOfPeaks = 0;
    double m_relativeThresholdBasePeak = 0.0;
    double m_centroidPercent = 0.0;
    ENUM_SORTCRITERIA m_maxNumberOfPeaksCriteria = GOODNESS_DESC;
    std::vector<double> m_traplinAcqParameter;
    bool m_centroidMultiplePeaks = false;
    bool m_considerValleys = false;
    bool m_limitCentroidWidth = false;

    // Validity flags.
    bool m_calibratorSet = false;
    bool m_threshSNSet = false;
    bool m_startMassSet = false;
    bool m_endMassSet = false;
    bool m_peakWidthSet = false;
    bool m_minimumIntensitySet = false;
    bool m_maximumIntensitySet = false;
    bool m_noiseSet = false;
    bool m_traplinAnalyticalNoiseSet = false;
    bool m_traplinElectronicNoiseSet = false;
    bool m_traplinAcqParameterSet = false;
    bool m_maxNumberOfPeaksSet = false;
    bool m_maxNumberOfPeaksCriteriaSet = false;
    bool m_relativeThresholdBasePeakSet = false;
    bool m_centroidPercentSet = false;
};

} // namespace VEXA::QUOR
