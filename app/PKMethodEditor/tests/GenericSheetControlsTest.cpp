/*
 * Checks the tab control with disabled tabs, the sheet built on it, the page that holds a nested
 * sheet, the multi-line list box and window activation, using live windows made from dialog
 * templates registered in memory. The fixture adds a second sheet, tabs, to the one it inherits
 * and fills it with four number pages. A test names the disabled tabs in OpenTabs, which creates
 * the sheet, and then sends keys or clicks and compares the sheet's active page with the tab
 * control's selection. The nested page goes into the inherited sheet instead. The last test uses
 * the screenshot fixture and so builds its own sheet and pages.
 */
#include "app/PKMethodEditor/GenericSheetControls.h"

#include "ScreenshotSupport.h"
#include "platform/ui/PaintDC.h"
#include "platform/ui/Resource.h"

#include <QImage>
#include <QPainter>
#include <QTabBar>
#include <QTest>

namespace {

using namespace editortest;
using namespace VEXA::PKMETHODEDITOR;

// Pages "One" to "Four" with one number edit each, and a page with a label above the
// place of a nested sheet, and a dialog with a multi-line list box.
void LoadTestTemplates() {
    // A static initialiser runs once per process, so the templates are registered a single time
    // although each test's SetUp calls this function.
    static const bool loaded = [] {
        std::string script;
        const char* captions[] = {"One", "Two", "Three", "Four"};
        // Page i gets template 38900 + i, the id NumberPage computes from its index: i = 2 gives
        // 38902, "Three". The edit is 1001 on all four, so the same id works on whichever page is
        // active.
        for (int i = 0; i < 4; ++i)
            script +=
                "DIALOG " + std::to_string(38900 + i) +
                " 0 0 160 60\nSTYLE 0x40C00000\nCAPTION \"" + captions[i] +
                "\"\nFONT 8 \"MS Sans Serif\"\nCONTROL 1001 EDIT \"\" 0x50810080 7 7 60 13\nEND\n";
        script += "DIALOG 38904 0 0 180 110\nSTYLE 0x40C00000\nCAPTION \"Outer\"\nFONT 8 \"MS Sans "
                  "Serif\"\n"
                  "CONTROL 1003 STATIC \"Options\" 0x50000000 7 4 100 10\nEND\n";
        script += "DIALOG 38905 0 0 160 120\nSTYLE 0x80C80880\nCAPTION \"Lines\"\nFONT 8 \"MS Sans "
                  "Serif\"\n"
                  "CONTROL 1002 LISTBOX \"\" 0x50A10161 7 7 120 100\nEND\n";
        ui::LoadResourceScript(script);
        return true;
    }();
    (void)loaded;
}

// A page with a number from 0 to 9; it can refuse to be left, and counts its applies.
class NumberPage : public ui::CPropertyPage {
public:
    explicit NumberPage(int index) : CPropertyPage(static_cast<ui::UINT>(38900 + index)) {}
    // A refusal returns before the base handler runs, so what the edit holds plays no part in it.
    ui::BOOL OnKillActive() override {
        return m_bRefuseLeave ? ui::FALSE : CPropertyPage::OnKillActive();
    }
    ui::BOOL OnApply() override {
        ++m_iApplied;
        return ui::TRUE;
    }
    // The range check must follow the exchange: it tests the value just read from the edit, so a
    // typed 12 fails against 0 to 9.
    void DoDataExchange(ui::CDataExchange* pDX) override {
        ui::DDX_Text(pDX, 1001, m_iValue);
        ui::DDV_MinMaxInt(pDX, m_iValue, 0, 9);
    }
    int m_iValue = 1;
    int m_iApplied = 0;
    bool m_bRefuseLeave = false;
};

// A sheet whose tabs are disabled before it takes its tab control over.
class DisablingSheet : public CPropertySheetWithDisable {
public:
    DisablingSheet() : CPropertySheetWithDisable("Tabs") {}
    // The marks go in before the base call, because the base picks the opening tab from them. The
    // control is reached through GetTabControl() since m_tabCtrl has not taken it over yet. The
    // highlighted state is what m_tabCtrl reads as disabled.
    ui::BOOL OnInitDialog() override {
        for (int tab : m_Disabled)
            GetTabControl()->SetItemState(tab, ui::TCIS_HIGHLIGHTED, ui::TCIS_HIGHLIGHTED);
        return CPropertySheetWithDisable::OnInitDialog();
    }
    // Zero-based tab indexes, read only in OnInitDialog, so they must be set before Create.
    std::vector<int> m_Disabled;
};

class GenericSheetControlsTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        LoadTestTemplates();
    }
    // The tabs sheet goes first, while the headless mode that the base TearDown switches off is
    // still on.
    void TearDown() override {
        if (tabs.m_hWnd)
            tabs.DestroyWindow();
        EditorTest::TearDown();
    }
    void OpenTabs(std::vector<int> disabled) {
        for (NumberPage& p : pages)
            tabs.AddPage(&p);
        tabs.m_Disabled = std::move(disabled);
        // A failed assertion here leaves only this helper; the calling test carries on.
        ASSERT_TRUE(tabs.Create());
    }
    // Null when the control's widget is not a QTabBar.
    QTabBar* Bar() { return qobject_cast<QTabBar*>(tabs.m_tabCtrl.GetQWidget()); }
    // A key pressed in the active page's edit, with the modifiers held.
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
        // The key goes to the edit, not to the tab bar, so the tests show that the sheet's
        // shortcuts work while a control in the page receives the input.
        ui::CWnd* edit = tabs.GetActivePage()->GetDlgItem(1001);
        QTest::keyClick(edit->GetQWidget(), key, modifiers);
    }

    // Declared before tabs, so the sheet that holds pointers to these pages is destroyed ahead of
    // them.
    NumberPage pages[4] = {NumberPage(0), NumberPage(1), NumberPage(2), NumberPage(3)};
    DisablingSheet tabs;
};

TEST_F(GenericSheetControlsTest, ASheetWhoseFirstTabsAreDisabledOpensOnTheFirstEnabledOne) {
    OpenTabs({0, 1});
    EXPECT_EQ(tabs.GetTabControl(), &tabs.m_tabCtrl);
    EXPECT_TRUE(tabs.m_tabCtrl.GetStyle() & ui::TCS_OWNERDRAWFIXED);
    EXPECT_EQ(tabs.GetActiveIndex(), 2);
    EXPECT_EQ(tabs.m_tabCtrl.GetCurSel(), 2);
    EXPECT_TRUE(pages[2].IsWindowVisible());
    EXPECT_FALSE(pages[0].IsWindowVisible());
    EXPECT_FALSE(tabs.m_tabCtrl.IsTabEnabled(0));
    // Enabling has to clear the highlighted state as well, since that state carries the disabled
    // mark.
    tabs.m_tabCtrl.EnableTab(0, ui::TRUE);
    EXPECT_TRUE(tabs.m_tabCtrl.IsTabEnabled(0));
    EXPECT_EQ(tabs.m_tabCtrl.GetItemState(0, ui::TCIS_HIGHLIGHTED), 0u);
}

TEST_F(GenericSheetControlsTest, SearchesForEnabledTabsLookAtEachTabOnce) {
    OpenTabs({});
    CTabCtrlWithDisable& t = tabs.m_tabCtrl;
    struct Case {
        std::vector<bool> enabled;
        int from;
        bool wrap;
        int next, prev;
    };
    // With tabs 0 and 2 enabled and a start at 2, the forward search without wrap sees only tab 3
    // and gives -1; with wrap it goes on to 0. From -1 a backward search finds nothing without
    // wrap, but with wrap it starts at the last tab and gives 3.
    const Case cases[] = {
        {{true, false, true, false}, 0, false, 2, -1},
        {{true, false, true, false}, 2, false, -1, 0},
        {{true, false, true, false}, 2, true, 0, 0},
        {{false, true, true, false}, 3, true, 1, 2},
        {{true, true, true, true}, -1, false, 0, -1}, // no tab yet
        {{true, true, true, true}, -1, true, 0, 3},
        {{false, false, false, false}, -1, true, -1, -1},
        {{false, false, false, false}, 0, true, -1, -1},
        {{false, false, false, false}, 3, true, -1, -1},
        {{false, false, true, false}, 2, true, -1, -1}, // only itself: the search ends there
    };
    for (const Case& c : cases) {
        // All four tabs are set for each case, so no state carries over from the one before.
        for (int i = 0; i < 4; ++i)
            t.EnableTab(i, c.enabled[static_cast<size_t>(i)] ? ui::TRUE : ui::FALSE);
        SCOPED_TRACE(testing::Message()
                     << "from " << c.from << " wrap " << c.wrap << " case " << (&c - cases));
        EXPECT_EQ(t.NextEnabledTab(c.from, c.wrap), c.next);
        EXPECT_EQ(t.PrevEnabledTab(c.from, c.wrap), c.prev);
    }
}

TEST_F(GenericSheetControlsTest, KeysSkipDisabledTabsCtrlTabWrapsAndRightAtTheEndIsConsumed) {
    // Only tabs 0 and 2 stay enabled, so each successful move below goes between these two.
    OpenTabs({1, 3});
    ASSERT_EQ(tabs.GetActiveIndex(), 0);
    Key(Qt::Key_Tab);
    EXPECT_EQ(tabs.GetActiveIndex(), 2);
    Key(Qt::Key_Tab); // the last enabled tab: round to the first
    EXPECT_EQ(tabs.GetActiveIndex(), 0);
    // Qt reports Tab with Shift held as Key_Backtab.
    Key(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(tabs.GetActiveIndex(), 2);
    Key(Qt::Key_PageUp);
    EXPECT_EQ(tabs.GetActiveIndex(), 0);
    Key(Qt::Key_PageDown);
    EXPECT_EQ(tabs.GetActiveIndex(), 2);
    EXPECT_EQ(tabs.m_tabCtrl.GetCurSel(), 2);

    // On the tab control: Right past the last enabled tab does nothing and the bar
    // never sees the key; Left moves to the previous enabled one.
    QTest::keyClick(Bar(), Qt::Key_Right);
    EXPECT_EQ(tabs.GetActiveIndex(), 2);
    // The bar's own index is compared too, because the bar could move by itself if the key reached
    // it.
    EXPECT_EQ(Bar()->currentIndex(), 2);
    QTest::keyClick(Bar(), Qt::Key_Left);
    EXPECT_EQ(tabs.GetActiveIndex(), 0);
    // Tab 0 has no enabled tab before it, and the arrow keys do not wrap as Ctrl+Tab does.
    QTest::keyClick(Bar(), Qt::Key_Left);
    EXPECT_EQ(tabs.GetActiveIndex(), 0);
}

TEST_F(GenericSheetControlsTest, AClickOnADisabledTabChangesNothing) {
    OpenTabs({1});
    tabs.ShowWindow(ui::SW_SHOW);
    QTabBar* bar = Bar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    EXPECT_EQ(bar->currentIndex(), 0);
    EXPECT_EQ(tabs.GetActiveIndex(), 0);
    EXPECT_FALSE(pages[1].m_hWnd) << "the disabled page was never made";
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
    EXPECT_EQ(tabs.GetActiveIndex(), 2);
}

TEST_F(GenericSheetControlsTest, APageThatRefusesToBeLeftKeepsItsTab) {
    OpenTabs({});
    pages[0].m_bRefuseLeave = true;
    Key(Qt::Key_PageDown);
    EXPECT_EQ(tabs.GetActiveIndex(), 0);
    // The tab selection must not run ahead of the page: both stay at 0 after a refusal.
    EXPECT_EQ(tabs.m_tabCtrl.GetCurSel(), 0);
    EXPECT_FALSE(tabs.m_tabCtrl.SetActiveTab(1));
    pages[0].m_bRefuseLeave = false;
    Key(Qt::Key_PageDown);
    EXPECT_EQ(tabs.GetActiveIndex(), 1);
}

TEST_F(GenericSheetControlsTest, PagesInAPageShowANestedSheetBelowTheirControls) {
    NumberPage first(0), second(1), third(2);
    CPropertyPagesInPage outer(38904);
    outer.m_iVerticalOffset = 30;
    outer.AddPage(&first);
    outer.AddPage(&second);
    outer.AddPage(&third);
    sheet.AddPage(&outer);
    ASSERT_TRUE(sheet.Create());
    ASSERT_TRUE(outer.m_Sheet.m_hWnd);
    EXPECT_TRUE(outer.m_Sheet.IsWindowVisible());
    EXPECT_EQ(outer.m_Sheet.GetParent(), &outer);
    EXPECT_EQ(outer.m_Sheet.GetQWidget()->pos().y(), 30);
    EXPECT_EQ(outer.m_Sheet.GetDlgItem(ui::IDOK), nullptr) << "a nested sheet has no buttons";
    EXPECT_TRUE(outer.m_Sheet.GetExStyle() & ui::WS_EX_CONTROLPARENT);

    // The second sub-page is disabled before it is ever shown, and the jump from 0 to 2 passes it
    // by; the apply count of 0 below depends on that.
    outer.EnableSubPage(1, ui::FALSE);
    EXPECT_FALSE(outer.m_Sheet.m_tabCtrl.IsTabEnabled(1));
    outer.SetSubPage(2);
    EXPECT_EQ(outer.m_Sheet.GetActivePage(), &third);

    // The exchange reaches the active sub-page, and fails with it.
    Type(third, 1001, "7");
    EXPECT_TRUE(outer.UpdateData(ui::TRUE));
    EXPECT_EQ(third.m_iValue, 7);
    Type(third, 1001, "12");
    EXPECT_FALSE(outer.UpdateData(ui::TRUE));
    EXPECT_EQ(ui::Headless::Shown().size(), 1u) << "the range message";

    // Apply reaches every sub-page that was made.
    Type(third, 1001, "3");
    EXPECT_TRUE(outer.OnApply());
    EXPECT_EQ(first.m_iApplied, 1);
    EXPECT_EQ(third.m_iApplied, 1);
    EXPECT_EQ(second.m_iApplied, 0) << "never made";
    // The sheet belongs to the fixture and outlives the local pages, so its window is destroyed
    // and the outer page removed before they go out of scope.
    sheet.DestroyWindow();
    sheet.RemovePage(&outer);
}

TEST_F(GenericSheetControlsTest, MultiLineListBoxSplitsWrapsAndLeavesAnEmptyLastLineBlank) {
    ui::CDialog dialog(38905);
    ASSERT_TRUE(dialog.Create(38905));
    CMultiLineListBox list;
    ASSERT_TRUE(list.SubclassDlgItem(1002, &dialog));
    // Each separator starts a new line, so n separators give n + 1 lines: "a|b|" gives three, the
    // last one empty, and an empty text gives one empty line.
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"a|b|", {"a", "b", ""}},
        {"one line", {"one line"}},
        {"", {""}},
        {"||x", {"", "", "x"}},
    };
    for (const auto& [text, lines] : cases) {
        list.FillListBox(text, '|');
        std::vector<std::string> got;
        for (int i = 0; i < list.GetCount(); ++i) {
            std::string line;
            list.GetText(i, line);
            got.push_back(line);
        }
        EXPECT_EQ(got, lines) << text;
    }

    // Item 0 is short, item 1 has two runs of 20 letters and more words, and item 2 is the empty
    // line after the last separator.
    list.FillListBox("short|" + std::string(40, 'w').insert(20, " ") + " and more words to wrap|",
                     '|');
    auto height = [&](int item) {
        ui::MEASUREITEMSTRUCT mis;
        mis.itemID = static_cast<ui::UINT>(item);
        // A preset height of 5 shows whether MeasureItem left the value alone, as it must for the
        // empty line.
        mis.itemHeight = 5;
        list.MeasureItem(&mis);
        return static_cast<int>(mis.itemHeight);
    };
    EXPECT_GT(height(1), height(0)) << "a long line wraps over several rows";
    EXPECT_EQ(height(2), 5) << "an empty line keeps its height";

    // Drawn onto a plain picture: the second line gets its separator, the empty last
    // line leaves the picture as it was.
    auto draws = [&](int item) {
        QImage image(200, 40, QImage::Format_RGB32);
        image.fill(Qt::magenta);
        {
            // The inner scope ends the painter before the pixels are read back.
            QPainter painter(&image);
            ui::CPaintDC dc(ui::detail::PainterAccess{}, &painter, list.GetQWidget()->font());
            ui::DRAWITEMSTRUCT dis;
            dis.CtlType = ui::ODT_LISTBOX;
            dis.itemID = static_cast<ui::UINT>(item);
            dis.pDC = &dc;
            dis.rcItem = ui::CRect{0, 0, 200, 40};
            list.DrawItem(&dis);
        }
        int changed = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                changed += image.pixel(x, y) != QColor(Qt::magenta).rgb();
        // Gives the number of changed pixels and whether the one at x = 100 in the top row
        // changed, which is where the separator runs.
        return std::pair(changed, image.pixel(100, 0) != QColor(Qt::magenta).rgb());
    };
    EXPECT_TRUE(draws(1).second) << "separator along the top edge";
    EXPECT_EQ(draws(2).first, 0);
    dialog.DestroyWindow();
}

TEST_F(GenericSheetControlsTest, ActivateApplicationRestoresAMinimisedWindow) {
    EXPECT_FALSE(ActivateApplication(nullptr));
    ui::CDialog window(38905);
    ASSERT_TRUE(window.Create(38905));
    window.ShowWindow(ui::SW_MINIMIZE);
    ASSERT_TRUE(window.IsIconic());
    EXPECT_TRUE(ActivateApplication(window.m_hWnd));
    EXPECT_FALSE(window.IsIconic());
    // A window that is not minimised also counts as activated.
    EXPECT_TRUE(ActivateApplication(window.m_hWnd));
    window.DestroyWindow();
}

TEST_F(Screenshots, SheetWithDisabledTabsAndAMultiLineList) {
    // This fixture does not register the templates in its SetUp, so the test does it before
    // creating any page.
    LoadTestTemplates();
    NumberPage pages[4] = {NumberPage(0), NumberPage(1), NumberPage(2), NumberPage(3)};
    DisablingSheet tabs;
    for (NumberPage& p : pages)
        tabs.AddPage(&p);
    // With tabs 0 and 2 disabled the sheet opens on "Two", the first enabled page.
    tabs.m_Disabled = {0, 2};
    ASSERT_TRUE(tabs.Create());
    Keep(tabs, "sheet-disabled-tabs");
    tabs.DestroyWindow();

    ui::CDialog dialog(38905);
    ASSERT_TRUE(dialog.Create(38905));
    CMultiLineListBox list;
    ASSERT_TRUE(list.SubclassDlgItem(1002, &dialog));
    list.FillListBox(
        "First line|A second line long enough to wrap over more than one row of the list|Third|",
        '|');
    dialog.ShowWindow(ui::SW_SHOW);
    Keep(dialog, "multiline-list");
    dialog.DestroyWindow();
}

} // namespace
