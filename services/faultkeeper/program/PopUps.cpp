#include "services/faultkeeper/program/PopUps.h"

#include "platform/ui/MessageBox.h"

#include <chrono>
#include <set>
#include <system_error>

namespace Faultkeeper {

// What the box threads share with the program; each thread holds it, so nothing they
// touch goes away under them.
struct CPopUps::Shared {
    std::mutex lock; // open codes, running count, shutting down, and the box waits
    std::condition_variable changed;
    std::multiset<uint32_t> openCodes;
    size_t running = 0;
    bool shuttingDown = false;
    bool internalThreadDone = false;

    platform::sync::Event internalErrorEvent{false};
    // Written by the thread that moved the pending count from 0 to 1, read by the box
    // thread before it moves the count back.
    std::mutex storedLock;
    uint32_t storedCode = 0;
    std::string storedInsert1, storedInsert2;
};

CPopUps::CPopUps(CFaultkeeperCore& core) : m_Core(core), m_Shared(std::make_shared<Shared>()) {}

CPopUps::~CPopUps() {
    Shutdown();
}

void CPopUps::ShowAndWait(const std::shared_ptr<Shared>& shared, const std::string& text,
                          const std::string& caption, uint32_t style) {
    auto closed = std::make_shared<bool>(false);
    platform::ui::MessageBoxAsync(text, caption, style, [shared, closed](int) {
        std::lock_guard<std::mutex> lock(shared->lock);
        *closed = true;
        shared->changed.notify_all();
    });
    std::unique_lock<std::mutex> lock(shared->lock);
    shared->changed.wait(lock, [&] { return *closed || shared->shuttingDown; });
}

int16_t CPopUps::ShowSync(uint32_t style, const std::string& text, const std::string& caption) {
    return static_cast<int16_t>(platform::ui::MessageBox(nullptr, text, caption, style));
}

bool CPopUps::ShowAsync(uint32_t code, uint32_t style, const std::string& text,
                        const std::string& caption) {
    bool show = false;
    {
        std::lock_guard<std::mutex> lock(m_Shared->lock);
        if (m_Shared->shuttingDown || m_Shared->running >= kMaxAsyncPopUps)
            return false;
        ++m_Shared->running;
        // Whether a box of this code is open is decided with the call, not when its thread
        // first runs: a thread that a busy machine starts late would otherwise find the
        // first box already closed and show a second one.
        if (m_Shared->openCodes.count(code) == 0) {
            m_Shared->openCodes.insert(code);
            show = true;
        }
    }
    try {
        std::thread([shared = m_Shared, code, style, text, caption, show] {
            bool open = show;
            if (open) {
                // A shut-down that came first shows nothing. The lock is never held while
                // the box is open.
                std::lock_guard<std::mutex> lock(shared->lock);
                open = !shared->shuttingDown;
            }
            if (open)
                ShowAndWait(shared, text, caption, style);
            std::lock_guard<std::mutex> lock(shared->lock);
            if (show)
                shared->openCodes.erase(code);
            --shared->running;
            shared->changed.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        std::lock_guard<std::mutex> lock(m_Shared->lock);
        if (show)
            m_Shared->openCodes.erase(code);
        --m_Shared->running;
        return false;
    }
    return true;
}

size_t CPopUps::RunningAsyncPopUps() const {
    std::lock_guard<std::mutex> lock(m_Shared->lock);
    return m_Shared->running;
}

void CPopUps::StartInternalErrorThread() {
    if (m_InternalErrorThread.joinable())
        return;
    std::shared_ptr<Shared> shared = m_Shared;
    m_Core.SetInternalErrorBoxHandler(
        [shared](uint32_t code, const std::string& insert1, const std::string& insert2) {
            {
                std::lock_guard<std::mutex> lock(shared->storedLock);
                shared->storedCode = code;
                shared->storedInsert1 = insert1;
                shared->storedInsert2 = insert2;
            }
            shared->internalErrorEvent.Set();
        });
    m_InternalErrorThread = std::thread([this] { InternalErrorBoxThread(); });
}

void CPopUps::InternalErrorBoxThread() {
    for (;;) {
        m_Shared->internalErrorEvent.Wait();
        {
            std::lock_guard<std::mutex> lock(m_Shared->lock);
            if (m_Shared->shuttingDown)
                break;
        }
        uint32_t code;
        std::string insert1, insert2;
        {
            std::lock_guard<std::mutex> lock(m_Shared->storedLock);
            code = m_Shared->storedCode;
            insert1 = m_Shared->storedInsert1;
            insert2 = m_Shared->storedInsert2;
        }
        ShowAndWait(m_Shared, m_Core.InternalErrorBoxText(code, insert1, insert2),
                    m_Core.ApplicationName(), kInternalErrorBoxStyle);
        m_Core.InternalErrorBoxDone();
    }
    std::lock_guard<std::mutex> lock(m_Shared->lock);
    m_Shared->internalThreadDone = true;
    m_Shared->changed.notify_all();
}

void CPopUps::Shutdown(uint32_t waitMs) {
    m_Core.SetInternalErrorBoxHandler(nullptr);
    std::unique_lock<std::mutex> lock(m_Shared->lock);
    m_Shared->shuttingDown = true;
    m_Shared->changed.notify_all();
    lock.unlock();
    m_Shared->internalErrorEvent.Set();
    lock.lock();
    // The released pop-up threads end at once; they are not left running into the
    // process end.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    m_Shared->changed.wait_until(lock, until, [&] { return m_Shared->running == 0; });
    if (!m_InternalErrorThread.joinable())
        return;
    bool done =
        m_Shared->changed.wait_until(lock, until, [&] { return m_Shared->internalThreadDone; });
    lock.unlock();
    // A thread that did not end in time is left to the process end.
    if (done)
        m_InternalErrorThread.join();
    else
        m_InternalErrorThread.detach();
}

} // namespace Faultkeeper
