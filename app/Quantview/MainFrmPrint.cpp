// The main frame's printing: commands 57607 (print) and 57609 (preview) through the
// program's print dialog, the direct print of the automation, and the report engine.
#include "app/Quantview/DlgPrint.h"
#include "app/Quantview/MainFrm.h"

#include "app/support/exception/ExceptionHandling.h"
#include "platform/ui/Window.h"

namespace VEXA::PEAKORA {

namespace ui = platform::ui;

namespace {
// PD_NOSELECTION | PD_NOPAGENUMS | PD_ENABLEPRINTTEMPLATE | PD_USEDEVMODECOPIESANDCOLLATE |
// PD_HIDEPRINTTOFILE; the direct print asks for the defaults without the template.
constexpr ui::DWORD kPrintDialogFlags = 0x14400C, kDefaultPrinterFlags = 0x14000C;

int Orientation(bool landscape) {
    return landscape ? platform::gdi::DMORIENT_LANDSCAPE : platform::gdi::DMORIENT_PORTRAIT;
}
} // namespace

// Replaceable so that FilePrint can run without a modal dialog; a replacement must return IDOK for
// printing to go ahead.
std::function<intptr_t(CDlgPrint&)> CMainFrame::s_RunPrintDialog = [](CDlgPrint& dialog) {
    return dialog.DoModal();
};

// The common end of both print paths. Exceptions are not caught here: the two command handlers
// wrap their calls in CallGuarded, while DoFilePrintDirect passes them on to its caller.
void CMainFrame::PrintOut(bool print, const std::string& layout,
                          const std::vector<uint8_t>& devMode, const std::vector<uint8_t>& devNames,
                          int from, int to, int orientation) {
    ui::CWaitCursor wait;
    m_ReportEngine.PrintOut(print, layout, devMode, devNames, from, to, orientation);
}

void CMainFrame::DoFilePrintDirect(const std::string& layout) {
    ui::CPrintDialog defaults(ui::FALSE, kDefaultPrinterFlags, this);
    // Fills in the default printer's settings without showing a dialog; it must run before the
    // device data is read below.
    defaults.GetDefaults();
    // With no dialog to ask, the orientation is derived from the layout's name.
    PrintOut(true, layout, defaults.m_DevMode, defaults.m_DevNames, defaults.GetFromPage(),
             defaults.GetToPage(), Orientation(CDlgPrint::IsLandscapeName(layout)));
}

// Print and preview differ just in the flag given to the dialog, inverted, and to the report
// engine. Any answer but IDOK ends the command before the engine is touched.
void CMainFrame::FilePrint(bool print) {
    CDlgPrint dialog(!print, ui::FALSE, kPrintDialogFlags, this);
    if (s_RunPrintDialog(dialog) != ui::IDOK)
        return;
    PrintOut(print, dialog.GetLayoutFullName(), dialog.m_DevMode, dialog.m_DevNames,
             dialog.GetFromPage(), dialog.GetToPage(), Orientation(dialog.m_nLandscape != 0));
}

void CMainFrame::OnFilePrint() {
    EXCEPTION::CallGuarded("CMainFrame::OnFilePrint", [&] { FilePrint(true); });
}

void CMainFrame::OnFilePrintPreview() {
    EXCEPTION::CallGuarded("CMainFrame::OnFilePrintPreview", [&] { FilePrint(false); });
}

void CMainFrame::OnUpdateFilePrint(ui::CCmdUI* cmdUI) {
    CDataDescriptorArray analyses;
    // The window handle is tested first, so the list is not queried before its window exists. The
    // array is merely a receiver; the call's result decides.
    cmdUI->Enable(m_wndAnalysisList.m_hWnd && m_wndAnalysisList.GetAllAnalyses(analyses));
}

} // namespace VEXA::PEAKORA
