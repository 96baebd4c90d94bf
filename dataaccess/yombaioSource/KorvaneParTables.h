#pragma once
// The raw-data writer's two built-in parameter tables: one for every spectrum except
// PSD spectra, one for PSD spectra. The records come from generated data
// (KorvaneParTablesData.cpp); a writer copies a table and stores into its copy.

#include <cstdint>
#include <span>

namespace VEXA::SORV::YOMBA {

class CKorvaneParTable;

// One record of a built-in table as generated: name, byte size of the value, flags
// (class bits, type code << 16, the second-level bit), the numeric default (every
// element of an array) and the text default.
struct SKorvaneParDef {
    const char* name;
    int32_t size;
    uint32_t flags;
    double number;
    const char* text;
};

// The generated records, in ascending byte order of their names, without the header
// and end records.
std::span<const SKorvaneParDef> StandardParDefs();
std::span<const SKorvaneParDef> PsdParDefs();

// The built-in tables, built once; copy them before storing into them.
const CKorvaneParTable& StandardParTable();
const CKorvaneParTable& PsdParTable();

} // namespace VEXA::SORV::YOMBA
