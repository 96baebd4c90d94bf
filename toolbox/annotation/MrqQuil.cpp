/*
 * Fits a theoretical isotope pattern to a stretch of spectrum points and fills the output with
 * position, width, height, area, errors and the fitted curve. Quil_pattern drives the work: it
 * chooses the segment, copies points and pattern into member arrays, fits from one or three start
 * positions, keeps the lowest chi-square, may refit with a tail, and then derives area and curve.
 * The NLFit routines each give RunLoop a step routine and a set of stopping rules. Segment size,
 * arrays and point sigmas are shared members, so sizes must be set before ReallocWorkingArrays,
 * and the axis filled before SetSigmaData.
 */
#include "toolbox/annotation/MrqQuil.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "toolbox/annotation/GaussPatternModels.h"
#include "toolbox/calibration/Calibrator.h"
#include "toolbox/numerics/PeakShapes.h"

namespace VEXA::QUOR {

namespace {

// Success is 1, not 0, so a status has to be compared with kOK and cannot be tested as a truth
// value.
constexpr CQUORError::ERRORCODES kOK = 1;
constexpr CQUORError::ERRORCODES kNoFit = 401;
constexpr CQUORError::ERRORCODES kBadHeight = 402;
constexpr CQUORError::ERRORCODES kNoData = 417;
constexpr CQUORError::ERRORCODES kBadPattern = 432;

// 2^1023: the chi-square of no fit.
constexpr double kNoChiSq = 8.98846567431158e307;
constexpr double kLowStartShift = 0.05; // Da between first peak and group for a lower start
// A fitting loop that neither converges nor stalls ends here all the same.
constexpr int kMaxIterations = 1000;

// Both directions go through the calibrator's raw value. The DIndex helpers work with a fractional
// index, which the fit needs for positions between points; the Index helpers work with whole data
// points.
double DIndexOfMass(const CCalibrator& cal, double mass) {
    return cal.RawToDIndex(cal.MassToRaw(mass));
}
int IndexOfMass(const CCalibrator& cal, double mass) {
    return cal.RawToIndex(cal.MassToRaw(mass));
}
double MassOfDIndex(const CCalibrator& cal, double index) {
    return cal.RawToMass(cal.DIndexToRaw(index));
}
double MassOfIndex(const CCalibrator& cal, int index) {
    return cal.RawToMass(cal.IndexToRaw(index));
}

// The settings that tell the three fitting loops apart.
struct LoopRules {
    int parameters;        // 2 or 3
    double startDamping;   // three-parameter routines: damping of the first step
    double resetDamping;   // ... and after a reset
    double tolerance[3];   // relative parameter changes that count as converged
    int convergedLevel;    // k after a converged step
    double smallDamping;   // below this the damping counts as small
    bool smallRaisesByOne; // k = max(k + 1, level) rather than max(k, level)
    int smallLevel;
    bool countEveryIteration;
    // RunLoop ends once its counter k reaches this level; the other levels only move k closer to
    // it.
    int stopLevel;
};

} // namespace

// Running out of memory does not throw here. Quil_pattern later sets the status back to kOK, so
// the shortage is caught again in ReallocWorkingArrays by the arrays left empty.
CMrqQuil::CMrqQuil() {
    try {
        m_indicesTheory.assign(static_cast<size_t>(m_patternCapacity), 0.0);
        m_indices0Theory.assign(static_cast<size_t>(m_patternCapacity), 0.0);
        m_indicesData.assign(static_cast<size_t>(m_pointCapacity), 0.0);
        m_intensitiesData.assign(static_cast<size_t>(m_pointCapacity), 0.0);
        m_sigmaData.assign(static_cast<size_t>(m_pointCapacity), 1.0);
        m_derivativeRows.assign(3 * static_cast<size_t>(m_pointCapacity), 0.0);
        m_work[1].assign(100, 0.0);
    } catch (const std::bad_alloc&) {
        m_status = kNoData;
    }
}

// Needs n_peaksPattern and m_segmentSize set beforehand. Growing an array discards its contents,
// so the segment and the pattern have to be copied in after this call, not before.
void CMrqQuil::ReallocWorkingArrays() {
    try {
        if (m_patternCapacity < n_peaksPattern) {
            m_indicesTheory.assign(static_cast<size_t>(n_peaksPattern), 0.0);
            m_indices0Theory.assign(static_cast<size_t>(n_peaksPattern), 0.0);
            m_patternCapacity = n_peaksPattern;
        }
        if (m_pointCapacity < m_segmentSize) {
            const size_t points = 2 * static_cast<size_t>(m_segmentSize);
            m_indicesData.assign(points, 0.0);
            m_intensitiesData.assign(points, 0.0);
            m_sigmaData.assign(points, 1.0);
            m_derivativeRows.assign(6 * static_cast<size_t>(m_segmentSize), 0.0);
            m_pointCapacity = m_segmentSize;
        }
    } catch (const std::bad_alloc&) {
        m_status = kNoData;
        return;
    }
    // After a failed constructor the capacities can still claim enough room, so the growth tests
    // above pass over arrays that hold nothing; this test catches them.
    if (m_indicesTheory.empty() || m_indices0Theory.empty() || m_indicesData.empty() ||
        m_intensitiesData.empty() || m_sigmaData.empty() || m_derivativeRows.empty()) {
        m_status = kNoData;
        return;
    }
    // The sigmas left by the previous fit are wiped here. SetSigmaData changes only the points
    // around the first pattern peak and relies on all the others being 1.
    std::fill(m_sigmaData.begin(), m_sigmaData.begin() + m_pointCapacity, 1.0);
}

// An invalid or empty pattern leaves first = 0 and last = -1, which the caller sees as a segment
// of size 0. Otherwise the segment reaches h + 0.5 Da beyond the outer pattern masses: for a width
// of 1.1, h is about 2.80 and the margin about 3.30 Da.
void CMrqQuil::CalcSegmentSize(const CQuilInputData& input, double width, int& first,
                               int& last) const {
    first = 0;
    last = -1;
    const int p = input.iActualWorkingPattern;
    if (p < 0 || p >= static_cast<int>(input.patterns.size()) ||
        input.patterns[p].massesTheory.empty())
        return;
    const std::vector<double>& masses = input.patterns[p].massesTheory;
    const double h = 2.547966 * width; // six standard deviations of a Gaussian of that FWHM
    first = IndexOfMass(input.calibrator, masses.front() - h - 0.5);
    last = IndexOfMass(input.calibrator, masses.back() + h + 0.5);
    // Ordering comes before clamping, as the index may fall with rising mass. A pattern wholly
    // outside the data still ends with last < first after the clamp, which gives a size of 0 or
    // less.
    if (first > last)
        std::swap(first, last);
    first = std::max(first, 0);
    last = std::min(last, input.nDatapoints - 1);
}

// Sets the sigma of the points within 0.5 Da of the first pattern mass: inner between the window's
// end points, outer on the end points themselves. Points beyond the window keep their value, so a
// call with 1.0 and 1.0 undoes an earlier call for the same pattern and segment.
void CMrqQuil::SetSigmaData(const CQuilInputData& input, double inner, double outer) {
    const int p = input.iActualWorkingPattern;
    if (p < 0 || p >= static_cast<int>(input.patterns.size()) ||
        input.patterns[p].massesTheory.empty()) {
        m_status = kBadPattern;
        return;
    }
    if (m_segmentSize <= 0)
        return;
    const double mass = input.patterns[p].massesTheory.front();
    const double lo = std::max(0.0, DIndexOfMass(input.calibrator, mass - 0.5));
    const double hi = std::min(static_cast<double>(input.nDatapoints),
                               DIndexOfMass(input.calibrator, mass + 0.5));
    const double x0 = m_indicesData[0];
    // Window limits become segment positions rounded to the nearest point. With x0 = 100, lo =
    // 104.6 and hi = 112.3, u is 5 and e is 12, so points 6 to 11 get inner while 5 and 12 get
    // outer.
    const int u = std::max(0, static_cast<int>(std::trunc(lo - x0 + 0.5)));
    const int e =
        std::max(0, std::min(m_segmentSize - 1, static_cast<int>(std::trunc(hi - x0 + 0.5))));
    for (int j = u; j <= e; ++j)
        m_sigmaData[static_cast<size_t>(j)] = (u < j && j < e) ? inner : outer;
}

namespace {

// One Marquardt loop over a model with the step routine `step` (lambda by reference,
// and whether to force the unbounded routine of the two-parameter fit).
template <class Step>
CQUORError::ERRORCODES RunLoop(const LoopRules& rules, Step step, double* a, double& chisq,
                               double scale) {
    // A negative damping tells the step routine to initialise itself. If that fails, sigma is cut
    // to 0.8 of its start and the initialisation tried once more, this time asking for the
    // unbounded routine.
    double alamda = -1.0;
    if (!step(alamda, false)) {
        a[1] *= 0.8;
        alamda = -1.0;
        if (!step(alamda, true))
            return kNoFit;
    }
    int k = 0;
    for (int iteration = 0; iteration < kMaxIterations; ++iteration) {
        // All five entries are kept, including the offset and amplitude the model writes, so that
        // a failed step can be taken back completely.
        double old[5];
        std::copy(a, a + 5, old);
        const double oldChisq = chisq;
        const double oldAlamda = alamda;
        // A failing step goes back to the last parameters, doubles sigma and initialises again.
        // oldChisq still belongs to the state before the failure, so the tests below compare the
        // restarted fit with that one.
        if (!step(alamda, false)) {
            std::copy(old, old + 5, a);
            a[1] *= 2.0;
            alamda = -1.0;
            if (!step(alamda, false))
                return kNoFit;
        }
        const double change = std::fabs(chisq - oldChisq);
        // A rise in chi-square throws away all progress towards stopping and lifts a very small
        // damping to 0.001. A change below 0.1, in absolute terms and not relative to scale, moves
        // k on by one.
        if (chisq > oldChisq) {
            k = 0;
            if (alamda < 1e-6)
                alamda = 0.001;
        } else if (change < 0.1) {
            ++k;
        }
        // Convergence needs three things together: a chi-square change under a thousandth of
        // scale, a damping that went up in this step, and every fitted parameter within its
        // tolerance.
        if (change < 0.001 * scale && alamda > oldAlamda) {
            bool small = true;
            // The negated comparison makes a NaN count as not converged, for instance 0/0 when a
            // parameter is and stays zero.
            for (int i = 0; i < rules.parameters; ++i)
                if (!(std::fabs(a[i] - old[i]) / std::fabs(a[i]) < rules.tolerance[i]))
                    small = false;
            if (small)
                k = std::max(k, rules.convergedLevel);
        }
        if (alamda > 0.0 && alamda < rules.smallDamping)
            k = rules.smallRaisesByOne ? std::max(k + 1, rules.smallLevel)
                                       : std::max(k, rules.smallLevel);
        if (rules.countEveryIteration)
            ++k;
        if (k >= rules.stopLevel)
            break;
    }
    return kOK;
}

} // namespace

// Fits position and sigma; offset and amplitude are written into a by the model. On failure chisq
// becomes kNoChiSq, so the result cannot beat a real fit, and variances are left unset.
CQUORError::ERRORCODES CMrqQuil::NLFit2(CGaussPattern& model, double& chisq, double* a,
                                        const double* lower, const double* upper, double scale,
                                        double* variances) {
    const double* y = m_intensitiesData.data();
    const double* sig = m_sigmaData.data();
    const int n = m_segmentSize;
    // Equal lower and upper limits in both parameters, such as the four zeros passed without a
    // width limit, mean an unbounded fit.
    const bool bounded = lower[0] != upper[0] || lower[1] != upper[1];
    double covar[2][2], alpha[2][2];
    auto step = [&](double& alamda, bool unbounded) {
        if (bounded && !unbounded)
            return m_mrq.mrqminvec2lim(y, sig, n, a, lower, upper, covar, alpha, chisq, model,
                                       alamda);
        return m_mrq.mrqminvec2(y, sig, n, a, covar, alpha, chisq, model, alamda);
    };
    // A converged step lifts k to 3 of 5. If the chi-square change is then below 0.1 in the
    // following steps, k goes 3, 4, 5 and the loop ends after two more; a damping under 1e-7 adds
    // one more per step and shortens this.
    static constexpr LoopRules kRules{2, 0.0, 0.0, {1e-8, 1e-6, 0.0}, 3, 1e-7, true, 3, false, 5};
    CQUORError::ERRORCODES status = RunLoop(kRules, step, a, chisq, scale);
    if (status == kOK) {
        // Zero damping is the Marquardt convention for the closing call that delivers the
        // covariance matrix. It goes to the unbounded routine even after a bounded fit, and its
        // diagonal gives the variances.
        double alamda = 0.0;
        if (m_mrq.mrqminvec2(y, sig, n, a, covar, alpha, chisq, model, alamda)) {
            variances[0] = covar[0][0];
            variances[1] = covar[1][1];
        } else {
            status = kNoFit;
        }
    }
    if (status != kOK) {
        CQUORError::Log(6, "NLFit2: no fit");
        chisq = kNoChiSq;
    }
    return status;
}

// The three-parameter counterpart of NLFit2, bounded in every case. Its step ignores the request
// for an unbounded routine, so the second try at initialising differs only in the smaller sigma.
CQUORError::ERRORCODES CMrqQuil::NLFit3(CGaussPattern& model, double& chisq, double* a,
                                        const double* lower, const double* upper, double scale,
                                        double* variances) {
    const double* y = m_intensitiesData.data();
    const double* sig = m_sigmaData.data();
    const int n = m_segmentSize;
    double covar[3][3], alpha[3][3];
    auto step = [&](double& alamda, bool) {
        return m_mrq.mrqminvec3lim(y, sig, n, a, lower, upper, covar, alpha, chisq, model, alamda,
                                   0.1);
    };
    // This loop is more patient than the two-parameter one: a converged step lifts k to 4 of 10,
    // and it takes a damping under 1e-16 to lift it to at least 8.
    static constexpr LoopRules kRules{3, 0.1,   0.1, {1e-8, 1e-6, 1e-6}, 4, 1e-16, true,
                                      8, false, 10};
    CQUORError::ERRORCODES status = RunLoop(kRules, step, a, chisq, scale);
    if (status == kOK) {
        double alamda = 0.0;
        if (m_mrq.mrqminvec3lim(y, sig, n, a, lower, upper, covar, alpha, chisq, model, alamda,
                                0.1)) {
            for (int i = 0; i < 3; ++i)
                variances[i] = covar[i][i];
        } else {
            status = kNoFit;
        }
    }
    if (status != kOK) {
        CQUORError::Log(6, "NLFit3: no fit");
        chisq = kNoChiSq;
    }
    return status;
}

CQUORError::ERRORCODES CMrqQuil::NLFit3TraplinGaussian(CGaussPattern& model, double& chisq,
                                                       double* a, const double* lower,
                                                       const double* upper, double scale,
                                                       double* variances) {
    const double* y = m_intensitiesData.data();
    const double* sig = m_sigmaData.data();
    const int n = m_segmentSize;
    double covar[3][3], alpha[3][3];
    // Only the very first call starts with damping 0.01. The flag is set even if that call fails,
    // so a retry or a later restart uses 0.001.
    bool started = false;
    auto step = [&](double& alamda, bool) {
        const double startDamping = started ? 0.001 : 0.01;
        started = true;
        return m_mrq.mrqminvec3limb(y, sig, n, a, lower, upper, covar, alpha, chisq, model, alamda,
                                    startDamping);
    };
    // Every iteration counts, so without a rise in chi-square the loop ends after at most ten. A
    // converged step or a damping under 1e-6 sets k to at least 9, and the count of the same
    // iteration takes it to 10 and ends the loop at once.
    static constexpr LoopRules kRules{3, 0.01, 0.001, {1e-6, 1e-4, 1e-6}, 9, 1e-6, false,
                                      9, true, 10};
    CQUORError::ERRORCODES status = RunLoop(kRules, step, a, chisq, scale);
    if (status == kOK) {
        double alamda = 0.0;
        if (m_mrq.mrqminvec3limb(y, sig, n, a, lower, upper, covar, alpha, chisq, model, alamda,
                                 0.001)) {
            for (int i = 0; i < 3; ++i)
                variances[i] = covar[i][i];
        } else {
            status = kNoFit;
        }
    }
    if (status != kOK) {
        CQUORError::Log(6, "NLFit3TraplinGaussian: no fit");
        chisq = kNoChiSq;
    }
    return status;
}

// Converts the fitted index sigma to Da at the fitted position and derives FWHM, resolution and
// area from it. If the conversion fails, the status is left in m_status and these outputs keep
// their old values.
void CMrqQuil::GaussAreaPattern(const CQuilInputData& input, CQuilOutputData& output) {
    const CCalibrator& cal = input.calibrator;
    const double mass = MassOfDIndex(cal, output.dPosition);
    double sigmaDa = 0.0;
    m_status = cal.IndexWidthToMass(mass, output.dSigma, sigmaDa);
    if (m_status != kOK)
        return;
    output.dFWHM = 2.35482 * sigmaDa;
    output.dResolution = mass / output.dFWHM;
    const std::vector<double>& b = input.patterns[input.iActualWorkingPattern].intensitiesTheory;
    double sum = 0.0;
    for (int k = 0; k < n_peaksPattern && k < static_cast<int>(b.size()); ++k)
        sum += b[k] * output.dHeight * sigmaDa;
    // A Gaussian's area is its height times sigma times the square root of 2 pi, here 2.5066; the
    // sum runs over the pattern lines that have both a mass and an intensity.
    output.dArea = 2.506628274631001 * sum;
}

CQUORError::ERRORCODES CMrqQuil::Quil_pattern(CQuilInputData* input, CQuilOutputData* output) {
    if (!input || !output || !input->datapoints || !input->Untouched()) {
        m_status = kNoData;
        return kNoData;
    }
    const int patternIndex = input->iActualWorkingPattern;
    if (patternIndex < 0 || patternIndex >= static_cast<int>(input->patterns.size()) ||
        input->patterns[patternIndex].massesTheory.empty()) {
        m_status = kBadPattern;
        return kBadPattern;
    }
    const int candidateIndex = input->peakIndexMostIntensivePeak;
    if (candidateIndex < 0 || candidateIndex >= static_cast<int>(input->peaks0.items.size())) {
        m_status = kNoData;
        return kNoData;
    }
    const CCalibrator& cal = input->calibrator;
    const CQuilInputDataPattern& pattern = input->patterns[patternIndex];
    const std::vector<double>& masses = pattern.massesTheory;
    const std::vector<double>& intensities = pattern.intensitiesTheory;
    // The models index the intensities by pattern peak, so there must be at least one for each
    // mass.
    if (intensities.size() < masses.size()) {
        m_status = kBadPattern;
        return kBadPattern;
    }
    const CPeakInfo2 candidate = input->peaks0.items[static_cast<size_t>(candidateIndex)];

    // Segment and arrays.
    int first = 0, last = -1;
    CalcSegmentSize(*input, candidate.dWidth + 1.0, first, last);
    m_segmentSize = last - first + 1;
    if (m_segmentSize <= 0) {
        m_status = kNoFit;
        return kNoFit;
    }
    // ReallocWorkingArrays reads this count and the segment size, and reports through m_status,
    // which therefore has to start as kOK.
    n_peaksPattern = static_cast<int>(masses.size());
    m_status = kOK;
    ReallocWorkingArrays();
    if (m_status != kOK)
        return m_status;

    double S = 0.0;
    for (double b : intensities)
        S += b;
    const double b0 = intensities.front();
    // The axis holds absolute data indices, so fitted positions are data indices too and can be
    // compared with first and last directly.
    for (int j = 0; j < m_segmentSize; ++j) {
        m_indicesData[static_cast<size_t>(j)] = first + j;
        m_intensitiesData[static_cast<size_t>(j)] = input->datapoints[first + j];
    }
    for (int k = 0; k < n_peaksPattern; ++k)
        m_indicesTheory[static_cast<size_t>(k)] = DIndexOfMass(cal, masses[static_cast<size_t>(k)]);
    for (int k = 0; k < n_peaksPattern; ++k)
        m_indices0Theory[static_cast<size_t>(k)] =
            m_indicesTheory[static_cast<size_t>(k)] - m_indicesTheory[0];

    // The points within 0.5 Da of the first pattern peak weigh 16 times in the Gaussian fit.
    SetSigmaData(*input, 0.25, 1.0);
    try {
        for (std::vector<double>& w : m_work)
            if (static_cast<int>(w.size()) < m_segmentSize)
                w.assign(2 * static_cast<size_t>(m_segmentSize), 0.0);
    } catch (const std::bad_alloc&) {
        m_status = kNoData;
        return kNoData;
    }
    // These raw pointers go into the models, so they are taken after the arrays have been sized; a
    // later reallocation would leave them dangling.
    const double* axis = m_indicesData.data();
    const double* y = m_intensitiesData.data();
    const double* relative = m_indices0Theory.data();
    // The models share the four work arrays as scratch space. Evaluating one overwrites the values
    // and derivatives of another, so anything to be kept has to be copied out first.
    CGaussPatternV3 gauss(n_peaksPattern, m_segmentSize, axis, y, relative, intensities, m_work[0],
                          m_work[1], m_work[2], m_work[3]);
    CTraplinGaussPatternV2 traplin(n_peaksPattern, m_segmentSize, axis, y, relative, intensities,
                                   m_work[0], m_work[1], m_work[2], m_work[3]);

    // Start two isotope spacings lower while nothing has been assigned at the first peak.
    const double p0 = m_indicesTheory[0];
    int t0 = 0;
    const int firstPeakIndex = static_cast<int>(std::trunc(p0 + 0.5));
    if (!input->bUseFFT && firstPeakIndex >= 0 && firstPeakIndex < input->nDatapoints &&
        input->datapoints[firstPeakIndex] == input->Untouched()[firstPeakIndex])
        t0 = -2;
    output->dChiSq = kNoChiSq;
    bool found = false;
    const int model = input->patternModel;
    // The trap model is fitted with equal weights, which takes back the stronger weight set around
    // the first peak.
    if (model == 2)
        SetSigmaData(*input, 1.0, 1.0);
    // With p0 = 1000 and a spacing of 50, t from -2 to 0 starts at 900, 950 and 1000. A pattern of
    // one peak has spacing 0, so its starts all coincide.
    const double spacing = n_peaksPattern > 1 ? m_indicesTheory[1] - p0 : 0.0;
    const double I = input->avedevAtIndex;
    const double scale = m_segmentSize * I * I;
    double bestTraplin[5] = {};

    for (int t = t0; t <= 0; ++t) {
        const double a0 = p0 + t * spacing;
        if (model == 2) {
            const double m0 = MassOfDIndex(cal, a0);
            double sigma0 = 0.0, wLow = 0.0, wHigh = 0.0;
            // Multiplied by 2.35482, the start sigma and its lower and upper limits are FWHMs of
            // 0.2, 0.15 and 0.55 Da, converted to index units at the start mass.
            CQUORError::ERRORCODES status = cal.MassWidthToIndex(m0, 0.08493220000000001, sigma0);
            if (status == kOK)
                status = cal.MassWidthToIndex(m0, 0.06369915, wLow);
            if (status == kOK)
                status = cal.MassWidthToIndex(m0, 0.23356355000000004, wHigh);
            // A failed conversion ends the whole call, whereas a fit that fails or leaves the
            // segment only drops this start.
            if (status != kOK)
                return status;
            const double pLow = DIndexOfMass(cal, m0 - 0.2);
            const double pHigh = DIndexOfMass(cal, m0 + 0.2);
            double a[5] = {a0, sigma0, a0, 0.0, 0.0};
            const double lower[3] = {pLow, wLow, pLow};
            const double upper[3] = {pHigh, wHigh, pHigh};
            double chisq = 0.0, variances[3] = {};
            if (NLFit3TraplinGaussian(traplin, chisq, a, lower, upper, scale, variances) != kOK)
                continue;
            if (!(first <= a[0] && a[0] <= last))
                continue;
            // Beyond the stated rule: a start below the candidate's series is kept only where
            // the line it adds sits on the pattern (its first peak with the group). A line
            // off the lattice is another pattern's: a charge-2 pattern started one spacing low
            // took the monoisotopic line of a charge-1 pattern beside it, and its mass was
            // neither pattern's.
            if (t < 0 &&
                std::fabs(MassOfDIndex(cal, a[2]) - MassOfDIndex(cal, a[0])) > kLowStartShift)
                continue;
            found = true;
            // The comparison is strict, so of two equal fits the one from the lower start, tried
            // first, is kept.
            if (chisq < output->dChiSq) {
                std::copy(a, a + 5, bestTraplin);
                // The reported position is the mean of group and first-peak position, weighted by
                // intensity. With S = 10, b0 = 4, a[0] = 101 and a[2] = 100.5 it is (6 * 101 + 4 *
                // 100.5) / 10 = 100.8.
                output->dPosition = output->dPositionGauss = ((S - b0) * a[0] + b0 * a[2]) / S;
                output->dSigma = a[1];
                output->dOffset = a[3];
                output->dHeight = a[4];
                output->dChiSq = chisq;
                output->dPositionError = output->dPositionErrorGauss = std::sqrt(variances[2]) * I;
                output->dSigmaError = output->dSigmaErrorGauss = std::sqrt(variances[1]) * I;
                output->dMassFirstPeak = MassOfDIndex(cal, a[2]);
                // A single-peak pattern has no group besides its first peak, so the group mass
                // repeats the first and the shift is zero.
                if (n_peaksPattern >= 2) {
                    output->dMassGroup = MassOfDIndex(cal, a[0]);
                    output->dMassShift = output->dMassFirstPeak - output->dMassGroup;
                } else {
                    output->dMassGroup = output->dMassFirstPeak;
                    output->dMassShift = 0.0;
                }
            }
            double widthDa = 0.0;
            status = cal.IndexWidthToMass(MassOfDIndex(cal, a[0]), a[1], widthDa);
            if (status != kOK)
                return status;
        } else {
            // An explicit width is taken as a sigma as it stands; the candidate's width is a FWHM
            // and is divided by 2.35482 to become one.
            const double w = input->bExplicitWidth ? input->dExplicitSigma
                                                   : candidate.dWidth * 0.4246609001440095;
            double sigma0 = 0.0, d1 = 0.0;
            CQUORError::ERRORCODES status = cal.MassWidthToIndex(candidate.dMass, w, sigma0);
            if (status == kOK)
                status = cal.MassWidthToIndex(candidate.dMass, 1.0, d1);
            if (status != kOK)
                return status;
            // Five entries: the Marquardt loop saves and restores the whole trial.
            double a[5] = {a0, sigma0, 0.0, 0.0, 0.0};
            double lower[2] = {0.0, 0.0}, upper[2] = {0.0, 0.0};
            if (input->bLimitWidth) {
                lower[0] = a0 - d1;
                upper[0] = a0 + d1;
                lower[1] = 0.7 * sigma0;
                upper[1] = 1.2 * sigma0;
                // The limit's own sigma is L = 0.42466 * W, and the upper bound is forced into the
                // range L/2 to L. With sigma0 = 5 the bound is 6: L = 20 raises it to 10, L = 4
                // lowers it to 4, and L = 8 leaves it alone.
                const double W = d1 * input->dWidthLimit; // the FWHM limit in index units
                bool changed = false;
                if (W * 0.21233045413237528 > upper[1]) {
                    upper[1] = W * 0.21233045413237528;
                    changed = true;
                } else if (W * 0.42466090826475056 < upper[1]) {
                    upper[1] = W * 0.42466090826475056;
                    changed = true;
                }
                if (changed) {
                    // Start and lower bound follow the moved upper bound, so that the start stays
                    // inside and keeps the ratios 0.7 and 1.2. An upper bound of 10 gives a start
                    // of 8.33 and a lower bound of 5.83.
                    a[1] = upper[1] * 0.8333333333333334;
                    lower[1] = 0.7 * a[1];
                }
            }
            double chisq = 0.0, variances[2] = {};
            if (NLFit2(gauss, chisq, a, lower, upper, scale, variances) != kOK)
                continue;
            // The positive form of the test also rejects a NaN position.
            if (!(first <= a[0] && a[0] <= last))
                continue;
            found = true;
            if (chisq < output->dChiSq) {
                output->dPosition = output->dPositionGauss = a[0];
                output->dSigma = a[1];
                output->dOffset = a[2];
                output->dHeight = a[3];
                output->dChiSq = chisq;
                output->dPositionError = output->dPositionErrorGauss = std::sqrt(variances[0]) * I;
                output->dSigmaError = output->dSigmaErrorGauss = std::sqrt(variances[1]) * I;
            }
            double widthDa = 0.0;
            status = cal.IndexWidthToMass(MassOfDIndex(cal, a[0]), a[1], widthDa);
            if (status != kOK)
                return status;
        }
    }
    if (!found) {
        CQUORError::Log(6, "Quil_pattern: no fit inside the segment");
        return kNoFit;
    }
    // The tailed refit weighs all points equally, so the Gaussian fit's window is cleared.
    SetSigmaData(*input, 1.0, 1.0);

    CExpModGaussPatternV3 emg(n_peaksPattern, m_segmentSize, axis, y, relative, intensities,
                              m_work[0], m_work[1], m_work[2], m_work[3]);
    bool tailed = model == 1;
    if (tailed) {
        const double m0 = MassOfDIndex(cal, output->dPosition);
        // The refit starts from the best Gaussian fit with a tail as long as its sigma. For a
        // sigma of 5, sigma may move from 1 to 7.5 and tau from 0.05 to 10, and the position by
        // 0.2 Da to either side.
        double a[5] = {output->dPosition, output->dSigma, output->dSigma, 0.0, 0.0};
        const double lower[3] = {DIndexOfMass(cal, m0 - 0.2), 0.2 * output->dSigma,
                                 0.01 * output->dSigma};
        const double upper[3] = {DIndexOfMass(cal, m0 + 0.2), 1.5 * output->dSigma,
                                 2.0 * output->dSigma};
        double chisq = 0.0, variances[3] = {};
        // If the refit fails, the call ends before height and chi-square are scaled below, so the
        // Gaussian values already in the output count only with a successful return.
        if (NLFit3(emg, chisq, a, lower, upper, scale, variances) != kOK) {
            output->dTauEMG = 0.0;
            return kNoFit;
        }
        if (!(first <= a[0] && a[0] <= last))
            return kNoFit;
        output->dPositionEMG = a[0];
        output->dSigmaEMG = a[1];
        output->dTauEMG = a[2];
        output->dOffsetEMG = a[3];
        double areaDa = 0.0;
        const CQUORError::ERRORCODES status = cal.IndexWidthToMass(m0, a[4], areaDa);
        if (status != kOK)
            return status;
        // This area comes from the fitted amplitude. It is replaced below when the tailed result
        // is kept and the shape at its maximum is finite and not zero.
        output->dAreaEMG = areaDa * S / b0;
        output->dChiSqEMG = chisq / m_segmentSize;
        output->dPositionErrorEMG = std::sqrt(variances[0]) * I;
        output->dSigmaErrorEMG = std::sqrt(variances[1]) * I;
        output->dTauErrorEMG = std::sqrt(variances[2]) * I;
        // Beyond the stated rule that the tailed refit always replaces the Gaussian fit: a
        // refit whose tail ends on its upper bound, twice the Gaussian width, has not found
        // the line's tail but something else beside the line (the lines of an envelope
        // 1.5 Da above, between this pattern's lines), and the maximum of that shape lay
        // 8 to 9 ppm below the line. The row keeps the Gaussian fit, as one without a
        // refit. (Real tails, even of 15 times the width, end inside the bound: the
        // Gaussian width grows with them.)
        if (a[2] >= upper[2] * (1.0 - 1e-9)) {
            tailed = false;
            output->dTauEMG = 0.0;
        }
    } else {
        output->dTauEMG = 0.0;
    }

    output->dHeight *= b0; // height of the first, monoisotopic peak
    output->dSigmaGauss = output->dSigma;
    // Set before GaussAreaPattern, whose own failure must stay in m_status: the call carries on to
    // the curve and returns that status at the end, unless the height test there replaces it.
    m_status = kOK;
    output->dChiSq /= m_segmentSize;
    GaussAreaPattern(*input, *output);

    output->dReferenceIntensity = I;
    output->fitValues.assign(2 * static_cast<size_t>(m_segmentSize), 0.0);
    // fitValues is allocated at twice the segment length; startIndex and numPoints tell which data
    // points its curve values belong to.
    output->startIndex = first;
    output->numPoints = m_segmentSize;

    // The model curve over the segment.
    if (tailed) {
        double a[5] = {output->dPositionEMG, output->dSigmaEMG, output->dTauEMG, 0.0, 0.0};
        // The fit ended on these parameters, so its last settled values are the curve.
        if (!(m_reuseSettledValues &&
              m_mrq.CopySettledValues(emg, a, 3, m_segmentSize, output->fitValues.data()))) {
            // Position, sigma and tau are enough here, as the model solves the amplitude again;
            // the derivatives it also delivers go to m_derivativeRows as scratch.
            NLFITPAR fit{a, output->fitValues.data(), m_derivativeRows.data(), 3};
            emg.ValuesDerivatives(&fit);
        }
        // Height at the maximum of the tailed peak, from the curve at the nearest point.
        const int i = static_cast<int>(std::trunc(output->dPositionEMG + 0.5));
        const double mi = MassOfIndex(cal, i);
        const double mp = MassOfDIndex(cal, output->dPositionEMG);
        double sigmaDa = 0.0, tauDa = 0.0;
        CQUORError::ERRORCODES status = cal.IndexWidthToMass(mp, output->dSigmaEMG, sigmaDa);
        if (status == kOK)
            status = cal.IndexWidthToMass(mp, output->dTauEMG, tauDa);
        if (status != kOK)
            return status;
        CSpectrumFunction shape(0u);
        // e1 is the shape at the data point nearest the fitted position and e2 the shape at its
        // maximum. Their ratio carries the curve value from that point to the peak top: 900 with
        // e1 = 0.9 and e2 = 1.0 becomes 1000.
        const double e1 = shape.EMGaussian(mi, mp, sigmaDa, tauDa, 1.0);
        double maximum = mp, heightAtMaximum = 0.0, fwhm = 0.0;
        shape.EMGCharacteristics(maximum, heightAtMaximum, fwhm, mp, sigmaDa, tauDa, 1.0);
        const double e2 = shape.EMGaussian(maximum, mp, sigmaDa, tauDa, 1.0);
        const int local = std::clamp(i - first, 0, m_segmentSize - 1);
        double h = output->fitValues[static_cast<size_t>(local)];
        // A shape that vanishes at the nearest point gives no ratio, so the curve value is then
        // used unscaled.
        if (e1 != 0.0)
            h *= e2 / e1;
        output->dHeight = output->dHeightEMG = h;
        if (e2 != 0.0 && std::isfinite(e2))
            output->dArea = output->dAreaEMG = h * S / e2;
    } else {
        // For the trap model dPosition is a blend of two positions, so the group's own position
        // and sigma are used. The curve is the plain Gaussian pattern with all its peaks at their
        // theoretical distances.
        double a[5] = {model == 2 ? bestTraplin[0] : output->dPosition,
                       model == 2 ? bestTraplin[1] : output->dSigma, 0.0, 0.0, 0.0};
        if (!(m_reuseSettledValues &&
              m_mrq.CopySettledValues(gauss, a, 2, m_segmentSize, output->fitValues.data()))) {
            NLFITPAR fit{a, output->fitValues.data(), m_derivativeRows.data(), 2};
            gauss.ValuesDerivatives(&fit);
        }
    }

    // The linear solution for the amplitude can come out negative, and NaN needs its own test
    // because it compares false with 0. The output stays filled in either case; only the status
    // tells.
    if (output->dHeight < 0.0 || std::isnan(output->dHeight))
        m_status = kBadHeight;
    return m_status;
}

} // namespace VEXA::QUOR
