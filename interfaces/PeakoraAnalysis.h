/*
 * Tells the dispatch layer, as static data with no behaviour of its own, what an automation client
 * can ask of one open analysis. The enum names the member numbers, and AnalysisDescription()
 * answers one shared table whose rows give the kind, parameters and texts behind each number. Rows
 * are looked up with InterfaceDescription::Find, by DISPID or by name but in both cases together
 * with a kind. The rows write the numbers as literals, so enum and table have to be changed
 * together.
 */
#pragma once
// The member table of ISIAnalysis (one open analysis) in the automation type library.
// DISPIDs run from 0 without 22; ParentMass is 23.

#include "interfaces/PeakoraAutomation.h"

namespace Peakora {

// Automation clients may bind to the number instead of the name, so an existing value must stay as
// it is and a new member needs an unused one.
enum AnalysisDispid : DISPID {
    // COM treats DISPID 0 as the default member, so an analysis used as a plain value yields its
    // name.
    DISPID_Analysis_Name = 0,
    DISPID_Analysis_FullName = 1,
    DISPID_Analysis_Path = 2,
    DISPID_Analysis_Spectra = 3,
    DISPID_Analysis_Enabled = 4,
    DISPID_Analysis_Selected = 5,
    DISPID_Analysis_RunScript = 6,
    DISPID_Analysis_MascotSearch = 7,
    // The argument may be left out; the row then supplies pkPromptToSaveChanges, which is 1.
    DISPID_Analysis_Close = 8,
    DISPID_Analysis_LoadMethod = 9,
    // Has a get row only, so Find(10, PropertyPut) answers null; clearing goes through the
    // separate method ResetModified, 17.
    DISPID_Analysis_Modified = 10,
    DISPID_Analysis_UndoAllProcessing = 11,
    DISPID_Analysis_CopyCalibration = 12,
    DISPID_Analysis_ReplaceCalibration = 13,
    // The row types the argument as VT_DISPATCH, which any automation object fits; that an
    // ISICalibration is meant stands only in the trace text.
    DISPID_Analysis_ApplyCalibration = 14,
    // The put row asks for a VT_BSTR and nothing more, so MAX_TITLE_LENGTH is not enforced by the
    // table.
    DISPID_Analysis_Title = 15,
    // The new analysis is the call's result and so appears in the trace text but not among the
    // row's parameters; SendToCarrowhold's reply is handled the same way.
    DISPID_Analysis_Paste = 16,
    DISPID_Analysis_ResetModified = 17,
    DISPID_Analysis_Save = 18,
    DISPID_Analysis_SendToCarrowhold = 19,
    DISPID_Analysis_RawSpectra = 20,
    DISPID_Analysis_ResultSpectra = 21,
    DISPID_Analysis_ParentMass = 23,
};

// The longest title an analysis takes.
inline constexpr size_t MAX_TITLE_LENGTH = 492;

// Enabled, Selected, Title and ParentMass have both a get and a put row, so the 23 numbers make 27
// rows.
inline const InterfaceDescription& AnalysisDescription() {
    using platform::com::MemberKind;
    using platform::com::VT_BOOL;
    using platform::com::VT_BSTR;
    using platform::com::VT_DISPATCH;
    using platform::com::VT_I4;
    using platform::com::VT_R8;
    constexpr auto get = MemberKind::PropertyGet;
    constexpr auto put = MemberKind::PropertyPut;
    constexpr auto method = MemberKind::Method;
    // Built once, on the first call, because the vectors inside cannot be compile-time constants.
    // Fields are filled by position, so a row's order is DISPID, name, kind, parameters, trace,
    // help; restricted is left out and stays false.
    static const InterfaceDescription d{
        "ISIAnalysis",
        IID_ISIAnalysis,
        {
            {0, "Name", get, {}, "get_Name(BSTR* pbstrName)", "property Name"},
            {1, "FullName", get, {}, "get_FullName(BSTR* pbstrFullName)", "property FullName"},
            {2, "Path", get, {}, "get_Path(BSTR* pbstrPath)", "property Path"},
            {3, "Spectra", get, {}, "get_Spectra(ISISpectra** ppISISpectra)", "method Spectra"},
            {4, "Enabled", get, {}, "get_Enabled(VARIANT_BOOL *pVal)", "property Enabled"},
            {4,
             "Enabled",
             put,
             {{"newVal", VT_BOOL}},
             "put_Enabled(VARIANT_BOOL newVal)",
             "property Enabled"},
            {5, "Selected", get, {}, "get_Selected(VARIANT_BOOL *pVal)", "property Selected"},
            {5,
             "Selected",
             put,
             {{"newVal", VT_BOOL}},
             "put_Selected(VARIANT_BOOL newVal)",
             "property Selected"},
            {6, "RunScript", method, {}, "RunScript()", "method RunScript"},
            {7, "MascotSearch", method, {}, "MascotSearch()", "method MascotSearch"},
            {8,
             "Close",
             method,
             {{"SaveOptions", VT_I4, true, int32_t{pkPromptToSaveChanges}}},
             "Close(PKSaveOptions eSaveOptions)",
             "method Close"},
            {9,
             "LoadMethod",
             method,
             {{"MethodName", VT_BSTR}},
             "LoadMethod(BSTR bstrMethodName)",
             "method LoadMethod"},
            {10, "Modified", get, {}, "get_Modified(VARIANT_BOOL *pVal)", "property Modified"},
            {11,
             "UndoAllProcessing",
             method,
             {},
             "UndoAllProcessing()",
             "method UndoAllProcessing"},
            {12, "CopyCalibration", method, {}, "CopyCalibration()", "method CopyCalibration"},
            {13,
             "ReplaceCalibration",
             method,
             {},
             "ReplaceCalibration()",
             "method ReplaceCalibration"},
            {14,
             "ApplyCalibration",
             method,
             {{"pISICalibration", VT_DISPATCH}},
             "ApplyCalibration(ISICalibration* pISICalibration)",
             "method ApplyCalibration"},
            {15, "Title", get, {}, "get_Title(BSTR *pbstrName)", "property Title"},
            {15, "Title", put, {{"newVal", VT_BSTR}}, "put_Title(BSTR newVal)", "property Title"},
            {16,
             "Paste",
             method,
             {{"MethodName", VT_BSTR, true, ""}},
             "Paste(BSTR bstrMethodName, ISIAnalysis** ppAnalysis)",
             "method Paste"},
            {17, "ResetModified", method, {}, "ResetModified()", "method ResetModified"},
            {18, "Save", method, {}, "Save()", "method Save"},
            {19,
             "SendToCarrowhold",
             method,
             {{"URL", VT_BSTR, true, ""}},
             "SendToCarrowhold(BSTR bstrURL, BSTR* pbstrRespond)",
             "method SendToCarrowhold"},
            {20,
             "RawSpectra",
             get,
             {},
             "get_RawSpectra(ISISpectra** ppISISpectra)",
             "property RawSpectra"},
            {21,
             "ResultSpectra",
             get,
             {},
             "get_ResultSpectra(ISISpectra** ppISISpectra)",
             "property ResultSpectra"},
            {23, "ParentMass", get, {}, "get_ParentMass(double* pVal)", "property ParentMass"},
            {23,
             "ParentMass",
             put,
             {{"newVal", VT_R8}},
             "put_ParentMass(double newVal)",
             "property ParentMass"},
        }};
    return d;
}

} // namespace Peakora
