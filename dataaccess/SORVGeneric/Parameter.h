#pragma once
// One parameter: its value (the CAny base) and its descriptive attributes, keyed by the
// definition-file words "name", "displayname", "description", "unit", "group", "usage".

#include <string>

#include "dataaccess/SORVGeneric/Any.h"
#include "dataaccess/SORVGeneric/AttribMap.h"

namespace VEXA::SORV {

class CParameter : public CAny {
public:
    CParameter() = default;
    CParameter(const CParameter&) = default;
    CParameter& operator=(const CParameter& other) {
        if (this != &other) {
            CAny::operator=(other);
            m_Attributes = other.m_Attributes;
        }
        return *this;
    }
    ~CParameter() override = default;

    const CAttribMap<std::string>& GetAttribMap() const { return m_Attributes; }
    CAttribMap<std::string>& GetAttribMap() { return m_Attributes; }

    bool GetAttrib(const std::string& name, std::string& value) const {
        return m_Attributes.GetAttrib(name, value);
    }
    void SetAttrib(const std::string& name, const std::string& value) {
        m_Attributes.SetAttrib(name, value);
    }

private:
    CAttribMap<std::string> m_Attributes;
};

} // namespace VEXA::SORV
