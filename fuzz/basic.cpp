// The Basic engine's loading of a method script or macro module: no text may crash the
// process; a text that does not load answers its load error.
#include "fuzz/FuzzSupport.h"
#include "platform/basic/Engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::basic::Engine engine;
    platform::basic::ScriptError error;
    (void)engine.LoadModule(suite::fuzz::Text(data, size), &error);
    return 0;
}
