// One redraw of a 1e6-point spectrum with 30 labelled peaks into a 1000 x 400 memory
// bitmap through CDrawSingleSpectrum, and the overlay of ten such spectra through
// CDrawMultipleSpectra. The reference loop of the same run folds the same samples into
// per-column minimum and maximum with the same rounding and draws that polyline through
// the same context (no labels). Items are samples; the counter ratio is drawing time
// over reference time.
#include <benchmark/benchmark.h>

#include <xmmintrin.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "analysis/AnalysisCore/DomainSpectra.h"
#include "analysis/objects/Data1D.h"
#include "analysis/objects/Data2D.h"
#include "analysis/objects/Peak.h"
#include "analysis/objects/PeakList.h"
#include "app/Quantview/drawing/SpectrumDraw.h"
#include "bench/ReferenceRatio.h"

using namespace VEXA::PEAKORA;
using VEXA::PELT::CPELTPtr;
using VEXA::PELT::ISpectrum;
namespace gdi = platform::gdi;

namespace {

// With 1,000,000 samples over 1000 pixels, about 1000 samples share a column, so the reduction to
// columns dominates. The last of the 30 peaks sits at 850 + 105 * 29 = 3895, still below kXMax;
// more peaks or a narrower range would push some outside.
constexpr int kWidth = 1000, kHeight = 400, kPoints = 1000000, kPeaks = 30;
constexpr double kXMin = 800.0, kXMax = 4000.0, kYMax = 12000.0;

struct Samples {
    // Paired by index, with xs ascending; Reference needs that order, because it closes a column
    // as soon as the column number changes.
    std::vector<double> xs, ys;
};

// The same seed gives the same samples on every run, since the unsigned arithmetic wraps in a
// defined way. The seed changes only the noise: peak positions and heights are fixed and must
// match those in MakeSpectrum.
Samples MakeSamples(uint32_t seed) {
    Samples s;
    s.xs.resize(kPoints);
    s.ys.resize(kPoints);
    for (int i = 0; i < kPoints; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double x = kXMin + (kXMax - kXMin) * i / kPoints;
        // The shift keeps the top 12 bits, so the noise floor lies between 500 and 4595.
        double y = 500.0 + (seed >> 20);
        for (int p = 0; p < kPeaks; ++p) {
            const double d = (x - (850.0 + 105.0 * p)) / 0.4;
            // Beyond eight widths, 3.2 units from the centre, the term is below 9000 * exp(-64)
            // and is skipped, which spares most of the exp calls.
            if (std::fabs(d) < 8)
                y += 9000.0 * std::exp(-d * d);
        }
        s.xs[i] = x;
        s.ys[i] = y;
    }
    return s;
}

CPELTPtr<ISpectrum> MakeSpectrum(const Samples& s) {
    auto x = VEXA::PELT::CData1D::Create();
    auto y = VEXA::PELT::CData1D::Create();
    x->Vector() = s.xs;
    y->Vector() = s.ys;
    auto data = VEXA::PELT::CData2D::Create();
    data->SetXData(x);
    data->SetYData(y);
    CPELTPtr<ISpectrum> spectrum = CPKMSSpectrum::Create();
    spectrum->SetData(data);
    for (int p = 0; p < kPeaks; ++p) {
        auto peak = VEXA::PELT::CPeak::Create(VEXA::PELT::kStandardFinderDefault, nullptr);
        const double mass = 850.0 + 105.0 * p;
        // Converts a mass to a fractional sample index: 850 gives 50 / 3200 * 1000000 = 15625. The
        // 400 samples on either side span 1.28 units, or 3.2 peak widths.
        const double index = (mass - kXMin) / (kXMax - kXMin) * kPoints;
        peak->SetMass(mass);
        peak->SetIntensity(9000.0);
        peak->SetStartIndex(index - 400);
        peak->SetEndIndex(index + 400);
        spectrum->GetPeakList()->Add(peak);
    }
    return spectrum;
}

ITransformXYPtr MakeTransform() {
    CTransformLinearDI x, y;
    x.SetSourceRange(kXMin, kXMax);
    x.SetDestinationRange(0, kWidth);
    y.SetSourceRange(0.0, kYMax);
    // The range is reversed because pixel rows grow downwards: 0 lands on row 400 and 12000 on row
    // 0.
    y.SetDestinationRange(kHeight, 0);
    return ITransformXYPtr(new CTransformXY(x, y));
}

// Uses the current SSE rounding mode, by default nearest with ties to even, so 2.5 becomes 2 and
// 3.5 becomes 4. A cast would truncate and shift samples to other columns.
int Round(float p) {
    return _mm_cvtss_si32(_mm_set_ss(p));
}

// The plain loop: the same column and pixel arithmetic, the column's minimum and maximum,
// one polyline.
void Reference(gdi::CDC& dc, const Samples& s, std::vector<POINT>& points) {
    const double fx = kWidth / (kXMax - kXMin), fy = -kHeight / kYMax;
    points.clear();
    // Starting from the first sample's column keeps the first pass from emitting the DBL_MAX
    // placeholders. The samples must not be empty.
    int column = Round(static_cast<float>((s.xs[0] - kXMin) * fx));
    double lo = DBL_MAX, hi = -DBL_MAX;
    for (int i = 0; i < kPoints; ++i) {
        const int c = Round(static_cast<float>((s.xs[i] - kXMin) * fx));
        if (c != column) {
            // Low then high gives one vertical stroke per column, and the line runs on from the
            // high to the next column's low. As fy is negative, a value of 6000 yields 400 - 200 =
            // row 200.
            points.push_back({column, kHeight + Round(static_cast<float>(lo * fy))});
            points.push_back({column, kHeight + Round(static_cast<float>(hi * fy))});
            lo = DBL_MAX;
            hi = -DBL_MAX;
            column = c;
        }
        lo = std::min(lo, s.ys[i]);
        hi = std::max(hi, s.ys[i]);
    }
    // No column change follows the last column, so the loop never emits it; this point ends the
    // line at the last sample.
    points.push_back({column, kHeight + Round(static_cast<float>(s.ys.back() * fy))});
    gdi::CPen pen(gdi::PS_SOLID, 1, 0xFF0000);
    gdi::CPen* old = dc.SelectObject(&pen);
    dc.Polyline(points.data(), static_cast<int>(points.size()));
    // The pen is local, so the previous one goes back before the pen is destroyed and the context
    // is left holding it.
    dc.SelectObject(old);
}

// The drawing needs the toolkit's application; without a display it draws offscreen.
void Init() {
    // The final 0 keeps a platform already set in the environment. This has to precede InitGdi to
    // affect the start-up.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    gdi::InitGdi();
}

void Clear(gdi::CMemoryDC& dc) {
    dc.FillSolidRect(CRect{0, 0, kWidth, kHeight}, 0xFFFFFF);
}

void BM_SingleSpectrumRedraw(benchmark::State& state) {
    Init();
    const Samples samples = MakeSamples(1);
    const CPELTPtr<ISpectrum> spectrum = MakeSpectrum(samples);
    const ITransformXYPtr t = MakeTransform();
    gdi::CMemoryDC dc(nullptr, kWidth, kHeight), ref(nullptr, kWidth, kHeight);
    std::vector<POINT> points;
    // Reference emits two points for each of columns 0 to 999 and one more, 2001 in all. The
    // reserve covers that and clear() keeps the capacity, so no repeat allocates.
    points.reserve(4 * kWidth);
    const CRect rect{0, 0, kWidth, kHeight};
    suite::bench::RunAgainstReference(
        state, kPoints,
        [&] {
            Clear(dc);
            // Built inside the callback, so each redraw includes the cost of setting up the
            // drawing object.
            CDrawSingleSpectrum single(spectrum, rect, t);
            single.m_bDrawLabels = true;
            single.m_bDrawPeaks = true;
            single.m_bSelectedPeaksOnly = false;
            single.Draw(&dc, rect);
            benchmark::ClobberMemory();
        },
        [&] {
            Clear(ref);
            Reference(ref, samples, points);
            benchmark::ClobberMemory();
        });
}
// With manual time the library reports the durations passed to SetIterationTime instead of its own
// clock.
BENCHMARK(BM_SingleSpectrumRedraw)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_OverlayOfTenSpectra(benchmark::State& state) {
    Init();
    std::vector<Samples> samples;
    std::vector<CDrawMultipleSpectra::CInfo> infos;
    for (uint32_t k = 0; k < 10; ++k) {
        // Seeds 1 to 10 give each spectrum different noise over the same peaks.
        samples.push_back(MakeSamples(k + 1));
        CDrawMultipleSpectra::CInfo info;
        info.m_pSpectrum = MakeSpectrum(samples.back());
        info.m_bDrawLabels = true;
        infos.push_back(info);
    }
    const ITransformXYPtr t = MakeTransform();
    gdi::CMemoryDC dc(nullptr, kWidth, kHeight), ref(nullptr, kWidth, kHeight);
    std::vector<POINT> points;
    points.reserve(4 * kWidth);
    const CRect rect{0, 0, kWidth, kHeight};
    suite::bench::RunAgainstReference(
        state, 10 * int64_t{kPoints},
        [&] {
            Clear(dc);
            CDrawMultipleSpectra overlay(infos, rect, t);
            overlay.Draw(&dc, rect);
            benchmark::ClobberMemory();
        },
        [&] {
            Clear(ref);
            // The bitmap is cleared once and all ten lines are drawn over each other, matching the
            // single Clear before the overlay.
            for (const Samples& s : samples)
                Reference(ref, s, points);
            benchmark::ClobberMemory();
        });
}
BENCHMARK(BM_OverlayOfTenSpectra)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
