// The pages as a person sees them. With KORVANE_SCREENSHOT_DIR set (the run under
// xvfb-run does) each picture is kept there as a PNG.

#include "app/PKMethodEditor/BuildingBlocks.h"
#include "app/PKMethodEditor/EditDisplayPages.h"
#include "app/PKMethodEditor/EditMassListParams.h"
#include "app/PKMethodEditor/EditProcessing.h"

#include "EditorTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QWidget>

#include <cstdlib>

namespace {

using namespace editortest;
using namespace VEXA::PKMETHODEDITOR;
using namespace VEXA::PKMETHODPARAMS;
using Page = CQVMethodEditMassListParams;

void Keep(ui::CWnd& window, const std::string& name) {
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    QWidget* w = window.GetQWidget();
    ASSERT_TRUE(w->isVisible()) << name;
    const QImage image = w->grab().toImage();
    ASSERT_FALSE(image.isNull()) << name;
    if (const char* dir = std::getenv("KORVANE_SCREENSHOT_DIR"); dir && *dir) {
        QDir().mkpath(QString::fromUtf8(dir));
        EXPECT_TRUE(
            image.save(QString::fromUtf8(dir) + "/" + QString::fromStdString(name) + ".png"))
            << name;
    }
}

// The shown controls lie inside the page and do not overlap one another (a group box
// holds its controls, so group boxes are left out).
void ExpectTidy(ui::CWnd& page, const std::string& name) {
    ui::CRect client;
    page.GetClientRect(&client);
    std::vector<std::pair<int, QRect>> shown;
    for (ui::CWnd* c : page.GetChildren()) {
        if (!c->IsWindowVisible() || (c->GetStyle() & 0xF) == 7)
            continue;
        const QRect r = c->GetQWidget()->geometry();
        EXPECT_TRUE(QRect(0, 0, client.Width(), client.Height()).contains(r))
            << name << " " << c->GetDlgCtrlID();
        shown.emplace_back(c->GetDlgCtrlID(), r);
    }
    for (size_t i = 0; i < shown.size(); ++i)
        for (size_t j = i + 1; j < shown.size(); ++j)
            EXPECT_FALSE(shown[i].second.intersects(shown[j].second))
                << name << ": " << shown[i].first << " and " << shown[j].first;
}

class Screenshots : public EditorTest {};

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
        CQVMethodMassList record = method->GetParams()->GetMassListFindParams();
        record.m_iPeakFinderAlgorithm = algorithm;
        page.SetParams(record, true);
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
        sheet.AddPage(&processing);
        Open(display, method, [](IPKTOFMethodParams&) {});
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
    const std::string folder = dir / "data/korvane-lumetrik";
    platform::fs::CreateDirectories(folder);
    for (const char* name : {"Peptide.bld", "Sugar.bld", "Nucleotide.bld"})
        ASSERT_TRUE(platform::fs::WriteFile(folder + "/" + name, "C2H3NO\n"));
    CBuildingBlockDialog dialog;
    dialog.m_sBuildingBlockName = "Pep";
    ASSERT_TRUE(dialog.Create(CBuildingBlockDialog::IDD));
    dialog.ShowWindow(ui::SW_SHOW);
    ExpectTidy(dialog, "building blocks");
    Keep(dialog, "building-blocks");
    dialog.DestroyWindow();
}

} // namespace
