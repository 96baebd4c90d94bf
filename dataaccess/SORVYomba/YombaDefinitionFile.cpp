// Reading the XML acquisition-parameter definition file: one collection of parameter
// descriptions into a map of attributed, typed parameters.

#include "platform/crt/Format.h"

#include "dataaccess/SORVGeneric/ParameterConstants.h"
#include "dataaccess/SORVGeneric/SORVLog.h"
#include "dataaccess/SORVHelper/StringHelper.h"
#include "dataaccess/SORVXML/TagDocument.h"
#include "dataaccess/SORVYomba/TypeExtractor.h"
#include "dataaccess/SORVYomba/YombaUtil.h"

namespace VEXA::SORV::YOMBA {

namespace {

using P = ParameterConstants;
const char* const kUnknownTag = "Unknown tag in YOMBA-XML parameter file found";

} // namespace

// One collection read through the list version, so the same result rule holds: a collection that
// is not found still gives true.
bool CYombaUtil::GetXMLParameterList(DefinitionMap& map, const std::string& path,
                                     const std::string& collection) {
    return GetXMLParameterLists(map, path, {collection});
}

// True means that the document loaded and no collection name was empty, not that anything was
// found. Entries are added to the map; those of collections handled before an empty name stay in
// it.
bool CYombaUtil::GetXMLParameterLists(DefinitionMap& map, const std::string& path,
                                      const std::vector<std::string>& collections) {
    CTagDocument document;
    const bool loaded = document.Load(path);
    for (const std::string& collection : collections) {
        if (collection.empty() || !loaded)
            return false;
        // The previous round may have left the position inside its collection, where the root
        // element would not be found, so each search starts again from the top.
        document.ResetPos();
        if (document.FindElem(P::s_sXMLTAG_YOMBA.c_str()) &&
            document.FindChildElem(collection.c_str())) {
            document.IntoElem();
            while (document.FindChildElem(P::s_sXMLTAG_PARAMETER.c_str()))
                AddXMLParameterToMap(document, map);
        }
    }
    return true;
}

// Reads the parameter element the document stands on and leaves it again, so that the caller's
// search goes on with the next sibling. The name may stand anywhere among the children, as the
// entry is stored only after the loop.
void CYombaUtil::AddXMLParameterToMap(CTagDocument& document, DefinitionMap& map) {
    document.IntoElem();
    CParameter parameter;
    std::string name;
    while (document.FindChildElem()) {
        const std::string tag = document.GetChildTagName();
        if (tag == P::s_sXMLTAG_NAME) {
            name = document.GetChildData();
            parameter.SetAttrib(P::s_sXMLTAG_NAME, name);
        } else if (tag == P::s_sXMLTAG_USAGE || tag == P::s_sXMLTAG_DISPLAYNAME ||
                   tag == P::s_sXMLTAG_DESCRIPTION || tag == P::s_sXMLTAG_UNIT) {
            parameter.SetAttrib(tag, document.GetChildData());
        } else if (tag == P::s_sXMLTAG_GROUP) {
            // Groups collect, the latest first.
            std::string previous;
            parameter.GetAttribMap().GetAttrib(P::s_sXMLTAG_GROUP, previous);
            // Groups "A" and then "B" give "A" and then "B A"; the trim removes the blank left
            // over while there is no previous group.
            std::string groups = document.GetChildData() + " " + previous;
            CStringHelper::trim(groups);
            parameter.SetAttrib(P::s_sXMLTAG_GROUP, groups);
        } else if (tag == P::s_sXMLTAG_TYPE) {
            GetTypeTags(document, parameter);
        } else {
            CSORVLog::Record(kUnknownTag, eLOG_WARNING);
        }
    }
    // A parameter without a name is dropped, and a later one of the same name replaces the
    // earlier.
    if (!name.empty())
        map[name] = parameter;
    document.OutOfElem();
}

// Collects all children first, since the extractor is chosen by base type and dimension together
// and these may come in either order. The attributes set here are the ones SetParameterDefaults
// needs later.
bool CYombaUtil::GetTypeTags(CTagDocument& document, CParameter& parameter) {
    document.IntoElem();
    std::string baseType;
    int dimension = -1;
    EnumMap values;
    int ordinal = 0;
    while (document.FindChildElem()) {
        const std::string tag = document.GetChildTagName();
        const std::string text = document.GetChildData();
        if (tag == P::s_sXMLTAG_BASETYPE) {
            baseType = text;
            parameter.SetAttrib(P::s_sXMLTAG_BASETYPE, text);
        } else if (tag == P::s_sXMLTAG_DIMENSION) {
            dimension = platform::crt::AtoI(text.c_str());
            parameter.SetAttrib(P::s_sXMLTAG_DIMENSION, text);
        } else if (tag == P::s_sXMLTAG_DEFAULT) {
            parameter.SetAttrib(P::s_sXMLTAG_DEFAULT, text);
        } else if (tag == P::s_sXMLTAG_VALUE) {
            // Value names are numbered in order of appearance from 0: "Off" and then "On" give 0
            // for "Off" and 1 for "On". Reordering the elements in the file changes the numbers.
            values[ordinal++] = text;
        } else {
            CSORVLog::Record(kUnknownTag, eLOG_WARNING);
        }
    }
    // Leave the type element before the extractor can raise, so that the caller's
    // document position stays consistent.
    document.OutOfElem();
    ITypeExtractor::Factory(baseType, dimension)->Init(parameter);
    // An enumeration's description holds its value names.
    const std::type_info& held = parameter.GetType();
    if (held == typeid(EnumValue) || held == typeid(std::vector<EnumValue>))
        parameter.SetValue(values);
    return true;
}

// Applies the default text of one description. A parameter lacking base type, dimension or default
// is left as it is. The dimension was kept as text and is converted as in GetTypeTags, so the same
// kind of extractor is chosen.
void CYombaUtil::SetParameterDefaults(DefinitionMap::value_type& entry) {
    CParameter& parameter = entry.second;
    std::string baseType, dimension, text;
    if (!parameter.GetAttrib(P::s_sXMLTAG_BASETYPE, baseType) ||
        !parameter.GetAttrib(P::s_sXMLTAG_DIMENSION, dimension) ||
        !parameter.GetAttrib(P::s_sXMLTAG_DEFAULT, text))
        return;
    ITypeExtractor::Factory(baseType, platform::crt::AtoI(dimension.c_str()))
        ->Insert(parameter, text);
}

} // namespace VEXA::SORV::YOMBA
