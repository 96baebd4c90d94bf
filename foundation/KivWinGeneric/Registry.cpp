/*
 * Gives the programs access to the platform's local registry in two layers. A CRegistry holds one
 * root handle and at most one open key: Connect comes first, then Open or Create, then the work on
 * values and sub-keys. Its operations report success as a bool and leave the code of the last call
 * in m_ErrorCode, which decides what the caller does next. The readers and writers of
 * CRegistryHelper build a CRegistry for the length of one call, run those steps and let the
 * destructor close the handles. They turn a failure into a CKivSuppException, a default value or
 * false, depending on the function.
 */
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
// Room for a text read by CRegistry::GetStringValue, its terminating zero included, so 2047
// characters fit. A longer value fails the read with a code other than "not found", which keeps a
// default from being written over it.
constexpr uint32_t kStringBufferSize = 2048;
constexpr uint32_t kNameBufferSize = 2048;
constexpr uint32_t kComputerNameBufferSize = 260;
constexpr uint32_t kMaxClassName = 2047;
constexpr uint32_t kSubKeyNameBufferSize = 260;
constexpr int32_t kErrorNotEnoughMemory = 8;
constexpr int32_t kErrorNotSupported = 50;

// The name is only kept for information in m_RegistryName; a root that is not listed becomes
// "Unknown" and does not make Connect fail.
std::string RootName(HKEY root) {
    if (root == reg::HKEY_CLASSES_ROOT)
        return "HKEY_CLASSES_ROOT";
    if (root == reg::HKEY_CURRENT_USER)
        return "HKEY_CURRENT_USER";
    if (root == reg::HKEY_LOCAL_MACHINE)
        return "HKEY_LOCAL_MACHINE";
    if (root == reg::HKEY_USERS)
        return "HKEY_USERS";
    if (root == reg::HKEY_PERFORMANCE_DATA)
        return "HKEY_PERFORMANCE_DATA";
    if (root == reg::HKEY_CURRENT_CONFIG)
        return "HKEY_CURRENT_CONFIG";
    if (root == reg::HKEY_DYN_DATA)
        return "HKEY_DYN_DATA";
    return "Unknown";
}

std::string LocalComputerName() {
    // Zero-filled and offered one byte short, because gethostname need not terminate a name it had
    // to cut; the last byte stays zero in that case.
    char name[kComputerNameBufferSize] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

[[noreturn]] void Throw(CKivSuppException::EErrorCode code, const std::string& text) {
    throw CKivSuppException(code, text, "", -1);
}

// Lists of strings (REG_MULTI_SZ) do not count as text, so GetListOfStringValues leaves them out.
bool IsText(uint32_t type) {
    return type == reg::REG_SZ || type == reg::REG_EXPAND_SZ;
}

} // namespace

CRegistry::CRegistry() {
    m_Initialize();
}

CRegistry::~CRegistry() {
    // Close also closes the open key. It runs the platform calls through Call, which catches
    // exceptions, so none of theirs can leave the destructor.
    if (m_RegistryHandle)
        Close();
    m_Initialize();
}

// Resets the members without closing anything, so handles must be closed before this runs or they
// are lost.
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
        // An exception becomes an ordinary failure code, so callers need to look at the bool and
        // m_ErrorCode only.
        m_ErrorCode = kErrorExceptionInCall;
    }
    return m_ErrorCode == reg::kErrorSuccess;
}

// Classes root and current user serve as their own handle; the other roots go through
// ConnectRegistry. On failure only m_ErrorCode changes.
bool CRegistry::Connect(HKEY rootKey, const char* machineName) {
    HKEY handle = nullptr;
    bool ok;
    if (rootKey == reg::HKEY_CLASSES_ROOT || rootKey == reg::HKEY_CURRENT_USER) {
        handle = rootKey;
        // An empty successful call, made to replace an error code left from earlier work.
        ok = Call([] { return reg::kErrorSuccess; });
    } else {
        ok = Call([&] { return reg::ConnectRegistry(machineName, rootKey, &handle); });
    }
    if (!ok)
        return false;
    m_RegistryHandle = handle;
    // Only the local registry exists here; a machine name that reached this point
    // names this machine.
    m_bLocal = true;
    m_ComputerName = LocalComputerName();
    m_RootKey = rootKey;
    m_RegistryName = RootName(rootKey);
    return true;
}

// The key is closed before the root it was opened from. m_KeyHandle is emptied before the call, so
// a second Close after a failure goes on with the root instead of closing the same key twice.
bool CRegistry::Close() {
    if (m_KeyHandle) {
        HKEY key = m_KeyHandle;
        m_KeyHandle = nullptr;
        if (!Call([&] { return reg::CloseKey(key); }))
            return false;
    }
    if (m_RegistryHandle) {
        HKEY handle = m_RegistryHandle;
        if (!Call([&] { return reg::CloseKey(handle); }))
            return false;
        // Forgets the root as well, so Connect is needed before the object can be used again.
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
    // The old key is given up before the new one is tried: after a failed Create no key is open.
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
    // The counts and lengths are not read here, unlike in Open. ReadSizedValue needs them, so open
    // the key again before reading binary values or string lists.
    m_KeyHandle = key;
    m_KeyName = subKey;
    if (disposition)
        *disposition = static_cast<CreationDisposition>(result);
    return true;
}

// The path starts at the connected root, never at the key that is open now; AppendToKeyAndOpen is
// the way to go deeper from there. As in Create, the old key is closed first and is not restored
// when the new one cannot be opened.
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
    // The figures of a key can only be asked for with the query right. Reading them is part of
    // opening because ReadSizedValue takes its buffer size from them.
    if ((permissions & permissionQueryValue) && !QueryInfo())
        return false;
    m_KeyName = subKey;
    return true;
}

// A snapshot of the open key: values written afterwards do not change these members until the next
// QueryInfo or an Open with the query right.
bool CRegistry::QueryInfo() {
    reg::KeyInfo info;
    if (!Call([&] { return reg::QueryInfoKey(m_KeyHandle, info); }))
        return false;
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

// On entry size is the room in data, on return the byte count the platform reports. The type is
// handed back even when the call fails. Since data must not be null, a mere size query passes one
// spare byte with a size of 0, as HasValue does.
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

// Accepts a value of any type and reads its bytes as text: the six bytes of "ab", zero, "cd", zero
// give "ab". On failure the caller's string is emptied, not left as it was.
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

// The type found is not handed on. A caller that must be sure of a number uses the
// CRegistryHelper::GetNumValue without a default, which checks type and size. On failure value
// keeps its content.
bool CRegistry::GetDoubleWordValue(const char* name, uint32_t& value) {
    uint32_t word = 0;
    uint32_t size = sizeof word;
    KeyValueTypes type = typeNone;
    if (!QueryValue(name, type, reinterpret_cast<uint8_t*>(&word), size))
        return false;
    value = word;
    return true;
}

// Null data is refused even with a size of 0, so writers of empty values pass the address of a
// spare byte.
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
    // The terminating zero is part of the stored value: "abc" is written as 4 bytes.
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
    // The caller's type goes in with the call, so a marker put there survives when the platform
    // fails before it sets the type. GetListOfStringValues relies on this.
    uint32_t rawType = static_cast<uint32_t>(type);
    const bool ok = Call([&] {
        return reg::EnumValue(m_KeyHandle, index, nameBuffer, &nameLength, &rawType, data, &size);
    });
    type = static_cast<KeyValueTypes>(rawType);
    // EnumValue gives the length of the name, so the string is built from that count; on failure
    // the caller's name is left alone.
    if (ok)
        name.assign(nameBuffer, nameLength);
    return ok;
}

bool CRegistry::DeleteValue(const char* name) {
    if (!name) {
        m_ErrorCode = reg::kErrorInvalidParameter;
        return false;
    }
    return Call([&] { return reg::DeleteValue(m_KeyHandle, name); });
}

// The copy makes its own connection and opens the key itself. Sharing the source's handles would
// have both destructors close them. The key is opened with full access whatever rights the source
// had, so copying can throw where the source was opened for reading only.
CRegistry::CRegistry(const CRegistry& source) {
    m_Initialize();
    m_bLocal = source.m_bLocal;
    // Only the local registry exists here, so every source is connected locally.
    if (!Connect(source.m_RootKey))
        KIV_THROW(eRegistryConnect, "");
    if (!Open(source.m_KeyName.c_str(), permissionAllAccess))
        KIV_THROW(eRegistryConnect, "open");
}

void CRegistry::AppendToKeyAndOpen(const char* subPath, CreatePermissions permissions) {
    // m_KeyName holds the whole path below the root, which is what Open expects: on key "A" the
    // sub-path "B\C" opens "A\B\C", and that becomes the new m_KeyName.
    const std::string path = m_KeyName + "\\" + (subPath ? subPath : "");
    if (!subPath || !Open(path.c_str(), permissions))
        KIV_THROW(eRegistryConnect, "open");
}

// Depth first: the first sub-key is deleted until none is left, then the key itself.
int32_t CRegistry::DeleteKeyBelow(HKEY parent, const std::string& name) {
    HKEY key = nullptr;
    if (int32_t rc = reg::OpenKey(parent, name.c_str(), permissionAllAccess, &key))
        return rc;
    int32_t rc = reg::kErrorSuccess;
    for (;;) {
        char child[kSubKeyNameBufferSize] = {};
        uint32_t length = sizeof child;
        // The index stays 0 because each deletion moves the rest up. With sub-keys a and b, a goes
        // first, then b is at 0, then the call reports no more items; a rising index would skip b.
        rc = reg::EnumKey(key, 0, child, &length, nullptr, nullptr, nullptr);
        if (rc == reg::kErrorNoMoreItems) {
            rc = reg::kErrorSuccess;
            break;
        }
        if (rc)
            break;
        rc = DeleteKeyBelow(key, std::string(child, length));
        if (rc)
            break;
    }
    // The key's own handle is released before the key is deleted, and also when a sub-key could
    // not be. In that case the key stays, but the sub-keys deleted so far are gone.
    reg::CloseKey(key);
    if (rc)
        return rc;
    return reg::DeleteKey(parent, name.c_str());
}

// A plain name is deleted below the open key, or below the root when none is open. A path is taken
// from the root: for "A\B\C" the cut is at 3, "A\B" is opened and "C" is deleted below it. The
// object then stays on "A\B" and no longer on its former key.
bool CRegistry::DeleteKey(const char* name) {
    if (!name) {
        m_ErrorCode = reg::kErrorInvalidParameter;
        return false;
    }
    std::string leaf = name;
    const auto cut = leaf.rfind('\\');
    if (cut != std::string::npos) {
        const std::string saved = m_KeyName;
        if (!Open(leaf.substr(0, cut).c_str(), permissionAllAccess)) {
            // Back on the key it had, so that the wrapper stays usable.
            const int32_t failure = m_ErrorCode;
            m_KeyName = saved;
            Open(saved.c_str(), permissionAllAccess);
            // Reopening the former key has set a code of its own; the caller has to see why the
            // parent could not be opened.
            m_ErrorCode = failure;
            return false;
        }
        leaf.erase(0, cut + 1);
    }
    HKEY parent = m_KeyHandle ? m_KeyHandle : m_RegistryHandle;
    return Call([&] { return DeleteKeyBelow(parent, leaf); });
}

// Callers count index up from 0 until this gives false, then tell the end of the list from a real
// failure by kErrorNoMoreItems in the error code.
bool CRegistry::EnumerateKeys(uint32_t index, std::string& name, std::string& keyClass) {
    char nameBuffer[kNameBufferSize] = {};
    char classBuffer[kNameBufferSize] = {};
    uint32_t nameLength = sizeof nameBuffer;
    uint32_t classLength = sizeof classBuffer;
    uint64_t written = 0;
    if (!Call([&] {
            return reg::EnumKey(m_KeyHandle, index, nameBuffer, &nameLength, classBuffer,
                                &classLength, &written);
        }))
        return false;
    name.assign(nameBuffer, nameLength);
    keyClass.assign(classBuffer, classLength);
    // From here on the member holds the sub-key's time, not that of the open key, until QueryInfo
    // runs again.
    m_LastWriteTime = written;
    return true;
}

// Every change is committed when it is made; what is left is to tell a key that is
// still there from one that is gone.
bool CRegistry::Flush() {
    return Call([&] {
        reg::KeyInfo info;
        return reg::QueryInfoKey(m_KeyHandle, info);
    });
}

// Reads in one call with a buffer as long as the key's longest value, then cuts it to what was
// read: with a longest value of 100 bytes, a 12-byte value is read into 100 and resized to 12. The
// length dates from the last QueryInfo, so a longer value written since then needs the key opened
// again first.
bool CRegistry::ReadSizedValue(const char* name, std::vector<uint8_t>& data) {
    if (!name) {
        m_ErrorCode = reg::kErrorInvalidParameter;
        return false;
    }
    try {
        // This allocation is outside Call, so its failure is turned into an error code here.
        data.assign(m_LongestValueDataLength, 0);
    } catch (const std::bad_alloc&) {
        m_ErrorCode = kErrorNotEnoughMemory;
        return false;
    }
    // When the longest value has no bytes the vector is empty and its data pointer may be null;
    // this byte gives the platform a valid address while size stays 0.
    uint8_t none = 0;
    uint32_t size = m_LongestValueDataLength;
    uint32_t type = typeNone;
    if (!Call([&] {
            return reg::QueryValue(m_KeyHandle, name, &type, data.empty() ? &none : data.data(),
                                   &size);
        }))
        return false;
    data.resize(size);
    return true;
}

bool CRegistry::GetBinaryValue(const char* name, std::vector<uint8_t>& bytes) {
    // Read into a local first, so the caller's bytes stay as they were when the read fails.
    std::vector<uint8_t> data;
    if (!ReadSizedValue(name, data))
        return false;
    bytes = std::move(data);
    return true;
}

bool CRegistry::SetBinaryValue(const char* name, const std::vector<uint8_t>& bytes) {
    // An empty vector may have a null data pointer, which SetValue refuses; with this byte an
    // empty value can be written, with a size of 0.
    const uint8_t none = 0;
    return SetValue(name, typeBinary, bytes.empty() ? &none : bytes.data(),
                    static_cast<uint32_t>(bytes.size()));
}

bool CRegistry::GetStringArrayValue(const char* name, std::vector<std::string>& strings) {
    std::vector<uint8_t> data;
    if (!ReadSizedValue(name, data))
        return false;
    strings.clear();
    // Each string ends at its zero or at the end of the data read, whichever comes first.
    const auto* text = reinterpret_cast<const char*>(data.data());
    // For the bytes "ab", zero, "c", zero, zero the loop takes 2 characters at 0 and 1 at 3, and
    // stops at 5 on the empty string that ends the list. A last string without a zero moves the
    // position past the size, which ends the loop too.
    for (size_t at = 0; at < data.size();) {
        const size_t length = strnlen(text + at, data.size() - at);
        if (length == 0)
            break;
        strings.emplace_back(text + at, length);
        at += length + 1;
    }
    return true;
}

bool CRegistry::SetStringArrayValue(const char* name, const std::vector<std::string>& strings) {
    if (!name) {
        m_ErrorCode = reg::kErrorInvalidParameter;
        return false;
    }
    // The whole list is built before anything is written, so a refused string leaves the stored
    // value as it was.
    std::string buffer;
    for (const auto& s : strings) {
        // An empty string, or one with a zero inside, would end the list early on
        // reading: the value would come back shorter than it was written.
        if (s.empty() || s.find('\0') != std::string::npos) {
            m_ErrorCode = reg::kErrorInvalidParameter;
            return false;
        }
        buffer.append(s).push_back('\0');
    }
    // The closing zero ends the list: "ab" and "c" make 6 bytes, and an empty list is this single
    // zero, which reads back as no strings.
    buffer.push_back('\0');
    return SetValue(name, typeMultipleString, reinterpret_cast<const uint8_t*>(buffer.data()),
                    static_cast<uint32_t>(buffer.size()));
}

bool CRegistry::GetValue(const char* name, std::vector<uint8_t>& bytes) {
    if (!name) {
        m_ErrorCode = reg::kErrorInvalidParameter;
        return false;
    }
    return GetBinaryValue(name, bytes);
}

bool CRegistry::GetValue(const char* name, std::vector<std::string>& strings) {
    if (!name) {
        m_ErrorCode = reg::kErrorInvalidParameter;
        return false;
    }
    return GetStringArrayValue(name, strings);
}

// The SetValue overloads choose the stored type from the argument: bytes become typeBinary, a list
// of strings typeMultipleString and a single string typeString.
bool CRegistry::SetValue(const char* name, const std::vector<uint8_t>& bytes) {
    if (!name) {
        m_ErrorCode = reg::kErrorInvalidParameter;
        return false;
    }
    return SetBinaryValue(name, bytes);
}

bool CRegistry::SetValue(const char* name, const std::vector<std::string>& strings) {
    if (!name) {
        m_ErrorCode = reg::kErrorInvalidParameter;
        return false;
    }
    return SetStringArrayValue(name, strings);
}

bool CRegistry::SetValue(const char* name, const std::string& value) {
    if (!name) {
        m_ErrorCode = reg::kErrorInvalidParameter;
        return false;
    }
    return SetStringValue(name, value);
}

// Shared answer of the operations this registry does not offer. A null among the required
// arguments is reported first: Load with a null sub-key gives kErrorInvalidParameter, with both
// arguments set it gives 50. The result is false either way.
bool CRegistry::Unsupported(std::initializer_list<const void*> required) {
    for (const void* p : required) {
        if (!p) {
            m_ErrorCode = reg::kErrorInvalidParameter;
            return false;
        }
    }
    m_ErrorCode = kErrorNotSupported;
    return false;
}

bool CRegistry::GetSecurity(uint32_t, void* descriptor, uint32_t&) {
    return Unsupported({descriptor});
}
bool CRegistry::SetSecurity(uint32_t, const void* descriptor) {
    return Unsupported({descriptor});
}
// No argument is required, so the code is 50 for every call; a caller must not wait for a
// notification.
bool CRegistry::NotifyChange(void*, NotifyChangeFilter, bool, bool) {
    return Unsupported({});
}
bool CRegistry::Load(const char* subKey, const char* file) {
    return Unsupported({subKey, file});
}
bool CRegistry::UnLoad(const char* subKey) {
    return Unsupported({subKey});
}
bool CRegistry::Save(const char* file, const void*) {
    return Unsupported({file});
}
bool CRegistry::Restore(const char* file, uint32_t) {
    return Unsupported({file});
}
bool CRegistry::Replace(const char* subKey, const char* newFile, const char* oldFile) {
    return Unsupported({subKey, newFile, oldFile});
}

// ---------------------------------------------------------------------------------

HKEY CRegistryHelper::RootOf(regtype root) {
    switch (root) {
    case eCurrentUser:
        return reg::HKEY_CURRENT_USER;
    case eClassesRoot:
        return reg::HKEY_CLASSES_ROOT;
    case ePerformanceData:
        return reg::HKEY_PERFORMANCE_DATA;
    case eUsers:
        return reg::HKEY_USERS;
    case eCurrentConfig:
        return reg::HKEY_CURRENT_CONFIG;
    case eDynData:
        return reg::HKEY_DYN_DATA;
    // Takes eLocalMachine and also any number that is no regtype, which is why the functions that
    // accept a plain int32_t check it with IsRegtype first.
    default:
        return reg::HKEY_LOCAL_MACHINE;
    }
}

namespace {

void ConnectOrThrow(CRegistry& registry, CRegistryHelper::regtype root) {
    if (!registry.Connect(CRegistryHelper::RootOf(root)))
        Throw(CKivSuppException::eRegistryConnect, "");
}

// Steps shared by the writers: open the key for writing, creating it when needed.
void OpenForWriting(CRegistry& registry, CRegistryHelper::regtype root,
                    const std::string& keyPath) {
    ConnectOrThrow(registry, root);
    // Any failure to open leads on to Create, not only a missing key; if the key truly cannot be
    // reached, Create fails and raises the error.
    if (registry.Open(keyPath.c_str(), CRegistry::permissionReadWriteCreate))
        return;
    if (!registry.Create(keyPath.c_str(), nullptr, CRegistry::optionsNonVolatile,
                         CRegistry::permissionAllAccess))
        Throw(CKivSuppException::eRegistryCreateKey, keyPath);
    // Create does not read the key's figures, so the key is opened once more; the writer then has
    // it with the same rights whether it was new or not.
    if (!registry.Open(keyPath.c_str(), CRegistry::permissionReadWriteCreate))
        Throw(CKivSuppException::eRegistryOpenKey, keyPath);
}

// A missing key or value; a value that exists but cannot be read as asked is not
// missing, and a default written over it would destroy it.
bool IsMissing(int32_t code) {
    return code == reg::kErrorFileNotFound;
}

} // namespace

std::string CRegistryHelper::GetStringValue(regtype root, const std::string& keyPath,
                                            const std::string& valueName,
                                            const std::string& defaultValue, bool writeDefault) {
    // Only a failed connection raises here; a key or value that cannot be read gives the default.
    CRegistry registry;
    ConnectOrThrow(registry, root);
    std::string value;
    if (registry.Open(keyPath.c_str(), CRegistry::permissionQueryValue) &&
        registry.GetStringValue(valueName.c_str(), value))
        return value;
    // The code comes from whichever step failed, Open or the read. A text too long for the buffer
    // gives a different code than a missing one, so the default is returned but the stored text
    // stays.
    if (writeDefault && IsMissing(registry.GetErrorCode())) {
        try {
            // This also creates the key path when it is not there yet, since the writer goes
            // through OpenForWriting.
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
    // As with texts, the default is stored only for a missing key or value, and a failure to store
    // it is dropped because the caller gets the default anyway.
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

// Gives false when a text value was left out or the listing stopped early, so a caller can tell a
// full list from a partial one. A key that cannot be opened raises instead, and values then keeps
// its former content, as it is cleared only after the open.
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
        // A marker for "type not known": if it is still there after a value that did not fit, that
        // value might have been a text, and the list counts as incomplete.
        auto type = static_cast<CRegistry::KeyValueTypes>(0xFFFFFFFFu);
        // Set anew on each pass, because the call replaces the room with the length of the value
        // it read.
        uint32_t size = kDataBufferSize;
        std::fill(data.begin(), data.end(), 0);
        if (!registry.EnumerateValues(index, name, type, data.data(), size)) {
            if (registry.GetErrorCode() == reg::kErrorNoMoreItems)
                break;
            if (registry.GetErrorCode() == reg::kErrorMoreData) {
                // Too large for the buffer: skipped, and the listing goes on with the
                // next value instead of ending silently here.
                if (IsText(type) || type == static_cast<CRegistry::KeyValueTypes>(0xFFFFFFFFu))
                    complete = false;
                continue;
            }
            // Any other error ends the listing; going on could repeat the same error without end.
            complete = false;
            break;
        }
        // Numbers, binary data and string lists are passed over without making the list
        // incomplete.
        if (!IsText(type))
            continue;
        // A text of 4998 bytes is still listed; one of 4999 fits the buffer but is left out and
        // makes the result false.
        if (size >= kLongestListed) {
            complete = false;
            continue;
        }
        const auto* text = reinterpret_cast<const char*>(data.data());
        values.push_back({name, std::string(text, strnlen(text, size))});
    }
    return complete;
}

namespace {

// Checked before the cast to regtype: RootOf would turn an unknown number into the local machine
// and answer for the wrong root. HasKey with root 7 therefore gives false.
bool IsRegtype(int32_t root) {
    return root >= 0 && root <= 6;
}

// Connect and open for reading, raising code 30 or 32.
void OpenForReading(CRegistry& registry, CRegistryHelper::regtype root,
                    const std::string& keyPath) {
    ConnectOrThrow(registry, root);
    if (!registry.Open(keyPath.c_str(), CRegistry::permissionQueryValue))
        Throw(CKivSuppException::eRegistryOpenKey, keyPath);
}

} // namespace

bool CRegistryHelper::HasPart(int32_t root) {
    if (!IsRegtype(root))
        return false;
    CRegistry registry;
    return registry.Connect(RootOf(static_cast<regtype>(root)));
}

// False also covers a key that exists but cannot be opened for reading; nothing is raised for a
// failed connection or open.
bool CRegistryHelper::HasKey(int32_t root, const std::string& keyPath) {
    if (!IsRegtype(root))
        return false;
    CRegistry registry;
    return registry.Connect(RootOf(static_cast<regtype>(root))) &&
           registry.Open(keyPath.c_str(), CRegistry::permissionQueryValue);
}

bool CRegistryHelper::HasValue(int32_t root, const std::string& keyPath,
                               const std::string& valueName) {
    if (!IsRegtype(root))
        return false;
    CRegistry registry;
    if (!registry.Connect(RootOf(static_cast<regtype>(root))) ||
        !registry.Open(keyPath.c_str(), CRegistry::permissionQueryValue))
        return false;
    // A size query: a buffer of no room answers 234 for a value with data, 0 for one
    // without; both mean the value is there.
    uint8_t none = 0;
    uint32_t size = 0;
    CRegistry::KeyValueTypes type = CRegistry::typeNone;
    // The bool is not used, since it is false for a value with data when there is no room. The
    // error code tells that case from a missing value.
    registry.QueryValue(valueName.c_str(), type, &none, size);
    return registry.GetErrorCode() == reg::kErrorSuccess ||
           registry.GetErrorCode() == reg::kErrorMoreData;
}

// The overload without a default raises for a missing key or value, so an empty result means that
// an empty text is stored.
std::string CRegistryHelper::GetStringValue(regtype root, const std::string& keyPath,
                                            const std::string& valueName) {
    CRegistry registry;
    OpenForReading(registry, root, keyPath);
    std::string value;
    if (!registry.GetStringValue(valueName.c_str(), value))
        Throw(CKivSuppException::eRegistryGetValue, keyPath + "\\" + valueName);
    return value;
}

uint32_t CRegistryHelper::GetNumValue(regtype root, const std::string& keyPath,
                                      const std::string& valueName) {
    CRegistry registry;
    OpenForReading(registry, root, keyPath);
    uint32_t value = 0;
    uint32_t size = sizeof value;
    CRegistry::KeyValueTypes type = CRegistry::typeNone;
    // Type and size are both checked: four bytes stored as binary are refused here, though the
    // overload with a default would read them as a number.
    if (!registry.QueryValue(valueName.c_str(), type, reinterpret_cast<uint8_t*>(&value), size) ||
        type != CRegistry::typeDoubleWord || size != sizeof value)
        Throw(CKivSuppException::eRegistryGetValue, keyPath + "\\" + valueName);
    return value;
}

GENERIC::CBinary CRegistryHelper::GetBinaryValue(regtype root, const std::string& keyPath,
                                                 const std::string& valueName) {
    CRegistry registry;
    OpenForReading(registry, root, keyPath);
    std::vector<uint8_t> bytes;
    // Raises when the value cannot be read; its type is not checked, so a text comes back as its
    // raw bytes.
    if (!registry.GetBinaryValue(valueName.c_str(), bytes))
        Throw(CKivSuppException::eRegistryGetValue, keyPath + "\\" + valueName);
    return GENERIC::CBinary(bytes);
}

void CRegistryHelper::SetBinaryValue(regtype root, const std::string& keyPath,
                                     const std::string& valueName, const GENERIC::CBinary& bytes) {
    CRegistry registry;
    OpenForWriting(registry, root, keyPath);
    std::vector<uint8_t> copy;
    if (bytes.GetSize() > 0) // an empty buffer has no data to ask for
        copy.assign(bytes.GetData(), bytes.GetData() + bytes.GetSize());
    // The message gives the length in place of the content: three bytes read as "Binary of length
    // 3".
    if (!registry.SetBinaryValue(valueName.c_str(), copy))
        Throw(CKivSuppException::eRegistrySetValue,
              keyPath + "\\" + valueName + "=" +
                  platform::crt::Format("Binary of length %ld", static_cast<long>(copy.size())));
}

// A path without a root; the root is chosen by the caller. KELMLocalKey gives the same path, so a
// change here moves the settings under both roots.
std::string CRegistryHelper::KELMUserKey() {
    return "SOFTWARE\\Korvane Lumetrik";
}
const std::string CRegistryHelper::KELMLocalKey() {
    return KELMUserKey();
}

namespace {

// Gives an empty string for every failure, be it the connection, the key, the value or an
// exception, so the two functions below need no error handling. An empty result does not tell a
// missing value from an empty one.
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

std::string CRegistryHelper::GetRegisteredOwner() {
    return ReadWindowsVersionValue("RegisteredOwner");
}

std::string CRegistryHelper::GetRegisteredOrganization() {
    return ReadWindowsVersionValue("RegisteredOrganization");
}

} // namespace VEXA::KIV::WINGENERIC
