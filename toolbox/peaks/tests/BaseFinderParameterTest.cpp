/*
 * Checks the shared finder settings through a minimal concrete class: what unset values answer,
 * what clearing the peak limit takes along, and how assignment and Copy treat the calibrator. The
 * calibrator checks rely on object lifetime and pointer identity to tell an own copy from a shared
 * one.
 */
#include <gtest/gtest.h>

#include <memory>

#include "toolbox/calibration/Calibrator.h"
#include "toolbox/peaks/BaseFinderParameter.h"

using namespace VEXA::QUOR;

namespace {
// The smallest concrete finder set: the base values only.
struct FinderParameter : CBaseFinderParameter {
    E_PARAMETER_CLASSES GetClassID() const override { return SUMPEAKFINDER_PARAMETER; }
    CBaseFinderParameter* Copy() const override { return new FinderParameter(*this); }
};

// Builds a calibrator whose mass is c0 + c1 * index; Linear(100.0, 0.5) puts index 10 at 105.
CCalibrator Linear(double c0, double c1) {
    CCalibrator cal(4);
    CLinearCalibrationConstants k;
    k.c0 = c0;
    k.c1 = c1;
    cal.SetCalibConstants(k);
    return cal;
}
} // namespace

// Each variable starts with a recognisable value, so the test sees both the false answer and that
// an unset getter does not write to its argument.
TEST(BaseFinderParameter, FreshSetAnswersUnset) {
    FinderParameter p;
    double d = -5.0;
    unsigned u = 77;
    CCalibrator* cal = nullptr;
    std::vector<double> v{1.0};
    CBaseFinderParameter::ENUM_SORTCRITERIA criterion = CBaseFinderParameter::MASS_ASC;
    EXPECT_FALSE(p.Get_Calibrator(cal));
    EXPECT_FALSE(p.Get_ThreshSN(d));
    EXPECT_FALSE(p.Get_PeakWidth(d));
    EXPECT_FALSE(p.Get_StartMass(d));
    EXPECT_FALSE(p.Get_EndMass(d));
    EXPECT_FALSE(p.Get_MinimumIntensity(d));
    EXPECT_FALSE(p.Get_MaximumIntensity(d));
    EXPECT_FALSE(p.Get_Noise(d));
    EXPECT_FALSE(p.Get_TraplinAnalyticalNoise(d));
    EXPECT_FALSE(p.Get_TraplinElectronicNoise(d));
    EXPECT_FALSE(p.Get_MaxNumberOfPeaks(u));
    EXPECT_FALSE(p.Get_RelativeThresholdBasePeak(d));
    EXPECT_FALSE(p.Get_CentroidPercent(d));
    EXPECT_FALSE(p.Get_MaxNumberOfPeaksCriteria(criterion));
    EXPECT_FALSE(p.Get_TraplinAcqParameter(v));
    EXPECT_EQ(d, -5.0);
    EXPECT_EQ(u, 77u);
    EXPECT_EQ(cal, nullptr);
    EXPECT_EQ(v.size(), 1u);
    EXPECT_EQ(criterion, CBaseFinderParameter::MASS_ASC);
    // The three centroid switches have no unset state: they answer true and deliver false.
    // Starting from true proves that the getter really wrote the value.
    bool b = true;
    EXPECT_TRUE(p.Get_CentroidMultiplePeaks(b));
    EXPECT_FALSE(b);
    b = true;
    EXPECT_TRUE(p.Get_CentroidMultiplePeaksConsiderValleys(b));
    EXPECT_FALSE(b);
    b = true;
    EXPECT_TRUE(p.Get_LimitCentroidWidthToCutoffWidth(b));
    EXPECT_FALSE(b);

    p.Set_ThreshSN(-3.0); // stored unchecked
    EXPECT_TRUE(p.Get_ThreshSN(d));
    EXPECT_EQ(d, -3.0);
}

// The criterion is set on its own, yet it has to disappear with the number of peaks it belongs to.
TEST(BaseFinderParameter, UnsetMaxNumberClearsCriterionToo) {
    FinderParameter p;
    p.Set_MaxNumberOfPeaksCriteria(CBaseFinderParameter::AREA_DESC);
    p.Set_MaxNumberOfPeaks(50);
    p.Unset_MaxNumberOfPeaks();
    unsigned u = 0;
    CBaseFinderParameter::ENUM_SORTCRITERIA c{};
    EXPECT_FALSE(p.Get_MaxNumberOfPeaks(u));
    EXPECT_FALSE(p.Get_MaxNumberOfPeaksCriteria(c));
}

TEST(BaseFinderParameter, AssignmentOwnsItsCalibratorAndTakesFlags) {
    FinderParameter target;
    // Both values are set beforehand to show that assignment replaces the whole set: the start
    // mass must become unset and the switch must fall back to the source's false.
    target.Set_StartMass(700.0);
    target.Set_CentroidMultiplePeaks(true);
    {
        FinderParameter source;
        source.Set_Calibrator(Linear(100.0, 0.5));
        source.Set_PeakWidth(0.25);
        source.Set_TraplinAcqParameter({1.0, 2.0});
        // The source is destroyed at the end of this block, so the calibrator read afterwards can
        // only be valid if the target has its own.
        target = source;
    }
    CCalibrator* cal = nullptr;
    ASSERT_TRUE(target.Get_Calibrator(cal));
    EXPECT_DOUBLE_EQ(cal->IndexToMass(10), 105.0);
    double d = 0.0;
    EXPECT_FALSE(target.Get_StartMass(d)); // unset in the source
    EXPECT_TRUE(target.Get_PeakWidth(d));
    EXPECT_EQ(d, 0.25);
    bool b = true;
    target.Get_CentroidMultiplePeaks(b);
    EXPECT_FALSE(b);
    std::vector<double> v;
    EXPECT_TRUE(target.Get_TraplinAcqParameter(v));
    EXPECT_EQ(v, (std::vector<double>{1.0, 2.0}));

    CBaseFinderParameter& self = target;
    // Self-assignment through the base reference must keep the set intact; the unchanged pointer
    // below shows that the calibrator was not even recreated.
    self = target;
    CCalibrator* again = nullptr;
    ASSERT_TRUE(target.Get_Calibrator(again));
    EXPECT_EQ(again, cal);

    // Copy returns a new object the caller owns, hence the unique_ptr. Its calibrator must be a
    // different object, while the class ID stays that of the concrete class.
    std::unique_ptr<CBaseFinderParameter> copy(target.Copy());
    CCalibrator* copied = nullptr;
    ASSERT_TRUE(copy->Get_Calibrator(copied));
    EXPECT_NE(copied, cal);
    EXPECT_EQ(copy->GetClassID(), CParameter::SUMPEAKFINDER_PARAMETER);
}
