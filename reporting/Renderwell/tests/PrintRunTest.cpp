// One print or preview run of the engine's view: the client's printer on the kit (setup
// file, orientation, paper, resolution), the render driver's bracket around the client's
// server, and what a failing or a nested run leaves behind.
#include "reporting/Renderwell/Caches.h"
#include "reporting/Renderwell/EngineLayouts.h"
#include "reporting/Renderwell/MessagePolicy.h"
#include "reporting/Renderwell/Renderers.h"
#include "reporting/Renderwell/RenderwellView.h"
#include "reporting/Renderwell/ReportException.h"

#include "foundation/KivWinGeneric/Registry.h"
#include "platform/com/ComError.h"
#include "platform/fs/FileSystem.h"
#include "platform/gdi/PrinterSetup.h"
#include "platform/printkit/Internal.h"
#include "reporting/ReportSupport/ComponentProperties.h"
#include "reporting/ReportSupport/LayoutComponents.h"
#include "reporting/ReportSupport/tests/ReportTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <sstream>

using namespace VEXA::RENDERWELL;
using namespace VEXA::REPORT;
using namespace platform::diagram;
using namespace platform::printkit;
using namespace platform::gdi;
using platform::com::ComPtr;
using platform::com::HRESULT;
using platform::com::Variant;
using platform::com::VARIANT;
namespace kit = platform::printkit::detail;
using VEXA::KIV::WINGENERIC::CRegistry;

namespace {

// Encodes the structures and parses them straight back, so the raw bytes and the parsed members of
// the result agree. Without names the devNames block stays empty, which the tests use for a client
// that names no printer. The checks are EXPECT because ASSERT cannot be used in a function that
// returns a value.
PrinterBlocks Blocks(const DEVMODE& mode, const DEVNAMES* names = nullptr) {
    PrinterBlocks b;
    b.devMode = EncodeDevMode(mode);
    EXPECT_TRUE(ParseDevMode(b.devMode.data(), b.devMode.size(), b.mode));
    if (names) {
        b.devNames = EncodeDevNames(*names);
        EXPECT_TRUE(ParseDevNames(b.devNames.data(), b.devNames.size(), b.names));
    }
    return b;
}

DEVMODE PdfMode() {
    DEVMODE mode;
    mode.dmDeviceName = "PDF";
    return mode;
}

// Lets a unique_ptr close the kit document on every way out of a test, including the early return
// of a failed ASSERT.
struct DocCloser {
    void operator()(VpeDocument* d) const { VpeCloseDoc(d); }
};
using Doc = std::unique_ptr<VpeDocument, DocCloser>;

// getline yields no extra empty line after a final newline, so back() of the result is the last
// call logged. An empty text gives an empty vector, on which back() must not be called.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// rfind with position 0 can match at the start of the line alone, so this is a prefix test.
// Without a match the result is lines.size(), which is no valid index: check it before using it.
size_t IndexOf(const std::vector<std::string>& lines, const std::string& start) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].rfind(start, 0) == 0)
            return i;
    return lines.size();
}

size_t Count(const std::vector<std::string>& lines, const std::string& start) {
    size_t n = 0;
    for (const auto& l : lines)
        n += l.rfind(start, 0) == 0;
    return n;
}

} // namespace

// ---------------------------------------------------------------- the printer on the kit

TEST(PrinterSetup, SetupFileOfTheBlocksIsTakenByTheKitAndRemoved) {
    suite::test::TempDir tmp;
    // The setup file is written to the temporary directory, so pointing TMPDIR at an empty one of
    // the test's own lets the search below find whatever is left behind.
    suite::test::ScopedEnv tmpdir("TMPDIR", tmp.path());
    // An output name of 54 characters gives a names block of 68 bytes.
    const DEVNAMES names{"", "PDF", "/reports/" + std::string(45, 'r'), 0};
    const PrinterBlocks printer = Blocks(PdfMode(), &names);
    // Four 16-bit offsets take 8 bytes, then come the three strings with their end zeros: 1 for
    // the empty driver, 4 for "PDF" and 55 for the output name, 68 in all.
    ASSERT_EQ(printer.devNames.size(), 68u);
    ASSERT_EQ(printer.devMode.size(), 156u);

    const std::string file = PrinterSetupFileBytes(printer);
    // The two blocks make 68 + 156 = 224 of these bytes, so 28 remain for what the file puts
    // around them. A change in either block's size moves this number.
    ASSERT_EQ(file.size(), 252u);
    EXPECT_EQ(file.substr(0, 8), std::string("\xFF\xFF\xFF\xFF\x42\x30\x67\x38", 8));

    Doc doc(VpeOpenDoc(nullptr, "Report", 16));
    CRenderwellView::SetupPrinter(doc.get(), printer);
    EXPECT_EQ(doc->devNames, printer.devNames) << "the kit read the setup file";
    EXPECT_EQ(doc->devMode, printer.devMode);
    std::vector<platform::fs::DirEntry> left;
    EXPECT_FALSE(platform::fs::FindFiles(tmp.path() + "/*", left)) << "the setup file is removed";
    EXPECT_TRUE(left.empty());
}

// Each case sets one combination of field mask, paper code and own size, then checks both the page
// of the document and the paper asked of the printer. A code counts only when DM_PAPERSIZE is
// marked, and the mode's own size only when length and width are both marked.
TEST(PrinterSetup, PaperFromTheTableTheModesOwnSizeOrTheDefaultFormat) {
    struct Case {
        uint32_t fields;
        // Length comes before width here, but the page columns run width, then height. So 2500,
        // 1800 in a row becomes a page 1800 wide and 2500 high. Units are tenths of a millimetre,
        // A4 being 2100 by 2970.
        int16_t code, length, width;
        int32_t pageWidth, pageHeight;
        int devFormat; // 0: the size went to the printer
    };
    constexpr uint32_t kSize = DM_PAPERSIZE, kBoth = DM_PAPERLENGTH | DM_PAPERWIDTH;
    // In the last row -5 read as an unsigned 16-bit value is 65531, far past the table's end, so
    // it takes the default format instead of indexing before the first row.
    const Case cases[] = {
        {kSize, 9, 0, 0, 2100, 2970, -1},                // A4: the kit's default format
        {kSize, 1, 0, 0, 2159, 2794, -2},                // Letter
        {kSize, 12, 0, 0, 2500, 3540, -15},              // B4: the code plus 3, negated
        {kSize, 30, 0, 0, 2290, 3240, -30},              // envelope C4: the code negated
        {kSize, 55, 0, 0, 2100, 2970, 0},                // A4 transverse: a size
        {kSize, 75, 0, 0, 2794, 2159, 0},                // Letter rotated, as defined
        {kSize, 117, 0, 0, 3240, 2290, 0},               // PRC envelope 9 rotated
        {kSize, 72, 0, 0, 2100, 2970, -1},               // a Japanese envelope
        {kSize | kBoth, 120, 2500, 1800, 1800, 2500, 0}, // beyond the table: the mode's size
        {kSize, 120, 2500, 1800, 2100, 2970, -1},        // beyond the table, no size
        {kBoth, 9, 2000, 1000, 1000, 2000, 0},           // no paper code marked
        {DM_PAPERLENGTH, 9, 2000, 1000, 2100, 2970, -1}, // only one dimension
        {kSize, -5, 0, 0, 2100, 2970, -1},               // read unsigned: beyond the table
    };
    for (const Case& c : cases) {
        DEVMODE mode;
        mode.dmFields = c.fields;
        mode.dmPaperSize = c.code;
        mode.dmPaperLength = c.length;
        mode.dmPaperWidth = c.width;
        Doc doc(VpeOpenDoc(nullptr, "Report", 16));
        VpeSetPageFormat(doc.get(), -12); // A3 before: every case changes the page
        VpeSetDevPaperFormat(doc.get(), -12);
        CRenderwellView::SetupPrinter(doc.get(), Blocks(mode));
        const std::string label = "code " + std::to_string(c.code);
        EXPECT_EQ(VpeGetPageWidth(doc.get()), c.pageWidth) << label;
        EXPECT_EQ(VpeGetPageHeight(doc.get()), c.pageHeight) << label;
        EXPECT_EQ(doc->devFormat, c.devFormat) << label;
        // With a format the kit knows the paper's size by itself, so the device size is compared
        // only when devFormat is 0, where it must equal the page.
        if (c.devFormat == 0) {
            EXPECT_EQ(doc->devWidth, c.pageWidth) << label;
            EXPECT_EQ(doc->devHeight, c.pageHeight) << label;
        }
    }
}

// A row holds either a kit format, which the kit must be able to resolve to a size, or format 0
// with a width and height above zero. A row with neither would leave SetupPrinter without a usable
// page.
TEST(PrinterSetup, EveryRowOfThePaperTableIsAFormatOfTheKitOrASize) {
    for (unsigned code = 0; code < kPaperTableRows; ++code) {
        const PaperRow row = PaperTableRow(code);
        int w = 0, h = 0;
        if (row.format != 0)
            EXPECT_TRUE(VpePageFormatSize(row.format, w, h)) << code;
        else
            EXPECT_TRUE(row.width > 0 && row.height > 0) << code;
    }
    EXPECT_EQ(PaperTableRow(42).width, 2500);
    EXPECT_EQ(PaperTableRow(42).height, 3530);
    EXPECT_EQ(PaperTableRow(70).width, 1050);
    EXPECT_EQ(PaperTableRow(70).height, 1480);
    // 9.27 in times 254 is 2354.58 tenths of a millimetre. Rounding would give 2355, so this row
    // pins the truncation.
    EXPECT_EQ(PaperTableRow(53).width, 2354); // 9.27 in, truncated
    EXPECT_EQ(PaperTableRow(53).height, 3223);
}

TEST(PrinterSetup, OrientationOnlyWhenTheFieldMaskMarksIt) {
    // Both passes carry DMORIENT_LANDSCAPE in the mode and differ in the mask bit alone. Marked,
    // the A4 page turns and is 2970 wide; unmarked, the value is ignored and the width stays 2100.
    for (const bool marked : {true, false}) {
        DEVMODE mode;
        mode.dmFields = DM_PAPERSIZE | (marked ? DM_ORIENTATION : 0);
        mode.dmOrientation = DMORIENT_LANDSCAPE;
        Doc doc(VpeOpenDoc(nullptr, "Report", 16));
        CRenderwellView::SetupPrinter(doc.get(), Blocks(mode));
        EXPECT_EQ(VpeGetPageOrientation(doc.get()), marked ? VPE_LANDSCAPE : VPE_PORTRAIT);
        EXPECT_EQ(VpeGetPageWidth(doc.get()), marked ? 2970 : 2100);
    }
}

// Each axis is worked out by itself as pixels times 25.4 over millimetres, cut to a whole number:
// 2480 * 25.4 / 210 = 299.96 gives 299, and 3508 * 25.4 / 297 = 300.01 gives 300. An axis with no
// millimetres takes the quality code's default, 300 for -1 and -2, 600 for -3 and -4, without
// touching the other axis.
TEST(PrinterSetup, ResolutionFromTheDeviceCapsOrTheQualityCode) {
    struct Case {
        int horzRes, horzMm, vertRes, vertMm, quality, x, y;
    };
    const Case cases[] = {
        {2480, 210, 3508, 297, -1, 299, 300}, // truncated
        {4960, 0, 7016, 297, -1, 300, 600},   // no width in millimetres: the default
        {4960, 210, 7016, 0, -3, 599, 600},   {0, 0, 0, 0, -4, 600, 600},
        {0, 0, 0, 0, -2, 300, 300},
    };
    for (const Case& c : cases) {
        const ResolutionFallback r =
            ResolutionFromCaps(c.horzRes, c.horzMm, c.vertRes, c.vertMm, c.quality);
        EXPECT_EQ(r.horizontal, c.x) << c.horzRes << " " << c.horzMm;
        EXPECT_EQ(r.vertical, c.y) << c.vertRes << " " << c.vertMm;
    }
}

TEST(PrinterSetup, QualityCodesSetTheFallbackAndTheModeGoesToThePrinter) {
    suite::test::TempDir tmp;
    suite::test::ScopedEnv tmpdir("TMPDIR", tmp.path());
    const DEVNAMES missing{"", "No printer of this name", "", 0};
    const DEVNAMES pdf{"", "PDF", tmp.path() + "/never.pdf", 0};
    struct Case {
        const DEVNAMES* names;
        int16_t quality;
        int low, high; // the fall-back expected, both ways
    };
    // The fallback is shared state that outlives a document, so it carries over from case to case.
    // Starting at 1, a value no case expects, makes sure the first case really writes it.
    PrinterResolutionFallback() = {1, 1};
    // In the PDF case quality -2 alone would give 300, so a result near 600 shows that the
    // device's own measures were used. The range leaves room for truncation.
    const Case cases[] = {
        {&missing, -4, 600, 600},                            // no printer context
        {&missing, -1, 300, 300}, {&missing, 150, 300, 300}, // a resolution leaves the fall-back
        {nullptr, -3, 600, 600},                             // no names at all: no context
        {&pdf, -2, 590, 610},                                // the context's own resolution
    };
    for (const Case& c : cases) {
        DEVMODE mode = PdfMode();
        mode.dmPrintQuality = c.quality;
        mode.dmYResolution = 123;
        Doc doc(VpeOpenDoc(nullptr, "Report", 16));
        CRenderwellView::SetupPrinter(doc.get(), Blocks(mode, c.names));
        EXPECT_GE(PrinterResolutionFallback().horizontal, c.low) << c.quality;
        EXPECT_LE(PrinterResolutionFallback().horizontal, c.high) << c.quality;
        EXPECT_GE(PrinterResolutionFallback().vertical, c.low) << c.quality;
        EXPECT_LE(PrinterResolutionFallback().vertical, c.high) << c.quality;
        // Whatever happened to the fallback, the mode's own quality and vertical resolution must
        // arrive at the printer unchanged, negative codes included.
        EXPECT_EQ(VpeGetDevPrintQuality(doc.get()), c.quality);
        EXPECT_EQ(VpeGetDevYResolution(doc.get()), 123);
    }
    EXPECT_FALSE(platform::fs::Exists(tmp.path() + "/never.pdf")) << "the context only measures";
}

// ---------------------------------------------------------------- the render driver

namespace {

// A graphic component object of the test's own: each picture request runs the hook.
class HookedGraphic final : public platform::com::ComObject<plugface::IGraphicComponent> {
public:
    std::function<void()> hook;
    HRESULT GCGetGraphic(int32_t, int32_t, plugface::IPicture** picture) override {
        *picture = nullptr;
        if (hook)
            hook();
        return platform::com::E_FAIL;
    }
};

// The engine program as the automation objects see it, rendering through the view.
class Host final : public IRenderwellHost {
public:
    explicit Host(const CComponentManager& manager)
        : m_manager(manager), m_layouts(
                                  manager, [](const std::string&) {}, [](const std::string&) {}) {}
    COpenLayouts& Layouts() override { return m_layouts; }
    int MessageBox(const std::string&, uint32_t) override { return 1; }
    void Log(uint32_t code, int32_t, const std::string& first, const std::string& second) override {
        // Entries are "code first second", joined by single spaces. The nesting test builds the
        // same form to find its refusal.
        logged.push_back(std::to_string(code) + " " + first + " " + second);
    }
    void PrintReport(CRenderwellDoc& doc, const VARIANT& appData, const PrinterBlocks& printer,
                     int16_t from, int16_t to) override {
        CRenderwellView view(nullptr, doc, m_manager);
        view.PrintReport(appData, printer, from, to);
    }
    void PreviewReport(CRenderwellDoc& doc, const VARIANT& appData,
                       const PrinterBlocks& printer) override {
        CRenderwellView view(nullptr, doc, m_manager);
        // The preview window's end, without a frame to tell.
        VpeHandle shown = view.PreviewReport(appData, printer);
        PurgeDocument(shown);
        VpeCloseDoc(shown);
    }
    std::vector<std::string> logged;

private:
    const CComponentManager& m_manager;
    COpenLayouts m_layouts;
};

// Gives each test a loaded component manager, an empty A4 layout and a PDF printer writing to
// pdf_. Tests add components with Server, connect them with Bind, and then print; whether pdf_
// exists afterwards tells whether a page came out.
class PrintRunTest : public ReportTestRegistry {
protected:
    void SetUp() override {
        ReportTestRegistry::SetUp();
        CRegistry key;
        ASSERT_TRUE(key.Connect(platform::registry::HKEY_LOCAL_MACHINE));
        ASSERT_TRUE(key.Create(kComponentDLLsKey));
        // The registration has to be in the registry before LoadComponentDLLs runs, because the
        // manager is filled from there once, here in the setup.
        ASSERT_TRUE(key.SetStringValue("ReportTest.Nine", "Peakora"));
        manager_.LoadComponentDLLs();
        report_test::ResetShapes();
        document_ = std::make_shared<CRenderwellDoc>();
        document_->m_path = dir_ / "peaks.layout";
        document_->m_applicationName = "Peakora";
        document_->m_model.SetExtent(2100, 2970);
        pdf_ = dir_ / "report.pdf";
        const DEVNAMES names{"", "PDF", pdf_, 0};
        printer_ = Blocks(PdfMode(), &names);
    }
    void TearDown() override {
        // The host is a local of the test that registered it and is already gone here, so its
        // pointer is withdrawn before the rest is taken down.
        SetRenderwellHost(nullptr);
        report_test::ResetShapes();
        ReportTestRegistry::TearDown();
    }

    // Adds a component that has a program id but no object yet; Bind supplies that later. The tree
    // shares ownership, so the returned raw pointer holds only while the component stays in the
    // layout.
    template <class Kind>
    Kind* Server(uint32_t symbol, const char* progId, ODRect r, CODComponent* parent = nullptr) {
        auto c = MakeOD<Kind>();
        EXPECT_TRUE(c->Create(symbol, progId, nullptr));
        c->SetBounds(r);
        Kind* raw = c.get();
        (parent ? parent : static_cast<CODComponent*>(&document_->m_model))->AppendChild(c);
        return raw;
    }
    void Bind() {
        // A failed ASSERT returns from Bind alone: the failure is reported, but the calling test
        // goes on.
        ASSERT_TRUE(document_->m_model.BindComponents(manager_, [](const std::string&) {}));
    }

    CComponentManager manager_;
    std::shared_ptr<CRenderwellDoc> document_;
    std::string pdf_;
    PrinterBlocks printer_;
};

} // namespace

TEST_F(PrintRunTest, SettingsGoOutFirstThenTheServerOfTheFirstComponentBracketsTheRun) {
    auto tableRef = MakeOD<CTableComponent>();
    ASSERT_TRUE(tableRef->Create(kTableSymbol, "ReportTest.Table", nullptr));
    tableRef->SetBounds({100, 100, 1500, 400});
    CTableComponent* table = tableRef.get();
    document_->m_model.AppendChild(MakeGroup({tableRef}));
    Server<CSingleComponent>(kSingleSymbol, "ReportTest.Single", {100, 600, 1500, 700});
    Server<CGraphicComponent>(kGraphicSymbol, "ReportTest.Graphic", {100, 800, 900, 1300});
    Bind();
    table->GetPropertyAs<CODTableHeaderProperty>(ODProp::ShownColumns)->m_shown = {12, 11};
    // Drops what binding has written to the server log, so that the log read after the run holds
    // the run's calls and nothing earlier.
    report_test::TakeServerLog();

    const std::time_t before = std::time(nullptr);
    CRenderwellView view(nullptr, *document_, manager_);
    // The application data 7 comes back as "i4:7" in the InitPrinting line.
    view.PrintReport(Variant(int32_t{7}), printer_, 3, 4);
    EXPECT_EQ(view.m_vpeDocument, nullptr) << "a printed document is closed";
    // The stamp counts whole seconds, so a quick run may begin and end on the same value; hence
    // the inclusive comparisons on both sides.
    EXPECT_GE(PrintTimeStamp(), before);
    EXPECT_LE(PrintTimeStamp(), std::time(nullptr));
    EXPECT_TRUE(platform::fs::Exists(pdf_)) << "every page printed whatever the range";

    const auto log = Lines(report_test::TakeServerLog());
    // The group's table first (depth first), then the single: settings before the run.
    const size_t columns = IndexOf(log, "TPSetColumnHeader i4[12,11]");
    const size_t init = IndexOf(log, "InitPrinting");
    // IndexOf gives log.size() for no match, and log[init] is read below, so the test must stop
    // here. With init known to be valid, the two "less than" checks also prove that the settings
    // lines were found.
    ASSERT_LT(init, log.size());
    EXPECT_LT(columns, init);
    EXPECT_LT(IndexOf(log, "SPSetNameValue"), init);
    EXPECT_EQ(Count(log, "InitPrinting"), 1u) << "one server, one bracket";
    EXPECT_EQ(log[init], "InitPrinting i4:7 bytes:" + std::to_string(printer_.devNames.size()) +
                             " bytes:" + std::to_string(printer_.devMode.size()))
        << "application data, DEVNAMES, DEVMODE in that order";
    EXPECT_EQ(Count(log, "FinishPrinting"), 1u);
    EXPECT_EQ(log.back(), "FinishPrinting");
}

TEST_F(PrintRunTest, APrinterWithoutItsModePrintsA4PortraitAndAFailureNamesItsCause) {
    auto text = MakeOD<CODTextComponent>();
    text->text = "Only a text";
    text->SetBounds({100, 100, 1500, 200});
    document_->m_model.AppendChild(text);
    // A plain client's empty DEVMODE with the PDF device's names.
    PrinterBlocks namesOnly = printer_;
    // The raw block and the parsed mode are cleared together, since PrinterBlocks holds the same
    // settings in both forms.
    namesOnly.devMode.clear();
    namesOnly.mode = DEVMODE{};
    {
        CRenderwellView view(nullptr, *document_, manager_);
        view.PrintReport(Variant(), namesOnly, -1, -1);
    }
    ASSERT_TRUE(platform::fs::Exists(pdf_));
    // pdfinfo is an optional tool. Where it is not installed the page size goes unchecked, and the
    // test still proves that the file was written.
    if (std::system("command -v pdfinfo >/dev/null 2>&1") == 0) {
        std::string info;
        if (FILE* p = popen(("pdfinfo '" + pdf_ + "'").c_str(), "r")) {
            char buffer[512];
            // fread returns 0 at the end of the output. The buffer has no end zero, so exactly n
            // bytes are appended.
            for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;)
                info.append(buffer, n);
            pclose(p);
        }
        // A4 in points: 210 / 25.4 * 72 = 595.3 and 297 / 25.4 * 72 = 841.9, rounded to 595 and
        // 842. Landscape would print the two the other way round.
        EXPECT_NE(info.find("595 x 842"), std::string::npos) << "A4 portrait\n" << info;
    }

    // The PDF device without a file, and no printer at all: each failure says why.
    struct Case {
        DEVNAMES names;
        // False passes a null pointer to Blocks and leaves the names block empty. A block encoded
        // from empty strings would still have bytes in it, which is a different input.
        bool withNames;
        const char* cause;
    } cases[] = {{{"", "PDF", "", 0}, true, "The PDF printer was given no file name."},
                 {{}, false, "No printer was set up for the document."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cause);
        CRenderwellView view(nullptr, *document_, manager_);
        // Stays empty if nothing is thrown, so the comparison below also fails for a print that
        // wrongly succeeds.
        std::string said;
        try {
            view.PrintReport(Variant(), Blocks(PdfMode(), c.withNames ? &c.names : nullptr), -1,
                             -1);
        } catch (const VEXA::REPORT::CReportException& e) {
            said = e.m_text;
        }
        EXPECT_EQ(said, std::string("The report could not be printed: ") + c.cause);
    }
}

TEST_F(PrintRunTest, ALayoutWithoutServerComponentsHasNoBracket) {
    auto text = MakeOD<CODTextComponent>();
    text->text = "Only a text";
    text->SetBounds({100, 100, 1500, 200});
    document_->m_model.AppendChild(text);
    CRenderwellView view(nullptr, *document_, manager_);
    view.PrintReport(Variant(), printer_, -1, -1);
    // With no server in the layout there is nobody to bracket, so the log must be wholly empty: no
    // InitPrinting, no FinishPrinting, no settings.
    EXPECT_EQ(report_test::TakeServerLog(), "");
    EXPECT_TRUE(platform::fs::Exists(pdf_));
}

TEST_F(PrintRunTest, AFailingComponentCallStillFinishesPrintingAndClosesTheDocument) {
    auto* graphic =
        Server<CGraphicComponent>(kGraphicSymbol, "ReportTest.Graphic", {100, 100, 900, 600});
    Bind();
    // This has to follow Bind, which would set the object again. The server itself stays
    // reachable, so InitPrinting is still logged before the picture request throws.
    graphic->m_main.Reset(); // the picture request now raises a COM error
    report_test::TakeServerLog();
    const int open = kit::LiveDocuments();
    {
        CRenderwellView view(nullptr, *document_, manager_);
        EXPECT_THROW(view.PrintReport(Variant(), printer_, -1, -1), platform::com::ComError);
        // Checked while the view is still alive, so the closing is the work of PrintReport on its
        // way out and not of the view's destructor.
        EXPECT_EQ(view.m_vpeDocument, nullptr);
        EXPECT_EQ(kit::LiveDocuments(), open) << "the kit document was closed";
    }
    const auto log = Lines(report_test::TakeServerLog());
    // Guards log.back() below, which is undefined on an empty vector.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(Count(log, "InitPrinting"), 1u);
    EXPECT_EQ(log.back(), "FinishPrinting");
    // A run flag left set would make later print, preview and load requests be refused as nested
    // ones.
    EXPECT_FALSE(ReportRunInProgress());

    // The next run is not hindered by the failed one.
    Bind();
    CRenderwellView again(nullptr, *document_, manager_);
    again.PrintReport(Variant(), printer_, -1, -1);
    EXPECT_TRUE(platform::fs::Exists(pdf_));
}

TEST_F(PrintRunTest, NestedRequestsWhileARunWaitsInAComponentAreRefused) {
    Host host(manager_);
    SetRenderwellHost(&host);
    auto object = platform::com::MakeObject<HookedGraphic>();
    auto graphic = MakeOD<CGraphicComponent>();
    // The ready object is handed to Create, so this layout needs no Bind and its picture request
    // lands in the hook.
    ASSERT_TRUE(graphic->Create(kGraphicSymbol, "ReportTest.Graphic", object.Get()));
    graphic->SetBounds({100, 100, 900, 600});
    document_->m_model.AppendChild(graphic);

    auto docObject = CRenderwellDocObject::For(document_);
    auto application = platform::com::MakeObject<CApplication>();
    // The automation call takes the mode before the names, while InitPrinting receives the names
    // first. Swapping the two byte arrays would compile without complaint.
    const Variant mode = Variant::Bytes(printer_.devMode.data(), printer_.devMode.size());
    const Variant names = Variant::Bytes(printer_.devNames.data(), printer_.devNames.size());
    HRESULT nestedPrint = 0, nestedPreview = 0, nestedLoad = 0;
    std::string printText, loadText;
    // A moment long past, which no clock would give during the test, so a nested run that stamped
    // its own time would show.
    const std::time_t stamp = 1000;
    object->hook = [&] {
        PrintTimeStamp() = stamp; // as the waiting run set it
        nestedPrint = docObject->Print(Variant(), mode, names, -1, -1);
        // The nested and the outer call share one document and its last error. The text is copied
        // at once, before the next nested call can replace it, and cleared at the end of the hook
        // so that the refusal is not left over as the outer run's message.
        printText = document_->m_lastError;
        nestedPreview = docObject->Preview(Variant(), mode, names);
        platform::com::IDispatch* loaded = nullptr;
        nestedLoad = application->LoadLayout(document_->m_path, "Peakora", &loaded);
        loadText = application->m_lastError;
        EXPECT_EQ(loaded, nullptr);
        document_->m_lastError.clear();
    };
    const int open = kit::LiveDocuments();
    EXPECT_EQ(docObject->Print(Variant(), mode, names, -1, -1), platform::com::S_OK)
        << document_->m_lastError;
    const std::string refused = RenderwellStrings().Load(144);
    EXPECT_EQ(nestedPrint, platform::com::E_FAIL);
    EXPECT_EQ(printText, refused);
    EXPECT_EQ(nestedPreview, platform::com::E_FAIL);
    EXPECT_EQ(nestedLoad, platform::com::E_FAIL);
    EXPECT_EQ(loadText, refused);
    EXPECT_EQ(PrintTimeStamp(), stamp) << "the nested requests touched nothing of the run";
    EXPECT_EQ(kit::LiveDocuments(), open);
    EXPECT_TRUE(platform::fs::Exists(pdf_));
    EXPECT_EQ(Count(host.logged, std::to_string(kCodePrintFailed) + " Print " + refused), 1u);

    // Outside a run the same requests are served.
    object->hook = {};
    EXPECT_EQ(docObject->Print(Variant(), mode, names, -1, -1), platform::com::S_OK);
    EXPECT_EQ(document_->m_lastError, "");
}

TEST_F(PrintRunTest, PreviewHandsTheDocumentToItsWindowUnderItsTitle) {
    Server<CGraphicComponent>(kGraphicSymbol, "ReportTest.Graphic", {100, 100, 900, 600});
    Bind();
    report_test::TakeServerLog();
    CRenderwellView view(nullptr, *document_, manager_);
    VpeHandle shown = view.PreviewReport(Variant(), printer_);
    ASSERT_NE(shown, nullptr);
    // From here on the test owns the document, which is why it purges and closes it itself at the
    // end.
    EXPECT_EQ(view.m_vpeDocument, nullptr) << "the view forgets it";
    // The title joins the application name and the layout's file name without its directory.
    EXPECT_EQ(shown->title, "Peakora: peaks.layout (Preview)");
    EXPECT_TRUE(shown->paperView);
    ASSERT_NE(VpeGetPreviewWindow(shown), nullptr);
    EXPECT_TRUE(VpeGetPreviewWindow(shown)->IsWindowVisible());
    // The bracket is already closed when PreviewReport returns, although the window is still open:
    // the servers are needed for building the pages, not for showing them.
    EXPECT_EQ(Lines(report_test::TakeServerLog()).back(), "FinishPrinting");
    PurgeDocument(shown);
    VpeCloseDoc(shown);
}

TEST(PrinterSetup, TheTestCommandTakesItsFixedFileAndLeavesNoDocument) {
    // "F:\test.prs" is "/test.prs" here; without that file the kit keeps its printer.
    ASSERT_FALSE(platform::fs::Exists(kTestPrintSetupFile));
    const int open = kit::LiveDocuments();
    CRenderwellView::OnTestPrintSetup(nullptr);
    // An equal count means the command closes whatever document it opens, even when it has no
    // setup file to read.
    EXPECT_EQ(kit::LiveDocuments(), open);
}
