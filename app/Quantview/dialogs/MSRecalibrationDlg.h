#pragma once
// "Internal Mass Spectrum Calibration" (105): the modeless dialog in which the masses of
// one analysis are recalibrated from peaks of one of its MS spectra, either statistically
// (peptide mass statistics, no reference list) or against a reference mass list whose
// masses are paired with peaks, by a calibration click in the spectrum view on the
// selected row, or automatically within the assignment tolerance. A working calibrator
// computes the new calibration and its statistics; only OK and Apply change the
// analysis, and they also write the dialog's settings into the method's recalibration
// section. Column widths, the zoom choice and the error unit are per-user settings.
//
// The dialog observes the document (code 0: it closes as Cancel does) and the active
// spectrum view through IRecalibrationView (code 0: another view is activated, the
// observation moves to it; code 1: a calibration click, the view's calibration mass is
// paired with the selected row).

#include "app/Quantview/views/RecalibrationView.h"

#include "analysis/AnalysisCore/PKCalibrator.h"
#include "analysis/AnalysisCore/PeakListTable.h"
#include "app/support/Observer.h"
#include "app/support/ui/UiHelpers.h"
#include "platform/ui/ListCtrl.h"

#include <string>
#include <vector>

namespace VEXA::PEAKORA {

class CQuantviewDoc;

// The rows (CSLArray: a vector with quicksort and swap).
using CMSRecalibrationFileArray = CSLArray<CMSRecalibrationInfo>;

// Program exceptions of the dialog (severity 3).
inline constexpr int32_t kRecalNotShown = static_cast<int32_t>(0xC820005E);
inline constexpr int32_t kRecalInternal = static_cast<int32_t>(0xC8200062);
inline constexpr int32_t kRecalNoSpectrum = static_cast<int32_t>(0xC8200063);
inline constexpr int32_t kRecalResultSize = static_cast<int32_t>(0xC8200064);
inline constexpr int32_t kRecalTwoSelected = static_cast<int32_t>(0xC8200066);
inline constexpr int32_t kRecalListSelection = static_cast<int32_t>(0xC8200067);
inline constexpr int32_t kRecalNoAnalysis = static_cast<int32_t>(0xC8200068);
inline constexpr int32_t kRecalUnknownSubject = static_cast<int32_t>(0xC8200072);
inline constexpr int32_t kRecalNoPeakList = static_cast<int32_t>(0xC820009A);
inline constexpr int32_t kRecalNoMethodParams = static_cast<int32_t>(0xC82000A5);
inline constexpr int32_t kRecalBadStrategy = static_cast<int32_t>(0xC82000B2);
inline constexpr int32_t kRecalBadPreCalibration = static_cast<int32_t>(0xC82000B5);

class CMSRecalibrationDlg : public CGeneralDialog, public CObserver {
public:
    enum {
        IDD = 105,
        IDC_QUADRATIC = 2001,
        IDC_CLEAR = 2004,
        IDC_HELP = 2043,
        IDC_LIST_PLACEHOLDER = 2049,
        IDC_LIST = 2050,
        IDC_AUTO_ASSIGN = 2058,
        IDC_TOLERANCE = 2059,
        IDC_ZOOM = 2089,
        IDC_LIST_NAMES = 2118,
        IDC_CHECK_CALIBRATION = 2141,
        IDC_STATISTICAL = 2156,
        IDC_CALIBRANT_LIST = 2157,
        IDC_DO_STATCAL = 2158,
        IDC_EDIT_LIST = 2159,
        IDC_NEAR_NEIGHBOUR = 2161,
        IDC_DISTANT = 2162,
        IDC_USER_DEFINED = 2163,
        IDC_STAT_BEFORE = 2164,
        IDC_STAT_AFTER = 2165,
        IDC_LIST_BEFORE = 2166,
        IDC_LIST_AFTER = 2167,
        IDC_CALIBRANT_COUNT = 2168,
        IDC_HIGH_PRECISION = 2169,
        IDC_APPLY = 2170,
        IDC_LIST_LABEL = 2171,
        IDC_ZOOM_LABEL = 2172,
        ID_ERROR_PPM = 1563,
        ID_ERROR_DA = 1564
    };
    enum { MENU_CONTEXT = 17 };

    CMSRecalibrationDlg(platform::ui::CWnd* parent = nullptr);
    ~CMSRecalibrationDlg() override;

    // Before the window is made. A null analysis 0xC8200068; no MS recalibration
    // section in its method 0xC82000A5.
    void SetAnalysis(const VEXA::PELT::CPELTPtr<IPKAnalysis>& analysis);
    // The modeless window from template 105.
    BOOL Create(platform::ui::CWnd* parent = nullptr);

    // Pairs the peak nearest to the clicked mass with the selected row.
    void GetCalibrationPeak(double mass);
    void OnDetachFromSubject(const CSubject* subject) override;
    void OnUpdateFromSubject(const CSubject* subject, int code, uint32_t wParam,
                             int32_t lParam) override;

    // The texts of the zoom combo and what they mean.
    static bool ZoomOf(const std::string& text, double& zoom, bool& inDa);
    // A row's cells as the list shows them (error in the given unit: 1 ppm, 0 Da).
    static std::string ErrorText(const CMSRecalibrationInfo& row, int errorUnit);

    // Handlers (also for the stand-ins of the tests).
    void OnDeleteAll();
    void OnQuadCalibration();
    void OnRcCursormassAutosearch();
    void OnPerformStatisticalPepcal();
    void OnSelchangeRcZoom();
    void OnSelchangeCoCalibrationListNames();
    void OnErrorPPM();
    void OnErrorDa();
    void OnColumnClick(int column);
    void OnRcDisplayCalibration();
    void OnCalibrantListEdit();
    void OnChangeCalibrationStrategy();
    void OnNearNeighbourCalibrant();
    void OnDistantCalibrant();
    void OnUserDefinedTolerance();
    void OnApply();

    // The controls' values.
    BOOL m_bQuadratic = FALSE;
    std::string m_strAnalysisName;
    double m_dTolerance = 500.0;
    std::string m_strZoom;
    int m_nStrategy = 0;
    int m_nPreCalibration = 0;

    platform::ui::CListCtrl m_List;
    int m_nSortColumn = -1;
    int m_nSortOrder = 1;
    int m_nColumnWidths[4] = {150, 90, 90, 72};
    int m_nErrorUnit = 1;
    double m_dZoom = 0.0;
    bool m_bZoomInDa = false;
    double m_dUserTolerance = 500.0;
    CMSRecalibrationFileArray m_Rows;
    CQuantviewDoc* m_pDocument = nullptr;
    IRecalibrationView* m_pView = nullptr;
    const CSubject* m_pViewSubject = nullptr; // what Observe attached to
    std::string m_strListName;
    VEXA::PELT::CPELTPtr<IPKAnalysis> m_pAnalysis;
    VEXA::PELT::CPELTPtr<IPKCalibrator> m_pCalibrator;
    bool m_bCalibrationPending = false;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(platform::ui::CDataExchange* pDX) override;
    BOOL OnCommand(platform::ui::WPARAM wParam, platform::ui::LPARAM lParam) override;
    BOOL OnNotify(platform::ui::WPARAM wParam, platform::ui::LPARAM lParam,
                  platform::ui::LRESULT* pResult) override;
    void OnContextMenu(platform::ui::CWnd* pWnd, platform::ui::CPoint pos) override;
    void OnOK() override;
    void OnCancel() override;
    void OnDestroy() override;

    // The spectrum to calibrate from: the one selected in the analysis list, with a
    // peak list (found first when it has none); null after a message.
    virtual VEXA::PELT::CPELTPtr<VEXA::PELT::ISpectrum> GetSpectrum();

private:
    void RetrieveColumnWidths();
    void SaveColumnWidths();
    void GetAllListsFS();
    void UpdateForRefNotAvailable();
    void LoadReferenceMassListFS();
    void FillList();
    void UpdateRow(size_t row);
    void SetErrorHeader();
    // The index of the row in state 2 or 3, or -1; two such rows 0xC8200066.
    int SelectedRow() const;
    void SelectRow(int row);
    void DeselectSelectedRow();
    static void RemoveAssignment(CMSRecalibrationInfo& row);
    void UpdateSpectrumDisplay();
    void SetCursorMass(double mass, double raw);
    void DoCalibration();
    void SetCalibrationResult(const std::string& listName);
    void UpdateDialogDisplay();
    void ApplyCalibration();
    bool IsMethodModified();
    CQVMethodMSRecalibrationParams& MethodParams(int line) const;
    void FinishMSRecalibration();
    void ChangeQuality(int quality);
    void Observe(IRecalibrationView* view);
    template <class Body> void Guarded(const char* context, Body&& body);

    bool m_bFinishing = false;
    bool m_bFilling = false;
};

} // namespace VEXA::PEAKORA
