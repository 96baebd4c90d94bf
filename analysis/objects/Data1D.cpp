/*
 * Holds an array of doubles in a buffer that clones can share, and scans it for its extremes and
 * its order. Edits of single elements or of the size go through Own, which detaches a shared
 * buffer, and then raise the modified flag; ShareValues and TakeValues exchange the buffer and
 * leave flag and range to the caller. The unit carries the array's modified handler, so
 * constructors, SetPhysicalUnit and destructor attach and detach it in step. The two scans use
 * SSE2 where available and must answer exactly as the plain loops do.
 */
#include "analysis/objects/Data1D.h"

#include "analysis/objects/PELTException.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace VEXA::PELT {

namespace {

constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

// The negated comparison is deliberate: it is true for a NaN on either side, so a NaN replaces the
// minimum and the next value replaces the NaN. For 3, NaN, 5, 4 the minimum runs 3, NaN, 5, 4 and
// the result is (4, 5); writing v < minMax.first would give 3.
std::pair<double, double> MinMaxOneByOne(const double* values, size_t count) {
    std::pair<double, double> minMax(std::numeric_limits<double>::max(),
                                     -std::numeric_limits<double>::max());
    for (size_t i = 0; i < count; ++i) {
        const double v = values[i];
        if (!(v >= minMax.first))
            minMax.first = v;
        if (v > minMax.second)
            minMax.second = v;
    }
    return minMax;
}

// The first value equal to zero, with its sign.
double FirstZero(const double* values, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (values[i] == 0.0)
            return values[i];
    return 0.0;
}

} // namespace

std::pair<double, double> MinMaxInOrder(const double* values, size_t count) {
#if defined(__SSE2__)
    // Four lanes at a time. Without a NaN the extremes do not depend on the order but
    // for the two zeros, which compare equal: one pass in order keeps the first zero
    // it meets, so a zero extreme is taken from there. A NaN leaves the pass in order.
    __m128d lo0 = _mm_set1_pd(std::numeric_limits<double>::max()), lo1 = lo0;
    __m128d hi0 = _mm_set1_pd(-std::numeric_limits<double>::max()), hi1 = hi0;
    __m128d unordered = _mm_setzero_pd();
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128d a = _mm_loadu_pd(values + i), b = _mm_loadu_pd(values + i + 2);
        // A value is unordered with itself only when it is a NaN. The marks are gathered and
        // tested once after the loop, which keeps the loop free of branches.
        unordered = _mm_or_pd(unordered, _mm_or_pd(_mm_cmpunord_pd(a, a), _mm_cmpunord_pd(b, b)));
        lo0 = _mm_min_pd(a, lo0); // a < lo ? a : lo
        lo1 = _mm_min_pd(b, lo1);
        hi0 = _mm_max_pd(a, hi0); // a > hi ? a : hi
        hi1 = _mm_max_pd(b, hi1);
    }
    // With a NaN the minimum depends on what follows it in the array, which separate lanes cannot
    // tell, so the whole scan is repeated in order.
    if (_mm_movemask_pd(unordered) != 0)
        return MinMaxOneByOne(values, count);
    alignas(16) double lo[4], hi[4];
    _mm_store_pd(lo, lo0);
    _mm_store_pd(lo + 2, lo1);
    _mm_store_pd(hi, hi0);
    _mm_store_pd(hi + 2, hi1);
    std::pair<double, double> minMax(lo[0], hi[0]);
    for (int lane = 1; lane < 4; ++lane) {
        if (lo[lane] < minMax.first)
            minMax.first = lo[lane];
        if (hi[lane] > minMax.second)
            minMax.second = hi[lane];
    }
    // The up to three values left over: of 10 values the lanes take 8 and this loop the last 2.
    for (; i < count; ++i) {
        const double v = values[i];
        if (v != v)
            return MinMaxOneByOne(values, count);
        if (v < minMax.first)
            minMax.first = v;
        if (v > minMax.second)
            minMax.second = v;
    }
    // For 1, 0.0, 2, 3, -0.0, 4, 5, 6 lane 0 ends with -0.0 and wins the merge, since 0.0 is not
    // less than it; the pass in order would keep the earlier 0.0.
    if (minMax.first == 0.0)
        minMax.first = FirstZero(values, count);
    if (minMax.second == 0.0)
        minMax.second = FirstZero(values, count);
    return minMax;
#else
    return MinMaxOneByOne(values, count);
#endif
}

bool IsAscending(const double* values, size_t count) {
    // Also keeps count - 1 below from wrapping round for an empty array.
    if (count < 2)
        return true;
    const size_t pairs = count - 1; // pair j is values[j], values[j + 1]
    size_t j = 0;
#if defined(__SSE2__)
    // Four pairs at a time, in blocks without an early exit inside; a NaN compares
    // greater than nothing, as for a pairwise search.
    constexpr size_t kBlock = 512;
    // The last load reads up to values[j + 4], which this condition keeps inside the array. With
    // 1000 values there are 999 pairs: the blocks cover pairs 0 to 995 and the loop after them
    // takes the last three.
    while (j + 4 <= pairs) {
        const size_t stop = std::min(pairs, j + kBlock);
        __m128d falls = _mm_setzero_pd();
        for (; j + 4 <= stop; j += 4) {
            const __m128d a = _mm_loadu_pd(values + j), b = _mm_loadu_pd(values + j + 2);
            const __m128d a1 = _mm_loadu_pd(values + j + 1), b1 = _mm_loadu_pd(values + j + 3);
            falls = _mm_or_pd(falls, _mm_or_pd(_mm_cmpgt_pd(a, a1), _mm_cmpgt_pd(b, b1)));
        }
        if (_mm_movemask_pd(falls) != 0)
            return false;
    }
#endif
    for (; j < pairs; ++j)
        if (values[j] > values[j + 1])
            return false;
    return true;
}

CData1D::CData1D() : m_pPhysicalUnit(CPhysicalUnit::Create()) {
    CreateModifiedCallback(static_cast<IModifiedEventHandler*>(this));
    SetModifiedHandlerToObject(m_pPhysicalUnit);
}

// The copy starts with nothing lent. Its unit is a clone, so it needs the handler attached anew.
CData1D::CData1D(const CData1D& other)
    : CPELT(other), IData1D(other), CModifiedFlagHandler(other),
      // A reference that may still write into the source's values must not reach the copy.
      m_pValues(other.m_bLent ? std::make_shared<Values>(*other.m_pValues) : other.m_pValues),
      m_pPhysicalUnit(other.m_pPhysicalUnit.Clone()), m_MinMax(other.m_MinMax) {
    CreateModifiedCallback(static_cast<IModifiedEventHandler*>(this));
    SetModifiedHandlerToObject(m_pPhysicalUnit);
}

// Others may hold the unit longer than the array lives, so the handler must not stay attached to
// it.
CData1D::~CData1D() {
    RemoveModifiedHandlerFromObject(m_pPhysicalUnit);
}

CPELTPtr<IData1D> CData1D::Create() {
    auto* data = new CData1D();
    // The array has a holder before notification is switched on, because GetModifiedObject makes a
    // counted pointer to it.
    CPELTPtr<IData1D> held(static_cast<IData1D*>(data));
    data->SwitchNotificationOn();
    return held;
}

CPELTPtr<IObject> CData1D::Clone() const {
    auto* data = new CData1D(*this);
    CPELTPtr<IObject> held(static_cast<IObject*>(static_cast<IData1D*>(data)));
    data->SwitchNotificationOn();
    return held;
}

void CData1D::ResetModified() {
    CPELTPtr<IModified> unit(m_pPhysicalUnit);
    if (unit)
        unit->ResetModified();
    CModifiedFlagHandler::ResetModified();
}

void CData1D::SetSize(const uint32_t& size) {
    // An unchanged size skips Own and so does not copy shared values, yet the flag is still
    // raised.
    if (size != m_pValues->size())
        Own().resize(size, 0.0);
    SetModifiedFlag(true);
}

const double& CData1D::GetItem(uint32_t index) const {
    if (index >= m_pValues->size())
        PELTError<kIndexOutOfRange>::Args<0>::Error();
    return (*m_pValues)[index];
}

void CData1D::SetItem(uint32_t index, const double& item) {
    // Tested before Own, so a bad index neither copies shared values nor raises the flag.
    if (index >= m_pValues->size())
        PELTError<kIndexOutOfRange>::Args<0>::Error();
    Own()[index] = item;
    SetModifiedFlag(true);
}

void CData1D::InsertAt(uint32_t index, const double& item) {
    if (index > m_pValues->size())
        PELTError<kIndexOutOfRange>::Args<0>::Error();
    Values& values = Own();
    values.insert(values.begin() + index, item);
    SetModifiedFlag(true);
}

void CData1D::RemoveAt(uint32_t index) {
    if (index >= m_pValues->size())
        PELTError<kIndexOutOfRange>::Args<0>::Error();
    Values& values = Own();
    values.erase(values.begin() + index);
    SetModifiedFlag(true);
}

void CData1D::RemoveAll() {
    // A new empty buffer: shared values are not copied only to be thrown away.
    m_pValues = std::make_shared<Values>();
    m_bLent = false;
    SetModifiedFlag(true);
}

// The cast pointer shares its count with the caller's, which is how Own notices the other holders.
// Null gives an empty array.
void CData1D::ShareValues(std::shared_ptr<const Values> values) {
    // Never written while another holds it: Own copies first.
    m_pValues =
        values ? std::const_pointer_cast<Values>(std::move(values)) : std::make_shared<Values>();
    m_bLent = false;
}

// After the swap the caller's vector holds the array's former values; in the shared case the other
// holders keep them.
void CData1D::TakeValues(Values&& values) {
    // Unshared, the same vector takes the values, as a swap into Vector() did.
    if (m_pValues.use_count() == 1)
        m_pValues->swap(values);
    else
        m_pValues = std::make_shared<Values>(std::move(values));
    m_bLent = false;
}

void CData1D::SetPhysicalUnit(const CPELTPtr<IPhysicalUnit>& unit) {
    if (unit == m_pPhysicalUnit)
        return;
    RemoveModifiedHandlerFromObject(m_pPhysicalUnit);
    m_pPhysicalUnit = unit;
    SetModifiedHandlerToObject(m_pPhysicalUnit);
    SetModifiedFlag(true);
}

// Relies on ascending order for the binary search. With 10, 20, 30 the value 15 finds 20, both
// distances are 5 and the index is 1; 14 gives 0 and 35 gives 2.
bool CData1D::DataToIndex(double value, int& index) const {
    if (m_pValues->empty()) {
        index = -1;
        return false;
    }
    auto found = std::lower_bound(m_pValues->begin(), m_pValues->end(), value);
    if (found == m_pValues->end()) {
        index = static_cast<int>(m_pValues->size() - 1);
    } else if (found == m_pValues->begin()) {
        index = 0;
    } else {
        const double above = *found, below = *(found - 1);
        const int at = static_cast<int>(found - m_pValues->begin());
        index = (value - below >= above - value) ? at : at - 1;
    }
    return true;
}

bool CData1D::IndexToData(int index, double& value) const {
    if (index < 0 || static_cast<size_t>(index) >= m_pValues->size())
        return false;
    value = (*m_pValues)[static_cast<size_t>(index)];
    return true;
}

void CData1D::RecalculateMinMax() {
    m_bLent = false;
    m_MinMax = m_pValues->empty() ? std::pair<double, double>(0.0, 0.0)
                                  : GetMinMaxInRange(0, static_cast<int>(m_pValues->size() - 1));
}

std::pair<double, double> CData1D::GetMinMaxInRange(int from, int to) {
    // Only elements of the array are read, whatever range is asked for.
    const int64_t first = std::max<int64_t>(from, 0);
    // Signed 64-bit arithmetic lets an empty array give -1 here, and thus a count of 0. For five
    // elements, -3..9 becomes 0..4.
    const int64_t last = std::min<int64_t>(to, static_cast<int64_t>(m_pValues->size()) - 1);
    return MinMaxInOrder(m_pValues->data() + first,
                         last >= first ? static_cast<size_t>(last - first + 1) : 0);
}

double CData1D::GetAveragePointsPerUnit() const {
    if (m_pValues->empty())
        return 0.0;
    // The absolute value serves descending arrays too. Elements are counted, not gaps: 10, 20, 30
    // gives 3 / 20 = 0.15. A NaN span fails the comparison and gives 0.
    const double span = std::fabs(m_pValues->back() - m_pValues->front());
    return span >= kEpsilon ? static_cast<double>(m_pValues->size()) / span : 0.0;
}

bool CData1D::IsMonoton() const {
    return IsAscending(m_pValues->data(), m_pValues->size());
}

} // namespace VEXA::PELT
