/*
 * Works out one row order from a key column and applies it to other columns of the same length.
 * SetSortItem stores pairs of row index and key value, the first sort request orders them, and
 * later requests reuse that order. The columns of one result must therefore go through the same
 * sorter once each, with the same n.
 */
#include "toolbox/peaks/SumResultSorter.h"

#include <algorithm>

#include "toolbox/peaks/KeyedSort.h"

namespace VEXA::QUOR {

// Equal values compare false both ways, as the standard sorting algorithms require of an ordering.
bool CSumResultSorterCriterion(const tagSumResultSorter& a, const tagSumResultSorter& b) {
    return a.Value > b.Value;
}

bool CSumResultSorterCriterionASC(const tagSumResultSorter& a, const tagSumResultSorter& b) {
    return a.Value < b.Value;
}

void CSumResultSorter::SetSortItem(const std::vector<double>& key, int ascending) {
    m_Pairs.clear();
    m_Pairs.reserve(key.size());
    for (size_t i = 0; i < key.size(); ++i)
        m_Pairs.emplace_back(static_cast<uint32_t>(i), key[i]);
    // Zero marks the new pairs as unordered, so Rearrange orders them on the next request.
    m_nSorted = 0;
    m_bAscending = ascending;
}

void CSumResultSorter::SetSortItem(const std::vector<int>& key, int ascending) {
    m_Pairs.clear();
    m_Pairs.reserve(key.size());
    for (size_t i = 0; i < key.size(); ++i)
        m_Pairs.emplace_back(static_cast<uint32_t>(i), static_cast<double>(key[i]));
    m_nSorted = 0;
    m_bAscending = ascending;
}

void CSumResultSorter::OrderPairs(size_t count) {
    // A NaN key compares with nothing; such rows go behind the others, in their order.
    auto hasKey = [](const tagSumResultSorter& p) { return Comparable(p.Value); };
    auto less = m_bAscending ? &CSumResultSorterCriterionASC : &CSumResultSorterCriterion;
    if (count >= m_Pairs.size())
        SortKeyedFirst(m_Pairs.begin(), m_Pairs.end(), hasKey, less);
    else
        PartialSortKeyedFirst(m_Pairs.begin(), m_Pairs.end(), count, hasKey, less);
    m_nSorted = static_cast<uint32_t>(count);
}

template <class T>
bool CSumResultSorter::Rearrange(std::vector<T>& column, unsigned n, bool partial) {
    if (partial && n == 0)
        return false;
    if (column.size() != m_Pairs.size())
        return false;
    if (partial) {
        // Limiting n to the row count, 10 to 4 for four rows, lets m_nSorted reach m, so later
        // columns do not order the pairs again.
        const size_t m = std::min<size_t>(n, m_Pairs.size());
        if (m_nSorted < m)
            OrderPairs(m);
    } else if (m_nSorted != m_Pairs.size()) {
        OrderPairs(m_Pairs.size());
    }
    // Index is the row's place before sorting, so the values are gathered into a new vector: key
    // 3, 9, 5 descending gives indices 1, 2, 0, and a column 7, 8, 6 becomes 8, 6, 7.
    std::vector<T> ordered;
    ordered.reserve(column.size());
    for (const tagSumResultSorter& p : m_Pairs)
        ordered.push_back(column[p.Index]);
    column.swap(ordered);
    return true;
}

bool CSumResultSorter::SortVector(std::vector<double>& column) {
    return Rearrange(column, 0, false);
}
bool CSumResultSorter::SortVector(std::vector<int>& column) {
    return Rearrange(column, 0, false);
}
bool CSumResultSorter::PartialSortVector(std::vector<double>& column, unsigned n) {
    return Rearrange(column, n, true);
}
bool CSumResultSorter::PartialSortVector(std::vector<int>& column, unsigned n) {
    return Rearrange(column, n, true);
}

} // namespace VEXA::QUOR
