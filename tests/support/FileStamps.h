#pragma once
// Tests of what is kept while a file or folder keeps its times: waiting for the clock that
// file systems stamp changes with to pass a path's last change, so that the next change gives
// it new times even where times are stamped per clock tick (the event such a test needs,
// instead of a sleep), and the settle time set for the test's length.

#include "platform/fs/FileSystem.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <utility>

namespace suite::test {

inline void WaitPastLastChange(const std::string& path) {
    struct stat st;
    ASSERT_EQ(0, stat(path.c_str(), &st)) << path;
    const auto stamp = [](const timespec& t) { return std::pair(t.tv_sec, t.tv_nsec); };
    const auto last = std::max(stamp(st.st_mtim), stamp(st.st_ctim));
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME_COARSE, &now);
        if (stamp(now) > last)
            return;
        ASSERT_LT(std::chrono::steady_clock::now(), limit) << "the clock does not move";
        std::this_thread::yield();
    }
}

struct ScopedSettleTime {
    explicit ScopedSettleTime(std::chrono::nanoseconds age)
        : previous(platform::fs::SetSettleTime(age)) {}
    ~ScopedSettleTime() { platform::fs::SetSettleTime(previous); }
    ScopedSettleTime(const ScopedSettleTime&) = delete;
    ScopedSettleTime& operator=(const ScopedSettleTime&) = delete;
    std::chrono::nanoseconds previous;
};

} // namespace suite::test
