/*
 * Creates the engine's main frame and ties the print kit's registered window messages to it during
 * construction. Paint and page-break messages go straight to their kit handlers. The message for a
 * destroyed preview window runs its handler first and the owner's callback second, so the owner
 * hears of it with the caches already emptied. Create loads the frame, and OnCreate adds the
 * status bar while the window comes into being.
 */
#include "reporting/Renderwell/program/RenderwellFrame.h"

#include "platform/framework/Exception.h"
#include "platform/printkit/PrintKit.h"
#include "platform/ui/DocView.h"
#include "platform/ui/Resource.h"
#include "reporting/Renderwell/Caches.h"
#include "reporting/Renderwell/RenderwellView.h"

namespace VEXA::RENDERWELL {

using namespace platform::ui;

CMainFrame::CMainFrame(std::function<void()> onPreviewGone)
    : m_onPreviewGone(std::move(onPreviewGone)) {
    m_bAutoDelete = FALSE; // the application owns its frame
    MapCommand(ID_APP_EXIT, &CMainFrame::OnAppExit);
    MapCommand(kIdTestPrintSetup, &CMainFrame::OnTestPrintSetup);
    using namespace platform::printkit;
    MapMessageFn(RegisterWindowMessage(kVpeAutoPageBreak), OnKitAutoPageBreak);
    MapMessageFn(RegisterWindowMessage(kVpeUDOPaint), OnKitUDOPaint);
    MapMessageFn(RegisterWindowMessage(kVpeDestroyWindow), [this](WPARAM w, LPARAM l) {
        LRESULT r = 0;
        // The exception must end inside this lambda: the callback below then still runs, and the
        // message is answered with 0.
        try {
            r = OnKitDestroyWindow(w, l);
        } catch (platform::framework::CException* e) {
            // A temporary file that cannot be deleted: the framework's box, which the
            // message-box policy routes.
            e->ReportError();
            e->Delete();
        }
        if (m_onPreviewGone)
            m_onPreviewGone();
        return r;
    });
}

int CMainFrame::OnCreate(CREATESTRUCT* cs) {
    if (CMDIFrameWnd::OnCreate(cs) == -1)
        return -1;
    static const UINT kIndicators[] = {0}; // the message pane
    // A result of -1 makes the creation of the window fail.
    if (!m_statusBar.Create(this) || !m_statusBar.SetIndicators(kIndicators, 1))
        return -1;
    m_statusBar.SetPaneText(0, LoadString(AFX_IDS_IDLEMESSAGE).c_str());
    return 0;
}

void CMainFrame::OnTestPrintSetup() {
    CRenderwellView::OnTestPrintSetup(this);
}

void CMainFrame::OnAppExit() {
    SendMessage(WM_CLOSE);
}

BOOL CMainFrame::Create() {
    return LoadFrame(128, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE);
}

} // namespace VEXA::RENDERWELL
