/*
 * Extends the common print dialog with a choice of report layout and page orientation. The
 * constructor proposes the last layout used, OnInitDialog fills the list and corrects the
 * proposal, and OnCommand keeps the orientation in step with the selection. OnOK accepts the
 * dialog only when the layout file exists. m_strLayoutName and m_nLandscape carry the state and
 * are moved to and from the controls by UpdateData, so handlers read the controls before using the
 * members and write them back after changing them.
 */
#include "app/Quantview/printing/DlgPrint.h"

#include "app/Quantview/dialogs/DlgAskForSave.h"
#include "app/Quantview/program/QuantviewStrings.h"
#include "app/support/RegistryIO.h"
#include "app/support/exception/ExceptionHandling.h"
#include "platform/crt/Format.h"
#include "platform/fs/FileSystem.h"
#include "platform/ui/Controls.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Shell.h"

#include <algorithm>
#include <cctype>

namespace ui = platform::ui;

namespace VEXA::PEAKORA {

namespace {

constexpr unsigned kDesignerNotStarted = 4007;
constexpr unsigned kPreviewCaption = 4517;
constexpr unsigned kPreviewButton = 4518;
constexpr unsigned kNoLayout = 4040, kLayoutMissing = 4041;
constexpr const char* kLayoutExtension = "layout";

std::string Upper(std::string text) {
    // The characters pass through unsigned char because toupper is undefined for negative values,
    // which letters outside ASCII would give where char is signed.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return std::toupper(c); });
    return text;
}

} // namespace

CDlgPrint::CDlgPrint(bool preview, BOOL printSetupOnly, DWORD flags, ui::CWnd* parent)
    : CPrintDialog(printSetupOnly, flags, parent), m_bPreview(preview ? 1 : 0) {
    LoadQuantviewResources();
    // A preview writes no file; the PDF file proposed is named after the layout unless
    // the caller names the analysis.
    m_bAskPdfFile = !preview;
    m_strPdfTitle.clear();
    // Only a proposal at this point: the file may be gone by now, and OnInitDialog replaces a name
    // that is not in the list.
    m_strLayoutName = CRegistryIO::GetLastPeakoraReportLayoutName();
    m_pd.Flags |= ui::PD_ENABLEPRINTTEMPLATE;
    m_pd.nPrintTemplateId = IDD;
    templateId_ = IDD;
}

std::string CDlgPrint::GetLayoutFullName() const {
    return CRegistryIO::GetPeakoraReportLayoutsPath() + "\\" + m_strLayoutName + "." +
           kLayoutExtension;
}

bool CDlgPrint::IsLandscapeName(const std::string& name) {
    return Upper(name).find("LANDSCAPE") != std::string::npos;
}

BOOL CDlgPrint::OnInitDialog() {
    CPrintDialog::OnInitDialog();
    auto* layouts = ui::GetDlgItemAs<ui::CComboBox>(this, IDC_LAYOUT);
    if (layouts) {
        layouts->ResetContent();
        std::vector<platform::fs::DirEntry> files;
        platform::fs::FindFiles(
            CRegistryIO::GetPeakoraReportLayoutsPath() + "\\*." + kLayoutExtension, files);
        for (const auto& file : files) {
            // Cuts at the last dot, so "Summary.v2.layout" is listed as "Summary.v2" and
            // GetLayoutFullName can rebuild the file name from it.
            const std::string title = file.name.substr(0, file.name.rfind('.'));
            layouts->AddString(title.c_str());
        }
        // FindStringExact ignores case, hence the second comparison with the entry's own text. A
        // remembered "summary" finds "Summary" but differs from it, and the first entry is taken
        // instead. An empty list clears the name, which OnOK then refuses.
        if (layouts->GetCount() == 0)
            m_strLayoutName.clear();
        else if (layouts->FindStringExact(-1, m_strLayoutName.c_str()) < 0 ||
                 layouts->GetLBText(layouts->FindStringExact(-1, m_strLayoutName.c_str())) !=
                     m_strLayoutName)
            m_strLayoutName = layouts->GetLBText(0); // the sorted list's first
    }
    m_nLandscape = IsLandscapeName(m_strLayoutName) ? 1 : 0;
    UpdateData(FALSE);
    if (m_bPreview) {
        SetWindowText(LoadQuantviewString(kPreviewCaption).c_str());
        SetDlgItemText(ui::IDOK, LoadQuantviewString(kPreviewButton).c_str());
    }
    return TRUE;
}

void CDlgPrint::DoDataExchange(ui::CDataExchange* pDX) {
    CPrintDialog::DoDataExchange(pDX);
    ui::DDX_CBString(pDX, IDC_LAYOUT, m_strLayoutName);
    // The radio group counts from its first button, so 0 is portrait and 1 is landscape.
    ui::DDX_Radio(pDX, IDC_PORTRAIT, m_nLandscape);
}

// The new name is read first, the orientation is derived from it, and both are written back. An
// orientation the user had picked before is therefore replaced whenever the layout changes.
void CDlgPrint::OnSelchangeLayout() {
    UpdateData(TRUE);
    m_nLandscape = IsLandscapeName(m_strLayoutName) ? 1 : 0;
    UpdateData(FALSE);
}

bool CDlgPrint::StartDesigner(const std::string& layoutPath) {
    const std::string program = CRegistryIO::GetLayoutsmithAppPath();
    // The start follows the ShellExecute convention, in which results up to 32 are error codes.
    return ui::ShellStartProgram(platform::fs::ToNative(program).value_or(program),
                                 {"-nologo", "-nosound", layoutPath}) > 32;
}

void CDlgPrint::OnLayoutsmith() {
    EXCEPTION::CallGuarded("CDlgPrint::OnLayoutsmith", [&] {
        UpdateData(TRUE);
        if (!StartDesigner(GetLayoutFullName()))
            ui::AfxMessageBox(LoadQuantviewString(kDesignerNotStarted), ui::MB_ICONINFORMATION);
    });
}

BOOL CDlgPrint::OnCommand(ui::WPARAM wParam, ui::LPARAM lParam) {
    // The low word holds the control id and the high word the notification code: 0x00010808 is
    // control 2056 (the layout list) with code 1, CBN_SELCHANGE.
    const auto id = static_cast<ui::UINT>(wParam & 0xFFFF),
               code = static_cast<ui::UINT>(wParam >> 16) & 0xFFFF;
    if (id == IDC_LAYOUT && code == ui::CBN_SELCHANGE) {
        OnSelchangeLayout();
        return TRUE;
    }
    if (id == IDC_DESIGNER && code == ui::BN_CLICKED) {
        OnLayoutsmith();
        return TRUE;
    }
    return CPrintDialog::OnCommand(wParam, lParam);
}

void CDlgPrint::OnOK() {
    if (!UpdateData(TRUE))
        return;
    // Without a layout there is nothing to print or preview: the dialog says so and stays.
    if (m_strLayoutName.empty()) {
        const std::string folder = CRegistryIO::GetPeakoraReportLayoutsPath();
        ui::AfxMessageBox(platform::crt::Format(LoadQuantviewString(kNoLayout),
                                                platform::fs::ToNative(folder).value_or(folder)),
                          ui::MB_OK | ui::MB_ICONINFORMATION);
        return;
    }
    if (!platform::fs::Exists(GetLayoutFullName())) {
        ui::AfxMessageBox(
            platform::crt::Format(LoadQuantviewString(kLayoutMissing), m_strLayoutName),
            ui::MB_OK | ui::MB_ICONINFORMATION);
        return;
    }
    // Remembered after both checks, so a missing or empty layout is not proposed next time.
    CRegistryIO::SetLastPeakoraReportLayoutName(m_strLayoutName);
    // The PDF title is lent for the duration of the base class's OK handling. It is cleared again
    // afterwards, so that a later OK with another layout is not taken for a title set by the
    // caller; a caller's own title stays.
    const bool named = !m_strPdfTitle.empty();
    if (!named)
        m_strPdfTitle = m_strLayoutName;
    CPrintDialog::OnOK();
    if (!named)
        m_strPdfTitle.clear();
    SetOrientation(m_nLandscape ? platform::gdi::DMORIENT_LANDSCAPE
                                : platform::gdi::DMORIENT_PORTRAIT);
}

} // namespace VEXA::PEAKORA
