#pragma once
// What the fragment and orthogonal-TOF strategies share: they place data indices and raw
// values with an inner calibrator that runs the TOF law on their embedded TOF constants,
// and add a law of their own between raw value and mass on top of it. The index
// conversions, the raw bounds and the index offset go straight to the inner calibrator.

#include "toolbox/calibration/Calibrator.h"
#include "toolbox/calibration/CalibratorImp.h"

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
    void ApplyRawBounds(double lower, double upper) override { m_inner.ApplyRawBounds(lower, upper); }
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

} // namespace VEXA::QUOR
