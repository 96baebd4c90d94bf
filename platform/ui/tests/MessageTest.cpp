// Message ordering, registered messages, timers, pre-translation and idle processing.
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <string>
#include <thread>
#include <vector>

using namespace platform::ui;

namespace {

// Checks in which order sent and posted messages, timers, input and idle calls reach a window.
// LogWnd writes a line for most things it receives, and the tests compare that log with the
// expected sequence. Sending gives the handler's result to the caller, while posted messages and
// timers need the loop, which RunUntil turns in short steps until a condition holds. The
// application tests at the end use the real Run loop, ended by a quit message from a timer, and
// the parsing of the command line.
constexpr UINT WM_FIRST = WM_APP + 1, WM_SECOND = WM_APP + 2, WM_THIRD = WM_APP + 3;

// A window that writes down what it receives.
class LogWnd : public CWnd {
public:
    std::vector<std::string> log;
    std::function<void(UINT)> onApp;

    LogWnd() {
        // Mapped in the constructor, so the handlers are in place before Make creates the window.
        MapMessage(WM_FIRST, &LogWnd::OnFirst);
        MapMessage(WM_SECOND, &LogWnd::OnSecond);
        MapMessage(WM_THIRD, &LogWnd::OnThird);
    }
    BOOL Make() {
        return CreateEx(0, nullptr, "log", WS_OVERLAPPED, CRect{0, 0, 200, 100}, nullptr, 0);
    }

    LRESULT OnFirst(WPARAM w, LPARAM) {
        log.push_back("first begin");
        // Sent inside the handler: handled before the send returns.
        LRESULT r = SendMessage(WM_SECOND, w + 1);
        log.push_back("first after send " + std::to_string(r));
        // Posted inside the handler: handled after this handler.
        PostMessage(WM_THIRD, 7);
        log.push_back("first end");
        return 0;
    }
    LRESULT OnSecond(WPARAM w, LPARAM) {
        log.push_back("second " + std::to_string(w));
        // A value that the sender can recognise, both for the nested send and for the one from
        // another thread.
        return 42;
    }
    LRESULT OnThird(WPARAM w, LPARAM) {
        log.push_back("third " + std::to_string(w));
        return 0;
    }

    int timerTicks = 0;
    std::vector<uintptr_t> timerIds;

protected:
    void OnTimer(uintptr_t id) override {
        ++timerTicks;
        timerIds.push_back(id);
        // The timer is killed from inside its own handler, so the count must stop at three.
        if (timerTicks >= 3)
            KillTimer(id);
    }
    void OnLButtonDown(UINT flags, CPoint p) override {
        log.push_back("ldown " + std::to_string(flags) + " " + std::to_string(p.x) + "," +
                      std::to_string(p.y));
    }
    void OnLButtonDblClk(UINT flags, CPoint) override {
        log.push_back("ldbl " + std::to_string(flags));
    }
    void OnLButtonUp(UINT, CPoint) override { log.push_back("lup"); }
    void OnKeyDown(UINT key, UINT, UINT) override {
        log.push_back("key " + std::to_string(key));
        // The character message follows from the default handling of the key; a handler that kept
        // the key to itself would get no OnChar.
        Default();
    }
    void OnChar(UINT c, UINT, UINT) override { log.push_back("char " + std::to_string(c)); }
    void OnDestroy() override { log.push_back("destroy"); }
};

// Counts 5 ms for each round instead of reading a clock, so the default limit is 12000 rounds,
// however long each takes. It does not report a timeout; the caller has to check the outcome.
void RunUntil(const std::function<bool()>& done, int limitMs = 60000) {
    for (int waited = 0; !done() && waited < limitMs; waited += 5)
        PumpMessagesFor(5);
}

} // namespace

TEST(Messages, SentInsideHandlerRunsBeforeReturnPostedRunsAfterHandler) {
    LogWnd w;
    ASSERT_TRUE(w.Make());
    w.PostMessage(WM_FIRST, 1);
    EXPECT_TRUE(w.log.empty()) << "a posted message waits for the loop";
    // Five lines are the whole chain that one WM_FIRST sets off, including the message posted by
    // its handler.
    RunUntil([&] { return w.log.size() >= 5; });
    std::vector<std::string> expected = {"first begin", "second 2", "first after send 42",
                                         "first end", "third 7"};
    EXPECT_EQ(w.log, expected);
}

TEST(Messages, PostedMessagesKeepTheirOrderAndDropForDestroyedWindows) {
    LogWnd w;
    ASSERT_TRUE(w.Make());
    for (int i = 0; i < 5; ++i)
        w.PostMessage(WM_THIRD, static_cast<WPARAM>(i));
    RunUntil([&] { return w.log.size() >= 5; });
    EXPECT_EQ(w.log,
              (std::vector<std::string>{"third 0", "third 1", "third 2", "third 3", "third 4"}));

    // Created on the heap, so that the object is really gone while a message for its window is
    // still queued.
    auto* gone = new LogWnd;
    ASSERT_TRUE(gone->Make());
    // The handle is copied because it is needed after the object has been deleted.
    HWND h = gone->m_hWnd;
    ASSERT_TRUE(PostMessage(h, WM_THIRD, 1));
    gone->DestroyWindow();
    delete gone;
    EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(PostMessage(h, WM_THIRD, 2)) << "no post to a window that is gone";
    PumpMessagesFor(20); // the message posted before is dropped, not delivered to freed memory
}

TEST(Messages, SendFromAnotherThreadIsHandledOnTheWindowThread) {
    LogWnd w;
    ASSERT_TRUE(w.Make());
    HWND h = w.m_hWnd;
    LRESULT result = 0;
    bool done = false;
    std::thread worker([&] {
        result = SendMessage(h, WM_SECOND, 5);
        done = true;
    });
    // The worker's send waits for the handler on this thread, so the loop has to run before the
    // join; joining first would leave both threads waiting.
    RunUntil([&] { return done; });
    worker.join();
    EXPECT_EQ(result, 42);
    EXPECT_EQ(w.log, (std::vector<std::string>{"second 5"}));
}

TEST(Messages, RegisteredMessagesByNameIgnoringCase) {
    UINT a = RegisterWindowMessage("Peakora Refresh");
    UINT b = RegisterWindowMessage("PEAKORA REFRESH");
    UINT c = RegisterWindowMessage("Peakora Other");
    EXPECT_GE(a, 0xC000u);
    EXPECT_LE(a, 0xFFFFu);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(RegisterWindowMessage(""), 0u);

    LogWnd w;
    ASSERT_TRUE(w.Make());
    int seen = 0;
    struct Registered : LogWnd {
        int* seen;
        explicit Registered(UINT m, int* s) : seen(s) {
            // The id is known only at run time, so the handler is a callable mapped in the
            // constructor.
            MapMessageFn(m, [this](WPARAM wp, LPARAM) {
                *seen += static_cast<int>(wp);
                return 1;
            });
        }
    } r(a, &seen);
    ASSERT_TRUE(r.Make());
    // Sent under the id of the other spelling, it still reaches the handler mapped under the first
    // one.
    EXPECT_EQ(r.SendMessage(b, 3), 1);
    r.PostMessage(a, 4);
    // The 3 that was sent and the 4 that was posted add up to 7.
    RunUntil([&] { return seen == 7; });
    EXPECT_EQ(seen, 7);
}

TEST(Messages, TimersTickUntilKilledAndARestartReplaces) {
    LogWnd w;
    ASSERT_TRUE(w.Make());
    EXPECT_EQ(w.SetTimer(17, 10), 17u);
    RunUntil([&] { return w.timerTicks >= 3; });
    // Six periods of the 10 ms timer; one that was still alive would push the count past three.
    PumpMessagesFor(60);
    EXPECT_EQ(w.timerTicks, 3) << "killed in the third tick";
    EXPECT_EQ(w.timerIds, (std::vector<uintptr_t>{17, 17, 17}));
    // The handler has killed this timer already, so there is nothing left to kill.
    EXPECT_FALSE(w.KillTimer(17));

    LogWnd v;
    ASSERT_TRUE(v.Make());
    // If this period stayed in force, the first tick would be 100 seconds away, beyond the 60
    // seconds RunUntil allows for.
    v.SetTimer(1, 100000);
    v.SetTimer(1, 5); // the same id restarts with the new period
    RunUntil([&] { return v.timerTicks >= 1; });
    EXPECT_GE(v.timerTicks, 1);
    // The result is not checked, because three ticks may have come already and the handler then
    // killed the timer itself.
    v.KillTimer(1);
}

TEST(Messages, MouseMessagesCarryKeyFlagsAndDoubleClicks) {
    LogWnd w;
    ASSERT_TRUE(w.Make());
    w.ShowWindow(SW_SHOW);
    QWidget* q = w.GetQWidget();
    QTest::mousePress(q, Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier, QPoint(10, 20));
    QTest::mouseRelease(q, Qt::LeftButton, Qt::NoModifier, QPoint(10, 20));
    QTest::mouseDClick(q, Qt::LeftButton, Qt::NoModifier, QPoint(10, 20));
    ASSERT_GE(w.log.size(), 3u);
    EXPECT_EQ(w.log[0], "ldown " + std::to_string(MK_LBUTTON | MK_SHIFT | MK_CONTROL) + " 10,20");
    EXPECT_EQ(w.log[1], "lup");
    bool dbl = false;
    // Searched for instead of read at a fixed index, since a simulated double click also brings
    // ordinary presses and releases.
    for (const auto& s : w.log)
        dbl = dbl || s == "ldbl " + std::to_string(MK_LBUTTON);
    EXPECT_TRUE(dbl);
}

TEST(Messages, KeyDownThenCharWhenTheHandlerAsksForTheDefault) {
    LogWnd w;
    ASSERT_TRUE(w.Make());
    w.ShowWindow(SW_SHOW);
    QTest::keyClick(w.GetQWidget(), Qt::Key_A);
    ASSERT_GE(w.log.size(), 2u);
    // The key code names the key, 65 for A in either case; the character below is 97, a small "a",
    // as Shift is not held.
    EXPECT_EQ(w.log[0], "key 65");
    EXPECT_EQ(w.log[1], "char 97");
}

TEST(Messages, KeyStateFollowsKeysGoingDownAndUp) {
    LogWnd w;
    ASSERT_TRUE(w.Make());
    w.ShowWindow(SW_SHOW);
    EXPECT_EQ(GetKeyState(VK_ESCAPE), 0);
    QTest::keyPress(w.GetQWidget(), Qt::Key_Escape);
    // The high bit of the 16-bit state means "down", which makes the value negative.
    EXPECT_LT(GetKeyState(VK_ESCAPE), 0) << "held while down";
    EXPECT_EQ(GetKeyState('A'), 0);
    QTest::keyRelease(w.GetQWidget(), Qt::Key_Escape);
    EXPECT_EQ(GetKeyState(VK_ESCAPE), 0);
    // No Shift key is pressed on its own here; its state has to follow from the modifier that
    // comes with the A, and likewise goes away with the release below.
    QTest::keyPress(w.GetQWidget(), Qt::Key_A, Qt::ShiftModifier);
    EXPECT_LT(GetKeyState('A'), 0);
    EXPECT_LT(GetKeyState(VK_SHIFT), 0);
    QTest::keyRelease(w.GetQWidget(), Qt::Key_A);
    EXPECT_EQ(GetKeyState('A'), 0);
    EXPECT_EQ(GetKeyState(VK_SHIFT), 0);
    // Codes outside the key table count as keys that are up.
    EXPECT_EQ(GetKeyState(-1), 0);
    EXPECT_EQ(GetKeyState(4096), 0);
}

TEST(Messages, DestroyWindowSendsDestroyAndForgetsTheHandle) {
    LogWnd w;
    ASSERT_TRUE(w.Make());
    // Kept aside, because destroying the window sets m_hWnd to null.
    HWND h = w.m_hWnd;
    EXPECT_EQ(CWnd::FromHandle(h), &w);
    EXPECT_TRUE(w.DestroyWindow());
    EXPECT_EQ(w.log, (std::vector<std::string>{"destroy"}));
    EXPECT_EQ(w.m_hWnd, nullptr);
    EXPECT_EQ(CWnd::FromHandle(h), nullptr);
    // A send to a forgotten handle gives 0, not the 42 of the handler.
    EXPECT_EQ(SendMessage(h, WM_SECOND), 0);
}

namespace {

class IdleApp : public CWinApp {
public:
    std::vector<long> counts;
    std::vector<UINT> pretranslated;
    BOOL eatThird = FALSE;
    BOOL OnIdle(long count) override {
        counts.push_back(count);
        // TRUE asks for another idle call, so each idle period gives the counts 0, 1 and 2.
        return count < 2;
    }
    BOOL PreTranslateMessage(MSG* msg) override {
        pretranslated.push_back(msg->message);
        // TRUE means the message is dealt with and is not dispatched to its window.
        if (eatThird && msg->message == WM_THIRD)
            return TRUE;
        return CWinApp::PreTranslateMessage(msg);
    }
};

} // namespace

TEST(Application, IdleCountsUpAfterEachMessageAndPreTranslateSeesPostedMessages) {
    IdleApp app;
    LogWnd w;
    ASSERT_TRUE(w.Make());
    app.m_pMainWnd = &w;
    app.eatThird = TRUE;
    w.PostMessage(WM_THIRD, 1);
    w.PostMessage(WM_SECOND, 2);
    // Ends the loop from a timer after the idle calls ran.
    struct Quitter : CWnd {
        void OnTimer(uintptr_t) override {
            KillTimer(1);
            // The quit code becomes the return value of Run.
            PostQuitMessage(3);
        }
    } quitter;
    ASSERT_TRUE(quitter.CreateEx(0, nullptr, "", 0, CRect{0, 0, 1, 1}, nullptr, 0));
    quitter.SetTimer(1, 30);
    int code = app.Run();
    EXPECT_EQ(code, 3);
    EXPECT_EQ(w.log, (std::vector<std::string>{"second 2"})) << "the eaten message never arrived";
    ASSERT_GE(app.pretranslated.size(), 2u);
    EXPECT_EQ(app.pretranslated[0], WM_THIRD);
    EXPECT_EQ(app.pretranslated[1], WM_SECOND);
    // After the messages: 0, 1, 2, then no more calls until the next message (the timer).
    ASSERT_GE(app.counts.size(), 3u);
    EXPECT_EQ(app.counts[0], 0);
    EXPECT_EQ(app.counts[1], 1);
    EXPECT_EQ(app.counts[2], 2);
    // Later counts depend on how many messages arrive, so only the rule is checked: a count is 0
    // at the start of an idle period or one more than the count before.
    for (size_t i = 3; i < app.counts.size(); ++i) {
        if (app.counts[i] != 0) {
            EXPECT_EQ(app.counts[i], app.counts[i - 1] + 1);
        }
    }
}

TEST(Application, CommandLineSwitchesAndTheFileToOpen) {
    CWinApp app("Peakora");
    app.SetCommandLine({"/nologo", "C:\\data\\run1\\fid"});
    CCommandLineInfo info;
    app.ParseCommandLine(info);
    EXPECT_FALSE(info.m_bShowSplash);
    EXPECT_EQ(info.m_strFileName, "C:\\data\\run1\\fid");
    EXPECT_EQ(info.m_nShellCommand, CCommandLineInfo::FileOpen);

    struct Recording : CCommandLineInfo {
        std::vector<std::string> seen;
        void ParseParam(const char* p, BOOL flag, BOOL last) override {
            // Either switch mark is written as "/" and the last parameter gets a "!", so
            // "-Embedding" followed by "/REGSERVER" gives "/Embedding" and "/REGSERVER!".
            seen.push_back(std::string(flag ? "/" : "") + p + (last ? "!" : ""));
            // The base class sets the fields checked below, so the override has to pass each
            // parameter on.
            CCommandLineInfo::ParseParam(p, flag, last);
        }
    } rec;
    app.SetCommandLine({"-Embedding", "/REGSERVER"});
    app.ParseCommandLine(rec);
    EXPECT_EQ(rec.seen, (std::vector<std::string>{"/Embedding", "/REGSERVER!"}));
    EXPECT_TRUE(rec.m_bRunEmbedded);
    EXPECT_EQ(rec.m_nShellCommand, CCommandLineInfo::AppRegister);
}
