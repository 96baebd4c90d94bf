/*
 * Runs the Options sheet and moves its values between COptions and the four pages. COptions fills
 * the pages before the sheet opens, and each page checks its own values in DoDataExchange. Apply
 * reaches COptions through the m_OnApplied callback, which copies the values back and updates the
 * active document while the sheet stays open. OK copies them after the sheet has closed, and
 * OnToolsOptions then updates the document.
 */
#include "app/Quantview/dialogs/OptionsSheet.h"

#include "app/Quantview/dialogs/DlgAskForSave.h"
#include "app/Quantview/document/QuantviewDoc.h"
#include "app/Quantview/program/Options.h"
#include "app/Quantview/program/QuantviewApp.h"
#include "app/Quantview/program/QuantviewStrings.h"
#include "platform/ui/Frame.h"

namespace ui = platform::ui;

namespace VEXA::PEAKORA {

ui::BOOL COptionsPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    // Set only after the base class has filled the controls, so that notifications sent during
    // filling do not mark the page as changed.
    m_bReady = true;
    return ui::TRUE;
}

ui::BOOL COptionsPage::OnCommand(ui::WPARAM wParam, ui::LPARAM lParam) {
    // The high word of wParam is the notification code, the low word the control ID.
    const ui::UINT code = static_cast<ui::UINT>((wParam >> 16) & 0xFFFF);
    if (m_bReady && (code == ui::EN_CHANGE || code == ui::BN_CLICKED)) {
        m_bApplied = false;
        SetModified(ui::TRUE);
    }
    return CPropertyPage::OnCommand(wParam, lParam);
}

ui::BOOL COptionsPage::OnApply() {
    // UpdateData runs DoDataExchange and returns FALSE when a range check fails. The result is
    // kept in m_bApplied so that the sheet can ask for it later.
    m_bApplied = UpdateData(ui::TRUE) != ui::FALSE;
    return m_bApplied ? ui::TRUE : ui::FALSE;
}

CDispOptMSPage::CDispOptMSPage() : COptionsPage(IDD) {}

void CDispOptMSPage::DoDataExchange(ui::CDataExchange* pDX) {
    ui::DDX_Text(pDX, IDC_ANGLE, m_nAngle);
    // A range check belongs right after the exchange of its own control: on failure the framework
    // puts the focus on the control handled last.
    ui::DDV_MinMaxInt(pDX, m_nAngle, 0, 90);
    ui::DDX_Text(pDX, IDC_OFFSET, m_nOffset); // the spin's range only; typed values unchecked
    ui::DDX_Text(pDX, IDC_WINDOWS, m_nWindows);
    ui::DDV_MinMaxInt(pDX, m_nWindows, 1, 10);
}

CDispOptLabelsPage::CDispOptLabelsPage() : COptionsPage(IDD) {}

void CDispOptLabelsPage::DoDataExchange(ui::CDataExchange* pDX) {
    // The ID is that of the first button in the group; the value is the zero-based index of the
    // selected button.
    ui::DDX_Radio(pDX, IDC_DENSITY, m_nDensity);
    ui::DDX_Radio(pDX, IDC_ORIENTATION, m_nOrientation);
}

COptionsExportPage::COptionsExportPage() : COptionsPage(IDD) {}

void COptionsExportPage::DoDataExchange(ui::CDataExchange* pDX) {
    ui::DDX_Text(pDX, IDC_PRECISION_X, m_nPrecisionX);
    ui::DDV_MinMaxInt(pDX, m_nPrecisionX, 0, 16);
    ui::DDX_Text(pDX, IDC_PRECISION_Y, m_nPrecisionY);
    ui::DDV_MinMaxInt(pDX, m_nPrecisionY, 0, 16);
}

COptionsCalibrationPage::COptionsCalibrationPage() : COptionsPage(IDD) {}

void COptionsCalibrationPage::DoDataExchange(ui::CDataExchange* pDX) {
    ui::DDX_Text(pDX, IDC_NEAR, m_nNearNeighbour);
    ui::DDV_MinMaxInt(pDX, m_nNearNeighbour, 50, 500);
    ui::DDX_Text(pDX, IDC_DISTANT, m_nDistant);
    ui::DDV_MinMaxInt(pDX, m_nDistant, 50, 500);
    // The near neighbour may not lie beyond the distant calibrant.
    if (pDX->m_bSaveAndValidate) {
        // The distant field was handled last, so the near field is made current again to receive
        // the focus on failure. With near 300 and distant 200 both pass 50 to 500, but 300 then
        // fails 50 to 200; equal values pass.
        pDX->PrepareEditCtrl(IDC_NEAR);
        ui::DDV_MinMaxInt(pDX, m_nNearNeighbour, 50, m_nDistant);
    }
    ui::DDX_Check(pDX, IDC_USE_WQH, m_nUseWQH);
}

CDisplayOptionsSheet::CDisplayOptionsSheet(ui::CWnd* parent)
    : CGeneralPropertySheet(LoadQuantviewString(4510).c_str(), parent) {
    LoadQuantviewResources();
    // The pages are members of the sheet, so their values can still be read after DoModal has
    // returned.
    AddPage(&m_MSPage);
    AddPage(&m_LabelsPage);
    AddPage(&m_ExportPage);
    AddPage(&m_CalibrationPage);
}

ui::BOOL CDisplayOptionsSheet::OnCommand(ui::WPARAM wParam, ui::LPARAM lParam) {
    const bool apply = (wParam & 0xFFFF) == ui::ID_APPLY_NOW;
    // The base class must handle the command first: the button state and the m_bApplied flags read
    // below are results of the Apply.
    const ui::BOOL handled = CGeneralPropertySheet::OnCommand(wParam, lParam);
    // A page that refused its values keeps Apply enabled: then nothing is taken, so that
    // a refused value never reaches the options.
    ui::CWnd* button = GetDlgItem(static_cast<int>(ui::ID_APPLY_NOW));
    const bool refused = button && button->IsWindowEnabled();
    // Only the two display pages are asked for their flags; for the export and calibration pages
    // the state of the Apply button decides.
    if (apply && !refused && m_MSPage.m_bApplied && m_LabelsPage.m_bApplied && m_OnApplied)
        m_OnApplied();
    return handled;
}

// ---------------------------------------------------------------- the options' dialogs

namespace {

// Does nothing when the main window is no frame or its active document is no CQuantviewDoc.
void ApplyToActiveDocument() {
    auto* frame = dynamic_cast<ui::CFrameWnd*>(ui::AfxGetMainWnd());
    if (auto* doc = frame ? dynamic_cast<CQuantviewDoc*>(frame->GetActiveDocument()) : nullptr)
        doc->ApplyOptionChanges();
}

} // namespace

void COptions::ReadOptionsFromDispOptSheet(CDisplayOptionsSheet* sheet) {
    m_nListWindows = sheet->m_MSPage.m_nWindows;
    m_nStackedAngle = sheet->m_MSPage.m_nAngle;
    m_nStackedOffset = sheet->m_MSPage.m_nOffset;
    m_nLabelDensity = sheet->m_LabelsPage.m_nDensity;
    m_nLabelOrientation = sheet->m_LabelsPage.m_nOrientation;
    m_nPrecisionX = sheet->m_ExportPage.m_nPrecisionX;
    m_nPrecisionY = sheet->m_ExportPage.m_nPrecisionY;
    m_nNearNeighbourTolerancePPM = sheet->m_CalibrationPage.m_nNearNeighbour;
    m_nDistantCalibrantTolerancePPM = sheet->m_CalibrationPage.m_nDistant;
    m_bUseWQH = sheet->m_CalibrationPage.m_nUseWQH != 0;
}

// Mirror of ReadOptionsFromDispOptSheet. An option read there but not filled here would be
// overwritten on OK by the page's initial value.
void COptions::FillDispOptSheet(CDisplayOptionsSheet* sheet) const {
    sheet->m_MSPage.m_nWindows = m_nListWindows;
    sheet->m_MSPage.m_nAngle = m_nStackedAngle;
    sheet->m_MSPage.m_nOffset = m_nStackedOffset;
    sheet->m_LabelsPage.m_nDensity = m_nLabelDensity;
    sheet->m_LabelsPage.m_nOrientation = m_nLabelOrientation;
    sheet->m_ExportPage.m_nPrecisionX = m_nPrecisionX;
    sheet->m_ExportPage.m_nPrecisionY = m_nPrecisionY;
    sheet->m_CalibrationPage.m_nNearNeighbour = m_nNearNeighbourTolerancePPM;
    sheet->m_CalibrationPage.m_nDistant = m_nDistantCalibrantTolerancePPM;
    sheet->m_CalibrationPage.m_nUseWQH = m_bUseWQH ? 1 : 0;
}

bool COptions::DisplayOptionsDlg(ui::CWnd* parent) {
    CDisplayOptionsSheet sheet(parent);
    // Points to a local object, so it holds only while the sheet runs and is cleared before
    // returning.
    m_pDisplayOptionsSheet = &sheet;
    FillDispOptSheet(&sheet);
    sheet.m_OnApplied = [this, &sheet] {
        ReadOptionsFromDispOptSheet(&sheet);
        ApplyToActiveDocument();
    };
    // Cancel skips the final read but takes nothing back: values already applied stay in the
    // options.
    const bool ok = sheet.DoModal() == ui::IDOK;
    if (ok)
        ReadOptionsFromDispOptSheet(&sheet);
    m_pDisplayOptionsSheet = nullptr;
    return ok;
}

void CQuantviewApp::OnToolsOptions() {
    if (m_Options.DisplayOptionsDlg(m_pMainWnd))
        ApplyToActiveDocument();
}

} // namespace VEXA::PEAKORA
