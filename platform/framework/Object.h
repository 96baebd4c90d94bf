#pragma once
// The framework's object root and its run-time classes.
//
// A class that takes part in dynamic creation or in object archives describes itself by a
// CRuntimeClass: its name, its base, its schema and how to create an instance. The
// descriptions register themselves by name when the program starts, so an archive can
// create an object from the class name it reads. The macros below give a class its
// description the way the framework's classes are declared:
//
//   class CShape : public CObject { DECLARE_SERIAL(CShape) ... };
//   IMPLEMENT_SERIAL(CShape, CObject, VERSIONABLE_SCHEMA | 2)

#include <cstdint>
#include <string>

namespace platform::framework {

class CArchive;
class CObject;

// Marks a schema as versionable: an archive then accepts a stored object of any schema
// and lets the object ask for it (CArchive::GetObjectSchema) instead of failing.
inline constexpr uint32_t VERSIONABLE_SCHEMA = 0x80000000u;
// The schema of classes that can be created but not archived.
inline constexpr uint32_t kNotSerializable = 0xFFFF;

struct CRuntimeClass {
    const char* m_lpszClassName;
    int32_t m_nObjectSize;
    uint32_t m_wSchema;                // kNotSerializable unless archivable
    CObject* (*m_pfnCreateObject)();   // null: not creatable
    const CRuntimeClass* m_pBaseClass; // null for the root

    CObject* CreateObject() const;
    bool IsDerivedFrom(const CRuntimeClass* base) const;
    bool IsSerializable() const { return (m_wSchema & ~VERSIONABLE_SCHEMA) != kNotSerializable; }

    // Writes the class record: the schema as 16 bits, the name's length as 16 bits, the
    // name's characters.
    void Store(CArchive& ar) const;
    // Reads a class record and finds the registered class; null when the name is too long
    // for a class name, the record is short, or no class of that name is registered.
    // *schema receives the stored schema.
    static const CRuntimeClass* Load(CArchive& ar, uint32_t* schema);

    // The registered class of that name (exact, case-sensitive), or null.
    static const CRuntimeClass* FromName(const char* name);
    static CObject* CreateObject(const char* name);
};

// Adds a class to the registry by name; done once per class by IMPLEMENT_*.
struct CRuntimeClassRegistration {
    explicit CRuntimeClassRegistration(const CRuntimeClass* cls);
};

class CObject {
public:
    virtual ~CObject() = default;
    virtual const CRuntimeClass* GetRuntimeClass() const;
    // Stores or loads the object's own record; the root has none.
    virtual void Serialize(CArchive& ar);
    bool IsKindOf(const CRuntimeClass* cls) const;
    bool IsSerializable() const { return GetRuntimeClass()->IsSerializable(); }

    static const CRuntimeClass classCObject;
    static const CRuntimeClass* GetThisClass() { return &classCObject; }

protected:
    CObject() = default;
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;
};

} // namespace platform::framework

#define RUNTIME_CLASS(class_name) (class_name::GetThisClass())

#define DECLARE_DYNAMIC(class_name)                                                                \
public:                                                                                            \
    static const ::platform::framework::CRuntimeClass class##class_name;                           \
    static const ::platform::framework::CRuntimeClass* GetThisClass() {                            \
        return &class##class_name;                                                                 \
    }                                                                                              \
    const ::platform::framework::CRuntimeClass* GetRuntimeClass() const override {                 \
        return &class##class_name;                                                                 \
    }

#define DECLARE_DYNCREATE(class_name)                                                              \
    DECLARE_DYNAMIC(class_name)                                                                    \
    static ::platform::framework::CObject* CreateObject();

#define DECLARE_SERIAL(class_name) DECLARE_DYNCREATE(class_name)

#define PLATFORM_IMPLEMENT_RUNTIMECLASS(class_name, base_name, schema, create)                     \
    const ::platform::framework::CRuntimeClass class_name::class##class_name {                     \
#class_name, static_cast < int32_t>(sizeof(class_name)), (schema), (create),               \
            RUNTIME_CLASS(base_name)                                                               \
    };                                                                                             \
    static const ::platform::framework::CRuntimeClassRegistration s_register##class_name(          \
        &class_name::class##class_name);

#define IMPLEMENT_DYNAMIC(class_name, base_name)                                                   \
    PLATFORM_IMPLEMENT_RUNTIMECLASS(class_name, base_name,                                         \
                                    ::platform::framework::kNotSerializable, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_name)                                                 \
    ::platform::framework::CObject* class_name::CreateObject() {                                   \
        return new class_name;                                                                     \
    }                                                                                              \
    PLATFORM_IMPLEMENT_RUNTIMECLASS(                                                               \
        class_name, base_name, ::platform::framework::kNotSerializable, class_name::CreateObject)

#define IMPLEMENT_SERIAL(class_name, base_name, schema)                                            \
    ::platform::framework::CObject* class_name::CreateObject() {                                   \
        return new class_name;                                                                     \
    }                                                                                              \
    PLATFORM_IMPLEMENT_RUNTIMECLASS(class_name, base_name, (schema), class_name::CreateObject)
