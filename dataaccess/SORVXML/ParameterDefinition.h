#pragma once
// The read-only view of the acquisition-parameter definition file: the parameter
// descriptions (attributes, type, default value) of chosen collections, by name.

#include <map>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "dataaccess/SORVGeneric/Parameter.h"
#include "dataaccess/SORVGeneric/RetCode.h"

namespace VEXA::SORV {

class IParameterDefinition {
public:
    virtual ~IParameterDefinition();

    virtual CRetCode GetParameterCategories(std::vector<std::string>& categories) const = 0;
    virtual CRetCode GetNumberOfParameters(int& count) const = 0;
    // Unknown names are a warning (CSORVNotFoundException 17 with the name) carried by
    // the code; parameter is then unchanged.
    virtual CRetCode GetParameter(CParameter& parameter, const std::string& name) const = 0;
    // Appends every parameter in name order behind what the vector holds.
    virtual CRetCode GetParameterCollection(std::vector<CParameter>& parameters) const = 0;

    // Reads the collections of the file (the four standard ones when none are given).
    // A file that cannot be read fails with CXMLParseException 80 and leaves out as it
    // was.
    static CRetCode Create(boost::shared_ptr<const IParameterDefinition>& out,
                           const std::string& definitionFile,
                           const std::vector<std::string>& collections);

protected:
    IParameterDefinition() = default;
};

class CParameterDefinitionTOF : public IParameterDefinition {
public:
    // Raises CXMLParseException 80 when a collection cannot be read.
    CParameterDefinitionTOF(const std::string& definitionFile,
                            const std::vector<std::string>& collections);

    CRetCode GetParameterCategories(std::vector<std::string>& categories) const override;
    CRetCode GetNumberOfParameters(int& count) const override;
    CRetCode GetParameter(CParameter& parameter, const std::string& name) const override;
    CRetCode GetParameterCollection(std::vector<CParameter>& parameters) const override;

private:
    std::map<std::string, CParameter> m_Parameters;
    std::vector<std::string> m_Categories;
};

} // namespace VEXA::SORV
