/*
 * Checks how colours are handed out and counted. CColorManager gives out colour items and keeps a
 * use count for each of its 40 indexes, which falls again when a reference is released;
 * CColorObject holds one such item. The manager is shared and lasts only as long as someone holds
 * it, so each test keeps its own pointer to it while it looks at the counts.
 */
#include "analysis/AnalysisCore/ColorManager.h"
#include "analysis/AnalysisCore/ColorObject.h"

#include <gtest/gtest.h>

using namespace VEXA::PEAKORA;

namespace {

// Reaches GetUseCount on the concrete class. The cast result is used unchecked, so the pointer
// must hold a CColorManager.
CColorManager& Concrete(const CPELTPtr<IColorManager>& manager) {
    return *dynamic_cast<CColorManager*>(manager.Get());
}

} // namespace

TEST(ColorManager, LineColoursGoToTheLeastUsedInTheFixedOrder) {
    auto manager = CColorManager::Create();
    auto first = manager->GetLineColorItem();
    EXPECT_EQ(first->GetColorIndex(), 38u);
    EXPECT_EQ(first->GetColorText(), "Indigo");
    auto second = manager->GetLineColorItem();
    EXPECT_EQ(second->GetColorIndex(), 2u);

    // Line colours never take the background colour (black at first): after the 39
    // others, the order starts again.
    std::vector<CPELTPtr<IColorItem>> held{first, second};
    // Leaves held as the only owner of these two items; otherwise their indexes could not reach a
    // single use once all others are dropped.
    first = nullptr;
    second = nullptr;
    while (held.size() < 39)
        held.push_back(manager->GetLineColorItem());
    EXPECT_EQ(Concrete(manager).GetUseCount(0), 0);
    // The item returned here is a temporary that is released at the end of the statement, so index
    // 38 is back to one use before the loop below counts.
    EXPECT_EQ(manager->GetLineColorItem()->GetColorIndex(), 38u);

    // With every colour held once, the first of the order among the least used wins.
    held.push_back(manager->GetColorItem(0));
    for (uint32_t i = 0; i < 40; ++i)
        EXPECT_EQ(Concrete(manager).GetUseCount(i), 1) << i;
    EXPECT_EQ(manager->GetLineColorItem()->GetColorIndex(), 38u);

    // Releasing a reference frees its colour for the next line.
    held[5] = nullptr;
    // Slot 5 held the sixth colour handed out, so its index is entry 5 of the order and now the
    // only one with no use.
    EXPECT_EQ(manager->GetLineColorItem()->GetColorIndex(), CColorManager::LineColorTable()[5]);
}

TEST(ColorManager, LineBackgroundIsSkippedAndTheManagerStartsFreshAfterItsLastUser) {
    {
        auto manager = CColorManager::Create();
        // This is the colour of index 38, the first in the order, so the next one, 2, is handed
        // out instead.
        manager->SetLineBackgroundColor(RGB(51, 51, 153));
        EXPECT_EQ(manager->GetLineColorItem()->GetColorIndex(), 2u);
        // A second Create while the first lives is the same manager.
        EXPECT_EQ(CColorManager::Create().Get(), manager.Get());
    }
    auto fresh = CColorManager::Create();
    EXPECT_EQ(fresh->GetLineBackgroundColor(), 0u);
    EXPECT_EQ(fresh->GetLineColorItem()->GetColorIndex(), 38u);
}

TEST(ColorManager, LookupsAndTheirFallbacks) {
    auto manager = CColorManager::Create();
    EXPECT_EQ(manager->GetNumColors(), 40u);
    EXPECT_EQ(manager->GetNearestColorItem(RGB(254, 0, 0))->GetColorIndex(), 2u);
    // 65536 is one away from Yellow's value 65535: the signed difference, not a colour distance.
    EXPECT_EQ(manager->GetNearestColorItem(RGB(0, 0, 1))->GetColorIndex(), 5u);
    // Valid indexes run from 0 to 39; 40 and above fall back to black, index 0.
    EXPECT_EQ(manager->GetColorText(40), "Black");
    EXPECT_EQ(manager->GetColorText(39), "Gray 80%");
    EXPECT_EQ(manager->GetColor(99), 0u);
    EXPECT_EQ(manager->GetColorItem(41)->GetColorIndex(), 0u);
    EXPECT_TRUE(manager->IsPredefinedColor(RGB(255, 153, 204)));
    EXPECT_FALSE(manager->IsPredefinedColor(RGB(255, 153, 205)));
    manager->IncrementColorAccess(40); // ignored
    std::vector<CPELTPtr<IColorItem>> table;
    manager->GetStandardColorTable(table);
    ASSERT_EQ(table.size(), 40u);
    EXPECT_EQ(table[1]->GetColorText(), "Brown");
    // The table has its own order: position 39 holds index 1.
    EXPECT_EQ(table[39]->GetColorIndex(), 1u);
    EXPECT_EQ(Concrete(manager).GetUseCount(36), 1);
}

TEST(ColorManager, AlmostIdenticalColours) {
    struct Case {
        COLORREF a, b;
        bool same;
    } cases[] = {
        {RGB(0, 0, 0), RGB(0, 0, 0), true},
        {RGB(255, 0, 0), RGB(248, 0, 0), true},
        {RGB(255, 0, 0), RGB(240, 0, 0), false},
        {RGB(255, 0, 0), RGB(0, 255, 0), false},
    };
    // A red differing by 7 (255 and 248) still counts as the same, one differing by 15 (255 and
    // 240) does not.
    for (const auto& c : cases)
        EXPECT_EQ(CColorManager::AreAlmostIdenticalColors(c.a, c.b), c.same) << c.a << " " << c.b;
}

TEST(ColorObject, HoldsOneItemAndCopiesShareIt) {
    auto manager = CColorManager::Create();
    CColorObject holder;
    EXPECT_EQ(holder.GetColor(), 0u);
    EXPECT_EQ(holder.GetColorText(), "");
    // An empty holder answers index 0, which is also the index of black, so only the empty text
    // shows that no item is held.
    EXPECT_EQ(holder.GetColorIndex(), 0u);

    // As plain numbers the request is 25850 and Orange is 26367, a difference of 517.
    holder.SetColor(RGB(250, 100, 0)); // nearest predefined value: Orange
    EXPECT_EQ(holder.GetColorIndex(), 29u);
    EXPECT_EQ(holder.GetColor(), RGB(255, 102, 0));
    EXPECT_EQ(Concrete(manager).GetUseCount(29), 1);
    {
        CColorObject copy(holder);
        EXPECT_EQ(copy.GetColorItem(), holder.GetColorItem());
        EXPECT_EQ(Concrete(manager).GetUseCount(29), 2);
    }
    EXPECT_EQ(Concrete(manager).GetUseCount(29), 1);
    holder.ResetColorItem();
    EXPECT_EQ(Concrete(manager).GetUseCount(29), 0);
    EXPECT_EQ(holder.GetColorText(), "");
}
