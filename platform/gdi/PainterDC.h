#pragma once
// The bridge to the toolkit for the window layer: a device context over a painter that
// is already drawing (a window's paint event, an owner-drawn item), and the LOGFONT of a
// toolkit font.

#include "platform/gdi/DC.h"

class QPainter;
class QFont;

namespace platform::gdi {

// dc draws on the painter from now on (its clip stays the outer limit); width and height
// are the target's size in pixels. The painter must outlive the context's drawing.
BOOL AttachPainter(CDC& dc, QPainter* painter, int width, int height);
// The LOGFONT of a toolkit font (pixel height at 96 dots per inch).
LOGFONT LogFontOf(const QFont& font);
// Deletes a device that CDC::Detach gave away.
BOOL DeleteDC(HDC dc);

} // namespace platform::gdi
