// The running program of the single-instance tests: a main window of the class named on
// the command line, hooked for the hand-over ("answer") or only published ("silent"). It
// writes "ready" once it can be found, "open <path>" for every path it is asked to open
// and "activated" when brought to the front, and ends when its window is closed.
#include "app/Quantview/program/OneInstance.h"

#include "platform/ui/Application.h"
#include "platform/ui/TopLevelWindows.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace ui = platform::ui;
using VEXA::PEAKORA::COneInstance;

namespace {

class PeerApp : public ui::CWinApp {
public:
    ui::CDocument* OpenDocumentFile(const char* path) override {
        std::printf("open %s\n", path);
        std::fflush(stdout);
        return nullptr;
    }
};

class PeerFrame : public ui::CWnd {
protected:
    void OnSetFocus(ui::CWnd*) override {
        std::printf("activated\n");
        std::fflush(stdout);
    }
    void PostNcDestroy() override { ui::PostQuitMessage(0); }
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    ui::InitUi(argc, argv);
    PeerApp app;
    PeerFrame frame;
    if (!frame.CreateEx(0, argv[2], "Peer", ui::WS_OVERLAPPEDWINDOW, ui::CRect{0, 0, 200, 100},
                        nullptr, 0))
        return 3;
    app.m_pMainWnd = &frame;
    COneInstance instance(argv[2], VEXA::PEAKORA::_WM_MAINFRM_ISME,
                          VEXA::PEAKORA::_WM_OPEN_ANALYSIS, 100);
    const bool answer = std::strcmp(argv[1], "answer") == 0;
    if (answer ? !instance.HookMainWindow(&frame) : !ui::PublishTopLevelWindow(&frame))
        return 4;
    std::printf("ready\n");
    std::fflush(stdout);
    ui::CMessageLoop loop;
    return loop.Run([](long) { return ui::FALSE; });
}
