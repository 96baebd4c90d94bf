// The calibration, fragment-segment and view commands on the running frame, answered as a
// person would: a calibration copied into the buffer and given to three analyses after one
// question, the raw calibration back; the shared mouse mode chosen from the menu; internal
// calibration opening its dialog only for one spectrum; the view exported as a metafile;
// segments pasted, their limits and parent mass changed, a calibration file that
// recalibrates nothing reported.
#include "app/Quantview/commands/SegmentCommands.h"
#include "app/Quantview/commands/ViewCommands.h"

#include "app/Quantview/tests/CommandTestSupport.h"
#include "app/Quantview/tests/FrameTestSupport.h"

#include "analysis/AnalysisCore/PKAnalysis.h"
#include "analysis/objects/SpectrumKinds.h"
#include "app/Quantview/dialogs/DlgZolt.h"
#include "app/Quantview/dialogs/MSRecalibrationDlg.h"
#include "app/Quantview/views/AnalysisListBar.h"
#include "app/Quantview/views/BaseView.h"
#include "app/Quantview/views/DataWindow.h"
#include "app/Quantview/views/MouseModes.h"
#include "app/Quantview/views/ProfileTabWnd.h"
#include "app/Quantview/views/SingleBaseView.h"
#include "app/support/RegistryIO.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/EnhMetaFile.h"
#include "toolbox/calibration/CalibrationConstants.h"
#include "toolbox/calibration/Calibrator.h"

#include <QMouseEvent>

namespace {

using namespace VEXA::PEAKORA;
using namespace suite::commands;
using VEXA::PELT::CPELTPtr;
using VEXA::PELT::IAnalysis;
using VEXA::PELT::ICalibrationObject;
namespace gdi = platform::gdi;

constexpr ui::UINT kCopy = 1081, kReplace = 1082, kApplyRaw = 1573, kBoxSelection = 1028,
                   kZoom = 1125, kZoomX = 1126, kInternal = 1080, kExportGraphic = 1003,
                   kPaste = 1567, kChangeParameters = 1569;

class Commands2 : public RunningFrame {
protected:
    void SetUp() override {
        RunningFrame::SetUp();
        CDataWindow::SetOriginalMouseMode(CMouseStati::GetDefaultMode());
    }
    void TearDown() override {
        CDerivedDocCommands::CDocCommandZOLTChangeParameters::s_ShowDialog =
            [](CDlgZoltParameters& d) { return d.DoModal(); };
        RunningFrame::TearDown();
    }

    CDataDescriptorArray Keys(std::initializer_list<int> indexes) {
        const CDataDescriptorArray all = AllAnalyses();
        CDataDescriptorArray keys;
        for (int i : indexes)
            keys.Add(all[i]);
        return keys;
    }
    // The m/z of one point of the first spectrum of an analysis.
    double MassAt(const CDataDescriptor& key, int index = 1000) {
        const CPELTPtr<ICalibrationObject> calibrated(doc->GetAnalysis(key)->GetItem(0));
        return calibrated->GetCalibration()->IndexToMass(index);
    }
    CDataDescriptorArray SelectedAnalyses() {
        CDataDescriptorArray keys;
        frame->GetAnalysisListBarWnd().GetAllSelectedAnalyses(keys);
        return keys;
    }
    QAction* MenuItem(const QString& menu, const QString& item) {
        return Item(OpenMenu(menu), item);
    }

    // A fragment-segment acquisition in dir/<name> (one segment "1SRef"), opened.
    void OpenSegments(const std::string& name) {
        Open(suite::frames::WriteSegmentAcquisition(dir / name));
    }
    std::vector<ui::Headless::ShownBox> Boxes() { return ui::Headless::Shown(); }
};

TEST_F(Commands2, ReplaceAsksOnceForMismatchedVoltagesAndRawCalibrationComesBack) {
    for (const char* name : {"source", "a", "b", "c"})
        Open(WriteSample(name));
    const CDataDescriptorArray all = AllAnalyses();
    ASSERT_EQ(4, all.GetSize());
    const double raw = MassAt(all[1]);

    // The source gets a calibration of its own, the second target other voltages.
    {
        const CPELTPtr<ICalibrationObject> calibrated(doc->GetAnalysis(all[0])->GetItem(0));
        VEXA::QUOR::CCalibrator calibrator = calibrated->GetCalibration()->GetCalibrator();
        std::unique_ptr<VEXA::QUOR::CCalibrationConstants> k(calibrator.GetCalibConstants());
        auto* tof = dynamic_cast<VEXA::QUOR::CTOFCalibrationConstants*>(k.get());
        ASSERT_TRUE(tof);
        tof->c1 *= 1.0 + 2e-4;
        calibrator.SetCalibConstants(*tof);
        calibrated->GetCalibration()->SetCalibrator(calibrator);
        const auto& table = doc->GetAnalysis(all[2])->GetItem(0)->GetVarTab();
        ASSERT_TRUE(table);
        table->SetSourceVoltage1(19000.0);
    }
    const double buffered = MassAt(all[0]);
    ASSERT_NE(buffered, raw);

    Select(Keys({1}));
    EXPECT_FALSE(MenuItem("&Calibrate", "&Replace Calibration")->isEnabled()) << "empty buffer";
    Select(Keys({0}));
    ASSERT_TRUE(MenuItem("&Calibrate", "&Copy Calibration")->isEnabled());
    Command(kCopy);
    Select(Keys({1, 2, 3}));
    ASSERT_TRUE(MenuItem("&Calibrate", "&Replace Calibration")->isEnabled());

    ui::Headless::Clear();
    ui::Headless::PushAnswer(ui::IDNO);
    Command(kReplace);
    ASSERT_EQ(1u, Boxes().size());
    EXPECT_NE(std::string::npos, Boxes()[0].text.find("mismatch of high voltages"));
    for (int i : {1, 2, 3})
        EXPECT_EQ(raw, MassAt(all[i])) << "No changes none";

    ui::Headless::Clear();
    ui::Headless::PushAnswer(ui::IDYES);
    Command(kReplace);
    EXPECT_EQ(1u, Boxes().size()) << "one question for the whole selection";
    for (int i : {1, 2, 3})
        EXPECT_DOUBLE_EQ(buffered, MassAt(all[i])) << i;
    EXPECT_EQ(3, SelectedAnalyses().GetSize()) << "the selection is kept";

    ui::Headless::Clear();
    ui::Headless::PushAnswer(ui::IDNO);
    Command(kApplyRaw);
    ASSERT_EQ(1u, Boxes().size());
    EXPECT_NE(std::string::npos, Boxes()[0].text.find("raw calibration applied"));
    EXPECT_DOUBLE_EQ(buffered, MassAt(all[1]));
    ui::Headless::PushAnswer(ui::IDYES);
    Command(kApplyRaw);
    // Each analysis takes the raw calibration stored with it: the same for the three
    // copies, and not the buffered one.
    const double stored = MassAt(all[1]);
    EXPECT_NE(buffered, stored);
    for (int i : {2, 3})
        EXPECT_DOUBLE_EQ(stored, MassAt(all[i])) << i;
    const CDataDescriptorArray kept = SelectedAnalyses();
    ASSERT_EQ(3, kept.GetSize());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(all[i + 1].m_nAnalysisPosition, kept[i].m_nAnalysisPosition);
    EXPECT_TRUE(reports.PopUps().empty());
}

TEST_F(Commands2, MouseModesAreChosenFromTheMenuAndTheSelectionPreferenceIsStored) {
    Open(WriteSample("run"));
    const CMouseStati::EMouseMode selection = CMouseStati::GetDefaultMode();
    // Zoom twice: chosen, then back to the default; the item shows the check mark.
    Command(kZoom);
    EXPECT_EQ(CMouseStati::eZoomXY, CDataWindow::m_OrgMouseStatus.GetMode());
    EXPECT_TRUE(MenuItem("&View", "&Zoom")->isChecked());
    Command(kZoom);
    EXPECT_EQ(selection, CDataWindow::m_OrgMouseStatus.GetMode());
    EXPECT_FALSE(MenuItem("&View", "&Zoom")->isChecked());

    // Box selection while Zoom X is chosen: the preference flips and is stored, Zoom X stays.
    const bool box = CMouseStati::m_bBoxSelection;
    Command(kZoomX);
    Command(kBoxSelection);
    EXPECT_EQ(!box, CMouseStati::m_bBoxSelection);
    EXPECT_EQ(!box, CRegistryIO::GetDefaultMouseMode());
    EXPECT_EQ(CMouseStati::eZoomX, CDataWindow::m_OrgMouseStatus.GetMode());
    // With a selection mode in effect the chosen mode follows the new preference.
    Command(kZoomX);
    EXPECT_EQ(CMouseStati::GetDefaultMode(), CDataWindow::m_OrgMouseStatus.GetMode());
    Command(kBoxSelection);
    EXPECT_EQ(box, CMouseStati::m_bBoxSelection);
    EXPECT_EQ(selection, CDataWindow::m_OrgMouseStatus.GetMode());
    EXPECT_EQ(box, MenuItem("&Edit", "&Box Selection")->isChecked());
}

TEST_F(Commands2, HoldingTheZoomKeyOverASpectrumChecksZoomWithoutChoosingIt) {
    Open(WriteSample("run"));
    auto* view = dynamic_cast<CSingleBaseView*>(frame->GetProfileTab()->GetView(0));
    ASSERT_TRUE(view && view->GetSingleDataWindow());
    QWidget* window = view->GetSingleDataWindow()->GetQWidget();
    auto move = [&](Qt::KeyboardModifiers modifiers) {
        const QPointF at(120, 80);
        QMouseEvent e(QEvent::MouseMove, at, window->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                      modifiers);
        QApplication::sendEvent(window, &e);
    };
    const CMouseStati::EMouseMode chosen = CDataWindow::m_OrgMouseStatus.GetMode();
    move(Qt::ShiftModifier);
    EXPECT_TRUE(MenuItem("&View", "&Zoom")->isChecked()) << "Shift held over the spectrum";
    EXPECT_EQ(chosen, CDataWindow::m_OrgMouseStatus.GetMode());
    move(Qt::NoModifier);
    EXPECT_FALSE(MenuItem("&View", "&Zoom")->isChecked()) << "released";
    // Ctrl is the mass-list key.
    move(Qt::ControlModifier);
    EXPECT_TRUE(MenuItem("Mass &List", "&Edit")->isChecked());
    EXPECT_FALSE(MenuItem("&View", "&Zoom")->isChecked());
    move(Qt::NoModifier);
    EXPECT_EQ(chosen, CDataWindow::m_OrgMouseStatus.GetMode());
}

TEST_F(Commands2, InternalCalibrationOpensItsDialogOnlyForOneSpectrum) {
    Open(WriteSample("one"));
    Open(WriteSample("two"));
    auto& tree = frame->GetAnalysisListBarWnd();
    CDataDescriptorArray spectra;
    for (int i = 0; i < 2; ++i) {
        Select(Keys({i}));
        CDataDescriptorArray keys;
        ASSERT_TRUE(tree.GetAllSelectedSpectra(keys, 1));
        spectra.Add(keys[0]);
    }
    auto* command = dynamic_cast<CDerivedBaseViewCommands::CBaseViewCommandCalibInternal*>(
        CCommandFactory::GetCommandFactory()->GetCommand(kInternal).get());
    ASSERT_TRUE(command);
    if (command->IsDialogOpen())
        command->GetDialog().DestroyWindow();

    // Two spectra: the item is disabled; a click that still arrives (the selection changed
    // after the item was drawn) switches the mode without a dialog.
    Select(spectra);
    EXPECT_FALSE(MenuItem("&Calibrate", "&Internal...")->isEnabled());
    command->ExecuteCommand();
    EXPECT_EQ(CMouseStati::eCalibrate, CDataWindow::m_OrgMouseStatus.GetMode());
    EXPECT_FALSE(command->IsDialogOpen());
    command->ExecuteCommand();
    EXPECT_EQ(CMouseStati::GetDefaultMode(), CDataWindow::m_OrgMouseStatus.GetMode());

    // One spectrum: "Internal Mass Spectrum Calibration" once; the item stays enabled.
    CDataDescriptorArray one;
    one.Add(spectra[0]);
    tree.DeSelectCurrentSelection();
    tree.SelectItems(one);
    tree.SelectionChanged();
    ASSERT_TRUE(MenuItem("&Calibrate", "&Internal...")->isEnabled());
    Command(kInternal);
    ASSERT_TRUE(command->IsDialogOpen());
    EXPECT_EQ("Internal Mass Spectrum Calibration", command->GetDialog().GetWindowText());
    EXPECT_TRUE(command->GetDialog().IsWindowVisible());
    const ui::HWND window = command->GetDialog().m_hWnd;
    Select(spectra);
    EXPECT_TRUE(MenuItem("&Calibrate", "&Internal...")->isEnabled()) << "enabled while open";
    Command(kInternal); // back to the default mode
    Command(kInternal); // mode 6 again: the open dialog is not made again
    EXPECT_EQ(window, command->GetDialog().m_hWnd);
    command->GetDialog().DestroyWindow();
    EXPECT_FALSE(MenuItem("&Calibrate", "&Internal...")->isEnabled()) << "two spectra, no dialog";
}

TEST_F(Commands2, ExportGraphicProposesTheSampleNameAndWritesAPlayableMetafile) {
    Open(WriteSample("run"));
    const CPELTPtr<IAnalysis> analysis = doc->GetAnalysis(AllAnalyses()[0]);
    analysis->GetMetaData()->SetSampleName("pep\\tide/7");
    EXPECT_EQ("peptide7",
              CDerivedBaseViewCommands::CBaseViewCommandExportGraphic::ProposedName(*doc));

    const std::string path = dir / "view.emf";
    ui::Headless::Clear();
    ui::Headless::PushDialogAnswer(ui::IDOK, path);
    Command(kExportGraphic);
    ASSERT_EQ(1u, ui::Headless::ShownDialogs().size());
    EXPECT_EQ("Export Graphic", ui::Headless::ShownDialogs()[0].title);
    EXPECT_EQ("peptide7", ui::Headless::ShownDialogs()[0].initial);
    const gdi::HENHMETAFILE emf = gdi::GetEnhMetaFile(path);
    ASSERT_TRUE(emf) << "a valid metafile at " << path;
    gdi::CMemoryDC bitmap(nullptr, 600, 400);
    bitmap.FillSolidRect(gdi::CRect{0, 0, 600, 400}, 0xFFFFFF);
    const gdi::CRect whole{0, 0, 600, 400};
    ASSERT_TRUE(gdi::PlayEnhMetaFile(&bitmap, emf, &whole));
    int ink = 0;
    for (int y = 0; y < 400; y += 2)
        for (int x = 0; x < 600; x += 2)
            ink += bitmap.GetPixel(x, y) != 0xFFFFFF ? 1 : 0;
    EXPECT_GT(ink, 200) << "the spectrum is drawn";
    gdi::DeleteEnhMetaFile(emf);

    Open(WriteSample("second"));
    EXPECT_EQ("", CDerivedBaseViewCommands::CBaseViewCommandExportGraphic::ProposedName(*doc))
        << "two enabled analyses";
}

TEST_F(Commands2, SegmentsArePastedAndTheirParametersChangedOnlyForSegmentAnalyses) {
    OpenSegments("seg");
    Open(WriteSample("ms"));
    ASSERT_EQ(2, AllAnalyses().GetSize());
    const CDataDescriptor segments = AllAnalyses()[0];
    ASSERT_EQ(VEXA::PELT::eZoltSegmentSpectrum,
              CPELTPtr<IPKAnalysis>(doc->GetAnalysis(segments))->GetTypeOfSpectra());

    // Paste with the segment and the MS analysis selected: only the segment one, silently.
    Select(Keys({0, 1}));
    ASSERT_TRUE(MenuItem("Z&OLT", "&Paste Segment Spectra")->isEnabled());
    ui::Headless::Clear();
    Command(kPaste);
    EXPECT_TRUE(ui::Headless::Shown().empty());
    EXPECT_TRUE(reports.PopUps().empty());
    ASSERT_EQ(3, AllAnalyses().GetSize());
    const CPELTPtr<IPKAnalysis> pasted(doc->GetAnalysis(AllAnalyses()[2]));
    EXPECT_EQ(VEXA::PELT::eZoltSpectrum, pasted->GetTypeOfSpectra());
    std::string path;
    pasted->GetMetaData()->GetPathName(path);
    EXPECT_EQ(".ZOLT", path.substr(path.size() - 5)) << path;
    // Internal calibration is for mass spectra: one spectrum of the fragment analysis leaves
    // it disabled.
    Select(Keys({2}));
    CDataDescriptorArray fragment;
    ASSERT_TRUE(frame->GetAnalysisListBarWnd().GetAllSelectedSpectra(fragment, 1));
    CDataDescriptorArray one;
    one.Add(fragment[0]);
    Select(one);
    EXPECT_FALSE(MenuItem("&Calibrate", "&Internal...")->isEnabled());

    // Change Parameters: Cancel leaves the analysis alone; OK with new limits gives them to
    // the segment's results, a changed parent mass reaches every fragment spectrum, and a
    // calibration file that recalibrates nothing is said so.
    const CPELTPtr<IAnalysis> analysis = doc->GetAnalysis(segments);
    CDataDescriptorArray raw;
    doc->GetAllSpectrumDescriptors(segments.m_nAnalysisPosition, raw);
    doc->ProcessSpectrum(raw[0], CQuantviewDoc::eSmoothing, 0, 0, 0, 0);
    ASSERT_GE(analysis->GetSize(), 2u);
    auto limitsOf = [&](uint32_t i) {
        return CPELTPtr<VEXA::PELT::IZOLTSegmentParameter>(analysis->GetItem(i));
    };
    ASSERT_TRUE(limitsOf(0) && limitsOf(1));
    int shown = 0;
    CDerivedDocCommands::CDocCommandZOLTChangeParameters::s_ShowDialog = [&](CDlgZoltParameters&) {
        ++shown;
        return static_cast<intptr_t>(ui::IDCANCEL);
    };
    Select(Keys({0, 1}));
    const double low = limitsOf(1)->GetPSDLow();
    Command(kChangeParameters);
    EXPECT_EQ(1, shown) << "the MS analysis has no segment parameters";
    EXPECT_EQ(low, limitsOf(1)->GetPSDLow());

    const std::string nothing = dir / "nothing.psd";
    ASSERT_TRUE(platform::fs::WriteFile(nothing, "not a calibration"));
    CDerivedDocCommands::CDocCommandZOLTChangeParameters::s_ShowDialog =
        [&](CDlgZoltParameters& dialog) {
            // What the dialog's OK writes into the root spectra, and its three results.
            for (uint32_t i = 0; i < dialog.m_pSpectra->GetSize(); ++i)
                if (CPELTPtr<VEXA::PELT::IZOLTSegmentParameter> root{
                        dialog.m_pSpectra->GetItem(i)}) {
                    root->SetPSDLow(0.25);
                    root->SetPSDHigh(0.75);
                }
            dialog.m_dParentMass = 1234.5;
            dialog.m_bCalibrationFileChanged = true;
            dialog.m_strCalibrationFile = nothing;
            return static_cast<intptr_t>(ui::IDOK);
        };
    ui::Headless::Clear();
    Command(kChangeParameters);
    for (uint32_t i = 0; i < analysis->GetSize(); ++i) {
        EXPECT_DOUBLE_EQ(0.25, limitsOf(i)->GetPSDLow()) << i;
        EXPECT_DOUBLE_EQ(0.75, limitsOf(i)->GetPSDHigh()) << i;
        if (CPELTPtr<VEXA::PELT::IMSMSParameter> fragment{analysis->GetItem(i)}) {
            EXPECT_DOUBLE_EQ(1234.5, fragment->GetParentMass()) << i;
        }
    }
    // The file cannot be used: it was read but holds no calibration for these segments,
    // reported once.
    ASSERT_EQ(1u, reports.PopUps().size());
    EXPECT_EQ(static_cast<int32_t>(0xC8300023), reports.PopUps()[0].code);

    // A file that recalibrates no spectrum is said so, instead of passing for done.
    const auto calibrate =
        CDerivedDocCommands::CDocCommandZOLTChangeParameters::s_CalibrateWithFile;
    std::vector<std::string> applied;
    CDerivedDocCommands::CDocCommandZOLTChangeParameters::s_CalibrateWithFile =
        [&](IPKAnalysis&, const std::string& file) {
            applied.push_back(file);
            return false;
        };
    Select(Keys({0}));
    reports.Clear();
    ui::Headless::Clear();
    Command(kChangeParameters);
    for (const Report& r : reports.PopUps())
        ADD_FAILURE() << std::hex << r.code << " " << r.inserts[0];
    ASSERT_EQ(1u, ui::Headless::Shown().size());
    EXPECT_NE(std::string::npos,
              ui::Headless::Shown()[0].text.find("recalibrated none of the spectra"))
        << ui::Headless::Shown()[0].text;
    EXPECT_EQ(std::vector<std::string>{nothing}, applied);
    CDerivedDocCommands::CDocCommandZOLTChangeParameters::s_CalibrateWithFile = calibrate;
}

} // namespace
