#pragma once
// The main window's seven toolbars: for each its bar id, title, default buttons and the
// full set the customisation offers (0 is a separator), their images (toolbar resource
// 5 in both button sizes, drawn at build time), and the steps that put them on the
// frame through its toolbar manager.

#include "platform/ui/ToolBarManager.h"

#include <span>

namespace VEXA::PEAKORA {

struct tagToolBarSet {
    const char* title;
    platform::ui::UINT barId;
    std::span<const platform::ui::UINT> defaults;
    std::span<const platform::ui::UINT> fullSet;
};

// The toolbars in the order they are made and offered.
std::span<const tagToolBarSet> ToolBarConfiguration();

inline constexpr platform::ui::UINT kToolBarResource = 5;
// The two strips of toolbar resource 5 (image resources).
inline constexpr platform::ui::UINT kToolBarSmallBitmap = 205, kToolBarLargeBitmap = 206;
// The command page's title.
inline constexpr platform::ui::UINT IDS_TOOLBAR_COMMANDS = 4507;

// Registers toolbar resource 5 and its strips (made at build time); repeated calls
// change nothing.
void LoadQuantviewToolBarImages();

// The frame's toolbars from the table: images, the bars docked side by side along the
// top in table order, shown, and the button groups of the customisation. FALSE when a
// bar cannot be made.
platform::ui::BOOL DefineQuantviewToolBars(platform::ui::CToolBarManager& manager);

} // namespace VEXA::PEAKORA
