// WIN.INI entries of the user: the hive's value first, else what the locale says of the
// measuring system, else the default; texts read as numbers the way the system reads them.
#include "platform/registry/WinIni.h"

#include "platform/registry/Registry.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

using namespace platform::registry;

namespace {

class WinIniTest : public ::testing::Test {
protected:
    // Stores one entry for the test, or removes it when text is nullopt. The ASSERT inside leaves
    // only this helper on failure; the calling test goes on.
    void Put(const char* entry, const std::optional<std::string>& text, uint32_t type = REG_SZ) {
        HKEY key = nullptr;
        ASSERT_EQ(CreateKey(HKEY_CURRENT_USER, "Control Panel\\International", nullptr,
                            REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, &key, nullptr),
                  kErrorSuccess);
        if (!text) {
            DeleteValue(key, entry);
        } else if (type == REG_DWORD) {
            // The text must be a number here, since stoul throws on anything else.
            const uint32_t v = static_cast<uint32_t>(std::stoul(*text));
            SetValue(key, entry, REG_DWORD, reinterpret_cast<const uint8_t*>(&v), 4);
        } else {
            // The size counts the terminating zero, so "1" is stored as two bytes.
            SetValue(key, entry, type, reinterpret_cast<const uint8_t*>(text->c_str()),
                     static_cast<uint32_t>(text->size() + 1));
        }
        CloseKey(key);
    }
    // The directory must be declared before env, which is built from its path and is destroyed
    // first.
    suite::test::TempDir dir;
    suite::test::ScopedEnv env{"KORVANE_REGISTRY_DIR", dir.path()};
};

} // namespace

TEST_F(WinIniTest, TheProfileAnswersFirst) {
    struct Case {
        std::optional<std::string> text;
        uint32_t type;
        int32_t expected;
    };
    suite::test::ScopedEnv locale("LC_ALL", std::string("C")); // metric, were it asked
    // Reading skips a leading blank and stops at the first character that is no digit, so " 12abc"
    // gives 12. "abc" gives 0 and not the default -1, because the entry does exist.
    for (const Case& c :
         {Case{"1", REG_SZ, 1}, Case{"0", REG_SZ, 0}, Case{" 12abc", REG_SZ, 12},
          Case{"abc", REG_SZ, 0}, Case{"-3", REG_SZ, -3}, Case{"1", REG_DWORD, 1}}) {
        SCOPED_TRACE(*c.text);
        Put("iMeasure", c.text, c.type);
        EXPECT_EQ(GetWinIniProfileInt("intl", "iMeasure", -1), c.expected);
        // Section and entry names match in either case.
        EXPECT_EQ(GetWinIniProfileInt("INTL", "IMEASURE", -1), c.expected);
    }
    Put("sDecimal", std::string(","));
    EXPECT_EQ(GetWinIniProfileString("intl", "sDecimal", "."), ",");
}

TEST_F(WinIniTest, WithoutAnEntryTheLocaleOrTheDefaultAnswers) {
    {
        suite::test::ScopedEnv locale("LC_ALL", std::string("C"));
        EXPECT_EQ(GetWinIniProfileInt("intl", "iMeasure", -1), 0); // the C locale is metric
        Put("iMeasure", std::string("1"));
        EXPECT_EQ(GetWinIniProfileInt("intl", "iMeasure", -1), 1);
        // Removing the entry brings the locale's answer back; the 1 read before must not stick.
        Put("iMeasure", std::nullopt);
        EXPECT_EQ(GetWinIniProfileInt("intl", "iMeasure", -1), 0);
    }
    {
        // A locale the system does not have says nothing.
        suite::test::ScopedEnv locale("LC_ALL", std::string("xx_NOWHERE.UTF-8"));
        EXPECT_EQ(GetWinIniProfileInt("intl", "iMeasure", -1), -1);
    }
    // The locale answers for iMeasure in the section intl; another entry, or the same one under
    // another section, gets the caller's default.
    EXPECT_EQ(GetWinIniProfileInt("intl", "iCountry", 7), 7);
    EXPECT_EQ(GetWinIniProfileInt("windows", "iMeasure", 7), 7);
    EXPECT_EQ(GetWinIniProfileString("intl", "sList", "x"), "x");
}
