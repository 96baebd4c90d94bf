// The XML peak list reader ("PEAKLIST.XML") over a file of the input's bytes.
#include "dataaccess/SORVGeneric/SORVException.h"
#include "dataaccess/SORVXML/XMLPeakList.h"
#include "fuzz/FuzzSupport.h"
#include "platform/fs/FileSystem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = suite::fuzz::Scratch() + "/peaklist.xml";
    // The reader takes a file name, so the input goes through one scratch file that each run
    // overwrites.
    if (!platform::fs::WriteFile(path, suite::fuzz::Text(data, size)))
        return 0;
    try {
        VEXA::SORV::CXMLPeakList list(VEXA::SORV::eXML_READ);
        list.SetFileName(path);
        // Starts at zero because the count is compared with the peaks read further down.
        int count = 0, shots = 0;
        std::string text;
        list.GetNumberOfPeaks(count);
        list.GetDateTime(text);
        list.GetCreator(text);
        list.GetNumberOfSummedSpectra(shots);
        std::vector<VEXA::SORV::CAttribMap<double>> peaks;
        list.GetAllPeaks(peaks);
        // Reached only when no call above threw; a list refused with an exception is a valid
        // outcome and is not compared.
        suite::fuzz::Require(peaks.size() == static_cast<size_t>(count),
                             "every peak counted is read");
    } catch (const VEXA::SORV::CSORVBaseException&) {
    }
    return 0;
}
