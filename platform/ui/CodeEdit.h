#pragma once
// A multi-line edit for program text: syntax highlighting by a caller-supplied function
// of one line, a marked line (the line a running script stands on) and the caret by line.
// It is an EDIT control in every other respect (EN_CHANGE, window text with CR LF).

#include "platform/ui/Controls.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ui {

class CCodeEdit : public CEdit {
public:
    enum SpanKind { Keyword = 0, Text = 1, Comment = 2, Number = 3 };
    struct Span {
        size_t start;  // byte offset in the line's UTF-8 text
        size_t length; // bytes
        int kind;      // SpanKind
    };
    using Highlighter = std::function<std::vector<Span>(std::string_view line)>;

    // A multi-line, horizontally scrolling edit in a fixed-pitch font.
    BOOL Create(DWORD style, const CRect& rect, CWnd* parent, UINT id, Highlighter highlighter);

    // Marks a line (1-based) with the run colour and scrolls it into view; 0 clears.
    void MarkLine(int line);
    int MarkedLine() const { return marked_; }
    // The caret's line (1-based) and placing the caret at a line and column (0-based,
    // in characters).
    int GetCaretLine() const;
    void SetCaretPos(int line, int column);
    // The kind of highlighting at a line and column, or -1 for plain text.
    int HighlightAt(int line, int column) const;

    // Break marks in the margin, kept with their lines as the text is edited.
    void SetBreakMark(int line, bool on);
    bool HasBreakMark(int line) const;
    std::vector<int> BreakMarks() const;
    void ClearBreakMarks();
    // A click in the margin at a line (1-based).
    void SetMarginClick(std::function<void(int line)> onClick);
    // The margin's width in pixels (marks and the arrow of the marked line).
    static constexpr int kMarginWidth = 16;

    // Finds a text from the selection on, wrapping around; false when it is nowhere.
    // A found text is selected.
    bool Find(const std::string& what, bool matchCase, bool wholeWord, bool backwards = false);
    // Replaces the selection when it is the text, then finds the next one; with all, every
    // occurrence (one undo step). The number replaced.
    int Replace(const std::string& what, const std::string& with, bool matchCase, bool wholeWord,
                bool all);
    void Redo();
    bool CanRedo() const;
    // Indents or outdents the lines of the selection by one tab (or width spaces).
    void IndentLines(bool outdent, int width, bool spaces);
    // The word before the caret (letters, digits, underscores), and replacing it.
    std::string WordBeforeCaret() const;
    void ReplaceWordBeforeCaret(const std::string& word);
    // The word at the caret (the expression for a quick watch): the selection if any.
    std::string WordAtCaret() const;
    std::string LineText(int line) const;
    // The caret's bottom left in screen coordinates (where a word list opens).
    CPoint CaretScreenPos() const;

private:
    int marked_ = 0;
};

} // namespace platform::ui
