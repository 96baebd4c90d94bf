#pragma once
// The report-data interface: how the report components in the report engine's process
// fetch what they print from the running main program (its printer, graphics as
// enhanced metafiles, the peak-list table, single texts and the steps of the iterations
// over analyses and spectra). A custom interface derived from IUnknown, not a dispatch
// one; between processes it travels through the proxy and stub of
// ReportInterfaceMarshal.h.
//
// The records are the values the methods take by value. Enumeration fields are 32 bits
// wide in memory and travel as 16-bit values, so only 0 to 32767 can be sent. A union's
// discriminant is the first field of its record; a discriminant without an arm cannot be
// sent (the proxy refuses the call).
//
// Out values belong to the caller: the metafile of the STGMEDIUM (delete it with
// DeleteEnhMetaFile), the three table VARIANTs (clear them) and the text (free it).

#include "platform/com/Bstr.h"
#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"
#include "platform/gdi/DC.h"

#include <cstdint>

namespace PKReportIFaceLib {

using platform::com::BSTR;
using platform::com::GUID;
using platform::com::HRESULT;
using platform::com::IUnknown;
using platform::com::MakeGuid;
using platform::com::VARIANT;

inline constexpr GUID LIBID_PKReportIFaceLib = MakeGuid("565F09F1-F694-11D4-A104-00E0292AF249");
inline constexpr GUID CLSID_PeakoraLS = MakeGuid("49DA99D3-6D27-469C-9C95-C74268E577B9");
inline constexpr const char* kPeakoraLSProgId = "Vexa.Peakora.PeakoraLS.1";
inline constexpr const char* kPeakoraLSVersionIndependentProgId = "Vexa.Peakora.PeakoraLS";
inline constexpr const char* kPeakoraLSDescription = "Korvane PeakoraLS Class";

// What a graphic shows.
enum EGraphic : int32_t { eGraphicDisplay = 0, eGraphicSpectra = 1, eGraphicLegend = 2 };
// How several spectra share the picture.
enum ESpectrumView : int32_t { eViewOverlaid = 0, eViewStacked = 1, eViewList = 2 };
// 0: the data's own range; 1: the range given in the record.
enum ERange : int32_t { eRangeTotal = 0, eRangeGiven = 1 };
enum ETable : int32_t { eTablePeakList = 0 };
enum EPrintPeaks : int32_t { ePrintAllPeaks = 0, ePrintFirstPeaks = 1 };
enum ESingle : int32_t { eSingleParameter = 0, eSingleAnalysisInfo = 1 };
enum EIterator : int32_t { eIteratorSpectra = 1, eIteratorAnalyses = 2 };
enum EStep : int32_t { eStepFirst = 0, eStepNext = 1 };

union _GetGraphicParameterUnion {
    struct _DisplayParam {
        // Nonzero: the view at its own size on the screen; zero: into the requested rectangle.
        int32_t bFitViewToFrame;
    };
    struct _SpectrumParam {
        ESpectrumView eView;
        int32_t bDrawLabels;
        int32_t bDrawPeaks;
        ERange eRangeX;
        double dLowMass;
        double dHighMass;
        ERange eRangeY;
        double dLowIntensity;
        double dHighIntensity;
    };
    _DisplayParam display;   // eGraphic 0
    _SpectrumParam spectrum; // eGraphic 1
    _DisplayParam legend;    // eGraphic 2 (not read)
};

struct _GetGraphicParameter {
    EGraphic eGraphic;
    _GetGraphicParameterUnion param;
};

union _GetTableParameterUnion {
    struct _MSPeakListTableParam {
        // Nonzero: the columns of the analysis's method; zero: the ids of vTabHeaderIn.
        int32_t bLayoutFromProgram;
        // Nonzero: sorted as the main window's mass list sorts.
        int32_t bSortingFromProgram;
        int32_t nSortColumnId;
        int32_t bAscending;
        EPrintPeaks ePrintPeaks;
        int32_t nNumPeaks;
    };
    _MSPeakListTableParam msPeakList; // eTable 0
};

struct _GetTableParameter {
    ETable eTable;
    _GetTableParameterUnion param;
};

union _GetSingleParameterUnion {
    struct _ParameterParam {
        BSTR bstrKey;
        BSTR bstrName;  // not used by the server
        BSTR bstrGroup; // not used by the server
    };
    struct _InfoParam {
        BSTR bstrKey;
    };
    _ParameterParam parameter; // eSingle 0
    _InfoParam info;           // eSingle 1
};

struct _GetSingleParameter {
    int32_t nFlag; // 0 in every call of the components; not read
    ESingle eSingle;
    _GetSingleParameterUnion param;
};

struct _IteratorParameter {
    EIterator eIterator;
    EStep eStep;
};

using GetGraphicParameter = _GetGraphicParameter;
using GetTableParameter = _GetTableParameter;
using GetSingleParameter = _GetSingleParameter;
using IteratorParameter = _IteratorParameter;

inline constexpr uint32_t TYMED_ENHMF = 64;

// A graphic: TYMED_ENHMF and the metafile (null when nothing could be drawn).
struct STGMEDIUM {
    uint32_t tymed = 0;
    platform::gdi::HENHMETAFILE hEnhMetaFile = nullptr;
    IUnknown* pUnkForRelease = nullptr;
};

struct IPKReportInterface : IUnknown {
    static constexpr GUID kIid = MakeGuid("573F5833-E41F-4401-BB30-F9F1BE534F28");
    using BaseInterface = IUnknown;
    // A graphic for a rectangle of iWidth x iHeight printer pixels.
    virtual HRESULT GetGraphic(GetGraphicParameter para, int32_t iWidth, int32_t iHeight,
                               STGMEDIUM* pSTG) = 0;
    // Column titles (VT_ARRAY|VT_BSTR), one alignment per column (VT_ARRAY|VT_UI4) and
    // the rows (VT_ARRAY|VT_VARIANT of VT_ARRAY|VT_BSTR); an empty part is VT_EMPTY.
    virtual HRESULT GetTable(GetTableParameter para, VARIANT vTabHeaderIn, VARIANT* pvTabHeaderOut,
                             VARIANT* pvAlignment, VARIANT* pvTableOut) = 0;
    virtual HRESULT GetSingle(GetSingleParameter Para, BSTR* pbstrText) = 0;
    // pbSuccess: -1 when the iterator stands on an item after the step, 0 at the end.
    virtual HRESULT Iterate(IteratorParameter para, int32_t* pbSuccess) = 0;
    // The printer of the run: DEVNAMES and DEVMODE blocks as VT_ARRAY|VT_UI1.
    virtual HRESULT Initialize(VARIANT varAppData, VARIANT varDevNames, VARIANT varDevMode) = 0;
};
inline constexpr GUID IID_IPKReportInterface = IPKReportInterface::kIid;

} // namespace PKReportIFaceLib
