#pragma once
// The foundation library's locks, in the manner of the framework's synchronisation
// classes: a SyncObject is something that can be held, CriticalSection is the process's
// mutual exclusion (recursive for the owning thread, no timeout), and SingleLock holds
// one of them for the lifetime of a scope and releases it on destruction.

#include <cstdint>
#include <mutex>

namespace VEXA::KIV::GENERIC {

class SyncObject {
public:
    // The name is not kept; it only documents the call site.
    explicit SyncObject(const char* name = nullptr);
    SyncObject(const SyncObject&) = delete;
    SyncObject& operator=(const SyncObject&) = delete;
    virtual ~SyncObject();

    // Answers whether the object is still held by the caller afterwards.
    virtual bool Unlock() = 0;

    bool Lock() { return InternalLock(kInfinite); }
    bool Lock(uint32_t timeoutMilliseconds) { return InternalLock(timeoutMilliseconds); }

    static constexpr uint32_t kInfinite = 0xFFFFFFFF;

private:
    // Answers whether the lock was obtained.
    virtual bool InternalLock(uint32_t timeoutMilliseconds) = 0;
};

class CriticalSection : public SyncObject {
public:
    explicit CriticalSection(const char* name = nullptr);
    ~CriticalSection() override;

    // Leaves the section once; false: this call no longer holds it.
    bool Unlock() override;

private:
    // Waits as long as needed; the timeout is ignored, as the platform's critical section
    // has none. Always true.
    bool InternalLock(uint32_t timeoutMilliseconds) override;

    std::recursive_mutex m_Mutex;
};

class SingleLock {
public:
    // The object is not owned and must outlive the lock.
    explicit SingleLock(SyncObject* object, bool lockNow = false);
    SingleLock(const SingleLock&) = delete;
    SingleLock& operator=(const SingleLock&) = delete;
    ~SingleLock();

    bool Lock(uint32_t timeoutMilliseconds = SyncObject::kInfinite);
    // Answers true when this lock no longer holds the object (also when it never did).
    bool Unlock();
    bool IsLocked() const { return m_Locked; }

private:
    bool m_Locked;
    SyncObject* m_Object;
};

} // namespace VEXA::KIV::GENERIC
