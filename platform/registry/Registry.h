#pragma once
// The registry of the suite: hives kept in SQLite databases that several programs read
// and write at once.
//
// HKEY_LOCAL_MACHINE and HKEY_CLASSES_ROOT (= HKEY_LOCAL_MACHINE\Software\Classes) live
// in the machine hive ("machine.db"), HKEY_CURRENT_USER in the user hive ("user.db"),
// both in the folder HiveFolder() names. The databases run in WAL mode, so readers never
// wait for a writer, and every change is one transaction committed before the call
// returns: a process that dies after a successful write loses nothing.
//
// The calls follow the semantics of the original platform's registry functions: key and
// value names compare ignoring ASCII case and keep the case they were created with;
// sub-keys enumerate in case-insensitive name order, values in creation order
// (overwriting a value keeps its place); results are Win32 error codes. A hive whose
// file carries no write permission bit for the caller is read-only: reads work, writes
// and opens that ask for write access answer 5. The other predefined roots (users,
// current configuration, performance and dynamic data) answer 6.
//
// A process that forks must not use the registry in the child without exec (SQLite
// connections do not survive fork); programs are started with posix_spawn anyway.

#include <cstdint>
#include <string>

namespace platform::registry {

struct KeyObject;
using HKEY = KeyObject*;

// The predefined roots. They need no opening and closing them does nothing.
inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(uintptr_t{0x80000000u});
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(uintptr_t{0x80000001u});
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(uintptr_t{0x80000002u});
inline HKEY const HKEY_USERS = reinterpret_cast<HKEY>(uintptr_t{0x80000003u});
inline HKEY const HKEY_PERFORMANCE_DATA = reinterpret_cast<HKEY>(uintptr_t{0x80000004u});
inline HKEY const HKEY_CURRENT_CONFIG = reinterpret_cast<HKEY>(uintptr_t{0x80000005u});
inline HKEY const HKEY_DYN_DATA = reinterpret_cast<HKEY>(uintptr_t{0x80000006u});

// Access rights.
inline constexpr uint32_t KEY_QUERY_VALUE = 0x0001;
inline constexpr uint32_t KEY_SET_VALUE = 0x0002;
inline constexpr uint32_t KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr uint32_t KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr uint32_t KEY_NOTIFY = 0x0010;
inline constexpr uint32_t KEY_CREATE_LINK = 0x0020;
inline constexpr uint32_t KEY_DELETE = 0x00010000;
inline constexpr uint32_t KEY_READ_CONTROL = 0x00020000;
inline constexpr uint32_t KEY_WRITE_DAC = 0x00040000;
inline constexpr uint32_t KEY_WRITE_OWNER = 0x00080000;
inline constexpr uint32_t KEY_READ = 0x00020019;
inline constexpr uint32_t KEY_WRITE = 0x00020006;
inline constexpr uint32_t KEY_ALL_ACCESS = 0x000F003F;

// Value types.
inline constexpr uint32_t REG_NONE = 0;
inline constexpr uint32_t REG_SZ = 1;
inline constexpr uint32_t REG_EXPAND_SZ = 2;
inline constexpr uint32_t REG_BINARY = 3;
inline constexpr uint32_t REG_DWORD = 4;
inline constexpr uint32_t REG_MULTI_SZ = 7;

// Key-creation options and dispositions.
inline constexpr uint32_t REG_OPTION_NON_VOLATILE = 0;
inline constexpr uint32_t REG_CREATED_NEW_KEY = 1;
inline constexpr uint32_t REG_OPENED_EXISTING_KEY = 2;

// Win32 error codes the calls answer.
inline constexpr int32_t kErrorSuccess = 0;
inline constexpr int32_t kErrorFileNotFound = 2;
inline constexpr int32_t kErrorAccessDenied = 5;
inline constexpr int32_t kErrorInvalidHandle = 6;
inline constexpr int32_t kErrorInvalidData = 13;
inline constexpr int32_t kErrorBadNetPath = 53;
inline constexpr int32_t kErrorInvalidParameter = 87;
inline constexpr int32_t kErrorBadPathname = 161;
inline constexpr int32_t kErrorMoreData = 234;
inline constexpr int32_t kErrorNoMoreItems = 259;
inline constexpr int32_t kErrorRegistryCorrupt = 1015;
inline constexpr int32_t kErrorRegistryIoFailed = 1016;
inline constexpr int32_t kErrorKeyDeleted = 1018;

// Longest key-name component and value name, in bytes.
inline constexpr uint32_t kMaxKeyNameLength = 255;
inline constexpr uint32_t kMaxValueNameLength = 16383;

// The hive folder: $KORVANE_REGISTRY_DIR when set, else
// ${XDG_CONFIG_HOME:-$HOME/.config}/korvane-lumetrik. Read at every call, so a test
// that points the variable elsewhere gets fresh hives.
std::string HiveFolder();

// Connects to a root of the local machine (machine null, empty or this host's name);
// a handle for HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER or HKEY_CLASSES_ROOT, 6 for the
// other roots, 53 for another machine.
int32_t ConnectRegistry(const char* machine, HKEY root, HKEY* result);

// Opens a sub-key ("A\B\C"; null or empty opens the key itself again). 2 when it does
// not exist, 161 for an empty component or a leading "\".
int32_t OpenKey(HKEY key, const char* subKey, uint32_t access, HKEY* result);

// Opens the sub-key or creates it with every missing level. The class text is kept only
// for a key that is created. disposition (may be null) tells which happened.
int32_t CreateKey(HKEY key, const char* subKey, const char* keyClass, uint32_t options,
                  uint32_t access, HKEY* result, uint32_t* disposition);

int32_t CloseKey(HKEY key);

// Value name null or empty: the key's unnamed default value. Null data with a size asks
// for the size; a buffer that is too small answers 234 with the size needed.
int32_t QueryValue(HKEY key, const char* name, uint32_t* type, uint8_t* data, uint32_t* size);
int32_t SetValue(HKEY key, const char* name, uint32_t type, const uint8_t* data, uint32_t size);
int32_t DeleteValue(HKEY key, const char* name);

// Deletes a sub-key that has no sub-keys of its own (5 when it has), with its values.
int32_t DeleteKey(HKEY key, const char* subKey);

// Sub-key number index in case-insensitive name order. nameLength: in, the buffer's
// size in bytes with the terminating zero; out, the name's length without it. 259 past
// the last one, 234 when the name does not fit. keyClass/classLength/lastWrite may be
// null. lastWrite is a FILETIME (100 ns since 1601, UTC).
int32_t EnumKey(HKEY key, uint32_t index, char* name, uint32_t* nameLength, char* keyClass,
                uint32_t* classLength, uint64_t* lastWrite);

// Value number index in creation order; name as for EnumKey, data as for QueryValue.
// When only the data does not fit, the name, the type and the size needed are still
// returned with 234.
int32_t EnumValue(HKEY key, uint32_t index, char* name, uint32_t* nameLength, uint32_t* type,
                  uint8_t* data, uint32_t* dataSize);

struct KeyInfo {
    std::string keyClass;
    uint32_t subKeys = 0;
    uint32_t maxSubKeyLength = 0;
    uint32_t maxClassLength = 0;
    uint32_t values = 0;
    uint32_t maxValueNameLength = 0;
    uint32_t maxValueLength = 0;
    uint32_t securityDescriptorLength = 0;
    uint64_t lastWriteTime = 0; // FILETIME
};
int32_t QueryInfoKey(HKEY key, KeyInfo& info);

} // namespace platform::registry
