#pragma once
// A map of typed values by text key, with typed get and set per key: the storage of the
// objects whose properties are a set of named, optional data (peaks, finder parameters,
// metadata, mass-control and variable-table entries). A getter answers false when the
// key was never set or holds another type; it never converts.

#include "analysis/objects/Containers.h"
#include "analysis/objects/Value.h"

#include <string>
#include <typeinfo>
#include <vector>

namespace VEXA::PELT {

class IValueMap : public IMap<std::string, CPELTPtr<IValue>> {
public:
    // Keyed get: a missing key answers false and leaves value untouched; otherwise the
    // value's typed get decides (a type mismatch resets value). Keyed set: a new value
    // object made from the datum replaces whatever the key held.
    virtual bool GetAnyValue(const std::string& key, CAny& value) const = 0;
    // Throws 0xC830000C for a holder the values cannot take (see CValue::Create).
    virtual void SetAnyValue(const std::string& key, const CAny& value) = 0;
    virtual bool GetIntegerValue(const std::string& key, int& value) const = 0;
    virtual void SetIntegerValue(const std::string& key, const int& value) = 0;
    virtual bool GetDWordValue(const std::string& key, uint32_t& value) const = 0;
    virtual void SetDWordValue(const std::string& key, const uint32_t& value) = 0;
    virtual bool GetDoubleValue(const std::string& key, double& value) const = 0;
    virtual void SetDoubleValue(const std::string& key, const double& value) = 0;
    virtual bool GetStringValue(const std::string& key, std::string& value) const = 0;
    virtual void SetStringValue(const std::string& key, const std::string& value) = 0;
    virtual bool GetEnumValue(const std::string& key, EnumValue& value) const = 0;
    virtual void SetEnumValue(const std::string& key, const EnumValue& value) = 0;
    virtual bool GetBoolValue(const std::string& key, bool& value) const = 0;
    virtual void SetBoolValue(const std::string& key, const bool& value) = 0;
    virtual bool GetIntegerVectorValue(const std::string& key, std::vector<int>& value) const = 0;
    virtual void SetIntegerVectorValue(const std::string& key, const std::vector<int>& value) = 0;
    virtual bool GetDoubleVectorValue(const std::string& key, std::vector<double>& value) const = 0;
    virtual void SetDoubleVectorValue(const std::string& key, const std::vector<double>& value) = 0;
    virtual bool GetStringVectorValue(const std::string& key,
                                      std::vector<std::string>& value) const = 0;
    virtual void SetStringVectorValue(const std::string& key,
                                      const std::vector<std::string>& value) = 0;
};

// The map of values. It does not listen to its values: a change made inside a value
// object fetched from the map does not mark the map; its own setters, SetItem, RemoveAt
// and RemoveAll do. Classes whose properties live in a value map derive from it.
class CValueMap : public CPELT,
                  public CModifiedFlagHandler,
                  public CObjectMap<IValueMap>,
                  public IModified,
                  public IEvent {
public:
    static CPELTPtr<IValueMap> Create();

    // A copy holding deep copies of the values.
    CPELTPtr<IObject> Clone() const override;
    PELT_IMPLEMENT_REFCOUNT
    PELT_FORWARD_MODIFIED_AND_EVENT
    // Every value, then the map's own flag.
    void ResetModified() override;

    bool GetAnyValue(const std::string& key, CAny& value) const override;
    void SetAnyValue(const std::string& key, const CAny& value) override;
    bool GetIntegerValue(const std::string& key, int& value) const override;
    void SetIntegerValue(const std::string& key, const int& value) override;
    bool GetDWordValue(const std::string& key, uint32_t& value) const override;
    void SetDWordValue(const std::string& key, const uint32_t& value) override;
    bool GetDoubleValue(const std::string& key, double& value) const override;
    void SetDoubleValue(const std::string& key, const double& value) override;
    bool GetStringValue(const std::string& key, std::string& value) const override;
    void SetStringValue(const std::string& key, const std::string& value) override;
    bool GetEnumValue(const std::string& key, EnumValue& value) const override;
    void SetEnumValue(const std::string& key, const EnumValue& value) override;
    bool GetBoolValue(const std::string& key, bool& value) const override;
    void SetBoolValue(const std::string& key, const bool& value) override;
    bool GetIntegerVectorValue(const std::string& key, std::vector<int>& value) const override;
    void SetIntegerVectorValue(const std::string& key, const std::vector<int>& value) override;
    bool GetDoubleVectorValue(const std::string& key, std::vector<double>& value) const override;
    void SetDoubleVectorValue(const std::string& key, const std::vector<double>& value) override;
    bool GetStringVectorValue(const std::string& key,
                              std::vector<std::string>& value) const override;
    void SetStringVectorValue(const std::string& key,
                              const std::vector<std::string>& value) override;

protected:
    CValueMap() = default;
    CValueMap(const CValueMap& other) = default;
    CPELTPtr<IObject> GetModifiedObject() override {
        return CPELTPtr<IObject>(static_cast<IValueMap*>(this));
    }
    void OnMapModified() override { SetModifiedFlag(true); }

    // The value under the key, or null.
    CPELTPtr<IValue> Find(const std::string& key) const;
};

// ResetModified of an element held through its interface. An element of the usual class
// Usual (exactly that class) is reached by a static cast: the cross-cast to IModified
// searches the class's bases and compares type names, on every value of every map at
// each open and save. Any other element is asked for its IModified face as before; one
// without it is left alone.
template <class Usual, class I> void ResetModifiedOf(const CPELTPtr<I>& element) {
    if (!element)
        return;
    if (typeid(*element.Get()) == typeid(Usual)) {
        static_cast<Usual*>(element.Get())->ResetModified();
        return;
    }
    if (CPELTPtr<IModified> modified(element); modified)
        modified->ResetModified();
}

} // namespace VEXA::PELT
