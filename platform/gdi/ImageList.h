#pragma once
// Image lists: images of one size (16 x 16 for tool and tree icons) kept side by side in
// one bitmap, with a mask made from a transparent colour. Drawing a masked image is two
// blits (the mask with SRCAND, then the image with SRCPAINT), so it shows the same on
// every target, metafiles included.

#include "platform/gdi/DC.h"

namespace platform::gdi {

inline constexpr UINT ILC_MASK = 0x1, ILC_COLOR = 0x0, ILC_COLOR24 = 0x18, ILC_COLOR32 = 0x20;
inline constexpr UINT ILD_NORMAL = 0x0, ILD_TRANSPARENT = 0x1;
inline constexpr COLORREF CLR_NONE = 0xFFFFFFFF, CLR_DEFAULT = 0xFF000000;

class CImageList {
public:
    CImageList() = default;
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;

    BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
    // The bitmap resource cut into images cx wide, mask from crMask (CLR_NONE: none).
    BOOL Create(UINT bitmapId, int cx, int grow, COLORREF crMask);
    BOOL DeleteImageList();
    // Appends the bitmap's images (its width cut into the list's width); the pixels of
    // the mask colour become transparent. Returns the index of the first, or -1.
    int Add(CBitmap* bitmap, COLORREF crMask);
    BOOL Remove(int index);
    int GetImageCount() const { return m_count; }
    CSize GetImageSize() const { return {m_cx, m_cy}; }
    // The background colour shown under transparent pixels; CLR_NONE shows the target.
    COLORREF SetBkColor(COLORREF colour);
    BOOL Draw(CDC* dc, int index, CPoint at, UINT style) const;
    // Makes an image of the list overlay image 1 to 15 (drawn over another image by its
    // owner, a tree item's tick for example); -1 when the overlay has no image.
    BOOL SetOverlayImage(int image, int overlay);
    int GetOverlayImage(int overlay) const;

private:
    int m_cx = 0, m_cy = 0;
    bool m_masked = false;
    int m_count = 0;
    COLORREF m_bk = CLR_NONE;
    int m_overlays[16] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    CBitmap m_images; // transparent pixels black
    CBitmap m_masks;  // white where transparent, black where the image shows
};

} // namespace platform::gdi
