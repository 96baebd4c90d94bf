/*
 * Builds the property pages from an analysis and its spectrum and writes the edited texts back.
 * The sheet's constructor hands the pages their source objects before any window exists; the pages
 * copy what they show into string members or list rows when their windows are initialised, and the
 * data exchange carries the strings to the controls. A change in an editable text marks the
 * general page as modified, which enables Apply. The sheet handles Apply and OK ahead of its base
 * class, reads the general page back and lets the base class go on only if that worked.
 */
#include "app/Quantview/dialogs/FileInfoSheet.h"

#include "analysis/AnalysisCore/PKAnalysis.h"
#include "analysis/objects/Capabilities.h"
#include "analysis/objects/DateTime.h"
#include "analysis/objects/VarTab.h"
#include "app/Quantview/dialogs/DlgAskForSave.h"
#include "app/Quantview/document/QuantviewDoc.h"
#include "app/Quantview/program/QuantviewStrings.h"
#include "app/support/PKException.h"
#include "app/support/exception/ExceptionHandling.h"
#include "platform/crt/Format.h"
#include "toolbox/calibration/Calibrator.h"

#include <algorithm>

namespace ui = platform::ui;
using VEXA::PELT::CPELTPtr;

namespace VEXA::PEAKORA {

namespace {

constexpr unsigned kUnknown = 4521;
constexpr unsigned kAnalysisText = 4509;
constexpr int kTitleLimit = 492;
constexpr int kScrollBarWidth = 18; // room kept for the list's vertical scroll bar

[[noreturn]] void Raise(int32_t code) {
    throw CPKException(code, 3, "", "", "", "", "");
}

// WM_COMMAND packs the notification code into the high word of wParam and the control id into the
// low word: 0x0300083F gives code 0x0300 here and id 0x083F, which is 2111, in IdOf.
ui::UINT CodeOf(ui::WPARAM wParam) {
    return static_cast<ui::UINT>(wParam >> 16) & 0xFFFF;
}
ui::UINT IdOf(ui::WPARAM wParam) {
    return static_cast<ui::UINT>(wParam) & 0xFFFF;
}

} // namespace

// ---------------------------------------------------------------- general page

CFileInfoGeneralPage::CFileInfoGeneralPage() : CPropertyPage(IDD) {
    LoadQuantviewResources();
}

// The strings are filled before the base class call, because that call runs the data exchange that
// copies them to the controls; a string set after it would not show.
BOOL CFileInfoGeneralPage::OnInitDialog() {
    const auto& meta =
        m_pAnalysis ? m_pAnalysis->GetMetaData() : CPELTPtr<VEXA::PELT::IAnalysisMetaData>();
    if (!meta)
        Raise(kFileInfoNoMetaData);
    if (const auto& date = meta->GetDateTime())
        date->ToString(m_strDate);
    // Covers both an analysis without a date and a date whose text came out empty.
    if (m_strDate.empty())
        m_strDate = LoadQuantviewString(kUnknown);
    meta->GetInstrumentName(m_strInstrument);
    meta->GetMethodName(m_strMethod);
    meta->GetSampleName(m_strSample);
    meta->GetUserName(m_strUserName);
    meta->GetPathName(m_strPath);
    meta->GetTitle(m_strTitle);
    meta->GetComment1(m_strComment1);
    meta->GetComment2(m_strComment2);
    meta->GetComment3(m_strComment3);
    return CPropertyPage::OnInitDialog();
}

void CFileInfoGeneralPage::DoDataExchange(ui::CDataExchange* pDX) {
    CPropertyPage::DoDataExchange(pDX);
    // Has to come before the SetWindowText below, which needs m_FileName attached to its control.
    ui::DDX_Control(pDX, IDC_FILE_NAME, m_FileName);
    // Texts put into the edits here are no change of the user's.
    struct Showing {
        bool& flag;
        explicit Showing(bool& f, bool on) : flag(f) { flag = on; }
        // Runs also when a validation step throws, so that the flag cannot stay set and swallow
        // the user's later edits.
        ~Showing() { flag = false; }
    } showing(m_bShowing, !pDX->m_bSaveAndValidate);
    // These fields go to the dialog but are not read back, so the members keep what the metadata
    // gave.
    if (!pDX->m_bSaveAndValidate) {
        ui::DDX_Text(pDX, IDC_DATE, m_strDate);
        ui::DDX_Text(pDX, IDC_INSTRUMENT, m_strInstrument);
        ui::DDX_Text(pDX, IDC_USER, m_strUserName);
        ui::DDX_Text(pDX, IDC_METHOD, m_strMethod);
        ui::DDX_Text(pDX, IDC_SAMPLE, m_strSample);
        m_FileName.SetWindowText(m_strPath.c_str());
    }
    ui::DDX_Text(pDX, IDC_TITLE, m_strTitle);
    // Belongs directly after the exchange of the title, since a failed check refers to the control
    // exchanged last.
    ui::DDV_MaxChars(pDX, m_strTitle, kTitleLimit);
    ui::DDX_Text(pDX, IDC_COMMENT1, m_strComment1);
    ui::DDX_Text(pDX, IDC_COMMENT2, m_strComment2);
    ui::DDX_Text(pDX, IDC_COMMENT3, m_strComment3);
}

BOOL CFileInfoGeneralPage::OnCommand(ui::WPARAM wParam, ui::LPARAM lParam) {
    const ui::UINT id = IdOf(wParam);
    // The range test relies on the title and the three comments having consecutive ids, 2111 to
    // 2114; another control given an id in that range would count as an edit too.
    if (CodeOf(wParam) == ui::EN_CHANGE && id >= IDC_TITLE && id <= IDC_COMMENT3) {
        // Without this test, filling the edits at the start would enable Apply, and OK would then
        // write metadata that nobody changed.
        if (!m_bShowing)
            SetModified(TRUE);
        return TRUE;
    }
    return CPropertyPage::OnCommand(wParam, lParam);
}

// ---------------------------------------------------------------- spectrum page

CFileInfoSpectrumPage::CFileInfoSpectrumPage() : CPropertyPage(IDD) {
    LoadQuantviewResources();
    m_strAnalysis = LoadQuantviewString(kAnalysisText);
}

BOOL CFileInfoSpectrumPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    // Used only if the template has no placeholder. Otherwise the list takes the placeholder's
    // rectangle, which GetWindowRect gives in screen coordinates and ScreenToClient turns into
    // those of the page, the list's parent.
    ui::CRect area{7, 26, 243, 193};
    if (ui::CWnd* placeholder = GetDlgItem(IDC_PLACEHOLDER)) {
        placeholder->GetWindowRect(&area);
        ScreenToClient(&area);
        placeholder->ShowWindow(ui::SW_HIDE);
    }
    m_List.Create(ui::WS_CHILD | ui::WS_VISIBLE | ui::WS_BORDER | ui::LVS_REPORT |
                      ui::LVS_SHOWSELALWAYS,
                  area, this, IDC_LIST);
    m_List.SetExtendedStyle(ui::LVS_EX_FULLROWSELECT);
    // 100, 200 and 200 pixels; in a narrower list the explanation and the value share
    // the room beside the name, so that the values stay readable.
    ui::CRect inside;
    m_List.GetClientRect(&inside);
    // A list 418 pixels wide leaves 418 - 18 - 100 = 300, so both columns get 150; from 518 pixels
    // on they get 200, and at 238 pixels or less they stay at 60.
    const int room = inside.Width() - kScrollBarWidth - 100;
    const int wide = room < 400 ? std::max(60, room / 2) : 200;
    m_List.InsertColumn(0, "Parameter", ui::LVCFMT_LEFT, 100);
    m_List.InsertColumn(1, "Explanation", ui::LVCFMT_LEFT, wide);
    m_List.InsertColumn(2, "Value", ui::LVCFMT_LEFT, wide);

    auto* groups = ui::GetDlgItemAs<ui::CComboBox>(this, IDC_GROUP);
    if (groups && m_pVarTab) {
        for (auto it = m_pVarTab->Begin(); it != m_pVarTab->End(); ++it) {
            if (!it->second)
                Raise(kFileInfoEmptyParameter);
            std::string group;
            it->second->GetGroupName(group);
            if (groups->FindStringExact(-1, group.c_str()) < 0)
                groups->AddString(group.c_str());
        }
        if (groups->GetCount() > 0)
            groups->SetCurSel(0); // alphabetically first: the combo sorts
    }
    // Setting the combo's selection from code sends no CBN_SELCHANGE, so the first group has to be
    // listed by this call.
    ShowGroup();
    return TRUE;
}

// Rebuilds the list from the parameter table on every call, so the sheet can also use it to
// refresh the page after Apply. Before the list has a window the call does nothing.
void CFileInfoSpectrumPage::ShowGroup() {
    if (!m_List.m_hWnd)
        return;
    // Emptied ahead of the checks below, so that a missing table or selection leaves an empty list
    // and not the rows of an earlier group.
    m_List.DeleteAllItems();
    auto* groups = ui::GetDlgItemAs<ui::CComboBox>(this, IDC_GROUP);
    if (!groups || !m_pVarTab || groups->GetCurSel() < 0)
        return;
    const std::string chosen = groups->GetLBText(groups->GetCurSel());
    for (auto it = m_pVarTab->Begin(); it != m_pVarTab->End(); ++it) {
        if (!it->second)
            Raise(kFileInfoEmptyParameter);
        std::string group, usage, name, info, value, unit;
        it->second->GetGroupName(group);
        it->second->GetUsage(usage);
        if (group != chosen || usage == "internal")
            continue;
        it->second->GetVariableName(name);
        it->second->GetInfo(info);
        it->second->GetValueAsString(value);
        it->second->GetUnit(unit);
        // Appending at the current count keeps the table's order, since skipped parameters take no
        // row.
        const int row = m_List.InsertItem(m_List.GetItemCount(), name.c_str());
        m_List.SetItemText(row, 1, info.c_str());
        m_List.SetItemText(row, 2, (value + " " + unit).c_str());
    }
}

BOOL CFileInfoSpectrumPage::OnCommand(ui::WPARAM wParam, ui::LPARAM lParam) {
    if (IdOf(wParam) == IDC_GROUP && CodeOf(wParam) == ui::CBN_SELCHANGE) {
        ShowGroup();
        return TRUE;
    }
    return CPropertyPage::OnCommand(wParam, lParam);
}

// ---------------------------------------------------------------- calibration page

CFileInfoCalibrationPage::CFileInfoCalibrationPage() : CPropertyPage(IDD) {
    LoadQuantviewResources();
}

// Has to be called before the window is created, because OnInitDialog turns the calibration into
// texts once. The raw range is separate: the caller sets it on the page, otherwise it stays 0 to
// 1000.
void CFileInfoCalibrationPage::SetCalibration(
    const CPELTPtr<VEXA::PELT::ICalibration>& calibration) {
    m_pCalibration = calibration;
    m_Curve.m_pCalibration = calibration;
}

// Codes without a case, such as 2, 3 or 5, come out as unknown, so a further strategy needs a case
// here to get a name.
std::string CFileInfoCalibrationPage::CalibratorTypeText(int strategy) {
    const char* name = "Unknown";
    switch (strategy) {
    case 1:
        name = "TOF";
        break;
    case 4:
        name = "Linear";
        break;
    case 6:
        name = "ZOLT Segment";
        break;
    case 7:
        name = "VREK";
        break;
    default:
        break;
    }
    return std::string(name) + " Calibrator";
}

BOOL CFileInfoCalibrationPage::OnInitDialog() {
    if (m_pCalibration) {
        const VEXA::QUOR::CCalibrator& calibrator = m_pCalibration->GetCalibrator();
        m_strType = CalibratorTypeText(calibrator.GetStrategyID());
        m_strReferenceList = m_pCalibration->GetReferenceListName();
        m_strSource = m_pCalibration->GetSourceName();
        if (const auto& date = m_pCalibration->GetDateTime())
            date->ToString(m_strDate);
        const int count = m_pCalibration->GetCountOfCalibrationPeaks();
        // A count below 1 leaves the field blank instead of showing 0.
        m_strCalibrants = count >= 1 ? platform::crt::Format("%d", count) : std::string();
        double c0 = 0, c1 = 0, c2 = 0;
        calibrator.GetMainCalibConstants(c0, c1, c2);
        m_strC0 = platform::crt::Format("%.4lf", c0);
        m_strC1 = platform::crt::Format("%.4lf", c1);
        m_strC2 = platform::crt::Format("%.4lf", c2);
    }
    CPropertyPage::OnInitDialog();
    ui::CRect area{7, 107, 243, 193};
    if (ui::CWnd* placeholder = GetDlgItem(IDC_CURVE)) {
        placeholder->GetWindowRect(&area);
        ScreenToClient(&area);
        placeholder->ShowWindow(ui::SW_HIDE);
    }
    // The curve gets its data before its window exists, so its first drawing already has them. The
    // raw range must be copied here because callers set it on the page and not on the curve.
    m_Curve.m_pCalibration = m_pCalibration;
    m_Curve.m_dRawLow = m_dRawLow;
    m_Curve.m_dRawHigh = m_dRawHigh;
    m_Curve.CreateEx(0, nullptr, "", ui::WS_CHILD | ui::WS_VISIBLE, area, this, 0);
    return TRUE;
}

void CFileInfoCalibrationPage::DoDataExchange(ui::CDataExchange* pDX) {
    CPropertyPage::DoDataExchange(pDX);
    ui::DDX_Text(pDX, IDC_TYPE, m_strType);
    ui::DDX_Text(pDX, IDC_REFERENCE_LIST, m_strReferenceList);
    ui::DDX_Text(pDX, IDC_SOURCE, m_strSource);
    ui::DDX_Text(pDX, IDC_DATE, m_strDate);
    ui::DDX_Text(pDX, IDC_CALIBRANTS, m_strCalibrants);
    ui::DDX_Text(pDX, IDC_C0, m_strC0);
    ui::DDX_Text(pDX, IDC_C1, m_strC1);
    ui::DDX_Text(pDX, IDC_C2, m_strC2);
}

// ---------------------------------------------------------------- the sheet

CFileInfoSheet::CFileInfoSheet(const char* caption, CPELTPtr<VEXA::PELT::IAnalysis> analysis,
                               CPELTPtr<VEXA::PELT::ISpectrum> spectrum, CQuantviewDoc* document,
                               ui::CWnd* parent, UINT firstPage)
    : CGeneralPropertySheet(caption, parent, firstPage), m_pAnalysis(std::move(analysis)),
      m_pSpectrum(std::move(spectrum)), m_pDocument(document) {
    // Uses the member, because the parameter has been moved from. This page is added in every
    // case; the returns below leave out pages that have no source.
    m_GeneralPage.m_pAnalysis = m_pAnalysis;
    AddPage(&m_GeneralPage);
    if (!m_pAnalysis || !m_pSpectrum)
        return;
    m_SpectrumPage.m_pVarTab = m_pSpectrum->GetVarTab();
    AddPage(&m_SpectrumPage);
    // Null when the spectrum does not offer the calibration interface; the sheet then ends with
    // the parameter page.
    CPELTPtr<VEXA::PELT::ICalibrationObject> calibrated(m_pSpectrum);
    if (!calibrated)
        return;
    if (const auto& calibration = calibrated->GetCalibration()) {
        m_CalibrationPage.SetCalibration(calibration);
        if (const auto& data = m_pSpectrum->GetData()) {
            // The curve spans the raw values of the spectrum's first and last data index; without
            // data the page keeps its default range.
            m_CalibrationPage.m_dRawLow = calibration->IndexToRaw(data->GetStartIndex());
            m_CalibrationPage.m_dRawHigh = calibration->IndexToRaw(data->GetEndIndex());
        }
    }
    AddPage(&m_CalibrationPage);
}

BOOL CFileInfoSheet::OnInitDialog() {
    return CGeneralPropertySheet::OnInitDialog();
}

void CFileInfoSheet::ApplyChanges() {
    if (m_GeneralPage.m_hWnd)
        m_GeneralPage.UpdateData(TRUE);
    const auto& meta =
        m_pAnalysis ? m_pAnalysis->GetMetaData() : CPELTPtr<VEXA::PELT::IAnalysisMetaData>();
    if (!meta)
        Raise(kFileInfoNoMetaData);
    // The texts go into a clone that the analysis takes in one step, so the metadata object in use
    // is never half changed, and a failed clone changes nothing.
    CPELTPtr<VEXA::PELT::IAnalysisMetaData> copy(meta->Clone());
    if (!copy)
        Raise(kFileInfoNoMetaData);
    copy->SetTitle(m_GeneralPage.m_strTitle);
    copy->SetComment1(m_GeneralPage.m_strComment1);
    copy->SetComment2(m_GeneralPage.m_strComment2);
    copy->SetComment3(m_GeneralPage.m_strComment3);
    m_pAnalysis->SetMetaData(copy);
    if (!m_pDocument)
        Raise(kFileInfoNoDocument);
    m_pDocument->SetTitle(CPELTPtr<IPKAnalysis>(m_pAnalysis));
    if (m_SpectrumPage.m_hWnd)
        m_SpectrumPage.ShowGroup();
}

BOOL CFileInfoSheet::OnCommand(ui::WPARAM wParam, ui::LPARAM lParam) {
    const ui::UINT id = IdOf(wParam);
    if (CodeOf(wParam) == ui::BN_CLICKED &&
        (id == ui::ID_APPLY_NOW || id == static_cast<ui::UINT>(ui::IDOK))) {
        const bool isApply = id == ui::ID_APPLY_NOW;
        ui::CWnd* apply = GetDlgItem(static_cast<int>(ui::ID_APPLY_NOW));
        // Apply always writes; OK writes only while the Apply button is enabled. The writing comes
        // before the base class call, which closes the sheet on OK, so a failure can still keep it
        // open.
        const bool applies = isApply || (apply && apply->IsWindowEnabled());
        if (applies &&
            !EXCEPTION::CallGuarded(isApply ? "CFileInfoSheet::OnApplyNow" : "CFileInfoSheet::OnOK",
                                    [&] { ApplyChanges(); }))
            return TRUE; // a failure leaves the sheet open
    }
    return CGeneralPropertySheet::OnCommand(wParam, lParam);
}

} // namespace VEXA::PEAKORA
