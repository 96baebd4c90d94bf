#pragma once
// Membership functions (ramps, plateaus and a sigmoid mapping a measured quantity onto a
// degree of membership) and compensated fuzzy AND, OR and XOR operators. The weight w of
// an operator is that of its strict form: 1 gives the pure minimum or maximum, 0 the mean.
// Nothing is clamped to [0, 1]. The charge-state test of the isotope-pattern annotation
// uses the Gaussian plateau and ramp, the sigmoid ramp and the four-way AND.

namespace VEXA::QUOR {

class CFuzzyTools {
public:
    // 0 at zeroPoint, 1 at onePoint, linear between; 0.5 everywhere when they coincide.
    double linearRamp(double zeroPoint, double onePoint, double x) const;
    // Trapezoid: 0 outside (lowerZero, upperZero), 1 on [lowerOne, upperOne].
    double linearPlateau(double lowerZero, double lowerOne, double upperOne, double upperZero,
                         double x) const;
    // 1 from the full point on, a Gaussian shoulder towards the half point (0.5 there).
    double gaussianRamp(double halfPoint, double fullPoint, double x) const;
    double gaussianPlateau(double lowerHalf, double lowerFull, double upperFull, double upperHalf,
                           double x) const;
    // Logistic: 0.05 at the 5 % point, 0.5 at the half point, 0.95 mirrored beyond it.
    double sigmoidRamp(double halfPoint, double fivePercentPoint, double x) const;

    double FuzzyAND2(double a, double b, double w) const;
    double FuzzyAND3(double a, double b, double c, double w) const;
    double FuzzyAND4(double a, double b, double c, double d, double w) const;
    double FuzzyOR2(double a, double b, double w) const;
    // The compensating part is the mean of a and b weighted by wa and wb.
    double FuzzyOR2w(double a, double wa, double b, double wb, double w) const;
    double FuzzyOR3(double a, double b, double c, double w) const;
    double FuzzyOR4(double a, double b, double c, double d, double w) const;
    double FuzzyXOR2(double a, double b, double w) const;
};

} // namespace VEXA::QUOR
