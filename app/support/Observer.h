#pragma once
// Subjects broadcast notifications to the observers attached to them. Either side may
// be destroyed first; observers may attach, detach or be destroyed while a
// notification runs (entries detached during a walk are marked dead and swept when the
// outermost walk ends).

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

class CObserver;

class CSubject {
public:
    CSubject();
    CSubject(const CSubject& other);
    CSubject& operator=(const CSubject& other);
    virtual ~CSubject();

    virtual void AttachObserver(CObserver* observer) const;
    virtual void DetachObserver(CObserver* observer) const;
    virtual void NotifyAllObservers(int code, uint32_t wParam, int32_t lParam) const;

private:
    friend class CObserver;
    void ObserverDestroyed(CObserver* observer) const;
    void ClearGarbage() const;

    // observer -> (observer, alive)
    mutable std::map<CObserver*, std::pair<CObserver*, bool>> m_Observers;
    mutable int32_t m_BusyCount = 0;
    // Set by the destructor so that a walk running further up the stack stops touching
    // this subject once it is gone.
    mutable std::shared_ptr<bool> m_Alive;
};

class CObserver {
public:
    CObserver();
    CObserver(const CObserver&) = delete;
    CObserver& operator=(const CObserver&) = delete;
    virtual ~CObserver();

    virtual void OnAttachToSubject(const CSubject* subject);
    virtual void OnDetachFromSubject(const CSubject* subject);
    virtual void OnUpdateFromSubject(const CSubject* subject, int code, uint32_t wParam,
                                     int32_t lParam) = 0;

    void AttachToSubject(const CSubject* subject);
    void DetachFromSubject(const CSubject* subject);

private:
    friend class CSubject;
    virtual void AttachedToSubject(const CSubject* subject);
    virtual void DetachedFromSubject(const CSubject* subject);

    std::map<const CSubject*, const CSubject*> m_Subjects;
    bool m_Destroying = false;
};
