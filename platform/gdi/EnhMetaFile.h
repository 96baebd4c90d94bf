#pragma once
// Enhanced metafiles in the public EMF format: a CMetaFileDC records what is drawn into
// it as EMF records (header with the frame in 0.01 mm and a description, objects,
// state, clipping, lines, rectangles, regions, blits, text with its escapement), is
// closed into an HENHMETAFILE, and the handle plays back onto any device context,
// stretched to a rectangle. The bytes are the file: written to and read from ".emf"
// files, carried between processes and put on the clipboard as they are. Every file
// read or handed in is checked record by record before it is used.

#include "platform/gdi/DC.h"

#include <string>
#include <vector>

namespace platform::gdi {

// Record types of the format that the layer writes or plays.
inline constexpr uint32_t EMR_HEADER = 1, EMR_POLYGON = 3, EMR_POLYLINE = 4, EMR_SETWINDOWEXTEX = 9,
                          EMR_SETWINDOWORGEX = 10, EMR_SETVIEWPORTEXTEX = 11,
                          EMR_SETVIEWPORTORGEX = 12, EMR_EOF = 14, EMR_SETPIXELV = 15,
                          EMR_SETMAPMODE = 17, EMR_SETBKMODE = 18, EMR_SETPOLYFILLMODE = 19,
                          EMR_SETROP2 = 20, EMR_SETTEXTALIGN = 22, EMR_SETTEXTCOLOR = 24,
                          EMR_SETBKCOLOR = 25, EMR_MOVETOEX = 27, EMR_EXCLUDECLIPRECT = 29,
                          EMR_INTERSECTCLIPRECT = 30, EMR_SAVEDC = 33, EMR_RESTOREDC = 34,
                          EMR_SELECTOBJECT = 37, EMR_CREATEPEN = 38, EMR_CREATEBRUSHINDIRECT = 39,
                          EMR_DELETEOBJECT = 40, EMR_RECTANGLE = 43, EMR_LINETO = 54,
                          EMR_FILLRGN = 71, EMR_PAINTRGN = 74, EMR_EXTSELECTCLIPRGN = 75,
                          EMR_BITBLT = 76, EMR_STRETCHBLT = 77, EMR_EXTCREATEFONTINDIRECTW = 82,
                          EMR_EXTTEXTOUTA = 83, EMR_EXTTEXTOUTW = 84, EMR_POLYGON16 = 86,
                          EMR_POLYLINE16 = 87;
inline constexpr uint32_t ENHMETA_SIGNATURE = 0x464D4520; // " EMF"
inline constexpr uint32_t ENHMETA_STOCK_OBJECT = 0x80000000;

struct ENHMETAHEADER {
    uint32_t iType = EMR_HEADER;
    uint32_t nSize = 0;
    CRect rclBounds; // device units of the reference, right and bottom included
    CRect rclFrame;  // 0.01 mm, right and bottom included
    uint32_t dSignature = ENHMETA_SIGNATURE;
    uint32_t nVersion = 0x10000;
    uint32_t nBytes = 0;
    uint32_t nRecords = 0;
    uint16_t nHandles = 0;
    uint16_t sReserved = 0;
    uint32_t nDescription = 0; // UTF-16 units, terminating zeros included
    uint32_t offDescription = 0;
    uint32_t nPalEntries = 0;
    CSize szlDevice;      // the reference device in pixels
    CSize szlMillimeters; // and in millimetres
    uint32_t cbPixelFormat = 0, offPixelFormat = 0, bOpenGL = 0;
    CSize szlMicrometers;
    std::string description; // UTF-8, the zeros between its parts kept
};

// One record of a metafile's bytes.
struct EmfRecord {
    uint32_t type = 0;
    uint32_t offset = 0; // from the start of the bytes
    uint32_t size = 0;   // nSize, the whole record
};

// Checks the bytes as an EMF (header sizes and signature, nBytes and nRecords, every
// record's size a multiple of 4 inside the file, the end-of-file record last) and lists
// the records; false, with the reason, otherwise.
bool ReadEmfRecords(const std::vector<uint8_t>& bytes, std::vector<EmfRecord>& records,
                    std::string* error = nullptr);
bool ParseEmfHeader(const std::vector<uint8_t>& bytes, ENHMETAHEADER& header);

class CMetaFileDC : public CDC {
public:
    CMetaFileDC() = default;
    ~CMetaFileDC() override;
    // Records for the reference device (its resolution and metrics; the screen without
    // one). frame: the picture's frame in 0.01 mm, or null to take it from what is
    // drawn. fileName: where CloseEnhanced also writes the file, or empty. The
    // description is the application's name and, after a zero, the picture's.
    BOOL CreateEnhanced(CDC* reference, const std::string& fileName, const CRect* frame,
                        const std::string& description);
    // The finished metafile (null when nothing is being recorded or the file cannot be
    // written); the context records no more.
    HENHMETAFILE CloseEnhanced();

private:
    std::string m_fileName;
};

// The file's metafile, or null when it is missing or no valid EMF.
HENHMETAFILE GetEnhMetaFile(const std::string& path);
// A copy, in memory (empty path) or written to the file as well.
HENHMETAFILE CopyEnhMetaFile(HENHMETAFILE metafile, const std::string& path);
BOOL DeleteEnhMetaFile(HENHMETAFILE metafile);
// The bytes: the size when buffer is null, else the bytes copied (0 when they do not fit).
UINT GetEnhMetaFileBits(HENHMETAFILE metafile, UINT size, uint8_t* buffer);
std::vector<uint8_t> GetEnhMetaFileBytes(HENHMETAFILE metafile);
// A metafile from bytes that passed the checks; null otherwise.
HENHMETAFILE SetEnhMetaFileBits(UINT size, const uint8_t* data);
BOOL GetEnhMetaFileHeader(HENHMETAFILE metafile, ENHMETAHEADER* header);
BOOL PlayEnhMetaFile(CDC* dc, HENHMETAFILE metafile, const CRect* rect);

} // namespace platform::gdi
