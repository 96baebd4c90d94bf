// The document side of the print kit: pages, attributes, text layout, lines, boxes,
// pictures, user-drawn objects and the printer setup.
#include "platform/printkit/Internal.h"

#include "platform/fs/FileSystem.h"
#include "platform/gdi/PrinterSetup.h"

#include <algorithm>
#include <cstring>

namespace platform::printkit {

using namespace platform::gdi;
using detail::FontSpec;
using detail::Measurer;

namespace {

// Paper sizes of the page formats -1 to -41, in tenths of a millimetre, portrait.
struct Format {
    int code, width, height;
};
// A few entries are wider than high, such as -9 with 4318 x 2794. Orient turns them to suit a
// page's orientation, while VpeSetDevPaperFormat takes the sizes as they stand.
constexpr Format kFormats[] = {
    {-1, 2100, 2970},  // A4
    {-2, 2159, 2794},  // Letter
    {-3, 2159, 3556},  // Legal
    {-4, 4318, 5588},  // C sheet
    {-5, 5588, 8636},  // D sheet
    {-6, 8636, 11176}, // E sheet
    {-7, 2159, 2794},  // Letter small
    {-8, 2794, 4318},  // Tabloid
    {-9, 4318, 2794},  // Ledger
    {-10, 1397, 2159}, // Statement
    {-11, 1841, 2667}, // Executive
    {-12, 2970, 4200}, // A3
    {-13, 2100, 2970}, // A4 small
    {-14, 1480, 2100}, // A5
    {-15, 2500, 3540}, // B4
    {-16, 1820, 2570}, // B5
    {-17, 2159, 3302}, // Folio
    {-18, 2150, 2750}, // Quarto
    {-19, 2540, 3556}, // 10 x 14 in
    {-20, 2794, 4318}, // 11 x 17 in
    {-21, 2159, 2794}, // Note
    {-22, 984, 2254},  // Envelope #9
    {-23, 1047, 2413}, // Envelope #10
    {-24, 1143, 2635}, // Envelope #11
    {-25, 1206, 2794}, // Envelope #12
    {-26, 1270, 2921}, // Envelope #14
    {-27, 1100, 2200}, // Envelope DL
    {-28, 1620, 2290}, // Envelope C5
    {-29, 3240, 4580}, // Envelope C3
    {-30, 2290, 3240}, // Envelope C4
    {-31, 1140, 1620}, // Envelope C6
    {-32, 1140, 2290}, // Envelope C65
    {-33, 2500, 3530}, // Envelope B4
    {-34, 1760, 2500}, // Envelope B5
    {-35, 1760, 1250}, // Envelope B6
    {-36, 1100, 2300}, // Envelope Italy
    {-37, 984, 1905},  // Envelope Monarch
    {-38, 920, 1651},  // Envelope 6 3/4
    {-39, 3778, 2794}, // US standard fanfold
    {-40, 2159, 3048}, // German standard fanfold
    {-41, 2159, 3302}, // German legal fanfold
};

// Swaps the sides only when they disagree with the orientation, so calling it twice does no harm:
// 2100 x 2970 in landscape becomes 2970 x 2100 and then stays. For a square page the swap changes
// nothing.
void Orient(detail::Page& page) {
    const bool landscape = page.orientation == VPE_LANDSCAPE;
    if (landscape == (page.width < page.height))
        std::swap(page.width, page.height);
}

// Splits UTF-8 text at code points.
size_t NextCodePoint(const std::string& s, size_t i) {
    // Steps over the byte at i, then over continuation bytes (10xxxxxx), and so moves on by at
    // least one byte even in text that is not valid UTF-8. For an empty string and i = 0 it
    // returns 1, which is why the tests "NextCodePoint(word, 0) < word.size()" read as "more than
    // one character".
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
        ++i;
    return i;
}

} // namespace

// An unknown format returns false and leaves width and height untouched.
bool VpePageFormatSize(int format, int& width, int& height) {
    for (const Format& f : kFormats) {
        if (f.code == format) {
            width = f.width, height = f.height;
            return true;
        }
    }
    return false;
}

namespace detail {

LOGFONT FontSpec::At(int dpiY) const {
    LOGFONT lf;
    // A negative height asks GDI for the character height without the internal leading. At 2540
    // dots per inch a dot is 0.01 mm, so 12 points become 12 * 2540 / 72 = 423 dots, or 4.23 mm.
    lf.lfHeight = -MulDiv(size, dpiY, 72);
    lf.lfWeight = bold ? 700 : 400;
    lf.lfItalic = italic;
    lf.lfUnderline = underline;
    lf.lfStrikeOut = strikeout;
    lf.lfFaceName = face;
    return lf;
}

// Made on first use; one pixel is enough because the context serves for measuring and nothing is
// drawn on it.
CMemoryDC& Measurer::Dc() {
    if (!m_dc)
        m_dc = std::make_unique<CMemoryDC>(nullptr, 1, 1);
    return *m_dc;
}

// Finds the measured data of a font or creates it on first use. The Font lives behind a pointer,
// so the returned reference stays good when further fonts are added to the table.
Measurer::Font& Measurer::Get(const FontSpec& spec) {
    auto& slot = m_fonts[spec];
    if (!slot) {
        slot = std::make_unique<Font>();
        // -1 marks a character not measured yet; 0 would not do, since it is a possible width.
        std::fill(std::begin(slot->ascii), std::end(slot->ascii), -1);
        // At 2540 dots per inch the widths and heights of the measurer come out in 0.01 mm.
        const LOGFONT lf = spec.At(2540);
        slot->font.CreateFontIndirect(&lf);
        CMemoryDC& dc = Dc();
        dc.SelectObject(&slot->font);
        // Remembers what the shared context has selected, so that WordWidth selects a font again
        // only after a change.
        m_selected = slot.get();
        TEXTMETRIC tm;
        dc.GetTextMetrics(&tm);
        slot->lineHeight = tm.tmHeight + tm.tmExternalLeading;
        slot->space = dc.GetTextExtent(" ").cx;
    }
    return *slot;
}

// Returns the width of the word in 0.01 mm, measured as a whole so that the spacing between pairs
// of letters counts. The result is kept for each font; once the cache is full, new words are
// measured anew each time.
int Measurer::WordWidth(Font& font, const std::string& word) {
    if (word.empty())
        return 0;
    auto it = font.words.find(word);
    if (it != font.words.end())
        return it->second;
    CMemoryDC& dc = Dc();
    if (m_selected != &font) {
        dc.SelectObject(&font.font);
        m_selected = &font;
    }
    const int w = dc.GetTextExtent(word).cx;
    // Tables repeat their texts; free-running text would fill the cache without end.
    if (font.words.size() < 20000)
        font.words.emplace(word, w);
    return w;
}

// The code point must not be empty, as its first byte is read at once. ASCII widths sit in an
// array and the others in a map; a single byte of 128 or more, from text that is not UTF-8, goes
// to the map as well.
int Measurer::CodePointWidth(Font& font, std::string_view codePoint) {
    const auto first = static_cast<unsigned char>(codePoint[0]);
    if (codePoint.size() == 1 && first < 128) {
        if (font.ascii[first] < 0)
            font.ascii[first] = WordWidth(font, std::string(codePoint));
        return font.ascii[first];
    }
    std::string key(codePoint);
    auto it = font.others.find(key);
    if (it != font.others.end())
        return it->second;
    const int w = WordWidth(font, key);
    font.others.emplace(std::move(key), w);
    return w;
}

namespace {
// A word up to this length is measured whole; a longer one is summed by code points first,
// so that a text of one endless word costs no more than its length.
constexpr size_t kMeasureWhole = 512;
} // namespace

// The result answers whether the word fits and is exact only when it does, or when the word is
// short. For a long word the sum stops at the first character past the width: at 200 a character
// and a width of 1000, it returns 1200 after six characters, however long the word is.
int Measurer::FittingWidth(Font& font, const std::string& word, int width) {
    if (word.size() <= kMeasureWhole)
        return WordWidth(font, word);
    int sum = 0;
    for (size_t at = 0; at < word.size() && sum <= width;) {
        const size_t next = NextCodePoint(word, at);
        sum += CodePointWidth(font, std::string_view(word).substr(at, next - at));
        at = next;
    }
    // The sum of the characters is an estimate (pairs of letters may sit closer); a word
    // that seems to fit is measured.
    return sum > width ? sum : WordWidth(font, word);
}

// Cuts a word into pieces no wider than the width, passes the full ones to push and returns the
// last with its width, so that the caller can go on filling that line. Ten characters of 100 at a
// width of 350 give three pieces of three through push and return one character with lastWidth
// 100. A single character wider than the width still makes a piece, otherwise the loop would not
// advance.
template <class Push>
std::string Measurer::BreakWord(Font& font, const std::string& word, int width, int& lastWidth,
                                Push&& push) {
    const std::string_view all(word);
    size_t at = 0;
    for (;;) {
        // The longest piece whose characters add up to the width, one character at least.
        size_t end = NextCodePoint(word, at);
        int sum = CodePointWidth(font, all.substr(at, end - at));
        while (end < word.size()) {
            const size_t next = NextCodePoint(word, end);
            const int cw = CodePointWidth(font, all.substr(end, next - end));
            if (sum + cw > width)
                break;
            sum += cw;
            end = next;
        }
        // Measured as a whole it may be wider than the sum: give back characters until it
        // fits, keeping one.
        std::string piece(all.substr(at, end - at));
        int w = WordWidth(font, piece);
        while (w > width && NextCodePoint(piece, 0) < piece.size()) {
            // Walks back over continuation bytes to the start of the last character, so the cut
            // does not fall inside a UTF-8 sequence.
            size_t back = piece.size() - 1;
            while (back > 0 && (static_cast<unsigned char>(piece[back]) & 0xC0) == 0x80)
                --back;
            piece.resize(back);
            // The characters given back become the start of the next piece.
            end = at + back;
            w = WordWidth(font, piece);
        }
        // Tested after the shortening: a piece that first reached the end of the word may have
        // lost characters that still need a line.
        if (end >= word.size()) {
            lastWidth = w;
            return piece;
        }
        push(std::move(piece), w);
        at = end;
        // The pieces pushed so far stay; the caller gets an empty rest of width 0.
        if (Cancelled()) {
            lastWidth = 0;
            return {};
        }
    }
}

// Adds up words and spaces one by one, with the same cached figures that Lines uses, so both agree
// on the width of a line. In "a  b" the empty word between the two spaces adds 0 and each space
// its own width.
int Measurer::Width(const FontSpec& spec, const std::string& text) {
    Font& font = Get(spec);
    int width = 0;
    size_t start = 0;
    for (;;) {
        const size_t space = text.find(' ', start);
        width += WordWidth(font, text.substr(start, space == std::string::npos ? std::string::npos
                                                                               : space - start));
        if (space == std::string::npos)
            break;
        width += font.space;
        start = space + 1;
    }
    return width;
}

namespace {
// One check for the whole process, shared by the measurers of all documents. It is empty until
// VpeSetCancelCheck fills it.
std::function<bool()>& CancelCheck() {
    static std::function<bool()> check;
    return check;
}
} // namespace

// Asks the check on every 256th call and otherwise repeats the last answer. A yes is kept, so
// loops that test this one after another all come to an end.
bool Measurer::Cancelled() {
    // The check may ask the bus; a few hundred lines between questions cost nothing.
    if (!m_cancelled && ++m_sinceCheck >= 256)
        return CancelledNow();
    return m_cancelled;
}

// Asks at once and restarts the count. The check is tested before it is called, because calling an
// empty std::function throws.
bool Measurer::CancelledNow() {
    m_sinceCheck = 0;
    if (!m_cancelled)
        m_cancelled = CancelCheck() && CancelCheck()();
    return m_cancelled;
}

// Splits text into lines at line feeds and, unless width is negative, wraps them at spaces. Widths
// are in 0.01 mm, and widest receives the width of the widest line. Empty text gives no lines at
// all; after a cancel the result holds what was laid out until then.
std::vector<std::string> Measurer::Lines(const FontSpec& spec, const std::string& text, int width,
                                         int& widest) {
    Font& font = Get(spec);
    std::vector<std::string> lines;
    widest = 0;
    if (text.empty() || Cancelled())
        return lines;
    auto push = [&](std::string line, int w) {
        widest = std::max(widest, w);
        lines.push_back(std::move(line));
    };
    size_t start = 0;
    // start may equal the size: "a\n" gives the line "a" and then an empty one, so a line feed at
    // the end counts.
    while (start <= text.size() && !Cancelled()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string paragraph = text.substr(start, end - start);
        // Takes off the carriage return of a CR LF line end, which would otherwise be measured and
        // kept in the line.
        if (!paragraph.empty() && paragraph.back() == '\r')
            paragraph.pop_back();
        start = end + 1;
        if (width < 0) {
            push(paragraph, Width(spec, paragraph));
        } else {
            std::string line;
            int lineWidth = 0;
            // Tells a line with no word yet from one that holds an empty word. Spaces in a row
            // produce empty words, and joining these again keeps the spaces.
            bool any = false;
            size_t w = 0;
            while (w <= paragraph.size()) {
                size_t space = paragraph.find(' ', w);
                if (space == std::string::npos)
                    space = paragraph.size();
                std::string word = paragraph.substr(w, space - w);
                w = space + 1;
                int ww = FittingWidth(font, word, width);
                if (any) {
                    // A line that fills the width exactly still fits: at a width of 1000, a line
                    // of 600, a space of 50 and a word of 350 stay together, while a word of 351
                    // starts a new line.
                    if (lineWidth + font.space + ww <= width) {
                        line += ' ';
                        line += word;
                        lineWidth += font.space + ww;
                        continue;
                    }
                    // The space at the break goes into neither line.
                    push(line, lineWidth);
                }
                // A word wider than the width is broken between characters, at least one
                // character a line.
                if (ww > width && NextCodePoint(word, 0) < word.size())
                    word = BreakWord(font, word, width, ww, push);
                // Whatever is left of a broken word opens the line, with ww set by BreakWord to
                // its width, and the next words may join it.
                line = std::move(word), lineWidth = ww, any = true;
            }
            // Also reached for an empty paragraph, which becomes an empty line and so keeps its
            // height.
            push(line, lineWidth);
        }
        if (end == text.size())
            break;
    }
    return lines;
}

// Does nothing without a parent window. SendMessage returns after the window has handled the
// message, so the handler may change the document through the pointer in LPARAM before the caller
// goes on.
void Notify(VpeDocument* doc, const char* message) {
    if (doc->parent && doc->parent->m_hWnd)
        platform::ui::SendMessage(doc->parent->m_hWnd, platform::ui::RegisterWindowMessage(message),
                                  0, reinterpret_cast<platform::ui::LPARAM>(doc));
}

} // namespace detail

// Applies to all documents; an empty function switches the questions off. A document that has
// already seen a cancel stays cancelled.
void VpeSetCancelCheck(std::function<bool()> check) {
    detail::CancelCheck() = std::move(check);
}

// Asks the check directly instead of waiting for the 256th call.
bool VpeIsCancelled(VpeHandle doc) {
    return doc->measurer.CancelledNow();
}

// Returns a document allocated with new, which the caller holds as a plain handle. The parent may
// be null, in which case no messages are sent.
VpeHandle VpeOpenDoc(CWnd* parent, const std::string& title, int32_t flags) {
    auto* doc = new VpeDocument;
    doc->parent = parent;
    doc->title = title;
    doc->flags = flags;
    return doc;
}

void VpeSetPaperView(VpeHandle doc, int wholePages) {
    doc->paperView = wholePages != 0;
}
void VpeEnableHelpRouting(VpeHandle doc, int on) {
    doc->helpRouting = on != 0;
}

// Stores the blocks as given. devQuality, devYResolution and devColor keep their values;
// VpeSetupPrinter is the call that fills them from a DEVMODE.
void VpeSetPrinterBlocks(VpeHandle doc, const std::vector<uint8_t>& devNames,
                         const std::vector<uint8_t>& devMode) {
    doc->devNames = devNames;
    doc->devMode = devMode;
}

// Reads a setup file made of a 24-byte header with the length n of the names block at offset 20,
// the names, a 4-byte length m, and the mode block up to the end. With n = 50 and m = 220 the file
// must have exactly 28 + 50 + 220 = 298 bytes. The document changes only after all checks have
// passed, so a failure leaves the old setup in place.
int VpeSetupPrinter(VpeHandle doc, const std::string& file, int) {
    std::string bytes;
    // Two blocks of at most 64 KiB each and the header.
    constexpr uint64_t kSetupFileLimit = uint64_t{1} << 20;
    if (!platform::fs::ReadFile(file, bytes, kSetupFileLimit) || bytes.size() < 28)
        return VPE_SETUP_FAILED;
    auto i32 = [&](size_t at) {
        // Copied with memcpy because the second length sits at 24 + n, which need not be aligned
        // for an int32_t.
        int32_t v;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    if (i32(0) != -1 || std::memcmp(bytes.data() + 4, "B0g8", 4) != 0 || i32(8) != 0 ||
        i32(12) != 1 || i32(16) != 1)
        return VPE_SETUP_FAILED;
    const int32_t n = i32(20);
    // The size is at least 28 here, so the subtraction cannot wrap. This check must come before
    // the read at 24 + n, which it keeps inside the file.
    if (n < 0 || static_cast<size_t>(n) > bytes.size() - 28)
        return VPE_SETUP_FAILED;
    const int32_t m = i32(24 + static_cast<size_t>(n));
    // The second block has to fill the rest exactly; a short file and one with bytes left over are
    // both refused.
    if (m < 0 || static_cast<size_t>(m) != bytes.size() - 28 - static_cast<size_t>(n))
        return VPE_SETUP_FAILED;
    std::vector<uint8_t> names(bytes.begin() + 24, bytes.begin() + 24 + n);
    std::vector<uint8_t> mode(bytes.begin() + 28 + n, bytes.end());
    DEVNAMES dn;
    DEVMODE dm;
    // Parsing proves the blocks readable. The document keeps the raw bytes and takes just the
    // quality, resolution and colour from the parsed mode.
    if (!ParseDevNames(names.data(), names.size(), dn) ||
        !ParseDevMode(mode.data(), mode.size(), dm))
        return VPE_SETUP_FAILED;
    doc->devNames = std::move(names);
    doc->devMode = std::move(mode);
    doc->devQuality = dm.dmPrintQuality;
    doc->devYResolution = dm.dmYResolution;
    // Any value other than monochrome counts as colour.
    doc->devColor = dm.dmColor == DMCOLOR_MONOCHROME ? VPE_DEV_MONOCHROME : VPE_DEV_COLOR;
    return VPE_SETUP_OK;
}

// Returns 0 and changes nothing for an unknown orientation. Otherwise the current page's sides are
// swapped if needed, and its format code stays.
int VpeSetPageOrientation(VpeHandle doc, int orientation) {
    if (orientation != VPE_PORTRAIT && orientation != VPE_LANDSCAPE)
        return 0;
    doc->Current().orientation = orientation;
    Orient(doc->Current());
    return 1;
}

int VpeSetPageFormat(VpeHandle doc, int format) {
    int w = 0, h = 0;
    if (!VpePageFormatSize(format, w, h))
        return 0;
    auto& page = doc->Current();
    page.format = format, page.width = w, page.height = h;
    // The table size replaces the page's sides, so the page's orientation has to be applied again:
    // A4 on a landscape page gives 2970 x 2100.
    Orient(page);
    return 1;
}

void VpeSetPageWidth(VpeHandle doc, int32_t width) {
    // Values of zero or less are ignored. Format 0, which is no code of the table, marks a size
    // set by hand; the orientation is left as it was.
    if (width > 0)
        doc->Current().width = width, doc->Current().format = 0;
}
void VpeSetPageHeight(VpeHandle doc, int32_t height) {
    if (height > 0)
        doc->Current().height = height, doc->Current().format = 0;
}
int32_t VpeGetPageWidth(VpeHandle doc) {
    return doc->Current().width;
}
int32_t VpeGetPageHeight(VpeHandle doc) {
    return doc->Current().height;
}
int VpeGetPageOrientation(VpeHandle doc) {
    return doc->Current().orientation;
}

// The paper of the device is kept apart from the page size and is not turned by the page's
// orientation.
int VpeSetDevPaperFormat(VpeHandle doc, int format) {
    int w = 0, h = 0;
    if (!VpePageFormatSize(format, w, h))
        return 0;
    doc->devFormat = format, doc->devWidth = w, doc->devHeight = h;
    return 1;
}
void VpeSetDevPaperWidth(VpeHandle doc, int32_t width) {
    if (width > 0)
        doc->devWidth = width, doc->devFormat = 0;
}
void VpeSetDevPaperHeight(VpeHandle doc, int32_t height) {
    if (height > 0)
        doc->devHeight = height, doc->devFormat = 0;
}
void VpeSetDevPrintQuality(VpeHandle doc, int quality) {
    doc->devQuality = quality;
}
void VpeSetDevYResolution(VpeHandle doc, int resolution) {
    doc->devYResolution = resolution;
}
int VpeGetDevPrintQuality(VpeHandle doc) {
    return doc->devQuality;
}
int VpeGetDevYResolution(VpeHandle doc) {
    return doc->devYResolution;
}
int VpeGetDevColor(VpeHandle doc) {
    return doc->devColor;
}

void VpeGetOutRect(VpeHandle doc, CRect* rect) {
    *rect = doc->outRect;
}
void VpeSetOutRect(VpeHandle doc, const CRect& rect) {
    doc->outRect = rect;
}
// Takes effect when output moves on to another page by a break; the current output rectangle stays
// as it is.
void VpeSetDefOutRect(VpeHandle doc, const CRect& rect) {
    doc->defOutRect = rect;
}

// An unknown code reads as 0, which cannot be told from a real 0.
int32_t VpeGet(VpeHandle doc, int code) {
    switch (code) {
    case VPE_LAST_TOP:
        return doc->last.top;
    case VPE_LAST_BOTTOM:
        return doc->last.bottom;
    case VPE_OUT_TOP:
        return doc->outRect.top;
    case VPE_OUT_BOTTOM:
        return doc->outRect.bottom;
    case VPE_LAST_WIDTH:
        return doc->last.Width();
    case VPE_LAST_HEIGHT:
        return doc->last.Height();
    default:
        return 0;
    }
}

// The width and height of the last object can be read with VpeGet but not set here; they follow
// from its edges, and their codes are ignored like unknown ones.
void VpeSet(VpeHandle doc, int code, int32_t value) {
    switch (code) {
    case VPE_LAST_TOP:
        doc->last.top = value;
        break;
    case VPE_LAST_BOTTOM:
        doc->last.bottom = value;
        break;
    case VPE_OUT_TOP:
        doc->outRect.top = value;
        break;
    case VPE_OUT_BOTTOM:
        doc->outRect.bottom = value;
        break;
    default:
        break;
    }
}

void VpeSetAutoBreak(VpeHandle doc, int on) {
    doc->autoBreak = on != 0;
}

// The new page goes to the end of the document and copies size, orientation and format from the
// page that was last, which need not be the current one. The document must already have a page.
void VpePageBreak(VpeHandle doc) {
    detail::Page page;
    const auto& last = doc->pages.back();
    page.width = last.width, page.height = last.height, page.orientation = last.orientation,
    page.format = last.format;
    doc->pages.push_back(std::move(page));
    doc->current = doc->pages.size() - 1;
    doc->outRect = doc->defOutRect;
    // Output goes on at the top of the new page: the last object's place is its start.
    doc->last = CRect{doc->outRect.left, doc->outRect.top, doc->outRect.left, doc->outRect.top};
}

int VpeGetPageCount(VpeHandle doc) {
    return static_cast<int>(doc->pages.size());
}
// Pages count from 1 for callers and from 0 inside.
int VpeGetCurrentPage(VpeHandle doc) {
    return static_cast<int>(doc->current) + 1;
}

// A number out of range leaves the current page alone, so the caller learns from the result where
// it really is. The output rectangle and the last object's place do not change with the page.
int VpeGotoPage(VpeHandle doc, int page) {
    if (page >= 1 && static_cast<size_t>(page) <= doc->pages.size())
        doc->current = static_cast<size_t>(page) - 1;
    return VpeGetCurrentPage(doc);
}

// The face is always replaced; a size of zero or less keeps the old one.
void VpeSetFont(VpeHandle doc, const std::string& face, int size) {
    doc->font.face = face;
    if (size > 0)
        doc->font.size = size;
}
void VpeSelectFont(VpeHandle doc, const std::string& face, int size) {
    VpeSetFont(doc, face, size);
}
void VpeSetFontName(VpeHandle doc, const std::string& face) {
    doc->font.face = face;
}
void VpeSetFontSize(VpeHandle doc, int size) {
    if (size > 0)
        doc->font.size = size;
}
void VpeSetFontAttr(VpeHandle doc, int alignment, int bold, int underline, int italic,
                    int strikeout) {
    doc->align = alignment;
    doc->font.bold = bold != 0, doc->font.underline = underline != 0,
    doc->font.italic = italic != 0, doc->font.strikeout = strikeout != 0;
}
void VpeSetBold(VpeHandle doc, int bold) {
    doc->font.bold = bold != 0;
}
void VpeSetTextAlignment(VpeHandle doc, int alignment) {
    doc->align = alignment;
}
void VpeSetAlign(VpeHandle doc, int alignment) {
    doc->align = alignment;
}
void VpeSetTextColor(VpeHandle doc, COLORREF colour) {
    doc->textColor = colour;
}

namespace {

struct Laid {
    detail::TextOp op;
    int bottom100; // free bottom, 0.01 mm from the top of the page
};

// Lays the text out at its rectangle; the object's right and bottom follow the free edges.
detail::TextOp Layout(VpeDocument* doc, int32_t left, int32_t top, int32_t right, int32_t bottom,
                      const std::string& text) {
    // Rectangles are in 0.1 mm and the measurer works in 0.01 mm, hence the factors of 10 in this
    // function.
    detail::TextOp op;
    op.font = doc->font;
    op.align = doc->align;
    op.color = doc->textColor;
    op.opaque = doc->backgroundMode == VPE_BKG_OPAQUE;
    op.background = doc->background;
    int widest = 0;
    const bool freeRight = right == VPE_FREE;
    // A negative width means "do not wrap" to Lines, so that value is reserved for a free right
    // edge. A rectangle turned the wrong way is held at 0 and wraps as tightly as it can.
    op.lines =
        doc->measurer.Lines(op.font, text, freeRight ? -1 : std::max(0, right - left) * 10, widest);
    op.lineHeight = doc->measurer.LineHeight(op.font);
    // Rounded up so that the last line is not cut: three lines of 423 make 1269, which gives 127
    // tenths of a millimetre. The product is taken in 64 bits because many lines could overflow an
    // int.
    const int height =
        static_cast<int>((static_cast<int64_t>(op.lines.size()) * op.lineHeight + 9) / 10);
    op.rect = {left, top, freeRight ? left + (widest + 9) / 10 : right,
               bottom == VPE_FREE ? top + height : bottom};
    // A free bottom grows with the text, so clipping matters only where the caller fixed it.
    op.clip = bottom != VPE_FREE;
    return op;
}

} // namespace

// Lays out the text, spreads it over pages if automatic breaks are on, and returns the bottom of
// the last piece. Only text with a free bottom is spread; with a fixed one it stays on the current
// page.
int32_t VpeWrite(VpeHandle doc, int32_t left, int32_t top, int32_t right, int32_t bottom,
                 const std::string& text) {
    detail::TextOp op = Layout(doc, left, top, right, bottom, text);
    // Automatic breaks move the lines that pass the output rectangle to the next pages.
    // The lines not placed yet are those from `from` on; each page takes its share.
    std::vector<std::string> lines = std::move(op.lines);
    size_t from = 0;
    // A single remaining line is not moved any further, even if it passes the edge. After a cancel
    // the lines that are left go to the page reached so far.
    while (doc->autoBreak && bottom == VPE_FREE && op.rect.bottom > doc->outRect.bottom &&
           lines.size() - from > 1 && !doc->measurer.Cancelled()) {
        const int room = std::max(0, doc->outRect.bottom - op.rect.top) * 10;
        // With 100 tenths of a millimetre left and a line height of 423, the room is 1000 and two
        // lines fit. At least one line is placed even without room, so that the loop moves on, and
        // the inner max keeps a line height of 0 from being a divisor.
        const size_t fit =
            std::max<size_t>(1, static_cast<size_t>(room / std::max(1, op.lineHeight)));
        // Leaves at least one line for the piece added after the loop and keeps first + fit inside
        // the vector.
        if (fit >= lines.size() - from)
            break;
        // The lines were moved out of op above, so this copies the formatting and the rectangle
        // but no text.
        detail::TextOp page = op;
        const auto first = lines.begin() + static_cast<std::ptrdiff_t>(from);
        page.lines.assign(std::make_move_iterator(first),
                          std::make_move_iterator(first + static_cast<std::ptrdiff_t>(fit)));
        from += fit;
        page.rect.bottom =
            op.rect.top + static_cast<int>((static_cast<int64_t>(fit) * op.lineHeight + 9) / 10);
        // The height still to be placed, taken now because page is moved away in the next step.
        const int h = op.rect.Height() - page.rect.Height();
        doc->Current().Add(std::move(page));
        // After VpeGotoPage the document may already have a following page; the text goes on there
        // instead of on a new one at the end. VpePageBreak resets the output rectangle itself, so
        // this branch has to do it too.
        if (doc->current + 1 < doc->pages.size()) {
            ++doc->current;
            doc->outRect = doc->defOutRect;
        } else {
            VpePageBreak(doc);
        }
        detail::Notify(doc, kVpeAutoPageBreak);
        // Read after the notification, since its handler may have changed the output rectangle of
        // the new page.
        op.rect.top = doc->outRect.top;
        op.rect.bottom = op.rect.top + h;
    }
    if (from == 0)
        op.lines = std::move(lines);
    else
        op.lines.assign(std::make_move_iterator(lines.begin() + static_cast<std::ptrdiff_t>(from)),
                        std::make_move_iterator(lines.end()));
    // Covers just the piece on the final page, and is set before op is moved away.
    doc->last = op.rect;
    // Text without lines is still recorded when its background is opaque, because the rectangle
    // may have to be filled.
    if (!op.lines.empty() || op.opaque)
        doc->Current().Add(std::move(op));
    return doc->last.bottom;
}

// A trial run of VpeWrite: it adds nothing to the page but sets the last object's place, so the
// size can be read with VpeGet. Returns 1 if the text would pass the bottom of the output
// rectangle, without trying any page breaks.
int VpeRenderWrite(VpeHandle doc, int32_t left, int32_t top, int32_t right, int32_t bottom,
                   const std::string& text) {
    const detail::TextOp op = Layout(doc, left, top, right, bottom, text);
    doc->last = op.rect;
    return op.rect.bottom > doc->outRect.bottom ? 1 : 0;
}

void VpeSetPenSize(VpeHandle doc, int32_t size) {
    // Negative sizes count as 0, and 0 means no pen.
    doc->pen = std::max(0, size);
}
int32_t VpeGetPenSize(VpeHandle doc) {
    return doc->pen;
}
void VpeSetPenColor(VpeHandle doc, COLORREF colour) {
    doc->penColor = colour;
}
void VpeNoPen(VpeHandle doc) {
    doc->pen = 0;
}

void VpeLine(VpeHandle doc, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (doc->pen > 0)
        doc->Current().Add(detail::LineOp{x1, y1, x2, y2, doc->pen, doc->penColor});
    // Set even when no line is drawn, and with the corners in order, so that a line drawn upwards
    // still has its top above its bottom.
    doc->last = {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

void VpeSetBkgColor(VpeHandle doc, COLORREF colour) {
    doc->background = colour;
}
void VpeSetBkgMode(VpeHandle doc, int mode) {
    doc->backgroundMode = mode;
}
void VpeSetHatchStyle(VpeHandle doc, int style) {
    // Any style outside the range is stored as -1, which is no hatch style.
    doc->hatch = style >= HS_HORIZONTAL && style <= HS_DIAGCROSS ? style : -1;
}
void VpeSetHatchColor(VpeHandle doc, COLORREF colour) {
    doc->hatchColor = colour;
}

void VpeBox(VpeHandle doc, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    // Added even without a pen, unlike a line, because the box may still have a background or a
    // hatch.
    doc->Current().Add(detail::BoxOp{{left, top, right, bottom},
                                     doc->pen,
                                     doc->penColor,
                                     doc->backgroundMode == VPE_BKG_OPAQUE,
                                     doc->background,
                                     doc->hatch,
                                     doc->hatchColor});
    doc->last = {left, top, right, bottom};
}

void VpeSetPictureType(VpeHandle doc, int type) {
    doc->pictureType = type;
}

// Returns 0 on success and 1 on failure, the reverse of VpeSetPageFormat. A file that cannot be
// read or decoded adds nothing and leaves the last object's place as it was.
int VpePicture(VpeHandle doc, int32_t left, int32_t top, int32_t right, int32_t bottom,
               const std::string& file, int32_t) {
    std::string bytes;
    auto bitmap = std::make_shared<CBitmap>();
    if (!platform::fs::ReadFile(file, bytes) ||
        !bitmap->LoadImageBytes(std::vector<uint8_t>(bytes.begin(), bytes.end())))
        return 1;
    const CSize px = bitmap->GetSize();
    // Also keeps zero out of the divisions below.
    if (px.cx <= 0 || px.cy <= 0)
        return 1;
    if (right == VPE_FREE && bottom == VPE_FREE) {
        // With both edges free, the image counts as 96 pixels to an inch of 254 tenths of a
        // millimetre: 192 pixels become 508, or 50.8 mm.
        right = left + MulDiv(px.cx, 254, 96);
        bottom = top + MulDiv(px.cy, 254, 96);
    } else if (right == VPE_FREE) {
        // One free edge follows the image's proportions: a 400 x 200 image in a height of 500 gets
        // a width of 500 * 400 / 200 = 1000.
        right = left + MulDiv(bottom - top, px.cx, px.cy);
    } else if (bottom == VPE_FREE) {
        bottom = top + MulDiv(right - left, px.cy, px.cx);
    }
    doc->Current().Add(detail::PictureOp{{left, top, right, bottom}, std::move(bitmap)});
    doc->last = {left, top, right, bottom};
    return 0;
}

// Records the place and the caller's value on the page; nothing is drawn at this point.
void VpeCreateUDO(VpeHandle doc, int32_t left, int32_t top, int32_t right, int32_t bottom,
                  intptr_t lParam) {
    doc->Current().Add(detail::UdoOp{{left, top, right, bottom}, lParam});
    doc->last = {left, top, right, bottom};
}

intptr_t VpeGetUDOlParam(VpeHandle doc) {
    // This is not set by VpeCreateUDO, whose lParam goes into the object on the page.
    return doc->udoParam;
}
CDC* VpeGetUDODC(VpeHandle doc) {
    return doc->udoDc;
}
void VpeGetUDODrawRect(VpeHandle doc, CRect* rect) {
    *rect = doc->udoRect;
}

} // namespace platform::printkit
