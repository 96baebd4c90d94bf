#pragma once
// Printing and previewing an engine document on the print kit.
//
// One run: a kit document is opened under the program's main frame; the client's printer
// reaches the kit through its printer-setup file and the DEVMODE's orientation, paper and
// resolution; the render driver sets the margins and the print time stamp, sends every
// server component its stored settings, brackets the run with InitPrinting and
// FinishPrinting on the server of the first server component, and lays out the layout's
// items with their header and footer bands on every page. A printed document is closed at
// the end of the run; a previewed one belongs to its preview window.
//
// Whatever fails while a run renders, the server's FinishPrinting is called and a kit
// document that no preview window took over is closed (after its caches), so no report-data
// server of the client stays alive and no document leaks into the next run.
//
// One run at a time: a component call may wait for the client, which is served nested on
// this thread meanwhile; a Print, Preview or LoadLayout that arrives then is refused with
// an error text (CReportRunGuard), so it cannot overwrite the waiting run's document or its
// print time stamp.

#include "platform/printkit/PrintKit.h"
#include "reporting/Renderwell/Renderers.h"
#include "reporting/Renderwell/RenderwellServer.h"
#include "reporting/ReportSupport/LayoutComponents.h"

#include <cstdint>
#include <string>
#include <vector>

namespace VEXA::RENDERWELL {

using platform::printkit::VpeHandle;

// The kit's printer-setup file of the two blocks: -1, "B0g8", 0, 1, 1, the DEVNAMES length
// and bytes, the DEVMODE length and bytes (little-endian).
std::string PrinterSetupFileBytes(const PrinterBlocks& printer);

// One row of the paper table, by DEVMODE paper code: a kit page format, or (format 0) a
// width and height in tenths of a millimetre.
struct PaperRow {
    int format = 0;
    int32_t width = 0, height = 0;
};
inline constexpr unsigned kPaperTableRows = 119;
// The row of a paper code below kPaperTableRows.
PaperRow PaperTableRow(unsigned code);

// Dots per inch of a printer from its device caps (pixels and millimetres of the page);
// a size of 0 gives the fall-back of the quality code instead of a division by zero.
ResolutionFallback ResolutionFromCaps(int horzRes, int horzSizeMm, int vertRes, int vertSizeMm,
                                      int quality);
// The resolution of a quality code without a printer context: 600 for high and medium,
// else 300.
ResolutionFallback ResolutionOfQuality(int quality);

// The fixed printer-setup file of the test command.
inline constexpr const char* kTestPrintSetupFile = "F:\\test.prs";

// Whether a run is rendering now.
bool ReportRunInProgress();
// Marks a run; throws a CReportException with text 144 when one is already in progress.
class CReportRunGuard {
public:
    CReportRunGuard();
    ~CReportRunGuard();
    CReportRunGuard(const CReportRunGuard&) = delete;
    CReportRunGuard& operator=(const CReportRunGuard&) = delete;
};

class CRenderwellView {
public:
    CRenderwellView(platform::ui::CWnd* mainFrame, CRenderwellDoc& document,
                    const CComponentManager& components)
        : m_mainFrame(mainFrame), m_document(document), m_components(components) {}
    ~CRenderwellView();
    CRenderwellView(const CRenderwellView&) = delete;
    CRenderwellView& operator=(const CRenderwellView&) = delete;

    // Renders and prints; the page range is accepted, every page is printed. Throws a
    // CReportException when the kit document cannot be made (140) or printed (143).
    void PrintReport(const platform::com::VARIANT& appData, const PrinterBlocks& printer,
                     int16_t from, int16_t to);
    // Renders and opens the preview window, which then owns the kit document (returned).
    VpeHandle PreviewReport(const platform::com::VARIANT& appData, const PrinterBlocks& printer);

    // The client's printer on a kit document (blocks that are not given are left alone).
    static void SetupPrinter(VpeHandle document, const PrinterBlocks& printer);
    // Fills the open kit document (the render driver).
    void RenderReport(const platform::com::VARIANT& appData, const platform::com::VARIANT& devNames,
                      const platform::com::VARIANT& devMode);
    // Sends every server component its stored settings, depth first through groups;
    // first becomes the first server component met (unchanged when there is none).
    using ComponentList = std::vector<platform::diagram::CODRef<platform::diagram::CODComponent>>;
    static void PrepareComponents(const ComponentList& list, VEXA::REPORT::CDLLComponent*& first);
    // Menu command 32771 "VPE Print Setup": a kit document under the frame takes the
    // printer of the fixed setup file in the kit's setup mode 2, and is closed.
    static void OnTestPrintSetup(platform::ui::CWnd* mainFrame);

    // The kit document being built (null between runs).
    VpeHandle m_vpeDocument = nullptr;

private:
    // Opens the run's kit document, sets the printer up and renders into it.
    void Build(const std::string& title, bool paperView, const platform::com::VARIANT& appData,
               const PrinterBlocks& printer);
    void CloseDocument();

    platform::ui::CWnd* m_mainFrame;
    CRenderwellDoc& m_document;
    const CComponentManager& m_components;
};

} // namespace VEXA::RENDERWELL
