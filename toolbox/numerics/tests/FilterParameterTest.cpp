/*
 * Checks the value rules of the filter parameter and result classes without running a filter. Each
 * parameter value carries a flag: a setter returns false and keeps the old state when it refuses,
 * and a getter returns false and leaves the caller's variable alone while nothing is set.
 * Assignment through the base classes goes by class identifier, so equal classes copy everything
 * and different ones only what they share. Calibrators are held as copies, which the tests show by
 * changing or destroying the source.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "toolbox/calibration/Calibrator.h"
#include "toolbox/numerics/FilterParameter.h"
#include "toolbox/numerics/FilterResult.h"

using namespace VEXA::QUOR;

namespace {
// Each ordered comparison with NaN is false, so a setter that only tests for values below its
// limit would let NaN through.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Mass is c0 + c1 * index, so Linear(100.0, 0.5) puts index 10 at 105.
CCalibrator Linear(double c0, double c1) {
    CCalibrator cal(4);
    CLinearCalibrationConstants k;
    k.c0 = c0;
    k.c1 = c1;
    cal.SetCalibConstants(k);
    return cal;
}
} // namespace

TEST(FilterParameter, SettersClampOrRefuse) {
    CSavitskyGolayParameter sg;
    // No setter accepts -1 here, so finding it again proves that the getter did not write.
    int width = -1;
    EXPECT_FALSE(sg.Set_SmoothingWidth(1));
    EXPECT_FALSE(sg.Get_SmoothingWidth(width));
    EXPECT_EQ(width, -1);
    EXPECT_TRUE(sg.Set_SmoothingWidth(7));
    EXPECT_FALSE(sg.Set_SmoothingWidth(1));
    EXPECT_TRUE(sg.Get_SmoothingWidth(width));
    EXPECT_EQ(width, 7);
    EXPECT_FALSE(sg.Set_Cycles(0));

    CFourierParameter fourier;
    int a = 11, b = 12, c = 13;
    EXPECT_FALSE(fourier.Get_Cycles(a));
    EXPECT_FALSE(fourier.Get_FourierWidth(b));
    EXPECT_FALSE(fourier.Get_UpperCutOff(c));
    // 11 + 12 + 13 = 36; a getter that wrote its variable in spite of returning false would change
    // the sum.
    EXPECT_EQ(a + b + c, 36);

    CHaarSmoothParameter haar;
    EXPECT_TRUE(haar.Set_CompressionRate(1.0));
    // The limit 1.0 itself is allowed, anything above it is not.
    EXPECT_FALSE(haar.Set_CompressionRate(1.5));
    EXPECT_FALSE(haar.Set_CompressionRate(kNaN));
    CChemNoiseParameter chem;
    EXPECT_TRUE(chem.Set_DataDamping(0.0));
    EXPECT_FALSE(chem.Set_DataDamping(kNaN));
    EXPECT_FALSE(chem.Set_DaAnalysisWidth(1));
    CAutoCorrParameter autoCorr;
    // Zero is refused for this width, while the damping above and the scaling below accept it.
    EXPECT_FALSE(autoCorr.Set_MassWidth(0.0));
    EXPECT_FALSE(autoCorr.Set_MassWidth(kNaN));
    EXPECT_TRUE(autoCorr.Set_MassWidth(0.2));
    CLaplaceRoughParameter rough;
    EXPECT_TRUE(rough.Set_Scaling(0.0));
    EXPECT_TRUE(rough.Set_Cycles(0)); // accepted here, refused by the filter
    CSGDerivativeParameter derivative;
    // The derivative filter's parameter takes a width of 1, which the smoothing parameter above
    // refuses.
    EXPECT_TRUE(derivative.Set_SmoothingWidth(1));
    EXPECT_FALSE(derivative.Set_Order(0));

    EXPECT_FALSE(sg.Set_StartMass(-1.0));
    EXPECT_FALSE(sg.Set_EndMass(kNaN));
    EXPECT_TRUE(sg.Set_StartMass(0.0));
}

TEST(FilterParameter, CalibratorCopyIsOwned) {
    CSavitskyGolayParameter sg;
    {
        // The inner scope destroys this calibrator before the check, so a parameter that kept only
        // its address would fail.
        CCalibrator cal = Linear(100.0, 0.5);
        EXPECT_TRUE(sg.Set_Calibrator(cal));
    }
    CCalibrator* held = nullptr;
    ASSERT_TRUE(sg.Get_Calibrator(held));
    EXPECT_DOUBLE_EQ(held->IndexToMass(10), 105.0);

    // A calibrator without a strategy is refused and the copy stays.
    EXPECT_FALSE(sg.Set_Calibrator(CCalibrator(5)));
    CCalibrator* still = nullptr;
    ASSERT_TRUE(sg.Get_Calibrator(still));
    EXPECT_EQ(still, held);

    // Copies have their own calibrator.
    std::unique_ptr<CBaseFilterParameter> copy(sg.Copy());
    // Replacing the source's calibrator after the copy was made tells the two apart: a shared one
    // would now give 10 instead of 105.
    sg.Set_Calibrator(Linear(0.0, 1.0));
    CCalibrator* copied = nullptr;
    ASSERT_TRUE(copy->Get_Calibrator(copied));
    EXPECT_DOUBLE_EQ(copied->IndexToMass(10), 105.0);
}

TEST(FilterParameter, AssignmentCopiesSharedLevelsByClassIdentifier) {
    CGaussParameter gauss;
    gauss.Set_Cycles(3);
    gauss.Set_StartMass(500.0);
    gauss.Set_Calibrator(Linear(100.0, 0.5));

    CSavitskyGolayParameter sg;
    sg.Set_Cycles(4);
    sg.Set_SmoothingWidth(6);
    sg.Set_EndMass(900.0);
    // Assigning through the base reference is how code that does not know the concrete classes
    // does it.
    CBaseFilterParameter& target = sg;
    target = gauss;
    int value = -1;
    double mass = -1.0;
    // Both classes have cycles, but the 3 does not cross over: only the start and end mass and the
    // calibrator are shared, and the target's own values end up unset.
    EXPECT_FALSE(sg.Get_Cycles(value));
    EXPECT_FALSE(sg.Get_SmoothingWidth(value));
    EXPECT_TRUE(sg.Get_StartMass(mass));
    EXPECT_EQ(mass, 500.0);
    // The end mass was never set in gauss, and that unset state replaces the 900.
    EXPECT_FALSE(sg.Get_EndMass(mass)); // the target's own value is cleared
    CCalibrator* cal = nullptr;
    EXPECT_TRUE(sg.Get_Calibrator(cal));

    // Same class: every value with its flag.
    CGaussParameter other;
    // Set here but not in gauss, so the copy must also carry over the missing flag.
    other.Set_SigmaWidth(9);
    CBaseFilterParameter& base = other;
    base = gauss;
    EXPECT_TRUE(other.Get_Cycles(value));
    EXPECT_EQ(value, 3);
    EXPECT_FALSE(other.Get_SigmaWidth(value));

    // Self-assignment changes nothing and keeps the calibrator pointer.
    CCalibrator* before = nullptr;
    // An assignment that freed the target's calibrator before copying the source's would destroy
    // the very object it needs here.
    gauss.Get_Calibrator(before);
    CBaseFilterParameter& self = gauss;
    self = gauss;
    CCalibrator* after = nullptr;
    gauss.Get_Calibrator(after);
    EXPECT_EQ(before, after);
    EXPECT_TRUE(gauss.Get_Cycles(value));

    // Copy yields the dynamic class.
    std::unique_ptr<CBaseFilterParameter> copy(gauss.Copy());
    EXPECT_EQ(copy->GetClassID(), CParameter::GAUSS_PARAMETER);
    // Plain numbers instead of enumerators, so that a renumbering of the identifiers is noticed.
    EXPECT_EQ(CSmoothingParameter().GetClassID(), 8);
    EXPECT_EQ(CSGDerivativeParameter().GetClassID(), 19);
    EXPECT_EQ(CSlidingSumParameter().GetClassID(), 18);
}

TEST(FilterResult, SmoothingResultCopiesOnlyIntoItsOwnClass) {
    CSmoothingResult a;
    a.Set_NoiseLevel({1.0, 2.0, 3.0});
    CSmoothingResult b;
    int status = -1;
    a.GetResult(b, status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(b.Get_NoiseLevel(), (std::vector<double>{1.0, 2.0, 3.0}));
    b.InvalidateResult();
    EXPECT_TRUE(b.Get_NoiseLevel().empty());
    // Emptying b has not touched a, so b held its own copy of the levels.
    CSmoothingResult c(a);
    EXPECT_EQ(c.Get_NoiseLevel().size(), 3u);

    // The smallest class with another identifier; its marker shows whether a copy wrote into it.
    struct Baseline : CBaseFilterResult {
        E_RESULT_CLASSES GetClassID() const override { return BASELINE_RESULT; }
        CBaseFilterResult& operator=(const CBaseFilterResult&) override { return *this; }
        void GetResult(CResult&, int& s) const override { s = 0; }
        int marker = 7;
    } baseline;
    a.GetResult(baseline, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(baseline.marker, 7);
    CBaseFilterResult& target = c;
    target = baseline; // another class: emptied, nothing taken
    EXPECT_TRUE(c.Get_NoiseLevel().empty());
}
