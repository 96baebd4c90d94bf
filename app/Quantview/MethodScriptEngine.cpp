#include "app/Quantview/MethodScriptEngine.h"

#include "interfaces/PeakoraAutomation.h"
#include "platform/com/Types.h"
#include "platform/crt/Format.h"

#include <utility>
#include <vector>

namespace VEXA::PEAKORA {

std::string TypeLibraryExtensionText() {
    return platform::crt::Format(
        "%s#%d.%d#0", platform::com::GuidToString(Peakora::LIBID_Peakora).c_str(),
        int{Peakora::kLibraryMajorVersion}, int{Peakora::kLibraryMinorVersion});
}

void AddTypeLibraryExtension(platform::basic::Engine& engine) {
    std::vector<std::pair<std::string, int32_t>> constants;
    for (const Peakora::EnumDescription& e : Peakora::Enumerations())
        for (const Peakora::EnumValue& v : e.values)
            constants.emplace_back(v.name, v.value);
    engine.AddConstants(constants);
}

void AddMethodScriptExtensions(platform::basic::Engine& engine,
                               platform::com::IDispatch* analysisObject) {
    engine.AddExtension(std::string(), analysisObject);
    AddTypeLibraryExtension(engine);
}

std::string RemoveAll(std::string text, const std::string& what) {
    if (what.empty())
        return text;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at))
        text.erase(at, what.size());
    return text;
}

} // namespace VEXA::PEAKORA
