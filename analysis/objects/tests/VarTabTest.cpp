/*
 * Checks the variable table, its entries and the spectrum metadata through their interfaces: what
 * a read leaves in its out argument, which changes set the modified flag, and how deep a clone
 * goes. Modified flags are state shared by the steps of a case, so the cases call Reset before a
 * step whose effect on a flag is to be seen. CKnowingVarTab opens the table's protected typed
 * access to the tests, and ThrownCode turns a thrown CPELTException into a number that can be
 * compared.
 */
#include "analysis/objects/VarTab.h"
#include "analysis/objects/PELTException.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace VEXA::PELT;

namespace {

// The exception arrives by pointer, so its code is read before Delete gives the object up. A
// result of 0 means that f returned normally; an exception of another type passes through to the
// test framework.
uint32_t ThrownCode(const std::function<void()>& f) {
    try {
        f();
    } catch (CPELTException* e) {
        const auto code = static_cast<uint32_t>(e->GetCode());
        e->Delete();
        return code;
    }
    return 0;
}

bool Modified(const CPELTPtr<IObject>& o) {
    return CPELTPtr<IModified>(o)->IsModified();
}
void Reset(const CPELTPtr<IObject>& o) {
    CPELTPtr<IModified>(o)->ResetModified();
}

// The name goes in through the entry's IValueMap, under the same key the entry itself uses. A null
// value leaves the entry without one, which is how the missing-value case is built.
CPELTPtr<IVarTabEntry> Entry(const std::string& name, const CPELTPtr<IValue>& value) {
    CPELTPtr<IVarTabEntry> entry = CVarTabEntry::Create();
    CPELTPtr<IValueMap>(entry)->SetStringValue(CVarTabEntryConstants::s_sXVTName, name);
    if (value)
        entry->SetValue(value);
    return entry;
}

// A table that knows some properties, read and written through the protected typed
// access, the way the acquisition-folder tables are built.
class CKnowingVarTab : public CVarTab {
public:
    static CPELTPtr<IVarTab> Create() {
        // The raw pointer is kept beside the holder because SwitchNotificationOn is called through
        // the concrete class, while the holder is typed as IVarTab.
        auto* made = new CKnowingVarTab();
        CPELTPtr<IVarTab> held(static_cast<IVarTab*>(made));
        made->SwitchNotificationOn();
        return held;
    }
    // The type of the out argument decides which stored type matches, so each getter fixes both
    // the key and the type it accepts.
    bool GetTitle(std::string& value) const override { return GetValue("TITLE", value); }
    bool GetInstrumentType(int& value) const override { return GetValue("INSTTYPE", value); }
    bool GetReflectorVoltage(double& value) const override { return GetValue("REFLV", value); }
    void SetReflectorVoltage(const double& value) override { SetValue("REFLV", value); }
    // Unlike the reflector voltage setter, this one passes on the result of SetValue, so a test
    // can see whether the write found an entry.
    bool SetMode(const EnumValue& value) { return SetValue("MODE", value); }
    bool GetMode(EnumValue& value) const { return GetValue("MODE", value); }
};

} // namespace

TEST(VarTab, TheGenericTableKnowsNoPropertyButKeepsEntries) {
    CPELTPtr<IVarTab> table = CVarTab::Create();
    std::string title = "kept";
    EXPECT_FALSE(table->GetTitle(title));
    // With no property behind it the setter creates no entry, so the second read still fails and
    // the caller's text stays as it was.
    table->SetTitle("ignored");
    EXPECT_EQ("kept", title);
    EXPECT_FALSE(table->GetTitle(title));
    EXPECT_FALSE(table->IsBaseLineSubtracted());
    std::string type = "kept";
    EXPECT_FALSE(table->GetInstrumentTypeString(type));
    EXPECT_EQ("kept", type);

    Reset(table);
    table->SetItem("TITLE", Entry("TITLE", CValue::Create(std::string("Run 7"))));
    EXPECT_TRUE(Modified(table));
    CPELTPtr<IVarTabEntry> entry;
    ASSERT_TRUE(table->GetItem("TITLE", entry));
    // SetItem has just marked the table; without this reset the next check could not tell that
    // mark from one caused by the entry.
    Reset(table);
    entry->SetValue(CValue::Create(std::string("Run 8"))); // the table does not hear its entries
    EXPECT_FALSE(Modified(table));
    EXPECT_TRUE(Modified(entry));
    // Resetting works downwards although changes do not travel upwards: clearing the table clears
    // its entry too.
    Reset(table);
    EXPECT_FALSE(Modified(entry));

    CPELTPtr<IVarTab> copy = table.Clone();
    CPELTPtr<IVarTabEntry> copied;
    ASSERT_TRUE(copy->GetItem("TITLE", copied));
    EXPECT_FALSE(copied == entry);
    // This changes the value object inside the original entry in place. A clone that shared the
    // value would now read "changed" instead of "Run 8", so the check covers the value as well as
    // the entry.
    entry->GetValue()->SetStringValue("changed");
    std::string text;
    copied->GetValueAsString(text);
    EXPECT_EQ("Run 8", text);
    table->RemoveAll();
    EXPECT_EQ(0u, table->GetSize());
    EXPECT_EQ(1u, copy->GetSize());
}

TEST(VarTab, EntriesAnswerTheirTextsAndRefuseAMissingValue) {
    CPELTPtr<IVarTabEntry> entry = CVarTabEntry::Create();
    std::string text = "kept";
    // Neither text is set yet, and both calls must leave the argument alone, so one check
    // afterwards covers the two of them.
    entry->GetXVTName(text);
    entry->GetUnit(text);
    EXPECT_EQ("kept", text);
    EXPECT_EQ(kMissingObject, ThrownCode([&] { entry->GetValue(); }));
    // A missing value is an error here too, unlike a missing name or unit, which is passed over
    // silently.
    EXPECT_EQ(kMissingObject, ThrownCode([&] { entry->GetValueAsString(text); }));

    // Unit and group live in the entry's value map, so what is written there by key comes back
    // through the named getters.
    CPELTPtr<IValueMap> map(entry);
    map->SetStringValue(CVarTabEntryConstants::s_sUnit, "V");
    map->SetStringValue(CVarTabEntryConstants::s_sGroup, "Source");
    entry->GetUnit(text);
    EXPECT_EQ("V", text);
    entry->GetGroupName(text);
    EXPECT_EQ("Source", text);
    CPELTPtr<IValue> value = CValue::Create(20000.0);
    entry->SetValue(value);
    EXPECT_TRUE(entry->GetValue() == value); // the object itself
}

TEST(VarTab, TypedAccessMatchesTheExactType) {
    CPELTPtr<IVarTab> table = CKnowingVarTab::Create();
    // SetMode and GetMode are not part of IVarTab, hence the cast. The pointer is only borrowed;
    // table keeps the object alive.
    auto* knowing = dynamic_cast<CKnowingVarTab*>(table.Get());
    table->SetItem("TITLE", Entry("TITLE", CValue::Create(std::string("Run 7"))));
    table->SetItem("INSTTYPE", Entry("INSTTYPE", CValue::Create(9)));
    table->SetItem("REFLV", Entry("REFLV", CValue::Create(std::string("not a number"))));
    // The stored value is a plain int, so the later SetMode has to change the type of the value
    // and not just its number.
    table->SetItem("MODE", Entry("MODE", CValue::Create(1)));

    std::string title;
    EXPECT_TRUE(table->GetTitle(title));
    EXPECT_EQ("Run 7", title);
    // Knowing the type's number is not knowing its name.
    std::string type = "kept";
    EXPECT_FALSE(table->GetInstrumentTypeString(type));
    EXPECT_EQ("kept", type);

    // A start value other than zero makes the reset visible: a failed match must turn 5.0 into
    // 0.0, not leave it.
    double voltage = 5.0;
    EXPECT_FALSE(table->GetReflectorVoltage(voltage)); // a text: no conversion, reset
    EXPECT_EQ(0.0, voltage);
    table->SetReflectorVoltage(19.5); // the value takes the double and its type
    EXPECT_TRUE(table->GetReflectorVoltage(voltage));
    EXPECT_EQ(19.5, voltage);

    EXPECT_TRUE(knowing->SetMode(EnumValue(2, "Reflector")));
    EnumValue mode;
    EXPECT_TRUE(knowing->GetMode(mode));
    EXPECT_EQ(EnumValue(2, "Reflector"), mode);

    // A typed write needs an existing entry. Once "MODE" is gone, SetMode reports false instead of
    // adding one, and the read fails as well.
    table->RemoveAt("MODE");
    EXPECT_FALSE(knowing->SetMode(EnumValue(1, "Linear")));
    EXPECT_FALSE(knowing->GetMode(mode));

    // The key is already in use, so this replaces the "Run 7" entry by one with no value. The
    // typed read then throws, where a missing entry or a wrong type only gives false.
    table->SetItem("TITLE", Entry("TITLE", nullptr));
    EXPECT_EQ(kMissingObject, ThrownCode([&] { table->GetTitle(title); }));
}

TEST(SpectrumMetaData, TextsAndTheDateAsAChild) {
    CPELTPtr<ISpectrumMetaData> meta = CSpectrumMetaData::Create();
    std::string name = "kept";
    EXPECT_FALSE(meta->GetName(name));
    EXPECT_EQ("kept", name);
    // New metadata already holds a date, so callers can read it without setting one first.
    ASSERT_TRUE(meta->GetDateTime());
    EXPECT_GT(meta->GetDateTime()->GetYear(), 2000u);

    Reset(meta);
    meta->SetOperations("Smoothed");
    EXPECT_TRUE(Modified(meta));
    Reset(meta);
    EXPECT_FALSE(Modified(meta->GetDateTime()));
    SYSTEMTIME may{};
    may.year = 2024;
    may.month = 5;
    may.day = 6;
    CPELTPtr<IDateTime> date = CDateTime::Create(may);
    // Clears the date's own flag before it is handed over, so that no earlier change of the date
    // can account for a mark on the metadata.
    Reset(date);
    meta->SetDateTime(date);
    EXPECT_FALSE(Modified(meta)); // replacing the date does not mark the metadata
    // This is a copy, so the new year reaches the date object only through SetDateTime, and that
    // call is what raises the notification.
    SYSTEMTIME later = date->GetDateTime();
    later.year = 2025;
    date->SetDateTime(later); // but a change of the held date reaches it
    EXPECT_TRUE(Modified(meta));

    // The clone has its own date object, which carries the changed year 2025 and not the 2024 it
    // was created with.
    CPELTPtr<ISpectrumMetaData> copy = meta.Clone();
    EXPECT_FALSE(copy->GetDateTime() == date);
    EXPECT_EQ(2025u, copy->GetDateTime()->GetYear());
    std::string operations;
    EXPECT_TRUE(copy->GetOperations(operations));
    EXPECT_EQ("Smoothed", operations);
}
