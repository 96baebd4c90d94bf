#pragma once
// A multi-line edit for program text: syntax highlighting by a caller-supplied function
// of one line, a marked line (the line a running script stands on) and the caret by line.
// It is an EDIT control in every other respect (EN_CHANGE, window text with CR LF).

#include "platform/ui/Controls.h"

#include <functional>
#include <string_view>
#include <vector>

namespace platform::ui {

class CCodeEdit : public CEdit {
public:
    enum SpanKind { Keyword = 0, Text = 1, Comment = 2, Number = 3 };
    struct Span {
        size_t start;   // byte offset in the line's UTF-8 text
        size_t length;  // bytes
        int kind;       // SpanKind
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

private:
    int marked_ = 0;
};

} // namespace platform::ui
