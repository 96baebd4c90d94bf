#pragma once
// The Properties sheet of an analysis: its general information with an editable title
// and three comments ("General", 101), the acquisition parameters of the selected
// spectrum by group ("Mass Spectrum", 102; parameters for internal use never show) and
// the spectrum's calibration with its curve ("Calibration", 117). Without a spectrum only
// the general page shows. Apply writes the title and comments into a copy of the
// analysis's metadata, which the analysis takes; the rest of the metadata stays.
//
// The calibration page is also, as CDlgDisplayCalibration, the modal "check
// calibration" dialog of the recalibration dialog.

#include "analysis/objects/Calibration.h"
#include "analysis/objects/SpectrumCollection.h"
#include "app/Quantview/views/WndDisplayCalibration.h"
#include "app/support/ui/UiHelpers.h"
#include "platform/ui/ListCtrl.h"

#include <string>

namespace VEXA::PEAKORA {

class CQuantviewDoc;

// Program exceptions of the sheet (severity 3, empty inserts).
inline constexpr int32_t kFileInfoNoMetaData = static_cast<int32_t>(0xC820002E);
inline constexpr int32_t kFileInfoNoDocument = static_cast<int32_t>(0xC820002F);
inline constexpr int32_t kFileInfoEmptyParameter = static_cast<int32_t>(0xC820004C);

class CFileInfoGeneralPage : public platform::ui::CPropertyPage {
public:
    enum {
        IDD = 101,
        IDC_DATE = 2008,
        IDC_INSTRUMENT = 2009,
        IDC_USER = 2011,
        IDC_SAMPLE = 2012,
        IDC_METHOD = 2015,
        IDC_FILE_NAME = 2081,
        IDC_TITLE = 2111,
        IDC_COMMENT1 = 2112,
        IDC_COMMENT2 = 2113,
        IDC_COMMENT3 = 2114
    };
    CFileInfoGeneralPage();

    VEXA::PELT::CPELTPtr<VEXA::PELT::IAnalysis> m_pAnalysis;
    CStaticFilespec m_FileName{0, TRUE};
    std::string m_strDate, m_strInstrument, m_strMethod, m_strSample, m_strUserName, m_strPath;
    std::string m_strTitle, m_strComment1, m_strComment2, m_strComment3;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(platform::ui::CDataExchange* pDX) override;
    BOOL OnCommand(platform::ui::WPARAM wParam, platform::ui::LPARAM lParam) override;

private:
    bool m_bShowing = false;
};

class CFileInfoSpectrumPage : public platform::ui::CPropertyPage {
public:
    enum { IDD = 102, IDC_GROUP = 2016, IDC_PLACEHOLDER = 2045, IDC_LIST = 2046 };
    CFileInfoSpectrumPage();

    // Fills the list with the chosen group's parameters.
    void ShowGroup();

    platform::ui::CListCtrl m_List;
    VEXA::PELT::CPELTPtr<VEXA::PELT::IVarTab> m_pVarTab;
    std::string m_strAnalysis;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(platform::ui::WPARAM wParam, platform::ui::LPARAM lParam) override;
};

class CFileInfoCalibrationPage : public platform::ui::CPropertyPage {
public:
    enum {
        IDD = 117,
        IDC_CURVE = 2131,
        IDC_TYPE = 2132,
        IDC_REFERENCE_LIST = 2133,
        IDC_SOURCE = 2134,
        IDC_DATE = 2135,
        IDC_CALIBRANTS = 2136,
        IDC_C0 = 2137,
        IDC_C1 = 2138,
        IDC_C2 = 2139
    };
    CFileInfoCalibrationPage();

    void SetCalibration(const VEXA::PELT::CPELTPtr<VEXA::PELT::ICalibration>& calibration);
    // "TOF", "Linear", "ZOLT Segment", "VREK" or "Unknown", then " Calibrator".
    static std::string CalibratorTypeText(int strategy);

    std::string m_strDate, m_strSource, m_strType, m_strCalibrants, m_strReferenceList;
    std::string m_strC0, m_strC1, m_strC2;
    VEXA::PELT::CPELTPtr<VEXA::PELT::ICalibration> m_pCalibration;
    CWndDisplayCalibration m_Curve;
    double m_dRawLow = 0.0;
    double m_dRawHigh = 1000.0;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(platform::ui::CDataExchange* pDX) override;
};

class CFileInfoSheet : public CGeneralPropertySheet {
public:
    CFileInfoSheet(const char* caption, VEXA::PELT::CPELTPtr<VEXA::PELT::IAnalysis> analysis,
                   VEXA::PELT::CPELTPtr<VEXA::PELT::ISpectrum> spectrum, CQuantviewDoc* document,
                   platform::ui::CWnd* parent = nullptr, UINT firstPage = 0);

    // Title and comments into the analysis; failures are program exceptions.
    void ApplyChanges();

    CFileInfoGeneralPage m_GeneralPage;
    CFileInfoSpectrumPage m_SpectrumPage;
    CFileInfoCalibrationPage m_CalibrationPage;
    VEXA::PELT::CPELTPtr<VEXA::PELT::IAnalysis> m_pAnalysis;
    VEXA::PELT::CPELTPtr<VEXA::PELT::ISpectrum> m_pSpectrum;
    CQuantviewDoc* m_pDocument;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(platform::ui::WPARAM wParam, platform::ui::LPARAM lParam) override;
};

// The calibration page as a modal dialog of its own (Check Calibration).
class CDlgDisplayCalibration : public CFileInfoCalibrationPage {
public:
    CDlgDisplayCalibration() = default;

protected:
    void OnCancel() override { EndDialog(platform::ui::IDCANCEL); }
    void OnOK() override { EndDialog(platform::ui::IDOK); }
    BOOL PreTranslateMessage(platform::ui::MSG* pMsg) override {
        return CDialog::PreTranslateMessage(pMsg);
    }
};

} // namespace VEXA::PEAKORA
