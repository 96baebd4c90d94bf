/*
 * Builds, as one XML string, the table of acquisition parameters and writes it to a file. One
 * helper turns each parameter into an element, the elements gather in a common and an MS string,
 * and a fixed frame is put around both. Nothing is kept between calls, so each call gives the same
 * text. The registration step writes this file first and registers its path only if that
 * succeeded.
 */
#include "tools/SampleDefinition.h"

#include "platform/fs/FileSystem.h"

namespace suite::tools {

namespace {

// Joins the arguments in unescaped, so markup characters in a name or default must arrive already
// escaped; values is the exception, taking ready-made value elements for an enum.
std::string Parameter(const std::string& name, const char* type, const char* dimension,
                      const char* value, const std::string& values = "") {
    return "<parameter><name>" + name + "</name><displayname>" + name +
           "</displayname><unit></unit><group>acquisition</group><usage>external</"
           "usage><type><basetype>" +
           type + "</basetype><dimension>" + dimension + "</dimension><default>" + value +
           "</default>" + values + "</type></parameter>\n";
}

} // namespace

std::string SampleParameterDefinition() {
    std::string common;
    for (const char* name :
         {"TI",     "SMPNAM",  "TgIDS", "TgTyp",   "TgSer",   "CMT1",    "CMT2",
          "CMT3",   "INSTRUM", "OpId",  "ACQMETH", "QUORCal", "REFLIST", "CLREFNM",
          "CLDATE", "AQ_DATE", "ID",    "IDRef",   "Mctrlst", "PKMeth",  "RunGUID"})
        common += Parameter(name, "string", "0", "");
    for (const char* name : {"NoSHOTS", "TD", "SI", "TgCount", "CLPTS", "BYTORDA", "NC", "BYTORDP",
                             "NC_proc", "DataTyp", "SMONUM", "BASLSEG", "AppTyp"})
        common += Parameter(name, "int", "0", "0");
    for (const char* name :
         {"ML1", "ML2", "ML3", "DELAY", "DW", "Parent", "ML1_raw", "ML2_raw", "ML3_raw"})
        common += Parameter(name, "double", "0", "0");
    // The one array here: dimension 1, with a default that states its index range before the
    // values, 0..15 and so sixteen zeros.
    common += Parameter("SMOPTS", "int", "1", "(0..15) 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0");
    common += Parameter("BASLSUB", "bool", "0", "no");
    common += Parameter("ZOLTON", "bool", "0", "no");
    common += Parameter("Calmet", "enum", "0", "0", "<value>cal2</value><value>cal3</value>");
    common +=
        Parameter("SPType", "enum", "0", "0",
                  "<value>tof</value><value>psd</value><value>vrek</value><value>zolt</value>");
    common += Parameter("DTATYPE", "enum", "0", "0", "<value>raw</value><value>psd</value>");
    // An enum's default is the zero-based position in its value list: 1 selects reflector, and the
    // linear sample stores 0.
    common +=
        Parameter("InstTyp", "enum", "0", "1", "<value>linear</value><value>reflector</value>");
    std::string ms;
    // The segment samples write Urefl, RefFull, PsdLo and PsdHi; their Parent record is defined in
    // the common collection.
    for (const char* name : {"Uis1", "Uis2", "Ulens", "PsdLo", "PsdHi", "Urefl", "RefFull"})
        ms += Parameter(name, "double", "0", "0");
    // A parameter that the acquisition files do not hold: the table shows its default.
    ms += Parameter("SP", "double", "0", "2300");
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<yomba "
           "version=\"1\">\n<common_parameter_collection>\n" +
           common + "</common_parameter_collection>\n<ms_parameter_collection>\n" + ms +
           "</ms_parameter_collection>\n</yomba>\n";
}

bool WriteSampleParameterDefinition(const std::string& path) {
    return platform::fs::WriteFile(path, SampleParameterDefinition());
}

} // namespace suite::tools
