// The error manager: serves one document per client over the object bus, keeps the
// shared log, shows the clients' boxes and watches the clients that arm their watchdog.

#include "services/faultkeeper/program/FaultkeeperApp.h"

#include <cstdlib>

namespace {

Faultkeeper::CFaultkeeperApp theApp;

} // namespace

int main(int argc, char** argv) {
    // Started by the object layer on a machine without a display, nobody could see or
    // answer a box: the boxes are then answered at once with their default button (and
    // still logged), instead of the toolkit refusing to start or a client waiting for
    // ever.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") &&
        !std::getenv("QT_QPA_PLATFORM")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("KORVANE_UI_HEADLESS", "1", 0);
    }
    return platform::ui::AfxWinMain(argc, argv);
}
