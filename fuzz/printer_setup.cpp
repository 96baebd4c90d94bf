// The printer-setup blocks (DEVMODE, DEVNAMES) that clients hand to the report engine and
// that layouts keep in their page setup: a block that parses encodes to a block that
// parses to the same encoding, and the page setup takes or refuses any block without
// reading outside it.
#include "fuzz/FuzzSupport.h"
#include "platform/diagram/ODModel.h"
#include "platform/gdi/PrinterSetup.h"

#include <vector>

namespace gdi = platform::gdi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    gdi::DEVMODE mode;
    if (gdi::ParseDevMode(data, size, mode)) {
        const std::vector<uint8_t> encoded = gdi::EncodeDevMode(mode);
        gdi::DEVMODE again;
        suite::fuzz::Require(gdi::ParseDevMode(encoded.data(), encoded.size(), again),
                             "an encoded printer mode parses");
        suite::fuzz::Require(gdi::EncodeDevMode(again) == encoded,
                             "a printer mode survives a round trip");
    }
    gdi::DEVNAMES names;
    if (gdi::ParseDevNames(data, size, names)) {
        const std::vector<uint8_t> encoded = gdi::EncodeDevNames(names);
        gdi::DEVNAMES again;
        suite::fuzz::Require(gdi::ParseDevNames(encoded.data(), encoded.size(), again),
                             "encoded printer names parse");
        suite::fuzz::Require(gdi::EncodeDevNames(again) == encoded,
                             "printer names survive a round trip");
    }
    platform::diagram::CODPageSettings settings;
    (void)settings.SetPrinterMode(std::vector<uint8_t>(data, data + size));
    return 0;
}
