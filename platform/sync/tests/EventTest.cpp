#include "platform/sync/Event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>

#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::sync::Event;

namespace {

TEST(Event, AutoResetReleasesOneWaitThenResets) {
    Event e(false, true);
    EXPECT_TRUE(e.Wait(0));
    EXPECT_FALSE(e.Wait(0));
    EXPECT_FALSE(e.Wait(20)); // times out
}

TEST(Event, ManualResetStaysSetUntilReset) {
    Event e(true, false);
    EXPECT_FALSE(e.IsSet());
    e.Set();
    EXPECT_TRUE(e.Wait(0));
    EXPECT_TRUE(e.Wait(0));
    e.Reset();
    EXPECT_FALSE(e.Wait(0));
}

TEST(Event, WaitForAnyTakesTheFirstSignalled) {
    Event a(false), b(false), c(true);
    EXPECT_EQ(platform::sync::kWaitTimeout, Event::WaitForAny({&a, &b}, 10));
    b.Set();
    c.Set();
    EXPECT_EQ(1, Event::WaitForAny({&a, &b, &c}, 0));
    EXPECT_FALSE(b.IsSet()); // taken
    EXPECT_TRUE(c.IsSet());  // not taken
    EXPECT_EQ(2, Event::WaitForAny({&a, &b, &c}, 0));
}

TEST(Event, WaiterWakesWhenAnotherThreadSets) {
    Event start(true), done(false);
    std::atomic<int> woke{-2};
    std::thread t([&] { woke = Event::WaitForAny({&done, &start}, platform::sync::kInfinite); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    start.Set();
    t.join();
    EXPECT_EQ(1, woke.load());
}

TEST(Event, AutoResetWakesExactlyOneOfTwoWaiters) {
    Event e(false);
    std::atomic<int> released{0};
    // Generous limits: the waiters end by the second Set, not by their time limit.
    std::thread t1([&] {
        if (e.Wait(60000))
            ++released;
    });
    std::thread t2([&] {
        if (e.Wait(60000))
            ++released;
    });
    e.Set();
    // Whether the waiters wait already or only later, one of them takes the event, which
    // resets it; the other goes on waiting.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (released.load() == 0 && std::chrono::steady_clock::now() < limit)
        std::this_thread::yield();
    EXPECT_EQ(1, released.load());
    EXPECT_FALSE(e.IsSet());
    e.Set();
    t1.join();
    t2.join();
    EXPECT_EQ(2, released.load());
}

// A process may end (exit() from a library, a last window closed) while another thread
// still waits on an event; the end must not wait for that thread.
TEST(Event, ExitWhileAnotherThreadWaitsEndsTheProcess) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        static Event never(true, false);
        std::atomic<pid_t> waiter{0};
        std::thread([&] {
            waiter = static_cast<pid_t>(::syscall(SYS_gettid));
            never.Wait(0xFFFFFFFFu);
        }).detach();
        // Until the waiter sleeps: nothing else takes the events' lock, so a sleeping
        // waiter is one inside the condition's wait.
        for (;;) {
            const pid_t tid = waiter;
            std::string stat;
            if (tid != 0) {
                std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
                std::getline(in, stat);
            }
            const size_t close = stat.rfind(')');
            if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'S')
                break;
            std::this_thread::yield();
        }
        std::exit(0);
    }
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    ASSERT_GE(pidfd, 0);
    pollfd ended{pidfd, POLLIN, 0};
    const int ready = ::poll(&ended, 1, 60000);
    ::close(pidfd);
    if (ready != 1)
        ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(1, ready) << "the process did not end within a minute";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

} // namespace
