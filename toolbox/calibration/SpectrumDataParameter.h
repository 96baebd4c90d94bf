/*
 * Owns a heap copy of the calibrator: setting, assigning and invalidating replace or free it, and
 * the destructor frees the last one.
 */
#pragma once
// One spectrum of a sequence handed to the spectra-sequence operations: its calibrator,
// mass range and intensity scaling. Any filter given this set takes its calibrator over.

#include "toolbox/calibration/Calibrator.h"
#include "toolbox/numerics/FilterParameter.h"
#include "toolbox/peaks/Parameter.h"

namespace VEXA::QUOR {

class CSpectrumDataParameter : public CParameter {
public:
    // The qualified name makes the call non-virtual; a class derived from this one is not yet
    // constructed here.
    CSpectrumDataParameter() { CSpectrumDataParameter::InvalidateParameter(); }
    CSpectrumDataParameter(const CSpectrumDataParameter& other);
    ~CSpectrumDataParameter() override { delete m_calibrator; }

    E_PARAMETER_CLASSES GetClassID() const override { return SPECTRUMDATA_PARAMETER; }
    virtual CSpectrumDataParameter& operator=(const CSpectrumDataParameter& other);
    virtual CSpectrumDataParameter* Copy() const { return new CSpectrumDataParameter(*this); }

    // The condition holds for 0.0 and fails for -1.0 and for NaN.
    bool Set_StartMass(double mass) { return m_startMass.Set(mass, mass >= 0.0); }
    bool Set_EndMass(double mass) { return m_endMass.Set(mass, mass >= 0.0); }
    bool Set_Scaling(double scaling) { return m_scaling.Set(scaling, true); }
    bool Set_Calibrator(const CCalibrator& calibrator);
    bool Get_StartMass(double& mass) const { return m_startMass.Get(mass); }
    bool Get_EndMass(double& mass) const { return m_endMass.Get(mass); }
    bool Get_Scaling(double& scaling) const { return m_scaling.Get(scaling); }
    // Hands out the internal pointer but keeps ownership: callers must not delete it, and it
    // dangles after the next successful Set_Calibrator, assignment or invalidation.
    bool Get_Calibrator(CCalibrator*& calibrator) const;

protected:
    virtual void InvalidateParameter();

private:
    CCalibrator* m_calibrator = nullptr;
    // True only while m_calibrator is non-null; the two change together.
    bool m_calibratorSet = false;
    CFlaggedValue<double> m_startMass;
    CFlaggedValue<double> m_endMass;
    CFlaggedValue<double> m_scaling;
};

} // namespace VEXA::QUOR
