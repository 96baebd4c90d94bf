/*
 * Checks the service facade by comparing its answers with hand-computed numbers, with the workers'
 * named error codes, or with a worker object called directly on the same input. Two kinds of
 * failure are kept apart: codes a worker returns are passed on and leave GetErrorCode at 1, while
 * a failed allocation gives 1800 and stays in GetErrorCode. To provoke the latter, the global
 * allocation operators are replaced and read a shared limit that a scope guard lowers and lifts.
 * Several tests depend on call order, since a service keeps its last polynomial fit, its nonlinear
 * fit settings and its error code between calls.
 */
#include "toolbox/numerics/CentralService.h"

#include "toolbox/numerics/tests/GaussModel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

using namespace VEXA::QUOR;

// Allocations of at least this many bytes fail while a test asks for it, so that the
// service's handling of a worker's failed allocation can be seen. The replaced operators
// take their memory from malloc and give it back with free, which the compiler cannot
// see through when it inlines them into a delete expression.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
// The largest size_t means no limit, as no real request reaches it. The value is
// constant-initialised, so allocations made by other static initialisers before main already find
// it in place.
std::atomic<size_t> g_failFrom{static_cast<size_t>(-1)};
}

// Replaces operator new for the whole test program, so vectors and objects made inside the service
// pass through here as well as those of the tests.
void* operator new(std::size_t size) {
    // Relaxed order is enough because the limit is a lone number; no other data is published
    // through it.
    if (size >= g_failFrom.load(std::memory_order_relaxed))
        throw std::bad_alloc();
    // A request for 0 bytes must still yield a non-null pointer, but malloc(0) may return null,
    // which would be taken for a failure here. Hence the minimum of 1.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
// Compilers may call the sized form instead of the plain one, so both are replaced and both pair
// with malloc. The size is not needed by free.
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using V = std::vector<double>;

// Limits allocations for the length of a scope, also when an exception leaves it. The destructor
// sets the limit back to none rather than to its earlier value, so guards must not be nested: the
// end of an inner one would lift the outer one's limit too.
struct FailingAllocations {
    explicit FailingAllocations(size_t from) { g_failFrom = from; }
    ~FailingAllocations() { g_failFrom = static_cast<size_t>(-1); }
};

// A model whose evaluation throws.
class Throwing : public CParameterFunctorImp {
public:
    double operator()(double) const override { return 0.0; }
    // The only member that fails. Reading and setting parameters succeed, so the exception starts
    // while the fit is evaluating the model and not while the functor is being built.
    int LinOptResiduum(const V&, V&, int) override { throw std::runtime_error("model failed"); }
    void GetFreeParameters(V& p) const override { p = {1.0}; }
    int SetFreeParameters(const V&) override { return 1; }
};

// Samples a Gaussian with centre c, standard deviation s and height h, not area. With c = 5, s =
// 0.8, h = 10, the value at 5.8 is 10 * exp(-0.5), about 6.07. s must not be zero.
V Gauss(const V& x, double c, double s, double h) {
    V y(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        y[i] = h * std::exp(-0.5 * std::pow((x[i] - c) / s, 2));
    return y;
}

// Computes each point from its index instead of adding up steps, so rounding errors do not
// accumulate. Grid(5, 0, 1) gives 0, 1, 2, 3, 4. n must not be negative, since the cast would turn
// it into a huge size.
V Grid(int n, double start, double step) {
    V x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        x[static_cast<size_t>(i)] = start + step * i;
    return x;
}

} // namespace

TEST(CentralService, FlatnessAndSegmentCountConvert) {
    CCentralService s;
    EXPECT_EQ(s.ConvertFlatnessToNumSegs(0.0), 1);
    EXPECT_EQ(s.ConvertFlatnessToNumSegs(1.0), 100);
    // The expected values follow segments = 1 + 99 * flatness, rounded to the nearest whole
    // number: 0.5 gives 50.5 and so 51, 0.994 gives 99.406 and so 99.
    EXPECT_EQ(s.ConvertFlatnessToNumSegs(0.5), 51);
    EXPECT_EQ(s.ConvertFlatnessToNumSegs(0.994), 99);
    EXPECT_EQ(s.ConvertNumSegsToFlatness(1), 0.0);
    EXPECT_DOUBLE_EQ(s.ConvertNumSegsToFlatness(100), 1.0);
    // The way back is (segments - 1) / 99. Because of the rounding a round trip is not exact: 0.5
    // becomes 51 segments and then 50/99, about 0.505.
    EXPECT_DOUBLE_EQ(s.ConvertNumSegsToFlatness(51), 50.0 / 99.0);
    EXPECT_FALSE(s.HasImplementation()); // the conversions need no worker
}

TEST(CentralService, PolynomialEvaluationFollowsTheLastFit) {
    CCentralService s;
    double y = 7.0;
    // With no fit made yet there is no polynomial to evaluate. The answer is 1800, and asking must
    // not create the implementation, as the check below the two calls shows.
    EXPECT_EQ(s.DoPolynomFitEval(1.0, y), 1800);
    V values;
    EXPECT_EQ(s.DoPolynomFitEval(V{1.0}, values), 1800);
    EXPECT_FALSE(s.HasImplementation());

    const V x = Grid(5, 0.0, 1.0);
    V c, e;
    // Degree 1 through y = 1 + 2x, coefficients in rising order of power. The evaluations below
    // then expect 1 + 2 * 10 = 21 and 1 + 2 * 2 = 5.
    ASSERT_EQ(s.DoPolynomFit(x, V{1, 3, 5, 7, 9}, 1, c, e), 1);
    EXPECT_NEAR(c[0], 1.0, 1e-12);
    EXPECT_NEAR(c[1], 2.0, 1e-12);
    EXPECT_EQ(s.DoPolynomFitEval(10.0, y), 1);
    EXPECT_NEAR(y, 21.0, 1e-10);
    EXPECT_EQ(s.DoPolynomFitEval(V{0.5, 2.0}, values), 1);
    ASSERT_EQ(values.size(), 2u);
    EXPECT_NEAR(values[1], 5.0, 1e-10);

    // A failed fit is reported by the evaluation too, not answered with the old polynomial.
    EXPECT_EQ(s.DoPolynomFit(V{}, V{}, 1, c, e), 2400);
    EXPECT_EQ(s.DoPolynomFitEval(10.0, y), 2400);
    // y held 21 from the earlier evaluation, so a 0 here proves that the output is overwritten on
    // failure. The vector form likewise gives one zero for each abscissa asked for.
    EXPECT_EQ(y, 0.0);
    EXPECT_EQ(s.DoPolynomFitEval(V{0.5, 2.0}, values), 2400);
    EXPECT_EQ(values, (V{0.0, 0.0}));
    // A good fit makes it answer again.
    ASSERT_EQ(s.DoPolynomFit(x, V{2, 2, 2, 2, 2}, 0, c, e), 1);
    EXPECT_EQ(s.DoPolynomFitEval(10.0, y), 1);
    EXPECT_NEAR(y, 2.0, 1e-12);
    // Neither the 1800 of the evaluation without a fit nor the 2400 of the failed one has reached
    // the stored error code.
    EXPECT_EQ(s.GetErrorCode(), 1);
}

TEST(CentralService, RegressionsKeepTheirOutputOrder) {
    CCentralService s;
    const V x = {0, 1, 2, 3};
    const V y = {1, 3, 5, 7}; // y = 1 + 2x
    double a = 0, b = 0, r = 0;
    // The vector overload writes the intercept first and the slope second. The overload for points
    // below writes them the other way round, so callers cannot swap one for the other without also
    // swapping the output arguments.
    ASSERT_EQ(s.DoLinearRegression(x, y, &a, &b, &r), 1);
    EXPECT_DOUBLE_EQ(a, 1.0);
    EXPECT_DOUBLE_EQ(b, 2.0);
    std::vector<rPoint> points;
    for (size_t i = 0; i < x.size(); ++i)
        points.emplace_back(x[i], y[i]);
    double first = 0, second = 0;
    ASSERT_EQ(s.DoLinearRegression(points, &first, &second, &r), 1);
    EXPECT_DOUBLE_EQ(first, 2.0);  // slope
    EXPECT_DOUBLE_EQ(second, 1.0); // intercept
    double c = 0;
    ASSERT_EQ(s.DoQuadraticRegression(x, V{1, 2, 5, 10}, &a, &b, &c), 1); // 1 + x^2
    EXPECT_NEAR(a, 1.0, 1e-12);
    EXPECT_NEAR(b, 0.0, 1e-12);
    EXPECT_NEAR(c, 1.0, 1e-12);
}

TEST(CentralService, OperationsAnswerTheirWorkersCodes) {
    CCentralService s;
    double a = 0, b = 0, d = 0, q = 0;
    V out;
    const V three = {1.0, 2.0, 3.0};
    // Here and below, each refused input is paired with a valid call on the same service, which
    // shows that a refusal leaves the worker usable.
    EXPECT_EQ(s.medfit(three, 3, &q, &d, 1.5), CMedFit::LEVEL_OUT_OF_RANGE);
    EXPECT_EQ(s.medfit(three, 3, &q, 0.5), 1);
    EXPECT_EQ(q, 2.0);
    EXPECT_EQ(s.medfit(V{}, 0, &q, 0.5), CMedFit::EMPTY_SAMPLE);
    // This overload takes abscissae and ordinates and fits a line. With y = x the slope, written
    // to b, must be 1.
    EXPECT_EQ(s.medfit(three, three, 3, &a, &b, &d), 1);
    EXPECT_NEAR(b, 1.0, 1e-7);
    EXPECT_EQ(s.xy_spline(V{1.0}, V{1.0}, 1e30, 1e30, out), CSpline::TOO_FEW_POINTS);
    ASSERT_EQ(s.xy_spline(three, three, 1e30, 1e30, out), 1);
    // Uses the second derivatives that xy_spline has just written to out, so the order of the two
    // calls matters. The points lie on y = x, so 2.5 must come back as 2.5.
    EXPECT_EQ(s.xy_splint(three, three, out, 2.5, &q), 1);
    EXPECT_NEAR(q, 2.5, 1e-12);
    V values;
    EXPECT_EQ(s.xy_splint(three, three, out, V{1.5, 2.5}, values), 1);
    EXPECT_EQ(values.size(), 2u);
    EXPECT_EQ(s.DoLinearRegression(three, V{1.0}, &a, &b, &d), CDistributions::SIZE_MISMATCH);
    EXPECT_EQ(s.DoLinearRegression(V{2, 2, 2}, three, &a, &b, &d), CDistributions::DEGENERATE);
    double mean = 0, adev = 0, sdev = 0, var = 0;
    EXPECT_EQ(s.Moment(V{1.0}, 1, &mean, &adev, &sdev, &var), CDistributions::TOO_FEW_VALUES);
    EXPECT_EQ(s.Moment(three, 3, &mean, &adev, &sdev, &var), 1);
    // The variance divides by n - 1: deviations -1, 0, 1 give 2 / 2 = 1.
    EXPECT_DOUBLE_EQ(var, 1.0);
    double integral = 0, error = 0;
    EXPECT_EQ(s.DiscrIntegr(three, V{1.0}, 3, integral, error), CIntegration::SIZE_MISMATCH);
    EXPECT_EQ(s.DiscrIntegr(three, three, 3, integral, error), 1);
    // The area under y = x from 1 to 3 is (9 - 1) / 2 = 4, which straight segments between the
    // points reproduce.
    EXPECT_NEAR(integral, 4.0, 1e-12);
    double noise = 0, median = 0;
    EXPECT_EQ(s.EstimateNoise(three, 0, 1, out, noise), CRoughNoiseEst::BAD_ARGUMENT);
    EXPECT_EQ(s.MedianNoiseEst(V{}, 0, median, noise), 2401);
    EXPECT_EQ(s.MedianNoiseEst(three, 3, median, noise), 1);
    EXPECT_EQ(median, 2.0);
    V c, e;
    EXPECT_EQ(s.DoPolynomFit(V{0.0, 0.0}, V{1.0, 2.0}, 1, c, e), CPolySVDFit::NO_POINTS);
    EXPECT_EQ(s.GetErrorCode(), 1); // worker codes are no exceptions
}

TEST(CentralService, TraplinNoisesIgnoreTheVersion) {
    CCentralService s;
    const V set = {2.0, 1.0, 1.0, 3.0, 5.0, 4.0};
    double an0 = 0, el0 = 0, an1 = 0, el1 = 0;
    ASSERT_EQ(s.CalcTraplinNoises(CCentralService::TRAPLIN_V1, set, an0, el0), 1);
    // The cast passes a different version number with the same set. Both results must equal those
    // of TRAPLIN_V1 exactly, 8 and 2.
    ASSERT_EQ(s.CalcTraplinNoises(static_cast<CCentralService::E_VERSION>(7), set, an1, el1), 1);
    EXPECT_DOUBLE_EQ(an0, 4.0 * 0.4 * 5.0);
    EXPECT_DOUBLE_EQ(el0, 2.0);
    EXPECT_EQ(an0, an1);
    EXPECT_EQ(el0, el1);
    EXPECT_EQ(s.CalcTraplinNoises(CCentralService::TRAPLIN_V1, V{1.0}, an0, el0),
              CTraplinNoiseV1::BAD_PARAMETER_SET);
    V combined0, combined1;
    const std::vector<V> sets = {set, set};
    // Each call writes to its own vector, so the order in which the two arguments are evaluated
    // does not matter. Codes are compared here, contents below.
    EXPECT_EQ(
        s.CombineTraplinAcqParameter(CCentralService::TRAPLIN_V1, sets, V{1.0, 1.0}, combined0),
        s.CombineTraplinAcqParameter(static_cast<CCentralService::E_VERSION>(3), sets, V{1.0, 1.0},
                                     combined1));
    EXPECT_EQ(combined0, combined1);
}

TEST(CentralService, PeakShapesAndTestDataForward) {
    CCentralService s;
    CSpectrumFunction direct(1u);
    EXPECT_EQ(s.Gaussian(1.2, 1.0, 0.5, 3.0, 0), direct.Gaussian(1.2, 1.0, 0.5, 3.0, 0));
    EXPECT_EQ(s.NormGaussian(1.2, 1.0, 0.5, 3.0, 0), direct.NormGaussian(1.2, 1.0, 0.5, 3.0, 0));
    EXPECT_EQ(s.EMGaussian(1.2, 1.0, 0.5, 0.2, 3.0, 0),
              direct.EMGaussian(1.2, 1.0, 0.5, 0.2, 3.0, 0));
    const V x = {0.0, 1.0, 9.0};
    // Both arrays start at 1 instead of 0 and are passed on from one shape to the next without a
    // reset, so a difference in how old contents are treated shows up too.
    V y = {1.0, 1.0, 1.0}, expected = y;
    s.Gaussian(x.data(), y.data(), 3, 1.0, 0.5, 2.0, true, 1);
    direct.Gaussian(x.data(), expected.data(), 3, 1.0, 0.5, 2.0, true, 1);
    EXPECT_EQ(y, expected);
    s.NormGaussian(x.data(), y.data(), 3, 1.0, 0.5, 2.0, false, 0);
    direct.NormGaussian(x.data(), expected.data(), 3, 1.0, 0.5, 2.0, false, 0);
    EXPECT_EQ(y, expected);
    s.EMGaussian(x.data(), y.data(), 3, 1.0, 0.5, 0.3, 2.0, false, 0);
    direct.EMGaussian(x.data(), expected.data(), 3, 1.0, 0.5, 0.3, 2.0, false, 0);
    EXPECT_EQ(y, expected);
    V tx, ty;
    s.GenTestData(tx, ty, 1);
    EXPECT_EQ(tx.size(), 100000u);
    EXPECT_EQ(ty.size(), 100000u);
    V data(1000, 100.0);
    s.NoiseToData(data, 1.0, 0.0, 0.0);
    double mean = 0, adev = 0, sdev = 0, var = 0;
    ASSERT_EQ(s.Moment(data, 1000, &mean, &adev, &sdev, &var), 1);
    // For normal noise the standard deviation of 1000 values scatters by about 1 / sqrt(2000) =
    // 0.022, so a tolerance of 0.1 leaves ample room for chance.
    EXPECT_NEAR(sdev, 1.0, 0.1);
    EXPECT_EQ(s.GetErrorCode(), 1);
}

TEST(CentralService, CentroidsForwardWithTheServicesArgumentOrder) {
    // Two peaks; the lower one at index 30 has its higher neighbour at 45.
    V data(80, 0.0);
    // Subtracting a double converts the unsigned i first, so indices below the peak give negative
    // distances instead of wrapping round.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = 50.0 * std::exp(-0.5 * std::pow((i - 30.0) / 4.0, 2)) +
                  100.0 * std::exp(-0.5 * std::pow((i - 45.0) / 4.0, 2)) + 1.0;
    CCentralService s;
    const CCentroid direct;
    // The four low bits run through all 16 combinations of the options; 5, for example, sets
    // border and valley. An option forwarded to the wrong place can go unnoticed in a single
    // combination but hardly in all of them.
    for (int flags = 0; flags < 16; ++flags) {
        const bool border = flags & 1, given = flags & 2, valley = flags & 4,
                   widthLimit = flags & 8;
        SCOPED_TRACE(flags);
        // Position and list are passed so that the call can change them. Each side therefore gets
        // its own copy, and the copies are compared afterwards.
        std::vector<int> listA = {30, 45}, listB = listA;
        int posA = 30, posB = 30;
        double a[6] = {0}, b[6] = {0};
        // The service takes 20.0 and the list before valley and widthLimit, the worker takes them
        // after. Bools and numbers convert into each other silently, so the compiler would not
        // report every mix-up.
        const int ra =
            s.StdCentroid(data.data(), 80, 5, 75, posA, 60.0, a[0], a[1], a[2], a[3], a[4], a[5],
                          1.0, border, given, 20.0, &listA, valley, widthLimit);
        const int rb =
            direct.StdCentroid(data.data(), 80, 5, 75, posB, 60.0, b[0], b[1], b[2], b[3], b[4],
                               b[5], 1.0, border, given, valley, widthLimit, 20.0, &listB);
        EXPECT_EQ(ra, rb);
        EXPECT_EQ(posA, posB);
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(a[k], b[k]) << k;
        EXPECT_EQ(listA, listB);

        // The vector form over a part of the data.
        const V part(data.begin() + 10, data.end());
        CCentroid directVector;
        // The part starts at index 10 of the data, so the peak at 30 is found at 20 here.
        posA = posB = 20;
        const int va = s.StdCentroid(part, 0, 60, posA, 60.0, a[0], a[1], a[2], a[3], a[4], a[5],
                                     1.0, border, given, 20.0, nullptr, valley, widthLimit);
        const int vb =
            directVector.StdCentroid(part, 0, 60, posB, 60.0, b[0], b[1], b[2], b[3], b[4], b[5],
                                     1.0, border, given, valley, widthLimit, 20.0, nullptr);
        EXPECT_EQ(va, vb);
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(a[k], b[k]) << k;
    }
    int pos = 44, posD = 44;
    double a[6] = {0}, b[6] = {0};
    EXPECT_EQ(s.AreaBasedCentroid(data.data(), 80, 35, 60, pos, 50.0, a[0], a[1], a[2], a[3], a[4],
                                  a[5], 1.0),
              direct.AreaBasedCentroid(data.data(), 80, 35, 60, posD, 50.0, b[0], b[1], b[2], b[3],
                                       b[4], b[5], 1.0));
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(a[k], b[k]) << k;
    CCentroid directVector;
    pos = posD = 44;
    EXPECT_EQ(s.AreaBasedCentroid(data, 35, 60, pos, 50.0, a[0], a[1], a[2], a[3], a[4], a[5], 1.0),
              directVector.AreaBasedCentroid(data, 35, 60, posD, 50.0, b[0], b[1], b[2], b[3], b[4],
                                             b[5], 1.0));
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(a[k], b[k]) << k;
    // The start position 44 is off the peak on purpose. The lower peak adds only 50 * exp(-0.5 *
    // 3.75^2), about 0.04, at index 45, so it hardly shifts the result.
    EXPECT_NEAR(a[0], 45.0, 0.05);
}

TEST(CentralService, NonlinearFitSettingsStayForLaterCalls) {
    const V x = Grid(200, 0.0, 0.05);
    const V y = Gauss(x, 5.0, 0.8, 10.0);
    const V start = {4.6, 1.0, 8.0};

    CCentralService s;
    // A fit changes the parameters inside its functor, so each fit in this test gets a new model
    // with the same start values.
    CParameterFunctor first(std::make_unique<fixtures::CGaussSumModel>(start, true));
    int steps = 0, stop = -1;
    ASSERT_EQ(s.NonlinearLeastSquareFit(x, y, first, 0.0, 1, 0, steps, stop), 1);
    EXPECT_EQ(stop, 10); // the step limit of 1
    V afterOne;
    first.GetFreeParameters(afterOne);

    // The short form keeps the step limit of 1: the same single step again.
    CParameterFunctor second(std::make_unique<fixtures::CGaussSumModel>(start, true));
    ASSERT_EQ(s.NonlinearLeastSquareFit(x, y, second), 1);
    V p;
    second.GetFreeParameters(p);
    // Exact equality is meant: the same start, data and settings must repeat the same arithmetic.
    EXPECT_EQ(p, afterOne);

    // A fresh service has no step limit to speak of and fits to the end.
    CCentralService fresh;
    CParameterFunctor third(std::make_unique<fixtures::CGaussSumModel>(start, true));
    // 175 takes the place of the step limit of 1 used above. The fit must now reach the centre,
    // width and height the data were made from.
    ASSERT_EQ(fresh.NonlinearLeastSquareFit(x, y, third, 1e-10, 175, 0, steps, stop), 1);
    third.GetFreeParameters(p);
    EXPECT_NEAR(p[0], 5.0, 1e-8);
    EXPECT_NEAR(p[1], 0.8, 1e-8);
    EXPECT_NEAR(p[2], 10.0, 1e-7);
    EXPECT_GT(steps, 1);
}

TEST(CentralService, ExceptionsBecome1800) {
    // A model that throws: 1800, and the facade's error code stays as it was.
    CCentralService s;
    CParameterFunctor throwing(std::make_unique<Throwing>());
    int steps = 0, stop = 0;
    const V x = Grid(10, 0.0, 1.0);
    EXPECT_EQ(s.NonlinearLeastSquareFit(x, x, throwing), 1800);
    EXPECT_EQ(s.NonlinearLeastSquareFit(x, x, throwing, 1e-8, 10, 0, steps, stop), 1800);
    EXPECT_EQ(s.GetErrorCode(), 1);

    // A worker whose allocation fails: 1800 from then on in the error code, also after
    // later successful calls.
    std::vector<rPoint> points(100000, rPoint(1.0, 2.0));
    double a = 0, b = 0, r = 0;
    {
        // The limit is 800000 bytes, the size of 100000 doubles. Copying the coordinates into an
        // array of doubles fails, while small allocations, such as those of the test framework,
        // still succeed.
        FailingAllocations guard(100000 * sizeof(double));
        EXPECT_EQ(s.DoLinearRegression(points, &b, &a, &r), 1800);
        EXPECT_EQ(s.Gaussian(0.0, 0.0, 1.0, 1.0, 0), 1.0); // allocates nothing
    }
    EXPECT_EQ(s.GetErrorCode(), 1800);
    EXPECT_EQ(s.DoLinearRegression(V{0, 1}, V{1, 3}, &a, &b, &r), 1);
    EXPECT_EQ(s.GetErrorCode(), 1800);

    // The implementation itself cannot be made: every operation answers 1800.
    CCentralService starved;
    {
        // Fails every request as large as the implementation object or larger. The service was
        // constructed before without trouble because it makes its implementation only on first
        // use.
        FailingAllocations guard(sizeof(CCentralServiceImp));
        EXPECT_EQ(starved.medfit(x, 3, &a, 0.5), 1800);
        // Gaussian returns a plain value and has no room for a code, so a missing implementation
        // shows as 0 where the peak's height of 1 would stand. Only GetErrorCode tells such a 0
        // from a real one.
        EXPECT_EQ(starved.Gaussian(0.0, 0.0, 1.0, 1.0, 0), 0.0);
    }
    EXPECT_FALSE(starved.HasImplementation());
    EXPECT_EQ(starved.GetErrorCode(), 1800);
    EXPECT_EQ(starved.medfit(x, 3, &a, 0.5), 1); // made on the next use
    // Creating the implementation later does not clear the code: it records that a failure
    // happened, not whether the last call succeeded.
    EXPECT_EQ(starved.GetErrorCode(), 1800);
}
