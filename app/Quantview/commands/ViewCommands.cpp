/*
 * Switches the mouse mode kept in the static state of CDataWindow and CMouseStati, and writes the
 * active view to a metafile. ExecuteCommand toggles a mode there, and UpdateGUI reads the same
 * state back for the check mark, so the commands keep no mode of their own. Zoom and mass-list
 * editing also poll a dedicated key during UpdateGUI, which makes the views follow a key press
 * between commands. Calibration ties its mode to a modeless dialog that must outlive the call that
 * opens it.
 */
#include "app/Quantview/commands/ViewCommands.h"

#include "analysis/AnalysisCore/PKAnalysis.h"
#include "app/Quantview/dialogs/MSRecalibrationDlg.h"
#include "app/Quantview/document/QuantviewDoc.h"
#include "app/Quantview/frame/MainFrm.h"
#include "app/Quantview/program/QuantviewStrings.h"
#include "app/Quantview/views/AnalysisListBar.h"
#include "app/Quantview/views/BaseView.h"
#include "app/Quantview/views/DataWindow.h"
#include "app/Quantview/views/MouseModes.h"
#include "platform/gdi/EnhMetaFile.h"
#include "platform/ui/CommonDialogs.h"

#include <algorithm>

namespace VEXA::PEAKORA::CDerivedBaseViewCommands {

namespace ui = platform::ui;
using VEXA::PELT::CPELTPtr;

namespace {

constexpr ui::UINT IDS_EMF_FILTER = 4525;
constexpr ui::UINT IDS_EXPORT_GRAPHIC = 4527;

// The test looks at the profile descriptors, not at the analyses; a null document counts as
// showing nothing.
bool ShowsSpectrum(CQuantviewDoc* doc) {
    return doc && !doc->GetProfileDescriptors().IsEmpty();
}

bool HoldsAnalysis(CQuantviewDoc* doc) {
    return doc && doc->GetAnalyses() && doc->GetAnalyses()->GetSize() > 0;
}

// Reads the original mouse status, the one the toggles below act on, and not m_MouseStatus, which
// holds the mode in effect.
CMouseStati::EMouseMode Chosen() {
    return CDataWindow::m_OrgMouseStatus.GetMode();
}

// The cast gives null when there is no main window or it is of another class, so callers must test
// the result.
CAnalysisListBar* Tree() {
    auto* frame = dynamic_cast<CMainFrame*>(ui::AfxGetMainWnd());
    return frame ? &frame->GetAnalysisListBarWnd() : nullptr;
}

// Polls a dedicated key; a change is remembered and shown by the views (hint 11).
bool DedicatedKeyHeld(CDataWindow::EDedicatedKey key, bool& seen, CQuantviewDoc* doc) {
    const bool held = CDataWindow::IsDedicatedKeyActive(key);
    // Views are told only when the key changes. If it goes down and stays down over five updates,
    // the first sends one hint and the next four send none; letting go sends one more.
    if (held != seen) {
        seen = held;
        if (doc)
            doc->UpdateAllViews(nullptr, CBaseView::eHintMouseMode, nullptr);
    }
    return held;
}

} // namespace

// ---------------------------------------------------------------- box selection

ui::BOOL CBaseViewCommandEditBoxSel::UpdateGUI(ui::CCmdUI* pCmdUI) {
    pCmdUI->Enable(ui::TRUE);
    pCmdUI->SetCheck(CMouseStati::m_bBoxSelection ? 1 : 0);
    return ui::TRUE;
}

ui::BOOL CBaseViewCommandEditBoxSel::ExecuteCommand() {
    // The toggle comes first because GetDefaultMode below must already answer the new default.
    CMouseStati::ToggleDefaultMode();
    // A selection mode follows the new default; zooming, editing or calibrating stays.
    const CMouseStati::EMouseMode inEffect = CDataWindow::m_MouseStatus.GetMode();
    if (inEffect == CMouseStati::eBoxSelection || inEffect == CMouseStati::eRangeSelection)
        CDataWindow::SetOriginalMouseMode(CMouseStati::GetDefaultMode());
    return ui::TRUE;
}

// ---------------------------------------------------------------- zoom and edit modes

ui::BOOL CBaseViewCommandViewZoomIn::UpdateGUI(ui::CCmdUI* pCmdUI) {
    CBaseView* view = GetBaseView();
    if (!view)
        return ui::FALSE;
    CQuantviewDoc* doc = view->GetQuantviewDocument();
    const bool shows = ShowsSpectrum(doc);
    // The key is polled even when no spectrum is shown, so the remembered state stays current and
    // no old change is reported later.
    const bool held = DedicatedKeyHeld(CDataWindow::eZoomKey, m_bDedicatedKeyZoomActive, doc);
    pCmdUI->Enable(shows);
    // A held key checks the item although the original mode may be another one; without a spectrum
    // the item is never checked.
    pCmdUI->SetCheck(shows && (held || Chosen() == CMouseStati::eZoomXY) ? 1 : 0);
    return ui::TRUE;
}

ui::BOOL CBaseViewCommandViewZoomIn::ExecuteCommand() {
    if (!GetBaseView())
        return ui::FALSE;
    CDataWindow::ToggleOriginalMouseMode(CMouseStati::eZoomXY);
    return ui::TRUE;
}

ui::BOOL CBaseViewCommandViewZoomX::UpdateGUI(ui::CCmdUI* pCmdUI) {
    CBaseView* view = GetBaseView();
    if (!view)
        return ui::FALSE;
    const bool shows = ShowsSpectrum(view->GetQuantviewDocument());
    pCmdUI->Enable(shows);
    pCmdUI->SetCheck(shows && Chosen() == CMouseStati::eZoomX ? 1 : 0);
    return ui::TRUE;
}

ui::BOOL CBaseViewCommandViewZoomX::ExecuteCommand() {
    if (!GetBaseView())
        return ui::FALSE;
    CDataWindow::ToggleOriginalMouseMode(CMouseStati::eZoomX);
    return ui::TRUE;
}

ui::BOOL CBaseViewCommandMassListEdit::UpdateGUI(ui::CCmdUI* pCmdUI) {
    CBaseView* view = GetBaseView();
    if (!view)
        return ui::FALSE;
    CQuantviewDoc* doc = view->GetQuantviewDocument();
    // Editing needs a loaded analysis, a different condition from the profile test the zoom
    // commands use.
    const bool holds = HoldsAnalysis(doc);
    const bool held = DedicatedKeyHeld(CDataWindow::eMassListKey, m_bDedicatedKeyMLEditActive, doc);
    pCmdUI->Enable(holds);
    pCmdUI->SetCheck(holds && (held || Chosen() == CMouseStati::eEditMassList) ? 1 : 0);
    return ui::TRUE;
}

ui::BOOL CBaseViewCommandMassListEdit::ExecuteCommand() {
    if (!GetBaseView())
        return ui::FALSE;
    CDataWindow::ToggleOriginalMouseMode(CMouseStati::eEditMassList);
    return ui::TRUE;
}

// ---------------------------------------------------------------- internal calibration

CBaseViewCommandCalibInternal::CBaseViewCommandCalibInternal()
    : m_pDialog(std::make_unique<CMSRecalibrationDlg>()) {}

// release() gives up ownership without deleting. A dialog that is closed at this point stays with
// the unique_ptr and is deleted normally.
CBaseViewCommandCalibInternal::~CBaseViewCommandCalibInternal() {
    // The command lives until the program's static destruction, when the toolkit is gone:
    // an open dialog is left to the process's end rather than destroyed then.
    if (IsDialogOpen())
        (void)m_pDialog.release();
}

IPKCommandPtr CBaseViewCommandCalibInternal::GetCommand() {
    // The lambda can reach the private constructor because it stands inside a member function;
    // nothrow turns a failed allocation of the command object into a null pointer.
    return COMMAND::Once(m_pCalibInternal,
                         [] { return new (std::nothrow) CBaseViewCommandCalibInternal; });
}

// A handle alone is not enough: IsWindow also rules out one whose window has since been destroyed.
bool CBaseViewCommandCalibInternal::IsDialogOpen() const {
    return m_pDialog && m_pDialog->m_hWnd && ui::IsWindow(m_pDialog->m_hWnd);
}

ui::BOOL CBaseViewCommandCalibInternal::UpdateGUI(ui::CCmdUI* pCmdUI) {
    CBaseView* view = GetBaseView();
    if (!view)
        return ui::FALSE;
    // An open dialog keeps the item enabled whatever is selected, so the mode can still be
    // switched off; the selection is looked at only when no dialog is open.
    bool enabled = IsDialogOpen();
    CQuantviewDoc* doc = view->GetQuantviewDocument();
    CAnalysisListBar* tree = Tree();
    if (!enabled && doc && tree) {
        CDataDescriptorArray keys;
        // Exactly one spectrum must be selected; none or several leave the item disabled.
        if (tree->GetAllSelectedSpectra(keys, 1) && keys.GetSize() == 1) {
            const CPELTPtr<IPKAnalysis> analysis(doc->GetAnalysis(keys[0]));
            enabled = analysis && analysis->GetTypeOfSpectra() == VEXA::PELT::eMSSpectrum;
        }
    }
    pCmdUI->Enable(enabled);
    pCmdUI->SetCheck(enabled && Chosen() == CMouseStati::eCalibrate ? 1 : 0);
    return ui::TRUE;
}

ui::BOOL CBaseViewCommandCalibInternal::ExecuteCommand() {
    CBaseView* view = GetBaseView();
    if (!view)
        return ui::FALSE;
    CDataWindow::ToggleOriginalMouseMode(CMouseStati::eCalibrate);
    // The toggle may just as well have left calibration, so the mode is read back. A dialog
    // already open is kept, since Create must not run twice on the same object.
    if (Chosen() != CMouseStati::eCalibrate || IsDialogOpen())
        return ui::TRUE;
    CQuantviewDoc* doc = view->GetQuantviewDocument();
    CAnalysisListBar* tree = Tree();
    CDataDescriptorArray keys;
    if (!doc || !tree || !tree->GetAllSelectedSpectra(keys, 1) || keys.GetSize() != 1)
        return ui::TRUE; // the mode is switched, no dialog
    // The analysis is handed over before Create, so the dialog already has it when its window is
    // made.
    m_pDialog->SetAnalysis(CPELTPtr<IPKAnalysis>(doc->GetAnalysis(keys[0])));
    // The template does not make the window visible by itself.
    if (m_pDialog->Create(nullptr))
        m_pDialog->ShowWindow(ui::SW_SHOW);
    return ui::TRUE;
}

// ---------------------------------------------------------------- graphic export

ui::BOOL CBaseViewCommandExportGraphic::UpdateGUI(ui::CCmdUI* pCmdUI) {
    CBaseView* view = GetBaseView();
    if (!view)
        return ui::FALSE;
    pCmdUI->Enable(HoldsAnalysis(view->GetQuantviewDocument()));
    return ui::TRUE;
}

std::string CBaseViewCommandExportGraphic::ProposedName(CQuantviewDoc& doc) {
    std::vector<CQuantviewDoc::AnalysisPtr> enabled;
    doc.GetAllAnalyses(enabled, true);
    std::string name;
    // The order of the tests matters: front() is valid only after the size check, and the metadata
    // only after the pointer check. GetSampleName fills the name as the last step.
    if (enabled.size() != 1 || !enabled.front() || !enabled.front()->GetMetaData() ||
        !enabled.front()->GetMetaData()->GetSampleName(name))
        return {};
    // The two separators would be read as folders in a proposed path. A sample called a/b\c is
    // proposed as abc.
    name.erase(
        std::remove_if(name.begin(), name.end(), [](char c) { return c == '\\' || c == '/'; }),
        name.end());
    return name;
}

bool CBaseViewCommandExportGraphic::AskForFileName(std::string& path, CBaseView& view) {
    CQuantviewDoc* doc = view.GetQuantviewDocument();
    const std::string proposed = doc ? ProposedName(*doc) : std::string();
    const std::string filter = LoadQuantviewString(IDS_EMF_FILTER);
    // FALSE makes this a save dialog, and emf is added when the user types no extension. A null
    // name leaves the field blank.
    ui::CFileDialog dialog(ui::FALSE, "emf", proposed.empty() ? nullptr : proposed.c_str(),
                           ui::OFN_HIDEREADONLY | ui::OFN_ENABLESIZING, filter.c_str(), nullptr);
    dialog.m_ofn.lpstrTitle = LoadQuantviewString(IDS_EXPORT_GRAPHIC);
    if (dialog.DoModal() != ui::IDOK)
        return false;
    path = dialog.GetPathName();
    // An empty path is treated like a cancelled dialog.
    return !path.empty();
}

ui::BOOL CBaseViewCommandExportGraphic::ExecuteCommand() {
    CBaseView* view = GetBaseView();
    if (!view)
        return ui::FALSE;
    ui::CWaitCursor wait;
    std::string path;
    // Cancelling still answers TRUE, because the command was handled; FALSE is kept for a missing
    // view.
    if (!AskForFileName(path, *view))
        return ui::TRUE;
    // The view writes the file and answers a metafile handle, which this command must free.
    // Deleting the handle leaves the file on disk; a null handle means there is nothing to free.
    if (platform::gdi::HENHMETAFILE metafile =
            view->ExportGraphicToEMF(path, platform::gdi::CRect{}, nullptr))
        platform::gdi::DeleteEnhMetaFile(metafile);
    return ui::TRUE;
}

} // namespace VEXA::PEAKORA::CDerivedBaseViewCommands
