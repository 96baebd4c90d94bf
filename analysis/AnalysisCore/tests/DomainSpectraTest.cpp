/*
 * Checks the spectra that CPKSpectrumFactory makes from a parameter definition, and the colour
 * each of them carries. The fixture writes a small definition into a temporary directory and
 * creates the factory on it before each test. The tests then create spectra, reach the colour
 * through IColorObject on the same object, and use the counts of CColorManager to see who holds
 * which colour.
 */
#include "analysis/AnalysisCore/DomainSpectra.h"

#include "analysis/objects/PELTException.h"
#include "analysis/objects/VarTab.h"
#include "app/support/PKException.h"
#include "platform/fs/FileSystem.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <regex>

using namespace VEXA::PEAKORA;

namespace {

// A parameter definition with the parameters the tests read: the title and the
// spectrum identifier.
std::string Parameter(const char* name) {
    return std::string("<parameter><name>") + name + "</name><displayname>" + name +
           "</displayname><unit></unit><group>g</group><usage>external</"
           "usage><type><basetype>string</basetype>"
           "<dimension>0</dimension><default></default></type></parameter>\n";
}

const std::string kDefinition =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<yomba version=\"1\">\n"
    "<common_parameter_collection>\n" +
    Parameter("TI") + Parameter("ID") +
    "</common_parameter_collection>\n<ms_parameter_collection>\n"
    "</ms_parameter_collection>\n</yomba>\n";

class DomainSpectraTest : public ::testing::Test {
protected:
    // Asserts rather than expects, since a fatal failure here keeps the test body from running
    // with a null factory.
    void SetUp() override {
        ASSERT_TRUE(platform::fs::WriteFile(dir / "definition.xml", kDefinition));
        factory = CPKSpectrumFactory::Create(dir / "definition.xml");
        ASSERT_TRUE(factory);
    }
    // Declared before the factory, so it is destroyed after it and the definition outlasts its
    // reader.
    suite::test::TempDir dir;
    CPELTPtr<ISpectrumFactory> factory;
};

} // namespace

TEST_F(DomainSpectraTest, TheFactoryMakesEachKindWithItsTableAndAFreshIdentifier) {
    struct Case {
        // Kept as a plain int so that the table can also hold 7, which is expected to give a plain
        // spectrum just as 0 does.
        int type;
        VEXA::PELT::_ESpectrumType expected;
    } cases[] = {{1, VEXA::PELT::eMSSpectrum},   {2, VEXA::PELT::eZoltSegmentSpectrum},
                 {3, VEXA::PELT::eZoltSpectrum}, {4, VEXA::PELT::eVrekSpectrum},
                 {0, VEXA::PELT::eSpectrum},     {7, VEXA::PELT::eSpectrum}};
    // The form of a random GUID, version 4, in capitals: the third group starts with 4 and the
    // fourth with 8, 9, A or B. With 32 digits and 4 hyphens it is 36 characters long.
    const std::regex guid("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::string previous;
    for (const auto& c : cases) {
        CPELTPtr<ISpectrum> s =
            factory->CreateSpectrum(static_cast<VEXA::PELT::_ESpectrumType>(c.type));
        ASSERT_TRUE(s) << c.type;
        EXPECT_EQ(s->GetSpectrumType(), c.expected) << c.type;
        EXPECT_TRUE(CPELTPtr<IColorObject>(s)) << c.type;
        ASSERT_TRUE(s->GetVarTab()) << c.type;
        std::string id;
        s->GetVarTab()->GetSpectrumID(id);
        EXPECT_EQ(id.size(), 36u);
        EXPECT_TRUE(std::regex_match(id, guid)) << id;
        EXPECT_NE(id, previous);
        previous = id;
    }
    // The definition is read with the first table: its failure reaches the caller.
    CPELTPtr<ISpectrumFactory> broken = CPKSpectrumFactory::Create(dir / "missing.xml");
    // Create has accepted the missing path without complaint; the failure is expected only from
    // CreateSpectrum.
    try {
        broken->CreateSpectrum(VEXA::PELT::eMSSpectrum);
        FAIL() << "a spectrum without its definition";
    } catch (VEXA::PELT::CPELTException* e) {
        EXPECT_EQ(static_cast<uint32_t>(e->GetCode()), 0xC830000Au);
        // The exception is thrown as a pointer, so the handler has to release it.
        e->Delete();
    }
}

TEST_F(DomainSpectraTest, ColoursAreSharedByClonesAndReleasedApart) {
    CPELTPtr<ISpectrum> s = factory->CreateSpectrum(VEXA::PELT::eMSSpectrum);
    CPELTPtr<IColorObject> colour(s);
    ASSERT_TRUE(colour);
    // A new spectrum holds no colour item and answers 0 and an empty text.
    EXPECT_EQ(colour->GetColor(), 0u);
    EXPECT_EQ(colour->GetColorText(), "");
    auto manager = CColorManager::Create();
    colour->SetColorItem(manager->GetColorItem(2));
    EXPECT_EQ(colour->GetColorText(), "Red");

    CPELTPtr<ISpectrum> copy = s.Clone();
    CPELTPtr<IColorObject> copyColour(copy);
    ASSERT_TRUE(copyColour);
    EXPECT_EQ(copyColour->GetColorIndex(), 2u);
    EXPECT_EQ(copyColour->GetColor(), colour->GetColor());
    EXPECT_EQ(copy->GetSpectrumType(), VEXA::PELT::eMSSpectrum);
    // One use for the spectrum and one for its clone; the temporary item passed to SetColorItem no
    // longer counts.
    EXPECT_EQ(dynamic_cast<CColorManager*>(manager.Get())->GetUseCount(2), 2);
    // Resetting the clone gives up its own reference only: the original keeps index 2 and the
    // count drops to 1.
    copyColour->ResetColorItem();
    EXPECT_EQ(copyColour->GetColor(), 0u);
    EXPECT_EQ(colour->GetColorIndex(), 2u);
    EXPECT_EQ(dynamic_cast<CColorManager*>(manager.Get())->GetUseCount(2), 1);

    // The colour interface and the spectrum are one object with one count.
    copyColour = nullptr;
    // With both pointers to the clone gone, the original must still take a new colour.
    copy = nullptr;
    colour->SetColor(RGB(0, 0, 250));
    EXPECT_EQ(colour->GetColorIndex(), 4u); // Blue
}
