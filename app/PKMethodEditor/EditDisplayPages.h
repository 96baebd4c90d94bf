#pragma once
// Two small pages of the method sheet: "Display" (the decimals with which masses are
// shown, 0 to 6, stepped by a spin control that keeps the window system's default range,
// so its up arrow reports a negative delta) and "ZOLT" (smoothing and baseline
// subtraction of the segment spectra before they are pasted).

#include "analysis/QVMethodParams/QVMethodParamRecords.h"
#include "app/PKMethodEditor/EditorResources.h"
#include "platform/ui/Controls.h"

namespace VEXA::PKMETHODEDITOR {

class CQVMethodEditDisplayPage : public CMethodEditorPage {
public:
    enum { IDD = 28004, IDC_MASSPRECISION = 28100, IDC_MASS_SPINNER = 28101 };
    CQVMethodEditDisplayPage();

    CQVMethodEditDisplayPage& operator=(const PKMETHODPARAMS::CQVMethodDisplayParams& params);
    // Nothing while the page window does not exist; throws 0xC8200082 when a value is
    // refused.
    void SaveData(PKMETHODPARAMS::CQVMethodDisplayParams& params);

    // Answers 0: the notification is not refused.
    platform::ui::LRESULT OnDeltaPosMassSpinner(int delta);
    void OnUpdateMassprecision();

    int m_iUpperLimit = 6;
    int m_iLowerLimit = 0;
    platform::ui::CSpinButtonCtrl m_Spinner;
    int m_iMassPrecision = 1;

protected:
    platform::ui::BOOL OnInitDialog() override;
    void DoDataExchange(platform::ui::CDataExchange* pDX) override;
    platform::ui::BOOL OnCommand(platform::ui::WPARAM wParam, platform::ui::LPARAM lParam) override;
    platform::ui::BOOL OnNotify(platform::ui::WPARAM wParam, platform::ui::LPARAM lParam,
                                platform::ui::LRESULT* pResult) override;
};

class CPKMethodEditZOLT : public CMethodEditorPage {
public:
    enum { IDD = 28005, IDC_DOBASELSUB = 28144, IDC_DOSMOOTH = 28145 };
    CPKMethodEditZOLT();

    void SetParams(const PKMETHODPARAMS::CPKMethodZOLTPasteParams& params);
    void SaveData(PKMETHODPARAMS::CPKMethodZOLTPasteParams& params);

    void OnZoltPasteoptionDosmooth() { OnSetModifiedFlag(); }
    void OnZoltPasteoptionDobaselsub() { OnSetModifiedFlag(); }

    platform::ui::BOOL m_bSmooth = 0;
    platform::ui::BOOL m_bSubtractBaseline = 0;

protected:
    void DoDataExchange(platform::ui::CDataExchange* pDX) override;
    platform::ui::BOOL OnCommand(platform::ui::WPARAM wParam, platform::ui::LPARAM lParam) override;
};

} // namespace VEXA::PKMETHODEDITOR
