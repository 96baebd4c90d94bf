#pragma once
// The sample of an ascending series nearest to a value, as the baseline filters and the
// peak finder look a mass up in their data, and the bisection for the first index where a
// condition starts to hold.

#include <vector>

namespace VEXA::QUOR {

// Where a value exactly between two samples goes. The baseline filters take the higher
// sample, the peak finder the lower one; both keep the rule their results were made with.
enum class NearestTie { Higher, Lower };

// index: the sample nearest to value, found by bisection, a tie broken by `tie`. A value
// not above the first sample (NaN included) gives 0, one beyond the last sample the last
// index. Answers how far the value lies outside the series: its distance below the first
// sample when that is at least `nearFirst` (0 when closer), its distance beyond the last
// sample, 0 inside. An empty series gives index 0 and 0.
double NearestIndex(const std::vector<double>& x, double value, int& index, NearestTie tie,
                    double nearFirst);

// The first index in [from, to) where predicate holds, for a predicate that is false and
// then true over the range (to when it never holds).
template <class Predicate> int FirstIndexWhere(int from, int to, Predicate predicate) {
    while (from < to) {
        const int mid = from + (to - from) / 2;
        if (predicate(mid))
            to = mid;
        else
            from = mid + 1;
    }
    return from;
}

} // namespace VEXA::QUOR
