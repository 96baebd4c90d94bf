/*
 * Turns the list VARIANTs of the component contract into standard vectors and back. Both readers
 * let Vector check the element type and the dimension, then copy the elements out between
 * SafeArrayAccessData and SafeArrayUnaccessData, so the caller's VARIANT is left as it was. The
 * three makers share MakeArray and differ only in the element type and in the lambda that stores
 * one element.
 */
#include "reporting/ReportSupport/ContractValues.h"

namespace VEXA::REPORT {

using namespace platform::com;

namespace {

// The array of a one-dimensional VARIANT of that element type, or null.
SAFEARRAY* Vector(const VARIANT& value, VARTYPE element) {
    if (value.vt != (VT_ARRAY | element) || !value.parray || SafeArrayGetDim(value.parray) != 1)
        return nullptr;
    return value.parray;
}

template <class T>
VARIANT MakeArray(VARTYPE element, const std::vector<T>& values, bool emptyIsNothing, auto&& put) {
    VARIANT v;
    VariantInit(&v);
    if (values.empty() && emptyIsNothing)
        return v;
    SAFEARRAY* sa = SafeArrayCreateVector(element, 0, static_cast<uint32_t>(values.size()));
    // A failed allocation comes back as VT_EMPTY, the same answer as an empty list made with
    // emptyIsNothing.
    if (!sa)
        return v;
    void* data = nullptr;
    SafeArrayAccessData(sa, &data);
    for (size_t i = 0; i < values.size(); ++i)
        put(data, i, values[i]);
    SafeArrayUnaccessData(sa);
    v.vt = VT_ARRAY | element;
    v.parray = sa;
    return v;
}

} // namespace

bool ReadTextArray(const VARIANT& value, std::vector<std::string>& texts) {
    texts.clear();
    SAFEARRAY* sa = Vector(value, VT_BSTR);
    if (!sa)
        return false;
    void* data = nullptr;
    if (SafeArrayAccessData(sa, &data) != S_OK)
        return false;
    const uint32_t n = SafeArrayCount(sa);
    // Each text is a copy; the BSTRs still belong to the array and go when the caller clears the
    // VARIANT.
    for (uint32_t i = 0; i < n; ++i)
        texts.push_back(BstrToUtf8(static_cast<BSTR*>(data)[i]));
    SafeArrayUnaccessData(sa);
    return true;
}

std::vector<int32_t> ReadIntArray(const VARIANT& value) {
    std::vector<int32_t> out;
    SAFEARRAY* sa = Vector(value, VT_I4);
    void* data = nullptr;
    if (!sa || SafeArrayAccessData(sa, &data) != S_OK)
        return out;
    const auto* p = static_cast<const int32_t*>(data);
    out.assign(p, p + SafeArrayCount(sa));
    SafeArrayUnaccessData(sa);
    return out;
}

VARIANT MakeTextArray(const std::vector<std::string>& texts, bool emptyIsNothing) {
    return MakeArray(VT_BSTR, texts, emptyIsNothing, [](void* d, size_t i, const std::string& t) {
        // The array owns the new BSTR from here on, so VariantClear on the result frees the
        // strings with it.
        static_cast<BSTR*>(d)[i] = SysAllocStringUtf8(t);
    });
}

VARIANT MakeIntArray(const std::vector<int32_t>& numbers, bool emptyIsNothing) {
    return MakeArray(VT_I4, numbers, emptyIsNothing,
                     [](void* d, size_t i, int32_t n) { static_cast<int32_t*>(d)[i] = n; });
}

VARIANT MakeByteArray(const std::vector<uint8_t>& bytes) {
    return MakeArray(VT_UI1, bytes, false,
                     [](void* d, size_t i, uint8_t b) { static_cast<uint8_t*>(d)[i] = b; });
}

} // namespace VEXA::REPORT
