#pragma once
// The engine's main frame: the parent of every print-kit document, so that the kit's
// messages (paint a picture, a page break, a preview window gone) arrive here. It stays
// hidden when the program serves clients.

#include "platform/ui/Frame.h"

#include <functional>

namespace VEXA::RENDERWELL {

class CMainFrame : public platform::ui::CMDIFrameWnd {
public:
    // onPreviewGone: after the caches of a closed preview's document are emptied.
    explicit CMainFrame(std::function<void()> onPreviewGone);
    platform::ui::BOOL Create();
    void OnAppExit();
    // "VPE Print Setup": the kit's printer from its test setup file.
    void OnTestPrintSetup();
    static constexpr platform::ui::UINT kIdTestPrintSetup = 32771;

protected:
    int OnCreate(platform::ui::CREATESTRUCT* cs) override;

private:
    std::function<void()> m_onPreviewGone;
    platform::ui::CStatusBar m_statusBar;
};

} // namespace VEXA::RENDERWELL
