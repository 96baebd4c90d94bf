// The component property sheet on components of the test component server, run modally
// with its steps played inside its loop: the pages and their order, values reaching every
// selected carrier, Apply, OK and Cancel as undoable commands (layouts compared byte for
// byte), the stored classes kept, the stretch setting of older graphics, the table columns
// written back from the list-box editor, and values refused by validation.
#include "reporting/designer/CompPropSheet.h"

#include "reporting/ReportSupport/ComponentManager.h"
#include "reporting/ReportSupport/LayoutComponents.h"
#include "reporting/ReportSupport/tests/ReportTestSupport.h"

#include "foundation/KivWinGeneric/Registry.h"
#include "platform/framework/Archive.h"
#include "platform/fs/FileSystem.h"
#include "platform/ui/Controls.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/PaintDC.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

using namespace VEXA::LAYOUTSMITH;
using namespace VEXA::REPORT;
using namespace platform::diagram;
using namespace platform::ui;
using platform::com::ComPtr;
using platform::com::IUnknown;

namespace {

// Writes the layout into memory and hands back its bytes, so a test can compare the state before
// and after a sheet as one value. The grid spacing is a default one in both calls, so a difference
// can come only from the model.
std::vector<uint8_t> Save(CODModel& model) {
    platform::framework::CMemFile file;
    platform::framework::CArchive ar(&file, platform::framework::CArchive::store);
    WriteLayout(ar, model, ODGridSpacing{});
    // An archive may still hold buffered data, so it is closed before the bytes are read from the
    // file below it.
    ar.Close();
    return file.Bytes();
}

// The sheet with a step that runs once its modal loop runs.
class TestSheet : public CLYCompPropSheet {
public:
    using CLYCompPropSheet::CLYCompPropSheet;
    // OnTimer moves this out before calling it. Run therefore takes an empty step after DoModal as
    // the sign that the loop got as far as the timer.
    std::function<void(TestSheet&)> step;

    // Only starts a timer. The step has to press buttons and close the sheet, which needs the
    // modal loop to be running, so it waits for the first timer message instead of being called
    // from the initialisation.
    BOOL OnInitDialog() override {
        SetTimer(1, 1);
        return TRUE;
    }
    void OnTimer(uintptr_t id) override {
        // The timer repeats until it is killed. It goes first because the step may close the sheet
        // or let further messages through.
        KillTimer(id);
        // Moving the step into a local keeps the callable alive while it closes the sheet it was
        // stored in, and a second tick would find nothing to call.
        if (auto s = std::move(step))
            s(*this);
    }
    // Null when the sheet has no such button. The test of a model that forbids editing accepts
    // that for Apply, the others need the button.
    CWnd* Button(UINT id) { return GetDlgItem(static_cast<int>(id)); }
};

class CompPropSheetTest : public ReportTestRegistry {
protected:
    // The server's registry value has to exist before LoadComponentDLLs looks for it. The count of
    // one is asserted here so that a failed registration stops the test at its cause and not later
    // at a missing component.
    void SetUp() override {
        ReportTestRegistry::SetUp();
        VEXA::KIV::WINGENERIC::CRegistry key;
        ASSERT_TRUE(key.Connect(platform::registry::HKEY_LOCAL_MACHINE));
        ASSERT_TRUE(key.Create(kComponentDLLsKey));
        ASSERT_TRUE(key.SetStringValue("ReportTest.Nine", "Peakora"));
        manager_.LoadComponentDLLs();
        ASSERT_EQ(manager_.GetComponentDLLs().size(), 1u);
        // In tenths of a millimetre, so 210 mm by 279.4 mm.
        model_.SetExtent(2100, 2794);
    }
    // Creates the server's object, binds a new component to it and appends that to the model. The
    // raw pointer returned is good for as long as the model holds the component. Failures are
    // reported with EXPECT, since a function that returns a value cannot use ASSERT.
    template <class Kind> Kind* Add(uint32_t symbol, const std::string& progId, int x = 100) {
        IUnknown* object = nullptr;
        EXPECT_TRUE(manager_.CreateComponentObject(progId, object));
        auto c = MakeOD<Kind>();
        EXPECT_TRUE(c->Create(symbol, progId, object));
        // Gives back this function's own reference, and only after Create has been handed the
        // object.
        if (object)
            object->Release();
        // Components are 400 wide and 200 high. Tables at x = 100 and x = 600 thus cover 100 to
        // 500 and 600 to 1000 and do not touch.
        c->SetBounds({x, 100, x + 400, 300});
        // As in a layout that was edited before: the settings are the server's already.
        if (auto* settings = c->template GetPropertyAs<CODPropertiesProperty>(ODProp::Settings))
            settings->RefreshFromServer();
        model_.AppendChild(c);
        return c.get();
    }
    // Adds a table that shows the columns 10, 11 and 12, which the pages list as Mass, Intensity
    // and Charge. The server offers one more, 13, titled Area, which the tests use as the column
    // not shown. The ids are stored directly, so the undo list stays empty.
    CTableComponent* AddTable(int x = 100) {
        auto* t = Add<CTableComponent>(kTableSymbol, "ReportTest.Table", x);
        t->GetPropertyAs<CODTableHeaderProperty>(ODProp::ShownColumns)->m_shown = {10, 11, 12};
        return t;
    }
    // Blocks until the sheet is closed, so a step may capture the test's locals by reference.
    // Every step has to end with OK or Cancel: Apply, or an OK that validation refuses, leaves the
    // loop running.
    intptr_t Run(const std::vector<CODComponent*>& selection,
                 std::function<void(TestSheet&)> step) {
        TestSheet sheet(selection, &model_, nullptr, "Component Properties");
        sheet.step = std::move(step);
        const intptr_t result = sheet.DoModal();
        // Without this check a sheet that closed before its timer fired would let the test pass
        // with none of the expectations in its step looked at.
        EXPECT_FALSE(sheet.step) << "the sheet's steps ran";
        return result;
    }
    // Types into an edit of a page, as the user does (the page hears EN_CHANGE).
    static void Type(CWnd* page, int id, const char* text) {
        // ASSERT leaves only this helper when the control is missing; the calling step goes on and
        // still reaches its closing button.
        ASSERT_NE(page->GetDlgItem(id), nullptr);
        page->GetDlgItem(id)->SetWindowText(text);
    }
    // Reads through the common value base, so a setting stored as CODBoolProperty and one stored
    // as CODIntProperty read alike. A missing property gives -1, which no test expects as a value.
    static int32_t IntOf(const CODComponent* c, int32_t id) {
        auto* v = dynamic_cast<CODValueProperty<int32_t>*>(c->GetProperty(id));
        return v ? v->GetValue() : -1;
    }
    // Tells apart what IntOf reads alike: the class a value is stored in, which becomes part of
    // the saved layout.
    static std::string ClassOf(const CODComponent* c, int32_t id) {
        CODProperty* p = c->GetProperty(id);
        return p ? p->GetRuntimeClass()->m_lpszClassName : "(none)";
    }

    // Members are destroyed in reverse order, so the model and its components go before the
    // manager that loaded their server. Keep the manager declared first.
    CComponentManager manager_;
    CODModel model_;
};

} // namespace

TEST_F(CompPropSheetTest, OneTableShowsItsPagesInOrderWithTheirValues) {
    CTableComponent* table = AddTable();
    Run({table}, [&](TestSheet& s) {
        std::vector<std::string> captions, tabs;
        for (int i = 0; i < s.GetPageCount(); ++i) {
            captions.push_back(s.GetPage(i)->GetCaption());
            tabs.push_back(s.GetTabControl()->GetItemText(i));
        }
        // The tabs are compared as well as the captions, so a tab label that drifted from its page
        // would show. The order is part of the check.
        const std::vector<std::string> expected{"Properties",  "Selection", "Table columns",
                                                "Table style", "Font",      "Position and Size"};
        EXPECT_EQ(captions, expected);
        EXPECT_EQ(tabs, expected);
        EXPECT_EQ(s.GetActiveIndex(), 0);
        // The last two captions belong to the kit's pages, and the flags must name exactly those
        // two. The four before them are the designer's own.
        EXPECT_EQ(s.GetKitFlags(), ODPage::Font | ODPage::PosSize);
        // The first four are made with the sheet, so their read-out works unseen.
        for (CPropertyPage* page : {static_cast<CPropertyPage*>(s.GetPropertiesPage()),
                                    static_cast<CPropertyPage*>(s.GetSelectionPage()),
                                    static_cast<CPropertyPage*>(s.GetTableHeaderPage()),
                                    static_cast<CPropertyPage*>(s.GetTableStylePage())}) {
            // A page that was not yet shown must still have a window, because other tests type
            // into the style page without activating it.
            ASSERT_NE(page->m_hWnd, nullptr) << page->GetCaption();
            EXPECT_TRUE(page->IsWindowEnabled()) << page->GetCaption();
        }
        EXPECT_TRUE(s.GetPropertiesPage()->IsWindowVisible());
        EXPECT_FALSE(s.GetTableStylePage()->IsWindowVisible());
        EXPECT_EQ(s.GetPropertiesPage()->GetListBox().GetCount(), 4) << "the server's settings";
        EXPECT_EQ(s.GetSelectionPage()->GetGroupHandles().size(), 2u) << "Acquisition, Method";
        // The stored ids 10, 11 and 12 come out as titles in their stored order.
        EXPECT_EQ(s.GetTableHeaderPage()->GetShownTitles(),
                  (std::vector<std::string>{"Mass", "Intensity", "Charge"}));
        // One more than the shown titles: the list of all titles also holds the column the table
        // does not show.
        EXPECT_EQ(s.GetTableHeaderPage()->GetAllTitles().size(), 4u);
        // Control 1023 edits the header size and 1019 the row size; 10 and 8 are the values of an
        // untouched table.
        EXPECT_EQ(s.GetTableStylePage()->GetDlgItemText(1023), "10");
        EXPECT_EQ(s.GetTableStylePage()->GetDlgItemText(1019), "8");
        CWnd* apply = s.Button(ID_APPLY_NOW);
        ASSERT_NE(apply, nullptr);
        EXPECT_TRUE(apply->IsWindowVisible());
        // Nothing has been edited yet. The button is there from the start but has nothing to
        // apply.
        EXPECT_FALSE(apply->IsWindowEnabled());
        s.PressButton(PSBTN_CANCEL);
    });
    EXPECT_FALSE(model_.GetUndoList().CanUndo());
}

TEST_F(CompPropSheetTest, AHeaderSizeReachesBothTablesAndOnlyTheEditedField) {
    CTableComponent* a = AddTable(100);
    CTableComponent* b = AddTable(600);
    // Gives one field on which the tables differ, 8 against 9, next to a header size on which they
    // agree.
    b->SetInt(ODProp::TableRowFontSize, 9); // the two disagree on the body size
    // Building the tables is itself a change to the model, so the flag is cleared to make the last
    // check speak for the sheet's OK.
    model_.SetModified(false);
    Run({a, b}, [&](TestSheet& s) {
        CPPTableStyle* page = s.GetTableStylePage();
        // A zero here means the carriers disagree and the field is not to be written. If it were,
        // OK would put the first table's 8 over the second one's 9.
        EXPECT_EQ(s.GetTableStyleData()->apply[TableStyleFlag::BodySize], 0);
        s.SetActivePage(page);
        Type(page, 1023, "12");
        EXPECT_TRUE(s.Button(ID_APPLY_NOW)->IsWindowEnabled()) << "a changed page enables Apply";
        s.PressButton(PSBTN_OK);
    });
    EXPECT_EQ(IntOf(a, ODProp::TableHeaderFontSize), 12);
    EXPECT_EQ(IntOf(b, ODProp::TableHeaderFontSize), 12);
    // The row sizes still differ after OK, 8 and 9, although the same page wrote 12 to both
    // headers.
    EXPECT_EQ(IntOf(a, ODProp::TableRowFontSize), 8);
    EXPECT_EQ(IntOf(b, ODProp::TableRowFontSize), 9);
    // Two tables changed, but the user pressed OK once, so one undo step has to cover both.
    EXPECT_EQ(model_.GetUndoList().UndoCount(), 1u);
    EXPECT_TRUE(model_.IsModified());
}

TEST_F(CompPropSheetTest, ApplyThenCancelLeavesTheLayoutAsItWas) {
    CTableComponent* a = AddTable(100);
    CTableComponent* b = AddTable(600);
    const std::vector<uint8_t> before = Save(model_);
    Run({a, b}, [&](TestSheet& s) {
        // The page is not activated first. Its window exists from the start, so the edit takes the
        // text and Apply can pick it up.
        Type(s.GetTableStylePage(), 1023, "12");
        s.PressButton(PSBTN_APPLYNOW);
        EXPECT_EQ(IntOf(a, ODProp::TableHeaderFontSize), 12) << "Apply changes the layout at once";
        EXPECT_EQ(IntOf(b, ODProp::TableHeaderFontSize), 12);
        EXPECT_FALSE(s.Button(ID_APPLY_NOW)->IsWindowEnabled());
        EXPECT_FALSE(model_.GetUndoList().CanUndo()) << "Apply runs in the sheet's own list";
        s.PressButton(PSBTN_CANCEL);
    });
    EXPECT_EQ(IntOf(a, ODProp::TableHeaderFontSize), 10);
    // The size being 10 again would not show a property left behind or stored in another class.
    // The bytes would.
    EXPECT_EQ(Save(model_), before);
    EXPECT_FALSE(model_.GetUndoList().CanUndo());
}

TEST_F(CompPropSheetTest, ApplyThenOkIsOneUndoStepAndUndoRestoresValuesAndClasses) {
    CTableComponent* a = AddTable(100);
    CTableComponent* b = AddTable(600);
    const std::vector<uint8_t> before = Save(model_);
    EXPECT_EQ(ClassOf(a, ODProp::TableHeaderBold), "CODBoolProperty");
    Run({a, b}, [&](TestSheet& s) {
        Type(s.GetTableStylePage(), 1023, "12");
        // The first of two changes. It is applied at once, while the bold setting below is left
        // for OK, so the two take different ways into the one command.
        s.PressButton(PSBTN_APPLYNOW);
        // The tables start with bold at 0, so one click turns it on.
        GetDlgItemAs<CButton>(s.GetTableStylePage(), 1022)->Click(); // Bold
        s.PressButton(PSBTN_OK);
    });
    ASSERT_EQ(model_.GetUndoList().UndoCount(), 1u);
    for (CODComponent* t : {static_cast<CODComponent*>(a), static_cast<CODComponent*>(b)}) {
        EXPECT_EQ(IntOf(t, ODProp::TableHeaderFontSize), 12);
        EXPECT_EQ(IntOf(t, ODProp::TableHeaderBold), 1);
        EXPECT_EQ(ClassOf(t, ODProp::TableHeaderBold), "CODBoolProperty")
            << "the class tables carry";
    }
    // A single Undo has to take back both the size from Apply, 12 to 10, and the bold from OK, 1
    // to 0, in both tables.
    ASSERT_TRUE(model_.GetUndoList().Undo());
    EXPECT_EQ(IntOf(a, ODProp::TableHeaderFontSize), 10);
    EXPECT_EQ(IntOf(b, ODProp::TableHeaderBold), 0);
    EXPECT_EQ(ClassOf(b, ODProp::TableHeaderBold), "CODBoolProperty");
    EXPECT_EQ(Save(model_), before);
}

TEST_F(CompPropSheetTest, HeaderBoldIsWrittenInTheClassEachTableCarries) {
    CTableComponent* a = AddTable(100);
    CTableComponent* older = AddTable(600);
    // Swaps the second table's bold setting for an integer property with the same id and the value
    // 0. The two tables now agree on the value and differ only in how it is stored.
    older->SetProperty(MakeOD<CODIntProperty>(ODProp::TableHeaderBold, 0)); // read either
    Run({a, older}, [&](TestSheet& s) {
        // Agreement is judged by value and not by class. Otherwise the field would count as mixed
        // and the click below would reach neither table as intended.
        EXPECT_EQ(s.GetTableStyleData()->apply[TableStyleFlag::HeaderBold], 1) << "both read as 0";
        GetDlgItemAs<CButton>(s.GetTableStylePage(), 1022)->Click();
        s.PressButton(PSBTN_OK);
    });
    // The new value 1 is in both tables, yet neither changed its class. A command that wrote one
    // class to all carriers would change how one of them is saved.
    EXPECT_EQ(ClassOf(a, ODProp::TableHeaderBold), "CODBoolProperty");
    EXPECT_EQ(ClassOf(older, ODProp::TableHeaderBold), "CODIntProperty");
    EXPECT_EQ(IntOf(a, ODProp::TableHeaderBold), 1);
    EXPECT_EQ(IntOf(older, ODProp::TableHeaderBold), 1);
}

TEST_F(CompPropSheetTest, TheStretchSettingOfAnOlderGraphicIsAddedOnlyByTheCommand) {
    auto* graphic = Add<CGraphicComponent>(kGraphicSymbol, "ReportTest.Graphic");
    // The rest depends on this: if a new graphic already had the setting, nothing below would show
    // who added it.
    ASSERT_EQ(graphic->GetProperty(ODProp::StretchToPage), nullptr);
    // Adding the graphic marked the model, so the flag is cleared to let the check after Cancel
    // mean something.
    model_.SetModified(false);
    const std::vector<uint8_t> before = Save(model_);

    Run({graphic}, [](TestSheet& s) {
        ASSERT_NE(s.GetGraphicsPage(), nullptr);
        s.PressButton(PSBTN_CANCEL);
    });
    EXPECT_EQ(graphic->GetProperty(ODProp::StretchToPage), nullptr) << "opening adds nothing";
    EXPECT_FALSE(model_.IsModified());
    EXPECT_EQ(Save(model_), before);

    // OK without touching the page still records a command, which adds the setting.
    Run({graphic}, [](TestSheet& s) { s.PressButton(PSBTN_OK); });
    // The missing setting is created as a boolean with the value 0, the same as the unchecked box
    // shows.
    EXPECT_EQ(ClassOf(graphic, ODProp::StretchToPage), "CODBoolProperty");
    EXPECT_EQ(IntOf(graphic, ODProp::StretchToPage), 0);
    EXPECT_TRUE(model_.IsModified());
    ASSERT_TRUE(model_.GetUndoList().Undo());
    // Undo removes the property again instead of leaving it with the value 0, which would read the
    // same to a user but change the saved bytes.
    EXPECT_EQ(graphic->GetProperty(ODProp::StretchToPage), nullptr);
    EXPECT_EQ(Save(model_), before);

    // The check box alone leaves Apply disabled; OK applies it.
    Run({graphic}, [](TestSheet& s) {
        // The undo above took the setting away, so the box starts unchecked and one click checks
        // it.
        s.SetActivePage(s.GetGraphicsPage());
        GetDlgItemAs<CButton>(s.GetGraphicsPage(), 1004)->Click();
        EXPECT_FALSE(s.Button(ID_APPLY_NOW)->IsWindowEnabled());
        s.PressButton(PSBTN_OK);
    });
    EXPECT_EQ(IntOf(graphic, ODProp::StretchToPage), 1);
}

TEST_F(CompPropSheetTest, TheTableColumnsComeBackFromTheEditorsLines) {
    CTableComponent* table = AddTable();
    Run({table}, [&](TestSheet& s) {
        s.SetActivePage(s.GetTableHeaderPage());
        auto* list = GetDlgItemAs<CListBox>(s.GetTableHeaderPage(), CPPTableHeader::kList);
        ASSERT_NE(list, nullptr);
        // The fourth line is empty and must yield no column when the list is read back.
        ASSERT_EQ(list->GetCount(), 4) << "three shown titles and the line for a new one";
        std::string first;
        list->GetText(0, first);
        EXPECT_EQ(first, "Mass");
        // Together with the insert below: Mass, Intensity, Charge becomes Mass, Charge and then
        // Area, Mass, Charge. Read back by title, that is 13, 10, 12, so both the order and a
        // column not shown before are covered.
        list->DeleteString(1); // Intensity
        list->InsertString(0, "Area");
        s.PressButton(PSBTN_OK);
    });
    EXPECT_EQ(table->GetPropertyAs<CODTableHeaderProperty>(ODProp::ShownColumns)->m_shown,
              (std::vector<int32_t>{13, 10, 12}));
}

TEST_F(CompPropSheetTest, RefusedNumbersKeepTheSheetOpenOnThePage) {
    auto* iterator = Add<CIteratorComponent>(kIteratorSymbol, "ReportTest.Iterator");
    CTableComponent* table = AddTable(600);
    // One attempt: the page to type into, the control, the text, and the message that must refuse
    // it.
    struct Case {
        bool iteratorPage;
        int control;
        const char* text;
        const char* message; // empty: accepted
    };
    // The refused numbers lie just outside their ranges, such as 0 and 201 for 1 to 200, and "x"
    // is no number and gets a text without a range. The accepted case has to stay last: it records
    // an undo step in the shared model, and the refused cases expect the undo list to be empty.
    const Case cases[] = {{true, 1002, "0", "Please enter an integer between 1 and 200."},
                          {true, 1002, "201", "Please enter an integer between 1 and 200."},
                          {true, 1003, "5001", "Please enter an integer between 0 and 5000."},
                          {true, 1002, "x", "Please enter an integer."},
                          {false, 1020, "31", "Please enter an integer between 0 and 30."},
                          {false, 1023, "500", ""}};
    for (const Case& c : cases) {
        // Drops the messages of the case before, so front() below belongs to this one.
        Headless::Clear();
        bool closed = true;
        Run({iterator, table}, [&](TestSheet& s) {
            CPropertyPage* page = c.iteratorPage
                                      ? static_cast<CPropertyPage*>(s.GetIteratorPage())
                                      : static_cast<CPropertyPage*>(s.GetTableStylePage());
            ASSERT_TRUE(s.SetActivePage(page));
            Type(page, c.control, c.text);
            s.PressButton(PSBTN_OK);
            closed = !s.m_hWnd || !s.IsWindowVisible() || Headless::Shown().empty();
            if (*c.message) {
                EXPECT_EQ(s.GetActivePage(), page) << c.text;
                // Validates once more and may show the message a second time, which is why the
                // check after the run looks at the first message and not at their number.
                EXPECT_FALSE(page->UpdateData(TRUE)) << c.text;
                EXPECT_EQ(CWnd::GetFocus(), page->GetDlgItem(c.control)) << c.text;
                // The refused OK left the sheet open, so Cancel is needed to end the modal loop.
                s.PressButton(PSBTN_CANCEL);
            }
        });
        const auto shown = Headless::Shown();
        if (*c.message) {
            ASSERT_FALSE(shown.empty()) << c.text;
            EXPECT_EQ(shown.front().text, c.message);
            EXPECT_FALSE(model_.GetUndoList().CanUndo()) << "nothing applied for " << c.text;
        } else {
            EXPECT_TRUE(shown.empty()) << c.text;
            EXPECT_TRUE(closed);
            // The number is not just accepted by the page but arrives in the table.
            EXPECT_EQ(IntOf(table, ODProp::TableHeaderFontSize), 500);
        }
    }
}

// The sheet for one table as a person sees it (kept in the screenshot folder when run
// under xvfb-run).
TEST_F(CompPropSheetTest, ScreenshotOfTheSheetForOneTable) {
    CTableComponent* table = AddTable();
    // Lives outside the step, because the picture is read back after the sheet has closed.
    suite::test::TempDir dir;
    Run({table}, [&](TestSheet& s) {
        s.SetActivePage(s.GetTableStylePage());
        CRect r;
        s.GetWindowRect(&r);
        EXPECT_GT(r.Width(), 300);
        // The page's controls lie inside the page, none over another.
        CPropertyPage* page = s.GetTableStylePage();
        // Both rectangles come from GetWindowRect and so share screen coordinates; they can be
        // compared without conversion.
        CRect pageRect;
        page->GetWindowRect(&pageRect);
        for (int id : {1023, 1022, 1021, 1019, 1020}) {
            CRect c;
            page->GetDlgItem(id)->GetWindowRect(&c);
            EXPECT_TRUE(page->GetDlgItem(id)->IsWindowEnabled());
            EXPECT_TRUE(c.left >= pageRect.left && c.right <= pageRect.right &&
                        c.bottom <= pageRect.bottom)
                << id;
        }
        EXPECT_TRUE(RenderWindowToPng(&s, dir / "sheet-style.png"));
        s.SetActivePage(s.GetPropertiesPage());
        EXPECT_TRUE(RenderWindowToPng(&s, dir / "sheet-properties.png"));
        // Unset and empty both mean that no pictures are kept. The two files in the temporary
        // folder are written either way, so the test does not depend on the variable.
        if (const char* keep = std::getenv("KORVANE_SCREENSHOT_DIR"); keep && *keep) {
            platform::fs::CreateDirectories(keep);
            RenderWindowToPng(&s, std::string(keep) + "/component-properties-table.png");
            s.SetActivePage(s.GetTableStylePage());
            RenderWindowToPng(&s, std::string(keep) + "/component-properties-table-style.png");
            s.SetActivePage(s.GetSelectionPage());
            RenderWindowToPng(&s, std::string(keep) + "/component-properties-selection.png");
            s.SetActivePage(s.GetTableHeaderPage());
            RenderWindowToPng(&s, std::string(keep) + "/component-properties-columns.png");
            // The kit's pages have no getter of their own in the sheet and are fetched by their
            // flag.
            s.SetActivePage(s.GetKitPage(ODPage::PosSize));
            RenderWindowToPng(&s, std::string(keep) + "/component-properties-position.png");
            s.SetActivePage(s.GetKitPage(ODPage::Font));
            RenderWindowToPng(&s, std::string(keep) + "/component-properties-font.png");
        }
        s.PressButton(PSBTN_CANCEL);
    });
    std::string bytes;
    EXPECT_TRUE(platform::fs::ReadFile(dir / "sheet-style.png", bytes));
    // A plain lower limit that rules out an empty or stub file. The picture's content is not
    // compared.
    EXPECT_GT(bytes.size(), 1000u);
}

TEST_F(CompPropSheetTest, AModelThatForbidsEditingShowsEveryOwnPageDisabledAndNoApply) {
    CTableComponent* table = AddTable();
    // The permission is a property of the model and not of the table. It is set before the bytes
    // are taken, so it is part of both sides of the comparison.
    auto edit = MakeOD<CODEditProperties>();
    edit->flags[CODEditProperties::CanEditProps] = 0;
    model_.SetProperty(edit);
    const std::vector<uint8_t> before = Save(model_);
    Run({table}, [&](TestSheet& s) {
        EXPECT_FALSE(s.GetEditPermission());
        CWnd* apply = s.Button(ID_APPLY_NOW);
        // Either form will do, a sheet without the button or one that hides it.
        EXPECT_TRUE(!apply || !apply->IsWindowVisible());
        for (CPropertyPage* page : {static_cast<CPropertyPage*>(s.GetPropertiesPage()),
                                    static_cast<CPropertyPage*>(s.GetSelectionPage()),
                                    static_cast<CPropertyPage*>(s.GetTableHeaderPage()),
                                    static_cast<CPropertyPage*>(s.GetTableStylePage())})
            EXPECT_FALSE(page->IsWindowEnabled()) << page->GetCaption();
        // OK and not Cancel, since the point is that the way through OK passes over the disabled
        // pages.
        s.PressButton(PSBTN_OK);
    });
    EXPECT_EQ(Save(model_), before) << "nothing of a disabled page is applied";
}

TEST_F(CompPropSheetTest, PagesOfSeveralCarriersShowTheFirstDisabledAndApplyNothing) {
    CTableComponent* a = AddTable(100);
    CTableComponent* b = AddTable(600);
    // The second table shows only 13, so the first table's 10, 11 and 12 would be noticed if OK
    // wrote them here.
    b->GetPropertyAs<CODTableHeaderProperty>(ODProp::ShownColumns)->m_shown = {13};
    // Kept as a pointer: the check at the end compares identity, so even a replacement holding
    // equal settings would fail.
    CODProperty* settingsBefore = b->GetProperty(ODProp::Settings);
    Run({a, b}, [&](TestSheet& s) {
        // These pages edit a single carrier's data. With two tables selected the flag is 0, and
        // the pages only show the first table's values.
        EXPECT_EQ(s.GetPropertiesData()->singleCarrier, 0);
        EXPECT_EQ(s.GetTableHeaderData()->singleCarrier, 0);
        for (CPropertyPage* page : {static_cast<CPropertyPage*>(s.GetPropertiesPage()),
                                    static_cast<CPropertyPage*>(s.GetSelectionPage()),
                                    static_cast<CPropertyPage*>(s.GetTableHeaderPage())})
            EXPECT_FALSE(page->IsWindowEnabled()) << page->GetCaption();
        // The style page works field by field with its apply flags and so can serve several tables
        // at once.
        EXPECT_TRUE(s.GetTableStylePage()->IsWindowEnabled());
        EXPECT_EQ(s.GetTableHeaderPage()->GetShownTitles(),
                  (std::vector<std::string>{"Mass", "Intensity", "Charge"}))
            << "the first carrier's";
        s.PressButton(PSBTN_OK);
    });
    EXPECT_EQ(b->GetPropertyAs<CODTableHeaderProperty>(ODProp::ShownColumns)->m_shown,
              (std::vector<int32_t>{13}));
    EXPECT_EQ(b->GetProperty(ODProp::Settings), settingsBefore) << "no settings command";
}
