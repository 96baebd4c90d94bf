#pragma once
// The main program's automation type library "Peakora": its identity, its four
// enumerations, the index of its interfaces and classes, the registry scripts of the
// creatable classes, and the form in which each interface describes its members.
//
// Every interface but the event interface is dual and derives from IDispatch; outside
// the program it is reached through IDispatch only, so an interface here is its IID and
// a member table. Each interface's table (DISPIDs with their gaps, kinds, parameters,
// optional defaults, trace texts) lives in a header of its own beside this one, named
// after the interface (for example PeakoraApplication.h), as an inline function that
// answers an `InterfaceDescription`; the class that implements the interface builds its
// dispatch table from it. The members every collection shares are here.

#include "platform/com/Dispatch.h"
#include "platform/com/Types.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace Peakora {

using platform::com::CLSID;
using platform::com::DISPID;
using platform::com::GUID;
using platform::com::IID;
using platform::com::MakeGuid;

// ---------------------------------------------------------------- the library

inline constexpr GUID LIBID_Peakora = MakeGuid("AC8E69CA-D243-4120-A308-A7EE748F9B9B");
inline constexpr const char* kLibraryName = "Peakora";
inline constexpr uint16_t kLibraryMajorVersion = 1;
inline constexpr uint16_t kLibraryMinorVersion = 0;
inline constexpr uint32_t kLibraryLcid = 1033;
inline constexpr const char* kLibraryHelpString = "Korvane Peakora 1.0 Type Library";

// ---------------------------------------------------------------- enumerations

enum PKSpectrumType : int32_t {
    pkSpectrum = 0,
    pkMSSpectrum = 1,
    pkZOLTSegmentSpectrum = 2,
    pkZOLTSpectrum = 3,
    pkVREKSpectrum = 4,
};

enum PKProcessingAlgorithm : int32_t {
    pkSmooth = 0,
    pkSubtractBaseline = 1,
    pkFindPeaks = 2,
};

enum PKSaveOptions : int32_t {
    pkDoNotSaveChanges = 0,
    pkPromptToSaveChanges = 1,
    pkSaveChanges = 2,
};

// 1-based; 0 is not a member.
enum PKColorIndex : int32_t {
    pkBlack = 1,
    pkWhite,
    pkRed,
    pkBrightGreen,
    pkBlue,
    pkYellow,
    pkPink,
    pkTurquoise,
    pkDarkRed,
    pkGreen,
    pkDarkBlue,
    pkDarkYellow,
    pkViolet,
    pkTeal,
    pkGray25,
    pkGray50,
    pkSkyBlue,
    pkLightTurquoise,
    pkLightGreen,
    pkLightYellow,
    pkPaleBlue,
    pkRose,
    pkLavender,
    pkTan,
    pkLightBlue,
    pkAqua,
    pkLime,
    pkGold,
    pkLightOrange,
    pkOrange,
    pkBlueGray,
    pkGray40,
    pkDarkTeal,
    pkSeaGreen,
    pkDarkGreen,
    pkOliveGreen,
    pkBrown,
    pkPlum,
    pkIndigo,
    pkGray80,
};
inline constexpr int32_t kColorIndexCount = 40;

// An enumeration as the library lists it, for clients that look values up by name.
struct EnumValue {
    const char* name;
    int32_t value;
};
struct EnumDescription {
    const char* name;
    std::vector<EnumValue> values;
};
const std::vector<EnumDescription>& Enumerations();

// ---------------------------------------------------------------- interfaces

inline constexpr IID IID_ISISpectrumParameter = MakeGuid("334ADD4D-D575-43FF-8242-D86BDD98249A");
inline constexpr IID IID_ISISpectrumParameters = MakeGuid("994E834D-F71D-4B58-9DE5-D09A6D509DE0");
inline constexpr IID IID_ISIApplication = MakeGuid("9FA8013C-95A3-4FFD-8ADC-48A232596096");
inline constexpr IID IID_ISIAnalyses = MakeGuid("401D9F80-D386-4829-B6C8-A2263F501D4C");
inline constexpr IID IID_ISIAnalysis = MakeGuid("E6E9DADF-B84D-4A62-9615-37ACBCC7838E");
inline constexpr IID IID_ISISpectra = MakeGuid("2422F2D3-2BE5-4BC5-8AC6-8895252E158A");
inline constexpr IID IID_ISISpectrum = MakeGuid("099E2622-E258-4035-9C90-712D1630BF6F");
inline constexpr IID IID_ISIMassList = MakeGuid("82592FDB-9280-418C-8D39-4AD89D326B15");
inline constexpr IID IID_ISIMassPeakInfo = MakeGuid("B14DAAE0-E087-425D-BE9E-00661A43312E");
inline constexpr IID IID_ISICalibration = MakeGuid("A93549E4-0DCA-4233-A358-AED7CB78DB68");
inline constexpr IID DIID__ISIProcessQueuerEvents =
    MakeGuid("683C0E2C-4AF4-4809-BBAA-325DAD180A66");
inline constexpr IID IID_ISIProcessQueuer = MakeGuid("773B77CE-3F9B-4399-873E-5DB1C819EFD7");
inline constexpr IID IID_ISIReCalibrator = MakeGuid("E0711466-42D7-4C0A-B3CE-DA70C3E69488");

// The dual interfaces as the program's objects answer them: IDispatch under their own IID.
#define PEAKORA_DUAL_INTERFACE(Name)                                                               \
    struct Name : platform::com::IDispatch {                                                       \
        static constexpr IID kIid = IID_##Name;                                                    \
        using BaseInterface = platform::com::IDispatch;                                            \
    }
PEAKORA_DUAL_INTERFACE(ISISpectrumParameter);
PEAKORA_DUAL_INTERFACE(ISISpectrumParameters);
PEAKORA_DUAL_INTERFACE(ISIApplication);
PEAKORA_DUAL_INTERFACE(ISIAnalyses);
PEAKORA_DUAL_INTERFACE(ISIAnalysis);
PEAKORA_DUAL_INTERFACE(ISISpectra);
PEAKORA_DUAL_INTERFACE(ISISpectrum);
PEAKORA_DUAL_INTERFACE(ISIMassList);
PEAKORA_DUAL_INTERFACE(ISIMassPeakInfo);
PEAKORA_DUAL_INTERFACE(ISICalibration);
PEAKORA_DUAL_INTERFACE(ISIProcessQueuer);
PEAKORA_DUAL_INTERFACE(ISIReCalibrator);
#undef PEAKORA_DUAL_INTERFACE

struct InterfaceIndexEntry {
    const char* name;
    IID iid;
    bool dual; // false for the event dispinterface
};
// In the library's order.
inline constexpr std::array<InterfaceIndexEntry, 13> kInterfaces{{
    {"ISISpectrumParameter", IID_ISISpectrumParameter, true},
    {"ISISpectrumParameters", IID_ISISpectrumParameters, true},
    {"ISIApplication", IID_ISIApplication, true},
    {"ISIAnalyses", IID_ISIAnalyses, true},
    {"ISIAnalysis", IID_ISIAnalysis, true},
    {"ISISpectra", IID_ISISpectra, true},
    {"ISISpectrum", IID_ISISpectrum, true},
    {"ISIMassList", IID_ISIMassList, true},
    {"ISIMassPeakInfo", IID_ISIMassPeakInfo, true},
    {"ISICalibration", IID_ISICalibration, true},
    {"_ISIProcessQueuerEvents", DIID__ISIProcessQueuerEvents, false},
    {"ISIProcessQueuer", IID_ISIProcessQueuer, true},
    {"ISIReCalibrator", IID_ISIReCalibrator, true},
}};

// ---------------------------------------------------------------- classes

inline constexpr CLSID CLSID_Application = MakeGuid("E78B7538-5C91-4267-9593-4BDC559B0AA5");
inline constexpr CLSID CLSID_ProcessQueuer = MakeGuid("B383943C-BE09-4C6F-8EC9-8E32A0E18699");
inline constexpr CLSID CLSID_ReCalibrator = MakeGuid("A03D2157-C52B-475A-B046-28C53FBB59FD");
inline constexpr CLSID CLSID_SpectrumParameter = MakeGuid("A61A0C4F-0E5D-4845-931C-B18B923F07AF");
inline constexpr CLSID CLSID_SpectrumParameters = MakeGuid("CDE366C0-514A-4F10-8302-DED7446B657E");
inline constexpr CLSID CLSID_Analyses = MakeGuid("56391AA9-95C0-11D3-AE4A-00E02927B08F");
inline constexpr CLSID CLSID_Analysis = MakeGuid("FC043AA1-2EB6-11D3-ADBC-00E02927B08F");
inline constexpr CLSID CLSID_MassList = MakeGuid("EB4BE4D5-75BD-4E6F-8353-BE3B4EAB4ED4");
inline constexpr CLSID CLSID_MassPeakInfo = MakeGuid("30339F7B-2E0C-42DC-AAA8-DBA570F5BBF2");
inline constexpr CLSID CLSID_Spectra = MakeGuid("CAE68ADD-DA52-11D3-B0B0-00E0292AF248");
inline constexpr CLSID CLSID_Spectrum = MakeGuid("A80693BB-EB6C-11D3-B0C6-00E0292AF248");
inline constexpr CLSID CLSID_Calibration = MakeGuid("641AA027-809E-4FD6-AE44-7DB9F2EC8CB1");
// Not in this library (its interface is the report-data interface), but registered with it.
inline constexpr CLSID CLSID_PeakoraLS = MakeGuid("49DA99D3-6D27-469c-9C95-C74268E577B9");

// The coclass tags: each names its CLSID, its default interface and the class's name.
#define PEAKORA_COCLASS(Name, Interface)                                                           \
    struct Name {                                                                                  \
        static constexpr CLSID kClsid = CLSID_##Name;                                              \
        static constexpr IID kIid = IID_##Interface;                                               \
        using DefaultInterface = Peakora::Interface;                                               \
        static constexpr const char* kName = #Name;                                                \
    }
PEAKORA_COCLASS(Application, ISIApplication);
PEAKORA_COCLASS(ProcessQueuer, ISIProcessQueuer);
PEAKORA_COCLASS(ReCalibrator, ISIReCalibrator);
PEAKORA_COCLASS(SpectrumParameter, ISISpectrumParameter);
PEAKORA_COCLASS(SpectrumParameters, ISISpectrumParameters);
PEAKORA_COCLASS(Analyses, ISIAnalyses);
PEAKORA_COCLASS(Analysis, ISIAnalysis);
PEAKORA_COCLASS(MassList, ISIMassList);
PEAKORA_COCLASS(MassPeakInfo, ISIMassPeakInfo);
PEAKORA_COCLASS(Spectra, ISISpectra);
PEAKORA_COCLASS(Spectrum, ISISpectrum);
PEAKORA_COCLASS(Calibration, ISICalibration);
#undef PEAKORA_COCLASS

struct CoclassIndexEntry {
    const char* name;
    CLSID clsid;
    IID defaultInterface;
    bool creatable;
};
inline constexpr std::array<CoclassIndexEntry, 12> kCoclasses{{
    {"Application", CLSID_Application, IID_ISIApplication, true},
    {"ProcessQueuer", CLSID_ProcessQueuer, IID_ISIProcessQueuer, true},
    {"ReCalibrator", CLSID_ReCalibrator, IID_ISIReCalibrator, true},
    {"SpectrumParameter", CLSID_SpectrumParameter, IID_ISISpectrumParameter, false},
    {"SpectrumParameters", CLSID_SpectrumParameters, IID_ISISpectrumParameters, false},
    {"Analyses", CLSID_Analyses, IID_ISIAnalyses, false},
    {"Analysis", CLSID_Analysis, IID_ISIAnalysis, false},
    {"MassList", CLSID_MassList, IID_ISIMassList, false},
    {"MassPeakInfo", CLSID_MassPeakInfo, IID_ISIMassPeakInfo, false},
    {"Spectra", CLSID_Spectra, IID_ISISpectra, false},
    {"Spectrum", CLSID_Spectrum, IID_ISISpectrum, false},
    {"Calibration", CLSID_Calibration, IID_ISICalibration, false},
}};

// ---------------------------------------------------------------- registry scripts

// What a class's registry script writes under HKEY_CLASSES_ROOT (the program's path
// stands for %MODULE%). Scripts 4, 9 and 18 add Programmable, AppID and TypeLib; script
// 8 only LocalServer32.
struct RegistryScript {
    uint32_t id;
    CLSID clsid;
    const char* progId;
    const char* versionIndependentProgId;
    const char* description;
    bool automation; // Programmable, AppID = the Application's CLSID, TypeLib = LIBID_Peakora
};
inline constexpr std::array<RegistryScript, 4> kRegistryScripts{{
    {4, CLSID_Application, "Vexa.Peakora.Application.1", "Vexa.Peakora.Application",
     "Korvane Peakora Application Class", true},
    {8, CLSID_PeakoraLS, "Vexa.Peakora.PeakoraLS.1", "Vexa.Peakora.PeakoraLS",
     "Korvane PeakoraLS Class", false},
    {9, CLSID_ProcessQueuer, "Vexa.Peakora.ProcessQueuer.1", "Vexa.Peakora.ProcessQueuer",
     "Korvane Peakora ProcessQueuer Class", true},
    {18, CLSID_ReCalibrator, "Vexa.Peakora.ReCalibrator.1", "Vexa.Peakora.ReCalibrator",
     "Korvane Peakora ReCalibrator Class", true},
}};
inline constexpr GUID kAutomationAppId = CLSID_Application;

// ---------------------------------------------------------------- member tables

// One member of an interface's table. A property's get and put are two entries with the
// same DISPID. Optional parameters carry their default (VT_EMPTY: none, so an omitted
// argument arrives as "missing"). `trace` is the member's signature as the call trace
// writes it; null for the members without the wrapper (_NewEnum, Item, Count).
struct MemberDescription {
    DISPID dispid;
    const char* name;
    platform::com::MemberKind kind;
    std::vector<platform::com::Param> params;
    const char* trace = nullptr;
    const char* help = nullptr;
    bool restricted = false;
};

struct InterfaceDescription {
    const char* name;
    IID iid;
    std::vector<MemberDescription> members;

    // The entry for a DISPID and kind; null when the table has none.
    const MemberDescription* Find(DISPID dispid, platform::com::MemberKind kind) const {
        for (const auto& m : members)
            if (m.dispid == dispid && m.kind == kind)
                return &m;
        return nullptr;
    }
    const MemberDescription* Find(std::string_view memberName,
                                  platform::com::MemberKind kind) const {
        for (const auto& m : members)
            if (kind == m.kind && memberName == m.name)
                return &m;
        return nullptr;
    }
};

// The three members every collection starts with (no wrapper, no trace): the
// enumerator, the 1-based item and the count. `itemParam` names Item's position.
inline constexpr DISPID DISPID_Collection_NewEnum = platform::com::DISPID_NEWENUM;
inline constexpr DISPID DISPID_Collection_Item = 0;
inline constexpr DISPID DISPID_Collection_Count = 1;
inline std::vector<MemberDescription> CollectionMembers(const char* itemParam = "Item") {
    using platform::com::MemberKind;
    using platform::com::VT_I4;
    return {
        {DISPID_Collection_NewEnum,
         "_NewEnum",
         MemberKind::PropertyGet,
         {},
         nullptr,
         nullptr,
         true},
        {DISPID_Collection_Item, "Item", MemberKind::PropertyGet, {{itemParam, VT_I4}}},
        {DISPID_Collection_Count, "Count", MemberKind::PropertyGet, {}},
    };
}

// ---------------------------------------------------------------- enumerations' table

inline const std::vector<EnumDescription>& Enumerations() {
    static const std::vector<EnumDescription> all{
        {"PKSpectrumType",
         {{"pkSpectrum", 0},
          {"pkMSSpectrum", 1},
          {"pkZOLTSegmentSpectrum", 2},
          {"pkZOLTSpectrum", 3},
          {"pkVREKSpectrum", 4}}},
        {"PKProcessingAlgorithm", {{"pkSmooth", 0}, {"pkSubtractBaseline", 1}, {"pkFindPeaks", 2}}},
        {"PKSaveOptions",
         {{"pkDoNotSaveChanges", 0}, {"pkPromptToSaveChanges", 1}, {"pkSaveChanges", 2}}},
        {"PKColorIndex", {{"pkBlack", 1},       {"pkWhite", 2},        {"pkRed", 3},
                          {"pkBrightGreen", 4}, {"pkBlue", 5},         {"pkYellow", 6},
                          {"pkPink", 7},        {"pkTurquoise", 8},    {"pkDarkRed", 9},
                          {"pkGreen", 10},      {"pkDarkBlue", 11},    {"pkDarkYellow", 12},
                          {"pkViolet", 13},     {"pkTeal", 14},        {"pkGray25", 15},
                          {"pkGray50", 16},     {"pkSkyBlue", 17},     {"pkLightTurquoise", 18},
                          {"pkLightGreen", 19}, {"pkLightYellow", 20}, {"pkPaleBlue", 21},
                          {"pkRose", 22},       {"pkLavender", 23},    {"pkTan", 24},
                          {"pkLightBlue", 25},  {"pkAqua", 26},        {"pkLime", 27},
                          {"pkGold", 28},       {"pkLightOrange", 29}, {"pkOrange", 30},
                          {"pkBlueGray", 31},   {"pkGray40", 32},      {"pkDarkTeal", 33},
                          {"pkSeaGreen", 34},   {"pkDarkGreen", 35},   {"pkOliveGreen", 36},
                          {"pkBrown", 37},      {"pkPlum", 38},        {"pkIndigo", 39},
                          {"pkGray80", 40}}},
    };
    return all;
}

} // namespace Peakora
