#pragma once
// The diagram kit's canvas: a window that observes a model and draws it, and its
// controller (ODController.h) that turns mouse, keys and commands into changes.
//
// Measuring: the logical unit follows the mapping mode (MM_LOMETRIC: 0.1 mm). The model
// keeps y growing downwards, as the layout's components and the engine's page flow have
// it; the device context is in MM_LOMETRIC, whose y grows upwards, so a model point
// (x, y) is drawn at logical (x, -y). At a magnification other than 100 % the context is
// MM_ANISOTROPIC with MM_LOMETRIC's extents scaled, the same axes. The virtual area (origin
// and size, the model's page) is what the scroll position moves over; rulers count it in
// a measure unit, scaled by the ratio of the two scale measures.
//
// Drawing is buffered when the buffered wrapper is on: the whole client area is drawn
// into a memory bitmap and copied to the window in one blit.

#include "platform/diagram/ODCommand.h"
#include "platform/diagram/ODModel.h"
#include "platform/gdi/DC.h"
#include "platform/ui/Window.h"

#include <memory>
#include <unordered_map>
#include <vector>

namespace platform::diagram {

using platform::gdi::CDC;
using platform::gdi::CPoint;
using platform::gdi::CRect;
using platform::gdi::CSize;
using platform::ui::BOOL;
using platform::ui::LPARAM;
using platform::ui::LRESULT;
using platform::ui::UINT;
using platform::ui::WPARAM;

class CODController;

// A physical length: a value in a measure unit.
struct ODMeasure {
    float value = 1.0f;
    ODUnit unit = ODUnit::Centimetres;
};
// Millimetres in one of the unit.
double MillimetresPerUnit(ODUnit unit);

// The kit's resize handles, clockwise from the top left.
enum class ODHandle {
    None = -1,
    TopLeft,
    Top,
    TopRight,
    Right,
    BottomRight,
    Bottom,
    BottomLeft,
    Left
};

class CODViewport : public platform::ui::CWnd {
public:
    CODViewport();
    ~CODViewport() override;

    // Creates the canvas window as a child.
    BOOL CreateCanvas(platform::ui::CWnd* parent, const CRect& rect, UINT id = 0);

    // The model: the viewport observes it (loads and undo-list changes redraw it) and hands
    // it to its controller. Null detaches.
    virtual void SetModel(CODModel* model);
    CODModel* GetModel() const { return m_model; }

    // The controller, made on first use through CreateController.
    CODController* GetController();
    virtual void CreateController();
    void SetController(CODController* controller, bool owned);

    // Measuring.
    virtual void OnInitialUpdate();
    void SetMapMode(int mode) { m_mapMode = mode, Remap(); }
    int GetMapMode() const { return m_mapMode; }
    void SetVirtualOrigin(ODPoint origin) { m_virtualOrigin = origin, Remap(); }
    void SetVirtualSize(CSize size) { m_virtualSize = size, Remap(); }
    ODPoint GetVirtualOrigin() const { return m_virtualOrigin; }
    CSize GetVirtualSize() const { return m_virtualSize; }
    // The physical size of one logical unit (0.1 mm in MM_LOMETRIC), scaled by the
    // rulers' scale measures when there are rulers.
    virtual ODMeasure GetLogicalUnitMeasure() const;
    // The device mapping again (after a change of the mapping, the zoom or the screen).
    void UpdateDeviceMapping() { Remap(); }

    // Magnification in percent, horizontal and vertical.
    void SetMagnification(int percentX, int percentY);
    CSize GetMagnification() const { return {m_zoomX, m_zoomY}; }
    void ZoomToFit();
    void ZoomToRect(const ODRect& area);
    // The model point shown at the top left of the drawing area.
    void SetScrollPosition(ODPoint topLeft);
    ODPoint GetScrollPosition() const { return m_scroll; }

    // Rulers.
    bool HasRulers() const { return m_rulers; }
    void ShowRulers(bool on) { m_rulers = on, Remap(); }
    ODUnit GetRulerUnit() const { return m_rulerUnit; }
    void SetRulerUnit(ODUnit unit) { m_rulerUnit = unit, Redraw(); }
    void SetScaleMeasures(ODMeasure first, ODMeasure second) {
        m_scale[0] = first, m_scale[1] = second, Redraw();
    }
    ODMeasure GetScaleMeasure(int which) const { return m_scale[which ? 1 : 0]; }
    // The second measure over the first, in one unit.
    double GetScaleFactor() const;
    static constexpr int kRulerSize = 22; // pixels

    // Grid and page bounds.
    const ODGridSpacing& GetGridSpacing() const { return m_grid; }
    void SetGridSpacing(const ODGridSpacing& grid) { m_grid = grid, Redraw(); }
    bool IsGridOn() const { return m_gridOn; }
    void SetGridOn(bool on) { m_gridOn = on, Redraw(); }
    bool IsGridCatchOn() const { return m_gridCatch; }
    void SetGridCatch(bool on) { m_gridCatch = on; }
    bool ArePageBoundsOn() const { return m_pageBounds; }
    void SetPageBounds(bool on) { m_pageBounds = on, Redraw(); }
    // The grid step in logical units, horizontal and vertical (at least 1).
    CSize GetGridStep() const;
    ODPoint SnapToGrid(ODPoint p) const;

    // Buffered drawing.
    bool IsBuffered() const { return m_buffered; }
    void SetBuffered(bool on) { m_buffered = on; }

    // The viewport's own properties: the fill of the canvas background (transparent by
    // default: the window's colour shows).
    CODFillProperties& BackgroundFill() { return m_fill; }

    // Conversions between the model and the window's client pixels.
    CPoint ModelToDevice(ODPoint p) const;
    ODPoint DeviceToModel(CPoint p) const;
    int DeviceToModelLength(int pixels) const;
    // Prepares a context for drawing model shapes: the mapping, the origins and the clip.
    virtual void OnPrepareDC(CDC* dc);
    // Draws the whole client area (background, page, grid, components, handles, rulers).
    virtual void Draw(CDC* dc);
    // The same for an area of that size, window or not (pictures, measurements).
    void DrawArea(CDC* dc, const CRect& client);
    // Draws the components alone onto a prepared context.
    void DrawComponents(CDC* dc);
    // The whole client area into a PNG file (what the window shows).
    bool RenderToPng(const std::string& path);
    void Redraw();

    // Hit testing, in client pixels: the topmost top-level component under the point.
    CODComponent* HitTest(CPoint device) const;
    // A handle of the component's bounds under the point.
    ODHandle HitHandle(const CODComponent& component, CPoint device) const;
    // The handles' rectangles in client pixels.
    std::vector<CRect> HandleRects(const ODRect& bounds) const;
    std::vector<CRect> VertexRects(const CODComponent& component) const;
    static constexpr int kHandleSize = 7; // pixels

    // The cursor shown over the canvas (the kit's cursor resource ids; 1017 inserting).
    void SetCanvasCursor(uint32_t id);
    uint32_t GetCanvasCursor() const { return m_cursor; }

    // Mouse and key input for the controller; true when it handled it. A host window
    // offers its own input here first.
    bool OnCanvasInput(UINT message, WPARAM wParam, LPARAM lParam);
    // Messages go to the controller first.
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    // Commands go to the controller.
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra,
                  platform::ui::AFX_CMDHANDLERINFO* pHandlerInfo) override;

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd() override { return 1; } // the buffered picture covers it all
    void OnSize(UINT nType, int cx, int cy) override;
    void OnHScroll(UINT nSBCode, UINT nPos, platform::ui::CWnd* pScrollBar) override;
    void OnVScroll(UINT nSBCode, UINT nPos, platform::ui::CWnd* pScrollBar) override;
    void Remap();
    void UpdateScrollBars();
    bool m_scrollBars = false;

private:
    void DrawRulers(CDC* dc, const CRect& client);
    void DrawGrid(CDC* dc);
    void DrawSelection(CDC* dc);
    void DrawComponent(CDC* dc, const CODComponent& c);
    void ModelChanged();

    CODModel* m_model = nullptr;
    CODController* m_controller = nullptr;
    bool m_ownsController = false;
    std::shared_ptr<CODViewport*> m_self;

    int m_mapMode = platform::gdi::MM_LOMETRIC;
    ODPoint m_virtualOrigin{0, 0};
    CSize m_virtualSize{2100, 2794};
    int m_zoomX = 100, m_zoomY = 100;
    ODPoint m_scroll{0, 0};
    bool m_rulers = false;
    ODUnit m_rulerUnit = ODUnit::Centimetres;
    ODMeasure m_scale[2];
    ODGridSpacing m_grid;
    bool m_gridOn = true, m_gridCatch = false, m_pageBounds = false;
    bool m_buffered = false;
    CODFillProperties m_fill;
    uint32_t m_cursor = 0;

    // The mapping from logical units to client pixels (kept in a context of the screen,
    // so conversions round as drawing does).
    std::unique_ptr<platform::gdi::CScreenInfoDC> m_map;
    std::unique_ptr<platform::gdi::CMemoryDC> m_buffer;
    // Pens, brushes, fonts and bitmaps made for property objects and images; the key's
    // object is held so that an address is not reused while its entry lives.
    struct Cached {
        CODRef<const CODRefObject> keep;
        std::shared_ptr<const void> keepBits;
        std::unique_ptr<platform::gdi::CGdiObject> object;
    };
    std::unordered_map<const void*, Cached> m_gdiCache;
    platform::gdi::CGdiObject* CachedPen(const CODLineProperties* line);
    platform::gdi::CGdiObject* CachedBrush(const CODFillProperties* fill);
    platform::gdi::CGdiObject* CachedFont(const CODFontProperties* font);
    platform::gdi::CGdiObject* CachedImage(const std::shared_ptr<const std::vector<uint8_t>>& bits);
    friend class CODController;
};

// The kit's wrappers, each adding one feature to a viewport class.
template <class Base> class CODRulerWrapper_T : public Base {
public:
    CODRulerWrapper_T() { this->ShowRulers(true); }
};
template <class Base> class MvcBufferedWrapper_T : public Base {
public:
    MvcBufferedWrapper_T() { this->SetBuffered(true); }
};
// Scroll bars that follow the scroll position over the virtual area; the initial update
// runs once in the wrapper's life.
template <class Base> class MvcScrollWrapper_T : public Base {
public:
    MvcScrollWrapper_T() { this->m_scrollBars = true; }
    void OnInitialUpdate() override {
        if (m_initialised)
            return;
        m_initialised = true;
        Base::OnInitialUpdate();
    }

private:
    bool m_initialised = false;
};

// Finds the property of a component, or of the first of its containers that has one.
CODProperty* FindInheritedProperty(const CODComponent& c, int32_t id);

} // namespace platform::diagram
