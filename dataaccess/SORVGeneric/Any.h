#pragma once
// A value whose type is known only at run time, with a validity flag. Parameters,
// definitions and enumeration values cross the data-access layer in it. A value is
// handed out only as the exact type it was stored with: an int is not a double.
//
// The value types are those the layer's formats carry (CAnyValueType below). In the
// 32-bit model the layer was written for, "unsigned long" is 32 bits: it is uint32_t
// here, so that a value keeps its width wherever it is stored or sent.

#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace VEXA::SORV {

// One value of an enumeration: its number and its text.
using EnumValue = std::pair<int, std::string>;
// The values of an enumeration by number.
using EnumMap = std::map<int, std::string>;

template <class T>
concept CAnyValueType =
    std::is_same_v<T, int> || std::is_same_v<T, uint32_t> || std::is_same_v<T, float> ||
    std::is_same_v<T, double> || std::is_same_v<T, bool> || std::is_same_v<T, std::string> ||
    std::is_same_v<T, EnumValue> || std::is_same_v<T, std::vector<int>> ||
    std::is_same_v<T, std::vector<float>> || std::is_same_v<T, std::vector<double>> ||
    std::is_same_v<T, std::vector<bool>> || std::is_same_v<T, std::vector<std::string>> ||
    std::is_same_v<T, std::vector<EnumValue>> || std::is_same_v<T, EnumMap>;

class CAny {
public:
    // The abstract holder of one value.
    class placeholder {
    public:
        virtual ~placeholder() = default;
        virtual const std::type_info& type() const = 0;
        virtual placeholder* clone() const = 0;
        // Same holder class and equal values (exact equality for reals).
        virtual bool IsEqual(const placeholder* other) const = 0;
    };

    template <class T> class holder : public placeholder {
    public:
        explicit holder(const T& value) : held(value) {}
        const std::type_info& type() const override { return typeid(T); }
        placeholder* clone() const override { return new holder(held); }
        bool IsEqual(const placeholder* other) const override {
            const auto* same = dynamic_cast<const holder*>(other);
            return same != nullptr && same->held == held;
        }
        T held;
    };

    CAny() = default;
    CAny(int value) : content(new holder<int>(value)), m_bValid(true) {}
    CAny(uint32_t value) : content(new holder<uint32_t>(value)), m_bValid(true) {}
    CAny(double value) : content(new holder<double>(value)), m_bValid(true) {}
    CAny(bool value) : content(new holder<bool>(value)), m_bValid(true) {}
    CAny(const std::string& value) : content(new holder<std::string>(value)), m_bValid(true) {}
    // A literal is a text, not a bool.
    CAny(const char* value) : CAny(std::string(value ? value : "")) {}
    CAny(const EnumValue& value) : content(new holder<EnumValue>(value)), m_bValid(true) {}
    CAny(const std::vector<int>& value)
        : content(new holder<std::vector<int>>(value)), m_bValid(true) {}
    CAny(const std::vector<double>& value)
        : content(new holder<std::vector<double>>(value)), m_bValid(true) {}
    CAny(const std::vector<std::string>& value)
        : content(new holder<std::vector<std::string>>(value)), m_bValid(true) {}

    CAny(const CAny& other)
        : content(other.content ? other.content->clone() : nullptr), m_bValid(other.m_bValid) {}
    CAny(CAny&& other) noexcept : content(other.content), m_bValid(other.m_bValid) {
        other.content = nullptr;
        other.m_bValid = false;
    }
    CAny& operator=(const CAny& other) {
        CAny(other).swap(*this);
        return *this;
    }
    CAny& operator=(CAny&& other) noexcept {
        CAny(std::move(other)).swap(*this);
        return *this;
    }
    virtual ~CAny() { delete content; }

    CAny& swap(CAny& other) noexcept {
        std::swap(content, other.content);
        std::swap(m_bValid, other.m_bValid);
        return *this;
    }

    // The held value's type; that of void when empty.
    const std::type_info& GetType() const { return content ? content->type() : typeid(void); }
    bool IsEmpty() const { return content == nullptr; }
    bool IsValid() const { return m_bValid; }

    template <CAnyValueType T> void SetValue(const T& value) {
        placeholder* fresh = new holder<T>(value);
        delete content;
        content = fresh;
        m_bValid = true;
    }
    void SetValue(const char* value) { SetValue(std::string(value ? value : "")); }
    // Keeps the value and marks it not valid: the empty value a description starts from.
    void Invalidate() { m_bValid = false; }

    // Exact type match: the value and the validity flag; otherwise T's empty value and
    // false. long is accepted and always answers false, since nothing stores one.
    template <class T>
    requires(CAnyValueType<T> || std::is_same_v<T, long>) bool GetValue(T& value) const {
        if (content && content->type() == typeid(T)) {
            value = static_cast<const holder<T>*>(content)->held;
            return m_bValid;
        }
        value = T();
        return false;
    }

    // Both empty, or holders of one class with equal values.
    bool IsEqual(const CAny& other) const {
        if (!content || !other.content)
            return content == other.content;
        return content->IsEqual(other.content);
    }

private:
    placeholder* content = nullptr;
    bool m_bValid = false;
};

} // namespace VEXA::SORV
