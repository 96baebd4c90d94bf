#include "platform/ui/Internals.h"
#include "platform/ui/Resource.h"

#include <QGuiApplication>
#include <QWidget>

#include <map>
#include <mutex>
#include <vector>

namespace platform::ui {

namespace {

QImage Decode(UINT id) {
    std::vector<uint8_t> bytes = GetImageResourceBytes(id);
    QImage image;
    if (!bytes.empty())
        image.loadFromData(bytes.data(), static_cast<int>(bytes.size()));
    return image;
}

} // namespace

namespace detail {

QPixmap LoadIconPixmap(UINT id) {
    QImage image = Decode(id);
    return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
}

QImage LoadBitmapImage(UINT id) {
    return Decode(id);
}

void Raise(QWidget* w) {
    static const bool canRaise = QGuiApplication::platformName() != QLatin1String("offscreen");
    if (canRaise)
        w->raise();
}

} // namespace detail

} // namespace platform::ui
