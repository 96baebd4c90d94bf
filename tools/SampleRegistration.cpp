#include "tools/SampleRegistration.h"

#include "app/support/RegistryIO.h"
#include "foundation/KivWinGeneric/Registry.h"
#include "platform/fs/FileSystem.h"
#include "tools/SampleDefinition.h"

namespace suite::tools {

bool UseSampleParameterDefinition(const std::string& path) {
    using VEXA::KIV::WINGENERIC::CRegistryHelper;
    if (!WriteSampleParameterDefinition(path))
        return false;
    // Named once: a write of the same name again would commit and flush the hive at every
    // start of the road program.
    const std::string name = platform::fs::ToSystem(path);
    if (CRegistryHelper::GetStringValue(
            CRegistryHelper::eLocalMachine, VEXA::PEAKORA::SUBKEY_VARTABDEFFILES,
            VEXA::PEAKORA::ENTRY_YOMBAVARTABDEFFILE, std::string(), false) != name)
        CRegistryHelper::SetStringValue(CRegistryHelper::eLocalMachine,
                                        VEXA::PEAKORA::SUBKEY_VARTABDEFFILES,
                                        VEXA::PEAKORA::ENTRY_YOMBAVARTABDEFFILE, name);
    return true;
}

} // namespace suite::tools
