/*
 * Edits short texts, mostly in place: trimming, changing case, splitting paths at backslashes,
 * removing delimiters, cutting into pieces, and converting dates. The date readers build on the
 * simpler helpers: a check for a zone marker decides whether a text is read at all, then a copy is
 * trimmed, freed of angle brackets and split into fields. A text that cannot be read raises
 * nothing. A plain date then keeps its old value, whereas the zoned one is always assigned.
 */
#include "dataaccess/SORVHelper/StringHelper.h"

#include <algorithm>
#include <cstdint>
#include <locale>
#include <sstream>

#include "foundation/KivGeneric/DateTime.h"
#include "platform/crt/Format.h"

namespace VEXA::SORV {

using KIV::GENERIC::CDateTime;
using KIV::GENERIC::CDateTimeTZI;

// Takes off at most one line break at each end, then all spaces and tabs there. A line break with
// blanks outside it survives: for "a", a space, a line break and a space, only the final space
// goes.
void CStringHelper::trim(std::string& text) {
    if (!text.empty()) {
        if (text.front() == cLineBreak)
            text.erase(0, 1);
        // Tested for emptiness again, because a text that was a single line break is empty by now.
        if (!text.empty() && text.back() == cLineBreak)
            text.pop_back();
    }
    const char* const blanks = " \t";
    size_t first = text.find_first_not_of(blanks);
    // A text of blanks alone becomes empty here; substr with npos as start would throw.
    if (first == std::string::npos) {
        text.clear();
        return;
    }
    size_t last = text.find_last_not_of(blanks);
    text = text.substr(first, last - first + 1);
}

void CStringHelper::upper(std::string& text) {
    text = platform::crt::ToUpper(text);
}

void CStringHelper::lower(std::string& text) {
    text = platform::crt::ToLower(text);
}

// Keeps the last component, ignoring one trailing backslash: "D:\x\y\" gives "y" and "x\" gives
// "x". A text without a backslash is left as it is.
void CStringHelper::extract_name(std::string& path) {
    size_t last = path.rfind('\\');
    if (last == std::string::npos)
        return;
    if (last + 1 == path.size()) {
        path.pop_back();
        size_t before = path.rfind('\\');
        if (before != std::string::npos)
            path.erase(0, before + 1);
        return;
    }
    path.erase(0, last + 1);
}

// "D:\x\y\" gives name "y" and folder "D:\x", and path itself loses its trailing backslash.
// Without any backslash, name and folder keep their earlier contents, so callers should set them
// beforehand.
void CStringHelper::extract_name(std::string& path, std::string& name, std::string& folder) {
    size_t last = path.rfind('\\');
    if (last == std::string::npos)
        return;
    if (last + 1 == path.size()) {
        path.pop_back();
        size_t before = path.rfind('\\');
        if (before == std::string::npos) {
            // For a single component such as "D:\" only folder is set, to "D:"; name is not
            // touched.
            folder = path;
            return;
        }
        last = before;
    }
    name = path.substr(last + 1);
    folder = path.substr(0, last);
}

// Returns at most three characters, without the dot: "a.xml" gives "xml", while "a.mzxml" gives an
// empty text because five characters follow the dot.
std::string CStringHelper::GetExtension(const std::string& path) {
    size_t dot = path.rfind(cDot);
    if (dot == std::string::npos || path.size() - dot - 1 > 3)
        return std::string();
    return path.substr(dot + 1);
}

// The two ends are handled independently, so "<a" becomes "a" although nothing closes it. At most
// one character goes from each end.
void CStringHelper::substr_in_delims(std::string& text, char first, char last) {
    if (text.empty())
        return;
    if (text.back() == last)
        text.pop_back();
    if (!text.empty() && text.front() == first)
        text.erase(0, 1);
}

namespace {

bool IsIn(const std::vector<char>& set, char c) {
    return std::find(set.begin(), set.end(), c) != set.end();
}

// The same cut with a test for each end, shared by the overloads that take sets. The end goes
// first, and the second emptiness check covers a text of one character that was just removed.
template <class First, class Last> void CutDelims(std::string& text, First isFirst, Last isLast) {
    if (text.empty())
        return;
    if (isLast(text.back()))
        text.pop_back();
    if (!text.empty() && isFirst(text.front()))
        text.erase(0, 1);
}

} // namespace

void CStringHelper::substr_in_delims(std::string& text, const std::vector<char>& first,
                                     const std::vector<char>& last) {
    CutDelims(
        text, [&](char c) { return IsIn(first, c); }, [&](char c) { return IsIn(last, c); });
}

void CStringHelper::substr_in_delims(std::string& text, char first, const std::vector<char>& last) {
    CutDelims(
        text, [&](char c) { return c == first; }, [&](char c) { return IsIn(last, c); });
}

void CStringHelper::substr_in_delims(std::string& text, const std::vector<char>& first, char last) {
    CutDelims(
        text, [&](char c) { return IsIn(first, c); }, [&](char c) { return c == last; });
}

// Keeps what precedes the first delimiter: "a;b;c" becomes "a". A text without the delimiter stays
// whole.
void CStringHelper::substr_to_delim(std::string& text, char delimiter) {
    const size_t at = text.find(delimiter);
    if (at != std::string::npos)
        text.erase(at);
}

// Runs of separators count as one and never yield empty pieces: ";;a;b;" gives "a" and "b".
// Earlier contents of pieces are dropped.
void CStringHelper::separate(std::vector<std::string>& pieces, char separator,
                             const std::string& text) {
    pieces.clear();
    pieces.reserve(20);
    size_t at = 0;
    while (at < text.size()) {
        const size_t start = text.find_first_not_of(separator, at);
        if (start == std::string::npos)
            break;
        // npos is the largest size_t, so min turns "no further separator" into the end of the
        // text.
        const size_t end = std::min(text.find(separator, start), text.size());
        pieces.push_back(text.substr(start, end - start));
        at = end;
    }
}

// An empty substring counts as not found, whereas std::string::find would report position 0.
size_t CStringHelper::GetSubstring(const std::string& text, const std::string& substring) {
    if (text.empty() || substring.empty() || substring.size() > text.size())
        return std::string::npos;
    return text.find(substring);
}

// Searches from the start after each removal, so matches formed by joining the remains go too:
// erasing "ab" from "aabbc" gives "abc", then "c". A text equal to substring is left unchanged by
// the size test.
void CStringHelper::EraseSubstring(std::string& text, const std::string& substring) {
    if (substring.empty() || substring.size() >= text.size())
        return;
    for (size_t at = text.find(substring); at != std::string::npos; at = text.find(substring)) {
        text.erase(at, substring.size());
    }
}

// delimiters is a set of characters, not a sequence. Each inner run becomes one replacement, and
// runs at either end vanish: ",a,;b," with ",;" and "-" gives "a-b". A text of delimiters alone
// becomes empty.
void CStringHelper::ReplaceSubstring(std::string& text, const std::string& delimiters,
                                     const std::string& replacement) {
    if (delimiters.empty())
        return;
    std::string result;
    result.reserve(text.size());
    bool any = false;
    for (size_t at = 0; at < text.size();) {
        const size_t start =
            text.find_first_of(delimiters, at) == at ? text.find_first_not_of(delimiters, at) : at;
        if (start == std::string::npos)
            break;
        const size_t end = std::min(text.find_first_of(delimiters, start), text.size());
        // Added before each piece but the first, so the replacement stands only between pieces.
        if (any)
            result += replacement;
        result.append(text, start, end - start);
        any = true;
        at = end;
    }
    text = std::move(result);
}

namespace {

bool HasZoneMarker(const std::string& text) {
    return text.find(CStringHelper::sZULU) != std::string::npos ||
           text.find(CStringHelper::sUTC) != std::string::npos;
}

} // namespace

// A text with a zone marker is refused and value stays as it was; the CDateTimeTZI overload takes
// those texts instead.
void CStringHelper::StringToDateTime(CDateTime& value, const std::string& text, char separator1,
                                     char separator2) {
    if (HasZoneMarker(text))
        return;
    // The parser rewrites its text, so it works on a copy.
    std::string copy = text;
    ParseDateTimeString(value, copy, separator1, separator2);
}

void CStringHelper::StringToDateTime(CDateTimeTZI& value, const std::string& text, char separator1,
                                     char separator2) {
    CDateTime utc;
    if (HasZoneMarker(text)) {
        std::string copy = text;
        ParseDateTimeString(utc, copy, separator1, separator2);
    }
    // Runs in every case: without a marker, or when parsing fails, value is built from a default
    // CDateTime.
    value = CDateTimeTZI(utc);
}

// Tries year-first numbers, then a form with weekday and month word. With separators '-' and ':',
// "<2004-03-05 10:20:30>" becomes "2004 03 05 10 20 30". value is assigned only after all fields
// of one form were read.
void CStringHelper::ParseDateTimeString(CDateTime& value, std::string& text, char separator1,
                                        char separator2) {
    trim(text);
    substr_in_delims(text, '<', '>');
    std::replace(text.begin(), text.end(), separator1, cSpace);
    std::replace(text.begin(), text.end(), separator2, cSpace);

    int16_t year = 0;
    unsigned month = 0, day = 0, hour = 0, minute = 0, second = 0;
    {
        std::istringstream in(text);
        // The classic locale keeps the global locale from changing how digits are read.
        in.imbue(std::locale::classic());
        if (in >> year >> month >> day >> hour >> minute >> second) {
            value = CDateTime(year, month, day, hour, minute, second, 0);
            return;
        }
    }
    // A new stream is needed, since the failed one has used up text and keeps its error state.
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    std::string weekday, monthWord;
    // Reads for example "Fri Mar 05 10 20 30 2004", the year last. The weekday only takes up its
    // place and is not checked against the date.
    if (!(in >> weekday >> monthWord >> day >> hour >> minute >> second >> year))
        return;
    upper(monthWord);
    auto found = sMonthMap.find(monthWord);
    if (found == sMonthMap.end())
        return;
    value = CDateTime(year, static_cast<unsigned>(found->second), day, hour, minute, second, 0);
}

void CStringHelper::DateTimeToString(std::string& text, const CDateTime& value) {
    text = value.Format(sISODateTimeFormat);
    // Cuts from the last zone marker to the end, so the text carries no zone; trim then removes
    // the blank left before it.
    size_t utc = text.rfind(sUTC);
    if (utc != std::string::npos)
        text.erase(utc);
    trim(text);
}

} // namespace VEXA::SORV
