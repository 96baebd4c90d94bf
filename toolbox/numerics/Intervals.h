#pragma once
// A set of closed intervals kept sorted and merged. Two ranges touch when they share a
// point or, for integer bounds, when they are merely adjacent ([1, 3] and [4, 6]): the
// merge distance is 1 for int and 0 for double. Invariants after every push and remove:
// starts and ends of equal count, start <= end, ascending, no two intervals touching.

#include <cstddef>
#include <vector>

namespace VEXA::QUOR {

template <class T> class CIntervals {
public:
    CIntervals();

    // Adds the closed range between a and b, given in either order, merging it with
    // every interval it touches.
    void push(const T& a, const T& b);
    // Takes [a, b] (a <= b) out of the set; intervals cut by it keep their outer parts.
    void remove(const T& a, const T& b);

    // The index of the first interval holding x, respectively all of [a, b]; -1 if none.
    int contains(const T& x) const;
    int contains(const T& a, const T& b) const;

    // Empties both vectors, then appends the bounds of every interval in order.
    void get(std::vector<T>* starts, std::vector<T>* ends) const;
    void clear();

    // Checks the invariants; traces the first failed one.
    bool isConsistend() const;
    // Traces every interval, then checks the invariants.
    void dump() const;

    int GetErrorCode() const { return m_errorCode; }

protected:
    // [p, q] lies in [r, s].
    bool isPartOf(const T& p, const T& q, const T& r, const T& s) const;
    // [lo, hi] and [s, e] do not touch.
    bool isAwayFrom(const T& lo, const T& hi, const T& s, const T& e) const;
    // lo1 or hi1 lies in [lo2, hi2].
    bool overlaysWith(const T& lo1, const T& hi1, const T& lo2, const T& hi2) const;

private:
    void Erase(std::size_t i);

    std::vector<T> m_start;
    std::vector<T> m_end;
    const T m_gap;
    int m_errorCode = 1;
};

extern template class CIntervals<int>;
extern template class CIntervals<double>;

} // namespace VEXA::QUOR
