/*
 * Exercises the value classes that carry parameters and peak attributes. CAny gives a value back
 * only under the exact type it was stored with and otherwise resets the output, whereas a name
 * missing from CAttribMap leaves the output alone. CAttribMap can be read by name or by index, the
 * index following the sorted names. CParameter joins one value with a map of text attributes, and
 * copies of it, like those of CAny, must not follow later changes to the original.
 */
#include "dataaccess/SORVGeneric/Any.h"
#include "dataaccess/SORVGeneric/AttribMap.h"
#include "dataaccess/SORVGeneric/Parameter.h"
#include "dataaccess/SORVGeneric/ParameterConstants.h"
#include "dataaccess/SORVGeneric/PeakListConstants.h"

#include <gtest/gtest.h>

#include <memory>

using namespace VEXA::SORV;

namespace {

TEST(CAny, ValuesComeBackOnlyAsTheirExactType) {
    CAny five(5);
    int i = -1;
    EXPECT_TRUE(five.GetValue(i));
    EXPECT_EQ(5, i);
    // The outputs start with values other than zero, so the zero found afterwards shows that a
    // refused read writes the default.
    double d = 3.5;
    EXPECT_FALSE(five.GetValue(d));
    EXPECT_EQ(0.0, d);
    uint32_t u = 7;
    EXPECT_FALSE(five.GetValue(u));
    EXPECT_EQ(0u, u);
    // long is a distinct type even where it has the size of int, so it is refused as well.
    long l = 9;
    EXPECT_FALSE(five.GetValue(l));
    EXPECT_EQ(0, l);
    EXPECT_EQ(typeid(int), five.GetType());

    EXPECT_EQ(typeid(uint32_t), CAny(5u).GetType());
    EXPECT_EQ(typeid(double), CAny(5.0).GetType());
    EXPECT_EQ(typeid(bool), CAny(true).GetType());
    // Overload resolution prefers turning a char pointer into bool over building a std::string, so
    // this check guards against a literal being stored as true.
    EXPECT_EQ(typeid(std::string), CAny("text").GetType()) << "a literal is a text";
    EXPECT_EQ(typeid(EnumValue), CAny(EnumValue(2, "linear")).GetType());
}

TEST(CAny, EmptyValueAnswersFalseToEverything) {
    CAny empty;
    EXPECT_EQ(typeid(void), empty.GetType());
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_FALSE(empty.IsValid());
    // None of the outputs starts at its default, so the checks below prove that each refused read
    // resets its output.
    int i = 1;
    bool b = true;
    std::string s = "x";
    std::vector<int> v{1};
    EnumValue e(3, "three");
    EXPECT_FALSE(empty.GetValue(i));
    EXPECT_FALSE(empty.GetValue(b));
    EXPECT_FALSE(empty.GetValue(s));
    EXPECT_FALSE(empty.GetValue(v));
    EXPECT_FALSE(empty.GetValue(e));
    EXPECT_EQ(0, i);
    EXPECT_FALSE(b);
    EXPECT_EQ("", s);
    EXPECT_TRUE(v.empty());
    EXPECT_EQ(EnumValue(0, ""), e);
}

TEST(CAny, CopiesAreIndependent) {
    CAny original(std::vector<double>{1.0, 2.0});
    CAny copy = original;
    // If the copy shared its content with the original, this would change the original too.
    copy.SetValue(std::string("replaced"));
    std::vector<double> values;
    EXPECT_TRUE(original.GetValue(values));
    EXPECT_EQ((std::vector<double>{1.0, 2.0}), values);
    std::string text;
    EXPECT_TRUE(copy.GetValue(text));
    EXPECT_EQ("replaced", text);

    CAny assigned;
    assigned = original;
    // The original turns from a vector into a float, while assigned must keep the vector it took
    // before.
    original.SetValue(1.5f);
    EXPECT_TRUE(assigned.GetValue(values));
    float f = 0;
    EXPECT_TRUE(original.GetValue(f));
    EXPECT_EQ(1.5f, f);

    assigned = assigned; // self-assignment keeps the value
    EXPECT_TRUE(assigned.GetValue(values));

    CAny a(1), b("two");
    // Value and type change places together: the int goes to b and the text to a.
    a.swap(b);
    EXPECT_TRUE(a.GetValue(text));
    EXPECT_EQ("two", text);
    int i = 0;
    EXPECT_TRUE(b.GetValue(i));
    EXPECT_EQ(1, i);
}

TEST(CAny, HoldersCompareByClassAndValue) {
    using H = CAny::placeholder;
    // Tests the holders beneath CAny directly. The test owns them through unique_ptr, and the
    // result of clone() below as well.
    std::unique_ptr<H> v1(new CAny::holder<std::vector<double>>({1, 2}));
    std::unique_ptr<H> v2(new CAny::holder<std::vector<double>>({1, 2}));
    // The last element differs by 0.0000000001 and must still count as unequal: there is no
    // tolerance here, unlike in CQUORHelper::IsEqual.
    std::unique_ptr<H> v3(new CAny::holder<std::vector<double>>({1, 2.0000000001}));
    std::unique_ptr<H> i1(new CAny::holder<int>(1));
    std::unique_ptr<H> d1(new CAny::holder<double>(1.0));
    EXPECT_TRUE(v1->IsEqual(v2.get()));
    EXPECT_FALSE(v1->IsEqual(v3.get()));
    // Checked from both sides, since each holder does its own type test.
    EXPECT_FALSE(i1->IsEqual(d1.get()));
    EXPECT_FALSE(d1->IsEqual(i1.get()));
    std::unique_ptr<H> clone(v1->clone());
    EXPECT_TRUE(clone->IsEqual(v1.get()));
    EXPECT_EQ(typeid(std::vector<double>), clone->type());

    // The enumeration map has no typed constructor; it is stored through SetValue.
    CAny m1, m2;
    // The two maps list their entries in opposite order, which must not matter for equality.
    m1.SetValue(EnumMap{{1, "reflector"}, {0, "linear"}});
    m2.SetValue(EnumMap{{0, "linear"}, {1, "reflector"}});
    EXPECT_TRUE(m1.IsEqual(m2));
    m2.SetValue(EnumMap{{0, "linear"}});
    EXPECT_FALSE(m1.IsEqual(m2));
    EXPECT_FALSE(m1.IsEqual(CAny()));
    EXPECT_TRUE(CAny().IsEqual(CAny()));
}

TEST(CAttribMap, NamesAreOrderedByTheirBytes) {
    CAttribMap<double> peak;
    peak.SetAttrib(PeakListConstants::s_sXMLTAG_MASS, 1234.5);
    peak.SetAttrib(PeakListConstants::s_sXMLTAG_AREA, 10.0);
    peak.SetAttrib(PeakListConstants::s_sXMLTAG_ABS_INTENS, 99.0);
    peak.SetAttrib("Zeta", 1.0); // upper case sorts before lower case
    std::string name;
    double value = 0;
    // "Z" is byte 90 and "a" is byte 97, so "Zeta" comes first although it was added last.
    const char* order[] = {"Zeta", "absi", "area", "mass"};
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(peak.GetAttrib(i, name, value));
        EXPECT_EQ(order[i], name);
    }
    // Four attributes have the indexes 0 to 3; one step beyond either end returns false.
    EXPECT_FALSE(peak.GetAttrib(4, name, value));
    EXPECT_FALSE(peak.GetAttrib(-1, name, value));

    value = -7;
    EXPECT_FALSE(peak.GetAttrib("s2n", value));
    EXPECT_EQ(-7, value) << "a missing attribute leaves the output alone";
    // Setting a name that exists replaces its value, here 1234.5 by 1000.25, instead of adding a
    // second entry.
    peak.SetAttrib("mass", 1000.25);
    EXPECT_TRUE(peak.GetAttrib("mass", value));
    EXPECT_EQ(1000.25, value);
    EXPECT_FALSE(peak.GetAttrib("MASS", value)) << "names match case included";
}

TEST(CParameter, CarriesValueAndAttributesThroughCopies) {
    CParameter p;
    EXPECT_TRUE(p.IsEmpty());
    p.SetValue(std::vector<int>{1, 2, 3});
    p.SetAttrib(ParameterConstants::s_sXMLTAG_NAME, "TD");
    p.SetAttrib(ParameterConstants::s_sXMLTAG_GROUP, "acquisition");

    CParameter copy(p);
    CParameter assigned;
    assigned = p;
    // Both copies were taken before this, so neither may show the new group or the new value 3.
    p.SetAttrib(ParameterConstants::s_sXMLTAG_GROUP, "changed");
    p.SetValue(3);
    for (const CParameter* q : {&copy, &assigned}) {
        std::vector<int> v;
        EXPECT_TRUE(q->GetValue(v));
        EXPECT_EQ((std::vector<int>{1, 2, 3}), v);
        std::string group;
        EXPECT_TRUE(q->GetAttrib("group", group));
        EXPECT_EQ("acquisition", group);
    }
    // Self-assignment must not lose the attributes; they are read here through GetAttribMap, the
    // other way to the same names.
    assigned = assigned;
    std::string name;
    EXPECT_TRUE(assigned.GetAttribMap().GetAttrib("name", name));
    EXPECT_EQ("TD", name);
}

} // namespace
