#pragma once
// The kinds of spectra the instruments deliver besides the plain one: MS spectra,
// fragment spectra pasted from reflector segments (Zolt) and TOF/TOF fragment spectra
// (Vrek). The precursor mass of the fragment kinds lives in the variable table, whose
// acquisition-folder implementations answer IMSMSParameter; the spectrum forwards to it.

#include "analysis/objects/Spectrum.h"

namespace VEXA::PELT {

class IMSMSParameter : public IObject {
public:
    virtual double GetParentMass() const = 0;
    virtual void SetParentMass(double mass) = 0;
};

// The behaviour every kind adds to the plain spectrum: its own type, and a calibration
// that refuses a null calibration before anything changes.
template <_ESpectrumType Type, class Self>
class CSpectrumKind : public CSpectrum {
public:
    static CPELTPtr<ISpectrum> Create() { return CPELTPtr<ISpectrum>(Hold(new Self())); }
    CPELTPtr<IObject> Clone() const override { return Hold(new Self(static_cast<const Self&>(*this))); }

    _ESpectrumType GetSpectrumType() const override { return Type; }
    // A null calibration throws 0xC8300005.
    void Calibrate(CPELTPtr<ICalibration> calibration) override {
        if (!calibration) PELTMissingObject();
        CSpectrum::Calibrate(std::move(calibration));
    }

protected:
    CSpectrumKind() = default;
    CSpectrumKind(const CSpectrumKind&) = default;
    [[noreturn]] static void PELTMissingObject();
};

// The precursor mass of the fragment kinds, forwarded to the variable table.
template <_ESpectrumType Type, class Self>
class CFragmentSpectrumKind : public CSpectrumKind<Type, Self>, public IMSMSParameter {
public:
    // One count and one copy for both faces of the object.
    CPELTPtr<IObject> Clone() const override { return CSpectrumKind<Type, Self>::Clone(); }
    PELT_IMPLEMENT_REFCOUNT
    // A table without the parameter interface (or none) throws 0xC8300005.
    double GetParentMass() const override { return Parameters()->GetParentMass(); }
    // A negative or not-a-number mass is ignored.
    void SetParentMass(double mass) override {
        if (!(mass >= 0.0)) return;
        Parameters()->SetParentMass(mass);
    }

protected:
    CFragmentSpectrumKind() = default;
    CFragmentSpectrumKind(const CFragmentSpectrumKind& other)
        : CSpectrumKind<Type, Self>(other), IMSMSParameter(other) {}

private:
    CPELTPtr<IMSMSParameter> Parameters() const {
        CPELTPtr<IMSMSParameter> parameters(this->GetVarTab());
        if (!parameters) CSpectrumKind<Type, Self>::PELTMissingObject();
        return parameters;
    }
};

class CMSSpectrum : public CSpectrumKind<eMSSpectrum, CMSSpectrum> {
    friend class CSpectrumKind<eMSSpectrum, CMSSpectrum>;

protected:
    CMSSpectrum() = default;
    CMSSpectrum(const CMSSpectrum&) = default;
};

class CZOLTSpectrum : public CFragmentSpectrumKind<eZoltSpectrum, CZOLTSpectrum> {
    friend class CSpectrumKind<eZoltSpectrum, CZOLTSpectrum>;

protected:
    CZOLTSpectrum() = default;
    CZOLTSpectrum(const CZOLTSpectrum&) = default;
};

class CVREKSpectrum : public CFragmentSpectrumKind<eVrekSpectrum, CVREKSpectrum> {
    friend class CSpectrumKind<eVrekSpectrum, CVREKSpectrum>;

protected:
    CVREKSpectrum() = default;
    CVREKSpectrum(const CVREKSpectrum&) = default;
};

} // namespace VEXA::PELT
