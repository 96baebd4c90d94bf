/*
 * Checks the parameter tables of spectra: how entries get their type from the definition, how
 * composed answers are built from several records, and how filters and calibrations are written
 * into a table. Values pass both ways, since UpdateVarTab copies an object into the table and
 * UpdateObject fills an object from it. Many tests change one table step by step, so later
 * expectations depend on the calls before them. The last test covers the factory, which keeps a
 * loaded definition for as long as the requested collections stay the same.
 */
#include "analysis/PELTSORV/SORVFactory.h"
#include "analysis/PELTSORV/YombaVarTab.h"
#include "analysis/PELTSORV/tests/Fixture.h"
#include "analysis/objects/CalibrationObjects.h"
#include "dataaccess/SORVGeneric/ErrorHandler.h"
#include "platform/fs/FileSystem.h"
#include "toolbox/calibration/CalibrationConstants.h"
#include "toolbox/numerics/BaseLineParameter.h"
#include "toolbox/numerics/FilterBase.h"
#include "toolbox/numerics/FilterParameter.h"

#include <gtest/gtest.h>

#include <typeinfo>

using namespace VEXA::PELT;
using namespace peltsorv::test;
namespace QUOR = VEXA::QUOR;
namespace SORV = VEXA::SORV;

namespace {

// Gives each test a definition loaded from its own folder. The helpers read through the general
// entry interface and not the typed getters, so they show what is really stored.
class VarTabTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The switch is static and not tied to this fixture object, so it also holds for library
        // calls made outside this test.
        SORV::CSORVErrorHandler::SetErrorThrow(true);
        // The empty list of collections loads the full definition. Names that belong to one
        // collection only, such as "Uis1", are therefore known to every table made from it.
        ASSERT_FALSE(
            SORV::IParameterDefinition::Create(definition, folder.Definition(), {}).GetError());
    }
    // Returns null for an absent record, so that a test can check absence. Widths() and Int() use
    // the result unchecked and need the record to exist.
    CPELTPtr<IValue> Value(const CPELTPtr<IVarTab>& table, const std::string& name) {
        CPELTPtr<IVarTabEntry> entry;
        if (!table->GetItem(name, entry))
            return nullptr;
        return entry->GetValue();
    }
    std::vector<int> Widths(const CPELTPtr<IVarTab>& table) {
        std::vector<int> widths;
        Value(table, "SMOPTS")->GetIntegerVectorValue(widths);
        return widths;
    }
    int Int(const CPELTPtr<IVarTab>& table, const std::string& name) {
        // Starting at -1 keeps a failed read from looking like a stored 0.
        int value = -1;
        EXPECT_TRUE(Value(table, name)->GetIntegerValue(value)) << name;
        return value;
    }
    Folder folder;
    DefinitionPtr definition;
};

TEST_F(VarTabTest, EntriesFromParametersCarryTheSixTextsAndTheValue) {
    SORV::CParameter parameter;
    parameter.SetAttrib("name", "NoSHOTS");
    parameter.SetAttrib("displayname", "Shots");
    parameter.SetAttrib("unit", "1");
    parameter.SetValue(250);
    CPELTPtr<IVarTabEntry> entry = CSORVFactory::CreateVarTabEntryFromParameter(parameter);
    ASSERT_TRUE(entry);
    // The start text shows that each getter really writes its argument. The same string is used
    // again below, so an untouched argument would still hold the previous answer.
    std::string text = "untouched";
    entry->GetXVTName(text);
    EXPECT_EQ(text, "NoSHOTS");
    entry->GetVariableName(text);
    EXPECT_EQ(text, "Shots");
    entry->GetInfo(text); // no description: an empty text, not a missing key
    EXPECT_EQ(text, "");
    int shots = 0;
    EXPECT_TRUE(entry->GetValue()->GetIntegerValue(shots));
    EXPECT_EQ(shots, 250);

    // A parameter without a valid value gives no entry at all, rather than an entry with an empty
    // value.
    parameter.Invalidate();
    EXPECT_FALSE(CSORVFactory::CreateVarTabEntryFromParameter(parameter));
    EXPECT_FALSE(CSORVFactory::CreateVarTabEntryFromParameter(SORV::CParameter()));

    CPELTPtr<IVarTabEntry> byName = CSORVFactory::CreateVarTabEntryByName("SMONUM", definition);
    ASSERT_TRUE(byName);
    // The definition alone decides the type: the entry holds an int before a value has been set.
    EXPECT_EQ(byName->GetValue()->GetValueType(), typeid(int));
    EXPECT_FALSE(CSORVFactory::CreateVarTabEntryByName("NotThere", definition));
    // An unknown name is an ordinary answer and gives null, whereas a missing definition is an
    // error and throws.
    EXPECT_EQ(CodeOf([] { CSORVFactory::CreateVarTabEntryByName("TI", nullptr); }), kMissingObject);
}

TEST_F(VarTabTest, SettersStoreTypedValuesUnderTheFolderNamesOnlyForKnownNames) {
    CPELTPtr<IVarTab> table = CYombaMSSpectrumVarTab::Create(definition);
    // Clears the flag first, so that the change seen below can only come from SetTitle.
    CPELTPtr<IModified>(table)->ResetModified();
    table->SetTitle("run 7");
    EXPECT_TRUE(CPELTPtr<IModified>(table)->IsModified());
    table->SetCountOfAveragedSpectra(500ul);
    table->SetNoOfRawDataPoints(4096ul);
    table->SetNoOfProcessedDataPoints(2048ul);
    table->SetSourceVoltage1(20.5);
    table->SetTargetCounter(3);
    struct Case {
        const char* name;
        const std::type_info& type;
    } cases[] = {{"TI", typeid(std::string)}, {"NoSHOTS", typeid(int)}, {"TD", typeid(int)},
                 {"SI", typeid(int)},         {"Uis1", typeid(double)}, {"TgCount", typeid(int)}};
    // The type follows the definition, not the setter's argument: counts passed as unsigned long
    // are stored as int.
    for (const Case& c : cases) {
        ASSERT_TRUE(Value(table, c.name)) << c.name;
        EXPECT_EQ(Value(table, c.name)->GetValueType(), c.type) << c.name;
    }
    unsigned long count = 0;
    EXPECT_TRUE(table->GetNoOfRawDataPoints(count));
    EXPECT_EQ(count, 4096ul);
    std::string title;
    EXPECT_TRUE(table->GetTitle(title));
    EXPECT_EQ(title, "run 7");

    // A name the definition does not know is never added.
    CPELTPtr<IVarTab> bare = CYombaVarTab::Create(definition);
    CPELTPtr<IModified>(bare)->ResetModified();
    bare->SetSourceVoltage1(1.0); // only the MS collection knows "Uis1"; the full definition does
    bare->SetGelCode("G1");       // "Gelcode" is in no collection
    // The setter drops the value silently, and the getter then reports false. Callers must test
    // the getter's result to notice it.
    EXPECT_FALSE(Value(bare, "Gelcode"));
    std::string gel;
    EXPECT_FALSE(bare->GetGelCode(gel));
}

TEST_F(VarTabTest, PlaceholdersAndComposedAnswers) {
    CPELTPtr<IVarTab> table = CYombaVarTab::Create(definition);
    // Replaces the record of the same name in the one shared table. The steps below build on each
    // other, so their order matters.
    auto set = [&](const char* name, const CPELTPtr<IValue>& value) {
        CPELTPtr<IVarTabEntry> entry = CSORVFactory::CreateVarTabEntryByName(name, definition);
        entry->SetValue(value);
        table->SetItem(name, entry);
    };
    set("TgIDS", CValue::Create("0"));
    set("TgTyp", CValue::Create("42"));
    set("TgSer", CValue::Create("7"));
    set("TgCount", CValue::Create(3));
    std::string text;
    EXPECT_TRUE(table->GetTargetName(text));
    // The placeholder in TgIDS makes the name be composed. Part number 42 and serial number 7 are
    // padded to seven digits, while the count 3 stays as it is.
    EXPECT_EQ(text, "T_0000042_0000007_3");
    EXPECT_TRUE(table->GetTarvoCode(text));
    // The code uses the same three records, but joins them with dots and pads the count to ten
    // digits.
    EXPECT_EQ(text, "0000042.0000007.0000000003");
    set("TgTyp", CValue::Create("0")); // the placeholder: no part number
    EXPECT_FALSE(table->GetTargetName(text));
    set("TgIDS", CValue::Create("T_9"));
    // A real TgIDS is returned unchanged and goes before the composed form. It works even though
    // TgTyp still holds its placeholder.
    EXPECT_TRUE(table->GetTarvoCode(text));
    EXPECT_EQ(text, "T_9");

    set("SMPNAM", CValue::Create("sample\\A1\\1SRef"));
    // The text before the first backslash is the sample name. The parts behind it supply the
    // experiment number, here 1.
    EXPECT_TRUE(table->GetSampleName(text));
    EXPECT_EQ(text, "sample");
    int expNo = -1;
    EXPECT_TRUE(table->GetExpNo(expNo));
    EXPECT_EQ(expNo, 1);

    // Without backslashes: the number comes from the spectrum name when the metadata is
    // filled first, else 0.
    CPELTPtr<IVarTab> first = CYombaVarTab::Create(definition);
    CPELTPtr<IVarTab> second = CYombaVarTab::Create(definition);
    for (auto* t : {&first, &second}) {
        // Each table gets an entry of its own, so the two tables share nothing and differ only in
        // whether UpdateObject is called.
        CPELTPtr<IVarTabEntry> entry = CSORVFactory::CreateVarTabEntryByName("SMPNAM", definition);
        entry->SetValue(CValue::Create("plain"));
        (*t)->SetItem("SMPNAM", entry);
    }
    CPELTPtr<ISpectrumMetaData> meta = CSpectrumMetaData::Create();
    meta->SetFilePath("C:\\data\\run\\1SRef\\pdata\\1\\1r");
    // Derives the spectrum name from the path and lets the table use it for the experiment number.
    // It has to come before GetExpNo; the second table skips it and answers 0.
    first->UpdateObject(CPELTPtr<IObject>(meta));
    std::string name;
    EXPECT_TRUE(meta->GetName(name));
    EXPECT_EQ(name, "1SRef");
    first->GetExpNo(expNo);
    EXPECT_EQ(expNo, 1);
    second->GetExpNo(expNo);
    EXPECT_EQ(expNo, 0);
    // For a path that ends in fid, the folder that holds it gives the name.
    meta->SetFilePath("C:\\data\\run\\2SRef\\fid");
    first->UpdateObject(CPELTPtr<IObject>(meta));
    meta->GetName(name);
    EXPECT_EQ(name, "2SRef");
    meta->SetFilePath("C:\\data\\run\\2SRef\\ser");
    first->UpdateObject(CPELTPtr<IObject>(meta));
    meta->GetName(name);
    // A path that ends in ser does not use its folder: the name is 1SRef although the folder is
    // 2SRef.
    EXPECT_EQ(name, "1SRef");
}

TEST_F(VarTabTest, SmoothingHistoryAndBaselineRecords) {
    CPELTPtr<IVarTab> table = CYombaMSSpectrumVarTab::Create(definition);
    CPELTPtr<IFilterable> filterable(table);
    ASSERT_TRUE(filterable);
    QUOR::CFilterBase sg(QUOR::CFilterBase::SAVITSKY_GOLAY_SMOOTH);
    QUOR::CSavitskyGolayParameter p;
    p.Set_Cycles(1);
    p.Set_SmoothingWidth(5);
    filterable->ApplyFilter(sg, p);
    // The list has 16 places, and 0 marks a free one.
    std::vector<int> expected(16, 0);
    expected[0] = 5;
    EXPECT_EQ(Widths(table), expected);
    EXPECT_EQ(Int(table, "SMONUM"), 1);
    p.Set_SmoothingWidth(7);
    filterable->ApplyFilter(sg, p);
    expected[0] = 7; // the oldest place leaves before the new width is written
    EXPECT_EQ(Widths(table), expected);
    EXPECT_EQ(Int(table, "SMONUM"), 2);

    // Widths move down as cycles are added: places c.. move to 0.., the width fills c places
    // from the first free one.
    CPELTPtr<IVarTabEntry> entry;
    table->GetItem("SMOPTS", entry);
    // Writes straight into the table's own record, since entry shares it with the table. The
    // shorter list of six also shows that the length comes from the record and is not fixed at 16.
    entry->GetValue()->SetIntegerVectorValue({1, 2, 3, 0, 0, 0});
    p.Set_Cycles(2);
    p.Set_SmoothingWidth(9);
    filterable->ApplyFilter(sg, p);
    // With two cycles the widths 1 and 2 leave, 3 moves to place 0, and 9 fills places 1 and 2.
    // SMONUM adds cycles and not calls: 2 + 2 = 4.
    EXPECT_EQ(Widths(table), (std::vector<int>{3, 9, 9, 0, 0, 0}));
    EXPECT_EQ(Int(table, "SMONUM"), 4);

    QUOR::CFilterBase square(QUOR::CFilterBase::SQUARE_SMOOTH);
    QUOR::CSquareParameter q;
    q.Set_Cycles(20);
    q.Set_SmoothingWidth(4);
    entry->GetValue()->SetIntegerVectorValue(std::vector<int>(16, 0));
    filterable->ApplyFilter(square, q);
    // 20 cycles are more than the 16 places, so nothing old remains and the fill stops at the end
    // of the list. The counter still takes all of them: 4 + 20 = 24.
    EXPECT_EQ(Widths(table), std::vector<int>(16, 4));
    EXPECT_EQ(Int(table, "SMONUM"), 24);

    QUOR::CFilterBase chem(QUOR::CFilterBase::CHEMICAL_NOISE_SMOOTH);
    QUOR::CChemNoiseParameter n;
    n.Set_DaAnalysisWidth(11);
    filterable->ApplyFilter(chem, n);
    // Chemical noise smoothing counts as one cycle. The list is full, so it moves down by one
    // place and the width 11 goes into the last.
    EXPECT_EQ(Widths(table)[15], 11);
    EXPECT_EQ(Int(table, "SMONUM"), 25);

    // Parameters of another class change nothing.
    filterable->ApplyFilter(sg, q);
    EXPECT_EQ(Int(table, "SMONUM"), 25);

    QUOR::CFilterBase median(QUOR::CFilterBase::MEDIAN_BASELINE);
    QUOR::CBaseLineParameter b;
    b.Set_Flatness(0.5);
    filterable->ApplyFilter(median, b);
    // The flatness is kept as a whole number: 0.5 is stored as 51.
    EXPECT_EQ(Int(table, "BASLSEG"), 51);
    EXPECT_TRUE(table->IsBaseLineSubtracted());

    table->UndoAllProcessing();
    // Undo sets the widths to 0 but keeps the 16 places, so later filters find the same list
    // length.
    EXPECT_EQ(Widths(table), std::vector<int>(16, 0));
    EXPECT_EQ(Int(table, "SMONUM"), 0);
    EXPECT_EQ(Int(table, "BASLSEG"), 0);
    EXPECT_FALSE(table->IsBaseLineSubtracted());

    table->RemoveAt("BASLSUB");
    std::string insert;
    // An absent record is not taken for "not subtracted". It throws, and the insert names the
    // record.
    EXPECT_EQ(CodeOf([&] { table->IsBaseLineSubtracted(); }, &insert), kVariableNotAccessible);
    EXPECT_EQ(insert, "BASLSUB");
}

// The five constants have different values, so a swapped pair would be noticed. UpdateVarTab picks
// the records by the kind of calibration constants.
TEST_F(VarTabTest, CalibrationConstantsPerKind) {
    QUOR::CTOFCalibrationConstants tof;
    tof.m_delay = 1.0;
    tof.m_timebase = 2.0;
    tof.c0 = 3.0;
    tof.c1 = 4.0;
    tof.c2 = 5.0;
    tof.m_calibMode = 1;
    CPELTPtr<IVarTab> table = CYombaMSSpectrumVarTab::Create(definition);
    CPELTPtr<ICalibration> calibration = CCalibration::Create(tof);
    calibration->SetCountOfCalibrationPeaks(6);
    calibration->SetReferenceListName("peptides");
    table->UpdateVarTab(CPELTPtr<IObject>(calibration));
    double v = 0;
    // The record names do not follow the order of the constants: ML2 takes c0, ML1 takes c1 and
    // ML3 takes c2.
    struct Real {
        const char* name;
        double value;
    } reals[] = {{"DELAY", 1.0}, {"DW", 2.0}, {"ML2", 3.0}, {"ML1", 4.0}, {"ML3", 5.0}};
    for (const Real& r : reals) {
        EXPECT_TRUE(Value(table, r.name)->GetDoubleValue(v)) << r.name;
        EXPECT_EQ(v, r.value) << r.name;
    }
    EnumValue method;
    EXPECT_TRUE(Value(table, "Calmet")->GetEnumValue(method));
    // Calibration mode 1 is stored as the enum value 0, "cal2". Mode 2 further down gives 1,
    // "cal3", so the stored number is one less than the mode.
    EXPECT_EQ(method, EnumValue(0, "cal2"));
    EXPECT_EQ(Int(table, "CLPTS"), 6);
    EXPECT_EQ(Int(table, "SPType"), 0); // compatibility values of an MS spectrum, as int
    std::string text;
    Value(table, "QUORCal")->GetStringValue(text);
    EXPECT_EQ(text, calibration->GetCalibratorAsString());

    // The calibration's texts come back from the table.
    CPELTPtr<ICalibration> back = CCalibration::Create(tof);
    // The new calibration has the same constants but no list name or peak count, so both must come
    // from the table.
    table->UpdateObject(CPELTPtr<IObject>(back));
    EXPECT_EQ(back->GetReferenceListName(), "peptides");
    EXPECT_EQ(back->GetCountOfCalibrationPeaks(), 6);

    tof.m_calibMode = 2;
    table->UpdateVarTab(CPELTPtr<IObject>(CCalibration::Create(tof)));
    Value(table, "Calmet")->GetEnumValue(method);
    EXPECT_EQ(method, EnumValue(1, "cal3"));

    // Linear constants: ML2 is the mass of the last processed point.
    QUOR::CLinearCalibrationConstants linear;
    linear.c0 = 100.0;
    linear.c1 = 0.5;
    CPELTPtr<IVarTab> zolt = CYombaZOLTVarTab::Create(definition);
    // The point count must be in the table before UpdateVarTab, because ML2 is computed from it.
    // With 11 points the last index is 10, which gives 100 + 0.5 * 10 = 105.
    zolt->SetNoOfProcessedDataPoints(11ul);
    zolt->UpdateVarTab(CPELTPtr<IObject>(CCalibration::Create(linear)));
    Value(zolt, "ML2")->GetDoubleValue(v);
    EXPECT_EQ(v, 105.0);
    Value(zolt, "Calmet")->GetStringValue(text);
    EXPECT_EQ(text, "cal2");
}

// A new segment table has no PsdLo, PsdHi or parent mass. Reading any of them throws instead of
// giving a default.
TEST_F(VarTabTest, SegmentParametersAndParentMass) {
    CPELTPtr<IVarTab> table = CYombaZOLTSegmentVarTab::Create(definition);
    CPELTPtr<IZOLTSegmentParameter> segment(table);
    ASSERT_TRUE(segment);
    std::string insert;
    EXPECT_EQ(CodeOf([&] { segment->GetPSDLow(); }, &insert), kVariableNotAccessible);
    EXPECT_EQ(insert, "PsdLo");
    // The limit setters only change a record that exists. The entry has to be put into the table
    // first, as the next step does.
    EXPECT_EQ(CodeOf([&] { segment->SetPSDHigh(0.5); }, &insert), kVariableNotAccessible);
    table->SetItem("PsdHi", CSORVFactory::CreateVarTabEntryByName("PsdHi", definition));
    segment->SetPSDHigh(0.5);
    EXPECT_EQ(segment->GetPSDHigh(), 0.5);

    CPELTPtr<IMSMSParameter> parent(table);
    EXPECT_EQ(CodeOf([&] { parent->GetParentMass(); }), kVariableNotAccessible);
    // Unlike the limit setters, this one adds the missing record itself.
    parent->SetParentMass(1500.25);
    EXPECT_EQ(parent->GetParentMass(), 1500.25);
}

TEST_F(VarTabTest, FactoryLoadsTheDefinitionOnlyWhenTheCollectionsChange) {
    CPELTPtr<IVarTabFactory> factory = CVarTabFactory::Create(folder.Definition());
    auto* concrete = dynamic_cast<CVarTabFactory*>(factory.Get());
    CPELTPtr<IVarTab> ms = factory->CreateVarTab(eMSSpectrum);
    EXPECT_TRUE(dynamic_cast<CYombaMSSpectrumVarTab*>(ms.Get()));
    // Holding this pointer keeps the first definition alive. A later one therefore cannot get the
    // same address, which makes the pointer comparisons below reliable.
    const DefinitionPtr loaded = concrete->GetDefinition();
    EXPECT_TRUE(CPELTPtr<IZOLTSegmentParameter>(factory->CreateVarTab(eZoltSegmentSpectrum)));
    // MS and segment spectra ask for the same collections, so the second table is made without
    // loading again.
    EXPECT_EQ(concrete->GetDefinition(), loaded);
    EXPECT_TRUE(CPELTPtr<IMSMSParameter>(factory->CreateVarTab(eZoltSpectrum)));
    // This kind asks for another set of collections. The factory keeps one definition, so the new
    // one takes the place of the old.
    EXPECT_NE(concrete->GetDefinition(), loaded);
    std::vector<std::string> categories;
    concrete->GetDefinition()->GetParameterCategories(categories);
    EXPECT_EQ(categories, std::vector<std::string>{"common_parameter_collection"});
    // Plain spectra ask for no collection: the file is loaded for the first of them only.
    factory->CreateVarTab(eSpectrum);
    const DefinitionPtr plain = concrete->GetDefinition();
    EXPECT_NE(plain, loaded);
    factory->CreateVarTab(eSpectrum);
    EXPECT_EQ(concrete->GetDefinition(), plain);

    // Create does not read the definition. A wrong path is noticed only when the first table is
    // requested.
    CPELTPtr<IVarTabFactory> broken = CVarTabFactory::Create(folder.Root() + "\\missing.xml");
    EXPECT_EQ(CodeOf([&] { broken->CreateVarTab(eMSSpectrum); }), kReadFailed);
}

} // namespace
