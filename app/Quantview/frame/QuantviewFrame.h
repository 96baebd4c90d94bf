#pragma once
// What the document of open analyses asks of the main frame and of its analysis tree.
// The main frame implements IQuantviewFrame and its tree bar IAnalysisListBar; the
// document finds them through the application's main window, so it works (doing only
// its own part) while no frame exists, as in a start by automation before the window.

#include "app/Quantview/document/DataDescriptor.h"

#include "analysis/objects/SpectrumCollection.h"

#include <string>

namespace VEXA::PEAKORA {

class IAnalysisListBar {
public:
    virtual ~IAnalysisListBar() = default;
    virtual void AddAnalysis(const VEXA::PELT::CPELTPtr<VEXA::PELT::IAnalysis>& analysis) = 0;
    virtual void DeleteAnalysis(uint32_t analysisPosition) = 0;
    virtual void UpdateAnalysis(const VEXA::PELT::CPELTPtr<VEXA::PELT::IAnalysis>& analysis,
                                bool redraw) = 0;
    virtual void ModifyAnalysis(const CDataDescriptor& key,
                                const VEXA::PELT::CPELTPtr<VEXA::PELT::IAnalysis>& analysis) = 0;
    virtual void ModifySpectrum(const CDataDescriptor& key,
                                const VEXA::PELT::CPELTPtr<VEXA::PELT::ISpectrum>& spectrum) = 0;
    virtual void SelectAnalysis(uint32_t analysisPosition) = 0;
    virtual void SelectData(unsigned flags, const CDataDescriptor& key) = 0;
    virtual void DeSelectCurrentSelection() = 0;
    virtual void SelectItems(const CDataDescriptorArray& keys) = 0;
    // Tells the document (SelectionChanged) about a change of the selection.
    virtual void SelectionChanged() = 0;
    virtual bool GetAllSelectedAnalyses(CDataDescriptorArray& out) = 0;
    virtual bool GetAllSelectedSpectra(CDataDescriptorArray& out, int filter) = 0;
    virtual bool GetAllAnalyses(CDataDescriptorArray& out) = 0;
    virtual bool IsEnabled(const CDataDescriptor& key) = 0;
};

class IQuantviewFrame {
public:
    virtual ~IQuantviewFrame() = default;
    virtual IAnalysisListBar* GetAnalysisListBar() = 0;
    // The bars of the tree and of the mass list shown when hidden; the profile tab window.
    virtual void ShowAnalysisBars() = 0;
    virtual void ShowProfileTabWnd(bool show) = 0;
    // The profile tab window redraws (nothing when it does not exist).
    virtual void UpdateProfileTabWnd() = 0;
    virtual bool GetRangeSelection(const CDataDescriptor& key, double& x1, double& x2, double& y1,
                                   double& y2) = 0;
    // The mass list window.
    virtual void MassListSelectionChanged() = 0;
    virtual void MassListUpdateTable() = 0;
    virtual void SetStatusBarMethodName(const std::string& name) = 0;
    virtual void SetStatusBarInfo(const std::string& text) = 0;
};

// The main frame when there is one that offers this interface.
IQuantviewFrame* GetQuantviewFrame();

} // namespace VEXA::PEAKORA
