#pragma once
// Drawing objects: small objects that know a rectangle, a pen and a brush and draw
// themselves into any device context (a window's memory bitmap, a printer, an enhanced
// metafile), never outside the clip rectangle they are given. They are made for one
// drawing pass and dropped; nothing is cached between passes.
//
// Every Draw that paints selects the clip rectangle as the clip region and its own pen,
// brush and font, and afterwards selects the previous objects back and removes the clip
// region (the context has none when Draw returns). Bad input never throws: a null
// context, a context without an output device, an empty rectangle, a missing transform
// or data, an empty visible run, or a scale control that could not be made draws
// nothing.
//
// The scale objects hold a hidden axis-scale control (a child of the given parent or of
// the main window) and let it draw through DrawDirect, so scales reach metafiles and
// printers with the control's own tick and label rules; they must be made and dropped on
// the main thread while that window exists.

#include <memory>
#include <string>
#include <vector>

#include "analysis/objects/Data2D.h"
#include "app/Quantview/drawing/Transform.h"
#include "app/Quantview/views/ZKPScale.h"
#include "app/support/ui/UiHelpers.h"
#include "platform/gdi/DC.h"

namespace VEXA::PEAKORA {

using platform::gdi::CDC;
using platform::gdi::CRect;
using platform::gdi::LOGBRUSH;
using platform::gdi::LOGPEN;
using VEXA::PELT::CPELTPtr;

class IDrawObject {
public:
    virtual ~IDrawObject() = default;
    virtual const CRect& GetRect() const = 0;
    virtual void SetRect(const CRect& rect) = 0;
    virtual const LOGPEN& GetLogPen() const = 0;
    virtual void SetLogPen(const LOGPEN& pen) = 0;
    virtual const LOGBRUSH& GetLogBrush() const = 0;
    virtual void SetLogBrush(const LOGBRUSH& brush) = 0;
    virtual void Draw(CDC* dc, const CRect& clip) const = 0;
};

class IDrawDataObject : public IDrawObject {
public:
    // The shared value-to-pixel map; may be empty.
    virtual const ITransformXYPtr& GetTransformXYPtr() const = 0;
    virtual void SetTransformXYPtr(ITransformXYPtr transform) = 0;
    // A pointer owning a clone of the held map, or empty.
    virtual ITransformXYPtr CloneTransformXYPtr() const = 0;
};

using IDrawObjectPtr = boost::shared_ptr<IDrawObject>;
using IDrawDataObjectPtr = boost::shared_ptr<IDrawDataObject>;

class CDrawObject : public IDrawObject {
public:
    explicit CDrawObject(const CRect& rect = CRect{});

    const CRect& GetRect() const override { return m_rect; }
    void SetRect(const CRect& rect) override { m_rect = rect; }
    const LOGPEN& GetLogPen() const override { return m_logPen; }
    void SetLogPen(const LOGPEN& pen) override { m_logPen = pen; }
    const LOGBRUSH& GetLogBrush() const override { return m_logBrush; }
    void SetLogBrush(const LOGBRUSH& brush) override { m_logBrush = brush; }
    void Draw(CDC*, const CRect&) const override {}

    // Pen and brush made from the fields; whether the object could be made.
    bool CreatePen(CDC* dc, platform::gdi::CPen& pen) const;
    bool CreateBrush(CDC* dc, platform::gdi::CBrush& brush) const;

    LOGPEN m_logPen;
    LOGBRUSH m_logBrush;
    CRect m_rect;
};

class CDrawDataObject : public IDrawDataObject {
public:
    CDrawDataObject(const CRect& rect, ITransformXYPtr transform);

    const CRect& GetRect() const override { return m_drawObject.GetRect(); }
    void SetRect(const CRect& rect) override { m_drawObject.SetRect(rect); }
    const LOGPEN& GetLogPen() const override { return m_drawObject.GetLogPen(); }
    void SetLogPen(const LOGPEN& pen) override { m_drawObject.SetLogPen(pen); }
    const LOGBRUSH& GetLogBrush() const override { return m_drawObject.GetLogBrush(); }
    void SetLogBrush(const LOGBRUSH& brush) override { m_drawObject.SetLogBrush(brush); }
    void Draw(CDC* dc, const CRect& clip) const override { m_drawObject.Draw(dc, clip); }

    const ITransformXYPtr& GetTransformXYPtr() const override { return m_pTransformXY; }
    void SetTransformXYPtr(ITransformXYPtr transform) override {
        m_pTransformXY = std::move(transform);
    }
    ITransformXYPtr CloneTransformXYPtr() const override;

protected:
    CDrawObject m_drawObject;
    ITransformXYPtr m_pTransformXY;
};

// The polyline of one x/y data set. CalcPixelCoordinates must run after the transform
// and data are set and before Draw; the points hold for that transform and rectangle.
class CDrawData : public CDrawDataObject {
public:
    explicit CDrawData(const CPELTPtr<VEXA::PELT::IData2D>& data);

    void SetData(const CPELTPtr<VEXA::PELT::IData2D>& data) { m_pData = data; }
    // The visible run of the data (plus one sample before and two after it, so the line
    // enters and leaves the area), folded to at most two points per pixel column.
    void CalcPixelCoordinates(const CRect& dataRect);
    // One polyline; a single point is a filled square of twice the pen width.
    void Draw(CDC* dc, const CRect& clip) const override;
    const std::vector<POINT>& GetPoints() const { return m_points; }

private:
    CPELTPtr<VEXA::PELT::IData2D> m_pData;
    std::vector<POINT> m_points;
};

// The back walls of the box of the stacked display: floor, top edges of the left and
// back walls and the back-left edge; the front face gets no lines.
class CDraw3DFrame : public CDrawObject {
public:
    explicit CDraw3DFrame(const CRect& rect);
    void Draw(CDC* dc, const CRect& clip) const override;

    double m_dAngle = 45.0;
    double m_dWidthFactor = 0.75;
    double m_dHeightFactor = 5.0 / 6.0;
};

class CDrawRectangle : public CDrawObject {
public:
    explicit CDrawRectangle(const CRect& rect) : CDrawObject(rect) {}
    void Draw(CDC* dc, const CRect& clip) const override;
};

class CDrawText : public CDrawObject {
public:
    explicit CDrawText(const CRect& rect);
    // The text inside the rectangle less a third of a "W" left and right and a quarter
    // of its height top and bottom, with the DrawText flags of m_nFormat.
    void Draw(CDC* dc, const CRect& clip) const override;

    std::string m_strText;
    CFontInfo m_fontInfo;
    UINT m_nFormat = 0;
    COLORREF m_crBackground = 0xFFFFFF;
    int m_nBkMode = platform::gdi::TRANSPARENT;
};

// The axis title of a scale: the quantity, and " [unit]" when there is a unit.
std::string MakeAxisTitle(const std::string& quantity, const std::string& unit);

// What both axis scales hold: the value range, the title's parts and a hidden scale
// control, child of the given parent or of the main window, that draws them.
template <class TScale> class CDrawScaleT : public CDrawObject {
public:
    CDrawScaleT(double minimum, double maximum, const std::string& quantity,
                const std::string& unit, bool logarithmic, const CRect& rect,
                platform::ui::CWnd* parent);
    ~CDrawScaleT() override;
    CDrawScaleT(const CDrawScaleT&) = delete;
    CDrawScaleT& operator=(const CDrawScaleT&) = delete;

    // The scale in the object's font, within the clip; the context is restored after.
    void Draw(CDC* dc, const CRect& clip) const override;
    std::string GetAxisTitle() const { return MakeAxisTitle(m_strQuantity, m_strUnit); }
    // Whether the hidden control exists (it draws nothing otherwise).
    bool HasControl() const { return m_scale.m_hWnd != nullptr; }
    const platform::ui::CWnd* GetControlWindow() const { return &m_scale; }

    double m_dMin, m_dMax;
    std::string m_strQuantity, m_strUnit;
    bool m_bLogScale;
    CFontInfo m_fontInfo;

protected:
    // The scale and its title, with the font selected; w is the extent of "W" in it.
    virtual void DrawScale(CDC* dc, const platform::gdi::CSize& w) const = 0;

    mutable TScale m_scale;
};

// A horizontal axis scale whose value range spans exactly the rectangle's width, with
// its title at the lower right corner.
class CDrawXScale : public CDrawScaleT<CZKPHorizontalScale> {
public:
    using CDrawScaleT::CDrawScaleT;

protected:
    void DrawScale(CDC* dc, const platform::gdi::CSize& w) const override;
};

// A vertical axis scale whose value range spans exactly the rectangle's height, with its
// title at the upper left corner (the caller gives it a font turned by 90 degrees).
class CDrawYScale : public CDrawScaleT<CZKPVerticalScale> {
public:
    using CDrawScaleT::CDrawScaleT;

protected:
    void DrawScale(CDC* dc, const platform::gdi::CSize& w) const override;
};

// Several data objects one above the other in slots of equal height, each with a y
// scale at its left and a frame, and one x scale under the last slot.
class CDrawDataObjectsWithScales : public CDrawObject {
public:
    class CInfo {
    public:
        CInfo(IDrawDataObjectPtr object, const std::string& quantity, const std::string& unit)
            : m_pDrawDataObject(std::move(object)), m_strYQuantity(quantity), m_strYUnit(unit) {}
        CInfo(const CInfo&) = default;
        CInfo& operator=(const CInfo&) = default;
        virtual ~CInfo() = default;
        IDrawDataObjectPtr GetDrawDataObjectPtr() const { return m_pDrawDataObject; }

        IDrawDataObjectPtr m_pDrawDataObject;
        std::string m_strYQuantity, m_strYUnit;
        double m_dYScaleFactor = 1.0;
    };

    CDrawDataObjectsWithScales(const CRect& rect, const std::vector<CInfo>& infos);
    void Draw(CDC* dc, const CRect& clip) const override;
    // The slot of each record (the data area is the rectangle less room for the scales,
    // measured with "WW8888" in the scale font).
    void CalcRectangles(CDC* dc, std::vector<CRect>& rects) const;

    std::vector<CInfo> m_infos;
    std::string m_strXQuantity;
    std::string m_strXUnit = "a.u.";
    COLORREF m_crScaleColor;
    double m_dXMin = 0.0, m_dXMax = 0.0;
    CFontInfo m_fontInfo;
    double m_dXScaleFactor = 1.0;

private:
    void DrawDataObjectAndYScales(const CInfo& info, const CRect& slot, CDC* dc,
                                  const CRect& clip) const;
    void DrawFrame(const CRect& slot, CDC* dc, const CRect& clip) const;
    void DrawXScale(const CRect& lastSlot, CDC* dc, const CRect& clip) const;
};

// The common part of two rectangles, empty when they do not meet.
inline CRect Intersection(const CRect& a, const CRect& b) {
    CRect r;
    r.IntersectRect(a, b);
    return r;
}
inline bool Meets(const CRect& a, const CRect& b) {
    return !Intersection(a, b).IsRectEmpty();
}

// Selects a clip rectangle and GDI objects and puts everything back when it ends: the
// previous pen, brush and font, no clip region, and (when saved) text colour, background
// colour, background mode and text alignment.
class CDrawScope {
public:
    CDrawScope(CDC* dc, const CRect& clip);
    ~CDrawScope();
    CDrawScope(const CDrawScope&) = delete;
    CDrawScope& operator=(const CDrawScope&) = delete;
    void Select(platform::gdi::CPen* pen);
    void Select(platform::gdi::CBrush* brush);
    void Select(platform::gdi::CFont* font);
    // Keeps the text state (colours, mode, alignment) to restore it at the end.
    void SaveTextState();

private:
    CDC* m_dc;
    platform::gdi::CPen* m_oldPen = nullptr;
    platform::gdi::CBrush* m_oldBrush = nullptr;
    platform::gdi::CFont* m_oldFont = nullptr;
    bool m_bText = false;
    COLORREF m_crText = 0, m_crBack = 0;
    int m_nBkMode = 0;
    UINT m_nAlign = 0;
};

// True when the context can be drawn into (it exists and has an output device).
inline bool CanDraw(const CDC* dc) {
    return dc && dc->GetSafeHdc();
}

} // namespace VEXA::PEAKORA
