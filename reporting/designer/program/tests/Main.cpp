// The designer program's tests run on one window thread under the offscreen platform,
// with message boxes and common dialogs answered headlessly.
#include "platform/ui/Application.h"
#include "platform/ui/MessageBox.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    platform::ui::InitUi(argc, argv);
    platform::ui::Headless::Enable(true);
    return RUN_ALL_TESTS();
}
