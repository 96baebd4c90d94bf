#pragma once
// The marker a data window draws on the data point nearest to the mouse: a small sprite
// drawn straight onto the window with a save-under, so that it moves without a repaint
// of the spectrum.

#include "platform/gdi/DC.h"

namespace VEXA::PEAKORA {

using platform::gdi::CPoint;
using platform::gdi::CRect;

// What a window offers for drawing on it outside painting: the picture as it stands on
// screen, a way to show a changed area of it at once, and invalidation.
class IWindowSurface {
public:
    virtual ~IWindowSurface() = default;
    // The context over the window's on-screen picture (client coordinates), or null.
    virtual platform::gdi::CDC* GetSurfaceDC() = 0;
    // Shows the changed area of the surface now.
    virtual void PresentSurface(const CRect& area) = 0;
    // Has the area repainted from the data (through WM_PAINT).
    virtual void InvalidateSurface(const CRect& area) = 0;
};

class CDataCursor {
public:
    CDataCursor() = default;
    CDataCursor(const CDataCursor&) = delete;
    CDataCursor& operator=(const CDataCursor&) = delete;

    // Loads the two bitmaps (a built-in picture when a resource is missing), takes the
    // sprite's size from the mask and remembers the window.
    void Initialize(IWindowSurface* window, unsigned maskBitmap, unsigned imageBitmap);
    // y limited to maxY, then at least 4; x at least 0.
    void Set(int x, int y, int maxY);
    void Get(CPoint& point) const { point = CPoint(m_nX, m_nY); }
    void Hide();
    void Show() { Draw(); }
    void Reset();

    int GetShowCount() const { return m_nShowCount; }
    // The rectangle the sprite covers at the current position.
    CRect GetSpriteRect() const;
    // How often the sprite was put on screen (for tests of the nesting rules).
    int GetDrawCount() const { return m_nDrawCount; }

private:
    void Draw();

    IWindowSurface* m_pWindow = nullptr;
    int m_nX = -1;
    int m_nY = -1;
    int m_nShowCount = 0;
    platform::gdi::CBitmap m_saveUnder;
    platform::gdi::CBitmap m_mask;
    platform::gdi::CBitmap m_image;
    int m_nWidth = 0;
    int m_nHeight = 0;
    bool m_bSaved = false;
    int m_nDrawCount = 0;
};

} // namespace VEXA::PEAKORA
