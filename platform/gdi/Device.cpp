// The state of a device context (mapping, objects, colours, clip region) and the
// targets that draw through the toolkit's painter: a window's painter, a memory bitmap,
// a printer or a PDF file.
#include "platform/gdi/Internal.h"
#include "platform/gdi/PrinterSetup.h"

#include "platform/fs/FileSystem.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPolygon>
#include <QPrinter>
#include <QPrinterInfo>

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <unordered_set>

namespace platform::gdi::detail {

namespace {

// a × b ÷ c rounded half away from zero, in 64 bits.
int64_t MulDivRound(int64_t a, int64_t b, int64_t c) {
    if (c == 0)
        return 0;
    // Works on magnitudes and puts the sign back at the end, so that both sides of zero round
    // alike: 5 × 1 ÷ 2 gives (5 + 1) / 2 = 3 and -5 × 1 ÷ 2 gives -3. Adding half the divisor to a
    // signed product would round negative coordinates differently and shift shapes that cross the
    // origin.
    int64_t p = a * b;
    bool negative = (p < 0) != (c < 0);
    int64_t ap = p < 0 ? -p : p, ac = c < 0 ? -c : c;
    int64_t q = (ap + ac / 2) / ac;
    return negative ? -q : q;
}

// lround also rounds halves away from zero (2.5 to 3, -2.5 to -3), the rule MulDivRound follows
// for coordinates.
int Round(double v) {
    return static_cast<int>(std::lround(v));
}

} // namespace

namespace {
// The devices that exist, so that a handle handed in as a number can be checked.
std::mutex& LiveMutex() {
    // A local static is built on first use, so a device made while other statics are still being
    // initialised finds the mutex and the set ready.
    static std::mutex m;
    return m;
}
std::unordered_set<const Device*>& LiveDevices() {
    static std::unordered_set<const Device*> live;
    return live;
}
} // namespace

// Each device enters itself in the live set here and leaves it in the destructor; IsLiveDC answers
// from that set. The stock objects selected below mean that pen, brush and font are set from the
// start, which matters because the drawing code reads them without a null test.
Device::Device(Kind k, const Caps& c) : kind(k), caps(c) {
    {
        // The inner block ends the lock before InitGdi runs, so starting the toolkit and fetching
        // stock objects never happens while other threads wait for the set.
        std::lock_guard lock(LiveMutex());
        LiveDevices().insert(this);
    }
    // Has to come before anything that touches fonts, since the toolkit needs its GUI application
    // for them.
    InitGdi();
    st.pen = StockShared(BLACK_PEN);
    st.brush = StockShared(WHITE_BRUSH);
    st.font = StockShared(SYSTEM_FONT);
}

Device::~Device() {
    std::lock_guard lock(LiveMutex());
    LiveDevices().erase(this);
}

} // namespace platform::gdi::detail

namespace platform::gdi {
// Looks the address up without reading through it, so any number may be passed in as a handle. The
// answer holds for the moment of the lookup: the lock is gone on return, and the caller must
// itself keep the device from being deleted while it draws.
bool IsLiveDC(HDC dc) {
    if (!dc)
        return false;
    std::lock_guard lock(detail::LiveMutex());
    return detail::LiveDevices().count(dc) != 0;
}
} // namespace platform::gdi

namespace platform::gdi::detail {

// ---------------------------------------------------------------- mapping

void Device::Extents(CSize& w, CSize& v) const {
    // The mapping is the ratio of viewport extent v (device pixels) to window extent w (logical
    // units). The fixed modes describe the whole surface in both: a surface 254 mm wide is 2540
    // units in MM_LOMETRIC, 1000 in MM_LOENGLISH and 14400 in MM_TWIPS. Their negative viewport
    // height makes y grow upwards. Only the two free modes read the extents stored in the state.
    switch (st.mapMode) {
    case MM_LOMETRIC:
        w = {caps.widthMM * 10, caps.heightMM * 10};
        v = {caps.width, -caps.height};
        return;
    case MM_HIMETRIC:
        w = {caps.widthMM * 100, caps.heightMM * 100};
        v = {caps.width, -caps.height};
        return;
    case MM_LOENGLISH:
        w = {MulDiv(caps.widthMM, 1000, 254), MulDiv(caps.heightMM, 1000, 254)};
        v = {caps.width, -caps.height};
        return;
    case MM_HIENGLISH:
        w = {MulDiv(caps.widthMM, 10000, 254), MulDiv(caps.heightMM, 10000, 254)};
        v = {caps.width, -caps.height};
        return;
    case MM_TWIPS:
        w = {MulDiv(caps.widthMM, 14400, 254), MulDiv(caps.heightMM, 14400, 254)};
        v = {caps.width, -caps.height};
        return;
    case MM_ISOTROPIC:
    case MM_ANISOTROPIC:
        w = st.winExt;
        v = st.vpExt;
        return;
    default:
        w = {1, 1};
        v = {1, 1};
        return;
    }
}

// Signed pixels per logical unit; ScaleY is negative in the modes with y up, so code that needs a
// length takes the absolute value. A zero window extent gives 1.0 instead of a division by zero.
double Device::ScaleX() const {
    CSize w, v;
    Extents(w, v);
    return w.cx ? static_cast<double>(v.cx) / w.cx : 1.0;
}

double Device::ScaleY() const {
    CSize w, v;
    Extents(w, v);
    return w.cy ? static_cast<double>(v.cy) / w.cy : 1.0;
}

// Subtracts the window origin, scales, then adds the viewport origin, which is already in pixels.
// With MM_LOMETRIC on a surface 1920 pixels and 508 mm wide, x = 100 becomes 100 × 1920 ÷ 5080 =
// 37.8, so 38. MM_TEXT takes the short way, as its scale is one to one.
CPoint Device::ToDevice(CPoint p) const {
    if (st.mapMode == MM_TEXT)
        return {p.x - st.winOrg.x + st.vpOrg.x, p.y - st.winOrg.y + st.vpOrg.y};
    CSize w, v;
    Extents(w, v);
    return {static_cast<int>(MulDivRound(p.x - st.winOrg.x, v.cx, w.cx) + st.vpOrg.x),
            static_cast<int>(MulDivRound(p.y - st.winOrg.y, v.cy, w.cy) + st.vpOrg.y)};
}

// The same mapping without rounding, for callers that need fractions of a pixel.
QPointF Device::ToDeviceF(double x, double y) const {
    return {(x - st.winOrg.x) * ScaleX() + st.vpOrg.x, (y - st.winOrg.y) * ScaleY() + st.vpOrg.y};
}

// The inverse of ToDevice, with the extents and origins swapped. Each direction rounds to whole
// numbers, so a point taken there and back can come out a little off wherever a pixel and a
// logical unit differ in size.
CPoint Device::ToLogical(CPoint p) const {
    if (st.mapMode == MM_TEXT)
        return {p.x - st.vpOrg.x + st.winOrg.x, p.y - st.vpOrg.y + st.winOrg.y};
    CSize w, v;
    Extents(w, v);
    return {static_cast<int>(MulDivRound(p.x - st.vpOrg.x, w.cx, v.cx) + st.winOrg.x),
            static_cast<int>(MulDivRound(p.y - st.vpOrg.y, w.cy, v.cy) + st.winOrg.y)};
}

// Maps two opposite corners and then puts them in order: with y up, the logical top lands below
// the logical bottom on the device, and the fill and clip code expects left < right and top <
// bottom.
CRect Device::ToDeviceRect(const CRect& r) const {
    CPoint a = ToDevice({r.left, r.top}), b = ToDevice({r.right, r.bottom});
    CRect d{a.x, a.y, b.x, b.y};
    d.NormalizeRect();
    return d;
}

QRegion Device::RegionToDevice(const QRegion& logical) const {
    if (st.mapMode == MM_TEXT)
        return logical.translated(st.vpOrg.x - st.winOrg.x, st.vpOrg.y - st.winOrg.y);
    QRegion out;
    std::vector<QRect> rects;
    for (const QRect& r : logical) {
        // QRect's right() and bottom() name the last pixel inside, while CRect's edges lie one
        // past it, hence the + 1. Rectangles that shrink to nothing on the device are dropped.
        CRect d = ToDeviceRect({r.left(), r.top(), r.right() + 1, r.bottom() + 1});
        if (!d.IsRectEmpty())
            rects.push_back(ToQRect(d));
    }
    out.setRects(rects.data(), static_cast<int>(rects.size()));
    return out;
}

// A length without sign. A thin pen can come out as 0 here, so the stroking code raises the result
// to at least 1.
int Device::WidthToDevice(int w) const {
    return Round(std::fabs(w * ScaleX()));
}

// ---------------------------------------------------------------- text metrics

void Device::RefreshFont() const {
    const double sy = std::fabs(ScaleY());
    // The cached font is good for one font object at one vertical scale, so both go into the key,
    // the scale in millionths. Changing the font or the mapping needs no explicit reset: the next
    // measurement sees another key and rebuilds. Origins are left out because they don't alter the
    // size.
    const uint64_t key = st.font->serial * 1000003u ^ static_cast<uint64_t>(std::llround(sy * 1e6));
    if (m_metrics && key == m_fontKey)
        return;
    const LOGFONT& lf = st.font->font;
    double height = lf.lfHeight * sy;
    // lfHeight is in logical units, so it is scaled to pixels first. The em size, the font and its
    // metrics are replaced together, and the key is stored last, so that they always describe the
    // same font.
    m_em = EmPixelsOf(lf, height);
    m_font = FontOf(lf, m_em);
    m_metrics.emplace(m_font);
    m_fontKey = key;
}

QFont Device::DeviceFont() const {
    RefreshFont();
    return m_font;
}

double Device::EmPixels() const {
    RefreshFont();
    return m_em;
}

const QFontMetricsF& Device::Metrics() const {
    RefreshFont();
    return *m_metrics;
}

TEXTMETRIC Device::TextMetricsLogical() const {
    // Metrics() refreshes the cached font, so it has to run before m_em is read for the internal
    // leading below.
    const QFontMetricsF& m = Metrics();
    const double sx = std::fabs(ScaleX()), sy = std::fabs(ScaleY());
    auto ly = [&](double d) { return Round(d / sy); };
    auto lx = [&](double d) { return Round(d / sx); };
    TEXTMETRIC t;
    // Ascent and descent are rounded to whole pixels first and converted to logical units
    // afterwards, because text is placed by whole pixels. At 0.378 pixels per unit an ascent of
    // 12.4 becomes 12 pixels and then 32 units. The height is the sum of the two rounded parts, so
    // it always equals tmAscent + tmDescent.
    int ascent = Round(m.ascent()), descent = Round(m.descent());
    t.tmAscent = ly(ascent);
    t.tmDescent = ly(descent);
    t.tmHeight = t.tmAscent + t.tmDescent;
    t.tmInternalLeading = std::max(0, t.tmHeight - ly(Round(m_em)));
    t.tmExternalLeading = std::max(0, ly(m.leading()));
    t.tmAveCharWidth = lx(m.averageCharWidth());
    t.tmMaxCharWidth = lx(m.maxWidth());
    const LOGFONT& lf = st.font->font;
    t.tmWeight = lf.lfWeight ? lf.lfWeight : FW_NORMAL;
    t.tmItalic = lf.lfItalic;
    t.tmUnderlined = lf.lfUnderline;
    t.tmStruckOut = lf.lfStrikeOut;
    t.tmCharSet = lf.lfCharSet;
    t.tmPitchAndFamily = lf.lfPitchAndFamily;
    t.tmDigitizedAspectX = caps.dpiX;
    t.tmDigitizedAspectY = caps.dpiY;
    return t;
}

// Rounds in the same two steps as TextMetricsLogical, so the height here equals tmHeight; layout
// code that mixes the two stays consistent. Only the width depends on the text, and an empty text
// still has the full height.
CSize Device::ExtentLogical(const QString& text) const {
    const QFontMetricsF& m = Metrics();
    const double sx = std::fabs(ScaleX()), sy = std::fabs(ScaleY());
    int h = Round(Round(m.ascent()) / sy) + Round(Round(m.descent()) / sy);
    return {Round(Round(m.horizontalAdvance(text)) / sx), h};
}

// ---------------------------------------------------------------- state

int Device::SetMapMode(int mode) {
    // A mode out of range returns 0 and leaves the state alone; otherwise the old mode is returned
    // for the caller to restore.
    if (mode < MM_TEXT || mode > MM_ANISOTROPIC)
        return 0;
    int old = st.mapMode;
    if (mode == MM_ISOTROPIC || mode == MM_ANISOTROPIC) {
        // A free mode starts from the extents of the mode before it.
        CSize w, v;
        // Must run while st.mapMode is still the old mode, because Extents reads it. Going from
        // MM_TEXT to MM_ANISOTROPIC therefore starts at 1:1, and from MM_LOMETRIC at tenths of a
        // millimetre with y up, until the caller sets extents of its own.
        Extents(w, v);
        st.winExt = w;
        st.vpExt = v;
    }
    st.mapMode = mode;
    return old;
}

void Device::SetWindowOrg(CPoint p) {
    st.winOrg = p;
}
void Device::SetViewportOrg(CPoint p) {
    st.vpOrg = p;
}

void Device::SetWindowExt(CSize s) {
    // In the fixed modes the call is ignored, as their extents follow from the device. A zero
    // extent is refused too, since it would become a divisor in ToDevice.
    if ((st.mapMode == MM_ISOTROPIC || st.mapMode == MM_ANISOTROPIC) && s.cx != 0 && s.cy != 0)
        st.winExt = s;
}

void Device::SetViewportExt(CSize s) {
    if ((st.mapMode != MM_ISOTROPIC && st.mapMode != MM_ANISOTROPIC) || s.cx == 0 || s.cy == 0)
        return;
    if (st.mapMode == MM_ISOTROPIC) {
        // One unit is as long in x as in y: the larger scale gives way.
        double rx = static_cast<double>(s.cx) / st.winExt.cx,
               ry = static_cast<double>(s.cy) / st.winExt.cy;
        // Example: window extent 100 × 100 and a requested viewport of 400 × -200 give rx = 4 and
        // ry = -2. The x scale is larger, so cx becomes 100 × 2 = 200 and the viewport 200 × -200.
        // The sign of each ratio is kept, so an axis that was flipped stays flipped. The result
        // depends on the window extent set so far, so that one is to be set first.
        if (std::fabs(rx) > std::fabs(ry))
            s.cx = Round(st.winExt.cx * std::fabs(ry) * (rx < 0 ? -1 : 1));
        else
            s.cy = Round(st.winExt.cy * std::fabs(rx) * (ry < 0 ? -1 : 1));
    }
    st.vpExt = s;
}

void Device::SetBkMode(int mode) {
    st.bkMode = mode;
}
void Device::SetBkColor(COLORREF c) {
    // Keeps the three colour bytes and drops the top byte of the COLORREF.
    st.bk = c & 0xFFFFFF;
}
void Device::SetTextColor(COLORREF c) {
    st.text = c & 0xFFFFFF;
}
void Device::SetTextAlign(UINT a) {
    st.align = a;
}
void Device::SetROP2(int r) {
    st.rop2 = r;
}
void Device::SetPolyFillMode(int m) {
    st.polyFill = m;
}

// Copies the whole state, including shared references to the selected pen, brush and font, so
// these stay alive while a saved level names them. The result is the level, counted from 1, that
// RestoreDC accepts.
int Device::SaveDC() {
    saved.push_back(st);
    return static_cast<int>(saved.size());
}

bool Device::RestoreDC(int n) {
    // A negative number counts back from the latest save: with three levels saved, -1 means 3 and
    // -2 means 2. Zero and levels that don't exist fail without touching the state.
    int level = n < 0 ? static_cast<int>(saved.size()) + 1 + n : n;
    if (level < 1 || level > static_cast<int>(saved.size()))
        return false;
    st = saved[static_cast<size_t>(level - 1)];
    // The restored level goes too, along with those saved after it: restoring level 2 of 3 leaves
    // one. Since the clip region came back with the state, ClipChanged has to be told, or drawing
    // could go on with the clip used before.
    saved.resize(static_cast<size_t>(level - 1));
    ClipChanged();
    return true;
}

// The state takes a shared reference, so the object outlives its wrapper while selected. A region
// isn't kept as an object: its shape is copied into the clip, and later changes to the region have
// no effect here.
void Device::Select(const std::shared_ptr<GdiObj>& o) {
    switch (o->kind) {
    case ObjKind::Pen:
        st.pen = o;
        break;
    case ObjKind::Brush:
        st.brush = o;
        break;
    case ObjKind::Font:
        st.font = o;
        break;
    case ObjKind::Bitmap:
        SelectBitmap(o);
        break;
    case ObjKind::Region:
        ExtSelectClipRgn(&o->region, RGN_COPY);
        break;
    }
}

// Selecting a bitmap does nothing on a target that has none; MemoryDevice overrides this.
void Device::SelectBitmap(const std::shared_ptr<GdiObj>&) {}

// Without a clip region the visible area is the plain surface, hence SIMPLEREGION. A clip that is
// set but empty is a different case: nothing is visible, and the kind is NULLREGION.
int Device::ClipKind() const {
    if (!st.hasClip)
        return SIMPLEREGION;
    if (st.clip.isEmpty())
        return NULLREGION;
    return st.clip.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

int Device::ExtSelectClipRgn(const QRegion* r, int mode) {
    // A null region means "no clipping" and makes sense only as a copy; combining with nothing is
    // an error that leaves the clip as it was.
    if (!r) {
        if (mode != RGN_COPY)
            return ERROR;
        st.hasClip = false;
        st.clip = QRegion();
        ClipChanged();
        return SIMPLEREGION;
    }
    // With no clip set, combinations start from the whole surface, so RGN_DIFF on a fresh context
    // cuts a hole in the surface and not in an empty region. The result is built in a local, and
    // an unknown mode returns before the state is changed.
    QRegion current = st.hasClip ? st.clip : QRegion(Surface());
    QRegion result;
    switch (mode) {
    case RGN_AND:
        result = current.intersected(*r);
        break;
    case RGN_OR:
        result = current.united(*r);
        break;
    case RGN_XOR:
        result = current.xored(*r);
        break;
    case RGN_DIFF:
        result = current.subtracted(*r);
        break;
    case RGN_COPY:
        result = *r;
        break;
    default:
        return ERROR;
    }
    st.hasClip = true;
    st.clip = result;
    ClipChanged();
    return ClipKind();
}

int Device::IntersectClipRect(const CRect& logical) {
    QRegion r(ToQRect(ToDeviceRect(logical)));
    // The rectangle comes in logical units and is mapped before it is combined, as the clip is
    // kept in device units. The qualified call stays with this class's own version and is not
    // dispatched to an override in a derived device.
    return Device::ExtSelectClipRgn(&r, RGN_AND);
}

int Device::ExcludeClipRect(const CRect& logical) {
    QRegion r(ToQRect(ToDeviceRect(logical)));
    return Device::ExtSelectClipRgn(&r, RGN_DIFF);
}

void Device::MoveTo(CPoint p) {
    st.cur = p;
}

// ---------------------------------------------------------------- painter targets

namespace {

// Turns a binary raster operation into the painter's equivalent, with the pen or brush colour as
// source. R2_COPYPEN, R2_BLACK and R2_WHITE share the default: for the last two SourceOf has
// already replaced the colour, so a plain copy is right.
QPainter::CompositionMode CompositionOf(int rop2) {
    switch (rop2) {
    case R2_NOTMERGEPEN:
        return QPainter::RasterOp_NotSourceAndNotDestination;
    case R2_MASKNOTPEN:
        return QPainter::RasterOp_NotSourceAndDestination;
    case R2_NOTCOPYPEN:
        return QPainter::RasterOp_NotSource;
    case R2_MASKPENNOT:
        return QPainter::RasterOp_SourceAndNotDestination;
    case R2_NOT:
        return QPainter::RasterOp_NotDestination;
    case R2_XORPEN:
        return QPainter::RasterOp_SourceXorDestination;
    case R2_NOTMASKPEN:
        return QPainter::RasterOp_NotSourceOrNotDestination;
    case R2_MASKPEN:
        return QPainter::RasterOp_SourceAndDestination;
    case R2_NOTXORPEN:
        return QPainter::RasterOp_NotSourceXorDestination;
    case R2_MERGENOTPEN:
        return QPainter::RasterOp_NotSourceOrDestination;
    case R2_MERGEPENNOT:
        return QPainter::RasterOp_SourceOrNotDestination;
    case R2_MERGEPEN:
        return QPainter::RasterOp_SourceOrDestination;
    default:
        return QPainter::CompositionMode_Source;
    }
}

// The colour a fill with a binary raster operation starts from (black and white are
// copies of that colour).
QColor SourceOf(int rop2, COLORREF colour) {
    if (rop2 == R2_BLACK)
        return Qt::black;
    if (rop2 == R2_WHITE)
        return Qt::white;
    return QColor(ToQRgb(colour));
}

// The supported flag is needed because the fallback value, a plain copy, is also a valid answer.
// Blt checks it and fails on other codes instead of drawing something wrong.
QPainter::CompositionMode BlitComposition(DWORD rop, bool& supported) {
    supported = true;
    switch (rop) {
    case SRCCOPY:
        return QPainter::CompositionMode_Source;
    case SRCPAINT:
        return QPainter::RasterOp_SourceOrDestination;
    case SRCAND:
        return QPainter::RasterOp_SourceAndDestination;
    case SRCINVERT:
        return QPainter::RasterOp_SourceXorDestination;
    case SRCERASE:
        return QPainter::RasterOp_SourceAndNotDestination;
    case NOTSRCCOPY:
        return QPainter::RasterOp_NotSource;
    case NOTSRCERASE:
        return QPainter::RasterOp_NotSourceAndNotDestination;
    default:
        supported = false;
        return QPainter::CompositionMode_Source;
    }
}

// The binary operation that a pattern blit amounts to; 0 when there is none.
int PatternRop2(DWORD rop) {
    // Covers the operations that need no source picture. Zero can serve as "none" because the
    // binary operation codes start at 1.
    switch (rop) {
    case PATCOPY:
        return R2_COPYPEN;
    case PATINVERT:
        return R2_XORPEN;
    case DSTINVERT:
        return R2_NOT;
    case BLACKNESS:
        return R2_BLACK;
    case WHITENESS:
        return R2_WHITE;
    default:
        return 0;
    }
}

// rop2 applied to the 24 colour bits of a pixel (the code minus one is the truth table
// of pen and destination bits).
inline uint32_t ApplyRop2(int rop2, uint32_t p, uint32_t d) {
    // Each of the four bits of f switches on one combination of pen bit and destination bit.
    // R2_XORPEN is 7, so f = 6 = 4 + 2: pen without destination, or destination without pen.
    // R2_COPYPEN is 13, so f = 12 = 8 + 4, which is the pen whatever the destination holds. The
    // top byte is forced to FF, as 32-bit RGB images expect.
    const uint32_t f = static_cast<uint32_t>(rop2 - 1);
    uint32_t r = 0;
    if (f & 8)
        r |= p & d;
    if (f & 4)
        r |= p & ~d;
    if (f & 2)
        r |= ~p & d;
    if (f & 1)
        r |= ~p & ~d;
    return (r & 0x00FFFFFF) | 0xFF000000;
}

// Writes runs straight into a bitmap, clipped to a list of rectangles.
struct RasterSink {
    // The pixel pointer and the clip list are borrowed: a sink is to be used at once and dropped
    // before the bitmap, its painter or the clip changes. The colour must carry FF in its top
    // byte, because the copying path stores it as it is.
    uchar* bits;
    qsizetype stride;
    const std::vector<QRect>* clip;
    uint32_t colour;
    int rop2;
    // Takes half-open ranges that are already clipped and checks nothing itself; a range outside
    // the image would write past its memory. The single-column case comes first as vertical lines
    // arrive as runs one pixel wide.
    void Write(int x0, int x1, int y0, int y1) const {
        uchar* row = bits + y0 * stride;
        if (rop2 == R2_COPYPEN) {
            if (x1 - x0 == 1) {
                for (int yy = y0; yy < y1; ++yy, row += stride)
                    reinterpret_cast<uint32_t*>(row)[x0] = colour;
                return;
            }
            for (int yy = y0; yy < y1; ++yy, row += stride)
                std::fill(reinterpret_cast<uint32_t*>(row) + x0,
                          reinterpret_cast<uint32_t*>(row) + x1, colour);
            return;
        }
        for (int yy = y0; yy < y1; ++yy, row += stride) {
            auto* line = reinterpret_cast<uint32_t*>(row);
            for (int xx = x0; xx < x1; ++xx)
                line[xx] = ApplyRop2(rop2, colour, line[xx]);
        }
    }
    void operator()(int x, int y, int w, int h) const {
        // The clip rectangles come from a region and so don't overlap, which means each pixel of a
        // run is written once. With XOR a second write would undo the first. The + 1 turns QRect's
        // inclusive edges into half-open ones.
        for (const QRect& c : *clip) {
            int x0 = std::max(x, c.left()), x1 = std::min(x + w, c.right() + 1);
            int y0 = std::max(y, c.top()), y1 = std::min(y + h, c.bottom() + 1);
            if (x0 < x1 && y0 < y1)
                Write(x0, x1, y0, y1);
        }
    }
};

// Stands in for RasterSink on targets without direct pixel access: it gathers the runs, and
// FillDeviceRects then draws them in one go.
struct RectCollector {
    std::vector<QRect> rects;
    void operator()(int x, int y, int w, int h) { rects.emplace_back(x, y, w, h); }
};

// Drawing shared by the targets below. Shapes are mapped to device pixels and cut into rectangles,
// which go straight into the bits when Raster() offers them and otherwise through Painter(). Wide
// pens, text and pictures need the painter on every target. A derived class supplies these two and
// little else.
class PainterDevice : public Device {
public:
    PainterDevice(Kind k, const Caps& c) : Device(k, c) {}

    bool LineTo(CPoint p) override {
        CPoint from = st.cur;
        // The current position moves even when nothing can be drawn, so a series of LineTo calls
        // keeps its place on a context used only for measuring.
        st.cur = p;
        CPoint pts[2] = {from, p};
        return Stroke(pts, 2, false);
    }
    bool Polyline(const CPoint* points, int count) override {
        if (!points || count < 2)
            return false;
        return Stroke(points, count, false);
    }
    bool Polygon(const CPoint* points, int count) override {
        if (!points || count < 2)
            return false;
        QPolygon poly;
        for (int i = 0; i < count; ++i) {
            CPoint d = ToDevice(points[i]);
            poly << QPoint(d.x, d.y);
        }
        // The inside is filled first and the outline stroked over it, so the pen stays whole along
        // the edge.
        if (st.brush->brush.lbStyle != BS_NULL) {
            QRegion region(poly, st.polyFill == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
            FillDeviceRegion(region, st.brush->brush.lbColor, st.rop2);
        }
        return Stroke(points, count, true);
    }
    bool Rectangle(const CRect& r) override {
        if (!CanDraw())
            return false;
        CRect d = ToDeviceRect(r);
        const LOGPEN& pen = st.pen->pen;
        const bool nullPen = (pen.lopnStyle & PS_STYLE_MASK) == PS_NULL;
        const bool hollow = st.brush->brush.lbStyle == BS_NULL;
        if (nullPen) {
            // Without a pen the filled area is one pixel smaller, as the window system's.
            if (!hollow)
                FillDeviceRects({QRect(d.left, d.top, d.Width() - 1, d.Height() - 1)},
                                st.brush->brush.lbColor, st.rop2);
            return true;
        }
        int w = std::max(1, WidthToDevice(pen.lopnWidth.x));
        CRect outer = d;
        // With a pen 3 wide on the rectangle 10..20, before = 1 and outer runs from 9 to 21: the
        // left band covers 9, 10, 11 around pixel 10, and the right band 18, 19, 20 around pixel
        // 19, the last one inside. An even width puts its odd pixel to the right and below.
        // PS_INSIDEFRAME skips this and keeps the band within the rectangle.
        if (w > 1 && (pen.lopnStyle & PS_STYLE_MASK) != PS_INSIDEFRAME) {
            // A wide pen is centred on the outline of the last pixels inside.
            int before = (w - 1) / 2;
            outer = {d.left - before, d.top - before, d.right - 1 - before + w,
                     d.bottom - 1 - before + w};
        }
        if (outer.IsRectEmpty())
            return true;
        // Only the area inside the frame is filled, so brush and pen don't touch the same pixels.
        // With an XOR operation they would otherwise cancel each other along the border.
        CRect inner{outer.left + w, outer.top + w, outer.right - w, outer.bottom - w};
        if (!hollow && !inner.IsRectEmpty())
            FillDeviceRects({ToQRect(inner)}, st.brush->brush.lbColor, st.rop2);
        const UINT style = pen.lopnStyle & PS_STYLE_MASK;
        if (w == 1 && style != PS_SOLID && style != PS_INSIDEFRAME) {
            // Dash patterns need real lines, so the ring runs along the last pixels inside, one
            // less than the right and bottom edges. The fifth point repeats the first to close it.
            CPoint ring[5] = {{d.left, d.top},
                              {d.right - 1, d.top},
                              {d.right - 1, d.bottom - 1},
                              {d.left, d.bottom - 1},
                              {d.left, d.top}};
            StrokeDevice(ring, 5, 1);
            return true;
        }
        // A pen thicker than the rectangle is cut to its size. bw is the thickness of the top and
        // bottom bands, bh that of the side bands.
        int bw = std::min(w, outer.Height()), bh = std::min(w, outer.Width());
        std::vector<QRect> frame;
        frame.emplace_back(outer.left, outer.top, outer.Width(), bw);
        if (outer.Height() > bw)
            frame.emplace_back(outer.left, outer.bottom - bw, outer.Width(), bw);
        if (outer.Height() > 2 * bw) {
            // The side bands run only between the top and bottom ones, so no corner is written by
            // both. For outer 9..21 and a pen of 3, the top band starts at y = 9, the bottom one
            // at 18, and the sides cover the 6 rows from 12 to 17.
            frame.emplace_back(outer.left, outer.top + bw, bh, outer.Height() - 2 * bw);
            if (outer.Width() > bh)
                frame.emplace_back(outer.right - bh, outer.top + bw, bh, outer.Height() - 2 * bw);
        }
        FillDeviceRects(frame, pen.lopnColor, st.rop2);
        return true;
    }
    bool SetPixel(CPoint p, COLORREF c) override {
        CPoint d = ToDevice(p);
        // Uses a plain copy and ignores the context's raster operation.
        return FillDeviceRects({QRect(d.x, d.y, 1, 1)}, c, R2_COPYPEN);
    }
    bool PaintRgn(const QRegion& logical) override {
        if (!CanDraw())
            return false;
        if (st.brush->brush.lbStyle == BS_NULL)
            return true;
        return FillDeviceRegion(RegionToDevice(logical), st.brush->brush.lbColor, st.rop2);
    }
    bool ExtTextOut(CPoint p, UINT options, const CRect* rect, const QString& text,
                    const int* dx) override;
    bool Blt(const CRect& dest, const QImage* src, const QRect& srcRect, DWORD rop) override;

protected:
    // The painter to draw with, clipped to the clip region; null when there is none.
    virtual QPainter* Painter() = 0;
    // A raster target's bits for direct writes (memory bitmaps), else null.
    virtual QImage* Raster() { return nullptr; }
    // The clip the painter had when it was handed in (a window's update area).
    std::optional<QRegion> m_baseClip;
    // Tells whether output is possible at all, which the shape methods use as their result when
    // there is nothing to paint, for instance with a null pen.
    virtual bool CanDraw() { return Painter() != nullptr || Raster() != nullptr; }

    // setClipRegion replaces the painter's clip, so the one it arrived with has to be worked in
    // again each time; otherwise a window could be painted outside its update area. Call it
    // between save() and restore(), and before the painter is moved or turned, since the painter
    // reads regions in its current coordinates.
    void ApplyClip(QPainter* p) {
        if (st.hasClip)
            p->setClipRegion(m_baseClip ? st.clip.intersected(*m_baseClip) : st.clip);
        else if (m_baseClip)
            p->setClipRegion(*m_baseClip);
        else
            p->setClipping(false);
    }

    const std::vector<QRect>& RasterClip(const QImage& image) {
        // The list is rebuilt when the clip or the image size has changed. The size matters
        // because selecting another bitmap can alter the surface without any change of clip. It
        // starts out as an invalid QSize, so the first call always builds the list. The reference
        // returned is good until the next rebuild.
        if (m_rasterClipSerial != clipSerial || m_rasterClipSize != image.size()) {
            QRegion r(image.rect());
            if (st.hasClip)
                r = r.intersected(st.clip);
            m_rasterClip.assign(r.begin(), r.end());
            m_rasterClipSerial = clipSerial;
            m_rasterClipSize = image.size();
        }
        return m_rasterClip;
    }

    bool FillDeviceRegion(const QRegion& region, COLORREF colour, int rop2) {
        std::vector<QRect> rects(region.begin(), region.end());
        return FillDeviceRects(rects, colour, rop2);
    }

    bool FillDeviceRects(const std::vector<QRect>& rects, COLORREF colour, int rop2) {
        // Nothing to paint counts as success if the target could have been painted.
        if (rop2 == R2_NOP || rects.empty())
            return CanDraw();
        // Raster() is asked first and, on a memory bitmap, ends any open painter, so pixels are
        // not written behind its back. Black and white are passed on as a copy, as SourceOf has
        // already supplied their colour.
        if (QImage* image = Raster()) {
            RasterSink sink{image->bits(), image->bytesPerLine(), &RasterClip(*image),
                            SourceOf(rop2, colour).rgb() | 0xFF000000u,
                            rop2 == R2_BLACK || rop2 == R2_WHITE ? R2_COPYPEN : rop2};
            for (const QRect& r : rects)
                sink(r.x(), r.y(), r.width(), r.height());
            return true;
        }
        QPainter* p = Painter();
        if (!p)
            return false;
        p->save();
        ApplyClip(p);
        p->setRenderHint(QPainter::Antialiasing, false);
        p->setPen(Qt::NoPen);
        p->setBrush(SourceOf(rop2, colour));
        p->setCompositionMode(CompositionOf(rop2));
        p->drawRects(rects.data(), static_cast<int>(rects.size()));
        p->restore();
        return true;
    }

    // The pen along the points in logical units (closed: back to the first).
    bool Stroke(const CPoint* points, int count, bool closed) {
        const LOGPEN& pen = st.pen->pen;
        if ((pen.lopnStyle & PS_STYLE_MASK) == PS_NULL)
            return CanDraw();
        // A pen of width 0, or one that the mapping scales below a pixel, is still drawn one pixel
        // wide. The points array must hold at least one point; the callers check this.
        const int width = std::max(1, WidthToDevice(pen.lopnWidth.x));
        if (width == 1) {
            // One pixel wide: straight to the runs, without a copy of the points.
            LineStyle style{pen.lopnStyle, 0};
            // Generic over the sink, so the same walk along the points either writes into a bitmap
            // or collects rectangles. Neighbouring segments share the mapped point, so rounding
            // opens no gap between them.
            auto along = [&](auto& sink) {
                CPoint prev = ToDevice(points[0]);
                for (int i = 1; i < count; ++i) {
                    CPoint next = ToDevice(points[i]);
                    RasterLine(prev, next, style, sink);
                    prev = next;
                }
                if (closed)
                    RasterLine(prev, ToDevice(points[0]), style, sink);
            };
            if (QImage* image = Raster()) {
                int rop = st.rop2 == R2_BLACK || st.rop2 == R2_WHITE ? R2_COPYPEN : st.rop2;
                if (rop == R2_NOP)
                    return true;
                RasterSink sink{image->bits(), image->bytesPerLine(), &RasterClip(*image),
                                SourceOf(st.rop2, pen.lopnColor).rgb() | 0xFF000000u, rop};
                along(sink);
                return true;
            }
            RectCollector runs;
            along(runs);
            return FillDeviceRects(runs.rects, pen.lopnColor, st.rop2);
        }
        std::vector<CPoint> d;
        d.reserve(static_cast<size_t>(count) + 1);
        for (int i = 0; i < count; ++i)
            d.push_back(ToDevice(points[i]));
        if (closed)
            d.push_back(d.front());
        return StrokeDevice(d.data(), static_cast<int>(d.size()), width);
    }

    // Takes points already in device pixels and doesn't close the figure: Stroke appends the first
    // point, and Rectangle passes its ring closed. One-pixel lines become runs as in Stroke; wider
    // ones are left to the painter.
    bool StrokeDevice(const CPoint* d, int count, int width) {
        const LOGPEN& pen = st.pen->pen;
        if (width <= 1) {
            LineStyle style{pen.lopnStyle, 0};
            if (QImage* image = Raster()) {
                int rop = st.rop2 == R2_BLACK || st.rop2 == R2_WHITE ? R2_COPYPEN : st.rop2;
                if (rop == R2_NOP)
                    return true;
                RasterSink sink{image->bits(), image->bytesPerLine(), &RasterClip(*image),
                                SourceOf(st.rop2, pen.lopnColor).rgb() | 0xFF000000u, rop};
                for (int i = 1; i < count; ++i)
                    RasterLine(d[i - 1], d[i], style, sink);
                return true;
            }
            RectCollector runs;
            for (int i = 1; i < count; ++i)
                RasterLine(d[i - 1], d[i], style, runs);
            return FillDeviceRects(runs.rects, pen.lopnColor, st.rop2);
        }
        QPainter* p = Painter();
        if (!p)
            return false;
        p->save();
        ApplyClip(p);
        p->setRenderHint(QPainter::Antialiasing, false);
        // PS_SOLID and PS_INSIDEFRAME both stay solid.
        Qt::PenStyle qs = Qt::SolidLine;
        switch (pen.lopnStyle & PS_STYLE_MASK) {
        case PS_DASH:
            qs = Qt::DashLine;
            break;
        case PS_DOT:
            qs = Qt::DotLine;
            break;
        case PS_DASHDOT:
            qs = Qt::DashDotLine;
            break;
        case PS_DASHDOTDOT:
            qs = Qt::DashDotDotLine;
            break;
        default:
            break;
        }
        QPen qp(SourceOf(st.rop2, pen.lopnColor), width, qs, Qt::RoundCap, Qt::RoundJoin);
        p->setPen(qp);
        p->setBrush(Qt::NoBrush);
        p->setCompositionMode(CompositionOf(st.rop2));
        QPolygon poly;
        for (int i = 0; i < count; ++i)
            poly << QPoint(d[i].x, d[i].y);
        p->drawPolyline(poly);
        p->restore();
        return true;
    }

private:
    uint64_t m_rasterClipSerial = 0;
    QSize m_rasterClipSize;
    std::vector<QRect> m_rasterClip;
};

bool PainterDevice::ExtTextOut(CPoint at, UINT options, const CRect* rect, const QString& text,
                               const int* dx) {
    if (!CanDraw())
        return false;
    CRect box;
    if (rect)
        box = ToDeviceRect(*rect);
    // The opaque rectangle is filled even for an empty text and whatever the background mode is,
    // so callers can use it as a quick fill with the background colour.
    if (rect && (options & ETO_OPAQUE))
        FillDeviceRects({ToQRect(box)}, st.bk, R2_COPYPEN);
    if (text.isEmpty())
        return true;
    const QFontMetricsF& m = Metrics();
    const double sx = std::fabs(ScaleX());
    // Width on the device: the spacing given, else the font's advances.
    int width = 0;
    std::vector<double> offsets;
    if (dx) {
        double acc = 0;
        // dx holds logical distances and needs an entry for each UTF-16 unit of the text. The sum
        // is kept in fractions of a pixel and rounded once: three steps of 10 units at 0.378 give
        // offsets 0, 3.78 and 7.56 and a width of 11, where rounding each step would give 12.
        for (qsizetype i = 0; i < text.size(); ++i) {
            offsets.push_back(acc);
            acc += dx[i] * sx;
        }
        width = Round(acc);
    } else {
        width = Round(m.horizontalAdvance(text));
    }
    const int ascent = Round(m.ascent()), height = ascent + Round(m.descent());
    // The starting point is read before the current position moves on below; swapping the two
    // would draw the text at its own end. With TA_UPDATECP the point passed in is ignored.
    CPoint ref = (st.align & TA_UPDATECP) ? st.cur : at;
    if (st.align & TA_UPDATECP) {
        int logicalWidth = Round(width / sx);
        // TA_RIGHT is 2 and TA_CENTER is 6, so centre contains the bit of right, and the whole
        // field has to be masked and compared. Testing TA_RIGHT alone would take centred text for
        // right-aligned. Centred text leaves the current position where it is. The vertical flags
        // below overlap in the same way: TA_BOTTOM is 8, TA_BASELINE 24.
        if ((st.align & TA_CENTER) == TA_RIGHT)
            st.cur.x -= logicalWidth;
        else if ((st.align & TA_CENTER) != TA_CENTER)
            st.cur.x += logicalWidth;
    }
    CPoint o = ToDevice(ref);
    // hx and vy lead from the reference point to the top-left corner of the text box, in pixels.
    // With an ascent of 12 and a descent of 3, vy is 0 for top, -12 for baseline and -15 for
    // bottom alignment.
    int hx = 0;
    if ((st.align & TA_CENTER) == TA_CENTER)
        hx = -width / 2;
    else if ((st.align & TA_CENTER) == TA_RIGHT)
        hx = -width;
    int vy = 0;
    if ((st.align & TA_BASELINE) == TA_BASELINE)
        vy = -ascent;
    else if ((st.align & TA_BASELINE) == TA_BOTTOM)
        vy = -height;

    // Fetched only now, because the opaque fill above may have gone through Raster(), which on a
    // memory bitmap closes the painter; a pointer taken earlier would dangle.
    QPainter* p = Painter();
    if (!p)
        return false;
    p->save();
    ApplyClip(p);
    if (rect && (options & ETO_CLIPPED))
        p->setClipRect(ToQRect(box), Qt::IntersectClip);
    // The painter's origin goes to the reference point before it turns, so the text, its
    // background and its alignment offsets all rotate about that point. lfEscapement counts tenths
    // of a degree anticlockwise and the painter turns clockwise, hence the minus: 900 becomes -90
    // degrees.
    p->translate(o.x, o.y);
    p->rotate(-st.font->font.lfEscapement / 10.0);
    if (st.bkMode == OPAQUE)
        p->fillRect(QRect(hx, vy, width, height), QColor(ToQRgb(st.bk)));
    p->setFont(DeviceFont());
    p->setPen(QColor(ToQRgb(st.text)));
    if (dx) {
        for (qsizetype i = 0; i < text.size(); ++i)
            p->drawText(QPointF(hx + offsets[static_cast<size_t>(i)], vy + ascent),
                        QString(text[i]));
    } else {
        // The painter places text by its baseline, so the ascent is added to the top of the box.
        p->drawText(QPointF(hx, vy + ascent), text);
    }
    p->restore();
    return true;
}

bool PainterDevice::Blt(const CRect& dest, const QImage* src, const QRect& srcRect, DWORD rop) {
    CRect d = ToDeviceRect(dest);
    if (!src) {
        // Without a source only pattern operations are possible. Those that use the brush draw
        // nothing when it is null; inverting, black and white don't depend on it.
        int rop2 = PatternRop2(rop);
        if (!rop2)
            return false;
        if ((rop == PATCOPY || rop == PATINVERT) && st.brush->brush.lbStyle == BS_NULL)
            return CanDraw();
        return FillDeviceRects({ToQRect(d)}, st.brush->brush.lbColor, rop2);
    }
    bool supported = false;
    QPainter::CompositionMode mode = BlitComposition(rop, supported);
    if (!supported)
        return false;
    // A copy first: the source may be this very bitmap.
    QImage part = src->copy(srcRect).convertToFormat(QImage::Format_RGB32);
    QPainter* p = Painter();
    if (!p)
        return false;
    p->save();
    ApplyClip(p);
    p->setCompositionMode(mode);
    // Equal sizes are copied pixel for pixel; anything else is stretched to the mapped rectangle.
    // The comparison is made in device pixels, so a picture can be stretched by the mapping mode
    // alone.
    if (d.Width() == part.width() && d.Height() == part.height())
        p->drawImage(QPoint(d.left, d.top), part);
    else
        p->drawImage(ToQRect(d), part);
    p->restore();
    return true;
}

// A window's painter (or any painter handed in): its clip stays the outer limit.
class WindowDevice : public PainterDevice {
public:
    // The painter is borrowed: whoever made it must keep it alive as long as this device, and must
    // not pass null, which MakePainterDevice checks. Its clip is read once, here.
    WindowDevice(QPainter* painter, int width, int height)
        : PainterDevice(Kind::Window, WindowCaps(width, height)), m_painter(painter) {
        if (painter->hasClipping())
            m_baseClip = painter->clipRegion();
    }

protected:
    QPainter* Painter() override {
        // A painter that has been ended counts as none, so drawing then returns false.
        return m_painter && m_painter->isActive() ? m_painter : nullptr;
    }

private:
    static Caps WindowCaps(int w, int h) {
        Caps c = ScreenCaps();
        if (w > 0 && h > 0) {
            c.width = c.physicalWidth = w;
            c.height = c.physicalHeight = h;
            // At 96 dots per inch 960 pixels are ten inches, or 254 mm. The size in millimetres is
            // derived from the window's own size, so that the metric modes keep the same scale in
            // windows of any size. Without a usable size the screen's values stay.
            c.widthMM = MulDiv(w, 254, 960);
            c.heightMM = MulDiv(h, 254, 960);
        }
        return c;
    }
    QPainter* m_painter;
};

// A memory bitmap: lines and fills go straight into the pixels, text and pictures
// through a painter opened when needed.
class MemoryDevice : public PainterDevice {
public:
    // Starts with a single black pixel, so bitmap is never null and the methods below can use its
    // image unchecked.
    explicit MemoryDevice(const Caps& c) : PainterDevice(Kind::Memory, c) {
        QImage one(1, 1, QImage::Format_RGB32);
        one.fill(qRgb(0, 0, 0));
        // The first bitmap lives as long as the context, as the system's stock one does:
        // selecting a bitmap hands it back to the caller, who selects it again later.
        initial_ = MakeBitmap(one);
        bitmap = initial_;
    }
    // Ends the painter while the image it draws on still exists; the members and the base's bitmap
    // reference go after this.
    ~MemoryDevice() override { m_painter.reset(); }

    void SelectBitmap(const std::shared_ptr<GdiObj>& b) override {
        // The painter is bound to the old image, so it is closed before the reference is
        // exchanged. The next Painter() call opens one on the new bitmap.
        m_painter.reset();
        bitmap = b;
    }
    QRect Surface() const override { return bitmap->image->rect(); }
    const QImage* SourceImage() override {
        // Ends drawing on the image before another context reads from it.
        m_painter.reset();
        return bitmap->image.get();
    }
    COLORREF GetPixel(CPoint p) const override {
        // Reading counts as const for the caller, but an open painter has to be ended first, hence
        // the cast. Pixels outside the image or the clip region give 0xFFFFFFFF, which no colour
        // equals, as colours leave the top byte empty.
        const_cast<MemoryDevice*>(this)->m_painter.reset();
        CPoint d = ToDevice(p);
        const QImage& image = *bitmap->image;
        if (!image.valid(d.x, d.y))
            return 0xFFFFFFFF;
        if (st.hasClip && !st.clip.contains(QPoint(d.x, d.y)))
            return 0xFFFFFFFF;
        return FromQRgb(image.pixel(d.x, d.y));
    }

protected:
    QPainter* Painter() override {
        // Kept open between calls, so a run of text output doesn't begin a painter each time.
        // After a failed begin it is dropped, and the next call tries again.
        if (!m_painter) {
            m_painter = std::make_unique<QPainter>();
            if (!m_painter->begin(bitmap->image.get())) {
                m_painter.reset();
                return nullptr;
            }
        }
        return m_painter.get();
    }
    QImage* Raster() override {
        // Direct writes and an open painter must not share the image, so this ends the painter. A
        // pointer from Painter() is therefore invalid after any call that may come through here.
        m_painter.reset();
        return bitmap->image.get();
    }
    // The base version would call Painter() and open one just to answer the question.
    bool CanDraw() override { return true; }

private:
    std::unique_ptr<QPainter> m_painter;
    std::shared_ptr<GdiObj> initial_;
};

// With neither painter nor bits, drawing methods return false, while mapping, state and text
// measurement work as usual.
class InfoDevice : public PainterDevice {
public:
    explicit InfoDevice(const Caps& c) : PainterDevice(Kind::Info, c) {}

protected:
    QPainter* Painter() override { return nullptr; }
};

// Printer pages: a PDF file written when the document ends, or a printer of the system.
class PrintDevice : public PainterDevice {
public:
    // The base class is initialised before the members, so CapsOf reads the target before it is
    // moved into m_target. The capabilities are taken this once, so resolution and page layout
    // have to be final by then.
    PrintDevice(std::unique_ptr<QPagedPaintDevice> target, std::unique_ptr<QBuffer> buffer,
                std::string outputPath)
        : PainterDevice(Kind::Printer, CapsOf(*target)), m_target(std::move(target)),
          m_buffer(std::move(buffer)), m_output(std::move(outputPath)) {}
    ~PrintDevice() override {
        // A document still open is aborted; for a PDF that means no file is written.
        if (m_painter)
            AbortDoc();
    }

    int StartDoc(const std::string& name) override {
        // An open painter marks an open document, so a second start fails until EndDoc or
        // AbortDoc.
        if (m_painter)
            return -1;
        if (auto* pdf = dynamic_cast<QPdfWriter*>(m_target.get())) {
            pdf->setTitle(Q(name));
            pdf->setCreator(QStringLiteral("Peakora suite"));
        } else if (auto* printer = dynamic_cast<QPrinter*>(m_target.get())) {
            printer->setDocName(Q(name));
        }
        if (m_buffer) {
            // The buffer is emptied and opened before the painter begins, as the PDF writer puts
            // its output there from the start. A second document on the same context thus doesn't
            // carry bytes of the first.
            m_buffer->buffer().clear();
            m_buffer->open(QIODevice::WriteOnly);
        }
        m_painter = std::make_unique<QPainter>();
        if (!m_painter->begin(m_target.get())) {
            m_painter.reset();
            return -1;
        }
        m_pages = 0;
        m_jobs = m_jobs + 1;
        return m_jobs;
    }
    int StartPage() override {
        if (!m_painter)
            return -1;
        // Beginning the painter already provides the first page, so a new one is requested only
        // from the second on. As the break comes with StartPage and EndPage does nothing but
        // check, no blank page follows the last.
        if (m_pages > 0 && !m_target->newPage())
            return -1;
        ++m_pages;
        return 1;
    }
    int EndPage() override { return m_painter ? 1 : -1; }
    int EndDoc() override {
        if (!m_painter)
            return -1;
        // Ending the painter makes the writer finish the PDF in the buffer, so it has to come
        // before the bytes are read. The file is then written in one piece. If that fails the
        // result is -1, but the document is closed all the same.
        m_painter->end();
        m_painter.reset();
        if (m_buffer) {
            m_buffer->close();
            const QByteArray& bytes = m_buffer->buffer();
            if (!platform::fs::WriteFile(
                    m_output,
                    std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))))
                return -1;
        }
        return 1;
    }
    int AbortDoc() override {
        if (!m_painter)
            return -1;
        m_painter->end();
        m_painter.reset();
        if (m_buffer)
            m_buffer->close();
        return 1;
    }

protected:
    QPainter* Painter() override { return m_painter.get(); }

private:
    static Caps CapsOf(QPagedPaintDevice& d) {
        Caps c;
        c.technology = DT_RASPRINTER;
        QPageLayout layout = d.pageLayout();
        int dpi = d.logicalDpiX();
        c.dpiX = dpi;
        c.dpiY = d.logicalDpiY();
        // The full rectangle is the sheet, the paint rectangle the part inside the margins.
        // Mapping modes use the latter, and the offsets tell where it starts on the sheet.
        QRect full = layout.fullRectPixels(dpi), paint = layout.paintRectPixels(dpi);
        c.physicalWidth = full.width();
        c.physicalHeight = full.height();
        c.width = paint.width();
        c.height = paint.height();
        c.offsetX = paint.left();
        c.offsetY = paint.top();
        QRectF mm = layout.paintRect(QPageLayout::Millimeter);
        c.widthMM = Round(mm.width());
        c.heightMM = Round(mm.height());
        c.bits = 24;
        return c;
    }
    std::unique_ptr<QPagedPaintDevice> m_target;
    std::unique_ptr<QBuffer> m_buffer;
    std::string m_output;
    std::unique_ptr<QPainter> m_painter;
    int m_pages = 0;
    int m_jobs = 0;
};

// Orientation and paper of a printer-mode block on a page layout.
void ApplyDevMode(QPagedPaintDevice& d, const std::vector<uint8_t>* devMode) {
    // A4 upright without margins is the starting point, and it remains when there is no mode block
    // or it can't be parsed. Fields count only when their bit in dmFields is set.
    QPageLayout layout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
    DEVMODE dm;
    if (devMode && ParseDevMode(devMode->data(), devMode->size(), dm)) {
        if ((dm.dmFields & DM_ORIENTATION) && dm.dmOrientation == DMORIENT_LANDSCAPE)
            layout.setOrientation(QPageLayout::Landscape);
        if ((dm.dmFields & DM_PAPERSIZE) && dm.dmPaperSize > 0) {
            QPageSize::PageSizeId id = QPageSize::id(dm.dmPaperSize);
            if (id != QPageSize::Custom)
                layout.setPageSize(QPageSize(id));
        } else if ((dm.dmFields & DM_PAPERLENGTH) && (dm.dmFields & DM_PAPERWIDTH) &&
                   dm.dmPaperWidth > 0 && dm.dmPaperLength > 0) {
            // The lengths are in tenths of a millimetre: 2100 × 2970 becomes 210 × 297 mm. They
            // are used only when the block names no paper size.
            layout.setPageSize(QPageSize(QSizeF(dm.dmPaperWidth / 10.0, dm.dmPaperLength / 10.0),
                                         QPageSize::Millimeter));
        }
    }
    layout.setMargins(QMarginsF(0, 0, 0, 0));
    d.setPageLayout(layout);
}

} // namespace

std::unique_ptr<Device> MakePainterDevice(QPainter* painter, int width, int height) {
    if (!painter)
        return nullptr;
    return std::make_unique<WindowDevice>(painter, width, height);
}

std::unique_ptr<Device> MakeMemoryDevice(const Caps& caps) {
    return std::make_unique<MemoryDevice>(caps);
}
std::unique_ptr<Device> MakeInfoDevice(const Caps& caps) {
    return std::make_unique<InfoDevice>(caps);
}

std::unique_ptr<Device> MakePdfDevice(const std::string& outputPath,
                                      const std::vector<uint8_t>* devMode) {
    if (outputPath.empty())
        return nullptr;
    auto buffer = std::make_unique<QBuffer>();
    // The writer keeps a plain pointer to the buffer. Moving the unique_ptr below leaves the
    // buffer at its address, so the pointer stays good inside the PrintDevice.
    auto writer = std::make_unique<QPdfWriter>(buffer.get());
    writer->setResolution(600);
    ApplyDevMode(*writer, devMode);
    return std::make_unique<PrintDevice>(std::move(writer), std::move(buffer), outputPath);
}

std::unique_ptr<Device> MakePrinterDevice(const std::string& printerName,
                                          const std::vector<uint8_t>* devMode) {
    // The name has to be among the system's printers exactly as listed, else the result is null
    // and the caller gets no context.
    if (!QPrinterInfo::availablePrinterNames().contains(Q(printerName)))
        return nullptr;
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setPrinterName(Q(printerName));
    if (!printer->isValid())
        return nullptr;
    ApplyDevMode(*printer, devMode);
    // No buffer and no path: the printer takes its output itself, and EndDoc skips writing a file.
    return std::make_unique<PrintDevice>(std::move(printer), nullptr, std::string());
}

} // namespace platform::gdi::detail
