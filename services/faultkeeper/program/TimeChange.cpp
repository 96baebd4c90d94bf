#include "services/faultkeeper/program/TimeChange.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <sys/timerfd.h>
#include <unistd.h>

namespace Faultkeeper {

CTimeChangeWatch::CTimeChangeWatch(std::function<void()> onChanged)
    : m_OnChanged(std::move(onChanged)) {
    m_Fd = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_Fd < 0)
        return;
    if (!Arm()) {
        close(m_Fd);
        m_Fd = -1;
        return;
    }
    m_Notifier = std::make_unique<QSocketNotifier>(m_Fd, QSocketNotifier::Read);
    QObject::connect(m_Notifier.get(), &QSocketNotifier::activated, [this] { OnReadable(); });
}

CTimeChangeWatch::~CTimeChangeWatch() {
    m_Notifier.reset();
    if (m_Fd >= 0)
        close(m_Fd);
}

bool CTimeChangeWatch::Arm() {
    // An absolute expiry a year ahead: it never comes in practice, and setting the
    // clock cancels it.
    itimerspec spec{};
    spec.it_value.tv_sec = std::time(nullptr) + 365 * 24 * 3600;
    return timerfd_settime(m_Fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr) == 0;
}

void CTimeChangeWatch::OnReadable() {
    uint64_t expirations = 0;
    ssize_t n = read(m_Fd, &expirations, sizeof expirations);
    const bool changed = n < 0 && errno == ECANCELED;
    if (n < 0 && errno == EAGAIN)
        return;
    // Re-armed in every case: after a cancel, and after the (year-long) expiry.
    Arm();
    if (changed && m_OnChanged)
        m_OnChanged();
}

} // namespace Faultkeeper
