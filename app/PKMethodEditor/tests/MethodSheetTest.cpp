// The method sheets through the export, as the main program runs them: which sheet and
// pages each method kind gets, that OK and Apply write into the caller's object only
// what the user changed (byte for byte in the method file), and how failures end.

#include "SheetTestSupport.h"

#include "app/support/PKException.h"
#include "app/support/exception/ExceptionHandling.h"

namespace {

using namespace editortest;
using namespace VEXA::PKMETHODEDITOR;
using namespace VEXA::PKMETHODPARAMS;
using VEXA::PEAKORA::EMethodType;
using VEXA::PEAKORA::IPKZOLTSegMethodParams;
using Page = CQVMethodEditMassListParams;

// The code exceeds the largest int32_t, so the cast yields the negative number that message ids of
// this type carry.
constexpr int32_t kDataExchange = static_cast<int32_t>(0xC8200082);

// Records that differ from the defaults: a find record that the default-edit record of a
// fresh object was not derived from, and an edit record of its own. They hold what the
// peak-finding pages store for the values they show (one peak width for every set, no
// peak limit and no baseline requirement when editing), so that only typed values change.
void NonDefaultRecords(IPKTOFMethodParams& p, bool useSpecific) {
    CQVMethodMassList& find = p.GetMassListFindParams();
    find.m_iPeakFinderAlgorithm = ePeakFinderApex;
    find.m_Apex.m_dPeakWidth = find.m_Centroid.m_dPeakWidth = find.m_Sum.m_dPeakWidth = 0.3;
    find.m_Apex.m_dThreshSN = 4;
    find.m_Apex.m_iMaxNumberOfPeaks = 120;
    CQVMethodMassList& edit = p.GetMassListEditParams();
    // The edit record starts as a copy of find and then departs from it in the threshold, 6
    // against 4, the limit, 0 against 120, and the baseline flags. The copy must come after find
    // is complete and before these changes.
    edit = find;
    edit.m_Apex.m_dThreshSN = 6;
    edit.m_Apex.m_iMaxNumberOfPeaks = 0;
    edit.m_Apex.m_bAssureBaselineSubtraction = edit.m_Centroid.m_bAssureBaselineSubtraction = false;
    p.SetUseSpecificEditParameters(useSpecific);
    p.GetDisplayParams().m_iMassPrecision = 2;
}

struct Kind {
    EMethodType type;
    std::vector<std::string> tabs;
    // It is 0 for kinds without that page, as an id without a tab opens the first one.
    int recalibrationTab; // where start id 2 opens
};

const std::vector<std::string> kGeneralTabs = {"Mass List Find", "Mass List Edit", "Process",
                                               "Mass List Layout", "Display"};

class MethodSheetTest : public SheetTest {
protected:
    CPELTPtr<IMethod> Method(EMethodType type, bool useSpecific) {
        return ReadMethod(type, [=](IPKTOFMethodParams& p) { NonDefaultRecords(p, useSpecific); });
    }
};

TEST_F(MethodSheetTest, EachKindOpensItsSheetWithItsTabsAndStartPage) {
    // The extra page sits at index 3, which moves the layout and display pages one place to the
    // right of where kGeneralTabs has them.
    const std::vector<std::string> ms = {"Mass List Find",       "Mass List Edit",   "Process",
                                         "Recalibration Masses", "Mass List Layout", "Display"};
    const std::vector<std::string> zolt = {"Mass List Find", "Mass List Edit",   "Process",
                                           "ZOLT",           "Mass List Layout", "Display"};
    const Kind kinds[] = {{VEXA::PEAKORA::eMethodTypeMS, ms, 3},
                          {VEXA::PEAKORA::eMethodTypeZOLTSegment, zolt, 0},
                          {VEXA::PEAKORA::eMethodTypeUnspecified, kGeneralTabs, 0},
                          {VEXA::PEAKORA::eMethodTypeZOLT, kGeneralTabs, 0},
                          {VEXA::PEAKORA::eMethodTypeVrek, kGeneralTabs, 0}};
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.type);
        const CPELTPtr<IMethod> method = Method(kind.type, true);
        struct Start {
            int id;
            int tab;
        };
        // Ids are page ids, not tab indexes: 4 is the display page, at 4 or 5 depending on the
        // sheet, and 5 is the processing page, at 2. An id without a page (19) and one outside the
        // table (-1) both open the first tab.
        const Start starts[] = {{2, kind.recalibrationTab},
                                {4, static_cast<int>(kind.tabs.size()) - 1},
                                {5, 2},
                                {6, kind.type == VEXA::PEAKORA::eMethodTypeZOLTSegment ? 3 : 0},
                                {19, 0},
                                {-1, 0}};
        for (const Start& start : starts) {
            SCOPED_TRACE(start.id);
            Show(method->GetParams(), start.id, [&](CQVMethodEditSheet& sheet) {
                EXPECT_EQ(sheet.GetWindowText(), "Peptides* [Run1] - Method Parameters");
                EXPECT_EQ(Tabs(sheet), kind.tabs);
                EXPECT_EQ(sheet.GetActiveIndex(), start.tab);
                EXPECT_TRUE(sheet.GetActivePage()->IsWindowVisible());
                ui::CWnd* apply = sheet.GetDlgItem(static_cast<int>(ui::ID_APPLY_NOW));
                ASSERT_TRUE(apply);
                EXPECT_FALSE(apply->IsWindowEnabled()) << "nothing changed yet";
                EXPECT_TRUE(sheet.GetDlgItem(ui::IDOK)->IsWindowEnabled());
                Press(sheet, ui::IDCANCEL);
            });
            EXPECT_EQ(host.m_iSheetsSeen, 1);
            EXPECT_FALSE(host.m_bLeftOpen);
            // The count runs on from sheet to sheet, so it is reset for the next start.
            host.m_iSheetsSeen = 0;
        }
    }
}

TEST_F(MethodSheetTest, ThePageTableGivesEachIdItsTabPerSheet) {
    // positions is indexed by page id and holds the tab position, -1 where the sheet has no such
    // page. For the MS sheet id 5 gives 2, the processing tab, and id 2 gives 3, the recalibration
    // tab.
    struct Row {
        EMethodType type;
        int positions[7];
    };
    const Row rows[] = {{VEXA::PEAKORA::eMethodTypeUnspecified, {0, 1, -1, 3, 4, 2, -1}},
                        {VEXA::PEAKORA::eMethodTypeMS, {0, 1, 3, 4, 5, 2, -1}},
                        {VEXA::PEAKORA::eMethodTypeZOLTSegment, {0, 1, -1, 4, 5, 2, 3}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        const MethodParamsPtr params = Method(row.type, false)->GetParams();
        // The sheets are built directly and not shown: AddAllPages alone fills the positions.
        std::unique_ptr<CQVMethodEditSheet> sheet;
        if (row.type == VEXA::PEAKORA::eMethodTypeMS)
            sheet = std::make_unique<CPKMSMethodSheet>("t", params);
        else if (row.type == VEXA::PEAKORA::eMethodTypeZOLTSegment)
            sheet = std::make_unique<CPKZOLTMethodSheet>("t", params);
        else
            sheet = std::make_unique<CQVMethodEditSheet>("t", params);
        ASSERT_EQ(sheet->PageTable().size(), 20u);
        for (int id = 0; id < 20; ++id)
            EXPECT_EQ(sheet->PageTable()[id].m_iPagePos, -1) << "before AddAllPages, id " << id;
        sheet->AddAllPages();
        for (int id = 0; id < 20; ++id) {
            const CPageIdx& entry = sheet->PageTable()[id];
            EXPECT_EQ(entry.m_iPageId, id);
            EXPECT_EQ(entry.m_iSubPagePos, -1);
            // A row covers ids 0 to 6; the guard keeps the index inside positions and requires -1
            // for ids 7 to 19.
            EXPECT_EQ(entry.m_iPagePos, id < 7 ? row.positions[id] : -1) << "id " << id;
        }
    }
}

// One value changed on every page through its controls, then OK: the caller's method
// file equals the one written from the records changed directly.
TEST_F(MethodSheetTest, OneChangeOnEveryPageWritesTheSameFileAsTheRecords) {
    for (EMethodType type : {VEXA::PEAKORA::eMethodTypeMS, VEXA::PEAKORA::eMethodTypeZOLTSegment,
                             VEXA::PEAKORA::eMethodTypeUnspecified}) {
        SCOPED_TRACE(type);
        const CPELTPtr<IMethod> method = Method(type, true);
        const CPELTPtr<IMethod> direct = Method(type, true);
        Show(method->GetParams(), 0, [&](CQVMethodEditSheet& sheet) {
            // Start id 0 opens the find page, so its controls exist at once. A page's window is
            // made when its tab is first opened, so the others must be selected before anything is
            // typed in them.
            Type(sheet.m_MassListFindPage, Page::IDC_P1, "0.45");
            SelectTab(sheet, 1);
            Type(sheet.m_MassListEditPage, Page::IDC_SN, "9");
            SelectTab(sheet, 2);
            Type(sheet.m_ProcessingPage, CQVMethodEditProcessing::IDC_WIDTH, "0.35");
            // The position is looked up because the layout page is at 3 on the general sheet and
            // at 4 on the other two.
            SelectTab(sheet, sheet.PagePosition(ePageLayout));
            auto& list = *sheet.m_LayoutPage.m_ListBoxEditor.GetListBoxPtr();
            // The second line, index 1, moves to the top, which the expected column ids {2, 1}
            // below mirror. The messages are pumped so that the move is done before the page is
            // left.
            list.SetCurSel(1);
            list.SendMessage(ui::WM_SYSKEYDOWN, ui::VK_UP, 1); // Alt+Up moves the line up
            ui::PumpMessages();
            SelectTab(sheet, sheet.PagePosition(ePageDisplay));
            Type(sheet.m_DisplayPage, CQVMethodEditDisplayPage::IDC_MASSPRECISION, "4");
            // The concrete sheet decides which extra page is changed; the general sheet matches
            // neither cast and gets only the five common changes.
            if (auto* ms = dynamic_cast<CPKMSMethodSheet*>(&sheet)) {
                SelectTab(sheet, sheet.PagePosition(ePageRecalibration));
                Click(ms->m_RecalibrationPage, CQVMethodEditMSRecalibrationPage::IDC_STATISTICAL);
            }
            if (auto* zolt = dynamic_cast<CPKZOLTMethodSheet*>(&sheet)) {
                SelectTab(sheet, sheet.PagePosition(ePageZOLTPaste));
                Click(zolt->m_ZOLTPage, CPKMethodEditZOLT::IDC_DOSMOOTH);
            }
            EXPECT_TRUE(sheet.GetDlgItem(static_cast<int>(ui::ID_APPLY_NOW))->IsWindowEnabled());
            Press(sheet, ui::IDOK);
        });
        EXPECT_FALSE(host.m_bLeftOpen);
        EXPECT_TRUE(method->GetParams()->IsModified());

        IPKTOFMethodParams& r = *direct->GetParams();
        CQVMethodMassList& find = r.GetMassListFindParams();
        // The one width box of the page is stored in three sets, while the threshold of the edit
        // page goes to the set of the chosen algorithm, here Apex.
        find.m_Apex.m_dPeakWidth = find.m_Centroid.m_dPeakWidth = find.m_Sum.m_dPeakWidth = 0.45;
        r.GetMassListEditParams().m_Apex.m_dThreshSN = 9;
        r.GetProcParams().m_dSmoothingWidth = 0.35;
        r.GetDisplayParams().m_iMassPrecision = 4;
        r.GetMassListLayoutParams().m_aColumnIDs = {2, 1};
        if (type == VEXA::PEAKORA::eMethodTypeMS) {
            // The facet comes back as void*, so the cast must name exactly the interface that was
            // asked for; the compiler cannot check the pair.
            void* facet = nullptr;
            ASSERT_TRUE(r.QueryMethodParamsInterface(&facet, IPKTOFMethodParams::eMS));
            auto& recalibration =
                static_cast<VEXA::PEAKORA::IPKMSMethodParams*>(facet)->GetMSRecalibrationParams();
            recalibration.SetCalibrationStrategy(eStatisticalPeptideCalibration);
            // The page shows an empty list name as the default entry and stores that.
            recalibration.SetListName("<not set>");
        }
        if (type == VEXA::PEAKORA::eMethodTypeZOLTSegment) {
            void* facet = nullptr;
            ASSERT_TRUE(r.QueryMethodParamsInterface(&facet, IPKTOFMethodParams::eZOLTSegment));
            auto& paste = static_cast<IPKZOLTSegMethodParams*>(facet)->GetZOLTPasteParams();
            // A click flips the box, so the expectation flips the record's value and does not
            // depend on its default.
            paste.m_bSmooth = !paste.m_bSmooth;
        }
        EXPECT_EQ(Written(method, "a"), Written(direct, "b"));
        EXPECT_TRUE(faultkeeper->calls.empty());
    }
}

// With the use-specific flag clear the method file keeps its stored edit record when
// another page changes.
TEST_F(MethodSheetTest, AChangeWhileUseSpecificIsClearKeepsTheStoredEditRecord) {
    // The stored edit record differs from find (threshold 6 against 4), so a record rebuilt from
    // find would change the file although its flag is clear.
    const CPELTPtr<IMethod> method = Method(VEXA::PEAKORA::eMethodTypeUnspecified, false);
    const CPELTPtr<IMethod> direct = Method(VEXA::PEAKORA::eMethodTypeUnspecified, false);
    Show(method->GetParams(), ePageDisplay, [&](CQVMethodEditSheet& sheet) {
        Type(sheet.m_DisplayPage, CQVMethodEditDisplayPage::IDC_MASSPRECISION, "4");
        Press(sheet, ui::IDOK);
    });
    EXPECT_TRUE(method->GetParams()->IsModified());
    direct->GetParams()->GetDisplayParams().m_iMassPrecision = 4;
    EXPECT_EQ(Written(method, "a"), Written(direct, "b"));
}

// OK without a change, on methods whose stored default-edit record is not the one their
// find record would give: nothing is marked and the file stays as it was.
TEST_F(MethodSheetTest, OkWithoutAChangeLeavesTheCallerAndItsFileUntouched) {
    for (EMethodType type :
         {VEXA::PEAKORA::eMethodTypeMS, VEXA::PEAKORA::eMethodTypeZOLTSegment,
          VEXA::PEAKORA::eMethodTypeUnspecified, VEXA::PEAKORA::eMethodTypeZOLT}) {
        for (bool useSpecific : {false, true}) {
            SCOPED_TRACE(::testing::Message() << type << " use-specific " << useSpecific);
            const CPELTPtr<IMethod> method = Method(type, useSpecific);
            const std::string before = Written(method, "a");
            Show(method->GetParams(), 0, [&](CQVMethodEditSheet& sheet) {
                // The loop begins at 1 because the sheet opens on tab 0. Opened pages have
                // controls that OK could read back, so this is the case where an unwanted store
                // would show.
                for (int i = 1; i < sheet.GetPageCount(); ++i)
                    SelectTab(sheet, i); // every page opened
                Press(sheet, ui::IDOK);
            });
            EXPECT_FALSE(host.m_bLeftOpen);
            EXPECT_FALSE(method->GetParams()->IsModified());
            EXPECT_EQ(Written(method, "b"), before);
        }
    }
}

TEST_F(MethodSheetTest, ApplyThenCancelKeepsTheAppliedValuesAndUnopenedPagesKeepTheirs) {
    const CPELTPtr<IMethod> method = Method(VEXA::PEAKORA::eMethodTypeMS, true);
    const MethodParamsPtr params = method->GetParams();
    // Copies, not references: the records are compared with their own earlier state after the
    // sheet has closed.
    const CQVMethodMassList find = params->GetMassListFindParams();
    const CQVMethodMassList edit = params->GetMassListEditParams();
    const CQVMethodProcParams proc = params->GetProcParams();
    Show(params, ePageDisplay, [&](CQVMethodEditSheet& sheet) {
        // Three values tell the steps apart: 2 at the start, 5 applied, 3 typed and cancelled. The
        // caller must end at 5.
        Type(sheet.m_DisplayPage, CQVMethodEditDisplayPage::IDC_MASSPRECISION, "5");
        Press(sheet, static_cast<int>(ui::ID_APPLY_NOW));
        EXPECT_EQ(params->GetDisplayParams().m_iMassPrecision, 5) << "applied at once";
        EXPECT_TRUE(params->IsModified());
        EXPECT_FALSE(sheet.GetDlgItem(static_cast<int>(ui::ID_APPLY_NOW))->IsWindowEnabled());
        // Without windows these pages have no controls to read, so storing must leave their
        // records alone; the comparisons at the end check it.
        EXPECT_FALSE(sheet.m_MassListEditPage.m_hWnd) << "the edit page was never opened";
        EXPECT_FALSE(sheet.m_ProcessingPage.m_hWnd);
        Type(sheet.m_DisplayPage, CQVMethodEditDisplayPage::IDC_MASSPRECISION, "3");
        Press(sheet, ui::IDCANCEL);
    });
    EXPECT_EQ(params->GetDisplayParams().m_iMassPrecision, 5);
    EXPECT_TRUE(params->GetMassListFindParams() == find);
    EXPECT_TRUE(params->GetMassListEditParams() == edit);
    EXPECT_TRUE(params->GetProcParams() == proc);
}

TEST_F(MethodSheetTest, ReturnConfirmsAsOkDoes) {
    const MethodParamsPtr params = Method(VEXA::PEAKORA::eMethodTypeMS, true)->GetParams();
    Show(params, ePageDisplay, [&](CQVMethodEditSheet& sheet) {
        ui::CWnd* edit =
            sheet.m_DisplayPage.GetDlgItem(CQVMethodEditDisplayPage::IDC_MASSPRECISION);
        edit->SetWindowText("5");
        // The key message is handed to PreTranslateMessage as the message loop would do, and true
        // means that the sheet has used it up and it must not be dispatched further.
        ui::MSG key{edit->m_hWnd, ui::WM_KEYDOWN, ui::VK_RETURN, 0};
        EXPECT_TRUE(sheet.PreTranslateMessage(&key));
    });
    EXPECT_FALSE(host.m_bLeftOpen);
    EXPECT_EQ(params->GetDisplayParams().m_iMassPrecision, 5);
    EXPECT_TRUE(params->IsModified());
}

TEST_F(MethodSheetTest, OnlyTheUseSpecificBoxPassesItsFlag) {
    const CPELTPtr<IMethod> method = Method(VEXA::PEAKORA::eMethodTypeUnspecified, false);
    const MethodParamsPtr params = method->GetParams();
    Show(params, ePageMassListEdit, [&](CQVMethodEditSheet& sheet) {
        Click(sheet.m_MassListEditPage, Page::IDC_USE_PARAMETERS);
        Press(sheet, ui::IDOK);
    });
    EXPECT_TRUE(params->UseSpecificEditParameters());
    EXPECT_TRUE(params->IsModified());
    // The default-edit record is derived afresh from the find record.
    CQVMethodMassList derived = params->GetMassListFindParams();
    // The method came in with a default-edit record that its find record would not give, so
    // equality here proves that the record was rebuilt on the way back to the caller.
    derived.SetDefaultPeakPickingParams();
    EXPECT_TRUE(params->GetMassListDefaultEditParams() == derived);
}

TEST_F(MethodSheetTest, ARefusedValueKeepsTheSheetOpenAndTheCallerUnchanged) {
    const CPELTPtr<IMethod> method = Method(VEXA::PEAKORA::eMethodTypeMS, true);
    const MethodParamsPtr params = method->GetParams();
    Show(params, ePageMassListFind, [&](CQVMethodEditSheet& sheet) {
        // A change on another page first, so that a partial store would show.
        Type(sheet.m_MassListFindPage, Page::IDC_P1, "0.45");
        SelectTab(sheet, sheet.PagePosition(ePageDisplay));
        // 7 is just above the range of 0 to 6, so OK fails on this page while the find page's 0.45
        // is valid.
        Type(sheet.m_DisplayPage, CQVMethodEditDisplayPage::IDC_MASSPRECISION, "7");
        // Forgets earlier message boxes, so that the count of 1 belongs to this OK.
        ui::Headless::Clear();
        Press(sheet, ui::IDOK);
        ASSERT_EQ(ui::Headless::Shown().size(), 1u);
        EXPECT_EQ(ui::Headless::Shown()[0].text, "Please enter an integer between 0 and 6.");
        EXPECT_TRUE(sheet.IsWindowVisible());
        EXPECT_EQ(sheet.GetActiveIndex(), sheet.PagePosition(ePageDisplay));
        Press(sheet, ui::IDCANCEL);
    });
    EXPECT_FALSE(host.m_bLeftOpen);
    EXPECT_FALSE(params->IsModified());
    EXPECT_EQ(params->GetDisplayParams().m_iMassPrecision, 2);
    // Still 0.3: the valid change must not be stored alone when another page refuses.
    EXPECT_DOUBLE_EQ(params->GetMassListFindParams().m_Apex.m_dPeakWidth, 0.3);
    EXPECT_TRUE(faultkeeper->calls.empty()) << "0xC8200082 is not reported";
}

TEST_F(MethodSheetTest, AnEmptyPointerIsReportedAndOpensNoSheet) {
    Show(MethodParamsPtr(), 0, [](CQVMethodEditSheet&) {});
    EXPECT_EQ(host.m_iSheetsSeen, 0);
    EXPECT_EQ(faultkeeper->PoppedUp(), std::vector<int32_t>{static_cast<int32_t>(0xC82000A6)});
    EXPECT_EQ(faultkeeper->Contexts(), std::vector<std::string>{"QVMethodEditShowSheet"});
    // The last call is the pop-up with the message's inserts: first the source file, then the
    // line. The line is only checked to be there, so that the reporting code can move.
    const auto& popup = faultkeeper->calls.back();
    EXPECT_NE(popup.inserts[0].find("MethodEditorEntry.cpp"), std::string::npos)
        << popup.inserts[0];
    EXPECT_FALSE(popup.inserts[1].empty()) << "the line";
    EXPECT_FALSE(VEXA::PEAKORA::EXCEPTION::GetFaultkeeper()) << "the handling ended with the call";
}

// In the main program the process's exception handling is the program's, started at
// start-up (here as for a start by the object layer: pop-ups off). The sheet's call leaves
// it as it found it: the same connection, still started, the flag back; its own failures
// pop up meanwhile.
TEST_F(MethodSheetTest, TheProgramsExceptionHandlingOutlivesTheSheet) {
    namespace EXCEPTION = VEXA::PEAKORA::EXCEPTION;
    // The test plays the main program and starts the handling itself, with pop-ups off, before any
    // sheet runs.
    EXCEPTION::InitExceptionHandling(nullptr, faultkeeper, false);
    const auto expectProgramsHandling = [&](const char* when) {
        EXPECT_TRUE(EXCEPTION::IsExceptionHandlingStarted()) << when;
        EXPECT_EQ(EXCEPTION::GetFaultkeeper(), faultkeeper) << when;
        // The call returns the flag it replaces, so passing false both reads the setting and
        // leaves it as the program set it.
        const bool flag = EXCEPTION::EnableExceptionDialog(false);
        EXPECT_FALSE(flag) << when;
    };

    Show(Method(VEXA::PEAKORA::eMethodTypeMS, true)->GetParams(), 0,
         [](CQVMethodEditSheet& sheet) { Press(sheet, ui::IDOK); });
    EXPECT_EQ(host.m_iSheetsSeen, 1);
    expectProgramsHandling("after a sheet");

    // The pop-up is recorded although the program has them off, so the call must have switched
    // them on for its own run; the check after it shows the flag restored.
    Show(MethodParamsPtr(), 0, [](CQVMethodEditSheet&) {});
    EXPECT_EQ(faultkeeper->PoppedUp(), std::vector<int32_t>{static_cast<int32_t>(0xC82000A6)});
    expectProgramsHandling("after a failure");
    EXCEPTION::ExitExceptionHandling();
}

// Failures of a page while storing: its own 0xC8200082 keeps the sheet open quietly,
// any other code is reported with the handler's name; either way the caller's object
// is untouched.
TEST_F(MethodSheetTest, StoringFailuresAreReportedWithTheHandlersName) {
    // The base call gathers the page values first and the throw follows. The typed values have
    // thus been collected when the failure strikes, and one that had already reached the caller's
    // object would show.
    struct CFailingSheet : CQVMethodEditSheet {
        using CQVMethodEditSheet::CQVMethodEditSheet;
        int32_t code = 0;
        void GetData() override {
            CQVMethodEditSheet::GetData();
            throw VEXA::PEAKORA::CPKException(code, 3, "", "", "", "", "");
        }
    };
    struct Case {
        int32_t code;
        int button;
        std::vector<std::string> contexts;
    };
    // The context names the handler that was running, OnOK or OnApplyNow, according to the button.
    // The data exchange code expects no context and, with it, no pop-up.
    const Case cases[] = {
        {kDataExchange, ui::IDOK, {}},
        {static_cast<int32_t>(0xC82000B2), ui::IDOK, {"CQVMethodEditSheet::OnOK"}},
        {static_cast<int32_t>(0xC82000B5),
         static_cast<int>(ui::ID_APPLY_NOW),
         {"CQVMethodEditSheet::OnApplyNow"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        faultkeeper->calls.clear();
        const MethodParamsPtr params =
            Method(VEXA::PEAKORA::eMethodTypeUnspecified, true)->GetParams();
        // This sheet is run without the export, so the test starts the exception handling itself
        // and ends it after DoModal, once per case.
        VEXA::PEAKORA::EXCEPTION::InitExceptionHandling(nullptr, faultkeeper, true);
        CFailingSheet failing("t", params, nullptr, ePageDisplay);
        failing.code = c.code;
        failing.AddAllPages();
        host.m_Script = [&](CQVMethodEditSheet& sheet) {
            Type(sheet.m_DisplayPage, CQVMethodEditDisplayPage::IDC_MASSPRECISION, "5");
            Press(sheet, c.button);
            EXPECT_TRUE(sheet.IsWindowVisible()) << "the sheet stays open";
            Press(sheet, ui::IDCANCEL);
        };
        // DoModal blocks, so the timer has to be set before it; it starts the script from within
        // the modal loop.
        host.SetTimer(CHostWindow::kStart, 10);
        failing.DoModal();
        host.Stop();
        VEXA::PEAKORA::EXCEPTION::ExitExceptionHandling();
        EXPECT_FALSE(host.m_bLeftOpen);
        EXPECT_EQ(faultkeeper->Contexts(), c.contexts);
        EXPECT_EQ(faultkeeper->PoppedUp().size(), c.contexts.size());
        EXPECT_FALSE(params->IsModified());
        EXPECT_EQ(params->GetDisplayParams().m_iMassPrecision, 2);
    }
}

TEST_F(MethodSheetTest, TheSheetsRefuseAnObjectWithoutTheirFacet) {
    const MethodParamsPtr general =
        Method(VEXA::PEAKORA::eMethodTypeUnspecified, false)->GetParams();
    // Gives the id of the exception that make throws, or 0 if it throws none. With no return type
    // written, both returns must have the same type, so GetMessageId has to return int as the
    // literal does. Another exception type passes through and fails the test.
    const auto codeOf = [](auto&& make) {
        try {
            make();
        } catch (const VEXA::PEAKORA::CPKException& e) {
            return e.GetMessageId();
        }
        return 0;
    };
    // The base sheet refuses an empty pointer; the two derived sheets get a valid object and
    // refuse it for its missing facet, each with a code of its own.
    EXPECT_EQ(codeOf([&] { CQVMethodEditSheet("t", MethodParamsPtr()); }), kNoMethodParameterSet);
    EXPECT_EQ(codeOf([&] { CPKMSMethodSheet("t", general); }), kMSMethodParamsNotObtainable);
    EXPECT_EQ(codeOf([&] { CPKZOLTMethodSheet("t", general); }), kZOLTSegMethodParamsNotObtainable);
}

TEST(MethodEditorLibrary, ItsResourcesJoinTheLookupWhenItIsLoaded) {
    // Before anything of the library is called (ctest runs each test in a process of its own).
    EXPECT_EQ(ui::LoadString(28603), "%s [%s] - Method Parameters");
    EXPECT_NE(ui::FindDialogTemplate(CQVMethodEditDisplayPage::IDD), nullptr);
    EXPECT_EQ(ExtensionModuleName(), "QVMethodEditor");
    // Names are inserted as text, never read as directives.
    EXPECT_EQ(MethodSheetTitle("50%s*", "Run [1]"), "50%s* [Run [1]] - Method Parameters");
}

} // namespace
