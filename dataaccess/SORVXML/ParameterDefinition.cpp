/*
 * Reads the parameters of an XML definition file once, when the object is built, and answers
 * queries from memory after that. Create runs the constructor inside RunOperation and hands out a
 * pointer to a const object. The query methods put their results into reference arguments and
 * return a code for the outcome.
 */
#include "dataaccess/SORVXML/ParameterDefinition.h"

#include <exception>

#include "dataaccess/SORVGeneric/ErrorHandler.h"
#include "dataaccess/SORVGeneric/Operation.h"
#include "dataaccess/SORVGeneric/ParameterConstants.h"
#include "dataaccess/SORVGeneric/SORVException.h"
#include "dataaccess/SORVGeneric/SORVLog.h"
#include "dataaccess/SORVYomba/YombaUtil.h"

namespace VEXA::SORV {

namespace {

const char* const kSource = "SORV/SORVXML/ParameterDefinitionImpl";
// Fixed numbers given to the exceptions, so moving code in this file does not change what they
// report.
constexpr int32_t kLineNotRead = 64;
constexpr int32_t kLineNotFound = 109;

} // namespace

IParameterDefinition::~IParameterDefinition() = default;

CRetCode IParameterDefinition::Create(boost::shared_ptr<const IParameterDefinition>& out,
                                      const std::string& definitionFile,
                                      const std::vector<std::string>& collections) {
    return RunOperation([&]() {
        boost::shared_ptr<const IParameterDefinition> made(
            new CParameterDefinitionTOF(definitionFile, collections));
        // Reached when the constructor has not thrown, so a failed construction leaves the
        // caller's pointer as it was.
        out = made;
    });
}

CParameterDefinitionTOF::CParameterDefinitionTOF(const std::string& definitionFile,
                                                 const std::vector<std::string>& collections)
    : m_Categories(collections) {
    // An empty list stands for four standard collections. This has to come before the reading,
    // which is given m_Categories.
    if (m_Categories.empty())
        m_Categories = {
            ParameterConstants::s_sCOMMON_COLLECTION, ParameterConstants::s_sMS_COLLECTION,
            ParameterConstants::s_sZOLT_SEGMENT_COLLECTION, ParameterConstants::s_sVREK_COLLECTION};
    if (!YOMBA::CYombaUtil::GetXMLParameterLists(m_Parameters, definitionFile, m_Categories))
        throw CXMLParseException(eFAULT_XML_DEFINITION, kSource, kLineNotRead,
                                 ErrorConstants::s_sXML_Base_Default);
    // Taken by reference, so the defaults land in the stored parameters and not in copies.
    for (auto& entry : m_Parameters)
        YOMBA::CYombaUtil::SetParameterDefaults(entry);
}

CRetCode
CParameterDefinitionTOF::GetParameterCategories(std::vector<std::string>& categories) const {
    // Without this the method could return a code left over from an earlier call.
    CSORVErrorHandler::ClearReturnCode();
    categories = m_Categories;
    return CSORVErrorHandler::GetReturnCode();
}

CRetCode CParameterDefinitionTOF::GetNumberOfParameters(int& count) const {
    CSORVErrorHandler::ClearReturnCode();
    count = static_cast<int>(m_Parameters.size());
    return CSORVErrorHandler::GetReturnCode();
}

CRetCode CParameterDefinitionTOF::GetParameter(CParameter& parameter,
                                               const std::string& name) const {
    CSORVErrorHandler::ClearReturnCode();
    auto it = m_Parameters.find(name);
    // An unknown name leaves the caller's parameter untouched and is logged as a warning.
    if (it != m_Parameters.end())
        parameter = it->second;
    else
        CSORVLog::Record(CSORVNotFoundException(eFAULT_NOT_FOUND, kSource, kLineNotFound, name),
                         eLOG_WARNING);
    return CSORVErrorHandler::GetReturnCode();
}

CRetCode
CParameterDefinitionTOF::GetParameterCollection(std::vector<CParameter>& parameters) const {
    return RunOperation([&]() {
        // The list is extended, not replaced: 3 entries already there and 10 parameters give 13.
        parameters.reserve(parameters.size() + m_Parameters.size());
        for (const auto& entry : m_Parameters)
            parameters.push_back(entry.second);
    });
}

} // namespace VEXA::SORV
