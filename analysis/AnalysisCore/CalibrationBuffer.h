#pragma once
// The program's clipboard for one calibration: "Copy Calibration" stores the calibration
// of an analysis with the instrument voltages of its first spectrum, under which it is
// valid; other analyses measured under the same voltages take it from here.

#include "analysis/AnalysisCore/PKAnalysis.h"

namespace VEXA::PEAKORA {

class CCalibrationBuffer {
public:
    CCalibrationBuffer() = default;
    virtual ~CCalibrationBuffer();

    // Stores a copy of the analysis's calibration, named after the analysis, and the
    // voltages of its first spectrum. Null analysis, metadata or first spectrum throw
    // 0xC82000B4, an analysis without spectra 0xC820005D; a failure after the copy
    // leaves the voltages as far as they were read.
    void SetCalibration(const CPELTPtr<IPKAnalysis>& analysis);
    // The stored object itself (null when empty).
    const CPELTPtr<ICalibration>& GetCalibration() const { return m_pCalibration; }
    void ClearBuffer();
    bool IsEmpty() const { return !m_pCalibration; }
    // A calibration is stored and each voltage equals the stored one within 1 %.
    bool IsValid(double sourceVoltage1, double sourceVoltage2, double lensVoltage,
                 double reflectorVoltage) const;

private:
    double m_dSourceVoltage1 = 0.0;
    double m_dSourceVoltage2 = 0.0;
    double m_dLensVoltage = 0.0;
    double m_dReflectorVoltage = 0.0;
    CPELTPtr<ICalibration> m_pCalibration;
};

} // namespace VEXA::PEAKORA
