// Message boxes in the headless mode, from any thread, and the clipboard.
#include "platform/ui/MessageBox.h"
#include "platform/ui/Application.h"
#include "platform/ui/Clipboard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

using namespace platform::ui;

namespace {

// Drives message boxes, common dialogs and the clipboard, mostly in the headless mode, where a
// test queues the answers first and then makes the call that takes them. Answers, records of what
// was shown and settings are shared through Headless, so the fixture clears them around each of
// its tests. Asynchronous boxes answer from the message loop, so those tests pump it until the
// callback has run. One test shows a real box and presses its button from a timer, because the
// call blocks until it is answered.
class MessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override { Headless::Clear(); }
    void TearDown() override {
        Headless::Clear();
        // A test may have switched to real boxes; left that way, a later test would block on a box
        // that nobody answers.
        Headless::Enable(true);
    }
};

// Runs the loop until the condition holds; the limit is generous, as a loaded machine
// delays the loop but never fails it.
bool PumpUntil(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    // The steady clock ignores changes of the system time, so the limit stays a true duration.
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < until)
        PumpMessagesFor(5);
    // Asks once more instead of reporting the timeout, so a condition met in the last round still
    // counts.
    return done();
}

} // namespace

TEST_F(MessageBoxTest, ButtonsAndDefaultButtonOfEachType) {
    struct Case {
        UINT type;
        std::vector<int> buttons;
        int def;
    };
    // The icon and window flags must not disturb the lookup: 0x50034 ends in 4, the value of
    // MB_YESNO, so two buttons are expected.
    const Case cases[] = {
        {MB_OK, {IDOK}, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, {IDOK, IDCANCEL}, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, {IDABORT, IDRETRY, IDIGNORE}, IDIGNORE},
        {MB_YESNOCANCEL, {IDYES, IDNO, IDCANCEL}, IDYES},
        {0x50034, {IDYES, IDNO}, IDYES}, // Yes/No, exclamation, top-most, foreground
        {MB_YESNO | MB_DEFBUTTON3, {IDYES, IDNO}, IDYES}, // no third button: the first
        {MB_RETRYCANCEL | MB_DEFBUTTON2, {IDRETRY, IDCANCEL}, IDCANCEL},
    };
    for (const Case& c : cases) {
        // The vectors are compared in order, so the order of the buttons is checked too. A failure
        // prints the type in decimal: 0x50034 appears as 327732.
        EXPECT_EQ(MessageBoxButtons(c.type), c.buttons) << c.type;
        EXPECT_EQ(MessageBoxDefaultButton(c.type), c.def) << c.type;
    }
}

TEST_F(MessageBoxTest, HeadlessAnswersFromTheScriptRecordsAndFallsBackToTheDefault) {
    Headless::PushAnswer(IDNO);
    Headless::PushAnswer(IDRETRY); // not offered by the next box: its default button
    EXPECT_EQ(MessageBox(nullptr, "Delete?", "Peakora", 0x50034), IDNO);
    // Yes, No and Cancel are offered, so the queued IDRETRY cannot be taken and MB_DEFBUTTON2
    // makes No the result.
    EXPECT_EQ(MessageBox(nullptr, "Save?", "Peakora", MB_YESNOCANCEL | MB_DEFBUTTON2), IDNO);
    // No usable answer is left for this box, so its default button answers.
    EXPECT_EQ(MessageBox(nullptr, "Done", "Peakora", MB_OK | MB_ICONINFORMATION), IDOK);
    auto shown = Headless::Shown();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].text, "Delete?");
    EXPECT_EQ(shown[0].caption, "Peakora");
    EXPECT_EQ(shown[0].type, 0x50034u);
    EXPECT_EQ(shown[0].answer, IDNO);
    // The record holds the answer the box gave, not the one that was pushed.
    EXPECT_EQ(shown[1].answer, IDNO);
    EXPECT_EQ(shown[2].answer, IDOK);

    // The responder chooses by the content of the box; for a text it does not know it returns 0,
    // which is no button id.
    Headless::SetResponder(
        [](const Headless::ShownBox& b) { return b.text == "Quit?" ? IDCANCEL : 0; });
    // The default button would give IDOK, so IDCANCEL shows that the responder was asked.
    EXPECT_EQ(MessageBox(nullptr, "Quit?", "", MB_OKCANCEL), IDCANCEL);
}

TEST_F(MessageBoxTest, BoxesFromOtherThreadsAndAsynchronousBoxes) {
    Headless::PushAnswer(IDYES);
    std::atomic<int> fromThread{0};
    std::thread t([&] { fromThread = MessageBox(nullptr, "From a worker", "W", MB_YESNO); });
    // This thread serves no messages while it waits here, so the worker's box must get its answer
    // without this thread's loop, or the join would never end.
    t.join();
    EXPECT_EQ(fromThread.load(), IDYES);

    // Zero is no button id, so it means "not answered yet". The callback writes to this local by
    // reference and has to run before the test returns.
    int answer = 0;
    MessageBoxAsync("Later", "A", MB_OK | MB_ICONSTOP | 0x50000, [&](int a) { answer = a; });
    EXPECT_EQ(answer, 0) << "the answer comes from the loop, not inside the call";
    EXPECT_TRUE(PumpUntil([&] { return answer != 0; }));
    EXPECT_EQ(answer, IDOK);
    auto shown = Headless::Shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(shown[1].async);
    // The type also carries the 0x50000 flags, so the icon is compared through its mask.
    EXPECT_EQ(shown[1].type & MB_ICONMASK, MB_ICONSTOP);
}

TEST_F(MessageBoxTest, RealModalBoxRunsANestedLoopAndReturnsThePressedButton) {
    Headless::Enable(false);
    // Presses "No" on the box once it is shown (looked for until it is, however late).
    QTimer presser;
    presser.setInterval(20);
    QObject::connect(&presser, &QTimer::timeout, [&presser] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            // The cast gives null for top-level windows of other kinds, which are passed over.
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible())
                continue;
            EXPECT_EQ(box->text().toStdString(), "Overwrite?");
            EXPECT_EQ(box->icon(), QMessageBox::Question);
            EXPECT_TRUE(box->windowFlags() & Qt::WindowStaysOnTopHint);
            // The button text keeps its ampersand, the mark of the keyboard shortcut, so the
            // comparison includes it.
            for (QAbstractButton* b : box->buttons())
                if (b->text() == "&No") {
                    presser.stop();
                    // The click ends the box, so neither the box nor the copied list of widgets is
                    // used after it.
                    b->click();
                    return;
                }
        }
    });
    presser.start();
    // The timer has to be running by now: this call returns only after the press, which its nested
    // loop delivers.
    EXPECT_EQ(MessageBox(nullptr, "Overwrite?", "Peakora", MB_YESNO | MB_ICONQUESTION | MB_TOPMOST),
              IDNO);
}

TEST(Clipboard, RegisteredFormatAndTextRoundTrip) {
    UINT method = RegisterClipboardFormat("Peakora Method");
    // Registered formats lie from 0xC000 to 0xFFFF, apart from predefined ones such as CF_TEXT.
    EXPECT_GE(method, 0xC000u);
    EXPECT_EQ(RegisterClipboardFormat("PEAKORA METHOD"), method);
    EXPECT_NE(RegisterClipboardFormat("Peakora Peaklist"), method);
    // The name comes back in its first spelling, although it was registered again in capitals.
    EXPECT_EQ(GetClipboardFormatName(method), "Peakora Method");

    // The zero byte would end a C string and 0xFF is not valid UTF-8, so any detour through text
    // would show.
    std::vector<uint8_t> data = {'<', 'm', '/', '>', 0, 0xFF, 7};
    EXPECT_FALSE(SetClipboardData(method, data)) << "not opened";
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_FALSE(OpenClipboard(nullptr)) << "opened once at a time";
    ASSERT_TRUE(EmptyClipboard());
    ASSERT_TRUE(SetClipboardData(method, data));
    // Both formats go in between one open and one close, and neither may displace the other.
    ASSERT_TRUE(SetClipboardText("1.5e-005 Da"));
    ASSERT_TRUE(CloseClipboard());

    EXPECT_TRUE(IsClipboardFormatAvailable(method));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_ENHMETAFILE));
    std::vector<uint8_t> back;
    // Reading works here with the clipboard closed, whereas setting data was refused in that
    // state.
    ASSERT_TRUE(GetClipboardData(method, back));
    EXPECT_EQ(back, data) << "binary data keep every byte";
    std::string text;
    ASSERT_TRUE(GetClipboardText(text));
    EXPECT_EQ(text, "1.5e-005 Da");

    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
    EXPECT_FALSE(IsClipboardFormatAvailable(method));
    EXPECT_FALSE(GetClipboardData(method, back));
}

#include "platform/fs/FileSystem.h"
#include "platform/ui/CommonDialogs.h"
#include "tests/support/TempDir.h"

TEST_F(MessageBoxTest, FileDialogsAskBeforeReplacingAndAddTheDefaultExtension) {
    suite::test::TempDir dir;
    std::string existing = dir / "old.txt";
    ASSERT_TRUE(platform::fs::WriteFile(existing, "x"));

    // Save over an existing file: No brings the dialog back, the second answer is taken.
    Headless::PushDialogAnswer(IDOK, existing);
    Headless::PushAnswer(IDNO);
    // The name has no extension, so "txt" is added. The resulting new.txt does not exist, hence no
    // second question and only one recorded box.
    Headless::PushDialogAnswer(IDOK, dir / "new");
    CFileDialog save(FALSE, "txt", "old.txt", OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST,
                     "Text Files (*.txt)|*.txt|All Files (*.*)|*.*||");
    // The proposed name is relative; this directory completes it to the initial path checked
    // below.
    save.m_ofn.lpstrInitialDir = dir.path();
    ASSERT_EQ(save.DoModal(), IDOK);
    EXPECT_EQ(save.GetPathName(), dir / "new.txt");
    EXPECT_EQ(save.GetFileName(), "new.txt");
    EXPECT_EQ(save.GetFileTitle(), "new");
    EXPECT_EQ(save.GetFileExt(), "txt");
    auto boxes = Headless::Shown();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, existing + " already exists.\nDo you want to replace it?");
    auto dialogs = Headless::ShownDialogs();
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[0].kind, "save");
    EXPECT_EQ(dialogs[0].initial, dir / "old.txt");

    // Open of a missing file is refused; cancel ends it.
    Headless::Clear();
    // The refusal shows a box without a scripted answer, which takes its default; the dialog then
    // opens again and takes the cancel.
    Headless::PushDialogAnswer(IDOK, dir / "missing.txt");
    Headless::PushDialogAnswer(IDCANCEL);
    CFileDialog open(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST);
    EXPECT_EQ(open.DoModal(), IDCANCEL);
    ASSERT_EQ(Headless::Shown().size(), 1u);
    EXPECT_NE(Headless::Shown()[0].text.find("File not found."), std::string::npos);

    // Names and patterns alternate between the bars. "Methods" gets its patterns in brackets with
    // spaces for semicolons, a name that already has them is not given them twice, and *.* becomes
    // *, which also matches names without a dot.
    EXPECT_EQ(CFileDialog::ToolkitFilter(
                  "Text Files (*.txt)|*.txt|Methods|*.PKmethod;*.PKMSMethod|All Files (*.*)|*.*||"),
              "Text Files (*.txt);;Methods (*.PKmethod *.PKMSMethod);;All Files (*)");
}

TEST_F(MessageBoxTest, ColourAndFontDialogsTakeScriptedAnswers) {
    Headless::PushDialogAnswer(IDOK, "#FF8000");
    CColorDialog colour(RGB(0, 0, 255));
    ASSERT_EQ(colour.DoModal(), IDOK);
    EXPECT_EQ(colour.GetColor(), RGB(255, 128, 0));
    // RGB keeps red in the lowest byte, so this colour is 0xFF0000 as a number but #0000FF as
    // text.
    EXPECT_EQ(Headless::ShownDialogs()[0].initial, "#0000FF");

    Headless::PushDialogAnswer(IDOK, "Times New Roman,12,bold");
    CFontDialog font;
    ASSERT_EQ(font.DoModal(), IDOK);
    EXPECT_EQ(font.GetFaceName(), "Times New Roman");
    // The size is in tenths of a point: 12 points give 120.
    EXPECT_EQ(font.GetSize(), 120);
    EXPECT_TRUE(font.IsBold());
    // At 96 dots per inch 12 points are 12 * 96 / 72 = 16 pixels; the minus sign means character
    // height rather than cell height.
    EXPECT_EQ(font.GetLogFont().lfHeight, -16);

    CFontDialog cancelled;
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL) << "no answer left: cancelled";
}

TEST_F(MessageBoxTest, HeadlessBoxStaysOpenForTheDelayServingEventsAndIsRecordedWhenItOpens) {
    suite::test::TempDir dir;
    const std::string record = dir.path() + "/boxes.txt";
    Headless::SetRecordFile(record);
    Headless::SetAnswerDelay(300);
    Headless::PushAnswer(IDNO);
    // Something that arrives while the box is open is handled inside its nested loop,
    // and the box was already on record then.
    bool servedWhileOpen = false;
    std::string recordedWhileOpen;
    // Set before the call, which blocks; 50 ms falls well inside the 300 ms the box stays open.
    QTimer::singleShot(50, [&] {
        servedWhileOpen = true;
        platform::fs::ReadFile(record, recordedWhileOpen);
    });
    EXPECT_EQ(MessageBox(nullptr, "Line\tone\nback\\slash", "Cap", 0x50034), IDNO);
    EXPECT_TRUE(servedWhileOpen);
    // Tabs part the fields and a newline ends the entry, so those characters and backslashes in
    // the text are escaped. The 7 is IDNO, on record while the box is still open.
    EXPECT_EQ(recordedWhileOpen, "modal\t0x00050034\t7\tCap\tLine\\tone\\nback\\\\slash\n");

    // An asynchronous box answers after the delay, not before.
    // (Measured from before the call, so a stalled loop cannot make it look early.)
    std::atomic<int> answer{0};
    std::chrono::steady_clock::duration answeredAfter{};
    const auto asked = std::chrono::steady_clock::now();
    MessageBoxAsync("Later", "Cap", MB_OK, [&](int id) {
        answeredAfter = std::chrono::steady_clock::now() - asked;
        answer = id;
    });
    EXPECT_EQ(answer.load(), 0);
    EXPECT_TRUE(PumpUntil([&] { return answer.load() != 0; }));
    EXPECT_EQ(answer.load(), IDOK);
    EXPECT_GE(answeredAfter, std::chrono::milliseconds(300));
    std::string all;
    ASSERT_TRUE(platform::fs::ReadFile(record, all));
    EXPECT_NE(all.find("async\t0x00000000\t1\tCap\tLater\n"), std::string::npos);
    // Boxes of later tests need not wait.
    Headless::SetAnswerDelay(0);
    Headless::SetRecordFile("");
}
