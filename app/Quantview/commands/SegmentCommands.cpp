/*
 * Enables and runs three menu commands over the analyses selected in the tree, each passing over
 * those that fail the command's test. A command uses the same test for enabling and for running,
 * through two shared templates: one looks for a first match, the other runs a body on every match
 * inside an exception guard. The parameter command has the longest path: a dialog per analysis,
 * then limits, parent mass and calibration, then a display refresh. No state is kept between runs
 * apart from two replaceable static hooks.
 */
#include "app/Quantview/commands/SegmentCommands.h"

#include "analysis/AnalysisCore/PKAnalysis.h"
#include "analysis/objects/SpectrumKinds.h"
#include "app/Quantview/dialogs/DlgZolt.h"
#include "app/Quantview/document/QuantviewDoc.h"
#include "app/Quantview/program/QuantviewStrings.h"
#include "app/Quantview/views/AnalysisListBar.h"
#include "app/support/exception/ExceptionHandling.h"
#include "platform/crt/Format.h"
#include "platform/ui/MessageBox.h"

namespace VEXA::PEAKORA::CDerivedDocCommands {

namespace ui = platform::ui;
using VEXA::PELT::CPELTPtr;
using VEXA::PELT::IAnalysis;
using VEXA::PELT::ISpectrum;
using VEXA::PELT::ISpectrumCollection;

namespace {

// The loaded text is filled with the calibration file first and the analysis text second, so its
// placeholders must keep that order.
constexpr ui::UINT IDS_NOTHING_RECALIBRATED = 4033;

// A lookup that gives no analysis counts as eSpectrum, which the tests below do not accept, so
// such a key is skipped rather than dereferenced.
VEXA::PELT::_ESpectrumType KindOf(CQuantviewDoc& doc, const CDataDescriptor& key) {
    const CPELTPtr<IPKAnalysis> analysis(doc.GetAnalysis(key));
    return analysis ? analysis->GetTypeOfSpectra() : VEXA::PELT::eSpectrum;
}

// The selected analyses of the tree (tree order); empty without a tree.
CDataDescriptorArray SelectedAnalyses(CAnalysisListBar* tree) {
    CDataDescriptorArray keys;
    if (tree)
        tree->GetAllSelectedAnalyses(keys);
    return keys;
}

// Passing also shows that the key leads to an analysis, since a null one reports eSpectrum. The
// parameter command relies on this when it uses GetAnalysis without a check.
bool IsSegmentAnalysis(CQuantviewDoc& doc, const CDataDescriptor& key) {
    return KindOf(doc, key) == VEXA::PELT::eZoltSegmentSpectrum;
}

// The kind is tested first, so the document is asked about deletion only for the two ZOLT kinds.
bool DeletesSegments(CQuantviewDoc& doc, const CDataDescriptor& key) {
    const VEXA::PELT::_ESpectrumType kind = KindOf(doc, key);
    return (kind == VEXA::PELT::eZoltSegmentSpectrum || kind == VEXA::PELT::eZoltSpectrum) &&
           doc.CanDeleteSegmentSpectra(CPELTPtr<IPKAnalysis>(doc.GetAnalysis(key)));
}

// The item is enabled when some selected analysis passes the test; FALSE without a document.
template <class Test>
ui::BOOL EnableForSome(CQuantviewDoc* doc, CAnalysisListBar* tree, ui::CCmdUI* cmdUI, Test&& test) {
    // FALSE is returned before the item is touched, so its state stays as it was.
    if (!doc)
        return ui::FALSE;
    const CDataDescriptorArray keys = SelectedAnalyses(tree);
    bool some = false;
    // The search stops at the first match: if the second of three analyses passes, the third is
    // not tested. An empty selection leaves the item disabled.
    for (int i = 0; i < keys.GetSize() && !some; ++i)
        some = test(*doc, keys[i]);
    cmdUI->Enable(some);
    return ui::TRUE;
}

// The body for each selected analysis (tree order) that passes the test, its failures
// reported under the command's context text; the first failure ends the loop.
template <class Test, class Body>
ui::BOOL ForEachSelected(CQuantviewDoc* doc, CAnalysisListBar* tree, const char* context,
                         Test&& test, Body&& body) {
    if (!doc)
        return ui::FALSE;
    // The keys are collected into a local array before the loop, so a body that changes the tree
    // does not change which analyses are visited.
    const CDataDescriptorArray keys = SelectedAnalyses(tree);
    // The guard encloses the whole loop, not each pass. If the second of three analyses throws,
    // the first keeps its changes and the third is not reached.
    EXCEPTION::CallGuarded(context, [&] {
        // The test runs at each analysis's turn, not up front, so it sees what earlier bodies have
        // done to the document.
        for (int i = 0; i < keys.GetSize(); ++i)
            if (test(*doc, keys[i]))
                body(*doc, keys[i]);
    });
    return ui::TRUE;
}

} // namespace

// Both hooks are called without an emptiness check, so a replacement must hold a callable; an
// empty std::function throws when called.
std::function<intptr_t(CDlgZoltParameters&)> CDocCommandZOLTChangeParameters::s_ShowDialog =
    [](CDlgZoltParameters& dialog) { return dialog.DoModal(); };
std::function<bool(IPKAnalysis&, const std::string&)>
    CDocCommandZOLTChangeParameters::s_CalibrateWithFile =
        [](IPKAnalysis& analysis, const std::string& path) {
            return analysis.CalibrateWithPSDFile(path);
        };

// ---------------------------------------------------------------- paste

ui::BOOL CDocCommandZOLTPasteSegments::UpdateGUI(ui::CCmdUI* pCmdUI) {
    return EnableForSome(GetDocument(), GetAnalysisListBar(), pCmdUI, IsSegmentAnalysis);
}

ui::BOOL CDocCommandZOLTPasteSegments::ExecuteCommand() {
    return ForEachSelected(GetDocument(), GetAnalysisListBar(),
                           "CDerivedDocCommands::CDocCommandZOLTPasteSegments::ExecuteCommand",
                           IsSegmentAnalysis, [](CQuantviewDoc& doc, const CDataDescriptor& key) {
                               // The cursor object lives inside the body, so it covers one
                               // analysis at a time. The paste gets an empty method pointer.
                               ui::CWaitCursor wait;
                               doc.PasteZOLTSegmentSpectra(key, CPELTPtr<IMethod>());
                           });
}

// ---------------------------------------------------------------- delete

ui::BOOL CDocCommandZOLTDeleteSegments::UpdateGUI(ui::CCmdUI* pCmdUI) {
    return EnableForSome(GetDocument(), GetAnalysisListBar(), pCmdUI, DeletesSegments);
}

// The test is repeated here, so a selected analysis whose segments cannot be deleted is passed
// over without a message.
ui::BOOL CDocCommandZOLTDeleteSegments::ExecuteCommand() {
    return ForEachSelected(
        GetDocument(), GetAnalysisListBar(),
        "CDerivedDocCommands::CDocCommandZOLTDeleteSegments::ExecuteCommand", DeletesSegments,
        [](CQuantviewDoc& doc, const CDataDescriptor& key) { doc.DeleteZOLTSegmentSpectra(key); });
}

// ---------------------------------------------------------------- change parameters

ui::BOOL CDocCommandZOLTChangeParameters::UpdateGUI(ui::CCmdUI* pCmdUI) {
    return EnableForSome(GetDocument(), GetAnalysisListBar(), pCmdUI, IsSegmentAnalysis);
}

// Copies the limits each root holds now to its child spectra. It has to run after the dialog,
// which was given the same roots. A root with high 900 and low 300 gives both values to each child
// that has segment parameters.
void CDocCommandZOLTChangeParameters::SetPSDHighLow(
    const CPELTPtr<IAnalysis>& analysis, const CPELTPtr<ISpectrumCollection>& roots) const {
    for (uint32_t i = 0; i < roots->GetSize(); ++i) {
        const CPELTPtr<ISpectrum>& root = roots->GetItem(i);
        const CPELTPtr<VEXA::PELT::IZOLTSegmentParameter> limits(root);
        // A root without segment parameters has no limits to pass on, so its children are skipped
        // with it.
        if (!limits)
            continue;
        CPELTPtr<ISpectrumCollection> children;
        analysis->GetChildSpectra(root, true, children);
        // A null child collection ends the loop at once.
        for (uint32_t k = 0; children && k < children->GetSize(); ++k) {
            const CPELTPtr<VEXA::PELT::IZOLTSegmentParameter> child(children->GetItem(k));
            if (!child)
                continue;
            child->SetPSDHigh(limits->GetPSDHigh());
            child->SetPSDLow(limits->GetPSDLow());
        }
    }
}

// Walks the analysis's own collection rather than the roots; spectra without MS/MS parameters keep
// what they have.
void CDocCommandZOLTChangeParameters::SetParentMass(const CPELTPtr<IAnalysis>& analysis,
                                                    double mass) const {
    for (uint32_t i = 0; i < analysis->GetSize(); ++i)
        if (const CPELTPtr<VEXA::PELT::IMSMSParameter> fragment{analysis->GetItem(i)})
            fragment->SetParentMass(mass);
}

bool CDocCommandZOLTChangeParameters::RecalibrateSpectra(const CPELTPtr<IPKAnalysis>& analysis,
                                                         const std::string& path) const {
    // An empty path means there is nothing to apply, and true keeps the caller from reporting a
    // failed calibration.
    if (path.empty())
        return true;
    ui::CWaitCursor wait;
    return s_CalibrateWithFile(*analysis.Get(), path);
}

ui::BOOL CDocCommandZOLTChangeParameters::ExecuteCommand() {
    return ForEachSelected(
        GetDocument(), GetAnalysisListBar(),
        "CDerivedDocCommands::CDocCommandZOLTChangeParameters::ExecuteCommand", IsSegmentAnalysis,
        [this](CQuantviewDoc& doc, const CDataDescriptor& key) {
            const CQuantviewDoc::AnalysisPtr analysis = doc.GetAnalysis(key);
            CPELTPtr<ISpectrumCollection> roots;
            analysis->GetRootSpectra(roots);
            CDlgZoltParameters dialog(roots, ui::AfxGetMainWnd());
            // The return leaves only this lambda, so the next selected analysis still gets its own
            // dialog.
            if (s_ShowDialog(dialog) != ui::IDOK)
                return; // this analysis is left alone
            ui::CWaitCursor wait;
            SetPSDHighLow(analysis, roots);
            // The mass is written only when the dialog reports a change; otherwise the spectra
            // keep their own values.
            if (dialog.ParentMassChanged())
                SetParentMass(analysis, dialog.m_dParentMass);
            // A file that recalibrated no spectrum is said so rather than passing for done.
            if (dialog.m_bCalibrationFileChanged &&
                !RecalibrateSpectra(CPELTPtr<IPKAnalysis>(analysis), dialog.m_strCalibrationFile))
                ui::AfxMessageBox(platform::crt::Format(
                                      LoadQuantviewString(IDS_NOTHING_RECALIBRATED).c_str(),
                                      dialog.m_strCalibrationFile, doc.GetAnalysisText(analysis)),
                                  ui::MB_OK | ui::MB_ICONEXCLAMATION);
            // Comes last so that the display shows all the changes, and is also reached after the
            // message about a file that recalibrated nothing.
            doc.UpdateDisplay(analysis);
        });
}

} // namespace VEXA::PEAKORA::CDerivedDocCommands
