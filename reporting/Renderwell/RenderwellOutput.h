#pragma once
// One print or preview run of an engine document on the print kit: the kit document under
// the program's main frame (which answers the kit's messages), with the client's printer
// (paper and orientation from the printer mode; the printer itself through the kit's
// printer-setup file), and the layout's graphic components placed at their layout
// rectangles as user-drawn objects whose pictures the picture cache keeps.
//
// A printed document is emptied from both caches and closed as soon as it is printed,
// whether or not the printing succeeded; a previewed one belongs to its preview window,
// whose end empties the caches.

#include "platform/printkit/PrintKit.h"
#include "reporting/Renderwell/RenderwellServer.h"

#include <string>
#include <vector>

namespace VEXA::RENDERWELL {

// The kit's printer-setup file of the two blocks.
std::string PrinterSetupFileBytes(const PrinterBlocks& printer);

// The kit document of a run, filled; throws a CReportException when it cannot be made.
platform::printkit::VpeHandle OpenReportDocument(platform::ui::CWnd* parent, CRenderwellDoc& doc,
                                                 const PrinterBlocks& printer);
void PrintReport(platform::ui::CWnd* parent, CRenderwellDoc& doc, const PrinterBlocks& printer);
// The kit document now shown in its preview window.
platform::printkit::VpeHandle PreviewReport(platform::ui::CWnd* parent, CRenderwellDoc& doc,
                                            const PrinterBlocks& printer);

} // namespace VEXA::RENDERWELL
