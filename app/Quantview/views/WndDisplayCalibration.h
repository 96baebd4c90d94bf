#pragma once
// A small child window that plots a mass calibration: mass (m/z) over the raw axis
// (flight time, or the data-point index of a linear calibration) as a red curve, with a
// horizontal and a vertical axis-scale control as axes. The owner sets the calibration
// and the raw range directly; without a calibration the window paints nothing and makes
// no scale controls. The controls are made on the first paint; later paints only give
// them their ranges. Their wrapper windows stay hidden and the controls draw the axes
// into the window's own painting (DrawDirect).

#include "analysis/objects/Calibration.h"
#include "app/Quantview/views/ZKPScale.h"
#include "platform/gdi/DC.h"
#include "platform/ui/Window.h"

#include <string>

namespace VEXA::QUOR {
class CCalibrator;
}

namespace VEXA::PEAKORA {

class CWndDisplayCalibration : public platform::ui::CWnd {
public:
    CWndDisplayCalibration() = default;
    ~CWndDisplayCalibration() override;

    // x rounded down (high: up) to one significant digit; 0 for |x| <= 2.220446e-16.
    static double RoundDownToOneDigit(double x);
    static double RoundUpToOneDigit(double x);

    void UpdateXScale(double low, double high, const std::string& label, const std::string& unit,
                      const platform::ui::CRect& scale, const platform::ui::CRect& client);
    void UpdateYScale(double low, double high, const std::string& label, const std::string& unit,
                      const platform::ui::CRect& scale, const platform::ui::CRect& client);
    // The curve as one red polyline, one point per pixel column of the plot (both ends
    // included), clipped to the plot; the number of points drawn (0 when the ranges give
    // no transform).
    int DrawCalibration(platform::gdi::CDC* dc, const VEXA::QUOR::CCalibrator& calibrator,
                        double rawLow, double rawHigh, double massLow, double massHigh,
                        const platform::ui::CRect& plot);

    VEXA::PELT::CPELTPtr<VEXA::PELT::ICalibration> m_pCalibration;
    double m_dRawLow = 0.0;
    double m_dRawHigh = 1000.0;
    CZKPHorizontalScale m_XScale;
    CZKPVerticalScale m_YScale;

    // What the last paint gave the axes (for the owner and tests).
    struct Shown {
        double rawLow = 0.0, rawHigh = 0.0, massLow = 0.0, massHigh = 0.0;
        double scaleLow = 0.0, scaleHigh = 0.0; // the x axis's ends in its unit
        std::string xLabel, yLabel;
        int points = 0;
    } m_Shown;

protected:
    void OnPaint() override;
    void OnDestroy() override;
};

} // namespace VEXA::PEAKORA
