// The class store over the suite's registry: HKEY_CLASSES_ROOT of the machine hive.

#include <vector>

#include "platform/com/ClassStore.h"
#include "platform/registry/Registry.h"

namespace platform::com {

namespace {

namespace reg = platform::registry;

// Owns one open key and closes it at the end of the scope. Copying is disabled because two owners
// would close the same key twice.
class KeyHandle {
public:
    KeyHandle() = default;
    ~KeyHandle() {
        if (key_)
            reg::CloseKey(key_);
    }
    KeyHandle(const KeyHandle&) = delete;
    KeyHandle& operator=(const KeyHandle&) = delete;
    // Receives the key from an open or create call. It does not close a key already held, so use
    // each handle for one call.
    reg::HKEY* Put() { return &key_; }
    reg::HKEY Get() const { return key_; }

private:
    reg::HKEY key_ = nullptr;
};

// Deletes depth first, subkeys before the key itself. A key that does not exist counts as deleted;
// a failure stops the work, and subkeys removed before it stay removed.
bool DeleteKeyTree(reg::HKEY parent, const std::string& name) {
    {
        KeyHandle key;
        const int32_t rc = reg::OpenKey(parent, name.c_str(), reg::KEY_ALL_ACCESS, key.Put());
        if (rc == reg::kErrorFileNotFound)
            return true;
        if (rc != reg::kErrorSuccess)
            return false;
        for (;;) {
            char child[reg::kMaxKeyNameLength + 1];
            uint32_t length = sizeof(child);
            // The index stays 0 because each round deletes the child it found and the next one
            // moves up: of a, b and c, the rounds see a, then b, then c.
            const int32_t e = reg::EnumKey(key.Get(), 0, child, &length, nullptr, nullptr, nullptr);
            if (e == reg::kErrorNoMoreItems)
                break;
            if (e != reg::kErrorSuccess || !DeleteKeyTree(key.Get(), child))
                return false;
        }
    }
    const int32_t rc = reg::DeleteKey(parent, name.c_str());
    return rc == reg::kErrorSuccess || rc == reg::kErrorFileNotFound;
}

// Keeps no state: each call opens its own key and closes it on return, and registry error codes
// are reduced to nullopt or false.
class RegistryClassStore final : public IClassStore {
public:
    // Asks for the type and size first, then reads into a buffer of that size. An empty string is
    // a valid result, distinct from nullopt for a missing or non-string value. REG_EXPAND_SZ text
    // is returned unexpanded.
    std::optional<std::string> ReadString(const std::string& key,
                                          const std::string& value) override {
        KeyHandle k;
        if (reg::OpenKey(reg::HKEY_CLASSES_ROOT, key.c_str(), reg::KEY_READ, k.Put()) !=
            reg::kErrorSuccess)
            return std::nullopt;
        uint32_t type = 0, size = 0;
        if (reg::QueryValue(k.Get(), value.c_str(), &type, nullptr, &size) != reg::kErrorSuccess)
            return std::nullopt;
        if (type != reg::REG_SZ && type != reg::REG_EXPAND_SZ)
            return std::nullopt;
        std::vector<uint8_t> data(size);
        if (size && reg::QueryValue(k.Get(), value.c_str(), &type, data.data(), &size) !=
                        reg::kErrorSuccess)
            return std::nullopt;
        std::string text(data.begin(), data.begin() + size);
        // Stored strings usually include their terminator: "abc" written by WriteString occupies 4
        // bytes and comes back as 3 characters.
        while (!text.empty() && text.back() == '\0')
            text.pop_back();
        return text;
    }

    bool CreateKey(const std::string& key) override {
        KeyHandle k;
        return reg::CreateKey(reg::HKEY_CLASSES_ROOT, key.c_str(), nullptr,
                              reg::REG_OPTION_NON_VOLATILE, reg::KEY_ALL_ACCESS, k.Put(),
                              nullptr) == reg::kErrorSuccess;
    }

    // Goes through CreateKey rather than OpenKey, so the key need not exist beforehand.
    bool WriteString(const std::string& key, const std::string& value,
                     const std::string& data) override {
        KeyHandle k;
        if (reg::CreateKey(reg::HKEY_CLASSES_ROOT, key.c_str(), nullptr,
                           reg::REG_OPTION_NON_VOLATILE, reg::KEY_ALL_ACCESS, k.Put(),
                           nullptr) != reg::kErrorSuccess)
            return false;
        // The size counts the terminating null, which c_str() guarantees is there.
        return reg::SetValue(k.Get(), value.c_str(), reg::REG_SZ,
                             reinterpret_cast<const uint8_t*>(data.c_str()),
                             static_cast<uint32_t>(data.size() + 1)) == reg::kErrorSuccess;
    }

    bool DeleteTree(const std::string& key) override {
        return DeleteKeyTree(reg::HKEY_CLASSES_ROOT, key);
    }
};

} // namespace

std::shared_ptr<IClassStore> MakeRegistryClassStore() {
    return std::make_shared<RegistryClassStore>();
}

} // namespace platform::com
