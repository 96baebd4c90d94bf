// The list-box editor in a modeless dialog, driven by the messages a person's keys and
// clicks make. The trackers' clock and loop passes are the test's, so drags and presses
// run without waiting for real time.

#include "controls/listboxeditor/ListBoxEditor.h"

#include "platform/ui/Application.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Resource.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

namespace {

namespace ui = platform::ui;
using namespace VEXA::LISTBOXEDITOR;

// These numbers must match the dialog and control numbers in the script that SetUpTestSuite loads.
constexpr ui::UINT kTemplate = 31900;
constexpr int kList = 1037, kEdit = 1038;
// Bit 0x0040, which goes with having no trailing blank, is not set here, so lists opened with this
// style end in a blank line.
constexpr int kAll = 0xF3E;

// One notification from the list control, with the editor's changed and new line as they stood
// when it arrived.
struct Notice {
    ui::UINT code;
    int changed;
    int newLine;
};

// Hosts the editor and logs what it reports. Notifications of the list's control id are recorded
// whatever their code, the ordinary selection change included, so a test that counts them may have
// to clear the log first.
class CHostDialog : public ui::CDialog {
public:
    CHostDialog() : CDialog(kTemplate) {}
    QVSECListBoxEditor editor;
    std::vector<Notice> notices;
    ui::BOOL OnCommand(ui::WPARAM wParam, ui::LPARAM lParam) override {
        // The low word is the control id and the high word the notification code. The line numbers
        // are read now, while the notification is being handled, because a later change may
        // overwrite them.
        if (ui::LOWORD(wParam) == kList)
            notices.push_back({ui::HIWORD(wParam), editor.GetChangedLine(), editor.GetNewLine()});
        return CDialog::OnCommand(wParam, lParam);
    }
    int Count(ui::UINT code) const {
        int n = 0;
        for (const Notice& notice : notices)
            n += notice.code == code;
        return n;
    }
};

// Gives each test a fresh dialog, editor and item vector. A test calls Open, sends messages
// through Key, Char or SendMessage, and then compares Lines and the dialog's notices with what it
// expects.
class ListBoxEditorTest : public ::testing::Test {
protected:
    // ListBoxDragTest inherits this function, so it runs once for each of the two suites.
    static void SetUpTestSuite() {
        ui::InitUi();
        ui::LoadResourceScript("DIALOG 31900 0 0 200 120\nSTYLE 0x80C80000\nCAPTION \"Host\"\nFONT "
                               "8 \"MS Sans Serif\"\n"
                               "CONTROL 1037 LISTBOX \"\" 0x50A10001 7 7 150 60\n"
                               "CONTROL 1038 EDIT \"\" 0x50810080 7 80 150 13\nEND\n");
    }
    void TearDown() override {
        // Hook and clock outlive the test because they are process-wide, while the functions set
        // by tests refer to locals and to the fixture. They are cleared before the window goes, so
        // that nothing run during its destruction calls into a finished test.
        SetTrackerPassHook(nullptr);
        SetTrackerClock(nullptr);
        if (dlg.m_hWnd)
            dlg.DestroyWindow();
    }

    // The choices and items are handed over before Initialize, which builds the list from them.
    // The final pump lets pending messages finish, so a test starts from a settled window.
    void Open(std::vector<std::string> lines, int style = kAll) {
        items = std::move(lines);
        dlg.editor.SetListPointer(&choices, &items);
        // A failed ASSERT inside this helper returns from Open only; the test body carries on.
        ASSERT_TRUE(dlg.Create(kTemplate));
        dlg.ShowWindow(ui::SW_SHOW);
        ASSERT_TRUE(dlg.editor.Initialize(&dlg, kList, style));
        dlg.editor.SetWindowText("Mass List");
        ui::PumpMessages();
    }
    QVSECListBoxEditorHelper& List() { return *dlg.editor.GetListBoxPtr(); }
    std::vector<std::string> Lines() {
        std::vector<std::string> out;
        for (int i = 0; i < List().GetCount(); ++i)
            out.push_back(List().GetItemText(i));
        return out;
    }
    void Key(ui::CWnd& target, ui::UINT vk, bool alt = false) {
        // A key held with Alt arrives as a system key message, hence the two message numbers. The
        // pump afterwards completes whatever the key left in the queue before the test looks at
        // the result.
        target.SendMessage(alt ? ui::WM_SYSKEYDOWN : ui::WM_KEYDOWN, vk, 1);
        ui::PumpMessages();
    }
    void Char(ui::CWnd& target, char c) {
        // The cast goes through unsigned char so that a character above 127 would not be
        // sign-extended into a large message parameter.
        target.SendMessage(ui::WM_CHAR, static_cast<unsigned char>(c), 1);
        ui::PumpMessages();
    }
    // The centre of a line, in the list's item-area coordinates.
    ui::CPoint LinePoint(int index, int dy = 0) {
        ui::CRect r;
        List().GetItemRect(index, &r);
        // dy moves the point off the middle of the line. The drag tracker takes a point above the
        // middle as a drop before the line and other points as a drop after it, so the sign of dy
        // picks the side.
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2 + dy};
    }
    static ui::LPARAM At(ui::CPoint p) { return ui::MAKELPARAM(p.x, p.y); }

    // Both vectors are declared before dlg and so are destroyed after it; the pointers that Open
    // gives to the editor stay valid for as long as the editor exists.
    std::vector<std::string> choices{"m/z ( m/z)", "Intensity ( Intens.)", "Area ( Area)",
                                     "FWHM ( FWHM)"};
    std::vector<std::string> items;
    CHostDialog dlg;
};

TEST_F(ListBoxEditorTest, EmptyListGetsOneBlankLineAHeaderAndCodeOne) {
    Open({});
    EXPECT_EQ(Lines(), std::vector<std::string>{""});
    EXPECT_EQ(dlg.Count(ui::LBN_SELCHANGE), 1);

    // The header stands where the list began; the list starts two pixels below it.
    ui::CRect header, list;
    dlg.editor.GetWindowRect(&header);
    List().GetWindowRect(&list);
    EXPECT_TRUE(dlg.editor.IsWindowVisible());
    EXPECT_EQ(header.Height(), dlg.editor.GetHeaderHeight());
    EXPECT_GE(dlg.editor.GetHeaderHeight(), 22);
    EXPECT_EQ(list.top, header.bottom + 2);
    EXPECT_EQ(list.left, header.left);
    EXPECT_EQ(list.Width(), header.Width());

    // The four buttons side by side at the right end: new, delete, up, down; each with its tip.
    ui::CRect client;
    dlg.editor.GetClientRect(&client);
    const char* tips[] = {"New (Insert)", "Delete (Delete)", "Move Up (Alt+Up Arrow)",
                          "Move Down (Alt+Down Arrow)"};
    for (int i = 0; i < 4; ++i) {
        const ui::CRect r = dlg.editor.GetButtonRect(i);
        EXPECT_EQ(r.Width(), 22);
        // The last button must end at the client edge and each other button where its right
        // neighbour begins, which rules out both gaps and overlaps.
        EXPECT_EQ(r.right, i == 3 ? client.right : dlg.editor.GetButtonRect(i + 1).left);
        EXPECT_EQ(dlg.editor.GetToolTipAt({r.left + 3, r.top + 3}), tips[i]);
    }
    // This point is at the left end of the header, away from the buttons, so no tip belongs to it.
    EXPECT_EQ(dlg.editor.GetToolTipAt({2, 2}), "");
}

TEST_F(ListBoxEditorTest, MissingListOrFewerButtonsAreHonoured) {
    ASSERT_TRUE(dlg.Create(kTemplate));
    QVSECListBoxEditor other;
    // The template has no control with this number, so there is no list to take over and
    // Initialize must report failure.
    EXPECT_FALSE(other.Initialize(&dlg, 4711, kAll));
    // Open is not used here, so the editor also has to start without any choice or item vector.
    ASSERT_TRUE(dlg.editor.Initialize(&dlg, kList, LBE_BUTTONS | LBE_DELBUTTON | LBE_NOEMPTYITEM));
    EXPECT_EQ(List().GetCount(), 0); // no trailing blank with 0x0040
    EXPECT_FALSE(dlg.editor.IsButtonPresent(0));
    EXPECT_TRUE(dlg.editor.IsButtonPresent(1));
    ui::CRect client;
    dlg.editor.GetClientRect(&client);
    // With the other buttons left out, the delete button moves to the right edge: an absent button
    // keeps no space.
    EXPECT_EQ(dlg.editor.GetButtonRect(1).right, client.right);
}

TEST_F(ListBoxEditorTest, TypingInTheTrailingLineAddsTheChosenTextAndANewBlank) {
    Open({"m/z ( m/z)"});
    // One item was opened, so index 1 is the trailing blank.
    List().SetCurSel(1);
    Char(List(), 'i');
    QVSECListBoxCombo* combo = dlg.editor.GetInPlaceEditor();
    ASSERT_NE(combo, nullptr);
    EXPECT_TRUE(combo->IsWindowVisible());
    EXPECT_EQ(combo->GetDlgCtrlID(), 100);
    // The drop-down is sorted and opened on the entry the typed text begins.
    ASSERT_EQ(combo->GetCount(), 4);
    EXPECT_EQ(combo->GetLBText(0), "Area ( Area)");
    EXPECT_EQ(combo->GetLBText(3), "m/z ( m/z)");
    EXPECT_EQ(combo->GetText(), "Intensity ( Intens.)");
    Key(*combo, ui::VK_RETURN);
    EXPECT_FALSE(dlg.editor.IsEditing());
    EXPECT_EQ(Lines(), (std::vector<std::string>{"m/z ( m/z)", "Intensity ( Intens.)", ""}));
    EXPECT_EQ(List().GetCurSel(), 1);

    // An entry picked in the open drop-down confirms as Enter does.
    List().SetCurSel(2);
    Char(List(), 'a');
    ASSERT_TRUE(dlg.editor.IsEditing());
    // The editor is asked for its combo again, because the pointer from before belonged to an edit
    // that has ended.
    combo = dlg.editor.GetInPlaceEditor();
    EXPECT_EQ(combo->GetText(), "Area ( Area)");
    // Sent by hand in the form a combo box uses towards its parent: control id 100 and the code in
    // the first parameter, the combo's handle in the second.
    List().SendMessage(ui::WM_COMMAND, ui::MAKEWPARAM(100, ui::CBN_SELENDOK),
                       reinterpret_cast<ui::LPARAM>(combo->m_hWnd));
    ui::PumpMessages();
    EXPECT_FALSE(dlg.editor.IsEditing());
    const std::vector<std::string> three{"m/z ( m/z)", "Intensity ( Intens.)", "Area ( Area)", ""};
    EXPECT_EQ(Lines(), three);

    // Nothing chosen (a double click on the blank line, then Enter): it stays the one blank.
    List().SendMessage(ui::WM_LBUTTONDBLCLK, 0, At(LinePoint(3)));
    ASSERT_TRUE(dlg.editor.IsEditing());
    EXPECT_EQ(dlg.editor.GetInPlaceEditor()->GetIndex(), 3);
    EXPECT_EQ(dlg.editor.GetInPlaceEditor()->GetText(), "");
    Key(*dlg.editor.GetInPlaceEditor(), ui::VK_RETURN);
    EXPECT_EQ(Lines(), three);
}

TEST_F(ListBoxEditorTest, RenamingToEmptyDeletesAndTheTrailingLineStays) {
    Open({"m/z ( m/z)", "Area ( Area)"});
    List().SetCurSel(0);
    Key(List(), 'X'); // not a shortcut: the list's own key
    EXPECT_FALSE(dlg.editor.IsEditing());
    dlg.editor.StartEditing(0);
    ASSERT_TRUE(dlg.editor.IsEditing());
    EXPECT_EQ(dlg.editor.GetInPlaceEditor()->GetText(), "m/z ( m/z)");
    // Selecting -1 clears the combo's text, so the Enter that follows confirms an empty line, and
    // that counts as deleting it.
    dlg.editor.GetInPlaceEditor()->SetCurSel(-1);
    Key(*dlg.editor.GetInPlaceEditor(), ui::VK_RETURN);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Area ( Area)", ""}));
    ASSERT_EQ(dlg.Count(LBE_NOTIFY_DELETED), 1);
    EXPECT_EQ(dlg.editor.GetChangedLine(), 0);

    // The trailing blank: Delete and the delete button refuse it.
    List().SetCurSel(1);
    // Two ways lead to a deletion, the key and the direct call. Both must leave the blank alone,
    // and the count of deletion notices must not grow.
    Key(List(), ui::VK_DELETE);
    EXPECT_FALSE(dlg.editor.DoDelete());
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Area ( Area)", ""}));
    EXPECT_EQ(dlg.Count(LBE_NOTIFY_DELETED), 1);
    // Delete on a real line (the shortcut) removes it.
    List().SetCurSel(0);
    Key(List(), ui::VK_DELETE);
    EXPECT_EQ(Lines(), std::vector<std::string>{""});
    EXPECT_EQ(dlg.Count(LBE_NOTIFY_DELETED), 2);
}

TEST_F(ListBoxEditorTest, MovesStopAtTheEndsAndNeverTouchTheTrailingLine) {
    Open({"a", "b", "c"});
    // One step of a sequence: the line to select, the direction, whether a move is expected and
    // the lines afterwards. The steps share one list, so each starts from what the one before
    // left. The fifth turns a, b, c into a, c, b and the sixth turns it back; reordering them
    // would break the expected lines.
    struct Case {
        int sel;
        bool up;
        bool moves;
        std::vector<std::string> after;
    };
    const Case cases[] = {
        {0, true, false, {"a", "b", "c", ""}},  // first line up
        {2, false, false, {"a", "b", "c", ""}}, // line above the blank down
        {3, true, false, {"a", "b", "c", ""}},  // the blank up
        {3, false, false, {"a", "b", "c", ""}}, // the blank down
        {1, false, true, {"a", "c", "b", ""}},  {2, true, true, {"a", "b", "c", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sel " << c.sel << (c.up ? " up" : " down"));
        // Cleared for each step, so that the count below covers this key alone.
        dlg.notices.clear();
        List().SetCurSel(c.sel);
        Key(List(), c.up ? ui::VK_UP : ui::VK_DOWN, true); // Alt+Up, Alt+Down
        EXPECT_EQ(Lines(), c.after);
        EXPECT_EQ(dlg.Count(LBE_NOTIFY_MOVED), c.moves ? 1 : 0);
        if (c.moves) {
            const int to = c.up ? c.sel - 1 : c.sel + 1;
            // Reading the last entry also requires that no other notification from the list
            // follows the one for the move.
            EXPECT_EQ(dlg.notices.back().changed, c.sel);
            EXPECT_EQ(dlg.notices.back().newLine, to);
            EXPECT_EQ(List().GetCurSel(), to);
        }
    }
}

TEST_F(ListBoxEditorTest, EscapeOnAnAddedLineRemovesItSilently) {
    Open({"a", "b"});
    List().SetCurSel(0);
    // The selection may itself cause notifications; they are let through and dropped here, so that
    // the later counts cover only the edit.
    ui::PumpMessages();
    dlg.notices.clear();
    Key(List(), ui::VK_INSERT);
    ASSERT_TRUE(dlg.editor.IsEditing());
    EXPECT_EQ(dlg.editor.GetInPlaceEditor()->GetIndex(), 2);
    // The new line goes in at index 2, before the old blank, so two blank lines stand at the end
    // while it is being edited.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"a", "b", "", ""}));
    Key(*dlg.editor.GetInPlaceEditor(), ui::VK_ESCAPE);
    EXPECT_FALSE(dlg.editor.IsEditing());
    EXPECT_EQ(Lines(), (std::vector<std::string>{"a", "b", ""}));
    // Giving up the new line also brings back the selection from before the insert.
    EXPECT_EQ(List().GetCurSel(), 0);
    EXPECT_EQ(dlg.Count(LBE_NOTIFY_DELETED), 0);
    EXPECT_EQ(dlg.Count(LBE_NOTIFY_MOVED), 0);
    EXPECT_EQ(dlg.Count(ui::LBN_SELCHANGE), 2); // editing started, editing stopped

    // The same line confirmed with a choice stays, with the blank after it.
    Key(List(), ui::VK_INSERT);
    // Index 0 refers to the sorted drop-down, not to the order of the choices vector, so it picks
    // the Area entry.
    dlg.editor.GetInPlaceEditor()->SetCurSel(0);
    Key(*dlg.editor.GetInPlaceEditor(), ui::VK_RETURN);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"a", "b", "Area ( Area)", ""}));
}

TEST_F(ListBoxEditorTest, AHeaderButtonActsOnlyWhenReleasedOverIt) {
    Open({"a", "b"});
    List().SetCurSel(0);
    const ui::CRect del = dlg.editor.GetButtonRect(1);
    // The outside release comes first because it must leave the list as it was; the inside release
    // then deletes the first line, and the list would no longer match the other case.
    for (bool inside : {false, true}) {
        bool pressedShown = false;
        // PressButton does not return until the button is released, so the mouse messages have to
        // come from this hook, which runs within the tracker's loop.
        SetTrackerPassHook([&] {
            QVSECFakeButton* press = dlg.editor.ActivePress();
            if (!press)
                return;
            // Read before the move is sent: the tracker starts out as pressed, so this is true in
            // the outside case as well.
            pressedShown = pressedShown || press->IsPressedInside();
            // The outside point lies 30 pixels to the left of the delete button. The tracker tests
            // only its own rectangle, so what lies under that point does not matter.
            const ui::CPoint up = inside ? ui::CPoint{del.left + 2, del.top + 2}
                                         : ui::CPoint{del.left - 30, del.top + 2};
            dlg.editor.SendMessage(ui::WM_MOUSEMOVE, ui::MK_LBUTTON, At(up));
            dlg.editor.SendMessage(ui::WM_LBUTTONUP, 0, At(up));
        });
        dlg.editor.PressButton(1);
        EXPECT_TRUE(pressedShown);
        const std::vector<std::string> expected =
            inside ? std::vector<std::string>{"b", ""} : std::vector<std::string>{"a", "b", ""};
        EXPECT_EQ(Lines(), expected);
    }
}

TEST_F(ListBoxEditorTest, ResultsWndSetColumnLayoutCopiesOnlyRealLines) {
    // The blank in the middle is an ordinary item here. The list keeps it and adds its own blank
    // at the end, but neither may reach the copied result.
    Open({"m/z ( m/z)", "", "Area ( Area)"});
    EXPECT_EQ(Lines(), (std::vector<std::string>{"m/z ( m/z)", "", "Area ( Area)", ""}));
    dlg.editor.ResultsWndSetColumnLayout();
    // The editor writes through the pointer it got in Open, so the fixture's own vector shows the
    // result.
    EXPECT_EQ(items, (std::vector<std::string>{"m/z ( m/z)", "Area ( Area)"}));
}

TEST_F(ListBoxEditorTest, TheEditFieldVariantReplacesTheLineOrGivesUpANewOne) {
    // This style gives no trailing blank, so the list holds just the two lines and the edit field
    // works on the last of them.
    Open({"a", "b"}, LBE_NOEMPTYITEM);
    ui::CRect line;
    List().GetItemRect(1, &line);
    QVSECListBoxEdit edit(1, ui::FALSE, 1, 0, ui::FALSE, 1);
    ASSERT_TRUE(edit.CreateOver(&List(), line, "x"));
    ui::CRect r;
    edit.GetWindowRect(&r);
    EXPECT_EQ(r.Height(), line.Height() + 4);
    EXPECT_EQ(edit.GetWindowText(), "x");
    edit.SetWindowText("beta");
    Key(edit, ui::VK_RETURN);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"a", "beta"}));
    // The first field is removed before the second is created over the same rectangle.
    edit.DestroyWindow();

    // This blank stands in for a line that was just added; Escape in the field must take it out
    // again.
    List().AddString("");
    QVSECListBoxEdit added(2, ui::TRUE, 0, 0, ui::FALSE, 1);
    ASSERT_TRUE(added.CreateOver(&List(), line, nullptr));
    Key(added, ui::VK_ESCAPE);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"a", "beta"}));
    EXPECT_EQ(List().GetCurSel(), 0);
}

// ---------------------------------------------------------------- drags

class ListBoxDragTest : public ListBoxEditorTest {
protected:
    // Presses on a line and runs the drag loop; each pass calls step(pass) at clock now.
    void Drag(int line, const std::function<void(int)>& step) {
        int pass = 0;
        // Time stands still unless a step changes now, so every elapsed time in these tests is
        // exact.
        SetTrackerClock([this] { return now; });
        SetTrackerPassHook([&] { step(pass++); });
        // The drag loop runs inside this call, which returns only when the drag is over. A step
        // must therefore release the button or cancel at some point, or the call would not come
        // back.
        List().SendMessage(ui::WM_LBUTTONDOWN, ui::MK_LBUTTON, At(LinePoint(line)));
        ui::PumpMessages();
    }
    // Mouse messages go to the list, as they do while it holds the capture, and the list passes
    // them to the running tracker.
    void Move(ui::CPoint p) { List().SendMessage(ui::WM_MOUSEMOVE, ui::MK_LBUTTON, At(p)); }
    void Release(ui::CPoint p) { List().SendMessage(ui::WM_LBUTTONUP, 0, At(p)); }
    // Starts well above the first scroll interval of 300. The tracker's last scroll time begins at
    // 0, so the first poll outside the list finds the interval already over and scrolls at once.
    uint32_t now = 10000;
};

TEST_F(ListBoxDragTest, QuickReleaseAndEscapeMoveNothing) {
    Open({"a", "b", "c"});
    // Released 250 ms after the press: too soon.
    Drag(0, [&](int pass) {
        if (pass == 0)
            Move(LinePoint(2, 2));
        if (pass == 1) {
            // The delay must be exceeded, and 250 ms only equals it.
            now += 250;
            Release(LinePoint(2, 2));
        }
    });
    EXPECT_EQ(Lines(), (std::vector<std::string>{"a", "b", "c", ""}));
    // Escape during the drag.
    Drag(0, [&](int pass) {
        if (pass == 0)
            Move(LinePoint(2, 2));
        if (pass == 1) {
            // 400 ms is past the delay and the cursor is over another line, so Escape alone
            // prevents the move here.
            now += 400;
            List().SendMessage(ui::WM_KEYDOWN, ui::VK_ESCAPE, 1);
        }
    });
    EXPECT_EQ(Lines(), (std::vector<std::string>{"a", "b", "c", ""}));
    EXPECT_EQ(dlg.Count(LBE_NOTIFY_MOVED), 0);
    // The trailing blank is never dragged.
    Drag(3, [&](int) { ADD_FAILURE() << "a drag of the blank line started"; });
    EXPECT_EQ(Lines(), (std::vector<std::string>{"a", "b", "c", ""}));
}

TEST_F(ListBoxDragTest, ADropAfterTheLastLineGoesBeforeTheBlank) {
    Open({"a", "b", "c"});
    int barY = -1;
    Drag(0, [&](int pass) {
        if (pass == 0)
            Move(LinePoint(3, 3)); // over the blank: after "c"
        if (pass == 1) {
            // Read during the drag, since the bar is hidden and its position reset to -1 when the
            // drag stops.
            barY = List().ActiveDrag()->GetBarY();
            now += 400;
            Release(LinePoint(3, 3));
        }
    });
    ui::CRect c;
    List().GetItemRect(2, &c);
    EXPECT_EQ(barY, c.bottom + 1);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"b", "c", "a", ""}));
    EXPECT_EQ(List().GetCurSel(), 2);
    ASSERT_EQ(dlg.Count(LBE_NOTIFY_MOVED), 1);
    for (const Notice& n : dlg.notices) {
        // Other notifications carry whatever line numbers the editor held at the time, so only the
        // move is checked.
        if (n.code != LBE_NOTIFY_MOVED)
            continue;
        EXPECT_EQ(n.changed, 0);
        EXPECT_EQ(n.newLine, 2);
    }

    // Upper half of a line: before it.
    Drag(2, [&](int pass) {
        if (pass == 0)
            Move(LinePoint(0, -2));
        if (pass == 1) {
            now += 300;
            Release(LinePoint(0, -2));
        }
    });
    EXPECT_EQ(Lines(), (std::vector<std::string>{"a", "b", "c", ""}));
}

TEST_F(ListBoxDragTest, HeldBelowTheListItScrollsAtOnceThenFasterDownToEveryFiftyMs) {
    // Forty lines are more than the control can show, which leaves room for every scroll the test
    // waits for.
    std::vector<std::string> many;
    for (int i = 0; i < 40; ++i)
        many.push_back("line " + std::to_string(i));
    Open(many);
    ui::CRect area;
    List().GetItemAreaRect(&area);
    const ui::CPoint below{area.right / 2, area.bottom + 20};
    std::vector<uint32_t> scrolls;
    int top = List().GetTopIndex();
    const uint32_t start = now;
    Drag(0, [&](int pass) {
        // The poll after the previous pass ran at the clock's time then.
        if (List().GetTopIndex() != top) {
            top = List().GetTopIndex();
            scrolls.push_back(now - start);
        }
        if (pass == 0)
            Move(LinePoint(1));
        else if (pass == 1) {
            now = start + 260;
            Move(below); // past the drag delay: the interval starts at 300
        } else {
            // One millisecond per pass lets each scroll be dated exactly.
            now += 1;
        }
        // By 1200 ms the scrolls have come at 260, 511, 712, 863, 964, 1015 and 1066 and a little
        // beyond, enough for the seven that are compared.
        if (now - start >= 1200)
            Release(below);
    });
    ASSERT_GE(scrolls.size(), 7u);
    std::vector<uint32_t> gaps;
    for (size_t i = 1; i < 7; ++i)
        gaps.push_back(scrolls[i] - scrolls[i - 1]);
    EXPECT_EQ(scrolls[0], 260u); // at once
    // Each gap is the first millisecond past 250, 200, 150, 100, then 50.
    EXPECT_EQ(gaps, (std::vector<uint32_t>{251, 201, 151, 101, 51, 51}));
}

TEST_F(ListBoxDragTest, BackInsideStopsTheScrollAndLeavingAgainRestartsAt300) {
    std::vector<std::string> many;
    for (int i = 0; i < 40; ++i)
        many.push_back("line " + std::to_string(i));
    Open(many);
    // This tracker is made by the test and not by the list, so the hook calls its methods directly
    // and can look at its state between two calls.
    QVSECListBoxDragWnd drag(&List(), true);
    ui::CRect area;
    List().GetItemAreaRect(&area);
    SetTrackerClock([this] { return now; });
    // The tracker takes its source from the selection and gives up at once when there is none.
    List().SetCurSel(0);
    SetTrackerPassHook([&] {
        // This first move is far enough to count as a drag; the 300 ms that follow pass the delay,
        // after which leaving the area is noticed.
        drag.DragMouseMove(LinePoint(1));
        now += 300;
        drag.DragMouseMove({5, area.bottom + 5});
        EXPECT_EQ(drag.GetHitCode(), 8);
        EXPECT_EQ(drag.GetCurrentInterval(), 300u);
        drag.PollScroll(now); // at once
        const int top = List().GetTopIndex();
        EXPECT_EQ(top, 1);
        // Coming back inside clears the hit code, and the loop polls for scrolling only while that
        // code is not 0.
        drag.DragMouseMove(LinePoint(top + 1));
        EXPECT_EQ(drag.GetHitCode(), 0);
        now += 1000;
        drag.DragMouseMove({5, area.bottom + 5});
        // The scroll above had shortened the interval to 250; leaving the area anew has to bring
        // it back to 300.
        EXPECT_EQ(drag.GetCurrentInterval(), 300u);
        // Ends the loop in its first pass, so the hook runs once.
        drag.DragButtonUp();
    });
    int from = -1, to = -1;
    drag.PerformDragNDrop(LinePoint(0), from, to);
    // 100 less 80 is 20, smaller than the decrement of 50, so the values are refused; 300 less 50
    // leaves 250 and is accepted.
    EXPECT_FALSE(drag.SetScrollParameters(100, 80, 50));
    EXPECT_TRUE(drag.SetScrollParameters(300, 50, 50));
}

// A real click on the list's item area reaches the list helper: it selects the line,
// runs the drag tracker until the button comes up, and tells the dialog.
TEST_F(ListBoxDragTest, ARealClickOnTheItemAreaSelectsThroughTheHelper) {
    Open({"a", "b", "c"});
    auto* widget = qobject_cast<QListWidget*>(List().GetQWidget());
    ASSERT_NE(widget, nullptr);
    dlg.notices.clear();
    const ui::CPoint p = LinePoint(2);
    bool released = false;
    SetTrackerPassHook([&] {
        // Waits until the list has a running tracker and then releases once; the flag keeps later
        // passes from sending a second release.
        if (released || !List().ActiveDrag())
            return;
        released = true;
        QTest::mouseRelease(widget->viewport(), Qt::LeftButton, {}, QPoint(p.x, p.y));
    });
    // Qt item views receive mouse input through their viewport. The press is handled within this
    // call, tracker loop included, so the release has to come from the hook.
    QTest::mousePress(widget->viewport(), Qt::LeftButton, {}, QPoint(p.x, p.y));
    ui::PumpMessages();
    EXPECT_TRUE(released);
    EXPECT_FALSE(List().ActiveDrag());
    EXPECT_EQ(List().GetCurSel(), 2);
    EXPECT_EQ(dlg.Count(ui::LBN_SELCHANGE), 1);
    // The cursor did not leave the pressed point, so the click never became a drag and the order
    // stays.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"a", "b", "c", ""}));
}

TEST(ListBoxHelpers, HitCodesAndUnusedIds) {
    const ui::CRect r{10, 10, 20, 20};
    // The code is a sum of sides: 1 left, 2 above, 4 right, 8 below, and 0 inside. A corner
    // combines two of them: (5, 5) gives 1 + 2 = 3 and (25, 25) gives 4 + 8 = 12.
    struct Case {
        ui::CPoint p;
        int code;
    } cases[] = {{{15, 15}, 0}, {{5, 15}, 1}, {{15, 5}, 2},  {{25, 15}, 4},
                 {{15, 25}, 8}, {{5, 5}, 3},  {{25, 25}, 12}};
    for (const Case& c : cases)
        EXPECT_EQ(GetRectangleHitCode(r, c.p), c.code) << c.p.x << "," << c.p.y;
    EXPECT_EQ(TrimRight("a  "), "a");
    EXPECT_EQ(TrimLeft("  a "), "a ");
}

} // namespace
