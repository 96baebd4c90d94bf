/*
 * Finds the building-block folder through the registry, lets the user pick or edit a block in a
 * dialog, and reads a block file into separate lines. The dialog's state is m_sBuildingBlockName:
 * DoDataExchange fills it from the list's selection when saving and looks it up in the list when
 * loading. RefreshListBox rebuilds the list from the folder and ends with a loading exchange, so
 * the selection is restored by name rather than by position. The reader at the end works without
 * the dialog and needs only a path.
 */
#include "app/PKMethodEditor/BuildingBlocks.h"

#include "analysis/QVMethodParams/QVMethodParamRecords.h"
#include "app/support/PathHelpers.h"
#include "app/support/RegistryIO.h"
#include "app/support/ui/DlgEdit.h"
#include "foundation/KivGeneric/FileSpec.h"
#include "foundation/KivWinGeneric/Registry.h"
#include "platform/framework/File.h"
#include "platform/fs/FileSystem.h"

#include <algorithm>
#include <cctype>

namespace ui = platform::ui;
using VEXA::KIV::WINGENERIC::CRegistryHelper;

namespace VEXA::PKMETHODEDITOR {

// Built by a function call during static initialization, so initializers of globals in other
// source files cannot rely on it being filled yet.
const std::string SUBKEY_HKLMLOCATIONS = CRegistryHelper::KELMLocalKey() + "\\Locations";
const std::string ENTRY_BUILDINGBLOCKSLOCATION = "BuildingBlocks";

std::string CMethodEditorRegistryIO::GetBuildingBlocksPath() {
    std::string path =
        CRegistryHelper::GetStringValue(CRegistryHelper::eLocalMachine, SUBKEY_HKLMLOCATIONS,
                                        ENTRY_BUILDINGBLOCKSLOCATION, "", true);
    // A value such as "Blocks" becomes the application-data path followed by "\Blocks"; a full
    // path is returned as it stands.
    if (IsSubPathName(path))
        path = QVSUPPORT::CQVSupportRegistryIO::GetAppDataPath() + "\\" + path;
    return path;
}

CBuildingBlockDialog::CBuildingBlockDialog(ui::CWnd* parent) : CDialog(IDD, parent) {
    LoadEditorResources();
}

// The folder is looked up again on each call, so a changed registry value takes effect without
// reopening the dialog. The name must be a title without extension, as the extension is added
// here.
std::string CBuildingBlockDialog::GetBuildingBlockFullName() const {
    return CMethodEditorRegistryIO::GetBuildingBlocksPath() + "\\" + m_sBuildingBlockName + "." +
           FILEDLG_EXTENSION_YOMBABUILDINGBLOCKS;
}

namespace {

bool StartsWithIgnoringCase(const std::string& text, const std::string& prefix) {
    // The length test must come first, because std::equal reads prefix.size() characters from
    // text. An empty prefix passes and matches any text.
    if (prefix.size() > text.size())
        return false;
    return std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
        // The casts are needed because tolower is undefined for negative values, which a plain
        // char above 127 can have.
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    });
}

} // namespace

void CBuildingBlockDialog::DoDataExchange(ui::CDataExchange* pDX) {
    ui::DDX_Control(pDX, IDC_BU_BUILDINGBLOCKS_EDIT, m_buEdit);
    ui::DDX_Control(pDX, IDC_BUILDINGBLOCKS_LIST, m_lbBuildingBlocks);
    if (pDX->m_bSaveAndValidate) {
        const int at = m_lbBuildingBlocks.GetCurSel();
        // Cleared first, so that a list with no selection gives an empty name and not the previous
        // one.
        m_sBuildingBlockName.clear();
        if (at != ui::LB_ERR)
            m_lbBuildingBlocks.GetText(at, m_sBuildingBlockName);
    } else {
        // Takes the first line that begins with the name: "lys" selects "Lysine" if no earlier
        // line matches. An empty name selects the first line, and with no match LB_ERR clears the
        // selection.
        int found = ui::LB_ERR;
        for (int i = 0; i < m_lbBuildingBlocks.GetCount() && found == ui::LB_ERR; ++i) {
            std::string line;
            m_lbBuildingBlocks.GetText(i, line);
            if (StartsWithIgnoringCase(line, m_sBuildingBlockName))
                found = i;
        }
        m_lbBuildingBlocks.SetCurSel(found);
    }
    // Runs after either direction of the exchange, so the edit button follows the selection the
    // list has now.
    m_buEdit.EnableWindow(m_lbBuildingBlocks.GetCurSel() != ui::LB_ERR);
}

void CBuildingBlockDialog::RefreshListBox() {
    std::vector<platform::fs::DirEntry> files;
    const std::string pattern = CMethodEditorRegistryIO::GetBuildingBlocksPath() + "\\*." +
                                FILEDLG_EXTENSION_YOMBABUILDINGBLOCKS;
    platform::fs::FindFiles(pattern, files); // a missing folder lists nothing
    m_lbBuildingBlocks.ResetContent();
    for (const auto& file : files) {
        // A folder can match the pattern too, for instance one named "old.bld", but it is no
        // block.
        if (file.isDirectory)
            continue;
        m_lbBuildingBlocks.AddString(KIV::GENERIC::CFileSpec(file.name).GetFilename().c_str());
    }
    // ResetContent dropped the selection; the loading exchange finds it again from
    // m_sBuildingBlockName and updates the edit button.
    UpdateData(ui::FALSE);
}

ui::BOOL CBuildingBlockDialog::OnInitDialog() {
    // The base call goes first because the list control must be attached before RefreshListBox
    // fills it. A loading exchange on the still empty list leaves m_sBuildingBlockName alone, so a
    // preset name survives until the list is filled.
    CDialog::OnInitDialog();
    RefreshListBox();
    return ui::TRUE;
}

void CBuildingBlockDialog::OnOK() {
    UpdateData(ui::TRUE);
    // OK with nothing selected ends as a cancel, so a caller that sees IDOK can count on a
    // selection having been made.
    EndDialog(m_lbBuildingBlocks.GetCurSel() == ui::LB_ERR ? ui::IDCANCEL : ui::IDOK);
}

void CBuildingBlockDialog::OnDblclkBuildingblocksList() {
    OnOK();
}

void CBuildingBlockDialog::OnSelchangeBuildingblocksList() {
    // The saving exchange stores the new title at once, so the edit button works on the block just
    // selected.
    UpdateData(ui::TRUE);
}

void CBuildingBlockDialog::RunEditor(const std::string& title, const std::string& path,
                                     const std::string& filter) {
    CDlgEdit editor(title, path, FILEDLG_EXTENSION_YOMBABUILDINGBLOCKS, filter, nullptr);
    // The dialog's result is not passed on; the caller rereads the folder however the editor was
    // closed.
    editor.DoModal();
}

void CBuildingBlockDialog::OnBuBuildingblocksEdit() {
    RunEditor(LoadEditorString(28624), GetBuildingBlockFullName(), LoadEditorString(28623));
    RefreshListBox(); // blocks saved under a new name appear
    SetFocus();
}

ui::BOOL CBuildingBlockDialog::OnCommand(ui::WPARAM wParam, ui::LPARAM lParam) {
    // The low word is the control's id and the high word the notification code: 0x00026DE4 splits
    // into id 28132, the list, and code 2.
    const int id = static_cast<int>(wParam & 0xFFFF);
    const ui::UINT code = static_cast<ui::UINT>((wParam >> 16) & 0xFFFF);
    if (id == IDC_BUILDINGBLOCKS_LIST && code == ui::LBN_DBLCLK) {
        OnDblclkBuildingblocksList();
        return ui::TRUE;
    }
    if (id == IDC_BUILDINGBLOCKS_LIST && code == ui::LBN_SELCHANGE) {
        OnSelchangeBuildingblocksList();
        return ui::TRUE;
    }
    if (id == IDC_BU_BUILDINGBLOCKS_EDIT && code == ui::BN_CLICKED) {
        OnBuBuildingblocksEdit();
        return ui::TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

} // namespace VEXA::PKMETHODEDITOR

namespace VEXA::PKMETHODPARAMS {

void CBuildingBlockParams::ClearBuildingBlockStrings() {
    m_vBuildingBlocks.clear();
}

// The name is set and the old lines are dropped before the file is read, so after a failed read
// the object carries the new name and no lines.
void CBuildingBlockParams::ReadFromYombaASCII(const std::string& path) {
    m_sName = KIV::GENERIC::CFileSpec(path).GetFilename();
    ClearBuildingBlockStrings();
    std::string text;
    if (!platform::fs::ReadFile(path, text))
        platform::framework::CFileException::ThrowOsError(platform::fs::LastError(), path);
    // Text from the first NUL character on is ignored.
    if (const size_t nul = text.find('\0'); nul != std::string::npos)
        text.resize(nul);
    size_t from = 0;
    while (from < text.size()) {
        const size_t lf = text.find('\n', from);
        const size_t end = lf == std::string::npos ? text.size() : lf;
        // Empty lines are skipped: "A\n\nB" gives "A" and "B", since the second round finds the
        // line feed at its own start. A last line without a line feed is still taken, as end is
        // then the text's size.
        if (end > from)
            m_vBuildingBlocks.push_back(text.substr(from, end - from));
        if (lf == std::string::npos)
            break;
        from = lf + 1;
    }
}

} // namespace VEXA::PKMETHODPARAMS
