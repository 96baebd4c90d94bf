#pragma once
// Links and collections of the automation object tree.
//
// An automation object that stands for an object of the document does not own it: it
// holds a link record (the document and the object's creation number, which never names
// another object later) and looks the object up at every call. Once unlinked, or once
// the look-up comes back empty, its workers answer "The object was deleted." and never
// touch an empty pointer.
//
// A collection keeps one item object per entry of a list in the document, matched by
// position: the update pass (UpdateCollectionObjects) keeps an item where its link is
// unchanged and replaces it (unlinking the old one) where it differs. Items count from
// 1. The enumerator of `_NewEnum` walks a snapshot of the items taken when it was made,
// so an update pass during a walk cannot pull entries away under it.
//
// The document side runs the update pass after every change of the open analyses, their
// selection or their spectra (RunAutomationUpdatePass); the root of the tree (the
// collection of analyses) registers itself for it while it lives.

#include "app/Quantview/automation/AutomationObject.h"

#include "platform/com/EnumVariant.h"

#include <functional>
#include <vector>

namespace VEXA::PEAKORA {

// ---------------------------------------------------------------- links

// The base of the link records: a small value, copied member by member.
class CComLink {
public:
    virtual ~CComLink() = default;
    // True while the record names a live object.
    virtual bool IsValid() const = 0;
    // Forgets the object.
    virtual void Invalidate() = 0;
};

// One link record, invalid at construction. Classes override LinkToObject and
// UnlinkFromObject to rebuild or unlink what they own.
template <class Link> class CComLinkedObject {
public:
    virtual ~CComLinkedObject() = default;

    virtual void UnlinkFromObject() { m_Link.Invalidate(); }
    virtual Link& GetLinkObject() { return m_Link; }
    virtual bool IsLinked() const { return m_Link.IsValid(); }
    virtual void LinkToObject(const Link& link) { m_Link = link; }

protected:
    Link m_Link;
};

// The worker's link test with the look-up: the object when linked and found, else
// null, in which case the caller reports IDS_AUTO_OBJECT_DELETED. Workers use it as
//
//     auto analysis = LookUp(*this, [&] { return GetAnalysis(); });
//     if (!analysis) return ReportError(IDS_AUTO_OBJECT_DELETED, E_FAIL);
template <class Linked, class Find>
auto LookUp(const Linked& linked, Find&& find) -> decltype(find()) {
    if (!linked.IsLinked())
        return {};
    return find();
}

// ---------------------------------------------------------------- collections

// A collection of dispatch items. Derived is the collection class (a CAutomationObject,
// whose error reporting Item uses); Item an automation class. Each non-null entry holds
// one reference on its item; the order is the order of the source list.
template <class Derived, class Item> class CComObjectDispatchCollection {
public:
    using ItemVector = std::vector<Item*>;
    using Binding = typename CAutomationTable<Derived>::Binding;

    CComObjectDispatchCollection() = default;
    CComObjectDispatchCollection(const CComObjectDispatchCollection&) = delete;
    CComObjectDispatchCollection& operator=(const CComObjectDispatchCollection&) = delete;
    virtual ~CComObjectDispatchCollection() = default;

    // `_NewEnum`: an enumerator over a snapshot of the items, each a VARIANT holding its
    // dispatch interface (VT_DISPATCH with null for a null entry); it keeps the
    // collection alive while it exists.
    HRESULT get__NewEnum(platform::com::IUnknown** ppUnk) {
        using namespace platform::com;
        if (!ppUnk)
            return E_POINTER;
        *ppUnk = nullptr;
        std::vector<Variant> snapshot;
        snapshot.reserve(m_Items.size());
        for (Item* item : m_Items)
            snapshot.emplace_back(item ? item->GetDispatch() : static_cast<IDispatch*>(nullptr));
        ComPtr<IEnumVARIANT> enumerator;
        const HRESULT hr =
            CreateEnumVariant(std::move(snapshot), Self().GetUnknown(), enumerator.Put());
        if (FAILED(hr))
            return hr;
        *ppUnk = enumerator.Detach();
        return S_OK;
    }

    // `Item` as the template checks it: E_FAIL without error information outside 1 to
    // the count; a null entry gives a null pointer and S_OK.
    HRESULT get_Item(long index, platform::com::IDispatch** ppItem) {
        using namespace platform::com;
        if (!ppItem)
            return E_POINTER;
        *ppItem = nullptr;
        if (index < 1 || static_cast<size_t>(index) > m_Items.size())
            return E_FAIL;
        Item* item = m_Items[static_cast<size_t>(index) - 1];
        if (!item)
            return S_OK;
        return item->QueryInterface(Item::Interface::kIid, reinterpret_cast<void**>(ppItem));
    }
    // `Item` as every collection of the program answers it: "Invalid index." outside.
    HRESULT GetItemChecked(long index, platform::com::IDispatch** ppItem) {
        using namespace platform::com;
        if (!ppItem)
            return E_POINTER;
        *ppItem = nullptr;
        if (index < 1 || static_cast<size_t>(index) > m_Items.size())
            return Self().ReportError(IDS_AUTO_INVALID_INDEX, E_FAIL);
        return get_Item(index, ppItem);
    }
    HRESULT get_Count(long* pCount) {
        if (!pCount)
            return platform::com::E_POINTER;
        *pCount = static_cast<long>(m_Items.size());
        return platform::com::S_OK;
    }

    // Called for every item that leaves the vector, before its reference goes.
    virtual void ItemRemovedFromCollection(Item*) {}
    // Drops every entry in order (the hook, then the reference) and empties the vector.
    virtual void ReleaseCollectionObjects() {
        ItemVector items;
        items.swap(m_Items);
        for (Item* item : items) {
            ItemRemovedFromCollection(item);
            if (item)
                item->Release();
        }
    }

    const ItemVector& Items() const { return m_Items; }
    // The update pass below the collection: Update of every item in order.
    void UpdateItems() {
        // An item's update may run nested calls that change the vector: walk a copy,
        // each item held while it updates.
        std::vector<platform::com::ComPtr<Item>> held(m_Items.begin(), m_Items.end());
        for (const auto& item : held)
            if (item)
                item->Update();
    }

    // Runs before each of the three collection members; a collection that must check its
    // own link first (and empty itself when that is gone) declares one of its own.
    void BeforeCollectionMember() {}

    // The bindings of `_NewEnum`, `Item` (with "Invalid index.") and `Count` for the
    // collection's dispatch table, followed by the class's own members' bindings.
    static std::vector<Binding> CollectionBindings(std::initializer_list<Binding> own = {}) {
        std::vector<Binding> bindings = CommonCollectionBindings();
        bindings.insert(bindings.end(), own.begin(), own.end());
        return bindings;
    }

private:
    static std::vector<Binding> CommonCollectionBindings() {
        using namespace platform::com;
        return {
            {Peakora::DISPID_Collection_NewEnum, MemberKind::PropertyGet,
             [](Derived& self, DispArgs&, Variant& result) {
                 self.BeforeCollectionMember();
                 IUnknown* unknown = nullptr;
                 const HRESULT hr = self.get__NewEnum(&unknown);
                 result = Variant(unknown);
                 if (unknown)
                     unknown->Release();
                 return hr;
             }},
            {Peakora::DISPID_Collection_Item, MemberKind::PropertyGet,
             [](Derived& self, DispArgs& args, Variant& result) {
                 self.BeforeCollectionMember();
                 IDispatch* item = nullptr;
                 const HRESULT hr = self.GetItemChecked(args.I4(0), &item);
                 if (SUCCEEDED(hr))
                     result = Variant(item);
                 if (item)
                     item->Release();
                 return hr;
             }},
            {Peakora::DISPID_Collection_Count, MemberKind::PropertyGet,
             [](Derived& self, DispArgs&, Variant& result) {
                 self.BeforeCollectionMember();
                 long count = 0;
                 const HRESULT hr = self.get_Count(&count);
                 if (SUCCEEDED(hr))
                     result = Variant(static_cast<int32_t>(count));
                 return hr;
             }},
        };
    }

protected:
    Derived& Self() { return static_cast<Derived&>(*this); }

    ItemVector m_Items;
};

// A collection whose items are linked objects (Item derives CComLinkedObject<ItemLink>,
// and ItemLink compares with ==: same document, same key).
template <class Derived, class Item, class ItemLink>
class CComLinkedObjectCollection : public CComObjectDispatchCollection<Derived, Item> {
    using Base = CComObjectDispatchCollection<Derived, Item>;

public:
    // Brings the items in step with the links, position by position: an item stays where
    // its link is the link at its position, else it is dropped (unlinked) and a new item
    // made; items beyond the links are dropped, missing ones appended. A failed creation
    // leaves a null entry in place, or appends nothing (the later items move up).
    virtual void UpdateCollectionObjects(const std::vector<ItemLink>& links) {
        auto& items = this->m_Items;
        const size_t n = links.size();
        if (n == 0) {
            this->ReleaseCollectionObjects();
            return;
        }
        const size_t m = items.size();
        for (size_t i = 0; i < n && i < m; ++i) {
            if (items[i] && !(items[i]->GetLinkObject() == links[i])) {
                Item* dropped = std::exchange(items[i], nullptr);
                this->ItemRemovedFromCollection(dropped);
                dropped->Release();
            }
            if (!items[i]) {
                Item* made = nullptr;
                if (platform::com::SUCCEEDED(CreateItem(links[i], &made)))
                    items[i] = made;
            }
        }
        if (n < m) {
            typename Base::ItemVector tail(items.begin() + static_cast<std::ptrdiff_t>(n),
                                           items.end());
            items.resize(n);
            for (Item* item : tail) {
                if (!item)
                    continue;
                this->ItemRemovedFromCollection(item);
                item->Release();
            }
        }
        for (size_t i = m; i < n; ++i) {
            Item* made = nullptr;
            if (platform::com::SUCCEEDED(CreateItem(links[i], &made)))
                items.push_back(made);
        }
    }

    // A new item, holding the collection's reference, linked to the record.
    HRESULT CreateItem(const ItemLink& link, Item** ppItem) {
        *ppItem = nullptr;
        platform::com::ComPtr<Item> made;
        const HRESULT hr = Item::CreateInstance(made);
        if (platform::com::FAILED(hr))
            return hr;
        made->LinkToObject(link);
        *ppItem = made.Detach();
        return platform::com::S_OK;
    }

    // The default: the dropped item forgets its object.
    void ItemRemovedFromCollection(Item* item) override {
        if (item)
            item->UnlinkFromObject();
    }
};

// ---------------------------------------------------------------- the update pass

// The root of the object tree sets its update here while it lives (null clears it).
void SetAutomationUpdateRoot(std::function<void()> update);
// Runs the update pass when a tree exists; the document calls it after each change of
// the open analyses, their selection or their spectra. A call during a running pass (an
// update that changes the document) runs one more pass after it, not a nested one.
void RunAutomationUpdatePass();

} // namespace VEXA::PEAKORA
