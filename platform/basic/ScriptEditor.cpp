/*
 * Keeps a macro's text, runs it through the engine and lets another thread steer a run that has
 * stopped. RunThis screens the text for blocked words, loads it and calls Main, while the engine
 * calls back into the editor, which passes the events to its listener. At a stop the run's thread
 * waits inside Stopped, serving requests from OnStoppedRun until Continue or Stop releases it.
 * That exchange is guarded by debugLock_, which is released around listener calls and evaluation.
 * HighlightLine splits a line into spans, and CheckBlocked reuses them to pass over strings and
 * comments. The command methods map numbers onto these operations and the options.
 */
#include "platform/basic/ScriptEditor.h"

#include <cctype>
#include <utility>

#include "platform/crt/Format.h"

namespace platform::basic {

namespace {
// Entries must be lower case, because words of the text go through crt::ToLower before they are
// compared. The lookups are linear scans, so the order does not matter.
const char* const kKeywords[] = {
    "and",        "as",       "boolean", "byref",   "byval",    "call",     "case",   "close",
    "const",      "currency", "date",    "debug",   "dim",      "do",       "double", "each",
    "else",       "elseif",   "empty",   "end",     "enum",     "eqv",      "erase",  "error",
    "exit",       "explicit", "false",   "for",     "function", "get",      "global", "goto",
    "if",         "imp",      "in",      "input",   "integer",  "is",       "let",    "like",
    "line",       "long",     "loop",    "mod",     "new",      "next",     "not",    "nothing",
    "null",       "object",   "on",      "open",    "option",   "optional", "or",     "output",
    "paramarray", "preserve", "print",   "private", "property", "public",   "redim",  "rem",
    "resume",     "select",   "set",     "single",  "static",   "step",     "string", "sub",
    "then",       "to",       "true",    "until",   "variant",  "wend",     "while",  "with",
    "xor",        "append"};
} // namespace

// Works from left to right, and each branch consumes a whole token, so the spans come out sorted
// and without overlap. Bytes that start no token get no span. Nothing is carried over from one
// line to the next.
std::vector<HighlightSpan> HighlightLine(std::string_view line) {
    std::vector<HighlightSpan> spans;
    size_t i = 0;
    // Bytes with the high bit set count as word characters, so a multi-byte UTF-8 letter does not
    // split a name. The cast is needed because std::isalnum is undefined for negative values.
    auto ident = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || (c & 0x80);
    };
    while (i < line.size()) {
        const char c = line[i];
        // An apostrophe inside a string is not seen here, since the string branch has already
        // consumed the string as a whole.
        if (c == '\'') {
            spans.push_back({i, line.size() - i, HighlightSpan::Comment});
            break;
        }
        if (c == '"') {
            size_t j = i + 1;
            while (j < line.size()) {
                if (line[j] == '"') {
                    // A doubled quote stands for a quote inside the string and does not close it:
                    // "a""b" gives one span of 6 bytes. A string left open runs to the end of the
                    // line.
                    if (j + 1 < line.size() && line[j + 1] == '"') {
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                ++j;
            }
            spans.push_back({i, j - i, HighlightSpan::Text});
            i = j;
            continue;
        }
        if (std::isdigit(static_cast<unsigned char>(c)) && (i == 0 || !ident(line[i - 1]))) {
            // Letters and dots are taken along with the digits, so 1.5E3 becomes one span of 5
            // bytes and E3 is not read as a name.
            size_t j = i;
            while (j < line.size() &&
                   (std::isalnum(static_cast<unsigned char>(line[j])) || line[j] == '.'))
                ++j;
            spans.push_back({i, j - i, HighlightSpan::Number});
            i = j;
            continue;
        }
        if (ident(c)) {
            size_t j = i;
            while (j < line.size() && ident(line[j]))
                ++j;
            const std::string word = crt::ToLower(line.substr(i, j - i));
            if (word == "rem" && (i == 0 || line[i - 1] == ' ' || line[i - 1] == ':')) {
                spans.push_back({i, line.size() - i, HighlightSpan::Comment});
                break;
            }
            for (const char* k : kKeywords)
                if (word == k) {
                    spans.push_back({i, j - i, HighlightSpan::Keyword});
                    break;
                }
            i = j;
            continue;
        }
        ++i;
    }
    return spans;
}

// Collects keywords, engine names, object members and declared names in that order. Duplicates are
// kept, so a name that is both known to the engine and declared in the text appears twice.
std::vector<std::string> ScriptEditor::CompletionWords() const {
    std::vector<std::string> words;
    for (const char* k : kKeywords) {
        std::string w = k;
        // Only the first letter is raised, so "byref" is offered as "Byref".
        w[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(w[0])));
        words.push_back(w);
    }
    for (auto& n : engine_.KnownNames())
        words.push_back(std::move(n));
    words.insert(words.end(), objectMembers_.begin(), objectMembers_.end());
    // What the text declares, as it writes it: the names after Sub, Function, Dim, Const...
    static const char* const kDeclaring[] = {"sub",    "function", "get",   "let",
                                             "set",    "dim",      "const", "private",
                                             "public", "global",   "static"};
    std::string word, previous;
    auto ident = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    // Runs one step past the last character, so that a word ending exactly at the end of the text
    // is still handled. The size test in the next condition keeps that step from reading a
    // character.
    for (size_t i = 0; i <= text_.size(); ++i) {
        if (i < text_.size() && ident(text_[i])) {
            word.push_back(text_[i]);
            continue;
        }
        if (word.empty())
            continue;
        const std::string lower = crt::ToLower(word);
        bool keyword = false;
        for (const char* k : kKeywords)
            keyword = keyword || lower == k;
        // A word counts as declared when the word before it is a declaring one and it is no
        // keyword itself. In "Private Sub Foo", Sub follows Private but is a keyword, so only Foo
        // is added, after Sub.
        for (const char* d : kDeclaring)
            if (crt::ToLower(previous) == d && !keyword)
                words.push_back(word);
        previous = std::move(word);
        // A moved-from string has an unspecified value, so it must be cleared before the next word
        // is gathered.
        word.clear();
    }
    return words;
}

// The engine reports to this object in two roles, as host and as debugger. Both bases are private,
// so the conversion has to be made inside the class.
ScriptEditor::ScriptEditor() {
    engine_.SetHost(this);
    engine_.SetDebugger(this);
}

// Cancel comes before the wake-up, so a run waiting in Stopped finds the cancellation already
// requested when it goes on. The ending_ flag also covers a run that is just about to stop.
void ScriptEditor::Stop() {
    engine_.Cancel();
    std::lock_guard lock(debugLock_);
    ending_ = true;
    debugChanged_.notify_all();
}

// Runs on the stopped run's thread and must be called without debugLock_, which it takes itself to
// copy the watch list. The expressions are evaluated on the copy, so other threads can use the
// lock meanwhile.
DebugState ScriptEditor::Snapshot(DebugStop& stop) {
    std::vector<std::string> watches;
    {
        std::lock_guard lock(debugLock_);
        watches = watches_;
    }
    DebugState state;
    state.stopped = true;
    state.line = stop.Line();
    state.reason = stop.Reason();
    state.stack = stop.CallStack();
    // Every watch gets a row, even when Evaluate fails, and the rows keep the order of watches_.
    // RemoveWatch relies on this to use one index for both lists.
    for (const auto& w : watches) {
        std::string value;
        stop.Evaluate(w, value);
        state.watches.emplace_back(w, value);
    }
    return state;
}

// Called by the engine on the run's thread, which stays here for as long as the run is stopped.
// The returned action and runToLine tell the engine how to go on.
DebugAction ScriptEditor::Stopped(DebugStop& stop, int& runToLine) {
    DebugState state = Snapshot(stop);
    std::unique_lock lock(debugLock_);
    // Stop may have come while the snapshot was being taken. Waiting would be pointless then, and
    // the listener is not told of a pause.
    if (ending_)
        return DebugAction::Continue;
    stopped_ = true;
    // Drops the answer given at the previous stop; otherwise the wait below would end at once.
    answered_ = false;
    state_ = std::move(state);
    // The mutex is not recursive, so the listener must be called unlocked to be able to use
    // GetDebugState or Continue. As stopped_ and state_ are already set, it sees the new stop, and
    // an answer given inside the callback is accepted.
    lock.unlock();
    if (listener_)
        listener_->OnRunPause();
    lock.lock();
    for (;;) {
        debugChanged_.wait(lock, [this] { return answered_ || ending_ || !requests_.empty(); });
        if (answered_ || ending_)
            break;
        // Takes the whole batch, so that requests arriving while it runs queue up for the next
        // round and are not counted in this one.
        auto todo = std::move(requests_);
        requests_.clear();
        lock.unlock();
        for (auto& request : todo)
            request(stop);
        // A request may have moved the next statement or changed a value, and AddWatch may have
        // added an expression, so the state is taken anew.
        state = Snapshot(stop);
        lock.lock();
        state_ = std::move(state);
        // Raised only after state_ is stored, so a caller that wakes up reads the fresh state.
        // With 3 requests done before and a batch of 2, the count becomes 5 and releases tickets 4
        // and 5.
        requestsDone_ += todo.size();
        debugChanged_.notify_all();
        lock.unlock();
        if (listener_)
            listener_->OnDebugChanged();
        lock.lock();
    }
    stopped_ = false;
    state_.stopped = false;
    // Levelling the counters releases the callers still waiting: with 4 done and 6 made, tickets 5
    // and 6 return. The queue must be emptied under the same lock, because the requests refer to
    // local variables of those callers.
    requestsDone_ = requestsMade_; // what was asked and not done is dropped
    requests_.clear();
    debugChanged_.notify_all();
    runToLine = answerLine_;
    return answer_;
}

// Must be called from a thread other than the run's, since only the run's thread carries out the
// queue. A true result says that a run was stopped when asked; the request may still have been
// dropped, so callers that need an outcome keep a flag of their own.
bool ScriptEditor::OnStoppedRun(const std::function<void(DebugStop&)>& request) {
    std::unique_lock lock(debugLock_);
    if (!stopped_)
        return false;
    // Tickets count up from 1 and requests are done in queue order, so a request is settled once
    // requestsDone_ has reached its ticket.
    const uint64_t ticket = ++requestsMade_;
    requests_.push_back(request);
    debugChanged_.notify_all();
    while (requestsDone_ < ticket) {
        if (pump_) {
            // The run's thread needs the lock to take and finish the request, so it is released
            // while the pump works. The count is checked again after each call of the pump.
            lock.unlock();
            pump_();
            lock.lock();
        } else {
            debugChanged_.wait(lock);
        }
    }
    return true;
}

// Only leaves the answer for Stopped to pick up, and does not wait for the run to move. Until the
// run's thread has woken, a second call still succeeds and replaces the first answer.
bool ScriptEditor::Continue(DebugAction action, int line) {
    std::lock_guard lock(debugLock_);
    if (!stopped_)
        return false;
    answer_ = action;
    answerLine_ = line;
    answered_ = true;
    debugChanged_.notify_all();
    return true;
}

void ScriptEditor::AddWatch(const std::string& expression) {
    if (expression.empty())
        return;
    {
        std::lock_guard lock(debugLock_);
        watches_.push_back(expression);
    }
    // The request itself does nothing; it makes Stopped take a new snapshot, which includes the
    // added expression. The lock must be released by now, as OnStoppedRun takes it again.
    OnStoppedRun([](DebugStop&) {}); // a stopped run shows its value at once
}

void ScriptEditor::RemoveWatch(size_t index) {
    {
        std::lock_guard lock(debugLock_);
        if (index >= watches_.size())
            return;
        watches_.erase(watches_.begin() + static_cast<ptrdiff_t>(index));
        // The shown rows can be fewer than the watches, for example when a watch was added with no
        // run stopped, so the index is checked against each list.
        if (index < state_.watches.size())
            state_.watches.erase(state_.watches.begin() + static_cast<ptrdiff_t>(index));
    }
    if (listener_)
        listener_->OnDebugChanged();
}

std::vector<std::string> ScriptEditor::Watches() const {
    std::lock_guard lock(debugLock_);
    return watches_;
}

bool ScriptEditor::SetNextStatement(int line) {
    // Stays false when the request is dropped because the run went on, so that case is reported as
    // not moved.
    bool moved = false;
    return OnStoppedRun([&](DebugStop& stop) { moved = stop.SetNextStatement(line); }) && moved;
}

bool ScriptEditor::QuickWatch(const std::string& expression, std::string& value) {
    bool ok = false;
    // This text remains when no run is stopped or the request is dropped; otherwise Evaluate gets
    // the same string to fill.
    value = "No macro is stopped";
    return OnStoppedRun([&](DebugStop& stop) { ok = stop.Evaluate(expression, value); }) && ok;
}

DebugState ScriptEditor::GetDebugState() const {
    std::lock_guard lock(debugLock_);
    return state_;
}

bool ScriptEditor::IsStopped() const {
    std::lock_guard lock(debugLock_);
    return stopped_;
}

void ScriptEditor::SetText(const std::string& text) {
    text_ = text;
    modified_ = false;
}

void ScriptEditor::EditText(const std::string& text) {
    // Setting the same text again neither marks the macro as modified nor notifies the listener,
    // so a listener that writes the text back does not start a loop.
    if (text == text_)
        return;
    text_ = text;
    modified_ = true;
    if (listener_)
        listener_->OnTextChanged();
}

std::string ScriptEditor::Caption() {
    // The listener works on a copy, so its caption holds for this query only and caption_ stays as
    // set.
    std::string caption = caption_;
    if (listener_)
        listener_->OnCaptionQuery(caption);
    return caption;
}

bool ScriptEditor::Run() {
    return RunThis(text_);
}

// Runs on the calling thread and returns when the macro is over. A call during a run returns false
// without an alert.
bool ScriptEditor::RunThis(const std::string& text) {
    if (engine_.IsRunning())
        return false;
    engine_.SetCaption(Caption());
    ScriptError err = CheckBlocked(text);
    if (err.number != 0) {
        ErrorAlert(err);
        return false;
    }
    Engine::RunScope run(engine_); // the load and Main are one run for End
    // The RunScope above must exist before this call and live until Main returns. Here err still
    // has number 0 from CheckBlocked.
    auto module = engine_.LoadModule(text, &err);
    if (!module) {
        if (err.number == 1)
            ErrorAlert(err); // a syntax error: no run began
        return false;
    }
    // Reset after the load, so the flag tells only whether the call of Main began a run; RunBegins
    // sets it.
    runBegan_ = false;
    if (engine_.Call(module.Get(), "Main"))
        return true;
    // A module without Main: no run began, and nothing else would tell the user.
    if (!runBegan_)
        ErrorAlert(engine_.LastError());
    return false;
}

// Reports only the first hit, with error number 1, the number RunThis treats as a syntax error.
// Line numbers start at 1.
ScriptError ScriptEditor::CheckBlocked(const std::string& text) const {
    ScriptError found;
    if (blocked_.empty())
        return found;
    size_t lineStart = 0;
    for (int line = 1; lineStart <= text.size(); ++line) {
        size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string::npos)
            lineEnd = text.size();
        const std::string_view row(text.data() + lineStart, lineEnd - lineStart);
        // Words outside texts and comments: what lies between the highlighted spans and
        // the keywords themselves.
        std::vector<bool> quoted(row.size(), false);
        // Marks each byte of strings and comments, so a blocked word inside them is not reported.
        // Keyword and number spans stay open to the check.
        for (const auto& span : HighlightLine(row))
            if (span.kind == HighlightSpan::Text || span.kind == HighlightSpan::Comment)
                for (size_t i = span.start; i < span.start + span.length && i < row.size(); ++i)
                    quoted[i] = true;
        auto ident = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
        for (size_t i = 0; i < row.size();) {
            if (quoted[i] || !ident(row[i])) {
                ++i;
                continue;
            }
            size_t j = i;
            while (j < row.size() && ident(row[j]) && !quoted[j])
                ++j;
            const std::string word = crt::ToLower(row.substr(i, j - i));
            // Both sides are lowered, so the blocked list may be in any case, and only whole words
            // match. With "Shell" blocked, "x = shell(1)" is reported as 'shell', spelled as in
            // the text, while "shell1" passes.
            for (const auto& b : blocked_)
                if (crt::ToLower(b) == word) {
                    found.number = 1;
                    found.line = line;
                    found.description =
                        "'" + std::string(row.substr(i, j - i)) + "' is not available";
                    found.lineText = std::string(row);
                    return found;
                }
            i = j;
        }
        // A newline that was found always lies before the end, so equality means the last line has
        // been checked.
        if (lineEnd == text.size())
            break;
        lineStart = lineEnd + 1;
    }
    return found;
}

// Everything left from the last run is cleared before the listener hears of the new one, so it can
// read output and state at once. The two locks are taken one after the other, not nested.
void ScriptEditor::RunBegins() {
    runBegan_ = true;
    {
        std::lock_guard<std::mutex> guard(outputLock_);
        output_.clear();
    }
    {
        std::lock_guard lock(debugLock_);
        // A Stop meant for an earlier run, or given with none running, would otherwise keep this
        // run from waiting at its stops.
        ending_ = false;
        state_ = DebugState{};
    }
    if (listener_)
        listener_->OnRunBegin();
}
void ScriptEditor::RunEnds() {
    // Cleared first, so CurrentLine already gives 0 inside OnRunEnd.
    line_ = 0;
    if (listener_)
        listener_->OnRunEnd();
}
void ScriptEditor::RunPauses() {
    // Every pause of this editor's runs is a debugger stop, which tells the listener
    // once its call stack and watches are known.
}
void ScriptEditor::RunResumes() {
    if (listener_)
        listener_->OnRunResume();
}
// Reached in two ways: from the engine as its host, and directly from RunThis for errors found
// before a run began.
void ScriptEditor::ErrorAlert(const ScriptError& e) {
    if (listener_)
        listener_->OnErrorAlert(e);
}

namespace {

struct CommandInfo {
    int number;
    const char* description;
};
// The prompts of the editor commands, by engine number.
const CommandInfo kCommands[] = {
    {EditorCommand::New, "Create a new macro"},
    {EditorCommand::Open, "Open a macro file"},
    {EditorCommand::Save, "Save the macro"},
    {EditorCommand::SaveAs, "Save the macro under a new name"},
    {EditorCommand::Print, "Print the macro"},
    {EditorCommand::PrintSetup, "Change the printer and the printing options"},
    {EditorCommand::Run, "Run the macro"},
    {EditorCommand::Pause, "Pause the running macro"},
    {EditorCommand::End, "End the running macro"},
    {EditorCommand::StepInto, "Run the next statement, stepping into procedures"},
    {EditorCommand::StepOver, "Run the next statement, stepping over procedures"},
    {EditorCommand::StepToCursor, "Run up to the line of the cursor"},
    {EditorCommand::ToggleBreak, "Set or clear a break at the line of the cursor"},
    {EditorCommand::QuickWatch, "Show the value of the expression at the cursor"},
    {EditorCommand::AddWatch, "Watch the expression at the cursor"},
    {EditorCommand::Browse, "Browse the objects the macro can use"},
    {EditorCommand::SetNextStatement, "Make the line of the cursor the next statement"},
    {EditorCommand::ShowNextStatement, "Show the next statement"},
    {EditorCommand::EditorHelp, "Help on the editor"},
    {EditorCommand::LanguageHelp, "Help on the macro language"},
    {EditorCommand::TopicSearch, "Help on the word at the cursor"},
    {EditorCommand::About, "About the macro engine"},
    {EditorCommand::Undo, "Undo the last change"},
    {EditorCommand::Cut, "Cut the selection to the clipboard"},
    {EditorCommand::Copy, "Copy the selection to the clipboard"},
    {EditorCommand::Paste, "Insert the clipboard's text"},
    {EditorCommand::Find, "Find a text"},
    {EditorCommand::Replace, "Replace a text by another"},
    {EditorCommand::Again, "Find the text again"},
    {EditorCommand::Font, "Choose the editor's font"},
    {EditorCommand::Delete, "Delete the selection"},
    {EditorCommand::SelectAll, "Select the whole macro"},
    {EditorCommand::UserDialog, "Edit the user dialog at the cursor"},
    {EditorCommand::Close, "Close the macro"},
    {EditorCommand::SaveAll, "Save all macros"},
    {EditorCommand::StepOut, "Run to the end of the current procedure"},
    {EditorCommand::OpenUses, "Open the macros this one uses"},
    {EditorCommand::CloseAll, "Close all macros"},
    {38, "Show sheet 1"},
    {39, "Show sheet 2"},
    {40, "Show sheet 3"},
    {41, "Show sheet 4"},
    {42, "Show sheet 5"},
    {43, "Show sheet 6"},
    {44, "Show sheet 7"},
    {45, "Show sheet 8"},
    {46, "Show sheet 9"},
    {EditorCommand::CodeModule, "Create a new code module"},
    {EditorCommand::ObjectModule, "Create a new object module"},
    {EditorCommand::ClassModule, "Create a new class module"},
    {EditorCommand::Properties, "Edit the properties of the macro"},
    {EditorCommand::Indent, "Indent the selected lines"},
    {EditorCommand::Outdent, "Outdent the selected lines"},
    {EditorCommand::ClearAllBreaks, "Clear all breaks"},
    {EditorCommand::ViewMacro, "Show the macro"},
    {EditorCommand::Immediate, "Show the immediate window"},
    {EditorCommand::Watch, "Show the watch window"},
    {EditorCommand::Stack, "Show the call stack"},
    {EditorCommand::Loaded, "Show the loaded macros"},
    {EditorCommand::Toolbar, "Show or hide the toolbar"},
    {EditorCommand::StatusBar, "Show or hide the status bar"},
    {EditorCommand::EditButtons, "Show or hide the edit buttons"},
    {EditorCommand::AlwaysSplit, "Always split the editor"},
    {EditorCommand::Redo, "Redo the last undone change"},
    {EditorCommand::References, "Choose the libraries the macro refers to"},
    {EditorCommand::TabAsSpaces, "Insert spaces for a tab"},
    {66, "Tab width 1"},
    {67, "Tab width 2"},
    {68, "Tab width 3"},
    {69, "Tab width 4"},
    {70, "Tab width 5"},
    {71, "Tab width 6"},
    {72, "Tab width 7"},
    {73, "Tab width 8"},
    {EditorCommand::CompleteWord, "Complete the word at the cursor"},
    {EditorCommand::ParameterInfo, "Show the parameters of the call at the cursor"},
};

// The eight width commands are consecutive, so a width is the distance from TabWidth1 plus 1:
// number 69 stands for width 4.
bool IsTabWidth(int number) {
    return number >= EditorCommand::TabWidth1 && number <= EditorCommand::TabWidth8;
}

} // namespace

// These commands are also disabled in IsCommandEnabled, so ExecuteCommand returns false for them
// unless the listener handles them.
bool ScriptEditor::IsWindowCommand(int number) {
    switch (number) {
    case EditorCommand::Open:
    case EditorCommand::Save:
    case EditorCommand::SaveAs:
    case EditorCommand::Undo:
    case EditorCommand::Cut:
    case EditorCommand::Copy:
    case EditorCommand::Paste:
    case EditorCommand::Delete:
    case EditorCommand::SelectAll:
        return true;
    default:
        return false;
    }
}

// A number without a row in the table, such as 74, gives an empty string.
std::string ScriptEditor::CommandDescription(int number) const {
    for (const auto& c : kCommands)
        if (c.number == number)
            return c.description;
    return {};
}

bool ScriptEditor::IsCommandEnabled(int number) const {
    switch (number) {
    case EditorCommand::New:
        return !IsRunning() && options_.fileTools;
    case EditorCommand::Run:
        return !IsRunning() || IsPaused(); // run, or resume a pause
    case EditorCommand::Pause:
        return IsRunning() && !IsPaused();
    case EditorCommand::End:
        return IsRunning();
    case EditorCommand::StepInto:
    case EditorCommand::StepOver:
        // With no run, a step command starts one; during a run it needs a stop to step from.
        return !IsRunning() || IsStopped();
    case EditorCommand::StepOut:
    case EditorCommand::QuickWatch:
    case EditorCommand::SetNextStatement:
    case EditorCommand::ShowNextStatement:
        return IsStopped();
    case EditorCommand::ClearAllBreaks:
        return !Breakpoints().empty();
    case EditorCommand::Watch:
    case EditorCommand::Stack:
    case EditorCommand::Toolbar:
    case EditorCommand::StatusBar:
    case EditorCommand::EditButtons:
    case EditorCommand::AlwaysSplit:
    case EditorCommand::TabAsSpaces:
    case EditorCommand::Immediate:
        return true;
    default:
        return IsTabWidth(number);
    }
}

namespace {

// The options that a command turns on and off, and show as its check.
constexpr std::pair<int, bool ScriptEditor::Options::*> kOptionToggles[] = {
    {EditorCommand::Toolbar, &ScriptEditor::Options::toolbar},
    {EditorCommand::StatusBar, &ScriptEditor::Options::statusBar},
    {EditorCommand::EditButtons, &ScriptEditor::Options::editButtons},
    {EditorCommand::AlwaysSplit, &ScriptEditor::Options::alwaysSplit},
    {EditorCommand::TabAsSpaces, &ScriptEditor::Options::tabAsSpaces},
    {EditorCommand::Immediate, &ScriptEditor::Options::immediate},
    {EditorCommand::Watch, &ScriptEditor::Options::watchPane},
    {EditorCommand::Stack, &ScriptEditor::Options::stackPane},
};

// Gives a pointer to the member rather than a value, so the same lookup serves reading the check
// mark and flipping the option. Null means that the command toggles nothing.
bool ScriptEditor::Options::*OptionToggledBy(int number) {
    for (const auto& [command, option] : kOptionToggles)
        if (command == number)
            return option;
    return nullptr;
}

} // namespace

bool ScriptEditor::IsCommandChecked(int number) const {
    if (bool Options::*option = OptionToggledBy(number))
        return options_.*option;
    // At most one width command is checked; with the default width of 4 it is number 69.
    return IsTabWidth(number) && number - EditorCommand::TabWidth1 + 1 == options_.tabWidth;
}

bool ScriptEditor::ExecuteCommand(int number) {
    // The listener is asked before the enabled test, so it can take over commands that the model
    // itself keeps disabled.
    if (listener_ && listener_->OnMenuCommand(number))
        return true;
    if (!IsCommandEnabled(number))
        return false;
    switch (number) {
    case EditorCommand::New:
        // Goes through EditText, so the new macro counts as a change and the listener is told.
        EditText("Sub Main\n\t\nEnd Sub\n");
        return true;
    case EditorCommand::Run:
        if (IsPaused()) {
            Resume();
            return true;
        }
        // The result is ignored: true means that the command was carried out, not that the macro
        // succeeded. Errors reach the user through the alert.
        Run();
        return true;
    case EditorCommand::Pause:
        Pause();
        return true;
    case EditorCommand::End:
        Stop();
        return true;
    case EditorCommand::StepInto:
    case EditorCommand::StepOver:
    case EditorCommand::StepOut: {
        const DebugAction action = number == EditorCommand::StepInto   ? DebugAction::StepInto
                                   : number == EditorCommand::StepOver ? DebugAction::StepOver
                                                                       : DebugAction::StepOut;
        // Fails when no run is stopped, and then a new run is started instead. StepOver also
        // starts with StepInto, since there is no current statement to step over yet.
        if (Continue(action))
            return true;
        // Not running: the run stops at its first statement.
        SetStartAction(DebugAction::StepInto);
        Run();
        return true;
    }
    case EditorCommand::ClearAllBreaks:
        ClearBreakpoints();
        return true;
    default:
        if (bool Options::*option = OptionToggledBy(number)) {
            options_.*option = !(options_.*option);
            return true;
        }
        // Enabled commands with no action here, such as QuickWatch, end in false as well.
        if (!IsTabWidth(number))
            return false;
        options_.tabWidth = number - EditorCommand::TabWidth1 + 1;
        return true;
    }
}

} // namespace platform::basic
