#pragma once
// Menus and accelerators: menu resources by id, pop-ups, enable and check states, the
// command-UI update of a pop-up before it opens, track pop-up, and accelerator tables
// that turn keys into WM_COMMAND.

#include "platform/ui/PaintDC.h"
#include "platform/ui/Window.h"

#include <memory>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;

namespace platform::ui {

class CMenu {
public:
    CMenu();
    virtual ~CMenu();
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    // A menu resource (see Resource.h); false when there is none of that id.
    BOOL LoadMenu(UINT nIDResource);
    BOOL CreateMenu();
    BOOL CreatePopupMenu();
    BOOL DestroyMenu();

    // nFlags: MF_STRING, MF_SEPARATOR, MF_MENUBREAK (the item starts a new column), MF_POPUP
    // (nIDNewItem is then a CMenu* whose items are moved into the new pop-up), MF_GRAYED,
    // MF_CHECKED, MF_OWNERDRAW (the text pointer is then the item's data, as the window system
    // takes it).
    BOOL AppendMenu(UINT nFlags, uintptr_t nIDNewItem = 0, const char* text = nullptr);
    BOOL InsertMenu(UINT nPosition, UINT nFlags, uintptr_t nIDNewItem = 0,
                    const char* text = nullptr);
    BOOL DeleteMenu(UINT nPosition, UINT nFlags);
    // Inserts the menu object itself as a pop-up (so that a derived menu keeps drawing its
    // owner-drawn items); this menu owns it from now on.
    BOOL InsertPopup(UINT nPosition, UINT nFlags, std::unique_ptr<CMenu> popup, const char* text);
    BOOL RemoveMenu(UINT nPosition, UINT nFlags) { return DeleteMenu(nPosition, nFlags); }
    UINT GetMenuItemCount() const { return static_cast<UINT>(items_.size()); }
    UINT GetMenuItemID(int nPos) const; // 0xFFFFFFFF for a pop-up, 0 for a separator
    CMenu* GetSubMenu(int nPos) const;
    std::string GetMenuString(UINT nIDItem, UINT nFlags) const;
    BOOL ModifyMenuText(UINT nID, const char* text);

    // Previous state (MF_GRAYED / MF_CHECKED bits), or 0xFFFFFFFF when there is no item.
    UINT EnableMenuItem(UINT nIDEnableItem, UINT nEnable);
    UINT CheckMenuItem(UINT nIDCheckItem, UINT nCheck);
    UINT GetMenuState(UINT nID, UINT nFlags) const;

    // Owner-drawn items (MF_OWNERDRAW): sized and painted by the menu object itself.
    virtual void MeasureItem(MEASUREITEMSTRUCT* mis);
    virtual void DrawItem(DRAWITEMSTRUCT* dis);
    uintptr_t GetItemData(UINT id) const;

    // Asks the target for the state of every command item (CCmdUI).
    void UpdateCommandUI(CCmdTarget* target, BOOL bDisableIfNoHandler);

    // Shows the menu at the screen point. The owner first receives WM_INITMENUPOPUP;
    // the chosen command goes to the owner as WM_COMMAND, or, with TPM_RETURNCMD, is
    // returned (0 when nothing was chosen).
    UINT TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd);

    // For the window layer: shows the menu as the window's menu bar.
    void AttachToWindow(CWnd* wnd);
    // Takes the menu bar off the window again (another menu replaces it).
    void DetachFromWindow();
    // For tests and keyboard handling: chooses the command as the user would (the item
    // must exist and be enabled); the owner receives WM_COMMAND.
    BOOL InvokeCommand(UINT nID);

    struct Item {
        UINT id = 0;
        UINT flags = 0;
        std::string text;
        uintptr_t data = 0; // owner-drawn items: the value given in place of the text
        std::unique_ptr<CMenu> popup;
    };

private:
    Item* Find(UINT nPosition, UINT nFlags);
    const Item* Find(UINT nPosition, UINT nFlags) const;
    void Fill(QMenu* menu, CWnd* owner, UINT* chosen, bool returnCmd);
    bool FillColumns(QMenu* menu, CWnd* owner, UINT* chosen, bool returnCmd);
    void ConnectItem(QAction* a, const Item& it, QMenu* menu, CWnd* owner, UINT* chosen,
                     bool returnCmd);
    void RebuildBar();

    std::vector<Item> items_;
    bool popup_ = false;
    bool exists_ = false;
    CWnd* window_ = nullptr;
    QMenuBar* bar_ = nullptr;
};

// The height of the window's menu bar in pixels (0 without menu).
int MenuBarHeight(const CWnd* wnd);

// Accelerator tables.
inline constexpr uint8_t FVIRTKEY = 0x01, FSHIFT = 0x04, FCONTROL = 0x08, FALT = 0x10;
struct ACCEL {
    uint8_t fVirt = FVIRTKEY;
    UINT key = 0;
    UINT cmd = 0;
};
struct AcceleratorTable {
    std::vector<ACCEL> entries;
};
using HACCEL = const AcceleratorTable*;
// The table of a resource id, or null.
HACCEL LoadAccelerators(UINT nIDResource);
// A key message that matches an entry becomes WM_COMMAND (high word 1) sent to the
// window; true when it matched.
BOOL TranslateAccelerator(CWnd* wnd, HACCEL table, const MSG* msg);

} // namespace platform::ui
