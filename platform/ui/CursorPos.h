#pragma once
// The mouse position on the screen, for code that follows the mouse without a mouse
// message (a view whose range changed under a still mouse).

#include "platform/ui/Window.h"

namespace platform::ui {

// The mouse position in screen coordinates; FALSE when the platform cannot tell.
BOOL GetCursorPos(CPoint* point);
// Moves the mouse to a screen position.
BOOL SetCursorPos(int x, int y);

} // namespace platform::ui
