#pragma once
// Change tracking and events of the analysis objects.
//
// Every composite carries a modified flag (CModifiedFlagHandler) and an event source
// whose handlers are called in ascending identifier order, that is in the order the
// handlers were created. A child reaches its parent through a small callback object
// that the parent registers with the child: the child's event source holds the callback
// counted, the callback holds the parent uncounted, and the parent cuts it off when it
// is destroyed, so parents and children form no reference cycle and a surviving child
// never calls into a destroyed parent.
//
// Firing allocates nothing and counts nothing per call: the handler being called stays
// alive through its call even when the call removes it or destroys the source, and the
// walk finds its place again by identifier when the handlers changed. A handler removed
// during a walk is not called after its removal; a source destroyed by one of its
// callbacks ends the walk. Handlers that are not reference counted (windows) remove
// themselves before they go and must not be destroyed inside their own callback.

#include "analysis/objects/PELTObject.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace VEXA::PELT {

class IEventHandler : public IObject {
public:
    virtual int64_t GetEventHandlerID() const = 0;
};

// The identifier of a handler, drawn from one counter at construction (a copy draws a
// new one). The first handler gets 1; identifiers are never reused within a run.
class CEventHandler {
public:
    virtual int64_t GetEventHandlerID() const { return m_llEventHandlerID; }
    virtual ~CEventHandler() = default;

protected:
    CEventHandler() : m_llEventHandlerID(m_sllNextID++) {}
    CEventHandler(const CEventHandler&) : m_llEventHandlerID(m_sllNextID++) {}
    CEventHandler& operator=(const CEventHandler&) { return *this; }

private:
    inline static int64_t m_sllNextID = 1;
    int64_t m_llEventHandlerID;
};

class IEvent : public IObject {
public:
    virtual void AddEventHandler(const CPELTPtr<IEventHandler>& handler) = 0;
    virtual bool RemoveEventHandler(const CPELTPtr<IEventHandler>& handler) = 0;
};

class IModified : public IObject {
public:
    virtual bool IsModified() const = 0;
    virtual void ResetModified() = 0;
};

class IModifiedEventHandler : public IEventHandler {
public:
    // A change happened in the object (which may lie anywhere below the source).
    virtual void OnModified(const CPELTPtr<IObject>& object) = 0;
    // The object's modified flag changed.
    virtual void OnModifiedChanged(const CPELTPtr<IObject>& object) = 0;
};

class IWeakConnection : public IObject {
public:
    virtual bool Connect(IObject* object) = 0;
    virtual bool Disconnect(IObject* object) = 0;
};

// An event source: its handlers by ascending identifier, each held counted.
class CEvent {
public:
    CEvent() = default;
    // A copy starts without handlers: they registered with the source, not its copy.
    CEvent(const CEvent&) {}
    CEvent& operator=(const CEvent&) = delete;
    virtual ~CEvent();

    // A null handler throws the missing-object error. A handler with the identifier of a
    // registered one replaces it.
    virtual void AddEventHandler(const CPELTPtr<IEventHandler>& handler);
    // False when no handler of that identifier is registered.
    virtual bool RemoveEventHandler(const CPELTPtr<IEventHandler>& handler);

    size_t GetHandlerCount() const { return m_Handlers.size(); }

    // Calls call(IHandler*) for every registered handler that implements IHandler, in
    // identifier order. Answers false when a callback destroyed this source (the caller
    // must then not touch the object that owned it).
    template <class IHandler, class Call> bool Fire(Call&& call) {
        return Walk([&](IEventHandler* handler, IModifiedEventHandler*) {
            if (IHandler* typed = dynamic_cast<IHandler*>(handler))
                call(typed);
        });
    }

protected:
    struct Entry {
        int64_t id;
        CPELTPtr<IEventHandler> handler;
        IModifiedEventHandler* modified; // the handler's modified face, if it has one
    };

    // visit(handler, modified face or null) for each handler. The handler being visited
    // stays alive through its visit: when a callback removes it, or destroys the
    // source, the walk takes over the source's reference and drops it after the visit.
    template <class Visit> bool Walk(Visit&& visit);

private:
    struct FiringGuard {
        FiringGuard* outer;
        IEventHandler* current;
        CPELTPtr<IEventHandler> keep;
        bool destroyed;
        // Set when anything of the above or the handler list changed: the one test a walk
        // makes after each visit.
        bool look;
    };
    // The source's reference to a handler that leaves the list: handed to the outermost
    // walk that is visiting that handler, or released here when none is.
    void LetGo(CPELTPtr<IEventHandler>&& handler);
    // Tells the running walks that the handler list changed.
    void Changed() {
        for (FiringGuard* walk = m_pFiring; walk; walk = walk->outer)
            walk->look = true;
    }

    std::vector<Entry> m_Handlers;
    // The walks running on this source, innermost first; the destructor marks them.
    FiringGuard* m_pFiring = nullptr;
};

template <class Visit> bool CEvent::Walk(Visit&& visit) {
    FiringGuard guard{m_pFiring, nullptr, nullptr, false, false};
    m_pFiring = &guard;
    struct Unlink {
        CEvent* source;
        FiringGuard& guard;
        ~Unlink() {
            if (!guard.destroyed)
                source->m_pFiring = guard.outer;
        }
    } unlink{this, guard};

    size_t index = 0;
    while (index < m_Handlers.size()) {
        const Entry& entry = m_Handlers[index];
        const int64_t id = entry.id;
        guard.current = entry.handler.Get();
        visit(guard.current, entry.modified);
        if (!guard.look) {
            ++index;
            continue;
        }
        guard.look = false;
        // No user code runs between two visits, so current may stay until the next one.
        if (guard.keep)
            guard.keep = nullptr;
        if (guard.destroyed)
            return false;
        index = static_cast<size_t>(
            std::upper_bound(m_Handlers.begin(), m_Handlers.end(), id,
                             [](int64_t value, const Entry& e) { return value < e.id; }) -
            m_Handlers.begin());
    }
    return true;
}

class CModifiedEvent : public CEvent {
public:
    bool FireModified(const CPELTPtr<IObject>& object);
    bool FireModifiedChanged(const CPELTPtr<IObject>& object);
};

class CModifiedFlag {
public:
    virtual ~CModifiedFlag() = default;
    virtual bool GetFlag() const { return m_bModified; }
    virtual void SetFlag(bool modified) { m_bModified = modified; }

private:
    bool m_bModified = true;
};

// The flag and the events of a composite. The composite derives from CPELT, this class
// and the interfaces IModified, IEvent and IModifiedEventHandler among its own, and
// forwards those interfaces here (PELT_FORWARD_MODIFIED_FLAG_HANDLER). Its constructors
// call CreateModifiedCallback and wire their children; its Create and Clone switch
// notification on.
class CModifiedFlagHandler {
public:
    virtual ~CModifiedFlagHandler();
    virtual bool IsModified() const { return m_ModifiedFlag.GetFlag(); }
    // Clears the own flag; a composite with children resets them first.
    virtual void ResetModified() { SetModifiedFlag(false); }
    virtual void AddEventHandler(const CPELTPtr<IEventHandler>& handler) {
        m_ModifiedEvent.AddEventHandler(handler);
    }
    virtual bool RemoveEventHandler(const CPELTPtr<IEventHandler>& handler) {
        return m_ModifiedEvent.RemoveEventHandler(handler);
    }
    // The callback object's identifier (0 when the class makes none).
    virtual int64_t GetEventHandlerID() const;
    // A change below bubbles up unchanged, carrying the object where it happened.
    virtual void OnModified(const CPELTPtr<IObject>& object);
    // A child that became modified marks this object modified.
    virtual void OnModifiedChanged(const CPELTPtr<IObject>& object);

protected:
    // A new object counts as modified; notification is off until Create or Clone.
    CModifiedFlagHandler() = default;
    // The copy takes the flag; callback, handlers and notification are its own.
    CModifiedFlagHandler(const CModifiedFlagHandler& other);
    CModifiedFlagHandler& operator=(const CModifiedFlagHandler&) = delete;

    // The object itself, as the IObject face of its primary interface.
    virtual CPELTPtr<IObject> GetModifiedObject() = 0;

    // Stores the flag. With notification on: OnModified(self) to the handlers whenever
    // the value is true, then OnModifiedChanged(self) when the flag changed.
    void SetModifiedFlag(bool modified);
    // Registers the callback object with a child that is an event source (or nothing).
    void SetModifiedHandlerToObject(const CPELTPtr<IObject>& child);
    void RemoveModifiedHandlerFromObject(const CPELTPtr<IObject>& child);

    // The callback through which children reach this object (self: its own
    // IModifiedEventHandler face). Called by constructors of composites that hear their
    // children.
    void CreateModifiedCallback(IModifiedEventHandler* self);
    const CPELTPtr<IModifiedEventHandler>& GetModifiedCallback() const { return m_pCallback; }

    // Only the class's Create and Clone call this, once the object is held.
    void SwitchNotificationOn() { m_bNotificationOn = true; }
    bool IsNotificationOn() const { return m_bNotificationOn; }

    // The source the object-specific events of a class fire on.
    CModifiedEvent& GetModifiedEvent() { return m_ModifiedEvent; }

private:
    CPELTPtr<IModifiedEventHandler> m_pCallback;
    CModifiedFlag m_ModifiedFlag;
    CModifiedEvent m_ModifiedEvent;
    bool m_bNotificationOn = false;
};

// The faces IModified (but ResetModified), IEvent and IModifiedEventHandler of a
// composite, forwarded to its CModifiedFlagHandler.
#define PELT_FORWARD_MODIFIED_FLAG_HANDLER                                                         \
    bool IsModified() const override {                                                             \
        return CModifiedFlagHandler::IsModified();                                                 \
    }                                                                                              \
    void AddEventHandler(const CPELTPtr<IEventHandler>& handler) override {                        \
        CModifiedFlagHandler::AddEventHandler(handler);                                            \
    }                                                                                              \
    bool RemoveEventHandler(const CPELTPtr<IEventHandler>& handler) override {                     \
        return CModifiedFlagHandler::RemoveEventHandler(handler);                                  \
    }                                                                                              \
    int64_t GetEventHandlerID() const override {                                                   \
        return CModifiedFlagHandler::GetEventHandlerID();                                          \
    }                                                                                              \
    void OnModified(const CPELTPtr<IObject>& object) override {                                    \
        CModifiedFlagHandler::OnModified(object);                                                  \
    }                                                                                              \
    void OnModifiedChanged(const CPELTPtr<IObject>& object) override {                             \
        CModifiedFlagHandler::OnModifiedChanged(object);                                           \
    }

// The faces IModified (but ResetModified) and IEvent of an object that hears no
// children (values, dates, units), forwarded to its CModifiedFlagHandler.
#define PELT_FORWARD_MODIFIED_AND_EVENT                                                            \
    bool IsModified() const override {                                                             \
        return CModifiedFlagHandler::IsModified();                                                 \
    }                                                                                              \
    void AddEventHandler(const CPELTPtr<IEventHandler>& handler) override {                        \
        CModifiedFlagHandler::AddEventHandler(handler);                                            \
    }                                                                                              \
    bool RemoveEventHandler(const CPELTPtr<IEventHandler>& handler) override {                     \
        return CModifiedFlagHandler::RemoveEventHandler(handler);                                  \
    }

// ResetModified of a composite without children.
#define PELT_FORWARD_RESET_MODIFIED                                                                \
    void ResetModified() override {                                                                \
        CModifiedFlagHandler::ResetModified();                                                     \
    }

// The weakly connected link from a child's event source to its parent: it forwards the
// modified events to its target until the target disconnects it.
class CModifiedEventCallbackHandler : public CPELT,
                                      public CEventHandler,
                                      public IWeakConnection,
                                      public IModifiedEventHandler {
public:
    static CPELTPtr<IModifiedEventHandler> Create(IModifiedEventHandler* target);

    CPELTPtr<IObject> Clone() const override;
    PELT_IMPLEMENT_REFCOUNT
    int64_t GetEventHandlerID() const override { return CEventHandler::GetEventHandlerID(); }

    void OnModified(const CPELTPtr<IObject>& object) override {
        if (m_pTarget)
            m_pTarget->OnModified(object);
    }
    void OnModifiedChanged(const CPELTPtr<IObject>& object) override {
        if (m_pTarget)
            m_pTarget->OnModifiedChanged(object);
    }
    // The target becomes the object's modified-event face; false (and no target) when it
    // has none.
    bool Connect(IObject* object) override;
    bool Disconnect(IObject*) override {
        m_pTarget = nullptr;
        return true;
    }

    bool IsConnected() const { return m_pTarget != nullptr; }

protected:
    explicit CModifiedEventCallbackHandler(IModifiedEventHandler* target) : m_pTarget(target) {}
    CModifiedEventCallbackHandler(const CModifiedEventCallbackHandler&) = default;

private:
    IModifiedEventHandler* m_pTarget;
};

} // namespace VEXA::PELT
