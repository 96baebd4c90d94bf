// A mouse move over a data window showing a 1e6-point spectrum: the nearest data point,
// the data cursor moved onto it and the status values, against a plain loop doing the
// bisection of the x values alone for the same mouse positions.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "analysis/objects/Data1D.h"
#include "analysis/objects/Data2D.h"
#include "app/Quantview/DataWindow.h"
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
    std::vector<CPoint> moves;
    for (int i = 0; i < 997; ++i)
        moves.emplace_back((i * 37) % kWidth, (i * 53) % kHeight);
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
                found += std::lower_bound(xs.begin(), xs.end(), x) - xs.begin();
            }
        });
    benchmark::DoNotOptimize(found);
    benchmark::DoNotOptimize(status.sum);
    CDataWindow::SetMainFrame(nullptr);
    window.DestroyWindow();
    frame.DestroyWindow();
}
BENCHMARK(BM_MouseMoveOverDenseSpectrum)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
