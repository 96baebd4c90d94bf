#pragma once
// The recalibration page ("Recalibration Masses") of the MS sheet: the calibration
// strategy, the reference mass list with a preview of its calibrants, quadratic
// calibration, and the quality of the external calibration with a tolerance in ppm.
//
// The preview is only shown: renaming a calibrant in place changes neither the file nor
// the record. A list that cannot be read, or that no file matches, is shown as the
// not-available entry, but the method keeps the list name it was configured with: the
// not-available text is never stored as a list name. A page that the user did not
// change writes nothing back.

#include "analysis/QVMethodParams/QVMethodParamRecords.h"
#include "app/PKMethodEditor/EditorResources.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ListCtrl.h"

#include <string>

namespace VEXA::PKMETHODEDITOR {

class CQVMethodEditMSRecalibrationPage : public CMethodEditorPage {
public:
    enum {
        IDD = 28002,
        IDC_TOLERANCE = 28139,
        IDC_MASSLIST = 28140,
        IDC_LISTNAMES = 28141,
        IDC_QUADRATIC = 28142,
        IDC_EDIT = 28143,
        IDC_STATISTICAL = 28146,
        IDC_CALIBRANTLIST = 28147,
        IDC_NEARNEIGHBOUR = 28148,
        IDC_DISTANT = 28149,
        IDC_USERTOLERANCE = 28150,
        IDC_LISTLABEL = 28151,
        IDC_PPMLABEL = 28152,
    };
    // The radio indices of the strategy groups.
    enum { kStatistical = 0, kCalibrantList = 1 };
    enum { kNearNeighbour = 0, kDistant = 1, kUserTolerance = 2 };
    // The toolkit's extended styles of the calibrant list.
    static constexpr platform::ui::DWORD kListStylesEx = 0x2100000;

    CQVMethodEditMSRecalibrationPage();

    CQVMethodEditMSRecalibrationPage&
    operator=(const PKMETHODPARAMS::CQVMethodMSRecalibrationParams& params);
    // Nothing while the page window does not exist or the user changed nothing; throws
    // 0xC8200082 when a value is refused, 0xC82000B2 / 0xC82000B5 for a strategy index
    // outside its group.
    void SaveData(PKMETHODPARAMS::CQVMethodMSRecalibrationParams& params);

    void OnSelchangeComboCalibrationListNames();
    void OnBuRecalibrationRefmasslistEdit();
    void OnCalibrationStrategyChanged();

    platform::ui::CComboBox m_cbReferenceLists;
    platform::ui::CListCtrl m_lcCalibrants;
    double m_dTolerancePPM = 500.0;
    platform::ui::BOOL m_bQuadratic = 0;
    int m_iStrategy = kCalibrantList;
    int m_iPreCalibration = kUserTolerance;
    // The entry shown; the not-available text while the list cannot be shown.
    std::string m_strListName;

protected:
    platform::ui::BOOL OnInitDialog() override;
    void DoDataExchange(platform::ui::CDataExchange* pDX) override;
    platform::ui::BOOL OnCommand(platform::ui::WPARAM wParam, platform::ui::LPARAM lParam) override;
    platform::ui::BOOL OnNotify(platform::ui::WPARAM wParam, platform::ui::LPARAM lParam,
                                platform::ui::LRESULT* pResult) override;
    // Runs the text editor on a reference mass list (a seam for tests).
    virtual void RunEditor(const std::string& title, const std::string& path,
                           const std::string& extension, const std::string& filter);

private:
    void FillReferenceLists();
    void FillCalibrantList();
    void NotAvailable();
    void ApplyEnablingRules();
    void OnEndlabeleditMasslist(platform::ui::NMLVDISPINFO* info, platform::ui::LRESULT* pResult);

    // The list name the method holds, stored again while the page shows the
    // not-available entry.
    std::string m_strConfiguredName;
};

} // namespace VEXA::PKMETHODEDITOR
