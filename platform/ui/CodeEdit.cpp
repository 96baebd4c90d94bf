/*
 * A program text editor built on the multi-line edit control, reaching past it to the
 * QPlainTextEdit underneath. Create attaches two helpers owned by Qt objects: a highlighter that
 * turns the caller's spans into character formats, and a strip that paints break marks and the
 * arrow. No member points to them; the methods look up the editor and the strip anew and do
 * nothing, or return a neutral value, when the editor is missing. Break marks live in the text
 * blocks and highlight kinds in the formats, so the document carries most of the state. Callers
 * count lines from 1, Qt from 0.
 */
#include "platform/ui/CodeEdit.h"

#include "platform/ui/Internals.h"

#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace platform::ui {

namespace {

// Byte offsets of a UTF-8 line to positions in its UTF-16 text.
int Utf16Offset(const QByteArray& utf8, size_t byteOffset) {
    // An offset at or past the end maps to the end of the line, so a span that is too long is cut
    // to the text.
    if (byteOffset >= static_cast<size_t>(utf8.size()))
        return static_cast<int>(QString::fromUtf8(utf8).size());
    // Decodes the bytes before the offset and counts the UTF-16 units they give. In "é x" the x
    // stands at byte 3 but at position 2, because é takes two bytes and one unit.
    return static_cast<int>(
        QString::fromUtf8(utf8.constData(), static_cast<qsizetype>(byteOffset)).size());
}

// Runs the caller's function on a line whenever Qt wants it coloured. No block state is passed
// from line to line, so the function is given just that one line, and a change in it does not
// recolour the lines below.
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
        // The kind is stored in the format itself, which lets HighlightAt read it back from the
        // layout without running the highlighter again.
        for (int k = 0; k < 4; ++k)
            formats_[k].setProperty(QTextFormat::UserProperty, k);
    }

protected:
    void highlightBlock(const QString& text) override {
        if (!highlighter_)
            return;
        const QByteArray utf8 = text.toUtf8();
        for (const auto& span :
             highlighter_(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())))) {
            // The kind is used as an index into formats_, so a value outside its four entries has
            // to be dropped here.
            if (span.kind < 0 || span.kind > 3)
                continue;
            const int from = Utf16Offset(utf8, span.start);
            const int to = Utf16Offset(utf8, span.start + span.length);
            if (to > from)
                setFormat(from, to - from, formats_[span.kind]);
        }
    }

private:
    CCodeEdit::Highlighter highlighter_;
    QTextCharFormat formats_[4];
};

// Null when the widget is missing or of another class, which is why the callers test the result.
QPlainTextEdit* Editor(const CWnd* wnd) {
    return qobject_cast<QPlainTextEdit*>(wnd->GetQWidget());
}

// A break mark travels with its block as lines are inserted or removed above it.
struct BreakMark : QTextBlockUserData {};

// The strip at the left of the text: red dots for the break marks, an arrow at the
// marked line. It lies over the viewport, whose document margin leaves it room.
class Margin : public QWidget {
public:
    // As a child of the viewport the strip shares its origin, so y values from cursorRect and for
    // cursorForPosition need no conversion.
    explicit Margin(QPlainTextEdit* edit) : QWidget(edit->viewport()), edit_(edit) {
        setObjectName("codeEditMargin");
        // updateRequest also comes when the text scrolls, so the marks are repainted beside their
        // lines.
        QObject::connect(edit, &QPlainTextEdit::updateRequest, this, [this] { update(); });
        // No layout manages the strip, so it watches the viewport's resize events to keep its
        // height equal.
        edit->viewport()->installEventFilter(this);
        Place();
    }
    std::function<void(int)> onClick;
    int marked = 0;

protected:
    bool eventFilter(QObject*, QEvent* ev) override {
        if (ev->type() == QEvent::Resize)
            Place();
        // The event is only observed; returning true would keep it from the viewport.
        return false;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(236, 236, 236));
        p.setRenderHint(QPainter::Antialiasing);
        // Blocks above the view are skipped, and the first one below the strip ends the loop.
        for (QTextBlock b = edit_->document()->begin(); b.isValid(); b = b.next()) {
            const QRect r = edit_->cursorRect(QTextCursor(b));
            if (r.bottom() < 0)
                continue;
            if (r.top() > height())
                break;
            // A row 17 pixels high in the 16 pixel strip gives a size of 12, placed 2 pixels from
            // the left and 2 below the top of the row.
            const int size = std::min(r.height(), width()) - 4;
            const QRect dot(2, r.top() + (r.height() - size) / 2, size, size);
            if (dynamic_cast<BreakMark*>(b.userData())) {
                p.setBrush(QColor(170, 0, 0));
                p.setPen(Qt::NoPen);
                p.drawEllipse(dot);
            }
            // Drawn after the dot, so on a line that has both the arrow lies on top.
            if (b.blockNumber() + 1 == marked) {
                QPainterPath arrow;
                arrow.moveTo(dot.left(), dot.top() + dot.height() / 4.0);
                arrow.lineTo(dot.center().x(), dot.top() + dot.height() / 4.0);
                arrow.lineTo(dot.center().x(), dot.top());
                arrow.lineTo(dot.right(), dot.center().y());
                arrow.lineTo(dot.center().x(), dot.bottom());
                arrow.lineTo(dot.center().x(), dot.bottom() - dot.height() / 4.0);
                arrow.lineTo(dot.left(), dot.bottom() - dot.height() / 4.0);
                arrow.closeSubpath();
                p.setBrush(QColor(255, 210, 0));
                p.setPen(QColor(90, 70, 0));
                p.drawPath(arrow);
            }
        }
    }
    void mousePressEvent(QMouseEvent* ev) override {
        // The x of the click is replaced by 16 + 4 = 20, just inside the text, so the line found
        // depends on the height of the click alone.
        const QTextCursor c = edit_->cursorForPosition(
            QPoint(CCodeEdit::kMarginWidth + 4, ev->position().toPoint().y()));
        if (onClick)
            onClick(c.blockNumber() + 1);
    }

private:
    void Place() { setGeometry(0, 0, CCodeEdit::kMarginWidth, edit_->viewport()->height()); }
    QPlainTextEdit* edit_;
};

// Margin has no Q_OBJECT macro, so a search by type sees it as a plain QWidget; the object name
// set in its constructor is what singles it out.
Margin* MarginOf(const CWnd* wnd) {
    QPlainTextEdit* e = Editor(wnd);
    return e ? e->viewport()->findChild<Margin*>("codeEditMargin", Qt::FindDirectChildrenOnly)
             : nullptr;
}

QTextDocument::FindFlags FindFlags(bool matchCase, bool wholeWord, bool backwards) {
    QTextDocument::FindFlags flags;
    if (matchCase)
        flags |= QTextDocument::FindCaseSensitively;
    if (wholeWord)
        flags |= QTextDocument::FindWholeWords;
    if (backwards)
        flags |= QTextDocument::FindBackward;
    return flags;
}

// The whole selection has to equal the text; one that merely contains it does not count. It may
// have been made by hand as well as by Find.
bool SelectionIs(const QTextCursor& c, const QString& what, bool matchCase) {
    return c.hasSelection() &&
           c.selectedText().compare(what, matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0;
}

bool IsWordChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

} // namespace

BOOL CCodeEdit::Create(DWORD style, const CRect& rect, CWnd* parent, UINT id,
                       Highlighter highlighter) {
    // Multi-line and scrolling styles are added whatever the caller passes. The check below then
    // refuses any widget but a QPlainTextEdit, on which the highlighter, the strip and the later
    // calls depend.
    if (!CEdit::Create(style | ES_MULTILINE | WS_HSCROLL | WS_VSCROLL | ES_AUTOHSCROLL |
                           ES_AUTOVSCROLL,
                       rect, parent, id))
        return FALSE;
    QPlainTextEdit* e = Editor(this);
    if (!e)
        return FALSE;
    e->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    e->setTabStopDistance(4 * e->fontMetrics().horizontalAdvance(QLatin1Char(' ')));
    new LineHighlighter(e->document(), std::move(highlighter)); // owned by the document
    // 16 + 3 = 19 pixels, so the text starts 3 pixels clear of the strip that covers the left edge
    // of the viewport.
    e->document()->setDocumentMargin(kMarginWidth + 3);
    new Margin(e); // owned by the viewport
    return TRUE;
}

// Zero, a negative number or a line past the end gives an invalid block. The list of marks then
// stays empty, and setting it removes the old mark, since setExtraSelections replaces the whole
// list.
void CCodeEdit::MarkLine(int line) {
    QPlainTextEdit* e = Editor(this);
    if (!e)
        return;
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
        // The caret visits the marked line for ensureCursorVisible and is then restored together
        // with the user's selection.
        QTextCursor keep = e->textCursor();
        e->setTextCursor(QTextCursor(block));
        e->ensureCursorVisible();
        e->setTextCursor(keep);
    }
    e->setExtraSelections(marks);
    if (Margin* m = MarginOf(this)) {
        m->marked = marked_;
        m->update();
    }
}

int CCodeEdit::GetCaretLine() const {
    QPlainTextEdit* e = Editor(this);
    return e ? e->textCursor().blockNumber() + 1 : 0;
}

void CCodeEdit::SetCaretPos(int line, int column) {
    QPlainTextEdit* e = Editor(this);
    if (!e)
        return;
    // A line below 1 becomes the first line, and one past the end falls back to the last.
    QTextBlock block = e->document()->findBlockByNumber(std::max(line, 1) - 1);
    if (!block.isValid())
        block = e->document()->lastBlock();
    QTextCursor c(block);
    // The length of a block includes its separator, so length - 1 is the end of the text: in "abc"
    // the length is 4 and column 9 becomes 3 instead of running into the next line.
    c.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor,
                   std::clamp(column, 0, block.length() - 1));
    e->setTextCursor(c);
    e->ensureCursorVisible();
}

// Reads the ranges the highlighter left in the layout of the block. They are half open: a keyword
// at 4 with length 2 covers columns 4 and 5.
int CCodeEdit::HighlightAt(int line, int column) const {
    QPlainTextEdit* e = Editor(this);
    if (!e)
        return -1;
    const QTextBlock block = e->document()->findBlockByNumber(line - 1);
    if (!block.isValid() || !block.layout())
        return -1;
    for (const auto& range : block.layout()->formats())
        if (column >= range.start && column < range.start + range.length) {
            const QVariant kind = range.format.property(QTextFormat::UserProperty);
            return kind.isValid() ? kind.toInt() : -1;
        }
    return -1;
}

void CCodeEdit::SetBreakMark(int line, bool on) {
    QPlainTextEdit* e = Editor(this);
    if (!e)
        return;
    QTextBlock block = e->document()->findBlockByNumber(line - 1);
    if (!block.isValid())
        return;
    // The block owns its user data and deletes the former object when it is replaced, so passing
    // null is what frees a mark. Setting a mark that is already there changes nothing.
    if (on != (dynamic_cast<BreakMark*>(block.userData()) != nullptr))
        block.setUserData(on ? new BreakMark : nullptr);
    if (Margin* m = MarginOf(this))
        m->update();
}

bool CCodeEdit::HasBreakMark(int line) const {
    QPlainTextEdit* e = Editor(this);
    if (!e)
        return false;
    const QTextBlock block = e->document()->findBlockByNumber(line - 1);
    return block.isValid() && dynamic_cast<BreakMark*>(block.userData());
}

// Walks the document from the top, so the numbers are ascending. They hold for this moment only
// and shift once lines are inserted above.
std::vector<int> CCodeEdit::BreakMarks() const {
    std::vector<int> lines;
    if (QPlainTextEdit* e = Editor(this))
        for (QTextBlock b = e->document()->begin(); b.isValid(); b = b.next())
            if (dynamic_cast<BreakMark*>(b.userData()))
                lines.push_back(b.blockNumber() + 1);
    return lines;
}

void CCodeEdit::ClearBreakMarks() {
    // BreakMarks returns a list of its own, so marks can be removed while the loop runs over it.
    for (int line : BreakMarks())
        SetBreakMark(line, false);
}

// The margin keeps the handler, so this takes effect only after Create; a second call replaces the
// first handler.
void CCodeEdit::SetMarginClick(std::function<void(int line)> onClick) {
    if (Margin* m = MarginOf(this))
        m->onClick = std::move(onClick);
}

bool CCodeEdit::Find(const std::string& what, bool matchCase, bool wholeWord, bool backwards) {
    QPlainTextEdit* e = Editor(this);
    if (!e || what.empty())
        return false;
    const QString text = QString::fromStdString(what);
    const auto flags = FindFlags(matchCase, wholeWord, backwards);
    // Qt searches on from the end of the selection, or backwards from its start, so repeated calls
    // step from match to match instead of returning the selected one again.
    QTextCursor found = e->document()->find(text, e->textCursor(), flags);
    if (found.isNull()) { // wrap around
        // The second search covers the whole document, so a sole match that is already selected is
        // found again and the result is still true.
        QTextCursor from(e->document());
        if (backwards)
            from.movePosition(QTextCursor::End);
        found = e->document()->find(text, from, flags);
    }
    if (found.isNull())
        return false;
    e->setTextCursor(found);
    e->ensureCursorVisible();
    return true;
}

// Without all, this works in two beats. If the text is not selected yet, the call only selects the
// next match and returns 0; the following call replaces it, selects the one after and returns 1. A
// result of 0 therefore does not mean that the text is absent.
int CCodeEdit::Replace(const std::string& what, const std::string& with, bool matchCase,
                       bool wholeWord, bool all) {
    QPlainTextEdit* e = Editor(this);
    if (!e || what.empty())
        return 0;
    const QString text = QString::fromStdString(what), replacement = QString::fromStdString(with);
    const auto flags = FindFlags(matchCase, wholeWord, false);
    if (!all) {
        QTextCursor c = e->textCursor();
        int count = 0;
        if (SelectionIs(c, text, matchCase)) {
            c.insertText(replacement);
            e->setTextCursor(c);
            count = 1;
        }
        Find(what, matchCase, wholeWord);
        return count;
    }
    int count = 0;
    // An edit block belongs to the document, not to the cursor that opened it, so the changes made
    // through the other cursor fall into the same undo step.
    QTextCursor edit(e->document());
    edit.beginEditBlock();
    QTextCursor at(e->document());
    // One pass from the start, without wrapping. Replacing "a" by "aa" would match its own output
    // for ever if the search wrapped or resumed before the inserted text.
    for (;;) {
        at = e->document()->find(text, at, flags);
        if (at.isNull())
            break;
        at.insertText(replacement); // the search goes on after the replacement
        ++count;
    }
    edit.endEditBlock();
    return count;
}

void CCodeEdit::Redo() {
    if (QPlainTextEdit* e = Editor(this))
        e->redo();
}

bool CCodeEdit::CanRedo() const {
    QPlainTextEdit* e = Editor(this);
    return e && e->document()->isRedoAvailable();
}

void CCodeEdit::IndentLines(bool outdent, int width, bool spaces) {
    QPlainTextEdit* e = Editor(this);
    if (!e)
        return;
    QTextCursor c = e->textCursor();
    QTextBlock first = e->document()->findBlock(c.selectionStart());
    QTextBlock last = e->document()->findBlock(c.selectionEnd());
    // A selection that ends at the start of a line leaves that line alone.
    if (c.hasSelection() && last.position() == c.selectionEnd() && last != first)
        last = last.previous();
    const QString unit =
        spaces ? QString(std::max(width, 1), QLatin1Char(' ')) : QStringLiteral("\t");
    QTextCursor edit(e->document());
    edit.beginEditBlock();
    // Edits inside a line leave the block handles valid, so first and last name the same lines
    // while their positions shift.
    for (QTextBlock b = first; b.isValid(); b = b.next()) {
        QTextCursor at(b);
        if (!outdent) {
            at.insertText(unit);
        } else {
            const QString line = b.text();
            // Removes one tab or up to width spaces, not both. With width 4, a line that starts
            // with two spaces loses those two, and a line without indentation stays as it is.
            int cut = 0;
            if (line.startsWith(QLatin1Char('\t')))
                cut = 1;
            else
                while (cut < std::max(width, 1) && cut < line.size() &&
                       line[cut] == QLatin1Char(' '))
                    ++cut;
            at.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor, cut);
            at.removeSelectedText();
        }
        if (b == last)
            break;
    }
    edit.endEditBlock();
    // The lines stay selected, so that a second Indent moves them again.
    QTextCursor sel(first);
    // The position is read after the edits. Leaving out the separator ends the selection on the
    // last line itself, not at the start of the next.
    sel.setPosition(last.position() + last.length() - 1, QTextCursor::KeepAnchor);
    e->setTextCursor(sel);
}

// Looks to the left only: with the caret after "pri" in "print" the result is "pri".
std::string CCodeEdit::WordBeforeCaret() const {
    QPlainTextEdit* e = Editor(this);
    if (!e)
        return {};
    const QTextCursor c = e->textCursor();
    const QString line = c.block().text();
    int end = c.positionInBlock(), start = end;
    while (start > 0 && IsWordChar(line[start - 1]))
        --start;
    return line.mid(start, end - start).toStdString();
}

void CCodeEdit::ReplaceWordBeforeCaret(const std::string& word) {
    QPlainTextEdit* e = Editor(this);
    if (!e)
        return;
    QTextCursor c = e->textCursor();
    // The word comes back as UTF-8 and is converted before it is measured; its byte count would be
    // too large for a word with é in it.
    const int length = static_cast<int>(QString::fromStdString(WordBeforeCaret()).size());
    c.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, length);
    c.insertText(QString::fromStdString(word));
    e->setTextCursor(c);
}

std::string CCodeEdit::WordAtCaret() const {
    QPlainTextEdit* e = Editor(this);
    if (!e)
        return {};
    const QTextCursor c = e->textCursor();
    if (c.hasSelection())
        return c.selectedText().toStdString();
    const QString line = c.block().text();
    int start = c.positionInBlock(), end = start;
    // An expression with members: a.b.c up to the caret's word.
    auto part = [&](QChar ch) { return IsWordChar(ch) || ch == QLatin1Char('.'); };
    // A dot is accepted to the left but not to the right: with the caret on b in a.b.c the result
    // is a.b.
    while (start > 0 && part(line[start - 1]))
        --start;
    while (end < line.size() && IsWordChar(line[end]))
        ++end;
    return line.mid(start, end - start).toStdString();
}

CPoint CCodeEdit::CaretScreenPos() const {
    QPlainTextEdit* e = Editor(this);
    if (!e)
        return {};
    // cursorRect is relative to the viewport, so the viewport has to do the mapping, not the edit.
    const QPoint at = e->viewport()->mapToGlobal(e->cursorRect().bottomLeft());
    return CPoint{at.x(), at.y()};
}

std::string CCodeEdit::LineText(int line) const {
    QPlainTextEdit* e = Editor(this);
    if (!e)
        return {};
    const QTextBlock block = e->document()->findBlockByNumber(line - 1);
    return block.isValid() ? block.text().toStdString() : std::string();
}

} // namespace platform::ui
