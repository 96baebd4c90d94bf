// The MS sheet as a person sees it, opened through the export on its recalibration page.
// With KORVANE_SCREENSHOT_DIR set (the run under xvfb-run does) the picture is kept there.

#include "SheetTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QRect>
#include <QWidget>

#include <cstdlib>

namespace {

using namespace editortest;
using namespace VEXA::PKMETHODEDITOR;

class SheetScreenshots : public SheetTest {};

TEST_F(SheetScreenshots, MSSheetOnItsRecalibrationPage) {
    const CPELTPtr<IMethod> method = ReadMethod(VEXA::PEAKORA::eMethodTypeMS);
    Show(method->GetParams(), ePageRecalibration, [&](CQVMethodEditSheet& sheet) {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        EXPECT_EQ(sheet.GetActiveIndex(), sheet.PagePosition(ePageRecalibration) < 0
                                              ? 0
                                              : sheet.PagePosition(ePageRecalibration));
        // Tabs, page and buttons lie inside the sheet and apart from one another.
        const QRect inside = sheet.GetQWidget()->rect();
        std::vector<QRect> parts = {sheet.GetTabControl()->GetQWidget()->geometry(),
                                    sheet.GetActivePage()->GetQWidget()->geometry()};
        for (int id : {ui::IDOK, ui::IDCANCEL, static_cast<int>(ui::ID_APPLY_NOW)}) {
            ui::CWnd* button = sheet.GetDlgItem(id);
            ASSERT_TRUE(button && button->IsWindowVisible()) << id;
            parts.push_back(button->GetQWidget()->geometry());
        }
        for (size_t i = 0; i < parts.size(); ++i) {
            EXPECT_TRUE(inside.contains(parts[i])) << i;
            for (size_t j = i + 1; j < parts.size(); ++j)
                EXPECT_FALSE(parts[i].intersects(parts[j])) << i << " and " << j;
        }
        const QImage image = sheet.GetQWidget()->grab().toImage();
        ASSERT_FALSE(image.isNull());
        if (const char* folder = std::getenv("KORVANE_SCREENSHOT_DIR"); folder && *folder) {
            QDir().mkpath(QString::fromUtf8(folder));
            EXPECT_TRUE(image.save(QString::fromUtf8(folder) + "/ms-sheet-recalibration.png"));
        }
        Press(sheet, ui::IDCANCEL);
    });
    EXPECT_EQ(host.m_iSheetsSeen, 1);
}

} // namespace
