#pragma once
// The kinds of spectra the instruments deliver besides the plain one: MS spectra,
// fragment spectra pasted from reflector segments (Zolt) and TOF/TOF fragment spectra
// (Vrek). The precursor mass of the fragment kinds lives in the variable table, whose
// acquisition-folder implementations answer IMSMSParameter; the spectrum forwards to it.

#include "analysis/objects/Spectrum.h"

#include <array>
#include <string>
#include <utility>

namespace VEXA::PELT {

class IMSMSParameter : public IObject {
public:
    virtual double GetParentMass() const = 0;
    virtual void SetParentMass(double mass) = 0;
};

// The window of one fragment segment: its mass factors (PSD low and high) and the
// segment's and the full reflector voltage.
class IZOLTSegmentParameter : public IObject {
public:
    virtual double GetPSDLow() const = 0;
    virtual void SetPSDLow(double value) = 0;
    virtual double GetPSDHigh() const = 0;
    virtual void SetPSDHigh(double value) = 0;
    virtual double GetSegmentReflectorVoltage() const = 0;
    virtual void SetSegmentReflectorVoltage(double value) = 0;
    virtual double GetFullReflectorVoltage() const = 0;
    virtual void SetFullReflectorVoltage(double value) = 0;
};

// The behaviour every kind adds to the plain spectrum: its own type, and a calibration
// that refuses a null calibration before anything changes.
template <_ESpectrumType Type, class Self> class CSpectrumKind : public CSpectrum {
public:
    static CPELTPtr<ISpectrum> Create() { return CPELTPtr<ISpectrum>(Hold(new Self())); }
    CPELTPtr<IObject> Clone() const override {
        return Hold(new Self(static_cast<const Self&>(*this)));
    }

    _ESpectrumType GetSpectrumType() const override { return Type; }
    // A null calibration throws 0xC8300005.
    void Calibrate(CPELTPtr<ICalibration> calibration) override {
        if (!calibration)
            PELTMissingObject();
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
        if (!(mass >= 0.0))
            return;
        Parameters()->SetParentMass(mass);
    }

protected:
    CFragmentSpectrumKind() = default;
    CFragmentSpectrumKind(const CFragmentSpectrumKind& other)
        : CSpectrumKind<Type, Self>(other), IMSMSParameter(other) {}

private:
    CPELTPtr<IMSMSParameter> Parameters() const {
        CPELTPtr<IMSMSParameter> parameters(this->GetVarTab());
        if (!parameters)
            CSpectrumKind<Type, Self>::PELTMissingObject();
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

// One reflector segment of a Zolt fragment acquisition. Its data window (start and end
// index of the data) is the segment's mass window, PSD low to PSD high times the ratio of
// the segment to the full reflector voltage times the parent mass, under a fragment-
// segment calibration (strategy 6); under any other calibration the whole data. The
// parameters live in the variable table.
class CZOLTSegmentSpectrum
    : public CFragmentSpectrumKind<eZoltSegmentSpectrum, CZOLTSegmentSpectrum>,
      public IPSDFileCalibratable,
      public IZOLTSegmentParameter {
    friend class CSpectrumKind<eZoltSegmentSpectrum, CZOLTSegmentSpectrum>;
    using Kind = CFragmentSpectrumKind<eZoltSegmentSpectrum, CZOLTSegmentSpectrum>;

public:
    CPELTPtr<IObject> Clone() const override { return Kind::Clone(); }
    PELT_IMPLEMENT_REFCOUNT

    // The calibration of every spectrum, then the segment window.
    void Calibrate(CPELTPtr<ICalibration> calibration) override;
    // A negative or not-a-number mass is ignored. Otherwise the spectrum is calibrated
    // with the current calibration whose constants carry the new parent mass, the mass
    // goes into the variable table, and the window follows.
    void SetParentMass(double mass) override;

    double GetPSDLow() const override { return Segment()->GetPSDLow(); }
    // Negative or not-a-number bounds are ignored; the window's start (end) follows.
    void SetPSDLow(double value) override;
    double GetPSDHigh() const override { return Segment()->GetPSDHigh(); }
    void SetPSDHigh(double value) override;
    double GetSegmentReflectorVoltage() const override {
        return Segment()->GetSegmentReflectorVoltage();
    }
    void SetSegmentReflectorVoltage(double value) override;
    double GetFullReflectorVoltage() const override { return Segment()->GetFullReflectorVoltage(); }
    void SetFullReflectorVoltage(double value) override;

    // Keeps the spectrum's own time-of-flight constants and takes the segment law of the
    // file's calibration (PSD modes 1, 2, 3; else, or without a current calibration,
    // 0xC8300016). Data, peak list and variable table change together: a mass axis that
    // is not monotonic under the new law (0xC830001B) leaves the spectrum as it was.
    void CalibrateWithPSDFile(CPELTPtr<ICalibration> calibration) override;

    // The window's first and last index under the current calibration.
    int SegmentStartIndex() const;
    int SegmentEndIndex() const;
    // True under a fragment-segment calibration (strategy 6).
    bool HasSegmentCalibration() const;
    // True when segment voltage / full voltage x parent mass is a number above 0; a
    // segment without it (a zero or missing voltage or parent mass) keeps all its data.
    bool HasSegmentWindow() const;
    // The acquisition record ("Urefl", "RefFull", "Parent") that leaves the segment
    // without a window, with its value as text; empty when the window is there.
    std::string WindowlessRecord(std::string& value) const;

protected:
    CZOLTSegmentSpectrum() = default;
    CZOLTSegmentSpectrum(const CZOLTSegmentSpectrum& other)
        : Kind(other), IPSDFileCalibratable(other), IZOLTSegmentParameter(other) {}

private:
    CPELTPtr<IZOLTSegmentParameter> Segment() const;
    // The three values of the window with their acquisition records, a record the
    // table does not hold as NaN.
    std::array<std::pair<const char*, double>, 3> WindowRecords() const;
    // Segment voltage / full voltage x parent mass.
    double WindowBase() const;
    // The index of factor x that base; false when the current calibration is not a
    // fragment-segment one (strategy 6) or the segment has no window.
    bool WindowIndex(double factor, int& index) const;
    void SetSpectrumRange();
    void UpdateWindow(bool start, bool end);
};

class CVREKSpectrum : public CFragmentSpectrumKind<eVrekSpectrum, CVREKSpectrum> {
    friend class CSpectrumKind<eVrekSpectrum, CVREKSpectrum>;

protected:
    CVREKSpectrum() = default;
    CVREKSpectrum(const CVREKSpectrum&) = default;
};

} // namespace VEXA::PELT
