#pragma once
// The engine's automation classes, as clients reach them over the object bus.
//
// "Vexa.Renderwell.Application" (IRenderwellApplication):
//   1 GetLastErrorInformation(out BSTR) -> BOOL, always TRUE: the object's last error text
//   2 LoadLayout(file, application name, out IDispatch) -> SCODE S_OK, S_FALSE, E_FAIL or
//     E_POINTER: the document of a layout designed for that application
// "Vexa.Renderwell.Document" (IRenderwell), one object per open layout:
//   1 Test() -> 0 after the box "Test reached"
//   2 Print(appData, devMode, devNames, from, to) -> SCODE
//   3 Preview(appData, devMode, devNames) -> SCODE
//   4 GetLastErrorInformation(out BSTR) -> BOOL, always TRUE: the document's last error text
// SCODE results travel as VT_ERROR values; a failure is never a dispatch exception, the
// text of why is read with GetLastErrorInformation.
//
// The printer blocks come from another program: each must be a one-dimensional byte array
// (VT_ARRAY | VT_UI1, or a reference to one), read within its bounds and parsed with the
// drawing layer's length checks; anything else, or a block too short for what it claims,
// is refused with a text before anything is rendered. An empty array, or no value, leaves
// that part of the printer at the kit's defaults.
//
// Every application object and every document object keeps the program alive; the
// document's object is the document: when the last client lets it go, the layout is closed.

#include "platform/com/Dispatch.h"
#include "platform/gdi/PrinterSetup.h"
#include "reporting/Renderwell/EngineLayouts.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace VEXA::RENDERWELL {

using platform::com::CLSID;
using platform::com::GUID;
using platform::com::IID;
using platform::com::MakeGuid;

inline constexpr GUID LIBID_Renderwell = MakeGuid("1586E258-C145-11D4-A0F5-00E0292AF249");
inline constexpr CLSID CLSID_RenderwellApp = MakeGuid("1586E279-C145-11D4-A0F5-00E0292AF249");
inline constexpr IID IID_IRenderwellApplication = MakeGuid("1586E278-C145-11D4-A0F5-00E0292AF249");
inline constexpr CLSID CLSID_Renderwell = MakeGuid("1586E257-C145-11D4-A0F5-00E0292AF249");
inline constexpr IID IID_IRenderwell = MakeGuid("1586E259-C145-11D4-A0F5-00E0292AF249");
inline constexpr const char* kApplicationProgId = "Vexa.Renderwell.Application";
inline constexpr const char* kDocumentProgId = "Vexa.Renderwell.Document";
inline constexpr const char* kDocumentTypeName = "Report Document";

// The printer of a run as the client described it.
struct PrinterBlocks {
    std::vector<uint8_t> devMode, devNames; // the bytes as received (empty: none)
    platform::gdi::DEVMODE mode;
    platform::gdi::DEVNAMES names;
    bool HasMode() const { return !devMode.empty(); }
    bool HasNames() const { return !devNames.empty(); }
};

// Copies a printer block out of a client's value: false, with the reason, for anything but
// a one-dimensional byte array (or no value at all, which gives no bytes).
bool CopyByteArray(const platform::com::VARIANT& value, std::vector<uint8_t>& bytes,
                   std::string& error);
// Both blocks copied and parsed; false with the text for the client when one is refused.
bool ReadPrinterBlocks(const platform::com::VARIANT& devMode,
                       const platform::com::VARIANT& devNames, PrinterBlocks& blocks,
                       std::string& error);

// What the automation objects need of the program around them.
class IRenderwellHost {
public:
    virtual ~IRenderwellHost() = default;
    virtual COpenLayouts& Layouts() = 0;
    // The message-box policy.
    virtual int MessageBox(const std::string& text, uint32_t type) = 0;
    // An error-manager entry with two inserts (nothing without an error manager).
    virtual void Log(uint32_t code, int32_t severity, const std::string& first,
                     const std::string& second) = 0;
    // Renders the document; failures are thrown.
    virtual void PrintReport(CRenderwellDoc& doc, const platform::com::VARIANT& appData,
                             const PrinterBlocks& printer, int16_t from, int16_t to) = 0;
    virtual void PreviewReport(CRenderwellDoc& doc, const platform::com::VARIANT& appData,
                               const PrinterBlocks& printer) = 0;
};

// The host the objects of this process use (set once by the program, or by a test).
void SetRenderwellHost(IRenderwellHost* host);

// The application lock: every application and document object holds it. The component
// servers' own objects, which the program keeps until it ends, do not count.
long LiveEngineObjects();
// Called when the last engine object is gone.
void SetLastEngineObjectCallback(std::function<void()> callback);

class CEngineObjectLock {
public:
    CEngineObjectLock();
    ~CEngineObjectLock();
    CEngineObjectLock(const CEngineObjectLock&) = delete;
    CEngineObjectLock& operator=(const CEngineObjectLock&) = delete;
};

class CApplication final
    : public platform::com::ComObject<platform::com::DispatchImpl<CApplication>> {
public:
    static const platform::com::DispatchTable<CApplication>& Table();
    platform::com::HRESULT LoadLayout(const std::string& file, const std::string& application,
                                      platform::com::IDispatch** document);
    std::string m_lastError;

protected:
    void* FindInterface(const IID& iid) override;

private:
    CEngineObjectLock m_lock;
};

// The automation side of one open layout.
class CRenderwellDocObject final
    : public platform::com::ComObject<platform::com::DispatchImpl<CRenderwellDocObject>> {
public:
    // A document made by a client directly: an empty layout.
    CRenderwellDocObject();
    explicit CRenderwellDocObject(std::shared_ptr<CRenderwellDoc> doc);
    ~CRenderwellDocObject() override;
    static const platform::com::DispatchTable<CRenderwellDocObject>& Table();
    // The object of an open layout: the one that exists, else a new one.
    static platform::com::ComPtr<CRenderwellDocObject> For(std::shared_ptr<CRenderwellDoc> doc);

    platform::com::HRESULT Print(const platform::com::VARIANT& appData,
                                 const platform::com::VARIANT& devMode,
                                 const platform::com::VARIANT& devNames, int16_t from, int16_t to);
    platform::com::HRESULT Preview(const platform::com::VARIANT& appData,
                                   const platform::com::VARIANT& devMode,
                                   const platform::com::VARIANT& devNames);
    CRenderwellDoc& Document() { return *m_doc; }

protected:
    void* FindInterface(const IID& iid) override;

private:
    platform::com::HRESULT Run(const char* operation, const platform::com::VARIANT& devMode,
                               const platform::com::VARIANT& devNames,
                               const std::function<void(const PrinterBlocks&)>& render);
    CEngineObjectLock m_lock;
    std::shared_ptr<CRenderwellDoc> m_doc;
};

} // namespace VEXA::RENDERWELL
