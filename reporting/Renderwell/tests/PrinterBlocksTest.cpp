// The printer blocks a client sends with Print and Preview: only one-dimensional byte
// arrays, read within their bounds, and parsed with the drawing layer's length checks.
#include "reporting/Renderwell/RenderwellServer.h"
#include "reporting/Renderwell/RenderwellView.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace VEXA::RENDERWELL;
using namespace platform::com;

namespace {

// Builds a one-dimensional array whose element count is the length of `bytes`. Only a VT_UI1 array
// gets the contents; for another type just the count matters, so VT_I4 with {1, 2} makes two
// integers that this helper leaves unfilled.
Variant Array(VARTYPE type, int32_t lower, const std::vector<uint8_t>& bytes) {
    Variant v;
    v.vt = VT_ARRAY | type;
    SAFEARRAYBOUND bound{static_cast<uint32_t>(bytes.size()), lower};
    v.parray = SafeArrayCreate(type, 1, &bound);
    void* data = nullptr;
    SafeArrayAccessData(v.parray, &data);
    if (type == VT_UI1 && !bytes.empty())
        std::memcpy(data, bytes.data(), bytes.size());
    SafeArrayUnaccessData(v.parray);
    return v;
}

} // namespace

TEST(PrinterBlocks, OnlyOneDimensionalByteArraysAreCopied) {
    const std::vector<uint8_t> bytes{1, 2, 3};
    Variant byValue = Array(VT_UI1, 5, bytes); // bounds 5..7
    Variant inner = Array(VT_UI1, 0, bytes);
    Variant byRef;
    byRef.vt = VT_BYREF | VT_ARRAY | VT_UI1;
    // Points into byValue rather than at a copy, so byValue has to outlive byRef, and both must
    // give the same three bytes.
    byRef.pparray = &byValue.parray;
    Variant viaVariant;
    viaVariant.vt = VT_BYREF | VT_VARIANT;
    viaVariant.pvarVal = &inner;
    Variant twoDim;
    twoDim.vt = VT_ARRAY | VT_UI1;
    SAFEARRAYBOUND b[2] = {{2, 0}, {2, 0}};
    twoDim.parray = SafeArrayCreate(VT_UI1, 2, b);
    const Variant nothing, empty = Array(VT_UI1, 0, {}), integers = Array(VT_I4, 0, {1, 2}),
                           text("DEVMODE");
    struct {
        const char* what;
        const VARIANT* value;
        bool accepted;
        std::vector<uint8_t> copied;
    } cases[] = {
        {"nothing", &nothing, true, {}},
        {"a lower bound of 5", &byValue, true, bytes},
        {"a reference to the array", &byRef, true, bytes},
        {"a reference to a variant", &viaVariant, true, bytes},
        {"an empty array", &empty, true, {}},
        {"an array of integers", &integers, false, {}},
        {"two dimensions", &twoDim, false, {}},
        {"a text", &text, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The leftover 9 shows that the output is replaced and not appended to: an empty array and
        // a refused value both have to leave `out` empty.
        std::vector<uint8_t> out{9};
        std::string error;
        EXPECT_EQ(CopyByteArray(*c.value, out, error), c.accepted);
        EXPECT_EQ(out, c.copied);
        EXPECT_EQ(error, c.accepted ? ""
                                    : "The printer description is not a one-dimensional byte "
                                      "array.");
    }
}

TEST(PrinterBlocks, BlocksShorterThanTheyClaimAreRefusedAndWholeOnesMakeTheSetupFile) {
    using namespace platform::gdi;
    DEVMODE mode;
    mode.dmOrientation = DMORIENT_LANDSCAPE;
    // Four bytes behind the fixed part, so cutting one byte off the end of the encoded block
    // damages the driver's bytes and not the fixed part.
    mode.driverExtra = {7, 7, 7, 7};
    DEVNAMES names{"PDF", "PDF", "/tmp/out.pdf", 0};
    const std::vector<uint8_t> m = EncodeDevMode(mode), n = EncodeDevNames(names);
    // Takes its vector by value, so m and n stay whole for the other cases.
    auto cut = [](std::vector<uint8_t> v, size_t size) {
        v.resize(size);
        return v;
    };
    struct {
        const char* what;
        std::vector<uint8_t> mode, names;
        const char* refusal; // the start of the text, null when accepted
    } cases[] = {
        {"both whole", m, n, nullptr},
        {"the driver's bytes cut", cut(m, m.size() - 1), n, "The printer description (DEVMODE)"},
        {"the fixed part cut", cut(m, 50), n, "The printer description (DEVMODE)"},
        {"the names cut inside a text", m, cut(n, n.size() - 3),
         "The printer description (DEVNAMES)"},
        {"the names' offsets cut", m, cut(n, 5), "The printer description (DEVNAMES)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PrinterBlocks blocks;
        std::string error;
        const bool ok =
            ReadPrinterBlocks(Array(VT_UI1, 0, c.mode), Array(VT_UI1, 0, c.names), blocks, error);
        EXPECT_EQ(ok, c.refusal == nullptr);
        if (c.refusal) {
            // rfind with position 0 can match only at the very start, so a result of 0 means that
            // the error begins with the expected text.
            EXPECT_EQ(error.rfind(c.refusal, 0), 0u) << error;
            continue;
        }
        EXPECT_EQ(blocks.mode.dmOrientation, DMORIENT_LANDSCAPE);
        EXPECT_EQ(blocks.names.output, "/tmp/out.pdf");
        // The kit's setup file: -1, "B0g8", 0, 1, 1, then each block after its length.
        const std::string file = PrinterSetupFileBytes(blocks);
        // The five leading fields take 4 bytes each, 20 together. The names' length stands at 20
        // and the names at 24; the mode's length follows at 24 + n.size() and its bytes at 28 +
        // n.size(). Hence 28 bytes besides the two blocks, with the names before the mode.
        ASSERT_EQ(file.size(), 28 + n.size() + m.size());
        int32_t head[3];
        // Copied with memcpy because the string's bytes need not be aligned for an int32_t; the
        // value is read in the machine's own byte order.
        std::memcpy(head, file.data(), 4);
        EXPECT_EQ(head[0], -1);
        EXPECT_EQ(file.substr(4, 4), "B0g8");
        std::memcpy(&head[1], file.data() + 20, 4);
        std::memcpy(&head[2], file.data() + 24 + n.size(), 4);
        EXPECT_EQ(head[1], static_cast<int32_t>(n.size()));
        EXPECT_EQ(head[2], static_cast<int32_t>(m.size()));
        EXPECT_EQ(file.substr(28 + n.size()), std::string(m.begin(), m.end()));
    }
}
