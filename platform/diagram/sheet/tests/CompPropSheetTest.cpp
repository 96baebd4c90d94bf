// The kit's component property sheet on kit shapes, run modally with its steps played in
// its loop: the pages for the components in the kit's order, changed fields only applied
// to every component that is not locked, OK as one undo step, Apply then Cancel leaving
// the very bytes the layout started with.
#include "platform/diagram/sheet/ODCompPropSheet.h"

#include "platform/diagram/ODModel.h"
#include "platform/framework/Archive.h"
#include "platform/ui/Controls.h"

#include <gtest/gtest.h>

#include <functional>

using namespace platform::diagram;
using namespace platform::ui;

namespace {

// Writes with a default grid spacing, so two results differ only when the model does. The archive
// is closed before the bytes are taken, because it may still hold buffered data.
std::vector<uint8_t> Save(CODModel& model) {
    platform::framework::CMemFile file;
    platform::framework::CArchive ar(&file, platform::framework::CArchive::store);
    WriteLayout(ar, model, ODGridSpacing{});
    ar.Close();
    return file.Bytes();
}

// DoModal returns only when the sheet closes, so a test cannot act after calling it. The sheet
// starts a timer as it opens, and the first tick runs the step from inside the modal loop.
class Sheet : public CODCompPropSheet {
public:
    using CODCompPropSheet::CODCompPropSheet;
    std::function<void(Sheet&)> step;
    BOOL OnInitDialog() override {
        SetTimer(1, 1);
        return TRUE;
    }
    void OnTimer(uintptr_t id) override {
        // The timer is stopped first, since a step that pumps messages could otherwise be entered
        // a second time.
        KillTimer(id);
        if (auto s = std::move(step))
            s(*this);
    }
};

class KitSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        model.SetExtent(2100, 2794);
        rect = Shape<CODRectComponent>({100, 100, 300, 200});
        text = Shape<CODTextComponent>({400, 100, 600, 200});
        text->text = "Peaks";
    }
    // The four corners run clockwise from the top left, and the bounds are then taken from them.
    // The returned pointer is plain: the model's child list keeps the component alive for the rest
    // of the test.
    template <class T> T* Shape(ODRect box) {
        auto c = MakeOD<T>();
        c->points = {{box.left, box.top},
                     {box.right, box.top},
                     {box.right, box.bottom},
                     {box.left, box.bottom}};
        c->BoundsFromPoints();
        model.AppendChild(c);
        return c.get();
    }
    void Run(const std::vector<CODComponent*>& components, std::function<void(Sheet&)> step) {
        Sheet sheet("Properties", &model);
        sheet.SetComponents(components);
        sheet.step = std::move(step);
        sheet.DoModal();
        EXPECT_FALSE(sheet.step);
    }
    // The page is made active before the lookup, because a property sheet creates a page's window
    // when the page is first shown, and a control can only be found in an existing window.
    static CWnd* Item(CODCompPropSheet& s, DWORD page, int id) {
        CODCompPropPage* p = s.GetKitPage(page);
        s.SetActivePage(p);
        return p->GetDlgItem(id);
    }
    CODModel model;
    CODRectComponent* rect = nullptr;
    CODTextComponent* text = nullptr;
};

} // namespace

TEST_F(KitSheetTest, PagesFollowTheComponentsInTheKitsOrder) {
    Run({rect, text}, [](Sheet& s) {
        std::vector<std::string> captions;
        for (int i = 0; i < s.GetPageCount(); ++i)
            captions.push_back(s.GetPage(i)->GetCaption());
        EXPECT_EQ(captions, (std::vector<std::string>{"General", "Text", "Line", "Fill", "Font",
                                                      "Position and Size"}));
        EXPECT_EQ(Item(s, ODPage::PosSize, 30680)->GetWindowText(), "100")
            << "the first component's";
        // Width, not the right edge: the rectangle runs from 100 to 300, which gives 200.
        EXPECT_EQ(Item(s, ODPage::PosSize, 30682)->GetWindowText(), "200");
        s.PressButton(PSBTN_CANCEL);
    });
}

TEST_F(KitSheetTest, ChangedFieldsGoToEveryUnlockedComponentAsOneStep) {
    auto* locked = Shape<CODRectComponent>({700, 100, 800, 200});
    auto edit = MakeOD<CODEditProperties>();
    edit->flags[CODEditProperties::EditReadOnly] = 1;
    locked->SetProperty(edit);
    // Taken after the locked shape has its edit property, so undo is measured against the layout
    // the sheet really opened on.
    const std::vector<uint8_t> before = Save(model);
    Run({rect, text, locked}, [](Sheet& s) {
        Item(s, ODPage::PosSize, 30681)->SetWindowText("150"); // Y only
        Item(s, ODPage::Font, 30671)->SetWindowText("14");
        // The Text page's field holds the text's words; two lines as the edit gives them.
        CWnd* words = Item(s, ODPage::Text, 30623);
        EXPECT_EQ(words->GetWindowText(), "Peaks");
        EXPECT_TRUE(words->IsWindowEnabled());
        words->SetWindowText("Peak report\r\nTryptic digest");
        s.PressButton(PSBTN_OK);
    });
    EXPECT_EQ(text->text, "Peak report\nTryptic digest");
    // Top moves from 100 to 150 and the height of 100 is kept, so bottom goes from 200 to 250.
    EXPECT_EQ(rect->GetBounds(), (ODRect{100, 150, 300, 250}));
    EXPECT_EQ(text->GetBounds(), (ODRect{400, 150, 600, 250}))
        << "x and the size stay each one's own";
    EXPECT_EQ(locked->GetBounds(), (ODRect{700, 100, 800, 200})) << "locked against editing";
    auto* font = text->GetPropertyAs<CODFontProperties>(ODProp::Font);
    ASSERT_NE(font, nullptr) << "added where the component had none";
    EXPECT_EQ(font->pointSize, 14);
    EXPECT_EQ(font->faceName, "Times New Roman") << "unchanged fields keep the component's";
    EXPECT_EQ(locked->GetProperty(ODProp::Font), nullptr);
    // Three fields on three pages were changed on two components, yet a single Undo must bring
    // back the starting bytes.
    ASSERT_EQ(model.GetUndoList().UndoCount(), 1u);
    ASSERT_TRUE(model.GetUndoList().Undo());
    EXPECT_EQ(Save(model), before);
    EXPECT_EQ(text->text, "Peaks");
}

TEST_F(KitSheetTest, ApplyThenCancelGivesBackTheLayoutAndRefusedValuesStopOk) {
    const std::vector<uint8_t> before = Save(model);
    Run({rect}, [&](Sheet& s) {
        // Only the width is typed: left stays at 100, so the applied right edge is 100 + 500 =
        // 600.
        Item(s, ODPage::PosSize, 30682)->SetWindowText("500");
        s.PressButton(PSBTN_APPLYNOW);
        EXPECT_EQ(rect->GetBounds().right, 600);
        Item(s, ODPage::Line, 30652)->SetWindowText("101"); // widths 0 to 100
        s.PressButton(PSBTN_OK);
        EXPECT_NE(s.m_hWnd, nullptr) << "the sheet stays open";
        EXPECT_EQ(s.GetActivePage(), s.GetKitPage(ODPage::Line));
        EXPECT_EQ(rect->GetBounds().right, 600) << "nothing taken back or applied";
        // Cancel has to take back the width that Apply already put into the model, and the refused
        // line width must leave no trace either.
        s.PressButton(PSBTN_CANCEL);
    });
    EXPECT_EQ(Save(model), before);
    // The byte comparison does not look at the undo list, so an applied step left behind there is
    // checked for separately.
    EXPECT_FALSE(model.GetUndoList().CanUndo());
}
