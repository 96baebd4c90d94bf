/*
 * Places a layout's components on report pages and lets them flow. RenderLayout turns the
 * components into items, sorts them, splits off the header and footer bands, nests the rest,
 * renders the body and then draws the bands on the finished pages. An item's layout rectangle
 * stays fixed and decides order, nesting and who stands beside whom, while its drawing rectangle
 * is shifted by growth and page changes. Sorting has to come before splitting and nesting, because
 * a container claims only items that follow it in the array.
 */
#include "reporting/Renderwell/ReportItems.h"

#include "reporting/ReportSupport/LayoutComponents.h"

#include <algorithm>
#include <cmath>

namespace VEXA::RENDERWELL {

using namespace platform::diagram;
using namespace platform::printkit;
using VEXA::REPORT::CIteratorComponent;
using VEXA::REPORT::CPageFooterComponent;
using VEXA::REPORT::CPageHeaderComponent;

namespace {

template <class T> bool Is(const CODComponent* c) {
    return c && c->IsKindOf(RUNTIME_CLASS(T));
}

ODRect Normalised(ODRect r) {
    if (r.left > r.right)
        std::swap(r.left, r.right);
    if (r.top > r.bottom)
        std::swap(r.top, r.bottom);
    return r;
}

// Whether inner lies inside outer: their union is outer.
bool Inside(const ODRect& inner, const ODRect& outer) {
    // Touching edges count as inside, so an item with exactly the container's rectangle is taken
    // too.
    const ODRect a = Normalised(inner), b = Normalised(outer);
    return a.left >= b.left && a.top >= b.top && a.right <= b.right && a.bottom <= b.bottom;
}

// Moves the items after index that lie inside its rectangle into target, keeping order.
void TakeInside(std::vector<CReportItem>& items, size_t index, CReportItemArray& target) {
    const ODRect outer = items[index].m_layout;
    // Only elements behind index are erased, so the container stays put, and so does a target that
    // is the container's own child array. After an erase the next item has slid into place j,
    // which is why j advances only when nothing was taken.
    for (size_t j = index + 1; j < items.size();) {
        if (Inside(items[j].m_layout, outer)) {
            target.m_items.push_back(std::move(items[j]));
            items.erase(items.begin() + static_cast<std::ptrdiff_t>(j));
        } else {
            ++j;
        }
    }
}

// The later of two (page, bottom) ends; on the same page the deeper one.
void KeepFurthest(int& page, int32_t& bottom, int otherPage, int32_t otherBottom) {
    // The page outranks the depth: between (1, 2500) and (2, 300) the second is kept, although its
    // bottom is smaller.
    if (otherPage > page || (otherPage == page && otherBottom > bottom))
        page = otherPage, bottom = otherBottom;
}

} // namespace

void CReportItemArray::Add(CODComponent* component, const ODRect& rect) {
    CReportItem item;
    item.m_component = component;
    item.m_layout = item.m_draw = rect;
    m_items.push_back(std::move(item));
}

void CReportItemArray::Sort() {
    // Tops alone decide; std::sort promises no order for items with equal tops, such as two side
    // by side.
    std::sort(m_items.begin(), m_items.end(), [](const CReportItem& a, const CReportItem& b) {
        return a.m_layout.top < b.m_layout.top;
    });
    std::erase_if(m_items,
                  [](const CReportItem& i) { return Is<CODLabelComponent>(i.m_component); });
}

void CReportItemArray::Nest(double pageFactor) {
    for (size_t i = 0; i < m_items.size(); ++i) {
        CReportItem& item = m_items[i];
        if (item.m_component && item.m_component->IsGroup()) {
            for (const auto& member : item.m_component->Children())
                item.m_children.Add(member.get(), ScaledBounds(*member, pageFactor));
            // Group members come straight from the component, so they need their own sorting and
            // label removal. An iterator's contents below are taken from this array and are
            // already in order.
            item.m_children.Sort();
            item.m_children.Nest(pageFactor);
        } else if (Is<CIteratorComponent>(item.m_component)) {
            TakeInside(m_items, i, m_items[i].m_children);
            // An iterator lying inside this one has moved along with its contents and claims them
            // in this call.
            m_items[i].m_children.Nest(pageFactor);
        }
    }
}

void CReportItemArray::SplitBands(CReportItemArray& header, CReportItemArray& footer) {
    // The size is read again on each pass because TakeInside shortens the array behind i.
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (Is<CPageHeaderComponent>(m_items[i].m_component))
            TakeInside(m_items, i, header);
        else if (Is<CPageFooterComponent>(m_items[i].m_component))
            TakeInside(m_items, i, footer);
    }
}

int32_t CReportItemArray::GetHeight() const {
    int32_t top = m_items.front().m_layout.top, bottom = m_items.front().m_layout.bottom;
    for (const auto& item : m_items) {
        top = std::min(top, item.m_layout.top);
        bottom = std::max(bottom, item.m_layout.bottom);
    }
    return bottom - top;
}

void CReportItemArray::Offset(int32_t dx, int32_t dy) {
    for (auto& item : m_items)
        item.Offset(dx, dy);
}

void CReportItemArray::OffsetFrom(size_t first, int32_t dy) {
    for (size_t j = first; j < m_items.size(); ++j)
        m_items[j].Offset(0, dy);
}

void CReportItemArray::ScaleHorizontally(int32_t origin, double factor) {
    for (auto& item : m_items) {
        // Starting from m_layout instead of m_draw keeps repeated squeezes from adding up: origin
        // 100, factor 0.5 and a layout left of 300 give 200 however often this runs.
        item.m_draw.left = origin + static_cast<int32_t>(factor * (item.m_layout.left - origin));
        item.m_draw.right = origin + static_cast<int32_t>(factor * (item.m_layout.right - origin));
        if (item.m_component && item.m_component->IsGroup())
            item.m_children.ScaleHorizontally(origin, factor);
    }
}

void CReportItemArray::ResetVertically() {
    for (auto& item : m_items) {
        item.m_draw.top = item.m_layout.top;
        item.m_draw.bottom = item.m_layout.bottom;
    }
}

void CReportItemArray::PlaceAtTop(VpeHandle document) {
    if (m_items.empty())
        return;
    int32_t top = m_items.front().m_layout.top;
    for (const auto& item : m_items)
        top = std::min(top, item.m_layout.top);
    // The shift is measured on layout tops but applied to drawing rectangles, so it fits only
    // while the two still agree vertically. A highest top of 50 and an output top of 200 move the
    // band down by 150.
    Offset(0, VpeGet(document, VPE_OUT_TOP) - top);
}

void CReportItemArray::PlaceAtBottom(VpeHandle document) {
    if (m_items.empty())
        return;
    int32_t bottom = m_items.front().m_layout.bottom;
    for (const auto& item : m_items)
        bottom = std::max(bottom, item.m_layout.bottom);
    Offset(0, VpeGet(document, VPE_OUT_BOTTOM) - bottom);
}

void CReportItemArray::Render(VpeHandle document, int& page, int32_t& bottom) {
    if (m_items.empty()) {
        bottom = 0;
        return;
    }
    // current is the page the flow goes on from; highest and deepest keep the furthest end seen,
    // which is what the caller gets back.
    int current = page, highest = page;
    int32_t reached = 0, deepest = 0;
    for (size_t i = 0; i < m_items.size(); ++i) {
        CReportItem& item = m_items[i];
        const int startPage = current;
        // Taken before rendering, since the distance between the planned and the real bottom is
        // what later items have to be shifted by.
        const int32_t planned = item.m_draw.bottom;
        item.Render(document, current, reached);
        if (item.CanGrow()) {
            int endPage = current;
            int32_t endBottom = reached;
            int besidePage = startPage;
            int32_t besideBottom = 0, largestPlanned = planned;
            // The growing item may have ended pages later, but its neighbours begin on the page
            // where it began.
            if (current != startPage)
                VpeGotoPage(document, startPage);
            // Moves i to the last neighbour drawn, so the loop does not draw the neighbours again.
            RenderBeside(document, i, besidePage, besideBottom, largestPlanned);
            KeepFurthest(endPage, endBottom, besidePage, besideBottom);
            current = endPage, reached = endBottom;
            VpeGotoPage(document, current);
            // Later items keep their distance to the lowest planned bottom of the whole row. If a
            // table planned to 1000 ends at 1400 beside an item planned to 1100, they move down by
            // 300; if the row ends at 500 on a new page, they move up by 600.
            OffsetFrom(i + 1, reached - largestPlanned);
        } else if (current != startPage) {
            // A fixed item planned to end at 2800 that ends at 500 on the next page shifts itself
            // and the rest by -2300.
            OffsetFrom(i, reached - planned);
        }
        KeepFurthest(highest, deepest, current, reached);
    }
    page = highest;
    bottom = deepest;
}

void CReportItemArray::RenderBeside(VpeHandle document, size_t& index, int& page, int32_t& bottom,
                                    int32_t& planned) {
    // The layout bottom is used because drawing rectangles may already have been shifted; a top
    // exactly on this line still counts as beside.
    const int32_t anchorBottom = m_items[index].m_layout.bottom;
    int start = page, highest = page;
    int32_t deepest = 0;
    size_t j = index + 1;
    for (; j < m_items.size() && m_items[j].m_layout.top <= anchorBottom; ++j) {
        CReportItem& item = m_items[j];
        planned = std::max(planned, item.m_draw.bottom);
        const int32_t itemPlanned = item.m_draw.bottom;
        int p = start;
        int32_t b = 0;
        VpeGotoPage(document, start);
        item.Render(document, p, b);
        // A table or iterator has neighbours of its own, measured against its own layout bottom.
        // The nested call consumes them and moves j past them.
        if (item.IsTableOrIterator()) {
            int besidePage = start;
            int32_t besideBottom = 0;
            VpeGotoPage(document, start);
            RenderBeside(document, j, besidePage, besideBottom, planned);
            KeepFurthest(p, b, besidePage, besideBottom);
        }
        if (p != start) {
            OffsetFrom(j, b - itemPlanned);
            // Once a neighbour has gone to a new page, the neighbours after it start there as
            // well.
            start = p;
        }
        KeepFurthest(highest, deepest, p, b);
    }
    // The loop stops on the first item not beside, so one step back gives the last one consumed.
    // Without neighbours, index keeps its value and the bottom returned is 0, which cannot outdo
    // the growing item's own end.
    index = j - 1;
    page = highest;
    bottom = deepest;
}

void CReportItem::Offset(int32_t dx, int32_t dy) {
    // The layout rectangle is left alone, as the tests for neighbours depend on it.
    m_draw.left += dx, m_draw.right += dx, m_draw.top += dy, m_draw.bottom += dy;
    m_children.Offset(dx, dy);
}

void CReportItem::NewPage(VpeHandle document, int& page, int32_t& bottom) {
    // Something standing beside this item may already have opened the next page; the item then
    // continues there instead of adding another.
    const int current = VpeGetCurrentPage(document);
    if (current < VpeGetPageCount(document))
        VpeGotoPage(document, current + 1);
    else
        VpePageBreak(document);
    page = VpeGetCurrentPage(document);
    bottom = VpeGet(document, VPE_OUT_TOP);
}

double LayoutWidthMm(const CODModel& model) {
    return model.GetExtent().x / 10.0;
}

double PageFactor(VpeHandle document, double layoutWidthMm) {
    // A layout without a width (never given a page) prints at its own scale.
    if (!(layoutWidthMm > 0) || !std::isfinite(layoutWidthMm))
        return 1.0;
    // A page 2100 units wide gives 1.0 for a layout of 210 mm and about 0.707 for one of 297 mm.
    return VpeGetPageWidth(document) / (10.0 * layoutWidthMm);
}

ODRect ScaledBounds(const CODComponent& component, double pageFactor) {
    ODRect r = component.GetBounds();
    // Taken before left is scaled. With factor 0.5 an image from 1000 to 1400 becomes 500 to 900,
    // while another component becomes 500 to 700.
    const int32_t width = r.right - r.left;
    r.left = static_cast<int32_t>(r.left * pageFactor);
    r.right = Is<CODImageComponent>(&component) ? r.left + width
                                                : static_cast<int32_t>(r.right * pageFactor);
    return r;
}

void PrepareReportDocument(VpeHandle document) {
    VpeEnableHelpRouting(document, 1);
    VpeSetFont(document, "Arial", 12);
    // The flow tracks page and bottom itself, and a break made by the kit would pass it by.
    VpeSetAutoBreak(document, 0);
    VpeSet(document, VPE_OUT_BOTTOM, VpeGetPageHeight(document) - 200);
    VpeSet(document, VPE_OUT_TOP, 200);
    CRect out;
    VpeGetOutRect(document, &out);
    VpeSetDefOutRect(document, out);
}

void RenderLayout(VpeHandle document, const CODModel& model, double pageFactor) {
    CReportItemArray body, header, footer;
    for (const auto& component : model.Children())
        body.Add(component.get(), ScaledBounds(*component, pageFactor));
    body.Sort();
    body.SplitBands(header, footer);
    body.Nest(pageFactor);

    CRect full;
    VpeGetOutRect(document, &full);
    CRect area = full;
    // Leaves 3 mm under the header and, below, 5 mm above the footer. A header 400 high under an
    // output top of 200 lets the body start at 630.
    if (!header.IsEmpty())
        area.top += header.GetHeight() + 30;
    if (!footer.IsEmpty())
        area.bottom -= footer.GetHeight() + 50;
    VpeSetOutRect(document, area);
    VpeSetDefOutRect(document, area);
    // Layout tops count from 0, so this puts the layout's origin at the top of the body area.
    body.Offset(0, area.top);

    int page = VpeGetCurrentPage(document);
    int32_t bottom = 0;
    body.Render(document, page, bottom);

    if (header.IsEmpty() && footer.IsEmpty())
        return;
    // Must come before the bands are placed, as PlaceAtTop and PlaceAtBottom read the output
    // rectangle's edges, which still describe the body area.
    VpeSetOutRect(document, full);
    VpeSetDefOutRect(document, full);
    header.PlaceAtTop(document);
    footer.PlaceAtBottom(document);
    // The bands come last because only the rendered body settles how many pages there are.
    for (int p = 1; p <= VpeGetPageCount(document); ++p) {
        VpeGotoPage(document, p);
        VpeSetOutRect(document, full);
        // Each page draws from the bands as placed: a band item that grows on one page
        // must not push the band down on the next.
        for (const CReportItemArray* band : {&header, &footer}) {
            CReportItemArray copy = *band;
            int bandPage = p;
            int32_t bandBottom = 0;
            copy.Render(document, bandPage, bandBottom);
            // A band that ran on to another page would otherwise leave the footer to be drawn
            // there.
            VpeGotoPage(document, p);
        }
    }
}

} // namespace VEXA::RENDERWELL
