/*
 * Draws a mass calibration off screen and copies the finished picture to the window. OnPaint
 * widens the raw range to round ends, converts these to masses through the calibrator, and passes
 * both pairs to the two axis controls and to DrawCalibration, so axes and curve share the same
 * ends. The update methods create a scale when it has no window yet and otherwise only renew its
 * range. The values used are kept in m_Shown, and OnDestroy releases the calibration and both
 * scales.
 */
#include "app/Quantview/views/WndDisplayCalibration.h"

#include "app/Quantview/drawing/DrawObjects.h"
#include "app/Quantview/drawing/Transform.h"
#include "platform/ui/PaintDC.h"
#include "toolbox/calibration/Calibrator.h"

#include <cmath>
#include <vector>

namespace ui = platform::ui;

namespace VEXA::PEAKORA {

namespace {

constexpr double kTiny = 2.220446e-16;
constexpr int kLinearStrategy = 4;

// The strategies whose raw value is a flight time in nanoseconds: TOF (1), fragment
// segments (6), TOF/TOF (7), orthogonal TOF (8). ICR counts a frequency, the ion trap a
// scan value.
bool FlightTimeStrategy(int id) {
    return id == 1 || id == 6 || id == 7 || id == 8;
}

// An empty unit leaves the brackets out: "Time" with "µs" gives "Time [µs]", while "m/z" without a
// unit stays "m/z".
std::string WithUnit(const std::string& label, const std::string& unit) {
    return unit.empty() ? label : label + " [" + unit + "]";
}

} // namespace

CWndDisplayCalibration::~CWndDisplayCalibration() {
    m_pCalibration = nullptr;
}

// b is the power of ten of the leading digit: 1234 gives b = 1000 and floor(1.234) = 1, so 1000.
// The floor goes towards minus infinity, so -250 becomes -300. Values near zero leave early
// because log10 has no finite result at 0.
double CWndDisplayCalibration::RoundDownToOneDigit(double x) {
    if (std::fabs(x) <= kTiny)
        return 0.0;
    const double b = std::pow(10.0, std::floor(std::log10(std::fabs(x))));
    return b * std::floor(x / b);
}

// The counterpart with ceil: 1234 becomes 2000 and -250 becomes -200. A leading 9 may carry into
// the next decade, as 950 gives 100 * ceil(9.5) = 1000.
double CWndDisplayCalibration::RoundUpToOneDigit(double x) {
    if (std::fabs(x) <= kTiny)
        return 0.0;
    const double b = std::pow(10.0, std::floor(std::log10(std::fabs(x))));
    return b * std::ceil(x / b);
}

// The scales are child windows of this one, so they are destroyed before the base class handles
// the message. Their DestroyWindow also drops the reference to the control.
void CWndDisplayCalibration::OnDestroy() {
    m_pCalibration = nullptr;
    if (m_XScale.m_hWnd)
        m_XScale.DestroyWindow();
    if (m_YScale.m_hWnd)
        m_YScale.DestroyWindow();
    CWnd::OnDestroy();
}

void CWndDisplayCalibration::OnPaint() {
    // Constructed before the calibration test, because making the paint context is what validates
    // the update region. Returning without it would let the paint message come again.
    ui::CPaintDC paint(this);
    if (!m_pCalibration)
        return;
    ui::CRect client;
    GetClientRect(&client);
    // Composed off screen: the scale controls draw into memory contexts, not into a
    // window's paint context.
    platform::gdi::CMemoryDC dc(nullptr, client.Width(), client.Height());
    dc.FillSolidRect(client, platform::gdi::GetSysColor(platform::gdi::COLOR_BTNFACE));
    const VEXA::QUOR::CCalibrator& calibrator = m_pCalibration->GetCalibrator();
    // Rounding outwards keeps the whole requested range visible: 1234.5 to 87654 is plotted as
    // 1000 to 90000. The masses are taken at the rounded ends, so they belong to the plot's left
    // and right edges.
    const double lo = RoundDownToOneDigit(m_dRawLow), hi = RoundUpToOneDigit(m_dRawHigh);
    const double massLow = calibrator.RawToMass(lo), massHigh = calibrator.RawToMass(hi);

    // The margins are measured in text: "WW8888" sets the width left of the plot for the mass
    // axis, one "W" the gap on the right, and two text heights the strip below for the raw axis.
    const ui::CSize w = dc.GetTextExtent("W"), wide = dc.GetTextExtent("WW8888");
    const bool linear = calibrator.GetStrategyID() == kLinearStrategy;
    const std::string xLabel = linear ? "Index" : "Time", xUnit = linear ? "" : "\u00B5s";

    const int h = w.cy;
    const ui::CRect xScale{client.left + wide.cx, client.bottom - 2 * h + 1, client.right - w.cx,
                           client.bottom};
    const ui::CRect yScale{client.left, client.top, client.left + wide.cx, client.bottom - 2 * h};
    // The plot shares its left and right edges with the horizontal scale and its bottom with that
    // scale's top. With a client bottom of 200 and h = 16, both lie at 200 - 32 + 1 = 169.
    ui::CRect plot{client.left + wide.cx, client.top, client.right - w.cx,
                   client.bottom - 2 * h + 1};

    // The time kinds count their raw axis (flight time) in nanoseconds; the axis is
    // labelled in microseconds, so it shows the times in that unit.
    const double perRaw = FlightTimeStrategy(calibrator.GetStrategyID()) ? 1e-3 : 1.0;
    // Only the axis gets the converted ends, for example 1 and 90 for raw times of 1000 and 90000
    // ns. The curve below still works with the raw values, as the calibrator expects them.
    UpdateXScale(lo * perRaw, hi * perRaw, xLabel, xUnit, xScale, client);
    m_Shown.scaleLow = lo * perRaw;
    m_Shown.scaleHigh = hi * perRaw;
    UpdateYScale(massLow, massHigh, "m/z", "", yScale, client);
    // The wrappers' windows show nothing of their own: the controls draw the axes here,
    // each over the place its window holds.
    dc.SetBkMode(platform::gdi::TRANSPARENT);
    // The test is needed because DrawDirect throws on a wrapper without a control. If a scale
    // could not be made, its axis is missing but the curve is still drawn. The rectangle spans the
    // full client width, since the offsets given to Initialize already hold the margins.
    if (m_XScale.GetControl())
        m_XScale.DrawDirect(dc.m_hDC, dc.m_hAttribDC, client.left, xScale.top, client.right,
                            xScale.bottom);
    if (m_YScale.GetControl())
        m_YScale.DrawDirect(dc.m_hDC, dc.m_hAttribDC, yScale.left, client.top, yScale.right,
                            yScale.bottom);

    CDrawRectangle frame(plot);
    frame.Draw(&dc, plot);
    ui::CRect curve = plot;
    curve.bottom -= 1;
    m_Shown.rawLow = lo;
    m_Shown.rawHigh = hi;
    m_Shown.massLow = massLow;
    m_Shown.massHigh = massHigh;
    m_Shown.xLabel = WithUnit(xLabel, xUnit);
    m_Shown.yLabel = "m/z";
    m_Shown.points = DrawCalibration(&dc, calibrator, lo, hi, massLow, massHigh, curve);
    paint.BitBlt(0, 0, client.Width(), client.Height(), &dc, 0, 0, platform::gdi::SRCCOPY);
}

void CWndDisplayCalibration::UpdateXScale(double low, double high, const std::string& label,
                                          const std::string& unit, const ui::CRect& scale,
                                          const ui::CRect& client) {
    // One-time set-up, skipped as long as the window exists. Create has to succeed first, since
    // the calls after it throw without a control. On failure the method returns before SetValues,
    // and a later paint without a window tries again.
    if (!m_XScale.m_hWnd) {
        if (!m_XScale.Create(nullptr, nullptr, ui::WS_CHILD | ui::WS_VISIBLE, ui::CRect{0, 0, 1, 1},
                             this, static_cast<UINT>(-1)))
            return;
        // Both offsets come from text widths and not from the client size, so they stay right when
        // the window is resized. The flags select a linear scale with automatic redraw.
        m_XScale.Initialize(static_cast<short>(scale.left - client.left),
                            static_cast<short>(client.right - scale.right), FALSE, TRUE,
                            WithUnit(label, unit).c_str(), 3, 1);
        m_XScale.InitCursorType(0);
        m_XScale.EnableScaling(FALSE);
        m_XScale.SetForeColor(ui::RGB(0, 0, 0));
        m_XScale.SetStatusBarText(FALSE);
        m_XScale.MoveWindow(client.left, scale.top, client.Width(), scale.Height());
        m_XScale.ShowWindow(ui::SW_HIDE); // the control's set-up shows its window
    }
    m_XScale.SetValues(low, high);
}

void CWndDisplayCalibration::UpdateYScale(double low, double high, const std::string& label,
                                          const std::string& unit, const ui::CRect& scale,
                                          const ui::CRect& client) {
    if (!m_YScale.m_hWnd) {
        if (!m_YScale.Create(nullptr, nullptr, ui::WS_CHILD | ui::WS_VISIBLE, ui::CRect{0, 0, 1, 1},
                             this, static_cast<UINT>(-1)))
            return;
        // The vertical control takes its bottom offset first, then the top one, and has a second
        // label, which stays empty here.
        m_YScale.Initialize(0, static_cast<short>(scale.top - client.top), FALSE, TRUE,
                            WithUnit(label, unit).c_str(), "", 3, 1);
        m_YScale.InitCursorType(0);
        m_YScale.EnableScaling(FALSE);
        m_YScale.SetForeColor(ui::RGB(0, 0, 0));
        m_YScale.SetStatusBarText(FALSE);
        m_YScale.MoveWindow(scale.left, client.top, scale.Width(), scale.bottom - client.top);
        m_YScale.ShowWindow(ui::SW_HIDE);
    }
    // The last two arguments are the logarithmic ends. They are 0 because Initialize switched the
    // logarithmic scale off.
    m_YScale.SetValues(low, high, 0, 0);
}

// Works backwards from the pixels: each column is turned into a raw value, the calibrator gives
// its mass, and the y transform gives the row. With columns 50 to 250 for raw 1000 to 90000,
// column 150 stands for 45500, and 201 points result.
int CWndDisplayCalibration::DrawCalibration(platform::gdi::CDC* dc,
                                            const VEXA::QUOR::CCalibrator& calibrator,
                                            double rawLow, double rawHigh, double massLow,
                                            double massHigh, const ui::CRect& plot) {
    CTransformLinearDI x, y;
    x.SetSourceRange(rawLow, rawHigh);
    x.SetDestinationRange(plot.left, plot.right);
    y.SetSourceRange(massHigh, massLow); // high masses at the top
    y.SetDestinationRange(plot.top, plot.bottom);
    if (!x.IsValid() || !y.IsValid())
        return 0;
    std::vector<ui::CPoint> points;
    points.reserve(static_cast<size_t>(plot.Width() + 1));
    for (int column = plot.left; column <= plot.right; ++column) {
        const double mass = calibrator.RawToMass(x.invers(column));
        points.push_back(ui::CPoint{column, y(mass)});
    }
    platform::gdi::CPen red(platform::gdi::PS_SOLID, 1, ui::RGB(255, 0, 0));
    // Restoring the saved state removes the clip and deselects the pen before its destructor runs,
    // since a pen must not be deleted while it is selected into a context.
    const int saved = dc->SaveDC();
    // Masses between the ends may lie outside massLow to massHigh if the calibration does not rise
    // steadily, and the clip keeps such parts out of the axes. As in GDI, the clip excludes its
    // right and bottom edges.
    dc->IntersectClipRect(plot);
    dc->SelectObject(&red);
    dc->Polyline(points.data(), static_cast<int>(points.size()));
    dc->RestoreDC(saved);
    return static_cast<int>(points.size());
}

} // namespace VEXA::PEAKORA
