#pragma once
// Controls of the debug allocator behind MallocV and FreeV (SysSupport.h).
//
// Mode 0 (the default, also before MallocDebug) passes every call straight to the C
// library. Mode 1 tracks every block in a hash table of buckets; mode 2 also tests the
// guard bytes of every tracked block at each allocation. A tracked block carries a
// header in front of its user area (with a guard byte 0xC5 right before it) and a guard
// byte 0xC5 after it; new blocks are filled with 0xA3. Messages go to the standard error
// stream; only a damaged tracked block (or exhausted memory in a tracking mode) ends the
// program, through abort. All functions may be called from any thread.

#include <cstddef>

namespace VEXA::SORV::YOMBA {

// Sets the allocator up once: 32 buckets for mode 2, 32768 for modes 0 and 1. Answers
// the previous mode; -1 for a mode outside 0..2; once set up, nothing changes and the
// current mode is answered.
int MallocDebug(int mode);

// 1 when every tracked block is intact (always in mode 0), else 0 after a message per
// damaged guard byte.
int MallocVerify();

// One line per tracked block whose new flag is set (every block is new until
// MallocClearNew), bucket by bucket. Both answer the bucket count (0 before MallocDebug).
int MallocPrintNew();
int MallocClearNew();

// Every tracked block, ordered by size, then source file (byte-wise), then line.
void MallocPrintAll();

// Block count, largest, smallest and total size of the tracked blocks (modes 1 and 2).
void MallocStat();

// The tracked forms of calloc and realloc. CallocV answers null for a count x size that
// does not fit in a size_t. ReallocV to size 0 frees the block and answers null.
void* CallocV(size_t count, size_t size, const char* sourceFile, int line);
void* ReallocV(void* block, size_t size, const char* sourceFile, int line);

} // namespace VEXA::SORV::YOMBA
