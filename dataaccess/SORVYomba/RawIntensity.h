#pragma once
// Scaling of real intensities to the 32-bit integers of a "1r" file, and the block
// write of integer intensities. A file's intensity is the stored integer times
// 2^exponent; the exponent is chosen so that the absolute maximum lands in
// [2^29, 1503238554], which keeps about nine significant digits without overflow.

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <vector>

namespace VEXA::SORV::YOMBA {

// The scale exponent e of count values: the absolute maximum A (at least 1e-6) times
// 2^-e ends in [536870912, 1503238554]. scaledMax receives the integer part of
// A * 2^-e, scaledMin that of the minimum times 2^-e. No values (null or count < 1):
// 0 and both results 0.
int32_t calcAbsMax(const double* values, int32_t count, int32_t& scaledMax, int32_t& scaledMin);

// The integers of count values for exponent e: the integer part of value * 2^-e (out
// of the 32-bit range they saturate). 0, or -1 when the memory cannot be had.
int convReal2I(const double* values, std::vector<int32_t>& integers, int32_t count,
               int32_t exponent);

// Writes count integers in the platform's byte order with one write; true when all
// of them were written.
bool writeRawInts(std::ostream& out, const int32_t* values, size_t count);

// Writes the integers of count values for exponent e (convReal2I's, null values giving
// zeros) in the platform's byte order, converted a block at a time into a small buffer,
// so that no array of all the integers is made; the bytes are those of convReal2I
// followed by writeRawInts. True when all of them were written.
bool writeReal2I(std::ostream& out, const double* values, int32_t count, int32_t exponent);

} // namespace VEXA::SORV::YOMBA
