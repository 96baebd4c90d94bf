#pragma once
// Protein self-calibration: peptide masses cluster at predictable values slightly above
// every nominal mass, so a peptide spectrum can be calibrated without a reference
// compound. Each measured mass is projected onto the nearest expected value of a grid (a
// fixed slope, a built-in per-nominal-mass statistic, a reference list or a series of a
// repeating unit); the pairs (measured, projected) can then drive a calibration.

#include <cstdint>
#include <vector>

namespace VEXA::QUOR {

class CCalibrator;
class CQuilResult;
class CReCalibrationControl;

// The expected peptide mass per nominal mass k: (slope + table[k] * 1e-6) * k + offset
// for first <= k <= last, slope * k + offset elsewhere.
class SwissStatData {
public:
    SwissStatData();
    SwissStatData(const SwissStatData&) = default;
    SwissStatData& operator=(const SwissStatData&) = default;
    virtual ~SwissStatData() = default;
    virtual SwissStatData* Copy() const = 0;

    double offset;
    double slope;
    int32_t first;
    int32_t last;
    std::vector<int32_t> table;
};

// The statistic built into the program (nominal masses 60 to 5000).
class SwissStatRKData : public SwissStatData {
public:
    SwissStatRKData();
    SwissStatData* Copy() const override;
};

class CProtSelfCalibration {
public:
    enum ENUM_SELF_CALIB_MODE : int32_t {
        FIXED_SLOPE = 0,
        STATISTIC_TRACKED = 1,
        REFERENCE_MASSES = 2,
        SERIES_58 = 3,
        SERIES_44 = 4,
        STATISTIC_ANCHORED = 5
    };
    enum ENUM_WORKING_MODE : int32_t { PROJECT_PEAKS = 1, CALIBRATE_PEAKS = 2 };

    explicit CProtSelfCalibration(ENUM_SELF_CALIB_MODE mode);
    CProtSelfCalibration(const CProtSelfCalibration& other);
    CProtSelfCalibration& operator=(const CProtSelfCalibration& other);
    ~CProtSelfCalibration();

    void Set_C0(double c0) { m_C0 = c0; }
    void Set_C1(double c1) { m_C1 = c1; }
    void Set_LocMassDiff(double diff) { m_LocMassDiff = diff; }
    void Set_ErrorLevel(double ppm) { m_ErrorLevel = ppm; }
    // 0 or 1; other values are ignored.
    void Set_ProjectionType(int type);
    // Replaces the held statistic's values. Entries beyond the table count as 0.
    void Set_SwissData(double offset, double slope, int first, int last, std::vector<int>& table);

    double Get_C0() const { return m_C0; }
    double Get_C1() const { return m_C1; }
    int Get_ProjectionType() const { return m_projectionType; }
    ENUM_SELF_CALIB_MODE Get_Type() const { return m_type; }

    // The statistic projection of one mass.
    double Proj(double mass) const;

    // The plain projection of the current mode; projected is emptied first.
    void Recalibrate(const std::vector<double>& masses, std::vector<double>& projected) const;
    // Projects (anchored form, projection type 1 for the call) and calibrates the
    // calibrator from the measured masses to the projections. Pairs without a projection
    // (a 0.0 of the series modes) take no part; in mode 2 each matching reference pairs
    // with its measured mass.
    void Recalibrate(const std::vector<double>& masses, CCalibrator& calibrator);
    // Recalibrates an annotation result; carrier is the mass of the charge carrier.
    void Recalibrate(const CQuilResult& in, CQuilResult& out, CCalibrator& calibrator,
                     double carrier, ENUM_WORKING_MODE mode);

private:
    friend class CReCalibrationControl;

    void Set_Type(ENUM_SELF_CALIB_MODE type) { m_type = type; }
    void Set_ReferenceMasses(const std::vector<double>& references);
    void Recalibrate_Ref(const std::vector<double>& masses, const std::vector<double>& references,
                         CCalibrator& calibrator);
    // The anchored form: in mode 5 the projections follow a difference model c0 + c1 * sqrt(m)
    // grown from the first reference mass (or the first projection); other modes project
    // plainly. Only the first reference mass and whether the lists are empty are read.
    void Recalibrate(const std::vector<double>& masses, std::vector<double>& projected,
                     const CCalibrator& calibrator, const std::vector<double>& referenceMasses,
                     const std::vector<unsigned>& referenceIndexes) const;

    double P(long long k) const;
    void ProjectFixedSlope(const std::vector<double>& masses, std::vector<double>& out) const;
    void ProjectStatistic(const std::vector<double>& masses, std::vector<double>& out) const;
    void ProjectSeries(const std::vector<double>& masses, double unit,
                       std::vector<double>& out) const;
    // Measured masses paired with their projections, for a calibration.
    void PairsFor(const std::vector<double>& masses, const std::vector<double>& projected,
                  std::vector<double>& measured, std::vector<double>& targets) const;

    ENUM_SELF_CALIB_MODE m_type;
    double m_C0 = 0.02869201744740768;
    double m_C1 = 1.000482558983119;
    std::vector<double> m_referenceMasses;
    double m_LocMassDiff = -1.0;
    double m_ErrorLevel = 10000000000.0;
    SwissStatData* m_statistic = nullptr;
    int32_t m_projectionType = 0;
};

} // namespace VEXA::QUOR
