/*
 * Drives the MS recalibration page inside its property sheet with simulated clicks, typing and key
 * presses, and checks what the page shows and what reaches the method. The fixture writes
 * reference mass lists as .ref files below the test's own directory, reads a method, copies its
 * recalibration record into the page and opens the sheet. OK hands the page back the method's
 * params, and SaveData writes the page's values into them. Results are judged by comparing the
 * written method with its text from before, or with a second method changed directly through the
 * setters. List files have to exist before the page opens, because the combo is filled from them
 * by then.
 */
#include "app/PKMethodEditor/EditMSRecalibration.h"

#include "ScreenshotSupport.h"
#include "app/support/ReferenceMassList.h"

#include <QTest>
#include <QWidget>

namespace {

using namespace editortest;
using namespace VEXA::PKMETHODEDITOR;
using namespace VEXA::PKMETHODPARAMS;
using VEXA::PEAKORA::eMethodTypeMS;
using VEXA::PEAKORA::IPKMSMethodParams;
using VEXA::QVSUPPORT::CReferenceMassList;
using Page = CQVMethodEditMSRecalibrationPage;
using Strings = std::vector<std::string>;

// The result refers to the record inside the params object, so a setter called on it changes the
// method itself. Assigning it to a plain CQVMethodMSRecalibrationParams variable makes an
// independent copy instead.
CQVMethodMSRecalibrationParams& Recal(IPKTOFMethodParams& params) {
    IPKMSMethodParams* ms = nullptr;
    EXPECT_TRUE(
        params.QueryMethodParamsInterface(reinterpret_cast<void**>(&ms), IPKTOFMethodParams::eMS));
    return ms->GetMSRecalibrationParams();
}

// A comment line, then one name and mass per line. The second mass has more decimals than the
// preview shows, so tests also see the rounding: 2465.198834 appears as 2465.1988.
const char* const kPeptides = "# calibrants of the peptide standard\n"
                              "Angiotensin_II 1046.54180\n"
                              "ACTH 2465.198834\n";

class RecalibrationPageTest : public EditorTest {
protected:
    std::string Folder() const { return dir / "data/korvane-lumetrik"; }
    // The title becomes the file name without its .ref extension and is also the text the combo
    // shows. A failing ASSERT ends this helper but not the test that called it.
    void List(const std::string& title, const std::string& bytes) {
        platform::fs::CreateDirectories(Folder());
        ASSERT_TRUE(platform::fs::WriteFile(Folder() + "/" + title + ".ref", bytes));
    }
    // Applies the change while the method is being read, so the configured values count as its
    // starting state: a method given a list name here still reports AreMethodParamsModified as
    // false later.
    CPELTPtr<IMethod>
    Method(const std::function<void(CQVMethodMSRecalibrationParams&)>& change = {}) {
        return ReadMethod(eMethodTypeMS, [&](IPKTOFMethodParams& p) {
            // Calling an empty std::function would throw, and the default argument is an empty
            // one.
            if (change)
                change(Recal(p));
        });
    }
    // The record is copied into the page before the sheet opens. The store callback holds the page
    // by reference, so the page has to outlive its time in the sheet.
    void OpenPage(Page& p, const CPELTPtr<IMethod>& method) {
        p = Recal(*method->GetParams());
        Open(p, method, [&p](IPKTOFMethodParams& params) { p.SaveData(Recal(params)); });
    }
    void OpenPage(const CPELTPtr<IMethod>& method) { OpenPage(page, method); }

    static Strings Entries(ui::CComboBox& combo) {
        Strings out;
        for (int i = 0; i < combo.GetCount(); ++i)
            out.push_back(combo.GetLBText(i));
        return out;
    }
    std::string Selected() {
        return page.m_cbReferenceLists.GetLBText(page.m_cbReferenceLists.GetCurSel());
    }
    // Joins both columns of a preview row with a space, so a row reads like a line of the list
    // file, with the mass as formatted by the page.
    Strings Rows() {
        Strings out;
        for (int i = 0; i < page.m_lcCalibrants.GetItemCount(); ++i)
            out.push_back(page.m_lcCalibrants.GetItemText(i, 0) + " " +
                          page.m_lcCalibrants.GetItemText(i, 1));
        return out;
    }
    bool Enabled(int id) { return page.GetDlgItem(id)->IsWindowEnabled() != ui::FALSE; }
    // The page's combo entry picked by its text, as a person picks it.
    void PickList(const std::string& text) {
        // A start index of -1 searches from the first entry. Picking by text keeps the tests
        // independent of the order of the entries.
        const int at = page.m_cbReferenceLists.FindStringExact(-1, text.c_str());
        ASSERT_NE(at, ui::CB_ERR) << text;
        Pick(page, Page::IDC_LISTNAMES, at);
    }

    Page page;
};

TEST_F(RecalibrationPageTest, NewMethodOpensOnTheDefaultEntryAndAnUnchangedPageWritesNothing) {
    List("Peptides", kPeptides);
    const CPELTPtr<IMethod> method = Method();
    // The text is taken before the page opens, so anything that opening or confirming the page
    // changes would show up in the comparison at the end.
    const std::string before = Written(method, "a");
    OpenPage(method);
    EXPECT_EQ(page.GetCaption(), "Recalibration Masses");
    // The titles of the list files come first, then the two fixed entries. The method's empty list
    // name selects "<not set>".
    EXPECT_EQ(Entries(page.m_cbReferenceLists),
              (Strings{"Peptides", "<not set>", "<not available>"}));
    EXPECT_EQ(Selected(), "<not set>");
    EXPECT_EQ(page.m_lcCalibrants.GetItemCount(), 0);
    EXPECT_TRUE(ui::Headless::Shown().empty());

    // The preview's columns and styles.
    ASSERT_EQ(page.m_lcCalibrants.GetColumnCount(), 2);
    ui::LVCOLUMN name, mass;
    // The mask tells GetColumn which fields to fill, so the width, format and text checked below
    // all have to be named in it.
    name.mask = mass.mask = ui::LVCF_FMT | ui::LVCF_WIDTH | ui::LVCF_TEXT;
    page.m_lcCalibrants.GetColumn(0, &name);
    page.m_lcCalibrants.GetColumn(1, &mass);
    EXPECT_EQ(name.text, "Name");
    EXPECT_EQ(name.cx, 250);
    EXPECT_EQ(name.fmt, ui::LVCFMT_LEFT);
    EXPECT_EQ(mass.text, "Mass");
    EXPECT_EQ(mass.cx, 100);
    EXPECT_EQ(mass.fmt, ui::LVCFMT_RIGHT);
    EXPECT_TRUE(page.m_lcCalibrants.GetStyle() & ui::LVS_EDITLABELS);

    // Calibrant list strategy, user tolerance: everything but Edit can be used.
    for (int id : {Page::IDC_LISTLABEL, Page::IDC_LISTNAMES, Page::IDC_MASSLIST,
                   Page::IDC_QUADRATIC, Page::IDC_TOLERANCE, Page::IDC_PPMLABEL})
        EXPECT_TRUE(Enabled(id)) << id;
    // With "<not set>" selected there is no list to edit; the button becomes available once a list
    // is shown.
    EXPECT_FALSE(Enabled(Page::IDC_EDIT));
    EXPECT_EQ(page.GetDlgItemText(Page::IDC_TOLERANCE), "500");
    EXPECT_FALSE(page.IsModified());

    PressOk();
    ASSERT_FALSE(SheetOpen());
    EXPECT_FALSE(method->AreMethodParamsModified());
    EXPECT_EQ(Recal(*method->GetParams()).GetListName(), "");
    EXPECT_EQ(Written(method, "b"), before);
}

TEST_F(RecalibrationPageTest, PickingAListShowsItsCalibrantsAndStoresItsName) {
    List("Peptides", kPeptides);
    const CPELTPtr<IMethod> method = Method();
    // A twin of the first method that the page does not touch. It gets the expected values through
    // the setters below.
    const CPELTPtr<IMethod> direct = Method();
    OpenPage(method);
    PickList("Peptides");
    EXPECT_EQ(Rows(), (Strings{"Angiotensin_II 1046.5418", "ACTH 2465.1988"}));
    EXPECT_TRUE(Enabled(Page::IDC_EDIT));
    EXPECT_TRUE(page.IsModified());
    Click(page, Page::IDC_QUADRATIC);
    Click(page, Page::IDC_DISTANT);
    EXPECT_FALSE(Enabled(Page::IDC_TOLERANCE))
        << "the tolerance belongs to the user-defined choice";
    EXPECT_FALSE(Enabled(Page::IDC_PPMLABEL));
    PressOk();
    ASSERT_FALSE(SheetOpen());
    EXPECT_TRUE(method->AreMethodParamsModified());

    CQVMethodMSRecalibrationParams& r = Recal(*direct->GetParams());
    r.SetListName("Peptides");
    r.SetQuadraticCalibration(true);
    r.SetPreCalibrationStrategy(eDistantCalibrant);
    // Comparing the complete written methods also catches a value the page changed besides the
    // three set here.
    EXPECT_EQ(Written(method, "a"), Written(direct, "b"));
}

TEST_F(RecalibrationPageTest, AListWithoutValidEntriesShowsItsMessageAndAnEmptyPreview) {
    List("Peptides", kPeptides);
    // None of these lines counts as an entry: a comment, a blank line and a name without a mass.
    List("Comments", "# nothing but a comment\n\nName-only\n");
    // Starting from a filled preview shows that picking the bad list really clears the rows, which
    // an initially empty preview could not prove.
    OpenPage(Method([](CQVMethodMSRecalibrationParams& r) { r.SetListName("Peptides"); }));
    ASSERT_EQ(Rows().size(), 2u);
    PickList("Comments");
    EXPECT_TRUE(Rows().empty());
    ASSERT_EQ(ui::Headless::Shown().size(), 1u);
    EXPECT_EQ(ui::Headless::Shown()[0].text,
              "You have chosen a reference mass list which contains no valid entry.");
    EXPECT_EQ(Selected(), "Comments");
}

TEST_F(RecalibrationPageTest, StatisticalCalibrationDisablesTheListControlsAndStoresStrategyZero) {
    List("Peptides", kPeptides);
    auto configured = [](CQVMethodMSRecalibrationParams& r) { r.SetListName("Peptides"); };
    const CPELTPtr<IMethod> method = Method(configured);
    const CPELTPtr<IMethod> direct = Method(configured);
    OpenPage(method);
    EXPECT_TRUE(Enabled(Page::IDC_EDIT));
    Click(page, Page::IDC_STATISTICAL);
    for (int id : {Page::IDC_LISTLABEL, Page::IDC_LISTNAMES, Page::IDC_EDIT, Page::IDC_MASSLIST,
                   Page::IDC_QUADRATIC})
        EXPECT_FALSE(Enabled(id)) << id;
    // The tolerance depends on the other radio group, which still stands on the user-defined
    // choice, so switching the strategy leaves it usable.
    EXPECT_TRUE(Enabled(Page::IDC_TOLERANCE));
    EXPECT_TRUE(page.IsModified());
    PressOk();
    ASSERT_FALSE(SheetOpen());
    EXPECT_EQ(Recal(*method->GetParams()).GetCalibrationStrategy(), eStatisticalPeptideCalibration);
    Recal(*direct->GetParams()).SetCalibrationStrategy(eStatisticalPeptideCalibration);
    EXPECT_EQ(Written(method, "a"), Written(direct, "b"));

    // A method stored with strategy 0 opens with the list controls disabled.
    Page again;
    // The closed sheet still lists the first page, which has to go before a second page for the
    // same method is opened.
    sheet.RemovePage(&page);
    OpenPage(again, method);
    EXPECT_EQ(again.GetDlgItem(Page::IDC_STATISTICAL)->SendMessage(ui::BM_GETCHECK), 1);
    EXPECT_FALSE(again.GetDlgItem(Page::IDC_LISTNAMES)->IsWindowEnabled());
}

TEST_F(RecalibrationPageTest, TheEnablingFollowsTheRadiosWhileTheToleranceIsRefused) {
    List("Peptides", kPeptides);
    OpenPage(Method([](CQVMethodMSRecalibrationParams& r) { r.SetListName("Peptides"); }));
    // The text is not a number, so the data exchange fails when the radio is clicked. The list
    // controls must follow the radio all the same, and the user sees one message.
    Type(page, Page::IDC_TOLERANCE, "abc");
    Click(page, Page::IDC_STATISTICAL);
    ASSERT_EQ(ui::Headless::Shown().size(), 1u);
    EXPECT_EQ(ui::Headless::Shown()[0].text, "Please enter a number.");
    EXPECT_FALSE(Enabled(Page::IDC_LISTNAMES));
    EXPECT_FALSE(Enabled(Page::IDC_QUADRATIC));
    Click(page, Page::IDC_DISTANT);
    EXPECT_FALSE(Enabled(Page::IDC_TOLERANCE));
}

TEST_F(RecalibrationPageTest, ToleranceDownToOneTenThousandthIsTaken) {
    struct Case {
        const char* text;
        const char* message; // nullptr: taken
    };
    // The lower bound itself is accepted, while 0.00009 lies just below it and is refused. The
    // upper bound in the message is the largest double.
    const Case cases[] = {
        {"0.0001", nullptr},
        {"1e6", nullptr},
        {"0", "Please enter a number between 0.0001 and 1.79769313486232e+308."},
        {"0.00009", "Please enter a number between 0.0001 and 1.79769313486232e+308."},
        {"ppm", "Please enter a number."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Messages pile up across the cases, and each case counts its own.
        ui::Headless::Clear();
        Page p;
        const CPELTPtr<IMethod> method = Method();
        OpenPage(p, method);
        Type(p, Page::IDC_TOLERANCE, c.text);
        PressOk();
        EXPECT_EQ(SheetOpen(), c.message != nullptr);
        const auto shown = ui::Headless::Shown();
        if (c.message) {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].text, c.message);
            EXPECT_EQ(ui::CWnd::GetFocus()->GetDlgCtrlID(), Page::IDC_TOLERANCE);
            EXPECT_FALSE(method->AreMethodParamsModified());
            // The refused text leaves the method at its initial 500.
            EXPECT_EQ(Recal(*method->GetParams()).GetTolerancePPM(), 500.0);
            // A refused value keeps the sheet open, so it is closed here by hand; after an
            // accepted one OK has already done that.
            sheet.DestroyWindow();
        } else {
            EXPECT_TRUE(shown.empty());
            // An exact comparison works because both sides are the double parsed from the same
            // text.
            EXPECT_EQ(Recal(*method->GetParams()).GetTolerancePPM(), std::stod(c.text));
        }
        // The page is local to this round of the loop, so the sheet must let go of it before it is
        // destroyed.
        sheet.RemovePage(&p);
    }
}

// A list the page cannot show appears as the not-available entry, but the method keeps
// the name it was configured with, also when another value is changed and stored, and
// when the user picks the not-available entry itself.
TEST_F(RecalibrationPageTest, AListThatCannotBeShownKeepsItsConfiguredName) {
    List("Peptides", kPeptides);
    List("Old..Peptides",
         kPeptides); // a title the reader refuses, as it could lead out of the folder
    struct Case {
        const char* configured;
        size_t boxes; // the reader's own message for a refused list
        bool pickNotAvailable;
    };
    const Case cases[] = {
        {"Archived", 0, false},      // no such file
        {"Old..Peptides", 1, false}, // a file that cannot be read
        {"Peptides", 0, true},       // the entry picked by hand
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.configured);
        ui::Headless::Clear();
        Page p;
        const CPELTPtr<IMethod> method =
            Method([&](CQVMethodMSRecalibrationParams& r) { r.SetListName(c.configured); });
        OpenPage(p, method);
        auto* combo = ui::GetDlgItemAs<ui::CComboBox>(&p, Page::IDC_LISTNAMES);
        if (c.pickNotAvailable)
            Pick(p, Page::IDC_LISTNAMES, combo->FindStringExact(-1, "<not available>"));
        EXPECT_EQ(combo->GetLBText(combo->GetCurSel()), "<not available>");
        EXPECT_EQ(p.m_lcCalibrants.GetItemCount(), 0);
        EXPECT_FALSE(p.GetDlgItem(Page::IDC_EDIT)->IsWindowEnabled());
        EXPECT_EQ(ui::Headless::Shown().size(), c.boxes);
        // Changing another value forces a real store. Without it the name could survive merely
        // because nothing was written.
        Type(p, Page::IDC_TOLERANCE, "20");
        PressOk();
        ASSERT_FALSE(SheetOpen());
        const CQVMethodMSRecalibrationParams& stored = Recal(*method->GetParams());
        EXPECT_EQ(stored.GetTolerancePPM(), 20.0);
        // For the first case the combo shows "<not available>", yet the stored name must still be
        // "Archived" and not the text of the entry.
        EXPECT_EQ(stored.GetListName(), c.configured);
        sheet.RemovePage(&p);
    }
}

TEST_F(RecalibrationPageTest, RenamingACalibrantInPlaceShowsUnderscoresAndChangesNothingElse) {
    List("Peptides", kPeptides);
    const CPELTPtr<IMethod> method =
        Method([](CQVMethodMSRecalibrationParams& r) { r.SetListName("Peptides"); });
    const std::string before = Written(method, "a");
    OpenPage(method);
    ui::CListCtrl& list = page.m_lcCalibrants;
    QWidget* widget = list.GetQWidget();
    // The middle of the first row: below the header by half a row height, and 20 pixels in, within
    // the 250 wide name column.
    const QPoint label(20, ui::CListCtrl::HeaderHeight + ui::CListCtrl::RowHeight / 2);
    // The first click selects the row, a second on its label starts the edit.
    QTest::mouseClick(widget, Qt::LeftButton, {}, label);
    EXPECT_EQ(list.GetEditControl(), nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, label);
    ui::CEdit* edit = list.GetEditControl();
    ASSERT_TRUE(edit);
    EXPECT_TRUE(edit->IsWindowVisible());
    EXPECT_EQ(edit->GetWindowText(), "Angiotensin_II");
    // Three spaces, two of them adjacent. Every one becomes its own underscore, giving
    // "Angiotensin_two__b", so runs are not merged.
    edit->SetWindowText("Angiotensin two  b");
    QTest::keyClick(edit->GetQWidget(), Qt::Key_Return);
    EXPECT_EQ(list.GetEditControl(), nullptr);
    // The pointer is used after the edit has ended, so the list must hide its edit control and not
    // delete it at that point.
    EXPECT_FALSE(edit->IsWindowVisible());
    EXPECT_EQ(list.GetItemText(0, 0), "Angiotensin_two__b");
    EXPECT_TRUE(SheetOpen()) << "Enter ends the edit, not the sheet";

    // An empty name is refused, Escape cancels: the label stays either way.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        // F2 edits the focused row, so the second row gets both selection and focus, and the
        // widget the keyboard focus, before the key is sent.
        list.SetItemState(1, ui::LVIS_SELECTED | ui::LVIS_FOCUSED,
                          ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
        widget->setFocus();
        QTest::keyClick(widget, Qt::Key_F2);
        ASSERT_TRUE(list.GetEditControl()) << key;
        list.GetEditControl()->SetWindowText(key == Qt::Key_Return ? "" : "Changed");
        QTest::keyClick(list.GetEditControl()->GetQWidget(), key);
        EXPECT_EQ(list.GetItemText(1, 0), "ACTH") << key;
    }
    EXPECT_TRUE(SheetOpen()) << "Escape ends the edit, not the sheet";
    EXPECT_FALSE(page.IsModified());

    PressOk();
    ASSERT_FALSE(SheetOpen());
    std::string file;
    // The new name lives in the preview alone: the list file, the page's modified flag and the
    // method stay as they were.
    ASSERT_TRUE(platform::fs::ReadFile(Folder() + "/Peptides.ref", file));
    EXPECT_EQ(file, kPeptides);
    EXPECT_FALSE(method->AreMethodParamsModified());
    EXPECT_EQ(Written(method, "b"), before);
}

TEST_F(RecalibrationPageTest, EditOpensTheEditorOnTheListAndReadsTheListsAgain) {
    List("Peptides", kPeptides);
    // Stands in for the real editor: it records the arguments and changes the files as a user
    // might, by replacing the contents of one list and adding another.
    struct Recording : Page {
        Strings calls;
        std::string folder;
        void RunEditor(const std::string& title, const std::string& path,
                       const std::string& extension, const std::string& filter) override {
            calls = {title, path, extension, filter};
            platform::fs::WriteFile(folder + "/Peptides.ref", "Bradykinin 757.39916\n");
            platform::fs::WriteFile(folder + "/Added.ref", "Substance_P 1347.7354\n");
        }
    } recording;
    recording.folder = Folder();
    const CPELTPtr<IMethod> method =
        Method([](CQVMethodMSRecalibrationParams& r) { r.SetListName("peptides"); });
    OpenPage(recording, method);
    EXPECT_EQ(recording.m_cbReferenceLists.GetLBText(recording.m_cbReferenceLists.GetCurSel()),
              "Peptides")
        << "the name matches without regard to case";
    Click(recording, Page::IDC_EDIT);
    // The expected path is built from the name as configured, in lower case, although the combo
    // shows "Peptides".
    EXPECT_EQ(
        recording.calls,
        (Strings{"Edit Reference Mass List", CReferenceMassList::GetRefMassListFullName("peptides"),
                 "ref", "Reference Mass Lists (*.ref)|*.ref|All Files (*.*)|*.*||"}));
    const Strings entries = Entries(recording.m_cbReferenceLists);
    // The new title proves that the combo was filled again, and the single row below that the
    // preview was reread: 757.39916 is shown rounded up as 757.3992.
    EXPECT_NE(std::find(entries.begin(), entries.end(), "Added"), entries.end());
    ASSERT_EQ(recording.m_lcCalibrants.GetItemCount(), 1);
    EXPECT_EQ(recording.m_lcCalibrants.GetItemText(0, 0), "Bradykinin");
    EXPECT_EQ(recording.m_lcCalibrants.GetItemText(0, 1), "757.3992");
}

// With no radio of a group checked the index is outside the group: the store is refused
// with the group's code and the record keeps its values.
TEST_F(RecalibrationPageTest, AStrategyOutsideItsGroupIsRefused) {
    // Pairs the radios of one group with the code expected when none of them is checked. The codes
    // do not fit a positive int32_t, hence the casts to the signed type that GetMessageId is
    // compared with.
    const std::pair<std::vector<int>, int32_t> cases[] = {
        {{Page::IDC_STATISTICAL, Page::IDC_CALIBRANTLIST}, static_cast<int32_t>(0xC82000B2)},
        {{Page::IDC_NEARNEIGHBOUR, Page::IDC_DISTANT, Page::IDC_USERTOLERANCE},
         static_cast<int32_t>(0xC82000B5)},
    };
    for (const auto& [radios, code] : cases) {
        Page p;
        const CPELTPtr<IMethod> method = Method();
        OpenPage(p, method);
        // A valid new tolerance makes a partial store visible: if SaveData wrote it before
        // refusing the strategy, the record would hold 30 and not 500.
        Type(p, Page::IDC_TOLERANCE, "30");
        // SetCheck clears the buttons directly, since clicking a radio checks it and could not
        // leave the group empty.
        for (int id : radios)
            ui::GetDlgItemAs<ui::CButton>(&p, id)->SetCheck(ui::BST_UNCHECKED);
        // A copy, so the direct SaveData call cannot alter the method.
        CQVMethodMSRecalibrationParams record = Recal(*method->GetParams());
        try {
            p.SaveData(record);
            ADD_FAILURE() << "stored";
        } catch (const VEXA::PEAKORA::CPKException& e) {
            EXPECT_EQ(e.GetMessageId(), code);
        }
        EXPECT_EQ(record.GetTolerancePPM(), 500.0);
        sheet.DestroyWindow();
        sheet.RemovePage(&p);
    }
}

// Runs on another fixture, so the folder, the lists and the opening of the page are set up here
// without the helpers above.
TEST_F(Screenshots, RecalibrationPage) {
    const std::string folder = dir / "data/korvane-lumetrik";
    platform::fs::CreateDirectories(folder);
    ASSERT_TRUE(platform::fs::WriteFile(folder + "/Peptides.ref", kPeptides));
    ASSERT_TRUE(platform::fs::WriteFile(folder + "/Standard 2.ref", "Bradykinin 757.39916\n"));
    const CPELTPtr<IMethod> method = ReadMethod(eMethodTypeMS, [](IPKTOFMethodParams& p) {
        Recal(p).SetListName("Peptides");
        Recal(p).SetQuadraticCalibration(true);
    });
    Page page;
    page = Recal(*method->GetParams());
    // The store callback does nothing because this test does not press OK; the sheet is destroyed
    // at the end.
    Open(page, method, [](IPKTOFMethodParams&) {});
    ExpectTidy(page, "recalibration");
    Keep(sheet, "recalibration");
    // The second picture shows the other state of the page, with the list controls disabled by the
    // statistical strategy.
    Click(page, Page::IDC_STATISTICAL);
    Click(page, Page::IDC_NEARNEIGHBOUR);
    Keep(sheet, "recalibration-statistical");
    sheet.DestroyWindow();
    sheet.RemovePage(&page);
}

} // namespace
