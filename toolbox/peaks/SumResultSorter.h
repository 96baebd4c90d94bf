#pragma once
// Orders the columns of a column-wise peak result: one key column decides the order of
// the rows, and every other column is rearranged the same way.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace VEXA::QUOR {

struct tagSumResultSorter {
    uint32_t Index = 0; // row index in the key column
    double Value = 0.0; // key value of that row

    tagSumResultSorter() = default;
    tagSumResultSorter(uint32_t index, double value) : Index(index), Value(value) {}
};

// Descending: true when the first value is greater; ascending: when it is smaller.
bool CSumResultSorterCriterion(const tagSumResultSorter& a, const tagSumResultSorter& b);
bool CSumResultSorterCriterionASC(const tagSumResultSorter& a, const tagSumResultSorter& b);

class CSumResultSorter {
public:
    CSumResultSorter() = default;
    explicit CSumResultSorter(const std::vector<double>& key) { SetSortItem(key); }
    explicit CSumResultSorter(const std::vector<int>& key) { SetSortItem(key); }

    // One pair (i, key[i]) per row; nothing ordered yet. ascending 0 orders by descending
    // value, anything else by ascending value.
    void SetSortItem(const std::vector<double>& key, int ascending = 0);
    void SetSortItem(const std::vector<int>& key, int ascending = 0);

    // Puts the column into the order of the key (ordering the pairs on first use); false
    // when its length differs from the key's.
    bool SortVector(std::vector<double>& column);
    bool SortVector(std::vector<int>& column);
    // The same, with only the first min(n, rows) rows in final order; the caller cuts the
    // column. False for n = 0 or a column of another length.
    bool PartialSortVector(std::vector<double>& column, unsigned n);
    bool PartialSortVector(std::vector<int>& column, unsigned n);

    const std::vector<tagSumResultSorter>& GetPairs() const { return m_Pairs; }
    uint32_t GetSortedCount() const { return m_nSorted; }

private:
    template <class T> bool Rearrange(std::vector<T>& column, unsigned n, bool partial);
    void OrderPairs(std::size_t count);

    std::vector<tagSumResultSorter> m_Pairs;
    uint32_t m_nSorted = 0;
    int m_bAscending = 0;
};

} // namespace VEXA::QUOR
