// The main frame's printing: commands 57607 (print) and 57609 (preview) through the
// program's print dialog, the direct print of the automation, and the report engine.
#include "app/Quantview/frame/MainFrm.h"
#include "app/Quantview/printing/DlgPrint.h"

#include "app/support/exception/ExceptionHandling.h"
#include "platform/crt/Format.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

#include <ctime>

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

std::function<intptr_t(CDlgPrint&)> CMainFrame::s_RunPrintDialog = [](CDlgPrint& dialog) {
    return dialog.DoModal();
};

void CMainFrame::PrintOut(bool print, const std::string& layout,
                          const std::vector<uint8_t>& devMode, const std::vector<uint8_t>& devNames,
                          int from, int to, int orientation) {
    ui::CWaitCursor wait;
    m_ReportEngine.PrintOut(print, layout, devMode, devNames, from, to, orientation);
}

std::string CMainFrame::DirectPdfFile(const std::string& layout) {
    // The profile's "Print" "PDF Folder" names the folder (the documents folder when
    // unset); the file is the layout's name and the day, beside any earlier one.
    std::string folder;
    if (ui::CWinApp* app = ui::AfxGetApp())
        folder = app->GetProfileString("Print", "PDF Folder", "");
    std::string title = layout.substr(layout.find_last_of("\\/") + 1);
    title = title.substr(0, title.rfind('.'));
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return ui::PdfFileIn(folder, title + " " + platform::crt::FormatTime("%Y-%m-%d", local), true);
}

void CMainFrame::DoFilePrintDirect(const std::string& layout) {
    ui::CPrintDialog defaults(ui::FALSE, kDefaultPrinterFlags, this);
    defaults.GetDefaults();
    // The PDF device as the default printer writes its file where the setting says.
    if (defaults.GetDeviceName() == ui::kPdfPrinterName)
        defaults.SetOutputFile(DirectPdfFile(layout));
    PrintOut(true, layout, defaults.m_DevMode, defaults.m_DevNames, defaults.GetFromPage(),
             defaults.GetToPage(), Orientation(CDlgPrint::IsLandscapeName(layout)));
}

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
    cmdUI->Enable(m_wndAnalysisList.m_hWnd && m_wndAnalysisList.GetAllAnalyses(analyses));
}

} // namespace VEXA::PEAKORA
