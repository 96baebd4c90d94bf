#pragma once
// MD5 digests (RFC 1321) of texts, byte buffers and whole files.

#include "foundation/KivGeneric/Binary.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace VEXA::KIV::GENERIC {

// The digest state of RFC 1321: chaining values, the count of bits digested (low word
// first) and the block of input not yet transformed.
struct MD5Context {
    uint32_t buf[4];
    uint32_t bits[2];
    uint8_t in[64];
};

void MD5Init(MD5Context* context);
// Any length: the bit count is 64-bit, as the algorithm defines it.
void MD5Update(MD5Context* context, const uint8_t* data, size_t length);
// Writes the 16-byte digest and wipes the state; MD5Init must come before new input.
void MD5Final(uint8_t digest[16], MD5Context* context);
void MD5Transform(uint32_t buf[4], const uint32_t in[16]);

class CFingerPrint {
public:
    class MD5 {
    public:
        MD5();
        explicit MD5(const std::string& text);
        explicit MD5(const CBinary& bytes);
        MD5(const MD5&) = delete;
        MD5& operator=(const MD5&) = delete;

        void Reset();
        void Add(const std::string& text); // its characters, no terminator
        void Add(const CBinary& bytes);
        void Add(const void* data, size_t count);
        void Add(uint8_t byte);
        // Finishes the digest (16 bytes). Asking again gives the same digest; Add after
        // Get without Reset raises code 1, as the input would be lost.
        CBinary Get();
        bool Compare(const CBinary& digest);

        static uint32_t GetChecksumLength() { return 16; }
        // The digest of the whole file, read through a read-only mapping. Code 6 when the
        // file has no status, CMFCException when it cannot be opened, code 3 when it
        // cannot be mapped. An empty file has the digest of empty input.
        static CBinary ChecksumFileContents(const std::string& path);

    private:
        std::unique_ptr<MD5Context> m_Context;
        CBinary m_Digest;
        bool m_Finished = false;
    };
};

} // namespace VEXA::KIV::GENERIC
