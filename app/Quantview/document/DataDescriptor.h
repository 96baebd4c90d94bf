#pragma once
// The keys by which the main program's windows name an analysis or one of its spectra:
// the creation numbers of the analysis and of the spectrum, never list positions, so a
// key stays right while other analyses open and close and names nothing once its
// object is gone. (a, 0) names a whole analysis, (0, 0) nothing. The document of open
// analyses turns keys back into objects.

#include "platform/framework/Object.h"

#include <cstdint>
#include <vector>

namespace VEXA::PEAKORA {

class CDataDescriptor : public platform::framework::CObject {
public:
    // No analysis or no spectrum: creation numbers start at 1.
    static constexpr uint32_t s_InvalidPosition = 0;

    CDataDescriptor() = default;
    explicit CDataDescriptor(uint32_t analysis) : m_nAnalysisPosition(analysis) {}
    CDataDescriptor(uint32_t analysis, uint32_t spectrum)
        : m_nAnalysisPosition(analysis), m_nSpectrumPosition(spectrum) {}
    CDataDescriptor(const CDataDescriptor&) = default;
    CDataDescriptor& operator=(const CDataDescriptor&) = default;
    ~CDataDescriptor() override = default;

    bool operator==(const CDataDescriptor& other) const {
        return m_nAnalysisPosition == other.m_nAnalysisPosition &&
               m_nSpectrumPosition == other.m_nSpectrumPosition;
    }
    bool operator!=(const CDataDescriptor& other) const { return !(*this == other); }
    // The analysis decides; an analysis key sorts before its spectra's keys.
    bool operator<(const CDataDescriptor& other) const {
        if (m_nAnalysisPosition != other.m_nAnalysisPosition)
            return m_nAnalysisPosition < other.m_nAnalysisPosition;
        return m_nSpectrumPosition < other.m_nSpectrumPosition;
    }

    bool HasAnalysis() const { return m_nAnalysisPosition != s_InvalidPosition; }
    bool HasSpectrum() const { return m_nSpectrumPosition != s_InvalidPosition; }

    uint32_t m_nAnalysisPosition = s_InvalidPosition;
    uint32_t m_nSpectrumPosition = s_InvalidPosition;
};

// Keys in insertion order (duplicates allowed) until Sort. Two arrays are equal when
// they hold equal keys in the same order: the tree and the document compare an old and
// a new selection this way.
class CDataDescriptorArray {
public:
    CDataDescriptorArray() = default;
    CDataDescriptorArray(const CDataDescriptorArray&) = default;
    CDataDescriptorArray& operator=(const CDataDescriptorArray&) = default;
    virtual ~CDataDescriptorArray() = default;

    void RemoveAll() { m_items.clear(); }
    int GetSize() const { return static_cast<int>(m_items.size()); }
    int GetCount() const { return GetSize(); }
    bool IsEmpty() const { return m_items.empty(); }
    // Count minus 1; -1 when empty.
    int GetUpperBound() const { return GetSize() - 1; }
    int Add(const CDataDescriptor& key) {
        m_items.push_back(key);
        return GetUpperBound();
    }
    void Append(const CDataDescriptorArray& other);
    void RemoveAt(int index, int count = 1);
    void InsertAt(int index, const CDataDescriptor& key);
    // Ascending by CDataDescriptor::operator<.
    void Sort();
    // The first index holding an equal key, searching from the front; -1 when none.
    int GetDescriptorIndex(const CDataDescriptor& key) const;

    const CDataDescriptor& GetAt(int index) const { return m_items.at(static_cast<size_t>(index)); }
    CDataDescriptor& ElementAt(int index) { return m_items.at(static_cast<size_t>(index)); }
    const CDataDescriptor& operator[](int index) const { return GetAt(index); }
    CDataDescriptor& operator[](int index) { return ElementAt(index); }
    void SetAt(int index, const CDataDescriptor& key) { ElementAt(index) = key; }

    bool operator==(const CDataDescriptorArray& other) const { return m_items == other.m_items; }
    bool operator!=(const CDataDescriptorArray& other) const { return !(*this == other); }

    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    std::vector<CDataDescriptor> m_items;
};

} // namespace VEXA::PEAKORA
