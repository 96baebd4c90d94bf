#pragma once
// What the road program does to keep its memory low on a spectrum of a million points:
// letting the raw intensities go once the smoothing has read them, keeping freed series in
// the heap for the next ones, and giving free heap room back where a step has let much go.
// None changes a value the road computes or a file it saves.

#include "analysis/AnalysisCore/PKAnalysis.h"

#include <cstddef>
#include <string>

namespace suite::tools {

// Hands the free room inside the heap back to the system: the pages of freed blocks below
// blocks still in use stay resident otherwise (the trim threshold reaches only the top).
// For the moments a step lets much go at once and the next one reads a lot anew.
void ReturnFreeHeap();

// ReturnFreeHeap where the heap's free room exceeds `bytes`: giving room back costs a page
// fault at each of its pages the next step touches, worth it only where that room would
// otherwise stay resident beside what the next step makes anew (the annotation of a ten
// million point spectrum makes about 175 MB of arrays, more than the holes the finder's
// derivatives leave, so its peak would add to theirs). True when it gave room back.
bool ReturnFreeHeapOver(size_t bytes);

// The road program's allocator policy, set at its start: large blocks (the spectrum's
// series) come from the heap, and freed ones stay there for the next series of their
// size, already resident, instead of going back to the system at every free and being
// zero-filled anew at the next use. The peak stays the same: a series made after one is
// freed takes its room. False when the allocator refused it (it then keeps its own way).
bool KeepFreedSeriesForReuse();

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
