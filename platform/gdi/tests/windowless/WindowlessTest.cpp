// A program without windows (a report engine, a data server) measures and draws text:
// the drawing layer makes the toolkit's GUI application itself, once, and needs no
// display for it.
#include "platform/gdi/DC.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstdlib>

namespace platform::gdi {
namespace {

TEST(Windowless, TextIsMeasuredAndDrawnWithoutAnApplicationMadeByTheProgram) {
    ASSERT_EQ(QCoreApplication::instance(), nullptr) << "the program itself makes no application";
    CMemoryDC dc(nullptr, 160, 40);
    dc.FillSolidRect(CRect{0, 0, 160, 40}, RGB(255, 255, 255));
    LOGFONT lf;
    lf.lfHeight = -20;
    lf.lfFaceName = "Arial";
    CFont font;
    ASSERT_TRUE(font.CreateFontIndirect(&lf));
    dc.SelectObject(&font);
    const CSize extent = dc.GetTextExtent("Peakora");
    EXPECT_GT(extent.cx, 40);
    EXPECT_GT(extent.cy, 18);
    dc.SetTextColor(RGB(0, 0, 0));
    dc.TextOut(4, 4, "Peakora");
    int ink = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 160; ++x)
            if (dc.GetPixel(x, y) != RGB(255, 255, 255))
                ++ink;
    EXPECT_GT(ink, 50) << "the text was drawn";

    // One application, made on the platform that needs no display.
    QCoreApplication* app = QCoreApplication::instance();
    ASSERT_NE(qobject_cast<QGuiApplication*>(app), nullptr);
    EXPECT_EQ(QGuiApplication::platformName(), "offscreen");
    InitGdi();
    EXPECT_EQ(QCoreApplication::instance(), app);
}

} // namespace
} // namespace platform::gdi

int main(int argc, char** argv) {
    // As a server started without a desktop: nothing names a platform.
    unsetenv("QT_QPA_PLATFORM");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
