/*
 * Keeps two parallel strips, pictures and masks, in which image i starts at x = i * m_cx; adding,
 * removing and drawing all rely on that offset. m_count says how many cells are in use, and the
 * strips may be wider than that. Create must succeed before Add accepts anything, and Add fills
 * both strips together, so Draw can combine them without looking at colours again.
 */
#include "platform/gdi/ImageList.h"

#include "platform/gdi/Internal.h"

#include <QPainter>

namespace platform::gdi {

using namespace detail;

// Any earlier content is dropped first, even when the new size is then refused. The initial count
// only reserves strip width, at least one cell; the list starts empty, and the last argument is
// ignored because Add widens the strips on demand.
BOOL CImageList::Create(int cx, int cy, UINT flags, int initial, int) {
    DeleteImageList();
    if (cx <= 0 || cy <= 0 || cx > 4096 || cy > 4096)
        return FALSE;
    m_cx = cx;
    m_cy = cy;
    m_masked = (flags & ILC_MASK) != 0;
    m_count = 0;
    int room = std::max(1, initial);
    if (!m_images.CreateBitmap(cx * room, cy) || !m_masks.CreateBitmap(cx * room, cy))
        return FALSE;
    return TRUE;
}

BOOL CImageList::Create(UINT bitmapId, int cx, int grow, COLORREF crMask) {
    CBitmap strip;
    if (!strip.LoadBitmap(bitmapId))
        return FALSE;
    CSize size = strip.GetSize();
    if (cx <= 0 || size.cx < cx)
        return FALSE;
    // Sized to what Add will need: a strip 80 wide with cx 16 reserves 5 cells, so nothing has to
    // grow.
    if (!Create(cx, size.cy, crMask == CLR_NONE ? ILC_COLOR : ILC_MASK, size.cx / cx, grow))
        return FALSE;
    return Add(&strip, crMask) >= 0;
}

BOOL CImageList::DeleteImageList() {
    m_images.DeleteObject();
    m_masks.DeleteObject();
    m_count = 0;
    m_cx = m_cy = 0;
    return TRUE;
}

// Whole cells only: with m_cx 16, a bitmap 50 wide gives 3 images and its last 2 columns are
// dropped. Rows below m_cy are ignored, and a lower bitmap is refused.
int CImageList::Add(CBitmap* bitmap, COLORREF crMask) {
    if (!bitmap || !bitmap->m_hObject || !m_images.m_hObject || m_cx <= 0)
        return -1;
    const QImage& src = *bitmap->m_hObject->image;
    int n = src.width() / m_cx;
    if (n <= 0 || src.height() < m_cy)
        return -1;
    int first = m_count;
    int need = (m_count + n) * m_cx;
    QImage& images = *m_images.m_hObject->image;
    QImage& masks = *m_masks.m_hObject->image;
    if (images.width() < need) {
        QImage grownImages(need, m_cy, QImage::Format_RGB32),
            grownMasks(need, m_cy, QImage::Format_RGB32);
        grownImages.fill(qRgb(0, 0, 0));
        grownMasks.fill(qRgb(255, 255, 255));
        QPainter(&grownImages).drawImage(0, 0, images);
        QPainter(&grownMasks).drawImage(0, 0, masks);
        images = grownImages;
        masks = grownMasks;
    }
    const bool masked = m_masked && crMask != CLR_NONE;
    const QRgb key = ToQRgb(crMask & 0xFFFFFF);
    for (int y = 0; y < m_cy; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        auto* outImage = reinterpret_cast<QRgb*>(images.scanLine(y));
        auto* outMask = reinterpret_cast<QRgb*>(masks.scanLine(y));
        for (int x = 0; x < n * m_cx; ++x) {
            // The top byte is forced to opaque, so the key comparison and the stored pixel depend
            // on the colour alone.
            QRgb c = in[x] | 0xFF000000u;
            bool clear = masked && (c & 0xFFFFFF) == (key & 0xFFFFFF);
            outImage[m_count * m_cx + x] = clear ? qRgb(0, 0, 0) : c;
            outMask[m_count * m_cx + x] = clear ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
        }
    }
    m_count += n;
    return first;
}

BOOL CImageList::Remove(int index) {
    if (index < -1 || index >= m_count)
        return FALSE;
    // -1 empties the list but keeps the cell size and the strips, so Add can follow without
    // another Create.
    if (index == -1) {
        m_count = 0;
        return TRUE;
    }
    QImage& images = *m_images.m_hObject->image;
    QImage& masks = *m_masks.m_hObject->image;
    for (QImage* image : {&images, &masks}) {
        // Source and target overlap within one strip, so the shift reads from a copy. Removing
        // index 1 of 4 at width 16 moves the 32 columns from x = 32 to x = 16.
        QImage copy = image->copy();
        QPainter p(image);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(QPoint(index * m_cx, 0), copy,
                    QRect((index + 1) * m_cx, 0, (m_count - index - 1) * m_cx, m_cy));
    }
    --m_count;
    return TRUE;
}

COLORREF CImageList::SetBkColor(COLORREF colour) {
    COLORREF old = m_bk;
    m_bk = colour;
    return old;
}

BOOL CImageList::Draw(CDC* dc, int index, CPoint at, UINT) const {
    if (!dc || !dc->m_hDC || index < 0 || index >= m_count)
        return FALSE;
    CDC source;
    source.CreateCompatibleDC(dc);
    if (!m_masked) {
        CBitmap* old = source.SelectObject(const_cast<CBitmap*>(&m_images));
        BOOL ok = dc->BitBlt(at.x, at.y, m_cx, m_cy, &source, index * m_cx, 0, SRCCOPY);
        source.SelectObject(old);
        return ok;
    }
    if (m_bk != CLR_NONE && m_bk != CLR_DEFAULT) {
        // FillSolidRect changes the context's background colour, so the caller's is put back.
        COLORREF oldBk = dc->GetBkColor();
        dc->FillSolidRect(at.x, at.y, m_cx, m_cy, m_bk);
        dc->SetBkColor(oldBk);
    }
    // The mask must come first: white keeps the target and black clears it to 0. The OR then adds
    // the picture to the cleared pixels, while its black transparent pixels change nothing.
    source.SelectObject(const_cast<CBitmap*>(&m_masks));
    BOOL ok = dc->BitBlt(at.x, at.y, m_cx, m_cy, &source, index * m_cx, 0, SRCAND);
    source.SelectObject(const_cast<CBitmap*>(&m_images));
    ok = dc->BitBlt(at.x, at.y, m_cx, m_cy, &source, index * m_cx, 0, SRCPAINT) && ok;
    return ok;
}

} // namespace platform::gdi

namespace platform::gdi {

BOOL CImageList::SetOverlayImage(int image, int overlay) {
    // Slot 0 is never used, and the image must already be in the list.
    if (overlay < 1 || overlay > 15 || image < 0 || image >= m_count)
        return FALSE;
    m_overlays[overlay] = image;
    return TRUE;
}

int CImageList::GetOverlayImage(int overlay) const {
    return overlay >= 1 && overlay <= 15 ? m_overlays[overlay] : -1;
}

} // namespace platform::gdi
