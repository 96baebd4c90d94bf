/*
 * Chooses a converter for a parameter's kind and uses it to put typed values into a CParameter.
 * Both Factory overloads end in Make or in a CEnumTypeExtractor: one starts from the words of a
 * definition, the other from the C++ type of a held value. The caller then uses Init for an empty,
 * invalid value or Insert for a value from text. Only the enumeration extractor looks at what the
 * parameter already holds, so for it the order of Init and Insert matters.
 */
#include "dataaccess/SORVYomba/TypeExtractor.h"

#include <exception>
#include <locale>
#include <sstream>

#include <boost/lexical_cast.hpp>
#include <boost/make_shared.hpp>

#include "dataaccess/SORVGeneric/ParameterConstants.h"
#include "dataaccess/SORVGeneric/SORVException.h"
#include "dataaccess/SORVHelper/StdFileHelper.h"
#include "dataaccess/SORVYomba/YombaDataHelper.h"

namespace VEXA::SORV::YOMBA {

namespace {

const char* const kSource = "SORV/SORVYomba/TypeExtractor";
const char* const kUnknownType = "could not determine type of parameter";

// T is fixed at compile time by the calling branch; only the choice between one value and a list
// is made at run time.
template <class T> boost::shared_ptr<ITypeExtractor> Make(bool list) {
    if (list)
        return boost::make_shared<CVectorTypeExtractor<T>>();
    return boost::make_shared<CTypeExtractor<T>>();
}

} // namespace

ITypeExtractor::~ITypeExtractor() = default;

boost::shared_ptr<ITypeExtractor> ITypeExtractor::Factory(const std::string& baseType,
                                                          int dimension) {
    // Tested before the dimension, so an enumeration passes with any dimension; Init then acts
    // only on 0 and 1.
    if (baseType == ParameterConstants::s_sENUMERATION)
        return boost::make_shared<CEnumTypeExtractor>(dimension);
    if (dimension == 0 || dimension == 1) {
        const bool list = dimension == 1;
        if (baseType == ParameterConstants::s_sBOOL)
            return Make<bool>(list);
        if (baseType == ParameterConstants::s_sINTEGER)
            return Make<int>(list);
        if (baseType == ParameterConstants::s_sFLOAT)
            return Make<float>(list);
        if (baseType == ParameterConstants::s_sDOUBLE)
            return Make<double>(list);
        if (baseType == ParameterConstants::s_sSTRING)
            return Make<std::string>(list);
    }
    throw CSORVBaseException(eFAULT_UNKNOWN_PARAMETER_TYPE, kSource, __LINE__, kUnknownType);
}

boost::shared_ptr<ITypeExtractor> ITypeExtractor::Factory(const std::type_info& type) {
    if (type == typeid(bool))
        return Make<bool>(false);
    if (type == typeid(int))
        return Make<int>(false);
    if (type == typeid(float))
        return Make<float>(false);
    if (type == typeid(double))
        return Make<double>(false);
    if (type == typeid(std::string))
        return Make<std::string>(false);
    if (type == typeid(std::vector<int>))
        return Make<int>(true);
    if (type == typeid(std::vector<float>))
        return Make<float>(true);
    if (type == typeid(std::vector<double>))
        return Make<double>(true);
    if (type == typeid(std::vector<std::string>))
        return Make<std::string>(true);
    if (type == typeid(std::vector<bool>))
        return Make<bool>(true);
    // With -1 Init does nothing, so the value names stay in the parameter until Insert reads them.
    if (type == typeid(EnumMap))
        return boost::make_shared<CEnumTypeExtractor>(-1);
    throw CSORVBaseException(eFAULT_NO_TYPE_EXTRACTOR, kSource, __LINE__, kUnknownType);
}

template <class T> bool CTypeExtractor<T>::Insert(CParameter& parameter, const std::string& value) {
    T converted{};
    if (!CYombaDataHelper::ConvertTo(converted, value))
        return false;
    parameter.SetValue(converted);
    return true;
}

template <class T> void CTypeExtractor<T>::Init(CParameter& parameter) {
    // The empty T gives the parameter its type before it is marked as having no valid value.
    parameter.SetValue(T{});
    parameter.Invalidate();
}

template <class T>
bool CVectorTypeExtractor<T>::Insert(CParameter& parameter, const std::string& value) {
    if (!CYombaDataHelper::ConvertToVector(m_Values, value))
        return false;
    parameter.SetValue(m_Values);
    return true;
}

template <class T> void CVectorTypeExtractor<T>::Init(CParameter& parameter) {
    parameter.SetValue(std::vector<T>{});
    parameter.Invalidate();
}

// The member bodies are in this source file, so other sources can link only against the
// instantiations listed here. They must follow the definitions, because instantiating a class
// covers only members defined by then. A new element type needs its lines here and a branch in
// both Factory overloads.
template class CTypeExtractor<bool>;
template class CTypeExtractor<int>;
template class CTypeExtractor<float>;
template class CTypeExtractor<double>;
template class CTypeExtractor<std::string>;
template class CVectorTypeExtractor<bool>;
template class CVectorTypeExtractor<int>;
template class CVectorTypeExtractor<float>;
template class CVectorTypeExtractor<double>;
template class CVectorTypeExtractor<std::string>;

bool CEnumTypeExtractor::Insert(CParameter& parameter, const std::string& value) {
    try {
        std::istringstream in(value);
        in.imbue(std::locale::classic());
        std::string first;
        in >> first;
        std::vector<int> numbers;
        // Without the s_sDotDot mark, the first word is the value and the rest of the text is
        // ignored. With it, that word is only a prefix and the integers after it count, up to the
        // first word that is not one. An empty text makes lexical_cast throw, which ends as false.
        if (first.find(CFileHelper::s_sDotDot) == std::string::npos) {
            // The whole word must be the number: "2x" is no value.
            numbers.push_back(boost::lexical_cast<int>(first));
        } else {
            int number = 0;
            while (in >> number)
                numbers.push_back(number);
        }
        if (numbers.empty())
            return false;

        EnumMap names;
        // The names must be copied out before SetValue below replaces the map. A later Insert on
        // the same parameter finds no map and gives empty names.
        if (parameter.GetType() == typeid(EnumMap))
            parameter.GetValue(names);
        auto pairOf = [&names](int number) {
            auto it = names.find(number);
            return EnumValue(number, it == names.end() ? std::string() : it->second);
        };
        // The count of numbers read decides the stored type, not m_nDimension: one number gives an
        // EnumValue, two or more give a vector.
        if (numbers.size() == 1) {
            parameter.SetValue(pairOf(numbers.front()));
        } else {
            std::vector<EnumValue> list;
            list.reserve(numbers.size());
            for (int number : numbers)
                list.push_back(pairOf(number));
            parameter.SetValue(list);
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void CEnumTypeExtractor::Init(CParameter& parameter) {
    if (m_nDimension == 0) {
        parameter.SetValue(EnumValue(0, std::string()));
        parameter.Invalidate();
    } else if (m_nDimension == 1) {
        parameter.SetValue(std::vector<EnumValue>{});
        parameter.Invalidate();
    }
}

} // namespace VEXA::SORV::YOMBA
