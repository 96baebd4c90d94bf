/*
 * Creates and clones quantity-and-unit labels, each held by a counted pointer before its
 * notifications are switched on, so callers receive it ready to report changes.
 */
#include "analysis/objects/PhysicalUnit.h"

namespace VEXA::PELT {

CPELTPtr<IPhysicalUnit> CPhysicalUnit::Create() {
    auto* unit = new CPhysicalUnit();
    CPELTPtr<IPhysicalUnit> held(static_cast<IPhysicalUnit*>(unit));
    unit->SwitchNotificationOn();
    return held;
}

CPELTPtr<IObject> CPhysicalUnit::Clone() const {
    auto* unit = new CPhysicalUnit(*this);
    CPELTPtr<IObject> held(static_cast<IObject*>(static_cast<IPhysicalUnit*>(unit)));
    unit->SwitchNotificationOn();
    return held;
}

} // namespace VEXA::PELT
