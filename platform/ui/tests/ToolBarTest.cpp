// Toolbars: images in two sizes from toolbar resources, tooltips, the toolbar manager
// with its profile state and the customisation sheet.
#include "platform/ui/Application.h"
#include "platform/ui/Internals.h"
#include "platform/ui/ToolBarManager.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QLayout>
#include <QToolButton>
#include <QWidget>

using namespace platform::ui;
namespace gdi = platform::gdi;

namespace {

// Checks toolbars from their image strips up to the dialogs that customise them. Strips are
// painted in memory and registered under resource ids, from which a toolbar resource ties small
// and large images to commands. The fixture registers the shared resources once, and the manager
// tests build their bars from them through ManagedFrame. Changes then pass through the profile,
// the customisation sheet or the toolbars dialog and are read back from the bars. In button lists
// a 0 stands for a separator.
constexpr UINT kOpen = 31101, kSave = 31102, kPrint = 31103, kCopy = 31104, kPaste = 31105;

// Paints count cells side by side on light grey, each with a dark column at x = 3 whose blue rises
// by 40 per cell. For 16 x 15 and 4 cells the strip is 64 x 15, with columns at 3, 19, 35 and 51
// and blues of 0, 40, 80 and 120. The column leaves two rows free above and below, so a strip 4
// high gets none. Registering an id again replaces its image.
void RegisterStrip(UINT id, int w, int h, int count) {
    QImage img(w * count, h, QImage::Format_RGB32);
    img.fill(qRgb(192, 192, 192));
    for (int i = 0; i < count; ++i)
        for (int y = 2; y < h - 2; ++y)
            img.setPixel(i * w + 3, y, qRgb(0, 0, 40 * i));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "BMP");
    RegisterImageResource(id, reinterpret_cast<const uint8_t*>(bytes.constData()),
                          static_cast<size_t>(bytes.size()));
}

struct ToolBarTest : ::testing::Test {
    // Runs once before the first test of the suite, so the tests share these resources; a test
    // that registers images of its own uses another id.
    static void SetUpTestSuite() {
        RegisterStrip(31001, 16, 15, 4);
        RegisterStrip(31002, 32, 32, 4);
        // Images go to commands in order with the separator skipped: kOpen takes image 0, kSave 1,
        // kPrint 2 and kCopy 3. kPaste is left out, which makes it the command without an image.
        RegisterToolBarResource(31000,
                                ToolBarResource{31001, 31002, {kOpen, kSave, 0, kPrint, kCopy}});
        // In a raw string the \n stays two characters for the script reader to split on: prompt
        // before it, tip after it. kOpen has both, kSave only a prompt and the other commands no
        // string at all.
        LoadResourceScript(R"(
STRINGTABLE
31101 "Opens an analysis\nOpen"
31102 "Saves the analysis"
END
)");
    }
};

// A frame that answers the tooltip request of one command itself.
class TipFrame : public CFrameWnd {
public:
    BOOL OnNotify(WPARAM w, LPARAM l, LRESULT* r) override {
        auto* h = reinterpret_cast<NMHDR*>(l);
        if (h->code == TTN_NEEDTEXTA && h->idFrom == kPrint) {
            // The NMHDR is the first member of TOOLTIPTEXTA, so the same pointer serves for both.
            // The text goes into a fixed array, hence the bounded snprintf.
            auto* ttt = reinterpret_cast<TOOLTIPTEXTA*>(h);
            std::snprintf(ttt->szText, sizeof ttt->szText, "Print from the frame");
            *r = TRUE;
            return TRUE;
        }
        return CFrameWnd::OnNotify(w, l, r);
    }
};

} // namespace

// Decoded images are kept for the next window: a later registration of the id must show,
// and a caller's change to its copy must not reach the next caller.
TEST_F(ToolBarTest, ImagesFollowTheirLatestRegistration) {
    constexpr UINT kStrip = 31301;
    RegisterStrip(kStrip, 8, 8, 2);
    QImage first = detail::LoadBitmapImage(kStrip);
    EXPECT_EQ(first.size(), QSize(16, 8));
    // Pixel (0, 0) is strip background, so the next load must still give 192, 192, 192 there, not
    // the colour written into this copy.
    first.setPixel(0, 0, qRgb(1, 2, 3));
    EXPECT_EQ(detail::LoadBitmapImage(kStrip).pixel(0, 0), qRgb(192, 192, 192));
    RegisterStrip(kStrip, 16, 4, 3);
    // Three cells of 16 x 4 make 48 x 4; a kept image of the first registration would still say 16
    // x 8.
    EXPECT_EQ(detail::LoadBitmapImage(kStrip).size(), QSize(48, 4));
    EXPECT_TRUE(detail::LoadBitmapImage(31399).isNull()); // never registered
}

TEST_F(ToolBarTest, ButtonsTakeTheirImagesInBothSizes) {
    auto* frame = new TipFrame;
    ASSERT_TRUE(frame->CreateFrame("bars", WS_OVERLAPPEDWINDOW, CRect{0, 0, 600, 400}));
    CToolBar bar;
    ASSERT_TRUE(bar.Create(frame, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_TOOLTIPS, 0xE800));
    ASSERT_TRUE(bar.LoadToolBar(31000));
    EXPECT_EQ(bar.GetButtons(), (std::vector<UINT>{kOpen, kSave, 0, kPrint, kCopy}));
    EXPECT_FALSE(bar.LoadToolBar(31999));
    // A button is 7 pixels larger than its image both ways: 16 x 15 gives 23 x 22, and 32 x 32
    // gives 39 x 39 below.
    EXPECT_EQ(bar.GetButtonSize(), (CSize{23, 22}));
    CSize small = bar.CalcFixedLayout(TRUE, TRUE);
    bar.SetLargeButtons(TRUE);
    EXPECT_EQ(bar.GetImageSize(), (CSize{32, 32}));
    EXPECT_EQ(bar.GetButtonSize(), (CSize{39, 39}));
    CSize large = bar.CalcFixedLayout(TRUE, TRUE);
    // The height grows by 39 - 22 = 17. The width grows by 39 - 23 = 16 for each of the four
    // buttons, while the separator keeps its width.
    EXPECT_EQ(large.cy - small.cy, 17);
    EXPECT_EQ(large.cx - small.cx, 4 * 16);
    // A vertical bar is as wide as a button, its buttons one below the other.
    EXPECT_EQ(bar.CalcFixedLayout(TRUE, FALSE).cx, 39 + 4);
    frame->EnableDocking(CBRS_ALIGN_ANY);
    bar.EnableDocking(CBRS_ALIGN_ANY);
    frame->DockControlBar(&bar, AFX_IDW_DOCKBAR_LEFT);
    frame->ShowWindow(SW_SHOW);
    // Docking and showing leave layout work in the queue; it has to run before the bar's place on
    // screen is read.
    PumpMessages();
    EXPECT_EQ(bar.GetDockSite(), AFX_IDW_DOCKBAR_LEFT);
    CRect placed;
    bar.GetWindowRect(&placed);
    EXPECT_EQ(placed.Width(), 39 + 4);
    auto buttons = bar.GetQWidget()->findChildren<QToolButton*>();
    // Five entries give four tool buttons, since the separator is not a QToolButton.
    ASSERT_EQ(buttons.size(), 4);
    bar.GetQWidget()->layout()->activate();
    EXPECT_EQ(buttons[0]->x(), buttons[1]->x());
    EXPECT_GT(buttons[1]->y(), buttons[0]->y());

    // A command without an image in the resource still gets its button.
    UINT withPaste[] = {kPaste, kCopy};
    // Images belong to commands, not positions: kCopy keeps its image after moving to index 1,
    // while kPaste has none in the loaded strip.
    bar.SetButtons(withPaste, 2);
    EXPECT_FALSE(bar.HasButtonImage(kPaste));
    EXPECT_TRUE(bar.HasButtonImage(kCopy));
    EXPECT_EQ(bar.CommandToIndex(kCopy), 1);

    // Tooltips: the owner's answer first, then the second line of the string resource.
    EXPECT_EQ(bar.GetToolTipText(kPrint), "Print from the frame");
    EXPECT_EQ(bar.GetToolTipText(kOpen), "Open");
    EXPECT_EQ(bar.GetToolTipText(kSave), ""); // a prompt without tip
    bar.EnableToolTips(FALSE);
    EXPECT_EQ(bar.GetToolTipText(kOpen), "");
    // The bar is a local object inside a heap frame, so its window is closed before the frame's.
    bar.DestroyWindow();
    frame->DestroyWindow();
}

// A bitmap strip (a component server's, say) gives the buttons their images in button
// order, separators taking none; the bar keeps its copy after the bitmap is deleted, and a
// button past the end of the strip shows its text.
TEST_F(ToolBarTest, BitmapStripGivesButtonsTheirImagesInOrder) {
    auto* frame = new CFrameWnd;
    ASSERT_TRUE(frame->CreateFrame("strip", WS_OVERLAPPEDWINDOW, CRect{0, 0, 600, 400}));
    CToolBar bar;
    ASSERT_TRUE(bar.Create(frame, WS_CHILD | WS_VISIBLE | CBRS_TOP, 0xE800));
    EXPECT_FALSE(bar.SetBitmap(nullptr));
    {
        // Two images: a dark blue and a dark red column on the light grey face.
        gdi::CBitmap strip;
        ASSERT_TRUE(strip.CreateBitmap(32, 15));
        gdi::CDC dc;
        ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
        gdi::CBitmap* old = dc.SelectObject(&strip);
        // This grey is the face colour that becomes transparent in the icons, which the alpha
        // check in the lambda below relies on.
        dc.FillSolidRect(0, 0, 32, 15, gdi::RGB(192, 192, 192));
        dc.FillSolidRect(4, 2, 8, 11, gdi::RGB(0, 0, 128));
        // x = 20 is 4 pixels into the second 16-pixel cell, the same place as the blue block in
        // the first, so the centre of either image is coloured.
        dc.FillSolidRect(20, 2, 8, 11, gdi::RGB(128, 0, 0));
        // GDI allows a bitmap in only one device context at a time, so it is deselected before the
        // bar gets its handle.
        dc.SelectObject(old);
        ASSERT_TRUE(bar.SetBitmap(strip.GetSafeHandle()));
    }
    // kOpen takes image 0 and kSave image 1 across the separator; kPrint would need a third image
    // and falls back to its text.
    UINT ids[] = {kOpen, 0, kSave, kPrint};
    ASSERT_TRUE(bar.SetButtons(ids, 4));
    bar.SetButtonText(3, "Print");
    EXPECT_TRUE(bar.HasButtonImage(kOpen));
    EXPECT_TRUE(bar.HasButtonImage(kSave));
    EXPECT_FALSE(bar.HasButtonImage(kPrint));
    auto buttons = bar.GetQWidget()->findChildren<QToolButton*>();
    ASSERT_EQ(buttons.size(), 3);
    auto centre = [&](UINT id, bool large) {
        // CommandToIndex counts the separator, so kSave is at 2, but the list of QToolButtons
        // leaves it out. This mapping therefore holds only for kOpen and kSave.
        QToolButton* b = buttons[bar.CommandToIndex(id) == 0 ? 0 : 1];
        const QSize size = large ? QSize(32, 32) : QSize(16, 15);
        const QImage image = b->icon().pixmap(size).toImage();
        EXPECT_EQ(image.pixel(0, 0) >> 24, 0u) << "the face is transparent";
        // The mask drops the alpha and leaves 0xRRGGBB, so a blue of 128 reads 0x000080 and a red
        // of 128 reads 0x800000.
        return image.pixel(size.width() / 2, size.height() / 2) & 0xFFFFFF;
    };
    EXPECT_EQ(centre(kOpen, false), 0x000080u);
    EXPECT_EQ(centre(kSave, false), 0x800000u) << "the separator takes no image";
    EXPECT_EQ(buttons[2]->text().toStdString(), "Print");
    bar.SetLargeButtons(TRUE);
    // The list is fetched again so that no button pointer from before the size change is used; the
    // lambda holds it by reference and sees the new one.
    buttons = bar.GetQWidget()->findChildren<QToolButton*>();
    ASSERT_EQ(buttons.size(), 3);
    EXPECT_EQ(centre(kSave, true), 0x800000u);
    bar.DestroyWindow();
    frame->DestroyWindow();
}

namespace {

struct ManagedFrame {
    CFrameWnd* frame = new CFrameWnd;
    std::unique_ptr<CToolBarManager> manager;
    ManagedFrame() {
        frame->CreateFrame("main", WS_OVERLAPPEDWINDOW, CRect{0, 0, 700, 500});
        frame->EnableDocking(CBRS_ALIGN_ANY);
        manager = std::make_unique<CToolBarManager>(frame);
        // The resource is loaded before the bars are defined, so the images are there for their
        // buttons.
        manager->LoadToolBarResource(31000);
        UINT file[] = {kOpen, kSave, 0, kPrint};
        UINT edit[] = {kCopy};
        // The order of definition counts later: File is bar 0 and Edit is bar 1 in the profile
        // keys and in the lists of the dialogs.
        manager->DefineDefaultToolBar(0xE800, "File", file, 4);
        manager->DefineDefaultToolBar(0xE804, "Edit", edit, 1);
        UINT fileSet[] = {kOpen, kSave, 0, kPrint};
        // The Edit group offers kPaste though no default bar holds it, which gives the
        // customisation test something to add.
        UINT editSet[] = {kCopy, kPaste};
        manager->DefineButtonGroup("File", fileSet, 4);
        manager->DefineButtonGroup("Edit", editSet, 2);
        frame->ShowWindow(SW_SHOW);
    }
    ~ManagedFrame() {
        // The manager's bars live in the frame, so they go first. Left to the member's own
        // destructor, the manager would be released only after the frame's window was destroyed.
        manager.reset();
        frame->DestroyWindow();
    }
};

} // namespace

TEST_F(ToolBarTest, ManagerMakesDockedBarsAndKeepsTheirStateInTheProfile) {
    suite::test::TempDir dir;
    // The profile is redirected into the temporary folder before the application object exists.
    // Destruction runs the other way: application, variable, then folder.
    suite::test::ScopedEnv registry("KORVANE_REGISTRY_DIR", dir.path());
    CWinApp app("ToolBarTest");
    {
        ManagedFrame m;
        CToolBar* file = m.manager->GetToolBar(0xE800);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->GetWindowText(), "File");
        EXPECT_EQ(file->GetDockSite(), AFX_IDW_DOCKBAR_TOP);
        EXPECT_EQ(m.frame->GetControlBar(0xE804), m.manager->GetToolBar(0xE804));
        EXPECT_TRUE(file->HasButtonImage(kPrint));
        // A changed bar and the options go into the profile.
        m.manager->SetBarButtons(0xE804, {kPaste, 0, kCopy});
        m.manager->EnableLargeButtons(TRUE);
        m.manager->EnableToolTips(FALSE);
        EXPECT_TRUE(file->IsLargeButtons());
        m.manager->SaveState("QVBarState");
        // The list is stored as command ids joined by commas, here "31105,0,31104", with 0 keeping
        // the separator's place.
        EXPECT_EQ(app.GetProfileString("QVBarState-ToolBarManager", "Buttons1"),
                  std::to_string(kPaste) + ",0," + std::to_string(kCopy));
    }
    {
        // The next run starts from the defaults and restores the saved state.
        ManagedFrame m;
        EXPECT_EQ(m.manager->GetToolBar(0xE804)->GetButtons(), (std::vector<UINT>{kCopy}));
        m.manager->LoadState("QVBarState");
        EXPECT_EQ(m.manager->GetToolBar(0xE804)->GetButtons(),
                  (std::vector<UINT>{kPaste, 0, kCopy}));
        EXPECT_TRUE(m.manager->IsLargeButtons());
        EXPECT_TRUE(m.manager->GetToolBar(0xE800)->IsLargeButtons());
        EXPECT_FALSE(m.manager->GetToolBar(0xE800)->IsToolTipsEnabled());
        m.manager->ResetToDefaults();
        EXPECT_EQ(m.manager->GetToolBar(0xE804)->GetButtons(), (std::vector<UINT>{kCopy}));
    }
    {
        // A damaged entry and a bar the program no longer has change nothing.
        app.WriteProfileString("QVBarState-ToolBarManager", "Buttons0", "31101,x");
        // The list saved for the second bar now names an id that no bar has, so it must not land
        // on the Edit bar.
        app.WriteProfileInt("QVBarState-ToolBarManager", "BarID1", 0xE8FF);
        ManagedFrame m;
        m.manager->LoadState("QVBarState");
        EXPECT_EQ(m.manager->GetToolBar(0xE800)->GetButtons(),
                  (std::vector<UINT>{kOpen, kSave, 0, kPrint}));
        EXPECT_EQ(m.manager->GetToolBar(0xE804)->GetButtons(), (std::vector<UINT>{kCopy}));
        // Nothing saved under another name: the defaults stay.
        m.manager->SetBarButtons(0xE804, {kPaste});
        m.manager->LoadState("Other");
        EXPECT_EQ(m.manager->GetToolBar(0xE804)->GetButtons(), (std::vector<UINT>{kPaste}));
    }
}

TEST_F(ToolBarTest, CustomisationSheetChangesBarsOnOk) {
    ManagedFrame m;
    CToolBarCustomizeSheet sheet(m.manager.get(), 0, m.frame);
    ASSERT_TRUE(sheet.Create(m.frame));
    EXPECT_EQ(sheet.GetPageCount(), 2);
    CToolBarsPage& barsPage = sheet.BarsPage();
    // The toolbar page lists the bars, shown ones selected.
    auto* bars = GetDlgItemAs<CListBox>(&barsPage, IDC_TBC_BARS);
    ASSERT_EQ(bars->GetCount(), 2);
    EXPECT_GT(bars->GetSel(1), 0);
    // Deselecting a bar in this list hides it, but only once OK is pressed.
    bars->SetSel(1, FALSE);
    GetDlgItemAs<CButton>(&barsPage, IDC_TBC_LARGE)->Click();

    // The command page: the Edit category, its second command (Paste) added after the
    // first button of the Edit bar; then the file bar loses its Save button.
    ASSERT_TRUE(sheet.SetActivePage(1));
    CToolBarCommandsPage& page = sheet.CommandsPage();
    EXPECT_EQ(page.GetCaption(), "Commands");
    auto* category = GetDlgItemAs<CComboBox>(&page, IDC_TBC_CATEGORY);
    ASSERT_EQ(category->GetCount(), 2);
    category->SetCurSel(1);
    // Setting the selection by program sends no notification, so the test sends CBN_SELCHANGE
    // itself to make the page refill the command list.
    page.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_TBC_CATEGORY, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(category->m_hWnd));
    auto* commands = GetDlgItemAs<CListBox>(&page, IDC_TBC_COMMANDS);
    ASSERT_EQ(commands->GetCount(), 2);
    commands->SetCurSel(1);
    auto* barChoice = GetDlgItemAs<CComboBox>(&page, IDC_TBC_BAR);
    barChoice->SetCurSel(1);
    page.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_TBC_BAR, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(barChoice->m_hWnd));
    auto* buttons = GetDlgItemAs<CListBox>(&page, IDC_TBC_BUTTONS);
    buttons->SetCurSel(0);
    GetDlgItemAs<CButton>(&page, IDC_TBC_ADD)->Click();
    // The second click must not add kPaste again, so the working list stays at kCopy, kPaste.
    GetDlgItemAs<CButton>(&page, IDC_TBC_ADD)->Click(); // once per bar
    EXPECT_EQ(page.GetWorkingButtons(1), (std::vector<UINT>{kCopy, kPaste}));
    // Working lists are kept per bar: turning to the File bar does not lose the Edit bar's pending
    // button, which OK applies later.
    barChoice->SetCurSel(0);
    page.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_TBC_BAR, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(barChoice->m_hWnd));
    ASSERT_EQ(buttons->GetCount(), 4);
    std::string separator;
    buttons->GetText(2, separator);
    EXPECT_EQ(separator, "----");
    // Index 1 is kSave; its removal leaves the separator where it was, giving kOpen, 0, kPrint.
    buttons->SetCurSel(1);
    GetDlgItemAs<CButton>(&page, IDC_TBC_REMOVE)->Click();
    EXPECT_EQ(page.GetWorkingButtons(0), (std::vector<UINT>{kOpen, 0, kPrint}));
    // Nothing reaches the bars before OK.
    EXPECT_EQ(m.manager->GetToolBar(0xE804)->GetButtons(), (std::vector<UINT>{kCopy}));

    ASSERT_TRUE(sheet.PressButton(PSBTN_OK));
    EXPECT_EQ(m.manager->GetToolBar(0xE804)->GetButtons(), (std::vector<UINT>{kCopy, kPaste}));
    EXPECT_EQ(m.manager->GetToolBar(0xE800)->GetButtons(), (std::vector<UINT>{kOpen, 0, kPrint}));
    EXPECT_TRUE(m.manager->IsLargeButtons());
    EXPECT_FALSE(m.manager->GetToolBar(0xE804)->IsWindowVisible());
    EXPECT_TRUE(m.manager->GetToolBar(0xE800)->IsWindowVisible());
    // The names the lists show.
    EXPECT_EQ(CToolBarCommandsPage::CommandName(kOpen), "Open");
    EXPECT_EQ(CToolBarCommandsPage::CommandName(kSave), "Saves the analysis");
    EXPECT_EQ(CToolBarCommandsPage::CommandName(kPaste), "Command 31105");
}

TEST_F(ToolBarTest, ToolBarsDialogAppliesAtOnceAndAnswersCustomize) {
    ManagedFrame m;
    // The dialog as the user works it: the Edit bar off, large buttons on, then Customize.
    class Scripted : public CToolBarsDialog {
    public:
        using CToolBarsDialog::CToolBarsDialog;
        bool editShownInside = true;
        bool largeInside = false;
        CToolBarManager* manager = nullptr;

    protected:
        // DoModal does not return until the dialog ends, so the user's steps are played here,
        // after the base class has set up the controls.
        BOOL OnInitDialog() override {
            CToolBarsDialog::OnInitDialog();
            auto* list = GetDlgItemAs<CListBox>(this, IDC_TBC_DLG_BARS);
            list->SetSel(1, FALSE);
            SendMessage(WM_COMMAND, MAKEWPARAM(IDC_TBC_DLG_BARS, LBN_SELCHANGE),
                        reinterpret_cast<LPARAM>(list->m_hWnd));
            auto* large = GetDlgItemAs<CButton>(this, IDC_TBC_DLG_LARGE);
            large->SetCheck(BST_CHECKED);
            SendMessage(WM_COMMAND, MAKEWPARAM(IDC_TBC_DLG_LARGE, BN_CLICKED),
                        reinterpret_cast<LPARAM>(large->m_hWnd));
            // Both results are noted while the dialog is still open; checked only after DoModal,
            // they could not tell applying at once from applying on close.
            editShownInside = manager->GetToolBar(0xE804)->IsWindowVisible();
            largeInside = manager->IsLargeButtons();
            CWnd* customize = GetDlgItem(static_cast<int>(ID_TBC_CUSTOMIZE));
            // Posted, not sent, so that the command is handled by the modal loop after
            // initialisation has finished.
            PostMessage(WM_COMMAND, MAKEWPARAM(ID_TBC_CUSTOMIZE, BN_CLICKED),
                        reinterpret_cast<LPARAM>(customize->m_hWnd));
            return TRUE;
        }
    } dlg(m.manager.get(), m.frame);
    // OnInitDialog uses this pointer, so it has to be set before DoModal.
    dlg.manager = m.manager.get();
    EXPECT_EQ(dlg.DoModal(), static_cast<intptr_t>(ID_TBC_CUSTOMIZE));
    EXPECT_FALSE(dlg.editShownInside);
    EXPECT_TRUE(dlg.largeInside);
    EXPECT_FALSE(m.manager->GetToolBar(0xE804)->IsWindowVisible());
    EXPECT_TRUE(m.manager->GetToolBar(0xE800)->IsWindowVisible());
}

TEST_F(ToolBarTest, BarsThatGoBeforeTheirFrameLeaveNoTrace) {
    ManagedFrame m;
    CToolBar* edit = m.manager->GetToolBar(0xE804);
    // Floating takes the bar out of its dock but not out of the frame's list, which still counts
    // two.
    m.frame->FloatControlBar(edit, CPoint{100, 100});
    ASSERT_TRUE(edit->IsFloating());
    EXPECT_EQ(m.frame->GetControlBars().size(), 2u);
    // From here on the edit pointer is dangling. ManagedFrame's destructor resets the manager
    // again, which does nothing on an empty pointer.
    m.manager.reset(); // the bars' windows and objects go; the frame stays
    EXPECT_TRUE(m.frame->GetControlBars().empty());
    // A layout run goes over the frame's bars, so an entry left behind would make it touch a
    // deleted object.
    m.frame->RecalcLayout();
    CRect client;
    m.frame->GetClientRect(&client);
    EXPECT_GT(client.Width(), 0);
}
