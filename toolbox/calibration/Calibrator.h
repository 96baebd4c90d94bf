#pragma once
// The calibrator: the one class through which the system converts between raw values,
// data indices and masses. It owns one strategy (chosen by strategy identifier) and adds a
// persistent error state that gates most operations, index limits that clip index
// results, fill values for results that cannot be computed, and containment of every
// exception: no operation lets one escape.

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <vector>

#include "toolbox/calibration/CalibStatus.h"
#include "toolbox/calibration/CalibrationConstants.h"
#include "toolbox/numerics/QUORError.h"

namespace VEXA::QUOR {

class CCalibratorImp;
class CResult;
struct tagPeakFinderResult;
struct tagStandardFinderResult;

class CCalibrator {
public:
    // Fit modes of the strategies: which terms of the law a fit moves (the TOF law's
    // offset c0, scale c1 and quadratic term c2); the others keep their current values.
    enum ENUM_CALIB_MODE : int32_t {
        CALIB_PLAIN = 0,            // the strategy's own fit of every term its law uses
        CALIB_OFFSET = 1,           // offset only
        CALIB_SCALE = 2,            // scale only
        CALIB_OFFSET_SCALE = 3,     // offset and scale, the quadratic term held
        CALIB_FULL_ROBUST = 4,      // offset, scale and quadratic term, robust from ten points
        CALIB_FULL_OFFSET_ONE = 5,  // as CALIB_FULL, but one point moves the offset
        CALIB_FULL = 6,             // offset, scale and quadratic term: the usual TOF choice
        CALIB_FULL_KEEP_OFFSET = 7, // as CALIB_FULL, but two points keep the offset
    };
    // Adaptation modes of AdaptToReference (1 adapts the temperature correction).
    enum ENUM_ADAPT_MODE : int32_t {};

    enum STRATEGY_ID : int32_t {
        STRATEGY_TOF = 1,
        STRATEGY_TRAPLIN = 2,
        STRATEGY_ICR = 3,
        STRATEGY_LINEAR = 4,
        STRATEGY_NONE = 5,
        STRATEGY_PSD = 6,
        STRATEGY_VREK = 7,
        STRATEGY_ZENTOQ = 8
    };

    explicit CCalibrator(int strategyID);
    explicit CCalibrator(const CCalibrationConstants& constants);
    CCalibrator(const CCalibrator& other);
    CCalibrator& operator=(const CCalibrator& other);
    ~CCalibrator();

    // ---- strategy ----
    void SetStrategy(int strategyID);
    CCalibratorImp* GetStrategy() const; // a clone owned by the caller, or null
    int GetStrategyID() const { return m_strategyID; }

    // ---- error state ----
    CQUORError::ERRORCODES GetCalibrationError() const;
    void SetCalibrationError(CQUORError::ERRORCODES code) const;
    void ClearCalibrationError();
    bool GetCalibrationStatus() const;

    // ---- constants ----
    void SetCalibConstants(const CCalibrationConstants& constants);
    CCalibrationConstants* GetCalibConstants() const; // owned by the caller, or null
    void GetCalibConstants(CCalibrationConstants* target) const;
    void GetSavedCalibConstants(CCalibrationConstants* target) const;
    void SaveCalibConstants();
    void RestoreCalibConstants();
    void SwitchCalibConstants();
    void SetMainCalibConstants(double c0, double c1, double c2, int calibMode);
    void GetMainCalibConstants(double& c0, double& c1, double& c2, int& calibMode) const;
    void SetMainCalibConstants(double c0, double c1, double c2);
    void GetMainCalibConstants(double& c0, double& c1, double& c2) const;
    void SetCalibMode(int calibMode);

    // ---- fitting ----
    bool Calibrate(const std::vector<double>& raw, const std::vector<double>& refMasses);
    bool Calibrate(const std::vector<double>& raw, const std::vector<double>& refMasses,
                   int calibMode);
    bool Calibrate(const std::vector<int>& indices, const std::vector<double>& refMasses);
    bool Calibrate(const std::vector<int>& indices, const std::vector<double>& refMasses,
                   int calibMode);
    bool CalibrateDIndex(const std::vector<double>& dIndices, const std::vector<double>& refMasses);
    bool CalibrateDIndex(const std::vector<double>& dIndices, const std::vector<double>& refMasses,
                         int calibMode);
    bool Calibrate(ENUM_CALIB_MODE mode, const std::vector<double>& raw,
                   const std::vector<double>& refMasses);
    bool Calibrate(ENUM_CALIB_MODE mode, const std::vector<double>& raw,
                   const std::vector<double>& refMasses, const std::vector<double>& weights);
    CQUORError::ERRORCODES AdaptToReference(const CCalibrator& reference, ENUM_ADAPT_MODE mode);
    CQUORError::ERRORCODES FindCalibMasses(const std::vector<double>& intensities,
                                           std::vector<double>& refMasses,
                                           std::vector<double>& foundMasses, int parameter,
                                           double tolerance) const;
    CQUORError::ERRORCODES Recalibrate(const std::vector<double>& trueMasses,
                                       const std::vector<double>& measuredMasses, int parameter);

    // ---- high-precision data ----
    void SetWQHData(const CWQHData& data);
    CWQHData* GetWQHData() const; // owned by the caller, or null
    void SetWQHUse(bool use);
    bool GetWQHUse() const;
    bool WQH_IsSet() const;

    // ---- index axis ----
    void SetIndexLimits(int first, int last);
    void SetIndexOffset(int offset);
    int GetIndexOffset() const;
    void ApplyRawBounds(double lower, double upper);

    // ---- scalar conversions ----
    int RawToIndex(double raw) const;
    double RawToDIndex(double raw) const;
    double RawToMass(double raw) const;
    double MassToRaw(double mass) const;
    double IndexToRaw(int index) const;
    double DIndexToRaw(double dIndex) const;
    double AppMassToMass(double appMass) const;
    double MassToAppMass(double mass) const;
    double PreciseMassToMass(double preciseMass) const;
    double MassToPreciseMass(double mass) const;
    double CalcErrorInPPM(double raw, double refMass) const;
    double CalcErrorInPPM(int index, double refMass) const;
    double CalcStdDevInPPM(const std::vector<double>& raw,
                           const std::vector<double>& refMasses) const;
    double CalcStdDev(const std::vector<double>& raw, const std::vector<double>& refMasses) const;
    double IndexToMass(int index) const;
    double DIndexToMass(double dIndex) const;
    double MassToDIndex(double mass) const;
    int MassToIndex(double mass) const;

    // ---- vector conversions (the output is resized to the input) ----
    CQUORError::ERRORCODES RawToIndex(const std::vector<double>& raw,
                                      std::vector<int>& indices) const;
    CQUORError::ERRORCODES RawToDIndex(const std::vector<double>& raw,
                                       std::vector<double>& dIndices) const;
    CQUORError::ERRORCODES RawToMass(const std::vector<double>& raw,
                                     std::vector<double>& masses) const;
    CQUORError::ERRORCODES MassToRaw(const std::vector<double>& masses,
                                     std::vector<double>& raw) const;
    CQUORError::ERRORCODES DIndexToRaw(const std::vector<double>& dIndices,
                                       std::vector<double>& raw) const;
    CQUORError::ERRORCODES IndexToRaw(const std::vector<int>& indices,
                                      std::vector<double>& raw) const;
    CQUORError::ERRORCODES MassToIndex(const std::vector<double>& masses,
                                       std::vector<int>& indices) const;
    CQUORError::ERRORCODES MassToDIndex(const std::vector<double>& masses,
                                        std::vector<double>& dIndices) const;
    CQUORError::ERRORCODES IndexToMass(const std::vector<int>& indices,
                                       std::vector<double>& masses) const;
    CQUORError::ERRORCODES DIndexToMass(const std::vector<double>& dIndices,
                                        std::vector<double>& masses) const;
    // The masses of the indices first..last (either order), in parts on several cores
    // where the strategy has a block form.
    CQUORError::ERRORCODES IndexToMass(int first, int last, std::vector<double>& masses) const;
    // out[i] = to.RawToMass(MassToRaw(in[i])) for n masses, as those single conversions
    // answer, in parts on several cores. Done only where both strategies have block forms
    // and no element fails: otherwise false, out unspecified, no state recorded, and the
    // caller converts mass by mass (which records what fails).
    bool ConvertMassesTo(const CCalibrator& to, const double* in, double* out, size_t n) const;
    // True when the block conversions of this calibrator and of the other (ConvertMassesTo
    // from or to either, IndexToMass of a range) read the same law, bit for bit, so that
    // the same input gives the same doubles through either: a caller may keep what one
    // gave for the other. The states are not looked at (the conversions check them).
    bool HasSameBlockLaw(const CCalibrator& other) const;
    CQUORError::ERRORCODES AppMassToMass(const std::vector<double>& in,
                                         std::vector<double>& out) const;
    CQUORError::ERRORCODES AppMassToMass(std::vector<double>& inOut) const;
    CQUORError::ERRORCODES MassToAppMass(const std::vector<double>& in,
                                         std::vector<double>& out) const;
    CQUORError::ERRORCODES MassToAppMass(std::vector<double>& inOut) const;
    CQUORError::ERRORCODES PreciseMassToMass(const std::vector<double>& in,
                                             std::vector<double>& out) const;
    CQUORError::ERRORCODES PreciseMassToMass(std::vector<double>& inOut) const;
    CQUORError::ERRORCODES MassToPreciseMass(const std::vector<double>& in,
                                             std::vector<double>& out) const;
    CQUORError::ERRORCODES MassToPreciseMass(std::vector<double>& inOut) const;
    CQUORError::ERRORCODES CalcErrorInPPM(const std::vector<double>& raw,
                                          const std::vector<double>& refMasses,
                                          std::vector<double>& ppm) const;
    CQUORError::ERRORCODES CalcErrorInPPM(const std::vector<int>& indices,
                                          const std::vector<double>& refMasses,
                                          std::vector<double>& ppm) const;

    // ---- widths ----
    CQUORError::ERRORCODES IndexWidthToMass(double mass, double indexWidth,
                                            double& massWidth) const;
    CQUORError::ERRORCODES MassWidthToIndex(double mass, double massWidth,
                                            double& indexWidth) const;

    // ---- recalibration of stored values ----
    // Values computed under the saved constants are carried over to the current ones
    // through the raw axis. The constants end as they were; the state holds the code of
    // the last step, and values converted before a failing step stay converted.
    CQUORError::ERRORCODES RecalibrateMass(double& mass) const;
    CQUORError::ERRORCODES RecalibrateMasses(std::vector<double>& masses) const;
    // RecalibrateMass on each mass in turn (the single conversions' doubles, not the
    // vectors'), answering the last one's code (1 for none); in one exchange of the
    // constants each way where the strategy's block forms convert every mass.
    CQUORError::ERRORCODES RecalibrateEachMass(std::vector<double>& masses) const;
    CQUORError::ERRORCODES RecalibrateMassWidth(double oldMass, double& width) const;
    // widths has at least as many elements as oldMasses.
    CQUORError::ERRORCODES RecalibrateMassWidths(const std::vector<double>& oldMasses,
                                                 std::vector<double>& widths) const;
    CQUORError::ERRORCODES RecalibrateArea(double startIndex, double endIndex, double& area) const;
    // Both index vectors have at least as many elements as areas.
    CQUORError::ERRORCODES RecalibrateAreas(const std::vector<double>& startIndices,
                                            const std::vector<double>& endIndices,
                                            std::vector<double>& areas) const;
    // 108 when the row has no mass.
    CQUORError::ERRORCODES RecalibrateResultTags(tagPeakFinderResult& row) const;
    CQUORError::ERRORCODES RecalibrateResultTags(tagStandardFinderResult& row) const;
    // Peak lists (1, 8) row by row, sum results (5, 6) column by column; other result
    // classes are left as they are.
    CQUORError::ERRORCODES RecalibrateResult(CResult& result) const;

    // ---- text form and equality ----
    // Equal when the text forms are equal: strategy, state, index offset, limits,
    // high-precision data and both constants sets at 16 significant digits.
    bool operator==(const CCalibrator& other) const;
    friend std::ostream& operator<<(std::ostream& out, const CCalibrator& calibrator);
    friend std::istream& operator>>(std::istream& in, CCalibrator& calibrator);

private:
    bool CheckPresence(const char* operation) const;
    bool CheckImp(const char* operation) const;
    bool CheckState(const char* operation) const;
    int ClipIndex(int index) const;
    double ClipDIndex(double dIndex) const;
    void RecheckState();
    double MassWidthToIndexOnce(double mass, double massWidth) const;
    // The common start of the recalibrations: the implementation guard (state 100) and
    // then state 1 only.
    bool RecalibrationGuard(const char* operation) const;
    // RecalibrateEachMass in blocks; false, with the masses as they were, where a mass
    // would fail or an exchange would leave a state other than 1 (the strategy's state is
    // then the one the first mass's exchange sets again).
    bool RecalibrateInBlocks(std::vector<double>& masses) const;
    template <class Row> CQUORError::ERRORCODES RecalibrateRow(Row& row) const;

    CCalibratorImp* m_pImp = nullptr;
    int32_t m_strategyID = STRATEGY_NONE;
    mutable CQUORError::ERRORCODES m_calibError = CalibStatus::NOT_CALIBRATED;
    bool m_indexLimitsSet = false;
    int32_t m_firstIndex = INT32_MIN;
    int32_t m_lastIndex = INT32_MAX;
    int32_t m_invalidIndex = 0;
    double m_invalidValue = 0.0;
};

// The text form (written and read as described in CalibrationText.h).
std::ostream& operator<<(std::ostream& out, const CCalibrator& calibrator);
std::istream& operator>>(std::istream& in, CCalibrator& calibrator);

} // namespace VEXA::QUOR
