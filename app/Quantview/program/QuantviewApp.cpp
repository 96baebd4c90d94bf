/*
 * Carries the user's settings between the registry profile and the running program, and answers
 * menu commands. At start-up LoadStdProfileSettings and then GetSettings fill the members; at exit
 * SetSettings writes them back. The two ends meet in the stored version: SetSettings records it,
 * and GetSettings calls ResetCustomization when it differs from the running program's. The
 * recent-file methods share the list that LoadStdProfileSettings makes, and cope when there is
 * none.
 */
#include "app/Quantview/program/QuantviewApp.h"

#include "app/Quantview/program/QuantviewStrings.h"
#include "app/support/RegistryIO.h"
#include "foundation/KivWinGeneric/VersionInfo.h"
#include "foundation/gui/AboutDlg.h"
#include "platform/fs/FileSystem.h"
#include "platform/registry/Registry.h"
#include "toolbox/numerics/QUORVersion.h"

#include <algorithm>

#include <cstring>
#include <string>

namespace reg = platform::registry;
namespace ui = platform::ui;

namespace VEXA::PEAKORA {

namespace {

constexpr const char* kSettings = "Settings";
// This system has one drive; the stored drive number is kept for the profile's sake.
constexpr int kCurrentDrive = 3; // C:

// The result is ignored, so a key that was never saved does not stop the deletions after it.
void DeleteSubKey(reg::HKEY key, const std::string& name) {
    reg::DeleteKey(key, name.c_str());
}

} // namespace

CQuantviewApp::CQuantviewApp() : CWinApp("Peakora"), m_pColorManager(CColorManager::Create()) {
    SetRegistryKey("Peakora");
    MapCommand(ID_TOOLS_LAYOUTSMITH, &CQuantviewApp::OnToolsLayoutsmith);
    MapUpdateUI(ID_TOOLS_LAYOUTSMITH, &CQuantviewApp::OnUpdateToolsLayoutsmith);
    MapCommand(ID_TOOLS_OPTIONS, &CQuantviewApp::OnToolsOptions);
    MapCommand(ID_TOOLS_COLORS, &CQuantviewApp::OnToolsColors);
    MapCommand(ID_APP_ABOUT, &CQuantviewApp::OnAppAbout);
}

void CQuantviewApp::OnAppAbout() {
    std::string build = QUOR::QUORMasterbuildString;
    // Works on a copy of the build text: one written as 3_1_0 would be shown as 3.1.0.
    std::replace(build.begin(), build.end(), '_', '.');
    VEXA::KIV::GUI::CAboutDlg about(5, "QUOR Version: " + build, m_pMainWnd);
    if (const std::string description = CRegistryIO::GetVersionDescription(); !description.empty())
        about.SetAdditionalText(description);
    about.DoModal();
}

void CQuantviewApp::OnToolsColors() {
    if (!ShowColorsDialog())
        return;
    // The new background is set before the message goes out, because SendMessage returns only
    // after the window has handled it, and a redraw during that call needs the new colour.
    if (m_pColorManager)
        m_pColorManager->SetLineBackgroundColor(m_Options.m_MSDataBackgroundColor);
    if (m_pMainWnd)
        m_pMainWnd->SendMessage(platform::ui::WM_APP, 0, 0);
}

CQuantviewApp::~CQuantviewApp() = default;

std::string CQuantviewApp::GetProgramVersionString() const {
    return VEXA::KIV::WINGENERIC::CVersionInfo(nullptr).FileVersion();
}

std::string CQuantviewApp::GetProductName() const {
    std::string name = VEXA::KIV::WINGENERIC::CVersionInfo(nullptr).ProductName();
    if (name.empty())
        name = m_pszAppName;
    return name;
}

bool CQuantviewApp::GetSettings() {
    // "Data Drive" names a drive of the original system; there is only one here.
    GetProfileInt(kSettings, "Data Drive", 1);
    const std::string folder = GetProfileString(kSettings, "Data Path", "");
    if (!folder.empty())
        platform::fs::SetCurrentDirectory(folder); // a missing folder changes nothing
    m_strDataPlace = GetProfileString(kSettings, "Data Place", "");
    m_nNameIndex = static_cast<int>(GetProfileInt(kSettings, "Name Index", -1));
    // The user's own value wins; the machine-wide one is read only when that is empty. SetSettings
    // saves the result among the user's settings, so a later start finds it there first.
    if (m_strDataPlace.empty()) {
        reg::HKEY key = nullptr;
        const std::string path = LoadQuantviewString(4503);
        if (reg::CreateKey(reg::HKEY_LOCAL_MACHINE, path.c_str(), nullptr,
                           reg::REG_OPTION_NON_VOLATILE, reg::KEY_READ, &key,
                           nullptr) == reg::kErrorSuccess) {
            char buffer[1024] = {};
            // One byte is held back so that the zeroed buffer stays terminated, and strnlen drops
            // a terminator that the returned size may count.
            uint32_t type = 0, size = sizeof buffer - 1;
            if (reg::QueryValue(key, "AnalysesDir", &type, reinterpret_cast<uint8_t*>(buffer),
                                &size) == reg::kErrorSuccess &&
                (type == reg::REG_SZ || type == reg::REG_EXPAND_SZ))
                m_strDataPlace.assign(buffer, strnlen(buffer, size));
            reg::CloseKey(key);
        }
    }
    // An absent entry reads as empty, which differs from any real version text, so a first start
    // resets too. The new version is stored only by SetSettings; a run that ends without it resets
    // again next time. Start-up reads the options after this call, hence after the old colours are
    // deleted.
    if (GetProfileString(kSettings, "Version", "") != GetProgramVersionString())
        ResetCustomization(true);
    return true;
}

bool CQuantviewApp::SetSettings() {
    WriteProfileString(kSettings, "Version", GetProgramVersionString().c_str());
    WriteProfileInt(kSettings, "Data Drive", kCurrentDrive);
    std::string folder = platform::fs::CurrentDirectory();
    // At most 260 bytes are kept: a path of 300 is stored as its first 260.
    if (folder.size() > 260)
        folder.resize(260);
    WriteProfileString(kSettings, "Data Path", folder.c_str());
    WriteProfileString(kSettings, "Data Place", m_strDataPlace.c_str());
    WriteProfileInt(kSettings, "Name Index", m_nNameIndex);
    if (m_pRecentFileList)
        m_pRecentFileList->WriteList();
    return true;
}

void CQuantviewApp::ResetCustomization(bool colours) {
    reg::HKEY key = nullptr;
    const std::string app = LoadQuantviewString(4501);
    if (reg::OpenKey(reg::HKEY_CURRENT_USER, app.c_str(), reg::KEY_WRITE, &key) !=
        reg::kErrorSuccess)
        return;
    for (int i = 0; i < 24; ++i)
        DeleteSubKey(key, "QVBarState-Bar" + std::to_string(i));
    DeleteSubKey(key, "QVBarState-Summary");
    DeleteSubKey(key, "QVBarState-ToolBarManager");
    // Closed here because the same variable receives the display key below.
    reg::CloseKey(key);
    if (!colours)
        return;
    const std::string display = LoadQuantviewString(4502);
    if (reg::OpenKey(reg::HKEY_CURRENT_USER, display.c_str(), reg::KEY_WRITE, &key) !=
        reg::kErrorSuccess)
        return;
    DeleteSubKey(key, "Colors");
    reg::CloseKey(key);
}

void CQuantviewApp::LoadStdProfileSettings(unsigned count) {
    if (count != 0) {
        delete m_pRecentFileList;
        // The list must be a CMyRecentFileList, as GetRecentFileList casts the base pointer to
        // that type without a check. The old list is deleted first; a count of zero leaves the
        // present one in place.
        auto* list = new CMyRecentFileList(static_cast<int>(count));
        m_pRecentFileList = list;
        list->ReadList();
    }
    m_nNumPreviewPages = static_cast<int>(GetProfileInt(kSettings, "PreviewPages", 0));
}

void CQuantviewApp::AddToRecentFileListEx(const char* path) {
    if (m_pRecentFileList && path)
        m_pRecentFileList->Add(path);
}

void CQuantviewApp::RemoveFromRecentFileListEx(const char* prefix) {
    if (auto* list = GetRecentFileList(); list && prefix)
        list->RemoveDir(prefix);
}

void CQuantviewApp::UpdateRecentFileMenu(ui::CCmdUI* pCmdUI) {
    if (m_pRecentFileList)
        m_pRecentFileList->UpdateMenu(pCmdUI);
    else
        pCmdUI->Enable(FALSE);
}

std::string CQuantviewApp::GetRecentFileName(int index) const {
    if (!m_pRecentFileList || index < 0 || index >= m_pRecentFileList->GetSize())
        return {};
    std::string name = (*m_pRecentFileList)[index];
    if (name.rfind("x-dmgr://", 0) == 0) {
        const size_t last = name.rfind('\\');
        if (last != std::string::npos)
            name.erase(last);
    }
    return name;
}

void CQuantviewApp::RemoveRecentFileName(int index) {
    if (m_pRecentFileList)
        m_pRecentFileList->Remove(index);
}

} // namespace VEXA::PEAKORA
