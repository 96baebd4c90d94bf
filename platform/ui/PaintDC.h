#pragma once
// A small drawing context for painting inside OnPaint and for rendering windows to image
// files: what the windows of this layer need until the device-context layer over the
// same toolkit takes over (bitmaps, filled rectangles, text in a font with colour,
// background mode, escapement, and text extents).

#include "platform/ui/WinTypes.h"

#include <memory>
#include <string>
#include <vector>

class QPainter;
class QFont;

namespace platform::ui {

class CWnd;
namespace detail {
struct PainterAccess {};
} // namespace detail

class CPaintDC {
public:
    // Only inside the window's OnPaint.
    explicit CPaintDC(CWnd* wnd);
    // For the layer: a context over a painter that is already drawing (owner-drawn
    // items).
    CPaintDC(detail::PainterAccess, QPainter* painter, const QFont& font);
    ~CPaintDC();
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;

    // An image file's bytes (BMP, PNG) drawn at its own size; false when they are no image.
    BOOL DrawImage(const std::vector<uint8_t>& fileBytes, int x, int y);
    BOOL DrawBitmapResource(UINT id, int x, int y);
    void FillSolidRect(const CRect& r, COLORREF colour);
    COLORREF SetTextColor(COLORREF colour);
    int SetBkMode(int mode);
    // Height below 0: character height in pixels; above 0: cell height; 0: default.
    // Escapement in tenths of a degree, counter-clockwise.
    void SelectFont(const LOGFONT& font);
    CSize GetTextExtent(const std::string& text) const;
    void TextOut(int x, int y, const std::string& text);
    // Text in a rectangle with the DT_ flags below; returns the text height.
    int DrawText(const std::string& text, const CRect& r, UINT format);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

inline constexpr UINT DT_LEFT = 0x0, DT_CENTER = 0x1, DT_RIGHT = 0x2, DT_VCENTER = 0x4,
                      DT_SINGLELINE = 0x20, DT_NOPREFIX = 0x800, DT_PATH_ELLIPSIS = 0x4000,
                      DT_END_ELLIPSIS = 0x8000;

// The extent of a text in a font (GetTextExtent with the font selected).
CSize MeasureText(const LOGFONT& font, const std::string& text);
// The text as DrawText shows it in a width with DT_PATH_ELLIPSIS (the middle of a path
// replaced by "...", the file name kept) or DT_END_ELLIPSIS, in the window's font.
std::string EllipsizeText(const CWnd* wnd, const std::string& text, int width, bool pathEllipsis);

// The height of the dialog font's character cell in pixels (the dialog base unit).
int GetDialogBaseHeight();
// A font of the given point size, as the code makes them with a LOGFONT (negative
// height in pixels at the screen's resolution).
int PointsToHeight(int points);

// Owner-drawn items: WM_MEASUREITEM and WM_DRAWITEM to the control's parent (the
// control's own MeasureItem / DrawItem first).
inline constexpr UINT ODT_MENU = 1, ODT_LISTBOX = 2, ODT_COMBOBOX = 3, ODT_BUTTON = 4;
inline constexpr UINT ODA_DRAWENTIRE = 0x1, ODA_SELECT = 0x2, ODA_FOCUS = 0x4;
inline constexpr UINT ODS_SELECTED = 0x1, ODS_GRAYED = 0x2, ODS_DISABLED = 0x4, ODS_CHECKED = 0x8,
                      ODS_FOCUS = 0x10, ODS_COMBOBOXEDIT = 0x1000;
struct DRAWITEMSTRUCT {
    UINT CtlType = 0;
    UINT CtlID = 0;
    UINT itemID = 0;
    UINT itemAction = ODA_DRAWENTIRE;
    UINT itemState = 0;
    CWnd* hwndItem = nullptr;
    CPaintDC* pDC = nullptr;
    CRect rcItem;
    uintptr_t itemData = 0;
};
struct MEASUREITEMSTRUCT {
    UINT CtlType = 0;
    UINT CtlID = 0;
    UINT itemID = 0;
    UINT itemWidth = 0;
    UINT itemHeight = 0;
    uintptr_t itemData = 0;
};

// Renders the window and its children into a PNG file (system or native path).
BOOL RenderWindowToPng(CWnd* wnd, const std::string& path);

} // namespace platform::ui
