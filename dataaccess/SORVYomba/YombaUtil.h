#pragma once
// Readers of the raw-data folder's files. The intensity files "fid" (raw) and "1r"
// (processed) are plain arrays of 32-bit signed integers, one per point, without header
// or trailer; bytes past the last point are ignored.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace VEXA::SORV::YOMBA {

class CYombaUtil {
public:
    // Reads points integers from the file at path (binary). storedOrder is true when
    // the file's byte-order parameter is 0 (least significant byte first, as the system
    // writes); otherwise every point's four bytes are reversed. Fewer than 1 point
    // gives an empty vector without reading.
    // Throws CFileReadException: fault 98 when the file cannot be opened, fault 100
    // ("expected <bytes> | read <bytes>") when it is shorter than the points; the
    // vector then holds what was read, zeros behind it.
    static void ReadRawYData(std::vector<int32_t>& data, const std::string& path, int32_t points,
                             bool storedOrder);
    // The same on an open binary stream, from its current position; fileName only names
    // the file in a failure.
    static void ReadRawYData(std::vector<int32_t>& data, std::istream& in, int32_t points,
                             bool storedOrder, const std::string& fileName = std::string());
};

} // namespace VEXA::SORV::YOMBA
