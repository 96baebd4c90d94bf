#pragma once
// External recalibration from the menus: copy the calibration of one analysis into the
// document's calibration buffer, replace the calibration of the selected analyses by the
// buffered one (after the voltage check), or go back to the raw calibration stored with
// each analysis. Only analyses of mass spectra or fragment segments take part. Replace and
// Apply Raw keep the tree's selection: what was selected before is selected afterwards.

#include "app/Quantview/commands/CommandFramework.h"

namespace VEXA::PEAKORA::CDerivedDocCommands {

class CDocCommandCalibCopy : public CDocumentCommand {
    PK_COMMAND_CLASS(CDocCommandCalibCopy, CalibCopy)
public:
    platform::ui::BOOL ExecuteCommand() override;
    platform::ui::BOOL UpdateGUI(platform::ui::CCmdUI* pCmdUI) override;
};

class CDocCommandCalibReplace : public CDocumentCommand {
    PK_COMMAND_CLASS(CDocCommandCalibReplace, CalibReplace)
public:
    platform::ui::BOOL ExecuteCommand() override;
    platform::ui::BOOL UpdateGUI(platform::ui::CCmdUI* pCmdUI) override;
};

class CDocCommandCalibApplyRaw : public CDocumentCommand {
    PK_COMMAND_CLASS(CDocCommandCalibApplyRaw, CalibApplyRaw)
public:
    platform::ui::BOOL ExecuteCommand() override;
    platform::ui::BOOL UpdateGUI(platform::ui::CCmdUI* pCmdUI) override;
};

} // namespace VEXA::PEAKORA::CDerivedDocCommands
