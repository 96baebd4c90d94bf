#pragma once
// The spectra of a domain analysis: the object model's spectrum kinds with a colour. Each
// answers the colour interface IColorObject with its colour holder; everything else is
// the base kind's. CPKSpectrumFactory makes them for the read filter and the fragment
// paste, each with a new variable table of its kind and a fresh spectrum identifier.

#include "analysis/AnalysisCore/ColorObject.h"
#include "analysis/objects/Capabilities.h"
#include "analysis/objects/SpectrumKinds.h"

#include <string>

namespace VEXA::PEAKORA {

using VEXA::PELT::_ESpectrumType;
using VEXA::PELT::ISpectrum;
using VEXA::PELT::ISpectrumFactory;
using VEXA::PELT::IVarTabFactory;

// A spectrum kind of the object model with the colour holder.
template <class Base> class CPKSpectrumOf : public Base, public CColorObject, public IColorObject {
public:
    // A new spectrum with change notification on.
    static CPELTPtr<ISpectrum> Create() {
        return CPELTPtr<ISpectrum>(Base::Hold(new CPKSpectrumOf()));
    }
    // A copy of the base kind that shares the colour item (one more user of the colour).
    CPELTPtr<IObject> Clone() const override { return Base::Hold(new CPKSpectrumOf(*this)); }
    PELT_IMPLEMENT_REFCOUNT

    COLORREF GetColor() const override { return CColorObject::GetColor(); }
    void SetColor(COLORREF color) override { CColorObject::SetColor(color); }
    std::string GetColorText() const override { return CColorObject::GetColorText(); }
    uint32_t GetColorIndex() const override { return CColorObject::GetColorIndex(); }
    const CPELTPtr<IColorItem>& GetColorItem() const override {
        return CColorObject::GetColorItem();
    }
    void SetColorItem(const CPELTPtr<IColorItem>& item) override {
        CColorObject::SetColorItem(item);
    }
    void ResetColorItem() override { CColorObject::ResetColorItem(); }

protected:
    CPKSpectrumOf() = default;
    CPKSpectrumOf(const CPKSpectrumOf& other)
        : Base(other), CColorObject(other), IColorObject(other) {}
};

using CPKMSSpectrum = CPKSpectrumOf<VEXA::PELT::CMSSpectrum>;
using CPKZOLTSegmentSpectrum = CPKSpectrumOf<VEXA::PELT::CZOLTSegmentSpectrum>;
using CPKZOLTSpectrum = CPKSpectrumOf<VEXA::PELT::CZOLTSpectrum>;
using CPKVREKSpectrum = CPKSpectrumOf<VEXA::PELT::CVREKSpectrum>;
using CPKSpectrum = CPKSpectrumOf<VEXA::PELT::CSpectrum>;

class CPKSpectrumFactory : public CPELT, public ISpectrumFactory {
public:
    // The factory over the variable tables of the parameter-definition file; 0xC82000B4
    // ("VarTabFactory") when they cannot be made. Errors reading the file pass through.
    static CPELTPtr<ISpectrumFactory> Create(const std::string& definitionPath);
    // Shares the variable-table factory.
    CPELTPtr<IObject> Clone() const override;
    PELT_IMPLEMENT_REFCOUNT

    // Types 1 to 4 make the MS, fragment-segment, fragment and TOF/TOF spectra, every
    // other a plain one;
    // each gets a new variable table of its type with a new identifier (a GUID without
    // braces, upper-case hexadecimal 8-4-4-4-12).
    CPELTPtr<ISpectrum> CreateSpectrum(_ESpectrumType type) override;

    // A new GUID in its text form without braces.
    static std::string NewSpectrumID();

private:
    explicit CPKSpectrumFactory(CPELTPtr<IVarTabFactory> tables)
        : m_pVarTabFactory(std::move(tables)) {}
    CPELTPtr<IVarTabFactory> m_pVarTabFactory;
};

} // namespace VEXA::PEAKORA
