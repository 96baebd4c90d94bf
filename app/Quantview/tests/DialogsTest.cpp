/*
 * Drives the save-question, range, selection and colour dialogs without a person. Each test gives
 * a dialog its values first and then creates its window on a shared owner, since the controls are
 * expected to show what was set before. After that it puts text and check marks into the controls
 * and sends the WM_COMMAND messages a user's action would cause. Results are read from the
 * controls while the window exists, or from the getters and public members after IDOK, which
 * leaves the dialog object readable. The dialog's window is destroyed before the owner's goes in
 * TearDown.
 */
#include "app/Quantview/dialogs/DlgAskForSave.h"
#include "app/Quantview/dialogs/DlgToolsColors.h"
#include "app/Quantview/dialogs/RangeDialogs.h"

#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"

#include <gtest/gtest.h>

namespace {

using namespace VEXA::PEAKORA;
namespace ui = platform::ui;

// WM_COMMAND carries the control id in the low 16 bits and the notification code above them: id 5
// with code 2 gives 0x20005. An id wider than 16 bits would run into the code.
constexpr ui::WPARAM Command(int id, ui::UINT code = ui::BN_CLICKED) {
    return static_cast<ui::WPARAM>(static_cast<ui::UINT>(id) | (code << 16));
}

class DialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::InitUi();
        // A fatal failure here keeps the test body from running, so the tests use the owner
        // without checking it.
        ASSERT_TRUE(owner.CreateEx(0, nullptr, "Owner", ui::WS_OVERLAPPEDWINDOW,
                                   ui::CRect{0, 0, 500, 400}, nullptr, 0));
    }
    void TearDown() override { owner.DestroyWindow(); }

    // False also when the dialog has no control with this id.
    static bool Enabled(ui::CWnd& dialog, int id) {
        ui::CWnd* control = dialog.GetDlgItem(id);
        return control && control->IsWindowEnabled();
    }
    // For check boxes: the mark is flipped first, because the command message alone does not
    // change it and the handler would see the old state. Two clicks restore the start state. The
    // control has to exist; push buttons get their command directly instead.
    static void Click(ui::CWnd& dialog, int id) {
        ui::CWnd* button = dialog.GetDlgItem(id);
        button->SendMessage(ui::BM_SETCHECK,
                            button->SendMessage(ui::BM_GETCHECK, 0, 0) == ui::BST_CHECKED
                                ? ui::BST_UNCHECKED
                                : ui::BST_CHECKED,
                            0);
        dialog.SendMessage(ui::WM_COMMAND, Command(id), 0);
    }
    // The text goes in before EN_CHANGE, so the handler that enables or disables OK judges the new
    // content.
    static void Type(ui::CWnd& dialog, int id, const char* text) {
        dialog.SetDlgItemText(id, text);
        dialog.SendMessage(ui::WM_COMMAND, Command(id, ui::EN_CHANGE), 0);
    }

    ui::CWnd owner;
};

TEST_F(DialogsTest, SaveQuestionEnablesTheToAllButtonsOnlyWhenAsked) {
    // Both settings run on a fresh dialog, so the to-all buttons are shown to follow the flag
    // rather than to have one fixed state.
    for (bool all : {false, true}) {
        CDlgAskForSave dialog(&owner);
        dialog.SetText(AskForSaveText("run1"));
        dialog.SetAllButtons(all);
        ASSERT_TRUE(dialog.Create(CDlgAskForSave::IDD, &owner));
        EXPECT_EQ(dialog.GetDlgItemText(CDlgAskForSave::IDC_TEXT),
                  "The analysis 'run1' has been processed.\n\nDo you want to save the current "
                  "state of processing "
                  "including the embedded method?");
        EXPECT_TRUE(Enabled(dialog, ui::IDYES));
        EXPECT_TRUE(Enabled(dialog, ui::IDNO));
        EXPECT_TRUE(Enabled(dialog, ui::IDCANCEL));
        EXPECT_EQ(Enabled(dialog, CDlgAskForSave::IDYESTOALL), all);
        EXPECT_EQ(Enabled(dialog, CDlgAskForSave::IDNOTOALL), all);
        dialog.DestroyWindow();
    }
    EXPECT_EQ(AskForSaveText("100%s d"), AskForSaveText("100%s d")); // a name is no format
    EXPECT_NE(AskForSaveText("100%s d").find("'100%s d'"), std::string::npos);
}

TEST_F(DialogsTest, DisplayRangeShowsRoundedValuesAndChecksOK) {
    CDlgSetRange dialog(&owner);
    // 1/8 is exact in binary and lies midway between 0.12 and 0.13, so the expected 0.13 pins the
    // rounding of ties upwards; rounding to even would give 0.12.
    dialog.SetXRange(1.0 / 8.0, 2.0);
    double min = 0, max = 0;
    EXPECT_TRUE(dialog.GetXRange(min, max));
    EXPECT_DOUBLE_EQ(min, 0.13);
    // No Y range was set, which the getter reports by its return value; min and max are not looked
    // at here.
    EXPECT_FALSE(dialog.GetYRange(min, max));
    ASSERT_TRUE(dialog.Create(CDlgSetRange::IDD, &owner));
    EXPECT_EQ(dialog.GetDlgItemText(CDlgSetRange::IDC_XMIN), "0.13");
    EXPECT_EQ(dialog.GetDlgItemText(CDlgSetRange::IDC_XMAX), "2");
    EXPECT_EQ(dialog.GetDlgItemText(CDlgSetRange::IDC_YMIN), "");
    // Y is empty at both ends and does not block OK: a range may be missing as a whole, but not by
    // half, as the next step shows.
    EXPECT_TRUE(Enabled(dialog, ui::IDOK));
    Type(dialog, CDlgSetRange::IDC_XMIN, ""); // one end missing of a given range
    EXPECT_FALSE(Enabled(dialog, ui::IDOK));
    Type(dialog, CDlgSetRange::IDC_XMIN, "2");
    EXPECT_FALSE(Enabled(dialog, ui::IDOK)); // minimum equal to maximum
    // The fields still hold 2 and 2, which blocked OK a moment ago. With automatic scaling on they
    // no longer count, and they are disabled as well.
    Click(dialog, CDlgSetRange::IDC_XAUTO);
    EXPECT_TRUE(Enabled(dialog, ui::IDOK));
    EXPECT_FALSE(Enabled(dialog, CDlgSetRange::IDC_XMIN));
    // The second click turns automatic scaling off again, so 1.5 to 2 is checked as a range and
    // handed back after OK.
    Click(dialog, CDlgSetRange::IDC_XAUTO);
    Type(dialog, CDlgSetRange::IDC_XMIN, "1.5");
    EXPECT_TRUE(Enabled(dialog, ui::IDOK));
    dialog.SendMessage(ui::WM_COMMAND, Command(ui::IDOK), 0);
    EXPECT_TRUE(dialog.GetXRange(min, max));
    EXPECT_EQ(min, 1.5);
    EXPECT_EQ(max, 2.0);
    EXPECT_FALSE(dialog.GetYRange(min, max)); // left empty
    dialog.DestroyWindow();
}

TEST_F(DialogsTest, UneditedFieldsGiveBackTheirValues) {
    CDlgSetRange dialog(&owner);
    dialog.SetXRange(1234.56789, 2345.6789);
    dialog.SetYRange(0.001, 10.0);
    ASSERT_TRUE(dialog.Create(CDlgSetRange::IDD, &owner));
    // Just one of the four fields is edited. OK has to parse that one and keep the stored numbers
    // for the rest; reading back the rounded text would turn the Y minimum 0.001 into 0. Exact
    // comparison is right because the values are stored, not computed.
    Type(dialog, CDlgSetRange::IDC_XMAX, "3000");
    dialog.SendMessage(ui::WM_COMMAND, Command(ui::IDOK), 0);
    double min = 0, max = 0;
    ASSERT_TRUE(dialog.GetXRange(min, max));
    EXPECT_EQ(min, 1234.56789);
    EXPECT_EQ(max, 3000.0);
    ASSERT_TRUE(dialog.GetYRange(min, max));
    EXPECT_EQ(min, 0.001); // shown as "0", returned as set
    dialog.DestroyWindow();
}

TEST_F(DialogsTest, SelectionClearGivesZeroRangesWithTheirFlags) {
    // A null typedMin leaves the fields empty after Clear. The second case types a new X range
    // after it, so X becomes 500 to 700 while Y stays at zero and m_bCleared stays set.
    struct Case {
        const char* typedMin;
        const char* typedMax;
        double xMin, xMax;
    } cases[] = {{nullptr, nullptr, 0.0, 0.0}, {"500", "700", 500.0, 700.0}};
    for (const Case& c : cases) {
        CDlgSetSelection dialog(&owner);
        dialog.SetXRange(100.0, 200.0);
        dialog.SetYRange(5.0, 50.0);
        // Set before Create, so the Y fields start enabled; the dialog at the end of this test
        // starts without it and has them disabled.
        dialog.m_bBoxSelection = true;
        ASSERT_TRUE(dialog.Create(CDlgSetSelection::IDD, &owner));
        EXPECT_TRUE(Enabled(dialog, CDlgSetSelection::IDC_YMIN));
        dialog.SendMessage(ui::WM_COMMAND, Command(CDlgSetSelection::IDC_CLEAR), 0);
        EXPECT_EQ(dialog.GetDlgItemText(CDlgSetSelection::IDC_XMIN), "");
        if (c.typedMin) {
            Type(dialog, CDlgSetSelection::IDC_XMIN, c.typedMin);
            Type(dialog, CDlgSetSelection::IDC_XMAX, c.typedMax);
        }
        dialog.SendMessage(ui::WM_COMMAND, Command(ui::IDOK), 0);
        // Starting at -1 proves that the getters wrote the zeros.
        double min = -1, max = -1;
        // True even with empty fields: a cleared selection is a given range of 0 to 0, unlike an
        // empty range in CDlgSetRange, for which the getter returns false.
        EXPECT_TRUE(dialog.GetXRange(min, max));
        EXPECT_EQ(min, c.xMin);
        EXPECT_EQ(max, c.xMax);
        EXPECT_TRUE(dialog.GetYRange(min, max));
        EXPECT_EQ(min, 0.0);
        EXPECT_EQ(max, 0.0);
        EXPECT_TRUE(dialog.m_bCleared);
        dialog.DestroyWindow();
    }
    CDlgSetSelection dialog(&owner);
    ASSERT_TRUE(dialog.Create(CDlgSetSelection::IDD, &owner));
    EXPECT_FALSE(Enabled(dialog, CDlgSetSelection::IDC_YMIN)); // range mode
    Click(dialog, CDlgSetSelection::IDC_BOXTYPE);
    EXPECT_TRUE(dialog.m_bBoxSelection);
    EXPECT_TRUE(Enabled(dialog, CDlgSetSelection::IDC_YMAX));
    dialog.DestroyWindow();
}

TEST_F(DialogsTest, ColoursEditTheSelectedElementAndResetToTheDefaults) {
    CDlgToolsColors dialog(0, 0, &owner);
    // The index in m_Colors is the row in the list. The first two entries differ in each
    // component, so a mixed-up row or channel would show.
    dialog.m_Colors = {ui::RGB(1, 2, 3), ui::RGB(10, 20, 30), ui::RGB(9, 9, 9), ui::RGB(7, 7, 7),
                       ui::RGB(0, 0, 0)};
    ASSERT_TRUE(dialog.Create(CDlgToolsColors::IDD, &owner));
    auto* list = ui::GetDlgItemAs<ui::CListBox>(&dialog, CDlgToolsColors::IDC_ELEMENTS);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->GetCount(), 5);
    std::string name;
    list->GetText(4, name);
    EXPECT_EQ(name, "Mass Spectrum View Background");
    EXPECT_EQ(list->GetCurSel(), 0);
    EXPECT_EQ(dialog.GetDlgItemText(CDlgToolsColors::IDC_BLUE), "3");
    // SetCurSel sends no notification, so LBN_SELCHANGE follows by hand to make the dialog load
    // row 1 into its fields.
    list->SetCurSel(1);
    dialog.SendMessage(ui::WM_COMMAND, Command(CDlgToolsColors::IDC_ELEMENTS, ui::LBN_SELCHANGE),
                       0);
    EXPECT_EQ(dialog.GetCurrentColor(), ui::RGB(10, 20, 30));
    // 300 - 256 = 44; green and blue keep their 20 and 30, and row 0 must stay untouched.
    Type(dialog, CDlgToolsColors::IDC_RED, "300"); // the low byte: 44
    dialog.SendMessage(ui::WM_COMMAND, Command(ui::IDOK), 0);
    EXPECT_EQ(dialog.m_Colors[1], ui::RGB(300 & 0xFF, 20, 30));
    EXPECT_EQ(dialog.m_Colors[0], ui::RGB(1, 2, 3));
    dialog.DestroyWindow();

    CDlgToolsColors reset(0, 0, &owner);
    ASSERT_TRUE(reset.Create(CDlgToolsColors::IDD, &owner));
    // Reset is followed by OK before m_Colors is read. The last of the five defaults, white,
    // belongs to the mass spectrum background, row 4 of the list.
    reset.SendMessage(ui::WM_COMMAND, Command(CDlgToolsColors::IDC_RESET), 0);
    reset.SendMessage(ui::WM_COMMAND, Command(ui::IDOK), 0);
    const std::array<ui::COLORREF, 5> expected{ui::RGB(0, 0, 0), ui::RGB(0, 0, 0),
                                               ui::RGB(0, 0, 255), ui::RGB(0, 0, 0),
                                               ui::RGB(255, 255, 255)};
    EXPECT_EQ(reset.m_Colors, expected); // black, black, blue, black, white
    reset.DestroyWindow();
}

} // namespace
