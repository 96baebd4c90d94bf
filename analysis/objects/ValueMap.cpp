/*
 * Keeps named values, each in a value object of its own, and gives typed access by key. Getters go
 * through Find and leave the type decision to the value. Setters build a new value object and put
 * it in with SetItem, so a value object fetched earlier keeps the old datum.
 */
#include "analysis/objects/ValueMap.h"

namespace VEXA::PELT {

CPELTPtr<IValueMap> CValueMap::Create() {
    auto* map = new CValueMap();
    CPELTPtr<IValueMap> held(static_cast<IValueMap*>(map));
    map->SwitchNotificationOn();
    return held;
}

// The copy is a plain CValueMap; a derived class needs its own Clone to keep its type and its
// added members.
CPELTPtr<IObject> CValueMap::Clone() const {
    auto* copy = new CValueMap(*this);
    CPELTPtr<IObject> held(static_cast<IObject*>(static_cast<IValueMap*>(copy)));
    copy->SwitchNotificationOn();
    return held;
}

void CValueMap::ResetModified() {
    // The map does not hear its values, so their flags are cleared one by one; a null element is
    // skipped.
    for (const auto& [key, value] : m_Map)
        ResetModifiedOf<CValue>(value);
    CModifiedFlagHandler::ResetModified();
}

// Null stands both for a missing key and for a key that holds a null value.
CPELTPtr<IValue> CValueMap::Find(const std::string& key) const {
    auto at = m_Map.find(key);
    return at == m_Map.end() ? CPELTPtr<IValue>() : at->second;
}

bool CValueMap::GetAnyValue(const std::string& key, CAny& value) const {
    CPELTPtr<IValue> held = Find(key);
    return held && held->GetAnyValue(value);
}

// Create throws before SetItem runs, so a refused holder leaves the key's old value in place.
void CValueMap::SetAnyValue(const std::string& key, const CAny& value) {
    SetItem(key, CValue::Create(value));
}

// The typed pairs differ only in the datum's type and the value's accessor.
#define PELT_VALUE_MAP_PAIR(NAME, TYPE)                                                            \
    bool CValueMap::Get##NAME(const std::string& key, TYPE& value) const {                         \
        CPELTPtr<IValue> held = Find(key);                                                         \
        return held && held->Get##NAME(value);                                                     \
    }                                                                                              \
    void CValueMap::Set##NAME(const std::string& key, const TYPE& value) {                         \
        SetItem(key, CValue::Create(value));                                                       \
    }

// TYPE also selects the CValue::Create overload and so the type later reads must match: 5 stored
// by SetIntegerValue is not readable by GetDoubleValue.
PELT_VALUE_MAP_PAIR(IntegerValue, int)
PELT_VALUE_MAP_PAIR(DWordValue, uint32_t)
PELT_VALUE_MAP_PAIR(DoubleValue, double)
PELT_VALUE_MAP_PAIR(StringValue, std::string)
PELT_VALUE_MAP_PAIR(EnumValue, EnumValue)
PELT_VALUE_MAP_PAIR(BoolValue, bool)
PELT_VALUE_MAP_PAIR(IntegerVectorValue, std::vector<int>)
PELT_VALUE_MAP_PAIR(DoubleVectorValue, std::vector<double>)
PELT_VALUE_MAP_PAIR(StringVectorValue, std::vector<std::string>)
#undef PELT_VALUE_MAP_PAIR

} // namespace VEXA::PELT
