#pragma once
// A pop-up of the running frame's menu bar as a person sees it, kept as a picture.

#include "app/Quantview/tests/CommandTestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QPainter>

namespace suite::commands {

// Shows a pop-up of the menu bar (and, when given, one of its sub-menus beside its item)
// over the frame, as a person sees it, and keeps the picture as `file` in
// KORVANE_SCREENSHOT_DIR. Checks that each pop-up lies below the bar and starts inside
// the frame.
inline void ScreenshotOfMenu(CMainFrame& frame, const QString& title, const QString& subMenu,
                             const QString& file) {
    frame.RecalcLayout();
    frame.UpdateWindow();
    QMenuBar* bar = frame.GetQWidget()->findChild<QMenuBar*>();
    ASSERT_TRUE(bar);
    QMenu* menu = nullptr;
    for (QAction* action : bar->actions())
        if (action->menu() && action->text() == title)
            menu = action->menu();
    ASSERT_TRUE(menu);
    const auto show = [](QMenu* m, QPoint at) {
        m->popup(at);
        QDeadlineTimer limit(10000);
        while (!m->isVisible() && !limit.hasExpired())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        return m->isVisible();
    };
    ASSERT_TRUE(show(menu, bar->mapToGlobal(QPoint(bar->actionGeometry(menu->menuAction()).left(),
                                                   bar->height()))));
    std::vector<QMenu*> shown{menu};
    if (!subMenu.isEmpty()) {
        QMenu* sub = nullptr;
        for (QAction* action : menu->actions())
            if (action->menu() && action->text() == subMenu)
                sub = action->menu();
        ASSERT_TRUE(sub);
        ASSERT_TRUE(
            show(sub, menu->mapToGlobal(menu->actionGeometry(sub->menuAction()).topRight())));
        shown.push_back(sub);
    }
    const QRect frameRect = frame.GetQWidget()->frameGeometry();
    for (QMenu* m : shown) {
        EXPECT_GE(m->geometry().top(), bar->mapToGlobal(QPoint(0, 0)).y());
        EXPECT_LT(m->geometry().left(), frameRect.right());
    }
    QImage image = frame.GetQWidget()->grab().toImage();
    {
        QPainter painter(&image);
        for (QMenu* m : shown)
            painter.drawPixmap(frame.GetQWidget()->mapFromGlobal(m->geometry().topLeft()),
                               m->grab());
    }
    for (auto it = shown.rbegin(); it != shown.rend(); ++it)
        (*it)->hide();
    if (const char* out = std::getenv("KORVANE_SCREENSHOT_DIR"); out && *out) {
        QDir().mkpath(QString::fromUtf8(out));
        EXPECT_TRUE(image.save(QString::fromUtf8(out) + "/" + file));
    }
}

} // namespace suite::commands
