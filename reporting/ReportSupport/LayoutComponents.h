#pragma once
// The report framework's layout components, kit symbols under their own class names:
// - server-backed components (CDLLComponent and its five kinds), whose content comes from
//   a component object; each holds its kind's main interface while the layout is open and
//   keeps the object's ProgID (65935) and the user's settings (65926-65928) as kit
//   properties;
// - the six built-in page components (page number, header, footer, page break, print date,
//   print time), which need no server.
// All are stored as the CODSymbolComponent record alone (class record schema 1,
// versionable), so a layout of them round-trips byte for byte.
//
// COM errors (a failed QueryInterface other than E_NOINTERFACE, a content call of a kind
// without its main interface) are raised as platform::com::ComError.

#include "interfaces/ReportComponents.h"
#include "platform/diagram/ODComponent.h"
#include "platform/gdi/DC.h"

#include <string>
#include <vector>

namespace VEXA::REPORT {

using platform::com::ComPtr;
using platform::com::IUnknown;
using platform::diagram::CODSymbolComponent;

// Symbol resources and kit type names of the five kinds.
inline constexpr uint32_t kGraphicSymbol = 133, kTableSymbol = 134, kSingleSymbol = 135,
                          kMultiLineSymbol = 137, kIteratorSymbol = 142;
// Symbol resources of the page components (header and footer share 146).
inline constexpr uint32_t kPageNumberSymbol = 143, kPageBandSymbol = 146, kPageBreakSymbol = 147,
                          kPrintTimeSymbol = 148, kPrintDateSymbol = 149;

class CDLLComponent : public CODSymbolComponent {
    DECLARE_SERIAL(CDLLComponent)
public:
    // Makes the symbol, stores the ProgID and links the optional interfaces the object
    // offers (a null object offers none); false when there is no such symbol.
    bool Create(uint32_t symbolId, const std::string& progId, IUnknown* object);
    // Connects a component (usually one just read) with a component object: the kind's
    // main interface first (false without it); then the settings, selection and column
    // properties get the new pointers, are added for interfaces the object offers and
    // removed for those it lacks. Stored values stay.
    virtual bool Bind(IUnknown* object);
    // Shows the display name in the symbol's text (the first child's, or the texts one
    // level inside it).
    void SetLabelText(const std::string& text);
    // Sends the stored settings, chosen items and shown columns, in that order.
    void SendStoredSettings();
    std::string GetProgId() const;
    // The kit asks before editing a component's text in place: never for these.
    int CanEditTextInPlace() const { return 1; }

protected:
    // The kind's main interface from the object (null object: released); false only when
    // the kind has no main interface then.
    virtual bool BindMain(IUnknown*) { return false; }
    bool CreateKind(uint32_t symbolId, const std::string& progId, IUnknown* object,
                    const char* typeName);
};

class CGraphicComponent : public CDLLComponent {
    DECLARE_SERIAL(CGraphicComponent)
public:
    bool Create(uint32_t symbolId, const std::string& progId, IUnknown* object);
    // A picture for the rectangle's size (the caller's reference), null when the call fails.
    plugface::IPicture* GetGraphic(const platform::gdi::CRect& rect);
    ComPtr<plugface::IGraphicComponent> m_main;

protected:
    bool BindMain(IUnknown* object) override;
};

class CTableComponent : public CDLLComponent {
    DECLARE_SERIAL(CTableComponent)
public:
    bool Create(uint32_t symbolId, const std::string& progId, IUnknown* object);
    bool GetTableHeader(std::vector<std::string>& titles, std::vector<uint32_t>& alignments);
    int GetNumRows();
    bool GetRow(int row, std::vector<std::string>& texts, std::vector<uint32_t>& textColours,
                std::vector<uint32_t>& backColours);
    ComPtr<plugface::ITableComponent> m_main;

protected:
    bool BindMain(IUnknown* object) override;
};

class CMultiLineComponent : public CDLLComponent {
    DECLARE_SERIAL(CMultiLineComponent)
public:
    bool Create(uint32_t symbolId, const std::string& progId, IUnknown* object);
    std::string GetText();
    ComPtr<plugface::IMultiLineComponent> m_main;

protected:
    bool BindMain(IUnknown* object) override;
};

class CSingleComponent : public CDLLComponent {
    DECLARE_SERIAL(CSingleComponent)
public:
    bool Create(uint32_t symbolId, const std::string& progId, IUnknown* object);
    std::string GetText();
    ComPtr<plugface::ISingleComponent> m_main;

protected:
    bool BindMain(IUnknown* object) override;
};

class CIteratorComponent : public CDLLComponent {
    DECLARE_SERIAL(CIteratorComponent)
public:
    bool Create(uint32_t symbolId, const std::string& progId, IUnknown* object);
    bool First();
    bool Next();
    ComPtr<plugface::IIterator> m_main;

protected:
    bool BindMain(IUnknown* object) override;
};

// The view's magnification in percent, horizontal and vertical.
struct Magnification {
    int horizontal = 100, vertical = 100;
};

// Page number, print date and print time: a text symbol with the font (kit default) and
// alignments 0.
class CPNoComponent : public CODSymbolComponent {
    DECLARE_SERIAL(CPNoComponent)
public:
    bool Create(uint32_t symbolId);
};
class CPrintDateComponent : public CODSymbolComponent {
    DECLARE_SERIAL(CPrintDateComponent)
public:
    bool Create(uint32_t symbolId);
};
class CPrintTimeComponent : public CODSymbolComponent {
    DECLARE_SERIAL(CPrintTimeComponent)
public:
    bool Create(uint32_t symbolId);
};

// Page header, page footer and page break: a symbol with a band label ("Page Header",
// "Page Footer", "Page Break") in Arial 10 pt scaled by the vertical magnification, fitted
// to its text on the view's context.
class CPageHeaderComponent : public CODSymbolComponent {
    DECLARE_SERIAL(CPageHeaderComponent)
public:
    bool Create(uint32_t symbolId, Magnification magnification, platform::gdi::CDC* dc);
};
class CPageFooterComponent : public CODSymbolComponent {
    DECLARE_SERIAL(CPageFooterComponent)
public:
    bool Create(uint32_t symbolId, Magnification magnification, platform::gdi::CDC* dc);
};
class CPageBreakComponent : public CODSymbolComponent {
    DECLARE_SERIAL(CPageBreakComponent)
public:
    bool Create(uint32_t symbolId, Magnification magnification, platform::gdi::CDC* dc);
};

} // namespace VEXA::REPORT
