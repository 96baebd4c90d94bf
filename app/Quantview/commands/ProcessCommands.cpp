/*
 * Applies processing steps to the spectra or analyses selected in the tree, clears or filters
 * their peak lists, and undoes the processing. The functions in ProcessCommands do the work on the
 * document they are given; the command classes at the end pass in their own document and turn the
 * result into a BOOL. The selection is read from the tree on each call. Processing and undo can
 * leave other spectra than those selected, so both then move the tree's selection to the new ones.
 * A missing document gives false, while an empty selection counts as done.
 */
#include "app/Quantview/commands/ProcessCommands.h"

#include "app/Quantview/views/AnalysisListBar.h"
#include "app/Quantview/views/DataWindow.h"

#include "analysis/AnalysisCore/MassControlListFile.h"
#include "app/support/PKException.h"
#include "app/support/RegistryIO.h"
#include "platform/ui/CommonDialogs.h"

namespace ui = platform::ui;

using VEXA::PELT::CPELTPtr;
using VEXA::PELT::IAnalysis;
using VEXA::PELT::ISpectrum;

namespace VEXA::PEAKORA::ProcessCommands {

namespace {

// Null without a frame, or when its list bar is no CAnalysisListBar; each caller tests for it.
CAnalysisListBar* Tree() {
    IQuantviewFrame* frame = GetQuantviewFrame();
    return frame ? dynamic_cast<CAnalysisListBar*>(frame->GetAnalysisListBar()) : nullptr;
}

// Without a tree the list is empty, which the callers treat like an empty selection.
CDataDescriptorArray SelectedSpectra() {
    CDataDescriptorArray keys;
    if (CAnalysisListBar* tree = Tree())
        tree->GetAllSelectedSpectra(keys, false);
    return keys;
}

// A peak list that exists but is empty counts as no peaks.
bool HasPeaks(const CPELTPtr<ISpectrum>& spectrum) {
    return spectrum && spectrum->GetPeakList() && spectrum->GetPeakList()->GetSize() != 0;
}

} // namespace

// Held in a variable so that another chooser can take the dialog's place. A replacement must
// return the path of the list, or an empty string to call the filtering off, as a cancelled dialog
// does here.
std::function<std::string()> s_ChooseMassControlList = [] {
    ui::CFileDialog dialog(ui::TRUE, "mcl", nullptr, ui::OFN_HIDEREADONLY | ui::OFN_FILEMUSTEXIST,
                           kMassControlListFilter, nullptr);
    dialog.m_ofn.lpstrTitle = "Open Mass Control List";
    dialog.m_ofn.lpstrInitialDir = CRegistryIO::GetMassControlListsLocation();
    return dialog.DoModal() == ui::IDOK ? dialog.GetPathName() : std::string();
};

bool IsAnySpectrumSelected(CQuantviewDoc* doc) {
    CAnalysisListBar* tree = Tree();
    return doc && tree && tree->IsAnySpectrumSelected(false);
}

bool IsAnySelectedPeakListFilled(CQuantviewDoc* doc) {
    if (!doc)
        return false;
    // The first spectrum with peaks settles the answer; the others may have none.
    for (const CDataDescriptor& key : SelectedSpectra())
        if (HasPeaks(doc->GetSpectrum(key)))
            return true;
    return false;
}

bool IsAnalysisProcessed(const CPELTPtr<IAnalysis>& analysis) {
    if (!analysis)
        return false;
    // Either sign is enough: a spectrum derived from a parent, even one without peaks, or peaks on
    // any spectrum. An analysis with one parentless spectrum and no peaks is unprocessed; once
    // that spectrum has 12 peaks, it counts as processed.
    for (const CPELTPtr<ISpectrum>& spectrum : analysis->Vector())
        if (spectrum && (spectrum->GetParentSpectrum() || HasPeaks(spectrum)))
            return true;
    return false;
}

bool IsAnySelectedAnalysisProcessed(CQuantviewDoc* doc) {
    CAnalysisListBar* tree = Tree();
    if (!doc || !tree)
        return false;
    CDataDescriptorArray keys;
    tree->GetAllSelectedAnalyses(keys);
    for (const CDataDescriptor& key : keys)
        if (IsAnalysisProcessed(doc->GetAnalysis(key)))
            return true;
    return false;
}

bool ProcessSpectrum(CQuantviewDoc* doc, const CQuantviewDoc::eSpectrumOperation& operation) {
    if (!doc)
        return false;
    ui::CWaitCursor wait;
    // The selection is taken once before the loop, and it is also what the results are compared
    // with at the end.
    const CDataDescriptorArray selected = SelectedSpectra();
    if (selected.IsEmpty())
        return true;
    CDataDescriptorArray results;
    for (const CDataDescriptor& key : selected) {
        // Checked key by key inside the loop, so the spectra before an invalid key have already
        // been processed when this is thrown.
        if (key.m_nAnalysisPosition == CDataDescriptor::s_InvalidPosition)
            throw CPKException(PKMessageCode(0xC8200054u), 3, "", "", "", "", "");
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
        // Without a range selection four zeros go to the document; the reset also clears anything
        // the failed call may have written.
        if (!doc->GetRangeSelection(key, x1, x2, y1, y2))
            x1 = x2 = y1 = y2 = 0.0;
        doc->AbortQUIL(true);
        // One result is added for each key, in the same order, so the two arrays can be compared
        // as wholes.
        results.Add(doc->ProcessSpectrum(key, operation, x1, x2, y1, y2));
    }
    // If every step returns the key it was given, the selection stays as it is. If selected {A, B}
    // gives {A1, B}, the arrays differ and the tree moves to A1 and B.
    if (!(results == selected))
        if (CAnalysisListBar* tree = Tree()) {
            // The old items must go first, because SelectItems adds to the selection.
            // SelectionChanged comes last, when the new selection is complete.
            tree->DeSelectCurrentSelection();
            tree->SelectItems(results);
            tree->SelectionChanged();
        }
    return true;
}

bool ClearMassList(CQuantviewDoc* doc) {
    if (!doc)
        return false;
    const CDataDescriptorArray selected = SelectedSpectra();
    if (selected.IsEmpty())
        return true;
    // An active integration tool is put away before the peaks are removed.
    if (CDataWindow::m_OrgMouseStatus == CMouseStati::eIntegrate)
        doc->DeselectDrawTool();
    // Spectra that are gone or have no peak list are passed over. The list is emptied in place, so
    // the spectrum keeps its list object.
    for (const CDataDescriptor& key : selected)
        if (const CPELTPtr<ISpectrum> spectrum = doc->GetSpectrum(key);
            spectrum && spectrum->GetPeakList())
            spectrum->GetPeakList()->RemoveAll();
    doc->RedrawProfileData();
    return true;
}

bool FilterBackgroundPeaks(CQuantviewDoc* doc) {
    if (!doc)
        return false;
    const CDataDescriptorArray selected = SelectedSpectra();
    if (selected.IsEmpty())
        return true;
    const std::string path = s_ChooseMassControlList ? s_ChooseMassControlList() : std::string();
    // An empty path means that no list was chosen; this counts as done, not as a failure.
    if (path.empty())
        return true;
    doc->FilterBackgroundPeaks(selected, path);
    return true;
}

bool UndoAll(CQuantviewDoc* doc) {
    if (!doc)
        return false;
    ui::CWaitCursor wait;
    CAnalysisListBar* tree = Tree();
    if (!tree)
        return true;
    CDataDescriptorArray analyses;
    tree->GetAllSelectedAnalyses(analyses);
    if (analyses.IsEmpty())
        return true;
    CDataDescriptorArray selection;
    for (const CDataDescriptor& key : analyses) {
        // Unprocessed analyses are left alone and add nothing to the new selection: with A
        // processed and B not, only A's spectra are collected.
        if (!IsAnalysisProcessed(doc->GetAnalysis(key)))
            continue;
        doc->UndoAllProcessing(key);
        // Asked for after the undo, so the selection is built from the spectra the analysis has
        // then. The same array is passed for each analysis and gathers them all.
        doc->GetEnabledSpectraDescriptors(selection, key.m_nAnalysisPosition);
    }
    // The new selection replaces the old one (the tree's SelectItems adds to it).
    tree->DeSelectCurrentSelection();
    tree->SelectItems(selection);
    tree->SelectionChanged();
    return true;
}

} // namespace VEXA::PEAKORA::ProcessCommands

namespace VEXA::PEAKORA::CDerivedDocCommands {

namespace P = VEXA::PEAKORA::ProcessCommands;

// The smoothing, baseline and peak finding commands all come through here and differ only in the
// operation they name.
platform::ui::BOOL
CDocCommandProcessSpectrum::ProcessSpectrum(const CQuantviewDoc::eSpectrumOperation& operation) {
    return P::ProcessSpectrum(GetDocument(), operation) ? ui::TRUE : ui::FALSE;
}

// Shared by the same three commands. Without a document it returns FALSE and leaves the item's
// state untouched.
platform::ui::BOOL CDocCommandProcessSpectrum::UpdateAnySpectrum(platform::ui::CCmdUI* pCmdUI) {
    CQuantviewDoc* doc = GetDocument();
    if (!doc)
        return ui::FALSE;
    pCmdUI->Enable(P::IsAnySpectrumSelected(doc));
    return ui::TRUE;
}

platform::ui::BOOL CDocCommandProcSmoothMS::ExecuteCommand() {
    return ProcessSpectrum(CQuantviewDoc::eSmoothing);
}
platform::ui::BOOL CDocCommandProcSmoothMS::UpdateGUI(platform::ui::CCmdUI* pCmdUI) {
    return UpdateAnySpectrum(pCmdUI);
}

platform::ui::BOOL CDocCommandProcBaselSubMS::ExecuteCommand() {
    return ProcessSpectrum(CQuantviewDoc::eBaselineSubtraction);
}
platform::ui::BOOL CDocCommandProcBaselSubMS::UpdateGUI(platform::ui::CCmdUI* pCmdUI) {
    return UpdateAnySpectrum(pCmdUI);
}

platform::ui::BOOL CDocCommandMassListFind::ExecuteCommand() {
    return ProcessSpectrum(CQuantviewDoc::ePeakFinding);
}
platform::ui::BOOL CDocCommandMassListFind::UpdateGUI(platform::ui::CCmdUI* pCmdUI) {
    return UpdateAnySpectrum(pCmdUI);
}

platform::ui::BOOL CDocCommandMassListClear::ExecuteCommand() {
    return P::ClearMassList(GetDocument()) ? ui::TRUE : ui::FALSE;
}
platform::ui::BOOL CDocCommandMassListClear::UpdateGUI(platform::ui::CCmdUI* pCmdUI) {
    CQuantviewDoc* doc = GetDocument();
    if (!doc)
        return ui::FALSE;
    // One selected spectrum with peaks enables the item; clearing then covers the whole selection.
    pCmdUI->Enable(P::IsAnySelectedPeakListFilled(doc));
    return ui::TRUE;
}

platform::ui::BOOL CDocCommandMassListFilterBackgroundPeaks::ExecuteCommand() {
    return P::FilterBackgroundPeaks(GetDocument()) ? ui::TRUE : ui::FALSE;
}
platform::ui::BOOL
CDocCommandMassListFilterBackgroundPeaks::UpdateGUI(platform::ui::CCmdUI* pCmdUI) {
    CQuantviewDoc* doc = GetDocument();
    if (!doc)
        return ui::FALSE;
    pCmdUI->Enable(P::IsAnySelectedPeakListFilled(doc));
    return ui::TRUE;
}

platform::ui::BOOL CDocCommandProcUndoAll::ExecuteCommand() {
    return P::UndoAll(GetDocument()) ? ui::TRUE : ui::FALSE;
}
platform::ui::BOOL CDocCommandProcUndoAll::UpdateGUI(platform::ui::CCmdUI* pCmdUI) {
    CQuantviewDoc* doc = GetDocument();
    if (!doc)
        return ui::FALSE;
    // Uses the same test as UndoAll, so an enabled item means at least one selected analysis has
    // something to undo.
    pCmdUI->Enable(P::IsAnySelectedAnalysisProcessed(doc));
    return ui::TRUE;
}

} // namespace VEXA::PEAKORA::CDerivedDocCommands
