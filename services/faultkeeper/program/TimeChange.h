#pragma once
// Notices when the system clock is set (the time-change notification the main window
// handles): a real-time timer far in the future that the kernel cancels whenever the
// clock is set. The notification arrives on the thread that made the watch (the main
// thread), between its other events.

#include <functional>
#include <memory>

class QSocketNotifier;

namespace Faultkeeper {

class CTimeChangeWatch {
public:
    explicit CTimeChangeWatch(std::function<void()> onChanged);
    ~CTimeChangeWatch();
    CTimeChangeWatch(const CTimeChangeWatch&) = delete;
    CTimeChangeWatch& operator=(const CTimeChangeWatch&) = delete;

    // False when the system offers no such timer; then time changes go unnoticed.
    bool IsWatching() const { return m_Fd >= 0; }

private:
    bool Arm();
    void OnReadable();

    std::function<void()> m_OnChanged;
    int m_Fd = -1;
    std::unique_ptr<QSocketNotifier> m_Notifier;
};

} // namespace Faultkeeper
