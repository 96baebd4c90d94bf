#pragma once
// The script frame: a top-level frame window around the macro engine's editor window,
// with the script menu (menu 2 for the main window's macro editor, menu 3 for the
// method-script editor), run, pause and stop, and the receiver interface through which
// the frame's owner takes part in its life.
//
// The menu commands 32769..32854 are the editor's commands by one fixed table
// (ScriptFrame.cpp); each is enabled and checked as the editor says, and its status-bar
// prompt is the editor's description. Command 32768 closes the frame. The program's
// type library is made known to every script (its enumerations become constants).
//
// Threads: the frame and the objects it gives to scripts live on the main thread; a run
// goes on the editor's run thread and reaches those objects through the main thread's
// apartment (CScriptEditorWnd::AddExtension), so the document is only ever touched on
// the main thread.

#include "interfaces/PeakoraAutomation.h"
#include "platform/basic/ui/ScriptEditorWnd.h"
#include "platform/framework/Object.h"
#include "platform/gdi/DC.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Menu.h"

#include <string>

namespace VEXA::PEAKORA {

class CScriptFrame;

// What the owner of a script frame is told. Each operation has a default, so an owner
// overrides only what it needs. Not deleted through this interface.
class CScriptStateReceiver {
public:
    // FALSE stops the creation of the frame's window.
    virtual platform::ui::BOOL OnScriptFramePreCreate(CScriptFrame*, platform::ui::CREATESTRUCT&) {
        return platform::ui::TRUE;
    }
    virtual void OnScriptFramePostCreate(CScriptFrame*) {}
    // FALSE keeps the frame open.
    virtual platform::ui::BOOL OnScriptFrameClose(CScriptFrame*) { return platform::ui::TRUE; }
    // The frame is going: it must not be used afterwards.
    virtual void OnScriptFrameDestroy(CScriptFrame*) {}
    virtual platform::ui::BOOL OnScriptFrameAddExtensions(CScriptFrame*) {
        return platform::ui::TRUE;
    }
    virtual platform::ui::BOOL OnScriptFrameRemoveExtensions(CScriptFrame*) {
        return platform::ui::TRUE;
    }
    // A script started, paused, resumed, ended; the engine reports an error.
    virtual void OnScriptFrameBegin(CScriptFrame*) {}
    virtual void OnScriptFramePause(CScriptFrame*) {}
    virtual void OnScriptFrameResume(CScriptFrame*) {}
    virtual void OnScriptFrameEnd(CScriptFrame*) {}
    virtual void OnScriptFrameErrorAlert(CScriptFrame*) {}

protected:
    ~CScriptStateReceiver() = default;
};

// The engine's editor window as the script frame's view. Dynamically creatable, so a
// frame makes the view class it is given (the method-script editor passes its own).
class CScriptEdit : public platform::basic::CScriptEditorWnd, public platform::framework::CObject {
public:
    DECLARE_DYNCREATE(CScriptEdit)
    CScriptEdit();
    ~CScriptEdit() override;

    void SetScriptFrame(CScriptFrame* frame) { m_pFrame = frame; }
    CScriptFrame* GetScriptFrame() const { return m_pFrame; }
    // Has the engine execute one of its editor commands by number; false when the
    // command is not enabled.
    bool ExecuteMenu(int number);

protected:
    // The engine's notifications (on the window thread); each is passed to the frame.
    virtual void OnScriptChange();
    virtual void OnScriptBegin();
    virtual void OnScriptPause();
    virtual void OnScriptResume();
    virtual void OnScriptEnd();
    virtual void OnScriptErrorAlert(const platform::basic::ScriptError& error);
    // The engine is about to run one of its own commands (a button of its window): it
    // goes through the frame's path instead; true when it was taken.
    virtual bool OnScriptMenuCommand(int number);
    // The caption of the macro; unchanged keeps the engine's own.
    virtual void OnScriptCaptionQuery(std::string& caption);

private:
    class Notifications;
    std::unique_ptr<Notifications> m_pNotifications;
    CScriptFrame* m_pFrame = nullptr;
    bool m_bExecuting = false;
};

class CScriptFrame : public platform::ui::CFrameWnd {
public:
    DECLARE_DYNAMIC(CScriptFrame)

    // The macro editor's resources (menu 2 and key table 2) and the method-script
    // editor's (menu 3, no keys).
    static constexpr int kMacroEditorResource = 2, kMethodScriptResource = 3;
    static constexpr platform::ui::UINT kFirstEditorCommand = 32769, kLastEditorCommand = 32854,
                                        kCloseCommand = 32768, kRunCommand = 32825;
    // String 4026: asked when a frame whose script runs is closed.
    static constexpr platform::ui::UINT kStopRunningMacro = 4026;
    // The engine number of an editor command id, or -1 outside the table.
    static int EngineCommand(platform::ui::UINT id);
    // The extension text of the program's type library ("{LIBID}#1.0#0"); the library's
    // enumerations are registered with the engine on first use.
    static std::string TypeLibraryExtension();
    // The members an interface of the type library offers (Complete Word lists them for
    // the object a script sees).
    static std::vector<std::string> MemberNames(const Peakora::InterfaceDescription& description);

    // The view is made from editClass (CScriptEdit or a class derived from it).
    explicit CScriptFrame(
        const platform::framework::CRuntimeClass* editClass = RUNTIME_CLASS(CScriptEdit));
    ~CScriptFrame() override;

    virtual CScriptEdit* GetScriptEdit() const { return m_pEdit; }
    virtual bool IsRunning() const;
    virtual bool IsPaused() const;
    virtual bool IsModified() const;
    virtual void SetCode(const char* code);
    virtual void RunScript();
    virtual void RunThis(const char* code);
    virtual void StopScript();
    virtual platform::ui::BOOL AddExtensions();
    virtual platform::ui::BOOL RemoveExtensions();
    // Makes the frame's window (hidden) from the menu, icon and key resources of that id,
    // with the main window as parent. FALSE when the frame has a window already or its
    // creation failed.
    virtual platform::ui::BOOL Create(int resourceId, CScriptStateReceiver* receiver);
    virtual void Close();
    // Asked before the frame closes: while a script runs, string 4026 asks whether to stop
    // it (No keeps the frame); then the engine may refuse to shut down.
    virtual bool CanCloseFrame();
    virtual void OnScriptEditChange();
    virtual void OnScriptEditBegin();
    virtual void OnScriptEditPause();
    virtual void OnScriptEditResume();
    virtual void OnScriptEditEnd();
    virtual void OnScriptEditErrorAlert();

    void SetStateReceiver(CScriptStateReceiver* receiver) { m_pStateReceiver = receiver; }
    CScriptStateReceiver* GetStateReceiver() const { return m_pStateReceiver; }
    const platform::gdi::CFont& GetEditorFont() const { return m_font; }

    // The editor's description for its commands, the usual prompts for the others.
    void GetMessageString(platform::ui::UINT nID, std::string& message) const override;
    // Prompts go to the editor's status line, the frame's only one; the idle text gives
    // the line back to the editor's state.
    void SetMessageText(const char* text) override;
    using CFrameWnd::SetMessageText;
    platform::ui::BOOL OnCmdMsg(platform::ui::UINT nID, int nCode, void* pExtra,
                                platform::ui::AFX_CMDHANDLERINFO* pHandlerInfo) override;
    platform::ui::BOOL PreTranslateMessage(platform::ui::MSG* pMsg) override;
    void RecalcLayout(platform::ui::BOOL bNotify = platform::ui::TRUE) override;

protected:
    int OnCreate(platform::ui::CREATESTRUCT* cs) override;
    void OnClose() override;
    void OnDestroy() override;
    // The focus goes on to the editor's text.
    void OnSetFocus(platform::ui::CWnd* pOldWnd) override;
    platform::ui::BOOL OnWndMsg(platform::ui::UINT message, platform::ui::WPARAM wParam,
                                platform::ui::LPARAM lParam,
                                platform::ui::LRESULT* pResult) override;

private:
    const platform::framework::CRuntimeClass* m_pEditClass;
    CScriptEdit* m_pEdit = nullptr; // owned
    platform::gdi::CFont m_font;
    CScriptStateReceiver* m_pStateReceiver = nullptr;
    platform::ui::HACCEL m_hAccel = nullptr;
    bool m_bAsking = false; // string 4026 is on the screen
};

} // namespace VEXA::PEAKORA
