/*
 * Reads and writes uncompressed bitmap files, and runs a self-closing splash window that paints
 * one of them. Create loads the image from a resource, sizes and centres the window on it and
 * starts the timer unless the splash is waiting. A timer tick, a click or a key press posts a
 * close message once CanClose agrees, whereas Dismiss sends one without asking. Both end in
 * OnClose, which undoes the side effects and destroys the window, and the object with it. A splash
 * must therefore live on the heap, and its pointer is dead after the close.
 */
#include "foundation/gui/Splash.h"

#include "platform/fs/FileSystem.h"
#include "platform/ui/Application.h"
#include "platform/ui/Resource.h"

#include <cmath>
#include <cstring>

namespace VEXA::KIV::GUI {

namespace ui = platform::ui;

// ---------------------------------------------------------------- image

namespace {

uint32_t U32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t U16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i)
        v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
void Put16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}

} // namespace

BOOL CSplashImage::LoadFromBytes(const std::vector<uint8_t>& f) {
    if (f.size() < 54 || U16(f.data()) != 19778)
        return FALSE; // "BM"
    const uint8_t* h = f.data() + 14;
    if (U32(h) != 40)
        return FALSE;
    int width = static_cast<int32_t>(U32(h + 4));
    int height = static_cast<int32_t>(U32(h + 8));
    int bpp = U16(h + 14);
    uint32_t compression = U32(h + 16);
    uint32_t used = U32(h + 32);
    // Height may be negative, which in this format means rows stored top down; only zero is
    // refused.
    if (width <= 0 || height == 0 || compression != 0 ||
        (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24))
        return FALSE;
    // A count of 0 in the header means the full table for the depth, so 8 bits give 256 entries;
    // 24-bit images are taken to have no table.
    size_t colours = bpp <= 8 ? (used ? used : (1u << bpp)) : 0;
    // Rows are padded to whole 32-bit units: 5 pixels of 8 bits are 40 bits, (40 + 31) / 32 = 2
    // units, so 8 bytes.
    size_t stride = ((static_cast<size_t>(width) * bpp + 31) / 32) * 4;
    size_t rows = static_cast<size_t>(std::abs(height));
    uint32_t offset = U32(f.data() + 10);
    // The pixels may start after a gap but must not overlap the headers or colour table, and the
    // last row must end inside the file.
    if (offset < 54 + colours * 4 || offset + stride * rows > f.size())
        return FALSE;
    // Members change only from here on, after the checks have passed, so a refused file leaves the
    // old image whole.
    m_header.assign(h, h + 40);
    m_colorTable.assign(f.begin() + 54, f.begin() + 54 + static_cast<std::ptrdiff_t>(colours * 4));
    m_bits.assign(f.begin() + offset,
                  f.begin() + offset + static_cast<std::ptrdiff_t>(stride * rows));
    m_width = width;
    m_height = height;
    m_bpp = bpp;
    m_palette.clear();
    return TRUE;
}

std::vector<uint8_t> CSplashImage::ToBytes() const {
    std::vector<uint8_t> out;
    if (IsEmpty())
        return out;
    // Recomputed rather than kept, so a gap between table and pixels in the loaded file is closed
    // on writing.
    uint32_t offset = static_cast<uint32_t>(14 + 40 + m_colorTable.size());
    Put16(out, 19778);
    Put32(out, offset + static_cast<uint32_t>(m_bits.size()));
    Put32(out, 0);
    Put32(out, offset);
    out.insert(out.end(), m_header.begin(), m_header.end());
    out.insert(out.end(), m_colorTable.begin(), m_colorTable.end());
    out.insert(out.end(), m_bits.begin(), m_bits.end());
    return out;
}

int CSplashImage::NumColors() const {
    if (m_bpp == 1)
        return 2;
    if (m_bpp == 4)
        return 16;
    if (m_bpp == 8)
        return 256;
    return 0;
}

BOOL CSplashImage::CreatePalette() {
    m_palette.clear();
    if (m_bpp == 24 || IsEmpty())
        return FALSE;
    // Offset 32 of the header is the declared colour count; a file that declares 4 colours at 8
    // bits gets 4 entries, not 256.
    uint32_t declared = m_header.size() >= 36 ? U32(m_header.data() + 32) : 0;
    size_t entries = declared ? declared : static_cast<size_t>(NumColors());
    for (size_t i = 0; i < entries; ++i) {
        // The colour table holds blue, green, red, reserved; missing entries are black.
        if ((i + 1) * 4 <= m_colorTable.size())
            m_palette.push_back(
                ui::RGB(m_colorTable[i * 4 + 2], m_colorTable[i * 4 + 1], m_colorTable[i * 4]));
        else
            m_palette.push_back(0);
    }
    return TRUE;
}

BOOL CSplashDib::LoadImage(const std::string& path) {
    std::string bytes;
    if (!platform::fs::ReadFile(path, bytes))
        return FALSE;
    return LoadFromBytes(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

BOOL CSplashDib::SaveImage(const std::string& path) const {
    std::vector<uint8_t> b = ToBytes();
    if (b.empty())
        return FALSE;
    return platform::fs::WriteFile(
        path, std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
}

// ---------------------------------------------------------------- splash

CSplash::CSplash(UINT bitmapId, UINT displayMs, BOOL waiting, BOOL alwaysOnTop)
    : m_alwaysOnTop(alwaysOnTop != 0), m_waiting(waiting != 0), m_displayMs(displayMs),
      m_bitmapId(bitmapId) {}

CSplash::~CSplash() = default;

BOOL CSplash::Create(ui::CWnd* parent, DWORD style, DWORD exStyle) {
    // 1: the owner.
    ui::CWnd* owner = parent ? parent : ui::AfxGetMainWnd();
    // A hidden tool window as owner keeps the splash off the taskbar, which is not wanted once a
    // title was set. In this case topmost is forced, whatever the constructor was given.
    if (!owner && !m_taskbarTitleSet) {
        m_hiddenOwner = new ui::CWnd;
        m_hiddenOwner->CreateEx(ui::WS_EX_TOOLWINDOW, nullptr, "", ui::WS_POPUP,
                                ui::CRect{0, 0, 1, 1}, nullptr, 0);
        owner = m_hiddenOwner;
        m_alwaysOnTop = true;
    }
    m_parent = parent ? parent->m_hWnd : nullptr;
    exStyle &= ~ui::WS_EX_TOOLWINDOW;
    // 2: the bitmap.
    std::vector<uint8_t> bytes = ui::GetImageResourceBytes(m_bitmapId);
    // If the bytes are refused, width and height stay 0 and the window is still requested, as an
    // empty rectangle at the screen's centre.
    if (m_image.LoadFromBytes(bytes)) {
        m_bitmapWidth = m_image.Width();
        m_bitmapHeight = std::abs(m_image.Height());
        m_image.CreatePalette();
    }
    // 3, 4: top-most, title, centred on the screen at the bitmap's size.
    if (m_alwaysOnTop)
        exStyle |= ui::WS_EX_TOPMOST;
    if (m_taskbarTitleSet)
        exStyle |= ui::WS_EX_APPWINDOW;
    ui::CSize screen = ui::GetScreenSize();
    ui::CRect r{(screen.cx - m_bitmapWidth) / 2, (screen.cy - m_bitmapHeight) / 2, 0, 0};
    r.right = r.left + m_bitmapWidth;
    r.bottom = r.top + m_bitmapHeight;
    // WS_VISIBLE is held back here so that the later ShowWindow can show the splash without
    // activating it.
    if (!CreateEx(exStyle, nullptr, m_taskbarTitleSet ? m_taskbarTitle.c_str() : "",
                  (style | ui::WS_POPUP) & ~ui::WS_VISIBLE, r, owner, 0))
        return FALSE;
    // 6: the timer unless waiting.
    if (!m_waiting)
        m_timer = SetTimer(kTimerId, m_displayMs);
    // 7: shown at once when visible.
    if (style & ui::WS_VISIBLE) {
        ShowWindow(ui::SW_SHOWNOACTIVATE);
        UpdateWindow();
    }
    return TRUE;
}

// Create reads the flag to choose the owner and the taskbar style, so a title set later changes
// only the window text.
void CSplash::SetTaskbarTitle(const std::string& title) {
    m_taskbarTitle = title;
    m_taskbarTitleSet = true;
    if (m_hWnd)
        SetWindowText(title.c_str());
}

// SendMessage runs OnClose before returning, so the splash is already deleted when this returns,
// and CanClose is not consulted.
void CSplash::Dismiss() {
    if (m_hWnd)
        SendMessage(ui::WM_CLOSE);
}

BOOL CSplash::EnableTimer() {
    return EnableTimer(m_displayMs);
}

BOOL CSplash::EnableTimer(UINT displayMs) {
    m_displayMs = displayMs;
    // Before Create there is no window to carry a timer; clearing m_waiting then makes Create
    // start it with the new time.
    if (m_hWnd)
        m_timer = SetTimer(kTimerId, m_displayMs);
    m_waiting = false;
    return TRUE;
}

void CSplash::DisableParent(BOOL disable) {
    ui::CWnd* parent = ui::CWnd::FromHandle(m_parent);
    if (!parent)
        return;
    m_parentDisabled = disable != 0;
    parent->EnableWindow(!disable);
    EnableWindow(TRUE);
}

void CSplash::SetAlwaysOnTop(BOOL onTop) {
    m_alwaysOnTop = onTop != 0;
    if (m_hWnd)
        SetWindowPos(m_alwaysOnTop ? ui::ZOrder::TopMost : ui::ZOrder::NoTopMost, 0, 0, 0, 0,
                     ui::SWP_NOMOVE | ui::SWP_NOSIZE | ui::SWP_NOACTIVATE);
}

void CSplash::PostSplashDraw(ui::CPaintDC&, const ui::CRect&) {}

void CSplash::CloseIfAllowed() {
    if (CanClose())
        PostMessage(ui::WM_CLOSE);
}

BOOL CSplash::PreTranslateMessage(ui::MSG* msg) {
    if (msg->hwnd != m_hWnd)
        return FALSE;
    bool mouse = msg->message == ui::WM_LBUTTONDOWN || msg->message == ui::WM_RBUTTONDOWN ||
                 msg->message == ui::WM_MBUTTONDOWN;
    bool key = msg->message == ui::WM_KEYDOWN || msg->message == ui::WM_SYSKEYDOWN;
    if (!mouse && !key)
        return FALSE;
    if (m_waiting || !m_userDismiss || !CanClose())
        return FALSE;
    // Posted, not sent, so the splash is not deleted while its own message is still being handled.
    PostMessage(ui::WM_CLOSE);
    return TRUE;
}

void CSplash::OnTimer(uintptr_t id) {
    if (id != kTimerId)
        return;
    // The timer keeps running when CanClose refuses, so the next tick tries again.
    CloseIfAllowed();
}

void CSplash::OnClose() {
    if (m_timer) {
        KillTimer(m_timer);
        m_timer = 0;
    }
    if (m_hiddenOwner) {
        m_hiddenOwner->DestroyWindow();
        delete m_hiddenOwner;
        m_hiddenOwner = nullptr;
    }
    if (m_parentDisabled)
        if (ui::CWnd* parent = ui::CWnd::FromHandle(m_parent))
            parent->EnableWindow(TRUE);
    DestroyWindow(); // deletes this
}

void CSplash::OnPaint() {
    ui::CPaintDC dc(this);
    if (!m_image.IsEmpty())
        dc.DrawImage(m_image.ToBytes(), 0, 0);
    ui::CRect client;
    GetClientRect(&client);
    PostSplashDraw(dc, client);
}

// ---------------------------------------------------------------- splash with text

ui::CPoint CSplashWnd::TagOrigin(int width, int height, int cx, int cy) {
    const double a = 30.0 * 3.14 / 180.0; // the angle with pi taken as 3.14
    // Text turned by angle a runs along (cos a, -sin a) on a screen whose y grows downwards, and
    // its height along (sin a, cos a). Going back half of each from the client's centre gives the
    // corner to start at. For a 300 by 200 client and text of 100 by 20 that is (101, 116).
    int x = static_cast<int>(width / 2 - (cx * std::cos(a) + cy * std::sin(a)) / 2);
    int y = static_cast<int>(height / 2 + (cx * std::sin(a) - cy * std::cos(a)) / 2);
    return ui::CPoint{x, y};
}

void CSplashWnd::PostSplashDraw(ui::CPaintDC& dc, const ui::CRect& client) {
    // 1: the legal-notice step draws nothing.
    // 2: the rotated tag.
    if (m_otherText.empty())
        return;
    ui::LOGFONT f;
    f.lfFaceName = "Comic Sans MS";
    f.lfWeight = ui::FW_BOLD;
    f.lfHeight = ui::PointsToHeight(ui::GetDialogBaseHeight() >= 17 ? 20 : 24);
    // Tenths of a degree, so 300 is the 30 degrees used in TagOrigin; the two must change
    // together.
    f.lfEscapement = f.lfOrientation = 300;
    dc.SelectFont(f);
    dc.SetTextColor(ui::RGB(255, 0, 0));
    dc.SetBkMode(ui::TRANSPARENT);
    ui::CSize extent = dc.GetTextExtent(m_otherText);
    ui::CPoint at = TagOrigin(client.Width(), client.Height(), extent.cx, extent.cy);
    dc.TextOut(at.x, at.y, m_otherText);
}

BOOL CSplashWnd::CanClose() {
    // A message box or any other window over the splash keeps it open.
    return GetLastActivePopup() == this && !HasOwnedWindows();
}

} // namespace VEXA::KIV::GUI
