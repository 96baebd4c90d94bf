#include "reporting/Renderwell/RenderwellView.h"

#include "platform/crt/Format.h"
#include "platform/framework/File.h"
#include "platform/fs/FileSystem.h"
#include "platform/gdi/DC.h"
#include "reporting/Renderwell/Caches.h"
#include "reporting/Renderwell/ReportException.h"
#include "reporting/Renderwell/ReportItems.h"

#include <array>
#include <cstring>
#include <ctime>
#include <utility>

namespace VEXA::RENDERWELL {

using namespace platform::printkit;
using namespace platform::com;
using platform::diagram::CODRef;
using VEXA::REPORT::CDLLComponent;

namespace {

bool g_runInProgress = false;

void PutI32(std::string& out, int32_t v) {
    char b[4];
    std::memcpy(b, &v, 4); // the file is little-endian, as this machine
    out.append(b, 4);
}

// Hundredths of an inch in tenths of a millimetre, truncated.
constexpr int32_t Inch(int32_t hundredths) {
    return hundredths * 254 / 100;
}

constexpr std::array<PaperRow, kPaperTableRows> MakePaperTable() {
    std::array<PaperRow, kPaperTableRows> t{};
    auto fmt = [&](unsigned code, int format) { t[code] = {format, 0, 0}; };
    auto size = [&](unsigned code, int32_t w, int32_t h) { t[code] = {0, w, h}; };
    // Codes 0 to 41: the kit's own page formats.
    fmt(0, -1), fmt(9, -1), fmt(1, -2), fmt(5, -3);
    fmt(24, -4), fmt(25, -5), fmt(26, -6);
    fmt(2, -7), fmt(3, -8), fmt(4, -9);
    fmt(6, -10), fmt(7, -11), fmt(8, -12);
    for (unsigned c = 10; c <= 23; ++c)
        fmt(c, -static_cast<int>(c + 3));
    for (unsigned c = 27; c <= 41; ++c)
        fmt(c, -static_cast<int>(c));
    // Reserved codes and the Japanese envelopes: the kit's default format.
    for (unsigned c : {48u, 49u, 71u, 72u, 73u, 74u, 84u, 85u, 86u, 87u, 91u, 92u})
        fmt(c, -1);
    // The paper-size definitions of the other codes, in the orientation they give.
    size(42, 2500, 3530);             // ISO B4
    size(43, 1000, 1480);             // Japanese postcard
    size(44, Inch(900), Inch(1100));  // 9 x 11 in
    size(45, Inch(1000), Inch(1100)); // 10 x 11 in
    size(46, Inch(1500), Inch(1100)); // 15 x 11 in
    size(47, 2200, 2200);             // invitation envelope
    size(50, Inch(950), Inch(1200));  // Letter Extra
    size(51, Inch(950), Inch(1500));  // Legal Extra
    size(52, Inch(1169), Inch(1800)); // Tabloid Extra
    size(53, Inch(927), Inch(1269));  // A4 Extra
    size(54, Inch(850), Inch(1100));  // Letter Transverse
    size(55, 2100, 2970);             // A4 Transverse
    size(56, Inch(950), Inch(1200));  // Letter Extra Transverse
    size(57, 2270, 3560);             // SuperA / A4
    size(58, 3050, 4870);             // SuperB / A3
    size(59, Inch(850), Inch(1269));  // Letter Plus
    size(60, 2100, 3300);             // A4 Plus
    size(61, 1480, 2100);             // A5 Transverse
    size(62, 1820, 2570);             // B5 (JIS) Transverse
    size(63, 3220, 4450);             // A3 Extra
    size(64, 1740, 2350);             // A5 Extra
    size(65, 2010, 2760);             // B5 (ISO) Extra
    size(66, 4200, 5940);             // A2
    size(67, 2970, 4200);             // A3 Transverse
    size(68, 3220, 4450);             // A3 Extra Transverse
    size(69, 2000, 1480);             // double Japanese postcard
    size(70, 1050, 1480);             // A6
    size(75, Inch(1100), Inch(850));  // Letter rotated
    size(76, 4200, 2970);             // A3 rotated
    size(77, 2970, 2100);             // A4 rotated
    size(78, 2100, 1480);             // A5 rotated
    size(79, 3640, 2570);             // B4 (JIS) rotated
    size(80, 2570, 1820);             // B5 (JIS) rotated
    size(81, 1480, 1000);             // Japanese postcard rotated
    size(82, 1480, 2000);             // double Japanese postcard rotated
    size(83, 1480, 1050);             // A6 rotated
    size(88, 1280, 1820);             // B6 (JIS)
    size(89, 1820, 1280);             // B6 (JIS) rotated
    size(90, Inch(1200), Inch(1100)); // 12 x 11 in
    size(93, 1460, 2150);             // PRC 16K
    size(94, 970, 1510);              // PRC 32K
    size(95, 970, 1510);              // PRC 32K big
    size(96, 1020, 1650);             // PRC envelopes 1 to 10
    size(97, 1020, 1760);
    size(98, 1250, 1760);
    size(99, 1100, 2080);
    size(100, 1100, 2200);
    size(101, 1200, 2300);
    size(102, 1600, 2300);
    size(103, 1200, 3090);
    size(104, 2290, 3240);
    size(105, 3240, 4580);
    size(106, 2150, 1460); // the same, rotated
    size(107, 1510, 970);
    size(108, 1510, 970);
    size(109, 1650, 1020);
    size(110, 1760, 1020);
    size(111, 1760, 1250);
    size(112, 2080, 1100);
    size(113, 2200, 1100);
    size(114, 2300, 1200);
    size(115, 2300, 1600);
    size(116, 3090, 1200);
    size(117, 3240, 2290);
    size(118, 4580, 3240);
    return t;
}

constexpr std::array<PaperRow, kPaperTableRows> kPaperTable = MakePaperTable();

// Every row gives a format or a size.
constexpr bool EveryRowFilled() {
    for (const PaperRow& r : kPaperTable)
        if (r.format == 0 && (r.width <= 0 || r.height <= 0))
            return false;
    return true;
}
static_assert(EveryRowFilled());

// A temporary file of the printer setup, readable by this user only (it names the
// client's printer and output file).
std::string WriteSetupFile(const std::string& bytes) {
    std::string name = platform::fs::TempDirectory();
    if (!name.empty() && name.back() != '/')
        name += '/';
    name += "VPEXXXXXX";
    if (!WriteNewTempFile(name, 0, bytes))
        REPORT_THROW(RenderwellStrings().Load(145));
    return name;
}

void SetPaperSize(VpeHandle document, int32_t width, int32_t height) {
    VpeSetPageWidth(document, width);
    VpeSetPageHeight(document, height);
    VpeSetDevPaperWidth(document, width);
    VpeSetDevPaperHeight(document, height);
}

void SetPaperFormat(VpeHandle document, int format) {
    VpeSetPageFormat(document, format);
    VpeSetDevPaperFormat(document, format);
}

// The document's title as the framework gives it: the file's name.
std::string TitleOf(const CRenderwellDoc& document) {
    const size_t slash = document.m_path.find_last_of("/\\");
    return slash == std::string::npos ? document.m_path : document.m_path.substr(slash + 1);
}

} // namespace

std::string PrinterSetupFileBytes(const PrinterBlocks& printer) {
    std::string out;
    PutI32(out, -1);
    out += "B0g8";
    PutI32(out, 0);
    PutI32(out, 1);
    PutI32(out, 1);
    PutI32(out, static_cast<int32_t>(printer.devNames.size()));
    out.append(printer.devNames.begin(), printer.devNames.end());
    PutI32(out, static_cast<int32_t>(printer.devMode.size()));
    out.append(printer.devMode.begin(), printer.devMode.end());
    return out;
}

PaperRow PaperTableRow(unsigned code) {
    return code < kPaperTableRows ? kPaperTable[code] : PaperRow{-1, 0, 0};
}

ResolutionFallback ResolutionOfQuality(int quality) {
    const int dpi = (quality == platform::gdi::DMRES_HIGH || quality == platform::gdi::DMRES_MEDIUM)
                        ? 600
                        : 300;
    return {dpi, dpi};
}

ResolutionFallback ResolutionFromCaps(int horzRes, int horzSizeMm, int vertRes, int vertSizeMm,
                                      int quality) {
    // A driver that reports no page size (0 mm) would divide by zero.
    ResolutionFallback out = ResolutionOfQuality(quality);
    if (horzSizeMm > 0 && horzRes > 0)
        out.horizontal = static_cast<int>(horzRes / (horzSizeMm / 25.4));
    if (vertSizeMm > 0 && vertRes > 0)
        out.vertical = static_cast<int>(vertRes / (vertSizeMm / 25.4));
    return out;
}

bool ReportRunInProgress() {
    return g_runInProgress;
}

CReportRunGuard::CReportRunGuard() {
    if (g_runInProgress)
        REPORT_THROW(RenderwellStrings().Load(144));
    g_runInProgress = true;
}

CReportRunGuard::~CReportRunGuard() {
    g_runInProgress = false;
}

CRenderwellView::~CRenderwellView() {
    try {
        CloseDocument();
    } catch (...) {
        // A setup or picture file that cannot be deleted: the document is closed anyway.
    }
}

void CRenderwellView::CloseDocument() {
    VpeHandle document = std::exchange(m_vpeDocument, nullptr);
    if (!document)
        return;
    try {
        PurgeDocument(document);
    } catch (...) {
        VpeCloseDoc(document);
        throw;
    }
    VpeCloseDoc(document);
}

void CRenderwellView::SetupPrinter(VpeHandle document, const PrinterBlocks& given) {
    using namespace platform::gdi;
    // A printer named without its mode (a plain client's empty DEVMODE) prints on A4
    // portrait, its default paper, instead of not at all.
    PrinterBlocks printer = given;
    if (!printer.HasMode() && printer.HasNames()) {
        printer.mode = DEVMODE{};
        printer.mode.dmDeviceName = printer.names.device.substr(0, 31);
        printer.mode.dmOrientation = DMORIENT_PORTRAIT;
        printer.mode.dmPaperSize = DMPAPER_A4;
        printer.mode.dmFields = DM_ORIENTATION | DM_PAPERSIZE;
        printer.devMode = EncodeDevMode(printer.mode);
    }
    if (printer.HasMode() && printer.HasNames()) {
        const std::string file = WriteSetupFile(PrinterSetupFileBytes(printer));
        VpeSetupPrinter(document, file, 0);
        if (!platform::fs::RemoveFile(file))
            platform::framework::CFileException::ThrowOsError(platform::fs::LastError(), file);
    }
    if (!printer.HasMode())
        return;
    const DEVMODE& mode = printer.mode;
    // Only an orientation the printer mode marks as set is one.
    if (mode.dmFields & DM_ORIENTATION)
        VpeSetPageOrientation(document, mode.dmOrientation);

    const auto code = static_cast<uint16_t>(mode.dmPaperSize);
    if ((mode.dmFields & DM_PAPERSIZE) && code < kPaperTableRows) {
        const PaperRow row = PaperTableRow(code);
        if (row.format != 0)
            SetPaperFormat(document, row.format);
        else
            SetPaperSize(document, row.width, row.height);
    } else if ((mode.dmFields & DM_PAPERLENGTH) && (mode.dmFields & DM_PAPERWIDTH)) {
        SetPaperSize(document, mode.dmPaperWidth, mode.dmPaperLength);
    } else {
        SetPaperFormat(document, -1);
    }

    if (mode.dmPrintQuality < 0) {
        CDC printerDc;
        if (printer.HasNames() && CreatePrinterDC(printerDc, printer.devNames, printer.devMode))
            PrinterResolutionFallback() = ResolutionFromCaps(
                printerDc.GetDeviceCaps(HORZRES), printerDc.GetDeviceCaps(HORZSIZE),
                printerDc.GetDeviceCaps(VERTRES), printerDc.GetDeviceCaps(VERTSIZE),
                mode.dmPrintQuality);
        else
            PrinterResolutionFallback() = ResolutionOfQuality(mode.dmPrintQuality);
    }
    VpeSetDevPrintQuality(document, mode.dmPrintQuality);
    VpeSetDevYResolution(document, mode.dmYResolution);
}

void CRenderwellView::PrepareComponents(const ComponentList& list, CDLLComponent*& first) {
    for (const auto& component : list) {
        if (component->IsGroup()) {
            PrepareComponents(component->Children(), first);
            continue;
        }
        if (!component->IsKindOf(RUNTIME_CLASS(CDLLComponent)))
            continue;
        auto* server = static_cast<CDLLComponent*>(component.get());
        server->SendStoredSettings();
        if (!first)
            first = server;
    }
}

void CRenderwellView::RenderReport(const VARIANT& appData, const VARIANT& devNames,
                                   const VARIANT& devMode) {
    VpeHandle document = m_vpeDocument;
    PrepareReportDocument(document);
    PrintTimeStamp() = std::time(nullptr);

    CDLLComponent* first = nullptr;
    PrepareComponents(m_document.m_model.Children(), first);

    // The client's server is told the run's end on every path, so that it lets its
    // report-data server go even when a component call failed.
    struct Bracket {
        ComPtr<plugface::IComponentDll> server;
        ~Bracket() {
            if (server)
                server->FinishPrinting();
        }
    } bracket;
    if (first) {
        bracket.server = ComPtr<plugface::IComponentDll>::Attach(
            m_components.GetComponentDLLInterface(first->GetProgId()));
        if (bracket.server) {
            Variant data(appData);
            // What the server answers does not stop the run: the components deliver what
            // they can.
            bracket.server->InitPrinting(data, devNames, devMode);
        }
    }
    const auto& model = m_document.m_model;
    RenderLayout(document, model, PageFactor(document, LayoutWidthMm(model)));
}

void CRenderwellView::Build(const std::string& title, bool paperView, const VARIANT& appData,
                            const PrinterBlocks& printer) {
    CloseDocument();
    m_vpeDocument = VpeOpenDoc(m_mainFrame, title, 16);
    if (!m_vpeDocument)
        REPORT_THROW(RenderwellStrings().Load(140));
    SetupPrinter(m_vpeDocument, printer);
    if (paperView)
        VpeSetPaperView(m_vpeDocument, 1);
    const Variant mode = Variant::Bytes(printer.devMode.data(), printer.devMode.size());
    const Variant names = Variant::Bytes(printer.devNames.data(), printer.devNames.size());
    RenderReport(appData, names, mode);
}

void CRenderwellView::PrintReport(const VARIANT& appData, const PrinterBlocks& printer, int16_t,
                                  int16_t) {
    // The page range is accepted; every page of the document is printed.
    CReportRunGuard run;
    try {
        Build(" Report ", false, appData, printer);
        if (VpePrintDoc(m_vpeDocument, 0) != 0) {
            const std::string why = VpeGetPrintError(m_vpeDocument);
            REPORT_THROW(why.empty() ? RenderwellStrings().Load(143)
                                     : platform::crt::Format(RenderwellStrings().Load(146), why));
        }
    } catch (...) {
        try {
            CloseDocument();
        } catch (...) {
            // The first failure is the one reported.
        }
        throw;
    }
    CloseDocument();
}

VpeHandle CRenderwellView::PreviewReport(const VARIANT& appData, const PrinterBlocks& printer) {
    CReportRunGuard run;
    try {
        Build(m_document.m_applicationName + ": " + TitleOf(m_document) + " (Preview)", true,
              appData, printer);
        if (VpePreviewDoc(m_vpeDocument, nullptr, 1) != 0)
            REPORT_THROW(RenderwellStrings().Load(143));
    } catch (...) {
        try {
            CloseDocument();
        } catch (...) {
        }
        throw;
    }
    if (platform::ui::CWnd* window = VpeGetPreviewWindow(m_vpeDocument))
        window->SetForegroundWindow();
    // The preview window owns the document now.
    return std::exchange(m_vpeDocument, nullptr);
}

void CRenderwellView::OnTestPrintSetup(platform::ui::CWnd* mainFrame) {
    VpeHandle document = VpeOpenDoc(mainFrame, " Report Preview", 16);
    if (!document)
        return;
    VpeSetupPrinter(document, kTestPrintSetupFile, 2);
    VpeCloseDoc(document);
}

} // namespace VEXA::RENDERWELL
