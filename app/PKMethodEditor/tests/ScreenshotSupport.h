#pragma once
// The method editor's windows as a person sees them: a picture of a window, kept as a
// PNG when KORVANE_SCREENSHOT_DIR is set (the run under xvfb-run sets it), and a check
// that the shown controls of a page lie inside it without overlapping.

#include "EditorTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QWidget>

#include <cstdlib>
#include <utility>
#include <vector>

namespace editortest {

inline void Keep(ui::CWnd& window, const std::string& name) {
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    QWidget* w = window.GetQWidget();
    ASSERT_TRUE(w->isVisible()) << name;
    const QImage image = w->grab().toImage();
    ASSERT_FALSE(image.isNull()) << name;
    if (const char* dir = std::getenv("KORVANE_SCREENSHOT_DIR"); dir && *dir) {
        QDir().mkpath(QString::fromUtf8(dir));
        EXPECT_TRUE(
            image.save(QString::fromUtf8(dir) + "/" + QString::fromStdString(name) + ".png"))
            << name;
    }
}

// The shown controls lie inside the page and do not overlap one another (a group box
// holds its controls, so group boxes are left out).
inline void ExpectTidy(ui::CWnd& page, const std::string& name) {
    ui::CRect client;
    page.GetClientRect(&client);
    std::vector<std::pair<int, QRect>> shown;
    for (ui::CWnd* c : page.GetChildren()) {
        if (!c->IsWindowVisible() || (c->GetStyle() & 0xF) == 7)
            continue;
        const QRect r = c->GetQWidget()->geometry();
        EXPECT_TRUE(QRect(0, 0, client.Width(), client.Height()).contains(r))
            << name << " " << c->GetDlgCtrlID();
        shown.emplace_back(c->GetDlgCtrlID(), r);
    }
    for (size_t i = 0; i < shown.size(); ++i)
        for (size_t j = i + 1; j < shown.size(); ++j)
            EXPECT_FALSE(shown[i].second.intersects(shown[j].second))
                << name << ": " << shown[i].first << " and " << shown[j].first;
}

class Screenshots : public EditorTest {};

} // namespace editortest
