/*
 * Moves a small sprite over a window's picture without repainting the data beneath it. Initialize
 * has to come first, as it supplies the window, the bitmaps and their size. Set takes the sprite
 * off through Hide, changes the position and puts it back through Draw; Draw copies the background
 * away before drawing, and Hide copies it back. A nesting count decides whether the sprite shows:
 * Hide lowers it, Draw raises it, and drawing needs at least 1.
 */
#include "app/Quantview/views/DataCursor.h"

#include <cstdlib>

namespace VEXA::PEAKORA {

using platform::gdi::CDC;

namespace {

constexpr int kSpriteSize = 11;

// The built-in sprite: a cross-hair with a diamond, standing on its bottom centre. The
// mask keeps the screen (white) outside the shape; the image inverts it into the colour.
void MakeSprite(platform::gdi::CBitmap& mask, platform::gdi::CBitmap& image, bool threeD) {
    mask.CreateBitmap(kSpriteSize, kSpriteSize);
    image.CreateBitmap(kSpriteSize, kSpriteSize);
    CDC m, i;
    m.CreateCompatibleDC(nullptr);
    i.CreateCompatibleDC(nullptr);
    m.SelectObject(&mask);
    i.SelectObject(&image);
    m.FillSolidRect(0, 0, kSpriteSize, kSpriteSize, 0xFFFFFF);
    i.FillSolidRect(0, 0, kSpriteSize, kSpriteSize, 0x000000);
    const int c = kSpriteSize / 2;
    const platform::gdi::COLORREF colour = threeD ? 0x0000C0 : 0x0000FF; // red
    for (int y = 0; y < kSpriteSize; ++y)
        for (int x = 0; x < kSpriteSize; ++x) {
            const bool cross = x == c || y == c;
            const bool diamond = std::abs(x - c) + std::abs(y - c) == 3;
            if (cross || diamond) {
                m.SetPixel(x, y, 0x000000);
                i.SetPixel(x, y, colour);
            }
        }
}

} // namespace

void CDataCursor::Initialize(IWindowSurface* window, unsigned maskBitmap, unsigned imageBitmap) {
    m_pWindow = window;
    const bool loaded = m_mask.LoadBitmap(maskBitmap) && m_image.LoadBitmap(imageBitmap) &&
                        m_mask.GetSize() == m_image.GetSize();
    // Mask and image have to match pixel for pixel, so if either fails to load or their sizes
    // differ, both are replaced by the built-in pair.
    if (!loaded) {
        m_mask.DeleteObject();
        m_image.DeleteObject();
        MakeSprite(m_mask, m_image, maskBitmap == 364);
    }
    const platform::gdi::CSize size = m_mask.GetSize();
    m_nWidth = size.cx;
    m_nHeight = size.cy;
    m_saveUnder.CreateBitmap(m_nWidth, m_nHeight);
}

CRect CDataCursor::GetSpriteRect() const {
    // An 11 by 11 sprite at (50, 40) covers (45, 29, 56, 40), so it stands just above the point.
    const int left = m_nX - m_nWidth / 2;
    return CRect(left, m_nY - m_nHeight, left + m_nWidth, m_nY);
}

void CDataCursor::Set(int x, int y, int maxY) {
    if (y > maxY)
        y = maxY;
    if (y < 4)
        y = 4;
    if (x < 0)
        x = 0;
    if (m_nShowCount > 0 && x == m_nX && y == m_nY)
        return;
    // Hide and Draw cancel out in the count. From 0 it goes to -1 and back to 0, so a hidden
    // cursor takes the new position without being drawn.
    Hide();
    m_nX = x;
    m_nY = y;
    Draw();
}

void CDataCursor::Hide() {
    const bool onScreen = m_nShowCount > 0 && m_nX != -1 && m_bSaved && m_pWindow;
    // The state is final before the window shows the change: showing it may paint, and a
    // paint hides and shows the cursor itself.
    --m_nShowCount;
    m_bSaved = false;
    if (!onScreen)
        return;
    if (CDC* screen = m_pWindow->GetSurfaceDC()) {
        CDC mem;
        mem.CreateCompatibleDC(screen);
        mem.SelectObject(&m_saveUnder);
        const CRect r = GetSpriteRect();
        screen->BitBlt(r.left, r.top, m_nWidth, m_nHeight, &mem, 0, 0, platform::gdi::SRCCOPY);
        m_pWindow->PresentSurface(r);
    }
}

void CDataCursor::Reset() {
    // The saved background is given up here, not copied back, so the area is repainted from the
    // data. This needs the old position and must come before it is cleared.
    if (m_pWindow && m_nX != -1)
        m_pWindow->InvalidateSurface(GetSpriteRect());
    m_nShowCount = 0;
    m_nX = -1;
    m_nY = -1;
    m_bSaved = false;
}

void CDataCursor::Draw() {
    ++m_nShowCount;
    // Already on screen: saving again would take the sprite itself as the background.
    if (m_nShowCount < 1 || m_nX == -1 || !m_pWindow || m_bSaved)
        return;
    CDC* screen = m_pWindow->GetSurfaceDC();
    if (!screen)
        return;
    const CRect r = GetSpriteRect();
    CDC mem;
    mem.CreateCompatibleDC(screen);
    mem.SelectObject(&m_saveUnder);
    mem.BitBlt(0, 0, m_nWidth, m_nHeight, screen, r.left, r.top, platform::gdi::SRCCOPY);
    m_bSaved = true;
    mem.SelectObject(&m_mask);
    // ANDing the mask blackens the shape and leaves the rest alone; XORing the image then puts its
    // colour on the black and changes nothing where the image is black.
    screen->BitBlt(r.left, r.top, m_nWidth, m_nHeight, &mem, 0, 0, platform::gdi::SRCAND);
    mem.SelectObject(&m_image);
    screen->BitBlt(r.left, r.top, m_nWidth, m_nHeight, &mem, 0, 0, platform::gdi::SRCINVERT);
    ++m_nDrawCount;
    m_pWindow->PresentSurface(r);
}

} // namespace VEXA::PEAKORA
