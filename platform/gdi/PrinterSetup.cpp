/*
 * Turns printer modes and printer names into byte blocks and back, and opens a printer context
 * from such blocks. The encoders write numbers at fixed offsets into a buffer filled with zeros;
 * the parsers check the lengths or offsets a block states before they read through Reader, whose
 * bounds checks give 0 or an empty text past the end. A parser fills its output argument after the
 * last check, so a refused block leaves the caller's structure as it was.
 */
#include "platform/gdi/PrinterSetup.h"

#include "platform/gdi/DC.h"

#include <cstring>

namespace platform::gdi {

namespace {

// Low byte first. The caller must make sure that at + 1 lies inside the buffer, as nothing is
// checked here.
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}
// Copies at most room - 1 bytes and relies on the zero-filled buffer for the terminator: a name of
// 40 bytes in a room of 32 keeps 31.
void PutText(std::vector<uint8_t>& b, size_t at, const std::string& s, size_t room) {
    size_t n = std::min(s.size(), room - 1);
    std::memcpy(b.data() + at, s.data(), n);
}

// Reads beyond size yield 0 instead of failing, which lets a short fixed part be parsed by the
// same code: with size 52, U16(50) still reads and U16(52) returns 0.
struct Reader {
    const uint8_t* data;
    size_t size; // the readable fixed part
    uint16_t U16(size_t at) const {
        return at + 2 <= size ? static_cast<uint16_t>(data[at] | (data[at + 1] << 8)) : 0;
    }
    int16_t I16(size_t at) const { return static_cast<int16_t>(U16(at)); }
    uint32_t U32(size_t at) const {
        if (at + 4 > size)
            return 0;
        return static_cast<uint32_t>(data[at]) | (static_cast<uint32_t>(data[at + 1]) << 8) |
               (static_cast<uint32_t>(data[at + 2]) << 16) |
               (static_cast<uint32_t>(data[at + 3]) << 24);
    }
    std::string Text(size_t at, size_t room) const {
        if (at >= size)
            return {};
        // Clipped to the readable part, so a text without a NUL ends there or at its room.
        room = std::min(room, size - at);
        size_t n = 0;
        while (n < room && data[at + n] != 0)
            ++n;
        return std::string(reinterpret_cast<const char*>(data + at), n);
    }
};

bool Fail(std::string* error, const char* why) {
    if (error)
        *error = why;
    return false;
}

} // namespace

std::vector<uint8_t> EncodeDevMode(const DEVMODE& m) {
    // The zeros also serve as the reserved tail and the padding after the texts.
    std::vector<uint8_t> b(kDevModeSize + m.driverExtra.size(), 0);
    PutText(b, 0, m.dmDeviceName, 32);
    Put16(b, 32, m.dmSpecVersion);
    Put16(b, 34, m.dmDriverVersion);
    // The full size is written whatever m.dmSize says, so a mode parsed from a shorter block grows
    // to 156 bytes here.
    Put16(b, 36, kDevModeSize);
    Put16(b, 38, static_cast<uint16_t>(m.driverExtra.size()));
    Put32(b, 40, m.dmFields);
    const int16_t shorts[] = {m.dmOrientation, m.dmPaperSize, m.dmPaperLength,   m.dmPaperWidth,
                              m.dmScale,       m.dmCopies,    m.dmDefaultSource, m.dmPrintQuality,
                              m.dmColor,       m.dmDuplex,    m.dmYResolution,   m.dmTTOption,
                              m.dmCollate};
    // Thirteen values from offset 44; the last one lands at 44 + 24 = 68, right before the form
    // name at 70.
    for (size_t i = 0; i < std::size(shorts); ++i)
        Put16(b, 44 + 2 * i, static_cast<uint16_t>(shorts[i]));
    PutText(b, 70, m.dmFormName, 32);
    Put16(b, 102, m.dmLogPixels);
    Put32(b, 104, m.dmBitsPerPel);
    Put32(b, 108, m.dmPelsWidth);
    Put32(b, 112, m.dmPelsHeight);
    Put32(b, 116, m.dmDisplayFlags);
    Put32(b, 120, m.dmDisplayFrequency);
    std::copy(m.driverExtra.begin(), m.driverExtra.end(), b.begin() + kDevModeSize);
    return b;
}

bool ParseDevMode(const uint8_t* data, size_t size, DEVMODE& m, std::string* error) {
    // 40 bytes reach just past the two length fields at 36 and 38, so both are real values and not
    // Reader's zeros.
    if (!data || size < 40)
        return Fail(error, "the printer mode block is too short");
    Reader head{data, size};
    uint16_t fixed = head.U16(36), extra = head.U16(38);
    if (fixed < 52)
        return Fail(error, "the printer mode's fixed part is too short");
    if (static_cast<size_t>(fixed) + extra > size)
        return Fail(error, "the printer mode block is shorter than it says");
    // Limited to the fixed part, so that driver bytes are not taken for fields: with fixed 52 and
    // extra 10, dmScale at offset 52 reads 0.
    Reader r{data, fixed};
    DEVMODE out;
    out.dmDeviceName = r.Text(0, 32);
    out.dmSpecVersion = r.U16(32);
    out.dmDriverVersion = r.U16(34);
    out.dmSize = fixed;
    out.dmFields = r.U32(40);
    out.dmOrientation = r.I16(44);
    out.dmPaperSize = r.I16(46);
    out.dmPaperLength = r.I16(48);
    out.dmPaperWidth = r.I16(50);
    out.dmScale = r.I16(52);
    out.dmCopies = r.I16(54);
    out.dmDefaultSource = r.I16(56);
    out.dmPrintQuality = r.I16(58);
    out.dmColor = r.I16(60);
    out.dmDuplex = r.I16(62);
    out.dmYResolution = r.I16(64);
    out.dmTTOption = r.I16(66);
    out.dmCollate = r.I16(68);
    out.dmFormName = r.Text(70, 32);
    out.dmLogPixels = r.U16(102);
    out.dmBitsPerPel = r.U32(104);
    out.dmPelsWidth = r.U32(108);
    out.dmPelsHeight = r.U32(112);
    out.dmDisplayFlags = r.U32(116);
    out.dmDisplayFrequency = r.U32(120);
    out.driverExtra.assign(data + fixed, data + fixed + extra);
    m = std::move(out);
    return true;
}

std::vector<uint8_t> EncodeDevNames(const DEVNAMES& n) {
    std::vector<uint8_t> b(8, 0);
    // Returns where the text starts. The strings "A", "B" and "C" get offsets 8, 10 and 12; an
    // empty string still takes one NUL and has an offset of its own.
    auto add = [&](const std::string& s) {
        size_t at = b.size();
        b.insert(b.end(), s.begin(), s.end());
        b.push_back(0);
        return static_cast<uint16_t>(at);
    };
    uint16_t driver = add(n.driver), device = add(n.device), output = add(n.output);
    Put16(b, 0, driver);
    Put16(b, 2, device);
    Put16(b, 4, output);
    Put16(b, 6, n.wDefault);
    return b;
}

bool ParseDevNames(const uint8_t* data, size_t size, DEVNAMES& n, std::string* error) {
    if (!data || size < 8)
        return Fail(error, "the printer names block is too short");
    Reader r{data, size};
    std::string texts[3];
    for (int i = 0; i < 3; ++i) {
        size_t at = r.U16(static_cast<size_t>(2 * i));
        // Below 8 the offset would point into the header; the upper bound also keeps size - at
        // below from wrapping around.
        if (at < 8 || at >= size)
            return Fail(error, "a printer name lies outside the block");
        if (!std::memchr(data + at, 0, size - at))
            return Fail(error, "a printer name is not terminated");
        texts[i] = r.Text(at, size - at);
    }
    n.driver = texts[0];
    n.device = texts[1];
    n.output = texts[2];
    n.wDefault = r.U16(6);
    return true;
}

BOOL CreatePrinterDC(CDC& dc, const std::vector<uint8_t>& devNames,
                     const std::vector<uint8_t>& devMode) {
    DEVNAMES names;
    DEVMODE mode;
    if (!ParseDevNames(devNames.data(), devNames.size(), names))
        return FALSE;
    // An empty mode is allowed and reaches CreateDC as null. The parsed mode serves just as a
    // check, since the raw block is what is passed on.
    if (!devMode.empty() && !ParseDevMode(devMode.data(), devMode.size(), mode))
        return FALSE;
    return dc.CreateDC(names.driver, names.device, names.output,
                       devMode.empty() ? nullptr : &devMode);
}

} // namespace platform::gdi
