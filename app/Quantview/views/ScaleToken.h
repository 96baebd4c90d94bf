#pragma once
// The display ranges of a spectrum view as one value (the scale token): one x range for
// every spectrum and one y range per spectrum, linear and logarithmic, with the auto-scale
// states. Every change of range goes through a token, and the zoom history keeps the last
// 20 tokens for undo and redo. A spectrum's id in a token is its key's spectrum part, or
// its analysis part for a whole analysis; -1 means every spectrum.

#include "app/Quantview/document/DataDescriptor.h"

#include <cstdint>
#include <iterator>
#include <list>
#include <map>

namespace VEXA::PEAKORA {

// The id of a key in a token (the low 32 bits; never -1 for a real key).
int64_t ScaleTokenId(const CDataDescriptor& key);

class IScaleToken {
public:
    virtual bool GetXScale(double* minimum, double* maximum, const int64_t& id) const = 0;
    virtual void SetXScale(double minimum, double maximum, const int64_t& id) = 0;
    virtual bool GetYScale(double* minimum, double* maximum, double* logMinimum, double* logMaximum,
                           const int64_t& id) const = 0;
    virtual void SetYScale(double minimum, double maximum, double logMinimum, double logMaximum,
                           const int64_t& id) = 0;
    virtual bool GetAutoScaleStateX() const = 0;
    virtual void SetAutoScaleStateX(bool on) = 0;
    virtual bool GetAutoScaleStateY() const = 0;
    virtual void SetAutoScaleStateY(bool on) = 0;
    virtual ~IScaleToken() = default;
};

class CListViewScaleToken : public IScaleToken {
public:
    struct YRange {
        double linMin = 0.0, linMax = 0.0, logMin = 0.0, logMax = 0.0;
    };

    bool GetXScale(double* minimum, double* maximum, const int64_t& id = -1) const override;
    void SetXScale(double minimum, double maximum, const int64_t& id = -1) override;
    // For -1 the union of every entry; false when the token holds no entry (for the id).
    bool GetYScale(double* minimum, double* maximum, double* logMinimum, double* logMaximum,
                   const int64_t& id) const override;
    // For -1 every existing entry is overwritten and none added.
    void SetYScale(double minimum, double maximum, double logMinimum, double logMaximum,
                   const int64_t& id) override;
    bool GetAutoScaleStateX() const override { return m_bAutoScaleX; }
    void SetAutoScaleStateX(bool on) override { m_bAutoScaleX = on; }
    bool GetAutoScaleStateY() const override { return m_bAutoScaleY; }
    void SetAutoScaleStateY(bool on) override { m_bAutoScaleY = on; }

    void RemoveYScale(const int64_t& id) { m_yRanges.erase(id); }
    void Clear();
    // Flags equal, x bounds and every entry's four values relatively equal.
    bool operator==(const CListViewScaleToken& other) const;
    bool operator!=(const CListViewScaleToken& other) const { return !(*this == other); }
    size_t GetYScaleCount() const { return m_yRanges.size(); }

private:
    double m_dXMin = 0.0;
    double m_dXMax = 0.0;
    std::map<int64_t, YRange> m_yRanges;
    bool m_bAutoScaleX = false;
    bool m_bAutoScaleY = false;
    bool m_bXRangeSet = false;
};

// The undo/redo history of display ranges: at most 20 tokens, the current one marked.
template <class T> class CZoomStack {
public:
    static constexpr size_t kMaxLength = 20;

    // Nothing when the current entry equals the token; otherwise the entries after the
    // current one go, the token is appended and becomes current, and the oldest goes
    // when the history is longer than 20.
    void Add(const T& token) {
        if (m_current != m_list.end() && *m_current == token)
            return;
        if (m_current != m_list.end())
            m_list.erase(std::next(m_current), m_list.end());
        m_list.push_back(token);
        m_current = std::prev(m_list.end());
        while (m_list.size() > kMaxLength)
            m_list.pop_front();
    }
    // The previous (next) entry, which becomes current; the current one when there is
    // none before (after) it; null for an empty history.
    T* Undo() {
        if (m_current == m_list.end())
            return nullptr;
        if (m_current != m_list.begin())
            --m_current;
        return &*m_current;
    }
    T* Redo() {
        if (m_current == m_list.end())
            return nullptr;
        if (std::next(m_current) != m_list.end())
            ++m_current;
        return &*m_current;
    }
    bool UndoPossible() const { return m_current != m_list.end() && m_current != m_list.begin(); }
    bool RedoPossible() const {
        return m_current != m_list.end() && std::next(m_current) != m_list.end();
    }
    bool IsEmpty() const { return m_list.empty(); }
    size_t GetCount() const { return m_list.size(); }
    void RemoveAll() {
        m_list.clear();
        m_current = m_list.end();
    }
    const T* GetCurrent() const { return m_current == m_list.end() ? nullptr : &*m_current; }
    // Every entry in order (the views take a removed spectrum out of each).
    std::list<T>& GetEntries() { return m_list; }

    CZoomStack() = default;
    CZoomStack(const CZoomStack&) = delete;
    CZoomStack& operator=(const CZoomStack&) = delete;

private:
    std::list<T> m_list;
    typename std::list<T>::iterator m_current = m_list.end();
};

} // namespace VEXA::PEAKORA
