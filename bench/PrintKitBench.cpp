// Print kit: 20,000 table cells (2,000 rows of 10 columns) measured, written and printed
// to a PDF file through the kit, against the same texts drawn with DrawText straight on a
// PDF context at the same places, page by page.
#include "bench/ReferenceRatio.h"
#include "bench/UiBenchmarkMain.h"

#include "platform/fs/FileSystem.h"
#include "platform/gdi/PrinterSetup.h"
#include "platform/printkit/PrintKit.h"
#include "platform/ui/Application.h"

#include <cstdlib>
#include <string>
#include <vector>

using namespace platform::printkit;
using namespace platform::gdi;

namespace {

// Times two ways of filling the same table. Both sides walk the rows downwards, start a new page
// when the next row would pass the bottom limit, and take their texts from one function. The kit
// side first writes a setup file naming its printer, while the plain side opens the PDF context
// itself. This preparation and the closing fall within each side's timed run.
constexpr int kRows = 2000, kColumns = 10, kColumnWidth = 170, kRowHeight = 45, kTop = 200,
              kBottom = 2770;

// The text depends only on row and column, so both sides get equal strings: row 3, column 5 gives
// 3 * 37 + 5 = 116 and 65 % 97 = 65, thus "116.65".
std::string Cell(int row, int column) {
    return std::to_string(row * 37 + column) + "." + std::to_string(column * 13 % 97);
}

std::string Pdf(const char* name) {
    return platform::fs::TempDirectory() + name;
}

void KitTable() {
    const std::string pdf = Pdf("printkit_bench_kit.pdf");
    const std::string setup = Pdf("printkit_bench.prs");
    {
        // The engine hands the printer over in a setup file.
        std::vector<uint8_t> b;
        // Appends the four bytes of the number in the machine's own byte order.
        auto i32 = [&](int32_t v) {
            b.insert(b.end(), reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + 4);
        };
        const auto names = EncodeDevNames({"", "PDF", pdf, 0});
        const auto mode = EncodeDevMode(DEVMODE{});
        i32(-1);
        b.insert(b.end(), {'B', '0', 'g', '8'});
        // The last number is the byte length of the names block, which must directly precede it;
        // the mode block below follows the same pattern.
        i32(0), i32(1), i32(1), i32(static_cast<int32_t>(names.size()));
        b.insert(b.end(), names.begin(), names.end());
        i32(static_cast<int32_t>(mode.size()));
        b.insert(b.end(), mode.begin(), mode.end());
        platform::fs::WriteFile(
            setup, std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
    }
    VpeHandle doc = VpeOpenDoc(nullptr, "bench", 16);
    VpeSetupPrinter(doc, setup, 0);
    // Automatic breaks are off, so the loop below alone decides where a page ends.
    VpeSetAutoBreak(doc, 0);
    VpeSetFont(doc, "Arial", 8);
    int top = kTop;
    for (int row = 0; row < kRows; ++row) {
        bool fits = true;
        // Measures the whole row before any cell is written, so a row is never split across pages;
        // after the first cell that does not fit, the others are not measured.
        for (int c = 0; c < kColumns; ++c)
            fits = fits && VpeRenderWrite(doc, 100 + c * kColumnWidth, top,
                                          100 + (c + 1) * kColumnWidth - 10, -1, Cell(row, c)) == 0;
        if (!fits || top + kRowHeight > kBottom) {
            VpePageBreak(doc);
            top = kTop;
        }
        for (int c = 0; c < kColumns; ++c)
            VpeWrite(doc, 100 + c * kColumnWidth, top, 100 + (c + 1) * kColumnWidth - 10, -1,
                     Cell(row, c));
        top += kRowHeight;
    }
    VpePrintDoc(doc, 0);
    VpeCloseDoc(doc);
}

void PlainTable() {
    CDC dc;
    dc.CreateDC("", "PDF", Pdf("printkit_bench_plain.pdf"));
    const int dpi = dc.GetDeviceCaps(LOGPIXELSY);
    CFont font;
    LOGFONT lf;
    // A negative height asks for the character height without internal leading: 8 points at 600
    // dpi give -67 pixels.
    lf.lfHeight = -MulDiv(8, dpi, 72);
    lf.lfFaceName = "Arial";
    font.CreateFontIndirect(&lf);
    dc.StartDoc("bench");
    dc.StartPage();
    dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);
    // Coordinates are tenths of a millimetre, 254 to the inch: at 600 dpi, 254 becomes 600 pixels.
    auto d = [&](int v) { return MulDiv(v, dpi, 254); };
    int top = kTop;
    for (int row = 0; row < kRows; ++row) {
        // With 45 units a row, 57 rows fit: the last starts at 2720 and ends at 2765, within 2770.
        if (top + kRowHeight > kBottom) {
            dc.EndPage();
            dc.StartPage();
            dc.SelectObject(&font);
            dc.SetBkMode(TRANSPARENT);
            top = kTop;
        }
        for (int c = 0; c < kColumns; ++c) {
            CRect r{d(100 + c * kColumnWidth), d(top), d(100 + (c + 1) * kColumnWidth - 10),
                    d(top + kRowHeight)};
            dc.DrawText(Cell(row, c), &r, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
        }
        top += kRowHeight;
    }
    dc.EndPage();
    dc.EndDoc();
}

void BM_TableCells(benchmark::State& state) {
    suite::bench::RunAgainstReference(state, kRows * kColumns, KitTable, PlainTable);
}

} // namespace

BENCHMARK(BM_TableCells)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
    return suite::bench::RunUiBenchmarks(argc, argv);
}
