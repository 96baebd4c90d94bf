#pragma once
// The bridge from the data-access layer to the object model: the spectrum type of a
// raw-data folder, and variable-table entries made from the layer's typed parameters.

#include "analysis/objects/Capabilities.h"
#include "analysis/objects/VarTab.h"
#include "dataaccess/SORVGeneric/Parameter.h"
#include "dataaccess/SORVGeneric/SORVTypes.h"
#include "dataaccess/SORVXML/ParameterDefinition.h"

#include <boost/shared_ptr.hpp>

#include <string>

namespace VEXA::PELT {

using DefinitionPtr = boost::shared_ptr<const VEXA::SORV::IParameterDefinition>;

class CSORVFactory {
public:
    CSORVFactory() = delete;

    // The type of collection 0 of the raw data (1 to 4 as they are, anything else 0).
    // Not exactly one collection throws 0xC830000D with the path; a data-access failure
    // 0xC830000A with its text and file.
    static _ESpectrumType GetSpectrumTypeFromFile(const std::string& analysisPath,
                                                  const std::string& definitionPath);
    // An entry carrying the parameter's value and its six descriptive texts (missing
    // attributes give empty texts); null when the parameter holds no value.
    static CPELTPtr<IVarTabEntry>
    CreateVarTabEntryFromParameter(const VEXA::SORV::CParameter& parameter);
    // The entry of the definition's parameter of that name, with the definition's value;
    // null when the definition does not know the name or gives it no value. A null
    // definition throws 0xC8300005.
    static CPELTPtr<IVarTabEntry> CreateVarTabEntryByName(const std::string& name,
                                                          const DefinitionPtr& definition);

    // The collection type of a spectrum type and back: 1 to 4 correspond, all else is 0.
    static VEXA::SORV::eSPECTRUM_COLLECTION ToCollectionType(_ESpectrumType type);
    static _ESpectrumType ToSpectrumType(VEXA::SORV::eSPECTRUM_COLLECTION type);
};

} // namespace VEXA::PELT
