/*
 * Exports the single selected spectrum to a file the user picks. ExecuteCommand checks the
 * selection again, fetches the analysis and its spectrum, lets AskForFileName propose a name and
 * folder from the analysis metadata, and hands the chosen path to the document, which does the
 * writing. Once document and tree exist, every early exit answers TRUE, so a cancelled or
 * pointless request goes no further in the routing.
 */
#include "app/Quantview/commands/ExportCommand.h"

#include "app/Quantview/document/QuantviewDoc.h"
#include "app/Quantview/program/QuantviewStrings.h"
#include "app/Quantview/views/AnalysisListBar.h"

#include "platform/fs/FileSystem.h"
#include "platform/ui/CommonDialogs.h"

#include <algorithm>

namespace ui = platform::ui;

using VEXA::PELT::CPELTPtr;
using VEXA::PELT::IAnalysis;

namespace VEXA::PEAKORA::CDerivedDocCommands {

namespace {
constexpr uint32_t kExportFilter = 4524, kExportTitle = 4526;
}

ui::BOOL CDocCommandFileExportMS::UpdateGUI(ui::CCmdUI* pCmdUI) {
    CAnalysisListBar* tree = GetAnalysisListBar();
    pCmdUI->Enable(GetDocument() && tree && tree->IsOnlyOneSpectrumSelected(false));
    return ui::TRUE;
}

ui::BOOL CDocCommandFileExportMS::ExecuteCommand() {
    CQuantviewDoc* doc = GetDocument();
    CAnalysisListBar* tree = GetAnalysisListBar();
    if (!doc || !tree)
        return ui::FALSE;
    ui::CWaitCursor wait;
    CDataDescriptorArray keys;
    bool severalAnalyses = false;
    tree->GetAllSelectedItems(keys, CAnalysisListBar::kSpectra, &severalAnalyses, false);
    // keys[0] below relies on this test, which also covers an empty selection.
    if (severalAnalyses || keys.GetSize() != 1)
        return ui::TRUE;
    const CPELTPtr<IAnalysis> analysis = doc->GetAnalysis(keys[0]);
    const CPELTPtr<VEXA::PELT::ISpectrum> spectrum = doc->GetSpectrum(keys[0]);
    if (!analysis || !spectrum)
        return ui::TRUE;
    std::string path;
    if (!AskForFileName(path, analysis))
        return ui::TRUE;
    // Set again because the modal dialog ran since the first wait cursor was made.
    ui::CWaitCursor busy;
    doc->FileExportSpectrum(platform::fs::ToSystem(path), spectrum);
    return ui::TRUE;
}

// path is written only after the user confirms. Without metadata, name and folder stay empty and
// the dialog opens all the same.
bool CDocCommandFileExportMS::AskForFileName(std::string& path,
                                             const CPELTPtr<IAnalysis>& analysis) const {
    std::string name, folder;
    if (const auto& metaData = analysis->GetMetaData()) {
        metaData->GetSampleName(name);
        // Separators in a sample name would read as folders in the proposed file name: "A/B\C"
        // becomes "ABC".
        name.erase(
            std::remove_if(name.begin(), name.end(), [](char c) { return c == '\\' || c == '/'; }),
            name.end());
        std::string analysisFolder;
        metaData->GetPathName(analysisFolder);
        // The folder that holds the analysis folder, as the dialog shows paths.
        if (const auto native = platform::fs::ToNative(analysisFolder)) {
            folder = *native;
            // Trailing slashes go first, or the cut below would remove only the slash.
            // "/data/run/s1/" becomes "/data/run/s1" and then "/data/run"; "/s1" gives "/", since
            // a slash at position 0 is kept; a name without a slash gives an empty folder.
            while (folder.size() > 1 && folder.back() == '/')
                folder.pop_back();
            const size_t slash = folder.rfind('/');
            folder =
                slash == std::string::npos ? std::string() : folder.substr(0, slash ? slash : 1);
        }
    }
    const std::string filter = LoadQuantviewString(kExportFilter);
    ui::CFileDialog dialog(ui::FALSE, nullptr, name.c_str(),
                           ui::OFN_OVERWRITEPROMPT | ui::OFN_HIDEREADONLY | ui::OFN_NOCHANGEDIR |
                               ui::OFN_EXPLORER,
                           filter.c_str(), nullptr);
    dialog.m_ofn.lpstrTitle = LoadQuantviewString(kExportTitle);
    dialog.m_ofn.lpstrInitialDir = folder;
    if (dialog.DoModal() != ui::IDOK)
        return false;
    path = dialog.GetPathName();
    return !path.empty();
}

} // namespace VEXA::PEAKORA::CDerivedDocCommands
