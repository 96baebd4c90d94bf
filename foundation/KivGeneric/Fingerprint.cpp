/*
 * Computes MD5 digests of byte sequences, texts, binary buffers and whole files. The lower layer
 * is a set of plain functions over an MD5Context: init sets the starting state, update feeds
 * 64-byte blocks to the transform and keeps the remainder, and final pads, writes the digest and
 * wipes the context. The class on top owns one context and caches the finished digest, so input
 * must come before Get or Compare, and Reset must come before new input after either. File
 * checksums run a mapped file through the same class.
 */
#include "foundation/KivGeneric/Fingerprint.h"

#include "foundation/KivGeneric/KivException.h"
#include "platform/framework/File.h"
#include "platform/fs/FileSystem.h"

#include <bit>
#include <cstring>

namespace VEXA::KIV::GENERIC {

namespace {

// Input words are little-endian; on a little-endian host they are read as they stand.
void ToWords(uint32_t out[16], const uint8_t* in) {
    // The copy also makes the input's alignment irrelevant, since callers pass pointers into
    // arbitrary byte data.
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, in, 64);
    } else {
        for (int i = 0; i < 16; ++i)
            out[i] = uint32_t(in[4 * i]) | uint32_t(in[4 * i + 1]) << 8 |
                     uint32_t(in[4 * i + 2]) << 16 | uint32_t(in[4 * i + 3]) << 24;
    }
}

void TransformBlock(uint32_t buf[4], const uint8_t* block) {
    uint32_t words[16];
    ToWords(words, block);
    MD5Transform(buf, words);
}

} // namespace

void MD5Init(MD5Context* ctx) {
    ctx->buf[0] = 0x67452301u;
    ctx->buf[1] = 0xefcdab89u;
    ctx->buf[2] = 0x98badcfeu;
    ctx->buf[3] = 0x10325476u;
    ctx->bits[0] = 0;
    ctx->bits[1] = 0;
}

// Input may arrive in pieces of any size with the same result as one call. With 10 bytes pending
// and 100 new ones, 54 complete the held block, which is transformed, and the other 46 are kept
// for later.
void MD5Update(MD5Context* ctx, const uint8_t* data, size_t length) {
    const uint64_t before = uint64_t(ctx->bits[0]) | uint64_t(ctx->bits[1]) << 32;
    // The total is kept in bits, modulo 2^64, split over two 32-bit words. It also tells how many
    // bytes are pending, so no separate counter exists.
    const uint64_t after = before + (uint64_t(length) << 3);
    ctx->bits[0] = static_cast<uint32_t>(after);
    ctx->bits[1] = static_cast<uint32_t>(after >> 32);
    size_t pending = static_cast<size_t>((before >> 3) & 0x3f);
    if (pending) {
        const size_t room = 64 - pending;
        // Strictly less: input that exactly fills the block must go on to be transformed, as a
        // held block is never left full.
        if (length < room) {
            std::memcpy(ctx->in + pending, data, length);
            return;
        }
        std::memcpy(ctx->in + pending, data, room);
        TransformBlock(ctx->buf, ctx->in);
        data += room;
        length -= room;
    }
    while (length >= 64) {
        TransformBlock(ctx->buf, data);
        data += 64;
        length -= 64;
    }
    // At most 63 bytes remain, which guarantees MD5Final a free place for its marker byte.
    std::memcpy(ctx->in, data, length);
}

// Pads with 0x80 and zeros so that the 8-byte bit count ends a block. With 3 bytes pending, 60
// places follow the marker, 52 are zeroed and the count fills the rest. With 56 pending only 7
// follow, so an extra block is needed.
void MD5Final(uint8_t digest[16], MD5Context* ctx) {
    size_t count = (ctx->bits[0] >> 3) & 0x3f;
    uint8_t* p = ctx->in + count;
    *p++ = 0x80;
    count = 64 - 1 - count;
    if (count < 8) {
        std::memset(p, 0, count);
        TransformBlock(ctx->buf, ctx->in);
        std::memset(ctx->in, 0, 56);
    } else {
        std::memset(p, 0, count - 8);
    }
    for (int i = 0; i < 4; ++i) {
        // Both halves of the count go out low byte first, whatever the host's byte order; a 3-byte
        // message puts 24 in byte 56 and zeros after it.
        ctx->in[56 + i] = static_cast<uint8_t>(ctx->bits[0] >> (8 * i));
        ctx->in[60 + i] = static_cast<uint8_t>(ctx->bits[1] >> (8 * i));
    }
    TransformBlock(ctx->buf, ctx->in);
    for (int i = 0; i < 4; ++i)
        for (int b = 0; b < 4; ++b)
            digest[4 * i + b] = static_cast<uint8_t>(ctx->buf[i] >> (8 * b));
    // The wiped context cannot continue or be finalised again; it needs MD5Init first.
    std::memset(ctx, 0, sizeof *ctx);
}

// Takes the bits of y where x is 1 and those of z where x is 0: x=1100, y=1010, z=0110 gives 1010.
// MD5_F2 reuses it with z as the selector.
#define MD5_F1(x, y, z) (z ^ (x & (y ^ z)))
#define MD5_F2(x, y, z) MD5_F1(z, x, y)
#define MD5_F3(x, y, z) (x ^ y ^ z)
#define MD5_F4(x, y, z) (y ^ (x | ~z))
// Names w several times, so it must be a plain variable. The sums rely on unsigned wrap-around
// modulo 2^32.
#define MD5STEP(f, w, x, y, z, data, s) (w += f(x, y, z) + data, w = std::rotl(w, s), w += x)

// Mixes one block into the running state in four rounds of 16 steps. Each step updates one
// variable from the other three, so the order of the lines is part of the algorithm.
void MD5Transform(uint32_t buf[4], const uint32_t in[16]) {
    uint32_t a = buf[0], b = buf[1], c = buf[2], d = buf[3];

    // This round reads the words in order; the later ones step through them modulo 16, by 5 from
    // word 1, by 3 from word 5 and by 7 from word 0.
    MD5STEP(MD5_F1, a, b, c, d, in[0] + 0xd76aa478u, 7);
    MD5STEP(MD5_F1, d, a, b, c, in[1] + 0xe8c7b756u, 12);
    MD5STEP(MD5_F1, c, d, a, b, in[2] + 0x242070dbu, 17);
    MD5STEP(MD5_F1, b, c, d, a, in[3] + 0xc1bdceeeu, 22);
    MD5STEP(MD5_F1, a, b, c, d, in[4] + 0xf57c0fafu, 7);
    MD5STEP(MD5_F1, d, a, b, c, in[5] + 0x4787c62au, 12);
    MD5STEP(MD5_F1, c, d, a, b, in[6] + 0xa8304613u, 17);
    MD5STEP(MD5_F1, b, c, d, a, in[7] + 0xfd469501u, 22);
    MD5STEP(MD5_F1, a, b, c, d, in[8] + 0x698098d8u, 7);
    MD5STEP(MD5_F1, d, a, b, c, in[9] + 0x8b44f7afu, 12);
    MD5STEP(MD5_F1, c, d, a, b, in[10] + 0xffff5bb1u, 17);
    MD5STEP(MD5_F1, b, c, d, a, in[11] + 0x895cd7beu, 22);
    MD5STEP(MD5_F1, a, b, c, d, in[12] + 0x6b901122u, 7);
    MD5STEP(MD5_F1, d, a, b, c, in[13] + 0xfd987193u, 12);
    MD5STEP(MD5_F1, c, d, a, b, in[14] + 0xa679438eu, 17);
    MD5STEP(MD5_F1, b, c, d, a, in[15] + 0x49b40821u, 22);

    MD5STEP(MD5_F2, a, b, c, d, in[1] + 0xf61e2562u, 5);
    MD5STEP(MD5_F2, d, a, b, c, in[6] + 0xc040b340u, 9);
    MD5STEP(MD5_F2, c, d, a, b, in[11] + 0x265e5a51u, 14);
    MD5STEP(MD5_F2, b, c, d, a, in[0] + 0xe9b6c7aau, 20);
    MD5STEP(MD5_F2, a, b, c, d, in[5] + 0xd62f105du, 5);
    MD5STEP(MD5_F2, d, a, b, c, in[10] + 0x02441453u, 9);
    MD5STEP(MD5_F2, c, d, a, b, in[15] + 0xd8a1e681u, 14);
    MD5STEP(MD5_F2, b, c, d, a, in[4] + 0xe7d3fbc8u, 20);
    MD5STEP(MD5_F2, a, b, c, d, in[9] + 0x21e1cde6u, 5);
    MD5STEP(MD5_F2, d, a, b, c, in[14] + 0xc33707d6u, 9);
    MD5STEP(MD5_F2, c, d, a, b, in[3] + 0xf4d50d87u, 14);
    MD5STEP(MD5_F2, b, c, d, a, in[8] + 0x455a14edu, 20);
    MD5STEP(MD5_F2, a, b, c, d, in[13] + 0xa9e3e905u, 5);
    MD5STEP(MD5_F2, d, a, b, c, in[2] + 0xfcefa3f8u, 9);
    MD5STEP(MD5_F2, c, d, a, b, in[7] + 0x676f02d9u, 14);
    MD5STEP(MD5_F2, b, c, d, a, in[12] + 0x8d2a4c8au, 20);

    MD5STEP(MD5_F3, a, b, c, d, in[5] + 0xfffa3942u, 4);
    MD5STEP(MD5_F3, d, a, b, c, in[8] + 0x8771f681u, 11);
    MD5STEP(MD5_F3, c, d, a, b, in[11] + 0x6d9d6122u, 16);
    MD5STEP(MD5_F3, b, c, d, a, in[14] + 0xfde5380cu, 23);
    MD5STEP(MD5_F3, a, b, c, d, in[1] + 0xa4beea44u, 4);
    MD5STEP(MD5_F3, d, a, b, c, in[4] + 0x4bdecfa9u, 11);
    MD5STEP(MD5_F3, c, d, a, b, in[7] + 0xf6bb4b60u, 16);
    MD5STEP(MD5_F3, b, c, d, a, in[10] + 0xbebfbc70u, 23);
    MD5STEP(MD5_F3, a, b, c, d, in[13] + 0x289b7ec6u, 4);
    MD5STEP(MD5_F3, d, a, b, c, in[0] + 0xeaa127fau, 11);
    MD5STEP(MD5_F3, c, d, a, b, in[3] + 0xd4ef3085u, 16);
    MD5STEP(MD5_F3, b, c, d, a, in[6] + 0x04881d05u, 23);
    MD5STEP(MD5_F3, a, b, c, d, in[9] + 0xd9d4d039u, 4);
    MD5STEP(MD5_F3, d, a, b, c, in[12] + 0xe6db99e5u, 11);
    MD5STEP(MD5_F3, c, d, a, b, in[15] + 0x1fa27cf8u, 16);
    MD5STEP(MD5_F3, b, c, d, a, in[2] + 0xc4ac5665u, 23);

    MD5STEP(MD5_F4, a, b, c, d, in[0] + 0xf4292244u, 6);
    MD5STEP(MD5_F4, d, a, b, c, in[7] + 0x432aff97u, 10);
    MD5STEP(MD5_F4, c, d, a, b, in[14] + 0xab9423a7u, 15);
    MD5STEP(MD5_F4, b, c, d, a, in[5] + 0xfc93a039u, 21);
    MD5STEP(MD5_F4, a, b, c, d, in[12] + 0x655b59c3u, 6);
    MD5STEP(MD5_F4, d, a, b, c, in[3] + 0x8f0ccc92u, 10);
    MD5STEP(MD5_F4, c, d, a, b, in[10] + 0xffeff47du, 15);
    MD5STEP(MD5_F4, b, c, d, a, in[1] + 0x85845dd1u, 21);
    MD5STEP(MD5_F4, a, b, c, d, in[8] + 0x6fa87e4fu, 6);
    MD5STEP(MD5_F4, d, a, b, c, in[15] + 0xfe2ce6e0u, 10);
    MD5STEP(MD5_F4, c, d, a, b, in[6] + 0xa3014314u, 15);
    MD5STEP(MD5_F4, b, c, d, a, in[13] + 0x4e0811a1u, 21);
    MD5STEP(MD5_F4, a, b, c, d, in[4] + 0xf7537e82u, 6);
    MD5STEP(MD5_F4, d, a, b, c, in[11] + 0xbd3af235u, 10);
    MD5STEP(MD5_F4, c, d, a, b, in[2] + 0x2ad7d2bbu, 15);
    MD5STEP(MD5_F4, b, c, d, a, in[9] + 0xeb86d391u, 21);

    // Adding to the old state, rather than replacing it, chains each block to all those before it.
    buf[0] += a;
    buf[1] += b;
    buf[2] += c;
    buf[3] += d;
}

#undef MD5STEP
#undef MD5_F1
#undef MD5_F2
#undef MD5_F3
#undef MD5_F4

CFingerPrint::MD5::MD5() : m_Context(std::make_unique<MD5Context>()) {
    Reset();
}

CFingerPrint::MD5::MD5(const std::string& text) : MD5() {
    Add(text);
}

CFingerPrint::MD5::MD5(const CBinary& bytes) : MD5() {
    Add(bytes);
}

// Also clears the cached digest, so one object can serve several messages in turn.
void CFingerPrint::MD5::Reset() {
    MD5Init(m_Context.get());
    m_Digest.MakeEmpty();
    m_Finished = false;
}

void CFingerPrint::MD5::Add(const void* data, size_t count) {
    // Empty input is accepted even after the digest is finished, and a null pointer with a zero
    // count never reaches memcpy.
    if (count == 0)
        return;
    if (m_Finished)
        KIV_THROW(eMessage, "MD5: Reset must come before new input");
    MD5Update(m_Context.get(), static_cast<const uint8_t*>(data), count);
}

void CFingerPrint::MD5::Add(const std::string& text) {
    Add(text.data(), text.size());
}

void CFingerPrint::MD5::Add(const CBinary& bytes) {
    if (!bytes.IsEmpty())
        Add(bytes.GetData(), bytes.GetSize());
}

void CFingerPrint::MD5::Add(uint8_t byte) {
    Add(&byte, 1);
}

// Finalises on the first call only, because MD5Final destroys the context; later calls return the
// cached digest. Without any input the result is the digest of the empty message.
CBinary CFingerPrint::MD5::Get() {
    if (!m_Finished) {
        uint8_t digest[16];
        MD5Final(digest, m_Context.get());
        m_Digest.MakeEmpty();
        m_Digest.Append(digest, sizeof digest);
        m_Finished = true;
    }
    return m_Digest;
}

// Finishes the digest through Get, so further non-empty input throws until Reset.
bool CFingerPrint::MD5::Compare(const CBinary& digest) {
    return Get() == digest;
}

CBinary CFingerPrint::MD5::ChecksumFileContents(const std::string& path) {
    platform::fs::FileInfo info;
    if (platform::fs::Stat(path, &info) != platform::fs::StatOutcome::Exists)
        KIV_THROW(eFileDoesNotExist, path);
    // Only files and folders are opened: a pipe or device cannot be mapped, and opening
    // a pipe would wait for a writer.
    if (!info.isRegular && !info.isDirectory)
        KIV_THROW(eReadError, path);
    // Writers cannot be kept out here (no share modes): a file changed meanwhile gives
    // the digest of whatever the mapping shows.
    platform::fs::ReadOnlyMapping mapping;
    if (!mapping.Open(path)) {
        // Fetched straight after the failed open, before other calls can replace the error.
        const int32_t osError = platform::fs::LastError();
        if (mapping.failure() == platform::fs::ReadOnlyMapping::Failure::Map)
            KIV_THROW(eReadError, path);
        platform::framework::CFileException error(
            platform::framework::CFileException::OsErrorToException(osError), osError, path);
        throw CMFCException(&error, false, __FILE__, __LINE__);
    }
    MD5 digest;
    // A size of zero adds nothing and yields the digest of the empty message.
    digest.Add(mapping.data(), static_cast<size_t>(mapping.size()));
    mapping.Close();
    return digest.Get();
}

} // namespace VEXA::KIV::GENERIC
