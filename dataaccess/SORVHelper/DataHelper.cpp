/*
 * Replaces a list of texts with the fixed-notation form of a list of numbers, one text per number.
 */
#include "dataaccess/SORVHelper/DataHelper.h"

#include "platform/crt/Format.h"

namespace VEXA::SORV {

void CDataHelper::Convert(std::vector<std::string>& texts, std::vector<double> values,
                          int decimals) {
    texts.clear();
    texts.reserve(values.size());
    for (double value : values)
        texts.push_back(platform::crt::Format("%.*f", decimals < 0 ? 6 : decimals, value));
}

} // namespace VEXA::SORV
