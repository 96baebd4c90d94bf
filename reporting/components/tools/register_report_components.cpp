// The installation step of the report components: registers the library's classes
// through its own entry point and lists it as the component server "Peakora" of the
// report programs (or, with --remove, undoes both).
//
//   register_report_components [--remove] [library]
//
// The registry is the one KORVANE_REGISTRY_DIR names, as for every program of the suite.
#include "reporting/components/QVReportComponents.h"

#include "platform/com/Types.h"
#include "platform/registry/Registry.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace reg = platform::registry;
using platform::com::HRESULT;

namespace {

constexpr const char* kServersKey = "SOFTWARE\\Korvane Lumetrik\\Reporting\\ComponentDLLs";
using VEXA::PKREPORT::kServerProgId;
constexpr const char* kDisplayName = VEXA::PKREPORT::kServerDisplayName;

int ListServer(bool remove) {
    reg::HKEY key = nullptr;
    int32_t rc = reg::CreateKey(reg::HKEY_LOCAL_MACHINE, kServersKey, nullptr,
                                reg::REG_OPTION_NON_VOLATILE, reg::KEY_ALL_ACCESS, &key, nullptr);
    if (rc != reg::kErrorSuccess) {
        std::fprintf(stderr, "register_report_components: cannot open %s (%d)\n", kServersKey, rc);
        return 1;
    }
    if (remove) {
        rc = reg::DeleteValue(key, kServerProgId);
        if (rc == reg::kErrorFileNotFound)
            rc = reg::kErrorSuccess;
    } else {
        rc = reg::SetValue(key, kServerProgId, reg::REG_SZ,
                           reinterpret_cast<const uint8_t*>(kDisplayName),
                           static_cast<uint32_t>(std::strlen(kDisplayName) + 1));
    }
    reg::CloseKey(key);
    if (rc != reg::kErrorSuccess) {
        std::fprintf(stderr, "register_report_components: cannot write the server entry (%d)\n",
                     rc);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    bool remove = false;
    std::string library = PK_REPORT_COMPONENTS;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--remove") == 0)
            remove = true;
        else
            library = argv[i];
    }
    void* module = dlopen(library.c_str(), RTLD_NOW);
    if (!module) {
        std::fprintf(stderr, "register_report_components: %s\n", dlerror());
        return 1;
    }
    auto entry = reinterpret_cast<HRESULT (*)()>(
        dlsym(module, remove ? "DllUnregisterServer" : "DllRegisterServer"));
    if (!entry) {
        std::fprintf(stderr, "register_report_components: %s has no registration entry point\n",
                     library.c_str());
        return 1;
    }
    const HRESULT hr = entry();
    if (platform::com::FAILED(hr)) {
        std::fprintf(stderr, "register_report_components: registration failed (%08X)\n",
                     static_cast<unsigned>(hr));
        return 1;
    }
    return ListServer(remove);
}
