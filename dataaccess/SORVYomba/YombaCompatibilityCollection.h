#pragma once
// The few parameters that older readers of the raw-data folder expect in a written
// spectrum, derived from the kind of its collection.

#include <map>
#include <string>

#include "dataaccess/SORVGeneric/Any.h"
#include "dataaccess/SORVGeneric/SORVTypes.h"

namespace VEXA::SORV::YOMBA {

class CYombaCompatibilityCollection {
public:
    // processed: the spectrum's calibrator is a linear one (processed data).
    CYombaCompatibilityCollection(eSPECTRUM_COLLECTION kind, bool processed)
        : m_eKind(kind), m_bProcessed(processed) {}

    // "SPType", "DTATYPE", for TOF and Zolt segments "ZOLTON", and "DataTyp". Kinds
    // other than 1 to 4 raise CSORVNotImplException 259 ("writing ICR is not
    // supported"), the map then holding what was set before.
    void GetCollection(std::map<std::string, CAny>& values) const;

private:
    eSPECTRUM_COLLECTION m_eKind;
    bool m_bProcessed;
};

} // namespace VEXA::SORV::YOMBA
