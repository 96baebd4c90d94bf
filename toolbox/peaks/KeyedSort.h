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

// Moves the rows with a key to the front, keeping the order on both sides; the common
// case, every row with a key, moves nothing.
template <class It, class HasKey> It PartitionKeyed(It first, It last, HasKey hasKey) {
    It firstWithout = std::find_if_not(first, last, hasKey);
    if (firstWithout == last)
        return last;
    return std::stable_partition(firstWithout, last, hasKey);
}

// Sorts [first, last): rows with a key by less, then the rows without one, in their order.
template <class It, class HasKey, class Less>
void SortKeyedFirst(It first, It last, HasKey hasKey, Less less) {
    It keyedEnd = PartitionKeyed(first, last, hasKey);
    std::sort(first, keyedEnd, less);
}

// Puts the first min(count, size) rows of the order of SortKeyedFirst in place, in order;
// the rows behind them are left in an unspecified order.
template <class It, class HasKey, class Less>
void PartialSortKeyedFirst(It first, It last, std::size_t count, HasKey hasKey, Less less) {
    It keyedEnd = PartitionKeyed(first, last, hasKey);
    const std::size_t keyed = static_cast<std::size_t>(std::distance(first, keyedEnd));
    std::partial_sort(first, first + static_cast<std::ptrdiff_t>(std::min(count, keyed)), keyedEnd,
                      less);
}

// A value that takes part in an order: a NaN compares with nothing.
inline bool Comparable(double value) {
    return !std::isnan(value);
}

// The value of a row that an order uses, with its validity flag.
template <class Row> struct RowKey {
    double Row::*value;
    bool Row::*valid;
};

// Orders rows by a key (all of them when count is at least their number, else only the
// first count): rows with the value, descending or ascending, then the others. Among rows
// that have the value this is exactly the order of the rows' flag-aware comparators.
template <class It, class Row>
void OrderRows(It first, It last, RowKey<Row> key, bool descending, std::size_t count) {
    auto hasKey = [key](const Row& r) { return r.*key.valid && Comparable(r.*key.value); };
    const std::size_t size = static_cast<std::size_t>(std::distance(first, last));
    auto run = [&](auto less) {
        if (count >= size)
            SortKeyedFirst(first, last, hasKey, less);
        else
            PartialSortKeyedFirst(first, last, count, hasKey, less);
    };
    const auto value = key.value;
    if (descending)
        run([value](const Row& a, const Row& b) { return a.*value > b.*value; });
    else
        run([value](const Row& a, const Row& b) { return a.*value < b.*value; });
}

} // namespace VEXA::QUOR
