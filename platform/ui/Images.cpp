#include "platform/ui/Internals.h"
#include "platform/ui/Resource.h"

#include <QGuiApplication>
#include <QWidget>

#include <map>
#include <mutex>
#include <vector>

namespace platform::ui {

namespace {

std::mutex g_imageMutex;
std::map<UINT, std::vector<uint8_t>>& Images() {
    static std::map<UINT, std::vector<uint8_t>> images;
    return images;
}

QImage Decode(UINT id) {
    std::vector<uint8_t> bytes;
    {
        std::lock_guard lock(g_imageMutex);
        auto it = Images().find(id);
        if (it == Images().end()) return {};
        bytes = it->second;
    }
    QImage image;
    image.loadFromData(bytes.data(), static_cast<int>(bytes.size()));
    return image;
}

} // namespace

void RegisterImageResource(UINT id, const uint8_t* data, size_t size) {
    std::lock_guard lock(g_imageMutex);
    Images()[id] = std::vector<uint8_t>(data, data + size);
}

BOOL HasImageResource(UINT id) {
    std::lock_guard lock(g_imageMutex);
    return Images().count(id) != 0;
}

std::vector<uint8_t> GetImageResourceBytes(UINT id) {
    std::lock_guard lock(g_imageMutex);
    auto it = Images().find(id);
    return it == Images().end() ? std::vector<uint8_t>() : it->second;
}

BOOL GetBitmapSize(UINT id, int& width, int& height) {
    QImage image = Decode(id);
    if (image.isNull()) return FALSE;
    width = image.width();
    height = image.height();
    return TRUE;
}

namespace detail {

QPixmap LoadIconPixmap(UINT id) {
    QImage image = Decode(id);
    return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
}

QImage LoadBitmapImage(UINT id) { return Decode(id); }

void Raise(QWidget* w) {
    static const bool canRaise = QGuiApplication::platformName() != QLatin1String("offscreen");
    if (canRaise) w->raise();
}

} // namespace detail

} // namespace platform::ui
