/*
 * Carries out the commands that read, save, run and edit the methods of the analyses selected in
 * the tree. Opening parses a file once and copies its name, path and XML into each selected
 * analysis's existing method object. Both save commands end in MethodSave, which either writes
 * straight to the known file or first asks for another one. The script and parameter commands hand
 * the document's selected analysis to a dialog or editor, and the parameter commands redraw the
 * profile data afterwards. A missing document makes a command return FALSE, an empty selection or
 * a cancelled dialog is no error, and failures leave as CPKException.
 */
#include "app/Quantview/commands/MethodCommands.h"

#include "app/Quantview/automation/AutoApplication.h"
#include "app/Quantview/dialogs/MethodDialogs.h"
#include "app/Quantview/document/QuantviewDoc.h"
#include "app/Quantview/frame/QuantviewFrame.h"
#include "app/Quantview/program/QuantviewStrings.h"
#include "app/Quantview/scripting/DlgMethodScriptWrapper.h"
#include "app/Quantview/views/AnalysisListBar.h"

#include "analysis/AnalysisCore/PKAnalysis.h"
#include "analysis/QVMethodParams/ProcessingMethod/MethodFile.h"
#include "app/PKMethodEditor/MethodEditorEntry.h"
#include "app/support/RegistryIO.h"
#include "app/support/exception/ExceptionHandling.h"
#include "foundation/KivGeneric/FileSpec.h"
#include "platform/crt/Format.h"
#include "platform/fs/FileSystem.h"
#include "platform/ui/Application.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/MessageBox.h"

#include <strings.h>

namespace VEXA::PEAKORA::CDerivedDocCommands {

namespace ui = platform::ui;
using VEXA::PELT::CPELTPtr;
using VEXA::PELT::IAnalysis;
using VEXA::PELT::IModified;

namespace {

constexpr const char* kSourceFile = "MethodCommands.cpp";
// The header lists these four codes with their meaning, so a change here must be made there too.
constexpr int32_t kInvalidObject = PKMessageCode(0xC82000B4);
constexpr int32_t kMethodNotLoaded = PKMessageCode(0xC8200046);
constexpr int32_t kInvalidAnalysisCount = PKMessageCode(0xC820007E);
constexpr int32_t kMethodNotSaved = PKMessageCode(0xC820007C);
constexpr uint32_t kMethodFilter = 4595;
constexpr uint32_t kOpenTitle = 4531, kSaveAsTitle = 4532;
// Both texts are format strings: 4014 takes the chosen path, 4015 the path and then the analysis
// name.
constexpr uint32_t kReadOnlyMethod = 4014, kOverwriteMethod = 4015;
constexpr uint32_t kModifiedMark = 4505, kUnknown = 4521;
constexpr const char* kAnalysisMethodFile = "Analysis.PKmethod";

// Ignores case, so "C:\m\a.x" and "c:\M\A.X" count as one file. Only the spelling is compared: a
// relative and a full path to the same file count as different.
bool SameText(const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

// The metadata name, or "unknown" without metadata.
std::string AnalysisName(const CPELTPtr<IAnalysis>& analysis) {
    // The fallback covers a missing analysis or missing metadata. Metadata that gives an empty
    // name yields an empty string, not "unknown".
    std::string name;
    if (analysis && analysis->GetMetaData()) {
        analysis->GetMetaData()->GetName(name);
        return name;
    }
    return LoadQuantviewString(kUnknown);
}

// A method that yields no IModified counts as unmodified: Save stays disabled for it and the
// editor title gets no mark.
bool IsModifiedObject(const CPELTPtr<IMethod>& method) {
    const CPELTPtr<IModified> modified(method);
    return modified && modified->IsModified();
}

// The file exists and its read-only attribute is set.
bool IsReadOnlyFile(const std::string& path) {
    platform::fs::FileInfo info;
    return platform::fs::Stat(path, &info) == platform::fs::StatOutcome::Exists && info.isRegular &&
           info.readOnly;
}

// The trailing backslash is kept: "C:\m\a.x" gives "C:\m\". A path without a backslash gives an
// empty string; a forward slash is not taken as a separator.
std::string FolderOf(const std::string& path) {
    const size_t cut = path.find_last_of('\\');
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

void ShowMethodName(const std::string& name) {
    if (IQuantviewFrame* frame = GetQuantviewFrame())
        frame->SetStatusBarMethodName(name);
}

// Shared by the UpdateGUI methods below; without a tree the answer is false, so their items are
// disabled.
bool OnlyOneAnalysisSelected(CAnalysisListBar* tree) {
    return tree && tree->IsOnlyOneAnalysisSelected(false);
}

} // namespace

// ---------------------------------------------------------------- open

ui::BOOL CDocCommandMethodOpen::ExecuteCommand() {
    CQuantviewDoc* doc = GetDocument();
    if (!doc)
        return ui::FALSE;
    CDataDescriptorArray keys;
    // Nothing selected returns TRUE, like a cancelled dialog; FALSE is kept for a missing
    // document. The access to keys[0] below relies on this call returning false for an empty
    // selection.
    if (!GetSelectedAnalyses(keys))
        return ui::TRUE;
    const CPELTPtr<IPKAnalysis> first(doc->GetAnalysis(keys[0]));
    if (!first)
        throw CPKException(kInvalidObject, 3, "Analysis", kSourceFile, "", "", __LINE__);

    // The first selected analysis alone decides the default extension and the filter entry. The
    // others take the same file, whatever their spectrum kind.
    const VEXA::PELT::_ESpectrumType type = first->GetTypeOfSpectra();
    const std::string extension = CReadMethod::GetDefaultMethodExtension(type);
    const std::string filter = LoadQuantviewString(kMethodFilter);
    ui::CFileDialog dialog(ui::TRUE, extension.c_str(), nullptr,
                           ui::OFN_HIDEREADONLY | ui::OFN_FILEMUSTEXIST, filter.c_str(), nullptr);
    dialog.m_ofn.lpstrTitle = LoadQuantviewString(kOpenTitle);
    dialog.m_ofn.nFilterIndex = CDocCommandMethodSaveBase::GetFilterIndex(type);
    // The dialog starts in the folder of the last method opened; before the first successful open
    // there is none, and the default method path is used.
    const std::string last = CRegistryIO::GetLastOpendPeakoraMethodFullName();
    dialog.m_ofn.lpstrInitialDir =
        last.empty() ? CReadMethod::GetDefaultMethodPath() : FolderOf(last);
    if (dialog.DoModal() != ui::IDOK)
        return ui::TRUE;

    // Both forms are kept: the reader and the registry get the system form, the refusal below
    // names the native one.
    const std::string chosen = dialog.GetPathName();
    const std::string path = platform::fs::ToSystem(chosen);
    CPELTPtr<IMethod> read;
    // The file is read before any analysis is touched, so a file that cannot be read leaves every
    // method as it was. A call that succeeds but gives no method object is refused as well.
    if (!CReadMethod::FromFile(path, read) || !read)
        throw CPKException(kMethodNotLoaded, 3, chosen, "", "", "", "");
    // Stored only after a successful read, so a refused file does not change where the next dialog
    // starts.
    CRegistryIO::SetLastOpendPeakoraMethodFullName(path);

    // Each analysis keeps its own method object (the views, the editor and the
    // document's observer hold it) and takes over the content.
    const std::string xml = read->GetXML();
    for (const CDataDescriptor& key : keys) {
        // An analysis that is gone or has no method is passed over without a message; the
        // remaining ones still take over the content.
        const CPELTPtr<IPKAnalysis> analysis(doc->GetAnalysis(key));
        if (!analysis || !analysis->GetMethod())
            continue;
        const CPELTPtr<IMethod>& own = analysis->GetMethod();
        own->SetName(read->GetName());
        own->SetFilePath(read->GetFilePath());
        own->SetXML(xml);
        ShowMethodName(read->GetName());
    }
    // One redraw after the loop serves all changed analyses.
    doc->RedrawProfileData();
    // With several analyses changed, no single one could stand for the title, so it is left alone.
    if (keys.GetSize() == 1)
        doc->SetTitle(CPELTPtr<IPKAnalysis>(doc->GetAnalysis(keys[0])));
    return ui::TRUE;
}

ui::BOOL CDocCommandMethodOpen::UpdateGUI(ui::CCmdUI* pCmdUI) {
    CAnalysisListBar* tree = GetAnalysisListBar();
    // One selected analysis or more is enough here, unlike the other commands, which need exactly
    // one.
    pCmdUI->Enable(tree && tree->IsAnyAnalysisSelected(false));
    return ui::TRUE;
}

// ---------------------------------------------------------------- save

int CDocCommandMethodSaveBase::GetFilterIndex(VEXA::PELT::_ESpectrumType type) {
    // The numbers count from 1, as nFilterIndex does, and are tied to the order of the entries in
    // string 4595: moving an entry there needs the same change here.
    switch (type) {
    case VEXA::PELT::eMSSpectrum:
        return 1;
    case VEXA::PELT::eZoltSegmentSpectrum:
        return 2;
    case VEXA::PELT::eZoltSpectrum:
        return 3;
    case VEXA::PELT::eVrekSpectrum:
        return 4;
    default:
        return 0;
    }
}

void CDocCommandMethodSaveBase::MethodSave(bool saveAs) {
    CQuantviewDoc* doc = GetDocument();
    CAnalysisListBar* tree = GetAnalysisListBar();
    CDataDescriptorArray keys;
    // Checked again at execution, so the command does not depend on the menu item's state: no
    // analysis and two analyses are both refused here.
    if (!doc || !tree || !tree->GetAllSelectedAnalyses(keys) || keys.GetSize() != 1)
        throw CPKException(kInvalidAnalysisCount, 3, "", "", "", "", "");
    const CPELTPtr<IPKAnalysis> analysis(doc->GetAnalysis(keys[0]));
    if (!analysis || !analysis->GetMethod())
        throw CPKException(kMethodNotSaved, 3, "", "", "", "", "");
    const CPELTPtr<IMethod>& method = analysis->GetMethod();

    std::string path = method->GetFilePath();
    // For a method at "C:\m\a.x", a plain save writes at once if the file is writable or no longer
    // exists, and goes to the dialog if it is read-only. An empty path skips this block and
    // reaches the dialog even with saveAs false.
    if (!path.empty()) {
        if (IsReadOnlyFile(path))
            saveAs = true;
        else if (!saveAs) {
            CWriteMethod::ToFileAsXML(method);
            return;
        }
    }
    const VEXA::PELT::_ESpectrumType type = analysis->GetTypeOfSpectra();
    // path goes in as the current file and comes back as the new one. A cancelled dialog leaves
    // the method and its path unchanged.
    if (!ShowMethodSaveAsDialog(path, AnalysisName(CPELTPtr<IAnalysis>(analysis)),
                                CReadMethod::GetDefaultMethodExtension(type), GetFilterIndex(type)))
        return;
    // The path must be set before the write, because ToFileAsXML is given the method alone and no
    // target of its own.
    method->SetFilePath(path);
    ShowMethodName(method->GetName());
    CWriteMethod::ToFileAsXML(method);
}

bool CDocCommandMethodSaveBase::ShowMethodSaveAsDialog(std::string& path,
                                                       const std::string& analysisName,
                                                       const std::string& extension,
                                                       int filterIndex) {
    // The method's current file, needed for the overwrite test below: choosing that file again
    // asks no question.
    const std::string entry = path;
    // The method file inside an analysis folder has no name worth proposing.
    const KIV::GENERIC::CFileSpec spec(path);
    const std::string proposed =
        SameText(spec.GetFilenameExtension(), kAnalysisMethodFile) ? "" : spec.GetFilename();
    const std::string filter = LoadQuantviewString(kMethodFilter);
    const std::string title = LoadQuantviewString(kSaveAsTitle);
    // Each round builds a fresh dialog with the original proposal, not the name just refused. The
    // loop ends by a cancel, which leaves path untouched, or by an accepted choice, the only place
    // where path is written.
    for (;;) {
        ui::CFileDialog dialog(ui::FALSE, extension.c_str(),
                               proposed.empty() ? nullptr : proposed.c_str(),
                               ui::OFN_HIDEREADONLY | ui::OFN_EXPLORER, filter.c_str(), nullptr);
        dialog.m_ofn.lpstrTitle = title;
        dialog.m_ofn.nFilterIndex = filterIndex;
        dialog.m_ofn.lpstrInitialDir = CRegistryIO::GetPKDefaultMethodPath();
        if (dialog.DoModal() != ui::IDOK)
            return false;
        const std::string chosen = dialog.GetPathName();
        const std::string candidate = platform::fs::ToSystem(chosen);
        // This test comes before the overwrite question, so the user is not asked about a file
        // that would then be refused. A name that does not exist yet passes, since only an
        // existing file counts as read-only.
        if (IsReadOnlyFile(candidate)) {
            ui::AfxMessageBox(platform::crt::Format(LoadQuantviewString(kReadOnlyMethod), chosen),
                              ui::MB_OK | ui::MB_ICONEXCLAMATION);
            continue;
        }
        // With "C:\m\a.x" as the current file, choosing it again or a new name goes straight
        // through, while an existing "C:\m\b.x" brings the question. Any answer but Yes opens the
        // dialog again.
        if (platform::fs::IsFile(candidate) && !SameText(candidate, entry) &&
            ui::AfxMessageBox(
                platform::crt::Format(LoadQuantviewString(kOverwriteMethod), chosen, analysisName),
                ui::MB_YESNO | ui::MB_ICONEXCLAMATION) != ui::IDYES)
            continue;
        path = candidate;
        return true;
    }
}

ui::BOOL CDocCommandMethodSave::ExecuteCommand() {
    if (!GetDocument())
        return ui::FALSE;
    MethodSave(false);
    return ui::TRUE;
}

ui::BOOL CDocCommandMethodSave::UpdateGUI(ui::CCmdUI* pCmdUI) {
    CQuantviewDoc* doc = GetDocument();
    if (!doc)
        return ui::FALSE;
    CAnalysisListBar* tree = GetAnalysisListBar();
    bool enable = false;
    CDataDescriptorArray keys;
    // Save needs exactly one selected analysis whose method is modified. The key is read only
    // after both tree calls succeed, so keys[0] is not touched on an empty array.
    if (OnlyOneAnalysisSelected(tree) && tree->GetAllSelectedAnalyses(keys))
        if (const CPELTPtr<IPKAnalysis> analysis(doc->GetAnalysis(keys[0])); analysis)
            enable = IsModifiedObject(analysis->GetMethod());
    pCmdUI->Enable(enable);
    return ui::TRUE;
}

ui::BOOL CDocCommandMethodSaveAs::ExecuteCommand() {
    if (!GetDocument())
        return ui::FALSE;
    MethodSave(true);
    return ui::TRUE;
}

ui::BOOL CDocCommandMethodSaveAs::UpdateGUI(ui::CCmdUI* pCmdUI) {
    // The modified state is not asked for, so an unchanged method can also be written to another
    // file.
    pCmdUI->Enable(OnlyOneAnalysisSelected(GetAnalysisListBar()));
    return ui::TRUE;
}

// ---------------------------------------------------------------- script

namespace {

// The run dialog of the selected analysis's script, in run or editor mode; FALSE without a
// selected analysis.
ui::BOOL ShowScriptDialog(CQuantviewDoc& doc, bool edit) {
    const CPELTPtr<IPKAnalysis> analysis(doc.GetSelectedAnalysis());
    if (!analysis)
        return ui::FALSE;
    // The dialog lives on the stack and holds the document's address, which is enough because
    // DoModal returns only when it has closed. Its result is not used: a cancelled dialog also
    // gives TRUE.
    CDlgMethodScriptWrapper dialog(edit, analysis, &doc, ui::AfxGetMainWnd());
    dialog.DoModal();
    return ui::TRUE;
}

} // namespace

ui::BOOL CDocCommandMethodRun::ExecuteCommand() {
    CQuantviewDoc* doc = GetDocument();
    if (!doc)
        return ui::FALSE;
    // Cleared however the run ends, a failure too.
    struct Running {
        bool& flag;
        explicit Running(bool& f) : flag(f) { flag = true; }
        ~Running() { flag = false; }
    } running(m_bRunning);
    // The guard is destroyed after this call has returned or thrown, so the flag is set for as
    // long as the dialog is open and UpdateGUI can show the check mark.
    return ShowScriptDialog(*doc, false);
}

ui::BOOL CDocCommandMethodRun::UpdateGUI(ui::CCmdUI* pCmdUI) {
    pCmdUI->Enable(OnlyOneAnalysisSelected(GetAnalysisListBar()));
    pCmdUI->SetCheck(m_bRunning ? 1 : 0);
    return ui::TRUE;
}

ui::BOOL CDocCommandMethodScript::ExecuteCommand() {
    CQuantviewDoc* doc = GetDocument();
    if (!doc)
        return ui::FALSE;
    return ShowScriptDialog(*doc, true);
}

ui::BOOL CDocCommandMethodScript::UpdateGUI(ui::CCmdUI* pCmdUI) {
    pCmdUI->Enable(OnlyOneAnalysisSelected(GetAnalysisListBar()));
    return ui::TRUE;
}

// ---------------------------------------------------------------- parameters

void CDocCommandMethodParamBase::EditQVMethodParameter(int page) {
    CQuantviewDoc* doc = GetDocument();
    if (!doc)
        return;
    const CPELTPtr<IPKAnalysis> analysis(doc->GetSelectedAnalysis());
    if (!analysis || !analysis->GetMethod())
        return;
    const CPELTPtr<IMethod> method = analysis->GetMethod();
    std::string title = method->GetName();
    // The mark shows the state at opening; the title is built once and does not follow changes
    // made in the editor.
    if (IsModifiedObject(method))
        title += LoadQuantviewString(kModifiedMark);
    const boost::shared_ptr<IPKTOFMethodParams> params = method->GetParams();

    // The document hears every change while the editor is open, and stops hearing
    // however the editor ends.
    const auto* subject = dynamic_cast<const CSubject*>(params.get());
    // Parameters that are no CSubject give a null subject; the editor then opens without the
    // document listening, and nothing is detached. The guard is declared after params and so
    // destroyed before it, which keeps the subject alive until the detach is done.
    struct Listening {
        CQuantviewDoc* doc;
        const CSubject* subject;
        ~Listening() {
            if (subject)
                doc->DetachFromSubject(subject);
        }
    } listening{doc, subject};
    if (subject)
        doc->AttachToSubject(subject);

    Faultkeeper::IFaultkeeperPtr faultkeeper = EXCEPTION::GetFaultkeeper();
    QVMethodEditShowSheet(params, AnalysisName(CPELTPtr<IAnalysis>(analysis)), title, page, nullptr,
                          faultkeeper);
}

ui::BOOL CDocCommandMethodParameters::ExecuteCommand() {
    CQuantviewDoc* doc = GetDocument();
    if (!doc)
        return ui::FALSE;
    EditQVMethodParameter(0);
    // Redrawn after every return from the editor, even if nothing was changed.
    doc->RedrawProfileData();
    return ui::TRUE;
}

ui::BOOL CDocCommandMethodParameters::UpdateGUI(ui::CCmdUI* pCmdUI) {
    pCmdUI->Enable(OnlyOneAnalysisSelected(GetAnalysisListBar()));
    return ui::TRUE;
}

ui::BOOL CDocCommandMethodParamLayout::ExecuteCommand() {
    CQuantviewDoc* doc = GetDocument();
    if (!doc)
        return ui::FALSE;
    // The same editor as for the parameters, opened directly at the mass list layout; the number
    // is tied to the editor's page numbering.
    EditQVMethodParameter(3);
    doc->RedrawProfileData();
    return ui::TRUE;
}

ui::BOOL CDocCommandMethodParamLayout::UpdateGUI(ui::CCmdUI* pCmdUI) {
    pCmdUI->Enable(OnlyOneAnalysisSelected(GetAnalysisListBar()));
    return ui::TRUE;
}

// ---------------------------------------------------------------- default methods

ui::BOOL CDocCommandMethodDefault::ExecuteCommand() {
    // The document is only a condition here; the dialog is not given it, nor any selection.
    if (!GetDocument())
        return ui::FALSE;
    CDlgSelectDefaultMethod dialog(nullptr);
    dialog.DoModal();
    return ui::TRUE;
}

} // namespace VEXA::PEAKORA::CDerivedDocCommands
