#pragma once
// The component server object of the report components and the library's class table.
//
// The server lists nine components (graphic View, Spectrum, Legend; table Mass List;
// single File Info and Spectrum Parameter; table Spectrum Parameter Table; the Spectra and
// Analyses iterators) with their ProgIDs as registered, their names from the string table
// and one 16 x 15 toolbar image each, and brackets a print run: InitPrinting hands the
// printer to a fresh report-data server, FinishPrinting lets it go.
//
// Ten classes, apartment-threaded, with ProgIDs "Vexa.PKReportComponents.<coclass>.1"
// (stored in layouts, so they never change). Registration writes their class and ProgID
// keys under HKEY_CLASSES_ROOT and the type library's key; it does not enter the library
// in the report programs' list of component servers (an installation does that).

#include "interfaces/ReportComponents.h"

#include <array>
#include <string>

namespace VEXA::PKREPORT {

using platform::com::CLSID;
using platform::com::ComObject;
using platform::com::HRESULT;
using platform::com::REFIID;
using platform::com::VARIANT;

inline constexpr platform::com::GUID LIBID_PkReportComponents =
    platform::com::MakeGuid("2BC053EC-2776-4883-A638-BDBB5149C411");
inline constexpr const char* kTypeLibHelp = "Korvane Peakora ReportComponents 1.0 Type Library";
inline constexpr const char* kProgIdPrefix = "Vexa.PKReportComponents.";
// The display name the main program passes to the engine: the value that lists this
// server (by its ProgID) under the report programs' ComponentDLLs key.
inline constexpr const char* kServerDisplayName = "Peakora";
inline constexpr const char* kServerProgId = "Vexa.PKReportComponents.PKReportComponents.1";

// A class of the library; make is null for a class whose component is not in this build.
struct ClassEntry {
    const char* coclass;
    CLSID clsid;
    HRESULT (*make)(REFIID iid, void** object);
};
// In registration order: the server object first.
extern const std::array<ClassEntry, 10> kClasses;

struct ComponentRow {
    plugface::tagRCICOMPOTYPE type;
    const char* coclass;
    uint32_t nameId;
};
extern const std::array<ComponentRow, 9> kComponents;

std::string ProgIdOf(const ClassEntry& entry);            // versioned
std::string IndependentProgIdOf(const ClassEntry& entry); // without ".1"
std::string DescriptionOf(const ClassEntry& entry);

// The class entries and the type library's key for the library at libraryPath.
HRESULT RegisterReportComponents(const std::string& libraryPath);
HRESULT UnregisterReportComponents();

// The nine images side by side (144 x 15), light grey mapped to the button face colour;
// null when the bitmap cannot be made.
platform::gdi::HBITMAP MakeToolbarBitmap();

class CQVReportComponents final : public ComObject<plugface::IComponentDll> {
public:
    HRESULT GetNumComponents(int32_t* count) override;
    HRESULT GetComponent(int32_t index, plugface::tagRCICOMPOTYPE* type,
                         platform::com::BSTR* progId, platform::com::BSTR* name) override;
    HRESULT GetToolbarBitmap(uintptr_t* bitmap) override;
    HRESULT InitPrinting(VARIANT appData, VARIANT devNames, VARIANT devMode) override;
    HRESULT FinishPrinting() override;
    HRESULT GetNumMenuEntries(int32_t* count) override;
    HRESULT GetMenuEntry(int32_t index, uint32_t* id, platform::com::BSTR* text) override;
    HRESULT ProcessMenuCommand(uintptr_t window, uint32_t id) override;
};

} // namespace VEXA::PKREPORT
