// The report engine: loads report layouts for client programs over the object bus and
// prints or previews them.

#include "reporting/Renderwell/program/RenderwellApp.h"

#include <cstdlib>

namespace {

VEXA::RENDERWELL::CRenderwellApp theApp;

} // namespace

int main(int argc, char** argv) {
    // Started by the object layer on a machine without a display: the windows (a
    // preview, a box while the component servers load) go to the offscreen platform and
    // boxes take their default answer, instead of the toolkit refusing to start.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") &&
        !std::getenv("QT_QPA_PLATFORM")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("KORVANE_UI_HEADLESS", "1", 0);
    }
    return platform::ui::AfxWinMain(argc, argv);
}
