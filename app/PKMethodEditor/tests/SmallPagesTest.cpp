/*
 * Drives the processing, display and ZOLT pages through their controls and checks what reaches the
 * method. A page is filled from the method's record, opened in the fixture's sheet with a callback
 * that saves it back, changed as a user would, and confirmed with OK. The outcome is read from the
 * record itself, or the method is written out and compared with a second reading of the same
 * method whose record was changed directly. Refused input is recognised by the sheet staying open
 * and by the messages that the headless UI has collected.
 */
#include "app/PKMethodEditor/EditDisplayPages.h"
#include "app/PKMethodEditor/EditProcessing.h"

#include "EditorTestSupport.h"

namespace {

using namespace editortest;
using namespace VEXA::PKMETHODEDITOR;
using namespace VEXA::PKMETHODPARAMS;
using VEXA::PEAKORA::eMethodTypeMS;
using VEXA::PEAKORA::eMethodTypeZOLTSegment;
using VEXA::PEAKORA::IPKZOLTSegMethodParams;
using Proc = CQVMethodEditProcessing;
using Display = CQVMethodEditDisplayPage;

class ProcessingPageTest : public EditorTest {
protected:
    // The page must be filled before Open shows it. The callback captures this and may run long
    // after OpenPage has returned, at OK, which works because page is a member of the fixture and
    // not a local.
    void OpenPage(const CPELTPtr<IMethod>& method) {
        page = method->GetParams()->GetProcParams();
        Open(page, method, [this](IPKTOFMethodParams& p) { page.SaveData(p.GetProcParams()); });
    }
    // The algorithm is taken as an int and cast, so a test can also store a value that the page
    // does not list, such as 7.
    CPELTPtr<IMethod> Method(int algorithm, int cycles = 4) {
        return ReadMethod(eMethodTypeMS, [=](IPKTOFMethodParams& p) {
            p.GetProcParams().m_eSmoothingAlgorithm = static_cast<_ESmoothingAlgorithm>(algorithm);
            p.GetProcParams().m_iSmoothingCycles = cycles;
        });
    }
    Proc page;
};

TEST_F(ProcessingPageTest, ChangesThroughTheControlsWriteTheSameFileAsTheRecord) {
    // Two separate readings of the same method: one is changed through the page, the other on its
    // record, and both must write the same file.
    const CPELTPtr<IMethod> method = Method(eSmoothSavitzkyGolay);
    const CPELTPtr<IMethod> direct = Method(eSmoothSavitzkyGolay);
    OpenPage(method);
    // Item data equals the item's index, so the Pick of index 2 below means Square, which the
    // direct record sets as eSmoothSquare.
    ASSERT_EQ(page.m_cbSmoothingAlgorithm.GetCount(), 4);
    const char* names[] = {"Savitzky Golay", "Gauss", "Square", "Chemical Noise"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(page.m_cbSmoothingAlgorithm.GetLBText(i), names[i]);
        EXPECT_EQ(page.m_cbSmoothingAlgorithm.GetItemData(i), static_cast<uintptr_t>(i));
    }
    // Filling the controls on opening must not count as a change by the user.
    EXPECT_FALSE(page.IsModified());
    Pick(page, Proc::IDC_ALGORITHM, 2);
    Type(page, Proc::IDC_WIDTH, "0.35");
    Type(page, Proc::IDC_FLATNESS, "0.5");
    Type(page, Proc::IDC_CYCLES, "100");
    Click(page, Proc::IDC_REPLACE);
    EXPECT_TRUE(page.IsModified());
    PressOk();
    // If OK had been refused, nothing would have been saved and comparing the files would mean
    // little, so the test stops here.
    ASSERT_FALSE(SheetOpen());

    CQVMethodProcParams& r = direct->GetParams()->GetProcParams();
    r.m_eSmoothingAlgorithm = eSmoothSquare;
    r.m_dSmoothingWidth = 0.35;
    r.m_dBaselineFlatness = 0.5;
    r.m_iSmoothingCycles = 100;
    // The click toggles whatever the file held, so the record's flag is inverted too and not set
    // to a fixed value.
    r.m_bReplaceOriginalSpectrum = !r.m_bReplaceOriginalSpectrum;
    EXPECT_EQ(Written(method, "a"), Written(direct, "b"));
}

TEST_F(ProcessingPageTest, ChemicalNoiseHidesTheCyclesRow) {
    OpenPage(Method(eSmoothChemicalNoise));
    EXPECT_FALSE(Shown(page, Proc::IDC_CYCLES));
    EXPECT_FALSE(Shown(page, Proc::IDC_CYCLES_LABEL));
    EXPECT_TRUE(Shown(page, Proc::IDC_WIDTH));
    // Index 1 is Gauss, which uses cycles: the row has to come back at once, without reopening the
    // page.
    Pick(page, Proc::IDC_ALGORITHM, 1);
    EXPECT_TRUE(Shown(page, Proc::IDC_CYCLES));
    EXPECT_TRUE(Shown(page, Proc::IDC_CYCLES_LABEL));
    EXPECT_TRUE(page.IsModified());
}

TEST_F(ProcessingPageTest, RangesAreCheckedAndRefusalsKeepTheSheetOpen) {
    struct Case {
        int edit;
        const char* text;
        const char* message; // nullptr: taken
    };
    // The refused values lie outside their ranges, for example 0 cycles where 1 is the least and a
    // width of 101 where 100 is the most. The accepted ones, 100 cycles and a flatness of 1, sit
    // exactly on the upper limit and show that it is included.
    const Case cases[] = {
        {Proc::IDC_FLATNESS, "1.5", "Please enter a number between 0 and 1."},
        {Proc::IDC_CYCLES, "0", "Please enter an integer between 1 and 100."},
        {Proc::IDC_WIDTH, "101", "Please enter a number between 0 and 100."},
        {Proc::IDC_CYCLES, "100", nullptr},
        {Proc::IDC_FLATNESS, "1", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Messages collected in an earlier case would upset the count of exactly one below.
        ui::Headless::Clear();
        Proc proc;
        const CPELTPtr<IMethod> method = Method(eSmoothGauss);
        proc = method->GetParams()->GetProcParams();
        Open(proc, method, [&proc](IPKTOFMethodParams& p) { proc.SaveData(p.GetProcParams()); });
        Type(proc, c.edit, c.text);
        PressOk();
        EXPECT_EQ(SheetOpen(), c.message != nullptr);
        const auto shown = ui::Headless::Shown();
        if (c.message) {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].text, c.message);
            // A refusal also puts the focus back on the edit that caused it.
            EXPECT_EQ(ui::CWnd::GetFocus()->GetDlgCtrlID(), c.edit);
            EXPECT_FALSE(method->AreMethodParamsModified());
            // After a refusal the sheet is still open and has to be closed by hand; in the
            // accepted case OK has already closed it.
            sheet.DestroyWindow();
        } else {
            EXPECT_TRUE(shown.empty());
            EXPECT_TRUE(method->AreMethodParamsModified());
        }
        // proc ends with this pass, so the sheet must let go of it before the next case opens its
        // own page.
        sheet.RemovePage(&proc);
    }
}

TEST_F(ProcessingPageTest, HiddenCyclesAndAnUnlistedAlgorithmAreKept) {
    // Chemical Noise with a stored cycles value outside the range: hidden, so kept.
    const CPELTPtr<IMethod> noise = Method(eSmoothChemicalNoise, 0);
    // The stored 0 would be refused if the cycles edit were checked, so OK succeeds only if a
    // hidden edit is neither checked nor saved.
    OpenPage(noise);
    Type(page, Proc::IDC_WIDTH, "0.4");
    PressOk();
    ASSERT_FALSE(SheetOpen());
    EXPECT_TRUE(ui::Headless::Shown().empty());
    EXPECT_EQ(noise->GetParams()->GetProcParams().m_iSmoothingCycles, 0);
    EXPECT_EQ(noise->GetParams()->GetProcParams().m_dSmoothingWidth, 0.4);

    // The same page object is opened a second time, so it is taken out of the sheet first.
    sheet.RemovePage(&page);
    const CPELTPtr<IMethod> unlisted = Method(7);
    OpenPage(unlisted);
    // The list holds the values 0 to 3, so 7 selects nothing. Saving must then leave the stored
    // algorithm alone and not derive one from the selection of -1.
    EXPECT_EQ(page.m_cbSmoothingAlgorithm.GetCurSel(), -1);
    Type(page, Proc::IDC_WIDTH, "0.3");
    PressOk();
    ASSERT_FALSE(SheetOpen());
    EXPECT_EQ(unlisted->GetParams()->GetProcParams().m_eSmoothingAlgorithm, 7);
}

class DisplayPagesTest : public EditorTest {
protected:
    void OpenDisplay(const CPELTPtr<IMethod>& method) {
        display = method->GetParams()->GetDisplayParams();
        Open(display, method,
             [this](IPKTOFMethodParams& p) { display.SaveData(p.GetDisplayParams()); });
    }
    CPELTPtr<IMethod> WithPrecision(int precision) {
        return ReadMethod(eMethodTypeMS, [=](IPKTOFMethodParams& p) {
            p.GetDisplayParams().m_iMassPrecision = precision;
        });
    }
    Display display;
    CPKMethodEditZOLT zolt;
};

TEST_F(DisplayPagesTest, ArrowsStepThePrecisionWithinZeroToSix) {
    struct Case {
        int precision, direction;
        const char* shown;
        bool modified;
    };
    // At 6 an upward step and at 0 a downward step change neither the text nor the modified state;
    // from 3 the arrows reach 4 and 2 and mark the page modified.
    const Case cases[] = {
        {6, +1, "6", false}, {0, -1, "0", false}, {3, +1, "4", true}, {3, -1, "2", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.precision) + (c.direction > 0 ? " up" : " down"));
        Display page;
        const CPELTPtr<IMethod> method = WithPrecision(c.precision);
        page = method->GetParams()->GetDisplayParams();
        Open(page, method, [&page](IPKTOFMethodParams& p) { page.SaveData(p.GetDisplayParams()); });
        EXPECT_EQ(page.GetDlgItemText(Display::IDC_MASSPRECISION), std::to_string(c.precision));
        Spin(page, Display::IDC_MASS_SPINNER, c.direction);
        EXPECT_EQ(page.GetDlgItemText(Display::IDC_MASSPRECISION), c.shown);
        EXPECT_EQ(page.IsModified() != 0, c.modified);
        sheet.DestroyWindow();
        sheet.RemovePage(&page);
    }
}

TEST_F(DisplayPagesTest, SevenIsRefusedAndSixWritesLikeTheRecord) {
    const CPELTPtr<IMethod> method = WithPrecision(2);
    const CPELTPtr<IMethod> direct = WithPrecision(2);
    OpenDisplay(method);
    Type(display, Display::IDC_MASSPRECISION, "7");
    PressOk();
    EXPECT_TRUE(SheetOpen());
    ASSERT_EQ(ui::Headless::Shown().size(), 1u);
    EXPECT_EQ(ui::Headless::Shown()[0].text, "Please enter an integer between 0 and 6.");
    // The correction is typed into the sheet that refused 7, so this also shows that a refusal
    // leaves the page usable.
    Type(display, Display::IDC_MASSPRECISION, "6");
    PressOk();
    ASSERT_FALSE(SheetOpen());
    direct->GetParams()->GetDisplayParams().m_iMassPrecision = 6;
    EXPECT_EQ(Written(method, "a"), Written(direct, "b"));
}

TEST_F(DisplayPagesTest, TickingSmoothingSetsOnlyThatFlag) {
    // Both flags start out false whatever the file holds, so one click is certain to set
    // smoothing, and a baseline flag that came on by mistake would show.
    auto cleared = [](IPKTOFMethodParams& p) {
        IPKZOLTSegMethodParams* seg = nullptr;
        ASSERT_TRUE(p.QueryMethodParamsInterface(reinterpret_cast<void**>(&seg),
                                                 IPKTOFMethodParams::eZOLTSegment));
        seg->GetZOLTPasteParams().m_bSmooth = false;
        seg->GetZOLTPasteParams().m_bSubtractBaseline = false;
    };
    const CPELTPtr<IMethod> method = ReadMethod(eMethodTypeZOLTSegment, cleared);
    const CPELTPtr<IMethod> direct = ReadMethod(eMethodTypeZOLTSegment, cleared);
    auto paste = [](const CPELTPtr<IMethod>& m) -> CPKMethodZOLTPasteParams& {
        IPKZOLTSegMethodParams* seg = nullptr;
        m->GetParams()->QueryMethodParamsInterface(reinterpret_cast<void**>(&seg),
                                                   IPKTOFMethodParams::eZOLTSegment);
        return seg->GetZOLTPasteParams();
    };
    zolt.SetParams(paste(method));
    // The callback ignores its argument and reaches the paste parameters through the method, since
    // they belong to the ZOLT segment interface.
    Open(zolt, method, [&](IPKTOFMethodParams&) { zolt.SaveData(paste(method)); });
    EXPECT_EQ(zolt.GetCaption(), "ZOLT");
    EXPECT_EQ(zolt.GetDlgItemText(CPKMethodEditZOLT::IDC_DOSMOOTH),
              "Perform Smoothing before Pasting");
    Click(zolt, CPKMethodEditZOLT::IDC_DOSMOOTH);
    EXPECT_TRUE(zolt.IsModified());
    PressOk();
    ASSERT_FALSE(SheetOpen());
    EXPECT_TRUE(paste(method).m_bSmooth);
    EXPECT_FALSE(paste(method).m_bSubtractBaseline);
    paste(direct).m_bSmooth = true;
    EXPECT_EQ(Written(method, "a"), Written(direct, "b"));
}

} // namespace
