/*
 * Builds a pop-up menu of colour swatches and paints its items. Create lays the colour manager's
 * table out in the grid that GridOf works out, and stores each colour in its item's data and the
 * colour's index in its command number. DrawItem later paints an item from that data alone, so it
 * does not need the table again. The item's state flags decide between a grey block, a swatch and
 * the kind of frame around it.
 */
#include "app/Quantview/views/ColorMenu.h"

#include "platform/ui/PaintDC.h"

#include <cmath>
#include <vector>

namespace ui = platform::ui;

namespace VEXA::PEAKORA {

namespace {

constexpr int kColorMenu = 4; // the system colour of menus

// The system's dialog base units (average character width and height of its font).
constexpr int kBaseUnitX = 8, kBaseUnitY = 16;

void SunkenFrame(ui::CPaintDC* dc, const ui::CRect& r) {
    dc->FillSolidRect(r.left, r.top, r.Width(), 1, ui::RGB(0, 0, 0));
    dc->FillSolidRect(r.left, r.top, 1, r.Height(), ui::RGB(0, 0, 0));
    dc->FillSolidRect(r.left, r.bottom - 1, r.Width(), 1, ui::RGB(255, 255, 255));
    dc->FillSolidRect(r.right - 1, r.top, 1, r.Height(), ui::RGB(255, 255, 255));
}

void Frame(ui::CPaintDC* dc, const ui::CRect& r, ui::COLORREF colour) {
    dc->FillSolidRect(r.left, r.top, r.Width(), 1, colour);
    dc->FillSolidRect(r.left, r.bottom - 1, r.Width(), 1, colour);
    dc->FillSolidRect(r.left, r.top, 1, r.Height(), colour);
    dc->FillSolidRect(r.right - 1, r.top, 1, r.Height(), colour);
}

ui::CRect Shrunk(ui::CRect r, int by) {
    r.left += by;
    r.top += by;
    r.right -= by;
    r.bottom -= by;
    return r;
}

} // namespace

void CColorMenu::GridOf(size_t n, int& rows, int& columns) {
    // Rows are rounded up and the columns follow from them: 16 colours give (16 + 7) / 8 = 2 rows
    // of 8. With n = 0 there are no rows, and the test below avoids a division by zero.
    rows = static_cast<int>((n + 7) / 8);
    columns = rows > 0 ? static_cast<int>(n) / rows : 0;
}

bool CColorMenu::Create(const CPELTPtr<IColorManager>& manager, ui::UINT firstId) {
    if (!CreatePopupMenu())
        return false;
    if (!manager)
        return true;
    std::vector<CPELTPtr<IColorItem>> table;
    manager->GetStandardColorTable(table);
    int rows = 0, columns = 0;
    GridOf(table.size(), rows, columns);
    // Column by column, so that the grid read row by row follows the table.
    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < rows; ++r) {
            const size_t index = static_cast<size_t>(c + r * columns);
            if (index >= table.size() || !table[index])
                continue;
            ui::UINT flags = ui::MF_OWNERDRAW;
            if (r == 0 && c > 0)
                flags |= ui::MF_MENUBREAK;
            const CPELTPtr<IColorItem>& item = table[index];
            // An owner-drawn item has no text, so the pointer argument carries the colour itself.
            // DrawItem gets it back as itemData and does not read it as an address.
            AppendMenu(flags, firstId + item->GetColorIndex(),
                       reinterpret_cast<const char*>(static_cast<uintptr_t>(item->GetColor())));
        }
    return true;
}

void CColorMenu::MeasureItem(ui::MEASUREITEMSTRUCT* mis) {
    mis->itemWidth = static_cast<ui::UINT>(std::lround(18.0 * 4 / kBaseUnitY));
    mis->itemHeight = static_cast<ui::UINT>(std::lround(18.0 * 8 / kBaseUnitX));
}

void CColorMenu::DrawItem(ui::DRAWITEMSTRUCT* dis) {
    ui::CPaintDC* dc = dis->pDC;
    if (!dc)
        return;
    const int saved = dc->SaveDC();
    const ui::CRect r = dis->rcItem;
    const bool checked = (dis->itemState & ui::ODS_CHECKED) != 0;
    if (dis->itemAction & ui::ODA_DRAWENTIRE) {
        if (dis->itemState & (ui::ODS_GRAYED | ui::ODS_DISABLED)) {
            dc->FillSolidRect(r, ui::RGB(160, 160, 164));
        } else {
            dc->FillSolidRect(r, ui::GetSysColor(kColorMenu));
            if (checked) {
                SunkenFrame(dc, r);
                dc->FillSolidRect(Shrunk(r, 1), ui::GetSysColor(ui::COLOR_BTNHIGHLIGHT));
            }
            // The colour ends up five pixels inside the item, four for the gap and one for the
            // grey frame: an 18 by 18 item shows it 8 by 8.
            const ui::CRect swatch = Shrunk(r, 4);
            Frame(dc, swatch, ui::RGB(128, 128, 128));
            dc->FillSolidRect(Shrunk(swatch, 1), static_cast<ui::COLORREF>(dis->itemData));
        }
    }
    const bool enabled = (dis->itemState & (ui::ODS_GRAYED | ui::ODS_DISABLED)) == 0;
    // A change of selection redraws only the frame, sunken or in the button colour, over the same
    // pixels. A checked item keeps the sunken frame drawn above.
    if (enabled && (dis->itemAction & (ui::ODA_SELECT | ui::ODA_DRAWENTIRE)) && !checked) {
        if (dis->itemState & ui::ODS_SELECTED)
            SunkenFrame(dc, r);
        else
            Frame(dc, r, ui::GetSysColor(ui::COLOR_BTNFACE));
    }
    dc->RestoreDC(saved);
}

} // namespace VEXA::PEAKORA
