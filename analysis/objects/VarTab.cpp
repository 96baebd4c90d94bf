/*
 * Implements table entries, the generic table and the spectrum metadata. A typed table access
 * looks up the entry, takes the value object from it and reads or replaces the datum inside, so
 * the entry's other texts stay as they are. The metadata keeps its texts as map values but its
 * date as a member, with a modified handler attached while it holds that date. Create and Clone
 * put each new object under a smart pointer before they switch its notification on.
 */
#include "analysis/objects/VarTab.h"

#include "analysis/objects/PELTException.h"

namespace VEXA::PELT {

using EK = CVarTabEntryConstants;
using MK = CSpectrumMetaDataConstants;

// ---- CVarTabEntry ----

CPELTPtr<IVarTabEntry> CVarTabEntry::Create() {
    auto* made = new CVarTabEntry();
    CPELTPtr<IVarTabEntry> held(static_cast<IVarTabEntry*>(made));
    made->SwitchNotificationOn();
    return held;
}

CPELTPtr<IObject> CVarTabEntry::Clone() const {
    auto* made = new CVarTabEntry(*this);
    CPELTPtr<IObject> held(static_cast<IObject*>(static_cast<IVarTabEntry*>(made)));
    made->SwitchNotificationOn();
    return held;
}

// Hands out the held object itself: a change made through the pointer alters this entry's datum
// but does not mark the entry, which does not listen to its values.
CPELTPtr<IValue> CVarTabEntry::GetValue() {
    CPELTPtr<IValue> value = Find(EK::s_sValue);
    if (!value)
        PELTError<kMissingObject>::Args<0>::Error();
    return value;
}

void CVarTabEntry::SetValue(const CPELTPtr<IValue>& value) {
    SetItem(EK::s_sValue, value);
}

void CVarTabEntry::GetValueAsString(std::string& text) const {
    CPELTPtr<IValue> value = Find(EK::s_sValue);
    if (!value)
        PELTError<kMissingObject>::Args<0>::Error();
    value->ToString(text);
}

void CVarTabEntry::GetText(const std::string& key, std::string& text) const {
    // GetStringValue empties its argument when the key holds another type; reading into a local
    // keeps the caller's text in that case too.
    std::string found;
    if (GetStringValue(key, found))
        text = found;
}

// ---- CVarTab ----

CPELTPtr<IVarTab> CVarTab::Create() {
    auto* made = new CVarTab();
    CPELTPtr<IVarTab> held(static_cast<IVarTab*>(made));
    made->SwitchNotificationOn();
    return held;
}

CPELTPtr<IObject> CVarTab::Clone() const {
    auto* made = new CVarTab(*this);
    CPELTPtr<IObject> held(static_cast<IObject*>(static_cast<IVarTab*>(made)));
    made->SwitchNotificationOn();
    return held;
}

void CVarTab::ResetModified() {
    // Each entry clears its own values through CValueMap::ResetModified, so one call reaches the
    // table, its entries and their values.
    for (auto& [key, entry] : m_Map)
        ResetModifiedOf<CVarTabEntry>(entry);
    CModifiedFlagHandler::ResetModified();
}

// A missing entry leaves value untouched, while a type mismatch resets it: an entry holding the
// int 5, read as double, gives false and 0.0.
template <class V> bool CVarTab::GetTyped(const std::string& key, V& value) const {
    auto at = m_Map.find(key);
    if (at == m_Map.end() || !at->second)
        return false;
    CPELTPtr<IValue> held = at->second->GetValue();
    CAny any;
    if (!held->GetAnyValue(any))
        return false;
    if (any.GetValue(value))
        return true;
    value = V();
    return false;
}

bool CVarTab::GetValue(const std::string& key, std::string& value) const {
    return GetTyped(key, value);
}
bool CVarTab::GetValue(const std::string& key, EnumValue& value) const {
    return GetTyped(key, value);
}
bool CVarTab::GetValue(const std::string& key, int& value) const {
    return GetTyped(key, value);
}
bool CVarTab::GetValue(const std::string& key, double& value) const {
    return GetTyped(key, value);
}

// Writes into the existing value object, so those who already hold it see the new datum. The type
// changes with it: once a double is set on an int entry, reading that entry as int gives false.
template <class V> bool CVarTab::SetTyped(const std::string& key, const V& value) {
    auto at = m_Map.find(key);
    if (at == m_Map.end() || !at->second)
        return false;
    at->second->GetValue()->SetAnyValue(CAny(value));
    return true;
}

bool CVarTab::SetValue(const std::string& key, const EnumValue& value) {
    return SetTyped(key, value);
}
bool CVarTab::SetValue(const std::string& key, const double& value) {
    return SetTyped(key, value);
}

// ---- CSpectrumMetaData ----

CSpectrumMetaData::CSpectrumMetaData() : m_pDateTime(CDateTime::CreateNowUTC()) {
    CreateModifiedCallback(static_cast<IModifiedEventHandler*>(this));
    SetModifiedHandlerToObject(m_pDateTime);
}

// The date is cloned and given a handler of the copy, so a change to the copy's date is reported
// to the copy and not to the original.
CSpectrumMetaData::CSpectrumMetaData(const CSpectrumMetaData& other)
    : CValueMap(other), ISpectrumMetaData(other), IModifiedEventHandler(other),
      m_pDateTime(other.m_pDateTime.Clone()) {
    CreateModifiedCallback(static_cast<IModifiedEventHandler*>(this));
    SetModifiedHandlerToObject(m_pDateTime);
}

CSpectrumMetaData::~CSpectrumMetaData() {
    // The date may outlive the metadata when someone else holds it, so the handler must not stay
    // attached.
    RemoveModifiedHandlerFromObject(m_pDateTime);
}

CPELTPtr<ISpectrumMetaData> CSpectrumMetaData::Create() {
    auto* made = new CSpectrumMetaData();
    CPELTPtr<ISpectrumMetaData> held(static_cast<ISpectrumMetaData*>(made));
    made->SwitchNotificationOn();
    return held;
}

CPELTPtr<IObject> CSpectrumMetaData::Clone() const {
    auto* made = new CSpectrumMetaData(*this);
    CPELTPtr<IObject> held(static_cast<IObject*>(static_cast<ISpectrumMetaData*>(made)));
    made->SwitchNotificationOn();
    return held;
}

void CSpectrumMetaData::ResetModified() {
    // The date is a member and not a map item, so the loop in CValueMap::ResetModified does not
    // reach it.
    CPELTPtr<IModified> date(m_pDateTime);
    if (date)
        date->ResetModified();
    CValueMap::ResetModified();
}

// With no name set this answers false and leaves value untouched; the file path and the operations
// behave alike.
bool CSpectrumMetaData::GetName(std::string& value) const {
    return GetStringValue(MK::s_sName, value);
}
void CSpectrumMetaData::SetName(const std::string& value) {
    SetStringValue(MK::s_sName, value);
}
bool CSpectrumMetaData::GetFilePath(std::string& value) const {
    return GetStringValue(MK::s_sFilePath, value);
}
void CSpectrumMetaData::SetFilePath(const std::string& value) {
    SetStringValue(MK::s_sFilePath, value);
}
bool CSpectrumMetaData::GetOperations(std::string& value) const {
    return GetStringValue(MK::s_sOperations, value);
}
void CSpectrumMetaData::SetOperations(const std::string& value) {
    SetStringValue(MK::s_sOperations, value);
}

void CSpectrumMetaData::SetDateTime(const CPELTPtr<IDateTime>& dateTime) {
    if (dateTime == m_pDateTime)
        return;
    // The old date must be detached before the pointer is overwritten, or it would go on reporting
    // to this object.
    RemoveModifiedHandlerFromObject(m_pDateTime);
    m_pDateTime = dateTime;
    SetModifiedHandlerToObject(m_pDateTime);
}

} // namespace VEXA::PELT
