// The whole road of a print request: the main program (this test's frame and document on
// the sample analysis, with its report-data class published) prints a layout of a spectrum,
// the mass list, file information, acquisition parameters and a page-number footer through
// the report engine program to a PDF file. The engine's report components call back into
// this program while it waits in Print. The PDF is read back with poppler's tools; the
// preview of the same layout in this process shows the same first page.
#include "app/Quantview/tests/ReportDataTestSupport.h"

#include "platform/com/Apartment.h"
#include "platform/combus/Bus.h"
#include "platform/printkit/PrintKit.h"
#include "reporting/Renderwell/Caches.h"
#include "reporting/Renderwell/EngineLayouts.h"
#include "reporting/Renderwell/RenderwellView.h"
#include "reporting/ReportSupport/ComponentManager.h"
#include "reporting/ReportSupport/ComponentProperties.h"
#include "reporting/ReportSupport/LayoutComponents.h"
#include "reporting/components/AcquisParameters.h"
#include "reporting/components/GraphicComponents.h"
#include "reporting/components/InfoComponents.h"
#include "tests/support/SessionBus.h"

#include <QImage>
#include <QWidget>

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <regex>

extern char** environ;

namespace {

using namespace report_test;
using namespace platform::diagram;
namespace rw = VEXA::RENDERWELL;
namespace rs = VEXA::REPORT;
namespace pk = VEXA::PKREPORT;

int RunToEnd(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int status = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0 ||
        waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A poppler tool's output; the paths are this test's own folder.
std::string Tool(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;)
        out.append(buffer, n);
    pclose(p);
    return out;
}

std::string Quoted(const std::string& path) {
    return "'" + path + "'";
}

constexpr const char* kPrefix = "Vexa.PKReportComponents.";
// The spectrum's place on the layout (0.1 mm) and the mass range it shows.
constexpr ODRect kSpectrumRect{100, 100, 2000, 1100};
constexpr double kLowMass = 800.0, kHighMass = 4000.0;

bool Ink(QRgb c) {
    return qGray(c) < 245;
}

// The spectrum as found in a page image: its frame's bottom edge (the longest inked row in
// the lower half of the spectrum's rectangle, from the lowest to the highest mass shown)
// and, per pixel column over it, how high the curve rises above that edge.
struct SpectrumInk {
    int left = 0, right = 0, axis = 0, top = 0;
    std::vector<int> height; // by column from left

    static SpectrumInk Find(const QImage& page, const QRect& area) {
        SpectrumInk s;
        int best = 0;
        for (int y = area.top() + area.height() / 2; y <= area.bottom(); ++y) {
            int run = 0, start = 0;
            for (int x = area.left(); x <= area.right() + 1; ++x) {
                if (x <= area.right() && Ink(page.pixel(x, y))) {
                    if (run++ == 0)
                        start = x;
                    continue;
                }
                if (run > best)
                    best = run, s.left = start, s.right = start + run - 1, s.axis = y;
                run = 0;
            }
        }
        // The frame's top edge: the first inked row above the axis at the frame's middle.
        s.top = s.axis;
        const int middle = (s.left + s.right) / 2;
        for (int y = area.top(); y < s.axis; ++y)
            if (Ink(page.pixel(middle, y)) && Ink(page.pixel(middle + 1, y)) &&
                Ink(page.pixel(middle + 2, y))) {
                s.top = y;
                break;
            }
        // Inside the frame only the curve is drawn (the scales stand outside it).
        for (int x = s.left; x <= s.right; ++x) {
            int h = 0;
            for (int y = s.top + 2; x > s.left + 1 && x < s.right - 1 && y < s.axis - 1; ++y)
                if (Ink(page.pixel(x, y))) {
                    h = s.axis - y;
                    break;
                }
            s.height.push_back(h);
        }
        return s;
    }
    int Column(double mz) const {
        return static_cast<int>(
            std::lround((mz - kLowMass) / (kHighMass - kLowMass) * (right - left)));
    }
    // The highest ink within a few columns of the m/z.
    int HeightNear(double mz, int reach = 3) const {
        const int c = Column(mz);
        int h = 0;
        for (int i = std::max(0, c - reach); i <= std::min<int>(height.size() - 1, c + reach); ++i)
            h = std::max(h, height[static_cast<size_t>(i)]);
        return h;
    }
};

// The kit's messages for this process's preview: user-drawn pictures from the cache.
class EngineFrame : public platform::ui::CWnd {
public:
    EngineFrame() {
        CreateEx(0, nullptr, "Renderwell", platform::ui::WS_OVERLAPPED, gdi::CRect{0, 0, 100, 100},
                 nullptr, 0);
        using platform::ui::RegisterWindowMessage;
        MapMessageFn(RegisterWindowMessage(platform::printkit::kVpeUDOPaint), rw::OnKitUDOPaint);
        MapMessageFn(RegisterWindowMessage(platform::printkit::kVpeDestroyWindow),
                     rw::OnKitDestroyWindow);
    }
};

class PrintRoad : public ::testing::Test {
protected:
    void SetUp() override {
        static const bool bus = suite::test::StartPrivateSessionBus();
        ASSERT_TRUE(bus);
        host.SetUp();
        ASSERT_FALSE(com::FAILED(com::CoInitialize()));
        ASSERT_FALSE(com::FAILED(platform::combus::Initialize()));
        platform::combus::SetActivationTimeout(120000);
        platform::combus::SetDefaultCallTimeout(120000);
        // The engine and the report components, installed into this test's registry.
        ASSERT_EQ(RunToEnd({RENDERWELL_PROGRAM, "-Regserver"}), 0);
        ASSERT_EQ(RunToEnd({REGISTER_REPORT_COMPONENTS}), 0);

        // The sample analysis, as make-sample-analysis writes it, opened as File Open does.
        sample = suite::test::MakePeptideSpectrum();
        std::string error;
        ASSERT_TRUE(suite::tools::WriteSampleAnalysis(host.dir / "Tryptic digest", sample, error))
            << error;
        const std::string fid = platform::fs::ToSystem(host.dir / "Tryptic digest/1/fid");
        host.doc->OpenAnalysis(fid);
        analysis = host.doc->GetAnalysisByFileName(fid);
        ASSERT_TRUE(analysis);
        ASSERT_EQ(RegisterReportDataServer("/proc/self/exe", &cookie), com::S_OK);
        layout = host.dir / "Sample report.layout";
        SaveLayout();
    }
    void TearDown() override {
        RevokeReportDataServer(cookie);
        host.TearDown();
    }

    template <class Kind>
    CODRef<Kind> Component(uint32_t symbol, const std::string& coclass, com::IUnknown* object,
                           const ODRect& rect) {
        auto c = MakeOD<Kind>();
        EXPECT_TRUE(c->Create(symbol, kPrefix + coclass + ".1", object));
        c->SetBounds(rect);
        return c;
    }

    // The layout as the designer saves it: the settings come from objects of the
    // components, the chosen items are stored with the layout.
    void SaveLayout() {
        CODModel model;
        model.SetExtent(2100, 2970);
        auto spectrumObject = com::MakeObject<pk::CSpectrumComponent>();
        spectrumObject->PPSetProperty(pk::CSpectrumComponent::kRangeX,
                                      com::Variant("Use Settings"));
        spectrumObject->PPSetProperty(pk::CSpectrumComponent::kMinMass, com::Variant(kLowMass));
        spectrumObject->PPSetProperty(pk::CSpectrumComponent::kMaxMass, com::Variant(kHighMass));
        auto spectrum = Component<rs::CGraphicComponent>(
            rs::kGraphicSymbol, "SpectrumComponent",
            static_cast<plugface::IGraphicComponent*>(spectrumObject.Get()), kSpectrumRect);
        spectrum->GetPropertyAs<rs::CODPropertiesProperty>(ODProp::Settings)->RefreshFromServer();
        model.AppendChild(spectrum);

        auto infoObject = com::MakeObject<pk::CAnalysisInfo>();
        auto info = Component<rs::CSingleComponent>(
            rs::kSingleSymbol, "AnalysisInfo",
            static_cast<plugface::ISingleComponent*>(infoObject.Get()), {100, 1150, 1500, 1230});
        info->GetPropertyAs<rs::CODSelectionProperty>(ODProp::ChosenItems)->m_value.chosen = {
            {{"Name"}, {"Analysis Name"}, {"File Info"}}};
        model.AppendChild(info);

        auto parametersObject = com::MakeObject<pk::CAcquisParameterTable>();
        auto parameters = Component<rs::CTableComponent>(
            rs::kTableSymbol, "AcquisParameterTable",
            static_cast<plugface::ITableComponent*>(parametersObject.Get()),
            {100, 1260, 1200, 1300});
        parameters->GetPropertyAs<rs::CODSelectionProperty>(ODProp::ChosenItems)->m_value.chosen = {
            {{"TD", "SI", "NoSHOTS"},
             {"TD", "SI", "NoSHOTS"},
             {"acquisition", "acquisition", "acquisition"}}};
        model.AppendChild(parameters);

        // The mass list on a page of its own.
        auto pageBreak = MakeOD<rs::CPageBreakComponent>();
        ASSERT_TRUE(pageBreak->Create(rs::kPageBreakSymbol, rs::Magnification{}, nullptr));
        pageBreak->SetBounds({0, 1320, 2100, 1340});
        model.AppendChild(pageBreak);
        model.AppendChild(Component<rs::CTableComponent>(rs::kTableSymbol, "MSPeakListTable",
                                                         nullptr, {100, 1350, 2000, 1400}));

        auto footer = MakeOD<rs::CPageFooterComponent>();
        ASSERT_TRUE(footer->Create(rs::kPageBandSymbol, rs::Magnification{}, nullptr));
        footer->SetBounds({0, 2750, 2100, 2950});
        model.AppendChild(footer);
        auto number = MakeOD<rs::CPNoComponent>();
        ASSERT_TRUE(number->Create(rs::kPageNumberSymbol));
        number->SetBounds({900, 2800, 1300, 2850});
        model.AppendChild(number);
        SaveLayoutFile(layout, model, ODGridSpacing{});
    }

    std::vector<uint8_t> PdfNames() const { return PdfDevNames(host.dir / "Sample report.pdf"); }

    ReportHost host;
    uint32_t cookie = 0;
    suite::test::PeptideSpectrum sample;
    CPELTPtr<IAnalysis> analysis;
    std::string layout;
    suite::test::ScopedEnv headless{"KORVANE_UI_HEADLESS", std::string("1")};
};

// The sample's strongest peaks (at least a third of the highest).
std::vector<suite::test::PeptidePeak> StrongPeaks(const suite::test::PeptideSpectrum& s) {
    double top = 0;
    for (const auto& p : s.peaks)
        top = std::max(top, p.height);
    std::vector<suite::test::PeptidePeak> out;
    for (const auto& p : s.peaks)
        if (p.height >= top / 3)
            out.push_back(p);
    return out;
}

// The page numbers of the footers, in order, from pdftotext's pages.
std::vector<std::string> Footers(const std::string& text) {
    std::vector<std::string> out;
    static const std::regex footer(R"((\d+) of (\d+))");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), footer);
         it != std::sregex_iterator(); ++it)
        out.push_back(it->str());
    return out;
}

// The page's spectrum area in an image of the whole page.
QRect SpectrumArea(const QImage& page, int pageLeft = 0, int pageTop = 0, int pageWidth = 0) {
    const double perKit = (pageWidth ? pageWidth : page.width()) / 2100.0;
    // The body starts 20 mm below the page's top: the layout's rectangle moves down by it.
    return QRect(pageLeft + static_cast<int>(kSpectrumRect.left * perKit),
                 pageTop + static_cast<int>((kSpectrumRect.top + 200) * perKit),
                 static_cast<int>((kSpectrumRect.right - kSpectrumRect.left) * perKit),
                 static_cast<int>((kSpectrumRect.bottom - kSpectrumRect.top) * perKit));
}

} // namespace

TEST_F(PrintRoad, TheMainProgramPrintsTheSampleReportToPdf) {
    const std::string pdf = host.dir / "Sample report.pdf";
    host.frame->PrintOut(true, layout, PdfDevMode(), PdfNames(), -1, -1, gdi::DMORIENT_PORTRAIT);
    ASSERT_TRUE(platform::fs::Exists(pdf)) << "the engine wrote no PDF";

    // Pages: pdfinfo's count is the footer's page count, and every page has its footer.
    const std::string info = Tool("pdfinfo " + Quoted(pdf));
    std::smatch pages;
    ASSERT_TRUE(std::regex_search(info, pages, std::regex(R"(Pages:\s+(\d+))"))) << info;
    const int count = std::stoi(pages[1]);
    ASSERT_EQ(count, 2) << "the spectrum's page and the mass list's";
    const std::string text = Tool("pdftotext -layout " + Quoted(pdf) + " -");
    std::vector<std::string> expected;
    for (int p = 1; p <= count; ++p)
        expected.push_back(std::to_string(p) + " of " + std::to_string(count));
    EXPECT_EQ(Footers(text), expected);

    // The analysis's name from the file information, and every mass of the true peak list
    // at the program's mass precision.
    EXPECT_NE(text.find("Tryptic digest"), std::string::npos) << text;
    std::vector<double> numbers;
    static const std::regex decimal(R"(\d+\.\d+)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), decimal);
         it != std::sregex_iterator(); ++it)
        numbers.push_back(std::stod(it->str()));
    ASSERT_FALSE(sample.peaks.empty());
    for (const auto& peak : sample.peaks)
        EXPECT_TRUE(std::any_of(numbers.begin(), numbers.end(),
                                [&](double n) {
                                    return std::abs(n - peak.monoisotopicMass) <
                                           0.051; // the program shows 0.1
                                }))
            << "mass " << peak.monoisotopicMass << " not printed";

    // Page 1 as an image: the spectrum's strongest peaks stand as ink at their m/z.
    const std::string png = host.dir / "page1";
    Tool("pdftoppm -r 100 -f 1 -l 1 -singlefile -png " + Quoted(pdf) + " " + Quoted(png));
    QImage page(QString::fromStdString(png + ".png"));
    ASSERT_FALSE(page.isNull());
    if (const char* keep = std::getenv("KORVANE_SCREENSHOT_DIR")) {
        platform::fs::CreateDirectories(keep);
        page.save(QString::fromStdString(std::string(keep) + "/print-road-page1.png"));
        std::string bytes;
        if (platform::fs::ReadFile(pdf, bytes))
            platform::fs::WriteFile(std::string(keep) + "/print-road.pdf", bytes);
    }
    const SpectrumInk ink = SpectrumInk::Find(page, SpectrumArea(page));
    ASSERT_GT(ink.right - ink.left, page.width() / 2) << "no x axis found";
    const int dataHeight = ink.axis - ink.top;
    for (const auto& peak : StrongPeaks(sample))
        EXPECT_GT(ink.HeightNear(peak.monoisotopicMass), dataHeight / 5)
            << "no peak drawn at m/z " << peak.monoisotopicMass;
    // Between the peaks the curve stays low.
    std::vector<int> sorted = ink.height;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_LT(sorted[sorted.size() / 2], dataHeight / 10);
}

TEST_F(PrintRoad, ThePreviewOfTheLayoutShowsTheSamePageOne) {
    const std::string pdf = host.dir / "Sample report.pdf";
    host.frame->PrintOut(true, layout, PdfDevMode(), PdfNames(), -1, -1, gdi::DMORIENT_PORTRAIT);
    const std::string png = host.dir / "page1";
    Tool("pdftoppm -r 100 -f 1 -l 1 -singlefile -png " + Quoted(pdf) + " " + Quoted(png));
    const QImage printed(QString::fromStdString(png + ".png"));
    ASSERT_FALSE(printed.isNull());

    // The engine's view in this process, its components talking to this program's
    // report-data class directly.
    rs::CComponentManager components;
    components.LoadComponentDLLs();
    rw::COpenLayouts layouts(
        components, [](const std::string&) {}, [](const std::string&) {});
    const auto loaded = layouts.LoadLayout(layout, "Peakora");
    ASSERT_EQ(loaded.hr, com::S_OK) << loaded.errorText;
    EngineFrame frame;
    rw::PrinterBlocks printer;
    std::string refused;
    ASSERT_TRUE(rw::ReadPrinterBlocks(Bytes(PdfDevMode()), Bytes(PdfNames()), printer, refused));
    rw::CRenderwellView view(&frame, *loaded.document, components);
    platform::printkit::VpeHandle shown = view.PreviewReport(com::Variant(), printer);
    ASSERT_NE(shown, nullptr);
    platform::ui::CWnd* preview = platform::printkit::VpeGetPreviewWindow(shown);
    ASSERT_NE(preview, nullptr);
    preview->MoveWindow(0, 0, 860, 1200);
    const QImage shot = preview->GetQWidget()->grab().toImage();
    if (const char* keep = std::getenv("KORVANE_SCREENSHOT_DIR"))
        shot.save(QString::fromStdString(std::string(keep) + "/print-road-preview.png"));

    // The page in the preview: the white area on the desk.
    int left = shot.width(), right = -1, top = shot.height(), bottom = -1;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixel(x, y) == qRgb(255, 255, 255)) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    ASSERT_GT(right - left, 300) << "no page in the preview";
    const SpectrumInk onScreen =
        SpectrumInk::Find(shot, SpectrumArea(shot, left, top, right - left + 1));
    const SpectrumInk onPaper = SpectrumInk::Find(printed, SpectrumArea(printed));
    // The same axis at the same place of the page, the same peaks at the same m/z.
    const double screenWidth = right - left + 1, paperWidth = printed.width();
    EXPECT_NEAR((onScreen.left - left) / screenWidth, onPaper.left / paperWidth, 0.01);
    EXPECT_NEAR((onScreen.right - left) / screenWidth, onPaper.right / paperWidth, 0.01);
    EXPECT_NEAR((onScreen.axis - top) / screenWidth, onPaper.axis / paperWidth, 0.01);
    const double screenData = onScreen.axis - onScreen.top, paperData = onPaper.axis - onPaper.top;
    for (const auto& peak : StrongPeaks(sample)) {
        EXPECT_NEAR(onScreen.HeightNear(peak.monoisotopicMass) / screenData,
                    onPaper.HeightNear(peak.monoisotopicMass) / paperData, 0.05)
            << "m/z " << peak.monoisotopicMass;
    }
    preview->DestroyWindow();
}

TEST_F(PrintRoad, ALandscapePrintComesOutLandscapeFromAPrinterModeThatDidNotMarkIt) {
    // The printer's mode leaves its orientation unmarked; the program's choice must count.
    gdi::DEVMODE mode;
    mode.dmDeviceName = "PDF";
    mode.dmFields = gdi::DM_PAPERSIZE;
    const std::string pdf = host.dir / "Sample report.pdf";
    host.frame->PrintOut(true, layout, gdi::EncodeDevMode(mode), PdfNames(), -1, -1,
                         gdi::DMORIENT_LANDSCAPE);
    const std::string info = Tool("pdfinfo " + Quoted(pdf));
    std::smatch size;
    ASSERT_TRUE(std::regex_search(info, size, std::regex(R"(Page size:\s+(\d+) x (\d+))"))) << info;
    EXPECT_EQ(size[1].str(), "842");
    EXPECT_EQ(size[2].str(), "595");
}
