/*
 * Shows an x and a y range in edit fields and reads them back without losing the precision that
 * the two-decimal display hides. CDialogRange keeps the exact values, the rounded ones and the
 * texts shown; on OK, ReadAxis compares each field with its shown text to choose between the exact
 * value and the typed one. The display-range dialog adds automatic scaling and enables OK only for
 * acceptable fields. The selection dialog adds a box mode, which enables the y fields, and a Clear
 * command.
 */
#include "app/Quantview/dialogs/RangeDialogs.h"

#include "app/Quantview/dialogs/DlgAskForSave.h"
#include "platform/crt/Format.h"
#include "platform/ui/Controls.h"

#include <cmath>

namespace ui = platform::ui;

namespace VEXA::PEAKORA {

namespace {

// "0.13", "2": two decimals without trailing zeros.
std::string Shown(double value) {
    // 0.1 prints as "0.10" and becomes "0.1"; 2 prints as "2.00", shrinks to "2." and then loses
    // its point. Text without a point is not trimmed.
    std::string text = platform::crt::Format("%.2f", value);
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
    }
    // A value such as -0.001 prints as "-0.00", which trimming turns into "-0".
    return text == "-0" ? "0" : text;
}

// The text as "%lf" reads it: a number at its start.
bool ReadNumber(const std::string& text, double& value) {
    char* end = nullptr;
    value = platform::crt::StrToD(text.c_str(), &end);
    // The end pointer stays at the start when no number was found. Text after a number is ignored,
    // so "12abc" reads as 12.
    return end != text.c_str();
}

} // namespace

// Halves go up, for negative values too: 0.125 gives 0.13 and -0.125 gives -0.12.
double RoundToHundredths(double value) {
    return std::floor(value * 100.0 + 0.5) * 0.01;
}

// m_dMin and m_dMax hold the rounded values until ReadAxis replaces them; the exact ones wait in
// m_dSetMin and m_dSetMax.
void CDialogRange::Set(double min, double max) {
    m_dSetMin = min;
    m_dSetMax = max;
    m_dMin = RoundToHundredths(min);
    m_dMax = RoundToHundredths(max);
    m_strShownMin = Shown(m_dMin);
    m_strShownMax = Shown(m_dMax);
    m_bValid = true;
}

CRangeDialogBase::CRangeDialogBase(ui::UINT templateId, ui::CWnd* parent, Edits x, Edits y,
                                   int labelId)
    : CDialog(templateId, parent), m_XEdits(x), m_YEdits(y), m_nLabelId(labelId) {
    LoadQuantviewResources();
}

void CRangeDialogBase::ShowRanges() {
    const auto show = [&](const Edits& edits, const CDialogRange& range) {
        // Must yield the same text as Set stored in m_strShownMin, or ReadAxis would take an
        // untouched field for an edited one.
        SetDlgItemText(edits.min, range.m_bValid ? Shown(range.m_dMin).c_str() : "");
        SetDlgItemText(edits.max, range.m_bValid ? Shown(range.m_dMax).c_str() : "");
    };
    show(m_XEdits, m_X);
    show(m_YEdits, m_Y);
}

bool CRangeDialogBase::AxisValid(const Edits& edits, const CDialogRange& range) const {
    double min = 0, max = 0;
    // The comparison is strict, so 5 and 5 is refused. An axis that came with a range must keep
    // two readable numbers; one that came without may stay without.
    if (ReadNumber(GetDlgItemText(edits.min), min) && ReadNumber(GetDlgItemText(edits.max), max))
        return min < max;
    return !range.m_bValid;
}

void CRangeDialogBase::ReadAxis(const Edits& edits, CDialogRange& range) {
    const std::string minText = GetDlgItemText(edits.min), maxText = GetDlgItemText(edits.max);
    if (minText.empty() && maxText.empty()) {
        range.m_bValid = false;
        return;
    }
    // A field left as the dialog showed it keeps the value it was set with.
    const bool wasShown = range.m_bValid && !range.m_strShownMin.empty();
    double min = 0, max = 0;
    ReadNumber(minText, min);
    ReadNumber(maxText, max);
    // Each field is decided on its own. For a minimum set as 1.23456 and shown as "1.23", the
    // unchanged text gives 1.23456, while typing "1.24" gives 1.24.
    range.m_dMin = wasShown && minText == range.m_strShownMin ? range.m_dSetMin : min;
    range.m_dMax = wasShown && maxText == range.m_strShownMax ? range.m_dSetMax : max;
    range.m_bValid = true;
}

void CRangeDialogBase::EnableAxis(const Edits& edits, bool enable) {
    for (int id : {edits.min, edits.max})
        if (ui::CWnd* edit = GetDlgItem(id))
            edit->EnableWindow(enable ? ui::TRUE : ui::FALSE);
}

bool CRangeDialogBase::Checked(int id) const {
    ui::CWnd* button = GetDlgItem(id);
    // A missing button counts as not checked.
    return button && button->SendMessage(ui::BM_GETCHECK, 0, 0) == ui::BST_CHECKED;
}

void CRangeDialogBase::SetChecked(int id, bool checked) {
    if (ui::CWnd* button = GetDlgItem(id))
        button->SendMessage(ui::BM_SETCHECK, checked ? ui::BST_CHECKED : ui::BST_UNCHECKED, 0);
}

// ---------------------------------------------------------------- display range

CDlgSetRange::CDlgSetRange(ui::CWnd* parent)
    : CRangeDialogBase(IDD, parent, {IDC_XMIN, IDC_XMAX}, {IDC_YMIN, IDC_YMAX}, IDC_XLABEL) {}

ui::BOOL CDlgSetRange::OnInitDialog() {
    CDialog::OnInitDialog();
    if (!m_strXLabel.empty())
        SetDlgItemText(IDC_XLABEL, m_strXLabel.c_str());
    ShowRanges();
    SetChecked(IDC_XAUTO, m_nXAutoScale != 0);
    SetChecked(IDC_YAUTO, m_nYAutoScale != 0);
    EnableAxis(m_XEdits, m_nXAutoScale == 0);
    EnableAxis(m_YEdits, m_nYAutoScale == 0);
    // Comes last because it reads the texts and check boxes set above.
    UpdateOK();
    return ui::TRUE;
}

void CDlgSetRange::UpdateOK() {
    // An automatically scaled axis passes unchecked, since its fields are disabled and OnOK does
    // not read them.
    const bool ok = (Checked(IDC_XAUTO) || AxisValid(m_XEdits, m_X)) &&
                    (Checked(IDC_YAUTO) || AxisValid(m_YEdits, m_Y));
    if (ui::CWnd* button = GetDlgItem(ui::IDOK))
        button->EnableWindow(ok ? ui::TRUE : ui::FALSE);
}

ui::BOOL CDlgSetRange::OnCommand(ui::WPARAM wParam, ui::LPARAM lParam) {
    const int id = static_cast<int>(wParam & 0xFFFF);
    const ui::UINT code = static_cast<ui::UINT>((wParam >> 16) & 0xFFFF);
    if (code == ui::EN_CHANGE &&
        (id == IDC_XMIN || id == IDC_XMAX || id == IDC_YMIN || id == IDC_YMAX)) {
        UpdateOK();
        return ui::TRUE;
    }
    if (code == ui::BN_CLICKED && (id == IDC_XAUTO || id == IDC_YAUTO)) {
        EnableAxis(id == IDC_XAUTO ? m_XEdits : m_YEdits, !Checked(id));
        UpdateOK();
        return ui::TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CDlgSetRange::OnOK() {
    m_nXAutoScale = Checked(IDC_XAUTO) ? 1 : 0;
    m_nYAutoScale = Checked(IDC_YAUTO) ? 1 : 0;
    if (!m_nXAutoScale)
        ReadAxis(m_XEdits, m_X);
    if (!m_nYAutoScale)
        ReadAxis(m_YEdits, m_Y);
    EndDialog(ui::IDOK);
}

// ---------------------------------------------------------------- range selection

CDlgSetSelection::CDlgSetSelection(ui::CWnd* parent)
    : CRangeDialogBase(IDD, parent, {IDC_XMIN, IDC_XMAX}, {IDC_YMIN, IDC_YMAX}, IDC_XLABEL) {}

ui::BOOL CDlgSetSelection::OnInitDialog() {
    CDialog::OnInitDialog();
    // At most the first 21 characters of the label are shown.
    if (!m_strXLabel.empty())
        SetDlgItemText(IDC_XLABEL, m_strXLabel.substr(0, 21).c_str());
    ShowRanges();
    SetChecked(IDC_BOXTYPE, m_bBoxSelection);
    EnableAxis(m_YEdits, m_bBoxSelection);
    return ui::TRUE;
}

ui::BOOL CDlgSetSelection::OnCommand(ui::WPARAM wParam, ui::LPARAM lParam) {
    const int id = static_cast<int>(wParam & 0xFFFF);
    const ui::UINT code = static_cast<ui::UINT>((wParam >> 16) & 0xFFFF);
    if (code == ui::BN_CLICKED && id == IDC_BOXTYPE) {
        // Follows the check box at once, without waiting for OK.
        m_bBoxSelection = Checked(IDC_BOXTYPE);
        EnableAxis(m_YEdits, m_bBoxSelection);
        return ui::TRUE;
    }
    if (code == ui::BN_CLICKED && id == IDC_CLEAR) {
        // Stays set even if new numbers are typed afterwards. With m_bValid false, ReadAxis no
        // longer compares with the shown texts and takes what is typed.
        m_bCleared = true;
        m_X.m_bValid = m_Y.m_bValid = false;
        ShowRanges();
        return ui::TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CDlgSetSelection::OnOK() {
    ReadAxis(m_XEdits, m_X);
    ReadAxis(m_YEdits, m_Y); // read even while disabled
    if (m_bCleared) {
        // A cleared axis comes back as 0 to 0: the caller removes the selection.
        for (CDialogRange* range : {&m_X, &m_Y})
            if (!range->m_bValid) {
                // Only an axis whose fields are both still empty gets here. Marking 0 to 0 as
                // valid tells a cleared axis from one that never had a range.
                range->m_dMin = range->m_dMax = 0.0;
                range->m_bValid = true;
            }
    }
    EndDialog(ui::IDOK);
}

} // namespace VEXA::PEAKORA
