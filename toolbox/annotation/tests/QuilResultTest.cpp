/*
 * Tests the pattern result list and its rows: validity flags, ordering, truncation, editing,
 * conversion to a generic peak list, and the XML and ASCII writers. Rows carry a flag per value,
 * and those flags decide what can be compared, converted or printed, so many tests leave values
 * unset on purpose. Pattern and TwoRows build the input, while Masses and Lines reduce a result or
 * printed text to vectors that compare in one step. Each test builds its own objects, so the tests
 * share no state and need no particular order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <type_traits>

#include "toolbox/annotation/QuilResult.h"
#include "toolbox/peaks/PeakFinderResult.h"

using namespace VEXA::QUOR;
using Row = tagQuilFinderResult;
using Criterion = CBaseFinderParameter::ENUM_SORTCRITERIA;

namespace {
Row Pattern(double mass, double goodness, double area) {
    Row r;
    r.Set_Mass(mass);
    r.Set_Goodness(goodness);
    r.Set_Area(area);
    r.Set_Intensity(area / 10.0);
    r.Set_SNRatio(goodness * 10.0);
    r.Set_Index(static_cast<int32_t>(mass));
    return r;
}

std::vector<double> Masses(const CQuilResult& result) {
    std::vector<double> masses;
    for (const Row& r : result.GetResultRef())
        masses.push_back(r.m_dMass);
    return masses;
}

// getline strips the line ends, and a final newline adds no empty last element, so the vector size
// equals the number of printed lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}
} // namespace

TEST(QuilFinderRow, InvalidateClearsEverythingButTheStatus) {
    Row r = Pattern(1000.0, 0.5, 20.0);
    r.Set_PatternMasses({1000.0, 1001.0});
    r.Set_GoodnessAlt({0.1, 0.2});
    // Written directly because the status is the one member expected to survive Invalidate; both
    // series and every flag must go.
    r.m_nStatus = 403;
    Row copy = r;
    EXPECT_TRUE(copy.IsValid(Row::V_GoodnessAlt));
    EXPECT_EQ(copy.m_vPatternMasses.size(), 2u);

    r.Invalidate();
    EXPECT_EQ(r.m_nStatus, 403);
    EXPECT_EQ(r.m_dMass, 0.0);
    EXPECT_TRUE(r.m_vPatternMasses.empty());
    EXPECT_TRUE(r.m_vGoodnessAlt.empty());
    for (int k = 0; k < Row::V_COUNT; ++k)
        EXPECT_FALSE(r.IsValid(static_cast<Row::E_VALID>(k))) << k;
    // A getter for an unset value reports false and must leave the caller's variable alone, so 5.0
    // has to come back unchanged.
    double mass = 5.0;
    EXPECT_FALSE(r.Get_Mass(mass));
    EXPECT_EQ(mass, 5.0);
}

TEST(QuilFinderRow, ComparatorsNeedBothKeysAndGoodnessTiesGoByArea) {
    // The equal goodness of 0.5 forces the area tie-break, 20 against 10. The row none has no key
    // at all, and a comparison with it must be false whichever side it stands on.
    Row a = Pattern(1000.0, 0.5, 20.0), b = Pattern(900.0, 0.5, 10.0), none;
    EXPECT_TRUE(Row::cmp_GoodnessDesc(a, b)); // equal goodness, larger area first
    EXPECT_FALSE(Row::cmp_GoodnessDesc(b, a));
    EXPECT_TRUE(Row::cmp_GoodnessAsc(b, a));
    EXPECT_TRUE(Row::cmp_MassDesc(a, b));
    EXPECT_TRUE(Row::cmp_DoubleIndexAsc(b, a));
    EXPECT_FALSE(Row::cmp_MassDesc(a, none));
    EXPECT_FALSE(Row::cmp_MassAsc(none, a));
}

TEST(QuilResult, SortStoresTheCriterionAndRefusesWhatTheFirstRowLacks) {
    CQuilResult empty;
    empty.SetSortCriteria(CBaseFinderParameter::MASS_ASC);
    // Sorting an empty list succeeds but changes nothing: the earlier criterion stays and the list
    // does not count as sorted.
    EXPECT_TRUE(empty.Sort(CBaseFinderParameter::AREA_DESC));
    EXPECT_EQ(empty.GetSortCriteria(), CBaseFinderParameter::MASS_ASC);
    EXPECT_FALSE(empty.IsSorted());

    CQuilResult result;
    // Only the mass is set here. The second row does have an area, yet the area sorts below fail,
    // because the first row decides whether a key is available.
    Row first;
    first.Set_Mass(500.0);
    result.push_back_PeakItem(first);
    result.push_back_PeakItem(Pattern(400.0, 0.3, 5.0));
    // A refused criterion is stored all the same, so GetSortCriteria alone does not tell whether
    // the rows are in that order; IsSorted does.
    EXPECT_FALSE(result.Sort(static_cast<Criterion>(12)));
    EXPECT_EQ(result.GetSortCriteria(), 12);
    EXPECT_FALSE(result.Sort(CBaseFinderParameter::AREA_DESC));
    EXPECT_FALSE(result.Sort(CBaseFinderParameter::AREA_ASC));
    EXPECT_FALSE(result.IsSorted());
    EXPECT_TRUE(result.Sort(CBaseFinderParameter::MASS_ASC));
    EXPECT_TRUE(result.IsSorted());
    EXPECT_EQ(Masses(result), (std::vector<double>{400.0, 500.0}));
}

TEST(QuilResult, EveryCriterionOrdersByItsKey) {
    struct Case {
        Criterion criterion;
        std::vector<double> masses;
    };
    // Goodness 0.2/0.9/0.5 and areas 30/10/20 for masses 100/200/300.
    const Case cases[] = {
        {CBaseFinderParameter::MASS_DESC, {300, 200, 100}},
        {CBaseFinderParameter::MASS_ASC, {100, 200, 300}},
        {CBaseFinderParameter::AREA_DESC, {100, 300, 200}},
        {CBaseFinderParameter::AREA_ASC, {200, 300, 100}},
        {CBaseFinderParameter::INTENSITY_DESC, {100, 300, 200}},
        {CBaseFinderParameter::INTENSITY_ASC, {200, 300, 100}},
        {CBaseFinderParameter::SN_DESC, {200, 300, 100}},
        {CBaseFinderParameter::SN_ASC, {100, 300, 200}},
        {CBaseFinderParameter::GOODNESS_DESC, {200, 300, 100}},
        {CBaseFinderParameter::GOODNESS_ASC, {100, 300, 200}},
        {CBaseFinderParameter::DINDEX_DESC, {300, 200, 100}},
        {CBaseFinderParameter::DINDEX_ASC, {100, 200, 300}},
    };
    for (const Case& c : cases) {
        CQuilResult result;
        // The input order 200, 100, 300 matches none of the expected lists, so a Sort that left
        // the rows alone would fail in every case.
        result.SetResult({Pattern(200, 0.9, 10), Pattern(100, 0.2, 30), Pattern(300, 0.5, 20)});
        EXPECT_TRUE(result.Sort(c.criterion));
        EXPECT_EQ(Masses(result), c.masses) << c.criterion;
    }
}

TEST(QuilResult, PartialSortResizeKeepsTheBestRows) {
    CQuilResult result;
    result.SetResult({Pattern(100, 0.2, 1), Pattern(200, 0.9, 1), Pattern(300, 0.5, 1)});
    // A limit above the row count acts as a plain sort and adds no rows.
    EXPECT_TRUE(result.PartialSortResize(CBaseFinderParameter::GOODNESS_DESC, 1000));
    EXPECT_EQ(Masses(result), (std::vector<double>{200, 300, 100}));
    // The cut follows the new criterion, not the previous order: the two smallest masses stay and
    // 300 is dropped although its goodness beats that of 100.
    EXPECT_TRUE(result.PartialSortResize(CBaseFinderParameter::MASS_ASC, 2));
    EXPECT_EQ(Masses(result), (std::vector<double>{100, 200}));
    // Limit 0 empties the list, yet the call succeeds and the list still counts as sorted.
    EXPECT_TRUE(result.PartialSortResize(CBaseFinderParameter::GOODNESS_DESC, 0));
    EXPECT_EQ(result.GetCount(), 0u);
    EXPECT_TRUE(result.IsSorted());
}

TEST(QuilResult, RowsWithoutAGoodnessOrWithANaNFollowTheSortedOnes) {
    // Many rows whose goodness is missing, NaN or tied with NaN areas: the keyed rows must
    // come first in order and nothing may be lost (a comparator that is no strict order
    // would be undefined behaviour in the sort).
    std::mt19937 gen(7);
    // Six possible draws give goodness steps from 0.0 to 0.5, so ties are frequent over 400 rows
    // and the area tie-break is used heavily.
    std::uniform_int_distribution<int> pick(0, 5);
    CQuilResult result;
    result.push_back_PeakItem(Pattern(0.0, 0.5, 1.0)); // first row has the key
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int i = 1; i < 400; ++i) {
        // The order in which the arguments draw from the generator is unspecified, so the rows can
        // differ between compilers despite the fixed seed. The checks below therefore must hold
        // for any draw and not rely on particular rows.
        Row r = Pattern(i, 0.1 * pick(gen), pick(gen) == 0 ? nan : 1.0 * pick(gen));
        if (pick(gen) == 0)
            r.SetValid(Row::V_Goodness, false);
        // Assigning the member leaves the validity flag as it was, which gives rows that are
        // flagged valid but hold NaN. They must be treated like rows without a goodness.
        if (pick(gen) == 1)
            r.m_dGoodness = nan;
        result.push_back_PeakItem(r);
    }
    for (Criterion c : {CBaseFinderParameter::GOODNESS_DESC, CBaseFinderParameter::GOODNESS_ASC}) {
        // Work on a copy so that the second criterion also starts from the unsorted rows.
        CQuilResult sorted = result;
        ASSERT_TRUE(sorted.Sort(c));
        const auto& rows = sorted.GetResultRef();
        ASSERT_EQ(rows.size(), 400u);
        // k ends up as the length of the leading run of rows with a usable key; no such row may
        // turn up after it.
        size_t k = 0;
        while (k < rows.size() && CQuilResult::HasSortValue(rows[k], c))
            ++k;
        for (size_t j = k; j < rows.size(); ++j)
            EXPECT_FALSE(CQuilResult::HasSortValue(rows[j], c));
        // Asks that no row belongs strictly before its predecessor. Equal rows pass in either
        // order, which the many ties require.
        for (size_t j = 1; j < k; ++j)
            EXPECT_FALSE(CQuilResult::GetComparator(c)(rows[j], rows[j - 1])) << j;
        CQuilResult cut = result;
        ASSERT_TRUE(cut.PartialSortResize(c, 50));
        EXPECT_EQ(cut.GetCount(), 50u);
    }
}

TEST(QuilResult, VectorsAndFlagsFollowTheEditingOperations) {
    CQuilResult result;
    std::vector<double> base{1, 2}, noise{3};
    result.SetResult(&base, &noise, nullptr);
    EXPECT_EQ(result.GetAbInitioBaseline(), base);
    EXPECT_EQ(result.GetAverageDeviations(), noise);
    EXPECT_TRUE(result.GetSimPeaks().empty());
    result.SetResultSimPeaks(&base);
    EXPECT_EQ(result.GetSimPeaks(), base);

    result.push_back_PeakItem(Pattern(1, 1, 1));
    result.Sort(CBaseFinderParameter::MASS_ASC);
    // Appending drops the sorted flag but keeps the criterion.
    result.push_back_PeakItem(Pattern(2, 1, 1));
    EXPECT_FALSE(result.IsSorted());
    EXPECT_EQ(result.GetSortCriteria(), CBaseFinderParameter::MASS_ASC);
    // Invalidating keeps the row count and clears the values inside the rows, and it puts the
    // criterion back to GOODNESS_DESC. ClearResult below removes the rows and the vectors.
    result.InvalidateResult();
    EXPECT_EQ(result.GetCount(), 2u);
    EXPECT_FALSE(result.GetResultRef()[0].IsValid(Row::V_Mass));
    EXPECT_EQ(result.GetSortCriteria(), CBaseFinderParameter::GOODNESS_DESC);
    result.ClearResult();
    EXPECT_EQ(result.GetCount(), 0u);
    EXPECT_TRUE(result.GetSimPeaks().empty());
}

TEST(QuilResult, GenericPeakListTakesSevenValuesOfEachRow) {
    CQuilResult result;
    Row r = Pattern(1234.5, 0.75, 300.0);
    r.Set_Width(0.25);
    // Differs from the mass on purpose: the converted peak must carry 1234.5, not 1233.9.
    r.Set_MassMIso(1233.9);
    result.push_back_PeakItem(r);
    result.Sort(CBaseFinderParameter::MASS_ASC);
    CPeakFinderResult list(result);
    ASSERT_EQ(list.GetCount(), 1u);
    // The sort state is not taken over from the source, which was sorted by mass just before.
    EXPECT_FALSE(list.IsSorted());
    EXPECT_EQ(list.GetSortCriteria(), CBaseFinderParameter::GOODNESS_DESC);
    const tagPeakFinderResult& p = list.GetResultRef()[0];
    EXPECT_TRUE(p.PeakIndexValid && p.MassValid && p.WidthValid && p.IntensityValid &&
                p.SNRatioValid && p.AreaValid && p.GoodnessValid);
    EXPECT_FALSE(p.DoubleIndexValid || p.StartIdxValid || p.EndIdxValid || p.BaselineValid);
    EXPECT_EQ(p.PeakIndex, 1234);
    EXPECT_EQ(p.Mass, 1234.5);
    EXPECT_EQ(p.Width, 0.25);
    EXPECT_EQ(p.Intensity, 30.0);
    EXPECT_EQ(p.SNRatio, 7.5);
    EXPECT_EQ(p.Area, 300.0);
    EXPECT_EQ(p.Goodness, 0.75);
}

namespace {
// Row a has nearly every value, while row b lacks index, area and width and has an unassured
// charge with a fuzzy alternative. Together they exercise both the printed and the omitted fields
// in the XML and ASCII tests.
CQuilResult TwoRows() {
    Row a;
    a.Set_Mass(1234.5678);
    a.Set_Index(100);
    a.Set_LeftIndex(95.5);
    a.Set_RightIndex(104.25);
    a.Set_Intensity(1000.0);
    a.Set_Area(5000.5);
    a.Set_Charge(2);
    a.Set_ChargeAssured(true);
    a.Set_Width(0.5);
    a.Set_ChiSq(1.5);
    a.Set_SNRatio(12.25);
    a.Set_AveAbsDev(3.0);
    a.Set_Goodness(0.875);
    a.Set_MzShift(-0.0125);
    Row b;
    b.Set_Mass(800.0);
    b.Set_Intensity(1e-5);
    b.Set_Charge(3);
    b.Set_ChargeAssured(false);
    b.Set_ChargeFuzzy(2);
    b.Set_Goodness(0.5);
    CQuilResult result;
    result.SetResult({a, b});
    return result;
}
} // namespace

TEST(QuilResult, XmlPeakListIsWrittenExactly) {
    std::ostringstream out;
    TwoRows().GetAsXML(out, true);
    // The resolution is mass over width, 1234.5678 / 0.5 = 2469.1356, so row b without a width has
    // none. Its unassured charge is left out too. The exponent in 1e-005 has three digits, where
    // standard formatting needs only two, so plain stream output may not match.
    EXPECT_EQ(out.str(),
              "<?xml version=\"1.0\"?>\n"
              "<pklist date=\"\"  creator=\"QUOR\"  version=\"1_1_67_0\">\n"
              "<pk>\n<meth>4</meth>\n<type>0</type>\n"
              "<mass>1234.5678</mass>\n<ind>100</ind>\n<lind>95.5</lind>\n<rind>104.25</rind>\n"
              "<absi>1000</absi>\n<area>5000.5</area>\n<charge>2</charge>\n<reso>2469.1356</reso>\n"
              "<chisq>1.5</chisq>\n<s2n>12.25</s2n>\n<ave_adev>3</ave_adev>\n<goodn>0.875</goodn>\n"
              "</pk>\n"
              "<pk>\n<meth>4</meth>\n<type>0</type>\n"
              "<mass>800</mass>\n<absi>1e-005</absi>\n<goodn>0.5</goodn>\n"
              "</pk>\n"
              "</pklist>\n");

    std::ostringstream custom;
    // The last argument switches the XML declaration off, and an empty list still gets its opening
    // and closing tags.
    CQuilResult().GetAsXML(custom, "1.1", "01/02/03", "me", "9", false);
    EXPECT_EQ(custom.str(),
              "<pklist date=\"01/02/03\"  creator=\"me\"  version=\"9\">\n</pklist>\n");
}

TEST(QuilResult, AsciiTablesHaveTheirThreeLayouts) {
    const std::string rowA9 =
        "| 1234.5678 | 2469.1356 |     1000.0000 |     5000.5000 |     2 |     0.8750 |  0.5000 |";
    // The second column is mass times charge, 800 * 3 = 2400; for row a this happens to equal its
    // resolution. The mark (*) goes with the unassured charge, and 1e-5 rounds to 0.0000 at four
    // decimals. Missing values leave no blank cell, so later cells move left.
    const std::string rowB = "|  800.0000 | 2400.0000 |        0.0000 | (*) 3 | ";
    struct Case {
        unsigned layout;
        size_t length;
        std::string a, b;
    };
    // Layout 10 adds the fuzzy charge, which only row b has, so row a prints as in layout 9 and is
    // shorter than the 97-character rule. Layout 0 instead appends the shift, ten more characters
    // on row a: 88 + 10 = 98.
    const Case cases[] = {
        {9, 88, rowA9, rowB + "    0.5000 | "},
        {10, 97,
         "| 1234.5678 | 2469.1356 |     1000.0000 |     5000.5000 |     2 |     0.8750 |  0.5000 |",
         rowB + "(*) 2  | " + "    0.5000 | "},
        {0, 98,
         "| 1234.5678 | 2469.1356 |     1000.0000 |     5000.5000 |     2 |     0.8750 |  0.5000 | "
         "-0.0125 |",
         rowB + "    0.5000 | "},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        TwoRows().GetAsAscii(out, c.layout);
        const auto lines = Lines(out.str());
        // Top rule, heading, separator, two rows and bottom rule.
        ASSERT_EQ(lines.size(), 6u) << c.layout;
        EXPECT_EQ(lines[0], std::string(c.length, '-'));
        EXPECT_EQ(lines[1].size(), c.length);
        EXPECT_EQ(lines[2], "|" + std::string(c.length - 2, '-') + "|");
        EXPECT_EQ(lines[3], c.a) << c.layout;
        EXPECT_EQ(lines[4], c.b) << c.layout;
        EXPECT_EQ(lines[5], lines[0]);
    }
    EXPECT_EQ(rowA9.size(), 88u);
}

TEST(QuilResult, AsciiSeparatorPrecedesEveryFifthRow) {
    CQuilResult result;
    for (int i = 0; i < 11; ++i) {
        Row r;
        r.Set_Goodness(i);
        result.push_back_PeakItem(r);
    }
    std::ostringstream out;
    result.GetAsAscii(out, 9);
    const auto lines = Lines(out.str());
    const std::string separator = "|" + std::string(86, '-') + "|";
    ASSERT_EQ(lines.size(), 2u + 11u + 3u + 1u);
    std::vector<size_t> at;
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == separator)
            at.push_back(i);
    EXPECT_EQ(at, (std::vector<size_t>{2, 8, 14}));
    // A goodness of 0 is printed because it was set, and the leading bar is absent along with the
    // mass cell.
    EXPECT_EQ(lines[3], "    0.0000 | ");
}

// Growing the list, sorting it and appending an rvalue must hand each row's series over
// rather than copy them: the buffers the rows were given are the ones they end with.
TEST(QuilResult, RowsKeepTheirSeriesBuffersThroughGrowthSortAndAppend) {
    // A vector that grows copies copyable elements if their move constructor may throw, which
    // would replace the series buffers.
    static_assert(std::is_nothrow_move_constructible_v<Row> &&
                  std::is_nothrow_move_assignable_v<Row>);
    CQuilResult result;
    std::map<double, const double*> buffers; // mass -> the buffer its pattern masses were given
    for (int i = 0; i < 200; ++i) {
        // 37 and 200 share no factor, so the 200 masses are all different (800, 837, 874 and so
        // on) and each can serve as a map key.
        const double mass = 800.0 + (i * 37) % 200;
        Row row = Pattern(mass, (i * 13) % 17 / 17.0, 1.0 + i);
        row.Set_PatternMasses(std::vector<double>{mass, mass + 1.0, mass + 2.0});
        // Must be read before the move below, since the row gives up its buffer there.
        buffers[mass] = row.m_vPatternMasses.data();
        // Alternates between the class's own append and a direct push into the row vector, so both
        // ways of growing are covered.
        if (i % 2 == 0)
            result.push_back_PeakItem(std::move(row));
        else
            result.GetResultRef().push_back(std::move(row));
    }
    ASSERT_TRUE(result.Sort(CBaseFinderParameter::GOODNESS_DESC));
    ASSERT_TRUE(result.PartialSortResize(CBaseFinderParameter::MASS_ASC, 150));
    ASSERT_EQ(result.GetCount(), 150u);
    for (const Row& row : result.GetResultRef()) {
        ASSERT_EQ(row.m_vPatternMasses.size(), 3u);
        EXPECT_EQ(row.m_vPatternMasses[0], row.m_dMass);
        // The masses are whole numbers that are never recomputed, so looking them up by exact
        // double value works.
        EXPECT_EQ(row.m_vPatternMasses.data(), buffers.at(row.m_dMass)) << row.m_dMass;
    }
}
