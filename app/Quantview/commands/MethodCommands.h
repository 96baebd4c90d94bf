#pragma once
// The commands of the Method menu: attach a method read from a file to the selected
// analyses (each keeps its own method object and takes over the file's name, path,
// parameters and script), save the method of the one selected analysis to its file or
// to a new one, run or edit its script in the run-method dialog, edit its parameters in
// the method editor, and choose the default methods.
//
// Paths: the file dialogs show and return native paths; methods and the registry keep
// the system form. Messages name paths in the native form.
//
// Refusals (CPKException, severity 3): 0xC82000B4 no analysis object for the first key
// of Open; 0xC8200046 a file that gives no method (its path as the insert); 0xC820007E
// not exactly one analysis for Save; 0xC820007C no analysis or method for Save. A file
// that is XML but no method file keeps the reader's own refusal. Nothing done before a
// failure is rolled back.

#include "app/Quantview/commands/CommandFramework.h"

#include "analysis/objects/Capabilities.h"

#include <string>

namespace VEXA::PEAKORA::CDerivedDocCommands {

class CDocCommandMethodOpen : public CDocumentCommand {
    PK_COMMAND_CLASS(CDocCommandMethodOpen, MethodOpen)
public:
    platform::ui::BOOL ExecuteCommand() override;
    platform::ui::BOOL UpdateGUI(platform::ui::CCmdUI* pCmdUI) override;
};

class CDocCommandMethodSaveBase : public CDocumentCommand {
public:
    platform::ui::BOOL UpdateGUI(platform::ui::CCmdUI* pCmdUI) override = 0;

    // The entry of the method file filter (string 4595) for a spectrum kind: 1 MS, 2
    // fragment segments, 3 fragments, 4 TOF/TOF, 0 for any other kind.
    static int GetFilterIndex(VEXA::PELT::_ESpectrumType type);

protected:
    // Writes the method of the one selected analysis to its file; with saveAs, with no
    // file path yet, or when its file is read-only, to a file chosen in the dialog.
    void MethodSave(bool saveAs);

private:
    // path enters as the method's current path (system form) and leaves as the chosen
    // one. A read-only choice is refused with message 4014, another existing file is
    // overwritten only after question 4015; both open the dialog again.
    bool ShowMethodSaveAsDialog(std::string& path, const std::string& analysisName,
                                const std::string& extension, int filterIndex);
};

class CDocCommandMethodSave : public CDocCommandMethodSaveBase {
    PK_COMMAND_CLASS(CDocCommandMethodSave, MethodSave)
public:
    platform::ui::BOOL ExecuteCommand() override;
    platform::ui::BOOL UpdateGUI(platform::ui::CCmdUI* pCmdUI) override;
};

class CDocCommandMethodSaveAs : public CDocCommandMethodSaveBase {
    PK_COMMAND_CLASS(CDocCommandMethodSaveAs, MethodSaveAs)
public:
    platform::ui::BOOL ExecuteCommand() override;
    platform::ui::BOOL UpdateGUI(platform::ui::CCmdUI* pCmdUI) override;
};

// Runs the selected analysis's script in the run dialog; the item is checked while the
// dialog is open.
class CDocCommandMethodRun : public CDocumentCommand {
    PK_COMMAND_CLASS(CDocCommandMethodRun, MethodRun)
public:
    platform::ui::BOOL ExecuteCommand() override;
    platform::ui::BOOL UpdateGUI(platform::ui::CCmdUI* pCmdUI) override;

private:
    bool m_bRunning = false;
};

// Opens the method-script editor for the selected analysis.
class CDocCommandMethodScript : public CDocumentCommand {
    PK_COMMAND_CLASS(CDocCommandMethodScript, MethodScript)
public:
    platform::ui::BOOL ExecuteCommand() override;
    platform::ui::BOOL UpdateGUI(platform::ui::CCmdUI* pCmdUI) override;
};

class CDocCommandMethodParamBase : public CDocumentCommand {
protected:
    // The method editor on the selected analysis's parameters, opened at the page (0 the
    // first, 3 the mass list layout); the document hears every change while it is open.
    void EditQVMethodParameter(int page);
};

class CDocCommandMethodParameters : public CDocCommandMethodParamBase {
    PK_COMMAND_CLASS(CDocCommandMethodParameters, MethodParameters)
public:
    platform::ui::BOOL ExecuteCommand() override;
    platform::ui::BOOL UpdateGUI(platform::ui::CCmdUI* pCmdUI) override;
};

class CDocCommandMethodParamLayout : public CDocCommandMethodParamBase {
    PK_COMMAND_CLASS(CDocCommandMethodParamLayout, MethodParamLayout)
public:
    platform::ui::BOOL ExecuteCommand() override;
    platform::ui::BOOL UpdateGUI(platform::ui::CCmdUI* pCmdUI) override;
};

class CDocCommandMethodDefault : public CDocumentCommand {
    PK_COMMAND_CLASS(CDocCommandMethodDefault, MethodDefault)
public:
    platform::ui::BOOL ExecuteCommand() override;
};

} // namespace VEXA::PEAKORA::CDerivedDocCommands
