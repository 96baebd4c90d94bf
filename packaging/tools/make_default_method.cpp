// make-default-method <file> <reference mass list>: writes the processing method that
// ships as the default of mass spectra: the method's own defaults, with the recalibration
// against the named reference mass list (which ships beside it), so that a calibration on
// a fresh installation has its calibrants.
#include "analysis/QVMethodParams/MethodParamConstants.h"
#include "analysis/QVMethodParams/ProcessingMethod/MethodFile.h"
#include "analysis/QVMethodParams/ProcessingMethod/ProcessingMethod.h"
#include "platform/fs/FileSystem.h"

#include <iostream>
#include <string>

int main(int argc, char** argv) {
    using namespace VEXA::PEAKORA;
    if (argc != 3) {
        std::cerr << "usage: make-default-method <file> <reference mass list>\n";
        return 2;
    }
    CPELTPtr<IMethod> method = CProcessingMethod::Create(eMethodTypeMS);
    std::string xml = method->GetXML();
    const std::string& tag = VEXA::PKMETHODPARAMS::MethodParamConstants::s_sCalibrationListName;
    const std::string element = "<" + tag + ">" + argv[2] + "</" + tag + ">";
    bool named = false;
    for (const std::string& empty :
         {"<" + tag + "/>", "<" + tag + " />", "<" + tag + "></" + tag + ">"})
        if (const size_t at = xml.find(empty); at != std::string::npos) {
            xml.replace(at, empty.size(), element);
            named = true;
            break;
        }
    if (!named) {
        std::cerr << "make-default-method: the method has no " << tag << '\n';
        return 1;
    }
    method->SetXML(xml);
    method->SetFilePath(platform::fs::ToSystem(argv[1]));
    CWriteMethod::ToFileAsXML(method);
    if (!platform::fs::IsFile(argv[1])) {
        std::cerr << "make-default-method: cannot write " << argv[1] << '\n';
        return 1;
    }
    return 0;
}
