/*
 * Checks how XML definition files become maps of typed parameters, and which compatibility values
 * belong to each kind of collection. A definition is first read into parameters that carry
 * attributes and a type but no valid value; SetParameterDefaults then turns the default text into
 * a value. The fixture writes a fresh definition file for each of its tests, and some tests add
 * further files beside it. The last test needs no file and builds its collections directly.
 */
#include "dataaccess/SORVGeneric/SORVException.h"
#include "dataaccess/SORVYomba/YombaCompatibilityCollection.h"
#include "dataaccess/SORVYomba/YombaUtil.h"
#include "platform/fs/FileSystem.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace VEXA::SORV;
using namespace VEXA::SORV::YOMBA;
namespace fs = platform::fs;

namespace {

// Each entry covers one case: repeated groups, a missing name, an enum with labels, one name used
// twice with different types, and a base type spelled "Int". That last one sits in a collection of
// its own, because reading it throws.
const char* const kDefinition = R"(<?xml version="1.0" encoding="ISO-8859-1"?>
<yomba version="1">
  <common_parameter_collection>
    <parameter>
      <name>NoSHOTS</name><usage>external</usage><displayname>Shots</displayname>
      <description>summed shots</description><unit>1</unit>
      <group>A</group><group>B</group>
      <type><basetype>int</basetype><dimension>0</dimension><default>100</default></type>
    </parameter>
    <parameter>
      <displayname>nameless</displayname>
      <type><basetype>int</basetype><dimension>0</dimension></type>
    </parameter>
    <parameter>
      <name>POLARI</name>
      <type><basetype>enum</basetype><dimension>0</dimension><default>1</default>
        <value>positive</value><value>negative</value><value>both</value></type>
    </parameter>
    <parameter>
      <name>Dup</name><unit>first</unit>
      <type><basetype>double</basetype><dimension>1</dimension></type>
    </parameter>
    <parameter>
      <name>Dup</name><unit>second</unit><color>red</color>
      <type><basetype>string</basetype><dimension>0</dimension><default> &lt;x y&gt; </default></type>
    </parameter>
  </common_parameter_collection>
  <ms_parameter_collection>
    <parameter><name>Bad</name><type><basetype>Int</basetype><dimension>0</dimension></type></parameter>
  </ms_parameter_collection>
</yomba>
)";

class DefinitionFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fs::WriteFile(path, kDefinition)); }
    // GetAttrib's result is ignored: the marker text simply survives if the attribute isn't there,
    // so a missing attribute differs from an empty one.
    std::string Attrib(const CParameter& p, const std::string& name) {
        std::string value = "<absent>";
        p.GetAttrib(name, value);
        return value;
    }
    // Must stay ahead of path, whose initializer uses it.
    suite::test::TempDir dir;
    std::string path = dir / "definition.xml";
};

TEST_F(DefinitionFileTest, OneCollectionIntoAttributedTypedParameters) {
    CYombaUtil::DefinitionMap map;
    ASSERT_TRUE(CYombaUtil::GetXMLParameterList(map, path, "common_parameter_collection"));
    // Of the five entries one has no name and two share "Dup", which leaves three. The unreadable
    // "Int" entry does no harm, as it belongs to a collection that wasn't requested.
    ASSERT_EQ(map.size(), 3u); // the nameless parameter is dropped

    const CParameter& shots = map["NoSHOTS"];
    EXPECT_EQ(Attrib(shots, "name"), "NoSHOTS");
    EXPECT_EQ(Attrib(shots, "usage"), "external");
    EXPECT_EQ(Attrib(shots, "displayname"), "Shots");
    EXPECT_EQ(Attrib(shots, "description"), "summed shots");
    EXPECT_EQ(Attrib(shots, "unit"), "1");
    // A repeated group is put in front of the earlier ones, so A followed by B reads "B A".
    EXPECT_EQ(Attrib(shots, "group"), "B A");
    EXPECT_EQ(Attrib(shots, "basetype"), "int");
    EXPECT_EQ(Attrib(shots, "dimension"), "0");
    EXPECT_EQ(Attrib(shots, "default"), "100");
    // The 7 shows that GetValue writes its output even when it returns false: count becomes 0.
    // Callers must look at the result and not rely on the variable keeping its old content.
    int count = 7;
    EXPECT_FALSE(shots.GetValue(count)); // the initial value, not yet valid
    EXPECT_EQ(count, 0);

    // Enum labels are numbered from 0 in the order of the file, and the full table can be fetched
    // before any value is set.
    EnumMap names;
    EXPECT_TRUE(map["POLARI"].GetValue(names));
    EXPECT_EQ(names, (EnumMap{{0, "positive"}, {1, "negative"}, {2, "both"}}));

    // The later of two parameters of one name wins.
    EXPECT_EQ(Attrib(map["Dup"], "unit"), "second");
    // The replacement is complete, type included: the first "Dup" was a double array and nothing
    // of it is left.
    EXPECT_EQ(map["Dup"].GetType(), typeid(std::string));

    // Defaults.
    for (auto& entry : map)
        CYombaUtil::SetParameterDefaults(entry);
    EXPECT_TRUE(map["NoSHOTS"].GetValue(count));
    EXPECT_EQ(count, 100);
    // The default text "1" is taken as an enum number, not a label, and number 1 is the second
    // label, "negative".
    EnumValue polarity;
    EXPECT_TRUE(map["POLARI"].GetValue(polarity));
    EXPECT_EQ(polarity, EnumValue(1, "negative"));
    // The default in the file is " <x y> "; both the outer blanks and the angle brackets are
    // stripped, while the blank inside stays.
    std::string text;
    EXPECT_TRUE(map["Dup"].GetValue(text));
    EXPECT_EQ(text, "x y");
}

// Several collections read from one parse give what reading them one by one gives: the
// later collection's parameter of a name replaces the earlier one's.
TEST_F(DefinitionFileTest, SeveralCollectionsInOrderAsOneByOne) {
    const std::string two = dir / "two.xml";
    ASSERT_TRUE(fs::WriteFile(two, R"(<yomba>
  <common_parameter_collection>
    <parameter><name>A</name><unit>common</unit><type><basetype>int</basetype><dimension>0</dimension></type></parameter>
    <parameter><name>B</name><unit>common</unit><type><basetype>int</basetype><dimension>0</dimension></type></parameter>
  </common_parameter_collection>
  <ms_parameter_collection>
    <parameter><name>B</name><unit>ms</unit><type><basetype>int</basetype><dimension>0</dimension></type></parameter>
  </ms_parameter_collection>
</yomba>)"));
    // The second order also names a collection that the file doesn't contain. It has to be passed
    // over without failing or disturbing the ones around it.
    for (const std::vector<std::string>& order :
         {std::vector<std::string>{"common_parameter_collection", "ms_parameter_collection"},
          std::vector<std::string>{"ms_parameter_collection", "vrek_parameter_collection",
                                   "common_parameter_collection"}}) {
        CYombaUtil::DefinitionMap once, oneByOne;
        ASSERT_TRUE(CYombaUtil::GetXMLParameterLists(once, two, order));
        for (const std::string& collection : order)
            ASSERT_TRUE(CYombaUtil::GetXMLParameterList(oneByOne, two, collection));
        ASSERT_EQ(once.size(), oneByOne.size());
        for (const auto& [name, parameter] : oneByOne)
            EXPECT_EQ(Attrib(once[name], "unit"), Attrib(parameter, "unit")) << name;
        // B is in both collections, so its unit tells which was applied last: "ms" for the first
        // order, "common" for the second.
        EXPECT_EQ(Attrib(once["B"], "unit"),
                  order.front() == "ms_parameter_collection" ? "common" : "ms");
    }
    // One empty name makes the whole call fail, even though the other collection in the list
    // exists.
    CYombaUtil::DefinitionMap map;
    EXPECT_FALSE(CYombaUtil::GetXMLParameterLists(map, two, {"common_parameter_collection", ""}));
    EXPECT_FALSE(CYombaUtil::GetXMLParameterLists(map, dir / "missing.xml",
                                                  {"common_parameter_collection"}));
}

TEST_F(DefinitionFileTest, MissingCollectionsFilesAndUnknownTypes) {
    CYombaUtil::DefinitionMap map;
    // A collection missing from a well-formed file is not an error: the call succeeds and adds
    // nothing. An empty name, a missing file and unclosed XML all return false.
    EXPECT_TRUE(CYombaUtil::GetXMLParameterList(map, path, "vrek_parameter_collection"));
    EXPECT_TRUE(map.empty());
    EXPECT_FALSE(CYombaUtil::GetXMLParameterList(map, path, ""));
    EXPECT_FALSE(
        CYombaUtil::GetXMLParameterList(map, dir / "missing.xml", "ms_parameter_collection"));
    ASSERT_TRUE(fs::WriteFile(dir / "broken.xml", "<yomba><ms_parameter_collection>"));
    EXPECT_FALSE(
        CYombaUtil::GetXMLParameterList(map, dir / "broken.xml", "ms_parameter_collection"));
    // Type names are matched with case, so "Int" is unknown. This is reported by an exception and
    // not by false, as one bad entry can't be told from a bad file otherwise.
    try {
        CYombaUtil::GetXMLParameterList(map, path, "ms_parameter_collection");
        FAIL() << "no fault";
    } catch (const CSORVBaseException& e) {
        EXPECT_EQ(e.GetID(), eFAULT_UNKNOWN_PARAMETER_TYPE);
    }

    // Without all three type attributes there is no default to apply.
    CYombaUtil::DefinitionMap::value_type entry("X", CParameter());
    entry.second.SetAttrib("basetype", "int");
    entry.second.SetAttrib("dimension", "0");
    // Leaves the value invalid but with 5 still inside. Finding 5 and an invalid state afterwards
    // shows that SetParameterDefaults touched neither.
    entry.second.SetValue(5);
    entry.second.Invalidate();
    CYombaUtil::SetParameterDefaults(entry);
    int value = 0;
    EXPECT_FALSE(entry.second.GetValue(value));
    EXPECT_EQ(value, 5);
}

TEST(CompatibilityCollectionTest, ParametersByCollectionKind) {
    // The "old" entry must be gone afterwards: GetCollection replaces the map's content, so the
    // four entries counted below are all its own. That also lets the later calls reuse the same
    // map.
    std::map<std::string, CAny> values{{"old", CAny(1)}};
    CYombaCompatibilityCollection(eSC_ZOLT_SEGMENT, true).GetCollection(values);
    ASSERT_EQ(values.size(), 4u);
    EXPECT_TRUE(values["SPType"].IsEqual(CAny(3)));
    EXPECT_TRUE(values["DTATYPE"].IsEqual(CAny(1)));
    EXPECT_TRUE(values["ZOLTON"].IsEqual(CAny(true)));
    EXPECT_TRUE(values["DataTyp"].IsEqual(CAny(1)));

    CYombaCompatibilityCollection(eSC_TOF, false).GetCollection(values);
    EXPECT_EQ(values.size(), 4u);
    EXPECT_TRUE(values["ZOLTON"].IsEqual(CAny(false)));
    EXPECT_TRUE(values["SPType"].IsEqual(CAny(0)));
    // PSD yields one entry fewer than the TOF and ZOLT segment kinds, so code reading the map
    // can't assume the same set of names for each kind.
    CYombaCompatibilityCollection(eSC_PSD, false).GetCollection(values);
    EXPECT_EQ(values.size(), 3u);
    EXPECT_TRUE(values["SPType"].IsEqual(CAny(1)));
    CYombaCompatibilityCollection(eSC_VREK, false).GetCollection(values);
    EXPECT_TRUE(values["DataTyp"].IsEqual(CAny(2)));
    EXPECT_TRUE(values["SPType"].IsEqual(CAny(2)));

    // ICR can be requested as a kind, but asking for its values throws, with an ID of its own and
    // a readable text.
    try {
        CYombaCompatibilityCollection(eSC_ICR, false).GetCollection(values);
        FAIL() << "no fault";
    } catch (const CSORVNotImplException& e) {
        EXPECT_EQ(e.GetID(), eFAULT_WRITE_ICR);
        EXPECT_STREQ(e.what(), "writing ICR is not supported");
    }
}

} // namespace
