#pragma once
// The mouse mode that all data windows of the program share: what a drag or a click in a
// spectrum does (select, zoom, edit the peak list, integrate, pick a calibration peak).

#include <string>

namespace VEXA::PEAKORA {

class CMouseStati {
public:
    enum EMouseMode {
        eBoxSelection = 0,
        eRangeSelection = 1,
        eZoomX = 2,
        eZoomXY = 3,
        eEditMassList = 4,
        eIntegrate = 5,
        eCalibrate = 6,
    };

    // The default mode (box or range selection, by the stored setting).
    CMouseStati() : m_eMode(GetDefaultMode()) {}
    CMouseStati(EMouseMode mode) : m_eMode(mode) {}
    CMouseStati(const CMouseStati&) = default;
    CMouseStati& operator=(const CMouseStati&) = default;
    virtual ~CMouseStati() = default;

    EMouseMode GetMode() const { return m_eMode; }
    operator EMouseMode() const { return m_eMode; }
    bool operator==(const CMouseStati& other) const { return m_eMode == other.m_eMode; }
    bool operator==(EMouseMode mode) const { return m_eMode == mode; }

    // The status-bar text of the mode ("unknown" for a mode without a text of its own).
    std::string GetActiveModeText() const;

    static EMouseMode GetDefaultMode() { return m_bBoxSelection ? eBoxSelection : eRangeSelection; }
    // Flips box and range selection as the default and stores the choice.
    static void ToggleDefaultMode();
    // Reads the stored default (box selection when nothing is stored).
    static void InitDefaultMode();

    static bool m_bBoxSelection;

private:
    EMouseMode m_eMode;
};

} // namespace VEXA::PEAKORA
