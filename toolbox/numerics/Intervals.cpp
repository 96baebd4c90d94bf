/*
 * Keeps a set of closed intervals as two parallel vectors, sorted and separated by more than
 * m_gap. push merges whatever touches the new interval, and remove trims, drops or splits what the
 * given range covers, using push to put split pieces back. Both lean on isAwayFrom for what counts
 * as touching, and on the sorted order, which lets the merge treat the affected intervals as one
 * run. The queries scan linearly and return positions that the next push or remove may shift.
 */
#include "toolbox/numerics/Intervals.h"

#include <algorithm>
#include <type_traits>

#include "toolbox/numerics/QUORError.h"
#include "toolbox/numerics/QUORVersion.h"

namespace VEXA::QUOR {

// Integer intervals that are direct neighbours count as touching, so [1, 3] and [4, 6] merge;
// floating-point ones must share at least a point.
template <class T> CIntervals<T>::CIntervals() : m_gap(std::is_integral_v<T> ? T(1) : T(0)) {}

template <class T>
bool CIntervals<T>::isPartOf(const T& p, const T& q, const T& r, const T& s) const {
    return r <= p && q <= s;
}

// True when a stretch wider than m_gap lies between the two: for int, [1, 3] is away from [5, 6]
// but not from [4, 6].
template <class T>
bool CIntervals<T>::isAwayFrom(const T& lo, const T& hi, const T& s, const T& e) const {
    return e + m_gap < lo || hi + m_gap < s;
}

template <class T>
bool CIntervals<T>::overlaysWith(const T& lo1, const T& hi1, const T& lo2, const T& hi2) const {
    return (lo2 <= lo1 && lo1 <= hi2) || (lo2 <= hi1 && hi1 <= hi2);
}

template <class T> void CIntervals<T>::Erase(size_t i) {
    m_start.erase(m_start.begin() + static_cast<std::ptrdiff_t>(i));
    m_end.erase(m_end.begin() + static_cast<std::ptrdiff_t>(i));
}

// Accepts the ends in either order. With int intervals [1, 3] and [6, 8], pushing 4 and 5 touches
// both and leaves [1, 8].
template <class T> void CIntervals<T>::push(const T& a, const T& b) {
    const T lo = std::min(a, b);
    const T hi = std::max(a, b);
    // Ascending input ends here, without a search.
    if (m_start.empty() || lo > m_end.back() + m_gap) {
        m_start.push_back(lo);
        m_end.push_back(hi);
        return;
    }
    // The intervals are sorted and apart, so those touching [lo, hi] form one run.
    size_t first = 0;
    const size_t count = m_start.size();
    while (first < count && isAwayFrom(lo, hi, m_start[first], m_end[first]))
        ++first;
    if (first == count || hi + m_gap < m_start[first]) {
        // Nothing touches, so the new interval goes before the first one starting beyond it, which
        // keeps the order.
        size_t at = 0;
        while (at < count && !(m_start[at] > hi + m_gap))
            ++at;
        m_start.insert(m_start.begin() + static_cast<std::ptrdiff_t>(at), lo);
        m_end.insert(m_end.begin() + static_cast<std::ptrdiff_t>(at), hi);
        return;
    }
    size_t last = first;
    while (last + 1 < count && !isAwayFrom(lo, hi, m_start[last + 1], m_end[last + 1]))
        ++last;
    // The run collapses into its first entry; its end must be read from last before the erase
    // below removes that entry.
    m_start[first] = std::min(lo, m_start[first]);
    m_end[first] = std::max(hi, m_end[last]);
    const auto from = static_cast<std::ptrdiff_t>(first + 1);
    const auto to = static_cast<std::ptrdiff_t>(last + 1);
    m_start.erase(m_start.begin() + from, m_start.begin() + to);
    m_end.erase(m_end.begin() + from, m_end.begin() + to);
}

// Expects a <= b, as the ends are not swapped here. Backward iteration keeps the indices still to
// be visited valid while Erase shifts the later ones.
template <class T> void CIntervals<T>::remove(const T& a, const T& b) {
    for (size_t i = m_start.size(); i-- > 0;)
        if (isPartOf(m_start[i], m_end[i], a, b))
            Erase(i);
    for (size_t i = 0; i < m_start.size(); ++i) {
        // Copies, because the entry may be erased before its ends are used again.
        const T start = m_start[i];
        const T end = m_end[i];
        if (isAwayFrom(a, b, start, end))
            continue;
        if (start < a && end < b) {
            // Only lowered: an interval merely adjacent to the range stays as it is.
            m_end[i] = std::min(end, T(a - m_gap));
        } else if (start > a && end > b) {
            m_start[i] = std::max(start, T(b + m_gap));
        } else {
            // What is left encloses the range: int [1, 10] without 4 to 6 becomes [1, 3] and [7,
            // 10]. With double, m_gap is 0 and the pieces keep the end points 4 and 6.
            Erase(i);
            if (start != a)
                push(start, T(a - m_gap));
            if (end != b)
                push(T(b + m_gap), end);
            // The other intervals lie apart from this one, so none can reach into the range; the
            // indices have also changed.
            return;
        }
    }
}

// The index also fits the vectors filled by get, until the set changes.
template <class T> int CIntervals<T>::contains(const T& x) const {
    for (size_t i = 0; i < m_start.size(); ++i)
        if (m_start[i] <= x && x <= m_end[i])
            return static_cast<int>(i);
    return -1;
}

// One interval must hold both ends: with [1, 3] and [5, 8], the query 2 to 6 gives -1.
template <class T> int CIntervals<T>::contains(const T& a, const T& b) const {
    for (size_t i = 0; i < m_start.size(); ++i)
        if (m_start[i] <= a && b <= m_end[i])
            return static_cast<int>(i);
    return -1;
}

// Replaces the contents of both vectors; neither pointer may be null.
template <class T> void CIntervals<T>::get(std::vector<T>* starts, std::vector<T>* ends) const {
    starts->clear();
    ends->clear();
    starts->insert(starts->end(), m_start.begin(), m_start.end());
    ends->insert(ends->end(), m_end.begin(), m_end.end());
}

template <class T> void CIntervals<T>::clear() {
    m_start.clear();
    m_end.clear();
}

template <class T> bool CIntervals<T>::isConsistend() const {
    auto fail = [] {
        CQUORError::Log(9, "************************** Error! ***************************");
        return false;
    };
    // Comes first because the loops below index m_end by the size of m_start.
    if (m_start.size() != m_end.size()) {
        fail();
        CQUORError::Log(9, "m_start.size() != m_end.size()");
        return false;
    }
    for (size_t i = 0; i < m_start.size(); ++i) {
        if (m_start[i] > m_end[i]) {
            fail();
            CQUORError::Log(9, "m_start[i]>m_end[i]");
            return false;
        }
    }
    // Checks order only: [1, 5] followed by [3, 7] passes, although push would have merged them.
    for (size_t j = 0; j + 1 < m_start.size(); ++j) {
        const int k = static_cast<int>(j);
        if (m_start[j] > m_start[j + 1]) {
            fail();
            CQUORError::Log(9, "m_start[%d]>m_start[%d] %f %f", k, k + 1,
                            static_cast<double>(m_start[j]), static_cast<double>(m_start[j + 1]));
            return false;
        }
        if (m_end[j] > m_end[j + 1]) {
            fail();
            CQUORError::Log(9, "m_end[%d]>m_end[%d] %f %f", k, k + 1, static_cast<double>(m_end[j]),
                            static_cast<double>(m_end[j + 1]));
            return false;
        }
    }
    return true;
}

// The casts make int values fit the %f format. The closing check serves for its log output, its
// result being dropped.
template <class T> void CIntervals<T>::dump() const {
    for (size_t i = 0; i < m_start.size(); ++i)
        CQUORError::Log(9, "[%f..%f]", static_cast<double>(m_start[i]),
                        static_cast<double>(m_end[i]));
    CQUORError::Log(9, "\n");
    isConsistend();
}

// The member definitions are in this source file, so another element type needs its own line here
// to link.
template class CIntervals<int>;
template class CIntervals<double>;

} // namespace VEXA::QUOR
