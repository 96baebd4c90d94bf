/*
 * Carries a method's processing record to the page and back. Assignment copies the record into the
 * members, OnInitDialog fills the algorithm list and then the controls from those members, and
 * SaveData reads the controls and writes the record. Assignment does not refresh the controls, so
 * it has to come before the window is created. The selected algorithm sets the visibility of the
 * cycles row, and that visibility decides whether a save reads the cycles at all.
 */
#include "app/PKMethodEditor/EditProcessing.h"

namespace ui = platform::ui;
using namespace VEXA::PKMETHODPARAMS;

namespace VEXA::PKMETHODEDITOR {

namespace {

struct SmoothingEntry {
    int32_t data;
    uint32_t text;
};
// The stored value travels as item data beside its text, so the position of an entry in the list
// has no meaning for the record.
constexpr SmoothingEntry kSmoothing[] = {{eSmoothSavitzkyGolay, 28619},
                                         {eSmoothGauss, 28620},
                                         {eSmoothSquare, 28621},
                                         {eSmoothChemicalNoise, 28622}};

} // namespace

CQVMethodEditProcessing::CQVMethodEditProcessing() : CMethodEditorPage(IDD) {}

CQVMethodEditProcessing& CQVMethodEditProcessing::operator=(const CQVMethodProcParams& params) {
    m_dSmoothingWidth = params.m_dSmoothingWidth;
    m_iSmoothingAlgorithm = params.m_eSmoothingAlgorithm;
    m_iSmoothingCycles = params.m_iSmoothingCycles;
    m_dFlatness = params.m_dBaselineFlatness;
    m_bReplace = params.m_bReplaceOriginalSpectrum ? ui::TRUE : ui::FALSE;
    return *this;
}

ui::BOOL CQVMethodEditProcessing::OnInitDialog() {
    CMethodEditorPage::OnInitDialog();
    // The base call has already marked the page ready, so this guard is what keeps the rest of the
    // method from counting as user input.
    CFilling filling(*this);
    for (const SmoothingEntry& entry : kSmoothing) {
        const int at = m_cbSmoothingAlgorithm.AddString(LoadEditorString(entry.text).c_str());
        if (at >= 0)
            m_cbSmoothingAlgorithm.SetItemData(at, static_cast<uintptr_t>(entry.data));
    }
    // Has to follow the filling of the list, because the exchange finds the selection by searching
    // the items' data.
    LoadControls();
    ApplyCyclesRule(m_iSmoothingAlgorithm);
    return ui::TRUE;
}

bool CQVMethodEditProcessing::CyclesShown() const {
    // Tests the control's own style bit, which stays set while the whole page is hidden behind
    // another tab.
    const ui::CWnd* cycles = GetDlgItem(IDC_CYCLES);
    return cycles && (cycles->GetStyle() & ui::WS_VISIBLE);
}

void CQVMethodEditProcessing::DoDataExchange(ui::CDataExchange* pDX) {
    ui::DDX_Control(pDX, IDC_ALGORITHM, m_cbSmoothingAlgorithm);
    ui::DDX_Text(pDX, IDC_FLATNESS, m_dFlatness);
    ui::DDV_MinMaxDouble(pDX, m_dFlatness, 0, 1);
    ui::DDX_Text(pDX, IDC_WIDTH, m_dSmoothingWidth);
    ui::DDV_MinMaxDouble(pDX, m_dSmoothingWidth, 0, 100);
    // A hidden cycles row is neither read nor checked: the stored value stays.
    if (!pDX->m_bSaveAndValidate || CyclesShown()) {
        ui::DDX_Text(pDX, IDC_CYCLES, m_iSmoothingCycles);
        ui::DDV_MinMaxInt(pDX, m_iSmoothingCycles, 1, 100);
    }
    ui::DDX_Check(pDX, IDC_REPLACE, m_bReplace);
    if (pDX->m_bSaveAndValidate) {
        const int at = m_cbSmoothingAlgorithm.GetCurSel();
        if (at != ui::CB_ERR)
            m_iSmoothingAlgorithm = static_cast<int>(m_cbSmoothingAlgorithm.GetItemData(at));
    } else {
        // Without a match this stays CB_ERR, and SetCurSel then clears the selection.
        int found = ui::CB_ERR;
        for (int i = 0; i < m_cbSmoothingAlgorithm.GetCount() && found == ui::CB_ERR; ++i)
            if (static_cast<int>(m_cbSmoothingAlgorithm.GetItemData(i)) == m_iSmoothingAlgorithm)
                found = i;
        m_cbSmoothingAlgorithm.SetCurSel(found);
    }
}

void CQVMethodEditProcessing::ApplyCyclesRule(int algorithm) {
    const int show = algorithm == eSmoothChemicalNoise ? ui::SW_HIDE : ui::SW_SHOW;
    for (int id : {IDC_CYCLES_LABEL, IDC_CYCLES})
        if (ui::CWnd* c = GetDlgItem(id))
            c->ShowWindow(show);
}

void CQVMethodEditProcessing::OnChangeSmoothingAlgorithm() {
    // Only the row's visibility follows the selection here; m_iSmoothingAlgorithm changes when the
    // controls are next stored.
    const int at = m_cbSmoothingAlgorithm.GetCurSel();
    if (at != ui::CB_ERR)
        ApplyCyclesRule(static_cast<int>(m_cbSmoothingAlgorithm.GetItemData(at)));
    OnSetModifiedFlag();
}

void CQVMethodEditProcessing::SaveData(CQVMethodProcParams& params) {
    if (!m_hWnd)
        return;
    // Throws before the first assignment below, so a refused value leaves the record untouched.
    StoreControls();
    params.m_dSmoothingWidth = m_dSmoothingWidth;
    params.m_eSmoothingAlgorithm = static_cast<_ESmoothingAlgorithm>(m_iSmoothingAlgorithm);
    params.m_iSmoothingCycles = m_iSmoothingCycles;
    params.m_dBaselineFlatness = m_dFlatness;
    params.m_bReplaceOriginalSpectrum = m_bReplace != ui::FALSE;
}

ui::BOOL CQVMethodEditProcessing::OnCommand(ui::WPARAM wParam, ui::LPARAM lParam) {
    // The low word holds the control id and the high word the notification code: EN_CHANGE
    // (0x0300) from IDC_WIDTH (28103, 0x6DC7) arrives as 0x03006DC7.
    const int id = static_cast<int>(wParam & 0xFFFF);
    const ui::UINT code = static_cast<ui::UINT>((wParam >> 16) & 0xFFFF);
    if (id == IDC_ALGORITHM && code == ui::CBN_SELCHANGE) {
        if (!IsFilling())
            OnChangeSmoothingAlgorithm();
        return ui::TRUE;
    }
    // Needs no IsFilling test of its own, since OnSetModifiedFlag ignores changes made while
    // filling.
    if ((id == IDC_REPLACE && code == ui::BN_CLICKED) ||
        (code == ui::EN_CHANGE && (id == IDC_WIDTH || id == IDC_FLATNESS || id == IDC_CYCLES))) {
        OnSetModifiedFlag();
        return ui::TRUE;
    }
    return CMethodEditorPage::OnCommand(wParam, lParam);
}

} // namespace VEXA::PKMETHODEDITOR
