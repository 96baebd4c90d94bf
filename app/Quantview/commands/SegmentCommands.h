#pragma once
// The commands of the ZOLT menu over the selected fragment-segment analyses: paste their
// segments into one fragment analysis, delete the segment spectra again, and change the
// segments' parent mass, limits and calibration file. Each command reports its own
// failures with its own context text and ends there; analyses handled before stay
// handled.

#include "app/Quantview/commands/CommandFramework.h"

#include <cstdint>
#include <functional>
#include <string>

namespace VEXA::PELT {
class IAnalysis;
class ISpectrumCollection;
template <class T> class CPELTPtr;
} // namespace VEXA::PELT

namespace VEXA::PEAKORA {
class CDlgZoltParameters;
class IPKAnalysis;
} // namespace VEXA::PEAKORA

namespace VEXA::PEAKORA::CDerivedDocCommands {

class CDocCommandZOLTPasteSegments : public CDocumentCommand {
    PK_COMMAND_CLASS(CDocCommandZOLTPasteSegments, ZOLTPasteSegments)
public:
    platform::ui::BOOL ExecuteCommand() override;
    platform::ui::BOOL UpdateGUI(platform::ui::CCmdUI* pCmdUI) override;
};

class CDocCommandZOLTDeleteSegments : public CDocumentCommand {
    PK_COMMAND_CLASS(CDocCommandZOLTDeleteSegments, ZOLTDeleteSegments)
public:
    platform::ui::BOOL ExecuteCommand() override;
    platform::ui::BOOL UpdateGUI(platform::ui::CCmdUI* pCmdUI) override;
};

class CDocCommandZOLTChangeParameters : public CDocumentCommand {
    PK_COMMAND_CLASS(CDocCommandZOLTChangeParameters, ZOLTChangeParameters)
public:
    platform::ui::BOOL ExecuteCommand() override;
    platform::ui::BOOL UpdateGUI(platform::ui::CCmdUI* pCmdUI) override;

    // How the parameter dialog is shown (modal by default); tests answer it.
    static std::function<intptr_t(CDlgZoltParameters& dialog)> s_ShowDialog;
    // How the chosen calibration file is applied (the analysis's own file calibration by
    // default); true when at least one spectrum was recalibrated.
    static std::function<bool(IPKAnalysis& analysis, const std::string& path)> s_CalibrateWithFile;

private:
    void SetPSDHighLow(const VEXA::PELT::CPELTPtr<VEXA::PELT::IAnalysis>& analysis,
                       const VEXA::PELT::CPELTPtr<VEXA::PELT::ISpectrumCollection>& roots) const;
    void SetParentMass(const VEXA::PELT::CPELTPtr<VEXA::PELT::IAnalysis>& analysis,
                       double mass) const;
    // False when the file recalibrated no spectrum of the analysis.
    bool RecalibrateSpectra(const VEXA::PELT::CPELTPtr<IPKAnalysis>& analysis,
                            const std::string& path) const;
};

} // namespace VEXA::PEAKORA::CDerivedDocCommands
