// Message boxes in the headless mode, from any thread, and the clipboard.
#include "platform/ui/Application.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/MessageBox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <thread>

using namespace platform::ui;

namespace {

class MessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override { Headless::Clear(); }
    void TearDown() override {
        Headless::Clear();
        Headless::Enable(true);
    }
};

} // namespace

TEST_F(MessageBoxTest, ButtonsAndDefaultButtonOfEachType) {
    struct Case {
        UINT type;
        std::vector<int> buttons;
        int def;
    };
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
        EXPECT_EQ(MessageBoxButtons(c.type), c.buttons) << c.type;
        EXPECT_EQ(MessageBoxDefaultButton(c.type), c.def) << c.type;
    }
}

TEST_F(MessageBoxTest, HeadlessAnswersFromTheScriptRecordsAndFallsBackToTheDefault) {
    Headless::PushAnswer(IDNO);
    Headless::PushAnswer(IDRETRY); // not offered by the next box: its default button
    EXPECT_EQ(MessageBox(nullptr, "Delete?", "Peakora", 0x50034), IDNO);
    EXPECT_EQ(MessageBox(nullptr, "Save?", "Peakora", MB_YESNOCANCEL | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(MessageBox(nullptr, "Done", "Peakora", MB_OK | MB_ICONINFORMATION), IDOK);
    auto shown = Headless::Shown();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].text, "Delete?");
    EXPECT_EQ(shown[0].caption, "Peakora");
    EXPECT_EQ(shown[0].type, 0x50034u);
    EXPECT_EQ(shown[0].answer, IDNO);
    EXPECT_EQ(shown[1].answer, IDNO);
    EXPECT_EQ(shown[2].answer, IDOK);

    Headless::SetResponder([](const Headless::ShownBox& b) { return b.text == "Quit?" ? IDCANCEL : 0; });
    EXPECT_EQ(MessageBox(nullptr, "Quit?", "", MB_OKCANCEL), IDCANCEL);
}

TEST_F(MessageBoxTest, BoxesFromOtherThreadsAndAsynchronousBoxes) {
    Headless::PushAnswer(IDYES);
    std::atomic<int> fromThread{0};
    std::thread t([&] { fromThread = MessageBox(nullptr, "From a worker", "W", MB_YESNO); });
    t.join();
    EXPECT_EQ(fromThread.load(), IDYES);

    int answer = 0;
    MessageBoxAsync("Later", "A", MB_OK | MB_ICONSTOP | 0x50000, [&](int a) { answer = a; });
    EXPECT_EQ(answer, 0) << "the answer comes from the loop, not inside the call";
    for (int i = 0; i < 50 && answer == 0; ++i) PumpMessagesFor(5);
    EXPECT_EQ(answer, IDOK);
    auto shown = Headless::Shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(shown[1].async);
    EXPECT_EQ(shown[1].type & MB_ICONMASK, MB_ICONSTOP);
}

TEST_F(MessageBoxTest, RealModalBoxRunsANestedLoopAndReturnsThePressedButton) {
    Headless::Enable(false);
    // Presses "No" on the box once it is shown.
    QTimer::singleShot(20, [] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible()) continue;
            EXPECT_EQ(box->text().toStdString(), "Overwrite?");
            EXPECT_EQ(box->icon(), QMessageBox::Question);
            EXPECT_TRUE(box->windowFlags() & Qt::WindowStaysOnTopHint);
            for (QAbstractButton* b : box->buttons())
                if (b->text() == "&No") b->click();
        }
    });
    EXPECT_EQ(MessageBox(nullptr, "Overwrite?", "Peakora", MB_YESNO | MB_ICONQUESTION | MB_TOPMOST), IDNO);
}

TEST(Clipboard, RegisteredFormatAndTextRoundTrip) {
    UINT method = RegisterClipboardFormat("Peakora Method");
    EXPECT_GE(method, 0xC000u);
    EXPECT_EQ(RegisterClipboardFormat("PEAKORA METHOD"), method);
    EXPECT_NE(RegisterClipboardFormat("Peakora Peaklist"), method);
    EXPECT_EQ(GetClipboardFormatName(method), "Peakora Method");

    std::vector<uint8_t> data = {'<', 'm', '/', '>', 0, 0xFF, 7};
    EXPECT_FALSE(SetClipboardData(method, data)) << "not opened";
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_FALSE(OpenClipboard(nullptr)) << "opened once at a time";
    ASSERT_TRUE(EmptyClipboard());
    ASSERT_TRUE(SetClipboardData(method, data));
    ASSERT_TRUE(SetClipboardText("1.5e-005 Da"));
    ASSERT_TRUE(CloseClipboard());

    EXPECT_TRUE(IsClipboardFormatAvailable(method));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_ENHMETAFILE));
    std::vector<uint8_t> back;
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
