#pragma once
// The report-data server: the object a print run of the report engine creates in the
// running main program (class PeakoraLS) to get its printer, its graphics, its
// peak-list table, its single values and its iteration steps. It reads the open
// document, draws spectra, legends and the active view into enhanced metafiles recorded
// for the printer, and fills the peak-list table as the mass list does.
//
// It keeps a small cursor over the document's enabled analyses and the enabled spectra
// of one analysis, which the components' iterators move and which decides what
// "current" means for every other call. Outside any iteration the current analysis is
// the last enabled one and the current spectrum the last of its enabled spectra in
// descriptor order. Every call runs on the main thread, also nested while that thread
// waits in a call of its own to the report engine.

#include "app/Quantview/document/QuantviewDoc.h"
#include "app/Quantview/drawing/DrawObjects.h"
#include "app/Quantview/drawing/Transform.h"

#include "analysis/AnalysisCore/PeakListTable.h"
#include "interfaces/ReportInterface.h"
#include "platform/com/ErrorInfo.h"
#include "platform/gdi/EnhMetaFile.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace platform::ui {
class CWnd;
}

namespace VEXA::PEAKORA {

class CQuantviewApp;
class COptions;

class CQuantviewLS final : public platform::com::ComObject<PKReportIFaceLib::IPKReportInterface,
                                                           platform::com::ISupportErrorInfo> {
public:
    using GetGraphicParameter = PKReportIFaceLib::GetGraphicParameter;
    using GetTableParameter = PKReportIFaceLib::GetTableParameter;
    using GetSingleParameter = PKReportIFaceLib::GetSingleParameter;
    using IteratorParameter = PKReportIFaceLib::IteratorParameter;
    using DisplayParam = PKReportIFaceLib::_GetGraphicParameterUnion::_DisplayParam;
    using SpectrumParam = PKReportIFaceLib::_GetGraphicParameterUnion::_SpectrumParam;
    using PeakListParam = PKReportIFaceLib::_GetTableParameterUnion::_MSPeakListTableParam;
    using HRESULT = platform::com::HRESULT;
    using AnalysisPtr = CQuantviewDoc::AnalysisPtr;
    using SpectrumPtr = CQuantviewDoc::SpectrumPtr;
    using SpectrumPair = std::pair<AnalysisPtr, SpectrumPtr>;

    // The application, its options, its main window and that window's document as they
    // are now.
    CQuantviewLS();
    ~CQuantviewLS() override;

    // The interface: each runs its worker with no message box shown; an exception ends
    // in DISP_E_EXCEPTION with its text as error information.
    HRESULT GetGraphic(GetGraphicParameter para, int32_t iWidth, int32_t iHeight,
                       PKReportIFaceLib::STGMEDIUM* pSTG) override;
    HRESULT GetTable(GetTableParameter para, platform::com::VARIANT vTabHeaderIn,
                     platform::com::VARIANT* pvTabHeaderOut, platform::com::VARIANT* pvAlignment,
                     platform::com::VARIANT* pvTableOut) override;
    HRESULT GetSingle(GetSingleParameter Para, platform::com::BSTR* pbstrText) override;
    HRESULT Iterate(IteratorParameter para, int32_t* pbSuccess) override;
    HRESULT Initialize(platform::com::VARIANT varAppData, platform::com::VARIANT varDevNames,
                       platform::com::VARIANT varDevMode) override;
    HRESULT InterfaceSupportsErrorInfo(platform::com::REFIID iid) override;

    // The class object's creation: a new server object behind the stub that also
    // answers callers in other programs.
    static HRESULT CreateInstance(platform::com::REFIID iid, void** object);

    // What the tests look at: the printer, the cursor, and the drawing objects a
    // spectra graphic would draw now.
    bool HasPrinter() const { return m_printerDC.GetSafeHdc() != nullptr; }
    AnalysisPtr CurrentAnalysis() { return GetActiveAnalysis(); }
    SpectrumPtr CurrentSpectrum() { return GetActiveSpectrum(); }
    std::vector<IDrawDataObjectPtr> SpectrumDrawObjects(const SpectrumParam& p, const CRect& rect);

    // How a metafile is started (CMetaFileDC::CreateEnhanced; replaceable for tests).
    static std::function<bool(platform::gdi::CMetaFileDC& dc, CDC* reference, const CRect& frame,
                              const std::string& description)>
        s_CreateEnhanced;
    bool IsAnalysesIterating() const { return m_bAnalysesIterating; }
    bool IsSpectraIterating() const { return m_bSpectraIterating; }

private:
    HRESULT E_Initialize(const platform::com::VARIANT& varAppData,
                         const platform::com::VARIANT& varDevNames,
                         const platform::com::VARIANT& varDevMode);
    HRESULT E_GetGraphic(const GetGraphicParameter& para, int32_t iWidth, int32_t iHeight,
                         PKReportIFaceLib::STGMEDIUM* pSTG);
    HRESULT E_GetTable(const GetTableParameter& para, const platform::com::VARIANT& vTabHeaderIn,
                       platform::com::VARIANT* pvTabHeaderOut, platform::com::VARIANT* pvAlignment,
                       platform::com::VARIANT* pvTableOut);
    HRESULT E_GetSingle(const GetSingleParameter& Para, platform::com::BSTR* pbstrText);
    HRESULT E_Iterate(const IteratorParameter& para, int32_t* pbSuccess);

    void GetAllAnalyses();
    void GetAllSpectra(const AnalysisPtr& analysis);
    AnalysisPtr GetActiveAnalysis();
    SpectrumPtr GetActiveSpectrum();

    // False when the metafile cannot be made.
    bool CreateMetaFileDC(platform::gdi::CMetaFileDC& dc, const CRect& rect);
    // Null when there is nothing to draw; a metafile that cannot be made throws.
    platform::gdi::HENHMETAFILE DrawDisplayReport(const DisplayParam& display, CRect rect);
    platform::gdi::HENHMETAFILE DrawSpectrumReport(const SpectrumParam& spectrum, CRect rect);
    platform::gdi::HENHMETAFILE DrawSpectrumLegend(const CRect& rect);
    platform::gdi::HENHMETAFILE DrawSpectra(const std::vector<SpectrumPair>& pairs,
                                            const SpectrumParam& p, CRect rect);
    void GetSpectrumReportSpectra(std::vector<SpectrumPair>& pairs);
    void GetSpectrumDrawObjects(CDC* dc, const std::vector<SpectrumPair>& pairs,
                                const SpectrumParam& p, const CRect& rect,
                                std::vector<IDrawDataObjectPtr>& objects);
    void GetMultiSpectraDrawObject(CDC* dc, const std::vector<SpectrumPair>& pairs,
                                   const SpectrumParam& p, const CRect& rect,
                                   std::vector<IDrawDataObjectPtr>& objects);
    void GetSingleSpectrumDrawObjects(CDC* dc, const std::vector<SpectrumPair>& pairs,
                                      const SpectrumParam& p, const CRect& rect,
                                      std::vector<IDrawDataObjectPtr>& objects);
    void GetQuantitiesAndUnits(const std::vector<SpectrumPair>& pairs, std::string& xQuantity,
                               std::string& xUnit, std::string& yQuantity, std::string& yUnit);
    ITransformXYPtr GetScaleTransformXY(CDC* dc, std::vector<SpectrumPair>::const_iterator first,
                                        std::vector<SpectrumPair>::const_iterator end,
                                        const SpectrumParam& p, const CRect& rect);
    void GetSpectrumRange(CDC* dc, const SpectrumPair& pair, const SpectrumParam& p,
                          const CRect& rect, bool reserveLabelRoom, double& xMin, double& xMax,
                          double& yMin, double& yMax);
    ITransformXYPtr CreateTransformXYPtr(double xMin, double xMax, double yMin, double yMax,
                                         const CRect& rect);
    HRESULT GetPeakListTable(const PeakListParam& p, const platform::com::VARIANT& columns,
                             CTableEx& table, std::vector<uint32_t>& alignments);
    int MassPrecision(const AnalysisPtr& analysis) const;

    CQuantviewApp* m_pApp = nullptr;
    COptions* m_pOptions = nullptr;
    platform::ui::CWnd* m_pMainWnd = nullptr;
    CQuantviewDoc* m_pDoc = nullptr;
    std::vector<AnalysisPtr> m_analyses;
    std::vector<AnalysisPtr>::iterator m_itAnalysis;
    std::vector<SpectrumPtr> m_spectra;
    std::vector<SpectrumPtr>::iterator m_itSpectrum;
    bool m_bAnalysesIterating = false;
    bool m_bSpectraIterating = false;
    CDC m_printerDC;
};

// The class PeakoraLS: its registration entries (ProgIDs and LocalServer32 = the
// program) written and removed; written again and its class object published for this
// program and the others on the bus at every start. Revoke with the cookie.
platform::com::HRESULT WriteReportDataServerEntries(const std::string& modulePath);
platform::com::HRESULT RemoveReportDataServerEntries();
platform::com::HRESULT RegisterReportDataServer(const std::string& modulePath, uint32_t* cookie);
void RevokeReportDataServer(uint32_t cookie);

} // namespace VEXA::PEAKORA
