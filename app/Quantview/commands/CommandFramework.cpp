/*
 * Routes command messages to command objects and gives those objects their surroundings.
 * CCommandCaller::OnCmdMsg asks the factory for the object of an identifier and runs
 * ExecuteCommand or UpdateGUI on it, depending on the message code. The command bases look up the
 * active document, view or analysis tree through the main window at each call, so they hold no
 * pointers that could go stale. Factory and caller are shared objects, created on first use.
 */
#include "app/Quantview/commands/CommandFramework.h"

#include "app/Quantview/document/QuantviewDoc.h"
#include "app/Quantview/frame/MainFrm.h"
#include "app/Quantview/views/AnalysisListBar.h"
#include "app/Quantview/views/BaseView.h"

#include "app/support/exception/ExceptionHandling.h"
#include "platform/ui/Application.h"
#include "platform/ui/DocView.h"
#include "platform/ui/Frame.h"

#include <charconv>
#include <string>
#include <string_view>

namespace VEXA::PEAKORA {

namespace ui = platform::ui;

namespace {

// Null both when there is no main window and when it is not a frame window, as dynamic_cast passes
// a null pointer through.
ui::CFrameWnd* MainFrame() {
    return dynamic_cast<ui::CFrameWnd*>(ui::AfxGetMainWnd());
}

// "CCommandCaller::OnCmdMsg\n CommandID: %d\n CommandCode: %d", made only when a command
// failed: routing a message builds no text (an update pass routes every item).
std::string CallerContext(ui::UINT nID, int nCode) {
    std::string context = "CCommandCaller::OnCmdMsg\n CommandID: ";
    char number[16];
    // to_chars writes no terminating zero, so the end pointer it returns limits the append.
    // Sixteen characters hold any 32-bit int, whose longest form, -2147483648, takes eleven.
    context.append(number,
                   std::to_chars(number, number + sizeof number, static_cast<int>(nID)).ptr);
    context.append("\n CommandCode: ");
    context.append(number, std::to_chars(number, number + sizeof number, nCode).ptr);
    return context;
}

} // namespace

ui::BOOL CDocumentCommand::UpdateGUI(ui::CCmdUI* pCmdUI) {
    pCmdUI->Enable(ui::TRUE);
    return ui::TRUE;
}

CQuantviewDoc* CDocumentCommand::GetDocument() const {
    ui::CFrameWnd* frame = MainFrame();
    return frame ? dynamic_cast<CQuantviewDoc*>(frame->GetActiveDocument()) : nullptr;
}

// Needs the concrete CMainFrame, not just a frame window. The result points into the frame, so
// callers must not delete it.
CAnalysisListBar* CDocumentCommand::GetAnalysisListBar() const {
    auto* frame = dynamic_cast<CMainFrame*>(ui::AfxGetMainWnd());
    return frame ? &frame->GetAnalysisListBarWnd() : nullptr;
}

bool CDocumentCommand::GetSelectedAnalyses(CDataDescriptorArray& keys) const {
    CAnalysisListBar* tree = GetAnalysisListBar();
    return tree && tree->GetAllSelectedAnalyses(keys) && !keys.IsEmpty();
}

// FALSE tells the caller that the item's state was not set here; a derived command that wants to
// set it overrides this.
ui::BOOL CBaseViewCommand::UpdateGUI(ui::CCmdUI*) {
    return ui::FALSE;
}

CBaseView* CBaseViewCommand::GetBaseView() const {
    ui::CFrameWnd* frame = MainFrame();
    return frame ? dynamic_cast<CBaseView*>(frame->GetActiveView()) : nullptr;
}

boost::shared_ptr<CCommandFactory> CCommandFactory::GetCommandFactory() {
    // The nothrow form yields null when memory runs out, which the next test turns into a
    // CPKException.
    if (!m_pCommandFactory)
        m_pCommandFactory.reset(new (std::nothrow) CCommandFactory);
    if (!m_pCommandFactory)
        throw CPKException(COMMAND::kFactoryCreationFailed, 3, "CommandFramework.cpp", "", "", "",
                           __LINE__);
    return m_pCommandFactory;
}

boost::shared_ptr<CCommandCaller> CCommandCaller::GetCommandCaller() {
    if (!m_pCommandCaller)
        m_pCommandCaller.reset(new (std::nothrow) CCommandCaller);
    if (!m_pCommandCaller)
        throw CPKException(COMMAND::kCallerCreationFailed, 3, "CommandFramework.cpp", "", "", "",
                           __LINE__);
    return m_pCommandCaller;
}

IPKCommandPtr CCommandCaller::FindCommand(ui::UINT nID) const {
    return CCommandFactory::GetCommandFactory()->GetCommand(nID);
}

ui::BOOL CCommandCaller::OnCmdMsg(ui::UINT nID, int nCode, void* pExtra,
                                  ui::AFX_CMDHANDLERINFO* pHandlerInfo) {
    if (pHandlerInfo)
        return ui::FALSE; // only a question whether a handler exists
    // Stays FALSE for message codes other than the two handled below.
    ui::BOOL result = ui::FALSE;
    try {
        const IPKCommandPtr command = FindCommand(nID);
        if (!command)
            return ui::FALSE;
        if (nCode == ui::CN_COMMAND)
            result = command->ExecuteCommand();
        else if (nCode == ui::CN_UPDATE_COMMAND_UI)
            result = command->UpdateGUI(static_cast<ui::CCmdUI*>(pExtra));
    } catch (...) {
        // The guard reports what it routes, under this command's context; anything else
        // goes on up as before.
        EXCEPTION::CallGuarded(CallerContext(nID, nCode), [] { throw; });
        // Reached only if the guard kept the exception. TRUE marks the message as handled, so the
        // failed command is not offered to further handlers.
        return ui::TRUE;
    }
    return result;
}

} // namespace VEXA::PEAKORA
