#pragma once
// What the road program does to keep its memory low on a spectrum of a million points:
// letting the raw intensities go once the smoothing has read them, and giving free heap
// room back where a step has let much go. Both leave every value the road computes and
// every file it saves as they are.

#include "analysis/AnalysisCore/PKAnalysis.h"

#include <string>

namespace suite::tools {

// Hands the free room inside the heap back to the system: the pages of freed blocks below
// blocks still in use stay resident otherwise (the trim threshold reaches only the top).
// For the moments a step lets much go at once and the next one reads a lot anew.
void ReturnFreeHeap();

// Frees the intensities of the analysis's raw spectrum raw (its first): the road reads
// them for the smoothing only, and the save writes the processed part and leaves the
// acquisition's own data file as it was read. Nothing is done, and false is answered,
// where the save would write the raw data again (an analysis of fragment spectra, or one
// whose folder lacks its data file, "fid" beside the spectrum's folder given as
// rawDataFile) or where the intensities are not the array kind of the object model.
// The raw spectrum keeps its masses, calibration and metadata; its intensities are empty.
bool ReleaseRawIntensities(const VEXA::PELT::CPELTPtr<VEXA::PEAKORA::IPKAnalysis>& analysis,
                           const VEXA::PELT::CPELTPtr<VEXA::PELT::ISpectrum>& raw,
                           const std::string& rawDataFile);

} // namespace suite::tools
