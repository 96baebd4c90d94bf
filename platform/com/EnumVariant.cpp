/*
 * Walks a fixed list of variants for a client, with a cursor that Next and Skip advance and Reset
 * returns to the start. The list is const and shared, so clones read the same items while each
 * keeps its own cursor.
 */
#include "platform/com/EnumVariant.h"

namespace platform::com {

namespace {

class EnumVariant final : public ComObject<IEnumVARIANT> {
public:
    EnumVariant(std::shared_ptr<const std::vector<Variant>> items, ComPtr<IUnknown> owner,
                size_t position)
        : items_(std::move(items)), owner_(std::move(owner)), position_(position) {}

    // With count 1 the return code alone tells whether an item came, so fetched may be null only
    // then.
    HRESULT Next(ULONG count, VARIANT* items, ULONG* fetched) override {
        if (!items || (count > 1 && !fetched))
            return E_POINTER;
        ULONG n = 0;
        for (; n < count && position_ < items_->size(); ++n, ++position_) {
            VariantInit(&items[n]);
            const HRESULT hr = VariantCopy(&items[n], &(*items_)[position_]);
            if (FAILED(hr)) {
                // A failed copy clears the items already written, so the caller gets none and has
                // nothing to free.
                for (ULONG k = 0; k < n; ++k)
                    VariantClear(&items[k]);
                if (fetched)
                    *fetched = 0;
                return hr;
            }
        }
        if (fetched)
            *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    // Stops at the end: with 5 items and the cursor at 3, Skip(4) moves to 5 and returns S_FALSE.
    HRESULT Skip(ULONG count) override {
        const size_t left = items_->size() - position_;
        position_ += std::min<size_t>(count, left);
        return count <= left ? S_OK : S_FALSE;
    }
    HRESULT Reset() override {
        position_ = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumVARIANT** copy) override {
        if (!copy)
            return E_POINTER;
        *copy = new EnumVariant(items_, owner_, position_);
        (*copy)->AddRef();
        return S_OK;
    }

private:
    std::shared_ptr<const std::vector<Variant>> items_;
    ComPtr<IUnknown> owner_;
    size_t position_;
};

} // namespace

HRESULT CreateEnumVariant(std::vector<Variant> items, IUnknown* owner, IEnumVARIANT** out) {
    if (!out)
        return E_POINTER;
    *out = new EnumVariant(std::make_shared<const std::vector<Variant>>(std::move(items)),
                           ComPtr<IUnknown>(owner), 0);
    (*out)->AddRef();
    return S_OK;
}

} // namespace platform::com
