/*
 * Keeps keys and their string values in nested maps behind IClassStore. Public operations lock one
 * mutex and fold key and value names to upper case before they reach the map, so lookups ignore
 * ASCII case while the data stays as written. Keys are flat strings: creating a key does not add
 * its parents.
 */
#pragma once
// A class store in memory, for tests that must not touch a registry.

#include <map>
#include <mutex>

#include "platform/com/ClassStore.h"

namespace suite::test {

class MemoryClassStore final : public platform::com::IClassStore {
public:
    std::optional<std::string> ReadString(const std::string& key,
                                          const std::string& value) override {
        std::lock_guard lock(mutex_);
        auto k = keys_.find(Fold(key));
        if (k == keys_.end())
            return std::nullopt;
        auto v = k->second.find(Fold(value));
        if (v == k->second.end())
            return std::nullopt;
        return v->second;
    }
    bool CreateKey(const std::string& key) override {
        std::lock_guard lock(mutex_);
        // The index operator adds an empty key if there is none and leaves the values of an
        // existing key alone.
        keys_[Fold(key)];
        return true;
    }
    bool WriteString(const std::string& key, const std::string& value,
                     const std::string& data) override {
        std::lock_guard lock(mutex_);
        keys_[Fold(key)][Fold(value)] = data;
        return true;
    }
    bool DeleteTree(const std::string& key) override {
        std::lock_guard lock(mutex_);
        const std::string k = Fold(key);
        // The backslash in the prefix limits the match to real subkeys: deleting A\B also removes
        // A\B\C but keeps A\BC.
        for (auto it = keys_.begin(); it != keys_.end();)
            it = (it->first == k || it->first.rfind(k + "\\", 0) == 0) ? keys_.erase(it)
                                                                       : std::next(it);
        return true;
    }
    bool HasKey(const std::string& key) {
        std::lock_guard lock(mutex_);
        return keys_.count(Fold(key)) > 0;
    }

private:
    // Changes only a to z, so the bytes of UTF-8 sequences pass through unaltered.
    static std::string Fold(std::string s) {
        for (char& c : s)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 32);
        return s;
    }
    std::mutex mutex_;
    std::map<std::string, std::map<std::string, std::string>> keys_;
};

} // namespace suite::test
