#pragma once
// A mass control list: a named list of reference m/z values, each with a tolerance in ppm
// of the m/z, background, calibrant and lock-mass flags and a label. Neither the list nor
// its entries report changes: they are read from a file and used, never saved back.

#include "analysis/objects/ValueMap.h"

namespace VEXA::PELT {

struct CMassControlEntryConstants {
    inline static const std::string s_sMass = "m_z";
    inline static const std::string s_sTolerance = "tolerance";
    inline static const std::string s_sBackground = "background";
    inline static const std::string s_sCalibrant = "calibrant";
    inline static const std::string s_sLock = "lock";
    inline static const std::string s_sLabel = "label";
};

// Getters answer false (output untouched) when the value is absent.
class IMassControlEntry : public IObject {
public:
    virtual bool GetMass(double& mass) const = 0;
    virtual void SetMass(double mass) = 0;
    // In ppm of the m/z.
    virtual bool GetTolerance(double& tolerance) const = 0;
    virtual void SetTolerance(double tolerance) = 0;
    virtual bool GetBackgroundFlag(bool& background) const = 0;
    virtual void SetBackgroundFlag(bool background) = 0;
    virtual bool GetCalibrantFlag(bool& calibrant) const = 0;
    virtual void SetCalibrantFlag(bool calibrant) = 0;
    virtual bool GetLockFlag(bool& lock) const = 0;
    virtual void SetLockFlag(bool lock) = 0;
    virtual bool GetLabel(std::string& label) const = 0;
    virtual void SetLabel(const std::string& label) = 0;
};

// Its change notification stays off: setters mark the entry, no handler hears it.
class CMassControlEntry : public CValueMap, public IMassControlEntry {
public:
    static CPELTPtr<IMassControlEntry> Create();

    CPELTPtr<IObject> Clone() const override;
    PELT_IMPLEMENT_REFCOUNT

    bool GetMass(double& mass) const override;
    void SetMass(double mass) override;
    bool GetTolerance(double& tolerance) const override;
    void SetTolerance(double tolerance) override;
    bool GetBackgroundFlag(bool& background) const override;
    void SetBackgroundFlag(bool background) override;
    bool GetCalibrantFlag(bool& calibrant) const override;
    void SetCalibrantFlag(bool calibrant) override;
    bool GetLockFlag(bool& lock) const override;
    void SetLockFlag(bool lock) override;
    bool GetLabel(std::string& label) const override;
    void SetLabel(const std::string& label) override;

protected:
    CMassControlEntry() = default;
    CMassControlEntry(const CMassControlEntry& other) = default;
};

class IMassControlList : public IVector<CPELTPtr<IMassControlEntry>> {
public:
    virtual const std::string& GetName() const = 0;
    virtual void SetName(const std::string& name) = 0;
};

// Keeps its entries in the order they were added.
class CMassControlList : public CPELT, public CObjectVector<IMassControlList> {
public:
    static CPELTPtr<IMassControlList> Create(const std::string& name);

    // The name and the same entry objects (shared, not copied).
    CPELTPtr<IObject> Clone() const override;
    PELT_IMPLEMENT_REFCOUNT

    const std::string& GetName() const override { return m_sName; }
    void SetName(const std::string& name) override { m_sName = name; }

protected:
    explicit CMassControlList(const std::string& name) : m_sName(name) {}
    CMassControlList(const CMassControlList& other) = default;

private:
    std::string m_sName;
};

} // namespace VEXA::PELT
