#include "dataaccess/SORVYomba/YombaUtil.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <istream>
#include <limits>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dataaccess/SORVGeneric/SORVException.h"
#include "platform/crt/Format.h"
#include "platform/crt/LargeArray.h"
#include "platform/fs/FileSystem.h"

namespace VEXA::SORV::YOMBA {

namespace {

const char* const kSource = "SORV/SORVYomba/YombaUtil";

// Reversing the bytes of every point in place, four points at a time where SSE2 is
// there (the base instruction set has no vector byte shuffle, and the compiler does
// not vectorise a byte-swap loop without one).
void SwapAll(int32_t* values, size_t count) {
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= count; i += 4) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i));
        x = _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8)); // bytes within halves
        x = _mm_shufflelo_epi16(x, _MM_SHUFFLE(2, 3, 0, 1));          // halves within points
        x = _mm_shufflehi_epi16(x, _MM_SHUFFLE(2, 3, 0, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(values + i), x);
    }
#endif
    for (; i < count; ++i)
        values[i] = static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(values[i])));
}

// Bytes left from the stream's position to its end, -1 when the stream cannot tell.
std::streamoff RemainingBytes(std::istream& in) {
    const std::istream::pos_type here = in.tellg();
    if (here == std::istream::pos_type(-1))
        return -1;
    in.seekg(0, std::ios::end);
    const std::istream::pos_type end = in.tellg();
    in.seekg(here);
    if (end == std::istream::pos_type(-1) || !in) {
        in.clear();
        in.seekg(here);
        return -1;
    }
    return std::max<std::streamoff>(0, end - here);
}

} // namespace

void CYombaUtil::ReadRawYData(std::vector<int32_t>& data, const std::string& path, int32_t points,
                              bool storedOrder) {
    std::unique_ptr<std::istream> in = platform::fs::OpenInput(path, true);
    if (!in)
        throw CFileReadException(eFAULT_FILE_OPEN, kSource, __LINE__, path, true,
                                 ErrorConstants::s_sStreamBuf_Default);
    ReadRawYData(data, *in, points, storedOrder, path);
}

void CYombaUtil::ReadRawYData(std::vector<int32_t>& data, std::istream& in, int32_t points,
                              bool storedOrder, const std::string& fileName) {
    if (points < 1) {
        data.clear();
        return;
    }
    const size_t count = static_cast<size_t>(points);
    const std::streamsize expected = static_cast<std::streamsize>(count * sizeof(int32_t));
    // The parameter file's point count is checked against the file before memory is
    // taken for it: a count of two thousand million beside a short file must not take
    // 8 GB. What the file holds is read; the shortfall is the fault below.
    std::streamsize got = 0;
    const std::streamoff remaining = RemainingBytes(in);
    if (remaining >= 0) {
        const size_t held = static_cast<size_t>(std::min<std::streamoff>(remaining, expected));
        // The read overwrites every element but a partial last one, so only that one is
        // cleared; a vector reused for the same file is not filled twice.
        data.resize((held + sizeof(int32_t) - 1) / sizeof(int32_t));
        if (!data.empty())
            data.back() = 0;
        // One read into the vector's memory whatever the byte order; the other order is
        // then reversed in place, so no point costs a call of its own.
        in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(held));
        got = in.gcount();
    } else {
        // A stream of unknown length is read in bounded steps.
        constexpr size_t kStep = size_t{1} << 20;
        data.clear();
        while (data.size() < count) {
            const size_t before = data.size();
            const size_t step = std::min(kStep, count - before);
            data.resize(before + step, 0);
            in.read(reinterpret_cast<char*>(data.data() + before),
                    static_cast<std::streamsize>(step * sizeof(int32_t)));
            got += in.gcount();
            if (static_cast<size_t>(in.gcount()) != step * sizeof(int32_t)) {
                data.resize((static_cast<size_t>(got) + sizeof(int32_t) - 1) / sizeof(int32_t));
                break;
            }
        }
    }
    // Stored order is the platform's order, in which the writer stores its integers.
    if (!storedOrder)
        SwapAll(data.data(), data.size());
    if (got != expected)
        throw CFileReadException(
            eFAULT_FILE_TOO_SHORT, kSource, __LINE__, fileName, true,
            "expected " + platform::crt::Format("%lld", static_cast<long long>(expected)) + " | " +
                "read " + platform::crt::Format("%lld", static_cast<long long>(got)));
}

void CYombaUtil::ScaleRawYData(const int32_t* values, size_t count, int32_t scale, double* out) {
    // An integer of at most 31 bits times a normal power of two is exact unless it
    // overflows, which both forms answer with the same infinity; only scales whose
    // power of two is no normal double need ldexp for each value.
    if (scale >= std::numeric_limits<double>::min_exponent - 1 &&
        scale < std::numeric_limits<double>::max_exponent) {
        const double factor = std::ldexp(1.0, scale);
        size_t i = 0;
#if defined(__SSE2__)
        // Two integers to two reals at a time (the conversion is exact).
        const __m128d f = _mm_set1_pd(factor);
        for (; i + 4 <= count; i += 4) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i));
            _mm_storeu_pd(out + i, _mm_mul_pd(_mm_cvtepi32_pd(v), f));
            _mm_storeu_pd(out + i + 2, _mm_mul_pd(_mm_cvtepi32_pd(_mm_srli_si128(v, 8)), f));
        }
#endif
        for (; i < count; ++i)
            out[i] = static_cast<double>(values[i]) * factor;
    } else {
        for (size_t i = 0; i < count; ++i)
            out[i] = std::ldexp(static_cast<double>(values[i]), scale);
    }
}

void CYombaUtil::ReadRawYValues(std::vector<double>& y, const std::string& path, int32_t points,
                                bool storedOrder, int32_t scale) {
    std::unique_ptr<std::istream> in = platform::fs::OpenInput(path, true);
    if (!in)
        throw CFileReadException(eFAULT_FILE_OPEN, kSource, __LINE__, path, true,
                                 ErrorConstants::s_sStreamBuf_Default);
    if (points < 1) {
        y.clear();
        return;
    }
    const size_t count = static_cast<size_t>(points);
    const std::streamsize expected = static_cast<std::streamsize>(count * sizeof(int32_t));
    if (RemainingBytes(*in) < expected) {
        // A short file (or one of unknown length) goes through the integer reader, which
        // reports the shortfall before y is touched.
        std::vector<int32_t> raw;
        ReadRawYData(raw, *in, points, storedOrder, path);
        y.resize(raw.size());
        ScaleRawYData(raw.data(), raw.size(), scale, y.data());
        return;
    }
    // The file's integers land in the upper half of y's own memory and are widened from
    // the front a block at a time: the reals of a block end no later than the integers
    // of that block, so no integer is overwritten before it is read.
    platform::crt::ResizeOnLargePages(y, count);
    char* const integers = reinterpret_cast<char*>(y.data()) + count * sizeof(int32_t);
    in->read(integers, expected);
    if (in->gcount() != expected) {
        const std::streamsize got = in->gcount();
        y.clear();
        throw CFileReadException(
            eFAULT_FILE_TOO_SHORT, kSource, __LINE__, path, true,
            "expected " + platform::crt::Format("%lld", static_cast<long long>(expected)) + " | " +
                "read " + platform::crt::Format("%lld", static_cast<long long>(got)));
    }
    constexpr size_t kBlock = 2048;
    int32_t block[kBlock];
    for (size_t first = 0; first < count; first += kBlock) {
        const size_t n = std::min(kBlock, count - first);
        std::memcpy(block, integers + first * sizeof(int32_t), n * sizeof(int32_t));
        if (!storedOrder)
            SwapAll(block, n);
        ScaleRawYData(block, n, scale, y.data() + first);
    }
}

void CYombaUtil::ReadRawYData(std::vector<int32_t>& data, std::streambuf* source, int count,
                              bool littleEndian) {
    if (count < 1) {
        data.clear();
        return;
    }
    if (source == nullptr)
        throw CFileReadException(eFAULT_FILE_READ, kSource, __LINE__, std::string(), true,
                                 ErrorConstants::s_sStreamBuf_Default);
    source->pubseekpos(0, std::ios_base::in);
    std::istream in(source);
    const bool stored = littleEndian == (std::endian::native == std::endian::little);
    ReadRawYData(data, in, count, stored, std::string());
}

} // namespace VEXA::SORV::YOMBA
