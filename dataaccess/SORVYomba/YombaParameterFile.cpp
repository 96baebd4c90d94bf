// Reading the parameter files of the raw-data folder: whole files into a map, single
// parameters and first lines from open streams.

#include <cstdlib>
#include <fstream>
#include <istream>
#include <iterator>
#include <locale>
#include <memory>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <sstream>

#include "dataaccess/SORVGeneric/SORVException.h"
#include "dataaccess/SORVGeneric/YombaConstants.h"
#include "dataaccess/SORVHelper/StringHelper.h"
#include "dataaccess/SORVYomba/YombaUtil.h"
#include "platform/crt/Format.h"
#include "platform/fs/FileSystem.h"

namespace VEXA::SORV::YOMBA {

namespace {

const char* const kSource = "SORV/SORVYomba/YombaUtil";
// Opens a named record. Labels without the "$", such as "##END=", are not records for the map
// parser below.
const std::string kRecordStart = "##$";

// The whole stream from its start. A stream that was not opened in text mode may still
// hold the CR LF line ends of the original platform; they read as LF here as well.
std::string ReadAll(std::streambuf& buffer) {
    // Starting from the beginning lets callers search one open stream repeatedly, whatever was
    // read from it before.
    buffer.pubseekpos(0);
    std::string text((std::istreambuf_iterator<char>(&buffer)), std::istreambuf_iterator<char>());
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a CR directly before an LF is dropped: "a\r\nb\rc" becomes "a\nb\rc".
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        out += text[i];
    }
    return out;
}

// Empty text, state cleared.
void EmptyStream(std::stringstream& stream) {
    // Replacing the text does not reset the end and failure flags, so both calls are needed before
    // the stream can be used again.
    stream.str(std::string());
    stream.clear();
}

// The buffer's content from its position on, in a stream of the classic locale.
std::stringstream RestOf(std::streambuf& source) {
    std::stringstream rest;
    rest.imbue(std::locale::classic());
    // This consumes the source up to its end, so a second extraction from the same buffer finds
    // nothing.
    rest << std::string((std::istreambuf_iterator<char>(&source)),
                        std::istreambuf_iterator<char>());
    return rest;
}

} // namespace

// Getting no stream at all counts as success and leaves the map as it was, unlike
// ReadSingleParameter by path, which raises.
bool CYombaUtil::ReadParameter(ParameterMap& map, const std::string& path) {
    std::unique_ptr<std::istream> in = platform::fs::OpenInput(path, false, kParameterFileLimit);
    if (!in)
        return true;
    return ReadParameter(map, *in, path);
}

// Adds the records to the map, replacing entries of the same name and keeping the others. Returns
// false when "END" is absent or no record precedes it; raises for a stream without buffer or
// without content.
bool CYombaUtil::ReadParameter(ParameterMap& map, std::istream& in, const std::string& fileName) {
    in.clear();
    std::streambuf* buffer = in.rdbuf();
    if (buffer == nullptr)
        throw CFileReadException(eFAULT_FILE_READ, kSource, __LINE__, fileName, false,
                                 ErrorConstants::s_sStreamBuf_Default);
    // The length serves only the message below. A buffer that cannot seek reports a negative one,
    // which is shown as 0.
    std::streamoff length = buffer->pubseekoff(0, std::ios_base::end);
    if (length < 0)
        length = 0;
    const std::string text = ReadAll(*buffer);
    if (text.empty())
        throw CFileReadException(eFAULT_FILE_TOO_SHORT, kSource, __LINE__, fileName, false,
                                 "expected " +
                                     platform::crt::Format("%lld", static_cast<long long>(length)) +
                                     " | " + "read " + platform::crt::Format("%d", 0));

    // The last "END" closes the records; the record search stops two characters before
    // it, at the "##" of "##END=".
    const size_t end = text.rfind("END");
    if (end == std::string::npos)
        return false;
    const size_t stop = end >= 2 ? end - 2 : 0;
    size_t pos = text.find(kRecordStart);
    if (pos == std::string::npos || pos >= stop)
        return false;

    // For "##$A= 1\n##$B= 2\n##END=" the first name starts at 3, "=" is at 4 and the next record
    // at 8, so the value is the text from 5 up to the line end at 7: " 1". The leading blank stays
    // and is left to the later conversion.
    while (pos < stop) {
        const size_t nameStart = pos + kRecordStart.size();
        size_t next = text.find(kRecordStart, nameStart);
        if (next == std::string::npos || next > stop)
            next = stop;
        // An "=" found beyond the next record belongs to that one; a record without its own "=" is
        // skipped.
        const size_t equals = text.find('=', nameStart);
        if (equals != std::string::npos && equals < next) {
            // The value runs up to the line end before the next record (or "##END=").
            const size_t valueStart = equals + 1;
            const size_t valueEnd = next > valueStart ? next - 1 : valueStart;
            map[text.substr(nameStart, equals - nameStart)] =
                text.substr(valueStart, valueEnd - valueStart);
        }
        // The new position lies beyond the old one or at stop, so the loop ends.
        pos = next;
    }
    return true;
}

// Loads the whole text into the shared s_sStreamAll and returns its first line. ReadNextLine goes
// on from there, so a ReadLine on another buffer in between replaces the text it would continue
// with.
void CYombaUtil::ReadLine(std::string& line, std::streambuf* buffer) {
    if (buffer == nullptr)
        throw CFileReadException(eFAULT_FILE_READ, kSource, __LINE__, std::string(), false,
                                 ErrorConstants::s_sStreamBuf_Default);
    s_sStreamAll.clear();
    s_sStreamLine.clear();
    s_sStreamAll.str(ReadAll(*buffer));
    ReadNextLine(line);
}

void CYombaUtil::ReadNextLine(std::string& line) {
    EmptyStream(s_sStreamLine);
    // get() fails on an empty line and at the end of the text, and the failure stays.
    s_sStreamAll.get(*s_sStreamLine.rdbuf(), '\n');
    // A failed get() leaves the line empty. For "A\n\nB" the calls give "A", then an empty line,
    // and then only empty lines, so a caller cannot tell an empty line from the end.
    line = s_sStreamLine.str();
    // get() leaves the line end in the stream; without this step the next call would stop at once.
    s_sStreamAll.ignore(1);
}

// Splits the file at "#" and takes every label, also those without "$". Values are trimmed here,
// unlike in the map parser above, and must not contain a "#", which would end the record early.
bool CYombaUtil::ReadParameter(ParameterMap& map, std::ifstream& file) {
    EmptyStream(s_sStreamLine);
    // Steps over the "##" of the first label. The same skip after each record is needed because
    // get() stops in front of "#" and would otherwise read nothing and end the loop.
    file.ignore(2);
    bool read = false;
    while (file.get(*s_sStreamLine.rdbuf(), '#')) {
        std::string record = s_sStreamLine.str();
        // The files are text files; a CR before a line end is part of the line end.
        for (size_t cr = record.find("\r\n"); cr != std::string::npos; cr = record.find("\r\n", cr))
            record.erase(cr, 1);
        const size_t equals = record.find('=');
        std::string name, value;
        if (equals == std::string::npos) {
            // Text without "=" goes under the empty name, where a later one replaces it.
            value = record;
        } else {
            // The "=" stays on the name for now, as it is the closing delimiter the stripping
            // below looks for.
            name = record.substr(0, equals + 1);
            value = record.substr(equals + 1);
            CStringHelper::substr_in_delims(name, s_VecDelim, '=');
        }
        CStringHelper::trim(value);
        map[name] = value;
        read = true;
        file.ignore(2);
        // Without this the next record would be appended to the current one.
        EmptyStream(s_sStreamLine);
    }
    return read;
}

boost::shared_ptr<std::stringstream> CYombaUtil::ReadSingleParameter(const std::string& name,
                                                                     const std::string& path) {
    std::unique_ptr<std::istream> in = platform::fs::OpenInput(path, false, kParameterFileLimit);
    if (!in || !*in)
        throw CFileOpenException(eFAULT_FILE_OPEN, kSource, __LINE__, path, false,
                                 ErrorConstants::s_sFileOpen_Default);
    // The result holds its own copy of the text, so the file may close on return.
    return ReadSingleParameter(name, *in);
}

// Appends to items without clearing them, each with an empty name. "3" gives the one item 3;
// "(0..2) 1 0 2" gives the items 1, 0 and 2. With a source the result is true even when the list
// has no readable element.
bool CYombaUtil::ExtractEnumFromStream(std::vector<std::pair<int, std::string>>& items,
                                       std::streambuf* source) {
    if (source == nullptr)
        return false;
    std::stringstream rest = RestOf(*source);
    std::string word;
    rest >> word;
    if (word.find(CFileHelper::s_sDotDot) == std::string::npos) {
        items.emplace_back(std::atoi(word.c_str()), std::string());
        return true;
    }
    int value = 0;
    while (rest >> value)
        items.emplace_back(value, std::string());
    return true;
}

bool CYombaUtil::ExtractSingleValueFromStream(std::string& value, std::streambuf* source) {
    if (source == nullptr)
        return false;
    value = RestOf(*source).str();
    CStringHelper::trim(value);
    // There is no second trim here, so blanks inside the brackets stay: "< a >" gives " a ", where
    // CYombaDataHelper::ConvertTo gives "a".
    CStringHelper::substr_in_delims(value, '<', '>');
    return true;
}

// Returns the text behind the label of that name, or null when it is not found. Since each call
// starts at the beginning, parameters can be asked for in any order.
boost::shared_ptr<std::stringstream> CYombaUtil::ReadSingleParameter(const std::string& name,
                                                                     std::istream& in) {
    in.clear();
    std::streambuf* buffer = in.rdbuf();
    if (buffer == nullptr)
        return nullptr;
    const std::string text = ReadAll(*buffer);
    in.clear();
    // Chunks run from after a label's "##" up to the next "#".
    size_t pos = 2;
    while (pos < text.size()) {
        size_t hash = text.find('#', pos);
        if (hash == std::string::npos)
            hash = text.size();
        if (hash == pos)
            return nullptr; // nothing to read before the next "#"
        // For "##$A= 5\n##$B= 7" the first chunk is "$A= 5\n". Its first word "$A=" loses "=" and
        // then "$", and " 5\n" is the result for A; the next chunk starts at 10 with "$B=".
        std::istringstream chunk(text.substr(pos, hash - pos));
        std::string word;
        chunk >> word;
        // The value has to be parted from "=" by white space, since the whole word is taken as the
        // name: "$A=5" would not match A.
        if (!word.empty() && word.back() == '=')
            word.pop_back();
        if (!word.empty() && word.front() == '$')
            word.erase(0, 1);
        CStringHelper::trim(word);
        if (word == name) {
            // The position is -1 when the word reached the end of the chunk. The parameter is then
            // present with an empty text, which differs from the null of an absent one.
            std::streamoff after = chunk.tellg();
            std::string rest =
                after < 0 ? std::string() : chunk.str().substr(static_cast<size_t>(after));
            auto result = boost::make_shared<std::stringstream>(rest);
            result->imbue(std::locale::classic());
            return result;
        }
        pos = hash + 2;
    }
    return nullptr;
}

namespace {

// True means that the parameter is present. If its text is not a number, the value stays as it
// was, so callers should preset one they can recognise.
template <class T> bool ReadNumber(T& value, const std::string& name, std::istream& in) {
    boost::shared_ptr<std::stringstream> text = CYombaUtil::ReadSingleParameter(name, in);
    if (!text)
        return false;
    T read{};
    if (*text >> read)
        value = read;
    return true;
}

// Only the first word counts, in either case of letters; another word or an empty text means no.
bool IsYes(std::istream& in) {
    std::string word;
    in >> word;
    CStringHelper::upper(word);
    return word == YombaConstants::s_sTRUE;
}

} // namespace

bool CYombaUtil::ReadSingleParameter(int& value, const std::string& name, std::istream& in) {
    return ReadNumber(value, name, in);
}

bool CYombaUtil::ReadSingleParameter(double& value, const std::string& name, std::istream& in) {
    return ReadNumber(value, name, in);
}

bool CYombaUtil::ReadSingleParameter(bool& value, const std::string& name, std::istream& in) {
    boost::shared_ptr<std::stringstream> text = ReadSingleParameter(name, in);
    if (!text)
        return false;
    // Unlike the numeric versions, a present parameter always sets the value: a text that is not
    // the yes word gives false.
    value = IsYes(*text);
    return true;
}

bool CYombaUtil::ExtractSingleValueFromStream(int& value, std::streambuf* buffer) {
    if (buffer == nullptr)
        return false;
    // The temporary stream only borrows the buffer and does not close it, but it does move the
    // buffer's position. As in ReadNumber, an unreadable text still returns true and keeps the
    // value.
    std::istream in(buffer);
    in.imbue(std::locale::classic());
    int read = 0;
    if (in >> read)
        value = read;
    return true;
}

bool CYombaUtil::ExtractSingleValueFromStream(bool& value, std::streambuf* buffer) {
    if (buffer == nullptr)
        return false;
    std::istream in(buffer);
    value = IsYes(in);
    return true;
}

bool CYombaUtil::IsArrayHeader(const std::string& word) {
    // "(0..n)" with the last index n in decimal digits, as the writer puts it.
    const std::string start = "(0..";
    // The shortest header accepted is "(0..0)" with six characters; "(0..)" has five and fails.
    // This is stricter than the list readers, which only look for "..".
    if (word.size() < start.size() + 2 || word.compare(0, start.size(), start) != 0 ||
        word.back() != ')')
        return false;
    for (size_t i = start.size(); i + 1 < word.size(); ++i)
        if (word[i] < '0' || word[i] > '9')
            return false;
    return true;
}

// Gives the code that GetTOFCollectionType turns back into the same kind for segments, PSD, VREK
// and TOF. The remaining kinds also give 0, so eSC_ICR or eSC_NONE would come back as eSC_TOF.
int CYombaUtil::GetSpectrumType(eSPECTRUM_COLLECTION kind) {
    switch (kind) {
    case eSC_ZOLT_SEGMENT:
        return 3;
    case eSC_PSD:
        return 1;
    case eSC_VREK:
        return 2;
    default:
        return 0;
    }
}

} // namespace VEXA::SORV::YOMBA
