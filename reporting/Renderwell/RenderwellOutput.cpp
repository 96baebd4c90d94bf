/*
 * Runs a report through the print kit: opens a kit document, applies the client's printer, renders
 * the layout into it and then prints or previews it. A KitDocument holds the handle at each stage,
 * so an exception on the way empties the caches and closes the document. Ownership moves on only
 * through Release, to the caller or to the preview window.
 */
#include "reporting/Renderwell/RenderwellOutput.h"

#include "platform/fs/FileSystem.h"
#include "reporting/Renderwell/Caches.h"
#include "reporting/Renderwell/ReportException.h"
#include "reporting/Renderwell/ReportItems.h"
#include "reporting/ReportSupport/LayoutComponents.h"

#include <cstring>
#include <utility>

namespace VEXA::RENDERWELL {

using namespace platform::printkit;
using platform::diagram::CODComponent;
using VEXA::REPORT::CGraphicComponent;

namespace {

void PutI32(std::string& out, int32_t v) {
    char b[4];
    std::memcpy(b, &v, 4); // the file is little-endian, as this machine
    out.append(b, 4);
}

// Closes a kit document that no preview window took over, after its caches.
struct KitDocument {
    VpeHandle handle = nullptr;
    ~KitDocument() {
        if (handle) {
            PurgeDocument(handle);
            VpeCloseDoc(handle);
        }
    }
    // Clears the handle, so the destructor then does nothing.
    VpeHandle Release() { return std::exchange(handle, nullptr); }
};

// Orientation and paper size need only the mode block; the printer itself needs both blocks. A
// step that fails is passed over, and the run goes on with the kit's current setting.
void ApplyPrinter(VpeHandle kit, const PrinterBlocks& printer) {
    using namespace platform::gdi;
    if (printer.HasMode()) {
        // dmFields tells which members of the mode are filled in; the others must not be read.
        if (printer.mode.dmFields & DM_ORIENTATION)
            VpeSetPageOrientation(kit, printer.mode.dmOrientation);
        int width = 0, height = 0;
        // The kit's page formats -1 to -41 are the printer mode's paper codes.
        if ((printer.mode.dmFields & DM_PAPERSIZE) &&
            VpePageFormatSize(-printer.mode.dmPaperSize, width, height))
            VpeSetPageFormat(kit, -printer.mode.dmPaperSize);
    }
    if (!printer.HasMode() || !printer.HasNames())
        return;
    std::string file;
    if (!platform::fs::CreateTempFile(platform::fs::TempDirectory(), "RW", file))
        return;
    if (platform::fs::WriteFile(file, PrinterSetupFileBytes(printer)))
        VpeSetupPrinter(kit, file, 0);
    platform::fs::RemoveFile(file);
}

} // namespace

// A fixed head of 20 bytes, then each block after its length. Blocks of 100 and 220 bytes give 20
// + 4 + 100 + 4 + 220 = 348 bytes; an empty block leaves just a zero length.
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

VpeHandle OpenReportDocument(platform::ui::CWnd* parent, CRenderwellDoc& doc,
                             const PrinterBlocks& printer) {
    KitDocument kit{VpeOpenDoc(parent, doc.m_path, 0)};
    if (!kit.handle)
        REPORT_THROW(RenderwellStrings().Load(140));
    // The printer first: the page it gives sets the output rectangle and the layout's scale.
    ApplyPrinter(kit.handle, printer);
    PrepareReportDocument(kit.handle);
    RenderLayout(kit.handle, doc.m_model, PageFactor(kit.handle, LayoutWidthMm(doc.m_model)));
    return kit.Release();
}

void PrintReport(platform::ui::CWnd* parent, CRenderwellDoc& doc, const PrinterBlocks& printer) {
    KitDocument kit{OpenReportDocument(parent, doc, printer)};
    // A failure throws while kit still owns the document, so it is closed on both ways out.
    if (VpePrintDoc(kit.handle, 0) != 0)
        REPORT_THROW(RenderwellStrings().Load(143));
}

VpeHandle PreviewReport(platform::ui::CWnd* parent, CRenderwellDoc& doc,
                        const PrinterBlocks& printer) {
    KitDocument kit{OpenReportDocument(parent, doc, printer)};
    if (VpePreviewDoc(kit.handle, nullptr, 1) != 0)
        REPORT_THROW(RenderwellStrings().Load(143));
    // Released only once the preview has started; before that, a failure closes the document here.
    return kit.Release();
}

} // namespace VEXA::RENDERWELL
