// The mass list as a table of texts: the layout's columns, display formats, relative
// intensities, empty cells for values a peak lacks, and sorting by a column.
#include "analysis/AnalysisCore/PeakListTable.h"

#include <gtest/gtest.h>

using namespace VEXA::PEAKORA;
using namespace VEXA::PELT;
namespace P = VEXA::PKMETHODPARAMS;

namespace {

CPELTPtr<IPeak> Peak(double mass, double intensity, double width, int background = -1) {
    CPELTPtr<IPeak> peak = CPeak::Create(kStandardFinderDefault, nullptr);
    peak->SetMass(mass);
    peak->SetIntensity(intensity);
    if (width != -2.0)
        peak->SetWidth(width);
    if (background >= 0)
        peak->SetBackgroundFlag(background == 1);
    return peak;
}

// Each column ID gets a width of 70, so both arrays keep the same length.
P::CQVMethodMassListLayoutParams Layout(std::vector<int32_t> columns) {
    P::CQVMethodMassListLayoutParams layout;
    layout.m_aColumnIDs = columns;
    layout.m_aColumnWidths.assign(columns.size(), 70);
    return layout;
}

} // namespace

TEST(PeakListTable, CellsFollowTheLayoutAndTheDisplayFormats) {
    CPELTPtr<IPeakList> list = CPeakList::Create();
    list->Add(Peak(2.36, 50.0, 0.12, 1));
    list->Add(Peak(900.0, 200.0, -1.0));
    list->Add(Peak(1000.0, 0.0, -2.0, 0));
    CTableEx table;
    // The last argument gives the decimals of mass and width: with 1, 2.36 becomes 2.4 and 0.12
    // becomes 0.1. Intensities keep two decimals.
    CCntrlFillMSPeakListTable(list).FillTable(table, Layout({1, 2, 3, 9, 10, 42}), 1);
    // Column 42 is unknown: no header, an empty cell.
    EXPECT_EQ(std::vector<std::string>(table.m_Header.begin(), table.m_Header.end()),
              (std::vector<std::string>{"m/z", "Intens.", "FWHM", "Rel. Intens.", "Bk. Peak"}));
    ASSERT_EQ(table.GetSize(), 3);
    // Relative intensities refer to the highest one, 200, so 50 gives 25. A stored width of -1 and
    // a missing width both give an empty cell.
    const std::vector<std::vector<std::string>> expected = {
        {"2.4", "50.00", "0.1", "25", "true", ""},
        {"900.0", "200.00", "", "100", "", ""},
        {"1000.0", "0.00", "", "0", "false", ""},
    };
    for (size_t r = 0; r < expected.size(); ++r)
        EXPECT_EQ(std::vector<std::string>(table[r].begin(), table[r].end()), expected[r]) << r;

    // Without any intensity above 0 the relative intensity is 0.
    CPELTPtr<IPeakList> flat = CPeakList::Create();
    flat->Add(Peak(500.0, 0.0, 0.1));
    // The highest intensity is 0 here, so a plain division would be 0 by 0.
    CCntrlFillMSPeakListTable(flat).FillTable(table, Layout({9}), 2);
    ASSERT_EQ(table.GetSize(), 1);
    EXPECT_EQ(table[0][0], "0");
}

TEST(PeakListTable, SortingOrdersRowsAndPeaksTogether) {
    CPELTPtr<IPeakList> list = CPeakList::Create();
    const CPELTPtr<IPeak> a = Peak(900.0, 30.0, 0.1, 1), b = Peak(1200.0, 10.0, 0.1, 0),
                          c = Peak(1000.0, 20.0, 0.1, 1);
    for (const auto& p : {a, b, c})
        list->Add(p);
    const CCntrlFillMSPeakListTable filler(list);
    CTableEx table;
    std::vector<CPELTPtr<IPeak>> peaks;
    // The arguments after the layout are the decimals, the ID of the column to sort by, and the
    // direction, here descending. The peaks are returned in row order, so a row index also finds
    // its peak.
    filler.FillTableSorted(table, Layout({1, 10}), 0, 1, false, &peaks);
    ASSERT_EQ(table.GetSize(), 3);
    EXPECT_EQ(table[0][0], "1200");
    EXPECT_EQ(table[1][0], "1000");
    EXPECT_EQ(table[2][0], "900");
    EXPECT_EQ(peaks, (std::vector<CPELTPtr<IPeak>>{b, c, a}));
    EXPECT_EQ(table.m_Header.GetSize(), 2);

    // The background column sorts by text: "false" before "true".
    filler.FillTableSorted(table, Layout({1, 10}), 0, 10, true, &peaks);
    EXPECT_EQ(table[0][1], "false");
    EXPECT_EQ(peaks[0], b);
    // By intensity ascending, a column not shown.
    filler.FillTableSorted(table, Layout({1}), 0, 2, true, &peaks);
    // The intensities 10, 20 and 30 belong to b, c and a. Exactly three entries also show that the
    // vector is refilled and not appended to.
    EXPECT_EQ(peaks, (std::vector<CPELTPtr<IPeak>>{b, c, a}));
    EXPECT_EQ(table[0][0], "1200");
}
