/*
 * Checks the peak list and its rows: sorting, cutting to a best few, erasing by index, copying and
 * writing as XML. Rows are built through setters that mark a value as present, go into a list
 * through SetResult and are read back through GetResultRef. The list also keeps a sorted flag and
 * a sort criterion, which can change separately, so many tests look at both after a call. Sorting
 * answers with true or false, while erasing returns 1 on success and 1460 for an index outside the
 * list.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fs/FileSystem.h"
#include "tests/support/TempDir.h"
#include "toolbox/peaks/PeakFinderResult.h"

using namespace VEXA::QUOR;
using Criterion = CBaseFinderParameter::ENUM_SORTCRITERIA;

namespace {

// A row with every sortable value, each derived from v so that all orders agree.
tagPeakFinderResult Full(double v) {
    // With v = 2 this gives mass 1002, area 20, intensity 102, signal to noise 1, goodness 4 and
    // index 52.
    tagPeakFinderResult r;
    r.Set_Mass(1000.0 + v);
    r.Set_Area(10.0 * v);
    r.Set_Intensity(100.0 + v);
    r.Set_SNRatio(v / 2.0);
    // A square rises with v only from zero upwards: -2 and 2 would tie here, so the orders agree
    // only for values of v that are not negative.
    r.Set_Goodness(v * v);
    r.Set_DoubleIndex(50.0 + v);
    return r;
}

tagPeakFinderResult WithIntensity(double intensity) {
    // Intensity is the only value marked as present, so a sort by anything else finds this row
    // lacking its key.
    tagPeakFinderResult r;
    r.Set_Intensity(intensity);
    return r;
}

CPeakFinderResult List(const std::vector<tagPeakFinderResult>& rows) {
    CPeakFinderResult list;
    list.SetResult(rows);
    return list;
}

std::vector<double> Intensities(const CPeakFinderResult& list) {
    // Reads the stored number without looking at IntensityValid, so it suits only lists whose rows
    // were all given an intensity.
    std::vector<double> v;
    for (const auto& r : list.GetResultRef())
        v.push_back(r.Intensity);
    return v;
}

// The sort value of a row, or NaN when the row lacks it.
double KeyOf(const tagPeakFinderResult& r, int criterion) {
    // Criteria come in pairs, even for descending and odd for ascending, so halving gives the
    // value: 6 and 7 both lead to signal to noise. NaN fails greater-than as well as less-than, so
    // a row lacking its value fails the order check whichever direction is tested.
    switch (criterion / 2) {
    case 0:
        return r.MassValid ? r.Mass : NAN;
    case 1:
        return r.AreaValid ? r.Area : NAN;
    case 2:
        return r.IntensityValid ? r.Intensity : NAN;
    case 3:
        return r.SNRatioValid ? r.SNRatio : NAN;
    case 4:
        return r.GoodnessValid ? r.Goodness : NAN;
    default:
        return r.DoubleIndexValid ? r.DoubleIndex : NAN;
    }
}

} // namespace

TEST(PeakFinderResult, FreshAndClearedListsCarryGoodnessUnsorted) {
    CPeakFinderResult list;
    EXPECT_EQ(list.GetClassID(), CResult::PEAKFINDER_RESULT);
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_FALSE(list.IsSorted());
    EXPECT_EQ(list.GetSortCriteria(), CBaseFinderParameter::GOODNESS_DESC);

    list.SetResult({Full(1), Full(2)});
    list.SetSorted(true);
    list.SetSortCriteria(CBaseFinderParameter::MASS_ASC);
    // Invalidating blanks the rows but keeps their number, and takes the sort state back to that
    // of a fresh list.
    list.InvalidateResult();
    ASSERT_EQ(list.GetCount(), 2u);
    EXPECT_FALSE(list.GetResultRef()[0].MassValid);
    EXPECT_EQ(list.GetResultRef()[1].Mass, 0.0);
    EXPECT_FALSE(list.IsSorted());
    EXPECT_EQ(list.GetSortCriteria(), CBaseFinderParameter::GOODNESS_DESC);

    // The flag was already cleared above; it is raised again so that the check after ClearResult
    // can fail.
    list.SetSorted(true);
    list.ClearResult();
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_FALSE(list.IsSorted());

    // Growing an empty list adds rows without valid values.
    list.Resize(3);
    ASSERT_EQ(list.GetCount(), 3u);
    EXPECT_FALSE(list.GetResultRef()[2].IntensityValid);
}

// Every criterion orders by its value and direction; rows without the value follow the
// others in their previous order.
TEST(PeakFinderResult, SortsByEachCriterionWithRowsLackingTheValueLast) {
    for (int c = 0; c <= 11; ++c) {
        SCOPED_TRACE(c);
        std::vector<tagPeakFinderResult> rows = {Full(3), Full(1), Full(4), Full(1.5),
                                                 Full(5), Full(9), Full(2)};
        // Row 1 and row 5 lack the value of this criterion; they are told apart by their
        // (unrelated) baselines.
        for (size_t k : {1u, 5u}) {
            // Rows 1 and 5 are Full(1) and Full(9), the smallest and the largest. Only the flag is
            // cleared and the number stays, so a sort that ignored the flags would put 9 first
            // when descending or 1 first when ascending, and the checks below would catch it.
            tagPeakFinderResult& r = rows[k];
            switch (c / 2) {
            case 0:
                r.MassValid = false;
                break;
            case 1:
                r.AreaValid = false;
                break;
            case 2:
                r.IntensityValid = false;
                break;
            case 3:
                r.SNRatioValid = false;
                break;
            case 4:
                r.GoodnessValid = false;
                break;
            default:
                r.DoubleIndexValid = false;
                break;
            }
            r.Set_Baseline(static_cast<double>(k));
        }
        CPeakFinderResult list = List(rows);
        ASSERT_TRUE(list.Sort(static_cast<Criterion>(c)));
        EXPECT_TRUE(list.IsSorted());
        EXPECT_EQ(list.GetSortCriteria(), c);
        const auto& sorted = list.GetResultRef();
        ASSERT_EQ(sorted.size(), 7u);
        // Five of the seven rows still have the value, which makes four neighbouring pairs. Their
        // keys all differ, so the comparison can be strict: ascending leaves the rows built from
        // 1.5, 2, 3, 4 and 5.
        for (size_t k = 0; k + 1 < 5; ++k) {
            const double a = KeyOf(sorted[k], c), b = KeyOf(sorted[k + 1], c);
            if (c % 2 == 0)
                EXPECT_GT(a, b) << k;
            else
                EXPECT_LT(a, b) << k;
        }
        EXPECT_EQ(sorted[5].Baseline, 1.0);
        EXPECT_EQ(sorted[6].Baseline, 5.0);
    }
}

TEST(PeakFinderResult, SortRefusesUnusableCriteria) {
    CPeakFinderResult empty;
    // This criterion differs from both the default and the one requested next, so a store or a
    // reset would show.
    empty.SetSortCriteria(CBaseFinderParameter::SN_ASC);
    EXPECT_TRUE(empty.Sort(CBaseFinderParameter::MASS_DESC));
    EXPECT_EQ(empty.GetSortCriteria(), CBaseFinderParameter::SN_ASC); // not stored
    EXPECT_TRUE(empty.PartialSortResize(CBaseFinderParameter::MASS_DESC, 3));
    EXPECT_EQ(empty.GetSortCriteria(), CBaseFinderParameter::SN_ASC);

    CPeakFinderResult list = List({WithIntensity(2), WithIntensity(1)});
    // The valid numbers end at 11. After a refusal the criterion names an order the rows do not
    // have, so it means something only together with IsSorted.
    EXPECT_FALSE(list.Sort(static_cast<Criterion>(12)));
    EXPECT_EQ(list.GetSortCriteria(), 12); // stored before the test
    EXPECT_FALSE(list.IsSorted());
    EXPECT_EQ(Intensities(list), (std::vector<double>{2, 1}));

    // Only the first row decides: it has no area, the second does.
    tagPeakFinderResult withArea = WithIntensity(5);
    withArea.Set_Area(3.0);
    CPeakFinderResult byArea = List({WithIntensity(4), withArea});
    EXPECT_FALSE(byArea.Sort(CBaseFinderParameter::AREA_DESC));
    EXPECT_EQ(byArea.GetSortCriteria(), CBaseFinderParameter::AREA_DESC);
    // A size of 1 would cost a row if the cut were made in spite of the refused sort.
    EXPECT_FALSE(byArea.PartialSortResize(CBaseFinderParameter::AREA_DESC, 1));
    EXPECT_EQ(byArea.GetCount(), 2u); // nothing removed
    EXPECT_FALSE(byArea.IsSorted());
}

TEST(PeakFinderResult, SortSurvivesNaNValues) {
    // A NaN compares with nothing; it is ordered like a missing value.
    CPeakFinderResult list =
        List({WithIntensity(3), WithIntensity(std::numeric_limits<double>::quiet_NaN()),
              WithIntensity(7), WithIntensity(5)});
    // The NaN row has its validity flag set, so the flag alone does not push it to the end. Under
    // a bare less-than, NaN would tie with 3, 5 and 7 although these differ from each other, which
    // breaks the strict weak ordering that std::sort requires.
    ASSERT_TRUE(list.Sort(CBaseFinderParameter::INTENSITY_ASC));
    const auto v = Intensities(list);
    EXPECT_EQ(v[0], 3.0);
    EXPECT_EQ(v[1], 5.0);
    EXPECT_EQ(v[2], 7.0);
    EXPECT_TRUE(std::isnan(v[3]));
}

TEST(PeakFinderResult, PartialSortResizeKeepsTheBestInOrder) {
    const std::vector<tagPeakFinderResult> five = {WithIntensity(10), WithIntensity(50),
                                                   WithIntensity(30), WithIntensity(20),
                                                   WithIntensity(40)};
    CPeakFinderResult list = List(five);
    ASSERT_TRUE(list.PartialSortResize(CBaseFinderParameter::INTENSITY_DESC, 3));
    EXPECT_EQ(Intensities(list), (std::vector<double>{50, 40, 30}));
    EXPECT_TRUE(list.IsSorted());
    EXPECT_EQ(list.GetSortCriteria(), CBaseFinderParameter::INTENSITY_DESC);

    // Each case starts from a new list because the call removes rows for good: the first one
    // dropped 20 and 10.
    CPeakFinderResult ascending = List(five);
    ASSERT_TRUE(ascending.PartialSortResize(CBaseFinderParameter::INTENSITY_ASC, 2));
    EXPECT_EQ(Intensities(ascending), (std::vector<double>{10, 20}));

    CPeakFinderResult all = List(five);
    // A size beyond the number of rows sorts them all and adds none.
    ASSERT_TRUE(all.PartialSortResize(CBaseFinderParameter::INTENSITY_DESC, 99));
    EXPECT_EQ(Intensities(all), (std::vector<double>{50, 40, 30, 20, 10}));

    CPeakFinderResult none = List(five);
    ASSERT_TRUE(none.PartialSortResize(CBaseFinderParameter::INTENSITY_DESC, 0));
    EXPECT_EQ(none.GetCount(), 0u);
}

TEST(PeakFinderResult, PartialSortResizeFillsUpWithRowsLackingTheValue) {
    tagPeakFinderResult a, b;
    a.Set_Mass(1.0);
    b.Set_Mass(2.0);
    CPeakFinderResult list = List({WithIntensity(5), a, WithIntensity(9), b});
    // Only two rows have an intensity, so the third place is filled by one without. Input order
    // decides between a and b, and b is dropped.
    ASSERT_TRUE(list.PartialSortResize(CBaseFinderParameter::INTENSITY_DESC, 3));
    const auto& rows = list.GetResultRef();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].Intensity, 9.0);
    EXPECT_EQ(rows[1].Intensity, 5.0);
    EXPECT_EQ(rows[2].Mass, 1.0); // the first of the rows without an intensity
}

TEST(PeakFinderResult, EraseIndexedPeaks) {
    const std::vector<tagPeakFinderResult> five = {
        WithIntensity(0), WithIntensity(1), WithIntensity(2), WithIntensity(3), WithIntensity(4)};
    CPeakFinderResult list = List(five);
    list.SetSorted(true);
    list.SetSortCriteria(CBaseFinderParameter::MASS_ASC);
    std::vector<unsigned> indices = {3, 0, 3};
    // Indices refer to the rows as they stood before the call: removing row 0 does not shift the
    // meaning of 3, so intensity 3 goes and 4 stays. The repeated 3 removes one row, not two.
    EXPECT_EQ(list.EraseIndexedPeaks(indices), 1);
    EXPECT_EQ(Intensities(list), (std::vector<double>{1, 2, 4}));
    EXPECT_EQ(indices, (std::vector<unsigned>{0, 3, 3})); // the caller's list, sorted
    // Erasing keeps the remaining rows in sequence, so the sort state is carried over as it was.
    EXPECT_TRUE(list.IsSorted());
    EXPECT_EQ(list.GetSortCriteria(), CBaseFinderParameter::MASS_ASC);

    CPeakFinderResult outside = List(five);
    std::vector<unsigned> bad = {1, 5};
    // Index 5 is one past the end. One bad index refuses the whole request, so row 1 stays too.
    EXPECT_EQ(outside.EraseIndexedPeaks(bad), 1460);
    EXPECT_EQ(outside.GetCount(), 5u);

    std::vector<unsigned> nothing;
    EXPECT_EQ(outside.EraseIndexedPeaks(nothing), 1);
    CPeakFinderResult empty;
    EXPECT_EQ(empty.EraseIndexedPeaks(nothing), 1);
    std::vector<unsigned> zero = {0};
    EXPECT_EQ(empty.EraseIndexedPeaks(zero), 1460);

    // The refused call left all five rows in place; this list names each of them, row 2 twice.
    std::vector<unsigned> every = {4, 3, 2, 1, 0, 2};
    EXPECT_EQ(outside.EraseIndexedPeaks(every), 1);
    EXPECT_EQ(outside.GetCount(), 0u);
}

// The filter is stateless; copies made either way thin a list like the original.
TEST(PeakFinderResult, PeakListFilterCopies) {
    const std::vector<tagPeakFinderResult> three = {WithIntensity(0), WithIntensity(1),
                                                    WithIntensity(2)};
    const CPeakListFilter<CPeakFinderResult> original;
    CPeakListFilter<CPeakFinderResult> copied(original);
    CPeakListFilter<CPeakFinderResult> assigned;
    assigned = copied;
    for (CPeakListFilter<CPeakFinderResult>* filter : {&copied, &assigned}) {
        CPeakFinderResult list = List(three);
        // Erasing sorts the index vector in place and shortens the list, so each filter gets new
        // ones.
        std::vector<unsigned> indices = {1};
        EXPECT_EQ(filter->EraseIndexedPeaks(list, indices), 1);
        EXPECT_EQ(Intensities(list), (std::vector<double>{0, 2}));
    }
}

TEST(PeakFinderResult, OverwritePeakAttributes) {
    const std::vector<tagPeakFinderResult> three = {WithIntensity(0), WithIntensity(1),
                                                    WithIntensity(2)};
    struct Case {
        unsigned source, destination;
        std::vector<double> expected;
    } cases[] = {
        {2, 1, {0, 2, 2}}, {2, 0, {0, 1, 2}}, // index 0 is never touched
        {0, 2, {0, 1, 2}}, {1, 1, {0, 1, 2}}, {3, 1, {0, 1, 2}}, {1, 3, {0, 1, 2}},
    };
    // Only the first pair changes anything: row 1 takes the values of row 2, which keeps its own.
    // Index 0 as either end, equal indices and an index of 3 in a list of three all leave the rows
    // alone.
    for (const Case& c : cases) {
        CPeakFinderResult list = List(three);
        list.OverwritePeakAttributes(c.source, c.destination);
        EXPECT_EQ(Intensities(list), c.expected) << c.source << " -> " << c.destination;
    }
}

TEST(PeakFinderResult, CopiesCarryRowsAndOrder) {
    CPeakFinderResult list = List({Full(2), Full(1)});
    ASSERT_TRUE(list.Sort(CBaseFinderParameter::SN_ASC));
    CPeakFinderResult copy(list);
    EXPECT_TRUE(copy.IsSorted());
    EXPECT_EQ(copy.GetSortCriteria(), CBaseFinderParameter::SN_ASC);
    // Full(1) has the ratio 0.5 and Full(2) has 1, so ascending order puts the second input row
    // first.
    EXPECT_EQ(copy.GetResultRef()[0].SNRatio, 0.5);
    CPeakFinderResult assigned;
    assigned = list;
    // Assigning a list to itself must not empty it, as clearing the target before copying would.
    assigned = assigned;
    EXPECT_EQ(assigned.GetCount(), 2u);
    EXPECT_TRUE(assigned.IsSorted());
}

TEST(PeakFinderResult, XMLOfEveryValue) {
    tagPeakFinderResult full;
    full.Set_PeakIndex(17);
    full.Set_DoubleIndex(17.25);
    full.Set_Mass(1234.56789012345);
    full.Set_Intensity(1e-5);
    full.Set_SNRatio(9.0);
    full.Set_StartIdx(12.0);
    full.Set_EndIdx(22.5);
    full.Set_Width(0.25);
    full.Set_Area(3.0e7);
    full.Set_Goodness(0.875);
    full.Set_Baseline(4.0);
    tagPeakFinderResult massOnly;
    massOnly.Set_Mass(1234.5);
    tagPeakFinderResult widthOnly;
    widthOnly.Set_Width(0.5);
    const CPeakFinderResult list = List({full, massOnly, widthOnly});

    std::ostringstream out;
    // The resolution is mass over width, 1234.56789012345 / 0.25, cut to 12 significant digits;
    // rows with only one of the two get no such element. The peak index, signal to noise and
    // baseline are set but not written, and the small intensity is expected with a three-digit
    // exponent.
    list.GetAsXML(out, true);
    EXPECT_EQ(out.str(), "<?xml version=\"1.0\"?>\n"
                         "<pklist creator=\"QUOR 1_1_67_0\">\n"
                         "<pk>\n<meth>5</meth>\n<type>0</type>\n"
                         "<mass>1234.56789012</mass>\n"
                         "<ind>17.25</ind>\n"
                         "<lind>12</lind>\n"
                         "<rind>22.5</rind>\n"
                         "<absi>1e-005</absi>\n"
                         "<area>30000000</area>\n"
                         "<reso>4938.27156049</reso>\n"
                         "<fwhm>0.25</fwhm>\n"
                         "<goodn>0.875</goodn>\n"
                         "</pk>\n"
                         "<pk>\n<meth>5</meth>\n<type>0</type>\n<mass>1234.5</mass>\n</pk>\n"
                         "<pk>\n<meth>5</meth>\n<type>0</type>\n<fwhm>0.5</fwhm>\n</pk>\n"
                         "</pklist>\n");
    // The precision stays changed on the caller's stream, so later numbers written there also get
    // 12 digits.
    EXPECT_EQ(out.precision(), 12);

    std::ostringstream narrow;
    // With false the width is left out although it is valid, and the row still gets its element.
    List({widthOnly}).GetAsXML(narrow, false);
    EXPECT_EQ(narrow.str(), "<?xml version=\"1.0\"?>\n<pklist creator=\"QUOR 1_1_67_0\">\n"
                            "<pk>\n<meth>5</meth>\n<type>0</type>\n</pk>\n</pklist>\n");
}

TEST(PeakFinderResult, XMLOfAnEmptyListInATextFileEndsLinesWithCRLF) {
    suite::test::TempDir dir;
    const std::string path = dir.path() + "/pklist.xml";
    {
        // The string streams above show the XML written with bare line feeds, so the carriage
        // returns expected below come from the file stream.
        auto out = platform::fs::OpenOutput(path);
        ASSERT_TRUE(out);
        CPeakFinderResult().GetAsXML(*out, true);
        // Closing comes before the file is opened for reading, so that buffered output has reached
        // it.
        ASSERT_TRUE(platform::fs::CloseStream(out));
    }
    auto in = platform::fs::OpenInput(path, true);
    ASSERT_TRUE(in);
    std::stringstream bytes;
    bytes << in->rdbuf();
    EXPECT_EQ(bytes.str(),
              "<?xml version=\"1.0\"?>\r\n<pklist creator=\"QUOR 1_1_67_0\">\r\n</pklist>\r\n");
}

TEST(PeakFinderResult, ComparatorsNeedTheValueInBothRows) {
    tagPeakFinderResult big = Full(5), small = Full(1), none;
    using Cmp = bool (*)(const tagPeakFinderResult&, const tagPeakFinderResult&);
    for (int c = 0; c <= 11; ++c) {
        SCOPED_TRACE(c);
        const Cmp cmp = CPeakFinderResult::GetComparator(static_cast<Criterion>(c));
        ASSERT_NE(cmp, nullptr);
        // True means that the first argument belongs in front: the bigger row for even criteria,
        // the smaller for odd ones.
        EXPECT_EQ(cmp(big, small), c % 2 == 0);
        EXPECT_EQ(cmp(small, big), c % 2 == 1);
        EXPECT_FALSE(cmp(big, big));
        // A row without the value ties with every row, even with two that differ from each other.
        // Such ties are not transitive, so this comparator alone cannot order a mixed list with
        // std::sort; rows lacking the value have to be set apart first.
        EXPECT_FALSE(cmp(big, none));
        EXPECT_FALSE(cmp(none, small));
    }
    // An unknown criterion gives a null pointer, which callers must test for before calling
    // through it.
    EXPECT_EQ(CPeakFinderResult::GetComparator(static_cast<Criterion>(12)), nullptr);
}
