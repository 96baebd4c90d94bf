#pragma once
// Saving an analysis into its folder: the spectra through the acquisition-folder write
// filter, then its method beside them as "Analysis.PKmethod" (in the folder of the first
// spectrum, or in the analysis folder for fragment-segment analyses), after which the
// analysis counts as unmodified. The parameter-definition file comes from the settings.
// The method and the kind of the spectra come from the analysis's IMethodHolder face;
// an analysis without it is saved without a method file.
//
// Failures: CPKException 0xC82000A7 for a null analysis, 0xC8200004 for one without
// metadata, path or first-spectrum metadata; the write filter and the method file
// raise their own errors; 0xC8200036 with the folder when the written files cannot be
// put in place. A save is all or nothing: every file goes to a temporary file beside its
// target and all are renamed over their targets only when all are written, so that a
// failed or killed save leaves the analysis as it was saved before (or, killed during
// the renames, completed at its next opening); the analysis and its method keep
// pointing where they did until a save succeeded.

#include "analysis/objects/SpectrumCollection.h"

#include <string>

namespace VEXA::PEAKORA {

using VEXA::PELT::CPELTPtr;

extern const std::string ANALYSIS_PKMETHOD_FILENAME; // "Analysis.PKmethod"

class CWriteAnalysis {
public:
    static void ToFile(const CPELTPtr<VEXA::PELT::IAnalysis>& analysis);
    // Saves into another analysis folder; the analysis takes the new path only when
    // everything was written.
    static void SaveAs(const CPELTPtr<VEXA::PELT::IAnalysis>& analysis, const std::string& folder);

    // Where the method of the analysis is saved.
    static std::string GetMethodFileName(const CPELTPtr<VEXA::PELT::IAnalysis>& analysis);
};

} // namespace VEXA::PEAKORA
