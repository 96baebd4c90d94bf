// BSTR, VARIANT and SAFEARRAY semantics.

#include <gtest/gtest.h>

#include <cstring>
#include <locale>
#include <sstream>

#include "platform/com/Dispatch.h"
#include "platform/com/Variant.h"

using namespace platform::com;

TEST(Bstr, LengthPrefixHoldsEmbeddedZerosAndNullIsEmpty) {
    // The zero sits inside the text, so a length found by searching for a terminator would be 1
    // instead of 3.
    const char16_t text[] = {u'a', 0, u'b'};
    BSTR s = SysAllocStringLen(text, 3);
    EXPECT_EQ(SysStringLen(s), 3u);
    EXPECT_EQ(SysStringByteLen(s), 6u);
    // The terminator lies behind the counted characters and is not part of the length.
    EXPECT_EQ(s[3], 0);
    EXPECT_EQ(BstrView(s), std::u16string_view(text, 3));
    SysFreeString(s);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(BstrToUtf8(nullptr), "");
    // An odd byte length is kept as it is; the character count rounds down, 3 / 2 = 1.
    BSTR odd = SysAllocStringByteLen("abc", 3);
    EXPECT_EQ(SysStringByteLen(odd), 3u);
    EXPECT_EQ(SysStringLen(odd), 1u);
    SysFreeString(odd);
}

TEST(Bstr, Utf8RoundTripAndMalformedInput) {
    // The literal is split because a hex escape takes every hex digit that follows, so "\x9F" and
    // "e" would merge into one escape.
    const std::string text = "Gr\xC3\xBC\xC3\x9F"
                             "e \xF0\x9F\x98\x80";
    // Four letters, one of them ü and one ß, plus "e" and a space... are counted in UTF-16 units,
    // not bytes.
    const std::u16string wide = Utf8ToUtf16(text);
    EXPECT_EQ(wide.size(), 8u); // the emoji is a surrogate pair
    EXPECT_EQ(Utf16ToUtf8(wide), text);
    EXPECT_EQ(Utf8ToUtf16("a\xFF"
                          "b"),
              std::u16string(u"a\uFFFDb"));
    // A high surrogate without its partner has no UTF-8 form, so it becomes U+FFFD, which is EF BF
    // BD.
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
    Bstr b("x\xC3\xA9");
    EXPECT_EQ(b.Length(), 2u);
    EXPECT_EQ(Bstr(b).Utf8(), "x\xC3\xA9");
}

namespace {
// Its only member is the default property DISPID_VALUE, which the conversion tests read through a
// VARIANT; the copy test uses it for its reference count.
class Counted final : public ComObject<DispatchImpl<Counted>> {
public:
    explicit Counted(int32_t value = 7) : value_(value) {}
    static const DispatchTable<Counted>& Table() {
        static const DispatchTable<Counted> table{
            {DISPID_VALUE,
             "Value",
             MemberKind::PropertyGet,
             {},
             [](Counted& self, DispArgs&, Variant& r) {
                 r = Variant(self.value_);
                 return S_OK;
             }},
        };
        return table;
    }

private:
    int32_t value_;
};
} // namespace

TEST(Variant, CopyIsDeepAndClearReleases) {
    auto obj = MakeObject<Counted>();
    {
        Variant a(std::string("text"));
        Variant b(a);
        EXPECT_NE(a.bstrVal, b.bstrVal);
        EXPECT_EQ(BstrView(a.bstrVal), BstrView(b.bstrVal));
        Variant d(static_cast<IDispatch*>(obj.Get()));
        // One reference is held by obj and one by d. Each copied Variant adds its own, so e raises
        // the count to 3.
        EXPECT_EQ(obj->RefCount(), 2u);
        Variant e(d);
        EXPECT_EQ(obj->RefCount(), 3u);
        // Clear gives up the reference at once and sets VT_EMPTY, which keeps the destructor of e
        // from releasing it a second time.
        e.Clear();
        EXPECT_EQ(e.vt, VT_EMPTY);
        EXPECT_EQ(obj->RefCount(), 2u);
    }
    // The inner scope has ended, so the destructor of d has released its reference and only obj is
    // left.
    EXPECT_EQ(obj->RefCount(), 1u);
    VARIANT bad;
    // With an unknown type there is no telling what the union holds, so VariantClear has to refuse
    // instead of freeing something.
    bad.vt = 0x0FFF;
    EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
}

TEST(Variant, CopyIndDereferences) {
    int32_t target = 12;
    VARIANT ref;
    ref.vt = VT_BYREF | VT_I4;
    ref.plVal = &target;
    Variant plain;
    // A plain copy keeps the reference and still points at target; VariantCopyInd follows it and
    // stores the value 12 itself.
    ASSERT_EQ(VariantCopy(&plain, &ref), S_OK);
    EXPECT_EQ(plain.vt, VT_BYREF | VT_I4);
    ASSERT_EQ(VariantCopyInd(&plain, &ref), S_OK);
    EXPECT_EQ(plain.vt, VT_I4);
    EXPECT_EQ(plain.lVal, 12);
}

// One conversion: the source, the wanted type, the flags and the expected outcome. expect is left
// empty for rows that fail.
struct ChangeCase {
    Variant from;
    VARTYPE to;
    uint16_t flags;
    HRESULT hr;
    std::string expect; // the result as text (compared for success cases)
};

// Puts a type tag before the value, so the number 42 ("i4:42") and the string "42" ("s:42") do not
// compare equal.
static std::string Show(const VARIANT& v) {
    switch (v.vt) {
    case VT_BSTR:
        return "s:" + BstrToUtf8(v.bstrVal);
    case VT_I2:
        return "i2:" + std::to_string(v.iVal);
    case VT_I4:
        return "i4:" + std::to_string(v.lVal);
    case VT_UI1:
        return "u1:" + std::to_string(v.bVal);
    case VT_UI4:
        return "u4:" + std::to_string(v.ulVal);
    // Prints the raw number, so true shows as -1, the value a VARIANT_BOOL uses for it.
    case VT_BOOL:
        return "b:" + std::to_string(v.boolVal);
    case VT_R8: {
        std::ostringstream o;
        // A new stream takes the global locale, which could print a decimal comma; the classic one
        // keeps "1.5" stable.
        o.imbue(std::locale::classic());
        o << v.dblVal;
        return "r8:" + o.str();
    }
    case VT_ERROR:
        return "e:" + std::to_string(v.scode);
    case VT_EMPTY:
        return "empty";
    default:
        return "vt" + std::to_string(v.vt);
    }
}

TEST(Variant, ChangeTypeOfTheCommonTypes) {
    // Halves round to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. True is -1,
    // which becomes 255 in a UI1, although the I4 value -1 is refused for UI4. Conversion to BOOL
    // tests for nonzero without rounding, so 0.25 is true. Empty converts to 0 or an empty string,
    // while Null is a type mismatch.
    const ChangeCase cases[] = {
        {Variant("42"), VT_I4, 0, S_OK, "i4:42"},
        {Variant(" -7 "), VT_I2, 0, S_OK, "i2:-7"},
        {Variant("1.5e2"), VT_R8, 0, S_OK, "r8:150"},
        {Variant("abc"), VT_I4, 0, DISP_E_TYPEMISMATCH, ""},
        {Variant(40000), VT_I2, 0, DISP_E_OVERFLOW, ""},
        {Variant(-1), VT_UI4, 0, DISP_E_OVERFLOW, ""},
        {Variant(2.5), VT_I4, 0, S_OK, "i4:2"},
        {Variant(3.5), VT_I4, 0, S_OK, "i4:4"},
        {Variant(-2.5), VT_I4, 0, S_OK, "i4:-2"},
        {Variant(true), VT_I4, 0, S_OK, "i4:-1"},
        {Variant(true), VT_UI1, 0, S_OK, "u1:255"},
        {Variant(0), VT_BOOL, 0, S_OK, "b:0"},
        {Variant(0.25), VT_BOOL, 0, S_OK, "b:-1"},
        {Variant("true"), VT_BOOL, 0, S_OK, "b:-1"},
        {Variant(true), VT_BSTR, 0, S_OK, "s:-1"},
        {Variant(false), VT_BSTR, VARIANT_ALPHABOOL, S_OK, "s:False"},
        {Variant(0.1), VT_BSTR, 0, S_OK, "s:0.1"},
        {Variant(1e20), VT_BSTR, 0, S_OK, "s:1E+20"},
        {Variant(1.5e-7), VT_BSTR, 0, S_OK, "s:1.5E-07"},
        {Variant(int16_t{-3}), VT_BSTR, 0, S_OK, "s:-3"},
        {Variant(), VT_I4, 0, S_OK, "i4:0"},
        {Variant(), VT_BSTR, 0, S_OK, "s:"},
        {Variant::Null(), VT_I4, 0, DISP_E_TYPEMISMATCH, ""},
        {Variant::Error(DISP_E_PARAMNOTFOUND), VT_I4, 0, S_OK,
         "i4:" + std::to_string(DISP_E_PARAMNOTFOUND)},
        {Variant::Error(E_FAIL), VT_BSTR, 0, DISP_E_TYPEMISMATCH, ""},
    };
    for (const auto& c : cases) {
        Variant out;
        const HRESULT hr = VariantChangeType(&out, &c.from, c.flags, c.to);
        EXPECT_EQ(hr, c.hr) << Show(c.from) << " -> " << c.to;
        if (SUCCEEDED(hr))
            EXPECT_EQ(Show(out), c.expect) << Show(c.from);
        else
            EXPECT_EQ(out.vt, VT_EMPTY) << "a failed conversion leaves the target alone";
    }
}

TEST(Variant, ChangeTypeInPlaceByRefAndThroughTheValueProperty) {
    Variant v("17");
    // Source and target are the same variable, so the string must be read before the result
    // replaces it.
    ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_I4), S_OK);
    EXPECT_EQ(Show(v), "i4:17");

    double d = 2.75;
    VARIANT ref;
    ref.vt = VT_BYREF | VT_R8;
    ref.pdblVal = &d;
    Variant fromRef;
    ASSERT_EQ(VariantChangeType(&fromRef, &ref, 0, VT_BSTR), S_OK);
    EXPECT_EQ(Show(fromRef), "s:2.75");

    auto obj = MakeObject<Counted>(99);
    Variant disp(static_cast<IDispatch*>(obj.Get()));
    Variant number;
    // An object has no number of its own, so the conversion reads its default property, here 99.
    // VARIANT_NOVALUEPROP forbids that step, and the same call then fails.
    ASSERT_EQ(VariantChangeType(&number, &disp, 0, VT_I4), S_OK);
    EXPECT_EQ(number.lVal, 99);
    EXPECT_EQ(VariantChangeType(&number, &disp, VARIANT_NOVALUEPROP, VT_I4), DISP_E_TYPEMISMATCH);
    Variant unk;
    // Going from IDispatch to IUnknown asks for another interface on the same object; the value
    // property plays no part.
    ASSERT_EQ(VariantChangeType(&unk, &disp, 0, VT_UNKNOWN), S_OK);
    EXPECT_EQ(unk.punkVal, obj->GetUnknown());
}

TEST(SafeArray, BoundsElementsAndDeepCopies) {
    SAFEARRAY* bytes = SafeArrayCreateVector(VT_UI1, 0, 4);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(SafeArrayGetDim(bytes), 1u);
    EXPECT_EQ(SafeArrayGetElemsize(bytes), 1u);
    // Both start at -1, which neither call should return, so the checks prove that the bounds were
    // written.
    int32_t lo = -1, hi = -1;
    SafeArrayGetLBound(bytes, 1, &lo);
    SafeArrayGetUBound(bytes, 1, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 3);
    // Dimensions are counted from 1, so 2 is already past the end of a vector.
    EXPECT_EQ(SafeArrayGetLBound(bytes, 2, &lo), DISP_E_BADINDEX);
    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(bytes, &data), S_OK);
    std::memcpy(data, "\x01\x02\x03\x04", 4);
    // SafeArrayAccessData locks the array, and it cannot be destroyed while data may still be in
    // use. The same call succeeds once SafeArrayUnaccessData has dropped the lock.
    EXPECT_EQ(SafeArrayDestroy(bytes), DISP_E_ARRAYISLOCKED);
    SafeArrayUnaccessData(bytes);
    // The bounds are 0 to 3, so 4 is the first index outside.
    const int32_t at4[] = {4};
    uint8_t b = 0;
    EXPECT_EQ(SafeArrayGetElement(bytes, at4, &b), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayDestroy(bytes), S_OK);

    // Two dimensions, lower bounds 1 and 10; the last index varies fastest.
    SAFEARRAYBOUND bounds[2] = {{2, 1}, {3, 10}};
    SAFEARRAY* grid = SafeArrayCreate(VT_R8, 2, bounds);
    // Each bound is a count and then a lower bound, hence i from 1 to 2 and j from 10 to 12. The
    // stored order is 110, 111, 112, 210, 211, 212, so offset 1 holds 111 and offset 3 starts the
    // second row.
    for (int32_t i = 1; i <= 2; ++i)
        for (int32_t j = 10; j <= 12; ++j) {
            const int32_t idx[] = {i, j};
            const double value = i * 100 + j;
            ASSERT_EQ(SafeArrayPutElement(grid, idx, &value), S_OK);
        }
    EXPECT_EQ(static_cast<double*>(grid->pvData)[1], 111.0);
    EXPECT_EQ(static_cast<double*>(grid->pvData)[3], 210.0);
    SafeArrayDestroy(grid);

    SAFEARRAY* texts = SafeArrayCreateVector(VT_BSTR, 0, 2);
    Bstr hello("hello");
    const int32_t at0[] = {0};
    // A BSTR element is passed as the string pointer itself, not as the address of a variable
    // holding it, unlike the double above.
    SafeArrayPutElement(texts, at0, hello.Get());
    BSTR stored = static_cast<BSTR*>(texts->pvData)[0];
    EXPECT_NE(stored, hello.Get()) << "PutElement copies the string";
    // holder takes over the array, so the test does not destroy texts itself.
    Variant holder = Variant::FromArray(texts);
    Variant copy(holder);
    EXPECT_EQ(copy.vt, VT_ARRAY | VT_BSTR);
    EXPECT_NE(copy.parray, holder.parray);
    BSTR got = nullptr;
    // Reading an element also makes a copy, which the caller owns and has to free.
    SafeArrayGetElement(copy.parray, at0, &got);
    EXPECT_EQ(BstrToUtf8(got), "hello");
    EXPECT_NE(got, static_cast<BSTR*>(copy.parray->pvData)[0]);
    SysFreeString(got);
}

TEST(SafeArray, VariantElementsAndRedim) {
    SAFEARRAY* rows = SafeArrayCreateVector(VT_VARIANT, 0, 1);
    Variant inner = Variant::Doubles({1.5, 2.5});
    const int32_t at0[] = {0};
    // A VARIANT element is passed by address and copied deeply, including the array inside it, so
    // rows, inner and back each own separate doubles.
    SafeArrayPutElement(rows, at0, &inner);
    Variant back;
    SafeArrayGetElement(rows, at0, &back);
    ASSERT_EQ(back.vt, VT_ARRAY | VT_R8);
    EXPECT_NE(back.parray, inner.parray);
    EXPECT_EQ(static_cast<double*>(back.parray->pvData)[1], 2.5);
    SAFEARRAYBOUND grow{3, 0};
    // Growing from 1 to 3 elements keeps the first and sets the new ones to VT_EMPTY. pvData is
    // read afresh afterwards because resizing may move the storage.
    ASSERT_EQ(SafeArrayRedim(rows, &grow), S_OK);
    EXPECT_EQ(SafeArrayCount(rows), 3u);
    EXPECT_EQ(static_cast<VARIANT*>(rows->pvData)[2].vt, VT_EMPTY);
    EXPECT_EQ(static_cast<VARIANT*>(rows->pvData)[0].vt, VT_ARRAY | VT_R8);
    SafeArrayDestroy(rows);
}
