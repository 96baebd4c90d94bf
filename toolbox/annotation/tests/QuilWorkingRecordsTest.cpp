#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "toolbox/annotation/QuilWorkingRecords.h"
#include "toolbox/calibration/Calibrator.h"
#include "toolbox/peaks/PerioTab.h"

using namespace VEXA::QUOR;

namespace {
CPeaks2 List(std::initializer_list<std::pair<double, double>> massIntensity) {
    CPeaks2 list;
    for (auto [m, i] : massIntensity) {
        CPeakInfo2 p;
        p.dMass = m;
        p.dIntensity = i;
        list.push_back(p);
    }
    return list;
}

std::vector<int> InRange(const CPeaks2& list, double from, double to) {
    std::vector<int> out{99};
    list.FindPeaksInRange(from, to, out);
    return out;
}
} // namespace

TEST(QuilPeakList, NearestMassBisectsAndPrefersTheLowerIndexOnTies) {
    const CPeaks2 list = List({{100, 1}, {200, 1}, {300, 1}});
    EXPECT_EQ(list.FindNearestMass(260), 2);
    EXPECT_EQ(list.FindNearestMass(250), 1);
    EXPECT_EQ(list.FindNearestMass(50), 0);
    EXPECT_EQ(list.FindNearestMass(1e6), 2);
    EXPECT_EQ(List({}).FindNearestMass(1), -1);
    EXPECT_EQ(List({{5, 1}}).FindNearestMass(1000), 0);

    CPeaks2 many;
    for (int i = 0; i < 1000; ++i)
        many.push_back({0.0, 10.0 + i * 0.5, 0.0, 1.0, 0.0});
    for (int i : {0, 1, 2, 333, 998, 999})
        EXPECT_EQ(many.FindNearestMass(10.0 + i * 0.5 + 0.1), i);
}

CPeaks2 Indices(std::initializer_list<double> indices) {
    CPeaks2 list;
    for (double x : indices) {
        CPeakInfo2 p;
        p.dIndex = x;
        p.dMass = 1000.0 + x; // ascending with the index
        list.push_back(p);
    }
    return list;
}

TEST(QuilPeakList, NearestIndexBisectsAndPrefersTheLowerPositionOnTies) {
    const CPeaks2 three = Indices({1.0, 2.0, 3.0});
    struct Case {
        double x;
        int nearest;
    } cases[] = {{2.4, 1}, {2.5, 1}, {10, 2}, {-5, 0}, {1.5, 0}, {3.0, 2}, {2.0, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(three.FindNearestIndex(c.x), c.nearest) << c.x;
    EXPECT_EQ(Indices({}).FindNearestIndex(1), -1);
    EXPECT_EQ(Indices({7}).FindNearestIndex(-100), 0);

    // Against a plain scan over uneven spacings, for lists of every length up to 40.
    for (int n = 2; n <= 40; ++n) {
        CPeaks2 list;
        double x = 0;
        for (int i = 0; i < n; ++i) {
            x += 0.5 + (i * 37 % 11) * 0.3;
            list.push_back({x, 1000 + x, 0.0, 1.0, 0.0});
        }
        for (double probe = -1.0; probe < x + 1.0; probe += 0.173) {
            int best = 0;
            for (int i = 1; i < n; ++i)
                if (std::fabs(list.items[i].dIndex - probe) <
                    std::fabs(list.items[best].dIndex - probe))
                    best = i;
            ASSERT_EQ(list.FindNearestIndex(probe), best) << n << " " << probe;
        }
    }
}

TEST(QuilPeakList, ZeroIntensityInAMassRange) {
    CPeaks2 list = List({{100, 5}, {200, 6}, {300, 7}, {400, 8}});
    list.ZeroIntensityForPeaksInRange(200, 300); // both bounds belong to the range
    std::vector<double> left;
    for (const CPeakInfo2& p : list.items)
        left.push_back(p.dIntensity);
    EXPECT_EQ(left, (std::vector<double>{5, 0, 0, 8}));
    list.ZeroIntensityForPeaksInRange(401, 500);
    list.ZeroIntensityForPeaksInRange(300, 200);
    EXPECT_EQ(list.items[3].dIntensity, 8);
    list.dump(); // traces only
    EXPECT_EQ(list.items.size(), 4u);
}

TEST(QuilPeakList, PeaksInRangeAreAllThePeaksInsideTheBounds) {
    const CPeaks2 list = List({{100, 1}, {200, 1}, {300, 1}});
    EXPECT_EQ(InRange(list, 150, 250), (std::vector<int>{1}));
    EXPECT_EQ(InRange(list, 50, 160), (std::vector<int>{0}));
    EXPECT_EQ(InRange(list, 100, 300), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(InRange(list, 210, 290), (std::vector<int>{}));
    EXPECT_EQ(InRange(list, 310, 400), (std::vector<int>{}));
    EXPECT_EQ(InRange(list, 250, 150), (std::vector<int>{}));
    EXPECT_EQ(InRange(List({}), 0, 1e9), (std::vector<int>{}));
}

TEST(QuilPeakList, MostIntensiveTakesTheFirstOfEqualPeaks) {
    const CPeaks2 list = List({{100, 5}, {200, 9}, {300, 9}, {400, 2}});
    EXPECT_EQ(list.FindMostIntensive(), 1);
    EXPECT_EQ(list.FindMostIntensive(250, 400), 2);
    EXPECT_EQ(list.FindMostIntensive(400, 400), 3);
    EXPECT_EQ(list.FindMostIntensive(210, 290), -1);
    EXPECT_EQ(List({}).FindMostIntensive(), -1);

    CPeaks2 unsorted = List({{300, 1}, {100, 2}, {200, 3}});
    unsorted.SortMass();
    EXPECT_EQ(unsorted.items[0].dIntensity, 2);
    EXPECT_EQ(unsorted.items[2].dMass, 300);
}

TEST(QuilInputData, CopiesOwnSeparateArraysAndAssignTheReferredObjects) {
    CPerioTab tableA, tableB;
    tableA.InitPerioTab();
    CCalibrator calA(CCalibrator::STRATEGY_LINEAR), calB(CCalibrator::STRATEGY_TOF);
    auto a = std::make_unique<CQuilInputData>(tableA, calA);
    a->AllocateDatapoints(4);
    a->datapoints[2] = 7.0;
    a->datapoints0[3] = 9.0;
    a->peaks.push_back({1.0, 2.0, 3.0, 4.0, 5.0});
    a->patterns.resize(2);
    a->index = 42;

    CQuilInputData b(tableB, calB);
    b = *a;
    EXPECT_EQ(&b.calibrator, &calB);
    EXPECT_EQ(calB.GetStrategyID(), CCalibrator::STRATEGY_LINEAR);
    CAtoms* carbon = nullptr;
    EXPECT_EQ(tableB.GetAtom("C", &carbon), 1);
    ASSERT_NE(b.datapoints, nullptr);
    EXPECT_NE(b.datapoints, a->datapoints);
    EXPECT_EQ(b.nDatapoints, 4);
    EXPECT_EQ(b.datapoints[2], 7.0);
    EXPECT_EQ(b.datapoints0[3], 9.0);
    EXPECT_EQ(b.peaks.items.size(), 1u);
    EXPECT_EQ(b.patterns.size(), 2u);
    EXPECT_EQ(b.index, 42);

    a.reset(); // each record frees its own arrays (the sanitizer build would catch a double free)
    b.datapoints[0] = 1.0;
    EXPECT_EQ(b.datapoints[2], 7.0);
}

TEST(QuilInputData, CopyConstructionSharesTheReferredObjectsAndCopiesTheArrays) {
    CPerioTab table;
    CCalibrator cal(CCalibrator::STRATEGY_LINEAR);
    auto a = std::make_unique<CQuilInputData>(table, cal);
    a->AllocateDatapoints(3);
    a->datapoints[1] = 4.0;
    a->datapoints0[2] = 5.0;
    a->patterns.resize(3);
    a->patterns[2].massesTheory = {1000.0, 1001.0};
    a->iActualWorkingPattern = 2;
    a->peaks0.push_back({1, 2, 3, 4, 5});
    a->peaks1.push_back({6, 7, 8, 9, 10});
    a->peaks.push_back({11, 12, 13, 14, 15});
    a->threshSN = 3.5;
    a->bUseFFT = true;

    CQuilInputData b(*a);
    EXPECT_EQ(&b.calibrator, &cal);
    EXPECT_EQ(&b.perioTab, &table);
    ASSERT_NE(b.datapoints, nullptr);
    EXPECT_NE(b.datapoints, a->datapoints);
    EXPECT_EQ(b.datapoints[1], 4.0);
    EXPECT_EQ(b.datapoints0[2], 5.0);
    EXPECT_EQ(b.nDatapoints, 3);
    EXPECT_EQ(b.patterns[2].massesTheory, (std::vector<double>{1000.0, 1001.0}));
    EXPECT_EQ(b.iActualWorkingPattern, 2);
    EXPECT_EQ(b.peaks0.items[0].dMass, 2.0);
    EXPECT_EQ(b.peaks1.items[0].dMass, 7.0);
    EXPECT_EQ(b.peaks.items[0].dMass, 12.0);
    EXPECT_EQ(b.threshSN, 3.5);
    EXPECT_TRUE(b.bUseFFT);
    b.peaks.items[0].dIntensity = 0;
    EXPECT_EQ(a->peaks.items[0].dIntensity, 14.0);
    a.reset(); // each record frees its own arrays
    EXPECT_EQ(b.datapoints[1], 4.0);
}

TEST(QuilInputData, NewRecordsAndTheStepBaseStartEmpty) {
    CPerioTab table;
    CCalibrator cal(CCalibrator::STRATEGY_LINEAR);
    CQuilInputData record(table, cal);
    EXPECT_EQ(record.datapoints, nullptr);
    EXPECT_EQ(record.datapoints0, nullptr);
    EXPECT_EQ(record.avedev, nullptr);
    EXPECT_FALSE(record.bExplicitWidth);
    EXPECT_FALSE(record.bLimitWidth);
    EXPECT_TRUE(record.patterns.empty());
    record = record; // self-assignment keeps the arrays

    CQuilOutputData out;
    EXPECT_EQ(out.dChiSq, 0.0);
    EXPECT_TRUE(out.fitValues.empty());
}

// Clearing a range leaves +0.0 in every value of it (whatever it held: -0.0, NaN,
// infinities), nothing outside it changed, and the whole pages inside it no longer
// resident until written again.
TEST(QuilClearSeries, ZerosTheRangeAndGivesItsWholePagesBack) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t perPage = page / sizeof(double);
    struct Case {
        size_t offset, count; // in values, from a page-aligned start
    } cases[] = {
        {0, 0},
        {3, 5},                     // inside one page
        {1, 2 * perPage},           // less than two whole pages inside: written
        {0, 2 * perPage},           // exactly two whole pages
        {5, 40 * perPage + 7},      // ragged at both ends
        {perPage - 1, 9 * perPage}, // starts on a page's last value
    };
    const size_t length = 64 * perPage;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << " count " << c.count);
        void* memory = mmap(nullptr, length * sizeof(double), PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(memory, MAP_FAILED);
        double* values = static_cast<double*>(memory);
        const double fill[] = {-0.0, std::nan(""), -INFINITY, 3.5};
        for (size_t i = 0; i < length; ++i)
            values[i] = fill[i % 4];

        ClearSeries(values + c.offset, c.count);

        // Residency first: reading a page back maps it again.
        std::vector<unsigned char> resident(length * sizeof(double) / page);
        ASSERT_EQ(mincore(memory, length * sizeof(double), resident.data()), 0);
        // The whole pages inside the range, given back when there are two or more. (The
        // other pages were written and are normally resident, but the system may page them
        // out: only the given pages are checked; a page given back too many would lose values
        // outside the range, which the values check below sees.)
        const size_t firstWhole = (c.offset + perPage - 1) / perPage,
                     endWhole = (c.offset + c.count) / perPage;
        for (size_t p = 0; p < resident.size(); ++p) {
            const bool given = endWhole >= firstWhole + 2 && p >= firstWhole && p < endWhole;
            if (given) {
                EXPECT_EQ(resident[p] & 1, 0) << "page " << p;
            }
        }
        for (size_t i = 0; i < length; ++i) {
            const bool inside = i >= c.offset && i < c.offset + c.count;
            const double expected = inside ? 0.0 : fill[i % 4];
            ASSERT_EQ(std::memcmp(&values[i], &expected, sizeof(double)), 0) << "value " << i;
        }
        munmap(memory, length * sizeof(double));
    }
}

// Series from the C++ allocator, as the annotation's are: zeros where they were cleared,
// written values kept.
TEST(QuilClearSeries, AVectorReadsZerosAndTakesNewValues) {
    std::vector<double> series(1 << 20, -1.25);
    ClearSeries(series.data() + 3, series.size() - 10);
    for (size_t i = 0; i < series.size(); ++i) {
        const bool inside = i >= 3 && i < series.size() - 7;
        ASSERT_EQ(series[i], inside ? 0.0 : -1.25) << i;
        ASSERT_FALSE(std::signbit(series[i]) && inside) << i;
    }
    series[500000] += 2.0;
    EXPECT_EQ(series[500000], 2.0);
    EXPECT_EQ(series[500001], 0.0);
}

// Sizing the model series: the first count values read +0.0 bit for bit whatever the
// series held, values beyond count stay, and a long series never had all its pages
// resident on the way (the process's peak, reset before, grows by far less than the
// series' size).
TEST(QuilSizeClearedSeries, ZerosTheCountWithoutHoldingTheSeriesResident) {
    struct Case {
        size_t size, count;
    } cases[] = {{0, 0}, {0, 5}, {7, 3}, {3, 70000}, {70000, 70000}, {100, 100000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " count " << c.count);
        std::vector<double> series(c.size);
        const double fill[] = {-0.0, std::nan(""), -INFINITY, 3.5};
        for (size_t i = 0; i < series.size(); ++i)
            series[i] = fill[i % 4];
        SizeClearedSeries(series, c.count);
        ASSERT_EQ(series.size(), std::max(c.size, c.count));
        for (size_t i = 0; i < series.size(); ++i) {
            const double expected = i < c.count ? 0.0 : fill[i % 4];
            ASSERT_EQ(std::memcmp(&series[i], &expected, sizeof(double)), 0) << "value " << i;
        }
    }

    // The peak: /proc/self/clear_refs "5" sets the process's high-water mark to its
    // present size.
    auto kibibytes = [](const char* key) {
        FILE* status = std::fopen("/proc/self/status", "r");
        long value = -1;
        char line[256];
        while (status && std::fgets(line, sizeof line, status))
            if (std::strncmp(line, key, std::strlen(key)) == 0)
                value = std::atol(line + std::strlen(key));
        if (status)
            std::fclose(status);
        return value;
    };
    FILE* reset = std::fopen("/proc/self/clear_refs", "w");
    if (!reset || std::fputs("5", reset) < 0 || std::fclose(reset) != 0)
        GTEST_SKIP() << "the process's high-water mark cannot be reset here";
    const long before = kibibytes("VmRSS:");
    std::vector<double> model;
    SizeClearedSeries(model, 4u << 20); // 32 MiB
    const long grown = kibibytes("VmHWM:") - before;
    EXPECT_LT(grown, 8 * 1024) << "KiB";
    EXPECT_EQ(model.size(), 4u << 20);
    EXPECT_EQ(model[(4u << 20) - 1], 0.0);
}

// The record takes the given series over (its buffer, no copy) as the working data
// points; the untouched ones read the same until a write, keep their values through the
// write, become whole in the same buffer after the loop, and copies of the record own
// their arrays in every form.
TEST(QuilInputData, TakesTheDataPointsOverAndKeepsTheUntouchedOnesAsChangedBlocks) {
    CPerioTab table;
    CCalibrator cal(CCalibrator::STRATEGY_LINEAR);
    CQuilInputData record(table, cal);
    record.AllocateDatapoints(4);
    const int n = 3 * CChangedBlocks::kBlock + 5;
    std::vector<double> values(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        values[static_cast<size_t>(i)] = i % 3 == 0 ? -0.0 : 0.5 * i;
    const std::vector<double> original = values;
    const double* buffer = values.data();
    record.TakeDatapoints(std::move(values));
    EXPECT_EQ(record.datapoints, buffer);
    EXPECT_EQ(record.datapoints0, nullptr);
    EXPECT_EQ(record.nDatapoints, n);
    ASSERT_TRUE(record.Untouched());
    EXPECT_EQ(record.ChangedBlocks(), 0);

    const int at = CChangedBlocks::kBlock + 1;
    record.BeforeWrite(record.datapoints, at, at + 1);
    record.datapoints[at] = 9.0;
    std::vector<double> other(8, 1.0);
    record.BeforeWrite(other.data(), 0, 8); // another series: nothing kept
    EXPECT_EQ(record.ChangedBlocks(), 1);
    EXPECT_TRUE(std::signbit(record.Untouched()[3 * CChangedBlocks::kBlock]));
    EXPECT_EQ(record.Untouched()[at], original[static_cast<size_t>(at)]);
    EXPECT_EQ(std::memcmp(record.Untouched().Window(at - 2, at + 2),
                          &original[static_cast<size_t>(at - 2)], 4 * sizeof(double)),
              0);

    CQuilInputData copy(record);
    EXPECT_NE(copy.datapoints, record.datapoints);
    EXPECT_EQ(copy.datapoints[at], 9.0);
    EXPECT_EQ(copy.Untouched()[at], original[static_cast<size_t>(at)]);
    copy.BeforeWrite(copy.datapoints, 0, 1);
    copy.datapoints[0] = 4.0;
    EXPECT_EQ(record.ChangedBlocks(), 1); // the copy's blocks are its own
    EXPECT_EQ(record.Untouched()[0], original[0]);

    record.MakeUntouchedWhole();
    EXPECT_EQ(record.datapoints0, buffer);
    EXPECT_EQ(record.datapoints, nullptr);
    EXPECT_EQ(std::memcmp(record.datapoints0, original.data(), original.size() * sizeof(double)),
              0);
    EXPECT_EQ(record.WorkingAt(at), 9.0);
    EXPECT_EQ(record.WorkingAt(at + 1), original[static_cast<size_t>(at + 1)]);
    CQuilInputData turned(record);
    record.TakeDatapoints(std::vector<double>{4.0}); // taken over again: the former freed
    EXPECT_EQ(turned.WorkingAt(at), 9.0);
    EXPECT_EQ(std::memcmp(turned.datapoints0, original.data(), original.size() * sizeof(double)),
              0);
    EXPECT_EQ(record.Untouched()[0], 4.0);

    // The whole form, for comparison: both series whole and separate.
    CQuilInputData::SetUntouchedWhole(true);
    record.TakeDatapoints(std::vector<double>(original));
    CQuilInputData::SetUntouchedWhole(false);
    ASSERT_NE(record.datapoints0, nullptr);
    EXPECT_NE(record.datapoints, record.datapoints0);
    record.datapoints[at] = 9.0;
    EXPECT_EQ(record.Untouched()[at], original[static_cast<size_t>(at)]);
    record.MakeUntouchedWhole(); // nothing to do
    EXPECT_EQ(record.datapoints[at], 9.0);
    record.AllocateDatapoints(3);
    EXPECT_EQ(record.datapoints0[2], 0.0);
}

// The held second series against a plain copy, bit for bit: writes across block edges, in
// the first and the last (short) block, the whole series; every value, windows over
// changed and unchanged blocks, and the exchange after the writes.
TEST(QuilChangedBlocks, ReadsAsAPlainCopyAndExchangesInPlace) {
    constexpr int B = CChangedBlocks::kBlock;
    const int n = 4 * B + 100;
    struct Write {
        int first, end;
    };
    struct Case {
        const char* name;
        std::vector<Write> writes;
        int saved;
    };
    const Case cases[] = {
        {"none", {}, 0},
        {"inside one block", {{B + 10, B + 20}}, 1},
        {"across a block edge", {{2 * B - 3, 2 * B + 3}}, 2},
        {"ending on a block edge", {{B - 5, B}}, 1},
        {"first value", {{0, 1}}, 1},
        {"last value, short last block", {{n - 1, n}}, 1},
        {"beyond both ends", {{-7, 3}, {n - 2, n + 9}}, 2},
        {"again into a saved block", {{B + 1, B + 2}, {B + 5, B + 9}}, 1},
        {"whole series", {{0, n}}, 5},
    };
    std::vector<double> whole(static_cast<size_t>(n));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < n; ++i) {
            const double specials[] = {-0.0, std::nan(""), -INFINITY};
            whole[static_cast<size_t>(i)] = i % 97 == 0 ? specials[(i / 97) % 3] : 0.25 * i - 3.0;
        }
        const std::vector<double> copy = whole;
        CChangedBlocks blocks;
        blocks.Reset(whole.data(), n);
        for (const Write& w : c.writes) {
            blocks.Keep(w.first, w.end);
            for (int i = std::max(w.first, 0); i < std::min(w.end, n); ++i)
                whole[static_cast<size_t>(i)] = -1.0 - i;
        }
        EXPECT_EQ(blocks.SavedBlocks(), c.saved);
        for (int i = 0; i < n; ++i) {
            const double v = blocks.At(i);
            ASSERT_EQ(std::memcmp(&v, &copy[static_cast<size_t>(i)], sizeof v), 0) << i;
        }
        const Write windows[] = {
            {0, 7}, {B - 3, B + 4}, {B + 8, B + 25},        {2 * B - 4, 2 * B + 4},
            {0, n}, {n - 9, n},     {3 * B + 1, 3 * B + 1}, {3 * B + 2, 3 * B + 30}};
        for (const Write& w : windows) {
            const double* view = blocks.Window(w.first, w.end);
            EXPECT_EQ(std::memcmp(view, &copy[static_cast<size_t>(w.first)],
                                  static_cast<size_t>(w.end - w.first) * sizeof(double)),
                      0)
                << w.first << " .. " << w.end;
            // Where no block of the window was written, the window is the whole series itself.
            bool written = false;
            for (const Write& x : c.writes)
                for (int b = std::max(x.first, 0) / B; b <= (std::min(x.end, n) - 1) / B; ++b)
                    written =
                        written || (w.first < w.end && b >= w.first / B && b <= (w.end - 1) / B);
            EXPECT_EQ(view == whole.data() + w.first, !written) << w.first << " .. " << w.end;
        }
        const std::vector<double> written = whole;
        blocks.Exchange(whole.data());
        EXPECT_EQ(std::memcmp(whole.data(), copy.data(), copy.size() * sizeof(double)), 0);
        for (int i = 0; i < n; ++i) {
            const double v = blocks.At(i);
            ASSERT_EQ(std::memcmp(&v, &written[static_cast<size_t>(i)], sizeof v), 0) << i;
        }
        EXPECT_EQ(std::memcmp(blocks.Window(0, n), written.data(), written.size() * sizeof(double)),
                  0);
    }
}
