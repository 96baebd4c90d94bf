/*
 * Keeps a program-wide map from class names to run-time class descriptions, used to create objects
 * by name and to resolve class records read from an archive. Registration objects fill the map
 * during static initialization, and both Load and CreateObject by name look classes up through
 * FromName.
 */
#include "platform/framework/Object.h"

#include "platform/framework/Archive.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace platform::framework {

namespace {

// The longest class name a class record may carry (the framework's own limit).
constexpr uint16_t kMaxClassNameLength = 63;

struct Registry {
    std::mutex lock;
    std::map<std::string, const CRuntimeClass*> byName;
};

// The local static is built on the first call, so registrations in other source files work
// whatever order their static objects are initialized in.
Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

} // namespace

const CRuntimeClass CObject::classCObject{"CObject", static_cast<int32_t>(sizeof(CObject)),
                                          kNotSerializable, nullptr, nullptr};
static const CRuntimeClassRegistration s_registerCObject(&CObject::classCObject);

CRuntimeClassRegistration::CRuntimeClassRegistration(const CRuntimeClass* cls) {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    // The first class registered under a name stays; a later duplicate is ignored. Only the
    // pointer is kept, so the description must outlive its use here.
    registry.byName.emplace(cls->m_lpszClassName, cls);
}

CObject* CRuntimeClass::CreateObject() const {
    return m_pfnCreateObject ? m_pfnCreateObject() : nullptr;
}

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
    // Descriptions are compared by address, and a class counts as derived from itself.
    for (const CRuntimeClass* cls = this; cls; cls = cls->m_pBaseClass)
        if (cls == base)
            return true;
    return false;
}

void CRuntimeClass::Store(CArchive& ar) const {
    const auto length = static_cast<uint16_t>(std::strlen(m_lpszClassName));
    // The versionable flag is bit 31 and is not stored: VERSIONABLE_SCHEMA | 2 is written as 2.
    ar << static_cast<uint16_t>(m_wSchema & ~VERSIONABLE_SCHEMA) << length;
    ar.Write(m_lpszClassName, length);
}

const CRuntimeClass* CRuntimeClass::Load(CArchive& ar, uint32_t* schema) {
    uint16_t storedSchema = 0;
    uint16_t length = 0;
    ar >> storedSchema >> length;
    if (schema)
        *schema = storedSchema;
    // Checked before the read so that the name fits the buffer, whose extra zeroed byte terminates
    // even a 63-character name.
    if (length > kMaxClassNameLength)
        return nullptr;
    char name[kMaxClassNameLength + 1] = {};
    if (ar.Read(name, length) != length)
        return nullptr;
    return FromName(name);
}

const CRuntimeClass* CRuntimeClass::FromName(const char* name) {
    if (!name)
        return nullptr;
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    auto it = registry.byName.find(name);
    return it == registry.byName.end() ? nullptr : it->second;
}

CObject* CRuntimeClass::CreateObject(const char* name) {
    const CRuntimeClass* cls = FromName(name);
    return cls ? cls->CreateObject() : nullptr;
}

const CRuntimeClass* CObject::GetRuntimeClass() const {
    return &classCObject;
}

void CObject::Serialize(CArchive&) {}

bool CObject::IsKindOf(const CRuntimeClass* cls) const {
    return GetRuntimeClass()->IsDerivedFrom(cls);
}

} // namespace platform::framework
