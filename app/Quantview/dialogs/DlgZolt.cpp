/*
 * Edits the parent mass, the calibration file and the segment windows of a set of fragment
 * spectra. ReadSpectra gathers the starting values, OnInitDialog makes a row for each suitable
 * spectrum, and user edits are only flagged until UpdateData(TRUE) checks and takes them. Rows
 * store window factors; percentages and masses are worked out for display, so switching between
 * them does not itself alter a factor. OnOK writes the factors to the spectra, while the parent
 * mass and the calibration file stay in public members for the caller to apply.
 */
#include "app/Quantview/dialogs/DlgZolt.h"

#include "analysis/objects/Capabilities.h"
#include "analysis/objects/SpectrumKinds.h"
#include "app/Quantview/dialogs/DlgAskForSave.h"
#include "app/Quantview/program/QuantviewStrings.h"
#include "foundation/KivGeneric/EqualP.h"
#include "platform/crt/Format.h"
#include "platform/ui/CommonDialogs.h"
#include "toolbox/calibration/CalibrationConstants.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace ui = platform::ui;
using VEXA::PELT::CPELTPtr;

namespace VEXA::PEAKORA {

namespace {

constexpr double kTolerance = 2.220446049250313e-16;
constexpr unsigned kOpenCalibrationTitle = 4571;
constexpr unsigned IDS_NO_SEGMENT_MASSES = 4034;
constexpr double kSmallestParentMass = 1.0;
constexpr double kLargestParentMass = 32768.0;

bool Differs(double a, double b) {
    return !VEXA::KIV::GENERIC::equalp(a, b, kTolerance);
}

// The number an edit holds ("%lf" reads its start); 0 for none.
double TextValue(const std::string& text) {
    return platform::crt::StrToD(text.c_str(), nullptr);
}

// WM_COMMAND packs two values into wParam: the control id in the low word, which is returned, and
// the notification code in the high word, which goes to code.
ui::WPARAM CommandOf(ui::WPARAM wParam, ui::UINT& code) {
    code = static_cast<ui::UINT>(wParam >> 16) & 0xFFFF;
    return wParam & 0xFFFF;
}

} // namespace

double round(double value) {
    return value >= 0.0 ? std::floor(value + 0.5) : std::ceil(value - 0.5);
}

// ---------------------------------------------------------------- one segment row

CDlgZoltLowHigh::CDlgZoltLowHigh(int mode, double low, double high, double segmentVoltage,
                                 double fullVoltage, double parentMass, ui::CWnd* parent)
    : CDialog(IDD, parent), m_nMode(mode), m_dSegmentVoltage(segmentVoltage),
      m_dFullVoltage(fullVoltage), m_dParentMass(parentMass) {
    LoadQuantviewResources();
    // The setters clamp what the spectrum delivers and ignore NaN, in which case the member
    // defaults 0.5 and 1.0 remain.
    SetPSDLow(low);
    SetPSDHigh(high);
}

BOOL CDlgZoltLowHigh::CreateRow(ui::CWnd* parent) {
    m_pParentWnd = parent;
    if (!CreateFromTemplate(parent, true))
        return FALSE;
    initialised_ = true;
    // The message is sent by hand once the window exists, because OnInitDialog looks up the edits
    // that become the buddies of the spin buttons.
    SendMessage(ui::WM_INITDIALOG, 0, 0);
    ShowWindow(ui::SW_SHOWNOACTIVATE);
    return TRUE;
}

BOOL CDlgZoltLowHigh::OnInitDialog() {
    // The base call comes first: its data exchange attaches the two spin controls used below.
    CDialog::OnInitDialog();
    for (auto [spin, edit] : {std::pair{&m_LowSpin, IDC_LOW}, std::pair{&m_HighSpin, IDC_HIGH}}) {
        spin->SetBuddy(GetDlgItem(edit));
        spin->Init(0.0, DBL_MAX, 1.0, "%.0lf", TRUE, FALSE);
    }
    return TRUE;
}

// A full voltage of 0 makes the product infinite or NaN, and a segment voltage or parent mass of 0
// cannot give a positive one, so the two tests cover each case.
bool CDlgZoltLowHigh::HasMassWindow() const {
    const double base = Ratio() * m_dParentMass;
    return std::isfinite(base) && base > 0.0;
}

void CDlgZoltLowHigh::SetMode(int mode) {
    // Pending edits are taken in the old unit first, since a typed 80 means percent until m_nMode
    // changes. The second exchange rewrites both fields in the new unit.
    UpdateData(TRUE);
    // Without voltages or parent mass there are no masses to show: the row stays in percent.
    m_nMode = mode == MODE_MASSES && !HasMassWindow() ? MODE_PERCENT : mode;
    UpdateData(FALSE);
}

void CDlgZoltLowHigh::EnableLow(bool enable) {
    for (int id : {IDC_LOW, IDC_LOW_SPIN})
        if (ui::CWnd* control = GetDlgItem(id))
            control->EnableWindow(enable ? TRUE : FALSE);
}

void CDlgZoltLowHigh::EnableHigh(bool enable) {
    for (int id : {IDC_HIGH, IDC_HIGH_SPIN})
        if (ui::CWnd* control = GetDlgItem(id))
            control->EnableWindow(enable ? TRUE : FALSE);
}

void CDlgZoltLowHigh::SetParentMass(double mass) {
    // The negated comparison turns away NaN as well as zero and negative masses.
    if (!(mass > 0.0))
        return;
    // A mass typed into the row is converted with the old parent mass before that changes. The
    // factors then stay and the shown masses move: factor 0.8 and ratio 0.5 show 400 for a parent
    // mass of 1000 and 800 for 2000.
    UpdateData(TRUE);
    m_dParentMass = mass;
    UpdateData(FALSE);
}

// The reverse of GetLowerMass and GetUpperMass: with voltages 10 and 20 and a parent mass of 1000,
// a mass of 400 gives 400 / 10 * 20 / 1000 = 0.8.
bool CDlgZoltLowHigh::FractionOf(double mass, double& fraction) const {
    // A row without voltages or parent mass gives no fraction (and no division by 0).
    const double value = mass / m_dSegmentVoltage * m_dFullVoltage / m_dParentMass;
    if (!std::isfinite(value))
        return false;
    fraction = value;
    return true;
}

void CDlgZoltLowHigh::SetLowerMass(double mass) {
    double fraction = 0.0;
    if (FractionOf(mass, fraction))
        SetPSDLow(fraction);
}

void CDlgZoltLowHigh::SetUpperMass(double mass) {
    double fraction = 0.0;
    if (FractionOf(mass, fraction))
        SetPSDHigh(fraction);
}

void CDlgZoltLowHigh::SetPSDLow(double value) {
    if (std::isnan(value))
        return;
    // The clamp also catches rounding. If ratio times parent mass is 1000.6, the range check
    // allows 1001, which converts to about 1.0004 and is cut to 1.0.
    m_dPSDLow = value < 0.5 ? 0.5 : (value > 1.0 ? 1.0 : value);
}

void CDlgZoltLowHigh::SetPSDHigh(double value) {
    if (std::isnan(value))
        return;
    m_dPSDHigh = value < 1.0 ? 1.0 : (value > 1.3 ? 1.3 : value);
}

// The shown value is rounded while the factor keeps its digits: 0.756 shows as 76. OnCommand
// compares typed text with this rounded value.
double CDlgZoltLowHigh::ShownLow() const {
    return m_nMode == MODE_MASSES && HasMassWindow() ? GetLowerMass() : round(m_dPSDLow * 100.0);
}

double CDlgZoltLowHigh::ShownHigh() const {
    return m_nMode == MODE_MASSES && HasMassWindow() ? GetUpperMass() : round(m_dPSDHigh * 100.0);
}

void CDlgZoltLowHigh::DoDataExchange(ui::CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    ui::DDX_Control(pDX, IDC_LOW_SPIN, m_LowSpin);
    ui::DDX_Control(pDX, IDC_HIGH_SPIN, m_HighSpin);
    ui::DDX_Text(pDX, IDC_LABEL, m_strLabel);
    if (!pDX->m_bSaveAndValidate) {
        double low = ShownLow(), high = ShownHigh();
        ui::DDX_Text(pDX, IDC_LOW, low);
        ui::DDX_Text(pDX, IDC_HIGH, high);
        return;
    }
    // An untouched field is not read back, because a shown 76 would turn a factor of 0.756 into
    // 0.76.
    if (m_bLowChanged) {
        double value = 0.0;
        ui::DDX_Text(pDX, IDC_LOW, value);
        if (m_nMode == MODE_PERCENT || !HasMassWindow()) {
            // A value out of range leaves by exception at this point, so the factor keeps its old
            // value and the changed flag stays set for the next attempt.
            ui::DDV_MinMaxDouble(pDX, value, 50.0, 100.0);
            m_dPSDLow = value * 0.01;
        } else {
            ui::DDV_MinMaxDouble(pDX, value, GetSmallestLowerMass(), GetLargestLowerMass());
            SetLowerMass(value);
        }
        m_bLowChanged = false;
    }
    if (m_bHighChanged) {
        double value = 0.0;
        ui::DDX_Text(pDX, IDC_HIGH, value);
        if (m_nMode == MODE_PERCENT || !HasMassWindow()) {
            ui::DDV_MinMaxDouble(pDX, value, 100.0, 130.0);
            m_dPSDHigh = value * 0.01;
        } else {
            // The high window begins where the low one ends: with ratio 0.5 and parent mass 1000,
            // masses from 500 to 650 are accepted.
            ui::DDV_MinMaxDouble(pDX, value, GetLargestLowerMass(), GetLargestUpperMass());
            SetUpperMass(value);
        }
        m_bHighChanged = false;
    }
}

BOOL CDlgZoltLowHigh::OnCommand(ui::WPARAM wParam, ui::LPARAM lParam) {
    ui::UINT code = 0;
    const auto id = CommandOf(wParam, code);
    if (code == ui::EN_CHANGE && (id == IDC_LOW || id == IDC_HIGH)) {
        // Text written by the program raises EN_CHANGE too. Comparing with the shown value keeps
        // such writes from being flagged as user edits.
        const double typed = TextValue(GetDlgItemText(static_cast<int>(id)));
        if (id == IDC_LOW && Differs(typed, ShownLow()))
            m_bLowChanged = true;
        if (id == IDC_HIGH && Differs(typed, ShownHigh()))
            m_bHighChanged = true;
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

// ---------------------------------------------------------------- the dialog

CDlgZoltParameters::CDlgZoltParameters(SpectrumCollectionPtr spectra, ui::CWnd* parent)
    : CDialog(IDD, parent), m_pSpectra(std::move(spectra)) {
    LoadQuantviewResources();
}

bool CDlgZoltParameters::ReadSpectra() {
    if (!m_pSpectra || m_pSpectra->GetSize() == 0)
        return false;
    bool haveParent = false;
    m_nCalibrationMode = 0;
    for (size_t i = 0; i < m_pSpectra->GetSize(); ++i) {
        const auto& spectrum = m_pSpectra->GetItem(i);
        CPELTPtr<VEXA::PELT::IMSMSParameter> msms(spectrum);
        // The first spectrum with the MS/MS interface supplies the parent mass; later ones are not
        // compared with it.
        if (msms && !haveParent) {
            m_dSpectraParentMass = msms->GetParentMass();
            haveParent = true;
        }
        CPELTPtr<VEXA::PELT::ICalibrationObject> calibrated(spectrum);
        // The first calibrated spectrum alone decides the mode. If its mode is 0, the marker -1
        // stops the search, and it is turned back to 0 after the loop so that the result is false.
        if (m_nCalibrationMode == 0 && calibrated && calibrated->GetCalibration()) {
            VEXA::QUOR::CPSDCalibrationConstants constants;
            calibrated->GetCalibration()->GetCalibrator().GetCalibConstants(&constants);
            m_nCalibrationMode = constants.Get_PSDMode();
            if (m_nCalibrationMode == 0)
                m_nCalibrationMode = -1; // a calibration without a segment mode: looked at
        }
    }
    if (m_nCalibrationMode < 0)
        m_nCalibrationMode = 0;
    return haveParent && m_nCalibrationMode != 0;
}

std::string CDlgZoltParameters::SpectraCalibrationFile() const {
    std::string name;
    if (!m_pSpectra)
        return name;
    for (size_t i = 0; i < m_pSpectra->GetSize(); ++i) {
        // The first name found wins; spectra without a table or a name are passed over.
        const auto& table = m_pSpectra->GetItem(i)->GetVarTab();
        if (table && table->GetZOLTCalibrationFileName(name))
            return name;
    }
    return {};
}

bool CDlgZoltParameters::ParentMassChanged() const {
    return Differs(m_dParentMass, m_dSpectraParentMass);
}

BOOL CDlgZoltParameters::OnInitDialog() {
    // Leaving here keeps m_bInitialised false and m_Rows empty, so data exchange and the mass and
    // mode handlers do nothing and OnOK has no factors to write.
    if (!ReadSpectra())
        return CDialog::OnInitDialog(); // the bare template
    m_dParentMass = m_dSpectraParentMass;
    // In mode 2 no file name is looked up, and the file controls are hidden further down.
    if (m_nCalibrationMode != 2)
        m_strCalibrationFile = SpectraCalibrationFile();
    CDialog::OnInitDialog();

    std::vector<size_t> segments;
    for (size_t i = 0; m_pSpectra && i < m_pSpectra->GetSize(); ++i) {
        const auto& spectrum = m_pSpectra->GetItem(i);
        CPELTPtr<VEXA::PELT::IZOLTSegmentParameter> segment(spectrum);
        CPELTPtr<VEXA::PELT::IMSMSParameter> msms(spectrum);
        // OnOK applies the same test when it pairs rows with spectra, so the two conditions have
        // to be changed together.
        if (!segment || !msms)
            continue;
        auto row = std::make_shared<CDlgZoltLowHigh>(
            m_nDisplayMode, segment->GetPSDLow(), segment->GetPSDHigh(),
            segment->GetSegmentReflectorVoltage(), segment->GetFullReflectorVoltage(),
            msms->GetParentMass(), this);
        row->m_strLabel = platform::crt::Format("%2ld", static_cast<long>(m_Rows.size() + 1));
        if (!row->CreateRow(this))
            continue;
        m_Rows.push_back(row);
    }
    for (size_t i = 0; i < m_Rows.size(); ++i) {
        m_Rows[i]->EnableHigh(true);
        m_Rows[i]->EnableLow(i + 1 == m_Rows.size()); // only the last segment's low limit
    }
    LayoutRows();
    // Masses need every segment's window; without one the choice is off and says why.
    const bool masses = std::all_of(m_Rows.begin(), m_Rows.end(),
                                    [](const auto& row) { return row->HasMassWindow(); });
    if (!masses) {
        // The mode is set directly instead of through SetMode, as nothing has been typed yet and
        // the UpdateData(FALSE) at the end fills the rows.
        m_nDisplayMode = CDlgZoltLowHigh::MODE_PERCENT;
        for (const auto& row : m_Rows)
            row->m_nMode = CDlgZoltLowHigh::MODE_PERCENT;
        if (ui::CWnd* choice = GetDlgItem(IDC_MASSES)) {
            choice->EnableWindow(FALSE);
            m_Tips.Create(this);
            m_Tips.AddTool(choice, LoadQuantviewString(IDS_NO_SEGMENT_MASSES).c_str());
        }
    }
    m_ParentMassSpin.SetBuddy(GetDlgItem(IDC_PARENT_MASS));
    m_ParentMassSpin.Init(0.0, DBL_MAX, 0.1, "%.2lf", TRUE, FALSE);
    if (m_nCalibrationMode == 2)
        for (int id : {IDC_CALIBRATION_FILE, IDC_CALIBRATION_LABEL, IDC_BROWSE})
            if (ui::CWnd* control = GetDlgItem(id))
                control->ShowWindow(ui::SW_HIDE);
    // Set only now, because data exchange and the change handlers would otherwise run while the
    // rows and the spin button are still being set up. The UpdateData(FALSE) after it is the first
    // to fill the fields.
    m_bInitialised = true;
    UpdateData(FALSE);
    return TRUE;
}

void CDlgZoltParameters::LayoutRows() {
    ui::CWnd* placeholder = GetDlgItem(IDC_PLACEHOLDER);
    if (!placeholder || m_Rows.empty())
        return;
    ui::CRect area;
    placeholder->GetWindowRect(&area);
    // GetWindowRect gives screen coordinates, but MoveWindow places a child in the client
    // coordinates of its parent.
    ScreenToClient(&area);
    int x = area.left, y = area.top;
    // Rows fill the placeholder downwards, then to the right. In an area 100 high with rows of 40,
    // the third row would end at 120 and so starts a second column. A row taller than the area
    // still stays at the top of its column, because the break needs y to have moved.
    for (const auto& row : m_Rows) {
        ui::CRect r;
        row->GetWindowRect(&r);
        // A new column when the next row would not fit below the previous one.
        if (y != area.top && y + r.Height() > area.bottom) {
            x += r.Width();
            y = area.top;
        }
        row->MoveWindow(x, y, r.Width(), r.Height());
        y += r.Height();
    }
}

void CDlgZoltParameters::DoDataExchange(ui::CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    // Attached even before initialisation is complete, since OnInitDialog sets up this spin button
    // before it sets m_bInitialised.
    ui::DDX_Control(pDX, IDC_PARENT_SPIN, m_ParentMassSpin);
    if (!m_bInitialised)
        return;
    if (pDX->m_bSaveAndValidate) {
        if (m_bParentMassEdited) {
            double mass = m_dParentMass; // a refused value never reaches the member
            ui::DDX_Text(pDX, IDC_PARENT_MASS, mass);
            ui::DDV_MinMaxDouble(pDX, mass, kSmallestParentMass, kLargestParentMass);
            // Reached only after the range check has passed; a refused mass leaves the edited flag
            // set and is checked again next time.
            m_dParentMass = mass;
            m_bParentMassEdited = false;
            for (const auto& row : m_Rows)
                row->SetParentMass(m_dParentMass);
        }
        // One refused row ends the whole exchange: the exception makes this dialog's UpdateData
        // return FALSE, which stops OnOK and OnModeChange.
        for (const auto& row : m_Rows)
            if (!row->UpdateData(TRUE))
                throw ui::CUserException{}; // the row has shown its message
    } else {
        // Only the part after the last slash or backslash is shown. Without a separator
        // find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is kept.
        std::string label =
            m_strCalibrationFile.empty()
                ? std::string("<unknown>")
                : m_strCalibrationFile.substr(m_strCalibrationFile.find_last_of("/\\") + 1);
        ui::DDX_Text(pDX, IDC_CALIBRATION_FILE, label);
        ui::DDX_Text(pDX, IDC_PARENT_MASS, m_dParentMass);
        for (const auto& row : m_Rows)
            row->UpdateData(FALSE);
    }
    // IDC_PERCENT is the first button of the group, so its index 0 equals MODE_PERCENT.
    ui::DDX_Radio(pDX, IDC_PERCENT, m_nDisplayMode);
}

void CDlgZoltParameters::OnParentMassChange() {
    if (!m_bInitialised)
        return;
    const double typed = TextValue(GetDlgItemText(IDC_PARENT_MASS));
    // Text that still reads as the current mass is no edit: turning 500 into 500.0 changes
    // nothing.
    if (!Differs(typed, m_dParentMass))
        return;
    // From here the rows may already use the typed mass while m_dParentMass keeps the old one
    // until DoDataExchange accepts the field.
    m_bParentMassEdited = true;
    // The field is left as typed: a text on its way to a number ("0" of "0.5", "1." of
    // "1.5") is neither refused nor written back over; OK checks the range. A mass in
    // range goes to the rows at once, so that their masses follow it.
    if (typed >= kSmallestParentMass && typed <= kLargestParentMass)
        for (const auto& row : m_Rows)
            row->SetParentMass(typed);
}

void CDlgZoltParameters::OnModeChange(int mode) {
    if (!m_bInitialised || mode == m_nDisplayMode)
        return;
    if (mode == CDlgZoltLowHigh::MODE_MASSES && GetDlgItem(IDC_MASSES) &&
        !GetDlgItem(IDC_MASSES)->IsWindowEnabled()) {
        UpdateData(FALSE); // the radio group shows percent again
        return;
    }
    // UpdateData(TRUE) also reads the radio group into m_nDisplayMode, so the old mode is kept for
    // the case that a field is refused. The rows take their typed values in the old unit before
    // SetMode changes it.
    const int previous = m_nDisplayMode;
    if (!UpdateData(TRUE)) {
        m_nDisplayMode = previous;
        return;
    }
    m_nDisplayMode = mode;
    for (const auto& row : m_Rows)
        row->SetMode(mode);
    UpdateData(FALSE);
}

void CDlgZoltParameters::OnBrowse() {
    ui::CFileDialog dialog(TRUE, "psd", m_strCalibrationFile.c_str(),
                           ui::OFN_FILEMUSTEXIST | ui::OFN_HIDEREADONLY,
                           "ZOLT Segment Calibration file (*.psd)|*.psd||", this);
    dialog.m_ofn.lpstrTitle = LoadQuantviewString(kOpenCalibrationTitle);
    // Cancelling the file dialog leaves both the file name and the changed flag as they were.
    if (dialog.DoModal() != ui::IDOK)
        return;
    m_strCalibrationFile = dialog.GetPathName();
    // The comparison is with the name stored in the spectra, so going back to that file clears the
    // flag again.
    m_bCalibrationFileChanged = m_strCalibrationFile != SpectraCalibrationFile();
    SetDlgItemText(
        IDC_CALIBRATION_FILE,
        m_strCalibrationFile.substr(m_strCalibrationFile.find_last_of("/\\") + 1).c_str());
}

BOOL CDlgZoltParameters::OnCommand(ui::WPARAM wParam, ui::LPARAM lParam) {
    ui::UINT code = 0;
    const auto id = CommandOf(wParam, code);
    if (id == IDC_PARENT_MASS && code == ui::EN_CHANGE) {
        OnParentMassChange();
        return TRUE;
    }
    if ((id == IDC_MASSES || id == IDC_PERCENT) && code == ui::BN_CLICKED) {
        OnModeChange(id == IDC_MASSES ? CDlgZoltLowHigh::MODE_MASSES
                                      : CDlgZoltLowHigh::MODE_PERCENT);
        return TRUE;
    }
    if (id == IDC_BROWSE && code == ui::BN_CLICKED) {
        OnBrowse();
        return TRUE;
    }
    if (id == IDC_HELP)
        return TRUE; // no help topic is bound to this dialog
    return CDialog::OnCommand(wParam, lParam);
}

void CDlgZoltParameters::OnOK() {
    // A refused value returns here, with the dialog still open and no spectrum written.
    if (!UpdateData(TRUE))
        return;
    // Counts rows separately from spectra: if the second of three spectra has no segment
    // interface, row 0 goes to the first and row 1 to the third.
    size_t row = 0;
    for (size_t i = 0; m_pSpectra && i < m_pSpectra->GetSize() && row < m_Rows.size(); ++i) {
        const auto& spectrum = m_pSpectra->GetItem(i);
        CPELTPtr<VEXA::PELT::IZOLTSegmentParameter> segment(spectrum);
        CPELTPtr<VEXA::PELT::IMSMSParameter> msms(spectrum);
        if (!segment || !msms)
            continue; // no row was made for it
        segment->SetPSDLow(m_Rows[row]->m_dPSDLow);
        segment->SetPSDHigh(m_Rows[row]->m_dPSDHigh);
        ++row;
    }
    EndDialog(ui::IDOK);
}

} // namespace VEXA::PEAKORA
