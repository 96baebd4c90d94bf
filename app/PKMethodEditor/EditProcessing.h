#pragma once
// The processing page ("Process"): smoothing algorithm, width and cycles, baseline
// flatness and "Replace Original" of a method's processing record. The cycles row is
// hidden for Chemical Noise; its range is checked only while it is shown, so a stored
// value that the page hides is kept as it is. A stored algorithm that the list does not
// offer shows no selection and is kept unless the user picks one.

#include "analysis/QVMethodParams/QVMethodParamRecords.h"
#include "app/PKMethodEditor/EditorResources.h"
#include "platform/ui/Controls.h"

namespace VEXA::PKMETHODEDITOR {

class CQVMethodEditProcessing : public CMethodEditorPage {
public:
    enum {
        IDD = 28001,
        IDC_ALGORITHM = 28102,
        IDC_WIDTH = 28103,
        IDC_FLATNESS = 28104,
        IDC_CYCLES = 28105,
        IDC_REPLACE = 28106,
        IDC_CYCLES_LABEL = 28153,
    };
    CQVMethodEditProcessing();

    CQVMethodEditProcessing& operator=(const PKMETHODPARAMS::CQVMethodProcParams& params);
    // Nothing while the page window does not exist; throws 0xC8200082 when a value is
    // refused.
    void SaveData(PKMETHODPARAMS::CQVMethodProcParams& params);

    void OnChangeSmoothingAlgorithm();

    platform::ui::CComboBox m_cbSmoothingAlgorithm;
    double m_dFlatness = 0;
    double m_dSmoothingWidth = 0;
    int m_iSmoothingCycles = 1;
    platform::ui::BOOL m_bReplace = 0;
    int m_iSmoothingAlgorithm = 0;

protected:
    platform::ui::BOOL OnInitDialog() override;
    void DoDataExchange(platform::ui::CDataExchange* pDX) override;
    platform::ui::BOOL OnCommand(platform::ui::WPARAM wParam, platform::ui::LPARAM lParam) override;

private:
    void ApplyCyclesRule(int algorithm);
    bool CyclesShown() const;
};

} // namespace VEXA::PKMETHODEDITOR
