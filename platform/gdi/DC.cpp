// CDC: the device-context object the drawing code uses. State goes to both devices,
// output to the output device, measurements come from the attribute device.
#include "platform/gdi/Internal.h"
#include "platform/gdi/PainterDC.h"

#include <QFontInfo>
#include <QPainter>

#include <cmath>
#include <strings.h>

namespace platform::gdi {

using namespace detail;

namespace {

bool EqualsNoCase(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}
// The length test comes first, so the pointer arithmetic cannot step back before the start of a
// string shorter than the tail. Case is ignored: "Report.PDF" ends with ".pdf".
bool EndsWithNoCase(const std::string& a, const char* tail) {
    size_t n = std::strlen(tail);
    return a.size() >= n && strcasecmp(a.c_str() + a.size() - n, tail) == 0;
}

} // namespace

CDC::CDC() = default;
CDC::~CDC() = default;

// Makes one device serve as both output and attribute device and takes ownership of it. Raw
// pointers are taken before the move, while the unique_ptr still holds the device. Devices adopted
// earlier stay in m_owned until DeleteDC or Detach removes them.
void CDC::AdoptDevice(std::unique_ptr<Device> device) {
    m_hDC = m_hAttribDC = device.get();
    m_owned.push_back(std::move(device));
}

// Points both roles at a device without adding it to m_owned, so its lifetime stays with the
// caller. A null handle is refused and leaves the present devices in place.
BOOL CDC::Attach(HDC dc) {
    if (!dc)
        return FALSE;
    m_hDC = m_hAttribDC = dc;
    return TRUE;
}

// Hands the output device back to the caller. If this object owned it, ownership is released
// first, so neither a later DeleteDC nor the destructor destroys it. A separate attribute device
// is just forgotten here, and stays in m_owned if it was adopted.
HDC CDC::Detach() {
    HDC dc = m_hDC;
    for (auto it = m_owned.begin(); it != m_owned.end(); ++it)
        if (it->get() == dc) {
            it->release();
            m_owned.erase(it);
            break;
        }
    m_hDC = m_hAttribDC = nullptr;
    return dc;
}

// Replaces the attribute role alone and takes no ownership. From here on the two pointers may
// differ, which is why the state setters below have to update two devices.
void CDC::SetAttribDC(HDC dc) {
    m_hAttribDC = dc;
}
void CDC::SetOutputDC(HDC dc) {
    m_hDC = dc;
}
// Clears the pointer without destroying the device. Queries then fall back to the output device
// through Either.
void CDC::ReleaseAttribDC() {
    m_hAttribDC = nullptr;
}
void CDC::ReleaseOutputDC() {
    m_hDC = nullptr;
}

BOOL CDC::CreateCompatibleDC(CDC* dc) {
    // Capabilities come from the attribute device, since that is the one measurements are taken
    // from. Without a source context or attribute device, the screen's are used.
    Caps caps = dc && dc->m_hAttribDC ? dc->m_hAttribDC->caps : ScreenCaps();
    // A metafile has no raster surface to be compatible with, so the memory device is modelled on
    // the screen instead.
    if (caps.technology == DT_METAFILE)
        caps = ScreenCaps();
    // A memory device holds pixels whatever it was modelled on, so even printer capabilities are
    // relabelled as a raster display.
    caps.technology = DT_RASDISPLAY;
    AdoptDevice(MakeMemoryDevice(caps));
    return TRUE;
}

// Picks the device by testing in order: the driver "DISPLAY" gives an information device on the
// screen, then a device called "PDF" or an output name ending in ".pdf" gives a PDF device, and
// the rest goes to a printer. If the device cannot be made, the result is FALSE and the current
// devices are untouched.
BOOL CDC::CreateDC(const std::string& driver, const std::string& device, const std::string& output,
                   const std::vector<uint8_t>* devMode) {
    std::unique_ptr<Device> d;
    if (EqualsNoCase(driver, "DISPLAY"))
        d = MakeInfoDevice(ScreenCaps());
    else if (EqualsNoCase(device, "PDF") || EndsWithNoCase(output, ".pdf"))
        d = MakePdfDevice(output, devMode);
    else
        d = MakePrinterDevice(device, devMode);
    if (!d)
        return FALSE;
    AdoptDevice(std::move(d));
    return TRUE;
}

// Both pointers are cleared before the owned devices are destroyed, so they are not left dangling.
// A device that was merely attached is let go but not deleted. Returns FALSE when there is neither
// an output device nor an owned one.
BOOL CDC::DeleteDC() {
    if (!m_hDC && m_owned.empty())
        return FALSE;
    m_hDC = m_hAttribDC = nullptr;
    m_owned.clear();
    return TRUE;
}

// Document and page calls go to the output device alone, and -1 reports that there is none. The
// attribute device has no part in a print job.
int CDC::StartDoc(const std::string& name) {
    return m_hDC ? m_hDC->StartDoc(name) : -1;
}
int CDC::StartPage() {
    return m_hDC ? m_hDC->StartPage() : -1;
}
int CDC::EndPage() {
    return m_hDC ? m_hDC->EndPage() : -1;
}
int CDC::EndDoc() {
    return m_hDC ? m_hDC->EndDoc() : -1;
}
int CDC::AbortDoc() {
    return m_hDC ? m_hDC->AbortDoc() : -1;
}

// ---------------------------------------------------------------- state

#define BOTH(call)                                                                                 \
    do {                                                                                           \
        if (m_hDC)                                                                                 \
            m_hDC->call;                                                                           \
        if (m_hAttribDC && m_hAttribDC != m_hDC)                                                   \
            m_hAttribDC->call;                                                                     \
    } while (0)

namespace {
// Gives the first device, or the second when the first is null. Callers choose the preference by
// argument order: setters and drawing code pass the output device first, measuring code passes the
// attribute device first. The result is null when both are.
Device* Either(HDC out, HDC attrib) {
    return out ? out : attrib;
}
} // namespace

// Saves on both devices so that their stacks grow together. When they differ, the level returned
// is the output device's, because it is written last.
int CDC::SaveDC() {
    int level = 0;
    if (m_hAttribDC && m_hAttribDC != m_hDC)
        level = m_hAttribDC->SaveDC();
    if (m_hDC)
        level = m_hDC->SaveDC();
    return level;
}

BOOL CDC::RestoreDC(int n) {
    bool ok = true;
    if (m_hAttribDC && m_hAttribDC != m_hDC)
        ok = m_hAttribDC->RestoreDC(n);
    // The call stands to the left of && on purpose: the output device must be restored even when
    // the attribute device has already failed, or the two would drift apart.
    if (m_hDC)
        ok = m_hDC->RestoreDC(n) && ok;
    return ok ? TRUE : FALSE;
}

// The old mode is read before BOTH runs, as the call overwrites it. Zero means there was no
// device.
int CDC::SetMapMode(int mode) {
    Device* d = Either(m_hDC, m_hAttribDC);
    if (!d)
        return 0;
    int old = d->st.mapMode;
    BOTH(SetMapMode(mode));
    return old;
}
int CDC::GetMapMode() const {
    Device* d = Either(m_hAttribDC, m_hDC);
    return d ? d->st.mapMode : 0;
}

CPoint CDC::SetWindowOrg(int x, int y) {
    Device* d = Either(m_hDC, m_hAttribDC);
    if (!d)
        return {};
    CPoint old = d->st.winOrg;
    BOTH(SetWindowOrg(CPoint{x, y}));
    return old;
}
// The new origin is built from the attribute device's value and then written to both, so any
// difference between the two devices ends here. The previous origin is returned, not the new one.
CPoint CDC::OffsetWindowOrg(int dx, int dy) {
    CPoint o = GetWindowOrg();
    return SetWindowOrg(o.x + dx, o.y + dy);
}
CPoint CDC::GetWindowOrg() const {
    Device* d = Either(m_hAttribDC, m_hDC);
    return d ? d->st.winOrg : CPoint{};
}
CSize CDC::SetWindowExt(int cx, int cy) {
    CSize old = GetWindowExt();
    BOTH(SetWindowExt(CSize{cx, cy}));
    return old;
}
// Asks Extents for the values instead of reading a state field. The call fills window and viewport
// extents together, and the viewport half is dropped here; GetViewportExt does the reverse.
CSize CDC::GetWindowExt() const {
    Device* d = Either(m_hAttribDC, m_hDC);
    if (!d)
        return {};
    CSize w, v;
    d->Extents(w, v);
    return w;
}
CPoint CDC::SetViewportOrg(int x, int y) {
    Device* d = Either(m_hDC, m_hAttribDC);
    if (!d)
        return {};
    CPoint old = d->st.vpOrg;
    BOTH(SetViewportOrg(CPoint{x, y}));
    return old;
}
CPoint CDC::OffsetViewportOrg(int dx, int dy) {
    CPoint o = GetViewportOrg();
    return SetViewportOrg(o.x + dx, o.y + dy);
}
CPoint CDC::GetViewportOrg() const {
    Device* d = Either(m_hAttribDC, m_hDC);
    return d ? d->st.vpOrg : CPoint{};
}
CSize CDC::SetViewportExt(int cx, int cy) {
    CSize old = GetViewportExt();
    BOTH(SetViewportExt(CSize{cx, cy}));
    return old;
}
CSize CDC::GetViewportExt() const {
    Device* d = Either(m_hAttribDC, m_hDC);
    if (!d)
        return {};
    CSize w, v;
    d->Extents(w, v);
    return v;
}

// Converts in place through the attribute device, so the result follows its mapping even when
// output goes elsewhere. A null array or a missing device leaves the points unchanged.
void CDC::LPtoDP(CPoint* points, int count) const {
    Device* d = Either(m_hAttribDC, m_hDC);
    if (!d || !points)
        return;
    for (int i = 0; i < count; ++i)
        points[i] = d->ToDevice(points[i]);
}
// Converts the two corners as separate points and does not normalise. With a y axis that runs
// upwards, top and bottom can therefore come out in swapped order.
void CDC::LPtoDP(CRect* r) const {
    if (!r)
        return;
    CPoint p[2] = {{r->left, r->top}, {r->right, r->bottom}};
    LPtoDP(p, 2);
    *r = {p[0].x, p[0].y, p[1].x, p[1].y};
}
void CDC::DPtoLP(CPoint* points, int count) const {
    Device* d = Either(m_hAttribDC, m_hDC);
    if (!d || !points)
        return;
    for (int i = 0; i < count; ++i)
        points[i] = d->ToLogical(points[i]);
}
void CDC::DPtoLP(CRect* r) const {
    if (!r)
        return;
    CPoint p[2] = {{r->left, r->top}, {r->right, r->bottom}};
    DPtoLP(p, 2);
    *r = {p[0].x, p[0].y, p[1].x, p[1].y};
}
// A size has no position, so only the scale is applied and the origins are ignored. The sign is
// dropped and halves round up: with a vertical scale of -0.5, a cy of 5 gives -2.5, then 2.5, then
// 3.
void CDC::LPtoDP(CSize* s) const {
    Device* d = Either(m_hAttribDC, m_hDC);
    if (!d || !s)
        return;
    *s = {static_cast<int>(std::lround(std::fabs(s->cx * d->ScaleX()))),
          static_cast<int>(std::lround(std::fabs(s->cy * d->ScaleY())))};
}
// The inverse of the size conversion above: it divides by the scale, again without origins and
// with a positive result. Because both directions round, a round trip may not return the starting
// value.
void CDC::DPtoLP(CSize* s) const {
    Device* d = Either(m_hAttribDC, m_hDC);
    if (!d || !s)
        return;
    *s = {static_cast<int>(std::lround(std::fabs(s->cx / d->ScaleX()))),
          static_cast<int>(std::lround(std::fabs(s->cy / d->ScaleY())))};
}

int CDC::GetDeviceCaps(int index) const {
    Device* d = Either(m_hAttribDC, m_hDC);
    if (!d)
        return 0;
    return CapsValue(d->caps, index);
}

// ---------------------------------------------------------------- objects

HGDIOBJ CDC::Select(HGDIOBJ object) {
    std::shared_ptr<GdiObj> o = SharedOf(object);
    Device* d = Either(m_hDC, m_hAttribDC);
    if (!o || !d)
        return nullptr;
    // Holds a reference to the outgoing object, which the device would otherwise drop on
    // selection, possibly destroying it before its handle is returned.
    std::shared_ptr<GdiObj> keep;
    switch (o->kind) {
    case ObjKind::Pen:
        keep = d->st.pen;
        break;
    case ObjKind::Brush:
        keep = d->st.brush;
        break;
    case ObjKind::Font:
        keep = d->st.font;
        break;
    case ObjKind::Bitmap:
        if (d->kind != Device::Kind::Memory)
            return nullptr;
        keep = d->bitmap;
        break;
    case ObjKind::Region:
        return nullptr;
    }
    HGDIOBJ old = keep.get();
    // A bitmap is the drawing surface of one memory device, so it goes to that device alone. Pens,
    // brushes and fonts are state and go to both.
    if (o->kind == ObjKind::Bitmap)
        d->Select(o);
    else
        BOTH(Select(o));
    // Parks the displaced object so that the returned handle outlives this call. There is one slot
    // per kind: displacing another pen frees the slot's hold on the earlier one, so an old handle
    // should be selected back or dropped before long.
    d->deselected[static_cast<int>(o->kind)] = std::move(keep);
    return old;
}

// Regions take a different road from other objects: selecting one replaces the clip region.
HGDIOBJ CDC::SelectObject(HGDIOBJ object) {
    if (object && object->kind == ObjKind::Region) {
        std::shared_ptr<GdiObj> o = SharedOf(object);
        if (!o)
            return nullptr;
        BOTH(ExtSelectClipRgn(&o->region, RGN_COPY));
        // For a region the return value is the clip complexity code cast to a handle, not an
        // object. It must not be dereferenced or selected back.
        return reinterpret_cast<HGDIOBJ>(
            static_cast<uintptr_t>(Either(m_hDC, m_hAttribDC)->ClipKind()));
    }
    return Select(object);
}

CPen* CDC::SelectObject(CPen* pen) {
    return pen ? CPen::FromHandle(Select(pen->m_hObject)) : nullptr;
}
CBrush* CDC::SelectObject(CBrush* brush) {
    return brush ? CBrush::FromHandle(Select(brush->m_hObject)) : nullptr;
}
CFont* CDC::SelectObject(CFont* font) {
    return font ? CFont::FromHandle(Select(font->m_hObject)) : nullptr;
}
CBitmap* CDC::SelectObject(CBitmap* bitmap) {
    return bitmap ? CBitmap::FromHandle(Select(bitmap->m_hObject)) : nullptr;
}
CGdiObject* CDC::SelectStockObject(int index) {
    return CGdiObject::FromHandle(Select(GetStockObject(index)));
}

CPen* CDC::GetCurrentPen() const {
    Device* d = Either(m_hDC, m_hAttribDC);
    return d ? CPen::FromHandle(d->st.pen.get()) : nullptr;
}
CBrush* CDC::GetCurrentBrush() const {
    Device* d = Either(m_hDC, m_hAttribDC);
    return d ? CBrush::FromHandle(d->st.brush.get()) : nullptr;
}
CFont* CDC::GetCurrentFont() const {
    Device* d = Either(m_hDC, m_hAttribDC);
    return d ? CFont::FromHandle(d->st.font.get()) : nullptr;
}
// Just memory devices carry a bitmap, so other kinds give null, matching the test in Select.
CBitmap* CDC::GetCurrentBitmap() const {
    Device* d = Either(m_hDC, m_hAttribDC);
    return d && d->kind == Device::Kind::Memory ? CBitmap::FromHandle(d->bitmap.get()) : nullptr;
}

// Generates a setter and getter pair for one field of the device state. The setter writes to both
// devices and returns the output device's old value; the getter prefers the attribute device.
// Without a device both return a zero value. Name must also be the name of the Device method,
// because BOTH calls it.
#define STATE_SETTER(Type, Name, field, Getter)                                                    \
    Type CDC::Name(Type v) {                                                                       \
        Device* d = Either(m_hDC, m_hAttribDC);                                                    \
        if (!d)                                                                                    \
            return Type{};                                                                         \
        Type old = static_cast<Type>(d->st.field);                                                 \
        BOTH(Name(v));                                                                             \
        return old;                                                                                \
    }                                                                                              \
    Type CDC::Getter() const {                                                                     \
        Device* d = Either(m_hAttribDC, m_hDC);                                                    \
        return d ? static_cast<Type>(d->st.field) : Type{};                                        \
    }

STATE_SETTER(COLORREF, SetTextColor, text, GetTextColor)
STATE_SETTER(COLORREF, SetBkColor, bk, GetBkColor)
STATE_SETTER(int, SetBkMode, bkMode, GetBkMode)
STATE_SETTER(UINT, SetTextAlign, align, GetTextAlign)
STATE_SETTER(int, SetROP2, rop2, GetROP2)
STATE_SETTER(int, SetPolyFillMode, polyFill, GetPolyFillMode)

// ---------------------------------------------------------------- clipping

int CDC::SelectClipRgn(CRgn* region) {
    return SelectClipRgn(region, RGN_COPY);
}

// Combines the region with the clip of both devices and reports the output device's result. An
// absent region is accepted with RGN_COPY alone, since the other modes need something to combine
// with.
int CDC::SelectClipRgn(CRgn* region, int mode) {
    if (!m_hDC)
        return ERROR;
    const QRegion* r = region && region->m_hObject ? &region->m_hObject->region : nullptr;
    if (!r && mode != RGN_COPY)
        return ERROR;
    int kind = m_hDC->ExtSelectClipRgn(r, mode);
    if (m_hAttribDC && m_hAttribDC != m_hDC)
        m_hAttribDC->ExtSelectClipRgn(r, mode);
    return kind;
}

int CDC::IntersectClipRect(int l, int t, int r, int b) {
    if (!m_hDC)
        return ERROR;
    int kind = m_hDC->IntersectClipRect({l, t, r, b});
    if (m_hAttribDC && m_hAttribDC != m_hDC)
        m_hAttribDC->IntersectClipRect({l, t, r, b});
    return kind;
}

int CDC::ExcludeClipRect(int l, int t, int r, int b) {
    if (!m_hDC)
        return ERROR;
    int kind = m_hDC->ExcludeClipRect({l, t, r, b});
    if (m_hAttribDC && m_hAttribDC != m_hDC)
        m_hAttribDC->ExcludeClipRect({l, t, r, b});
    return kind;
}

int CDC::GetClipBox(CRect* rect) const {
    Device* d = Either(m_hDC, m_hAttribDC);
    if (!d || !rect)
        return ERROR;
    // The clip is kept in device coordinates. When none is set, the whole surface counts as the
    // clip.
    QRect b = d->st.hasClip ? d->st.clip.boundingRect() : d->Surface();
    if (b.isEmpty()) {
        *rect = {};
        return NULLREGION;
    }
    // QRect's right() and bottom() name the last pixel inside, while CRect's edges lie one past
    // it. For a surface 100 wide, right() is 99, and adding 1 restores the edge at 100 before
    // conversion to logical units.
    CPoint a = d->ToLogical({b.left(), b.top()}), c = d->ToLogical({b.right() + 1, b.bottom() + 1});
    *rect = {a.x, a.y, c.x, c.y};
    return d->ClipKind();
}

// Converts the point to device coordinates first, because both the clip region and the surface are
// expressed in them.
BOOL CDC::PtVisible(int x, int y) const {
    Device* d = Either(m_hDC, m_hAttribDC);
    if (!d)
        return FALSE;
    CPoint p = d->ToDevice({x, y});
    QPoint q(p.x, p.y);
    return (d->st.hasClip ? d->st.clip.contains(q) : d->Surface().contains(q)) ? TRUE : FALSE;
}

// ---------------------------------------------------------------- output

CPoint CDC::MoveTo(int x, int y) {
    Device* d = Either(m_hDC, m_hAttribDC);
    if (!d)
        return {};
    CPoint old = d->st.cur;
    BOTH(MoveTo(CPoint{x, y}));
    return old;
}

BOOL CDC::LineTo(int x, int y) {
    if (!m_hDC)
        return FALSE;
    bool ok = m_hDC->LineTo({x, y});
    // The line is drawn once, on the output device. The attribute device just has its current
    // position moved along, since GetCurrentPosition reads from there first.
    if (m_hAttribDC && m_hAttribDC != m_hDC)
        m_hAttribDC->st.cur = {x, y};
    return ok;
}

CPoint CDC::GetCurrentPosition() const {
    Device* d = Either(m_hAttribDC, m_hDC);
    return d ? d->st.cur : CPoint{};
}

BOOL CDC::Polyline(const CPoint* points, int count) {
    return m_hDC && m_hDC->Polyline(points, count);
}
BOOL CDC::Polygon(const CPoint* points, int count) {
    return m_hDC && m_hDC->Polygon(points, count);
}
BOOL CDC::Rectangle(int l, int t, int r, int b) {
    return m_hDC && m_hDC->Rectangle({l, t, r, b});
}

COLORREF CDC::SetPixel(int x, int y, COLORREF c) {
    if (!m_hDC || !m_hDC->SetPixel({x, y}, c))
        return 0xFFFFFFFF;
    // The mask drops the top byte, so a successful result is at most 0xFFFFFF and cannot be
    // mistaken for the failure value 0xFFFFFFFF.
    return c & 0xFFFFFF;
}
BOOL CDC::SetPixelV(int x, int y, COLORREF c) {
    return m_hDC && m_hDC->SetPixel({x, y}, c);
}
COLORREF CDC::GetPixel(int x, int y) const {
    return m_hDC ? m_hDC->GetPixel({x, y}) : 0xFFFFFFFF;
}

void CDC::FillRect(const CRect& rect, CBrush* brush) {
    if (!m_hDC || !brush || !brush->m_hObject)
        return;
    auto b = SharedOf(brush->m_hObject);
    if (!b)
        return;
    // The brush is swapped on the output device directly, not through Select, so the attribute
    // device and the slot for displaced objects are not disturbed. The shared pointer keeps the
    // old brush alive until it is put back.
    auto old = m_hDC->st.brush;
    m_hDC->Select(b);
    CRect r = rect;
    r.NormalizeRect();
    m_hDC->Blt(r, nullptr, {}, PATCOPY);
    m_hDC->Select(old);
}

// Fills by setting the background colour and asking for an opaque text rectangle, so neither pen
// nor brush is involved. The background colour stays changed afterwards; callers that care must
// save it, as DrawEdge does.
void CDC::FillSolidRect(const CRect& rect, COLORREF colour) {
    SetBkColor(colour);
    ExtTextOut(rect.left, rect.top, ETO_OPAQUE, &rect, std::string());
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF colour) {
    CRect r{x, y, x + cx, y + cy};
    // Negative sizes are allowed: x = 10 with cx = -4 gives edges 10 and 6, which are swapped to 6
    // and 10.
    r.NormalizeRect();
    FillSolidRect(r, colour);
}

// Draws a border one logical unit thick, inside the rectangle, as up to four brush fills. The
// height and width tests keep the strips from overlapping: a height of 1 needs just the top strip,
// a height of 2 has no room for sides, and a width of 1 needs one side. A 4 by 3 frame fills 4 + 4
// + 1 + 1 = 10 cells, leaving 2 inside.
void CDC::FrameRect(const CRect& rect, CBrush* brush) {
    if (!m_hDC || !brush || !brush->m_hObject)
        return;
    auto b = SharedOf(brush->m_hObject);
    if (!b)
        return;
    CRect r = rect;
    r.NormalizeRect();
    if (r.IsRectEmpty())
        return;
    auto old = m_hDC->st.brush;
    m_hDC->Select(b);
    m_hDC->Blt({r.left, r.top, r.right, r.top + 1}, nullptr, {}, PATCOPY);
    if (r.Height() > 1)
        m_hDC->Blt({r.left, r.bottom - 1, r.right, r.bottom}, nullptr, {}, PATCOPY);
    if (r.Height() > 2) {
        m_hDC->Blt({r.left, r.top + 1, r.left + 1, r.bottom - 1}, nullptr, {}, PATCOPY);
        if (r.Width() > 1)
            m_hDC->Blt({r.right - 1, r.top + 1, r.right, r.bottom - 1}, nullptr, {}, PATCOPY);
    }
    m_hDC->Select(old);
}

// Inverts what is already on the device, so a second call with the same rectangle restores it.
void CDC::InvertRect(const CRect& rect) {
    CRect r = rect;
    r.NormalizeRect();
    if (m_hDC)
        m_hDC->Blt(r, nullptr, {}, DSTINVERT);
}

void CDC::Draw3dRect(const CRect& r, COLORREF tl, COLORREF br) {
    Draw3dRect(r.left, r.top, r.Width(), r.Height(), tl, br);
}

// The order and lengths decide the corners. For 10 by 5, the top strip is 9 wide and the left one
// 4 high, so the top right and bottom left corners belong to the br colour, whose strips run the
// full 5 and 10. The background colour is left at br.
void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF tl, COLORREF br) {
    if (cx <= 0 || cy <= 0)
        return;
    FillSolidRect(x, y, cx - 1, 1, tl);
    FillSolidRect(x, y, 1, cy - 1, tl);
    FillSolidRect(x + cx - 1, y, 1, cy, br);
    FillSolidRect(x, y + cy - 1, cx, 1, br);
}

BOOL CDC::DrawEdge(CRect* rect, UINT edge, UINT flags) {
    if (!rect || !m_hDC)
        return FALSE;
    // FillSolidRect changes the background colour, so it is saved here and put back before
    // returning.
    COLORREF oldBk = GetBkColor();
    CRect r = *rect;
    // Paints one ring on the flagged sides of r, then shrinks r on those same sides. A second ring
    // therefore lands just inside the first, and an unflagged side keeps its edge. Bottom and
    // right are painted last and so own the corners they share with top and left.
    auto ring = [&](COLORREF tl, COLORREF br) {
        if (r.IsRectEmpty())
            return;
        if (flags & BF_TOP)
            FillSolidRect(r.left, r.top, r.Width(), 1, tl);
        if (flags & BF_LEFT)
            FillSolidRect(r.left, r.top, 1, r.Height(), tl);
        if (flags & BF_BOTTOM)
            FillSolidRect(r.left, r.bottom - 1, r.Width(), 1, br);
        if (flags & BF_RIGHT)
            FillSolidRect(r.right - 1, r.top, 1, r.Height(), br);
        if (flags & BF_LEFT)
            ++r.left;
        if (flags & BF_TOP)
            ++r.top;
        if (flags & BF_RIGHT)
            --r.right;
        if (flags & BF_BOTTOM)
            --r.bottom;
    };
    // Outer ring first, then inner, as each works on what the previous one left of r. Within a
    // pair the raised flag wins if both are set.
    if (edge & BDR_RAISEDOUTER)
        ring(GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_3DDKSHADOW));
    else if (edge & BDR_SUNKENOUTER)
        ring(GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    if (edge & BDR_RAISEDINNER)
        ring(GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
    else if (edge & BDR_SUNKENINNER)
        ring(GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT));
    if ((flags & BF_MIDDLE) && !r.IsRectEmpty())
        FillSolidRect(r, GetSysColor(COLOR_BTNFACE));
    SetBkColor(oldBk);
    // With BF_ADJUST the caller gets back the area inside the rings. Two full rings turn {0, 0,
    // 20, 20} into {2, 2, 18, 18}.
    if (flags & BF_ADJUST)
        *rect = r;
    return TRUE;
}

void CDC::DrawFocusRect(const CRect& rect) {
    if (!m_hDC)
        return;
    SaveDC();
    // R2_NOT inverts the pixels under the pen, so drawing the same focus rectangle again removes
    // it. The null brush leaves the interior alone.
    SetROP2(R2_NOT);
    SelectStockObject(NULL_BRUSH);
    CPen dots(PS_ALTERNATE, 1, 0);
    SelectObject(&dots);
    Rectangle(rect);
    // Undoes the raster operation, brush and pen in one step, while the local pen still exists.
    RestoreDC(-1);
}

BOOL CDC::PaintRgn(CRgn* region) {
    if (!m_hDC || !region || !region->m_hObject)
        return FALSE;
    return m_hDC->PaintRgn(region->m_hObject->region);
}

BOOL CDC::FillRgn(CRgn* region, CBrush* brush) {
    if (!m_hDC || !region || !region->m_hObject || !brush || !brush->m_hObject)
        return FALSE;
    auto b = SharedOf(brush->m_hObject);
    if (!b)
        return FALSE;
    auto old = m_hDC->st.brush;
    m_hDC->Select(b);
    bool ok = m_hDC->PaintRgn(region->m_hObject->region);
    m_hDC->Select(old);
    return ok;
}

// With a source this is a stretch whose two sizes are equal; without one, the operation can use
// just the brush and the destination.
BOOL CDC::BitBlt(int x, int y, int w, int h, CDC* source, int xs, int ys, DWORD rop) {
    if (!source)
        return PatBlt(x, y, w, h, rop);
    return StretchBlt(x, y, w, h, source, xs, ys, w, h, rop);
}

BOOL CDC::StretchBlt(int x, int y, int w, int h, CDC* source, int xs, int ys, int ws, int hs,
                     DWORD rop) {
    if (!m_hDC)
        return FALSE;
    if (!source)
        return PatBlt(x, y, w, h, rop);
    if (!source->m_hDC)
        return FALSE;
    const QImage* image = source->m_hDC->SourceImage();
    if (!image)
        return FALSE;
    // Source coordinates are logical units of the source context and are converted with its own
    // mapping, since they index pixels of its image. The destination stays logical for Blt.
    CRect s = source->m_hDC->ToDeviceRect({xs, ys, xs + ws, ys + hs});
    CRect d{x, y, x + w, y + h};
    d.NormalizeRect();
    return m_hDC->Blt(d, image, ToQRect(s), rop);
}

BOOL CDC::PatBlt(int x, int y, int w, int h, DWORD rop) {
    if (!m_hDC)
        return FALSE;
    CRect d{x, y, x + w, y + h};
    d.NormalizeRect();
    return m_hDC->Blt(d, nullptr, {}, rop);
}

// ---------------------------------------------------------------- text

BOOL CDC::TextOut(int x, int y, const std::string& text) {
    return ExtTextOut(x, y, 0, nullptr, text, nullptr);
}

BOOL CDC::ExtTextOut(int x, int y, UINT options, const CRect* rect, const std::string& text,
                     const int* dx) {
    if (!m_hDC)
        return FALSE;
    QString t = Q(text);
    CPoint before = m_hDC->st.cur;
    bool ok = m_hDC->ExtTextOut({x, y}, options, rect, t, dx);
    // Text output can move the current position, as under TA_UPDATECP. When it did, the new
    // position is copied to the attribute device so that both agree.
    if (m_hAttribDC && m_hAttribDC != m_hDC && m_hDC->st.cur != before)
        m_hAttribDC->st.cur = m_hDC->st.cur;
    return ok;
}

CSize CDC::GetTextExtent(const std::string& text) const {
    Device* d = Either(m_hAttribDC, m_hDC);
    return d ? d->ExtentLogical(Q(text)) : CSize{};
}
CSize CDC::GetOutputTextExtent(const std::string& text) const {
    Device* d = Either(m_hDC, m_hAttribDC);
    return d ? d->ExtentLogical(Q(text)) : CSize{};
}
BOOL CDC::GetTextMetrics(TEXTMETRIC* m) const {
    Device* d = Either(m_hAttribDC, m_hDC);
    if (!d || !m)
        return FALSE;
    *m = d->TextMetricsLogical();
    return TRUE;
}
BOOL CDC::GetOutputTextMetrics(TEXTMETRIC* m) const {
    Device* d = Either(m_hDC, m_hAttribDC);
    if (!d || !m)
        return FALSE;
    *m = d->TextMetricsLogical();
    return TRUE;
}

namespace {

// Text shortened with "..." to fit a width, as DrawText's ellipsis flags do.
QString Ellipsize(const Device& d, const QString& text, int width, UINT format) {
    auto fits = [&](const QString& s) { return d.ExtentLogical(s).cx <= width; };
    if (fits(text))
        return text;
    const QString dots = QStringLiteral("...");
    if (format & DT_PATH_ELLIPSIS) {
        qsizetype slash = std::max(text.lastIndexOf('\\'), text.lastIndexOf('/'));
        if (slash > 0) {
            // The tail keeps its slash and the head loses characters from its end.
            // "C:\docs\file.txt" can become "C:\d...\file.txt". If the head is used up, the dots
            // and tail are themselves shortened at the end.
            QString head = text.left(slash), tail = text.mid(slash);
            while (!head.isEmpty() && !fits(head + dots + tail))
                head.chop(1);
            if (!head.isEmpty())
                return head + dots + tail;
            return Ellipsize(d, dots + tail, width, DT_END_ELLIPSIS);
        }
    }
    if (format & DT_WORD_ELLIPSIS) {
        QString s = text;
        // Drops whole words from the end until the rest and the dots fit: "one two three" becomes
        // "one two...", then "one...". When no space is left past the first character, the
        // character search below takes over.
        while (true) {
            qsizetype space = s.lastIndexOf(' ');
            if (space <= 0)
                break;
            s = s.left(space);
            if (fits(s + dots))
                return s + dots;
        }
    }
    // The longest start that leaves room for the dots.
    qsizetype lo = 0, hi = text.size();
    while (lo < hi) {
        // Rounding up matters: with lo = 3 and hi = 4, rounding down would give 3 again and lo =
        // mid would loop for ever.
        qsizetype mid = (lo + hi + 1) / 2;
        if (fits(text.left(mid) + dots))
            lo = mid;
        else
            hi = mid - 1;
    }
    return text.left(lo) + dots;
}

} // namespace

// Works in stages: strip the mnemonic marks, split into lines, shorten them, measure, then either
// report the size or draw. Layout uses the attribute device, so DT_CALCRECT works without an
// output device. Returns the text height, or 0 when nothing could be done.
int CDC::DrawText(const std::string& text, CRect* rect, UINT format) {
    Device* a = Either(m_hAttribDC, m_hDC);
    if (!rect || !a)
        return 0;
    QString t = Q(text);
    // The mnemonic prefix: "&x" underlines x, "&&" is one "&".
    qsizetype prefix = -1;
    if (!(format & DT_NOPREFIX)) {
        QString out;
        for (qsizetype i = 0; i < t.size(); ++i) {
            if (t[i] == '&' && i + 1 < t.size()) {
                if (t[i + 1] == '&') {
                    out += '&';
                    ++i;
                } else {
                    // Records where the marked character will stand in the stripped text: "Save
                    // &As" becomes "Save As" with prefix 5. A later mark replaces an earlier one,
                    // and a lone "&" at the very end is dropped.
                    prefix = out.size();
                }
                continue;
            }
            if (t[i] != '&')
                out += t[i];
        }
        t = out;
    }
    if (format & DT_EXPANDTABS)
        t.replace('\t', QStringLiteral("        "));

    const int width = std::abs(rect->Width());
    const TEXTMETRIC tm = a->TextMetricsLogical();
    const int lineHeight = tm.tmHeight;
    // The sign that turns "further down the page" into logical units. Every vertical step below is
    // multiplied by it, so layout also works in mapping modes whose y axis points up.
    const int down = a->ScaleY() < 0 ? -1 : 1; // logical y grows downwards on the device

    std::vector<QString> lines;
    if (format & DT_SINGLELINE) {
        QString s = t;
        s.remove('\r');
        s.replace('\n', ' ');
        lines.push_back(s);
    } else {
        QString s = t;
        s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        s.remove('\r');
        for (const QString& para : s.split('\n')) {
            if (!(format & DT_WORDBREAK)) {
                lines.push_back(para);
                continue;
            }
            QString line;
            bool any = false;
            for (const QString& word : para.split(' ')) {
                // Greedy wrapping: a word joins the line while the result still fits. The any flag
                // separates "no word yet" from an empty line, so the first word is accepted
                // whatever its width, and a word wider than the rectangle gets a line of its own
                // instead of an empty one before it.
                QString candidate = any ? line + ' ' + word : word;
                if (any && a->ExtentLogical(candidate).cx > width) {
                    lines.push_back(line);
                    line = word;
                } else {
                    line = candidate;
                }
                any = true;
            }
            lines.push_back(line);
        }
    }
    if (format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS))
        for (QString& l : lines)
            l = Ellipsize(*a, l, width, format);

    int widest = 0;
    std::vector<int> widths;
    for (const QString& l : lines) {
        widths.push_back(a->ExtentLogical(l).cx);
        widest = std::max(widest, widths.back());
    }
    const int total = static_cast<int>(lines.size()) * lineHeight;
    // Measuring mode changes the rectangle and returns before anything is drawn. Two lines of
    // height 16 put bottom 32 units below top, or -32 where the y axis points up.
    if (format & DT_CALCRECT) {
        rect->right =
            rect->left +
            ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE) ? std::max(widest, 0) : widest);
        rect->bottom = rect->top + down * total;
        return total;
    }
    if (!m_hDC)
        return 0;

    int top = rect->top;
    if (format & DT_SINGLELINE) {
        // Vertical placement applies to single lines only. In a room of 40 with a line height of
        // 16, centring moves the text (40 - 16) / 2 = 12 down.
        int room = std::abs(rect->Height());
        if (format & DT_VCENTER)
            top = rect->top + down * ((room - lineHeight) / 2);
        else if (format & DT_BOTTOM)
            top = rect->bottom - down * lineHeight;
    }
    // The positions computed below are top left corners, so the caller's alignment is set aside
    // until the loop ends.
    UINT oldAlign = SetTextAlign(TA_LEFT | TA_TOP);
    CRect clip = *rect;
    for (size_t i = 0; i < lines.size(); ++i) {
        int x = rect->left;
        if (format & DT_CENTER)
            x += (width - widths[i]) / 2;
        else if (format & DT_RIGHT)
            x += width - widths[i];
        int y = top + down * static_cast<int>(i) * lineHeight;
        ExtTextOut(x, y, (format & DT_NOCLIP) ? 0 : ETO_CLIPPED, &clip, S(lines[i]));
        // The mark is looked up in the first line alone; an index beyond that line draws no
        // underline.
        if (i == 0 && prefix >= 0 && prefix < lines[0].size()) {
            int x0 = x + a->ExtentLogical(lines[0].left(prefix)).cx;
            int x1 = x0 + a->ExtentLogical(lines[0].mid(prefix, 1)).cx;
            int yu = y + down * (tm.tmAscent + 1);
            // The underline is drawn with MoveTo and LineTo, which would leave the current
            // position changed, so it is saved here and restored after the old pen is back.
            CPoint cur = GetCurrentPosition();
            CPen pen(PS_SOLID, 0, GetTextColor());
            CPen* oldPen = SelectObject(&pen);
            MoveTo(x0, yu);
            LineTo(x1, yu);
            SelectObject(oldPen);
            MoveTo(cur);
        }
    }
    SetTextAlign(oldAlign);
    // The returned height runs from the rectangle's top to the bottom of the text. The centring
    // example above gives 12 + 16 = 28.
    if ((format & DT_SINGLELINE) && (format & (DT_VCENTER | DT_BOTTOM)))
        return std::abs(top - rect->top) + lineHeight;
    return total;
}

BOOL CDC::PlayMetaFile(HENHMETAFILE metafile, const CRect& rect) {
    if (!metafile || !m_hDC)
        return FALSE;
    return Play(*this, metafile->bytes, rect) ? TRUE : FALSE;
}

// ---------------------------------------------------------------- memory and info contexts

BOOL CMemoryDC::Create(CDC* compatible, int width, int height) {
    // Lets go of devices from an earlier Create first, so repeated calls do not pile up in
    // m_owned.
    DeleteDC();
    if (!CreateCompatibleDC(compatible))
        return FALSE;
    // Sizes below 1 are raised to 1, so a zero or negative request still asks for a bitmap that
    // can be drawn on.
    if (!m_bitmap.CreateCompatibleBitmap(compatible, std::max(1, width), std::max(1, height)))
        return FALSE;
    SelectObject(&m_bitmap);
    return TRUE;
}

BOOL CMemoryDC::Resize(int width, int height) {
    if (!m_hDC || width <= 0 || height <= 0)
        return FALSE;
    CSize now = GetSize();
    if (now.cx == width && now.cy == height)
        return TRUE;
    // Copies the image object because the bitmap is about to be recreated. QImage shares its
    // pixels between copies, so this is cheap and keeps the old contents alive.
    QImage old = *m_bitmap.m_hObject->image;
    if (!m_bitmap.CreateCompatibleBitmap(this, width, height))
        return FALSE;
    {
        // Source mode replaces pixels, alpha included, instead of blending. The old picture stays
        // at the top left and is cropped if the new size is smaller. The inner block ends the
        // painter before the bitmap is selected.
        QPainter p(m_bitmap.m_hObject->image.get());
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(QPoint(0, 0), old);
    }
    SelectObject(&m_bitmap);
    return TRUE;
}

CSize CMemoryDC::GetSize() const {
    return m_bitmap.GetSize();
}

CScreenInfoDC::CScreenInfoDC() {
    AdoptDevice(MakeInfoDevice(ScreenCaps()));
}

// ---------------------------------------------------------------- bridge

BOOL AttachPainter(CDC& dc, QPainter* painter, int width, int height) {
    // The new device is made before the old ones are dropped, so a failure leaves the context as
    // it was.
    auto device = MakePainterDevice(painter, width, height);
    if (!device)
        return FALSE;
    dc.DeleteDC();
    dc.AdoptDevice(std::move(device));
    return TRUE;
}

LOGFONT LogFontOf(const QFont& font) {
    LOGFONT f;
    // QFontInfo reports the family actually in use, which can differ from the one requested when a
    // substitute was chosen.
    f.lfFaceName = S(QFontInfo(font).family());
    // pixelSize() is -1 for a font set in points, and then the size is converted at 96 dots per
    // inch: 12 points give 12 * 96 / 72 = 16 pixels.
    int px = font.pixelSize() > 0 ? font.pixelSize()
                                  : static_cast<int>(std::lround(font.pointSizeF() * 96.0 / 72.0));
    // A negative height asks for character height rather than cell height. At least 1 is used,
    // because 0 would mean a default size.
    f.lfHeight = -std::max(1, px);
    f.lfWeight = font.weight();
    f.lfItalic = font.italic() ? 1 : 0;
    f.lfUnderline = font.underline() ? 1 : 0;
    f.lfStrikeOut = font.strikeOut() ? 1 : 0;
    return f;
}

// Destroys a device the caller owns, such as an owned one released by Detach. A handle still held
// in a CDC's m_owned must not be passed, or it would be deleted twice.
BOOL DeleteDC(HDC dc) {
    if (!dc)
        return FALSE;
    delete dc;
    return TRUE;
}

} // namespace platform::gdi
