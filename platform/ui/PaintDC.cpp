#include "platform/ui/PaintDC.h"

#include "platform/fs/FileSystem.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Internals.h"

#include <QBuffer>
#include <QFontMetrics>
#include <QPainter>
#include <QWidget>

#include <cmath>

namespace platform::ui {

using detail::Q;

struct CPaintDC::Impl {
    explicit Impl(QWidget* w) : owned(std::make_unique<QPainter>(w)), painter(*owned) {}
    explicit Impl(QPainter* p) : painter(*p) {}
    std::unique_ptr<QPainter> owned;
    QPainter& painter;
    QColor text{Qt::black};
    int bkMode = OPAQUE;
    QFont font;
    double escapement = 0; // degrees, counter-clockwise
};

CPaintDC::CPaintDC(CWnd* wnd) : impl_(std::make_unique<Impl>(wnd->GetQWidget())) {
    impl_->font = wnd->GetQWidget()->font();
    impl_->painter.setFont(impl_->font);
}

CPaintDC::CPaintDC(detail::PainterAccess, QPainter* painter, const QFont& font) : impl_(std::make_unique<Impl>(painter)) {
    impl_->font = font;
    painter->save();
    painter->setFont(font);
}

CPaintDC::~CPaintDC() {
    if (!impl_->owned) impl_->painter.restore();
}

namespace detail {
std::unique_ptr<CPaintDC> MakePaintDC(QPainter* painter, const QFont& font) {
    return std::make_unique<CPaintDC>(PainterAccess{}, painter, font);
}
} // namespace detail

BOOL CPaintDC::DrawImage(const std::vector<uint8_t>& bytes, int x, int y) {
    QImage image;
    if (!image.loadFromData(bytes.data(), static_cast<int>(bytes.size()))) return FALSE;
    impl_->painter.drawImage(QPoint(x, y), image);
    return TRUE;
}

BOOL CPaintDC::DrawBitmapResource(UINT id, int x, int y) {
    QImage image = detail::LoadBitmapImage(id);
    if (image.isNull()) return FALSE;
    impl_->painter.drawImage(QPoint(x, y), image);
    return TRUE;
}

void CPaintDC::FillSolidRect(const CRect& r, COLORREF c) {
    impl_->painter.fillRect(QRect(r.left, r.top, r.Width(), r.Height()), QColor(GetRValue(c), GetGValue(c), GetBValue(c)));
}

COLORREF CPaintDC::SetTextColor(COLORREF c) {
    QColor old = impl_->text;
    impl_->text = QColor(GetRValue(c), GetGValue(c), GetBValue(c));
    return RGB(old.red(), old.green(), old.blue());
}

int CPaintDC::SetBkMode(int mode) {
    int old = impl_->bkMode;
    impl_->bkMode = mode;
    return old;
}

QFont FontOfLog(const LOGFONT& f);

void CPaintDC::SelectFont(const LOGFONT& f) {
    QFont font = FontOfLog(f);
    font.setUnderline(f.lfUnderline != 0);
    impl_->font = font;
    impl_->escapement = f.lfEscapement / 10.0;
    impl_->painter.setFont(font);
}

CSize CPaintDC::GetTextExtent(const std::string& text) const {
    QFontMetrics m(impl_->font);
    return CSize{m.horizontalAdvance(Q(text)), m.height()};
}

void CPaintDC::TextOut(int x, int y, const std::string& text) {
    QPainter& p = impl_->painter;
    QFontMetrics m(impl_->font);
    p.save();
    p.translate(x, y);
    // Text starts at its cell's top left, and a positive escapement turns it
    // counter-clockwise (the screen's y axis points down).
    p.rotate(-impl_->escapement);
    QRect cell(0, 0, m.horizontalAdvance(Q(text)), m.height());
    if (impl_->bkMode == OPAQUE) p.fillRect(cell, Qt::white);
    p.setPen(impl_->text);
    p.drawText(QPoint(0, m.ascent()), Q(text));
    p.restore();
}

namespace {

QFont FontOf(const LOGFONT& f) {
    QFont font(Q(MapFontFace(f.lfFaceName.empty() ? std::string("Arial") : f.lfFaceName)));
    if (f.lfHeight < 0) font.setPixelSize(-f.lfHeight);
    else if (f.lfHeight > 0) font.setPixelSize(std::max(1, f.lfHeight * 8 / 10));
    font.setBold(f.lfWeight >= FW_BOLD);
    font.setItalic(f.lfItalic != 0);
    return font;
}

QString Ellipsize(const QFontMetrics& m, const QString& text, int width, bool path) {
    if (m.horizontalAdvance(text) <= width) return text;
    if (!path) return m.elidedText(text, Qt::ElideRight, width);
    // The file name stays; the folders before it give way from their end.
    int slash = static_cast<int>(std::max(text.lastIndexOf('\\'), text.lastIndexOf('/')));
    if (slash <= 0) return m.elidedText(text, Qt::ElideRight, width);
    QString tail = text.mid(slash);
    QString head = text.left(slash);
    while (!head.isEmpty() && m.horizontalAdvance(head + "..." + tail) > width) head.chop(1);
    if (head.isEmpty()) return m.elidedText("..." + tail, Qt::ElideRight, width);
    return head + "..." + tail;
}

} // namespace

QFont FontOfLog(const LOGFONT& f) { return FontOf(f); }

CSize MeasureText(const LOGFONT& font, const std::string& text) {
    QFontMetrics m(FontOf(font));
    return CSize{m.horizontalAdvance(Q(text)), m.height()};
}

std::string EllipsizeText(const CWnd* wnd, const std::string& text, int width, bool pathEllipsis) {
    QFont f = wnd && wnd->GetQWidget() ? wnd->GetQWidget()->font() : QFont();
    return detail::S(Ellipsize(QFontMetrics(f), Q(text), width, pathEllipsis));
}

int CPaintDC::DrawText(const std::string& text, const CRect& r, UINT format) {
    QPainter& p = impl_->painter;
    QFontMetrics m(impl_->font);
    QString t = Q(text);
    if (format & (DT_PATH_ELLIPSIS | DT_END_ELLIPSIS)) t = Ellipsize(m, t, r.Width(), (format & DT_PATH_ELLIPSIS) != 0);
    int flags = (format & DT_CENTER) ? Qt::AlignHCenter : (format & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
    flags |= (format & DT_VCENTER) ? Qt::AlignVCenter : Qt::AlignTop;
    if (!(format & DT_SINGLELINE)) flags |= Qt::TextWordWrap;
    p.setPen(impl_->text);
    QRect box(r.left, r.top, r.Width(), r.Height());
    p.drawText(box, flags, t);
    return m.height();
}

int GetDialogBaseHeight() { return 13; }

int PointsToHeight(int points) { return -static_cast<int>(std::lround(points * 96.0 / 72.0)); }

BOOL RenderWindowToPng(CWnd* wnd, const std::string& path) {
    if (!wnd || !wnd->GetQWidget()) return FALSE;
    QPixmap shot = wnd->GetQWidget()->grab();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!shot.save(&buffer, "PNG")) return FALSE;
    return platform::fs::WriteFile(path, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

} // namespace platform::ui
