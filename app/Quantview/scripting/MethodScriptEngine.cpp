#include "app/Quantview/scripting/MethodScriptEngine.h"

#include "app/Quantview/frame/MainFrm.h"
#include "app/Quantview/scripting/ScriptFrame.h"

#include "interfaces/PeakoraAutomation.h"
#include "platform/com/Activation.h"
#include "platform/ui/Application.h"

namespace VEXA::PEAKORA {

namespace com = platform::com;

void AddMethodScriptExtensions(platform::basic::Engine& engine, com::IDispatch* analysisObject) {
    engine.AddExtension(std::string(), analysisObject);
    engine.AddTypeLibraryExtension(CScriptFrame::TypeLibraryExtension());
}

com::ComPtr<CSIApplication> MethodScriptApplication() {
    if (CSIApplication::ms_pcSIApplication)
        return com::ComPtr<CSIApplication>(CSIApplication::ms_pcSIApplication);
    // In the program before it serves its classes (a script run while the file named on
    // the command line opens), asking the object layer would start a second program: the
    // object is made here. Once the class is served, the layer finds it in this process.
    if (dynamic_cast<CMainFrame*>(platform::ui::AfxGetMainWnd()) &&
        !CAutomationModule::Instance().IsServing(Peakora::CLSID_Application)) {
        com::ComPtr<CSIApplication> made;
        return com::SUCCEEDED(CSIApplication::CreateInstance(made)) ? made : nullptr;
    }
    com::ComPtr<com::IDispatch> made;
    if (com::FAILED(com::CoCreateInstance(Peakora::CLSID_Application, nullptr, com::CLSCTX_ALL,
                                          Peakora::IID_ISIApplication, made.PutVoid())))
        return nullptr;
    return com::ComPtr<CSIApplication>(CSIApplication::ms_pcSIApplication);
}

std::string RemoveAll(std::string text, const std::string& what) {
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
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out += '\r';
        out += text[i];
    }
    return out;
}

} // namespace VEXA::PEAKORA
