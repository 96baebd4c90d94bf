/*
 * Models a Gaussian peak of height 1 on the data grid and derives the numbers a sum-based peak
 * finder compares its data with. The parameter record holds the settings and trims them so that
 * they fit one another. From it the shape builds, on first use, a table of peak values and a table
 * of sliding window sums, and forms ratios and limits from the sums. The constants buffer
 * evaluates these once into plain members. A failure on the way sets an error flag that stays
 * until new parameters are given, so the flag is to be read after the values.
 */
#include "toolbox/peaks/ModelShape.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "toolbox/numerics/QUORError.h"
#include "toolbox/peaks/IndexRounding.h"

namespace VEXA::QUOR {

namespace {
constexpr double LN2 = 0.69314718055994530942;
constexpr double PI = 3.141592653589793;
} // namespace

// ---- core parameter record ----

void tagEnhSumPeakFinderCoreParameter::InvalidateParameter() {
    // Written directly rather than through the setters. The two widths fit the mask: with mask 127
    // and half width 2.5 the window could be up to 58 points wide, and with window 1 the half
    // width up to 30.75.
    m_nSizeIn = 0;
    m_nSWidth = 1;
    m_nRingBufferIndexMask = 127;
    m_nPeakDistance = 5;
    m_dPeakHWdth = 2.5;
    m_dDetLimit = 0.0;
    m_dArtifactLevel = 0.0;
    m_dTotalAreaCorrectionTarget = 0.0;
}

bool tagEnhSumPeakFinderCoreParameter::Equals(const tagEnhSumPeakFinderCoreParameter& o) const {
    // The doubles are compared without a tolerance, so a difference in the last digit makes two
    // records unequal.
    return m_nSizeIn == o.m_nSizeIn && m_nSWidth == o.m_nSWidth &&
           m_nRingBufferIndexMask == o.m_nRingBufferIndexMask &&
           m_nPeakDistance == o.m_nPeakDistance && m_dPeakHWdth == o.m_dPeakHWdth &&
           m_dDetLimit == o.m_dDetLimit && m_dArtifactLevel == o.m_dArtifactLevel &&
           m_dTotalAreaCorrectionTarget == o.m_dTotalAreaCorrectionTarget;
}

int32_t tagEnhSumPeakFinderCoreParameter::SetSizeIn(int32_t n) {
    // Like the other setters, returns the value actually stored, which may differ from the one
    // asked for.
    return m_nSizeIn = std::max(n, 0);
}

int32_t tagEnhSumPeakFinderCoreParameter::SetRingBufferIndexMask(int32_t mask) {
    // Size minus one has all its low bits set, so index & mask wraps around the ring. Where the
    // limits admit it, 100 becomes 127 and 128 becomes 255. The widths are not refitted here but
    // when their own setters run, so set the mask before them.
    mask = std::clamp(mask, MinRingBufferIndexMask, MaxRingBufferIndexMask);
    // The smallest power of two that holds mask + 1 sums.
    int32_t size = 1;
    while (size < mask + 1)
        size *= 2;
    return m_nRingBufferIndexMask = size - 1;
}

int32_t tagEnhSumPeakFinderCoreParameter::SetPeakDistance(int32_t distance) {
    return m_nPeakDistance = std::clamp(distance, MinPeakDistance, MaxPeakDistance);
}

int32_t tagEnhSumPeakFinderCoreParameter::SetSWidth(int32_t width) {
    return SetSWidthImp(width, false);
}

int32_t tagEnhSumPeakFinderCoreParameter::SetSWidthImp(int32_t width, bool nested) {
    // Keeps 2 x window + 4 x half width + 1 within the mask. For mask 127 and half width 2.5 this
    // leaves 116 / 2 = 58.
    auto room = [this] {
        return TruncIndex(m_nRingBufferIndexMask - 4.0 * m_dPeakHWdth - 1.0) / 2;
    };
    int32_t b = room();
    // When not even a window of 1 fits, the peak half width gives way. A nested call comes from
    // SetPeakHWdth and halves the member directly, as calling that setter again would send the two
    // round in circles.
    while (b < 1) {
        if (nested)
            m_dPeakHWdth *= 0.5;
        else
            SetPeakHWdth(m_dPeakHWdth * 0.5);
        b = room();
    }
    return m_nSWidth = std::clamp(width, 1, b);
}

double tagEnhSumPeakFinderCoreParameter::SetPeakHWdth(double halfWidth) {
    // A NaN would pass through the clamp below, so it is turned away and the old value stays.
    if (std::isnan(halfWidth))
        return m_dPeakHWdth;
    auto room = [this] { return (m_nRingBufferIndexMask - 2.0 * m_nSWidth - 2.0) * 0.25; };
    double c = room();
    // The counterpart of the loop in SetSWidthImp: here the window gives way until a half width of
    // 0.5 fits, which also keeps the clamp's bounds in order. If the nested call changes the half
    // width, the assignment below overwrites that.
    while (c < 0.5) {
        SetSWidthImp(m_nSWidth / 2, true);
        c = room();
    }
    return m_dPeakHWdth = std::clamp(halfWidth, 0.5, c);
}

double tagEnhSumPeakFinderCoreParameter::SetDetLimit(double limit) {
    // The comparison is written so that a NaN ends at the minimum; in the next two setters it ends
    // at 0.
    return m_dDetLimit = limit > MinDetLimit ? limit : MinDetLimit;
}

double tagEnhSumPeakFinderCoreParameter::SetArtifactLevel(double level) {
    return m_dArtifactLevel = level > 0.0 ? std::min(level, 1.0) : 0.0;
}

double tagEnhSumPeakFinderCoreParameter::SetTotalAreaCorrectionTarget(double target) {
    return m_dTotalAreaCorrectionTarget = target > 0.0 ? target : 0.0;
}

double tagEnhSumPeakFinderCoreParameter::GetModelAlpha() const {
    // Chosen so that exp(alpha x d x d) is one half at a distance d of one half width. Half width
    // 2.5 gives about -0.1109.
    return -LN2 / (m_dPeakHWdth * m_dPeakHWdth);
}

int32_t tagEnhSumPeakFinderCoreParameter::GetSubtractionHalfWidth() const {
    // Four half widths from the top the model has fallen to 2^-16, about 0.000015. Half width 2.5
    // gives 10 + 1 = 11 points, unless the data are too short. With a size of 0 the result is
    // negative.
    return std::min(TruncIndex(4.0 * m_dPeakHWdth + 0.5) + 1, m_nSizeIn - m_nSWidth - 1);
}

// ---- Gaussian stepping ----

CGaussIterator::CGaussIterator()
    : m_dHalfWidth(1.0), m_dMaximum(0.0), m_dPosition(0.0), m_dValue(1.0), m_dFwdFactor(1.0),
      m_dBwdFactor(1.0), m_dQ(1.0), m_dQInv(1.0), m_bHalfWidthSet(false), m_bMaximumSet(false) {
    Recompute();
}

void CGaussIterator::Recompute() {
    // Neighbouring values of a Gaussian differ by a factor, and that factor itself changes by the
    // constant m_dQ per step. With half width 1 at the top, the value is 1, the forward factor 0.5
    // and m_dQ 0.25, so stepping gives 0.5, then 0.5 x 0.125 = 0.0625, which is 2^-4 as it should
    // be at distance 2.
    const double alpha = std::log(0.5) / (m_dHalfWidth * m_dHalfWidth);
    const double d = m_dPosition - m_dMaximum;
    m_dValue = std::exp(alpha * d * d);
    m_dFwdFactor = std::exp(alpha * (2.0 * d + 1.0));
    m_dBwdFactor = std::exp(-alpha * (2.0 * d - 1.0));
    m_dQ = std::exp(2.0 * alpha);
    m_dQInv = 1.0 / m_dQ;
}

double CGaussIterator::SetHalfWidth(double halfWidth) {
    m_dHalfWidth = std::fabs(halfWidth);
    m_bHalfWidthSet = true;
    Recompute();
    return m_dHalfWidth;
}

double CGaussIterator::SetMaximum(double position) {
    m_dMaximum = position;
    m_bMaximumSet = true;
    Recompute();
    return m_dMaximum;
}

double CGaussIterator::SetPosition(double position) {
    m_dPosition = position;
    Recompute();
    return m_dPosition;
}

double CGaussIterator::GetHalfWidth() {
    if (!m_bHalfWidthSet)
        SetHalfWidth(1.0);
    return m_dHalfWidth;
}

double CGaussIterator::GetMaximum() {
    if (!m_bMaximumSet)
        SetMaximum(0.0);
    return m_dMaximum;
}

double CGaussIterator::GetNext() {
    // The value takes the factor of the current position before the factors move on. Both are
    // updated, so that GetPrev can follow GetNext and return to the same value.
    m_dValue *= m_dFwdFactor;
    m_dPosition += 1.0;
    m_dBwdFactor *= m_dQInv;
    m_dFwdFactor *= m_dQ;
    return m_dValue;
}

double CGaussIterator::GetPrev() {
    m_dValue *= m_dBwdFactor;
    m_dPosition -= 1.0;
    m_dBwdFactor *= m_dQ;
    m_dFwdFactor *= m_dQInv;
    return m_dValue;
}

double CGaussIterator::GetMinimalExponent(double) {
    // Four times the logarithm of the double precision epsilon, about -144.2, whatever the
    // argument.
    return 4.0 * std::log(2.220446049250313e-16);
}

// ---- model shape ----

CModelShape& CModelShape::operator=(const CModelShape& other) {
    // Copies the parameters alone; the tables are built again when first asked for, in this
    // object's own storage.
    if (this != &other)
        SetStaticParameter(other.m_Record);
    return *this;
}

void CModelShape::SetStaticParameter(const tagEnhSumPeakFinderCoreParameter& record) {
    m_Record = record;
    InvalidateParameters();
}

void CModelShape::InvalidateParameters() {
    // Clears the flags but keeps the storage for the next build. Pointers handed out earlier then
    // refer to values that are out of date and may be freed when a larger table is needed.
    m_bModelArraySize = m_bSumArraySize = m_bAnchorPoint = false;
    m_Centralized.computed = m_HalfShifted.computed = false;
    m_CentralizedSums.computed = m_HalfShiftedSums.computed = false;
    m_bError = false;
}

int32_t CModelShape::GetModelAnchorPoint() {
    if (!m_bAnchorPoint) {
        // The index of the model's top. It leaves at least the peak distance plus two windows to
        // its left: half width 2.5 rounds to 3, distance 5 is larger, and window 1 gives 5 + 2 =
        // 7.
        m_nAnchorPoint = std::max(RoundIndex(m_Record.GetPeakHWdth()), m_Record.GetPeakDistance()) +
                         2 * m_Record.GetSWidth();
        m_bAnchorPoint = true;
    }
    return m_nAnchorPoint;
}

int32_t CModelShape::GetSumArraySize() {
    if (!m_bSumArraySize) {
        const int32_t w = m_Record.GetSWidth();
        // The final 1 makes the farthest offset from the anchor a valid index.
        m_nSumArraySize =
            GetModelAnchorPoint() +
            std::max(m_Record.GetSubtractionHalfWidth(), m_Record.GetCoreOffset() + 2 * w) + 1;
        m_bSumArraySize = true;
    }
    return m_nSumArraySize;
}

int32_t CModelShape::GetModelArraySize() {
    if (!m_bModelArraySize) {
        // The sum at index j reads the model from j to j + window - 1, so the model has to reach
        // one window further than the sums.
        m_nModelArraySize = GetSumArraySize() + m_Record.GetSWidth();
        m_bModelArraySize = true;
    }
    return m_nModelArraySize;
}

bool CModelShape::Reserve(SArray& array, int32_t n) {
    if (n <= 0)
        return false;
    const size_t need = static_cast<size_t>(n);
    try {
        // The old block is released before the new one is reserved, as its contents are recomputed
        // anyway and need not be held twice. A need of 100 reserves 200 at first; a later need of
        // 250 reserves 400. Values left over from an earlier build are not cleared, so the callers
        // fill the array in full.
        if (array.data.capacity() < need) {
            // Room for growth: twice the old storage, or twice the need for a first array.
            const size_t old = array.data.capacity();
            std::vector<double>().swap(array.data);
            array.data.reserve(old > 0 ? std::max(2 * old, need) : 2 * need);
        }
        array.data.resize(need);
    } catch (const std::bad_alloc&) {
        // Gives back what is held, so that a later attempt starts from an empty array.
        std::vector<double>().swap(array.data);
        CQUORError::Log(0, "CModelShape: can't allocate %d doubles", n);
        return false;
    }
    return true;
}

const double* CModelShape::ModelArray(SArray& array, double maximum) {
    if (array.computed)
        return array.data.data();
    const int32_t n = GetModelArraySize();
    const int32_t anchor = GetModelAnchorPoint();
    if (!Reserve(array, n) || anchor < 0 || anchor >= n) {
        array.computed = false;
        m_bError = true;
        return nullptr;
    }
    double* out = array.data.data();
    CGaussIterator gauss;
    gauss.SetHalfWidth(m_Record.GetPeakHWdth());
    gauss.SetMaximum(maximum);
    // The stepping starts at the anchor in both directions, so rounding errors accumulate towards
    // the small tails and not at the top. The maximum may lie between two points; the value at the
    // anchor is then below 1, about 0.973 for a shift of one half and half width 2.5.
    gauss.SetPosition(anchor);
    out[anchor] = gauss.GetValue();
    for (int32_t k = anchor + 1; k < n; ++k)
        out[k] = gauss.GetNext();
    // The forward loop has moved the iterator to the end, so it is set back before walking left.
    gauss.SetPosition(anchor);
    for (int32_t k = anchor - 1; k >= 0; --k)
        out[k] = gauss.GetPrev();
    array.computed = true;
    return out;
}

const double* CModelShape::SumArray(SArray& sums, const double* model) {
    if (sums.computed)
        return sums.data.data();
    const int32_t m = GetSumArraySize();
    const int32_t w = m_Record.GetSWidth();
    // A missing model means ModelArray has failed; the failure is passed on with a null pointer
    // and the flag.
    if (model == nullptr || !Reserve(sums, m)) {
        sums.computed = false;
        m_bError = true;
        return nullptr;
    }
    double* out = sums.data.data();
    double sum = 0.0;
    for (int32_t k = 0; k < w; ++k)
        sum += model[k];
    for (int32_t j = 0; j < m; ++j) {
        out[j] = sum;
        // The window slides by taking in one value and dropping another: with width 3, sum 1 is
        // sum 0 + model[3] - model[0]. There is no slide after the last sum.
        if (j + 1 < m)
            sum += model[j + w] - model[j];
    }
    sums.computed = true;
    return out;
}

const double* CModelShape::GetCentralizedPeakModelArray() {
    return ModelArray(m_Centralized, GetModelAnchorPoint());
}

const double* CModelShape::GetHalfShiftedPeakModelArray() {
    // The top lies half a point left of the anchor. Reading this table at an index is like reading
    // the centred one half a point further right, which the curvature formulas below use.
    return ModelArray(m_HalfShifted, GetModelAnchorPoint() - 0.5);
}

const double* CModelShape::GetCentralizedPeakModelSumArray() {
    return SumArray(m_CentralizedSums, GetCentralizedPeakModelArray());
}

const double* CModelShape::GetHalfShiftedPeakModelSumArray() {
    return SumArray(m_HalfShiftedSums, GetHalfShiftedPeakModelArray());
}

double CModelShape::SumAt(const double* sums, int32_t index) {
    // Without a table the sum counts as 1, so ratios stay finite while the error flag reports the
    // failure. An index beyond the table takes the nearest end.
    if (sums == nullptr)
        return 1.0;
    return sums[std::clamp(index, 0, GetSumArraySize() - 1)];
}

double CModelShape::GetS11(int32_t a) {
    // GetS11, GetS12 and GetS13 read three windows across the centred model, from left to right;
    // those of the first two adjoin. The argument moves the window by that many points. The shift
    // variants read the same places in the half-shifted table.
    return SumAt(GetCentralizedPeakModelSumArray(),
                 a + GetModelAnchorPoint() - GetSecondaryCoreOffset() - GetSWidth());
}
double CModelShape::GetS12(int32_t a) {
    return SumAt(GetCentralizedPeakModelSumArray(),
                 a + GetModelAnchorPoint() - GetSecondaryCoreOffset());
}
double CModelShape::GetS13(int32_t a) {
    return SumAt(GetCentralizedPeakModelSumArray(), a + GetModelAnchorPoint() + GetCoreOffset());
}
double CModelShape::GetS11shift(int32_t a) {
    return SumAt(GetHalfShiftedPeakModelSumArray(),
                 a + GetModelAnchorPoint() - GetSecondaryCoreOffset() - GetSWidth());
}
double CModelShape::GetS12shift(int32_t a) {
    return SumAt(GetHalfShiftedPeakModelSumArray(),
                 a + GetModelAnchorPoint() - GetSecondaryCoreOffset());
}
double CModelShape::GetS13shift(int32_t a) {
    return SumAt(GetHalfShiftedPeakModelSumArray(), a + GetModelAnchorPoint() + GetCoreOffset());
}
double CModelShape::GetS21() {
    // The same three windows moved left by the peak distance, so GetS21 equals GetS11(-distance).
    // They tell what a peak one distance further right adds at these places.
    return SumAt(GetCentralizedPeakModelSumArray(), GetModelAnchorPoint() -
                                                        GetSecondaryCoreOffset() - GetSWidth() -
                                                        m_Record.GetPeakDistance());
}
double CModelShape::GetS22() {
    return SumAt(GetCentralizedPeakModelSumArray(),
                 GetModelAnchorPoint() - GetSecondaryCoreOffset() - m_Record.GetPeakDistance());
}
double CModelShape::GetS23() {
    return SumAt(GetCentralizedPeakModelSumArray(),
                 GetModelAnchorPoint() + GetCoreOffset() - m_Record.GetPeakDistance());
}

namespace {
// The two windows that stand for a peak's area, at offsets o1 and o2 from the anchor.
double PairSum(const double* sums, int32_t anchor, int32_t o1, int32_t o2, bool& error) {
    // The offsets are not clamped here, so they must keep both indices within the sum table.
    if (sums == nullptr) {
        error = true;
        return 1.0;
    }
    return sums[anchor + o1] + sums[anchor + o2];
}
} // namespace

double CModelShape::GetCentralizedAreaRepSum() {
    return PairSum(GetCentralizedPeakModelSumArray(), GetModelAnchorPoint(), -GetCoreOffset(),
                   -GetSecondaryCoreOffset(), m_bError);
}
double CModelShape::GetHalfShiftedAreaRepSum() {
    return PairSum(GetHalfShiftedPeakModelSumArray(), GetModelAnchorPoint(), -GetCoreOffset(),
                   -GetSecondaryCoreOffset(), m_bError);
}
double CModelShape::GetLeftAreaRepSum() {
    return PairSum(GetCentralizedPeakModelSumArray(), GetModelAnchorPoint(), GetAreaLeftOffset(),
                   GetSecondaryAreaLeftOffset(), m_bError);
}
double CModelShape::GetRightAreaRepSum() {
    return PairSum(GetCentralizedPeakModelSumArray(), GetModelAnchorPoint(), GetAreaRightOffset(),
                   GetSecondaryAreaRightOffset(), m_bError);
}

double CModelShape::Getq1() {
    // These four are quotients of neighbouring windows, in which a peak's height cancels, so they
    // describe the shape alone: the q pair for the peak itself, the k pair for one a peak distance
    // away.
    return GetS11(0) / GetS12(0);
}
double CModelShape::Getq2() {
    return GetS12(0) / GetS13(0);
}
double CModelShape::Getk1() {
    return GetS21() / GetS22();
}
double CModelShape::Getk2() {
    return GetS22() / GetS23();
}
double CModelShape::GetAreaSumToAreaSumLeft() {
    return GetCentralizedAreaRepSum() / GetLeftAreaRepSum();
}
double CModelShape::GetAreaSumToAreaSumRight() {
    return GetCentralizedAreaRepSum() / GetRightAreaRepSum();
}
double CModelShape::GetPeakSumToAreaSumRatio() {
    return GetS13(0) / GetCentralizedAreaRepSum();
}
double CModelShape::GetCenterSumToAreaSumRatio() {
    return GetS13(-GetCoreOffset()) / GetCentralizedAreaRepSum();
}

double CModelShape::GetInfArea() {
    // The integral of exp(a x x) over the whole axis is sqrt(-pi / a): a = -0.1109 gives about
    // 5.32. A positive exponent or a NaN has no such area and sets the flag.
    const double radicand = -PI / GetShapeExponent();
    if (!(radicand > 0.0)) {
        m_bError = true;
        return 0.0;
    }
    return std::sqrt(radicand);
}

double CModelShape::GetInfAreaToAreaSumRatio() {
    return GetInfArea() / GetCentralizedAreaRepSum();
}
double CModelShape::GetIntensityToAreaSumRatio() {
    // The model's height is 1, so the reciprocal of its area sum converts an area sum into a
    // height.
    return 1.0 / GetCentralizedAreaRepSum();
}

double CModelShape::GetAlphaSum() {
    // Takes the logarithm of the window sum as a parabola A d d + B d. One step adds A + B and
    // half a step A / 4 + B / 2, so twice the first minus four times the second leaves A, the
    // Gaussian exponent of the sums.
    return 2.0 * std::log(GetS13(1) / GetS13(0)) - 4.0 * std::log(GetS13shift(0) / GetS13(0));
}

double CModelShape::GetLogS13oneS13zero() {
    return std::log(GetS13(1) / GetS13(0));
}

double CModelShape::GetAlphaTrans() {
    const int32_t c = GetCoreOffset();
    // The same formula with the window starting at the anchor itself, since -c cancels the core
    // offset.
    return 2.0 * std::log(GetS13(1 - c) / GetS13(-c)) -
           4.0 * std::log(GetS13shift(-c) / GetS13(-c));
}

double CModelShape::GetGammaIntegral() {
    const double ac = GetCentralizedAreaRepSum();
    // Too small a sum would make the quotient meaningless, so the curvature counts as 0. Otherwise
    // a parabola 1 + g x x loses or gains g / 4 over half a point, hence the factor 4.
    // GetAlphaIntegral uses the logarithm instead and has the opposite sign: a quotient of 0.99
    // gives -0.04 here and about 0.0402 there.
    if (ac <= 0.01)
        return 0.0;
    return 4.0 * (GetHalfShiftedAreaRepSum() / ac - 1.0);
}

double CModelShape::GetAlphaIntegral() {
    return -4.0 * std::log(GetHalfShiftedAreaRepSum() / GetCentralizedAreaRepSum());
}

double CModelShape::GetPeakShiftFactorq0() {
    // The factor by which the quotient of GetS12 to GetS13 changes when the windows move by one
    // point.
    return (GetS13(0) / GetS13(1)) * (GetS12(1) / GetS12(0));
}

double CModelShape::GetPeakShiftExponentialFactor() {
    const double q0 = GetPeakShiftFactorq0();
    if (!(q0 > 0.0)) {
        m_bError = true;
        return -100.0;
    }
    return std::log(q0);
}

double CModelShape::EdgeRatioLimit(double s) {
    const double q1 = Getq1(), q2 = Getq2(), k1 = Getk1(), k2 = Getk2();
    // s scales the quotients for a peak that lies off the grid point. The two callers pass the
    // per-point factor to the power -1/2 and 2, so half a point one way and two points the other.
    const double denominator = s * q2 - k2;
    if (denominator == 0.0) {
        m_bError = true;
        return 1.0;
    }
    return s * q2 * (q1 * s - k1) / denominator;
}

double CModelShape::GetLowerEdgeRatioLimit() {
    const double q0 = GetPeakShiftFactorq0();
    // Asked after the call above, which builds the tables and may fail. The flag also keeps
    // earlier failures, so one of those gives 1 here as well.
    if (m_bError)
        return 1.0;
    if (!(q0 > 0.0)) { // no root to take: the same failure as the shift factor's
        m_bError = true;
        return 1.0;
    }
    return EdgeRatioLimit(1.0 / std::sqrt(q0));
}

double CModelShape::GetUpperEdgeRatioLimit() {
    const double q0 = GetPeakShiftFactorq0();
    if (m_bError)
        return 1.0;
    return EdgeRatioLimit(q0 * q0);
}

double CModelShape::GetPseudoSlopeLimit() {
    const double* s0 = GetCentralizedPeakModelSumArray();
    if (s0 == nullptr)
        return 1.0;
    // b is the left half-height point, where the peak climbs steeply. The difference of two window
    // sums there, times the detection limit, is the rise expected of the smallest peak to report.
    // With anchor 7, half width 2.5 and window 1, b is 4 and the rise is model[5] - model[3],
    // about 0.472 times the limit.
    const int32_t b = GetModelAnchorPoint() - RoundIndex(GetHalfWidth());
    return m_Record.GetDetLimit() * (SumAt(s0, b + 1) - SumAt(s0, b - GetSWidth()));
}

double CModelShape::GetMaxBufferResiduum() {
    return GetPseudoSlopeLimit();
}

double CModelShape::GetShapeSumFwdFactor(double x) {
    // The quotient of neighbouring sums at offset x from the core window. As with the Gaussian
    // itself, it changes by exp(2 alpha) per point; the backward factor mirrors it.
    return GetS13(1) / GetS13(0) * std::exp(2.0 * GetAlphaSum() * x);
}

double CModelShape::GetShapeSumBwdFactor(double x) {
    return GetS13(-1) / GetS13(0) * std::exp(-2.0 * GetAlphaSum() * x);
}

double CModelShape::GetShapeSumProgressionFactor(int32_t a) {
    // The quotient of two successive step factors. For a pure Gaussian it is exp(2 alpha) at any
    // offset.
    return GetS13(a - 1) * (GetS13(a + 1) / GetS13(a)) / GetS13(a);
}

// ---- constants buffer ----

CModelConstantsBuffer::CModelConstantsBuffer(const tagEnhSumPeakFinderCoreParameter& record)
    : m_Record(record), m_Shape(record) {
    Fill();
}

CModelConstantsBuffer::CModelConstantsBuffer(const CModelConstantsBuffer& other)
    : m_Record(other.m_Record), m_Shape(other.m_Record) {
    // Computed anew rather than copied, because m_pCentralizedSums has to point into this object's
    // own shape and not into the other's.
    Fill();
}

CModelConstantsBuffer& CModelConstantsBuffer::operator=(const CModelConstantsBuffer& other) {
    if (this != &other)
        SetParameter(other.m_Record);
    return *this;
}

void CModelConstantsBuffer::SetParameter(const tagEnhSumPeakFinderCoreParameter& record) {
    m_Record = record;
    // The shape must have the new record before Fill reads from it; the pointer to the old sums is
    // replaced there too.
    m_Shape.SetStaticParameter(m_Record);
    Fill();
}

void CModelConstantsBuffer::Fill() {
    CModelShape& s = m_Shape;
    const tagEnhSumPeakFinderCoreParameter& r = m_Record;
    m_nSWidth = r.GetSWidth();
    m_nRingBufferIndexMask = r.GetRingBufferIndexMask();
    m_dPseudoSlopeLimit = s.GetPseudoSlopeLimit();
    m_dMaxBufferResiduum = s.GetMaxBufferResiduum();
    m_nCoreOffset = r.GetCoreOffset();
    m_nSecondaryCoreOffset = r.GetSecondaryCoreOffset();
    m_nEdgeOneOffset = r.GetEdgeOneOffset();
    m_dk1 = s.Getk1();
    m_dk2 = s.Getk2();
    m_dq1 = s.Getq1();
    m_dq2 = s.Getq2();
    // Equals Getq1 divided by Getq2, that is GetS11 x GetS13 over the square of GetS12, all at
    // offset 0.
    m_dSumQuotient = (s.GetS13(0) / s.GetS12(0)) / (s.GetS12(0) / s.GetS11(0));
    m_dAlphaSum = s.GetAlphaSum();
    m_dLogS13oneS13zero = s.GetLogS13oneS13zero();
    m_dGammaIntegral = s.GetGammaIntegral();
    m_dPeakShiftExponentialFactor = s.GetPeakShiftExponentialFactor();
    m_dPeakSumToAreaSum = s.GetPeakSumToAreaSumRatio();
    m_dAreaSumToPeakSum = 1.0 / m_dPeakSumToAreaSum;
    // Both limits fall back to 1 when a call further up has already set the shape's error flag.
    m_dLowerEdgeRatioLimit = s.GetLowerEdgeRatioLimit();
    m_dUpperEdgeRatioLimit = s.GetUpperEdgeRatioLimit();
    m_nAnchorMinusCoreOffset = s.GetModelAnchorPoint() - m_nCoreOffset;
    m_nAnchorMinusSecondaryCoreOffset = s.GetModelAnchorPoint() - m_nSecondaryCoreOffset;
    m_nSubtractionHalfWidth = r.GetSubtractionHalfWidth();
    m_dArtifactLevel = r.GetArtifactLevel();
    m_dModelAlpha = r.GetModelAlpha();
    m_dInfAreaToAreaSum = s.GetInfAreaToAreaSumRatio();
    m_dIntensityToAreaSum = s.GetIntensityToAreaSumRatio();
    m_dAreaSumToLeftAreaSum = s.GetAreaSumToAreaSumLeft();
    m_dLeftAreaSumToAreaSum = 1.0 / m_dAreaSumToLeftAreaSum;
    m_dAreaSumToRightAreaSum = s.GetAreaSumToAreaSumRight();
    m_dRightAreaSumToAreaSum = 1.0 / m_dAreaSumToRightAreaSum;
    m_nAreaLeftOffset = r.GetAreaLeftOffset();
    m_nSecondaryAreaLeftOffset = r.GetSecondaryAreaLeftOffset();
    m_nAreaRightOffset = r.GetAreaRightOffset();
    m_nSecondaryAreaRightOffset = r.GetSecondaryAreaRightOffset();
    // Model length minus one window is the length of the sum table that the next pointer refers
    // to.
    m_nSumArrayLength = s.GetModelArraySize() - m_nSWidth;
    // Owned by m_Shape and valid until the next SetParameter.
    m_pCentralizedSums = s.GetCentralizedPeakModelSumArray();
    // Taken at x = 0; the two getters below supply the exponential part for other positions.
    m_dFwdFactor = s.GetShapeSumFwdFactor(0.0);
    m_dBwdFactor = s.GetShapeSumBwdFactor(0.0);
    m_dProgressionFactor = s.GetShapeSumProgressionFactor(0);
    // Read last, since the calls above can set it.
    m_bError = s.GetErrorFlag();
}

double CModelConstantsBuffer::GetFwdProgressionFactor(double x) const {
    // Gives the same factor as GetShapeSumFwdFactor but from stored numbers, so it needs no table
    // and works on a const object.
    return std::exp(2.0 * m_dAlphaSum * x) * m_dFwdFactor;
}

double CModelConstantsBuffer::GetBwdProgressionFactor(double x) const {
    return std::exp(-2.0 * m_dAlphaSum * x) * m_dBwdFactor;
}

} // namespace VEXA::QUOR
