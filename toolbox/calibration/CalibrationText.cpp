/*
 * Turns calibration constants, high-precision data and whole calibrators into blank-separated text
 * and back. Writing builds the complete text in a string through the Put functions and inserts it
 * into the stream in one go. Reading goes word by word through ReadWord, and once the stream has
 * failed, the later readers return without touching their targets. A version tag in front of a
 * block decides which items follow, so older layouts stay readable: their extra items are read and
 * dropped. A calibrator's text nests the other blocks, and its reader sets the strategy first,
 * then the state, and the constants last. Equality of calibrators is equality of their texts.
 */
#include "toolbox/calibration/CalibrationText.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/crt/Format.h"
#include "toolbox/calibration/CalibratorImp.h"
#include "toolbox/calibration/Strategies.h"

namespace VEXA::QUOR {

namespace {

using platform::crt::Format;

// ---- writing: every item is appended to one text, which goes to the stream at once ----

void PutReal(std::string& text, double value) {
    // The blank after the number is the separator the word reader depends on; without it two
    // neighbouring numbers would merge into one word.
    text += platform::crt::StreamDouble(value, 16);
    text += ' ';
}

void PutInt(std::string& text, int32_t value) {
    text += Format("%d", value);
    text += ' ';
}

void PutUInt(std::string& text, uint32_t value) {
    text += Format("%u", value);
    text += ' ';
}

void PutBool(std::string& text, bool value) {
    text += value ? "1 " : "0 ";
}

// The count stands before the values, so the reader knows where the vector ends. An empty vector
// gives "V1.0VectorDouble 0 ", and {1.5, 2.5} gives "V1.0VectorDouble 2 1.5 2.5 ".
void PutVector(std::string& text, const std::vector<double>& values) {
    text += "V1.0VectorDouble ";
    PutUInt(text, static_cast<uint32_t>(values.size()));
    for (double v : values)
        PutReal(text, v);
}

void PutWQH(std::string& text, const CWQHData& data) {
    // The labels carry their own blanks; the values have none after them.
    text += " V1.0CWQHData ";
    // Two blanks now stand between tag and label. The reader skips runs of blanks, but calibrators
    // are compared by their text, so the spacing must be the same in every text compared.
    text += " Order ";
    text += Format("%u", data.Order);
    text += " vCoeff ";
    PutVector(text, data.vCoeff);
    text += " c2 ";
    text += platform::crt::StreamDouble(data.c2, 16);
    text += " c0 ";
    text += platform::crt::StreamDouble(data.c0, 16);
    text += " minMass ";
    text += platform::crt::StreamDouble(data.minMass, 16);
    text += " maxMass ";
    text += platform::crt::StreamDouble(data.maxMass, 16);
    text += " bUse ";
    text += data.bUse ? "1" : "0";
    // The closing label is a word of its own, which the reader consumes to reach the start of the
    // next block.
    text += " endCWQHData ";
}

// The overloads of Put fix the item order of each layout; the matching operator>> reads the same
// order by position. An item added or moved in one of them alone shifts everything after it, so a
// changed layout needs a new version tag.
void Put(std::string& text, const CTOFCalibrationConstants& k) {
    text += "V3.0CTOFCalibrationConstants ";
    PutReal(text, k.m_delay);
    PutReal(text, k.m_timebase);
    PutReal(text, k.c0);
    PutReal(text, k.c1);
    PutReal(text, k.c2);
    PutInt(text, k.m_calibMode);
}

void Put(std::string& text, const CTraplinCalibrationConstants& k) {
    text += "V3.0CTraplinCalibrationConstants ";
    PutReal(text, k.c0);
    PutReal(text, k.c1);
    PutReal(text, k.c2);
    PutReal(text, k.m_indexOffset);
    PutReal(text, k.m_indexPerRaw);
    PutInt(text, k.m_calibMode);
}

// The mode stands in the middle here, before the raw-axis items, not at the end as in the TOF and
// linear texts.
void Put(std::string& text, const CICRCalibrationConstants& k) {
    text += "V3.0CICRCalibrationConstants ";
    PutReal(text, k.c0);
    PutReal(text, k.c1);
    PutReal(text, k.c2);
    PutBool(text, k.m_otherRoot);
    PutInt(text, k.m_numPoints);
    PutInt(text, k.m_calibMode);
    PutInt(text, k.m_rawFromZero);
    PutReal(text, k.m_rawStart);
    PutReal(text, k.m_rawSpan);
}

void Put(std::string& text, const CLinearCalibrationConstants& k) {
    text += "V3.0CLinearCalibrationConstants ";
    PutReal(text, k.c0);
    PutReal(text, k.c1);
    PutInt(text, k.m_calibMode);
}

void Put(std::string& text, const CPSDCalibrationConstants& k) {
    text += "V3.0CPSDCalibrationConstants ";
    // The embedded constants bring their own tag, so their version is recognised independently of
    // the outer one.
    Put(text, k.m_tofConstants);
    PutInt(text, k.m_psdMode);
    PutReal(text, k.m_uReference);
    PutReal(text, k.m_uSegment);
    PutReal(text, k.m_mParent);
    PutReal(text, k.m_mCalParent);
    PutReal(text, k.m_rangeFirst);
    PutReal(text, k.m_rangeLast);
    // The order of this list is the order in which the reader fills the four vectors. All four are
    // written whatever the PSD mode is, an unused one with count 0.
    for (const auto* v :
         {&k.m_coefficients, &k.m_psdCoefficients, &k.m_spcCoefficients, &k.m_ocpCoefficients}) {
        PutVector(text, *v);
        // A second blank, since each vector already ends with one; harmless to the word reader,
        // but part of the text that comparisons see.
        text += ' ';
    }
    PutInt(text, k.m_calibMode);
}

void Put(std::string& text, const CVREKCalibrationConstants& k) {
    text += "V3.0CVREKCalibrationConstants ";
    Put(text, k.m_tofConstants);
    PutUInt(text, k.m_order);
    PutInt(text, k.m_rangeFirst);
    PutInt(text, k.m_rangeLast);
    PutBool(text, k.m_rangeUnset);
    PutReal(text, k.m_boundLo);
    PutReal(text, k.m_boundHi);
    PutReal(text, k.m_measTimeCorr);
    PutReal(text, k.m_timeCorr);
    PutReal(text, k.m_mCalParent);
    PutReal(text, k.m_mParent);
    PutVector(text, k.m_calibCoefficients);
    text += ' ';
    PutVector(text, k.m_scaledCoefficients);
    text += ' ';
    PutInt(text, k.m_calibDataSet);
    PutInt(text, k.m_measDataSet);
    PutInt(text, k.m_calibMode);
}

// The inherited m_calibMode is not part of this layout; the only mode of that kind in the text is
// the one inside the embedded TOF block.
void Put(std::string& text, const CZentoqCalibrationConstants& k) {
    text += "V1.0CZentoqCalibrationConstants ";
    Put(text, k.m_tofConstants);
    text += k.m_zentoqMode == 1 ? "1 " : "0 ";
    PutReal(text, k.m_temperature);
    PutReal(text, k.m_refTemperature);
    PutReal(text, k.m_tempCoefficient);
    PutReal(text, k.m_rawC0);
    PutReal(text, k.m_rawC1);
    PutReal(text, k.m_rawC2);
    text += k.m_tempCorrected ? "1 " : "0 ";
}

// The static type picks the Put overload. There is none for the abstract base, so a base reference
// does not compile instead of writing a truncated text.
template <class T> std::ostream& Write(std::ostream& out, const T& value) {
    std::string text;
    Put(text, value);
    // Has no influence on the string inserted next, but the setting stays on the caller's stream
    // and applies to real numbers written to it afterwards.
    out.precision(16);
    out << text;
    return out;
}

// ---- reading ----

// No legitimate token comes near this length (the longest is a tag of 33 characters); a
// longer one can only be damage and fails the stream instead of growing without bound.
constexpr size_t kMaxWordLength = 256;

bool IsBlank(int c) {
    // The range from tab to carriage return covers line feed, vertical tab and form feed too.
    // Unlike isspace, the result does not depend on the locale.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// One whitespace-delimited word, as formatted extraction of a string reads it.
bool ReadWord(std::istream& in, std::string& word) {
    word.clear();
    // Looks at failure only, not at end of input. This test is what makes the readers skip their
    // work after the first failure, so callers can issue a row of reads and check the stream once.
    if (in.fail())
        return false;
    std::streambuf* buffer = in.rdbuf();
    if (!buffer) {
        in.setstate(std::ios::failbit);
        return false;
    }
    // Works on the buffer directly, so the stream's skipws flag, width and locale play no part.
    // sgetc only peeks; sbumpc then moves on, which leaves the blank after a word unread.
    int c = buffer->sgetc();
    while (c != std::char_traits<char>::eof() && IsBlank(c)) {
        buffer->sbumpc();
        c = buffer->sgetc();
    }
    while (c != std::char_traits<char>::eof() && !IsBlank(c)) {
        // A word of exactly 256 characters still passes; the next non-blank character after it
        // fails the stream.
        if (word.size() >= kMaxWordLength) {
            in.setstate(std::ios::failbit);
            return false;
        }
        word.push_back(static_cast<char>(c));
        buffer->sbumpc();
        c = buffer->sgetc();
    }
    // A word that ends with the input sets eofbit alone and counts as read, so the last item needs
    // no blank after it. Reaching the end with no word is a failure.
    if (c == std::char_traits<char>::eof())
        in.setstate(word.empty() ? std::ios::eofbit | std::ios::failbit : std::ios::eofbit);
    return !word.empty();
}

// The number readers take one word and accept it only when it is a number as a whole;
// anything else fails the stream and leaves the target as it was.
bool ReadReal(std::istream& in, double& value) {
    std::string word;
    if (!ReadWord(in, word))
        return false;
    char* end = nullptr;
    const double v = platform::crt::StrToD(word.c_str(), &end);
    // The first test catches a word with no number at its start, the second one with something
    // left over: "1.5x" stops at the x and is refused.
    if (end == word.c_str() || *end != '\0') {
        in.setstate(std::ios::failbit);
        return false;
    }
    value = v;
    return true;
}

bool ReadInt(std::istream& in, int32_t& value) {
    std::string word;
    if (!ReadWord(in, word))
        return false;
    char* end = nullptr;
    // Base 10 is given explicitly, so a leading zero does not mean octal, and "0x10" is refused
    // because the conversion stops at the x.
    const int32_t v = platform::crt::StrToL(word.c_str(), &end, 10);
    if (end == word.c_str() || *end != '\0' || errno == ERANGE) {
        in.setstate(std::ios::failbit);
        return false;
    }
    value = v;
    return true;
}

bool ReadUInt(std::istream& in, uint32_t& value) {
    std::string word;
    if (!ReadWord(in, word))
        return false;
    char* end = nullptr;
    const uint32_t v = platform::crt::StrToUL(word.c_str(), &end, 10);
    if (end == word.c_str() || *end != '\0' || errno == ERANGE) {
        in.setstate(std::ios::failbit);
        return false;
    }
    value = v;
    return true;
}

// Booleans are 0 or 1; any other number fails the stream.
bool ReadBool(std::istream& in, bool& value) {
    int32_t v = 0;
    if (!ReadInt(in, v))
        return false;
    if (v != 0 && v != 1) {
        in.setstate(std::ios::failbit);
        return false;
    }
    // Assigned only after both tests, so a refused word leaves the target as it was.
    value = v == 1;
    return true;
}

bool ReadVector(std::istream& in, std::vector<double>& values) {
    std::string tag;
    // A wrong tag returns false without failing the stream, unlike a bad number, and the word is
    // already consumed. Callers that ignore the result cannot see this case from the stream's
    // state.
    if (!ReadWord(in, tag) || tag != "V1.0VectorDouble")
        return false;
    int32_t count = 0;
    if (!ReadInt(in, count))
        return false;
    // Tested before resize, so a damaged count cannot request a huge allocation. The sign has to
    // be checked first, because a negative count would turn into an enormous size_t in the cast.
    if (count < 0 || static_cast<size_t>(count) > kMaxTextVectorCount) {
        in.setstate(std::ios::failbit);
        return false;
    }
    // From here on the target is modified: if a later value fails, the vector keeps the new length
    // and the values read so far.
    values.resize(static_cast<size_t>(count));
    for (double& v : values)
        if (!ReadReal(in, v))
            return false;
    return true;
}

// The Skip functions drop the value and the result, but a failure stays in the stream's state and
// stops the reads that follow.
void SkipReal(std::istream& in) {
    double scratch = 0.0;
    ReadReal(in, scratch);
}

void SkipVector(std::istream& in) {
    std::vector<double> scratch;
    ReadVector(in, scratch);
}

void SkipBoolAndInt(std::istream& in) {
    bool b = false;
    int32_t i = 0;
    ReadBool(in, b);
    ReadInt(in, i);
}

// None stands both for a tag that could not be read and for one that is not accepted.
enum class Version { None, V10, V20, V21, V30 };

// The version of a tag "V<n>.<m><name>" among the accepted ones.
Version TagVersion(const std::string& tag, std::string_view name,
                   std::initializer_list<Version> accepted) {
    struct Entry {
        Version version;
        const char* prefix;
    };
    static constexpr Entry kPrefixes[] = {{Version::V10, "V1.0"},
                                          {Version::V20, "V2.0"},
                                          {Version::V21, "V2.1"},
                                          {Version::V30, "V3.0"}};
    for (Version v : accepted)
        for (const Entry& e : kPrefixes)
            if (e.version == v && tag.size() == 4 + name.size() &&
                tag.compare(0, 4, e.prefix) == 0 && tag.compare(4, std::string::npos, name) == 0)
                return v;
    return Version::None;
}

// An unaccepted tag is consumed but does not fail the stream; the operators then return with their
// target unchanged.
Version ReadTag(std::istream& in, std::string_view name, std::initializer_list<Version> accepted) {
    std::string tag;
    if (!ReadWord(in, tag))
        return Version::None;
    return TagVersion(tag, name, accepted);
}

// The older versions' trailing items of the TOF, ion-trap and ICR texts.
void SkipOlderTail(std::istream& in, Version version) {
    // Version 2.0 ends with one vector and two reals, version 1.0 with four vectors, and both
    // close with a boolean and an integer. Version 3.0 has no tail, so nothing is read for it.
    if (version == Version::V20) {
        SkipVector(in);
        SkipReal(in);
        SkipReal(in);
    } else if (version == Version::V10) {
        for (int i = 0; i < 4; ++i)
            SkipVector(in);
    }
    if (version == Version::V10 || version == Version::V20)
        SkipBoolAndInt(in);
}

// The linear and PSD texts: the calibration mode stands after, between or before the
// items older versions carried.
void ReadModeAndOlderTail(std::istream& in, Version version, int32_t& calibMode) {
    switch (version) {
    case Version::V30:
        ReadInt(in, calibMode);
        break;
    case Version::V20:
        ReadInt(in, calibMode);
        SkipVector(in);
        SkipReal(in);
        SkipReal(in);
        SkipBoolAndInt(in);
        break;
    case Version::V10:
        // The vectors have to go first here: reading the mode at once would meet a vector tag
        // where a number is expected and fail the stream.
        for (int i = 0; i < 4; ++i)
            SkipVector(in);
        ReadInt(in, calibMode);
        SkipBoolAndInt(in);
        break;
    default:
        break;
    }
}

// Leaves out version 2.1, which only the VREK reader accepts. At namespace scope the list's
// backing array lives as long as the program, so passing the list around is valid.
constexpr std::initializer_list<Version> kThreeVersions = {Version::V10, Version::V20,
                                                           Version::V30};

} // namespace

// ---- vectors ----

std::ostream& operator<<(std::ostream& out, const std::vector<double>& values) {
    std::string text;
    PutVector(text, values);
    out.precision(16);
    out << text;
    return out;
}

std::istream& operator>>(std::istream& in, std::vector<double>& values) {
    ReadVector(in, values);
    return in;
}

// Parses a vector from a zero-terminated buffer without a stream. When the start is refused,
// neither values nor *end is touched, so a caller that presets *end can tell that nothing was
// read.
void VectorDoubleOperatorIn(const char* buffer, const char** end, std::vector<double>& values) {
    if (!buffer)
        return;
    static constexpr std::string_view kTag = "V1.0VectorDouble";
    // The first word is compared in place, so a buffer of any length costs nothing.
    const char* p = buffer;
    while (IsBlank(static_cast<unsigned char>(*p)))
        ++p;
    if (std::strncmp(p, kTag.data(), kTag.size()) != 0)
        return;
    // Read only after all tag characters matched, so this position is at most the terminating
    // zero. The check that follows refuses a longer word that merely begins with the tag.
    const char after = p[kTag.size()];
    if (after != '\0' && !IsBlank(static_cast<unsigned char>(after)))
        return;
    char* next = nullptr;
    const int32_t count = platform::crt::StrToL(p + kTag.size(), &next, 10);
    if (next == p + kTag.size() || errno == ERANGE || count < 0 ||
        static_cast<size_t>(count) > kMaxTextVectorCount)
        return;
    // Existing contents are replaced: resize sets the length and the loop then overwrites every
    // element.
    values.resize(static_cast<size_t>(count));
    const char* cursor = next;
    for (double& v : values) {
        char* stop = nullptr;
        v = platform::crt::StrToD(cursor, &stop);
        cursor = stop;
    }
    // Points just behind the last number, or behind the count if the vector is empty, so the
    // caller can go on parsing from there.
    if (end)
        *end = cursor;
}

// ---- high-precision data ----

std::ostream& operator<<(std::ostream& out, const CWQHData& data) {
    std::string text;
    PutWQH(text, data);
    out.precision(16);
    out << text;
    return out;
}

std::istream& operator>>(std::istream& in, CWQHData& data) {
    std::string tag, label;
    if (!ReadWord(in, tag) || tag != "V1.0CWQHData")
        return in;
    // The labels are read but not compared: only the positions of the values count.
    ReadWord(in, label);
    ReadUInt(in, data.Order);
    ReadWord(in, label);
    ReadVector(in, data.vCoeff);
    ReadWord(in, label);
    ReadReal(in, data.c2);
    ReadWord(in, label);
    ReadReal(in, data.c0);
    ReadWord(in, label);
    ReadReal(in, data.minMass);
    ReadWord(in, label);
    ReadReal(in, data.maxMass);
    ReadWord(in, label);
    ReadBool(in, data.bUse);
    // Takes the closing label. If it were left in the stream, the next block's reader would find
    // it in place of its own tag.
    ReadWord(in, label);
    return in;
}

// ---- constants ----

std::ostream& operator<<(std::ostream& out, const CTOFCalibrationConstants& k) {
    return Write(out, k);
}

// Fills the target item by item, so a failure half-way leaves it partly new. A caller that needs
// all or nothing reads into a local object first, as ReadConstantsPair does.
std::istream& operator>>(std::istream& in, CTOFCalibrationConstants& k) {
    const Version version = ReadTag(in, "CTOFCalibrationConstants", kThreeVersions);
    if (version == Version::None)
        return in;
    ReadReal(in, k.m_delay);
    ReadReal(in, k.m_timebase);
    ReadReal(in, k.c0);
    ReadReal(in, k.c1);
    ReadReal(in, k.c2);
    // In this layout the mode comes before the older versions' tail, so it can be read the same
    // way for all three versions.
    ReadInt(in, k.m_calibMode);
    SkipOlderTail(in, version);
    return in;
}

std::ostream& operator<<(std::ostream& out, const CTraplinCalibrationConstants& k) {
    return Write(out, k);
}

std::istream& operator>>(std::istream& in, CTraplinCalibrationConstants& k) {
    const Version version = ReadTag(in, "CTraplinCalibrationConstants", kThreeVersions);
    if (version == Version::None)
        return in;
    ReadReal(in, k.c0);
    ReadReal(in, k.c1);
    ReadReal(in, k.c2);
    ReadReal(in, k.m_indexOffset);
    ReadReal(in, k.m_indexPerRaw);
    ReadInt(in, k.m_calibMode);
    SkipOlderTail(in, version);
    return in;
}

std::ostream& operator<<(std::ostream& out, const CICRCalibrationConstants& k) {
    return Write(out, k);
}

std::istream& operator>>(std::istream& in, CICRCalibrationConstants& k) {
    const Version version = ReadTag(in, "CICRCalibrationConstants", kThreeVersions);
    if (version == Version::None)
        return in;
    ReadReal(in, k.c0);
    ReadReal(in, k.c1);
    ReadReal(in, k.c2);
    ReadBool(in, k.m_otherRoot);
    ReadInt(in, k.m_numPoints);
    ReadInt(in, k.m_calibMode);
    ReadInt(in, k.m_rawFromZero);
    ReadReal(in, k.m_rawStart);
    ReadReal(in, k.m_rawSpan);
    SkipOlderTail(in, version);
    return in;
}

std::ostream& operator<<(std::ostream& out, const CLinearCalibrationConstants& k) {
    return Write(out, k);
}

std::istream& operator>>(std::istream& in, CLinearCalibrationConstants& k) {
    const Version version = ReadTag(in, "CLinearCalibrationConstants", kThreeVersions);
    if (version == Version::None)
        return in;
    ReadReal(in, k.c0);
    ReadReal(in, k.c1);
    // Needs the version because, unlike in the TOF text, the place of the mode differs between
    // layouts.
    ReadModeAndOlderTail(in, version, k.m_calibMode);
    return in;
}

std::ostream& operator<<(std::ostream& out, const CPSDCalibrationConstants& k) {
    return Write(out, k);
}

std::istream& operator>>(std::istream& in, CPSDCalibrationConstants& k) {
    const Version version = ReadTag(in, "CPSDCalibrationConstants", kThreeVersions);
    if (version == Version::None)
        return in;
    in >> k.m_tofConstants;
    ReadInt(in, k.m_psdMode);
    ReadReal(in, k.m_uReference);
    ReadReal(in, k.m_uSegment);
    ReadReal(in, k.m_mParent);
    ReadReal(in, k.m_mCalParent);
    ReadReal(in, k.m_rangeFirst);
    ReadReal(in, k.m_rangeLast);
    ReadVector(in, k.m_coefficients);
    ReadVector(in, k.m_psdCoefficients);
    ReadVector(in, k.m_spcCoefficients);
    ReadVector(in, k.m_ocpCoefficients);
    ReadModeAndOlderTail(in, version, k.m_calibMode);
    return in;
}

std::ostream& operator<<(std::ostream& out, const CVREKCalibrationConstants& k) {
    return Write(out, k);
}

std::istream& operator>>(std::istream& in, CVREKCalibrationConstants& k) {
    const Version version = ReadTag(in, "CVREKCalibrationConstants",
                                    {Version::V10, Version::V20, Version::V21, Version::V30});
    if (version == Version::None)
        return in;
    in >> k.m_tofConstants;
    ReadUInt(in, k.m_order);
    ReadInt(in, k.m_rangeFirst);
    ReadInt(in, k.m_rangeLast);
    // The flag came with version 2.1. Reading it from a 1.0 or 2.0 text would take the lower bound
    // for a boolean and shift all later items.
    if (version == Version::V21 || version == Version::V30)
        ReadBool(in, k.m_rangeUnset);
    ReadReal(in, k.m_boundLo);
    ReadReal(in, k.m_boundHi);
    ReadReal(in, k.m_measTimeCorr);
    ReadReal(in, k.m_timeCorr);
    ReadReal(in, k.m_mCalParent);
    ReadReal(in, k.m_mParent);
    ReadVector(in, k.m_calibCoefficients);
    ReadVector(in, k.m_scaledCoefficients);
    ReadInt(in, k.m_calibDataSet);
    ReadInt(in, k.m_measDataSet);
    // The final value for version 3.0; the older layouts hold the mode a second time further on,
    // and that read overwrites this one.
    ReadInt(in, k.m_calibMode);
    if (version == Version::V20 || version == Version::V21) {
        ReadInt(in, k.m_calibMode); // the later value wins
        SkipVector(in);
        SkipReal(in);
        SkipReal(in);
    } else if (version == Version::V10) {
        for (int i = 0; i < 4; ++i)
            SkipVector(in);
        ReadInt(in, k.m_calibMode);
    }
    if (version != Version::V30)
        SkipBoolAndInt(in);
    return in;
}

std::ostream& operator<<(std::ostream& out, const CZentoqCalibrationConstants& k) {
    return Write(out, k);
}

std::istream& operator>>(std::istream& in, CZentoqCalibrationConstants& k) {
    if (ReadTag(in, "CZentoqCalibrationConstants", {Version::V10}) == Version::None)
        return in;
    in >> k.m_tofConstants;
    int32_t mode = 0;
    // Any whole number other than 1 becomes 0, and a failed read leaves the mode as it was.
    if (ReadInt(in, mode))
        k.m_zentoqMode = mode == 1 ? 1 : 0;
    ReadReal(in, k.m_temperature);
    ReadReal(in, k.m_refTemperature);
    ReadReal(in, k.m_tempCoefficient);
    ReadReal(in, k.m_rawC0);
    ReadReal(in, k.m_rawC1);
    ReadReal(in, k.m_rawC2);
    int32_t corrected = 0;
    // Read as an integer, not through ReadBool, so a value such as 2 means false instead of
    // failing the stream.
    if (ReadInt(in, corrected))
        k.m_tempCorrected = corrected == 1;
    return in;
}

// ---- calibrator ----

namespace {

constexpr CQUORError::ERRORCODES kNoConstantsInText = 107;
constexpr CQUORError::ERRORCODES kNotCalibratedInText = 100;

// Writes the current constants, then the saved ones. With code 107 it adds nothing, and the
// reader, which finds the same code earlier in the text, does not look for them.
template <class T> void PutConstantsPair(std::string& text, const CCalibrator& cal) {
    T current, saved;
    cal.GetCalibConstants(&current);
    if (cal.GetCalibrationError() == kNoConstantsInText)
        return;
    cal.GetSavedCalibConstants(&saved);
    Put(text, current);
    Put(text, saved);
}

// Reads the current and the saved constants (C1, C2) and installs them: current = C1,
// saved = C2. Nothing is installed unless both texts were read without a failure.
template <class T> void ReadConstantsPair(std::istream& in, CCalibrator& cal) {
    // Local objects keep a damaged text away from the calibrator: nothing is handed over until
    // both reads are done.
    T current, saved;
    in >> current;
    in >> saved;
    if (in.fail())
        return;
    cal.SetCalibConstants(current);
    if (cal.GetCalibrationError() == kNoConstantsInText)
        return;
    // Traced as current/saved: after the first call C1 is current; the switch moves it to saved;
    // C2 is then set as current; the second switch gives C1/C2. Without the last switch the two
    // would end up exchanged.
    cal.SwitchCalibConstants();
    cal.SetCalibConstants(saved);
    cal.SwitchCalibConstants();
}

// Accepts the OK code and 100 to 109, both ends included; the calibrator reader replaces any other
// number, such as 110, by 0.
bool KnownCode(int32_t code) {
    return code == CQUORError::OK || (code >= 100 && code <= 109);
}

} // namespace

std::ostream& operator<<(std::ostream& out, const CCalibrator& cal) {
    std::string text = "V3.0CCalibrator ";
    const int id = cal.GetStrategyID();
    PutInt(text, id);
    PutInt(text, cal.GetCalibrationError());
    PutInt(text, cal.GetIndexOffset());
    PutBool(text, cal.m_indexLimitsSet);
    PutInt(text, cal.m_firstIndex);
    PutInt(text, cal.m_lastIndex);
    // The returned object belongs to this function and may be null. A default block is written in
    // that case, so the layout stays the same for every calibrator.
    const std::unique_ptr<CWQHData> wqh(cal.GetWQHData());
    PutWQH(text, wqh ? *wqh : CWQHData());
    // Turns the run-time identifier into a constants type; the strategy type is not needed here,
    // only the constants type that selects the Put overload.
    ForStrategy(id, [&]<class Imp, class Constants>() { PutConstantsPair<Constants>(text, cal); });
    out.precision(16);
    out << text;
    return out;
}

std::istream& operator>>(std::istream& in, CCalibrator& cal) {
    const Version version = ReadTag(in, "CCalibrator", kThreeVersions);
    if (version == Version::None)
        return in;
    int32_t id = 0;
    if (!ReadInt(in, id))
        return in;
    // Comes first because the strategy determines which constants the rest of the text holds.
    cal.SetStrategy(id);
    int32_t code = 0;
    if (!ReadInt(in, code))
        return in;
    if (!KnownCode(code))
        code = 0;
    cal.SetCalibrationError(code);
    // Version 1.0 goes straight from the code to the constants; the index items exist from 2.0 on
    // and the high-precision block only in 3.0.
    if (version != Version::V10) {
        int32_t offset = 0, limitsSet = 0, first = 0, last = 0;
        if (ReadInt(in, offset))
            cal.SetIndexOffset(offset);
        // Written as a boolean but read as an integer: only 1 sets the flag, and another number
        // clears it without failing the stream.
        if (ReadInt(in, limitsSet))
            cal.m_indexLimitsSet = limitsSet == 1;
        if (ReadInt(in, first))
            cal.m_firstIndex = first;
        if (ReadInt(in, last))
            cal.m_lastIndex = last;
    }
    if (version == Version::V30) {
        CWQHData data;
        in >> data;
        // Installed only if the stream is still good, so a damaged block does not replace the data
        // the calibrator already has.
        if (!in.fail())
            cal.SetWQHData(data);
    }
    // An identifier that names no strategy has no constants type to read, so reading ends with the
    // general items.
    if (in.fail() || !IsStrategy(id))
        return in;
    if (code == kNoConstantsInText) {
        // The writer leaves the constants out of a calibrator in this state; the text
        // ends its calibrator here, and the state that says so is kept.
        if (cal.m_pImp) {
            cal.m_pImp->SetCalibrationError(kNoConstantsInText);
            cal.m_calibError = kNoConstantsInText;
        }
        return in;
    }
    // Installing constants can change the error code set above, which is why the uncalibrated
    // state is put back afterwards and not before.
    ForStrategy(id, [&]<class Imp, class Constants>() { ReadConstantsPair<Constants>(in, cal); });
    // An uncalibrated calibrator is written with the constants it holds, the defaults,
    // which fail their own check for most strategies: it reads back uncalibrated, not
    // invalid (109) nor calibrated.
    if (code == kNotCalibratedInText && cal.m_pImp) {
        cal.m_pImp->SetCalibrationError(kNotCalibratedInText);
        cal.m_calibError = kNotCalibratedInText;
    }
    return in;
}

// Compares what would be stored: state that is not in the text is ignored, and two real values
// that print alike count as equal. Each comparison formats both calibrators in full.
bool CCalibrator::operator==(const CCalibrator& other) const {
    std::ostringstream mine, theirs;
    mine << *this;
    theirs << other;
    return mine.str() == theirs.str();
}

} // namespace VEXA::QUOR
