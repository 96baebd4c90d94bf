#pragma once
// The words of the XML acquisition-parameter definition file: element names, collection
// names, usage words and type words. The element names of a parameter definition are
// also the keys of a parameter's attributes (CParameter).
// Keys and names compare byte for byte; the members are immutable and defined before any
// code that includes this header runs.

#include <string>

namespace VEXA::SORV {

class ParameterConstants {
public:
    ParameterConstants() = delete;

    // name of the collection of parameters common to all spectra
    inline static const std::string s_sCOMMON_COLLECTION = "common_parameter_collection";
    // name of the collection of parameters of MS spectra
    inline static const std::string s_sMS_COLLECTION = "ms_parameter_collection";
    // name of the collection of parameters of a Zolt fragment segment
    inline static const std::string s_sZOLT_SEGMENT_COLLECTION =
        "zolt_segment_parameter_collection";
    // name of the collection of parameters of the joined Zolt fragment spectrum
    inline static const std::string s_sZOLT_PAST_COLLECTION = "zolt_past_parameter_collection";
    // name of the collection of parameters of Vrek (TOF/TOF) spectra
    inline static const std::string s_sVREK_COLLECTION = "vrek_parameter_collection";
    // root element of the definition file
    inline static const std::string s_sXMLTAG_YOMBA = "yomba";
    // element of one parameter definition
    inline static const std::string s_sXMLTAG_PARAMETER = "parameter";
    // child element: usage of the parameter; also a parameter attribute key
    inline static const std::string s_sXMLTAG_USAGE = "usage";
    // child element: key of the parameter in the parameter files; also a parameter attribute key
    inline static const std::string s_sXMLTAG_NAME = "name";
    // child element: name shown to the user; also a parameter attribute key
    inline static const std::string s_sXMLTAG_DISPLAYNAME = "displayname";
    // child element: description; also a parameter attribute key
    inline static const std::string s_sXMLTAG_DESCRIPTION = "description";
    // child element: unit; also a parameter attribute key
    inline static const std::string s_sXMLTAG_UNIT = "unit";
    // child element: display group; also a parameter attribute key
    inline static const std::string s_sXMLTAG_GROUP = "group";
    // child element holding the type description
    inline static const std::string s_sXMLTAG_TYPE = "type";
    // inside the type description: one of the type words below
    inline static const std::string s_sXMLTAG_BASETYPE = "basetype";
    // inside the type description: number of values
    inline static const std::string s_sXMLTAG_DIMENSION = "dimension";
    // inside the type description: default value
    inline static const std::string s_sXMLTAG_DEFAULT = "default";
    // inside the type description: one value of an enumeration
    inline static const std::string s_sXMLTAG_VALUE = "value";
    // version attribute
    inline static const std::string s_sATTRIB_VERSION = "version";
    // usage word: the parameter is not shown in the file-information display
    inline static const std::string s_sINTERNAL = "internal";
    // usage word
    inline static const std::string s_sEXTERNAL = "external";
    // type word: boolean
    inline static const std::string s_sBOOL = "bool";
    // type word: enumeration
    inline static const std::string s_sENUMERATION = "enum";
    // type word: integer
    inline static const std::string s_sINTEGER = "int";
    // type word: single-precision real
    inline static const std::string s_sFLOAT = "float";
    // type word: double-precision real
    inline static const std::string s_sDOUBLE = "double";
    // type word: text
    inline static const std::string s_sSTRING = "string";
};

} // namespace VEXA::SORV
