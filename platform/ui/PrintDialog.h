#pragma once
// The print dialog: the printers of this machine (the print system's printers through
// the toolkit, then the PDF device of the drawing layer), the page range and the
// copies, answered as the printer's DEVMODE and DEVNAMES blocks of platform/gdi. The
// dialog comes from a template of the caller's resources (PD_ENABLEPRINTTEMPLATE with
// m_pd.nPrintTemplateId) holding the standard controls below; GetDefaults gives the
// default printer's blocks without showing anything.

#include "platform/gdi/PrinterSetup.h"
#include "platform/ui/Dialog.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform::ui {

inline constexpr DWORD PD_ALLPAGES = 0x0, PD_SELECTION = 0x1, PD_PAGENUMS = 0x2,
                       PD_NOSELECTION = 0x4, PD_NOPAGENUMS = 0x8, PD_COLLATE = 0x10,
                       PD_PRINTTOFILE = 0x20, PD_PRINTSETUP = 0x40, PD_RETURNDEFAULT = 0x400,
                       PD_ENABLEPRINTTEMPLATE = 0x4000, PD_USEDEVMODECOPIESANDCOLLATE = 0x40000,
                       PD_HIDEPRINTTOFILE = 0x100000;

// The name of the PDF device (a file is asked for when it prints).
inline constexpr const char* kPdfPrinterName = "PDF";

// A PDF file name in a folder (the user's documents folder when empty, the home folder
// when there is none): title + ".pdf";
// with unique set, " (2)", " (3)" ... before the extension until no file has the name.
std::string PdfFileIn(const std::string& folder, const std::string& title, bool unique);

// The print system's printers, then the PDF device.
std::vector<std::string> AvailablePrinters();
// The print system's default printer, or the PDF device when it has none.
std::string DefaultPrinterName();

class CPrintDialog : public CDialog {
public:
    // The standard controls of a print template.
    enum {
        IDC_PRINTER = 1139,
        IDC_PROPERTIES = 1025,
        IDC_ALL = 1056,
        IDC_SELECTION = 1057,
        IDC_PAGES = 1058,
        IDC_FROM = 1152,
        IDC_TO = 1153,
        IDC_COPIES = 1154,
        IDC_TO_FILE = 1040,
        IDC_COLLATE = 1041
    };

    CPrintDialog(BOOL printSetupOnly,
                 DWORD flags = PD_ALLPAGES | PD_NOPAGENUMS | PD_HIDEPRINTTOFILE | PD_NOSELECTION,
                 CWnd* parent = nullptr);

    // The default printer's blocks, portrait, one copy; no dialog.
    BOOL GetDefaults();

    struct {
        DWORD Flags = 0;
        int nFromPage = 1, nToPage = 1, nMinPage = 1, nMaxPage = 0xFFFF, nCopies = 1;
        UINT nPrintTemplateId = 0;
    } m_pd;

    // The chosen printer's blocks (empty before OK or GetDefaults).
    std::vector<uint8_t> m_DevMode;
    std::vector<uint8_t> m_DevNames;
    platform::gdi::DEVMODE GetDevMode() const;
    std::string GetDeviceName() const;
    BOOL PrintAll() const { return (m_pd.Flags & (PD_PAGENUMS | PD_SELECTION)) == 0; }
    BOOL PrintRange() const { return (m_pd.Flags & PD_PAGENUMS) != 0; }
    int GetFromPage() const { return PrintRange() ? m_pd.nFromPage : -1; }
    int GetToPage() const { return PrintRange() ? m_pd.nToPage : -1; }
    int GetCopies() const;
    // Sets the orientation in the DEVMODE block (DMORIENT_PORTRAIT, DMORIENT_LANDSCAPE).
    void SetOrientation(int orientation);

    BOOL OnInitDialog() override;
    void OnOK() override;

    // The PDF device's file: OK on "PDF" asks for it (a save dialog for ".pdf" proposing
    // m_strPdfTitle in the documents folder, asking before it overwrites) unless
    // m_bAskPdfFile is off (a preview writes nothing); the file goes into the DEVNAMES
    // output field. SetOutputFile puts a file there without asking.
    std::string m_strPdfTitle = "Report";
    bool m_bAskPdfFile = true;
    void SetOutputFile(const std::string& path);
    std::string GetOutputFile() const;

protected:
    // The blocks of one printer.
    void Describe(const std::string& printer, int copies, bool collate,
                  const std::string& output = {});

private:
    BOOL m_bPrintSetupOnly;
};

} // namespace platform::ui
