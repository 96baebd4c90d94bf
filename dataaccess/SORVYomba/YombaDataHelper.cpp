/*
 * Turns the value texts of parameter records into flags, numbers, strings and lists. The numeric
 * overloads share ConvertNumber and the vector overloads share ConvertList, and both read through
 * ClassicStream; flags and strings are prepared by CStringHelper instead. No state is kept between
 * calls, so they may come in any order. The return value tells whether the text converted.
 */
#include "dataaccess/SORVYomba/YombaDataHelper.h"

#include <locale>
#include <sstream>

#include "dataaccess/SORVGeneric/YombaConstants.h"
#include "dataaccess/SORVHelper/StdFileHelper.h"
#include "dataaccess/SORVHelper/StringHelper.h"

namespace VEXA::SORV::YOMBA {

namespace {

// Numbers in files are written in the classic locale whatever the program's locale.
std::istringstream ClassicStream(const std::string& text) {
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    return in;
}

template <class T> bool ConvertNumber(T& value, const std::string& text) {
    std::istringstream in = ClassicStream(text);
    // Extraction goes into a local because a failed one still writes to its target. "12 ppm" gives
    // 12, while "ppm" returns false and the caller's value survives.
    T read{};
    in >> read;
    if (in.fail() || in.bad())
        return false;
    value = read;
    return true;
}

template <class T> bool ConvertList(std::vector<T>& values, const std::string& text) {
    // Cleared before the header is checked, so a failed call leaves an empty vector, not the old
    // elements.
    values.clear();
    values.reserve(32);
    std::istringstream in = ClassicStream(text);
    std::string header;
    in >> header;
    if (header.find(CFileHelper::s_sDotDot) == std::string::npos)
        return false;
    T element{};
    // For int, "(0..3) 4 5 x 7" stores 4 and 5 and succeeds; the 7 behind the unreadable word is
    // not reached.
    while (in >> element)
        values.push_back(element);
    return !values.empty();
}

} // namespace

bool CYombaDataHelper::ConvertTo(bool& value, const std::string& text) {
    std::string word = text;
    CStringHelper::trim(word);
    CStringHelper::upper(word);
    if (word == YombaConstants::s_sTRUE) {
        value = true;
        return true;
    }
    if (word == YombaConstants::s_sFALSE || word == YombaConstants::s_sFALSE_DEFAULT) {
        value = false;
        return true;
    }
    return false;
}

bool CYombaDataHelper::ConvertTo(int& value, const std::string& text) {
    return ConvertNumber(value, text);
}

bool CYombaDataHelper::ConvertTo(float& value, const std::string& text) {
    return ConvertNumber(value, text);
}

bool CYombaDataHelper::ConvertTo(double& value, const std::string& text) {
    return ConvertNumber(value, text);
}

bool CYombaDataHelper::ConvertTo(std::string& value, const std::string& text) {
    value = text;
    CStringHelper::trim(value);
    CStringHelper::substr_in_delims(value, '<', '>');
    // The second trim takes the blanks that stood inside the brackets: " < ab > " becomes "< ab
    // >", then " ab ", then "ab".
    CStringHelper::trim(value);
    return true;
}

bool CYombaDataHelper::ConvertToVector(std::vector<int>& values, const std::string& text) {
    return ConvertList(values, text);
}

bool CYombaDataHelper::ConvertToVector(std::vector<float>& values, const std::string& text) {
    return ConvertList(values, text);
}

bool CYombaDataHelper::ConvertToVector(std::vector<double>& values, const std::string& text) {
    return ConvertList(values, text);
}

bool CYombaDataHelper::ConvertToVector(std::vector<std::string>& values, const std::string& text) {
    return ConvertList(values, text);
}

bool CYombaDataHelper::ConvertToVector(std::vector<bool>& values, const std::string& text) {
    return ConvertList(values, text); // elements are numbers, 0 or 1
}

bool CYombaDataHelper::FindAndExtract(double& value, const std::string& key,
                                      const std::map<std::string, std::string>& map) {
    auto it = map.find(key);
    if (it == map.end())
        return false;
    return ConvertTo(value, it->second);
}

} // namespace VEXA::SORV::YOMBA
