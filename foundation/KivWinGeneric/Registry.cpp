#include "foundation/KivWinGeneric/Registry.h"

#include "foundation/KivGeneric/KivException.h"
#include "platform/crt/Format.h"

#include <cstring>
#include <unistd.h>

namespace VEXA::KIV::WINGENERIC {

namespace reg = platform::registry;
using GENERIC::CKivSuppException;

namespace {

constexpr int32_t kErrorExceptionInCall = 1064;
constexpr uint32_t kStringBufferSize = 2048;
constexpr uint32_t kNameBufferSize = 2048;
constexpr uint32_t kComputerNameBufferSize = 260;
constexpr uint32_t kMaxClassName = 2047;

std::string RootName(HKEY root) {
    if (root == reg::HKEY_CLASSES_ROOT) return "HKEY_CLASSES_ROOT";
    if (root == reg::HKEY_CURRENT_USER) return "HKEY_CURRENT_USER";
    if (root == reg::HKEY_LOCAL_MACHINE) return "HKEY_LOCAL_MACHINE";
    if (root == reg::HKEY_USERS) return "HKEY_USERS";
    if (root == reg::HKEY_PERFORMANCE_DATA) return "HKEY_PERFORMANCE_DATA";
    if (root == reg::HKEY_CURRENT_CONFIG) return "HKEY_CURRENT_CONFIG";
    if (root == reg::HKEY_DYN_DATA) return "HKEY_DYN_DATA";
    return "Unknown";
}

std::string LocalComputerName() {
    char name[kComputerNameBufferSize] = {};
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

[[noreturn]] void Throw(CKivSuppException::EErrorCode code, const std::string& text) {
    throw CKivSuppException(code, text, "", -1);
}

bool IsText(uint32_t type) { return type == reg::REG_SZ || type == reg::REG_EXPAND_SZ; }

} // namespace

CRegistry::CRegistry() { m_Initialize(); }

CRegistry::~CRegistry() {
    if (m_RegistryHandle) Close();
    m_Initialize();
}

void CRegistry::m_Initialize() {
    m_KeyHandle = nullptr;
    m_RegistryHandle = nullptr;
    m_ErrorCode = 0;
    m_ClassName.clear();
    m_bLocal = true;
    m_ComputerName.clear();
    m_RootKey = nullptr;
    m_KeyName.clear();
    m_RegistryName.clear();
    m_NumberOfSubKeys = 0;
    m_NumberOfValues = 0;
    m_LongestSubKeyNameLength = 0;
    m_LongestClassNameLength = 0;
    m_LongestValueNameLength = 0;
    m_LongestValueDataLength = 0;
    m_SecurityDescriptorLength = 0;
    m_LastWriteTime = 0;
}

// Runs one platform call: its code becomes the error code, and nothing escapes.
template <class F> bool CRegistry::Call(F&& body) {
    try {
        m_ErrorCode = body();
    } catch (...) {
        m_ErrorCode = kErrorExceptionInCall;
    }
    return m_ErrorCode == reg::kErrorSuccess;
}

bool CRegistry::Connect(HKEY rootKey, const char* machineName) {
    HKEY handle = nullptr;
    bool ok;
    if (rootKey == reg::HKEY_CLASSES_ROOT || rootKey == reg::HKEY_CURRENT_USER) {
        handle = rootKey;
        ok = Call([] { return reg::kErrorSuccess; });
    } else {
        ok = Call([&] { return reg::ConnectRegistry(machineName, rootKey, &handle); });
    }
    if (!ok) return false;
    m_RegistryHandle = handle;
    // Only the local registry exists here; a machine name that reached this point
    // names this machine.
    m_bLocal = true;
    m_ComputerName = LocalComputerName();
    m_RootKey = rootKey;
    m_RegistryName = RootName(rootKey);
    return true;
}

bool CRegistry::Close() {
    if (m_KeyHandle) {
        HKEY key = m_KeyHandle;
        m_KeyHandle = nullptr;
        if (!Call([&] { return reg::CloseKey(key); })) return false;
    }
    if (m_RegistryHandle) {
        HKEY handle = m_RegistryHandle;
        if (!Call([&] { return reg::CloseKey(handle); })) return false;
        m_Initialize();
    }
    return true;
}

bool CRegistry::Create(const char* subKey, const char* keyClass, CreateOptions options,
                       CreatePermissions permissions, const void* /*securityAttributes*/,
                       CreationDisposition* disposition) {
    if (!subKey) {
        m_ErrorCode = reg::kErrorInvalidParameter;
        return false;
    }
    if (m_KeyHandle) {
        HKEY key = m_KeyHandle;
        m_KeyHandle = nullptr;
        reg::CloseKey(key);
    }
    uint32_t result = 0;
    HKEY key = nullptr;
    if (!Call([&] {
            return reg::CreateKey(m_RegistryHandle, subKey, keyClass ? keyClass : "", options,
                                  permissions, &key, &result);
        }))
        return false;
    m_KeyHandle = key;
    m_KeyName = subKey;
    if (disposition) *disposition = static_cast<CreationDisposition>(result);
    return true;
}

bool CRegistry::Open(const char* subKey, CreatePermissions permissions) {
    if (!subKey) {
        m_ErrorCode = reg::kErrorInvalidParameter;
        return false;
    }
    if (m_KeyHandle) {
        HKEY key = m_KeyHandle;
        m_KeyHandle = nullptr;
        reg::CloseKey(key);
    }
    HKEY key = nullptr;
    if (!Call([&] { return reg::OpenKey(m_RegistryHandle, subKey, permissions, &key); }))
        return false;
    m_KeyHandle = key;
    if ((permissions & permissionQueryValue) && !QueryInfo()) return false;
    m_KeyName = subKey;
    return true;
}

bool CRegistry::QueryInfo() {
    reg::KeyInfo info;
    if (!Call([&] { return reg::QueryInfoKey(m_KeyHandle, info); })) return false;
    m_ClassName = info.keyClass.substr(0, kMaxClassName);
    m_NumberOfSubKeys = info.subKeys;
    m_LongestSubKeyNameLength = info.maxSubKeyLength;
    m_LongestClassNameLength = info.maxClassLength;
    m_NumberOfValues = info.values;
    m_LongestValueNameLength = info.maxValueNameLength;
    m_LongestValueDataLength = info.maxValueLength;
    m_SecurityDescriptorLength = info.securityDescriptorLength;
    m_LastWriteTime = info.lastWriteTime;
    return true;
}

bool CRegistry::QueryValue(const char* name, KeyValueTypes& type, uint8_t* data, uint32_t& size) {
    if (!name || !data) {
        m_ErrorCode = reg::kErrorInvalidParameter;
        return false;
    }
    uint32_t rawType = typeNone;
    const bool ok = Call([&] { return reg::QueryValue(m_KeyHandle, name, &rawType, data, &size); });
    type = static_cast<KeyValueTypes>(rawType);
    return ok;
}

bool CRegistry::GetStringValue(const char* name, std::string& value) {
    uint8_t buffer[kStringBufferSize] = {};
    uint32_t size = sizeof buffer;
    KeyValueTypes type = typeNone;
    if (!QueryValue(name, type, buffer, size)) {
        value.clear();
        return false;
    }
    // Up to the first zero, and never past the bytes the value holds: a value that is
    // no text need not end in one.
    const auto* text = reinterpret_cast<const char*>(buffer);
    value.assign(text, strnlen(text, size));
    return true;
}

bool CRegistry::GetDoubleWordValue(const char* name, uint32_t& value) {
    uint32_t word = 0;
    uint32_t size = sizeof word;
    KeyValueTypes type = typeNone;
    if (!QueryValue(name, type, reinterpret_cast<uint8_t*>(&word), size)) return false;
    value = word;
    return true;
}

bool CRegistry::SetValue(const char* name, KeyValueTypes type, const uint8_t* data, uint32_t size) {
    if (!name || !data) {
        m_ErrorCode = reg::kErrorInvalidParameter;
        return false;
    }
    return Call([&] { return reg::SetValue(m_KeyHandle, name, type, data, size); });
}

bool CRegistry::SetDoubleWordValue(const char* name, uint32_t value) {
    return SetValue(name, typeDoubleWord, reinterpret_cast<const uint8_t*>(&value), sizeof value);
}

bool CRegistry::SetStringValue(const char* name, const std::string& value) {
    return SetValue(name, typeString, reinterpret_cast<const uint8_t*>(value.c_str()),
                    static_cast<uint32_t>(value.size() + 1));
}

bool CRegistry::EnumerateValues(uint32_t index, std::string& name, KeyValueTypes& type,
                                uint8_t* data, uint32_t& size) {
    if (!data) {
        m_ErrorCode = reg::kErrorInvalidParameter;
        return false;
    }
    char nameBuffer[kNameBufferSize] = {};
    uint32_t nameLength = sizeof nameBuffer;
    uint32_t rawType = static_cast<uint32_t>(type);
    const bool ok = Call([&] {
        return reg::EnumValue(m_KeyHandle, index, nameBuffer, &nameLength, &rawType, data, &size);
    });
    type = static_cast<KeyValueTypes>(rawType);
    if (ok) name.assign(nameBuffer, nameLength);
    return ok;
}

bool CRegistry::DeleteValue(const char* name) {
    if (!name) {
        m_ErrorCode = reg::kErrorInvalidParameter;
        return false;
    }
    return Call([&] { return reg::DeleteValue(m_KeyHandle, name); });
}

// ---------------------------------------------------------------------------------

HKEY CRegistryHelper::RootOf(regtype root) {
    switch (root) {
    case eCurrentUser: return reg::HKEY_CURRENT_USER;
    case eClassesRoot: return reg::HKEY_CLASSES_ROOT;
    case ePerformanceData: return reg::HKEY_PERFORMANCE_DATA;
    case eUsers: return reg::HKEY_USERS;
    case eCurrentConfig: return reg::HKEY_CURRENT_CONFIG;
    case eDynData: return reg::HKEY_DYN_DATA;
    default: return reg::HKEY_LOCAL_MACHINE;
    }
}

namespace {

void ConnectOrThrow(CRegistry& registry, CRegistryHelper::regtype root) {
    if (!registry.Connect(CRegistryHelper::RootOf(root))) Throw(CKivSuppException::eRegistryConnect, "");
}

// Steps shared by the writers: open the key for writing, creating it when needed.
void OpenForWriting(CRegistry& registry, CRegistryHelper::regtype root, const std::string& keyPath) {
    ConnectOrThrow(registry, root);
    if (registry.Open(keyPath.c_str(), CRegistry::permissionReadWriteCreate)) return;
    if (!registry.Create(keyPath.c_str(), nullptr, CRegistry::optionsNonVolatile,
                         CRegistry::permissionAllAccess))
        Throw(CKivSuppException::eRegistryCreateKey, keyPath);
    if (!registry.Open(keyPath.c_str(), CRegistry::permissionReadWriteCreate))
        Throw(CKivSuppException::eRegistryOpenKey, keyPath);
}

// A missing key or value; a value that exists but cannot be read as asked is not
// missing, and a default written over it would destroy it.
bool IsMissing(int32_t code) { return code == reg::kErrorFileNotFound; }

} // namespace

std::string CRegistryHelper::GetStringValue(regtype root, const std::string& keyPath,
                                            const std::string& valueName,
                                            const std::string& defaultValue, bool writeDefault) {
    CRegistry registry;
    ConnectOrThrow(registry, root);
    std::string value;
    if (registry.Open(keyPath.c_str(), CRegistry::permissionQueryValue) &&
        registry.GetStringValue(valueName.c_str(), value))
        return value;
    if (writeDefault && IsMissing(registry.GetErrorCode())) {
        try {
            SetStringValue(root, keyPath, valueName, defaultValue);
        } catch (...) {
            // A reader without write access still gets the default.
        }
    }
    return defaultValue;
}

void CRegistryHelper::SetStringValue(regtype root, const std::string& keyPath,
                                     const std::string& valueName, const std::string& value) {
    CRegistry registry;
    OpenForWriting(registry, root, keyPath);
    // The message names the value, never its content: values may hold addresses or
    // other things that do not belong in a log.
    if (!registry.SetStringValue(valueName.c_str(), value))
        Throw(CKivSuppException::eRegistrySetValue, keyPath + "\\" + valueName);
}

uint32_t CRegistryHelper::GetNumValue(regtype root, const std::string& keyPath,
                                      const std::string& valueName, uint32_t defaultValue,
                                      bool writeDefault) {
    CRegistry registry;
    ConnectOrThrow(registry, root);
    uint32_t value = 0;
    if (registry.Open(keyPath.c_str(), CRegistry::permissionQueryValue) &&
        registry.GetDoubleWordValue(valueName.c_str(), value))
        return value;
    if (writeDefault && IsMissing(registry.GetErrorCode())) {
        try {
            SetNumValue(root, keyPath, valueName, defaultValue);
        } catch (...) {
        }
    }
    return defaultValue;
}

void CRegistryHelper::SetNumValue(regtype root, const std::string& keyPath,
                                  const std::string& valueName, uint32_t value) {
    CRegistry registry;
    OpenForWriting(registry, root, keyPath);
    if (!registry.SetDoubleWordValue(valueName.c_str(), value))
        Throw(CKivSuppException::eRegistrySetValue, keyPath + "\\" + valueName);
}

bool CRegistryHelper::GetListOfStringValues(regtype root, const std::string& keyPath,
                                            NameValuePairs& values) {
    constexpr uint32_t kDataBufferSize = 5000;
    constexpr uint32_t kLongestListed = 4999; // sizes from here on are skipped
    CRegistry registry;
    ConnectOrThrow(registry, root);
    if (!registry.Open(keyPath.c_str(), CRegistry::permissionQueryValue))
        Throw(CKivSuppException::eRegistryOpenKey, "");
    values.clear();
    bool complete = true;
    std::vector<uint8_t> data(kDataBufferSize);
    for (uint32_t index = 0;; ++index) {
        std::string name;
        auto type = static_cast<CRegistry::KeyValueTypes>(0xFFFFFFFFu);
        uint32_t size = kDataBufferSize;
        std::fill(data.begin(), data.end(), 0);
        if (!registry.EnumerateValues(index, name, type, data.data(), size)) {
            if (registry.GetErrorCode() == reg::kErrorNoMoreItems) break;
            if (registry.GetErrorCode() == reg::kErrorMoreData) {
                // Too large for the buffer: skipped, and the listing goes on with the
                // next value instead of ending silently here.
                if (IsText(type) || type == static_cast<CRegistry::KeyValueTypes>(0xFFFFFFFFu))
                    complete = false;
                continue;
            }
            complete = false;
            break;
        }
        if (!IsText(type)) continue;
        if (size >= kLongestListed) {
            complete = false;
            continue;
        }
        const auto* text = reinterpret_cast<const char*>(data.data());
        values.push_back({name, std::string(text, strnlen(text, size))});
    }
    return complete;
}

std::string CRegistryHelper::KELMUserKey() { return "SOFTWARE\\Korvane Lumetrik"; }

namespace {

std::string ReadWindowsVersionValue(const char* valueName) {
    try {
        CRegistry registry;
        std::string value;
        if (registry.Connect(reg::HKEY_LOCAL_MACHINE) &&
            registry.Open("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                          CRegistry::permissionQueryValue) &&
            registry.GetStringValue(valueName, value))
            return value;
    } catch (...) {
    }
    return {};
}

} // namespace

std::string CRegistryHelper::GetRegisteredOwner() { return ReadWindowsVersionValue("RegisteredOwner"); }

std::string CRegistryHelper::GetRegisteredOrganization() {
    return ReadWindowsVersionValue("RegisteredOrganization");
}

} // namespace VEXA::KIV::WINGENERIC
