#pragma once
// The child window of a spectrum view in which spectra are drawn and handled with the
// mouse: flicker-free painting through the drawing objects, the data cursor and its tip,
// and the shared mouse mode with its selection and zoom gestures.

#include "analysis/objects/Data2D.h"
#include "app/Quantview/document/DataDescriptor.h"
#include "app/Quantview/drawing/DrawObjects.h"
#include "app/Quantview/drawing/DrawTools.h"
#include "app/Quantview/drawing/Transform.h"
#include "app/Quantview/views/DataCursor.h"
#include "app/Quantview/views/MouseModes.h"
#include "platform/gdi/DC.h"
#include "platform/ui/Window.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace VEXA::PEAKORA {

class CQuantviewDoc;
class CDataWindow;
class COptions;

using platform::ui::BOOL;
using platform::ui::DWORD;
using platform::ui::LPARAM;
using platform::ui::LRESULT;
using platform::ui::UINT;
using platform::ui::WPARAM;

// What a data window asks of the view that owns it.
class IDataWindowView {
public:
    virtual ~IDataWindowView() = default;
    // The view's window (it takes the focus and shows its caption as active).
    virtual platform::ui::CWnd* GetViewWnd() = 0;
    virtual bool IsAutoScaleY() const = 0;
    // Widens a y range for display; false when it cannot.
    virtual bool CalculateYDisplayRange(double& minimum, double& maximum, double margin,
                                        double factor) = 0;
    virtual void SetDisplayDataRange(double x1, double x2, double y1, double y2, double margin,
                                     double factor, bool record, int position) = 0;
    virtual void SetDisplayDataRangeX(double x1, double x2, bool record, int position) = 0;
    virtual bool CanUndoZooming() const = 0;
    virtual void UndoZooming() = 0;
    // An update hint to this view alone (2: auto-scale both axes).
    virtual void OnUpdateHint(int hint) = 0;
    // The displayed x range of the spectrum at a position of the displayed list (-1: all);
    // false when the view has none. The spectrum windows need it for the peak a click
    // takes (editing, calibration); a view without it offers no such clicks.
    virtual bool GetDisplayDataRangeX(double* /*minimum*/, double* /*maximum*/,
                                      int /*index*/) const {
        return false;
    }
    // A calibration pick: the view keeps the mass (its m_dCalibrationMass) and tells its
    // observers (code 1, 0, 0), from where the recalibration dialog takes it.
    virtual void SetCalibrationMass(double /*mass*/) {}
};

// The main-frame operations the data windows use (status-bar panes).
class IDataWindowFrame {
public:
    virtual ~IDataWindowFrame() = default;
    virtual void SetStatusBarValues(double x, double y, int precision) = 0;
    virtual void ClearStatusBarValues() = 0;
    virtual void SetStatusBarCursorMode(const std::string& text) = 0;
    virtual void SetMessageText(const std::string& text) = 0;
    // The x and y texts the status bar shows now ("x = 1234.5", "y = 12.34"); empty
    // texts from a frame that shows none.
    virtual void GetStatusBarValues(std::string& x, std::string& y) const {
        x.clear();
        y.clear();
    }
    // The status bar's texts for a value pair: x with the precision, y with 2 decimals.
    static std::string StatusBarXText(double x, int precision);
    static std::string StatusBarYText(double y);
};

// The range selection in data values. x start = x end = 0: no selection; y minimum =
// y maximum = 0: the selection spans the whole height.
class CDataWindowBoundaries {
public:
    CDataWindowBoundaries() = default;
    CDataWindowBoundaries(const CDataWindowBoundaries&) = default;
    CDataWindowBoundaries& operator=(const CDataWindowBoundaries&) = default;
    virtual ~CDataWindowBoundaries() = default;

    void SetNull() { m_dXStart = m_dXEnd = m_dYLinMin = m_dYLinMax = 0.0; }
    double GetXStart() const { return m_dXStart; }
    void SetXStart(double v) { m_dXStart = v; }
    double GetXEnd() const { return m_dXEnd; }
    void SetXEnd(double v) { m_dXEnd = v; }
    double GetYLinMin() const { return m_dYLinMin; }
    void SetYLinMin(double v) { m_dYLinMin = v; }
    double GetYLinMax() const { return m_dYLinMax; }
    void SetYLinMax(double v) { m_dYLinMax = v; }

private:
    double m_dXStart = 0.0;
    double m_dXEnd = 0.0;
    double m_dYLinMin = 0.0;
    double m_dYLinMax = 0.0;
};

// The request a data tip sends for its text: the mouse position in the window's client
// coordinates, and the tip's own text buffer of 80 characters (NUL-terminated).
struct DATATIPTEXT {
    static constexpr size_t kTextSize = 80;
    platform::gdi::CPoint ptMouse{-1, -1};
    char szText[kTextSize] = {};
};

class CDataTip;

// What a tip waits with: the tip window's own timers in the program; a stand-in that a
// test fires by hand (CDataTip::SetTimerSource), so that no test sleeps.
class ITipTimer {
public:
    virtual ~ITipTimer() = default;
    // (Re)starts the timer id of the tip; it fires once, through CDataTip::OnTipTimer.
    virtual void Start(CDataTip* tip, int id, int milliseconds) = 0;
    virtual void Stop(CDataTip* tip, int id) = 0;
};

// The data tip: a small pop-up below right of the mouse with the text its window gives.
// It appears the initial delay after activation (the reshow delay when it replaces a tip
// that was showing) and goes after the auto-pop delay or on deactivation.
class CDataTip : public platform::ui::CWnd {
public:
    enum : int { kShowTimer = 1, kPopTimer = 2 };

    ~CDataTip() override;
    BOOL CreateTip(CDataWindow* owner);
    // On: the tip shows after its delay; off: hides it and cancels a pending show.
    void Activate(BOOL on);
    // Mouse messages of the window: a move while the tip shows asks for the text again.
    void RelayEvent(const platform::ui::MSG& msg);
    BOOL IsActive() const { return m_bActive; }
    // Waiting for the delay to pass before showing.
    bool IsPending() const { return m_bPending; }
    const std::string& GetText() const { return m_strText; }
    // The number of times the window was asked for a text.
    int GetQueryCount() const { return m_nQueries; }
    // A timer of the tip ran out.
    void OnTipTimer(int id);
    // The timers tips use from now on; null: the tip windows' own.
    static void SetTimerSource(ITipTimer* timer);

    int m_nMaxTipWidth = 32767;
    int m_nAutoPopDelay = 32767;
    int m_nInitialDelay = 200;
    int m_nReshowDelay = 200;

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd() override { return TRUE; }
    void OnTimer(uintptr_t id) override;

private:
    void Query(platform::gdi::CPoint client);
    void StartTimer(int id, int milliseconds);
    void StopTimer(int id);
    CDataWindow* m_pOwner = nullptr;
    BOOL m_bActive = FALSE;
    bool m_bPending = false;
    // The tip was on screen when it was last switched off: the next one is a reshow.
    bool m_bReshow = false;
    std::string m_strText;
    int m_nQueries = 0;
    static ITipTimer* s_pTimer;
};

class CDataWindow : public platform::ui::CWnd, public IWindowSurface {
public:
    enum EDedicatedKey { eNoKey = 0, eZoomKey = 1, eMassListKey = 2 };

    CDataWindow();
    ~CDataWindow() override;

    // Creates the window as a child (hidden unless WS_VISIBLE is in the style).
    BOOL CreateDataWindow(platform::ui::CWnd* parent, const CRect& rect, UINT id, DWORD style);

    // The shown data.
    virtual void SetDataDescriptor(const CDataDescriptor&) {}
    virtual CDataDescriptor GetDataDescriptor() const { return CDataDescriptor(); }
    virtual bool HasDataOfAnalysis(uint32_t analysis) const {
        return GetDataDescriptor().m_nAnalysisPosition == analysis;
    }
    virtual CPoint GetStackedOffset(const CDataDescriptor&) const { return CPoint(0, 0); }
    virtual bool IsCursorAtData() const { return false; }
    virtual bool SelectData(const CPoint&) { return false; }
    virtual bool GetTotalDataRangeX(double&, double&) const { return false; }
    virtual bool GetTotalDataRangeY(double&, double&) const { return false; }
    virtual bool GetTotalDataRangeYInRangeX(double, double, double&, double&) const {
        return false;
    }
    virtual int GetYOffset() const { return 0; }
    virtual platform::gdi::COLORREF GetBackgroundColor() const { return 0; }
    virtual void ShowCursors() { m_dataCursor.Show(); }
    virtual void HideCursors() { m_dataCursor.Hide(); }
    virtual void ResetCursors() { m_dataCursor.Reset(); }
    virtual void Initialize() {}
    virtual void DrawObjParamsChanged(int toolKind);
    virtual void RemoveDrawObject();
    virtual void DrawHighlight(platform::gdi::CDC*) {}
    virtual BOOL GetDataTipText(DATATIPTEXT&) { return FALSE; }
    virtual bool SetRangeSelection(double x1, double x2, double y1, double y2);
    virtual bool GetRangeSelection(double& xStart, double& xEnd, double& yMin, double& yMax) const;
    virtual void SetXValues(double minimum, double maximum);
    virtual void SetYValues(double linMinimum, double linMaximum, double logMinimum,
                            double logMaximum);
    virtual void UpdateStatusBar(const CDataDescriptor& key, int index);
    virtual bool IsDisplayLinear() { return true; }

    virtual bool ProcessLButtonDown(UINT flags, CPoint point);
    virtual bool ProcessLButtonUp(UINT flags, CPoint point);
    virtual bool ProcessMButtonDown(UINT flags, CPoint point);
    virtual bool ProcessMButtonUp(UINT flags, CPoint point);
    virtual bool ProcessRButtonDown(UINT, CPoint) { return false; }
    virtual bool ProcessRButtonUp(UINT, CPoint) { return false; }
    virtual bool ProcessMouseMove(UINT flags, CPoint point);

    virtual bool MouseSelectLButtonDown(UINT flags, CPoint point);
    virtual bool MouseSelectMove(UINT flags, CPoint point);
    virtual bool MouseSelectLButtonUp(UINT flags, CPoint point);
    virtual bool MouseZoomLButtonDown(UINT flags, CPoint point);
    virtual bool MouseZoomMove(UINT flags, CPoint point);
    virtual bool MouseZoomLButtonUp(UINT flags, CPoint point);
    virtual bool MouseMassListEditLButtonDown(UINT, CPoint) { return false; }
    virtual bool MouseMassListEditMove(UINT, CPoint) { return false; }
    virtual bool MouseMassListEditLButtonUp(UINT, CPoint) { return false; }
    virtual bool MouseCalibrateLButtonDown(UINT, CPoint) { return false; }
    virtual bool MouseCalibrateMove(UINT, CPoint) { return false; }
    virtual bool MouseCalibrateLButtonUp(UINT, CPoint) { return false; }
    virtual bool MouseIntegrateLButtonDown(UINT, CPoint) { return false; }
    virtual bool MouseIntegrateMove(UINT, CPoint) { return false; }
    virtual bool MouseIntegrateLButtonUp(UINT flags, CPoint point);

    virtual int GetDataIndexForDataCursor(const PELT::CPELTPtr<PELT::IData2D>& data,
                                          const CPoint& point) const {
        return GetClosestDataIndex(data, point);
    }
    virtual void GetDisplayedData(CDataDescriptorArray&) const {}
    virtual IDrawObjectPtr GetDrawObject(const CRect&, const ITransformXYPtr&,
                                         const CDataDescriptorArray&) const {
        return IDrawObjectPtr();
    }
    virtual void DrawData(platform::gdi::CDC* dc, const CRect& client, const CRect& update);
    virtual void DrawSelection(platform::gdi::CDC* dc, const CRect& client, const CRect& update);
    virtual bool IsZoomModePossible() const { return true; }
    virtual bool IsMassListEditModePossible() const { return true; }
    // The cursor of a mode over this window.
    virtual platform::ui::Cursor GetMouseCursor(CMouseStati::EMouseMode mode);
    // The data of a key: the document's, or none without a document.
    virtual PELT::CPELTPtr<PELT::IData2D> GetKeyData(const CDataDescriptor& key) const;

    bool AnyDataAvailable() const {
        return GetDataDescriptor().m_nAnalysisPosition != CDataDescriptor::s_InvalidPosition;
    }
    void ClearSelection();
    CRect GetSelectionRect() const;
    void DeselectDrawObject();
    void UpdateCursorMode();
    void SetStatusBarMessageText(UINT id);
    bool DataCursorHitTest(const CPoint& point) const;
    bool IdxAt(const PELT::CPELTPtr<PELT::IData2D>& data, int pixelX, int* index) const;
    int GetClosestDataIndex(const PELT::CPELTPtr<PELT::IData2D>& data, const CPoint& point) const;
    int PixelOfXValue(double x) const { return (*m_pTransformX)(x); }
    int PixelOfIntens(double y) const { return (*m_pTransformY)(y); }
    double PixToInt(int pixelY) const { return m_pTransformY->invers(pixelY); }
    void CalculateStackedOffsets(platform::gdi::CDC* dc, double& dx, double& dy) const;
    bool UpdateDataCursor(const CPoint& point);
    void SetMouseInOperation();
    void ClearMouseInOperation();

    static void SetOriginalMouseMode(CMouseStati::EMouseMode mode);
    static void ToggleOriginalMouseMode(CMouseStati::EMouseMode mode);
    static EDedicatedKey GetDedicatedKey();
    static bool IsDedicatedKeyActive(EDedicatedKey key);
    static void SetMainFrame(IDataWindowFrame* frame) { s_pFrame = frame; }
    // The display options (the application's, or the defaults without one).
    static const COptions& DisplayOptions();

    // Invalidation that the window's own painting knows of (the drawing tools use it).
    void InvalidateRect(const CRect* r, BOOL bErase = TRUE);
    void Invalidate(BOOL bErase = TRUE) { InvalidateRect(nullptr, bErase); }

    // IWindowSurface: the on-screen picture of the window.
    platform::gdi::CDC* GetSurfaceDC() override;
    void PresentSurface(const CRect& area) override;
    void InvalidateSurface(const CRect& area) override { InvalidateRect(&area, TRUE); }

    // For the views and tests.
    const CDataWindowBoundaries& GetBoundaries() const { return m_boundaries; }
    const CDataCursor& GetDataCursor() const { return m_dataCursor; }
    const CDataTip& GetToolTip() const { return m_toolTip; }
    bool IsToolTipShown() const { return m_bToolTipShown; }
    bool IsMouseTracked() const { return m_bMouseTracked; }
    // Where the mouse was at the last move over this window (client coordinates).
    CPoint GetLastMousePoint() const { return m_ptLastMouse; }
    // A pixel of the picture on screen (0xFFFFFFFF outside).
    platform::gdi::COLORREF GetScreenPixel(int x, int y) const;
    const ITransformPtr& GetTransformX() const { return m_pTransformX; }
    const ITransformPtr& GetTransformY() const { return m_pTransformY; }
    // Takes a tool (owned); null drops the current one.
    void SetDrawTool(CDrawTool* tool);
    CDrawTool* GetDrawTool() const { return m_pDrawTool; }

    int m_nPosition = -1;
    int m_nStackAngle = 0;
    int m_nStackOffset = 0;
    bool m_bStacked = false;
    IDataWindowView* m_pView = nullptr;
    CQuantviewDoc* m_pDocument = nullptr;
    platform::gdi::COLORREF m_crBackground = 0xFFFFFF;

    static CMouseStati m_OrgMouseStatus;
    static CMouseStati m_MouseStatus;
    static bool m_bOrgMouseStatusChanged;
    static bool m_bMouseInOperation;

protected:
    int OnCreate(platform::ui::CREATESTRUCT* cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnPaint() override;
    BOOL OnEraseBkgnd() override { return FALSE; }
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    void OnMButtonDown(UINT flags, CPoint point) override;
    void OnMButtonUp(UINT flags, CPoint point) override;
    void OnRButtonDown(UINT flags, CPoint point) override;
    void OnRButtonUp(UINT flags, CPoint point) override;
    void OnSetFocus(platform::ui::CWnd* old) override;
    void OnKillFocus(platform::ui::CWnd*) override {}
    void OnMouseLeave() override;
    BOOL PreTranslateMessage(platform::ui::MSG* msg) override;
    LRESULT OnColorChange(WPARAM, LPARAM);
    BOOL OnSetCursor();

    void UpdateActiveMouseStatus();
    platform::ui::Cursor GetCursor();
    bool CalcZoomRect(const CPoint& press, const CPoint& point, bool xOnly, CRect& rect) const;
    void StartSelection(const CPoint& point, CRect& band, int style);
    void UpdateSelection(const CPoint& point, CRect& band, int style);
    void UpdateSelectionRect(const CRect& rect, CRect& band, int style);
    void EndSelection(const CPoint& point, CRect& band);
    void ClearSelection(CRect& band, int style);
    // Draws a band on the screen picture: an outline (style 1) or an inversion (style 2).
    void DrawBand(const CRect& band, int style);
    void SelectKey(UINT flags);

    CDataCursor m_dataCursor;
    CDrawTool* m_pDrawTool = nullptr;
    platform::gdi::CMemoryDC m_memDC;
    platform::gdi::CMemoryDC m_screenDC;
    CPoint m_ptTipAnchor{-1, -1};
    bool m_bToolTipShown = false;
    CDataTip m_toolTip;
    UINT m_nStatusMessageID = 0;
    CDataWindowBoundaries m_boundaries;
    CRect m_rcSelection;
    CRect m_rcZoom;
    CPoint m_ptButtonDown;
    CPoint m_ptLastMouse{-1, -1};
    bool m_bMouseTracked = false;
    ITransformPtr m_pTransformX;
    ITransformPtr m_pTransformY;
    bool m_bSelecting = false;
    // The area to compose anew at the next paint (invalidations the window knows of);
    // a paint that only shows the screen picture composes just this.
    CRect m_rcDirty;
    bool m_bPresenting = false;
    // Inside OnPaint: what changes on the surface is shown by the paint itself.
    bool m_bInPaint = false;

    static IDataWindowFrame* s_pFrame;
    static CDataWindow* s_pHovered;
    static std::vector<CDataWindow*> s_windows;
};

} // namespace VEXA::PEAKORA
