/*
 * Carries kinds and parameters from the data-access layer over to the object model. The spectrum
 * type of a folder comes from its only collection, passed through the same type mapping that other
 * callers use. A definition lookup by name ends in the same conversion as a parameter read from
 * data, so both give entries of one shape. The functions share no members.
 */
#include "analysis/PELTSORV/SORVFactory.h"

#include "analysis/objects/PELTException.h"
#include "analysis/objects/ValueMap.h"
#include "dataaccess/SORVGeneric/ErrorHandler.h"
#include "dataaccess/SORVGeneric/Factory.h"
#include "dataaccess/SORVGeneric/SORVException.h"

namespace VEXA::PELT {

using namespace VEXA::SORV;
using EK = CVarTabEntryConstants;

// The cast keeps the number, so both enumerations must number matching kinds alike; renumbering
// one alone would silently swap kinds.
VEXA::SORV::eSPECTRUM_COLLECTION CSORVFactory::ToCollectionType(_ESpectrumType type) {
    switch (type) {
    case eMSSpectrum:
    case eZoltSegmentSpectrum:
    case eZoltSpectrum:
    case eVrekSpectrum:
        return static_cast<eSPECTRUM_COLLECTION>(type);
    default:
        return eSC_NONE;
    }
}

_ESpectrumType CSORVFactory::ToSpectrumType(VEXA::SORV::eSPECTRUM_COLLECTION type) {
    switch (type) {
    case eSC_TOF:
    case eSC_ZOLT_SEGMENT:
    case eSC_PSD:
    case eSC_VREK:
        return static_cast<_ESpectrumType>(type);
    default:
        return eSpectrum;
    }
}

_ESpectrumType CSORVFactory::GetSpectrumTypeFromFile(const std::string& analysisPath,
                                                     const std::string& definitionPath) {
    CSORVErrorHandler::SetErrorThrow(true);
    try {
        boost::shared_ptr<const READ::IAnalysis> analysis;
        CFactory::GetAnalysis(analysis, analysisPath, definitionPath);
        // A null analysis leaves -1 here and so fails the check below just as 0 or 2 collections
        // do, which keeps the later dereference from meeting null.
        int collections = -1;
        if (analysis)
            analysis->GetNumberOfCollections(collections);
        if (collections != 1)
            PELTError<kNotOneSpectrumCollection>::Args<1>::Error(analysisPath);
        boost::shared_ptr<const READ::ISpecCollection> collection;
        analysis->GetSpecCollection(collection, 0);
        // Stays in place when the collection is null, and the result is then eSpectrum.
        eSPECTRUM_COLLECTION type = eSC_NONE;
        if (collection)
            collection->GetCollectionType(type);
        return ToSpectrumType(type);
    } catch (const CSORVBaseException& e) {
        PELTError<kReadFailed>::Args<2>::Error(std::string(e.what()), e.GetFileName());
    }
}

CPELTPtr<IVarTabEntry> CSORVFactory::CreateVarTabEntryFromParameter(const CParameter& parameter) {
    if (parameter.IsEmpty() || !parameter.IsValid())
        return nullptr;
    CPELTPtr<IVarTabEntry> entry = CVarTabEntry::Create();
    // A second interface to the same entry: texts set through it belong to the entry returned.
    CPELTPtr<IValueMap> map(entry);
    struct Key {
        const std::string& key;
        const char* attribute;
    };
    const Key texts[] = {{EK::s_sXVTName, "name"},
                         {EK::s_sVariableName, "displayname"},
                         {EK::s_sInfo, "description"},
                         {EK::s_sUnit, "unit"},
                         {EK::s_sGroup, "group"}};
    std::string text;
    for (const Key& k : texts) {
        // Without this, a parameter lacking "unit" could take over the "description" text of the
        // turn before.
        text.clear();
        parameter.GetAttribMap().GetAttrib(k.attribute, text);
        map->SetStringValue(k.key, text);
    }
    entry->SetValue(CValue::Create(static_cast<const CAny&>(parameter)));
    text.clear();
    parameter.GetAttribMap().GetAttrib("usage", text);
    map->SetStringValue(EK::s_sUsage, text);
    return entry;
}

CPELTPtr<IVarTabEntry> CSORVFactory::CreateVarTabEntryByName(const std::string& name,
                                                             const DefinitionPtr& definition) {
    if (!definition)
        PELTError<kMissingObject>::Args<0>::Error();
    CParameter parameter;
    CRetCode code = definition->GetParameter(parameter, name);
    // An unknown name ends here; a known one without a value gives null in the conversion below.
    if (code.GetError())
        return nullptr;
    return CreateVarTabEntryFromParameter(parameter);
}

} // namespace VEXA::PELT
