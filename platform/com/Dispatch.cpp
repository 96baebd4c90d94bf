/*
 * Carries late-bound calls in both directions. For an object, a table of entries turns names into
 * DISPIDs, picks the entry for a DISPID and call kind, and converts the packed arguments into
 * typed values in declared order. For a caller, DispCall, DispGet and DispPut go through
 * DispInvoke, which packs arguments in the reverse order that Convert undoes. Find and Convert
 * report plain dispatch codes, whereas the two result helpers return DISP_E_EXCEPTION and put the
 * underlying code in scode.
 */
#include "platform/com/Dispatch.h"

#include "platform/com/ErrorInfo.h"

namespace platform::com {

// The strings must be null or valid BSTRs on entry, so a caller has to initialise the structure
// first. The reset to empty keeps a second call from freeing them again.
void ClearExcepInfo(EXCEPINFO* info) {
    if (!info)
        return;
    SysFreeString(info->bstrSource);
    SysFreeString(info->bstrDescription);
    SysFreeString(info->bstrHelpFile);
    *info = EXCEPINFO{};
}

namespace {
char16_t Fold(char16_t c) {
    if (c >= u'a' && c <= u'z')
        return static_cast<char16_t>(c - 32);
    // Latin-1 letters fold the same way, 0xE9 to 0xC9. 0xF7 is the division sign, not a letter,
    // and 0xFF stays out because its capital lies outside Latin-1.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return static_cast<char16_t>(c - 32);
    return c;
}
} // namespace

bool NamesEqual(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i]))
            return false;
    return true;
}

HRESULT DispatchTableBase::GetIDsOfNames(REFIID iid, OLECHAR** names, uint32_t count,
                                         DISPID* ids) const {
    if (!(iid == IID_NULL))
        return DISP_E_UNKNOWNINTERFACE;
    if (count == 0)
        return S_OK;
    if (!names || !ids)
        return E_POINTER;
    // Set before the search, so names that are not found read as DISPID_UNKNOWN when the lookup
    // fails.
    for (uint32_t i = 0; i < count; ++i)
        ids[i] = DISPID_UNKNOWN;
    const Entry* member = nullptr;
    const std::u16string_view first =
        names[0] ? std::u16string_view(names[0]) : std::u16string_view();
    for (const auto& e : entries_)
        if (NamesEqual(e.name, first)) {
            member = &e;
            break;
        }
    if (!member)
        return DISP_E_UNKNOWNNAME;
    ids[0] = member->dispid;
    HRESULT hr = S_OK;
    // Parameter names give their position; the parameter lists of a property's get and
    // put are searched as one member.
    for (uint32_t i = 1; i < count; ++i) {
        const std::u16string_view name =
            names[i] ? std::u16string_view(names[i]) : std::u16string_view();
        bool found = false;
        for (const auto& e : entries_) {
            if (e.dispid != member->dispid)
                continue;
            for (size_t p = 0; p < e.params.size() && !found; ++p)
                if (NamesEqual(Utf8ToUtf16(e.params[p].name), name)) {
                    // The position is what Convert takes as a named argument's DISPID: the second
                    // parameter gives 1.
                    ids[i] = static_cast<DISPID>(p);
                    found = true;
                }
            if (found)
                break;
        }
        // The remaining names are still looked up, so the caller can see which ones failed.
        if (!found)
            hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

// Go by the returned pointer, not by hr: hr is set to DISP_E_MEMBERNOTFOUND even when an entry is
// returned.
const DispatchTableBase::Entry* DispatchTableBase::Find(DISPID member, uint16_t flags,
                                                        HRESULT* hr) const {
    // One slot per kind, in the order method, get, put, putref. A later entry of the same kind and
    // DISPID replaces an earlier one.
    const Entry* byKind[4] = {};
    bool any = false;
    for (const auto& e : entries_) {
        if (e.dispid != member)
            continue;
        any = true;
        switch (e.kind) {
        case MemberKind::Method:
            byKind[0] = &e;
            break;
        case MemberKind::PropertyGet:
            byKind[1] = &e;
            break;
        case MemberKind::PropertyPut:
            byKind[2] = &e;
            break;
        case MemberKind::PropertyPutRef:
            byKind[3] = &e;
            break;
        }
    }
    *hr = DISP_E_MEMBERNOTFOUND;
    if (!any)
        return nullptr;
    // A caller that allows both a method and a property get (as scripting clients do)
    // gets the one the member has.
    if ((flags & DISPATCH_METHOD) && byKind[0])
        return byKind[0];
    if ((flags & DISPATCH_PROPERTYGET) && byKind[1])
        return byKind[1];
    if ((flags & DISPATCH_PROPERTYPUT) && byKind[2])
        return byKind[2];
    if ((flags & DISPATCH_PROPERTYPUTREF) && byKind[3])
        return byKind[3];
    // A put of an object to a property that only has a by-value put, and the reverse.
    if ((flags & DISPATCH_PROPERTYPUTREF) && byKind[2])
        return byKind[2];
    if ((flags & DISPATCH_PROPERTYPUT) && byKind[3])
        return byKind[3];
    return nullptr;
}

// Works in two passes: first slot maps declared parameters to rgvarg indexes, then the arguments
// are converted into storage, which must hold at least entry.params.size() empty Variants. For a
// put with two parameters, rgvarg holds {value, index} with one named argument: slot[1] becomes 0
// for the value, and slot[0] becomes 2 - 1 - 0 = 1 for the index. When a certain argument is at
// fault, argErr gets its index in rgvarg.
HRESULT DispatchTableBase::Convert(const Entry& entry, uint16_t flags, const DISPPARAMS* params,
                                   Variant* storage, DispArgs& args, uint32_t* argErr) {
    static DISPPARAMS none{nullptr, nullptr, 0, 0};
    if (!params)
        params = &none;
    if (params->cArgs > 0 && !params->rgvarg)
        return E_INVALIDARG;
    if (params->cNamedArgs > params->cArgs ||
        (params->cNamedArgs > 0 && !params->rgdispidNamedArgs))
        return E_INVALIDARG;
    const size_t n = entry.params.size();
    const bool isPut =
        (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) &&
        (entry.kind == MemberKind::PropertyPut || entry.kind == MemberKind::PropertyPutRef);
    // slot[i]: the index in rgvarg that supplies parameter i, or -1.
    constexpr int kNone = -1;
    int localSlots[16];
    std::vector<int> heapSlots;
    int* slot = localSlots;
    if (n > 16) {
        heapSlots.resize(n);
        slot = heapSlots.data();
    }
    for (size_t i = 0; i < n; ++i)
        slot[i] = kNone;

    const uint32_t named = params->cNamedArgs;
    const uint32_t positional = params->cArgs - named;
    for (uint32_t k = 0; k < named; ++k) {
        const DISPID id = params->rgdispidNamedArgs[k];
        // The new value of a put travels under DISPID_PROPERTYPUT and belongs to the last declared
        // parameter.
        if (id == DISPID_PROPERTYPUT) {
            if (!isPut || n == 0) {
                if (argErr)
                    *argErr = k;
                return DISP_E_PARAMNOTFOUND;
            }
            slot[n - 1] = static_cast<int>(k);
            continue;
        }
        // The sign is tested before the cast, and an occupied slot means the parameter already has
        // an argument.
        if (id < 0 || static_cast<size_t>(id) >= n || slot[id] != kNone) {
            if (argErr)
                *argErr = k;
            return DISP_E_PARAMNOTFOUND;
        }
        slot[id] = static_cast<int>(k);
    }
    const bool putValueNamed = isPut && n > 0 && slot[n - 1] != kNone;
    // With the value named, its slot is not open to positional arguments: two parameters leave
    // room for one.
    const size_t positionalCapacity = putValueNamed ? n - 1 : n;
    if (positional > positionalCapacity)
        return DISP_E_BADPARAMCOUNT;
    for (uint32_t p = 0; p < positional; ++p) {
        // Positional arguments are the last ones of rgvarg, in reverse.
        const int index = static_cast<int>(params->cArgs - 1 - p);
        // A named argument already took this parameter: with parameter 0 named, the first
        // positional argument fails here.
        if (slot[p] != kNone) {
            if (argErr)
                *argErr = static_cast<uint32_t>(index);
            return DISP_E_BADPARAMCOUNT;
        }
        slot[p] = index;
    }
    for (size_t i = 0; i < n; ++i) {
        const Param& param = entry.params[i];
        Variant& out = storage[i];
        const VARIANT* in = slot[i] == kNone ? nullptr : &params->rgvarg[slot[i]];
        // A caller can leave a gap by passing VT_ERROR with DISP_E_PARAMNOTFOUND; it is treated
        // like an argument that was not given.
        const bool missing = !in || (in->vt == VT_ERROR && in->scode == DISP_E_PARAMNOTFOUND);
        if (missing) {
            if (!param.optional) {
                // Too few arguments is a count error; an explicit gap a missing one.
                if (!in && positional + named < entry.required)
                    return DISP_E_BADPARAMCOUNT;
                if (argErr)
                    *argErr = in ? static_cast<uint32_t>(slot[i]) : 0;
                return DISP_E_PARAMNOTOPTIONAL;
            }
            if (param.defaultValue.vt != VT_EMPTY) {
                HRESULT hr = param.type == VT_VARIANT
                                 ? VariantCopy(&out, &param.defaultValue)
                                 : VariantChangeType(&out, &param.defaultValue, 0, param.type);
                if (FAILED(hr))
                    return hr;
            } else {
                // The same marker tells the member that an optional argument without a default was
                // left out.
                out.vt = VT_ERROR;
                out.scode = DISP_E_PARAMNOTFOUND;
            }
            continue;
        }
        HRESULT hr = S_OK;
        if (param.type & VT_BYREF) {
            // An out parameter refers to the caller's storage; it must be exactly that type.
            if (in->vt != param.type)
                hr = DISP_E_TYPEMISMATCH;
            else
                *static_cast<VARIANT*>(&out) = *in; // shallow: the reference itself
        } else if (param.type == VT_VARIANT) {
            hr = VariantCopyInd(&out, in);
        } else if (in->vt == param.type) {
            hr = VariantCopy(&out, in);
        } else {
            hr = VariantChangeType(&out, in, 0, param.type);
        }
        if (FAILED(hr)) {
            if (argErr)
                *argErr = static_cast<uint32_t>(slot[i]);
            // Overflow and lack of memory keep their own codes; other failures become a type
            // mismatch.
            return hr == DISP_E_OVERFLOW || hr == E_OUTOFMEMORY ? hr : DISP_E_TYPEMISMATCH;
        }
    }
    // args only points into storage, so storage must outlive it.
    args.args_ = storage;
    args.count_ = n;
    return S_OK;
}

HRESULT DispatchExceptionResult(std::exception_ptr error, EXCEPINFO* excepInfo) {
    HRESULT scode = E_FAIL;
    std::string text;
    try {
        // Rethrowing recovers the type of the stored exception. Only a ComError brings its own
        // code; the others report E_FAIL.
        std::rethrow_exception(error);
    } catch (const ComError& e) {
        scode = e.Error();
        text = e.Description();
        if (text.empty())
            text = e.ErrorMessageText();
    } catch (const std::exception& e) {
        text = e.what();
    } catch (...) {
        text = ErrorMessage(E_FAIL);
    }
    if (excepInfo) {
        ClearExcepInfo(excepInfo);
        excepInfo->bstrDescription = SysAllocStringUtf8(text);
        excepInfo->scode = scode;
    }
    return DISP_E_EXCEPTION;
}

// hr must already be known to be a failure, as it is not tested here. Without error information,
// the message for hr becomes the description.
HRESULT FinishDispatchResult(HRESULT hr, EXCEPINFO* excepInfo) {
    ComPtr<IErrorInfo> info;
    GetErrorInfo(0, info.Put());
    if (excepInfo) {
        ClearExcepInfo(excepInfo);
        excepInfo->scode = hr;
        if (info) {
            info->GetSource(&excepInfo->bstrSource);
            info->GetDescription(&excepInfo->bstrDescription);
            info->GetHelpFile(&excepInfo->bstrHelpFile);
            info->GetHelpContext(&excepInfo->dwHelpContext);
        } else {
            excepInfo->bstrDescription = SysAllocStringUtf8(ErrorMessage(hr));
        }
    }
    return DISP_E_EXCEPTION;
}

// args come in natural order and are reversed for rgvarg: {index, value} becomes {value, index}.
// In a put the single named argument labels rgvarg[0], so the new value must be the last of args.
HRESULT DispInvoke(IDispatch* object, DISPID member, uint16_t flags, std::span<const Variant> args,
                   Variant* result, EXCEPINFO* excepInfo, uint32_t* argErr) {
    if (!object)
        return E_POINTER;
    constexpr size_t kLocal = 8;
    VARIANT local[kLocal];
    std::vector<VARIANT> heap;
    VARIANT* reversed = local;
    if (args.size() > kLocal) {
        heap.resize(args.size());
        reversed = heap.data();
    }
    // Shallow copies: the callee does not own its arguments.
    for (size_t i = 0; i < args.size(); ++i)
        reversed[args.size() - 1 - i] = args[i];
    DISPID putId = DISPID_PROPERTYPUT;
    const bool put = flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
    DISPPARAMS params{args.empty() ? nullptr : reversed, put ? &putId : nullptr,
                      static_cast<uint32_t>(args.size()), put && !args.empty() ? 1u : 0u};
    Variant value;
    uint32_t err = 0;
    // The result goes to a local first, so *result is replaced only after the call returns, and
    // also when the call failed.
    const HRESULT hr = object->Invoke(member, IID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                                      result ? &value : nullptr, excepInfo, &err);
    if (argErr)
        *argErr = err;
    if (result)
        *result = std::move(value);
    return hr;
}

HRESULT DispCall(IDispatch* object, DISPID member, std::initializer_list<Variant> args,
                 Variant* result, EXCEPINFO* excepInfo) {
    return DispInvoke(object, member, DISPATCH_METHOD,
                      std::span<const Variant>(args.begin(), args.size()), result, excepInfo);
}

HRESULT DispGet(IDispatch* object, DISPID member, Variant* result, EXCEPINFO* excepInfo) {
    return DispInvoke(object, member, DISPATCH_PROPERTYGET, {}, result, excepInfo);
}

HRESULT DispPut(IDispatch* object, DISPID member, const Variant& value, EXCEPINFO* excepInfo) {
    // Objects are put by reference; for a table-driven object, Find falls back to the by-value put
    // when the member has no other.
    const uint16_t flags = (value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN)
                               ? DISPATCH_PROPERTYPUTREF
                               : DISPATCH_PROPERTYPUT;
    return DispInvoke(object, member, flags, std::span<const Variant>(&value, 1), nullptr,
                      excepInfo);
}

HRESULT DispIdOf(IDispatch* object, std::string_view name, DISPID* id) {
    if (!object || !id)
        return E_POINTER;
    // GetIDsOfNames takes writable, zero-terminated names, so the text is converted into a string
    // that lives until the call returns.
    std::u16string wide = Utf8ToUtf16(name);
    OLECHAR* names[1] = {wide.data()};
    return object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, id);
}

} // namespace platform::com
