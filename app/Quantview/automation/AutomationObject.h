#pragma once
// The common layer of the main program's automation classes: the base every class
// derives from (reference count, module lock, the three interfaces it answers, error
// reporting), the dispatch table built from an interface's member table, the member
// wrapper every traced member runs through, the single application object's class
// factory, and the module's object map with its registry scripts.
//
// A class looks like this:
//
//     class CSIThing : public CAutomationObject<CSIThing, Peakora::Thing> {
//     public:
//         static const CAutomationTable<CSIThing>& Table();   // from its description
//     private:
//         HRESULT E_get_Name(BSTR* pVal);                      // the workers
//     };
//
// Only the main thread calls into the object tree (the bus layer serves calls there), so
// the classes take no locks; reference counts are atomic all the same.

#include "interfaces/Faultkeeper.h"
#include "interfaces/PeakoraAutomation.h"

#include "platform/com/Activation.h"
#include "platform/com/Dispatch.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/Unknown.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace VEXA::PEAKORA {

using platform::com::HRESULT;

// ---------------------------------------------------------------- error texts

// The string resources of the automation errors.
enum EAutomationText : uint32_t {
    IDS_AUTO_OBJECT_DELETED = 4549,
    IDS_AUTO_INVALID_INDEX = 4550,
    IDS_AUTO_OPEN_FILE_FAILED = 4551,
    IDS_AUTO_CREATE_OBJECT_FAILED = 4552,
    IDS_AUTO_METHOD_NOT_EXIST = 4553,
    IDS_AUTO_UNKNOWN_ERROR = 4554,
    IDS_AUTO_INVALID_PARAMETER = 4555,
    IDS_AUTO_TYPE_NOT_SUPPORTED = 4556,
    IDS_AUTO_INVALID_VALUE = 4557,
    IDS_AUTO_INVALID_OBJECT = 4558,
    IDS_AUTO_ITEM_NOT_FOUND = 4559,
    IDS_AUTO_LAYOUT_NOT_EXIST = 4561,
    IDS_AUTO_CANCELED_BY_USER = 4562,
    IDS_AUTO_NESTED_RUNSCRIPT = 4563,
    IDS_AUTO_NO_MOLBENCH_METHOD = 4568,
    IDS_AUTO_NO_ANALYSIS_LOADED = 4569,
    IDS_AUTO_INVALID_TITLE_LENGTH = 4570,
    IDS_AUTO_INVALID_ANALYSIS = 4575,
    IDS_AUTO_INVALID_MASS_CONTROL_FILE = 4576,
    IDS_AUTO_NO_STANDARD_DEVIATION = 4577,
    IDS_AUTO_CALIBRATION_INVALID = 4578,
    IDS_AUTO_CALIBRATION_WRONG_TYPE = 4579,
    IDS_AUTO_INVALID_SPECTRUM_TYPE = 4594,
    IDS_AUTO_NO_CALIBRATION_STORED = 4596,
};

// The trace line's message code: "Incoming automation call: '%1'".
inline constexpr int32_t kIncomingAutomationCall = 0x48200013;

// The text of a string resource of the main program.
std::string AutomationText(uint32_t id);

// One argument of a formatted error text.
using FormatArgument = std::variant<long long, std::string>;
// Formats a printf-style text of the program's own resources with the arguments, safely:
// only %d, %ld, %i, %u and %s (also with flags such as "% s") take an argument, each
// of its own kind (a number for the integer forms, a text for %s; a mismatch prints the
// argument as it is); "%%" is a per-cent sign; anything else and a directive without an
// argument stay as written. What an argument brings is never read as a directive.
std::string FormatAutomationText(std::string_view format,
                                 const std::vector<FormatArgument>& arguments);

// ---------------------------------------------------------------- the call trace

// What the wrapper needs of the program: the application object's error-manager
// connection (null without one) and its automation-logging flag (the `Logging` property).
Faultkeeper::IFaultkeeperPtr AutomationFaultkeeper();
bool AutomationLogging();
void SetAutomationLogging(bool logging);

// ---------------------------------------------------------------- the member wrapper

namespace detail {
// Steps 2 and 5 of the wrapper, out of line: writes the trace line (an error-manager
// failure is swallowed: the call goes on), and turns an escaping exception into
// DISP_E_EXCEPTION with its text, reported for the class and interface.
void TraceAutomationCall(const char* trace);
HRESULT AutomationExceptionResult(std::exception_ptr error, const char* trace,
                                  const platform::com::CLSID& clsid, const platform::com::IID& iid);
// Switches the exception pop-ups off for a call and restores them after.
class CallDialogScope {
public:
    CallDialogScope();
    ~CallDialogScope();
    CallDialogScope(const CallDialogScope&) = delete;
    CallDialogScope& operator=(const CallDialogScope&) = delete;

private:
    bool m_bPrevious;
};
} // namespace detail

// Runs a member's worker as every wrapped automation member does: the trace line while
// logging is on, no pop-ups during the call, and no exception escapes: each becomes
// DISP_E_EXCEPTION with its text as the class's error information.
template <class Worker>
HRESULT RunAutomationMember(const char* trace, const platform::com::CLSID& clsid,
                            const platform::com::IID& iid, Worker&& worker) noexcept {
    try {
        detail::TraceAutomationCall(trace);
        detail::CallDialogScope noPopUps;
        try {
            return worker();
        } catch (...) {
            return detail::AutomationExceptionResult(std::current_exception(), trace, clsid, iid);
        }
    } catch (...) {
        // Even the handler failed (out of memory): the call still answers.
        return platform::com::DISP_E_EXCEPTION;
    }
}

// ---------------------------------------------------------------- the class base

template <class T> class CComClassFactorySingleton;

template <class Derived, class Coclass>
class CAutomationObject
    : public platform::com::DispatchImpl<Derived, typename Coclass::DefaultInterface>,
      public platform::com::ISupportErrorInfo {
public:
    using Interface = typename Coclass::DefaultInterface;

    HRESULT QueryInterface(const platform::com::IID& iid, void** object) override {
        if (!object)
            return platform::com::E_POINTER;
        *object = FindInterface(iid);
        if (!*object)
            return platform::com::E_NOINTERFACE;
        AddRef();
        return platform::com::S_OK;
    }
    platform::com::ULONG AddRef() override { return ++m_nRefs; }
    platform::com::ULONG Release() override {
        const platform::com::ULONG n = --m_nRefs;
        if (n == 0) {
            // The singleton factory forgets the object before it goes.
            if (m_ppSingletonSlot) {
                std::lock_guard lock(*m_pSingletonMutex);
                if (*m_ppSingletonSlot == static_cast<void*>(static_cast<Derived*>(this)))
                    *m_ppSingletonSlot = nullptr;
            }
            FinalRelease();
            delete this;
        }
        return n;
    }

    // ISupportErrorInfo: S_OK for the class's own interface only.
    HRESULT InterfaceSupportsErrorInfo(const platform::com::IID& iid) override {
        return iid == Coclass::kIid ? platform::com::S_OK : platform::com::S_FALSE;
    }

    // The update pass: a class that follows the document overrides it.
    virtual void Update() {}

    // Reports the resource text as the class's error and returns hr.
    HRESULT ReportError(uint32_t id, const HRESULT& hr) {
        return platform::com::ReportError(Coclass::kClsid, AutomationText(id), Coclass::kIid, hr);
    }
    template <class... Arguments>
    HRESULT ReportErrorFormat(uint32_t id, const HRESULT& hr, Arguments&&... arguments) {
        return platform::com::ReportError(
            Coclass::kClsid, FormatAutomationText(AutomationText(id), {ToArgument(arguments)...}),
            Coclass::kIid, hr);
    }

    // Runs a worker through the member wrapper for this class.
    template <class Worker> HRESULT Wrap(const char* trace, Worker&& worker) {
        return RunAutomationMember(trace, Coclass::kClsid, Coclass::kIid,
                                   std::forward<Worker>(worker));
    }

    platform::com::IUnknown* GetUnknown() { return static_cast<platform::com::IDispatch*>(this); }
    platform::com::IDispatch* GetDispatch() { return static_cast<platform::com::IDispatch*>(this); }
    platform::com::ULONG RefCount() const { return m_nRefs; }

    // Called once by the creator before the object is handed out; a failure destroys it.
    virtual HRESULT FinalConstruct() { return platform::com::S_OK; }

    // Makes an object with one reference held by the result, FinalConstruct run.
    template <class... Args>
    static HRESULT CreateInstance(platform::com::ComPtr<Derived>& out, Args&&... args) {
        out.Reset();
        Derived* made = nullptr;
        try {
            made = new Derived(std::forward<Args>(args)...);
        } catch (const std::bad_alloc&) {
            return platform::com::E_OUTOFMEMORY;
        }
        platform::com::ComPtr<Derived> held(made);
        const HRESULT hr = made->FinalConstruct();
        if (platform::com::FAILED(hr))
            return hr; // released: FinalRelease, delete
        out = std::move(held);
        return platform::com::S_OK;
    }

protected:
    CAutomationObject() { platform::com::ModuleLock(); }
    virtual ~CAutomationObject() { platform::com::ModuleUnlock(); }
    // Last reference gone, before the destructor.
    virtual void FinalRelease() {}

    virtual void* FindInterface(const platform::com::IID& iid) {
        if (iid == platform::com::IID_IUnknown || iid == platform::com::IID_IDispatch ||
            iid == Coclass::kIid)
            return static_cast<Interface*>(this);
        if (iid == platform::com::ISupportErrorInfo::kIid)
            return static_cast<platform::com::ISupportErrorInfo*>(this);
        return nullptr;
    }

private:
    template <class> friend class CComClassFactorySingleton;

    // A reference unless the count already reached zero (the object is going).
    bool TryAddRef() {
        platform::com::ULONG n = m_nRefs.load();
        while (n != 0)
            if (m_nRefs.compare_exchange_weak(n, n + 1))
                return true;
        return false;
    }

    template <class A> static FormatArgument ToArgument(const A& a) {
        if constexpr (std::is_integral_v<A> || std::is_enum_v<A>)
            return static_cast<long long>(a);
        else
            return std::string(a);
    }

    std::atomic<platform::com::ULONG> m_nRefs{0};
    void** m_ppSingletonSlot = nullptr;
    std::mutex* m_pSingletonMutex = nullptr;
};

// ---------------------------------------------------------------- the dispatch table

// A class's dispatch table: the members of its interface's description bound to the
// class's handlers by DISPID and kind. A member with a trace text runs through the
// wrapper; the others (_NewEnum, Item, Count) are called directly, an exception of theirs
// still ending as DISP_E_EXCEPTION. A described member without a handler answers
// E_NOTIMPL, so a table never calls into nothing.
template <class T> class CAutomationTable : public platform::com::DispatchTableBase {
public:
    using Handler = HRESULT (*)(T& self, platform::com::DispArgs& args,
                                platform::com::Variant& result);
    struct Binding {
        platform::com::DISPID dispid;
        platform::com::MemberKind kind;
        Handler handler;
    };

    CAutomationTable(const Peakora::InterfaceDescription& description,
                     std::initializer_list<Binding> bindings)
        : CAutomationTable(description, std::vector<Binding>(bindings)) {}
    // A collection joins its framework members' bindings with its own.
    CAutomationTable(const Peakora::InterfaceDescription& description,
                     const std::vector<Binding>& bindings) {
        for (const auto& m : description.members) {
            size_t required = 0;
            for (const auto& p : m.params)
                if (!p.optional)
                    ++required;
            Handler handler = nullptr;
            for (const Binding& b : bindings)
                if (b.dispid == m.dispid && b.kind == m.kind)
                    handler = b.handler;
            entries_.push_back({m.dispid, platform::com::Utf8ToUtf16(m.name), m.kind, m.params,
                                required, m_Members.size()});
            m_Members.push_back({handler, m.trace});
        }
    }

    HRESULT Invoke(T& self, platform::com::DISPID member, const platform::com::IID& iid,
                   uint16_t flags, platform::com::DISPPARAMS* params,
                   platform::com::VARIANT* result, platform::com::EXCEPINFO* excepInfo,
                   uint32_t* argErr) const {
        using namespace platform::com;
        if (!(iid == IID_NULL))
            return DISP_E_UNKNOWNINTERFACE;
        HRESULT hr = S_OK;
        const Entry* entry = Find(member, flags, &hr);
        if (!entry)
            return hr;
        constexpr size_t kLocal = 8;
        Variant local[kLocal];
        std::vector<Variant> heap;
        Variant* storage = local;
        if (entry->params.size() > kLocal) {
            heap.resize(entry->params.size());
            storage = heap.data();
        }
        DispArgs args;
        hr = Convert(*entry, flags, params, storage, args, argErr);
        if (FAILED(hr))
            return hr;
        const Bound& bound = m_Members[entry->index];
        if (!bound.handler)
            return E_NOTIMPL;
        Variant value;
        // An earlier call's error information must not describe this call's failure.
        SetErrorInfo(0, nullptr);
        if (bound.trace) {
            // The wrapper catches everything; the rest is turning the error into EXCEPINFO.
            hr = self.Wrap(bound.trace, [&] { return bound.handler(self, args, value); });
            hr = FAILED(hr) ? FinishDispatchResult(hr, excepInfo) : hr;
        } else {
            hr = RunDispatchHandler([&] { return bound.handler(self, args, value); }, excepInfo);
        }
        if (SUCCEEDED(hr) && result)
            value.Detach(result);
        return hr;
    }

    // The trace text of a member (null when it has none), for tests and the callers that
    // run a worker through the wrapper themselves.
    const char* TraceOf(platform::com::DISPID dispid, platform::com::MemberKind kind) const {
        for (const Entry& e : entries_)
            if (e.dispid == dispid && e.kind == kind)
                return m_Members[e.index].trace;
        return nullptr;
    }

private:
    struct Bound {
        Handler handler;
        const char* trace;
    };
    std::vector<Bound> m_Members;
};

// ---------------------------------------------------------------- the single object

// The class object of a class with at most one object per process (the application):
// the first request creates it, every later one gets the same object while it lives, and
// after its last reference the next request creates a new one.
template <class T>
class CComClassFactorySingleton final
    : public platform::com::ComObject<platform::com::IClassFactory> {
public:
    CComClassFactorySingleton() : ComObject(platform::com::ModuleLocking::NoLock) {}

    HRESULT CreateInstance(platform::com::IUnknown* outer, const platform::com::IID& iid,
                           void** object) override {
        using namespace platform::com;
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        std::unique_lock lock(m_Mutex);
        if (ComPtr<T> live = LiveObject()) {
            lock.unlock();
            return live->QueryInterface(iid, object);
        }
        T* made = nullptr;
        try {
            made = new T();
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        ComPtr<T> held(made);
        lock.unlock();
        // FinalConstruct may call out (and calls may nest): not under the lock.
        HRESULT hr = made->FinalConstruct();
        if (FAILED(hr))
            return hr;
        lock.lock();
        if (ComPtr<T> other = LiveObject()) {
            // Another request won meanwhile: its object is the one.
            lock.unlock();
            held.Reset();
            return other->QueryInterface(iid, object);
        }
        m_pObject = made;
        made->m_ppSingletonSlot = &m_pObject;
        made->m_pSingletonMutex = &m_Mutex;
        lock.unlock();
        return made->QueryInterface(iid, object);
    }
    HRESULT LockServer(bool lock) override {
        if (lock)
            platform::com::ModuleLock();
        else
            platform::com::ModuleUnlock();
        return platform::com::S_OK;
    }

    // The live object or null (no reference added).
    T* Object() {
        std::lock_guard lock(m_Mutex);
        return static_cast<T*>(m_pObject);
    }

private:
    // Under the lock: the object with a reference, or null when none lives.
    platform::com::ComPtr<T> LiveObject() {
        T* live = static_cast<T*>(m_pObject);
        if (!live || !live->TryAddRef())
            return nullptr;
        return platform::com::ComPtr<T>::Attach(live);
    }

    std::mutex m_Mutex;
    void* m_pObject = nullptr;
};

// ---------------------------------------------------------------- the object map

// The module's creatable classes: each class that exists gives its class object here
// before start-up registers them. The registry scripts are written for all four
// entries, whether their class is built into this program or not.
class CAutomationModule {
public:
    static CAutomationModule& Instance();

    // Sets (or with null clears) the class object of one of the map's classes.
    void SetClassObject(const platform::com::CLSID& clsid, platform::com::IUnknown* classObject);
    // Registers every class object that is set with CLSCTX_LOCAL_SERVER and
    // REGCLS_MULTIPLEUSE (and so for this process, too). The first failure is returned;
    // the others are still registered.
    HRESULT RegisterClassObjects();
    void RevokeClassObjects();
    // True while the class's object is registered (the program serves the class).
    bool IsServing(const platform::com::CLSID& clsid) const;

    // Writes (or removes) registry scripts 4, 8, 9 and 18 for the program at modulePath.
    static HRESULT UpdateRegistry(bool registering, const std::string& modulePath);
    // The program's own path (its executable).
    static std::string ModulePath();

private:
    struct Entry {
        platform::com::CLSID clsid;
        platform::com::ComPtr<platform::com::IUnknown> classObject;
        uint32_t cookie = 0;
    };
    std::vector<Entry> m_Entries;
};

} // namespace VEXA::PEAKORA
