#pragma once
// A view on count elements of memory owned elsewhere; copies share the memory and the
// destructor frees nothing. Element access is not bounds-checked.

namespace VEXA::QUOR {

template <class T> class CMemoryRange {
public:
    CMemoryRange(T* data, unsigned count) : m_data(data), m_count(count) {}
    CMemoryRange(const CMemoryRange& other) = default;
    CMemoryRange& operator=(const CMemoryRange& other) {
        if (this != &other) {
            m_data = other.m_data;
            m_count = other.m_count;
        }
        return *this;
    }
    virtual ~CMemoryRange() = default;

    unsigned size() const { return m_count; }
    T* Get_DataPointer() { return m_data; }
    const T* Get_DataPointer() const { return m_data; }
    T& operator[](unsigned i) { return m_data[i]; }
    const T& operator[](unsigned i) const { return m_data[i]; }
    T& at(unsigned i) { return m_data[i]; }
    const T& at(unsigned i) const { return m_data[i]; }

private:
    T* m_data;
    unsigned m_count;
};

extern template class CMemoryRange<float>;
extern template class CMemoryRange<double>;

} // namespace VEXA::QUOR
