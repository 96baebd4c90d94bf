/*
 * Exercises a debugging allocator through its return values, the fill and guard bytes it puts in
 * memory, and the text it writes to stderr. The fixture selects mode 1, and its tests share one
 * process-wide list of live blocks, so each must free what it allocates or the counts and listings
 * expected by others go wrong. Damage that ends the program, and modes 0 and 2, are tried in death
 * tests, whose child process starts with no mode chosen.
 */
#include "dataaccess/yombaioSource/MallocDebug.h"
#include "dataaccess/yombaioSource/SysSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>

using namespace VEXA::SORV::YOMBA;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// The allocator is set up once per process: these tests run with tracking (mode 1),
// whichever of them comes first. Death tests re-run in a fresh process.
class MallocDebugTest : public testing::Test {
protected:
    // The first MallocDebug call of a process returns 0 and later ones return the mode in force,
    // so previous is 0 or 1. The second call must give 1, which shows that tracking took hold. The
    // threadsafe style starts the program anew for a death test, this setup included.
    void SetUp() override {
        const int previous = MallocDebug(1);
        ASSERT_TRUE(previous == 0 || previous == 1);
        ASSERT_EQ(MallocDebug(1), 1);
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
    static unsigned char* Bytes(void* p) { return static_cast<unsigned char*>(p); }
};

// The first valid call fixes the mode: asking for 2 or 0 afterwards returns 1 and changes nothing,
// while 3 and -1 are answered with -1.
TEST_F(MallocDebugTest, SetUpOnceAndModesChecked) {
    EXPECT_EQ(MallocDebug(2), 1); // mode 1 stays in force
    EXPECT_EQ(MallocDebug(0), 1);
    EXPECT_EQ(MallocDebug(3), -1);
    EXPECT_EQ(MallocDebug(-1), -1);
    EXPECT_EQ(MallocClearNew(), 32768);
}

TEST_F(MallocDebugTest, TrackedBlocksAreFilledListedAndChecked) {
    MallocClearNew();
    void* p = MallocV(10, "alpha.c", 7);
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(Bytes(p)[i], 0xA3);
    // For 10 bytes, indexes 0 to 9 carry the fill 0xA3 and the guards 0xC5 stand at -1 and 10.
    EXPECT_EQ(Bytes(p)[-1], 0xC5);
    EXPECT_EQ(Bytes(p)[10], 0xC5);
    EXPECT_EQ(MallocVerify(), 1);

    CaptureStderr();
    EXPECT_EQ(MallocPrintNew(), 32768);
    char line[128];
    std::snprintf(line, sizeof line, "addr=0x%-8lx\tsize=%-8d\tfile=%-20s\tline=%d\n",
                  reinterpret_cast<unsigned long>(p), 10, "alpha.c", 7);
    EXPECT_EQ(GetCapturedStderr(), line);

    // The block is still allocated; it drops out of the listing because its new flag is gone.
    MallocClearNew();
    CaptureStderr();
    MallocPrintNew();
    EXPECT_EQ(GetCapturedStderr(), "");

    char where[64];
    std::snprintf(where, sizeof where, "block=0x%lx size=10\n", reinterpret_cast<unsigned long>(p));
    // MallocVerify reports a damaged guard and returns 0 without ending the program. Each guard is
    // put back before the next step, since FreeV on a damaged block would end the process.
    Bytes(p)[10] = 0;
    CaptureStderr();
    EXPECT_EQ(MallocVerify(), 0);
    EXPECT_EQ(GetCapturedStderr(), std::string("MallocVerify: write past end of ") + where);
    Bytes(p)[10] = 0xC5;
    Bytes(p)[-1] = 0;
    CaptureStderr();
    EXPECT_EQ(MallocVerify(), 0);
    EXPECT_EQ(GetCapturedStderr(), std::string("MallocVerify: write before start of ") + where);
    Bytes(p)[-1] = 0xC5;
    EXPECT_EQ(MallocVerify(), 1);

    CaptureStderr();
    FreeV(p, __FILE__, __LINE__);
    FreeV(nullptr, __FILE__, __LINE__);
    EXPECT_EQ(GetCapturedStderr(), "");
}

TEST_F(MallocDebugTest, StatisticsAndTheSortedList) {
    CaptureStderr();
    MallocStat();
    EXPECT_EQ(GetCapturedStderr(), "MallocStat: blk_cnt = 0, max = 0, min = 0, total = 0\n");

    void* b1 = MallocV(20, "b.c", 1);
    void* a9 = MallocV(20, "a.c", 9);
    void* a3 = MallocV(20, "a.c", 3);
    void* z1 = MallocV(5, "z.c", 1);
    void* big = MallocV(100, "y.c", 2);
    CaptureStderr();
    MallocStat();
    EXPECT_EQ(GetCapturedStderr(), "MallocStat: blk_cnt = 5, max = 100, min = 5, total = 165\n");

    CaptureStderr();
    MallocPrintAll();
    const std::string all = GetCapturedStderr();
    std::string expected;
    for (auto [p, size, file, line] : {std::tuple{z1, 5, "z.c", 1},
                                       {a3, 20, "a.c", 3},
                                       {a9, 20, "a.c", 9},
                                       {b1, 20, "b.c", 1},
                                       {big, 100, "y.c", 2}}) {
        char text[128];
        std::snprintf(text, sizeof text, "addr=0x%-8lx\tsize=%-8d\tfile=%-20s\tline=%d\n",
                      reinterpret_cast<unsigned long>(p), size, file, line);
        expected += text;
    }
    EXPECT_EQ(all, expected);
    for (void* p : {b1, a9, a3, z1, big})
        FreeV(p, __FILE__, __LINE__);
    CaptureStderr();
    MallocPrintAll();
    EXPECT_EQ(GetCapturedStderr(), "");
}

TEST_F(MallocDebugTest, CallocAndRealloc) {
    auto* zeros = static_cast<unsigned char*>(CallocV(4, 3, "c.c", 1));
    ASSERT_NE(zeros, nullptr);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(zeros[i], 0);
    EXPECT_EQ(zeros[12], 0xC5);
    // The product of the two counts does not fit in size_t, so null is expected.
    EXPECT_EQ(CallocV(SIZE_MAX / 2, 4, "c.c", 2), nullptr);

    // No old block: a fresh tracked block, freed without a warning.
    void* fresh = ReallocV(nullptr, 8, "r.c", 1);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(Bytes(fresh)[8], 0xC5);

    // Growing keeps the bytes and the cleared new flag; shrinking keeps the first ones.
    std::memcpy(zeros, "abcdefghijk", 12);
    MallocClearNew();
    auto* grown = static_cast<char*>(ReallocV(zeros, 40, "r.c", 2));
    ASSERT_NE(grown, nullptr);
    EXPECT_STREQ(grown, "abcdefghijk");
    // Index 12 was the guard of the old 12-byte block; after growing to 40 it is the first added
    // byte and carries the fill.
    EXPECT_EQ(Bytes(grown)[12], 0xA3);
    CaptureStderr();
    MallocPrintNew();
    EXPECT_EQ(GetCapturedStderr(), "");
    auto* shrunk = static_cast<char*>(ReallocV(grown, 3, "r.c", 3));
    EXPECT_EQ(std::string(shrunk, 3), "abc");
    EXPECT_EQ(Bytes(shrunk)[3], 0xC5);

    CaptureStderr();
    EXPECT_EQ(ReallocV(shrunk, 0, "r.c", 4), nullptr);
    FreeV(fresh, "r.c", 5);
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_EQ(MallocVerify(), 1);
}

TEST_F(MallocDebugTest, ForeignBlocksAreWarnedAbout) {
    // Plain malloc leaves this block out of the tracked list. ReallocV warns but still resizes it
    // and keeps its contents; the result stays foreign, so FreeV warns too, naming the file and
    // line it was given.
    void* foreign = std::malloc(16);
    std::memcpy(foreign, "kept", 5);
    char text[256];
    std::snprintf(text, sizeof text,
                  "ReallocV: Warning attempt to ReallocV() address 0x%lx that was not allocated "
                  "by MallocV() family\n",
                  reinterpret_cast<unsigned long>(foreign));
    CaptureStderr();
    foreign = ReallocV(foreign, 32, "f.c", 1);
    EXPECT_EQ(GetCapturedStderr(), text);
    ASSERT_NE(foreign, nullptr);
    EXPECT_STREQ(static_cast<char*>(foreign), "kept");

    std::snprintf(text, sizeof text,
                  "FreeV: Warning attempt to FreeV() (file f.c, line 2)\n       address 0x%lx that "
                  "was not allocated by MallocV() family\n",
                  reinterpret_cast<unsigned long>(foreign));
    CaptureStderr();
    FreeV(foreign, "f.c", 2);
    EXPECT_EQ(GetCapturedStderr(), text);
}

// Each statement runs in a child process, so the damage does not reach this one. The second case
// calls ReallocV yet expects a message from FreeV: the old block has to pass the same guard check.
TEST_F(MallocDebugTest, ADamagedBlockEndsTheProgramWhenFreed) {
    EXPECT_DEATH(
        {
            void* p = MallocV(4, "d.c", 1);
            Bytes(p)[4] = 0;
            FreeV(p, "d.c", 2);
        },
        "FreeV: write past end of block=0x[0-9a-f]+ size=4\nerror detected at DebugCount = [0-9]+");
    EXPECT_DEATH(
        {
            void* p = MallocV(4, "d.c", 1);
            Bytes(p)[-1] = 0;
            ReallocV(p, 8, "d.c", 2);
        },
        "FreeV: write before start of block=0x[0-9a-f]+ size=4");
}

// Kept out of the fixture, whose SetUp would choose mode 1 first. The second MallocV must find the
// broken guard of the first block, hence DebugCount = 2. An abort after a wrong mode also kills
// the child, but fails the test because the expected message is absent.
TEST(MallocDebugCheckEveryCall, ModeTwoTestsAllBlocksAtEachAllocation) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In a fresh process, so the mode is still to be chosen.
    EXPECT_DEATH(
        {
            if (MallocDebug(2) != 0 || MallocClearNew() != 32)
                std::abort();
            void* p = MallocV(4, "m.c", 1);
            static_cast<unsigned char*>(p)[4] = 0;
            void* q = MallocV(1, "m.c", 2);
            (void)q;
            std::fprintf(stderr, "not reached\n");
        },
        "MallocV: write past end of block=0x[0-9a-f]+ size=4\nerror detected at DebugCount = 2");
}

// The exit code tells what failed: 1 when mode 0 was refused or did not stay in force, 2 when
// MallocVerify or MallocPrintNew returned another value. The pattern ^$ demands an empty stderr.
TEST(MallocDebugOff, ModeZeroPassesThrough) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Exits 0 only when the pass-through held: no tracking, no checks, no messages.
    EXPECT_EXIT(
        {
            if (MallocDebug(0) != 0 || MallocDebug(1) != 0)
                std::exit(1);
            auto* p = static_cast<unsigned char*>(MallocV(4, "o.c", 1));
            p = static_cast<unsigned char*>(ReallocV(p, 8, "o.c", 2));
            void* c = CallocV(2, 2, "o.c", 3);
            const bool quiet = MallocVerify() == 1 && MallocPrintNew() == 32768;
            FreeV(p, "o.c", 4);
            FreeV(c, "o.c", 5);
            std::exit(quiet ? 0 : 2);
        },
        testing::ExitedWithCode(0), "^$");
}

} // namespace
