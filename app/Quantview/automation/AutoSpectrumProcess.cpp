// The spectrum object's processing and export, and its parameter collection: Process runs
// one step of the analysis's method through the document and answers the object of the
// spectrum that carries the result; Export writes the data points as text.
#include "app/Quantview/automation/AutoSpectrum.h"
#include "app/support/PathHelpers.h"

#include "app/Quantview/automation/AutoAnalyses.h"
#include "app/Quantview/automation/AutoParameters.h"

#include "analysis/objects/PELTErrorCodes.h"
#include "analysis/objects/PELTException.h"

#include <cmath>

namespace VEXA::PEAKORA {

using namespace platform::com;

namespace {

constexpr int32_t kMaxPrecision = 16;

// The bounds of a Range argument: x1, x2 (m/z), y1, y2 (intensity), all 0 when missing.
// Answers S_OK, or the number of the refused argument in `refused` (2, 3 or 4) with
// E_INVALIDARG, or the failure of an element's conversion.
HRESULT ReadRange(const VARIANT& range, double bounds[4], int& refused) {
    refused = 0;
    if (range.vt == VT_ERROR)
        return S_OK;
    const SAFEARRAY* given = nullptr;
    if ((range.vt & VT_ARRAY) != 0)
        given =
            (range.vt & VT_BYREF) != 0 ? (range.pparray ? *range.pparray : nullptr) : range.parray;
    const VARTYPE element = static_cast<VARTYPE>(range.vt & ~(VT_ARRAY | VT_BYREF));
    // Only the first dimension is meant: an array of more is refused rather than read
    // with a single index.
    if (!given || (element != VT_R8 && element != VT_VARIANT) || SafeArrayGetDim(given) != 1) {
        refused = 2;
        return E_INVALIDARG;
    }
    SAFEARRAY* copy = nullptr;
    HRESULT hr = SafeArrayCopy(given, &copy);
    if (FAILED(hr))
        return hr;
    struct Owner {
        SAFEARRAY* array;
        ~Owner() { SafeArrayDestroy(array); }
    } owner{copy};
    int32_t lower = 0, upper = -1;
    SafeArrayGetLBound(copy, 1, &lower);
    SafeArrayGetUBound(copy, 1, &upper);
    const int64_t count = int64_t{upper} - lower + 1;
    if (count != 2 && count != 4) {
        refused = 2;
        return E_INVALIDARG;
    }
    for (int32_t i = 0; i < count; ++i) {
        const int32_t index = lower + i;
        if (element == VT_R8) {
            hr = SafeArrayGetElement(copy, &index, &bounds[i]);
        } else {
            Variant value;
            hr = SafeArrayGetElement(copy, &index, static_cast<VARIANT*>(&value));
            if (SUCCEEDED(hr))
                hr = value.ChangeType(VT_R8);
            if (SUCCEEDED(hr))
                bounds[i] = value.dblVal;
        }
        if (FAILED(hr))
            return hr;
    }
    const double x1 = bounds[0], x2 = bounds[1], y1 = bounds[2], y2 = bounds[3];
    if (!(x1 >= 0) || x1 > x2)
        refused = 2;
    else if (!(x2 >= 0))
        refused = 3;
    else if (y1 > y2)
        refused = 4;
    return refused ? E_INVALIDARG : S_OK;
}

} // namespace

HRESULT CSISpectrum::E_Process(int32_t algorithm, const VARIANT& range, IDispatch** ppISISpectrum) {
    if (!ppISISpectrum)
        return E_POINTER;
    *ppISISpectrum = nullptr;
    CQuantviewDoc::SpectrumPtr spectrum;
    CQuantviewDoc::AnalysisPtr analysis;
    if (!Resolve(spectrum, analysis))
        return E_FAIL;
    if (algorithm < Peakora::pkSmooth || algorithm > Peakora::pkFindPeaks)
        return ReportError(IDS_AUTO_TYPE_NOT_SUPPORTED, E_INVALIDARG);
    double bounds[4] = {0, 0, 0, 0};
    int refused = 0;
    const HRESULT read = ReadRange(range, bounds, refused);
    if (refused)
        return ReportErrorFormat(IDS_AUTO_INVALID_PARAMETER, E_INVALIDARG, refused);
    if (FAILED(read))
        return read;

    // The document's redraw runs the update pass: nothing of this object is used after it
    // but the copies taken here.
    CQuantviewDoc* doc = GetDoc();
    const CDataDescriptor key = m_Link.m_Key;
    const CDataDescriptor done =
        doc->ProcessSpectrum(key, static_cast<CQuantviewDoc::eSpectrumOperation>(algorithm),
                             bounds[0], bounds[1], bounds[2], bounds[3]);
    doc->SelectData(0, done);

    const CSIAnalyses* analyses = CSIAnalyses::ms_pcSIAnalyses;
    CSIAnalysis* analysisObject =
        analyses ? analyses->GetAnalysisObject(doc->GetAnalysis(done)) : nullptr;
    CSISpectrum* found = analysisObject ? analysisObject->GetSpectrumObject(done) : nullptr;
    if (!found)
        return ReportError(IDS_AUTO_UNKNOWN_ERROR, E_FAIL);
    const HRESULT hr =
        found->QueryInterface(Peakora::IID_ISISpectrum, reinterpret_cast<void**>(ppISISpectrum));
    return FAILED(hr) ? ReportError(IDS_AUTO_UNKNOWN_ERROR, hr) : S_OK;
}

HRESULT CSISpectrum::E_Export(const std::string& fileName, int32_t precisionX, int32_t precisionY) {
    CQuantviewDoc::SpectrumPtr spectrum;
    CQuantviewDoc::AnalysisPtr analysis;
    if (!Resolve(spectrum, analysis))
        return E_FAIL;
    if (precisionX < 0 || precisionX > kMaxPrecision)
        return ReportErrorFormat(IDS_AUTO_INVALID_PARAMETER, E_INVALIDARG, 2);
    if (precisionY < 0 || precisionY > kMaxPrecision)
        return ReportErrorFormat(IDS_AUTO_INVALID_PARAMETER, E_INVALIDARG, 3);
    // A file that cannot be written is the caller's failure, not a silent success.
    try {
        GetDoc()->FileExportSpectrum(SystemFormOf(fileName), spectrum, precisionX, precisionY);
    } catch (VEXA::PELT::CPELTException* e) {
        if (static_cast<uint32_t>(e->GetCode()) != VEXA::PELT::kWriteFailed)
            throw;
        e->Delete();
        return ReportError(IDS_AUTO_OPEN_FILE_FAILED, E_FAIL);
    }
    return S_OK;
}

HRESULT CSISpectrum::E_get_Parameters(IDispatch** ppISISpectrumParameters) {
    if (!ppISISpectrumParameters)
        return E_POINTER;
    *ppISISpectrumParameters = nullptr;
    if (!IsLinked())
        return ReportError(IDS_AUTO_OBJECT_DELETED, E_FAIL);
    if (!m_pParameters) {
        ComPtr<CSIAcquisitionParameters> made;
        if (FAILED(CSIAcquisitionParameters::CreateInstance(made)))
            return ReportError(IDS_AUTO_CREATE_OBJECT_FAILED, E_FAIL);
        made->LinkToObject(m_Link);
        m_pParameters = made.Detach();
    }
    const HRESULT hr = m_pParameters->QueryInterface(
        Peakora::IID_ISISpectrumParameters, reinterpret_cast<void**>(ppISISpectrumParameters));
    return FAILED(hr) ? ReportError(IDS_AUTO_INVALID_OBJECT, hr) : S_OK;
}

} // namespace VEXA::PEAKORA
