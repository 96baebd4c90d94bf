#pragma once
// Conversions between value lists and their texts.

#include <string>
#include <vector>

namespace VEXA::SORV {

class CDataHelper {
public:
    CDataHelper() = delete;

    // texts := every value in fixed notation with that many digits after the decimal
    // point, in order (1.5 with 3 gives "1.500"); a negative count means 6.
    static void Convert(std::vector<std::string>& texts, std::vector<double> values, int decimals);
};

} // namespace VEXA::SORV
