/*
 * Shows a fixed warning and returns the user's choice; finding and loading a calibration file is
 * left to the caller.
 */
#include "app/Quantview/dialogs/DlgCalibrationFile.h"

#include "app/Quantview/dialogs/DlgAskForSave.h"
#include "platform/ui/MessageBox.h"

#include <string>

namespace ui = platform::ui;

namespace VEXA::PEAKORA {

CDlgCalibrationFileMissing::CDlgCalibrationFileMissing(ui::CWnd* parent) : CDialog(IDD, parent) {
    LoadQuantviewResources();
}

intptr_t CDlgCalibrationFileMissing::DoModal() {
    if (ui::Headless::Enabled()) {
        int result = ui::IDCANCEL;
        std::string value;
        ui::Headless::AnswerDialog("calibfile", "Warning", kText, result, value);
        return result == ui::IDOK ? ui::IDOK : ui::IDCANCEL;
    }
    return CDialog::DoModal();
}

ui::BOOL CDlgCalibrationFileMissing::OnInitDialog() {
    CDialog::OnInitDialog();
    // Window and headless record both take their wording from kText, so a change there reaches the
    // two alike.
    SetDlgItemText(IDC_TEXT, kText);
    return ui::TRUE;
}

} // namespace VEXA::PEAKORA
