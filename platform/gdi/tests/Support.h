#pragma once
// Helpers of the drawing tests: a white memory bitmap, pixel reads, and the bounding
// box of the pixels that differ from the background.

#include "platform/gdi/DC.h"

#include <QImage>

#include <gtest/gtest.h>

namespace platform::gdi::test {

inline constexpr COLORREF kWhite = RGB(255, 255, 255);
inline constexpr COLORREF kBlack = RGB(0, 0, 0);

struct Canvas {
    CMemoryDC dc;
    Canvas(int w, int h) : dc(nullptr, w, h) { dc.FillSolidRect(CRect{0, 0, w, h}, kWhite); }
    // The bitmap itself, whatever the clip region (GetPixel answers only inside it).
    COLORREF At(int x, int y) { return dc.Bitmap().GetPixel(x, y); }
};

// The pixels that are not the background, as a rectangle (right and bottom outside);
// empty when there are none.
inline CRect Ink(const CDC& dc, int w, int h, COLORREF background = kWhite) {
    CRect r{w, h, 0, 0};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (dc.GetPixel(x, y) != background) {
                r.left = std::min(r.left, x);
                r.top = std::min(r.top, y);
                r.right = std::max(r.right, x + 1);
                r.bottom = std::max(r.bottom, y + 1);
            }
    if (r.IsRectEmpty())
        return {};
    return r;
}

// Counts pixels that differ by more than the tolerance in any channel.
inline int DifferentPixels(const CDC& a, const CDC& b, int w, int h, int tolerance = 0) {
    int n = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            COLORREF p = a.GetPixel(x, y), q = b.GetPixel(x, y);
            if (std::abs(GetRValue(p) - GetRValue(q)) > tolerance ||
                std::abs(GetGValue(p) - GetGValue(q)) > tolerance ||
                std::abs(GetBValue(p) - GetBValue(q)) > tolerance)
                ++n;
        }
    return n;
}

} // namespace platform::gdi::test
