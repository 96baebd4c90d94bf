// The dialect's Collection: an ordered list of items, each with an optional key
// (compared ignoring case). Item (the default member) and Remove take a 1-based index
// or a key; Add places an item at the end, before or after another; For Each walks a
// snapshot. Errors: 5 for an unknown key, 9 for an index out of range, 457 for a key
// that is taken.

#include "platform/basic/Runtime.h"
#include "platform/com/Unknown.h"

namespace platform::basic {

using namespace com;

namespace {

// Dispatch ids that GetIDsOfNames hands out and Invoke switches on. They are positive, so they
// can't collide with the standard DISPID_VALUE (0) and DISPID_NEWENUM (-4) used beside them.
constexpr DISPID kAdd = 1, kCount = 2, kRemove = 3;

// Late-bound only: a caller turns names into ids with GetIDsOfNames, then calls Invoke, which lays
// the arguments out in slots and runs the member on items_. The helpers report errors by raising
// BasicError, and Invoke turns that into an EXCEPINFO.
class Collection final : public ComObject<IDispatch> {
public:
    Collection() : ComObject(ModuleLocking::NoLock) {}

    HRESULT GetTypeInfoCount(uint32_t* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(uint32_t, LCID, ITypeInfo**) override { return DISP_E_BADINDEX; }

    // names[0] is the member and the rest are its named arguments, which only Add has. Each entry
    // of ids is filled even on failure: {"Add", "After"} gives {1, 3}, while {"Remove", "Key"}
    // gives {3, DISPID_UNKNOWN} and DISP_E_UNKNOWNNAME.
    HRESULT GetIDsOfNames(REFIID, OLECHAR** names, uint32_t count, LCID, DISPID* ids) override {
        if (count == 0)
            return S_OK;
        static const std::pair<const char16_t*, DISPID> members[] = {{u"item", DISPID_VALUE},
                                                                     {u"add", kAdd},
                                                                     {u"count", kCount},
                                                                     {u"remove", kRemove},
                                                                     {u"_newenum", DISPID_NEWENUM}};
        ids[0] = DISPID_UNKNOWN;
        for (const auto& [n, id] : members)
            if (IEquals(names[0], n))
                ids[0] = id;
        // Named arguments of Add are its parameters by position.
        static const char16_t* const addParams[] = {u"item", u"key", u"before", u"after"};
        bool ok = ids[0] != DISPID_UNKNOWN;
        for (uint32_t k = 1; k < count; ++k) {
            ids[k] = DISPID_UNKNOWN;
            // The id of a named argument is its slot number in Arguments, so the order of
            // addParams must match the indexes that Add reads.
            if (ids[0] == kAdd)
                for (DISPID p = 0; p < 4; ++p)
                    if (IEquals(names[k], addParams[p]))
                        ids[k] = p;
            if (ids[k] == DISPID_UNKNOWN)
                ok = false;
        }
        return ok ? S_OK : DISP_E_UNKNOWNNAME;
    }

    HRESULT Invoke(DISPID id, REFIID, LCID, uint16_t, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* info, uint32_t*) override {
        try {
            // Stays inside the try so that a bad argument list also reaches the caller through
            // EXCEPINFO.
            std::vector<Variant> args = Arguments(params, id == kAdd ? 4 : 1);
            Variant r;
            switch (id) {
            case DISPID_VALUE:
                r = items_[IndexOf(Required(args, 0))].value;
                break;
            case kAdd:
                Add(args);
                break;
            case kCount:
                r = Variant(static_cast<int32_t>(items_.size()));
                break;
            case kRemove:
                items_.erase(items_.begin() +
                             static_cast<std::ptrdiff_t>(IndexOf(Required(args, 0))));
                break;
            case DISPID_NEWENUM: {
                // The values are copied in list order, so a later Add or Remove doesn't disturb a
                // running enumeration.
                std::vector<Variant> snapshot;
                for (const auto& item : items_)
                    snapshot.push_back(item.value);
                IEnumVARIANT* e = nullptr;
                const HRESULT hr = CreateEnumVariant(std::move(snapshot), this, &e);
                if (FAILED(hr))
                    return hr;
                r.vt = VT_UNKNOWN;
                // Stored directly, without an AddRef: r takes over the reference that e holds.
                r.punkVal = e;
                break;
            }
            default:
                return DISP_E_MEMBERNOTFOUND;
            }
            // Reached on success only, so a failed call leaves result untouched. A caller that
            // wants no value passes null.
            if (result)
                r.Detach(result);
            return S_OK;
        } catch (const BasicError& e) {
            if (info) {
                *info = EXCEPINFO{};
                info->wCode = static_cast<uint16_t>(e.number);
                // The number goes in the low word: 457 (0x1C9) becomes 0x800A01C9.
                info->scode = MakeHResult(0x800A0000u | static_cast<uint32_t>(e.number));
                info->bstrDescription = SysAllocStringUtf8(e.description);
            }
            return DISP_E_EXCEPTION;
        }
    }

private:
    struct Item {
        Variant value;
        std::u16string key; // lower-case; empty: none
    };
    std::vector<Item> items_;

    // Positional arguments in order, named ones (Add's) at their parameter's place.
    static std::vector<Variant> Arguments(const DISPPARAMS* p, size_t slots) {
        std::vector<Variant> out(slots, Variant::Missing());
        if (!p)
            return out;
        const uint32_t named = p->cNamedArgs, positional = p->cArgs - named;
        if (positional > slots)
            Raise(450);
        for (uint32_t k = 0; k < positional; ++k)
            out[k] = Variant(Deref(p->rgvarg[p->cArgs - 1 - k]));
        for (uint32_t k = 0; k < named; ++k) {
            const DISPID at = p->rgdispidNamedArgs[k];
            // Negative ids are refused too, such as the DISPID_PROPERTYPUT that comes with an
            // assignment.
            if (at < 0 || static_cast<size_t>(at) >= slots)
                Raise(448);
            out[static_cast<size_t>(at)] = Variant(Deref(p->rgvarg[k]));
        }
        return out;
    }
    // The result refers into the argument vector, so that vector must outlive it.
    static const Variant& Required(const std::vector<Variant>& a, size_t i) {
        if (a.size() <= i || a[i].IsMissing())
            Raise(449);
        return a[i];
    }

    // Returns a zero-based position or raises, so callers can use the result unchecked. The type
    // of the argument decides: the string "2" is looked up as a key, the number 2 as an index.
    size_t IndexOf(const VARIANT& which) const {
        if (Deref(which).vt == VT_BSTR) {
            const std::u16string key = Lower(ToStr(which));
            for (size_t k = 0; k < items_.size(); ++k)
                if (!items_[k].key.empty() && items_[k].key == key)
                    return k;
            Raise(5);
        }
        const int32_t n = ToLng(which);
        // The test for n < 1 matters for 0, which would pass the size test and then wrap to a huge
        // position.
        if (n < 1 || static_cast<size_t>(n) > items_.size())
            Raise(9);
        return static_cast<size_t>(n - 1);
    }

    // Everything that can be refused is checked before the insert, so a rejected Add leaves the
    // list as it was.
    void Add(const std::vector<Variant>& a) {
        Item item{Required(a, 0), {}};
        if (!a[1].IsMissing()) {
            item.key = Lower(ToStr(a[1]));
            // Items with an empty key are skipped, so any number of them can coexist.
            for (const auto& other : items_)
                if (!other.key.empty() && other.key == item.key)
                    Raise(457);
        }
        const bool before = !a[2].IsMissing(), after = !a[3].IsMissing();
        if (before && after)
            Raise(5);
        // With three items, before:=2 gives position 1 and after:=2 gives position 2; after:=3
        // gives 3, which is the end and still valid for insert.
        size_t at = items_.size();
        if (before)
            at = IndexOf(a[2]);
        else if (after)
            at = IndexOf(a[3]) + 1;
        items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
    }
};

} // namespace

// The class is local to this file, so callers work with the new, empty collection through
// IDispatch.
ComPtr<IDispatch> CreateCollection() {
    return ComPtr<IDispatch>(new Collection());
}

} // namespace platform::basic
