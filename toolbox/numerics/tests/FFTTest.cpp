// Transforms, complex arithmetic, norms and correlations of the FFT facade and its FFTW
// implementation, compared with direct sums.
#include "toolbox/numerics/FFT.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

#include <fftw3.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/fs/FileSystem.h"
#include "tests/support/TempDir.h"
#include "toolbox/calibration/Calibrator.h"
#include "toolbox/numerics/FFTPlanCache.h"
#include "toolbox/numerics/FFTWImp.h"

using namespace VEXA::QUOR;

namespace {

using Vec = std::vector<double>;

Vec RandomVector(size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    Vec v(n);
    for (double& x : v)
        x = uniform(random);
    return v;
}

std::vector<std::complex<double>> DirectDft(const Vec& x) {
    const size_t n = x.size();
    std::vector<std::complex<double>> X(n);
    for (size_t k = 0; k < n; ++k) {
        std::complex<double> sum = 0.0;
        for (size_t j = 0; j < n; ++j)
            sum += x[j] * std::polar(1.0, -2.0 * std::numbers::pi * double(j * k % n) / double(n));
        X[k] = sum;
    }
    return X;
}

CCalibrator Linear(double offset, double slope) {
    CCalibrator calibrator(4);
    CLinearCalibrationConstants k;
    k.c0 = offset;
    k.c1 = slope;
    calibrator.SetCalibConstants(k);
    return calibrator;
}

} // namespace

TEST(FFTTransforms, ForwardAndBackwardAgreeWithTheDirectDft) {
    CFFT fft(CFFT::FFTW);
    for (size_t n : {1u, 2u, 3u, 5u, 8u, 15u, 16u, 17u, 64u, 100u, 243u}) {
        const Vec x = RandomVector(n, static_cast<unsigned>(n));
        Vec re, im;
        int error = 0;
        fft.RealForward(static_cast<int>(n), &x, &re, &im, error);
        ASSERT_EQ(error, 1) << n;
        ASSERT_EQ(re.size(), n / 2 + 1);
        ASSERT_EQ(im.size(), n / 2 + 1);
        const auto X = DirectDft(x);
        for (size_t k = 0; k <= n / 2; ++k) {
            EXPECT_NEAR(re[k], X[k].real(), 1e-11) << n << " bin " << k;
            // Index 0 and, for even n, n/2 hold 0: those parts are zero for real data.
            const bool storedImag = k >= 1 && k < (n + 1) / 2;
            EXPECT_NEAR(im[k], storedImag ? X[k].imag() : 0.0, 1e-11) << n << " bin " << k;
            if (!storedImag) {
                EXPECT_EQ(im[k], 0.0);
            }
        }
        // Backward of the direct spectrum: out_k = sum_j Y_j e^(+2 pi i jk/n) = n x_k.
        Vec dRe(n / 2 + 1), dIm(n / 2 + 1), out;
        for (size_t k = 0; k <= n / 2; ++k) {
            dRe[k] = X[k].real();
            dIm[k] = X[k].imag();
        }
        fft.RealBackward(static_cast<int>(n), &dRe, &dIm, &out, error);
        ASSERT_EQ(error, 1);
        ASSERT_EQ(out.size(), n);
        for (size_t k = 0; k < n; ++k)
            EXPECT_NEAR(out[k], double(n) * x[k], 1e-10) << n << " point " << k;
    }
}

TEST(FFTTransforms, UnnormalisedDeltaAndOddLayout) {
    CFFT fft;
    int error = 0;
    const Vec delta{1, 0, 0, 0, 0, 0, 0, 0};
    Vec re, im, out;
    fft.RealForward(8, &delta, &re, &im, error);
    EXPECT_EQ(re, (Vec{1, 1, 1, 1, 1}));
    EXPECT_EQ(im, (Vec{0, 0, 0, 0, 0}));
    fft.RealBackward(8, &re, &im, &out, error);
    EXPECT_EQ(out, (Vec{8, 0, 0, 0, 0, 0, 0, 0}));

    // Odd length: three real and three imaginary values, the imaginary index 0 being 0.
    const Vec x{1, 2, 0, -1, 3};
    Vec r5, i5;
    fft.RealForward(5, &x, &r5, &i5, error);
    ASSERT_EQ(r5.size(), 3u);
    ASSERT_EQ(i5.size(), 3u);
    const auto X = DirectDft(x);
    EXPECT_EQ(i5[0], 0.0);
    EXPECT_NEAR(i5[1], X[1].imag(), 1e-12);
    EXPECT_NEAR(i5[2], X[2].imag(), 1e-12);
}

TEST(FFTTransforms, LongerVectorsKeepTheirExtraValues) {
    CFFT fft;
    int error = 0;
    const Vec x{1, 2, 3, 4};
    Vec re(6, 7.0), im(6, 7.0), out(6, 9.0);
    fft.RealForward(4, &x, &re, &im, error);
    ASSERT_EQ(error, 1);
    EXPECT_EQ(re.size(), 6u);
    EXPECT_EQ((Vec{re[3], re[4], re[5], im[3], im[4], im[5]}), (Vec{7, 7, 7, 7, 7, 7}));
    EXPECT_EQ(re[0], 10.0);
    fft.RealBackward(4, &re, &im, &out, error);
    ASSERT_EQ(error, 1);
    EXPECT_EQ(out.size(), 6u);
    EXPECT_NEAR(out[0], 4.0, 1e-12);
    EXPECT_NEAR(out[3], 16.0, 1e-12);
    EXPECT_EQ(out[4], 9.0);
    EXPECT_EQ(out[5], 9.0);
}

TEST(FFTTransforms, PlansFollowTheLengthPerDirectionAndBuffersOnlyGrow) {
    CFFTWImp imp;
    EXPECT_EQ(imp.ForwardLength(), -1);
    EXPECT_EQ(imp.BackwardLength(), -1);
    int error = 0;
    const Vec x = RandomVector(16, 1);
    Vec re, im, out;
    imp.RealForward(8, &x, &re, &im, error);
    EXPECT_EQ(imp.ForwardLength(), 8);
    EXPECT_EQ(imp.BufferLength(), 8);
    imp.RealForward(16, &x, &re, &im, error);
    EXPECT_EQ(imp.ForwardLength(), 16);
    EXPECT_EQ(imp.BufferLength(), 16);
    imp.RealBackward(8, &re, &im, &out, error);
    EXPECT_EQ(error, 1);
    EXPECT_EQ(imp.BackwardLength(), 8);
    EXPECT_EQ(imp.ForwardLength(), 16);
    EXPECT_EQ(imp.BufferLength(), 16);
}

TEST(FFTTransforms, MissingAndShortVectorsAreRefused) {
    CFFT fft;
    int error = 0;
    const Vec x{1, 2, 3};
    Vec re{5}, im{5}, out{5};
    fft.RealForward(3, nullptr, &re, &im, error);
    EXPECT_EQ(error, 2001);
    fft.RealForward(3, &x, nullptr, &im, error);
    EXPECT_EQ(error, 2001);
    fft.RealForward(4, &x, &re, &im, error);
    EXPECT_EQ(error, 2002);
    fft.RealForward(0, &x, &re, &im, error);
    EXPECT_EQ(error, 2002);
    EXPECT_EQ(re, Vec{5});
    fft.RealBackward(4, &re, &im, &out, error); // needs 3 values each
    EXPECT_EQ(error, 2002);
    fft.RealBackward(4, &re, &im, nullptr, error);
    EXPECT_EQ(error, 2001);
    EXPECT_EQ(out, Vec{5});
    EXPECT_EQ(fft.GetErrCode(), 1); // statuses travel in the argument, not the facade
}

TEST(FFTTransforms, CopiesOwnTheirImplementation) {
    auto original = std::make_unique<CFFT>();
    CFFT copy(*original);
    CFFT assigned;
    assigned = *original;
    original.reset();
    const Vec x{1, 2, 3, 4, 5, 6};
    Vec re, im;
    int error = 0;
    copy.RealForward(6, &x, &re, &im, error);
    EXPECT_EQ(error, 1);
    assigned.RealForward(6, &x, &re, &im, error);
    EXPECT_EQ(error, 1);
    EXPECT_EQ(re[0], 21.0);
}

TEST(FFTPlanCache, SeveralThreadsTransformAtOnce) {
    std::vector<std::thread> threads;
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &failures] {
            CFFT fft;
            for (int round = 0; round < 20; ++round) {
                const size_t n = 32 + static_cast<size_t>((t * 7 + round) % 11);
                const Vec x = RandomVector(n, static_cast<unsigned>(t * 100 + round));
                Vec re, im, out;
                int error = 0;
                fft.RealForward(static_cast<int>(n), &x, &re, &im, error);
                fft.RealBackward(static_cast<int>(n), &re, &im, &out, error);
                for (size_t k = 0; k < n; ++k)
                    if (error != 1 || std::fabs(out[k] - double(n) * x[k]) > 1e-10)
                        ++failures[static_cast<size_t>(t)];
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int f : failures)
        EXPECT_EQ(f, 0);
}

TEST(FFTPlanCache, UnheldPlansAreKeptAndTheLeastRecentlyUsedDroppedBeyondTheBound) {
    // These hundreds of lengths are nobody's: this process keeps its plans out of the
    // wisdom store.
    ::setenv("KORVANE_FFTW_WISDOM", "", 1);
    // Hundreds of short lengths stay planned after their transforms are gone: a later
    // transform of one of them gets the very plan made the first time.
    const std::weak_ptr<const CFFTPlan> first = CFFTPlan::Get(CFFTPlan::FORWARD, 199);
    for (int n = 200; n < 700; ++n) {
        CFFT fft;
        const Vec x(static_cast<size_t>(n), 1.0);
        Vec re, im;
        int error = 0;
        fft.RealForward(n, &x, &re, &im, error);
        ASSERT_EQ(error, 1);
    }
    EXPECT_FALSE(first.expired());
    EXPECT_GE(CFFTPlan::CachedPlanCount(), 501);
    EXPECT_EQ(CFFTPlan::Get(CFFTPlan::FORWARD, 199), first.lock());

    // Long lengths exhaust the memory bound: the oldest unheld plans go first, the one
    // just used again and the one a transform object holds stay.
    CFFT held;
    const Vec x = RandomVector(77, 5);
    Vec re, im;
    int error = 0;
    held.RealForward(77, &x, &re, &im, error);
    const std::weak_ptr<const CFFTPlan> oldest = CFFTPlan::Get(CFFTPlan::FORWARD, 200);
    std::weak_ptr<const CFFTPlan> recent;
    for (int k = 0; k < 80; ++k) {
        const int n = 100000 + k;
        CFFTPlan::Get(CFFTPlan::BACKWARD, n);
        recent = CFFTPlan::Get(CFFTPlan::FORWARD, 250); // touched after every long one
    }
    EXPECT_TRUE(oldest.expired());
    EXPECT_FALSE(recent.expired());
    EXPECT_LT(CFFTPlan::CachedPlanCount(), 501 + 80);
    Vec re2, im2;
    held.RealForward(77, &x, &re2, &im2, error);
    EXPECT_EQ(re, re2);
    EXPECT_EQ(im, im2);
}

// Lengths as the chemical-noise filter meets them (products of a large prime) and others.
std::vector<Vec> TransformsOfFreshPlans(const std::vector<int>& lengths) {
    std::vector<Vec> outputs;
    for (int n : lengths) {
        for (auto direction : {CFFTPlan::FORWARD, CFFTPlan::BACKWARD}) {
            const CFFTPlan plan(direction, n);
            double* in = CFFTPlan::AllocateBuffer(n);
            double* out = CFFTPlan::AllocateBuffer(n);
            const Vec x = RandomVector(static_cast<size_t>(n), static_cast<unsigned>(n));
            std::copy(x.begin(), x.end(), in);
            plan.Execute(in, out);
            outputs.emplace_back(out, out + n);
            CFFTPlan::FreeBuffer(in);
            CFFTPlan::FreeBuffer(out);
        }
    }
    return outputs;
}

TEST(FFTPlanCache, PlansFromStoredRecordsTransformBitForBitAsSearchedPlans) {
    const suite::test::TempDir dir;
    const std::string store = dir / "cache/plans"; // made by the first record
    const suite::test::ScopedEnv env("KORVANE_FFTW_WISDOM", store);
    EXPECT_EQ(CFFTPlan::WisdomStore(), store);
    const std::vector<int> lengths{179, 569, 692, 716, 1000, 1024, 2 * 4099, 3 * 5 * 7 * 11};

    CFFTPlan::ForgetWisdom();
    const long before = CFFTPlan::SearchedPlanCount();
    const std::vector<Vec> searched = TransformsOfFreshPlans(lengths);
    // 1000 and 1024 have no factor above 7: planned at once, neither searched nor stored.
    EXPECT_EQ(CFFTPlan::SearchedPlanCount() - before, 2 * static_cast<long>(lengths.size() - 2));
    for (const char* quick : {"r2hc-1000", "hc2r-1000", "r2hc-1024", "hc2r-1024"})
        EXPECT_FALSE(platform::fs::Exists(store + "/" + quick)) << quick;
    std::string record;
    ASSERT_TRUE(platform::fs::ReadFile(store + "/hc2r-569", record));
    EXPECT_EQ(record.rfind("korvane-fftw-plan 1\nhc2r 569 fftw-3", 0), 0u) << record;
    EXPECT_NE(record.find("\n(fftw-3"), std::string::npos) << record;

    // A later process: made from the records, not searched again, and transforming as the
    // searched ones did; a length the store lacks is searched.
    CFFTPlan::ForgetWisdom();
    const long stored = CFFTPlan::SearchedPlanCount();
    EXPECT_EQ(TransformsOfFreshPlans(lengths), searched);
    EXPECT_EQ(CFFTPlan::SearchedPlanCount(), stored);
    EXPECT_TRUE(CFFTPlan(CFFTPlan::BACKWARD, 3 * 4111).Searched());
    EXPECT_EQ(CFFTPlan::SearchedPlanCount(), stored + 1);

    // Prepared in one import: the plans then come from the planner's wisdom alone, even
    // with the store gone.
    CFFTPlan::ForgetWisdom();
    CFFTPlan::Prepare(lengths);
    {
        const suite::test::ScopedEnv off("KORVANE_FFTW_WISDOM", std::string());
        for (int n : lengths)
            for (auto direction : {CFFTPlan::FORWARD, CFFTPlan::BACKWARD})
                EXPECT_FALSE(CFFTPlan(direction, n).Searched()) << n;
        EXPECT_TRUE(CFFTPlan(CFFTPlan::BACKWARD, 3 * 4111).Searched());
    }

    // The process imports the record of the length it plans and none of the others.
    CFFTPlan::ForgetWisdom();
    EXPECT_FALSE(CFFTPlan(CFFTPlan::BACKWARD, 569).Searched());
    char* held = fftw_export_wisdom_to_string();
    ASSERT_NE(held, nullptr);
    EXPECT_TRUE(record.ends_with(held)) << held;
    std::free(held);
}

// A record that is cut, changed, misplaced or made elsewhere is not imported: the plan is
// searched (and transforms as a searched plan does), and the record is written again.
TEST(FFTPlanCache, DamagedOrForeignRecordsAreSearchedAgainAndReplaced) {
    const suite::test::TempDir dir;
    const suite::test::ScopedEnv env("KORVANE_FFTW_WISDOM", dir.path());
    CFFTPlan::ForgetWisdom();
    const std::vector<Vec> searched = TransformsOfFreshPlans({569, 692});
    std::string good, other;
    ASSERT_TRUE(platform::fs::ReadFile(dir / "r2hc-569", good));
    ASSERT_TRUE(platform::fs::ReadFile(dir / "r2hc-692", other));
    const size_t body = good.find("\n(fftw-") + 1;
    ASSERT_GT(body, 0u);
    std::string changed = good;
    const size_t digit = changed.rfind("#x") + 2;
    changed[digit] = changed[digit] == '0' ? '1' : '0';
    std::string elsewhere = good;
    elsewhere.replace(elsewhere.find("-cpu"), 4, "-cpx");
    std::string noSum = good;
    noSum.erase(noSum.find('\n', noSum.find('\n') + 1) + 1, 17);
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"cut", good.substr(0, good.size() / 2)},
        {"a changed wisdom digit", changed},
        {"another length's record", other},
        {"another machine's record", elsewhere},
        {"no checksum", noSum},
        {"header only", good.substr(0, body)},
        {"empty", ""},
        {"not a record", "(fftw-3.3.10 fftw_wisdom)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(platform::fs::WriteFile(dir / "r2hc-569", c.text));
        CFFTPlan::ForgetWisdom();
        const long before = CFFTPlan::SearchedPlanCount();
        EXPECT_EQ(TransformsOfFreshPlans({569}).front(), searched.front());
        EXPECT_EQ(CFFTPlan::SearchedPlanCount() - before, 1); // its backward plan is whole
        std::string rewritten;
        ASSERT_TRUE(platform::fs::ReadFile(dir / "r2hc-569", rewritten));
        EXPECT_EQ(rewritten, good);
    }
    // A folder where the record would be: searched, and nothing is written.
    ASSERT_TRUE(platform::fs::RemoveFile(dir / "r2hc-569"));
    ASSERT_TRUE(platform::fs::CreateDirectory(dir / "r2hc-569"));
    CFFTPlan::ForgetWisdom();
    EXPECT_TRUE(CFFTPlan(CFFTPlan::FORWARD, 569).Searched());
    EXPECT_TRUE(platform::fs::IsDirectory(dir / "r2hc-569"));
}

// The packs of neighbouring lengths: written from the records by the first Prepare that
// reads them, then serving a later process alone, with plans that transform as the
// searched ones did.
TEST(FFTPlanCache, PacksOfNeighbouringLengthsServeALaterProcessAlone) {
    const suite::test::TempDir dir;
    const suite::test::ScopedEnv env("KORVANE_FFTW_WISDOM", dir.path());
    const std::vector<int> lengths{366, 367, 383, 386, 449, 930};
    CFFTPlan::ForgetWisdom();
    const std::vector<Vec> searched = TransformsOfFreshPlans(lengths);
    EXPECT_FALSE(platform::fs::Exists(dir / "pack-320")); // only Prepare makes packs

    CFFTPlan::ForgetWisdom();
    CFFTPlan::Prepare(lengths);
    for (const char* pack : {"pack-320", "pack-384", "pack-448", "pack-896"})
        EXPECT_TRUE(platform::fs::IsFile(dir / pack)) << pack;
    EXPECT_FALSE(platform::fs::Exists(dir / "pack-0"));
    std::string pack;
    ASSERT_TRUE(platform::fs::ReadFile(dir / "pack-320", pack));
    std::string record;
    ASSERT_TRUE(platform::fs::ReadFile(dir / "hc2r-367", record));
    EXPECT_EQ(pack.rfind("korvane-fftw-pack 1\nr2hc 366 ", 0), 0u) << pack;
    EXPECT_NE(pack.find("\nhc2r 367 " + std::to_string(record.size()) + "\n" + record),
              std::string::npos);

    // The records gone: the packs alone make every plan without a search.
    for (int n : lengths)
        for (const char* direction : {"r2hc-", "hc2r-"})
            ASSERT_TRUE(platform::fs::RemoveFile(dir / (direction + std::to_string(n))));
    CFFTPlan::ForgetWisdom();
    CFFTPlan::Prepare(lengths);
    const long before = CFFTPlan::SearchedPlanCount();
    {
        const suite::test::ScopedEnv off("KORVANE_FFTW_WISDOM", std::string());
        EXPECT_EQ(TransformsOfFreshPlans(lengths), searched);
    }
    EXPECT_EQ(CFFTPlan::SearchedPlanCount(), before);
}

// A pack is only a copy of records: a damaged, misplaced or foreign record in it is never
// imported, the length is read from its own record (or searched), and the pack is written
// again from the records that check.
TEST(FFTPlanCache, DamagedPacksAreNotTrustedAndAreWrittenAgain) {
    const suite::test::TempDir dir;
    const suite::test::ScopedEnv env("KORVANE_FFTW_WISDOM", dir.path());
    const std::vector<int> lengths{569, 570};
    CFFTPlan::ForgetWisdom();
    const std::vector<Vec> searched = TransformsOfFreshPlans(lengths);
    CFFTPlan::ForgetWisdom();
    CFFTPlan::Prepare(lengths);
    std::string good;
    ASSERT_TRUE(platform::fs::ReadFile(dir / "pack-512", good));
    std::string changed = good; // the last wisdom digit of the last record (hc2r 570)
    const size_t digit = changed.rfind("#x") + 2;
    changed[digit] = changed[digit] == '0' ? '1' : '0';
    std::string elsewhere = good;
    elsewhere.replace(elsewhere.rfind("-cpu"), 4, "-cpx");
    std::string relabelled = good; // hc2r 570's record under r2hc 571's name
    relabelled.replace(relabelled.rfind("\nhc2r 570 ") + 1, 9, "r2hc 571 ");
    std::string longer = good;
    longer.replace(longer.rfind("\nhc2r 570 ") + 10, 1, std::string(1, '9'));
    struct Case {
        const char* name;
        std::string text;
        bool trusted; // hc2r 570 still comes from the pack
    };
    const Case cases[] = {
        {"cut", good.substr(0, good.size() - 40), false},
        {"a changed wisdom digit", changed, false},
        {"another machine's record", elsewhere, false},
        {"a record under another name", relabelled, false},
        {"a wrong byte count", longer, false},
        {"not a pack", "korvane-fftw-pack 2\n", false},
        {"empty", "", false},
        {"whole", good, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(platform::fs::WriteFile(dir / "pack-512", c.text));
        // With the record gone, hc2r 570 is searched unless the pack's copy is good.
        std::string record;
        ASSERT_TRUE(platform::fs::ReadFile(dir / "hc2r-570", record));
        ASSERT_TRUE(platform::fs::RemoveFile(dir / "hc2r-570"));
        CFFTPlan::ForgetWisdom();
        CFFTPlan::Prepare(lengths);
        const long before = CFFTPlan::SearchedPlanCount();
        {
            const suite::test::ScopedEnv off("KORVANE_FFTW_WISDOM", std::string());
            EXPECT_EQ(CFFTPlan(CFFTPlan::BACKWARD, 570).Searched(), !c.trusted);
            EXPECT_FALSE(CFFTPlan(CFFTPlan::FORWARD, 569).Searched());
        }
        EXPECT_EQ(CFFTPlan::SearchedPlanCount() - before, c.trusted ? 0 : 1);
        // Written again from the records, the pack is the good one once more.
        ASSERT_TRUE(platform::fs::WriteFile(dir / "hc2r-570", record));
        CFFTPlan::ForgetWisdom();
        CFFTPlan::Prepare(lengths);
        std::string rewritten;
        ASSERT_TRUE(platform::fs::ReadFile(dir / "pack-512", rewritten));
        EXPECT_EQ(rewritten, good);
    }
    CFFTPlan::ForgetWisdom();
    EXPECT_EQ(TransformsOfFreshPlans(lengths), searched);
}

// Processes planning the same lengths at once each write every record; whatever order the
// renames land in, the store is whole and serves the next process without a search.
TEST(FFTPlanCache, ProcessesWritingTheStoreAtOnceLeaveItReadable) {
    const suite::test::TempDir dir;
    const suite::test::ScopedEnv env("KORVANE_FFTW_WISDOM", dir.path());
    std::vector<int> lengths; // those with a factor above 7, which the store holds
    for (int n = 300; n < 420; ++n) {
        int rest = n;
        for (const int factor : {2, 3, 5, 7})
            while (rest % factor == 0)
                rest /= factor;
        if (rest > 1)
            lengths.push_back(n);
    }
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    std::vector<pid_t> children;
    for (int k = 0; k < 3; ++k) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            char go = 0;
            close(start[1]);
            const bool released = read(start[0], &go, 1) == 1;
            CFFTPlan::ForgetWisdom();
            for (int n : lengths) {
                const CFFTPlan first(k % 2 ? CFFTPlan::FORWARD : CFFTPlan::BACKWARD, n);
                const CFFTPlan second(k % 2 ? CFFTPlan::BACKWARD : CFFTPlan::FORWARD, n);
            }
            _exit(released ? 0 : 1);
        }
        children.push_back(child);
    }
    close(start[0]);
    const std::string go(children.size(), 'g');
    ASSERT_EQ(write(start[1], go.data(), go.size()), static_cast<ssize_t>(go.size()));
    close(start[1]);
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::vector<platform::fs::DirEntry> entries;
    ASSERT_TRUE(platform::fs::FindFiles(dir / "*", entries));
    EXPECT_EQ(entries.size(), 2 * lengths.size()); // no part left behind
    CFFTPlan::ForgetWisdom();
    const long before = CFFTPlan::SearchedPlanCount();
    TransformsOfFreshPlans(lengths);
    EXPECT_EQ(CFFTPlan::SearchedPlanCount(), before);
}

TEST(FFTPlanCache, WisdomStoreIsPerMachineAndCanBeTurnedOff) {
    const suite::test::TempDir dir;
    const suite::test::ScopedEnv cache("XDG_CACHE_HOME", dir.path());
    {
        const suite::test::ScopedEnv off("KORVANE_FFTW_WISDOM", std::string());
        EXPECT_EQ(CFFTPlan::WisdomStore(), "");
        CFFTPlan::ForgetWisdom();
        EXPECT_TRUE(CFFTPlan(CFFTPlan::FORWARD, 563).Searched());
        EXPECT_FALSE(platform::fs::Exists(dir / "korvane-lumetrik"));
    }
    const suite::test::ScopedEnv unset("KORVANE_FFTW_WISDOM", std::nullopt);
    const std::string path = CFFTPlan::WisdomStore();
    const std::string folder = dir / "korvane-lumetrik/";
    EXPECT_EQ(path.rfind(folder + "fftw-plans-fftw-3", 0), 0u) << path;
    EXPECT_EQ(path.find_first_of(" /", folder.size()), std::string::npos) << path;
    CFFTPlan::ForgetWisdom();
    EXPECT_TRUE(CFFTPlan(CFFTPlan::FORWARD, 563).Searched());
    EXPECT_TRUE(platform::fs::IsFile(path + "/r2hc-563"));
}

TEST(FFTArithmetic, DivisionMultiplicationAndNorms) {
    CFFTWImp imp;
    int error = 0;
    Vec a{1, 3}, b{2, -1};
    const Vec c{1, 1e-8}, d{1, 0};
    imp.ComplexDivision(&a, &b, &c, &d, error);
    EXPECT_EQ(error, 1);
    // (1 + 2i) / (1 + i) = (3 + i) / 2; the divisor with c^2 + d^2 = 1e-16 gives 0.
    EXPECT_DOUBLE_EQ(a[0], 1.5);
    EXPECT_DOUBLE_EQ(b[0], 0.5);
    EXPECT_EQ(a[1], 0.0);
    EXPECT_EQ(b[1], 0.0);

    Vec re{1, 2}, im{2, 0};
    const Vec mre{3, 0}, mim{-1, 1};
    imp.ComplexMultiplication(&re, &im, &mre, &mim, error);
    EXPECT_EQ((Vec{re[0], im[0], re[1], im[1]}), (Vec{5, 5, 0, 2}));

    Vec rr{9}, ri;
    const Vec r1{1, 2}, i1{2, 0}, r2{3, 0}, i2{-1, 1};
    imp.ComplexMultiplication(&rr, &ri, &r1, &i1, &r2, &i2, error);
    EXPECT_EQ(error, 1);
    EXPECT_EQ(rr, (Vec{5, 0}));
    EXPECT_EQ(ri, (Vec{5, 2}));

    const Vec three{3}, four{4};
    EXPECT_EQ(imp.MaxNorm(&three, &four, error), 25.0);
    EXPECT_EQ(imp.L2Norm(&r1, &i1, error), 9.0);
    const Vec empty;
    EXPECT_EQ(imp.MaxNorm(&empty, &empty, error), 0.0);
    EXPECT_EQ(error, 1);
}

TEST(FFTArithmetic, MissingOrMismatchedVectorsAreRefused) {
    CFFTWImp imp;
    int error = 0;
    Vec a{1, 2}, b{1, 2};
    const Vec one{1};
    imp.ComplexDivision(&a, &b, &one, &one, error);
    EXPECT_EQ(error, 2002);
    imp.ComplexDivision(&a, nullptr, &one, &one, error);
    EXPECT_EQ(error, 2001);
    imp.ComplexMultiplication(&a, &b, &one, &one, error);
    EXPECT_EQ(error, 2002);
    EXPECT_EQ(a, (Vec{1, 2}));
    Vec rr, ri;
    imp.ComplexMultiplication(&rr, &ri, &a, &b, &one, &one, error);
    EXPECT_EQ(error, 2002);
    imp.ComplexMultiplication(&rr, nullptr, &a, &b, &a, &b, error);
    EXPECT_EQ(error, 2001);
    EXPECT_EQ(imp.MaxNorm(&a, &one, error), 0.0);
    EXPECT_EQ(error, 2002);
    EXPECT_EQ(imp.L2Norm(nullptr, &one, error), 0.0);
    EXPECT_EQ(error, 2001);
}

TEST(FFTCorrelation, PaddedLengthIsThePowerOfTwoAboveTwiceTheLength) {
    EXPECT_EQ(PaddedLength(4), 16);
    EXPECT_EQ(PaddedLength(5), 16);
    EXPECT_EQ(PaddedLength(8), 32);
    EXPECT_EQ(PaddedLength(100), 256);
}

namespace {

// The offset-free padded buffer the correlations work on, for data on an equidistant
// axis (the resampling then returns the data themselves).
Vec PaddedSignal(const Vec& data) {
    const size_t n = data.size();
    const size_t N = static_cast<size_t>(PaddedLength(static_cast<int>(n)));
    double sum = 0.0;
    for (double v : data)
        sum += v;
    Vec z(N, 0.0);
    for (size_t i = 0; i < n; ++i)
        z[N - n + i] = data[i] - sum / double(N);
    return z;
}

} // namespace

TEST(FFTCorrelation, AutoCorrelationMatchesTheDirectSum) {
    const Vec data = RandomVector(37, 11);
    const CCalibrator calibrator = Linear(500.0, 0.25);
    CFFT fft;
    Vec axis, covariance, correlation;
    int error = 0;
    fft.AutoCorrelationAndCovariance(data, calibrator, &axis, &covariance, &correlation, error);
    ASSERT_EQ(error, 1);
    const Vec z = PaddedSignal(data);
    const size_t N = z.size(), n = data.size();
    ASSERT_EQ(covariance.size(), n);
    ASSERT_EQ(correlation.size(), n);
    ASSERT_EQ(axis.size(), n);
    for (size_t k = 0; k < n; ++k) {
        double direct = 0.0;
        for (size_t j = 0; j + k < N; ++j)
            direct += z[j] * z[j + k];
        EXPECT_NEAR(covariance[k], double(N) * direct, 1e-9) << k;
        EXPECT_NEAR(correlation[k], covariance[k] / covariance[0], 1e-15);
        EXPECT_NEAR(axis[k], 0.25 * double(k), 1e-12);
    }
    EXPECT_EQ(correlation[0], 1.0);
}

TEST(FFTCorrelation, AutoCorrelationEdgeCases) {
    const CCalibrator calibrator = Linear(0.0, 1.0);
    CFFT fft;
    int error = 0;
    Vec axis, correlation, covariance{42};
    // Only a correlation vector: works, and the lag-0 value is exactly 1.
    fft.AutoCorrelationAndCovariance(RandomVector(10, 2), calibrator, &axis, nullptr, &correlation,
                                     error);
    EXPECT_EQ(error, 1);
    EXPECT_EQ(correlation[0], 1.0);
    // Equal values are not offset-free: the offset is the sum over the padded length.
    fft.AutoCorrelationAndCovariance(Vec(10, 3.0), calibrator, &axis, &covariance, &correlation,
                                     error);
    EXPECT_EQ(error, 1);
    EXPECT_GT(covariance[0], 0.0);
    // Only an all-zero spectrum has no autocorrelation.
    fft.AutoCorrelationAndCovariance(Vec(10, 0.0), calibrator, &axis, &covariance, &correlation,
                                     error);
    EXPECT_EQ(error, 2003);
    EXPECT_EQ(covariance, Vec(10, 0.0));

    fft.AutoCorrelationAndCovariance(Vec(10, 1.0), calibrator, nullptr, &covariance, nullptr,
                                     error);
    EXPECT_EQ(error, 2001);
    fft.AutoCorrelationAndCovariance(Vec(10, 1.0), calibrator, &axis, nullptr, nullptr, error);
    EXPECT_EQ(error, 2001);
    fft.AutoCorrelationAndCovariance(Vec{}, calibrator, &axis, &covariance, nullptr, error);
    EXPECT_EQ(error, 2002);
    // One point has no mass step to resample with.
    fft.AutoCorrelationAndCovariance(Vec{1.0}, calibrator, &axis, &covariance, nullptr, error);
    EXPECT_EQ(error, 2002);
    // A calibrator whose error state is set passes its code on.
    CCalibrator uncalibrated(4);
    fft.AutoCorrelationAndCovariance(Vec(10, 1.0), uncalibrated, &axis, &covariance, nullptr,
                                     error);
    EXPECT_NE(error, 1);
    EXPECT_NE(error, 2000);
}

namespace {

Vec GaussianLines(const Vec& masses, const Vec& centres, const Vec& heights, const Vec& fwhm) {
    Vec y(masses.size(), 0.0);
    for (size_t i = 0; i < masses.size(); ++i)
        for (size_t l = 0; l < centres.size(); ++l) {
            const double sigma = fwhm[l] * 0.424661;
            const double d = masses[i] - centres[l];
            y[i] += heights[l] * std::exp(-d * d / (2.0 * sigma * sigma));
        }
    return y;
}

} // namespace

TEST(FFTCorrelation, PatternCrossCorrelationMatchesTheDirectSum) {
    const size_t n = 60;
    const double step = 0.1, first = 1000.0;
    const CCalibrator calibrator = Linear(first, step);
    Vec masses(n);
    for (size_t i = 0; i < n; ++i)
        masses[i] = first + step * double(i);
    // The spectrum holds the pattern shifted up by 7 points.
    const Vec centres{1002.0, 1003.0}, heights{100.0, 60.0}, widths{0.3, 0.3};
    const Vec spectrum = GaussianLines(masses, {1002.7, 1003.7}, heights, widths);
    CFFT fft;
    Vec axis, autoCovariance;
    int error = 0;
    fft.AutoCorrelationAndCovariance(spectrum, calibrator, &axis, &autoCovariance, nullptr, error);
    ASSERT_EQ(error, 1);
    Vec covariance, correlation;
    fft.PatternCrossCorrelationAndCovariance(spectrum, calibrator, centres, heights, widths,
                                             autoCovariance[0], &axis, &covariance, &correlation,
                                             error);
    ASSERT_EQ(error, 1);
    ASSERT_EQ(axis.size(), 2 * n);
    ASSERT_EQ(covariance.size(), 2 * n);

    const Vec s = PaddedSignal(spectrum);
    const Vec p = PaddedSignal(GaussianLines(masses, centres, heights, widths));
    const size_t N = s.size();
    double p0 = 0.0;
    for (double v : p)
        p0 += v * v;
    auto direct = [&](size_t lag) { // c_lag = N sum_j p_j s_(j+lag mod N)
        double sum = 0.0;
        for (size_t j = 0; j < N; ++j)
            sum += p[j] * s[(j + lag) % N];
        return double(N) * sum;
    };
    size_t best = 0;
    for (size_t i = 0; i < n; ++i) {
        EXPECT_NEAR(covariance[i], direct(N - n + i), 1e-6) << i;
        EXPECT_NEAR(covariance[n + i], direct(i), 1e-6) << i;
        EXPECT_NEAR(axis[i], (double(i) - double(n)) * step, 1e-12);
        EXPECT_NEAR(axis[n + i], double(i) * step, 1e-12);
        EXPECT_NEAR(correlation[n + i],
                    covariance[n + i] / std::sqrt(autoCovariance[0] * double(N) * p0), 1e-12);
    }
    for (size_t i = 0; i < 2 * n; ++i)
        if (correlation[i] > correlation[best])
            best = i;
    EXPECT_EQ(best, n + 7); // the shift of the spectrum against the pattern
    // The same shape, cut a little differently by the ends of the data: nearly 1.
    EXPECT_GT(correlation[best], 0.99);
    EXPECT_LE(correlation[best], 1.0);
}

TEST(FFTCorrelation, PatternCrossCorrelationRefusals) {
    const CCalibrator calibrator = Linear(0.0, 1.0);
    CFFT fft;
    int error = 0;
    Vec axis{7}, covariance;
    const Vec spectrum = RandomVector(20, 4);
    fft.PatternCrossCorrelationAndCovariance(spectrum, calibrator, {5.0}, {1.0, 2.0}, {1.0}, 1.0,
                                             &axis, &covariance, nullptr, error);
    EXPECT_EQ(error, 2002);
    fft.PatternCrossCorrelationAndCovariance(spectrum, calibrator, {5.0}, {1.0}, {1.0}, 0.0, &axis,
                                             &covariance, nullptr, error);
    EXPECT_EQ(error, 2003);
    fft.PatternCrossCorrelationAndCovariance(spectrum, calibrator, {5.0}, {1.0}, {1.0}, 1.0,
                                             nullptr, &covariance, nullptr, error);
    EXPECT_EQ(error, 2001);
    fft.PatternCrossCorrelationAndCovariance(Vec{}, calibrator, {5.0}, {1.0}, {1.0}, 1.0, &axis,
                                             &covariance, nullptr, error);
    EXPECT_EQ(error, 2002);
    EXPECT_EQ(axis, Vec{7});
    // No lines: the pattern has no autocovariance.
    fft.PatternCrossCorrelationAndCovariance(spectrum, calibrator, {}, {}, {}, 1.0, &axis,
                                             &covariance, nullptr, error);
    EXPECT_EQ(error, 2003);
}
