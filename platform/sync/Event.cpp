#include "platform/sync/Event.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace platform::sync {

namespace {

// One lock and one condition for all events keeps wait-for-any simple and race-free;
// the suite has only a handful of events, so contention does not matter. Both are never
// destroyed: a process that calls exit() while other threads still wait on an event would
// otherwise block for ever in the condition's destructor (it waits for its waiters).
std::mutex& Lock() {
    static std::mutex* m = new std::mutex;
    return *m;
}
std::condition_variable& Changed() {
    static std::condition_variable* c = new std::condition_variable;
    return *c;
}

} // namespace

Event::Event(bool manualReset, bool initiallySet)
    : manual_(manualReset), signalled_(initiallySet) {}

Event::~Event() = default;

void Event::Set() {
    {
        std::lock_guard<std::mutex> lock(Lock());
        signalled_ = true;
    }
    Changed().notify_all();
}

void Event::Reset() {
    std::lock_guard<std::mutex> lock(Lock());
    signalled_ = false;
}

bool Event::IsSet() const {
    std::lock_guard<std::mutex> lock(Lock());
    return signalled_;
}

bool Event::Wait(uint32_t timeoutMs) {
    Event* self = this;
    return WaitForAny(std::span<Event* const>(&self, 1), timeoutMs) == 0;
}

int Event::WaitForAny(std::initializer_list<Event*> events, uint32_t timeoutMs) {
    std::vector<Event*> list(events);
    return WaitForAny(std::span<Event* const>(list.data(), list.size()), timeoutMs);
}

int Event::WaitForAny(std::span<Event* const> events, uint32_t timeoutMs) {
    std::unique_lock<std::mutex> lock(Lock());
    auto take = [&]() -> int {
        for (size_t i = 0; i < events.size(); ++i) {
            Event* e = events[i];
            if (e && e->signalled_) {
                if (!e->manual_)
                    e->signalled_ = false;
                return static_cast<int>(i);
            }
        }
        return kWaitTimeout;
    };
    int got = take();
    if (got != kWaitTimeout || timeoutMs == 0)
        return got;
    if (timeoutMs == kInfinite) {
        for (;;) {
            Changed().wait(lock);
            got = take();
            if (got != kWaitTimeout)
                return got;
        }
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (Changed().wait_until(lock, deadline) == std::cv_status::timeout)
            return take();
        got = take();
        if (got != kWaitTimeout)
            return got;
    }
}

} // namespace platform::sync
