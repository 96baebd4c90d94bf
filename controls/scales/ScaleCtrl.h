#pragma once
// What the horizontal and the vertical axis scale share: the displayed range (client
// values divided by the divider), the tick geometry, the stock colours and font, the
// events fired to the host, and painting on screen, into foreign contexts and for
// printers.
//
// The events carry client values (displayed value x divider). A mouse step whose result
// would not be finite (a zero-length scale, a log range at or below zero, an overflow)
// leaves the range as it is and fires nothing: no event carries an infinite or NaN value.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "controls/scales/ScaleStrip.h"
#include "platform/gdi/DC.h"

namespace scales {

using platform::gdi::CDC;
using platform::gdi::CFont;
using platform::gdi::COLORREF;
using platform::gdi::CRect;
using platform::gdi::HDC;

// Event DISPIDs of both controls.
inline constexpr int32_t kEventAutoScale = 1;
inline constexpr int32_t kEventNewValues = 2;
inline constexpr int32_t kEventStartScaling = 3;
inline constexpr int32_t kEventStopScaling = 4;
inline constexpr int32_t kEventContextMenu = 5;

// The host's side of the events: the DISPID and the arguments in declared order
// (ContextMenu's two screen coordinates as doubles holding 32-bit integers).
using ScaleEventSink = std::function<void(int32_t dispid, const std::vector<double>& args)>;

// The outcome of DrawDirect and DspPrint on a handle that is not a live context.
enum class DrawResult { Drawn, NotAContext };

class CScaleCtrlBase {
public:
    CScaleCtrlBase();
    virtual ~CScaleCtrlBase() = default;

    void SetEventSink(ScaleEventSink sink) { m_sink = std::move(sink); }

    // Client size of the control's window (the window layer's control keeps it current).
    void SetClientSize(int width, int height);
    int ClientWidth() const { return m_nClientWidth; }
    int ClientHeight() const { return m_nClientHeight; }

    // Range in client units.
    double GetMinValue() const { return m_dMin * m_dDivider; }
    double GetMaxValue() const { return m_dMax * m_dDivider; }
    void SetMinValue(double v);
    void SetMaxValue(double v);
    double GetDivider() const { return m_dDivider; }
    // The displayed (internal) values.
    double DisplayedMin() const { return m_dMin; }
    double DisplayedMax() const { return m_dMax; }

    bool GetLogScale() const { return m_bLogScale; }
    void SetLogScale(bool v) { Store(m_bLogScale, v); }
    bool GetAutoRedraw() const { return m_bAutoRedraw; }
    void SetAutoRedraw(bool v) { Store(m_bAutoRedraw, v); }
    const std::string& GetLabelText() const { return m_strLabelText; }
    void SetLabelText(const std::string& v) { Store(m_strLabelText, v); }
    int16_t GetTicSize() const { return m_nTicSize; }
    void SetTicSize(int16_t v);
    int16_t GetLineWidth() const { return m_nLineWidth; }
    void SetLineWidth(int16_t v) { Store(m_nLineWidth, v); }
    bool GetShifting() const { return m_bShifting; }
    bool GetStatusBarText() const { return m_bStatusBarText; }
    int16_t CursorType() const { return m_nCursorType; }
    void InitCursorType(int16_t t) { m_nCursorType = t; }

    // Stock properties.
    COLORREF GetBackColor() const { return m_clrBack; }
    void SetBackColor(COLORREF c) { Store(m_clrBack, c); }
    COLORREF GetForeColor() const { return m_clrFore; }
    void SetForeColor(COLORREF c) { Store(m_clrFore, c); }
    const platform::gdi::LOGFONT& GetFont() const { return m_font; }
    void SetFont(const platform::gdi::LOGFONT& f);
    bool GetEnabled() const { return m_bEnabled; }
    void SetEnabled(bool v) { Store(m_bEnabled, v); }
    const std::string& GetCaption() const { return m_strCaption; }
    void SetCaption(const std::string& v) { Store(m_strCaption, v); }
    int16_t GetBorderStyle() const { return m_nBorderStyle; }
    void SetBorderStyle(int16_t v) { Store(m_nBorderStyle, v); }

    // Whether a property changed since the last save or load.
    bool IsModified() const { return m_bModified; }
    void SetModifiedFlag(bool v = true) { m_bModified = v; }
    // Persistence: the property-set version and the stock properties only.
    std::vector<uint8_t> SaveState() const;
    // False, and nothing changed, for a record that is not one of ours.
    bool LoadState(const std::vector<uint8_t>& state);

    // Screen painting: through a memory bitmap filled with BackColor when AutoRedraw is
    // set, else straight onto dc with no background.
    void OnDraw(CDC* dc, const CRect& bounds);
    // Screen painting into the window's context given by the container.
    DrawResult Paint(HDC dc, const CRect& bounds);
    // Draws into a foreign context (an 8-point Arial font for it); nothing is filled.
    DrawResult DrawDirect(HDC dc, HDC attribDC, int32_t left, int32_t top, int32_t right,
                          int32_t bottom);
    // Draws for a printer of the given resolution (the context's output device is used).
    DrawResult DspPrint(HDC dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int16_t dpiX,
                        int16_t dpiY);
    // Pixel positions of the labelled ticks, measured with the Font font on the screen.
    std::vector<int32_t> GetTICPositions();

    // Repaints now (the stock Refresh).
    void Refresh() {
        if (m_invalidate)
            m_invalidate();
    }
    // Asks the host to repaint (invalidate) when AutoRedraw is set.
    void SetInvalidate(std::function<void()> invalidate) { m_invalidate = std::move(invalidate); }

    // The control's window: the site of the container that shows it (null when the
    // window is gone), its messages and those of the strip.
    void SetSite(IControlSite* site);
    IControlSite* Site() const { return m_site; }
    // False for a message left to the default handling.
    bool OnWindowMessage(uint32_t window, uint32_t message, uintptr_t wParam, intptr_t lParam,
                         intptr_t* result);
    void OnSize(int cx, int cy);
    // Creates (TRUE) or destroys the mouse strip; false when it could not be made.
    bool EnableScaling(bool enable);
    void SetShifting(bool v);
    void SetStatusBarText(bool v);
    virtual CScaleWnd& Strip() = 0;

    // The mouse strip's messages.
    virtual void OnShiftScale(int delta) = 0;
    virtual void OnMultScale(int pos, int lastPos) = 0;
    void OnAutoScale() { Fire(kEventAutoScale, {}); }
    void OnStartScaling() { Fire(kEventStartScaling, EventValues()); }
    void OnStopScaling() { Fire(kEventStopScaling, EventValues()); }
    void OnContextMenu(int32_t screenX, int32_t screenY) {
        Fire(kEventContextMenu, {double(screenX), double(screenY)});
    }

protected:
    // The drawing routine of each control: a font or none (then the Font font), and a
    // collect list (then nothing is drawn and the positions of the labelled ticks go to it).
    virtual void Draw(CDC* dc, const CRect& rect, CFont* font, std::vector<int32_t>* collect) = 0;
    // Printer font and tick size during DspPrint.
    virtual int16_t PrintTicSize(int16_t dpiX, int16_t dpiY) const = 0;
    virtual std::vector<double> EventValues() const = 0;
    // The derived lengths of TicSize.
    virtual void DeriveFromTicSize() = 0;
    // Every custom property back to its default (a control loaded from a saved state).
    virtual void ResetCustom() = 0;

    // What a reset of the custom properties keeps: the host's connections, the window and
    // its size. Restore puts them back into the freshly reset control.
    struct Connections {
        explicit Connections(const CScaleCtrlBase& c)
            : sink(c.m_sink), invalidate(c.m_invalidate), site(c.m_site), width(c.m_nClientWidth),
              height(c.m_nClientHeight) {}
        void Restore(CScaleCtrlBase& c) const;
        ScaleEventSink sink;
        std::function<void()> invalidate;
        IControlSite* site;
        int width, height;
    };

    // The area that screen painting draws into, for bounds on the screen.
    virtual CRect ScreenBounds(const CRect& bounds) const { return bounds; }
    // Where the strip lies in a client area of that size, and its cursor.
    virtual ControlRect StripRect(int cx, int cy) const = 0;
    virtual int StripCursor() const = 0;
    // Whether Shifting and StatusBarText mark the control modified.
    virtual bool ScalingFlagsModify() const = 0;
    // Shows the strip only while there is a range to move.
    void ShowStripForRange();

    // One mouse step of a range pair, in place: the pair moves by fraction of its span,
    // or its upper end moves so that the span grows by factor (the lower end fixed). A
    // decade pair works on the logarithms; at or below zero it cannot move. False, and
    // nothing changed, when the pair cannot move or a result (x divider) is not finite.
    bool ShiftPair(double& lo, double& hi, double fraction, bool decades) const;
    bool StretchPair(double lo, double& hi, double factor, bool decades) const;
    // Fires NewValues with the range and repaints (the step of every mouse move).
    void RangeChanged();

    void Repaint();
    void Fire(int32_t dispid, const std::vector<double>& args);
    template <class T> void Store(T& field, const T& value) {
        field = value;
        m_bModified = true;
        Repaint();
    }
    // Selects the pen, colours and font of the drawing routine; RestoreDC undoes it.
    void SetUp(CDC* dc, CFont* font, CFont& own, platform::gdi::CPen& pen);

    IControlSite* m_site = nullptr;
    ScaleEventSink m_sink;
    std::function<void()> m_invalidate;
    double m_dDivider = 1.0;
    double m_dMax = 0.0;
    double m_dMin = 0.0;
    int m_nMinorLength = 2;
    int16_t m_nCursorType = 0;
    bool m_bLogScale = false;
    bool m_bAutoRedraw = false;
    std::string m_strLabelText;
    int16_t m_nTicSize = 3;
    int16_t m_nLineWidth = 1;
    bool m_bShifting = true;
    bool m_bStatusBarText = false;
    int m_nClientWidth = 0;
    int m_nClientHeight = 0;
    bool m_bModified = false;

    COLORREF m_clrBack;
    COLORREF m_clrFore;
    platform::gdi::LOGFONT m_font;
    bool m_bEnabled = true;
    std::string m_strCaption;
    int16_t m_nBorderStyle = 0;
};

// The default label font of both controls (the stock Font): MS Sans Serif, 8 points.
platform::gdi::LOGFONT DefaultScaleFont();
// The printer font of DspPrint: MS Sans Serif, trunc(dpiY x 140 / 1200) logical units high.
platform::gdi::LOGFONT PrintScaleFont(int16_t dpiY);

} // namespace scales
