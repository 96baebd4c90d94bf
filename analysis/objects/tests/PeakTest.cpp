/*
 * Checks single peaks: which values they hold, how mass, width, resolution and index depend on
 * each other, how finder rows become peaks and back, and what recalibration and cloning do. Values
 * are read through optional getters that report whether a value exists, and a helper insists that
 * it does. The recalibration checks run once for each of three ways to build a peak, so all kinds
 * must behave alike. They use linear laws, which lets the expected masses and widths be worked out
 * by hand.
 */
#include "analysis/objects/Peak.h"
#include "analysis/objects/CalibrationObjects.h"

#include <gtest/gtest.h>

using namespace VEXA::PELT;
using VEXA::QUOR::CCalibrator;
using VEXA::QUOR::tagPeakFinderResult;
using VEXA::QUOR::tagStandardFinderResult;

namespace {

// Mass = c0 + c1 * index. A c1 of 0 gives a law that cannot be solved for the index, which one of
// the tests below relies on.
CPELTPtr<ICalibration> Linear(double c0, double c1) {
    VEXA::QUOR::CLinearCalibrationConstants constants;
    constants.c0 = c0;
    constants.c1 = c1;
    return CCalibration::Create(constants);
}

// Only mass and width vary, since these two decide the resolution and the result of a
// recalibration. The other values are fixed, and all differ so that a mix-up of fields would show.
tagStandardFinderResult StandardRow(double mass, double width) {
    tagStandardFinderResult row;
    row.Set_Mass(mass);
    row.Set_Intensity(50.0);
    row.Set_Area(8.0);
    row.Set_Width(width);
    row.Set_StartIdx(4);
    row.Set_EndIdx(16);
    row.Set_Goodness(0.9);
    row.Set_SNRatio(12.0);
    return row;
}

// Takes the getter as a member pointer and fails the test when the value is missing. The odd start
// value makes an unwritten result easy to spot.
double Get(const CPELTPtr<IPeak>& peak, bool (IPeak::*getter)(double&) const) {
    double value = -12345.0;
    EXPECT_TRUE(((*peak.Get()).*getter)(value));
    return value;
}

} // namespace

TEST(Peak, PlainPeakHoldsOnlyItsAlgorithm) {
    CPELTPtr<IPeak> peak = CPeak::Create(kSumFinder, nullptr);
    EXPECT_EQ(CPELTPtr<IValueMap>(peak)->GetSize(), 1u);
    int algorithm = 0;
    EXPECT_TRUE(peak->GetPeakFinderAlgorithm(algorithm));
    EXPECT_EQ(algorithm, kSumFinder);
    double value = 7.0;
    EXPECT_FALSE(peak->GetMass(value));
    EXPECT_FALSE(peak->GetWidth(value));
    // A getter without a value answers false and leaves the caller's variable as it was, so a
    // default set beforehand survives.
    EXPECT_EQ(value, 7.0);
    bool flag = true;
    EXPECT_FALSE(peak->GetBackgroundFlag(flag));
}

TEST(Peak, MassWritesTheIndexOnlyUnderACalibration) {
    CPELTPtr<IPeak> peak = CPeak::Create(0, nullptr);
    CPELTPtr<IValueMap> map(peak);
    peak->SetMass(105.0);
    double index = 0;
    EXPECT_FALSE(map->GetDoubleValue(CPeakConstants::s_sIndex, index));
    // Attaching a calibration does not fill in the index for a mass that is already there. The
    // mass has to be set again, and then (105 - 100) / 0.5 gives 10.
    CPELTPtr<ICalibrationObject>(peak)->SetCalibration(Linear(100.0, 0.5));
    EXPECT_FALSE(map->GetDoubleValue(CPeakConstants::s_sIndex, index));
    peak->SetMass(105.0);
    EXPECT_TRUE(map->GetDoubleValue(CPeakConstants::s_sIndex, index));
    EXPECT_DOUBLE_EQ(index, 10.0);
}

TEST(Peak, WidthIsDerivedFromResolution) {
    CPELTPtr<IPeak> peak = CPeak::Create(0, nullptr);
    peak->SetWidth(0.5); // no m/z: nothing
    double resolution = 0;
    EXPECT_FALSE(peak->GetResolution(resolution));
    peak->SetMass(1000.0);
    // A zero width is ignored, as there is no finite resolution for it.
    peak->SetWidth(0.0);
    EXPECT_FALSE(peak->GetResolution(resolution));
    peak->SetWidth(0.5);
    // Resolution is mass / width = 1000 / 0.5 = 2000, and reading the width turns this round: 1000
    // / 2000 = 0.5.
    EXPECT_EQ(Get(peak, &IPeak::GetResolution), 2000.0);
    EXPECT_EQ(Get(peak, &IPeak::GetWidth), 0.5);
}

TEST(Peak, StandardRowFillsTheMap) {
    CPELTPtr<IPeak> peak = CStandardPeak::Create(1, StandardRow(1000.0, 0.5), nullptr);
    EXPECT_EQ(Get(peak, &IPeak::GetMass), 1000.0);
    EXPECT_EQ(Get(peak, &IPeak::GetIntensity), 50.0);
    EXPECT_EQ(Get(peak, &IPeak::GetArea), 8.0);
    EXPECT_EQ(Get(peak, &IPeak::GetResolution), 2000.0);
    EXPECT_EQ(Get(peak, &IPeak::GetStartIndex), 4.0);
    EXPECT_EQ(Get(peak, &IPeak::GetEndIndex), 16.0);
    EXPECT_EQ(Get(peak, &IPeak::GetGoodness), 0.9);
    EXPECT_EQ(Get(peak, &IPeak::GetSignalToNoiseRatio), 12.0);
    // The row carries no type, and a peak built from it starts with type 0.
    int type = -1;
    EXPECT_TRUE(peak->GetType(type));
    EXPECT_EQ(type, 0);

    // A tiny width still sets a resolution through SetWidth, not through the explicit step.
    CPELTPtr<IPeak> narrow = CStandardPeak::Create(1, StandardRow(1000.0, 1e-20), nullptr);
    EXPECT_DOUBLE_EQ(Get(narrow, &IPeak::GetResolution), 1000.0 / 1e-20);
}

TEST(Peak, GeneralRowFillsTheMapThroughTheConverter) {
    tagPeakFinderResult row;
    row.Set_Mass(600.0);
    row.Set_Width(2.0);
    row.Set_Intensity(10.0);
    row.Set_Baseline(1.5);
    row.Set_PeakIndex(77);
    CPELTPtr<IPeak> peak = CGeneralPeak::Create(kSumFinder, row, nullptr);
    // 600 / 2 = 300. The row had no area, and the peak then reports none instead of a zero.
    EXPECT_EQ(Get(peak, &IPeak::GetResolution), 300.0);
    EXPECT_EQ(Get(peak, &IPeak::GetBaselineHeight), 1.5);
    double area = 0;
    EXPECT_FALSE(peak->GetArea(area));
}

TEST(Peak, ConverterPeakToRow) {
    CPELTPtr<IPeak> peak = CPeak::Create(0, nullptr);
    peak->SetMass(105.0);
    tagPeakFinderResult row;
    // A row needs both a mass and an intensity, so the conversion is refused until the second one
    // is set.
    EXPECT_FALSE(CQUORConverter::ConvertPeak(peak, row)); // no intensity
    peak->SetIntensity(3.0);
    ASSERT_TRUE(CQUORConverter::ConvertPeak(peak, row));
    // The index fields need a calibration, and the area was never set. The row marks such fields
    // as not valid while the conversion as a whole still succeeds.
    EXPECT_FALSE(row.PeakIndexValid);
    EXPECT_FALSE(row.DoubleIndexValid);
    EXPECT_FALSE(row.AreaValid);
    CPELTPtr<ICalibrationObject>(peak)->SetCalibration(Linear(100.0, 0.5));
    ASSERT_TRUE(CQUORConverter::ConvertPeak(peak, row));
    // Under 100 + 0.5 * index, mass 105 sits at 10, given both as a whole number and as a double.
    EXPECT_EQ(row.PeakIndex, 10);
    EXPECT_DOUBLE_EQ(row.DoubleIndex, 10.0);
    // A null peak is refused in both directions with false, not with an exception.
    EXPECT_FALSE(CQUORConverter::ConvertPeak(CPELTPtr<IPeak>(), row));
    EXPECT_FALSE(CQUORConverter::ConvertPeak(row, CPELTPtr<IPeak>()));
}

TEST(Peak, CloneHasItsOwnIdentifierAndCalibration) {
    CPELTPtr<IPeak> peak = CStandardPeak::Create(1, StandardRow(1000.0, 0.5), Linear(100.0, 0.5));
    // The copy gets a new creation ID and a calibration object of its own with an equal
    // calibrator. It also keeps its concrete class, as the cast at the end shows.
    CPELTPtr<IPeak> copy = peak.Clone();
    EXPECT_NE(CPELTPtr<ICreationCounter>(copy)->GetCreationID(),
              CPELTPtr<ICreationCounter>(peak)->GetCreationID());
    const auto& own = CPELTPtr<ICalibrationObject>(copy)->GetCalibration();
    EXPECT_NE(own, CPELTPtr<ICalibrationObject>(peak)->GetCalibration());
    EXPECT_TRUE(own->GetCalibrator() ==
                CPELTPtr<ICalibrationObject>(peak)->GetCalibration()->GetCalibrator());
    EXPECT_EQ(Get(copy, &IPeak::GetMass), 1000.0);
    EXPECT_NE(dynamic_cast<CStandardPeak*>(copy.Get()), nullptr);
}

// Old law mass = 100 + 0.5 index, new law mass = 101 + 0.6 index: m/z 105 (index 10)
// moves to 107, widths grow by 1.2.
class PeakCalibrate : public ::testing::TestWithParam<int> {
protected:
    CPELTPtr<IPeak> Make(const CPELTPtr<ICalibration>& calibration) {
        // The test parameter picks the kind of peak: 0 plain, 1 from a standard row, anything else
        // from a general row. All of them end up with the same mass, intensity and width.
        switch (GetParam()) {
        case 0: {
            CPELTPtr<IPeak> peak = CPeak::Create(0, calibration);
            peak->SetMass(105.0);
            peak->SetIntensity(50.0);
            peak->SetWidth(0.5);
            // Type 7 is a marker: a successful recalibration sets the type back to 0, and a
            // refused one leaves the 7.
            peak->SetType(7);
            return peak;
        }
        case 1: {
            CPELTPtr<IPeak> peak = CStandardPeak::Create(1, StandardRow(105.0, 0.5), calibration);
            peak->SetType(7);
            return peak;
        }
        default: {
            tagPeakFinderResult row;
            row.Set_Mass(105.0);
            row.Set_Intensity(50.0);
            row.Set_Width(0.5);
            CPELTPtr<IPeak> peak = CGeneralPeak::Create(kSumFinder, row, calibration);
            peak->SetType(7);
            return peak;
        }
        }
    }
};

TEST_P(PeakCalibrate, MovesMassAndWidthToTheNewLaw) {
    CPELTPtr<ICalibration> oldCalibration = Linear(100.0, 0.5);
    CPELTPtr<IPeak> peak = Make(oldCalibration);
    CPELTPtr<ICalibration> newCalibration = Linear(101.0, 0.6);
    CPELTPtr<IModified>(peak)->ResetModified();
    CPELTPtr<ICalibratable>(peak)->Calibrate(newCalibration);
    EXPECT_NEAR(Get(peak, &IPeak::GetMass), 107.0, 1e-9);
    // A width of 0.5 is one index step under the old law, and one step of the new law is 0.6. The
    // intensity does not depend on the law and stays.
    EXPECT_NEAR(Get(peak, &IPeak::GetWidth), 0.6, 1e-9);
    EXPECT_EQ(Get(peak, &IPeak::GetIntensity), 50.0);
    int type = -1;
    EXPECT_TRUE(peak->GetType(type));
    EXPECT_EQ(type, 0);
    EXPECT_EQ(CPELTPtr<ICalibrationObject>(peak)->GetCalibration(), newCalibration);
    EXPECT_TRUE(CPELTPtr<IModified>(peak)->IsModified());
}

TEST_P(PeakCalibrate, RefusedRecalibrationChangesNothing) {
    CPELTPtr<ICalibration> oldCalibration = Linear(100.0, 0.5);
    CPELTPtr<IPeak> peak = Make(oldCalibration);
    // A law without slope: the toolbox refuses the whole row; a calibrator without a
    // strategy has no law to move to.
    for (const CPELTPtr<ICalibration>& refused :
         {Linear(101.0, 0.0), CCalibration::Create(CCalibrator(CCalibrator::STRATEGY_NONE))}) {
        // Both refusals are silent and run on the same peak, one after the other. The checks below
        // then show that mass, width, type and calibration are all as before.
        CPELTPtr<ICalibratable>(peak)->Calibrate(refused);
    }
    EXPECT_EQ(Get(peak, &IPeak::GetMass), 105.0);
    EXPECT_NEAR(Get(peak, &IPeak::GetWidth), 0.5, 1e-12);
    int type = -1;
    EXPECT_TRUE(peak->GetType(type));
    EXPECT_EQ(type, 7);
    EXPECT_EQ(CPELTPtr<ICalibrationObject>(peak)->GetCalibration(), oldCalibration);
}

// The values must match the cases in Make; a new kind of peak needs a case there and a number
// here.
INSTANTIATE_TEST_SUITE_P(EveryKind, PeakCalibrate, ::testing::Values(0, 1, 2));

TEST(Peak, CalibrateWithoutCalibrationOnlyStoresIt) {
    CPELTPtr<IPeak> peak = CPeak::Create(0, nullptr);
    peak->SetMass(105.0);
    peak->SetType(7);
    CPELTPtr<ICalibration> calibration = Linear(101.0, 0.6);
    // Without an old law there is no index to carry over, so the mass stays at 105 and the type is
    // not reset either.
    CPELTPtr<ICalibratable>(peak)->Calibrate(calibration);
    EXPECT_EQ(Get(peak, &IPeak::GetMass), 105.0);
    EXPECT_EQ(CPELTPtr<ICalibrationObject>(peak)->GetCalibration(), calibration);
    int type = -1;
    peak->GetType(type);
    EXPECT_EQ(type, 7);
}
