#pragma once
// Readers of the raw-data folder's files. The intensity files "fid" (raw) and "1r"
// (processed) are plain arrays of 32-bit signed integers, one per point, without header
// or trailer; bytes past the last point are ignored.
//
// The parameter files ("acqu"/"acqus", "proc"/"procs") are labelled-data text files: a
// header of "##LABEL=  value" lines, one "##$NAME= value " record per parameter (an
// array's elements on the lines after its "(0..n)" header), and "##END=". The readers
// take them whole into a name -> value-text map or look up one name in an open file;
// CYombaDataHelper converts the texts. The readers of calibration parameters build
// calibration values from such a map, and the storing functions put values into a
// raw-data writer's table. A writer here is any object with the raw-data writer's
// StoreParD (domain, index, name, real) and StoreParA (domain, index, name, text),
// each answering 0 or a negative value; everything goes to domain 1.
//
// The parameter-definition file (XML) describes, per collection of spectra, each
// parameter's attributes, type and default; GetXMLParameterList reads one collection.

#include <cstdint>
#include <fstream>
#include <iosfwd>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "dataaccess/SORVGeneric/Any.h"
#include "dataaccess/SORVGeneric/Parameter.h"
#include "dataaccess/SORVGeneric/SORVException.h"
#include "dataaccess/SORVGeneric/SORVTypes.h"
#include "dataaccess/SORVHelper/StdFileHelper.h"
#include "toolbox/calibration/Calibrator.h"

namespace VEXA::QUOR {
class CCalibrationConstants;
class CTOFCalibrationConstants;
class CWQHData;
} // namespace VEXA::QUOR

namespace VEXA::SORV {
class CTagDocument;
}

namespace VEXA::SORV::YOMBA {

// The largest parameter file read ("acqus" and the others are a few hundred kilobytes
// at most); a larger one, or anything that is not a regular file, is refused as a file
// that cannot be opened.
inline constexpr uint64_t kParameterFileLimit = uint64_t{16} << 20;

class CYombaUtil {
public:
    // Reads points integers from the file at path (binary). storedOrder is true when
    // the file's byte-order parameter is 0 (least significant byte first, as the system
    // writes); otherwise every point's four bytes are reversed. Fewer than 1 point
    // gives an empty vector without reading.
    // Throws CFileReadException: fault 98 when the file cannot be opened, fault 100
    // ("expected <bytes> | read <bytes>") when it is shorter than the points; the
    // vector then holds what was read, zeros behind it.
    static void ReadRawYData(std::vector<int32_t>& data, const std::string& path, int32_t points,
                             bool storedOrder);
    // The same on an open binary stream, from its current position; fileName only names
    // the file in a failure.
    static void ReadRawYData(std::vector<int32_t>& data, std::istream& in, int32_t points,
                             bool storedOrder, const std::string& fileName = std::string());
    // The same on a stream buffer from its start, the byte order given directly:
    // littleEndian reads each value least significant byte first. A short source
    // raises fault 100 with no file name; a count the source cannot hold is refused
    // that way before memory is taken for it. A null buffer raises fault 99.
    static void ReadRawYData(std::vector<int32_t>& data, std::streambuf* source, int count,
                             bool littleEndian);
    // The intensities of the file at path as reals: every stored integer times 2^scale,
    // read straight into y, without an integer copy of the file. Byte order and faults
    // are ReadRawYData's; y is left as it was when the file cannot be opened or is
    // shorter than the points, and is empty for fewer than 1 point.
    static void ReadRawYValues(std::vector<double>& y, const std::string& path, int32_t points,
                               bool storedOrder, int32_t scale);
    // out[i] = values[i] * 2^scale for count values, equal bit for bit to
    // std::ldexp(double(values[i]), scale).
    static void ScaleRawYData(const int32_t* values, size_t count, int32_t scale, double* out);

    // ---- parameter files ----
    using ParameterMap = std::map<std::string, std::string>;

    // Adds the parameters of the file (text mode: CR LF and LF line ends alike) to map;
    // a name already there takes the new value. False when the file holds no "END" or
    // no record before it; true when parameters were read, and also when the file
    // cannot be opened (map unchanged). A file that reads as nothing raises
    // CFileReadException 100 ("expected <length> | read <count>").
    static bool ReadParameter(ParameterMap& map, const std::string& path);
    // The same on an open stream, from its start; fileName only names it in a failure.
    static bool ReadParameter(ParameterMap& map, std::istream& in,
                              const std::string& fileName = std::string());
    // Record by record (from "##" to the next "#") from the file's position: the name up
    // to the record's first "=", without one leading "." or "$"; the value trimmed (a
    // CR before a line end goes with it, as in text mode). A later record of a name
    // replaces the earlier value. True when a record was read. Uses s_sStreamLine.
    static bool ReadParameter(ParameterMap& map, std::ifstream& file);
    // The first line of the stream from its start, without its line end; the stream
    // then stands at its end. The whole text stays in s_sStreamAll for ReadNextLine.
    // A null buffer raises CFileReadException 99.
    static void ReadLine(std::string& line, std::streambuf* buffer);
    // The next line of the text ReadLine loaded. An empty line, and the end of the text,
    // leave s_sStreamAll failed: every later line is empty until ReadLine loads again.
    static void ReadNextLine(std::string& line);
    // The text after the label of the named parameter or header line (the blank, the
    // value and its line end), or null when absent. A label is found only when its "="
    // is followed by white space; a "#" inside a value ends the text there.
    static boost::shared_ptr<std::stringstream> ReadSingleParameter(const std::string& name,
                                                                    std::istream& in);
    // The same on the file at path (text mode); CFileOpenException 98 naming the path
    // when it cannot be opened.
    static boost::shared_ptr<std::stringstream> ReadSingleParameter(const std::string& name,
                                                                    const std::string& path);
    // True when the parameter is present. Numbers by stream extraction (a text that
    // does not read leaves value as it was); a boolean is true exactly for "YES" in any
    // case.
    static bool ReadSingleParameter(int& value, const std::string& name, std::istream& in);
    static bool ReadSingleParameter(bool& value, const std::string& name, std::istream& in);
    static bool ReadSingleParameter(double& value, const std::string& name, std::istream& in);
    // One value from the rest of the buffer; false only for a null buffer.
    static bool ExtractSingleValueFromStream(int& value, std::streambuf* buffer);
    static bool ExtractSingleValueFromStream(bool& value, std::streambuf* buffer);

    // ---- calibration parameters ----
    // The limit of a coefficient order read from a file ("SPCOrd", "OCPOrd", "WQHlOrd"),
    // far above the 16 and 32 coefficients of the writer's table: a larger order is not
    // a calibration and must not size a list.
    static constexpr int kMaxCoefficientOrder = 1023;

    // "DELAY", "DW", "ML2", "ML1", "ML3" into delay, time base, c0, c1, c2. True when
    // all five read; a key that does not leaves its output as it was.
    static bool GetTOFCalib(double& delay, double& timeBase, double& c0, double& c1, double& c2,
                            const ParameterMap& map, int spectrumType);
    // Offset "ML1" (mass of the first point) and slope ("ML2" - "ML1") / (points - 1)
    // with points "SI" for spectrum type 4 (processed), else "TD"; a missing or
    // unconvertible point count raises CSORVNotFoundException 17. Fewer than 2 points
    // give the slope 0. True when "ML1" and "ML2" read.
    static bool GetLinearCalib(double& offset, double& slope, const ParameterMap& map,
                               int spectrumType);
    static bool GetICRCalib(int& points, int& calibMethod, int& mode, bool& otherRoot,
                            double& rawStart, double& rawSpan, double& c0, double& c1, double& c2,
                            const ParameterMap& map, int spectrumType);
    // The fragment constants from "PSDSPC", "PSDOCP", "SPCOrd", "OCPOrd" and "CalPrnt"
    // with the caller's voltages, parent mass and index limits (CQUORHelper).
    static bool GetZOLTCalib(boost::shared_ptr<QUOR::CCalibrationConstants>& constants,
                             double referenceVoltage, double segmentVoltage, double parentMass,
                             int first, int last, const ParameterMap& map);
    // New high-precision data from "WQHal", "WQHlOrd", "Wqhgc2", "Wqhgc0", "WQHlBLo",
    // "WQHlBHi" and "WQHlUse"; data stays as it was when one is missing.
    static bool GetWQHData(boost::shared_ptr<QUOR::CWQHData>& data, const ParameterMap& map);

    // ---- storing into a writer (domain 1) ----
    // "DELAY", "DW", "ML2", "ML1", "ML3" from the constants; all five are attempted.
    template <class TWriter>
    static bool SetTOFConstants(TWriter& writer, const QUOR::CTOFCalibrationConstants& tof);
    // The high-precision data as single parameters: "WQHlOrd" (the number of
    // coefficients - 1, which the reader cuts the list to), "WQHlUse", "WQHal",
    // "Wqhgc2", "Wqhgc0", "WQHlBLo", "WQHlBHi".
    template <class TWriter>
    static bool SetWQHParameters(TWriter& writer, const QUOR::CWQHData& data);
    // The calibrator's text form as the text of "QUORCal"; false without a calibrator.
    template <class TWriter>
    static bool PersistCalibrator(TWriter& writer, const QUOR::CCalibrator* calibrator);
    // The calibrator's text, its TOF constants and, when it holds them, its
    // high-precision data as single parameters; false for constants of another kind.
    template <class TWriter>
    static bool SetTOFCalib(TWriter& writer, const QUOR::CCalibrator* calibrator);
    // The same for a fragment segment: text, embedded TOF constants and, in PSD mode 2,
    // "PSDSPC", "SPCOrd", "PSDOCP", "OCPOrd", "Parent", "CalPrnt".
    template <class TWriter>
    static bool SetZOLTCalib(TWriter& writer, const QUOR::CCalibrator* calibrator);
    // Vrek: text, the calibration data's TOF constants, "VrkCal", "VrkOrd", "CalPrnt",
    // "VrkBLo", "VrkBHi", "TVrkCor".
    template <class TWriter>
    static bool SetVrekCalib(TWriter& writer, const QUOR::CCalibrator* calibrator);
    // Linear: text, and for points > 0 "ML1" = c0 and "ML2" = the mass of the last point;
    // points -1 logs fault 68 (" number of data points not defined") as a warning.
    template <class TWriter>
    static bool SetLinearCalib(TWriter& writer, const QUOR::CCalibrator* calibrator, int points);
    // A value text as read from a parameter file: a list "(0..n) v0 v1 ..." element by
    // element, anything else (a number, a word, a text in angle brackets) as one value
    // without its brackets. 0, or the result of the store that failed.
    template <class TWriter>
    static int InsertString(TWriter& writer, const std::string& name, const std::string& value);
    // A typed value: numbers, booleans (1/0), enumeration values (their number), texts
    // and lists of them. An unknown type raises CSORVBaseException 3, a value that is
    // not set 18, a failed store CFileWriteException 113.
    template <class TWriter>
    static void ConvertToYMParameter(TWriter& writer, const std::string& name, const CAny& value);

    // Whether a value text is a list: its first word is the header "(0..n)".
    static bool IsArrayHeader(const std::string& word);

    // ---- parameter-definition file ----
    using DefinitionMap = std::map<std::string, CParameter>;
    // Adds the parameters of one collection of the file to map (a name already there is
    // replaced). False when the file does not load or the collection name is empty; a
    // collection that is not in the file adds nothing and answers true.
    static bool GetXMLParameterList(DefinitionMap& map, const std::string& path,
                                    const std::string& collection);
    // The same for several collections in their order, the file read and parsed once.
    static bool GetXMLParameterLists(DefinitionMap& map, const std::string& path,
                                     const std::vector<std::string>& collections);
    // One "parameter" element (the document's current child) into map.
    static void AddXMLParameterToMap(CTagDocument& document, DefinitionMap& map);
    // The "type" element (the current child): type attributes and the initial value.
    static bool GetTypeTags(CTagDocument& document, CParameter& parameter);
    // Converts the "default" attribute into the value when "basetype", "dimension" and
    // "default" are all there.
    static void SetParameterDefaults(DefinitionMap::value_type& entry);

    // ---- folder discovery ----
    // The spectrum folders of an analysis (every folder below path, path included, that
    // holds "FID") in numeric order, and the kind of collection they form, decided from
    // the first folder's "SPTYPE" and, unless it is a lone ICR folder, its "ACQUS" and
    // "PDATA\1\PROCS". None found: empty set, kind 0, no error. A type or parameter
    // file that does not open raises CFileOpenException 98 naming it; a read fault is
    // logged and ends discovery with what was found. For kind 2 the set becomes the
    // segment folders beside the first one. scratch is working storage (pass 0).
    static void GetPathOfCollection(NumericPathSet& paths, eSPECTRUM_COLLECTION& kind,
                                    const std::string& path, int scratch = 0);
    // Replaces paths by the fragment-segment folders beside first: experiment folders
    // whose upper-case name with its first "SREF" removed is an integer printed plainly
    // ("1SRef", "12SREF"; not "01SRef", "1SRefA" or "SRef").
    static void GetZOLTSegmentPathNames(NumericPathSet& paths, const std::string& first);
    // The kind for "SPType": 0 -> 1, 1 -> 3, 2 -> 4, 3 -> 2, else 0.
    static eSPECTRUM_COLLECTION GetTOFCollectionType(int spectrumType);
    // The kind for "DataTyp" with the PSD flag (0 or 1; other flags give 0 for data
    // types 0 and 1): 0 -> 1 or 3, 1 -> 2 or 3, 2 -> 4, else 0.
    static eSPECTRUM_COLLECTION GetCollectionType(int dataType, int psd);
    // PSD flag 1 -> 3; 0 -> 2 with the Zolt flag, else 1; other flags -> 0.
    static eSPECTRUM_COLLECTION GetCollectionType_old(bool zolt, int psd);
    // The older parameters of an open acquisition file: "DataTyp", else "ZOLTON" (with
    // "RefFull" 0 turning a Zolt analysis into TOF), else 3 for the PSD flag 1, else 0.
    static eSPECTRUM_COLLECTION GetTOFCollectionType_old(int psd, std::istream& acquisition);

    // The spectrum-type number of a collection kind: 2 -> 3, 3 -> 1, 4 -> 2, else 0.
    static int GetSpectrumType(eSPECTRUM_COLLECTION kind);

    // Process-wide reading state, not locked: the readers that use it run on one thread
    // at a time. s_sStreamLine holds the record or line being read, s_sStreamAll the
    // text ReadLine loaded; s_VecDelim the characters that may lead a parameter name.
    inline static std::stringstream s_sStreamLine;
    inline static std::stringstream s_sStreamAll;
    inline static const std::vector<char> s_VecDelim{'.', '$'};

private:
    friend class CYombaUtilProbe; // the tests' access to the private readers

    // The values of the rest of the buffer, appended as (value, empty text): one value,
    // by atoi of its first word, or, after a "(0..n)" header, every integer word up to
    // the first that is not one. False only for a null buffer.
    static bool ExtractEnumFromStream(std::vector<std::pair<int, std::string>>& items,
                                      std::streambuf* source);
    // The rest of the buffer trimmed, without one trailing ">" and one leading "<".
    // False only for a null buffer.
    static bool ExtractSingleValueFromStream(std::string& value, std::streambuf* source);

    template <class TWriter, class T>
    static void ConvertToVecAndInsert(TWriter& writer, const std::string& name,
                                      const std::vector<T>& values);
    [[noreturn]] static void ThrowStoreFailed(const std::string& name);
};

} // namespace VEXA::SORV::YOMBA

#include "dataaccess/SORVYomba/YombaUtilWriter.h"
