#pragma once
// The error manager's boxes. A client's synchronous pop-up is a modal box on the main
// thread without time limit; its nested loop goes on serving the other clients. An
// asynchronous pop-up gets a short thread of its own that shows the box and waits for
// it; while a box of a code is open, further pop-ups of that code are only logged, and
// at most kMaxAsyncPopUps run at once (beyond that a pop-up is logged and not shown, as
// when its thread cannot be started). Internal errors are shown one at a time by a
// thread of their own.
//
// Every box is shown through the window layer's asynchronous box, so a box of a worker
// thread never nests a modal loop into the main thread, and each box can be closed on
// its own. Shutdown releases the threads that wait for their boxes.

#include "platform/sync/Event.h"
#include "services/faultkeeper/FaultkeeperCore.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace Faultkeeper {

inline constexpr size_t kMaxAsyncPopUps = 16;
// Exclamation icon, top-most, foreground, OK button.
inline constexpr uint32_t kInternalErrorBoxStyle = 0x50030;

class CPopUps {
public:
    explicit CPopUps(CFaultkeeperCore& core);
    ~CPopUps();
    CPopUps(const CPopUps&) = delete;
    CPopUps& operator=(const CPopUps&) = delete;

    // The modal box of PopUpSyncP: the pressed button.
    int16_t ShowSync(uint32_t style, const std::string& text, const std::string& caption);
    // The box of PopUpASyncP, on a thread of its own. False when no thread was started
    // (shutting down, or the bound reached); a duplicate of an open code is dropped here,
    // and its thread ends without a box.
    bool ShowAsync(uint32_t code, uint32_t style, const std::string& text,
                   const std::string& caption);

    // Starts the internal-error box thread and installs it as the core's box handler.
    void StartInternalErrorThread();
    // Wakes and ends the internal-error thread (waiting up to the given time) and
    // releases the pop-up threads; later pop-ups show nothing.
    void Shutdown(uint32_t waitMs = 3000);

    size_t RunningAsyncPopUps() const;

private:
    struct Shared;
    void PopUpThread(uint32_t code, uint32_t style, std::string text, std::string caption);
    void InternalErrorBoxThread();
    // Shows a box and waits until it closes or the shutdown releases it.
    static void ShowAndWait(const std::shared_ptr<Shared>& shared, const std::string& text,
                            const std::string& caption, uint32_t style);

    CFaultkeeperCore& m_Core;
    std::shared_ptr<Shared> m_Shared;
    std::thread m_InternalErrorThread;
};

} // namespace Faultkeeper
