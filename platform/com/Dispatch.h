#pragma once
// IDispatch and the table-driven implementation that the suite's automation classes use.
//
// A class lists its members once, with their DISPIDs, names, kinds and parameters;
// DispatchImpl answers GetIDsOfNames (names compare ignoring case) and Invoke: it picks
// the member by DISPID and kind (method, property get, put, put-by-reference), checks the
// argument count, takes named arguments (also DISPID_PROPERTYPUT for the value of a put),
// converts each argument to its declared type, fills omitted optional arguments with
// their defaults (VT_ERROR/DISP_E_PARAMNOTFOUND when there is none) and calls the
// member's handler. A failing handler result becomes DISP_E_EXCEPTION with EXCEPINFO
// filled from the error information the handler reported (ReportError), its scode the
// handler's result.

#include <exception>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "platform/com/Variant.h"

namespace platform::com {

struct ITypeInfo; // no type information layer: GetTypeInfoCount answers 0

inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr DISPID DISPID_VALUE = 0;
inline constexpr DISPID DISPID_PROPERTYPUT = -3;
inline constexpr DISPID DISPID_NEWENUM = -4;
inline constexpr DISPID DISPID_EVALUATE = -5;

inline constexpr uint16_t DISPATCH_METHOD = 0x1;
inline constexpr uint16_t DISPATCH_PROPERTYGET = 0x2;
inline constexpr uint16_t DISPATCH_PROPERTYPUT = 0x4;
inline constexpr uint16_t DISPATCH_PROPERTYPUTREF = 0x8;

inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
inline constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;

// Arguments in reverse order (rgvarg[0] is the last); the first cNamedArgs of them are
// the named ones, with their DISPIDs in rgdispidNamedArgs.
struct DISPPARAMS {
    VARIANTARG* rgvarg;
    DISPID* rgdispidNamedArgs;
    uint32_t cArgs;
    uint32_t cNamedArgs;
};

struct EXCEPINFO {
    uint16_t wCode;
    uint16_t wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    uint32_t dwHelpContext;
    void* pvReserved;
    HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
    SCODE scode;
};
// Frees the strings and zeroes the record.
void ClearExcepInfo(EXCEPINFO* info);

struct IDispatch : IUnknown {
    static constexpr IID kIid = MakeGuid("00020400-0000-0000-C000-000000000046");
    using BaseInterface = IUnknown;
    virtual HRESULT GetTypeInfoCount(uint32_t* count) = 0;
    virtual HRESULT GetTypeInfo(uint32_t index, LCID lcid, ITypeInfo** info) = 0;
    virtual HRESULT GetIDsOfNames(REFIID iid, OLECHAR** names, uint32_t count, LCID lcid,
                                  DISPID* ids) = 0;
    virtual HRESULT Invoke(DISPID member, REFIID iid, LCID lcid, uint16_t flags, DISPPARAMS* params,
                           VARIANT* result, EXCEPINFO* excepInfo, uint32_t* argErr) = 0;
};
inline constexpr IID IID_IDispatch = IDispatch::kIid;

enum class MemberKind : uint16_t {
    Method = DISPATCH_METHOD,
    PropertyGet = DISPATCH_PROPERTYGET,
    PropertyPut = DISPATCH_PROPERTYPUT,
    PropertyPutRef = DISPATCH_PROPERTYPUTREF,
};

// One declared parameter. type VT_VARIANT takes any value unconverted; VT_BYREF|x takes
// a reference of exactly that type (an out parameter).
struct Param {
    const char* name;
    VARTYPE type;
    bool optional = false;
    Variant defaultValue{}; // used for an omitted optional argument unless VT_EMPTY
    Param(const char* n, VARTYPE t) : name(n), type(t) {}
    Param(const char* n, VARTYPE t, bool opt) : name(n), type(t), optional(opt) {}
    template <class D>
    Param(const char* n, VARTYPE t, bool opt, D def)
        : name(n), type(t), optional(opt), defaultValue(def) {}
};

// The arguments a handler receives: in declared order, converted to the declared types.
// For a property put the value is the last one.
class DispArgs {
public:
    size_t Count() const { return count_; }
    VARIANT& operator[](size_t i) { return args_[i]; }
    const VARIANT& operator[](size_t i) const { return args_[i]; }
    int32_t I4(size_t i) const { return args_[i].lVal; }
    int16_t I2(size_t i) const { return args_[i].iVal; }
    double R8(size_t i) const { return args_[i].dblVal; }
    bool Bool(size_t i) const { return args_[i].boolVal != VARIANT_FALSE; }
    BSTR Bstr(size_t i) const { return args_[i].bstrVal; }
    std::string Utf8(size_t i) const { return BstrToUtf8(args_[i].bstrVal); }
    IDispatch* Dispatch(size_t i) const { return args_[i].pdispVal; }
    bool IsMissing(size_t i) const {
        return args_[i].vt == VT_ERROR && args_[i].scode == DISP_E_PARAMNOTFOUND;
    }

private:
    friend class DispatchTableBase;
    Variant* args_ = nullptr;
    size_t count_ = 0;
};

// A member of a dispatch table. The handler receives the object, the arguments and the
// result to fill (never null; the caller's result is filled from it).
template <class T> struct Member {
    using Handler = HRESULT (*)(T& self, DispArgs& args, Variant& result);
    DISPID dispid;
    const char* name;
    MemberKind kind;
    std::vector<Param> params;
    Handler handler;
};

class DispatchTableBase {
public:
    struct Entry {
        DISPID dispid;
        std::u16string name;
        MemberKind kind;
        std::vector<Param> params;
        size_t required;
        size_t index;
    };
    HRESULT GetIDsOfNames(REFIID iid, OLECHAR** names, uint32_t count, DISPID* ids) const;
    // The entry for the DISPID and the kinds the flags allow, or null with *hr set.
    const Entry* Find(DISPID member, uint16_t flags, HRESULT* hr) const;
    // Checks and converts the arguments into storage (one Variant per parameter).
    static HRESULT Convert(const Entry& entry, uint16_t flags, const DISPPARAMS* params,
                           Variant* storage, DispArgs& args, uint32_t* argErr);
    const std::vector<Entry>& Entries() const { return entries_; }

protected:
    std::vector<Entry> entries_;
};

// The result of a handler that threw: DISP_E_EXCEPTION with the exception's text.
HRESULT DispatchExceptionResult(std::exception_ptr error, EXCEPINFO* excepInfo);
// A failing handler result becomes DISP_E_EXCEPTION with EXCEPINFO from the thread's
// error information.
HRESULT FinishDispatchResult(HRESULT hr, EXCEPINFO* excepInfo);

template <class F> HRESULT RunDispatchHandler(F&& call, EXCEPINFO* excepInfo) {
    HRESULT hr;
    try {
        hr = call();
    } catch (...) {
        return DispatchExceptionResult(std::current_exception(), excepInfo);
    }
    return FAILED(hr) ? FinishDispatchResult(hr, excepInfo) : hr;
}

template <class T> class DispatchTable : public DispatchTableBase {
public:
    DispatchTable(std::initializer_list<Member<T>> members) {
        for (const auto& m : members) {
            size_t required = 0;
            for (const auto& p : m.params)
                if (!p.optional)
                    ++required;
            entries_.push_back(
                {m.dispid, Utf8ToUtf16(m.name), m.kind, m.params, required, handlers_.size()});
            handlers_.push_back(m.handler);
        }
    }

    HRESULT Invoke(T& self, DISPID member, REFIID iid, uint16_t flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* excepInfo, uint32_t* argErr) const {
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
        const auto handler = handlers_[entry->index];
        Variant value;
        hr = RunDispatchHandler([&] { return handler(self, args, value); }, excepInfo);
        if (SUCCEEDED(hr) && result)
            value.Detach(result);
        return hr;
    }

private:
    std::vector<typename Member<T>::Handler> handlers_;
};

// IDispatch of a class T whose static `Table()` returns its DispatchTable<T>.
template <class T, class Interface = IDispatch> class DispatchImpl : public Interface {
public:
    HRESULT GetTypeInfoCount(uint32_t* count) override {
        if (!count)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(uint32_t, LCID, ITypeInfo** info) override {
        if (info)
            *info = nullptr;
        return DISP_E_BADINDEX;
    }
    HRESULT GetIDsOfNames(REFIID iid, OLECHAR** names, uint32_t count, LCID, DISPID* ids) override {
        return T::Table().GetIDsOfNames(iid, names, count, ids);
    }
    HRESULT Invoke(DISPID member, REFIID iid, LCID, uint16_t flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* excepInfo, uint32_t* argErr) override {
        return T::Table().Invoke(static_cast<T&>(*this), member, iid, flags, params, result,
                                 excepInfo, argErr);
    }
};

// Client helpers: call a member by DISPID or by name with arguments in natural order.
// On DISP_E_EXCEPTION the EXCEPINFO (if asked) holds the server's description.
HRESULT DispInvoke(IDispatch* object, DISPID member, uint16_t flags, std::span<const Variant> args,
                   Variant* result = nullptr, EXCEPINFO* excepInfo = nullptr,
                   uint32_t* argErr = nullptr);
HRESULT DispCall(IDispatch* object, DISPID member, std::initializer_list<Variant> args,
                 Variant* result = nullptr, EXCEPINFO* excepInfo = nullptr);
HRESULT DispGet(IDispatch* object, DISPID member, Variant* result, EXCEPINFO* excepInfo = nullptr);
HRESULT DispPut(IDispatch* object, DISPID member, const Variant& value,
                EXCEPINFO* excepInfo = nullptr);
HRESULT DispIdOf(IDispatch* object, std::string_view name, DISPID* id);

// Case-insensitive comparison of member names (ASCII and Latin letters).
bool NamesEqual(std::u16string_view a, std::u16string_view b);

} // namespace platform::com
