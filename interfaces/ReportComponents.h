#pragma once
// The contract between the report programs (designer and engine) and component servers:
// the interfaces of the shared type library PLUGFACELib ("Plugface.tlb"), custom
// interfaces derived from IUnknown, their own methods in the slot order given, each
// answering an HRESULT.
//
// Ownership (the standard rules): strings, VARIANTs and interface pointers returned
// through out parameters belong to the caller, which frees, clears or releases them;
// VARIANTs passed in stay the caller's. The toolbar bitmap handle belongs to the caller.
// Handles that the original contract passed as 32-bit numbers (the toolbar bitmap, the
// main window) are pointer-sized here (uintptr_t).
//
// Shapes of list VARIANTs: a text array is VT_ARRAY | VT_BSTR over a one-dimensional
// SAFEARRAY, an integer array VT_ARRAY | VT_I4, read from index 0 to the count - 1 whatever
// the lower bound. Table headers: titles and alignments (0 left, 1 centre, 2 right; missing
// entries left). Table rows: cell texts, text colours (missing: 0) and background colours
// (missing: 0xFFFFFF, no background). Selected items: three text arrays of equal length,
// all VT_EMPTY for none. Table columns: the shown column ids in order, VT_EMPTY for none.
// Printer descriptions: VT_ARRAY | VT_UI1 holding a DEVNAMES or DEVMODE block.

#include "platform/com/Bstr.h"
#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"
#include "platform/picture/Picture.h"

#include <cstdint>

namespace plugface {

using platform::com::BSTR;
using platform::com::GUID;
using platform::com::HRESULT;
using platform::com::IUnknown;
using platform::com::MakeGuid;
using platform::com::VARIANT;
using platform::picture::IPicture;

inline constexpr GUID LIBID_PLUGFACELib = MakeGuid("D01700FB-7D8D-11D4-A0DA-00E0292AF249");

// The kind of a component and the main interface its object offers.
enum tagRCICOMPOTYPE : int32_t {
    RCI_GRAPHIC = 0,   // IGraphicComponent
    RCI_TABLE = 1,     // ITableComponent
    RCI_MULTILINE = 2, // IMultiLineComponent
    RCI_SINGLE = 3,    // ISingleComponent
    RCI_ITERATOR = 4,  // IIterator
};

// The type of a setting offered through IProperties, with the VARIANT type of its value.
enum tagRCIPROPTYPE : int32_t {
    RCI_PROP_TEXT = 0, // VT_BSTR; a choice is "a|b|c|", its first entry the current value
    RCI_PROP_INT = 1,  // VT_I4
    RCI_PROP_REAL = 2, // VT_R8
    RCI_PROP_BOOL = 3, // VT_BOOL
};

// The server object: its components, toolbar, menu entries and the print-run bracket.
struct IComponentDll : IUnknown {
    static constexpr GUID kIid = MakeGuid("FD97567B-7E4C-11D4-A0DA-00E0292AF249");
    using BaseInterface = IUnknown;
    virtual HRESULT GetNumComponents(int32_t* count) = 0;
    // progId: a ProgID, or a CLSID in braces.
    virtual HRESULT GetComponent(int32_t index, tagRCICOMPOTYPE* type, BSTR* progId,
                                 BSTR* name) = 0;
    // A strip of 16 x 15 button images, one per component (a platform::gdi HBITMAP).
    virtual HRESULT GetToolbarBitmap(uintptr_t* bitmap) = 0;
    virtual HRESULT InitPrinting(VARIANT appData, VARIANT devNames, VARIANT devMode) = 0;
    virtual HRESULT FinishPrinting() = 0;
    virtual HRESULT GetNumMenuEntries(int32_t* count) = 0;
    virtual HRESULT GetMenuEntry(int32_t index, uint32_t* id, BSTR* text) = 0;
    virtual HRESULT ProcessMenuCommand(uintptr_t window, uint32_t id) = 0;
};

struct IProperties : IUnknown {
    static constexpr GUID kIid = MakeGuid("FD97567D-7E4C-11D4-A0DA-00E0292AF249");
    using BaseInterface = IUnknown;
    virtual HRESULT PPGetNumProperties(int32_t* count) = 0;
    virtual HRESULT PPGetProperty(int32_t index, int32_t* id, tagRCIPROPTYPE* type, BSTR* name,
                                  VARIANT* value) = 0;
    virtual HRESULT PPSetProperty(int32_t id, VARIANT value) = 0;
};

struct IGraphicComponent : IUnknown {
    static constexpr GUID kIid = MakeGuid("D0170109-7D8D-11D4-A0DA-00E0292AF249");
    using BaseInterface = IUnknown;
    // A picture for a rectangle of width x height layout units.
    virtual HRESULT GCGetGraphic(int32_t width, int32_t height, IPicture** picture) = 0;
};

struct ITableComponent : IUnknown {
    static constexpr GUID kIid = MakeGuid("E152D2F1-AA52-11D4-A0EB-00E0292AF249");
    using BaseInterface = IUnknown;
    virtual HRESULT TCGetTableHeader(VARIANT* titles, VARIANT* alignments) = 0;
    virtual HRESULT TCGetNumRows(int32_t* count) = 0;
    virtual HRESULT TCGetRow(int32_t row, VARIANT* texts, VARIANT* textColours,
                             VARIANT* backColours) = 0;
};

struct IMultiLineComponent : IUnknown {
    static constexpr GUID kIid = MakeGuid("E152D2F3-AA52-11D4-A0EB-00E0292AF249");
    using BaseInterface = IUnknown;
    virtual HRESULT MLGetText(BSTR* text) = 0;
};

struct ISingleComponent : IUnknown {
    static constexpr GUID kIid = MakeGuid("E152D2F5-AA52-11D4-A0EB-00E0292AF249");
    using BaseInterface = IUnknown;
    virtual HRESULT SCGetText(BSTR* text) = 0;
};

struct ISelectionProperty : IUnknown {
    static constexpr GUID kIid = MakeGuid("E152D2F7-AA52-11D4-A0EB-00E0292AF249");
    using BaseInterface = IUnknown;
    virtual HRESULT SPGetNumItems(int32_t* count) = 0;
    virtual HRESULT SPGetItem(int32_t index, BSTR* text1, BSTR* text2, BSTR* text3) = 0;
    virtual HRESULT SPSetItems(VARIANT texts1, VARIANT texts2, VARIANT texts3) = 0;
    virtual HRESULT SPAllowMultiSelection(char* allow) = 0;
    virtual HRESULT SPGetSelectionPropertyName(BSTR* name) = 0;
    virtual HRESULT SPShowNameValue(char* show) = 0;
    virtual HRESULT SPSetNameValue(char choice) = 0;
};

struct ITableProperty : IUnknown {
    static constexpr GUID kIid = MakeGuid("E152D2F9-AA52-11D4-A0EB-00E0292AF249");
    using BaseInterface = IUnknown;
    virtual HRESULT TPGetNumColumns(int32_t* count) = 0;
    virtual HRESULT TPGetColumnHeader(int32_t index, int32_t* columnId, BSTR* title) = 0;
    virtual HRESULT TPSetColumnHeader(VARIANT columnIds) = 0;
    // A display name of the column choice; the framework does not call it.
    virtual HRESULT TPGetTablePropertyName(BSTR* name) = 0;
};

struct IIterator : IUnknown {
    static constexpr GUID kIid = MakeGuid("E152D2FB-AA52-11D4-A0EB-00E0292AF249");
    using BaseInterface = IUnknown;
    // Whether the iterator now stands on an item (non-zero: yes).
    virtual HRESULT ITFirst(char* positioned) = 0;
    virtual HRESULT ITNext(char* positioned) = 0;
};

// The coclasses the library declares beside each interface (declarations only; nothing
// creates them): the interface id plus one in the first field.
inline constexpr GUID CLSID_ComponentDll = MakeGuid("FD97567C-7E4C-11D4-A0DA-00E0292AF249");
inline constexpr GUID CLSID_Properties = MakeGuid("FD97567E-7E4C-11D4-A0DA-00E0292AF249");
inline constexpr GUID CLSID_GraphicComponent = MakeGuid("D017010A-7D8D-11D4-A0DA-00E0292AF249");
inline constexpr GUID CLSID_TableComponent = MakeGuid("E152D2F2-AA52-11D4-A0EB-00E0292AF249");
inline constexpr GUID CLSID_MultiLineComponent = MakeGuid("E152D2F4-AA52-11D4-A0EB-00E0292AF249");
inline constexpr GUID CLSID_SingleComponent = MakeGuid("E152D2F6-AA52-11D4-A0EB-00E0292AF249");
inline constexpr GUID CLSID_SelectionProperty = MakeGuid("E152D2F8-AA52-11D4-A0EB-00E0292AF249");
inline constexpr GUID CLSID_TableProperty = MakeGuid("E152D2FA-AA52-11D4-A0EB-00E0292AF249");
inline constexpr GUID CLSID_Iterator = MakeGuid("E152D2FC-AA52-11D4-A0EB-00E0292AF249");

} // namespace plugface
