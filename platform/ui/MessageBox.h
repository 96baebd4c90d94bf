#pragma once
// Message boxes: modal (a nested loop, the pressed button's identifier returned) and
// asynchronous (shown, the caller goes on, the answer handed to a callback), with the
// icon, button, default-button and top-most flags of the window system. Callable from
// any thread: a box always runs on the window thread.
//
// Headless mode, for tests and machines without a person: no box is shown; each box is
// recorded and answered from a script of button identifiers, or, when the script is
// empty, with its default button. It is switched on by code (Headless::Enable) or by
// the environment: KORVANE_UI_HEADLESS=1, with KORVANE_UI_ANSWERS a comma-separated
// list of answers ("6,7" or "IDYES,IDNO"). For tests of other processes more
// settings: KORVANE_UI_ANSWER_DELAY_MS keeps each box open that long before it takes its
// answer, as a person would (a modal box runs its nested loop meanwhile), and
// KORVANE_UI_RECORD names a file to which every box is appended when it opens, one line
// each: "modal" or "async", the type as 0x%08X, the answer, the caption and the text,
// separated by tabs (tab, CR, LF and backslash in caption and text escaped as \t \r
// \n \\). KORVANE_UI_ANSWER_WHEN names a file: each box stays open until it exists (so
// a test decides when the "person" answers, whatever the load of the machine), and
// KORVANE_UI_CLOSED_RECORD a file to which each box is appended, in the same form, when it
// closes.

#include "platform/ui/WinTypes.h"

#include <functional>
#include <string>
#include <vector>

namespace platform::ui {

class CWnd;

// Modal box. owner may be null (a box of its own on top of the application).
int MessageBox(CWnd* owner, const std::string& text, const std::string& caption, UINT type);
// MFC's AfxMessageBox: caption is the application's name.
int AfxMessageBox(const std::string& text, UINT type = MB_OK);
// Asynchronous box: returns at once; onClosed (may be empty) receives the button on the
// window thread when the box is closed.
void MessageBoxAsync(const std::string& text, const std::string& caption, UINT type,
                     std::function<void(int)> onClosed = {});

// The buttons a box of this type offers, in order, and its default button.
std::vector<int> MessageBoxButtons(UINT type);
int MessageBoxDefaultButton(UINT type);

namespace Headless {

struct ShownBox {
    std::string text;
    std::string caption;
    UINT type = 0;
    int answer = 0;
    bool async = false;
};

void Enable(bool on = true);
bool Enabled();
// Answers for the next boxes, in order. An answer that the box does not offer counts as
// its default button.
void PushAnswer(int buttonId);
// A function that chooses the answer (called on the window thread; return 0 to leave
// the choice to the script). Replaces any previous one; an empty function removes it.
void SetResponder(std::function<int(const ShownBox&)> responder);
std::vector<ShownBox> Shown();
void Clear();
// How long a box stays open before it takes its answer (0: answered at once).
void SetAnswerDelay(int milliseconds);
// The record file (empty: none).
void SetRecordFile(const std::string& path);

// Common dialogs (file, colour, font) in the headless mode: each takes the next answer,
// IDOK with its value (a native path, several paths separated by "\n", a colour as
// "#RRGGBB", a font as "Face,points[,bold][,italic]") or IDCANCEL; with no answer left
// the dialog is cancelled. What was asked is recorded.
struct ShownDialog {
    std::string kind; // "open", "save", "color", "font", "input"
    std::string title;
    std::string initial; // the file name or value the dialog started with
    std::string answer;
    int result = 0;
};
void PushDialogAnswer(int result, const std::string& value = {});
std::vector<ShownDialog> ShownDialogs();
// For the common dialogs: false when the mode is off.
bool AnswerDialog(const std::string& kind, const std::string& title, const std::string& initial,
                  int& result, std::string& value);

} // namespace Headless

} // namespace platform::ui
