/*
 * Describes the two objects a client passes through to reach an analysis: the application, whose
 * Analyses property leads to the collection, and the collection, whose Open leads to a single
 * analysis. Each has an enum of member numbers and a function that answers one shared table, built
 * on first use. The application's table is written out in full, while the collection's starts from
 * the rows of CollectionMembers() and appends its own.
 */
#pragma once
// The member tables of ISIApplication (the application object) and ISIAnalyses (the
// collection of open analyses) in the automation type library.

#include "interfaces/PeakoraAutomation.h"

namespace Peakora {

// Numbers count within one interface only: 3 is Analyses here but Close in AnalysesDispid. The
// rows below repeat these values as literals, so change both together.
enum ApplicationDispid : DISPID {
    DISPID_Application_Name = 0,
    DISPID_Application_Visible = 1,
    DISPID_Application_Version = 2,
    DISPID_Application_Analyses = 3,
    // Leaving out the argument means pkPromptToSaveChanges, as it does for Close on an analysis
    // and on the collection.
    DISPID_Application_Quit = 4,
    DISPID_Application_Logging = 5,
    DISPID_Application_Activate = 6,
    DISPID_Application_Height = 7,
    DISPID_Application_Left = 8,
    DISPID_Application_Top = 9,
    DISPID_Application_Width = 10,
    DISPID_Application_PrintOut = 11,
    // A property that takes an argument: its get row has a file name parameter, and the trace text
    // gives the result as a PKSpectrumType.
    DISPID_Application_SpectrumTypeOfFile = 12,
};

// Visible, Logging and the four window measures can be written as well as read, so the 13 numbers
// make 19 rows.
inline const InterfaceDescription& ApplicationDescription() {
    using platform::com::MemberKind;
    using platform::com::VT_BOOL;
    using platform::com::VT_BSTR;
    using platform::com::VT_I4;
    constexpr auto get = MemberKind::PropertyGet;
    constexpr auto put = MemberKind::PropertyPut;
    constexpr auto method = MemberKind::Method;
    static const InterfaceDescription d{
        "ISIApplication",
        IID_ISIApplication,
        {
            {0, "Name", get, {}, "get_Name(BSTR* pVal)", "method Name"},
            {1, "Visible", get, {}, "get_Visible(VARIANT_BOOL *pVal)", "property Visible"},
            {1,
             "Visible",
             put,
             {{"newVal", VT_BOOL}},
             "put_Visible(VARIANT_BOOL newVal)",
             "property Visible"},
            {2, "Version", get, {}, "get_Version(BSTR* pVal)", "method Version"},
            {3,
             "Analyses",
             get,
             {},
             "get_Analyses(ISIAnalyses** ppISIAnalyses)",
             "method Analyses"},
            {4,
             "Quit",
             method,
             {{"SaveOptions", VT_I4, true, int32_t{pkPromptToSaveChanges}}},
             "Quit(PKSaveOptions eSaveOptions)",
             "method Quit"},
            {5, "Logging", get, {}, "get_Logging(VARIANT_BOOL* pVal)", "property Logging"},
            {5,
             "Logging",
             put,
             {{"newVal", VT_BOOL}},
             "put_Logging(VARIANT_BOOL newVal)",
             "property Logging"},
            {6, "Activate", method, {}, "Activate()", "method Activate"},
            {7, "Height", get, {}, "get_Height(long *pVal)", "property Height"},
            {7, "Height", put, {{"newVal", VT_I4}}, "put_Height(long newVal)", "property Height"},
            {8, "Left", get, {}, "get_Left(long *pVal)", "property Left"},
            {8, "Left", put, {{"newVal", VT_I4}}, "put_Left(long newVal)", "property Left"},
            {9, "Top", get, {}, "get_Top(long *pVal)", "property Top"},
            {9, "Top", put, {{"newVal", VT_I4}}, "put_Top(long newVal)", "property Top"},
            {10, "Width", get, {}, "get_Width(long *pVal)", "property Width"},
            {10, "Width", put, {{"newVal", VT_I4}}, "put_Width(long newVal)", "property Width"},
            {11,
             "PrintOut",
             method,
             {{"LayoutName", VT_BSTR}},
             "PrintOut(BSTR bstrLayoutName)",
             "method PrintOut"},
            {12,
             "SpectrumTypeOfFile",
             get,
             {{"bstrFilename", VT_BSTR}},
             "get_SpectrumTypeOfFile(BSTR bstrFilename, PKSpectrumType *pVal)",
             "property SpectrumTypeOfFile"},
        }};
    return d;
}

// Starts at 2 because CollectionMembers() already uses 0 for Item and 1 for Count.
enum AnalysesDispid : DISPID {
    DISPID_Analyses_Open = 2,
    DISPID_Analyses_Close = 3,
};

inline const InterfaceDescription& AnalysesDescription() {
    using platform::com::MemberKind;
    using platform::com::VT_BSTR;
    using platform::com::VT_I4;
    // The lambda runs once to append to the shared rows before the table becomes const; nothing
    // can be added afterwards.
    static const InterfaceDescription d = [] {
        // "Item" here names the position parameter of the Item member, not the member itself.
        InterfaceDescription made{"ISIAnalyses", IID_ISIAnalyses, CollectionMembers("Item")};
        // Find returns the first row that matches, so an appended row with the DISPID and kind of
        // an earlier one would never be found by number. Open takes 2 as a Method and clashes with
        // none.
        made.members.push_back({DISPID_Analyses_Open,
                                "Open",
                                MemberKind::Method,
                                {{"FileName", VT_BSTR}},
                                "Open(BSTR bstrFilename, ISIAnalysis** ppAnalysis)",
                                "method Open"});
        made.members.push_back({DISPID_Analyses_Close,
                                "Close",
                                MemberKind::Method,
                                {{"SaveOptions", VT_I4, true, int32_t{pkPromptToSaveChanges}}},
                                "Close(PKSaveOptions eSaveOptions)",
                                "method Close"});
        return made;
    }();
    // The table is a function-local static, so callers may keep this reference instead of copying
    // the rows.
    return d;
}

} // namespace Peakora
