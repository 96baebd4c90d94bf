#include "app/support/Observer.h"

#include <vector>

CSubject::CSubject() : m_Alive(std::make_shared<bool>(true)) {}

CSubject::CSubject(const CSubject& other)
    : m_Observers(other.m_Observers), m_BusyCount(other.m_BusyCount),
      m_Alive(std::make_shared<bool>(true)) {}

CSubject& CSubject::operator=(const CSubject& other) {
    if (this != &other) {
        m_Observers = other.m_Observers;
        m_BusyCount = other.m_BusyCount;
    }
    return *this;
}

CSubject::~CSubject() {
    *m_Alive = false;
    // Take the map first: an observer reacting to the detach may call back into us.
    auto observers = std::move(m_Observers);
    m_Observers.clear();
    for (auto& [key, entry] : observers) {
        if (!entry.second)
            continue;
        CObserver* o = entry.first;
        if (!o->m_Destroying)
            o->OnDetachFromSubject(this);
        o->m_Subjects.erase(this);
    }
}

void CSubject::AttachObserver(CObserver* observer) const {
    if (!observer)
        return;
    m_Observers[observer] = std::make_pair(observer, true);
    observer->AttachedToSubject(this);
    if (!observer->m_Destroying)
        observer->OnAttachToSubject(this);
}

void CSubject::DetachObserver(CObserver* observer) const {
    auto it = m_Observers.find(observer);
    if (it == m_Observers.end())
        return;
    observer->DetachedFromSubject(this);
    if (!observer->m_Destroying)
        observer->OnDetachFromSubject(this);
    // The hook may have changed the map: look the entry up again.
    it = m_Observers.find(observer);
    if (it == m_Observers.end())
        return;
    if (m_BusyCount > 0)
        it->second.second = false;
    else
        m_Observers.erase(it);
}

void CSubject::NotifyAllObservers(int code, uint32_t wParam, int32_t lParam) const {
    // The subject may be destroyed by an observer during the walk; hold our own flag
    // so that we notice and stop touching freed state.
    std::shared_ptr<bool> alive = m_Alive;
    ++m_BusyCount;
    // Walk by key, looking each next entry up afresh: observers may be inserted or
    // marked dead while we walk, and no iterator is kept across a callback.
    auto it = m_Observers.begin();
    while (it != m_Observers.end()) {
        CObserver* key = it->first;
        if (it->second.second) {
            it->second.first->OnUpdateFromSubject(this, code, wParam, lParam);
            if (!*alive)
                return;
        }
        it = m_Observers.upper_bound(key);
    }
    if (--m_BusyCount == 0)
        ClearGarbage();
}

void CSubject::ObserverDestroyed(CObserver* observer) const {
    DetachObserver(observer);
}

void CSubject::ClearGarbage() const {
    for (auto it = m_Observers.begin(); it != m_Observers.end();) {
        if (!it->second.second)
            it = m_Observers.erase(it);
        else
            ++it;
    }
}

CObserver::CObserver() = default;

CObserver::~CObserver() {
    m_Destroying = true;
    // Copy first: each subject's detach edits our map.
    std::vector<const CSubject*> subjects;
    subjects.reserve(m_Subjects.size());
    for (auto& [key, subject] : m_Subjects)
        subjects.push_back(subject);
    for (const CSubject* s : subjects)
        s->ObserverDestroyed(this);
    m_Subjects.clear();
}

void CObserver::OnAttachToSubject(const CSubject*) {}
void CObserver::OnDetachFromSubject(const CSubject*) {}

void CObserver::AttachToSubject(const CSubject* subject) {
    if (subject)
        subject->AttachObserver(this);
}

void CObserver::DetachFromSubject(const CSubject* subject) {
    if (subject)
        subject->DetachObserver(this);
}

void CObserver::AttachedToSubject(const CSubject* subject) {
    m_Subjects[subject] = subject;
}

void CObserver::DetachedFromSubject(const CSubject* subject) {
    if (!m_Destroying)
        m_Subjects.erase(subject);
}
