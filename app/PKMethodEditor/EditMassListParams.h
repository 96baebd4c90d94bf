#pragma once
// The peak-finding page: edits one peak-finder record (CQVMethodMassList) in find mode
// (the parameters used when a mass list is found) or in edit mode (those used when peaks
// are picked by hand). The record keeps one parameter set per algorithm (Apex 1,
// Centroid 2, QUIL 4, Sum 5); the page shows the chosen algorithm's rows and rearranges
// them when the algorithm changes. Values the user has not changed are never written:
// a page opened and closed with OK leaves the record as it was.

#include "analysis/QVMethodParams/QVMethodParamRecords.h"
#include "app/PKMethodEditor/EditorResources.h"
#include "app/support/ui/UiHelpers.h"

namespace VEXA::PKMETHODEDITOR {

class CBuildingBlockDialog;

class CQVMethodEditMassListParams : public CMethodEditorPage {
public:
    enum PAGE_MODE { eFindMode = 0, eEditMode = 1 };
    enum {
        IDD = 28000,
        IDC_USE_PARAMETERS = 28107,
        IDC_ALGORITHM_LABEL = 28131,
        IDC_ALGORITHM = 28123,
        IDC_SN_LABEL = 28125,
        IDC_SN = 28109,
        IDC_SN_SPIN = 28118,
        IDC_SN_UNIT = 28126,
        IDC_REL_LABEL = 28127,
        IDC_REL = 28110,
        IDC_REL_SPIN = 28119,
        IDC_REL_UNIT = 28128,
        IDC_COUNT_LABEL = 28129,
        IDC_COUNT = 28111,
        IDC_COUNT_SPIN = 28120,
        IDC_COUNT_UNIT = 28130,
        IDC_P1_LABEL = 28112,
        IDC_P1 = 28113,
        IDC_P1_SPIN = 28121,
        IDC_P1_UNIT = 28114,
        IDC_P2_LABEL = 28115,
        IDC_P2 = 28116,
        IDC_P2_SPIN = 28122,
        IDC_P2_UNIT = 28117,
        IDC_BUILDINGBLOCK_LOAD = 28124,
        IDC_FLAG = 28108,
        IDC_P4_LABEL = 28134,
        IDC_P4 = 28135,
        IDC_P4_SPIN = 28137,
        IDC_P4_UNIT = 28136,
    };

    explicit CQVMethodEditMassListParams(int mode);
    ~CQVMethodEditMassListParams() override;

    // Loads the page from the record; the flag is the use-specific setting (always true
    // for the find page).
    void SetParams(const PKMETHODPARAMS::CQVMethodMassList& params, bool useSpecific);
    // Stores the page into the record and the use-specific check box into the flag;
    // nothing when the page window does not exist or the user changed nothing. Throws
    // 0xC8200082 when a value is refused.
    void SaveData(PKMETHODPARAMS::CQVMethodMassList& params, bool& useSpecific);

    void OnSelchangePeakFinderAlgorithm();
    void OnPeakFinderBuildingblockLoad();
    void OnSetfocusPeakfinderEditP2();
    void OnPeakfinderCheckUseParameters();

    int m_iMode;
    platform::ui::CComboBox m_cbAlgorithm;
    double m_dRelIntensityThreshold = 0;
    double m_dSignalToNoiseThreshold = 0;
    int m_iMaxNumberOfPeaks = 0;
    platform::ui::BOOL m_bUseSpecific = 0;
    CPKSpinButtonCtrl m_spSignalToNoise, m_spRelIntensity, m_spParam1, m_spParam2, m_spParam4;
    int m_iAlgorithm = 1;
    double m_dPeakWidth = 0;
    double m_dPercentHeight = 0;
    double m_dQualityFactorThreshold = 0;
    PKMETHODPARAMS::CBuildingBlockParams m_BuildingBlock;
    platform::ui::BOOL m_bBaseline = 1;
    platform::ui::BOOL m_bFragments = 1;
    double m_dFragmentPeakWidth = 0.75;

protected:
    platform::ui::BOOL OnInitDialog() override;
    void DoDataExchange(platform::ui::CDataExchange* pDX) override;
    platform::ui::BOOL OnCommand(platform::ui::WPARAM wParam, platform::ui::LPARAM lParam) override;
    platform::ui::BOOL OnNotify(platform::ui::WPARAM wParam, platform::ui::LPARAM lParam,
                                platform::ui::LRESULT* pResult) override;
    // Shows the chosen algorithm's rows; byUser marks the page modified.
    void ChangeAlgorithm(bool byUser);
    // Runs the building-block dialog; a seam for tests.
    virtual intptr_t RunBuildingBlockDialog(CBuildingBlockDialog& dialog);

private:
    void LoadSpecificSet(const PKMETHODPARAMS::CQVMethodMassList& params, int algorithm);
    bool LoadCommonSet(const PKMETHODPARAMS::CQVMethodMassList& params, int algorithm);
    void ShowRow(std::initializer_list<int> ids, bool show);
    void SetRightEdge(int id, int right);
    class CFocusForwardingEdit;
    CFocusForwardingEdit* m_pParam2Edit = nullptr;
};

} // namespace VEXA::PKMETHODEDITOR
