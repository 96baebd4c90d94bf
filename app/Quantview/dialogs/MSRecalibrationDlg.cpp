/*
 * Pairs the masses of a reference list with peaks of the selected spectrum, or calibrates
 * statistically from its peak list, and gives the result to the analysis. SetAnalysis loads the
 * method's settings and must run before Create. The dialog then observes the document and the
 * active view: a mass picked in the view arrives as an update, its peak is stored in the selected
 * row, and a calculation follows. Results stay in the dialog's own calibrator, marked as pending,
 * until Apply or OK passes on a clone. At most one row may be selected or assigned by hand at a
 * time.
 */
#include "app/Quantview/dialogs/MSRecalibrationDlg.h"

#include "analysis/objects/Capabilities.h"
#include "app/Quantview/dialogs/DlgAskForSave.h"
#include "app/Quantview/dialogs/FileInfoSheet.h"
#include "app/Quantview/document/QuantviewDoc.h"
#include "app/Quantview/frame/QuantviewFrame.h"
#include "app/Quantview/program/QuantviewApp.h"
#include "app/Quantview/program/QuantviewStrings.h"
#include "app/support/PKException.h"
#include "app/support/ReferenceMassList.h"
#include "app/support/RegistryIO.h"
#include "app/support/exception/ExceptionHandling.h"
#include "app/support/ui/DlgEdit.h"
#include "foundation/KivGeneric/EqualP.h"
#include "foundation/KivGeneric/KivException.h"
#include "platform/crt/Format.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageBox.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>

namespace ui = platform::ui;
using VEXA::PELT::CPELTPtr;
using VEXA::PELT::ISpectrum;
using VEXA::QVSUPPORT::CReferenceMassList;

namespace VEXA::PEAKORA {

namespace {

constexpr unsigned kNoPeakAtPoint = 4018;
constexpr unsigned kNoSpectrumSelected = 4019;
constexpr unsigned kSeveralAnalyses = 4020;
constexpr unsigned kSeveralSpectra = 4021;
constexpr unsigned kOtherAnalysis = 4017;
constexpr unsigned kAutoAssignFailed = 4022;
constexpr unsigned kStatisticalFailed = 4029;
constexpr unsigned kStatisticalTolerance = 4031;
constexpr unsigned kApplyBeforeStrategyChange = 4032;
constexpr unsigned kErrorHeader = 4536;
// Pixel widths of the name, reference mass, current mass and error columns, used for a stored
// width outside 1 to 400 or when the stored settings cannot be read.
constexpr int kDefaultWidths[4] = {150, 90, 90, 72};
constexpr int kScrollBarWidth = 18; // room kept for the list's vertical scroll bar
// In practice a test for equality: neighbouring doubles near 50 lie about 7e-15 apart, so a
// tolerance of that size that differs at all counts as changed.
constexpr double kMethodTolerance = 2.220446e-16;
// Update code that goes with a pointer to a CRange; the other view updates sent from this dialog
// use 0 and no data.
constexpr uint32_t kUpdateZoom = 8;

[[noreturn]] void Raise(int32_t code, const std::string& insert1 = {},
                        const std::string& insert2 = {}) {
    throw CPKException(code, 3, insert1, insert2, "", "", "");
}

// Works byte by byte. The cast to unsigned char is needed because tolower is undefined for
// negative values, which a plain char above 127 can have.
std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    return Lower(a) == Lower(b);
}

// The zoom is half the width of the window around a mass, either as a fraction of that mass or in
// Da. At mass 1000, 0.005 as a fraction and 5.0 in Da both give 995 to 1005.
struct ZoomEntry {
    const char* text;
    double zoom;
    bool inDa;
};
// The texts serve as combo entries, as the stored setting and as the key ZoomOf looks up. Renaming
// one makes a choice stored under the old text fall back to the combo's first entry.
constexpr ZoomEntry kZooms[] = {
    {"off", 0.0, false},   {"0.1 %", 0.001, false}, {"0.5 %", 0.005, false}, {"1 %", 0.01, false},
    {"5 %", 0.05, false},  {"10 %", 0.1, false},    {"5 Da", 5.0, true},     {"10 Da", 10.0, true},
    {"50 Da", 50.0, true}, {"100 Da", 100.0, true}};

ui::UINT CodeOf(ui::WPARAM wParam) {
    return static_cast<ui::UINT>(wParam >> 16) & 0xFFFF;
}
ui::UINT IdOf(ui::WPARAM wParam) {
    return static_cast<ui::UINT>(wParam) & 0xFFFF;
}

int Message(unsigned id, ui::UINT type) {
    return ui::AfxMessageBox(LoadQuantviewString(id), type);
}

// The value comes from the program's options; 50 ppm applies only when the application object is
// not a CQuantviewApp.
double NearNeighbourTolerance() {
    if (auto* app = dynamic_cast<CQuantviewApp*>(ui::AfxGetApp()))
        return app->m_Options.m_nNearNeighbourTolerancePPM;
    return 50.0;
}

// Works like the near neighbour value, with 300 ppm as the fallback.
double DistantTolerance() {
    if (auto* app = dynamic_cast<CQuantviewApp*>(ui::AfxGetApp()))
        return app->m_Options.m_nDistantCalibrantTolerancePPM;
    return 300.0;
}

} // namespace

// Null when there is no main window or it does not implement the interface, so every use has to
// check the result.
IRecalibrationSite* GetRecalibrationSite() {
    return dynamic_cast<IRecalibrationSite*>(ui::AfxGetMainWnd());
}

// The result of the guarded call is dropped: after a failure the handler just ends, and whatever
// its body did before the exception stays done.
template <class Body> void CMSRecalibrationDlg::Guarded(const char* context, Body&& body) {
    EXCEPTION::CallGuarded(context, std::forward<Body>(body));
}

CMSRecalibrationDlg::CMSRecalibrationDlg(ui::CWnd* parent) : CGeneralDialog(IDD, parent) {
    LoadQuantviewResources();
    m_pCalibrator = IPKCalibrator::Create(IPKCalibrator::eManualTOF);
}

CMSRecalibrationDlg::~CMSRecalibrationDlg() = default;

// Creates the dialog without a modal loop. The analysis has to be set by then, since OnInitDialog
// breaks off its setup without one.
BOOL CMSRecalibrationDlg::Create(ui::CWnd* parent) {
    return CDialog::Create(IDD, parent);
}

// ---------------------------------------------------------------- settings

CQVMethodMSRecalibrationParams& CMSRecalibrationDlg::MethodParams(int line) const {
    // The result refers to the parameters inside the analysis's method, so setting a value through
    // it changes the method at once. The line passed in only goes into the exception text, to tell
    // the callers apart.
    IPKMSMethodParams* ms = nullptr;
    const auto& method = m_pAnalysis ? m_pAnalysis->GetMethod() : CPELTPtr<IMethod>();
    // Each link is tested before the next is used, and a query that reports success but delivers
    // no pointer counts as a failure too.
    if (!method || !method->GetParams() ||
        !method->GetParams()->QueryMethodParamsInterface(reinterpret_cast<void**>(&ms),
                                                         IPKTOFMethodParams::eMS) ||
        !ms)
        Raise(kRecalNoMethodParams, "MSRecalibration", platform::crt::Format("%d", line));
    return ms->GetMSRecalibrationParams();
}

void CMSRecalibrationDlg::SetAnalysis(const CPELTPtr<IPKAnalysis>& analysis) {
    if (!analysis)
        Raise(kRecalNoAnalysis);
    m_pAnalysis = analysis;
    m_strAnalysisName.clear();
    if (analysis->GetMetaData())
        analysis->GetMetaData()->GetName(m_strAnalysisName);
    const CQVMethodMSRecalibrationParams& params = MethodParams(__LINE__);
    // Any strategy other than 0, the statistical one, is taken as calibration by list.
    m_nStrategy = params.GetCalibrationStrategy() == 0 ? 0 : 1;
    const int pre = params.GetPreCalibrationStrategy();
    // 0 stands for near neighbour and 1 for distant calibrants; any other value becomes 2, the
    // user defined tolerance.
    m_nPreCalibration = pre == 0 || pre == 1 ? pre : 2;
    m_dTolerance = m_nPreCalibration == 0   ? NearNeighbourTolerance()
                   : m_nPreCalibration == 1 ? DistantTolerance()
                                            : params.GetTolerancePPM();
    // Kept apart from the tolerance shown. With distant calibrants and 120 ppm in the method, the
    // field shows the distant option, and 120 appears once the user switches to user defined.
    m_dUserTolerance = params.GetTolerancePPM();
    m_strListName = params.GetListName();
    m_bQuadratic = params.GetQuadraticCalibration() ? TRUE : FALSE;
}

// Needs the zoom combo filled beforehand, because the stored zoom text is looked up among its
// entries.
void CMSRecalibrationDlg::RetrieveColumnWidths() {
    try {
        const int stored[4] = {
            CRegistryIO::GetReCalibDlgColumnWidth0(), CRegistryIO::GetReCalibDlgColumnWidth1(),
            CRegistryIO::GetReCalibDlgColumnWidth2(), CRegistryIO::GetReCalibDlgColumnWidth3()};
        // A stored 0 or 401 gives the default, while 1 and 400 are still accepted.
        for (int i = 0; i < 4; ++i)
            m_nColumnWidths[i] = stored[i] < 1 || stored[i] > 400 ? kDefaultWidths[i] : stored[i];
        m_strZoom = CRegistryIO::GetReCalibDlgLastZoom();
        m_nErrorUnit = CRegistryIO::GetReCalibDlgLastErrorUnit() ? 1 : 0;
    } catch (...) {
        // All four widths are set again, as the failure may come at any of the reads; the zoom
        // goes off and the error unit becomes 1, which is ppm.
        for (int i = 0; i < 4; ++i)
            m_nColumnWidths[i] = kDefaultWidths[i];
        m_strZoom = "off";
        m_nErrorUnit = 1;
    }
    if (auto* zoom = ui::GetDlgItemAs<ui::CComboBox>(this, IDC_ZOOM)) {
        const int index = zoom->FindStringExact(-1, m_strZoom.c_str());
        zoom->SetCurSel(index >= 0 ? index : 0);
        // Read back from the combo, so that the member names the entry really selected when the
        // stored text was not found.
        m_strZoom = zoom->GetLBText(zoom->GetCurSel());
    }
}

// Asks the list for the widths the user may have dragged. Without a list window the widths held
// since the start are written instead.
void CMSRecalibrationDlg::SaveColumnWidths() {
    if (m_List.m_hWnd)
        for (int i = 0; i < 4; ++i)
            m_nColumnWidths[i] = m_List.GetColumnWidth(i);
    CRegistryIO::SetReCalibDlgColumnWidth0(m_nColumnWidths[0]);
    CRegistryIO::SetReCalibDlgColumnWidth1(m_nColumnWidths[1]);
    CRegistryIO::SetReCalibDlgColumnWidth2(m_nColumnWidths[2]);
    CRegistryIO::SetReCalibDlgColumnWidth3(m_nColumnWidths[3]);
    if (auto* zoom = ui::GetDlgItemAs<ui::CComboBox>(this, IDC_ZOOM);
        zoom && zoom->GetCurSel() >= 0)
        CRegistryIO::SetReCalibDlgLastZoom(zoom->GetLBText(zoom->GetCurSel()));
    CRegistryIO::SetReCalibDlgLastErrorUnit(m_nErrorUnit == 1);
}

// ---------------------------------------------------------------- window

BOOL CMSRecalibrationDlg::OnInitDialog() {
    CGeneralDialog::OnInitDialog();
    Guarded("CMSRecalibrationDlg::OnInitDialog", [&] {
        IRecalibrationSite* site = GetRecalibrationSite();
        IRecalibrationView* view = site ? site->GetActiveRecalibrationView() : nullptr;
        m_pDocument = site ? site->GetActiveQuantviewDocument() : nullptr;
        // Raised before anything is attached or created, so a dialog without analysis, document or
        // view stays without list and observers.
        if (!m_pAnalysis || !m_pDocument || !view)
            Raise(kRecalNotShown);
        AttachToSubject(m_pDocument);
        Observe(view);
        m_bCalibrationPending = false;

        ui::CRect area{7, 80, 297, 220};
        if (ui::CWnd* placeholder = GetDlgItem(IDC_LIST_PLACEHOLDER)) {
            placeholder->GetWindowRect(&area);
            ScreenToClient(&area);
            placeholder->ShowWindow(ui::SW_HIDE);
        }
        m_List.Create(ui::WS_CHILD | ui::WS_VISIBLE | ui::WS_BORDER | ui::WS_TABSTOP |
                          ui::LVS_REPORT | ui::LVS_SINGLESEL | ui::LVS_SHOWSELALWAYS,
                      area, this, IDC_LIST);
        m_List.SetExtendedStyle(ui::LVS_EX_FULLROWSELECT);
        // The entries must be in the combo before the stored settings are read, which select one
        // of them.
        if (auto* zoom = ui::GetDlgItemAs<ui::CComboBox>(this, IDC_ZOOM))
            for (const ZoomEntry& entry : kZooms)
                zoom->AddString(entry.text);
        RetrieveColumnWidths();
        // Stored widths wider than the list would hide the error column: the name column
        // gives way (down to 60 pixels).
        ui::CRect inside;
        m_List.GetClientRect(&inside);
        const int others = m_nColumnWidths[1] + m_nColumnWidths[2] + m_nColumnWidths[3];
        const int room = inside.Width() - kScrollBarWidth;
        // With widths 150, 90, 90 and 72 in a list 380 pixels wide, room is 362 and the others
        // take 252, so the name column shrinks from 150 to 110.
        if (m_nColumnWidths[0] + others > room)
            m_nColumnWidths[0] = std::max(60, room - others);
        m_List.InsertColumn(0, "Name", ui::LVCFMT_LEFT, m_nColumnWidths[0]);
        m_List.InsertColumn(1, "Reference Mass", ui::LVCFMT_RIGHT, m_nColumnWidths[1]);
        m_List.InsertColumn(2, "Current Mass", ui::LVCFMT_RIGHT, m_nColumnWidths[2]);
        // The heading stays empty here because it depends on the error unit; SetErrorHeader writes
        // it next.
        m_List.InsertColumn(3, "", ui::LVCFMT_RIGHT, m_nColumnWidths[3]);
        SetErrorHeader();
        GetAllListsFS();
        // The calibrator starts from a clone, so that trial calculations leave the analysis's own
        // calibration alone until it is applied.
        if (m_pAnalysis->GetCalibration())
            m_pCalibrator->SetCalibrator(
                CPELTPtr<VEXA::PELT::ICalibration>(m_pAnalysis->GetCalibration()->Clone()));
        UpdateDialogDisplay();
        // Turns the zoom text selected above into the numbers that UpdateSpectrumDisplay works
        // with; until then no zoom factor has been derived from it.
        OnSelchangeRcZoom();
    });
    // Over the window it belongs to, not where the template's origin would put it (the
    // screen's corner, over the main window's own menu and tools).
    CenterWindow(m_pParentWnd ? m_pParentWnd : ui::AfxGetMainWnd());
    return TRUE;
}

// Moves the observation to another view, or ends it when given null. The old subject is detached
// first, so the dialog never listens to two views at once.
void CMSRecalibrationDlg::Observe(IRecalibrationView* view) {
    // The subject is kept apart from the view: a view that has gone is not asked for it.
    if (m_pViewSubject)
        DetachFromSubject(m_pViewSubject);
    m_pViewSubject = nullptr;
    m_pView = view;
    // The assignment inside the condition is intended: a view without a subject leaves
    // m_pViewSubject null, and nothing is attached.
    if (m_pView && (m_pViewSubject = m_pView->GetRecalibrationSubject()))
        AttachToSubject(m_pViewSubject);
}

void CMSRecalibrationDlg::DoDataExchange(ui::CDataExchange* pDX) {
    CGeneralDialog::DoDataExchange(pDX);
    ui::DDX_Check(pDX, IDC_QUADRATIC, m_bQuadratic);
    ui::DDX_Text(pDX, IDC_TOLERANCE, m_dTolerance);
    // The check follows the exchange of the same field. An entry below 0.0001 makes
    // UpdateData(TRUE) return false, on which the calculating and applying handlers stop.
    ui::DDV_MinMaxDouble(pDX, m_dTolerance, 0.0001, DBL_MAX);
    ui::DDX_CBString(pDX, IDC_ZOOM, m_strZoom);
    // A radio member holds the position within its group, counted from 0 at the button named here,
    // so the order of the buttons has to match the strategy and tolerance codes.
    ui::DDX_Radio(pDX, IDC_STATISTICAL, m_nStrategy);
    ui::DDX_Radio(pDX, IDC_NEAR_NEIGHBOUR, m_nPreCalibration);
}

void CMSRecalibrationDlg::OnDetachFromSubject(const CSubject* subject) {
    // The document and the view may go before the dialog (the program ends with it open):
    // neither is used or detached from again once it has gone.
    if (m_pDocument && subject == static_cast<const CSubject*>(m_pDocument))
        m_pDocument = nullptr;
    if (m_pViewSubject && subject == m_pViewSubject) {
        m_pViewSubject = nullptr;
        m_pView = nullptr;
    }
}

// Detaching comes before the pointers are cleared, and the widths are read here because the child
// list still has its window while its parent handles the destruction.
void CMSRecalibrationDlg::OnDestroy() {
    Guarded("CMSRecalibrationDlg::OnDestroy", [&] {
        if (m_pDocument)
            DetachFromSubject(m_pDocument);
        Observe(nullptr);
        m_pDocument = nullptr;
        m_pAnalysis = nullptr;
        SaveColumnWidths();
    });
    CGeneralDialog::OnDestroy();
}

// From the document, code 0 closes the dialog and other codes are ignored. From the view, code 0
// moves the observation to the view being activated, and code 1 brings a mass picked for the
// selected row.
void CMSRecalibrationDlg::OnUpdateFromSubject(const CSubject* subject, int code, uint32_t,
                                              int32_t) {
    if (m_pDocument && subject == m_pDocument) {
        if (code == 0)
            OnCancel();
        // Needed after OnCancel as well: closing clears the document and the view, so going on
        // would miss both tests and end in the exception for an unknown subject.
        return;
    }
    if (m_pView && subject == m_pView->GetRecalibrationSubject()) {
        if (code == 0)
            Observe(m_pView->GetViewBeingActivated());
        else if (code == 1)
            GetCalibrationPeak(m_pView->GetCalibrationMass());
        return;
    }
    Raise(kRecalUnknownSubject);
}

// ---------------------------------------------------------------- reference lists and rows

void CMSRecalibrationDlg::GetAllListsFS() {
    // Runs at the start and again after the list editor, since lists may have been added or
    // removed meanwhile. The combo is rebuilt and the rows are loaded anew.
    auto* names = ui::GetDlgItemAs<ui::CComboBox>(this, IDC_LIST_NAMES);
    if (!names)
        return;
    names->ResetContent();
    std::vector<std::string> lists;
    CReferenceMassList::GetReferenceMassListNames(lists);
    for (const std::string& name : lists)
        names->AddString(name.c_str());
    // A method that names no list gets the default one.
    if (m_strListName.empty())
        m_strListName = CReferenceMassList::GetDefaultName();
    for (int i = 0; i < names->GetCount(); ++i)
        if (SameIgnoringCase(names->GetLBText(i), m_strListName)) {
            // The comparison ignores case, so the combo's spelling is taken over for the later
            // exact uses of the name.
            names->SetCurSel(i);
            m_strListName = names->GetLBText(i);
            LoadReferenceMassListFS();
            return;
        }
    // The wanted list no longer exists under any spelling: the name is replaced by the entry for
    // an unavailable list before loading.
    UpdateForRefNotAvailable();
    LoadReferenceMassListFS();
}

void CMSRecalibrationDlg::UpdateForRefNotAvailable() {
    m_strListName = CReferenceMassList::GetNotAvailableSelection();
    if (auto* names = ui::GetDlgItemAs<ui::CComboBox>(this, IDC_LIST_NAMES)) {
        const int index = names->FindStringExact(-1, m_strListName.c_str());
        if (index >= 0)
            names->SetCurSel(index);
    }
}

// Replaces all rows, which drops every peak assigned so far. Exceptions other than CKivException
// pass on to the guard of the calling handler.
void CMSRecalibrationDlg::LoadReferenceMassListFS() {
    ui::CWaitCursor wait;
    m_List.DeleteAllItems();
    m_Rows.clear();
    std::vector<CReferenceMassList::CCalibrantInfo> calibrants;
    bool read = false;
    try {
        read = CReferenceMassList::GetReferenceMassListContent(m_strListName, calibrants);
    } catch (VEXA::KIV::GENERIC::CKivException& e) {
        EXCEPTION::ProcessKELMException(e, "CMSRecalibrationDlg::LoadReferenceMassListFS");
        UpdateForRefNotAvailable();
        calibrants.clear();
        // The failure has been processed already; without this the message about an empty list
        // would come on top of it.
        read = true;
    }
    for (const auto& calibrant : calibrants) {
        CMSRecalibrationInfo row;
        row.m_sFragmentName = calibrant.GetName();
        row.m_dReferenceMass = calibrant.GetMass();
        m_Rows.push_back(row);
    }
    if (!read)
        ui::AfxMessageBox(CReferenceMassList::GetEmptyListErrorText(), ui::MB_ICONEXCLAMATION);
    FillList();
}

// The value -1000, set by RemoveAssignment, means that there is no error to show and gives an
// empty text. In ppm the stored error is used, while Da is calculated here: a peak at 1000.005 for
// the reference 1000 shows 0.0050.
std::string CMSRecalibrationDlg::ErrorText(const CMSRecalibrationInfo& row, int errorUnit) {
    if (row.m_dErrorPPM == -1000.0)
        return {};
    if (errorUnit == 1)
        return platform::crt::Format("%.2f", row.m_dErrorPPM);
    return platform::crt::Format("%.4f", row.m_dPeakMass - row.m_dReferenceMass);
}

void CMSRecalibrationDlg::FillList() {
    if (!m_List.m_hWnd)
        return;
    // Inserting and selecting items makes the list send notifications; the flag keeps OnNotify
    // from taking them for a choice by the user.
    m_bFilling = true;
    m_List.DeleteAllItems();
    for (size_t i = 0; i < m_Rows.size(); ++i) {
        const int item = m_List.InsertItem(static_cast<int>(i), m_Rows[i].m_sFragmentName.c_str());
        // OnNotify reads this value to get from a clicked item to its row.
        m_List.SetItemData(item, i);
        UpdateRow(i);
    }
    m_bFilling = false;
}

// Uses the row's index as the item's index. That holds because FillList inserts the items in row
// order and sorting rearranges the rows, not the list. An index past the end is ignored.
void CMSRecalibrationDlg::UpdateRow(size_t row) {
    if (!m_List.m_hWnd || row >= m_Rows.size())
        return;
    const CMSRecalibrationInfo& info = m_Rows[row];
    const int item = static_cast<int>(row);
    m_List.SetItemText(item, 0, info.m_sFragmentName.c_str());
    m_List.SetItemText(item, 1, platform::crt::Format("%.5f", info.m_dReferenceMass).c_str());
    // A removed assignment has the mass -1 and so shows an empty cell.
    m_List.SetItemText(
        item, 2,
        info.m_dPeakMass > 0 ? platform::crt::Format("%.5f", info.m_dPeakMass).c_str() : "");
    m_List.SetItemText(item, 3, ErrorText(info, m_nErrorUnit).c_str());
    // Both states count as highlighted: a row keeps its selection after a peak has been assigned
    // to it by hand.
    const bool selected = info.m_eState == CMSRecalibrationInfo::eSelected ||
                          info.m_eState == CMSRecalibrationInfo::eAssignedByHand;
    if (selected != ((m_List.GetItemState(item, ui::LVIS_SELECTED) & ui::LVIS_SELECTED) != 0)) {
        // The old value is put back rather than false, because FillList calls this with the flag
        // already set and still has items to insert.
        const bool filling = m_bFilling;
        m_bFilling = true; // the list's own notification is no choice of the user's
        m_List.SetItemState(item, selected ? ui::LVIS_SELECTED : 0, ui::LVIS_SELECTED);
        m_bFilling = filling;
    }
}

void CMSRecalibrationDlg::SetErrorHeader() {
    if (!m_List.m_hWnd)
        return;
    ui::LVCOLUMN column;
    column.mask = ui::LVCF_TEXT;
    // The string resource serves as the format and has to hold one place for the unit's text.
    column.text = platform::crt::Format(LoadQuantviewString(kErrorHeader).c_str(),
                                        m_nErrorUnit == 1 ? "ppm" : "Da");
    m_List.SetColumn(3, &column);
}

// Looks through all rows instead of stopping at the first hit, so that a second selected row is
// noticed and raised as an exception. Without a selected row the result is -1.
int CMSRecalibrationDlg::SelectedRow() const {
    int found = -1;
    for (size_t i = 0; i < m_Rows.size(); ++i)
        if (m_Rows[i].m_eState == CMSRecalibrationInfo::eSelected ||
            m_Rows[i].m_eState == CMSRecalibrationInfo::eAssignedByHand) {
            if (found >= 0)
                Raise(kRecalTwoSelected);
            found = static_cast<int>(i);
        }
    return found;
}

// Sets the marks the display tests for: a mass that is not positive and an error of exactly -1000.
// The state is left alone, so the caller has to set it.
void CMSRecalibrationDlg::RemoveAssignment(CMSRecalibrationInfo& row) {
    row.m_dPeakMass = -1.0;
    row.m_dPeakRaw = -1.0;
    row.m_dErrorPPM = -1000.0;
}

// A peak assigned by hand is kept and from now on counts as assigned automatically; a row that was
// selected but has no peak yet goes back to new.
void CMSRecalibrationDlg::DeselectSelectedRow() {
    const int previous = SelectedRow();
    if (previous < 0)
        return;
    CMSRecalibrationInfo& row = m_Rows[static_cast<size_t>(previous)];
    row.m_eState = row.m_eState == CMSRecalibrationInfo::eAssignedByHand
                       ? CMSRecalibrationInfo::eAssignedAutomatically
                       : CMSRecalibrationInfo::eNew;
    UpdateRow(static_cast<size_t>(previous));
}

void CMSRecalibrationDlg::SelectRow(int index) {
    if (index < 0 || static_cast<size_t>(index) >= m_Rows.size())
        Raise(kRecalInternal, "CMSRecalibrationDlg::SelectRow");
    // Selecting the current row again changes nothing, so a peak assigned to it by hand survives.
    if (SelectedRow() == index)
        return;
    // The old row has to give up its state before the new one gets it, otherwise SelectedRow would
    // find two and raise.
    DeselectSelectedRow();
    CMSRecalibrationInfo& row = m_Rows[static_cast<size_t>(index)];
    // Remembered now, because the next statement overwrites the state.
    const bool wasAssigned = row.m_eState == CMSRecalibrationInfo::eAssignedByHand ||
                             row.m_eState == CMSRecalibrationInfo::eAssignedAutomatically;
    row.m_eState = CMSRecalibrationInfo::eSelected;
    // Choosing a row that already has a peak means picking a new one: the old pair is dropped and
    // the calibration is calculated again without waiting for the pick.
    if (wasAssigned) {
        RemoveAssignment(row);
        DoCalibration();
    }
    UpdateRow(static_cast<size_t>(index));
    UpdateSpectrumDisplay();
}

// Returns false for an unknown text and leaves both outputs as they were, so the caller supplies
// its own fallback.
bool CMSRecalibrationDlg::ZoomOf(const std::string& text, double& zoom, bool& inDa) {
    for (const ZoomEntry& entry : kZooms)
        if (text == entry.text) {
            zoom = entry.zoom;
            inDa = entry.inDa;
            return true;
        }
    return false;
}

void CMSRecalibrationDlg::OnSelchangeRcZoom() {
    Guarded("CMSRecalibrationDlg::OnSelchangeRcZoom", [&] {
        if (auto* zoom = ui::GetDlgItemAs<ui::CComboBox>(this, IDC_ZOOM);
            zoom && zoom->GetCurSel() >= 0)
            m_strZoom = zoom->GetLBText(zoom->GetCurSel());
        // An unknown text turns the zoom off.
        if (!ZoomOf(m_strZoom, m_dZoom, m_bZoomInDa)) {
            m_dZoom = 0.0;
            m_bZoomInDa = false;
        }
        UpdateSpectrumDisplay();
    });
}

// Leaves the views as they are when no row is selected or the zoom is off, which is the value 0.
void CMSRecalibrationDlg::UpdateSpectrumDisplay() {
    const int selected = SelectedRow();
    if (selected < 0 || m_dZoom == 0.0)
        return;
    const double m = m_Rows[static_cast<size_t>(selected)].m_dReferenceMass;
    // For the reference mass 1000, a zoom of 1 % gives 990 to 1010 and 5 Da gives 995 to 1005.
    const CRange range = m_bZoomInDa ? CRange(m - m_dZoom, m + m_dZoom)
                                     : CRange(m - m * m_dZoom, m * (1.0 + m_dZoom));
    // The range is a local variable, so the pointer is valid only while this call runs.
    if (IRecalibrationSite* site = GetRecalibrationSite())
        site->UpdateAllViews(kUpdateZoom, &range);
}

// ---------------------------------------------------------------- assignment

CPELTPtr<ISpectrum> CMSRecalibrationDlg::GetSpectrum() {
    // Takes the spectrum from the selection in the analysis list, which must hold exactly one
    // spectrum and no more than one analysis. A null result means that the user has seen a message
    // or declined, so callers just stop; a spectrum that cannot be fetched raises an exception
    // instead.
    IQuantviewFrame* frame = GetQuantviewFrame();
    IAnalysisListBar* list = frame ? frame->GetAnalysisListBar() : nullptr;
    CDataDescriptorArray spectra, analyses;
    if (list) {
        list->GetAllSelectedSpectra(spectra, 0);
        list->GetAllSelectedAnalyses(analyses);
    }
    // A missing frame or list bar also ends here, as both arrays are then still empty.
    if (spectra.IsEmpty()) {
        Message(kNoSpectrumSelected, ui::MB_ICONEXCLAMATION);
        return nullptr;
    }
    if (analyses.GetSize() > 1) {
        Message(kSeveralAnalyses, ui::MB_ICONEXCLAMATION);
        return nullptr;
    }
    if (spectra.GetSize() >= 2) {
        Message(kSeveralSpectra, ui::MB_ICONEXCLAMATION);
        return nullptr;
    }
    const CDataDescriptor key = spectra[0];
    // A spectrum from another analysis than the one being recalibrated is used only after a
    // question, whose default button is Cancel.
    if (m_pDocument && m_pAnalysis &&
        key.m_nAnalysisPosition !=
            m_pDocument->GetAnalysisPosition(CQuantviewDoc::AnalysisPtr(m_pAnalysis)) &&
        Message(kOtherAnalysis, ui::MB_OKCANCEL | ui::MB_ICONQUESTION | ui::MB_DEFBUTTON2) !=
            ui::IDOK)
        return nullptr;
    CPELTPtr<ISpectrum> spectrum = m_pDocument ? m_pDocument->GetSpectrum(key) : nullptr;
    if (!spectrum)
        Raise(kRecalNoSpectrum);
    if (!spectrum->GetPeakList() || spectrum->GetPeakList()->GetSize() == 0) {
        // No peaks to pair with: find them first, within the range selection.
        CPELTPtr<IPKAnalysis> owner(m_pDocument->GetAnalysis(key));
        if (owner) {
            double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
            // Without a range selection all four limits are passed as 0.
            if (!m_pDocument->GetRangeSelection(key, x1, x2, y1, y2))
                x1 = x2 = y1 = y2 = 0.0;
            CPELTPtr<ISpectrum> found = owner->MassListFind(spectrum, x1, x2, y1, y2);
            // The peak search may hand back another spectrum object. The list then selects that
            // one, so the next call starts from the spectrum that has the peaks. The list pointer
            // is valid here because the selection came from it.
            if (found && found.Get() != spectrum.Get()) {
                const CDataDescriptor foundKey(key.m_nAnalysisPosition,
                                               m_pDocument->GetSpectrumPosition(found));
                list->SelectData(0, foundKey);
                list->SelectionChanged();
            }
            // If the search gives nothing, the original spectrum is returned, possibly still
            // without a peak list; the automatic assignment and the statistical calibration
            // therefore test for it.
            if (found)
                spectrum = found;
        }
    }
    return spectrum;
}

// Turns the mass picked in the view into an actual peak with its mass and raw value. When the
// calibrator finds none, a message appears and the rows stay unchanged.
void CMSRecalibrationDlg::GetCalibrationPeak(double mass) {
    Guarded("CMSRecalibrationDlg::GetCalibrationPeak", [&] {
        ui::CWaitCursor wait;
        CPELTPtr<ISpectrum> spectrum = GetSpectrum();
        if (!spectrum)
            return;
        double peakMass = 0.0, raw = 0.0;
        if (!m_pCalibrator->GetPeakForCalibration(m_pAnalysis, spectrum, mass, peakMass, raw)) {
            Message(kNoPeakAtPoint, ui::MB_ICONEXCLAMATION);
            return;
        }
        SetCursorMass(peakMass, raw);
    });
}

// Without a selected row the peak is not stored, but the views are still updated.
void CMSRecalibrationDlg::SetCursorMass(double mass, double raw) {
    const int selected = SelectedRow();
    if (selected >= 0) {
        if (static_cast<size_t>(selected) >= m_Rows.size())
            Raise(kRecalInternal, "CMSRecalibrationDlg::SetCursorMass");
        CMSRecalibrationInfo& row = m_Rows[static_cast<size_t>(selected)];
        row.m_dPeakMass = mass;
        row.m_dPeakRaw = raw;
        // This state keeps the row selected, so another pick in the view replaces the peak of the
        // same row.
        row.m_eState = CMSRecalibrationInfo::eAssignedByHand;
        UpdateRow(static_cast<size_t>(selected));
        DoCalibration();
    }
    if (IRecalibrationSite* site = GetRecalibrationSite())
        site->UpdateAllViews(0, nullptr);
}

void CMSRecalibrationDlg::OnRcCursormassAutosearch() {
    Guarded("CMSRecalibrationDlg::OnRcCursormassAutosearch", [&] {
        ui::CWaitCursor wait;
        // Fetches the tolerance from the field; the handler stops if the entry is refused.
        if (!UpdateData(TRUE))
            return;
        CPELTPtr<ISpectrum> spectrum = GetSpectrum();
        if (!spectrum)
            return;
        // Done before the matching: a row assigned by hand becomes an automatically assigned one,
        // which the loop below skips, so the user's peak is kept. A selected row without a peak
        // becomes new and can be matched.
        DeselectSelectedRow();
        // The three arrays run parallel to the rows, and -1 stands for a reference mass without a
        // peak.
        std::vector<double> references, found(m_Rows.size(), -1.0), raw(m_Rows.size(), -1.0);
        for (const auto& row : m_Rows)
            references.push_back(row.m_dReferenceMass);
        const auto& peaks = spectrum->GetPeakList();
        if (!peaks)
            Raise(kRecalNoPeakList);
        peaks->GetPeaksInRange(found, raw, references, m_dTolerance);
        // The loop indexes both results by row, so a changed length must stop it here.
        if (found.size() != m_Rows.size() || raw.size() != m_Rows.size())
            Raise(kRecalResultSize);
        bool changed = false;
        for (size_t i = 0; i < m_Rows.size(); ++i) {
            // Rows assigned earlier keep their peak, so a second search with a wider tolerance
            // only fills the gaps. Clearing the rows makes all of them open to the search again.
            if (found[i] == -1.0 ||
                m_Rows[i].m_eState == CMSRecalibrationInfo::eAssignedAutomatically)
                continue;
            m_Rows[i].m_dPeakMass = found[i];
            m_Rows[i].m_dPeakRaw = raw[i];
            m_Rows[i].m_eState = CMSRecalibrationInfo::eAssignedAutomatically;
            changed = true;
        }
        if (changed) {
            // Calculated before the list is filled, so that the rows appear with the new results.
            DoCalibration();
            FillList();
        } else {
            Message(kAutoAssignFailed, ui::MB_ICONEXCLAMATION);
        }
        if (IRecalibrationSite* site = GetRecalibrationSite())
            site->UpdateAllViews(0, nullptr);
    });
}

// ---------------------------------------------------------------- calculation

void CMSRecalibrationDlg::DoCalibration() {
    // Holds pointers into m_Rows, not copies, so the rows must not be added, removed or sorted
    // while this array is in use.
    std::vector<CMSRecalibrationInfo*> calibrants;
    for (auto& row : m_Rows)
        if (row.TakesPart())
            calibrants.push_back(&row);
    // With no row taking part the calibrator is not called, and a failed calculation records no
    // new result; the display is refreshed in either case.
    if (!calibrants.empty()) {
        m_pCalibrator->SetQuadraticCalibMode(m_bQuadratic ? 1 : 0);
        if (m_pCalibrator->Calibrate(calibrants))
            SetCalibrationResult(m_strListName);
    }
    UpdateDialogDisplay();
}

// Takes over a successful calculation for display. The list name is empty for a statistical
// calibration, which uses no reference list.
void CMSRecalibrationDlg::SetCalibrationResult(const std::string& listName) {
    m_pCalibrator->SetRefMassListName(listName);
    m_pCalibrator->SetSourceName(m_strAnalysisName);
    // Starts at -1 so that a deviation that is not available gives an empty field; 12.4 shows as
    // 12.
    double before = -1.0, after = -1.0;
    m_pCalibrator->GetStandardDeviation(before, after);
    const auto text = [](double value) {
        return value >= 0 ? platform::crt::Format("%.0f", value) : std::string();
    };
    const bool statistical = m_nStrategy == 0;
    SetDlgItemText(statistical ? IDC_STAT_BEFORE : IDC_LIST_BEFORE, text(before).c_str());
    SetDlgItemText(statistical ? IDC_STAT_AFTER : IDC_LIST_AFTER, text(after).c_str());
    const auto& calibration = m_pCalibrator->GetCalibrator();
    SetDlgItemText(
        IDC_CALIBRANT_COUNT,
        platform::crt::Format("%d", calibration ? calibration->GetCountOfCalibrationPeaks() : 0)
            .c_str());
    // From here on there is something to apply. Both callers refresh the dialog afterwards, which
    // enables the Apply button.
    m_bCalibrationPending = true;
}

void CMSRecalibrationDlg::OnPerformStatisticalPepcal() {
    Guarded("CMSRecalibrationDlg::OnPerformStatisticalPepcal", [&] {
        ui::CWaitCursor wait;
        if (!UpdateData(TRUE))
            return;
        // The limits themselves pass: 50 and 500 are accepted silently, while 49 or 501 brings a
        // question that defaults to No.
        if (m_dTolerance < 50.0 || m_dTolerance > 500.0) {
            const std::string question = platform::crt::Format(
                LoadQuantviewString(kStatisticalTolerance).c_str(), m_dTolerance, 50, 500);
            if (ui::AfxMessageBox(question, ui::MB_YESNO | ui::MB_ICONQUESTION |
                                                ui::MB_DEFBUTTON2) != ui::IDYES)
                return;
        }
        CPELTPtr<ISpectrum> spectrum = GetSpectrum();
        if (!spectrum)
            return;
        if (!spectrum->GetPeakList())
            Raise(kRecalNoPeakList);
        // Works on the peak list and the tolerance alone; the rows of the reference list play no
        // part.
        if (m_pCalibrator->CalibrateStatistic(spectrum->GetPeakList(), m_dTolerance))
            SetCalibrationResult({});
        else
            Message(kStatisticalFailed, ui::MB_ICONEXCLAMATION);
        UpdateDialogDisplay();
    });
}

void CMSRecalibrationDlg::UpdateDialogDisplay() {
    // Writes the members over whatever the controls hold, so a handler that needs what the user
    // typed has to call UpdateData(TRUE) before it gets here.
    UpdateData(FALSE);
    const bool statistical = m_nStrategy == 0;
    const auto enable = [&](int id, bool on) {
        // The list is reached through its member, the other controls by id. Controls that are
        // missing or have no window yet are passed over.
        if (ui::CWnd* control = id == IDC_LIST ? &m_List : GetDlgItem(id))
            if (control->m_hWnd)
                control->EnableWindow(on ? TRUE : FALSE);
    };
    enable(IDC_DO_STATCAL, statistical);
    for (int id : {int(IDC_LIST_LABEL), int(IDC_LIST_NAMES), int(IDC_EDIT_LIST), int(IDC_LIST),
                   int(IDC_QUADRATIC), int(IDC_CLEAR), int(IDC_AUTO_ASSIGN), int(IDC_ZOOM),
                   int(IDC_ZOOM_LABEL)})
        enable(id, !statistical);
    // Narrows what the loop above has enabled, so it has to follow it: the default entry cannot be
    // edited, and without rows there is nothing to assign.
    if (!statistical) {
        if (CReferenceMassList::IsSelectionDefaultEntry(m_strListName))
            enable(IDC_EDIT_LIST, false);
        if (m_Rows.empty())
            enable(IDC_AUTO_ASSIGN, false);
    }
    // The tolerance can be typed only for the user defined choice; for the other two it shows the
    // value from the options.
    if (auto* tolerance = ui::GetDlgItemAs<ui::CEdit>(this, IDC_TOLERANCE))
        tolerance->SetReadOnly(m_nPreCalibration == 2 ? FALSE : TRUE);
    for (size_t i = 0; i < m_Rows.size(); ++i)
        UpdateRow(i);
    enable(IDC_APPLY, m_bCalibrationPending);
    const auto& calibration = m_pCalibrator->GetCalibrator();
    // The box mirrors the calibrator's current calibration; no member stands behind it.
    if (ui::CWnd* check = GetDlgItem(IDC_HIGH_PRECISION))
        check->SendMessage(
            ui::BM_SETCHECK,
            calibration && calibration->GetWQHUse() ? ui::BST_CHECKED : ui::BST_UNCHECKED, 0);
}

// ---------------------------------------------------------------- the other controls

void CMSRecalibrationDlg::OnDeleteAll() {
    Guarded("CMSRecalibrationDlg::OnDeleteAll", [&] {
        if (m_List.GetSelectedCount() > 1)
            Raise(kRecalListSelection);
        // Peak and state are reset together, as RemoveAssignment leaves the state and FillList
        // takes the highlight from it.
        for (auto& row : m_Rows) {
            RemoveAssignment(row);
            row.m_eState = CMSRecalibrationInfo::eNew;
        }
        FillList();
    });
}

void CMSRecalibrationDlg::OnQuadCalibration() {
    Guarded("CMSRecalibrationDlg::OnQuadCalibration", [&] {
        // Flips the member instead of reading the box; the refresh at the end of DoCalibration
        // then puts the member's value into the box.
        m_bQuadratic = m_bQuadratic ? FALSE : TRUE;
        DoCalibration();
    });
}

void CMSRecalibrationDlg::OnSelchangeCoCalibrationListNames() {
    Guarded("CMSRecalibrationDlg::OnSelchangeCoCalibrationListNames", [&] {
        auto* names = ui::GetDlgItemAs<ui::CComboBox>(this, IDC_LIST_NAMES);
        if (!names || names->GetCurSel() < 0)
            Raise(kRecalInternal, "CMSRecalibrationDlg::OnSelchangeCoCalibrationListNames");
        m_strListName = names->GetLBText(names->GetCurSel());
        // Loading another list discards the assignments made with the previous one.
        LoadReferenceMassListFS();
        UpdateDialogDisplay();
    });
}

// Changes only how the errors are shown; the stored values stay in ppm, so no calculation is
// needed.
void CMSRecalibrationDlg::OnErrorPPM() {
    m_nErrorUnit = 1;
    SetErrorHeader();
    for (size_t i = 0; i < m_Rows.size(); ++i)
        UpdateRow(i);
}

void CMSRecalibrationDlg::OnErrorDa() {
    m_nErrorUnit = 0;
    SetErrorHeader();
    for (size_t i = 0; i < m_Rows.size(); ++i)
        UpdateRow(i);
}

void CMSRecalibrationDlg::OnColumnClick(int column) {
    Guarded("CMSRecalibrationDlg::OnColumnClick", [&] {
        if (column >= 0 && column <= 3) {
            // A click on the column already sorted reverses the order, a click on another starts
            // ascending. The test needs the old column, so it comes before the new one is stored.
            m_nSortOrder = column == m_nSortColumn ? -m_nSortOrder : 1;
            m_nSortColumn = column;
            const auto compare = [column](const CMSRecalibrationInfo& a,
                                          const CMSRecalibrationInfo& b) -> int {
                const auto sign = [](double x, double y) { return x < y ? -1 : (x > y ? 1 : 0); };
                switch (column) {
                case 0:
                    return Lower(a.m_sFragmentName).compare(Lower(b.m_sFragmentName));
                case 1:
                    return sign(a.m_dReferenceMass, b.m_dReferenceMass);
                case 2:
                    return sign(a.m_dPeakMass, b.m_dPeakMass);
                default:
                    // Errors are compared by size without their sign, so 3 comes before -5. A row
                    // without an error counts as 1000 and thus follows all smaller errors in
                    // ascending order.
                    return sign(std::fabs(a.m_dErrorPPM), std::fabs(b.m_dErrorPPM));
                }
            };
            // Sorts the rows themselves together with their states, after which FillList makes
            // items and rows agree again and restores the highlight.
            m_Rows.quicksort(compare, m_nSortOrder);
        }
        FillList();
    });
}

// Shows the calibrator's calibration, applied or not, over the raw range of the analysis's present
// one.
void CMSRecalibrationDlg::OnRcDisplayCalibration() {
    const auto& calibration = m_pCalibrator->GetCalibrator();
    if (!calibration)
        return;
    CDlgDisplayCalibration dialog;
    dialog.SetCalibration(calibration);
    const auto& current = m_pAnalysis ? m_pAnalysis->GetCalibration() : calibration;
    // The number of points comes from the first spectrum; 10000 applies when there is none or it
    // has no x data. With 20000 points the range runs from index 0 to 19999.
    int points = 10000;
    if (m_pAnalysis && m_pAnalysis->GetSize() > 0 && m_pAnalysis->GetItem(0)->GetData() &&
        m_pAnalysis->GetItem(0)->GetData()->GetXData())
        points = static_cast<int>(m_pAnalysis->GetItem(0)->GetData()->GetXData()->GetSize());
    const auto& range = current ? current : calibration;
    dialog.m_dRawLow = range->IndexToRaw(0);
    dialog.m_dRawHigh = range->IndexToRaw(points - 1);
    dialog.DoModal();
}

void CMSRecalibrationDlg::OnCalibrantListEdit() {
    Guarded("CMSRecalibrationDlg::OnCalibrantListEdit", [&] {
        CDlgEdit edit(CReferenceMassList::GetRefMassListDlgTitle(),
                      CReferenceMassList::GetRefMassListFullName(m_strListName),
                      CReferenceMassList::GetRefMassListFileExtension(),
                      CReferenceMassList::GetRefMassListFileFilter(), this);
        edit.DoModal();
        // The lists are read again however the editor was closed, so assignments made before are
        // lost.
        GetAllListsFS();
        UpdateDialogDisplay();
    });
}

void CMSRecalibrationDlg::OnChangeCalibrationStrategy() {
    // Offers to apply a pending result before the strategy changes. After No it remains pending
    // and can still be applied.
    if (m_bCalibrationPending &&
        Message(kApplyBeforeStrategyChange, ui::MB_YESNO | ui::MB_ICONQUESTION) == ui::IDYES)
        OnApply();
    UpdateData(TRUE);
    UpdateDialogDisplay();
}

void CMSRecalibrationDlg::ChangeQuality(int quality) {
    // Saved first, because UpdateData(TRUE) already overwrites the member with the radio button
    // just clicked.
    const int previous = m_nPreCalibration;
    UpdateData(TRUE);
    // Keeps a typed tolerance while a preset is active: with 120 typed, near neighbour shows its
    // option, and going back to user defined brings 120 again.
    if (previous == 2 && quality != 2)
        m_dUserTolerance = m_dTolerance;
    m_nPreCalibration = quality;
    m_dTolerance = quality == 0   ? NearNeighbourTolerance()
                   : quality == 1 ? DistantTolerance()
                                  : m_dUserTolerance;
    UpdateDialogDisplay();
}

void CMSRecalibrationDlg::OnNearNeighbourCalibrant() {
    ChangeQuality(0);
}
void CMSRecalibrationDlg::OnDistantCalibrant() {
    ChangeQuality(1);
}
void CMSRecalibrationDlg::OnUserDefinedTolerance() {
    ChangeQuality(2);
}

// ---------------------------------------------------------------- applying and closing

bool CMSRecalibrationDlg::IsMethodModified() {
    // Names are compared without regard to case, because the dialog takes over the combo's
    // spelling and that alone is no change to the method.
    const CQVMethodMSRecalibrationParams& params = MethodParams(__LINE__);
    return !SameIgnoringCase(m_strListName, params.GetListName()) ||
           std::fabs(m_dTolerance - params.GetTolerancePPM()) > kMethodTolerance ||
           (m_bQuadratic != FALSE) != params.GetQuadraticCalibration() ||
           m_nStrategy != static_cast<int>(params.GetCalibrationStrategy()) ||
           m_nPreCalibration != static_cast<int>(params.GetPreCalibrationStrategy());
}

// Writes two independent things, the settings if they differ from the method's and the calibration
// if one is pending. A refused entry leaves as a CUserException before either is touched.
void CMSRecalibrationDlg::ApplyCalibration() {
    if (!UpdateData(TRUE))
        throw ui::CUserException{};
    if (IsMethodModified()) {
        CQVMethodMSRecalibrationParams& params = MethodParams(__LINE__);
        // Both codes are checked before the first setter runs, so a bad value cannot leave the
        // method half changed.
        if (m_nStrategy != 0 && m_nStrategy != 1)
            Raise(kRecalBadStrategy);
        if (m_nPreCalibration < 0 || m_nPreCalibration > 2)
            Raise(kRecalBadPreCalibration);
        params.SetCalibrationStrategy(
            static_cast<VEXA::PKMETHODPARAMS::_ECalibrationStategy>(m_nStrategy));
        params.SetPreCalibrationStrategy(
            static_cast<VEXA::PKMETHODPARAMS::_EPreCalibrationStrategy>(m_nPreCalibration));
        params.SetListName(m_strListName);
        // A preset tolerance belongs to the program's options and is not written into the method.
        if (m_nPreCalibration == 2)
            params.SetTolerancePPM(m_dTolerance);
        params.SetQuadraticCalibration(m_bQuadratic != FALSE);
        m_pAnalysis->GetMethod()->GetParams()->SetModified();
    }
    if (m_bCalibrationPending) {
        ui::CWaitCursor wait;
        // The analysis gets a clone, so further trials in this dialog do not alter the calibration
        // already applied.
        m_pAnalysis->Calibrate(
            CPELTPtr<VEXA::PELT::ICalibration>(m_pCalibrator->GetCalibrator()->Clone()));
    }
}

void CMSRecalibrationDlg::OnApply() {
    Guarded("CMSRecalibrationDlg::OnApply", [&] {
        ApplyCalibration();
        // Reached only if applying succeeded; after an exception the result stays pending and can
        // be applied again.
        m_bCalibrationPending = false;
        if (m_pDocument)
            m_pDocument->RedrawProfileData();
        if (IRecalibrationSite* site = GetRecalibrationSite())
            site->UpdateAllViews(0, nullptr);
        UpdateDialogDisplay();
    });
}

// Closes only after everything was applied: a refused entry returns early, and any other exception
// also skips the closing. The base class is not called, as a modeless dialog ends by
// DestroyWindow.
void CMSRecalibrationDlg::OnOK() {
    Guarded("CMSRecalibrationDlg::OnOK", [&] {
        try {
            ApplyCalibration();
        } catch (ui::CUserException&) {
            return; // the data exchange has shown its message
        }
        FinishMSRecalibration();
    });
}

void CMSRecalibrationDlg::OnCancel() {
    // A pending result is dropped with the dialog, while calibrations applied earlier stay in the
    // analysis.
    Guarded("CMSRecalibrationDlg::OnCancel", [&] { FinishMSRecalibration(); });
}

void CMSRecalibrationDlg::FinishMSRecalibration() {
    // An update from the document with code 0 during the closing steps would come back here
    // through OnCancel; the flag ends such a second pass.
    if (m_bFinishing)
        return;
    m_bFinishing = true;
    IRecalibrationSite* site = GetRecalibrationSite();
    if (site)
        site->EndCalibrationMouseMode();
    if (m_pDocument)
        m_pDocument->RedrawProfileData();
    if (site)
        site->UpdateAllViews(0, nullptr);
    // Has to be last, because OnDestroy clears the document pointer used above.
    DestroyWindow();
}

// ---------------------------------------------------------------- messages

BOOL CMSRecalibrationDlg::OnCommand(ui::WPARAM wParam, ui::LPARAM lParam) {
    const ui::UINT id = IdOf(wParam), code = CodeOf(wParam);
    if (code == ui::CBN_SELCHANGE) {
        if (id == IDC_ZOOM) {
            OnSelchangeRcZoom();
            return TRUE;
        }
        if (id == IDC_LIST_NAMES) {
            OnSelchangeCoCalibrationListNames();
            return TRUE;
        }
    }
    // Menu commands carry the code 0, the same as BN_CLICKED, so the two error unit entries of the
    // context menu are handled by this switch as well.
    if (code != ui::BN_CLICKED)
        return CGeneralDialog::OnCommand(wParam, lParam);
    switch (id) {
    case IDC_CLEAR:
        OnDeleteAll();
        return TRUE;
    case IDC_HELP:
        return TRUE; // the help context 0x20069 has no topic to open here
    case IDC_QUADRATIC:
        OnQuadCalibration();
        return TRUE;
    case IDC_AUTO_ASSIGN:
        OnRcCursormassAutosearch();
        return TRUE;
    case ID_ERROR_DA:
        OnErrorDa();
        return TRUE;
    case ID_ERROR_PPM:
        OnErrorPPM();
        return TRUE;
    case IDC_CHECK_CALIBRATION:
        OnRcDisplayCalibration();
        return TRUE;
    case IDC_STATISTICAL:
    case IDC_CALIBRANT_LIST:
        OnChangeCalibrationStrategy();
        return TRUE;
    case IDC_DO_STATCAL:
        OnPerformStatisticalPepcal();
        return TRUE;
    case IDC_EDIT_LIST:
        OnCalibrantListEdit();
        return TRUE;
    case IDC_NEAR_NEIGHBOUR:
        OnNearNeighbourCalibrant();
        return TRUE;
    case IDC_DISTANT:
        OnDistantCalibrant();
        return TRUE;
    case IDC_USER_DEFINED:
        OnUserDefinedTolerance();
        return TRUE;
    case IDC_APPLY:
        OnApply();
        return TRUE;
    default:
        // OK and Cancel take this way, and the base class calls OnOK and OnCancel for them.
        return CGeneralDialog::OnCommand(wParam, lParam);
    }
}

BOOL CMSRecalibrationDlg::OnNotify(ui::WPARAM wParam, ui::LPARAM lParam, ui::LRESULT* pResult) {
    auto* header = reinterpret_cast<ui::NMHDR*>(lParam);
    if (!header || header->idFrom != IDC_LIST)
        return CGeneralDialog::OnNotify(wParam, lParam, pResult);
    // Also sent for changes of focus and for rows losing the selection, so only an item that
    // becomes selected, and not by the dialog itself, leads to SelectRow.
    if (header->code == ui::LVN_ITEMCHANGED) {
        const auto* change = reinterpret_cast<ui::NMLISTVIEW*>(lParam);
        if (!m_bFilling && change->iItem >= 0 && (change->uNewState & ui::LVIS_SELECTED) &&
            !(change->uOldState & ui::LVIS_SELECTED))
            Guarded("CMSRecalibrationDlg::OnItemChangedRcList",
                    [&] { SelectRow(static_cast<int>(m_List.GetItemData(change->iItem))); });
        *pResult = 0;
        return TRUE;
    }
    // A click on the row already selected changes no item state, so it has to be caught here. If
    // that row has a peak assigned by hand, the peak is dropped and the row waits for a new one.
    if (header->code == ui::NM_CLICK) {
        const auto* click = reinterpret_cast<ui::NMITEMACTIVATE*>(lParam);
        Guarded("CMSRecalibrationDlg::OnClickRcList", [&] {
            // A click beside the rows gives the item -1.
            if (click->iItem < 0)
                return;
            const size_t row = m_List.GetItemData(click->iItem);
            if (row < m_Rows.size() &&
                m_Rows[row].m_eState == CMSRecalibrationInfo::eAssignedByHand) {
                // The state and the pair are reset before the calculation, so that it already sees
                // the row without its old peak.
                m_Rows[row].m_eState = CMSRecalibrationInfo::eSelected;
                RemoveAssignment(m_Rows[row]);
                DoCalibration();
                UpdateRow(row);
            }
        });
        *pResult = 0;
        return TRUE;
    }
    if (header->code == ui::LVN_COLUMNCLICK) {
        // The notification carries the clicked column in iSubItem.
        OnColumnClick(reinterpret_cast<ui::NMLISTVIEW*>(lParam)->iSubItem);
        *pResult = 0;
        return TRUE;
    }
    return CGeneralDialog::OnNotify(wParam, lParam, pResult);
}

void CMSRecalibrationDlg::OnContextMenu(ui::CWnd*, ui::CPoint pos) {
    Guarded("CMSRecalibrationDlg::OnContextMenu", [&] {
        ui::CMenu menu;
        if (!menu.LoadMenu(MENU_CONTEXT))
            return;
        ui::CMenu* popup = menu.GetSubMenu(0);
        if (!popup)
            return;
        // The marks are set on each opening from the current unit, since the menu is loaded afresh
        // every time.
        popup->CheckMenuItem(ID_ERROR_PPM, m_nErrorUnit == 1 ? ui::MF_CHECKED : ui::MF_UNCHECKED);
        popup->CheckMenuItem(ID_ERROR_DA, m_nErrorUnit == 0 ? ui::MF_CHECKED : ui::MF_UNCHECKED);
        // The position is already in screen coordinates, as the popup needs it. With the dialog as
        // owner, the chosen entry arrives in OnCommand.
        popup->TrackPopupMenu(ui::TPM_LEFTALIGN | ui::TPM_RIGHTBUTTON, pos.x, pos.y, this);
    });
}

} // namespace VEXA::PEAKORA
