// The printer-setup blocks (DEVMODE, DEVNAMES) that clients hand to the report engine and
// that layouts keep in their page setup: a block that parses encodes to a block that
// parses to the same encoding, and the page setup takes or refuses any block without
// reading outside it.
#include "fuzz/FuzzSupport.h"
#include "platform/diagram/ODModel.h"
#include "platform/gdi/PrinterSetup.h"

#include <vector>

namespace gdi = platform::gdi;

namespace {

template <class Block, class Parse, class Encode>
void RoundTrip(const uint8_t* data, size_t size, Parse parse, Encode encode, const char* what) {
    Block block;
    if (!parse(data, size, block, nullptr))
        return;
    const std::vector<uint8_t> encoded = encode(block);
    Block again;
    suite::fuzz::Require(parse(encoded.data(), encoded.size(), again, nullptr), what);
    suite::fuzz::Require(encode(again) == encoded, what);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RoundTrip<gdi::DEVMODE>(data, size, gdi::ParseDevMode, gdi::EncodeDevMode,
                            "a printer mode survives a round trip");
    RoundTrip<gdi::DEVNAMES>(data, size, gdi::ParseDevNames, gdi::EncodeDevNames,
                             "printer names survive a round trip");
    platform::diagram::CODPageSettings settings;
    (void)settings.SetPrinterMode(std::vector<uint8_t>(data, data + size));
    return 0;
}
