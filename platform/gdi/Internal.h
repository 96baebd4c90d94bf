#pragma once
// What the parts of the drawing layer share among themselves; not for callers.

#include "platform/gdi/DC.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QRegion>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QPaintDevice;

namespace platform::gdi::detail {

inline QString Q(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
inline std::string S(const QString& s) {
    return s.toUtf8().toStdString();
}
inline QRgb ToQRgb(COLORREF c) {
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}
inline COLORREF FromQRgb(QRgb c) {
    return RGB(qRed(c), qGreen(c), qBlue(c));
}
inline QRect ToQRect(const CRect& r) {
    return QRect(r.left, r.top, r.Width(), r.Height());
}

enum class ObjKind { Pen, Brush, Font, Bitmap, Region };

struct GdiObj {
    explicit GdiObj(ObjKind k);
    ~GdiObj();
    ObjKind kind;
    uint64_t serial;     // unique for the process's lifetime (handles may be reused)
    int stockIndex = -1; // a stock object's index, else -1
    LOGPEN pen;
    LOGBRUSH brush;
    LOGFONT font;
    std::shared_ptr<QImage> image; // bitmaps: Format_RGB32
    QRegion region;                // regions
    CGdiObject* wrapper = nullptr;
    std::unique_ptr<CGdiObject> ownWrapper;
};

std::shared_ptr<GdiObj> SharedOf(HGDIOBJ object);
std::shared_ptr<GdiObj> StockShared(int index);
std::shared_ptr<GdiObj> MakePen(const LOGPEN& pen);
std::shared_ptr<GdiObj> MakeBrush(const LOGBRUSH& brush);
std::shared_ptr<GdiObj> MakeFont(const LOGFONT& font);
std::shared_ptr<GdiObj> MakeBitmap(QImage image);
std::shared_ptr<GdiObj> MakeRegion(const QRegion& region);

// The toolkit font of a LOGFONT whose em height is given in device pixels.
QFont FontOf(const LOGFONT& font, double emPixels);
// The em height in device pixels of a LOGFONT height in device units (negative: em,
// positive: cell height).
double EmPixelsOf(const LOGFONT& font, double heightDevice);

struct DCState {
    int mapMode = MM_TEXT;
    CPoint winOrg, vpOrg;
    CSize winExt{1, 1}, vpExt{1, 1};
    std::shared_ptr<GdiObj> pen, brush, font;
    COLORREF text = 0, bk = 0xFFFFFF;
    int bkMode = OPAQUE;
    UINT align = TA_LEFT | TA_TOP;
    int rop2 = R2_COPYPEN;
    int polyFill = ALTERNATE;
    bool hasClip = false;
    QRegion clip; // device units
    CPoint cur;   // logical units
};

// The capabilities of a device.
struct Caps {
    int technology = DT_RASDISPLAY;
    int width = 1920, height = 1080; // pixels: HORZRES, VERTRES
    int widthMM = 508, heightMM = 286;
    int dpiX = 96, dpiY = 96;
    int physicalWidth = 1920, physicalHeight = 1080, offsetX = 0, offsetY = 0;
    int bits = 32;
};
Caps ScreenCaps();
int CapsValue(const Caps& caps, int index);

// What an HDC points to: the state of one device context and its target. The base
// keeps the state; the targets draw or record.
class Device {
public:
    enum class Kind { Window, Memory, Printer, Metafile, Info };
    Device(Kind kind, const Caps& caps);
    virtual ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    const Kind kind;
    Caps caps;
    DCState st;
    std::vector<DCState> saved;
    std::shared_ptr<GdiObj> bitmap; // memory devices
    // The object a select last replaced, one per kind: the handle the select hands back
    // stays valid until the next select of its kind, even when nothing else holds it (the
    // system never frees a selected object under the caller).
    std::shared_ptr<GdiObj> deselected[4]; // pen, brush, font, bitmap
    uint64_t clipSerial = 1;               // changes with every change of the clip region

    // Mapping.
    double ScaleX() const;
    double ScaleY() const;
    CPoint ToDevice(CPoint p) const;
    QPointF ToDeviceF(double x, double y) const;
    CPoint ToLogical(CPoint p) const;
    CRect ToDeviceRect(const CRect& r) const; // normalised
    QRegion RegionToDevice(const QRegion& logical) const;
    int WidthToDevice(int w) const;

    // Text.
    QFont DeviceFont() const;
    double EmPixels() const;
    const QFontMetricsF& Metrics() const;
    TEXTMETRIC TextMetricsLogical() const;
    CSize ExtentLogical(const QString& text) const;

    // State; the metafile overrides record them.
    virtual int SetMapMode(int mode);
    virtual void SetWindowOrg(CPoint p);
    virtual void SetWindowExt(CSize s);
    virtual void SetViewportOrg(CPoint p);
    virtual void SetViewportExt(CSize s);
    virtual void SetBkMode(int mode);
    virtual void SetBkColor(COLORREF c);
    virtual void SetTextColor(COLORREF c);
    virtual void SetTextAlign(UINT a);
    virtual void SetROP2(int r);
    virtual void SetPolyFillMode(int m);
    virtual int SaveDC();
    virtual bool RestoreDC(int n);
    virtual void Select(const std::shared_ptr<GdiObj>& object);
    virtual int ExtSelectClipRgn(const QRegion* deviceRegion, int mode);
    virtual int IntersectClipRect(const CRect& logical);
    virtual int ExcludeClipRect(const CRect& logical);
    virtual void MoveTo(CPoint p);
    int ClipKind() const;

    // Output, in logical units; false when the target cannot draw.
    virtual bool LineTo(CPoint p) = 0;
    virtual bool Polyline(const CPoint* points, int count) = 0;
    virtual bool Polygon(const CPoint* points, int count) = 0;
    virtual bool Rectangle(const CRect& r) = 0;
    virtual bool SetPixel(CPoint p, COLORREF c) = 0;
    virtual bool ExtTextOut(CPoint p, UINT options, const CRect* rect, const QString& text,
                            const int* dx) = 0;
    // src null: no source (PatBlt); srcRect in the source image's pixels.
    virtual bool Blt(const CRect& dest, const QImage* src, const QRect& srcRect, DWORD rop) = 0;
    virtual bool PaintRgn(const QRegion& logical) = 0;
    virtual COLORREF GetPixel(CPoint) const { return 0xFFFFFFFF; }
    // The pixels of a memory device's bitmap (a blit's source).
    virtual const QImage* SourceImage() { return nullptr; }

    // Printing.
    virtual int StartDoc(const std::string&) { return -1; }
    virtual int StartPage() { return -1; }
    virtual int EndPage() { return -1; }
    virtual int EndDoc() { return -1; }
    virtual int AbortDoc() { return -1; }

    // Memory devices: the bitmap to draw into.
    virtual void SelectBitmap(const std::shared_ptr<GdiObj>& bitmap);
    // The drawing surface in device units (what "no clip region" means).
    virtual QRect Surface() const { return QRect(0, 0, caps.width, caps.height); }
    // The effective extents of the mapping mode.
    void Extents(CSize& window, CSize& viewport) const;

private:
    void ClipChanged() { ++clipSerial; }
    mutable uint64_t m_fontKey = 0;
    mutable std::optional<QFontMetricsF> m_metrics;
    mutable QFont m_font;
    mutable double m_em = 0;
    void RefreshFont() const;
};

// A device that draws through a painter: a window's painter handed in, the bitmap of a
// memory device, or a printer's pages.
std::unique_ptr<Device> MakePainterDevice(QPainter* painter, int width, int height);
std::unique_ptr<Device> MakeMemoryDevice(const Caps& caps);
std::unique_ptr<Device> MakeInfoDevice(const Caps& caps);
std::unique_ptr<Device> MakePdfDevice(const std::string& outputPath,
                                      const std::vector<uint8_t>* devMode);
std::unique_ptr<Device> MakePrinterDevice(const std::string& printerName,
                                          const std::vector<uint8_t>* devMode);

// Rasterisation shared by the painter targets: the pixels of a one-pixel line from a to
// b (b left out) in runs, through a sink called with (x, y, width, height). style holds
// the position in a dotted pen's pattern and carries on from segment to segment.
struct LineStyle {
    UINT penStyle = PS_SOLID;
    int position = 0;
};
// The classic cosmetic patterns: dash 18 on 6 off, dot 3 on 3 off, dash-dot 9 6 3 6,
// dash-dot-dot 9 3 3 3 3 3, alternate every other pixel.
inline bool StyleBit(UINT penStyle, int position) {
    int p = position % 24;
    switch (penStyle & PS_STYLE_MASK) {
    case PS_DASH:
        return p < 18;
    case PS_DOT:
        return position % 6 < 3;
    case PS_DASHDOT:
        return p < 9 || (p >= 15 && p < 18);
    case PS_DASHDOTDOT:
        return p < 9 || (p >= 12 && p < 15) || (p >= 18 && p < 21);
    case PS_ALTERNATE:
        return (position & 1) == 0;
    default:
        return true;
    }
}

// Bresenham's line with the decision variable of the midpoint form; pixels of one row
// (x-major) or one column (y-major) go out as one run.
template <class Sink> void RasterLine(CPoint a, CPoint b, LineStyle& style, Sink& sink) {
    const int dx = b.x - a.x, dy = b.y - a.y;
    const int adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    const int n = adx > ady ? adx : ady;
    if (n == 0)
        return;
    const int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    const UINT ps = style.penStyle & PS_STYLE_MASK;
    const bool solid = ps == PS_SOLID || ps == PS_INSIDEFRAME;
    int x = a.x, y = a.y;
    if (!solid) {
        if (adx >= ady) {
            int d = 2 * ady - adx;
            for (int i = 0; i < n; ++i) {
                if (StyleBit(ps, style.position++))
                    sink(x, y, 1, 1);
                if (d > 0) {
                    y += sy;
                    d -= 2 * adx;
                }
                d += 2 * ady;
                x += sx;
            }
        } else {
            int d = 2 * adx - ady;
            for (int i = 0; i < n; ++i) {
                if (StyleBit(ps, style.position++))
                    sink(x, y, 1, 1);
                if (d > 0) {
                    x += sx;
                    d -= 2 * ady;
                }
                d += 2 * adx;
                y += sy;
            }
        }
        return;
    }
    if (adx >= ady) {
        int d = 2 * ady - adx, run = x;
        for (int i = 0; i < n; ++i) {
            const bool step = d > 0;
            if (step)
                d -= 2 * adx;
            d += 2 * ady;
            x += sx;
            if (step || i == n - 1) {
                if (sx > 0)
                    sink(run, y, x - run, 1);
                else
                    sink(x + 1, y, run - x, 1);
                if (step) {
                    y += sy;
                    run = x;
                }
            }
        }
    } else {
        int d = 2 * adx - ady, run = y;
        for (int i = 0; i < n; ++i) {
            const bool step = d > 0;
            if (step)
                d -= 2 * ady;
            d += 2 * adx;
            y += sy;
            if (step || i == n - 1) {
                if (sy > 0)
                    sink(x, run, 1, y - run);
                else
                    sink(x, y + 1, 1, run - y);
                if (step) {
                    x += sx;
                    run = y;
                }
            }
        }
    }
}

// The metafile data behind an HENHMETAFILE.
struct MetaFile {
    std::vector<uint8_t> bytes;
};
HENHMETAFILE NewMetaFile(std::vector<uint8_t> bytes);

// Plays the records onto a context (EnhMetaFile.cpp).
bool Play(CDC& target, const std::vector<uint8_t>& bytes, const CRect& rect);

} // namespace platform::gdi::detail
