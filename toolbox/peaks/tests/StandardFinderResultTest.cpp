/*
 * Checks a list of peak rows whose values each carry a validity flag: how it sorts and shortens
 * itself, how it converts to and from the generic peak list, and what XML it writes. Besides its
 * rows, a list holds a sorted flag and a sort criterion, and most tests look at how these two move
 * along with the rows. Replacing the rows resets both, while copying or converting a list passes
 * them on. The sorting tests build small rows from a mass and an intensity, then read the masses
 * back to see the order.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "toolbox/peaks/PeakFinderResult.h"
#include "toolbox/peaks/StandardFinderResult.h"

using namespace VEXA::QUOR;

namespace {

// Sets mass and intensity only, so a test that needs a signal-to-noise ratio or goodness must add
// it; rows without one serve as the cases where the value is lacking.
tagStandardFinderResult Row(double mass, double intensity) {
    tagStandardFinderResult r;
    r.Set_Mass(mass);
    r.Set_Intensity(intensity);
    return r;
}

// Masses within a list are distinct in the sorting tests, so the returned sequence identifies each
// row and shows the order directly. Validity flags are not consulted.
std::vector<double> Masses(const CStandardFinderResult& list) {
    std::vector<double> v;
    for (const auto& r : list.GetResultRef())
        v.push_back(r.Mass);
    return v;
}

} // namespace

TEST(StandardFinderResult, RowsAndOrderFields) {
    tagStandardFinderResult row = Row(5.0, 6.0);
    row.Invalidate();
    EXPECT_FALSE(row.MassValid);
    EXPECT_EQ(row.Mass, 5.0); // the values stay

    CStandardFinderResult list;
    EXPECT_EQ(list.GetClassID(), CResult::STANDARDFINDER_RESULT);
    list.SetResult({Row(3, 1), Row(1, 2), Row(2, 3)});
    // Intensities 1, 2, 3 belong to masses 3, 1, 2, so descending intensity gives masses 2, 1, 3.
    // The copy must take over flag and criterion along with that order.
    ASSERT_TRUE(list.Sort(CBaseFinderParameter::INTENSITY_DESC));
    const CStandardFinderResult copy(list);
    EXPECT_TRUE(copy.IsSorted());
    EXPECT_EQ(copy.GetSortCriteria(), CBaseFinderParameter::INTENSITY_DESC);
    EXPECT_EQ(Masses(copy), (std::vector<double>{2, 1, 3}));

    // New rows end the sorted state, even for a single row, and the criterion falls back to
    // GOODNESS_DESC.
    list.SetResult({Row(1, 1)});
    EXPECT_FALSE(list.IsSorted());
    EXPECT_EQ(list.GetSortCriteria(), CBaseFinderParameter::GOODNESS_DESC);
    EXPECT_EQ(list.GetCount(), 1);
}

TEST(StandardFinderResult, FractionalIndexCriteriaOrderByMass) {
    CStandardFinderResult list;
    list.SetResult({Row(3, 1), Row(1, 2), Row(2, 3)});
    // These rows have no fractional index, so mass decides the order, yet the criterion recorded
    // is the one requested and not a mass criterion.
    ASSERT_TRUE(list.Sort(CBaseFinderParameter::DINDEX_DESC));
    EXPECT_EQ(Masses(list), (std::vector<double>{3, 2, 1}));
    EXPECT_EQ(list.GetSortCriteria(), CBaseFinderParameter::DINDEX_DESC);
    ASSERT_TRUE(list.Sort(CBaseFinderParameter::DINDEX_ASC));
    EXPECT_EQ(Masses(list), (std::vector<double>{1, 2, 3}));
}

TEST(StandardFinderResult, SortsAmongRowsThatHaveTheValue) {
    tagStandardFinderResult a = Row(1, 1), b = Row(2, 2), c = Row(3, 3), d = Row(4, 4);
    a.Set_SNRatio(5.0);
    c.Set_SNRatio(7.0);
    d.Set_SNRatio(6.0);
    CStandardFinderResult list;
    list.SetResult({a, b, c, d});
    // Ratios are 7 for mass 3, 6 for mass 4 and 5 for mass 1; mass 2 has none and goes last.
    ASSERT_TRUE(list.Sort(CBaseFinderParameter::SN_DESC));
    EXPECT_EQ(Masses(list), (std::vector<double>{3, 4, 1, 2}));
    // Ascending order starts with mass 1 (5) and mass 4 (6); the cut to two rows drops mass 3 (7)
    // and the row without a ratio.
    ASSERT_TRUE(list.PartialSortResize(CBaseFinderParameter::SN_ASC, 2));
    EXPECT_EQ(Masses(list), (std::vector<double>{1, 4}));
    EXPECT_TRUE(list.IsSorted());
}

TEST(StandardFinderResult, PartialSortResizeRefusesWhenTheFirstRowLacksTheValue) {
    tagStandardFinderResult withGoodness = Row(2, 2);
    withGoodness.Set_Goodness(1.0);
    CStandardFinderResult list;
    list.SetResult({Row(1, 1), withGoodness, Row(3, 3)});
    // The second row has a goodness, but the first decides. A refusal must leave all three rows in
    // place and the list unsorted.
    EXPECT_FALSE(list.PartialSortResize(CBaseFinderParameter::GOODNESS_DESC, 2));
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_FALSE(list.IsSorted());
    EXPECT_FALSE(list.Sort(static_cast<CBaseFinderParameter::ENUM_SORTCRITERIA>(-1)));

    CStandardFinderResult empty;
    // An empty list reports success but does not record the requested criterion.
    EXPECT_TRUE(empty.PartialSortResize(CBaseFinderParameter::MASS_DESC, 2));
    EXPECT_EQ(empty.GetSortCriteria(), CBaseFinderParameter::GOODNESS_DESC);
}

TEST(StandardFinderResult, FromGenericListTakesFlaggedValuesAndRoundsLimits) {
    tagPeakFinderResult first;
    first.Set_PeakIndex(14);
    first.Set_DoubleIndex(14.3);
    first.Set_Mass(1000.0);
    first.Set_Intensity(50.0);
    first.Set_SNRatio(12.0);
    first.Set_Width(0.3);
    first.Set_Area(44.0);
    first.Set_Goodness(0.9);
    first.Set_StartIdx(10.5);
    first.Set_EndIdx(20.4);
    first.Set_Baseline(2.0);
    tagPeakFinderResult second;
    second.Set_Mass(900.0);
    CPeakFinderResult generic;
    generic.SetResult({first, second});
    ASSERT_TRUE(generic.Sort(CBaseFinderParameter::MASS_DESC));

    const CStandardFinderResult standard(generic);
    EXPECT_TRUE(standard.IsSorted());
    EXPECT_EQ(standard.GetSortCriteria(), CBaseFinderParameter::MASS_DESC);
    ASSERT_EQ(standard.GetCount(), 2);
    const tagStandardFinderResult& r = standard.GetResultRef()[0];
    EXPECT_EQ(r.Mass, 1000.0);
    EXPECT_EQ(r.Intensity, 50.0);
    EXPECT_EQ(r.SNRatio, 12.0);
    EXPECT_EQ(r.Width, 0.3);
    EXPECT_EQ(r.Area, 44.0);
    EXPECT_EQ(r.Goodness, 0.9);
    EXPECT_TRUE(r.StartIdxValid && r.EndIdxValid);
    // Limits go to the nearest integer, with the half going up: 10.5 becomes 11 and 20.4 becomes
    // 20.
    EXPECT_EQ(r.StartIdx, 11);
    EXPECT_EQ(r.EndIdx, 20);
    const tagStandardFinderResult& s = standard.GetResultRef()[1];
    EXPECT_TRUE(s.MassValid);
    // Only the mass was set in this source row, so no other value may turn valid through the
    // conversion.
    EXPECT_FALSE(s.AreaValid || s.IntensityValid || s.StartIdxValid || s.GoodnessValid);

    // Unsorted source: the target is unsorted with criterion 8, whatever it held.
    CStandardFinderResult target;
    target.SetSorted(true);
    target.SetSortCriteria(CBaseFinderParameter::AREA_ASC);
    CPeakFinderResult unsorted;
    unsorted.SetResult({second});
    target = unsorted;
    EXPECT_FALSE(target.IsSorted());
    EXPECT_EQ(target.GetSortCriteria(), CBaseFinderParameter::GOODNESS_DESC);
    EXPECT_EQ(target.GetCount(), 1);
}

TEST(StandardFinderResult, ToGenericListMarksTheFinderValuesValid) {
    tagStandardFinderResult row = Row(1500.0, 80.0);
    row.Set_Width(0.5);
    row.Set_SNRatio(8.0);
    row.Set_StartIdx(100);
    row.Set_EndIdx(120);
    CStandardFinderResult standard;
    standard.SetResult({row});
    standard.SetSortCriteria(CBaseFinderParameter::SN_ASC); // unsorted, criterion 7

    const CPeakFinderResult generic(standard);
    EXPECT_FALSE(generic.IsSorted());
    EXPECT_EQ(generic.GetSortCriteria(), CBaseFinderParameter::SN_ASC);
    ASSERT_EQ(generic.GetCount(), 1u);
    const tagPeakFinderResult& g = generic.GetResultRef()[0];
    // Area and goodness were never set in the source row but arrive flagged valid, the area as
    // 0.0. After this conversion a valid flag therefore does not prove that a value had been set.
    EXPECT_TRUE(g.MassValid && g.WidthValid && g.IntensityValid && g.SNRatioValid && g.AreaValid &&
                g.GoodnessValid);
    EXPECT_EQ(g.Area, 0.0);
    EXPECT_EQ(g.StartIdx, 100.0);
    EXPECT_EQ(g.EndIdx, 120.0);
    EXPECT_FALSE(g.PeakIndexValid || g.DoubleIndexValid || g.BaselineValid);
}

TEST(StandardFinderResult, XMLHasNoFractionalIndexAndNoWidth) {
    tagStandardFinderResult row = Row(2000.125, 1.5e6);
    row.Set_Width(0.4);
    row.Set_Area(12.5);
    row.Set_Goodness(-3.0);
    row.Set_SNRatio(100.0);
    row.Set_StartIdx(-2);
    row.Set_EndIdx(30);
    // A width without a mass: the row still gets its pk element, but no resolution, since that
    // needs both values.
    tagStandardFinderResult noMass;
    noMass.Set_Width(0.4);
    CStandardFinderResult list;
    list.SetResult({row, noMass});
    std::ostringstream out;
    list.GetAsXML(out);
    // The width shows up only through reso, mass divided by width: 2000.125 / 0.4 = 5000.3125. The
    // signal-to-noise ratio of 100 is not written at all, the negative start index is written as
    // it is, and the intensity 1.5e6 appears without an exponent.
    EXPECT_EQ(out.str(), "<?xml version=\"1.0\"?>\n"
                         "<pklist creator=\"QUOR 1_1_67_0\">\n"
                         "<pk>\n<meth>5</meth>\n<type>0</type>\n"
                         "<mass>2000.125</mass>\n"
                         "<lind>-2</lind>\n"
                         "<rind>30</rind>\n"
                         "<absi>1500000</absi>\n"
                         "<area>12.5</area>\n"
                         "<reso>5000.3125</reso>\n"
                         "<goodn>-3</goodn>\n"
                         "</pk>\n"
                         "<pk>\n<meth>5</meth>\n<type>0</type>\n</pk>\n"
                         "</pklist>\n");
}
