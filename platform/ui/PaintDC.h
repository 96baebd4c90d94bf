#pragma once
// The device context of painting: CPaintDC is the drawing layer's CDC (platform/gdi)
// over the window's painter inside OnPaint, or over the painter of an owner-drawn item.
// It adds what the windows of this layer draw from their resources (bitmaps and image
// files); everything else is the CDC's.

#include "platform/gdi/DC.h"
#include "platform/ui/WinTypes.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class QPainter;
class QFont;

namespace platform::ui {

class CWnd;
namespace detail {
struct PainterAccess {};
} // namespace detail

using platform::gdi::CBitmap;
using platform::gdi::CBrush;
using platform::gdi::CDC;
using platform::gdi::CFont;
using platform::gdi::CPen;
using platform::gdi::CRgn;

class CPaintDC : public gdi::CDC {
public:
    // Only inside the window's OnPaint; the window's font is selected.
    explicit CPaintDC(CWnd* wnd);
    // For the layer: a context over a painter that is already drawing (owner-drawn
    // items), with the given font selected.
    CPaintDC(detail::PainterAccess, QPainter* painter, const QFont& font);
    ~CPaintDC() override;

    // An image file's bytes (BMP, PNG) drawn at its own size; false when they are no image.
    BOOL DrawImage(const std::vector<uint8_t>& fileBytes, int x, int y);
    BOOL DrawBitmapResource(UINT id, int x, int y);
    // The bitmap from its top left into the rectangle (clipped to it), with exact
    // colours replaced as given (the 3-D colour mapping of button bitmaps).
    BOOL DrawBitmapResource(UINT id, const CRect& dest,
                            const std::vector<std::pair<COLORREF, COLORREF>>& recolour);
    // Makes the font and selects it; it stays alive as long as the context.
    void SelectFont(const LOGFONT& font);

private:
    std::unique_ptr<QPainter> m_painter;
    std::vector<std::unique_ptr<CFont>> m_fonts;
    BOOL Blit(CBitmap& bitmap, const CRect& dest);
};

using platform::gdi::DT_BOTTOM;
using platform::gdi::DT_CALCRECT;
using platform::gdi::DT_CENTER;
using platform::gdi::DT_END_ELLIPSIS;
using platform::gdi::DT_LEFT;
using platform::gdi::DT_NOPREFIX;
using platform::gdi::DT_PATH_ELLIPSIS;
using platform::gdi::DT_RIGHT;
using platform::gdi::DT_SINGLELINE;
using platform::gdi::DT_VCENTER;
using platform::gdi::DT_WORDBREAK;

// The extent of a text in a font (GetTextExtent with the font selected).
CSize MeasureText(const LOGFONT& font, const std::string& text);
// The extent of a text laid out with word breaks in a width, in the window's font (the
// height of DrawText with DT_CALCRECT | DT_WORDBREAK on the window's context).
CSize MeasureWrappedText(const CWnd* wnd, const std::string& text, int width);
// The text as DrawText shows it in a width with DT_PATH_ELLIPSIS (the middle of a path
// replaced by "...", the file name kept) or DT_END_ELLIPSIS, in the window's font.
std::string EllipsizeText(const CWnd* wnd, const std::string& text, int width, bool pathEllipsis);

// System colours by their window-system index, from the toolkit's palette.
using platform::gdi::COLOR_3DDKSHADOW;
using platform::gdi::COLOR_3DLIGHT;
using platform::gdi::COLOR_BTNFACE;
using platform::gdi::COLOR_BTNHIGHLIGHT;
using platform::gdi::COLOR_BTNSHADOW;
using platform::gdi::COLOR_BTNTEXT;
using platform::gdi::COLOR_GRAYTEXT;
using platform::gdi::COLOR_HIGHLIGHT;
using platform::gdi::COLOR_HIGHLIGHTTEXT;
using platform::gdi::COLOR_WINDOW;
using platform::gdi::COLOR_WINDOWTEXT;
using platform::gdi::GetSysColor;

// The height of the dialog font's character cell in pixels (the dialog base unit).
int GetDialogBaseHeight();
// A font of the given point size, as the code makes them with a LOGFONT (negative
// height in pixels at the screen's resolution).
int PointsToHeight(int points);

// Owner-drawn items: WM_MEASUREITEM and WM_DRAWITEM to the control's parent (the
// control's own MeasureItem / DrawItem first).
inline constexpr UINT ODT_MENU = 1, ODT_LISTBOX = 2, ODT_COMBOBOX = 3, ODT_BUTTON = 4,
                      ODT_TAB = 101;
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
