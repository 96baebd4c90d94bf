// The mass-spectrum data windows on the document with the sample analysis open, driven by
// the mouse and keys as a person drives them: peaks added and removed with Ctrl, the
// calibration pick, the cursor on the peak a click takes, the data tip with the analysis
// name, the method's mass precision, the label room and the manual integration.
#include "app/Quantview/views/MSSpectrumDataWindow.h"
#include "DataWindowTestSupport.h"

#include "analysis/AnalysisCore/AnalysisFile.h"
#include "analysis/AnalysisCore/PeakListTable.h"
#include "analysis/AnalysisCore/WriteAnalysis.h"
#include "analysis/objects/Data1D.h"
#include "analysis/objects/Data2D.h"
#include "analysis/objects/PeakList.h"
#include "analysis/objects/ValueMap.h"
#include "app/Quantview/document/QuantviewDoc.h"
#include "app/Quantview/drawing/SpectrumDraw.h"
#include "app/Quantview/program/QuantviewApp.h"
#include "app/Quantview/views/AnalysisListBar.h"
#include "app/support/PKException.h"
#include "app/support/RegistryIO.h"
#include "foundation/KivWinGeneric/Registry.h"
#include "platform/crt/Format.h"
#include "platform/fs/FileSystem.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/PaintDC.h"
#include "tests/support/PeptideSpectrum.h"
#include "tests/support/TempDir.h"
#include "tools/SampleAnalysis.h"
#include "tools/SampleRegistration.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace VEXA::PEAKORA {
namespace {

namespace ui = platform::ui;
namespace gdi = platform::gdi;
using VEXA::KIV::WINGENERIC::CRegistryHelper;
using VEXA::PELT::CPELTPtr;
using VEXA::PELT::IAnalysis;
using VEXA::PELT::IPeak;
using VEXA::PELT::ISpectrum;
using windowtest::Input;

constexpr int kWidth = 800;
constexpr int kHeight = 400;

// OpenAnalysis and GetAnalysisByFileName get the same converted string, so the lookup by name
// finds the analysis that was just opened.
std::string Win(const std::string& path) {
    return platform::fs::ToSystem(path);
}

// The main frame with the analysis list; it counts the redraws the document asks for.
class Frame : public ui::CWnd, public IQuantviewFrame {
public:
    IAnalysisListBar* GetAnalysisListBar() override { return &bar; }
    void ShowAnalysisBars() override {}
    void ShowProfileTabWnd(bool) override {}
    void UpdateProfileTabWnd() override { ++redraws; }
    bool GetRangeSelection(const CDataDescriptor&, double&, double&, double&, double&) override {
        return false;
    }
    void MassListSelectionChanged() override {}
    void MassListUpdateTable() override {}
    void SetStatusBarMethodName(const std::string&) override {}
    void SetStatusBarInfo(const std::string&) override {}
    CAnalysisListBar bar;
    // Tests compare this with a value taken before an action. A rise shows that the document told
    // the views, while the exact count is left open.
    int redraws = 0;

protected:
    // Only the low 16 bits carry the command id, so the comparison masks the rest. The method
    // script command is reported as handled and goes no further; other commands take the normal
    // route through CWnd.
    ui::BOOL OnCommand(ui::WPARAM wParam, ui::LPARAM lParam) override {
        if ((wParam & 0xFFFF) == CQuantviewDoc::kRunMethodScriptCommand)
            return ui::TRUE;
        return CWnd::OnCommand(wParam, lParam);
    }
};

// The view behind the windows: a displayed x range and the calibration mass it keeps.
struct View : IDataWindowView {
    ui::CWnd* GetViewWnd() override { return nullptr; }
    bool IsAutoScaleY() const override { return false; }
    bool CalculateYDisplayRange(double&, double&, double, double) override { return true; }
    void SetDisplayDataRange(double, double, double, double, double, double, bool, int) override {}
    void SetDisplayDataRangeX(double, double, bool, int) override {}
    bool CanUndoZooming() const override { return false; }
    void UndoZooming() override {}
    void OnUpdateHint(int) override {}
    // Each call notes the position that was asked for, so a test can check that the window asks
    // with its own m_nPosition. The range comes from lo and hi, which a test may set apart from
    // the range the window itself shows.
    bool GetDisplayDataRangeX(double* minimum, double* maximum, int index) const override {
        positions.push_back(index);
        *minimum = lo;
        *maximum = hi;
        return true;
    }
    void SetCalibrationMass(double mass) override { calibrationMass = mass; }
    double lo = 0.0, hi = 0.0;
    // Mutable because the getter that fills it is const.
    mutable std::vector<int> positions;
    // Empty means that no pick has happened, which a plain 0.0 could not tell apart from a picked
    // mass.
    std::optional<double> calibrationMass;
};

class MSWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT leaves SetUp at once. The test body is then skipped, but TearDown still
        // runs, so it has to cope with a fixture that is only partly built.
        ASSERT_TRUE(suite::tools::UseSampleParameterDefinition(dir / "definition.xml"));
        ui::InitUi();
        ui::Headless::Enable(true);
        ASSERT_TRUE(frame.CreateEx(0, nullptr, "Peakora", ui::WS_OVERLAPPEDWINDOW,
                                   CRect(0, 0, kWidth + 40, kHeight + 40), nullptr, 0));
        ASSERT_TRUE(frame.bar.Create(&frame));
        frame.bar.ShowWindow(ui::SW_HIDE);
        frame.bar.SetDocument(&doc);
        app.m_pMainWnd = &frame;
        frame.ShowWindow(ui::SW_SHOW);
        // The status bar and the mouse modes below are static and outlive one test. They are set
        // here so that a mode left behind by an earlier test cannot change what a click means in
        // the next one.
        CDataWindow::SetMainFrame(&status);
        CMouseStati::m_bBoxSelection = true;
        CDataWindow::m_OrgMouseStatus = CMouseStati::eBoxSelection;
        CDataWindow::m_MouseStatus = CMouseStati::eBoxSelection;

        std::string error;
        ASSERT_TRUE(suite::tools::WriteSampleAnalysis(dir / "sample",
                                                      suite::test::MakePeptideSpectrum({}), error))
            << error;
        const std::string fid = Win(dir / "sample/1/fid");
        CWriteAnalysis::ToFile(CReadAnalysis::FromFile(fid)); // brings its own method
        doc.OpenAnalysis(fid);
        analysis = CPELTPtr<IPKAnalysis>(doc.GetAnalysisByFileName(fid));
        ASSERT_TRUE(analysis);
        ASSERT_FALSE(doc.GetProfileDescriptors().IsEmpty());
        key = doc.GetProfileDescriptors()[0];
        spectrum = doc.GetSpectrum(key);
        ASSERT_TRUE(spectrum);
        // The peaks as the method's finder gives them (with their widths).
        spectrum = analysis->MassListFind(spectrum, 0.0, 0.0, 0.0, 0.0);
        doc.UpdateDisplay(CPELTPtr<IAnalysis>(analysis));
        // The key read earlier belongs to the spectrum as it was before the peak search.
        // MassListFind returned the spectrum used from here on, so its key is looked up again
        // after UpdateDisplay, and the next check makes sure that it is still the first profile.
        key = doc.GetSpectrumDescriptor(CPELTPtr<IAnalysis>(analysis), spectrum);
        ASSERT_EQ(doc.GetProfileDescriptors().GetDescriptorIndex(key), 0);
        ASSERT_GT(spectrum->GetPeakList()->GetSize(), 10u);
        // The strongest peak, shown 6 m/z wide.
        for (const CPELTPtr<IPeak>& p : spectrum->GetPeakList()->Vector()) {
            double intensity = 0.0;
            // The first peak with an intensity is taken because peak is still empty; after that a
            // peak must be strictly stronger, so the first of two equal ones stays. A peak without
            // an intensity is passed over.
            if (p->GetIntensity(intensity) && (!peak || intensity > peakIntensity)) {
                peak = p;
                peakIntensity = intensity;
            }
        }
        ASSERT_TRUE(peak && peak->GetMass(peakMass));

        ASSERT_TRUE(window.CreateDataWindow(&frame, CRect(10, 10, 10 + kWidth, 10 + kHeight), 1,
                                            ui::WS_VISIBLE));
        // The window is wired up by hand here. Document, view and position must be in place before
        // the key is set and Show asks for the data range.
        window.m_pDocument = &doc;
        window.m_pView = &view;
        window.m_nPosition = 0;
        window.SetDataDescriptor(key);
        Show(peakMass - 3.0, peakMass + 3.0);
    }
    void TearDown() override {
        // A test may end with Ctrl still down, as the Ctrl-click test does. The release has to be
        // sent while the window still exists.
        input.Key(Qt::Key_Control, false);
        CDataWindow::SetMainFrame(nullptr);
        // The data window is a child of the frame and goes first. The list bar and the application
        // let go of the document and the frame before the frame is destroyed and the members are
        // destructed.
        window.DestroyWindow();
        frame.bar.SetDocument(nullptr);
        app.m_pMainWnd = nullptr;
        frame.DestroyWindow();
        ui::Headless::Enable(false);
    }

    // Sets the same x range in the view and in the window, since a pick asks the view while
    // drawing uses the window. The y axis runs from 0 to 1.1 times the highest value: with a top
    // of 1000 it ends at 1100, which leaves about 36 of 400 pixels free above the tallest peak.
    // Clicks at y = 3 rely on that free strip. The lowest value in the range is kept in base for
    // BelowTheTop.
    void Show(double lo, double hi) {
        view.lo = lo;
        view.hi = hi;
        window.SetXValues(lo, hi);
        double top = 0.0;
        ASSERT_TRUE(window.GetTotalDataRangeYInRangeX(lo, hi, base, top));
        window.SetYValues(0.0, top * 1.1, 0.0, 0.0);
        ui::PumpMessages();
    }
    const std::vector<double>& Xs() const { return spectrum->GetData()->GetXData()->Vector(); }
    const std::vector<double>& Ys() const { return spectrum->GetData()->GetYData()->Vector(); }
    // The index of the highest data point of the strongest peak.
    size_t TopIndex() const {
        // Index 0 doubles as "nothing found yet", so the first point within 0.2 of the peak mass
        // is taken whatever its height. Later points must be strictly higher. The search is needed
        // because the mass in the peak list need not be the x of a data point.
        size_t top = 0;
        for (size_t i = 0; i < Xs().size(); ++i)
            if (std::abs(Xs()[i] - peakMass) < 0.2 && (top == 0 || Ys()[i] > Ys()[top]))
                top = i;
        return top;
    }
    // A point left of the peak's top, at a fraction of its height.
    CPoint BelowTheTop(double fraction) const {
        const size_t top = TopIndex();
        // Six pixels to the left, so that a search to the right from this point runs into the top.
        // The height is measured from base: with base 100, a top of 1100 and a fraction of 0.8 the
        // point lies at 900.
        return CPoint(window.PixelOfXValue(Xs()[top]) - 6,
                      window.PixelOfIntens(base + fraction * (Ys()[top] - base)));
    }

    suite::test::TempDir dir;
    // The order of these members matters. The variable needs dir, and it has to be set before app
    // is constructed; on the way out app goes first and the variable after it.
    suite::test::ScopedEnv registry{"KORVANE_REGISTRY_DIR", dir / "registry"};
    CQuantviewApp app;
    Frame frame;
    CQuantviewDoc doc;
    // Lets a test fire the tip timer by hand, so no test waits for real time to pass. It and the
    // status bar and view are declared before the window, and so outlive it.
    windowtest::ManualTipTimer tipTimer;
    windowtest::RememberingStatusBar status;
    View view;
    CMSSpectrumSingleDataWindow window;
    // Holds on to the window it drives, so it must be declared after it.
    Input input{window};
    CPELTPtr<IPKAnalysis> analysis;
    CDataDescriptor key;
    CPELTPtr<ISpectrum> spectrum;
    CPELTPtr<IPeak> peak;
    double peakMass = 0.0;
    double peakIntensity = 0.0;
    double base = 0.0;
};

TEST_F(MSWindowTest, CtrlClickRemovesThePeakUnderTheMouseAndAddsOneWhereThereIsNone) {
    const size_t before = spectrum->GetPeakList()->GetSize();
    const int redraws = frame.redraws;
    input.Key(Qt::Key_Control, true);
    const CPoint at = BelowTheTop(0.8);
    input.Move(at);
    EXPECT_EQ(status.mode, "Edit Mass List");
    EXPECT_EQ(window.GetMouseCursor(CMouseStati::eEditMassList), ui::Cursor::No)
        << "over a peak: the remove shape";
    // The cross-hair sits on the top of the peak a click takes.
    CPoint cursor;
    window.GetDataCursor().Get(cursor);
    // Only x is compared. The mouse is 6 pixels to the left of the top, so equality shows that the
    // cross-hair has jumped to the data point and does not just follow the mouse.
    EXPECT_EQ(cursor.x, window.PixelOfXValue(Xs()[TopIndex()]));

    input.Click(at);
    EXPECT_EQ(spectrum->GetPeakList()->GetSize(), before - 1);
    // The size alone would also fit if a neighbour had been removed; asking at the peak's own mass
    // settles which one went.
    EXPECT_FALSE(spectrum->GetPeakList()->GetPeakInPeakWidth(peakMass)) << "that peak went";
    EXPECT_GT(frame.redraws, redraws) << "the views were told";
    // A finished click must leave neither the operation flag set nor the mouse captured, or later
    // mouse events would still count as part of it.
    EXPECT_FALSE(CDataWindow::m_bMouseInOperation);
    EXPECT_EQ(ui::CWnd::GetCapture(), nullptr);

    // The same place has no peak now: the add shape, and a click finds it again at the
    // maximum to the right.
    input.Move(CPoint(at.x, at.y + 1));
    EXPECT_EQ(window.GetMouseCursor(CMouseStati::eEditMassList), ui::Cursor::Cross);
    const int afterRemove = frame.redraws;
    input.Click(at);
    EXPECT_EQ(spectrum->GetPeakList()->GetSize(), before);
    // The new peak is looked up at the x of the highest data point. Its mass is worked out afresh,
    // so below it is compared with the old one within 0.05 and not for equality.
    const CPELTPtr<IPeak> found = spectrum->GetPeakList()->GetPeakInPeakWidth(Xs()[TopIndex()]);
    ASSERT_TRUE(found);
    double mass = 0.0;
    ASSERT_TRUE(found->GetMass(mass));
    EXPECT_NEAR(mass, peakMass, 0.05);
    EXPECT_GT(frame.redraws, afterRemove);
    for (int position : view.positions)
        EXPECT_EQ(position, 0) << "the view's range of this window's position";

    // Above every peak a click finds no maximum to the right and changes nothing.
    input.Click(CPoint(at.x, 3));
    EXPECT_EQ(spectrum->GetPeakList()->GetSize(), before);
}

TEST_F(MSWindowTest, CalibrationPickTakesThePeakBelowTheClickAndNothingAboveAllPeaks) {
    // The mode is shared by the windows and not held by this one, so the test puts box selection
    // back at its end.
    CDataWindow::SetOriginalMouseMode(CMouseStati::eCalibrate);
    input.Click(CPoint(5, 3));
    EXPECT_FALSE(view.calibrationMass) << "above every peak: nothing";

    const CPoint at = BelowTheTop(0.5);
    input.Move(at);
    CPoint cursor;
    window.GetDataCursor().Get(cursor);
    EXPECT_EQ(cursor, CPoint(window.PixelOfXValue(Xs()[TopIndex()]),
                             window.PixelOfIntens(Ys()[TopIndex()])))
        << "the cross-hair jumps to the peak a click would take";
    input.Click(at);
    ASSERT_TRUE(view.calibrationMass);
    // Exact equality, because the pick hands on the x of the data point itself and not the mass
    // from the peak list.
    EXPECT_DOUBLE_EQ(*view.calibrationMass, Xs()[TopIndex()]);
    // Outside the view's displayed range nothing is picked.
    view.calibrationMass.reset();
    // Cuts the view's range just short of the top and leaves the window's own x range alone. The
    // same click on the same pixels now picks nothing, which shows that the view's range decides.
    view.hi = Xs()[TopIndex()] - 0.01;
    input.Click(at);
    EXPECT_FALSE(view.calibrationMass);
    CDataWindow::SetOriginalMouseMode(CMouseStati::eBoxSelection);
}

TEST_F(MSWindowTest, StatusTipAndLabelRoomFollowTheMethodsPrecision) {
    const size_t top = TopIndex();
    // Two pixels below the top, so the mouse is on the peak. The texts checked next carry the
    // values of the data point and not those of the mouse position.
    const CPoint onTop(window.PixelOfXValue(Xs()[top]), window.PixelOfIntens(Ys()[top]) + 2);
    input.Move(onTop);
    // The precision is passed as an argument to the format: 1234.5678 reads "x = 1234.6" with 1
    // and "x = 1234.5678" with 4. The y value keeps two decimals.
    EXPECT_EQ(status.xText, platform::crt::Format("x = %.*f", 1, Xs()[top]))
        << "the sample's method shows one decimal";
    EXPECT_EQ(status.yText, platform::crt::Format("y = %.*f", 2, Ys()[top]));
    ASSERT_TRUE(tipTimer.Fire(window.GetToolTip(), CDataTip::kShowTimer));
    std::string name;
    ASSERT_TRUE(analysis->GetMetaData()->GetName(name));
    EXPECT_EQ(window.GetToolTip().GetText(), name + "\n" + status.xText + "\n" + status.yText);
    EXPECT_TRUE(window.GetToolTip().IsWindowVisible());
    CRect tip;
    window.GetToolTip().GetClientRect(&tip);
    EXPECT_GT(tip.Height(), 3 * 10) << "three lines";

    // Taken before the precision changes, to compare with the room for four decimals further down.
    const int oneDecimal = window.GetYOffset();
    // Written straight into the live method. No reopening follows, so the next mouse move has to
    // read the new value by itself.
    analysis->GetMethod()->GetParams()->GetDisplayParams().m_iMassPrecision = 4;
    input.Move(CPoint(onTop.x, onTop.y + 1));
    EXPECT_EQ(status.xText, platform::crt::Format("x = %.*f", 4, Xs()[top]));

    // The label room: the height of the widest label text (horizontal labels) plus 12, or
    // its width for vertical labels.
    gdi::CMemoryDC dc(nullptr, 1, 1);
    gdi::LOGFONT font;
    // Measures with the window's own label font; any other font would give a different size and
    // make the comparison meaningless.
    ASSERT_TRUE(window.GetLabelLogFont(&dc, font));
    gdi::CFont made;
    made.CreateFontIndirect(&font);
    dc.SelectObject(&made);
    // Stands for the widest label at four decimals: five digits, the point and four decimals. A
    // text height of 14 would give a room of 26.
    const gdi::CSize four = dc.GetTextExtent("12345.6790");
    EXPECT_EQ(window.GetYOffset(), four.cy + 12);
    EXPECT_EQ(oneDecimal, four.cy + 12) << "the height does not change with the decimals";
    app.m_Options.m_nLabelOrientation = 1;
    EXPECT_EQ(window.GetYOffset(), four.cx + 12);
    // With vertical labels the width counts, and it grows with the number of decimals, so the room
    // for four must be larger than the room for one.
    EXPECT_GT(window.GetYOffset(), window.LabelRoom(1));
    app.m_Options.m_nLabelOrientation = 0;

    // Without a document (or a method) one decimal.
    window.m_pDocument = nullptr;
    EXPECT_EQ(window.GetMassPrecision(key), 1);
    // Put back before the fixture is taken down, so that the window ends the test with its
    // document.
    window.m_pDocument = &doc;
    CMSSpectrumSingleDataWindow unshown;
    EXPECT_EQ(unshown.GetYOffset(), 0) << "no window, nothing to measure in";
}

TEST(DataTipText, TheAnalysisNameGivesWayAndNothingIsWrittenPastTheBuffer) {
    struct Case {
        const char* what;
        std::string name, x, y;
        std::string expected;
    };
    const std::string longName(200, 'A');
    const std::string values = "\nx = 1234.5\ny = 12.34"; // 21 characters
    // The buffer holds 79 characters and the terminator, and the values take 21, which leaves 58
    // for the name. A name of 59 is cut to 55 plus "...", again 79 in all. In the case with
    // accented letters 55 bytes would split a two-byte character, so the cut moves back to 54.
    // With 65 digits the values take 76, and the 3 left hold just the ellipsis. When the values
    // alone are too long, the name is not shortened and the whole text is cut at 79.
    const Case cases[] = {
        {"fits", "run1", "x = 1234.5", "y = 12.34", "run1" + values},
        {"exactly 79", std::string(58, 'B'), "x = 1234.5", "y = 12.34",
         std::string(58, 'B') + values},
        {"one too many", std::string(59, 'B'), "x = 1234.5", "y = 12.34",
         std::string(55, 'B') + "..." + values},
        {"long name", longName, "x = 1234.5", "y = 12.34", std::string(55, 'A') + "..." + values},
        {"no cut inside a character", std::string(54, 'C') + "\xC3\xA9\xC3\xA9xyz", "x = 1234.5",
         "y = 12.34", std::string(54, 'C') + "..." + values},
        {"room for the ellipsis alone", "abcd", "x = " + std::string(65, '9'), "y = 1",
         "...\nx = " + std::string(65, '9') + "\ny = 1"},
        {"values alone too long", "n", "x = " + std::string(100, '9'), "y = 1",
         ("n\nx = " + std::string(100, '9')).substr(0, 79)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The buffer sits between guards that must stay untouched.
        struct {
            char before[8];
            char text[DATATIPTEXT::kTextSize];
            char after[8];
        } buffer;
        // The text is filled as well as the guards, so the terminator that the checks rely on must
        // have been written by the call.
        std::memset(&buffer, '#', sizeof buffer);
        FormatDataTipText(c.name, c.x, c.y, buffer.text, sizeof buffer.text);
        EXPECT_EQ(std::string(buffer.text), c.expected);
        EXPECT_LE(std::strlen(buffer.text), DATATIPTEXT::kTextSize - 1);
        // The guards have no terminator, so their length is given explicitly.
        EXPECT_EQ(std::string(buffer.before, 8), std::string(8, '#'));
        EXPECT_EQ(std::string(buffer.after, 8), std::string(8, '#'));
    }
}

TEST_F(MSWindowTest, TipOfAnAnalysisWithALongName) {
    // The name is changed in the loaded analysis after the window was set up; the tip must pick it
    // up when it is next built.
    analysis->GetMetaData()->SetName(std::string(300, 'N'));
    const size_t top = TopIndex();
    input.Move(CPoint(window.PixelOfXValue(Xs()[top]), window.PixelOfIntens(Ys()[top]) + 2));
    ASSERT_TRUE(tipTimer.Fire(window.GetToolTip(), CDataTip::kShowTimer));
    const std::string& text = window.GetToolTip().GetText();
    EXPECT_LE(text.size(), 79u);
    // The values stand at the end of the tip and must survive whole, however long the name is. The
    // next check shows that the cut fell in the name, right before the x line.
    EXPECT_EQ(text.substr(text.size() - status.yText.size()), status.yText) << text;
    EXPECT_NE(text.find("NNN...\n" + status.xText), std::string::npos) << text;

    // Off the cursor the text is empty, outside the window there is none.
    DATATIPTEXT request;
    request.ptMouse = CPoint(window.PixelOfXValue(Xs()[top]), 390);
    // The return value and the text say different things: true with an empty text is a point
    // inside the window with nothing to show, false is a point outside it.
    EXPECT_TRUE(window.GetDataTipText(request));
    EXPECT_STREQ(request.szText, "");
    request.ptMouse = CPoint(-5, 10);
    EXPECT_FALSE(window.GetDataTipText(request));
}

// The peak search on a small spectrum of known shape: a peak at index 3 (top 9), a
// plateau-free shoulder, a rise that does not end before the data do.
class PeakSearchWindow : public CMSSpectrumSingleDataWindow {
public:
    // Answers with the test's own data whatever key is asked for, so the search runs without a
    // document, a view or a real window.
    PELT::CPELTPtr<PELT::IData2D> GetKeyData(const CDataDescriptor&) const override { return data; }
    PELT::CPELTPtr<PELT::IData2D> data;
};

TEST(PeakSearch, FirstMaximumToTheRightThatReachesTheMouseHeight) {
    ui::InitUi();
    PeakSearchWindow w;
    auto x = VEXA::PELT::CData1D::Create();
    auto y = VEXA::PELT::CData1D::Create();
    // Each x equals its index, so the expected index can also be read as a position on the axis.
    x->Vector() = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    y->Vector() = {1, 2, 5, 9, 4, 3, 6, 5, 2, 4, 8};
    w.data = VEXA::PELT::CData2D::Create();
    w.data->SetXData(x);
    w.data->SetYData(y);
    w.SetXValues(0.0, 10.0);
    w.GetTransformX()->SetDestinationRange(0, 100); // 10 px per point
    // The destination runs backwards because pixels grow downwards. With the y range set below,
    // pixel 100 is 0 and pixel 0 is 10, so py = 60 means a height of 4.
    w.GetTransformY()->SetDestinationRange(100, 0);
    w.SetYValues(0.0, 10.0, 0.0, 0.0); // 10 px per unit
    struct Case {
        const char* what;
        int px, py;
        double lo, hi;
        int expected; // -1: none
    };
    // For the mouse at 50, 60 the search starts at x = 5 with height 4: y is 3 there, climbs to 6
    // at index 6 and then falls to 5, so the answer is 6. At py = 10 the height is 9 and the top
    // of 9 counts, so reaching it is enough; 9.5 at py = 5 is reached by none. With lo = 4.5 the
    // search begins at index 5 although the mouse is at 0, which skips the top at 3. From x = 8
    // the values 2, 4, 8 rise to the last point, and without a lower one after it there is no top.
    const Case cases[] = {
        {"low: the first top", 0, 90, 0, 10, 3},
        {"at the top's height", 0, 10, 0, 10, 3},
        {"above every top: none", 0, 5, 0, 10, -1},
        {"a point whose next one is lower is a top", 40, 60, 0, 10, 4},
        {"past the first top: the second", 50, 60, 0, 10, 6},
        {"level point is the top itself", 60, 45, 0, 10, 6},
        {"start below the shown range", 0, 70, 4.5, 10, 6},
        {"top beyond the shown range", 50, 60, 0, 5.5, -1},
        {"still rising at the end", 80, 70, 0, 10, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int index = -1;
        // The key is arbitrary here, since GetKeyData ignores it.
        const bool found = w.GetPeakIndexRightFromPoint(CDataDescriptor(1, 1), CPoint(c.px, c.py),
                                                        c.lo, c.hi, index);
        EXPECT_EQ(found ? index : -1, c.expected);
    }
}

TEST_F(MSWindowTest, IntegrationPressPicksThePeakAndADragMovesItsEnd) {
    CDataWindow::SetOriginalMouseMode(CMouseStati::eIntegrate);
    double start = 0.0, end = 0.0;
    // The peak gives its limits as doubles although they are used as data point indexes, hence the
    // casts in the comparisons below.
    ASSERT_TRUE(peak->GetStartIndex(start) && peak->GetEndIndex(end));
    const size_t top = TopIndex();
    const CPoint onPeak(window.PixelOfXValue(Xs()[top]), window.PixelOfIntens(Ys()[top]));
    input.Move(onPeak);
    EXPECT_EQ(window.GetMouseCursor(CMouseStati::eIntegrate), ui::Cursor::SizeWE);
    input.Click(onPeak);
    // The pointer is borrowed from the window. It stays in use during the drag below, but must not
    // be touched after the final press, when the window has dropped its tool.
    auto* tool = dynamic_cast<CDrawToolIntegrate*>(window.GetDrawTool());
    ASSERT_TRUE(tool);
    EXPECT_EQ(tool->GetPeak(), peak);
    EXPECT_EQ(tool->GetStartIndex(), static_cast<int>(start));
    EXPECT_EQ(tool->GetEndIndex(), static_cast<int>(end));
    for (const CPELTPtr<IPeak>& p : spectrum->GetPeakList()->Vector()) {
        bool selected = false;
        // The result of the call is not looked at. A peak without the flag leaves selected at
        // false and so counts as not selected; exactly the pressed peak may have it set.
        CPELTPtr<VEXA::PELT::IValueMap>(p)->GetBoolValue(CPKPeakConstants::s_sSelected, selected);
        EXPECT_EQ(selected, p == peak);
    }

    // The end handle dragged two points to the right: the peak takes the new end.
    const auto endIndex = static_cast<size_t>(tool->GetEndIndex());
    // The handle is aimed at where the curve is at the end index, not at the baseline, and the
    // target is the curve point two indexes further on.
    const CPoint handle(window.PixelOfXValue(Xs()[endIndex]), window.PixelOfIntens(Ys()[endIndex]));
    const CPoint to(window.PixelOfXValue(Xs()[endIndex + 2]),
                    window.PixelOfIntens(Ys()[endIndex + 2]));
    input.Move(handle);
    input.Mouse(QEvent::MouseButtonPress, handle, Qt::LeftButton, Qt::LeftButton);
    // The button is passed as held during this move; without it the move would be plain hovering
    // and not a drag. On the release no button is held any more.
    input.Move(to, Qt::LeftButton);
    input.Mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(tool->GetEndIndex(), static_cast<int>(endIndex + 2));
    // The tool and the peak are checked separately: the drag must change the tool's limit and also
    // be written back to the peak. An end at 500 becomes 502 in both.
    ASSERT_TRUE(peak->GetEndIndex(end));
    EXPECT_EQ(end, static_cast<double>(endIndex + 2));

    // Beside every peak: the arrow, and a press drops the tool.
    const CPoint away(3, kHeight - 3);
    input.Move(away);
    EXPECT_EQ(window.GetMouseCursor(CMouseStati::eIntegrate), ui::Cursor::Arrow);
    input.Click(away);
    EXPECT_EQ(window.GetDrawTool(), nullptr);
    CDataWindow::SetOriginalMouseMode(CMouseStati::eBoxSelection);
}

TEST_F(MSWindowTest, PaintsTheDocumentsSpectrumWithLabelsAndTakesTheKeyOnAPress) {
    Show(Xs().front(), Xs().back());
    // The window is painted before its pixels are read back.
    window.RedrawNow(CRect(0, 0, kWidth, kHeight));
    const gdi::COLORREF colour = CPELTPtr<IColorObject>(spectrum)->GetColor();
    int curve = 0, ink = 0;
    for (int yy = 0; yy < kHeight; ++yy)
        for (int xx = 0; xx < kWidth; ++xx) {
            const gdi::COLORREF p = window.GetScreenPixel(xx, yy);
            curve += p == colour ? 1 : 0;
            // Every pixel that is neither curve nor background counts as ink. Both limits are low
            // bounds out of 320000 pixels, so small differences in fonts or line drawing do not
            // matter.
            ink += p != colour && p != window.m_crBackground ? 1 : 0;
        }
    EXPECT_GT(curve, 1000) << "the curve in the spectrum's colour";
    EXPECT_GT(ink, 200) << "title and peak labels";
    EXPECT_TRUE(window.IsZoomModePossible());
    double lo = 0.0, hi = 0.0;
    ASSERT_TRUE(window.GetTotalDataRangeX(lo, hi));
    EXPECT_EQ(std::make_pair(lo, hi), spectrum->GetMinMaxX());

    // A colour change takes the options' background, black too.
    app.m_Options.m_MSDataBackgroundColor = 0x000000;
    // The option is written first, because the window takes its background from the options when
    // this message arrives. Black has the value 0 and must still count as a real colour and not as
    // "none set".
    window.SendMessage(0x8000, 0, 0);
    ui::PumpMessages();
    EXPECT_EQ(window.m_crBackground, 0x000000u);
    EXPECT_EQ(window.GetScreenPixel(kWidth - 2, kHeight - 2), 0x000000u);

    // A press selects the window's key in the analysis list.
    frame.bar.DeSelectCurrentSelection();
    input.Click(CPoint(400, 200));
    CDataDescriptor selected;
    EXPECT_EQ(doc.GetSelectedProfileSpectrum(&selected), spectrum);
    EXPECT_EQ(selected, key);
}

// The sample analysis in a spectrum window on a real X server, zoomed onto its strongest
// isotope pattern, the mouse resting on the top with its tip shown. The whole screen is
// kept as a picture (KORVANE_SCREENSHOT_DIR).
TEST_F(MSWindowTest, ScreenshotOfTheSampleWithItsTip) {
    // This local dir hides the fixture's temporary directory: the picture has to outlive the test.
    // Without the variable, or on another Qt platform than xcb, the test is skipped before it
    // changes anything.
    const char* dir = std::getenv("KORVANE_SCREENSHOT_DIR");
    if (!dir || !*dir || QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "pictures only under xvfb-run";
    platform::fs::CreateDirectories(dir);
    frame.MoveWindow(20, 20, kWidth + 40, kHeight + 60);
    Show(peakMass - 2.0, peakMass + 5.0);
    const size_t top = TopIndex();
    input.Move(CPoint(window.PixelOfXValue(Xs()[top]), window.PixelOfIntens(Ys()[top]) + 2));
    ASSERT_TRUE(tipTimer.Fire(window.GetToolTip(), CDataTip::kShowTimer));
    ui::PumpMessages();
    EXPECT_TRUE(window.GetToolTip().IsWindowVisible());
    // Window 0 stands for the whole screen. The tip is a window of its own and would be missing
    // from a picture of the data window alone.
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    ASSERT_TRUE(shot.save(QString::fromStdString(std::string(dir) + "/ms-data-window.png")));
}

// The overlay window over two analyses: the shown key follows the selection, a press near
// the curve of a spectrum that is not selected selects it, and stacked curves are hit
// where they are drawn.
class MultiWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(suite::tools::UseSampleParameterDefinition(dir / "definition.xml"));
        ui::InitUi();
        ui::Headless::Enable(true);
        ASSERT_TRUE(frame.CreateEx(0, nullptr, "Peakora", ui::WS_OVERLAPPEDWINDOW,
                                   CRect(0, 0, kWidth + 40, kHeight + 40), nullptr, 0));
        ASSERT_TRUE(frame.bar.Create(&frame));
        frame.bar.ShowWindow(ui::SW_HIDE);
        frame.bar.SetDocument(&doc);
        app.m_pMainWnd = &frame;
        frame.ShowWindow(ui::SW_SHOW);
        CDataWindow::SetMainFrame(&status);
        CDataWindow::m_OrgMouseStatus = CMouseStati::eBoxSelection;
        CDataWindow::m_MouseStatus = CMouseStati::eBoxSelection;
        // Equal options apart from the seed give two spectra that differ in their peaks but are
        // the same size, which OnCurve relies on when it compares them point by point.
        for (uint32_t seed : {11u, 12u}) {
            suite::test::PeptideSpectrumOptions options;
            options.points = 20000;
            options.peptides = 6;
            options.seed = seed;
            std::string error;
            const std::string name = "run" + std::to_string(seed);
            ASSERT_TRUE(suite::tools::WriteSampleAnalysis(
                dir / name, suite::test::MakePeptideSpectrum(options), error))
                << error;
            const std::string fid = Win(dir / (name + "/1/fid"));
            CWriteAnalysis::ToFile(CReadAnalysis::FromFile(fid));
            doc.OpenAnalysis(fid);
            analyses.push_back(CPELTPtr<IPKAnalysis>(doc.GetAnalysisByFileName(fid)));
            ASSERT_TRUE(analyses.back());
        }
        ASSERT_EQ(doc.GetProfileDescriptors().GetSize(), 2);
        ASSERT_TRUE(window.CreateDataWindow(&frame, CRect(10, 10, 10 + kWidth, 10 + kHeight), 1,
                                            ui::WS_VISIBLE));
        window.m_pDocument = &doc;
        window.m_pView = &view;
        double lo = 0, hi = 0, top = 0, bottom = 0;
        ASSERT_TRUE(window.GetTotalDataRangeX(lo, hi));
        ASSERT_TRUE(window.GetTotalDataRangeY(bottom, top));
        window.SetXValues(lo, hi);
        // The lowest value is read but not used for the axis, which starts at 0 and ends a tenth
        // above the highest curve, so the strip at the top stays free of data.
        window.SetYValues(0.0, top * 1.1, 0.0, 0.0);
        ui::PumpMessages();
    }
    void TearDown() override {
        CDataWindow::SetMainFrame(nullptr);
        window.DestroyWindow();
        frame.bar.SetDocument(nullptr);
        app.m_pMainWnd = nullptr;
        frame.DestroyWindow();
        ui::Headless::Enable(false);
    }
    CDataDescriptor Key(int i) const { return doc.GetProfileDescriptors()[i]; }
    CDataDescriptor Selected() {
        // Keeps its default value when nothing is selected, so the result then equals neither of
        // the two keys.
        CDataDescriptor key;
        doc.GetSelectedProfileSpectrum(&key);
        return key;
    }
    // A pixel on the drawn curve of key i where it stands well clear of the other's.
    CPoint OnCurve(int i) {
        // Compares the two curves at equal indexes and takes the one where this curve stands
        // highest above the other. With 2, 9, 4 against 1, 3, 4 the leads are 1, 6 and 0, so index
        // 1 is used. The other key is 1 - i, which limits this helper to exactly two spectra.
        const auto data = doc.GetDataFromDescriptor(Key(i));
        const auto other = doc.GetDataFromDescriptor(Key(1 - i));
        const auto& ys = data->GetYData()->Vector();
        const auto& os = other->GetYData()->Vector();
        size_t best = 0;
        for (size_t j = 0; j < ys.size() && j < os.size(); ++j)
            if (ys[j] - os[j] > ys[best] - os[best])
                best = j;
        // Stacked curves are drawn shifted, so the pixel must be shifted too.
        const CPoint shift = window.GetStackedOffset(Key(i));
        return CPoint(window.PixelOfXValue(data->GetXData()->Vector()[best]) + shift.x,
                      window.PixelOfIntens(ys[best]) + shift.y);
    }

    suite::test::TempDir dir;
    suite::test::ScopedEnv registry{"KORVANE_REGISTRY_DIR", dir / "registry"};
    CQuantviewApp app;
    Frame frame;
    CQuantviewDoc doc;
    windowtest::ManualTipTimer tipTimer;
    windowtest::RememberingStatusBar status;
    View view;
    CMSSpectrumMultiDataWindow window;
    Input input{window};
    std::vector<CPELTPtr<IPKAnalysis>> analyses;
};

TEST_F(MultiWindowTest, ShownKeyFollowsTheSelectionAndAPressNearAnotherCurveSelectsIt) {
    CDataDescriptorArray shown;
    window.GetDisplayedData(shown);
    EXPECT_EQ(shown.GetSize(), 2);
    EXPECT_TRUE(window.HasDataOfAnalysis(Key(0).m_nAnalysisPosition));
    EXPECT_TRUE(window.HasDataOfAnalysis(Key(1).m_nAnalysisPosition));
    frame.bar.DeSelectCurrentSelection();
    EXPECT_EQ(window.GetDataDescriptor(), Key(1)) << "no selection: the last shown key";
    EXPECT_FALSE(window.IsMassListEditModePossible()) << "editing needs one selected spectrum";
    doc.SelectData(0, Key(0));
    ASSERT_EQ(Selected(), Key(0));
    EXPECT_EQ(window.GetDataDescriptor(), Key(0));
    EXPECT_TRUE(window.IsMassListEditModePossible());

    // A press on the other curve selects that spectrum and starts no band.
    const CPoint onOther = OnCurve(1);
    input.Click(onOther);
    EXPECT_EQ(Selected(), Key(1));
    double x1, x2, y1, y2;
    // The four values are not read here or below; just the return value tells whether a range was
    // marked.
    EXPECT_FALSE(window.GetRangeSelection(x1, x2, y1, y2));
    // On the selected curve the press is a selection gesture as usual.
    input.Move(onOther);
    // The same place as before, but its spectrum is now selected, so the press starts a range. The
    // drag covers 40 by 30 pixels.
    input.Mouse(QEvent::MouseButtonPress, onOther, Qt::LeftButton, Qt::LeftButton);
    input.Move(CPoint(onOther.x + 40, onOther.y + 30), Qt::LeftButton);
    input.Mouse(QEvent::MouseButtonRelease, CPoint(onOther.x + 40, onOther.y + 30), Qt::LeftButton,
                Qt::NoButton);
    EXPECT_TRUE(window.GetRangeSelection(x1, x2, y1, y2));
    EXPECT_EQ(Selected(), Key(1));
    // Far from every curve nothing is hit.
    CDataDescriptor hit;
    // Two pixels from the upper edge lies in the free tenth above the highest curve.
    EXPECT_FALSE(window.IsPointAtData(CPoint(kWidth / 2, 2), hit));

    // The label room is that of the greatest precision of the shown spectra.
    analyses[0]->GetMethod()->GetParams()->GetDisplayParams().m_iMassPrecision = 4;
    EXPECT_EQ(window.GetYOffset(), window.LabelRoom(4));
}

TEST_F(MultiWindowTest, StackedCurvesAreHitWhereTheyAreDrawn) {
    window.m_bStacked = true;
    window.m_nStackOffset = 3;
    window.m_nStackAngle = 45;
    EXPECT_EQ(window.GetStackedOffset(Key(1)), CPoint(0, 0)) << "the front spectrum";
    // The last shown key is the front one and keeps its place, so the first one is moved. Pixels
    // grow downwards, which is why a negative y means up.
    const CPoint back = window.GetStackedOffset(Key(0));
    EXPECT_GT(back.x, 0);
    EXPECT_LT(back.y, 0) << "the back one stands up and right";
    EXPECT_EQ(window.GetStackedOffset(CDataDescriptor(999, 1)), CPoint(0, 0)) << "not shown";

    // Selecting the front spectrum first means that the hit and the click on the back one have to
    // bring about a real change.
    doc.SelectData(0, Key(1));
    CDataDescriptor hit;
    ASSERT_TRUE(window.IsPointAtData(OnCurve(0), hit));
    EXPECT_EQ(hit, Key(0));
    input.Click(OnCurve(0));
    EXPECT_EQ(Selected(), Key(0));

    // Sized while stacked, the front spectrum fills the front face of the box.
    window.MoveWindow(10, 10, kWidth - 100, kHeight);
    ui::PumpMessages();
    double lo = 0, hi = 0;
    ASSERT_TRUE(window.GetTotalDataRangeX(lo, hi));
    window.SetXValues(lo, hi);
    // The front face takes three quarters of the width: at 700 pixels that is 525, rounded to the
    // nearest pixel. Its lower edge is the lower edge of the window.
    EXPECT_EQ(window.PixelOfXValue(hi), static_cast<int>(std::floor(0.75 * (kWidth - 100) + 0.5)));
    EXPECT_EQ(window.PixelOfIntens(0.0), kHeight);
    window.m_bStacked = false;
}

TEST_F(MultiWindowTest, DrawsEveryShownSpectrumWithLabelsOnTheSelectedOne) {
    doc.SelectData(0, Key(1));
    CDataDescriptorArray keys;
    window.GetDisplayedData(keys);
    // Built from the window's own two transforms, so the draw object gets the same scale as the
    // window.
    const ITransformXYPtr transform = CTransformFactory<double, int>::CreateTransformXY(
        window.GetTransformX().get(), window.GetTransformY().get());
    const IDrawObjectPtr object =
        window.GetDrawObject(CRect(0, 0, kWidth, kHeight), transform, keys);
    const auto* multi = dynamic_cast<const CDrawMultipleSpectra*>(object.get());
    ASSERT_TRUE(multi);
    // One entry for each key, in the order of the keys. Index 1 is therefore the selected
    // spectrum, which gets labels and peaks but no title; index 0 gets no labels.
    ASSERT_EQ(multi->m_infos.size(), 2u);
    EXPECT_FALSE(multi->m_infos[0].m_bDrawLabels);
    EXPECT_TRUE(multi->m_infos[1].m_bDrawLabels && multi->m_infos[1].m_bDrawPeaks);
    EXPECT_FALSE(multi->m_infos[1].m_bDrawTitle);
    EXPECT_EQ(multi->m_crFrameColor, 0x808080u) << "on a light background";
    // A dark background set directly on the window. The frame colour is chosen when the draw
    // object is made, so a second object is needed to see the lighter grey.
    window.m_crBackground = 0x202020;
    const IDrawObjectPtr dark = window.GetDrawObject(CRect(0, 0, kWidth, kHeight), transform, keys);
    EXPECT_EQ(dynamic_cast<const CDrawMultipleSpectra*>(dark.get())->m_crFrameColor, 0xC0C0C0u);
    // With no keys there is nothing to draw and the result is an empty pointer, which a caller has
    // to check before using it.
    EXPECT_FALSE(
        window.GetDrawObject(CRect(0, 0, kWidth, kHeight), transform, CDataDescriptorArray()));
}

} // namespace
} // namespace VEXA::PEAKORA
