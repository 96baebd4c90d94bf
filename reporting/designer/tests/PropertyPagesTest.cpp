// The property list box by a table of cases (choices, colours, booleans, editors placed on
// their rows, the divider), and the designer's pages on their own: the selection tree, the
// validation of numbers, and the table columns' ids for repeated titles.
#include "reporting/designer/CompPropPages.h"
#include "reporting/designer/PropertyListBox.h"

#include "platform/fs/FileSystem.h"
#include "platform/gdi/DC.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/PaintDC.h"
#include "platform/ui/Resource.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <array>

using namespace VEXA::LAYOUTSMITH;
using namespace platform::ui;
using VEXA::REPORT::CPropertyItem;

namespace {

CPropertyItem Item(const std::string& name, int kind, const std::string& value,
                   const std::string& extra = "") {
    CPropertyItem item;
    item.id = 1;
    item.name = name;
    item.kind = kind;
    item.value = value;
    item.extra = extra;
    return item;
}

LPARAM At(CPoint p) {
    return MAKELPARAM(p.x, p.y);
}

// The "Properties" page in a modeless sheet of its own, on a record of items.
class PropertiesPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        LoadPageResources();
        Headless::Clear();
    }
    void Open(const CPropertyItemArray& items) {
        record.state = 1;
        record.items = items;
        page.SetRecord(&record);
        sheet.AddPage(&page);
        ASSERT_TRUE(sheet.Create());
        sheet.MoveWindow(20, 20, 420, 320);
    }
    // A release on the value cell of a row: the row becomes current, its editor opens.
    void ReleaseOn(int row) {
        CRect r;
        ASSERT_NE(box().GetItemRect(row, &r), LB_ERR);
        box().SendMessage(WM_LBUTTONUP, 0, At({box().GetDivider() + 20, r.top + r.Height() / 2}));
    }
    CPropertyListBox& box() { return page.GetListBox(); }
    const CPropertyItem& item(int i) { return page.GetItems()[static_cast<size_t>(i)]; }
    // Where an editor stands, in the box's item-area coordinates, against the row.
    void ExpectOnRow(CWnd* editor, int row) {
        ASSERT_NE(editor, nullptr);
        EXPECT_TRUE(editor->IsWindowVisible());
        CRect e, r, client, area;
        editor->GetWindowRect(&e);
        box().ScreenToClient(&e);
        box().GetClientRect(&client);
        box().GetItemAreaRect(&area);
        const int frame = (client.Height() - area.Height()) / 2;
        box().GetItemRect(row, &r);
        EXPECT_EQ(e.top - frame >= r.top && e.top - frame <= r.top + 2, true)
            << e.top << " row " << r.top;
        EXPECT_GE(e.left - frame, box().GetDivider());
        EXPECT_LE(e.right - frame, r.right);
    }

    CPPPropertiesData record;
    CPPProperties page;
    CPropertySheet sheet{"Properties"};
};

} // namespace

TEST(PropertyListBoxValues, ChoicesColoursAndFolders) {
    struct Choices {
        const char* extra;
        std::vector<std::string> entries;
    };
    const Choices choices[] = {{"Overlaid|Stacked|List|", {"Overlaid", "Stacked", "List"}},
                               {"Overlaid|Stacked", {"Overlaid"}},
                               {"|x|", {"", "x"}},
                               {"", {}}};
    for (const Choices& c : choices)
        EXPECT_EQ(SplitChoices(c.extra), c.entries) << c.extra;
    struct Colour {
        const char* value;
        COLORREF colour;
    };
    const Colour colours[] = {{"RGB(255,0,128)", RGB(255, 0, 128)},
                              {"RGB(1,2,3)", RGB(1, 2, 3)},
                              {"blue", 0},
                              {"", 0},
                              {"RGB(7", 0}}; // no comma: no colour can be read
    for (const Colour& c : colours)
        EXPECT_EQ(ParseRgbValue(c.value), c.colour) << c.value;
    EXPECT_EQ(FolderOfValue("C:\\Images\\logo.gif"), "C:\\Images");
    EXPECT_EQ(FolderOfValue("logo.gif"), "");
}

TEST_F(PropertiesPageTest, EachKindOpensItsEditorOnItsRowAndWritesTheItem) {
    Open({Item("Mode", 0, "Stacked", "Overlaid|Stacked|List|"), Item("Title", 1, "Peaks"),
          Item("Legend", 5, "TRUE", "true|false|"), Item("Colour", 2, "RGB(255,0,128)"),
          Item("Style", 0, "Other", "Overlaid|Stacked|List|"), Item("Face", 3, "Arial")});
    ASSERT_EQ(box().GetCount(), 6);
    EXPECT_TRUE(page.IsWindowEnabled());

    // Kind 0: three entries, the value's own selected; picking one writes it.
    ReleaseOn(0);
    EXPECT_EQ(box().GetCurrentRow(), 0);
    CComboBox* combo = box().GetCombo();
    ExpectOnRow(combo, 0);
    ASSERT_EQ(combo->GetCount(), 3);
    EXPECT_EQ(combo->GetCurSel(), 1);
    combo->SetCurSel(2);
    box().SendMessage(WM_COMMAND, MAKEWPARAM(kComboEditor, CBN_SELCHANGE),
                      reinterpret_cast<LPARAM>(combo->m_hWnd));
    EXPECT_EQ(item(0).value, "List");

    // A value not among the choices: the first entry shows, the value stays.
    ReleaseOn(4);
    EXPECT_EQ(box().GetCombo()->GetCurSel(), 0);
    EXPECT_EQ(item(4).value, "Other");

    // Kind 1: the edit, 3 pixels less tall than the row; every change is written.
    ReleaseOn(1);
    ExpectOnRow(box().GetEdit(), 1);
    CRect e;
    box().GetEdit()->GetWindowRect(&e);
    EXPECT_EQ(e.Height(), CPropertyListBox::kRowHeight - 3);
    EXPECT_EQ(box().GetEdit()->GetWindowText(), "Peaks");
    box().GetEdit()->SetWindowText("Masses");
    EXPECT_EQ(item(1).value, "Masses");

    // Kind 5: "TRUE" shows ticked; one click writes "false".
    ReleaseOn(2);
    CButton* check = box().GetCheck();
    ExpectOnRow(check, 2);
    check->GetWindowRect(&e);
    EXPECT_EQ(e.Width(), 15);
    EXPECT_EQ(check->GetCheck(), BST_CHECKED);
    check->Click();
    EXPECT_EQ(item(2).value, "false");
    box().GetEdit()->SendMessage(WM_KILLFOCUS);
    EXPECT_FALSE(box().GetEdit()->IsWindowVisible()) << "the edit goes when it loses the focus";

    // Kind 2: the "..." button at the right end opens the colour dialog on the value's colour.
    ReleaseOn(3);
    CButton* button = box().GetButton();
    ExpectOnRow(button, 3);
    button->GetWindowRect(&e);
    EXPECT_EQ(e.Width(), 25);
    EXPECT_FALSE(check->IsWindowVisible());
    Headless::PushDialogAnswer(IDOK, "#102030");
    button->Click();
    ASSERT_EQ(Headless::ShownDialogs().size(), 1u);
    EXPECT_EQ(Headless::ShownDialogs()[0].initial, "#FF0080");
    EXPECT_EQ(item(3).value, "RGB(16,32,48)");

    // Kind 3: the font dialog's face; cancelled dialogs change nothing.
    ReleaseOn(5);
    Headless::PushDialogAnswer(IDCANCEL);
    box().GetButton()->Click();
    EXPECT_EQ(item(5).value, "Arial");
    Headless::PushDialogAnswer(IDOK, "Courier New,10");
    box().GetButton()->Click();
    EXPECT_EQ(item(5).value, "Courier New");

    // The page hands back its edited copy.
    CPPPropertiesData out;
    out.state = 7;
    ASSERT_TRUE(page.GetPageData(out));
    EXPECT_EQ(out.state, 7) << "no change tracking";
    ASSERT_EQ(out.items.size(), 6u);
    EXPECT_EQ(out.items[0].value, "List");
    EXPECT_EQ(record.items[0].value, "Stacked") << "the record is the sheet's until read out";
}

TEST_F(PropertiesPageTest, TheDividerDragsAndStaysInsideTheBox) {
    Open({Item("Mode", 0, "Stacked", "Overlaid|Stacked|List|"), Item("Title", 1, "Peaks")});
    box().UpdateWindow();
    CRect area;
    box().GetItemAreaRect(&area);
    ReleaseOn(1); // places the divider at half the width when nothing was drawn yet
    const int half = box().GetDivider();
    EXPECT_NEAR(half, area.Width() / 2, 1);
    EXPECT_TRUE(box().GetEdit()->IsWindowVisible());

    // A press beside the divider (within 5 pixels) starts the drag and hides the editor.
    box().SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At({half + 5, 5}));
    EXPECT_TRUE(box().IsDragging());
    EXPECT_FALSE(box().GetEdit()->IsWindowVisible());
    box().SendMessage(WM_MOUSEMOVE, MK_LBUTTON, At({-40, 5}));
    box().SendMessage(WM_LBUTTONUP, 0, At({-40, 5}));
    EXPECT_FALSE(box().IsDragging());
    EXPECT_EQ(box().GetDivider(), 10);
    box().SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At({12, 5}));
    box().SendMessage(WM_LBUTTONUP, 0, At({area.right + 50, 5}));
    EXPECT_EQ(box().GetDivider(), area.right - 10);

    // A press 6 pixels away is no drag; the release there makes the row current.
    box().SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At({area.right - 16, 25}));
    EXPECT_FALSE(box().IsDragging());
    box().SendMessage(WM_LBUTTONUP, 0, At({area.right - 16, 25}));
    EXPECT_EQ(box().GetCurrentRow(), 1);
    EXPECT_EQ(box().GetCurSel(), 1);
}

TEST_F(PropertiesPageTest, TickedAndEmptyBoxesAreDrawnInTheValueCell) {
    Open({Item("On", 5, "TRUE", "true|false|"), Item("Off", 5, "false", "true|false|")});
    sheet.ShowWindow(SW_SHOW);
    suite::test::TempDir dir;
    const std::string path = dir / "rows.png";
    ASSERT_TRUE(RenderWindowToPng(&sheet, path));
    std::string bytes;
    ASSERT_TRUE(platform::fs::ReadFile(path, bytes));
    platform::gdi::CBitmap picture;
    ASSERT_TRUE(picture.LoadImageBytes({bytes.begin(), bytes.end()}));
    CRect sheetRect, client, area;
    sheet.GetWindowRect(&sheetRect);
    box().GetClientRect(&client);
    box().GetItemAreaRect(&area);
    const int frame = (client.Height() - area.Height()) / 2;
    // The tick's left stroke of image 2 lies 6 pixels right of the divider, 9 below the top.
    auto pixel = [&](int row) {
        CRect r;
        box().GetItemRect(row, &r);
        CPoint p{box().GetDivider() + 1 + 5 + frame, r.top + 1 + 8 + frame};
        box().ClientToScreen(&p);
        return picture.GetPixel(p.x - sheetRect.left, p.y - sheetRect.top);
    };
    EXPECT_EQ(pixel(0), RGB(0, 0, 0)) << "TRUE is drawn ticked";
    EXPECT_EQ(pixel(1), RGB(255, 255, 255)) << "false is drawn as an empty box";
}

namespace {

// The "Selection" page in a modeless sheet of its own.
class SelectionPageTest : public ::testing::Test {
protected:
    void SetUp() override { LoadPageResources(); }
    using Triple = std::array<const char*, 3>;
    void Open(const std::vector<Triple>& items, const std::vector<Triple>& chosen, bool multi,
              bool offer = true) {
        for (const Triple& t : items)
            for (size_t k = 0; k < 3; ++k)
                record.items[k].push_back(t[k]);
        for (const Triple& t : chosen)
            for (size_t k = 0; k < 3; ++k)
                record.chosen[k].push_back(t[k]);
        record.multiSelection = multi ? 1 : 0;
        record.offerNameValue = offer ? 1 : 0;
        record.nameOrValue = 1;
        record.state = 1;
        page.SetRecord(&record);
        sheet.AddPage(&page);
        ASSERT_TRUE(sheet.Create());
    }
    CTreeCtrl& tree() { return page.GetTree(); }
    HTREEITEM item(size_t i) { return page.GetItemHandles().at(i); }
    bool ticked(size_t i) { return page.IsChecked(item(i)); }
    UINT overlay(size_t group) {
        return tree().GetItemState(page.GetGroupHandles().at(group), TVIS_OVERLAYMASK) >> 8;
    }
    // A press on the item's check box, where the tree's hit test finds it.
    void ClickBox(size_t i) {
        CRect label;
        ASSERT_TRUE(tree().GetItemRect(item(i), &label, TRUE));
        const int y = label.top + label.Height() / 2;
        for (int x = 0; x < label.left; ++x) {
            UINT flags = 0;
            if (tree().HitTest({x, y}, &flags) == item(i) && flags == TVHT_ONITEMSTATEICON) {
                tree().SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At({x, y}));
                tree().SendMessage(WM_LBUTTONUP, 0, At({x, y}));
                return;
            }
        }
        FAIL() << "no check box found for item " << i;
    }

    CPPSelectionData record;
    CPPSelection page;
    CPropertySheet sheet{"Selection"};
};

} // namespace

TEST_F(SelectionPageTest, GroupsByFirstSeenTextAndTicksEveryEqualTriple) {
    Open({{"m", "Mass", "Peaks"},
          {"f", "File", "Info"},
          {"i", "Intensity", "Peaks"},
          {"x", "Loose", ""},
          {"m", "Mass", "Peaks"},
          {"M", "Mass", "Peaks"}},
         {{"m", "Mass", "Peaks"}}, true);
    ASSERT_EQ(page.GetGroupHandles().size(), 3u);
    std::vector<std::string> groups;
    for (HTREEITEM g : page.GetGroupHandles())
        groups.push_back(tree().GetItemText(g));
    EXPECT_EQ(groups, (std::vector<std::string>{"Peaks", "Info", ""}))
        << "an empty group text is a group";
    EXPECT_EQ(tree().GetParentItem(item(2)), page.GetGroupHandles()[0]);
    EXPECT_EQ(tree().GetItemText(item(2)), "Intensity");
    EXPECT_TRUE(ticked(0));
    EXPECT_TRUE(ticked(4)) << "the same three texts";
    EXPECT_FALSE(ticked(5)) << "the name differs in case";
    EXPECT_FALSE(ticked(1));
    EXPECT_EQ(overlay(0), 1u);
    EXPECT_EQ(overlay(1), 0u);
    EXPECT_TRUE(page.GetDlgItem(CPPSelection::kName)->IsWindowVisible());
    EXPECT_FALSE(page.IsChanged());

    // A tick in Info and one off in Peaks: read out grouped, groups in tree order.
    ClickBox(1);
    ClickBox(0);
    EXPECT_TRUE(page.IsChanged());
    EXPECT_EQ(overlay(1), 1u);
    CPPSelectionData out = record;
    ASSERT_TRUE(page.GetPageData(out));
    EXPECT_EQ(out.changed, 1);
    EXPECT_EQ(out.chosen[0], (std::vector<std::string>{"m", "f"}));
    EXPECT_EQ(out.chosen[2], (std::vector<std::string>{"Peaks", "Info"}));
    EXPECT_EQ(out.nameOrValue, 1);
}

TEST_F(SelectionPageTest, SingleChoiceKeepsOneTickAndTheRadioGoesWhenNotOffered) {
    Open({{"a", "A", "G"}, {"b", "B", "G"}, {"c", "C", "H"}}, {{"a", "A", "G"}}, false, false);
    EXPECT_FALSE(page.GetDlgItem(CPPSelection::kName)->IsWindowVisible());
    EXPECT_FALSE(page.GetDlgItem(CPPSelection::kValue)->IsWindowEnabled());
    ClickBox(1);
    EXPECT_FALSE(ticked(0)) << "the one ticked at the start is the current choice";
    EXPECT_TRUE(ticked(1));
    ClickBox(2);
    EXPECT_FALSE(ticked(1));
    EXPECT_TRUE(ticked(2));
    EXPECT_EQ(overlay(0), 0u) << "the group's last tick went";
    ClickBox(2);
    EXPECT_FALSE(ticked(2)) << "the current choice clicked again leaves none";
    ClickBox(0);
    EXPECT_TRUE(ticked(0));
    EXPECT_EQ(overlay(0), 1u);
    CPPSelectionData out = record;
    ASSERT_TRUE(page.GetPageData(out));
    EXPECT_EQ(out.chosen[0], (std::vector<std::string>{"a"}));
}

TEST(TableColumnsPage, EachTitleTakesTheFirstIdNotYetTaken) {
    const std::map<int32_t, std::string> titles{
        {10, "Mass"}, {11, "Mass"}, {12, "Area"}, {13, "Charge"}};
    EXPECT_EQ(AllTitles(titles), (std::vector<std::string>{"Mass", "Mass", "Area", "Charge"}));
    EXPECT_EQ(ShownTitles(titles, {12, 99, 11}), (std::vector<std::string>{"Area", "Mass"}))
        << "an id the map lacks is skipped";
    EXPECT_EQ(ShownIds(titles, {"Mass", "Area", "Mass"}), (std::vector<int32_t>{10, 12, 11}));
    EXPECT_EQ(ShownIds(titles, {"Mass", "Mass", "Mass", "mass", "Gone"}),
              (std::vector<int32_t>{10, 11}))
        << "titles beyond the ids, or matching none exactly, are dropped";
}
