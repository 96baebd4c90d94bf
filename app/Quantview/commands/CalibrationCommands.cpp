/*
 * Implements the menu commands that copy a calibration, replace it or go back to the raw one.
 * UpdateGUI decides from the document and the tree's selection whether the item is enabled, and
 * ExecuteCommand then works on the selection as it is at that moment. The two commands that change
 * analyses first turn the selected keys into analysis pointers, so that a missing one stops them
 * before any change, and then hand each analysis to the document's ProcessAnalysis. They note the
 * tree's selection before the first change and put it back after the last.
 */
#include "app/Quantview/commands/CalibrationCommands.h"

#include "analysis/AnalysisCore/PKAnalysis.h"
#include "app/Quantview/document/QuantviewDoc.h"
#include "app/Quantview/program/QuantviewStrings.h"
#include "app/Quantview/views/AnalysisListBar.h"
#include "platform/ui/MessageBox.h"

namespace VEXA::PEAKORA::CDerivedDocCommands {

namespace ui = platform::ui;
using VEXA::PELT::CPELTPtr;

namespace {

constexpr uint32_t kNoAnalysisInformation = 0xC8200054u;
constexpr ui::UINT IDS_CALIBRATION_DOES_NOT_FIT = 4027;
constexpr ui::UINT IDS_APPLY_RAW_CALIBRATION = 4030;

// Mass spectra and fragment segments; pasted fragments and others take no part.
bool TakesCalibration(const CPELTPtr<IPKAnalysis>& analysis) {
    // A null analysis does not qualify, so callers can pass the result of a failed lookup straight
    // in.
    if (!analysis)
        return false;
    const VEXA::PELT::_ESpectrumType kind = analysis->GetTypeOfSpectra();
    return kind == VEXA::PELT::eMSSpectrum || kind == VEXA::PELT::eZoltSegmentSpectrum;
}

// Every selected analysis (tree order) exists and takes calibrations; at least one.
bool SelectionTakesCalibration(CQuantviewDoc& doc, CAnalysisListBar& tree) {
    CDataDescriptorArray keys;
    // Without the IsEmpty test an empty selection would skip the loop below and count as suitable.
    if (!tree.GetAllSelectedAnalyses(keys) || keys.IsEmpty())
        return false;
    for (int i = 0; i < keys.GetSize(); ++i)
        if (!TakesCalibration(CPELTPtr<IPKAnalysis>(doc.GetAnalysis(keys[i]))))
            return false;
    return true;
}

// The analyses of the keys, looked up before anything changes.
std::vector<CPELTPtr<IPKAnalysis>> AnalysesOf(CQuantviewDoc& doc,
                                              const CDataDescriptorArray& keys) {
    std::vector<CPELTPtr<IPKAnalysis>> analyses;
    for (int i = 0; i < keys.GetSize(); ++i) {
        CPELTPtr<IPKAnalysis> analysis(doc.GetAnalysis(keys[i]));
        // Skipping the key instead would calibrate only part of the selection. The exception
        // leaves ExecuteCommand and reaches the catch block in CCommandCaller::OnCmdMsg.
        if (!analysis)
            throw CPKException(PKMessageCode(kNoAnalysisInformation), 3, "", "", "", "", "");
        analyses.push_back(analysis);
    }
    return analyses;
}

// The tree's analyses and spectra selected now, selected again (and announced) later.
class CKeptSelection {
public:
    // Stores keys rather than analysis pointers, and the tree by reference, so the object must not
    // outlive the tree.
    explicit CKeptSelection(CAnalysisListBar& tree) : m_tree(tree) {
        m_tree.GetAllSelectedItems(m_keys, CAnalysisListBar::kAnalyses | CAnalysisListBar::kSpectra,
                                   nullptr, false);
    }
    // Must be called explicitly, as no destructor does it; a command that returns after a No
    // therefore leaves the tree alone. SelectItems comes first so that SelectionChanged announces
    // the restored selection.
    void Restore() {
        m_tree.SelectItems(m_keys);
        m_tree.SelectionChanged();
    }

private:
    CAnalysisListBar& m_tree;
    CDataDescriptorArray m_keys;
};

bool Ask(ui::UINT question) {
    return ui::AfxMessageBox(LoadQuantviewString(question),
                             ui::MB_YESNO | ui::MB_ICONEXCLAMATION) == ui::IDYES;
}

} // namespace

ui::BOOL CDocCommandCalibCopy::UpdateGUI(ui::CCmdUI* pCmdUI) {
    CQuantviewDoc* doc = GetDocument();
    CAnalysisListBar* tree = GetAnalysisListBar();
    if (!doc || !tree)
        return ui::FALSE;
    pCmdUI->Enable(tree->IsOnlyOneAnalysisSelected(false) &&
                   TakesCalibration(CPELTPtr<IPKAnalysis>(doc->GetSelectedAnalysis())));
    return ui::TRUE;
}

ui::BOOL CDocCommandCalibCopy::ExecuteCommand() {
    CQuantviewDoc* doc = GetDocument();
    if (!doc)
        return ui::FALSE;
    // Having no selected analysis is no error: nothing is copied and the command still counts as
    // handled.
    if (CPELTPtr<IPKAnalysis> analysis{doc->GetSelectedAnalysis()})
        doc->CopyCalibration(analysis);
    return ui::TRUE;
}

ui::BOOL CDocCommandCalibReplace::UpdateGUI(ui::CCmdUI* pCmdUI) {
    CQuantviewDoc* doc = GetDocument();
    CAnalysisListBar* tree = GetAnalysisListBar();
    if (!doc || !tree)
        return ui::FALSE;
    // The buffer is tested first, so with nothing copied the selection is not walked on each
    // update pass.
    pCmdUI->Enable(!doc->GetCalibrationBuffer().IsEmpty() &&
                   SelectionTakesCalibration(*doc, *tree));
    return ui::TRUE;
}

ui::BOOL CDocCommandCalibReplace::ExecuteCommand() {
    CQuantviewDoc* doc = GetDocument();
    CAnalysisListBar* tree = GetAnalysisListBar();
    if (!doc || !tree)
        return ui::FALSE;
    ui::CWaitCursor wait;
    CDataDescriptorArray keys;
    if (!GetSelectedAnalyses(keys))
        return ui::TRUE;
    CKeptSelection selection(*tree);
    const std::vector<CPELTPtr<IPKAnalysis>> analyses = AnalysesOf(*doc, keys);
    // One question for the whole selection: Yes stops the test and calibrates every one.
    for (const CPELTPtr<IPKAnalysis>& analysis : analyses) {
        // With three analyses of which the second does not fit, the user is asked once, the third
        // is not tested, and after a Yes all three are calibrated.
        if (doc->AssureValidCalibration(analysis))
            continue;
        if (!Ask(IDS_CALIBRATION_DOES_NOT_FIT))
            return ui::TRUE;
        break;
    }
    // A separate loop, so that a No given at a later analysis comes before any of them has been
    // processed.
    for (const CPELTPtr<IPKAnalysis>& analysis : analyses)
        doc->ProcessAnalysis(analysis, CQuantviewDoc::eCalibrate);
    selection.Restore();
    return ui::TRUE;
}

ui::BOOL CDocCommandCalibApplyRaw::UpdateGUI(ui::CCmdUI* pCmdUI) {
    CQuantviewDoc* doc = GetDocument();
    CAnalysisListBar* tree = GetAnalysisListBar();
    if (!doc || !tree)
        return ui::FALSE;
    pCmdUI->Enable(SelectionTakesCalibration(*doc, *tree));
    return ui::TRUE;
}

ui::BOOL CDocCommandCalibApplyRaw::ExecuteCommand() {
    CQuantviewDoc* doc = GetDocument();
    CAnalysisListBar* tree = GetAnalysisListBar();
    if (!doc || !tree)
        return ui::FALSE;
    ui::CWaitCursor wait;
    CDataDescriptorArray keys;
    if (!GetSelectedAnalyses(keys))
        return ui::TRUE;
    if (!Ask(IDS_APPLY_RAW_CALIBRATION))
        return ui::TRUE;
    CKeptSelection selection(*tree);
    // AnalysesOf finishes before the first pass of the loop, and its temporary vector lives until
    // the loop ends.
    for (const CPELTPtr<IPKAnalysis>& analysis : AnalysesOf(*doc, keys))
        doc->ProcessAnalysis(analysis, CQuantviewDoc::eCalibrateRaw);
    selection.Restore();
    return ui::TRUE;
}

} // namespace VEXA::PEAKORA::CDerivedDocCommands
