/*
 * Moves the recalibration settings between their record and a dialog page, and previews the chosen
 * reference mass list. Assigning a record sets the members; OnInitDialog then fills the combo box,
 * selects the entry that matches the list name and loads its calibrants. Handlers for the combo
 * box, the radio buttons and the editor button update the same members and end in
 * ApplyEnablingRules, which derives the enabled state of the controls from them. SaveData reads
 * the controls once more, turns the radio indices back into record values and writes them only
 * after a change by the user.
 */
#include "app/PKMethodEditor/EditMSRecalibration.h"

#include "app/support/PKException.h"
#include "app/support/ReferenceMassList.h"
#include "app/support/exception/ExceptionHandling.h"
#include "app/support/ui/DlgEdit.h"
#include "foundation/KivGeneric/KivException.h"
#include "platform/crt/Format.h"
#include "platform/ui/MessageBox.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace ui = platform::ui;
using namespace VEXA::PKMETHODPARAMS;
using VEXA::PEAKORA::CPKException;
using VEXA::PEAKORA::EXCEPTION::CallGuarded;
using VEXA::QVSUPPORT::CReferenceMassList;

namespace VEXA::PKMETHODEDITOR {

namespace {

constexpr int32_t kSelectedEntryNotObtainable = static_cast<int32_t>(0xC820007F);
constexpr int32_t kCalibrationStrategyInvalid = static_cast<int32_t>(0xC82000B2);
constexpr int32_t kPreCalibrationStrategyInvalid = static_cast<int32_t>(0xC82000B5);

// Ignores case, so a differently spelled not-available text is not stored as a list name either.
bool IsNotAvailable(const std::string& name) {
    return platform::crt::StrICmp(name, CReferenceMassList::GetNotAvailableSelection()) == 0;
}

// Takes the line from the caller, so that the exception names the place of the throw and not this
// helper.
[[noreturn]] void ThrowAt(int32_t code, int line) {
    throw CPKException(code, 3, __FILE__, std::to_string(line), "", "", "");
}

} // namespace

CQVMethodEditMSRecalibrationPage::CQVMethodEditMSRecalibrationPage() : CMethodEditorPage(IDD) {}

CQVMethodEditMSRecalibrationPage&
CQVMethodEditMSRecalibrationPage::operator=(const CQVMethodMSRecalibrationParams& params) {
    // Any strategy other than the statistical one is shown as the calibrant list; the switch below
    // likewise shows an unknown pre-calibration as the user tolerance.
    m_iStrategy = params.GetCalibrationStrategy() != eStatisticalPeptideCalibration ? kCalibrantList
                                                                                    : kStatistical;
    switch (params.GetPreCalibrationStrategy()) {
    case eNearNeighbourCalibrant:
        m_iPreCalibration = kNearNeighbour;
        break;
    case eDistantCalibrant:
        m_iPreCalibration = kDistant;
        break;
    default:
        m_iPreCalibration = kUserTolerance;
    }
    m_dTolerancePPM = params.GetTolerancePPM();
    m_strListName = params.GetListName();
    // Kept apart because NotAvailable overwrites m_strListName, and SaveData needs the original
    // name in that case.
    m_strConfiguredName = m_strListName;
    m_bQuadratic = params.GetQuadraticCalibration() ? ui::TRUE : ui::FALSE;
    m_bUserChanged = false;
    return *this;
}

ui::BOOL CQVMethodEditMSRecalibrationPage::OnInitDialog() {
    // Must come first: its data exchange attaches the combo box and the list control, and the
    // column calls below need their windows.
    CMethodEditorPage::OnInitDialog();
    // OnCommand asks IsFilling() before it handles a combo or radio notification, so that filling
    // the controls is not taken for a choice by the user.
    CFilling filling(*this);
    m_lcCalibrants.InsertColumn(0, "Name", ui::LVCFMT_LEFT, 250);
    m_lcCalibrants.InsertColumn(1, "Mass", ui::LVCFMT_RIGHT, 100);
    m_lcCalibrants.ModifyStyle(0, ui::LVS_EDITLABELS | ui::LVS_NOLABELWRAP);
    m_lcCalibrants.SetExtendedStyle(m_lcCalibrants.GetExtendedStyle() | kListStylesEx);
    m_lcCalibrants.RedrawWindow();
    FillReferenceLists();
    return ui::TRUE;
}

void CQVMethodEditMSRecalibrationPage::DoDataExchange(ui::CDataExchange* pDX) {
    ui::DDX_Control(pDX, IDC_LISTNAMES, m_cbReferenceLists);
    ui::DDX_Control(pDX, IDC_MASSLIST, m_lcCalibrants);
    ui::DDX_Text(pDX, IDC_TOLERANCE, m_dTolerancePPM);
    // Refuses zero and negative tolerances. The check applies whatever pre-calibration is chosen,
    // so a disabled field must hold a valid number too.
    ui::DDV_MinMaxDouble(pDX, m_dTolerancePPM, 0.0001, std::numeric_limits<double>::max());
    ui::DDX_Check(pDX, IDC_QUADRATIC, m_bQuadratic);
    // DDX_Radio stores the zero-based position of the checked button within the group that starts
    // at the given control, which is why the constants kStatistical to kUserTolerance must follow
    // the order of the buttons. A group without a checked button gives -1, which SaveData rejects.
    ui::DDX_Radio(pDX, IDC_STATISTICAL, m_iStrategy);
    ui::DDX_Radio(pDX, IDC_NEARNEIGHBOUR, m_iPreCalibration);
}

// Rebuilds the combo box from the names available now and selects the current one again. It runs
// at start-up and after the editor closes, so the set of names may differ from the last call.
void CQVMethodEditMSRecalibrationPage::FillReferenceLists() {
    CFilling filling(*this);
    m_cbReferenceLists.ResetContent();
    std::vector<std::string> names;
    CReferenceMassList::GetReferenceMassListNames(names);
    for (const std::string& name : names)
        m_cbReferenceLists.AddString(name.c_str());
    // Only the shown name falls back to the default. m_strConfiguredName stays empty and is what
    // SaveData stores if the default cannot be shown.
    if (m_strListName.empty())
        m_strListName = CReferenceMassList::GetDefaultName();
    if (m_cbReferenceLists.GetCount() == 0) {
        NotAvailable();
        ApplyEnablingRules();
        return;
    }
    for (int i = 0; i < m_cbReferenceLists.GetCount(); ++i) {
        // The match ignores case and leaves m_strListName in its own spelling, so a method that
        // differs only in case is not rewritten by being shown.
        if (platform::crt::StrICmp(m_cbReferenceLists.GetLBText(i), m_strListName) == 0) {
            m_cbReferenceLists.SetCurSel(i);
            FillCalibrantList();
            return;
        }
    }
    NotAvailable();
    ApplyEnablingRules();
}

// Reloads the preview for m_strListName. A list without content gives a message and keeps its
// name; a list that cannot be read gives a message and is replaced by the not-available entry.
void CQVMethodEditMSRecalibrationPage::FillCalibrantList() {
    ui::CWaitCursor wait;
    m_lcCalibrants.DeleteAllItems();
    try {
        std::vector<CReferenceMassList::CCalibrantInfo> calibrants;
        if (CReferenceMassList::GetReferenceMassListContent(m_strListName, calibrants)) {
            for (const auto& calibrant : calibrants) {
                // Appends at the end and uses the returned row for the mass, so that name and mass
                // stay together. A mass of 1296.68 is shown as 1296.6800.
                const int row = m_lcCalibrants.InsertItem(m_lcCalibrants.GetItemCount(),
                                                          calibrant.GetName().c_str());
                m_lcCalibrants.SetItemText(
                    row, 1, platform::crt::Format("%.4f", calibrant.GetMass()).c_str());
            }
        } else {
            ui::AfxMessageBox(CReferenceMassList::GetEmptyListErrorText(), ui::MB_ICONEXCLAMATION);
        }
    } catch (const KIV::GENERIC::CKivException& e) {
        // A list that cannot be read: its own message, then the not-available entry.
        ui::AfxMessageBox(e.GetErrorText(), ui::MB_ICONEXCLAMATION);
        NotAvailable();
    }
    m_lcCalibrants.Invalidate();
    // Runs after the try block because NotAvailable may have changed the name on which the state
    // of the edit button depends.
    ApplyEnablingRules();
}

void CQVMethodEditMSRecalibrationPage::NotAvailable() {
    m_strListName = CReferenceMassList::GetNotAvailableSelection();
    // FindStringExact ignores case, so the entry found is compared once more exactly. Without such
    // an entry the combo box keeps its selection and only the member changes.
    const int at = m_cbReferenceLists.FindStringExact(-1, m_strListName.c_str());
    if (at != ui::CB_ERR && m_cbReferenceLists.GetLBText(at) == m_strListName)
        m_cbReferenceLists.SetCurSel(at);
}

// Derives the enabled state from the members and not from the buttons, so callers must have read
// the radio groups before. The two strategy groups act independently of each other.
void CQVMethodEditMSRecalibrationPage::ApplyEnablingRules() {
    const bool list = m_iStrategy == kCalibrantList;
    for (int id : {IDC_LISTLABEL, IDC_LISTNAMES, IDC_EDIT, IDC_MASSLIST, IDC_QUADRATIC})
        if (ui::CWnd* c = GetDlgItem(id))
            c->EnableWindow(list ? ui::TRUE : ui::FALSE);
    // Has to follow the loop, which has just enabled the edit button together with the other list
    // controls.
    if (list && CReferenceMassList::IsSelectionDefaultEntry(m_strListName))
        if (ui::CWnd* edit = GetDlgItem(IDC_EDIT))
            edit->EnableWindow(ui::FALSE);
    const bool tolerance = m_iPreCalibration == kUserTolerance;
    for (int id : {IDC_TOLERANCE, IDC_PPMLABEL})
        if (ui::CWnd* c = GetDlgItem(id))
            c->EnableWindow(tolerance ? ui::TRUE : ui::FALSE);
}

void CQVMethodEditMSRecalibrationPage::OnSelchangeComboCalibrationListNames() {
    CallGuarded("CQVMethodEditMSRecalibrationPage::OnSelchangeComboCalibrationListNames", [&] {
        const int at = m_cbReferenceLists.GetCurSel();
        // Without a selection there is no text to fetch, and the previous list name stays in
        // force.
        if (at == ui::CB_ERR)
            throw CPKException(kSelectedEntryNotObtainable, 3, "", "", "", "", "");
        m_strListName = m_cbReferenceLists.GetLBText(at);
        // This can replace the name just chosen. If the method was configured with list A and the
        // user picks an unreadable list B, the page shows the not-available entry and SaveData
        // stores A again.
        FillCalibrantList();
        OnSetModifiedFlag();
    });
}

void CQVMethodEditMSRecalibrationPage::RunEditor(const std::string& title, const std::string& path,
                                                 const std::string& extension,
                                                 const std::string& filter) {
    CDlgEdit editor(title, path, extension, filter, this);
    // The result of the dialog is not used: the caller reads the lists again however the editor
    // was closed.
    editor.DoModal();
}

void CQVMethodEditMSRecalibrationPage::OnBuRecalibrationRefmasslistEdit() {
    CallGuarded("CQVMethodEditMSRecalibrationPage::OnBuRecalibrationRefmasslistEdit", [&] {
        RunEditor(CReferenceMassList::GetRefMassListDlgTitle(),
                  CReferenceMassList::GetRefMassListFullName(m_strListName),
                  CReferenceMassList::GetRefMassListFileExtension(),
                  CReferenceMassList::GetRefMassListFileFilter());
        FillReferenceLists(); // a list saved under a new name appears, an edited one is re-read
        SetFocus();
    });
}

void CQVMethodEditMSRecalibrationPage::OnEndlabeleditMasslist(ui::NMLVDISPINFO* info,
                                                              ui::LRESULT* pResult) {
    *pResult = ui::FALSE;
    // The answer is preset to FALSE, so leaving early refuses the new label; only the last
    // statement accepts it.
    CallGuarded("CQVMethodEditMSRecalibrationPage::OnEndlabeleditMasslist", [&] {
        char* text = info->item.pszText;
        if (!text || !*text)
            return; // cancelled, or an empty name: refused
        // Replaces in the control's own buffer, which works because the length does not change:
        // "Angiotensin II" becomes "Angiotensin_II".
        if (info->item.iSubItem == 0)
            std::replace(text, text + std::char_traits<char>::length(text), ' ', '_');
        *pResult = ui::TRUE;
    });
}

void CQVMethodEditMSRecalibrationPage::OnCalibrationStrategyChanged() {
    CallGuarded("CQVMethodEditMSRecalibrationPage::OnCalibrationStrategyChanged", [&] {
        if (!UpdateData(ui::TRUE)) {
            // A refused value stops the exchange before the radio groups; the rules
            // still follow the buttons as they are now.
            ui::CDataExchange dx(this, ui::TRUE);
            ui::DDX_Radio(&dx, IDC_STATISTICAL, m_iStrategy);
            ui::DDX_Radio(&dx, IDC_NEARNEIGHBOUR, m_iPreCalibration);
        }
        // Needs the radio indices just read; with the old ones the controls would be enabled for
        // the previous choice.
        ApplyEnablingRules();
        OnSetModifiedFlag();
    });
}

void CQVMethodEditMSRecalibrationPage::SaveData(CQVMethodMSRecalibrationParams& params) {
    if (!m_hWnd || !m_bUserChanged)
        return;
    StoreControls();
    // Both indices are translated before the first setter is called, so an index outside its group
    // throws while params is still unchanged.
    _ECalibrationStategy strategy = eCalibrantListCalibration;
    switch (m_iStrategy) {
    case kStatistical:
        strategy = eStatisticalPeptideCalibration;
        break;
    case kCalibrantList:
        strategy = eCalibrantListCalibration;
        break;
    default:
        ThrowAt(kCalibrationStrategyInvalid, __LINE__);
    }
    _EPreCalibrationStrategy preCalibration = eUserDefinedTolerance;
    switch (m_iPreCalibration) {
    case kNearNeighbour:
        preCalibration = eNearNeighbourCalibrant;
        break;
    case kDistant:
        preCalibration = eDistantCalibrant;
        break;
    case kUserTolerance:
        preCalibration = eUserDefinedTolerance;
        break;
    default:
        ThrowAt(kPreCalibrationStrategyInvalid, __LINE__);
    }
    params.SetCalibrationStrategy(strategy);
    params.SetPreCalibrationStrategy(preCalibration);
    params.SetTolerancePPM(m_dTolerancePPM);
    // The not-available entry stands for a list the page could not show; the method
    // keeps the name it was configured with.
    params.SetListName(IsNotAvailable(m_strListName) ? m_strConfiguredName : m_strListName);
    params.SetQuadraticCalibration(m_bQuadratic == ui::BST_CHECKED);
}

ui::BOOL CQVMethodEditMSRecalibrationPage::OnCommand(ui::WPARAM wParam, ui::LPARAM lParam) {
    // The low word of wParam is the control's identifier and the high word its notification code.
    const int id = static_cast<int>(wParam & 0xFFFF);
    const ui::UINT code = static_cast<ui::UINT>((wParam >> 16) & 0xFFFF);
    if (code == ui::BN_CLICKED) {
        switch (id) {
        case IDC_EDIT:
            OnBuRecalibrationRefmasslistEdit();
            return ui::TRUE;
        case IDC_QUADRATIC:
            OnSetModifiedFlag();
            return ui::TRUE;
        case IDC_STATISTICAL:
        case IDC_CALIBRANTLIST:
        case IDC_NEARNEIGHBOUR:
        case IDC_DISTANT:
        case IDC_USERTOLERANCE:
            if (!IsFilling())
                OnCalibrationStrategyChanged();
            return ui::TRUE;
        default:
            break;
        }
    }
    if (id == IDC_LISTNAMES && code == ui::CBN_SELCHANGE) {
        if (!IsFilling())
            OnSelchangeComboCalibrationListNames();
        return ui::TRUE;
    }
    if (id == IDC_TOLERANCE && code == ui::EN_CHANGE) {
        OnSetModifiedFlag();
        return ui::TRUE;
    }
    return CMethodEditorPage::OnCommand(wParam, lParam);
}

ui::BOOL CQVMethodEditMSRecalibrationPage::OnNotify(ui::WPARAM wParam, ui::LPARAM lParam,
                                                    ui::LRESULT* pResult) {
    auto* header = reinterpret_cast<ui::NMHDR*>(lParam);
    if (header && header->idFrom == IDC_MASSLIST) {
        if (header->code == ui::LVN_ENDLABELEDIT) {
            // The same pointer is valid for both types because NMLVDISPINFO begins with the NMHDR
            // header.
            OnEndlabeleditMasslist(reinterpret_cast<ui::NMLVDISPINFO*>(lParam), pResult);
            return ui::TRUE;
        }
        if (header->code == ui::HDN_ITEMCHANGED) {
            OnSetModifiedFlag();
            return ui::TRUE;
        }
    }
    return CMethodEditorPage::OnNotify(wParam, lParam, pResult);
}

} // namespace VEXA::PKMETHODEDITOR
