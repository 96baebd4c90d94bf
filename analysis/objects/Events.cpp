/*
 * Keeps handler lists sorted by identifier and carries a change from a child object up to its
 * parents. A running walk leaves a guard on the stack, linked into m_pFiring; adding, removing and
 * destroying report to those guards so that the walk can recover. A change enters through
 * SetModifiedFlag, goes to the handlers, and through the callback object reaches the parent's
 * OnModified and OnModifiedChanged, which pass it on one level up. CreateModifiedCallback has to
 * run before children are wired, because wiring does nothing without a callback.
 */
#include "analysis/objects/Events.h"

#include "analysis/objects/PELTException.h"

#include <utility>

namespace VEXA::PELT {

namespace {

// Finds the first entry whose id is not below the one sought: among 2, 5, 9 a search for 5 gives
// index 1, for 7 index 2.
auto IdLess = [](const auto& entry, int64_t id) { return entry.id < id; };

} // namespace

CEvent::~CEvent() {
    // The guards live on the stack of Walk and outlast this object; the mark keeps them from
    // writing to its m_pFiring afterwards.
    for (FiringGuard* walk = m_pFiring; walk; walk = walk->outer)
        walk->destroyed = walk->look = true;
    // Handlers released here may reach back into this source (a window removing itself);
    // they find it empty.
    std::vector<Entry> handlers = std::move(m_Handlers);
    m_Handlers.clear();
    // LetGo still needs the guard chain here, so m_pFiring is cleared only after this loop.
    for (Entry& entry : handlers)
        LetGo(std::move(entry.handler));
    m_pFiring = nullptr;
}

void CEvent::LetGo(CPELTPtr<IEventHandler>&& handler) {
    FiringGuard* visiting = nullptr;
    // The chain runs from inner to outer, so the last match is the outermost visit. Its call into
    // the handler returns last, so a reference parked there outlives the nested calls too.
    for (FiringGuard* walk = m_pFiring; walk; walk = walk->outer)
        if (walk->current == handler.Get() && !walk->keep)
            visiting = walk;
    // This happens when a handler is removed, registered again and removed again within its own
    // call: the first reference is parked, so the second can be dropped.
    for (FiringGuard* walk = m_pFiring; walk; walk = walk->outer)
        if (walk->keep == handler)
            visiting = nullptr; // an outer walk holds it already
    if (visiting) {
        visiting->keep = std::move(handler);
        visiting->look = true;
    } else
        handler = nullptr;
}

void CEvent::AddEventHandler(const CPELTPtr<IEventHandler>& handler) {
    if (!handler)
        PELTError<kMissingObject>::Args<0>::Error();
    const int64_t id = handler->GetEventHandlerID();
    // The cast is done once at registration, so the modified events need none per call; a null
    // face is skipped when they fire.
    auto* modified = dynamic_cast<IModifiedEventHandler*>(handler.Get());
    auto at = std::lower_bound(m_Handlers.begin(), m_Handlers.end(), id, IdLess);
    CPELTPtr<IEventHandler> replaced;
    if (at != m_Handlers.end() && at->id == id) {
        replaced = std::move(at->handler);
        at->handler = handler;
        at->modified = modified;
    } else {
        // Inserting at the lower bound keeps the ascending order that the binary searches rely on.
        // A walk in progress still reaches the new entry if its id is above the one being visited.
        m_Handlers.insert(at, Entry{id, handler, modified});
    }
    Changed();
    // The replaced handler is let go only once the list is consistent again.
    if (replaced)
        LetGo(std::move(replaced));
}

bool CEvent::RemoveEventHandler(const CPELTPtr<IEventHandler>& handler) {
    if (!handler)
        PELTError<kMissingObject>::Args<0>::Error();
    const int64_t id = handler->GetEventHandlerID();
    auto at = std::lower_bound(m_Handlers.begin(), m_Handlers.end(), id, IdLess);
    if (at == m_Handlers.end() || at->id != id)
        return false;
    // The reference is moved out first, so erasing cannot run a handler's destructor while the
    // vector is being shifted.
    CPELTPtr<IEventHandler> removed = std::move(at->handler);
    m_Handlers.erase(at);
    Changed();
    LetGo(std::move(removed));
    return true;
}

bool CModifiedEvent::FireModified(const CPELTPtr<IObject>& object) {
    return Walk([&](IEventHandler*, IModifiedEventHandler* handler) {
        if (handler)
            handler->OnModified(object);
    });
}

bool CModifiedEvent::FireModifiedChanged(const CPELTPtr<IObject>& object) {
    return Walk([&](IEventHandler*, IModifiedEventHandler* handler) {
        if (handler)
            handler->OnModifiedChanged(object);
    });
}

CModifiedFlagHandler::CModifiedFlagHandler(const CModifiedFlagHandler& other)
    : m_ModifiedFlag(other.m_ModifiedFlag) {}

CModifiedFlagHandler::~CModifiedFlagHandler() {
    if (m_pCallback) {
        // The callback must be disconnected before the reference is dropped: children may still
        // hold it, and this object would have no other way to reach it.
        CPELTPtr<IWeakConnection> weak(m_pCallback);
        if (weak)
            weak->Disconnect(nullptr);
        m_pCallback = nullptr;
    }
}

int64_t CModifiedFlagHandler::GetEventHandlerID() const {
    return m_pCallback ? m_pCallback->GetEventHandlerID() : 0;
}

void CModifiedFlagHandler::OnModified(const CPELTPtr<IObject>& object) {
    // Nothing of this object may be touched after the walk: a listener may have
    // released it.
    m_ModifiedEvent.FireModified(object);
}

void CModifiedFlagHandler::OnModifiedChanged(const CPELTPtr<IObject>& object) {
    // A parent already marked does not fire again. A child whose flag was cleared fails the test
    // below, so clearing never spreads upwards.
    if (m_ModifiedFlag.GetFlag())
        return;
    CPELTPtr<IModified> child(object);
    if (child && child->IsModified())
        SetModifiedFlag(true);
}

void CModifiedFlagHandler::SetModifiedFlag(bool modified) {
    const bool old = m_ModifiedFlag.GetFlag();
    // The flag is stored before anything fires, so a listener that asks IsModified sees the new
    // value. From false to true both events fire, from true to true only OnModified, from true to
    // false only OnModifiedChanged.
    m_ModifiedFlag.SetFlag(modified);
    if (!m_bNotificationOn)
        return;
    // Holding the object keeps it alive while its listeners run.
    CPELTPtr<IObject> self = GetModifiedObject();
    if (modified && !m_ModifiedEvent.FireModified(self))
        return;
    if (old != modified)
        m_ModifiedEvent.FireModifiedChanged(self);
}

void CModifiedFlagHandler::SetModifiedHandlerToObject(const CPELTPtr<IObject>& child) {
    if (!m_pCallback)
        return;
    CPELTPtr<IEvent> source(child);
    if (source)
        source->AddEventHandler(m_pCallback);
}

void CModifiedFlagHandler::RemoveModifiedHandlerFromObject(const CPELTPtr<IObject>& child) {
    if (!m_pCallback)
        return;
    CPELTPtr<IEvent> source(child);
    if (source)
        source->RemoveEventHandler(m_pCallback);
}

void CModifiedFlagHandler::CreateModifiedCallback(IModifiedEventHandler* self) {
    m_pCallback = CModifiedEventCallbackHandler::Create(self);
}

CPELTPtr<IModifiedEventHandler>
CModifiedEventCallbackHandler::Create(IModifiedEventHandler* target) {
    return CPELTPtr<IModifiedEventHandler>(
        static_cast<IModifiedEventHandler*>(new CModifiedEventCallbackHandler(target)));
}

CPELTPtr<IObject> CModifiedEventCallbackHandler::Clone() const {
    // IObject is a base along two paths, so the inner cast has to name one. The copy has the same
    // target but its own identifier.
    return CPELTPtr<IObject>(static_cast<IObject*>(
        static_cast<IModifiedEventHandler*>(new CModifiedEventCallbackHandler(*this))));
}

bool CModifiedEventCallbackHandler::Connect(IObject* object) {
    m_pTarget = object ? dynamic_cast<IModifiedEventHandler*>(object) : nullptr;
    return m_pTarget != nullptr;
}

} // namespace VEXA::PELT
