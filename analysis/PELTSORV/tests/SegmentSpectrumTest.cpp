// Fragment-segment spectra made by the spectrum factory: their data window follows the
// segment parameters of their variable table under a fragment-segment calibration.
#include "analysis/PELTSORV/ReadYombaAnalysisFilter.h"
#include "analysis/PELTSORV/YombaVarTab.h"
#include "analysis/PELTSORV/tests/Fixture.h"
#include "analysis/objects/CalibrationObjects.h"
#include "analysis/objects/SpectrumKinds.h"
#include "analysis/objects/ZOLTPasteFilter.h"
#include "toolbox/calibration/CalibrationConstants.h"
#include "toolbox/calibration/Calibrator.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace VEXA::PELT;
using namespace peltsorv::test;
namespace QUOR = VEXA::QUOR;

namespace {

// Counts only the calibration events of a spectrum. The other callbacks are empty, so data or
// table events raised by the same call leave the count alone. Tests attach it after the first
// Calibrate, so the count starts at 0 for the step under test.
class CCountCalibrated : public CPELT, public CEventHandler, public ISpectrumEventHandler {
public:
    static CPELTPtr<CCountCalibrated> Create() {
        return CPELTPtr<CCountCalibrated>(new CCountCalibrated());
    }
    CPELTPtr<IObject> Clone() const override { return nullptr; }
    PELT_IMPLEMENT_REFCOUNT
    int64_t GetEventHandlerID() const override { return CEventHandler::GetEventHandlerID(); }
    void OnSpectrumCalibrated(const CPELTPtr<ISpectrum>&) override { ++calibrated; }
    void OnSpectrumDataChanged(const CPELTPtr<ISpectrum>&) override {}
    void OnSpectrumVarTabChanged(const CPELTPtr<ISpectrum>&) override {}
    void OnSpectrumPeakListChanged(const CPELTPtr<ISpectrum>&) override {}
    void OnSpectrumMetaDataChanged(const CPELTPtr<ISpectrum>&) override {}
    void OnSpectrumEnabledChanged(const CPELTPtr<ISpectrum>&) override {}
    int calibrated = 0;

private:
    CCountCalibrated() = default;
};

// Every test starts with a new segment spectrum whose table gives a real window: the voltage ratio
// is 10 / 20 = 0.5, so the window runs from 0.25 * 0.5 * 2000 = 250 to 0.5 * 0.5 * 2000 = 500 Da.
// No calibration is set yet; each test applies its own.
class SegmentSpectrumTest : public ::testing::Test {
protected:
    void SetUp() override {
        Make({{"Parent", 2000.0},
              {"PsdLo", 0.25},
              {"PsdHi", 0.5},
              {"Urefl", 10.0},
              {"RefFull", 20.0}});
    }
    // A segment of kPoints points whose table holds these records.
    void Make(const std::vector<std::pair<std::string, double>>& records) {
        // Each call replaces the spectrum together with its table and calibration. Pointers taken
        // from the old one no longer describe the spectrum member.
        spectrum = CYombaSpectrumFactory::Create(folder.Definition())
                       ->CreateSpectrum(eZoltSegmentSpectrum);
        CPELTPtr<CYombaVarTab> table(spectrum->GetVarTab());
        // ASSERT_TRUE needs a function that returns void, so Make hands its result over through
        // the spectrum member.
        ASSERT_TRUE(table);
        for (const auto& [name, value] : records) {
            // The entry takes its value type from the table's own definition. A name unknown there
            // gives null, and the assertion below then reports that name.
            CPELTPtr<IVarTabEntry> entry =
                CSORVFactory::CreateVarTabEntryByName(name, table->GetDefinition());
            ASSERT_TRUE(entry) << name;
            entry->SetValue(CValue::Create(value));
            table->SetItem(name, entry);
        }
        // The intensities are flat because the tests look only at the index range and the mass
        // axis. The number of points must match the last index given to Segment().
        spectrum->GetData()->GetYData()->Vector().assign(kPoints, 5.0);
    }
    // Strategy 6 over the parent's TOF law (about 28 Da at index 0, 3350 Da at the last
    // index); equal voltages make the segment law the identity.
    static QUOR::CTOFCalibrationConstants Tof() {
        QUOR::CTOFCalibrationConstants tof;
        tof.m_delay = 5000.0;
        tof.m_timebase = 0.5;
        tof.c0 = 12.5;
        tof.c1 = 1108033.240997230;
        tof.c2 = 0.0;
        tof.m_calibMode = 2;
        return tof;
    }
    static CPELTPtr<ICalibration> Segment(double parent) {
        QUOR::CPSDCalibrationConstants psd;
        // Both voltages of the law are 20, while the table of SetUp holds 10 and 20. The window
        // takes its ratio from the table, not from these constants, so the two can be told apart.
        psd.Init(Tof(), 20.0, 20.0, parent, 0, kPoints - 1);
        return CCalibration::Create(QUOR::CCalibrator(psd));
    }
    // The cast to a reference throws std::bad_cast when the factory made another kind of spectrum,
    // so no test goes on with a null pointer.
    CZOLTSegmentSpectrum& Kind() { return dynamic_cast<CZOLTSegmentSpectrum&>(*spectrum.Get()); }
    int Start() { return spectrum->GetData()->GetStartIndex(); }
    int End() { return spectrum->GetData()->GetEndIndex(); }

    static constexpr int kPoints = 100000;
    Folder folder;
    CPELTPtr<ISpectrum> spectrum;
};

TEST_F(SegmentSpectrumTest, TheWindowFollowsTheSegmentParameters) {
    EXPECT_EQ(spectrum->GetSpectrumType(), eZoltSegmentSpectrum);
    EXPECT_EQ(CPELTPtr<ISpectrum>(spectrum.Clone())->GetSpectrumType(), eZoltSegmentSpectrum);
    EXPECT_TRUE(CPELTPtr<IPSDFileCalibratable>(spectrum));

    // The rejected value must leave the old limit in place, here even before there is a
    // calibration.
    Kind().SetPSDLow(-1.0); // ignored
    EXPECT_EQ(Kind().GetPSDLow(), 0.25);

    // PSD low and high times the voltage ratio times the parent mass.
    CPELTPtr<ICalibratable>(spectrum)->Calibrate(Segment(2000.0));
    const CPELTPtr<ICalibration>& held = CPELTPtr<ICalibrationObject>(spectrum)->GetCalibration();
    EXPECT_EQ(Start(), held->MassToIndex(0.25 * 0.5 * 2000.0));
    EXPECT_EQ(End(), held->MassToIndex(0.5 * 0.5 * 2000.0));
    // Strict bounds show that the window cuts points off at both ends. With equality allowed, a
    // spectrum that kept all its data could pass.
    EXPECT_GT(Start(), 0);
    EXPECT_LT(Start(), End());
    EXPECT_LT(End(), kPoints - 1);

    Kind().SetPSDLow(-1.0); // ignored
    EXPECT_EQ(Start(), held->MassToIndex(250.0));
    // 5.0 * 0.5 * 2000 = 5000 Da lies above the roughly 3350 Da of the last point, so the end is
    // clamped to index 99999.
    Kind().SetPSDHigh(5.0); // beyond the data: the last point
    EXPECT_EQ(End(), kPoints - 1);
    // 0.005 * 0.5 * 2000 = 5 Da lies below the roughly 28 Da of index 0, so the start is clamped
    // to 0.
    Kind().SetPSDLow(0.005); // below the data: the first point
    EXPECT_EQ(Start(), 0);
    Kind().SetPSDLow(0.25);
    Kind().SetPSDHigh(0.5);
    // The ratio becomes 10 / 40 = 0.25 and the window 125 to 250 Da. The setter moves both ends at
    // once, with no new Calibrate call.
    Kind().SetFullReflectorVoltage(40.0); // half the ratio moves both ends down
    EXPECT_EQ(Start(), held->MassToIndex(0.25 * 0.25 * 2000.0));
    EXPECT_EQ(End(), held->MassToIndex(0.5 * 0.25 * 2000.0));

    // Any other law than the segment one: all the data.
    SetUp();
    // The new spectrum has the same records that gave a window above, so the full range can only
    // come from the law. With masses of 100 + 0.5 * index, a window of 250 to 500 Da would have
    // shown up as indexes 300 to 800.
    QUOR::CCalibrator linear(4);
    QUOR::CLinearCalibrationConstants law;
    law.c0 = 100.0;
    law.c1 = 0.5;
    linear.SetCalibConstants(law);
    CPELTPtr<ICalibratable>(spectrum)->Calibrate(CCalibration::Create(linear));
    EXPECT_EQ(Start(), 0);
    EXPECT_EQ(End(), kPoints - 1);
}

// The parent mass is part of the calibration law as well as a factor of the window. A valid change
// must therefore renew the law first and then place the window with it.
TEST_F(SegmentSpectrumTest, ANewParentMassRecalibratesAndMovesTheWindow) {
    CPELTPtr<ICalibratable>(spectrum)->Calibrate(Segment(2000.0));
    const int start = Start(), end = End();
    CPELTPtr<CCountCalibrated> counter = CCountCalibrated::Create();
    CPELTPtr<IEvent>(spectrum)->AddEventHandler(CPELTPtr<IEventHandler>(counter));
    // A negative mass is ignored completely: not even a calibration event goes out.
    Kind().SetParentMass(-5.0);
    EXPECT_EQ(counter->calibrated, 0);
    Kind().SetParentMass(2400.0);
    // Exactly one event is expected for one change, although both the law and the window are
    // renewed.
    EXPECT_EQ(counter->calibrated, 1);
    EXPECT_EQ(Kind().GetParentMass(), 2400.0);
    const CPELTPtr<ICalibration>& held = CPELTPtr<ICalibrationObject>(spectrum)->GetCalibration();
    // With 2400 the window is 300 to 600 Da instead of 250 to 500 Da, so both ends move to higher
    // indexes.
    EXPECT_EQ(Start(), held->MassToIndex(0.25 * 0.5 * 2400.0));
    EXPECT_EQ(End(), held->MassToIndex(0.5 * 0.5 * 2400.0));
    EXPECT_GT(Start(), start);
    EXPECT_GT(End(), end);
}

// Only the scaling part of a file's segment law is taken over, together with its parent mass. The
// time-of-flight constants belong to the spectrum's own measurement and have to survive.
TEST_F(SegmentSpectrumTest, AFileCalibrationKeepsTheOwnTimeOfFlightLaw) {
    CPELTPtr<ICalibratable>(spectrum)->Calibrate(Segment(2000.0));
    CPELTPtr<IPSDFileCalibratable> calibratable(spectrum);
    // A null calibration and one of the wrong kind are told apart by their error codes.
    EXPECT_EQ(CodeOf([&] { calibratable->CalibrateWithPSDFile(nullptr); }), kMissingObject);
    // A file whose calibration is no segment law.
    QUOR::CCalibrator linear(4);
    EXPECT_EQ(CodeOf([&] { calibratable->CalibrateWithPSDFile(CCalibration::Create(linear)); }),
              kPSDCalibrationFailed);

    // The file's scaling law with another parent mass; the own TOF constants stay.
    QUOR::CTOFCalibrationConstants other = Tof();
    // The file's c1 is made 1 % larger on purpose. If the file's constants were copied whole, the
    // comparison of c1 below would fail.
    other.c1 *= 1.01;
    QUOR::CPSDCalibrationConstants file;
    file.Init(other, 20.0, 20.0, 2200.0, 0, kPoints - 1);
    QUOR::CCalibrator fromFile(6);
    fromFile.SetCalibConstants(file);
    calibratable->CalibrateWithPSDFile(CCalibration::Create(fromFile));
    QUOR::CPSDCalibrationConstants now;
    CPELTPtr<ICalibrationObject>(spectrum)->GetCalibration()->GetCalibrator().GetCalibConstants(
        &now);
    // Both values are copied and not computed, so exact comparison of doubles is right here.
    EXPECT_EQ(now.m_mParent, 2200.0);
    EXPECT_EQ(now.m_tofConstants.c1, Tof().c1);
    const CPELTPtr<ICalibration>& held = CPELTPtr<ICalibrationObject>(spectrum)->GetCalibration();
    // Changing the law is not enough: the stored mass axis must be computed again from it. One
    // inner point is checked with a relative tolerance of 1e-9, since the axis and the calibration
    // may round differently.
    EXPECT_NEAR(spectrum->GetData()->GetXData()->GetItem(1234), held->IndexToMass(1234),
                1e-9 * held->IndexToMass(1234));
}

// A window needs both voltages and the parent mass above 0: a segment without one keeps
// all its data (never one point made from a NaN), and the paste refuses it by its record.
TEST_F(SegmentSpectrumTest, ASegmentWithoutVoltagesKeepsItsDataAndIsNotPasted) {
    // Only the first unusable record is named. With both voltages 0 that is Urefl, so the segment
    // voltage is checked before the full voltage. The value is the record's content as text, such
    // as "-19", or "missing" when the table has no such entry.
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, double>> records;
        const char* record; // the one named; empty: a window
        const char* value;
    } cases[] = {
        {"valid", {{"Parent", 2000.0}, {"Urefl", 19.0}, {"RefFull", 20.0}}, "", ""},
        {"segment voltage 0",
         {{"Parent", 2000.0}, {"Urefl", 0.0}, {"RefFull", 20.0}},
         "Urefl",
         "0"},
        {"full voltage 0", {{"Parent", 2000.0}, {"Urefl", 19.0}, {"RefFull", 0.0}}, "RefFull", "0"},
        {"both voltages 0", {{"Parent", 2000.0}, {"Urefl", 0.0}, {"RefFull", 0.0}}, "Urefl", "0"},
        {"parent mass 0", {{"Parent", 0.0}, {"Urefl", 19.0}, {"RefFull", 20.0}}, "Parent", "0"},
        {"negative voltage",
         {{"Parent", 2000.0}, {"Urefl", -19.0}, {"RefFull", 20.0}},
         "Urefl",
         "-19"},
        {"segment voltage missing", {{"Parent", 2000.0}, {"RefFull", 20.0}}, "Urefl", "missing"},
        {"full voltage missing", {{"Parent", 2000.0}, {"Urefl", 19.0}}, "RefFull", "missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto records = c.records;
        // The limits are the same and valid in every case, so only the voltages and the parent
        // mass decide whether there is a window.
        records.insert(records.end(), {{"PsdLo", 0.85}, {"PsdHi", 1.05}});
        Make(records);
        CPELTPtr<ICalibratable>(spectrum)->Calibrate(Segment(2000.0));
        const CPELTPtr<ICalibration>& held =
            CPELTPtr<ICalibrationObject>(spectrum)->GetCalibration();
        std::string value;
        EXPECT_EQ(Kind().WindowlessRecord(value), c.record);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(Kind().HasSegmentWindow(), *c.record == 0);
        if (*c.record == 0) {
            // The ratio is 19 / 20 = 0.95, which puts the window at 1615 to 1995 Da.
            EXPECT_EQ(Start(), held->MassToIndex(0.85 * 0.95 * 2000.0));
            EXPECT_EQ(End(), held->MassToIndex(1.05 * 0.95 * 2000.0));
        } else {
            EXPECT_EQ(Start(), 0);
            EXPECT_EQ(End(), kPoints - 1);
        }
        // The limits and a new parent mass still give a range of points, not one.
        Kind().SetPSDLow(0.8);
        // This also repairs the case with parent mass 0: it now has a window of 0.8 * 0.95 * 2100
        // = 1596 to 1.05 * 0.95 * 2100 = 2094.75 Da. The cases with a bad voltage stay without one
        // and keep their full range.
        Kind().SetParentMass(2100.0);
        EXPECT_LT(Start(), End());

        CPELTPtr<ISpectrumCollection> segments = CSpectrumCollection::Create();
        segments->Add(spectrum);
        CPELTPtr<IFilter> paste =
            CZOLTPasteFilter::Create(CYombaSpectrumFactory::Create(folder.Definition()));
        std::array<std::string, 5> inserts;
        uint32_t code = 0;
        try {
            paste->Filter(CPELTPtr<IObject>(segments));
        } catch (CPELTException* e) {
            // The exception is thrown as a pointer and the catcher has to free it. Code and
            // inserts are copied out before Delete, because e must not be used afterwards. Without
            // an exception the code stays 0.
            code = static_cast<uint32_t>(e->GetCode());
            inserts = e->GetInserts();
            e->Delete();
        }
        if (*c.record == 0 || std::string(c.record) == "Parent") {
            // The new parent mass of 2100 gave the segment its window.
            EXPECT_EQ(code, 0u);
            continue;
        }
        EXPECT_EQ(code, kNoSegmentWindow);
        EXPECT_EQ(inserts[0], "1");
        // The paste error carries the same record name and value text that WindowlessRecord gave.
        EXPECT_EQ(inserts[1], c.record);
        EXPECT_EQ(inserts[2], c.value);
    }
}

// A file law that gives no mass axis: nothing of the spectrum changes.
TEST_F(SegmentSpectrumTest, AFileLawThatGivesNoAxisLeavesTheSpectrumAsItWas) {
    CPELTPtr<ICalibratable>(spectrum)->Calibrate(Segment(2000.0));
    const std::vector<double> masses = spectrum->GetData()->GetXData()->Vector();
    // This is a counted copy and not a reference, so the old calibration stays alive and a
    // replacement would be noticed at the end.
    const CPELTPtr<ICalibration> before = CPELTPtr<ICalibrationObject>(spectrum)->GetCalibration();
    CPELTPtr<CCountCalibrated> counter = CCountCalibrated::Create();
    CPELTPtr<IEvent>(spectrum)->AddEventHandler(CPELTPtr<IEventHandler>(counter));
    QUOR::CPSDCalibrationConstants falling;
    falling.Init(Tof(), {3000.0, 0.0, -1.0}, 20.0, 20.0, 2000.0, 0, kPoints - 1);
    const uint32_t code = CodeOf([&] {
        CPELTPtr<IPSDFileCalibratable>(spectrum)->CalibrateWithPSDFile(
            CCalibration::Create(QUOR::CCalibrator(falling)));
    });
    EXPECT_EQ(code, kMassConversionFailed);
    EXPECT_EQ(spectrum->GetData()->GetXData()->Vector(), masses);
    EXPECT_EQ(CPELTPtr<ICalibrationObject>(spectrum)->GetCalibration(), before);
    EXPECT_EQ(counter->calibrated, 0);
}

} // namespace
