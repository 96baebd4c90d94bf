#include "foundation/KivGeneric/SyncObjects.h"

namespace VEXA::KIV::GENERIC {

SyncObject::SyncObject(const char*) {}

SyncObject::~SyncObject() = default;

CriticalSection::CriticalSection(const char* name) : SyncObject(name) {}

CriticalSection::~CriticalSection() = default;

bool CriticalSection::InternalLock(uint32_t) {
    m_Mutex.lock();
    return true;
}

bool CriticalSection::Unlock() {
    m_Mutex.unlock();
    return false;
}

SingleLock::SingleLock(SyncObject* object, bool lockNow) : m_Locked(false), m_Object(object) {
    if (lockNow)
        Lock();
}

SingleLock::~SingleLock() {
    Unlock();
    m_Object = nullptr;
}

bool SingleLock::Lock(uint32_t timeoutMilliseconds) {
    // Held already: taking a recursive section again would leave it held after the one
    // Unlock this lock makes.
    if (m_Locked)
        return true;
    m_Locked = m_Object != nullptr && m_Object->Lock(timeoutMilliseconds);
    return m_Locked;
}

bool SingleLock::Unlock() {
    if (m_Locked)
        m_Locked = m_Object->Unlock();
    return !m_Locked;
}

} // namespace VEXA::KIV::GENERIC
