// The colour table: its entries on deep and 16-colour screens, lookups outside the table,
// and stepping that passes over one colour and always ends.
#include "reporting/designer/ColorManager.h"

#include "platform/gdi/Palette.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::gdi::RGB;

namespace {

class CScreenOf : public CColorManager {
public:
    explicit CScreenOf(uint64_t colours) : m_colours(colours) {}
    uint64_t GetNumDisplayColors() const override { return m_colours; }

private:
    uint64_t m_colours;
};

std::vector<std::string> Names(const CColorManager& m) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < m.GetSize(); ++i)
        names.push_back(m.GetColorName(i));
    return names;
}

} // namespace

TEST(ColorManager, EntriesFollowTheScreensDepth) {
    CScreenOf deep(256);
    deep.Initialize();
    deep.Initialize(); // a second call adds nothing
    EXPECT_EQ(Names(deep), (std::vector<std::string>{"Red", "Lime", "Yellow", "Blue", "Violet",
                                                     "Turquoise", "Brown", "Green", "Olive", "Navy",
                                                     "Purple", "Aqua", "Money green", "Sky blue",
                                                     "White", "Silver", "Gray", "Black"}));
    EXPECT_EQ(deep.GetPaletteValue(0), 0x0100000Du);
    EXPECT_EQ(deep.GetColor(0), RGB(255, 0, 0));
    EXPECT_EQ(deep.GetColor(12), RGB(192, 220, 192));
    EXPECT_EQ(deep.GetColor(17), RGB(0, 0, 0));

    CScreenOf sixteen(16);
    sixteen.Initialize();
    EXPECT_EQ(Names(sixteen),
              (std::vector<std::string>{"Red", "Lime", "Yellow", "Blue", "Violet", "Turquoise",
                                        "Brown", "Green", "Olive", "Navy", "Purple", "Aqua",
                                        "White", "Silver", "Gray", "Black"}));

    // The real screen of the tests shows more than 16 colours.
    CColorManager screen;
    EXPECT_GT(screen.GetNumDisplayColors(), 16u);
    screen.Initialize();
    EXPECT_EQ(screen.GetSize(), 18);
}

TEST(ColorManager, LookupsOutsideTheTableTakeTheFirstEntry) {
    CScreenOf m(1u << 24);
    m.Initialize();
    for (int32_t index : {-1, 18, 1000}) {
        EXPECT_EQ(m.GetColor(index), RGB(255, 0, 0)) << index;
        EXPECT_EQ(m.GetColorName(index), "Red") << index;
        EXPECT_EQ(m.GetPaletteValue(index), 0x0100000Du) << index;
    }
    EXPECT_EQ(m.FindColor(RGB(0, 0, 128)), 9);      // Navy
    EXPECT_EQ(m.FindColor(RGB(1, 2, 3)), 0);        // no entry shows it
    EXPECT_EQ(m.FindColor(RGB(255, 255, 255)), 14); // White
}

TEST(ColorManager, SteppingPassesOverOneColourAndEnds) {
    CScreenOf m(256);
    m.Initialize();
    platform::gdi::COLORREF c = 0;
    // The cursors start past the end: their first step is the first entry not skipped.
    EXPECT_EQ(m.NextCursorColor(RGB(1, 1, 1), &c), 0);
    EXPECT_EQ(c, RGB(255, 0, 0));
    EXPECT_EQ(m.NextCursorColor2(RGB(255, 0, 0), &c), 1);
    EXPECT_EQ(c, RGB(0, 255, 0));
    EXPECT_EQ(m.NextCursorColor(RGB(0, 255, 0), &c), 2); // Lime passed over
    // Wrapping both ways, skipping as it goes.
    EXPECT_EQ(m.GetNextColor(17, RGB(255, 0, 0), &c), 1);
    EXPECT_EQ(m.GetPreviousColor(0, RGB(0, 0, 0), &c), 16);
    EXPECT_EQ(c, RGB(128, 128, 128));

    // An empty table, and one whose every entry shows the colour to skip, still end.
    CScreenOf empty(256);
    EXPECT_EQ(empty.GetNextColor(0, 0, &c), 0);
    EXPECT_EQ(c, 0u);
    class CGreyScreen : public CScreenOf {
    public:
        CGreyScreen() : CScreenOf(256) {}
        platform::gdi::COLORREF NearestColor(uint32_t, uint64_t) const override {
            return RGB(128, 128, 128);
        }
    };
    CGreyScreen grey;
    grey.Initialize();
    ASSERT_EQ(grey.GetSize(), 18);
    EXPECT_EQ(grey.GetNextColor(3, RGB(128, 128, 128), &c), 4);
    EXPECT_EQ(grey.GetPreviousColor(0, RGB(128, 128, 128), &c), 17);
    EXPECT_EQ(grey.NextCursorColor(RGB(128, 128, 128), &c), 0);
    EXPECT_EQ(c, RGB(128, 128, 128));
}
