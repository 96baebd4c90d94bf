/*
 * Collects the helpers that the dialogs and controls share: fonts made from a stored description,
 * window placements kept in the application profile, command-line options, a spin button for
 * fractional numbers, a label that shortens long text, and some string, window and cursor
 * functions. The parts hardly depend on each other. Two pairs must stay in step: the profile
 * entries that CWindowPlacement writes and reads, and the text that CStaticFilespec paints and
 * reports.
 */
#include "app/support/ui/UiHelpers.h"

#include "platform/crt/Format.h"
#include "platform/registry/Registry.h"
#include "platform/ui/PaintDC.h"

#include <mutex>
#include <vector>

namespace ui = platform::ui;

IMPLEMENT_DYNAMIC(CRange, platform::framework::CObject)

namespace PKSupport {

void LoadAppSupportUiResources() {
    // Every dialog constructor can call this, from any thread: the script is loaded by the first
    // call and later ones return at once.
    static std::once_flag once;
    std::call_once(once, [] { ui::LoadResourceScript(AppSupportUiResources()); });
}
} // namespace PKSupport

// ---------------------------------------------------------------- CFontInfo

CFontInfo& CFontInfo::operator=(const CFontInfo& other) {
    if (this == &other)
        return *this;
    m_Color = other.m_Color;
    m_Style = other.m_Style;
    m_Size = other.m_Size;
    m_Angle = other.m_Angle;
    m_FaceName = other.m_FaceName;
    return *this;
}

ui::LOGFONT CFontInfo::Create() const {
    ui::LOGFONT f;
    // A point font: the height in tenths of a point becomes pixels at 96 dpi.
    f.lfHeight = -((m_Size * 96 + 360) / 720);
    f.lfFaceName = m_FaceName.empty() ? "Arial" : m_FaceName;
    // Both angles are set alike, so the characters turn together with the line they stand on.
    f.lfEscapement = f.lfOrientation = m_Angle;
    f.lfWeight = 400;
    f.lfOutPrecision = 4;
    f.lfClipPrecision = 16;
    return f;
}

BOOL CFontInfo::Create(platform::gdi::CDC* dc, platform::gdi::CFont* font) const {
    if (!font)
        return FALSE;
    ui::LOGFONT f = Create();
    // CreatePointFontIndirect expects tenths of a point and converts them for dc itself, so the
    // pixel height from Create() must be replaced.
    f.lfHeight = m_Size;
    return font->CreatePointFontIndirect(&f, dc);
}

ui::CSize CFontInfo::GetTextExtent(const std::string& text, bool haveTarget) const {
    if (!haveTarget)
        return ui::CSize{0, 0};
    // Measures with the 96 dpi font from Create(), not with one made for a particular device.
    return ui::MeasureText(Create(), text);
}

// ---------------------------------------------------------------- CWindowPlacement

void CWindowPlacement::GetProfileWP(const char* section) {
    ui::CWinApp* app = ui::AfxGetApp();
    if (!app)
        return;
    // The current value serves as the default, so an entry missing from the profile leaves its
    // field unchanged.
    auto get = [&](const char* entry, int current) {
        return static_cast<int>(app->GetProfileInt(section, entry, current));
    };
    showCmd = static_cast<UINT>(get("wp.showCmd", static_cast<int>(showCmd)));
    flags = static_cast<UINT>(get("wp.flags", static_cast<int>(flags)));
    ptMinPosition.x = get("wp.ptMinPosition.x", ptMinPosition.x);
    ptMinPosition.y = get("wp.ptMinPosition.y", ptMinPosition.y);
    ptMaxPosition.x = get("wp.ptMaxPosition.x", ptMaxPosition.x);
    ptMaxPosition.y = get("wp.ptMaxPosition.y", ptMaxPosition.y);
    rcNormalPosition.left = get("wp.left", rcNormalPosition.left);
    rcNormalPosition.right = get("wp.right", rcNormalPosition.right);
    rcNormalPosition.top = get("wp.top", rcNormalPosition.top);
    rcNormalPosition.bottom = get("wp.bottom", rcNormalPosition.bottom);
}

// The entry names must match those in GetProfileWP, or a saved value is not found again.
void CWindowPlacement::WriteProfileWP(const char* section) const {
    ui::CWinApp* app = ui::AfxGetApp();
    if (!app)
        return;
    app->WriteProfileInt(section, "wp.showCmd", static_cast<int>(showCmd));
    app->WriteProfileInt(section, "wp.flags", static_cast<int>(flags));
    app->WriteProfileInt(section, "wp.ptMinPosition.x", ptMinPosition.x);
    app->WriteProfileInt(section, "wp.ptMinPosition.y", ptMinPosition.y);
    app->WriteProfileInt(section, "wp.ptMaxPosition.x", ptMaxPosition.x);
    app->WriteProfileInt(section, "wp.ptMaxPosition.y", ptMaxPosition.y);
    app->WriteProfileInt(section, "wp.left", rcNormalPosition.left);
    app->WriteProfileInt(section, "wp.right", rcNormalPosition.right);
    app->WriteProfileInt(section, "wp.top", rcNormalPosition.top);
    app->WriteProfileInt(section, "wp.bottom", rcNormalPosition.bottom);
}

void CWindowPlacement::Save(const char* section, ui::CWnd* wnd) {
    // The call fills this object with the window's placement; if that fails, the profile keeps its
    // old entries.
    if (!wnd || !wnd->GetWindowPlacement(this))
        return;
    WriteProfileWP(section);
}

BOOL CWindowPlacement::Restore(const char* section, ui::CWnd* wnd) {
    if (!wnd)
        return FALSE;
    // Starts from the window's own placement, which then stands in for entries the profile lacks.
    wnd->GetWindowPlacement(this);
    GetProfileWP(section);
    ui::CSize screen = ui::GetScreenSize();
    // A rectangle wholly off the screen is not applied, such as one with left at 3000 on a screen
    // 1920 wide; any overlap is enough. The window then stays where it is, though this object
    // already holds the loaded values.
    if (!rcNormalPosition.Intersects(ui::CRect{0, 0, screen.cx, screen.cy}))
        return FALSE;
    wnd->SetWindowPlacement(this);
    return TRUE;
}

// ---------------------------------------------------------------- CCommandLineInfoEx

void CCommandLineInfoEx::ParseParam(const char* pszParam, BOOL bFlag, BOOL bLast) {
    // A switch counts as "TRUE" until a plain parameter follows and becomes its value. For "-log
    // out.txt a.txt", LOG is first "TRUE", then "out.txt"; clearing m_LastSwitch keeps a.txt from
    // replacing that.
    if (bFlag) {
        m_LastSwitch = platform::crt::ToUpper(pszParam);
        m_Options[m_LastSwitch] = "TRUE";
    } else if (!m_LastSwitch.empty()) {
        m_Options[m_LastSwitch] = pszParam;
        m_LastSwitch.clear();
    }
    // The base class sees every parameter too, including those taken as values here.
    CCommandLineInfo::ParseParam(pszParam, bFlag, bLast);
}

BOOL CCommandLineInfoEx::GetOption(const char* name, std::string& value) const {
    // Names were stored in upper case, so the search ignores case. An unknown name leaves value
    // untouched.
    auto it = m_Options.find(platform::crt::ToUpper(name ? name : ""));
    if (it == m_Options.end())
        return FALSE;
    value = it->second;
    return TRUE;
}

// ---------------------------------------------------------------- CPKSpinButtonCtrl

BOOL CPKSpinButtonCtrl::Init(double min, double max, double step, const char* format, BOOL useMin,
                             BOOL useMax) {
    m_Min = min;
    m_Max = max;
    m_Step = step;
    // The format is applied to one double in OnChildNotify and must suit that.
    m_Format = format ? format : "%.1lf";
    m_UseMin = useMin;
    m_UseMax = useMax;
    // This is only the control's internal range. The limits on the number shown are m_Min and
    // m_Max, applied in OnChildNotify.
    SetRange(0, 1000);
    // Pairs of seconds held and increment: with a step of 0.1, holding the button for two seconds
    // moves the number by 1.0 at a time.
    const ui::UDACCEL accel[] = {{1, 1}, {2, 10}, {3, 100}, {4, 1000}};
    SetAccel(4, accel);
    return TRUE;
}

BOOL CPKSpinButtonCtrl::OnChildNotify(UINT message, ui::WPARAM, ui::LPARAM lParam,
                                      ui::LRESULT* pResult) {
    if (message != ui::WM_NOTIFY)
        return FALSE;
    auto* nm = reinterpret_cast<ui::NMUPDOWN*>(lParam);
    if (nm->hdr.code != ui::UDN_DELTAPOS)
        return FALSE;
    ui::CWnd* buddy = GetBuddy();
    // The number lives in the buddy's text, not in the control. With text "2.5", step 0.5 and
    // iDelta -1 the new text comes from 2.0. Without a buddy there is nothing to change.
    if (buddy) {
        std::string text = buddy->GetWindowText();
        // A text that is no number counts as 0.
        double value = platform::crt::StrToD(text.c_str()) + nm->iDelta * m_Step;
        // Written as a negation so that a NaN, for which every comparison is false, also ends up
        // at m_Min.
        if (m_UseMin && !(value >= m_Min))
            value = m_Min;
        if (m_UseMax && value > m_Max)
            value = m_Max;
        buddy->SetWindowText(platform::crt::Format(m_Format, value).c_str());
    }
    *pResult = 0;
    return TRUE;
}

// ---------------------------------------------------------------- CStaticFilespec

std::string CStaticFilespec::ShownText() const {
    // Shortens the text to the client width with the same kind of ellipsis as OnPaint, so the
    // result can be read without painting.
    ui::CRect r;
    GetClientRect(&r);
    return ui::EllipsizeText(this, GetWindowText(), r.Width(), m_bPathEllipsis != 0);
}

void CStaticFilespec::SetWindowText(const char* text) {
    CWnd::SetWindowText(text);
    Invalidate();
}

BOOL CStaticFilespec::OnEraseBkgnd() {
    // OnPaint fills the whole client area, so reporting the background as erased avoids a second
    // fill and its flicker.
    return TRUE;
}

void CStaticFilespec::OnPaint() {
    ui::CPaintDC dc(this);
    ui::CRect r;
    GetClientRect(&r);
    dc.FillSolidRect(r, ui::RGB(240, 240, 240)); // the button face
    dc.SetBkMode(ui::TRANSPARENT);
    // The full text is passed on; DrawText shortens it while drawing, in the middle of a path or
    // at the end.
    dc.DrawText(GetWindowText(), r,
                (m_bPathEllipsis ? ui::DT_PATH_ELLIPSIS : ui::DT_END_ELLIPSIS) | m_dwFormat);
}

// ---------------------------------------------------------------- dialog bases

BOOL CGeneralDialog::OnInitDialog() {
    BOOL r = CDialog::OnInitDialog();
    // Adds the question mark button to the title bar. The base's result is passed on, since it
    // decides who sets the focus.
    ModifyStyleEx(0, ui::WS_EX_CONTEXTHELP);
    return r;
}

BOOL CGeneralPropertySheet::OnInitDialog() {
    BOOL r = CPropertySheet::OnInitDialog();
    ModifyStyleEx(0, ui::WS_EX_CONTEXTHELP);
    return r;
}

// ---------------------------------------------------------------- strings

void CStringHelper::ExtractFileOrDirName(std::string& name, std::string& folder,
                                         const std::string& path) {
    // Only backslashes separate. "C:\data\run1\" loses its last backslash and gives name "run1"
    // and folder "C:\data". For "C:\" no separator is left after that, so both outputs stay as
    // they were, just as for a path without a backslash.
    if (path.find('\\') == std::string::npos)
        return;
    std::string p = path;
    if (!p.empty() && p.back() == '\\')
        p.pop_back();
    size_t slash = p.rfind('\\');
    if (slash == std::string::npos)
        return;
    name = p.substr(slash + 1);
    folder = p.substr(0, slash);
}

// Works in two passes: CRLF is first reduced to LF, so the second pass cannot turn it into CR CR
// LF. "a\r\nb\nc" becomes "a\r\nb\r\nc", and a CR not followed by LF is kept.
std::string CStringHelper::ConvertLFToCRLF(const std::string& text) {
    std::string lf;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        lf += text[i];
    }
    std::string out;
    for (char c : lf) {
        if (c == '\n')
            out += "\r\n";
        else
            out += c;
    }
    return out;
}

// ---------------------------------------------------------------- free functions

BOOL ActivateApplication(ui::CWnd* wnd) {
    if (!wnd || !wnd->m_hWnd)
        return FALSE;
    // A minimised window is only restored. Otherwise its last active popup comes forward, so an
    // open modal dialog is not left behind its owner. TRUE means that there was a window, not that
    // it got the focus.
    if (wnd->IsIconic())
        wnd->ShowWindow(ui::SW_RESTORE);
    else if (ui::CWnd* popup = wnd->GetLastActivePopup())
        popup->SetForegroundWindow();
    else
        wnd->SetForegroundWindow();
    return TRUE;
}

// Tells from the file name of the user's arrow cursor in the registry whether it is one of the 3D
// pointers; a key that cannot be opened gives FALSE.
BOOL Check3DPointer() {
    namespace reg = platform::registry;
    reg::HKEY key = nullptr;
    if (reg::OpenKey(reg::HKEY_CURRENT_USER, "Control Panel\\Cursors", reg::KEY_READ, &key) != 0)
        return FALSE;
    uint32_t type = 0, size = 0;
    std::string value;
    // Without a buffer this query yields only the type and the size, which the second one needs.
    if (reg::QueryValue(key, "Arrow", &type, nullptr, &size) == 0 &&
        (type == reg::REG_SZ || type == reg::REG_EXPAND_SZ)) {
        // The extra zero byte ends the text even if the stored value has no terminator.
        std::vector<uint8_t> data(size + 1, 0);
        if (reg::QueryValue(key, "Arrow", &type, data.data(), &size) == 0)
            value.assign(reinterpret_cast<const char*>(data.data()));
    }
    reg::CloseKey(key);
    size_t slash = value.rfind('\\');
    // Also covers an entry that is missing or not a string, since value is then still empty.
    if (slash == std::string::npos || slash == 0)
        return FALSE;
    std::string file = value.substr(slash + 1);
    // Case is ignored and only two characters count, so "3darrow.cur" matches.
    if (platform::crt::StrNICmp(file, "3D", 2) == 0)
        return TRUE;
    for (const char* known : {"Arrow_1.cur", "More Windows arrow.cur", "Windows 98 arrow.cur"})
        if (platform::crt::StrICmp(file, known) == 0)
            return TRUE;
    return FALSE;
}

// These are string literals, which live for the whole run, so the pointers can be kept without
// copying.
const char* const CFileInfoConstants::s_sName = "Name";
const char* const CFileInfoConstants::s_sComment1 = "Comment1";
const char* const CFileInfoConstants::s_sComment2 = "Comment2";
const char* const CFileInfoConstants::s_sComment3 = "Comment3";
const char* const CFileInfoConstants::s_sPathName = "PathName";
const char* const CFileInfoConstants::s_sInstrumentName = "InstrumentName";
const char* const CFileInfoConstants::s_sMethodName = "MethodName";
const char* const CFileInfoConstants::s_sUserName = "UserName";
const char* const CFileInfoConstants::s_sSampleName = "SampleName";
const char* const CFileInfoConstants::s_sTitle = "Title";
const char* const CFileInfoConstants::s_sDate = "Date";
const char* const CFileInfoConstants::s_sCountOfSpectra = "CountOfSpectra";
