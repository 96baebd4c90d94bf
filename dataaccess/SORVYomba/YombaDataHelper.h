#pragma once
// Conversions of the value texts of a parameter file into values. A text is what the
// reader keeps of a record: the blank after "=", the value, the blank before the line
// end and any following lines (the elements of an array).

#include <map>
#include <string>
#include <vector>

namespace VEXA::SORV::YOMBA {

class CYombaDataHelper {
public:
    CYombaDataHelper() = delete;

    // Trimmed and upper-cased: "YES" is true, "NO" and "QKFALSE" false; any other text
    // fails and leaves value as it was.
    static bool ConvertTo(bool& value, const std::string& text);
    // One number by stream extraction (leading white space skipped, the rest of the
    // text ignored); fails for no leading number and, for int, beyond 32 bits.
    static bool ConvertTo(int& value, const std::string& text);
    static bool ConvertTo(float& value, const std::string& text);
    static bool ConvertTo(double& value, const std::string& text);
    // Trimmed, one ">" at the end and one "<" at the start removed, trimmed again.
    // Never fails.
    static bool ConvertTo(std::string& value, const std::string& text);

    // A list "(0..n) v0 v1 ...": the first word must contain ".."; then elements are
    // read until one does not convert. True when at least one element was read. The
    // count in the header is not used. Booleans are "0" and "1"; texts are words.
    static bool ConvertToVector(std::vector<int>& values, const std::string& text);
    static bool ConvertToVector(std::vector<float>& values, const std::string& text);
    static bool ConvertToVector(std::vector<double>& values, const std::string& text);
    static bool ConvertToVector(std::vector<std::string>& values, const std::string& text);
    static bool ConvertToVector(std::vector<bool>& values, const std::string& text);

    // The entry of key converted to a double; false (value untouched) when absent or
    // not convertible.
    static bool FindAndExtract(double& value, const std::string& key,
                               const std::map<std::string, std::string>& map);
};

} // namespace VEXA::SORV::YOMBA
