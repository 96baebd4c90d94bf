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

#include "app/Quantview/automation/AutoAnalyses.h"

#include <functional>
#include <string>

namespace VEXA::PEAKORA {

class CMainFrame;

class CSIApplication final : public CAutomationObject<CSIApplication, Peakora::Application> {
public:
    using BSTR = platform::com::BSTR;
    using VARIANT_BOOL = platform::com::VARIANT_BOOL;
    static const CAutomationTable<CSIApplication>& Table();
    // The live object, or null.
    static CSIApplication* ms_pcSIApplication;

    // Prints a layout file on the default printer without a dialog; false with the
    // reason when the print run failed. The main frame's direct print by default.
    static std::function<bool(CMainFrame& frame, const std::string& layout, std::string& error)>
        s_PrintDirect;

    // Gives the module its class object: one application object per process.
    static void RegisterClassObject();
    // The main window is going: the object and the collection let go of it and of its
    // document, whether or not a client still holds them.
    static void MainWindowDestroyed(CMainFrame* frame);

    // Links the program's main window and makes the collection of analyses; E_FAIL
    // without a main window.
    HRESULT FinalConstruct() override;

    // The main window (null: unlinked); the collection follows its document.
    void LinkToObject(CMainFrame* frame);
    CMainFrame* GetMainFrame() const { return m_pMainFrame; }
    void Update() override;
    CSIAnalysis* GetAnalysisObject(const CQuantviewDoc::AnalysisPtr& analysis) const;
    CSIAnalyses* GetAnalyses() const { return m_pAnalyses; }

    HRESULT E_get_Name(BSTR* pVal);
    HRESULT E_get_Visible(VARIANT_BOOL* pVal);
    HRESULT E_put_Visible(VARIANT_BOOL newVal);
    HRESULT E_get_Version(BSTR* pVal);
    HRESULT E_get_Analyses(platform::com::IDispatch** ppISIAnalyses);
    HRESULT E_Quit(int32_t eSaveOptions);
    HRESULT E_get_Logging(VARIANT_BOOL* pVal);
    HRESULT E_put_Logging(VARIANT_BOOL newVal);
    HRESULT E_Activate();
    HRESULT E_PrintOut(BSTR bstrLayoutName);
    HRESULT E_get_SpectrumTypeOfFile(BSTR bstrFilename, int32_t* pVal);

    // The four geometry properties work on the normal rectangle of the window placement.
    enum EGeometry { eLeft, eTop, eWidth, eHeight };
    HRESULT E_get_Geometry(EGeometry which, int32_t* pVal);
    HRESULT E_put_Geometry(EGeometry which, int32_t newVal);

    // The layout file a name stands for: the layout folder's file for a bare name
    // (".layout" added), the name itself when it holds a backslash; empty for a bare
    // name that would leave the folder ("..", "/").
    static std::string LayoutPath(const std::string& name);

protected:
    void FinalRelease() override;

private:
    CMainFrame* m_pMainFrame = nullptr;
    CSIAnalyses* m_pAnalyses = nullptr; // one reference
};

} // namespace VEXA::PEAKORA
