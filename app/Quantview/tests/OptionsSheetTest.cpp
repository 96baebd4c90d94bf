/*
 * Drives the options sheet as a person would and checks what reaches COptions. The fixture fills
 * the sheet from the options, and the sheet's applied callback copies the pages back and counts
 * the call. The tests type into an edit, press Apply and then compare the boxes shown, the count
 * and the options. A refused value must show one box and leave the options as they were.
 */
#include "app/Quantview/dialogs/OptionsSheet.h"
#include "app/Quantview/program/Options.h"

#include "platform/ui/Application.h"
#include "platform/ui/MessageBox.h"

#include <gtest/gtest.h>

namespace {

using namespace VEXA::PEAKORA;
namespace ui = platform::ui;

class OptionsSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::InitUi();
        ui::Headless::Enable(true);
        ui::Headless::Clear();
        // The pages take their values from the options before the sheet's windows are created.
        options.FillDispOptSheet(&sheet);
        sheet.m_OnApplied = [this] {
            ++applied;
            options.ReadOptionsFromDispOptSheet(&sheet);
        };
        ASSERT_TRUE(sheet.Create());
    }
    void TearDown() override {
        sheet.DestroyWindow();
        ui::Headless::Enable(false);
    }
    // The Apply button as a click sends it.
    void Apply() {
        // Sending the command directly would also work on a disabled button, which a person could
        // not click, so the button's state is checked first.
        ui::CWnd* button = sheet.GetDlgItem(static_cast<int>(ui::ID_APPLY_NOW));
        ASSERT_TRUE(button && button->IsWindowEnabled());
        sheet.SendMessage(ui::WM_COMMAND, ui::ID_APPLY_NOW, 0);
    }
    // Types into a page's edit as a person does.
    void Type(ui::CPropertyPage& page, int id, const char* text) {
        page.SetDlgItemText(id, text);
        // The edit's id goes in the low word and EN_CHANGE in the high word, as an edit control
        // notifies its parent.
        page.SendMessage(ui::WM_COMMAND, static_cast<ui::WPARAM>(id | (ui::EN_CHANGE << 16)), 0);
    }

    COptions options;
    VEXA::PEAKORA::CDisplayOptionsSheet sheet;
    int applied = 0;
};

TEST_F(OptionsSheetTest, PagesInOrderWithTheCurrentValues) {
    ASSERT_EQ(sheet.GetPageCount(), 4);
    EXPECT_EQ(sheet.GetPage(0)->GetCaption(), "Display");
    EXPECT_EQ(sheet.GetPage(1)->GetCaption(), "Labels");
    EXPECT_EQ(sheet.GetPage(2)->GetCaption(), "Export");
    EXPECT_EQ(sheet.GetPage(3)->GetCaption(), "Calibration");
    EXPECT_EQ(sheet.m_MSPage.GetDlgItemText(CDispOptMSPage::IDC_ANGLE), "45");
    EXPECT_EQ(sheet.m_MSPage.GetDlgItemText(CDispOptMSPage::IDC_WINDOWS), "3");
    ASSERT_TRUE(sheet.SetActivePage(3));
    EXPECT_EQ(sheet.m_CalibrationPage.GetDlgItemText(COptionsCalibrationPage::IDC_DISTANT), "300");
}

TEST_F(OptionsSheetTest, NearNeighbourAboveDistantIsRefusedAndNothingApplied) {
    ASSERT_TRUE(sheet.SetActivePage(3));
    // 400 lies above the distant value of 300 and is refused; 200 further down lies below it and
    // passes.
    Type(sheet.m_CalibrationPage, COptionsCalibrationPage::IDC_NEAR, "400");
    Apply();
    const auto shown = ui::Headless::Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].text.find("50"), std::string::npos);
    EXPECT_NE(shown[0].text.find("300"), std::string::npos); // the range up to the distant value
    EXPECT_EQ(options.m_nNearNeighbourTolerancePPM, 50);
    EXPECT_EQ(sheet.GetActiveIndex(), 3); // the page stays

    ui::Headless::Clear();
    Type(sheet.m_CalibrationPage, COptionsCalibrationPage::IDC_NEAR, "200");
    Apply();
    EXPECT_TRUE(ui::Headless::Shown().empty());
    EXPECT_EQ(applied, 1); // the display pages untouched: applied at once
    EXPECT_EQ(options.m_nNearNeighbourTolerancePPM, 200);
}

TEST_F(OptionsSheetTest, ApplyAfterAFailedDisplayPageAppliesNothing) {
    Type(sheet.m_MSPage, CDispOptMSPage::IDC_ANGLE, "120");
    Apply();
    EXPECT_EQ(ui::Headless::Shown().size(), 1u);
    EXPECT_EQ(applied, 0);
    EXPECT_EQ(options.m_nStackedAngle, 45);
    ui::Headless::Clear();
    Type(sheet.m_MSPage, CDispOptMSPage::IDC_ANGLE, "60");
    Apply();
    // The count is 1 after two presses: the refused 120 never reached the callback, the accepted
    // 60 did.
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(options.m_nStackedAngle, 60);
}

} // namespace
