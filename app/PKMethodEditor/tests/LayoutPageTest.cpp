// The result-table layout page in a sheet over a method read with CReadMethod, driven
// through its list-box editor as a person drives it.

#include "app/PKMethodEditor/EditDisplayPages.h"
#include "app/PKMethodEditor/EditLayouts.h"

#include "EditorTestSupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <cstdlib>

namespace {

using namespace editortest;
using namespace VEXA::PKMETHODEDITOR;
using namespace VEXA::PKMETHODPARAMS;
using VEXA::PEAKORA::eMethodTypeMS;
using Layouts = CQVMethodEditLayouts;

class LayoutPageTest : public EditorTest {
protected:
    CPELTPtr<IMethod> Method(std::vector<int32_t> ids = {1, 2},
                             std::vector<int32_t> widths = {70, 70}) {
        return ReadMethod(eMethodTypeMS, [&](IPKTOFMethodParams& p) {
            p.GetMassListLayoutParams().m_aColumnIDs = ids;
            p.GetMassListLayoutParams().m_aColumnWidths = widths;
        });
    }
    // The layout page first, the display page as the tab to leave to.
    void OpenPages(const CPELTPtr<IMethod>& method) {
        page = method->GetParams()->GetMassListLayoutParams();
        other = method->GetParams()->GetDisplayParams();
        sheet.AddPage(&page);
        sheet.AddPage(&other);
        sheet.m_Save = [this, method] {
            const std::string before = method->GetXML();
            page.SaveData(method->GetParams()->GetMassListLayoutParams());
            other.SaveData(method->GetParams()->GetDisplayParams());
            if (method->GetXML() != before)
                method->SetMethodParamsModified();
        };
        ASSERT_TRUE(sheet.Create());
        sheet.ShowWindow(ui::SW_SHOW);
        ui::PumpMessages();
    }
    VEXA::LISTBOXEDITOR::QVSECListBoxEditorHelper& List() {
        return *page.m_ListBoxEditor.GetListBoxPtr();
    }
    std::vector<std::string> Lines() {
        std::vector<std::string> out;
        for (int i = 0; i < List().GetCount(); ++i)
            out.push_back(List().GetItemText(i));
        return out;
    }
    void Key(ui::CWnd& target, ui::UINT vk, bool alt = false) {
        target.SendMessage(alt ? ui::WM_SYSKEYDOWN : ui::WM_KEYDOWN, vk, 1);
        ui::PumpMessages();
    }
    // Adds a column as a person does: Insert, pick the entry, Enter.
    void AddColumn(const std::string& text) {
        Key(List(), ui::VK_INSERT);
        VEXA::LISTBOXEDITOR::QVSECListBoxCombo* combo = page.m_ListBoxEditor.GetInPlaceEditor();
        ASSERT_NE(combo, nullptr);
        const int index = combo->FindStringExact(-1, text.c_str());
        ASSERT_GE(index, 0) << text;
        combo->SetCurSel(index);
        Key(*combo, ui::VK_RETURN);
    }
    Layouts page;
    CQVMethodEditDisplayPage other;
};

TEST_F(LayoutPageTest, TheDefaultLayoutOpensWithItsTwoColumnsInOrder) {
    const CPELTPtr<IMethod> method = Method();
    OpenPages(method);
    EXPECT_EQ(page.GetCaption(), "Mass List Layout");
    EXPECT_EQ(page.m_ListBoxEditor.GetWindowText(), "Mass List");
    EXPECT_EQ(Lines(), (std::vector<std::string>{"m/z ( m/z)", "Intensity ( Intens.)", ""}));
    EXPECT_FALSE(page.IsModified());

    // The header band and the list fill the page, the band above the list.
    ui::CRect pageRect, header, list;
    page.GetWindowRect(&pageRect);
    page.m_ListBoxEditor.GetWindowRect(&header);
    List().GetWindowRect(&list);
    EXPECT_TRUE(page.m_ListBoxEditor.IsWindowVisible());
    EXPECT_TRUE(List().IsWindowVisible() && List().IsWindowEnabled());
    EXPECT_LT(header.bottom, list.top);
    EXPECT_GE(header.top, pageRect.top);
    EXPECT_LE(list.bottom, pageRect.bottom);
    EXPECT_GT(list.Height(), 5 * List().GetItemHeight(0));

    // The drop-down offers all ten columns.
    List().SetCurSel(2);
    page.m_ListBoxEditor.StartEditing(0);
    ASSERT_TRUE(page.m_ListBoxEditor.IsEditing());
    EXPECT_EQ(page.m_ListBoxEditor.GetInPlaceEditor()->GetCount(), 10);
    EXPECT_EQ(page.m_aAllHeaders.front(), "Background Peak Flag ( Bk. Peak)");
    Key(*page.m_ListBoxEditor.GetInPlaceEditor(), ui::VK_ESCAPE);
    EXPECT_FALSE(page.IsModified());

    // Nothing changed: OK writes the method as it was.
    const CPELTPtr<IMethod> same = Method();
    PressOk();
    EXPECT_FALSE(SheetOpen());
    EXPECT_EQ(Written(method, "a"), Written(same, "b"));
}

TEST_F(LayoutPageTest, AnEmptyListIsRefusedWithItsMessageAndKeepsTheUserThere) {
    const CPELTPtr<IMethod> method = Method();
    OpenPages(method);
    List().SetCurSel(0);
    Key(List(), ui::VK_DELETE);
    Key(List(), ui::VK_DELETE);
    EXPECT_EQ(Lines(), std::vector<std::string>{""});
    EXPECT_TRUE(page.IsModified());

    // Leaving the tab is refused.
    EXPECT_FALSE(sheet.SetActivePage(1));
    EXPECT_EQ(sheet.GetActiveIndex(), 0);
    // OK: the message, the sheet stays open, the record keeps its columns.
    ui::Headless::Clear();
    PressOk();
    const auto shown = ui::Headless::Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "You need to choose at least one parameter for the mass list layout.");
    EXPECT_TRUE(SheetOpen());
    EXPECT_EQ(sheet.m_iKeptOpen, 1);
    EXPECT_EQ(method->GetParams()->GetMassListLayoutParams().m_aColumnIDs,
              (std::vector<int32_t>{1, 2}));
}

TEST_F(LayoutPageTest, StoredColumnsWriteTheExpectedMethodFile) {
    const CPELTPtr<IMethod> method = Method();
    OpenPages(method);
    AddColumn("Signal to Noise ( SN)");
    AddColumn("Area ( Area)");
    // A line that names no column (as an older list could hold) is dropped.
    List().InsertString(1, "Peak Colour ( Colour)");
    EXPECT_EQ(Lines(), (std::vector<std::string>{"m/z ( m/z)", "Peak Colour ( Colour)",
                                                 "Intensity ( Intens.)", "Signal to Noise ( SN)",
                                                 "Area ( Area)", ""}));
    PressOk();
    ASSERT_FALSE(SheetOpen());
    // Widths follow the number of texts: the two kept, three of 80 appended.
    const CPELTPtr<IMethod> expected = Method({1, 2, 4, 6}, {70, 70, 80, 80, 80});
    EXPECT_EQ(method->GetParams()->GetMassListLayoutParams().m_aColumnIDs,
              (std::vector<int32_t>{1, 2, 4, 6}));
    EXPECT_EQ(Written(method, "a"), Written(expected, "b"));
}

TEST_F(LayoutPageTest, AReorderMarksThePageOnLeavingAndApplyKeepsTheSelection) {
    const CPELTPtr<IMethod> method = Method({1, 2, 3}, {70, 70, 70});
    OpenPages(method);
    // Swapped without any notification: only leaving the tab sees it.
    page.m_ListBoxEditor.MoveUpCore(1);
    ui::PumpMessages();
    EXPECT_FALSE(page.IsModified());
    ASSERT_TRUE(sheet.SetActivePage(1));
    EXPECT_TRUE(page.IsModified());
    EXPECT_EQ(page.m_aSelectedHeaders,
              (std::vector<std::string>{"Intensity ( Intens.)", "m/z ( m/z)",
                                        "Full width at half maximum ( FWHM)"}));

    // Back on the page, a move through the keys marks it at once.
    ASSERT_TRUE(sheet.SetActivePage(0));
    sheet.PressButton(ui::PSBTN_APPLYNOW);
    EXPECT_FALSE(page.IsModified());
    List().SetCurSel(2);
    Key(List(), ui::VK_UP, true);
    EXPECT_EQ(List().GetCurSel(), 1);
    EXPECT_TRUE(page.IsModified());
    sheet.PressButton(ui::PSBTN_APPLYNOW);
    EXPECT_EQ(List().GetCurSel(), 1);
    PressOk();
    ASSERT_FALSE(SheetOpen());
    EXPECT_EQ(method->GetParams()->GetMassListLayoutParams().m_aColumnIDs,
              (std::vector<int32_t>{2, 3, 1}));
}

// ---------------------------------------------------------------- picture

// The sheet with the page and the open drop-down, which is a window of its own, painted
// where it stands on the screen. With KORVANE_SCREENSHOT_DIR set it is kept as a PNG.
TEST_F(LayoutPageTest, ScreenshotWithTheDropDownOpen) {
    const CPELTPtr<IMethod> method = Method({1, 2, 4}, {70, 70, 70});
    OpenPages(method);
    List().SetCurSel(1);
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    const QImage plain = sheet.GetQWidget()->grab().toImage();
    ASSERT_FALSE(plain.isNull());
    List().SetCurSel(3);
    page.m_ListBoxEditor.StartEditing('a');
    ASSERT_TRUE(page.m_ListBoxEditor.IsEditing());
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    auto* combo = qobject_cast<QComboBox*>(page.m_ListBoxEditor.GetInPlaceEditor()->GetQWidget());
    ASSERT_NE(combo, nullptr);
    EXPECT_TRUE(page.m_ListBoxEditor.GetInPlaceEditor()->GetDroppedState());
    EXPECT_EQ(combo->currentText().toStdString(), "Area ( Area)");

    QWidget* top = sheet.GetQWidget();
    QImage image = top->grab().toImage();
    ASSERT_FALSE(image.isNull());
    QWidget* popup = combo->view()->window();
    if (popup && popup != top->window() && popup->isVisible()) {
        QPainter painter(&image);
        painter.drawImage(popup->mapToGlobal(QPoint(0, 0)) - top->mapToGlobal(QPoint(0, 0)),
                          popup->grab().toImage());
    }
    if (const char* dir = std::getenv("KORVANE_SCREENSHOT_DIR"); dir && *dir) {
        QDir().mkpath(QString::fromUtf8(dir));
        EXPECT_TRUE(image.save(QString::fromUtf8(dir) + "/layout-page-dropdown.png"));
        EXPECT_TRUE(plain.save(QString::fromUtf8(dir) + "/layout-page.png"));
    }
}

} // namespace
