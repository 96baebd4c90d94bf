#include "platform/diagram/ODObject.h"

#include <algorithm>
#include <bit>
#include <mutex>
#include <new>

namespace platform::diagram {

IMPLEMENT_DYNAMIC(CODRefObject, CObject)

namespace {
thread_local CODLoadGuard* t_guard = nullptr;

#if defined(__SANITIZE_ADDRESS__)
#define PLATFORM_DIAGRAM_POOL 0 // the sanitizer sees every object on its own
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PLATFORM_DIAGRAM_POOL 0
#endif
#endif
#ifndef PLATFORM_DIAGRAM_POOL
#define PLATFORM_DIAGRAM_POOL 1
#endif

// Slots are multiples of kGrain bytes up to kLargestSlot; larger objects (none of the
// kit's own) take the heap. Slots are cut from blocks of kBlockSize bytes.
constexpr size_t kGrain = 16;
constexpr size_t kLargestSlot = 512;
constexpr size_t kBlockSize = 64 * 1024;

struct FreeSlot {
    FreeSlot* next;
};

// A thread's pool: a free list per slot size and the block being cut. A slot freed on
// another thread joins that thread's lists, which is as good. Blocks are never given back
// (their slots may live in other threads' lists); the list of them keeps them reachable.
struct SlotPool {
    FreeSlot* free[kLargestSlot / kGrain] = {};
    char* next = nullptr;
    char* end = nullptr;
};
thread_local SlotPool t_pool;

char* NewBlock() {
    static std::mutex lock;
    static auto* blocks = new std::vector<void*>;
    void* block = ::operator new(kBlockSize);
    const std::lock_guard<std::mutex> hold(lock);
    blocks->push_back(block);
    return static_cast<char*>(block);
}
} // namespace

void* CODRefObject::operator new(size_t size) {
    if (!PLATFORM_DIAGRAM_POOL || size == 0 || size > kLargestSlot)
        return ::operator new(size);
    const size_t slot = (size + kGrain - 1) / kGrain;
    SlotPool& pool = t_pool;
    if (FreeSlot* p = pool.free[slot - 1]) {
        pool.free[slot - 1] = p->next;
        return p;
    }
    const size_t bytes = slot * kGrain;
    if (static_cast<size_t>(pool.end - pool.next) < bytes) {
        pool.next = NewBlock(); // the rest of the old block stays unused
        pool.end = pool.next + kBlockSize;
    }
    void* p = pool.next;
    pool.next += bytes;
    return p;
}

void CODRefObject::operator delete(void* p, size_t size) noexcept {
    if (!p)
        return;
    if (!PLATFORM_DIAGRAM_POOL || size == 0 || size > kLargestSlot) {
        ::operator delete(p);
        return;
    }
    const size_t slot = (size + kGrain - 1) / kGrain;
    SlotPool& pool = t_pool;
    auto* freed = static_cast<FreeSlot*>(p);
    freed->next = pool.free[slot - 1];
    pool.free[slot - 1] = freed;
}

CODLoadGuard::CODLoadGuard() : m_outer(t_guard) {
    t_guard = this;
}

CODLoadGuard::~CODLoadGuard() {
    t_guard = m_outer;
    // Released here, after the guard is gone, so frees during the release do not re-enter it.
    m_held.clear();
}

void CODLoadGuard::Hold(const CODRefObject* object) {
    if (t_guard)
        t_guard->m_held.emplace_back(object);
}

void WriteRect(CArchive& ar, const ODRect& r) {
    ar << r.left << r.top << r.right << r.bottom;
}

namespace {

int32_t Little32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 |
                                static_cast<uint32_t>(p[3]) << 24);
}

void ReadExactly(CArchive& ar, uint8_t* out, uint32_t count) {
    if (ar.Read(out, count) != count)
        throw new CArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
}

} // namespace

ODRect ReadRect(CArchive& ar) {
    uint8_t b[16];
    ReadExactly(ar, b, sizeof b);
    return {Little32(b), Little32(b + 4), Little32(b + 8), Little32(b + 12)};
}

void ReadPoints(CArchive& ar, int32_t count, std::vector<ODPoint>& points) {
    // In bounded steps, so a count larger than the file fails at its end.
    constexpr int32_t kStep = 512;
    if constexpr (std::endian::native == std::endian::little && sizeof(ODPoint) == 8) {
        // The shapes' few points straight into their room: a point is two int32 as stored.
        if (count >= 0 && count <= kStep) {
            points.resize(static_cast<size_t>(count));
            ReadExactly(ar, reinterpret_cast<uint8_t*>(points.data()),
                        static_cast<uint32_t>(count) * 8);
            return;
        }
    }
    uint8_t b[kStep * 8];
    points.clear();
    for (int32_t done = 0; done < count;) {
        const int32_t n = std::min(kStep, count - done);
        ReadExactly(ar, b, static_cast<uint32_t>(n) * 8);
        for (int32_t i = 0; i < n; ++i)
            points.push_back({Little32(b + 8 * i), Little32(b + 8 * i + 4)});
        done += n;
    }
}

void WritePoint(CArchive& ar, const ODPoint& p) {
    ar << p.x << p.y;
}

ODPoint ReadPoint(CArchive& ar) {
    ODPoint p;
    ar >> p.x >> p.y;
    return p;
}

void FailFormat(const CArchive& ar) {
    throw new CArchiveException(CArchiveException::badIndex, ar.m_strFileName);
}

int32_t ReadSchema(CArchive& ar, int32_t own) {
    int32_t schema = 0;
    ar >> schema;
    if (schema < 0 || schema > own)
        throw new CArchiveException(CArchiveException::badSchema, ar.m_strFileName);
    return schema;
}

int32_t ReadCount32(CArchive& ar, int32_t limit) {
    int32_t n = 0;
    ar >> n;
    if (n < 0 || n > limit)
        FailFormat(ar);
    return n;
}

std::vector<uint8_t> ReadBytes(CArchive& ar, uint32_t count) {
    constexpr uint32_t kStep = 1u << 16;
    std::vector<uint8_t> bytes;
    bytes.reserve(std::min(count, kStep));
    while (bytes.size() < count) {
        const uint32_t part =
            std::min<uint32_t>(kStep, count - static_cast<uint32_t>(bytes.size()));
        const size_t at = bytes.size();
        bytes.resize(at + part);
        if (ar.Read(bytes.data() + at, part) != part)
            throw new CArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
    }
    return bytes;
}

} // namespace platform::diagram
