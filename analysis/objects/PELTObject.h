#pragma once
// The root of the analysis object model: reference-counted objects reached only through
// interfaces, held by the intrusive smart pointer CPELTPtr.
//
// Every interface derives from IObject (one base per interface); a class implements
// several interfaces side by side, so one object has several IObject faces that share
// the one count of its CPELT base. Objects are made only by a class's static Create and
// copied deeply by Clone. They live on the main thread: the count is a plain integer.

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace VEXA::PELT {

template <class T> class CPELTPtr;

class IObject {
public:
    // An independent deep copy of the same class, held once by the returned pointer.
    virtual CPELTPtr<IObject> Clone() const = 0;
    // Adds one to the count and answers the count as it was before.
    virtual uint32_t AddRef() = 0;
    // Takes one from the count; at zero the object deletes itself and answers 0.
    virtual uint32_t Release() = 0;
    virtual ~IObject() = default;
};

// The count shared by all faces of a concrete object. A copy starts at 0: it never
// inherits the count of its source.
class CPELT {
public:
    virtual ~CPELT() = default;

protected:
    CPELT() = default;
    CPELT(const CPELT&) {}
    CPELT& operator=(const CPELT&) { return *this; }

    uint32_t _AddRef() { return m_dwRefCount++; }
    uint32_t _Release() {
        if (--m_dwRefCount == 0) {
            delete this;
            return 0;
        }
        return m_dwRefCount;
    }

private:
    uint32_t m_dwRefCount = 0;
};

// Implements AddRef and Release of every face of a class on its CPELT count.
#define PELT_IMPLEMENT_REFCOUNT                                                                    \
    uint32_t AddRef() override {                                                                   \
        return this->_AddRef();                                                                    \
    }                                                                                              \
    uint32_t Release() override {                                                                  \
        return this->_Release();                                                                   \
    }

template <class T> class CPELTPtr {
    template <class U> friend class CPELTPtr;

public:
    using element_type = T;

    CPELTPtr() noexcept = default;
    CPELTPtr(std::nullptr_t) noexcept {}
    CPELTPtr(T* p) : m_p(p) {
        if (m_p)
            m_p->AddRef();
    }
    // From a concrete class or another interface: the face T of the same object, found
    // by a cross-cast when C is not T itself; null when the object does not implement T.
    template <class C, std::enable_if_t<!std::is_same_v<C, T> && std::is_polymorphic_v<C>, int> = 0>
    CPELTPtr(C* p) : m_p(CastTo(p)) {
        if (m_p)
            m_p->AddRef();
    }
    CPELTPtr(const CPELTPtr& other) : m_p(other.m_p) {
        if (m_p)
            m_p->AddRef();
    }
    CPELTPtr(CPELTPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    // Asks the object held by another pointer for the face T; the source's count is
    // not touched, a failed cast gives null.
    template <class U, std::enable_if_t<!std::is_same_v<U, T>, int> = 0>
    CPELTPtr(const CPELTPtr<U>& other) : m_p(CastTo(other.m_p)) {
        if (m_p)
            m_p->AddRef();
    }
    ~CPELTPtr() {
        if (m_p)
            m_p->Release();
    }

    // Assignments count the new object before releasing the old one, so that
    // self-assignment and assigning an object kept alive only by the old pointer are
    // safe; the pointer is stored before the old object is released, so that whatever
    // its destruction reaches already sees the new value. They answer the stored pointer.
    T* operator=(const CPELTPtr& other) { return Assign(other.m_p); }
    T* operator=(T* p) { return Assign(p); }
    T* operator=(CPELTPtr&& other) noexcept {
        if (this != &other) {
            T* old = std::exchange(m_p, std::exchange(other.m_p, nullptr));
            if (old)
                old->Release();
        }
        return m_p;
    }
    T* operator=(std::nullptr_t) { return Assign(nullptr); }
    template <class U, std::enable_if_t<!std::is_same_v<U, T>, int> = 0>
    T* operator=(const CPELTPtr<U>& other) {
        return Assign(CastTo(other.m_p));
    }

    // No null test: callers test first. The held pointer as it is: viewing the object
    // as a class derived from T that hides AddRef and Release would be a cast to a type
    // the object is not, undefined behaviour that the sanitized build stops at. Counting
    // stays with the smart pointer by convention.
    T* operator->() const noexcept { return m_p; }
    T* Get() const noexcept { return m_p; }
    explicit operator bool() const noexcept { return m_p != nullptr; }
    bool operator!() const noexcept { return m_p == nullptr; }

    // A deep copy of the held object as T; null for a null pointer.
    CPELTPtr<T> Clone() const {
        if (!m_p)
            return CPELTPtr<T>();
        return CPELTPtr<T>(m_p->Clone());
    }

    // Equal when both hold the same face pointer (two nulls are equal); never by content.
    friend bool operator==(const CPELTPtr& a, const CPELTPtr& b) noexcept { return a.m_p == b.m_p; }
    friend bool operator==(const CPELTPtr& a, std::nullptr_t) noexcept { return a.m_p == nullptr; }
    friend bool operator==(const CPELTPtr& a, const T* b) noexcept { return a.m_p == b; }

private:
    template <class C> static T* CastTo(C* p) {
        if (!p)
            return nullptr;
        if constexpr (std::is_convertible_v<C*, T*>)
            return p;
        else
            return dynamic_cast<T*>(p);
    }

    T* Assign(T* p) {
        if (p)
            p->AddRef();
        T* old = std::exchange(m_p, p);
        if (old)
            old->Release();
        return p;
    }

    T* m_p = nullptr;
};

// Objects that carry a creation identifier (spectra, analyses, peaks).
class ICreationCounter : public IObject {
public:
    virtual uint32_t GetCreationID() const = 0;
};

// The creation identifier of an object of class Owner: drawn from the class's own
// counter at construction, copy construction included. The first object of a class gets
// 1; identifiers are never reused within a run, and assignment keeps the own one.
template <class Owner> class CCreationID {
public:
    CCreationID() : m_dwCreationID(s_dwCreationIDCounter++) {}
    CCreationID(const CCreationID&) : m_dwCreationID(s_dwCreationIDCounter++) {}
    CCreationID& operator=(const CCreationID&) { return *this; }

    uint32_t Get() const { return m_dwCreationID; }
    // The identifier the next object of the class will receive.
    static uint32_t Next() { return s_dwCreationIDCounter; }

private:
    inline static uint32_t s_dwCreationIDCounter = 1;
    uint32_t m_dwCreationID;
};

} // namespace VEXA::PELT
