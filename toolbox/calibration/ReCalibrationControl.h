#pragma once
// Automatic recalibration: refines a calibration from the masses measured in one spectrum.
// Measured masses are matched against expected masses (reference lists and projection
// masses of the protein self-calibration), a new calibration is fitted in damped passes of
// shrinking tolerance, fits that move the calibration too far are rejected, and the
// recalibrated masses and the calibrator come back. Every run writes a plain-text protocol.

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "toolbox/calibration/Calibrator.h"

namespace VEXA::QUOR {

class CPeakFinderResult;

// One expected mass with its kind, weight and assignment state.
class CCalibrant {
public:
    enum ENUM_CALIB_TYPE : int32_t {
        PRIMARY_REFERENCE = 0,
        PROJECTION_MASS = 1,
        ADDITIONAL_REFERENCE = 2,
        NO_TYPE = 3
    };
    enum ENUM_CALIB_STATUS : int32_t { NOT_ASSIGNED = 0, ASSIGNED = 1, USED = 2 };

    CCalibrant() = default;
    CCalibrant(ENUM_CALIB_TYPE type, double mass, double probability)
        : m_mass(mass), m_probability(probability), m_type(type) {}

    void Set_Data(ENUM_CALIB_TYPE type, double mass, double probability) {
        m_type = type, m_mass = mass, m_probability = probability;
    }
    void Set_Probability(double p) { m_probability = p; }
    double Get_Mass() const { return m_mass; }
    ENUM_CALIB_TYPE Get_Type() const { return m_type; }
    ENUM_CALIB_STATUS Get_Status() const { return m_status; }
    bool Get_Probability(double& p) const { return p = m_probability, true; }
    bool IsAssigned() const { return m_status == ASSIGNED || m_status == USED; }
    bool Get_ErrorInPPM(double& e) const {
        if (IsAssigned())
            e = m_errorPPM;
        return IsAssigned();
    }

private:
    friend class CReCalibrationControl;
    void Set_Status(ENUM_CALIB_STATUS status) { m_status = status; }

    double m_mass = 0.0;
    double m_probability = 1.0;
    ENUM_CALIB_TYPE m_type = NO_TYPE;
    ENUM_CALIB_STATUS m_status = NOT_ASSIGNED;
    double m_errorPPM = 0.0;
};

// One measured peak.
class CCalibPeak {
public:
    CCalibPeak() = default;
    CCalibPeak(double mass, double intensity)
        : m_mass(mass), m_intensity(intensity), m_hasSN(false) {}
    CCalibPeak(double mass, double intensity, double sn)
        : m_mass(mass), m_intensity(intensity), m_sn(sn) {}

    void Set_Data(double mass, double intensity, double sn) {
        m_mass = mass, m_intensity = intensity, m_sn = sn, m_hasSN = true;
    }
    void Set_Data(double mass, double intensity) { m_mass = mass, m_intensity = intensity; }
    void Set_SN(double sn) { m_sn = sn, m_hasSN = true; }
    void Set_Mass(double mass) { m_mass = mass; }
    double Get_Mass() const { return m_mass; }
    double Get_Intensity() const { return m_intensity; }
    bool Get_SN(double& sn) const {
        if (m_hasSN)
            sn = m_sn;
        return m_hasSN;
    }

private:
    double m_mass = 0.0;
    double m_intensity = 0.0;
    double m_sn = 1.0;
    bool m_hasSN = true;
};

// An assignment: pairs of reference index and measured index.
class CCalibData {
public:
    unsigned Get_Size() const {
        return static_cast<unsigned>(std::min(m_refIndex.size(), m_measIndex.size()));
    }
    unsigned RefIndex(unsigned i) const { return i < m_refIndex.size() ? m_refIndex[i] : 0u; }
    unsigned MeasIndex(unsigned i) const { return i < m_measIndex.size() ? m_measIndex[i] : 0u; }

private:
    friend class CReCalibrationControl;
    void Init_Size(unsigned n) {
        m_size = n;
        m_refIndex.assign(n, 0u);
        m_measIndex.assign(n, 0u);
    }

    unsigned m_size = 0;
    std::vector<unsigned> m_refIndex;
    std::vector<unsigned> m_measIndex;
};

class CReCalibrationControl {
public:
    enum ENUM_REFMASS_ID : int32_t {
        PRIMARY_REFERENCES = 0,
        PROJECTION_MASSES = 1,
        ACTIVE_SET = 2,
        ADDITIONAL_REFERENCES = 3,
        PRIMARY_CONTAMINANTS = 4
    };
    enum ENUM_ERROR_MODE : int32_t { CHECK_ALL = 0, CHECK_ACTIVE = 1, NO_CHECK = 2 };
    enum ENUM_ERROR_RESULT : int32_t {
        ID_OK = 0,
        ID_DATA_SIZE = 1,
        ID_LIMIT_C0 = 2,
        ID_LIMIT_C1 = 3,
        ID_LIMIT_REFMASS = 4
    };
    enum ENUM_PROJECTION_MODE : int32_t {};
    enum ENUM_CALIBRATOR_ID : int32_t { VIRTUAL_LINEAR = 0, VIRTUAL_TOF = 1 };
    enum ENUM_CALIB_DATA : int32_t { FIXED_THIRD_CONSTANT = 0 };
    enum ENUM_CALIB_FLAG : int32_t { CALIB_FLAG_0 = 0, CALIB_FLAG_1 = 1 };
    // Which mass lists a recalibration fits against, and in which order it tries them.
    enum ENUM_RECAL_MODE : int32_t {
        RECAL_CYCLE_LINEAR = 0,        // references (offset and scale, then scale), then projection
        RECAL_PROJECTION_ONCE = 1,     // projection masses, one pass, no error check
        RECAL_PROJECT_ONLY_PLAIN = 2,  // the masses become their projection (projection type 0)
        RECAL_REFERENCES = 3,          // primary references, full fit
        RECAL_PROJECTION = 4,          // projection masses, robust full fit
        RECAL_REFERENCES_AS_SET = 5,   // primary references with the set error and calibration mode
        RECAL_PROJECTION_AS_SET = 6,   // projection masses with the set error and calibration mode
        RECAL_CYCLE_FULL = 7,          // references (full fit), then projection
        RECAL_PROJECTION_FIXED_C2 = 8, // projection masses, the quadratic term fixed
        RECAL_REFERENCES_FIXED_C2 = 9, // primary references, the quadratic term fixed
        RECAL_TEST_CYCLE = 10,         // peak lists: the best of several runs by score
        RECAL_NONE = 11,               // an empty cycle: nothing is fitted
        RECAL_PROJECT_ONLY = 12,       // the masses become their projection
    };

    // Active-set mask bits.
    static constexpr unsigned MASK_PROJECTION = 8, MASK_ALL_CONTAMINANTS = 4,
                              MASK_PRIMARY_REFERENCES = 2, MASK_PRIMARY_CONTAMINANTS = 1;

    CReCalibrationControl();
    CReCalibrationControl(const CReCalibrationControl&) = delete;
    CReCalibrationControl& operator=(const CReCalibrationControl&) = delete;
    ~CReCalibrationControl();

    // ---- setters ----
    void Set_Calibrants(const std::vector<CCalibrant>& calibrants);
    void Set_ReferenceMasses(ENUM_REFMASS_ID id, const std::vector<double>& masses);
    void Set_RelativeMeanErrorLimit(double limit) { m_RelativeMeanErrorLimit = limit; }
    void Set_CoefficientLimits(double c0Limit, double c1Limit) {
        m_C0Limit = c0Limit, m_C1Limit = c1Limit;
    }
    void Set_MassRangeLimits(double lower, double upper, double sizeLimit);
    void Set_DeltaM(double linear, double quadratic) {
        m_DeltaMLinear = linear, m_DeltaMQuadratic = quadratic;
    }
    void Set_ErrorRefMass(double mass, double limit) {
        m_ErrorRefMass = mass, m_ErrorRefMassLimit = limit;
    }
    void Set_NumberOfIterations(unsigned steps, double minErrorReference, double maxErrorStatistic);
    void Set_DampingFactor(double factor) { m_DampingFactor = factor; }
    void Set_ErrorMode(ENUM_ERROR_MODE mode) { m_errorMode = mode; }
    ENUM_ERROR_MODE Get_ErrorMode() const { return m_errorMode; }
    void Set_CalibMode(CCalibrator::ENUM_CALIB_MODE mode) { m_calibMode = mode; }
    void Set_ProteinProjectionMode(ENUM_PROJECTION_MODE mode) { m_projectionMode = mode; }
    void Set_MinNumberOfCalibPoints(unsigned references, unsigned projection);
    void Set_ErrorFactor(double factor);
    void Set_InitialMassErrorPPM(double ppm);
    double Get_InitialMassErrorPPM() const { return m_InitialMassError; }
    void Define_CalibData(ENUM_CALIB_DATA id, double value);
    void Define_CalibFlag(ENUM_CALIB_FLAG id, bool value);
    void Set_Calibrator(const CCalibrator& calibrator);
    void Set_VirtualCalibrator(ENUM_CALIBRATOR_ID id);
    // Leaves out unchanged when no calibrator has been set.
    void Get_Calibrator(CCalibrator& out) const;

    // ---- recalibration (1 success, 0 failure) ----
    int Recalibrate(ENUM_RECAL_MODE mode, std::vector<double>& masses);
    int Recalibrate(ENUM_RECAL_MODE mode, std::vector<double>& masses, CCalibrator& calibrator);
    int Recalibrate(ENUM_RECAL_MODE mode, std::vector<CCalibPeak>& peaks);
    int Recalibrate(ENUM_RECAL_MODE mode, std::vector<CCalibPeak>& peaks, CCalibrator& calibrator);
    int Recalibrate(ENUM_RECAL_MODE mode, const std::vector<CCalibrant>& calibrants,
                    CPeakFinderResult& result);
    int Recalibrate(ENUM_RECAL_MODE mode, std::vector<CCalibrant>& calibrants,
                    CPeakFinderResult& result, CCalibrator& calibrator);

    // ---- queries of the last run ----
    void Get_RecalMasses(std::vector<double>& out) const { out = m_recal; }
    void Get_AssignedMasses(ENUM_REFMASS_ID id, std::vector<double>& measured,
                            std::vector<double>& recalibrated, std::vector<double>& references,
                            std::vector<unsigned>& referenceIndexes, std::vector<double>& errorsPPM,
                            double& meanAbsErrorPPM) const;
    void Get_AssignedMasses(ENUM_REFMASS_ID id, double tolerance, std::vector<double>& measured,
                            std::vector<double>& recalibrated, std::vector<double>& references,
                            std::vector<unsigned>& referenceIndexes, std::vector<double>& errorsPPM,
                            double& meanAbsErrorPPM);
    ENUM_ERROR_RESULT Get_FailingCriterion() const { return m_failing; }
    int Get_StdDevActive(unsigned& n, double& before, double& after) const;
    int Get_ActiveMethod(ENUM_RECAL_MODE& mode, CCalibrator::ENUM_CALIB_MODE& calibMode,
                         unsigned& activePairs, unsigned& offsetPairs, unsigned& assignedPairs,
                         double& meanActiveErrorPPM, double& coverage, double& meanErrorPPM,
                         double& meanErrorBeforePPM);
    void Get_Calibrants(std::vector<CCalibrant>& out);
    // The protocol of the last run.
    std::string Get_Protocol() const { return m_protocol.Text(); }

private:
    std::vector<double>& Get_MassPointer(int id);
    const std::vector<double>& Get_MassPointer(int id) const;
    CCalibData& Get_ResultPointer(int id);
    const CCalibData& Get_ResultPointer(int id) const;
    bool ListCountsEmpty(int id) const { return id == PROJECTION_MASSES && m_projectionMode == 0; }

    void AssignMasses(int id, double tolerance, const std::vector<double>& measured,
                      CCalibData& result);
    void AssignMasses(int id, double tolerance, const std::vector<double>& measured) {
        AssignMasses(id, tolerance, measured, Get_ResultPointer(id));
    }
    void Get_AssignedMasses(int id, std::vector<double>& measured, std::vector<double>& recal,
                            std::vector<double>& references) const;
    void SaveResultData();
    void RestoreResultData();
    void DefineActiveMasses(unsigned mask);
    void StoreActiveMasses(unsigned mask);
    void GenerateProjectionMasses();
    int MultiPointCalibrate(CCalibrator::ENUM_CALIB_MODE calibMode, unsigned passes);
    void ComputeWeightsAndAssignUsedCalibrants(const std::vector<double>& measured,
                                               const std::vector<double>& references,
                                               std::vector<double>& weights,
                                               std::vector<CCalibrant>& usedCalibrants,
                                               std::vector<CCalibPeak>& usedPeaks) const;
    ENUM_ERROR_RESULT CheckCalibrationResult(int id, unsigned& n, double& c0, double& c1,
                                             double& refError);
    ENUM_ERROR_RESULT CheckCalibrationError(ENUM_ERROR_MODE mode);
    double ScoringOfCalibResult(double tolerance, const std::vector<CCalibrant>& calibrants,
                                const std::vector<CCalibPeak>& peaks,
                                const std::vector<double>& weights);
    int RunTestCycle(std::vector<CCalibPeak>& peaks);
    int RecalibratePeaks(ENUM_RECAL_MODE mode, std::vector<CCalibPeak>& peaks);
    void RecalibrateThrough(const CCalibrator& calibrator);

    void ResetProtocol();
    void ProtocolInitialParameters();
    void ProtocolHeader();
    void ProtocolMissingCalibrator();
    // The protocol is appended to directly (a run writes some 200 lines): texts as they
    // are, integers and enumerations in decimal and bool as 0 or 1, as a stream writes them;
    // numbers with a fraction only through D, which writes them as the run time does.
    class CProtocolText {
    public:
        CProtocolText& operator<<(std::string_view text) {
            m_text += text;
            return *this;
        }
        CProtocolText& operator<<(char c) {
            m_text += c;
            return *this;
        }
        template <class T>
        requires((std::is_integral_v<T> && !std::is_same_v<T, char>) ||
                 std::is_enum_v<T>) CProtocolText&
        operator<<(T value) {
            char digits[24];
            if constexpr (std::is_enum_v<T>)
                m_text.append(digits, std::to_chars(digits, digits + sizeof digits,
                                                    static_cast<std::underlying_type_t<T>>(value))
                                          .ptr);
            else if constexpr (std::is_same_v<T, bool>)
                m_text += value ? '1' : '0';
            else
                m_text.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
            return *this;
        }
        template <class T>
        requires std::is_floating_point_v<T> CProtocolText& operator<<(T) = delete;
        const std::string& Text() const { return m_text; }
        void Clear() { m_text.clear(); }

    private:
        std::string m_text;
    };
    CProtocolText& Line() { return m_protocol; }
    static std::string D(double value);

    // Lists: primary contaminants, all contaminants, primary references, projection
    // masses, additional references (the order of the per-list assignments too).
    std::vector<double> m_primaryContaminants, m_allContaminants, m_primaryReferences,
        m_projectionMasses, m_additionalReferences;
    std::vector<double> m_projectionCopy;
    std::vector<double> m_measured;
    std::vector<CCalibrant> m_calibrants;
    std::vector<CCalibPeak> m_calibPeaks;
    std::vector<CCalibrant> m_usedCalibrants;
    std::vector<CCalibPeak> m_usedPeaks;
    std::vector<double> m_usedWeights;

    double m_fixedThirdConstant = 0.0;
    bool m_fixThirdConstant = false;
    bool m_calibFlag0 = false;
    bool m_calibFlag1 = false;

    std::vector<double> m_recal;

    CCalibData m_active;
    unsigned m_minActiveMasses = 1;
    std::vector<double> m_activeList;
    ENUM_ERROR_MODE m_runErrorMode = CHECK_ALL;
    unsigned m_mask = 0;

    CCalibData m_assign[5];
    CCalibData m_backup[5];

    // The mode the last run was asked for, and the mode of the step that ran last.
    ENUM_RECAL_MODE m_recalMode = RECAL_CYCLE_FULL;
    ENUM_RECAL_MODE m_activeRecalMode = RECAL_CYCLE_FULL;
    ENUM_ERROR_MODE m_errorMode = CHECK_ALL;
    ENUM_PROJECTION_MODE m_projectionMode = ENUM_PROJECTION_MODE(2);
    int32_t m_projectionType = 1;
    unsigned m_numOffsetReferences = 0;

    std::unique_ptr<CCalibrator> m_Calibrator;
    std::unique_ptr<CCalibrator> m_lastAccepted;

    double m_InitialMassError = 320.0;
    double m_DampingFactor = 0.5;
    unsigned m_numStepsSetting = 5; // as set; a run may use fewer (mode 1)
    unsigned m_numSteps = 5;
    double m_MinErrorReference = 30.0;
    double m_MaxErrorStatistic = 50.0;
    double m_MinErrorActive = 30.0;
    unsigned m_MinPointsPrimaryContaminants = 4;
    unsigned m_MinPointsAllContaminants = 4;
    unsigned m_MinPointsPrimaryReferences = 1;
    unsigned m_MinPointsProjectionMasses = 10;
    double m_C0Limit = 2.0;
    double m_C1Limit = 0.005;
    double m_ErrorRefMass = 1000.0;
    double m_ErrorRefMassLimit = 320.0;
    double m_LowerMassLimit = 500.0;
    double m_UpperMassLimit = 2000.0;
    double m_MassRangeSizeLimit = 0.7;
    double m_DeltaMActive = 1050.0;
    double m_DeltaMLinear = 500.0;
    double m_DeltaMQuadratic = 1000.0;
    double m_RelativeMeanErrorLimit = 1.2;

    CCalibrator::ENUM_CALIB_MODE m_calibMode = CCalibrator::CALIB_FULL;
    int m_result = 0;
    ENUM_ERROR_RESULT m_failing = ID_OK;
    CProtocolText m_protocol;
};

} // namespace VEXA::QUOR
