#pragma once
// The owner-drawn pop-up menu of spectrum colours: the colour manager's standard table
// in a grid of at most eight rows, read row by row in the table's order. An item's data
// is its colour, its command the first command plus the colour's index.

#include "analysis/AnalysisCore/ColorManager.h"
#include "platform/ui/Menu.h"

namespace VEXA::PEAKORA {

class CColorMenu : public platform::ui::CMenu {
public:
    // The analysis list and the main frame number their colour commands from here.
    static constexpr platform::ui::UINT kFirstColorCommand = 1522;

    // A new pop-up of the manager's standard table; false when it cannot be made (an
    // empty table makes an empty menu).
    bool Create(const CPELTPtr<IColorManager>& manager, platform::ui::UINT firstId);
    // The grid the table of n colours is shown in (rows, columns).
    static void GridOf(size_t n, int& rows, int& columns);

    void MeasureItem(platform::ui::MEASUREITEMSTRUCT* mis) override;
    void DrawItem(platform::ui::DRAWITEMSTRUCT* dis) override;
};

} // namespace VEXA::PEAKORA
