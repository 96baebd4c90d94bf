/*
 * Lets automation clients load report layouts and print or preview them. The dispatch tables
 * unpack a client's arguments, call the matching C++ method and hand its HRESULT back as a value,
 * while the dispatch call itself returns S_OK. An application object loads a layout through the
 * host and gives out the document object that stands for it; print and preview then share one
 * routine that refuses nested runs, checks the printer blocks and turns exceptions into a stored
 * text. The objects share the host pointer, the live count and the map from layout to object. The
 * host must be set first, or loading and rendering fail.
 */
#include "reporting/Renderwell/RenderwellServer.h"

#include "platform/crt/Format.h"
#include "reporting/Renderwell/MessagePolicy.h"
#include "reporting/Renderwell/RenderwellView.h"
#include "reporting/Renderwell/ReportException.h"

#include <map>

namespace VEXA::RENDERWELL {

using namespace platform::com;

namespace {

// Borrowed, not owned: nothing here deletes it. It is null until SetRenderwellHost is called, so
// each use tests it or runs behind a test.
IRenderwellHost* g_host = nullptr;
long g_liveObjects = 0; // the program's one thread only
std::function<void()> g_lastObjectGone;

// The document objects alive, by their layout, so that a layout opened again is handed
// out as the same object.
std::map<const CRenderwellDoc*, CRenderwellDocObject*>& LiveDocuments() {
    // The map holds plain pointers without a reference; a counted one would keep each document
    // object alive for good. The object's constructor adds its entry and its destructor removes
    // it.
    static std::map<const CRenderwellDoc*, CRenderwellDocObject*> live;
    return live;
}

Variant Scode(HRESULT hr) {
    Variant v;
    v.vt = VT_ERROR;
    v.scode = hr;
    return v;
}

// Writes a text into an out parameter, whichever form of reference the caller sent.
bool PutText(VARIANT& out, const std::string& text) {
    if (out.vt == (VT_BYREF | VT_BSTR) && out.pbstrVal) {
        // The caller's variable owns its old string, so that is freed before the pointer is
        // overwritten; otherwise it would leak.
        SysFreeString(*out.pbstrVal);
        *out.pbstrVal = SysAllocStringUtf8(text);
        return true;
    }
    if (out.vt == (VT_BYREF | VT_VARIANT) && out.pvarVal) {
        Variant(text).Detach(out.pvarVal);
        return true;
    }
    return false;
}

// The location of an IDispatch out parameter, null when the caller sent none.
struct DispatchOut {
    VARIANT* arg = nullptr;
    bool Valid() const {
        return arg && ((arg->vt == (VT_BYREF | VT_DISPATCH) && arg->ppdispVal) ||
                       (arg->vt == (VT_BYREF | VT_VARIANT) && arg->pvarVal));
    }
    // Valid() must have returned true, as the pointers are used unchecked here. In the VT_DISPATCH
    // form the client's old object is released and the new one gets a reference for the client, so
    // whoever calls Set still has to release its own. That reference also keeps the object alive
    // if old and new are the same.
    void Set(IDispatch* object) {
        if (arg->vt == (VT_BYREF | VT_DISPATCH)) {
            if (*arg->ppdispVal)
                (*arg->ppdispVal)->Release();
            *arg->ppdispVal = object;
            if (object)
                object->AddRef();
        } else {
            Variant(object).Detach(arg->pvarVal);
        }
    }
};

// Follows one level of reference. The result may alias the client's own variant, so it must not be
// kept beyond the call.
const VARIANT& Deref(const VARIANT& v) {
    return (v.vt == (VT_BYREF | VT_VARIANT) && v.pvarVal) ? *v.pvarVal : v;
}

} // namespace

void SetRenderwellHost(IRenderwellHost* host) {
    g_host = host;
}

long LiveEngineObjects() {
    return g_liveObjects;
}

void SetLastEngineObjectCallback(std::function<void()> callback) {
    g_lastObjectGone = std::move(callback);
}

CEngineObjectLock::CEngineObjectLock() {
    ++g_liveObjects;
}

CEngineObjectLock::~CEngineObjectLock() {
    // The lock is a member declared before m_doc in the document object, so it is destroyed after
    // it: by the time the callback runs, the layout has been closed and let go. The callback runs
    // each time the count falls back to zero, not just once.
    if (--g_liveObjects == 0 && g_lastObjectGone)
        g_lastObjectGone();
}

bool CopyByteArray(const VARIANT& given, std::vector<uint8_t>& bytes, std::string& error) {
    // Cleared first, so that the early returns for a missing value or an empty array leave no
    // bytes from an earlier use.
    bytes.clear();
    const VARIANT& value = Deref(given);
    // An optional argument the client left out arrives as VT_ERROR with DISP_E_PARAMNOTFOUND, so
    // it counts as no value, not as a wrong type.
    if (value.vt == VT_EMPTY || value.vt == VT_NULL ||
        (value.vt == VT_ERROR && value.scode == DISP_E_PARAMNOTFOUND))
        return true;
    SAFEARRAY* array = nullptr;
    if (value.vt == (VT_ARRAY | VT_UI1))
        array = value.parray;
    else if (value.vt == (VT_BYREF | VT_ARRAY | VT_UI1) && value.pparray)
        array = *value.pparray;
    else {
        error = RenderwellStrings().Load(141);
        return false;
    }
    if (!array)
        return true;
    // The element size is checked besides the type tag because the copy below takes one element as
    // one byte.
    if (SafeArrayGetDim(array) != 1 || SafeArrayGetElemsize(array) != 1) {
        error = RenderwellStrings().Load(141);
        return false;
    }
    int32_t lower = 0, upper = -1;
    if (FAILED(SafeArrayGetLBound(array, 1, &lower)) ||
        FAILED(SafeArrayGetUBound(array, 1, &upper))) {
        error = RenderwellStrings().Load(141);
        return false;
    }
    // Both bounds are inclusive, hence the + 1: bounds 0 and 219 give 220 bytes, and 0 and -1 give
    // 0, an empty array. The sum is done in 64 bits because bounds from -2147483648 to 2147483647
    // give 4294967296, which would overflow 32.
    const int64_t count = static_cast<int64_t>(upper) - lower + 1;
    if (count <= 0)
        return true;
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(array, &data))) {
        error = RenderwellStrings().Load(141);
        return false;
    }
    const auto* begin = static_cast<const uint8_t*>(data);
    bytes.assign(begin, begin + count);
    SafeArrayUnaccessData(array);
    return true;
}

bool ReadPrinterBlocks(const VARIANT& devMode, const VARIANT& devNames, PrinterBlocks& blocks,
                       std::string& error) {
    std::string why;
    // Both blocks are copied before either is parsed, so a wrong type in the second is reported
    // ahead of bad contents in the first.
    if (!CopyByteArray(devMode, blocks.devMode, error) ||
        !CopyByteArray(devNames, blocks.devNames, error))
        return false;
    // An empty block is not parsed: its structure keeps its defaults and HasMode() stays false,
    // which tells the printer setup that none was given.
    if (blocks.HasMode() && !platform::gdi::ParseDevMode(
                                blocks.devMode.data(), blocks.devMode.size(), blocks.mode, &why)) {
        error = platform::crt::Format(RenderwellStrings().Load(142), "DEVMODE", why);
        return false;
    }
    if (blocks.HasNames() &&
        !platform::gdi::ParseDevNames(blocks.devNames.data(), blocks.devNames.size(), blocks.names,
                                      &why)) {
        error = platform::crt::Format(RenderwellStrings().Load(142), "DEVNAMES", why);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- application

const DispatchTable<CApplication>& CApplication::Table() {
    static const DispatchTable<CApplication> t{
        {1,
         "GetLastErrorInformation",
         MemberKind::Method,
         {{"ErrorText", VT_BYREF | VT_BSTR}},
         [](CApplication& self, DispArgs& a, Variant& r) {
             PutText(a[0], self.m_lastError);
             r = Variant(true);
             return S_OK;
         }},
        {2,
         "LoadLayout",
         MemberKind::Method,
         {{"szFileName", VT_BSTR},
          {"szApplicationName", VT_BSTR},
          {"pDispatch", VT_BYREF | VT_DISPATCH, true}},
         [](CApplication& self, DispArgs& a, Variant& r) {
             DispatchOut out{&a[2]};
             // Tested before loading, so that no layout is opened that could not be handed out.
             if (!out.Valid()) {
                 self.m_lastError = RenderwellStrings().Load(137);
                 r = Scode(E_POINTER);
                 return S_OK;
             }
             IDispatch* document = nullptr;
             const HRESULT hr = self.LoadLayout(a.Utf8(0), a.Utf8(1), &document);
             // After a failure document is still null and is stored as such, so the client keeps
             // no stale pointer. After a success the reference LoadLayout added is dropped next.
             out.Set(document);
             if (document)
                 document->Release();
             r = Scode(hr);
             return S_OK;
         }},
    };
    return t;
}

void* CApplication::FindInterface(const IID& iid) {
    // The methods are reached through the dispatch table, so the class's own interface id is
    // answered with the plain IDispatch pointer.
    if (iid == IID_IRenderwellApplication)
        return static_cast<IDispatch*>(this);
    return ComObject::FindInterface(iid);
}

HRESULT CApplication::LoadLayout(const std::string& file, const std::string& application,
                                 IDispatch** document) {
    if (!document) {
        m_lastError = RenderwellStrings().Load(137);
        return E_POINTER;
    }
    *document = nullptr;
    // Asked while a run waits for its client: the run's document must stay as it is.
    if (ReportRunInProgress()) {
        m_lastError = RenderwellStrings().Load(144);
        return E_FAIL;
    }
    m_lastError.clear();
    if (!g_host) {
        m_lastError = RenderwellStrings().Load(138);
        return E_FAIL;
    }
    try {
        COpenLayouts::Result loaded = g_host->Layouts().LoadLayout(file, application);
        // Copied before the result is examined, so a text that accompanies a loaded document is
        // kept too.
        m_lastError = loaded.errorText;
        // A success code without a document becomes E_FAIL, so the client is not told of success
        // while holding null.
        if (!loaded.document)
            return FAILED(loaded.hr) ? loaded.hr : E_FAIL;
        // The smart pointer gives up its reference at the end of this block; the AddRef below
        // gives the caller one of its own.
        ComPtr<CRenderwellDocObject> object = CRenderwellDocObject::For(loaded.document);
        *document = static_cast<IDispatch*>(object.Get());
        (*document)->AddRef();
        return loaded.hr;
    } catch (...) {
        m_lastError = CurrentExceptionText();
        return E_FAIL;
    }
}

// ---------------------------------------------------------------- document

CRenderwellDocObject::CRenderwellDocObject()
    : CRenderwellDocObject(std::make_shared<CRenderwellDoc>()) {}

CRenderwellDocObject::CRenderwellDocObject(std::shared_ptr<CRenderwellDoc> doc)
    : m_doc(std::move(doc)) {
    // The default constructor delegates here, so an empty layout made directly by a client is
    // registered as well.
    LiveDocuments()[m_doc.get()] = this;
}

CRenderwellDocObject::~CRenderwellDocObject() {
    // Removed before the layout is closed, so that a lookup during the close cannot find an object
    // already being destroyed. m_doc still holds the layout here, so its address cannot yet belong
    // to another.
    LiveDocuments().erase(m_doc.get());
    // Its last client let it go: the layout is closed.
    if (g_host)
        g_host->Layouts().Close(m_doc);
}

ComPtr<CRenderwellDocObject> CRenderwellDocObject::For(std::shared_ptr<CRenderwellDoc> doc) {
    // The lookup goes by the layout's address. Two objects for one layout would break the closing
    // rule: the first to go would close the layout under the other.
    if (auto it = LiveDocuments().find(doc.get()); it != LiveDocuments().end())
        return ComPtr<CRenderwellDocObject>(it->second);
    return MakeObject<CRenderwellDocObject>(std::move(doc));
}

const DispatchTable<CRenderwellDocObject>& CRenderwellDocObject::Table() {
    static const DispatchTable<CRenderwellDocObject> t{
        {1,
         "Test",
         MemberKind::Method,
         {},
         [](CRenderwellDocObject&, DispArgs&, Variant& r) {
             if (g_host)
                 g_host->MessageBox("Test reached", 0);
             r = Scode(S_OK);
             return S_OK;
         }},
        {2,
         "Print",
         MemberKind::Method,
         {{"varAppData", VT_VARIANT},
          {"varDevMode", VT_VARIANT},
          {"varDevNames", VT_VARIANT},
          {"nFrom", VT_I2},
          {"nTo", VT_I2}},
         [](CRenderwellDocObject& self, DispArgs& a, Variant& r) {
             r = Scode(self.Print(a[0], a[1], a[2], a.I2(3), a.I2(4)));
             return S_OK;
         }},
        {3,
         "Preview",
         MemberKind::Method,
         {{"varAppData", VT_VARIANT}, {"varDevMode", VT_VARIANT}, {"varDevNames", VT_VARIANT}},
         [](CRenderwellDocObject& self, DispArgs& a, Variant& r) {
             r = Scode(self.Preview(a[0], a[1], a[2]));
             return S_OK;
         }},
        {4,
         "GetLastErrorInformation",
         MemberKind::Method,
         {{"ErrorText", VT_BYREF | VT_BSTR}},
         [](CRenderwellDocObject& self, DispArgs& a, Variant& r) {
             PutText(a[0], self.m_doc->m_lastError);
             r = Variant(true);
             return S_OK;
         }},
    };
    return t;
}

void* CRenderwellDocObject::FindInterface(const IID& iid) {
    if (iid == IID_IRenderwell)
        return static_cast<IDispatch*>(this);
    return ComObject::FindInterface(iid);
}

// Common frame of Print and Preview. The operation name serves the log; render is called once the
// printer blocks are parsed and the host is known to exist, so it may use g_host untested.
HRESULT CRenderwellDocObject::Run(const char* operation, const VARIANT& devMode,
                                  const VARIANT& devNames,
                                  const std::function<void(const PrinterBlocks&)>& render) {
    // A nested request while a run waits in a component call is refused before it
    // touches anything of that run.
    if (ReportRunInProgress()) {
        m_doc->m_lastError = RenderwellStrings().Load(144);
        if (g_host)
            g_host->Log(kCodePrintFailed, 2, operation, m_doc->m_lastError);
        return E_FAIL;
    }
    m_doc->m_lastError.clear();
    // The client's own object keeps this one alive while a renderer calls back out.
    ComPtr<CRenderwellDocObject> self(this);
    try {
        PrinterBlocks printer;
        std::string refused;
        // A refusal is thrown instead of returned, so it takes the same way out as a failed
        // rendering: text stored, entry logged, E_FAIL.
        if (!ReadPrinterBlocks(devMode, devNames, printer, refused))
            REPORT_THROW(refused);
        if (!g_host)
            REPORT_THROW(RenderwellStrings().Load(138));
        render(printer);
        return S_OK;
    } catch (...) {
        m_doc->m_lastError = CurrentExceptionText();
    }
    // Tested again because a missing host is itself one of the failures that end here.
    if (g_host)
        g_host->Log(kCodePrintFailed, 2, operation, m_doc->m_lastError);
    return E_FAIL;
}

HRESULT CRenderwellDocObject::Print(const VARIANT& appData, const VARIANT& devMode,
                                    const VARIANT& devNames, int16_t from, int16_t to) {
    return Run("Print", devMode, devNames, [&](const PrinterBlocks& printer) {
        // Capturing by reference works because Run calls this before it returns. The application
        // data is unwrapped, so the host gets the value and not a reference to it.
        g_host->PrintReport(*m_doc, Deref(appData), printer, from, to);
    });
}

HRESULT CRenderwellDocObject::Preview(const VARIANT& appData, const VARIANT& devMode,
                                      const VARIANT& devNames) {
    return Run("Preview", devMode, devNames, [&](const PrinterBlocks& printer) {
        // The host gets the layout by reference; the pointer to itself that Run holds keeps this
        // object, and with it m_doc, alive during the call.
        g_host->PreviewReport(*m_doc, Deref(appData), printer);
    });
}

} // namespace VEXA::RENDERWELL
