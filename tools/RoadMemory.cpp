#include "tools/RoadMemory.h"

#include "analysis/AnalysisCore/MethodHolder.h"
#include "analysis/objects/Data1D.h"
#include "platform/fs/FileSystem.h"

#include <malloc.h>

namespace suite::tools {

using namespace VEXA::PELT;

void ReturnFreeHeap() { malloc_trim(0); }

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
