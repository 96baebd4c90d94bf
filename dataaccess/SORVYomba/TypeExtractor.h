#pragma once
// Type extractors: turn the value text of a parameter file into the typed value of a
// CParameter. One class per value kind, chosen by the type words of the parameter
// definition file (base type and dimension) or by the type of the value a parameter
// already holds. Init gives a parameter the empty value of the kind, marked not valid;
// Insert converts a text into the value and leaves the parameter untouched when the
// text does not convert. Neither touches the parameter's attributes.

#include <boost/shared_ptr.hpp>
#include <string>
#include <typeinfo>
#include <vector>

#include "dataaccess/SORVGeneric/Parameter.h"

namespace VEXA::SORV::YOMBA {

class ITypeExtractor {
public:
    virtual ~ITypeExtractor();
    virtual bool Insert(CParameter& parameter, const std::string& value) = 0;
    virtual void Init(CParameter& parameter) = 0;

    // "enum" with any dimension; "bool", "int", "float", "double", "string" with
    // dimension 0 (one value) or 1 (a list). Words compare exactly. Anything else raises
    // CSORVBaseException 3.
    static boost::shared_ptr<ITypeExtractor> Factory(const std::string& baseType, int dimension);
    // By the held value's exact type; the value names of an enumeration (EnumMap) give
    // the enumeration extractor. Anything else raises CSORVBaseException 5.
    static boost::shared_ptr<ITypeExtractor> Factory(const std::type_info& type);
};

// bool, int, float, double or std::string.
template <class T> class CTypeExtractor : public ITypeExtractor {
public:
    bool Insert(CParameter& parameter, const std::string& value) override;
    void Init(CParameter& parameter) override;
};

// A list of bool, int, float, double or std::string.
template <class T> class CVectorTypeExtractor : public ITypeExtractor {
public:
    bool Insert(CParameter& parameter, const std::string& value) override;
    void Init(CParameter& parameter) override;

private:
    std::vector<T> m_Values;
};

// One enumeration value (dimension 0) or a list of them (1); -1 when chosen by value
// type. Insert names each number from the value names the parameter holds (EnumMap),
// when it holds them.
class CEnumTypeExtractor : public ITypeExtractor {
public:
    explicit CEnumTypeExtractor(int dimension) : m_nDimension(dimension) {}
    bool Insert(CParameter& parameter, const std::string& value) override;
    void Init(CParameter& parameter) override;

private:
    int32_t m_nDimension;
};

} // namespace VEXA::SORV::YOMBA
