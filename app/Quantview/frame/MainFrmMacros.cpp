// The main window's macro editor (command 1142) and macro modules (1150..1159 of the
// Tools menu).
#include "app/Quantview/frame/MainFrm.h"

#include "interfaces/PeakoraApplication.h"
#include "interfaces/PeakoraAutomation.h"

#include "platform/com/Activation.h"
#include "platform/ui/MessageBox.h"

#include <string>

namespace VEXA::PEAKORA {

namespace ui = platform::ui;
namespace com = platform::com;

void CMainFrame::MapMacroCommands() {
    MapCommand(ID_TOOLS_MACRO_EDITOR, &CMainFrame::OnToolsMacroEditor);
    MapUpdateUI(ID_TOOLS_MACRO_EDITOR, &CMainFrame::OnUpdateToolsMacro);
    MapCommandRange(ID_TOOLS_MACRO_MODULES, ID_TOOLS_MACRO_MODULES_LAST,
                    &CMainFrame::OnToolsMacroModules);
    MapUpdateUIRange(ID_TOOLS_MACRO_MODULES, ID_TOOLS_MACRO_MODULES_LAST,
                     &CMainFrame::OnUpdateToolsMacro);
}

// Searches the pop-ups one level below the given menu for the placeholder item and puts the
// modules in its place. The modules are loaded before the menu is checked, so they are available
// to OnToolsMacroModules even when there is no menu.
void CMainFrame::InitMacroModulesMenu(ui::CMenu* menu) {
    m_MacroModules.Init();
    if (!menu)
        return;
    // The pop-up that holds the placeholder "Macro Modules".
    for (ui::UINT top = 0; top < menu->GetMenuItemCount(); ++top) {
        ui::CMenu* popup = menu->GetSubMenu(static_cast<int>(top));
        if (!popup)
            continue;
        for (ui::UINT pos = 0; pos < popup->GetMenuItemCount(); ++pos) {
            if (popup->GetMenuItemID(static_cast<int>(pos)) != ID_TOOLS_MACRO_MODULES)
                continue;
            // The placeholder goes in any case; with no modules the pop-up ends up without it and
            // without a separator. Otherwise the separator takes its position and the modules are
            // appended at the end of the pop-up.
            popup->DeleteMenu(pos, ui::MF_BYPOSITION);
            if (m_MacroModules.empty())
                return;
            popup->InsertMenu(pos, ui::MF_BYPOSITION | ui::MF_SEPARATOR);
            // Every module gets its item; only the first ten ids have a handler.
            for (size_t i = 0; i < m_MacroModules.size(); ++i)
                popup->AppendMenu(ui::MF_STRING, ID_TOOLS_MACRO_MODULES + i,
                                  m_MacroModules[i].GetName().c_str());
            return;
        }
    }
}

void CMainFrame::OnUpdateToolsMacro(ui::CCmdUI* cmdUI) {
    cmdUI->Enable(ui::TRUE);
}

void CMainFrame::OnToolsMacroEditor() {
    // One editor frame is kept and brought back on later calls. The member is set after Create has
    // succeeded, so a failed attempt leaves it null and the next command tries again;
    // OnScriptFrameDestroy resets it when the window goes.
    if (!m_pMacroEditor) {
        auto* frame = new CScriptFrame(RUNTIME_CLASS(CScriptEdit));
        if (!frame->Create(CScriptFrame::kMacroEditorResource, this)) {
            delete frame;
            return;
        }
        m_pMacroEditor = frame;
    }
    m_pMacroEditor->ShowWindow(ui::SW_SHOW);
    m_pMacroEditor->ActivateFrame();
    m_pMacroEditor->BringWindowToTop();
}

void CMainFrame::OnToolsMacroModules(ui::UINT id) {
    // Reverses the numbering of InitMacroModulesMenu: id 1153 gives index 3. The subtraction is
    // unsigned, so an id below the base would wrap to a huge index and be turned away by the size
    // check as well.
    const size_t index = id - ID_TOOLS_MACRO_MODULES;
    if (index >= m_MacroModules.size())
        return;
    try {
        m_MacroModules[index].Execute();
    } catch (const std::exception& e) {
        ui::AfxMessageBox(e.what(), ui::MB_OK | ui::MB_ICONEXCLAMATION);
    }
}

// Creates the application's automation object through COM, hands it to the script editor as an
// extension and then gives the editor the object's member names. FALSE when the object cannot be
// created, the frame has no editor or the extension is refused.
ui::BOOL CMainFrame::OnScriptFrameAddExtensions(CScriptFrame* frame) {
    com::ComPtr<com::IDispatch> application;
    if (com::FAILED(com::CoCreateInstance(Peakora::CLSID_Application, nullptr, com::CLSCTX_ALL,
                                          com::IID_IDispatch, application.PutVoid())))
        return ui::FALSE;
    if (!frame->GetScriptEdit() || !frame->GetScriptEdit()->AddExtension("", application.Get()))
        return ui::FALSE;
    frame->GetScriptEdit()->Editor().SetObjectMembers(
        CScriptFrame::MemberNames(Peakora::ApplicationDescription()));
    return ui::TRUE;
}

void CMainFrame::OnScriptFrameErrorAlert(CScriptFrame* frame) {
    frame->ShowWindow(ui::SW_SHOW);
    frame->ActivateFrame();
    frame->BringWindowToTop();
}

void CMainFrame::OnScriptFrameDestroy(CScriptFrame* frame) {
    // Another script frame may report its end here too, so the pointer is cleared only for the
    // frame it refers to.
    if (frame == m_pMacroEditor)
        m_pMacroEditor = nullptr;
}

void CMainFrame::CloseMacroEditor() {
    // The program is going: a running macro is ended without a question.
    if (CScriptFrame* frame = m_pMacroEditor) {
        // The script is stopped while its window still exists. The local copy of the pointer stays
        // usable if destroying the window leads back into OnScriptFrameDestroy, which clears the
        // member.
        frame->StopScript();
        frame->DestroyWindow();
    }
    m_pMacroEditor = nullptr;
}

} // namespace VEXA::PEAKORA
