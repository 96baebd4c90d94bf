#pragma once
// The display-range (108) and range-selection (104) dialogs of the spectrum views: an x
// and a y range, each a minimum, a maximum and a flag telling that it is given. Set
// ranges are shown rounded to two decimals; a field the user did not edit gives back
// the value it was set with, not its rounding.

#include "platform/ui/Dialog.h"

#include <string>

namespace VEXA::PEAKORA {

// One axis: the values set, and what the dialog shows of them.
struct CDialogRange {
    double m_dMin = 0.0;
    double m_dMax = 0.0;
    bool m_bValid = false;
    // The values as set (before rounding), for fields left as shown.
    double m_dSetMin = 0.0;
    double m_dSetMax = 0.0;
    std::string m_strShownMin, m_strShownMax;

    void Set(double min, double max);
    bool Get(double& min, double& max) const {
        min = m_dMin;
        max = m_dMax;
        return m_bValid;
    }
};

// floor(v * 100 + 0.5) * 0.01
double RoundToHundredths(double value);

class CRangeDialogBase : public platform::ui::CDialog {
public:
    void SetXRange(double min, double max) { m_X.Set(min, max); }
    void SetYRange(double min, double max) { m_Y.Set(min, max); }
    bool GetXRange(double& min, double& max) const { return m_X.Get(min, max); }
    bool GetYRange(double& min, double& max) const { return m_Y.Get(min, max); }

    std::string m_strXLabel;

protected:
    struct Edits {
        int min, max;
    };
    CRangeDialogBase(platform::ui::UINT templateId, platform::ui::CWnd* parent, Edits x, Edits y,
                     int labelId);

    void ShowRanges();
    // Both texts numbers with min < max, or both empty when the axis had no range.
    bool AxisValid(const Edits& edits, const CDialogRange& range) const;
    void ReadAxis(const Edits& edits, CDialogRange& range);
    void EnableAxis(const Edits& edits, bool enable);
    bool Checked(int id) const;
    void SetChecked(int id, bool checked);

    CDialogRange m_X, m_Y;
    Edits m_XEdits, m_YEdits;
    int m_nLabelId;
};

class CDlgSetRange : public CRangeDialogBase {
public:
    enum {
        IDD = 108,
        IDC_XMIN = 2061,
        IDC_XMAX = 2064,
        IDC_YMIN = 2067,
        IDC_YMAX = 2069,
        IDC_XAUTO = 2077,
        IDC_YAUTO = 2079,
        IDC_XLABEL = 2072
    };
    explicit CDlgSetRange(platform::ui::CWnd* parent = nullptr);

    int m_nXAutoScale = 0;
    int m_nYAutoScale = 0;

protected:
    platform::ui::BOOL OnInitDialog() override;
    platform::ui::BOOL OnCommand(platform::ui::WPARAM wParam, platform::ui::LPARAM lParam) override;
    void OnOK() override;

private:
    void UpdateOK();
};

class CDlgSetSelection : public CRangeDialogBase {
public:
    enum {
        IDD = 104,
        IDC_XMIN = 2062,
        IDC_XMAX = 2068,
        IDC_YMIN = 2063,
        IDC_YMAX = 2066,
        IDC_CLEAR = 2071,
        IDC_BOXTYPE = 2075,
        IDC_XLABEL = 2048
    };
    explicit CDlgSetSelection(platform::ui::CWnd* parent = nullptr);

    bool m_bBoxSelection = false;
    bool m_bCleared = false;

protected:
    platform::ui::BOOL OnInitDialog() override;
    platform::ui::BOOL OnCommand(platform::ui::WPARAM wParam, platform::ui::LPARAM lParam) override;
    void OnOK() override;
};

} // namespace VEXA::PEAKORA
