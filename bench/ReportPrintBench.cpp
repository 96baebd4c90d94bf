// A report printed to PDF through the engine's view: a spectrum picture of 1e6 points (the
// polyline recorded once as an enhanced metafile by a report-data server of the benchmark's
// own, handed out as a picture on every request) above a mass list of 2000 rows of four
// columns, continued over many pages with its header repeated, and a page-number footer.
// The reference of the same run plays the same metafile and draws the same cell texts
// with DrawText straight onto a PDF context, page by page. Items are table rows.
#include "bench/ReferenceRatio.h"
#include "bench/UiBenchmarkMain.h"

#include "interfaces/ReportComponents.h"
#include "platform/fs/FileSystem.h"
#include "platform/gdi/EnhMetaFile.h"
#include "platform/gdi/PrinterSetup.h"
#include "platform/picture/Picture.h"
#include "platform/printkit/PrintKit.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "reporting/Renderwell/Caches.h"
#include "reporting/Renderwell/RenderwellView.h"
#include "reporting/ReportSupport/ContractValues.h"
#include "reporting/ReportSupport/LayoutComponents.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using namespace platform::com;
using namespace platform::diagram;
namespace gdi = platform::gdi;
namespace rw = VEXA::RENDERWELL;
namespace rs = VEXA::REPORT;

namespace {

constexpr int kPoints = 1000000, kRows = 2000;
constexpr ODRect kSpectrumRect{100, 100, 2000, 1100}; // 0.1 mm
const std::vector<std::string> kTitles{"m/z", "Intens.", "Res.", "S/N"};

std::string Cell(int row, int column) {
    const double values[] = {800.0 + row * 1.6, 1000.0 + (row * 7919) % 25000, 7000.0 + row % 900,
                             3.0 + (row * 13) % 400 / 10.0};
    char text[32];
    std::snprintf(text, sizeof text, column == 0 ? "%.4f" : "%.1f", values[column]);
    return text;
}

// The spectrum: a baseline and peaks every 20,000 points, recorded once.
gdi::HENHMETAFILE RecordSpectrum(int width, int height) {
    std::vector<gdi::CPoint> points(kPoints);
    for (int i = 0; i < kPoints; ++i) {
        const double d = (i % 20000) - 10000.0;
        const double y = 0.05 + 0.9 * std::exp(-d * d / 2000.0) * (0.3 + (i / 20000 % 7) / 10.0);
        points[static_cast<size_t>(i)] = {
            static_cast<int>(static_cast<int64_t>(i) * width / kPoints),
            static_cast<int>(height * (1.0 - y))};
    }
    // Recorded in the screen's units; the frame (0.01 mm) covers exactly what is drawn.
    gdi::CDC screen;
    screen.CreateDC("DISPLAY", "", "");
    const gdi::CRect frame{0, 0,
                           100 * gdi::MulDiv(width, screen.GetDeviceCaps(gdi::HORZSIZE),
                                             screen.GetDeviceCaps(gdi::HORZRES)),
                           100 * gdi::MulDiv(height, screen.GetDeviceCaps(gdi::VERTSIZE),
                                             screen.GetDeviceCaps(gdi::VERTRES))};
    gdi::CMetaFileDC mf;
    mf.CreateEnhanced(&screen, {}, &frame, "Spectrum");
    gdi::CPen pen(gdi::PS_SOLID, 1, gdi::RGB(0, 0, 128));
    mf.SelectObject(&pen);
    mf.Polyline(points.data(), kPoints);
    return mf.CloseEnhanced();
}

// The report-data server's side: one recorded picture, handed out for every request.
class SpectrumGraphic final : public ComObject<plugface::IGraphicComponent> {
public:
    gdi::HENHMETAFILE metafile = nullptr;
    HRESULT GCGetGraphic(int32_t width, int32_t height, plugface::IPicture** picture) override {
        if (!metafile)
            metafile = RecordSpectrum(width, height);
        platform::picture::PICTDESC desc;
        desc.hemf = metafile;
        return platform::picture::OleCreatePictureIndirect(&desc, plugface::IPicture::kIid, false,
                                                           reinterpret_cast<void**>(picture));
    }
};

class MassList final : public ComObject<plugface::ITableComponent> {
public:
    HRESULT TCGetTableHeader(VARIANT* titles, VARIANT* alignments) override {
        *titles = rs::MakeTextArray(kTitles);
        *alignments = rs::MakeIntArray({2, 2, 2, 2});
        return S_OK;
    }
    HRESULT TCGetNumRows(int32_t* count) override {
        *count = kRows;
        return S_OK;
    }
    HRESULT TCGetRow(int32_t row, VARIANT* texts, VARIANT* textColours,
                     VARIANT* backColours) override {
        std::vector<std::string> cells;
        for (int c = 0; c < 4; ++c)
            cells.push_back(Cell(row, c));
        *texts = rs::MakeTextArray(cells);
        *textColours = rs::MakeIntArray({0, 0, 0, 0});
        *backColours = rs::MakeIntArray({0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF});
        return S_OK;
    }
};

// The engine's frame: user-drawn pictures are painted from the cache on the kit's request.
class EngineFrame : public platform::ui::CWnd {
public:
    EngineFrame() {
        CreateEx(0, nullptr, "Renderwell", platform::ui::WS_OVERLAPPED, gdi::CRect{0, 0, 100, 100},
                 nullptr, 0);
        MapMessageFn(platform::ui::RegisterWindowMessage(platform::printkit::kVpeUDOPaint),
                     rw::OnKitUDOPaint);
    }
};

struct Report {
    rw::CRenderwellDoc document;
    ComPtr<SpectrumGraphic> spectrum = MakeObject<SpectrumGraphic>();
    ComPtr<MassList> massList = MakeObject<MassList>();
    rw::PrinterBlocks printer;
    std::string pdf = platform::fs::TempDirectory() + "report_print_bench.pdf";

    Report() {
        document.m_path = "bench.layout";
        document.m_model.SetExtent(2100, 2970);
        auto graphic = MakeOD<rs::CGraphicComponent>();
        graphic->Create(rs::kGraphicSymbol, "Bench.Spectrum",
                        static_cast<plugface::IGraphicComponent*>(spectrum.Get()));
        graphic->SetBounds(kSpectrumRect);
        document.m_model.AppendChild(graphic);
        auto table = MakeOD<rs::CTableComponent>();
        table->Create(rs::kTableSymbol, "Bench.MassList",
                      static_cast<plugface::ITableComponent*>(massList.Get()));
        table->SetBounds({100, 1150, 2000, 1200});
        document.m_model.AppendChild(table);
        auto footer = MakeOD<rs::CPageFooterComponent>();
        footer->Create(rs::kPageBandSymbol, rs::Magnification{}, nullptr);
        footer->SetBounds({0, 2750, 2100, 2950});
        document.m_model.AppendChild(footer);
        auto number = MakeOD<rs::CPNoComponent>();
        number->Create(rs::kPageNumberSymbol);
        number->SetBounds({900, 2800, 1300, 2850});
        document.m_model.AppendChild(number);

        gdi::DEVMODE mode;
        mode.dmDeviceName = "PDF";
        printer.devMode = gdi::EncodeDevMode(mode);
        printer.devNames = gdi::EncodeDevNames({"", "PDF", pdf, 0});
        gdi::ParseDevMode(printer.devMode.data(), printer.devMode.size(), printer.mode);
        gdi::ParseDevNames(printer.devNames.data(), printer.devNames.size(), printer.names);
    }
};

void Engine(Report& report, EngineFrame& frame, const rs::CComponentManager& components) {
    rw::CRenderwellView view(&frame, report.document, components);
    view.PrintReport(Variant(), report.printer, -1, -1);
}

// The same picture and texts straight on a PDF context: the spectrum on page 1, then the
// rows in four columns down every page, the header and the page number on each.
void Plain(Report& report) {
    gdi::CDC dc;
    dc.CreateDC("", "PDF", platform::fs::TempDirectory() + "report_print_bench_plain.pdf");
    const int dpi = dc.GetDeviceCaps(gdi::LOGPIXELSY);
    auto d = [&](int v) { return gdi::MulDiv(v, dpi, 254); };
    gdi::CFont font;
    gdi::LOGFONT lf;
    lf.lfHeight = -gdi::MulDiv(8, dpi, 72);
    lf.lfFaceName = "Arial";
    font.CreateFontIndirect(&lf);
    dc.StartDoc("bench");
    int page = 1, top = 300 + 1100;
    auto startPage = [&] {
        dc.StartPage();
        dc.SelectObject(&font);
        dc.SetBkMode(gdi::TRANSPARENT);
    };
    auto line = [&](const std::vector<std::string>& cells) {
        for (int c = 0; c < 4; ++c) {
            gdi::CRect r{d(100 + c * 470), d(top), d(100 + (c + 1) * 470 - 30), d(top + 40)};
            dc.DrawText(cells[static_cast<size_t>(c)], &r,
                        gdi::DT_RIGHT | gdi::DT_WORDBREAK | gdi::DT_NOPREFIX);
        }
        top += 36;
    };
    auto endPage = [&] {
        gdi::CRect r{d(900), d(2800), d(1300), d(2850)};
        dc.DrawText(std::to_string(page) + " of ?", &r, gdi::DT_CENTER | gdi::DT_NOPREFIX);
        dc.EndPage();
    };
    startPage();
    const gdi::CRect picture{d(kSpectrumRect.left), d(kSpectrumRect.top + 300),
                             d(kSpectrumRect.right), d(kSpectrumRect.bottom + 300)};
    gdi::PlayEnhMetaFile(&dc, report.spectrum->metafile, &picture);
    line(kTitles);
    for (int row = 0; row < kRows; ++row) {
        if (top + 40 > 2700) {
            endPage();
            ++page;
            startPage();
            top = 200;
            line(kTitles);
        }
        std::vector<std::string> cells;
        for (int c = 0; c < 4; ++c)
            cells.push_back(Cell(row, c));
        line(cells);
    }
    endPage();
    dc.EndDoc();
}

void BM_ReportToPdf(benchmark::State& state) {
    Report report;
    EngineFrame frame;
    rs::CComponentManager components;  // the layout's components need no server
    Engine(report, frame, components); // records the server's picture once
    suite::bench::RunAgainstReference(
        state, kRows, [&] { Engine(report, frame, components); }, [&] { Plain(report); });
    platform::fs::ExtendedInfo info;
    if (platform::fs::GetExtendedInfo(report.pdf, info))
        state.counters["pdf_bytes"] = static_cast<double>(info.size);
}

} // namespace

BENCHMARK(BM_ReportToPdf)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    return suite::bench::RunUiBenchmarks(argc, argv);
}
