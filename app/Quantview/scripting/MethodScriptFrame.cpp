/*
 * Ties a script editor to the method of one analysis: the text is loaded from the method on
 * binding and, when it was changed, goes back with CR LF line ends. The frame passes binding and
 * write-back on to its edit view, then renews the engine's extensions so that scripts see the new
 * analysis's object. OnCreate has to succeed first, as it fetches the application object from
 * which AddExtensions gets that object. The view's analysis pointer is the one record of the
 * binding; the frame reads it there.
 */
#include "app/Quantview/scripting/MethodScriptFrame.h"

#include "app/Quantview/automation/AutoAnalysis.h"
#include "app/Quantview/document/QuantviewDoc.h"
#include "app/Quantview/program/QuantviewStrings.h"
#include "app/Quantview/scripting/MethodScriptEngine.h"

#include "interfaces/PeakoraAnalysis.h"
#include "platform/crt/Format.h"

#include <cstring>

namespace VEXA::PEAKORA {

namespace ui = platform::ui;
using VEXA::PELT::CPELTPtr;

IMPLEMENT_DYNCREATE(CMethodScriptEdit, ::VEXA::PEAKORA::CScriptEdit)
IMPLEMENT_DYNAMIC(CMethodScriptFrame, ::VEXA::PEAKORA::CScriptFrame)

namespace {

// The word the engine's own about box would answer to: the program offers none.
constexpr const char* kBlockedKeyword = "AboutWinWrapBasic";

// Cuts after the last separator of either kind: "C:\data\run.m" has it at 7, which leaves "run.m".
// A path without one comes back whole.
std::string FileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

// ---------------------------------------------------------------- the edit view

CMethodScriptEdit::CMethodScriptEdit() = default;

bool CMethodScriptEdit::SetAnalysis(const CPELTPtr<IPKAnalysis>& analysis) {
    if (analysis.Get() != m_pAnalysis.Get()) {
        // Has to come before the pointer changes: the text on screen still belongs to the old
        // analysis's method. Binding the same analysis again skips this and reloads the text from
        // the method.
        UpdateAnalysis(m_pAnalysis);
        m_pAnalysis = analysis;
    }
    const CPELTPtr<IMethod> method = m_pAnalysis ? m_pAnalysis->GetMethod() : CPELTPtr<IMethod>();
    if (!m_pAnalysis) {
        SetText("");
    } else {
        const std::string script = method ? method->GetScript() : std::string();
        if (script.empty()) {
            SetText(kEmptyScript);
            SetCaretPos(2, 1); // after the tab of the second line
        } else {
            SetText(script);
        }
        // Set after the text, so that the flag ends as the method's own whatever SetText did to
        // it.
        SetModified(method && method->IsMethodScriptModified());
    }
    OnScriptChange();
    return true;
}

bool CMethodScriptEdit::UpdateAnalysis(const CPELTPtr<IPKAnalysis>& analysis) {
    if (analysis.Get() != m_pAnalysis.Get())
        return false;
    const CPELTPtr<IMethod> method = m_pAnalysis ? m_pAnalysis->GetMethod() : CPELTPtr<IMethod>();
    if (method && IsModified()) {
        // Compared in the stored form, so that "a\nb" in the editor equals "a\r\nb" in the method
        // and line ends alone cause no write.
        const std::string text = WithCrLf(GetText());
        if (text != method->GetScript())
            method->SetScript(text);
    }
    return true;
}

void CMethodScriptEdit::OnScriptChange() {
    const CPELTPtr<IMethod> method = m_pAnalysis ? m_pAnalysis->GetMethod() : CPELTPtr<IMethod>();
    // The cheap tests come first: once the method is marked, further typing no longer converts and
    // compares the whole text. Nothing here takes the mark back when the old text is restored.
    if (method && IsModified() && !method->IsMethodScriptModified() &&
        WithCrLf(GetText()) != method->GetScript())
        method->SetMethodScriptModified();
    CScriptEdit::OnScriptChange();
}

void CMethodScriptEdit::OnScriptEnd() {
    CScriptEdit::OnScriptEnd();
}

void CMethodScriptEdit::OnScriptCaptionQuery(std::string& caption) {
    // Without an analysis the caption stays as the caller passed it.
    if (!m_pAnalysis)
        return;
    const CPELTPtr<IMethod>& method = m_pAnalysis->GetMethod();
    std::string title;
    if (const auto& meta = m_pAnalysis->GetMetaData())
        meta->GetTitle(title);
    caption = platform::crt::Format(
        "%s [%s]", FileNameOf(method ? method->GetFilePath() : std::string()).c_str(),
        title.c_str());
}

// ---------------------------------------------------------------- the frame

CMethodScriptFrame::CMethodScriptFrame(const platform::framework::CRuntimeClass* editClass)
    : CScriptFrame(editClass) {}

CMethodScriptFrame::~CMethodScriptFrame() = default;

CMethodScriptEdit* CMethodScriptFrame::GetMethodScriptEdit() const {
    // Null when the frame was constructed with an edit class that is not a CMethodScriptEdit; the
    // callers test for it.
    return dynamic_cast<CMethodScriptEdit*>(GetScriptEdit());
}

CPELTPtr<IPKAnalysis> CMethodScriptFrame::GetAnalysis() const {
    CMethodScriptEdit* edit = GetMethodScriptEdit();
    return edit ? edit->GetAnalysis() : CPELTPtr<IPKAnalysis>();
}

void CMethodScriptFrame::SetAnalysis(const CPELTPtr<IPKAnalysis>& analysis) {
    CMethodScriptEdit* edit = GetMethodScriptEdit();
    if (edit && edit->SetAnalysis(analysis)) {
        // The engine still has the previous analysis's object as default object, so the extensions
        // are taken out before the new ones go in.
        RemoveExtensions();
        AddExtensions();
    }
}

void CMethodScriptFrame::UpdateAnalysis(const CPELTPtr<IPKAnalysis>& analysis) {
    if (CMethodScriptEdit* edit = GetMethodScriptEdit())
        edit->UpdateAnalysis(analysis);
}

int CMethodScriptFrame::OnCreate(ui::CREATESTRUCT* cs) {
    if (CScriptFrame::OnCreate(cs) == -1)
        return -1;
    CMethodScriptEdit* edit = GetMethodScriptEdit();
    if (!edit)
        return -1;
    auto& options = edit->Editor().GetOptions();
    options.fileTools = false;
    options.severalSheets = false;
    edit->ApplyOptions();
    edit->SetCaption(LoadQuantviewString(kCaption));
    edit->Editor().SetBlockedKeywords({kBlockedKeyword});
    m_pApplication = MethodScriptApplication();
    if (!m_pApplication)
        return -1;
    OnScriptEditChange();
    return 0;
}

ui::BOOL CMethodScriptFrame::AddExtensions() {
    CMethodScriptEdit* edit = GetMethodScriptEdit();
    // Without a bound analysis or an application object the base's extensions are still added.
    if (edit && edit->GetAnalysis() && m_pApplication)
        if (CSIAnalysis* object = m_pApplication->GetAnalysisObject(
                CQuantviewDoc::AnalysisPtr(edit->GetAnalysis()))) {
            edit->AddExtension(std::string(), object->GetDispatch());
            edit->Editor().SetObjectMembers(MemberNames(Peakora::AnalysisDescription()));
        }
    return CScriptFrame::AddExtensions();
}

void CMethodScriptFrame::RunScript() {
    if (!IsRunning() && !IsPaused())
        CScriptFrame::RunScript();
}

void CMethodScriptFrame::OnScriptEditBegin() {
    // Passing the view's own analysis makes the identity test in UpdateAnalysis hold, so the
    // method has the current text before the base goes on.
    UpdateAnalysis(GetAnalysis());
    CScriptFrame::OnScriptEditBegin();
}

void CMethodScriptFrame::OnScriptEditEnd() {
    CScriptFrame::OnScriptEditEnd();
}

} // namespace VEXA::PEAKORA
