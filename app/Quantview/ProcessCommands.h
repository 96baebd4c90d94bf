#pragma once
// The bodies of the mass list and processing commands: smoothing, baseline subtraction
// and peak finding of the selected spectra, clearing their peak lists, marking their
// background peaks from a mass control list, and undoing all processing of the selected
// analyses. The command objects call them with the document (null before there is one);
// each answers whether it handled the command.

#include "app/Quantview/QuantviewDoc.h"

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
