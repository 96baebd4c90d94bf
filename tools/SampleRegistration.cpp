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
    CRegistryHelper::SetStringValue(CRegistryHelper::eLocalMachine, VEXA::PEAKORA::SUBKEY_VARTABDEFFILES,
                                    VEXA::PEAKORA::ENTRY_YOMBAVARTABDEFFILE, platform::fs::ToSystem(path));
    return true;
}

} // namespace suite::tools
