#pragma once
// A main window that closes posts the quit of its program. A test has no program loop to
// take it, so it waits for the next loop that runs, and the first modal dialog, tracking
// loop or script runner of a later test would end at once. A fixture that makes windows
// takes it first with DrainPendingQuit. Header only: the programs that use it link the
// window layer, the test-support library does not.

#include "platform/ui/Application.h"

namespace suite::test {

// Runs a loop of its own until it is idle: a pending quit ends it (and is consumed), and
// without one it returns as soon as the queue is empty.
inline void DrainPendingQuit() {
    platform::ui::CMessageLoop drain;
    drain.Run([&drain](long) {
        drain.EndLoop(0);
        return platform::ui::FALSE;
    });
}

} // namespace suite::test
