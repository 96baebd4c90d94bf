#include "platform/basic/ScriptEditor.h"

#include <cctype>

#include "platform/crt/Format.h"

namespace platform::basic {

std::vector<HighlightSpan> HighlightLine(std::string_view line) {
    static const char* const keywords[] = {
        "and", "as", "boolean", "byref", "byval", "call", "case", "close", "const", "currency", "date", "debug",
        "dim", "do", "double", "each", "else", "elseif", "empty", "end", "enum", "eqv", "erase", "error", "exit",
        "explicit", "false", "for", "function", "get", "global", "goto", "if", "imp", "in", "input", "integer", "is",
        "let", "like", "line", "long", "loop", "mod", "new", "next", "not", "nothing", "null", "object", "on",
        "open", "option", "optional", "or", "output", "paramarray", "preserve", "print", "private", "property",
        "public", "redim", "rem", "resume", "select", "set", "single", "static", "step", "string", "sub", "then",
        "to", "true", "until", "variant", "wend", "while", "with", "xor", "append"};
    std::vector<HighlightSpan> spans;
    size_t i = 0;
    auto ident = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || (c & 0x80); };
    while (i < line.size()) {
        const char c = line[i];
        if (c == '\'') {
            spans.push_back({i, line.size() - i, HighlightSpan::Comment});
            break;
        }
        if (c == '"') {
            size_t j = i + 1;
            while (j < line.size()) {
                if (line[j] == '"') {
                    if (j + 1 < line.size() && line[j + 1] == '"') { j += 2; continue; }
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
            size_t j = i;
            while (j < line.size() && (std::isalnum(static_cast<unsigned char>(line[j])) || line[j] == '.')) ++j;
            spans.push_back({i, j - i, HighlightSpan::Number});
            i = j;
            continue;
        }
        if (ident(c)) {
            size_t j = i;
            while (j < line.size() && ident(line[j])) ++j;
            const std::string word = crt::ToLower(line.substr(i, j - i));
            if (word == "rem" && (i == 0 || line[i - 1] == ' ' || line[i - 1] == ':')) {
                spans.push_back({i, line.size() - i, HighlightSpan::Comment});
                break;
            }
            for (const char* k : keywords)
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

ScriptEditor::ScriptEditor() { engine_.SetHost(this); }

void ScriptEditor::SetText(const std::string& text) {
    text_ = text;
    modified_ = false;
}

void ScriptEditor::EditText(const std::string& text) {
    if (text == text_) return;
    text_ = text;
    modified_ = true;
    if (listener_) listener_->OnTextChanged();
}

std::string ScriptEditor::Caption() {
    std::string caption = caption_;
    if (listener_) listener_->OnCaptionQuery(caption);
    return caption;
}

bool ScriptEditor::Run() { return RunThis(text_); }

bool ScriptEditor::RunThis(const std::string& text) {
    if (engine_.IsRunning()) return false;
    engine_.SetCaption(Caption());
    ScriptError err = CheckBlocked(text);
    if (err.number != 0) {
        ErrorAlert(err);
        return false;
    }
    Engine::RunScope run(engine_); // the load and Main are one run for End
    auto module = engine_.LoadModule(text, &err);
    if (!module) {
        if (err.number == 1) ErrorAlert(err); // a syntax error: no run began
        return false;
    }
    return engine_.Call(module.Get(), "Main");
}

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
        if (lineEnd == text.size())
            break;
        lineStart = lineEnd + 1;
    }
    return found;
}

void ScriptEditor::RunBegins() {
    {
        std::lock_guard<std::mutex> guard(outputLock_);
        output_.clear();
    }
    if (listener_) listener_->OnRunBegin();
}
void ScriptEditor::RunEnds() {
    line_ = 0;
    if (listener_) listener_->OnRunEnd();
}
void ScriptEditor::RunPauses() {
    if (listener_) listener_->OnRunPause();
}
void ScriptEditor::RunResumes() {
    if (listener_) listener_->OnRunResume();
}
void ScriptEditor::ErrorAlert(const ScriptError& e) {
    if (listener_) listener_->OnErrorAlert(e);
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

bool IsTabWidth(int number) {
    return number >= EditorCommand::TabWidth1 && number <= EditorCommand::TabWidth8;
}

} // namespace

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

std::string ScriptEditor::CommandDescription(int number) const {
    for (const auto& c : kCommands)
        if (c.number == number) return c.description;
    return {};
}

bool ScriptEditor::IsCommandEnabled(int number) const {
    switch (number) {
    case EditorCommand::New:
        return !IsRunning() && options_.fileTools;
    case EditorCommand::Run: return !IsRunning() || IsPaused(); // run, or resume a pause
    case EditorCommand::Pause: return IsRunning() && !IsPaused();
    case EditorCommand::End: return IsRunning();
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

bool ScriptEditor::IsCommandChecked(int number) const {
    switch (number) {
    case EditorCommand::Toolbar:
        return options_.toolbar;
    case EditorCommand::StatusBar:
        return options_.statusBar;
    case EditorCommand::EditButtons:
        return options_.editButtons;
    case EditorCommand::AlwaysSplit:
        return options_.alwaysSplit;
    case EditorCommand::TabAsSpaces:
        return options_.tabAsSpaces;
    case EditorCommand::Immediate:
        return options_.immediate;
    default:
        return IsTabWidth(number) && number - EditorCommand::TabWidth1 + 1 == options_.tabWidth;
    }
}

bool ScriptEditor::ExecuteCommand(int number) {
    if (listener_ && listener_->OnMenuCommand(number)) return true;
    if (!IsCommandEnabled(number)) return false;
    switch (number) {
    case EditorCommand::New: EditText("Sub Main\n\t\nEnd Sub\n"); return true;
    case EditorCommand::Run:
        if (IsPaused()) { Resume(); return true; }
        Run();
        return true;
    case EditorCommand::Pause: Pause(); return true;
    case EditorCommand::End: Stop(); return true;
    case EditorCommand::Toolbar:
        options_.toolbar = !options_.toolbar;
        return true;
    case EditorCommand::StatusBar:
        options_.statusBar = !options_.statusBar;
        return true;
    case EditorCommand::EditButtons:
        options_.editButtons = !options_.editButtons;
        return true;
    case EditorCommand::AlwaysSplit:
        options_.alwaysSplit = !options_.alwaysSplit;
        return true;
    case EditorCommand::TabAsSpaces:
        options_.tabAsSpaces = !options_.tabAsSpaces;
        return true;
    case EditorCommand::Immediate:
        options_.immediate = !options_.immediate;
        return true;
    default:
        if (!IsTabWidth(number))
            return false;
        options_.tabWidth = number - EditorCommand::TabWidth1 + 1;
        return true;
    }
}

} // namespace platform::basic
