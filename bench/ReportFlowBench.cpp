// Report pages: a layout of 4,000 kit texts (200 rows of 20 columns) laid out as report
// items and rendered through the page flow into a kit document, against the same texts
// written with the same font straight into a kit document at the same places. The ratio
// is what collecting, sorting, the flow and the per-item attributes add to the kit's own
// measuring and writing.
#include "bench/ReferenceRatio.h"
#include "bench/UiBenchmarkMain.h"

#include "platform/diagram/ODModel.h"
#include "platform/printkit/PrintKit.h"
#include "platform/ui/Application.h"
#include "reporting/Renderwell/ReportItems.h"

#include <cstdlib>
#include <string>

using namespace platform::diagram;
using namespace platform::printkit;

namespace {

constexpr int kRows = 200, kColumns = 20, kWidth = 95, kHeight = 12;

std::string Cell(int row, int column) {
    return std::to_string(row * 37 + column);
}

ODRect Place(int row, int column) {
    return {column * kWidth, row * kHeight, column * kWidth + kWidth - 5, row * kHeight + kHeight};
}

CODModel& Layout() {
    static CODModel* model = [] {
        auto* m = new CODModel;
        m->SetExtent(2100, 2970);
        // Bottom row first, so that the sort has work to do.
        for (int row = kRows - 1; row >= 0; --row)
            for (int c = 0; c < kColumns; ++c) {
                auto text = MakeOD<CODTextComponent>();
                text->text = Cell(row, c);
                text->SetBounds(Place(row, c));
                m->AppendChild(text);
            }
        return m;
    }();
    return *model;
}

void Flow() {
    VpeHandle doc = VpeOpenDoc(nullptr, "bench", 0);
    VEXA::RENDERWELL::PrepareReportDocument(doc);
    VEXA::RENDERWELL::RenderLayout(doc, Layout(), 1.0);
    benchmark::DoNotOptimize(VpeGetPageCount(doc));
    VpeCloseDoc(doc);
}

void Plain() {
    VpeHandle doc = VpeOpenDoc(nullptr, "bench", 0);
    VEXA::RENDERWELL::PrepareReportDocument(doc);
    VpeSetFont(doc, "Arial", 8);
    for (int row = 0; row < kRows; ++row)
        for (int c = 0; c < kColumns; ++c) {
            const ODRect r = Place(row, c);
            VpeWrite(doc, r.left, r.top + 200, r.right, r.bottom + 200, Cell(row, c));
        }
    benchmark::DoNotOptimize(VpeGetPageCount(doc));
    VpeCloseDoc(doc);
}

void BM_ReportFlow(benchmark::State& state) {
    Layout();
    suite::bench::RunAgainstReference(state, kRows * kColumns, Flow, Plain);
}

} // namespace

BENCHMARK(BM_ReportFlow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char** argv) {
    return suite::bench::RunUiBenchmarks(argc, argv);
}
