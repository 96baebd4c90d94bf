#include "platform/ui/Internals.h"
#include "platform/ui/Resource.h"

#include <QGuiApplication>
#include <QWidget>

#include <map>
#include <mutex>
#include <vector>

namespace platform::ui {

namespace {

// Each main window decodes its toolbar strips again: the decoded image is kept with the
// bytes it came from (a later registration of the id replaces them) and handed out as a
// shared copy, which detaches when a caller changes it.
QImage Decode(UINT id) {
    std::vector<uint8_t> bytes = GetImageResourceBytes(id);
    static std::mutex mutex;
    static std::map<UINT, std::pair<std::vector<uint8_t>, QImage>> decoded;
    std::lock_guard lock(mutex);
    auto& [from, image] = decoded[id];
    if (from != bytes || (image.isNull() && !bytes.empty())) {
        image = QImage();
        if (!bytes.empty())
            image.loadFromData(bytes.data(), static_cast<int>(bytes.size()));
        from = std::move(bytes);
    }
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
