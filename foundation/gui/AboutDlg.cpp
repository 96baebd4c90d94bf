/*
 * Implements a clickable link control and the about box that uses it. When the box opens, it reads
 * the program's version record, uses the internal name found there to look up the package in the
 * registry, and follows the package to its support contacts. The texts go into the dialog's
 * controls, two of which are then turned into links. A click on a link passes its text through a
 * filter that admits only web and mail targets before the shell sees it. Absent registry data
 * leaves fields empty and does not stop the box from opening.
 */
#include "foundation/gui/AboutDlg.h"

#include "foundation/KivWinGeneric/Registry.h"
#include "foundation/KivWinGeneric/VersionInfo.h"
#include "platform/crt/Format.h"
#include "platform/registry/Registry.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Shell.h"

#include <cctype>
#include <mutex>
#include <vector>

namespace VEXA::KIV::GUI {

namespace ui = platform::ui;
namespace reg = platform::registry;
namespace WINGENERIC = VEXA::KIV::WINGENERIC;

// May be called repeatedly and from several threads: the first call loads the script, and others
// arriving meanwhile wait until it is done.
void LoadKivGuiResources() {
    static std::once_flag once;
    std::call_once(once, [] { ui::LoadResourceScript(KivGuiResources()); });
}

// ---------------------------------------------------------------- link

namespace {

// Whether a target begins with a scheme ("http:", "file:", a drive "C:"); a host with
// a port ("www.korvane.example:8080") has none.
bool HasScheme(const std::string& t) {
    const size_t colon = t.find(':');
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(t[0])))
        return false;
    for (size_t i = 0; i < colon; ++i) {
        const char c = t[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return false;
    }
    // Digits directly after the colon that run to the end or to a "/" are a port: "host:8080/x"
    // has no scheme. "C:\x" has no digit there, so "C" counts as one.
    size_t end = colon + 1;
    while (end < t.size() && std::isdigit(static_cast<unsigned char>(t[end])))
        ++end;
    const bool port = end > colon + 1 && (end == t.size() || t[end] == '/');
    return !port;
}

} // namespace

std::string CStaticLink::ResolveTarget(const std::string& target) {
    std::string t = target;
    std::string lower = platform::crt::ToLower(t);
    size_t at = t.find('@');
    if (at != std::string::npos && at > 0 && lower.rfind("mailto:", 0) != 0) {
        t = "mailto:" + t;
        lower = "mailto:" + lower;
    }
    // A web address without a scheme ("www.korvane.example") is a web page.
    if (at == std::string::npos && !t.empty() && std::isalnum(static_cast<unsigned char>(t[0])) &&
        !HasScheme(t)) {
        t = "http://" + t;
        lower = "http://" + lower;
    }
    // Only addresses the shell hands to a browser or mail program.
    if (lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0 ||
        lower.rfind("mailto:", 0) == 0) {
        // A target with a line break is refused even when its scheme is allowed.
        if (t.find_first_of("\r\n") != std::string::npos)
            return {};
        return t;
    }
    return {};
}

// The base call comes first because style, cursor and look need an attached control. If it fails,
// nothing is changed.
BOOL CStaticLink::SubclassDlgItem(UINT nID, ui::CWnd* parent) {
    if (!CWnd::SubclassDlgItem(nID, parent))
        return FALSE;
    // A link reports clicks (the notify bit) and shows the hand.
    ModifyStyle(0, ui::SS_NOTIFY);
    SetCursor(ui::Cursor::Hand);
    UpdateLook();
    return TRUE;
}

void CStaticLink::UpdateLook() {
    // The mask strips flags such as the notify bit set in SubclassDlgItem, which would otherwise
    // spoil the comparison with the plain types.
    ui::DWORD type = GetStyle() & ui::SS_TYPEMASK;
    // Only plain text statics get the link look.
    if (type != ui::SS_LEFT && type != ui::SS_CENTER && type != ui::SS_RIGHT)
        return;
    ui::SetTextLook(this, CurrentColor(), true);
}

// Without a set link the control's current text becomes the link and is kept, so later changes of
// the text no longer affect the target.
void CStaticLink::Open() {
    std::string target = m_link.empty() ? GetWindowText() : m_link;
    if (m_link.empty())
        m_link = target;
    std::string resolved = ResolveTarget(target);
    // An empty target never reaches the shell, as the first condition decides. As with
    // ShellExecute, results up to 32 mean failure; the link then keeps its unvisited colour.
    if (resolved.empty() || ui::ShellOpen(resolved) <= 32) {
        ui::MessageBeep();
        return;
    }
    m_visited = true;
    UpdateLook();
    Invalidate();
}

void CStaticLink::OnLButtonDown(UINT, CPoint) {
    Open();
}

// ---------------------------------------------------------------- about box

namespace {

// A text or number value of a key that CRegistry has opened; missing values stay empty
// or 0.
std::string RegText(WINGENERIC::CRegistry& key, const char* name) {
    std::string value;
    return key.GetStringValue(name, value) ? value : std::string();
}

int32_t RegNumber(WINGENERIC::CRegistry& key, const char* name) {
    uint32_t value = 0;
    // A stored number of 0x80000000 or more turns negative here; OnInitDialog then shows no build
    // level, as it asks for a value above 0.
    return key.GetDoubleWordValue(name, value) ? static_cast<int32_t>(value) : 0;
}

} // namespace

CAboutDlg::CAboutDlg(UINT iconId, const std::string& displayName, ui::CWnd* parent)
    : CDialog(IDD, parent), m_iconId(iconId), m_displayName(displayName) {
    // The dialog template and the strings used later come from this script. FormatVersionLine is
    // static and does not load it, so a caller without a dialog object must do so first.
    LoadKivGuiResources();
}

std::string CAboutDlg::FormatVersionLine(const std::string& name, const std::string& fileVersion) {
    std::string version = WINGENERIC::CVersionInfo::FormatVersionText(fileVersion);
    std::vector<size_t> dots;
    for (size_t i = 0; i < version.size(); ++i)
        if (version[i] == '.')
            dots.push_back(i);
    int build = 0, subBuild = 0;
    std::string text = version;
    if (dots.size() == 3) {
        subBuild = platform::crt::AtoI(version.c_str() + dots[2] + 1);
        // Parses from "2.12" in the example; the conversion stops at the dot and gives 2.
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

// Fills the box once, in a fixed order: the version record gives the registry key, the registry
// gives the contacts, and the contacts decide which labels stay. Additional text must be set
// before this runs, since it is read only here.
BOOL CAboutDlg::OnInitDialog() {
    CDialog::OnInitDialog();

    // 1-3: the program's own version record, language block 040904b0.
    WINGENERIC::CVersionInfo version(nullptr, "040904b0");
    std::string internalName = version.InternalName();
    m_copyright = version.Copyright();
    // Only the displayed name can be overridden; the registry lookup below keeps using the
    // internal name.
    std::string name = m_displayName.empty() ? internalName : m_displayName;
    m_versionLine = FormatVersionLine(name, version.FileVersion());

    // 4: package data.
    int32_t buildNo = 0, subBuildNo = 0, packageCode = 0;
    std::string package;
    // The unnamed value of the program's key holds the name of its package key. Without an
    // internal name the path would end at the parent key "Programs", so the lookup is left out.
    if (!internalName.empty()) {
        WINGENERIC::CRegistry program;
        if (program.Connect(reg::HKEY_LOCAL_MACHINE) &&
            program.Open(("Software\\Korvane Lumetrik\\Programs\\" + internalName).c_str(),
                         WINGENERIC::CRegistry::permissionRead))
            package = RegText(program, "");
    }
    if (!package.empty()) {
        WINGENERIC::CRegistry key;
        if (key.Connect(reg::HKEY_LOCAL_MACHINE) &&
            key.Open(("Software\\Korvane Lumetrik\\Packages\\" + package).c_str(),
                     WINGENERIC::CRegistry::permissionRead)) {
            m_packageName = RegText(key, "PackageName");
            m_phone = RegText(key, "SupportPhone");
            m_fax = RegText(key, "SupportFax");
            m_email = RegText(key, "SupportEMail");
            m_www = RegText(key, "WWW");
            buildNo = RegNumber(key, "PackageBuildNo");
            subBuildNo = RegNumber(key, "PackageSubBuildNo");
            packageCode = RegNumber(key, "PackageCode");
        }
    }

    // 5: build level.
    if (buildNo > 0)
        m_buildLevel = subBuildNo != 0
                           ? platform::crt::Format(ui::LoadString(28783), buildNo, subBuildNo)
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
    if (auto* icon = ui::GetDlgItemAs<ui::CStatic>(this, 1001))
        icon->SetIcon(m_iconId);
    int base = ui::GetDialogFontPixelHeight(this);
    ui::SetItemFont(this, 1006, "", base, true);
    // Multiplying before dividing keeps the ratio in whole numbers: a base of 11 gives 13, and 13
    // gives 169 / 11 = 15. 13 / 11 taken first would be 1.
    ui::SetItemFont(this, 1016, "", base * 13 / 11, true);
    ui::SetItemFont(this, 1026, "Times New Roman", base * 26 / 11, true);

    // 9: labels of empty contacts hidden.
    const std::pair<int, const std::string*> labels[] = {
        {1012, &m_phone}, {1015, &m_fax}, {1011, &m_email}, {1014, &m_www}};
    for (const auto& [id, value] : labels)
        if (value->empty())
            if (ui::CWnd* label = GetDlgItem(id))
                label->ShowWindow(ui::SW_HIDE);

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
                // The window rectangle is in screen coordinates, but a child is moved in those of
                // its parent, so it is converted first.
                ScreenToClient(&okRect);
                // Button and box both give up the height h of the hidden control: with h = 40 a
                // button at 200 moves to 160, and a box 260 high becomes 220.
                ok->MoveWindow(okRect.left, okRect.top - h, okRect.Width(), okRect.Height());
            }
            GetWindowRect(&box);
            MoveWindow(box.left, box.top, box.Width(), box.Height() - h);
        }
    }
    return TRUE;
}

} // namespace VEXA::KIV::GUI
