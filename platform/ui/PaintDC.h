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

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The height of the dialog font's character cell in pixels (the dialog base unit).
int GetDialogBaseHeight();
// A font of the given point size, as the code makes them with a LOGFONT (negative
// height in pixels at the screen's resolution).
int PointsToHeight(int points);

// Renders the window and its children into a PNG file (system or native path).
BOOL RenderWindowToPng(CWnd* wnd, const std::string& path);

} // namespace platform::ui
