#pragma once
// The commands of the File menu: open analyses (several at once), close them, save them
// in place or into a new folder, reopen a recent analysis and show the properties of an
// analysis. They work on the analysis tree's selection and leave the work to the
// document; they own the dialogs, the proposed names and the questions.
//
// Paths: the file dialogs show and return native paths; the document, the recent-file
// list and the registry keep the system form, so each chosen path is turned into it
// before it goes on. Messages name paths in the native form.

#include "app/Quantview/commands/CommandFramework.h"

#include <string>

namespace VEXA::PEAKORA::CDerivedDocCommands {

class CDocCommandFileOpen : public CDocumentCommand {
    PK_COMMAND_CLASS(CDocCommandFileOpen, FileOpen)
public:
    platform::ui::BOOL ExecuteCommand() override;
};

class CDocCommandFileClose : public CDocumentCommand {
    PK_COMMAND_CLASS(CDocCommandFileClose, FileClose)
public:
    platform::ui::BOOL ExecuteCommand() override;
    platform::ui::BOOL UpdateGUI(platform::ui::CCmdUI* pCmdUI) override;
};

class CDocCommandFileCloseAll : public CDocumentCommand {
    PK_COMMAND_CLASS(CDocCommandFileCloseAll, FileCloseAll)
public:
    platform::ui::BOOL ExecuteCommand() override;
    platform::ui::BOOL UpdateGUI(platform::ui::CCmdUI* pCmdUI) override;
};

class CDocCommandFileSave : public CDocumentCommand {
    PK_COMMAND_CLASS(CDocCommandFileSave, FileSave)
public:
    platform::ui::BOOL ExecuteCommand() override;
    platform::ui::BOOL UpdateGUI(platform::ui::CCmdUI* pCmdUI) override;
};

class CDocCommandFileSaveAll : public CDocumentCommand {
    PK_COMMAND_CLASS(CDocCommandFileSaveAll, FileSaveAll)
public:
    platform::ui::BOOL ExecuteCommand() override;
    platform::ui::BOOL UpdateGUI(platform::ui::CCmdUI* pCmdUI) override;
};

class CDocCommandFileSaveAs : public CDocumentCommand {
    PK_COMMAND_CLASS(CDocCommandFileSaveAs, FileSaveAs)
public:
    platform::ui::BOOL ExecuteCommand() override;
    platform::ui::BOOL UpdateGUI(platform::ui::CCmdUI* pCmdUI) override;

    // The first free folder after `folder` (system form): a trailing "_<n>" with n > 0
    // counts on from n + 1 ("run_7" gives "run_8", or "run_9" when that exists); any
    // other name gets "_1" or the next free number ("run_0" gives "run_0_1"). Access
    // refused while looking is thrown (CFileHelper::CheckExists).
    static std::string ProposeFolder(const std::string& folder);

private:
    // The save dialog for a folder name; path enters as the initial folder and leaves as
    // the chosen path (native). A name that already exists is refused with message 4028
    // and the dialog opens again with the proposal.
    bool ShowAnalysisSaveAsDialog(std::string proposedName, std::string& path);
};

class CDocCommandFileRecent : public CDocumentCommand {
    PK_RANGE_COMMAND_CLASS(CDocCommandFileRecent, FileRecent)
public:
    platform::ui::BOOL ExecuteCommand() override;
    platform::ui::BOOL UpdateGUI(platform::ui::CCmdUI* pCmdUI) override;
};

class CDocCommandFileProperties : public CDocumentCommand {
    PK_COMMAND_CLASS(CDocCommandFileProperties, FileProperties)
public:
    platform::ui::BOOL ExecuteCommand() override;
    platform::ui::BOOL UpdateGUI(platform::ui::CCmdUI* pCmdUI) override;
};

} // namespace VEXA::PEAKORA::CDerivedDocCommands
