#pragma once
// The root of the automation object model: the running main program as other programs,
// the macro scripts and the process queue see it ("Vexa.Peakora.Application"). There is at
// most one per process. It stands for the main window (visibility, placement, activation,
// closing), the program's name and version, the collection of open analyses, the call
// trace (Logging), printing a report layout and the spectrum kind of a raw-data file.
//
// It is linked while it knows the main window; the main frame links it when its window is
// made and unlinks it when the window goes, after which every member answers "The object
// was deleted.".

#include "app/Quantview/AutoAnalyses.h"

#include <functional>
#include <string>

namespace VEXA::PEAKORA {

class CMainFrame;

inline constexpr platform::com::CLSID CLSID_Application =
    platform::com::MakeGuid("E78B7538-5C91-4267-9593-4BDC559B0AA5");

// The kinds of spectra a raw-data file holds.
enum PKSpectrumType : int32_t {
    pkSpectrum = 0,
    pkMSSpectrum = 1,
    pkZOLTSegmentSpectrum = 2,
    pkZOLTSpectrum = 3,
    pkVREKSpectrum = 4,
};

struct ISIApplication : platform::com::IDispatch {
    static constexpr platform::com::IID kIid =
        platform::com::MakeGuid("9FA8013C-95A3-4FFD-8ADC-48A232596096");
    using BaseInterface = platform::com::IDispatch;
};

class CSIApplication final
    : public platform::com::ComObject<platform::com::DispatchImpl<CSIApplication, ISIApplication>,
                                      platform::com::ISupportErrorInfo> {
public:
    using HRESULT = platform::com::HRESULT;
    using BSTR = platform::com::BSTR;
    using VARIANT_BOOL = platform::com::VARIANT_BOOL;
    static const platform::com::DispatchTable<CSIApplication>& Table();
    // The live object, or null.
    static CSIApplication* ms_pcSIApplication;

    // Prints a layout file on the default printer without a dialog; false with the
    // reason when the print run failed. The main frame's direct print by default.
    static std::function<bool(CMainFrame& frame, const std::string& layout, std::string& error)>
        s_PrintDirect;

    CSIApplication();
    ~CSIApplication() override;
    // Links the program's main window and makes the collection of analyses; E_FAIL
    // without a main window.
    HRESULT FinalConstruct();

    HRESULT InterfaceSupportsErrorInfo(const platform::com::IID& iid) override;

    // The main window (null: unlinked); the collection follows its document.
    void LinkToObject(CMainFrame* frame);
    CMainFrame* GetMainFrame() const { return m_pMainFrame; }
    void Update();
    CSIAnalysis* GetAnalysisObject(const CQuantviewDoc::AnalysisPtr& analysis) const;
    CSIAnalyses* GetAnalyses() const { return m_pAnalyses; }

    // The members (wrapped workers).
    HRESULT get_Name(BSTR* value);
    HRESULT get_Visible(VARIANT_BOOL* value);
    HRESULT put_Visible(VARIANT_BOOL value);
    HRESULT get_Version(BSTR* value);
    HRESULT get_Analyses(ISIAnalyses** analyses);
    HRESULT Quit(int32_t saveOptions = pkPromptToSaveChanges);
    HRESULT get_Logging(VARIANT_BOOL* value);
    HRESULT put_Logging(VARIANT_BOOL value);
    HRESULT Activate();
    HRESULT get_Height(int32_t* value);
    HRESULT put_Height(int32_t value);
    HRESULT get_Left(int32_t* value);
    HRESULT put_Left(int32_t value);
    HRESULT get_Top(int32_t* value);
    HRESULT put_Top(int32_t value);
    HRESULT get_Width(int32_t* value);
    HRESULT put_Width(int32_t value);
    HRESULT PrintOut(BSTR layoutName);
    HRESULT get_SpectrumTypeOfFile(BSTR fileName, int32_t* type);

    HRESULT E_get_Name(BSTR* value);
    HRESULT E_get_Visible(VARIANT_BOOL* value);
    HRESULT E_put_Visible(VARIANT_BOOL value);
    HRESULT E_get_Version(BSTR* value);
    HRESULT E_get_Analyses(ISIAnalyses** analyses);
    HRESULT E_Quit(int32_t saveOptions);
    HRESULT E_get_Logging(VARIANT_BOOL* value);
    HRESULT E_put_Logging(VARIANT_BOOL value);
    HRESULT E_Activate();
    HRESULT E_PrintOut(BSTR layoutName);
    HRESULT E_get_SpectrumTypeOfFile(BSTR fileName, int32_t* type);

    // The placement's normal rectangle: which edge or size a geometry property is.
    enum EGeometry { eLeft, eTop, eWidth, eHeight };
    HRESULT E_get_Geometry(EGeometry which, int32_t* value);
    HRESULT E_put_Geometry(EGeometry which, int32_t value);

    // The layout file a name stands for: the layout folder's file for a bare name
    // (".layout" added), the name itself when it holds a backslash; empty for a bare
    // name that would leave the folder ("..", "/").
    static std::string LayoutPath(const std::string& name);

private:
    HRESULT ReportError(uint32_t textId, HRESULT hr) const;
    HRESULT ReportText(const std::string& text, HRESULT hr) const;
    HRESULT Wrap(const char* signature, const std::function<HRESULT()>& worker);

    CMainFrame* m_pMainFrame = nullptr;
    CSIAnalyses* m_pAnalyses = nullptr; // one reference
};

} // namespace VEXA::PEAKORA
