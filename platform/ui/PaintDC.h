#pragma once
// A small drawing context for painting inside OnPaint and for rendering windows to image
// files: what the windows of this layer need until the device-context layer over the
// same toolkit takes over (bitmaps, filled rectangles, text in a font with colour,
// background mode, escapement, and text extents).

#include "platform/ui/WinTypes.h"

#include <memory>
#include <string>
#include <vector>

namespace platform::ui {

class CWnd;

class CPaintDC {
public:
    // Only inside the window's OnPaint.
    explicit CPaintDC(CWnd* wnd);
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

// Renders the window and its children into a PNG file (system or native path).
BOOL RenderWindowToPng(CWnd* wnd, const std::string& path);

} // namespace platform::ui
