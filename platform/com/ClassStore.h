#pragma once
// The part of HKEY_CLASSES_ROOT that the object layer reads and writes: class keys
// (CLSID\{...} with ProgID, VersionIndependentProgID, LocalServer32, InprocServer32,
// TypeLib, Programmable, AppID) and ProgID keys (with CLSID and CurVer), as the suite's
// programs register themselves.
//
// Key paths are relative to HKEY_CLASSES_ROOT, "\"-separated, and compare ignoring case.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/Types.h"

namespace platform::com {

class IClassStore {
public:
    virtual ~IClassStore() = default;
    // A string value ("" names the key's default value); nothing when the key or the
    // value does not exist.
    virtual std::optional<std::string> ReadString(const std::string& key,
                                                  const std::string& value) = 0;
    // Creates the key with every missing level; false when it cannot be written.
    virtual bool CreateKey(const std::string& key) = 0;
    // Creates the key as needed and writes a string value.
    virtual bool WriteString(const std::string& key, const std::string& value,
                             const std::string& data) = 0;
    // Deletes the key with all its sub-keys; true also when it did not exist.
    virtual bool DeleteTree(const std::string& key) = 0;
};

// The store the layer uses: the registry's HKEY_CLASSES_ROOT unless one was set.
std::shared_ptr<IClassStore> GetClassStore();
// Replaces the store (null restores the default); returns the previous one.
std::shared_ptr<IClassStore> SetClassStore(std::shared_ptr<IClassStore> store);

// What one class writes, as a registration script does. Empty fields are not written.
struct ClassRegistration {
    CLSID clsid{};
    std::string description;              // default value of the class and ProgID keys
    std::string progId;                   // version-dependent, e.g. "Vexa.Peakora.Application.1"
    std::string versionIndependentProgId; // with CurVer = progId
    std::string localServer32;  // program path (a command line: a quoted path may take arguments)
    std::string inprocServer32; // shared-library path
    std::string threadingModel; // InprocServer32's ThreadingModel value
    std::string typeLib;        // "{LIBID}"
    std::string appId;          // "{APPID}"
    bool programmable = false;  // the empty "Programmable" key
};

// Writes the ProgID keys and the class key (the class key replaced whole, as
// "ForceRemove" does). REGDB_E_WRITEREGDB when the store refuses a write.
HRESULT RegisterClassEntries(IClassStore& store, const ClassRegistration& reg);
// Removes the class key and the ProgID keys that name this class.
HRESULT UnregisterClassEntries(IClassStore& store, const ClassRegistration& reg);
HRESULT RegisterClassEntries(const ClassRegistration& reg);
HRESULT UnregisterClassEntries(const ClassRegistration& reg);

// "CLSID\{...}".
std::string ClassKey(REFCLSID clsid);

} // namespace platform::com
