/*
 * Serves an external report engine with the data of the open document: graphics as enhanced
 * metafiles, the peak list as nested arrays, and single texts. The interface methods pass through
 * Guarded to the E_ workers, which turn failures into HRESULTs. Two cursors, over the analyses and
 * over the spectra of the current analysis, decide what "current" means; Iterate moves them, and
 * its two flags narrow what the spectrum graphics show. Initialize supplies the printer context
 * that metafiles are measured against, with the screen standing in until then. The functions at
 * the end register the class with COM so that clients can create it.
 */
#include "app/Quantview/printing/QuantviewLS.h"

#include "app/Quantview/drawing/SpectrumDraw.h"
#include "app/Quantview/frame/MainFrm.h"
#include "app/Quantview/program/QuantviewApp.h"
#include "app/Quantview/views/BaseView.h"

#include "analysis/AnalysisCore/ColorObject.h"
#include "analysis/AnalysisCore/PKAnalysis.h"
#include "analysis/objects/PELTException.h"
#include "analysis/objects/ValueMap.h"
#include "app/support/PKException.h"
#include "interfaces/ReportInterfaceMarshal.h"
#include "platform/com/Activation.h"
#include "platform/com/ClassStore.h"
#include "platform/crt/Format.h"
#include "platform/gdi/PrinterSetup.h"
#include "platform/ui/Application.h"

#include <boost/make_shared.hpp>

#include <cfloat>

namespace VEXA::PEAKORA {

namespace com = platform::com;
namespace gdi = platform::gdi;
namespace ui = platform::ui;
using namespace PKReportIFaceLib;
using com::E_FAIL;
using com::E_INVALIDARG;
using com::E_POINTER;
using com::FAILED;
using com::S_OK;

namespace {

// The text a report shows for a value the program does not have (string 4519).
constexpr const char* kNotAvailable = "not available";

// A metafile that could not be made or closed: the graphic call fails.
struct MetaFileFailure {};

// The mass-list alignment of every column: right.
constexpr uint32_t kColumnAlignment = 2;

// The value behind a by-reference VARIANT, or the value itself.
com::Variant Direct(const com::VARIANT& v) {
    com::Variant out;
    com::VariantCopyInd(&out, &v);
    return out;
}

// Builds a one-dimensional, zero-based BSTR array, or returns null when it cannot be created. The
// strings belong to the array and are freed with it; the array belongs to the caller.
com::SAFEARRAY* TextArray(const std::vector<std::string>& texts) {
    com::SAFEARRAY* array =
        com::SafeArrayCreateVector(com::VT_BSTR, 0, static_cast<uint32_t>(texts.size()));
    if (!array)
        return nullptr;
    auto* items = static_cast<com::BSTR*>(array->pvData);
    for (size_t i = 0; i < texts.size(); ++i)
        items[i] = com::SysAllocStringUtf8(texts[i]);
    return array;
}

// Leaves both texts as they were when there is no data or no unit, so callers start with empty
// strings.
void AxisTexts(const CPELTPtr<PELT::IData1D>& data, std::string& quantity, std::string& unit) {
    if (!data || !data->GetPhysicalUnit())
        return;
    quantity = data->GetPhysicalUnit()->GetQuantity();
    unit = data->GetPhysicalUnit()->GetUnit();
}

// The error information of a failed call, as the automation objects report it.
HRESULT ReportException(const std::string& text) {
    return com::ReportErrorWithSource(kPeakoraLSProgId, text, IID_IPKReportInterface,
                                      com::DISP_E_EXCEPTION);
}

std::string FrameworkText(const platform::framework::CException& e) {
    char buffer[1024] = {};
    if (!e.GetErrorMessage(buffer, sizeof buffer) || !buffer[0])
        return "General Exception occured";
    return buffer;
}

// Runs a worker: exceptions end in DISP_E_EXCEPTION with their text, and no message box
// shows while the call runs.
template <class Worker> HRESULT Guarded(Worker&& worker) {
    // Exceptions must not cross the COM boundary, so the last handler takes whatever the others
    // did not. Framework exceptions may arrive by reference or as a pointer; in the pointer case
    // the text is copied before Delete releases the object.
    try {
        return worker();
    } catch (const CPKException& e) {
        std::string text;
        e.GetErrorMessage(text);
        return ReportException(text.empty() ? "General Exception occured" : text);
    } catch (const platform::framework::CException& e) {
        return ReportException(FrameworkText(e));
    } catch (platform::framework::CException* e) {
        const std::string text = e ? FrameworkText(*e) : "General Exception occured";
        if (e)
            e->Delete();
        return ReportException(text);
    } catch (const std::exception& e) {
        const std::string text = e.what();
        return ReportException(text.empty() ? "General Exception occured" : text);
    } catch (...) {
        return ReportException("General Exception occured");
    }
}

} // namespace

// Held as a function object so that the creation step can be exchanged. CreateMetaFileDC treats an
// unset function like a failed creation.
std::function<bool(gdi::CMetaFileDC&, CDC*, const CRect&, const std::string&)>
    CQuantviewLS::s_CreateEnhanced = [](gdi::CMetaFileDC& dc, CDC* reference, const CRect& frame,
                                        const std::string& description) {
        return dc.CreateEnhanced(reference, "", &frame, description) != 0;
    };

// Application, options, main window and active document are taken once, here; a later change of
// the active document is not followed. Any of them may be null, so the workers check before use.
// Cursors at end() mean that nothing is loaded yet, which makes GetActiveAnalysis fetch the lists
// on first need.
CQuantviewLS::CQuantviewLS() {
    m_pApp = dynamic_cast<CQuantviewApp*>(ui::AfxGetApp());
    m_pOptions = m_pApp ? &m_pApp->m_Options : nullptr;
    m_pMainWnd = ui::AfxGetMainWnd();
    if (auto* frame = dynamic_cast<CMainFrame*>(m_pMainWnd))
        m_pDoc = frame->GetActiveQuantviewDocument();
    m_itAnalysis = m_analyses.end();
    m_itSpectrum = m_spectra.end();
}

CQuantviewLS::~CQuantviewLS() {
    if (m_printerDC.GetSafeHdc())
        m_printerDC.DeleteDC();
}

// Clients do not get the CQuantviewLS object itself but an interface of the stub wrapped around
// it. The output is set to null first, so a failed query leaves no stale pointer behind.
HRESULT CQuantviewLS::CreateInstance(com::REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    com::ComPtr<IPKReportInterface> server(new CQuantviewLS());
    com::ComPtr<CPKReportInterfaceStub> stub(new CPKReportInterfaceStub(server));
    return stub->QueryInterface(iid, object);
}

HRESULT CQuantviewLS::InterfaceSupportsErrorInfo(com::REFIID iid) {
    return iid == IID_IPKReportInterface ? S_OK : com::S_FALSE;
}

// ---------------------------------------------------------------- the interface

HRESULT CQuantviewLS::Initialize(com::VARIANT varAppData, com::VARIANT varDevNames,
                                 com::VARIANT varDevMode) {
    return Guarded([&] { return E_Initialize(varAppData, varDevNames, varDevMode); });
}

HRESULT CQuantviewLS::GetGraphic(GetGraphicParameter para, int32_t iWidth, int32_t iHeight,
                                 STGMEDIUM* pSTG) {
    const HRESULT hr = Guarded([&] { return E_GetGraphic(para, iWidth, iHeight, pSTG); });
    // A caller that sees a failure will not release the medium, so a metafile already stored there
    // is deleted here. E_GetGraphic resets the medium before doing anything else, so the handle
    // cannot be one the caller passed in.
    if (FAILED(hr) && pSTG && pSTG->hEnhMetaFile) {
        gdi::DeleteEnhMetaFile(pSTG->hEnhMetaFile);
        pSTG->hEnhMetaFile = nullptr;
    }
    return hr;
}

HRESULT CQuantviewLS::GetTable(GetTableParameter para, com::VARIANT vTabHeaderIn,
                               com::VARIANT* pvTabHeaderOut, com::VARIANT* pvAlignment,
                               com::VARIANT* pvTableOut) {
    return Guarded(
        [&] { return E_GetTable(para, vTabHeaderIn, pvTabHeaderOut, pvAlignment, pvTableOut); });
}

HRESULT CQuantviewLS::GetSingle(GetSingleParameter Para, com::BSTR* pbstrText) {
    return Guarded([&] { return E_GetSingle(Para, pbstrText); });
}

HRESULT CQuantviewLS::Iterate(IteratorParameter para, int32_t* pbSuccess) {
    return Guarded([&] { return E_Iterate(para, pbSuccess); });
}

// ---------------------------------------------------------------- current analysis and spectrum

void CQuantviewLS::GetAllAnalyses() {
    // Without a document the lists and cursors stay untouched. Otherwise the reload invalidates
    // the old iterators, and both cursors have to be set anew on either path below.
    if (!m_pDoc)
        return;
    m_analyses.clear();
    m_pDoc->GetAllAnalyses(m_analyses, true);
    if (!m_analyses.empty()) {
        // The last analysis becomes the current one, and its spectra are loaded with it so that
        // the two lists belong together.
        m_itAnalysis = m_analyses.end() - 1;
        GetAllSpectra(*m_itAnalysis);
    } else {
        m_itAnalysis = m_analyses.end();
        m_spectra.clear();
        m_itSpectrum = m_spectra.end();
    }
}

// Reloads the enabled spectra of one analysis in key order and puts the cursor on the last: with
// three enabled spectra the third is current. Any call therefore moves the spectrum cursor, which
// matters while a spectra iteration is running.
void CQuantviewLS::GetAllSpectra(const AnalysisPtr& analysis) {
    if (!analysis || !m_pDoc)
        return;
    m_spectra.clear();
    CDataDescriptorArray keys;
    m_pDoc->GetEnabledSpectraDescriptors(keys, m_pDoc->GetAnalysisPosition(analysis));
    keys.Sort();
    for (int i = 0; i < keys.GetSize(); ++i)
        m_spectra.push_back(m_pDoc->GetSpectrum(keys[i]));
    m_itSpectrum = m_spectra.empty() ? m_spectra.end() : m_spectra.end() - 1;
}

// An end() cursor stands both for "not loaded" and for "run past the last item". In either case
// the list is fetched again and the last analysis is returned; null remains only when there is no
// document or no analysis.
CQuantviewLS::AnalysisPtr CQuantviewLS::GetActiveAnalysis() {
    if (m_itAnalysis == m_analyses.end())
        GetAllAnalyses();
    return m_itAnalysis == m_analyses.end() ? AnalysisPtr() : *m_itAnalysis;
}

CQuantviewLS::SpectrumPtr CQuantviewLS::GetActiveSpectrum() {
    // GetActiveAnalysis may load the spectra itself as a side effect. The result is still null
    // when the analysis has no enabled spectra.
    if (m_itSpectrum == m_spectra.end())
        if (const AnalysisPtr analysis = GetActiveAnalysis())
            GetAllSpectra(analysis);
    return m_itSpectrum == m_spectra.end() ? SpectrumPtr() : *m_itSpectrum;
}

// ---------------------------------------------------------------- workers

HRESULT CQuantviewLS::E_Initialize(const com::VARIANT&, const com::VARIANT& varDevNames,
                                   const com::VARIANT& varDevMode) {
    // An object takes one printer for its lifetime: once a context exists, a further Initialize
    // fails and leaves it in place.
    if (m_printerDC.GetSafeHdc())
        return E_FAIL;
    // The blocks come from another program: each is taken whole and must hold what it
    // claims (offsets inside it, NUL-terminated names, its sizes within the array).
    std::vector<uint8_t> devNames, devMode;
    if (!wire::BytesOf(Direct(varDevNames), devNames) ||
        !wire::BytesOf(Direct(varDevMode), devMode))
        return E_INVALIDARG;
    // The parsed forms serve only as a check. The printer context is created from the raw blocks,
    // once both have been accepted.
    gdi::DEVNAMES names;
    gdi::DEVMODE mode;
    if (!gdi::ParseDevNames(devNames.data(), devNames.size(), names) ||
        !gdi::ParseDevMode(devMode.data(), devMode.size(), mode))
        return E_INVALIDARG;
    // Without a printer context no metafile would have a valid reference.
    if (!gdi::CreatePrinterDC(m_printerDC, devNames, devMode) || !m_printerDC.GetSafeHdc())
        return E_FAIL;
    // With both flags off, spectrum graphics cover all analyses until the client starts to
    // iterate.
    m_bAnalysesIterating = false;
    m_bSpectraIterating = false;
    return S_OK;
}

// Three outcomes are possible. A metafile that cannot be made gives E_FAIL, an unknown graphic
// gives E_INVALIDARG, and a graphic with nothing to draw gives S_OK with a null handle, because
// the drawing methods return null for that case.
HRESULT CQuantviewLS::E_GetGraphic(const GetGraphicParameter& para, int32_t iWidth, int32_t iHeight,
                                   STGMEDIUM* pSTG) {
    if (!pSTG)
        return E_POINTER;
    *pSTG = STGMEDIUM{};
    pSTG->tymed = TYMED_ENHMF;
    if (!m_pMainWnd)
        return E_FAIL;
    const CRect rect(0, 0, iWidth, iHeight);
    try {
        switch (para.eGraphic) {
        case eGraphicDisplay:
            pSTG->hEnhMetaFile = DrawDisplayReport(para.param.display, rect);
            break;
        case eGraphicSpectra:
            pSTG->hEnhMetaFile = DrawSpectrumReport(para.param.spectrum, rect);
            break;
        case eGraphicLegend:
            pSTG->hEnhMetaFile = DrawSpectrumLegend(rect);
            break;
        default:
            return E_INVALIDARG;
        }
    } catch (const MetaFileFailure&) {
        return E_FAIL;
    }
    return S_OK;
}

// Opens a metafile whose frame has the physical size that the pixel rectangle has on the reference
// device. False when it cannot be created; the callers that draw turn that into MetaFileFailure.
bool CQuantviewLS::CreateMetaFileDC(gdi::CMetaFileDC& dc, const CRect& rect) {
    // Without a printer (no Initialize) the screen is the reference.
    CDC* reference = m_printerDC.GetSafeHdc() ? &m_printerDC : nullptr;
    int widthMm = 0, heightMm = 0;
    if (reference) {
        // Converts pixels to whole millimetres with the device's own ratio. On a printer 200 mm
        // and 4800 pixels wide, a rectangle from 0 to 2399 counts as 2400 pixels and gives 100 mm.
        widthMm = gdi::MulDiv(rect.right - rect.left + 1, reference->GetDeviceCaps(gdi::HORZSIZE),
                              reference->GetDeviceCaps(gdi::HORZRES));
        heightMm = gdi::MulDiv(rect.bottom - rect.top + 1, reference->GetDeviceCaps(gdi::VERTSIZE),
                               reference->GetDeviceCaps(gdi::VERTRES));
    } else {
        // A one-pixel memory context is enough here, since it is only asked for the size and
        // resolution of the screen.
        gdi::CMemoryDC screen;
        screen.Create(nullptr, 1, 1);
        widthMm = gdi::MulDiv(rect.right - rect.left + 1, screen.GetDeviceCaps(gdi::HORZSIZE),
                              screen.GetDeviceCaps(gdi::HORZRES));
        heightMm = gdi::MulDiv(rect.bottom - rect.top + 1, screen.GetDeviceCaps(gdi::VERTSIZE),
                               screen.GetDeviceCaps(gdi::VERTRES));
    }
    // Metafile frames are measured in hundredths of a millimetre, so 100 mm becomes 10000.
    const CRect frame(0, 0, widthMm * 100, heightMm * 100);
    const std::string name =
        m_pApp && !m_pApp->m_pszAppName.empty() ? m_pApp->m_pszAppName : std::string("Peakora");
    // A metafile description ends with two NULs: one is appended here, the other is the string's
    // own terminator.
    if (!s_CreateEnhanced || !s_CreateEnhanced(dc, reference, frame, name + std::string(1, '\0')))
        return false;
    // Queries on the metafile context, such as text extents, are then answered by the printer the
    // report is meant for.
    if (reference)
        dc.SetAttribDC(reference->GetSafeHdc());
    return true;
}

gdi::HENHMETAFILE CQuantviewLS::DrawDisplayReport(const DisplayParam& display, CRect rect) {
    auto* frame = dynamic_cast<CMainFrame*>(m_pMainWnd);
    CBaseView* view = frame ? frame->GetActiveBaseView() : nullptr;
    if (!view)
        return nullptr;
    if (!display.bFitViewToFrame)
        return view->ExportGraphicToEMF("", rect,
                                        m_printerDC.GetSafeHdc() ? &m_printerDC : nullptr);
    // The view's own size, recorded against its screen.
    return view->ExportGraphicToEMF("", CRect(0, 0, 0, 0), nullptr);
}

// Collects the spectra a graphic covers, according to the running iteration. Take two analyses
// with 3 and 2 enabled spectra: without iteration all 5 pairs are returned, while iterating
// analyses and standing on the first 3, and while iterating spectra just the current one.
void CQuantviewLS::GetSpectrumReportSpectra(std::vector<SpectrumPair>& pairs) {
    pairs.clear();
    std::vector<AnalysisPtr> range;
    if (!m_bAnalysesIterating && !m_bSpectraIterating) {
        GetAllAnalyses();
        range = m_analyses;
    } else if (m_itAnalysis != m_analyses.end()) {
        range.push_back(*m_itAnalysis);
    }
    for (const AnalysisPtr& analysis : range) {
        // The spectra must not be reloaded in this case, because GetAllSpectra would move the
        // cursor to the last item and cut the client's iteration short.
        if (m_bSpectraIterating) {
            if (m_itSpectrum != m_spectra.end())
                pairs.emplace_back(analysis, *m_itSpectrum);
            continue;
        }
        GetAllSpectra(analysis);
        for (const SpectrumPtr& spectrum : m_spectra)
            pairs.emplace_back(analysis, spectrum);
    }
    // Reading the lists moved the cursor to their last items; outside an iteration
    // that is where "current" stands anyway.
}

gdi::HENHMETAFILE CQuantviewLS::DrawSpectrumReport(const SpectrumParam& spectrum, CRect rect) {
    std::vector<SpectrumPair> pairs;
    GetSpectrumReportSpectra(pairs);
    return DrawSpectra(pairs, spectrum, rect);
}

// Draws all pairs into one metafile with scales and passes the handle to the caller, who has to
// delete it. No pairs or nothing drawable gives null; a metafile that cannot be opened or closed
// throws MetaFileFailure.
gdi::HENHMETAFILE CQuantviewLS::DrawSpectra(const std::vector<SpectrumPair>& pairs,
                                            const SpectrumParam& p, CRect rect) {
    if (pairs.empty())
        return nullptr;
    gdi::CMetaFileDC meta;
    if (!CreateMetaFileDC(meta, rect))
        throw MetaFileFailure();
    std::string xQuantity, xUnit, yQuantity, yUnit;
    GetQuantitiesAndUnits(pairs, xQuantity, xUnit, yQuantity, yUnit);
    std::vector<IDrawDataObjectPtr> objects;
    GetSpectrumDrawObjects(&meta, pairs, p, rect, objects);
    if (objects.empty()) {
        // The recording has already begun, so it must be closed, and the handle that closing
        // yields must be deleted, or it would leak.
        if (gdi::HENHMETAFILE unused = meta.CloseEnhanced())
            gdi::DeleteEnhMetaFile(unused);
        return nullptr;
    }
    std::vector<CDrawDataObjectsWithScales::CInfo> infos;
    for (const IDrawDataObjectPtr& object : objects)
        infos.emplace_back(object, yQuantity, yUnit);
    CDrawDataObjectsWithScales picture(rect, infos);
    // The scale's x range comes from the first object's transform. In the list view every object
    // has its own transform, so the first spectrum sets the range of the scale there.
    if (const ITransformXYPtr& t = objects.front()->GetTransformXYPtr(); t && t->GetTransformX())
        t->GetTransformX()->GetSourceRange(picture.m_dXMin, picture.m_dXMax);
    // The data's own texts, as the view's export takes them: "m/z" has no unit.
    picture.m_strXQuantity = xQuantity;
    picture.m_strXUnit = xUnit;
    if (m_pOptions)
        m_pOptions->GetDataTextFontInfo(picture.m_fontInfo);
    picture.Draw(&meta, rect);
    // Closing ends the recording and yields the handle, so all drawing has to be finished before
    // this point.
    gdi::HENHMETAFILE emf = meta.CloseEnhanced();
    if (!emf)
        throw MetaFileFailure();
    return emf;
}

// Prepares the same objects as DrawSpectrumReport but returns them instead of a picture. The
// metafile serves only as a device context during the preparation and is thrown away.
std::vector<IDrawDataObjectPtr> CQuantviewLS::SpectrumDrawObjects(const SpectrumParam& p,
                                                                  const CRect& rect) {
    std::vector<SpectrumPair> pairs;
    GetSpectrumReportSpectra(pairs);
    gdi::CMetaFileDC meta;
    std::vector<IDrawDataObjectPtr> objects;
    if (CreateMetaFileDC(meta, rect))
        GetSpectrumDrawObjects(&meta, pairs, p, rect, objects);
    if (gdi::HENHMETAFILE unused = meta.CloseEnhanced())
        gdi::DeleteEnhMetaFile(unused);
    return objects;
}

void CQuantviewLS::GetQuantitiesAndUnits(const std::vector<SpectrumPair>& pairs,
                                         std::string& xQuantity, std::string& xUnit,
                                         std::string& yQuantity, std::string& yUnit) {
    // The axis texts come from the first pair alone and are used for the whole picture. They stay
    // empty when that pair is incomplete or has no data.
    if (pairs.empty() || !pairs.front().first || !pairs.front().second)
        return;
    if (const auto& data = pairs.front().second->GetData()) {
        AxisTexts(data->GetXData(), xQuantity, xUnit);
        AxisTexts(data->GetYData(), yQuantity, yUnit);
    }
}

// Number of decimals for masses, taken from the display settings of the analysis method; 0 when
// the analysis has no method or the method no parameters.
int CQuantviewLS::MassPrecision(const AnalysisPtr& analysis) const {
    const CPELTPtr<IPKAnalysis> pk(analysis);
    if (!pk || !pk->GetMethod() || !pk->GetMethod()->GetParams())
        return 0;
    return pk->GetMethod()->GetParams()->GetDisplayParams().m_iMassPrecision;
}

// Works out the axis ranges of one spectrum. It starts from the full extent of the data, applies
// the ranges the client gave, widens y for the labels and finally passes y through the view's own
// range calculation. An incomplete pair leaves the outputs unchanged, which GetScaleTransformXY
// relies on.
void CQuantviewLS::GetSpectrumRange(CDC* dc, const SpectrumPair& pair, const SpectrumParam& p,
                                    const CRect& rect, bool reserveLabelRoom, double& xMin,
                                    double& xMax, double& yMin, double& yMax) {
    if (!pair.first || !pair.second)
        return;
    const auto x = pair.second->GetMinMaxX();
    const auto y = pair.second->GetMinMaxY();
    xMin = x.first;
    xMax = x.second;
    yMin = y.first;
    yMax = y.second;
    CBaseView::CalculateXDisplayRange(xMin, xMax, &xMin, &xMax);
    bool yFollowsX = false;
    // A given mass range counts only when low is below high; otherwise the full range stays. It
    // also makes y follow the data inside the window, unless a valid intensity range below
    // switches that off again.
    if (p.eRangeX == eRangeGiven && p.dLowMass < p.dHighMass) {
        xMin = p.dLowMass;
        xMax = p.dHighMass;
        yFollowsX = true;
    }
    if (p.eRangeY == eRangeGiven && p.dLowIntensity < p.dHighIntensity) {
        yMin = p.dLowIntensity;
        yMax = p.dHighIntensity;
        yFollowsX = false;
    }
    if (yFollowsX) {
        const auto inRange = pair.second->GetMinMaxYInRange(xMin, xMax);
        // A window without data, or with a flat signal, has no usable height, so the full y range
        // is kept.
        if (inRange.first < inRange.second) {
            yMin = inRange.first;
            yMax = inRange.second;
        }
    }
    const int height = rect.bottom - rect.top;
    if (reserveLabelRoom && dc && height != 0) {
        // A sample mass with five digits before the point stands in for the labels to come; with
        // precision 2 it reads "12345.68".
        const std::string text =
            platform::crt::Format("%.*f", MassPrecision(pair.first), 12345.67898765432);
        CFontInfo font;
        if (m_pOptions)
            m_pOptions->GetLabelFontInfo(font);
        const auto extent = font.GetTextExtent(text);
        const int room = m_pOptions && m_pOptions->m_nLabelOrientation == 1 ? extent.cx + extent.cy
                                                                            : 2 * extent.cy;
        // Stretches y so that the highest point stays below the label area. With a height of 400,
        // room of 100 and y from 0 to 300, the top becomes 300 * 400 / 300 = 400, and the data
        // fill the lower 300 pixels. Room equal to or above the height would divide by zero or
        // turn the range over, so it is ignored.
        if (room < height)
            yMax = yMin + (yMax - yMin) * height / (height - room);
    }
    CBaseView::CalculateYDisplayRange(yMin, yMax, &yMin, &yMax, nullptr, nullptr);
}

ITransformXYPtr CQuantviewLS::GetScaleTransformXY(CDC* dc,
                                                  std::vector<SpectrumPair>::const_iterator first,
                                                  std::vector<SpectrumPair>::const_iterator end,
                                                  const SpectrumParam& p, const CRect& rect) {
    // The extreme start values are neutral for min and max. A pair that GetSpectrumRange skips
    // keeps them and so does not affect the combined range.
    double xMin = DBL_MAX, xMax = -DBL_MAX, yMin = DBL_MAX, yMax = -DBL_MAX;
    for (auto it = first; it != end; ++it) {
        double x0 = DBL_MAX, x1 = -DBL_MAX, y0 = DBL_MAX, y1 = -DBL_MAX;
        // Label room is reserved for the last spectrum only, matching GetMultiSpectraDrawObject,
        // which labels just that one. GetSingleSpectrumDrawObjects passes one pair at a time, so
        // there every spectrum is the last.
        const bool last = std::next(it) == end;
        GetSpectrumRange(dc, *it, p, rect, last && p.bDrawLabels != 0, x0, x1, y0, y1);
        xMin = std::min(xMin, x0);
        xMax = std::max(xMax, x1);
        yMin = std::min(yMin, y0);
        yMax = std::max(yMax, y1);
    }
    return CreateTransformXYPtr(xMin, xMax, yMin, yMax, rect);
}

ITransformXYPtr CQuantviewLS::CreateTransformXYPtr(double xMin, double xMax, double yMin,
                                                   double yMax, const CRect& rect) {
    CTransformLinearDI x, y;
    x.SetSourceRange(xMin, xMax);
    x.SetDestinationRange(rect.left, rect.right);
    y.SetSourceRange(yMin, yMax);
    // The destination runs from bottom to top because pixel rows count downwards. In a rectangle
    // 400 high, a y range of 0 to 100 puts 0 at row 400, 25 at row 300 and 100 at row 0.
    y.SetDestinationRange(rect.bottom, rect.top);
    const CTransformImplDI tx(x), ty(y);
    return CTransformFactory<double, int>::CreateTransformXY(&tx, &ty);
}

void CQuantviewLS::GetSpectrumDrawObjects(CDC* dc, const std::vector<SpectrumPair>& pairs,
                                          const SpectrumParam& p, const CRect& rect,
                                          std::vector<IDrawDataObjectPtr>& objects) {
    // The list view yields one object per spectrum, each scaled on its own; the other views share
    // a single object and one common scale.
    if (p.eView == eViewList)
        GetSingleSpectrumDrawObjects(dc, pairs, p, rect, objects);
    else
        GetMultiSpectraDrawObject(dc, pairs, p, rect, objects);
}

void CQuantviewLS::GetMultiSpectraDrawObject(CDC* dc, const std::vector<SpectrumPair>& pairs,
                                             const SpectrumParam& p, const CRect& rect,
                                             std::vector<IDrawDataObjectPtr>& objects) {
    std::vector<CDrawMultipleSpectra::CInfo> infos;
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (!pairs[i].first || !pairs[i].second)
            continue;
        // "Last" is judged by the position among all pairs, skipped ones included. If the final
        // pair is incomplete, no spectrum gets labels or peaks, and GetScaleTransformXY reserves
        // no room for them either.
        const bool last = i + 1 == pairs.size();
        CDrawMultipleSpectra::CInfo info;
        info.m_pSpectrum = pairs[i].second;
        info.m_bDrawLabels = p.bDrawLabels != 0 && last;
        info.m_bDrawPeaks = p.bDrawPeaks != 0 && last;
        info.m_bSelectedPeaksOnly = false;
        info.m_bDrawTitle = false;
        info.m_nMassPrecision = MassPrecision(pairs[i].first);
        infos.push_back(info);
    }
    if (infos.empty())
        return;
    // Reached only with at least one complete pair, so the common scale is built from real values
    // and not from the start values alone.
    auto drawing = boost::make_shared<CDrawMultipleSpectra>(
        infos, rect, GetScaleTransformXY(dc, pairs.begin(), pairs.end(), p, rect));
    if (m_pOptions) {
        drawing->m_nLabelDensity = m_pOptions->m_nLabelDensity;
        m_pOptions->GetLabelFontInfo(drawing->m_labelFontInfo);
        m_pOptions->GetDataTextFontInfo(drawing->m_titleFontInfo);
        drawing->m_dWidthFactor = m_pOptions->m_d3DScaleFactorX;
        drawing->m_dHeightFactor = m_pOptions->m_d3DScaleFactorY;
        drawing->m_dStackOffset = m_pOptions->m_nStackedOffset;
        drawing->m_dStackAngle = m_pOptions->m_nStackedAngle;
    }
    drawing->m_bStacked = p.eView == eViewStacked;
    drawing->m_crFrameColor = gdi::RGB(128, 128, 128);
    objects.push_back(drawing);
}

void CQuantviewLS::GetSingleSpectrumDrawObjects(CDC* dc, const std::vector<SpectrumPair>& pairs,
                                                const SpectrumParam& p, const CRect& rect,
                                                std::vector<IDrawDataObjectPtr>& objects) {
    for (auto it = pairs.begin(); it != pairs.end(); ++it) {
        if (!it->first || !it->second)
            continue;
        // The range from this pair to the next contains a single spectrum, so its scale depends on
        // its own data alone, with label room whenever labels are drawn.
        auto drawing = boost::make_shared<CDrawSingleSpectrum>(
            it->second, rect, GetScaleTransformXY(dc, it, std::next(it), p, rect));
        drawing->m_bDrawLabels = p.bDrawLabels != 0;
        drawing->m_bDrawPeaks = p.bDrawPeaks != 0;
        drawing->m_bSelectedPeaksOnly = false;
        drawing->m_bDrawTitle = false;
        drawing->m_nMassPrecision = MassPrecision(it->first);
        if (m_pOptions) {
            drawing->m_nLabelDensity = m_pOptions->m_nLabelDensity;
            m_pOptions->GetLabelFontInfo(drawing->m_labelFontInfo);
            m_pOptions->GetDataTextFontInfo(drawing->m_titleFontInfo);
        }
        objects.push_back(drawing);
    }
}

// Lists the same pairs, in the same order, as the spectrum graphic would under the current
// iteration, so legend and picture match. Without a document or options there is no legend, and
// the handle is null.
gdi::HENHMETAFILE CQuantviewLS::DrawSpectrumLegend(const CRect& rect) {
    if (!m_pDoc || !m_pOptions)
        return nullptr;
    std::vector<SpectrumPair> pairs;
    GetSpectrumReportSpectra(pairs);
    gdi::CMetaFileDC meta;
    if (!CreateMetaFileDC(meta, rect))
        throw MetaFileFailure();
    std::vector<CDrawLegend::CInfo> entries;
    for (const SpectrumPair& pair : pairs) {
        // A missing spectrum still takes up an entry, which keeps the number of entries equal to
        // the number of pairs.
        if (!pair.second) {
            entries.emplace_back("", 0);
            continue;
        }
        const CPELTPtr<IColorObject> colour(pair.second);
        entries.emplace_back(m_pDoc->GetSpectrumText(pair.second), colour ? colour->GetColor() : 0);
    }
    CDrawLegend legend(rect, entries);
    m_pOptions->GetDataTextFontInfo(legend.m_fontInfo);
    legend.Draw(&meta, rect);
    gdi::HENHMETAFILE emf = meta.CloseEnhanced();
    if (!emf)
        throw MetaFileFailure();
    return emf;
}

HRESULT CQuantviewLS::E_GetTable(const GetTableParameter& para, const com::VARIANT& vTabHeaderIn,
                                 com::VARIANT* pvTabHeaderOut, com::VARIANT* pvAlignment,
                                 com::VARIANT* pvTableOut) {
    if (!pvTabHeaderOut || !pvAlignment || !pvTableOut)
        return E_POINTER;
    if (para.eTable != eTablePeakList)
        return E_FAIL;
    CTableEx table;
    std::vector<uint32_t> alignments;
    if (const HRESULT hr = GetPeakListTable(para.param.msPeakList, vTabHeaderIn, table, alignments);
        FAILED(hr))
        return hr;
    // The results are assembled in local variants and handed over at the very end, so an error on
    // the way does not leave the client with half of the output.
    com::Variant header, alignment, rows;
    if (!table.m_Header.empty())
        header = com::Variant::FromArray(TextArray(table.m_Header));
    if (!alignments.empty()) {
        com::SAFEARRAY* array =
            com::SafeArrayCreateVector(com::VT_UI4, 0, static_cast<uint32_t>(alignments.size()));
        std::copy(alignments.begin(), alignments.end(), static_cast<uint32_t*>(array->pvData));
        alignment = com::Variant::FromArray(array);
    }
    // The table becomes an array of VARIANTs, one per row, each holding an array of strings. The
    // first row sets the width: if it has 4 cells, a row of 3 gets an empty fourth text and a row
    // of 5 loses its last. An empty table leaves the output variant empty.
    if (!table.empty() && !table.front().empty()) {
        const size_t cells = table.front().size();
        com::SAFEARRAY* array =
            com::SafeArrayCreateVector(com::VT_VARIANT, 0, static_cast<uint32_t>(table.size()));
        auto* items = static_cast<com::VARIANT*>(array->pvData);
        for (size_t r = 0; r < table.size(); ++r) {
            std::vector<std::string> texts(cells);
            for (size_t c = 0; c < cells && c < table[r].size(); ++c)
                texts[c] = table[r][c];
            items[r].vt = com::VT_ARRAY | com::VT_BSTR;
            items[r].parray = TextArray(texts);
        }
        rows = com::Variant::FromArray(array);
    }
    header.Detach(pvTabHeaderOut);
    alignment.Detach(pvAlignment);
    rows.Detach(pvTableOut);
    return S_OK;
}

// Fills the table with the current spectrum's peak list. Columns come from the method's layout or
// from the client's array, and sorting from the mass list window or from the client. Both the
// current analysis with its method parameters and a current spectrum are required.
HRESULT CQuantviewLS::GetPeakListTable(const PeakListParam& p, const com::VARIANT& columns,
                                       CTableEx& table, std::vector<uint32_t>& alignments) {
    const CPELTPtr<IPKAnalysis> analysis(GetActiveAnalysis());
    const SpectrumPtr spectrum = GetActiveSpectrum();
    if (!analysis || !spectrum || !analysis->GetMethod() || !analysis->GetMethod()->GetParams())
        return E_FAIL;
    const auto& params = *analysis->GetMethod()->GetParams();
    // A local copy, so that the client's columns can replace the list below without touching the
    // method's settings.
    PKMETHODPARAMS::CQVMethodMassListLayoutParams layout(params.GetMassListLayoutParams());
    if (!p.bLayoutFromProgram) {
        const com::Variant list = Direct(columns);
        if (!(list.vt & com::VT_ARRAY) || !list.parray || com::SafeArrayGetDim(list.parray) != 1)
            return E_INVALIDARG;
        // These start values describe an empty array, so the loop does not run if the bounds
        // cannot be read.
        int32_t lower = 0, upper = -1;
        com::SafeArrayGetLBound(list.parray, 1, &lower);
        com::SafeArrayGetUBound(list.parray, 1, &upper);
        layout.m_aColumnIDs.clear();
        for (int32_t i = lower; i <= upper; ++i) {
            com::Variant item;
            if ((list.vt & com::VT_TYPEMASK) == com::VT_VARIANT) {
                com::SafeArrayGetElement(list.parray, &i, &item);
            } else {
                // In an array of plain numbers the elements carry no type of their own. The
                // array's element type is therefore put into the variant, so that ChangeType knows
                // how to read the raw value. Strings and interface pointers are refused in this
                // form.
                item.vt = list.vt & com::VT_TYPEMASK;
                if (item.vt == com::VT_BSTR || item.vt == com::VT_UNKNOWN ||
                    item.vt == com::VT_DISPATCH)
                    return E_INVALIDARG;
                com::SafeArrayGetElement(list.parray, &i, &item.llVal);
            }
            if (FAILED(item.ChangeType(com::VT_I4)))
                return E_INVALIDARG;
            layout.m_aColumnIDs.push_back(item.lVal);
        }
    }
    const int precision = params.GetDisplayParams().m_iMassPrecision;
    int column = p.nSortColumnId;
    bool ascending = p.bAscending != 0;
    // The report then shows the peaks in the order the user sees in the mass list; a sort order
    // above 0 means ascending.
    if (p.bSortingFromProgram) {
        auto* frame = dynamic_cast<CMainFrame*>(m_pMainWnd);
        if (!frame)
            return E_FAIL;
        column = frame->GetMassListWnd().GetSortType();
        ascending = frame->GetMassListWnd().GetSortOrder() > 0;
    }
    if (spectrum->GetPeakList())
        CCntrlFillMSPeakListTable(spectrum->GetPeakList())
            .FillTableSorted(table, layout, precision, column, ascending);
    else
        CCntrlFillMSPeakListTable(spectrum->GetPeakList()).FillTable(table, layout, precision);
    // Cutting after the sort makes "first" refer to the chosen order. For 25 rows, a limit of 10
    // keeps 10, a limit of 0 keeps none, and a limit of 40 changes nothing.
    if (p.ePrintPeaks == ePrintFirstPeaks && p.nNumPeaks >= 0 && p.nNumPeaks <= table.GetSize())
        table.resize(static_cast<size_t>(p.nNumPeaks));
    alignments.assign(layout.m_aColumnIDs.size(), kColumnAlignment);
    return S_OK;
}

// Returns one text, either a metadata entry of the current analysis or a parameter of the current
// spectrum. A current analysis is required in both cases, and the client owns the returned string.
HRESULT CQuantviewLS::E_GetSingle(const GetSingleParameter& Para, com::BSTR* pbstrText) {
    if (!pbstrText)
        return E_POINTER;
    *pbstrText = nullptr;
    const AnalysisPtr analysis = GetActiveAnalysis();
    if (!analysis)
        return E_FAIL;
    std::string text = kNotAvailable;
    if (Para.eSingle == eSingleAnalysisInfo) {
        const std::string key = com::BstrToUtf8(Para.param.info.bstrKey);
        const CPELTPtr<PELT::IValueMap> values(analysis->GetMetaData());
        if (values) {
            CPELTPtr<PELT::IValue> value;
            // A stored value wins. "Date" and "CountOfSpectra" are worked out only when the
            // metadata have no such entry, and any other unknown key gives an empty text. The "not
            // available" text remains when the analysis has no metadata at all.
            if (values->GetItem(key, value) && value) {
                value->ToString(text);
            } else if (key == "Date") {
                text.clear();
                if (const auto& date = analysis->GetMetaData()->GetDateTime())
                    date->ToString(text);
            } else if (key == "CountOfSpectra") {
                text = platform::crt::Format("%u", analysis->GetSize());
            } else {
                text.clear();
            }
        }
    } else if (Para.eSingle == eSingleParameter) {
        const SpectrumPtr spectrum = GetActiveSpectrum();
        if (!spectrum)
            return E_FAIL;
        text.clear();
        CPELTPtr<PELT::IVarTabEntry> entry;
        if (spectrum->GetVarTab() &&
            spectrum->GetVarTab()->GetItem(com::BstrToUtf8(Para.param.parameter.bstrKey), entry) &&
            entry) {
            std::string value, unit;
            entry->GetValueAsString(value);
            entry->GetUnit(unit);
            // The unit follows the value after a space, as in "5.0 kV". A parameter the spectrum
            // does not have leaves the text empty and the call still succeeds.
            text = value + " " + unit;
        }
    } else {
        return E_FAIL;
    }
    *pbstrText = com::SysAllocStringUtf8(text);
    return *pbstrText ? S_OK : E_FAIL;
}

// Moves one of the two cursors and reports whether it stands on an item, as -1 or 0 in the manner
// of VARIANT_BOOL. With two analyses, the first step gives -1, the next -1 and the one after that
// 0. The matching flag follows the result, so running past the end also ends the narrowing of the
// graphics.
HRESULT CQuantviewLS::E_Iterate(const IteratorParameter& para, int32_t* pbSuccess) {
    if (!pbSuccess)
        return E_POINTER;
    *pbSuccess = 1;
    bool* iterating = nullptr;
    bool onItem = false;
    if (para.eIterator == eIteratorSpectra) {
        // Spectra are iterated within an analysis, so one is made current first if none is.
        if (m_itAnalysis == m_analyses.end())
            GetActiveAnalysis();
        if (m_itAnalysis == m_analyses.end()) {
            *pbSuccess = 0;
            return E_FAIL;
        }
        // GetAllSpectra leaves the cursor on the last spectrum, so it has to be moved to the
        // beginning afterwards. The other steps advance only while the cursor is not at the end,
        // since an end iterator must not be incremented.
        if (para.eStep == eStepFirst) {
            GetAllSpectra(*m_itAnalysis);
            m_itSpectrum = m_spectra.begin();
        } else if (m_itSpectrum != m_spectra.end()) {
            ++m_itSpectrum;
        }
        iterating = &m_bSpectraIterating;
        onItem = m_itSpectrum != m_spectra.end();
    } else if (para.eIterator == eIteratorAnalyses) {
        if (para.eStep == eStepFirst) {
            GetAllAnalyses();
            m_itAnalysis = m_analyses.begin();
            if (m_itAnalysis != m_analyses.end())
                GetAllSpectra(*m_itAnalysis);
        } else if (m_itAnalysis != m_analyses.end()) {
            // Each move to another analysis reloads the spectra, so that the spectrum list keeps
            // belonging to the current analysis.
            ++m_itAnalysis;
            if (m_itAnalysis != m_analyses.end())
                GetAllSpectra(*m_itAnalysis);
        }
        // A spectra iteration left unfinished belongs to the analysis that was current;
        // left standing it would narrow every later graphic to one stale spectrum.
        m_bSpectraIterating = false;
        iterating = &m_bAnalysesIterating;
        onItem = m_itAnalysis != m_analyses.end();
    } else {
        // An iterator without meaning stands on nothing.
        *pbSuccess = 0;
        return E_FAIL;
    }
    *pbSuccess = onItem ? -1 : 0;
    *iterating = onItem;
    return S_OK;
}

// ---------------------------------------------------------------- registration

namespace {
com::ClassRegistration ReportDataServerEntries(const std::string& modulePath) {
    // No AppID, no type library, not programmable: the interface is reached only
    // through its vtable and the proxy.
    com::ClassRegistration reg;
    reg.clsid = CLSID_PeakoraLS;
    reg.description = kPeakoraLSDescription;
    reg.progId = kPeakoraLSProgId;
    reg.versionIndependentProgId = kPeakoraLSVersionIndependentProgId;
    reg.localServer32 = modulePath;
    return reg;
}
} // namespace

HRESULT WriteReportDataServerEntries(const std::string& modulePath) {
    return com::RegisterClassEntries(ReportDataServerEntries(modulePath));
}

HRESULT RemoveReportDataServerEntries() {
    return com::UnregisterClassEntries(ReportDataServerEntries(""));
}

HRESULT RegisterReportDataServer(const std::string& modulePath, uint32_t* cookie) {
    // The result is not checked: the running program still offers the class object when the
    // registry entries could not be written.
    WriteReportDataServerEntries(modulePath);
    com::ComPtr<com::IUnknown> factory(new com::FunctionClassFactory(
        [](com::REFIID iid, void** object) { return CQuantviewLS::CreateInstance(iid, object); }));
    // A single registration serves any number of clients. The factory makes a new CQuantviewLS for
    // each request, so clients do not share cursors or printer contexts. The cookie is needed
    // later by RevokeReportDataServer.
    return com::CoRegisterClassObject(CLSID_PeakoraLS, factory.Get(),
                                      com::CLSCTX_INPROC_SERVER | com::CLSCTX_LOCAL_SERVER,
                                      com::REGCLS_MULTIPLEUSE, cookie);
}

void RevokeReportDataServer(uint32_t cookie) {
    // A cookie of 0 stands for a class that was not registered, so there is nothing to revoke.
    if (cookie)
        com::CoRevokeClassObject(cookie);
}

} // namespace VEXA::PEAKORA
