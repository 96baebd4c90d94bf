#pragma once
// Printer descriptions as the byte blocks that travel between programs: the printer
// mode (DEVMODE: orientation, paper, resolution, copies, ...) and the printer names
// (DEVNAMES: driver, device and output port). The layouts are our own, chosen so that
// blocks written by the system's other programs keep their meaning: all numbers are
// little-endian, texts are NUL-terminated 8-bit strings.
//
// DEVMODE block (156 bytes of fixed part, then dmDriverExtra bytes of the driver's own):
//   0  char[32] device name          70  char[32] form name
//  32  u16 spec version             102  u16 log pixels
//  34  u16 driver version           104  u32 bits per pel
//  36  u16 dmSize (fixed part)      108  u32 pels width
//  38  u16 dmDriverExtra            112  u32 pels height
//  40  u32 dmFields (DM_ flags)     116  u32 display flags
//  44  i16 orientation (1, 2)       120  u32 display frequency
//  46  i16 paper size (DMPAPER_)    124  u32 x 8 reserved (ICM, media, dither,
//  48  i16 paper length (0.1 mm)         panning), written as 0
//  50  i16 paper width (0.1 mm)
//  52  i16 scale (percent)
//  54  i16 copies
//  56  i16 default source
//  58  i16 print quality (dpi, or a negative DMRES_ code)
//  60  i16 colour (1 mono, 2 colour)
//  62  i16 duplex
//  64  i16 y resolution (dpi)
//  66  i16 TrueType option
//  68  i16 collate
// A block shorter than its dmSize + dmDriverExtra, or whose dmSize is below 52 (the
// fields up to the paper width), is refused; fields beyond a shorter dmSize read as 0.
//
// DEVNAMES block: u16 driver offset, u16 device offset, u16 output offset, u16 default
// flag (1: the default printer), then the three strings; each offset counts bytes from
// the start of the block and must point at a NUL-terminated string inside it.

#include "platform/gdi/GdiTypes.h"

#include <string>
#include <vector>

namespace platform::gdi {

class CDC;

inline constexpr DWORD DM_ORIENTATION = 0x1, DM_PAPERSIZE = 0x2, DM_PAPERLENGTH = 0x4,
                       DM_PAPERWIDTH = 0x8, DM_SCALE = 0x10, DM_COPIES = 0x100,
                       DM_DEFAULTSOURCE = 0x200, DM_PRINTQUALITY = 0x400, DM_COLOR = 0x800,
                       DM_DUPLEX = 0x1000, DM_YRESOLUTION = 0x2000, DM_COLLATE = 0x8000;
inline constexpr int DMORIENT_PORTRAIT = 1, DMORIENT_LANDSCAPE = 2;
inline constexpr int DMPAPER_LETTER = 1, DMPAPER_LEGAL = 5, DMPAPER_A3 = 8, DMPAPER_A4 = 9,
                     DMPAPER_A5 = 11;
inline constexpr int DMRES_DRAFT = -1, DMRES_LOW = -2, DMRES_MEDIUM = -3, DMRES_HIGH = -4;
inline constexpr int DMCOLOR_MONOCHROME = 1, DMCOLOR_COLOR = 2;
inline constexpr uint16_t DN_DEFAULTPRN = 1;
inline constexpr int kDevModeSize = 156;

struct DEVMODE {
    std::string dmDeviceName; // at most 31 bytes are kept
    uint16_t dmSpecVersion = 0x0401;
    uint16_t dmDriverVersion = 0;
    uint16_t dmSize = kDevModeSize;
    DWORD dmFields = DM_ORIENTATION | DM_PAPERSIZE;
    int16_t dmOrientation = DMORIENT_PORTRAIT;
    int16_t dmPaperSize = DMPAPER_A4;
    int16_t dmPaperLength = 0;
    int16_t dmPaperWidth = 0;
    int16_t dmScale = 100;
    int16_t dmCopies = 1;
    int16_t dmDefaultSource = 0;
    int16_t dmPrintQuality = 600;
    int16_t dmColor = DMCOLOR_COLOR;
    int16_t dmDuplex = 1;
    int16_t dmYResolution = 600;
    int16_t dmTTOption = 0;
    int16_t dmCollate = 0;
    std::string dmFormName;
    uint16_t dmLogPixels = 0;
    DWORD dmBitsPerPel = 0, dmPelsWidth = 0, dmPelsHeight = 0, dmDisplayFlags = 0,
          dmDisplayFrequency = 0;
    std::vector<uint8_t> driverExtra; // dmDriverExtra is its size
};

struct DEVNAMES {
    std::string driver;
    std::string device;
    std::string output;
    uint16_t wDefault = 0;
};

std::vector<uint8_t> EncodeDevMode(const DEVMODE& mode);
// False, with the reason, for a block that does not hold a whole printer mode.
bool ParseDevMode(const uint8_t* data, size_t size, DEVMODE& mode, std::string* error = nullptr);
std::vector<uint8_t> EncodeDevNames(const DEVNAMES& names);
bool ParseDevNames(const uint8_t* data, size_t size, DEVNAMES& names, std::string* error = nullptr);

// A printer context from the two blocks (CDC::CreateDC with the names found in DEVNAMES
// and the DEVMODE); false when a block is malformed or the printer cannot be opened.
BOOL CreatePrinterDC(CDC& dc, const std::vector<uint8_t>& devNames,
                     const std::vector<uint8_t>& devMode);

} // namespace platform::gdi
