#pragma once
// A typed value: one number, text, enumeration item, flag or vector of numbers or texts,
// kept in the data-access layer's CAny, so that parameter values read from acquisition
// data become model values unchanged. The type of a value is the type of the datum it
// holds; getters never convert between types.

#include "analysis/objects/Events.h"
#include "dataaccess/SORVGeneric/Any.h"

#include <cstdint>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace VEXA::PELT {

using VEXA::SORV::CAny;
// An enumeration item: its number and its text.
using EnumValue = std::pair<int, std::string>;

class IValue : public IObject {
public:
    // The type of the held datum; that of void when nothing is held.
    virtual const std::type_info& GetValueType() const = 0;
    // A copy of the holder; always true.
    virtual bool GetAnyValue(CAny& value) const = 0;
    // Takes any holder, whatever it holds.
    virtual void SetAnyValue(const CAny& value) = 0;

    // Each getter: true and the datum when the value holds exactly that type (and the
    // holder is set); otherwise false and the type's empty value. Each setter replaces
    // the datum, whatever its type was, and marks the value modified.
    virtual bool GetIntegerValue(int& value) const = 0;
    virtual void SetIntegerValue(const int& value) = 0;
    virtual bool GetDWordValue(uint32_t& value) const = 0;
    virtual void SetDWordValue(const uint32_t& value) = 0;
    virtual bool GetDoubleValue(double& value) const = 0;
    virtual void SetDoubleValue(const double& value) = 0;
    virtual bool GetStringValue(std::string& value) const = 0;
    virtual void SetStringValue(const std::string& value) = 0;
    virtual bool GetEnumValue(EnumValue& value) const = 0;
    virtual void SetEnumValue(const EnumValue& value) = 0;
    virtual bool GetBoolValue(bool& value) const = 0;
    virtual void SetBoolValue(const bool& value) = 0;
    virtual bool GetIntegerVectorValue(std::vector<int>& value) const = 0;
    virtual void SetIntegerVectorValue(const std::vector<int>& value) = 0;
    virtual bool GetDoubleVectorValue(std::vector<double>& value) const = 0;
    virtual void SetDoubleVectorValue(const std::vector<double>& value) = 0;
    virtual bool GetStringVectorValue(std::vector<std::string>& value) const = 0;
    virtual void SetStringVectorValue(const std::vector<std::string>& value) = 0;

    // The datum as text: integers in decimal, a double as "%#.16g", an enumeration item
    // by its text, a flag as "true"/"false", vectors element by element separated by
    // single blanks (doubles as "%g"); the empty text for anything else.
    virtual void ToString(std::string& out) const = 0;
};

class CValue : public CPELT,
               public CModifiedFlagHandler,
               public IValue,
               public IModified,
               public IEvent {
public:
    // Accepts a holder of int, unsigned 32-bit, double, bool, text, enumeration item, or
    // a vector of int, double or text: every type the data-access layer hands to the
    // model. Anything else, an empty holder included, throws 0xC830000C.
    static CPELTPtr<IValue> Create(const CAny& value);
    static CPELTPtr<IValue> Create(int value);
    static CPELTPtr<IValue> Create(uint32_t value);
    static CPELTPtr<IValue> Create(double value);
    static CPELTPtr<IValue> Create(const std::string& value);
    // A literal is a text, not a flag.
    static CPELTPtr<IValue> Create(const char* value);
    static CPELTPtr<IValue> Create(const EnumValue& value);
    static CPELTPtr<IValue> Create(bool value);
    static CPELTPtr<IValue> Create(const std::vector<int>& value);
    static CPELTPtr<IValue> Create(const std::vector<double>& value);
    static CPELTPtr<IValue> Create(const std::vector<std::string>& value);

    // True for the types Create(const CAny&) accepts.
    static bool IsSupportedType(const std::type_info& type);

    CPELTPtr<IObject> Clone() const override;
    PELT_IMPLEMENT_REFCOUNT
    PELT_FORWARD_MODIFIED_AND_EVENT
    PELT_FORWARD_RESET_MODIFIED

    const std::type_info& GetValueType() const override { return m_Value.GetType(); }
    bool GetAnyValue(CAny& value) const override;
    void SetAnyValue(const CAny& value) override;

    bool GetIntegerValue(int& value) const override { return m_Value.GetValue(value); }
    void SetIntegerValue(const int& value) override { Set(value); }
    bool GetDWordValue(uint32_t& value) const override { return m_Value.GetValue(value); }
    void SetDWordValue(const uint32_t& value) override { Set(value); }
    bool GetDoubleValue(double& value) const override { return m_Value.GetValue(value); }
    void SetDoubleValue(const double& value) override { Set(value); }
    bool GetStringValue(std::string& value) const override { return m_Value.GetValue(value); }
    void SetStringValue(const std::string& value) override { Set(value); }
    bool GetEnumValue(EnumValue& value) const override { return m_Value.GetValue(value); }
    void SetEnumValue(const EnumValue& value) override { Set(value); }
    bool GetBoolValue(bool& value) const override { return m_Value.GetValue(value); }
    void SetBoolValue(const bool& value) override { Set(value); }
    bool GetIntegerVectorValue(std::vector<int>& value) const override {
        return m_Value.GetValue(value);
    }
    void SetIntegerVectorValue(const std::vector<int>& value) override { Set(value); }
    bool GetDoubleVectorValue(std::vector<double>& value) const override {
        return m_Value.GetValue(value);
    }
    void SetDoubleVectorValue(const std::vector<double>& value) override { Set(value); }
    bool GetStringVectorValue(std::vector<std::string>& value) const override {
        return m_Value.GetValue(value);
    }
    void SetStringVectorValue(const std::vector<std::string>& value) override { Set(value); }

    void ToString(std::string& out) const override;

protected:
    explicit CValue(const CAny& value) : m_Value(value) {}
    CValue(const CValue& other) = default;
    CPELTPtr<IObject> GetModifiedObject() override {
        return CPELTPtr<IObject>(static_cast<IValue*>(this));
    }

private:
    static CPELTPtr<IValue> Make(const CAny& value);

    template <class T> void Set(const T& value) {
        m_Value.SetValue(value);
        SetModifiedFlag(true);
    }

    CAny m_Value;
};

} // namespace VEXA::PELT
