#pragma once
// The Gaussian model of the enhanced sum peak finder: a peak sampled at the data points,
// its sums over windows of a fixed number of points, and the ratios of such sums that the
// sliding run uses to place a peak between two points, to estimate its amplitude (also on
// the flank of a neighbour) and to subtract it again. Everything is in data points.
//
//   tagEnhSumPeakFinderCoreParameter  window geometry and model width with their limits
//   CGaussIterator                     exp(alpha x^2) stepped with two multiplications
//   CModelShape                        sampled model, window sums, ratios (computed lazily)
//   CShapeSumIterator                  geometric continuation of the model sums
//   CModelConstantsBuffer              every model value the run needs, computed once

#include <cstdint>
#include <vector>

namespace VEXA::QUOR {

struct tagEnhSumPeakFinderCoreParameter {
    static constexpr int32_t MinRingBufferIndexMask = 127;
    static constexpr int32_t MaxRingBufferIndexMask = 4095;
    static constexpr int32_t MinPeakDistance = 1;
    static constexpr int32_t MaxPeakDistance = 100;
    static constexpr double MinDetLimit = 0.0;

    tagEnhSumPeakFinderCoreParameter() { InvalidateParameter(); }
    void InvalidateParameter();
    bool Equals(const tagEnhSumPeakFinderCoreParameter& other) const;

    // Each setter limits the value and returns what it stored. A NaN stores the lower
    // limit of a double value (the half width keeps its value).
    int32_t SetSizeIn(int32_t n);
    int32_t SetSWidth(int32_t width);
    int32_t SetRingBufferIndexMask(int32_t mask);
    int32_t SetPeakDistance(int32_t distance);
    double SetPeakHWdth(double halfWidth);
    double SetDetLimit(double limit);
    double SetArtifactLevel(double level);
    double SetTotalAreaCorrectionTarget(double target);

    int32_t GetSizeIn() const { return m_nSizeIn; }
    int32_t GetSWidth() const { return m_nSWidth; }
    int32_t GetRingBufferIndexMask() const { return m_nRingBufferIndexMask; }
    int32_t GetRingBufferSize() const { return m_nRingBufferIndexMask + 1; }
    int32_t GetPeakDistance() const { return m_nPeakDistance; }
    double GetPeakHWdth() const { return m_dPeakHWdth; }
    double GetDetLimit() const { return m_dDetLimit; }
    double GetArtifactLevel() const { return m_dArtifactLevel; }
    double GetTotalAreaCorrectionTarget() const { return m_dTotalAreaCorrectionTarget; }

    // Derived geometry (points).
    double GetModelAlpha() const;
    int32_t GetCoreOffset() const { return m_nSWidth / 2; }
    int32_t GetSecondaryCoreOffset() const { return m_nSWidth - GetCoreOffset(); }
    int32_t GetAreaLeftOffset() const { return -GetCoreOffset() - 1; }
    int32_t GetSecondaryAreaLeftOffset() const { return -GetSecondaryCoreOffset() - 1; }
    int32_t GetAreaRightOffset() const { return 1 - GetCoreOffset(); }
    int32_t GetSecondaryAreaRightOffset() const { return 1 - GetSecondaryCoreOffset(); }
    int32_t GetEdgeOneOffset() const { return GetSecondaryCoreOffset() + m_nSWidth; }
    int32_t GetSubtractionHalfWidth() const;

    int32_t m_nSizeIn;
    int32_t m_nSWidth;
    int32_t m_nRingBufferIndexMask;
    int32_t m_nPeakDistance;
    double m_dPeakHWdth;
    double m_dDetLimit;
    double m_dArtifactLevel;
    double m_dTotalAreaCorrectionTarget;

private:
    // A nested call (from the half width's own limit) halves the half width directly, so
    // the two limits cannot call each other without end.
    int32_t SetSWidthImp(int32_t width, bool nested);
};

class CGaussIterator {
public:
    CGaussIterator();

    double SetHalfWidth(double halfWidth);
    double SetMaximum(double position);
    double SetPosition(double position);
    double GetHalfWidth();
    double GetMaximum();
    double GetPosition() const { return m_dPosition; }
    double GetValue() const { return m_dValue; }
    double GetNext();
    double GetPrev();
    static double GetMinimalExponent(double);

private:
    void Recompute();

    double m_dHalfWidth;
    double m_dMaximum;
    double m_dPosition;
    double m_dValue;
    double m_dFwdFactor;
    double m_dBwdFactor;
    double m_dQ;
    double m_dQInv;
    bool m_bHalfWidthSet;
    bool m_bMaximumSet;
};

class CModelShape {
public:
    CModelShape() = default;
    explicit CModelShape(const tagEnhSumPeakFinderCoreParameter& record) : m_Record(record) {}
    CModelShape(const CModelShape& other) : m_Record(other.m_Record) {}
    CModelShape& operator=(const CModelShape& other);

    void SetStaticParameter(const tagEnhSumPeakFinderCoreParameter& record);
    tagEnhSumPeakFinderCoreParameter GetStaticParameter() const { return m_Record; }
    // Forgets sizes, arrays' contents and the error flag; the arrays keep their storage.
    void InvalidateParameters();
    bool GetErrorFlag() const { return m_bError; }

    // Null (and the error flag) when the array cannot be had.
    const double* GetCentralizedPeakModelArray();
    const double* GetHalfShiftedPeakModelArray();
    const double* GetCentralizedPeakModelSumArray();
    const double* GetHalfShiftedPeakModelSumArray();

    int32_t GetModelAnchorPoint();
    int32_t GetModelArraySize();
    int32_t GetSumArraySize();

    int32_t GetSWidth() const { return m_Record.GetSWidth(); }
    int32_t GetCoreOffset() const { return m_Record.GetCoreOffset(); }
    int32_t GetSecondaryCoreOffset() const { return m_Record.GetSecondaryCoreOffset(); }
    int32_t GetAreaLeftOffset() const { return m_Record.GetAreaLeftOffset(); }
    int32_t GetSecondaryAreaLeftOffset() const { return m_Record.GetSecondaryAreaLeftOffset(); }
    int32_t GetAreaRightOffset() const { return m_Record.GetAreaRightOffset(); }
    int32_t GetSecondaryAreaRightOffset() const { return m_Record.GetSecondaryAreaRightOffset(); }
    int32_t GetSubtractionHalfWidth() const { return m_Record.GetSubtractionHalfWidth(); }
    int32_t GetRingBufferIndexMask() const { return m_Record.GetRingBufferIndexMask(); }
    double GetHalfWidth() const { return m_Record.GetPeakHWdth(); }
    double GetShapeExponent() const { return m_Record.GetModelAlpha(); }

    // Window sums of the centralized (S) and half-shifted (shift) model.
    double GetS11(int32_t a);
    double GetS12(int32_t a);
    double GetS13(int32_t a);
    double GetS11shift(int32_t a);
    double GetS12shift(int32_t a);
    double GetS13shift(int32_t a);
    double GetS21();
    double GetS22();
    double GetS23();
    double GetCentralizedAreaRepSum();
    double GetHalfShiftedAreaRepSum();
    double GetLeftAreaRepSum();
    double GetRightAreaRepSum();

    // Ratios.
    double Getq1();
    double Getq2();
    double Getk1();
    double Getk2();
    double GetAreaSumToAreaSumLeft();
    double GetAreaSumToAreaSumRight();
    double GetPeakSumToAreaSumRatio();
    double GetCenterSumToAreaSumRatio();
    double GetInfArea();
    double GetInfAreaToAreaSumRatio();
    double GetIntensityToAreaSumRatio();
    double GetAlphaSum();
    double GetLogS13oneS13zero();
    double GetAlphaTrans();
    double GetGammaIntegral();
    double GetAlphaIntegral();
    double GetPeakShiftFactorq0();
    double GetPeakShiftExponentialFactor();
    double GetLowerEdgeRatioLimit();
    double GetUpperEdgeRatioLimit();
    double GetPseudoSlopeLimit();
    double GetMaxBufferResiduum();
    double GetShapeSumFwdFactor(double x);
    double GetShapeSumBwdFactor(double x);
    double GetShapeSumProgressionFactor(int32_t a);

private:
    struct SArray {
        std::vector<double> data;
        bool computed = false;
    };
    // Storage of at least n elements by the growth rule of the model arrays; false when
    // it cannot be had.
    static bool Reserve(SArray& array, int32_t n);
    const double* ModelArray(SArray& array, double maximum);
    const double* SumArray(SArray& sums, const double* model);
    double SumAt(const double* sums, int32_t index);
    double EdgeRatioLimit(double s);

    tagEnhSumPeakFinderCoreParameter m_Record;
    int32_t m_nModelArraySize = 0;
    int32_t m_nSumArraySize = 0;
    int32_t m_nAnchorPoint = 0;
    SArray m_Centralized;
    SArray m_HalfShifted;
    SArray m_CentralizedSums;
    SArray m_HalfShiftedSums;
    bool m_bModelArraySize = false;
    bool m_bSumArraySize = false;
    bool m_bAnchorPoint = false;
    bool m_bError = false;
};

class CShapeSumIterator {
public:
    void SetFwdFactor(double f) { m_dFwdFactor = f; }
    void SetBwdFactor(double f) { m_dBwdFactor = f; }
    void SetFactorFactor(double f) { m_dFactorFactor = f; }
    void SetStartElement(double e) { m_dCurrent = e; }
    double GetNext() {
        m_dCurrent *= m_dFwdFactor;
        m_dFwdFactor *= m_dFactorFactor;
        return m_dCurrent;
    }
    double GetPrev() {
        m_dCurrent *= m_dBwdFactor;
        m_dBwdFactor *= m_dFactorFactor;
        return m_dCurrent;
    }

private:
    double m_dFwdFactor = 0.0;
    double m_dBwdFactor = 0.0;
    double m_dFactorFactor = 0.0;
    double m_dCurrent = 0.0;
};

// Read by the run directly: plain fields, filled from the shape at construction and at
// every SetParameter.
class CModelConstantsBuffer {
public:
    explicit CModelConstantsBuffer(const tagEnhSumPeakFinderCoreParameter& record);
    CModelConstantsBuffer(const CModelConstantsBuffer& other);
    CModelConstantsBuffer& operator=(const CModelConstantsBuffer& other);
    ~CModelConstantsBuffer() = default;

    void SetParameter(const tagEnhSumPeakFinderCoreParameter& record);
    const tagEnhSumPeakFinderCoreParameter& GetParameter() const { return m_Record; }
    bool GetErrorFlag() const { return m_bError; }
    double GetFwdProgressionFactor(double x) const;
    double GetBwdProgressionFactor(double x) const;

    tagEnhSumPeakFinderCoreParameter m_Record;
    CModelShape m_Shape;
    int32_t m_nSWidth = 0;
    int32_t m_nRingBufferIndexMask = 0;
    double m_dPseudoSlopeLimit = 0.0;
    double m_dMaxBufferResiduum = 0.0;
    int32_t m_nCoreOffset = 0;
    int32_t m_nSecondaryCoreOffset = 0;
    int32_t m_nEdgeOneOffset = 0;
    double m_dk1 = 0.0, m_dk2 = 0.0, m_dq1 = 0.0, m_dq2 = 0.0;
    double m_dSumQuotient = 0.0;
    double m_dAlphaSum = 0.0;
    double m_dLogS13oneS13zero = 0.0;
    double m_dGammaIntegral = 0.0;
    double m_dPeakShiftExponentialFactor = 0.0;
    double m_dPeakSumToAreaSum = 0.0;
    double m_dAreaSumToPeakSum = 0.0;
    double m_dLowerEdgeRatioLimit = 0.0;
    double m_dUpperEdgeRatioLimit = 0.0;
    int32_t m_nAnchorMinusCoreOffset = 0;
    int32_t m_nAnchorMinusSecondaryCoreOffset = 0;
    int32_t m_nSubtractionHalfWidth = 0;
    double m_dArtifactLevel = 0.0;
    double m_dModelAlpha = 0.0;
    double m_dInfAreaToAreaSum = 0.0;
    double m_dIntensityToAreaSum = 0.0;
    double m_dAreaSumToLeftAreaSum = 0.0, m_dLeftAreaSumToAreaSum = 0.0;
    double m_dAreaSumToRightAreaSum = 0.0, m_dRightAreaSumToAreaSum = 0.0;
    int32_t m_nAreaLeftOffset = 0, m_nSecondaryAreaLeftOffset = 0;
    int32_t m_nAreaRightOffset = 0, m_nSecondaryAreaRightOffset = 0;
    int32_t m_nSumArrayLength = 0;
    const double* m_pCentralizedSums = nullptr; // owned by m_Shape
    double m_dFwdFactor = 0.0, m_dBwdFactor = 0.0, m_dProgressionFactor = 0.0;
    bool m_bError = false;

private:
    void Fill();
};

} // namespace VEXA::QUOR
