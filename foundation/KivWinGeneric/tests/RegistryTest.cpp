/*
 * Runs the registry helper and the key object against registry files kept in a temporary
 * directory, so no test sees values left by another. The static helper calls take a root, a key
 * path and a value name, and report failure by throwing a numbered exception; the key object
 * returns false and keeps an error code. Tests often write through one layer and read back through
 * the other, which shows what was really stored and not just what the helper returned. The cases
 * cover defaults, root mapping, size limits, refused writes, listing and the life cycle of a key
 * object.
 */
#include "foundation/KivWinGeneric/Registry.h"

#include "foundation/KivGeneric/KivException.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

namespace {

using namespace VEXA::KIV::WINGENERIC;
using VEXA::KIV::GENERIC::CKivSuppException;
namespace reg = platform::registry;
using H = CRegistryHelper;

class RegistryHelperTest : public ::testing::Test {
protected:
    // Declared before env, which takes its path: the directory exists when the variable is set,
    // and the variable is restored before the directory goes.
    suite::test::TempDir dir;
    suite::test::ScopedEnv env{"KORVANE_REGISTRY_DIR", dir.path()};
    const std::string key = H::KELMUserKey() + "\\Test";

    // Stores raw bytes under a type of the caller's choice, which the helper's string and number
    // setters don't offer. Nothing is appended, so a text must bring its own terminating zero. A
    // failed ASSERT only leaves this function; the calling test runs on.
    static void Put(HKEY root, const std::string& path, const char* name, uint32_t type,
                    const std::string& bytes) {
        CRegistry r;
        ASSERT_TRUE(r.Connect(root));
        ASSERT_TRUE(r.Create(path.c_str()));
        ASSERT_TRUE(r.SetValue(name, static_cast<CRegistry::KeyValueTypes>(type),
                               reinterpret_cast<const uint8_t*>(bytes.data()),
                               static_cast<uint32_t>(bytes.size())));
    }
    static bool Exists(HKEY root, const std::string& path, const char* name) {
        CRegistry r;
        uint8_t data[8];
        // A capacity of 0 makes a value with data answer "more data", which proves it is there
        // without reading it. That is why both codes count as found below.
        uint32_t size = 0;
        CRegistry::KeyValueTypes type;
        if (!r.Connect(root) || !r.Open(path.c_str(), CRegistry::permissionQueryValue))
            return false;
        r.QueryValue(name, type, data, size);
        return r.GetErrorCode() == reg::kErrorSuccess || r.GetErrorCode() == reg::kErrorMoreData;
    }
    // Gives the code of the exception the call throws, or -1 when it returns normally. On a throw,
    // text receives the message and the error text joined by "|", so one search covers both;
    // without a throw it keeps its old content.
    static int32_t ThrownCode(const std::function<void()>& call, std::string* text = nullptr) {
        try {
            call();
        } catch (const CKivSuppException& e) {
            if (text)
                *text = std::string(e.what()) + "|" + e.GetErrorText();
            return e.GetErrorCode();
        }
        return -1;
    }
};

TEST_F(RegistryHelperTest, ReadWithWriteDefaultCreatesTheValueAndReadingExistingNeverWrites) {
    // The key does not exist yet, so this first call has to create the key as well as the value.
    EXPECT_EQ(H::GetStringValue(H::eCurrentUser, key, "Zoom", "1 %", true), "1 %");
    EXPECT_EQ(H::GetNumValue(H::eCurrentUser, key, "Width", 190, true), 190u);
    EXPECT_EQ(H::GetStringValue(H::eCurrentUser, key, "NoWrite", "d", false), "d");
    EXPECT_FALSE(Exists(reg::HKEY_CURRENT_USER, key, "NoWrite"));

    // Reads through the key object, because the helper would also return "1 %" and 190 if it had
    // only echoed the defaults.
    CRegistry r;
    ASSERT_TRUE(r.Connect(reg::HKEY_CURRENT_USER));
    ASSERT_TRUE(r.Open(key.c_str(), CRegistry::permissionQueryValue));
    std::string text;
    uint32_t number = 0;
    ASSERT_TRUE(r.GetStringValue("Zoom", text));
    ASSERT_TRUE(r.GetDoubleWordValue("Width", number));
    EXPECT_EQ(text, "1 %");
    EXPECT_EQ(number, 190u);

    // Existing values are returned and left alone whatever the flag.
    H::SetStringValue(H::eCurrentUser, key, "Zoom", "5 %");
    EXPECT_EQ(H::GetStringValue(H::eCurrentUser, key, "Zoom", "1 %", true), "5 %");
    EXPECT_EQ(H::GetStringValue(H::eCurrentUser, key, "Zoom", "1 %", false), "5 %");
    H::SetNumValue(H::eCurrentUser, key, "Width", 7);
    EXPECT_EQ(H::GetNumValue(H::eCurrentUser, key, "Width", 190, true), 7u);
    EXPECT_EQ(H::GetStringValue(H::eCurrentUser, key, "Zoom", "", false), "5 %");
}

TEST_F(RegistryHelperTest, RootsOfTheRegtype) {
    // 9 lies outside the named roots used here and must behave as the local machine: the text is
    // found there, while the current user's key of the same path still gives its default.
    H::SetStringValue(static_cast<H::regtype>(9), key, "Where", "machine");
    EXPECT_EQ(H::GetStringValue(H::eLocalMachine, key, "Where", "", false), "machine");
    EXPECT_EQ(H::GetStringValue(H::eCurrentUser, key, "Where", "user?", false), "user?");
    // The empty value name addresses the unnamed value of the key. Writing below the classes root
    // must land in Software\Classes of the local machine, where the next read looks for it.
    H::SetStringValue(H::eClassesRoot, "Peakora.Application", "", "Peakora");
    EXPECT_EQ(H::GetStringValue(H::eLocalMachine, "Software\\Classes\\Peakora.Application", "", "",
                                false),
              "Peakora");
    // These roots are refused with code 30 for reading as well as writing; a read does not fall
    // back to its default.
    for (H::regtype root : {H::ePerformanceData, H::eUsers, H::eCurrentConfig, H::eDynData}) {
        EXPECT_EQ(ThrownCode([&] { H::GetStringValue(root, key, "X", "", false); }), 30);
        EXPECT_EQ(ThrownCode([&] { H::SetNumValue(root, key, "X", 1); }), 30);
    }
}

TEST_F(RegistryHelperTest, RefusedDefaultWriteStillGivesTheDefault) {
    // Besides giving a value to read later, this write makes sure that machine.db exists before
    // chmod changes it.
    H::SetStringValue(H::eLocalMachine, key, "Existing", "kept");
    ASSERT_EQ(chmod((dir / "machine.db").c_str(), 0444), 0);
    // The default is returned even though it can't be stored. The next line does the same for a
    // key that would first have to be created.
    EXPECT_EQ(H::GetStringValue(H::eLocalMachine, key, "Missing", "default", true), "default");
    EXPECT_EQ(H::GetNumValue(H::eLocalMachine, key + "\\New", "Missing", 4, true), 4u);
    EXPECT_EQ(H::GetStringValue(H::eLocalMachine, key, "Existing", "default", true), "kept");
    // An explicit write has no default to fall back on, so the same refusal is thrown here, as
    // code 31.
    EXPECT_EQ(ThrownCode([&] { H::SetStringValue(H::eLocalMachine, key, "Existing", "x"); }), 31);
    EXPECT_FALSE(Exists(reg::HKEY_LOCAL_MACHINE, key, "Missing"));
}

TEST_F(RegistryHelperTest, LongTextReadsAsMissingAndIsNotOverwritten) {
    // The limit is 2048 bytes with the terminating zero: 2047 characters + 1 = 2048 still fits,
    // 2048 + 1 = 2049 does not.
    const std::string fits(2047, 'a'), tooLong(2048, 'b');
    H::SetStringValue(H::eCurrentUser, key, "Fits", fits);
    H::SetStringValue(H::eCurrentUser, key, "TooLong", tooLong);
    EXPECT_EQ(H::GetStringValue(H::eCurrentUser, key, "Fits", "d", true), fits);
    // The write flag is set on purpose: a value that is present but too long gives the default,
    // yet must not be replaced by it.
    EXPECT_EQ(H::GetStringValue(H::eCurrentUser, key, "TooLong", "d", true), "d");
    // The stored value survives the read that could not take it.
    CRegistry r;
    ASSERT_TRUE(r.Connect(reg::HKEY_CURRENT_USER));
    ASSERT_TRUE(r.Open(key.c_str(), CRegistry::permissionQueryValue));
    std::vector<uint8_t> data(4096);
    // Goes in as the capacity of the buffer; 4096 leaves ample room for the 2049 bytes stored.
    uint32_t size = static_cast<uint32_t>(data.size());
    CRegistry::KeyValueTypes type;
    ASSERT_TRUE(r.QueryValue("TooLong", type, data.data(), size));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data.data())), tooLong);
}

TEST_F(RegistryHelperTest, ListOfStringValues) {
    // A number must not appear in the list. The explicit length 4 is needed because the literal
    // contains zeros, at which a plain string constructor would stop.
    Put(reg::HKEY_CURRENT_USER, key, "Count", reg::REG_DWORD, std::string("\x05\0\0\0", 4));
    H::SetStringValue(H::eCurrentUser, key, "First", "one");
    Put(reg::HKEY_CURRENT_USER, key, "Second", reg::REG_EXPAND_SZ, std::string("two\0", 4));
    // Starts with an unrelated pair to show that the call replaces the content of the list and
    // does not append to it.
    H::NameValuePairs pairs{{"stale", "x"}};
    EXPECT_TRUE(H::GetListOfStringValues(H::eCurrentUser, key, pairs));
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].name, "First");
    EXPECT_EQ(pairs[0].value, "one");
    EXPECT_EQ(pairs[1].name, "Second");
    EXPECT_EQ(pairs[1].value, "two");

    // Large values: a big binary has no effect; texts of 4999 bytes and more are skipped
    // and make the result false, and the listing goes on past a value too large for
    // the buffer.
    Put(reg::HKEY_CURRENT_USER, key, "BigBinary", reg::REG_BINARY, std::string(6000, 'x'));
    EXPECT_TRUE(H::GetListOfStringValues(H::eCurrentUser, key, pairs));
    // 4998 characters and the terminating zero make 4999 bytes, the smallest size that is skipped.
    // "Below" has one character less and is the largest that is kept.
    H::SetStringValue(H::eCurrentUser, key, "Edge", std::string(4998, 'e')); // 4999 bytes
    H::SetStringValue(H::eCurrentUser, key, "Huge", std::string(6000, 'h'));
    H::SetStringValue(H::eCurrentUser, key, "Last", "after");
    H::SetStringValue(H::eCurrentUser, key, "Below", std::string(4997, 'b')); // 4998 bytes
    // False means that the list is incomplete, not that it is empty: the texts that fit are still
    // delivered.
    EXPECT_FALSE(H::GetListOfStringValues(H::eCurrentUser, key, pairs));
    std::vector<std::string> names;
    for (const auto& p : pairs)
        names.push_back(p.name);
    // Values come in the order they were created. "Last" and "Below" follow the two skipped texts,
    // so an oversized value does not end the loop.
    EXPECT_EQ(names, (std::vector<std::string>{"First", "Second", "Last", "Below"}));
    EXPECT_EQ(pairs[3].value.size(), 4997u);

    // A key that does not exist is an error with code 32, unlike a key without texts.
    EXPECT_EQ(ThrownCode([&] { H::GetListOfStringValues(H::eCurrentUser, key + "\\None", pairs); }),
              32);
}

TEST_F(RegistryHelperTest, FailedWriteNamesTheValueButNeverItsContent) {
    // One character over the longest permitted name, which makes the write fail whatever the value
    // holds.
    const std::string badName(reg::kMaxValueNameLength + 1, 'N');
    std::string text;
    EXPECT_EQ(ThrownCode([&] { H::SetStringValue(H::eCurrentUser, key, badName, "s3cret-token"); },
                         &text),
              34);
    // Only the beginning of the name is compared. The message puts the key path directly after
    // "key", without a space.
    EXPECT_NE(text.find("CRegistryHelper: Cannot set value for key" + key + "\\NNN"),
              std::string::npos);
    EXPECT_EQ(text.find("s3cret"), std::string::npos);
    // text is filled anew by this call, so the search for the digits looks at the number's own
    // message and not at the earlier one.
    EXPECT_EQ(ThrownCode([&] { H::SetNumValue(H::eCurrentUser, key, badName, 123456); }, &text),
              34);
    EXPECT_EQ(text.find("123456"), std::string::npos);
}

TEST_F(RegistryHelperTest, RegisteredOwnerAndOrganization) {
    // Neither value exists yet; the result is an empty text and no exception.
    EXPECT_EQ(H::GetRegisteredOwner(), "");
    EXPECT_EQ(H::GetRegisteredOrganization(), "");
    H::SetStringValue(H::eLocalMachine, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                      "RegisteredOwner", "A. Person");
    EXPECT_EQ(H::GetRegisteredOwner(), "A. Person");
    // The key now exists but holds only the owner, so a single absent value must give an empty
    // text too.
    EXPECT_EQ(H::GetRegisteredOrganization(), "");
}

TEST_F(RegistryHelperTest, KeyObject) {
    CRegistry r;
    EXPECT_TRUE(r.Close()); // nothing connected
    // Connect itself turns down a root that is not supported, before any key is opened.
    EXPECT_FALSE(r.Connect(reg::HKEY_USERS));
    EXPECT_EQ(r.GetErrorCode(), reg::kErrorInvalidHandle);
    ASSERT_TRUE(r.Connect(reg::HKEY_LOCAL_MACHINE));
    EXPECT_EQ(r.GetRegistryName(), "HKEY_LOCAL_MACHINE");
    EXPECT_TRUE(r.IsLocal());
    EXPECT_FALSE(r.Open("SOFTWARE\\Missing", CRegistry::permissionQueryValue));
    EXPECT_EQ(r.GetErrorCode(), reg::kErrorFileNotFound);

    CRegistry::CreationDisposition disposition{};
    // The later checks depend on this key and its class name. The disposition tells a new key from
    // one that was already there.
    ASSERT_TRUE(r.Create("SOFTWARE\\K", "MyClass", CRegistry::optionsNonVolatile,
                         CRegistry::permissionAllAccess, nullptr, &disposition));
    EXPECT_EQ(disposition, CRegistry::dispositionCreatedNewKey);
    EXPECT_EQ(r.GetKeyName(), "SOFTWARE\\K");
    // A value that is no text, with no zero in it, reads as exactly its bytes.
    const std::string noZero(2048, 'A');
    ASSERT_TRUE(r.SetValue("Blob", CRegistry::typeBinary,
                           reinterpret_cast<const uint8_t*>(noZero.data()), 2048));
    // The size 2 leaves out the literal's terminating zero, so reading must end the text by the
    // stored length.
    ASSERT_TRUE(
        r.SetValue("Short", CRegistry::typeBinary, reinterpret_cast<const uint8_t*>("ab"), 2));
    ASSERT_TRUE(r.SetDoubleWordValue("Num", 42));
    std::string text;
    ASSERT_TRUE(r.GetStringValue("Blob", text));
    EXPECT_EQ(text, noZero);
    ASSERT_TRUE(r.GetStringValue("Short", text));
    EXPECT_EQ(text, "ab");
    // A null name is rejected as a parameter error and is not taken for the unnamed value.
    EXPECT_FALSE(r.GetStringValue(nullptr, text));
    EXPECT_EQ(r.GetErrorCode(), reg::kErrorInvalidParameter);
    // A failed read must empty the output, so that a caller who ignores the result does not go on
    // with an old text.
    text = "stale";
    EXPECT_FALSE(r.GetStringValue("Nothing", text));
    EXPECT_EQ(text, "");
    uint32_t n = 0;
    // The blob's 2048 bytes don't fit into the four of a number, hence "more data" and not a type
    // error.
    EXPECT_FALSE(r.GetDoubleWordValue("Blob", n));
    EXPECT_EQ(r.GetErrorCode(), reg::kErrorMoreData);

    // Opens again on the same object without a new Connect: the root stays connected when the key
    // changes. From here on the rights are for reading only.
    ASSERT_TRUE(r.Open("SOFTWARE\\K", CRegistry::permissionQueryValue));
    EXPECT_EQ(r.GetClassName(), "MyClass");
    // Blob, Short and Num. The longest name is "Short" with 5 characters, so the terminating zero
    // is not counted.
    EXPECT_EQ(r.GetNumberOfValues(), 3u);
    EXPECT_EQ(r.GetLongestValueDataLength(), 2048u);
    EXPECT_EQ(r.GetLongestValueNameLength(), 5u);
    EXPECT_FALSE(r.SetDoubleWordValue("Num", 1)); // opened for reading only
    EXPECT_EQ(r.GetErrorCode(), reg::kErrorAccessDenied);

    std::string name;
    CRegistry::KeyValueTypes type{};
    uint8_t data[4096];
    uint32_t size = sizeof data;
    // Indexes start at 0 and follow the order of creation, so 2 is "Num", the third value written.
    ASSERT_TRUE(r.EnumerateValues(2, name, type, data, size));
    EXPECT_EQ(name, "Num");
    EXPECT_EQ(type, CRegistry::typeDoubleWord);
    EXPECT_EQ(size, 4u);
    // size is capacity on entry and byte count on return. It now holds 4 and has to be reset
    // before each call.
    size = sizeof data;
    EXPECT_FALSE(r.EnumerateValues(3, name, type, data, size));
    EXPECT_EQ(r.GetErrorCode(), reg::kErrorNoMoreItems);

    // Brings back the write access that DeleteValue needs. Creating an existing key opens it and
    // keeps its values, as deleting "Num" shows.
    ASSERT_TRUE(r.Create("SOFTWARE\\K", nullptr, CRegistry::optionsNonVolatile,
                         CRegistry::permissionAllAccess, nullptr, &disposition));
    EXPECT_EQ(disposition, CRegistry::dispositionOpenedExistingKey);
    EXPECT_TRUE(r.DeleteValue("Num"));
    EXPECT_FALSE(r.DeleteValue("Num"));
    EXPECT_EQ(r.GetErrorCode(), reg::kErrorFileNotFound);
    EXPECT_TRUE(r.Close());
    EXPECT_EQ(r.GetRegistryName(), "");
}

} // namespace
