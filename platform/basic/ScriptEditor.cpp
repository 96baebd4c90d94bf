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
    ScriptError err;
    auto module = engine_.LoadModule(text, &err);
    if (!module) {
        if (err.number == 1) ErrorAlert(err); // a syntax error: no run began
        return false;
    }
    return engine_.Call(module.Get(), "Main");
}

void ScriptEditor::RunBegins() {
    output_.clear();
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
const CommandInfo kCommands[] = {
    {EditorCommand::New, "Create a new macro"},
    {EditorCommand::Run, "Run the macro"},
    {EditorCommand::Pause, "Pause the running macro"},
    {EditorCommand::End, "End the running macro"},
    {EditorCommand::Toolbar, "Show or hide the toolbar"},
    {EditorCommand::StatusBar, "Show or hide the status bar"},
};
} // namespace

std::string ScriptEditor::CommandDescription(int number) const {
    for (const auto& c : kCommands)
        if (c.number == number) return c.description;
    return {};
}

bool ScriptEditor::IsCommandEnabled(int number) const {
    switch (number) {
    case EditorCommand::New: return !IsRunning();
    case EditorCommand::Run: return !IsRunning() || IsPaused(); // run, or resume a pause
    case EditorCommand::Pause: return IsRunning() && !IsPaused();
    case EditorCommand::End: return IsRunning();
    case EditorCommand::Toolbar: case EditorCommand::StatusBar: return true;
    default: return false;
    }
}

bool ScriptEditor::IsCommandChecked(int number) const {
    if (number == EditorCommand::Toolbar) return toolbar_;
    if (number == EditorCommand::StatusBar) return statusBar_;
    return false;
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
    case EditorCommand::Toolbar: toolbar_ = !toolbar_; return true;
    case EditorCommand::StatusBar: statusBar_ = !statusBar_; return true;
    default: return false;
    }
}

} // namespace platform::basic
