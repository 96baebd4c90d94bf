#pragma once
// What the renderers of report items share beyond one item: the print time stamp of the
// run, the counter of user-drawn pictures, the printer resolution to fall back on, and the
// column widths of tables.
//
// The renderers themselves are CReportItem::Render (ReportItems.h); they draw into the
// kit's open document and take everything else from the item's component.

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace VEXA::RENDERWELL {

// Seconds since 1970, set once per print or preview; the date and time fields show it.
std::time_t& PrintTimeStamp();
// The next user-drawn object number (from 1, per process, never reset).
int32_t NextPictureNumber();
// Dots per inch to use when the printer gives a quality code instead of a resolution.
struct ResolutionFallback {
    int horizontal = 300, vertical = 300;
};
ResolutionFallback& PrinterResolutionFallback();

// Creates a new file from the template (its "XXXXXX" before a suffix of that length made
// unique), readable and writable by this user only, and writes the bytes; false, with no
// file left, when it cannot.
bool WriteNewTempFile(std::string& name, int suffixLength, std::string_view bytes);

// Column widths of a table in kit units from the header widths hw, the widest cell widths
// cw and the width available to the columns (the rectangle less the gaps between them):
// - everything fits: each column as wide as its header or widest cell;
// - the cells fit: each column its widest cell plus an equal share of what is left;
// - else the widest columns are narrowed first, down to the next widest, until the excess
//   is taken; when all are equal and still too wide, or the cells fill the width exactly,
//   each column gets an equal share.
// Integer arithmetic throughout; hw and cw have one entry a column.
std::vector<int32_t> ColumnWidths(const std::vector<int32_t>& hw, const std::vector<int32_t>& cw,
                                  int32_t available);

// Kit alignment code for a layout or table alignment (1 centred, 2 right, else left).
int KitAlignment(int32_t layoutAlignment);
// Bold for weights 600 to 800 only.
bool IsBoldWeight(int32_t weight);
// Points to tenths of a millimetre, truncated.
int32_t PointsToKit(int32_t points);

} // namespace VEXA::RENDERWELL
