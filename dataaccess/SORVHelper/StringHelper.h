#pragma once
// Text helpers of the data-access layer: trimming and cutting, names and extensions of
// "\"-separated paths, and the date-time texts of the parameter files, read into and
// written from the foundation's date-time values.

#include <map>
#include <string>
#include <vector>

namespace VEXA::KIV::GENERIC {
class CDateTime;
class CDateTimeTZI;
} // namespace VEXA::KIV::GENERIC

namespace VEXA::SORV {

class CStringHelper {
public:
    inline static const std::string sUTC = "UTC";
    inline static const std::string sZULU = "Z";
    inline static const std::string sISODateTimeFormat = "%Y-%m-%d %H:%M:%S";
    static constexpr char cSpace = ' ';
    static constexpr char cDot = '.';
    static constexpr char cUnderScore = '_';
    static constexpr char cLineBreak = '\n';
    // Month word (upper case) to month number.
    inline static const std::map<std::string, int> sMonthMap = {
        {"JAN", 1}, {"FEB", 2}, {"MAR", 3}, {"APR", 4},  {"MAY", 5},  {"JUN", 6},
        {"JUL", 7}, {"AUG", 8}, {"SEP", 9}, {"OCT", 10}, {"NOV", 11}, {"DEC", 12}};

    CStringHelper() = delete;

    // Removes one line feed at the start and one at the end, then every leading and
    // trailing blank and tab. Carriage returns stay.
    static void trim(std::string& text);
    static void upper(std::string& text);
    static void lower(std::string& text);

    // The last component of a path ("C:\data\1\fid" gives "fid", "C:\data\1\" gives "1").
    static void extract_name(std::string& path);
    // Splits a path at its last "\" into name and folder. A trailing "\" is removed from
    // path itself first; without a further "\" the folder is the shortened path and
    // name stays as it was. Without any "\" nothing changes.
    static void extract_name(std::string& path, std::string& name, std::string& folder);

    // The 0 to 3 characters after the last "."; empty when there is no dot or more follow.
    static std::string GetExtension(const std::string& path);

    // Removes a trailing last, then a leading first.
    static void substr_in_delims(std::string& text, char first, char last);
    // The same with sets: at most one character goes at each end.
    static void substr_in_delims(std::string& text, const std::vector<char>& first,
                                 const std::vector<char>& last);
    static void substr_in_delims(std::string& text, char first, const std::vector<char>& last);
    static void substr_in_delims(std::string& text, const std::vector<char>& first, char last);
    // Keeps the text before the first delimiter.
    static void substr_to_delim(std::string& text, char delimiter);
    // Every maximal run of characters other than the separator, in order; no empty pieces.
    static void separate(std::vector<std::string>& pieces, char separator, const std::string& text);
    // Position of the first occurrence; npos for an empty text or substring, or one
    // longer than the text.
    static size_t GetSubstring(const std::string& text, const std::string& substring);
    // Erases occurrences until none is left, also those an erasure joins together;
    // a substring that is empty or not shorter than the text changes nothing.
    static void EraseSubstring(std::string& text, const std::string& substring);
    // The runs of characters outside the delimiter set, joined by the replacement.
    static void ReplaceSubstring(std::string& text, const std::string& delimiters,
                                 const std::string& replacement);

    // A local time: texts with "Z" or "UTC" in them leave value unchanged. The two
    // separators are read as blanks ("-" and ":" for "2004-03-17 10:25:02").
    static void StringToDateTime(KIV::GENERIC::CDateTime& value, const std::string& text,
                                 char separator1, char separator2);
    // A UTC time: only texts with "Z" or "UTC" in them are read; any other gives the
    // invalid value.
    static void StringToDateTime(KIV::GENERIC::CDateTimeTZI& value, const std::string& text,
                                 char separator1, char separator2);

    // "2004-03-17 10:25:02".
    static void DateTimeToString(std::string& text, const KIV::GENERIC::CDateTime& value);

private:
    // Numeric "Y M D h m s" first, else "weekday month D h m s Y"; a text that reads as
    // neither leaves value unchanged. Out-of-range fields raise the foundation's
    // exception.
    static void ParseDateTimeString(KIV::GENERIC::CDateTime& value, std::string& text,
                                    char separator1, char separator2);
};

} // namespace VEXA::SORV
