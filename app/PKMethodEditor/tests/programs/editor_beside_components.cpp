// The main program's arrangement of shared libraries for the tests: linked to the method
// editor at load time, as the main program is, it loads the report components as the object
// layer loads an in-process server and then ends. Both libraries use the method parameters,
// so the process must construct and destroy them once: a second construction of the same
// objects would free their texts twice at exit and end the process with an abort.
//
//   editor_beside_components <report components library>
//
// Exit code 0 after a clean exit; 2 when the library does not load.

#include "app/PKMethodEditor/MethodEditorEntry.h"

#include <dlfcn.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    // The editor's own symbol, so that the link keeps the library as the program's.
    if (VEXA::PKMETHODEDITOR::MethodSheetTitle("m", "a").empty())
        return 3;
    if (!dlopen(argv[1], RTLD_NOW | RTLD_LOCAL)) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    return 0;
}
