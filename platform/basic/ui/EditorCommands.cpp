// The editor window's own commands: the debugger (steps, breaks, watches, the next
// statement), Find and Replace, Redo, Indent and Outdent, the module commands, Print and
// Print Setup, Complete Word, the help page and About.

#include "platform/basic/ui/ScriptEditorWnd.h"

#include "platform/crt/Format.h"
#include "platform/fs/FileSystem.h"
#include "platform/gdi/DC.h"
#include "platform/printkit/PrintKit.h"
#include "platform/ui/Application.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/PrintDialog.h"
#include "platform/ui/Resource.h"

#include <QCoreApplication>
#include <QTextBrowser>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <set>

namespace platform::basic {

using namespace platform::ui;
namespace E = EditorCommand;

namespace {

// The editor's dialogs, registered once (ids kept clear of the programs' own).
constexpr UINT kFindBoxTemplate = 32250, kPrintSetupTemplate = 32251;
// The dialog script below writes its control ids as plain numbers, 1203 being the label of the
// replacement field. Constants and script have to be changed together, or GetDlgItem and the data
// exchange miss their controls.
constexpr int kFindWhat = CScriptEditorWnd::kFindWhat,
              kReplaceWith = CScriptEditorWnd::kReplaceWith, kReplaceLabel = 1203,
              kMatchCase = CScriptEditorWnd::kMatchCase, kWholeWord = CScriptEditorWnd::kWholeWord,
              kReplaceButton = CScriptEditorWnd::kReplaceButton,
              kReplaceAllButton = CScriptEditorWnd::kReplaceAllButton;

// Has to run before either dialog is created. Both ShowFindBox and PrintCommand call it, and the
// once flag makes the later calls do nothing.
void RegisterTemplates() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Controls 1 and 2 are the standard OK and Cancel ids, so Find Next arrives in OnOK and
        // Close in OnCancel. The combo box must carry the id CPrintDialog::IDC_PRINTER, through
        // which CPrintSetupBox binds its list.
        LoadResourceScript(R"(DIALOG 32250 0 0 252 80
STYLE 0x80C800C0
CAPTION "Find"
FONT 8 "MS Sans Serif"
CONTROL 65535 STATIC "Fi&nd what:" 0x50000000 7 9 52 8
CONTROL 1201 EDIT "" 0x50810080 62 7 120 12
CONTROL 1203 STATIC "Re&place with:" 0x50000000 7 26 52 8
CONTROL 1202 EDIT "" 0x50810080 62 24 120 12
CONTROL 1204 BUTTON "Match &case" 0x50010003 7 46 100 10
CONTROL 1205 BUTTON "Match &whole word only" 0x50010003 7 60 110 10
CONTROL 1 BUTTON "&Find Next" 0x50010001 190 6 56 14
CONTROL 1206 BUTTON "&Replace" 0x50010000 190 23 56 14
CONTROL 1207 BUTTON "Replace &All" 0x50010000 190 40 56 14
CONTROL 2 BUTTON "Close" 0x50010000 190 57 56 14
END
DIALOG 32251 0 0 220 62
STYLE 0x80C800C0
CAPTION "Print Setup"
FONT 8 "MS Sans Serif"
CONTROL 65535 STATIC "&Printer:" 0x50000000 7 9 40 8
CONTROL 1139 COMBOBOX "" 0x50210003 50 7 163 80
CONTROL 1 BUTTON "OK" 0x50010001 102 40 52 14
CONTROL 2 BUTTON "Cancel" 0x50010000 160 40 52 14
END
)");
    });
}

// The modeless Find and Replace box; Find Next is its default button.
class CFindBox final : public CDialog {
public:
    explicit CFindBox(CScriptEditorWnd& owner) : CDialog(kFindBoxTemplate, &owner), owner_(owner) {
        MapControl(BN_CLICKED, kReplaceButton, &CFindBox::OnReplace);
        MapControl(BN_CLICKED, kReplaceAllButton, &CFindBox::OnReplaceAll);
    }
    // One dialog serves both commands: as Find it hides the replacement field, its label and the
    // two replace buttons. The title is set anew each time, which also removes a count left there
    // by Replace All.
    void Show(bool replace) {
        SetWindowText(replace ? "Replace" : "Find");
        for (int id : {kReplaceWith, kReplaceLabel, kReplaceButton, kReplaceAllButton})
            if (CWnd* item = GetDlgItem(id))
                item->ShowWindow(replace ? SW_SHOW : SW_HIDE);
        // Brings the owner's search settings into the controls, among them a selection that
        // ShowFindBox has just taken over as the search text.
        UpdateData(FALSE);
        ShowWindow(SW_SHOW);
        if (CWnd* what = GetDlgItem(kFindWhat))
            GotoDlgCtrl(what);
    }
    // The settings live in the owning window and not in the box, so that Again can repeat a search
    // while the box is hidden or was never opened.
    void DoDataExchange(CDataExchange* pDX) override {
        auto& search = owner_.GetSearch();
        // DDX_Check works on int, so the two flags pass through locals. Writing them back is
        // harmless when the controls are being filled, as the values are then unchanged.
        int matchCase = search.matchCase, wholeWord = search.wholeWord;
        DDX_Text(pDX, kFindWhat, search.what);
        DDX_Text(pDX, kReplaceWith, search.with);
        DDX_Check(pDX, kMatchCase, matchCase);
        DDX_Check(pDX, kWholeWord, wholeWord);
        search.matchCase = matchCase != 0;
        search.wholeWord = wholeWord != 0;
    }
    // The base handler is left out on purpose of the modeless use: it would end the dialog, while
    // here the box stays up for the next search.
    void OnOK() override {
        UpdateData(TRUE);
        owner_.FindNext();
    }
    // Hiding keeps the window and its position for the next ShowFindBox; FindBox reports no box in
    // the meantime.
    void OnCancel() override { ShowWindow(SW_HIDE); }

private:
    void OnReplace() {
        UpdateData(TRUE);
        auto& s = owner_.GetSearch();
        // When the control reports 0 replacements the click acts as Find Next, moving on to a
        // match if there is one.
        if (owner_.TextControl().Replace(s.what, s.with, s.matchCase, s.wholeWord, false) == 0)
            owner_.FindNext();
    }
    void OnReplaceAll() {
        UpdateData(TRUE);
        auto& s = owner_.GetSearch();
        const int count =
            owner_.TextControl().Replace(s.what, s.with, s.matchCase, s.wholeWord, true);
        // The result goes into the title bar: 1 gives "1 replacement", 0 and 5 give "0
        // replacements" and "5 replacements".
        SetWindowText(
            (std::to_string(count) + (count == 1 ? " replacement" : " replacements")).c_str());
    }
    CScriptEditorWnd& owner_;
};

// Lets the user pick a printer by name and writes the choice through the reference, so the string
// passed in must outlive the box.
class CPrintSetupBox final : public CDialog {
public:
    CPrintSetupBox(CWnd* parent, std::string& printer)
        : CDialog(kPrintSetupTemplate, parent), printer_(printer) {}
    BOOL OnInitDialog() override {
        // The base call runs a first data exchange that attaches list_ to the combo box. Only then
        // can names be added, and the second exchange below selects the current printer among
        // them.
        CDialog::OnInitDialog();
        for (const auto& p : AvailablePrinters())
            list_.AddString(p.c_str());
        UpdateData(FALSE);
        return TRUE;
    }
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Control(pDX, CPrintDialog::IDC_PRINTER, list_);
        // During the first exchange the list is still empty and there is nothing to select. With
        // no printers at all the guard also keeps the caller's string as it was.
        if (list_.GetCount() > 0)
            DDX_CBString(pDX, CPrintDialog::IDC_PRINTER, printer_);
    }

private:
    std::string& printer_;
    CComboBox list_;
};

// The module kinds of the New Module items: the text a new one starts with.
const char* ModuleTemplate(int number) {
    switch (number) {
    case E::ObjectModule:
        return "Option Explicit\n\nPrivate Sub Object_Initialize()\n\t\nEnd Sub\n\nPrivate Sub "
               "Object_Terminate()\n\t\nEnd Sub\n";
    case E::ClassModule:
        return "Option Explicit\n\nPrivate Sub Class_Initialize()\n\t\nEnd Sub\n\nPrivate Sub "
               "Class_Terminate()\n\t\nEnd Sub\n";
    // A code module, and any other number, starts with an empty Main.
    default:
        return "Option Explicit\n\nSub Main\n\t\nEnd Sub\n";
    }
}

// The editor's keys: a key name (as accelerator tables write them) and its command.
struct Key {
    const char* name;
    int number;
};
// Key and modifiers must match exactly, so F9, Shift+F9, Ctrl+F9 and Ctrl+Shift+F9 are four
// separate entries. Each combination may stand here once, since the search stops at the first
// match.
const Key kKeys[] = {
    {"F5", E::Run},
    {"Esc", E::Pause},
    {"F8", E::StepInto},
    {"Shift+F8", E::StepOver},
    {"Ctrl+F8", E::StepOut},
    {"F7", E::StepToCursor},
    {"F9", E::ToggleBreak},
    {"Ctrl+Shift+F9", E::ClearAllBreaks},
    {"Shift+F9", E::QuickWatch},
    {"Ctrl+F9", E::AddWatch},
    {"Ctrl+F", E::Find},
    {"Ctrl+R", E::Replace},
    {"F3", E::Again},
    {"Ctrl+Y", E::Redo},
    {"Ctrl+W", E::Watch},
    {"Ctrl+T", E::Stack},
    {"Ctrl+E", E::Immediate},
    {"Ctrl+P", E::Print},
    {"Ctrl+S", E::Save},
    {"Ctrl+O", E::Open},
    {"Ctrl+N", E::New},
    {"Ctrl+Space", E::CompleteWord},
};

// Drops the folders and keeps the extension: "/work/demo.bas" gives "demo.bas".
std::string FileTitle(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

} // namespace

// Null unless the box exists and is on screen; a box closed by the user is kept hidden and counts
// as absent here.
CDialog* CScriptEditorWnd::FindBox() {
    return find_ && find_->m_hWnd && find_->IsWindowVisible() ? find_.get() : nullptr;
}

BOOL CScriptEditorWnd::PreTranslateMessage(MSG* pMsg) {
    // Del in the watch pane takes the selected watch away.
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_DELETE && watch_.m_hWnd &&
        CWnd::GetFocus() == &watch_) {
        // UpdatePanes inserts the watches in the model's order, so the row number is also the
        // index of the watch to remove.
        const int row = watch_.GetNextItem(-1, LVNI_SELECTED);
        if (row < 0)
            return FALSE;
        editor_.RemoveWatch(static_cast<size_t>(row));
        UpdatePanes();
        return TRUE;
    }
    if (pMsg->message == WM_KEYDOWN) {
        // Builds the modifiers in the form of accelerator flags, so they can be compared as one
        // value with those of a parsed key name. A negative GetKeyState means that the key is
        // down.
        uint8_t state = FVIRTKEY;
        if (GetKeyState(VK_CONTROL) < 0)
            state |= FCONTROL;
        if (GetKeyState(VK_SHIFT) < 0)
            state |= FSHIFT;
        if (GetKeyState(VK_MENU) < 0)
            state |= FALT;
        // Tab and Shift+Tab indent and outdent the lines of a selection; without one
        // Tab is the edit's own.
        if (pMsg->wParam == VK_TAB && !(state & (FCONTROL | FALT))) {
            int start = 0, end = 0;
            text_.GetSel(start, end);
            // Shift+Tab outdents even without a selection. A plain Tab without one goes on below,
            // matches no entry of the table and reaches the base class.
            if (start != end || (state & FSHIFT))
                return ExecuteCommand((state & FSHIFT) ? E::Outdent : E::Indent) ? TRUE : FALSE;
        }
        for (const Key& k : kKeys) {
            UINT key = 0;
            uint8_t flags = 0;
            // FVIRTKEY is always part of state, so it is added to the parsed flags as well. For
            // Ctrl+F9 the entry gives FVIRTKEY and FCONTROL; with Shift held too, state has one
            // flag more and the entry is passed over.
            if (!ParseAcceleratorKey(k.name, key, flags) || key != pMsg->wParam ||
                (flags | FVIRTKEY) != state)
                continue;
            // A disabled command leaves the key to the control (Esc in a box, ...).
            if (!IsCommandEnabled(k.number))
                return FALSE;
            // The key counts as used up whatever the command returns, so a search without a match
            // does not also send F3 to the text.
            ExecuteCommand(k.number);
            return TRUE;
        }
    }
    return CWnd::PreTranslateMessage(pMsg);
}

// The numbers that OwnCommand can carry out, directly or through DebugCommand, ModuleCommand and
// PrintCommand. A new command needs its case here and in the method that does the work, and one in
// OwnCommandEnabled unless the model is to decide.
bool CScriptEditorWnd::IsOwnCommand(int number) {
    switch (number) {
    case E::StepInto:
    case E::StepOver:
    case E::StepOut:
    case E::StepToCursor:
    case E::ToggleBreak:
    case E::ClearAllBreaks:
    case E::QuickWatch:
    case E::AddWatch:
    case E::SetNextStatement:
    case E::ShowNextStatement:
    case E::Find:
    case E::Replace:
    case E::Again:
    case E::Redo:
    case E::Indent:
    case E::Outdent:
    case E::Close:
    case E::SaveAll:
    case E::CloseAll:
    case E::CodeModule:
    case E::ObjectModule:
    case E::ClassModule:
    case E::Print:
    case E::PrintSetup:
    case E::CompleteWord:
    case E::EditorHelp:
    case E::About:
        return true;
    default:
        return false;
    }
}

bool CScriptEditorWnd::OwnCommandEnabled(int number) const {
    const auto& options = editor_.GetOptions();
    const bool running = IsRunning(), stopped = editor_.IsStopped();
    // The text may not change while a macro runs, so a run in progress blocks each command that
    // edits it.
    const bool editable = options.editTools && !running && text_.m_hWnd;
    switch (number) {
    case E::StepToCursor:
        // Starts a run when there is none or continues one that is stopped; it is refused only
        // while the macro is actually moving.
        return !running || stopped;
    case E::ToggleBreak:
    case E::AddWatch:
        return text_.m_hWnd != nullptr;
    case E::ClearAllBreaks:
        return !text_.BreakMarks().empty();
    case E::Find:
    case E::Replace:
        // Finding needs just the text window and so works during a run, while replacing also needs
        // editable text.
        return text_.m_hWnd && (number == E::Find || editable);
    case E::Again:
        return text_.m_hWnd && !search_.what.empty();
    case E::Redo:
        return editable && text_.CanRedo();
    case E::Indent:
    case E::Outdent:
    case E::CompleteWord:
        return editable;
    case E::Close:
    case E::SaveAll:
    case E::CloseAll:
    case E::CodeModule:
    case E::ObjectModule:
    case E::ClassModule:
        return options.fileTools && !running;
    case E::Print:
    case E::PrintSetup:
    case E::EditorHelp:
    case E::About:
        return true;
    default:
        // The other steps, Quick Watch and the two next-statement commands depend on the state of
        // the run, which the model knows.
        return editor_.IsCommandEnabled(number);
    }
}

// The result tells whether the command took effect: Again gives false when nothing is found, and a
// cancelled dialog gives false for Print or Print Setup.
bool CScriptEditorWnd::OwnCommand(int number) {
    switch (number) {
    case E::Find:
    case E::Replace:
        ShowFindBox(number == E::Replace);
        return true;
    case E::Again:
        return FindNext();
    case E::Redo:
        text_.Redo();
        return true;
    case E::Indent:
    case E::Outdent:
        text_.IndentLines(number == E::Outdent, editor_.GetOptions().tabWidth,
                          editor_.GetOptions().tabAsSpaces);
        return true;
    case E::CompleteWord:
        CompleteWord();
        return true;
    case E::EditorHelp:
        ShowHelp();
        return true;
    case E::About:
        platform::ui::MessageBox(this, std::string(Engine::kName) + "\nVersion " + Engine::kVersion,
                                 std::string("About ") + Engine::kName, MB_OK | MB_ICONINFORMATION);
        return true;
    case E::Print:
    case E::PrintSetup:
        return PrintCommand(number);
    case E::Close:
    case E::SaveAll:
    case E::CloseAll:
    case E::CodeModule:
    case E::ObjectModule:
    case E::ClassModule:
        return ModuleCommand(number);
    default:
        return DebugCommand(number);
    }
}

// ---- the debugger

void CScriptEditorWnd::SyncBreakpoints() {
    // The marks in the text control are the master copy. Clearing first drops breakpoints of the
    // model whose marks have gone or moved to another line.
    editor_.ClearBreakpoints();
    for (int line : text_.BreakMarks())
        editor_.SetBreakpoint(line, true);
}

void CScriptEditorWnd::ToggleBreak(int line) {
    // Lines count from 1, so anything lower stands for no line.
    if (line < 1)
        return;
    // The mark in the text decides the direction, then text and model get the same value, which
    // keeps what the user sees and where the run stops in step.
    const bool on = !text_.HasBreakMark(line);
    text_.SetBreakMark(line, on);
    editor_.SetBreakpoint(line, on); // a run going on sees it at once
    SetStatus((on ? "Break set at line " : "Break cleared at line ") + std::to_string(line));
}

bool CScriptEditorWnd::DebugCommand(int number) {
    const int caret = text_.GetCaretLine();
    switch (number) {
    case E::StepInto:
    case E::StepOver:
    case E::StepOut:
    case E::StepToCursor: {
        const DebugAction action = number == E::StepInto   ? DebugAction::StepInto
                                   : number == E::StepOver ? DebugAction::StepOver
                                   : number == E::StepOut  ? DebugAction::StepOut
                                                           : DebugAction::RunToLine;
        // Continue takes the action only if a run is there to accept it; a false result leads to a
        // new run below.
        if (editor_.Continue(action, caret))
            return true;
        // Not running: a run that stops at its first statement (or at the cursor's line).
        editor_.SetStartAction(
            number == E::StepToCursor ? DebugAction::RunToLine : DebugAction::StepInto, caret);
        if (Run())
            return true;
        // A start that failed must not leave its step request behind for a later ordinary Run.
        editor_.SetStartAction(DebugAction::Continue);
        return false;
    }
    case E::ToggleBreak:
        ToggleBreak(caret);
        return true;
    case E::ClearAllBreaks:
        text_.ClearBreakMarks();
        editor_.ClearBreakpoints();
        SetStatus("All breaks cleared");
        return true;
    case E::QuickWatch: {
        // The expression is the word at the caret. The text the model puts in value is shown
        // without looking at the call's result, and the watch is added only on Yes.
        const std::string expression = text_.WordAtCaret();
        std::string value;
        editor_.QuickWatch(expression, value);
        if (platform::ui::MessageBox(this,
                                     expression + " = " + value + "\n\nAdd it to the watches?",
                                     "Quick Watch", MB_YESNO | MB_ICONINFORMATION) == IDYES) {
            editor_.AddWatch(expression);
            // The Watch command is sent only while the pane is off, so that a pane already open
            // stays as it is.
            if (!editor_.GetOptions().watchPane)
                ExecuteCommand(E::Watch);
        }
        UpdatePanes();
        return true;
    }
    case E::AddWatch: {
        const auto typed = ui_.InputBox("Expression to watch:", "Add Watch", text_.WordAtCaret());
        // No value means the input was cancelled; an empty text is treated alike, and neither adds
        // a watch.
        if (!typed || typed->empty())
            return false;
        editor_.AddWatch(*typed);
        if (!editor_.GetOptions().watchPane)
            ExecuteCommand(E::Watch);
        UpdatePanes();
        return true;
    }
    case E::SetNextStatement:
        // The model judges whether the run can go on from this line. The line mark moves only
        // after it agrees, so a refusal leaves the display as it was.
        if (editor_.SetNextStatement(caret)) {
            text_.MarkLine(caret);
            UpdatePanes();
            return true;
        }
        platform::ui::MessageBox(this,
                                 "Line " + std::to_string(caret) +
                                     " cannot be the next statement: it must be a statement of the "
                                     "current procedure outside a loop or branch not entered.",
                                 editor_.Caption(), MB_OK | MB_ICONEXCLAMATION);
        return false;
    case E::ShowNextStatement: {
        const int line = editor_.GetDebugState().line;
        text_.SetCaretPos(line, 0);
        text_.MarkLine(line);
        return true;
    }
    default:
        return false;
    }
}

// Places the panes that are switched on side by side in a fixed order, immediate, watch, stack,
// with equal shares of the width.
void CScriptEditorWnd::LayoutPanes(int top, int height, int width) {
    const auto& options = editor_.GetOptions();
    std::vector<CWnd*> shown;
    if (options.immediate)
        shown.push_back(&immediate_);
    if (options.watchPane)
        shown.push_back(&watch_);
    if (options.stackPane)
        shown.push_back(&stack_);
    const int n = static_cast<int>(shown.size());
    // Each width is the difference of two rounded edges, so no pixel is lost: a width of 100 for 3
    // panes gives the edges 0, 33, 66, 100 and the widths 33, 33 and 34. With no pane shown, the
    // loop and its division are skipped.
    for (int k = 0; k < n; ++k)
        shown[k]->MoveWindow(k * width / n, top, (k + 1) * width / n - k * width / n, height);
}

void CScriptEditorWnd::UpdatePanes() {
    // May be called before the panes have been created; there is nothing to fill then.
    if (!watch_.m_hWnd)
        return;
    const DebugState state = editor_.GetDebugState();
    const auto watches = editor_.Watches();
    watch_.DeleteAllItems();
    for (size_t k = 0; k < watches.size(); ++k) {
        const int row = watch_.InsertItem(static_cast<int>(k), watches[k].c_str());
        // The values in the debug state and the current watch list are fetched separately and can
        // differ, for instance after a watch was added or removed. A value is shown only if the
        // run is stopped and the entry at the same index has the same expression.
        const bool known =
            state.stopped && k < state.watches.size() && state.watches[k].first == watches[k];
        watch_.SetItemText(row, 1, known ? state.watches[k].second.c_str() : "<not stopped>");
    }
    stack_.DeleteAllItems();
    // Counts frames and locals together: a frame with two locals takes rows 0 to 2 and the next
    // frame starts at row 3.
    int row = 0;
    if (state.stopped)
        for (const auto& frame : state.stack) {
            stack_.InsertItem(row, frame.procedure.c_str());
            stack_.SetItemText(row++, 1, ("line " + std::to_string(frame.line)).c_str());
            for (const auto& [name, value] : frame.locals) {
                stack_.InsertItem(row, ("    " + name).c_str());
                stack_.SetItemText(row++, 1, value.c_str());
            }
        }
}

// ---- search

void CScriptEditorWnd::ShowFindBox(bool replace) {
    RegisterTemplates();
    // The selection (a word or part of a line) is what to look for.
    int start = 0, end = 0;
    text_.GetSel(start, end);
    const std::string selected = start != end ? text_.WordAtCaret() : std::string();
    // An empty or multi-line text is not taken over, so the previous search text stays.
    if (!selected.empty() && selected.find('\n') == std::string::npos)
        search_.what = selected;
    if (!find_) {
        auto box = std::make_unique<CFindBox>(*this);
        // The box is stored only after its window was created; if that fails find_ stays empty and
        // the next call tries again.
        if (!box->Create(kFindBoxTemplate, this))
            return;
        find_ = std::move(box);
    }
    static_cast<CFindBox*>(find_.get())->Show(replace);
}

// Common to Again, the Find Next button and a Replace that replaced nothing. It reads the shared
// settings, so a box must store its fields before calling it.
bool CScriptEditorWnd::FindNext() {
    if (text_.Find(search_.what, search_.matchCase, search_.wholeWord)) {
        SetStatus("Found \"" + search_.what + "\" in line " + std::to_string(text_.GetCaretLine()));
        return true;
    }
    SetStatus("\"" + search_.what + "\" was not found");
    return false;
}

// ---- modules

bool CScriptEditorWnd::ModuleCommand(int number) {
    switch (number) {
    case E::SaveAll:
        // One module is open: Save All saves it when it changed.
        return !editor_.IsModified() || ExecuteCommand(E::Save);
    case E::Close:
    case E::CloseAll:
        // A true result from Shutdown means that the module cannot be left now; text, path and
        // breaks then stay untouched.
        if (Shutdown())
            return false;
        SetText("");
        // Without a path, printing falls back on the caption for its title and file name.
        filePath_.clear();
        text_.ClearBreakMarks();
        editor_.ClearBreakpoints();
        return true;
    default: // a new code, object or class module
        if (Shutdown())
            return false;
        SetText(ModuleTemplate(number));
        filePath_.clear();
        text_.ClearBreakMarks();
        editor_.ClearBreakpoints();
        // Has to follow SetText, which leaves the text counted as unchanged. A new module thus
        // counts as changed from the start, although the user has typed nothing.
        editor_.SetModified(true);
        UpdateState();
        return true;
    }
}

// ---- printing

bool CScriptEditorWnd::PrintCommand(int number) {
    RegisterTemplates();
    // The default printer is looked up on first use and then kept, so a choice made in Print Setup
    // stays in force.
    if (printer_.empty())
        printer_ = DefaultPrinterName();
    if (number == E::PrintSetup) {
        // The dialog works on a copy, so Cancel leaves the current printer alone.
        std::string chosen = printer_;
        CPrintSetupBox box(this, chosen);
        if (box.DoModal() != IDOK)
            return false;
        // The choice can come back empty, and that must not wipe out the printer in use.
        if (!chosen.empty())
            printer_ = chosen;
        return true;
    }
    std::string output;
    // Only the PDF printer needs a file to write to; for any other device output stays empty and
    // goes to CreateDC like that.
    if (crt::ToLower(printer_) == crt::ToLower(kPdfPrinterName)) {
        // The macro's name with the extension of a PDF file.
        const std::string name =
            std::filesystem::path(filePath_.empty() ? editor_.Caption() : FileTitle(filePath_))
                .replace_extension(".pdf")
                .string();
        // The dialog proposes the name built above, so "demo.bas" becomes "demo.pdf", and asks
        // before an existing file is overwritten.
        CFileDialog dialog(FALSE, "pdf", name.c_str(), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                           "PDF Files (*.pdf)|*.pdf|All Files (*.*)|*.*||", this);
        dialog.m_ofn.lpstrTitle = "Print to PDF";
        dialog.m_ofn.lpstrInitialDir = fileDirectory_;
        // Backing out of the file dialog ends the command quietly, without the message for failed
        // printing.
        if (dialog.DoModal() != IDOK)
            return false;
        output = dialog.GetPathName();
    }
    if (PrintText(printer_, output)) {
        SetStatus("Printed to " + (output.empty() ? printer_ : output));
        return true;
    }
    platform::ui::MessageBox(
        this, "The macro could not be printed on " + (output.empty() ? printer_ : output) + ".",
        editor_.Caption(), MB_OK | MB_ICONEXCLAMATION);
    return false;
}

// Lays out the whole document first, adds the headings once the number of pages is known, and only
// then opens the device and draws page by page. A failure at any of these points gives false, and
// the caller shows the message.
bool CScriptEditorWnd::PrintText(const std::string& device, const std::string& output) {
    namespace pk = platform::printkit;
    const std::string title = filePath_.empty() ? editor_.Caption() : FileTitle(filePath_);
    pk::VpeHandle doc = pk::VpeOpenDoc(this, title, 0);
    if (!doc)
        return false;
    // Closes the document on each way out from here on, including the early returns after a device
    // error.
    struct Closer {
        pk::VpeHandle d;
        ~Closer() { pk::VpeCloseDoc(d); }
    } closer{doc};
    // Automatic breaks are turned off because the loop below decides itself where a page ends.
    pk::VpeSetAutoBreak(doc, 0);
    CRect out;
    pk::VpeGetOutRect(doc, &out);
    constexpr int kHeader = 80; // 8 mm for the heading and its rule
    // The lines as the editor shows them, tabs expanded.
    const int tab = std::max(editor_.GetOptions().tabWidth, 1);
    std::vector<std::string> lines;
    {
        std::string line;
        // The added line end flushes the last line. A text that already ends in one then yields an
        // extra empty line, which is taken off below: "a\nb" and "a\nb\n" both give two lines.
        for (char ch : editor_.Text() + "\n") {
            if (ch == '\n') {
                lines.push_back(line);
                line.clear();
            } else if (ch == '\t') {
                // Fills up to the next tab stop: with a width of 4, a line of 5 characters gets 3
                // spaces and one of 4 gets 4. The lower limit of 1 for the width keeps the
                // remainder from dividing by zero.
                line.append(static_cast<size_t>(tab - static_cast<int>(line.size()) % tab), ' ');
            } else if (ch != '\r') {
                line.push_back(ch);
            }
        }
        if (!lines.empty() && lines.back().empty())
            lines.pop_back();
    }
    pk::VpeSelectFont(doc, "Courier New", 9);
    int y = out.top + kHeader;
    for (const auto& line : lines) {
        // A long line wraps within the page's width; one that would pass the bottom
        // starts the next page.
        const std::string shown = line.empty() ? std::string(" ") : line;
        // VpeRenderWrite only measures, and a result other than 0 means that the line does not
        // fit. The second condition keeps a line already at the top of a page from causing another
        // break, so an oversized line is written there and leaves no blank page.
        if (pk::VpeRenderWrite(doc, out.left, y, out.right, pk::VPE_FREE, shown) != 0 &&
            y > out.top + kHeader) {
            pk::VpePageBreak(doc);
            pk::VpeSelectFont(doc, "Courier New", 9);
            y = out.top + kHeader;
        }
        // The returned position is the lower edge of what was written, wrapped rows included, and
        // is where the next line starts.
        y = pk::VpeWrite(doc, out.left, y, out.right, pk::VPE_FREE, shown);
    }
    // The heading says "Page 1 of 3", so it can be written only after the last line has fixed the
    // number of pages.
    const int pages = pk::VpeGetPageCount(doc);
    for (int page = 1; page <= pages; ++page) {
        pk::VpeGotoPage(doc, page);
        pk::VpeSelectFont(doc, "Arial", 10);
        pk::VpeSetBold(doc, 1);
        pk::VpeWrite(doc, out.left, out.top, out.right, pk::VPE_FREE, title);
        pk::VpeSetBold(doc, 0);
        // Title and page number share one row, left and right. The alignment is set back
        // afterwards because it would otherwise carry over to the title of the next page.
        pk::VpeSetAlign(doc, pk::VPE_ALIGN_RIGHT);
        pk::VpeWrite(doc, out.left, out.top, out.right, pk::VPE_FREE,
                     "Page " + std::to_string(page) + " of " + std::to_string(pages));
        pk::VpeSetAlign(doc, pk::VPE_ALIGN_LEFT);
        // The rule lies 80 - 25 = 55 units, or 5.5 mm, below the top and 2.5 mm above the first
        // line of text.
        pk::VpeLine(doc, out.left, out.top + kHeader - 25, out.right, out.top + kHeader - 25);
    }
    platform::gdi::CDC dc;
    if (!dc.CreateDC("", device, output))
        return false;
    const int dpiX = dc.GetDeviceCaps(platform::gdi::LOGPIXELSX),
              dpiY = dc.GetDeviceCaps(platform::gdi::LOGPIXELSY);
    // Device coordinates begin at the printable area, not at the paper's corner. Moving the origin
    // by the physical offset makes the page's positions count from the edge of the paper.
    dc.SetWindowOrg(dc.GetDeviceCaps(platform::gdi::PHYSICALOFFSETX),
                    dc.GetDeviceCaps(platform::gdi::PHYSICALOFFSETY));
    if (dc.StartDoc(title) <= 0)
        return false;
    // A failed step on any page aborts the whole job, so that no job is left open on the device.
    for (int page = 1; page <= pages; ++page)
        if (dc.StartPage() <= 0 || !pk::VpeDrawPage(doc, page, dc, dpiX, dpiY) ||
            dc.EndPage() <= 0) {
            dc.AbortDoc();
            return false;
        }
    return dc.EndDoc() > 0;
}

// ---- Complete Word

std::vector<std::string> CScriptEditorWnd::Completions(const std::string& prefix) const {
    std::vector<std::string> words = editor_.CompletionWords();
    const std::string lower = crt::ToLower(prefix);
    std::vector<std::string> found;
    std::set<std::string> seen;
    for (const auto& w : words) {
        // Comparing in lower case finds "Print" for "pr". The same lower-case form is the key of
        // the set, so "Print" and "print" give one entry in the spelling met first.
        const std::string lw = crt::ToLower(w);
        if (lw.size() >= lower.size() && lw.compare(0, lower.size(), lower) == 0 &&
            seen.insert(lw).second)
            found.push_back(w);
    }
    // Sorted without regard to case, as a plain comparison would put all capitals before the small
    // letters.
    std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
        return crt::ToLower(a) < crt::ToLower(b);
    });
    return found;
}

void CScriptEditorWnd::CompleteWord() {
    const std::string prefix = text_.WordBeforeCaret();
    // An empty prefix would match every word, so nothing is offered.
    if (prefix.empty())
        return;
    const auto found = Completions(prefix);
    if (found.empty()) {
        SetStatus("No word begins with \"" + prefix + "\"");
        return;
    }
    if (found.size() == 1) {
        // Replaces the typed letters too, so the word ends up in the spelling of the list and not
        // as it was typed.
        text_.ReplaceWordBeforeCaret(found.front());
        return;
    }
    // Several: a menu of them at the caret, the common beginning filled in first.
    std::string common = found.front();
    // Shortens the candidate by each word in turn, ignoring case: "Printer" and "PrintLine" leave
    // "Print", and "Private" then leaves "Pri".
    for (const auto& w : found) {
        size_t k = 0;
        while (k < common.size() && k < w.size() &&
               std::tolower(static_cast<unsigned char>(common[k])) ==
                   std::tolower(static_cast<unsigned char>(w[k])))
            ++k;
        common.resize(k);
    }
    CMenu menu;
    menu.CreatePopupMenu();
    // The menu holds at most 30 words; the common beginning is still worked out from all that were
    // found.
    const size_t shown = std::min<size_t>(found.size(), 30);
    // Item ids start at 1 because TrackPopupMenu returns 0 when the menu is dismissed.
    for (size_t k = 0; k < shown; ++k)
        menu.AppendMenu(MF_STRING, static_cast<UINT>(k + 1), found[k].c_str());
    const CPoint at = text_.CaretScreenPos();
    const UINT chosen = menu.TrackPopupMenu(TPM_RETURNCMD | TPM_LEFTALIGN, at.x, at.y, this);
    // A chosen word wins. After a dismissal the common beginning is filled in, but only if it adds
    // letters: for "pr" the text becomes "Pri", while a typed "pri" stays as it is.
    if (chosen >= 1 && chosen <= shown)
        text_.ReplaceWordBeforeCaret(found[chosen - 1]);
    else if (common.size() > prefix.size())
        text_.ReplaceWordBeforeCaret(common);
}

// ---- help

std::string CScriptEditorWnd::HelpPagePath() {
    constexpr const char* kPage = "share/korvane-lumetrik/macro-editor-help.html";
    // Beside the installed program (P/bin and P/share), or in a build tree above it.
    std::filesystem::path dir = QCoreApplication::applicationDirPath().toStdString();
    // Looks in the program's folder and then in up to four folders above it. For a program in
    // P/bin the second try is P, where the share folder is found.
    for (int up = 0; up < 5 && !dir.empty(); ++up, dir = dir.parent_path()) {
        std::error_code ec;
        // With the error code, a folder that cannot be read counts as a miss and throws no
        // exception.
        if (std::filesystem::is_regular_file(dir / kPage, ec))
            return (dir / kPage).string();
        // The root is its own parent, so going on would only test the same folder again.
        if (dir == dir.parent_path())
            break;
    }
    return {};
}

void CScriptEditorWnd::ShowHelp() {
    // The page is looked for on each call, so the message also appears if the file has vanished
    // since the window was first opened.
    const std::string page = HelpPagePath();
    if (page.empty()) {
        platform::ui::MessageBox(this, "The editor help page was not found with the program.",
                                 editor_.Caption(), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // The window is built on first use and kept, so a reader who closes and reopens it finds the
    // page last shown.
    if (!help_) {
        // The page in a window of its own: links to other pages open in the desktop's browser.
        auto browser = std::make_unique<QTextBrowser>();
        browser->setObjectName("editorHelp");
        browser->setWindowTitle("Macro Editor Help");
        browser->setOpenExternalLinks(true);
        browser->resize(640, 560);
        browser->setSource(QUrl::fromLocalFile(QString::fromStdString(page)));
        help_ = std::move(browser);
    }
    help_->show();
    // The window may already be open behind others; show alone would not bring it to the front.
    help_->raise();
    help_->activateWindow();
}

} // namespace platform::basic
