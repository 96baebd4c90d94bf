/*
 * Edits five element colours on a working copy and hands them back only on OK.
 * COptions::DisplayColorsDlg fills m_Colors, OnInitDialog copies it to m_Items, and edits and
 * Reset change m_Items alone until OnOK copies it back. After Cancel the five colour options
 * therefore keep their values. One index from 0 to 4 links list row, name, array slot and option,
 * so these orders have to stay the same.
 */
#include "app/Quantview/dialogs/DlgToolsColors.h"

#include "analysis/AnalysisCore/ColorManager.h"
#include "app/Quantview/dialogs/DlgAskForSave.h"
#include "app/Quantview/program/Options.h"
#include "app/Quantview/program/QuantviewStrings.h"
#include "platform/crt/Format.h"
#include "platform/ui/Controls.h"

#include <cstdlib>

namespace ui = platform::ui;

namespace VEXA::PEAKORA {

namespace {

// String ids in the order of m_Colors; moving one would put a name beside another element's
// colour.
constexpr uint32_t kElementNames[5] = {4506, 4564, 4565, 4566, 4567};

// Red sits in bits 0 to 7, green in 8 to 15, blue in 16 to 23: 0x00FF8000 with shift 8 gives 0x80,
// which is 128.
ui::COLORREF Component(ui::COLORREF color, int shift) {
    return (color >> shift) & 0xFF;
}

} // namespace

CDlgToolsColors::CDlgToolsColors(ui::COLORREF initial, ui::DWORD, ui::CWnd* parent)
    : CDialog(IDD, parent), m_Current(initial) {
    LoadQuantviewResources();
    m_Colors.fill(ui::RGB(255, 255, 255));
}

// Gives -1 for a missing list, no selection or a row beyond the five, so one check is enough
// before indexing m_Items.
int CDlgToolsColors::Selected() const {
    auto* list = ui::GetDlgItemAs<ui::CListBox>(const_cast<CDlgToolsColors*>(this), IDC_ELEMENTS);
    const int index = list ? list->GetCurSel() : -1;
    return index >= 0 && index < 5 ? index : -1;
}

void CDlgToolsColors::ShowSelected() {
    const int index = Selected();
    if (index < 0)
        return;
    m_Current = m_Items[static_cast<size_t>(index)];
    // Without this flag, writing the new red would store a mix of that red with the previous
    // element's green and blue.
    m_bShowing = true; // the edits change by program, not by the user
    SetDlgItemText(IDC_RED,
                   platform::crt::Format("%d", static_cast<int>(Component(m_Current, 0))).c_str());
    SetDlgItemText(IDC_GREEN,
                   platform::crt::Format("%d", static_cast<int>(Component(m_Current, 8))).c_str());
    SetDlgItemText(IDC_BLUE,
                   platform::crt::Format("%d", static_cast<int>(Component(m_Current, 16))).c_str());
    m_bShowing = false;
}

ui::BOOL CDlgToolsColors::OnInitDialog() {
    CDialog::OnInitDialog();
    auto* list = ui::GetDlgItemAs<ui::CListBox>(this, IDC_ELEMENTS);
    m_Items = m_Colors;
    for (size_t i = 0; i < 5 && list; ++i) {
        const int at = list->AddString(LoadQuantviewString(kElementNames[i]).c_str());
        list->SetItemData(at, m_Items[i]);
    }
    if (list)
        list->SetCurSel(0);
    // Selecting a row by program sends no LBN_SELCHANGE, so the edits are filled by this call.
    ShowSelected();
    return ui::TRUE;
}

ui::BOOL CDlgToolsColors::OnCommand(ui::WPARAM wParam, ui::LPARAM lParam) {
    const int id = static_cast<int>(wParam & 0xFFFF);
    const ui::UINT code = static_cast<ui::UINT>((wParam >> 16) & 0xFFFF);
    if (id == IDC_ELEMENTS && code == ui::LBN_SELCHANGE) {
        ShowSelected();
        return ui::TRUE;
    }
    if ((id == IDC_RED || id == IDC_GREEN || id == IDC_BLUE) && code == ui::EN_CHANGE &&
        !m_bShowing) {
        const int index = Selected();
        if (index >= 0) {
            // Each component is the low byte of the number in its edit.
            const auto byte = [&](int edit) {
                // Text that is no number counts as 0, and larger numbers wrap: 300 & 0xFF is 44.
                return std::atoi(GetDlgItemText(edit).c_str()) & 0xFF;
            };
            m_Current = ui::RGB(byte(IDC_RED), byte(IDC_GREEN), byte(IDC_BLUE));
            m_Items[static_cast<size_t>(index)] = m_Current;
        }
        return ui::TRUE;
    }
    if (id == IDC_RESET && code == ui::BN_CLICKED) {
        // The order is that of m_Colors. Only the working copy is reset, so Cancel still brings
        // the former colours back.
        m_Items = {NearestScreenColor(PaletteIndex(0)), NearestScreenColor(PaletteIndex(0)),
                   NearestScreenColor(PaletteIndex(16)), NearestScreenColor(PaletteIndex(0)),
                   NearestScreenColor(CColorManager::GetDefaultDataBackgroundColor())};
        ShowSelected();
        return ui::TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CDlgToolsColors::OnOK() {
    m_Colors = m_Items;
    EndDialog(ui::IDOK);
}

bool COptions::DisplayColorsDlg(ui::CWnd* parent) {
    CDlgToolsColors dialog(0, 0, parent);
    dialog.m_Colors = {m_DataTextColor, m_DataFrameColor, m_SelectedDataFrameColor,
                       m_DataScalesColor, m_MSDataBackgroundColor};
    dialog.m_pCustomColors = m_CustomColors.data();
    if (dialog.DoModal() != ui::IDOK)
        return false;
    m_DataTextColor = dialog.m_Colors[0];
    m_DataFrameColor = dialog.m_Colors[1];
    m_SelectedDataFrameColor = dialog.m_Colors[2];
    m_DataScalesColor = dialog.m_Colors[3];
    m_MSDataBackgroundColor = dialog.m_Colors[4];
    return true;
}

} // namespace VEXA::PEAKORA
