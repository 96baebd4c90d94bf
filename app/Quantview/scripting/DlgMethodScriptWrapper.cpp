/*
 * Runs or edits the script of one analysis by steering an editor frame through posted messages and
 * the frame's callbacks. OnInitDialog creates the editor, OnShown chooses between running and
 * showing it, and from there the callbacks lead: end of run, close, destroy. The dialog normally
 * ends in OnScriptFrameDestroy, so closing the editor is the common way out, for Cancel too.
 * m_pScriptFrame is null before the editor exists and after it is gone, and the handlers test it
 * for that reason.
 */
#include "app/Quantview/scripting/DlgMethodScriptWrapper.h"
#include "app/Quantview/scripting/MethodScriptProgressDialog.h"

#include "app/Quantview/dialogs/DlgAskForSave.h"
#include "app/Quantview/frame/MainFrm.h"

#include "app/support/PKException.h"
#include "platform/ui/Application.h"

namespace VEXA::PEAKORA {

namespace ui = platform::ui;
using VEXA::PELT::CPELTPtr;
using VEXA::PELT::IEvent;
using VEXA::PELT::IEventHandler;
using VEXA::PELT::IObject;

namespace {

// WS_MINIMIZEBOX and WS_EX_TOPMOST: the editor is the dialog's window, not a tool of its own.
constexpr ui::DWORD kMinimizeBox = 0x00020000, kTopMost = 0x00000008;

CQuantviewDoc* ActiveDocument() {
    auto* frame = dynamic_cast<CMainFrame*>(ui::AfxGetMainWnd());
    return frame ? frame->GetActiveQuantviewDocument() : nullptr;
}

} // namespace

CDlgMethodScriptWrapper::CDlgMethodScriptWrapper(bool editMode,
                                                 const CPELTPtr<IPKAnalysis>& analysis,
                                                 CQuantviewDoc* doc, ui::CWnd* parent)
    : CDialog(IDD, parent), m_bEditMode(editMode), m_pDoc(doc ? doc : ActiveDocument()),
      m_pParent(parent), m_pAnalysis(analysis) {
    // Thrown before the handler is registered: the destructor does not run for a half-built object
    // and could not remove it.
    if (!m_pAnalysis)
        throw CPKException(PKMessageCode(0xC82000B4u), 3, "PKAnalysis", "DlgMethodScriptWrapper",
                           "", "", __LINE__);
    LoadQuantviewResources();
    MapMessage(kShownMessage, &CDlgMethodScriptWrapper::OnShown);
    if (auto* events = dynamic_cast<IEvent*>(m_pAnalysis.Get()))
        events->AddEventHandler(HandlerFace());
}

CDlgMethodScriptWrapper::~CDlgMethodScriptWrapper() {
    if (auto* events = dynamic_cast<IEvent*>(m_pAnalysis.Get()))
        events->RemoveEventHandler(HandlerFace());
    if (m_pScriptFrame) // the editor outlives the dialog: it must not call back
        m_pScriptFrame->SetStateReceiver(nullptr);
}

// AddRef and Release of this class count nothing, so the pointer does not keep the dialog alive.
// The destructor must therefore take the handler out of the analysis.
CPELTPtr<IEventHandler> CDlgMethodScriptWrapper::HandlerFace() {
    return CPELTPtr<IEventHandler>(static_cast<IRequestEventHandler*>(this));
}

ui::BOOL CDlgMethodScriptWrapper::OnInitDialog() {
    CDialog::OnInitDialog();
    WidenToShowCaption(*this);
    m_Progress.SubclassDlgItem(IDC_PROGRESS, this);
    auto* frame = new CMethodScriptFrame(RUNTIME_CLASS(CMethodScriptEdit));
    // Without an editor there is nothing to drive; IDABORT lets the caller tell this from the 1 of
    // a closed editor.
    if (!frame->Create(CScriptFrame::kMethodScriptResource, this)) {
        delete frame;
        EndDialog(ui::IDABORT);
        return ui::TRUE;
    }
    m_pScriptFrame = frame;
    m_pScriptFrame->ModifyStyle(kMinimizeBox, 0);
    m_pScriptFrame->ModifyStyleEx(kTopMost, 0);
    // The rest waits until the dialog is on the screen (DoModal shows it after this).
    PostMessage(kShownMessage, 0, 0);
    return ui::TRUE;
}

ui::LRESULT CDlgMethodScriptWrapper::OnShown(ui::WPARAM, ui::LPARAM) {
    if (!m_pScriptFrame)
        return 0;
    // Edit mode hands over the analysis here, run mode only when kRunCommand arrives. Both post
    // their next step, so this handler returns before the editor is shown or the script starts.
    if (m_bEditMode) {
        ShowWindow(ui::SW_HIDE);
        m_pScriptFrame->SetAnalysis(m_pAnalysis);
        PostMessage(ui::WM_COMMAND, kShowFrameCommand, 0);
    } else {
        m_Progress.SetRange(0, 100);
        m_Progress.SetPos(0);
        // The timer steps the bar every 100 ms; it shows that time passes, not how much of the
        // script is done.
        SetTimer(kProgressTimer, 100);
        PostMessage(ui::WM_COMMAND, kRunCommand, 0);
    }
    return 0;
}

ui::BOOL CDlgMethodScriptWrapper::OnCommand(ui::WPARAM wParam, ui::LPARAM lParam) {
    // The low 16 bits of wParam hold the command number; the upper ones can carry a notification
    // code.
    switch (wParam & 0xFFFF) {
    case kShowFrameCommand:
        ShowFrame();
        return ui::TRUE;
    case kRunCommand:
        if (m_pScriptFrame) {
            if (m_pAnalysis)
                m_pScriptFrame->SetAnalysis(m_pAnalysis);
            m_pScriptFrame->RunScript();
        }
        return ui::TRUE;
    case kCancelCommand:
        OnCancel();
        return ui::TRUE;
    default:
        return CDialog::OnCommand(wParam, lParam);
    }
}

void CDlgMethodScriptWrapper::ShowFrame() {
    if (!m_pScriptFrame)
        return;
    m_pScriptFrame->ShowWindow(ui::SW_SHOW);
    m_pScriptFrame->SetForegroundWindow();
    m_pScriptFrame->BringWindowToTop();
}

void CDlgMethodScriptWrapper::OnTimer(uintptr_t id) {
    if (id == kProgressTimer)
        m_Progress.StepIt();
    else
        CDialog::OnTimer(id);
}

void CDlgMethodScriptWrapper::OnScriptFrameErrorAlert(CScriptFrame* frame) {
    if (!IsOwnFrame(frame))
        return;
    KillTimer(kProgressTimer);
    ShowWindow(ui::SW_HIDE);
    // Also keeps OnScriptFrameEnd from closing the editor when the failed run ends, so the error
    // stays in view.
    m_bEditMode = true;
    ShowFrame();
}

void CDlgMethodScriptWrapper::OnScriptFrameEnd(CScriptFrame* frame) {
    // Posted rather than closed directly, so the editor can return from this callback first.
    if (IsOwnFrame(frame) && !m_bEditMode)
        frame->PostMessage(ui::WM_CLOSE);
}

ui::BOOL CDlgMethodScriptWrapper::OnScriptFrameClose(CScriptFrame* frame) {
    if (IsOwnFrame(frame)) {
        // The script is written back while the editor still holds the analysis; only then is it
        // released.
        m_pScriptFrame->UpdateAnalysis(m_pScriptFrame->GetAnalysis());
        m_pScriptFrame->SetAnalysis(nullptr);
    }
    return ui::TRUE;
}

void CDlgMethodScriptWrapper::OnScriptFrameDestroy(CScriptFrame* frame) {
    if (!IsOwnFrame(frame))
        return;
    // Cleared first, so that OnDestroy and the destructor do not reach for the destroyed editor.
    m_pScriptFrame = nullptr;
    if (ui::CWnd* parent = m_pParent ? m_pParent : ui::AfxGetMainWnd())
        if (ui::IsWindow(parent->m_hWnd))
            parent->BringWindowToTop();
    EndDialog(1);
}

// Has three outcomes: noted for the next request, ended at once with IDCANCEL when there is no
// editor, or the script stopped and the editor asked to close. In the last case the dialog ends
// later, through OnScriptFrameDestroy.
void CDlgMethodScriptWrapper::OnCancel() {
    if (inRequest) {
        cancelRequested = true;
        return;
    }
    if (!m_pScriptFrame) {
        EndDialog(ui::IDCANCEL);
        return;
    }
    if (m_pScriptFrame->IsRunning()) {
        m_pScriptFrame->StopScript();
        // The run's end comes first, so that closing does not ask whether to stop it.
        if (CScriptEdit* edit = m_pScriptFrame->GetScriptEdit())
            edit->WaitForRun();
    }
    if (m_pScriptFrame)
        m_pScriptFrame->PostMessage(ui::WM_CLOSE);
}

void CDlgMethodScriptWrapper::OnRequestIsOK(const CPELTPtr<IObject>&, bool& ok) {
    inRequest = true;
    // Handles waiting messages in the middle of the run, so a click on Cancel can reach OnCancel
    // before the answer is given.
    ui::PumpMessages();
    // Both flags are cleared before the cancel is posted, so that OnCancel stops the script this
    // time instead of noting the wish again.
    if (cancelRequested) {
        inRequest = false;
        cancelRequested = false;
        ok = false;
        PostMessage(ui::WM_COMMAND, ui::IDCANCEL, 0);
    }
}

void CDlgMethodScriptWrapper::OnDestroy() {
    KillTimer(kProgressTimer);
    // An editor still open at this point loses its receiver, so its later callbacks do not reach a
    // dialog without a window.
    if (m_pScriptFrame)
        m_pScriptFrame->SetStateReceiver(nullptr);
    CDialog::OnDestroy();
}

} // namespace VEXA::PEAKORA
