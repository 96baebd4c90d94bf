/*
 * Serves four peak-finding algorithms with one set of controls whose meaning changes with the
 * algorithm chosen. SetParams loads the record into the members, ChangeAlgorithm relabels and
 * shows the rows the algorithm uses, and DoDataExchange connects each shared edit with the member
 * it stands for at that moment. m_iAlgorithm steers all of this, so it may change only after the
 * edits were read under its old value. SaveData writes the members back after a change by the
 * user. Outside eFindMode the peak count and the baseline flag are fixed, and the other controls
 * depend on the "use" check box.
 */
#include "app/PKMethodEditor/EditMassListParams.h"

#include "app/PKMethodEditor/BuildingBlocks.h"
#include "app/support/exception/ExceptionHandling.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <climits>

namespace ui = platform::ui;
using namespace VEXA::PKMETHODPARAMS;
using VEXA::PEAKORA::EXCEPTION::CallGuarded;

namespace VEXA::PKMETHODEDITOR {

namespace {

// Pairs an algorithm value, kept as the item data of the combo box, with the string resource of
// its name.
struct AlgorithmEntry {
    int32_t data;
    uint32_t text;
};
// SetParams loads the sets in this order too, so a later entry overrides an earlier one in the
// members they share.
constexpr AlgorithmEntry kAlgorithms[] = {{ePeakFinderApex, 28612},
                                          {ePeakFinderCentroid, 28613},
                                          {ePeakFinderQuil, 28614},
                                          {ePeakFinderSum, 28615}};

constexpr double kLargest = DBL_MAX;

// The sizes are compared first because std::equal reads as many characters from b as a has. The
// casts are needed because std::tolower is undefined for negative char values.
bool EqualIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

// The building-block edit passes the focus on while the algorithm is QUIL, so that the
// name changes only through the ">" button.
class CQVMethodEditMassListParams::CFocusForwardingEdit : public ui::CEdit {
public:
    explicit CFocusForwardingEdit(CQVMethodEditMassListParams& page) : m_Page(page) {}
    void OnSetFocus(ui::CWnd* old) override {
        // The base class handles the focus first, and only then does the page move it on.
        ui::CEdit::OnSetFocus(old);
        m_Page.OnSetfocusPeakfinderEditP2();
    }

private:
    // The page deletes this edit in its destructor, so the reference stays valid for the life of
    // the edit.
    CQVMethodEditMassListParams& m_Page;
};

CQVMethodEditMassListParams::CQVMethodEditMassListParams(int mode)
    : CMethodEditorPage(IDD, mode == eFindMode ? 28604 : 28605), m_iMode(mode) {}

// The window must be released before the object is deleted, otherwise it would go on sending
// messages to freed memory.
CQVMethodEditMassListParams::~CQVMethodEditMassListParams() {
    if (m_pParam2Edit) {
        if (m_pParam2Edit->m_hWnd)
            m_pParam2Edit->UnsubclassWindow();
        delete m_pParam2Edit;
    }
}

// Copies the values that belong to one algorithm. The peak width member serves Apex, Centroid and
// Sum, and the baseline member Apex and Centroid, so the last call decides what they hold. An
// unknown algorithm changes nothing.
void CQVMethodEditMassListParams::LoadSpecificSet(const CQVMethodMassList& params, int algorithm) {
    switch (algorithm) {
    case ePeakFinderApex:
        m_dPeakWidth = params.m_Apex.m_dPeakWidth;
        m_bBaseline = params.m_Apex.m_bAssureBaselineSubtraction;
        break;
    case ePeakFinderCentroid:
        m_dPeakWidth = params.m_Centroid.m_dPeakWidth;
        m_dPercentHeight = params.m_Centroid.m_dCentroidPercent;
        m_bBaseline = params.m_Centroid.m_bAssureBaselineSubtraction;
        break;
    case ePeakFinderQuil:
        m_dQualityFactorThreshold = params.m_Quil.m_dGoodnessThreshold;
        m_BuildingBlock = params.m_Quil.m_BuildingBlocks;
        m_bFragments = params.m_Quil.m_bRemoveFragments;
        m_dFragmentPeakWidth = params.m_Quil.m_dFragmentWidth;
        break;
    case ePeakFinderSum:
        m_dPeakWidth = params.m_Sum.m_dPeakWidth;
        break;
    default:
        break;
    }
}

// Copies the three thresholds that each set has under the same names; the generic lambda is needed
// because the sets are passed as different types. Answers false for an unknown algorithm and then
// leaves the members alone.
bool CQVMethodEditMassListParams::LoadCommonSet(const CQVMethodMassList& params, int algorithm) {
    auto take = [this](const auto& set) {
        m_dSignalToNoiseThreshold = set.m_dThreshSN;
        m_dRelIntensityThreshold = set.m_dRelThresholdBasePeak;
        m_iMaxNumberOfPeaks = set.m_iMaxNumberOfPeaks;
    };
    switch (algorithm) {
    case ePeakFinderApex:
        take(params.m_Apex);
        return true;
    case ePeakFinderCentroid:
        take(params.m_Centroid);
        return true;
    case ePeakFinderQuil:
        take(params.m_Quil);
        return true;
    case ePeakFinderSum:
        take(params.m_Sum);
        return true;
    default:
        return false;
    }
}

void CQVMethodEditMassListParams::SetParams(const CQVMethodMassList& params, bool useSpecific) {
    m_iAlgorithm = params.m_iPeakFinderAlgorithm;
    m_bUseSpecific = useSpecific ? ui::TRUE : ui::FALSE;
    // Fields that several sets share keep the value loaded last; the chosen algorithm's
    // set is loaded again at the end so that they show its values.
    for (const AlgorithmEntry& entry : kAlgorithms)
        LoadSpecificSet(params, entry.data);
    // With peak widths of 0.1 for Apex, 0.2 for Centroid and 0.3 for Sum, the loop ends with 0.3;
    // if Centroid is chosen, this second load puts 0.2 back.
    if (LoadCommonSet(params, m_iAlgorithm))
        LoadSpecificSet(params, m_iAlgorithm);
    // The two values cannot be edited in this mode, and SaveData writes the 0 and the false back
    // with the rest.
    if (m_iMode != eFindMode) {
        m_iMaxNumberOfPeaks = 0;
        m_bBaseline = ui::FALSE;
    }
    m_bUserChanged = false;
    // Without a window the members are enough, since OnInitDialog makes the same call once the
    // controls exist.
    if (m_hWnd)
        ChangeAlgorithm(false);
}

void CQVMethodEditMassListParams::SaveData(CQVMethodMassList& params, bool& useSpecific) {
    if (!m_hWnd || !m_bUserChanged)
        return;
    // Reads the controls under the current algorithm and updates m_iAlgorithm, so the lines below
    // see the final choice.
    StoreControls();
    params.m_iPeakFinderAlgorithm = m_iAlgorithm;
    useSpecific = m_bUseSpecific != ui::FALSE;
    // The common thresholds go to the chosen algorithm's set only; the other three sets keep
    // theirs.
    auto putCommon = [this](auto& set) {
        set.m_dThreshSN = m_dSignalToNoiseThreshold;
        set.m_dRelThresholdBasePeak = m_dRelIntensityThreshold;
        set.m_iMaxNumberOfPeaks = m_iMaxNumberOfPeaks;
    };
    switch (m_iAlgorithm) {
    case ePeakFinderApex:
        putCommon(params.m_Apex);
        break;
    case ePeakFinderCentroid:
        putCommon(params.m_Centroid);
        break;
    case ePeakFinderQuil:
        putCommon(params.m_Quil);
        break;
    case ePeakFinderSum:
        putCommon(params.m_Sum);
        break;
    default:
        return;
    }
    // The specific values go to all four sets, whichever algorithm is chosen. A shared member
    // therefore reaches several of them: a peak width of 0.2 entered for Centroid is also stored
    // for Apex and Sum.
    params.m_Apex.m_dPeakWidth = m_dPeakWidth;
    params.m_Apex.m_bAssureBaselineSubtraction = m_bBaseline != ui::FALSE;
    params.m_Centroid.m_dPeakWidth = m_dPeakWidth;
    params.m_Centroid.m_dCentroidPercent = m_dPercentHeight;
    params.m_Centroid.m_bAssureBaselineSubtraction = m_bBaseline != ui::FALSE;
    params.m_Quil.m_dGoodnessThreshold = m_dQualityFactorThreshold;
    params.m_Quil.m_BuildingBlocks = m_BuildingBlock;
    params.m_Quil.m_bRemoveFragments = m_bFragments != ui::FALSE;
    params.m_Quil.m_dFragmentWidth = m_dFragmentPeakWidth;
    params.m_Sum.m_dPeakWidth = m_dPeakWidth;
}

ui::BOOL CQVMethodEditMassListParams::OnInitDialog() {
    CMethodEditorPage::OnInitDialog();
    CFilling filling(*this);
    for (const AlgorithmEntry& entry : kAlgorithms) {
        const int at = m_cbAlgorithm.AddString(LoadEditorString(entry.text).c_str());
        // The data is attached at the index AddString returned, because a sorted combo box may
        // place the text elsewhere. A negative index means that the text was not added.
        if (at >= 0)
            m_cbAlgorithm.SetItemData(at, static_cast<uintptr_t>(entry.data));
    }
    if (ui::CWnd* use = GetDlgItem(IDC_USE_PARAMETERS))
        use->ShowWindow(m_iMode == eFindMode ? ui::SW_HIDE : ui::SW_SHOW);

    // Before the buddies are set: the edit's window object changes here.
    if (!m_pParam2Edit) {
        m_pParam2Edit = new CFocusForwardingEdit(*this);
        m_pParam2Edit->SubclassDlgItem(IDC_P2, this);
    }
    // The decimal spin buttons step the text of the edit before them.
    const std::pair<CPKSpinButtonCtrl*, std::pair<int, int>> spins[] = {
        {&m_spSignalToNoise, {IDC_SN_SPIN, IDC_SN}},
        {&m_spRelIntensity, {IDC_REL_SPIN, IDC_REL}},
        {&m_spParam1, {IDC_P1_SPIN, IDC_P1}},
        {&m_spParam2, {IDC_P2_SPIN, IDC_P2}},
        {&m_spParam4, {IDC_P4_SPIN, IDC_P4}}};
    for (const auto& [spin, ids] : spins) {
        // An attached spin control is not subclassed a second time, but its buddy is set on every
        // pass, since the edit of the second row has just got a new window object.
        if (!spin->m_hWnd)
            spin->SubclassDlgItem(static_cast<ui::UINT>(ids.first), this);
        spin->SetBuddy(GetDlgItem(ids.second));
    }
    // Both ranges agree with the checks in DoDataExchange, so the arrows do not lead to a value
    // that is refused later.
    m_spSignalToNoise.Init(0, kLargest, 0.1, "%.1lf", ui::TRUE, ui::FALSE);
    m_spRelIntensity.Init(0, 100, 0.1, "%.1lf", ui::TRUE, ui::TRUE);
    if (auto* count = ui::GetDlgItemAs<ui::CSpinButtonCtrl>(this, IDC_COUNT_SPIN)) {
        // Limits the arrows only; a typed count may go up to INT_MAX.
        count->SetRange(0, 32767);
        count->SetBuddy(GetDlgItem(IDC_COUNT));
        if (m_iMode != eFindMode)
            count->EnableWindow(ui::FALSE);
    }
    if (m_iMode != eFindMode)
        if (ui::CWnd* edit = GetDlgItem(IDC_COUNT))
            edit->EnableWindow(ui::FALSE);
    // The first exchange ran while the combo box was still empty and could select nothing. This
    // call loads the controls again, now that the entries exist.
    ChangeAlgorithm(false);
    return ui::TRUE;
}

void CQVMethodEditMassListParams::DoDataExchange(ui::CDataExchange* pDX) {
    // Uses the algorithm the rows are showing, since the combo box is read at the very end. On a
    // switch from Apex to QUIL the first edit is thus still stored as a peak width, and only
    // afterwards does m_iAlgorithm become QUIL. Reading the combo box first would store the width
    // as a quality threshold.
    switch (m_iAlgorithm) {
    case ePeakFinderApex:
        ui::DDX_Text(pDX, IDC_P1, m_dPeakWidth);
        ui::DDV_MinMaxDouble(pDX, m_dPeakWidth, 0, kLargest);
        ui::DDX_Check(pDX, IDC_FLAG, m_bBaseline);
        break;
    case ePeakFinderCentroid:
        ui::DDX_Text(pDX, IDC_P1, m_dPeakWidth);
        ui::DDV_MinMaxDouble(pDX, m_dPeakWidth, 0, kLargest);
        ui::DDX_Text(pDX, IDC_P2, m_dPercentHeight);
        ui::DDV_MinMaxDouble(pDX, m_dPercentHeight, 0, 100);
        ui::DDX_Check(pDX, IDC_FLAG, m_bBaseline);
        break;
    case ePeakFinderQuil:
        ui::DDX_Text(pDX, IDC_P1, m_dQualityFactorThreshold); // any value, negative ones too
        if (!pDX->m_bSaveAndValidate)
            ui::DDX_Text(pDX, IDC_P2, m_BuildingBlock.m_sName); // changed only through ">"
        ui::DDX_Check(pDX, IDC_FLAG, m_bFragments);
        ui::DDX_Text(pDX, IDC_P4, m_dFragmentPeakWidth);
        ui::DDV_MinMaxDouble(pDX, m_dFragmentPeakWidth, 0, kLargest);
        break;
    case ePeakFinderSum:
        ui::DDX_Text(pDX, IDC_P1, m_dPeakWidth);
        ui::DDV_MinMaxDouble(pDX, m_dPeakWidth, 0, kLargest);
        ui::DDX_Text(pDX, IDC_P2, m_dPercentHeight); // hidden: the Centroid set's value
        ui::DDV_MinMaxDouble(pDX, m_dPercentHeight, 0, 100);
        break;
    default:
        break;
    }
    ui::DDX_Control(pDX, IDC_ALGORITHM, m_cbAlgorithm);
    ui::DDX_Text(pDX, IDC_REL, m_dRelIntensityThreshold);
    ui::DDV_MinMaxDouble(pDX, m_dRelIntensityThreshold, 0, 100);
    ui::DDX_Text(pDX, IDC_COUNT, m_iMaxNumberOfPeaks);
    ui::DDV_MinMaxInt(pDX, m_iMaxNumberOfPeaks, 0, INT_MAX);
    ui::DDX_Check(pDX, IDC_USE_PARAMETERS, m_bUseSpecific);
    ui::DDX_Text(pDX, IDC_SN, m_dSignalToNoiseThreshold);
    ui::DDV_MinMaxDouble(pDX, m_dSignalToNoiseThreshold, 0, kLargest);
    if (pDX->m_bSaveAndValidate) {
        // Reached only if the checks above passed; a refused value leaves m_iAlgorithm as it was.
        // Without a selection the old algorithm is kept as well.
        const int at = m_cbAlgorithm.GetCurSel();
        if (at != ui::CB_ERR)
            m_iAlgorithm = static_cast<int>(m_cbAlgorithm.GetItemData(at));
    } else {
        // Searches by item data, as the position of an entry need not follow kAlgorithms. If
        // nothing matches, CB_ERR clears the selection.
        int found = ui::CB_ERR;
        for (int i = 0; i < m_cbAlgorithm.GetCount() && found == ui::CB_ERR; ++i)
            if (static_cast<int>(m_cbAlgorithm.GetItemData(i)) == m_iAlgorithm)
                found = i;
        m_cbAlgorithm.SetCurSel(found);
    }
}

void CQVMethodEditMassListParams::ShowRow(std::initializer_list<int> ids, bool show) {
    for (int id : ids)
        if (ui::CWnd* c = GetDlgItem(id))
            c->ShowWindow(show ? ui::SW_SHOW : ui::SW_HIDE);
}

// Moves only the right edge of a control, given in the page's client coordinates. With the left
// edge at 100, a right edge of 160 gives a width of 60, and one of 90 gives 0 instead of a
// negative width.
void CQVMethodEditMassListParams::SetRightEdge(int id, int right) {
    ui::CWnd* c = GetDlgItem(id);
    if (!c)
        return;
    ui::CRect r;
    c->GetWindowRect(&r);
    ScreenToClient(&r);
    c->MoveWindow(r.left, r.top, std::max(right - r.left, 0), r.Height());
}

// Lays the page out for m_iAlgorithm and then shows the members in the controls. It reads nothing
// from the controls, so a handler has to call UpdateData first or the user's input is overwritten.
// byUser is false when the values come from the record, which must not mark the page modified.
void CQVMethodEditMassListParams::ChangeAlgorithm(bool byUser) {
    const bool visible = m_iMode == eFindMode || m_bUseSpecific != ui::FALSE;
    ShowRow({IDC_ALGORITHM, IDC_ALGORITHM_LABEL, IDC_SN_LABEL, IDC_SN, IDC_SN_SPIN, IDC_SN_UNIT,
             IDC_REL_LABEL, IDC_REL, IDC_REL_SPIN, IDC_REL_UNIT, IDC_COUNT_LABEL, IDC_COUNT,
             IDC_COUNT_SPIN, IDC_COUNT_UNIT},
            visible);
    const std::initializer_list<int> row1 = {IDC_P1_LABEL, IDC_P1, IDC_P1_SPIN, IDC_P1_UNIT};
    const std::initializer_list<int> row2 = {IDC_P2_LABEL, IDC_P2, IDC_P2_SPIN, IDC_P2_UNIT,
                                             IDC_BUILDINGBLOCK_LOAD};
    const std::initializer_list<int> row4 = {IDC_P4_LABEL, IDC_P4, IDC_P4_SPIN, IDC_P4_UNIT};
    // All parameter rows are hidden first, so that nothing of the previous algorithm remains; the
    // cases below show what they need.
    ShowRow(row1, false);
    ShowRow(row2, false);
    ShowRow({IDC_FLAG}, false);
    ShowRow(row4, false);

    auto peakWidthRow = [&] {
        SetDlgItemText(IDC_P1_LABEL, LoadEditorString(28606).c_str());
        SetDlgItemText(IDC_P1_UNIT, LoadEditorString(28607).c_str());
        // Set again on each change because QUIL gives the same spin control another range, step
        // and format. The limit of 100 is for the arrows; DoDataExchange accepts larger typed
        // widths.
        m_spParam1.Init(0, 100, 0.1, "%.2lf", ui::TRUE, ui::FALSE);
        ShowRow(row1, true);
    };
    auto percentRow = [&] {
        // QUIL shortens the second edit to make room for its button, so its right edge is aligned
        // with the first edit again here.
        ui::CRect p1;
        GetDlgItem(IDC_P1)->GetWindowRect(&p1);
        ScreenToClient(&p1);
        SetRightEdge(IDC_P2, p1.right);
        SetDlgItemText(IDC_P2_LABEL, LoadEditorString(28609).c_str());
        SetDlgItemText(IDC_P2_UNIT, LoadEditorString(28610).c_str());
        ShowRow({IDC_P2_LABEL, IDC_P2, IDC_P2_UNIT, IDC_P2_SPIN}, true);
        m_spParam2.Init(0, 100, 0.1, "%.1lf", ui::TRUE, ui::TRUE);
    };
    // One check box serves two members: the baseline flag for Apex and Centroid, the fragment flag
    // for QUIL. Its text has to be replaced together with the algorithm.
    auto flagBox = [&](uint32_t text, bool enabled) {
        SetDlgItemText(IDC_FLAG, LoadEditorString(text).c_str());
        GetDlgItem(IDC_FLAG)->EnableWindow(enabled ? ui::TRUE : ui::FALSE);
        ShowRow({IDC_FLAG}, true);
    };
    if (visible) {
        switch (m_iAlgorithm) {
        case ePeakFinderApex:
            peakWidthRow();
            flagBox(28616, m_iMode == eFindMode);
            break;
        case ePeakFinderCentroid:
            peakWidthRow();
            percentRow();
            flagBox(28616, m_iMode == eFindMode);
            break;
        case ePeakFinderQuil: {
            SetDlgItemText(IDC_P1_LABEL, LoadEditorString(28608).c_str());
            // The arrows start at 0, while a negative threshold can still be typed.
            m_spParam1.Init(0, 100000, 10, "%lg", ui::TRUE, ui::FALSE);
            ShowRow({IDC_P1_LABEL, IDC_P1, IDC_P1_SPIN}, true);
            ui::CRect button;
            GetDlgItem(IDC_BUILDINGBLOCK_LOAD)->GetWindowRect(&button);
            ScreenToClient(&button);
            // Ends the edit where the load button begins, so that the two do not overlap.
            SetRightEdge(IDC_P2, button.left);
            SetDlgItemText(IDC_P2_LABEL, LoadEditorString(28611).c_str());
            ShowRow({IDC_P2_LABEL, IDC_P2, IDC_BUILDINGBLOCK_LOAD}, true);
            // Enabled in both modes, unlike the baseline flag, which can be changed only in
            // eFindMode.
            flagBox(28617, true);
            SetDlgItemText(IDC_P4_LABEL, LoadEditorString(28618).c_str());
            SetDlgItemText(IDC_P4_UNIT, LoadEditorString(28607).c_str());
            m_spParam4.Init(0, 1000, 0.1, "%.2lf", ui::TRUE, ui::FALSE);
            ShowRow(row4, true);
            break;
        }
        case ePeakFinderSum:
            peakWidthRow();
            break;
        default:
            break;
        }
    }
    // Needed even if no row is visible: the edits may now stand for other members, and the combo
    // box must show m_iAlgorithm.
    LoadControls();
    if (byUser)
        OnSetModifiedFlag();
}

intptr_t CQVMethodEditMassListParams::RunBuildingBlockDialog(CBuildingBlockDialog& dialog) {
    return dialog.DoModal();
}

void CQVMethodEditMassListParams::OnSelchangePeakFinderAlgorithm() {
    CallGuarded("CQVMethodEditMassListParams::OnSelchangePeakFinderAlgorithm", [&] {
        // The result is deliberately not needed: after a refused value m_iAlgorithm is still the
        // old one, and ChangeAlgorithm sets the combo box back to it.
        UpdateData(ui::TRUE);
        ChangeAlgorithm(true);
    });
}

void CQVMethodEditMassListParams::OnPeakfinderCheckUseParameters() {
    CallGuarded("CQVMethodEditMassListParams::OnPeakfinderCheckUseParameters", [&] {
        // Brings the new state of the check box into m_bUseSpecific, from which ChangeAlgorithm
        // decides whether the rows are visible.
        UpdateData(ui::TRUE);
        ChangeAlgorithm(true);
        OnSetModifiedFlag();
    });
}

void CQVMethodEditMassListParams::OnPeakFinderBuildingblockLoad() {
    CallGuarded("CQVMethodEditMassListParams::OnPeakFinderBuildingblockLoad", [&] {
        // Stops on a refused value, because the LoadControls call below would replace the text the
        // user still has to correct.
        if (!UpdateData(ui::TRUE))
            return;
        CBuildingBlockDialog dialog(this);
        dialog.m_sBuildingBlockName = m_BuildingBlock.m_sName;
        if (RunBuildingBlockDialog(dialog) != ui::IDOK)
            return;
        // Read into a copy: a file that cannot be read is reported and the page keeps
        // the block it had.
        CBuildingBlockParams read;
        read.ReadFromYombaASCII(dialog.GetBuildingBlockFullName());
        // Separates three cases. A new name is shown and marks the page modified. The same name
        // with other content changes nothing visible, so only the user-change mark is set. An
        // identical block has no further effect.
        const bool renamed = !EqualIgnoringCase(read.m_sName, m_BuildingBlock.m_sName);
        const bool changed = !(read == m_BuildingBlock);
        m_BuildingBlock = read;
        if (renamed) {
            LoadControls();
            OnSetModifiedFlag();
        } else if (changed && !IsFilling()) {
            m_bUserChanged = true; // the same block re-read with new lines is written back
        }
    });
}

void CQVMethodEditMassListParams::OnSetfocusPeakfinderEditP2() {
    if (m_iAlgorithm != ePeakFinderQuil)
        return;
    // On to the next control in tab order after the edit.
    bool after = false;
    // The flag is updated after the test, so the edit itself is not a candidate. The search does
    // not wrap round: if no later control can take the focus, it stays in the edit.
    for (ui::CWnd* c : GetChildren()) {
        if (after && c->IsWindowVisible() && c->IsWindowEnabled() &&
            (c->GetStyle() & ui::WS_TABSTOP)) {
            GotoDlgCtrl(c);
            return;
        }
        after = after || c->GetDlgCtrlID() == IDC_P2;
    }
}

ui::BOOL CQVMethodEditMassListParams::OnCommand(ui::WPARAM wParam, ui::LPARAM lParam) {
    const int id = static_cast<int>(wParam & 0xFFFF);
    const ui::UINT code = static_cast<ui::UINT>((wParam >> 16) & 0xFFFF);
    if (id == IDC_ALGORITHM && code == ui::CBN_SELCHANGE) {
        // LoadControls selects an entry too; a selection made while filling must not be handled as
        // a choice by the user.
        if (!IsFilling())
            OnSelchangePeakFinderAlgorithm();
        return ui::TRUE;
    }
    if (code == ui::BN_CLICKED) {
        switch (id) {
        case IDC_BUILDINGBLOCK_LOAD:
            OnPeakFinderBuildingblockLoad();
            return ui::TRUE;
        case IDC_USE_PARAMETERS:
            OnPeakfinderCheckUseParameters();
            return ui::TRUE;
        case IDC_FLAG:
            OnSetModifiedFlag();
            return ui::TRUE;
        default:
            break;
        }
    }
    // Covers the edits of all algorithms, since their identifiers stay the same while their
    // meaning changes.
    if (code == ui::EN_CHANGE && (id == IDC_SN || id == IDC_REL || id == IDC_COUNT ||
                                  id == IDC_P1 || id == IDC_P2 || id == IDC_P4)) {
        OnSetModifiedFlag();
        return ui::TRUE;
    }
    return CMethodEditorPage::OnCommand(wParam, lParam);
}

ui::BOOL CQVMethodEditMassListParams::OnNotify(ui::WPARAM wParam, ui::LPARAM lParam,
                                               ui::LRESULT* pResult) {
    auto* nm = reinterpret_cast<ui::NMUPDOWN*>(lParam);
    // Reading the header is valid for other notifications too, because NMUPDOWN begins with it;
    // iDelta may be used only after the code has been checked.
    if (nm && nm->hdr.code == ui::UDN_DELTAPOS && nm->hdr.idFrom == IDC_COUNT_SPIN) {
        // The peak-count arrows step the edit's integer.
        const std::string text = GetDlgItemText(IDC_COUNT);
        // Text that does not start with a number counts as 0. From "99" a delta of 1 gives 100,
        // and from "0" a delta of -1 is clamped back to 0.
        long value = std::strtol(text.c_str(), nullptr, 10) + nm->iDelta;
        value = std::clamp(value, 0L, 32767L);
        SetDlgItemText(IDC_COUNT, std::to_string(value).c_str());
        *pResult = 0;
        return ui::TRUE;
    }
    return CMethodEditorPage::OnNotify(wParam, lParam, pResult);
}

} // namespace VEXA::PKMETHODEDITOR
