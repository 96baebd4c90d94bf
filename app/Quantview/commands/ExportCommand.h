#pragma once
// File > Export > Mass Spectrum: the one selected spectrum written as ASCII text into a
// file the user names (the save dialog asks before it replaces a file).

#include "app/Quantview/commands/CommandFramework.h"

#include "analysis/objects/SpectrumCollection.h"

#include <string>

namespace VEXA::PEAKORA::CDerivedDocCommands {

class CDocCommandFileExportMS : public CDocumentCommand {
    PK_COMMAND_CLASS(CDocCommandFileExportMS, FileExportMS)
public:
    platform::ui::BOOL ExecuteCommand() override;
    // Enabled when exactly one spectrum is selected.
    platform::ui::BOOL UpdateGUI(platform::ui::CCmdUI* pCmdUI) override;

private:
    // The chosen file (native path); false when the user cancelled.
    bool AskForFileName(std::string& path,
                        const VEXA::PELT::CPELTPtr<VEXA::PELT::IAnalysis>& analysis) const;
};

} // namespace VEXA::PEAKORA::CDerivedDocCommands
