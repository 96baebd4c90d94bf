/*
 * Follows intensities between real numbers and the 32-bit integers kept in raw files. calcAbsMax
 * picks a power-of-two exponent and the scaled extremes, convReal2I or writeReal2I applies that
 * exponent, and an integer times 2^exponent gives the value back to within one unit. ReadRawYData
 * reads the stored integers in either byte order, and ReadRawYValues reads them directly as scaled
 * reals. Several tests hold a plain loop next to the library call and demand identical results, so
 * the loops here define the expected behaviour.
 */
#include "dataaccess/SORVYomba/RawIntensity.h"
#include "dataaccess/SORVGeneric/SORVException.h"
#include "dataaccess/SORVYomba/YombaUtil.h"
#include "platform/fs/FileSystem.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

using namespace VEXA::SORV;
using namespace VEXA::SORV::YOMBA;
namespace fs = platform::fs;

namespace {

// Builds the expected bytes by shifting, so the result does not depend on the byte order of the
// host. 65536 gives 00 00 01 00.
std::string Bytes(const std::vector<int32_t>& values) {
    std::string out(values.size() * 4, '\0');
    for (size_t i = 0; i < values.size(); ++i) {
        // Unsigned, so that a negative value keeps its bit pattern while it is shifted: -2 gives
        // FE FF FF FF.
        uint32_t v = static_cast<uint32_t>(values[i]);
        for (int b = 0; b < 4; ++b)
            out[i * 4 + b] = static_cast<char>((v >> (8 * b)) & 0xFF); // least significant first
    }
    return out;
}

class RawFileTest : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const std::string& bytes) {
        std::string path = dir / name;
        EXPECT_TRUE(fs::WriteFile(path, bytes));
        return path;
    }
    suite::test::TempDir dir;
};

TEST_F(RawFileTest, ReadsLittleEndianPointsInStoredAndReversedOrder) {
    // 1003 points: four at a time and the three behind them.
    std::vector<int32_t> values(1003);
    // Mixes negative and positive numbers with differing bytes, so a swapped byte or a shifted
    // point changes the result.
    for (int i = 0; i < 1003; ++i)
        values[i] = (i - 500) * 4099 + (i % 7) * 0x01020304;
    std::string path = Write("fid", Bytes(values));
    // Starts with old content to show that a read replaces the vector and does not append to it.
    std::vector<int32_t> got{1, 2, 3};
    CYombaUtil::ReadRawYData(got, path, 1003, true);
    EXPECT_EQ(got, values);
    // With false, the four bytes of each point are taken in the opposite order; the order of the
    // points stays the same.
    CYombaUtil::ReadRawYData(got, path, 1003, false);
    ASSERT_EQ(got.size(), 1003u);
    for (int i = 0; i < 1003; ++i)
        ASSERT_EQ(static_cast<uint32_t>(got[i]),
                  __builtin_bswap32(static_cast<uint32_t>(values[i])))
            << i;

    // 00 00 01 00: 65536 in stored order, 256 reversed.
    std::string small = Write("small", std::string("\x00\x00\x01\x00", 4));
    CYombaUtil::ReadRawYData(got, small, 1, true);
    EXPECT_EQ(got, std::vector<int32_t>{65536});
    CYombaUtil::ReadRawYData(got, small, 1, false);
    EXPECT_EQ(got, std::vector<int32_t>{256});
    std::string negative = Write("neg", std::string("\xFE\xFF\xFF\xFF", 4));
    CYombaUtil::ReadRawYData(got, negative, 1, true);
    EXPECT_EQ(got, std::vector<int32_t>{-2});
}

TEST_F(RawFileTest, ExtraBytesAreIgnoredAndTheNameMatchesWithoutCase) {
    std::vector<int32_t> values(1001, 7);
    // A value unlike the others, so reading one point too many would show.
    values[1000] = 99;
    Write("fid", Bytes(values)); // 4004 bytes
    std::vector<int32_t> got;
    // Readers use upper-case names, the writer lower-case ones; a system path works too.
    std::string winPath = "C:" + dir.path() + "/FID";
    for (char& c : winPath)
        c = c == '/' ? '\\' : c;
    // Asks for "FID" through a drive letter and backslashes, although the file was written as
    // "fid" under a native path.
    CYombaUtil::ReadRawYData(got, winPath, 1000, true);
    EXPECT_EQ(got, std::vector<int32_t>(1000, 7));
}

TEST_F(RawFileTest, ShortFileFailsWithTheByteCounts) {
    std::vector<int32_t> values(1000, 5);
    std::string path = Write("fid", Bytes(values));
    std::vector<int32_t> got;
    try {
        CYombaUtil::ReadRawYData(got, path, 1001, true);
        FAIL() << "no fault";
    } catch (const CFileReadException& e) {
        EXPECT_EQ(e.GetID(), eFAULT_FILE_TOO_SHORT);
        // The counts are in bytes: 1001 points of 4 bytes asked for, 1000 present.
        EXPECT_STREQ(e.what(), "expected 4004 | read 4000");
        EXPECT_EQ(e.GetFileName(), path);
        EXPECT_TRUE(e.IsBinary());
        EXPECT_EQ(e.GetExcepSourceFileName(), "SORV/SORVYomba/YombaUtil");
    }
    // What was read stays; memory is taken only for what the file holds.
    ASSERT_EQ(got.size(), 1000u);
    EXPECT_EQ(got[999], 5);
    // A point count far beyond the file allocates nothing for the points that are not
    // there (two thousand million points would be 8 GB).
    std::string tiny = Write("tiny", std::string("\x01\0\0\0", 4));
    try {
        // Four bytes for each of two thousand million points make 8000000000, more than 32 bits
        // hold, so the byte count has to be computed in a wider type.
        CYombaUtil::ReadRawYData(got, tiny, 2000000000, true);
        FAIL() << "no fault";
    } catch (const CFileReadException& e) {
        EXPECT_STREQ(e.what(), "expected 8000000000 | read 4");
    }
    EXPECT_EQ(got, std::vector<int32_t>{1});

    // A partial last point in the reversed order.
    std::string partial = Write("partial", std::string("\x01\x02\x03\x04\x05\x06", 6));
    EXPECT_THROW(CYombaUtil::ReadRawYData(got, partial, 2, false), CFileReadException);
    // The first point is whole and is converted before the fault leaves the call: 01 02 03 04
    // reversed is 0x01020304.
    EXPECT_EQ(got[0], 0x01020304);
}

// A file that cannot be opened has a fault of its own, distinct from a short one. A count of zero
// or less empties the vector without a fault.
TEST_F(RawFileTest, MissingFileAndNoPoints) {
    std::vector<int32_t> got{1};
    try {
        CYombaUtil::ReadRawYData(got, dir / "nothing", 10, true);
        FAIL() << "no fault";
    } catch (const CFileReadException& e) {
        EXPECT_EQ(e.GetID(), eFAULT_FILE_OPEN);
        EXPECT_STREQ(e.what(), "invalid stream buffer");
        EXPECT_EQ(e.GetFileName(), dir / "nothing");
    }
    std::string path = Write("empty", "");
    CYombaUtil::ReadRawYData(got, path, 0, true);
    EXPECT_TRUE(got.empty());
    got = {1};
    CYombaUtil::ReadRawYData(got, path, -3, false);
    EXPECT_TRUE(got.empty());
    // The stream form reads from the current position.
    std::istringstream in(std::string("skip") + Bytes({11, 12}));
    // Steps over the four characters of "skip", so the points start in the middle of the stream.
    in.seekg(4);
    CYombaUtil::ReadRawYData(got, in, 2, true);
    EXPECT_EQ(got, (std::vector<int32_t>{11, 12}));
}

// The reals read straight into the caller's array must be what the integer reader and
// ldexp give, bit for bit: every length around the widening's blocks, both byte orders,
// scales whose power of two is normal, subnormal, zero or infinite, and the integers'
// extremes. A damaged length fails as the integer reader does and leaves the array.
TEST_F(RawFileTest, RealsReadInPlaceEqualTheIntegersTimesLdexp) {
    // The borders matter because a shortcut that multiplies by 2^scale can differ from ldexp. At
    // -1080 the power itself is zero, yet -2^31 times it is -2^-1049, a subnormal number. The
    // smallest integer still fits at 992 and becomes infinite at 993.
    const int32_t scales[] = {-1080, -1074, -1060, -1023, -1022, -1021, -40,  -1,
                              0,     3,     30,    992,   993,   1023,  1024, 1100};
    const size_t lengths[] = {1, 2, 3, 2047, 2048, 2049, 4096, 5001};
    int file = 0;
    for (size_t length : lengths) {
        std::vector<int32_t> values(length);
        for (size_t i = 0; i < length; ++i)
            values[i] = static_cast<int32_t>(static_cast<uint32_t>(i) * 2654435761u);
        values[0] = std::numeric_limits<int32_t>::min();
        // With one point this replaces the minimum written just above, so that length tests the
        // maximum alone.
        values[length - 1] = std::numeric_limits<int32_t>::max();
        // A zero must stay zero under an infinite power of two, where a plain product would give
        // NaN. With two points the slot already holds the maximum and is left alone.
        if (length > 2)
            values[1] = 0;
        const std::string path = Write("fid" + std::to_string(file++), Bytes(values));
        for (bool stored : {true, false}) {
            std::vector<int32_t> integers;
            CYombaUtil::ReadRawYData(integers, path, static_cast<int32_t>(length), stored);
            for (int32_t scale : scales) {
                SCOPED_TRACE(testing::Message()
                             << length << " points, stored " << stored << ", scale " << scale);
                std::vector<double> expected(length);
                for (size_t i = 0; i < length; ++i)
                    expected[i] = std::ldexp(static_cast<double>(integers[i]), scale);
                std::vector<double> got{9.0, 8.0};
                CYombaUtil::ReadRawYValues(got, path, static_cast<int32_t>(length), stored, scale);
                ASSERT_EQ(got.size(), length);
                // Compares the bits because == would accept 0.0 in place of -0.0.
                EXPECT_EQ(std::memcmp(got.data(), expected.data(), length * sizeof(double)), 0);
            }
        }
    }

    // Damaged lengths: the integer reader's fault, and the caller's array as it was.
    const std::string shortFile = Write("short", Bytes({1, 2, 3}));
    const std::string partial = Write("partial", std::string("\x01\x02\x03\x04\x05\x06", 6));
    struct Damaged {
        std::string path;
        int32_t points;
        const char* text;
    } damaged[] = {{shortFile, 4, "expected 16 | read 12"},
                   {partial, 2, "expected 8 | read 6"},
                   {shortFile, 2000000000, "expected 8000000000 | read 12"}};
    // Unlike ReadRawYData, which keeps the points it could read, ReadRawYValues leaves the old two
    // values in place when the file is too short.
    for (const Damaged& d : damaged) {
        SCOPED_TRACE(d.text);
        std::vector<double> got{9.0, 8.0};
        try {
            CYombaUtil::ReadRawYValues(got, d.path, d.points, true, 2);
            ADD_FAILURE() << "no fault";
        } catch (const CFileReadException& e) {
            EXPECT_EQ(e.GetID(), eFAULT_FILE_TOO_SHORT);
            EXPECT_STREQ(e.what(), d.text);
            EXPECT_EQ(e.GetFileName(), d.path);
        }
        EXPECT_EQ(got, (std::vector<double>{9.0, 8.0}));
    }
    // No file: fault 98 and the array kept; no points: empty, even beside bytes.
    std::vector<double> got{9.0};
    EXPECT_THROW(CYombaUtil::ReadRawYValues(got, dir / "nothing", 3, true, 0), CFileReadException);
    EXPECT_EQ(got, std::vector<double>{9.0});
    // Zero points count as a successful read, so here the old content goes.
    CYombaUtil::ReadRawYValues(got, shortFile, 0, true, 0);
    EXPECT_TRUE(got.empty());
    // Bytes past the last point are not read.
    CYombaUtil::ReadRawYValues(got, shortFile, 2, false, 0);
    // In reversed order the stored 1 becomes 0x01000000, which is 16777216, and the 2 becomes
    // twice that. The third point is ignored.
    EXPECT_EQ(got, (std::vector<double>{16777216.0, 33554432.0}));
}

// The exponent moves away from 0 just as far as needed to bring the largest magnitude into the
// range checked below. 1000 times 2^19 is 524288000, under 2^29, so one more doubling gives -20.
// 4e9 halved is still too large, so it takes 2. 1503238555 is one above the limit and is halved,
// with the fraction cut off.
TEST(RawScaling, ExponentsOfTheScale) {
    struct Case {
        double absMax;
        int32_t exponent;
        int32_t scaledMax;
    } cases[] = {
        {1.0, -29, 536870912},         {1000.0, -20, 1048576000},
        {1e9, 0, 1000000000},          {1503238554.0, 0, 1503238554},
        {1503238555.0, 1, 751619277},  {0.0, -49, 562949953}, // the floor 1e-6
        {1e-9, -49, 562949953},        {4e9, 2, 1000000000},
        {536870911.0, -1, 1073741822},
    };
    for (const Case& c : cases) {
        double values[] = {c.absMax * 0.25, c.absMax, 0.0};
        // Start values that no case expects, so an output left unwritten would be noticed.
        int32_t hi = -7, lo = -7;
        EXPECT_EQ(calcAbsMax(values, 3, hi, lo), c.exponent) << c.absMax;
        EXPECT_EQ(hi, c.scaledMax) << c.absMax;
        EXPECT_EQ(lo, 0) << c.absMax;
        // Every scaled absolute maximum lies in [2^29, 1503238554].
        double scaled = std::ldexp(std::max(c.absMax, 1e-6), -c.exponent);
        EXPECT_GE(scaled, 536870912.0);
        EXPECT_LE(scaled, 1503238554.0);
    }
}

TEST(RawScaling, NegativeValuesAndTheMinimum) {
    // The largest magnitude is that of a negative value, and it decides the scale.
    const double values[] = {5.0, -2000.0, 10.0};
    int32_t hi = 0, lo = 0;
    int32_t e = calcAbsMax(values, 3, hi, lo);
    EXPECT_EQ(e, -19); // 2000 * 2^19 = 1048576000
    // The first output is the scaled largest magnitude, here that of -2000, and not the scaled
    // largest value 10.
    EXPECT_EQ(hi, 1048576000);
    EXPECT_EQ(lo, -1048576000);
    const double fraction[] = {1.0, 0.3};
    calcAbsMax(fraction, 2, hi, lo);
    EXPECT_EQ(lo, static_cast<int32_t>(0.3 * 536870912.0)); // truncated toward zero
    const double down[] = {-0.7, 1.0};
    calcAbsMax(down, 2, hi, lo);
    // -0.7 times 2^29 is -375809638.4 and becomes -375809638; rounding down would give ...639.
    EXPECT_EQ(lo, static_cast<int32_t>(std::trunc(-0.7 * 536870912.0)));
}

// No values means exponent 0 and both extremes 0. That differs from values that are all zero,
// which get -49 from the floor of 1e-6.
TEST(RawScaling, NoValues) {
    int32_t hi = 5, lo = 5;
    EXPECT_EQ(calcAbsMax(nullptr, 10, hi, lo), 0);
    EXPECT_EQ(hi, 0);
    EXPECT_EQ(lo, 0);
    const double one[] = {3.0};
    EXPECT_EQ(calcAbsMax(one, 0, hi, lo), 0);
    std::vector<int32_t> ints{1, 2};
    EXPECT_EQ(convReal2I(one, ints, 0, -3), 0);
    // The old integers are cleared, even though there is nothing to convert.
    EXPECT_TRUE(ints.empty());
}

TEST(RawScaling, NonFiniteValuesEndAndSaturate) {
    const double values[] = {NAN, 2.0, INFINITY, 1.0};
    int32_t hi = 0, lo = 0;
    int32_t e = calcAbsMax(values, 4, hi, lo);
    // Just under 2^1024 divided by 2^994 is just under 2^30, which fits. The exponent 993 would
    // give nearly 2^31, above the upper limit.
    EXPECT_EQ(e, 994); // held at the largest finite value, just below 2^1024
    EXPECT_GE(hi, 536870912);
    std::vector<int32_t> ints;
    // Uses -29 and not the exponent found above, under which 2.0 would shrink to 0. Now 2.0
    // becomes 2^30, NaN becomes 0 and infinity stops at the largest integer.
    ASSERT_EQ(convReal2I(values, ints, 4, -29), 0);
    EXPECT_EQ(ints[0], 0);
    EXPECT_EQ(ints[1], 1073741824);
    EXPECT_EQ(ints[2], INT32_MAX);
}

TEST(RawScaling, IntegersRestoreTheValues) {
    // Zeros: exponent -49, all integers 0.
    std::vector<double> zeros(16, 0.0);
    int32_t hi = 0, lo = 0;
    int32_t e = calcAbsMax(zeros.data(), 16, hi, lo);
    EXPECT_EQ(e, -49);
    // The maximum reflects the floor of 1e-6 and not the data, whose integers are all 0.
    EXPECT_EQ(hi, 562949953);
    EXPECT_EQ(lo, 0);
    std::vector<int32_t> ints;
    ASSERT_EQ(convReal2I(zeros.data(), ints, 16, e), 0);
    EXPECT_EQ(ints, std::vector<int32_t>(16, 0));

    // A synthetic spectrum: Gaussian peaks on a baseline, maximum exactly 1000.
    std::vector<double> spectrum(4096);
    // At index 1000 the first peak adds its full 996.5 to the baseline 3.5. The second peak is so
    // far away that its share there vanishes, so the maximum is exactly 1000.
    for (size_t i = 0; i < spectrum.size(); ++i) {
        double x = static_cast<double>(i);
        spectrum[i] = 3.5 + 996.5 * std::exp(-0.5 * std::pow((x - 1000.0) / 12.0, 2)) +
                      250.0 * std::exp(-0.5 * std::pow((x - 3000.5) / 30.0, 2));
    }
    e = calcAbsMax(spectrum.data(), 4096, hi, lo);
    EXPECT_EQ(e, -20);
    EXPECT_EQ(hi, 1048576000);
    ASSERT_EQ(convReal2I(spectrum.data(), ints, 4096, e), 0);
    EXPECT_EQ(ints[1000], 1048576000);
    const double unit = std::ldexp(1.0, e);
    for (size_t i = 0; i < spectrum.size(); ++i) {
        double back = ints[i] * unit; // value * 2^NC_proc
        // Cutting off the fraction loses less than one unit of 2^-20. The values are positive, so
        // the restored number cannot lie above the original, as the next check demands.
        ASSERT_LE(std::fabs(back - spectrum[i]), unit) << i;
        ASSERT_LE(back, spectrum[i]) << i; // truncation toward zero
    }
}

// The scale of many values four at a time must be that of the plain pass in order:
// NaNs, both zeros, infinities, negative extremes, lengths around the four lanes.
TEST(RawScaling, ExponentAndExtremesEqualThoseOfOnePassInOrder) {
    // The reference: one pass for the extremes, then the exponent by single steps, then
    // truncation.
    auto plain = [](const std::vector<double>& v, int32_t& max, int32_t& min) {
        // Starting at the opposite infinities lets the first number replace both. Comparisons with
        // NaN are false, so a NaN changes neither.
        double lo = std::numeric_limits<double>::infinity(), hi = -lo;
        for (double x : v) {
            lo = x < lo ? x : lo;
            hi = x > hi ? x : hi;
        }
        // Still crossed after the loop just when no number was seen, as with empty input or NaNs
        // alone.
        if (lo > hi)
            lo = hi = 0.0;
        // The magnitude is held at the largest finite double, since an infinite one would keep the
        // second loop below from ending. The floor in the next line does the same for zero and the
        // first loop.
        double absMax = std::min(std::max(hi, std::fabs(lo)), std::numeric_limits<double>::max());
        absMax = std::max(absMax, 1e-6);
        int32_t e = 0;
        while (absMax * std::ldexp(1.0, -e) < 536870912.0)
            --e;
        // Halving a number above 1503238554 leaves more than 751619277, still above 2^29, so this
        // loop cannot fall out of the range at the bottom.
        while (absMax * std::ldexp(1.0, -e) > 1503238554.0)
            ++e;
        // Tests for NaN and the limits before the cast, because converting a double outside the
        // integer range is undefined in C++.
        auto trunc = [](double x) {
            return std::isnan(x)        ? 0
                   : x >= 2147483647.0  ? INT32_MAX
                   : x <= -2147483648.0 ? INT32_MIN
                                        : static_cast<int32_t>(x);
        };
        max = trunc(std::ldexp(absMax, -e));
        min = trunc(std::ldexp(lo, -e));
        return e;
    };
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    // Extremes sit in the first place, inside a group of four and behind the last full group, as
    // with the -5 in fifth place.
    const std::vector<std::vector<double>> cases = {
        {nan},
        {nan, nan, nan, nan, nan},
        {-0.0, 0.0, -0.0, 0.0, 0.0},
        {1, 2, 3, 4, -5},
        {-5, 4, 3, 2, 1, 0.5},
        {7, nan, -9, 3, 2, 1, nan, 8, 1e-9},
        {inf, 1, 2, 3, 4},
        {-inf, 1, 2, 3, 4, 5, 6},
        {1e-300, 2e-300, 3e-300, 4e-300},
        {-1e300, 1e299, 0, 0, 0, 0, 0, 1},
        {3, 3, 3, 3, 3, 3, 3, 3, 3},
        {0.25, -1000.5, 999.75, 12, 13, 14, 15, 16, -17, 18, 19}};
    for (size_t c = 0; c < cases.size(); ++c) {
        SCOPED_TRACE(c);
        int32_t max = 1, min = 1, plainMax = 2, plainMin = 2;
        const int32_t e =
            calcAbsMax(cases[c].data(), static_cast<int32_t>(cases[c].size()), max, min);
        // This call also fills plainMax and plainMin, so it has to come before the two comparisons
        // below.
        EXPECT_EQ(e, plain(cases[c], plainMax, plainMin));
        EXPECT_EQ(max, plainMax);
        EXPECT_EQ(min, plainMin);
    }
}

// The integers of reals, as an array and as written a block at a time, must be those
// of the plain one-by-one truncation: lengths around the blocks, NaNs, infinities and
// saturating products, exponents that leave a few or many products out of range, no
// values and null values.
TEST(RawScaling, IntegersOfRealsEqualThePlainTruncation) {
    const double inf = std::numeric_limits<double>::infinity();
    // 20000 values make two blocks of 8192 and a shorter rest.
    std::vector<double> ragged(20000);
    for (size_t i = 0; i < ragged.size(); ++i)
        ragged[i] = std::sin(0.001 * static_cast<double>(i)) * 1e4 - 17.25;
    ragged[3] = std::nan("");
    // Index 8191 ends the first block and 8192 begins the second, so the two infinities stand on
    // either side of the border. 16383 is the end of the second block.
    ragged[8191] = inf;
    ragged[8192] = -inf;
    ragged[16383] = 1e300;
    struct Case {
        const double* values;
        int32_t count;
    } cases[] = {{ragged.data(), 0},     {ragged.data(), -4},   {ragged.data(), 1},
                 {ragged.data(), 8191},  {ragged.data(), 8192}, {ragged.data(), 8193},
                 {ragged.data(), 20000}, {nullptr, 9000}};
    for (const Case& c : cases) {
        // At -20 a value saturates once its magnitude reaches 2048, which many here do. At 40 the
        // ordinary values shrink to 0.
        for (int32_t exponent : {-20, -1, 0, 7, 40}) {
            SCOPED_TRACE(testing::Message() << c.count << " values, exponent " << exponent);
            // A negative count is treated as no values.
            std::vector<int32_t> plain(c.count > 0 ? static_cast<size_t>(c.count) : 0, 0);
            // Null values leave the zeros from above in place: the expected result for 9000
            // missing values is 9000 zeros, not an empty array.
            for (size_t i = 0; c.values && i < plain.size(); ++i) {
                const double v = c.values[i] * std::ldexp(1.0, -exponent);
                plain[i] = std::isnan(v)        ? 0
                           : v >= 2147483647.0  ? INT32_MAX
                           : v <= -2147483648.0 ? INT32_MIN
                                                : static_cast<int32_t>(v);
            }
            std::vector<int32_t> integers{5};
            ASSERT_EQ(convReal2I(c.values, integers, c.count, exponent), 0);
            EXPECT_EQ(integers, plain);
            std::ostringstream whole, blocks;
            ASSERT_TRUE(writeRawInts(whole, plain.data(), plain.size()));
            ASSERT_TRUE(writeReal2I(blocks, c.values, c.count, exponent));
            // Writing block by block must give the same bytes as writing the finished integers in
            // one go.
            EXPECT_EQ(blocks.str(), whole.str());
        }
    }
    // A stream that fails takes the failure to the caller.
    std::ostringstream failed;
    failed.setstate(std::ios::badbit);
    EXPECT_FALSE(writeReal2I(failed, ragged.data(), 10, 0));
    // The state of the stream is reported even when there is nothing to write.
    EXPECT_FALSE(writeReal2I(failed, ragged.data(), 0, 0));
}

TEST_F(RawFileTest, WrittenIntegersReadBack) {
    // Includes both ends of the 32-bit range, where a mistake with the sign would show.
    std::vector<int32_t> values{0, 1, -1, INT32_MAX, INT32_MIN, 123456789};
    std::string path = dir / "fid";
    {
        auto out = fs::OpenOutput(path, true);
        ASSERT_TRUE(out);
        ASSERT_TRUE(writeRawInts(*out, values.data(), values.size()));
        // Buffered bytes may reach the disk only on closing, so the result of the close is checked
        // before the file is read.
        ASSERT_TRUE(fs::CloseStream(out));
    }
    std::string bytes;
    ASSERT_TRUE(fs::ReadFile(path, bytes));
    EXPECT_EQ(bytes, Bytes(values)); // least significant byte first, nothing else
    std::vector<int32_t> got;
    CYombaUtil::ReadRawYData(got, path, static_cast<int32_t>(values.size()), true);
    EXPECT_EQ(got, values);
}

} // namespace
