// Nominal-mass isotope distributions of averagine compositions at 1000, 3000 and 10000 Da
// (CIsoDist::CalcPeaks with threshold 0.001): the characteristic function on the grid,
// one inverse real FFT, normalisation and peak picking. The reference does the same
// arithmetic in a plain loop over flat element arrays (magnitude and phase per element,
// the shift, a direct FFTW half-complex backward transform on a plan made once, the
// normalisation and the threshold walk). Items are distributions; the counter ratio =
// CalcPeaks time / reference time of the same run.
#include <benchmark/benchmark.h>

#include <fftw3.h>

#include <cmath>
#include <vector>

#include "bench/ReferenceRatio.h"
#include "toolbox/peaks/BldBlock.h"
#include "toolbox/peaks/IsoDist.h"
#include "toolbox/peaks/MolForm.h"
#include "toolbox/peaks/PerioTab.h"

using namespace VEXA::QUOR;

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;

struct Element {
    double count;
    std::vector<int> nucleons;
    std::vector<double> abundances;
};

// The same distribution without the classes: the grid size and the molecule's values are
// taken from the formula once, as CalcPeaks derives them.
struct Reference {
    std::vector<Element> elements;
    int n = 0;
    int nominal = 0;
    double ratio = 1.0, offset = 0.0;
    double* spectrum = nullptr;
    double* output = nullptr;
    fftw_plan plan{};
    std::vector<double> masses, intensities;

    explicit Reference(const CMolForm& formula) {
        for (const CMolFormItem& item : formula.GetMolFormItemsRef()) {
            const CAtoms* atom = item.Get_AtomConst();
            Element e{item.Get_NumberOfAtoms(), {}, {}};
            for (int k = 0; k < atom->NumberOfIsotopes(); ++k) {
                e.nucleons.push_back(atom->IntMasses(k));
                e.abundances.push_back(atom->Abundances(k));
            }
            elements.push_back(e);
        }
        const double average = formula.CalcAveMolecularWeight();
        const double nucleons = formula.CalcIntMolecularWeight();
        nominal = static_cast<int>(nucleons + 0.5);
        const double variance = formula.CalcVarianceAve();
        ratio = std::sqrt(variance) / std::sqrt(formula.CalcVarianceInt());
        offset = (nominal - nucleons) * ratio + average;
        const int r = static_cast<int>(14.0 * std::sqrt(variance + 1.0) + 0.5);
        n = 1;
        while (n < r)
            n *= 2;
        spectrum = fftw_alloc_real(n);
        output = fftw_alloc_real(n);
        plan = fftw_plan_r2r_1d(n, spectrum, output, FFTW_HC2R, FFTW_ESTIMATE);
        masses.reserve(n);
        intensities.reserve(n);
    }
    ~Reference() {
        fftw_destroy_plan(plan);
        fftw_free(spectrum);
        fftw_free(output);
    }

    void Run() {
        for (int i = 0; i <= n / 2; ++i) {
            const double x = static_cast<double>(i) / n;
            double magnitude = 1.0, phase = 0.0;
            for (const Element& e : elements) {
                double S = 0.0, T = 0.0;
                for (size_t k = 0; k < e.nucleons.size(); ++k) {
                    const double angle = kTwoPi * e.nucleons[k] * x;
                    S += e.abundances[k] * std::cos(angle);
                    T += e.abundances[k] * std::sin(angle);
                }
                magnitude *= std::pow(std::sqrt(S * S + T * T), e.count);
                phase += e.count * (std::atan(T / S) + (S < 0.0 ? 3.14159265358979323846 : 0.0));
            }
            const double psi = -nominal * x * kTwoPi;
            const double c = magnitude * std::cos(phase), s = magnitude * std::sin(phase);
            spectrum[i] = c * std::cos(psi) - s * std::sin(psi);
            if (i > 0 && i < (n + 1) / 2)
                spectrum[n - i] = -(s * std::cos(psi) + c * std::sin(psi));
        }
        fftw_execute(plan);
        double largest = 0.0;
        for (int k = 0; k < n; ++k)
            largest = output[k] > largest ? output[k] : largest;
        masses.clear();
        intensities.clear();
        for (int i = 0; i < n; ++i) {
            const int k = (n / 2 + i + 1) % n;
            const double value = output[k] / largest;
            if (value > 0.001) {
                masses.push_back((k <= n / 2 ? k : k - n) * ratio + offset);
                intensities.push_back(value);
            }
        }
        benchmark::DoNotOptimize(masses.data());
    }
};

void BM_AveragineDistribution(benchmark::State& state) {
    CPerioTab table;
    table.InitPerioTab();
    CBldBlock block(table, CBldBlock::kAveragine, "");
    block.CalcComp(static_cast<double>(state.range(0)));
    CMolForm formula(table);
    formula.SetFormula(block.GetCompStringTotal(true));
    CIsoDist dist(formula, 1);
    Reference reference(formula);
    state.counters["points"] = reference.n;
    suite::bench::RunAgainstReference(
        state, 1,
        [&] {
            dist.CalcPeaks(0.001);
            benchmark::DoNotOptimize(dist.GetiMostIntens());
        },
        [&] { reference.Run(); });
}

BENCHMARK(BM_AveragineDistribution)->Arg(1000)->Arg(3000)->Arg(10000)->UseManualTime();

} // namespace
