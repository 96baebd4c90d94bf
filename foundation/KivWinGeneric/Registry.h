#pragma once
// Registry access of the foundation library: CRegistry, a key object that reports every
// failure as false with the platform's error code, and CRegistryHelper, one-call reads
// and writes that throw CKivSuppException.

#include "foundation/KivGeneric/Binary.h"
#include "platform/registry/Registry.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace VEXA::KIV::WINGENERIC {

using platform::registry::HKEY;

class CRegistry {
public:
    enum CreateOptions : uint32_t {
        optionsNonVolatile = 0,
        optionsVolatile = 1,
        optionsBackupRestore = 4,
    };
    enum CreatePermissions : uint32_t {
        permissionQueryValue = 0x0001,
        permissionSetValue = 0x0002,
        permissionCreateSubKey = 0x0004,
        permissionEnumerateSubKeys = 0x0008,
        permissionNotify = 0x0010,
        permissionCreateLink = 0x0020,
        permissionRead = 0x20019,
        permissionWrite = 0x20006,
        permissionExecute = 0x20019,
        permissionReadWriteCreate = 0x2001F,
        permissionAllAccess = 0xF003F,
    };
    enum CreationDisposition : uint32_t {
        dispositionCreatedNewKey = 1,
        dispositionOpenedExistingKey = 2,
    };
    enum KeyValueTypes : uint32_t {
        typeNone = 0,
        typeString = 1,
        typeUnexpandedString = 2,
        typeBinary = 3,
        typeDoubleWord = 4,
        typeDoubleWordLittleEndian = 4,
        typeDoubleWordBigEndian = 5,
        typeSymbolicLink = 6,
        typeMultipleString = 7,
        typeResourceList = 8,
    };
    enum NotifyChangeFilter : uint32_t {
        notifyName = 0x1,
        notifyAttributes = 0x2,
        notifyLastSet = 0x4,
        notifySecurity = 0x8,
    };

    CRegistry();
    virtual ~CRegistry();
    // A second wrapper on the source's root and key, opened with all access; raises
    // code 30 when it cannot connect or open.
    CRegistry(const CRegistry& source);
    CRegistry& operator=(const CRegistry&) = delete;

    bool Connect(HKEY rootKey, const char* machineName = nullptr);
    bool Close();
    bool Create(const char* subKey, const char* keyClass = nullptr,
                CreateOptions options = optionsNonVolatile,
                CreatePermissions permissions = permissionAllAccess,
                const void* securityAttributes = nullptr,
                CreationDisposition* disposition = nullptr);
    bool Open(const char* subKey, CreatePermissions permissions = permissionAllAccess);
    bool QueryInfo();
    bool QueryValue(const char* name, KeyValueTypes& type, uint8_t* data, uint32_t& size);
    bool GetStringValue(const char* name, std::string& value);
    bool GetDoubleWordValue(const char* name, uint32_t& value);
    bool GetValue(const char* name, uint32_t& value) { return GetDoubleWordValue(name, value); }
    bool GetValue(const char* name, std::string& value) { return GetStringValue(name, value); }
    bool SetValue(const char* name, KeyValueTypes type, const uint8_t* data, uint32_t size);
    bool SetValue(const char* name, uint32_t value) { return SetDoubleWordValue(name, value); }
    bool SetDoubleWordValue(const char* name, uint32_t value);
    bool SetStringValue(const char* name, const std::string& value);
    bool EnumerateValues(uint32_t index, std::string& name, KeyValueTypes& type, uint8_t* data,
                         uint32_t& size);
    bool DeleteValue(const char* name);

    // Opens the stored key path + "\" + subPath from the root; raises code 30 on failure.
    void AppendToKeyAndOpen(const char* subPath,
                            CreatePermissions permissions = permissionAllAccess);
    // Deletes a key with all its sub-keys: a plain name below the open key, a path
    // "A\B\C" below the root, leaving "A\B" open.
    bool DeleteKey(const char* name);
    bool EnumerateKeys(uint32_t index, std::string& name, std::string& keyClass);
    bool Flush();
    // Binary and multi-string reads use a buffer of the longest value data the key had
    // when it was opened: a value grown since then answers 234.
    bool GetBinaryValue(const char* name, std::vector<uint8_t>& bytes);
    bool SetBinaryValue(const char* name, const std::vector<uint8_t>& bytes);
    bool GetStringArrayValue(const char* name, std::vector<std::string>& strings);
    // An empty string would end the list when read back, so a list holding one is
    // refused with 87 and nothing is written.
    bool SetStringArrayValue(const char* name, const std::vector<std::string>& strings);
    bool GetValue(const char* name, std::vector<uint8_t>& bytes);
    bool GetValue(const char* name, std::vector<std::string>& strings);
    bool SetValue(const char* name, const std::vector<uint8_t>& bytes);
    bool SetValue(const char* name, const std::vector<std::string>& strings);
    bool SetValue(const char* name, const std::string& value);

    // The store keeps no hive files, security descriptors or change notifications: after
    // the argument checks these answer 50 (not supported).
    bool GetSecurity(uint32_t information, void* descriptor, uint32_t& size);
    bool SetSecurity(uint32_t information, const void* descriptor);
    bool NotifyChange(void* event, NotifyChangeFilter filter, bool watchSubtree, bool asynchronous);
    bool Load(const char* subKey, const char* file);
    bool UnLoad(const char* subKey);
    bool Save(const char* file, const void* securityAttributes = nullptr);
    bool Restore(const char* file, uint32_t flags = 0);
    bool Replace(const char* subKey, const char* newFile, const char* oldFile);

    int32_t GetErrorCode() const { return m_ErrorCode; }
    const std::string& GetClassName() const { return m_ClassName; }
    const std::string& GetComputerName() const { return m_ComputerName; }
    const std::string& GetKeyName() const { return m_KeyName; }
    const std::string& GetRegistryName() const { return m_RegistryName; }
    void GetClassName(std::string& out) const { out = m_ClassName; }
    void GetComputerName(std::string& out) const { out = m_ComputerName; }
    void GetKeyName(std::string& out) const { out = m_KeyName; }
    void GetRegistryName(std::string& out) const { out = m_RegistryName; }
    bool IsLocal() const { return m_bLocal; }
    uint32_t GetNumberOfSubkeys() const { return m_NumberOfSubKeys; }
    uint32_t GetNumberOfSubKeys() const { return m_NumberOfSubKeys; }
    uint32_t GetNumberOfValues() const { return m_NumberOfValues; }
    uint32_t GetLongestSubKeyNameLength() const { return m_LongestSubKeyNameLength; }
    uint32_t GetLongestClassNameLength() const { return m_LongestClassNameLength; }
    uint32_t GetLongestValueNameLength() const { return m_LongestValueNameLength; }
    uint32_t GetLongestValueDataLength() const { return m_LongestValueDataLength; }
    uint32_t GetSecurityDescriptorLength() const { return m_SecurityDescriptorLength; }
    uint64_t GetLastWriteTime() const { return m_LastWriteTime; }

private:
    void m_Initialize();
    int32_t DeleteKeyBelow(HKEY parent, const std::string& name);
    bool ReadSizedValue(const char* name, std::vector<uint8_t>& data);
    bool Unsupported(std::initializer_list<const void*> required);
    template <class F> bool Call(F&& body);

    HKEY m_KeyHandle;
    HKEY m_RegistryHandle;
    int32_t m_ErrorCode;
    std::string m_ClassName;
    bool m_bLocal;
    std::string m_ComputerName;
    HKEY m_RootKey;
    std::string m_KeyName;
    std::string m_RegistryName;
    uint32_t m_NumberOfSubKeys;
    uint32_t m_NumberOfValues;
    uint32_t m_LongestSubKeyNameLength;
    uint32_t m_LongestClassNameLength;
    uint32_t m_LongestValueNameLength;
    uint32_t m_LongestValueDataLength;
    uint32_t m_SecurityDescriptorLength;
    uint64_t m_LastWriteTime;
};

class CRegistryHelper {
public:
    // The root a call works below; a value not listed selects HKEY_LOCAL_MACHINE.
    enum regtype : int32_t {
        eLocalMachine = 0,
        eCurrentUser = 1,
        eClassesRoot = 2,
        ePerformanceData = 3,
        eUsers = 4,
        eCurrentConfig = 5,
        eDynData = 6,
    };

    struct NameValuePair {
        std::string name;
        std::string value;
    };
    using NameValuePairs = std::vector<NameValuePair>;

    static std::string GetStringValue(regtype root, const std::string& keyPath,
                                      const std::string& valueName, const std::string& defaultValue,
                                      bool writeDefault);
    static void SetStringValue(regtype root, const std::string& keyPath,
                               const std::string& valueName, const std::string& value);
    static uint32_t GetNumValue(regtype root, const std::string& keyPath,
                                const std::string& valueName, uint32_t defaultValue,
                                bool writeDefault);
    static void SetNumValue(regtype root, const std::string& keyPath, const std::string& valueName,
                            uint32_t value);
    static bool GetListOfStringValues(regtype root, const std::string& keyPath,
                                      NameValuePairs& values);
    // "SOFTWARE\Korvane Lumetrik", used below HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER.
    static std::string KELMUserKey();
    // The same text, named for callers below HKEY_LOCAL_MACHINE; they append their own
    // sub-key with a leading backslash ("\\Locations").
    static const std::string KELMLocalKey();
    static std::string GetRegisteredOwner();
    static std::string GetRegisteredOrganization();

    // Presence tests: false for a regtype outside 0 to 6 and for any failed step; they
    // never raise.
    static bool HasPart(int32_t root);
    static bool HasKey(int32_t root, const std::string& keyPath);
    static bool HasValue(int32_t root, const std::string& keyPath, const std::string& valueName);
    // Reads without a default: a missing root, key or value raises code 30, 32 or 33.
    static std::string GetStringValue(regtype root, const std::string& keyPath,
                                      const std::string& valueName);
    static uint32_t GetNumValue(regtype root, const std::string& keyPath,
                                const std::string& valueName);
    static GENERIC::CBinary GetBinaryValue(regtype root, const std::string& keyPath,
                                           const std::string& valueName);
    // Creates the key when needed.
    static void SetBinaryValue(regtype root, const std::string& keyPath,
                               const std::string& valueName, const GENERIC::CBinary& bytes);

    static HKEY RootOf(regtype root);
};

} // namespace VEXA::KIV::WINGENERIC
