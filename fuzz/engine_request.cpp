// The printer arguments of the report engine's Print and Preview as a client sends them:
// two byte arrays (DEVMODE, DEVNAMES) with any lower bound, or other kinds of value. The
// first input byte chooses the kinds and the bound, the next two the length of the first
// block; the rest is the blocks. Every argument is taken or refused with a text.
#include "fuzz/FuzzSupport.h"
#include "platform/com/Variant.h"
#include "reporting/Renderwell/RenderwellServer.h"

#include <cstring>

namespace {

using namespace platform::com;

// A byte array of the bytes (or, by the kind, a value of another type or none).
void MakeArgument(VARIANT& v, uint8_t kind, int32_t lower, const uint8_t* bytes, size_t count) {
    VariantInit(&v);
    switch (kind % 4) {
    case 0: {
        SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, lower, static_cast<uint32_t>(count));
        if (!array)
            return;
        void* data = nullptr;
        if (count && SUCCEEDED(SafeArrayAccessData(array, &data))) {
            std::memcpy(data, bytes, count);
            SafeArrayUnaccessData(array);
        }
        v.vt = VT_ARRAY | VT_UI1;
        v.parray = array;
        break;
    }
    case 1:
        break; // VT_EMPTY
    case 2:
        v.vt = VT_I4;
        v.lVal = static_cast<int32_t>(count);
        break;
    default: {
        SAFEARRAY* array = SafeArrayCreateVector(VT_I4, lower, static_cast<uint32_t>(count / 4));
        v.vt = VT_ARRAY | VT_I4;
        v.parray = array;
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3)
        return 0;
    const uint8_t kinds = data[0];
    const size_t first = std::min<size_t>(size - 3, static_cast<size_t>(data[1]) |
                                                        static_cast<size_t>(data[2]) << 8);
    const int32_t lower = static_cast<int8_t>(kinds) >> 4;
    VARIANT mode, names;
    MakeArgument(mode, kinds, lower, data + 3, first);
    MakeArgument(names, kinds >> 2, -lower, data + 3 + first, size - 3 - first);
    VEXA::RENDERWELL::PrinterBlocks blocks;
    std::string error;
    if (!VEXA::RENDERWELL::ReadPrinterBlocks(mode, names, blocks, error))
        suite::fuzz::Require(!error.empty(), "a refused argument is said why");
    VariantClear(&mode);
    VariantClear(&names);
    return 0;
}
