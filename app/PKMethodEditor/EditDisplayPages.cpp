/*
 * Implements two method-editor pages, one for the mass precision and one for two fragment-pasting
 * options. Each page takes its values from a parameter object into members, exchanges them with
 * its controls in DoDataExchange, and writes them back in SaveData. SaveData changes nothing while
 * the page has no window, so parameters of a page that was not opened keep their values. The
 * display page also handles its spinner itself, computing and limiting the new value instead of
 * leaving that to the control.
 */
#include "app/PKMethodEditor/EditDisplayPages.h"

#include <algorithm>

namespace ui = platform::ui;
using namespace VEXA::PKMETHODPARAMS;

namespace VEXA::PKMETHODEDITOR {

// ---------------------------------------------------------------- display

CQVMethodEditDisplayPage::CQVMethodEditDisplayPage() : CMethodEditorPage(IDD) {}

CQVMethodEditDisplayPage&
CQVMethodEditDisplayPage::operator=(const CQVMethodDisplayParams& params) {
    // Only the member changes here; a page already on screen shows the new value after the next
    // load of its controls.
    m_iMassPrecision = params.m_iMassPrecision;
    return *this;
}

ui::BOOL CQVMethodEditDisplayPage::OnInitDialog() {
    // The base call comes first because the spinner must be attached to its window before SetBuddy
    // is called on it.
    CMethodEditorPage::OnInitDialog();
    m_Spinner.SetBuddy(GetDlgItem(IDC_MASSPRECISION)); // the edit before it
    return ui::TRUE;
}

void CQVMethodEditDisplayPage::DoDataExchange(ui::CDataExchange* pDX) {
    ui::DDX_Control(pDX, IDC_MASS_SPINNER, m_Spinner);
    ui::DDX_Text(pDX, IDC_MASSPRECISION, m_iMassPrecision);
    // The range check belongs directly after the exchange of the same field, as it judges the
    // value just read.
    ui::DDV_MinMaxInt(pDX, m_iMassPrecision, m_iLowerLimit, m_iUpperLimit);
}

ui::LRESULT CQVMethodEditDisplayPage::OnDeltaPosMassSpinner(int delta) {
    // Taken before the edit's text is read, so a typed number counts as part of the change: 4 in
    // the member, 7 typed and a delta of 1 give 6, which differs from 4.
    const int before = m_iMassPrecision;
    {
        // Only the value matters here: a refused text keeps the previous one and shows
        // no message, as a click is no request to validate.
        ui::CDataExchange dx(this, ui::TRUE);
        try {
            ui::DDX_Text(&dx, IDC_MASSPRECISION, m_iMassPrecision);
        } catch (const ui::CUserException&) {
        }
    }
    // The delta is subtracted, so -1 raises 4 to 5 and 1 lowers it to 3. The limits are applied
    // afterwards, which also pulls a typed number back into range.
    int value = m_iMassPrecision - delta;
    value = std::min(value, m_iUpperLimit);
    value = std::max(value, m_iLowerLimit);
    m_iMassPrecision = value;
    LoadControls();
    if (m_iMassPrecision != before)
        OnSetModifiedFlag();
    m_Spinner.SetFocus();
    // Zero lets the up-down control go on with its own position change.
    return 0;
}

void CQVMethodEditDisplayPage::OnUpdateMassprecision() {
    OnSetModifiedFlag();
}

void CQVMethodEditDisplayPage::SaveData(CQVMethodDisplayParams& params) {
    if (!m_hWnd)
        return;
    // The members must be refreshed from the controls before they are copied, or the caller would
    // get the values last loaded.
    StoreControls();
    params.m_iMassPrecision = m_iMassPrecision;
}

ui::BOOL CQVMethodEditDisplayPage::OnCommand(ui::WPARAM wParam, ui::LPARAM lParam) {
    if ((wParam & 0xFFFF) == IDC_MASSPRECISION && ((wParam >> 16) & 0xFFFF) == ui::EN_CHANGE) {
        OnUpdateMassprecision();
        return ui::TRUE;
    }
    return CMethodEditorPage::OnCommand(wParam, lParam);
}

ui::BOOL CQVMethodEditDisplayPage::OnNotify(ui::WPARAM wParam, ui::LPARAM lParam,
                                            ui::LRESULT* pResult) {
    auto* nm = reinterpret_cast<ui::NMUPDOWN*>(lParam);
    // Until the code is known only hdr may be read, since that header is what all notifications
    // share; iDelta exists only for UDN_DELTAPOS.
    if (nm && nm->hdr.code == ui::UDN_DELTAPOS && nm->hdr.idFrom == IDC_MASS_SPINNER) {
        *pResult = OnDeltaPosMassSpinner(nm->iDelta);
        return ui::TRUE;
    }
    return CMethodEditorPage::OnNotify(wParam, lParam, pResult);
}

// ---------------------------------------------------------------- fragment pasting

CPKMethodEditZOLT::CPKMethodEditZOLT() : CMethodEditorPage(IDD) {}

void CPKMethodEditZOLT::SetParams(const CPKMethodZOLTPasteParams& params) {
    // The check-box exchange works on the integer type BOOL, so the bool parameters are converted
    // here and back again in SaveData.
    m_bSmooth = params.m_bSmooth ? ui::TRUE : ui::FALSE;
    m_bSubtractBaseline = params.m_bSubtractBaseline ? ui::TRUE : ui::FALSE;
}

void CPKMethodEditZOLT::DoDataExchange(ui::CDataExchange* pDX) {
    ui::DDX_Check(pDX, IDC_DOSMOOTH, m_bSmooth);
    ui::DDX_Check(pDX, IDC_DOBASELSUB, m_bSubtractBaseline);
}

void CPKMethodEditZOLT::SaveData(CPKMethodZOLTPasteParams& params) {
    if (!m_hWnd)
        return;
    StoreControls();
    params.m_bSmooth = m_bSmooth != ui::FALSE;
    params.m_bSubtractBaseline = m_bSubtractBaseline != ui::FALSE;
}

ui::BOOL CPKMethodEditZOLT::OnCommand(ui::WPARAM wParam, ui::LPARAM lParam) {
    // BN_CLICKED is 0 in Windows, a high word that menu commands carry too, so the id decides; ids
    // not listed go on to the base page.
    if (((wParam >> 16) & 0xFFFF) == ui::BN_CLICKED) {
        switch (wParam & 0xFFFF) {
        case IDC_DOSMOOTH:
            OnZoltPasteoptionDosmooth();
            return ui::TRUE;
        case IDC_DOBASELSUB:
            OnZoltPasteoptionDobaselsub();
            return ui::TRUE;
        default:
            break;
        }
    }
    return CMethodEditorPage::OnCommand(wParam, lParam);
}

} // namespace VEXA::PKMETHODEDITOR
