#pragma once
// VARIANT with the VT_ codes and the semantics callers rely on: VariantClear frees what
// the value owns (BSTR, interface reference, array), VariantCopy copies deeply (a new
// BSTR, an added reference, a copied array), VariantChangeType converts between the
// common types with the usual rules (VARIANT_TRUE is -1, numbers round half to even,
// out-of-range values give DISP_E_OVERFLOW, text parses in the classic locale).
// SAFEARRAY: arrays of any dimension count over the element types below.

#include <string>
#include <string_view>
#include <vector>

#include "platform/com/Bstr.h"
#include "platform/com/Unknown.h"

namespace platform::com {

struct IDispatch;

enum : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_VOID = 24,
    VT_HRESULT = 25,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0x0FFF,
};

// VariantChangeType flags.
inline constexpr uint16_t VARIANT_NOVALUEPROP = 0x01;
inline constexpr uint16_t VARIANT_ALPHABOOL = 0x02;

struct SAFEARRAYBOUND {
    uint32_t cElements;
    int32_t lLbound;
};

inline constexpr uint16_t FADF_BSTR = 0x0100;
inline constexpr uint16_t FADF_UNKNOWN = 0x0200;
inline constexpr uint16_t FADF_DISPATCH = 0x0400;
inline constexpr uint16_t FADF_VARIANT = 0x0800;
inline constexpr uint16_t FADF_HAVEVARTYPE = 0x0080;

// rgsabound[0] is the first dimension (dimension 1 of the bound functions).
struct SAFEARRAY {
    uint16_t cDims;
    uint16_t fFeatures;
    uint32_t cbElements;
    uint32_t cLocks;
    VARTYPE vt;
    void* pvData;
    SAFEARRAYBOUND rgsabound[1];
};

struct CY {
    int64_t int64;
};

struct VARIANT {
    VARTYPE vt = VT_EMPTY;
    uint16_t wReserved1 = 0, wReserved2 = 0, wReserved3 = 0;
    union {
        int64_t llVal = 0;
        uint64_t ullVal;
        int32_t lVal;
        uint32_t ulVal;
        int32_t intVal;
        uint32_t uintVal;
        int16_t iVal;
        uint16_t uiVal;
        int8_t cVal;
        uint8_t bVal;
        float fltVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        CY cyVal;
        DATE date;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        int64_t* pllVal;
        uint64_t* pullVal;
        int32_t* plVal;
        uint32_t* pulVal;
        int32_t* pintVal;
        uint32_t* puintVal;
        int16_t* piVal;
        uint16_t* puiVal;
        int8_t* pcVal;
        uint8_t* pbVal;
        float* pfltVal;
        double* pdblVal;
        VARIANT_BOOL* pboolVal;
        SCODE* pscode;
        CY* pcyVal;
        DATE* pdate;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        SAFEARRAY** pparray;
        VARIANT* pvarVal;
        void* byref;
    };
};
using VARIANTARG = VARIANT;

void VariantInit(VARIANT* v);
HRESULT VariantClear(VARIANT* v);
// dest is cleared first; a by-reference source is copied as the reference.
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src);
// As VariantCopy, but a by-reference source is copied as the value it points to.
HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src);
// dest may be src (converted in place). A VT_DISPATCH source converts through its
// DISPID_VALUE property unless VARIANT_NOVALUEPROP.
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, uint16_t flags, VARTYPE vt);

// The byte size of one element of an array of vt; 0 when vt cannot be an element.
uint32_t ElementSize(VARTYPE vt);

SAFEARRAY* SafeArrayCreate(VARTYPE vt, uint32_t dims, const SAFEARRAYBOUND* bounds);
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, int32_t lowerBound, uint32_t count);
HRESULT SafeArrayDestroy(SAFEARRAY* array);
// Arrays allocated and not yet destroyed in this process (for tests of ownership rules).
int64_t SafeArrayLiveCount();
HRESULT SafeArrayCopy(const SAFEARRAY* array, SAFEARRAY** copy);
uint32_t SafeArrayGetDim(const SAFEARRAY* array);
uint32_t SafeArrayGetElemsize(const SAFEARRAY* array);
HRESULT SafeArrayGetVartype(const SAFEARRAY* array, VARTYPE* vt);
// dim counts from 1.
HRESULT SafeArrayGetLBound(const SAFEARRAY* array, uint32_t dim, int32_t* bound);
HRESULT SafeArrayGetUBound(const SAFEARRAY* array, uint32_t dim, int32_t* bound);
HRESULT SafeArrayLock(SAFEARRAY* array);
HRESULT SafeArrayUnlock(SAFEARRAY* array);
HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data);
HRESULT SafeArrayUnaccessData(SAFEARRAY* array);
// indices: one per dimension, in dimension order. Element copies follow VariantCopy:
// a BSTR is copied, an interface gets a reference. PutElement takes a BSTR or an
// interface pointer as itself and every other type by its address; GetElement writes
// to the address given.
HRESULT SafeArrayPtrOfIndex(SAFEARRAY* array, const int32_t* indices, void** element);
HRESULT SafeArrayGetElement(SAFEARRAY* array, const int32_t* indices, void* value);
HRESULT SafeArrayPutElement(SAFEARRAY* array, const int32_t* indices, const void* value);
// Changes the element count of the last dimension.
HRESULT SafeArrayRedim(SAFEARRAY* array, const SAFEARRAYBOUND* lastBound);
// Total element count.
uint32_t SafeArrayCount(const SAFEARRAY* array);

// Owner of one VARIANT; the value semantics of VariantCopy/VariantClear.
class Variant : public VARIANT {
public:
    // Empty by the member initialisers of VARIANT; clearing an empty value is skipped,
    // so that arrays of them cost nothing on the dispatch path.
    Variant() = default;
    Variant(const VARIANT& v) {
        VariantInit(this);
        VariantCopy(this, &v);
    }
    Variant(const Variant& v) : Variant(static_cast<const VARIANT&>(v)) {}
    Variant(Variant&& v) noexcept {
        *static_cast<VARIANT*>(this) = v;
        VariantInit(&v);
    }
    ~Variant() {
        if (vt != VT_EMPTY)
            VariantClear(this);
    }
    Variant& operator=(const Variant& v) {
        if (this != &v)
            VariantCopy(this, &v);
        return *this;
    }
    Variant& operator=(Variant&& v) noexcept {
        if (this != &v) {
            VariantClear(this);
            *static_cast<VARIANT*>(this) = v;
            VariantInit(&v);
        }
        return *this;
    }

    Variant(int16_t v) {
        vt = VT_I2;
        iVal = v;
    }
    Variant(int32_t v) {
        vt = VT_I4;
        lVal = v;
    }
    Variant(uint32_t v) {
        vt = VT_UI4;
        ulVal = v;
    }
    Variant(uint8_t v) {
        vt = VT_UI1;
        bVal = v;
    }
    Variant(int64_t v) {
        vt = VT_I8;
        llVal = v;
    }
    Variant(double v) {
        vt = VT_R8;
        dblVal = v;
    }
    Variant(float v) {
        vt = VT_R4;
        fltVal = v;
    }
    Variant(bool v) {
        vt = VT_BOOL;
        boolVal = v ? VARIANT_TRUE : VARIANT_FALSE;
    }
    Variant(const char* utf8) {
        vt = VT_BSTR;
        bstrVal = SysAllocStringUtf8(utf8 ? utf8 : "");
    }
    Variant(const std::string& utf8) {
        vt = VT_BSTR;
        bstrVal = SysAllocStringUtf8(utf8);
    }
    Variant(std::u16string_view text) {
        vt = VT_BSTR;
        bstrVal = SysAllocStringLen(text.data(), static_cast<uint32_t>(text.size()));
    }
    Variant(const Bstr& text) {
        vt = VT_BSTR;
        bstrVal = text.Copy();
    }
    Variant(IDispatch* p);
    Variant(IUnknown* p) {
        vt = VT_UNKNOWN;
        punkVal = p;
        if (p)
            p->AddRef();
    }

    static Variant Error(SCODE code) {
        Variant v;
        v.vt = VT_ERROR;
        v.scode = code;
        return v;
    }
    // The value of an omitted optional argument.
    static Variant Missing() { return Error(DISP_E_PARAMNOTFOUND); }
    static Variant Null() {
        Variant v;
        v.vt = VT_NULL;
        return v;
    }
    // Takes over the contents of v (which is left VT_EMPTY).
    static Variant Take(VARIANT& v) {
        Variant r;
        *static_cast<VARIANT*>(&r) = v;
        VariantInit(&v);
        return r;
    }
    // Array owned by the new value.
    static Variant FromArray(SAFEARRAY* array);
    static Variant Bytes(const void* data, size_t size);
    static Variant Doubles(const std::vector<double>& values);

    void Clear() { VariantClear(this); }
    // Moves the value into an out parameter (which must be initialised or empty).
    void Detach(VARIANT* out) {
        VariantClear(out);
        *out = *this;
        VariantInit(this);
    }
    HRESULT ChangeType(VARTYPE type, const VARIANT* src = nullptr) {
        return VariantChangeType(this, src ? src : this, 0, type);
    }
    bool IsMissing() const { return vt == VT_ERROR && scode == DISP_E_PARAMNOTFOUND; }

    // Converted copies; the fallback when the value does not convert.
    int32_t ToInt32(int32_t fallback = 0) const;
    double ToDouble(double fallback = 0) const;
    bool ToBool(bool fallback = false) const;
    std::string ToUtf8(const std::string& fallback = {}) const;
};

} // namespace platform::com
