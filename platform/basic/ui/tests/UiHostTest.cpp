/*
 * Runs a small macro through the engine with a UiHost and checks the boxes recorded by the
 * headless window layer, the answer the macro got back and the line it printed.
 */
#include <gtest/gtest.h>

#include "platform/basic/ui/UiHost.h"
#include "platform/ui/MessageBox.h"

using namespace platform;

TEST(BasicUiHost, MsgBoxShowsAWindowLayerBoxAndReturnsItsAnswer) {
    ui::Headless::Clear();
    ui::Headless::PushAnswer(ui::IDNO);
    basic::UiHost host;
    basic::Engine engine;
    engine.SetHost(&host);
    engine.SetCaption("Macro");
    ASSERT_TRUE(engine.Run("Sub Main()\n"
                           "  r = MsgBox(\"Stop the run?\", vbYesNo + vbQuestion)\n"
                           "  Debug.Print r = vbNo\n"
                           "  MsgBox \"done\", , \"Title\"\n"
                           "End Sub\n"));
    const auto shown = ui::Headless::Shown();
    ASSERT_EQ(2u, shown.size());
    EXPECT_EQ("Stop the run?", shown[0].text);
    // The first MsgBox names no title, so the engine's caption is used; the second brings its own.
    EXPECT_EQ("Macro", shown[0].caption);
    EXPECT_EQ(static_cast<ui::UINT>(ui::MB_YESNO | ui::MB_ICONQUESTION), shown[0].type);
    EXPECT_EQ(ui::IDNO, shown[0].answer);
    EXPECT_EQ("Title", shown[1].caption);
    // "True" proves that IDNO reached the macro as vbNo.
    EXPECT_EQ(std::vector<std::string>{"True"}, host.Lines());
    ui::Headless::Clear();
}
