// Enhanced metafiles: the recording device that writes EMF records, the checks on
// bytes read back, and the player that draws the records onto another context.
#include "platform/gdi/EnhMetaFile.h"

#include "platform/gdi/Internal.h"

#include "platform/fs/FileSystem.h"

#include <cmath>
#include <cstring>
#include <map>

namespace platform::gdi {

using namespace detail;

namespace {

// Size written for a description's offset. The fields that Close writes ahead of the text add up
// to exactly 108 bytes, so a change to either must be matched in the other.
constexpr uint32_t kHeaderSize = 108; // the header with its extensions up to szlMicrometers
// Least header accepted when reading: the fields through szlMillimeters end at byte 88. The later
// fields count as absent in a header this short, and ParseEmfHeader reads them as 0.
constexpr uint32_t kMinHeaderSize = 88;
// Keeps lengths within a positive 32-bit int, so the casts to uint32_t and UINT below lose
// nothing.
constexpr uint32_t kMaxBytes = 0x7FFFFFFF;

// ---------------------------------------------------------------- little-endian bytes

struct Writer {
    std::vector<uint8_t>& b;
    size_t start;
    Writer(std::vector<uint8_t>& bytes, uint32_t type) : b(bytes), start(bytes.size()) {
        U32(type);
        U32(0);
    }
    void U8(uint8_t v) { b.push_back(v); }
    void U16(uint16_t v) {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
    }
    // Shifting out single bytes gives little-endian data whatever the byte order of the host.
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void F32(float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        U32(v);
    }
    void Rect(const CRect& r) {
        I32(r.left);
        I32(r.top);
        I32(r.right);
        I32(r.bottom);
    }
    void Point(CPoint p) {
        I32(p.x);
        I32(p.y);
    }
    void Bytes(const void* data, size_t n) {
        auto* p = static_cast<const uint8_t*>(data);
        b.insert(b.end(), p, p + n);
    }
    void Zeros(size_t n) { b.insert(b.end(), n, 0); }
    // Pads relative to the record's start. ExtTextOut also calls it between the string and the
    // spacing: three UTF-16 units take 6 bytes, so two zeros follow and the 32-bit values begin on
    // a multiple of 4.
    void Pad() {
        while ((b.size() - start) % 4)
            b.push_back(0);
    }
    // Distance from the record's first byte, which is how EMF records state the positions of their
    // variable data.
    size_t Offset() const { return b.size() - start; }
    void PatchU32(size_t offset, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[start + offset + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    }
    // Pads before measuring, so the stored size includes the padding. ReadEmfRecords refuses a
    // record whose size is not a multiple of 4.
    void Finish() {
        Pad();
        PatchU32(4, static_cast<uint32_t>(b.size() - start));
    }
};

// Little-endian view of bytes it does not own, so the buffer must outlive it. A read that does not
// fit within size yields 0 instead of touching memory. Has only knows the end of the whole view,
// so code that must stay inside one record checks the record's size as well or builds a Reader
// over just that record.
struct Reader {
    const uint8_t* p;
    uint32_t size;
    // Written with a subtraction because at + n could wrap: at 0xFFFFFFFC with n 4 the sum would
    // be 0 and seem to fit. The first test makes sure size - at does not go below zero.
    bool Has(uint32_t at, uint32_t n) const { return at <= size && n <= size - at; }
    uint32_t U32(uint32_t at) const {
        if (!Has(at, 4))
            return 0;
        return static_cast<uint32_t>(p[at]) | (static_cast<uint32_t>(p[at + 1]) << 8) |
               (static_cast<uint32_t>(p[at + 2]) << 16) | (static_cast<uint32_t>(p[at + 3]) << 24);
    }
    int32_t I32(uint32_t at) const { return static_cast<int32_t>(U32(at)); }
    uint16_t U16(uint32_t at) const {
        return Has(at, 2) ? static_cast<uint16_t>(p[at] | (p[at + 1] << 8)) : 0;
    }
    int16_t I16(uint32_t at) const { return static_cast<int16_t>(U16(at)); }
    uint8_t U8(uint32_t at) const { return Has(at, 1) ? p[at] : 0; }
    float F32(uint32_t at) const {
        uint32_t v = U32(at);
        float f;
        std::memcpy(&f, &v, 4);
        return f;
    }
    CRect Rect(uint32_t at) const { return {I32(at), I32(at + 4), I32(at + 8), I32(at + 12)}; }
    CPoint Point(uint32_t at) const { return {I32(at), I32(at + 4)}; }
};

// QString already holds UTF-16, so the units are copied as they are. The length counts units, and
// a character outside the basic plane counts as two.
std::u16string ToUtf16(const QString& s) {
    return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()),
                          static_cast<size_t>(s.size()));
}

// RGNDATA: a 32-byte header (size, type 1, count, bytes of the rectangles, bounds) and
// the rectangles, right and bottom outside.
void WriteRegion(Writer& w, const QRegion& region) {
    QRect b = region.boundingRect();
    w.U32(32);
    w.U32(1);
    w.U32(static_cast<uint32_t>(region.rectCount()));
    w.U32(static_cast<uint32_t>(region.rectCount()) * 16);
    if (region.isEmpty())
        w.Rect({});
    else
        w.Rect({b.left(), b.top(), b.right() + 1, b.bottom() + 1});
    for (const QRect& r : region)
        w.Rect({r.left(), r.top(), r.right() + 1, r.bottom() + 1});
}

uint32_t RegionBytes(const QRegion& region) {
    return 32 + 16 * static_cast<uint32_t>(region.rectCount());
}

// Reads the region data of cb bytes at offset at, and leaves out untouched on failure. The caller
// must have checked that cb stays inside its record, since Has only tests against the reader's
// whole range.
bool ReadRegion(const Reader& r, uint32_t at, uint32_t cb, QRegion& out) {
    if (cb < 32 || !r.Has(at, cb))
        return false;
    uint32_t headerSize = r.U32(at), count = r.U32(at + 8);
    // Dividing avoids the overflow that count * 16 could have. With cb 64 and a 32-byte header,
    // (64 - 32) / 16 allows two rectangles and a count of 3 is refused. This also bounds the
    // reserve below.
    if (headerSize < 32 || headerSize > cb || count > (cb - headerSize) / 16)
        return false;
    std::vector<QRect> rects;
    rects.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        CRect c = r.Rect(at + headerSize + 16 * i);
        c.NormalizeRect();
        if (!c.IsRectEmpty())
            rects.push_back(ToQRect(c));
    }
    out = QRegion();
    // Adding the rectangles one by one lets QRegion merge them, so the input may overlap or come
    // in any order.
    for (const QRect& q : rects)
        out += q;
    return true;
}

// A 32-bit bottom-up DIB of the image: BITMAPINFOHEADER then the rows.
void WriteDib(const QImage& image, std::vector<uint8_t>& bmi, std::vector<uint8_t>& bits) {
    const int w = image.width(), h = image.height();
    bmi.clear();
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bmi.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto u16 = [&](uint16_t v) {
        bmi.push_back(static_cast<uint8_t>(v));
        bmi.push_back(static_cast<uint8_t>(v >> 8));
    };
    // A positive height in the BITMAPINFOHEADER is what marks the rows as bottom-up, and the loop
    // below stores them that way.
    u32(40);
    u32(static_cast<uint32_t>(w));
    u32(static_cast<uint32_t>(h));
    u16(1);
    u16(32);
    u32(0); // BI_RGB
    u32(static_cast<uint32_t>(w * h * 4));
    u32(0);
    u32(0);
    u32(0);
    u32(0);
    bits.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    // RGB32 gives each pixel as a 32-bit value with blue in the low byte, so shifting out the
    // bytes yields the blue, green, red order of a DIB. The fourth byte is written as 0.
    QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const uint32_t*>(rgb.constScanLine(h - 1 - y));
        uint8_t* out = bits.data() + static_cast<size_t>(y) * static_cast<size_t>(w) * 4;
        for (int x = 0; x < w; ++x) {
            uint32_t v = line[x];
            out[4 * x] = static_cast<uint8_t>(v);
            out[4 * x + 1] = static_cast<uint8_t>(v >> 8);
            out[4 * x + 2] = static_cast<uint8_t>(v >> 16);
            out[4 * x + 3] = 0;
        }
    }
}

// 24- and 32-bit uncompressed DIBs, top-down or bottom-up.
bool ReadDib(const Reader& r, uint32_t offBmi, uint32_t cbBmi, uint32_t offBits, uint32_t cbBits,
             QImage& out) {
    if (cbBmi < 40 || !r.Has(offBmi, cbBmi) || !r.Has(offBits, cbBits))
        return false;
    // Offsets inside BITMAPINFOHEADER: width at 4, height at 8, bit count at 14, compression at
    // 16. The earlier check for 40 bytes covers them.
    int32_t w = r.I32(offBmi + 4), h = r.I32(offBmi + 8);
    uint16_t bpp = r.U16(offBmi + 14);
    uint32_t compression = r.U32(offBmi + 16);
    if (compression != 0 || (bpp != 24 && bpp != 32))
        return false;
    bool topDown = h < 0;
    // Negated in 64 bits because the most negative 32-bit height has no positive 32-bit
    // counterpart. The 32767 limit then turns it away.
    int64_t ah = topDown ? -static_cast<int64_t>(h) : h;
    if (w <= 0 || ah <= 0 || w > 32767 || ah > 32767)
        return false;
    // DIB rows are padded to a multiple of 4 bytes. Three pixels at 24 bits take 9 bytes, and (9 +
    // 3) & ~3 gives a stride of 12; at 32 bits the rounding changes nothing.
    uint64_t stride = (static_cast<uint64_t>(w) * bpp / 8 + 3) & ~uint64_t(3);
    // Checked once for the whole image, in 64 bits, so the row pointers in the loop need no test
    // of their own. A cbBits larger than needed is accepted.
    if (stride * static_cast<uint64_t>(ah) > cbBits)
        return false;
    QImage image(w, static_cast<int>(ah), QImage::Format_RGB32);
    for (int y = 0; y < ah; ++y) {
        // y counts rows as stored and row counts them in the image. For a bottom-up DIB of height
        // 10, stored row 0 lands in image row 9.
        int row = topDown ? y : static_cast<int>(ah) - 1 - y;
        const uint8_t* in = r.p + offBits + stride * static_cast<uint64_t>(y);
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(row));
        for (int x = 0; x < w; ++x) {
            const uint8_t* px = in + x * (bpp / 8);
            line[x] = qRgb(px[2], px[1], px[0]);
        }
    }
    out = std::move(image);
    return true;
}

// ---------------------------------------------------------------- recording

class MetafileDevice : public Device {
public:
    MetafileDevice(const Caps& reference, const CRect* frame, std::string description)
        : Device(Kind::Metafile, reference), m_description(std::move(description)) {
        // A missing or null frame leaves m_frame unset, and Close then derives the frame from what
        // was drawn.
        if (frame && !frame->IsRectNull())
            m_frame = *frame;
    }

    // A recording has no pixel area, so its surface is a square of 2^28 units centred on the
    // origin. The size stays well below the int limit, which leaves room for sums of edges and
    // sizes.
    QRect Surface() const override { return QRect(-(1 << 27), -(1 << 27), 1 << 28, 1 << 28); }

    // Ends the recording and returns the complete metafile. It appends the end-of-file record to
    // m_records, so it is meant to be called once; CloseEnhanced drops the device right after.
    std::vector<uint8_t> Close() {
        Writer eof(m_records, EMR_EOF);
        // The record carries no palette: zero entries, a nominal offset of 16, and its own size of
        // 20 repeated in the last field. That is 8 bytes of type and size plus 12, the least
        // length ReadEmfRecords takes for this type.
        eof.U32(0);
        eof.U32(16);
        eof.U32(20);
        eof.Finish();
        ++m_count;

        std::vector<uint8_t> out;
        Writer h(out, EMR_HEADER);
        // Bounds include their right and bottom edges, so -1 stands for an empty picture: Play
        // adds 1 to both and gets an empty rectangle.
        CRect bounds = m_hasBounds ? m_bounds : CRect{0, 0, -1, -1};
        h.Rect(bounds);
        CRect frame;
        if (m_frame)
            frame = *m_frame;
        else if (m_hasBounds)
            frame = {MulDiv(bounds.left, caps.widthMM * 100, caps.width),
                     MulDiv(bounds.top, caps.heightMM * 100, caps.height),
                     MulDiv(bounds.right + 1, caps.widthMM * 100, caps.width),
                     MulDiv(bounds.bottom + 1, caps.heightMM * 100, caps.height)};
        h.Rect(frame);
        h.U32(ENHMETA_SIGNATURE);
        h.U32(0x10000);
        size_t nBytesAt = h.Offset();
        h.U32(0); // nBytes
        // m_count covers the records in m_records, including the end-of-file record just added;
        // the 1 is the header itself.
        h.U32(m_count + 1);
        // The table's length, including the reserved slot 0, so it is one more than the highest
        // index used. Player sizes its own table from this and ignores creations beyond it. The
        // field has 16 bits, hence the cap.
        h.U16(static_cast<uint16_t>(std::min<size_t>(m_slots.size(), 0xFFFF)));
        h.U16(0);
        std::u16string desc = ToUtf16(Q(m_description));
        if (!desc.empty()) {
            // A description ends with two NULs. Those already at its end are counted, up to two,
            // and the rest appended: text ending in one NUL gets one more. An empty description is
            // left out entirely, with length and offset 0.
            int zeros = 0;
            for (auto it = desc.rbegin(); it != desc.rend() && *it == 0 && zeros < 2; ++it)
                ++zeros;
            desc.append(static_cast<size_t>(2 - zeros), u'\0');
        }
        h.U32(static_cast<uint32_t>(desc.size()));
        h.U32(desc.empty() ? 0 : kHeaderSize);
        h.U32(0); // palette entries
        h.I32(caps.width);
        h.I32(caps.height);
        h.I32(caps.widthMM);
        h.I32(caps.heightMM);
        h.U32(0);
        h.U32(0);
        h.U32(0);
        h.I32(caps.widthMM * 1000);
        h.I32(caps.heightMM * 1000);
        for (char16_t c : desc)
            h.U16(c);
        // Must come before the records are appended, since the size is measured up to the end of
        // out. PatchU32 still works afterwards because it addresses bytes from the header's start,
        // and nBytes can only be set once the full length is known.
        h.Finish();
        out.insert(out.end(), m_records.begin(), m_records.end());
        h.PatchU32(nBytesAt, static_cast<uint32_t>(out.size()));
        return out;
    }

    // State.
    int SetMapMode(int mode) override {
        int old = Device::SetMapMode(mode);
        // A mode the base refuses returns 0 and leaves no record, so the recording cannot differ
        // from the state followed here.
        if (old)
            Record32(EMR_SETMAPMODE, static_cast<uint32_t>(mode));
        return old;
    }
    void SetWindowOrg(CPoint p) override {
        Device::SetWindowOrg(p);
        RecordPoint(EMR_SETWINDOWORGEX, p);
    }
    void SetViewportOrg(CPoint p) override {
        Device::SetViewportOrg(p);
        RecordPoint(EMR_SETVIEWPORTORGEX, p);
    }
    void SetWindowExt(CSize s) override {
        Device::SetWindowExt(s);
        RecordPoint(EMR_SETWINDOWEXTEX, {s.cx, s.cy});
    }
    void SetViewportExt(CSize s) override {
        Device::SetViewportExt(s);
        RecordPoint(EMR_SETVIEWPORTEXTEX, {s.cx, s.cy});
    }
    void SetBkMode(int m) override {
        Device::SetBkMode(m);
        Record32(EMR_SETBKMODE, static_cast<uint32_t>(m));
    }
    void SetBkColor(COLORREF c) override {
        Device::SetBkColor(c);
        Record32(EMR_SETBKCOLOR, c & 0xFFFFFF);
    }
    void SetTextColor(COLORREF c) override {
        Device::SetTextColor(c);
        Record32(EMR_SETTEXTCOLOR, c & 0xFFFFFF);
    }
    void SetTextAlign(UINT a) override {
        Device::SetTextAlign(a);
        Record32(EMR_SETTEXTALIGN, a);
    }
    void SetROP2(int r) override {
        Device::SetROP2(r);
        Record32(EMR_SETROP2, static_cast<uint32_t>(r));
    }
    void SetPolyFillMode(int m) override {
        Device::SetPolyFillMode(m);
        Record32(EMR_SETPOLYFILLMODE, static_cast<uint32_t>(m));
    }
    int SaveDC() override {
        Writer w(m_records, EMR_SAVEDC);
        w.Finish();
        ++m_count;
        return Device::SaveDC();
    }
    bool RestoreDC(int n) override {
        // The depth is read before the base pops its states. Records hold the level relative to
        // the top: with three saved states, RestoreDC(2) is written as 2 - 3 - 1 = -2, and a
        // negative n comes out unchanged.
        int depth = static_cast<int>(saved.size());
        int level = n < 0 ? depth + 1 + n : n;
        if (!Device::RestoreDC(n))
            return false;
        Record32(EMR_RESTOREDC, static_cast<uint32_t>(level - depth - 1));
        // The popped states may have been the last to hold some objects, so the table is cleaned
        // now.
        Sweep();
        return true;
    }
    // Bitmaps leave no record, and a region becomes the clip, as in GDI. Other objects go to the
    // base first and are then recorded by handle: stock objects by their number with the stock
    // flag set, the rest by slot. IndexOf may append a create record, which has to precede the
    // select record that refers to it.
    void Select(const std::shared_ptr<GdiObj>& o) override {
        if (o->kind == ObjKind::Bitmap)
            return;
        if (o->kind == ObjKind::Region) {
            ExtSelectClipRgn(&o->region, RGN_COPY);
            return;
        }
        Device::Select(o);
        uint32_t ih = o->stockIndex >= 0
                          ? ENHMETA_STOCK_OBJECT | static_cast<uint32_t>(o->stockIndex)
                          : IndexOf(o);
        Record32(EMR_SELECTOBJECT, ih);
        // Runs after the new selection is recorded, so the object just replaced is deleted from
        // the table only once it is no longer the selected one.
        Sweep();
    }
    // A null region is recorded with length 0, which the player reads together with RGN_COPY as
    // taking the clip away. The region is written as passed, in device units, unlike the
    // rectangles of the two clip calls below, which are logical.
    int ExtSelectClipRgn(const QRegion* r, int mode) override {
        int kind = Device::ExtSelectClipRgn(r, mode);
        if (kind == ERROR)
            return kind;
        Writer w(m_records, EMR_EXTSELECTCLIPRGN);
        w.U32(r ? RegionBytes(*r) : 0);
        w.U32(static_cast<uint32_t>(mode));
        if (r)
            WriteRegion(w, *r);
        w.Finish();
        ++m_count;
        return kind;
    }
    int IntersectClipRect(const CRect& r) override {
        RecordRect(EMR_INTERSECTCLIPRECT, r);
        return Device::IntersectClipRect(r);
    }
    int ExcludeClipRect(const CRect& r) override {
        RecordRect(EMR_EXCLUDECLIPRECT, r);
        return Device::ExcludeClipRect(r);
    }
    void MoveTo(CPoint p) override {
        Device::MoveTo(p);
        RecordPoint(EMR_MOVETOEX, p);
    }

    // Output.
    bool LineTo(CPoint p) override {
        // Bounds take both ends, so the old position is needed before it is overwritten. Assigning
        // st.cur directly moves the position without the extra record that MoveTo would write.
        AddBounds(ToDevice(st.cur));
        AddBounds(ToDevice(p));
        st.cur = p;
        RecordPoint(EMR_LINETO, p);
        return true;
    }
    bool Polyline(const CPoint* pts, int n) override {
        return RecordPoly(EMR_POLYLINE16, EMR_POLYLINE, pts, n);
    }
    bool Polygon(const CPoint* pts, int n) override {
        return RecordPoly(EMR_POLYGON16, EMR_POLYGON, pts, n);
    }
    bool Rectangle(const CRect& r) override {
        CRect d = ToDeviceRect(r);
        // The right and bottom edges lie outside the rectangle while bounds are inclusive, hence
        // the - 1. Blt and the opaque rectangle of ExtTextOut do the same.
        AddBounds({d.left, d.top});
        AddBounds({d.right - 1, d.bottom - 1});
        RecordRect(EMR_RECTANGLE, r);
        return true;
    }
    bool SetPixel(CPoint p, COLORREF c) override {
        AddBounds(ToDevice(p));
        Writer w(m_records, EMR_SETPIXELV);
        w.Point(p);
        w.U32(c & 0xFFFFFF);
        w.Finish();
        ++m_count;
        return true;
    }
    // The bounds are stored in device units but the region itself in logical units; on playback
    // the shadow device's mapping converts it. QRect's right() and bottom() are inclusive already,
    // so they need no adjustment here.
    bool PaintRgn(const QRegion& logical) override {
        QRegion d = RegionToDevice(logical);
        QRect b = d.boundingRect();
        if (!d.isEmpty()) {
            AddBounds({b.left(), b.top()});
            AddBounds({b.right(), b.bottom()});
        }
        Writer w(m_records, EMR_PAINTRGN);
        w.Rect(d.isEmpty() ? CRect{} : CRect{b.left(), b.top(), b.right(), b.bottom()});
        w.U32(RegionBytes(logical));
        WriteRegion(w, logical);
        w.Finish();
        ++m_count;
        return true;
    }
    // Records text with an explicit spacing per UTF-16 unit, taken from dx or measured from the
    // font. A dx array must have at least as many entries as the text has units. With TA_UPDATECP
    // the text starts at the current position, which is then moved by the width, while the record
    // keeps the caller's own point.
    bool ExtTextOut(CPoint at, UINT options, const CRect* rect, const QString& text,
                    const int* dx) override {
        const QFontMetricsF& m = Metrics();
        const double sx = std::fabs(ScaleX());
        std::vector<int32_t> spacing(static_cast<size_t>(text.size()));
        int width = 0;
        if (dx) {
            for (qsizetype i = 0; i < text.size(); ++i) {
                spacing[static_cast<size_t>(i)] = dx[i];
                width += dx[i];
            }
        } else {
            int before = 0;
            for (qsizetype i = 0; i < text.size(); ++i) {
                // Measures growing prefixes and takes differences, so rounding errors do not add
                // up. If two letters advance 7.4 each, the prefixes round to 7 and 15 and the
                // spacings are 7 and 8, keeping the total. Dividing by sx brings device units back
                // to logical ones.
                int after = static_cast<int>(std::lround(m.horizontalAdvance(text.left(i + 1))));
                spacing[static_cast<size_t>(i)] =
                    static_cast<int32_t>(std::lround((after - before) / sx));
                before = after;
            }
            width = static_cast<int>(std::lround(before / sx));
        }
        CPoint ref = (st.align & TA_UPDATECP) ? st.cur : at;
        if (st.align & TA_UPDATECP) {
            // TA_CENTER has both horizontal bits set and TA_RIGHT one of them, so the masked value
            // is compared and not tested as a flag. Right-aligned text moves the position left,
            // left-aligned text moves it right, and centred text leaves it.
            if ((st.align & TA_CENTER) == TA_RIGHT)
                st.cur.x -= width;
            else if ((st.align & TA_CENTER) != TA_CENTER)
                st.cur.x += width;
        }
        // Bounds: the corners of the text's box, aligned and turned as it is drawn.
        CPoint o = ToDevice(ref);
        const double tw = width * sx, ascent = std::round(m.ascent()),
                     height = ascent + std::round(m.descent());
        // hx and vy are the offsets from the reference point to the top left corner of the
        // unrotated text. The vertical flags overlap in the same manner: TA_BASELINE contains the
        // bit of TA_BOTTOM.
        double hx = 0, vy = 0;
        if ((st.align & TA_CENTER) == TA_CENTER)
            hx = -std::floor(tw / 2);
        else if ((st.align & TA_CENTER) == TA_RIGHT)
            hx = -tw;
        if ((st.align & TA_BASELINE) == TA_BASELINE)
            vy = -ascent;
        else if ((st.align & TA_BASELINE) == TA_BOTTOM)
            vy = -height;
        // lfEscapement is in tenths of a degree, counterclockwise, while y grows downward. At 900
        // the angle is 90 degrees, and the corner (tw, 0) turns to (0, -tw), so the text runs
        // upward.
        const double a = st.font->font.lfEscapement / 10.0 * M_PI / 180.0;
        CRect own;
        // The low bit of i picks the right side and the next bit the bottom, which gives the four
        // corners. Their smallest upright rectangle is the text's bounds.
        for (int i = 0; i < 4; ++i) {
            double x = hx + ((i & 1) ? tw : 0), y = vy + ((i & 2) ? height : 0);
            int dx = o.x + static_cast<int>(std::lround(x * std::cos(a) + y * std::sin(a)));
            int dy = o.y + static_cast<int>(std::lround(-x * std::sin(a) + y * std::cos(a)));
            own = i == 0 ? CRect{dx, dy, dx, dy}
                         : CRect{std::min(own.left, dx), std::min(own.top, dy),
                                 std::max(own.right, dx), std::max(own.bottom, dy)};
        }
        if (!text.isEmpty()) {
            AddBounds({own.left, own.top});
            AddBounds({own.right, own.bottom});
        }
        if (rect && (options & ETO_OPAQUE)) {
            CRect d = ToDeviceRect(*rect);
            AddBounds({d.left, d.top});
            AddBounds({d.right - 1, d.bottom - 1});
        }
        std::u16string s = ToUtf16(text);
        Writer w(m_records, EMR_EXTTEXTOUTW);
        w.Rect(text.isEmpty() ? CRect{} : own);
        w.U32(1); // GM_COMPATIBLE
        w.F32(static_cast<float>(caps.widthMM * 100.0 / caps.width));
        w.F32(static_cast<float>(caps.heightMM * 100.0 / caps.height));
        w.Point(at);
        w.U32(static_cast<uint32_t>(s.size()));
        // The offsets of string and spacing are written as 0 and patched when each block begins.
        // The fixed part ends at byte 76, so the string starts there; that is also the least size
        // Text accepts.
        size_t offStringAt = w.Offset();
        w.U32(0);
        w.U32(options);
        w.Rect(rect ? *rect : CRect{});
        size_t offDxAt = w.Offset();
        w.U32(0);
        w.PatchU32(offStringAt, static_cast<uint32_t>(w.Offset()));
        for (char16_t c : s)
            w.U16(c);
        w.Pad();
        w.PatchU32(offDxAt, static_cast<uint32_t>(w.Offset()));
        for (int32_t v : spacing)
            w.I32(v);
        w.Finish();
        ++m_count;
        return true;
    }
    bool Blt(const CRect& dest, const QImage* src, const QRect& srcRect, DWORD rop) override {
        CRect d = ToDeviceRect(dest);
        AddBounds({d.left, d.top});
        AddBounds({d.right - 1, d.bottom - 1});
        std::vector<uint8_t> bmi, bits;
        // Only the used part of the source is stored, so the source origin recorded below is 0, 0.
        if (src)
            WriteDib(src->copy(srcRect), bmi, bits);
        // EMR_BITBLT has no fields for the source size, so the player takes the destination's size
        // for it. When the two differ, the longer EMR_STRETCHBLT, which has those fields, is
        // required.
        const bool stretch =
            src && (dest.Width() != srcRect.width() || dest.Height() != srcRect.height());
        Writer w(m_records, stretch ? EMR_STRETCHBLT : EMR_BITBLT);
        w.Rect({d.left, d.top, d.right - 1, d.bottom - 1});
        w.I32(dest.left);
        w.I32(dest.top);
        w.I32(dest.Width());
        w.I32(dest.Height());
        w.U32(rop);
        w.I32(0);
        w.I32(0);
        const float identity[6] = {1, 0, 0, 1, 0, 0};
        for (float f : identity)
            w.F32(f);
        w.U32(st.bk);
        w.U32(0); // DIB_RGB_COLORS
        // Four fields follow: offset and size of the bitmap header, then offset and size of the
        // pixels. The pixel offset is thus 8 bytes after the first. Without a source all four stay
        // 0, and Blit takes the zero header size to mean a pattern fill.
        size_t offs = w.Offset();
        w.U32(0);
        w.U32(static_cast<uint32_t>(bmi.size()));
        w.U32(0);
        w.U32(static_cast<uint32_t>(bits.size()));
        if (stretch) {
            w.I32(srcRect.width());
            w.I32(srcRect.height());
        }
        if (src) {
            w.PatchU32(offs, static_cast<uint32_t>(w.Offset()));
            w.Bytes(bmi.data(), bmi.size());
            w.PatchU32(offs + 8, static_cast<uint32_t>(w.Offset()));
            w.Bytes(bits.data(), bits.size());
        }
        w.Finish();
        ++m_count;
        return true;
    }

private:
    void Record32(uint32_t type, uint32_t v) {
        Writer w(m_records, type);
        w.U32(v);
        w.Finish();
        ++m_count;
    }
    void RecordPoint(uint32_t type, CPoint p) {
        Writer w(m_records, type);
        w.Point(p);
        w.Finish();
        ++m_count;
    }
    void RecordRect(uint32_t type, const CRect& r) {
        Writer w(m_records, type);
        w.Rect(r);
        w.Finish();
        ++m_count;
    }
    // Writes 16-bit coordinates if each point fits, otherwise 32-bit ones for the whole record: a
    // single x of 40000 makes it the long form. Fewer than two points record nothing and return
    // false. The first loop widens the picture's bounds and the second finds those of this record.
    bool RecordPoly(uint32_t type16, uint32_t type32, const CPoint* pts, int n) {
        if (!pts || n < 2)
            return false;
        bool small = true;
        for (int i = 0; i < n; ++i) {
            AddBounds(ToDevice(pts[i]));
            small = small && pts[i].x >= INT16_MIN && pts[i].x <= INT16_MAX &&
                    pts[i].y >= INT16_MIN && pts[i].y <= INT16_MAX;
        }
        CRect own;
        for (int i = 0; i < n; ++i) {
            CPoint d = ToDevice(pts[i]);
            own = i == 0 ? CRect{d.x, d.y, d.x, d.y}
                         : CRect{std::min(own.left, d.x), std::min(own.top, d.y),
                                 std::max(own.right, d.x), std::max(own.bottom, d.y)};
        }
        Writer w(m_records, small ? type16 : type32);
        w.Rect(own);
        w.U32(static_cast<uint32_t>(n));
        for (int i = 0; i < n; ++i) {
            if (small) {
                w.U16(static_cast<uint16_t>(pts[i].x));
                w.U16(static_cast<uint16_t>(pts[i].y));
            } else {
                w.Point(pts[i]);
            }
        }
        w.Finish();
        ++m_count;
        return true;
    }
    // Takes device units and grows the inclusive bounds. The first point replaces them outright;
    // starting from 0, 0 would pull the origin into pictures drawn elsewhere.
    void AddBounds(CPoint p) {
        if (!m_hasBounds) {
            m_bounds = {p.x, p.y, p.x, p.y};
            m_hasBounds = true;
            return;
        }
        m_bounds.left = std::min(m_bounds.left, p.x);
        m_bounds.top = std::min(m_bounds.top, p.y);
        m_bounds.right = std::max(m_bounds.right, p.x);
        m_bounds.bottom = std::max(m_bounds.bottom, p.y);
    }

    // The object's slot in the handle table, made (with its create record) on first use.
    uint32_t IndexOf(const std::shared_ptr<GdiObj>& o) {
        for (size_t i = 1; i < m_slots.size(); ++i)
            if (m_slots[i] && m_slots[i]->serial == o->serial)
                return static_cast<uint32_t>(i);
        size_t slot = 1;
        while (slot < m_slots.size() && m_slots[slot])
            ++slot;
        if (slot >= m_slots.size())
            m_slots.resize(slot + 1);
        m_slots[slot] = o;
        const uint32_t ih = static_cast<uint32_t>(slot);
        // Select has turned away bitmaps and regions, so what is neither pen nor brush is written
        // as a font.
        if (o->kind == ObjKind::Pen) {
            Writer w(m_records, EMR_CREATEPEN);
            w.U32(ih);
            w.U32(o->pen.lopnStyle);
            w.I32(o->pen.lopnWidth.x);
            w.I32(o->pen.lopnWidth.y);
            w.U32(o->pen.lopnColor & 0xFFFFFF);
            w.Finish();
        } else if (o->kind == ObjKind::Brush) {
            Writer w(m_records, EMR_CREATEBRUSHINDIRECT);
            w.U32(ih);
            w.U32(o->brush.lbStyle);
            w.U32(o->brush.lbColor & 0xFFFFFF);
            w.U32(static_cast<uint32_t>(o->brush.lbHatch));
            w.Finish();
        } else {
            // LOGFONTW (92 bytes) extended to the 320 bytes of a LogFontPanose.
            const LOGFONT& f = o->font;
            Writer w(m_records, EMR_EXTCREATEFONTINDIRECTW);
            w.U32(ih);
            w.I32(f.lfHeight);
            w.I32(f.lfWidth);
            w.I32(f.lfEscapement);
            w.I32(f.lfOrientation);
            w.I32(f.lfWeight);
            for (uint8_t v : {f.lfItalic, f.lfUnderline, f.lfStrikeOut, f.lfCharSet,
                              f.lfOutPrecision, f.lfClipPrecision, f.lfQuality, f.lfPitchAndFamily})
                w.U8(v);
            // At most 31 units are kept so that the 32-unit field ends with a NUL.
            std::u16string face = ToUtf16(Q(f.lfFaceName)).substr(0, 31);
            for (size_t i = 0; i < 32; ++i)
                w.U16(i < face.size() ? face[i] : 0);
            w.Zeros(320 - 92);
            w.Finish();
        }
        ++m_count;
        return ih;
    }
    // Objects no longer selected, here or in a saved state, leave the table.
    void Sweep() {
        for (size_t i = 1; i < m_slots.size(); ++i) {
            if (!m_slots[i])
                continue;
            auto used = [&](const DCState& s) {
                return s.pen == m_slots[i] || s.brush == m_slots[i] || s.font == m_slots[i];
            };
            bool inUse = used(st);
            for (const DCState& s : saved)
                inUse = inUse || used(s);
            if (inUse)
                continue;
            Record32(EMR_DELETEOBJECT, static_cast<uint32_t>(i));
            m_slots[i].reset();
        }
    }

    std::string m_description;
    std::optional<CRect> m_frame;
    std::vector<uint8_t> m_records;
    uint32_t m_count = 0;
    bool m_hasBounds = false;
    CRect m_bounds;
    // Handle table with one entry to begin with, the reserved slot 0. The shared pointers keep the
    // objects alive while a recorded handle still refers to them.
    std::vector<std::shared_ptr<GdiObj>> m_slots = std::vector<std::shared_ptr<GdiObj>>(1);
};

// Stores the reason if the caller wants one and returns false, so a check can report and leave in
// one statement.
bool Fail(std::string* error, const std::string& why) {
    if (error)
        *error = why;
    return false;
}

} // namespace

// ---------------------------------------------------------------- checks

bool ReadEmfRecords(const std::vector<uint8_t>& bytes, std::vector<EmfRecord>& records,
                    std::string* error) {
    records.clear();
    if (bytes.size() < kMinHeaderSize)
        return Fail(error, "too short for a metafile header");
    // Comes before the cast to uint32_t, which would otherwise cut off a larger size.
    if (bytes.size() > kMaxBytes)
        return Fail(error, "too large");
    Reader r{bytes.data(), static_cast<uint32_t>(bytes.size())};
    if (r.U32(0) != EMR_HEADER)
        return Fail(error, "the first record is no header");
    uint32_t headerSize = r.U32(4);
    if (headerSize < kMinHeaderSize || headerSize % 4 || headerSize > bytes.size())
        return Fail(error, "the header's size is wrong");
    if (r.U32(40) != ENHMETA_SIGNATURE)
        return Fail(error, "the signature is missing");
    uint32_t nBytes = r.U32(48), nRecords = r.U32(52);
    if (nBytes < headerSize || nBytes > bytes.size() || nBytes % 4)
        return Fail(error, "nBytes does not match the data");
    uint32_t nDescription = r.U32(60), offDescription = r.U32(64);
    // The comparison with headerSize / 2 comes first so that nDescription * 2 cannot wrap. The
    // temporary Reader ends at the header, so text reaching into the next record is refused.
    if (nDescription && (offDescription < kMinHeaderSize || nDescription > headerSize / 2 ||
                         !Reader{bytes.data(), headerSize}.Has(offDescription, nDescription * 2)))
        return Fail(error, "the description lies outside the header");
    uint32_t at = 0;
    bool ended = false;
    while (at < nBytes) {
        if (ended)
            return Fail(error, "records follow the end-of-file record");
        if (!r.Has(at, 8))
            return Fail(error, "a record is cut off");
        uint32_t type = r.U32(at), size = r.U32(at + 4);
        // A size of at least 8 also guarantees that the walk advances; a size of 0 would repeat
        // the same record forever.
        if (size < 8 || size % 4)
            return Fail(error, "a record's size is not a positive multiple of 4");
        // Compared with the remaining bytes, so at + size cannot overflow and at ends exactly on
        // nBytes.
        if (size > nBytes - at)
            return Fail(error, "a record reaches past the end");
        // Stops as soon as the count is exceeded. Too few records can only be noticed after the
        // walk.
        if (records.size() >= nRecords)
            return Fail(error, "more records than the header counts");
        records.push_back({type, at, size});
        if (type == EMR_EOF) {
            if (size < 20)
                return Fail(error, "the end-of-file record is too short");
            ended = true;
        }
        at += size;
    }
    if (!ended)
        return Fail(error, "the end-of-file record is missing");
    if (records.size() != nRecords)
        return Fail(error, "fewer records than the header counts");
    return true;
}

// Fills h from bytes that pass ReadEmfRecords and leaves it alone when they do not. The check
// guarantees the 88-byte base and the description's range.
bool ParseEmfHeader(const std::vector<uint8_t>& bytes, ENHMETAHEADER& h) {
    std::vector<EmfRecord> records;
    if (!ReadEmfRecords(bytes, records))
        return false;
    Reader r{bytes.data(), static_cast<uint32_t>(bytes.size())};
    h.iType = r.U32(0);
    h.nSize = r.U32(4);
    h.rclBounds = r.Rect(8);
    h.rclFrame = r.Rect(24);
    h.dSignature = r.U32(40);
    h.nVersion = r.U32(44);
    h.nBytes = r.U32(48);
    h.nRecords = r.U32(52);
    h.nHandles = r.U16(56);
    h.sReserved = r.U16(58);
    h.nDescription = r.U32(60);
    h.offDescription = r.U32(64);
    h.nPalEntries = r.U32(68);
    h.szlDevice = {r.I32(72), r.I32(76)};
    h.szlMillimeters = {r.I32(80), r.I32(84)};
    // The extension fields are read through a reader that ends at the header's own size. With an
    // 88-byte header these offsets lie outside it and give 0, where the full reader would return
    // bytes of the next record.
    Reader hr{bytes.data(), h.nSize};
    h.cbPixelFormat = hr.U32(88);
    h.offPixelFormat = hr.U32(92);
    h.bOpenGL = hr.U32(96);
    h.szlMicrometers = {hr.I32(100), hr.I32(104)};
    std::u16string desc;
    for (uint32_t i = 0; i < h.nDescription; ++i)
        desc.push_back(static_cast<char16_t>(r.U16(h.offDescription + 2 * i)));
    // The length is passed along, so the conversion does not stop at a NUL between two parts of
    // the description.
    h.description = S(QString::fromUtf16(desc.data(), static_cast<qsizetype>(desc.size())));
    return true;
}

// ---------------------------------------------------------------- handles

namespace detail {
// The caller owns the returned handle and releases it with DeleteEnhMetaFile.
HENHMETAFILE NewMetaFile(std::vector<uint8_t> bytes) {
    auto* m = new MetaFile;
    m->bytes = std::move(bytes);
    return m;
}
} // namespace detail

CMetaFileDC::~CMetaFileDC() = default;

// Starts a recording. Whatever the object held before is given up first. The file name is only
// remembered here; nothing is written until CloseEnhanced.
BOOL CMetaFileDC::CreateEnhanced(CDC* reference, const std::string& fileName, const CRect* frame,
                                 const std::string& description) {
    DeleteDC();
    Caps caps = reference && reference->m_hAttribDC ? reference->m_hAttribDC->caps : ScreenCaps();
    // Close and ExtTextOut divide by the pixel sizes, and Play needs positive sizes to compute a
    // frame, so a reference that reports zero or less is replaced by the screen.
    if (caps.width <= 0 || caps.height <= 0 || caps.widthMM <= 0 || caps.heightMM <= 0)
        caps = ScreenCaps();
    AdoptDevice(std::make_unique<MetafileDevice>(caps, frame, description));
    m_fileName = fileName;
    return TRUE;
}

HENHMETAFILE CMetaFileDC::CloseEnhanced() {
    // The kind is tested before the cast because m_hDC may be unset or another sort of device, in
    // which case the result is null.
    auto* device = m_hDC && m_hDC->kind == Device::Kind::Metafile
                       ? static_cast<MetafileDevice*>(m_hDC)
                       : nullptr;
    if (!device)
        return nullptr;
    // The bytes must be taken before DeleteDC gives up the device that holds them.
    std::vector<uint8_t> bytes = device->Close();
    DeleteDC();
    if (!m_fileName.empty()) {
        bool written = platform::fs::WriteFile(
            m_fileName,
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        // Cleared whether or not the write worked. A failed write returns null, and since the
        // device is already gone the recording is lost with it.
        m_fileName.clear();
        if (!written)
            return nullptr;
    }
    return NewMetaFile(std::move(bytes));
}

// Copies the caller's bytes and accepts them only if they pass ReadEmfRecords. The handle shares
// nothing with data, which may be freed afterwards.
HENHMETAFILE SetEnhMetaFileBits(UINT size, const uint8_t* data) {
    if (!data || size == 0)
        return nullptr;
    std::vector<uint8_t> bytes(data, data + size);
    std::vector<EmfRecord> records;
    if (!ReadEmfRecords(bytes, records))
        return nullptr;
    // Drops what follows the end the header states at offset 48. The check has ensured that this
    // value is no larger than the data, so the resize can only shorten it.
    bytes.resize(Reader{bytes.data(), static_cast<uint32_t>(bytes.size())}.U32(48));
    return NewMetaFile(std::move(bytes));
}

HENHMETAFILE GetEnhMetaFile(const std::string& path) {
    std::string bytes;
    if (!platform::fs::ReadFile(path, bytes) || bytes.size() > kMaxBytes)
        return nullptr;
    return SetEnhMetaFileBits(static_cast<UINT>(bytes.size()),
                              reinterpret_cast<const uint8_t*>(bytes.data()));
}

// Returns a second handle with its own bytes, to be deleted separately. With a path the bytes are
// written first, and a failed write yields null and no handle.
HENHMETAFILE CopyEnhMetaFile(HENHMETAFILE m, const std::string& path) {
    if (!m)
        return nullptr;
    if (!path.empty() && !platform::fs::WriteFile(
                             path, std::string_view(reinterpret_cast<const char*>(m->bytes.data()),
                                                    m->bytes.size())))
        return nullptr;
    return NewMetaFile(m->bytes);
}

BOOL DeleteEnhMetaFile(HENHMETAFILE m) {
    if (!m)
        return FALSE;
    delete m;
    return TRUE;
}

// Called without a buffer it returns the size needed. A buffer that is too small gets nothing, not
// a part, and the result is 0.
UINT GetEnhMetaFileBits(HENHMETAFILE m, UINT size, uint8_t* buffer) {
    if (!m)
        return 0;
    UINT n = static_cast<UINT>(m->bytes.size());
    if (!buffer)
        return n;
    if (size < n)
        return 0;
    std::memcpy(buffer, m->bytes.data(), n);
    return n;
}

std::vector<uint8_t> GetEnhMetaFileBytes(HENHMETAFILE m) {
    return m ? m->bytes : std::vector<uint8_t>();
}

BOOL GetEnhMetaFileHeader(HENHMETAFILE m, ENHMETAHEADER* header) {
    if (!m || !header)
        return FALSE;
    return ParseEmfHeader(m->bytes, *header) ? TRUE : FALSE;
}

BOOL PlayEnhMetaFile(CDC* dc, HENHMETAFILE m, const CRect* rect) {
    if (!dc || !m || !rect)
        return FALSE;
    return dc->PlayMetaFile(m, *rect);
}

// ---------------------------------------------------------------- playback

namespace detail {

namespace {

// Draws the records onto the target. A shadow device with the reference's
// capabilities follows the metafile's own mapping, so every coordinate reaches the
// target in the reference's device units; the target maps those onto the rectangle.
class Player {
public:
    // Changes the target's state right away, so Play saves that state beforehand. The reader is
    // kept by reference and must outlive the player. A header without usable sizes leaves the
    // screen's capabilities for the shadow.
    Player(CDC& target, const Reader& r, const ENHMETAHEADER& h) : m_t(target), m_r(r) {
        Caps c = ScreenCaps();
        if (h.szlDevice.cx > 0 && h.szlDevice.cy > 0 && h.szlMillimeters.cx > 0 &&
            h.szlMillimeters.cy > 0) {
            c.width = h.szlDevice.cx;
            c.height = h.szlDevice.cy;
            c.widthMM = h.szlMillimeters.cx;
            c.heightMM = h.szlMillimeters.cy;
        }
        m_shadow = MakeInfoDevice(c);
        // At least one slot, so the reserved slot 0 exists even if the header gives 0 handles.
        m_slots.resize(std::max<size_t>(1, h.nHandles));
        Device* d = target.m_hDC;
        // The clip in force before playback. ClipTo keeps the recording's own clip regions inside
        // it.
        if (d->st.hasClip)
            m_base = d->st.clip;
        // A metafile starts from a context's defaults, whatever the target had set.
        m_t.SetTextColor(0);
        m_t.SetBkColor(0xFFFFFF);
        m_t.SetBkMode(OPAQUE);
        m_t.SetTextAlign(TA_LEFT | TA_TOP);
        m_t.SetROP2(R2_COPYPEN);
        m_t.SetPolyFillMode(ALTERNATE);
        // The origin goes through the shadow's mapping, which was just created, so this has to
        // follow m_shadow.
        m_t.MoveTo(P({0, 0}));
    }

    void Run(const std::vector<EmfRecord>& records) {
        // Records are handled strictly in order, since each depends on the state left by those
        // before it. ReadEmfRecords has ensured that an end-of-file record is present and last.
        for (const EmfRecord& rec : records) {
            if (rec.type == EMR_EOF)
                break;
            Do(rec);
        }
    }

private:
    CPoint P(CPoint p) const { return m_shadow->ToDevice(p); }
    // Both corners are mapped and then sorted, because a mapping with a negative scale swaps the
    // edges.
    CRect R(const CRect& r) const {
        CPoint a = P({r.left, r.top}), b = P({r.right, r.bottom});
        CRect d{a.x, a.y, b.x, b.y};
        d.NormalizeRect();
        return d;
    }

    // Pens and fonts are made anew for the target when the metafile's mapping scales them.
    void Realize() {
        Device& s = *m_shadow;
        const double sx = std::fabs(s.ScaleX()), sy = std::fabs(s.ScaleY());
        if (m_realizedPen != s.st.pen->serial || m_penScale != sx) {
            // Works on a copy, leaving the original for later scales. A width of 3 at scale 2
            // becomes 6, and a width of 0 stays 0.
            LOGPEN p = s.st.pen->pen;
            if (sx != 1.0)
                p.lopnWidth.x = static_cast<int>(std::lround(p.lopnWidth.x * sx));
            SelectInto(sx == 1.0 ? s.st.pen : MakePen(p));
            m_realizedPen = s.st.pen->serial;
            m_penScale = sx;
        }
        if (m_realizedBrush != s.st.brush->serial) {
            SelectInto(s.st.brush);
            m_realizedBrush = s.st.brush->serial;
        }
        if (m_realizedFont != s.st.font->serial || m_fontScale != sy) {
            LOGFONT f = s.st.font->font;
            // A negative lfHeight, which gives the character height without internal leading,
            // keeps its sign: -12 at scale 1.5 becomes -18.
            if (sy != 1.0)
                f.lfHeight = static_cast<int>(std::lround(f.lfHeight * sy));
            SelectInto(sy == 1.0 ? s.st.font : MakeFont(f));
            m_realizedFont = s.st.font->serial;
            m_fontScale = sy;
        }
    }
    // A CDC can draw on one device and measure on another. Both must have the same objects, since
    // Text compares spacings with the attribute device's font.
    void SelectInto(const std::shared_ptr<GdiObj>& o) {
        m_t.m_hDC->Select(o);
        if (m_t.m_hAttribDC && m_t.m_hAttribDC != m_t.m_hDC)
            m_t.m_hAttribDC->Select(o);
    }
    // Marks nothing as realized, so the next Realize selects all three again.
    void Forget() { m_realizedPen = m_realizedBrush = m_realizedFont = 0; }

    // Combines a region from the recording with the target's clip by the given mode and sets the
    // result as a copy. A null region is meant for RGN_COPY and returns to the clip the target had
    // before playback, or to none.
    void ClipTo(const QRegion* mfRegion, int mode) {
        Device& d = *m_t.m_hDC;
        QRegion region;
        if (mfRegion) {
            // Device units of the metafile are the target's logical units.
            std::vector<QRect> rects;
            for (const QRect& q : *mfRegion) {
                CRect c{q.left(), q.top(), q.right() + 1, q.bottom() + 1};
                m_t.LPtoDP(&c);
                c.NormalizeRect();
                if (!c.IsRectEmpty())
                    rects.push_back(ToQRect(c));
            }
            region.setRects(rects.data(), static_cast<int>(rects.size()));
        }
        // Without a clip the whole surface stands in, so that the modes that combine have
        // something to work on.
        QRegion current = d.st.hasClip ? d.st.clip : QRegion(d.Surface());
        std::optional<QRegion> next;
        switch (mode) {
        case RGN_COPY:
            if (mfRegion)
                next = m_base ? region.intersected(*m_base) : region;
            else
                next = m_base;
            break;
        case RGN_AND:
            next = current.intersected(region);
            break;
        case RGN_OR:
            next = current.united(region);
            break;
        case RGN_XOR:
            next = current.xored(region);
            break;
        case RGN_DIFF:
            next = current.subtracted(region);
            break;
        default:
            return;
        }
        // RGN_OR and RGN_XOR can add area outside the clip the target came with, so the result is
        // cut back to it. RGN_AND and RGN_DIFF can only shrink the current clip and need no cut.
        if (next && m_base && mode != RGN_AND && mode != RGN_DIFF)
            next = next->intersected(*m_base);
        const QRegion* apply = next ? &*next : nullptr;
        d.ExtSelectClipRgn(apply, RGN_COPY);
        if (m_t.m_hAttribDC && m_t.m_hAttribDC != m_t.m_hDC)
            m_t.m_hAttribDC->ExtSelectClipRgn(apply, RGN_COPY);
    }

    // Reads the count at countAt and the points behind it, already mapped to the target's logical
    // units. A count that does not fit the record gives an empty list. With size 40, countAt 24
    // and 4-byte points, the data starts at 28 and at most (40 - 28) / 4 = 3 points are allowed;
    // dividing avoids an overflow of n * each.
    std::vector<CPoint> Points(uint32_t at, uint32_t size, uint32_t countAt, bool small) const {
        std::vector<CPoint> pts;
        uint32_t n = m_r.U32(at + countAt);
        uint32_t each = small ? 4 : 8;
        uint32_t first = countAt + 4;
        if (first > size || n > (size - first) / each)
            return pts;
        pts.reserve(n);
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t p = at + first + i * each;
            CPoint q = small ? CPoint{m_r.I16(p), m_r.I16(p + 2)} : m_r.Point(p);
            pts.push_back(P(q));
        }
        return pts;
    }

    // Carries out one record. Mapping records go only to the shadow, because the target's mapping
    // is the one Play set up to fit the rectangle. Colours and modes go straight to the target,
    // and object selections wait in the shadow for Realize. A record too short for its fields is
    // skipped and playback goes on.
    void Do(const EmfRecord& rec) {
        const uint32_t at = rec.offset, size = rec.size;
        // ReadEmfRecords promises no more than 8 bytes per record, and a read past the record's
        // end would return bytes of the next one, so each case states the size it needs.
        auto need = [&](uint32_t n) { return size >= n; };
        Device& s = *m_shadow;
        switch (rec.type) {
        case EMR_SETMAPMODE:
            if (need(12))
                s.SetMapMode(m_r.I32(at + 8));
            break;
        case EMR_SETWINDOWORGEX:
            if (need(16))
                s.SetWindowOrg(m_r.Point(at + 8));
            break;
        case EMR_SETVIEWPORTORGEX:
            if (need(16))
                s.SetViewportOrg(m_r.Point(at + 8));
            break;
        case EMR_SETWINDOWEXTEX:
            if (need(16))
                s.SetWindowExt({m_r.I32(at + 8), m_r.I32(at + 12)});
            break;
        case EMR_SETVIEWPORTEXTEX:
            if (need(16))
                s.SetViewportExt({m_r.I32(at + 8), m_r.I32(at + 12)});
            break;
        case EMR_SETBKMODE:
            if (need(12))
                m_t.SetBkMode(m_r.I32(at + 8));
            break;
        case EMR_SETBKCOLOR:
            if (need(12))
                m_t.SetBkColor(m_r.U32(at + 8));
            break;
        case EMR_SETTEXTCOLOR:
            if (need(12))
                m_t.SetTextColor(m_r.U32(at + 8));
            break;
        case EMR_SETTEXTALIGN:
            if (need(12))
                m_t.SetTextAlign(m_r.U32(at + 8));
            break;
        case EMR_SETROP2:
            if (need(12))
                m_t.SetROP2(m_r.I32(at + 8));
            break;
        case EMR_SETPOLYFILLMODE:
            if (need(12))
                m_t.SetPolyFillMode(m_r.I32(at + 8));
            break;
        case EMR_SAVEDC:
            // Both are saved together so that a relative level means the same state in each.
            s.SaveDC();
            m_t.SaveDC();
            break;
        case EMR_RESTOREDC: {
            if (!need(12))
                break;
            int rel = m_r.I32(at + 8);
            // Only the metafile's own saved states: the player's outer one stays.
            if (rel >= 0 || -rel > static_cast<int>(s.saved.size()))
                break;
            s.RestoreDC(rel);
            m_t.RestoreDC(rel);
            // The target is back to the objects realized when the state was saved, which need not
            // be those selected in the shadow then, as a selection may not have been drawn with
            // yet.
            Forget();
            break;
        }
        case EMR_CREATEPEN:
            if (need(28))
                Create(m_r.U32(at + 8), MakePen(LOGPEN{m_r.U32(at + 12),
                                                       {m_r.I32(at + 16), m_r.I32(at + 20)},
                                                       m_r.U32(at + 24) & 0xFFFFFF}));
            break;
        case EMR_CREATEBRUSHINDIRECT: {
            if (!need(24))
                break;
            LOGBRUSH b{m_r.U32(at + 12), m_r.U32(at + 16) & 0xFFFFFF, m_r.U32(at + 20)};
            if (b.lbStyle != BS_SOLID && b.lbStyle != BS_NULL)
                b.lbStyle = BS_SOLID; // patterns show as their colour
            Create(m_r.U32(at + 8), MakeBrush(b));
            break;
        }
        case EMR_EXTCREATEFONTINDIRECTW: {
            if (!need(12 + 92))
                break;
            LOGFONT f;
            uint32_t p = at + 12;
            f.lfHeight = m_r.I32(p);
            f.lfWidth = m_r.I32(p + 4);
            f.lfEscapement = m_r.I32(p + 8);
            f.lfOrientation = m_r.I32(p + 12);
            f.lfWeight = m_r.I32(p + 16);
            f.lfItalic = m_r.U8(p + 20);
            f.lfUnderline = m_r.U8(p + 21);
            f.lfStrikeOut = m_r.U8(p + 22);
            f.lfCharSet = m_r.U8(p + 23);
            f.lfOutPrecision = m_r.U8(p + 24);
            f.lfClipPrecision = m_r.U8(p + 25);
            f.lfQuality = m_r.U8(p + 26);
            f.lfPitchAndFamily = m_r.U8(p + 27);
            std::u16string face;
            for (uint32_t i = 0; i < 32; ++i) {
                char16_t c = static_cast<char16_t>(m_r.U16(p + 28 + 2 * i));
                if (!c)
                    break;
                face.push_back(c);
            }
            f.lfFaceName = S(QString::fromUtf16(face.data(), static_cast<qsizetype>(face.size())));
            Create(m_r.U32(at + 8), MakeFont(f));
            break;
        }
        case EMR_SELECTOBJECT: {
            if (!need(12))
                break;
            uint32_t ih = m_r.U32(at + 8);
            std::shared_ptr<GdiObj> o;
            // The high bit marks a stock object and the rest is its number. Other values index the
            // table; an empty slot or an index beyond it leaves the selection as it was.
            if (ih & ENHMETA_STOCK_OBJECT)
                o = StockShared(static_cast<int>(ih & 0x7FFFFFFF));
            else if (ih < m_slots.size())
                o = m_slots[ih];
            if (o && o->kind != ObjKind::Bitmap && o->kind != ObjKind::Region)
                s.Select(o);
            break;
        }
        case EMR_DELETEOBJECT:
            // Only the table lets go. If the object is still selected, the shadow's state holds
            // its own shared pointer and drawing continues with it.
            if (need(12) && m_r.U32(at + 8) < m_slots.size())
                m_slots[m_r.U32(at + 8)].reset();
            break;
        case EMR_EXTSELECTCLIPRGN: {
            if (!need(16))
                break;
            uint32_t cb = m_r.U32(at + 8);
            int mode = m_r.I32(at + 12);
            if (cb == 0) {
                if (mode == RGN_COPY)
                    ClipTo(nullptr, RGN_COPY);
                break;
            }
            QRegion region;
            // The region starts after 16 bytes of fields. ReadRegion knows only the end of the
            // whole file, so the length is held against this record here.
            if (cb <= size - 16 && ReadRegion(m_r, at + 16, cb, region))
                ClipTo(&region, mode);
            break;
        }
        case EMR_INTERSECTCLIPRECT:
            if (need(24))
                m_t.IntersectClipRect(R(m_r.Rect(at + 8)));
            break;
        case EMR_EXCLUDECLIPRECT:
            if (need(24))
                m_t.ExcludeClipRect(R(m_r.Rect(at + 8)));
            break;
        case EMR_MOVETOEX:
            if (need(16)) {
                CPoint p = m_r.Point(at + 8);
                s.MoveTo(p);
                m_t.MoveTo(P(p));
            }
            break;
        case EMR_LINETO:
            if (need(16)) {
                Realize();
                CPoint p = m_r.Point(at + 8);
                // Only the position is followed; the shadow has nothing to draw on.
                s.st.cur = p;
                m_t.LineTo(P(p));
            }
            break;
        case EMR_POLYLINE16:
        case EMR_POLYLINE:
        case EMR_POLYGON16:
        case EMR_POLYGON: {
            // The count sits at 24, after 8 bytes of type and size and 16 of bounds, so 28 bytes
            // are needed before the points.
            if (!need(28))
                break;
            bool small = rec.type == EMR_POLYLINE16 || rec.type == EMR_POLYGON16;
            std::vector<CPoint> pts = Points(at, size, 24, small);
            if (pts.size() < 2)
                break;
            Realize();
            if (rec.type == EMR_POLYLINE16 || rec.type == EMR_POLYLINE)
                m_t.Polyline(pts.data(), static_cast<int>(pts.size()));
            else
                m_t.Polygon(pts.data(), static_cast<int>(pts.size()));
            break;
        }
        case EMR_RECTANGLE:
            if (need(24)) {
                Realize();
                CRect q = m_r.Rect(at + 8);
                CPoint a = P({q.left, q.top}), b = P({q.right, q.bottom});
                m_t.Rectangle(a.x, a.y, b.x, b.y);
            }
            break;
        case EMR_SETPIXELV:
            if (need(20)) {
                CPoint p = P(m_r.Point(at + 8));
                m_t.SetPixelV(p.x, p.y, m_r.U32(at + 16));
            }
            break;
        case EMR_PAINTRGN: {
            if (!need(28))
                break;
            uint32_t cb = m_r.U32(at + 24);
            QRegion region;
            if (cb > size - 28 || !ReadRegion(m_r, at + 28, cb, region))
                break;
            Realize();
            // The shadow turns the region into the metafile's device units, which are the target's
            // logical units. The fill uses the target's brush, so Realize has to come first.
            m_t.m_hDC->PaintRgn(s.RegionToDevice(region));
            break;
        }
        case EMR_FILLRGN: {
            if (!need(32))
                break;
            uint32_t cb = m_r.U32(at + 24), ih = m_r.U32(at + 28);
            QRegion region;
            if (cb > size - 32 || !ReadRegion(m_r, at + 32, cb, region))
                break;
            std::shared_ptr<GdiObj> brush = (ih & ENHMETA_STOCK_OBJECT)
                                                ? StockShared(static_cast<int>(ih & 0x7FFFFFFF))
                                            : ih < m_slots.size() ? m_slots[ih]
                                                                  : nullptr;
            if (!brush || brush->kind != ObjKind::Brush)
                break;
            Realize();
            // The record names its own brush, which is selected for this fill alone. Putting the
            // former one back keeps m_realizedBrush true; otherwise a later Realize would find
            // nothing to change and draw with the wrong brush.
            auto old = m_t.m_hDC->st.brush;
            m_t.m_hDC->Select(brush);
            m_t.m_hDC->PaintRgn(s.RegionToDevice(region));
            m_t.m_hDC->Select(old);
            break;
        }
        case EMR_EXTTEXTOUTW:
        case EMR_EXTTEXTOUTA:
            Text(rec);
            break;
        case EMR_BITBLT:
        case EMR_STRETCHBLT:
            Blit(rec);
            break;
        default:
            break; // records this layer does not draw (comments, colour adjustments, ...)
        }
    }

    // Slot 0 and indices beyond the header's handle count are ignored. Creating into an occupied
    // slot replaces the object there.
    void Create(uint32_t ih, std::shared_ptr<GdiObj> o) {
        if (ih == 0 || ih >= m_slots.size())
            return;
        m_slots[ih] = std::move(o);
    }

    // Draws a wide or 8-bit string. The offsets in the record count from its start, so at is added
    // to each.
    void Text(const EmfRecord& rec) {
        const uint32_t at = rec.offset, size = rec.size;
        if (size < 76)
            return;
        CPoint ref = m_r.Point(at + 36);
        uint32_t n = m_r.U32(at + 44), offString = m_r.U32(at + 48), options = m_r.U32(at + 52);
        CRect rect = m_r.Rect(at + 56);
        uint32_t offDx = m_r.U32(at + 72);
        const bool wide = rec.type == EMR_EXTTEXTOUTW;
        // The first two tests make the third one sound: n is at most size, which is below 2^31, so
        // doubling it cannot wrap, and size - offString cannot go below zero.
        if (n > size || offString > size || n * (wide ? 2u : 1u) > size - offString)
            return;
        QString text;
        if (wide) {
            std::u16string u;
            for (uint32_t i = 0; i < n; ++i)
                u.push_back(static_cast<char16_t>(m_r.U16(at + offString + 2 * i)));
            text = QString::fromUtf16(u.data(), static_cast<qsizetype>(u.size()));
        } else {
            text = QString::fromLatin1(reinterpret_cast<const char*>(m_r.p + at + offString),
                                       static_cast<qsizetype>(n));
        }
        Realize();
        const double sx = std::fabs(m_shadow->ScaleX());
        std::vector<int> dx;
        // The spacing is optional. It is dropped if it is absent, does not fit the record, or if
        // the decoded text has another length than n, as entries and characters would no longer
        // match; a leading byte order mark is consumed by the conversion, for example.
        if (offDx && offDx <= size && n <= (size - offDx) / 4 &&
            text.size() == static_cast<qsizetype>(n)) {
            // Scaled to the metafile's device units like the coordinates: a spacing of 7 at scale
            // 2 becomes 14.
            for (uint32_t i = 0; i < n; ++i)
                dx.push_back(static_cast<int>(std::lround(m_r.I32(at + offDx + 4 * i) * sx)));
            // Spacing that is the font's own is left to the font, which draws the run as one.
            const Device& a = m_t.m_hAttribDC ? *m_t.m_hAttribDC : *m_t.m_hDC;
            bool natural = true;
            int before = 0;
            for (uint32_t i = 0; i < n && natural; ++i) {
                // Measured over growing prefixes, the way the recorder derives spacing, so text
                // recorded without dx can match here. The first difference ends the loop and the
                // recorded spacing is kept.
                int after = a.ExtentLogical(text.left(static_cast<qsizetype>(i) + 1)).cx;
                natural = dx[i] == after - before;
                before = after;
            }
            if (natural)
                dx.clear();
        }
        CRect r = R(rect);
        // Records hold a rectangle even when none was given, so it is passed on only if an option
        // uses it and it is not null.
        bool useRect = (options & (ETO_OPAQUE | ETO_CLIPPED)) && !rect.IsRectNull();
        CPoint p = P(ref);
        m_t.m_hDC->ExtTextOut(p, options, useRect ? &r : nullptr, text,
                              dx.empty() ? nullptr : dx.data());
    }

    // Draws a bitmap record, or a pattern fill when it has no bitmap. Both types share the first
    // 100 bytes; EMR_STRETCHBLT adds the source's width and height at 100 and 104.
    void Blit(const EmfRecord& rec) {
        const uint32_t at = rec.offset, size = rec.size;
        const bool stretch = rec.type == EMR_STRETCHBLT;
        if (size < (stretch ? 108u : 100u))
            return;
        CRect dest{m_r.I32(at + 24), m_r.I32(at + 28), 0, 0};
        dest.right = dest.left + m_r.I32(at + 32);
        dest.bottom = dest.top + m_r.I32(at + 36);
        DWORD rop = m_r.U32(at + 40);
        int xs = m_r.I32(at + 44), ys = m_r.I32(at + 48);
        uint32_t offBmi = m_r.U32(at + 84), cbBmi = m_r.U32(at + 88), offBits = m_r.U32(at + 92),
                 cbBits = m_r.U32(at + 96);
        CPoint a = P({dest.left, dest.top}), b = P({dest.right, dest.bottom});
        CRect d{a.x, a.y, b.x, b.y};
        d.NormalizeRect();
        // Needed before either branch, since raster operations may use the brush.
        Realize();
        if (cbBmi == 0) {
            m_t.PatBlt(d.left, d.top, d.Width(), d.Height(), rop);
            return;
        }
        // The bitmap's offsets count from the record's start, and this reader covers just the
        // record. ReadDib can therefore use them directly, and its range checks also keep it
        // inside the record.
        Reader rr{m_r.p + at, size};
        QImage image;
        if (!ReadDib(rr, offBmi, cbBmi, offBits, cbBits, image))
            return;
        int ws = stretch ? m_r.I32(at + 100) : dest.Width(),
            hs = stretch ? m_r.I32(at + 104) : dest.Height();
        QRect src(xs, ys, std::abs(ws), std::abs(hs));
        // The recorded source may reach beyond the bitmap, so it is cut to the pixels that exist;
        // if none remain, nothing is drawn.
        src = src.intersected(image.rect());
        if (src.isEmpty())
            return;
        m_t.m_hDC->Blt(d, &image, src, rop);
    }

    CDC& m_t;
    const Reader& m_r;
    std::unique_ptr<Device> m_shadow;
    std::vector<std::shared_ptr<GdiObj>> m_slots;
    std::optional<QRegion> m_base;
    // Serials of the shadow objects last brought to the target; 0 means none, which is how Forget
    // forces a new selection.
    uint64_t m_realizedPen = 0, m_realizedBrush = 0, m_realizedFont = 0;
    double m_penScale = 0, m_fontScale = 0;
};

} // namespace

// Draws the metafile into rect, given in the target's logical units. Bytes that fail the checks
// give false with the target untouched. An empty picture or destination counts as success, with
// nothing drawn.
bool Play(CDC& target, const std::vector<uint8_t>& bytes, const CRect& rect) {
    std::vector<EmfRecord> records;
    ENHMETAHEADER h;
    if (!ReadEmfRecords(bytes, records) || !ParseEmfHeader(bytes, h))
        return false;
    // The picture's frame in the reference's pixels is what the rectangle receives.
    const double umX = h.szlMicrometers.cx > 0 ? h.szlMicrometers.cx : h.szlMillimeters.cx * 1000.0;
    const double umY = h.szlMicrometers.cy > 0 ? h.szlMicrometers.cy : h.szlMillimeters.cy * 1000.0;
    CRect src;
    if (umX > 0 && umY > 0 && h.szlDevice.cx > 0 && h.szlDevice.cy > 0) {
        // A frame value in hundredths of a millimetre times 10 is micrometres. 2540 on a device
        // 1920 pixels and 508000 micrometres wide gives 25400 * 1920 / 508000 = 96 pixels.
        auto px = [](int v, int device, double um) {
            return static_cast<int>(std::lround(v * 10.0 * device / um));
        };
        src = {px(h.rclFrame.left, h.szlDevice.cx, umX), px(h.rclFrame.top, h.szlDevice.cy, umY),
               px(h.rclFrame.right, h.szlDevice.cx, umX),
               px(h.rclFrame.bottom, h.szlDevice.cy, umY)};
    }
    if (src.IsRectEmpty())
        src = {h.rclBounds.left, h.rclBounds.top, h.rclBounds.right + 1, h.rclBounds.bottom + 1};
    if (src.IsRectEmpty())
        return true; // nothing drawn
    CRect dest = rect;
    // Must precede the mapping changes below, as rect is meant in the caller's mapping.
    target.LPtoDP(&dest);
    if (dest.Width() == 0 || dest.Height() == 0)
        return true;

    Reader r{bytes.data(), static_cast<uint32_t>(bytes.size())};
    int level = target.SaveDC();
    // The mode comes first, since GDI lets window and viewport extents be set freely only in the
    // isotropic and anisotropic modes. Window src onto viewport dest then does all the scaling,
    // including a mirrored destination with a negative width or height.
    target.SetMapMode(MM_ANISOTROPIC);
    target.SetWindowOrg(src.left, src.top);
    target.SetWindowExt(src.Width(), src.Height());
    target.SetViewportOrg(dest.left, dest.top);
    target.SetViewportExt(dest.Width(), dest.Height());
    {
        Player player(target, r, h);
        player.Run(records);
    }
    // Restoring by the saved level also discards states the recording saved and did not restore,
    // and undoes the defaults the player set.
    target.RestoreDC(level);
    return true;
}

} // namespace detail

} // namespace platform::gdi
