/*
 * Allocates and frees memory either straight through the C library or, once a tracking mode is
 * set, with a header and guard bytes around each block. The public functions take the lock of one
 * shared State, test Tracking and hand over to TrackedMalloc or TrackedFree, which expect that
 * lock to be held already. Tracked blocks hang in doubly linked lists, one per bucket, and the
 * checks and reports walk those lists. A block obtained before tracking began is not in the table,
 * so releasing it later gives a warning and goes to the C library.
 */
#include "dataaccess/yombaioSource/MallocDebug.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "dataaccess/yombaioSource/SysSupport.h"

namespace VEXA::SORV::YOMBA {

namespace {

constexpr unsigned char kGuard = 0xC5;
constexpr unsigned char kFill = 0xA3;

// Lies at the very start of the malloc block and links it into its bucket. Only the pointer to the
// file name is kept, so that name must outlive the block, as a string literal does.
struct Header {
    Header* prev;
    Header* next;
    const char* file;
    int line;
    // The bytes asked for, without header and guards; it also locates the trailing guard at
    // user[size].
    int size;
    unsigned char isNew;
};

// The header is rounded up to 16 bytes so the user area keeps malloc's alignment; its
// last byte is the leading guard.
constexpr size_t kHeadSize = (sizeof(Header) + 1 + 15) / 16 * 16;

// The lists and the headers linked in them are read and changed only with lock held.
struct State {
    std::mutex lock;
    int mode = 0;
    std::vector<Header*> buckets; // empty until MallocDebug
    int shift = 0;
    long debugCount = 0;
};

State& S() {
    static State state;
    return state;
}

unsigned char* UserOf(Header* h) {
    return reinterpret_cast<unsigned char*>(h) + kHeadSize;
}

Header* HeaderOf(void* user) {
    return reinterpret_cast<Header*>(static_cast<unsigned char*>(user) - kHeadSize);
}

// The mask works as a modulo because the bucket count is a power of two. With shift 3 and 32
// buckets, address 0x1040 gives 0x208, which is 520, and 520 & 31 is bucket 8.
size_t BucketOf(const State& s, const void* user) {
    return (reinterpret_cast<uintptr_t>(user) >> s.shift) & (s.buckets.size() - 1);
}

// An empty table would make size() - 1 wrap round in BucketOf, so it counts as not tracking.
bool Tracking(const State& s) {
    return s.mode != 0 && !s.buckets.empty();
}

[[noreturn]] void DebugExit(const State& s) {
    std::fprintf(stderr, "error detected at DebugCount = %ld\n", s.debugCount);
    std::abort();
}

// Tests both guards before answering, so a block damaged at both ends gives two messages. The
// trailing guard is found through the size in the header, which therefore has to be intact.
bool CheckOne(Header* h, const char* name) {
    unsigned char* user = UserOf(h);
    bool ok = true;
    if (user[h->size] != kGuard) {
        std::fprintf(stderr, "%s: write past end of block=0x%lx size=%d\n", name,
                     reinterpret_cast<unsigned long>(user), h->size);
        ok = false;
    }
    if (user[-1] != kGuard) {
        std::fprintf(stderr, "%s: write before start of block=0x%lx size=%d\n", name,
                     reinterpret_cast<unsigned long>(user), h->size);
        ok = false;
    }
    return ok;
}

// CheckOne stands before ok in the expression, so blocks after a damaged one are still tested and
// reported.
bool CheckAll(const State& s, const char* name) {
    bool ok = true;
    for (Header* head : s.buckets)
        for (Header* h = head; h != nullptr; h = h->next)
            ok = CheckOne(h, name) && ok;
    return ok;
}

Header* ListFind(Header* head, const void* user) {
    for (Header* h = head; h != nullptr; h = h->next)
        if (UserOf(h) == user)
            return h;
    return nullptr;
}

void PrintLine(Header* h) {
    std::fprintf(stderr, "addr=0x%-8lx\tsize=%-8d\tfile=%-20s\tline=%d\n",
                 reinterpret_cast<unsigned long>(UserOf(h)), h->size,
                 h->file != nullptr ? h->file : "", h->line);
}

// Lays out header, leading guard, user area and trailing guard in one malloc block and puts it at
// the head of its bucket. It does not return null: a failed allocation ends the program.
void* TrackedMalloc(State& s, size_t size, const char* file, int line) {
    ++s.debugCount;
    if (s.mode == 2 && !CheckAll(s, "MallocV"))
        DebugExit(s);
    // The header records the size as int: a larger block counts as memory not had.
    Header* h = size <= static_cast<size_t>(INT_MAX) - kHeadSize - 1
                    ? static_cast<Header*>(std::malloc(kHeadSize + size + 1))
                    : nullptr;
    if (h == nullptr) {
        std::fprintf(stderr, "MallocV: error no memory left\n");
        DebugExit(s);
    }
    // The fill also runs over the header and both guard positions, so it must come before those
    // are stored.
    std::memset(h, kFill, kHeadSize + size + 1);
    h->file = file;
    h->line = line;
    h->size = static_cast<int>(size);
    h->isNew = 1;
    unsigned char* user = UserOf(h);
    user[-1] = kGuard;
    user[size] = kGuard;
    Header*& head = s.buckets[BucketOf(s, user)];
    h->prev = nullptr;
    h->next = head;
    if (head != nullptr)
        head->prev = h;
    head = h;
    return user;
}

void TrackedFree(State& s, void* block, const char* file, int line) {
    if (block == nullptr)
        return;
    // A reference to the bucket itself, so that unlinking the first block changes the table and
    // not a local copy.
    Header*& head = s.buckets[BucketOf(s, block)];
    Header* h = ListFind(head, block);
    if (h == nullptr) {
        std::fprintf(stderr,
                     "FreeV: Warning attempt to FreeV() (file %s, line %d)\n       address 0x%lx "
                     "that was not allocated by MallocV() family\n",
                     file != nullptr ? file : "", line, reinterpret_cast<unsigned long>(block));
        std::free(block);
        return;
    }
    if (!CheckOne(h, "FreeV"))
        DebugExit(s);
    if (h->prev != nullptr)
        h->prev->next = h->next;
    else
        head = h->next;
    if (h->next != nullptr)
        h->next->prev = h->prev;
    // Overwrites header, user area and trailing guard. The size is read from the header before the
    // fill destroys it, and the block must be unlinked by then because its links are lost here.
    std::memset(h, kFill, kHeadSize + static_cast<size_t>(h->size) + 1);
    std::free(h);
}

} // namespace

// Without tracking, a request for 0 bytes becomes 1, so a null result means failure and not an
// empty block.
void* MallocV(size_t size, const char* sourceFile, int line) {
    State& s = S();
    std::lock_guard guard(s.lock);
    if (!Tracking(s))
        return std::malloc(size == 0 ? 1 : size);
    return TrackedMalloc(s, size, sourceFile, line);
}

void FreeV(void* block, const char* sourceFile, int line) {
    State& s = S();
    std::lock_guard guard(s.lock);
    if (!Tracking(s)) {
        std::free(block);
        return;
    }
    TrackedFree(s, block, sourceFile, line);
}

// The first valid call decides for the rest of the run. Even mode 0 fills the bucket table, so a
// later call with mode 1 finds it set up and only answers 0.
int MallocDebug(int mode) {
    if (mode < 0 || mode > 2)
        return -1;
    State& s = S();
    std::lock_guard guard(s.lock);
    if (!s.buckets.empty())
        return s.mode;
    // Both counts must stay powers of two for the mask in BucketOf.
    s.buckets.assign(mode == 2 ? 32 : 32768, nullptr);
    const int previous = s.mode;
    s.mode = mode;
    s.debugCount = 0;
    s.shift = 3;
    return previous;
}

int MallocVerify() {
    State& s = S();
    std::lock_guard guard(s.lock);
    if (!Tracking(s))
        return 1;
    return CheckAll(s, "MallocVerify") ? 1 : 0;
}

int MallocPrintNew() {
    State& s = S();
    std::lock_guard guard(s.lock);
    for (Header* head : s.buckets)
        for (Header* h = head; h != nullptr; h = h->next)
            if (h->isNew)
                PrintLine(h);
    return static_cast<int>(s.buckets.size());
}

int MallocClearNew() {
    State& s = S();
    std::lock_guard guard(s.lock);
    for (Header* head : s.buckets)
        for (Header* h = head; h != nullptr; h = h->next)
            h->isNew = 0;
    return static_cast<int>(s.buckets.size());
}

void MallocPrintAll() {
    State& s = S();
    std::lock_guard guard(s.lock);
    std::vector<Header*> all;
    for (Header* head : s.buckets)
        for (Header* h = head; h != nullptr; h = h->next)
            all.push_back(h);
    // Sorts pointers only; the lists keep their order. A missing file name compares as an empty
    // one.
    std::sort(all.begin(), all.end(), [](const Header* a, const Header* b) {
        if (a->size != b->size)
            return a->size < b->size;
        const int byName =
            std::strcmp(a->file != nullptr ? a->file : "", b->file != nullptr ? b->file : "");
        if (byName != 0)
            return byName < 0;
        return a->line < b->line;
    });
    for (Header* h : all)
        PrintLine(h);
}

void MallocStat() {
    State& s = S();
    std::lock_guard guard(s.lock);
    if (s.mode != 1 && s.mode != 2)
        return;
    // The first block sets both extremes, so the starting 0 does not count as the smallest size.
    unsigned count = 0, largest = 0, smallest = 0;
    long total = 0;
    for (Header* head : s.buckets) {
        for (Header* h = head; h != nullptr; h = h->next) {
            const auto size = static_cast<unsigned>(h->size);
            largest = count == 0 ? size : std::max(largest, size);
            smallest = count == 0 ? size : std::min(smallest, size);
            total += h->size;
            ++count;
        }
    }
    if (count == 0) {
        std::fprintf(stderr, "MallocStat: blk_cnt = %u, max = %u, min = %u, total = %d\n", 0u, 0u,
                     0u, 0);
        return;
    }
    std::fprintf(stderr, "MallocStat: blk_cnt = %u, max = %u, min = %u, total = %ld\n", count,
                 largest, smallest, total);
}

// The lock is held only for the mode test and released before MallocV takes it again; std::mutex
// is not recursive, so keeping it would block.
void* CallocV(size_t count, size_t size, const char* sourceFile, int line) {
    {
        State& s = S();
        std::lock_guard guard(s.lock);
        if (!Tracking(s))
            return std::calloc(count, size);
    }
    // Tested before multiplying, since a wrapped product would give a block smaller than the
    // caller expects.
    if (size != 0 && count > SIZE_MAX / size)
        return nullptr;
    void* block = MallocV(count * size, sourceFile, line);
    if (block != nullptr)
        std::memset(block, 0, count * size);
    return block;
}

// In a tracking mode a resize is a new block, a copy and a free, all under one lock. A null block
// acts as a plain allocation. The address changes even when the size shrinks, so old pointers into
// the block end here.
void* ReallocV(void* block, size_t size, const char* sourceFile, int line) {
    State& s = S();
    std::lock_guard guard(s.lock);
    if (!Tracking(s))
        return std::realloc(block, size);
    if (size == 0) {
        TrackedFree(s, block, sourceFile, line);
        return nullptr;
    }
    Header* old = nullptr;
    if (block != nullptr) {
        old = ListFind(s.buckets[BucketOf(s, block)], block);
        if (old == nullptr) {
            std::fprintf(stderr,
                         "ReallocV: Warning attempt to ReallocV() address 0x%lx that was not "
                         "allocated by MallocV() family\n",
                         reinterpret_cast<unsigned long>(block));
            // The block has no header, so the C library resizes it and the result stays untracked.
            return std::realloc(block, size);
        }
        if (!CheckOne(old, "FreeV"))
            DebugExit(s);
    }
    void* fresh = TrackedMalloc(s, size, sourceFile, line);
    if (old != nullptr) {
        // The copy inherits the flag; otherwise resizing a block cleared by MallocClearNew would
        // list it as new again.
        HeaderOf(fresh)->isNew = old->isNew;
        std::memcpy(fresh, block, std::min(static_cast<size_t>(old->size), size));
        TrackedFree(s, block, sourceFile, line);
    }
    return fresh;
}

} // namespace VEXA::SORV::YOMBA
