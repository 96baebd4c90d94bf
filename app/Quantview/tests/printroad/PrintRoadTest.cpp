// The whole road of a print request: the main program (this test's frame and document on
// the sample analysis, with its report-data class published) prints a layout of a spectrum,
// the mass list, file information, acquisition parameters and a page-number footer through
// the report engine program to a PDF file. The engine's report components call back into
// this program while it waits in Print. The PDF is read back with poppler's tools; the
// preview of the same layout in this process shows the same first page.
#include "app/Quantview/tests/ReportDataTestSupport.h"

#include "app/Quantview/printing/DlgPrint.h"
#include "app/support/RegistryIO.h"
#include "foundation/KivWinGeneric/Registry.h"
#include "platform/com/Apartment.h"
#include "platform/combus/Bus.h"
#include "platform/crt/Format.h"
#include "platform/printkit/PrintKit.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Internals.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resource.h"
#include "reporting/Renderwell/Caches.h"
#include "reporting/Renderwell/EngineLayouts.h"
#include "reporting/Renderwell/RenderwellView.h"
#include "reporting/ReportSupport/ComponentManager.h"
#include "reporting/ReportSupport/ComponentProperties.h"
#include "reporting/ReportSupport/LayoutComponents.h"
#include "reporting/components/AcquisParameters.h"
#include "reporting/components/GraphicComponents.h"
#include "reporting/components/InfoComponents.h"
#include "reporting/designer/LayoutsmithView.h"
#include "reporting/designer/LayoutsmithViewport.h"
#include "tests/support/SessionBus.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTimer>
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

// The designer's window on a new layout, in this process, its components from the
// registered report components: a layout drawn as a person draws it, with the tools and
// the mouse (the command, then press, drag and release on the canvas).
class CDesignFrame : public platform::ui::CFrameWnd {
    DECLARE_DYNCREATE(CDesignFrame)
};
IMPLEMENT_DYNCREATE(CDesignFrame, platform::ui::CFrameWnd)

class Designer {
public:
    static constexpr platform::ui::UINT kTemplate = 3129;
    Designer() {
        platform::ui::LoadResourceScript(R"(
STRINGTABLE
3129 "\nReport\nReport\nReport Files(*.layout)\n.layout\nVexa.Layoutsmith.Document\nReport Document"
END
)");
        manager.LoadComponentDLLs();
        manager.AssignCommandIds();
        SetDesignerComponentManager(&manager);
        layouts = std::make_unique<platform::ui::CMultiDocTemplate>(
            kTemplate, RUNTIME_CLASS(CLayoutsmithDoc), RUNTIME_CLASS(CDesignFrame),
            RUNTIME_CLASS(CLayoutsmithView));
        doc = dynamic_cast<CLayoutsmithDoc*>(layouts->OpenDocumentFile(nullptr));
        if (doc && !doc->GetViews().empty())
            if (auto* frame = doc->GetViews().front()->GetParentFrame()) {
                frame->MoveWindow(0, 0, 1100, 1300);
                frame->ShowWindow(platform::ui::SW_SHOW);
            }
        platform::ui::PumpMessages();
        // The grid catches, as a person sets it to place components exactly.
        if (doc)
            Canvas()->SetGridCatch(true);
    }
    ~Designer() {
        if (doc) {
            doc->SetModifiedFlag(FALSE);
            doc->GetModel().SetModified(false);
            doc->OnCloseDocument();
        }
        platform::ui::PumpMessages();
        SetDesignerComponentManager(nullptr);
    }
    CODViewport* Canvas() const { return doc->GetFirstViewport(); }
    CODController* Controller() const { return Canvas()->GetController(); }
    // A command as the bars and menus send it: through the view to the canvas.
    void Command(platform::ui::UINT id) {
        doc->GetViews().front()->OnCmdMsg(id, platform::ui::CN_COMMAND, nullptr, nullptr);
    }
    // The server command that inserts a component class.
    platform::ui::UINT CommandFor(const std::string& coclass) {
        for (platform::ui::UINT id = 2000; id < 2100; ++id) {
            plugface::tagRCICOMPOTYPE type{};
            std::string progId, name;
            com::IUnknown* raw = nullptr;
            if (!manager.GetComponentInfo(id, type, progId, name, raw))
                continue;
            if (raw)
                raw->Release();
            if (progId == kPrefix + coclass + ".1")
                return id;
        }
        ADD_FAILURE() << "no command inserts " << coclass;
        return 0;
    }
    void Mouse(platform::ui::UINT message, ODPoint at, platform::ui::UINT flags) {
        const gdi::CPoint p = Canvas()->ModelToDevice(at);
        Canvas()->SendMessage(message, flags, platform::ui::MAKELPARAM(p.x, p.y));
    }
    // Press at one corner, drag to the other, release: the component gets the rectangle.
    CODComponent* Drag(platform::ui::UINT command, const ODRect& r) {
        const size_t before = doc->GetModel().GetChildCount();
        Command(command);
        Mouse(platform::ui::WM_LBUTTONDOWN, {r.left, r.top}, platform::ui::MK_LBUTTON);
        Mouse(platform::ui::WM_MOUSEMOVE, {(r.left + r.right) / 2, (r.top + r.bottom) / 2},
              platform::ui::MK_LBUTTON);
        Mouse(platform::ui::WM_MOUSEMOVE, {r.right, r.bottom}, platform::ui::MK_LBUTTON);
        Mouse(platform::ui::WM_LBUTTONUP, {r.right, r.bottom}, 0);
        EXPECT_EQ(doc->GetModel().GetChildCount(), before + 1) << "command " << command;
        return doc->GetModel().GetChildCount() > before
                   ? doc->GetModel().GetChild(doc->GetModel().GetChildCount() - 1)
                   : nullptr;
    }
    CODComponent* Drag(const std::string& coclass, const ODRect& r) {
        return Drag(CommandFor(coclass), r);
    }
    // The text tool's text, given its words in place: double click, type, Enter.
    void Title(const ODRect& r, const std::string& words) {
        Drag(ODCmd::Text, r);
        Mouse(platform::ui::WM_LBUTTONDBLCLK, {(r.left + r.right) / 2, (r.top + r.bottom) / 2},
              platform::ui::MK_LBUTTON);
        platform::ui::CEdit* editor = Controller()->GetTextEditor();
        ASSERT_NE(editor, nullptr) << "no editing on a double click";
        editor->SetWindowText(words.c_str());
        platform::ui::MSG enter{editor->m_hWnd, platform::ui::WM_KEYDOWN, platform::ui::VK_RETURN,
                                0};
        EXPECT_TRUE(editor->PreTranslateMessage(&enter));
    }
    // The items a person ticks in the property sheet's item pages.
    static void Choose(CODComponent* c, rs::CODSelectionProperty::Texts chosen) {
        auto* selection = c->GetPropertyAs<rs::CODSelectionProperty>(ODProp::ChosenItems);
        ASSERT_NE(selection, nullptr);
        rs::CODSelectionProperty::Value v;
        selection->GetValue(v);
        v.chosen = std::move(chosen);
        selection->SetValue(v);
    }
    bool Save(const std::string& path) { return doc->DoSave(path.c_str()) != FALSE; }

    rs::CComponentManager manager;
    std::unique_ptr<platform::ui::CMultiDocTemplate> layouts;
    CLayoutsmithDoc* doc = nullptr;
};

// The standard layout of one page, as drawn in the designer: a title, the spectrum, the
// file information, the mass list and the page number in the footer.
void DrawStandardLayout(Designer& d) {
    d.Title({100, 0, 2000, 100}, "Peak Report");
    d.Drag("SpectrumComponent", kSpectrumRect);
    CODComponent* info = d.Drag("AnalysisInfo", {100, 1150, 1500, 1250});
    Designer::Choose(info, {{{"Name", "CountOfSpectra"},
                             {"Analysis Name", "Count of Spectra"},
                             {"File Info", "File Info"}}});
    d.Drag("MSPeakListTable", {100, 1300, 2000, 1400});
    d.Drag(CLayoutsmithController::kPageFooter, {0, 2600, 2100, 2750});
    d.Drag(CLayoutsmithController::kPageNumber, {850, 2650, 1250, 2700});
}

} // namespace

TEST_F(PrintRoad, ALayoutDrawnInTheDesignerPrintsTheSampleToPdf) {
    Designer d;
    ASSERT_NE(d.doc, nullptr);
    DrawStandardLayout(d);
    // Every kind a person placed covers the rectangle dragged, so it is hit anywhere inside.
    CODComponent* spectrum = d.doc->GetModel().GetChild(1);
    EXPECT_EQ(spectrum->GetBounds(), kSpectrumRect);
    EXPECT_EQ(d.Canvas()->HitTest(d.Canvas()->ModelToDevice({1500, 900})), spectrum);
    const std::string drawn = host.dir / "Drawn report.layout";
    ASSERT_TRUE(d.Save(drawn));
    if (const char* keep = std::getenv("KORVANE_STANDARD_LAYOUT_OUT")) {
        ASSERT_TRUE(platform::fs::CopyFile(drawn, keep, false));
    }

    const std::string pdf = host.dir / "Sample report.pdf";
    host.frame->PrintOut(true, drawn, PdfDevMode(), PdfNames(), -1, -1, gdi::DMORIENT_PORTRAIT);
    ASSERT_TRUE(platform::fs::Exists(pdf)) << "the engine wrote no PDF";
    const std::string text = Tool("pdftotext -layout " + Quoted(pdf) + " -");
    EXPECT_EQ(Footers(text), std::vector<std::string>{"1 of 1"}) << text;
    EXPECT_NE(text.find("Peak Report"), std::string::npos) << text;
    EXPECT_NE(text.find("Tryptic digest"), std::string::npos) << "the file information";
    // Every peak of the list as a row of its own: its mass at the start of a line.
    for (const auto& peak : sample.peaks) {
        const std::string mass = platform::crt::Format("%.1f", peak.monoisotopicMass);
        EXPECT_TRUE(std::regex_search(
            text,
            std::regex("(^|\n)\\s*" + std::regex_replace(mass, std::regex("\\."), "\\.") + "\\s")))
            << "mass " << mass << " is not a row of its own\n"
            << text;
    }
    // Ink inside the spectrum's box: the peaks stand there.
    const std::string png = host.dir / "drawn1";
    Tool("pdftoppm -r 100 -f 1 -l 1 -singlefile -png " + Quoted(pdf) + " " + Quoted(png));
    QImage page(QString::fromStdString(png + ".png"));
    ASSERT_FALSE(page.isNull());
    if (const char* keep = std::getenv("KORVANE_SCREENSHOT_DIR")) {
        platform::fs::CreateDirectories(keep);
        page.save(QString::fromStdString(std::string(keep) + "/drawn-layout-page1.png"));
    }
    // The spectrum a person drops shows the whole mass range: its strong peaks stand as
    // separate tall strokes over a low baseline.
    const SpectrumInk ink = SpectrumInk::Find(page, SpectrumArea(page));
    ASSERT_GT(ink.right - ink.left, page.width() / 2) << "no spectrum drawn in its box";
    const int tall = (ink.axis - ink.top) / 5;
    size_t strokes = 0;
    for (size_t x = 0; x < ink.height.size(); ++x)
        if (ink.height[x] > tall && (x == 0 || ink.height[x - 1] <= tall))
            ++strokes;
    EXPECT_GE(strokes, StrongPeaks(sample).size());
    std::vector<int> sorted = ink.height;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_LT(sorted[sorted.size() / 2], tall / 2);
}

// The designer as a person sees it while drawing the standard layout (kept under xvfb-run).
TEST_F(PrintRoad, ScreenshotsOfTheDesignerWithASelectedSpectrumAndATextBeingEdited) {
    const char* keep = std::getenv("KORVANE_SCREENSHOT_DIR");
    if (!keep)
        GTEST_SKIP() << "pictures are kept only when KORVANE_SCREENSHOT_DIR is set";
    platform::fs::CreateDirectories(keep);
    Designer d;
    ASSERT_NE(d.doc, nullptr);
    DrawStandardLayout(d);
    platform::ui::CFrameWnd* frame = d.doc->GetViews().front()->GetParentFrame();
    auto shoot = [&](const char* name) {
        platform::ui::PumpMessages();
        d.Canvas()->Invalidate();
        platform::ui::PumpMessages();
        EXPECT_TRUE(frame->GetQWidget()->grab().save(
            QString::fromStdString(std::string(keep) + "/" + name)));
    };
    // A click inside the spectrum selects it: its eight handles stand on its frame.
    CODComponent* spectrum = d.doc->GetModel().GetChild(1);
    d.Mouse(platform::ui::WM_LBUTTONDOWN, {1500, 900}, platform::ui::MK_LBUTTON);
    d.Mouse(platform::ui::WM_LBUTTONUP, {1500, 900}, 0);
    ASSERT_EQ(d.Controller()->Selected(), std::vector<CODComponent*>{spectrum});
    shoot("designer-selected-spectrum.png");
    // The title being edited in place.
    d.Mouse(platform::ui::WM_LBUTTONDBLCLK, {1000, 50}, platform::ui::MK_LBUTTON);
    ASSERT_NE(d.Controller()->GetTextEditor(), nullptr);
    d.Controller()->GetTextEditor()->SetWindowText("Peak Report of the tryptic digest");
    shoot("designer-text-edited.png");
    d.Controller()->EndTextEdit(true);
}

TEST_F(PrintRoad, EveryComponentKindDrawnInTheDesignerPrints) {
    // A second analysis, so that the iterators have more than one thing to go over.
    ASSERT_TRUE(host.Open("Second digest", 7));
    Designer d;
    ASSERT_NE(d.doc, nullptr);
    d.Drag("DisplayComponent", {100, 0, 1000, 400});
    d.Drag("SpectrumLegend", {1100, 0, 2000, 400});
    CODComponent* single = d.Drag("AcquisParameterSingle", {100, 450, 1000, 550});
    Designer::Choose(single, {{{"TD"}, {"TD"}, {"acquisition"}}});
    CODComponent* table = d.Drag("AcquisParameterTable", {100, 600, 1500, 650});
    Designer::Choose(table, {{{"TD", "SI"}, {"TD", "SI"}, {"acquisition", "acquisition"}}});
    // An analyses iterator holding the file information and a spectrum iterator, which
    // holds the file information again: the first repeats per analysis, the second per
    // spectrum of each.
    d.Drag("AnalysesIterator", {0, 700, 2100, 1300});
    CODComponent* info = d.Drag("AnalysisInfo", {100, 750, 1500, 850});
    Designer::Choose(info, {{{"Name"}, {"Analysis Name"}, {"File Info"}}});
    d.Drag("SpectrumIterator", {0, 900, 2100, 1250});
    CODComponent* inner = d.Drag("AnalysisInfo", {100, 1000, 1500, 1100});
    Designer::Choose(inner, {{{"Name"}, {"Analysis Name"}, {"File Info"}}});
    for (const auto& c : d.doc->GetModel().Children()) {
        const ODRect b = c->GetBounds();
        EXPECT_GT(b.right - b.left, 0);
        EXPECT_GT(b.bottom - b.top, 0);
    }
    const std::string drawn = host.dir / "Every kind.layout";
    ASSERT_TRUE(d.Save(drawn));

    const std::string pdf = host.dir / "Sample report.pdf";
    host.frame->PrintOut(true, drawn, PdfDevMode(), PdfNames(), -1, -1, gdi::DMORIENT_PORTRAIT);
    ASSERT_TRUE(platform::fs::Exists(pdf)) << "the engine wrote no PDF";
    const std::string text = Tool("pdftotext -layout " + Quoted(pdf) + " -");
    auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    };
    for (const char* name : {"Tryptic digest", "Second digest"}) {
        const auto spectra = host.EnabledSpectra(
            host.doc->GetAnalysisByFileName(platform::fs::ToSystem(host.dir / name + "/1/fid")));
        ASSERT_FALSE(spectra.empty());
        EXPECT_EQ(count(name), 1 + spectra.size())
            << name << ": once for the analysis, then once per spectrum\n"
            << text;
    }
    EXPECT_NE(text.find("SI"), std::string::npos) << "the parameter table";
}

TEST_F(PrintRoad, ThePrintDialogPrintsTheStandardLayoutToAPdfFileThePersonNames) {
    // The layouts folder with the standard layout, as the first start lays it out.
    const std::string layouts = host.dir / "layouts";
    ASSERT_TRUE(platform::fs::CreateDirectories(layouts));
    ASSERT_TRUE(platform::fs::CopyFile(STANDARD_LAYOUT, layouts + "/Standard.layout", false));
    VEXA::KIV::WINGENERIC::CRegistryHelper::SetStringValue(
        VEXA::KIV::WINGENERIC::CRegistryHelper::eLocalMachine,
        VEXA::PEAKORA::SUBKEY_HKLMPKLOCATIONS, VEXA::PEAKORA::ENTRY_PKREPORTLAYOUTSLOCATION,
        platform::fs::ToSystem(layouts));
    const std::string pdf = host.dir / "my report.pdf";

    // File Print as a person uses it: the dialog comes up, "PDF" and the layout are
    // chosen, OK; the file dialog that follows gets the name typed.
    namespace ui = platform::ui;
    bool seen = false;
    std::string proposed;
    std::function<void()> drive = [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = dynamic_cast<VEXA::PEAKORA::CDlgPrint*>(ui::detail::WindowOfWidget(w));
            if (!dialog || !w->isVisible())
                continue;
            seen = true;
            auto* printers = ui::GetDlgItemAs<ui::CComboBox>(dialog, ui::CPrintDialog::IDC_PRINTER);
            printers->SetCurSel(printers->FindStringExact(-1, ui::kPdfPrinterName));
            auto* list =
                ui::GetDlgItemAs<ui::CComboBox>(dialog, VEXA::PEAKORA::CDlgPrint::IDC_LAYOUT);
            list->SetCurSel(list->FindStringExact(-1, "Standard"));
            dialog->SendMessage(ui::WM_COMMAND,
                                VEXA::PEAKORA::CDlgPrint::IDC_LAYOUT | (ui::CBN_SELCHANGE << 16),
                                0);
            if (const char* keep = std::getenv("KORVANE_SCREENSHOT_DIR")) {
                platform::fs::CreateDirectories(keep);
                ui::PumpMessages();
                w->grab().save(QString::fromStdString(std::string(keep) + "/print-dialog-pdf.png"));
            }
            ui::Headless::PushDialogAnswer(ui::IDOK, pdf);
            dialog->SendMessage(ui::WM_COMMAND, ui::IDOK, 0);
            const auto dialogs = ui::Headless::ShownDialogs();
            if (!dialogs.empty())
                proposed = dialogs.back().initial;
            return;
        }
        QTimer::singleShot(10, qApp, drive); // the dialog is not up yet
    };
    QTimer::singleShot(0, qApp, drive);
    ui::Headless::Clear();
    host.frame->SendMessage(ui::WM_COMMAND, 57607, 0);
    ASSERT_TRUE(seen) << "no print dialog";
    EXPECT_NE(proposed.find("Standard.pdf"), std::string::npos)
        << "the file proposed is named after the layout: " << proposed;
    ASSERT_TRUE(platform::fs::Exists(pdf))
        << (ui::Headless::Shown().empty() ? std::string("no PDF and no message")
                                          : ui::Headless::Shown().back().text);
    const std::string text = Tool("pdftotext -layout " + Quoted(pdf) + " -");
    EXPECT_EQ(Footers(text), std::vector<std::string>{"1 of 1"}) << text;
    EXPECT_NE(text.find("Tryptic digest"), std::string::npos) << text;
    EXPECT_NE(text.find("m/z"), std::string::npos) << text;
    EXPECT_EQ(text.find("m/z [a.u.]"), std::string::npos) << "the mass axis has no unit: " << text;
    for (const auto& peak : sample.peaks)
        EXPECT_NE(text.find(platform::crt::Format("%.1f", peak.monoisotopicMass)),
                  std::string::npos)
            << peak.monoisotopicMass;
    const std::string png = host.dir / "standard1";
    Tool("pdftoppm -r 80 -f 1 -l 1 -singlefile -png " + Quoted(pdf) + " " + Quoted(png));
    if (const char* keep = std::getenv("KORVANE_SCREENSHOT_DIR")) {
        platform::fs::CopyFile(png + ".png", std::string(keep) + "/standard-layout-page1.png",
                               false);
        platform::fs::CopyFile(pdf, std::string(keep) + "/standard-layout.pdf", false);
    }

    // Without a layout the dialog says so and prints nothing.
    platform::fs::RemoveFile(layouts + "/Standard.layout");
    seen = false;
    std::function<void()> refuse = [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = dynamic_cast<VEXA::PEAKORA::CDlgPrint*>(ui::detail::WindowOfWidget(w));
            if (!dialog || !w->isVisible())
                continue;
            seen = true;
            ui::Headless::Clear();
            dialog->SendMessage(ui::WM_COMMAND, ui::IDOK, 0);
            EXPECT_TRUE(w->isVisible()) << "the dialog stays for a choice";
            ASSERT_EQ(ui::Headless::Shown().size(), 1u);
            EXPECT_NE(ui::Headless::Shown().back().text.find("No report layout is chosen"),
                      std::string::npos);
            dialog->SendMessage(ui::WM_COMMAND, ui::IDCANCEL, 0);
            return;
        }
        QTimer::singleShot(10, qApp, refuse);
    };
    QTimer::singleShot(0, qApp, refuse);
    host.frame->SendMessage(ui::WM_COMMAND, 57609, 0);
    EXPECT_TRUE(seen);
}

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

    // The page in the preview: the white area on the desk, below the kit's toolbar.
    int left = shot.width(), right = -1, top = shot.height(), bottom = -1;
    for (int y = 40; y < shot.height(); ++y)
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
