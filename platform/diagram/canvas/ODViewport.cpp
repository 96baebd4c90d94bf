/*
 * Shows a diagram model in a scrolled, zoomed window and turns positions on that window back into
 * model coordinates. The mode, zoom, scroll position and ruler inset are put into a device context
 * by OnPrepareDC. Remap applies it to a private screen context, which the point conversions, hit
 * tests, grid and rulers then read, so a change to any of these values needs a Remap before the
 * next conversion or paint. Painting goes from page to components in logical units, then to
 * handles and rulers in pixels. Mouse and key input and commands are offered to the controller
 * first, and model changes come back through hooks as a redraw.
 */
#include "platform/diagram/canvas/ODViewport.h"

#include "platform/diagram/canvas/ODController.h"

#include "platform/crt/Format.h"
#include "platform/fs/FileSystem.h"
#include "platform/gdi/EnhMetaFile.h"
#include "platform/ui/PaintDC.h"

#include <algorithm>
#include <cmath>

namespace platform::diagram {

using namespace platform::gdi;
using platform::ui::CWnd;

// Lengths in different units are compared by way of millimetres, so a ratio of two results
// converts one unit to the other: a point is 25.4 / 72, about 0.353 mm. A value outside the
// enumeration counts as millimetres.
double MillimetresPerUnit(ODUnit unit) {
    switch (unit) {
    case ODUnit::Inches:
        return 25.4;
    case ODUnit::Feet:
        return 304.8;
    case ODUnit::Yards:
        return 914.4;
    case ODUnit::Miles:
        return 1609344.0;
    case ODUnit::Millimetres:
        return 1.0;
    case ODUnit::Centimetres:
        return 10.0;
    case ODUnit::Metres:
        return 1000.0;
    case ODUnit::Kilometres:
        return 1000000.0;
    case ODUnit::Points:
        return 25.4 / 72.0;
    }
    return 1.0;
}

// The component itself is asked first, then its parents upwards, so the nearest setting wins and a
// group can style all that is below it. Null means that nobody on the way up has the property, and
// the caller needs its own default.
CODProperty* FindInheritedProperty(const CODComponent& c, int32_t id) {
    for (const CODComponent* at = &c; at; at = at->GetParent())
        if (CODProperty* p = at->GetProperty(id))
            return p;
    return nullptr;
}

namespace {

// Millimetres in one logical unit of a mapping mode.
double LogicalMillimetres(int mode) {
    switch (mode) {
    case MM_LOMETRIC:
        return 0.1;
    case MM_HIMETRIC:
        return 0.01;
    case MM_LOENGLISH:
        return 0.254;
    case MM_HIENGLISH:
        return 0.0254;
    case MM_TWIPS:
        return 25.4 / 1440.0;
    default:
        // MM_TEXT and the two scalable modes have no physical unit of their own, so a unit counts
        // as one pixel of a 96 dpi screen, about 0.265 mm.
        return 25.4 / 96.0;
    }
}

// One shared object per property type, made at first use and kept until the program ends. Its
// address stays the same, so the GDI cache, which is keyed by address, holds a single entry for
// it.
template <class T> const T& KitDefault() {
    static const CODRef<T> value = MakeOD<T>();
    return *value;
}

// Scratch for the points of one shape, kept per thread so drawing allocates nothing.
thread_local std::vector<CPoint> t_points;

} // namespace

// The shared cell m_self holds this viewport's address, and the model's hooks keep only a weak
// pointer to the cell. Both scale measures start equal, which makes the scale factor 1. The
// closing Remap creates the mapping context, so conversions work before there is a window.
CODViewport::CODViewport() : m_self(std::make_shared<CODViewport*>(this)) {
    m_fill.transparent = 1;
    m_scale[0] = {1.0f, ODUnit::Centimetres};
    m_scale[1] = {1.0f, ODUnit::Centimetres};
    Remap();
}

CODViewport::~CODViewport() {
    // The model may be gone already (a document goes before its views); its hooks hold
    // only a weak reference to this viewport, which now answers null.
    *m_self = nullptr;
    if (m_ownsController)
        delete m_controller;
}

BOOL CODViewport::CreateCanvas(CWnd* parent, const CRect& rect, UINT id) {
    DWORD style = platform::ui::WS_CHILD | platform::ui::WS_VISIBLE;
    if (m_scrollBars)
        style |= platform::ui::WS_HSCROLL | platform::ui::WS_VSCROLL;
    return CreateEx(0, "ODCanvas", "", style, rect, parent, id);
}

// May be called with null to detach the view. The controller is told in either case, and is
// created here if there is none yet.
void CODViewport::SetModel(CODModel* model) {
    m_model = model;
    // The entries hold references to property objects and image bytes of the previous model;
    // clearing lets them go.
    m_gdiCache.clear();
    if (model) {
        // Observe the model: a load (update flag 3) and every command redraw the canvas.
        std::weak_ptr<CODViewport*> self = m_self;
        // The handler already installed is captured and called first, so several observers of one
        // model can be chained.
        auto previous = model->onUpdate;
        model->onUpdate = [self, previous](uint32_t flag) {
            if (previous)
                previous(flag);
            if (auto s = self.lock(); s && *s)
                (*s)->ModelChanged();
        };
        auto previousChange = model->GetUndoList().onChange;
        model->GetUndoList().onChange = [self, previousChange] {
            if (previousChange)
                previousChange();
            if (auto s = self.lock(); s && *s)
                (*s)->ModelChanged();
        };
    }
    if (GetController())
        m_controller->OnModelChanged();
    Redraw();
}

// Uses m_controller directly, not GetController: a model change alone is no reason to create a
// controller.
void CODViewport::ModelChanged() {
    if (m_controller)
        m_controller->OnModelChanged();
    Redraw();
}

// Creates the controller on first need, so one set earlier through SetController is used instead
// of the default one.
CODController* CODViewport::GetController() {
    if (!m_controller)
        CreateController();
    return m_controller;
}

void CODViewport::CreateController() {
    SetController(new CODController(this), true);
}

// An owned controller is deleted when another takes its place. Passing the current one again keeps
// it and changes only who owns it.
void CODViewport::SetController(CODController* controller, bool owned) {
    if (m_ownsController && m_controller != controller)
        delete m_controller;
    m_controller = controller;
    m_ownsController = owned;
}

void CODViewport::OnInitialUpdate() {
    if (m_model) {
        SetVirtualOrigin(m_model->GetOrigin());
        const ODPoint extent = m_model->GetExtent();
        SetVirtualSize({extent.x, extent.y});
        // The view opens with the page's top-left corner at the top left of the canvas. This has
        // to stand before Remap, which takes the window origin from m_scroll.
        m_scroll = m_model->GetOrigin();
    }
    Remap();
    Redraw();
}

// The real length that one logical unit stands for. The drawing scale counts only while the rulers
// are shown: MM_LOMETRIC gives 0.1 mm, and with a scale of 1 cm to 1 m it gives 10 mm.
ODMeasure CODViewport::GetLogicalUnitMeasure() const {
    double mm = LogicalMillimetres(m_mapMode);
    if (m_rulers)
        mm *= GetScaleFactor();
    return {static_cast<float>(mm), ODUnit::Millimetres};
}

// How many times larger the second measure is than the first: 1 cm to 1 m is 1000 / 10 = 100. A
// first measure of zero or less gives 1, which avoids the division.
double CODViewport::GetScaleFactor() const {
    const double first = m_scale[0].value * MillimetresPerUnit(m_scale[0].unit);
    const double second = m_scale[1].value * MillimetresPerUnit(m_scale[1].unit);
    return first > 0 ? second / first : 1.0;
}

void CODViewport::SetMagnification(int percentX, int percentY) {
    m_zoomX = std::clamp(percentX, 5, 3200);
    m_zoomY = std::clamp(percentY, 5, 3200);
    Remap();
    Redraw();
}

// Finds the largest whole percentage at which the area fits the canvas beside the rulers. It sets
// 100 % first and measures the area through the real mapping, so no screen resolution has to be
// assumed. Empty or reversed areas count as one unit wide or high.
void CODViewport::ZoomToRect(const ODRect& area) {
    CRect client;
    GetClientRect(&client);
    const int inset = m_rulers ? kRulerSize : 0;
    const int w = std::max(1, client.Width() - inset), h = std::max(1, client.Height() - inset);
    const int aw = std::max(1, area.right - area.left), ah = std::max(1, area.bottom - area.top);
    // Pixels per logical unit at 100 %, from the mapping itself.
    m_zoomX = m_zoomY = 100;
    Remap();
    const double px = std::abs(ModelToDevice({aw * 10, 0}).x - ModelToDevice({0, 0}).x) / 10.0;
    const double py = std::abs(ModelToDevice({0, ah * 10}).y - ModelToDevice({0, 0}).y) / 10.0;
    // px and py are the area's full size in pixels at 100 %, measured over ten times the length to
    // keep a tenth of a pixel. With 800 by 600 pixels free and an area of 400 by 400, the ratios
    // are 200 and 150, and the smaller one, 150, shows all of it.
    const double zx = px > 0 ? 100.0 * w / px : 100.0, zy = py > 0 ? 100.0 * h / py : 100.0;
    const int zoom = static_cast<int>(std::floor(std::min(zx, zy)));
    m_zoomX = m_zoomY = std::clamp(zoom, 5, 3200);
    m_scroll = {area.left, area.top};
    Remap();
    Redraw();
}

void CODViewport::ZoomToFit() {
    ZoomToRect({m_virtualOrigin.x, m_virtualOrigin.y, m_virtualOrigin.x + m_virtualSize.cx,
                m_virtualOrigin.y + m_virtualSize.cy});
}

// Takes the position as given; the scroll bar handlers limit it to the page before they call this.
// Remap also moves the scroll bar thumbs to the new place.
void CODViewport::SetScrollPosition(ODPoint topLeft) {
    m_scroll = topLeft;
    Remap();
    Redraw();
}

// The grid distances in logical units: half a centimetre in MM_LOMETRIC is 5 / 0.1 = 50. With
// rulers on, the distances are real lengths at the drawing scale, as in GetLogicalUnitMeasure.
CSize CODViewport::GetGridStep() const {
    const double unitMm = LogicalMillimetres(m_mapMode) * (m_rulers ? GetScaleFactor() : 1.0);
    auto step = [&](float value, ODUnit unit) {
        const double v = value * MillimetresPerUnit(unit) / unitMm;
        // At least 1, because SnapToGrid divides by the step and the loops of DrawGrid advance by
        // it.
        return std::max(1, static_cast<int>(std::lround(v)));
    };
    return {step(m_grid.horizontalValue, m_grid.horizontalUnit),
            step(m_grid.verticalValue, m_grid.verticalUnit)};
}

// Grid points are counted from the page's origin, not from zero, so they fall on the lines that
// DrawGrid draws. With origin 0 and step 50, 130 is 2.6 steps, rounds to 3 and becomes 150.
ODPoint CODViewport::SnapToGrid(ODPoint p) const {
    const CSize s = GetGridStep();
    auto snap = [](int v, int origin, int step) {
        const double k = std::round(double(v - origin) / step);
        return origin + static_cast<int>(k) * step;
    };
    return {snap(p.x, m_virtualOrigin.x, s.cx), snap(p.y, m_virtualOrigin.y, s.cy)};
}

// Brings the private context in line with the current mode, zoom, scroll position and ruler inset.
// It goes back to plain pixels first so that nothing of the previous mapping remains, and then
// uses the same OnPrepareDC as painting, which keeps hit tests and drawing in agreement.
void CODViewport::Remap() {
    if (!m_map)
        m_map = std::make_unique<CScreenInfoDC>();
    m_map->SetMapMode(MM_TEXT);
    m_map->SetWindowOrg(0, 0);
    m_map->SetViewportOrg(0, 0);
    OnPrepareDC(m_map.get());
    if (m_hWnd)
        UpdateScrollBars();
}

// Sets up any context for drawing in logical units: the screen buffer, the paint context or the
// private one. Only the modes with a fixed unit are magnified; MM_TEXT and the two scalable modes
// are taken as they are.
void CODViewport::OnPrepareDC(CDC* dc) {
    const bool plain = m_zoomX == 100 && m_zoomY == 100;
    if (plain || m_mapMode == MM_TEXT || m_mapMode == MM_ISOTROPIC || m_mapMode == MM_ANISOTROPIC) {
        dc->SetMapMode(m_mapMode);
    } else {
        // The mode's own extents, magnified: the same axes and units.
        dc->SetMapMode(m_mapMode);
        // Extents can be changed only in a scalable mode, so the fixed mode's own are read first
        // and put back scaled after the switch to MM_ANISOTROPIC. At 200 % the window extent grows
        // by 100 and the viewport extent by 200, so each unit covers twice the pixels.
        const CSize w = dc->GetWindowExt(), v = dc->GetViewportExt();
        dc->SetMapMode(MM_ANISOTROPIC);
        dc->SetWindowExt(w.cx * 100, w.cy * 100);
        dc->SetViewportExt(v.cx * m_zoomX, v.cy * m_zoomY);
    }
    // Model y grows downwards, while y grows upwards in the metric and English modes. Model y is
    // therefore negated on its way to the context in every mode but MM_TEXT, and the drawing code
    // below does the same with its factor s.
    const bool yUp = m_mapMode != MM_TEXT;
    dc->SetWindowOrg(m_scroll.x, yUp ? -m_scroll.y : m_scroll.y);
    const int inset = m_rulers ? kRulerSize : 0;
    // The scroll position lands on the first pixel right of and below the rulers, not underneath
    // them.
    dc->SetViewportOrg(inset, inset);
}

// Depends on the last Remap, not on the context being painted. The result is in client pixels, so
// it may be drawn only where no mapping is set.
CPoint CODViewport::ModelToDevice(ODPoint p) const {
    CPoint d{p.x, m_mapMode != MM_TEXT ? -p.y : p.y};
    m_map->LPtoDP(&d);
    return d;
}

ODPoint CODViewport::DeviceToModel(CPoint p) const {
    m_map->DPtoLP(&p);
    return {p.x, m_mapMode != MM_TEXT ? -p.y : p.y};
}

// The difference of two converted points cancels the scroll position and the ruler inset, leaving
// a pure length.
int CODViewport::DeviceToModelLength(int pixels) const {
    return std::abs(DeviceToModel({pixels, 0}).x - DeviceToModel({0, 0}).x);
}

// Ranges and positions are model coordinates, so a thumb position can be used as a scroll position
// without conversion. The range ends at the page's far edge, so the page can be scrolled until
// that edge reaches the top left.
void CODViewport::UpdateScrollBars() {
    if (!m_scrollBars)
        return;
    SetScrollRange(platform::ui::SB_HORZ, m_virtualOrigin.x, m_virtualOrigin.x + m_virtualSize.cx,
                   FALSE);
    SetScrollRange(platform::ui::SB_VERT, m_virtualOrigin.y, m_virtualOrigin.y + m_virtualSize.cy,
                   FALSE);
    SetScrollPos(platform::ui::SB_HORZ, m_scroll.x);
    SetScrollPos(platform::ui::SB_VERT, m_scroll.y);
}

// A page step is the model length of 100 pixels and a line step a tenth of it, so scrolling feels
// alike at different zooms: if 100 pixels cover 260 units, a line is 26. OnVScroll does the same
// for y.
void CODViewport::OnHScroll(UINT code, UINT pos, CWnd*) {
    const int page = std::max(1, DeviceToModelLength(100));
    ODPoint s = m_scroll;
    switch (code) {
    case platform::ui::SB_LINEUP:
        s.x -= page / 10;
        break;
    case platform::ui::SB_LINEDOWN:
        s.x += page / 10;
        break;
    case platform::ui::SB_PAGEUP:
        s.x -= page;
        break;
    case platform::ui::SB_PAGEDOWN:
        s.x += page;
        break;
    case platform::ui::SB_THUMBPOSITION:
    case platform::ui::SB_THUMBTRACK:
        s.x = static_cast<int>(pos);
        break;
    default:
        // Other codes, such as the end of scrolling, move nothing and so cause no redraw.
        return;
    }
    s.x = std::clamp(s.x, m_virtualOrigin.x, m_virtualOrigin.x + m_virtualSize.cx);
    SetScrollPosition(s);
}

void CODViewport::OnVScroll(UINT code, UINT pos, CWnd*) {
    const int page = std::max(1, DeviceToModelLength(100));
    ODPoint s = m_scroll;
    switch (code) {
    case platform::ui::SB_LINEUP:
        s.y -= page / 10;
        break;
    case platform::ui::SB_LINEDOWN:
        s.y += page / 10;
        break;
    case platform::ui::SB_PAGEUP:
        s.y -= page;
        break;
    case platform::ui::SB_PAGEDOWN:
        s.y += page;
        break;
    case platform::ui::SB_THUMBPOSITION:
    case platform::ui::SB_THUMBTRACK:
        s.y = static_cast<int>(pos);
        break;
    default:
        return;
    }
    s.y = std::clamp(s.y, m_virtualOrigin.y, m_virtualOrigin.y + m_virtualSize.cy);
    SetScrollPosition(s);
}

// The background isn't erased first, because DrawArea fills the whole client area itself; erasing
// would only add flicker. Without a window there is nothing to invalidate.
void CODViewport::Redraw() {
    if (m_hWnd)
        Invalidate(FALSE);
}

void CODViewport::SetCanvasCursor(uint32_t id) {
    m_cursor = id;
    if (m_hWnd)
        SetCursor(id == kInsertCursor ? platform::ui::Cursor::Cross : platform::ui::Cursor::Arrow);
}

void CODViewport::OnSize(UINT, int, int) {
    Remap();
    Redraw();
}

// With buffering on, the whole picture is composed in memory and copied in one step, so the layers
// aren't seen being built up. The buffer is kept between paints and fitted to the client size each
// time.
void CODViewport::OnPaint() {
    platform::ui::CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    if (!m_buffered) {
        Draw(&dc);
        return;
    }
    if (!m_buffer)
        m_buffer = std::make_unique<CMemoryDC>(&dc, client.Width(), client.Height());
    else
        m_buffer->Resize(std::max(1, client.Width()), std::max(1, client.Height()));
    Draw(m_buffer.get());
    dc.BitBlt(0, 0, client.Width(), client.Height(), m_buffer.get(), 0, 0, SRCCOPY);
}

// Draws what the canvas shows now, with selection and rulers, at its current size and not the
// whole page. False when the encoder gives no bytes or the file can't be written.
bool CODViewport::RenderToPng(const std::string& path) {
    CRect client;
    GetClientRect(&client);
    CMemoryDC memory(nullptr, std::max(1, client.Width()), std::max(1, client.Height()));
    Draw(&memory);
    const std::vector<uint8_t> png = memory.Bitmap().ToPng();
    return !png.empty() && platform::fs::WriteFile(path, std::string(png.begin(), png.end()));
}

void CODViewport::Draw(CDC* dc) {
    CRect client;
    GetClientRect(&client);
    DrawArea(dc, client);
}

// Layers go from back to front: grey surround, page, grid, components, page border, handles,
// rulers. The rulers come last so that they cover whatever was scrolled beneath them.
void CODViewport::DrawArea(CDC* dc, const CRect& area) {
    const CRect client = area.IsRectEmpty() ? CRect{0, 0, 1, 1} : area;
    dc->FillSolidRect(client, RGB(128, 128, 128));
    const int saved = dc->SaveDC();
    OnPrepareDC(dc);
    const int s = m_mapMode != MM_TEXT ? -1 : 1;
    const CRect page{m_virtualOrigin.x, s * m_virtualOrigin.y, m_virtualOrigin.x + m_virtualSize.cx,
                     s * (m_virtualOrigin.y + m_virtualSize.cy)};
    dc->FillSolidRect(page, m_fill.transparent ? GetSysColor(COLOR_WINDOW) : m_fill.color);
    if (m_gridOn)
        DrawGrid(dc);
    DrawComponents(dc);
    if (m_pageBounds) {
        // A pen of width 0 stays one pixel wide at any zoom. The null brush is needed because
        // Rectangle also fills, which would paint over the components just drawn.
        CPen dashed(PS_DASH, 0, RGB(0, 0, 128));
        CPen* old = dc->SelectObject(&dashed);
        CGdiObject* oldBrush = dc->SelectStockObject(NULL_BRUSH);
        dc->Rectangle(page);
        dc->SelectObject(old);
        dc->SelectObject(oldBrush->GetSafeHandle());
    }
    // Ends the logical mapping. The selection and the rulers work with client pixels from
    // ModelToDevice, which would be mapped a second time if drawn before this.
    dc->RestoreDC(saved);
    DrawSelection(dc);
    if (m_rulers)
        DrawRulers(dc, client);
}

// Leaves out the whole grid if the lines of either direction would stand too close, and draws none
// on the page's edges.
void CODViewport::DrawGrid(CDC* dc) {
    const CSize step = GetGridStep();
    const int s = m_mapMode != MM_TEXT ? -1 : 1;
    // Lines closer than four pixels would only grey the page.
    if (std::abs(ModelToDevice({step.cx, 0}).x - ModelToDevice({0, 0}).x) < 4 ||
        std::abs(ModelToDevice({0, step.cy}).y - ModelToDevice({0, 0}).y) < 4)
        return;
    CPen pen(PS_SOLID, 0, RGB(220, 220, 235));
    CPen* old = dc->SelectObject(&pen);
    const int x0 = m_virtualOrigin.x, y0 = m_virtualOrigin.y;
    const int x1 = x0 + m_virtualSize.cx, y1 = y0 + m_virtualSize.cy;
    for (int x = x0 + step.cx; x < x1; x += step.cx) {
        dc->MoveTo(x, s * y0);
        dc->LineTo(x, s * y1);
    }
    for (int y = y0 + step.cy; y < y1; y += step.cy) {
        dc->MoveTo(x0, s * y);
        dc->LineTo(x1, s * y);
    }
    dc->SelectObject(old);
}

// The background lies at the bottom, then the children in list order, so a later one covers an
// earlier one. HitTest walks the same list backwards to find what is seen on top.
void CODViewport::DrawComponents(CDC* dc) {
    if (!m_model)
        return;
    if (const auto& bg = m_model->GetBackground())
        DrawComponent(dc, *bg);
    for (const auto& c : m_model->Children())
        DrawComponent(dc, *c);
}

// Makes the pen at the first use of a property object and returns the same one from then on. The
// key is the object's address, not its values, so a hit gives the pen of the values at first use.
// The cache owns the pen; callers only select it.
CGdiObject* CODViewport::CachedPen(const CODLineProperties* line) {
    Cached& c = m_gdiCache[line];
    if (!c.object) {
        // Holding the property keeps its address from being given to another object while the
        // entry exists, which would otherwise find the wrong pen.
        c.keep = CODRef<const CODRefObject>(line);
        auto pen = std::make_unique<CPen>();
        if (line->transparent)
            pen->CreateStockObject(NULL_PEN);
        else
            pen->CreatePen(static_cast<UINT>(line->penStyle), line->widthLogical, line->color);
        c.object = std::move(pen);
    }
    return c.object.get();
}

// Works like CachedPen. A transparent fill becomes the null brush, so a closed shape shows only
// its outline and what lies behind it.
CGdiObject* CODViewport::CachedBrush(const CODFillProperties* fill) {
    Cached& c = m_gdiCache[fill];
    if (!c.object) {
        c.keep = CODRef<const CODRefObject>(fill);
        auto brush = std::make_unique<CBrush>();
        if (fill->transparent || fill->brushStyle == static_cast<int32_t>(BS_NULL)) {
            brush->CreateStockObject(NULL_BRUSH);
        } else {
            LOGBRUSH lb;
            lb.lbStyle = static_cast<UINT>(fill->brushStyle);
            lb.lbColor = fill->color;
            lb.lbHatch = static_cast<uintptr_t>(fill->hatchStyle);
            brush->CreateBrushIndirect(&lb);
        }
        c.object = std::move(brush);
    }
    return c.object.get();
}

// Works like CachedPen. The height is in logical units, so text grows with the zoom as the shapes
// do. Taking the absolute value accepts a height stored with either sign.
CGdiObject* CODViewport::CachedFont(const CODFontProperties* font) {
    Cached& c = m_gdiCache[font];
    if (!c.object) {
        c.keep = CODRef<const CODRefObject>(font);
        LOGFONT lf;
        lf.lfHeight = -std::abs(font->height); // the character height in logical units
        lf.lfWeight = font->weight;
        lf.lfItalic = static_cast<uint8_t>(font->italic != 0);
        lf.lfUnderline = static_cast<uint8_t>(font->underline != 0);
        lf.lfStrikeOut = static_cast<uint8_t>(font->strikeout != 0);
        lf.lfFaceName = font->faceName;
        auto f = std::make_unique<CFont>();
        f->CreateFontIndirect(&lf);
        c.object = std::move(f);
    }
    return c.object.get();
}

// Keyed by the address of the shared bytes, which the entry keeps alive, so components that share
// one image also share one decoded bitmap. Null when the bytes can't be decoded, and the caller
// then draws nothing.
CGdiObject* CODViewport::CachedImage(const std::shared_ptr<const std::vector<uint8_t>>& bits) {
    Cached& c = m_gdiCache[bits.get()];
    if (!c.object) {
        c.keepBits = bits;
        auto bitmap = std::make_unique<CBitmap>();
        if (!bitmap->LoadImageBytes(*bits))
            bitmap.reset();
        c.object = std::move(bitmap);
    }
    return c.object.get();
}

void CODViewport::DrawComponent(CDC* dc, const CODComponent& c) {
    const int s = m_mapMode != MM_TEXT ? -1 : 1;
    auto* shape = dynamic_cast<const CODPointComponent*>(&c);
    if (!shape) {
        // A component without points of its own is a container. It draws its children in order,
        // and a symbol's labels go on top of them.
        for (const auto& child : c.Children())
            DrawComponent(dc, *child);
        if (auto* symbol = dynamic_cast<const CODSymbolComponent*>(&c))
            for (const auto& label : symbol->labels)
                DrawComponent(dc, *label);
        return;
    }
    if (dynamic_cast<const CODPortComponent*>(shape))
        return; // ports are connection points, not ink
    const ODRect& b = shape->GetBounds();
    const CRect box{b.left, s * b.top, b.right, s * b.bottom};

    if (auto* text = dynamic_cast<const CODTextComponent*>(shape)) {
        auto* font = dynamic_cast<const CODFontProperties*>(FindInheritedProperty(c, ODProp::Font));
        if (!font)
            font = &KitDefault<CODFontProperties>();
        CFont* selected = dc->SelectObject(static_cast<CFont*>(CachedFont(font)));
        // With no alignment set anywhere up the tree, text is centred both ways.
        int32_t h = 1, v = 4;
        if (auto* p = dynamic_cast<const CODIntProperty*>(
                FindInheritedProperty(c, ODProp::HorzAlignment)))
            h = p->GetValue();
        if (auto* p = dynamic_cast<const CODIntProperty*>(
                FindInheritedProperty(c, ODProp::VertAlignment)))
            v = p->GetValue();
        bool multi = false;
        if (auto* p = dynamic_cast<const CODBoolProperty*>(
                FindInheritedProperty(c, ODProp::TextMultiLine)))
            multi = p->Get();
        // Horizontal: 0 left, 1 centre, 2 right; vertical: 3 top, 4 middle, 5 bottom.
        UINT format = DT_NOPREFIX | (h == 0 ? DT_LEFT : h == 2 ? DT_RIGHT : DT_CENTER);
        // DrawText honours the vertical flags only together with DT_SINGLELINE, so wrapped text
        // starts at the top of its box whatever v is.
        format |= multi ? DT_WORDBREAK
                        : (DT_SINGLELINE | (v == 3   ? 0
                                            : v == 5 ? DT_BOTTOM
                                                     : DT_VCENTER));
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(font->color);
        dc->DrawText(text->text, box, format);
        dc->SelectObject(selected);
        return;
    }
    if (auto* image = dynamic_cast<const CODImageComponent*>(shape)) {
        if (!image->bitmap || image->bitmap->empty())
            return;
        auto* bitmap = static_cast<CBitmap*>(CachedImage(image->bitmap));
        if (!bitmap)
            return;
        CDC source;
        source.CreateCompatibleDC(dc);
        CBitmap* old = source.SelectObject(bitmap);
        const CSize size = bitmap->GetSize();
        dc->StretchBlt(box.left, box.top, box.Width(), box.Height(), &source, 0, 0, size.cx,
                       size.cy, SRCCOPY);
        // A bitmap can be selected into only one context at a time. Taking the cached one out
        // again frees it for the next drawing.
        source.SelectObject(old);
        return;
    }
    if (auto* meta = dynamic_cast<const CODMetafileComponent*>(shape)) {
        if (meta->emf.empty())
            return;
        // The handle is built from the stored bytes for each drawing and deleted right after
        // playing, so nothing of it is cached.
        if (HENHMETAFILE h =
                SetEnhMetaFileBits(static_cast<UINT>(meta->emf.size()), meta->emf.data())) {
            dc->PlayMetaFile(h, box);
            DeleteEnhMetaFile(h);
        }
        return;
    }

    // The scratch buffer is shared by the shapes of a thread. That works because containers have
    // returned above, so no nested DrawComponent call can overwrite it while it is in use.
    auto& pts = t_points;
    pts.clear();
    const CODTransform* t = shape->GetTransform().get();
    for (const ODPoint& raw : shape->points) {
        const ODPoint p = t ? t->Apply(raw) : raw;
        pts.push_back({p.x, s * p.y});
    }
    if (pts.empty())
        return;
    auto* line = dynamic_cast<const CODLineProperties*>(FindInheritedProperty(c, ODProp::Line));
    if (!line)
        line = &KitDefault<CODLineProperties>();
    CPen* oldPen = dc->SelectObject(static_cast<CPen*>(CachedPen(line)));
    // Lines, and curves that aren't closed ones, get a stroke but no fill, so the fill property is
    // looked up only for the others. A curve is drawn as straight segments through its points.
    const bool open = dynamic_cast<const CODLineComponent*>(shape) ||
                      (dynamic_cast<const CODCurveComponent*>(shape) &&
                       !dynamic_cast<const CODClosedCurveComponent*>(shape));
    if (open) {
        dc->Polyline(pts.data(), static_cast<int>(pts.size()));
    } else {
        auto* fill = dynamic_cast<const CODFillProperties*>(FindInheritedProperty(c, ODProp::Fill));
        if (!fill)
            fill = &KitDefault<CODFillProperties>();
        CBrush* oldBrush = dc->SelectObject(static_cast<CBrush*>(CachedBrush(fill)));
        // A rectangle still on its own bounds is drawn as one.
        const bool box = !t && pts.size() == 4 && dynamic_cast<const CODRectComponent*>(shape) &&
                         pts[0].x == pts[3].x && pts[1].x == pts[2].x && pts[0].y == pts[1].y &&
                         pts[2].y == pts[3].y;
        // The test wants the points to go round from corner 0, with 0 and 2 opposite: (0,0),
        // (40,0), (40,20), (0,20) gives the box from (0,0) to (40,20). A transformed shape, or one
        // with a moved corner, goes to Polygon.
        if (box)
            dc->Rectangle(CRect{pts[0].x, pts[0].y, pts[2].x, pts[2].y});
        else
            dc->Polygon(pts.data(), static_cast<int>(pts.size()));
        dc->SelectObject(oldBrush);
    }
    dc->SelectObject(oldPen);
}

// Eight squares in client pixels, clockwise from the top left. HitHandle turns the index straight
// into an ODHandle, so this order and that enumeration must stay in step. The minima and maxima
// keep left and top right even for reversed bounds.
std::vector<CRect> CODViewport::HandleRects(const ODRect& b) const {
    const CPoint a = ModelToDevice({b.left, b.top}), z = ModelToDevice({b.right, b.bottom});
    const int l = std::min(a.x, z.x), r = std::max(a.x, z.x), t = std::min(a.y, z.y),
              bo = std::max(a.y, z.y);
    const int cx = (l + r) / 2, cy = (t + bo) / 2, h = kHandleSize / 2;
    const CPoint at[8] = {{l, t}, {cx, t}, {r, t}, {r, cy}, {r, bo}, {cx, bo}, {l, bo}, {l, cy}};
    std::vector<CRect> rects;
    for (const CPoint& p : at)
        rects.push_back({p.x - h, p.y - h, p.x + h + 1, p.y + h + 1});
    return rects;
}

// One square per point, in the order of the points, so an index here is also the vertex index. The
// transform is applied as in DrawComponent, which puts the squares on the drawn corners.
// Components without points give an empty list.
std::vector<CRect> CODViewport::VertexRects(const CODComponent& component) const {
    std::vector<CRect> rects;
    auto* shape = dynamic_cast<const CODPointComponent*>(&component);
    if (!shape)
        return rects;
    const int h = kHandleSize / 2;
    for (const ODPoint& raw : shape->points) {
        const ODPoint p = shape->GetTransform() ? shape->GetTransform()->Apply(raw) : raw;
        const CPoint d = ModelToDevice(p);
        rects.push_back({d.x - h, d.y - h, d.x + h + 1, d.y + h + 1});
    }
    return rects;
}

// Expects a context in plain pixels. The vertex tool shows green squares on the points instead of
// black sizing handles on the bounds. The tracker rectangle is already in client pixels.
void CODViewport::DrawSelection(CDC* dc) {
    if (!m_controller)
        return;
    const bool vertices = m_controller->GetTool() == ODCmd::EditVertices;
    for (const auto& c : m_controller->GetSelection()) {
        const auto rects = vertices ? VertexRects(*c) : HandleRects(c->GetBounds());
        for (const CRect& r : rects)
            dc->FillSolidRect(r, vertices ? RGB(0, 128, 0) : RGB(0, 0, 0));
    }
    if (!m_controller->m_tracker.IsRectEmpty())
        dc->DrawFocusRect(m_controller->m_tracker);
}

// Draws both rulers in client pixels, counting from the page's origin, so zero moves with the page
// as it scrolls. The measures include the drawing scale: with 1 cm to 1 m in MM_LOMETRIC, a ruler
// in metres has 1000 / 10 = 100 logical units to the metre.
void CODViewport::DrawRulers(CDC* dc, const CRect& client) {
    const COLORREF face = GetSysColor(COLOR_BTNFACE), ink = GetSysColor(COLOR_BTNTEXT);
    dc->FillSolidRect(CRect{0, 0, client.right, kRulerSize}, face);
    dc->FillSolidRect(CRect{0, 0, kRulerSize, client.bottom}, face);
    CPen pen(PS_SOLID, 0, ink);
    CPen* oldPen = dc->SelectObject(&pen);
    CFont font;
    font.CreatePointFont(70, "Arial");
    CFont* oldFont = dc->SelectObject(&font);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(ink);
    dc->MoveTo(kRulerSize, kRulerSize - 1);
    dc->LineTo(client.right, kRulerSize - 1);
    dc->MoveTo(kRulerSize - 1, kRulerSize);
    dc->LineTo(kRulerSize - 1, client.bottom);

    // One ruler unit in logical units, and its divisions: tenths for the metric units,
    // eighths for the others; fewer when they would crowd.
    const double unit = MillimetresPerUnit(m_rulerUnit) / GetLogicalUnitMeasure().value;
    // The range test relies on the metric units standing together in the enumeration.
    const bool metric = m_rulerUnit >= ODUnit::Millimetres && m_rulerUnit <= ODUnit::Kilometres;
    int divisions = metric ? 10 : 8;
    // Measured over a hundred ruler units, so that the rounding to whole pixels hardly counts when
    // one unit is small.
    const double pxPerUnit =
        std::abs(ModelToDevice({static_cast<int>(unit * 100), 0}).x - ModelToDevice({0, 0}).x) /
        100.0;
    // At 38 pixels per unit, ten divisions would stand 3.8 apart, so they drop to five at 7.6
    // pixels.
    while (divisions > 1 && pxPerUnit / divisions < 4)
        divisions /= 2;
    // Doubles until labels are at least 30 pixels apart: at 10 pixels per unit every fourth number
    // is written.
    int labelEvery = 1;
    while (pxPerUnit * labelEvery < 30)
        labelEvery *= 2;

    const ODPoint first = DeviceToModel({kRulerSize, kRulerSize});
    const ODPoint last = DeviceToModel({client.right, client.bottom});
    const CRect across{kRulerSize, 0, client.right, kRulerSize};
    const CRect down{0, kRulerSize, kRulerSize, client.bottom};
    // Draws the marks of one ruler. Both share it, since they differ only in the axis they read
    // and the direction of the strokes.
    auto ticks = [&](bool horizontal) {
        const int from = horizontal ? m_virtualOrigin.x : m_virtualOrigin.y;
        const int lo = horizontal ? std::min(first.x, last.x) : std::min(first.y, last.y);
        const int hi = horizontal ? std::max(first.x, last.x) : std::max(first.y, last.y);
        // k numbers the divisions from the page's origin and is negative before it. Rounding
        // outwards includes the marks at both ends of the visible stretch.
        const long k0 = static_cast<long>(std::floor((lo - from) / unit * divisions));
        const long k1 = static_cast<long>(std::ceil((hi - from) / unit * divisions));
        // The limits bound the number of marks tried in one pass, however long the visible stretch
        // is in ruler units.
        for (long k = std::max(k0, -100000L); k <= k1 && k - k0 < 100000; ++k) {
            // Each place is computed anew from k, not by adding a rounded step, so rounding errors
            // don't pile up along the ruler.
            const int v = from + static_cast<int>(std::lround(k * unit / divisions));
            const CPoint d = ModelToDevice(horizontal ? ODPoint{v, 0} : ODPoint{0, v});
            const int at = horizontal ? d.x : d.y;
            if (at < kRulerSize)
                continue;
            // With ten divisions, k = 20 is a long mark labelled 2, k = 15 a middle one and k = 13
            // a short one. An odd number of divisions has no middle mark.
            const bool major = k % divisions == 0;
            const bool half = !major && divisions % 2 == 0 && k % (divisions / 2) == 0;
            const int len = major ? kRulerSize - 4 : half ? 8 : 4;
            if (horizontal) {
                dc->MoveTo(at, kRulerSize - 1);
                dc->LineTo(at, kRulerSize - 1 - len);
            } else {
                dc->MoveTo(kRulerSize - 1, at);
                dc->LineTo(kRulerSize - 1 - len, at);
            }
            const long n = k / divisions;
            if (major && n % labelEvery == 0) {
                const std::string label = platform::crt::Format("%ld", n);
                if (horizontal)
                    dc->TextOut(at + 2, 1, label);
                else
                    dc->TextOut(2, at + 1, label);
            }
        }
    };
    {
        // The clip keeps marks and labels inside their own strip, and RestoreDC lifts it again
        // before the other ruler is drawn.
        const int saved = dc->SaveDC();
        dc->IntersectClipRect(across);
        ticks(true);
        dc->RestoreDC(saved);
    }
    {
        const int saved = dc->SaveDC();
        dc->IntersectClipRect(down);
        ticks(false);
        dc->RestoreDC(saved);
    }
    dc->FillSolidRect(CRect{0, 0, kRulerSize, kRulerSize}, face);
    // The font and the pen are locals, so they must leave the context before they are destroyed.
    dc->SelectObject(oldFont);
    dc->SelectObject(oldPen);
}

// Finds the topmost top-level component at a client pixel. A hit on a part of a group gives the
// group, and the background is never hit. Bounds decide, not outlines, so the empty corner of an
// ellipse's box counts too.
CODComponent* CODViewport::HitTest(CPoint device) const {
    if (!m_model)
        return nullptr;
    // Three pixels of tolerance, turned into model units so that it feels the same at each zoom;
    // it makes thin or flat components easier to catch.
    const int slack = std::max(1, DeviceToModelLength(3));
    const ODPoint p = DeviceToModel(device);
    const auto& children = m_model->Children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        const ODRect& b = (*it)->GetBounds();
        if (p.x >= std::min(b.left, b.right) - slack && p.x <= std::max(b.left, b.right) + slack &&
            p.y >= std::min(b.top, b.bottom) - slack && p.y <= std::max(b.top, b.bottom) + slack)
            return it->get();
    }
    return nullptr;
}

// Tests the squares that DrawSelection shows, each two pixels larger on every side. On a small
// component, where they overlap, the first in clockwise order from the top left wins.
ODHandle CODViewport::HitHandle(const CODComponent& component, CPoint device) const {
    const auto rects = HandleRects(component.GetBounds());
    for (size_t i = 0; i < rects.size(); ++i) {
        CRect r = rects[i];
        r.InflateRect(2, 2);
        if (r.PtInRect(device))
            return static_cast<ODHandle>(i);
    }
    return ODHandle::None;
}

bool CODViewport::OnCanvasInput(UINT message, WPARAM wParam, LPARAM lParam) {
    using namespace platform::ui;
    // The range covers moves and the left, right and middle buttons. The wheel lies beyond it and
    // goes on to the default handling.
    if (message >= WM_MOUSEMOVE && message <= WM_MBUTTONDBLCLK && GetController()) {
        // The signed macros matter: during a drag outside the window the coordinates can be
        // negative.
        const CPoint point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // Key messages go to the window with the focus, so a press on the canvas has to take it
        // for the controller's keys to work.
        if (message == WM_LBUTTONDOWN && m_hWnd)
            SetFocus();
        return m_controller->OnMouseMessage(message, static_cast<UINT>(wParam), point);
    }
    if (message == WM_KEYDOWN && GetController())
        return m_controller->OnKeyMessage(static_cast<UINT>(wParam), static_cast<UINT>(lParam));
    return false;
}

// Input that the controller handles ends here with result 0; whatever it refuses continues to the
// message handling of CWnd.
BOOL CODViewport::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    if (OnCanvasInput(message, wParam, lParam)) {
        if (pResult)
            *pResult = 0;
        return TRUE;
    }
    return CWnd::OnWndMsg(message, wParam, lParam, pResult);
}

// The controller is asked before the window, so its handlers take precedence for the commands that
// both know. This also goes for the queries that update menu and toolbar items.
BOOL CODViewport::OnCmdMsg(UINT nID, int nCode, void* pExtra,
                           platform::ui::AFX_CMDHANDLERINFO* info) {
    if (GetController() && m_controller->OnCmdMsg(nID, nCode, pExtra, info))
        return TRUE;
    return CWnd::OnCmdMsg(nID, nCode, pExtra, info);
}

} // namespace platform::diagram
