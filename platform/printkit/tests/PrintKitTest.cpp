// The print kit as its callers use it: pages built call by call, printed to PDF and read
// back with poppler's tools, previewed, turned into metafiles; text measured and wrapped;
// bad input refused without a half-made page.
#include "platform/printkit/Internal.h"
#include "platform/printkit/Preview.h"

#include "platform/fs/FileSystem.h"
#include "platform/gdi/EnhMetaFile.h"
#include "platform/gdi/PrinterSetup.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace platform::printkit;
using namespace platform::gdi;
using platform::ui::LPARAM;
using platform::ui::LRESULT;
using platform::ui::WPARAM;
using suite::test::TempDir;

namespace {

// The window the kit reports to: paints user-drawn objects blue and counts the messages.
class ParentWnd : public platform::ui::CWnd {
public:
    // The handlers only ever add to these counters, so a test reads them as totals since the
    // window was made and compares snapshots when it needs a difference.
    int paints = 0, destroys = 0, autoBreaks = 0;
    // Grows in step with paintValues, one entry a paint message, so the same index in both vectors
    // names the same painted object.
    std::vector<CRect> paintRects;
    std::vector<intptr_t> paintValues;
    // Set by the paint handler alone. After the document is closed it may only be compared as a
    // pointer value, not used as a document.
    VpeHandle lastDoc = nullptr;

    // The handlers capture this, so the object must stay where it was built while documents report
    // to it. The message numbers come from registering the kit's names, which gives the same
    // number to each caller using the same name.
    ParentWnd() {
        MapMessageFn(platform::ui::RegisterWindowMessage(kVpeUDOPaint),
                     [this](WPARAM, LPARAM l) -> LRESULT {
                         auto doc = reinterpret_cast<VpeHandle>(l);
                         ++paints;
                         lastDoc = doc;
                         CRect r;
                         // The kit names the object being drawn only while this handler runs, so
                         // the rectangle and value are copied out here for the test to check
                         // later.
                         VpeGetUDODrawRect(doc, &r);
                         paintRects.push_back(r);
                         paintValues.push_back(VpeGetUDOlParam(doc));
                         CDC* dc = VpeGetUDODC(doc);
                         // The rectangle is in device units: draw it without the context's mapping.
                         dc->SetViewportOrg(0, 0);
                         dc->FillSolidRect(r, RGB(0, 0, 255));
                         return 0;
                     });
        MapMessageFn(platform::ui::RegisterWindowMessage(kVpeDestroyWindow),
                     [this](WPARAM, LPARAM) -> LRESULT {
                         ++destroys;
                         return 0;
                     });
        MapMessageFn(platform::ui::RegisterWindowMessage(kVpeAutoPageBreak),
                     [this](WPARAM, LPARAM) -> LRESULT {
                         ++autoBreaks;
                         return 0;
                     });
        CreateEx(0, nullptr, "parent", platform::ui::WS_OVERLAPPED, CRect{0, 0, 100, 100}, nullptr,
                 0);
    }
};

// Lets a unique_ptr close the document at the end of the test. Where a ParentWnd is used it is
// declared before the Doc, so the document goes first and its parent still exists while it closes.
// The preview tests hold a bare handle instead, because there the document is closed through the
// window or by an explicit call, and a second close would act on a dead handle.
struct DocCloser {
    void operator()(VpeDocument* d) const { VpeCloseDoc(d); }
};
using Doc = std::unique_ptr<VpeDocument, DocCloser>;

// The engine's printer-setup file for the printer names and mode.
std::vector<uint8_t> SetupFile(const std::vector<uint8_t>& names,
                               const std::vector<uint8_t>& mode) {
    std::vector<uint8_t> b;
    // Appends the four bytes of the value as they lie in memory, so the numbers are written in the
    // byte order of the machine running the test.
    auto i32 = [&](int32_t v) {
        const auto* p = reinterpret_cast<const uint8_t*>(&v);
        b.insert(b.end(), p, p + 4);
    };
    i32(-1);
    // The tag takes bytes 4 to 7, right after the leading -1. The bad input test alters byte 5,
    // which falls inside it.
    b.insert(b.end(), {'B', '0', 'g', '8'});
    // The three fixed numbers sit at offsets 8, 12 and 16, which puts the length of the names at
    // offset 20 and the names themselves at 24.
    i32(0), i32(1), i32(1), i32(static_cast<int32_t>(names.size()));
    b.insert(b.end(), names.begin(), names.end());
    // The mode's length follows the names directly, without padding, so its offset moves with the
    // length of the names.
    i32(static_cast<int32_t>(mode.size()));
    b.insert(b.end(), mode.begin(), mode.end());
    return b;
}

// A failed ASSERT returns from this helper only. The calling test is marked as failed but carries
// on with its next statement.
void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(platform::fs::WriteFile(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
}

// Answers what the command wrote to its standard output. The exit status is dropped, so a command
// that fails shows up as missing text or a missing file in the checks that follow.
std::string Shell(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buffer[4096];
    size_t n;
    // The count read is passed on to append, so a short last block adds just its own bytes. A
    // count of 0 ends the loop at the end of the output or on a read error.
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    pclose(p);
    return out;
}

bool HasTool(const char* tool) {
    // The shell's own lookup succeeds with status 0 when the tool is on the path; its output is
    // discarded so that the test log stays readable.
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

size_t Objects(VpeHandle doc) {
    // Counts the display list of the current page only; objects on other pages do not show here.
    return doc->Current().order.size();
}

// The three pages of the printing test; the picture is a red PNG of 40 x 20 pixels.
void BuildReport(VpeHandle doc, const std::string& picture) {
    // With automatic breaks off, the two explicit page breaks below alone decide the page count,
    // so the tests can rely on exactly three.
    VpeSetAutoBreak(doc, 0);
    VpeSetFont(doc, "Arial", 12);
    VpeWrite(doc, 200, 200, 1900, VPE_FREE, "First page heading");
    VpeSetFont(doc, "Times New Roman", 11);
    VpeSetBold(doc, 1);
    VpeWrite(doc, 200, 400, 1000, VPE_FREE,
             "A paragraph long enough to be wrapped over several lines within its rectangle of "
             "eighty millimetres.");
    VpeSetBold(doc, 0);
    VpeSetFont(doc, "Courier New", 9);
    VpeWrite(doc, 200, 900, 1900, VPE_FREE, "Monospaced note");
    VpeSetBkgMode(doc, VPE_BKG_OPAQUE);
    VpeSetBkgColor(doc, RGB(0, 0, 0));
    VpeBox(doc, 1200, 1200, 1600, 1400); // a black block the preview must show too
    // The background mode stays in force for later output, so it is put back once the block is
    // drawn.
    VpeSetBkgMode(doc, VPE_BKG_TRANSPARENT);
    // The values 11 here and 22 on the second page let the paint handler's record show which
    // object was drawn, and in which order.
    VpeCreateUDO(doc, 200, 1600, 600, 1800, 11);

    VpePageBreak(doc);
    VpeSetFont(doc, "Arial", 10);
    VpeWrite(doc, 200, 200, 1900, VPE_FREE, "Second page");
    // The pen of 0.5 mm applies to the line and also to the outline of the box below.
    VpeSetPenSize(doc, 5);
    VpeLine(doc, 200, 300, 1900, 300);
    VpeSetBkgMode(doc, VPE_BKG_OPAQUE);
    VpeSetBkgColor(doc, RGB(255, 255, 0));
    VpeSetHatchStyle(doc, HS_CROSS);
    VpeSetHatchColor(doc, RGB(255, 0, 0));
    VpeBox(doc, 300, 400, 800, 900);
    VpeSetHatchStyle(doc, VPE_NO_HATCH);
    VpeSetBkgMode(doc, VPE_BKG_TRANSPARENT);
    // The rectangle of 400 x 200 has the picture's own 2:1 shape, so it is not distorted. If the
    // picture fails, ASSERT leaves the function here and the third page is not built.
    ASSERT_EQ(VpePicture(doc, 1000, 400, 1400, 600, picture, 32), 0);
    VpeCreateUDO(doc, 300, 1200, 800, 1500, 22);

    VpePageBreak(doc);
    VpeWrite(doc, 200, 200, 1900, VPE_FREE, "Third page closing words");
}

std::string RedPicture(const TempDir& dir) {
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(QColor(255, 0, 0));
    const std::string path = dir / "red.png";
    image.save(QString::fromStdString(path), "PNG");
    return path;
}

bool Near(QRgb c, int r, int g, int b) {
    // Each channel may differ by up to 39, which leaves room for smoothing and colour conversion:
    // a red of 216 still passes for 255, while 215 does not. Yellow and red stay distinct because
    // their green differs by 255.
    return std::abs(qRed(c) - r) < 40 && std::abs(qGreen(c) - g) < 40 &&
           std::abs(qBlue(c) - b) < 40;
}

} // namespace

TEST(PrintKit, ThreePagesToPdfCarryTheirTextsBoxesPicturesAndUserDrawnObjects) {
    if (!HasTool("pdftotext") || !HasTool("pdftoppm"))
        GTEST_SKIP() << "poppler-utils is not installed";
    TempDir dir;
    ParentWnd parent;
    Doc doc(VpeOpenDoc(&parent, " Report ", 16));
    // The path is given to the setup as the output name, which is where a device named "PDF"
    // writes its file.
    const std::string pdf = dir / "report.pdf";
    DEVMODE mode;
    Write(dir / "setup.prs", SetupFile(EncodeDevNames({"", "PDF", pdf, 0}), EncodeDevMode(mode)));
    ASSERT_EQ(VpeSetupPrinter(doc.get(), dir / "setup.prs", 0), VPE_SETUP_OK);
    BuildReport(doc.get(), RedPicture(dir));
    ASSERT_EQ(VpeGetPageCount(doc.get()), 3);
    ASSERT_EQ(VpePrintDoc(doc.get(), 0), 0);

    // The phrases are searched for literally in the extracted text, so each must stand on one line
    // there; one split by a wrap would contain a line break and not be found.
    struct {
        int page;
        std::vector<std::string> texts;
    } pages[] = {{1, {"First page heading", "wrapped over", "Monospaced note"}},
                 {2, {"Second page"}},
                 {3, {"Third page closing words"}}};
    for (const auto& p : pages) {
        // First and last page are the same number, so the text comes from that page alone, and the
        // closing dash sends it to standard output.
        const std::string text = Shell("pdftotext -f " + std::to_string(p.page) + " -l " +
                                       std::to_string(p.page) + " '" + pdf + "' -");
        for (const auto& t : p.texts)
            EXPECT_NE(text.find(t), std::string::npos) << t << " on page " << p.page;
    }
    EXPECT_EQ(Shell("pdftotext -f 1 -l 1 '" + pdf + "' -").find("Second page"), std::string::npos);

    // At 254 dots per inch a pixel is a tenth of a millimetre, the kit's unit.
    Shell("pdftoppm -r 254 -f 2 -l 2 -png '" + pdf + "' '" + (dir / "page") + "'");
    QImage page2(QString::fromStdString(dir / "page-2.png"));
    ASSERT_FALSE(page2.isNull());
    EXPECT_NEAR(page2.width(), 2100, 2);
    int yellow = 0, red = 0;
    // The grid stays 10 units inside the box, clear of its 5 unit outline. Steps of 3 give 160 x
    // 160 samples, 25600 in all, so the limits below ask for only a small share of each colour.
    for (int y = 410; y < 890; y += 3)
        for (int x = 310; x < 790; x += 3) {
            const QRgb c = page2.pixel(x, y);
            yellow += Near(c, 255, 255, 0);
            red += Near(c, 255, 0, 0);
        }
    EXPECT_GT(yellow, 1000) << "the box's background";
    EXPECT_GT(red, 100) << "the box's hatch";
    EXPECT_TRUE(Near(page2.pixel(290, 650), 255, 255, 255)) << "left of the box";
    EXPECT_TRUE(Near(page2.pixel(1200, 500), 255, 0, 0)) << "the picture";
    // This point and the next lie 3 or 4 units inside opposite corners of the picture, which shows
    // that it fills its rectangle and not just the middle.
    EXPECT_TRUE(Near(page2.pixel(1003, 403), 255, 0, 0));
    EXPECT_TRUE(Near(page2.pixel(1396, 596), 255, 0, 0));
    EXPECT_TRUE(Near(page2.pixel(1410, 500), 255, 255, 255)) << "right of the picture";
    // The centre of the object's rectangle, 300 to 800 across and 1200 to 1500 down. The next
    // check looks 20 units below its bottom edge, where the page must be white again.
    EXPECT_TRUE(Near(page2.pixel(550, 1350), 0, 0, 255)) << "the user-drawn object";
    EXPECT_TRUE(Near(page2.pixel(550, 1520), 255, 255, 255));

    // Each object was painted once through the message, in the page's device units.
    ASSERT_EQ(parent.paints, 2);
    EXPECT_EQ(parent.paintValues, (std::vector<intptr_t>{11, 22}));
    // The PDF target is drawn at 600 dots per inch and the kit's unit is 1/254 inch. The left edge
    // is 300 * 600 / 254 = 708.7, rounded to 709, and the bottom 1500 * 600 / 254 = 3543.3,
    // rounded to 3543.
    EXPECT_EQ(parent.paintRects[1].left, MulDiv(300, 600, 254));
    EXPECT_EQ(parent.paintRects[1].bottom, MulDiv(1500, 600, 254));
}

TEST(PrintKit, MeasuringAnswersWhetherTextFitsAndWritesNothing) {
    Doc doc(VpeOpenDoc(nullptr, "m", 0));
    VpeSetAutoBreak(doc.get(), 0);
    // Fixes the limit the cases are measured against. From top 2000 there are 770 units left, and
    // from 2765 only 5, less than one line of 10 point text at about 35 units.
    VpeSet(doc.get(), VPE_OUT_BOTTOM, 2770);
    std::string tall;
    for (int i = 0; i < 120; ++i)
        tall += "line " + std::to_string(i) + "\n";
    struct {
        const char* what;
        int top;
        std::string text;
        // The answer expected from VpeRenderWrite: 0 when the text fits, 1 when it does not.
        int fits;
    } cases[] = {{"a short text", 200, "Mass", 0},
                 {"a text taller than the rest of the page", 2000, tall, 1},
                 {"a short text at the very bottom", 2765, "Mass", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(VpeRenderWrite(doc.get(), 200, c.top, -1, -1, c.text), c.fits);
        EXPECT_GT(VpeGet(doc.get(), VPE_LAST_WIDTH), 0);
        EXPECT_GT(VpeGet(doc.get(), VPE_LAST_HEIGHT), 0);
        // The measured text becomes the last object even when it does not fit, so its place and
        // size can be read in each case.
        EXPECT_EQ(VpeGet(doc.get(), VPE_LAST_TOP), c.top);
    }
    EXPECT_EQ(Objects(doc.get()), 0u);

    // The measured size is the written one; a wider font measures wider.
    VpeRenderWrite(doc.get(), 200, 200, -1, -1, "Retention");
    // Both sizes are saved before the write, which replaces the last object's values with its own.
    const int width10 = VpeGet(doc.get(), VPE_LAST_WIDTH);
    const int height10 = VpeGet(doc.get(), VPE_LAST_HEIGHT);
    const int bottom = VpeWrite(doc.get(), 200, 200, -1, -1, "Retention");
    EXPECT_EQ(VpeGet(doc.get(), VPE_LAST_WIDTH), width10);
    EXPECT_EQ(bottom, 200 + height10);
    VpeSetFontSize(doc.get(), 20);
    VpeRenderWrite(doc.get(), 200, 200, -1, -1, "Retention");
    // Doubling the point size should about double the width. The tolerance is a fifth of the
    // smaller width: 150 would accept 270 to 330.
    EXPECT_NEAR(VpeGet(doc.get(), VPE_LAST_WIDTH), 2 * width10, width10 / 5);
}

TEST(PrintKit, WrappingBreaksLongWordsAndLeavesTheEmptyTextEmpty) {
    Doc doc(VpeOpenDoc(nullptr, "w", 0));
    VpeSetAutoBreak(doc.get(), 0);
    platform::printkit::detail::Measurer& m = doc->measurer;
    const platform::printkit::detail::FontSpec font;
    // A word wider than the column is broken between characters; every line fits.
    const int column = 100;
    const std::string word = "Pneumonoultramicroscopicsilicovolcanoconiosis";
    int widest = 0;
    // The measurer works in 0.01 mm while the column is in the kit's tenths, hence the factor of
    // 10: 100 becomes 1000, a column of 10 mm.
    const auto lines = m.Lines(font, word + " end", column * 10, widest);
    ASSERT_GT(lines.size(), 2u);
    std::string joined;
    for (const auto& l : lines) {
        EXPECT_LE(m.Width(font, l), column * 10) << l;
        EXPECT_FALSE(l.empty());
        // Joined without separators, because breaks inside a word drop nothing. Only a space at
        // which a line ends is lost.
        joined += l;
    }
    EXPECT_EQ(joined.substr(0, word.size()), word);
    EXPECT_EQ(lines.back().substr(lines.back().size() - 4), " end")
        << "the rest of the word and the next one share a line";
    // A column narrower than one character still takes one character a line.
    EXPECT_EQ(m.Lines(font, "abc", 1, widest).size(), 3u);
    // Paragraph marks break lines, CR LF as LF; an empty paragraph is an empty line.
    EXPECT_EQ(m.Lines(font, "one\r\n\ntwo", -1, widest),
              (std::vector<std::string>{"one", "", "two"}));

    // The empty text: no lines, no height, nothing drawn.
    EXPECT_EQ(VpeWrite(doc.get(), 300, 500, 900, VPE_FREE, ""), 500);
    EXPECT_EQ(VpeGet(doc.get(), VPE_LAST_HEIGHT), 0);
    EXPECT_EQ(Objects(doc.get()), 0u);
    // With a fixed bottom the object keeps the rectangle.
    EXPECT_EQ(VpeWrite(doc.get(), 300, 500, 900, 700, "text"), 700);
    EXPECT_EQ(Objects(doc.get()), 1u);
}

TEST(PrintKit, AutomaticBreaksCarryTextOntoNewPages) {
    ParentWnd parent;
    // Automatic breaks are left at their default, on, which this test depends on.
    Doc doc(VpeOpenDoc(&parent, "a", 0));
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "row " + std::to_string(i) + "\n";
    const int bottom = VpeWrite(doc.get(), 200, 200, 1900, VPE_FREE, text);
    EXPECT_GT(VpeGetPageCount(doc.get()), 1);
    EXPECT_EQ(VpeGetCurrentPage(doc.get()), VpeGetPageCount(doc.get()));
    // One message is sent for each page the text had to move on to, so the first page is not
    // counted.
    EXPECT_EQ(parent.autoBreaks, VpeGetPageCount(doc.get()) - 1);
    // The default output rectangle ends 1 cm above the foot of an A4 page: 2970 - 100 = 2870.
    EXPECT_LE(bottom, 2870);
    for (int p = 1; p <= VpeGetPageCount(doc.get()); ++p)
        for (const auto& t : doc->pages[static_cast<size_t>(p) - 1].texts)
            EXPECT_LE(t.rect.bottom, 2870);
    EXPECT_EQ(VpeGotoPage(doc.get(), 1), 1);
    // A page out of range leaves the current page alone, so the answer is still the 1 set just
    // before.
    EXPECT_EQ(VpeGotoPage(doc.get(), 99), 1);
}

TEST(PrintKit, PreviewShowsThePageAsPrintedAndAnnouncesItsEndOnce) {
    TempDir dir;
    ParentWnd parent;
    // A bare handle, because a successful preview takes over the document and closes it with the
    // window.
    VpeHandle doc = VpeOpenDoc(&parent, "Preview", 16);
    BuildReport(doc, RedPicture(dir));
    ASSERT_EQ(VpePreviewDoc(doc, nullptr, 1), 0);
    platform::ui::CWnd* preview = VpeGetPreviewWindow(doc);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(VpeGetWindowHandle(doc), preview->m_hWnd);
    EXPECT_TRUE(preview->IsWindowVisible());

    const QImage first = preview->GetQWidget()->grab().toImage();
    ASSERT_FALSE(first.isNull());
    first.save(QString::fromStdString(dir / "preview.png"));
    const int afterFirst = parent.paints;
    // No exact count is asked for, since showing the window may already have painted the page
    // before the grab does.
    EXPECT_GE(afterFirst, 1);
    preview->GetQWidget()->grab();
    EXPECT_GT(parent.paints, afterFirst) << "each repaint asks the user-drawn object again";

    // The page fills the desk below the toolbar with a margin of 10; find the black block
    // where the PDF page has it (1200..1600 x 1200..1400 of a 2100 x 2970 page).
    using Preview = CVpePreviewWnd;
    CRect client;
    preview->GetClientRect(&client);
    // Moving the top below the toolbar makes Height() give the desk alone, as the layout below
    // needs.
    client.top = Preview::kToolbarHeight;
    // The tighter direction decides the scale. With a desk 800 wide and 600 high, 780 / 2100 =
    // 0.371 and 580 / 2970 = 0.195, so the height wins.
    const double scale = std::min((client.Width() - 20) / 2100.0, (client.Height() - 20) / 2970.0);
    // Cut down to a whole number, so the page cannot outgrow the desk. In the same example 0.1953
    // * 254 = 49.6 gives 49, a page of 405 x 573 pixels with its corner at x 197, y 45.
    const int dpi = static_cast<int>(scale * 254.0);
    const int pw = MulDiv(2100, dpi, 254), ph = MulDiv(2970, dpi, 254);
    const int x0 = (client.Width() - pw) / 2, y0 = client.top + (client.Height() - ph) / 2;
    // Turns a place on the page in kit units into a pixel of the grabbed window, by the same
    // scaling and centring.
    auto at = [&](int kx, int ky) {
        return first.pixel(x0 + MulDiv(kx, dpi, 254), y0 + MulDiv(ky, dpi, 254));
    };
    EXPECT_TRUE(Near(at(1400, 1300), 0, 0, 0)) << "the black block";
    EXPECT_TRUE(Near(at(1700, 1300), 255, 255, 255)) << "beside it";
    EXPECT_TRUE(Near(at(400, 1700), 0, 0, 255)) << "the user-drawn object";
    EXPECT_TRUE(Near(first.pixel(3, Preview::kToolbarHeight + 3), 128, 128, 128))
        << "the desk around the page";

    // The toolbar turns the pages, shows which one, and zooms.
    auto* wnd = static_cast<Preview*>(preview);
    const int pages = VpeGetPageCount(doc);
    ASSERT_GT(pages, 1);
    EXPECT_EQ(wnd->GetDlgItem(Preview::kPageLabel)->GetWindowText(),
              "Page 1 of " + std::to_string(pages));
    EXPECT_FALSE(wnd->GetDlgItem(Preview::kPreviousPage)->IsWindowEnabled());
    // SendMessage returns after the command has been handled, so the page and the buttons can be
    // checked at once.
    wnd->SendMessage(platform::ui::WM_COMMAND, Preview::kNextPage, 0);
    EXPECT_EQ(wnd->GetPage(), 2);
    EXPECT_TRUE(wnd->GetDlgItem(Preview::kPreviousPage)->IsWindowEnabled());
    wnd->SendMessage(platform::ui::WM_COMMAND, Preview::kZoomIn, 0);
    EXPECT_EQ(wnd->GetZoom(), 2);
    EXPECT_TRUE(wnd->GetDlgItem(Preview::kZoomOut)->IsWindowEnabled());
    if (const char* keep = std::getenv("KORVANE_SCREENSHOT_DIR")) {
        platform::fs::CreateDirectories(keep);
        wnd->SendMessage(platform::ui::WM_COMMAND, Preview::kZoomOut, 0);
        // Saves the image grabbed earlier, with page 1 unzoomed, whatever the toolbar has done
        // since.
        first.save(QString::fromStdString(std::string(keep) + "/printkit-preview.png"));
    }

    preview->DestroyWindow(); // the window owns the document and closes it
    EXPECT_EQ(parent.destroys, 1);
    // The document is gone by now; only the pointer's value is compared.
    EXPECT_EQ(parent.lastDoc, doc);
}

TEST(PrintKit, ClosingADocumentWithItsPreviewOpenEndsThePreview) {
    ParentWnd parent;
    VpeHandle doc = VpeOpenDoc(&parent, "Preview", 16);
    ASSERT_EQ(VpePreviewDoc(doc, nullptr, 0), 0);
    // Closing from the document's side must also send the parent exactly one message, although
    // both the window and the document come to an end.
    VpeCloseDoc(doc);
    EXPECT_EQ(parent.destroys, 1);
}

TEST(PrintKit, APageBecomesAValidMetafile) {
    TempDir dir;
    ParentWnd parent;
    Doc doc(VpeOpenDoc(&parent, "emf", 0));
    BuildReport(doc.get(), RedPicture(dir));
    HENHMETAFILE mf = VpePageToMetafile(doc.get(), 1);
    ASSERT_NE(mf, nullptr);
    const std::vector<uint8_t> bytes = GetEnhMetaFileBytes(mf);
    std::vector<EmfRecord> records;
    std::string error;
    EXPECT_TRUE(ReadEmfRecords(bytes, records, &error)) << error;
    EXPECT_GT(records.size(), 5u);
    ENHMETAHEADER header;
    ASSERT_TRUE(ParseEmfHeader(bytes, header));
    // The frame is in 0.01 mm, so the page width of 2100 tenths becomes 21000.
    EXPECT_EQ(header.rclFrame.right, 21000);
    DeleteEnhMetaFile(mf);
    // The report has three pages, so 4 is the first number past the end.
    EXPECT_EQ(VpePageToMetafile(doc.get(), 4), nullptr);
}

TEST(PrintKit, PageFormatsAndOrientation) {
    Doc doc(VpeOpenDoc(nullptr, "f", 0));
    struct {
        int code, width, height;
    } formats[] = {{-1, 2100, 2970},
                   {-2, 2159, 2794},
                   {-12, 2970, 4200},
                   {-14, 1480, 2100},
                   {-41, 2159, 3302}};
    for (const auto& f : formats) {
        SCOPED_TRACE(f.code);
        ASSERT_EQ(VpeSetPageFormat(doc.get(), f.code), 1);
        EXPECT_EQ(VpeGetPageWidth(doc.get()), f.width);
        EXPECT_EQ(VpeGetPageHeight(doc.get()), f.height);
    }
    // The loop leaves the format of its last case in force, so A4 is set again before the page is
    // turned; landscape then makes the longer side, 2970, the width.
    VpeSetPageFormat(doc.get(), -1);
    VpeSetPageOrientation(doc.get(), VPE_LANDSCAPE);
    EXPECT_EQ(VpeGetPageWidth(doc.get()), 2970);
    VpeSetDefOutRect(doc.get(), CRect{150, 250, 2800, 1900});
    // Puts the last object far from the top, so the checks after the break can tell a reset to 250
    // from a value left over from this text.
    VpeWrite(doc.get(), 200, 1500, 1000, VPE_FREE, "Low on the page");
    VpePageBreak(doc.get());
    EXPECT_EQ(VpeGetPageWidth(doc.get()), 2970) << "a new page takes the current page's format";
    EXPECT_EQ(VpeGet(doc.get(), VPE_LAST_TOP), 250) << "output goes on at the new page's top";
    EXPECT_EQ(VpeGet(doc.get(), VPE_LAST_BOTTOM), 250);
    EXPECT_EQ(VpeGet(doc.get(), VPE_OUT_TOP), 250);
    EXPECT_EQ(VpeGetPageOrientation(doc.get()), VPE_LANDSCAPE);
}

TEST(PrintKit, BadInputIsRefusedWithoutAHalfMadePage) {
    TempDir dir;
    Doc doc(VpeOpenDoc(nullptr, "bad", 0));
    // The file exists and is named like a picture, so this case tests the content where the one
    // with the missing file tests the opening.
    Write(dir / "text.png", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'});
    EXPECT_NE(VpePicture(doc.get(), 0, 0, 100, 100, dir / "missing.png", 0), 0);
    EXPECT_NE(VpePicture(doc.get(), 0, 0, 100, 100, dir / "text.png", 0), 0);
    EXPECT_EQ(Objects(doc.get()), 0u);

    // 0 and -42 lie just outside the valid range of -1 to -41; the others have the wrong sign. The
    // width must stay at the 2100 of the first page.
    for (int code : {0, -42, 5, 9}) {
        EXPECT_EQ(VpeSetPageFormat(doc.get(), code), 0) << code;
        EXPECT_EQ(VpeGetPageWidth(doc.get()), 2100);
    }
    EXPECT_EQ(VpeSetPageOrientation(doc.get(), 3), 0);

    DEVMODE mode;
    const auto names = EncodeDevNames({"", "PDF", dir / "x.pdf", 0});
    // The valid file from which the cases below are copied, each with one change, so a refusal can
    // be put down to that change.
    const auto good = SetupFile(names, EncodeDevMode(mode));
    auto wrongHeader = good;
    wrongHeader[5] = 'X';
    auto longNames = good;
    // Offset 20 is where the length of the names begins, so the length no longer matches the bytes
    // that follow.
    longNames[20] = 0xFF;
    auto trailing = good;
    trailing.push_back(0);
    auto cut = good;
    // The mode loses its last three bytes while its stated length stays the same.
    cut.resize(good.size() - 3);
    auto badMode = good;
    // Counted from the end because the mode closes the file, while its start moves with the length
    // of the temporary path in the names.
    std::fill(badMode.end() - 120, badMode.end() - 118, 0); // dmSize inside the block becomes 0
    struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } setups[] = {{"wrong header", wrongHeader},
                  {"names longer than the file", longNames},
                  {"a byte after the mode", trailing},
                  {"cut short", cut},
                  {"a mode that is no printer mode", badMode}};
    for (const auto& s : setups) {
        SCOPED_TRACE(s.what);
        Write(dir / "setup.prs", s.bytes);
        EXPECT_EQ(VpeSetupPrinter(doc.get(), dir / "setup.prs", 0), VPE_SETUP_FAILED);
    }
    EXPECT_EQ(VpeSetupPrinter(doc.get(), dir / "nothing.prs", 0), VPE_SETUP_FAILED);
    // None of the refused files may leave a printer behind, not even one whose names were readable
    // before the fault was met.
    EXPECT_EQ(VpePrintDoc(doc.get(), 0), -1) << "no printer was taken";
}

int main(int argc, char** argv) {
    // The last argument 0 keeps a platform already chosen in the environment. This has to come
    // before InitUi, since Qt reads the variable when its application starts.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    platform::ui::InitUi(argc, argv);
    platform::ui::Headless::Enable(true);
    // Also runs the tests defined below main: they register themselves during static
    // initialization, before main is entered.
    return RUN_ALL_TESTS();
}

TEST(PrintKit, AVeryLongWordBreaksIntoFittingLinesThatKeepEveryCharacter) {
    Doc doc(VpeOpenDoc(nullptr, "w", 0));
    platform::printkit::detail::Measurer& m = doc->measurer;
    const platform::printkit::detail::FontSpec font;
    const int column = 600;
    // Letters, wide letters and two-byte characters, none of which may be split.
    std::string word;
    // The test for 7 comes first, so index 35 gives the two-byte character and not a W; index 5
    // gives W, and index 1 gives b.
    for (int i = 0; i < 20000; ++i)
        word += i % 7 == 0   ? "\xC3\xA9"
                : i % 5 == 0 ? "W"
                             : std::string(1, static_cast<char>('a' + i % 26));
    int widest = 0;
    const auto lines = m.Lines(font, "first " + word + " last", column * 10, widest);
    ASSERT_GT(lines.size(), 10u);
    EXPECT_EQ(lines.front(), "first");
    std::string joined;
    for (size_t i = 1; i < lines.size(); ++i) {
        EXPECT_LE(m.Width(font, lines[i]), column * 10) << i;
        // In UTF-8 a byte of the form 10xxxxxx continues a character. Masking with 0xC0 leaves
        // 0x80 for such a byte, so a line starting with one would have cut a character in two.
        EXPECT_NE(static_cast<unsigned char>(lines[i][0]) & 0xC0, 0x80u)
            << "a character split at line " << i;
        joined += lines[i];
    }
    // The space before "last" survives because the word's remainder and "last" share a line.
    EXPECT_EQ(joined, word + " last");
    EXPECT_LE(widest, column * 10);
}

TEST(PrintKit, ACancelledLayoutEndsAtOnceAndItsDocumentDoesNotPrint) {
    int asked = 0;
    // Answers false the first time and true from then on, so the layout has begun when it is told
    // to stop. The check holds a reference to the local counter and serves the whole process, so
    // it must be removed before the test ends.
    VpeSetCancelCheck([&] { return ++asked > 1; });
    Doc doc(VpeOpenDoc(nullptr, "c", 0));
    // 8 << 20 is 8388608 characters without a single space, so the layout can break only between
    // characters.
    const std::string word(8 << 20, 'x'); // hours of layout once
    VpeWrite(doc.get(), 100, 100, 700, VPE_FREE, word);
    EXPECT_TRUE(VpeIsCancelled(doc.get()));
    EXPECT_LT(VpeGetPageCount(doc.get()), 20) << "the layout went on after the check said stop";
    EXPECT_EQ(VpePrintDoc(doc.get(), 0), -1);
    VpeSetCancelCheck(nullptr);
    Doc fresh(VpeOpenDoc(nullptr, "d", 0));
    // Being cancelled belongs to the document, so one opened after the check is removed starts
    // without it.
    EXPECT_FALSE(VpeIsCancelled(fresh.get()));
}
