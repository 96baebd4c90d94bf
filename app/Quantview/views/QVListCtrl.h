#pragma once
// The list control of the program's table windows: its rows as text for the clipboard,
// select all or none, selection changes reported to the owner as one notification per
// range (-199, tagBALVSELCHANGED), and a press on a column divider reported to the
// parent (0x603) once the drag that resizes the column is over.

#include "platform/ui/ListCtrl.h"
#include "platform/ui/OleData.h"

#include <memory>
#include <string>

namespace VEXA::PEAKORA {

class CQVListCtrl : public platform::ui::CListCtrl {
public:
    static constexpr int kSelChangedCode = -199;
    static constexpr platform::ui::UINT kColumnResized = platform::ui::WM_USER + 0x203;

    // Every heading right-aligned in at least ten characters and a tab, then CR LF.
    std::string GetHeader() const;
    // The row's cells in the same form.
    std::string GetRow(int row) const;
    // The table as plain text (the header, then the selected rows in selection order, or
    // every row when none is selected); null when there is nothing to copy.
    std::unique_ptr<platform::ui::COleDataSource> PutData() const;
    void SelectAll();
    void SelectNone();

protected:
    void NotifySelChanged(int first, int last, platform::ui::UINT action) override;
    void OnLButtonDown(platform::ui::UINT nFlags, platform::ui::CPoint point) override;
};

} // namespace VEXA::PEAKORA
