#pragma once
// The program's tab windows: their tab control draws in the system's button colours and
// follows a change of the system colours at once.

#include "platform/ui/TabWnd.h"

namespace VEXA::PEAKORA {

class CTabControl : public platform::ui::CTabControl {
public:
    void Initialize(platform::ui::DWORD style) override;
    // Brushes of the button face, outline pens of the dark 3-D shadow, the shadow pen of
    // the button shadow, texts of the button text; then a redraw.
    void RefreshColors();

protected:
    void OnSysColorChange() override;
};

class CTabWnd : public platform::ui::CTabWnd {
protected:
    platform::ui::BOOL CreateTabCtrl(platform::ui::DWORD style, platform::ui::UINT id) override;
};

} // namespace VEXA::PEAKORA
