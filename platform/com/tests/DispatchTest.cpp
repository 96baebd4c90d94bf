// The table-driven IDispatch: names, kinds, argument rules, errors.

#include <gtest/gtest.h>

#include "platform/com/Dispatch.h"
#include "platform/com/EnumVariant.h"
#include "platform/com/ErrorInfo.h"

using namespace platform::com;

namespace {

constexpr IID kIidSample = MakeGuid("8D0E2B6A-4C1F-4E7B-8E31-6A2B9C0D1E01");

// Each member is a row of one table. Level is two rows that share id 2, one to get and one to put,
// while ReadOnly has only a get row, so a put to id 3 finds no member.
class Sample final : public ComObject<DispatchImpl<Sample>, ISupportErrorInfo> {
public:
    // The table is built on the first call and shared by all instances, so the handlers capture
    // nothing and receive the object as their first argument.
    static const DispatchTable<Sample>& Table() {
        static const DispatchTable<Sample> table{
            {1,
             "Join",
             MemberKind::Method,
             {{"First", VT_BSTR}, {"Second", VT_BSTR, true, "-"}, {"Count", VT_I2, true}},
             [](Sample&, DispArgs& a, Variant& r) {
                 // Second may be read without a check because its declared default "-" fills the
                 // gap. Count is optional without a default, so it has to be tested with IsMissing
                 // first. Join("a") therefore gives "a-".
                 std::string s = a.Utf8(0) + a.Utf8(1);
                 if (!a.IsMissing(2))
                     s += std::to_string(a.I2(2));
                 r = Variant(s);
                 return S_OK;
             }},
            {2,
             "Level",
             MemberKind::PropertyGet,
             {},
             [](Sample& self, DispArgs&, Variant& r) {
                 r = Variant(self.level_);
                 return S_OK;
             }},
            {2,
             "Level",
             MemberKind::PropertyPut,
             {{"Value", VT_I4}},
             [](Sample& self, DispArgs& a, Variant&) {
                 // The check comes before the assignment, so a refused put leaves the old level in
                 // place.
                 if (a.I4(0) < 0)
                     return ReportErrorWithSource("Sample", "The 1th parameter is invalid.",
                                                  kIidSample, E_INVALIDARG);
                 self.level_ = a.I4(0);
                 return S_OK;
             }},
            {3,
             "ReadOnly",
             MemberKind::PropertyGet,
             {},
             [](Sample&, DispArgs&, Variant& r) {
                 r = Variant(true);
                 return S_OK;
             }},
            {4,
             "Split",
             MemberKind::Method,
             {{"Text", VT_BSTR}, {"Head", VT_BYREF | VT_BSTR}},
             [](Sample&, DispArgs& a, Variant& r) {
                 const std::string t = a.Utf8(0);
                 // Head is declared by reference, so this points at the caller's own BSTR. The old
                 // string is freed before it is replaced, or it would leak, and the new one
                 // belongs to the caller.
                 BSTR* head = a[1].pbstrVal;
                 SysFreeString(*head);
                 *head = SysAllocStringUtf8(t.substr(0, 1));
                 r = Variant(static_cast<int32_t>(t.size()));
                 return S_OK;
             }},
            {5,
             "Throw",
             MemberKind::Method,
             {},
             [](Sample&, DispArgs&, Variant&) -> HRESULT {
                 // The lambda spells out HRESULT because a body that only throws would deduce
                 // void, which does not fit the handler type.
                 throw std::runtime_error("worker failed");
             }},
        };
        return table;
    }
    // S_FALSE is itself a success code, so callers must compare with S_OK instead of using
    // Succeeded.
    HRESULT InterfaceSupportsErrorInfo(REFIID iid) override {
        return iid == kIidSample ? S_OK : S_FALSE;
    }

private:
    int32_t level_ = 3;
};

// Takes the arguments in reading order and calls Invoke, which wants them last to first. Named
// arguments must therefore end the args list, and when there are several, their ids in named run
// in the opposite order to args.
HRESULT Call(IDispatch* d, DISPID id, uint16_t flags, std::vector<Variant> args, Variant* result,
             std::vector<DISPID> named = {}, EXCEPINFO* ei = nullptr, uint32_t* argErr = nullptr) {
    // {"x", 2} becomes {2, "x"}; with named = {2}, the leading 2 belongs to parameter 2, Count.
    // The VARIANTs in rev only borrow strings from args, which lives until Invoke returns.
    std::vector<VARIANT> rev(args.rbegin(), args.rend());
    DISPPARAMS p{rev.data(), named.data(), static_cast<uint32_t>(rev.size()),
                 static_cast<uint32_t>(named.size())};
    return d->Invoke(id, IID_NULL, 0, flags, &p, result, ei, argErr);
}

} // namespace

TEST(Dispatch, NamesAreCaseInsensitiveAndParametersHavePositions) {
    auto s = MakeObject<Sample>();
    std::u16string n0 = u"jOiN", n1 = u"count", n2 = u"nosuch";
    OLECHAR* names[] = {n0.data(), n1.data(), n2.data()};
    DISPID ids[3];
    // The first name selects the member and the following ones its parameters, so ids[1] is the
    // zero-based position of Count in Join. The length 2 keeps "nosuch" out of this lookup.
    EXPECT_EQ(s->GetIDsOfNames(IID_NULL, names, 2, 0, ids), S_OK);
    EXPECT_EQ(ids[0], 1);
    EXPECT_EQ(ids[1], 2);
    // One unknown parameter name fails the whole call, but its slot is still written, so a caller
    // can see which name was not found.
    EXPECT_EQ(s->GetIDsOfNames(IID_NULL, names, 3, 0, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[2], DISPID_UNKNOWN);
    OLECHAR* unknown[] = {n2.data()};
    EXPECT_EQ(s->GetIDsOfNames(IID_NULL, unknown, 1, 0, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(s->GetIDsOfNames(kIidSample, names, 1, 0, ids), DISP_E_UNKNOWNINTERFACE);
}

TEST(Dispatch, MethodsWithOptionalArgumentsDefaultsAndNamedArguments) {
    auto s = MakeObject<Sample>();
    Variant r;
    ASSERT_EQ(Call(s.Get(), 1, DISPATCH_METHOD, {Variant("a")}, &r), S_OK);
    EXPECT_EQ(r.ToUtf8(), "a-") << "the default of an omitted argument";
    ASSERT_EQ(Call(s.Get(), 1, DISPATCH_METHOD, {Variant("a"), Variant("b"), Variant(5)}, &r),
              S_OK);
    EXPECT_EQ(r.ToUtf8(), "ab5") << "an I4 argument converts to the declared I2";
    // The gap occupies a place in the list, which keeps "9" at the position of Count, where the
    // string converts to the declared I2.
    ASSERT_EQ(
        Call(s.Get(), 1, DISPATCH_METHOD, {Variant("a"), Variant::Missing(), Variant("9")}, &r),
        S_OK);
    EXPECT_EQ(r.ToUtf8(), "a-9") << "an explicit gap takes the default";
    // Named: Count:=2 with First positional.
    ASSERT_EQ(Call(s.Get(), 1, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {Variant("x"), Variant(2)},
                   &r, {2}),
              S_OK)
        << "named arguments come first in rgvarg";
    EXPECT_EQ(r.ToUtf8(), "x-2");
}

TEST(Dispatch, ArgumentErrors) {
    auto s = MakeObject<Sample>();
    Variant r;
    uint32_t argErr = 99;
    // Join needs one to three arguments, so none and four both fail on the count. An explicit gap
    // does count as an argument, which is why a missing First gets a different error below.
    EXPECT_EQ(Call(s.Get(), 1, DISPATCH_METHOD, {}, &r), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(
        Call(s.Get(), 1, DISPATCH_METHOD, {Variant("a"), Variant("b"), Variant(1), Variant(2)}, &r),
        DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(Call(s.Get(), 1, DISPATCH_METHOD, {Variant::Missing()}, &r), DISP_E_PARAMNOTOPTIONAL);
    // "zz" is the third argument and so lands at rgvarg[0]. argErr starts at 99 so that the 0
    // expected below must have been written by Invoke.
    EXPECT_EQ(Call(s.Get(), 1, DISPATCH_METHOD, {Variant("a"), Variant("b"), Variant("zz")}, &r, {},
                   nullptr, &argErr),
              DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argErr, 0u) << "the index in rgvarg of the last argument";
    // The positions of Join run from 0 to 2, so 9 names no parameter.
    EXPECT_EQ(
        Call(s.Get(), 1, DISPATCH_METHOD, {Variant("a"), Variant(7)}, &r, {9}, nullptr, &argErr),
        DISP_E_PARAMNOTFOUND);
    EXPECT_EQ(Call(s.Get(), 42, DISPATCH_METHOD, {}, &r), DISP_E_MEMBERNOTFOUND);
    // Id 1 exists, but only as a method; a wrong kind is reported just like an unknown id.
    EXPECT_EQ(Call(s.Get(), 1, DISPATCH_PROPERTYGET, {Variant("a")}, &r), DISP_E_MEMBERNOTFOUND);
}

TEST(Dispatch, PropertyGetAndPut) {
    auto s = MakeObject<Sample>();
    Variant r;
    ASSERT_EQ(DispGet(s.Get(), 2, &r), S_OK);
    EXPECT_EQ(r.lVal, 3);
    // The put row declares VT_I4, so the string "11" is converted before the handler sees it.
    ASSERT_EQ(DispPut(s.Get(), 2, Variant("11")), S_OK);
    ASSERT_EQ(DispGet(s.Get(), 2, &r), S_OK);
    EXPECT_EQ(r.lVal, 11);
    EXPECT_EQ(DispPut(s.Get(), 3, Variant(false)), DISP_E_MEMBERNOTFOUND) << "get-only property";
    // A property put passes its new value as an argument named DISPID_PROPERTYPUT. The same name
    // means nothing to a method, so the call to Join below is refused.
    EXPECT_EQ(Call(s.Get(), 2, DISPATCH_PROPERTYPUT, {Variant(1)}, nullptr, {DISPID_PROPERTYPUT}),
              S_OK);
    EXPECT_EQ(Call(s.Get(), 1, DISPATCH_METHOD, {Variant("a")}, &r, {DISPID_PROPERTYPUT}),
              DISP_E_PARAMNOTFOUND);
}

TEST(Dispatch, ByReferenceOutParameter) {
    auto s = MakeObject<Sample>();
    // Head starts with an allocated string, so the handler has an old value to free before it
    // stores the new one.
    BSTR head = SysAllocStringUtf8("old");
    VARIANT out;
    out.vt = VT_BYREF | VT_BSTR;
    out.pbstrVal = &head;
    Variant text("peak");
    // This goes to Invoke directly, without the reversal in Call, so Head, the last parameter,
    // stands first.
    VARIANT args[2] = {out, text};
    DISPPARAMS p{args, nullptr, 2, 0};
    Variant r;
    ASSERT_EQ(s->Invoke(4, IID_NULL, 0, DISPATCH_METHOD, &p, &r, nullptr, nullptr), S_OK);
    EXPECT_EQ(r.lVal, 4);
    EXPECT_EQ(BstrToUtf8(head), "p");
    // Frees the "p" that the handler stored; the handler already freed "old".
    SysFreeString(head);
    // A by-value argument where a reference is declared is refused.
    Variant notRef("x");
    VARIANT bad[2] = {notRef, text};
    DISPPARAMS pb{bad, nullptr, 2, 0};
    uint32_t argErr = 9;
    // The refusal has to come before the handler runs, since that would take the string pointer
    // for the address of a BSTR and free through it.
    EXPECT_EQ(s->Invoke(4, IID_NULL, 0, DISPATCH_METHOD, &pb, &r, nullptr, &argErr),
              DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argErr, 0u);
}

TEST(Dispatch, FailuresBecomeExceptionsWithTheirDescription) {
    auto s = MakeObject<Sample>();
    EXCEPINFO ei{};
    // -5 converts to I4 without trouble, so the handler itself refuses it. Invoke then returns the
    // general DISP_E_EXCEPTION and moves the handler's own code into scode.
    EXPECT_EQ(DispPut(s.Get(), 2, Variant(-5), &ei), DISP_E_EXCEPTION);
    EXPECT_EQ(ei.scode, E_INVALIDARG);
    EXPECT_EQ(BstrToUtf8(ei.bstrDescription), "The 1th parameter is invalid.");
    EXPECT_EQ(BstrToUtf8(ei.bstrSource), "Sample");
    // ei is filled again further down, so the strings of the first failure are released here.
    ClearExcepInfo(&ei);
    ComPtr<IErrorInfo> leftover;
    // Error information left on the thread could be picked up by a later, unrelated failure.
    EXPECT_EQ(GetErrorInfo(0, leftover.Put()), S_FALSE) << "Invoke consumed the error information";

    // The C++ exception does not leave Invoke: its what() text becomes the description, and E_FAIL
    // serves as the code because the exception carries none.
    EXPECT_EQ(DispCall(s.Get(), 5, {}, nullptr, &ei), DISP_E_EXCEPTION);
    EXPECT_EQ(BstrToUtf8(ei.bstrDescription), "worker failed");
    EXPECT_EQ(ei.scode, E_FAIL);
    ClearExcepInfo(&ei);

    ComPtr<ISupportErrorInfo> sei;
    ASSERT_EQ(s.As(sei), S_OK);
    EXPECT_EQ(sei->InterfaceSupportsErrorInfo(kIidSample), S_OK);
    EXPECT_EQ(sei->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
}

TEST(Dispatch, QueryInterfaceIdentityAndCounts) {
    auto s = MakeObject<Sample>();
    ComPtr<IUnknown> a, b;
    ASSERT_EQ(s->QueryInterface(IID_IUnknown, a.PutVoid()), S_OK);
    ComPtr<ISupportErrorInfo> sei;
    s.As(sei);
    ASSERT_EQ(sei->QueryInterface(IID_IUnknown, b.PutVoid()), S_OK);
    // COM identity rule: asking for IUnknown through any interface of one object must give the
    // same pointer, since clients compare these pointers to tell objects apart.
    EXPECT_EQ(a.Get(), b.Get());
    // A non-null start value shows that a failed query sets the output to null.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(s->QueryInterface(IEnumVARIANT::kIid, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(s->QueryInterface(IID_IDispatch, nullptr), E_POINTER);
}

TEST(ErrorInfo, ThreadErrorObjectAndComError) {
    // The returned code is ignored on purpose; only the error object left on the thread matters.
    // ThrowIfFailed picks it up, so the exception joins its own code E_FAIL with the stored text,
    // source and GUID.
    ReportErrorWithSource("Src", "broken", kIidSample, S_OK);
    try {
        ThrowIfFailed(E_FAIL);
        FAIL();
    } catch (const ComError& e) {
        EXPECT_EQ(e.Error(), E_FAIL);
        EXPECT_EQ(e.Description(), "broken");
        EXPECT_EQ(e.Source(), "Src");
        EXPECT_EQ(e.Guid(), kIidSample);
        EXPECT_EQ(e.ErrorMessageText(), "Unspecified error");
    }
    // An S_OK code cannot report a failure, so DISP_E_EXCEPTION is returned in its place.
    EXPECT_EQ(ReportErrorWithSource("", "x", kIidSample, S_OK), DISP_E_EXCEPTION);
    ComPtr<IErrorInfo> info;
    EXPECT_EQ(GetErrorInfo(0, info.Put()), S_OK);
    // The first GetErrorInfo took the object off the thread, so the second finds nothing.
    EXPECT_EQ(GetErrorInfo(0, info.Put()), S_FALSE);
    EXPECT_EQ(ErrorMessage(MakeHResult(0x80040200u)), "IDispatch error #0");
    // The low word 0x1234 is above 0x200, but the facility is 0xFF and not the interface-specific
    // 4, so no number is derived.
    EXPECT_EQ(ErrorMessage(MakeHResult(0x80FF1234u)), "Unknown error 0x80FF1234");
}

TEST(EnumVariant, NextSkipResetClone) {
    ComPtr<IEnumVARIANT> e;
    ASSERT_EQ(CreateEnumVariant({Variant(1), Variant(2), Variant(3)}, nullptr, e.Put()), S_OK);
    // The elements are integers that own nothing, so these raw VARIANTs can be overwritten without
    // clearing.
    VARIANT items[2];
    ULONG got = 0;
    EXPECT_EQ(e->Next(2, items, &got), S_OK);
    EXPECT_EQ(got, 2u);
    EXPECT_EQ(items[1].lVal, 2);
    ComPtr<IEnumVARIANT> c;
    // The clone starts at the current position, after two items, and from then on moves
    // independently of e.
    e->Clone(c.Put());
    // Only one item is left, so Next delivers it, reports 1 and returns S_FALSE. Callers must go
    // by the count, since S_FALSE does not mean that nothing came.
    EXPECT_EQ(e->Next(2, items, &got), S_FALSE);
    EXPECT_EQ(got, 1u);
    EXPECT_EQ(items[0].lVal, 3);
    EXPECT_EQ(c->Skip(5), S_FALSE);
    c->Reset();
    // The count pointer may be null only when a single item is requested.
    EXPECT_EQ(c->Next(1, items, nullptr), S_OK);
    EXPECT_EQ(items[0].lVal, 1);
}
