/*
 * Supplies the numbers that windows, controls and their handlers exchange, and the helpers that
 * pack two 16-bit values into a message parameter and take them out again. A sender packs with
 * MAKEWPARAM or MAKELPARAM; a receiver unpacks with LOWORD and HIWORD for unsigned halves, or
 * GET_X_LPARAM and GET_Y_LPARAM for signed ones. Notifications that need more than two words use a
 * structure that begins with NMHDR. A number has a meaning only together with the field it came
 * from: BN_DOUBLECLICKED and CBN_EDITCHANGE are both 5, so the sending control has to be known
 * too.
 */
#pragma once
// The 32-bit window-system values the user-interface code was written against: message
// numbers, notification codes, styles, message-box flags and button identifiers, with
// their original numbers, so that code and stored settings keep their meaning.

#include "platform/gdi/GdiTypes.h"

#include <cstdint>
#include <string>

namespace platform::ui {

// The basic values and geometry types are the drawing layer's (platform/gdi), so a
// rectangle or colour passes between windows and device contexts as it is.
using platform::gdi::BOOL;
using platform::gdi::COLORREF;
using platform::gdi::DWORD;
using platform::gdi::UINT;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

using platform::gdi::FALSE;
using platform::gdi::GetBValue;
using platform::gdi::GetGValue;
using platform::gdi::GetRValue;
using platform::gdi::RGB;
using platform::gdi::TRUE;

// Each half is cut to 16 bits, so an oversized lo cannot spill into hi. MAKEWPARAM(0x3021, 5)
// gives 0x00053021, from which LOWORD returns 0x3021 and HIWORD returns 5.
constexpr WPARAM MAKEWPARAM(unsigned lo, unsigned hi) {
    return static_cast<WPARAM>((lo & 0xFFFF) | ((hi & 0xFFFF) << 16));
}
// Masking turns a negative half into its 16-bit two's complement: MAKELPARAM(-3, 5) gives
// 0x0005FFFD. The step through uint32_t prevents sign extension where LPARAM has 64 bits, so a hi
// of -1 with a lo of 0 stays 0xFFFF0000 and does not fill the upper 32 bits with ones.
constexpr LPARAM MAKELPARAM(int lo, int hi) {
    return static_cast<LPARAM>(static_cast<uint32_t>((lo & 0xFFFF) | ((hi & 0xFFFF) << 16)));
}
// The result is 0 to 65535 and carries no sign: a packed -3 reads as 65533. Mouse coordinates
// therefore need GET_X_LPARAM.
constexpr unsigned LOWORD(uintptr_t v) {
    return static_cast<unsigned>(v & 0xFFFF);
}
// Takes bits 16 to 31; the mask drops whatever a 64-bit value holds above them. A signed quantity
// such as -120 comes back as 65416 until it is cast to a 16-bit signed type.
constexpr unsigned HIWORD(uintptr_t v) {
    return static_cast<unsigned>((v >> 16) & 0xFFFF);
}
// Signed coordinates packed in an LPARAM.
constexpr int GET_X_LPARAM(LPARAM v) {
    // The narrowing to int16_t restores the sign: 0xFFFD becomes -3. Only -32768 to 32767 survive
    // the trip; a packed 40000 would come back as -25536.
    return static_cast<int16_t>(v & 0xFFFF);
}
// Shifting before masking keeps the low half and any bits above 31 out of the result. 0xFFFF0000
// yields -1, and 0x0005FFFD yields 5.
constexpr int GET_Y_LPARAM(LPARAM v) {
    return static_cast<int16_t>((v >> 16) & 0xFFFF);
}

using platform::gdi::CPoint;
using platform::gdi::CRect;
using platform::gdi::CSize;
using platform::gdi::FW_BOLD;
using platform::gdi::FW_NORMAL;
using platform::gdi::LOGFONT;
using platform::gdi::OPAQUE;
using platform::gdi::TRANSPARENT;

// Messages.
inline constexpr UINT WM_NULL = 0x0000, WM_CREATE = 0x0001, WM_DESTROY = 0x0002, WM_MOVE = 0x0003,
                      WM_SIZE = 0x0005, WM_ACTIVATE = 0x0006, WM_SETFOCUS = 0x0007,
                      WM_KILLFOCUS = 0x0008, WM_ENABLE = 0x000A, WM_SETTEXT = 0x000C,
                      WM_GETTEXT = 0x000D, WM_PAINT = 0x000F, WM_CLOSE = 0x0010, WM_QUIT = 0x0012,
                      WM_ERASEBKGND = 0x0014, WM_SYSCOLORCHANGE = 0x0015, WM_SHOWWINDOW = 0x0018,
                      WM_SETCURSOR = 0x0020, WM_MOUSEACTIVATE = 0x0021, WM_DRAWITEM = 0x002B,
                      WM_MEASUREITEM = 0x002C, WM_SETFONT = 0x0030, WM_COPYDATA = 0x004A,
                      WM_NOTIFY = 0x004E, WM_CONTEXTMENU = 0x007B, WM_NCDESTROY = 0x0082,
                      WM_NCPAINT = 0x0085, WM_NCACTIVATE = 0x0086, WM_KEYDOWN = 0x0100,
                      WM_KEYUP = 0x0101, WM_CHAR = 0x0102, WM_SYSKEYDOWN = 0x0104,
                      WM_SYSKEYUP = 0x0105, WM_INITDIALOG = 0x0110, WM_COMMAND = 0x0111,
                      WM_SYSCOMMAND = 0x0112, WM_TIMER = 0x0113, WM_HSCROLL = 0x0114,
                      WM_VSCROLL = 0x0115, WM_INITMENU = 0x0116, WM_INITMENUPOPUP = 0x0117,
                      WM_MENUSELECT = 0x011F, WM_ENTERIDLE = 0x0121, WM_MOUSEMOVE = 0x0200,
                      WM_LBUTTONDOWN = 0x0201, WM_LBUTTONUP = 0x0202, WM_LBUTTONDBLCLK = 0x0203,
                      WM_RBUTTONDOWN = 0x0204, WM_RBUTTONUP = 0x0205, WM_RBUTTONDBLCLK = 0x0206,
                      WM_MBUTTONDOWN = 0x0207, WM_MBUTTONUP = 0x0208, WM_MBUTTONDBLCLK = 0x0209,
                      WM_MOUSEWHEEL = 0x020A, WM_DROPFILES = 0x0233, WM_MOUSELEAVE = 0x02A3,
                      WM_USER = 0x0400, WM_APP = 0x8000;
// The framework's own: idle update of command states, and the idle kick of modal loops.
inline constexpr UINT WM_IDLEUPDATECMDUI = 0x0363, WM_COMMANDHELP = 0x0365, WM_KICKIDLE = 0x036A;

// Mouse-message key flags.
inline constexpr UINT MK_LBUTTON = 0x0001, MK_RBUTTON = 0x0002, MK_SHIFT = 0x0004,
                      MK_CONTROL = 0x0008, MK_MBUTTON = 0x0010;

// Scroll-bar codes.
inline constexpr UINT SB_LINEUP = 0, SB_LINEDOWN = 1, SB_PAGEUP = 2, SB_PAGEDOWN = 3,
                      SB_THUMBPOSITION = 4, SB_THUMBTRACK = 5, SB_TOP = 6, SB_BOTTOM = 7,
                      SB_ENDSCROLL = 8, SB_HORZ = 0, SB_VERT = 1;

// Control notifications (in the high word of WM_COMMAND's WPARAM).
inline constexpr UINT BN_CLICKED = 0, BN_DOUBLECLICKED = 5, EN_SETFOCUS = 0x0100,
                      EN_KILLFOCUS = 0x0200, EN_CHANGE = 0x0300, EN_UPDATE = 0x0400,
                      CBN_SELCHANGE = 1, CBN_DBLCLK = 2, CBN_EDITCHANGE = 5, CBN_DROPDOWN = 7,
                      CBN_CLOSEUP = 8, CBN_SELENDOK = 9, LBN_SELCHANGE = 1, LBN_DBLCLK = 2;
// WM_NOTIFY codes.
inline constexpr int NM_CLICK = -2, NM_DBLCLK = -3, NM_RCLICK = -5, TCN_SELCHANGE = -551,
                     TCN_SELCHANGING = -552, UDN_DELTAPOS = -722, TTN_GETDISPINFO = -530;

// The common head of notification structures. A handler that is given only this part reads code
// first, and from it learns which larger structure it is looking at.
struct NMHDR {
    // Untyped, so this header needs no window class; the reader has to know the real type before
    // casting.
    void* hwndFrom = nullptr;
    uintptr_t idFrom = 0;
    // Signed, since the WM_NOTIFY codes are negative (UDN_DELTAPOS is -722). The BN_, EN_, CBN_
    // and LBN_ codes are unsigned and travel in WM_COMMAND instead.
    int code = 0;
};
struct NMUPDOWN {
    // Has to stay the first member, so that a pointer to the header is also a pointer to the whole
    // structure.
    NMHDR hdr;
    int iPos = 0;
    int iDelta = 0;
};

// Window styles.
inline constexpr DWORD WS_OVERLAPPED = 0x00000000, WS_POPUP = 0x80000000, WS_CHILD = 0x40000000,
                       WS_VISIBLE = 0x10000000, WS_DISABLED = 0x08000000,
                       WS_CLIPSIBLINGS = 0x04000000, WS_CLIPCHILDREN = 0x02000000,
                       WS_CAPTION = 0x00C00000, WS_BORDER = 0x00800000, WS_DLGFRAME = 0x00400000,
                       WS_VSCROLL = 0x00200000, WS_HSCROLL = 0x00100000, WS_SYSMENU = 0x00080000,
                       WS_THICKFRAME = 0x00040000, WS_GROUP = 0x00020000, WS_TABSTOP = 0x00010000,
                       WS_MINIMIZEBOX = 0x00020000, WS_MAXIMIZEBOX = 0x00010000,
                       WS_MINIMIZE = 0x20000000, WS_MAXIMIZE = 0x01000000,
                       WS_OVERLAPPEDWINDOW = 0x00CF0000;
// These belong to a separate extended-style value and must not be mixed with the WS_ styles, whose
// bits they reuse: WS_EX_CONTROLPARENT equals WS_TABSTOP, and WS_EX_APPWINDOW equals
// WS_THICKFRAME.
inline constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001, WS_EX_TOPMOST = 0x00000008,
                       WS_EX_ACCEPTFILES = 0x00000010, WS_EX_TOOLWINDOW = 0x00000080,
                       WS_EX_TRANSPARENT = 0x00000020, WS_EX_CONTEXTHELP = 0x00000400,
                       WS_EX_CONTROLPARENT = 0x00010000, WS_EX_APPWINDOW = 0x00040000;

// Control styles.
inline constexpr DWORD SS_LEFT = 0x0, SS_CENTER = 0x1, SS_RIGHT = 0x2, SS_ICON = 0x3,
                       SS_BLACKFRAME = 0x7, SS_LEFTNOWORDWRAP = 0xC, SS_ETCHEDHORZ = 0x10,
                       SS_NOPREFIX = 0x80, SS_NOTIFY = 0x100, SS_TYPEMASK = 0x1F;
// The low four bits hold one kind, not independent flags. Compare (style & BS_TYPEMASK) with a
// constant: testing the bit of BS_DEFPUSHBUTTON (0x1) would also match BS_AUTOCHECKBOX (0x3),
// BS_GROUPBOX (0x7) and BS_AUTORADIOBUTTON (0x9).
inline constexpr DWORD BS_PUSHBUTTON = 0x0, BS_DEFPUSHBUTTON = 0x1, BS_CHECKBOX = 0x2,
                       BS_AUTOCHECKBOX = 0x3, BS_RADIOBUTTON = 0x4, BS_AUTORADIOBUTTON = 0x9,
                       BS_GROUPBOX = 0x7, BS_OWNERDRAW = 0xB, BS_TYPEMASK = 0xF;
// ES_LEFT is zero and cannot be tested as a bit; left alignment means that neither ES_CENTER nor
// ES_RIGHT is set.
inline constexpr DWORD ES_LEFT = 0x0, ES_CENTER = 0x1, ES_RIGHT = 0x2, ES_MULTILINE = 0x4,
                       ES_PASSWORD = 0x20, ES_AUTOVSCROLL = 0x40, ES_AUTOHSCROLL = 0x80,
                       ES_READONLY = 0x800, ES_WANTRETURN = 0x1000, ES_NUMBER = 0x2000;
// The first three are values of a two-bit field: CBS_DROPDOWNLIST (0x3) contains both CBS_SIMPLE
// and CBS_DROPDOWN. Compare style & 0x3 for equality; the remaining styles are single bits.
inline constexpr DWORD CBS_SIMPLE = 0x1, CBS_DROPDOWN = 0x2, CBS_DROPDOWNLIST = 0x3,
                       CBS_OWNERDRAWFIXED = 0x10, CBS_OWNERDRAWVARIABLE = 0x20, CBS_SORT = 0x100;
// Each of these is a bit of its own and can be tested alone. LBS_SORT (0x2) differs from CBS_SORT
// (0x100), so the two are not interchangeable.
inline constexpr DWORD LBS_NOTIFY = 0x1, LBS_SORT = 0x2, LBS_OWNERDRAWFIXED = 0x10,
                       LBS_OWNERDRAWVARIABLE = 0x20, LBS_MULTIPLESEL = 0x8, LBS_EXTENDEDSEL = 0x800;

// Show commands.
// WM_SYSCOMMAND codes (the window menu and the caption buttons).
inline constexpr UINT SC_MINIMIZE = 0xF020, SC_MAXIMIZE = 0xF030, SC_CLOSE = 0xF060,
                      SC_SIZE = 0xF000, SC_MOVE = 0xF010, SC_RESTORE = 0xF120;
// Ordinals to compare for equality, not flags to combine: SW_SHOWNORMAL | SW_SHOWNOACTIVATE would
// give 5, which is SW_SHOW.
inline constexpr int SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3,
                     SW_SHOWNOACTIVATE = 4, SW_SHOW = 5, SW_MINIMIZE = 6, SW_RESTORE = 9;

// Message-box styles and the identifiers of the pressed button.
inline constexpr UINT MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2,
                      MB_YESNOCANCEL = 0x3, MB_YESNO = 0x4, MB_RETRYCANCEL = 0x5, MB_TYPEMASK = 0xF,
                      MB_ICONHAND = 0x10, MB_ICONSTOP = 0x10, MB_ICONERROR = 0x10,
                      MB_ICONQUESTION = 0x20, MB_ICONEXCLAMATION = 0x30, MB_ICONWARNING = 0x30,
                      MB_ICONASTERISK = 0x40, MB_ICONINFORMATION = 0x40, MB_ICONMASK = 0xF0,
                      MB_DEFBUTTON1 = 0x0, MB_DEFBUTTON2 = 0x100, MB_DEFBUTTON3 = 0x200,
                      MB_DEFMASK = 0xF00, MB_APPLMODAL = 0x0, MB_SYSTEMMODAL = 0x1000,
                      MB_TASKMODAL = 0x2000, MB_SETFOREGROUND = 0x10000, MB_TOPMOST = 0x40000;
// None of these is zero, so a bare truth test on an answer accepts IDNO and IDCANCEL as well.
// Compare with the button that was offered: a yes/no question yields IDYES (6), not IDOK.
inline constexpr int IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6,
                     IDNO = 7, IDHELP = 9;

// Command identifiers of the framework.
inline constexpr UINT ID_APPLY_NOW = 0x3021; // 12321, the Apply button of property sheets
// A command identifier, distinct from the button identifier IDHELP (9). It fits in 16 bits, so
// LOWORD preserves it, but a signed 16-bit variable would turn 57670 into -7866.
inline constexpr UINT ID_HELP = 0xE146;

// Menu flags.
inline constexpr UINT MF_BYCOMMAND = 0x0, MF_BYPOSITION = 0x400, MF_ENABLED = 0x0, MF_GRAYED = 0x1,
                      MF_DISABLED = 0x2, MF_UNCHECKED = 0x0, MF_CHECKED = 0x8, MF_POPUP = 0x10,
                      MF_OWNERDRAW = 0x100, MF_SEPARATOR = 0x800, MF_STRING = 0x0;
// Shares no bit with the flags above and can be combined with them. The zero-valued ones, such as
// MF_ENABLED and MF_STRING, only denote the absence of other bits.
inline constexpr UINT MF_MENUBREAK = 0x40;
inline constexpr UINT TPM_LEFTALIGN = 0x0, TPM_RIGHTBUTTON = 0x2, TPM_RETURNCMD = 0x100;

// Clipboard formats.
inline constexpr UINT CF_TEXT = 1, CF_METAFILEPICT = 3, CF_UNICODETEXT = 13, CF_ENHMETAFILE = 14,
                      CF_HDROP = 15;

// Virtual keys (the mouse buttons as GetAsyncKeyState reads them).
inline constexpr UINT VK_LBUTTON = 0x01, VK_RBUTTON = 0x02, VK_MBUTTON = 0x04;
// Key codes, not characters, although some coincide (VK_TAB, VK_RETURN, VK_SPACE). VK_DELETE is
// 0x2E, the character code of a full stop, and VK_F1 is 0x70, that of a small p, so a WM_KEYDOWN
// value must not be treated as WM_CHAR text.
inline constexpr UINT VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_SHIFT = 0x10,
                      VK_CONTROL = 0x11, VK_MENU = 0x12, VK_ESCAPE = 0x1B, VK_SPACE = 0x20,
                      VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24,
                      VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28,
                      VK_INSERT = 0x2D, VK_DELETE = 0x2E, VK_F1 = 0x70, VK_F2 = 0x71, VK_F4 = 0x73;

} // namespace platform::ui
