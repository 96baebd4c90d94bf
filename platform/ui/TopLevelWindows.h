#pragma once
// The top-level windows of the programs on one desktop, across processes. A program
// publishes a main window under its window class name on the session bus; another
// program enumerates the published windows, reads their class names, sends them
// registered messages (by name, since numbers are per process) and WM_COPYDATA, and
// brings them to the front. The handles it receives for windows of other programs are
// valid only for these functions and SendMessage.
//
// The session bus admits only the same user, so a published window hears only programs
// of its own user. The receiving side handles a call on its main thread, between its
// other events, with the window's procedure, as if the message came from there.

#include "platform/ui/Window.h"

#include <string>

namespace platform::ui {

// What WM_COPYDATA carries (lParam points to it during the send).
struct COPYDATASTRUCT {
    uintptr_t dwData = 0;
    DWORD cbData = 0;
    const void* lpData = nullptr;
};

// Makes the window reachable by other programs until it is destroyed or withdrawn.
// FALSE without a session bus or for a window that is not top-level.
BOOL PublishTopLevelWindow(CWnd* wnd);
void WithdrawTopLevelWindow(HWND hwnd);

// Calls fn for every published window (this program's included), ordered by program,
// until fn answers FALSE. FALSE when the enumeration was stopped.
using WNDENUMPROC = BOOL (*)(HWND, LPARAM);
BOOL EnumWindows(WNDENUMPROC fn, LPARAM lParam);
// The window class name (of a window of this program too) into the buffer, cut to fit;
// the length copied, 0 for an unknown window.
int GetClassName(HWND hwnd, char* buffer, int size);
// True for a handle that stands for a window of another program.
bool IsRemoteWindow(HWND hwnd);
// Restores, shows, raises and activates the window (of this or another program) and
// gives it the focus. FALSE when the window cannot be reached.
BOOL ActivateTopLevelWindow(HWND hwnd);

namespace detail {
// SendMessage to a window of another program: registered messages and WM_COPYDATA
// travel, others answer 0. *reached is false when the program could not be reached.
LRESULT SendToRemoteWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                           bool* reached = nullptr);
} // namespace detail

} // namespace platform::ui
