#pragma once
// The paste-special dialog: the formats the caller offers that the clipboard holds now,
// in the caller's order, one of which the user picks to paste as. Each format comes with
// a text of two lines, "name\nresult": the name is listed, the result text describes
// the chosen entry under the list. Only plain pasting is offered (no links, no icons).
//
// In the headless mode of the window layer no window is made: the dialog is recorded as
// kind "pastespecial" (title "Paste Special", the listed names separated by "\n" as its
// initial value) and takes the next scripted dialog answer: IDOK with the listed name to
// choose (none given: the first entry), or IDCANCEL.

#include "platform/ui/Dialog.h"

#include <string>
#include <vector>

namespace platform::ui {

class COleDataObject;

inline constexpr DWORD PSF_SELECTPASTE = 0x00000002;

class COlePasteSpecialDialog : public CDialog {
public:
    enum {
        IDD = 32100,
        IDC_SOURCE = 32101,
        IDC_PASTE = 32102,
        IDC_LIST = 32103,
        IDC_RESULT = 32104
    };

    explicit COlePasteSpecialDialog(DWORD flags = PSF_SELECTPASTE, COleDataObject* data = nullptr,
                                    CWnd* parent = nullptr);

    void AddFormat(UINT format, const std::string& text);
    // IDOK (a format chosen) or IDCANCEL; IDCANCEL at once when the clipboard holds none
    // of the offered formats.
    intptr_t DoModal() override;
    // The chosen format; 0 before OK.
    UINT GetSelectedFormat() const { return m_selected; }
    // The names listed (those offered that the clipboard holds), in order.
    std::vector<std::string> GetListedNames() const;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;

private:
    struct Entry {
        UINT format;
        std::string name;
        std::string result;
    };
    std::vector<Entry> Listed() const;
    void ShowResult();

    std::vector<Entry> m_entries;
    std::vector<Entry> m_listed;
    UINT m_selected = 0;
};

} // namespace platform::ui
