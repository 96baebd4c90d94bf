/*
 * Creates and copies mass control entries and lists, and gives an entry's properties typed access.
 * Each getter and setter passes its value to a typed accessor under a key from
 * CMassControlEntryConstants, so the key alone decides which property is meant.
 */
#include "analysis/objects/MassControlList.h"

namespace VEXA::PELT {

using K = CMassControlEntryConstants;

CPELTPtr<IMassControlEntry> CMassControlEntry::Create() {
    return CPELTPtr<IMassControlEntry>(static_cast<IMassControlEntry*>(new CMassControlEntry()));
}

// The copy constructor does the copying; the inner cast picks the same interface that Create hands
// out.
CPELTPtr<IObject> CMassControlEntry::Clone() const {
    return CPELTPtr<IObject>(
        static_cast<IObject*>(static_cast<IMassControlEntry*>(new CMassControlEntry(*this))));
}

// The value comes back through the reference and the accessor's bool is passed on unchanged, as in
// the other getters, so callers should test it.
bool CMassControlEntry::GetMass(double& mass) const {
    return GetDoubleValue(K::s_sMass, mass);
}
// Setter and getter must keep using the same key and value type, or they would no longer address
// the same property.
void CMassControlEntry::SetMass(double mass) {
    SetDoubleValue(K::s_sMass, mass);
}
bool CMassControlEntry::GetTolerance(double& tolerance) const {
    return GetDoubleValue(K::s_sTolerance, tolerance);
}
void CMassControlEntry::SetTolerance(double tolerance) {
    SetDoubleValue(K::s_sTolerance, tolerance);
}
bool CMassControlEntry::GetBackgroundFlag(bool& background) const {
    return GetBoolValue(K::s_sBackground, background);
}
void CMassControlEntry::SetBackgroundFlag(bool background) {
    SetBoolValue(K::s_sBackground, background);
}
bool CMassControlEntry::GetCalibrantFlag(bool& calibrant) const {
    return GetBoolValue(K::s_sCalibrant, calibrant);
}
void CMassControlEntry::SetCalibrantFlag(bool calibrant) {
    SetBoolValue(K::s_sCalibrant, calibrant);
}
bool CMassControlEntry::GetLockFlag(bool& lock) const {
    return GetBoolValue(K::s_sLock, lock);
}
void CMassControlEntry::SetLockFlag(bool lock) {
    SetBoolValue(K::s_sLock, lock);
}
bool CMassControlEntry::GetLabel(std::string& label) const {
    return GetStringValue(K::s_sLabel, label);
}
void CMassControlEntry::SetLabel(const std::string& label) {
    SetStringValue(K::s_sLabel, label);
}

CPELTPtr<IMassControlList> CMassControlList::Create(const std::string& name) {
    return CPELTPtr<IMassControlList>(static_cast<IMassControlList*>(new CMassControlList(name)));
}

// How entries are carried over is settled by the list's copy constructor, not here.
CPELTPtr<IObject> CMassControlList::Clone() const {
    return CPELTPtr<IObject>(
        static_cast<IObject*>(static_cast<IMassControlList*>(new CMassControlList(*this))));
}

} // namespace VEXA::PELT
