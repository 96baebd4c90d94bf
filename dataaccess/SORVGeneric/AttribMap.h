#pragma once
// A map from attribute name to a value, ordered by the names' bytes (upper case before
// lower case). A parameter's descriptive attributes are a CAttribMap<std::string>; one
// peak of a peak list is a CAttribMap<double>.

#include <iterator>
#include <map>
#include <string>

namespace VEXA::SORV {

template <class T> class CAttribMap {
public:
    using MapType = std::map<std::string, T>;

    CAttribMap() = default;
    CAttribMap(const CAttribMap&) = default;
    CAttribMap& operator=(const CAttribMap&) = default;
    virtual ~CAttribMap() = default;

    // False and the value untouched when the name is not there.
    bool GetAttrib(const std::string& name, T& value) const {
        auto it = m_Map.find(name);
        if (it == m_Map.end())
            return false;
        value = it->second;
        return true;
    }

    // The attribute at a position in ascending name order.
    bool GetAttrib(int index, std::string& name, T& value) const {
        if (index < 0 || static_cast<size_t>(index) >= m_Map.size())
            return false;
        auto it = std::next(m_Map.begin(), index);
        name = it->first;
        value = it->second;
        return true;
    }

    // Inserts the attribute or overwrites its value.
    void SetAttrib(const std::string& name, const T& value) { m_Map[name] = value; }

    int GetNumberOfAttribs() const { return static_cast<int>(m_Map.size()); }
    const MapType& GetMap() const { return m_Map; }

    bool operator==(const CAttribMap& other) const { return m_Map == other.m_Map; }

private:
    MapType m_Map;
};

} // namespace VEXA::SORV
