// A 1e6-point polyline (a dense spectrum: many points per pixel column) drawn with a
// one-pixel pen into a 2000 x 1000 memory bitmap through the device context. Each
// iteration draws it through CDC::Polyline and then runs a plain reference loop doing
// the same arithmetic (the same line steps writing the same pixels into a buffer); the
// benchmark's time is the context's, items are points, and the counter ratio = context
// time / reference time of the same run.
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/gdi/DC.h"

using namespace platform::gdi;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 2000, kHeight = 1000;

std::vector<CPoint> Curve(int n) {
    std::vector<CPoint> pts(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / n;
        double y = 500 + 300 * std::sin(t * 60) * std::exp(-t * 2) + 40 * std::sin(i * 0.7);
        pts[static_cast<size_t>(i)] = {static_cast<int>(t * kWidth), static_cast<int>(y)};
    }
    return pts;
}

// The reference: midpoint lines between the same points, end points left out.
void ReferenceLines(const std::vector<CPoint>& pts, std::vector<uint32_t>& pixels) {
    for (size_t k = 1; k < pts.size(); ++k) {
        CPoint a = pts[k - 1], b = pts[k];
        int dx = std::abs(b.x - a.x), dy = std::abs(b.y - a.y), sx = b.x < a.x ? -1 : 1,
            sy = b.y < a.y ? -1 : 1;
        int n = std::max(dx, dy), x = a.x, y = a.y;
        if (dx >= dy) {
            int d = 2 * dy - dx;
            for (int i = 0; i < n; ++i) {
                pixels[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)] = 0xFF000000u;
                if (d > 0) {
                    y += sy;
                    d -= 2 * dx;
                }
                d += 2 * dy;
                x += sx;
            }
        } else {
            int d = 2 * dx - dy;
            for (int i = 0; i < n; ++i) {
                pixels[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)] = 0xFF000000u;
                if (d > 0) {
                    x += sx;
                    d -= 2 * dy;
                }
                d += 2 * dx;
                y += sy;
            }
        }
    }
}

void BM_Polyline(benchmark::State& state) {
    static int argc = 1;
    static char name[] = "GdiPolylineBench";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QGuiApplication app(argc, argv);
    const int n = static_cast<int>(state.range(0));
    const std::vector<CPoint> pts = Curve(n);
    CMemoryDC dc(nullptr, kWidth, kHeight);
    std::vector<uint32_t> pixels(static_cast<size_t>(kWidth) * kHeight, 0xFFFFFFFFu);
    double dcSeconds = 0, refSeconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        dc.Polyline(pts.data(), n);
        const auto middle = Clock::now();
        ReferenceLines(pts, pixels);
        benchmark::DoNotOptimize(pixels.data());
        const auto end = Clock::now();
        double t = std::chrono::duration<double>(middle - start).count();
        dcSeconds += t;
        refSeconds += std::chrono::duration<double>(end - middle).count();
        state.SetIterationTime(t);
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["ratio"] = refSeconds > 0 ? dcSeconds / refSeconds : 0;
}

} // namespace

BENCHMARK(BM_Polyline)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond);
