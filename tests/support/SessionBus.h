#pragma once
// Tests that talk over the session bus call EnsureSessionBus first: when no bus is set
// (scripts/test normally provides one) it starts a private dbus-daemon for the test
// program and ends it at exit.

namespace suite::test {

// False when no bus could be started.
bool EnsureSessionBus();

// Always starts a bus of this test program's own and points DBUS_SESSION_BUS_ADDRESS at
// it, so that tests running in parallel cannot serve each other's clients (class names
// on a bus are global). Call once per process, before any connection is made.
bool StartPrivateSessionBus();

} // namespace suite::test
