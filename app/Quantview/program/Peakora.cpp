// The main program. The axis-scale controls the spectrum windows make by class
// identifier come from the control library in the library folder beside the program's
// bin folder; it registers itself with the object layer on every start, as an ordinary
// start rewrites the program's own registration.
#include "app/Quantview/program/QuantviewStartup.h"

#include "foundation/KivWinGeneric/Installation.h"
#include "platform/com/Activation.h"
#include "platform/ui/Application.h"

#include <dlfcn.h>

#include <cstdio>

namespace {

void RegisterScaleControls() {
    const std::string path = VEXA::KIV::WINGENERIC::CInstallation::Library("libScales.so");
    void* library = dlopen(path.c_str(), RTLD_NOW);
    if (!library) {
        std::fprintf(stderr, "Peakora: the scale controls are missing: %s\n", dlerror());
        return;
    }
    auto reg = reinterpret_cast<platform::com::HRESULT (*)()>(dlsym(library, "DllRegisterServer"));
    if (!reg || reg() != platform::com::S_OK)
        std::fprintf(stderr, "Peakora: the scale controls could not be registered\n");
}
} // namespace

int main(int argc, char** argv) {
    // The application object makes windows of its own (colours, settings): the toolkit
    // comes first.
    platform::ui::InitUi(argc, argv);
    VEXA::PEAKORA::CPeakoraApp theApp;
    theApp.m_pszAppName = "Peakora";
    RegisterScaleControls();
    return platform::ui::AfxWinMain(argc, argv);
}
