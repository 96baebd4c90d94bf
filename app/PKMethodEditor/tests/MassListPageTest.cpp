/*
 * Drives the mass list page in find and edit mode through its controls and checks what it shows
 * and what it stores in the method. DistinctSets fills a method's records, Method reads such a
 * method with a chosen algorithm, and OpenPage loads a page from one record and hands over the
 * step that saves it back. A test then types, picks or spins, confirms with OK where storing
 * matters, and looks at the records or the written method file. Tests that open several pages in a
 * row must take each page off the shared sheet again.
 */
#include "app/PKMethodEditor/EditMassListParams.h"

#include "EditorTestSupport.h"

namespace {

using namespace editortest;
using namespace VEXA::PKMETHODPARAMS;
using VEXA::PKMETHODEDITOR::CQVMethodEditMassListParams;
using Page = CQVMethodEditMassListParams;

// Distinct values in every set, so that a value written into the wrong set shows.
void DistinctSets(IPKTOFMethodParams& p) {
    CQVMethodMassList& m = p.GetMassListFindParams();
    m.m_iPeakFinderAlgorithm = ePeakFinderApex;
    m.m_Apex = {};
    m.m_Apex.m_dPeakWidth = 0.25;
    m.m_Apex.m_dThreshSN = 3;
    m.m_Apex.m_dRelThresholdBasePeak = 5;
    m.m_Apex.m_iMaxNumberOfPeaks = 100;
    m.m_Apex.m_bAssureBaselineSubtraction = true;
    m.m_Centroid.m_dPeakWidth = 0.5;
    m.m_Centroid.m_dCentroidPercent = 50;
    m.m_Centroid.m_dThreshSN = 4;
    m.m_Centroid.m_dRelThresholdBasePeak = 6;
    m.m_Centroid.m_iMaxNumberOfPeaks = 200;
    m.m_Centroid.m_bAssureBaselineSubtraction = false;
    m.m_Quil.m_dGoodnessThreshold = 30;
    m.m_Quil.m_dThreshSN = 2;
    m.m_Quil.m_dFragmentWidth = 1.5;
    m.m_Sum.m_dPeakWidth = 0.75;
    m.m_Sum.m_dThreshSN = 7;
    m.m_Sum.m_dRelThresholdBasePeak = 8;
    m.m_Sum.m_iMaxNumberOfPeaks = 300;
    // The copy must follow the assignments to m, or the edit record would miss them. The count
    // then differs, 40 against 100, so a page that reads or writes the other record shows.
    p.GetMassListEditParams() = m;
    p.GetMassListEditParams().m_Apex.m_iMaxNumberOfPeaks = 40;
}

class MassListPageTest : public EditorTest {
protected:
    // The page over the method's find or edit record.
    void OpenPage(Page& page, const CPELTPtr<IMethod>& method) {
        const bool find = page.m_iMode == Page::eFindMode;
        auto params = method->GetParams();
        page.SetParams(find ? params->GetMassListFindParams() : params->GetMassListEditParams(),
                       find || params->UseSpecificEditParameters());
        Open(page, method, [&page, find](IPKTOFMethodParams& p) {
            // SaveData may change use, as the comparison after it shows. The setter runs just in
            // edit mode and for a flag that differs, so a save without a new flag makes no setter
            // call.
            bool use = find || p.UseSpecificEditParameters();
            page.SaveData(find ? p.GetMassListFindParams() : p.GetMassListEditParams(), use);
            if (!find && use != p.UseSpecificEditParameters())
                p.SetUseSpecificEditParameters(use);
        });
    }
    // The algorithm is set after DistinctSets has copied find into edit, so it reaches the find
    // record alone and the edit record stays on Apex.
    CPELTPtr<IMethod> Method(int algorithm) {
        return ReadMethod(VEXA::PEAKORA::eMethodTypeMS, [algorithm](IPKTOFMethodParams& p) {
            DistinctSets(p);
            p.GetMassListFindParams().m_iPeakFinderAlgorithm = algorithm;
        });
    }
    Page find{Page::eFindMode};
    Page edit{Page::eEditMode};
};

TEST_F(MassListPageTest, CombosHoldTheFourAlgorithmsWithTheirRecordValues) {
    OpenPage(find, Method(ePeakFinderApex));
    EXPECT_EQ(find.GetCaption(), "Mass List Find");
    EXPECT_EQ(edit.GetCaption(), "Mass List Edit");
    ASSERT_EQ(find.m_cbAlgorithm.GetCount(), 4);
    // Item data is the algorithm's record value, not its position: QUIL is at index 2 with value 4
    // and Sum at index 3 with value 5, because 3 is not offered.
    const std::pair<const char*, uintptr_t> expected[] = {
        {"Apex", 1}, {"Centroid", 2}, {"QUIL", 4}, {"Sum", 5}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(find.m_cbAlgorithm.GetLBText(i), expected[i].first);
        EXPECT_EQ(find.m_cbAlgorithm.GetItemData(i), expected[i].second);
    }
    EXPECT_EQ(find.m_cbAlgorithm.GetCurSel(), 0);
    EXPECT_FALSE(Shown(find, Page::IDC_USE_PARAMETERS)) << "find mode has no use-specific box";
    EXPECT_FALSE(find.IsModified()) << "opening marks nothing";
}

TEST_F(MassListPageTest, EachAlgorithmShowsItsRowsLabelsUnitsAndSpins) {
    struct Case {
        int algorithm;
        const char* row1Label;
        const char* row1Unit;  // nullptr: hidden
        const char* row1Text;  // what the first row shows
        const char* row1Up;    // after one click on its up arrow
        const char* row2Label; // nullptr: row hidden
        bool row2Spin, loadButton;
        const char* flag; // nullptr: hidden
        bool flagEnabled;
        bool row4;
    };
    // The loaded text and the text after a click use different formats: 0.5 is shown as "0.5" and
    // becomes "0.60" after a step of 0.1. QUIL's threshold steps by 10, from 30 to 40.
    const Case cases[] = {
        {ePeakFinderApex, "Peak Width:", "m/z", "0.25", "0.35", nullptr, false, false,
         "Assure Baseline Subtraction", true, false},
        {ePeakFinderCentroid, "Peak Width:", "m/z", "0.5", "0.60", "Percent Height:", true, false,
         "Assure Baseline Subtraction", true, false},
        {ePeakFinderQuil, "Quality Factor Threshold:", nullptr, "30", "40",
         "Building Block:", false, true, "Remove Fragment Peaks", true, true},
        {ePeakFinderSum, "Peak Width:", "m/z", "0.75", "0.85", nullptr, false, false, nullptr,
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.algorithm);
        Page page(Page::eFindMode);
        OpenPage(page, Method(c.algorithm));
        for (int id :
             {Page::IDC_ALGORITHM, Page::IDC_SN, Page::IDC_SN_SPIN, Page::IDC_REL, Page::IDC_COUNT})
            EXPECT_TRUE(Shown(page, id)) << id;
        EXPECT_EQ(page.GetDlgItemText(Page::IDC_P1_LABEL), c.row1Label);
        EXPECT_EQ(Shown(page, Page::IDC_P1_UNIT), c.row1Unit != nullptr);
        if (c.row1Unit) {
            EXPECT_EQ(page.GetDlgItemText(Page::IDC_P1_UNIT), c.row1Unit);
        }
        EXPECT_EQ(page.GetDlgItemText(Page::IDC_P1), c.row1Text);
        Spin(page, Page::IDC_P1_SPIN, +1);
        EXPECT_EQ(page.GetDlgItemText(Page::IDC_P1), c.row1Up);
        EXPECT_EQ(Shown(page, Page::IDC_P2), c.row2Label != nullptr);
        if (c.row2Label) {
            EXPECT_EQ(page.GetDlgItemText(Page::IDC_P2_LABEL), c.row2Label);
        }
        EXPECT_EQ(Shown(page, Page::IDC_P2_SPIN), c.row2Spin);
        EXPECT_EQ(Shown(page, Page::IDC_BUILDINGBLOCK_LOAD), c.loadButton);
        EXPECT_EQ(Shown(page, Page::IDC_FLAG), c.flag != nullptr);
        if (c.flag) {
            EXPECT_EQ(page.GetDlgItemText(Page::IDC_FLAG), c.flag);
            EXPECT_EQ(page.GetDlgItem(Page::IDC_FLAG)->IsWindowEnabled() != 0, c.flagEnabled);
        }
        EXPECT_EQ(Shown(page, Page::IDC_P4), c.row4);
        if (c.row4) {
            EXPECT_EQ(page.GetDlgItemText(Page::IDC_P4_LABEL), "Fragment Peak Width:");
            EXPECT_EQ(page.GetDlgItemText(Page::IDC_P4_UNIT), "m/z");
        }
        // The second row's edit ends at the first row's (percent) or at the ">" button.
        if (c.row2Label) {
            ui::CRect p1, p2, button;
            page.GetDlgItem(Page::IDC_P1)->GetWindowRect(&p1);
            page.GetDlgItem(Page::IDC_P2)->GetWindowRect(&p2);
            page.GetDlgItem(Page::IDC_BUILDINGBLOCK_LOAD)->GetWindowRect(&button);
            EXPECT_EQ(p2.right, c.loadButton ? button.left : p1.right);
        }
        // The page is a local of this loop pass and the sheet knows it by address, so it has to be
        // removed before it goes out of scope. Nothing is confirmed, so the spun value is dropped
        // with the window.
        sheet.DestroyWindow();
        sheet.RemovePage(&page);
    }
}

TEST_F(MassListPageTest, SpinsKeepTheirBoundsAndFormats) {
    struct Case {
        int algorithm, spin, edit;
        const char* start;
        int direction;
        const char* shown;
    };
    // A step past a bound stops at the bound: QUIL's 5 less 10 gives 0, not -5, and the relative
    // threshold stays at 100.0. The width has no upper bound and goes on from 100 to 100.10. The
    // count is held at 32767.
    const Case cases[] = {
        {ePeakFinderApex, Page::IDC_SN_SPIN, Page::IDC_SN, "0", -1, "0.0"},        // lower bound
        {ePeakFinderApex, Page::IDC_SN_SPIN, Page::IDC_SN, "1e300", +1, "1e+300"}, // no upper bound
        {ePeakFinderApex, Page::IDC_REL_SPIN, Page::IDC_REL, "100", +1, "100.0"},  // both bounds
        {ePeakFinderApex, Page::IDC_P1_SPIN, Page::IDC_P1, "100", +1, "100.10"},   // lower only
        {ePeakFinderCentroid, Page::IDC_P2_SPIN, Page::IDC_P2, "100", +1, "100.0"}, // percent: both
        {ePeakFinderQuil, Page::IDC_P1_SPIN, Page::IDC_P1, "5", -1, "0"}, // step 10, "%lg"
        {ePeakFinderQuil, Page::IDC_P4_SPIN, Page::IDC_P4, "1000", +1, "1000.10"},
        {ePeakFinderApex, Page::IDC_COUNT_SPIN, Page::IDC_COUNT, "32767", +1, "32767"},
        {ePeakFinderApex, Page::IDC_COUNT_SPIN, Page::IDC_COUNT, "7", +1, "8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.spin) + " from " + c.start);
        Page page(Page::eFindMode);
        OpenPage(page, Method(c.algorithm));
        Type(page, c.edit, c.start);
        Spin(page, c.spin, c.direction);
        const std::string shown = page.GetDlgItemText(c.edit);
        // At 1e300 a double is too coarse for a small step to change it, and its text depends on
        // the format. So the number is read back and need only have kept its size.
        if (std::string(c.shown) == "1e+300") {
            EXPECT_GT(std::strtod(shown.c_str(), nullptr), 1e299) << shown;
        } else {
            EXPECT_EQ(shown, c.shown);
        }
        sheet.DestroyWindow();
        sheet.RemovePage(&page);
    }
}

TEST_F(MassListPageTest, ApexToSumWritesTheWidthToThreeSetsAndTheCommonSetToSumOnly) {
    const CPELTPtr<IMethod> method = Method(ePeakFinderApex);
    // A twin of the same content: one goes through the page, the other has its records changed by
    // hand, and the two written files must match.
    const CPELTPtr<IMethod> direct = Method(ePeakFinderApex);
    OpenPage(find, method);
    // Index 3 is Sum. Sum's own width is 0.75, so the 0.25 still shown below proves that picking
    // an algorithm does not load its stored width.
    Pick(find, Page::IDC_ALGORITHM, 3);
    EXPECT_TRUE(find.IsModified());
    EXPECT_FALSE(Shown(find, Page::IDC_FLAG));
    EXPECT_EQ(find.GetDlgItemText(Page::IDC_P1), "0.25") << "the shown width stays";
    PressOk();
    ASSERT_FALSE(SheetOpen());
    EXPECT_TRUE(method->AreMethodParamsModified());

    // What the page is expected to store: the shown threshold, relative threshold and count, 3, 5
    // and 100 from Apex, replace Sum's 7, 8 and 300. Apex needs no width or flag here, since it
    // already holds 0.25 and true.
    CQVMethodMassList& m = direct->GetParams()->GetMassListFindParams();
    m.m_iPeakFinderAlgorithm = ePeakFinderSum;
    m.m_Sum.m_dThreshSN = 3;
    m.m_Sum.m_dRelThresholdBasePeak = 5;
    m.m_Sum.m_iMaxNumberOfPeaks = 100;
    m.m_Centroid.m_dPeakWidth = m.m_Sum.m_dPeakWidth = 0.25;
    m.m_Centroid.m_bAssureBaselineSubtraction = true; // the one flag, loaded from Apex
    EXPECT_EQ(Written(method, "a"), Written(direct, "b"));
    EXPECT_EQ(method->GetParams()->GetMassListFindParams().m_Centroid.m_dThreshSN, 4)
        << "Centroid's own set kept";
}

TEST_F(MassListPageTest, UnchangedPagesWriteNothingBack) {
    for (int mode : {Page::eFindMode, Page::eEditMode}) {
        SCOPED_TRACE(mode);
        Page page(mode);
        const CPELTPtr<IMethod> method =
            ReadMethod(VEXA::PEAKORA::eMethodTypeMS, [](IPKTOFMethodParams& p) {
                // A save would alter these records: in find mode the one width would replace those
                // of Centroid and Sum, and in edit mode the count of 40 and the baseline flag
                // would be cleared. An equal file therefore proves that no save took place, rather
                // than a save of equal values.
                DistinctSets(p);
                p.SetUseSpecificEditParameters(true);
                p.GetMassListEditParams().m_Apex.m_iMaxNumberOfPeaks = 40;
            });
        const std::string before = Written(method, "b");
        OpenPage(page, method);
        EXPECT_FALSE(page.IsModified());
        PressOk();
        ASSERT_FALSE(SheetOpen());
        EXPECT_FALSE(method->AreMethodParamsModified());
        EXPECT_EQ(Written(method, "a"), before);
        sheet.RemovePage(&page);
    }
}

TEST_F(MassListPageTest, EditModeStoresNoPeakCountAndNoBaselineOnceChanged) {
    const CPELTPtr<IMethod> method =
        ReadMethod(VEXA::PEAKORA::eMethodTypeMS, [](IPKTOFMethodParams& p) {
            DistinctSets(p);
            p.SetUseSpecificEditParameters(true);
            p.GetMassListEditParams().m_Apex.m_iMaxNumberOfPeaks = 40;
        });
    OpenPage(edit, method);
    EXPECT_TRUE(Shown(edit, Page::IDC_USE_PARAMETERS));
    EXPECT_FALSE(edit.GetDlgItem(Page::IDC_COUNT)->IsWindowEnabled());
    EXPECT_FALSE(edit.GetDlgItem(Page::IDC_COUNT_SPIN)->IsWindowEnabled());
    EXPECT_FALSE(edit.GetDlgItem(Page::IDC_FLAG)->IsWindowEnabled())
        << "baseline box disabled in edit mode";
    // Some change is needed, since an untouched page stores nothing. Changing the width makes the
    // page store the count and the baseline flag as well.
    Type(edit, Page::IDC_P1, "0.3");
    PressOk();
    ASSERT_FALSE(SheetOpen());
    const CQVMethodMassList& m = method->GetParams()->GetMassListEditParams();
    // The count goes from 40 to 0 and the Apex flag from true to false. Centroid's flag was false
    // before, so its check shows that Apex's true was not copied there.
    EXPECT_EQ(m.m_Apex.m_iMaxNumberOfPeaks, 0);
    EXPECT_FALSE(m.m_Apex.m_bAssureBaselineSubtraction);
    EXPECT_FALSE(m.m_Centroid.m_bAssureBaselineSubtraction);
    EXPECT_EQ(m.m_Apex.m_dPeakWidth, 0.3);
}

TEST_F(MassListPageTest, ClearedUseSpecificHidesAlgorithmAndRows) {
    const CPELTPtr<IMethod> method =
        ReadMethod(VEXA::PEAKORA::eMethodTypeMS, [](IPKTOFMethodParams& p) {
            DistinctSets(p);
            p.SetUseSpecificEditParameters(true);
        });
    OpenPage(edit, method);
    EXPECT_TRUE(Shown(edit, Page::IDC_ALGORITHM));
    Click(edit, Page::IDC_USE_PARAMETERS);
    EXPECT_TRUE(edit.IsModified());
    // Apex hides the second and fourth rows anyway; for these two the check is that clearing the
    // box does not bring them out.
    for (int id : {Page::IDC_ALGORITHM, Page::IDC_ALGORITHM_LABEL, Page::IDC_SN, Page::IDC_REL,
                   Page::IDC_COUNT, Page::IDC_P1, Page::IDC_P1_LABEL, Page::IDC_P2, Page::IDC_FLAG,
                   Page::IDC_P4})
        EXPECT_FALSE(Shown(edit, id)) << id;
    EXPECT_TRUE(Shown(edit, Page::IDC_USE_PARAMETERS));
    PressOk();
    ASSERT_FALSE(SheetOpen());
    EXPECT_FALSE(method->GetParams()->UseSpecificEditParameters());
}

TEST_F(MassListPageTest, PercentAboveHundredIsRefusedWithTheFocusOnItsEdit) {
    const CPELTPtr<IMethod> method = Method(ePeakFinderCentroid);
    OpenPage(find, method);
    // 101 is just above the range and 100, typed below, is its inclusive end. The same open sheet
    // must accept the corrected value after the refusal.
    Type(find, Page::IDC_P2, "101");
    PressOk();
    EXPECT_TRUE(SheetOpen());
    EXPECT_EQ(sheet.m_iKeptOpen, 1);
    const auto shown = ui::Headless::Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Please enter a number between 0 and 100.");
    ui::CWnd* focus = ui::CWnd::GetFocus();
    ASSERT_TRUE(focus);
    EXPECT_EQ(focus->GetDlgCtrlID(), Page::IDC_P2);
    EXPECT_FALSE(method->AreMethodParamsModified());

    Type(find, Page::IDC_P2, "100");
    PressOk();
    EXPECT_FALSE(SheetOpen());
    EXPECT_EQ(method->GetParams()->GetMassListFindParams().m_Centroid.m_dCentroidPercent, 100);
}

TEST_F(MassListPageTest, QuilTakesANegativeQualityFactor) {
    const CPELTPtr<IMethod> method = Method(ePeakFinderQuil);
    OpenPage(find, method);
    // Zero bounds the arrows of this row, as the spin cases show, but not what is typed. -12.5 is
    // exact in binary, so it can be compared for equality.
    Type(find, Page::IDC_P1, "-12.5");
    PressOk();
    ASSERT_FALSE(SheetOpen());
    EXPECT_TRUE(ui::Headless::Shown().empty());
    EXPECT_EQ(method->GetParams()->GetMassListFindParams().m_Quil.m_dGoodnessThreshold, -12.5);
}

} // namespace
