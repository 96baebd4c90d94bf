#pragma once
// The commands that change how the user works in the spectrum views: the mouse mode all
// data windows share (box or range selection, Zoom, Zoom X, editing the mass list, internal
// calibration with its modeless dialog) and the export of the active view as an enhanced
// metafile. They need the active spectrum view; without one they leave the item to the
// other handlers (the box-selection toggle needs no view).

#include "app/Quantview/commands/CommandFramework.h"

#include <memory>
#include <string>

namespace VEXA::PEAKORA {
class CMSRecalibrationDlg;
}

namespace VEXA::PEAKORA::CDerivedBaseViewCommands {

class CBaseViewCommandEditBoxSel : public CBaseViewCommand {
    PK_COMMAND_CLASS(CBaseViewCommandEditBoxSel, EditBoxSel)
public:
    platform::ui::BOOL ExecuteCommand() override;
    platform::ui::BOOL UpdateGUI(platform::ui::CCmdUI* pCmdUI) override;
};

class CBaseViewCommandViewZoomIn : public CBaseViewCommand {
    PK_COMMAND_CLASS(CBaseViewCommandViewZoomIn, ViewZoomIn)
public:
    platform::ui::BOOL ExecuteCommand() override;
    platform::ui::BOOL UpdateGUI(platform::ui::CCmdUI* pCmdUI) override;

private:
    bool m_bDedicatedKeyZoomActive = false; // the zoom key as seen at the last update
};

class CBaseViewCommandViewZoomX : public CBaseViewCommand {
    PK_COMMAND_CLASS(CBaseViewCommandViewZoomX, ViewZoomX)
public:
    platform::ui::BOOL ExecuteCommand() override;
    platform::ui::BOOL UpdateGUI(platform::ui::CCmdUI* pCmdUI) override;
};

class CBaseViewCommandMassListEdit : public CBaseViewCommand {
    PK_COMMAND_CLASS(CBaseViewCommandMassListEdit, MassListEdit)
public:
    platform::ui::BOOL ExecuteCommand() override;
    platform::ui::BOOL UpdateGUI(platform::ui::CCmdUI* pCmdUI) override;

private:
    inline static bool m_bDedicatedKeyMLEditActive = false;
};

class CBaseViewCommandCalibInternal : public CBaseViewCommand {
public:
    ~CBaseViewCommandCalibInternal() override;
    static IPKCommandPtr GetCommand();
    platform::ui::BOOL ExecuteCommand() override;
    platform::ui::BOOL UpdateGUI(platform::ui::CCmdUI* pCmdUI) override;
    // The one recalibration dialog of the run (its window exists while it is open).
    CMSRecalibrationDlg& GetDialog() { return *m_pDialog; }
    bool IsDialogOpen() const;

private:
    CBaseViewCommandCalibInternal();
    std::unique_ptr<CMSRecalibrationDlg> m_pDialog;
    inline static IPKCommandPtr m_pCalibInternal;
};

class CBaseViewCommandExportGraphic : public CBaseViewCommand {
    PK_COMMAND_CLASS(CBaseViewCommandExportGraphic, ExportGraphic)
public:
    platform::ui::BOOL ExecuteCommand() override;
    platform::ui::BOOL UpdateGUI(platform::ui::CCmdUI* pCmdUI) override;

    // The name proposed for the view's document: the sample name of its only enabled
    // analysis without "\" and "/", else empty.
    static std::string ProposedName(CQuantviewDoc& doc);

private:
    // The save dialog; true with the chosen native path.
    bool AskForFileName(std::string& path, CBaseView& view);
};

} // namespace VEXA::PEAKORA::CDerivedBaseViewCommands
