#pragma once
// The colours of the five screen elements of the spectrum views (template 112): the
// element list, the red, green and blue of the selected element, and Reset to the
// default colours (black text, frame and scales, blue selected frame, white background).
// The custom colours travel with it for the colour chooser.

#include "platform/ui/Dialog.h"

#include <array>

namespace VEXA::PEAKORA {

class CDlgToolsColors : public platform::ui::CDialog {
public:
    enum {
        IDD = 112,
        IDC_ELEMENTS = 2044,
        IDC_RED = 706,
        IDC_GREEN = 707,
        IDC_BLUE = 708,
        IDC_RESET = 2091
    };
    explicit CDlgToolsColors(platform::ui::COLORREF initial = 0, platform::ui::DWORD flags = 0,
                             platform::ui::CWnd* parent = nullptr);

    // Text, frame, selected frame, scales, mass spectrum view background.
    std::array<platform::ui::COLORREF, 5> m_Colors;
    platform::ui::COLORREF* m_pCustomColors = nullptr; // sixteen, edited in place

    platform::ui::COLORREF GetCurrentColor() const { return m_Current; }

protected:
    platform::ui::BOOL OnInitDialog() override;
    platform::ui::BOOL OnCommand(platform::ui::WPARAM wParam, platform::ui::LPARAM lParam) override;
    void OnOK() override;

private:
    int Selected() const;
    void ShowSelected();
    platform::ui::COLORREF m_Current;
    std::array<platform::ui::COLORREF, 5> m_Items{}; // the list's item data
    bool m_bShowing = false;
};

} // namespace VEXA::PEAKORA
