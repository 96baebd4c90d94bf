/*
 * Runs the main window and its about box. Menu commands are mapped in the constructor, CreateFrame
 * then makes the window, and destroying that window ends the message loop.
 */
#include "services/faultkeeper/program/MainFrame.h"

#include "platform/ui/Application.h"
#include "platform/ui/Frame.h"
#include "services/faultkeeper/program/FaultkeeperApp.h"

#include <unistd.h>

namespace Faultkeeper {

using namespace platform::ui;

CAboutDlg::CAboutDlg(const std::string& programPath, CWnd* parent)
    : CDialog(IDD_ABOUTBOX, parent), m_ProgramPath(programPath) {}

BOOL CAboutDlg::OnInitDialog() {
    // The base call comes first, so that the dialog is set up before its texts are filled in.
    CDialog::OnInitDialog();
    SetDlgItemText(1000, OwnVersionValue(m_ProgramPath, "ProductName").c_str());
    SetDlgItemText(1001, OwnVersionValue(m_ProgramPath, "LegalCopyright").c_str());
    SetDlgItemText(1002, ("Version " + OwnVersionValue(m_ProgramPath, "FileVersion")).c_str());
    return TRUE;
}

CMainFrame::CMainFrame() {
    MapCommand(ID_APP_ABOUT, &CMainFrame::OnAppAbout);
    MapCommand(ID_APP_EXIT, &CMainFrame::OnAppExit);
}

BOOL CMainFrame::CreateFrame(bool shown) {
    // Both cases give a window of 500 by 300.
    const CRect rect = shown ? FirstFramePlacement(CSize{500, 300}) : CRect(100, 100, 600, 400);
    if (!CreateEx(0, "ZKPFaultkeeper", "Faultkeeper", WS_OVERLAPPEDWINDOW, rect, nullptr, 0))
        return FALSE;
    // A menu that fails to load is tolerated: the frame still counts as created.
    if (m_Menu.LoadMenu(IDR_MAINFRAME))
        SetMenu(&m_Menu);
    return TRUE;
}

void CMainFrame::OnAppAbout() {
    char buf[4096];
    // readlink adds no terminating null, so the string is built from n; a failure gives an empty
    // path.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    CAboutDlg about(n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string(), this);
    about.DoModal();
}

void CMainFrame::OnAppExit() {
    SendMessage(WM_CLOSE);
}

void CMainFrame::OnDestroy() {
    CWnd::OnDestroy();
    // The main window closed: the program ends.
    PostQuitMessage(0);
}

} // namespace Faultkeeper
