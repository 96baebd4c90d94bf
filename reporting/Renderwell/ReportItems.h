#pragma once
// Report items: the layout's components as they are placed on report pages, and the page
// flow that renders them into a print-kit document.
//
// Coordinates: horizontal values are kit units (tenths of a millimetre) after the page
// factor K has mapped the layout's width onto the kit page; vertical values are the
// layout's own units, used as kit units directly. Every item keeps its layout rectangle and
// a drawing rectangle that the flow moves.
//
// The flow (Render) draws the items top to bottom. Items that can grow (tables, iterators,
// multi-line texts, graphics) push every later item down by what they grew; an item whose
// layout top is not below a growing item's layout bottom stands beside it and starts on
// the growing item's first page. A fixed item moved to a new page takes the items after
// it along.

#include "platform/diagram/ODModel.h"
#include "platform/printkit/PrintKit.h"

#include <cstdint>
#include <vector>

namespace VEXA::RENDERWELL {

using platform::diagram::CODComponent;
using platform::diagram::ODRect;
using platform::printkit::VpeHandle;

class CReportItem;

class CReportItemArray {
public:
    void Add(CODComponent* component, const ODRect& rect);
    // Orders by layout top and drops labels, which never print.
    void Sort();
    // Moves the contents of groups (their components) and iterators (the following items
    // inside the iterator's rectangle) into their children, recursively.
    void Nest(double pageFactor);
    // Moves the items inside a page header band to the header array and those inside a
    // page footer band to the footer array; the bands stay and draw nothing.
    void SplitBands(CReportItemArray& header, CReportItemArray& footer);
    // Largest layout bottom minus smallest layout top (only for a non-empty array).
    int32_t GetHeight() const;
    void Offset(int32_t dx, int32_t dy);
    // Drawing left and right from the layout's, squeezed by f towards the origin.
    void ScaleHorizontally(int32_t origin, double factor);
    // The drawing tops and bottoms set back to the layout's.
    void ResetVertically();
    void PlaceAtTop(VpeHandle document);
    void PlaceAtBottom(VpeHandle document);
    // The flow over the items from the page given: the highest page reached and the
    // deepest bottom on it (0 for an empty array).
    void Render(VpeHandle document, int& page, int32_t& bottom);
    // Renders the items standing beside the item at index (their layout top not below its
    // layout bottom) from the page given; index is left on the last item consumed, planned
    // is raised to the largest drawing bottom among them.
    void RenderBeside(VpeHandle document, size_t& index, int& page, int32_t& bottom,
                      int32_t& planned);

    // Defined below CReportItem: a vector of an incomplete type may be declared, not used.
    size_t GetSize() const;
    bool IsEmpty() const;
    CReportItem& operator[](size_t i);
    const CReportItem& operator[](size_t i) const;
    std::vector<CReportItem> m_items;

private:
    void OffsetFrom(size_t first, int32_t dy);
};

class CReportItem {
public:
    CODComponent* m_component = nullptr; // not owned
    ODRect m_layout;
    ODRect m_draw;
    CReportItemArray m_children;

    void Offset(int32_t dx, int32_t dy);
    // Draws the item by its component's kind from the page given; page and bottom become
    // where it ended. A kind without a renderer leaves both as they were.
    void Render(VpeHandle document, int& page, int32_t& bottom);
    // Continues on the next page (appended when there is none): its output top.
    static void NewPage(VpeHandle document, int& page, int32_t& bottom);
    // Tables, iterators, multi-line texts and graphics.
    bool CanGrow() const;
    bool IsTableOrIterator() const;
};

inline size_t CReportItemArray::GetSize() const {
    return m_items.size();
}
inline bool CReportItemArray::IsEmpty() const {
    return m_items.empty();
}
inline CReportItem& CReportItemArray::operator[](size_t i) {
    return m_items[i];
}
inline const CReportItem& CReportItemArray::operator[](size_t i) const {
    return m_items[i];
}

// The layout's width in millimetres (its extent is in tenths of a millimetre).
double LayoutWidthMm(const platform::diagram::CODModel& model);
// K: the kit page's width over the layout's width.
double PageFactor(VpeHandle document, double layoutWidthMm);
// A component's bounding rectangle scaled horizontally by K; an image keeps its width.
ODRect ScaledBounds(const CODComponent& component, double pageFactor);

// The kit's state a report starts from: help routing, "Arial" 12, no automatic page
// breaks, and an output rectangle 20 mm inside the page's top and bottom, which also
// becomes the default output rectangle.
void PrepareReportDocument(VpeHandle document);

// The layout laid out and rendered: the items collected, sorted, the bands split off, the
// body nested and rendered inside the area the bands leave, then the header and footer
// bands rendered on every page of the document. Component calls that fail with a COM
// error propagate (the print fails).
void RenderLayout(VpeHandle document, const platform::diagram::CODModel& model, double pageFactor);

} // namespace VEXA::RENDERWELL
