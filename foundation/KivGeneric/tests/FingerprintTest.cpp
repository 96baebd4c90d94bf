/*
 * Checks the MD5 digest and the base64, hash, search and wildcard helpers against fixed values and
 * against other programs. An MD5 object takes input through Add until Get ends the digest, and
 * needs Reset before it takes more. Digests come back as CBinary and pass through Hex to be
 * compared as text. The same input is fed whole and in pieces, because the digest must not depend
 * on where the calls cut it. Where md5sum or python3 is missing, the test is skipped from that
 * point on.
 */
#include "foundation/KivGeneric/Fingerprint.h"
#include "PythonReference.h"
#include "foundation/KivGeneric/FileSpec.h"
#include "foundation/KivGeneric/KivException.h"
#include "platform/fs/FileSystem.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <sys/stat.h>

using namespace VEXA::KIV::GENERIC;

namespace {

// A 16-byte digest becomes 32 lower-case digits. The two-digit format keeps leading zeros, so byte
// 0x0c gives "0c"; without them digests would differ in length from the expected texts.
std::string Hex(const CBinary& bytes) {
    std::string out;
    // Two digits and the terminating null that snprintf writes.
    char two[3];
    for (uint32_t i = 0; i < bytes.GetSize(); ++i) {
        std::snprintf(two, sizeof two, "%02x", bytes.GetData()[i]);
        out += two;
    }
    return out;
}

struct Rfc1321Case {
    const char* input;
    const char* digest;
};
// The lengths matter as much as the texts. With 62 characters the padding byte and the 8-byte
// length no longer fit into the 64-byte block (62 + 1 + 8 = 71), so a second block is needed; 80
// characters fill one block and leave 16 over.
const Rfc1321Case kRfc1321[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(Fingerprint, Rfc1321SuiteWholeAndInPieces) {
    for (const auto& c : kRfc1321) {
        const std::string text = c.input;
        EXPECT_EQ(c.digest, Hex(CFingerPrint::MD5(text).Get())) << text;
        EXPECT_EQ(c.digest, Hex(CFingerPrint::MD5(CBinary(text)).Get())) << text;
        // Every cut into two pieces, and byte by byte.
        for (size_t cut = 0; cut <= text.size(); ++cut) {
            CFingerPrint::MD5 md5;
            // The cut runs from 0 to the full length, so either piece may be empty. The first
            // piece goes in as a string and the second as pointer and length, which mixes both
            // ways of adding in one digest.
            md5.Add(text.substr(0, cut));
            md5.Add(text.data() + cut, text.size() - cut);
            EXPECT_EQ(c.digest, Hex(md5.Get())) << text << " cut at " << cut;
        }
        CFingerPrint::MD5 bytes;
        for (char ch : text)
            bytes.Add(static_cast<uint8_t>(ch));
        // Empty input of either kind must leave the digest as it was.
        bytes.Add(CBinary());
        bytes.Add(text.data(), 0);
        EXPECT_EQ(c.digest, Hex(bytes.Get())) << text;
    }
    // Pieces that cross several 64-byte blocks at once, against the whole.
    std::string long_(1000, '\0');
    // As 7 and 256 share no factor, the first 256 positions hold every byte value once, zero
    // included. The length, not a terminator, has to bound the input.
    for (size_t i = 0; i < long_.size(); ++i)
        long_[i] = static_cast<char>(i * 7 + 3);
    const CBinary whole = CFingerPrint::MD5(long_).Get();
    CFingerPrint::MD5 pieces;
    // The steps run 1, 4, 13, 40, 121, 164 and so on, so the pieces begin at uneven places within
    // a block. The piece of 121 covers bytes 58 to 178 and crosses two block borders. The last
    // piece is cut to what is left.
    for (size_t at = 0, step = 1; at < long_.size(); at += step, step = step * 3 % 200 + 1)
        pieces.Add(long_.data() + at, std::min(step, long_.size() - at));
    EXPECT_EQ(Hex(whole), Hex(pieces.Get()));
}

TEST(Fingerprint, GetCompareAndReset) {
    CFingerPrint::MD5 md5("abc");
    const CBinary first = md5.Get();
    EXPECT_EQ(16u, first.GetSize());
    EXPECT_EQ(16u, CFingerPrint::MD5::GetChecksumLength());
    EXPECT_EQ(Hex(first), Hex(md5.Get())); // asking again gives the same digest
    EXPECT_TRUE(md5.Compare(first));
    EXPECT_FALSE(md5.Compare(CFingerPrint::MD5("abd").Get()));
    // Get has closed the digest, so further input is refused with code 1 instead of being mixed
    // into a finished state.
    try {
        md5.Add("more");
        FAIL() << "input after Get without Reset was accepted";
    } catch (const CKivSuppException& e) {
        EXPECT_EQ(1, e.GetErrorCode());
    }
    // The digest of "a" equals the one in the table, so nothing of the earlier "abc" survives
    // Reset.
    md5.Reset();
    md5.Add("a");
    EXPECT_EQ("0cc175b9c0f1b6a831c399e269772661", Hex(md5.Get()));
}

TEST(Fingerprint, ChecksumOfFiles) {
    suite::test::TempDir dir;
    ASSERT_TRUE(platform::fs::WriteFile(dir / "empty", ""));
    EXPECT_EQ("d41d8cd98f00b204e9800998ecf8427e",
              Hex(CFingerPrint::MD5::ChecksumFileContents(dir / "empty")));
    ASSERT_TRUE(platform::fs::WriteFile(dir / "Digest.TXT", "message digest"));
    // The name is asked for in another letter case than it was written in, and the file must still
    // be found.
    EXPECT_EQ("f96b697d7cb7938d525a2f31aaf161d0",
              Hex(CFingerPrint::MD5::ChecksumFileContents(dir / "digest.txt")));

    try {
        CFingerPrint::MD5::ChecksumFileContents(dir / "missing");
        FAIL();
    } catch (const CKivSuppException& e) {
        EXPECT_EQ(6, e.GetErrorCode());
        // The / binds tighter than the +, so the path is built first and then set into the
        // message.
        EXPECT_EQ("File " + dir / "missing" + " does not exist", e.GetErrorText());
    }
    // A directory fails with another exception type than a missing file does.
    EXPECT_THROW(CFingerPrint::MD5::ChecksumFileContents(dir.path()), CMFCException);
    // Opening a named pipe for reading normally blocks until a writer opens it, and none does
    // here. If the check for this case were lost, the test would hang rather than fail.
    ASSERT_EQ(0, ::mkfifo((dir / "pipe").c_str(), 0600));
    try {
        CFingerPrint::MD5::ChecksumFileContents(dir / "pipe"); // must not wait for a writer
        FAIL();
    } catch (const CKivSuppException& e) {
        EXPECT_EQ(3, e.GetErrorCode());
    }
}

TEST(Fingerprint, ChecksumOfALargeFileEqualsMd5sum) {
    if (!kivtest::HaveProgram("md5sum"))
        GTEST_SKIP() << "md5sum is not installed";
    suite::test::TempDir dir;
    const std::string path = dir / "large.bin";
    {
        // The fixed seed gives the same file content on every run, so a mismatch can be
        // reproduced.
        std::mt19937_64 random(85);
        std::string block(1 << 20, '\0');
        for (int mb = 0; mb < 100; ++mb) {
            // The block size of 1 << 20 is a multiple of 8, so the last copy ends exactly at the
            // end of the block.
            for (size_t i = 0; i < block.size(); i += 8) {
                const uint64_t v = random();
                std::memcpy(&block[i], &v, 8);
            }
            ASSERT_TRUE(platform::fs::WriteFile(path, block, mb > 0));
        }
    }
    // A length that is no multiple of 64 exercises the padding of a partial block.
    ASSERT_TRUE(platform::fs::WriteFile(path, "tail", true));
    const auto out = kivtest::RunProgram("md5sum", {path});
    ASSERT_TRUE(out.has_value());
    // md5sum prints the file name behind the digest, so only the first 32 characters are compared.
    EXPECT_EQ(out->substr(0, 32), Hex(CFingerPrint::MD5::ChecksumFileContents(path)));
}

// The alphabet has the lower-case letters first, unlike the usual one. Byte 0xfb splits into 62
// and, padded with zero bits, 48; these give "+" and "W", where standard base64 has "w". One
// leftover byte ends in "==", two end in "=".
TEST(StringHelper, EncodeBase64AndFingerprint) {
    const uint8_t bytes[] = {0xfb, 0xff, 0xbf, 0x00};
    struct Case {
        size_t count;
        const char* text;
    } cases[] = {{0, ""}, {1, "+W=="}, {2, "+/8="}, {3, "+/+/"}, {4, "+/+/aa=="}};
    for (const auto& c : cases)
        EXPECT_EQ(c.text, CStringHelper::EncodeBase64(bytes, c.count)) << c.count;

    const std::string fingerprint = CStringHelper::CalcFingerprint("abc");
    // The 16 digest bytes make five groups of three and one byte over: 5 * 4 + 4 = 24 characters,
    // the last two being padding.
    EXPECT_EQ(24u, fingerprint.size());
    EXPECT_EQ("==", fingerprint.substr(22));
    const CBinary digest = CFingerPrint::MD5("abc").Get();
    EXPECT_EQ(CStringHelper::EncodeBase64(digest.GetData(), digest.GetSize()), fingerprint);

    // Against python's base64 with its alphabet mapped onto ours, over every tail length.
    SKIP_WITHOUT_PYTHON3();
    // The script builds the same 300 bytes with the same formula, so nothing is passed to it. The
    // two formulas must be changed together.
    std::string data;
    for (int i = 0; i < 300; ++i)
        data += static_cast<char>((i * 151 + 17) & 0xff);
    const char* script =
        "import base64,sys\n"
        "std=b'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/'\n"
        "our=b'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+/'\n"
        "d=bytes(((i*151+17)&255) for i in range(300))\n"
        "for n in range(0,300,7):\n"
        "  print(base64.b64encode(d[:n]).translate(bytes.maketrans(std,our)).decode())\n";
    const auto out = kivtest::RunPython3(script, {});
    ASSERT_TRUE(out.has_value());
    size_t line = 0;
    // This loop must step like the one in the script, or lines and lengths fall out of step. As 7
    // leaves 1 when divided by 3, the lengths have 0, 1 and 2 tail bytes in turn. The first line
    // is empty, for length 0.
    for (size_t n = 0; n < 300; n += 7) {
        const size_t end = out->find('\n', line);
        ASSERT_NE(std::string::npos, end);
        EXPECT_EQ(out->substr(line, end - line),
                  CStringHelper::EncodeBase64(reinterpret_cast<const uint8_t*>(data.data()), n))
            << n;
        line = end + 1;
    }
}

TEST(StringHelper, SearchCountCompareAndTrim) {
    EXPECT_EQ("xx", CStringHelper::ReplaceCI("AbcABC", "abc", "x"));
    EXPECT_EQ("A-A-", CStringHelper::ReplaceCI("AbcABC", "bC", "-"));
    EXPECT_EQ(2, CStringHelper::CountInstancesOf("aaaa", "aa"));
    EXPECT_EQ(2, CStringHelper::CountInstancesOfCI("AaAa", "aA"));
    EXPECT_EQ(0, CStringHelper::CountInstancesOfCI("abc", ""));
    EXPECT_EQ(108966u, CStringHelper::Hash("abc"));
    EXPECT_EQ(0u, CStringHelper::Hash(""));

    // The result counts from the start of the text, not from the start position: "ABC" searched
    // from 1 is found at 3. A negative start acts like 0, a start at or beyond the end finds
    // nothing, and an empty part is found at 0 even when the search starts at 2.
    struct Find {
        const char* text;
        const char* part;
        int start;
        int found;
    } finds[] = {{"abcABC", "ABC", 0, 0}, {"abcABC", "ABC", 1, 3}, {"abcABC", "c", 6, -1},
                 {"abc", "x", 0, -1},     {"abc", "", 2, 0},       {"abc", "a", 9, -1},
                 {"abc", "C", -4, 2}};
    for (const auto& f : finds)
        EXPECT_EQ(f.found, CStringHelper::FindCI(f.text, f.part, f.start))
            << f.text << "/" << f.part << "/" << f.start;

    // Affixes are compared without regard to case and removed once: "LoLo" without "lo" is "Lo"
    // from either end. A text that does not carry the affix comes back unchanged, also when the
    // affix is the longer one.
    struct Affix {
        const char* text;
        const char* affix;
        bool begins;
        const char* withoutLeading;
        bool ends;
        const char* withoutTrailing;
    } affixes[] = {
        {"Hello", "HE", true, "llo", false, "Hello"},
        {"He", "Hello", false, "He", false, "He"},
        {"Hello", "", true, "Hello", true, "Hello"},
        {"dir\\\\", "\\", false, "dir\\\\", true, "dir\\"},
        {"LoLo", "lo", true, "Lo", true, "Lo"},
    };
    for (const auto& a : affixes) {
        EXPECT_EQ(a.begins, CStringHelper::BeginsWith(a.text, a.affix)) << a.text << "/" << a.affix;
        EXPECT_EQ(a.withoutLeading, CStringHelper::RemoveLeading(a.text, a.affix)) << a.text;
        EXPECT_EQ(a.ends, CStringHelper::EndsWith(a.text, a.affix)) << a.text << "/" << a.affix;
        EXPECT_EQ(a.withoutTrailing, CStringHelper::RemoveTrailing(a.text, a.affix)) << a.text;
    }
    std::string key = "abc";
    // Overload resolution can treat a non-const and a const string differently, so both are tried.
    // Each must give the text hash: (97 * 33 + 98) * 33 + 99 = 108966.
    EXPECT_EQ(108966u, HashKey(key));
    EXPECT_EQ(108966u, HashKey(static_cast<const std::string&>(key)));
}

// In "[!]a]" the first "]" belongs to the set, so the pattern accepts one character that is
// neither "]" nor "a". An unclosed set fails behind a star too.
TEST(Wildcard, TheEdgeCasesOfMatching) {
    struct Case {
        const char* pattern;
        const char* text;
        bool fit;
    } cases[] = {
        {"*.txt", "a.txt", true}, {"*.txt", "a.txt.bak", false},
        {"a?c", "abc", true},     {"a?c", "ac", false},
        {"[a-c]x", "bx", true},   {"[!a-c]x", "bx", false},
        {"[!a-c]x", "dx", true},  {"*", "", true},
        {"?", "", false},         {"[]]", "]", true},
        {"C:\\*", "C:\\x", true}, {"*[0-9]", "abc7", true},
        {"[a", "a", false},       {"*[a", "xa", false},
        {"[!]a]", "b", true},     {"[!]a]", "]", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.fit, CWildcard::wildcardfit(c.pattern, c.text)) << c.pattern << " / " << c.text;
    EXPECT_FALSE(CWildcard::wildcardcontained("abc"));
    // A closing bracket alone already counts as a wildcard character.
    for (const char* t : {"a]b", "a*", "?", "[x"})
        EXPECT_TRUE(CWildcard::wildcardcontained(t)) << t;
}

} // namespace
