#pragma once
// The print kit: report documents of pages that a program builds call by call (text,
// lines, boxes, pictures, user-drawn objects) and then prints, writes as PDF, shows in a
// preview window or turns into enhanced metafiles.
//
// Units: positions and sizes are tenths of a millimetre from the top left of the page;
// font sizes are points; colours are COLORREF (0x00BBGGRR).
//
// Pages are display lists. Text is laid out when it is written (the answer to a write is
// the bottom it reached), measured with the fonts at 0.01 mm and with each word's width
// cached per font, so table cells measure quickly; the lines found then are drawn on any
// target, each placed by the target's own metrics. A page played onto a device context is
// scaled to the device's resolution.
//
// Writing text (VpeWrite, VpeRenderWrite), with the rectangle left, top, right, bottom:
// - right = -1 leaves the width free: no wrapping, the object is as wide as its widest line;
// - bottom = -1 leaves the height free: the object is as tall as its lines; a fixed bottom
//   keeps the object's height and clips the lines below it;
// - lines break at the paragraph marks ("\n", "\r\n") and between words; a word wider than
//   the width is broken between characters, at least one character a line;
// - the empty text has no lines: the object's height is 0, and nothing is drawn (with a
//   fixed bottom the object still covers the rectangle, and an opaque background is filled).
// With automatic page breaks on (the default), text whose free bottom would pass the
// output rectangle's bottom goes on at the top of the next page (appended when there is
// none), announced by the ")/$%!VpeAutoPageBreak" message.
//
// User-drawn objects: when a page is drawn (printer, PDF, preview, metafile), each one is
// painted by sending ")/$%!VpeUDOPaint" to the document's parent window on the calling
// thread, LPARAM the document; inside the handler VpeGetUDOlParam, VpeGetUDODC and
// VpeGetUDODrawRect name the object, the target's device context and the object's
// rectangle in the target's device units.
//
// The preview window owns its document: closing it sends ")/$%!VpeDestroyWindow" to the
// parent once and then closes the document.
//
// Failures answer as documented per function (a null document, 0/false, or a non-zero
// status); a failed call adds nothing to a page.

#include "platform/gdi/DC.h"
#include "platform/ui/Window.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform::printkit {

using platform::gdi::COLORREF;
using platform::gdi::CRect;
using platform::ui::CWnd;
using platform::ui::HWND;

struct VpeDocument;
using VpeHandle = VpeDocument*;

// Position codes of VpeGet and VpeSet.
inline constexpr int VPE_LAST_TOP = -6, VPE_LAST_BOTTOM = -7, VPE_OUT_TOP = -8, VPE_OUT_BOTTOM = -9,
                     VPE_LAST_WIDTH = -102, VPE_LAST_HEIGHT = -103;
inline constexpr int VPE_FREE = -1; // a free right or bottom edge
// Text alignment.
inline constexpr int VPE_ALIGN_LEFT = 0, VPE_ALIGN_RIGHT = 1, VPE_ALIGN_CENTER = 2;
// Background mode: 0 opaque, 1 transparent. Hatch style -1: none, else the HS_* styles.
inline constexpr int VPE_BKG_OPAQUE = 0, VPE_BKG_TRANSPARENT = 1, VPE_NO_HATCH = -1;
// Page orientation.
inline constexpr int VPE_PORTRAIT = 1, VPE_LANDSCAPE = 2;
// Device colour capability as VpeGetDevColor answers it.
inline constexpr int VPE_DEV_MONOCHROME = 1, VPE_DEV_COLOR = 2;
// VpeSetupPrinter answers.
inline constexpr int VPE_SETUP_OK = 0, VPE_SETUP_FAILED = 2;

// The page format codes -1 to -41 (the paper sizes of the printer-mode paper codes they
// stand for, portrait): width and height in tenths of a millimetre; false for any other code.
bool VpePageFormatSize(int format, int& width, int& height);

// The names of the kit's registered window messages.
inline constexpr const char* kVpeAutoPageBreak = ")/$%!VpeAutoPageBreak";
inline constexpr const char* kVpePrint = ")/$%!VpePrint";
inline constexpr const char* kVpeUDOPaint = ")/$%!VpeUDOPaint";
inline constexpr const char* kVpeHelp = ")/$%!VpeHelp";
inline constexpr const char* kVpeInfo = ")/$%!VpeInfo";
inline constexpr const char* kVpeDestroyWindow = ")/$%!VpeDestroyWindow";

// Laying out a long text takes time in proportion to its length. A program that must
// be able to stop sets a check (one for the process, null for none), which the layout of
// texts and the printing of pages ask now and then; once it answers true, every layout
// of the document is cut short at once, the document counts as cancelled, and printing
// or previewing it fails.
void VpeSetCancelCheck(std::function<bool()> check);
bool VpeIsCancelled(VpeHandle doc);

// Documents. The first page exists at once: A4 portrait, output rectangle 1 cm inside it,
// font "Arial" 10, black text and pen of 0.3 mm, no hatch, transparent background.
VpeHandle VpeOpenDoc(CWnd* parent, const std::string& title, int32_t flags);
void VpeCloseDoc(VpeHandle doc);
// Prints every page on the printer of the setup (VpeSetupPrinter), or writes a PDF file
// where the setup names the device "PDF" (the output name is the file); 0 on success, -1
// when there is no printer or the printing fails.
int VpePrintDoc(VpeHandle doc, int withSetupDialog);
// Why the last VpePrintDoc of the document failed, in words for a log (empty after success).
std::string VpeGetPrintError(VpeHandle doc);
// Opens the preview window (modeless, owned by the parent), which then owns the document;
// 0 on success. rect: the window's place in screen coordinates, or null for the default.
int VpePreviewDoc(VpeHandle doc, const CRect* rect, int show);
HWND VpeGetWindowHandle(VpeHandle doc);
CWnd* VpeGetPreviewWindow(VpeHandle doc);
void VpeSetPaperView(VpeHandle doc, int wholePages);
// Takes the printer from a printer-setup file (the layout the report engine writes: -1,
// "B0g8", 0, 1, 1, the DEVNAMES length and bytes, the DEVMODE length and bytes); the file
// must hold exactly that. VPE_SETUP_OK, or VPE_SETUP_FAILED with the document unchanged.
int VpeSetupPrinter(VpeHandle doc, const std::string& file, int dialogControl);
// The printer's blocks given directly (a program of this suite that has them in memory).
void VpeSetPrinterBlocks(VpeHandle doc, const std::vector<uint8_t>& devNames,
                         const std::vector<uint8_t>& devMode);
void VpeEnableHelpRouting(VpeHandle doc, int on);

// The current page's format (new pages take the current page's settings).
int VpeSetPageOrientation(VpeHandle doc, int orientation); // 1 or 2; 0 for another value
int VpeSetPageFormat(VpeHandle doc, int format);           // 0 for an unknown code
void VpeSetPageWidth(VpeHandle doc, int32_t width);
void VpeSetPageHeight(VpeHandle doc, int32_t height);
int32_t VpeGetPageWidth(VpeHandle doc);
int32_t VpeGetPageHeight(VpeHandle doc);
int VpeGetPageOrientation(VpeHandle doc);

// The printer's paper and resolution.
int VpeSetDevPaperFormat(VpeHandle doc, int format);
void VpeSetDevPaperWidth(VpeHandle doc, int32_t width);
void VpeSetDevPaperHeight(VpeHandle doc, int32_t height);
void VpeSetDevPrintQuality(VpeHandle doc, int quality);
void VpeSetDevYResolution(VpeHandle doc, int resolution);
int VpeGetDevPrintQuality(VpeHandle doc);
int VpeGetDevYResolution(VpeHandle doc);
int VpeGetDevColor(VpeHandle doc);

void VpeGetOutRect(VpeHandle doc, CRect* rect);
void VpeSetOutRect(VpeHandle doc, const CRect& rect);
void VpeSetDefOutRect(VpeHandle doc, const CRect& rect);
int32_t VpeGet(VpeHandle doc, int code); // 0 for an unknown code
void VpeSet(VpeHandle doc, int code, int32_t value);
void VpeSetAutoBreak(VpeHandle doc, int on);

// Pages, numbered from 1.
// Appends a page and makes it current, with the default output rectangle; the last
// object's place (VpeGet -6, -7) becomes the top left of that rectangle.
void VpePageBreak(VpeHandle doc);
int VpeGetPageCount(VpeHandle doc);
int VpeGetCurrentPage(VpeHandle doc);
int VpeGotoPage(VpeHandle doc, int page); // the page now current; unchanged for one out of range

// Text attributes for the following output.
void VpeSetFont(VpeHandle doc, const std::string& face, int size);
void VpeSelectFont(VpeHandle doc, const std::string& face, int size);
void VpeSetFontName(VpeHandle doc, const std::string& face);
void VpeSetFontSize(VpeHandle doc, int size);
void VpeSetFontAttr(VpeHandle doc, int alignment, int bold, int underline, int italic,
                    int strikeout);
void VpeSetBold(VpeHandle doc, int bold);
void VpeSetTextAlignment(VpeHandle doc, int alignment);
void VpeSetAlign(VpeHandle doc, int alignment);
void VpeSetTextColor(VpeHandle doc, COLORREF colour);

// Writes the text (UTF-8) and answers its bottom; the last object is the written text.
int32_t VpeWrite(VpeHandle doc, int32_t left, int32_t top, int32_t right, int32_t bottom,
                 const std::string& text);
// Measures without output: non-zero when the text does not fit between its top and the
// output rectangle's bottom; the last object then has the measured size.
int VpeRenderWrite(VpeHandle doc, int32_t left, int32_t top, int32_t right, int32_t bottom,
                   const std::string& text);

// Lines and boxes. Pen size in tenths of a millimetre (0: no pen).
void VpeSetPenSize(VpeHandle doc, int32_t size);
int32_t VpeGetPenSize(VpeHandle doc);
void VpeSetPenColor(VpeHandle doc, COLORREF colour);
void VpeNoPen(VpeHandle doc);
void VpeLine(VpeHandle doc, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void VpeSetBkgColor(VpeHandle doc, COLORREF colour);
void VpeSetBkgMode(VpeHandle doc, int mode);
void VpeSetHatchStyle(VpeHandle doc, int style);
void VpeSetHatchColor(VpeHandle doc, COLORREF colour);
void VpeBox(VpeHandle doc, int32_t left, int32_t top, int32_t right, int32_t bottom);

// Pictures from files (BMP, PNG, and what the toolkit's image readers take). A free right
// or bottom (-1) follows the picture's aspect; both free give its size at 96 dots per inch.
// 0 on success, non-zero when the file cannot be read as a picture (nothing is added).
void VpeSetPictureType(VpeHandle doc, int type);
int VpePicture(VpeHandle doc, int32_t left, int32_t top, int32_t right, int32_t bottom,
               const std::string& file, int32_t flags);

// A user-drawn object over the rectangle with the caller's value.
void VpeCreateUDO(VpeHandle doc, int32_t left, int32_t top, int32_t right, int32_t bottom,
                  intptr_t lParam);
intptr_t VpeGetUDOlParam(VpeHandle doc);
platform::gdi::CDC* VpeGetUDODC(VpeHandle doc);
void VpeGetUDODrawRect(VpeHandle doc, CRect* rect);

// Drawing pages on any device context: page (from 1) scaled to dpiX/dpiY dots per inch
// with its top left at the context's logical origin (MM_TEXT). False for a page that does
// not exist.
bool VpeDrawPage(VpeHandle doc, int page, platform::gdi::CDC& dc, int dpiX, int dpiY);
// The page as an enhanced metafile (frame: the page in 0.01 mm); null for no such page.
platform::gdi::HENHMETAFILE VpePageToMetafile(VpeHandle doc, int page);

} // namespace platform::printkit
