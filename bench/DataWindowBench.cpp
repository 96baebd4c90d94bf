// A mouse move over a data window showing a 1e6-point spectrum: the nearest data point,
// the data cursor moved onto it and the status values, against a plain loop doing the
// same arithmetic for the same mouse positions: the bisection of the x values, the
// nearest-point walk over the points of the pixel columns within 10 px to either side
// (each point mapped to pixels, its squared distance compared, the walk ending where the
// horizontal distance alone cannot beat the best), and the status values.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "analysis/objects/Data1D.h"
#include "analysis/objects/Data2D.h"
#include "app/Quantview/views/DataWindow.h"
#include "bench/ReferenceRatio.h"
#include "platform/ui/Application.h"

namespace {

using namespace VEXA::PEAKORA;
namespace ui = platform::ui;

constexpr int kPoints = 1000000;
constexpr int kWidth = 1000;
constexpr int kHeight = 400;

std::vector<double> Masses() {
    std::vector<double> xs(kPoints);
    for (int i = 0; i < kPoints; ++i)
        xs[static_cast<size_t>(i)] = 800.0 + 3200.0 * i / (kPoints - 1);
    return xs;
}

class BenchWindow : public CDataWindow {
public:
    BenchWindow() {
        auto x = VEXA::PELT::CData1D::Create();
        auto y = VEXA::PELT::CData1D::Create();
        x->Vector() = Masses();
        y->Vector().resize(kPoints);
        for (int i = 0; i < kPoints; ++i)
            y->Vector()[static_cast<size_t>(i)] = 50.0 + 40.0 * std::sin(i * 0.001) + (i % 97);
        data = VEXA::PELT::CData2D::Create();
        data->SetXData(x);
        data->SetYData(y);
    }
    CDataDescriptor GetDataDescriptor() const override { return CDataDescriptor(1, 1); }
    VEXA::PELT::CPELTPtr<VEXA::PELT::IData2D> GetKeyData(const CDataDescriptor&) const override {
        return data;
    }
    VEXA::PELT::CPELTPtr<VEXA::PELT::IData2D> data;
};

struct Status : IDataWindowFrame {
    void SetStatusBarValues(double x, double y, int) override { sum += x + y; }
    void ClearStatusBarValues() override {}
    void SetStatusBarCursorMode(const std::string&) override {}
    void SetMessageText(const std::string&) override {}
    double sum = 0.0;
};

// A value's pixel as the linear transforms give it: the offset in single precision,
// rounded to the nearest integer.
struct PlainMap {
    double from, factor;
    int origin;
    int operator()(double v) const {
        return origin + static_cast<int>(std::nearbyint(static_cast<float>((v - from) * factor)));
    }
};

// The nearest data point to (mx, my) among the pixel columns within 10 px, as a plain loop.
size_t PlainNearest(const std::vector<double>& xs, const std::vector<double>& ys, size_t first,
                    const PlainMap& px, const PlainMap& py, int mx, int my) {
    auto distance = [&](size_t i, int& x) {
        x = px(xs[i]);
        const long long dx = x - mx, dy = py(ys[i]) - my;
        return dx * dx + dy * dy;
    };
    int x = 0;
    size_t best = first;
    long long bestDistance = distance(first, x);
    auto done = [&](int x) { return static_cast<long long>(x - mx) * (x - mx) >= bestDistance; };
    for (size_t i = first; i-- > 0;) {
        const long long d = distance(i, x);
        if (x < mx - 10 || done(x))
            break;
        if (d < bestDistance)
            bestDistance = d, best = i;
    }
    for (size_t i = first + 1; i < xs.size(); ++i) {
        const long long d = distance(i, x);
        if (x > mx + 10 || done(x))
            break;
        if (d < bestDistance)
            bestDistance = d, best = i;
    }
    return best;
}

void BM_MouseMoveOverDenseSpectrum(benchmark::State& state) {
    ui::InitUi();
    ui::CWnd frame;
    frame.CreateEx(0, nullptr, "Peakora", ui::WS_OVERLAPPEDWINDOW,
                   CRect(0, 0, kWidth + 20, kHeight + 20), nullptr, 0);
    frame.ShowWindow(ui::SW_SHOW);
    BenchWindow window;
    window.CreateDataWindow(&frame, CRect(0, 0, kWidth, kHeight), 1, ui::WS_VISIBLE);
    window.SetXValues(800.0, 4000.0);
    window.SetYValues(0.0, 200.0, 0.0, 0.0);
    Status status;
    CDataWindow::SetMainFrame(&status);
    ui::PumpMessages();
    const std::vector<double>& xs = window.data->GetXData()->Vector();
    const std::vector<double>& ys = window.data->GetYData()->Vector();
    const PlainMap px{800.0, kWidth / 3200.0, 0};
    const PlainMap py{0.0, -kHeight / 200.0, kHeight};
    double statusSum = 0.0;
    std::vector<CPoint> moves;
    for (int i = 0; i < 997; ++i)
        moves.emplace_back((i * 37) % kWidth, (i * 53) % kHeight);
    // The reference must find what the window finds, or the ratio means nothing.
    for (const CPoint& p : moves) {
        window.UpdateDataCursor(p);
        CPoint c;
        window.GetDataCursor().Get(c);
        const double x = 800.0 + 3200.0 * p.x / kWidth;
        const size_t first =
            std::min(static_cast<size_t>(std::lower_bound(xs.begin(), xs.end(), x) - xs.begin()),
                     xs.size() - 1);
        if (c.x != px(xs[PlainNearest(xs, ys, first, px, py, p.x, p.y)])) {
            state.SkipWithError("the reference finds another point than the window");
            break;
        }
    }
    long long found = 0;
    suite::bench::RunAgainstReference(
        state, static_cast<int64_t>(moves.size()),
        [&] {
            for (const CPoint& p : moves) {
                window.UpdateDataCursor(p);
                CPoint c;
                window.GetDataCursor().Get(c);
                found += c.x;
            }
        },
        [&] {
            for (const CPoint& p : moves) {
                const double x = 800.0 + 3200.0 * p.x / kWidth;
                const size_t first = std::min(
                    static_cast<size_t>(std::lower_bound(xs.begin(), xs.end(), x) - xs.begin()),
                    xs.size() - 1);
                const size_t i = PlainNearest(xs, ys, first, px, py, p.x, p.y);
                statusSum += xs[i] + ys[i];
                found += px(xs[i]);
            }
        });
    benchmark::DoNotOptimize(found);
    benchmark::DoNotOptimize(status.sum);
    benchmark::DoNotOptimize(statusSum);
    CDataWindow::SetMainFrame(nullptr);
    window.DestroyWindow();
    frame.DestroyWindow();
}
BENCHMARK(BM_MouseMoveOverDenseSpectrum)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
