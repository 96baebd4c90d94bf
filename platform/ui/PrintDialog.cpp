/*
 * Lets the user choose a printer, pages and copies and keeps the printer's part as two encoded
 * blocks, m_DevMode and m_DevNames, which the getters decode at each call. OnInitDialog copies
 * m_pd into the controls and OnOK reads them back, then has Describe build both blocks;
 * GetDefaults uses Describe too, without a window. SetOrientation and SetOutputFile decode one
 * block, change a field and encode it again, starting from the defaults when the block is empty.
 * The PDF device is handled as one more printer name, and stands in when the system has no default
 * printer.
 */
#include "platform/ui/PrintDialog.h"

#include "platform/crt/Format.h"
#include "platform/fs/FileSystem.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Controls.h"

#include <QPrinterInfo>

#include <algorithm>
#include <cstdlib>

namespace platform::ui {

namespace {

// The template is the caller's and may leave controls out: a missing button counts as unchecked,
// and Check and Enable pass over a missing control.
bool Checked(const CWnd* dialog, int id) {
    CWnd* button = dialog->GetDlgItem(id);
    return button && button->SendMessage(BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void Check(CWnd* dialog, int id, bool on) {
    if (CWnd* button = dialog->GetDlgItem(id))
        button->SendMessage(BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}

void Enable(CWnd* dialog, int id, bool on) {
    if (CWnd* control = dialog->GetDlgItem(id))
        control->EnableWindow(on ? TRUE : FALSE);
}

} // namespace

std::string PdfFileIn(const std::string& folder, const std::string& title, bool unique) {
    // A given folder is converted to its native form, or used as it stands when the conversion
    // yields nothing.
    std::string base = folder.empty() ? platform::fs::XdgUserDirectory("DOCUMENTS", "Documents")
                                      : platform::fs::ToNative(folder).value_or(folder);
    // A fresh home may have no documents folder yet: its home folder stands in.
    if (folder.empty() && !platform::fs::IsDirectory(base))
        if (const char* home = std::getenv("HOME"); home && *home)
            base = home;
    if (!base.empty() && base.back() != '/')
        base += '/';
    // A title is a file name: no folder separators of either form.
    std::string name = title.empty() ? std::string("Report") : title;
    // The title "Q1/Q2" becomes the file "Q1_Q2.pdf" instead of a file "Q2.pdf" in a folder "Q1".
    std::replace(name.begin(), name.end(), '/', '_');
    std::replace(name.begin(), name.end(), '\\', '_');
    std::string path = base + name + ".pdf";
    // Numbering starts at 2, the plain name being the first: with "Report.pdf" and "Report
    // (2).pdf" present the result is "Report (3).pdf". The bound on n ends the search at " (9999)"
    // at the latest.
    for (int n = 2; unique && platform::fs::Exists(path) && n < 10000; ++n)
        path = base + name + platform::crt::Format(" (%d).pdf", n);
    return path;
}

std::vector<std::string> AvailablePrinters() {
    std::vector<std::string> names;
    for (const QString& name : QPrinterInfo::availablePrinterNames())
        names.push_back(name.toStdString());
    // Added unconditionally, so the list is never empty and OnInitDialog can fall back to row 0.
    names.push_back(kPdfPrinterName);
    return names;
}

std::string DefaultPrinterName() {
    const QString name = QPrinterInfo::defaultPrinterName();
    return name.isEmpty() ? std::string(kPdfPrinterName) : name.toStdString();
}

CPrintDialog::CPrintDialog(BOOL printSetupOnly, DWORD flags, CWnd* parent)
    : CDialog(0, parent), m_bPrintSetupOnly(printSetupOnly) {
    m_pd.Flags = flags;
}

void CPrintDialog::Describe(const std::string& printer, int copies, bool collate,
                            const std::string& output) {
    // Starting from the present block keeps the fields not set below, such as an orientation
    // stored by SetOrientation.
    platform::gdi::DEVMODE mode;
    if (!m_DevMode.empty())
        platform::gdi::ParseDevMode(m_DevMode.data(), m_DevMode.size(), mode);
    // The DEVMODE name field has room for 31 characters and a terminator. The full name goes into
    // the DEVNAMES block, which is where GetDeviceName reads it.
    mode.dmDeviceName = printer.substr(0, 31);
    // The clamp keeps the count within the 16-bit field: 0 becomes 1 and 40000 becomes 9999.
    mode.dmCopies = static_cast<int16_t>(std::clamp(copies, 1, 9999));
    mode.dmCollate = collate ? 1 : 0;
    mode.dmFields |= platform::gdi::DM_COPIES | platform::gdi::DM_COLLATE;
    platform::gdi::DEVNAMES names;
    names.driver = printer == kPdfPrinterName ? "PDF" : "CUPS";
    names.device = printer;
    // For the PDF device the output field carries the file path, empty when none was asked for;
    // for other printers it repeats the printer name.
    names.output = printer == kPdfPrinterName ? output : printer;
    names.wDefault = printer == DefaultPrinterName() ? platform::gdi::DN_DEFAULTPRN : 0;
    m_DevMode = platform::gdi::EncodeDevMode(mode);
    m_DevNames = platform::gdi::EncodeDevNames(names);
}

void CPrintDialog::SetOutputFile(const std::string& path) {
    // There must be a block to put the path in, so the default printer's blocks are built first. A
    // block that cannot be parsed is left as it is.
    if (m_DevNames.empty())
        GetDefaults();
    platform::gdi::DEVNAMES names;
    if (!platform::gdi::ParseDevNames(m_DevNames.data(), m_DevNames.size(), names))
        return;
    names.output = path;
    m_DevNames = platform::gdi::EncodeDevNames(names);
}

// After Describe has run for a printer other than the PDF device, this gives the printer name,
// since that is what the output field then holds.
std::string CPrintDialog::GetOutputFile() const {
    platform::gdi::DEVNAMES names;
    if (m_DevNames.empty() ||
        !platform::gdi::ParseDevNames(m_DevNames.data(), m_DevNames.size(), names))
        return {};
    return names.output;
}

BOOL CPrintDialog::GetDefaults() {
    Describe(DefaultPrinterName(), 1, false);
    return TRUE;
}

platform::gdi::DEVMODE CPrintDialog::GetDevMode() const {
    platform::gdi::DEVMODE mode;
    if (!m_DevMode.empty())
        platform::gdi::ParseDevMode(m_DevMode.data(), m_DevMode.size(), mode);
    return mode;
}

std::string CPrintDialog::GetDeviceName() const {
    platform::gdi::DEVNAMES names;
    if (m_DevNames.empty() ||
        !platform::gdi::ParseDevNames(m_DevNames.data(), m_DevNames.size(), names))
        return {};
    return names.device;
}

// The flag decides which copy count counts: the one in the DEVMODE block or the one in m_pd. OnOK
// fills both.
int CPrintDialog::GetCopies() const {
    return (m_pd.Flags & PD_USEDEVMODECOPIESANDCOLLATE) ? GetDevMode().dmCopies : m_pd.nCopies;
}

void CPrintDialog::SetOrientation(int orientation) {
    if (m_DevMode.empty())
        GetDefaults();
    platform::gdi::DEVMODE mode = GetDevMode();
    mode.dmOrientation = static_cast<int16_t>(orientation);
    // The dmFields bit marks the orientation as set; a DEVMODE reader may ignore a field whose bit
    // is missing.
    mode.dmFields |= platform::gdi::DM_ORIENTATION;
    m_DevMode = platform::gdi::EncodeDevMode(mode);
}

BOOL CPrintDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    if (auto* printers = GetDlgItemAs<CComboBox>(this, IDC_PRINTER)) {
        printers->ResetContent();
        for (const std::string& name : AvailablePrinters())
            printers->AddString(name.c_str());
        const std::string current =
            GetDeviceName().empty() ? DefaultPrinterName() : GetDeviceName();
        // A printer chosen earlier may be gone by now; the first row is selected then.
        const int index = printers->FindStringExact(-1, current.c_str());
        printers->SetCurSel(index >= 0 ? index : 0);
    }
    // With the constructor's default flags the page range and the selection are both disabled,
    // which leaves printing everything.
    const bool pages = (m_pd.Flags & PD_NOPAGENUMS) == 0;
    Check(this, IDC_ALL, !(m_pd.Flags & (PD_PAGENUMS | PD_SELECTION)));
    Check(this, IDC_PAGES, (m_pd.Flags & PD_PAGENUMS) != 0);
    Check(this, IDC_SELECTION, (m_pd.Flags & PD_SELECTION) != 0);
    Enable(this, IDC_PAGES, pages);
    Enable(this, IDC_FROM, pages);
    Enable(this, IDC_TO, pages);
    Enable(this, IDC_SELECTION, (m_pd.Flags & PD_NOSELECTION) == 0);
    SetDlgItemText(IDC_FROM, platform::crt::Format("%d", m_pd.nFromPage).c_str());
    SetDlgItemText(IDC_TO, platform::crt::Format("%d", m_pd.nToPage).c_str());
    SetDlgItemText(IDC_COPIES, platform::crt::Format("%d", m_pd.nCopies).c_str());
    Check(this, IDC_COLLATE, (m_pd.Flags & PD_COLLATE) != 0);
    if (CWnd* toFile = GetDlgItem(IDC_TO_FILE))
        toFile->ShowWindow((m_pd.Flags & PD_HIDEPRINTTOFILE) ? SW_HIDE : SW_SHOW);
    // The printer's own settings dialog is the print system's business.
    Enable(this, IDC_PROPERTIES, false);
    return TRUE;
}

void CPrintDialog::OnOK() {
    // When the data exchange fails, the dialog stays open and neither m_pd nor the blocks change
    // here.
    if (!UpdateData(TRUE))
        return;
    std::string printer = DefaultPrinterName();
    if (auto* printers = GetDlgItemAs<CComboBox>(this, IDC_PRINTER);
        printers && printers->GetCurSel() >= 0)
        printer = printers->GetLBText(printers->GetCurSel());
    const auto number = [&](int id, int fallback) {
        const std::string text = GetDlgItemText(id);
        char* end = nullptr;
        const long value = std::strtol(text.c_str(), &end, 10);
        // If strtol reads no digits, end stays at the start of the text and the fallback is used.
        // "12 pages" gives 12.
        return end == text.c_str() ? fallback : static_cast<int>(value);
    };
    // Bits from an earlier run or from the caller are dropped first, so the flags describe this
    // answer alone. With neither pages nor selection checked they stay clear, which PrintAll reads
    // as everything.
    m_pd.Flags &= ~(PD_PAGENUMS | PD_SELECTION | PD_COLLATE);
    if (Checked(this, IDC_PAGES)) {
        m_pd.Flags |= PD_PAGENUMS;
        m_pd.nFromPage = std::max(m_pd.nMinPage, number(IDC_FROM, m_pd.nFromPage));
        // The end is raised to the start, then capped at the maximum. With nMaxPage 10 and a start
        // of 5, an end of 3 becomes 5 and an end of 40 becomes 10.
        m_pd.nToPage =
            std::min(m_pd.nMaxPage, std::max(m_pd.nFromPage, number(IDC_TO, m_pd.nToPage)));
    } else if (Checked(this, IDC_SELECTION)) {
        m_pd.Flags |= PD_SELECTION;
    }
    const bool collate = Checked(this, IDC_COLLATE);
    if (collate)
        m_pd.Flags |= PD_COLLATE;
    m_pd.nCopies = std::max(1, number(IDC_COPIES, 1));
    std::string output;
    if (printer == kPdfPrinterName && m_bAskPdfFile && !m_bPrintSetupOnly) {
        // The proposal need not be a free name, because the file dialog itself asks before
        // overwriting.
        const std::string proposal = PdfFileIn({}, m_strPdfTitle, false);
        CFileDialog file(FALSE, "pdf", proposal.c_str(), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                         "PDF Files (*.pdf)|*.pdf||", this);
        if (file.DoModal() != IDOK)
            return; // no file, no print: the dialog stays for another choice
        output = file.GetPathName();
    }
    // Runs after the file is known, so cancelling the file dialog leaves both blocks as they were.
    Describe(printer, m_pd.nCopies, collate, output);
    EndDialog(IDOK);
}

} // namespace platform::ui
