#pragma once
// The warning shown when a fragment-segment analysis needs a segment calibration file:
// "Browse..." (IDOK) lets the user choose one, "Cancel" (IDCANCEL) leaves the analysis
// as it is.
//
// In the headless mode of the window layer no window is made: the warning is recorded as
// a dialog of kind "calibfile" (caption "Warning", the text as its initial value) and
// takes the next scripted dialog answer (IDOK for "Browse...", anything else Cancel).

#include "platform/ui/Dialog.h"

namespace VEXA::PEAKORA {

class CDlgCalibrationFileMissing : public platform::ui::CDialog {
public:
    enum { IDD = 121, IDC_TEXT = 2000 };
    static constexpr const char* kText =
        "Calibration file not found.\r\n\r\nPlease select a valid calibration file.";

    explicit CDlgCalibrationFileMissing(platform::ui::CWnd* parent = nullptr);
    intptr_t DoModal() override;

protected:
    platform::ui::BOOL OnInitDialog() override;
};

} // namespace VEXA::PEAKORA
