// A program with both layers that draws text before it makes any window: the drawing
// layer's application is the window layer's, so windows work afterwards.
#include "platform/gdi/DC.h"
#include "platform/ui/Window.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(DrawingFirst, TextBeforeAnyWindowLeavesOneWidgetsApplication) {
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    platform::gdi::CMemoryDC dc(nullptr, 80, 30);
    EXPECT_GT(dc.GetTextExtent("Peakora").cx, 0);
    QCoreApplication* app = QCoreApplication::instance();
    ASSERT_NE(qobject_cast<QApplication*>(app), nullptr) << "widgets need a widgets application";

    platform::ui::CWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, "Window", platform::ui::WS_OVERLAPPEDWINDOW,
                             platform::ui::CRect{0, 0, 200, 100}, nullptr, 0));
    wnd.ShowWindow(platform::ui::SW_SHOW);
    EXPECT_TRUE(wnd.IsWindowVisible());
    platform::gdi::InitGdi();
    EXPECT_EQ(QCoreApplication::instance(), app);
    wnd.DestroyWindow();
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
