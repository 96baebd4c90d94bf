#pragma once
// The user's display, label, colour, export and calibration options: read from the
// program's profile at start-up, written back at shut-down, edited in the Options sheet
// and the colours dialog, read directly by the views, the export and the recalibration.

#include "app/support/ui/UiHelpers.h"
#include "platform/ui/Window.h"

#include <array>

namespace platform::ui {
class CWinApp;
}

namespace VEXA::PEAKORA {

class CDisplayOptionsSheet;

// The default colour as the screen shows it: a palette index (0x01000000 | index) becomes
// the colour of that entry of the default palette, an RGB colour stays.
COLORREF NearestScreenColor(COLORREF color);
constexpr COLORREF PaletteIndex(int index) {
    return 0x01000000u | static_cast<COLORREF>(index);
}

class COptions {
public:
    COptions();
    virtual ~COptions() = default;

    // Every value of the profile, with the field's current value as default ("UseWQH"
    // defaults to 1). The scale factors only from eight-byte binary values, limited to
    // 0.1..1.
    void GetProfile(platform::ui::CWinApp* app);
    void WriteProfile(platform::ui::CWinApp* app) const;

    // The Options sheet, modal; true after OK.
    bool DisplayOptionsDlg(platform::ui::CWnd* parent);
    void ReadOptionsFromDispOptSheet(CDisplayOptionsSheet* sheet);
    // The pages get the current values.
    void FillDispOptSheet(CDisplayOptionsSheet* sheet) const;
    // The colours dialog; true after OK, with the five colours taken back.
    bool DisplayColorsDlg(platform::ui::CWnd* parent);

    void GetExportPrecision(int& x, int& y) const {
        x = m_nPrecisionX;
        y = m_nPrecisionY;
    }
    void GetDataTextFontInfo(CFontInfo& info) const;
    void GetLabelFontInfo(CFontInfo& info) const;

    int m_nListWindows = 3;
    int m_nStackedAngle = 45;
    int m_nStackedOffset = 3;
    int m_nLabelDensity = 0;     // 0 non-overlapping, 1 with tics, 2 overlapping, 3 tics only
    int m_nLabelOrientation = 0; // 0 horizontal, 1 vertical
    COLORREF m_DataTextColor;
    COLORREF m_DataFrameColor;
    COLORREF m_SelectedDataFrameColor;
    COLORREF m_DataScalesColor;
    COLORREF m_MSDataBackgroundColor;
    std::array<COLORREF, 16> m_CustomColors{};
    // Not edited, not stored: the views compare them with their own copies.
    int m_nDisplayValue1 = 50;
    int m_nDisplayValue2 = 24;
    bool m_bToolsTest = false;
    CDisplayOptionsSheet* m_pDisplayOptionsSheet = nullptr;
    int m_nPrecisionX = 3;
    int m_nPrecisionY = 0;
    double m_d3DScaleFactorX = 0.75;
    double m_d3DScaleFactorY = 0.8333333333333334;
    int m_nNearNeighbourTolerancePPM = 50;
    int m_nDistantCalibrantTolerancePPM = 300;
    bool m_bUseWQH = true;
};

} // namespace VEXA::PEAKORA
