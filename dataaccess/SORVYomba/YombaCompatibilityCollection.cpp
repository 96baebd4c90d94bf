/*
 * Builds a small parameter map from a collection kind and a processed flag. Two entries are set
 * for any kind, then a switch adds those that depend on it and picks the data type, which is
 * stored last.
 */
#include "dataaccess/SORVYomba/YombaCompatibilityCollection.h"

#include "dataaccess/SORVGeneric/SORVException.h"
#include "dataaccess/SORVGeneric/YombaConstants.h"
#include "dataaccess/SORVYomba/YombaUtil.h"

namespace VEXA::SORV::YOMBA {

namespace {

const char* const kSource = "SORV/SORVYomba/YombaCompatibilityCollection";
// Passed where other throws use __LINE__, so the reported number stays the same when this source
// changes.
constexpr int32_t kLineNotSupported = 75;

} // namespace

void CYombaCompatibilityCollection::GetCollection(std::map<std::string, CAny>& values) const {
    using Y = YombaConstants;
    values.clear();
    values[Y::s_sSpectrumType] = CAny(CYombaUtil::GetSpectrumType(m_eKind));
    values[Y::s_sProcessingType_old] = CAny(m_bProcessed ? 1 : 0);
    int dataType = 0;
    switch (m_eKind) {
    case eSC_TOF:
        values[Y::s_sZOLTON] = CAny(false);
        dataType = 0;
        break;
    case eSC_ZOLT_SEGMENT:
        values[Y::s_sZOLTON] = CAny(true);
        dataType = 1;
        break;
    // Shares data type 1 with the segments but gets no s_sZOLTON entry, which differs from an
    // entry holding false.
    case eSC_PSD:
        dataType = 1;
        break;
    case eSC_VREK:
        dataType = 2;
        break;
    default:
        throw CSORVNotImplException(eFAULT_WRITE_ICR, kSource, kLineNotSupported,
                                    "writing ICR is not supported");
    }
    values[Y::s_sDataType] = CAny(dataType);
}

} // namespace VEXA::SORV::YOMBA
