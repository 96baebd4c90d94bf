#pragma once
// The strategy behind the calibrator: converts between raw values, data indices, masses
// and precise masses for one calibration law. The base holds what every law shares: the
// error state and calibrated flag, the index offset, the high-precision correction, the
// ppm statistics, the vector forms of the conversions and the optional operations.

#include <cstdint>
#include <memory>
#include <vector>

#include "toolbox/calibration/CalibStatus.h"
#include "toolbox/calibration/CalibrationConstants.h"
#include "toolbox/calibration/Calibrator.h"
#include "toolbox/calibration/PrecisionCorrection.h"
#include "toolbox/numerics/QUORError.h"

namespace VEXA::QUOR {

class CCalibratorImp {
public:
    using ERRORCODES = CQUORError::ERRORCODES;

    CCalibratorImp();
    CCalibratorImp(const CCalibratorImp& other);
    CCalibratorImp& operator=(const CCalibratorImp&) = delete;
    virtual ~CCalibratorImp();

    virtual CCalibratorImp* Clone() const = 0;

    virtual bool Calibrate(CCalibrator::ENUM_CALIB_MODE mode, const std::vector<double>& raw,
                           const std::vector<double>& refMasses,
                           const std::vector<double>& weights);
    virtual bool Calibrate(CCalibrator::ENUM_CALIB_MODE mode, const std::vector<double>& raw,
                           const std::vector<double>& refMasses);
    virtual bool Calibrate(const std::vector<int>& indices, const std::vector<double>& refMasses);
    virtual bool Calibrate(const std::vector<double>& raw,
                           const std::vector<double>& refMasses) = 0;
    virtual bool CalibrateDIndex(const std::vector<double>& dIndices,
                                 const std::vector<double>& refMasses);
    virtual ERRORCODES AdaptToReference(const CCalibrator& reference,
                                        CCalibrator::ENUM_ADAPT_MODE mode);

    virtual ERRORCODES IndexToRaw(const std::vector<int>& in, std::vector<double>& out) const;
    virtual double IndexToRaw(int index) const = 0;
    virtual ERRORCODES RawToIndex(const std::vector<double>& in, std::vector<int>& out) const;
    virtual int RawToIndex(double raw) const = 0;
    virtual ERRORCODES DIndexToRaw(const std::vector<double>& in, std::vector<double>& out) const;
    virtual double DIndexToRaw(double dIndex) const = 0;
    virtual ERRORCODES RawToDIndex(const std::vector<double>& in, std::vector<double>& out) const;
    virtual double RawToDIndex(double raw) const = 0;
    virtual ERRORCODES RawToMass(const std::vector<double>& in, std::vector<double>& out) const;
    virtual double RawToMass(double raw) const = 0;
    virtual ERRORCODES MassToRaw(const std::vector<double>& in, std::vector<double>& out) const;
    virtual double MassToRaw(double mass) const = 0;

    // Whole blocks of values for callers that convert a mass axis at once, in parts on
    // several cores: out[i] is what MassToRaw(in[i]) or RawToMass(in[i]) answers, and
    // IndexRangeToMass gives what IndexToRaw and then RawToMass of the vectors give for
    // the indices first, first + 1, ... They touch no state, so parts may run side by
    // side. They answer false where an element would fail or record a state (out is then
    // unspecified and the caller converts the usual way, which records it); a strategy
    // without block forms always answers false. out may be in.
    // Whether the strategy has block forms at all (they may still decline). A strategy that
    // has them exchanges its constants as the constants strategies do: the state after
    // SwitchCalibConstants depends on the constants alone.
    virtual bool HasBlockForms() const { return false; }
    virtual bool MassToRawBlock(const double* in, double* out, size_t n) const;
    virtual bool RawToMassBlock(const double* in, double* out, size_t n) const;
    virtual bool IndexRangeToMass(int first, size_t n, double* out) const;
    // True when the other's block forms read the same law as this one's, bit for bit (so
    // they answer the same for the same input); the base has none and answers false.
    virtual bool SameBlockLaw(const CCalibratorImp& other) const;

    virtual ERRORCODES AppMassToMass(std::vector<double>& inOut) const;
    virtual ERRORCODES AppMassToMass(const std::vector<double>& in, std::vector<double>& out) const;
    virtual double AppMassToMass(double appMass) const;
    virtual ERRORCODES MassToAppMass(std::vector<double>& inOut) const;
    virtual ERRORCODES MassToAppMass(const std::vector<double>& in, std::vector<double>& out) const;
    virtual double MassToAppMass(double mass) const;

    virtual void SetCalibrationError(ERRORCODES code) const { m_calibError = code; }
    virtual ERRORCODES GetCalibrationError() const { return m_calibError; }
    virtual bool GetCalibrationStatus() const { return m_calibrated; }

    virtual void ApplyRawBounds(double lower, double upper) = 0;
    // Base part: the state from the constants' own check and the high-precision check.
    virtual void SetCalibConstants(const CCalibrationConstants& constants);
    virtual ERRORCODES CheckCalibData() const = 0;
    virtual void GetCalibConstants(CCalibrationConstants& target) const = 0;
    virtual CCalibrationConstants* GetCalibConstants() const = 0;
    virtual void GetSavedCalibConstants(CCalibrationConstants& target) const = 0;
    virtual void SetMainCalibConstants(double c0, double c1, double c2, int calibMode) = 0;
    virtual void GetMainCalibConstants(double& c0, double& c1, double& c2,
                                       int& calibMode) const = 0;
    virtual void SaveCalibConstants() = 0;
    virtual void RestoreCalibConstants() = 0;
    virtual void SwitchCalibConstants() = 0;
    virtual ERRORCODES FindCalibMasses(const CCalibrator& spectrum,
                                       const std::vector<double>& intensities,
                                       std::vector<double>& refMasses,
                                       std::vector<double>& foundMasses, int parameter,
                                       double tolerance);
    virtual ERRORCODES Recalibrate(CCalibrator& spectrum, const std::vector<double>& trueMasses,
                                   const std::vector<double>& measuredMasses, int parameter);
    // Strategies that run an inner calibrator replace this and pass the offset on.
    virtual void SetIndexOffset(int offset) { m_indexOffset = offset; }

    int GetIndexOffset() const { return m_indexOffset; }

    void SetWQHData(const CWQHData& data);
    CWQHData* GetWQHData() const { return new CWQHData(m_wqhData); }
    void SetWQHUse(bool use);
    bool GetWQHUse() const { return m_wqhData.GetWQHUse(); }
    bool WQH_IsSet() const { return m_correction != nullptr; }

    double MassToPreciseMass(double mass) const;
    ERRORCODES MassToPreciseMass(const std::vector<double>& in, std::vector<double>& out) const;
    ERRORCODES MassToPreciseMass(std::vector<double>& inOut) const;
    double PreciseMassToMass(double preciseMass) const;
    ERRORCODES PreciseMassToMass(const std::vector<double>& in, std::vector<double>& out) const;
    ERRORCODES PreciseMassToMass(std::vector<double>& inOut) const;

    double CalcErrorInPPM(double raw, double refMass) const;
    double CalcErrorInPPM(int index, double refMass) const;
    void CalcErrorInPPM(const std::vector<double>& raw, const std::vector<double>& refMasses,
                        std::vector<double>& ppm) const;
    void CalcErrorInPPM(const std::vector<int>& indices, const std::vector<double>& refMasses,
                        std::vector<double>& ppm) const;
    double CalcStdDev(const std::vector<double>& raw, const std::vector<double>& refMasses) const;
    double CalcStdDevInPPM(const std::vector<double>& raw,
                           const std::vector<double>& refMasses) const;

protected:
    // The space in which a fit measured its residuals: the raw value (the fit modelled
    // raw as a function of mass) or the mass (mass as a function of raw).
    enum class FitSpace { Raw, Mass };

    // Whether the law as now stored puts every calibrant where its fit did: within the
    // fit's own residual of that calibrant (in the fit's space) plus 0.1 ppm of rounding.
    // In raw space the law's raw value of each reference mass is compared with the
    // measured one and the mass must also convert back (the right root); in mass space
    // the law's mass of each raw value is compared with the reference. The error state is
    // left as it was. Needs the calibrated flag set.
    bool ReproducesCalibrants(FitSpace space, const std::vector<double>& raw,
                              const std::vector<double>& refMasses,
                              const std::vector<double>& residuals) const;
    // Installs fitted constants when their law reproduces the calibrants; otherwise keeps
    // the constants and the calibrated flag as they were and refuses the fit (state 102).
    // On success the calibrated flag is set.
    template <class Constants>
    bool CommitFit(Constants& current, const Constants& fitted, FitSpace space,
                   const std::vector<double>& raw, const std::vector<double>& refMasses,
                   const std::vector<double>& residuals, const char* operation) {
        const Constants before(current);
        const bool wasCalibrated = m_calibrated;
        current = fitted;
        m_calibrated = true;
        if (ReproducesCalibrants(space, raw, refMasses, residuals))
            return true;
        current = before;
        m_calibrated = wasCalibrated;
        return RefuseFit(operation, "the fitted constants do not reproduce the calibrants");
    }
    // A fit refused for its input (too few distinct calibrants, a law that misses them):
    // state 102, a trace, false.
    bool RefuseFit(const char* operation, const char* reason) const;

    // Whether the precise-mass conversions apply the high-precision correction (they are
    // the identity otherwise).
    bool PreciseCorrectionApplies() const { return m_wqhData.bUse && m_correction; }

    // Takes over the other's high-precision data and a copy of its correction function.
    void SetVariables(const CCalibratorImp& other);
    // Copies the error state, calibrated flag and index offset (the concrete copy
    // constructors call it after copying their constants).
    void CopyState(const CCalibratorImp& other);

    CWQHData m_wqhData;
    mutable ERRORCODES m_calibError = CalibStatus::NOT_CALIBRATED;
    bool m_calibrated = false;
    int32_t m_indexOffset = 0;
    std::unique_ptr<CPrecisionCorrection> m_correction;
    double m_searchHalfWidth = 1.0;
};

// A data index of a real position: saturated to the 32-bit range, 0 for NaN, so that a
// wild raw value never converts with undefined behaviour.
int32_t ToIndex(double position);

} // namespace VEXA::QUOR
