#pragma once
// IEnumVARIANT, the enumerator that collections hand out through _NewEnum
// (DISPID_NEWENUM). This one enumerates a snapshot taken when it was made, so a
// collection that changes while a client walks it cannot invalidate the walk.

#include <memory>
#include <vector>

#include "platform/com/Variant.h"

namespace platform::com {

struct IEnumVARIANT : IUnknown {
    static constexpr IID kIid = MakeGuid("00020404-0000-0000-C000-000000000046");
    using BaseInterface = IUnknown;
    // Copies up to count items into items (initialised by the callee); S_FALSE when
    // fewer were left.
    virtual HRESULT Next(ULONG count, VARIANT* items, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumVARIANT** copy) = 0;
};

// An enumerator over items; owner (may be null) is kept alive while it exists.
HRESULT CreateEnumVariant(std::vector<Variant> items, IUnknown* owner, IEnumVARIANT** out);

} // namespace platform::com
