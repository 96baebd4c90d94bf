/*
 * Builds each built-in parameter table from its generated records at the first request and then
 * hands out that same constant object.
 */
#include "dataaccess/yombaioSource/KorvaneParTables.h"

#include "dataaccess/yombaioSource/KorvanePar.h"

namespace VEXA::SORV::YOMBA {

const CKorvaneParTable& StandardParTable() {
    static const CKorvaneParTable table(StandardParDefs());
    return table;
}

const CKorvaneParTable& PsdParTable() {
    static const CKorvaneParTable table(PsdParDefs());
    return table;
}

} // namespace VEXA::SORV::YOMBA
