#include "foundation/gui/AboutDlg.h"

#include "platform/crt/Format.h"
#include "platform/registry/Registry.h"
#include "platform/resource/Resource.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Shell.h"

#include <mutex>
#include <vector>

namespace VEXA::KIV::GUI {

namespace ui = platform::ui;
namespace reg = platform::registry;

void LoadKivGuiResources() {
    static std::once_flag once;
    std::call_once(once, [] { ui::LoadResourceScript(KivGuiResources()); });
}

// ---------------------------------------------------------------- link

std::string CStaticLink::ResolveTarget(const std::string& target) {
    std::string t = target;
    std::string lower = platform::crt::ToLower(t);
    size_t at = t.find('@');
    if (at != std::string::npos && at > 0 && lower.rfind("mailto:", 0) != 0) {
        t = "mailto:" + t;
        lower = "mailto:" + lower;
    }
    // Only addresses the shell hands to a browser or mail program.
    if (lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0 || lower.rfind("mailto:", 0) == 0) {
        if (t.find_first_of("\r\n") != std::string::npos) return {};
        return t;
    }
    return {};
}

BOOL CStaticLink::SubclassDlgItem(UINT nID, ui::CWnd* parent) {
    if (!CWnd::SubclassDlgItem(nID, parent)) return FALSE;
    // A link reports clicks (the notify bit) and shows the hand.
    ModifyStyle(0, ui::SS_NOTIFY);
    SetCursor(ui::Cursor::Hand);
    UpdateLook();
    return TRUE;
}

void CStaticLink::UpdateLook() {
    ui::DWORD type = GetStyle() & ui::SS_TYPEMASK;
    // Only plain text statics get the link look.
    if (type != ui::SS_LEFT && type != ui::SS_CENTER && type != ui::SS_RIGHT) return;
    ui::SetTextLook(this, CurrentColor(), true);
}

void CStaticLink::Open() {
    std::string target = m_link.empty() ? GetWindowText() : m_link;
    if (m_link.empty()) m_link = target;
    std::string resolved = ResolveTarget(target);
    if (resolved.empty() || ui::ShellOpen(resolved) <= 32) {
        ui::MessageBeep();
        return;
    }
    m_visited = true;
    UpdateLook();
    Invalidate();
}

void CStaticLink::OnLButtonDown(UINT, CPoint) { Open(); }

// ---------------------------------------------------------------- about box

namespace {

std::string RegText(reg::HKEY key, const char* name) {
    uint32_t type = 0, size = 0;
    if (reg::QueryValue(key, name, &type, nullptr, &size) != 0 || (type != reg::REG_SZ && type != reg::REG_EXPAND_SZ)) return {};
    std::vector<uint8_t> data(size + 1, 0);
    if (reg::QueryValue(key, name, &type, data.data(), &size) != 0) return {};
    std::string s(reinterpret_cast<const char*>(data.data()), size);
    while (!s.empty() && s.back() == '\0') s.pop_back();
    return s;
}

int32_t RegNumber(reg::HKEY key, const char* name) {
    uint32_t type = 0, value = 0, size = sizeof value;
    if (reg::QueryValue(key, name, &type, reinterpret_cast<uint8_t*>(&value), &size) != 0 || type != reg::REG_DWORD) return 0;
    return static_cast<int32_t>(value);
}

std::string VersionValue(const std::string& record, const char* name) {
    std::string value;
    platform::resource::QueryVersionValue(record, std::string("\\StringFileInfo\\040904b0\\") + name, value);
    return value;
}

// "2, 1, 3, 40" and "2.1.3.40" alike give "2.1.3.40".
std::string Dotted(const std::string& version) {
    std::string out;
    for (char c : version) {
        if (c == ',') out += '.';
        else if (c != ' ') out += c;
    }
    return out;
}

} // namespace

CAboutDlg::CAboutDlg(UINT iconId, const std::string& displayName, ui::CWnd* parent)
    : CDialog(IDD, parent), m_iconId(iconId), m_displayName(displayName) {
    LoadKivGuiResources();
}

std::string CAboutDlg::FormatVersionLine(const std::string& name, const std::string& fileVersion) {
    std::string version = Dotted(fileVersion);
    std::vector<size_t> dots;
    for (size_t i = 0; i < version.size(); ++i)
        if (version[i] == '.') dots.push_back(i);
    int build = 0, subBuild = 0;
    std::string text = version;
    if (dots.size() == 3) {
        subBuild = platform::crt::AtoI(version.c_str() + dots[2] + 1);
        build = platform::crt::AtoI(version.c_str() + dots[1] + 1);
        text = version.substr(0, dots[1]);
    } else if (dots.size() == 2) {
        build = platform::crt::AtoI(version.c_str() + dots[1] + 1);
        text = version.substr(0, dots[1]);
    }
    std::string line = platform::crt::Format(ui::LoadString(28750), name, text);
    if (build != 0) {
        line += " (";
        line += subBuild != 0 ? platform::crt::Format(ui::LoadString(28783), build, subBuild)
                              : platform::crt::Format(ui::LoadString(28751), build);
        line += ")";
    }
    return line;
}

BOOL CAboutDlg::OnInitDialog() {
    CDialog::OnInitDialog();

    // 1-3: the program's own version record.
    std::string record;
    platform::resource::ReadVersionRecord(platform::resource::ModuleFileName(nullptr), record);
    std::string internalName = VersionValue(record, "InternalName");
    std::string fileVersion = VersionValue(record, "FileVersion");
    m_copyright = VersionValue(record, "LegalCopyright");
    std::string name = m_displayName.empty() ? internalName : m_displayName;
    m_versionLine = FormatVersionLine(name, fileVersion);

    // 4: package data.
    int32_t buildNo = 0, subBuildNo = 0, packageCode = 0;
    reg::HKEY program = nullptr;
    std::string package;
    if (!internalName.empty() &&
        reg::OpenKey(reg::HKEY_LOCAL_MACHINE, ("Software\\Korvane Lumetrik\\Programs\\" + internalName).c_str(), reg::KEY_READ, &program) == 0) {
        package = RegText(program, "");
        reg::CloseKey(program);
    }
    reg::HKEY key = nullptr;
    if (!package.empty() &&
        reg::OpenKey(reg::HKEY_LOCAL_MACHINE, ("Software\\Korvane Lumetrik\\Packages\\" + package).c_str(), reg::KEY_READ, &key) == 0) {
        m_packageName = RegText(key, "PackageName");
        m_phone = RegText(key, "SupportPhone");
        m_fax = RegText(key, "SupportFax");
        m_email = RegText(key, "SupportEMail");
        m_www = RegText(key, "WWW");
        buildNo = RegNumber(key, "PackageBuildNo");
        subBuildNo = RegNumber(key, "PackageSubBuildNo");
        packageCode = RegNumber(key, "PackageCode");
        reg::CloseKey(key);
    }

    // 5: build level.
    if (buildNo > 0)
        m_buildLevel = subBuildNo != 0 ? platform::crt::Format(ui::LoadString(28783), buildNo, subBuildNo)
                                       : platform::crt::Format(ui::LoadString(28751), buildNo);

    SetDlgItemText(1016, m_packageName.c_str());
    SetDlgItemText(1007, m_buildLevel.c_str());
    SetDlgItemText(1006, m_versionLine.c_str());
    SetDlgItemText(1017, m_copyright.c_str());
    SetDlgItemText(1008, m_phone.c_str());
    SetDlgItemText(1013, m_fax.c_str());
    SetDlgItemText(1009, m_email.c_str());
    SetDlgItemText(1010, m_www.c_str());
    SetDlgItemText(1026, m_additional.c_str());

    // 6: links and title.
    m_emailLink.SubclassDlgItem(1009, this);
    m_wwwLink.SubclassDlgItem(1010, this);
    m_title = platform::crt::Format(ui::LoadString(packageCode != 0 ? 28753 : 28752), name);
    SetWindowText(m_title.c_str());

    // 7: the "Vexa-About" sound plays only when one is configured; this system has none.

    // 8: icon and fonts.
    if (auto* icon = ui::GetDlgItemAs<ui::CStatic>(this, 1001)) icon->SetIcon(m_iconId);
    int base = ui::GetDialogFontPixelHeight(this);
    ui::SetItemFont(this, 1006, "", base, true);
    ui::SetItemFont(this, 1016, "", base * 13 / 11, true);
    ui::SetItemFont(this, 1026, "Times New Roman", base * 26 / 11, true);

    // 9: labels of empty contacts hidden.
    const std::pair<int, const std::string*> labels[] = {{1012, &m_phone}, {1015, &m_fax}, {1011, &m_email}, {1014, &m_www}};
    for (const auto& [id, value] : labels)
        if (value->empty())
            if (ui::CWnd* label = GetDlgItem(id)) label->ShowWindow(ui::SW_HIDE);

    // 10: without additional text its control goes and the box gets shorter.
    if (m_additional.empty()) {
        if (ui::CWnd* extra = GetDlgItem(1026)) {
            platform::ui::CRect r, box;
            extra->GetWindowRect(&r);
            extra->ShowWindow(ui::SW_HIDE);
            GetClientRect(&box);
            int h = r.Height();
            if (ui::CWnd* ok = GetDlgItem(1)) {
                platform::ui::CRect okRect;
                ok->GetWindowRect(&okRect);
                ScreenToClient(&okRect);
                ok->MoveWindow(okRect.left, okRect.top - h, okRect.Width(), okRect.Height());
            }
            GetWindowRect(&box);
            MoveWindow(box.left, box.top, box.Width(), box.Height() - h);
        }
    }
    return TRUE;
}

} // namespace VEXA::KIV::GUI
