#pragma once
// The root of the diagram kit's archivable objects: a reference count shared by
// components, properties and their helper records, and the guard that keeps every object
// a layout load creates until the load is over.
//
// Ownership: a component owns its children, properties, transform and attached object
// through CODRef; a child knows its parent by a plain pointer, so the graph has no cycles
// and dropping the last reference frees a whole subtree. One property object may be held
// by many components (the archive stores it once and refers to it by index).
//
// Loading: the archive creates objects by class name and hands out plain pointers that
// only become owned when a record stores them. While a CODLoadGuard lives on a thread,
// every diagram object that the archive creates on that thread is held by the guard too;
// when the guard ends, objects that a record took stay, and those a failed load left
// behind are freed, so a truncated or malformed file leaks nothing. Diagram classes are
// declared with DECLARE_SERIAL and defined with IMPLEMENT_OD_SERIAL, whose creation
// function does the holding.

#include "platform/framework/Archive.h"
#include "platform/framework/Object.h"

#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

namespace platform::diagram {

using platform::framework::CArchive;
using platform::framework::CArchiveException;
using platform::framework::CObject;
using platform::framework::CRuntimeClass;

class CODRefObject : public CObject {
    DECLARE_DYNAMIC(CODRefObject)
public:
    // Diagram objects come from pools of equal-sized slots that each thread keeps: a
    // layout load makes thousands of them at once and drops them together, which costs
    // the general heap more than reading the file. Memory given back to a pool is kept
    // for the next objects of its size.
    static void* operator new(size_t size);
    static void operator delete(void* p, size_t size) noexcept;

    void AddRef() const { ++m_refs; }
    void Release() const {
        if (--m_refs == 0)
            delete this;
    }
    int32_t RefCount() const { return m_refs; }

protected:
    CODRefObject() = default;
    CODRefObject(const CODRefObject& other) : CObject(other) {}
    CODRefObject& operator=(const CODRefObject&) {
        return *this;
    } // the count stays with the object
    ~CODRefObject() override = default;

private:
    mutable int32_t m_refs = 0;
};

// An owning reference to a diagram object, counted like a COM pointer.
template <class T> class CODRef {
public:
    CODRef() = default;
    CODRef(std::nullptr_t) {}
    explicit CODRef(T* p) : m_p(p) {
        if (m_p)
            m_p->AddRef();
    }
    CODRef(const CODRef& other) : CODRef(other.m_p) {}
    CODRef(CODRef&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    template <class U>
    requires std::is_convertible_v<U*, T*> CODRef(const CODRef<U>& other)
        : CODRef(static_cast<T*>(other.get())) {}
    ~CODRef() {
        if (m_p)
            m_p->Release();
    }
    CODRef& operator=(CODRef other) noexcept {
        std::swap(m_p, other.m_p);
        return *this;
    }
    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    bool operator==(const CODRef& other) const { return m_p == other.m_p; }

private:
    T* m_p = nullptr;
};

template <class T, class... Args> CODRef<T> MakeOD(Args&&... args) {
    return CODRef<T>(new T(std::forward<Args>(args)...));
}

// Holds every diagram object created on this thread while it lives (see above). Guards
// nest; the innermost collects.
class CODLoadGuard {
public:
    CODLoadGuard();
    CODLoadGuard(const CODLoadGuard&) = delete;
    CODLoadGuard& operator=(const CODLoadGuard&) = delete;
    ~CODLoadGuard();

    static void Hold(const CODRefObject* object);

private:
    std::vector<CODRef<const CODRefObject>> m_held;
    CODLoadGuard* m_outer;
};

// Reads an object reference of class T (or derived) and takes a reference to it.
template <class T> CODRef<T> ReadRef(CArchive& ar) {
    return CODRef<T>(static_cast<T*>(ar.ReadObject(RUNTIME_CLASS(T))));
}

// Geometry as the records store it: RECT is left, top, right, bottom; POINT is x, y.
struct ODRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const ODRect&) const = default;
};
struct ODPoint {
    int32_t x = 0, y = 0;
    bool operator==(const ODPoint&) const = default;
};

void WriteRect(CArchive& ar, const ODRect& r);
ODRect ReadRect(CArchive& ar);
void WritePoint(CArchive& ar, const ODPoint& p);
ODPoint ReadPoint(CArchive& ar);
void ReadPoints(CArchive& ar, int32_t count, std::vector<ODPoint>& points);
// A stored count that must lie in [0, limit]; anything else is a malformed file.
int32_t ReadCount32(CArchive& ar, int32_t limit = 0x7FFFFFFF);
// Reads count bytes in bounded steps, so a count larger than the file fails at its end
// instead of allocating the count first.
std::vector<uint8_t> ReadBytes(CArchive& ar, uint32_t count);
[[noreturn]] void FailFormat(const CArchive& ar);
// Reads a record's own int32 schema; one above the class's own is a file of a later kit
// that this reader cannot know (the framework's schema error).
int32_t ReadSchema(CArchive& ar, int32_t own);
// Stores or loads one value, as the archive's direction says.
template <class T> void Exchange(CArchive& ar, T& value) {
    if (ar.IsStoring()) {
        ar << value;
    } else {
        ar >> value;
    }
}

} // namespace platform::diagram

// IMPLEMENT_SERIAL for diagram classes: objects the archive creates join the load guard.
#define IMPLEMENT_OD_SERIAL(class_name, base_name, schema)                                         \
    ::platform::framework::CObject* class_name::CreateObject() {                                   \
        auto* object = new class_name;                                                             \
        ::platform::diagram::CODLoadGuard::Hold(object);                                           \
        return object;                                                                             \
    }                                                                                              \
    PLATFORM_IMPLEMENT_RUNTIMECLASS(class_name, base_name, (schema), class_name::CreateObject)
