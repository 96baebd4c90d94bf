/*
 * Builds drawing contexts over a painter and adds bitmap drawing, text measuring and shortening,
 * and window snapshots. Both constructors attach a painter to the CDC base and then select a font,
 * so text can be drawn at once. The image methods load a bitmap, work out its rectangle and end in
 * Blit. The free functions need no paint context: they measure with a screen context or the
 * toolkit's font metrics.
 */
#include "platform/ui/PaintDC.h"

#include "platform/gdi/PainterDC.h"

#include "platform/fs/FileSystem.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Internals.h"

#include <QApplication>
#include <QBuffer>
#include <QFontMetrics>
#include <QPainter>
#include <QPalette>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace platform::ui {

using detail::Q;

CPaintDC::CPaintDC(CWnd* wnd) {
    QWidget* w = wnd->GetQWidget();
    m_painter = std::make_unique<QPainter>(w);
    // Painting is in client coordinates: below a menu bar or caption strip.
    const QMargins nc = detail::NonClient(w);
    // With a menu bar 20 pixels high, client point (0, 0) lands on the widget's (0, 20), and a
    // widget 100 high leaves 80 to draw on. The size stops at 0 when the margins exceed the
    // widget.
    m_painter->translate(nc.left(), nc.top());
    gdi::AttachPainter(*this, m_painter.get(), std::max(w->width() - nc.left() - nc.right(), 0),
                       std::max(w->height() - nc.top() - nc.bottom(), 0));
    SelectFont(gdi::LogFontOf(w->font()));
}

// The painter is borrowed: m_painter stays empty, so the caller keeps ownership and must keep the
// painter alive as long as this context.
CPaintDC::CPaintDC(detail::PainterAccess, QPainter* painter, const QFont& font) {
    const QPaintDevice* device = painter->device();
    gdi::AttachPainter(*this, painter, device ? device->width() : 0, device ? device->height() : 0);
    SelectFont(gdi::LogFontOf(font));
}

// Members are destroyed before the base class, so leaving the detaching to the CDC's destructor
// would let m_painter go first.
CPaintDC::~CPaintDC() {
    // The devices go before the painter they draw on.
    DeleteDC();
}

namespace detail {
std::unique_ptr<CPaintDC> MakePaintDC(QPainter* painter, const QFont& font) {
    return std::make_unique<CPaintDC>(PainterAccess{}, painter, font);
}
} // namespace detail

// Copies pixel for pixel from the bitmap's top left without scaling, so callers pass a rectangle
// no larger than the bitmap.
BOOL CPaintDC::Blit(CBitmap& bitmap, const CRect& dest) {
    CDC memory;
    memory.CreateCompatibleDC(this);
    memory.SelectObject(&bitmap);
    return BitBlt(dest.left, dest.top, dest.Width(), dest.Height(), &memory, 0, 0, gdi::SRCCOPY);
}

BOOL CPaintDC::DrawImage(const std::vector<uint8_t>& bytes, int x, int y) {
    CBitmap bitmap;
    if (!bitmap.LoadImageBytes(bytes))
        return FALSE;
    CSize size = bitmap.GetSize();
    return Blit(bitmap, CRect{x, y, x + size.cx, y + size.cy});
}

BOOL CPaintDC::DrawBitmapResource(UINT id, int x, int y) {
    CBitmap bitmap;
    if (!bitmap.LoadBitmap(id))
        return FALSE;
    CSize size = bitmap.GetSize();
    return Blit(bitmap, CRect{x, y, x + size.cx, y + size.cy});
}

BOOL CPaintDC::DrawBitmapResource(UINT id, const CRect& dest,
                                  const std::vector<std::pair<COLORREF, COLORREF>>& recolour) {
    if (dest.IsRectEmpty())
        return FALSE;
    std::vector<gdi::COLORMAP> map;
    for (const auto& [from, to] : recolour)
        map.push_back({from, to});
    CBitmap bitmap;
    // Without pairs nothing is exchanged (not the classic button colours).
    BOOL loaded = map.empty()
                      ? bitmap.LoadBitmap(id)
                      : bitmap.LoadMappedBitmap(id, map.data(), static_cast<int>(map.size()));
    if (!loaded)
        return FALSE;
    CSize size = bitmap.GetSize();
    // Takes the smaller extent on each axis: a 16 by 15 bitmap in a 10 by 20 rectangle is drawn 10
    // by 15, cut at the right and not stretched.
    CRect r{dest.left, dest.top, dest.left + std::min(size.cx, dest.Width()),
            dest.top + std::min(size.cy, dest.Height())};
    return Blit(bitmap, r);
}

// Earlier fonts stay in m_fonts until the context goes, and each is held by pointer so that growth
// of the vector does not move a selected font. If creation fails, the previous selection stays.
void CPaintDC::SelectFont(const LOGFONT& f) {
    auto font = std::make_unique<CFont>();
    if (!font->CreateFontIndirect(&f))
        return;
    SelectObject(font.get());
    m_fonts.push_back(std::move(font));
}

CSize MeasureText(const LOGFONT& font, const std::string& text) {
    gdi::CScreenInfoDC dc;
    CFont f;
    f.CreateFontIndirect(&font);
    dc.SelectObject(&f);
    return dc.GetTextExtent(text);
}

namespace {

QString Ellipsize(const QFontMetrics& m, const QString& text, int width, bool path) {
    if (m.horizontalAdvance(text) <= width)
        return text;
    if (!path)
        return m.elidedText(text, Qt::ElideRight, width);
    // The file name stays; the folders before it give way from their end.
    int slash = static_cast<int>(std::max(text.lastIndexOf('\\'), text.lastIndexOf('/')));
    // No separator (-1), or one only at the start (0), leaves no folder part to shorten, so the
    // end of the text gives way instead.
    if (slash <= 0)
        return m.elidedText(text, Qt::ElideRight, width);
    QString tail = text.mid(slash);
    QString head = text.left(slash);
    // Drops one character at a time from the folders: "C:\one\two\a.txt" may become
    // "C:\one\t...\a.txt", the separator staying with the file name.
    while (!head.isEmpty() && m.horizontalAdvance(head + "..." + tail) > width)
        head.chop(1);
    // With the folders used up, even the dots and the file name may be too wide, so the name
    // itself is then cut at its end.
    if (head.isEmpty())
        return m.elidedText("..." + tail, Qt::ElideRight, width);
    return head + "..." + tail;
}

} // namespace

std::string EllipsizeText(const CWnd* wnd, const std::string& text, int width, bool pathEllipsis) {
    QFont f = wnd && wnd->GetQWidget() ? wnd->GetQWidget()->font() : QFont();
    return detail::S(Ellipsize(QFontMetrics(f), Q(text), width, pathEllipsis));
}

CSize MeasureWrappedText(const CWnd* wnd, const std::string& text, int width) {
    const QFont f = wnd && wnd->GetQWidget() ? wnd->GetQWidget()->font() : QFont();
    // The height of 1 << 20 is only ample room for the lines; the result is the extent the text
    // takes up. A width below 1 is raised to 1.
    const QRect r = QFontMetrics(f).boundingRect(QRect(0, 0, std::max(width, 1), 1 << 20),
                                                 Qt::TextWordWrap, Q(text));
    return CSize{r.width(), r.height()};
}

int GetDialogBaseHeight() {
    return 13;
}

int PointsToHeight(int points) {
    // At 96 pixels and 72 points to the inch, 9 points give -12, and 10 points give 13.33, rounded
    // to -13.
    return -static_cast<int>(std::lround(points * 96.0 / 72.0));
}

BOOL RenderWindowToPng(CWnd* wnd, const std::string& path) {
    if (!wnd || !wnd->GetQWidget())
        return FALSE;
    // The picture is encoded in memory first, so a failed encoding returns before the path is
    // written to.
    QPixmap shot = wnd->GetQWidget()->grab();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!shot.save(&buffer, "PNG"))
        return FALSE;
    return platform::fs::WriteFile(
        path, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

} // namespace platform::ui
