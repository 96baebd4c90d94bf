#pragma once
// The program's dockable table: a control bar holding one report list whose columns are
// those a method's layout parameters select, with the widths the layout keeps (a stored
// width below 2 or above 250 becomes 80). What the rows show, the context menu and what
// a selection means belong to the concrete table (the mass list).

#include "app/Quantview/views/QVListCtrl.h"

#include "analysis/QVMethodParams/QVMethodParamRecords.h"
#include "platform/ui/Controls.h"

namespace VEXA::PEAKORA {

class CTableWnd : public platform::ui::CControlBar {
public:
    CTableWnd() = default;

    virtual void SelectionChanged() {}
    virtual void DeleteSelectedItems() {}
    // Saves the widths, makes the columns anew and refills the rows.
    virtual void LayoutChanged();
    virtual void UpdateTable() {}
    virtual VEXA::PKMETHODPARAMS::CQVMethodLayoutParams* GetLayoutParams() const { return nullptr; }
    // The context menu's resource; negative for none.
    virtual int GetMenuID() const { return -1; }
    virtual bool ShowMenu() const { return GetMenuID() >= 0; }
    virtual void Clear() {}
    virtual platform::ui::UINT GetTableWindowID() const { return 102; }
    // A selection change of the list (null when the table changed it itself).
    virtual void ProcessSelection(platform::ui::tagBALVSELCHANGED*) {}

    bool AnySelected() const { return m_ListCtrl.GetSelectedCount() > 0; }
    void SelectAll();
    void SelectNone();
    // The rows as text on the clipboard (nothing for an empty table).
    void EditCopy();
    CQVListCtrl& GetListCtrl() { return m_ListCtrl; }

    static constexpr platform::ui::DWORD kListWindowStyle = 0x4600000D;
    static constexpr platform::ui::DWORD kListStyle = 0x1BF00200;

protected:
    void InsertColumns();
    void SaveColumnWidth();

    int OnCreate(platform::ui::CREATESTRUCT* cs) override;
    void OnSize(platform::ui::UINT nType, int cx, int cy) override;
    void OnContextMenu(platform::ui::CWnd* pWnd, platform::ui::CPoint pos) override;
    platform::ui::BOOL OnNotify(platform::ui::WPARAM wParam, platform::ui::LPARAM lParam,
                                platform::ui::LRESULT* pResult) override;
    platform::ui::BOOL OnWndMsg(platform::ui::UINT message, platform::ui::WPARAM wParam,
                                platform::ui::LPARAM lParam,
                                platform::ui::LRESULT* pResult) override;

    CQVListCtrl m_ListCtrl;
    bool m_bFirstResize = true;
};

// A stored column width outside 2..250 counts as 80.
int ValidColumnWidth(int width);

} // namespace VEXA::PEAKORA
