/*
 * Makes the files that the tests read back as acquisition folders. Constructing a Folder registers
 * the backend and writes a generated definition file; Experiment and PeakList then add one
 * experiment's files below the same temporary root. Text and intensity files are built in memory
 * by small helpers and stored through Folder::Write, which also makes the folders on the way,
 * while the peak list goes through the data-access layer's own XML writer. Paths are joined in
 * Windows form, with the drive and backslashes that Win puts on the native temporary path.
 */
#include "analysis/PELTSORV/tests/Fixture.h"

#include "dataaccess/SORVGeneric/ErrorHandler.h"
#include "dataaccess/SORVXML/XMLPeakList.h"
#include "dataaccess/SORVYomba/YombaFactory.h"
#include "platform/crt/Format.h"
#include "platform/fs/FileSystem.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace peltsorv::test {

namespace fs = platform::fs;

namespace {

// Builds one parameter element. A null def leaves the default element out, while an empty string
// still writes an empty one; values is raw markup that lands inside the type element, after the
// default.
std::string Parameter(const char* name, const char* type, const char* dim, const char* def,
                      const char* values = "") {
    std::string text = std::string("<parameter><name>") + name + "</name><displayname>" + name +
                       " shown</displayname><unit>u</unit><group>g</group><usage>external</usage>";
    // TI goes without a description, so the definition holds parameters both with and without that
    // element.
    if (std::string(name) != "TI")
        text += "<description>about " + std::string(name) + "</description>";
    text +=
        std::string("<type><basetype>") + type + "</basetype><dimension>" + dim + "</dimension>";
    if (def)
        text += std::string("<default>") + def + "</default>";
    return text + values + "</type></parameter>\n";
}

// The strings, integers, doubles, bools and enums share the common collection; the five doubles
// added last form the MS collection. A test that looks a parameter up by name in this definition
// needs it listed here first.
std::string MakeDefinition() {
    std::string common;
    for (const char* name :
         {"TI", "SMPNAM", "TgIDS", "TgTyp", "TgSer", "CMT1", "CMT2", "CMT3", "INSTRUM", "OpId",
          "ACQMETH", "QUORCal", "REFLIST", "CLREFNM", "CLDATE", "AQ_DATE"})
        common += Parameter(name, "string", "0", "");
    for (const char* name : {"NoSHOTS", "TD", "SI", "TgCount", "CLPTS", "BYTORDA", "NC", "BYTORDP",
                             "NC_proc", "DataTyp", "SMONUM", "BASLSEG", "AppTyp"})
        common += Parameter(name, "int", "0", "0");
    for (const char* name :
         {"ML1", "ML2", "ML3", "DELAY", "DW", "Parent", "ML1_raw", "ML2_raw", "ML3_raw"})
        common += Parameter(name, "double", "0", "0");
    // Dimension 1 marks an array, whose default is an index range followed by its elements: 0..15
    // goes with sixteen zeros.
    common += Parameter("SMOPTS", "int", "1", "(0..15) 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0");
    common += Parameter("BASLSUB", "bool", "0", "no");
    common += Parameter("ZOLTON", "bool", "0", "no");
    // Enum defaults are numbers, not names from the value list. Experiment likewise writes SPType
    // as 0 beside an sptype file that says tof, the first name of the SPType list.
    common += Parameter("Calmet", "enum", "0", "0", "<value>cal2</value><value>cal3</value>");
    common +=
        Parameter("SPType", "enum", "0", "0",
                  "<value>tof</value><value>psd</value><value>vrek</value><value>zolt</value>");
    common += Parameter("DTATYPE", "enum", "0", "0", "<value>raw</value><value>psd</value>");
    common +=
        Parameter("InstTyp", "enum", "0", "1", "<value>linear</value><value>reflector</value>");
    std::string ms;
    for (const char* name : {"Uis1", "PsdLo", "PsdHi", "Urefl", "RefFull"})
        ms += Parameter(name, "double", "0", "0");
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<yomba "
           "version=\"1\">\n<common_parameter_collection>\n" +
           common + "</common_parameter_collection>\n<ms_parameter_collection>\n" + ms +
           "</ms_parameter_collection>\n</yomba>\n";
}

// The test's records replace the defaults of the same name.
void Merge(Records& into, const Records& from) {
    // A replaced record keeps its place and a new name goes to the end. With TD already present,
    // {TD, 8} changes that record, while {Parent, 2000} is appended. If a name comes twice in
    // from, the later value wins, because the second pass finds the record the first one left.
    for (const auto& [name, value] : from) {
        auto at =
            std::find_if(into.begin(), into.end(), [&](const auto& r) { return r.first == name; });
        if (at != into.end())
            at->second = value;
        else
            into.emplace_back(name, value);
    }
}

} // namespace

// Must stay above kDefinition: objects of one source file are initialised in the order they are
// defined, and kDefinition points into this string's buffer. Static initialisers in other source
// files may run before both and cannot count on either.
const std::string g_sDefinition = MakeDefinition();
const char* const kDefinition = g_sDefinition.c_str();

// Expects an absolute native path: /tmp/a/b becomes C:\tmp\a\b, whereas tmp/a would become
// C:tmp\a, which has no root.
std::string Win(const std::string& native) {
    std::string out = "C:";
    for (char c : native)
        out += c == '/' ? '\\' : c;
    return out;
}

// Four bytes per value, least significant first, whatever the host's byte order: 258 gives 02 01
// 00 00 and -2 gives FE FF FF FF. Experiment writes BYTORDA and BYTORDP as 0 beside such data.
std::string Ints(const std::vector<int32_t>& values) {
    std::string bytes;
    for (int32_t v : values) {
        const auto u = static_cast<uint32_t>(v);
        for (int b = 0; b < 4; ++b)
            bytes += static_cast<char>((u >> (8 * b)) & 0xff);
    }
    return bytes;
}

// Values are written as they come, so a value that needs angle brackets must bring them, as
// AQ_DATE does in Experiment. {TD, 1000} gives the line ##$TD= 1000.
std::string ParameterFile(const Records& records) {
    std::string text = "##TITLE= YOMBA Parameter file\n";
    for (const auto& [name, value] : records)
        text += "##$" + name + "= " + value + "\n";
    return text + "##END=\n";
}

// Registration runs for each Folder made, so it can happen several times in one test process.
Folder::Folder() {
    VEXA::SORV::YOMBA::RegisterBackend();
    Write("definition.xml", kDefinition);
}

// Creates the parent folders first: icr\1\fid makes icr\1 below the root. The search for the last
// backslash cannot fail, since one is put between root and relative. A failed ASSERT leaves this
// function alone; the caller carries on with its next file.
void Folder::Write(const std::string& relative, const std::string& bytes) const {
    const std::string full = Root() + "\\" + relative;
    ASSERT_TRUE(fs::CreateDirectories(full.substr(0, full.rfind('\\'))));
    ASSERT_TRUE(fs::WriteFile(full, bytes)) << relative;
}

void Folder::Experiment(const std::string& relative, const std::vector<int32_t>& raw,
                        std::vector<int32_t> processed, const Records& acqu,
                        const Records& proc) const {
    if (processed.empty())
        processed = raw;
    // Seventeen significant digits are enough for a double to be read back as exactly the same
    // value, so a test can compare with the constants themselves.
    auto real = [](double v) { return platform::crt::Format("%.17g", v); };
    // TD counts points, not bytes: 1000 raw values give TD 1000 and a fid of 4000 bytes. SI does
    // the same for the processed intensities.
    Records a = {{"TD", std::to_string(raw.size())},
                 {"BYTORDA", "0"},
                 {"NC", "0"},
                 {"SPType", "0"},
                 {"DELAY", real(kDelay)},
                 {"DW", real(kTimeBase)},
                 {"ML1", real(kML1)},
                 {"ML2", real(kML2)},
                 {"ML3", real(kML3)},
                 {"NoSHOTS", "250"},
                 {"AQ_DATE", "<2004-03-17 10:25:02>"}};
    // Merged after the defaults are complete, so a test can override any of them, including the TD
    // derived from the data.
    Merge(a, acqu);
    Records p = {{"SI", std::to_string(processed.size())}, {"BYTORDP", "0"}, {"NC_proc", "0"}};
    Merge(p, proc);
    Write(relative + "\\fid", Ints(raw));
    Write(relative + "\\sptype", "tof\n");
    Write(relative + "\\acqus", ParameterFile(a));
    Write(relative + "\\pdata\\1\\1r", Ints(processed));
    Write(relative + "\\pdata\\1\\procs", ParameterFile(p));
}

void Folder::PeakList(const std::string& relative,
                      const std::vector<VEXA::SORV::CAttribMap<double>>& peaks,
                      const std::string& creator, int summed) const {
    // Everything the file should carry is set before Flush. This method makes no folder itself;
    // Experiment for the same relative path creates pdata\1.
    VEXA::SORV::CXMLPeakList list(VEXA::SORV::eXML_WRITE);
    list.SetFileName(Root() + "\\" + relative + "\\pdata\\1\\PEAKLIST.XML");
    list.SetAllPeaks(peaks);
    list.SetCreator(creator);
    list.SetNumberOfSummedSpectra(summed);
    list.SetDateTime("2004-03-17 10:30:00");
    list.Flush();
}

} // namespace peltsorv::test
