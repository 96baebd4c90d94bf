// The main program's splash: its version text and where it is drawn over the picture.
#include "app/Quantview/program/PKSplashWnd.h"

#include "platform/ui/Application.h"
#include "platform/ui/Resource.h"

#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace {

using VEXA::PEAKORA::CPKSplashWnd;
namespace ui = platform::ui;

// A text that does not begin with two numbers joined by a dot comes back as it is and without the
// prefix: "5." has no second number, and an empty text stays empty.
TEST(PKSplash, VersionTextKeepsTwoNumbersBehindThePrefix) {
    struct Case {
        const char* version;
        const char* shown;
    } cases[] = {
        {"5.1.2.300", "Version 5.1"},
        {"5.1", "Version 5.1"},
        {"5.", "5."},
        {"Build 77", "Build 77"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CPKSplashWnd::VersionText(c.version), c.shown) << c.version;
}

// A white picture of the given size as a bitmap file (8 bits, one colour).
std::vector<uint8_t> WhiteBmp(int w, int h) {
    std::vector<uint8_t> v;
    auto put32 = [&](uint32_t x) {
        for (int i = 0; i < 4; ++i)
            v.push_back(static_cast<uint8_t>(x >> (8 * i)));
    };
    auto put16 = [&](uint16_t x) {
        v.push_back(static_cast<uint8_t>(x));
        v.push_back(static_cast<uint8_t>(x >> 8));
    };
    // The rows of a bitmap are padded to a multiple of four bytes: a width of 420 stays 420, a
    // width of 421 would take 424.
    const int stride = (w + 3) / 4 * 4;
    const uint32_t offset = 54 + 4;
    put16(19778);
    put32(offset + static_cast<uint32_t>(stride * h));
    put32(0);
    put32(offset);
    put32(40);
    put32(static_cast<uint32_t>(w));
    put32(static_cast<uint32_t>(h));
    put16(1);
    put16(8);
    put32(0);
    put32(static_cast<uint32_t>(stride * h));
    put32(2835);
    put32(2835);
    put32(1);
    put32(0);
    put32(0x00FFFFFF);
    // Each pixel is an index into the palette, whose one entry is the white written just before,
    // so zeros alone make the picture white.
    v.resize(v.size() + static_cast<size_t>(stride * h), 0);
    return v;
}

TEST(PKSplash, TheVersionStandsRightAlignedInItsBandOverThePicture) {
    ui::InitUi();
    constexpr ui::UINT kPicture = 20990;
    const std::vector<uint8_t> bmp = WhiteBmp(420, 300);
    ui::RegisterImageResource(kPicture, bmp.data(), bmp.size());
    auto* splash = new CPKSplashWnd(kPicture, "5.1.2.300", "", 100000, ui::TRUE, ui::FALSE);
    ASSERT_TRUE(splash->Create());
    EXPECT_EQ(splash->GetVersionText(), "Version 5.1");
    const QImage image = splash->GetQWidget()->grab().toImage();
    int left = image.width(), right = -1, top = image.height();
    // Start values that the first dark pixel replaces; right stays -1 if nothing dark is found,
    // which the ASSERT below catches before the bounds are compared.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
            }
    ASSERT_GE(right, 0) << "the version is drawn";
    EXPECT_GE(left, 157);
    EXPECT_LE(right, 367);
    // The last glyph may end a little short of the edge, so 12 pixels of play are left; text
    // aligned left or centred in the band would end well before 355.
    EXPECT_GE(right, 355) << "aligned right at 367";
    EXPECT_GE(top, 80);
    EXPECT_LE(top, 100);
    splash->DestroyWindow();
}

} // namespace
