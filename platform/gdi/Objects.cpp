// GDI objects: pens, brushes, fonts, bitmaps, regions, the stock objects, system
// colours, the face mapping and the image resources.
#include "platform/gdi/Internal.h"
#include "platform/gdi/Resources.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QPolygon>

#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <strings.h>

namespace platform::gdi {

using namespace detail;

namespace {
// Creates and owns the drawing objects and the image resources that bitmaps load from, and starts
// Qt when something needs it. A handle is a plain pointer to a GdiObj; the counted reference sits
// in the wrapper that created it, and SharedOf finds the way back from handle to reference. The
// create methods check their input, build a GdiObj and pass it to Own, so a refused call leaves
// the wrapper's earlier object in place. Stock objects live in one static table and belong to no
// wrapper. Image resources are registered as encoded bytes and decoded under a mutex at the first
// request.
std::atomic<void (*)()> g_applicationFactory{nullptr};
} // namespace

// Takes effect only if set before the first InitGdi that finds no application, since that call
// uses up the once flag. Null selects the built-in offscreen application.
void SetApplicationFactory(void (*make)()) {
    g_applicationFactory = make;
}

// Does nothing when an application already exists, so a host program can create its own first. The
// functions here that need fonts or the palette call it themselves.
void InitGdi() {
    if (QCoreApplication::instance())
        return;
    static std::once_flag once;
    // The test is repeated inside because another thread may have created the application since
    // the first one. A factory must not reach InitGdi before it has constructed its application: a
    // nested call_once on the same flag never returns.
    std::call_once(once, [] {
        if (QCoreApplication::instance())
            return;
        if (void (*make)() = g_applicationFactory.load()) {
            make();
            return;
        }
        // Without a chosen platform plugin, offscreen lets the drawing run where there is no
        // display. A value set by the user wins.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // QGuiApplication keeps references to argc and argv, so both must outlive it; hence the
        // statics. The application itself is never deleted and stays until the process ends.
        static int argc = 1;
        static char name[] = "peakora";
        static char* argv[] = {name, nullptr};
        new QGuiApplication(argc, argv);
    });
}

namespace detail {

namespace {
// Starts at 1, so 0 is never an object's serial. Atomic, so objects made on different threads
// still get distinct numbers.
std::atomic<uint64_t> g_serial{1};
}

GdiObj::GdiObj(ObjKind k) : kind(k), serial(g_serial++) {}
GdiObj::~GdiObj() = default;

// Turns a bare handle back into a counted reference. Null comes back for a handle whose wrapper is
// gone or has let go of it, unless it is a stock object.
std::shared_ptr<GdiObj> SharedOf(HGDIOBJ object) {
    if (!object)
        return nullptr;
    // The wrapper counts only if it owns this very object; its reference is then shared, not a
    // second owner built from the raw pointer, which would free the object twice.
    if (object->wrapper && object->wrapper->Shared().get() == object)
        return object->wrapper->Shared();
    if (object->stockIndex >= 0)
        return StockShared(object->stockIndex);
    return nullptr;
}

std::shared_ptr<GdiObj> MakePen(const LOGPEN& pen) {
    auto o = std::make_shared<GdiObj>(ObjKind::Pen);
    o->pen = pen;
    return o;
}
std::shared_ptr<GdiObj> MakeBrush(const LOGBRUSH& brush) {
    auto o = std::make_shared<GdiObj>(ObjKind::Brush);
    o->brush = brush;
    return o;
}
std::shared_ptr<GdiObj> MakeFont(const LOGFONT& font) {
    auto o = std::make_shared<GdiObj>(ObjKind::Font);
    o->font = font;
    return o;
}
// The caller must pass Format_RGB32: LoadMappedBitmap reads the rows as QRgb values without
// checking the format.
std::shared_ptr<GdiObj> MakeBitmap(QImage image) {
    auto o = std::make_shared<GdiObj>(ObjKind::Bitmap);
    o->image = std::make_shared<QImage>(std::move(image));
    return o;
}
std::shared_ptr<GdiObj> MakeRegion(const QRegion& region) {
    auto o = std::make_shared<GdiObj>(ObjKind::Region);
    o->region = region;
    return o;
}

// The table is built once, at first use, and lives until the process ends, which keeps the raw
// handles from GetStockObject valid. An index outside 0 to 17, or a slot left unfilled, yields
// null.
std::shared_ptr<GdiObj> StockShared(int index) {
    static const std::vector<std::shared_ptr<GdiObj>> stock = [] {
        std::vector<std::shared_ptr<GdiObj>> v(18);
        auto brush = [&](int i, UINT style, COLORREF c) {
            v[i] = MakeBrush(LOGBRUSH{style, c, 0});
        };
        brush(WHITE_BRUSH, BS_SOLID, RGB(255, 255, 255));
        brush(LTGRAY_BRUSH, BS_SOLID, RGB(192, 192, 192));
        brush(GRAY_BRUSH, BS_SOLID, RGB(128, 128, 128));
        brush(DKGRAY_BRUSH, BS_SOLID, RGB(64, 64, 64));
        brush(BLACK_BRUSH, BS_SOLID, RGB(0, 0, 0));
        brush(NULL_BRUSH, BS_NULL, 0);
        v[WHITE_PEN] = MakePen(LOGPEN{PS_SOLID, {0, 0}, RGB(255, 255, 255)});
        v[BLACK_PEN] = MakePen(LOGPEN{PS_SOLID, {0, 0}, RGB(0, 0, 0)});
        v[NULL_PEN] = MakePen(LOGPEN{PS_NULL, {0, 0}, 0});
        LOGFONT mono;
        mono.lfHeight = 13;
        mono.lfFaceName = "Courier New";
        v[ANSI_FIXED_FONT] = MakeFont(mono);
        LOGFONT var;
        var.lfHeight = 13;
        var.lfFaceName = "MS Sans Serif";
        v[ANSI_VAR_FONT] = MakeFont(var);
        LOGFONT sys;
        sys.lfHeight = 16;
        sys.lfWeight = FW_BOLD;
        sys.lfFaceName = "MS Sans Serif";
        v[SYSTEM_FONT] = MakeFont(sys);
        LOGFONT gui;
        gui.lfHeight = -11; // MS Shell Dlg 8 points at 96 dots per inch
        gui.lfFaceName = "MS Shell Dlg";
        v[DEFAULT_GUI_FONT] = MakeFont(gui);
        // The index marks an object as stock: Own then sets no back pointer on it and DeleteObject
        // refuses it.
        for (size_t i = 0; i < v.size(); ++i)
            if (v[i])
                v[i]->stockIndex = static_cast<int>(i);
        return v;
    }();
    if (index < 0 || index >= static_cast<int>(stock.size()))
        return nullptr;
    return stock[static_cast<size_t>(index)];
}

// Builds the font from the mapped face, with Arial standing in for an empty name. The size comes
// from emPixels alone; lfHeight is not read here, so callers convert it first, for instance
// through EmPixelsOf.
QFont FontOf(const LOGFONT& f, double emPixels) {
    InitGdi();
    QFont font(Q(MapFontFace(f.lfFaceName.empty() ? std::string("Arial") : f.lfFaceName)));
    // Qt accepts only pixel sizes above zero, so an em of 0.3 becomes 1 rather than 0.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(emPixels))));
    // Zero or a negative weight means no preference and becomes normal; the rest is held to 1 to
    // 1000, the range Qt takes.
    int weight = f.lfWeight <= 0 ? FW_NORMAL : std::clamp(static_cast<int>(f.lfWeight), 1, 1000);
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setItalic(f.lfItalic != 0);
    font.setUnderline(f.lfUnderline != 0);
    font.setStrikeOut(f.lfStrikeOut != 0);
    font.setKerning(false);
    // Unhinted outlines scale linearly, so extents measured for one device hold on
    // another (a metafile laid out for a printer and shown on the screen).
    font.setHintingPreference(QFont::PreferNoHinting);
    if (f.lfQuality == NONANTIALIASED_QUALITY)
        font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

// A negative height is already the em: -13 gives 13. A positive one is a cell height and is
// divided by the face's ratio of cell to em: with a ratio of 1.15, a cell of 16 gives an em of
// about 13.9. Zero counts as a cell of 16.
double EmPixelsOf(const LOGFONT& f, double heightDevice) {
    if (heightDevice < 0)
        return -heightDevice;
    double cell = heightDevice > 0 ? heightDevice : 16.0; // the system font's cell
    // A cell height: the em is the cell without the internal leading of the face.
    static std::mutex mutex;
    // Keyed by the mapped face, so Arial and Helv share one entry. The ratio is measured at an em
    // of 1000 pixels, where rounding hardly matters, and then reused for every size.
    static std::map<std::string, double> ratio;
    std::string face = MapFontFace(f.lfFaceName.empty() ? std::string("Arial") : f.lfFaceName);
    double r;
    {
        // The lock stays held while the font is measured. That works because FontOf never calls
        // back into this function; such a call would deadlock.
        std::lock_guard lock(mutex);
        auto it = ratio.find(face);
        if (it == ratio.end()) {
            QFontMetricsF m(FontOf(f, 1000));
            double cellOf1000 = m.ascent() + m.descent();
            it = ratio.emplace(face, cellOf1000 > 0 ? cellOf1000 / 1000.0 : 1.15).first;
        }
        r = it->second;
    }
    return cell / r;
}

Caps ScreenCaps() {
    InitGdi();
    Caps c;
    c.technology = DT_RASDISPLAY;
    c.dpiX = c.dpiY = 96;
    c.width = c.physicalWidth = 1920;
    c.height = c.physicalHeight = 1080;
    // 254/960 is 25.4 mm per inch over 96 dots per inch: 1920 pixels give 508 mm, and 1080 give
    // 285.75, rounded to 286.
    c.widthMM = MulDiv(c.width, 254, 960);
    c.heightMM = MulDiv(c.height, 254, 960);
    return c;
}

// The physical page size and offsets are reported for printers only; other devices answer 0 there
// even though Caps holds values. An unknown index also gives 0.
int CapsValue(const Caps& c, int index) {
    switch (index) {
    case TECHNOLOGY:
        return c.technology;
    case HORZSIZE:
        return c.widthMM;
    case VERTSIZE:
        return c.heightMM;
    case HORZRES:
        return c.width;
    case VERTRES:
        return c.height;
    case BITSPIXEL:
        return c.bits;
    case PLANES:
        return 1;
    case NUMCOLORS:
        return -1;
    case RASTERCAPS:
        return 0x7E99; // bit blits, stretching, regions, big fonts
    case LOGPIXELSX:
        return c.dpiX;
    case LOGPIXELSY:
        return c.dpiY;
    case PHYSICALWIDTH:
        return c.technology == DT_RASPRINTER ? c.physicalWidth : 0;
    case PHYSICALHEIGHT:
        return c.technology == DT_RASPRINTER ? c.physicalHeight : 0;
    case PHYSICALOFFSETX:
        return c.technology == DT_RASPRINTER ? c.offsetX : 0;
    case PHYSICALOFFSETY:
        return c.technology == DT_RASPRINTER ? c.offsetY : 0;
    default:
        return 0;
    }
}

} // namespace detail

// ---------------------------------------------------------------- free functions

HGDIOBJ GetStockObject(int index) {
    return StockShared(index).get();
}

// Compares the whole name without regard to case, so "ARIAL" maps but "Arial Black" passes through
// unchanged. The Liberation faces have the same advance widths as Arial, Times New Roman and
// Courier New, which keeps line lengths and layouts for those three.
std::string MapFontFace(const std::string& face) {
    static const std::pair<const char*, const char*> map[] = {
        {"Arial", "Liberation Sans"},        {"MS Sans Serif", "Liberation Sans"},
        {"MS Shell Dlg", "Liberation Sans"}, {"MS Shell Dlg 2", "Liberation Sans"},
        {"Helv", "Liberation Sans"},         {"Times New Roman", "Liberation Serif"},
        {"Times", "Liberation Serif"},       {"Courier", "Liberation Mono"},
        {"Courier New", "Liberation Mono"}};
    for (const auto& [from, to] : map)
        if (strcasecmp(face.c_str(), from) == 0)
            return to;
    return face;
}

// Reads the application palette on each call, so a palette change shows at once, but colours
// already copied into brushes or bitmaps stay as they were. An index not listed gets the window
// background, not an error.
COLORREF GetSysColor(int index) {
    InitGdi();
    QPalette pal = QGuiApplication::palette();
    QColor c;
    switch (index) {
    case COLOR_WINDOW:
        c = pal.color(QPalette::Base);
        break;
    case COLOR_WINDOWTEXT:
        c = pal.color(QPalette::WindowText);
        break;
    case COLOR_HIGHLIGHT:
        c = pal.color(QPalette::Highlight);
        break;
    case COLOR_HIGHLIGHTTEXT:
        c = pal.color(QPalette::HighlightedText);
        break;
    case COLOR_BTNFACE:
        c = pal.color(QPalette::Button);
        break;
    case COLOR_BTNSHADOW:
        c = pal.color(QPalette::Dark);
        break;
    case COLOR_GRAYTEXT:
        c = pal.color(QPalette::Disabled, QPalette::Text);
        break;
    case COLOR_BTNTEXT:
        c = pal.color(QPalette::ButtonText);
        break;
    case COLOR_BTNHIGHLIGHT:
        c = pal.color(QPalette::Light);
        break;
    case COLOR_3DDKSHADOW:
        c = pal.color(QPalette::Shadow);
        break;
    case COLOR_3DLIGHT:
        c = pal.color(QPalette::Midlight);
        break;
    default:
        c = pal.color(QPalette::Window);
        break;
    }
    return RGB(c.red(), c.green(), c.blue());
}

// Works through the owning wrapper so that its handle is cleared too. An object that no wrapper
// owns is left alone and gives FALSE.
BOOL DeleteObject(HGDIOBJ object) {
    if (!object || object->stockIndex >= 0)
        return FALSE;
    if (object->wrapper)
        return object->wrapper->DeleteObject();
    return FALSE;
}

// ---------------------------------------------------------------- wrappers

CGdiObject::CGdiObject() = default;

// The object may outlive its wrapper, for instance while a device context has it selected, so the
// back pointer must go or FromHandle would return a dead wrapper.
CGdiObject::~CGdiObject() {
    if (m_object && m_object->wrapper == this)
        m_object->wrapper = nullptr;
}

// Gives up the old object before taking the new one. Stock objects get no back pointer because
// many wrappers may hold the same one at once.
void CGdiObject::Own(std::shared_ptr<GdiObj> object) {
    DeleteObject();
    m_object = std::move(object);
    m_hObject = m_object.get();
    if (m_object && m_object->stockIndex < 0)
        m_object->wrapper = this;
}

// Drops only this wrapper's reference. The object itself goes when the last holder lets go, so one
// still selected in a device remains usable there. A wrapper from FromHandle that owns nothing
// gets FALSE.
BOOL CGdiObject::DeleteObject() {
    if (!m_object)
        return FALSE;
    if (m_object->wrapper == this)
        m_object->wrapper = nullptr;
    m_object.reset();
    m_hObject = nullptr;
    return TRUE;
}

BOOL CGdiObject::CreateStockObject(int index) {
    auto o = StockShared(index);
    if (!o)
        return FALSE;
    Own(std::move(o));
    return TRUE;
}

// Returns the owning wrapper if there is one; otherwise a wrapper kept inside the object, made
// once, so repeated calls give the same pointer. That pointer lasts no longer than the object.
CGdiObject* CGdiObject::FromHandle(HGDIOBJ object) {
    if (!object)
        return nullptr;
    if (object->wrapper)
        return object->wrapper;
    if (!object->ownWrapper) {
        std::unique_ptr<CGdiObject> w;
        switch (object->kind) {
        case ObjKind::Pen:
            w = std::make_unique<CPen>();
            break;
        case ObjKind::Brush:
            w = std::make_unique<CBrush>();
            break;
        case ObjKind::Font:
            w = std::make_unique<CFont>();
            break;
        case ObjKind::Bitmap:
            w = std::make_unique<CBitmap>();
            break;
        case ObjKind::Region:
            w = std::make_unique<CRgn>();
            break;
        }
        // The kept wrapper names the object without owning it.
        w->m_hObject = object;
        object->ownWrapper = std::move(w);
    }
    return object->ownWrapper.get();
}

// A negative width is raised to 0.
BOOL CPen::CreatePen(UINT style, int width, COLORREF colour) {
    LOGPEN p{style, {std::max(0, width), 0}, colour};
    return CreatePenIndirect(&p);
}

// Only the style bits under the mask are tested, so other flags in lopnStyle pass. Style 7 lies
// below PS_ALTERNATE but has no pattern in StyleBit, which would draw it as solid, so it is
// refused.
BOOL CPen::CreatePenIndirect(const LOGPEN* pen) {
    if (!pen || (pen->lopnStyle & PS_STYLE_MASK) > PS_ALTERNATE ||
        (pen->lopnStyle & PS_STYLE_MASK) == 7)
        return FALSE;
    Own(MakePen(*pen));
    return TRUE;
}

// Reads through m_hObject rather than the owned reference, so it also works on wrappers that
// FromHandle made. The other getters do the same.
int CPen::GetLogPen(LOGPEN* pen) const {
    if (!m_hObject || !pen)
        return 0;
    *pen = m_hObject->pen;
    return TRUE;
}

BOOL CBrush::CreateSolidBrush(COLORREF colour) {
    LOGBRUSH b{BS_SOLID, colour, 0};
    return CreateBrushIndirect(&b);
}

BOOL CBrush::CreateBrushIndirect(const LOGBRUSH* brush) {
    // Solid and hollow brushes are what the drawing code makes.
    if (!brush || (brush->lbStyle != BS_SOLID && brush->lbStyle != BS_NULL))
        return FALSE;
    Own(MakeBrush(*brush));
    return TRUE;
}

int CBrush::GetLogBrush(LOGBRUSH* brush) const {
    if (!m_hObject || !brush)
        return 0;
    *brush = m_hObject->brush;
    return TRUE;
}

BOOL CFont::CreateFontIndirect(const LOGFONT* font) {
    if (!font)
        return FALSE;
    Own(MakeFont(*font));
    return TRUE;
}

BOOL CFont::CreateFont(int height, int width, int escapement, int orientation, int weight,
                       uint8_t italic, uint8_t underline, uint8_t strikeOut, uint8_t charSet,
                       uint8_t outPrecision, uint8_t clipPrecision, uint8_t quality,
                       uint8_t pitchAndFamily, const std::string& face) {
    LOGFONT f;
    f.lfHeight = height;
    f.lfWidth = width;
    f.lfEscapement = escapement;
    f.lfOrientation = orientation;
    f.lfWeight = weight;
    f.lfItalic = italic;
    f.lfUnderline = underline;
    f.lfStrikeOut = strikeOut;
    f.lfCharSet = charSet;
    f.lfOutPrecision = outPrecision;
    f.lfClipPrecision = clipPrecision;
    f.lfQuality = quality;
    f.lfPitchAndFamily = pitchAndFamily;
    f.lfFaceName = face;
    return CreateFontIndirect(&f);
}

// pointSize is in tenths of a point: 100 asks for 10 points.
BOOL CFont::CreatePointFont(int pointSize, const std::string& face, CDC* dc) {
    LOGFONT f;
    f.lfHeight = pointSize;
    f.lfCharSet = DEFAULT_CHARSET;
    f.lfFaceName = face;
    return CreatePointFontIndirect(&f, dc);
}

BOOL CFont::CreatePointFontIndirect(const LOGFONT* font, CDC* dc) {
    if (!font)
        return FALSE;
    LOGFONT f = *font;
    // Tenths of a point to device pixels at the device's resolution, then to logical
    // units of its mapping.
    int dpiY = dc && dc->m_hAttribDC ? dc->GetDeviceCaps(LOGPIXELSY) : 96;
    // 720 is 72 points per inch times ten: 100 tenths at 96 dots per inch give 13.33, rounded to
    // 13 pixels.
    CPoint pt{0, MulDiv(dpiY, f.lfHeight, 720)};
    CPoint origin{0, 0};
    if (dc && dc->m_hAttribDC) {
        dc->DPtoLP(&pt);
        // Subtracting the mapped origin removes the window and viewport offsets from the height
        // and leaves only the scale.
        dc->DPtoLP(&origin);
    }
    // The absolute value copes with mappings whose y axis points up; the minus sign marks the
    // result as an em height, not a cell height.
    f.lfHeight = -std::abs(pt.y - origin.y);
    return CreateFontIndirect(&f);
}

int CFont::GetLogFont(LOGFONT* font) const {
    if (!m_hObject || !font)
        return 0;
    *font = m_hObject->font;
    return TRUE;
}

// The limit of 32767 a side still allows images of several gigabytes, so a failed allocation is
// caught by the isNull test.
BOOL CBitmap::CreateBitmap(int width, int height) {
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767)
        return FALSE;
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        return FALSE;
    image.fill(qRgb(0, 0, 0)); // a new bitmap is black until drawn
    Own(MakeBitmap(std::move(image)));
    return TRUE;
}

// The context is ignored, because every bitmap here is 32-bit RGB whatever the device.
BOOL CBitmap::CreateCompatibleBitmap(CDC*, int width, int height) {
    return CreateBitmap(width, height);
}

// Qt recognises the image format from the data. Converting to RGB32 drops any alpha channel.
BOOL CBitmap::LoadImageBytes(const std::vector<uint8_t>& bytes) {
    QImage image;
    if (bytes.empty() || !image.loadFromData(bytes.data(), static_cast<int>(bytes.size())))
        return FALSE;
    Own(MakeBitmap(image.convertToFormat(QImage::Format_RGB32)));
    return TRUE;
}

BOOL CBitmap::LoadBitmap(UINT id) {
    const QImage image = GetImageResource(id);
    if (image.isNull())
        return FALSE;
    Own(MakeBitmap(image.convertToFormat(QImage::Format_RGB32)));
    return TRUE;
}

// Recolours a loaded image by exact match. Without a map, the black, three greys and white of
// classic toolbar art take the current button colours: (192,192,192) becomes the button face,
// while (191,192,192) stays.
BOOL CBitmap::LoadMappedBitmap(UINT id, const COLORMAP* map, int mapSize) {
    if (!LoadBitmap(id))
        return FALSE;
    std::vector<COLORMAP> pairs;
    if (map && mapSize > 0)
        pairs.assign(map, map + mapSize);
    else
        pairs = {{RGB(0, 0, 0), GetSysColor(COLOR_BTNTEXT)},
                 {RGB(128, 128, 128), GetSysColor(COLOR_BTNSHADOW)},
                 {RGB(192, 192, 192), GetSysColor(COLOR_BTNFACE)},
                 {RGB(255, 255, 255), GetSysColor(COLOR_BTNHIGHLIGHT)}};
    // The pixels may still be shared with the decoded resource if that was RGB32 already. The
    // non-const scanLine detaches them first, so the recolouring does not reach later loads.
    QImage& image = *m_hObject->image;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // The original colour is read once and the first matching pair wins, so a replaced
            // pixel is not mapped again by a later pair.
            COLORREF c = FromQRgb(line[x]);
            for (const auto& p : pairs)
                if (c == p.from) {
                    line[x] = ToQRgb(p.to);
                    break;
                }
        }
    }
    return TRUE;
}

CSize CBitmap::GetSize() const {
    if (!m_hObject || !m_hObject->image)
        return {};
    return {m_hObject->image->width(), m_hObject->image->height()};
}

// 0xFFFFFFFF stands for no pixel; it cannot be mistaken for a colour, since RGB leaves the top
// byte zero.
COLORREF CBitmap::GetPixel(int x, int y) const {
    if (!m_hObject || !m_hObject->image || !m_hObject->image->valid(x, y))
        return 0xFFFFFFFF;
    return FromQRgb(m_hObject->image->pixel(x, y));
}

// An empty vector means there was no bitmap or the encoding failed.
std::vector<uint8_t> CBitmap::ToPng() const {
    std::vector<uint8_t> out;
    if (!m_hObject || !m_hObject->image)
        return out;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!m_hObject->image->save(&buffer, "PNG"))
        return out;
    out.assign(bytes.begin(), bytes.end());
    return out;
}

// Corners may come in any order. The right and bottom edges are left out: 10 to 20 covers pixels
// 10 to 19. A rectangle without area still succeeds and gives an empty region.
BOOL CRgn::CreateRectRgn(int left, int top, int right, int bottom) {
    CRect r{left, top, right, bottom};
    r.NormalizeRect();
    Own(MakeRegion(QRegion(ToQRect(r))));
    return TRUE;
}

BOOL CRgn::CreateRectRgnIndirect(const CRect* rect) {
    return rect ? CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom) : FALSE;
}

// Any fill mode other than WINDING is treated as ALTERNATE.
BOOL CRgn::CreatePolygonRgn(const CPoint* points, int count, int fillMode) {
    if (!points || count < 2)
        return FALSE;
    QPolygon poly;
    for (int i = 0; i < count; ++i)
        poly << QPoint(points[i].x, points[i].y);
    Own(MakeRegion(QRegion(poly, fillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill)));
    return TRUE;
}

namespace {
// Classifies by the rectangles Qt splits the region into: none is null, one is simple, and an L
// shape, which needs two, is complex.
int KindOf(const QRegion& r) {
    if (r.isEmpty())
        return NULLREGION;
    return r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}
} // namespace

// b may be null only for RGN_COPY. The result is built in a local first, so this region may also
// be a or b.
int CRgn::CombineRgn(const CRgn* a, const CRgn* b, int mode) {
    if (!a || !a->m_hObject || (mode != RGN_COPY && (!b || !b->m_hObject)))
        return ERROR;
    const QRegion& ra = a->m_hObject->region;
    QRegion result;
    switch (mode) {
    case RGN_AND:
        result = ra.intersected(b->m_hObject->region);
        break;
    case RGN_OR:
        result = ra.united(b->m_hObject->region);
        break;
    case RGN_XOR:
        result = ra.xored(b->m_hObject->region);
        break;
    case RGN_DIFF:
        result = ra.subtracted(b->m_hObject->region);
        break;
    case RGN_COPY:
        result = ra;
        break;
    default:
        return ERROR;
    }
    // An existing region is changed in place, so its handle stays the same and every holder of the
    // object sees the new shape. CreateRectRgn, by contrast, makes a new object.
    if (!m_hObject)
        Own(MakeRegion(result));
    else
        m_hObject->region = result;
    return KindOf(result);
}

void CRgn::SetRectRgn(int left, int top, int right, int bottom) {
    CRect r{left, top, right, bottom};
    r.NormalizeRect();
    if (!m_hObject)
        Own(MakeRegion(QRegion(ToQRect(r))));
    else
        m_hObject->region = QRegion(ToQRect(r));
}

int CRgn::OffsetRgn(int dx, int dy) {
    if (!m_hObject)
        return ERROR;
    m_hObject->region.translate(dx, dy);
    return KindOf(m_hObject->region);
}

BOOL CRgn::PtInRegion(int x, int y) const {
    return m_hObject && m_hObject->region.contains(QPoint(x, y));
}

// QRect's right and bottom name the last pixel inside, so one is added to get the excluded edge:
// pixels 10 to 19 give 20. An empty region yields a default rectangle and NULLREGION.
int CRgn::GetRgnBox(CRect* rect) const {
    if (!m_hObject || !rect)
        return ERROR;
    QRect b = m_hObject->region.boundingRect();
    *rect = b.isEmpty() ? CRect{} : CRect{b.left(), b.top(), b.right() + 1, b.bottom() + 1};
    return KindOf(m_hObject->region);
}

// False when either side has no region, even if both lack one.
BOOL CRgn::EqualRgn(const CRgn* other) const {
    return m_hObject && other && other->m_hObject && m_hObject->region == other->m_hObject->region;
}

std::vector<CRect> CRgn::GetRects() const {
    std::vector<CRect> out;
    if (!m_hObject)
        return out;
    for (const QRect& r : m_hObject->region)
        out.push_back({r.left(), r.top(), r.right() + 1, r.bottom() + 1});
    return out;
}

// ---------------------------------------------------------------- image resources

namespace {
// The encoded bytes are kept after decoding because GetImageResourceBytes returns them. tried also
// records a failure, so damaged data is not decoded again on each request.
struct ImageResource {
    std::vector<uint8_t> bytes;
    QImage decoded; // made at the first request
    bool tried = false;
};
std::mutex g_imageMutex;
// Callers must hold g_imageMutex for as long as they use the map or an entry in it. Being a local
// static, the map is built on first use, so static initialisers elsewhere can register images
// whatever the start order.
std::map<UINT, ImageResource>& Images() {
    static std::map<UINT, ImageResource> images;
    return images;
}
} // namespace

// Copies the data, so the caller's buffer may go afterwards. Registering an id again replaces the
// bytes and forgets the decoded image; bitmaps loaded earlier keep their pixels.
void RegisterImageResource(UINT id, const uint8_t* data, size_t size) {
    std::lock_guard lock(g_imageMutex);
    Images()[id] = ImageResource{std::vector<uint8_t>(data, data + size), QImage(), false};
}

BOOL HasImageResource(UINT id) {
    std::lock_guard lock(g_imageMutex);
    return Images().count(id) != 0;
}

std::vector<uint8_t> GetImageResourceBytes(UINT id) {
    std::lock_guard lock(g_imageMutex);
    auto it = Images().find(id);
    return it == Images().end() ? std::vector<uint8_t>() : it->second.bytes;
}

// Decodes under the lock, so two threads asking at once do the work only once. An unknown id or
// undecodable bytes give a null image, which callers test with isNull. The returned QImage shares
// its pixels until someone writes to it.
QImage GetImageResource(UINT id) {
    std::lock_guard lock(g_imageMutex);
    auto it = Images().find(id);
    if (it == Images().end())
        return QImage();
    ImageResource& r = it->second;
    if (!r.tried && !r.bytes.empty())
        r.decoded.loadFromData(r.bytes.data(), static_cast<int>(r.bytes.size()));
    r.tried = true;
    return r.decoded;
}

// Decodes the image if that has not happened yet. On failure width and height are left untouched.
BOOL GetBitmapSize(UINT id, int& width, int& height) {
    const QImage image = GetImageResource(id);
    if (image.isNull())
        return FALSE;
    width = image.width();
    height = image.height();
    return TRUE;
}

} // namespace platform::gdi
