/*
 * Draws laid-out report items into an open kit document. CReportItem::Render picks a renderer by
 * the component's class, and the renderers report through page and bottom where the drawing ended,
 * so that what follows can be placed below it. Groups and iterators first shift their children's
 * drawing rectangles, starting from the layout rectangles, and then render the children by the
 * same path. Pen, colours and font are state of the kit document that the items share, so a
 * renderer that changes the pen width puts it back. Pictures and image files go to caches keyed by
 * the document, so that they outlast the call that made them.
 */
#include "reporting/Renderwell/Renderers.h"

#include "platform/crt/Format.h"
#include "platform/crt/Time.h"
#include "platform/fs/FileSystem.h"
#include "reporting/Renderwell/Caches.h"
#include "reporting/Renderwell/ReportItems.h"
#include "reporting/ReportSupport/LayoutComponents.h"

#include <algorithm>
#include <numeric>

#include <fcntl.h>
#include <unistd.h>

namespace VEXA::RENDERWELL {

using namespace platform::diagram;
using namespace platform::printkit;
using namespace VEXA::REPORT;

// Returned by reference so that the run can set it. Until then it is 0, and a date field would
// show the start of 1970.
std::time_t& PrintTimeStamp() {
    static std::time_t stamp = 0;
    return stamp;
}

// The number is the link between a picture in the picture cache and the user-drawn object that
// shows it. The counter is unsigned, so running past its largest value wraps round instead of
// being an undefined signed overflow.
int32_t NextPictureNumber() {
    static uint32_t counter = 1;
    return static_cast<int32_t>(counter++);
}

ResolutionFallback& PrinterResolutionFallback() {
    static ResolutionFallback fallback;
    return fallback;
}

// mkstemps overwrites the X's in name itself, so the caller finds the real file name there
// afterwards. Empty bytes give an empty file and true.
bool WriteNewTempFile(std::string& name, int suffixLength, std::string_view bytes) {
    const int fd = ::mkstemps(name.data(), suffixLength);
    if (fd < 0)
        return false;
    // write may take fewer bytes than it was offered, so the loop goes on from where the last call
    // stopped. An error or a call that takes nothing ends it, and the count then tells the failure
    // apart from success.
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n <= 0)
            break;
        written += static_cast<size_t>(n);
    }
    ::close(fd);
    if (written != bytes.size()) {
        platform::fs::RemoveFile(name);
        return false;
    }
    return true;
}

int KitAlignment(int32_t layoutAlignment) {
    return layoutAlignment == 1   ? VPE_ALIGN_CENTER
           : layoutAlignment == 2 ? VPE_ALIGN_RIGHT
                                  : VPE_ALIGN_LEFT;
}

bool IsBoldWeight(int32_t weight) {
    return weight >= 600 && weight <= 800;
}

// An inch is 72 points or 254 kit units. Multiplying first keeps the fraction until the end: 10
// points give 2540 / 72 = 35 units, 1 point gives 3.
int32_t PointsToKit(int32_t points) {
    return points * 254 / 72;
}

// The three cases are tried from the roomiest to the tightest, and both comparisons are strict, so
// an exact fit falls through to the next case. The sums are 64-bit because many wide columns could
// overflow 32 bits.
std::vector<int32_t> ColumnWidths(const std::vector<int32_t>& hw, const std::vector<int32_t>& cw,
                                  int32_t available) {
    const size_t n = cw.size();
    std::vector<int32_t> widths(n);
    if (n == 0)
        return widths;
    int64_t sumMax = 0, sumCells = 0;
    for (size_t i = 0; i < n; ++i)
        sumMax += std::max(hw[i], cw[i]), sumCells += cw[i];
    const auto count = static_cast<int32_t>(n);
    // With hw {50, 20}, cw {30, 40} and 100 available, the larger values sum to 90 and the widths
    // are {50, 40}; the 10 left over stay unused.
    if (sumMax < available) {
        for (size_t i = 0; i < n; ++i)
            widths[i] = std::max(hw[i], cw[i]);
        return widths;
    }
    // Here headers may get less than their full width, since only the cells are sure to fit. With
    // hw {100, 20}, cw {30, 40} and 100 available, the cells take 70, the share is 30 / 2 = 15 and
    // the widths are {45, 55}.
    if (sumCells < available) {
        const int32_t share = static_cast<int32_t>((available - sumCells) / count);
        for (size_t i = 0; i < n; ++i)
            widths[i] = cw[i] + share;
        return widths;
    }
    widths = cw;
    if (sumCells > available) {
        // The columns are visited through an index list, widest first, so that widths itself keeps
        // the column order. The stable sort leaves equally wide columns in their order from left
        // to right.
        std::vector<size_t> order(n);
        std::iota(order.begin(), order.end(), size_t{0});
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return cw[a] > cw[b]; });
        int64_t sum = sumCells;
        // At the start of round k, the k + 1 widest columns all have the same width and sum is the
        // current total, still above available. Example with cw {100, 60, 20} and 120 available:
        // round 0 has an excess of 60 but only 40 to the next width, so the first column drops to
        // 60 and sum to 140. Round 1 has an excess of 20, cuts 10 from both wide columns and
        // returns {50, 50, 20}. A single column skips the loop and gets the whole available width
        // below.
        for (size_t k = 0; k + 1 < n; ++k) {
            const int64_t excess = sum - available;
            const int32_t step = widths[order[k]] - widths[order[k + 1]];
            // True when lowering the k + 1 equal columns to the next width would remove at least
            // the excess, so this round can finish.
            if (static_cast<int64_t>(k + 1) * step >= excess) {
                const auto cut = static_cast<int32_t>(excess / static_cast<int64_t>(k + 1));
                for (size_t m = 0; m <= k; ++m)
                    widths[order[m]] -= cut;
                return widths;
            }
            for (size_t m = 0; m <= k; ++m)
                sum -= widths[order[m]] - widths[order[k + 1]],
                    widths[order[m]] = widths[order[k + 1]];
        }
    }
    // All columns equal and still too wide, or the cells fill the width exactly.
    std::fill(widths.begin(), widths.end(), available / count);
    return widths;
}

namespace {

// Checked downcast that gives null for a null component or another class. IsKindOf also accepts
// derived classes, so where one class derives from another, the order of the tests decides.
template <class T> T* As(CODComponent* c) {
    return c && c->IsKindOf(RUNTIME_CLASS(T)) ? static_cast<T*>(c) : nullptr;
}

// When this is false the callers replace a component's own colours with black, or with white for a
// background.
bool ColourPrinter(VpeHandle doc) {
    return VpeGetDevColor(doc) == VPE_DEV_COLOR;
}

// Font, attributes, alignment and colour of a text from the component's properties.
void ApplyTextAttributes(VpeHandle doc, const CODComponent& c) {
    const auto* font = c.GetPropertyAs<CODFontProperties>(ODProp::Font);
    if (font) {
        VpeSelectFont(doc, font->faceName, font->pointSize);
        VpeSetFontAttr(doc, 0, IsBoldWeight(font->weight), font->underline != 0, font->italic != 0,
                       font->strikeout != 0);
    } else {
        VpeSelectFont(doc, "Arial", 8);
        VpeSetFontAttr(doc, 0, 0, 0, 0, 0);
    }
    // Without the property the kit's current alignment stays in force, which is why
    // ResetTextAttributes has to put it back to left after a text.
    int32_t alignment = 0;
    if (c.GetInt(ODProp::HorzAlignment, alignment))
        VpeSetTextAlignment(doc, KitAlignment(alignment));
    // The component's colour needs both a font property and a colour device; otherwise the text is
    // black.
    VpeSetTextColor(doc, font && ColourPrinter(doc) ? font->color : 0);
}

void ResetTextAttributes(VpeHandle doc) {
    VpeSetTextColor(doc, 0);
    VpeSetFont(doc, "Arial", 10);
    VpeSetTextAlignment(doc, VPE_ALIGN_LEFT);
}

// A text that takes the height it needs below the item's top.
void WriteFreeText(VpeHandle doc, const CReportItem& item, const std::string& text, int& page,
                   int32_t& bottom) {
    // Set before the test for empty text, so an empty field still reports its laid-out bottom and
    // leaves page as it was.
    bottom = item.m_draw.bottom;
    if (text.empty())
        return;
    ApplyTextAttributes(doc, *item.m_component);
    VpeWrite(doc, item.m_draw.left, item.m_draw.top, item.m_draw.right, VPE_FREE, text);
    ResetTextAttributes(doc);
    // The height was left free, so the end of the text is known only after writing; page and
    // bottom are read back from the kit.
    page = VpeGetCurrentPage(doc);
    bottom = VpeGet(doc, VPE_LAST_BOTTOM);
}

// An item below the output rectangle's bottom goes to the top of the next page.
void BreakIfBelow(VpeHandle doc, ODRect& r, int32_t edge, int& page, int32_t& bottom) {
    // The edge is passed apart from the rectangle because a caller may need only the top to be on
    // the page. An edge exactly on the output bottom still fits.
    if (edge <= VpeGet(doc, VPE_OUT_BOTTOM))
        return;
    // NewPage puts the height at which the new page starts into bottom, and the rectangle moves
    // there with its height unchanged. From 2500 to 2800, with a page that starts at 200, it
    // becomes 200 to 500.
    CReportItem::NewPage(doc, page, bottom);
    const int32_t height = r.bottom - r.top;
    r.top = bottom, r.bottom = bottom + height;
}

// Asks the component for a picture in device pixels, files it in the cache and places a user-drawn
// object of the same number over the rectangle.
void RenderGraphic(CReportItem& item, CGraphicComponent& graphic, VpeHandle doc, int& page,
                   int32_t& bottom) {
    const int32_t number = NextPictureNumber();
    ODRect& r = item.m_draw;
    bool toPageBottom = false;
    if (graphic.GetBool(ODProp::StretchToPage, toPageBottom) && toPageBottom) {
        // A stretched graphic has no fixed height, so only its top decides about the page break;
        // its bottom is then taken from the page it landed on. This must follow the break, not
        // precede it.
        BreakIfBelow(doc, r, r.top, page, bottom);
        r.bottom = VpeGet(doc, VPE_OUT_BOTTOM);
    } else {
        BreakIfBelow(doc, r, r.bottom, page, bottom);
    }
    // A negative quality is a code and not a resolution, so both directions then come from the
    // fallback.
    const int quality = VpeGetDevPrintQuality(doc);
    int dpiX = quality >= 0 ? quality : PrinterResolutionFallback().horizontal;
    int dpiY = quality >= 0 ? VpeGetDevYResolution(doc) : PrinterResolutionFallback().vertical;
    // A device that reports no vertical resolution is taken to have square pixels.
    if (dpiY == 0)
        dpiY = dpiX;
    // Kit units are tenths of a millimetre, 254 to the inch: a width of 508 units at 300 dots per
    // inch gives 600 pixels. Dividing by 254.0 keeps the fraction until the cast.
    const auto width = static_cast<int32_t>(dpiX * ((r.right - r.left) / 254.0));
    const auto height = static_cast<int32_t>(dpiY * ((r.bottom - r.top) / 254.0));
    // Attach takes over the reference that GetGraphic returns without adding another, so the
    // pointer's end releases it once.
    auto picture = ComPtr<plugface::IPicture>::Attach(graphic.GetGraphic({0, 0, width, height}));
    PictureCache().Add(doc, number, picture.Get());
    const int32_t pen = VpeGetPenSize(doc);
    // Without this the object would be drawn with the current pen as its frame. The width is saved
    // first, because VpeNoPen changes it.
    VpeNoPen(doc);
    VpeCreateUDO(doc, r.left, r.top, r.right, r.bottom, number);
    VpeSetPenSize(doc, pen);
    page = VpeGetCurrentPage(doc);
    bottom = r.bottom;
}

// The image's bitmap in a file of its own: created under a unique name that no other
// process can take first, readable by the owner only; the document's temporary-file cache
// removes it with the document.
bool WritePictureFile(const std::vector<uint8_t>& bytes, std::string& path) {
    std::string name = platform::fs::TempDirectory();
    if (!name.empty() && name.back() != '/')
        name += '/';
    // The suffix length of 4 passed below is that of ".bmp"; the six X's must stand directly
    // before it, or mkstemps refuses the template.
    name += "REXXXXXX.bmp";
    if (!WriteNewTempFile(
            name, 4, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())))
        return false;
    path = name;
    return true;
}

void RenderImage(CReportItem& item, CODImageComponent& image, VpeHandle doc, int& page,
                 int32_t& bottom) {
    ODRect& r = item.m_draw;
    // The break comes before the test for a bitmap, so an image that is missing or cannot be
    // written still takes its room in the layout.
    BreakIfBelow(doc, r, r.bottom, page, bottom);
    std::string path;
    if (image.bitmap && WritePictureFile(*image.bitmap, path)) {
        // Registered before it is drawn, so the file belongs to the document's clean-up from the
        // moment it exists here.
        TempFileCache().Add(doc, path);
        const int32_t pen = VpeGetPenSize(doc);
        VpeSetPenSize(doc, 0);
        VpeSetPictureType(doc, 64);
        VpePicture(doc, r.left, r.top, r.right, r.bottom, path, 32);
        VpeSetPenSize(doc, pen);
    }
    page = VpeGetCurrentPage(doc);
    bottom = r.bottom;
}

// Pen colour and width of a line or rectangle; the earlier pen width.
int32_t ApplyPen(VpeHandle doc, const CODComponent& c) {
    // Read before anything changes it, because the caller must restore it after drawing. Without a
    // line property the pen is black and keeps its current width.
    const int32_t before = VpeGetPenSize(doc);
    const auto* line = c.GetPropertyAs<CODLineProperties>(ODProp::Line);
    VpeSetPenColor(doc, line && ColourPrinter(doc) ? line->color : 0);
    if (line)
        VpeSetPenSize(doc, PointsToKit(line->width));
    return before;
}

// A line is drawn where it was laid out, with no page break of its own, so page is not among the
// parameters.
void RenderLine(CReportItem& item, VpeHandle doc, int32_t& bottom) {
    const int32_t pen = ApplyPen(doc, *item.m_component);
    VpeLine(doc, item.m_draw.left, item.m_draw.top, item.m_draw.right, item.m_draw.bottom);
    VpeSetPenColor(doc, 0);
    VpeSetPenSize(doc, pen);
    bottom = item.m_draw.bottom;
}

void RenderRectangle(CReportItem& item, VpeHandle doc, int& page, int32_t& bottom) {
    ODRect& r = item.m_draw;
    BreakIfBelow(doc, r, r.bottom, page, bottom);
    const auto* fill = item.m_component->GetPropertyAs<CODFillProperties>(ODProp::Fill);
    // A default fill stands in for a missing property, so the code below needs no null tests.
    const CODFillProperties none;
    const CODFillProperties& f = fill ? *fill : none;
    const int32_t pen = ApplyPen(doc, *item.m_component);
    const bool colour = ColourPrinter(doc);
    VpeSetBkgColor(doc, colour ? f.backgroundColor : 0xFFFFFF);
    VpeSetHatchColor(doc, colour ? f.color : 0);
    VpeSetBkgMode(doc, f.transparent ? VPE_BKG_TRANSPARENT : VPE_BKG_OPAQUE);
    // Hatching applies to brush style 2 only; for the others the hatch style is switched off
    // explicitly.
    VpeSetHatchStyle(doc, f.brushStyle == 2 ? f.hatchStyle : VPE_NO_HATCH);
    VpeBox(doc, r.left, r.top, r.right, r.bottom);
    // The background, hatch and pen settings belong to the document, so leaving any of them would
    // show in the items drawn next.
    VpeSetPenSize(doc, pen);
    VpeSetBkgMode(doc, VPE_BKG_TRANSPARENT);
    VpeSetPenColor(doc, 0);
    VpeSetBkgColor(doc, 0xFFFFFF);
    VpeSetHatchStyle(doc, VPE_NO_HATCH);
    VpeSetHatchColor(doc, 0);
    page = VpeGetCurrentPage(doc);
    bottom = r.bottom;
}

void RenderGroup(CReportItem& item, VpeHandle doc, int& page, int32_t& bottom) {
    if (item.m_children.IsEmpty())
        return;
    // The group is kept together: if its children's whole height does not fit below its top, the
    // group moves to a new page before any child is drawn.
    const int32_t height = item.m_children.GetHeight();
    if (item.m_draw.top + height > VpeGet(doc, VPE_OUT_BOTTOM)) {
        int32_t top = 0;
        CReportItem::NewPage(doc, page, top);
        // The bottom is moved first, because the distance is computed from the old top.
        item.m_draw.bottom += top - item.m_draw.top;
        item.m_draw.top = top;
    }
    auto& children = item.m_children;
    // Children start again from their layout heights and then move by the group's own shift, so
    // rendering the same group repeatedly does not add up shifts. A group laid out at 1000 and
    // drawn at 300 has dy -700, which takes a child from 1050 to 350. Left and right are not
    // touched, so a sideways shift made earlier survives.
    const int32_t dy = item.m_draw.top - item.m_layout.top;
    for (auto& child : children.m_items) {
        child.m_draw.top = child.m_layout.top, child.m_draw.bottom = child.m_layout.bottom;
        child.Offset(0, dy);
    }
    children.Render(doc, page, bottom);
}

// The table's fonts and gaps, from its properties.
struct TableStyle {
    int rowSize = 8, headerSize = 10;
    bool headerBold = false, headerLine = false;
    int32_t gap = PointsToKit(10);
};

// A property that is absent leaves the default of TableStyle in place.
TableStyle ReadTableStyle(const CODComponent& c) {
    TableStyle s;
    int32_t v = 0;
    bool b = false;
    if (c.GetInt(ODProp::TableRowFontSize, v))
        s.rowSize = v;
    if (c.GetInt(ODProp::TableHeaderFontSize, v))
        s.headerSize = v;
    if (c.GetBool(ODProp::TableHeaderBold, b))
        s.headerBold = b;
    if (c.GetBool(ODProp::TableHeaderLine, b))
        s.headerLine = b;
    int32_t spacing = 10;
    c.GetInt(ODProp::TableColumnSpace, spacing);
    // Limits the column space to 30 points, which gives a gap of 0 to 105 kit units.
    s.gap = PointsToKit(std::clamp(spacing, 0, 30));
    return s;
}

// RenderTable brings texts to the number of columns before a row is written. The colour lists may
// stay shorter, and WriteRow tests their length.
struct TableRow {
    std::vector<std::string> texts;
    std::vector<uint32_t> textColours, backColours;
};

// Measures and writes the header and rows at column positions that are already fixed. It keeps
// references to the caller's style and vectors, which must outlive it, and lefts_ sets the number
// of columns, so the other lists and a row's texts need at least as many entries.
class TableWriter {
public:
    TableWriter(VpeHandle doc, const TableStyle& style, const std::vector<std::string>& titles,
                const std::vector<int>& alignments, const std::vector<int32_t>& lefts,
                const std::vector<int32_t>& rights)
        : doc_(doc), style_(style), titles_(titles), align_(alignments), lefts_(lefts),
          rights_(rights) {}

    void HeaderFont() {
        VpeSetFontSize(doc_, style_.headerSize);
        VpeSetBold(doc_, style_.headerBold);
        VpeSetTextColor(doc_, 0);
    }
    void RowFont() {
        VpeSetFontSize(doc_, style_.rowSize);
        VpeSetBold(doc_, 0);
    }
    // Whether every text of the row fits at top; height is the tallest.
    bool Fits(const std::vector<std::string>& texts, int32_t top, int32_t* height = nullptr) {
        // VpeRenderWrite only measures, and it does so with the current font, so HeaderFont or
        // RowFont has to be called first. The loop goes on after a column that does not fit, so
        // that height covers the whole row.
        bool fits = true;
        int32_t tallest = 0;
        for (size_t c = 0; c < lefts_.size(); ++c) {
            if (VpeRenderWrite(doc_, lefts_[c], top, rights_[c], VPE_FREE, texts[c]) != 0)
                fits = false;
            tallest = std::max(tallest, VpeGet(doc_, VPE_LAST_HEIGHT));
        }
        if (height)
            *height = tallest;
        return fits;
    }
    // Writes the header at top: its bottom.
    int32_t WriteHeader(int32_t top) {
        HeaderFont();
        int32_t bottom = top;
        for (size_t c = 0; c < lefts_.size(); ++c) {
            VpeSetAlign(doc_, align_[c]);
            bottom =
                std::max(bottom, VpeWrite(doc_, lefts_[c], top, rights_[c], VPE_FREE, titles_[c]));
        }
        if (style_.headerLine) {
            const int32_t pen = VpeGetPenSize(doc_);
            VpeSetPenSize(doc_, 1);
            // front and back need at least one column; RenderTable returns before making a writer
            // when there is none.
            VpeLine(doc_, lefts_.front(), bottom, rights_.back(), bottom);
            VpeSetPenSize(doc_, pen);
        }
        return bottom;
    }
    int32_t WriteRow(const TableRow& row, int32_t top) {
        RowFont();
        int32_t bottom = top;
        for (size_t c = 0; c < lefts_.size(); ++c) {
            const uint32_t text = c < row.textColours.size() ? row.textColours[c] : 0;
            const uint32_t back = c < row.backColours.size() ? row.backColours[c] : 0xFFFFFF;
            VpeSetTextColor(doc_, text);
            // White counts as no background: the cell is written transparently instead of painting
            // a white box.
            if (back == 0xFFFFFF) {
                VpeSetBkgMode(doc_, VPE_BKG_TRANSPARENT);
            } else {
                VpeSetBkgMode(doc_, VPE_BKG_OPAQUE);
                VpeSetBkgColor(doc_, back);
            }
            VpeSetAlign(doc_, align_[c]);
            bottom = std::max(bottom,
                              VpeWrite(doc_, lefts_[c], top, rights_[c], VPE_FREE, row.texts[c]));
            // The kit may have placed the first cell elsewhere than asked, so the remaining cells
            // take its actual top and stay level with it.
            if (c == 0)
                top = VpeGet(doc_, VPE_LAST_TOP);
        }
        VpeSetBkgMode(doc_, VPE_BKG_TRANSPARENT);
        VpeSetBkgColor(doc_, 0xFFFFFF);
        VpeSetTextColor(doc_, 0);
        return bottom;
    }

private:
    VpeHandle doc_;
    const TableStyle& style_;
    const std::vector<std::string>& titles_;
    const std::vector<int>& align_;
    const std::vector<int32_t>&lefts_, &rights_;
};

// Works in three passes: read all rows, measure header and cells to fix the column widths, then
// write row by row with page breaks. All rows are needed up front because the widest cell may be
// in the last one.
void RenderTable(CReportItem& item, CTableComponent& table, VpeHandle doc, int& page,
                 int32_t& bottom) {
    const ODRect& r = item.m_draw;
    const TableStyle style = ReadTableStyle(table);
    // Only the face name comes from the font property; size and boldness come from the table
    // style.
    if (const auto* font = table.GetPropertyAs<CODFontProperties>(ODProp::Font))
        VpeSetFontName(doc, font->faceName);

    std::vector<std::string> titles;
    std::vector<uint32_t> headerAlign;
    table.GetTableHeader(titles, headerAlign);
    const size_t n = titles.size();
    // A table without columns takes no room, so bottom is its top.
    if (n == 0) {
        bottom = r.top;
        return;
    }
    // A server's row may hold fewer or more cells than the header has columns: missing
    // cells print empty, extra ones are dropped, and so are missing colours.
    std::vector<TableRow> rows;
    const int count = table.GetNumRows();
    for (int i = 0; i < count; ++i) {
        TableRow row;
        // A row that cannot be read ends the table there; the rows before it are still printed.
        if (!table.GetRow(i, row.texts, row.textColours, row.backColours))
            break;
        row.texts.resize(n);
        rows.push_back(std::move(row));
    }
    std::vector<int> align(n, VPE_ALIGN_LEFT);
    for (size_t c = 0; c < n && c < headerAlign.size(); ++c)
        align[c] = KitAlignment(static_cast<int32_t>(headerAlign[c]));

    std::vector<int32_t> hw(n, 0), cw(n, 0);
    // Titles are measured in the header font and cells in the row font, as they will be written;
    // otherwise the widths would not match the text.
    VpeSetFontSize(doc, style.headerSize);
    VpeSetBold(doc, style.headerBold);
    VpeSetTextColor(doc, 0);
    for (size_t c = 0; c < n; ++c) {
        VpeRenderWrite(doc, 200, 200, VPE_FREE, VPE_FREE, titles[c]);
        hw[c] = VpeGet(doc, VPE_LAST_WIDTH);
    }
    VpeSetFontSize(doc, style.rowSize);
    VpeSetBold(doc, 0);
    for (const auto& row : rows)
        for (size_t c = 0; c < n; ++c) {
            VpeRenderWrite(doc, 200, 200, VPE_FREE, VPE_FREE, row.texts[c]);
            cw[c] = std::max(cw[c], VpeGet(doc, VPE_LAST_WIDTH));
        }
    const auto columns = static_cast<int32_t>(n);
    // Only the gaps between columns are deducted, one fewer than the columns: a width of 1000 with
    // three columns and a gap of 35 leaves 930.
    const std::vector<int32_t> widths =
        ColumnWidths(hw, cw, (r.right - r.left) - (columns - 1) * style.gap);
    std::vector<int32_t> lefts(n), rights(n);
    for (size_t c = 0; c < n; ++c) {
        lefts[c] = c == 0 ? r.left : rights[c - 1] + style.gap;
        rights[c] = lefts[c] + widths[c];
    }

    TableWriter writer(doc, style, titles, align, lefts, rights);
    int32_t top = r.top;
    writer.HeaderFont();
    int32_t headerHeight = 0;
    // The header and the first row must fit together, the row being tested directly below the
    // header's measured height. This keeps a header from standing alone at the foot of a page.
    bool fits = writer.Fits(titles, top, &headerHeight);
    if (fits && !rows.empty()) {
        writer.RowFont();
        fits = writer.Fits(rows.front().texts, top + headerHeight);
    }
    if (!fits)
        CReportItem::NewPage(doc, page, top);
    bottom = writer.WriteHeader(top);
    for (const auto& row : rows) {
        int32_t rowTop = bottom;
        // Set again for each row because a repeated header leaves the header font selected, and
        // the measurement below depends on the font.
        writer.RowFont();
        // A row that does not fit goes to a new page under a repeated header. It is not tested
        // again there, so a row taller than a page is written after one break.
        if (!writer.Fits(row.texts, rowTop)) {
            CReportItem::NewPage(doc, page, rowTop);
            rowTop = writer.WriteHeader(rowTop);
        }
        bottom = writer.WriteRow(row, rowTop);
    }
    page = VpeGetCurrentPage(doc);
}

// Renders the same children once per record, filling columns from left to right and then starting
// a new row below the deepest cell. The children's rectangles are reused, so they are repositioned
// after each record.
void RenderIterator(CReportItem& item, CIteratorComponent& iterator, VpeHandle doc, int& page,
                    int32_t& bottom) {
    auto& children = item.m_children;
    if (children.IsEmpty())
        return;
    int32_t columns = 1, gapPoints = 1;
    iterator.GetInt(ODProp::IteratorColumns, columns);
    iterator.GetInt(ODProp::IteratorGap, gapPoints);
    columns = std::max(columns, 1);
    const int32_t gap = PointsToKit(gapPoints);

    const int32_t dy = item.m_draw.top - item.m_layout.top;
    children.ResetVertically();
    children.Offset(0, dy);
    int32_t left = children[0].m_layout.left, right = children[0].m_layout.right;
    for (const auto& child : children.m_items)
        left = std::min(left, child.m_layout.left), right = std::max(right, child.m_layout.right);
    const int32_t width = right - left;
    // A width of 1000 in two columns with a gap of 3 gives (1000 - 3) / 2 = 498, and the children
    // are scaled by 0.498.
    int32_t columnWidth = width > 0 ? (width - (columns - 1) * gap) / columns : 0;
    double factor = 1.0;
    // Children without width, or columns that the gaps leave no room for, would divide by
    // zero or mirror the children: they go in one column as laid out.
    if (width <= 0 || columnWidth <= 0) {
        columns = 1, columnWidth = width;
    } else {
        factor = static_cast<double>(columnWidth) / width;
    }
    children.ScaleHorizontally(left, factor);

    // rowPage and rowTop say where the current row starts, furthest and deepest the lowest point
    // reached so far. The columns of a row may end on different pages, so both pairs are needed.
    int rowPage = page, furthest = page;
    int32_t deepest = 0;
    int32_t column = 0, rowTop = item.m_draw.top;
    if (iterator.First()) {
        do {
            // Copies, so that a column running onto later pages does not move the start of its
            // neighbours.
            int p = rowPage;
            int32_t b = 0;
            VpeGotoPage(doc, rowPage);
            children.Render(doc, p, b);
            // The page counts before the height: an end at 400 on page 3 is further than one at
            // 2500 on page 2.
            if (p > furthest || (p == furthest && b > deepest))
                furthest = p, deepest = b;
            // The row is full: the next one starts where the longest column ended, back in the
            // first column.
            if (column == columns - 1) {
                VpeGotoPage(doc, furthest);
                children.ScaleHorizontally(left, factor);
                rowPage = furthest;
                rowTop = deepest;
                column = 0;
            } else {
                // The column just drawn may have gone on to later pages, so the kit returns to the
                // page where the row began.
                VpeGotoPage(doc, rowPage);
                children.Offset(columnWidth + gap, 0);
                ++column;
            }
            // Rendering may have moved the children to a new page's top, so their heights are
            // taken from the layout again before they are shifted to the row's top.
            children.ResetVertically();
            children.Offset(0, rowTop - item.m_layout.top);
        } while (iterator.Next());
    }
    // The last row may be incomplete, and the kit may then stand on the row's first page; what
    // follows must continue after the longest column.
    VpeGotoPage(doc, furthest);
    page = furthest;
    bottom = deepest;
}

// Date and time fields both read the one stamp of the run, so they agree even if rendering passes
// midnight.
std::string FormatStamp(const char* pattern) {
    std::tm local{};
    platform::crt::LocalTime(PrintTimeStamp(), local);
    return platform::crt::FormatTime(pattern, local);
}

} // namespace

// Graphics count because StretchToPage can take their bottom down to the end of the page. An item
// without a component answers false, since As gives null for it.
bool CReportItem::CanGrow() const {
    return As<CTableComponent>(m_component) || As<CIteratorComponent>(m_component) ||
           As<CMultiLineComponent>(m_component) || As<CGraphicComponent>(m_component);
}

bool CReportItem::IsTableOrIterator() const {
    return As<CTableComponent>(m_component) || As<CIteratorComponent>(m_component);
}

// Draws the item from m_draw, which the page breaks may change. A missing component, a label or a
// class that no branch knows draws nothing and leaves page and bottom as they were.
void CReportItem::Render(VpeHandle doc, int& page, int32_t& bottom) {
    CODComponent* c = m_component;
    if (!c)
        return;
    // An earlier item may have left the kit on another page than the one this item belongs to.
    if (VpeGetCurrentPage(doc) != page)
        VpeGotoPage(doc, page);
    // Groups are told by their type name, not by class, and are tested before the class tests.
    if (c->GetType() == kGroupTypeName) {
        RenderGroup(*this, doc, page, bottom);
    } else if (auto* graphic = As<CGraphicComponent>(c)) {
        RenderGraphic(*this, *graphic, doc, page, bottom);
    } else if (auto* text = As<CODTextComponent>(c)) {
        if (As<CODLabelComponent>(c))
            return; // labels never print
        ApplyTextAttributes(doc, *c);
        // Unlike WriteFreeText, this passes the laid-out bottom, so the text is written into a
        // fixed rectangle.
        VpeWrite(doc, m_draw.left, m_draw.top, m_draw.right, m_draw.bottom, text->text);
        ResetTextAttributes(doc);
        page = VpeGetCurrentPage(doc);
        bottom = VpeGet(doc, VPE_LAST_BOTTOM);
    } else if (auto* image = As<CODImageComponent>(c)) {
        RenderImage(*this, *image, doc, page, bottom);
    } else if (As<CODLineComponent>(c)) {
        RenderLine(*this, doc, bottom);
    } else if (As<CODRectComponent>(c)) {
        RenderRectangle(*this, doc, page, bottom);
    } else if (As<CPageBreakComponent>(c)) {
        VpePageBreak(doc);
        ++page;
        bottom = VpeGet(doc, VPE_LAST_TOP);
    } else if (auto* table = As<CTableComponent>(c)) {
        RenderTable(*this, *table, doc, page, bottom);
    } else if (auto* iterator = As<CIteratorComponent>(c)) {
        RenderIterator(*this, *iterator, doc, page, bottom);
    } else if (auto* single = As<CSingleComponent>(c)) {
        WriteFreeText(doc, *this, single->GetText(), page, bottom);
    } else if (auto* multi = As<CMultiLineComponent>(c)) {
        WriteFreeText(doc, *this, multi->GetText(), page, bottom);
    } else if (As<CPNoComponent>(c)) {
        WriteFreeText(doc, *this, platform::crt::Format("%d of %d", page, VpeGetPageCount(doc)),
                      page, bottom);
    } else if (As<CPrintDateComponent>(c)) {
        WriteFreeText(doc, *this, FormatStamp("%x"), page, bottom);
    } else if (As<CPrintTimeComponent>(c)) {
        WriteFreeText(doc, *this, FormatStamp("%X"), page, bottom);
    }
}

} // namespace VEXA::RENDERWELL
