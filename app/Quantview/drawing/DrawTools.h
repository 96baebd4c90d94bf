/*
 * Splits interactive drawing into tools, which receive a window's mouse events, and drawn objects,
 * which know their handles, hit areas and painting. The integration tool owns one such object at a
 * time and forwards drawing, hit tests and deletion to it, so it does nothing until Initialize has
 * created that object. Start index, end index and peak live in the object; the tool's getters read
 * them from there, and the window can call these once a drag is reported.
 */
#pragma once
// The interactive drawing tool a data window can hold: it takes over the mouse and paints
// itself over the spectra.

#include "analysis/objects/Peak.h"
#include "analysis/objects/Spectrum.h"
#include "platform/gdi/DC.h"
#include "platform/ui/Window.h"

namespace VEXA::PEAKORA {

// A forward declaration is enough because the classes here just hold pointers to the window; code
// that calls into it needs the full header.
class CDataWindow;

class CDrawTool {
public:
    explicit CDrawTool(CDataWindow* window) : m_pWindow(window) {}
    // Copying is barred because a derived tool may own a drawn object through a raw pointer, and
    // two copies would delete it twice.
    CDrawTool(const CDrawTool&) = delete;
    CDrawTool& operator=(const CDrawTool&) = delete;
    virtual ~CDrawTool() = default;

    virtual bool IsActiveRuler() const { return false; }
    virtual void ParamsChanged() {}
    virtual void Delete() {}
    virtual bool MouseOnObject(const platform::gdi::CPoint&, int) { return false; }
    virtual void OnLButtonDown(platform::ui::CWnd* window, unsigned flags,
                               const platform::gdi::CPoint& point);
    virtual void OnLButtonDblClk(platform::ui::CWnd*, unsigned, const platform::gdi::CPoint&) {}
    virtual void OnLButtonUp(platform::ui::CWnd* window, unsigned flags,
                             const platform::gdi::CPoint& point);
    virtual void OnMouseMove(platform::ui::CWnd* window, unsigned flags,
                             const platform::gdi::CPoint& point);
    virtual void Draw(platform::gdi::CDC*) {}

    // Compares the number a derived constructor put in m_nKind; the base leaves it at 0.
    bool IsKindOf(int kind) const { return m_nKind == kind; }

protected:
    CDataWindow* m_pWindow;
    int m_nKind = 0;
};

using platform::gdi::CPoint;
using platform::gdi::CRect;

// A drawn object of a tool: its handles, cursors, hit testing and invalidation in the window.
class CDrawObj {
public:
    CDrawObj(const CRect& position, CDataWindow* window);
    CDrawObj(const CDrawObj&) = delete;
    CDrawObj& operator=(const CDrawObj&) = delete;
    virtual ~CDrawObj();

    // Handles are counted from 1 to this number, and 0 is kept for "no handle". An override must
    // go together with one of GetHandle.
    virtual int GetHandleCount() { return 8; }
    virtual CPoint GetHandle(int handle);
    virtual platform::ui::Cursor GetHandleCursor(int handle);
    virtual void SetLineColor(platform::gdi::COLORREF colour);
    virtual void SetFillColor(platform::gdi::COLORREF colour);
    virtual void Draw(platform::gdi::CDC*) {}
    virtual void DrawTracker(platform::gdi::CDC* dc);
    virtual void MoveTo(const CRect& position);
    virtual int HitTest(const CPoint& point, bool selected);
    virtual int Intersects(const CRect& rect);
    virtual bool IntersectsXRange(double, double) { return false; }
    virtual void MoveHandleTo(int handle, const CPoint& point);
    virtual void OnOpen() { OnEditProperties(); }
    virtual void OnEditProperties() {}
    // Destroys the object itself, so it must have been created with new, and no owner may use or
    // delete its pointer afterwards.
    virtual void Remove() { delete this; }
    virtual void Invalidate();
    virtual void ParamsChanged() {}
    virtual void Delete() {}
    virtual bool MouseOnObject(const CPoint&, int) { return false; }

    // Centres the hit area on the handle: for a handle at (50, 80) it is (47, 77, 53, 83).
    // GetHandle is virtual, so this also serves objects whose handles are not on m_position.
    CRect GetHandleRect(int handle) {
        CPoint p = GetHandle(handle);
        return CRect(p.x - 3, p.y - 3, p.x + 3, p.y + 3);
    }

    // DrawTracker paints the handles if either flag is set; the flags do not select single
    // handles.
    bool m_bTracker1 = true;
    bool m_bTracker2 = true;
    // May be inverted after a handle was dragged across the opposite edge, so normalize a copy
    // before relying on the order of the edges.
    CRect m_position;
    bool m_bPen = true;
    platform::gdi::LOGPEN m_logpen;
    bool m_bBrush = true;
    platform::gdi::LOGBRUSH m_logbrush;
    // Not owned and may be null; invalidation also requires that its window handle exists.
    CDataWindow* m_pWindow;
};

// The manual integration of one peak: two handles on the curve at the peak's start and end.
class CDrawManInt : public CDrawObj {
public:
    CDrawManInt(const CRect& position, CDataWindow* window);
    int GetHandleCount() override { return 2; }
    CPoint GetHandle(int handle) override;
    platform::ui::Cursor GetHandleCursor(int code) override;
    void Draw(platform::gdi::CDC* dc) override;
    // The handles sit on data points, so moving the rectangle has no effect here.
    void MoveTo(const CRect&) override {}
    void MoveHandleTo(int handle, const CPoint& point) override;
    void Delete() override;
    // Just the x position counts: the pointer may be at any height above or below the curve.
    bool MouseOnObject(const CPoint& point, int tolerance) override {
        return IntersectsXRange(point.x, tolerance);
    }
    // An overload beside the base's version for doubles, not an override of it. The using
    // declaration keeps the base version visible, which this one would otherwise hide; two int
    // arguments select this one.
    virtual bool IntersectsXRange(int x, int tolerance);
    using CDrawObj::IntersectsXRange;

    void Initialize(const PELT::CPELTPtr<PELT::ISpectrum>& spectrum,
                    const PELT::CPELTPtr<PELT::IPeak>& peak, int start, int end);
    void Clear();
    void InvalidateTracker(int handle);

    PELT::CPELTPtr<PELT::ISpectrum> m_pSpectrum;
    PELT::CPELTPtr<PELT::IPeak> m_pPeak;
    // Positions in the spectrum's x and y vectors, not masses or pixels. While either index is -1,
    // Draw paints nothing.
    int m_nStartIndex = -1;
    int m_nEndIndex = -1;
};

// The manual integration tool: drags the handles and reports a finished drag to the window
// with the message 0x600.
class CDrawToolIntegrate : public CDrawTool {
public:
    static constexpr int kKind = 2;
    // Sent with both parameters 0, so the receiver has to fetch the result through GetStartIndex,
    // GetEndIndex and GetPeak.
    static constexpr platform::ui::UINT kChangedMessage = 0x600; // WM_USER + 0x200
    explicit CDrawToolIntegrate(CDataWindow* window) : CDrawTool(window) { m_nKind = kKind; }
    ~CDrawToolIntegrate() override;

    void Delete() override {
        if (m_pManInt)
            m_pManInt->Delete();
    }
    bool MouseOnObject(const CPoint& point, int tolerance) override {
        return m_pManInt && m_pManInt->MouseOnObject(point, tolerance);
    }
    void OnLButtonDown(platform::ui::CWnd* window, unsigned flags, const CPoint& point) override;
    void OnLButtonDblClk(platform::ui::CWnd*, unsigned, const CPoint&) override {}
    void OnLButtonUp(platform::ui::CWnd* window, unsigned flags, const CPoint& point) override;
    void OnMouseMove(platform::ui::CWnd* window, unsigned flags, const CPoint& point) override;
    void Draw(platform::gdi::CDC* dc) override {
        if (m_pManInt)
            m_pManInt->Draw(dc);
    }

    void Initialize(const PELT::CPELTPtr<PELT::ISpectrum>& spectrum,
                    const PELT::CPELTPtr<PELT::IPeak>& peak, int start, int end);
    // Gives -1 when there is no object as well as when its index is unset.
    int GetStartIndex() const { return m_pManInt ? m_pManInt->m_nStartIndex : -1; }
    int GetEndIndex() const { return m_pManInt ? m_pManInt->m_nEndIndex : -1; }
    PELT::CPELTPtr<PELT::IPeak> GetPeak() const {
        return m_pManInt ? m_pManInt->m_pPeak : PELT::CPELTPtr<PELT::IPeak>();
    }

private:
    // Owned: Initialize replaces it and the destructor deletes it. It is null until a valid
    // Initialize, hence the checks before each use.
    CDrawManInt* m_pManInt = nullptr;
    bool m_bDragging = false;
    // The handle grabbed by the last press, 0 for none; it has meaning just while m_bDragging is
    // set.
    int m_nHandle = 0;
};

} // namespace VEXA::PEAKORA
