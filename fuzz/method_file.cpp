// The processing-method file ("Analysis.PKmethod" and the default methods) as opening
// an analysis reads it.
#include "analysis/QVMethodParams/ProcessingMethod/MethodFile.h"
#include "app/support/PKException.h"
#include "fuzz/FuzzSupport.h"
#include "platform/framework/Exception.h"
#include "platform/fs/FileSystem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = suite::fuzz::Scratch() + "/Analysis.PKmethod";
    // Without a fresh write the path could still hold the previous input, so the run ends here.
    if (!platform::fs::WriteFile(path, suite::fuzz::Text(data, size)))
        return 0;
    // Two families of exception count as a normal refusal: CPKException is caught by reference,
    // while the framework's arrive as pointers and are released with Delete.
    try {
        VEXA::PELT::CPELTPtr<VEXA::PEAKORA::IMethod> method;
        if (VEXA::PEAKORA::CReadMethod::FromFile(path, method) && method)
            (void)method->GetXML();
    } catch (const VEXA::PEAKORA::CPKException&) {
    } catch (platform::framework::CException* e) {
        e->Delete();
    }
    return 0;
}
