// Redrawing a layout of 2000 components (1000 filled rectangles, 1000 texts, with the few
// line, fill and font objects a layout shares) through the diagram canvas into a memory
// bitmap, against drawing the same rectangles and texts straight onto a bitmap context
// with the same mapping, pens, brushes and fonts. Items are components; the counter ratio
// = canvas time / straight drawing time of the same run.
#include <benchmark/benchmark.h>

#include "bench/ReferenceRatio.h"
#include "platform/diagram/canvas/ODViewport.h"
#include "platform/gdi/DC.h"

#include <string>
#include <vector>

using namespace platform::diagram;
using namespace platform::gdi;

namespace {

constexpr int kWidth = 800, kHeight = 1060, kComponents = 2000;

// The components share six property objects: four fills, one line and one font. The straight
// drawing reads its colours, pen width and font from the same objects, so both sides draw with
// equal attributes.
struct Layout {
    CODModel model;
    std::vector<CODRef<CODFillProperties>> fills;
    CODRef<CODLineProperties> line = MakeOD<CODLineProperties>();
    CODRef<CODFontProperties> font = MakeOD<CODFontProperties>();
    Layout() {
        model.SetExtent(2100, 2794);
        for (int i = 0; i < 4; ++i) {
            fills.push_back(MakeOD<CODFillProperties>());
            // The four colours run from RGB(0, 255, 128) to RGB(180, 75, 128), so each channel
            // stays within 0 to 255.
            fills.back()->color = RGB(60 * i, 255 - 60 * i, 128);
        }
        font->faceName = "Arial";
        for (int i = 0; i < kComponents; ++i) {
            // A grid of 40 columns and 50 rows. The last cell starts at x = 39 * 52 = 2028, y = 49
            // * 55 = 2695 and ends at 2073, 2735, inside the 2100 by 2794 extent.
            const int x = (i % 40) * 52, y = (i / 40) * 55;
            const ODRect r{x, y, x + 45, y + 40};
            if (i % 2 == 0) {
                auto rect = MakeOD<CODRectComponent>();
                rect->points = {
                    {r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
                rect->SetBounds(r);
                rect->SetProperty(fills[static_cast<size_t>(i / 2) % fills.size()]);
                rect->SetProperty(line);
                model.AppendChild(rect);
            } else {
                auto text = MakeOD<CODTextComponent>();
                text->text = "T" + std::to_string(i);
                text->points = {
                    {r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
                text->SetBounds(r);
                text->SetProperty(font);
                model.AppendChild(text);
            }
        }
    }
};

void BM_CanvasRedraw(benchmark::State& state) {
    Layout layout;
    CODViewport canvas;
    // The canvas is given the address of the model, so the layout is declared first and outlives
    // it.
    canvas.SetModel(&layout.model);
    // The straight drawing has no grid, so the canvas must not spend time on one.
    canvas.SetGridOn(false);
    CMemoryDC canvasDc(nullptr, kWidth, kHeight);
    CMemoryDC plainDc(nullptr, kWidth, kHeight);

    // The straight drawing's objects, made once as the canvas keeps its own.
    std::vector<std::unique_ptr<CBrush>> brushes;
    for (const auto& f : layout.fills)
        brushes.push_back(std::make_unique<CBrush>(f->color));
    CPen pen(PS_SOLID, layout.line->widthLogical, layout.line->color);
    LOGFONT lf;
    // A negative height asks GDI for the character height, not the cell height.
    lf.lfHeight = -layout.font->height;
    lf.lfFaceName = layout.font->faceName;
    CFont font;
    font.CreateFontIndirect(&lf);
    struct Item {
        CRect box;
        int brush;
        std::string text;
    };
    // Flattened before the timing, so the reference loop pays for no casts or bounds look-ups.
    std::vector<Item> items;
    for (size_t i = 0; i < layout.model.GetChildCount(); ++i) {
        const CODComponent* c = layout.model.GetChild(i);
        const ODRect& b = c->GetBounds();
        const auto* text = dynamic_cast<const CODTextComponent*>(c);
        // The layout's y grows downwards and the mapping's upwards, hence the negated y. Child 42
        // lies at x = 104, y = 55, giving the box 104, -55, 149, -95 and brush 42 / 2 % 4 = 1, the
        // fill chosen in Layout. Brush -1 marks a text.
        items.push_back({{b.left, -b.top, b.right, -b.bottom},
                         text ? -1 : static_cast<int>(i / 2 % 4),
                         text ? text->text : std::string()});
    }

    suite::bench::RunAgainstReference(
        state, kComponents,
        [&] {
            canvas.DrawArea(&canvasDc, {0, 0, kWidth, kHeight});
        },
        [&] {
            plainDc.FillSolidRect(CRect{0, 0, kWidth, kHeight}, RGB(128, 128, 128));
            // Saved before the mapping changes, because the grey fill above is in device pixels
            // and must be so again in the next pass.
            const int saved = plainDc.SaveDC();
            canvas.OnPrepareDC(&plainDc);
            plainDc.FillSolidRect(CRect{0, 0, 2100, -2794}, RGB(255, 255, 255));
            plainDc.SelectObject(&pen);
            plainDc.SelectObject(&font);
            plainDc.SetBkMode(TRANSPARENT);
            for (const Item& item : items) {
                if (item.brush >= 0) {
                    plainDc.SelectObject(brushes[static_cast<size_t>(item.brush)].get());
                    plainDc.Rectangle(item.box);
                } else {
                    plainDc.DrawText(item.text, item.box,
                                     DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
                }
            }
            // Brings back the unmapped state and deselects the pen, font and last brush.
            plainDc.RestoreDC(saved);
        });
}

} // namespace

BENCHMARK(BM_CanvasRedraw)->UseManualTime()->Unit(benchmark::kMillisecond);
