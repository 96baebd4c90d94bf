/*
 * Exercises the byte buffer CBinary and its reader together with the magic and version numbers
 * their records carry: growth and copying, the byte layout of scalars and strings, variants, files
 * and zlib streams. Most error cases go through RaisedBy, which turns a raised library exception
 * into a code and text to compare. A reader holds a position that moves with each successful read,
 * so the order of reads within a test matters. Python's zlib, run as a separate process, supplies
 * the reference for compression.
 */
#include "foundation/KivGeneric/Binary.h"
#include "foundation/KivGeneric/KivException.h"
#include "foundation/KivGeneric/TimeSpan.h"
#include "platform/crt/Format.h"
#include "tests/support/TempDir.h"

#include "PythonReference.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <latch>
#include <thread>

using namespace VEXA::KIV::GENERIC;
using Code = CKivSuppException::EErrorCode;

namespace {

// The code and text of the library exception a call raises.
struct Raised {
    int code = -1;
    std::string text;
};

// If f returns normally the result has code -1 and an empty text, so a comparison with an expected
// code fails when nothing was raised. It also requires that the exception carries no source
// position (empty file, line -1), so it does not suit exceptions raised with one. Exceptions of
// another type pass through to the test.
Raised RaisedBy(const std::function<void()>& f) {
    try {
        f();
    } catch (const CKivSuppException& e) {
        EXPECT_EQ("", e.GetSourceFile());
        EXPECT_EQ(-1, e.GetLine());
        return {e.GetErrorCode(), e.GetErrorText()};
    }
    return {};
}

std::vector<uint8_t> Bytes(const CBinary& b) {
    std::vector<uint8_t> v;
    b.CopyTo(v);
    return v;
}

// Reproducible bytes: text-like runs (compressible) or noise.
std::string TestData(size_t size, bool noise) {
    std::string s(size, '\0');
    uint32_t x = 12345;
    for (size_t i = 0; i < size; ++i) {
        // Unsigned arithmetic wraps modulo 2^32, which is what makes the sequence the same on each
        // run. The low bits of such a generator repeat after short periods, so the bytes below are
        // taken from the top of x.
        x = x * 1103515245u + 12345u;
        // The text has 17 characters, so the remainder stays inside it and never picks the closing
        // zero. The top three bits shift the index by 0 to 7, which breaks the plain repetition
        // while leaving the data easy to compress.
        s[i] = noise ? static_cast<char>(x >> 24) : "peak list of run "[(i + (x >> 29)) % 17];
    }
    return s;
}

TEST(MagicNumber, NameHashTable) {
    const struct {
        const char* name;
        uint32_t low20;
    } cases[] = {
        {"abc", 0x02463},      {"CDateTime", 0xE4569},     {"CDateTimeTZI", 0x21EDC},
        {"TimeSpan", 0x70888}, {"CString-ASCII", 0xB271D}, {"std_string_ascii", 0x29610},
    };
    // The upper 12 bits are compared between names and not with a literal, while the table fixes
    // the lower 20 bits for each name.
    const uint32_t tag = CMagicNumber::ValueOfName("") >> 20;
    for (const auto& c : cases) {
        const CMagicNumber magic(c.name);
        EXPECT_EQ(c.low20, magic.GetValue() & 0xFFFFF) << c.name;
        EXPECT_EQ(tag, magic.GetValue() >> 20) << c.name << ": one tag for every magic number";
        EXPECT_EQ(c.name, magic.GetName());
    }
    // This lookup has to come before the registrations below, because the registry keeps a number
    // for the rest of the process.
    EXPECT_EQ("<unknown number>", CMagicNumber::FindNameForNum(0x12345));
    // The temporary is destroyed at once. What counts is the side effect of its constructor, which
    // enters the number and name in the registry.
    CMagicNumber(0x12345, "first");
    CMagicNumber(0x12345, "second");
    EXPECT_EQ("second", CMagicNumber::FindNameForNum(0x12345))
        << "registering again replaces the name";
    EXPECT_EQ(0u, CMagicNumber().GetValue());
}

TEST(MagicNumber, RegisteredFromSeveralThreadsAtOnceEndInOneRegistry) {
    // Run first in this process (each test is its own process under ctest), so that the
    // threads race to create the registry and its lock.
    constexpr int kThreads = 8, kNames = 200;
    // Each thread waits here until the eighth has arrived, so that the registrations start
    // together and not one thread after the other.
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            // Thread t registers the numbers t * 200 + 1 to t * 200 + 200, so the ranges do not
            // overlap and together cover 1 to 1600. Number k + 1 belongs to name "n" + k, which
            // the check after the joins relies on.
            for (int i = 0; i < kNames; ++i)
                CMagicNumber(static_cast<uint32_t>(t * kNames + i + 1),
                             "n" + std::to_string(t * kNames + i));
        });
    for (auto& th : threads)
        th.join();
    for (int k = 0; k < kThreads * kNames; ++k)
        ASSERT_EQ("n" + std::to_string(k),
                  CMagicNumber::FindNameForNum(static_cast<uint32_t>(k + 1)))
            << k;
}

// A default-constructed number takes over whatever it reads, while one that already has a value
// insists on finding that value. The buffer holds two equal records, one for each case.
TEST(MagicNumber, ReadFromAdoptsOrChecks) {
    CBinary b;
    b << CMagicNumber("TimeSpan") << CMagicNumber("TimeSpan");
    CBinaryReader r(b);
    CMagicNumber adopted;
    adopted.ReadFrom(r);
    EXPECT_EQ(CMagicNumber::ValueOfName("TimeSpan"), adopted.GetValue());
    CMagicNumber expected("CDateTime");
    const Raised e = RaisedBy([&] { expected.ReadFrom(r); });
    EXPECT_EQ(Code::eBinaryReaderWrongMagic, e.code);
    EXPECT_EQ(platform::crt::Format(
                  "Reading wrong CMagicNumber from CBinaryReader (Found 0x%lx (TimeSpan) but "
                  "expected 0x%lx (CDateTime))",
                  CMagicNumber::ValueOfName("TimeSpan"), CMagicNumber::ValueOfName("CDateTime")),
              e.text);
}

// The capacities expected here fit one rule: the larger of the needed size and twice the old
// capacity plus 8192. From 0, one byte gives 8192 and 10000 bytes give 10000; one byte more gives
// 2 * 10000 + 8192 = 28192.
TEST(Binary, GrowthAndCopies) {
    CBinary a;
    a.Append("x", 1);
    EXPECT_EQ(8192u, a.GetCapacity());
    CBinary big;
    big.Append(std::string(10000, 'y'));
    EXPECT_EQ(10000u, big.GetCapacity());
    big.Append("z", 1);
    EXPECT_EQ(2 * 10000u + 8192u, big.GetCapacity());
    const CBinary copy(big);
    EXPECT_EQ(copy.GetSize(), copy.GetCapacity());
    EXPECT_TRUE(copy == big);
    // Emptying sets the size to zero but keeps the memory, so a buffer that is filled again need
    // not grow from the start.
    big.MakeEmpty();
    EXPECT_EQ(0u, big.GetSize());
    EXPECT_EQ(28192u, big.GetCapacity());
    CBinary assigned;
    assigned = copy;
    EXPECT_TRUE(assigned == copy);
    // Self-assignment must leave the contents intact; an assignment that released the old memory
    // before copying would lose them.
    assigned = assigned;
    EXPECT_TRUE(assigned == copy);
    EXPECT_TRUE(CBinary() == CBinary());
    EXPECT_FALSE(CBinary("ab") == CBinary("abc"));
    // A null pointer is accepted as long as the length is zero.
    a.Append(nullptr, 0);
    EXPECT_EQ(1u, a.GetSize());
    EXPECT_EQ(Code::eBinaryNotAccessible, RaisedBy([] { CBinary().GetData(); }).code);
}

TEST(Binary, TextsKeepTheirForms) {
    // The explicit length 5 is needed, since a std::string made from the bare literal would end at
    // the embedded zero and hold just "ab".
    const std::string withZero("ab\0cd", 5);
    EXPECT_EQ(5u, CBinary(withZero).GetSize());
    EXPECT_EQ(2u, CBinary(withZero.c_str()).GetSize()) << "a C text stops at its first zero";
    EXPECT_EQ(withZero, CBinary(withZero).MakeCString());
    // An empty buffer gives an empty text here, whereas GetData on an empty buffer raises an
    // exception.
    EXPECT_EQ("", CBinary().MakeCString());
    const std::vector<uint8_t> array = {1, 2, 3, 0, 255};
    EXPECT_EQ(array, Bytes(CBinary(array)));
}

// The casts choose the overload and with it the width written. The stream has no type marks, so
// the reader must use variables of the same types in the same order. For example -2 as int16_t is
// 0xFFFE and appears as FE FF; 1.5f is 0x3FC00000 and appears as 00 00 C0 3F.
TEST(Binary, ScalarsAreLittleEndianWithoutPadding) {
    CBinary b;
    b << true << 'A' << static_cast<uint8_t>(0xFE) << static_cast<int16_t>(-2)
      << static_cast<uint16_t>(0x1234) << static_cast<int32_t>(-3)
      << static_cast<uint32_t>(0x89ABCDEF) << static_cast<int64_t>(0x0102030405060708) << 1.5f
      << -2.25;
    const std::vector<uint8_t> expected = {1,    'A',  0xFE, 0xFE, 0xFF, 0x34, 0x12, 0xFD, 0xFF,
                                           0xFF, 0xFF, 0xEF, 0xCD, 0xAB, 0x89, 8,    7,    6,
                                           5,    4,    3,    2,    1,    0,    0,    0xC0, 0x3F,
                                           0,    0,    0,    0,    0,    0,    0x02, 0xC0};
    EXPECT_EQ(expected, Bytes(b));
    CBinaryReader r(b);
    bool flag = false;
    char c = 0;
    uint8_t u8 = 0;
    int16_t i16 = 0;
    uint16_t u16 = 0;
    int32_t i32 = 0;
    uint32_t u32 = 0;
    int64_t i64 = 0;
    float f = 0;
    double d = 0;
    r >> flag >> c >> u8 >> i16 >> u16 >> i32 >> u32 >> i64 >> f >> d;
    EXPECT_TRUE(flag);
    EXPECT_EQ('A', c);
    EXPECT_EQ(0xFE, u8);
    EXPECT_EQ(-2, i16);
    EXPECT_EQ(0x1234, u16);
    EXPECT_EQ(-3, i32);
    EXPECT_EQ(0x89ABCDEFu, u32);
    EXPECT_EQ(0x0102030405060708, i64);
    EXPECT_EQ(1.5f, f);
    EXPECT_EQ(-2.25, d);
    // Equal positions show that reading consumed exactly the 35 bytes written, so no width differs
    // between the two directions.
    EXPECT_EQ(b.GetSize(), r.GetCurrentPosition());
    // Any nonzero byte reads as true.
    CBinary seven;
    seven << static_cast<uint8_t>(7);
    CBinaryReader r7(seven);
    r7 >> flag;
    EXPECT_TRUE(flag);
}

TEST(Binary, StringsInBothFormsAndNestedBuffers) {
    CBinary b;
    b << std::string("hello") << CBinary(std::string("\x01\x02", 2)) << std::string();
    // magic, count 6, "hello", zero; count 2, two bytes; magic, count 1, zero
    ASSERT_EQ(4u + 4 + 5 + 1 + 4 + 2 + 4 + 4 + 1, b.GetSize());
    // The targets start with other contents, so that a read which appended or left them alone
    // would show.
    std::string s = "x";
    CBinary nested("junk");
    CBinaryReader r(b);
    r >> s;
    EXPECT_EQ("hello", s);
    r >> nested;
    EXPECT_EQ(std::string("\x01\x02", 2), nested.MakeCString());
    r >> s;
    EXPECT_EQ("", s);

    // The other accepted form has its own magic number, and its count is the plain length without
    // a closing zero: 4 + 4 + 5 = 13 bytes for "hello". The same operator reads both forms by
    // trying one magic number after the other.
    CBinary old;
    old << CMagicNumber("std_string_ascii") << static_cast<uint32_t>(5);
    old.Append(std::string("hello"));
    CBinaryReader ro(old);
    ro >> s;
    EXPECT_EQ("hello", s);
    EXPECT_EQ(old.GetSize(), ro.GetCurrentPosition());

    // A record of a foreign kind matches neither form, and the error that reaches the caller is
    // the one that names the form tried last.
    CBinary wrong;
    wrong << CMagicNumber("TimeSpan") << static_cast<uint32_t>(5);
    wrong.Append(std::string("hello"));
    CBinaryReader rw(wrong);
    const Raised e = RaisedBy([&] { rw >> s; });
    EXPECT_EQ(Code::eBinaryReaderWrongMagic, e.code);
    EXPECT_NE(std::string::npos, e.text.find("(std_string_ascii)"))
        << "raised by the second attempt: " << e.text;
}

TEST(BinaryReader, ErrorsAndTheirTexts) {
    EXPECT_EQ(Code::eBinaryNotAccessible, RaisedBy([] { CBinaryReader r{CBinary()}; }).code);
    const CBinary five("12345");
    CBinaryReader r(five);
    // At offset 2 of 5 bytes three are left, so the read of 4 just misses. The target has room for
    // 8, which leaves the source as the sole limit.
    r.SkipData(2);
    char out[8];
    const Raised read = RaisedBy([&] { r.ReadData(out, 4); });
    EXPECT_EQ(Code::eBinaryReaderOutOfBounds, read.code);
    EXPECT_EQ("Reading from CBinaryReader out of bounds (Trying to read 4 bytes from buffer of "
              "size 5 at offset 2)",
              read.text);
    EXPECT_EQ(2u, r.GetCurrentPosition()) << "a failed read leaves the position";
    const Raised skip = RaisedBy([&] { r.SkipData(9); });
    EXPECT_EQ("Reading from CBinaryReader out of bounds (Trying to skip 9 bytes from buffer of "
              "size 5 at offset 2)",
              skip.text);
    // One byte is still available at offset 2, so the null target is the only thing wrong with
    // this call.
    EXPECT_EQ(Code::eNullPointer, RaisedBy([&] { r.ReadData(nullptr, 1); }).code);
    // A count far beyond the buffer fails without reading or allocating it.
    CBinary huge;
    huge << CMagicNumber("CString-ASCII") << static_cast<uint32_t>(0xFFFFFFFF);
    CBinaryReader rh(huge);
    std::string s;
    EXPECT_EQ(Code::eBinaryReaderOutOfBounds, RaisedBy([&] { rh >> s; }).code);
    // The magic number and the count, 4 bytes each, were read successfully before the text failed.
    // A compound read is thus not rolled back as a whole.
    EXPECT_EQ(8u, rh.GetCurrentPosition()) << "after the parts already read";
    CBinaryReader copy(r);
    EXPECT_EQ(2u, copy.GetCurrentPosition());
}

// A default-constructed version has no value, and each operation on it has its own error code, 23
// to 28. Even comparing the object with itself raises, so there is no shortcut for identical
// objects.
TEST(VersionNumber, UninitialisedAndMismatched) {
    const CVersionNumber none;
    const struct {
        std::function<void()> call;
        int code;
        const char* what;
    } cases[] = {
        {[&] { (void)none.AsString(); }, 23, "AsString()"},
        {[&] { (void)none.AsLong(); }, 24, "AsLong()"},
        {[&] { (void)none.GetMajorNumber(); }, 25, "GetMajorNumber()"},
        {[&] { (void)none.GetMinorNumber(); }, 26, "GetMinorNumber()"},
        {[&] { (void)none.IsEqualTo(none); }, 27, "operator==()"},
        {[&] {
             CBinary b;
             b << none;
         },
         28, "operator<<()"},
    };
    for (const auto& c : cases) {
        const Raised e = RaisedBy(c.call);
        EXPECT_EQ(c.code, e.code);
        EXPECT_EQ(std::string("Calling ") + c.what + " on an uninitialized CVersionNumber", e.text);
    }
    const CVersionNumber v(2, 7);
    EXPECT_EQ("2.7", v.AsString());
    EXPECT_EQ(2 * 65536 + 7, v.AsLong());
    // The major number sits above 16 bits of minor number, so 1.65535 is 131071 and still below
    // 2.7, which is 131079.
    EXPECT_TRUE(v.IsGreaterThan(CVersionNumber(1, 65535)));
    EXPECT_TRUE(v.IsEqualTo(CVersionNumber(2, 7)));

    CBinary b;
    b << CVersionNumber(1, 0) << CVersionNumber(1, 0);
    CBinaryReader r(b);
    // As with magic numbers, an uninitialised version adopts what it reads and an initialised one
    // demands an exact match, so 1.0 is refused where 1.1 is expected.
    CVersionNumber taken;
    r >> taken;
    EXPECT_EQ("1.0", taken.AsString());
    CVersionNumber expected(1, 1);
    const Raised e = RaisedBy([&] { r >> expected; });
    EXPECT_EQ(Code::eBinaryReaderWrongVersion, e.code);
    EXPECT_EQ("Reading wrong CVersionNumber from CBinaryReader (Found V1.0 but expecting V1.1)",
              e.text);
}

TEST(Binary, Variants) {
    using namespace platform::com;
    const CBinary data(std::string("\x00\x01\xFF", 3));
    Variant v = data.MakeVariant();
    ASSERT_EQ(VT_ARRAY | VT_UI1, v.vt);
    // Starting from -1 makes sure that the 0 checked below was written by the call.
    int32_t lower = -1;
    SafeArrayGetLBound(v.parray, 1, &lower);
    EXPECT_EQ(0, lower);
    EXPECT_TRUE(CBinary(&v) == data);

    Variant number(int32_t{5});
    EXPECT_EQ(Code::eBinaryNotByteArray, RaisedBy([&] { CBinary b(&number); }).code);
    VARIANT nullArray;
    nullArray.vt = VT_ARRAY | VT_UI1;
    nullArray.parray = nullptr;
    EXPECT_EQ(Code::eBinaryNullData, RaisedBy([&] { CBinary b(&nullArray); }).code);
    // Two dimensions of two elements each, with lower bound 0. The element type is right, so the
    // refusal rests on the number of dimensions alone.
    SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
    Variant square = Variant::FromArray(SafeArrayCreate(VT_UI1, 2, bounds));
    EXPECT_EQ(Code::eBinaryNotOneDimension, RaisedBy([&] { CBinary b(&square); }).code);
    // An array without elements is valid, unlike the null array above, and replaces the earlier
    // contents by nothing.
    Variant empty = Variant::FromArray(SafeArrayCreateVector(VT_UI1, 0, 0));
    CBinary filled("abc");
    filled.CopyFromVariant(&empty);
    EXPECT_EQ(0u, filled.GetSize());
}

TEST(Binary, Files) {
    suite::test::TempDir dir;
    const CBinary data(TestData(250000, true));
    data.SaveInFile(dir / "data.bin");
    CBinary back("old");
    CBinary::ReadFromFile(dir / "data.bin", back);
    EXPECT_TRUE(back == data);
    CBinary("x").SaveInFile(dir / "data.bin");
    CBinary::ReadFromFile(dir / "data.bin", back);
    EXPECT_EQ("x", back.MakeCString()) << "the file is truncated";
    try {
        CBinary::ReadFromFile(dir / "missing.bin", back);
        ADD_FAILURE() << "a missing file was read";
    } catch (const CMFCException& e) {
        EXPECT_EQ("MFCException", e.GetKindName());
        EXPECT_NE("", e.GetErrorText());
    }
    // Saving does not create missing folders.
    EXPECT_THROW(data.SaveInFile(dir / "no/such/folder.bin"), CMFCException);
}

TEST(Binary, CompressEqualsPythonZlib) {
    SKIP_WITHOUT_PYTHON3();
    suite::test::TempDir dir;
    const std::string compress =
        "import sys, zlib\n"
        "data = open(sys.argv[1], 'rb').read()\n"
        "open(sys.argv[2], 'wb').write(zlib.compress(data, int(sys.argv[3])))\n";
    const struct {
        std::string data;
        int level;
    } cases[] = {
        {"hello", 6},
        {TestData(1000000, false), 1}, // many input chunks, small output
        {TestData(1000000, false), 9},
        {TestData(350000, true), 6}, // several output chunks of 100000 bytes
        {TestData(99999, true), -1}, // the default level
    };
    // Output is compared byte for byte, which holds only while both sides compress with zlib code
    // that makes the same choices. The buffers are new in each pass, so nothing carries over from
    // the case before.
    for (const auto& c : cases) {
        const CBinary input(c.data);
        input.SaveInFile(dir / "in.bin");
        ASSERT_TRUE(kivtest::RunPython3(
            compress, {dir / "in.bin", dir / "out.bin", std::to_string(c.level)}));
        CBinary reference, compressed, back;
        CBinary::ReadFromFile(dir / "out.bin", reference);
        ASSERT_TRUE(input.Compress(compressed, c.level));
        EXPECT_TRUE(compressed == reference)
            << c.data.size() << " bytes at level " << c.level << ": " << compressed.GetSize()
            << " against " << reference.GetSize();
        ASSERT_TRUE(compressed.Decompress(back));
        EXPECT_TRUE(back == input);
    }
    // At level 0 zlib cuts its stored blocks where the output buffer ends, so the bytes
    // depend on the output chunks; python must read the stream back.
    const CBinary input(TestData(350000, true));
    CBinary stored;
    ASSERT_TRUE(input.Compress(stored, 0));
    stored.SaveInFile(dir / "stored.bin");
    const std::string decompress = "import sys, zlib\n"
                                   "data = open(sys.argv[1], 'rb').read()\n"
                                   "open(sys.argv[2], 'wb').write(zlib.decompress(data))\n";
    ASSERT_TRUE(kivtest::RunPython3(decompress, {dir / "stored.bin", dir / "back.bin"}));
    CBinary back;
    CBinary::ReadFromFile(dir / "back.bin", back);
    EXPECT_TRUE(back == input);
}

TEST(Binary, DecompressRefusesWhatIsNoWholeStream) {
    const CBinary input(TestData(300000, true));
    CBinary compressed;
    ASSERT_TRUE(input.Compress(compressed, 6));
    CBinary out;
    // Not zlib at all, cut in the middle, cut before the check value, one bit changed.
    CBinary truncated, noCheck, flipped(compressed);
    truncated.Append(compressed.GetData(), compressed.GetSize() / 2);
    // A zlib stream ends with a four-byte Adler-32 check value. Cutting two bytes leaves the
    // compressed data complete but the check value not.
    noCheck.Append(compressed.GetData(), compressed.GetSize() - 2);
    // The last byte belongs to the check value, so here the data unpack in full and only the final
    // comparison can fail.
    flipped.GetData()[flipped.GetSize() - 1] ^= 1;
    for (const CBinary* bad :
         std::initializer_list<const CBinary*>{&input, &truncated, &noCheck, &flipped}) {
        // The same output buffer serves each pass, so it has to be overwritten on failure too: the
        // caller gets false and the input unchanged.
        EXPECT_FALSE(bad->Decompress(out));
        EXPECT_TRUE(out == *bad) << "a copy of the input";
    }
    EXPECT_FALSE(CBinary().Decompress(out));
    EXPECT_EQ(0u, out.GetSize());
    // Data after the end of the stream are ignored.
    CBinary trailing(compressed);
    trailing.Append(std::string("trailer"));
    ASSERT_TRUE(trailing.Decompress(out));
    EXPECT_TRUE(out == input);
    // Empty input and a level zlib refuses.
    EXPECT_FALSE(CBinary().Compress(out, 6));
    EXPECT_EQ(0u, out.GetSize());
    // zlib levels run from -1 to 9. With 42 the call returns false and hands back the uncompressed
    // input, so a caller must look at the result to know which form it holds.
    EXPECT_FALSE(input.Compress(out, 42));
    EXPECT_TRUE(out == input);
}

TEST(Binary, ByteOrderFunctions) {
    uint32_t words[2] = {0x01020304, 0xA0B0C0D0};
    uint32_t copy[2] = {};
    // Arrays decay to pointers here, so this compares addresses: the three-argument form returns
    // its target, and the two-argument form below converts in place and returns the same array.
    EXPECT_EQ(copy, Long32FromLittleEndian(copy, words, 2));
    EXPECT_EQ(0x01020304u, copy[0]) << "a little-endian host changes nothing";
    EXPECT_EQ(words, Long32FromLittleEndian(words, 2));
    uint16_t shorts[1] = {0x0102};
    EXPECT_EQ(0x0102, Short16FromLittleEndian(shorts, 1)[0]);
}

} // namespace
