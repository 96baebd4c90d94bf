#pragma once
// Win32-style events: manual-reset events stay signalled until reset, auto-reset events
// release one waiter and reset themselves. WaitForAny waits on several at once.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>

namespace platform::sync {

inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;
inline constexpr int kWaitTimeout = -1;

class Event {
public:
    explicit Event(bool manualReset = false, bool initiallySet = false);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    // Waits until the event is signalled or the time-out (milliseconds) runs out; true
    // when signalled. An auto-reset event is reset by the wait that takes it.
    bool Wait(uint32_t timeoutMs = kInfinite);
    bool IsSet() const;
    bool IsManualReset() const { return manual_; }

    // Waits for the first signalled event of the list (lowest index wins when several
    // are); its index, or kWaitTimeout. Only the returned event is taken.
    static int WaitForAny(std::span<Event* const> events, uint32_t timeoutMs = kInfinite);
    static int WaitForAny(std::initializer_list<Event*> events, uint32_t timeoutMs = kInfinite);

private:
    bool manual_;
    bool signalled_;
};

} // namespace platform::sync
