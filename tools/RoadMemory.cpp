#include "tools/RoadMemory.h"

#include "analysis/AnalysisCore/MethodHolder.h"
#include "analysis/objects/Data1D.h"
#include "platform/fs/FileSystem.h"

#include <malloc.h>

namespace suite::tools {

using namespace VEXA::PELT;

void ReturnFreeHeap() {
    malloc_trim(0);
}

bool ReturnFreeHeapOver(size_t bytes) {
    if (mallinfo2().fordblks <= bytes)
        return false;
    ReturnFreeHeap();
    return true;
}

bool KeepFreedSeriesForReuse() {
    // A spectrum of a million points is 8 MB per series, and the road frees and makes such
    // series at every step. Mapped apart (the allocator's way for large blocks), each new
    // one is zero-filled page by page again; kept in the heap, it takes the room of one let
    // go. The bound is far above any series the road holds: larger blocks are still mapped.
    constexpr int kLargest = 256 << 20;
    const bool mapped = mallopt(M_MMAP_THRESHOLD, kLargest) == 1;
    // The top of the heap is kept too: its room is what the next series takes. The moments
    // a step lets much go for good give it back by ReturnFreeHeap.
    const bool trimmed = mallopt(M_TRIM_THRESHOLD, kLargest) == 1;
    return mapped && trimmed;
}

bool ReleaseRawIntensities(const CPELTPtr<VEXA::PEAKORA::IPKAnalysis>& analysis,
                           const CPELTPtr<ISpectrum>& raw, const std::string& rawDataFile) {
    if (!analysis || !raw || !raw->GetData())
        return false;
    // The writer saves a root's raw data again for fragment analyses and where the folder
    // has no data file of its own: there the intensities are still needed.
    const CPELTPtr<VEXA::PEAKORA::IMethodHolder> holder(analysis);
    if (holder && holder->GetTypeOfSpectra() == eZoltSpectrum)
        return false;
    if (!platform::fs::IsFile(rawDataFile))
        return false;
    auto* intensities = dynamic_cast<CData1D*>(raw->GetData()->GetYData().Get());
    if (!intensities)
        return false;
    // The cached range and the modified flag stay as they were.
    intensities->TakeValues(CData1D::Values());
    return true;
}

} // namespace suite::tools
