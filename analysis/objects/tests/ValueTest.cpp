/*
 * Tests the value object, which holds one item of a changing type, and the map that stores such
 * values under text keys. Two helpers do most of the reading: Text returns a value's printed form,
 * and Answering tries the typed getters and returns one letter for each that accepts. The value
 * tests cover creation, printing, refused types and events. The map tests cover missing keys,
 * replaced and shared value objects, resets that reach the stored values, and cloning. The foreign
 * value classes near the end exist to show how a reset treats values that are not plain CValue
 * objects.
 */
#include "analysis/objects/Value.h"
#include "analysis/objects/ValueMap.h"
#include "analysis/objects/tests/TestObjects.h"

#include <gtest/gtest.h>

#include <map>

using namespace VEXA::PELT;
using pelt_test::CListener;
using pelt_test::Journal;
using pelt_test::ThrownCode;

namespace {

std::string Text(const CPELTPtr<IValue>& value) {
    // The starting text shows up in a failed comparison if ToString writes nothing, which an empty
    // start would hide for values that print as "".
    std::string out = "unchanged";
    value->ToString(out);
    return out;
}

// Which typed getters answer true, each getter's out argument starting non-empty; a
// getter that answers false must have reset it.
std::string Answering(const CPELTPtr<IValue>& v) {
    // Lower-case letters stand for single values and upper-case ones for vectors: "i" is an int
    // and "I" a vector of ints. A value that holds one supported type therefore gives a single
    // letter.
    std::string answers;
    int i = 9;
    uint32_t u = 9;
    double d = 9;
    std::string s = "x";
    EnumValue e{9, "x"};
    bool b = true;
    std::vector<int> iv{9};
    std::vector<double> dv{9};
    std::vector<std::string> sv{"x"};
    // The getter runs before its out argument is looked at.
    auto note = [&](const char* name, bool answer, auto isEmpty) {
        if (answer)
            answers += name;
        else
            EXPECT_TRUE(isEmpty()) << name << " not reset";
    };
    // The emptiness check is passed as a function because the order in which arguments are
    // evaluated is not fixed: a plain bool could read the variable before the getter has reset it.
    note("i", v->GetIntegerValue(i), [&] { return i == 0; });
    note("u", v->GetDWordValue(u), [&] { return u == 0; });
    note("d", v->GetDoubleValue(d), [&] { return d == 0.0; });
    note("s", v->GetStringValue(s), [&] { return s.empty(); });
    note("e", v->GetEnumValue(e), [&] { return e == EnumValue(0, ""); });
    note("b", v->GetBoolValue(b), [&] { return !b; });
    note("I", v->GetIntegerVectorValue(iv), [&] { return iv.empty(); });
    note("D", v->GetDoubleVectorValue(dv), [&] { return dv.empty(); });
    note("S", v->GetStringVectorValue(sv), [&] { return sv.empty(); });
    return answers;
}

} // namespace

TEST(PELTValue, EachValueAnswersOnlyItsOwnTypeAndPrintsByIt) {
    struct Case {
        CPELTPtr<IValue> value;
        // A reference is enough, as the objects typeid yields live until the program ends.
        const std::type_info& type;
        std::string answers;
        std::string text;
    };
    // Single doubles print with 16 significant digits, so 1.0 has 15 zeros after the point, and
    // the exponent has three digits. Doubles in a vector print with six significant digits and no
    // trailing zeros: 123456789.0 becomes "1.23457e+008". An enum value prints its name and not
    // its number. The literal case guards overload choice, since a character pointer would
    // otherwise convert to bool before std::string.
    const Case cases[] = {
        {CValue::Create(7), typeid(int), "i", "7"},
        {CValue::Create(-7), typeid(int), "i", "-7"},
        {CValue::Create(uint32_t{4000000000u}), typeid(uint32_t), "u", "4000000000"},
        {CValue::Create(1.0), typeid(double), "d", "1.000000000000000"},
        {CValue::Create(0.1), typeid(double), "d", "0.1000000000000000"},
        {CValue::Create(1e-5), typeid(double), "d", "1.000000000000000e-005"},
        {CValue::Create(std::string("two words")), typeid(std::string), "s", "two words"},
        {CValue::Create("literal"), typeid(std::string), "s", "literal"},
        {CValue::Create(EnumValue{2, "Linear"}), typeid(EnumValue), "e", "Linear"},
        {CValue::Create(true), typeid(bool), "b", "true"},
        {CValue::Create(false), typeid(bool), "b", "false"},
        {CValue::Create(std::vector<int>{1, -2, 30}), typeid(std::vector<int>), "I", "1 -2 30"},
        {CValue::Create(std::vector<int>{}), typeid(std::vector<int>), "I", ""},
        {CValue::Create(std::vector<double>{1.0, 2.5, 3.0}), typeid(std::vector<double>), "D",
         "1 2.5 3"},
        {CValue::Create(std::vector<double>{1e-5, 123456789.0}), typeid(std::vector<double>), "D",
         "1e-005 1.23457e+008"},
        {CValue::Create(std::vector<std::string>{"a", "b"}), typeid(std::vector<std::string>), "S",
         "a b"},
        {CValue::Create(std::vector<std::string>{}), typeid(std::vector<std::string>), "S", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.type, c.value->GetValueType());
        EXPECT_EQ(c.answers, Answering(c.value));
        EXPECT_EQ(c.text, Text(c.value));
    }

    // The table shows which getter answers but not what it delivers, so the contents are checked
    // here for an int, an enum value and a text list.
    int i = 0;
    EXPECT_TRUE(CValue::Create(7)->GetIntegerValue(i));
    EXPECT_EQ(7, i);
    EnumValue e;
    EXPECT_TRUE(CValue::Create(EnumValue{2, "Linear"})->GetEnumValue(e));
    EXPECT_EQ(EnumValue(2, "Linear"), e);
    std::vector<std::string> sv;
    EXPECT_TRUE(CValue::Create(std::vector<std::string>{"a", "b"})->GetStringVectorValue(sv));
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), sv);
}

TEST(PELTValue, FromAHolderEveryTypeTheDataAccessLayerCarriesIsAccepted) {
    // Acquisition parameters arrive as unsigned numbers and text lists too; each becomes
    // a value of that type.
    const CAny accepted[] = {CAny(7),
                             CAny(uint32_t{7}),
                             CAny(7.5),
                             CAny(true),
                             CAny("text"),
                             CAny(EnumValue{1, "one"}),
                             CAny(std::vector<int>{1}),
                             CAny(std::vector<double>{1.5}),
                             CAny(std::vector<std::string>{"a", "b"})};
    // Each holder goes in and comes back out: the type is kept, the returned holder equals the
    // original, and exactly one typed getter accepts the value.
    for (const CAny& any : accepted) {
        SCOPED_TRACE(any.GetType().name());
        CPELTPtr<IValue> value = CValue::Create(any);
        EXPECT_EQ(any.GetType(), value->GetValueType());
        CAny back;
        EXPECT_TRUE(value->GetAnyValue(back));
        EXPECT_TRUE(back.IsEqual(any));
        EXPECT_EQ(1u, Answering(value).size());
    }
    // 4000000000 is above the largest 32-bit int, 2147483647, so it would not survive a detour
    // through the signed type.
    uint32_t u = 0;
    EXPECT_TRUE(CValue::Create(CAny(uint32_t{4000000000u}))->GetDWordValue(u));
    EXPECT_EQ(4000000000u, u);
    EXPECT_EQ("a b", Text(CValue::Create(CAny(std::vector<std::string>{"a", "b"}))));

    // What the model cannot hold is refused.
    CAny floating, floats, flags, enums, enumMap, empty;
    // A float is refused and not widened to double, and the same goes for a vector of floats. The
    // last holder, empty, is left without a value on purpose.
    floating.SetValue(1.5f);
    floats.SetValue(std::vector<float>{1.5f});
    flags.SetValue(std::vector<bool>{true});
    enums.SetValue(std::vector<EnumValue>{{1, "one"}});
    enumMap.SetValue(VEXA::SORV::EnumMap{{1, "one"}});
    // ThrownCode gives 0 when nothing is thrown, so a type that is wrongly accepted fails the
    // comparison as well.
    for (const CAny* refused : {&floating, &floats, &flags, &enums, &enumMap, &empty})
        EXPECT_EQ(kValueTypeNotHeld, ThrownCode([&] { CValue::Create(*refused); }))
            << refused->GetType().name();
}

TEST(PELTValue, SettersReplaceTheTypeAndMarkTheValueModified) {
    CPELTPtr<IValue> value = CValue::Create(7);
    CPELTPtr<IModified> modified(value);
    // A new value may already be marked modified. Clearing the flag first makes the next setter
    // change it, which is what causes the second event counted below.
    modified->ResetModified();
    CListener listener("L");
    listener.Listen(CPELTPtr<IObject>(value));

    value->SetDoubleValue(2.5);
    EXPECT_EQ(typeid(double), value->GetValueType());
    EXPECT_EQ("d", Answering(value));
    EXPECT_TRUE(modified->IsModified());
    EXPECT_EQ(2, listener.calls); // modified, then modified-changed

    // The flag is already set, so this setter brings only the modified event and the count goes
    // from 2 to 3.
    value->SetStringVectorValue({"x"});
    EXPECT_EQ("S", Answering(value));
    EXPECT_EQ(3, listener.calls);

    // A holder of any type is taken as it is; the text of a type no setter makes is empty.
    CAny floating;
    floating.SetValue(1.5f);
    // SetAnyValue does not apply the type check of Create: here it takes a float, and below even
    // an empty holder, whose type then reads as void. No typed getter accepts the float.
    value->SetAnyValue(floating);
    EXPECT_EQ(typeid(float), value->GetValueType());
    EXPECT_EQ("", Answering(value));
    EXPECT_EQ("", Text(value));
    value->SetAnyValue(CAny());
    EXPECT_EQ(typeid(void), value->GetValueType());
    EXPECT_EQ("", Text(value));
    // The two SetAnyValue calls add one event each to the earlier 3.
    EXPECT_EQ(5, listener.calls);
    listener.StopListening(CPELTPtr<IObject>(value));
    // The journal is shared by the whole test program, so the lines this listener wrote are thrown
    // away before another test compares its own.
    Journal::Take();

    // A clone holds its own copy.
    value->SetIntegerValue(3);
    // The value was last set to 3, so the clone starts from 3; setting the clone to 4 must not
    // show in the source.
    CPELTPtr<IValue> clone = value.Clone();
    clone->SetIntegerValue(4);
    EXPECT_EQ("3", Text(value));
    EXPECT_EQ("4", Text(clone));
}

TEST(PELTValueMap, KeyedGettersAnswerFalseForMissingKeysAndOtherTypes) {
    CPELTPtr<IValueMap> map = CValueMap::Create();
    // Starting with a text that is not empty makes the two kinds of failure visible: a missing key
    // keeps it, a key of another type clears it.
    std::string text = "kept";
    EXPECT_FALSE(map->GetStringValue("name", text));
    EXPECT_EQ("kept", text); // a missing key leaves the argument alone

    map->SetIntegerValue("name", 5);
    EXPECT_FALSE(map->GetStringValue("name", text));
    EXPECT_EQ("", text); // a present key of another type clears it
    int i = 0;
    EXPECT_TRUE(map->GetIntegerValue("name", i));
    EXPECT_EQ(5, i);
    CAny any;
    EXPECT_FALSE(map->GetAnyValue("missing", any));
    // The untyped getter accepts a value of whatever type is stored, so here only the missing key
    // makes it fail.
    EXPECT_TRUE(map->GetAnyValue("name", any));
    EXPECT_TRUE(any.IsEqual(CAny(5)));

    // Each typed setter stores a value of its type under its key.
    map->SetDWordValue("u", 7u);
    map->SetDoubleValue("d", 0.5);
    map->SetStringValue("s", "text");
    map->SetEnumValue("e", {1, "one"});
    map->SetBoolValue("b", true);
    map->SetIntegerVectorValue("I", {1});
    map->SetDoubleVectorValue("D", {1.0});
    map->SetStringVectorValue("S", {"a"});
    std::map<std::string, std::string> answers;
    // Each key, except the earlier "name", is the letter Answering gives for its type, so key and
    // answer should match in the result.
    for (auto it = map->Begin(); it != map->End(); ++it)
        answers[it->first] = Answering(it->second);
    EXPECT_EQ((std::map<std::string, std::string>{{"D", "D"},
                                                  {"I", "I"},
                                                  {"S", "S"},
                                                  {"b", "b"},
                                                  {"d", "d"},
                                                  {"e", "e"},
                                                  {"name", "i"},
                                                  {"s", "s"},
                                                  {"u", "u"}}),
              answers);
    // Upper-case letters sort before lower-case ones by byte value, 'D' being 68 and 'b' 98, so
    // "D" comes before "b" although it was added later.
    EXPECT_EQ("D", map->Begin()->first); // byte-wise key order

    // A key set to a null value reads as missing.
    map->SetItem("null", nullptr);
    bool flag = true;
    // The flag starts as true, so a getter that reset it to false would be noticed. The key
    // exists, yet the argument is left alone as for a missing key.
    EXPECT_FALSE(map->GetBoolValue("null", flag));
    EXPECT_TRUE(flag);
}

TEST(PELTValueMap, AnyValuesOfTheAcquisitionDataAreStoredOthersRefused) {
    CPELTPtr<IValueMap> map = CValueMap::Create();
    // The holder's own type decides the type of the stored value, so the typed getters below find
    // an unsigned number and a text list.
    map->SetAnyValue("count", CAny(uint32_t{12}));
    map->SetAnyValue("list", CAny(std::vector<std::string>{"a", "b"}));
    uint32_t count = 0;
    EXPECT_TRUE(map->GetDWordValue("count", count));
    EXPECT_EQ(12u, count);
    std::vector<std::string> list;
    EXPECT_TRUE(map->GetStringVectorValue("list", list));
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), list);

    CAny floating;
    floating.SetValue(1.5f);
    map->SetIntegerValue("kept", 1);
    // The refusal must come before the old value is touched: "kept" still reads 1 afterwards.
    EXPECT_EQ(kValueTypeNotHeld, ThrownCode([&] { map->SetAnyValue("kept", floating); }));
    // A refused holder must not leave an entry behind either. The size of 3 below counts "count",
    // "list" and "kept", without "new".
    EXPECT_EQ(kValueTypeNotHeld, ThrownCode([&] { map->SetAnyValue("new", CAny()); }));
    int kept = 0;
    EXPECT_TRUE(map->GetIntegerValue("kept", kept));
    EXPECT_EQ(1, kept);
    EXPECT_EQ(3u, map->GetSize());
}

TEST(PELTValueMap, SettersReplaceValueObjectsAndMarkTheMapNotChangesInsideValues) {
    CPELTPtr<IValueMap> map = CValueMap::Create();
    CPELTPtr<IModified> modified(map);
    map->SetIntegerValue("a", 1);
    CPELTPtr<IValue> first;
    // The map hands out its own value object and not a copy, so a change made through this pointer
    // is seen by the map's getters.
    ASSERT_TRUE(map->GetItem("a", first));
    modified->ResetModified();
    EXPECT_FALSE(CPELTPtr<IModified>(first)->IsModified()); // reset reaches the values

    // A change inside a fetched value is not the map's.
    first->SetIntegerValue(2);
    // Unlike a node with its elements, the map does not take over modified events from its values;
    // only changes to its entries mark it.
    EXPECT_FALSE(modified->IsModified());
    int a = 0;
    EXPECT_TRUE(map->GetIntegerValue("a", a));
    EXPECT_EQ(2, a);

    // The keyed setter puts a new value object in place.
    map->SetIntegerValue("a", 3);
    EXPECT_TRUE(modified->IsModified());
    CPELTPtr<IValue> second;
    map->GetItem("a", second);
    // The pointer fetched earlier keeps the old object, which still reads 2 while the map now
    // holds 3 in a new one.
    EXPECT_FALSE(second == first);
    EXPECT_EQ("2", Text(first));

    // The steps run in order on the same map. The first removes "a", its only entry, so RemoveAll
    // meets an empty map and must still mark it modified. The std::function wrappers give the
    // three lambdas one common type for the list.
    for (auto change : {std::function<void()>([&] { map->RemoveAt("a"); }),
                        std::function<void()>([&] { map->RemoveAll(); }),
                        std::function<void()>([&] { map->SetItem("b", CValue::Create(1)); })}) {
        modified->ResetModified();
        change();
        EXPECT_TRUE(modified->IsModified());
    }
}

namespace {

// Values of other classes than CValue, each counting the resets it receives.
class CCountedValue : public CValue {
public:
    // Hides the Create functions of the base. The counter is held by reference, so it has to
    // outlive the value.
    static CPELTPtr<IValue> Create(int& resets) {
        auto* value = new CCountedValue(resets);
        CPELTPtr<IValue> held(static_cast<IValue*>(value));
        value->SwitchNotificationOn();
        return held;
    }
    void ResetModified() override {
        // Counted before the base call, so the number shows how often the map reached this
        // override while the flag is still reset as usual.
        ++m_Resets;
        CValue::ResetModified();
    }

private:
    explicit CCountedValue(int& resets) : CValue(CAny(1)), m_Resets(resets) {}
    int& m_Resets;
};

// An empty base to take the place of IModified when Tracked is false, so both variants can share
// one class template.
struct SNoFace {};

// The IValue interface answering nothing; Tracked adds an IModified face.
template <bool Tracked>
class CForeignValue : public CPELT,
                      public IValue,
                      public std::conditional_t<Tracked, IModified, SNoFace> {
public:
    explicit CForeignValue(int& resets) : m_Resets(resets) {}
    CPELTPtr<IObject> Clone() const override { return nullptr; }
    // With Tracked set, this one override serves both the IValue and the IModified face, so
    // references taken through either go to the same counter.
    uint32_t AddRef() override { return CPELT::_AddRef(); }
    uint32_t Release() override { return CPELT::_Release(); }
    const std::type_info& GetValueType() const override { return typeid(void); }
    bool GetAnyValue(CAny&) const override { return true; }
    void SetAnyValue(const CAny&) override {}
// Generates a getter that answers false and leaves its argument alone, and a setter that ignores
// its input, for each typed pair IValue demands.
#define PELT_FOREIGN_PAIR(NAME, TYPE)                                                              \
    bool Get##NAME(TYPE&) const override {                                                         \
        return false;                                                                              \
    }                                                                                              \
    void Set##NAME(const TYPE&) override {}
    PELT_FOREIGN_PAIR(IntegerValue, int)
    PELT_FOREIGN_PAIR(DWordValue, uint32_t)
    PELT_FOREIGN_PAIR(DoubleValue, double)
    PELT_FOREIGN_PAIR(StringValue, std::string)
    PELT_FOREIGN_PAIR(EnumValue, EnumValue)
    PELT_FOREIGN_PAIR(BoolValue, bool)
    PELT_FOREIGN_PAIR(IntegerVectorValue, std::vector<int>)
    PELT_FOREIGN_PAIR(DoubleVectorValue, std::vector<double>)
    PELT_FOREIGN_PAIR(StringVectorValue, std::vector<std::string>)
#undef PELT_FOREIGN_PAIR
    void ToString(std::string&) const override {}
    // Written without override because it overrides something only when IModified is a base. With
    // Tracked false there is nothing to override, and the keyword would not compile.
    bool IsModified() const {
        // Counts as modified until the first reset arrives.
        return m_Resets == 0;
    }
    void ResetModified() {
        ++m_Resets;
    }

private:
    int& m_Resets;
};

} // namespace

// The reset reaches every value that can be reset, whatever its class: the usual values
// directly, others (a class derived from the usual one, another implementation) through
// their IModified face; a value without that face is passed over.
TEST(PELTValueMap, ResetReachesValuesOfEveryClass) {
    // Declared before the map, and so destroyed after it: the values hold references to these
    // counters.
    int derivedResets = 0, foreignResets = 0, untrackedResets = 0;
    CPELTPtr<IValueMap> map = CValueMap::Create();
    map->SetIntegerValue("usual", 1);
    map->SetItem("derived", CCountedValue::Create(derivedResets));
    map->SetItem("foreign",
                 CPELTPtr<IValue>(static_cast<IValue*>(new CForeignValue<true>(foreignResets))));
    map->SetItem("untracked",
                 CPELTPtr<IValue>(static_cast<IValue*>(new CForeignValue<false>(untrackedResets))));
    CPELTPtr<IValue> usual;
    ASSERT_TRUE(map->GetItem("usual", usual));
    // Confirms that the usual value is marked before the reset, as otherwise the check for a
    // cleared flag below would prove nothing.
    ASSERT_TRUE(CPELTPtr<IModified>(usual)->IsModified());

    CPELTPtr<IModified>(map)->ResetModified();
    EXPECT_FALSE(CPELTPtr<IModified>(map)->IsModified());
    EXPECT_FALSE(CPELTPtr<IModified>(usual)->IsModified());
    // Exactly 1 shows that the reset arrives and that it arrives once, even for a class derived
    // from the usual one, which both routes could match.
    EXPECT_EQ(1, derivedResets);
    EXPECT_EQ(1, foreignResets);
    // The class does have a ResetModified method, but without the IModified face the map has no
    // way to reach it.
    EXPECT_EQ(0, untrackedResets);
}

TEST(PELTValueMap, ACloneHoldsIndependentValues) {
    CPELTPtr<IValueMap> source = CValueMap::Create();
    source->SetStringValue("name", "source");
    source->SetDoubleVectorValue("masses", {1.0, 2.0});
    CPELTPtr<IValueMap> clone = source.Clone();
    ASSERT_TRUE(clone);
    EXPECT_EQ(2u, clone->GetSize());

    // This puts a new value object into the clone, which tests only that the two maps have
    // separate entries. The values themselves are tested below.
    clone->SetStringValue("name", "clone");
    std::string name;
    EXPECT_TRUE(source->GetStringValue("name", name));
    EXPECT_EQ("source", name);

    // Even a value changed in place through the clone's object leaves the source alone.
    CPELTPtr<IValue> cloned, original;
    clone->GetItem("masses", cloned);
    source->GetItem("masses", original);
    // Two different objects under the same key show that cloning the map cloned its values and did
    // not just copy the pointers.
    EXPECT_FALSE(cloned == original);
    cloned->SetDoubleVectorValue({3.0});
    // The vector set through the clone's object was {3.0}, while the source still prints its two
    // numbers.
    EXPECT_EQ("1 2", Text(original));
}
