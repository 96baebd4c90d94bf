#pragma once
// What the tests of the program's windows set up before they make one: the sample's
// acquisition-parameter definition registered where the reader looks for it, and the scale
// controls' library registered in a class store of the test's own, so that the views make
// their scales by class identifier as the program does.

#include "app/support/RegistryIO.h"
#include "foundation/KivWinGeneric/Registry.h"
#include "platform/com/Activation.h"
#include "platform/fs/FileSystem.h"
#include "tools/SampleDefinition.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <memory>
#include <string>

namespace suite::frames {

// Writes the definition as "definition.xml" into the folder and registers that file as the
// definition the reader uses.
inline ::testing::AssertionResult
RegisterDefinition(const std::string& folder,
                   const std::string& text = suite::tools::SampleParameterDefinition()) {
    const std::string path = folder + "/definition.xml";
    if (!platform::fs::WriteFile(path, text))
        return ::testing::AssertionFailure() << "cannot write " << path;
    using VEXA::KIV::WINGENERIC::CRegistryHelper;
    CRegistryHelper::SetStringValue(
        CRegistryHelper::eLocalMachine, VEXA::PEAKORA::SUBKEY_VARTABDEFFILES,
        VEXA::PEAKORA::ENTRY_YOMBAVARTABDEFFILE, platform::fs::ToSystem(path));
    return ::testing::AssertionSuccess();
}

// The scale controls' library, loaded and registered in a fresh class store; Release (or
// the destructor) unloads it and gives the former store back, after the windows that use
// the controls are gone.
class ScaleControls {
public:
    ScaleControls() = default;
    ScaleControls(const ScaleControls&) = delete;
    ScaleControls& operator=(const ScaleControls&) = delete;
    ~ScaleControls() { Release(); }

    ::testing::AssertionResult Register() {
        Release();
        m_previous = platform::com::SetClassStore(nullptr);
        m_storeTaken = true;
        m_library = dlopen(SCALES_LIBRARY, RTLD_NOW);
        if (!m_library)
            return ::testing::AssertionFailure() << dlerror();
        auto reg =
            reinterpret_cast<platform::com::HRESULT (*)()>(dlsym(m_library, "DllRegisterServer"));
        if (!reg)
            return ::testing::AssertionFailure() << "the library has no DllRegisterServer";
        if (reg() != platform::com::S_OK)
            return ::testing::AssertionFailure() << "DllRegisterServer failed";
        return ::testing::AssertionSuccess();
    }
    void Release() {
        if (m_library)
            dlclose(m_library);
        m_library = nullptr;
        if (m_storeTaken)
            platform::com::SetClassStore(m_previous);
        m_storeTaken = false;
        m_previous.reset();
    }

private:
    void* m_library = nullptr;
    bool m_storeTaken = false;
    std::shared_ptr<platform::com::IClassStore> m_previous;
};

} // namespace suite::frames
