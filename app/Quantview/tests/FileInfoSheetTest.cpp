/*
 * Exercises the properties sheet of an analysis and the window that draws a calibration curve, on
 * a sample analysis written to the temporary folder and read back from there. The tests act as the
 * controls would, setting texts and sending WM_COMMAND, and then compare the controls, the
 * analysis metadata, or m_Shown, in which the curve window keeps what its last paint used. The
 * curve tests derive from the sheet's fixture and so get the same analysis, frame and private
 * registry. The two screenshot tests skip themselves unless an environment variable names a folder
 * for the pictures.
 */
#include "app/Quantview/dialogs/FileInfoSheet.h"
#include "app/Quantview/document/QuantviewDoc.h"
#include "app/Quantview/views/WndDisplayCalibration.h"

#include "analysis/AnalysisCore/AnalysisFile.h"
#include "analysis/objects/Capabilities.h"
#include "app/Quantview/tests/DrawingTestSupport.h"
#include "app/support/RegistryIO.h"
#include "foundation/KivWinGeneric/Registry.h"
#include "platform/crt/Format.h"
#include "platform/fs/FileSystem.h"
#include "platform/ui/Controls.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/PaintDC.h"
#include "tests/support/PeptideSpectrum.h"
#include "toolbox/calibration/Calibrator.h"
#include "tools/SampleAnalysis.h"
#include "tools/SampleDefinition.h"

#include <gtest/gtest.h>

#include <chrono>

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <regex>

namespace {

using namespace VEXA::PEAKORA;
using VEXA::KIV::WINGENERIC::CRegistryHelper;
using VEXA::PELT::CPELTPtr;
using VEXA::PELT::IAnalysis;
using VEXA::PELT::ISpectrum;
namespace ui = platform::ui;

// Packs the WPARAM of a WM_COMMAND: the control's id in the low 16 bits, the notification code
// above it. With the Win32 value 0x0300 for EN_CHANGE, id 1000 gives 0x030003E8. The id must fit
// in 16 bits, or it runs into the code.
constexpr ui::WPARAM Command(int id, ui::UINT code = ui::BN_CLICKED) {
    return static_cast<ui::WPARAM>(static_cast<ui::UINT>(id) | (code << 16));
}

// The sample's definition with DELAY kept for internal use, and "Parent" alone in a
// group of internal parameters.
std::string DefinitionWithInternals() {
    std::string text = suite::tools::SampleParameterDefinition();
    // Moves one parameter to another group and marks it internal. The pattern matches only a
    // parameter whose display name equals its name, with an empty unit, group "acquisition" and
    // usage "external"; for anything else regex_replace returns the text unchanged and reports
    // nothing. The group must not begin with a digit, since it directly follows $1 in the
    // replacement and would be read as part of the reference.
    const auto internal = [&](const std::string& name, const std::string& group) {
        text = std::regex_replace(
            text,
            std::regex("(<name>" + name + "</name><displayname>" + name +
                       "</displayname><unit></unit><group>)acquisition(</group><usage>)external"),
            "$1" + group + "$2internal");
    };
    internal("DELAY", "acquisition");
    internal("Parent", "precursor");
    return text;
}

// Gives each test a freshly read analysis with known metadata, and a definition file holding both
// external and internal parameters.
class FileInfoSheetTest : public drawtest::DrawingProcess {
protected:
    void SetUp() override {
        DrawingProcess::SetUp();
        ASSERT_TRUE(platform::fs::WriteFile(dir / "definition.xml", DefinitionWithInternals()));
        // This lands in the private registry: the base's registry member sets the environment
        // variable when the fixture is constructed, before SetUp runs.
        CRegistryHelper::SetStringValue(CRegistryHelper::eLocalMachine, SUBKEY_VARTABDEFFILES,
                                        ENTRY_YOMBAVARTABDEFFILE,
                                        platform::fs::ToSystem(dir / "definition.xml"));
        // Headless mode and its record of message boxes are static, hence shared by all tests of
        // the process. Clearing here lets a test claim later that no box was shown.
        ui::Headless::Enable(true);
        ui::Headless::Clear();
        suite::test::PeptideSpectrumOptions options;
        options.points = 20000;
        options.peptides = 8;
        std::string error;
        ASSERT_TRUE(suite::tools::WriteSampleAnalysis(
            dir / "run", suite::test::MakePeptideSpectrum(options), error))
            << error;
        analysis = CReadAnalysis::FromFile(platform::fs::ToSystem(dir / "run/1/fid"));
        // The tests take GetItem(0) without checking, so at least one spectrum has to be there.
        ASSERT_TRUE(analysis && analysis->GetSize() > 0);
        auto meta = analysis->GetMetaData();
        // Set in memory only, over what the file held. The second comment and the instrument name
        // are there to prove that Apply leaves them alone.
        meta->SetTitle("old title");
        meta->SetComment2("second");
        meta->SetInstrumentName("Reflector 7");
    }
    void TearDown() override {
        ui::Headless::Enable(false);
        DrawingProcess::TearDown();
    }
    // The first column of the list, row by row; it covers only the group the page shows at that
    // moment.
    static std::vector<std::string> Names(const CFileInfoSpectrumPage& page) {
        std::vector<std::string> names;
        for (int i = 0; i < page.m_List.GetItemCount(); ++i)
            names.push_back(page.m_List.GetItemText(i, 0));
        return names;
    }

    CPELTPtr<IAnalysis> analysis;
    // The analysis is never opened in this document. A sheet merely gets its address, and a null
    // pointer in its place is the refused case.
    CQuantviewDoc document;
};

// The third constructor argument decides the pages: null leaves the general page alone, a spectrum
// adds two more behind it. Counts and captions are settled by the constructor, so the second sheet
// is examined without ever being created.
TEST_F(FileInfoSheetTest, PagesFollowTheSpectrum) {
    CFileInfoSheet general("run - Analysis Properties", analysis, nullptr, &document, &frame);
    EXPECT_EQ(general.GetPageCount(), 1);
    ASSERT_TRUE(general.Create(&frame));
    EXPECT_EQ(general.m_GeneralPage.GetDlgItemText(CFileInfoGeneralPage::IDC_TITLE), "old title");
    EXPECT_EQ(general.m_GeneralPage.GetDlgItemText(CFileInfoGeneralPage::IDC_INSTRUMENT),
              "Reflector 7");
    general.DestroyWindow();

    CFileInfoSheet all("run - Analysis Properties", analysis, analysis->GetItem(0), &document,
                       &frame);
    ASSERT_EQ(all.GetPageCount(), 3);
    EXPECT_EQ(all.GetPage(1)->GetCaption(), "Mass Spectrum");
    EXPECT_EQ(all.GetPage(2)->GetCaption(), "Calibration");
    all.DestroyWindow();
}

TEST_F(FileInfoSheetTest, ApplyWritesTitleAndCommentsOnly) {
    CFileInfoSheet sheet("run - Analysis Properties", analysis, analysis->GetItem(0), &document,
                         &frame);
    ASSERT_TRUE(sheet.Create(&frame));
    ui::CWnd* apply = sheet.GetDlgItem(static_cast<int>(ui::ID_APPLY_NOW));
    ASSERT_TRUE(apply);
    // Nothing has been edited yet, so there is nothing to apply.
    EXPECT_FALSE(apply->IsWindowEnabled());
    std::string path;
    analysis->GetMetaData()->GetPathName(path);
    auto& page = sheet.m_GeneralPage;
    page.SetDlgItemText(CFileInfoGeneralPage::IDC_COMMENT1, "first");
    // The page learns of an edit through this notification, which enables Apply. The test sends
    // none for the title set next, yet expects the new title to be stored along with the comment.
    page.SendMessage(ui::WM_COMMAND, Command(CFileInfoGeneralPage::IDC_COMMENT1, ui::EN_CHANGE), 0);
    page.SetDlgItemText(CFileInfoGeneralPage::IDC_TITLE, "new title");
    EXPECT_TRUE(apply->IsWindowEnabled());
    // Sent to the sheet itself, as a click on the button would be.
    sheet.SendMessage(ui::WM_COMMAND, Command(static_cast<int>(ui::ID_APPLY_NOW)), 0);
    EXPECT_FALSE(apply->IsWindowEnabled());
    const auto& meta = analysis->GetMetaData();
    std::string title, c1, c2, c3, instrument, newPath;
    meta->GetTitle(title);
    meta->GetComment1(c1);
    meta->GetComment2(c2);
    meta->GetComment3(c3);
    meta->GetInstrumentName(instrument);
    meta->GetPathName(newPath);
    EXPECT_EQ(title, "new title");
    EXPECT_EQ(c1, "first");
    EXPECT_EQ(c2, "second");
    EXPECT_EQ(c3, "");
    EXPECT_EQ(instrument, "Reflector 7");
    // The path is compared with the one read before the edit, so applying a new title must not
    // move the analysis.
    EXPECT_EQ(newPath, path);
    EXPECT_TRUE(ui::Headless::Shown().empty());
    sheet.DestroyWindow();

    // Without a document the change is refused as an internal error and the sheet stays.
    CFileInfoSheet orphan("run", analysis, nullptr, nullptr, &frame);
    ASSERT_TRUE(orphan.Create(&frame));
    orphan.SendMessage(ui::WM_COMMAND, Command(static_cast<int>(ui::ID_APPLY_NOW)), 0);
    EXPECT_TRUE(orphan.m_hWnd != nullptr);
    orphan.DestroyWindow();
}

TEST_F(FileInfoSheetTest, InternalParametersNeverShow) {
    // The last argument is the page to start on, counted from 0. Starting on 1 gives the spectrum
    // page its window as soon as the sheet is created.
    CFileInfoSheet sheet("run", analysis, analysis->GetItem(0), &document, &frame, 1);
    ASSERT_TRUE(sheet.Create(&frame));
    CFileInfoSpectrumPage& page = sheet.m_SpectrumPage;
    ASSERT_TRUE(page.m_hWnd);
    auto* groups = ui::GetDlgItemAs<ui::CComboBox>(&page, CFileInfoSpectrumPage::IDC_GROUP);
    ASSERT_TRUE(groups);
    // A group is offered even when all its parameters are internal: "precursor" holds only
    // "Parent", so it appears here and its list is empty below.
    ASSERT_EQ(groups->GetCount(), 2);
    EXPECT_EQ(groups->GetLBText(0), "acquisition");
    EXPECT_EQ(groups->GetLBText(1), "precursor");
    const auto names = Names(page);
    // Finding ML1 shows that the list was filled; without it, the absence of DELAY would prove
    // nothing.
    EXPECT_NE(std::find(names.begin(), names.end(), "ML1"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "DELAY"), names.end());
    EXPECT_TRUE(page.m_List.IsWindowVisible());
    ui::CRect inside;
    page.m_List.GetClientRect(&inside);
    EXPECT_LE(page.m_List.GetColumnWidth(0) + page.m_List.GetColumnWidth(1) +
                  page.m_List.GetColumnWidth(2),
              inside.Width()); // the values are not cut off
    groups->SetCurSel(1);
    // In Win32, SetCurSel does not notify the parent, so the message is sent by hand; otherwise
    // the list would keep the rows of the first group.
    page.SendMessage(ui::WM_COMMAND, Command(CFileInfoSpectrumPage::IDC_GROUP, ui::CBN_SELCHANGE),
                     0);
    EXPECT_EQ(page.m_List.GetItemCount(), 0);
    sheet.DestroyWindow();
}

TEST_F(FileInfoSheetTest, CalibrationPageShowsTheCalibration) {
    CPELTPtr<VEXA::PELT::ICalibrationObject> calibrated(analysis->GetItem(0));
    ASSERT_TRUE(calibrated && calibrated->GetCalibration());
    // A clone, so that the changes below stay out of the spectrum's own calibration.
    CPELTPtr<VEXA::PELT::ICalibration> calibration(calibrated->GetCalibration()->Clone());
    calibration->SetCountOfCalibrationPeaks(0);
    calibration->SetReferenceListName("peptides");
    CFileInfoCalibrationPage page;
    page.SetCalibration(calibration);
    ASSERT_TRUE(page.Create(CFileInfoCalibrationPage::IDD, &frame));
    page.ShowWindow(ui::SW_SHOW);
    EXPECT_EQ(page.GetDlgItemText(CFileInfoCalibrationPage::IDC_TYPE), "TOF Calibrator");
    // With zero calibration peaks the field stays blank instead of showing 0.
    EXPECT_EQ(page.GetDlgItemText(CFileInfoCalibrationPage::IDC_CALIBRANTS), "");
    EXPECT_EQ(page.GetDlgItemText(CFileInfoCalibrationPage::IDC_REFERENCE_LIST), "peptides");
    double c0 = 0, c1 = 0, c2 = 0;
    calibration->GetCalibrator().GetMainCalibConstants(c0, c1, c2);
    // The constant appears with four decimals, so 2.5 would read 2.5000.
    EXPECT_EQ(page.GetDlgItemText(CFileInfoCalibrationPage::IDC_C1),
              platform::crt::Format("%.4lf", c1));
    EXPECT_TRUE(page.m_Curve.m_hWnd && page.m_Curve.IsWindowVisible());
    page.DestroyWindow();
    // Strategy 2 stands for the ids without a name of their own. Only the first pair spells out
    // its type; the list takes its element type from it.
    for (auto [strategy, text] : {std::pair{4, "Linear Calibrator"},
                                  {6, "ZOLT Segment Calibrator"},
                                  {7, "VREK Calibrator"},
                                  {2, "Unknown Calibrator"}})
        EXPECT_EQ(CFileInfoCalibrationPage::CalibratorTypeText(strategy), text);
}

// ---------------------------------------------------------------- the curve window

class CalibrationDisplayTest : public FileInfoSheetTest {
protected:
    // Hands out the calibration the spectrum itself uses, not a copy. A test that wants to change
    // it must clone it first.
    CPELTPtr<VEXA::PELT::ICalibration> Calibration() {
        CPELTPtr<VEXA::PELT::ICalibrationObject> calibrated(analysis->GetItem(0));
        return calibrated->GetCalibration();
    }
    // Creates the window and brings it to its first paint. The calibration and raw limits have to
    // be set beforehand, since that paint uses them. The frame is shown too, because a child is
    // visible only when its parent is. Call it once per window, as it creates the window.
    void Paint(CWndDisplayCalibration& window) {
        ASSERT_TRUE(window.CreateEx(0, nullptr, "", ui::WS_CHILD | ui::WS_VISIBLE,
                                    ui::CRect{0, 0, 360, 240}, &frame, 0));
        frame.ShowWindow(ui::SW_SHOW);
        window.UpdateWindow();
        ui::PumpMessages();
    }
};

TEST_F(CalibrationDisplayTest, PaintsTheRoundedRangeWithItsLabels) {
    CWndDisplayCalibration window;
    window.m_pCalibration = Calibration();
    // Neither limit is round, so both must move outward: 1234 down to 1000 and 56789 up to 60000.
    window.m_dRawLow = 1234.0;
    window.m_dRawHigh = 56789.0;
    frame.ShowWindow(ui::SW_SHOW);
    Paint(window);
    EXPECT_EQ(window.m_Shown.rawLow, 1000.0);
    EXPECT_EQ(window.m_Shown.rawHigh, 60000.0);
    const auto& calibrator = window.m_pCalibration->GetCalibrator();
    // The mass axis starts at the mass of the rounded limit 1000, not of 1234, so both axes
    // describe the same range.
    EXPECT_DOUBLE_EQ(window.m_Shown.massLow, calibrator.RawToMass(1000.0));
    EXPECT_EQ(window.m_Shown.xLabel, "Time [\u00B5s]");
    // Flight times counted in nanoseconds, shown in microseconds: 1 to 60 µs.
    EXPECT_DOUBLE_EQ(window.m_Shown.scaleLow, 1.0);
    // 60000 ns / 1000 = 60 µs.
    EXPECT_DOUBLE_EQ(window.m_Shown.scaleHigh, 60.0);
    EXPECT_EQ(window.m_Shown.yLabel, "m/z");
    ASSERT_TRUE(window.m_XScale.m_hWnd && window.m_YScale.m_hWnd);
    // The controls draw the axes into the window; their own windows would hide them.
    EXPECT_FALSE(window.m_XScale.IsWindowVisible());
    EXPECT_FALSE(window.m_YScale.IsWindowVisible());
    ui::CRect x, y;
    window.m_XScale.GetWindowRect(&x);
    window.m_YScale.GetWindowRect(&y);
    EXPECT_LE(y.bottom, x.top + 1); // the axes meet, they do not overlap
    EXPECT_GT(window.m_Shown.points, 100);
    // A second paint keeps the controls.
    const auto* before = window.m_XScale.GetControl();
    // An already round limit stays as it is. Invalidate must come before UpdateWindow, which
    // paints only what is marked as out of date.
    window.m_dRawHigh = 20000.0;
    window.Invalidate();
    window.UpdateWindow();
    ui::PumpMessages();
    EXPECT_EQ(window.m_XScale.GetControl(), before);
    EXPECT_EQ(window.m_Shown.rawHigh, 20000.0);
    window.DestroyWindow();
}

// Without a calibration the paint creates no scale controls and draws no points. With the linear
// strategy the raw axis is labelled as an index instead of a time.
TEST_F(CalibrationDisplayTest, NothingWithoutCalibrationAndIndexForLinear) {
    CWndDisplayCalibration empty;
    Paint(empty);
    EXPECT_FALSE(empty.m_XScale.m_hWnd);
    EXPECT_FALSE(empty.m_YScale.m_hWnd);
    EXPECT_EQ(empty.m_Shown.points, 0);
    empty.DestroyWindow();

    CPELTPtr<VEXA::PELT::ICalibration> linear(Calibration()->Clone());
    // The strategy is changed on a copy of the calibrator, so the calibration takes it over only
    // through SetCalibrator.
    VEXA::QUOR::CCalibrator calibrator(linear->GetCalibrator());
    calibrator.SetStrategy(4);
    ASSERT_EQ(calibrator.GetStrategyID(), 4);
    linear->SetCalibrator(calibrator);
    CWndDisplayCalibration window;
    window.m_pCalibration = linear;
    Paint(window);
    EXPECT_EQ(window.m_Shown.xLabel, "Index");
    window.DestroyWindow();
}

TEST_F(CalibrationDisplayTest, OnePixelPlotDrawsTwoPoints) {
    CWndDisplayCalibration window;
    platform::gdi::CMemoryDC dc(nullptr, 20, 20);
    dc.FillSolidRect(ui::CRect{0, 0, 20, 20}, ui::RGB(255, 255, 255));
    const auto& calibrator = Calibration()->GetCalibrator();
    const double m0 = calibrator.RawToMass(1000.0), m1 = calibrator.RawToMass(2000.0);
    // The plot spans x from 5 to 6, a width of one pixel, and the call must still return 2, the
    // fewest points that make a line. It draws straight into the memory context; the window is
    // never created.
    EXPECT_EQ(
        window.DrawCalibration(&dc, calibrator, 1000.0, 2000.0, m0, m1, ui::CRect{5, 2, 6, 15}), 2);
    bool red = false;
    // Which row the curve crosses does not matter, so the whole column is searched for red.
    for (int y = 0; y < 20; ++y)
        red = red || dc.GetPixel(5, y) == ui::RGB(255, 0, 0);
    EXPECT_TRUE(red);
    EXPECT_EQ(dc.GetPixel(7, 8), ui::RGB(255, 255, 255)); // clipped to the plot
}

// The check-calibration dialog as a person sees it (kept under xvfb-run).
TEST_F(CalibrationDisplayTest, ScreenshotOfTheCheckDialog) {
    const char* folder = std::getenv("KORVANE_SCREENSHOT_DIR");
    if (!folder)
        GTEST_SKIP() << "pictures are kept only when KORVANE_SCREENSHOT_DIR is set";
    platform::fs::CreateDirectories(folder);
    CPELTPtr<VEXA::PELT::ICalibration> calibration(Calibration()->Clone());
    calibration->SetReferenceListName("peptides");
    calibration->SetSourceName("run");
    CDlgDisplayCalibration dialog;
    dialog.SetCalibration(calibration);
    const auto& data = analysis->GetItem(0)->GetData();
    // The limits are the spectrum's first and last index converted to raw values, so the curve
    // covers the whole spectrum.
    dialog.m_dRawLow = calibration->IndexToRaw(data->GetStartIndex());
    dialog.m_dRawHigh = calibration->IndexToRaw(data->GetEndIndex());
    ASSERT_TRUE(dialog.Create(CFileInfoCalibrationPage::IDD, &frame));
    dialog.ShowWindow(ui::SW_SHOW);
    // The server exposes the window when it gets to it: wait for the curve's first paint.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Ends with the first paint that draws points. The deadline only turns a window that never
    // paints into a failed check instead of a hang.
    while (dialog.m_Curve.m_Shown.points == 0 && std::chrono::steady_clock::now() < until)
        ui::PumpMessagesFor(10);
    EXPECT_TRUE(dialog.m_Curve.IsWindowVisible());
    EXPECT_GT(dialog.m_Curve.m_Shown.points, 100);
    ui::CRect shown;
    dialog.GetWindowRect(&shown);
    // Window id 0 grabs from the screen itself, so the picture shows whatever is visible inside
    // the dialog's rectangle, its frame included.
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(
        0, shown.left, shown.top, shown.Width(), shown.Height());
    EXPECT_TRUE(
        shot.save(QString::fromStdString(std::string(folder) + "/calibration-display.png")));
    dialog.DestroyWindow();
}

// The Properties sheet as a person sees it, one picture per page (kept under xvfb-run).
TEST_F(FileInfoSheetTest, ScreenshotOfThePages) {
    const char* folder = std::getenv("KORVANE_SCREENSHOT_DIR");
    if (!folder)
        GTEST_SKIP() << "pictures are kept only when KORVANE_SCREENSHOT_DIR is set";
    // QPixmap::save does not create missing folders, so this has to come first.
    platform::fs::CreateDirectories(folder);
    CFileInfoSheet sheet("run - Analysis Properties", analysis, analysis->GetItem(0), &document,
                         &frame);
    ASSERT_TRUE(sheet.Create(&frame));
    sheet.ShowWindow(ui::SW_SHOW);
    for (int page = 0; page < sheet.GetPageCount(); ++page) {
        sheet.SetActivePage(page);
        // Lets the newly activated page paint before the screen is grabbed. The three pages end up
        // as properties-0.png to properties-2.png.
        ui::PumpMessages();
        ui::CRect shown;
        sheet.GetWindowRect(&shown);
        const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(
            0, shown.left, shown.top, shown.Width(), shown.Height());
        EXPECT_TRUE(shot.save(QString::fromStdString(std::string(folder) + "/properties-" +
                                                     std::to_string(page) + ".png")));
    }
    sheet.DestroyWindow();
}

} // namespace
