/*
 * Toggles the selected analyses or spectra in the views and recolours the selected spectra. Each
 * command object fetches the active document and passes it to one function of EditCommands, whose
 * bool becomes the TRUE or FALSE that ends or continues routing. The functions read the tree's
 * selection afresh on each call and keep nothing between calls, so idle state and work both follow
 * the current selection. The working functions answer false only without a document; an empty
 * selection still counts as handled.
 */
#include "app/Quantview/commands/EditCommands.h"

#include "app/Quantview/views/AnalysisListBar.h"

#include "analysis/AnalysisCore/ColorManager.h"
#include "analysis/AnalysisCore/ColorObject.h"

#include <set>

using VEXA::PELT::CPELTPtr;
using VEXA::PELT::ISpectrum;

namespace VEXA::PEAKORA::EditCommands {

namespace {

// Null without a frame, and also when the frame's bar is not a CAnalysisListBar, so callers test
// the result before use.
CAnalysisListBar* Tree() {
    IQuantviewFrame* frame = GetQuantviewFrame();
    return frame ? dynamic_cast<CAnalysisListBar*>(frame->GetAnalysisListBar()) : nullptr;
}

// A missing tree gives the same empty array as an empty selection. Callers that also need the tree
// itself test it separately.
CDataDescriptorArray Selected(int filter) {
    CDataDescriptorArray keys;
    if (CAnalysisListBar* tree = Tree())
        tree->GetAllSelectedItems(keys, filter, nullptr, false);
    return keys;
}

// The analyses whose spectra changed colour, refreshed once each in ascending order.
void UpdateAnalyses(CQuantviewDoc* doc, const std::set<uint32_t>& positions) {
    for (uint32_t position : positions)
        doc->UpdateDisplay(doc->GetAnalysis(position));
}

} // namespace

bool UpdateShowAnalysis(CQuantviewDoc* doc, platform::ui::CCmdUI* cmdUI) {
    CAnalysisListBar* tree = Tree();
    const CDataDescriptorArray analyses = Selected(CAnalysisListBar::kAnalyses);
    // Guards both lines below: analyses[0] and the tree are touched only when any is true. Without
    // a document the item is disabled and the answer is still true.
    const bool any = doc && tree && !analyses.IsEmpty();
    cmdUI->Enable(any);
    cmdUI->SetCheck(any && tree->IsEnabled(analyses[0]) ? 1 : 0);
    return true;
}

bool ShowAnalysis(CQuantviewDoc* doc) {
    CAnalysisListBar* tree = Tree();
    if (!doc)
        return false;
    const CDataDescriptorArray analyses = Selected(CAnalysisListBar::kAnalyses);
    if (!tree || analyses.IsEmpty())
        return true;
    // The first selected analysis decides for all, matching the check mark. With the first shown
    // and the second hidden, show is false and both end up hidden; the next call shows both.
    const bool show = !tree->IsEnabled(analyses[0]);
    for (const CDataDescriptor& key : analyses)
        doc->EnableAnalysis(key, show, false);
    // One redraw after the loop serves the whole selection.
    doc->RedrawProfileData();
    return true;
}

bool UpdateEnable(CQuantviewDoc* doc, platform::ui::CCmdUI* cmdUI) {
    CAnalysisListBar* tree = Tree();
    const CDataDescriptorArray spectra = Selected(CAnalysisListBar::kSpectra);
    const bool any = doc && tree && !spectra.IsEmpty();
    cmdUI->Enable(any);
    cmdUI->SetCheck(any && tree->IsEnabled(spectra[0]) ? 1 : 0);
    return true;
}

bool Enable(CQuantviewDoc* doc) {
    if (!doc)
        return false;
    // Passes on what the kAll filter yields, while the check mark in UpdateEnable reads the
    // kSpectra selection. The new state is left to the document, which is also called with an
    // empty array.
    CDataDescriptorArray items = Selected(CAnalysisListBar::kAll);
    doc->Enable(items);
    return true;
}

bool UpdateSetColor(CQuantviewDoc* doc, platform::ui::CCmdUI* cmdUI, unsigned index) {
    if (!doc)
        return false;
    cmdUI->Enable(true);
    const CDataDescriptorArray spectra = Selected(CAnalysisListBar::kSpectra);
    bool mark = false;
    // A mark needs exactly one selected spectrum: with two selected, no colour item is checked
    // even if both share the colour. The pointer is empty when the spectrum is missing or has no
    // colour interface, and then no mark is set either.
    if (spectra.GetSize() == 1)
        if (const CPELTPtr<IColorObject> colour{doc->GetSpectrum(spectra[0])})
            mark = colour->GetColorIndex() == index;
    cmdUI->SetCheck(mark ? 1 : 0);
    return true;
}

bool SetColor(CQuantviewDoc* doc, unsigned index) {
    if (!doc)
        return false;
    CDataDescriptorArray spectra = Selected(CAnalysisListBar::kSpectra);
    if (spectra.IsEmpty())
        return true;
    const CPELTPtr<IColorManager> manager = CColorManager::Create();
    spectra.Sort();
    std::set<uint32_t> analyses;
    for (const CDataDescriptor& key : spectra) {
        const CPELTPtr<IColorObject> colour(doc->GetSpectrum(key));
        // A skipped spectrum does not add its analysis, so that analysis is refreshed only if
        // another of its spectra took the colour.
        if (!colour)
            continue;
        colour->SetColorItem(manager->GetColorItem(index));
        analyses.insert(key.m_nAnalysisPosition);
    }
    UpdateAnalyses(doc, analyses);
    return true;
}

bool UpdateResetColor(CQuantviewDoc* doc, platform::ui::CCmdUI* cmdUI) {
    CAnalysisListBar* tree = Tree();
    cmdUI->Enable(doc && tree && tree->IsAnySpectrumSelected(false));
    return true;
}

bool ResetColor(CQuantviewDoc* doc) {
    if (!doc)
        return false;
    CDataDescriptorArray spectra = Selected(CAnalysisListBar::kSpectra);
    if (spectra.IsEmpty())
        return true;
    const CPELTPtr<IColorManager> manager = CColorManager::Create();
    // All give their colours back before any takes one, so the freed colours can be
    // handed out again within the same command.
    for (const CDataDescriptor& key : spectra)
        if (const CPELTPtr<IColorObject> colour{doc->GetSpectrum(key)})
            colour->ResetColorItem();
    // The order matters here: GetLineColorItem is asked once per spectrum, so sorting makes the
    // new colours go out in key order and not in the order of the selection.
    spectra.Sort();
    std::set<uint32_t> analyses;
    for (const CDataDescriptor& key : spectra) {
        const CPELTPtr<IColorObject> colour(doc->GetSpectrum(key));
        if (!colour)
            continue;
        colour->SetColorItem(manager->GetLineColorItem());
        analyses.insert(key.m_nAnalysisPosition);
    }
    UpdateAnalyses(doc, analyses);
    return true;
}

} // namespace VEXA::PEAKORA::EditCommands

namespace VEXA::PEAKORA::CDerivedDocCommands {

namespace E = VEXA::PEAKORA::EditCommands;
namespace ui = platform::ui;

ui::BOOL CDocCommandEditShowAnalysis::ExecuteCommand() {
    return E::ShowAnalysis(GetDocument()) ? ui::TRUE : ui::FALSE;
}
ui::BOOL CDocCommandEditShowAnalysis::UpdateGUI(ui::CCmdUI* pCmdUI) {
    return E::UpdateShowAnalysis(GetDocument(), pCmdUI) ? ui::TRUE : ui::FALSE;
}

ui::BOOL CDocCommandEditEnable::ExecuteCommand() {
    return E::Enable(GetDocument()) ? ui::TRUE : ui::FALSE;
}
ui::BOOL CDocCommandEditEnable::UpdateGUI(ui::CCmdUI* pCmdUI) {
    return E::UpdateEnable(GetDocument(), pCmdUI) ? ui::TRUE : ui::FALSE;
}

ui::BOOL CDocCommandEditSetColor::ExecuteCommand() {
    // Identifier 1525 gives index 3. The shared instance knows only the latest identifier, so
    // GetCommand(nID) must run right before this call; an identifier below kFirstColorCommand
    // would wrap to a huge unsigned index.
    return E::SetColor(GetDocument(), m_nID - E::kFirstColorCommand) ? ui::TRUE : ui::FALSE;
}
ui::BOOL CDocCommandEditSetColor::UpdateGUI(ui::CCmdUI* pCmdUI) {
    return E::UpdateSetColor(GetDocument(), pCmdUI, m_nID - E::kFirstColorCommand) ? ui::TRUE
                                                                                   : ui::FALSE;
}

ui::BOOL CDocCommandEditResetColor::ExecuteCommand() {
    return E::ResetColor(GetDocument()) ? ui::TRUE : ui::FALSE;
}
ui::BOOL CDocCommandEditResetColor::UpdateGUI(ui::CCmdUI* pCmdUI) {
    return E::UpdateResetColor(GetDocument(), pCmdUI) ? ui::TRUE : ui::FALSE;
}

} // namespace VEXA::PEAKORA::CDerivedDocCommands
