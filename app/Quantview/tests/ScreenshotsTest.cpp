// The small dialogs as a person sees them. With KORVANE_SCREENSHOT_DIR set (the run
// under xvfb-run does) each picture is kept there as a PNG.

#include "app/Quantview/dialogs/DlgAskForSave.h"
#include "app/Quantview/dialogs/DlgToolsColors.h"
#include "app/Quantview/dialogs/OptionsSheet.h"
#include "app/Quantview/dialogs/RangeDialogs.h"

#include "platform/ui/Application.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QSet>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace VEXA::PEAKORA;
namespace ui = platform::ui;

// Lets the window settle, grabs its picture and checks that something is drawn in it, then saves
// the picture if a folder is set. A failed ASSERT returns from this function only, so the calling
// test goes on to its next dialog.
void Keep(ui::CWnd& window, const char* name) {
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    QWidget* w = window.GetQWidget();
    ASSERT_TRUE(w->isVisible()) << name;
    const QImage image = w->grab().toImage();
    ASSERT_FALSE(image.isNull()) << name;
    // Every second pixel of every second row is looked at, about a quarter of the picture. A blank
    // dialog gives one or two colours, while text and controls give more than four.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 4) << name << " shows more than its background";
    // An unset variable and an empty one both skip the saving, but the checks above have run by
    // then.
    if (const char* dir = std::getenv("KORVANE_SCREENSHOT_DIR"); dir && *dir) {
        QDir().mkpath(QString::fromUtf8(dir));
        EXPECT_TRUE(image.save(QString::fromUtf8(dir) + "/" + name + ".png")) << name;
    }
}

// No two controls overlap on screen.
void ExpectNoOverlap(ui::CWnd& dialog, std::initializer_list<int> ids) {
    // A missing control returns from the function before anything is pushed, so rects and ids stay
    // in step and the same index serves both in the message below.
    std::vector<QRect> rects;
    for (int id : ids) {
        ui::CWnd* control = dialog.GetDlgItem(id);
        ASSERT_TRUE(control) << id;
        EXPECT_TRUE(control->GetQWidget()->isVisible()) << id;
        rects.push_back(control->GetQWidget()->geometry());
    }
    // Each pair is compared once. The rectangles are relative to each control's parent widget, so
    // the ids must name controls that share one parent.
    for (size_t i = 0; i < rects.size(); ++i)
        for (size_t j = i + 1; j < rects.size(); ++j)
            EXPECT_FALSE(rects[i].intersects(rects[j]))
                << *(ids.begin() + i) << " and " << *(ids.begin() + j);
}

TEST(Screenshots, SmallDialogs) {
    ui::InitUi();
    ui::CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "Peakora", ui::WS_OVERLAPPEDWINDOW,
                               ui::CRect{0, 0, 640, 480}, nullptr, 0));
    owner.ShowWindow(ui::SW_SHOW);

    // Each dialog is made with Create rather than run modally, so the test keeps control while the
    // dialog is up, and it is destroyed before the next one is made.
    CDlgAskForSave ask(&owner);
    ask.SetText(AskForSaveText("synthetic peptide spectrum"));
    ask.SetAllButtons(true);
    ASSERT_TRUE(ask.Create(CDlgAskForSave::IDD, &owner));
    ask.ShowWindow(ui::SW_SHOW);
    ExpectNoOverlap(ask, {CDlgAskForSave::IDC_TEXT, 6, 98, 7, 99, 2});
    auto* icon = qobject_cast<QLabel*>(ask.GetDlgItem(CDlgAskForSave::IDC_ICON)->GetQWidget());
    ASSERT_TRUE(icon);
    EXPECT_FALSE(icon->pixmap().isNull()) << "the question shows its icon";
    Keep(ask, "asksave");
    ask.DestroyWindow();

    CDlgSetRange range(&owner);
    range.m_strXLabel = "&Mass (m/z)";
    range.SetXRange(1.0 / 8.0, 2.0);
    range.SetYRange(0.0, 15000.0);
    ASSERT_TRUE(range.Create(CDlgSetRange::IDD, &owner));
    range.ShowWindow(ui::SW_SHOW);
    ExpectNoOverlap(range, {2072, 2061, 2064, 2077, 2081, 2067, 2069, 2079, 1, 2, 2043});
    Keep(range, "setrange");
    range.DestroyWindow();

    CDlgSetSelection selection(&owner);
    selection.m_strXLabel = "&Mass (m/z)";
    selection.SetXRange(1000.0, 1500.5);
    ASSERT_TRUE(selection.Create(CDlgSetSelection::IDD, &owner));
    selection.ShowWindow(ui::SW_SHOW);
    ExpectNoOverlap(selection, {2048, 2062, 2068, 2083, 2063, 2066, 2075, 2071, 1, 2, 2108});
    Keep(selection, "setselection");
    selection.DestroyWindow();

    CDlgToolsColors colours(0, 0, &owner);
    colours.m_Colors = {0, 0, ui::RGB(0, 0, 255), 0, ui::RGB(255, 255, 255)};
    ASSERT_TRUE(colours.Create(CDlgToolsColors::IDD, &owner));
    colours.ShowWindow(ui::SW_SHOW);
    ExpectNoOverlap(colours, {2260, 2044, 2261, 706, 2262, 707, 2263, 708, 2091, 1, 2, 2049});
    Keep(colours, "colours");
    colours.DestroyWindow();

    VEXA::PEAKORA::CDisplayOptionsSheet sheet(&owner);
    ASSERT_TRUE(sheet.Create(&owner));
    sheet.ShowWindow(ui::SW_SHOW);
    Keep(sheet, "options-display");
    // The page is brought to the front first, because ExpectNoOverlap also demands that each
    // control is visible. The sheet's first picture shows the page it opens with.
    ASSERT_TRUE(sheet.SetActivePage(3));
    ExpectNoOverlap(sheet.m_CalibrationPage, {2230, 2173, 2231, 2232, 2174, 2233, 2178});
    Keep(sheet, "options-calibration");
    sheet.DestroyWindow();
    owner.DestroyWindow();
}

} // namespace
