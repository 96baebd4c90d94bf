#pragma once
// Collections of the object model are objects themselves. IVector and IMap give them a
// common shape; CVector, CObjectVector, CMap and CObjectMap give them their storage and
// protected hooks that a concrete collection overrides to raise its own events and set
// its modified flag. The templates neither count, own nor know a modified flag: a
// concrete collection combines one of them with CPELT and CModifiedFlagHandler.
//
// The templates do not test indices: GetItem, SetItem and RemoveAt need an index below
// GetSize, InsertAt one not above it. The concrete collections test where they must.

#include "analysis/objects/PELTObject.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace VEXA::PELT {

template <class T> class IVector : public IObject {
public:
    using ElementType = T;

    virtual uint32_t GetSize() const = 0;
    // Grows with null elements (0.0 for numbers) or cuts from the end.
    virtual void SetSize(const uint32_t& size) = 0;
    virtual const T* Begin() const = 0;
    virtual T* Begin() = 0;
    virtual const T* End() const = 0;
    virtual T* End() = 0;
    // The storage itself; changing it through this reference notifies nobody.
    virtual const std::vector<T>& Vector() const = 0;
    virtual std::vector<T>& Vector() = 0;
    virtual const T& GetItem(uint32_t index) const = 0;
    virtual void SetItem(uint32_t index, const T& item) = 0;
    virtual void Add(const T& item) = 0;
    // Inserts before the index; the index may equal GetSize.
    virtual void InsertAt(uint32_t index, const T& item) = 0;
    virtual void RemoveAt(uint32_t index) = 0;
    virtual void RemoveAll() = 0;
};

template <class Key, class T> class IMap : public IObject {
public:
    using KeyType = Key;
    using ElementType = T;
    using ConstIterator = typename std::map<Key, T>::const_iterator;

    virtual uint32_t GetSize() const = 0;
    // True and the element when the key exists; false and item untouched otherwise.
    virtual bool GetItem(const Key& key, T& item) const = 0;
    // Inserts or replaces.
    virtual void SetItem(const Key& key, const T& item) = 0;
    // A missing key is no error.
    virtual void RemoveAt(const Key& key) = 0;
    virtual void RemoveAll() = 0;
    // Entries in byte-wise key order.
    virtual ConstIterator Begin() const = 0;
    virtual ConstIterator End() const = 0;
};

// The storage of a vector interface I (derived from an IVector<T>).
template <class I> class CVector : public I {
public:
    using T = typename I::ElementType;

    uint32_t GetSize() const override { return static_cast<uint32_t>(m_Vector.size()); }
    void SetSize(const uint32_t& size) override {
        m_Vector.resize(size, T());
        OnVectorModified();
    }
    const T* Begin() const override { return m_Vector.data(); }
    T* Begin() override { return m_Vector.data(); }
    const T* End() const override { return m_Vector.data() + m_Vector.size(); }
    T* End() override { return m_Vector.data() + m_Vector.size(); }
    const std::vector<T>& Vector() const override { return m_Vector; }
    std::vector<T>& Vector() override { return m_Vector; }
    const T& GetItem(uint32_t index) const override { return m_Vector[index]; }
    void SetItem(uint32_t index, const T& item) override {
        m_Vector[index] = item;
        OnVectorModified();
    }
    // The one mutator that calls no hook: the count changes silently at this level.
    void Add(const T& item) override { m_Vector.push_back(item); }
    void InsertAt(uint32_t index, const T& item) override {
        m_Vector.insert(m_Vector.begin() + index, item);
        OnVectorModified();
    }
    void RemoveAt(uint32_t index) override {
        // The element leaves the storage before it is released, so that whatever its
        // release reaches sees a consistent vector.
        [[maybe_unused]] T removed = std::move(m_Vector[index]);
        m_Vector.erase(m_Vector.begin() + index);
        OnVectorModified();
    }
    void RemoveAll() override {
        std::vector<T> removed;
        removed.swap(m_Vector);
        OnVectorModified();
        // The elements are released in storage order when `removed` ends.
    }

protected:
    CVector() = default;
    CVector(const CVector&) = default;
    CVector& operator=(const CVector&) = delete;

    virtual void OnVectorModified() {}

    std::vector<T> m_Vector;
};

// A vector of objects (CPELTPtr elements) with element-level hooks.
template <class I> class CObjectVector : public CVector<I> {
    using Base = CVector<I>;

public:
    using T = typename Base::T;

    void SetSize(const uint32_t& size) override {
        Base::SetSize(size);
        if (this->m_Vector.empty())
            OnVectorCleared();
        this->OnVectorModified();
    }
    void SetItem(uint32_t index, const T& item) override {
        [[maybe_unused]] T old = this->m_Vector[index]; // released after the hooks
        this->m_Vector[index] = item;
        this->OnVectorModified();
        OnVectorItemChanged(index);
        this->OnVectorModified();
    }
    void Add(const T& item) override {
        this->m_Vector.push_back(item);
        OnVectorItemAdded(static_cast<uint32_t>(this->m_Vector.size() - 1));
        this->OnVectorModified();
    }
    void InsertAt(uint32_t index, const T& item) override {
        Base::InsertAt(index, item);
        OnVectorItemAdded(index);
        this->OnVectorModified();
    }
    void RemoveAt(uint32_t index) override {
        // The counted reference keeps the element alive through the hooks.
        T removed = this->m_Vector[index];
        Base::RemoveAt(index);
        OnVectorItemRemoved(removed);
        this->OnVectorModified();
    }
    void RemoveAll() override {
        Base::RemoveAll();
        OnVectorCleared();
        this->OnVectorModified();
    }
    // Removes the first element holding the same object (two nulls match) through the
    // virtual RemoveAt, so a collection's own removal runs; nothing when it is not held.
    virtual void RemoveItem(const T& item) {
        for (uint32_t i = 0; i < this->GetSize(); ++i)
            if (this->m_Vector[i] == item) {
                this->RemoveAt(i);
                return;
            }
    }

protected:
    CObjectVector() = default;
    CObjectVector(const CObjectVector&) = default;

    virtual void OnVectorItemChanged(uint32_t) {}
    virtual void OnVectorItemAdded(uint32_t) {}
    virtual void OnVectorItemRemoved(const T&) {}
    virtual void OnVectorCleared() {}

    // Replaces every element by its deep copy (a null element stays null). The copy
    // constructor of a concrete collection calls it after the base copied the references.
    void CloneItems() {
        for (T& item : this->m_Vector)
            item = item.Clone();
    }
};

// The storage of a map interface I (derived from an IMap), keys ordered byte-wise.
template <class I> class CMap : public I {
public:
    using Key = typename I::KeyType;
    using T = typename I::ElementType;
    using ConstIterator = typename I::ConstIterator;

    uint32_t GetSize() const override { return static_cast<uint32_t>(m_Map.size()); }
    bool GetItem(const Key& key, T& item) const override {
        auto at = m_Map.find(key);
        if (at == m_Map.end())
            return false;
        item = at->second;
        return true;
    }
    void SetItem(const Key& key, const T& item) override {
        auto [at, inserted] = m_Map.try_emplace(key, item);
        T old;
        if (!inserted) {
            old = std::move(at->second); // released after the hook
            at->second = item;
        }
        OnMapModified();
    }
    void RemoveAt(const Key& key) override {
        T old;
        auto at = m_Map.find(key);
        if (at != m_Map.end()) {
            old = std::move(at->second);
            m_Map.erase(at);
        }
        OnMapModified();
    }
    void RemoveAll() override {
        std::map<Key, T> removed;
        removed.swap(m_Map);
        OnMapModified();
    }
    ConstIterator Begin() const override { return m_Map.begin(); }
    ConstIterator End() const override { return m_Map.end(); }

protected:
    CMap() = default;
    CMap(const CMap&) = default;
    CMap& operator=(const CMap&) = delete;

    virtual void OnMapModified() {}

    std::map<Key, T> m_Map;
};

// A map of objects: a copy holds deep copies of the source's entries.
template <class I> class CObjectMap : public CMap<I> {
protected:
    CObjectMap() = default;
    CObjectMap(const CObjectMap& other) : CMap<I>(other) { CloneItems(); }

    // Replaces every value by its deep copy, in key order.
    void CloneItems() {
        for (auto& entry : this->m_Map)
            entry.second = entry.second.Clone();
    }
};

} // namespace VEXA::PELT
