/*
 * Checks how parameter text becomes typed values, first through the static conversions of
 * CYombaDataHelper and then through the extractors that ITypeExtractor::Factory selects by
 * definition word or by C++ type. Init gives a CParameter its type without a valid value, and
 * Insert parses a text and stores the result. Text that does not convert is reported by a false
 * return, while a type the factory does not know raises an exception with a fault number.
 */
#include "dataaccess/SORVYomba/TypeExtractor.h"
#include "dataaccess/SORVGeneric/SORVException.h"
#include "dataaccess/SORVYomba/YombaDataHelper.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace VEXA::SORV;
using namespace VEXA::SORV::YOMBA;

namespace {

// Leading white space is skipped and parsing stops at the first character that does not fit, so "
// 42abc" gives 42 and " 1.5" gives 1 as an int. A number too large for int is a failure and is not
// clamped.
TEST(DataHelperTest, Numbers) {
    struct Case {
        const char* text;
        bool ok;
        int value;
    };
    const Case cases[] = {
        {" 42abc", true, 42}, {"abc", false, -1}, {"", false, -1},       {"99999999999", false, -1},
        {" 1.5", true, 1},    {"-7 ", true, -7},  {"\n 12\n", true, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Set again for each case, because a failed conversion has to leave the value at -1.
        int value = -1;
        EXPECT_EQ(CYombaDataHelper::ConvertTo(value, c.text), c.ok);
        EXPECT_EQ(value, c.value);
    }
    double d = 0;
    EXPECT_TRUE(CYombaDataHelper::ConvertTo(d, "1e3"));
    EXPECT_EQ(d, 1000.0);
    EXPECT_TRUE(CYombaDataHelper::ConvertTo(d, " -0.5 "));
    EXPECT_EQ(d, -0.5);
    EXPECT_FALSE(CYombaDataHelper::ConvertTo(d, "x1"));
    EXPECT_EQ(d, -0.5);
    float f = 0;
    EXPECT_TRUE(CYombaDataHelper::ConvertTo(f, " 0.079999998 "));
    // Exact comparison works because 0.079999998 and 0.08 round to the same float.
    EXPECT_EQ(f, 0.08f);

    std::map<std::string, std::string> map{{"DW", " 0.25 "}, {"X", " <a> "}};
    EXPECT_TRUE(CYombaDataHelper::FindAndExtract(d, "DW", map));
    EXPECT_EQ(d, 0.25);
    EXPECT_FALSE(CYombaDataHelper::FindAndExtract(d, "X", map));
    // Keys are case sensitive, so "dw" does not find "DW", and d keeps the 0.25 from the
    // successful call.
    EXPECT_FALSE(CYombaDataHelper::FindAndExtract(d, "dw", map));
    EXPECT_EQ(d, 0.25);
}

TEST(DataHelperTest, BooleansAndTexts) {
    // The number is the expected outcome: 1 for true, 0 for false and -1 for a refusal. Digits are
    // no booleans here, although the lists below take them.
    const std::pair<const char*, int> bools[] = {
        {"yes", 1}, {" no \n", 0}, {"qkfalse", 0}, {" YES ", 1}, {"1", -1}, {"TRUE", -1}, {"", -1}};
    for (const auto& [text, expected] : bools) {
        SCOPED_TRACE(text);
        // Starts as true so that a refused text, which must not touch the value, can be told from
        // one that reads as false.
        bool value = true;
        EXPECT_EQ(CYombaDataHelper::ConvertTo(value, text), expected >= 0);
        EXPECT_EQ(value, expected >= 0 ? expected == 1 : true);
    }
    // Blanks are trimmed outside the angle brackets and inside them, so "< inner >" gives "inner".
    // An empty pair of brackets is a success with an empty text.
    const std::pair<const char*, const char*> texts[] = {{" <instrument name> ", "instrument name"},
                                                         {"<>", ""},
                                                         {" plain  ", "plain"},
                                                         {"< inner >", "inner"},
                                                         {" <TOF> ", "TOF"}};
    for (const auto& [text, expected] : texts) {
        std::string value = "old";
        EXPECT_TRUE(CYombaDataHelper::ConvertTo(value, text));
        EXPECT_EQ(value, expected);
    }
}

TEST(DataHelperTest, Lists) {
    std::vector<double> d;
    EXPECT_TRUE(CYombaDataHelper::ConvertToVector(d, " (0..2) \n1.5 2.5 3.5 "));
    EXPECT_EQ(d, (std::vector<double>{1.5, 2.5, 3.5}));
    EXPECT_TRUE(CYombaDataHelper::ConvertToVector(d, "(0..5) 1 2 x 4")); // stops at x
    EXPECT_EQ(d, (std::vector<double>{1, 2}));
    EXPECT_TRUE(CYombaDataHelper::ConvertToVector(d, "(0..9) 1 2")); // the count is not used
    EXPECT_EQ(d.size(), 2u);
    // A range without values is a failure, and so are values without a range in front. Unlike the
    // single conversions, which keep the old value, the list is empty afterwards.
    EXPECT_FALSE(CYombaDataHelper::ConvertToVector(d, "(0..2)"));
    EXPECT_FALSE(CYombaDataHelper::ConvertToVector(d, "1.5 2.5 3.5"));
    EXPECT_TRUE(d.empty());

    std::vector<bool> b;
    // In a list, booleans are written as 1 and 0, and the words that a single boolean accepts are
    // refused.
    EXPECT_TRUE(CYombaDataHelper::ConvertToVector(b, "(0..1) 1 0"));
    EXPECT_EQ(b, (std::vector<bool>{true, false}));
    EXPECT_FALSE(CYombaDataHelper::ConvertToVector(b, "(0..1) YES NO"));

    std::vector<std::string> s;
    EXPECT_TRUE(CYombaDataHelper::ConvertToVector(s, "(0..1) <a> <b>"));
    // List elements keep their angle brackets, whereas a single text loses them.
    EXPECT_EQ(s, (std::vector<std::string>{"<a>", "<b>"}));

    std::vector<int> i;
    EXPECT_TRUE(CYombaDataHelper::ConvertToVector(i, "(0..2) 4 -5 6"));
    EXPECT_EQ(i, (std::vector<int>{4, -5, 6}));
    std::vector<float> f;
    EXPECT_TRUE(CYombaDataHelper::ConvertToVector(f, "(0..1) 0.5 1e2"));
    EXPECT_EQ(f, (std::vector<float>{0.5f, 100.0f}));
}

// Runs the call and requires a CSORVBaseException with the given number. The message and the
// source name are the same for both faults used here. An exception of another type is not caught
// and fails the test in Google Test.
void ExpectFault(int fault, const std::function<void()>& call) {
    try {
        call();
        ADD_FAILURE() << "nothing raised";
    } catch (const CSORVBaseException& e) {
        EXPECT_EQ(e.GetID(), fault);
        EXPECT_STREQ(e.what(), "could not determine type of parameter");
        EXPECT_EQ(e.GetExcepSourceFileName(), "SORV/SORVYomba/TypeExtractor");
    }
}

// The second argument selects the shape: 0 for a single value and 1 for a list. Other numbers are
// refused for plain types but accepted for "enum". Words must match in full and in case, so "Int"
// and "integer" are refused.
TEST(TypeExtractorTest, FactoryByDefinitionWords) {
    CParameter p;
    ITypeExtractor::Factory("int", 0)->Init(p);
    EXPECT_EQ(p.GetType(), typeid(int));
    ITypeExtractor::Factory("float", 1)->Init(p);
    EXPECT_EQ(p.GetType(), typeid(std::vector<float>));
    ITypeExtractor::Factory("string", 0)->Init(p);
    EXPECT_EQ(p.GetType(), typeid(std::string));
    ITypeExtractor::Factory("bool", 1)->Init(p);
    EXPECT_EQ(p.GetType(), typeid(std::vector<bool>));
    EXPECT_NE(dynamic_cast<CEnumTypeExtractor*>(ITypeExtractor::Factory("enum", 5).get()), nullptr);

    ExpectFault(3, [] { ITypeExtractor::Factory("int", 2); });
    ExpectFault(3, [] { ITypeExtractor::Factory("Int", 0); });
    ExpectFault(3, [] { ITypeExtractor::Factory("integer", 1); });
    ExpectFault(3, [] { ITypeExtractor::Factory("double", -1); });
}

TEST(TypeExtractorTest, FactoryByValueType) {
    CParameter p;
    ITypeExtractor::Factory(typeid(std::vector<double>))->Init(p);
    EXPECT_EQ(p.GetType(), typeid(std::vector<double>));
    EXPECT_NE(dynamic_cast<CEnumTypeExtractor*>(ITypeExtractor::Factory(typeid(EnumMap)).get()),
              nullptr);
    ExpectFault(5, [] { ITypeExtractor::Factory(typeid(void)); });
    // EnumMap selects the enumeration extractor, but the pair types that this extractor stores as
    // results do not. This overload reports fault 5, where the one for words reports 3.
    ExpectFault(5, [] { ITypeExtractor::Factory(typeid(EnumValue)); });
    ExpectFault(5, [] { ITypeExtractor::Factory(typeid(std::vector<EnumValue>)); });
}

TEST(TypeExtractorTest, InitMarksNotValidAndInsertSetsTheValue) {
    CParameter p;
    p.SetAttrib("name", "TD");
    auto extractor = ITypeExtractor::Factory("int", 0);
    extractor->Init(p);
    int value = 9;
    EXPECT_FALSE(p.GetValue(value));
    // GetValue reports that the value is not valid but still overwrites the 9 with 0, so callers
    // must look at the return value.
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(extractor->Insert(p, " 1024 "));
    EXPECT_TRUE(p.GetValue(value));
    EXPECT_EQ(value, 1024);
    // A text that does not convert leaves a valid value valid and unchanged.
    EXPECT_FALSE(extractor->Insert(p, "abc"));
    EXPECT_TRUE(p.GetValue(value));
    EXPECT_EQ(value, 1024);
    std::string name;
    EXPECT_TRUE(p.GetAttrib("name", name));
    EXPECT_EQ(name, "TD");

    auto list = ITypeExtractor::Factory("double", 1);
    list->Init(p);
    std::vector<double> values{1};
    EXPECT_FALSE(p.GetValue(values));
    EXPECT_TRUE(values.empty());
    EXPECT_TRUE(list->Insert(p, "(0..1) 2 3"));
    EXPECT_TRUE(list->Insert(p, "(0..0) 4")); // the working list starts empty each time
    EXPECT_TRUE(p.GetValue(values));
    EXPECT_EQ(values, (std::vector<double>{4}));

    auto text = ITypeExtractor::Factory("string", 0);
    // Insert works without Init: p still holds a list of doubles and becomes a string here.
    EXPECT_TRUE(text->Insert(p, " <a b> "));
    std::string s;
    EXPECT_TRUE(p.GetValue(s));
    EXPECT_EQ(s, "a b");
}

TEST(TypeExtractorTest, EnumerationsTakeTheirNamesFromTheDescription) {
    const EnumMap names{{0, "off"}, {1, "on"}, {2, "auto"}};
    auto extractor = ITypeExtractor::Factory(typeid(EnumMap));
    // Each case needs a new parameter, because a successful Insert replaces the names in it with
    // the resulting pair or list.
    auto described = [&names]() {
        CParameter p;
        p.SetValue(names);
        return p;
    };
    struct Case {
        const char* text;
        bool ok;
        std::vector<EnumValue> expected; // one element: a single pair
    };
    // An unknown number such as 7 succeeds with an empty name. "2x" is refused, although the plain
    // int conversion would stop at the x and give 2. A list with one element ends up as a single
    // pair, not as a vector.
    const Case cases[] = {
        {"2", true, {{2, "auto"}}},
        {"7", true, {{7, ""}}},
        {"2x", false, {}},
        {"", false, {}},
        {"(0..1) 0 2", true, {{0, "off"}, {2, "auto"}}},
        {"(0..0) 1", true, {{1, "on"}}},
        {"(0..3)", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CParameter p = described();
        EXPECT_EQ(extractor->Insert(p, c.text), c.ok);
        // After a failure the parameter must still hold its names, so that a later Insert can use
        // them.
        if (!c.ok) {
            EnumMap still;
            EXPECT_TRUE(p.GetValue(still));
            EXPECT_EQ(still, names);
        } else if (c.expected.size() == 1) {
            EnumValue one;
            EXPECT_TRUE(p.GetValue(one));
            EXPECT_EQ(one, c.expected.front());
        } else {
            std::vector<EnumValue> many;
            EXPECT_TRUE(p.GetValue(many));
            EXPECT_EQ(many, c.expected);
        }
    }
    // Once the parameter holds a pair, a further insert has no names to use.
    CParameter p = described();
    EXPECT_TRUE(extractor->Insert(p, "1"));
    EXPECT_TRUE(extractor->Insert(p, "2"));
    EnumValue one;
    EXPECT_TRUE(p.GetValue(one));
    // The first insert put {1, "on"} in place of the names, so 2 gets an empty name and not
    // "auto".
    EXPECT_EQ(one, EnumValue(2, ""));

    CParameter q;
    ITypeExtractor::Factory("enum", 0)->Init(q);
    EXPECT_FALSE(q.GetValue(one));
    EXPECT_EQ(q.GetType(), typeid(EnumValue));
    ITypeExtractor::Factory("enum", 1)->Init(q);
    EXPECT_EQ(q.GetType(), typeid(std::vector<EnumValue>));
    ITypeExtractor::Factory("enum", -1)->Init(q); // leaves the value as it is
    EXPECT_EQ(q.GetType(), typeid(std::vector<EnumValue>));
}

} // namespace
