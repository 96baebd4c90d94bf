/*
 * Offers the window system's clipboard calls on top of the toolkit's clipboard. Formats are
 * numbers here and type names there: RegisterClipboardFormat hands out the numbers and MimeOf
 * translates them for every transfer. Emptying and setting data need OpenClipboard first, while
 * reading and asking for a format do not.
 */
#include "platform/ui/Clipboard.h"

#include "platform/ui/Application.h"
#include "platform/ui/Internals.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include <map>
#include <mutex>

namespace platform::ui {

using detail::Q;
using detail::S;

namespace {

// Guards the two maps and the counter below, which change together.
std::mutex g_formatMutex;
std::map<std::string, UINT> g_formatByName; // lower-case name
std::map<UINT, std::string> g_nameByFormat; // as first registered
UINT g_nextFormat = 0xC000;

// Marks the clipboard as open within this process only; other programs are not locked out.
bool g_open = false;
HWND g_opener = nullptr;

std::string Lower(std::string s) {
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes above 127 can have as plain char.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The toolkit's type for a format; empty for formats that cannot travel.
QString MimeOf(UINT format) {
    switch (format) {
    case CF_TEXT:
    case CF_UNICODETEXT:
        return QStringLiteral("text/plain");
    case CF_ENHMETAFILE:
        return QStringLiteral("image/x-emf");
    case CF_HDROP:
        return QStringLiteral("text/uri-list");
    default:
        break;
    }
    std::string name = GetClipboardFormatName(format);
    if (name.empty())
        return {};
    // Built from the name, not the number, because numbers follow the order of registration and
    // can differ between programs. "My Data" becomes application/x-korvane-format-my%20data in
    // each of them.
    return QStringLiteral("application/x-korvane-format-") +
           QString::fromLatin1(QUrl::toPercentEncoding(Q(Lower(name))));
}

QClipboard* Board() {
    InitUi();
    return QGuiApplication::clipboard();
}

} // namespace

// Names that differ only in case share one number, and the first spelling is the one
// GetClipboardFormatName returns. Numbers run from 0xC000 to 0xFFFF, so after 16384 names the
// result is 0, as it is for an empty name.
UINT RegisterClipboardFormat(const char* name) {
    if (!name || !*name)
        return 0;
    std::lock_guard lock(g_formatMutex);
    std::string key = Lower(name);
    auto it = g_formatByName.find(key);
    if (it != g_formatByName.end())
        return it->second;
    if (g_nextFormat > 0xFFFF)
        return 0;
    UINT f = g_nextFormat++;
    g_formatByName[key] = f;
    g_nameByFormat[f] = name;
    return f;
}

std::string GetClipboardFormatName(UINT format) {
    std::lock_guard lock(g_formatMutex);
    auto it = g_nameByFormat.find(format);
    return it == g_nameByFormat.end() ? std::string() : it->second;
}

// A second open fails until CloseClipboard, even for the same owner.
BOOL OpenClipboard(CWnd* owner) {
    if (g_open)
        return FALSE;
    g_open = true;
    g_opener = owner ? owner->m_hWnd : nullptr;
    return TRUE;
}

BOOL CloseClipboard() {
    if (!g_open)
        return FALSE;
    g_open = false;
    g_opener = nullptr;
    return TRUE;
}

BOOL EmptyClipboard() {
    if (!g_open)
        return FALSE;
    Board()->setMimeData(new QMimeData);
    return TRUE;
}

BOOL SetClipboardData(UINT format, const std::vector<uint8_t>& data) {
    if (!g_open)
        return FALSE;
    QString mime = MimeOf(format);
    if (mime.isEmpty())
        return FALSE;
    // Keeps what is there and adds this format (the toolkit takes a whole new set).
    auto* next = new QMimeData;
    // The copying must come before setMimeData below, which replaces the set that current points
    // to.
    if (const QMimeData* current = Board()->mimeData())
        for (const QString& f : current->formats())
            next->setData(f, current->data(f));
    QByteArray bytes(reinterpret_cast<const char*>(data.data()),
                     static_cast<qsizetype>(data.size()));
    if (format == CF_TEXT || format == CF_UNICODETEXT) {
        // The text ends at its terminating zero, as the window system's text does.
        qsizetype zero = bytes.indexOf('\0');
        if (zero >= 0)
            bytes.truncate(zero);
        // Both text formats are taken as UTF-8 bytes. "ab", a zero and "cd" store just "ab".
        next->setText(QString::fromUtf8(bytes));
    } else {
        next->setData(mime, bytes);
    }
    Board()->setMimeData(next);
    return TRUE;
}

BOOL SetClipboardText(const std::string& text) {
    return SetClipboardData(CF_TEXT, std::vector<uint8_t>(text.begin(), text.end()));
}

// Text comes back as UTF-8 without a terminating zero. On FALSE the caller's vector is unchanged.
BOOL GetClipboardData(UINT format, std::vector<uint8_t>& data) {
    QString mime = MimeOf(format);
    const QMimeData* m = Board()->mimeData();
    if (mime.isEmpty() || !m)
        return FALSE;
    QByteArray bytes;
    if (format == CF_TEXT || format == CF_UNICODETEXT) {
        if (!m->hasText())
            return FALSE;
        bytes = m->text().toUtf8();
    } else {
        if (!m->hasFormat(mime))
            return FALSE;
        bytes = m->data(mime);
    }
    data.assign(bytes.begin(), bytes.end());
    return TRUE;
}

BOOL GetClipboardText(std::string& text) {
    std::vector<uint8_t> d;
    if (!GetClipboardData(CF_TEXT, d))
        return FALSE;
    text.assign(d.begin(), d.end());
    return TRUE;
}

BOOL IsClipboardFormatAvailable(UINT format) {
    QString mime = MimeOf(format);
    const QMimeData* m = Board()->mimeData();
    if (mime.isEmpty() || !m)
        return FALSE;
    // Empty text counts as not available here, although GetClipboardData can still succeed with no
    // bytes.
    if (format == CF_TEXT || format == CF_UNICODETEXT)
        return m->hasText() && !m->text().isEmpty();
    return m->hasFormat(mime);
}

} // namespace platform::ui
