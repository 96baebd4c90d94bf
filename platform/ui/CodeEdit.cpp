#include "platform/ui/CodeEdit.h"

#include "platform/ui/Internals.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextDocument>

namespace platform::ui {

namespace {

// Byte offsets of a UTF-8 line to positions in its UTF-16 text.
int Utf16Offset(const QByteArray& utf8, size_t byteOffset) {
    if (byteOffset >= static_cast<size_t>(utf8.size())) return static_cast<int>(QString::fromUtf8(utf8).size());
    return static_cast<int>(QString::fromUtf8(utf8.constData(), static_cast<qsizetype>(byteOffset)).size());
}

class LineHighlighter : public QSyntaxHighlighter {
public:
    LineHighlighter(QTextDocument* document, CCodeEdit::Highlighter highlighter)
        : QSyntaxHighlighter(document), highlighter_(std::move(highlighter)) {
        formats_[CCodeEdit::Keyword].setForeground(QColor(0, 0, 160));
        formats_[CCodeEdit::Keyword].setFontWeight(QFont::Bold);
        formats_[CCodeEdit::Text].setForeground(QColor(128, 0, 0));
        formats_[CCodeEdit::Comment].setForeground(QColor(0, 128, 0));
        formats_[CCodeEdit::Comment].setFontItalic(true);
        formats_[CCodeEdit::Number].setForeground(QColor(128, 0, 128));
        for (int k = 0; k < 4; ++k) formats_[k].setProperty(QTextFormat::UserProperty, k);
    }

protected:
    void highlightBlock(const QString& text) override {
        if (!highlighter_) return;
        const QByteArray utf8 = text.toUtf8();
        for (const auto& span : highlighter_(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())))) {
            if (span.kind < 0 || span.kind > 3) continue;
            const int from = Utf16Offset(utf8, span.start);
            const int to = Utf16Offset(utf8, span.start + span.length);
            if (to > from) setFormat(from, to - from, formats_[span.kind]);
        }
    }

private:
    CCodeEdit::Highlighter highlighter_;
    QTextCharFormat formats_[4];
};

QPlainTextEdit* Editor(const CWnd* wnd) { return qobject_cast<QPlainTextEdit*>(wnd->GetQWidget()); }

} // namespace

BOOL CCodeEdit::Create(DWORD style, const CRect& rect, CWnd* parent, UINT id, Highlighter highlighter) {
    if (!CEdit::Create(style | ES_MULTILINE | WS_HSCROLL | WS_VSCROLL | ES_AUTOHSCROLL | ES_AUTOVSCROLL, rect,
                       parent, id))
        return FALSE;
    QPlainTextEdit* e = Editor(this);
    if (!e) return FALSE;
    e->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    e->setTabStopDistance(4 * e->fontMetrics().horizontalAdvance(QLatin1Char(' ')));
    new LineHighlighter(e->document(), std::move(highlighter));  // owned by the document
    return TRUE;
}

void CCodeEdit::MarkLine(int line) {
    QPlainTextEdit* e = Editor(this);
    if (!e) return;
    marked_ = 0;
    QList<QTextEdit::ExtraSelection> marks;
    const QTextBlock block = line > 0 ? e->document()->findBlockByNumber(line - 1) : QTextBlock();
    if (block.isValid()) {
        marked_ = line;
        QTextEdit::ExtraSelection mark;
        mark.format.setBackground(QColor(255, 255, 0));
        mark.format.setProperty(QTextFormat::FullWidthSelection, true);
        mark.cursor = QTextCursor(block);
        marks.push_back(mark);
        QTextCursor keep = e->textCursor();
        e->setTextCursor(QTextCursor(block));
        e->ensureCursorVisible();
        e->setTextCursor(keep);
    }
    e->setExtraSelections(marks);
}

int CCodeEdit::GetCaretLine() const {
    QPlainTextEdit* e = Editor(this);
    return e ? e->textCursor().blockNumber() + 1 : 0;
}

void CCodeEdit::SetCaretPos(int line, int column) {
    QPlainTextEdit* e = Editor(this);
    if (!e) return;
    QTextBlock block = e->document()->findBlockByNumber(std::max(line, 1) - 1);
    if (!block.isValid()) block = e->document()->lastBlock();
    QTextCursor c(block);
    c.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, std::clamp(column, 0, block.length() - 1));
    e->setTextCursor(c);
    e->ensureCursorVisible();
}

int CCodeEdit::HighlightAt(int line, int column) const {
    QPlainTextEdit* e = Editor(this);
    if (!e) return -1;
    const QTextBlock block = e->document()->findBlockByNumber(line - 1);
    if (!block.isValid() || !block.layout()) return -1;
    for (const auto& range : block.layout()->formats())
        if (column >= range.start && column < range.start + range.length) {
            const QVariant kind = range.format.property(QTextFormat::UserProperty);
            return kind.isValid() ? kind.toInt() : -1;
        }
    return -1;
}

} // namespace platform::ui
