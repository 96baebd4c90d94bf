/*
 * Opens, closes, saves and describes analyses on behalf of the File menu. Each command takes the
 * active document and, where it acts on a selection, the keys from the analysis tree; the document
 * then does the real work, and dialogs and message boxes are handled here. A missing document
 * makes ExecuteCommand answer FALSE, while a cancelled dialog or an empty selection counts as
 * handled. Apart from opening several files, where each path is guarded by itself, exceptions
 * leave the command and are reported by the command caller.
 */
#include "app/Quantview/commands/FileCommands.h"

#include "app/Quantview/dialogs/FileInfoSheet.h"
#include "app/Quantview/document/QuantviewDoc.h"
#include "app/Quantview/program/QuantviewApp.h"
#include "app/Quantview/program/QuantviewStrings.h"
#include "app/Quantview/views/AnalysisListBar.h"

#include "analysis/AnalysisCore/PKAnalysis.h"
#include "app/support/RegistryIO.h"
#include "app/support/exception/ExceptionHandling.h"
#include "app/support/ui/UiHelpers.h"
#include "foundation/KivGeneric/FileSpec.h"
#include "platform/crt/Format.h"
#include "platform/fs/FileSystem.h"
#include "platform/ui/Application.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/MessageBox.h"

#include <cctype>
#include <climits>

namespace VEXA::PEAKORA::CDerivedDocCommands {

namespace ui = platform::ui;
using VEXA::PELT::CPELTPtr;
using VEXA::PELT::IAnalysis;
using VEXA::PELT::IModified;
using VEXA::PELT::ISpectrum;
using AnalysisPtr = CPELTPtr<IAnalysis>;

namespace {

// Identifier of entry 0 of the recent-file list; 57618 therefore stands for index 2.
constexpr ui::UINT kFirstRecentFile = 57616;
// The code that the recent-file command catches and replaces with kRecentFileGone, which names the
// file.
constexpr int32_t kFileCannotBeOpened = PKMessageCode(0xC8200092);
constexpr int32_t kRecentFileGone = PKMessageCode(0xC8200093);

CQuantviewApp* QuantviewApp() {
    return dynamic_cast<CQuantviewApp*>(ui::AfxGetApp());
}

// An analysis without the modified interface counts as modified.
bool IsModifiedAnalysis(const AnalysisPtr& analysis) {
    // A null analysis fails the cast too and would count as modified, so the callers test the
    // pointer first.
    const auto* modified = dynamic_cast<const IModified*>(analysis.Get());
    return !modified || modified->IsModified();
}

// A null analysis, or one without the IPKAnalysis interface, counts as not writable.
bool IsWritableAnalysis(const AnalysisPtr& analysis) {
    const CPELTPtr<IPKAnalysis> domain(analysis);
    return domain && domain->IsWritable();
}

// The metadata name, or "unknown" without metadata.
std::string AnalysisName(const AnalysisPtr& analysis) {
    std::string name;
    if (analysis && analysis->GetMetaData()) {
        analysis->GetMetaData()->GetName(name);
        return name;
    }
    return LoadQuantviewString(4521);
}

// What a person reads of a stored path.
std::string Native(const std::string& path) {
    // Falls back to the stored text when it has no native form, so a message still names
    // something.
    return platform::fs::ToNative(path).value_or(path);
}

// "%s" texts of the string table with one insert.
std::string FormatString(uint32_t id, const std::string& insert) {
    return platform::crt::Format(LoadQuantviewString(id), insert);
}

// atoi: leading blanks, an optional sign, digits; 0 without digits. Saturates instead of
// overflowing.
int LeadingNumber(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    // Clamping after each digit keeps value at or below INT_MAX, so the next multiplication by ten
    // fits easily in a long long. " -12ab" gives -12, and a very long run of digits gives INT_MAX
    // or its negative.
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        value = std::min<long long>(value * 10 + (text[i] - '0'), INT_MAX);
    return static_cast<int>(negative ? -value : value);
}

} // namespace

// ---------------------------------------------------------------- open

ui::BOOL CDocCommandFileOpen::ExecuteCommand() {
    CQuantviewDoc* doc = GetDocument();
    if (!doc)
        return ui::FALSE;
    static constexpr const char* kContext =
        "CDerivedDocCommands::CDocCommandFileOpen::ExecuteCommand";
    const std::string filter = LoadQuantviewString(4529);
    ui::CFileDialog dialog(ui::TRUE, nullptr, "fid",
                           ui::OFN_HIDEREADONLY | ui::OFN_ALLOWMULTISELECT | ui::OFN_PATHMUSTEXIST |
                               ui::OFN_FILEMUSTEXIST | ui::OFN_LONGNAMES | ui::OFN_ENABLESIZING,
                           filter.c_str(), ui::AfxGetMainWnd());
    dialog.m_ofn.lpstrTitle = LoadQuantviewString(4528);
    dialog.m_ofn.lpstrInitialDir = CRegistryIO::GetLastOpendAnalysisDir();
    if (dialog.DoModal() != ui::IDOK)
        return ui::TRUE;
    const std::vector<std::string>& paths = dialog.GetPathNames();
    if (paths.empty())
        return ui::TRUE;
    // Remembers the folder of the first chosen file, with its closing backslash: "C:\data\s1\fid"
    // leaves "C:\data\s1\". Without a backslash, npos + 1 is 0 and an empty text is stored. This
    // happens before anything is opened, so the folder is kept even if opening fails.
    const std::string first = platform::fs::ToSystem(paths.front());
    CRegistryIO::SetLastOpendAnalysisDir(first.substr(0, first.find_last_of('\\') + 1));
    // Each path has its own handler: one that fails is reported and the others open.
    for (const std::string& path : paths)
        EXCEPTION::CallGuarded(kContext, [&] {
            // Lives inside the guarded call, so an exception destroys the wait cursor before the
            // failure is reported.
            ui::CWaitCursor wait;
            doc->OpenAnalysis(platform::fs::ToSystem(path));
        });
    return ui::TRUE;
}

// ---------------------------------------------------------------- close

ui::BOOL CDocCommandFileClose::ExecuteCommand() {
    CQuantviewDoc* doc = GetDocument();
    if (!doc)
        return ui::FALSE;
    CDataDescriptorArray keys;
    if (!GetSelectedAnalyses(keys))
        return ui::TRUE;
    doc->CloseAnalyses(keys);
    // Needs no null test: GetSelectedAnalyses answers false without the tree, so this point is
    // reached only with one.
    GetAnalysisListBar()->ResetOldSelections();
    return ui::TRUE;
}

ui::BOOL CDocCommandFileClose::UpdateGUI(ui::CCmdUI* pCmdUI) {
    CAnalysisListBar* tree = GetAnalysisListBar();
    pCmdUI->Enable(tree && tree->IsAnyAnalysisSelected(false));
    return ui::TRUE;
}

ui::BOOL CDocCommandFileCloseAll::ExecuteCommand() {
    CQuantviewDoc* doc = GetDocument();
    if (!doc)
        return ui::FALSE;
    // The title is set from an empty pointer before the analyses close, and also when the tree is
    // missing or holds none.
    doc->SetTitle(CPELTPtr<IPKAnalysis>());
    CDataDescriptorArray keys;
    if (CAnalysisListBar* tree = GetAnalysisListBar(); tree && tree->GetAllAnalyses(keys))
        doc->CloseAnalyses(keys);
    return ui::TRUE;
}

ui::BOOL CDocCommandFileCloseAll::UpdateGUI(ui::CCmdUI* pCmdUI) {
    CQuantviewDoc* doc = GetDocument();
    if (!doc)
        return ui::FALSE;
    // Takes the state from the document's own collection, not from the tree; a null collection
    // disables the item just as an empty one does.
    pCmdUI->Enable(doc->GetAnalyses() && doc->GetAnalyses()->GetSize() > 0);
    return ui::TRUE;
}

// ---------------------------------------------------------------- save

ui::BOOL CDocCommandFileSave::ExecuteCommand() {
    CQuantviewDoc* doc = GetDocument();
    if (!doc)
        return ui::FALSE;
    CAnalysisListBar* tree = GetAnalysisListBar();
    CDataDescriptorArray keys;
    if (!tree || !tree->GetAllSelectedAnalyses(keys))
        return ui::TRUE;
    for (const CDataDescriptor& key : keys) {
        const AnalysisPtr analysis = doc->GetAnalysis(key);
        if (!analysis)
            continue;
        // Saves a selected writable analysis whether or not it is modified. One that is not
        // writable brings a message with its name, and the loop goes on with the next; an
        // exception from SaveAnalysis ends the loop, leaving the later ones unsaved.
        if (IsWritableAnalysis(analysis)) {
            ui::CWaitCursor wait;
            doc->SaveAnalysis(analysis);
        } else {
            ui::AfxMessageBox(FormatString(4013, AnalysisName(analysis)),
                              ui::MB_OK | ui::MB_ICONEXCLAMATION);
        }
    }
    return ui::TRUE;
}

ui::BOOL CDocCommandFileSave::UpdateGUI(ui::CCmdUI* pCmdUI) {
    CQuantviewDoc* doc = GetDocument();
    if (!doc)
        return ui::FALSE;
    CAnalysisListBar* tree = GetAnalysisListBar();
    CDataDescriptorArray keys;
    bool enable = false;
    // One analysis that is both modified and writable is enough. With a modified read-only one and
    // an unmodified writable one selected, the item stays disabled.
    if (tree && tree->GetAllSelectedAnalyses(keys))
        for (const CDataDescriptor& key : keys)
            if (const AnalysisPtr analysis = doc->GetAnalysis(key);
                analysis && IsModifiedAnalysis(analysis) && IsWritableAnalysis(analysis)) {
                enable = true;
                break;
            }
    pCmdUI->Enable(enable);
    return ui::TRUE;
}

ui::BOOL CDocCommandFileSaveAll::ExecuteCommand() {
    CQuantviewDoc* doc = GetDocument();
    if (!doc)
        return ui::FALSE;
    CDataDescriptorArray keys;
    if (CAnalysisListBar* tree = GetAnalysisListBar(); tree && tree->GetAllAnalyses(keys))
        for (const CDataDescriptor& key : keys)
            if (const AnalysisPtr analysis = doc->GetAnalysis(key);
                analysis && IsModifiedAnalysis(analysis)) {
                ui::CWaitCursor wait;
                doc->SaveAnalysis(analysis);
            }
    // Set after the loop, when the saving is done, from the analysis selected in the document and
    // not from the last one saved.
    doc->SetTitle(CPELTPtr<IPKAnalysis>(doc->GetSelectedAnalysis()));
    return ui::TRUE;
}

ui::BOOL CDocCommandFileSaveAll::UpdateGUI(ui::CCmdUI* pCmdUI) {
    CQuantviewDoc* doc = GetDocument();
    if (!doc)
        return ui::FALSE;
    CAnalysisListBar* tree = GetAnalysisListBar();
    CDataDescriptorArray keys;
    bool enable = false;
    // Looks at all analyses in the tree, selected or not, and stops at the first modified one, as
    // this runs at idle.
    if (tree && tree->GetAllAnalyses(keys))
        for (const CDataDescriptor& key : keys)
            if (const AnalysisPtr analysis = doc->GetAnalysis(key);
                analysis && IsModifiedAnalysis(analysis)) {
                enable = true;
                break;
            }
    pCmdUI->Enable(enable);
    return ui::TRUE;
}

// ---------------------------------------------------------------- save as

std::string CDocCommandFileSaveAs::ProposeFolder(const std::string& folder) {
    // Counts a numeric suffix up until the name is free: "run_3" proposes "run_4", or "run_5" if
    // that exists. "run_abc" has no number, so the whole name stays and "run_abc_1" is tried
    // first.
    std::string base = folder;
    int counter = 1;
    const size_t u = folder.rfind('_');
    // The underscore must have text on both sides: "run_" and "_5" keep their full names and
    // become "run__1" and "_5_1".
    if (u != std::string::npos && u >= 1 && u + 1 < folder.size()) {
        const int n = LeadingNumber(folder.substr(u + 1));
        if (n > 0)
            base = folder.substr(0, u);
        // Adding one to INT_MAX would overflow, so a saturated number is used as it is.
        counter = n == INT_MAX ? n : n + 1;
    }
    for (;; ++counter) {
        const std::string candidate = base + "_" + std::to_string(counter);
        // INT_MAX ends the search even if that name is taken, which keeps ++counter from
        // overflowing. The save dialog then still refuses an existing name.
        if (!KIV::GENERIC::CFileHelper::CheckExists(candidate) || counter == INT_MAX)
            return candidate;
    }
}

// path goes in as the folder to start in and comes out as the chosen target; on cancel it is
// unchanged. Saving over something that exists is not offered: the loop shows a message and opens
// a new dialog until the name is free or the user gives up. proposedName is a copy because it may
// be shortened between rounds.
bool CDocCommandFileSaveAs::ShowAnalysisSaveAsDialog(std::string proposedName, std::string& path) {
    const std::string title = LoadQuantviewString(4574);
    const std::string initialFolder = path;
    for (;;) {
        ui::CFileDialog dialog(ui::FALSE, nullptr, proposedName.c_str(),
                               ui::OFN_HIDEREADONLY | ui::OFN_EXPLORER,
                               "Analysis directory name|*||", nullptr);
        dialog.m_ofn.lpstrTitle = title;
        dialog.m_ofn.lpstrInitialDir = initialFolder;
        if (dialog.DoModal() != ui::IDOK)
            return false;
        const std::string chosen = dialog.GetPathName();
        if (!platform::fs::Exists(chosen)) {
            path = chosen;
            return true;
        }
        ui::AfxMessageBox(FormatString(4028, proposedName), ui::MB_OK | ui::MB_ICONEXCLAMATION);
        if (proposedName.size() > 260)
            proposedName.resize(260);
    }
}

ui::BOOL CDocCommandFileSaveAs::ExecuteCommand() {
    CQuantviewDoc* doc = GetDocument();
    if (!doc)
        return ui::FALSE;
    const AnalysisPtr analysis = doc->GetSelectedAnalysis();
    std::string folder;
    // The stored path is the basis of the proposal, so an analysis without metadata or path ends
    // here, before any dialog.
    if (!analysis || !analysis->GetMetaData() || !analysis->GetMetaData()->GetPathName(folder))
        return ui::TRUE;
    // The proposal is made on the full path, so that the existence check looks in the right
    // folder, and only then split: the last part becomes the proposed name, the rest the dialog's
    // starting folder.
    std::string name, parent;
    ::CStringHelper::ExtractFileOrDirName(name, parent, ProposeFolder(folder));
    std::string path = parent;
    if (!ShowAnalysisSaveAsDialog(name, path))
        return ui::TRUE;
    const std::string target = platform::fs::ToSystem(path);
    doc->SaveAnalysisAs(analysis, target);
    // Reached only when the save returned normally; an exception leaves the remembered folder as
    // it was.
    CRegistryIO::SetLastOpendAnalysisDir(target);
    return ui::TRUE;
}

ui::BOOL CDocCommandFileSaveAs::UpdateGUI(ui::CCmdUI* pCmdUI) {
    CQuantviewDoc* doc = GetDocument();
    if (!doc)
        return ui::FALSE;
    pCmdUI->Enable(static_cast<bool>(doc->GetSelectedAnalysis()));
    return ui::TRUE;
}

// ---------------------------------------------------------------- recent files

ui::BOOL CDocCommandFileRecent::ExecuteCommand() {
    CQuantviewDoc* doc = GetDocument();
    CQuantviewApp* app = QuantviewApp();
    if (!doc || !app)
        return ui::FALSE;
    // m_nID is the static identifier set by the latest GetCommand(nID), so the entry is right only
    // if that call came just before this one.
    const int index = static_cast<int>(m_nID - kFirstRecentFile);
    const std::string file = app->GetRecentFileName(index);
    try {
        ui::CWaitCursor wait;
        doc->OpenAnalysis(file);
    } catch (const CPKException& e) {
        // Any CPKException while opening drops the entry from the list, whatever its code; other
        // exception types pass by and leave it. The file name was copied beforehand, so it can
        // still be put into the new message.
        app->RemoveRecentFileName(index);
        if (e.GetMessageId() == kFileCannotBeOpened)
            throw CPKException(kRecentFileGone, 3, Native(file), "", "", "", "");
        // Rethrows the caught exception unchanged, so its own code and inserts reach the report.
        throw;
    }
    return ui::TRUE;
}

ui::BOOL CDocCommandFileRecent::UpdateGUI(ui::CCmdUI* pCmdUI) {
    // The first identifier passes its item to the application, which updates the recent-file menu;
    // the others are simply enabled. Without the application object the first item is left
    // untouched, yet still counts as handled.
    if (m_nID == kFirstRecentFile) {
        if (CQuantviewApp* app = QuantviewApp())
            app->UpdateRecentFileMenu(pCmdUI);
    } else {
        pCmdUI->Enable(ui::TRUE);
    }
    return ui::TRUE;
}

// ---------------------------------------------------------------- properties

ui::BOOL CDocCommandFileProperties::ExecuteCommand() {
    CQuantviewDoc* doc = GetDocument();
    if (!doc)
        return ui::FALSE;
    CAnalysisListBar* tree = GetAnalysisListBar();
    CDataDescriptorArray analyses;
    // The sheet describes one analysis, so none or several selected ends the command quietly.
    if (!tree || !tree->GetAllSelectedAnalyses(analyses) || analyses.GetSize() != 1)
        return ui::TRUE;
    const AnalysisPtr analysis = doc->GetAnalysis(analyses[0]);
    if (!analysis)
        return ui::TRUE;
    // Stays empty unless exactly one spectrum of a single analysis is selected; the sheet then
    // gets an empty pointer and is shown for the analysis.
    CPELTPtr<ISpectrum> spectrum;
    CDataDescriptorArray spectra;
    bool severalAnalyses = false;
    if (tree->GetAllSelectedItems(spectra, CAnalysisListBar::kSpectra, &severalAnalyses, false) &&
        !severalAnalyses && spectra.GetSize() == 1)
        spectrum = doc->GetSpectrum(spectra[0]);
    const std::string caption = FormatString(4515, AnalysisName(analysis));
    CFileInfoSheet sheet(caption.c_str(), analysis, spectrum, doc, ui::AfxGetMainWnd(), 0);
    // Modal: the command returns after the sheet has closed, so the local analysis and spectrum
    // pointers outlive its use of them.
    sheet.DoModal();
    return ui::TRUE;
}

ui::BOOL CDocCommandFileProperties::UpdateGUI(ui::CCmdUI* pCmdUI) {
    CAnalysisListBar* tree = GetAnalysisListBar();
    pCmdUI->Enable(tree && tree->IsOnlyOneAnalysisSelected(false));
    return ui::TRUE;
}

} // namespace VEXA::PEAKORA::CDerivedDocCommands
