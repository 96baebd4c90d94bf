// Fragment-segment spectra made by the spectrum factory: their data window follows the
// segment parameters of their variable table under a fragment-segment calibration.
#include "analysis/PELTSORV/ReadYombaAnalysisFilter.h"
#include "analysis/PELTSORV/YombaVarTab.h"
#include "analysis/PELTSORV/tests/Fixture.h"
#include "analysis/objects/CalibrationObjects.h"
#include "analysis/objects/SpectrumKinds.h"
#include "toolbox/calibration/CalibrationConstants.h"
#include "toolbox/calibration/Calibrator.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace VEXA::PELT;
using namespace peltsorv::test;
namespace QUOR = VEXA::QUOR;

namespace {

class CCountCalibrated : public CPELT, public CEventHandler, public ISpectrumEventHandler {
public:
    static CPELTPtr<CCountCalibrated> Create() { return CPELTPtr<CCountCalibrated>(new CCountCalibrated()); }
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

class SegmentSpectrumTest : public ::testing::Test {
protected:
    void SetUp() override {
        spectrum = CYombaSpectrumFactory::Create(folder.Definition())->CreateSpectrum(eZoltSegmentSpectrum);
        CPELTPtr<CYombaVarTab> table(spectrum->GetVarTab());
        ASSERT_TRUE(table);
        for (const auto& [name, value] : std::vector<std::pair<std::string, double>>{
                 {"Parent", 2000.0}, {"PsdLo", 0.25}, {"PsdHi", 0.5}, {"Urefl", 10.0}, {"RefFull", 20.0}}) {
            CPELTPtr<IVarTabEntry> entry = CSORVFactory::CreateVarTabEntryByName(name, table->GetDefinition());
            ASSERT_TRUE(entry) << name;
            entry->SetValue(CValue::Create(value));
            table->SetItem(name, entry);
        }
        spectrum->GetData()->GetYData()->Vector().assign(kPoints, 5.0);
    }
    // Strategy 6 over a TOF law whose masses rise from about 0 to 2000 over the points.
    static CPELTPtr<ICalibration> Segment(double parent) {
        QUOR::CTOFCalibrationConstants tof;
        tof.m_delay = 0.0;
        tof.m_timebase = 1.0;
        tof.c0 = 0.0;
        tof.c1 = 1.0 / 2000.0 * kPoints * kPoints / 2000.0 * 1000.0;
        tof.c2 = 0.0;
        QUOR::CPSDCalibrationConstants psd;
        psd.Init(tof, 20.0, 10.0, parent, 0, kPoints - 1);
        QUOR::CCalibrator calibrator(6);
        calibrator.SetCalibConstants(psd);
        return CCalibration::Create(calibrator);
    }
    CZOLTSegmentSpectrum& Kind() { return dynamic_cast<CZOLTSegmentSpectrum&>(*spectrum.Get()); }
    int Start() { return spectrum->GetData()->GetStartIndex(); }
    int End() { return spectrum->GetData()->GetEndIndex(); }
    static int Clamped(const CPELTPtr<ICalibration>& c, double mass) {
        return std::clamp(c->MassToIndex(mass), 0, kPoints - 1);
    }

    static constexpr int kPoints = 4000;
    Folder folder;
    CPELTPtr<ISpectrum> spectrum;
};

TEST_F(SegmentSpectrumTest, TheWindowFollowsTheSegmentParameters) {
    EXPECT_EQ(spectrum->GetSpectrumType(), eZoltSegmentSpectrum);
    EXPECT_EQ(CPELTPtr<ISpectrum>(spectrum.Clone())->GetSpectrumType(), eZoltSegmentSpectrum);
    EXPECT_TRUE(CPELTPtr<IPSDFileCalibratable>(spectrum));

    // Any other law than the segment one: all the data.
    QUOR::CCalibrator linear(4);
    QUOR::CLinearCalibrationConstants law;
    law.c0 = 100.0;
    law.c1 = 0.5;
    linear.SetCalibConstants(law);
    CPELTPtr<ICalibratable>(spectrum)->Calibrate(CCalibration::Create(linear));
    EXPECT_EQ(Start(), 0);
    EXPECT_EQ(End(), kPoints - 1);

    Kind().SetPSDLow(-1.0); // ignored
    EXPECT_EQ(Kind().GetPSDLow(), 0.25);
    Kind().SetPSDLow(0.3);
    EXPECT_EQ(Kind().GetPSDLow(), 0.3);
    EXPECT_EQ(Start(), 0);
}

TEST_F(SegmentSpectrumTest, AFileCalibrationKeepsTheOwnTimeOfFlightLaw) {
    CPELTPtr<ICalibratable>(spectrum)->Calibrate(Segment(2000.0));
    CPELTPtr<IPSDFileCalibratable> calibratable(spectrum);
    EXPECT_EQ(CodeOf([&] { calibratable->CalibrateWithPSDFile(nullptr); }), kMissingObject);
    // A file whose calibration is no segment law.
    QUOR::CCalibrator linear(4);
    EXPECT_EQ(CodeOf([&] { calibratable->CalibrateWithPSDFile(CCalibration::Create(linear)); }), kPSDCalibrationFailed);

    // The file's scaling law with another parent mass; the own TOF constants stay.
    QUOR::CTOFCalibrationConstants other;
    other.c1 = 5.0;
    QUOR::CPSDCalibrationConstants file;
    file.Init(other, 20.0, 10.0, 2200.0, 0, kPoints - 1);
    QUOR::CCalibrator fromFile(6);
    fromFile.SetCalibConstants(file);
    calibratable->CalibrateWithPSDFile(CCalibration::Create(fromFile));
    QUOR::CPSDCalibrationConstants now;
    CPELTPtr<ICalibrationObject>(spectrum)->GetCalibration()->GetCalibrator().GetCalibConstants(&now);
    EXPECT_EQ(now.m_mParent, 2200.0);
    QUOR::CPSDCalibrationConstants own;
    Segment(2000.0)->GetCalibrator().GetCalibConstants(&own);
    EXPECT_EQ(now.m_tofConstants.c1, own.m_tofConstants.c1);
    const CPELTPtr<ICalibration>& held = CPELTPtr<ICalibrationObject>(spectrum)->GetCalibration();
    EXPECT_NEAR(spectrum->GetData()->GetXData()->GetItem(1234), held->IndexToMass(1234), 1e-9 * held->IndexToMass(1234));
}

} // namespace
