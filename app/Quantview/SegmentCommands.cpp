/*
 * Runs three commands on the analyses selected in the tree: pasting segment spectra, deleting them
 * and changing their parameters. UpdateGUI enables a command as soon as one selected analysis
 * qualifies; ExecuteCommand repeats the test for each analysis and skips the others, so a mixed
 * selection is handled. Both answer FALSE without a document. Pasting and deleting are left to the
 * document, while the parameter command writes limits and parent mass into the spectra,
 * recalibrates, and finally has the document update its display.
 */
#include "app/Quantview/SegmentCommands.h"

#include "app/Quantview/AnalysisListBar.h"
#include "app/Quantview/DlgZolt.h"
#include "app/Quantview/QuantviewDoc.h"
#include "app/Quantview/QuantviewStrings.h"
#include "analysis/AnalysisCore/PKAnalysis.h"
#include "analysis/objects/SpectrumKinds.h"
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

constexpr ui::UINT IDS_NOTHING_RECALIBRATED = 4033;

// An analysis that is not found, or does not offer IPKAnalysis, counts as eSpectrum. That kind
// matches none of the tests in this code, so such an analysis is passed over without a separate
// null check.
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

// Stops at the first match. With no tree or an empty selection the answer is false, which leaves
// the command disabled.
template <class Test>
bool AnySelected(CAnalysisListBar* tree, Test&& test) {
    const CDataDescriptorArray keys = SelectedAnalyses(tree);
    for (int i = 0; i < keys.GetSize(); ++i)
        if (test(keys[i]))
            return true;
    return false;
}

} // namespace

// The dialog and the calibration are reached through replaceable functions, so the command's flow
// can run without a modal window or a calibration file.
std::function<intptr_t(CDlgZoltParameters&)> CDocCommandZOLTChangeParameters::s_ShowDialog =
    [](CDlgZoltParameters& dialog) { return dialog.DoModal(); };
std::function<bool(IPKAnalysis&, const std::string&)> CDocCommandZOLTChangeParameters::s_CalibrateWithFile =
    [](IPKAnalysis& analysis, const std::string& path) { return analysis.CalibrateWithPSDFile(path); };

// ---------------------------------------------------------------- paste

ui::BOOL CDocCommandZOLTPasteSegments::UpdateGUI(ui::CCmdUI* pCmdUI) {
    CQuantviewDoc* doc = GetDocument();
    if (!doc)
        return ui::FALSE;
    pCmdUI->Enable(AnySelected(GetAnalysisListBar(), [&](const CDataDescriptor& key) {
        return KindOf(*doc, key) == VEXA::PELT::eZoltSegmentSpectrum;
    }));
    return ui::TRUE;
}

ui::BOOL CDocCommandZOLTPasteSegments::ExecuteCommand() {
    CQuantviewDoc* doc = GetDocument();
    if (!doc)
        return ui::FALSE;
    // The keys are copied out before the work starts, so the loop does not depend on the tree's
    // selection staying the same while the document changes.
    const CDataDescriptorArray keys = SelectedAnalyses(GetAnalysisListBar());
    // An exception thrown for one analysis leaves the whole loop: the analyses before it keep
    // their changes and those after it are not processed.
    EXCEPTION::CallGuarded("CDerivedDocCommands::CDocCommandZOLTPasteSegments::ExecuteCommand", [&] {
        for (int i = 0; i < keys.GetSize(); ++i) {
            // The command is enabled by a single matching analysis, so the others have to be
            // filtered out here. Of three selected analyses with one of the segment kind, just
            // that one gets the paste.
            if (KindOf(*doc, keys[i]) != VEXA::PELT::eZoltSegmentSpectrum)
                continue;
            ui::CWaitCursor wait;
            // The method argument is deliberately a null pointer; no method is chosen by this
            // command.
            doc->PasteZOLTSegmentSpectra(keys[i], CPELTPtr<IMethod>());
        }
    });
    return ui::TRUE;
}

// ---------------------------------------------------------------- delete

namespace {
// The rule shared by enabling and executing, so the two cannot drift apart. The document is asked
// just for the two ZOLT kinds, and it has the last word on whether the deletion is possible.
bool DeletesSegments(CQuantviewDoc& doc, const CDataDescriptor& key) {
    const VEXA::PELT::_ESpectrumType kind = KindOf(doc, key);
    return (kind == VEXA::PELT::eZoltSegmentSpectrum || kind == VEXA::PELT::eZoltSpectrum) &&
           doc.CanDeleteSegmentSpectra(CPELTPtr<IPKAnalysis>(doc.GetAnalysis(key)));
}
} // namespace

ui::BOOL CDocCommandZOLTDeleteSegments::UpdateGUI(ui::CCmdUI* pCmdUI) {
    CQuantviewDoc* doc = GetDocument();
    if (!doc)
        return ui::FALSE;
    pCmdUI->Enable(AnySelected(GetAnalysisListBar(),
                               [&](const CDataDescriptor& key) { return DeletesSegments(*doc, key); }));
    return ui::TRUE;
}

ui::BOOL CDocCommandZOLTDeleteSegments::ExecuteCommand() {
    CQuantviewDoc* doc = GetDocument();
    if (!doc)
        return ui::FALSE;
    const CDataDescriptorArray keys = SelectedAnalyses(GetAnalysisListBar());
    EXCEPTION::CallGuarded("CDerivedDocCommands::CDocCommandZOLTDeleteSegments::ExecuteCommand", [&] {
        // The rule is evaluated again right before each deletion, so it sees the effect of the
        // deletions already made in this loop.
        for (int i = 0; i < keys.GetSize(); ++i)
            if (DeletesSegments(*doc, keys[i]))
                doc->DeleteZOLTSegmentSpectra(keys[i]);
    });
    return ui::TRUE;
}

// ---------------------------------------------------------------- change parameters

ui::BOOL CDocCommandZOLTChangeParameters::UpdateGUI(ui::CCmdUI* pCmdUI) {
    CQuantviewDoc* doc = GetDocument();
    if (!doc)
        return ui::FALSE;
    pCmdUI->Enable(AnySelected(GetAnalysisListBar(), [&](const CDataDescriptor& key) {
        return KindOf(*doc, key) == VEXA::PELT::eZoltSegmentSpectrum;
    }));
    return ui::TRUE;
}

// Copies the PSD limits of each root spectrum to its child spectra. A root holding 900 and 100
// gives both values to each child that has segment parameters. Roots or children without that
// interface are skipped, and roots itself must not be null.
void CDocCommandZOLTChangeParameters::SetPSDHighLow(const CPELTPtr<IAnalysis>& analysis,
                                                    const CPELTPtr<ISpectrumCollection>& roots) const {
    for (uint32_t i = 0; i < roots->GetSize(); ++i) {
        const CPELTPtr<ISpectrum>& root = roots->GetItem(i);
        const CPELTPtr<VEXA::PELT::IZOLTSegmentParameter> limits(root);
        if (!limits)
            continue;
        CPELTPtr<ISpectrumCollection> children;
        analysis->GetChildSpectra(root, true, children);
        // The collection may still be null after the call, which is treated as a root without
        // children.
        for (uint32_t k = 0; children && k < children->GetSize(); ++k) {
            const CPELTPtr<VEXA::PELT::IZOLTSegmentParameter> child(children->GetItem(k));
            if (!child)
                continue;
            child->SetPSDHigh(limits->GetPSDHigh());
            child->SetPSDLow(limits->GetPSDLow());
        }
    }
}

// Covers the whole analysis, not just the roots, but touches only spectra that offer MS/MS
// parameters.
void CDocCommandZOLTChangeParameters::SetParentMass(const CPELTPtr<IAnalysis>& analysis, double mass) const {
    for (uint32_t i = 0; i < analysis->GetSize(); ++i)
        if (const CPELTPtr<VEXA::PELT::IMSMSParameter> fragment{analysis->GetItem(i)})
            fragment->SetParentMass(mass);
}

// False means that the calibration call reported no success, which the caller turns into a
// message. An empty path returns true without calibrating, so removing the file name raises no
// message.
bool CDocCommandZOLTChangeParameters::RecalibrateSpectra(const CPELTPtr<IPKAnalysis>& analysis,
                                                         const std::string& path) const {
    if (path.empty())
        return true;
    ui::CWaitCursor wait;
    return s_CalibrateWithFile(*analysis.Get(), path);
}

ui::BOOL CDocCommandZOLTChangeParameters::ExecuteCommand() {
    CQuantviewDoc* doc = GetDocument();
    if (!doc)
        return ui::FALSE;
    const CDataDescriptorArray keys = SelectedAnalyses(GetAnalysisListBar());
    EXCEPTION::CallGuarded("CDerivedDocCommands::CDocCommandZOLTChangeParameters::ExecuteCommand", [&] {
        for (int i = 0; i < keys.GetSize(); ++i) {
            if (KindOf(*doc, keys[i]) != VEXA::PELT::eZoltSegmentSpectrum)
                continue;
            const CQuantviewDoc::AnalysisPtr analysis = doc->GetAnalysis(keys[i]);
            CPELTPtr<ISpectrumCollection> roots;
            analysis->GetRootSpectra(roots);
            // The dialog gets the same root collection that SetPSDHighLow reads afterwards, so the
            // limits passed to the children are those the roots hold once the dialog has closed.
            CDlgZoltParameters dialog(roots, ui::AfxGetMainWnd());
            if (s_ShowDialog(dialog) != ui::IDOK)
                continue; // this analysis is left alone
            // Created after the dialog has closed, so the user does not work in it under a wait
            // cursor.
            ui::CWaitCursor wait;
            SetPSDHighLow(analysis, roots);
            // Written only on a real change; otherwise the spectra keep the parent masses they
            // have, even where these differ from one another.
            if (dialog.ParentMassChanged())
                SetParentMass(analysis, dialog.m_dParentMass);
            // A file that recalibrated no spectrum is said so rather than passing for done.
            if (dialog.m_bCalibrationFileChanged &&
                !RecalibrateSpectra(CPELTPtr<IPKAnalysis>(analysis), dialog.m_strCalibrationFile))
                ui::AfxMessageBox(platform::crt::Format(LoadQuantviewString(IDS_NOTHING_RECALIBRATED).c_str(),
                                                        dialog.m_strCalibrationFile, doc->GetAnalysisText(analysis)),
                                  ui::MB_OK | ui::MB_ICONEXCLAMATION);
            // Done last, so the display is updated once per analysis with all of its changes; a
            // cancelled dialog skips it.
            doc->UpdateDisplay(analysis);
        }
    });
    return ui::TRUE;
}

} // namespace VEXA::PEAKORA::CDerivedDocCommands
