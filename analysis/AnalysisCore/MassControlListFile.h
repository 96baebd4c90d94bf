#pragma once
// The mass control list file (".mcl"): reference m/z values with tolerance, background,
// calibrant and lock flags and a label, as the acquisition software writes them. This
// program only reads them.

#include "analysis/objects/MassControlList.h"

#include <string>

namespace VEXA::PEAKORA {

using VEXA::PELT::CPELTPtr;
using VEXA::PELT::IMassControlList;

// The file dialog filter of mass control lists.
inline constexpr const char* kMassControlListFilter = "Mass Control List(*.mcl)|*.mcl||";

class CReadMassControlList {
public:
    // The list of the file, named by the file's name with its extension; a bare file name
    // is looked for in the mass control list folder of the settings. Null when the file
    // does not load as XML or has no "peak_list" element. A "peak" element without one of
    // its six attributes is refused with 0xC82000B3 (CPKException) naming the file.
    static CPELTPtr<IMassControlList> FromFile(const std::string& path);
};

} // namespace VEXA::PEAKORA
