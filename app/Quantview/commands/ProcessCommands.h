#pragma once
// The bodies of the mass list and processing commands: smoothing, baseline subtraction
// and peak finding of the selected spectra, clearing their peak lists, marking their
// background peaks from a mass control list, and undoing all processing of the selected
// analyses. The command objects call them with the document (null before there is one);
// each answers whether it handled the command.

#include "app/Quantview/commands/CommandFramework.h"
#include "app/Quantview/document/QuantviewDoc.h"

#include "platform/ui/Window.h"

#include <functional>
#include <string>

namespace VEXA::PEAKORA::ProcessCommands {

// The enabling rules (false without a document).
bool IsAnySpectrumSelected(CQuantviewDoc* doc);
bool IsAnySelectedPeakListFilled(CQuantviewDoc* doc);
bool IsAnySelectedAnalysisProcessed(CQuantviewDoc* doc);
// An analysis with a spectrum derived from another or with a peak.
bool IsAnalysisProcessed(const VEXA::PELT::CPELTPtr<VEXA::PELT::IAnalysis>& analysis);

// Every selected spectrum with the range marked for it in its view; the tree then
// selects the resulting spectra when they differ from the selected ones.
bool ProcessSpectrum(CQuantviewDoc* doc, const CQuantviewDoc::eSpectrumOperation& operation);
bool ClearMassList(CQuantviewDoc* doc);
bool FilterBackgroundPeaks(CQuantviewDoc* doc);
bool UndoAll(CQuantviewDoc* doc);

// How the background filter asks for the mass control list file (the open-file
// dialog by default); empty: cancelled.
extern std::function<std::string()> s_ChooseMassControlList;

} // namespace VEXA::PEAKORA::ProcessCommands

namespace VEXA::PEAKORA::CDerivedDocCommands {

// Base of the three single-spectrum operations.
class CDocCommandProcessSpectrum : public CDocumentCommand {
public:
    platform::ui::BOOL UpdateGUI(platform::ui::CCmdUI* pCmdUI) override = 0;

protected:
    platform::ui::BOOL ProcessSpectrum(const CQuantviewDoc::eSpectrumOperation& operation);
    // Enabled when a spectrum is selected; FALSE (not decided) without a document.
    platform::ui::BOOL UpdateAnySpectrum(platform::ui::CCmdUI* pCmdUI);
};

class CDocCommandProcSmoothMS : public CDocCommandProcessSpectrum {
    PK_COMMAND_CLASS(CDocCommandProcSmoothMS, ProcSmoothMS)
public:
    platform::ui::BOOL ExecuteCommand() override;
    platform::ui::BOOL UpdateGUI(platform::ui::CCmdUI* pCmdUI) override;
};

class CDocCommandProcBaselSubMS : public CDocCommandProcessSpectrum {
    PK_COMMAND_CLASS(CDocCommandProcBaselSubMS, ProcBaselSubMS)
public:
    platform::ui::BOOL ExecuteCommand() override;
    platform::ui::BOOL UpdateGUI(platform::ui::CCmdUI* pCmdUI) override;
};

class CDocCommandMassListFind : public CDocCommandProcessSpectrum {
    PK_COMMAND_CLASS(CDocCommandMassListFind, MassListFind)
public:
    platform::ui::BOOL ExecuteCommand() override;
    platform::ui::BOOL UpdateGUI(platform::ui::CCmdUI* pCmdUI) override;
};

class CDocCommandMassListClear : public CDocumentCommand {
    PK_COMMAND_CLASS(CDocCommandMassListClear, MassListClear)
public:
    platform::ui::BOOL ExecuteCommand() override;
    platform::ui::BOOL UpdateGUI(platform::ui::CCmdUI* pCmdUI) override;
};

class CDocCommandMassListFilterBackgroundPeaks : public CDocumentCommand {
    PK_COMMAND_CLASS(CDocCommandMassListFilterBackgroundPeaks, MassListFilterBackgroundPeaks)
public:
    platform::ui::BOOL ExecuteCommand() override;
    platform::ui::BOOL UpdateGUI(platform::ui::CCmdUI* pCmdUI) override;
};

class CDocCommandProcUndoAll : public CDocumentCommand {
    PK_COMMAND_CLASS(CDocCommandProcUndoAll, ProcUndoAll)
public:
    platform::ui::BOOL ExecuteCommand() override;
    platform::ui::BOOL UpdateGUI(platform::ui::CCmdUI* pCmdUI) override;
};

} // namespace VEXA::PEAKORA::CDerivedDocCommands
