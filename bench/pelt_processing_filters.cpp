// The object model's own loops of the processing filters: the fragment-segment paste
// (four segments of 25,000 points joined, resampled by linear interpolation onto the
// mean spacing, and the range of the result taken) and the ASCII export's text of 100,000 points
// ("%.3f %.0f" lines). Each reports points per second and its ratio to a plain loop doing the same
// work on std::vector: the interpolation walk, and snprintf into one growing buffer.

#include "ReferenceRatio.h"

#include "analysis/objects/ExportFilters.h"
#include "analysis/objects/SpectrumCollection.h"
#include "analysis/objects/SpectrumKinds.h"
#include "analysis/objects/ZOLTPasteFilter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace VEXA::PELT;
using suite::bench::RunAgainstReference;

namespace {

constexpr int kSegments = 4;
constexpr int kSegmentPoints = 25000;
constexpr int kPoints = 100000;

class CZoltFactory : public CPELT, public ISpectrumFactory {
public:
    static CPELTPtr<ISpectrumFactory> Make() { return new CZoltFactory(); }
    CPELTPtr<IObject> Clone() const override { return Make(); }
    PELT_IMPLEMENT_REFCOUNT
    CPELTPtr<ISpectrum> CreateSpectrum(_ESpectrumType) override { return CZOLTSpectrum::Create(); }
};

// Segments side by side, each a little denser than the one before.
CPELTPtr<ISpectrumCollection> Segments(std::vector<double>& allX, std::vector<double>& allY) {
    CPELTPtr<ISpectrumCollection> collection = CSpectrumCollection::Create();
    double start = 200.0;
    for (int s = 0; s < kSegments; ++s) {
        const double step = 0.05 - 0.005 * s;
        CPELTPtr<ISpectrum> segment = CSpectrum::Create();
        std::vector<double>& x = segment->GetData()->GetXData()->Vector();
        std::vector<double>& y = segment->GetData()->GetYData()->Vector();
        for (int i = 0; i < kSegmentPoints; ++i) {
            x.push_back(start + step * i);
            y.push_back(100.0 + 50.0 * std::sin(0.01 * i));
        }
        allX.insert(allX.end(), x.begin(), x.end());
        allY.insert(allY.end(), y.begin(), y.end());
        segment->GetData()->SetYData(segment->GetData()->GetYData());
        start = x.back() + step;
        collection->Add(segment);
    }
    return collection;
}

void BM_Paste(benchmark::State& state) {
    std::vector<double> allX, allY;
    CPELTPtr<ISpectrumCollection> collection = Segments(allX, allY);
    CPELTPtr<IFilter> paste = CZOLTPasteFilter::Create(CZoltFactory::Make());
    const double step = (allX.back() - allX.front()) / static_cast<double>(allX.size());
    std::vector<double> resampled;
    RunAgainstReference(
        state, kPoints,
        [&] { benchmark::DoNotOptimize(paste->Filter(CPELTPtr<IObject>(collection)).Get()); },
        [&] {
            // The same work: the windows joined, an axis of equal steps, the joined
            // points interpolated onto it, the range of the result.
            std::vector<double> joinedX(allX.begin(), allX.end()),
                joinedY(allY.begin(), allY.end());
            benchmark::DoNotOptimize(joinedX.data());
            benchmark::DoNotOptimize(joinedY.data());
            const size_t n = static_cast<size_t>((allX.back() - allX.front()) / step + 0.5);
            std::vector<double> axis(n + 1), y(n + 1, 0.0);
            for (size_t k = 0; k <= n; ++k)
                axis[k] = allX.front() + step * static_cast<double>(k);
            size_t i = 0;
            for (size_t k = 0; k < n; ++k) {
                while (i < allX.size() && !(allX[i] > axis[k]))
                    ++i;
                if (i > 0 && i < allX.size())
                    y[k] = allY[i - 1] + (allY[i] - allY[i - 1]) / (allX[i] - allX[i - 1]) *
                                             (axis[k] - allX[i - 1]);
            }
            double low = y[0], high = y[0];
            for (double v : y) {
                low = std::min(low, v);
                high = std::max(high, v);
            }
            benchmark::DoNotOptimize(low);
            benchmark::DoNotOptimize(high);
            resampled.swap(y);
            benchmark::DoNotOptimize(resampled.data());
        });
}

void BM_ExportText(benchmark::State& state) {
    std::vector<double> x(kPoints), y(kPoints);
    for (int i = 0; i < kPoints; ++i) {
        x[i] = 800.0 + 0.032 * i;
        y[i] = 1500.0 * std::exp(-0.0001 * i) + (i % 37);
    }
    std::string text;
    RunAgainstReference(
        state, kPoints,
        [&] {
            text = CExportData2DAsASCIIFilter::FormatPoints(x, y, 3, 0);
            benchmark::DoNotOptimize(text.data());
        },
        [&] {
            std::string out;
            out.reserve(static_cast<size_t>(kPoints) * 24);
            char line[64];
            for (int i = 0; i < kPoints; ++i) {
                const int n = std::snprintf(line, sizeof line, "%.3f %.0f\r\n", x[i], y[i]);
                out.append(line, static_cast<size_t>(n));
            }
            benchmark::DoNotOptimize(out.data());
        });
}

} // namespace

BENCHMARK(BM_Paste)->UseManualTime();
BENCHMARK(BM_ExportText)->UseManualTime();
