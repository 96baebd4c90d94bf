/*
 * Describes ISISpectrum, the interface through which automation clients read, change, export and
 * process one spectrum, as a single constant table. A property that can be written has two rows
 * with the same id and name, one for reading and one for writing, and the member kind tells them
 * apart. The table is created on the first call and shared by reference, so it must not depend on
 * any particular spectrum.
 */
#pragma once
// The member table of ISISpectrum (one spectrum of an open analysis) in the automation
// type library: every member with its DISPID, get before put.

#include "interfaces/PeakoraAutomation.h"

namespace Peakora {

// There are 16 ids but 21 rows in the table below, because Color, Enabled, Selected, ColorIndex
// and IsResultSpectrum each have a getter and a setter under one id.
enum SpectrumDispid : DISPID {
    DISPID_Spectrum_Name = 0,
    DISPID_Spectrum_ParentSpectrum = 1,
    DISPID_Spectrum_Color = 2,
    DISPID_Spectrum_Enabled = 3,
    DISPID_Spectrum_Selected = 4,
    DISPID_Spectrum_Export = 5,
    DISPID_Spectrum_Process = 6,
    DISPID_Spectrum_MassList = 7,
    DISPID_Spectrum_Parameters = 8,
    DISPID_Spectrum_ColorIndex = 9,
    DISPID_Spectrum_ResetColor = 10,
    DISPID_Spectrum_IsRawSpectrum = 11,
    DISPID_Spectrum_IsResultSpectrum = 12,
    DISPID_Spectrum_MinimumX = 13,
    DISPID_Spectrum_MaximumX = 14,
    DISPID_Spectrum_SpectrumType = 15,
};

inline const InterfaceDescription& SpectrumDescription() {
    using platform::com::MemberKind;
    using platform::com::VT_BOOL;
    using platform::com::VT_BSTR;
    using platform::com::VT_I4;
    using platform::com::VT_VARIANT;
    // These short names keep the rows readable; the kind must be right in each, since a get and a
    // put row with the same id differ in little else.
    constexpr auto get = MemberKind::PropertyGet;
    constexpr auto put = MemberKind::PropertyPut;
    constexpr auto method = MemberKind::Method;
    // Each row gives id, name, kind, arguments, trace text and help text. The ids are literal
    // numbers that must match SpectrumDispid: a changed enumerator does not change its row.
    // Setters take one argument, newVal, while getters take none, as their value is the call's
    // result. Enumeration types such as PKColorIndex appear in the trace text but are declared as
    // VT_I4, the form in which automation passes them. For the same reason Process lists two
    // arguments although its trace text shows a third, the returned spectrum.
    static const InterfaceDescription d{
        "ISISpectrum",
        IID_ISISpectrum,
        {
            {0, "Name", get, {}, "get_Name(BSTR* pVal)", "property Name"},
            {1,
             "ParentSpectrum",
             get,
             {},
             "get_ParentSpectrum(ISISpectrum **ppISISpectrum)",
             "property ParentSpectrum"},
            {2, "Color", get, {}, "get_Color(long *pVal)", "property Color"},
            {2, "Color", put, {{"newVal", VT_I4}}, "put_Color(long newVal)", "property Color"},
            {3, "Enabled", get, {}, "get_Enabled(VARIANT_BOOL *pVal)", "property Enabled"},
            {3,
             "Enabled",
             put,
             {{"newVal", VT_BOOL}},
             "put_Enabled(VARIANT_BOOL newVal)",
             "property Enabled"},
            {4, "Selected", get, {}, "get_Selected(VARIANT_BOOL *pVal)", "property Selected"},
            {4,
             "Selected",
             put,
             {{"newVal", VT_BOOL}},
             "put_Selected(VARIANT_BOOL newVal)",
             "property Selected"},
            {5,
             "Export",
             method,
             {{"FileName", VT_BSTR}, {"precisionX", VT_I4}, {"precisionY", VT_I4}},
             "Export(BSTR bstrFilename, long precisionX, long precisionY)",
             "method Export"},
            {6,
             "Process",
             method,
             {{"ProcessingAlgorithm", VT_I4}, {"Range", VT_VARIANT, true}},
             "Process(PKProcessingAlgorithm ProcessingAlgorithm, VARIANT vRange, "
             "ISISpectrum** ppISISpectrum)",
             "method Process"},
            {7,
             "MassList",
             get,
             {},
             "get_MassList(ISIMassList **ppISIMassList)",
             "property MassList"},
            {8,
             "Parameters",
             get,
             {},
             "get_Parameters(ISISpectrumParameters **ppISISpectrumParameters)",
             "property Parameters"},
            {9, "ColorIndex", get, {}, "get_ColorIndex(PKColorIndex *pVal)", "property ColorIndex"},
            {9,
             "ColorIndex",
             put,
             {{"newVal", VT_I4}},
             "put_ColorIndex(PKColorIndex newVal)",
             "property ColorIndex"},
            {10, "ResetColor", method, {}, "ResetColor()", "method ResetColor"},
            {11,
             "IsRawSpectrum",
             get,
             {},
             "get_IsRawSpectrum(VARIANT_BOOL *pVal)",
             "property IsRawSpectrum"},
            {12,
             "IsResultSpectrum",
             get,
             {},
             "get_IsResultSpectrum(VARIANT_BOOL *pVal)",
             "property IsResultSpectrum"},
            {12,
             "IsResultSpectrum",
             put,
             {{"newVal", VT_BOOL}},
             "put_IsResultSpectrum(VARIANT_BOOL newVal)",
             "property IsResultSpectrum"},
            {13, "MinimumX", get, {}, "get_MinimumX(double* pVal)", "property MinimumX"},
            {14, "MaximumX", get, {}, "get_MaximumX(double* pVal)", "property MaximumX"},
            {15,
             "SpectrumType",
             get,
             {},
             "get_SpectrumType(PKSpectrumType *pVal)",
             "property SpectrumType"},
        }};
    return d;
}

} // namespace Peakora
