#pragma once
// The fragment-segment dialogs of a Zolt analysis: "Change ZOLT Parameters" (116) edits
// the parent mass, the segment calibration file and, through one row (122) per segment
// spectrum, every segment's window, shown as percentages of the parent mass or as
// masses. A row takes over only the fields the user changed; values outside their
// range are refused with the framework's range message and the dialog stays open.
//
// The window factors are kept in 0.5..1.0 (low) and 1.0..1.3 (high); masses are the
// factor times r = segment / full reflector voltage times the parent mass, rounded.

#include "analysis/objects/SpectrumCollection.h"
#include "app/support/ui/UiHelpers.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"

#include <memory>
#include <string>
#include <vector>

namespace VEXA::PEAKORA {

// Half away from zero: 2.5 gives 3, -2.5 gives -3.
double round(double value);

class CDlgZoltLowHigh : public platform::ui::CDialog {
public:
    enum {
        IDD = 122,
        IDC_LABEL = 2260,
        IDC_LOW = 2261,
        IDC_HIGH = 2262,
        IDC_LOW_SPIN = 2263,
        IDC_HIGH_SPIN = 2264
    };
    enum { MODE_PERCENT = 0, MODE_MASSES = 1 };

    CDlgZoltLowHigh(int mode, double low, double high, double segmentVoltage, double fullVoltage,
                    double parentMass, platform::ui::CWnd* parent = nullptr);

    // Makes the row as a child window of the parent dialog.
    BOOL CreateRow(platform::ui::CWnd* parent);

    void SetMode(int mode);
    void EnableLow(bool enable);
    void EnableHigh(bool enable);
    // Only a mass above 0 is taken.
    void SetParentMass(double mass);
    // True when r x parent mass is a number above 0: the row can show masses. A row
    // without it (a zero or missing voltage) stays in percent.
    bool HasMassWindow() const;

    double GetLowerMass() const { return round(m_dPSDLow * Ratio() * m_dParentMass); }
    double GetUpperMass() const { return round(m_dPSDHigh * Ratio() * m_dParentMass); }
    double GetSmallestLowerMass() const { return round(0.5 * Ratio() * m_dParentMass); }
    double GetLargestLowerMass() const { return round(Ratio() * m_dParentMass); }
    double GetLargestUpperMass() const { return round(1.3 * Ratio() * m_dParentMass); }
    void SetLowerMass(double mass);
    void SetUpperMass(double mass);
    void SetPSDLow(double value);
    void SetPSDHigh(double value);

    int m_nMode;
    double m_dPSDLow = 0.5;
    double m_dPSDHigh = 1.0;
    double m_dSegmentVoltage;
    double m_dFullVoltage;
    double m_dParentMass;
    std::string m_strLabel;
    bool m_bLowChanged = false;
    bool m_bHighChanged = false;
    CPKSpinButtonCtrl m_LowSpin, m_HighSpin;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(platform::ui::CDataExchange* pDX) override;
    BOOL OnCommand(platform::ui::WPARAM wParam, platform::ui::LPARAM lParam) override;

private:
    double Ratio() const { return m_dSegmentVoltage / m_dFullVoltage; }
    // What a field shows now: the rounded percentage or the mass.
    double ShownLow() const;
    double ShownHigh() const;
    // A fraction from a mass; false (nothing to take) when the row's values give none.
    bool FractionOf(double mass, double& fraction) const;
};

class CDlgZoltParameters : public platform::ui::CDialog {
public:
    enum {
        IDD = 116,
        IDC_PARENT_MASS = 2124,
        IDC_PARENT_SPIN = 2225,
        IDC_MASSES = 2126,
        IDC_PERCENT = 2127,
        IDC_CALIBRATION_FILE = 2129,
        IDC_CALIBRATION_LABEL = 2130,
        IDC_PLACEHOLDER = 2183,
        IDC_BROWSE = 2284,
        IDC_HELP = 2043
    };
    using SpectrumCollectionPtr = VEXA::PELT::CPELTPtr<VEXA::PELT::ISpectrumCollection>;

    // The analysis's root spectra, all fragment segments.
    explicit CDlgZoltParameters(SpectrumCollectionPtr spectra,
                                platform::ui::CWnd* parent = nullptr);

    // True when the dialog's parent mass differs from the spectra's.
    bool ParentMassChanged() const;
    const std::vector<std::shared_ptr<CDlgZoltLowHigh>>& GetRows() const { return m_Rows; }

    SpectrumCollectionPtr m_pSpectra;
    bool m_bCalibrationFileChanged = false;
    CPKSpinButtonCtrl m_ParentMassSpin;
    double m_dParentMass = 0.0;
    bool m_bParentMassEdited = false;
    int m_nCalibrationMode = 0;
    int m_nDisplayMode = CDlgZoltLowHigh::MODE_PERCENT;
    std::string m_strCalibrationFile;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(platform::ui::CDataExchange* pDX) override;
    BOOL OnCommand(platform::ui::WPARAM wParam, platform::ui::LPARAM lParam) override;
    void OnOK() override;

    // The parent mass and calibration mode of the spectra; false when one is missing.
    virtual bool ReadSpectra();

    double m_dSpectraParentMass = 0.0;

private:
    void OnParentMassChange();
    void OnModeChange(int mode);
    void OnBrowse();
    void LayoutRows();
    std::string SpectraCalibrationFile() const;

    std::vector<std::shared_ptr<CDlgZoltLowHigh>> m_Rows;
    platform::ui::CToolTipCtrl m_Tips;
    bool m_bInitialised = false;
};

} // namespace VEXA::PEAKORA
