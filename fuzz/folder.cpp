// The acquisition-folder reader, as opening an analysis reads it: the input is cut at
// each "\n@@\n" into the files of one experiment folder ("acqus", "fid", "sptype",
// "pdata/1/procs", "pdata/1/1r", "pdata/1/peaklist.xml", in this order), which are
// read through the analysis read filter with the sample's parameter definition.
#include "analysis/PELTSORV/ReadYombaAnalysisFilter.h"
#include "analysis/objects/PELTException.h"
#include "dataaccess/SORVYomba/YombaFactory.h"
#include "fuzz/FuzzSupport.h"
#include "platform/fs/FileSystem.h"
#include "tools/SampleDefinition.h"

namespace fs = platform::fs;
using namespace VEXA::PELT;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string definition = [] {
        const std::string path = suite::fuzz::Scratch() + "/definition.xml";
        suite::tools::WriteSampleParameterDefinition(path);
        VEXA::SORV::YOMBA::RegisterBackend();
        return path;
    }();
    const std::string root = suite::fuzz::Scratch() + "/analysis";
    fs::RemoveTree(root);
    fs::CreateDirectories(root + "/1/pdata/1");
    static const char* const names[] = {"1/acqus",      "1/fid",
                                        "1/sptype",     "1/pdata/1/procs",
                                        "1/pdata/1/1r", "1/pdata/1/peaklist.xml"};
    const std::string text = suite::fuzz::Text(data, size);
    size_t at = 0;
    for (const char* name : names) {
        size_t cut = text.find("\n@@\n", at);
        if (cut == std::string::npos)
            cut = text.size();
        fs::WriteFile(root + "/" + name, text.substr(at, cut - at));
        if (cut == text.size())
            break;
        at = cut + 4;
    }
    try {
        CPELTPtr<IFilter> filter = CReadYombaAnalysisFilter::Create(
            root + "/1", definition, CYombaSpectrumFactory::Create(definition), "");
        CPELTPtr<IAnalysis> analysis(filter->Filter(nullptr));
        if (analysis)
            for (uint32_t i = 0; i < analysis->GetSize(); ++i) {
                const CPELTPtr<ISpectrum>& spectrum = analysis->GetItem(i);
                if (spectrum && spectrum->GetPeakList())
                    (void)spectrum->GetPeakList()->GetSize();
            }
    } catch (platform::framework::CException* e) {
        e->Delete();
    }
    return 0;
}
