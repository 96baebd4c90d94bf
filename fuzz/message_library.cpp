// The error manager's message libraries ("KLMSG 1" data files) and the expansion of
// their texts with inserts.
#include "fuzz/FuzzSupport.h"
#include "services/faultkeeper/MessageLibrary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Faultkeeper::CMessageLibrary library;
    if (!library.LoadFromText(suite::fuzz::Text(data, size)))
        return 0;
    const Faultkeeper::Inserts inserts{"one", "%2", "three", "", "five"};
    for (uint32_t language : {0x0409u, 0x0407u, 0x0800u}) {
        for (uint32_t code : {0xC8200004u, 0x48200001u, 0xC830000Bu, 0u}) {
            std::string out;
            library.FormatMessage(code, language, inserts, out);
        }
    }
    return 0;
}
