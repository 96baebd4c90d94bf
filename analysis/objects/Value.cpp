/*
 * Builds typed values, copies them and writes them out as text. The Create overloads all end in
 * Make; the one taking a holder first puts its type through IsSupportedType, while the others skip
 * that check because the overload already fixes the type. ToString chooses a format by the exact
 * type of the datum, so a type added to the supported list needs a branch there as well.
 */
#include "analysis/objects/Value.h"

#include "analysis/objects/PELTException.h"
#include "platform/crt/Format.h"

namespace VEXA::PELT {

namespace {

// The blank goes before each item but the first: {1, 2, 3} gives "1 2 3" and an empty vector gives
// the empty text.
template <class T, class Print> std::string Join(const std::vector<T>& items, Print print) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i)
            out += ' ';
        out += print(items[i]);
    }
    return out;
}

} // namespace

// Types are compared exactly, so float, 64-bit integers and const char* are refused although they
// would convert to a listed type.
bool CValue::IsSupportedType(const std::type_info& type) {
    return type == typeid(bool) || type == typeid(int) || type == typeid(double) ||
           type == typeid(EnumValue) || type == typeid(std::string) ||
           type == typeid(std::vector<int>) || type == typeid(std::vector<double>) ||
           type == typeid(uint32_t) || type == typeid(std::vector<std::string>);
}

CPELTPtr<IValue> CValue::Make(const CAny& value) {
    auto* made = new CValue(value);
    // The smart pointer takes the object before notification starts, so whatever runs from then on
    // meets an object that is already held.
    CPELTPtr<IValue> held(static_cast<IValue*>(made));
    made->SwitchNotificationOn();
    return held;
}

CPELTPtr<IValue> CValue::Create(const CAny& value) {
    if (!IsSupportedType(value.GetType()))
        PELTError<kValueTypeNotHeld>::Args<0>::Error();
    return Make(value);
}

CPELTPtr<IValue> CValue::Create(int value) {
    return Make(CAny(value));
}
CPELTPtr<IValue> CValue::Create(uint32_t value) {
    return Make(CAny(value));
}
CPELTPtr<IValue> CValue::Create(double value) {
    return Make(CAny(value));
}
CPELTPtr<IValue> CValue::Create(const std::string& value) {
    return Make(CAny(value));
}
// Without this overload a literal would become a bool, because the built-in conversion from
// pointer to bool wins over the class conversion to std::string.
CPELTPtr<IValue> CValue::Create(const char* value) {
    return Make(CAny(value));
}
CPELTPtr<IValue> CValue::Create(const EnumValue& value) {
    return Make(CAny(value));
}
CPELTPtr<IValue> CValue::Create(bool value) {
    return Make(CAny(value));
}
CPELTPtr<IValue> CValue::Create(const std::vector<int>& value) {
    return Make(CAny(value));
}
CPELTPtr<IValue> CValue::Create(const std::vector<double>& value) {
    return Make(CAny(value));
}
CPELTPtr<IValue> CValue::Create(const std::vector<std::string>& value) {
    return Make(CAny(value));
}

CPELTPtr<IObject> CValue::Clone() const {
    auto* copy = new CValue(*this);
    CPELTPtr<IObject> held(static_cast<IObject*>(static_cast<IValue*>(copy)));
    copy->SwitchNotificationOn();
    return held;
}

bool CValue::GetAnyValue(CAny& value) const {
    value = m_Value;
    return true;
}

// There is no type check as in Create: a holder of another type is kept, and ToString then gives
// the empty text.
void CValue::SetAnyValue(const CAny& value) {
    m_Value = value;
    SetModifiedFlag(true);
}

void CValue::ToString(std::string& out) const {
    using platform::crt::Format;
    out.clear();
    const std::type_info& type = m_Value.GetType();
    if (type == typeid(int)) {
        int v = 0;
        m_Value.GetValue(v);
        out = Format("%d", v);
    } else if (type == typeid(uint32_t)) {
        uint32_t v = 0;
        m_Value.GetValue(v);
        out = Format("%u", v);
    } else if (type == typeid(double)) {
        double v = 0.0;
        m_Value.GetValue(v);
        // The # flag keeps the point and the trailing zeros, so 1.5 gives "1.500000000000000" and
        // a whole number still reads as a double.
        out = Format("%#.16g", v);
    } else if (type == typeid(std::string)) {
        m_Value.GetValue(out);
    } else if (type == typeid(EnumValue)) {
        EnumValue v;
        m_Value.GetValue(v);
        out = v.second;
    } else if (type == typeid(bool)) {
        bool v = false;
        m_Value.GetValue(v);
        out = v ? "true" : "false";
    } else if (type == typeid(std::vector<int>)) {
        std::vector<int> v;
        m_Value.GetValue(v);
        out = Join(v, [](int i) { return Format("%d", i); });
    } else if (type == typeid(std::vector<double>)) {
        std::vector<double> v;
        m_Value.GetValue(v);
        // Elements get six significant digits only: 1234.5678 gives "1234.57".
        out = Join(v, [](double d) { return Format("%g", d); });
    } else if (type == typeid(std::vector<std::string>)) {
        std::vector<std::string> v;
        m_Value.GetValue(v);
        out = Join(v, [](const std::string& s) { return s; });
    }
}

} // namespace VEXA::PELT
