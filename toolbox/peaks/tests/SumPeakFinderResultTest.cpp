/*
 * Tests of the column-wise peak results: conversion to and from lists of single rows, sorting,
 * cutting, erasing and appending. Each column is a vector with its own Valid flag, and entry i of
 * the flagged columns together forms row i. Sorting finds one order from the key column and
 * applies it to the others, so the columns must have equal length. The result also records whether
 * it is sorted and by which criterion, and the conversions and changes have to keep that record
 * true.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "toolbox/peaks/EnhSumPeakFinderResult.h"
#include "toolbox/peaks/PeakFinderResult.h"
#include "toolbox/peaks/SumPeakFinderResult.h"
#include "toolbox/peaks/SumResultSorter.h"

using namespace VEXA::QUOR;
using V = std::vector<double>;

namespace {

// Five rows whose flagged columns follow the masses; Goodness stays unflagged.
CSumPeakFinderResult FiveRows() {
    // Within a row the columns are tied together: area is mass minus 1000 and intensity ten times
    // that, as in 1003, 30 and 3. A column that was rearranged differently from the others is thus
    // visible at once.
    CSumPeakFinderResult r;
    r.PeakIndexValid = r.DoubleIndexValid = r.MassValid = r.IntensityValid = r.AreaValid = true;
    r.PeakIndex = {0, 1, 2, 3, 4};
    r.DoubleIndex = {0.5, 1.5, 2.5, 3.5, 4.5};
    r.Mass = {1003, 1001, 1005, 1002, 1004};
    r.Intensity = {30, 10, 50, 20, 40};
    r.Area = {3, 1, 5, 2, 4};
    r.Goodness = {9, 9}; // unflagged, of another length: left alone
    return r;
}

} // namespace

TEST(SumPeakFinderResult, GenericListToColumnsFillsMissingValues) {
    // The two rows carry different fields. A column is flagged as soon as one row has a value for
    // it, and the rows without one get a placeholder.
    tagPeakFinderResult first;
    first.Set_PeakIndex(7);
    first.Set_DoubleIndex(7.25);
    first.Set_Mass(1000.0);
    first.Set_Baseline(12.0);
    tagPeakFinderResult second;
    second.Set_Mass(1010.0);
    second.Set_Width(0.2);
    CPeakFinderResult generic;
    generic.SetResult({first, second});
    // Already in this order; the call is needed so that the list is marked as sorted, which the
    // conversion must carry over.
    ASSERT_TRUE(generic.Sort(CBaseFinderParameter::MASS_ASC));

    const CSumPeakFinderResult sum(generic);
    EXPECT_EQ(sum.GetClassID(), CResult::SUMPEAKFINDER_RESULT);
    EXPECT_TRUE(sum.IsSorted());
    EXPECT_EQ(sum.GetSortCriteria(), CBaseFinderParameter::MASS_ASC);
    EXPECT_TRUE(sum.BaselineValid && sum.WidthValid && sum.PeakIndexValid && sum.MassValid);
    EXPECT_FALSE(sum.AreaValid || sum.IntensityValid || sum.GoodnessValid);
    // The placeholder depends on the column: 0.0 for a missing baseline, -1 for an index and -1.0
    // for a width.
    EXPECT_EQ(sum.Baseline, (V{12.0, 0.0}));
    EXPECT_EQ(sum.PeakIndex, (std::vector<int>{7, -1}));
    EXPECT_EQ(sum.Width, (V{-1.0, 0.2}));
    // A column that no row has a value for stays unflagged but is still filled to the full length.
    EXPECT_EQ(sum.Area, (V{-1.0, -1.0}));
    EXPECT_EQ(sum.Get_Size(), 2u);

    const CEnhSumPeakFinderResult enh(generic);
    EXPECT_EQ(enh.GetClassID(), CResult::ENHSUMPEAKFINDER_RESULT);
    // Here a missing baseline becomes -1.0, unlike the 0.0 of the sum result above.
    EXPECT_EQ(enh.Baseline, (V{12.0, -1.0}));
    EXPECT_EQ(enh.DoubleIndex, (V{7.25, -1.0}));
    EXPECT_TRUE(enh.IsSorted());
}

// In the other direction -1.0 in Width means no value, so the row's field stays unset. Baseline
// and Mass are passed on even when they are -1.0.
TEST(SumPeakFinderResult, ColumnsToGenericRows) {
    CSumPeakFinderResult sum;
    sum.DoubleIndexValid = sum.WidthValid = sum.BaselineValid = sum.MassValid = true;
    sum.DoubleIndex = {3.5, 8.0};
    sum.Mass = {-1.0, 900.0}; // Mass is taken as it is, -1.0 included
    sum.Width = {-1.0, 0.3};
    sum.Baseline = {-1.0, 2.0};
    sum.Area = {5.0, 6.0}; // unflagged

    tagPeakFinderResult row;
    sum.Get_Peak(0, row);
    EXPECT_FALSE(row.WidthValid);
    EXPECT_TRUE(row.BaselineValid);
    EXPECT_EQ(row.Baseline, -1.0);
    EXPECT_TRUE(row.MassValid);
    EXPECT_EQ(row.Mass, -1.0);
    // Area has entries but no flag and is ignored. The sum result does not derive a peak index
    // from DoubleIndex either.
    EXPECT_FALSE(row.AreaValid || row.PeakIndexValid);

    tagPeakFinderResult untouched;
    // Index 2 is one past the last row; the row passed in is left as it was.
    sum.Get_Peak(2, untouched);
    EXPECT_FALSE(untouched.DoubleIndexValid);

    // The mark is set by hand without sorting: the conversion copies the state and does not check
    // the order.
    sum.SetSorted(true);
    sum.SetSortCriteria(CBaseFinderParameter::AREA_ASC);
    const CPeakFinderResult generic(sum);
    ASSERT_EQ(generic.GetCount(), 2u);
    EXPECT_TRUE(generic.IsSorted());
    EXPECT_EQ(generic.GetSortCriteria(), CBaseFinderParameter::AREA_ASC);
    EXPECT_EQ(generic.GetResultRef()[1].Width, 0.3);
    EXPECT_EQ(generic.GetResultRef()[1].DoubleIndex, 8.0);
}

// The three entries of DoubleIndex give three rows, while Intensity covers only the first. The
// others get no intensity, and nothing is read past the column's end.
TEST(SumPeakFinderResult, ShortFlaggedColumnGivesNoValue) {
    CSumPeakFinderResult sum;
    sum.DoubleIndexValid = sum.IntensityValid = true;
    sum.DoubleIndex = {1.0, 2.0, 3.0};
    sum.Intensity = {10.0};
    const CPeakFinderResult generic(sum);
    ASSERT_EQ(generic.GetCount(), 3u);
    EXPECT_TRUE(generic.GetResultRef()[0].IntensityValid);
    EXPECT_FALSE(generic.GetResultRef()[2].IntensityValid);
}

// The enhanced result has no peak index column. Conversions derive it from DoubleIndex once that
// is flagged.
TEST(SumPeakFinderResult, EnhancedResultToGenericRowsAndSumColumns) {
    CEnhSumPeakFinderResult enh;
    enh.DoubleIndex = {4.75, 9.5}; // unflagged: Get_Size 0, still one row per entry
    enh.MassValid = enh.GoodnessValid = true;
    enh.Mass = {1100.0, 1200.0};
    enh.Goodness = {-1.0, 0.5};
    EXPECT_EQ(enh.Get_Size(), 0u);
    const CPeakFinderResult generic(enh);
    ASSERT_EQ(generic.GetCount(), 2u);
    EXPECT_FALSE(generic.GetResultRef()[0].DoubleIndexValid ||
                 generic.GetResultRef()[0].PeakIndexValid);
    EXPECT_FALSE(generic.GetResultRef()[0].GoodnessValid);
    EXPECT_EQ(generic.GetResultRef()[1].Goodness, 0.5);
    EXPECT_EQ(generic.GetResultRef()[1].Mass, 1200.0);

    enh.DoubleIndexValid = true;
    EXPECT_EQ(enh.Get_Size(), 2u);
    const CPeakFinderResult indexed(enh);
    // The fraction is cut off: 4.75 gives 4 and 9.5 gives 9, where rounding would give 5 and 10.
    EXPECT_EQ(indexed.GetResultRef()[0].PeakIndex, 4);
    EXPECT_EQ(indexed.GetResultRef()[0].DoubleIndex, 4.75);

    const CSumPeakFinderResult sum(enh);
    EXPECT_TRUE(sum.PeakIndexValid);
    EXPECT_EQ(sum.PeakIndex, (std::vector<int>{4, 9}));
    EXPECT_EQ(sum.Mass, (V{1100.0, 1200.0}));
    EXPECT_FALSE(sum.AreaValid);
    // Columns are copied as they are between the two column classes, so an absent one stays empty
    // and is not filled with placeholders. For the same reason Goodness returns from the round
    // trip with its -1.0.
    EXPECT_TRUE(sum.Area.empty());

    const CEnhSumPeakFinderResult back(sum);
    EXPECT_TRUE(back.DoubleIndexValid && back.MassValid && back.GoodnessValid);
    EXPECT_EQ(back.Goodness, (V{-1.0, 0.5}));
    EXPECT_FALSE(back.IsSorted());
}

TEST(SumPeakFinderResult, SortRearrangesEveryFlaggedColumn) {
    CSumPeakFinderResult r = FiveRows();
    ASSERT_TRUE(r.Sort(CBaseFinderParameter::INTENSITY_ASC));
    EXPECT_EQ(r.Intensity, (V{10, 20, 30, 40, 50}));
    EXPECT_EQ(r.Mass, (V{1001, 1002, 1003, 1004, 1005}));
    // The intensities 10, 20, 30, 40, 50 came from rows 1, 3, 0, 4, 2, which is what the peak
    // indices show after the sort.
    EXPECT_EQ(r.PeakIndex, (std::vector<int>{1, 3, 0, 4, 2}));
    EXPECT_EQ(r.Area, (V{1, 2, 3, 4, 5}));
    EXPECT_EQ(r.Goodness, (V{9, 9}));
    EXPECT_TRUE(r.IsSorted());
    EXPECT_EQ(r.GetSortCriteria(), CBaseFinderParameter::INTENSITY_ASC);

    // Sorts the rearranged rows again. Since DoubleIndex rises with the original row, the masses
    // now appear in reverse of the order they had in FiveRows.
    ASSERT_TRUE(r.Sort(CBaseFinderParameter::DINDEX_DESC));
    EXPECT_EQ(r.DoubleIndex, (V{4.5, 3.5, 2.5, 1.5, 0.5}));
    EXPECT_EQ(r.Mass, (V{1004, 1002, 1005, 1001, 1003}));
}

// A refused sort returns false and leaves both the rows and the sorted mark alone. The reasons
// tried are a key column without flag, a criterion outside the known values and flagged columns of
// unequal length.
TEST(SumPeakFinderResult, SortRefusals) {
    CSumPeakFinderResult r = FiveRows();
    EXPECT_FALSE(r.Sort(CBaseFinderParameter::GOODNESS_DESC)); // column not flagged
    EXPECT_FALSE(r.Sort(static_cast<CBaseFinderParameter::ENUM_SORTCRITERIA>(12)));
    EXPECT_FALSE(r.IsSorted());
    EXPECT_EQ(r.GetSortCriteria(), CBaseFinderParameter::GOODNESS_DESC);

    r.Area.pop_back(); // a flagged column of another length: nothing is rearranged
    EXPECT_FALSE(r.Sort(CBaseFinderParameter::MASS_DESC));
    EXPECT_FALSE(r.PartialSortResize(CBaseFinderParameter::MASS_DESC, 2));
    EXPECT_EQ(r.Mass, (V{1003, 1001, 1005, 1002, 1004}));
    EXPECT_FALSE(r.IsSorted());
}

TEST(SumPeakFinderResult, PartialSortResizeKeepsTheBestRows) {
    CSumPeakFinderResult r = FiveRows();
    // A count of 0 is refused and does not empty the result.
    EXPECT_FALSE(r.PartialSortResize(CBaseFinderParameter::MASS_DESC, 0));
    EXPECT_EQ(r.Get_Size(), 5u);
    ASSERT_TRUE(r.PartialSortResize(CBaseFinderParameter::MASS_DESC, 3));
    // The three largest masses came from rows 2, 4 and 0. Flagged columns are cut to three, while
    // the unflagged Goodness keeps its two entries.
    EXPECT_EQ(r.Mass, (V{1005, 1004, 1003}));
    EXPECT_EQ(r.Intensity, (V{50, 40, 30}));
    EXPECT_EQ(r.PeakIndex, (std::vector<int>{2, 4, 0}));
    EXPECT_EQ(r.DoubleIndex, (V{2.5, 4.5, 0.5}));
    EXPECT_EQ(r.Goodness, (V{9, 9}));
    EXPECT_TRUE(r.IsSorted());
    EXPECT_EQ(r.GetSortCriteria(), CBaseFinderParameter::MASS_DESC);

    CSumPeakFinderResult all = FiveRows();
    // A limit above the number of rows acts as a full sort; no rows are added.
    ASSERT_TRUE(all.PartialSortResize(CBaseFinderParameter::AREA_ASC, 10));
    EXPECT_EQ(all.Area, (V{1, 2, 3, 4, 5}));
}

// The S/N ratios 5, 8, 6, 7 in descending order take rows 1, 3, 2, 0. The partial sort then works
// on those rearranged rows and leaves masses 10 and 20 with their own ratios 5 and 6.
TEST(EnhSumPeakFinderResult, SortAndPartialSortResize) {
    CEnhSumPeakFinderResult r;
    r.DoubleIndexValid = r.MassValid = r.SNRatioValid = true;
    r.DoubleIndex = {1, 2, 3, 4};
    r.Mass = {10, 40, 20, 30};
    r.SNRatio = {5, 8, 6, 7};
    ASSERT_TRUE(r.Sort(CBaseFinderParameter::SN_DESC));
    EXPECT_EQ(r.Mass, (V{40, 30, 20, 10}));
    EXPECT_EQ(r.DoubleIndex, (V{2, 4, 3, 1}));
    ASSERT_TRUE(r.PartialSortResize(CBaseFinderParameter::MASS_ASC, 2));
    EXPECT_EQ(r.Mass, (V{10, 20}));
    EXPECT_EQ(r.SNRatio, (V{5, 6}));
    EXPECT_EQ(r.Get_Size(), 2u);
    EXPECT_FALSE(r.Sort(CBaseFinderParameter::AREA_DESC));
}

TEST(SumPeakFinderResult, ResizeEraseAndPushBack) {
    CSumPeakFinderResult r = FiveRows();
    r.SetSorted(true);
    r.SetSortCriteria(CBaseFinderParameter::MASS_ASC);
    // The end is exclusive: rows 1 and 2 go and row 3 stays. In a shorter column only the part
    // that exists is removed, so Goodness loses one of its two entries.
    r.Erase(1, 3);
    EXPECT_EQ(r.Mass, (V{1003, 1002, 1004}));
    EXPECT_EQ(r.PeakIndex, (std::vector<int>{0, 3, 4}));
    EXPECT_EQ(r.Goodness, (V{9})); // every column, whatever its flag
    // An end beyond the last row is cut to it, so only the row at index 2 goes.
    r.Erase(2, 99);
    EXPECT_EQ(r.Mass, (V{1003, 1002}));

    CSumPeakFinderResult three = FiveRows();
    // Cuts the columns of five and fills the shorter ones with zeros, including those that were
    // empty. A negative size, as below, is ignored.
    three.Resize(3);
    three.BaselineValid = true;
    EXPECT_EQ(three.Goodness, (V{9, 9, 0}));
    EXPECT_EQ(three.SNRatio, (V{0, 0, 0}));
    three.Resize(-1);
    EXPECT_EQ(three.Get_Size(), 3u);

    r.Push_back(three);
    EXPECT_EQ(r.Get_Size(), 5u);
    EXPECT_EQ(r.Mass, (V{1003, 1002, 1003, 1001, 1005}));
    EXPECT_EQ(r.PeakIndex.size(), 5u);
    EXPECT_FALSE(r.BaselineValid); // the receiver's flags
    // Appended rows need not continue the order, so the sorted mark set above is dropped and the
    // criterion goes back to GOODNESS_DESC.
    EXPECT_FALSE(r.IsSorted());
    EXPECT_EQ(r.GetSortCriteria(), CBaseFinderParameter::GOODNESS_DESC);

    // Appending a result to itself must double it, although source and target are the same
    // vectors: 5 rows become 10.
    r.Push_back(r);
    EXPECT_EQ(r.Get_Size(), 10u);

    r.Clear();
    EXPECT_EQ(r.Get_Size(), 0u);
    EXPECT_FALSE(r.MassValid || r.PeakIndexValid);
}

// Without a second argument the sorter orders descending, so keys 3, 1, 2 give the row order 0, 2,
// 1. That order is kept and applied to further columns, which is how a result keeps its rows
// together.
TEST(SumResultSorter, OrdersPairsOnceAndReusesTheOrder) {
    CSumResultSorter sorter(std::vector<int>{3, 1, 2});
    std::vector<double> a = {30, 10, 20};
    std::vector<int> b = {3, 1, 2};
    ASSERT_TRUE(sorter.SortVector(a));
    EXPECT_EQ(a, (V{30, 20, 10}));
    EXPECT_EQ(sorter.GetSortedCount(), 3u);
    ASSERT_TRUE(sorter.SortVector(b)); // the order found for the first column
    EXPECT_EQ(b, (std::vector<int>{3, 2, 1}));
    std::vector<double> wrong = {1, 2};
    // A column whose length differs from the number of keys is refused and not touched.
    EXPECT_FALSE(sorter.SortVector(wrong));
    EXPECT_EQ(wrong, (V{1, 2}));

    // The second argument of 1 selects ascending order, and new keys discard the order found
    // before.
    sorter.SetSortItem(V{5, 4, 3, 2, 1}, 1);
    std::vector<double> c = {5, 4, 3, 2, 1};
    EXPECT_FALSE(sorter.PartialSortVector(c, 0));
    ASSERT_TRUE(sorter.PartialSortVector(c, 2));
    EXPECT_EQ(c.size(), 5u); // the caller cuts
    EXPECT_EQ(c[0], 1);
    EXPECT_EQ(c[1], 2);
    // Only the first two places are put in order, which is why the rest of c is not checked.
    EXPECT_EQ(sorter.GetSortedCount(), 2u);
}

// Comparisons with NaN are false, which alone would give a sort no consistent order. The NaN rows
// 1 and 4 are placed behind all numbers and keep their sequence.
TEST(SumResultSorter, NaNKeysGoLast) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    CSumResultSorter sorter;
    sorter.SetSortItem(V{2, nan, 7, 1, nan, 5});
    std::vector<int> rows = {0, 1, 2, 3, 4, 5};
    ASSERT_TRUE(sorter.SortVector(rows));
    EXPECT_EQ(rows, (std::vector<int>{2, 5, 0, 3, 1, 4}));
    // The second constructor argument is the key: 2 goes before 1 in descending order and not in
    // ascending order.
    EXPECT_TRUE(CSumResultSorterCriterion(tagSumResultSorter(0, 2), tagSumResultSorter(1, 1)));
    EXPECT_FALSE(CSumResultSorterCriterionASC(tagSumResultSorter(0, 2), tagSumResultSorter(1, 1)));
}
