// Clipboard data objects, the paste-special dialog and menus in columns.
#include "platform/ui/PasteSpecial.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/OleData.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGridLayout>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QWidgetAction>

using namespace platform::ui;

namespace {

// Registered on first use (not during static start-up, before the registry of formats).
UINT One() {
    // Asking again under the same name gives the same id, so no copy of it needs to be kept.
    return RegisterClipboardFormat("Paste Test One");
}
UINT Two() {
    return RegisterClipboardFormat("Paste Test Two");
}
UINT Three() {
    return RegisterClipboardFormat("Paste Test Three");
}

void OfferOneAndThree() {
    // The source is local and gone when this function returns, so the clipboard has to hold the
    // data without it.
    COleDataSource source;
    source.CacheGlobalData(One(), {1, 2, 3});
    source.CacheGlobalData(Three(), {1, 2, 3});
    source.CacheGlobalData(One(), {4, 5}); // replaces the first block
    // The replaced format keeps its place and is not listed twice.
    EXPECT_EQ(source.GetFormats(), (std::vector<UINT>{One(), Three()}));
    ASSERT_TRUE(source.SetClipboard());
}

TEST(OleData, TheSourcePutsEveryFormatAndTheObjectReadsThemAsFiles) {
    InitUi();
    OfferOneAndThree();
    COleDataObject data;
    ASSERT_TRUE(data.AttachClipboard());
    EXPECT_TRUE(data.IsDataAvailable(One()));
    EXPECT_FALSE(data.IsDataAvailable(Two()));
    std::unique_ptr<platform::framework::CMemFile> file = data.GetFileData(One());
    ASSERT_TRUE(file);
    uint8_t bytes[4] = {};
    // Four bytes are asked for and two come back, the length of the block that replaced the first
    // one.
    EXPECT_EQ(file->Read(bytes, 4), 2u);
    EXPECT_EQ(bytes[0], 4);
    EXPECT_EQ(bytes[1], 5);
    EXPECT_FALSE(data.GetFileData(Two()));
}

TEST(PasteSpecial, ListsTheOfferedFormatsTheClipboardHoldsAndGivesTheChosenOne) {
    InitUi();
    OfferOneAndThree();
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "Owner", WS_OVERLAPPEDWINDOW, CRect{0, 0, 300, 200},
                               nullptr, 0));
    COlePasteSpecialDialog dialog(PSF_SELECTPASTE, nullptr, &owner);
    // The part before the newline is the name in the list; the part after it completes the result
    // text.
    dialog.AddFormat(One(), "One\nthe first");
    dialog.AddFormat(Two(), "Two\nthe second");
    dialog.AddFormat(Three(), "Three\nthe third");
    // Two was added to the dialog but is not on the clipboard, so it is left out.
    EXPECT_EQ(dialog.GetListedNames(), (std::vector<std::string>{"One", "Three"}));

    // As a person sees it: the list, the result text of the entry, OK.
    ASSERT_TRUE(dialog.Create(COlePasteSpecialDialog::IDD, &owner));
    auto* list = GetDlgItemAs<CListBox>(&dialog, COlePasteSpecialDialog::IDC_LIST);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->GetCount(), 2);
    std::string text;
    list->GetText(1, text);
    EXPECT_EQ(text, "Three");
    // The first entry is selected from the start, so its text is there before anything is chosen.
    EXPECT_EQ(dialog.GetDlgItemText(COlePasteSpecialDialog::IDC_RESULT),
              "Inserts the contents of the clipboard as the first.");
    EXPECT_TRUE(dialog.GetDlgItem(IDOK)->IsWindowEnabled());
    list->SetCurSel(1);
    // Setting the selection from code sends no notification, so the test sends the one the list
    // would: the control id in the low 16 bits, the notification code in the high ones.
    dialog.SendMessage(
        WM_COMMAND, static_cast<WPARAM>(COlePasteSpecialDialog::IDC_LIST | (LBN_SELCHANGE << 16)),
        0);
    EXPECT_EQ(dialog.GetDlgItemText(COlePasteSpecialDialog::IDC_RESULT),
              "Inserts the contents of the clipboard as the third.");
    dialog.SendMessage(WM_COMMAND, IDOK, 0);
    EXPECT_EQ(dialog.GetSelectedFormat(), Three());
    dialog.DestroyWindow();

    // Headless: the names as the initial value, the answer by name.
    Headless::Enable(true);
    // The counts of shown dialogs below start from an empty record.
    Headless::Clear();
    COlePasteSpecialDialog scripted(PSF_SELECTPASTE, nullptr, &owner);
    scripted.AddFormat(One(), "One\nthe first");
    scripted.AddFormat(Three(), "Three\nthe third");
    Headless::PushDialogAnswer(IDOK, "Three");
    EXPECT_EQ(scripted.DoModal(), IDOK);
    EXPECT_EQ(scripted.GetSelectedFormat(), Three());
    Headless::PushDialogAnswer(IDCANCEL);
    EXPECT_EQ(scripted.DoModal(), IDCANCEL);
    // A cancelled run must not leave the format chosen in the run before.
    EXPECT_EQ(scripted.GetSelectedFormat(), 0u);
    ASSERT_EQ(Headless::ShownDialogs().size(), 2u);
    EXPECT_EQ(Headless::ShownDialogs()[0].initial, "One\nThree");
    COlePasteSpecialDialog nothing(PSF_SELECTPASTE, nullptr, &owner);
    nothing.AddFormat(Two(), "Two\nthe second");
    EXPECT_EQ(nothing.DoModal(), IDCANCEL) << "nothing to paste: no dialog";
    EXPECT_EQ(Headless::ShownDialogs().size(), 2u);
    Headless::Enable(false);
    owner.DestroyWindow();
}

// Owner-drawn swatches in columns of two, handed to a menu as its pop-up.
struct Swatches : CMenu {
    void MeasureItem(MEASUREITEMSTRUCT* mis) override {
        mis->itemWidth = 6;
        mis->itemHeight = 12;
    }
    void DrawItem(DRAWITEMSTRUCT* dis) override {
        // The item data carries the colour itself, as put there when the item was appended.
        dis->pDC->FillSolidRect(dis->rcItem, static_cast<COLORREF>(dis->itemData));
        ++painted;
    }
    int painted = 0;
};

TEST(MenuColumns, BreaksStartColumnsAndAHandedOverPopUpKeepsDrawing) {
    InitUi();
    auto swatches = std::make_unique<Swatches>();
    ASSERT_TRUE(swatches->CreatePopupMenu());
    // Items 2 and 4 start a new column, so the five items lie as 0 and 1, 2 and 3, and 4 alone:
    // three columns, two rows. For an owner-drawn item the text argument is its data, here the
    // colour cast to a pointer.
    for (UINT i = 0; i < 5; ++i)
        swatches->AppendMenu(
            MF_OWNERDRAW | (i % 2 == 0 && i > 0 ? MF_MENUBREAK : 0), 700 + i,
            reinterpret_cast<const char*>(static_cast<uintptr_t>(RGB(0, 0, 50 * i))));
    // Taken before the move, after which the unique_ptr is empty; it stays good for as long as the
    // menu owns the pop-up.
    Swatches* kept = swatches.get();
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    menu.AppendMenu(MF_STRING, 600, "&First");
    ASSERT_TRUE(menu.InsertPopup(1, MF_BYPOSITION, std::move(swatches), "Set &Color"));
    ASSERT_EQ(menu.GetSubMenu(1), kept);
    EXPECT_EQ(menu.GetMenuString(1, MF_BYPOSITION), "Set &Color");

    CWnd owner;
    ASSERT_TRUE(
        owner.CreateEx(0, nullptr, "o", WS_OVERLAPPEDWINDOW, CRect{0, 0, 100, 100}, nullptr, 0));
    owner.ShowWindow(SW_SHOW);
    int columns = 0, rows = 0;
    QSize cell;
    // TrackPopupMenu blocks until a choice is made, so the look at the open pop-up and the click
    // come from a timer served by its loop.
    QTimer::singleShot(50, [&] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(popup, nullptr);
        auto actions = popup->actions();
        // The columns are one grid widget inside a single action, not one action for each item.
        ASSERT_EQ(actions.size(), 1);
        QWidget* grid = static_cast<QWidgetAction*>(actions[0])->defaultWidget();
        auto* layout = qobject_cast<QGridLayout*>(grid->layout());
        ASSERT_NE(layout, nullptr);
        columns = layout->columnCount();
        rows = layout->rowCount();
        // Row 0 of the third column holds the fifth item, whose id is 700 + 4.
        QWidget* last = layout->itemAtPosition(0, 2)->widget();
        // Copied while the pop-up is open, for the checks after it has closed.
        cell = layout->itemAtPosition(0, 0)->widget()->sizeHint();
        QTest::mouseClick(last, Qt::LeftButton);
    });
    // With TPM_RETURNCMD the chosen id is the return value, which ties the click to item 704.
    EXPECT_EQ(kept->TrackPopupMenu(TPM_RETURNCMD, 10, 10, &owner), 704u);
    EXPECT_EQ(columns, 3);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(cell.height(), 12);
    EXPECT_GT(cell.width(), 6) << "a check mark's width comes on top, as in the window system";
    EXPECT_GT(kept->painted, 0);
    owner.DestroyWindow();
}

} // namespace
