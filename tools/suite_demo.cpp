// The demo job run by scripts/run until the main program exists: it exercises the
// most complete path built so far and prints what it did.

#include "foundation/KivGeneric/KivException.h"
#include "platform/crt/Format.h"
#include "toolbox/numerics/QUORVersion.h"

#include <cstdio>

int main() {
    using platform::crt::Format;
    std::fputs(Format("Peakora suite toolbox %s (build %s)\n", VEXA::QUOR::QUORVersionString,
                      VEXA::QUOR::QUORMasterbuildString)
                   .c_str(),
               stdout);
    std::fputs(Format("%#.16g\n", 1e-5).c_str(), stdout);
    return 0;
}
