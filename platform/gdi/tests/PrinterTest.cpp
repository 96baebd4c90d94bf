// Printer descriptions and the PDF printer: the byte blocks keep their layout and are
// refused when cut or inconsistent; a page drawn through the printer context holds the
// drawn text.
#include "platform/gdi/ImageList.h"
#include "platform/gdi/PrinterSetup.h"
#include "platform/gdi/Resources.h"
#include "platform/gdi/tests/Support.h"

#include "platform/fs/FileSystem.h"
#include "tests/support/TempDir.h"

#include <QBuffer>
#include <QImage>

#include <cstring>
#include <map>
#include <regex>
#include <sstream>
#include <zlib.h>

namespace platform::gdi {
namespace {

// The printer block tests encode a valid block, then damage copies of it and expect the parsers to
// refuse them. The printing test sends two pages through a printer context into a temporary file,
// ends the document and only then reads the file back, with PdfText turning its streams into
// searchable text. The bitmap test stands apart: it paints a small strip, packs it with Png,
// registers the bytes under a number and loads them through the bitmap and image list classes. The
// tests share no variables, so they can run in any order.
TEST(DevModeTest, EncodesTheDocumentedLayoutAndParsesItBack) {
    DEVMODE m;
    m.dmDeviceName = "Laser 5";
    m.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_PRINTQUALITY;
    m.dmOrientation = DMORIENT_LANDSCAPE;
    m.dmPaperSize = DMPAPER_A3;
    m.dmPrintQuality = DMRES_HIGH;
    m.driverExtra = {1, 2, 3, 4, 5};
    std::vector<uint8_t> b = EncodeDevMode(m);
    // The fixed part takes 156 bytes and the driver part 5, which makes 161.
    ASSERT_EQ(b.size(), 161u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data())), "Laser 5");
    // The 16-bit values are put together from single bytes, low byte first, so these checks don't
    // depend on the byte order of the machine.
    EXPECT_EQ(b[36] | (b[37] << 8), 156);                      // dmSize
    EXPECT_EQ(b[38] | (b[39] << 8), 5);                        // dmDriverExtra
    EXPECT_EQ(b[44] | (b[45] << 8), 2);                        // orientation
    EXPECT_EQ(b[46] | (b[47] << 8), 8);                        // paper size
    // Without the cast the bytes FC FF would read as 65532 instead of -4.
    EXPECT_EQ(static_cast<int16_t>(b[58] | (b[59] << 8)), -4); // print quality
    DEVMODE back;
    ASSERT_TRUE(ParseDevMode(b.data(), b.size(), back));
    EXPECT_EQ(back.dmDeviceName, "Laser 5");
    EXPECT_EQ(back.dmOrientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(back.dmPaperSize, DMPAPER_A3);
    EXPECT_EQ(back.dmPrintQuality, DMRES_HIGH);
    EXPECT_EQ(back.driverExtra, m.driverExtra);
    // Encoding the parsed structure again also catches a field that the parser loses and the
    // checks above don't name.
    EXPECT_EQ(EncodeDevMode(back), b);

    std::string why;
    EXPECT_FALSE(ParseDevMode(b.data(), b.size() - 1, back, &why)); // the driver part is cut
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(ParseDevMode(b.data(), 30, back));
    std::vector<uint8_t> small = b;
    // All 161 bytes are still there, so it is the declared size of 40 that gets refused, not the
    // length of the buffer.
    small[36] = 40;
    small[37] = 0;
    EXPECT_FALSE(ParseDevMode(small.data(), small.size(), back));
    // A shorter fixed part of an older writer: the fields after it read as 0.
    std::vector<uint8_t> older(b.begin(), b.begin() + 60);
    // Sixty bytes end just after the print quality at 58 and 59, so dmColor is the first field
    // left out. The high byte of the size is already 0, since 156 fits in one byte.
    older[36] = 60;
    // With the driver size left at 5 the block would claim 65 bytes and be refused as cut.
    older[38] = 0;
    ASSERT_TRUE(ParseDevMode(older.data(), older.size(), back));
    EXPECT_EQ(back.dmPrintQuality, DMRES_HIGH);
    EXPECT_EQ(back.dmColor, 0);
}

TEST(DevNamesTest, OffsetsPointAtTerminatedNamesInsideTheBlock) {
    DEVNAMES n{"winspool", "PDF", "C:\\out\\report.pdf", DN_DEFAULTPRN};
    std::vector<uint8_t> b = EncodeDevNames(n);
    EXPECT_EQ(b[0], 8); // the driver name follows the four offsets
    DEVNAMES back;
    ASSERT_TRUE(ParseDevNames(b.data(), b.size(), back));
    EXPECT_EQ(back.driver, "winspool");
    EXPECT_EQ(back.device, "PDF");
    EXPECT_EQ(back.output, "C:\\out\\report.pdf");
    EXPECT_EQ(back.wDefault, DN_DEFAULTPRN);

    std::vector<uint8_t> outside = b;
    // Bytes 4 and 5 hold the offset of the output name; it now points one past the last byte.
    outside[4] = static_cast<uint8_t>(b.size());
    EXPECT_FALSE(ParseDevNames(outside.data(), outside.size(), back));
    std::vector<uint8_t> unterminated = b;
    // The last byte is the terminator of the last name, so that name would run on past the end of
    // the block.
    unterminated.pop_back();
    EXPECT_FALSE(ParseDevNames(unterminated.data(), unterminated.size(), back));
    std::vector<uint8_t> intoHeader = b;
    // The device name would start at byte 4, inside the offsets themselves.
    intoHeader[2] = 4;
    EXPECT_FALSE(ParseDevNames(intoHeader.data(), intoHeader.size(), back));
    // Four offsets of two bytes need 8 bytes, so 6 can't hold even the header.
    EXPECT_FALSE(ParseDevNames(b.data(), 6, back));
}

// The text a PDF shows: the glyph codes of its content streams through the fonts'
// ToUnicode maps.
std::string PdfText(const std::string& pdf) {
    std::vector<std::string> streams;
    size_t at = 0;
    while ((at = pdf.find("stream", at)) != std::string::npos) {
        size_t start = at + 6;
        if (pdf.compare(start, 2, "\r\n") == 0)
            start += 2;
        else if (pdf[start] == '\n')
            start += 1;
        else {
            // The word is not followed by a line break, so it doesn't open a stream; the search
            // goes on behind it.
            at = start;
            continue;
        }
        size_t end = pdf.find("endstream", start);
        if (end == std::string::npos)
            break;
        std::string raw = pdf.substr(start, end - start);
        // uncompress doesn't grow its buffer, so the room is set beforehand: 100 packed bytes get
        // 3024. If unpacking fails, the stream is kept as it stands, which also covers streams
        // stored without compression.
        std::string out(raw.size() * 20 + 1024, '\0');
        // On entry n is the room in the buffer, on return the number of bytes written.
        uLongf n = out.size();
        if (uncompress(reinterpret_cast<Bytef*>(out.data()), &n,
                       reinterpret_cast<const Bytef*>(raw.data()), raw.size()) == Z_OK)
            streams.push_back(out.substr(0, n));
        else
            streams.push_back(raw);
        // Skips the 9 letters of "endstream"; otherwise the next search would find the "stream"
        // inside it and take it for a new opening.
        at = end + 9;
    }
    // bfchar pairs, bfrange triples and bfrange arrays.
    std::map<unsigned, char32_t> cmap;
    std::regex hexes("<([0-9A-Fa-f]+)>");
    // All streams feed one map, so a later entry replaces an earlier one for the same glyph code.
    for (const std::string& s : streams) {
        for (const char* section : {"beginbfchar", "beginbfrange"}) {
            size_t from = 0;
            while ((from = s.find(section, from)) != std::string::npos) {
                // "endbf" closes both kinds of section. If it is absent, the body runs to the end
                // of the stream and the next search finds nothing, which ends the loop.
                size_t to = s.find("endbf", from);
                std::string body = s.substr(from, to - from);
                bool ranges = std::strcmp(section, "beginbfrange") == 0;
                std::istringstream lines(body);
                std::string line;
                while (std::getline(lines, line)) {
                    std::vector<unsigned> v;
                    for (std::sregex_iterator it(line.begin(), line.end(), hexes), e; it != e; ++it)
                        v.push_back(static_cast<unsigned>(std::stoul((*it)[1], nullptr, 16)));
                    if (!ranges && v.size() == 2)
                        cmap[v[0]] = v[1];
                    if (ranges && v.size() >= 3) {
                        bool array = line.find('[') != std::string::npos;
                        // The values <10> <12> <41> map 10, 11 and 12 to 41, 42 and 43 (hex). With
                        // an array, <10> <12> [<41> <61> <30>], code 11 takes v[3], which is 61;
                        // codes beyond the end of the array map to 0.
                        for (unsigned c = v[0]; c <= v[1]; ++c)
                            cmap[c] = array ? (c - v[0] + 2 < v.size() ? v[c - v[0] + 2] : 0)
                                            : v[2] + (c - v[0]);
                    }
                }
                from = to;
            }
        }
    }
    std::string text;
    std::regex shown("<([0-9A-Fa-f]+)>\\s*Tj");
    for (const std::string& s : streams) {
        size_t from = 0;
        while ((from = s.find("BT", from)) != std::string::npos) {
            size_t to = s.find("ET", from);
            if (to == std::string::npos)
                break;
            std::string block = s.substr(from, to - from);
            for (std::sregex_iterator it(block.begin(), block.end(), shown), e; it != e; ++it) {
                std::string hex = (*it)[1];
                // A glyph code is four hex digits, so "00030004" gives the codes 3 and 4; a
                // shorter rest is ignored.
                for (size_t i = 0; i + 4 <= hex.size(); i += 4) {
                    auto found =
                        cmap.find(static_cast<unsigned>(std::stoul(hex.substr(i, 4), nullptr, 16)));
                    if (found == cmap.end())
                        continue;
                    // A tab counts as a space, so a phrase with blanks can still be found.
                    // Characters outside ASCII are dropped.
                    char32_t u = found->second == 9 ? U' ' : found->second;
                    if (u < 128)
                        text += static_cast<char>(u);
                }
            }
            // Each text block ends its own line, so a phrase is found only if its strings lie
            // within one block.
            text += '\n';
            from = to + 2;
        }
    }
    return text;
}

TEST(PdfPrinterTest, APageDrawnThroughThePrinterContextHoldsTheText) {
    suite::test::TempDir dir;
    std::string path = dir.path() + "/page.pdf";
    DEVMODE mode;
    mode.dmFields = DM_ORIENTATION | DM_PAPERSIZE;
    mode.dmOrientation = DMORIENT_LANDSCAPE;
    mode.dmPaperSize = DMPAPER_A4;
    CDC dc;
    ASSERT_TRUE(
        CreatePrinterDC(dc, EncodeDevNames({"winspool", "PDF", path, 0}), EncodeDevMode(mode)));
    EXPECT_EQ(dc.GetDeviceCaps(TECHNOLOGY), DT_RASPRINTER);
    EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSX), 600);
    EXPECT_NEAR(dc.GetDeviceCaps(HORZSIZE), 297, 1); // landscape A4
    EXPECT_NEAR(dc.GetDeviceCaps(VERTSIZE), 210, 1);
    // 297 mm at 600 dots per inch is 297 * 6000 / 254, about 7016 dots; the factor 10 keeps 25.4
    // mm per inch in whole numbers.
    EXPECT_NEAR(dc.GetDeviceCaps(HORZRES), MulDiv(297, 6000, 254), 3);
    EXPECT_EQ(dc.TextOut(0, 0, "before the document"), FALSE);

    ASSERT_GT(dc.StartDoc("Report"), 0);
    ASSERT_GT(dc.StartPage(), 0);
    CFont font;
    // The size is in tenths of a point, so this is 12 points. The font is made before the mapping
    // mode changes, and its height is worked out under the mode in force here.
    font.CreatePointFont(120, "Arial", &dc);
    dc.SelectObject(&font);
    dc.SetMapMode(MM_LOMETRIC);
    // MM_LOMETRIC counts in tenths of a millimetre with y growing upwards, so this is 20 mm in
    // from the left and 20 mm down.
    dc.TextOut(200, -200, "Peakora 1234.5678");
    dc.MoveTo(200, -300);
    dc.LineTo(1000, -300);
    dc.EndPage();
    ASSERT_GT(dc.StartPage(), 0);
    dc.TextOut(200, -200, "second page");
    dc.EndPage();
    ASSERT_GT(dc.EndDoc(), 0);

    std::string pdf;
    ASSERT_TRUE(platform::fs::ReadFile(path, pdf));
    EXPECT_EQ(pdf.compare(0, 5, "%PDF-"), 0);
    std::string text = PdfText(pdf);
    EXPECT_NE(text.find("Peakora 1234.5678"), std::string::npos) << text;
    EXPECT_NE(text.find("second page"), std::string::npos) << text;
    // The page count is looked up in the raw file, because PdfText returns only the drawn text.
    EXPECT_NE(pdf.find("/Count 2"), std::string::npos);
}

TEST(PdfPrinterTest, UnknownPrintersAndMalformedBlocksGiveNoContext) {
    CDC dc;
    EXPECT_FALSE(dc.CreateDC("winspool", "No Such Printer 42", "LPT1:"));
    std::vector<uint8_t> names = EncodeDevNames({"winspool", "PDF", "x.pdf", 0});
    std::vector<uint8_t> mode = EncodeDevMode(DEVMODE{});
    // The block still declares its full 156 bytes but holds 100.
    mode.resize(100); // cut
    EXPECT_FALSE(CreatePrinterDC(dc, names, mode));
    EXPECT_FALSE(CreatePrinterDC(dc, std::vector<uint8_t>(names.begin(), names.begin() + 5),
                                 EncodeDevMode(DEVMODE{})));
    // After three failed attempts the context must still have no handle attached.
    EXPECT_EQ(dc.GetSafeHdc(), nullptr);
}

// PNG is lossless, so the colours painted into the image can later be compared exactly.
std::vector<uint8_t> Png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

TEST(BitmapResourceTest, LoadsMappedBitmapsAndMaskedImageLists) {
    // A strip of two 16 x 16 images: magenta is the mask colour, light grey a face colour.
    QImage strip(32, 16, QImage::Format_RGB32);
    strip.fill(qRgb(255, 0, 255));
    // Each image gets an 8 x 8 square in its middle: x 4 to 11 in the first, 20 to 27 in the strip
    // for the second.
    for (int y = 4; y < 12; ++y)
        for (int x = 4; x < 12; ++x) {
            strip.setPixel(x, y, qRgb(192, 192, 192));
            strip.setPixel(x + 16, y, qRgb(0, 0, 200));
        }
    std::vector<uint8_t> png = Png(strip);
    RegisterImageResource(7001, png.data(), png.size());
    int w = 0, h = 0;
    ASSERT_TRUE(GetBitmapSize(7001, w, h));
    EXPECT_EQ(w, 32);

    CBitmap mapped;
    COLORMAP map[] = {{RGB(192, 192, 192), RGB(10, 20, 30)}};
    ASSERT_TRUE(mapped.LoadMappedBitmap(7001, map, 1));
    // Only the grey of the map changes; the blue square and the magenta around it keep their
    // colours.
    EXPECT_EQ(mapped.GetPixel(5, 5), RGB(10, 20, 30));
    EXPECT_EQ(mapped.GetPixel(20, 5), RGB(0, 0, 200));
    EXPECT_EQ(mapped.GetPixel(0, 0), RGB(255, 0, 255));
    CBitmap none;
    EXPECT_FALSE(none.LoadBitmap(7999));

    CImageList list;
    ASSERT_TRUE(list.Create(7001, 16, 1, RGB(255, 0, 255)));
    EXPECT_EQ(list.GetImageCount(), 2);
    test::Canvas c(40, 20);
    c.dc.FillSolidRect(CRect{0, 0, 40, 20}, RGB(0, 255, 0));
    // Image 1 starts at (20, 2), so canvas pixel (25, 7) is its pixel (5, 5), inside the blue
    // square, while (20, 2) is its magenta corner.
    ASSERT_TRUE(list.Draw(&c.dc, 1, CPoint{20, 2}, ILD_TRANSPARENT));
    EXPECT_EQ(c.At(20, 2), RGB(0, 255, 0)); // masked: the background shows
    EXPECT_EQ(c.At(25, 7), RGB(0, 0, 200));
    EXPECT_EQ(c.At(5, 5), RGB(0, 255, 0)); // image 0 was not drawn
    // With two images the last valid index is 1.
    EXPECT_FALSE(list.Draw(&c.dc, 2, CPoint{0, 0}, ILD_NORMAL));
    // The blue image moves down to index 0, which the drawing below confirms.
    EXPECT_TRUE(list.Remove(0));
    EXPECT_EQ(list.GetImageCount(), 1);
    list.Draw(&c.dc, 0, CPoint{0, 2}, ILD_NORMAL);
    EXPECT_EQ(c.At(5, 7), RGB(0, 0, 200));
}

} // namespace
} // namespace platform::gdi
