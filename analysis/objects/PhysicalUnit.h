#pragma once
// The quantity and unit of one data array ("m/z" without unit for masses, "Intens." in
// "a.u." for intensities).

#include "analysis/objects/Events.h"

#include <string>

namespace VEXA::PELT {

class IPhysicalUnit : public IObject {
public:
    virtual const std::string& GetUnit() const = 0;
    // Each setter stores the text and marks the object modified.
    virtual void SetUnit(const std::string& unit) = 0;
    virtual const std::string& GetQuantity() const = 0;
    virtual void SetQuantity(const std::string& quantity) = 0;
};

class CPhysicalUnit : public CPELT,
                      public CModifiedFlagHandler,
                      public IPhysicalUnit,
                      public IModified,
                      public IEvent {
public:
    // Both texts empty.
    static CPELTPtr<IPhysicalUnit> Create();

    CPELTPtr<IObject> Clone() const override;
    PELT_IMPLEMENT_REFCOUNT
    PELT_FORWARD_MODIFIED_AND_EVENT
    PELT_FORWARD_RESET_MODIFIED

    const std::string& GetUnit() const override { return m_sUnit; }
    void SetUnit(const std::string& unit) override {
        m_sUnit = unit;
        SetModifiedFlag(true);
    }
    const std::string& GetQuantity() const override { return m_sQuantity; }
    void SetQuantity(const std::string& quantity) override {
        m_sQuantity = quantity;
        SetModifiedFlag(true);
    }

protected:
    CPhysicalUnit() = default;
    CPhysicalUnit(const CPhysicalUnit& other) = default;
    CPELTPtr<IObject> GetModifiedObject() override {
        return CPELTPtr<IObject>(static_cast<IPhysicalUnit*>(this));
    }

private:
    std::string m_sUnit;
    std::string m_sQuantity;
};

} // namespace VEXA::PELT
