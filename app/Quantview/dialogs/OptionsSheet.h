#pragma once
// The Options sheet (caption "Options"): display (109), labels (110), export (111) and
// calibration (119) pages. Values outside their ranges are refused with the framework's
// validation message and keep the page open.

#include "app/support/ui/UiHelpers.h"
#include "platform/ui/Dialog.h"

#include <functional>

namespace VEXA::PEAKORA {

class COptions;

// A page that marks itself changed when the user changes one of its controls; the
// applied flag is true after construction, false after a change, and after Apply the
// result of taking the values from the controls.
class COptionsPage : public platform::ui::CPropertyPage {
public:
    using CPropertyPage::CPropertyPage;
    platform::ui::BOOL OnApply() override;
    platform::ui::BOOL OnCommand(platform::ui::WPARAM wParam, platform::ui::LPARAM lParam) override;
    bool m_bApplied = true;

protected:
    platform::ui::BOOL OnInitDialog() override;
    bool m_bReady = false; // the controls were filled: changes from now on are the user's
};

class CDispOptMSPage : public COptionsPage {
public:
    enum { IDD = 109, IDC_ANGLE = 2047, IDC_OFFSET = 2046, IDC_WINDOWS = 2005 };
    CDispOptMSPage();

    int m_nAngle = 45, m_nOffset = 3, m_nWindows = 3;

protected:
    void DoDataExchange(platform::ui::CDataExchange* pDX) override;
};

class CDispOptLabelsPage : public COptionsPage {
public:
    enum { IDD = 110, IDC_DENSITY = 2103, IDC_ORIENTATION = 2102 };
    CDispOptLabelsPage();

    int m_nDensity = 0, m_nOrientation = 0;

protected:
    void DoDataExchange(platform::ui::CDataExchange* pDX) override;
};

class COptionsExportPage : public COptionsPage {
public:
    enum { IDD = 111, IDC_PRECISION_X = 2121, IDC_PRECISION_Y = 2122 };
    COptionsExportPage();
    int m_nPrecisionX = 3, m_nPrecisionY = 0;

protected:
    void DoDataExchange(platform::ui::CDataExchange* pDX) override;
};

class COptionsCalibrationPage : public COptionsPage {
public:
    enum { IDD = 119, IDC_NEAR = 2173, IDC_DISTANT = 2174, IDC_USE_WQH = 2178 };
    COptionsCalibrationPage();
    int m_nNearNeighbour = 50, m_nDistant = 300;
    int m_nUseWQH = 1;

protected:
    void DoDataExchange(platform::ui::CDataExchange* pDX) override;
};

class CDisplayOptionsSheet : public ::CGeneralPropertySheet {
public:
    explicit CDisplayOptionsSheet(platform::ui::CWnd* parent = nullptr);
    platform::ui::BOOL OnCommand(platform::ui::WPARAM wParam, platform::ui::LPARAM lParam) override;

    // Called after Apply has taken the values of both display pages.
    std::function<void()> m_OnApplied;

    CDispOptMSPage m_MSPage;
    CDispOptLabelsPage m_LabelsPage;
    COptionsExportPage m_ExportPage;
    COptionsCalibrationPage m_CalibrationPage;
};

} // namespace VEXA::PEAKORA
