// The pages as a person sees them. With KORVANE_SCREENSHOT_DIR set (the run under
// xvfb-run does) each picture is kept there as a PNG.

#include "app/PKMethodEditor/BuildingBlocks.h"
#include "app/PKMethodEditor/EditDisplayPages.h"
#include "app/PKMethodEditor/EditMassListParams.h"
#include "app/PKMethodEditor/EditProcessing.h"

#include "ScreenshotSupport.h"

namespace {

using namespace editortest;
using namespace VEXA::PKMETHODEDITOR;
using namespace VEXA::PKMETHODPARAMS;
using Page = CQVMethodEditMassListParams;

// One method is read once and supplies the parameters for each block. The pages are locals while
// the sheet outlives them, so each block closes the sheet's window and then takes its pages out
// again; otherwise the sheet would still hold a page that has gone out of scope.
TEST_F(Screenshots, MethodEditorPages) {
    const CPELTPtr<IMethod> method =
        ReadMethod(VEXA::PEAKORA::eMethodTypeMS, [](IPKTOFMethodParams& p) {
            p.GetMassListFindParams().m_Quil.m_BuildingBlocks.m_sName = "Peptide";
            p.SetUseSpecificEditParameters(true);
        });
    const std::pair<int, const char*> algorithms[] = {{ePeakFinderApex, "apex"},
                                                      {ePeakFinderCentroid, "centroid"},
                                                      {ePeakFinderQuil, "quil"},
                                                      {ePeakFinderSum, "sum"}};
    for (const auto& [algorithm, name] : algorithms) {
        Page page(Page::eFindMode);
        // The record is a copy, so changing its algorithm leaves the method as it was read for the
        // next pass.
        CQVMethodMassList record = method->GetParams()->GetMassListFindParams();
        record.m_iPeakFinderAlgorithm = algorithm;
        page.SetParams(record, true);
        // The save callback is empty here and below because the pages are only looked at, never
        // confirmed with OK.
        Open(page, method, [](IPKTOFMethodParams&) {});
        ExpectTidy(page, name);
        Keep(sheet, std::string("masslist-find-") + name);
        sheet.DestroyWindow();
        sheet.RemovePage(&page);
    }
    {
        Page page(Page::eEditMode);
        page.SetParams(method->GetParams()->GetMassListEditParams(), true);
        Open(page, method, [](IPKTOFMethodParams&) {});
        ExpectTidy(page, "edit");
        Keep(sheet, "masslist-edit");
        sheet.DestroyWindow();
        sheet.RemovePage(&page);
    }
    {
        CQVMethodEditProcessing processing;
        CQVMethodEditDisplayPage display;
        processing = method->GetParams()->GetProcParams();
        display = method->GetParams()->GetDisplayParams();
        // Processing is added before Open puts the display page in, which gives them positions 0
        // and 1 for SetActivePage.
        sheet.AddPage(&processing);
        Open(display, method, [](IPKTOFMethodParams&) {});
        // ExpectTidy skips controls that are not visible, so each page is made the active one
        // before it is checked.
        ASSERT_TRUE(sheet.SetActivePage(0));
        ExpectTidy(processing, "processing");
        Keep(sheet, "processing");
        ASSERT_TRUE(sheet.SetActivePage(1));
        ExpectTidy(display, "display");
        Keep(sheet, "display");
        sheet.DestroyWindow();
        sheet.RemovePage(&processing);
        sheet.RemovePage(&display);
    }
    {
        CPKMethodEditZOLT zolt;
        Open(zolt, method, [](IPKTOFMethodParams&) {});
        ExpectTidy(zolt, "zolt");
        Keep(sheet, "zolt");
        sheet.DestroyWindow();
        sheet.RemovePage(&zolt);
    }
}

TEST_F(Screenshots, BuildingBlockDialog) {
    // The block files are written before the dialog is created, so that they are in place for
    // whatever it reads on opening.
    const std::string folder = dir / "data/korvane-lumetrik";
    platform::fs::CreateDirectories(folder);
    for (const char* name : {"Peptide.bld", "Sugar.bld", "Nucleotide.bld"})
        ASSERT_TRUE(platform::fs::WriteFile(folder + "/" + name, "C2H3NO\n"));
    CBuildingBlockDialog dialog;
    // "Pep" is only the beginning of "Peptide" and equals none of the three file names.
    dialog.m_sBuildingBlockName = "Pep";
    ASSERT_TRUE(dialog.Create(CBuildingBlockDialog::IDD));
    dialog.ShowWindow(ui::SW_SHOW);
    ExpectTidy(dialog, "building blocks");
    Keep(dialog, "building-blocks");
    dialog.DestroyWindow();
}

} // namespace
