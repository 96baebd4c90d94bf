#include "platform/ui/Internals.h"
#include "platform/ui/Resource.h"

#include <QGuiApplication>
#include <QWidget>

namespace platform::ui {

namespace detail {

QPixmap LoadIconPixmap(UINT id) {
    QImage image = platform::gdi::GetImageResource(id);
    return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
}

QImage LoadBitmapImage(UINT id) {
    return platform::gdi::GetImageResource(id);
}

void Raise(QWidget* w) {
    static const bool canRaise = QGuiApplication::platformName() != QLatin1String("offscreen");
    if (canRaise)
        w->raise();
}

} // namespace detail

} // namespace platform::ui
