// The annotation's fast paths change no result: rows and noise of the annotation of
// synthetic peptide spectra of 1e5 and 1e6 points are the same bit for bit whether the
// transforms' plans were searched afresh or made from stored planner wisdom, on one
// core or several, and with or without the work the annotation leaves out where it
// knows the answer already. All runs happen in the test, so the comparison holds whatever the
// rows themselves are.

#include <gtest/gtest.h>

#include <vector>

#include "platform/fs/FileSystem.h"
#include "tests/support/PeptideSpectrum.h"
#include "tests/support/TempDir.h"
#include "toolbox/annotation/QuilFFTMethods.h"
#include "toolbox/annotation/QuilParameter.h"
#include "toolbox/annotation/QuilResult.h"
#include "toolbox/annotation/QuilWorkingRecords.h"
#include "toolbox/numerics/FFTPlanCache.h"
#include "toolbox/numerics/MedFit.h"
#include "toolbox/numerics/Parallel.h"
#include "toolbox/peaks/FinderBase.h"

using namespace VEXA::QUOR;

namespace {

struct SRun {
    std::vector<tagQuilFinderResult> rows;
    std::vector<double> baseline, noise, sim;
};

// With a tail, the caller's series are longer than the data and hold 7.0 beforehand; a
// threshold of 0 leaves the default. Without the caller's series, the annotation reads its
// baseline and noise curves where it needs them, and the result carries the three series.
SRun Annotate(suite::test::PeptideSpectrum& s, size_t tail = 0, double threshSN = 0.0,
              bool callerSeries = true) {
    SRun run;
    if (tail > 0)
        for (std::vector<double>* v : {&run.baseline, &run.noise, &run.sim})
            v->assign(s.masses.size() + tail, 7.0);
    CQuilParameter p;
    p.Set_Calibrator(s.calibrator);
    if (callerSeries) {
        p.Set_AbInitioBaseline(&run.baseline);
        p.Set_AverageDeviations(&run.noise);
        p.Set_SimPeaks(&run.sim);
    }
    if (threshSN > 0.0)
        p.Set_ThreshSN(threshSN);
    CFinderBase finder(CFinderBase::QUIL_FINDER);
    int error = 0;
    finder.SetParameter(p, error);
    EXPECT_EQ(error, 1);
    std::vector<double> x = s.masses;
    finder.Detect(&x, &s.intensities, error);
    EXPECT_EQ(error, 1);
    CQuilResult result;
    finder.GetResult(result, error);
    run.rows = result.GetResult();
    if (!callerSeries) {
        run.baseline = result.GetAbInitioBaseline();
        run.noise = result.GetAverageDeviations();
        run.sim = result.GetSimPeaks();
    }
    return run;
}

// Every number of a row, compared exactly.
void ExpectSameRuns(const SRun& a, const SRun& b) {
    ASSERT_EQ(a.rows.size(), b.rows.size());
    for (size_t i = 0; i < a.rows.size(); ++i) {
        const tagQuilFinderResult &r = a.rows[i], &q = b.rows[i];
        SCOPED_TRACE(testing::Message() << "row " << i << " at " << r.m_dMass);
        EXPECT_EQ(r.m_dMass, q.m_dMass);
        EXPECT_EQ(r.m_dMassMIso, q.m_dMassMIso);
        EXPECT_EQ(r.m_nCharge, q.m_nCharge);
        EXPECT_EQ(r.m_nIndex, q.m_nIndex);
        EXPECT_EQ(r.m_dIntensity, q.m_dIntensity);
        EXPECT_EQ(r.m_dIntensityMIso, q.m_dIntensityMIso);
        EXPECT_EQ(r.m_dWidth, q.m_dWidth);
        EXPECT_EQ(r.m_dArea, q.m_dArea);
        EXPECT_EQ(r.m_dMassEMG, q.m_dMassEMG);
        EXPECT_EQ(r.m_dTauEMG, q.m_dTauEMG);
        EXPECT_EQ(r.m_dChiSq, q.m_dChiSq);
        EXPECT_EQ(r.m_dGoodness, q.m_dGoodness);
        EXPECT_EQ(r.md_SNRatio, q.md_SNRatio);
    }
    EXPECT_EQ(a.baseline, b.baseline);
    EXPECT_EQ(a.noise, b.noise);
    EXPECT_EQ(a.sim, b.sim);
}

class QuilSpeedPaths : public testing::TestWithParam<int> {};

TEST_P(QuilSpeedPaths, SameRowsFromSearchedOrRememberedPlansOnOneCoreOrSeveral) {
    const suite::test::TempDir dir;
    const suite::test::ScopedEnv store("KORVANE_FFTW_WISDOM", dir / "wisdom");
    suite::test::PeptideSpectrumOptions options;
    options.points = GetParam();
    suite::test::PeptideSpectrum s = suite::test::MakePeptideSpectrum(options);

    CFFTPlan::DropUnheldPlans();
    CFFTPlan::ForgetWisdom();
    const long before = CFFTPlan::SearchedPlanCount();
    const SRun searched = Annotate(s);
    ASSERT_FALSE(searched.rows.empty());
    // The annotation transforms powers of two, which are planned at once: a first run has
    // no search to pay for and nothing to store.
    EXPECT_EQ(CFFTPlan::SearchedPlanCount(), before);
    EXPECT_FALSE(platform::fs::Exists(dir / "wisdom"));

    // A later process: no plans yet, the planner's choices read from the store's records.
    CFFTPlan::DropUnheldPlans();
    CFFTPlan::ForgetWisdom();
    const long stored = CFFTPlan::SearchedPlanCount();
    ExpectSameRuns(searched, Annotate(s));
    EXPECT_EQ(CFFTPlan::SearchedPlanCount(), stored);
    // And the plans kept in the process.
    ExpectSameRuns(searched, Annotate(s));
    // One core and several.
    SetWorkerCount(1);
    const SRun one = Annotate(s);
    SetWorkerCount(6);
    const SRun six = Annotate(s);
    SetWorkerCount(0);
    ExpectSameRuns(searched, one);
    ExpectSameRuns(searched, six);
    // Every deconvolution done afresh, none shared between equal segments.
    CQuilFFTMethods::SetShareEqualDeconvolutions(false);
    const SRun unshared = Annotate(s);
    CQuilFFTMethods::SetShareEqualDeconvolutions(true);
    ExpectSameRuns(searched, unshared);
    // Every median of the ab-initio baseline a selection in a copy, on one core (the masses
    // of its noise rule converted at once, its segments one after the other).
    CMedFit::SetSampledSelections(false);
    SetWorkerCount(1);
    const SRun plain = Annotate(s);
    SetWorkerCount(0);
    CMedFit::SetSampledSelections(true);
    ExpectSameRuns(searched, plain);
    // The untouched data points held whole beside the working ones, not as the originals
    // of the blocks the candidate loop changes.
    CQuilInputData::SetUntouchedWhole(true);
    const SRun wholeUntouched = Annotate(s);
    CQuilInputData::SetUntouchedWhole(false);
    ExpectSameRuns(searched, wholeUntouched);
    // Series of the caller's longer than the data: the baseline and noise are evaluated
    // through a second series and copied (the data's own length is evaluated in place),
    // the model series cleared whole; the tails beyond the data stay as they were.
    SRun longer = Annotate(s, 5);
    const size_t n = s.masses.size();
    for (std::vector<double>* v : {&longer.baseline, &longer.noise}) {
        ASSERT_EQ(v->size(), n + 5);
        EXPECT_EQ(std::vector<double>(v->begin() + n, v->end()), std::vector<double>(5, 7.0));
        v->resize(n);
    }
    ASSERT_EQ(longer.sim.size(), n + 5);
    longer.sim.resize(n);
    ExpectSameRuns(searched, longer);
    // No series of the caller's: the baseline and noise curves evaluated where read.
    const SRun read = Annotate(s, 0, 0.0, false);
    ASSERT_EQ(read.baseline.size(), n);
    ExpectSameRuns(searched, read);
}

INSTANTIATE_TEST_SUITE_P(Points, QuilSpeedPaths, testing::Values(100000, 1000000));

// The ion-trap road, whose pattern fit and significance test read the untouched data
// points at single points and short windows, gives the same rows with them held whole
// (at S/N 5, as the end-to-end test: the default finds every weak isotope line, slowly).
TEST(QuilSpeedPathsIonTrap, SameRowsWithTheUntouchedDataPointsHeldWhole) {
    suite::test::PeptideSpectrum s =
        suite::test::MakePeptideSpectrum(suite::test::IonTrapOptions());
    const SRun held = Annotate(s, 0, 5.0);
    ASSERT_FALSE(held.rows.empty());
    CQuilInputData::SetUntouchedWhole(true);
    const SRun whole = Annotate(s, 0, 5.0);
    CQuilInputData::SetUntouchedWhole(false);
    ExpectSameRuns(held, whole);
}

} // namespace
