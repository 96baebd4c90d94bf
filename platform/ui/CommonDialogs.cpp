/*
 * Shows the file, color, font and text input dialogs through Qt behind an interface in the Win32
 * style. Each one first puts its question to Headless::AnswerDialog; when that returns true, the
 * result and value it filled in are used and no Qt dialog opens. In the DoModal methods both ways
 * then run through the same final steps, so checks and conversions apply to either. Color and font
 * are changed only on IDOK, whereas the file dialog drops its earlier paths at the start.
 */
#include "platform/ui/CommonDialogs.h"

#include "platform/fs/FileSystem.h"
#include "platform/ui/Application.h"
#include "platform/ui/Internals.h"
#include "platform/ui/MessageBox.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QMetaObject>

#include <sstream>

namespace platform::ui {

using detail::Q;
using detail::S;

namespace {

// A parent without a live window is passed over for the main window. The top-level window around
// the chosen one becomes the owner; null means a dialog without an owner.
QWidget* OwnerWidget(CWnd* parent) {
    CWnd* owner = parent && IsWindow(parent->m_hWnd) ? parent : AfxGetMainWnd();
    return owner && owner->GetQWidget() ? owner->GetQWidget()->window() : nullptr;
}

std::string BaseName(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

// Null strings are stored as empty ones, because a std::string must not be built from a null
// pointer. The flags are read when DoModal starts, not here.
CFileDialog::CFileDialog(BOOL bOpenFileDialog, const char* defExt, const char* fileName,
                         DWORD flags, const char* filter, CWnd* parent)
    : open_(bOpenFileDialog != 0), defExt_(defExt ? defExt : ""),
      fileName_(fileName ? fileName : ""), filter_(filter ? filter : ""), parent_(parent) {
    m_ofn.Flags = flags;
}

// Turns "Text (*.txt)|*.txt;*.log|All (*.*)|*.*||" into "Text (*.txt *.log);;All (*)". The
// brackets in the description are cut off and written again from the pattern part.
std::string CFileDialog::ToolkitFilter(const std::string& filter) {
    // Pairs of "description|pattern" separated by "|"; patterns "*.*" mean all files.
    std::vector<std::string> parts;
    std::string cur;
    for (char c : filter) {
        if (c == '|') {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty())
        parts.push_back(cur);
    std::string out;
    // A last part without a partner is left out, which covers the empty one that a closing "||"
    // produces.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].empty())
            break;
        std::string patterns = parts[i + 1];
        for (char& c : patterns)
            if (c == ';')
                c = ' ';
        size_t p;
        // Each replacement shortens the string by two characters, so the loop ends even for
        // "*.*.*", which becomes "*.*" and then "*".
        while ((p = patterns.find("*.*")) != std::string::npos)
            patterns.replace(p, 3, "*");
        std::string desc = parts[i];
        // The description usually repeats the patterns in brackets; the toolkit reads
        // the patterns from the last brackets, so they are given there.
        size_t open = desc.rfind('(');
        if (open != std::string::npos)
            desc = desc.substr(0, open);
        while (!desc.empty() && desc.back() == ' ')
            desc.pop_back();
        if (!out.empty())
            out += ";;";
        out += desc + " (" + patterns + ")";
    }
    return out;
}

intptr_t CFileDialog::DoModal() {
    // Cleared first, so that after a cancel the getters return empty strings and not the previous
    // choice.
    paths_.clear();
    const DWORD flags = m_ofn.Flags;
    std::string title = m_ofn.lpstrTitle.empty() ? (open_ ? "Open" : "Save As") : m_ofn.lpstrTitle;
    std::string initial = fileName_;
    // The initial folder is put before a bare name only; a name with a path of its own wins, and
    // without a name the folder alone is the start.
    if (!m_ofn.lpstrInitialDir.empty() && !initial.empty() &&
        initial.find_first_of("/\\") == std::string::npos)
        initial = m_ofn.lpstrInitialDir + "/" + initial;
    else if (initial.empty())
        initial = m_ofn.lpstrInitialDir;
    // When the conversion gives no result, the path is used as it stands.
    if (auto native = platform::fs::ToNative(initial); native && !initial.empty())
        initial = *native;

    // Each round asks again until the choice passes the checks or the user cancels. The list of
    // chosen names is new in each round, so nothing is left over from a rejected one.
    for (;;) {
        int result = IDCANCEL;
        std::vector<std::string> chosen;
        std::string value;
        if (Headless::AnswerDialog(open_ ? "open" : "save", title, initial, result, value)) {
            if (result != IDOK)
                return IDCANCEL;
            // A headless answer holds one path per line; empty lines are skipped, and an answer
            // without a path counts as a cancel.
            std::stringstream in(value);
            std::string line;
            while (std::getline(in, line, '\n'))
                if (!line.empty())
                    chosen.push_back(line);
            if (chosen.empty())
                return IDCANCEL;
        } else {
            QString qfilter = Q(ToolkitFilter(filter_));
            QString selected;
            QFileDialog::Options options;
            // Our own prompts below keep the same texts in every mode.
            options |= QFileDialog::DontConfirmOverwrite;
            if (open_ && (flags & OFN_ALLOWMULTISELECT)) {
                for (const QString& f : QFileDialog::getOpenFileNames(
                         OwnerWidget(parent_), Q(title), Q(initial), qfilter, &selected, options))
                    chosen.push_back(S(f));
            } else if (open_) {
                QString f = QFileDialog::getOpenFileName(OwnerWidget(parent_), Q(title), Q(initial),
                                                         qfilter, &selected, options);
                if (!f.isEmpty())
                    chosen.push_back(S(f));
            } else {
                QString f = QFileDialog::getSaveFileName(OwnerWidget(parent_), Q(title), Q(initial),
                                                         qfilter, &selected, options);
                if (!f.isEmpty())
                    chosen.push_back(S(f));
            }
            if (chosen.empty())
                return IDCANCEL;
        }
        // The default extension goes on a name that has none.
        if (!defExt_.empty())
            for (std::string& p : chosen)
                if (BaseName(p).find('.') == std::string::npos)
                    p += "." + defExt_;
        // The checks see the names with the extension already added: "report" with "txt" is looked
        // up as "report.txt". One failing name rejects the whole choice, and the remaining names
        // are not examined.
        bool retry = false;
        for (const std::string& p : chosen) {
            bool exists = platform::fs::IsFile(p);
            if (open_ && (flags & OFN_FILEMUSTEXIST) && !exists) {
                MessageBox(parent_,
                           p + "\nFile not found.\nPlease verify the correct file name was given.",
                           title, MB_OK | MB_ICONEXCLAMATION);
                retry = true;
                break;
            }
            if (!open_ && (flags & OFN_OVERWRITEPROMPT) && exists) {
                if (MessageBox(parent_, p + " already exists.\nDo you want to replace it?", title,
                               MB_YESNO | MB_ICONEXCLAMATION) != IDYES) {
                    retry = true;
                    break;
                }
            }
            if ((flags & OFN_PATHMUSTEXIST)) {
                // A name without a slash is checked against the current directory. For "/a.txt"
                // the slash is at 0 and one character is kept, giving the root instead of an empty
                // string.
                size_t slash = p.find_last_of("/\\");
                std::string folder = slash == std::string::npos
                                         ? std::string(".")
                                         : p.substr(0, slash == 0 ? 1 : slash);
                if (!platform::fs::IsDirectory(folder)) {
                    MessageBox(
                        parent_,
                        p + "\nPath does not exist.\nPlease verify the correct path was given.",
                        title, MB_OK | MB_ICONEXCLAMATION);
                    retry = true;
                    break;
                }
            }
        }
        if (retry)
            continue;
        paths_ = chosen;
        return IDOK;
    }
}

// With several files chosen this is the first one, and the name, extension, title and folder
// getters all work from it.
std::string CFileDialog::GetPathName() const {
    return paths_.empty() ? std::string() : paths_.front();
}
std::string CFileDialog::GetFileName() const {
    return BaseName(GetPathName());
}

// Splits at the last dot: "a.tar.gz" gives "gz" here and "a.tar" in GetFileTitle. Without a dot
// the extension is empty and the title is the whole name.
std::string CFileDialog::GetFileExt() const {
    std::string name = GetFileName();
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string CFileDialog::GetFileTitle() const {
    std::string name = GetFileName();
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string CFileDialog::GetFolderPath() const {
    std::string p = GetPathName();
    size_t slash = p.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : p.substr(0, slash);
}

CColorDialog::CColorDialog(COLORREF initial, DWORD, CWnd* parent)
    : color_(initial), parent_(parent) {}

intptr_t CColorDialog::DoModal() {
    char start[8];
    // The text is "#" and six hex digits, which with the closing zero fills the 8 bytes exactly.
    std::snprintf(start, sizeof start, "#%02X%02X%02X", GetRValue(color_), GetGValue(color_),
                  GetBValue(color_));
    int result = IDCANCEL;
    std::string value;
    QColor chosen;
    if (Headless::AnswerDialog("color", "Color", start, result, value)) {
        if (result != IDOK)
            return IDCANCEL;
        chosen = QColor(Q(value));
    } else {
        chosen = QColorDialog::getColor(
            QColor(GetRValue(color_), GetGValue(color_), GetBValue(color_)), OwnerWidget(parent_));
    }
    // A cancelled Qt dialog and a headless value that names no color both give an invalid QColor,
    // so both end as a cancel with the old color kept.
    if (!chosen.isValid())
        return IDCANCEL;
    color_ = RGB(chosen.red(), chosen.green(), chosen.blue());
    return IDOK;
}

CFontDialog::CFontDialog(const LOGFONT* initial, DWORD, CWnd* parent) : parent_(parent) {
    if (initial)
        font_ = *initial;
    if (font_.lfFaceName.empty())
        font_.lfFaceName = "Arial";
    // The sign of the height is ignored. A height of -13 gives 13 * 720 / 96 = 97, that is 9.7
    // points; a height of 0 leaves the preset size.
    if (font_.lfHeight != 0)
        sizeTenths_ = std::abs(font_.lfHeight) * 720 / 96; // pixels at 96 dpi to tenths of points
}

intptr_t CFontDialog::DoModal() {
    std::string start = font_.lfFaceName + "," + std::to_string(sizeTenths_ / 10);
    int result = IDCANCEL;
    std::string value;
    std::string face;
    int points10 = sizeTenths_;
    bool bold = false, italic = false;
    if (Headless::AnswerDialog("font", "Font", start, result, value)) {
        if (result != IDOK)
            return IDCANCEL;
        std::stringstream in(value);
        std::string part;
        int index = 0;
        // The first two fields go by position, face and then size in points; "bold" and "italic"
        // may follow in either order. "Arial,10.5,bold" gives a size of 105 tenths. Without a
        // second field the present size stays.
        while (std::getline(in, part, ',')) {
            if (index == 0)
                face = part;
            else if (index == 1)
                points10 = static_cast<int>(std::atof(part.c_str()) * 10 + 0.5);
            else if (part == "bold")
                bold = true;
            else if (part == "italic")
                italic = true;
            ++index;
        }
        if (face.empty() || points10 <= 0)
            return IDCANCEL;
    } else {
        bool ok = false;
        QFont initial(Q(font_.lfFaceName), std::max(sizeTenths_ / 10, 1));
        initial.setBold(font_.lfWeight >= 700);
        initial.setItalic(font_.lfItalic != 0);
        QFont f = QFontDialog::getFont(&ok, initial, OwnerWidget(parent_));
        if (!ok)
            return IDCANCEL;
        face = S(f.family());
        points10 = static_cast<int>(f.pointSizeF() * 10 + 0.5);
        bold = f.bold();
        italic = f.italic();
    }
    // Reached only after a confirmed choice, so a cancel leaves the font as it was.
    font_.lfFaceName = face;
    sizeTenths_ = points10;
    // Adding 360, half of 720, rounds to the nearest pixel: 97 tenths give 9672 / 720 = 13, the
    // height they came from. The minus sign marks a character height in LOGFONT.
    font_.lfHeight = -((points10 * 96 + 360) / 720);
    font_.lfWeight = bold ? 700 : 400;
    font_.lfItalic = italic ? 1 : 0;
    return IDOK;
}

// An empty optional means cancelled, while an empty string is a confirmed empty input, so callers
// have to tell the two apart.
std::optional<std::string> InputBox(CWnd* owner, const std::string& prompt,
                                    const std::string& title, const std::string& defaultText) {
    int result = IDCANCEL;
    std::string value;
    if (Headless::AnswerDialog("input", title, defaultText, result, value)) {
        if (result != IDOK)
            return std::nullopt;
        return value;
    }
    InitUi();
    auto ask = [&]() -> std::optional<std::string> {
        bool ok = false;
        const QString text = QInputDialog::getText(OwnerWidget(owner), Q(title), Q(prompt),
                                                   QLineEdit::Normal, Q(defaultText), &ok);
        if (!ok)
            return std::nullopt;
        return S(text);
    };
    // The direct call is needed here, because a blocking queued call to an object of the same
    // thread would wait for itself.
    if (IsUiThread())
        return ask();
    std::optional<std::string> answer;
    // Runs in the dispatcher's thread while this one waits. The wait is what keeps the locals
    // captured by reference alive until the answer is stored.
    QMetaObject::invokeMethod(
        detail::Dispatcher(), [&] { answer = ask(); }, Qt::BlockingQueuedConnection);
    return answer;
}

} // namespace platform::ui
