// Typed settings: the choice lists, the types that follow the values, and IProperties as
// the spectrum component offers it.
#include "reporting/components/GraphicComponents.h"
#include "reporting/components/Property.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace VEXA::PKREPORT;
using namespace platform::com;

namespace {

// Lets the cases be written as narrow literals; ParseChoices itself works on UTF-16 text.
std::map<std::u16string, int32_t> Choices(const char* list) {
    return ParseChoices(Utf8ToUtf16(list));
}

// The constructor receives the whole list and SetValue then replaces it with one text, so the
// choices have to come from the first value and survive the second. With "Overlaid|Stacked|List|"
// and then "Stacked", GetChoice gives 1.
int32_t ChoiceOf(const char* list, const char* current) {
    CProperty p(0, 116, Variant(list));
    p.SetValue(Variant(current));
    return p.GetChoice();
}

} // namespace

TEST(ComponentProperties, ChoiceListsSplitAtEveryBar) {
    using Map = std::map<std::u16string, int32_t>;
    struct Case {
        const char* list;
        Map expected;
    };
    // An index counts the bars passed, not the distinct texts: in "a|a|b|" the second a uses up
    // index 1, so b is 2. An empty text between two bars is a choice like the others.
    const Case cases[] = {
        {"Overlaid|Stacked|List|", {{u"Overlaid", 0}, {u"Stacked", 1}, {u"List", 2}}},
        {"All|No. of Peaks|", {{u"All", 0}, {u"No. of Peaks", 1}}},
        {"a||b|", {{u"a", 0}, {u"", 1}, {u"b", 2}}},
        {"a|a|b|", {{u"a", 0}, {u"b", 2}}}, // a repeated text keeps its first index
        {"x|tail", {{u"x", 0}}},            // text after the last bar is no choice
        {"plain text", {}},
        {"|", {{u"", 0}}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Choices(c.list), c.expected) << c.list;
}

TEST(ComponentProperties, CurrentChoiceIsTheIndexOfTheTextComparedExactly) {
    EXPECT_EQ(ChoiceOf("Overlaid|Stacked|List|", "Stacked"), 1);
    // The comparison is case-sensitive, and a text that matches nothing yields 0, the same number
    // as the first choice.
    EXPECT_EQ(ChoiceOf("Overlaid|Stacked|List|", "stacked"), 0);
    EXPECT_EQ(ChoiceOf("Overlaid|Stacked|List|", "List"), 2);
    // The unsplit list equals none of its own entries, so it also falls back to 0.
    EXPECT_EQ(ChoiceOf("Overlaid|Stacked|List|", "Overlaid|Stacked|List|"), 0);
    // Here the empty text is a real entry, so the result is its index 1 and not the fallback 0.
    EXPECT_EQ(ChoiceOf("a||b|", ""), 1);
    EXPECT_EQ(ChoiceOf("a||b|", "b"), 2);
    // A value that is no text has no choice.
    CProperty number(3, 118, Variant(int32_t{2}));
    EXPECT_EQ(number.GetChoice(), 0);
    EXPECT_TRUE(number.Choices().empty());
}

TEST(ComponentProperties, TypeFollowsTheValueAndNamesComeFromTheStringTable) {
    struct Case {
        Variant value;
        plugface::tagRCIPROPTYPE type;
    };
    // A choice list is still plain text by type, and an empty Variant is reported as text too.
    const Case cases[] = {{Variant(int32_t{1}), plugface::RCI_PROP_INT},
                          {Variant(1.5), plugface::RCI_PROP_REAL},
                          {Variant(true), plugface::RCI_PROP_BOOL},
                          {Variant("a|b|"), plugface::RCI_PROP_TEXT},
                          {Variant(), plugface::RCI_PROP_TEXT}};
    for (const Case& c : cases)
        EXPECT_EQ(CProperty(0, 122, c.value).GetType(), c.type) << c.value.vt;

    int32_t id = 0;
    BSTR name = nullptr;
    // Get takes null for outputs the caller does not want. The name it returns belongs to the
    // caller, who frees it.
    CProperty(4, 118, Variant(0.0)).Get(&id, nullptr, &name, nullptr);
    EXPECT_EQ(id, 4);
    EXPECT_EQ(BstrToUtf8(name), "Min. Mass (m/z)");
    SysFreeString(name);
    // A non-null marker that is never dereferenced: the check below passes only if Get itself
    // stores null.
    name = reinterpret_cast<BSTR>(1);
    CProperty(5, 9999, Variant(0.0)).Get(nullptr, nullptr, &name, nullptr);
    EXPECT_EQ(name, nullptr); // no such string: no name
    EXPECT_EQ(CProperty().Id(), -1);
}

TEST(ComponentProperties, ListAddressesPositionsForReadingAndIdsForWriting) {
    auto spectrum = MakeObject<CSpectrumComponent>();
    int32_t count = 0;
    ASSERT_EQ(spectrum->PPGetNumProperties(&count), S_OK);
    EXPECT_EQ(count, 9);
    EXPECT_EQ(spectrum->PPGetNumProperties(nullptr), E_POINTER);

    const char* names[] = {"View",    "Draw Labels",     "Draw Peaks",
                           "Range X", "Min. Mass (m/z)", "Max. Mass (m/z)",
                           "Range Y", "Min. Intensity",  "Max. Intensity"};
    for (int32_t position = 0; position < count; ++position) {
        int32_t id = -1;
        auto type = plugface::RCI_PROP_INT;
        Bstr name;
        Variant value;
        ASSERT_EQ(spectrum->PPGetProperty(position, &id, &type, name.Put(), &value), S_OK);
        // For this component ids and positions coincide, which lets the test below write by id and
        // read the same property back by position.
        EXPECT_EQ(id, position);
        EXPECT_EQ(name.Utf8(), names[position]);
        value.Clear();
    }

    // Outside the list nothing is read or written.
    for (int32_t position : {-1, 9, 1000}) {
        // 77 is a marker that shows the refused call left the output alone.
        int32_t id = 77;
        auto type = plugface::RCI_PROP_INT;
        BSTR name = nullptr;
        Variant value;
        EXPECT_EQ(spectrum->PPGetProperty(position, &id, &type, &name, &value), E_INVALIDARG)
            << position;
        EXPECT_EQ(id, 77);
        EXPECT_EQ(name, nullptr);
    }
    int32_t id = 0;
    auto type = plugface::RCI_PROP_INT;
    Variant value;
    // Unlike CProperty::Get, the component refuses a null name pointer even when the position is
    // valid.
    EXPECT_EQ(spectrum->PPGetProperty(0, &id, &type, nullptr, &value), E_POINTER);

    // An unknown id changes nothing; a value of another type changes the type.
    const auto before = spectrum->Request();
    // An unknown id still answers S_OK, so the caller cannot learn from the result that nothing
    // was stored.
    EXPECT_EQ(spectrum->PPSetProperty(42, Variant("List")), S_OK);
    const auto after = spectrum->Request();
    // Comparing the raw bytes covers the whole request without naming its fields.
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    EXPECT_EQ(spectrum->PPSetProperty(CSpectrumComponent::kDrawLabels, Variant(int32_t{5})), S_OK);
    BSTR name = nullptr;
    ASSERT_EQ(spectrum->PPGetProperty(1, &id, &type, &name, &value), S_OK);
    SysFreeString(name);
    EXPECT_EQ(type, plugface::RCI_PROP_INT);
    EXPECT_EQ(value.lVal, 5);
}
