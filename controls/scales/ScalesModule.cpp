// The library's entry points: class objects, unloading, self-registration.
#include <dlfcn.h>

#include "controls/scales/ScaleObjects.h"
#include "platform/com/Activation.h"

using namespace platform::com;

namespace {
// The path of this library, as the registry names it.
std::string OwnPath() {
    Dl_info info{};
    static const int anchor = 0;
    // dladdr finds the library that contains the given address, so an object defined here serves
    // as anchor; a failed lookup yields an empty path.
    if (dladdr(&anchor, &info) && info.dli_fname)
        return info.dli_fname;
    return {};
}
} // namespace

#define SCALES_EXPORT extern "C" __attribute__((visibility("default")))

SCALES_EXPORT HRESULT DllGetClassObject(const CLSID& clsid, const IID& iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (!(clsid == scales::CLSID_ZKPHorizontalScale) &&
        !(clsid == scales::CLSID_ZKPVerticalScale) && !(clsid == scales::CLSID_HScalePropPage) &&
        !(clsid == scales::CLSID_VScalePropPage))
        return CLASS_E_CLASSNOTAVAILABLE;
    // clsid is captured by value because the factory can outlive this call and the caller's
    // reference. The class is fixed here; the interface is chosen anew for each object made.
    auto factory = MakeObject<FunctionClassFactory>([clsid](REFIID wanted, void** made) {
        return scales::CreateScaleObject(clsid, wanted, made);
    });
    return factory->QueryInterface(iid, object);
}

// S_FALSE tells the host to keep the library loaded while the module lock count is not zero.
SCALES_EXPORT HRESULT DllCanUnloadNow() {
    return ModuleLockCount() == 0 ? S_OK : S_FALSE;
}

SCALES_EXPORT HRESULT DllRegisterServer() {
    return scales::RegisterScales(OwnPath());
}

SCALES_EXPORT HRESULT DllUnregisterServer() {
    return scales::UnregisterScales();
}
