/*
 * Implements typed arrays and the tagged VARIANT value, with deep copy, release and conversion
 * between types. Arrays keep their elements in one flat block, and the helpers that copy and clear
 * elements call VariantCopy and VariantClear, which in turn copy and destroy arrays, so nested
 * values are handled by recursion. VariantChangeType first follows references into a private copy,
 * then Convert turns that into the target type, with numbers passing through the Number form. The
 * Variant methods at the end are thin wrappers around these functions.
 */
#include "platform/com/Variant.h"
#include <atomic>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>

#include "platform/com/Dispatch.h"
#include "platform/crt/Format.h"

namespace platform::com {

// ---------------------------------------------------------------- arrays

uint32_t ElementSize(VARTYPE vt) {
    // Zero means that the type cannot be an array element; SafeArrayCreate refuses such types.
    // VariantCopyInd also uses these sizes to know how many bytes to read through a reference.
    switch (vt) {
    case VT_I1:
    case VT_UI1:
        return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
        return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR:
        return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_DATE:
    case VT_CY:
        return 8;
    case VT_BSTR:
        return sizeof(BSTR);
    case VT_DISPATCH:
    case VT_UNKNOWN:
        return sizeof(IUnknown*);
    case VT_VARIANT:
        return sizeof(VARIANT);
    default:
        return 0;
    }
}

namespace {
// The flags record what the elements own. ClearElements looks only at them, so a new owning
// element type needs a flag here as well as a case in CopyElement.
uint16_t FeaturesOf(VARTYPE vt) {
    switch (vt) {
    case VT_BSTR:
        return FADF_BSTR | FADF_HAVEVARTYPE;
    case VT_UNKNOWN:
        return FADF_UNKNOWN | FADF_HAVEVARTYPE;
    case VT_DISPATCH:
        return FADF_DISPATCH | FADF_HAVEVARTYPE;
    case VT_VARIANT:
        return FADF_VARIANT | FADF_HAVEVARTYPE;
    default:
        return FADF_HAVEVARTYPE;
    }
}

// Count of array headers in existence. Only AllocHeader and FreeHeader change it, so each header
// has to pass through both for the count to balance.
std::atomic<int64_t> g_liveArrays{0};

// Frees the header alone. The element block must already be freed, or never have been allocated.
void FreeHeader(SAFEARRAY* sa) {
    --g_liveArrays;
    std::free(sa);
}

SAFEARRAY* AllocHeader(uint32_t dims) {
    // The struct already contains one bound, so only the others need extra room: three dimensions
    // add two bounds.
    const size_t size = sizeof(SAFEARRAY) + sizeof(SAFEARRAYBOUND) * (dims > 0 ? dims - 1 : 0);
    auto* sa = static_cast<SAFEARRAY*>(std::calloc(1, size));
    if (sa) {
        ++g_liveArrays;
        sa->cDims = static_cast<uint16_t>(dims);
    }
    return sa;
}

// Releases what the elements in [from, to) own and leaves strings and interfaces null, so clearing
// a slot twice does no harm. Plain numeric elements are left as they are.
void ClearElements(SAFEARRAY* sa, uint32_t from, uint32_t to) {
    char* data = static_cast<char*>(sa->pvData);
    for (uint32_t i = from; i < to; ++i) {
        void* e = data + size_t{i} * sa->cbElements;
        if (sa->fFeatures & FADF_BSTR) {
            SysFreeString(*static_cast<BSTR*>(e));
            *static_cast<BSTR*>(e) = nullptr;
        } else if (sa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
            if (auto* p = *static_cast<IUnknown**>(e))
                p->Release();
            *static_cast<IUnknown**>(e) = nullptr;
        } else if (sa->fFeatures & FADF_VARIANT)
            VariantClear(static_cast<VARIANT*>(e));
    }
}

// Deep copy of one element. The destination must hold a valid value or zeros, because the string
// and interface cases release what was there.
HRESULT CopyElement(VARTYPE vt, void* dest, const void* src) {
    switch (vt) {
    case VT_BSTR: {
        BSTR s = *static_cast<const BSTR*>(src);
        // Copies by byte length, so strings with embedded nulls or an odd number of bytes survive.
        // A null string stays null and is not treated as a failed allocation.
        BSTR copy = s ? SysAllocStringByteLen(reinterpret_cast<const char*>(s), SysStringByteLen(s))
                      : nullptr;
        if (s && !copy)
            return E_OUTOFMEMORY;
        // The old string is freed only after the copy exists, so running out of memory leaves the
        // destination unchanged.
        SysFreeString(*static_cast<BSTR*>(dest));
        *static_cast<BSTR*>(dest) = copy;
        return S_OK;
    }
    case VT_UNKNOWN:
    case VT_DISPATCH: {
        IUnknown* p = *static_cast<IUnknown* const*>(src);
        // AddRef comes before the release of the old pointer. If both are the same object with one
        // reference, the other order would destroy it.
        if (p)
            p->AddRef();
        if (auto* old = *static_cast<IUnknown**>(dest))
            old->Release();
        *static_cast<IUnknown**>(dest) = p;
        return S_OK;
    }
    case VT_VARIANT:
        return VariantCopy(static_cast<VARIANT*>(dest), static_cast<const VARIANT*>(src));
    default:
        std::memcpy(dest, src, ElementSize(vt));
        return S_OK;
    }
}
} // namespace

uint32_t SafeArrayCount(const SAFEARRAY* sa) {
    if (!sa)
        return 0;
    // Starts at one and multiplies the dimensions: 3 by 4 gives 12. A single empty dimension makes
    // the whole array empty.
    uint64_t n = 1;
    for (uint32_t d = 0; d < sa->cDims; ++d)
        n *= sa->rgsabound[d].cElements;
    return static_cast<uint32_t>(n);
}

SAFEARRAY* SafeArrayCreate(VARTYPE vt, uint32_t dims, const SAFEARRAYBOUND* bounds) {
    const uint32_t size = ElementSize(vt);
    // The dimension count is stored in 16 bits, hence the upper limit.
    if (size == 0 || dims == 0 || dims > 0xFFFF || !bounds)
        return nullptr;
    SAFEARRAY* sa = AllocHeader(dims);
    if (!sa)
        return nullptr;
    sa->fFeatures = FeaturesOf(vt);
    sa->cbElements = size;
    sa->vt = vt;
    uint64_t count = 1;
    for (uint32_t d = 0; d < dims; ++d) {
        sa->rgsabound[d] = bounds[d];
        count *= bounds[d].cElements;
    }
    // The element block is limited to what 32 bits can count in bytes. A vector of 0x40000000
    // VT_I4 elements would need 2^32 bytes, one more than the limit, and is refused.
    if (count * size > std::numeric_limits<uint32_t>::max()) {
        FreeHeader(sa);
        return nullptr;
    }
    // An empty array is valid and keeps a null pvData. The zero fill matters for the rest: it
    // makes strings and interfaces null and variants VT_EMPTY, which CopyElement and ClearElements
    // can release.
    if (count > 0) {
        sa->pvData = std::calloc(static_cast<size_t>(count), size);
        if (!sa->pvData) {
            FreeHeader(sa);
            return nullptr;
        }
    }
    return sa;
}

int64_t SafeArrayLiveCount() {
    return g_liveArrays.load();
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, int32_t lowerBound, uint32_t count) {
    SAFEARRAYBOUND b{count, lowerBound};
    return SafeArrayCreate(vt, 1, &b);
}

// Null counts as success. A locked array is refused untouched, since someone may still hold a
// pointer into its data.
HRESULT SafeArrayDestroy(SAFEARRAY* sa) {
    if (!sa)
        return S_OK;
    if (sa->cLocks > 0)
        return DISP_E_ARRAYISLOCKED;
    if (sa->pvData) {
        // Elements go first, while the block that holds their pointers still exists.
        ClearElements(sa, 0, SafeArrayCount(sa));
        std::free(sa->pvData);
    }
    FreeHeader(sa);
    return S_OK;
}

HRESULT SafeArrayCopy(const SAFEARRAY* sa, SAFEARRAY** copy) {
    if (!copy)
        return E_POINTER;
    *copy = nullptr;
    // Copying a null array succeeds and yields null, so a variant with a null array can be copied
    // too.
    if (!sa)
        return S_OK;
    // The copy gets the same bounds but its own header, so locks held on the source do not carry
    // over.
    SAFEARRAY* c = SafeArrayCreate(sa->vt, sa->cDims, sa->rgsabound);
    if (!c)
        return E_OUTOFMEMORY;
    const uint32_t n = SafeArrayCount(sa);
    // Both arrays have the same shape, so one flat index covers all dimensions.
    for (uint32_t i = 0; i < n; ++i) {
        const HRESULT hr =
            CopyElement(sa->vt, static_cast<char*>(c->pvData) + size_t{i} * c->cbElements,
                        static_cast<const char*>(sa->pvData) + size_t{i} * sa->cbElements);
        if (FAILED(hr)) {
            // Slots not reached yet are still zero, so the half-filled copy can be destroyed in
            // the normal way.
            SafeArrayDestroy(c);
            return hr;
        }
    }
    *copy = c;
    return S_OK;
}

uint32_t SafeArrayGetDim(const SAFEARRAY* sa) {
    return sa ? sa->cDims : 0;
}
uint32_t SafeArrayGetElemsize(const SAFEARRAY* sa) {
    return sa ? sa->cbElements : 0;
}

HRESULT SafeArrayGetVartype(const SAFEARRAY* sa, VARTYPE* vt) {
    if (!sa || !vt)
        return E_INVALIDARG;
    *vt = sa->vt;
    return S_OK;
}

HRESULT SafeArrayGetLBound(const SAFEARRAY* sa, uint32_t dim, int32_t* bound) {
    if (!sa || !bound)
        return E_INVALIDARG;
    // Dimensions count from 1 here, while rgsabound counts from 0: dimension 1 is rgsabound[0].
    if (dim < 1 || dim > sa->cDims)
        return DISP_E_BADINDEX;
    *bound = sa->rgsabound[dim - 1].lLbound;
    return S_OK;
}

HRESULT SafeArrayGetUBound(const SAFEARRAY* sa, uint32_t dim, int32_t* bound) {
    if (!sa || !bound)
        return E_INVALIDARG;
    if (dim < 1 || dim > sa->cDims)
        return DISP_E_BADINDEX;
    // The upper bound is inclusive: lower bound 1 with 3 elements gives 3. An empty dimension
    // gives one less than its lower bound, such as -1 for 0. The sum uses 64 bits so that the step
    // before subtracting cannot overflow.
    const auto& b = sa->rgsabound[dim - 1];
    *bound = static_cast<int32_t>(int64_t{b.lLbound} + int64_t{b.cElements} - 1);
    return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* sa) {
    if (!sa)
        return E_INVALIDARG;
    // Locks nest. While the count is above zero, SafeArrayDestroy and SafeArrayRedim refuse to
    // work, but elements can still be read and written.
    ++sa->cLocks;
    return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* sa) {
    if (!sa)
        return E_INVALIDARG;
    // An unlock without a matching lock is reported and leaves the count at zero.
    if (sa->cLocks == 0)
        return E_UNEXPECTED;
    --sa->cLocks;
    return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* sa, void** data) {
    if (!sa || !data)
        return E_INVALIDARG;
    // The lock keeps the returned pointer valid against destroy and resize until
    // SafeArrayUnaccessData. For an empty array the call succeeds and the pointer is null.
    ++sa->cLocks;
    *data = sa->pvData;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* sa) {
    return SafeArrayUnlock(sa);
}

// Takes no lock, so the pointer is good only until the array is resized or destroyed. The caller
// must supply one index for each dimension.
HRESULT SafeArrayPtrOfIndex(SAFEARRAY* sa, const int32_t* indices, void** element) {
    if (!sa || !indices || !element)
        return E_INVALIDARG;
    // The last dimension varies fastest, as in a C array.
    uint64_t offset = 0;
    for (uint32_t d = 0; d < sa->cDims; ++d) {
        const auto& b = sa->rgsabound[d];
        // Makes the index relative to the lower bound, in 64 bits because the difference of two
        // 32-bit values may not fit in 32. In an empty dimension no index passes the test.
        const int64_t i = int64_t{indices[d]} - b.lLbound;
        if (i < 0 || i >= int64_t{b.cElements})
            return DISP_E_BADINDEX;
        // For bounds of 2 by 3 starting at 0, the indices {1, 2} give 0 * 2 + 1 = 1, then 1 * 3 +
        // 2 = 5, the last of six elements.
        offset = offset * b.cElements + static_cast<uint64_t>(i);
    }
    *element = static_cast<char*>(sa->pvData) + offset * sa->cbElements;
    return S_OK;
}

HRESULT SafeArrayGetElement(SAFEARRAY* sa, const int32_t* indices, void* value) {
    if (!value)
        return E_INVALIDARG;
    void* e = nullptr;
    HRESULT hr = SafeArrayPtrOfIndex(sa, indices, &e);
    if (FAILED(hr))
        return hr;
    // The destination is uninitialised memory of the caller.
    if (sa->vt == VT_BSTR)
        *static_cast<BSTR*>(value) = nullptr;
    else if (sa->vt == VT_UNKNOWN || sa->vt == VT_DISPATCH)
        *static_cast<IUnknown**>(value) = nullptr;
    else if (sa->vt == VT_VARIANT)
        VariantInit(static_cast<VARIANT*>(value));
    // The caller gets its own copy of a string or variant, or its own reference to an interface,
    // and has to release it.
    return CopyElement(sa->vt, value, e);
}

HRESULT SafeArrayPutElement(SAFEARRAY* sa, const int32_t* indices, const void* value) {
    void* e = nullptr;
    HRESULT hr = SafeArrayPtrOfIndex(sa, indices, &e);
    if (FAILED(hr))
        return hr;
    // A string or interface is passed as itself, every other type by its address.
    if (sa->vt == VT_BSTR || sa->vt == VT_UNKNOWN || sa->vt == VT_DISPATCH) {
        // CopyElement expects the address of the element, so the pointer is put in a local and its
        // address passed. A null value therefore stores a null string or interface.
        const void* itself = value;
        return CopyElement(sa->vt, e, &itself);
    }
    if (!value)
        return E_INVALIDARG;
    return CopyElement(sa->vt, e, value);
}

HRESULT SafeArrayRedim(SAFEARRAY* sa, const SAFEARRAYBOUND* last) {
    if (!sa || !last)
        return E_INVALIDARG;
    // Resizing may move the block, which would leave pointers given out under a lock dangling.
    if (sa->cLocks > 0)
        return DISP_E_ARRAYISLOCKED;
    const uint32_t oldCount = SafeArrayCount(sa);
    // Only the element count of the last dimension changes, so elements keep their
    // place when the array is one-dimensional or the row length stays.
    uint64_t newCount = uint64_t{last->cElements};
    for (uint32_t d = 0; d + 1 < sa->cDims; ++d)
        newCount *= sa->rgsabound[d].cElements;
    if (newCount < oldCount)
        ClearElements(sa, static_cast<uint32_t>(newCount), oldCount);
    // With a null pvData, realloc acts like malloc, so an empty array can grow. A size of zero is
    // handled apart below, because realloc does not treat it the same way everywhere.
    void* data = newCount ? std::realloc(sa->pvData, static_cast<size_t>(newCount) * sa->cbElements)
                          : nullptr;
    if (newCount && !data)
        return E_OUTOFMEMORY;
    if (!newCount)
        std::free(sa->pvData);
    // The memory that realloc adds is uninitialised; zeros give the new elements the same empty
    // state as in a fresh array.
    if (newCount > oldCount)
        std::memset(static_cast<char*>(data) + size_t{oldCount} * sa->cbElements, 0,
                    static_cast<size_t>(newCount - oldCount) * sa->cbElements);
    sa->pvData = data;
    // The whole bound is taken over, so the lower bound of the last dimension can change as well.
    sa->rgsabound[sa->cDims - 1] = *last;
    return S_OK;
}

// ---------------------------------------------------------------- variants

void VariantInit(VARIANT* v) {
    *v = VARIANT{};
}

namespace {
bool ValidBase(VARTYPE t) {
    switch (t) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_ERROR:
    case VT_BOOL:
    case VT_VARIANT:
    case VT_UNKNOWN:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
        return true;
    default:
        return false;
    }
}
// Accepts a known base type with optional array and reference flags. A variant may appear only by
// reference or as an array element, never directly inside another, and there is no reference to
// VT_EMPTY or VT_NULL.
bool ValidType(VARTYPE vt) {
    const VARTYPE base = vt & VT_TYPEMASK;
    if (vt & ~(VT_TYPEMASK | VT_ARRAY | VT_BYREF))
        return false;
    if (!ValidBase(base))
        return false;
    if (base == VT_VARIANT && !(vt & (VT_BYREF | VT_ARRAY)))
        return false;
    if ((vt & VT_BYREF) && (base == VT_EMPTY || base == VT_NULL))
        return false;
    return true;
}
} // namespace

HRESULT VariantClear(VARIANT* v) {
    if (!v)
        return E_INVALIDARG;
    // The type must be valid before the union is touched, so the variant has to be initialised;
    // random memory is either refused or misread as an owner.
    if (!ValidType(v->vt))
        return DISP_E_BADVARTYPE;
    // A reference owns nothing, so only the tag and pointer are reset and the target stays as it
    // is.
    if (!(v->vt & VT_BYREF)) {
        if (v->vt & VT_ARRAY) {
            if (v->parray) {
                const HRESULT hr = SafeArrayDestroy(v->parray);
                // A locked array makes the clear fail with the variant unchanged, so it still owns
                // the array.
                if (FAILED(hr))
                    return hr;
            }
        } else if (v->vt == VT_BSTR) {
            SysFreeString(v->bstrVal);
        } else if (v->vt == VT_DISPATCH || v->vt == VT_UNKNOWN) {
            if (v->punkVal)
                v->punkVal->Release();
        }
    }
    VariantInit(v);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
    if (!dest || !src)
        return E_INVALIDARG;
    // Copying onto itself must stop here, since it would otherwise do a full copy only to clear
    // the source.
    if (dest == src)
        return S_OK;
    if (!ValidType(src->vt))
        return DISP_E_BADVARTYPE;
    // The copy is completed in a local first. A failure leaves the destination as it was, and a
    // source that lives inside the destination, such as an element of its array, is read before it
    // is destroyed.
    VARIANT tmp = *src;
    // For a reference only the pointer is copied, so both variants then refer to the same target.
    // VariantCopyInd is the call that follows it.
    if (!(src->vt & VT_BYREF)) {
        if (src->vt & VT_ARRAY) {
            const HRESULT hr = SafeArrayCopy(src->parray, &tmp.parray);
            if (FAILED(hr))
                return hr;
        } else if (src->vt == VT_BSTR && src->bstrVal) {
            tmp.bstrVal = SysAllocStringByteLen(reinterpret_cast<const char*>(src->bstrVal),
                                                SysStringByteLen(src->bstrVal));
            if (!tmp.bstrVal)
                return E_OUTOFMEMORY;
        } else if ((src->vt == VT_DISPATCH || src->vt == VT_UNKNOWN) && src->punkVal) {
            src->punkVal->AddRef();
        }
    }
    const HRESULT hr = VariantClear(dest);
    if (FAILED(hr)) {
        // The destination could not be cleared, for example because its array is locked, so the
        // finished copy is released here.
        VariantClear(&tmp);
        return hr;
    }
    *dest = tmp;
    return S_OK;
}

HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src) {
    if (!dest || !src)
        return E_INVALIDARG;
    if (!(src->vt & VT_BYREF))
        return VariantCopy(dest, src);
    if (!ValidType(src->vt) || !src->byref)
        return DISP_E_BADVARTYPE;
    const VARTYPE base = src->vt & ~VT_BYREF;
    // A reference to a variant is followed until a plain value or a typed reference is reached. An
    // array of variants still has VT_ARRAY set and does not match.
    if (base == VT_VARIANT)
        return VariantCopyInd(dest, src->pvarVal);
    // This local only borrows the target's pointers and must not be cleared, or the target's
    // string, object or array would be released under its owner.
    VARIANT value;
    VariantInit(&value);
    value.vt = base;
    if (base & VT_ARRAY)
        value.parray = *src->pparray;
    else
        std::memcpy(&value.llVal, src->byref, ElementSize(base));
    return VariantCopy(dest, &value); // deep copy of the pointed-to value
}

namespace {

// Common form between source and target types. Only the field named by kind is meaningful; keeping
// integers apart from reals preserves all 64 bits.
struct Number {
    enum Kind { Int, UInt, Real } kind = Int;
    int64_t i = 0;
    uint64_t u = 0;
    double r = 0;
};

std::u16string_view Trim(std::u16string_view s) {
    while (!s.empty() && (s.front() == u' ' || s.front() == u'\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == u' ' || s.back() == u'\t'))
        s.remove_suffix(1);
    return s;
}

bool ParseNumber(BSTR text, Number& n) {
    const std::string s = Utf16ToUtf8(Trim(BstrView(text)));
    if (s.empty())
        return false;
    const char* b = s.data();
    const char* e = b + s.size();
    // from_chars does not accept a leading plus sign, so it is skipped for the integer attempt.
    const char* start = (*b == '+') ? b + 1 : b;
    int64_t iv = 0;
    auto [p, ec] = std::from_chars(start, e, iv);
    // The integer is tried first so that large values stay exact: 9007199254740993 would lose its
    // last digit as a double. Text such as "12.5", or an integer beyond 64 bits, goes on to the
    // real parser.
    if (ec == std::errc() && p == e && start != e) {
        n.kind = Number::Int;
        n.i = iv;
        return true;
    }
    char* end = nullptr;
    const double d = platform::crt::StrToD(s.c_str(), &end);
    // The whole text must be used up, so "12abc" is not a number.
    if (end != s.c_str() + s.size())
        return false;
    n.kind = Number::Real;
    n.r = d;
    return true;
}

// The integer cases set only i and rely on the kind a new Number starts with, so pass a fresh one.
// VT_NULL, arrays and objects end in the type mismatch.
HRESULT ToNumber(const VARIANT& v, Number& n) {
    switch (v.vt) {
    case VT_EMPTY:
        n.kind = Number::Int;
        n.i = 0;
        return S_OK;
    case VT_I1:
        n.i = v.cVal;
        return S_OK;
    case VT_I2:
        n.i = v.iVal;
        return S_OK;
    case VT_I4:
    case VT_INT:
        n.i = v.lVal;
        return S_OK;
    case VT_I8:
        n.i = v.llVal;
        return S_OK;
    case VT_UI1:
        n.i = v.bVal;
        return S_OK;
    case VT_UI2:
        n.i = v.uiVal;
        return S_OK;
    case VT_UI4:
    case VT_UINT:
        n.i = v.ulVal;
        return S_OK;
    case VT_UI8:
        n.kind = Number::UInt;
        n.u = v.ullVal;
        return S_OK;
    case VT_BOOL:
        // Any nonzero field counts as true and becomes -1, the value of VARIANT_TRUE.
        n.i = v.boolVal ? -1 : 0;
        return S_OK;
    case VT_R4:
        n.kind = Number::Real;
        n.r = v.fltVal;
        return S_OK;
    case VT_R8:
    case VT_DATE:
        n.kind = Number::Real;
        n.r = v.dblVal;
        return S_OK;
    case VT_CY:
        n.kind = Number::Real;
        // Currency is an integer count of ten-thousandths: 12500 stands for 1.25.
        n.r = static_cast<double>(v.cyVal.int64) / 10000.0;
        return S_OK;
    case VT_BSTR:
        return ParseNumber(v.bstrVal, n) ? S_OK : DISP_E_TYPEMISMATCH;
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

// To a signed range [lo, hi]; reals round half to even.
HRESULT ToSigned(const Number& n, int64_t lo, int64_t hi, int64_t& out) {
    if (n.kind == Number::Real) {
        // In the default rounding mode 2.5 becomes 2 and 3.5 becomes 4.
        const double r = std::nearbyint(n.r);
        // Written as a negated range test so that NaN, which fails every comparison, is refused
        // too.
        if (!(r >= static_cast<double>(lo) && r <= static_cast<double>(hi)))
            return DISP_E_OVERFLOW;
        // The largest int64_t rounds up to 2^63 as a double, so the range test alone would let
        // 2^63 through and the cast would be undefined.
        if (r >= 9.2233720368547758e18)
            return DISP_E_OVERFLOW;
        out = static_cast<int64_t>(r);
        return S_OK;
    }
    if (n.kind == Number::UInt) {
        if (n.u > static_cast<uint64_t>(hi))
            return DISP_E_OVERFLOW;
        out = static_cast<int64_t>(n.u);
        return S_OK;
    }
    if (n.i < lo || n.i > hi)
        return DISP_E_OVERFLOW;
    out = n.i;
    return S_OK;
}

HRESULT ToUnsigned(const Number& n, uint64_t hi, uint64_t& out, bool fromBool) {
    if (n.kind == Number::Real) {
        const double r = std::nearbyint(n.r);
        // The same guard as for signed values, here at 2^64. Rounding happens first, so -0.4
        // becomes zero and is accepted while -1 is refused.
        if (!(r >= 0 && r <= static_cast<double>(hi)) || r >= 1.8446744073709552e19)
            return DISP_E_OVERFLOW;
        out = static_cast<uint64_t>(r);
        return S_OK;
    }
    if (n.kind == Number::UInt) {
        if (n.u > hi)
            return DISP_E_OVERFLOW;
        out = n.u;
        return S_OK;
    }
    if (n.i < 0) {
        // VARIANT_TRUE becomes all bits set, as the original conversions do.
        if (fromBool) {
            out = hi;
            return S_OK;
        }
        return DISP_E_OVERFLOW;
    }
    if (static_cast<uint64_t>(n.i) > hi)
        return DISP_E_OVERFLOW;
    out = static_cast<uint64_t>(n.i);
    return S_OK;
}

// The number into an integer field, in the range of the field's type (the field takes the
// cut value also on failure; the caller then clears the whole variant).
template <class T> HRESULT ToInteger(const Number& n, T& field, bool fromBool) {
    HRESULT hr;
    // Picks the signed or unsigned path from the field's type, whose own limits become the range:
    // 300 into a uint8_t overflows, as 300 is above 255.
    if constexpr (std::is_signed_v<T>) {
        int64_t s = 0;
        hr = ToSigned(n, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), s);
        field = static_cast<T>(s);
    } else {
        uint64_t u = 0;
        hr = ToUnsigned(n, std::numeric_limits<T>::max(), u, fromBool);
        field = static_cast<T>(u);
    }
    return hr;
}

double AsReal(const Number& n) {
    return n.kind == Number::Real   ? n.r
           : n.kind == Number::UInt ? static_cast<double>(n.u)
                                    : static_cast<double>(n.i);
}

// Real to text as the automation conversions print it: up to 15 significant digits,
// exponent form "1E+20" / "1E-05" only when the value needs it.
std::string RealText(double r, int digits) {
    // A float is printed with 7 digits because widening it exposes noise: 0.1f at 15 digits would
    // read 0.100000001490116.
    std::string s = platform::crt::Format(digits == 7 ? "%.7G" : "%.15G", r);
    const size_t e = s.find('E');
    if (e != std::string::npos && e + 2 < s.size()) {
        size_t d = e + 2; // after the sign
        // Cuts the exponent to two digits where the formatter writes more: "1E+020" becomes
        // "1E+20". Exponents that need three digits, such as "1E+100", stay.
        while (s.size() - d > 2 && s[d] == '0')
            s.erase(d, 1);
    }
    return s;
}

// VT_EMPTY becomes an empty string, not an error. Types without a case, VT_DATE among them, report
// a type mismatch.
HRESULT ToText(const VARIANT& v, uint16_t flags, BSTR& out) {
    std::string s;
    switch (v.vt) {
    case VT_EMPTY:
        break;
    case VT_BOOL:
        // Without the flag a boolean prints as its numeric value, so true reads "-1".
        s = (flags & VARIANT_ALPHABOOL) ? (v.boolVal ? "True" : "False") : (v.boolVal ? "-1" : "0");
        break;
    case VT_R4:
        s = RealText(v.fltVal, 7);
        break;
    case VT_R8:
        s = RealText(v.dblVal, 15);
        break;
    case VT_CY:
        s = RealText(static_cast<double>(v.cyVal.int64) / 10000.0, 15);
        break;
    // Kept apart from the other integers because ToNumber puts this type in u, while the shared
    // case prints i.
    case VT_UI8:
        s = std::to_string(v.ullVal);
        break;
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_INT:
    case VT_I8:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UINT: {
        Number n;
        ToNumber(v, n);
        s = std::to_string(n.i);
        break;
    }
    default:
        return DISP_E_TYPEMISMATCH;
    }
    out = SysAllocStringUtf8(s);
    return out ? S_OK : E_OUTOFMEMORY;
}

bool IsNumericTarget(VARTYPE vt) {
    switch (vt) {
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_INT:
    case VT_I8:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UINT:
    case VT_UI8:
    case VT_R4:
    case VT_R8:
    case VT_DATE:
    case VT_CY:
    case VT_BOOL:
        return true;
    default:
        return false;
    }
}

// Converts a value that is no longer a reference. On success the caller owns out; on failure out
// holds nothing that needs release. The order of the tests matters, since later steps rely on
// earlier ones having dealt with arrays, objects and VT_NULL.
HRESULT Convert(VARIANT& out, const VARIANT& src, uint16_t flags, VARTYPE vt) {
    VariantInit(&out);
    if (src.vt == vt)
        return VariantCopy(&out, &src);
    if ((src.vt & VT_ARRAY) || (vt & VT_ARRAY))
        return DISP_E_TYPEMISMATCH;
    if (vt == VT_EMPTY)
        return S_OK;
    if (vt == VT_NULL) {
        // VT_NULL to VT_NULL was already handled as an equal type, so only VT_EMPTY is left as a
        // valid source.
        if (src.vt != VT_EMPTY)
            return DISP_E_TYPEMISMATCH;
        out.vt = VT_NULL;
        return S_OK;
    }
    if (src.vt == VT_DISPATCH || src.vt == VT_UNKNOWN) {
        if (vt == VT_DISPATCH || vt == VT_UNKNOWN) {
            if (!src.punkVal) {
                out.vt = vt;
                out.punkVal = nullptr;
                return S_OK;
            }
            void* p = nullptr;
            const HRESULT hr =
                src.punkVal->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, &p);
            if (FAILED(hr))
                return hr;
            out.vt = vt;
            // QueryInterface returned a counted reference, which now belongs to out; a further
            // AddRef would leak the object.
            out.punkVal = static_cast<IUnknown*>(p);
            return S_OK;
        }
        if (flags & VARIANT_NOVALUEPROP)
            return DISP_E_TYPEMISMATCH;
        // An object converted to a plain type stands for its default property, which is read with
        // no arguments and then converted. The flag tested above turns this off.
        ComPtr<IDispatch> disp;
        if (!src.punkVal || FAILED(src.punkVal->QueryInterface(IID_IDispatch, disp.PutVoid())))
            return DISP_E_TYPEMISMATCH;
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        Variant value;
        HRESULT hr = disp->Invoke(DISPID_VALUE, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET,
                                  &none, &value, nullptr, nullptr);
        if (FAILED(hr))
            return DISP_E_TYPEMISMATCH;
        // A property that yields another object is not followed, which limits the recursion below
        // to one step.
        if (value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN)
            return DISP_E_TYPEMISMATCH;
        return Convert(out, value, flags, vt);
    }
    if (vt == VT_DISPATCH || vt == VT_UNKNOWN) {
        if (src.vt != VT_EMPTY)
            return DISP_E_TYPEMISMATCH;
        out.vt = vt;
        out.punkVal = nullptr;
        return S_OK;
    }
    if (src.vt == VT_NULL)
        return DISP_E_TYPEMISMATCH;
    if (src.vt == VT_ERROR || vt == VT_ERROR) {
        // Error codes convert only to and from the 32-bit integers, and the bits are copied
        // unchanged, so 0x80004005 as VT_UI4 keeps its value without a range check.
        const VARTYPE other = src.vt == VT_ERROR ? vt : src.vt;
        if (other != VT_I4 && other != VT_UI4 && other != VT_INT && other != VT_UINT)
            return DISP_E_TYPEMISMATCH;
        out.vt = vt;
        out.lVal = src.lVal;
        return S_OK;
    }
    if (vt == VT_BSTR) {
        out.vt = VT_BSTR;
        const HRESULT hr = ToText(src, flags, out.bstrVal);
        if (FAILED(hr))
            VariantInit(&out);
        return hr;
    }
    if (!IsNumericTarget(vt))
        return DISP_E_TYPEMISMATCH;
    if (vt == VT_BOOL && src.vt == VT_BSTR) {
        // The words are tried before the numeric path, which would refuse them. Other text still
        // goes on as a number, so "0" gives false and "2" gives true.
        const std::u16string_view t = Trim(BstrView(src.bstrVal));
        if (NamesEqual(t, u"True") || NamesEqual(t, u"False")) {
            out.vt = VT_BOOL;
            out.boolVal = NamesEqual(t, u"True") ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        }
    }
    Number n;
    HRESULT hr = ToNumber(src, n);
    if (FAILED(hr))
        return hr;
    // Lets ToUnsigned tell true from a real -1: true into VT_UI1 gives 255, while the integer -1
    // overflows.
    const bool fromBool = src.vt == VT_BOOL;
    switch (vt) {
    case VT_I1:
        hr = ToInteger(n, out.cVal, fromBool);
        break;
    case VT_I2:
        hr = ToInteger(n, out.iVal, fromBool);
        break;
    case VT_I4:
    case VT_INT:
        hr = ToInteger(n, out.lVal, fromBool);
        break;
    case VT_I8:
        hr = ToInteger(n, out.llVal, fromBool);
        break;
    case VT_UI1:
        hr = ToInteger(n, out.bVal, fromBool);
        break;
    case VT_UI2:
        hr = ToInteger(n, out.uiVal, fromBool);
        break;
    case VT_UI4:
    case VT_UINT:
        hr = ToInteger(n, out.ulVal, fromBool);
        break;
    case VT_UI8:
        hr = ToInteger(n, out.ullVal, fromBool);
        break;
    case VT_R4: {
        const double r = AsReal(n);
        // Finite values beyond the float range are an overflow, but an infinity that was already
        // in the source passes through.
        if (std::isfinite(r) && std::fabs(r) > FLT_MAX)
            hr = DISP_E_OVERFLOW;
        out.fltVal = static_cast<float>(r);
        break;
    }
    case VT_R8:
    case VT_DATE:
        out.dblVal = AsReal(n);
        break;
    case VT_CY: {
        // Scales to ten-thousandths and rounds, so 1.25 is stored as 12500. The negated test below
        // also refuses NaN.
        const double r = std::nearbyint(AsReal(n) * 10000.0);
        if (!(std::fabs(r) < 9.2233720368547758e18))
            hr = DISP_E_OVERFLOW;
        else
            out.cyVal.int64 = static_cast<int64_t>(r);
        break;
    }
    case VT_BOOL:
        out.boolVal = (n.kind == Number::Real   ? n.r != 0
                       : n.kind == Number::UInt ? n.u != 0
                                                : n.i != 0)
                          ? VARIANT_TRUE
                          : VARIANT_FALSE;
        break;
    default:
        hr = DISP_E_TYPEMISMATCH;
    }
    if (FAILED(hr)) {
        // A field may have been written before the failure was found, so out is put back to empty.
        VariantInit(&out);
        return hr;
    }
    out.vt = vt;
    return S_OK;
}

} // namespace

HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, uint16_t flags, VARTYPE vt) {
    if (!dest || !src)
        return E_INVALIDARG;
    if (!ValidType(src->vt))
        return DISP_E_BADVARTYPE;
    // The result is a value, so a reference cannot be a target type.
    if ((vt & VT_BYREF) || (!ValidType(vt) && vt != VT_EMPTY && vt != VT_NULL))
        return DISP_E_BADVARTYPE;
    Variant value;
    // Follows references and makes a deep copy, so the conversion below works on a value of its
    // own and the source is left alone.
    HRESULT hr = VariantCopyInd(&value, src);
    if (FAILED(hr))
        return hr;
    // The result is built beside the destination. That lets dest and src be the same variant, and
    // a failed conversion leaves dest unchanged.
    VARIANT out;
    hr = Convert(out, value, flags, vt);
    if (FAILED(hr))
        return hr;
    hr = VariantClear(dest);
    if (FAILED(hr)) {
        VariantClear(&out);
        return hr;
    }
    *dest = out;
    return S_OK;
}

// ---------------------------------------------------------------- Variant

Variant::Variant(IDispatch* p) {
    // The base fields are set to empty first, then tagged. A null pointer still gives VT_DISPATCH,
    // not VT_EMPTY.
    VariantInit(this);
    vt = VT_DISPATCH;
    pdispVal = p;
    if (p)
        p->AddRef();
}

// The pointer is stored without copying, so clearing the variant destroys the array and the caller
// must not destroy it as well. A null array gives a default Variant.
Variant Variant::FromArray(SAFEARRAY* array) {
    Variant v;
    if (!array)
        return v;
    v.vt = VT_ARRAY | array->vt;
    v.parray = array;
    return v;
}

Variant Variant::Bytes(const void* data, size_t size) {
    SAFEARRAY* sa = SafeArrayCreateVector(VT_UI1, 0, static_cast<uint32_t>(size));
    // An array of size zero has no data block, so the copy is skipped. If the array could not be
    // created, FromArray receives null.
    if (sa && size)
        std::memcpy(sa->pvData, data, size);
    return FromArray(sa);
}

Variant Variant::Doubles(const std::vector<double>& values) {
    SAFEARRAY* sa = SafeArrayCreateVector(VT_R8, 0, static_cast<uint32_t>(values.size()));
    // The elements are laid out as a C array of double, so one block copy fills them.
    if (sa && !values.empty())
        std::memcpy(sa->pvData, values.data(), values.size() * sizeof(double));
    return FromArray(sa);
}

// The fallback is used only when conversion fails, as for VT_NULL or the text "abc". An empty
// variant converts to 0, and 2.5 rounds to 2.
int32_t Variant::ToInt32(int32_t fallback) const {
    Variant v;
    return SUCCEEDED(VariantChangeType(&v, this, 0, VT_I4)) ? v.lVal : fallback;
}

double Variant::ToDouble(double fallback) const {
    Variant v;
    return SUCCEEDED(VariantChangeType(&v, this, 0, VT_R8)) ? v.dblVal : fallback;
}

// Accepts numbers, numeric text and the words true and false; other text gives the fallback.
bool Variant::ToBool(bool fallback) const {
    Variant v;
    return SUCCEEDED(VariantChangeType(&v, this, 0, VT_BOOL)) ? v.boolVal != VARIANT_FALSE
                                                              : fallback;
}

// The flag makes booleans read "True" or "False" here, not "-1" or "0". An empty variant converts
// to empty text and does not use the fallback.
std::string Variant::ToUtf8(const std::string& fallback) const {
    Variant v;
    return SUCCEEDED(VariantChangeType(&v, this, VARIANT_ALPHABOOL, VT_BSTR))
               ? BstrToUtf8(v.bstrVal)
               : fallback;
}

} // namespace platform::com
