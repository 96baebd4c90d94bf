#pragma once
// The method-script editor: a script frame (menu 3) bound to one analysis, showing the
// script of the analysis's method and writing it back. The script sees the analysis's
// automation object as its unnamed default object ("Spectra.Item(1).Process pkFindPeaks")
// and the program's type library.
//
// Binding shows the method's script; a method without one shows "Sub Main\r\n\t\r\nEnd Sub"
// with the caret after the tab. The editor's changed flag starts as the method's
// script-modified flag; a change that makes the text differ from the method's script marks
// the script modified. The text goes back into the method when a run begins, when the
// binding changes and when the owner asks (UpdateAnalysis), and only when the editor has
// it changed and it differs. The caption is "<method file> [<analysis title>]".

#include "app/Quantview/automation/AutoApplication.h"
#include "app/Quantview/scripting/ScriptFrame.h"

#include "analysis/AnalysisCore/PKAnalysis.h"
#include "platform/com/Unknown.h"

#include <string>

namespace VEXA::PEAKORA {

class CMethodScriptEdit : public CScriptEdit {
public:
    DECLARE_DYNCREATE(CMethodScriptEdit)
    // The text a method without script starts with.
    static constexpr const char* kEmptyScript = "Sub Main\r\n\t\r\nEnd Sub";

    CMethodScriptEdit();

    // Binds the analysis (null: none), writing the script of the one bound before back
    // first. Always true.
    bool SetAnalysis(const VEXA::PELT::CPELTPtr<IPKAnalysis>& analysis);
    const VEXA::PELT::CPELTPtr<IPKAnalysis>& GetAnalysis() const { return m_pAnalysis; }
    // Writes the text back into the method of the bound analysis; false when the given
    // analysis is not the bound one.
    bool UpdateAnalysis(const VEXA::PELT::CPELTPtr<IPKAnalysis>& analysis);

protected:
    void OnScriptChange() override;
    void OnScriptEnd() override;
    void OnScriptCaptionQuery(std::string& caption) override;

private:
    VEXA::PELT::CPELTPtr<IPKAnalysis> m_pAnalysis;
};

class CMethodScriptFrame : public CScriptFrame {
public:
    DECLARE_DYNAMIC(CMethodScriptFrame)
    static constexpr platform::ui::UINT kCaption = 4537; // "Method Script"

    explicit CMethodScriptFrame(
        const platform::framework::CRuntimeClass* editClass = RUNTIME_CLASS(CMethodScriptEdit));
    ~CMethodScriptFrame() override;

    CMethodScriptEdit* GetMethodScriptEdit() const;
    VEXA::PELT::CPELTPtr<IPKAnalysis> GetAnalysis() const;
    // Binds the analysis and gives the engine its object as default object.
    void SetAnalysis(const VEXA::PELT::CPELTPtr<IPKAnalysis>& analysis);
    void UpdateAnalysis(const VEXA::PELT::CPELTPtr<IPKAnalysis>& analysis);

    // Starts a run only when none runs or pauses.
    void RunScript() override;
    platform::ui::BOOL AddExtensions() override;
    void OnScriptEditBegin() override;
    void OnScriptEditEnd() override;

protected:
    int OnCreate(platform::ui::CREATESTRUCT* cs) override;

private:
    platform::com::ComPtr<CSIApplication> m_pApplication; // one reference
};

} // namespace VEXA::PEAKORA
