// Enhanced metafiles: a drawing recorded and played back gives the pixels of the direct
// drawing; the bytes are a valid EMF record by record; files and bytes round-trip;
// malformed bytes are refused.
#include "platform/gdi/EnhMetaFile.h"
#include "platform/gdi/tests/Support.h"

#include "platform/fs/FileSystem.h"
#include "tests/support/TempDir.h"

#include <cstring>
#include <functional>
#include <map>

namespace platform::gdi {
namespace {

using test::Canvas;
using test::kBlack;
using test::kWhite;

// The picture size in pixels. Scene's coordinates and the frame that Record computes both depend
// on it.
constexpr int W = 160, H = 100;

// Something of every kind the display draws: clipped curves, a frame, peak shading,
// labels cut out of the clip region, turned titles, an XOR outline and a blit.
void Scene(CDC& dc) {
    // Selects the whole picture as the clip region, which the RGN_DIFF further down then subtracts
    // the label box from.
    CRgn clip;
    clip.CreateRectRgn(0, 0, W, H);
    dc.SelectClipRgn(&clip);
    CPen curve(PS_SOLID, 1, RGB(200, 0, 0));
    CPen* oldPen = dc.SelectObject(&curve);
    std::vector<CPoint> pts;
    // The remainder runs from 0 to 40, so the curve zigzags between y 20 and 60 and is the same in
    // each run: x = 5 gives 185 % 41 = 21 and y = 39.
    for (int x = 5; x < 150; x += 3)
        pts.push_back({x, 60 - (x * 37 % 41)});
    dc.Polyline(pts.data(), static_cast<int>(pts.size()));
    CBrush fill(RGB(0, 160, 0));
    CBrush* oldBrush = dc.SelectObject(&fill);
    CPoint peak[] = {{20, 80}, {30, 62}, {40, 80}};
    CRgn area;
    area.CreatePolygonRgn(peak, 3, ALTERNATE);
    dc.PaintRgn(&area);
    // Without a brush the rectangle is a bare frame; with the green one still selected it would
    // cover the curve and the peak.
    dc.SelectStockObject(NULL_BRUSH);
    dc.Rectangle(2, 2, W - 2, H - 2);
    // A label: its box is cut out of the clip region, so the next line leaves it free.
    LOGFONT lf;
    lf.lfHeight = -12;
    lf.lfFaceName = "Arial";
    CFont label;
    label.CreateFontIndirect(&lf);
    CFont* oldFont = dc.SelectObject(&label);
    dc.SetBkColor(RGB(255, 255, 200));
    CRect box{60, 20, 100, 36};
    // The opaque flag fills the box with the background colour set above, and the clipped flag
    // keeps the glyphs inside it.
    dc.ExtTextOut(62, 22, ETO_OPAQUE | ETO_CLIPPED, &box, "123.4");
    CRgn cut;
    cut.CreateRectRgnIndirect(&box);
    dc.SelectClipRgn(&cut, RGN_DIFF);
    // The line at y = 28 crosses the label box, which spans y 20 to 35, so it shows whether the
    // cut took effect: x 60 to 99 must stay untouched.
    dc.MoveTo(0, 28);
    dc.LineTo(W, 28);
    // A turned title, right aligned.
    lf.lfEscapement = lf.lfOrientation = 900;
    CFont turned;
    // The escapement counts tenths of a degree, so 900 makes the text run upwards.
    turned.CreateFontIndirect(&lf);
    dc.SelectObject(&turned);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(0, 0, 180));
    dc.SetTextAlign(TA_RIGHT | TA_TOP);
    // Puts a save and a restore record into the recording; the record test further down looks for
    // both.
    int saved = dc.SaveDC();
    dc.TextOut(10, 10, "Intens. [a.u.]");
    dc.RestoreDC(saved);
    // This mode combines the pen with the pixels beneath, so the result matches only if playback
    // has drawn the same things before it. The null brush is still selected, so the inside stays
    // as it is.
    dc.SetROP2(R2_NOTXORPEN);
    dc.Rectangle(110, 50, 150, 90);
    dc.SetROP2(R2_COPYPEN);
    // Drops the clip region together with the label cut; what follows may draw anywhere.
    dc.SelectClipRgn(nullptr);
    dc.DrawText("Spectrum 1 of a long title", CRect{100, 80, 158, 98},
                DT_RIGHT | DT_END_ELLIPSIS | DT_SINGLELINE | DT_NOPREFIX);
    // The pen, brush and fonts above are locals that end with this function while dc lives on, so
    // the earlier objects go back in first.
    dc.SelectObject(oldFont);
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
    dc.Draw3dRect(CRect{120, 5, 150, 15}, RGB(255, 255, 255), RGB(64, 64, 64));
    // The left half is coloured and the right half keeps the canvas's white, so a shifted or
    // mirrored blit would show.
    Canvas stamp(8, 8);
    stamp.dc.FillSolidRect(CRect{0, 0, 4, 8}, RGB(10, 200, 250));
    dc.BitBlt(140, 30, 8, 8, &stamp.dc, 0, 0, SRCCOPY);
    dc.PatBlt(130, 30, 5, 5, DSTINVERT);
}

// Runs draw on an enhanced metafile context and returns the closed metafile, which the caller must
// delete. The default empty file name is for recordings that the tests use by handle alone. EXPECT
// is used because a fatal assertion returns without a value and cannot stand in a function that
// returns one.
HENHMETAFILE Record(void (*draw)(CDC&), const std::string& file = {}) {
    CMetaFileDC mf;
    // Serves as the reference device, so one pixel of bitmap is enough: what counts is its
    // resolution of 1920 x 1080 pixels on 508 x 286 mm. The 160 x 100 picture thus gets a frame of
    // 4233 x 2648.
    CMemoryDC screen(nullptr, 1, 1);
    // The frame of a W x H picture at the screen's resolution, in 0.01 mm.
    CRect frame{0, 0, MulDiv(W, 50800, 1920), MulDiv(H, 28600, 1080)};
    EXPECT_TRUE(mf.CreateEnhanced(&screen, file, &frame, std::string("Peakora\0Scene\0\0", 15)));
    draw(mf);
    return mf.CloseEnhanced();
}

// Copies the bytes because a record field need not be aligned in the vector. The value comes out
// in the machine's byte order, and at + 4 must not pass the end.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

TEST(MetafileTest, PlaybackMatchesTheDirectDrawing) {
    Canvas direct(W, H);
    Scene(direct.dc);
    HENHMETAFILE mf = Record(Scene);
    ASSERT_NE(mf, nullptr);
    Canvas played(W, H);
    // The target rectangle has the size of the recorded picture, so playback neither stretches nor
    // shrinks it.
    ASSERT_TRUE(played.dc.PlayMetaFile(mf, CRect{0, 0, W, H}));
    // Guards the comparison below: two blank canvases would match as well.
    EXPECT_GT(test::DifferentPixels(direct.dc, Canvas(W, H).dc, W, H),
              500); // the scene draws something
    // Text runs drawn the same way give the same glyphs; allow a few antialiased pixels.
    EXPECT_LE(test::DifferentPixels(direct.dc, played.dc, W, H, 48), 8);
    DeleteEnhMetaFile(mf);
}

TEST(MetafileTest, PlaybackStretchesToTheRectangleAndStaysInsideTheTargetsClip) {
    auto square = [](CDC& dc) { dc.FillSolidRect(CRect{0, 0, W, H}, RGB(0, 0, 255)); };
    // The unary plus turns the lambda, which captures nothing, into the plain function pointer
    // that Record takes.
    HENHMETAFILE mf = Record(+square);
    Canvas big(2 * W, 2 * H);
    big.dc.PlayMetaFile(mf, CRect{0, 0, 2 * W, 2 * H});
    // The 160 x 100 square must fill 320 x 200 to the last pixel, which shows a scale of 2 without
    // an uncovered edge.
    EXPECT_EQ(test::Ink(big.dc, 2 * W, 2 * H), (CRect{0, 0, 2 * W, 2 * H}));

    Canvas clipped(W, H);
    clipped.dc.IntersectClipRect(10, 10, 50, 40);
    // A colour unlike the default black, so that a state restored after playback can be told from
    // one that was reset.
    clipped.dc.SetTextColor(RGB(1, 2, 3));
    clipped.dc.PlayMetaFile(mf, CRect{0, 0, W, H});
    clipped.dc.SelectClipRgn(nullptr);
    EXPECT_EQ(test::Ink(clipped.dc, W, H), (CRect{10, 10, 50, 40}));
    EXPECT_EQ(clipped.dc.GetTextColor(), RGB(1, 2, 3)); // the target's state comes back
    EXPECT_EQ(clipped.dc.GetMapMode(), MM_TEXT);

    // A metafile's own clip region cannot reach past the target's.
    auto escape = [](CDC& dc) {
        dc.SelectClipRgn(nullptr);
        dc.FillSolidRect(CRect{0, 0, W, H}, RGB(255, 0, 0));
    };
    HENHMETAFILE esc = Record(+escape);
    Canvas kept(W, H);
    kept.dc.IntersectClipRect(0, 0, 20, 20);
    kept.dc.PlayMetaFile(esc, CRect{0, 0, W, H});
    kept.dc.SelectClipRgn(nullptr);
    // The recording drops its clip region and fills everything, yet just the 20 x 20 pixels that
    // the target allows may change.
    EXPECT_EQ(test::Ink(kept.dc, W, H), (CRect{0, 0, 20, 20}));
    DeleteEnhMetaFile(mf);
    DeleteEnhMetaFile(esc);
}

TEST(MetafileTest, MetricModesPlayBackInPlace) {
    // MM_LOMETRIC with y up, as the report graphics are laid out.
    auto metric = [](CDC& dc) {
        dc.SetMapMode(MM_LOMETRIC);
        dc.SelectStockObject(BLACK_BRUSH);
        // A fill without a pen is one pixel smaller at the right and bottom. The square spans
        // device pixels 38 to 76, which makes the expected width 76 - 38 - 1 = 37.
        dc.SelectStockObject(NULL_PEN);
        dc.Rectangle(100, -100, 200, -200); // 1 cm to 2 cm from the top left
    };
    HENHMETAFILE mf = Record(+metric);
    Canvas c(W, H);
    c.dc.PlayMetaFile(mf, CRect{0, 0, W, H});
    CRect ink = test::Ink(c.dc, W, H);
    // 10 mm at 1920 pixels over 508 mm are 37.8 pixels.
    EXPECT_NEAR(ink.left, 38, 1);
    EXPECT_NEAR(ink.top, 38, 1);
    EXPECT_NEAR(ink.Width(), 37, 1);
    DeleteEnhMetaFile(mf);
}

TEST(MetafileTest, RecordsAreValidByThePublicFormat) {
    HENHMETAFILE mf = Record(Scene);
    std::vector<uint8_t> bytes = GetEnhMetaFileBytes(mf);
    std::vector<EmfRecord> records;
    std::string why;
    // The rest of the test indexes records and bytes by what this call found, so a failure has to
    // stop it here.
    ASSERT_TRUE(ReadEmfRecords(bytes, records, &why)) << why;
    ENHMETAHEADER h;
    ASSERT_TRUE(GetEnhMetaFileHeader(mf, &h));
    EXPECT_EQ(h.iType, EMR_HEADER);
    EXPECT_EQ(h.dSignature, 0x464D4520u);
    EXPECT_EQ(h.nVersion, 0x10000u);
    // 108 bytes is the header's fixed part; the description starts right behind it, as checked
    // below.
    EXPECT_GE(h.nSize, 108u);
    EXPECT_EQ(h.nSize % 4, 0u);
    EXPECT_EQ(h.nBytes, bytes.size());
    EXPECT_EQ(h.nRecords, records.size());
    // Handle 0 stands for the metafile itself, so a recording that creates at least one object
    // counts two or more.
    EXPECT_GE(h.nHandles, 2);
    EXPECT_EQ(h.szlDevice, (CSize{1920, 1080}));
    EXPECT_EQ(h.szlMillimeters, (CSize{508, 286}));
    EXPECT_EQ(h.rclFrame, (CRect{0, 0, MulDiv(W, 50800, 1920), MulDiv(H, 28600, 1080)}));
    EXPECT_EQ(h.offDescription, 108u);
    // The length is given because the text holds NULs: 7 + 1 + 5 + 2 = 15. A plain literal would
    // stop after the first word.
    EXPECT_EQ(h.description, std::string("Peakora\0Scene\0\0", 15));
    EXPECT_GE(h.rclBounds.left, 0);
    EXPECT_LE(h.rclBounds.right, W + 20);

    // Every record is 4-aligned, inside the file, and the file ends with the EOF record.
    uint32_t at = 0;
    std::map<uint32_t, int> seen;
    for (const EmfRecord& r : records) {
        // Adding up the sizes proves that the records follow one another without gaps; after the
        // loop the sum must be the length of the whole file.
        EXPECT_EQ(r.offset, at);
        EXPECT_EQ(r.size % 4, 0u);
        EXPECT_EQ(U32(bytes, r.offset), r.type);
        EXPECT_EQ(U32(bytes, r.offset + 4), r.size);
        at += r.size;
        ++seen[r.type];
    }
    EXPECT_EQ(at, bytes.size());
    EXPECT_EQ(records.front().type, EMR_HEADER);
    EXPECT_EQ(records.back().type, EMR_EOF);
    // Five 32-bit fields. The last, at offset 16, repeats the record's size, which lets a reader
    // find this record from the end of the file.
    EXPECT_EQ(records.back().size, 20u);
    EXPECT_EQ(U32(bytes, records.back().offset + 16), 20u); // nSizeLast
    // Looking up a type that never occurred inserts a count of 0, so a missing record fails the
    // check and is named by its number.
    for (uint32_t type :
         {EMR_CREATEPEN, EMR_CREATEBRUSHINDIRECT, EMR_EXTCREATEFONTINDIRECTW, EMR_SELECTOBJECT,
          EMR_DELETEOBJECT, EMR_POLYLINE16, EMR_RECTANGLE, EMR_EXTTEXTOUTW, EMR_EXTSELECTCLIPRGN,
          EMR_PAINTRGN, EMR_SAVEDC, EMR_RESTOREDC, EMR_SETROP2, EMR_SETTEXTALIGN, EMR_BITBLT,
          EMR_MOVETOEX, EMR_LINETO, EMR_SETBKMODE, EMR_SETTEXTCOLOR})
        EXPECT_GT(seen[type], 0) << type;

    // The turned font carries its escapement; a text record its string and spacing.
    bool turned = false, label = false;
    for (const EmfRecord& r : records) {
        if (r.type == EMR_EXTCREATEFONTINDIRECTW) {
            // 12 bytes for type, size and handle, then 320 for the extended font description.
            EXPECT_EQ(r.size, 332u);
            // Past the 12 leading bytes, 8 more skip the font's height and width and reach the
            // escapement.
            if (static_cast<int32_t>(U32(bytes, r.offset + 12 + 8)) == 900)
                turned = true;
        }
        if (r.type == EMR_EXTTEXTOUTW) {
            // The offsets 44, 48 and 72 hold the character count, the string's offset and the
            // spacing's offset; both offsets count from the start of the record.
            uint32_t n = U32(bytes, r.offset + 44), offString = U32(bytes, r.offset + 48),
                     offDx = U32(bytes, r.offset + 72);
            EXPECT_EQ(offString % 4, 0u);
            // Each character has a 4-byte spacing value, and the whole array must lie inside the
            // record.
            EXPECT_LE(offDx + 4 * n, r.size);
            std::u16string s(n, u' ');
            // The string is UTF-16, two bytes for each of the n units.
            std::memcpy(s.data(), bytes.data() + r.offset + offString, 2 * n);
            if (s == u"123.4")
                label = true;
        }
        // Offset 12 holds the combine mode, so this picks out the label cut and passes over the
        // plain selection that Scene starts with. The region data begins at 16 and its first
        // rectangle at 16 + 32 = 48, where the left edge of 60 stands.
        if (r.type == EMR_EXTSELECTCLIPRGN && U32(bytes, r.offset + 12) == RGN_DIFF) {
            // RGNDATA: a 32-byte header, one rectangle: the label box.
            EXPECT_EQ(U32(bytes, r.offset + 16), 32u);
            EXPECT_EQ(U32(bytes, r.offset + 24), 1u);
            EXPECT_EQ(static_cast<int32_t>(U32(bytes, r.offset + 48)), 60);
        }
    }
    EXPECT_TRUE(turned);
    EXPECT_TRUE(label);
    DeleteEnhMetaFile(mf);
}

TEST(MetafileTest, FilesAndBytesRoundTrip) {
    suite::test::TempDir dir;
    std::string path = dir.path() + "/scene.emf";
    // With a path the recording is also written to disk, where the next call reads it back.
    HENHMETAFILE mf = Record(Scene, path);
    ASSERT_NE(mf, nullptr);
    HENHMETAFILE read = GetEnhMetaFile(path);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(GetEnhMetaFileBytes(read), GetEnhMetaFileBytes(mf));

    std::string copyPath = dir.path() + "/copy.emf";
    HENHMETAFILE copy = CopyEnhMetaFile(mf, copyPath);
    std::string onDisk;
    ASSERT_TRUE(platform::fs::ReadFile(copyPath, onDisk));
    // With a null buffer the call copies nothing and returns the number of bytes needed.
    EXPECT_EQ(onDisk.size(), GetEnhMetaFileBits(mf, 0, nullptr));

    std::vector<uint8_t> buffer(GetEnhMetaFileBits(mf, 0, nullptr));
    // A buffer one byte too small gives 0; the exact size on the next call gives the full count.
    EXPECT_EQ(GetEnhMetaFileBits(mf, static_cast<UINT>(buffer.size() - 1), buffer.data()), 0u);
    ASSERT_EQ(GetEnhMetaFileBits(mf, static_cast<UINT>(buffer.size()), buffer.data()),
              buffer.size());
    HENHMETAFILE back = SetEnhMetaFileBits(static_cast<UINT>(buffer.size()), buffer.data());
    ASSERT_NE(back, nullptr);
    Canvas a(W, H), b(W, H);
    a.dc.PlayMetaFile(mf, CRect{0, 0, W, H});
    b.dc.PlayMetaFile(back, CRect{0, 0, W, H});
    // Both canvases are playbacks of the same bytes, so no difference at all is allowed, unlike in
    // the comparison with direct drawing.
    EXPECT_EQ(test::DifferentPixels(a.dc, b.dc, W, H), 0);

    EXPECT_EQ(GetEnhMetaFile(dir.path() + "/missing.emf"), nullptr);
    for (HENHMETAFILE h : {mf, read, copy, back})
        DeleteEnhMetaFile(h);
}

TEST(MetafileTest, MalformedBytesAreRefused) {
    HENHMETAFILE mf = Record(Scene);
    // A vector of its own, so the metafile can be deleted before the cases run.
    const std::vector<uint8_t> good = GetEnhMetaFileBytes(mf);
    DeleteEnhMetaFile(mf);
    std::vector<EmfRecord> records;
    ASSERT_TRUE(ReadEmfRecords(good, records));
    // Spoiling the second record leaves the header intact, so those cases test the walk through
    // the records. Its size field lies 4 bytes in.
    const uint32_t second = records[1].offset;
    auto put = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
        std::memcpy(b.data() + at, &v, 4);
    };
    // Each case damages one thing in a valid file. In the header, 40 is the signature, 48 the byte
    // count, 52 the record count and 64 the description's offset. The last 20 bytes are the end
    // record, so cutting them or changing its type leaves the file without one. A record size of 0
    // matters because a reader that trusted it would never move on.
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> spoil;
    } cases[] = {
        {"cut short", [](auto& b) { b.resize(b.size() - 20); }},
        {"too short for a header", [](auto& b) { b.resize(40); }},
        {"no signature", [&](auto& b) { put(b, 40, 0x12345678); }},
        {"no header record", [&](auto& b) { put(b, 0, EMR_EOF); }},
        {"record size not a multiple of 4", [&](auto& b) { put(b, second + 4, 10); }},
        {"record size zero", [&](auto& b) { put(b, second + 4, 0); }},
        {"record past the end", [&](auto& b) { put(b, second + 4, 0x7FFFFFF0); }},
        {"no end-of-file record", [&](auto& b) { put(b, b.size() - 20, EMR_SAVEDC); }},
        {"wrong record count", [&](auto& b) { put(b, 52, U32(b, 52) + 1); }},
        {"nBytes beyond the data",
         [&](auto& b) { put(b, 48, static_cast<uint32_t>(b.size() + 4)); }},
        {"description outside the header", [&](auto& b) { put(b, 64, 0x10000); }},
    };
    for (const Case& c : cases) {
        // Starts from the good bytes again, so that damage from one case does not carry over to
        // the next.
        std::vector<uint8_t> bad = good;
        c.spoil(bad);
        std::string why;
        EXPECT_FALSE(ReadEmfRecords(bad, records, &why)) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
        // Creating a metafile from the bytes has to refuse them too, beyond what the record reader
        // does.
        EXPECT_EQ(SetEnhMetaFileBits(static_cast<UINT>(bad.size()), bad.data()), nullptr) << c.what;
    }
}

TEST(MetafileTest, PrinterReferenceGivesPrinterMetricsAndFrame) {
    suite::test::TempDir dir;
    // Declared before mf and so destroyed after it; mf takes its measurements from this context's
    // attributes.
    CDC printer;
    ASSERT_TRUE(printer.CreateDC("", "PDF", dir.path() + "/ref.pdf"));
    CMetaFileDC mf;
    ASSERT_TRUE(mf.CreateEnhanced(&printer, {}, nullptr, "Peakora"));
    mf.SetAttribDC(printer.m_hAttribDC);
    CFont font;
    // The size is in tenths of a point: 10 points are about 83 pixels at the printer's 600 dots
    // per inch and 13 on the 96-dot screen.
    font.CreatePointFont(100, "Arial", &printer);
    mf.SelectObject(&font);
    CSize onPrinter = mf.GetTextExtent("calibration");
    CMemoryDC screen(nullptr, 1, 1);
    CFont screenFont;
    screenFont.CreatePointFont(100, "Arial", &screen);
    screen.SelectObject(&screenFont);
    CSize onScreen = screen.GetTextExtent("calibration");
    // The expected ratio is 6.25; the tolerance leaves room for rounding to whole pixels at the
    // small screen size.
    EXPECT_NEAR(static_cast<double>(onPrinter.cx) / onScreen.cx, 600.0 / 96.0, 0.3);
    EXPECT_EQ(mf.GetDeviceCaps(LOGPIXELSX), 600);
    // At 600 dots per inch this is 1 by 0.5 inch, or 2540 by 1270 in the frame's unit of 0.01 mm.
    mf.FillSolidRect(CRect{0, 0, 600, 300}, RGB(0, 0, 0));
    HENHMETAFILE h = mf.CloseEnhanced();
    ENHMETAHEADER header;
    ASSERT_TRUE(GetEnhMetaFileHeader(h, &header));
    // Without a frame given, the frame is what was drawn: one by half an inch.
    EXPECT_NEAR(header.rclFrame.right, 2540, 30);
    EXPECT_NEAR(header.rclFrame.bottom, 1270, 30);
    // A description given without NULs gets two at its end: 7 + 2 = 9 characters.
    EXPECT_EQ(header.description, std::string("Peakora\0\0", 9));
    DeleteEnhMetaFile(h);
}

} // namespace
} // namespace platform::gdi
