/*
 * Gives the process a D-Bus session bus. An address already in the environment is enough for
 * EnsureSessionBus; otherwise a dbus-daemon child is spawned, its address is read back through a
 * pipe and exported for later connections. The child's pid stays in a process-wide variable, so
 * that an exit handler can end it.
 */
#include "tests/support/SessionBus.h"

#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace suite::test {

namespace {
pid_t g_daemon = 0;
}

bool EnsureSessionBus() {
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    return StartPrivateSessionBus();
}

bool StartPrivateSessionBus() {
    if (g_daemon > 0)
        return true;
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // The daemon must not hold the test runner's output open should it outlive us.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char a0[] = "dbus-daemon", a1[] = "--session", a2[] = "--nofork", a3[] = "--print-address=1";
    char* argv[] = {a0, a1, a2, a3, nullptr};
    int rc = posix_spawnp(&g_daemon, "dbus-daemon", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held its own copy of the write end, a daemon that died without printing
    // would not show as end of file, and the loop below would sit out its 60 second poll.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return false;
    }
    std::string address;
    pollfd p{fds[0], POLLIN, 0};
    char c;
    // A loaded machine may take a while to start the daemon; it prints its address once.
    while (poll(&p, 1, 60000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
        address += c;
    close(fds[0]);
    if (address.empty())
        return false;
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    // atexit takes a plain function without captures, so the pid has to live outside this
    // function.
    std::atexit([] {
        if (g_daemon > 0) {
            kill(g_daemon, SIGTERM);
            waitpid(g_daemon, nullptr, 0);
        }
    });
    return true;
}

} // namespace suite::test
