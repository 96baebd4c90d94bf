/*
 * Implements the key array's changes, sorting and search on top of a vector, with positions
 * checked before anything is altered.
 */
#include "app/Quantview/document/DataDescriptor.h"

#include <algorithm>
#include <stdexcept>

namespace VEXA::PEAKORA {

void CDataDescriptorArray::Append(const CDataDescriptorArray& other) {
    // A copy first: appending an array to itself must not read past what it had.
    const std::vector<CDataDescriptor> items = other.m_items;
    m_items.insert(m_items.end(), items.begin(), items.end());
}

void CDataDescriptorArray::RemoveAt(int index, int count) {
    // The range may end exactly at the size, and a count of 0 removes nothing.
    if (index < 0 || count < 0 || index + count > GetSize())
        throw std::out_of_range("CDataDescriptorArray::RemoveAt");
    m_items.erase(m_items.begin() + index, m_items.begin() + index + count);
}

void CDataDescriptorArray::InsertAt(int index, const CDataDescriptor& key) {
    // An index equal to the size is allowed and appends the key.
    if (index < 0 || index > GetSize())
        throw std::out_of_range("CDataDescriptorArray::InsertAt");
    m_items.insert(m_items.begin() + index, key);
}

void CDataDescriptorArray::Sort() {
    // The sort is not stable, which does not matter as equal keys hold the same two numbers.
    std::sort(m_items.begin(), m_items.end());
}

int CDataDescriptorArray::GetDescriptorIndex(const CDataDescriptor& key) const {
    const auto found = std::find(m_items.begin(), m_items.end(), key);
    return found == m_items.end() ? -1 : static_cast<int>(found - m_items.begin());
}

} // namespace VEXA::PEAKORA
