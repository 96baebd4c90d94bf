/*
 * Helpers for running method scripts: they equip an engine with the analysis object and the type
 * library, obtain the application object, and tidy text.
 */
#include "app/Quantview/MethodScriptEngine.h"

#include "app/Quantview/ScriptFrame.h"

#include "interfaces/PeakoraAutomation.h"
#include "platform/com/Activation.h"

namespace VEXA::PEAKORA {

namespace com = platform::com;

void AddMethodScriptExtensions(platform::basic::Engine& engine, com::IDispatch* analysisObject) {
    engine.AddExtension(std::string(), analysisObject);
    engine.AddTypeLibraryExtension(CScriptFrame::TypeLibraryExtension());
}

com::ComPtr<CSIApplication> MethodScriptApplication() {
    com::ComPtr<com::IDispatch> made;
    // An existing application object is reused; otherwise one is created, and made holds it until
    // the returned pointer has been built from the static. The result is null when creation fails.
    if (!CSIApplication::ms_pcSIApplication &&
        com::FAILED(com::CoCreateInstance(Peakora::CLSID_Application, nullptr, com::CLSCTX_ALL,
                                          Peakora::IID_ISIApplication, made.PutVoid())))
        return nullptr;
    return com::ComPtr<CSIApplication>(CSIApplication::ms_pcSIApplication);
}

std::string RemoveAll(std::string text, const std::string& what) {
    // An empty search text matches at every position without shortening anything, so the loop
    // would never end.
    if (what.empty())
        return text;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at))
        text.erase(at, what.size());
    return text;
}

std::string WithCrLf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        // Looks back at the input, not the output, so existing pairs stay single: "a\nb\r\n"
        // becomes "a\r\nb\r\n".
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out += '\r';
        out += text[i];
    }
    return out;
}

} // namespace VEXA::PEAKORA
