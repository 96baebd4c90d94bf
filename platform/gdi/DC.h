#pragma once
// Device contexts with the semantics of the window system's graphics interface, over
// the toolkit's painter: pens, brushes, fonts, bitmaps and regions as GDI objects, the
// mapping modes the drawing code uses (MM_TEXT with a window origin, MM_LOMETRIC with
// y up, MM_ANISOTROPIC for stretched pictures), GDI's pixel rules (a line leaves out its
// end point, a rectangle its right and bottom edge), binary raster operations (XOR
// outlines that vanish when drawn twice), clip regions, text with alignment and
// escapement, and four targets: a window (a painter the window layer hands in), a memory
// bitmap, a printer or PDF file, and an enhanced metafile (CMetaFileDC, EnhMetaFile.h).
//
// Every context has an output device (m_hDC) and an attribute device (m_hAttribDC),
// normally the same. State changes go to both, drawing to the output device, and
// measurements (text extents and metrics, device capabilities) come from the attribute
// device, so a metafile drawn for a printer is laid out with the printer's metrics.
//
// Fonts and text need the toolkit's GUI application: the layer makes one itself the
// first time it needs it (InitGdi), so a program without windows (a report engine, a
// data server) draws text too.

#include "platform/gdi/GdiTypes.h"

#include <memory>
#include <string>
#include <vector>

class QPainter;

namespace platform::gdi {

// Makes the toolkit's GUI application once, when the program has none: the window
// layer's own (SetApplicationFactory) when it is linked in, else one on the offscreen
// platform unless QT_QPA_PLATFORM names another, so that no display is needed. Safe to
// call from anywhere, any number of times; the drawing layer calls it itself.
void InitGdi();
// The window layer hands in how it makes its application (a widgets application).
void SetApplicationFactory(void (*make)());

namespace detail {
struct GdiObj;
class Device;
struct MetaFile;
} // namespace detail

using HGDIOBJ = detail::GdiObj*;
using HPEN = HGDIOBJ;
using HBRUSH = HGDIOBJ;
using HFONT = HGDIOBJ;
using HBITMAP = HGDIOBJ;
using HRGN = HGDIOBJ;
using HDC = detail::Device*;
using HENHMETAFILE = detail::MetaFile*;

class CDC;
class CGdiObject;

// Whether the handle names a device context that exists now (a handle that came in as a
// number, from a script or another library, is checked before it is drawn into).
bool IsLiveDC(HDC dc);

// The stock objects (never deleted); null for an unknown index.
HGDIOBJ GetStockObject(int index);
// System colours from the toolkit's palette.
COLORREF GetSysColor(int index);
// The Windows face names as the metric-compatible free faces: Arial and MS Sans Serif
// are Liberation Sans, Times New Roman Liberation Serif, Courier (New) Liberation Mono.
std::string MapFontFace(const std::string& face);
// Deletes a GDI object made through the wrappers below; stock objects stay.
BOOL DeleteObject(HGDIOBJ object);

// The base of pens, brushes, fonts, bitmaps and regions. The wrapper owns its object and
// deletes it when destroyed. A device context holds its own reference to what is
// selected into it, so deleting a selected object never leaves the context dangling.
class CGdiObject {
public:
    CGdiObject();
    virtual ~CGdiObject();
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;

    HGDIOBJ m_hObject = nullptr;
    HGDIOBJ GetSafeHandle() const { return m_hObject; }
    operator HGDIOBJ() const { return m_hObject; }
    BOOL DeleteObject();
    BOOL CreateStockObject(int index);
    // The wrapper of a handle: its owner, or a wrapper the object keeps for callers that
    // got the handle without one (stock objects, objects a metafile made).
    static CGdiObject* FromHandle(HGDIOBJ object);
    // The layer's shared reference to the object.
    const std::shared_ptr<detail::GdiObj>& Shared() const { return m_object; }

protected:
    void Own(std::shared_ptr<detail::GdiObj> object);
    std::shared_ptr<detail::GdiObj> m_object;
    friend class CDC;
};

class CPen : public CGdiObject {
public:
    CPen() = default;
    CPen(UINT style, int width, COLORREF colour) { CreatePen(style, width, colour); }
    BOOL CreatePen(UINT style, int width, COLORREF colour);
    BOOL CreatePenIndirect(const LOGPEN* pen);
    int GetLogPen(LOGPEN* pen) const;
    static CPen* FromHandle(HPEN pen) { return static_cast<CPen*>(CGdiObject::FromHandle(pen)); }
};

class CBrush : public CGdiObject {
public:
    CBrush() = default;
    explicit CBrush(COLORREF colour) { CreateSolidBrush(colour); }
    BOOL CreateSolidBrush(COLORREF colour);
    BOOL CreateBrushIndirect(const LOGBRUSH* brush);
    int GetLogBrush(LOGBRUSH* brush) const;
    static CBrush* FromHandle(HBRUSH brush) {
        return static_cast<CBrush*>(CGdiObject::FromHandle(brush));
    }
};

class CFont : public CGdiObject {
public:
    BOOL CreateFontIndirect(const LOGFONT* font);
    BOOL CreateFont(int height, int width, int escapement, int orientation, int weight,
                    uint8_t italic, uint8_t underline, uint8_t strikeOut, uint8_t charSet,
                    uint8_t outPrecision, uint8_t clipPrecision, uint8_t quality,
                    uint8_t pitchAndFamily, const std::string& face);
    // A font of pointSize tenths of a point; the height is converted to logical units of
    // the context's attribute device (the screen at 96 dots per inch without one).
    BOOL CreatePointFont(int pointSize, const std::string& face, CDC* dc = nullptr);
    // lfHeight in tenths of a point, the rest as given.
    BOOL CreatePointFontIndirect(const LOGFONT* font, CDC* dc = nullptr);
    int GetLogFont(LOGFONT* font) const;
    static CFont* FromHandle(HFONT font) {
        return static_cast<CFont*>(CGdiObject::FromHandle(font));
    }
};

// Pairs of colours that LoadMappedBitmap exchanges.
struct COLORMAP {
    COLORREF from = 0;
    COLORREF to = 0;
};

// A device-dependent bitmap: 32 bits per pixel, no alpha.
class CBitmap : public CGdiObject {
public:
    BOOL CreateBitmap(int width, int height);
    BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
    // The bitmap resource of that id (the image table of the resources).
    BOOL LoadBitmap(UINT id);
    // The same with colours exchanged; without a map, the classic button colours become
    // the system's (black: button text, dark grey: shadow, light grey: face, white:
    // highlight).
    BOOL LoadMappedBitmap(UINT id, const COLORMAP* map = nullptr, int mapSize = 0);
    // An image file's bytes (BMP, PNG); false when they are no image.
    BOOL LoadImageBytes(const std::vector<uint8_t>& bytes);
    CSize GetSize() const;
    COLORREF GetPixel(int x, int y) const; // 0xFFFFFFFF outside
    // The pixels as a PNG file's bytes (for tests and exports).
    std::vector<uint8_t> ToPng() const;
    static CBitmap* FromHandle(HBITMAP bitmap) {
        return static_cast<CBitmap*>(CGdiObject::FromHandle(bitmap));
    }
};

// Regions in logical units as they are made; SelectClipRgn reads them as device units,
// PaintRgn and FillRgn as logical units, as the window system does.
class CRgn : public CGdiObject {
public:
    BOOL CreateRectRgn(int left, int top, int right, int bottom);
    BOOL CreateRectRgnIndirect(const CRect* rect);
    BOOL CreatePolygonRgn(const CPoint* points, int count, int fillMode);
    // This region becomes a mode b (RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF, RGN_COPY);
    // returns the region kind (NULLREGION, SIMPLEREGION, COMPLEXREGION) or ERROR.
    int CombineRgn(const CRgn* a, const CRgn* b, int mode);
    void SetRectRgn(int left, int top, int right, int bottom);
    int OffsetRgn(int dx, int dy);
    BOOL PtInRegion(int x, int y) const;
    int GetRgnBox(CRect* rect) const;
    BOOL EqualRgn(const CRgn* other) const;
    // The region as rectangles, top to bottom and left to right.
    std::vector<CRect> GetRects() const;
    static CRgn* FromHandle(HRGN region) {
        return static_cast<CRgn*>(CGdiObject::FromHandle(region));
    }
};

class CDC {
public:
    CDC();
    virtual ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    HDC m_hDC = nullptr;
    HDC m_hAttribDC = nullptr;
    HDC GetSafeHdc() const { return m_hDC; }
    operator HDC() const { return m_hDC; }

    // Takes a device made elsewhere as both output and attribute device; Detach gives it
    // back without deleting it.
    BOOL Attach(HDC dc);
    HDC Detach();
    void SetAttribDC(HDC dc);
    void SetOutputDC(HDC dc);
    void ReleaseAttribDC();
    void ReleaseOutputDC();

    // A memory context with a 1 x 1 bitmap selected, compatible with the given context
    // (its resolution; the screen's without one).
    BOOL CreateCompatibleDC(CDC* dc);
    // A printer context. The device "PDF" (any case), or an output name ending in ".pdf",
    // writes a PDF file to the output path; any other device names a printer of the
    // system. devMode (optional) gives orientation and paper (PrinterSetup.h).
    BOOL CreateDC(const std::string& driver, const std::string& device, const std::string& output,
                  const std::vector<uint8_t>* devMode = nullptr);
    // Deletes the devices this context made (not attached ones).
    BOOL DeleteDC();

    // Printing: a document of pages. EndDoc writes the PDF file; values above 0 succeed.
    int StartDoc(const std::string& documentName);
    int StartPage();
    int EndPage();
    int EndDoc();
    int AbortDoc();

    // State.
    int SaveDC();
    BOOL RestoreDC(int savedDC); // -1: the last saved
    int SetMapMode(int mode);
    int GetMapMode() const;
    CPoint SetWindowOrg(int x, int y);
    CPoint SetWindowOrg(CPoint p) { return SetWindowOrg(p.x, p.y); }
    CPoint OffsetWindowOrg(int dx, int dy);
    CPoint GetWindowOrg() const;
    CSize SetWindowExt(int cx, int cy);
    CSize GetWindowExt() const;
    CPoint SetViewportOrg(int x, int y);
    CPoint SetViewportOrg(CPoint p) { return SetViewportOrg(p.x, p.y); }
    CPoint OffsetViewportOrg(int dx, int dy);
    CPoint GetViewportOrg() const;
    CSize SetViewportExt(int cx, int cy);
    CSize GetViewportExt() const;
    void LPtoDP(CPoint* points, int count = 1) const;
    void LPtoDP(CRect* rect) const;
    void DPtoLP(CPoint* points, int count = 1) const;
    void DPtoLP(CRect* rect) const;
    void LPtoDP(CSize* size) const;
    void DPtoLP(CSize* size) const;
    int GetDeviceCaps(int index) const;

    // Objects. The pointer returned is the wrapper of the object selected before.
    CPen* SelectObject(CPen* pen);
    CBrush* SelectObject(CBrush* brush);
    CFont* SelectObject(CFont* font);
    CBitmap* SelectObject(CBitmap* bitmap);
    int SelectObject(CRgn* region) { return SelectClipRgn(region); }
    HGDIOBJ SelectObject(HGDIOBJ object);
    CGdiObject* SelectStockObject(int index);
    CPen* GetCurrentPen() const;
    CBrush* GetCurrentBrush() const;
    CFont* GetCurrentFont() const;
    CBitmap* GetCurrentBitmap() const;

    COLORREF SetTextColor(COLORREF colour);
    COLORREF GetTextColor() const;
    COLORREF SetBkColor(COLORREF colour);
    COLORREF GetBkColor() const;
    int SetBkMode(int mode);
    int GetBkMode() const;
    UINT SetTextAlign(UINT flags);
    UINT GetTextAlign() const;
    int SetROP2(int mode);
    int GetROP2() const;
    int SetPolyFillMode(int mode);
    int GetPolyFillMode() const;

    // Clipping. A region passed to SelectClipRgn is in device units; null removes the
    // clip region (RGN_COPY). The result is the kind of the new clip region.
    int SelectClipRgn(CRgn* region);
    int SelectClipRgn(CRgn* region, int mode);
    int IntersectClipRect(int left, int top, int right, int bottom);
    int IntersectClipRect(const CRect& r) {
        return IntersectClipRect(r.left, r.top, r.right, r.bottom);
    }
    int ExcludeClipRect(int left, int top, int right, int bottom);
    int ExcludeClipRect(const CRect& r) {
        return ExcludeClipRect(r.left, r.top, r.right, r.bottom);
    }
    // The smallest rectangle around the visible area, in logical units.
    int GetClipBox(CRect* rect) const;
    BOOL PtVisible(int x, int y) const;

    // Lines and shapes.
    CPoint MoveTo(int x, int y);
    CPoint MoveTo(CPoint p) { return MoveTo(p.x, p.y); }
    BOOL LineTo(int x, int y);
    BOOL LineTo(CPoint p) { return LineTo(p.x, p.y); }
    CPoint GetCurrentPosition() const;
    BOOL Polyline(const CPoint* points, int count);
    BOOL Polygon(const CPoint* points, int count);
    BOOL Rectangle(int left, int top, int right, int bottom);
    BOOL Rectangle(const CRect& r) { return Rectangle(r.left, r.top, r.right, r.bottom); }
    COLORREF SetPixel(int x, int y, COLORREF colour);
    BOOL SetPixelV(int x, int y, COLORREF colour);
    COLORREF GetPixel(int x, int y) const; // 0xFFFFFFFF where there is no pixel to read
    void FillRect(const CRect& rect, CBrush* brush);
    // Leaves the background colour set to the colour, as the framework's does.
    void FillSolidRect(const CRect& rect, COLORREF colour);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF colour);
    void FrameRect(const CRect& rect, CBrush* brush);
    void InvertRect(const CRect& rect);
    // A one-unit frame: top and left in one colour, right and bottom in the other.
    void Draw3dRect(const CRect& rect, COLORREF topLeft, COLORREF bottomRight);
    void Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight);
    BOOL DrawEdge(CRect* rect, UINT edge, UINT flags);
    // The dotted frame of the keyboard focus; drawn twice it is gone.
    void DrawFocusRect(const CRect& rect);
    BOOL FillRgn(CRgn* region, CBrush* brush);
    BOOL PaintRgn(CRgn* region);

    // Blits between contexts (the source a memory context).
    BOOL BitBlt(int x, int y, int width, int height, CDC* source, int xSrc, int ySrc, DWORD rop);
    BOOL StretchBlt(int x, int y, int width, int height, CDC* source, int xSrc, int ySrc,
                    int srcWidth, int srcHeight, DWORD rop);
    BOOL PatBlt(int x, int y, int width, int height, DWORD rop);

    // Text (UTF-8).
    BOOL TextOut(int x, int y, const std::string& text);
    BOOL ExtTextOut(int x, int y, UINT options, const CRect* rect, const std::string& text,
                    const int* dx = nullptr);
    // Returns the text height in logical units (from the rectangle's top to the bottom of
    // the text with DT_VCENTER or DT_BOTTOM); DT_CALCRECT fits the rectangle to the text
    // and draws nothing.
    int DrawText(const std::string& text, CRect* rect, UINT format);
    int DrawText(const std::string& text, const CRect& rect, UINT format) {
        CRect r = rect;
        return DrawText(text, &r, format & ~DT_CALCRECT);
    }
    // Width of the text and height of the font, in logical units of the attribute device.
    CSize GetTextExtent(const std::string& text) const;
    CSize GetOutputTextExtent(const std::string& text) const;
    BOOL GetTextMetrics(TEXTMETRIC* metrics) const;
    BOOL GetOutputTextMetrics(TEXTMETRIC* metrics) const;

    // Plays an enhanced metafile into the rectangle (logical units), stretched to it.
    BOOL PlayMetaFile(HENHMETAFILE metafile, const CRect& rect);

protected:
    std::vector<std::unique_ptr<detail::Device>> m_owned;
    void AdoptDevice(std::unique_ptr<detail::Device> device);
    friend BOOL AttachPainter(CDC& dc, QPainter* painter, int width, int height);

private:
    HGDIOBJ Select(HGDIOBJ object);
};

// A memory context over its own bitmap that can be resized (the off-screen picture of a
// window that grows with it). The top-left part of the old picture is kept.
class CMemoryDC : public CDC {
public:
    CMemoryDC() = default;
    CMemoryDC(CDC* compatible, int width, int height) { Create(compatible, width, height); }
    BOOL Create(CDC* compatible, int width, int height);
    BOOL Resize(int width, int height);
    CSize GetSize() const;
    CBitmap& Bitmap() { return m_bitmap; }

private:
    CBitmap m_bitmap;
};

// A context for measuring with the screen's metrics (the window device context outside
// painting): nothing it draws is shown.
class CScreenInfoDC : public CDC {
public:
    CScreenInfoDC();
};

} // namespace platform::gdi
