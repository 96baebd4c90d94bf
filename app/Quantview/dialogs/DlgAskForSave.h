#pragma once
// The question asked before a processed analysis is closed or the program ends: Yes (6),
// Yes to All (98), No (7), No to All (99), Cancel (2). The two "to All" buttons are
// enabled only when more than one modified analysis is concerned.
//
// In the headless mode of the window layer no window is made: the question is recorded
// as a dialog of kind "asksave" (caption "Peakora", the text as its initial value) and
// takes the next scripted dialog answer: IDOK with the button's number as value ("6",
// "98", "7", "99"; a disabled "to All" button or anything else counts as Cancel), or
// IDCANCEL; none left answers Cancel.

#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"

#include <string>

namespace VEXA::PEAKORA {

class CDlgAskForSave : public platform::ui::CDialog {
public:
    enum { IDD = 103, IDC_ICON = 102, IDC_TEXT = 2000, IDYESTOALL = 98, IDNOTOALL = 99 };

    explicit CDlgAskForSave(platform::ui::CWnd* parent = nullptr);

    void SetText(const std::string& text) { m_strText = text; }
    void SetAllButtons(bool all) { m_bAllButtons = all; }
    intptr_t DoModal() override;

protected:
    platform::ui::BOOL OnInitDialog() override;
    platform::ui::BOOL OnCommand(platform::ui::WPARAM wParam, platform::ui::LPARAM lParam) override;

private:
    std::string m_strText;
    bool m_bAllButtons = false;
    platform::ui::CStatic m_wndIcon;
};

// The question text for an analysis name.
std::string AskForSaveText(const std::string& analysisName);
// Loads the dialog templates of this library (once).
void LoadQuantviewResources();

} // namespace VEXA::PEAKORA
