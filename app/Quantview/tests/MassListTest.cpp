// The mass list in a frame with the document and the analysis tree, on sample analyses
// whose processed spectrum carries the true peaks: following the tree's selection,
// sorting, deleting, the row selection as the peaks' marks, zooming the views.
#include "app/Quantview/document/QuantviewDoc.h"
#include "app/Quantview/program/QuantviewApp.h"
#include "app/Quantview/views/AnalysisListBar.h"
#include "app/Quantview/views/MassListWnd.h"

#include "analysis/AnalysisCore/AnalysisFile.h"
#include "analysis/AnalysisCore/WriteAnalysis.h"
#include "analysis/objects/Peak.h"
#include "analysis/objects/ValueMap.h"
#include "app/support/RegistryIO.h"
#include "app/support/ui/UiHelpers.h"
#include "foundation/KivWinGeneric/Registry.h"
#include "platform/fs/FileSystem.h"
#include "platform/ui/Application.h"
#include "platform/ui/DocView.h"
#include "platform/ui/ListCtrl.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/PeptideSpectrum.h"
#include "tests/support/TempDir.h"
#include "tools/SampleAnalysis.h"
#include "tools/SampleRegistration.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace VEXA::PEAKORA;
using VEXA::KIV::WINGENERIC::CRegistryHelper;
using VEXA::PELT::CPELTPtr;
using VEXA::PELT::IAnalysis;
using VEXA::PELT::IPeak;
using VEXA::PELT::IPeakList;
using VEXA::PELT::ISpectrum;
using VEXA::PELT::IValueMap;
namespace ui = platform::ui;

// Converts a test path to the platform's form, so that opening the file and looking it up by name
// in Open use the same string.
std::string Win(const std::string& path) {
    return platform::fs::ToSystem(path);
}

// Stands in for the main frame. It holds the tree and the mass list as real windows and passes
// selection and table calls on to the list, while the members the tests do not need do nothing.
class ListFrame : public ui::CWnd, public IQuantviewFrame {
public:
    IAnalysisListBar* GetAnalysisListBar() override { return &bar; }
    void ShowAnalysisBars() override {}
    void ShowProfileTabWnd(bool) override {}
    // Counts instead of drawing. The tests compare the count before and after a step to tell a
    // user's selection from a change the mass list made itself.
    void UpdateProfileTabWnd() override { ++profileRedraws; }
    bool GetRangeSelection(const CDataDescriptor&, double&, double&, double&, double&) override {
        return false;
    }
    // This forwarding closes the loop from tree to mass list. Without it a new tree selection
    // would leave the old rows standing.
    void MassListSelectionChanged() override { massList.SelectionChanged(); }
    void MassListUpdateTable() override { massList.UpdateTable(); }
    void SetStatusBarMethodName(const std::string&) override {}
    void SetStatusBarInfo(const std::string&) override {}

    CAnalysisListBar bar;
    CMassListWnd massList;
    int profileRedraws = 0;

protected:
    ui::BOOL OnCommand(ui::WPARAM wParam, ui::LPARAM lParam) override {
        // The command id sits in the low 16 bits of wParam, so the mask drops any notification
        // code. The script command is reported as handled and goes no further; all others take the
        // normal route.
        if ((wParam & 0xFFFF) == CQuantviewDoc::kRunMethodScriptCommand)
            return ui::TRUE;
        return CWnd::OnCommand(wParam, lParam);
    }
};

// A view that keeps the zoom ranges the document sends it.
class RecordingView : public ui::CView {
public:
    // Other hints are ignored, and the cast guards against an object of another type. The range is
    // copied, so the record stays valid after the sender's object is gone.
    void OnUpdate(ui::CView*, ui::LPARAM hint, ui::CObject* object) override {
        if (hint == CMassListWnd::kZoomRangeHint)
            if (auto* range = dynamic_cast<CRange*>(object))
                ranges.push_back(*range);
    }
    void OnDraw(platform::gdi::CDC*) override {}
    std::vector<CRange> ranges;
};

// Builds a frame with tree, mass list, document and two opened sample analyses for each test. The
// helpers drive the windows through the same calls and messages as a user would, then read back
// rows, marks and command states.
class MassListTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes first because the sample analyses written by Open further down use this parameter
        // definition.
        ASSERT_TRUE(suite::tools::UseSampleParameterDefinition(dir / "definition.xml"));
        ui::InitUi();
        // Headless mode is global state, so TearDown switches it off again; Clear drops what an
        // earlier test left there.
        ui::Headless::Enable(true);
        ui::Headless::Clear();
        ASSERT_TRUE(frame.CreateEx(0, nullptr, "Peakora", ui::WS_OVERLAPPEDWINDOW,
                                   ui::CRect{0, 0, 800, 500}, nullptr, 0));
        ASSERT_TRUE(frame.bar.Create(&frame));
        frame.bar.MoveWindow(0, 0, 300, 460);
        frame.bar.SetDocument(&doc);
        ASSERT_TRUE(frame.massList.Create(&frame));
        frame.massList.MoveWindow(300, 0, 480, 460);
        frame.massList.SetDocument(&doc);
        // The document is a member of the fixture, so it must not delete itself when TearDown
        // removes its last view.
        doc.m_bAutoDelete = ui::FALSE;
        doc.AddView(&view);
        app.m_pMainWnd = &frame;
        frame.ShowWindow(ui::SW_SHOW);
        // The order fixes the indices: Peaked(0) looks in run1 and Peaked(1) in run2.
        for (const char* name : {"run1", "run2"})
            analyses.push_back(Open(name));
    }
    void TearDown() override {
        // The list and the tree let go of the document's data while the windows still exist; the
        // frame is destroyed only after that. The main window pointer is reset first, so the
        // application never points to a destroyed frame.
        frame.massList.Clear();
        doc.RemoveView(&view);
        frame.bar.SetDocument(nullptr);
        app.m_pMainWnd = nullptr;
        frame.DestroyWindow();
        ui::Headless::Enable(false);
    }

    // Writes a sample analysis to disk, opens it in the document and returns the document's own
    // object for it, not a second copy read from the file.
    CPELTPtr<IPKAnalysis> Open(const std::string& name) {
        suite::test::PeptideSpectrumOptions options;
        options.points = 4000;
        options.peptides = 6;
        std::string error;
        EXPECT_TRUE(suite::tools::WriteSampleAnalysis(
            dir / name, suite::test::MakePeptideSpectrum(options), error))
            << error;
        // For "run1" this gives run1/1/fid below the temporary directory. The same string serves
        // for reading, opening and the lookup by file name.
        const std::string fid = Win(dir / (name + "/1/fid"));
        // Reads the raw sample and writes it back through the analysis writer before the document
        // opens it.
        CWriteAnalysis::ToFile(CReadAnalysis::FromFile(fid));
        doc.OpenAnalysis(fid);
        return CPELTPtr<IPKAnalysis>(doc.GetAnalysisByFileName(fid));
    }

    // The shown spectrum of the analysis that carries peaks.
    CDataDescriptor Peaked(int index) {
        // Expects an index below the number of opened analyses, here 0 or 1; there is no range
        // check.
        const CPELTPtr<IPKAnalysis>& a = analyses[static_cast<size_t>(index)];
        for (uint32_t i = 0; i < a->GetSize(); ++i) {
            const CPELTPtr<ISpectrum> s = a->GetItem(i);
            const CDataDescriptor key = doc.GetSpectrumDescriptor(CPELTPtr<IAnalysis>(a), s);
            // More than two peaks means that items 0 to 2 exist for the tests. The node check
            // skips spectra that the tree does not show, as those could not be selected.
            if (s->GetPeakList() && s->GetPeakList()->GetSize() > 2 && frame.bar.FindNode(key))
                return key;
        }
        // Marks the test as failed but does not stop it; the caller goes on with an empty
        // descriptor.
        ADD_FAILURE() << "no shown spectrum with peaks";
        return {};
    }
    void Select(std::initializer_list<CDataDescriptor> keys) {
        // Clears first, so that the selection is exactly the given keys and not added to the
        // previous one. SelectionChanged is then called explicitly to carry the new selection to
        // the frame and the mass list.
        frame.bar.DeSelectCurrentSelection();
        CDataDescriptorArray array;
        for (const CDataDescriptor& key : keys)
            array.Add(key);
        frame.bar.SelectItems(array);
        frame.bar.SelectionChanged();
    }
    // Returns the spectrum's live list, so a change made through it is a change to the data the
    // window shows.
    CPELTPtr<IPeakList> Peaks(const CDataDescriptor& key) {
        return doc.GetSpectrum(key)->GetPeakList();
    }
    CQVListCtrl& List() { return frame.massList.GetListCtrl(); }
    std::vector<double> Column(int column) {
        std::vector<double> values;
        // Reads the displayed text in row order, which makes the sort tests check what the user
        // sees. Text that is not a number would count as 0.
        for (int row = 0; row < List().GetItemCount(); ++row)
            values.push_back(std::atof(List().GetItemText(row, column).c_str()));
        return values;
    }
    // Sends a mouse press and release to the middle of the header's height, inside the given
    // column. The list must have at least one row, or the assertion ends this helper early.
    void ClickHeader(int column) {
        ui::CRect row;
        ASSERT_TRUE(List().GetItemRect(0, &row));
        // Adds up the widths of the columns to the left. With a first column 100 wide, column 1 is
        // clicked at 2 + 100 + 5 = 107.
        int x = 2;
        for (int c = 0; c < column; ++c)
            x += List().GetColumnWidth(c);
        const int y = ui::CListCtrl::HeaderHeight / 2;
        List().SendMessage(ui::WM_LBUTTONDOWN, ui::MK_LBUTTON, ui::MAKELPARAM(x + 5, y));
        List().SendMessage(ui::WM_LBUTTONUP, 0, ui::MAKELPARAM(x + 5, y));
    }
    // Keeps the answers of a command update instead of changing a menu or button. A check of -1
    // means that the handler never set one.
    struct RecordingCmdUI : ui::CCmdUI {
        void Enable(ui::BOOL on) override { enabled = on != 0; }
        void SetCheck(int value) override { check = value; }
        bool enabled = false;
        int check = -1;
    };
    // Asks the mass list for a command's state as a menu would before it opens. A command that
    // nobody handles reads as disabled, because the recorder starts that way.
    bool CommandEnabled(ui::UINT id, int* check = nullptr) {
        RecordingCmdUI state;
        state.m_nID = id;
        frame.massList.OnCmdMsg(id, ui::CN_UPDATE_COMMAND_UI, &state, nullptr);
        if (check)
            *check = state.check;
        return state.enabled;
    }

    // The member order matters. The directory must exist before the registry variable points into
    // it, and the variable must be set before the application is constructed. Destruction runs in
    // reverse, so the analyses are released before the document and the directory goes last.
    suite::test::TempDir dir;
    suite::test::ScopedEnv registry{"KORVANE_REGISTRY_DIR", dir / "registry"};
    CQuantviewApp app;
    ListFrame frame;
    CQuantviewDoc doc;
    RecordingView view;
    std::vector<CPELTPtr<IPKAnalysis>> analyses;
};

TEST_F(MassListTest, ShowsOnlyTheOneSelectedEnabledSpectrum) {
    const CDataDescriptor k0 = Peaked(0), k1 = Peaked(1);
    const uint32_t peaks = Peaks(k0)->GetSize();

    Select({k0});
    EXPECT_EQ(List().GetItemCount(), static_cast<int>(peaks));
    EXPECT_EQ(List().GetColumnCount(), 2) << "the default layout: m/z and intensity";
    EXPECT_TRUE(List().IsWindowVisible());
    ui::CRect list, bar;
    List().GetClientRect(&list);
    // Here bar is the client area of the mass list window, not the tree.
    frame.massList.GetClientRect(&bar);
    EXPECT_EQ(list.Width(), bar.Width()) << "the list fills the window";
    EXPECT_EQ(frame.massList.GetPeakCountText(), std::to_string(peaks) + " peaks");
    EXPECT_TRUE(frame.massList.ShowMenu());
    EXPECT_TRUE(CommandEnabled(CMassListWnd::ID_EDIT_COPY));
    EXPECT_FALSE(CommandEnabled(CMassListWnd::ID_MASSLIST_SHOW)) << "no row selected";

    Select({k0, k1});
    EXPECT_EQ(List().GetItemCount(), 0) << "two spectra";
    EXPECT_EQ(frame.massList.GetPeakCountText(), "") << "no list shown, no count";
    EXPECT_EQ(List().GetColumnCount(), 0);
    EXPECT_FALSE(frame.massList.ShowMenu());
    EXPECT_FALSE(CommandEnabled(CMassListWnd::ID_EDIT_COPY));

    // A disabled spectrum is not among the enabled selection.
    CDataDescriptorArray keys;
    keys.Add(k0);
    // Enable works as a switch: this call disables the enabled spectrum, and the same call below
    // enables it again.
    doc.Enable(keys);
    ASSERT_FALSE(doc.GetSpectrum(k0)->IsEnabled());
    Select({k0});
    EXPECT_EQ(List().GetItemCount(), 0);
    doc.Enable(keys);
    Select({k0});
    ASSERT_EQ(List().GetItemCount(), static_cast<int>(peaks));

    // Disabled while shown: the next rebuild leaves no rows.
    doc.GetSpectrum(k0)->SetEnabled(false);
    // The list still holds peaks after this removal, so the empty table that follows comes from
    // the disabled state and not from an empty list.
    Peaks(k0)->RemoveAt(0);
    frame.massList.UpdateTable();
    EXPECT_EQ(List().GetItemCount(), 0);
}

TEST_F(MassListTest, HeaderClicksSortAndReverse) {
    Select({Peaked(0)});
    ASSERT_GT(List().GetItemCount(), 2);
    // Equal neighbours pass in both directions, so peaks with the same value do not break the
    // check.
    auto ascending = [](const std::vector<double>& v) {
        return std::is_sorted(v.begin(), v.end());
    };
    auto descending = [](const std::vector<double>& v) {
        return std::is_sorted(v.rbegin(), v.rend());
    };
    EXPECT_TRUE(ascending(Column(0))) << "m/z ascending at first";
    int arrow = 0;
    EXPECT_EQ(List().GetSortIndicator(&arrow), 0);
    EXPECT_EQ(arrow, 1) << "the header's arrow points up";
    // A click on the column already sorted by flips the order from 1 to -1, and the next click
    // flips it back.
    ClickHeader(0);
    EXPECT_EQ(frame.massList.GetSortOrder(), -1);
    EXPECT_TRUE(descending(Column(0)));
    EXPECT_EQ(List().GetSortIndicator(&arrow), 0);
    EXPECT_EQ(arrow, -1);
    ClickHeader(0);
    EXPECT_TRUE(ascending(Column(0)));
    // Another column starts ascending: the order was 1 before the click and stays 1, while the
    // sort type changes to intensity.
    ClickHeader(1);
    EXPECT_EQ(frame.massList.GetSortOrder(), 1);
    EXPECT_EQ(frame.massList.GetSortType(), CCntrlFillMSPeakListTable::eIntensity);
    EXPECT_EQ(List().GetSortIndicator(&arrow), 1) << "the arrow moves to the clicked column";
    EXPECT_EQ(arrow, 1);
    EXPECT_TRUE(ascending(Column(1)));
    EXPECT_FALSE(ascending(Column(0))) << "the sample's intensities do not follow the masses";
}

TEST_F(MassListTest, RowSelectionIsThePeaksMarksBothWays) {
    const CDataDescriptor key = Peaked(0);
    Select({key});
    const CPELTPtr<IPeakList> peaks = Peaks(key);
    // Selecting in the tree may itself have caused redraws, so the checks below count from here.
    const int redraws = frame.profileRedraws;

    // Selecting a row in the control takes the path of a user's selection: the peak gets its mark
    // and the views are redrawn once. Row 1 matches item 1 because the rows are in mass order.
    List().SetItemState(1, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    EXPECT_TRUE(CMassListWnd::IsPeakSelected(peaks->GetItem(1)));
    EXPECT_FALSE(CMassListWnd::IsPeakSelected(peaks->GetItem(0)));
    EXPECT_EQ(frame.profileRedraws, redraws + 1) << "the views show the new selection";
    EXPECT_TRUE(CommandEnabled(CMassListWnd::ID_MASSLIST_SHOW));

    // A mark set elsewhere (a view) selects the row without a rebuild.
    List().SetItemText(0, 0, "kept");
    // The mark is a plain property of the peak, reached through its value map, so any part of the
    // program can set it and the list follows.
    CPELTPtr<IValueMap>(peaks->GetItem(2))->SetBoolValue("PK_Selected", true);
    EXPECT_NE(List().GetItemState(2, ui::LVIS_SELECTED), 0u);
    EXPECT_EQ(List().GetItemText(0, 0), "kept") << "no rebuild";
    EXPECT_EQ(frame.profileRedraws, redraws + 1) << "the window's own change is no user selection";

    // A rebuild reads the marks back.
    frame.massList.UpdateTable();
    // Row 1 was selected in the list and row 2 through its mark; both survive because the marks
    // live in the peaks and not in the control.
    EXPECT_EQ(List().GetSelectedCount(), 2u);
    EXPECT_EQ(List().GetNextItem(-1, ui::LVNI_FOCUSED), 2) << "the last selected row has the focus";
}

TEST_F(MassListTest, DeletingTheLastRowSelectsTheNewLastRow) {
    const CDataDescriptor key = Peaked(0);
    Select({key});
    const CPELTPtr<IPeakList> peaks = Peaks(key);
    const int count = List().GetItemCount();
    // With ten rows, row 9 is selected and deleted, nine rows remain, and the selection moves to
    // row 8, which is count - 2.
    List().SetItemState(count - 1, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    frame.massList.SendMessage(ui::WM_COMMAND, CMassListWnd::ID_EDIT_DELETE, 0);
    EXPECT_EQ(peaks->GetSize(), static_cast<uint32_t>(count - 1));
    ASSERT_EQ(List().GetItemCount(), count - 1);
    EXPECT_EQ(List().GetNextItem(-1, ui::LVNI_SELECTED), count - 2);
    EXPECT_TRUE(CMassListWnd::IsPeakSelected(peaks->GetItem(static_cast<uint32_t>(count - 2))));

    // With every peak deleted there is no row left to move the selection to, so the list must end
    // empty with nothing selected.
    List().SelectAll();
    frame.massList.DeleteSelectedItems();
    EXPECT_EQ(peaks->GetSize(), 0u);
    EXPECT_EQ(List().GetItemCount(), 0);
    EXPECT_EQ(List().GetSelectedCount(), 0u);
}

TEST_F(MassListTest, ShowAlwaysZoomsTheViewsToTheSelectedPeaks) {
    const CDataDescriptor key = Peaked(0);
    Select({key});
    const CPELTPtr<IPeakList> peaks = Peaks(key);
    int check = -1;
    EXPECT_TRUE(CommandEnabled(CMassListWnd::ID_MASSLIST_ZOOM, &check));
    EXPECT_EQ(check, 0);
    // The command switches the mode on. It does not zoom by itself, as no row is selected yet.
    frame.massList.SendMessage(ui::WM_COMMAND, CMassListWnd::ID_MASSLIST_ZOOM, 0);
    EXPECT_TRUE(frame.massList.IsShowAlways());
    CommandEnabled(CMassListWnd::ID_MASSLIST_ZOOM, &check);
    EXPECT_EQ(check, 1);
    EXPECT_TRUE(view.ranges.empty()) << "nothing selected: no zoom";

    // A peak without width: 2 % around its start and end masses.
    const CPELTPtr<IPeak> peak = peaks->GetItem(1);
    // The width depends on the resolution, so removing that value makes GetWidth fail and leads
    // the zoom to its percentage margin.
    CPELTPtr<IValueMap>(peak)->RemoveAt(VEXA::PELT::CPeakConstants::s_sResolution);
    double width = 0.0;
    ASSERT_FALSE(peak->GetWidth(width));
    List().SetItemState(1, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    ASSERT_EQ(view.ranges.size(), 1u);
    // Start and end are stored as fractional indices, so the list's calibration is needed to turn
    // them into masses.
    const auto calibration = CPELTPtr<VEXA::PELT::ICalibrationObject>(peaks)->GetCalibration();
    double start = 0.0, end = 0.0;
    ASSERT_TRUE(peak->GetStartIndex(start) && peak->GetEndIndex(end));
    const double low = calibration->DIndexToMass(start), high = calibration->DIndexToMass(end);
    // For a peak from 1000 to 1001 the range would be 980 to 1021.02.
    EXPECT_DOUBLE_EQ(view.ranges[0].m_Low, low - 0.02 * low);
    EXPECT_DOUBLE_EQ(view.ranges[0].m_High, 1.02 * high);

    // Two peaks with widths: 16 widths beyond the outer ones (rows in mass order).
    List().SetItemState(3, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    // Row 3 is selected before row 1 is released, so the selection never becomes empty on the way
    // to rows 2 and 3.
    List().SetItemState(1, 0, ui::LVIS_SELECTED);
    List().SetItemState(2, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    const CPELTPtr<IPeak> p2 = peaks->GetItem(2), p3 = peaks->GetItem(3);
    double mass2 = 0.0, mass3 = 0.0;
    ASSERT_TRUE(p2->GetMass(mass2) && p3->GetMass(mass3));
    ASSERT_LT(mass2, mass3);
    // Different resolutions give the two peaks their own widths, so a mix-up of the lower and the
    // upper margin would show.
    p2->SetResolution(8000.0);
    p3->SetResolution(6000.0);
    // Releasing and selecting row 3 again makes the window work out the zoom anew, now with the
    // resolutions just set.
    List().SetItemState(3, 0, ui::LVIS_SELECTED);
    List().SetItemState(3, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    double w2 = 0.0, w3 = 0.0, s2 = 0.0, e3 = 0.0;
    ASSERT_TRUE(p2->GetWidth(w2) && p3->GetWidth(w3) && p2->GetStartIndex(s2) &&
                p3->GetEndIndex(e3));
    // Each selection step may have sent a range, so only the last one counts. A start at mass 1000
    // with a width of 0.125 gives a lower limit of 1000 - 16 * 0.125 = 998.
    EXPECT_DOUBLE_EQ(view.ranges.back().m_Low, calibration->DIndexToMass(s2) - 16.0 * w2);
    EXPECT_DOUBLE_EQ(view.ranges.back().m_High, calibration->DIndexToMass(e3) + 16.0 * w3);
}

TEST_F(MassListTest, ANewPeakListReplacesTheOldOne) {
    const CDataDescriptor key = Peaked(0);
    Select({key});
    const CPELTPtr<ISpectrum> spectrum = doc.GetSpectrum(key);
    const CPELTPtr<IPeakList> old = spectrum->GetPeakList();
    // The new list gets clones, so the two lists share no peak and a change to one cannot reach
    // the other.
    CPELTPtr<IPeakList> fresh = VEXA::PELT::CPeakList::Create();
    fresh->Add(CPELTPtr<IPeak>(old->GetItem(0)->Clone()));
    // Setting the list is enough for the window to show its single row; the test calls no update
    // itself.
    spectrum->SetPeakList(fresh);
    EXPECT_EQ(List().GetItemCount(), 1);
    // Peaked promised at least three peaks, so after two removals one is still left to clone
    // below.
    old->RemoveAt(0);
    old->RemoveAt(0);
    EXPECT_EQ(List().GetItemCount(), 1) << "the old list is no longer heard";
    fresh->Add(CPELTPtr<IPeak>(old->GetItem(0)->Clone()));
    EXPECT_EQ(List().GetItemCount(), 2) << "an added peak rebuilds";
}

// The tree and the mass list as a person sees them, with a few rows selected. With
// KORVANE_SCREENSHOT_DIR set (the run under xvfb-run does) the picture is kept there.
TEST_F(MassListTest, ScreenshotWithSelectedRows) {
    Select({Peaked(0)});
    List().SetItemState(1, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    List().SetItemState(3, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    // Several rounds let events that were posted while handling others, such as layout and paint
    // requests, be handled before the picture is taken.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    QWidget* window = frame.GetQWidget();
    ASSERT_TRUE(window && window->isVisible());
    EXPECT_TRUE(List().IsWindowVisible() && List().IsWindowEnabled());
    const QImage image = window->grab().toImage();
    ASSERT_FALSE(image.isNull());
    // An unset and an empty variable both skip the saving. The local dir hides the fixture's
    // temporary directory, so the picture outlives the test.
    if (const char* dir = std::getenv("KORVANE_SCREENSHOT_DIR"); dir && *dir) {
        // Saving does not create directories, so the whole path is made first; an existing one is
        // no error.
        QDir().mkpath(QString::fromUtf8(dir));
        EXPECT_TRUE(image.save(QString::fromUtf8(dir) + "/mass-list.png"));
    }
}

} // namespace
