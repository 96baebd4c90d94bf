#pragma once
// Tests that talk over the session bus call EnsureSessionBus first: when no bus is set
// (scripts/test normally provides one) it starts a private dbus-daemon for the test
// program and ends it at exit.

namespace suite::test {

// False when no bus could be started.
bool EnsureSessionBus();

} // namespace suite::test
