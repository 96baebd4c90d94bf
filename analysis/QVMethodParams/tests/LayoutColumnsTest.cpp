/*
 * Tests the column side of the mass list layout record: the order of its description map, the
 * header texts, the lookup of columns by text, and copying. The map starts empty and is filled by
 * the first call that needs it, so the order of calls matters wherever a test looks at the map
 * directly. Column ids and column widths are separate vectors, and the tests check them
 * separately.
 */
#include "analysis/QVMethodParams/QVMethodParamRecords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace VEXA::PKMETHODPARAMS;
using Texts = std::vector<std::string>;
using Ids = std::vector<int32_t>;

namespace {

// Opens the protected formatter.
class Layout : public CQVMethodMassListLayoutParams {
public:
    using CQVMethodLayoutParams::FormatLongDescription;
};

TEST(LayoutColumnsTest, AllColumnsComeInTheMapOrder) {
    const CQVMethodMassListLayoutParams layout;
    EXPECT_EQ(layout.GetNumSelectedHeader(), 2);
    // Filled beforehand to show that the call replaces the contents of both vectors.
    Ids ids = {99};
    Texts longTexts = {"stale"};
    layout.GetAllLongHeaderNames(ids, longTexts);
    // Ids 1 to 10 share bucket 0 (10 / 16 is 0), so they come out in the reverse of the order they
    // were added.
    EXPECT_EQ(ids, (Ids{10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(longTexts, (Texts{"Background Peak Flag", "Relative Intensity [%]", "Chi Square",
                                "Quality Factor", "Area", "Resolution.", "Signal to Noise",
                                "Full width at half maximum", "Intensity", "m/z"}));
    Texts names;
    layout.GetAllHeaderNames(names);
    ASSERT_EQ(names.size(), 10u);
    EXPECT_EQ(names.front(), "Background Peak Flag ( Bk. Peak)");
    EXPECT_EQ(names[8], "Intensity ( Intens.)");
    EXPECT_EQ(names.back(), "m/z ( m/z)");

    EXPECT_EQ(Layout::FormatLongDescription({"Intens.", "Intensity"}), "Intensity ( Intens.)");
    EXPECT_EQ(Layout::FormatLongDescription({"", ""}), " ( )");
}

TEST(LayoutColumnsTest, BucketOrderOfTheMap) {
    // Bucket (id / 16) mod 17, ascending; within one, the last added first; a value set
    // again keeps its place.
    CColumnDescriptionMap map;
    // Bucket 0 gets 1, 2 and 272 (272 / 16 is 17, and 17 mod 17 is 0), bucket 1 gets 300 and 16,
    // bucket 2 gets 40. The second 1 adds no entry.
    for (int32_t id : {1, 300, 16, 2, 17 * 16, 40, 1})
        map[id].m_sShortDescription = std::to_string(id);
    Ids order;
    for (const auto& [id, description] : map)
        order.push_back(id);
    EXPECT_EQ(order, (Ids{272, 2, 1, 16, 300, 40})); // 300 and 16 share bucket 1
    EXPECT_EQ(map.count(40), 1u);
    EXPECT_EQ(map.count(41), 0u);
    // A negative id is shifted as an unsigned number: -1 lands in bucket 15, where a signed
    // division would give 0.
    EXPECT_EQ(CColumnDescriptionMap::BucketOf(-1), (0xFFFFFFFFu >> 4) % 17);
}

TEST(LayoutColumnsTest, CountsAndLongTexts) {
    CQVMethodMassListLayoutParams layout;
    ASSERT_TRUE(layout.m_mapColumnDescriptions.empty());
    EXPECT_EQ(layout.GetNumHeader(), 10) << "fills the map";
    EXPECT_EQ(layout.m_mapColumnDescriptions.size(), 10u);
    std::string text = "x";
    EXPECT_TRUE(layout.GetLongString(3, text));
    EXPECT_EQ(text, "Full width at half maximum");
    EXPECT_FALSE(layout.GetLongString(11, text));
    EXPECT_EQ(text, "");

    // The unknown id 11 yields an empty text, so the names stay aligned with the ids.
    layout.m_aColumnIDs = {2, 11, 1};
    Texts names;
    layout.GetSelectedDescriptionsString(names);
    EXPECT_EQ(names, (Texts{"Intensity ( Intens.)", "", "m/z ( m/z)"}));
}

TEST(LayoutColumnsTest, ConvertColumnStringToType) {
    // Widths are fitted to the number of texts, not of ids found. In the first case three texts
    // give two ids but three widths: 55 is kept and two of 80 are added. One text cuts three
    // widths to one.
    struct Case {
        Texts texts;
        Ids widthsBefore;
        Ids ids;
        Ids widths;
    } cases[] = {
        {{"Intens.", "m/z ( m/z)", "no such column"}, {55}, {2, 1}, {55, 80, 80}},
        {{}, {55, 60}, {}, {}},
        {{"FWHM"}, {1, 2, 3}, {3}, {1}},
        // Exact and case-sensitive; the short text "m/z" and the long one are both "m/z".
        {{"intens.", "m/z", "Intensity", "Intensity ( Intens.)"}, {}, {1, 2}, {80, 80, 80, 80}},
    };
    for (const auto& c : cases) {
        CQVMethodMassListLayoutParams layout;
        layout.m_aColumnWidths = c.widthsBefore;
        layout.ConvertColumnStringToType(c.texts);
        EXPECT_EQ(layout.m_aColumnIDs, c.ids);
        EXPECT_EQ(layout.m_aColumnWidths, c.widths);
    }
}

TEST(LayoutColumnsTest, CopiesKeepColumnsWidthsAndTexts) {
    CQVMethodMassListLayoutParams source;
    source.m_aColumnIDs = {5, 3};
    source.m_aColumnWidths = {10, 20};
    // One entry makes the map non-empty, so the later calls on the copy do not add the ten
    // standard columns and the count is 1.
    source.m_mapColumnDescriptions[42] = {"own", "Own column"};
    const CQVMethodMassListLayoutParams copy(source);
    EXPECT_EQ(copy.m_aColumnIDs, source.m_aColumnIDs);
    EXPECT_EQ(copy.m_aColumnWidths, source.m_aColumnWidths);
    std::string text;
    EXPECT_TRUE(copy.GetLongString(42, text)) << "the source's map, not a fresh one";
    EXPECT_EQ(text, "Own column");
    EXPECT_EQ(copy.GetNumHeader(), 1);
}

} // namespace
