#pragma once
// What the fragment and orthogonal-TOF strategies share: they place data indices and raw
// values with an inner calibrator that runs the TOF law on their embedded TOF constants,
// and add a law of their own between raw value and mass on top of it. The index
// conversions, the raw bounds and the index offset go straight to the inner calibrator.

#include "toolbox/calibration/Calibrator.h"

#include "toolbox/calibration/CalibStatus.h"
#include "toolbox/calibration/CalibratorImp.h"

#include <initializer_list>
#include <utility>

namespace VEXA::QUOR {

class CInnerTOFCalibImp : public CCalibratorImp {
public:
    ERRORCODES IndexToRaw(const std::vector<int>& in, std::vector<double>& out) const override;
    double IndexToRaw(int index) const override;
    ERRORCODES RawToIndex(const std::vector<double>& in, std::vector<int>& out) const override;
    int RawToIndex(double raw) const override;
    ERRORCODES DIndexToRaw(const std::vector<double>& in, std::vector<double>& out) const override;
    double DIndexToRaw(double dIndex) const override;
    ERRORCODES RawToDIndex(const std::vector<double>& in, std::vector<double>& out) const override;
    double RawToDIndex(double raw) const override;

    // Moves the inner calibrator's delay only; the strategy's own constants keep theirs.
    void ApplyRawBounds(double lower, double upper) override {
        m_inner.ApplyRawBounds(lower, upper);
    }
    void SetIndexOffset(int offset) override;

    // The inner TOF calibrator (for inspection; the strategy keeps it in step).
    const CCalibrator& GetInnerCalibrator() const { return m_inner; }

protected:
    CInnerTOFCalibImp();
    CInnerTOFCalibImp(const CInnerTOFCalibImp& other);

    // Gives the TOF constants to the inner calibrator with the index offset of this
    // strategy.
    void InstallInner(const CTOFCalibrationConstants& tof);
    // The own state after an inner conversion.
    void TakeInnerState() const { m_calibError = m_inner.GetCalibrationError(); }
    // The own state when it is not 1, else the inner calibrator's.
    ERRORCODES CombinedError() const;

    CCalibrator m_inner;
};

// The current and saved constants of such a strategy and the operations on them that
// the three strategies share. TConstants embeds the TOF constants the inner calibrator
// runs on (m_tofConstants). The strategy says how its current constants are installed
// (the inner calibrator, its own law) and which states are rechecked then.
template <class TConstants> class CInnerTOFConstantsImp : public CInnerTOFCalibImp {
public:
    ERRORCODES CheckCalibData() const override { return m_cc.CheckCalibData(); }
    CCalibrationConstants* GetCalibConstants() const override { return m_cc.Copy(); }
    void GetCalibConstants(CCalibrationConstants& target) const override {
        if (auto* own = dynamic_cast<TConstants*>(&target))
            *own = m_cc;
    }
    void GetSavedCalibConstants(CCalibrationConstants& target) const override {
        if (auto* own = dynamic_cast<TConstants*>(&target))
            *own = m_saved;
    }
    void SetMainCalibConstants(double c0, double c1, double c2, int calibMode) override {
        CTOFCalibrationConstants& own = m_cc.m_tofConstants;
        own.c0 = c0;
        own.c1 = c1;
        own.c2 = c2;
        own.m_calibMode = calibMode;
        m_inner.SetMainCalibConstants(c0, c1, c2, calibMode);
        if (CalibStatus::OneOf(m_calibError,
                               {CalibStatus::OK, CalibStatus::IMPOSSIBLE, CalibStatus::INVALID}))
            m_calibError = CheckCalibData();
    }
    void GetMainCalibConstants(double& c0, double& c1, double& c2, int& calibMode) const override {
        m_inner.GetMainCalibConstants(c0, c1, c2, calibMode);
    }
    void SaveCalibConstants() override { m_saved = m_cc; }
    void RestoreCalibConstants() override {
        m_cc = m_saved;
        const TConstants current(m_cc);
        CCalibratorImp::SetCalibConstants(current);
        InstallCurrent({CalibStatus::OK, CalibStatus::NOT_CALIBRATED, CalibStatus::INVALID});
        m_calibrated = true;
    }
    void SwitchCalibConstants() override {
        std::swap(m_cc, m_saved);
        const TConstants current(m_cc);
        CCalibratorImp::SetCalibConstants(current);
        InstallCurrent({CalibStatus::OK, CalibStatus::NOT_CALIBRATED, CalibStatus::INVALID});
    }

protected:
    CInnerTOFConstantsImp() = default;
    CInnerTOFConstantsImp(const CInnerTOFConstantsImp& other) = default;

    // The current constants to the inner calibrator (and the strategy's own law), with
    // the state rechecked when it is one of the given states.
    virtual void InstallCurrent(std::initializer_list<ERRORCODES> recheck) = 0;

    TConstants m_cc;
    TConstants m_saved;
};

} // namespace VEXA::QUOR
