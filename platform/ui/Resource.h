#pragma once
// User-interface resources kept as text beside the sources of their owner and compiled
// into it: dialog templates, menus, accelerator tables and string tables, in a small
// script format of our own (close to the resource scripts the code was written with):
//
//   DIALOG 28750 0 0 260 210
//   STYLE 0x80C80880
//   EXSTYLE 0x0
//   CAPTION "About"
//   FONT 8 "MS Sans Serif"
//   MENU 25000
//   CONTROL 1016 STATIC "Name" 0x50000000 40 10 200 12
//   CONTROL 1 BUTTON "OK" 0x50010001 105 190 50 14
//   END
//   MENU 25000
//   POPUP "&File"
//   MENUITEM "&New\tCtrl+N" 25200
//   MENUITEM SEPARATOR
//   END
//   END
//   ACCELERATORS 25001
//   KEY "Ctrl+N" 25200
//   END
//   STRINGTABLE
//   28750 "%s Version %s"
//   END
//
// Numbers are decimal or 0x-hexadecimal; texts take \" \\ \t \n escapes; "#" starts a
// comment line. Coordinates are dialog units.

#include "platform/gdi/Resources.h"
#include "platform/ui/WinTypes.h"

#include <string>
#include <string_view>
#include <vector>

namespace platform::ui {

struct DialogItemTemplate {
    UINT id = 0;
    std::string className; // STATIC, EDIT, BUTTON, COMBOBOX, LISTBOX, msctls_updown32, ...
    std::string text;
    DWORD style = 0;
    DWORD exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
};

struct DialogTemplate {
    UINT id = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    std::string caption;
    int fontPoints = 8;
    std::string fontFace = "MS Sans Serif";
    UINT menu = 0;
    std::vector<DialogItemTemplate> items;
};

// Parses a resource script and registers what it holds; throws std::runtime_error with
// the line number for a malformed script. A later registration of the same id replaces
// the earlier one.
void LoadResourceScript(std::string_view script);
const DialogTemplate* FindDialogTemplate(UINT id);
// String resource (LoadString); false when there is none.
BOOL LoadString(UINT id, std::string& text);
std::string LoadString(UINT id);

struct MenuTemplateItem {
    std::string text;
    UINT id = 0;
    UINT flags = 0;
    std::vector<MenuTemplateItem> children; // a pop-up
};
const std::vector<MenuTemplateItem>* FindMenuTemplate(UINT id);

// Icons and bitmaps: the drawing layer's image resources.
using platform::gdi::GetBitmapSize;
using platform::gdi::GetImageResourceBytes;
using platform::gdi::HasImageResource;
using platform::gdi::RegisterImageResource;

// A key name like "Ctrl+Shift+F4", "Del", "Alt+F4", "A": the virtual key and flags.
bool ParseAcceleratorKey(std::string_view name, UINT& key, uint8_t& fVirt);

} // namespace platform::ui
