// The report designer: lays out report pages and saves them as layout files.

#include "reporting/designer/program/LayoutsmithApp.h"

namespace {

CLayoutsmithApp theApp;

} // namespace

int main(int argc, char** argv) {
    return platform::ui::AfxWinMain(argc, argv);
}
