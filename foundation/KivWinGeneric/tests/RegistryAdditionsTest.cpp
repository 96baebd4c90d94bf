/*
 * Exercises CRegistry and CRegistryHelper against a registry store kept in a temporary directory.
 * The fixture points the store at that directory and offers one wrapper, r, which Opened connects,
 * creates and opens on a path below the current user's root. Tests write through one interface and
 * often read back through the other, so both must agree on paths and value formats. Since a
 * wrapper takes its counts and longest lengths when it opens a key, several tests open the key
 * again after writing.
 */
#include "foundation/KivWinGeneric/Registry.h"

#include "foundation/KivGeneric/KivException.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace VEXA::KIV::WINGENERIC;
using VEXA::KIV::GENERIC::CBinary;
using VEXA::KIV::GENERIC::CKivSuppException;
namespace reg = platform::registry;
using H = CRegistryHelper;
using Strings = std::vector<std::string>;
using Bytes = std::vector<uint8_t>;

// What a call raised. The defaults, -1 and an empty text, mean that nothing was raised, so a call
// that should fail but returns normally cannot match an expected code such as 30 or 33.
struct Thrown {
    int32_t code = -1;
    std::string text;
};

// Only CKivSuppException is turned into a result; another exception type leaves this function and
// fails the test in GoogleTest.
Thrown Catch(const std::function<void()>& call) {
    try {
        call();
    } catch (const CKivSuppException& e) {
        return {e.GetErrorCode(), e.GetErrorText()};
    }
    return {};
}

class RegistryAdditionsTest : public ::testing::Test {
protected:
    // Declared before env because env's initialiser takes its path, and members are built in
    // declaration order. The wrapper r comes last, so it is destroyed while both still exist.
    suite::test::TempDir dir;
    suite::test::ScopedEnv env{"KORVANE_REGISTRY_DIR", dir.path()};
    const std::string key = H::KELMUserKey() + "\\Additions";

    // A wrapper on the current user's key, created when missing, opened with all access.
    CRegistry& Opened(const std::string& path) {
        // These are EXPECT checks because the ASSERT forms return without a value, which does not
        // compile in a function that returns a reference. Each call hands back the same r, so a
        // second call in one test would move the earlier reference to the new key too.
        EXPECT_TRUE(r.Connect(reg::HKEY_CURRENT_USER));
        EXPECT_TRUE(r.Create(path.c_str()));
        EXPECT_TRUE(r.Open(path.c_str(), CRegistry::permissionAllAccess));
        return r;
    }
    static bool KeyExists(const std::string& path) { return H::HasKey(H::eCurrentUser, path); }
    CRegistry r;
};

TEST_F(RegistryAdditionsTest, PresenceTests) {
    // Roots 3 and 6 are in the enumeration yet not present in the store, while 7 and -1 lie
    // outside it. Both kinds must answer false.
    struct Case {
        int32_t root;
        bool part;
    } cases[] = {{0, true}, {1, true}, {2, true}, {3, false}, {6, false}, {7, false}, {-1, false}};
    for (const auto& c : cases)
        EXPECT_EQ(H::HasPart(c.root), c.part) << c.root;

    EXPECT_FALSE(H::HasKey(H::eCurrentUser, key));
    // The value is stored empty on purpose: HasValue has to report that it exists, not that it
    // holds text.
    H::SetStringValue(H::eCurrentUser, key, "Empty", "");
    H::SetNumValue(H::eCurrentUser, key, "Number", 3);
    EXPECT_TRUE(H::HasKey(H::eCurrentUser, key));
    EXPECT_FALSE(H::HasKey(7, key));
    // The same path below another root is a separate key, so the writes above must not show here.
    EXPECT_FALSE(H::HasKey(H::eLocalMachine, key));
    EXPECT_TRUE(H::HasValue(H::eCurrentUser, key, "Number"));
    EXPECT_TRUE(H::HasValue(H::eCurrentUser, key, "empty")); // names ignore case
    EXPECT_FALSE(H::HasValue(H::eCurrentUser, key, "Missing"));
    EXPECT_FALSE(H::HasValue(-1, key, "Number"));
}

TEST_F(RegistryAdditionsTest, GettersRaiseWithTheKeyAndValueNamed) {
    H::SetStringValue(H::eCurrentUser, key, "Text", "abc");
    H::SetNumValue(H::eCurrentUser, key, "Number", 42);
    EXPECT_EQ(H::GetStringValue(H::eCurrentUser, key, "Text"), "abc");
    EXPECT_EQ(H::GetNumValue(H::eCurrentUser, key, "Number"), 42u);

    const std::string missingValue = key + "\\Missing";
    // The code tells how far the call got: 30 for the root, 32 for the key, 33 for the value. The
    // text names the key path for 32, and the path with the value name appended for 33.
    struct Case {
        std::function<void()> call;
        int32_t code;
        std::string text;
    } cases[] = {
        {[&] { H::GetNumValue(H::eCurrentUser, key, "Missing"); }, 33,
         "CRegistryHelper: Cannot get value for key " + missingValue},
        {[&] { H::GetStringValue(H::eCurrentUser, key, "Missing"); }, 33,
         "CRegistryHelper: Cannot get value for key " + missingValue},
        {[&] { H::GetBinaryValue(H::eCurrentUser, key, "Missing"); }, 33,
         "CRegistryHelper: Cannot get value for key " + missingValue},
        // A text is no number: no default hides that either.
        {[&] { H::GetNumValue(H::eCurrentUser, key, "Text"); }, 33,
         "CRegistryHelper: Cannot get value for key " + key + "\\Text"},
        {[&] { H::GetNumValue(H::eCurrentUser, key + "\\Nope", "x"); }, 32,
         "CRegistryHelper: Cannot open key " + key + "\\Nope"},
        {[&] { H::GetStringValue(H::ePerformanceData, key, "x"); }, 30,
         "CRegistryHelper: Cannot connect to registry"},
    };
    for (const auto& c : cases) {
        const Thrown t = Catch(c.call);
        EXPECT_EQ(t.code, c.code) << c.text;
        EXPECT_EQ(t.text, c.text);
    }
}

TEST_F(RegistryAdditionsTest, SetBinaryValueCreatesTheKeyAndKeepsEveryByte) {
    const std::string deep = key + "\\New\\Deeper";
    // Zeros at the start and inside would cut the data short if any step handled it as text. The
    // path in deep also lacks two levels, New and Deeper, which one write has to create.
    const Bytes bytes = {0, 1, 0xFF, 0, 'a'};
    H::SetBinaryValue(H::eCurrentUser, deep, "Blob", CBinary(bytes));
    const CBinary back = H::GetBinaryValue(H::eCurrentUser, deep, "Blob");
    ASSERT_EQ(back.GetSize(), bytes.size());
    EXPECT_EQ(Bytes(back.GetData(), back.GetData() + back.GetSize()), bytes);

    // Zero bytes are a value in their own right: it is present and reads back with size 0, unlike
    // a missing value, which raises 33.
    H::SetBinaryValue(H::eCurrentUser, deep, "Nothing", CBinary());
    EXPECT_TRUE(H::HasValue(H::eCurrentUser, deep, "Nothing"));
    EXPECT_EQ(H::GetBinaryValue(H::eCurrentUser, deep, "Nothing").GetSize(), 0u);
}

TEST_F(RegistryAdditionsTest, DeleteKeyRemovesTheWholeTree) {
    // C has children on two levels, which the deletion must remove with it; Keep and A\C lie
    // beside that branch and must survive.
    for (const char* path : {"A\\B\\C\\D1", "A\\B\\C\\D2\\E", "A\\B\\Keep", "A\\C"}) {
        CRegistry w;
        ASSERT_TRUE(w.Connect(reg::HKEY_CURRENT_USER));
        ASSERT_TRUE(w.Create((key + "\\" + path).c_str()));
        ASSERT_TRUE(w.SetStringValue("v", "x"));
    }
    CRegistry& w = Opened(key);
    // A name with backslashes is taken from the root, so the full path is passed although w is
    // already open on key. Afterwards w stands on the parent, A\B.
    EXPECT_TRUE(w.DeleteKey((key + "\\A\\B\\C").c_str()));
    EXPECT_EQ(w.GetErrorCode(), 0);
    EXPECT_EQ(w.GetKeyName(), key + "\\A\\B");
    EXPECT_FALSE(KeyExists(key + "\\A\\B\\C"));
    EXPECT_TRUE(KeyExists(key + "\\A\\B\\Keep"));

    // A plain name is deleted below the open key, here A\B.
    EXPECT_TRUE(w.DeleteKey("Keep"));
    EXPECT_FALSE(KeyExists(key + "\\A\\B\\Keep"));
    EXPECT_TRUE(KeyExists(key + "\\A\\C"));

    EXPECT_FALSE(w.DeleteKey("Keep"));
    EXPECT_EQ(w.GetErrorCode(), reg::kErrorFileNotFound);
    EXPECT_FALSE(w.DeleteKey(nullptr));
    EXPECT_EQ(w.GetErrorCode(), reg::kErrorInvalidParameter);
    // A parent that does not open: false, and the wrapper is back on its key.
    EXPECT_FALSE(w.DeleteKey((key + "\\Nope\\X").c_str()));
    EXPECT_EQ(w.GetErrorCode(), reg::kErrorFileNotFound);
    EXPECT_EQ(w.GetKeyName(), key + "\\A\\B");
    // A write shows that the open key itself was restored, not just the name that GetKeyName
    // reports.
    EXPECT_TRUE(w.SetStringValue("still", "usable"));
}

TEST_F(RegistryAdditionsTest, MultiStringValues) {
    CRegistry& w = Opened(key);
    // An empty list is valid and reads back empty. The text in Zero is given its length, 3,
    // because building it from the literal alone would stop at the embedded zero.
    struct Case {
        const char* name;
        Strings written;
        bool accepted;
    } cases[] = {
        {"Three", {"x", "yy", "zzz"}, true},
        {"None", {}, true},
        // An empty string would end the list on reading: refused, nothing written.
        {"Gap", {"x", "", "y"}, false},
        {"Zero", {std::string("a\0b", 3)}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(w.SetStringArrayValue(c.name, c.written), c.accepted) << c.name;
        EXPECT_EQ(w.GetErrorCode(), c.accepted ? 0 : reg::kErrorInvalidParameter);
    }
    // The read buffer is sized from the longest value data seen at opening, and the key held no
    // values when Opened ran. Without this second opening the reads could answer 234.
    ASSERT_TRUE(w.Open(key.c_str(), CRegistry::permissionAllAccess)); // sizes of now
    for (const auto& c : cases) {
        // The old entry must be gone after a successful read, which shows that the list is
        // replaced rather than appended to.
        Strings read = {"stale"};
        EXPECT_EQ(w.GetStringArrayValue(c.name, read), c.accepted) << c.name;
        if (c.accepted) {
            EXPECT_EQ(read, c.written) << c.name;
        }
    }
    Strings unused;
    EXPECT_FALSE(w.GetValue(nullptr, unused)); // forwarders check the name first
    EXPECT_EQ(w.GetErrorCode(), reg::kErrorInvalidParameter);
}

TEST_F(RegistryAdditionsTest, ValuesWithoutTerminatorsEndAtTheirData) {
    CRegistry& w = Opened(key);
    // Stored by some other writer: a string of 2048 bytes with no zero, and a
    // multi-string without its final zeros.
    const std::string full(2048, 'q');
    ASSERT_TRUE(w.SetValue("Full", CRegistry::typeString,
                           reinterpret_cast<const uint8_t*>(full.data()), 2048));
    // The five bytes are a, b, zero, c, d. The zero ends "ab", and "cd" ends where the data does,
    // so two strings come back.
    const std::string cut = std::string("ab\0cd", 5);
    ASSERT_TRUE(w.SetValue("Cut", CRegistry::typeMultipleString,
                           reinterpret_cast<const uint8_t*>(cut.data()), 5));
    ASSERT_TRUE(
        w.SetValue("Bin", CRegistry::typeBinary, reinterpret_cast<const uint8_t*>("\1\2\3"), 3));
    ASSERT_TRUE(w.Open(key.c_str(), CRegistry::permissionAllAccess));
    std::string text;
    ASSERT_TRUE(w.GetStringValue("Full", text));
    EXPECT_EQ(text, full);
    // The text read accepts binary data and returns its three bytes as they are, whereas a number
    // read of a text value fails with 33.
    ASSERT_TRUE(w.GetStringValue("Bin", text));
    EXPECT_EQ(text, "\1\2\3");
    Strings strings;
    ASSERT_TRUE(w.GetStringArrayValue("Cut", strings));
    EXPECT_EQ(strings, (Strings{"ab", "cd"}));
    EXPECT_EQ(H::GetStringValue(H::eCurrentUser, key, "Full"), full);
}

TEST_F(RegistryAdditionsTest, BinaryValueGrownSinceOpeningAnswersMoreData) {
    CRegistry& w = Opened(key);
    ASSERT_TRUE(w.SetValue("Blob", Bytes{1, 2}));
    ASSERT_TRUE(w.Open(key.c_str(), CRegistry::permissionAllAccess));
    Bytes read;
    ASSERT_TRUE(w.GetValue("Blob", read));
    EXPECT_EQ(read, (Bytes{1, 2}));
    // Ten bytes of value 7 replace the two seen at opening. Writing does not refresh the
    // remembered length, so the next read offers a buffer of 2 bytes for 10 and fails, leaving the
    // caller's vector as it was.
    ASSERT_TRUE(w.SetBinaryValue("Blob", Bytes(10, 7)));
    EXPECT_FALSE(w.GetBinaryValue("Blob", read));
    EXPECT_EQ(w.GetErrorCode(), reg::kErrorMoreData);
    EXPECT_EQ(read, (Bytes{1, 2}));
}

TEST_F(RegistryAdditionsTest, CopyEnumerateAndAppend) {
    for (const char* sub : {"b", "A", "c"}) {
        CRegistry w;
        ASSERT_TRUE(w.Connect(reg::HKEY_CURRENT_USER));
        ASSERT_TRUE(w.Create((key + "\\" + sub).c_str(), sub[0] == 'A' ? "ClassA" : nullptr));
    }
    CRegistry& w = Opened(key);
    // The count is 3 because Opened opens the key after the loop has created the sub-keys.
    EXPECT_EQ(w.GetNumberOfSubkeys(), 3u);
    CRegistry copy(w);
    EXPECT_EQ(copy.GetKeyName(), key);
    std::string registryName;
    copy.GetRegistryName(registryName);
    EXPECT_EQ(registryName, "HKEY_CURRENT_USER");
    std::string name, keyClass;
    Strings names;
    for (uint32_t i = 0; copy.EnumerateKeys(i, name, keyClass); ++i)
        names.push_back(name + "/" + keyClass);
    // The loop stops on any failure, so this code is what proves it ran to the end of the list.
    // The names come back sorted, not in the creation order b, A, c.
    EXPECT_EQ(copy.GetErrorCode(), reg::kErrorNoMoreItems);
    EXPECT_EQ(names, (Strings{"A/ClassA", "b/", "c/"}));
    EXPECT_NE(copy.GetLastWriteTime(), 0u);
    EXPECT_TRUE(copy.Flush());

    // The path is added to the copy's own key. The source w stays on key, which the plain-name
    // deletion of Gone below relies on.
    copy.AppendToKeyAndOpen("A");
    EXPECT_EQ(copy.GetKeyName(), key + "\\A");
    const Thrown t = Catch([&] { copy.AppendToKeyAndOpen("Missing"); });
    EXPECT_EQ(t.code, 30);
    EXPECT_EQ(t.text, "CRegistryHelper: Cannot connect to registry");

    CRegistry unconnected;
    EXPECT_EQ(Catch([&] { CRegistry c(unconnected); }).code, 30);
    CRegistry gone;
    ASSERT_TRUE(gone.Connect(reg::HKEY_CURRENT_USER));
    ASSERT_TRUE(gone.Create((key + "\\Gone").c_str()));
    ASSERT_TRUE(w.DeleteKey("Gone"));
    // Copying opens the key again by name, so it raises once another wrapper has deleted that key,
    // even though gone still holds it open.
    EXPECT_EQ(Catch([&] { CRegistry c(gone); }).text,
              "CRegistryHelper: Cannot connect to registry");
    EXPECT_FALSE(gone.Flush());
}

TEST_F(RegistryAdditionsTest, OperationsTheStoreLacksAnswerTheirStatus) {
    CRegistry& w = Opened(key);
    char descriptor[16];
    uint32_t size = sizeof descriptor;
    // Arguments are checked before the operation is refused: a missing required pointer gives 87,
    // and complete arguments give 50. The null event in NotifyChange still gives 50, as the call
    // is not asynchronous.
    struct Case {
        const char* what;
        std::function<bool()> call;
        int32_t code;
    } cases[] = {
        {"Load", [&] { return w.Load("Hive", "/tmp/h"); }, 50},
        {"Load no file", [&] { return w.Load("Hive", nullptr); }, 87},
        {"UnLoad", [&] { return w.UnLoad(nullptr); }, 87},
        {"Save", [&] { return w.Save("/tmp/h"); }, 50},
        {"Restore", [&] { return w.Restore(nullptr); }, 87},
        {"Replace", [&] { return w.Replace("k", "n", nullptr); }, 87},
        {"GetSecurity", [&] { return w.GetSecurity(4, descriptor, size); }, 50},
        {"SetSecurity", [&] { return w.SetSecurity(4, nullptr); }, 87},
        {"NotifyChange",
         [&] { return w.NotifyChange(nullptr, CRegistry::notifyLastSet, true, false); }, 50},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(c.call()) << c.what;
        EXPECT_EQ(w.GetErrorCode(), c.code) << c.what;
    }
    // The refused calls must leave the key open and writable, and this write checks that.
    EXPECT_TRUE(w.SetStringValue("after", "fine"));
}

} // namespace

namespace {

TEST_F(RegistryAdditionsTest, MachineBaseKeyTakesASubKeyAfterOneBackslash) {
    EXPECT_EQ(H::KELMLocalKey(), "SOFTWARE\\Korvane Lumetrik");
    EXPECT_EQ(H::KELMLocalKey(), H::KELMUserKey());
    // A value stored below the machine root through the built path reads back there.
    H::SetStringValue(H::eLocalMachine, H::KELMLocalKey() + "\\Locations", "BuildingBlocks", "x");
    // The path is spelled out here instead of built, so a missing or doubled backslash in the
    // joined form would be noticed.
    EXPECT_TRUE(H::HasKey(H::eLocalMachine, "SOFTWARE\\Korvane Lumetrik\\Locations"));
}

} // namespace
