/*
 * Keeps one x range for all spectra and a map of y ranges by spectrum id, and compares two such
 * tokens. The id -1 stands for every spectrum: reading with it joins the entries, writing with it
 * overwrites those that exist. The comparison is what the zoom history uses to tell a new range
 * from the current one.
 */
#include "app/Quantview/views/ScaleToken.h"

#include "foundation/KivGeneric/EqualP.h"

#include <algorithm>

namespace VEXA::PEAKORA {

namespace {
constexpr double kEps = 2.220446049250313e-16;
bool Same(double a, double b) {
    return VEXA::KIV::GENERIC::equalp(a, b, kEps);
}
} // namespace

int64_t ScaleTokenId(const CDataDescriptor& key) {
    const uint32_t low = key.m_nSpectrumPosition != CDataDescriptor::s_InvalidPosition
                             ? key.m_nSpectrumPosition
                             : key.m_nAnalysisPosition;
    // Widening the unsigned value leaves the upper half zero: 0xFFFFFFFF becomes 4294967295 and
    // cannot collide with -1.
    return static_cast<int64_t>(low);
}

bool CListViewScaleToken::GetXScale(double* minimum, double* maximum, const int64_t&) const {
    // The bounds are written even when the answer is false, so the result tells whether they mean
    // anything.
    if (minimum)
        *minimum = m_dXMin;
    if (maximum)
        *maximum = m_dXMax;
    return m_bXRangeSet;
}

void CListViewScaleToken::SetXScale(double minimum, double maximum, const int64_t&) {
    m_dXMin = minimum;
    m_dXMax = maximum;
    m_bXRangeSet = true;
}

bool CListViewScaleToken::GetYScale(double* minimum, double* maximum, double* logMinimum,
                                    double* logMaximum, const int64_t& id) const {
    if (m_yRanges.empty())
        return false;
    YRange r;
    if (id == -1) {
        // Starts from a real entry, because a zeroed one would pull the minimum down to 0. Entries
        // 5 to 50 and 10 to 80 give 5 to 80.
        r = m_yRanges.begin()->second;
        for (const auto& [key, e] : m_yRanges) {
            r.linMin = std::min(r.linMin, e.linMin);
            r.linMax = std::max(r.linMax, e.linMax);
            r.logMin = std::min(r.logMin, e.logMin);
            r.logMax = std::max(r.logMax, e.logMax);
        }
    } else {
        const auto it = m_yRanges.find(id);
        if (it == m_yRanges.end())
            return false;
        r = it->second;
    }
    if (minimum)
        *minimum = r.linMin;
    if (maximum)
        *maximum = r.linMax;
    if (logMinimum)
        *logMinimum = r.logMin;
    if (logMaximum)
        *logMaximum = r.logMax;
    return true;
}

void CListViewScaleToken::SetYScale(double minimum, double maximum, double logMinimum,
                                    double logMaximum, const int64_t& id) {
    const YRange r{minimum, maximum, logMinimum, logMaximum};
    // On an empty token this stores nothing, and GetYScale still answers false afterwards.
    if (id == -1) {
        for (auto& entry : m_yRanges)
            entry.second = r;
        return;
    }
    m_yRanges[id] = r;
}

void CListViewScaleToken::Clear() {
    m_dXMin = m_dXMax = 0.0;
    m_yRanges.clear();
    m_bAutoScaleX = m_bAutoScaleY = m_bXRangeSet = false;
}

bool CListViewScaleToken::operator==(const CListViewScaleToken& other) const {
    if (this == &other)
        return true;
    if (m_bAutoScaleX != other.m_bAutoScaleX || m_bAutoScaleY != other.m_bAutoScaleY ||
        m_bXRangeSet != other.m_bXRangeSet || !Same(m_dXMin, other.m_dXMin) ||
        !Same(m_dXMax, other.m_dXMax) || m_yRanges.size() != other.m_yRanges.size())
        return false;
    // The sizes are equal at this point, so finding each id in the other map is enough; no search
    // the other way is needed.
    for (const auto& [id, e] : m_yRanges) {
        const auto it = other.m_yRanges.find(id);
        if (it == other.m_yRanges.end())
            return false;
        const YRange& o = it->second;
        if (!Same(e.linMin, o.linMin) || !Same(e.linMax, o.linMax) || !Same(e.logMin, o.logMin) ||
            !Same(e.logMax, o.logMax))
            return false;
    }
    return true;
}

} // namespace VEXA::PEAKORA
