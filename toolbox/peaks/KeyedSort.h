#pragma once
// Ordering of peak lists whose rows may lack the sort value. The row comparators of the
// result classes answer false whenever one of the two rows lacks the value, so they are
// no strict weak ordering over a mixed list and std::sort must not see such a list. These
// helpers move the rows that have the value (and a value that compares, not a NaN) to the
// front, keeping the others behind them in their previous order, and sort only the front.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>

namespace VEXA::QUOR {

// Sorts [first, last): rows with a key by less, then the rows without one, in their order.
template <class It, class HasKey, class Less>
void SortKeyedFirst(It first, It last, HasKey hasKey, Less less) {
    It keyedEnd = std::stable_partition(first, last, hasKey);
    std::sort(first, keyedEnd, less);
}

// Puts the first min(count, size) rows of the order of SortKeyedFirst in place, in order;
// the rows behind them are left in an unspecified order.
template <class It, class HasKey, class Less>
void PartialSortKeyedFirst(It first, It last, std::size_t count, HasKey hasKey, Less less) {
    It keyedEnd = std::stable_partition(first, last, hasKey);
    const std::size_t keyed = static_cast<std::size_t>(std::distance(first, keyedEnd));
    std::partial_sort(first, first + static_cast<std::ptrdiff_t>(std::min(count, keyed)), keyedEnd, less);
}

// A value that takes part in an order: a NaN compares with nothing.
inline bool Comparable(double value) { return !std::isnan(value); }

} // namespace VEXA::QUOR
