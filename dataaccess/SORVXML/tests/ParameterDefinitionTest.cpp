/*
 * Tests the parameter definition that IParameterDefinition::Create reads from an XML file. The
 * fixture writes a small definition file into a temporary folder; the tests then load it with the
 * standard or with chosen collections and read back names, counts and defaults. Errors arrive in
 * two ways, as a CRetCode carrying the exception object or as a real throw. A static switch of
 * CSORVErrorHandler selects between them, so the tests that turn throwing on turn it off again
 * before they end.
 */
#include "dataaccess/SORVXML/ParameterDefinition.h"
#include "dataaccess/SORVGeneric/ErrorHandler.h"
#include "dataaccess/SORVGeneric/SORVException.h"
#include "platform/fs/FileSystem.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace VEXA::SORV;
namespace fs = platform::fs;

namespace {

// Puts the three texts in as they stand, so a caller has to pass markup characters already
// encoded, as the default of CMT1 does.
std::string Parameter(const std::string& name, const std::string& type, const std::string& def) {
    return "<parameter><name>" + name + "</name><type><basetype>" + type +
           "</basetype><dimension>0</dimension><default>" + def + "</default></type></parameter>";
}

class ParameterDefinitionTest : public ::testing::Test {
protected:
    // The tests inspect returned codes, so throwing has to be off before the first Create.
    void SetUp() override {
        CSORVErrorHandler::SetErrorThrow(false);
        const std::string text =
            "<yomba><common_parameter_collection>" + Parameter("TD", "int", "1024") +
            Parameter("CMT1", "string", "&lt;none&gt;") +
            "</common_parameter_collection><ms_parameter_collection>" +
            Parameter("DW", "double", "0.5") +
            "</ms_parameter_collection><vrek_parameter_collection>" +
            Parameter("TD", "int", "2048") + "</vrek_parameter_collection></yomba>";
        ASSERT_TRUE(fs::WriteFile(path, text));
    }
    // Gives null when the code carries no error or one of another class. The pointer is only
    // borrowed from the code, which is why the tests keep the CRetCode in a local variable while
    // they look at the fault.
    const CSORVBaseException* Fault(const CRetCode& code) {
        return dynamic_cast<const CSORVBaseException*>(code.GetError().get());
    }
    // Has to be declared before path, because members are initialized in declaration order and
    // path is built from dir.
    suite::test::TempDir dir;
    std::string path = dir / "YombaParameters.xml";
};

TEST_F(ParameterDefinitionTest, StandardCollectionsWithDefaults) {
    boost::shared_ptr<const IParameterDefinition> definition;
    EXPECT_FALSE(IParameterDefinition::Create(definition, path, {}).GetError());
    ASSERT_TRUE(definition);

    std::vector<std::string> categories;
    EXPECT_FALSE(definition->GetParameterCategories(categories).GetError());
    // The empty list of names selects four standard collections. The zolt collection is reported
    // although the file does not contain it.
    EXPECT_EQ(categories, (std::vector<std::string>{
                              "common_parameter_collection", "ms_parameter_collection",
                              "zolt_segment_parameter_collection", "vrek_parameter_collection"}));
    int count = 0;
    definition->GetNumberOfParameters(count);
    // The file holds four descriptions, but TD occurs in two collections and counts once: TD, CMT1
    // and DW.
    EXPECT_EQ(count, 3);

    CParameter td;
    EXPECT_FALSE(definition->GetParameter(td, "TD").GetError());
    int points = 0;
    EXPECT_TRUE(td.GetValue(points));
    EXPECT_EQ(points, 2048); // a later collection replaces an earlier description
    CParameter text;
    definition->GetParameter(text, "CMT1");
    std::string comment;
    EXPECT_TRUE(text.GetValue(comment));
    // The default decodes to the word none in angle brackets, and the value comes back without
    // them.
    EXPECT_EQ(comment, "none");

    // The collection goes behind what the vector holds, in name order.
    std::vector<CParameter> all(2);
    EXPECT_FALSE(definition->GetParameterCollection(all).GetError());
    // Two empty entries that were there before plus the three parameters; DW sits between the two
    // names checked below.
    ASSERT_EQ(all.size(), 5u);
    EXPECT_TRUE(all[0].IsEmpty());
    EXPECT_TRUE(all[1].IsEmpty());
    std::string name;
    all[2].GetAttrib("name", name);
    EXPECT_EQ(name, "CMT1");
    all[4].GetAttrib("name", name);
    EXPECT_EQ(name, "TD");
}

TEST_F(ParameterDefinitionTest, ChosenCollectionsAndUnknownNames) {
    boost::shared_ptr<const IParameterDefinition> definition;
    IParameterDefinition::Create(definition, path, {"ms_parameter_collection"});
    ASSERT_TRUE(definition);
    int count = 0;
    definition->GetNumberOfParameters(count);
    // Only DW is in the chosen collection, so TD, which the other two define, is unknown here.
    EXPECT_EQ(count, 1);

    CParameter kept;
    kept.SetAttrib("name", "kept");
    const CRetCode code = definition->GetParameter(kept, "TD");
    const CSORVBaseException* fault = Fault(code);
    ASSERT_NE(fault, nullptr);
    EXPECT_NE(dynamic_cast<const CSORVNotFoundException*>(fault), nullptr);
    EXPECT_EQ(fault->GetID(), eFAULT_NOT_FOUND);
    EXPECT_STREQ(fault->what(), "TD");
    std::string name;
    kept.GetAttrib("name", name);
    // A failed lookup leaves the caller's parameter as it was.
    EXPECT_EQ(name, "kept");
    // A warning is never thrown, even in throwing mode.
    CSORVErrorHandler::SetErrorThrow(true);
    EXPECT_NO_THROW(definition->GetParameter(kept, "nothing"));
    CSORVErrorHandler::SetErrorThrow(false);
}

TEST_F(ParameterDefinitionTest, AFileThatCannotBeReadFails) {
    boost::shared_ptr<const IParameterDefinition> definition;
    IParameterDefinition::Create(definition, path, {});
    // The raw address is kept to show below that a failed Create does not replace or reset the
    // pointer it was given.
    const IParameterDefinition* before = definition.get();
    ASSERT_NE(before, nullptr);
    const CRetCode code = IParameterDefinition::Create(definition, dir / "missing.xml", {});
    const CSORVBaseException* fault = Fault(code);
    ASSERT_NE(fault, nullptr);
    EXPECT_NE(dynamic_cast<const CXMLParseException*>(fault), nullptr);
    EXPECT_EQ(fault->GetID(), eFAULT_XML_DEFINITION);
    EXPECT_STREQ(fault->what(), "xml xerces sax parser");
    EXPECT_EQ(fault->GetExcepSourceFileName(), "SORV/SORVXML/ParameterDefinitionImpl");
    EXPECT_EQ(definition.get(), before);

    // The same failure once more, now delivered as an exception instead of a return code.
    CSORVErrorHandler::SetErrorThrow(true);
    EXPECT_THROW(IParameterDefinition::Create(definition, dir / "missing.xml", {}),
                 CXMLParseException);
    CSORVErrorHandler::SetErrorThrow(false);
}

} // namespace
