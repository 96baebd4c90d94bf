/*
 * Drives the limit rows and the parameters dialog without a screen and checks what they show,
 * refuse and store. Input goes in as control text plus WM_COMMAND messages, and in one test as
 * real key events; results come back from the control texts, the rows' fractions, the recorded
 * messages and the segments' parameter tables. A row keeps its limits as fractions, and a mass is
 * fraction * segment voltage / full voltage * parent mass, so percent and masses are two views of
 * the same pair. The recorded messages are shared between tests and have to be cleared before the
 * step whose messages are counted.
 */
#include "app/Quantview/dialogs/DlgZolt.h"

#include "analysis/PELTSORV/SORVFactory.h"
#include "analysis/PELTSORV/YombaVarTab.h"
#include "analysis/objects/SpectrumKinds.h"
#include "platform/fs/FileSystem.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/MessageBox.h"

#include "tests/support/TempDir.h"
#include "tools/SampleDefinition.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPixmap>
#include <QTest>

namespace {

using namespace VEXA::PEAKORA;
namespace ui = platform::ui;

// Packs a WM_COMMAND parameter: the control id in the low 16 bits, the notification code above it.
// An id of 65536 or more would run into the code.
constexpr ui::WPARAM Command(int id, ui::UINT code = ui::BN_CLICKED) {
    return static_cast<ui::WPARAM>(static_cast<ui::UINT>(id) | (code << 16));
}

class DlgZoltTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::InitUi();
        ui::Headless::Enable();
        // The recorded messages outlive a single test, so they are emptied on the way in and again
        // in TearDown.
        ui::Headless::Clear();
        ASSERT_TRUE(owner.CreateEx(0, nullptr, "Owner", ui::WS_OVERLAPPEDWINDOW,
                                   ui::CRect{0, 0, 600, 500}, nullptr, 0));
    }
    void TearDown() override {
        owner.DestroyWindow();
        ui::Headless::Clear();
    }
    // Setting the text is followed by an explicit EN_CHANGE, the notification a keystroke would
    // cause, so the dialog's change handling runs as it does for a user.
    static void Type(ui::CWnd& dialog, int id, const char* text) {
        dialog.SetDlgItemText(id, text);
        dialog.SendMessage(ui::WM_COMMAND, Command(id, ui::EN_CHANGE), 0);
    }
    // A row of fraction 0.75..1.2 with r = 10 / 20 and parent mass 2000.
    std::unique_ptr<CDlgZoltLowHigh> Row(int mode) {
        // With r = 0.5 a fraction of 1.0 is a mass of 0.5 * 2000 = 1000, so this row spans 750 to
        // 1200 in masses and 75 to 120 in percent.
        auto row = std::make_unique<CDlgZoltLowHigh>(mode, 0.75, 1.2, 10.0, 20.0, 2000.0, &owner);
        // EXPECT, not ASSERT: the fatal form returns without a value and does not compile in a
        // function that returns one.
        EXPECT_TRUE(row->CreateRow(&owner));
        return row;
    }

    // Parent of the rows and dialogs. The tests destroy those windows themselves before TearDown
    // destroys this one.
    ui::CWnd owner;
};

TEST_F(DlgZoltTest, RoundGoesHalfAwayFromZero) {
    // The last case stands for a product that lands just below a whole number. For -0.4 the sign
    // of the zero is not checked, since -0.0 == 0.0.
    const std::pair<double, double> cases[] = {{2.5, 3.0},  {-2.5, -3.0}, {2.4999, 2.0},
                                               {-0.4, 0.0}, {0.5, 1.0},   {74.99999999, 75.0}};
    for (auto [in, out] : cases)
        EXPECT_EQ(VEXA::PEAKORA::round(in), out) << in;
}

TEST_F(DlgZoltTest, PercentLimitsRefuseOutsideAndTakeTheEnds) {
    // low and high are the fractions expected after the attempt: a refused text leaves 0.75 and
    // 1.2 in place, a taken one changes its own side only.
    struct Case {
        int field;
        const char* text;
        bool taken;
        double low, high;
    } cases[] = {
        {CDlgZoltLowHigh::IDC_LOW, "49", false, 0.75, 1.2},
        {CDlgZoltLowHigh::IDC_LOW, "101", false, 0.75, 1.2},
        {CDlgZoltLowHigh::IDC_LOW, "50", true, 0.5, 1.2},
        {CDlgZoltLowHigh::IDC_LOW, "100", true, 1.0, 1.2},
        {CDlgZoltLowHigh::IDC_HIGH, "99", false, 0.75, 1.2},
        {CDlgZoltLowHigh::IDC_HIGH, "131", false, 0.75, 1.2},
        {CDlgZoltLowHigh::IDC_HIGH, "130", true, 0.75, 1.3},
    };
    for (const Case& c : cases) {
        // A new row for each case, because a taken value would otherwise become the starting point
        // of the next one.
        auto row = Row(CDlgZoltLowHigh::MODE_PERCENT);
        EXPECT_EQ(row->GetDlgItemText(CDlgZoltLowHigh::IDC_LOW), "75");
        EXPECT_EQ(row->GetDlgItemText(CDlgZoltLowHigh::IDC_HIGH), "120");
        ui::Headless::Clear();
        Type(*row, c.field, c.text);
        EXPECT_EQ(row->UpdateData(TRUE) != FALSE, c.taken) << c.text;
        EXPECT_EQ(ui::Headless::Shown().size(), c.taken ? 0u : 1u) << c.text; // the range message
        EXPECT_DOUBLE_EQ(row->m_dPSDLow, c.low) << c.text;
        EXPECT_DOUBLE_EQ(row->m_dPSDHigh, c.high) << c.text;
        row->DestroyWindow();
    }
}

TEST_F(DlgZoltTest, MassModeShowsMassesAndStoresFractions) {
    auto row = Row(CDlgZoltLowHigh::MODE_PERCENT);
    // Changing the mode rewrites the two fields from the stored fractions: 0.75 * 1000 = 750 and
    // 1.2 * 1000 = 1200.
    row->SetMode(CDlgZoltLowHigh::MODE_MASSES);
    EXPECT_EQ(row->GetDlgItemText(CDlgZoltLowHigh::IDC_LOW), "750");
    EXPECT_EQ(row->GetDlgItemText(CDlgZoltLowHigh::IDC_HIGH), "1200");
    // The mass limits are the percent limits 50 and 130 applied to this row: 0.5 * 1000 and 1.3 *
    // 1000.
    EXPECT_EQ(row->GetSmallestLowerMass(), 500.0);
    EXPECT_EQ(row->GetLargestUpperMass(), 1300.0);
    Type(*row, CDlgZoltLowHigh::IDC_LOW, "600");
    ASSERT_TRUE(row->UpdateData(TRUE));
    EXPECT_DOUBLE_EQ(row->m_dPSDLow, 0.6);
    Type(*row, CDlgZoltLowHigh::IDC_LOW, "499"); // below the smallest lower mass
    EXPECT_FALSE(row->UpdateData(TRUE));
    EXPECT_DOUBLE_EQ(row->m_dPSDLow, 0.6);
    // Back in percent the stored fraction shows.
    Type(*row, CDlgZoltLowHigh::IDC_LOW, "600");
    // The refused 499 was replaced by 600 first, so the field holds a mass in range when the mode
    // changes; 600 / 1000 = 0.6 then shows as 60.
    row->SetMode(CDlgZoltLowHigh::MODE_PERCENT);
    EXPECT_EQ(row->GetDlgItemText(CDlgZoltLowHigh::IDC_LOW), "60");
    row->DestroyWindow();
}

TEST_F(DlgZoltTest, OnlyChangedFieldsAreTakenAndFractionsStayInRange) {
    // Neither fraction is a whole percent, so the fields show rounded values (78 and 123). A row
    // that read every field back would turn 1.2345 into 1.23 just by being confirmed.
    CDlgZoltLowHigh row(CDlgZoltLowHigh::MODE_PERCENT, 0.7777, 1.2345, 10.0, 20.0, 2000.0, &owner);
    ASSERT_TRUE(row.CreateRow(&owner));
    Type(row, CDlgZoltLowHigh::IDC_HIGH, "123"); // what it shows: not a change
    Type(row, CDlgZoltLowHigh::IDC_LOW, "79");
    ASSERT_TRUE(row.UpdateData(TRUE));
    EXPECT_DOUBLE_EQ(row.m_dPSDHigh, 1.2345);
    EXPECT_DOUBLE_EQ(row.m_dPSDLow, 0.79);
    // The setters clamp instead of refusing: 0.2 rises to the lowest low limit 0.5, and 7.0 falls
    // to the highest high limit 1.3.
    row.SetPSDLow(0.2);
    row.SetPSDHigh(7.0);
    EXPECT_EQ(row.m_dPSDLow, 0.5);
    EXPECT_EQ(row.m_dPSDHigh, 1.3);
    row.SetUpperMass(1000.0); // 1000 / (0.5 * 2000) = 1.0
    EXPECT_DOUBLE_EQ(row.m_dPSDHigh, 1.0);
    row.m_dFullVoltage = 0.0; // no ratio: nothing to take, nothing becomes NaN
    row.SetLowerMass(700.0);
    // Still the 0.5 from the clamp above. A NaN would fail here too, as it equals nothing.
    EXPECT_EQ(row.m_dPSDLow, 0.5);
    row.DestroyWindow();
}

// The dialog with the spectra's values given directly (no segment rows).
class ParametersStandIn : public CDlgZoltParameters {
public:
    using CDlgZoltParameters::CDlgZoltParameters;

protected:
    // Takes the place of the base class's reading, so parent mass and calibration mode are the
    // same in every dialog test, also when a collection is passed for the rows.
    bool ReadSpectra() override {
        m_dSpectraParentMass = 2000.0;
        m_nCalibrationMode = 2;
        return true;
    }
};

TEST_F(DlgZoltTest, ParentMassOutsideItsRangeIsRefusedOnOK) {
    // 1 is taken while 0.5 is refused. At the upper side the cases show only that 2500 is taken
    // and 40000 is not.
    struct Case {
        const char* text;
        bool closes;
    } cases[] = {{"0.5", false}, {"40000", false}, {"1", true}, {"2500", true}};
    for (const Case& c : cases) {
        // A dialog for each case, since an accepted OK hides it and changes its parent mass.
        ParametersStandIn dialog(nullptr, &owner);
        ASSERT_TRUE(dialog.Create(CDlgZoltParameters::IDD, &owner));
        dialog.ShowWindow(ui::SW_SHOW);
        EXPECT_EQ(dialog.GetDlgItemText(CDlgZoltParameters::IDC_PARENT_MASS), "2000");
        // Mode 2 hides the calibration file controls.
        EXPECT_FALSE(dialog.GetDlgItem(CDlgZoltParameters::IDC_BROWSE)->IsWindowVisible());
        ui::Headless::Clear();
        dialog.SetDlgItemText(CDlgZoltParameters::IDC_PARENT_MASS, c.text);
        dialog.SendMessage(ui::WM_COMMAND,
                           Command(CDlgZoltParameters::IDC_PARENT_MASS, ui::EN_CHANGE), 0);
        dialog.SendMessage(ui::WM_COMMAND, Command(ui::IDOK), 0);
        // The dialog is created modeless, so closing shows as the window being hidden; the object
        // and its values can still be read until DestroyWindow.
        EXPECT_EQ(dialog.IsWindowVisible() == FALSE, c.closes) << c.text;
        EXPECT_EQ(dialog.ParentMassChanged(), c.closes) << c.text;
        if (!c.closes) {
            EXPECT_FALSE(ui::Headless::Shown().empty()) << c.text;
        }
        dialog.DestroyWindow();
    }
}

// Segment spectra of the acquisition-folder kind, with their windows in the table.
class SegmentSpectra {
public:
    SegmentSpectra() {
        // The definition has to be on disk before the factory is created from it on the next line.
        EXPECT_TRUE(suite::tools::WriteSampleParameterDefinition(dir / "definition.xml"));
        factory = VEXA::PELT::CVarTabFactory::Create(dir / "definition.xml");
        spectra = VEXA::PELT::CSpectrumCollection::Create();
    }
    // A segment of that full reflector voltage (20 unless given), parent mass 2000.
    void Add(double low, double high, double voltage, double full = 20.0) {
        auto table = factory->CreateVarTab(VEXA::PELT::eZoltSegmentSpectrum);
        const auto& definition =
            dynamic_cast<VEXA::PELT::CVarTabFactory*>(factory.Get())->GetDefinition();
        // The table gets its entries by name first; the typed interfaces below then fill in their
        // values.
        for (const char* name : {"PsdLo", "PsdHi", "Urefl", "RefFull", "Parent"})
            table->SetItem(name,
                           VEXA::PELT::CSORVFactory::CreateVarTabEntryByName(name, definition));
        // A second interface on the same table, not a copy: what is set through it is what the
        // spectrum carries and what Low and High read back.
        VEXA::PELT::CPELTPtr<VEXA::PELT::IZOLTSegmentParameter> segment(table);
        segment->SetPSDLow(low);
        segment->SetPSDHigh(high);
        segment->SetSegmentReflectorVoltage(voltage);
        segment->SetFullReflectorVoltage(full);
        VEXA::PELT::CPELTPtr<VEXA::PELT::IMSMSParameter>(table)->SetParentMass(2000.0);
        auto spectrum = VEXA::PELT::CZOLTSegmentSpectrum::Create();
        spectrum->SetVarTab(table);
        spectra->Add(spectrum);
    }
    // Reads the segment's own table, not the dialog, and so shows whether OK has written anything.
    double Low(size_t i) const {
        return VEXA::PELT::CPELTPtr<VEXA::PELT::IZOLTSegmentParameter>(
                   spectra->GetItem(i)->GetVarTab())
            ->GetPSDLow();
    }
    double High(size_t i) const {
        return VEXA::PELT::CPELTPtr<VEXA::PELT::IZOLTSegmentParameter>(
                   spectra->GetItem(i)->GetVarTab())
            ->GetPSDHigh();
    }

    // Declared first and therefore destroyed last, after the factory that was created from a file
    // in it.
    suite::test::TempDir dir;
    VEXA::PELT::CPELTPtr<VEXA::PELT::IVarTabFactory> factory;
    VEXA::PELT::CPELTPtr<VEXA::PELT::ISpectrumCollection> spectra;
};

TEST_F(DlgZoltTest, RowsFollowTheSegmentsAndOKWritesTheirWindows) {
    SegmentSpectra segments;
    for (int i = 0; i < 9; ++i)
        segments.Add(0.75, 1.2, 20.0 - 2.0 * i);
    // The nine voltages run from 20 down to 4 in steps of 2, so the ratio r falls from 1.0 for
    // rows[0] to 0.2 for rows[8].
    ParametersStandIn dialog(segments.spectra, &owner);
    ASSERT_TRUE(dialog.Create(CDlgZoltParameters::IDD, &owner));
    dialog.ShowWindow(ui::SW_SHOW);
    const auto& rows = dialog.GetRows();
    // Fatal on a mismatch, because the code below indexes up to rows[8].
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(rows[0]->GetDlgItemText(CDlgZoltLowHigh::IDC_LABEL), " 1");
    // Only the last segment's low limit can be edited; every high limit can.
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i]->GetDlgItem(CDlgZoltLowHigh::IDC_LOW)->IsWindowEnabled() != FALSE,
                  i + 1 == rows.size());
        EXPECT_TRUE(rows[i]->GetDlgItem(CDlgZoltLowHigh::IDC_HIGH)->IsWindowEnabled());
    }
    // The rows lie in the placeholder's area, side by side when they do not fit below.
    ui::CRect area, first, last;
    dialog.GetDlgItem(CDlgZoltParameters::IDC_PLACEHOLDER)->GetWindowRect(&area);
    rows.front()->GetWindowRect(&first);
    rows.back()->GetWindowRect(&last);
    EXPECT_EQ(first.TopLeft(), area.TopLeft());
    // A larger left edge means that the last row has started another column.
    EXPECT_GT(last.left, first.left);
    for (const auto& row : rows) {
        ui::CRect r;
        row->GetWindowRect(&r);
        EXPECT_TRUE(r.top >= area.top && r.bottom <= area.bottom) << r.top;
    }
    // Masses of row 2 (r = 16 / 20): 0.75 * 0.8 * 2000 = 1200.
    dialog.GetDlgItem(CDlgZoltParameters::IDC_MASSES)
        ->SendMessage(ui::BM_SETCHECK, ui::BST_CHECKED, 0);
    dialog.GetDlgItem(CDlgZoltParameters::IDC_PERCENT)
        ->SendMessage(ui::BM_SETCHECK, ui::BST_UNCHECKED, 0);
    // The two choices were set by message above, which stands in for the button group's own
    // switching; this command is what makes the dialog read them and change the rows.
    dialog.SendMessage(ui::WM_COMMAND, Command(CDlgZoltParameters::IDC_MASSES), 0);
    EXPECT_EQ(rows[2]->GetDlgItemText(CDlgZoltLowHigh::IDC_LOW), "1200");
    // Optional output: without the variable the picture is skipped and the test goes on unchanged.
    if (const char* folder = std::getenv("KORVANE_SCREENSHOT_DIR")) {
        platform::fs::CreateDirectories(folder);
        // The dialog's own picture: a grab of the screen is black where no window
        // manager has mapped it yet.
        ui::PumpMessages();
        const QPixmap shot = dialog.GetQWidget()->grab();
        EXPECT_TRUE(
            shot.save(QString::fromStdString(std::string(folder) + "/zolt-parameters.png")));
    }
    // Row 9 (r = 0.2) takes lower masses 200..400, row 4 (r = 0.7) upper masses 1400..1820.
    Type(*rows[8], CDlgZoltLowHigh::IDC_LOW, "500");
    // 1540 lies inside its range and stays in the field, while the 500 above exceeds the 400
    // allowed for row 9 and makes the first OK fail.
    Type(*rows[3], CDlgZoltLowHigh::IDC_HIGH, "1540");
    dialog.SendMessage(ui::WM_COMMAND, Command(ui::IDOK), 0);
    EXPECT_TRUE(dialog.IsWindowVisible()); // refused, the dialog stays
    EXPECT_DOUBLE_EQ(segments.Low(8), 0.75);
    // Only the refused field is corrected. The next OK takes this value together with the 1540
    // typed earlier.
    Type(*rows[8], CDlgZoltLowHigh::IDC_LOW, "360");
    dialog.SendMessage(ui::WM_COMMAND, Command(ui::IDOK), 0);
    EXPECT_FALSE(dialog.IsWindowVisible());
    EXPECT_DOUBLE_EQ(segments.Low(8), 0.9);  // 360 / (0.2 * 2000)
    EXPECT_DOUBLE_EQ(segments.High(3), 1.1); // 1540 / (0.7 * 2000)
    // Rows that nobody typed in keep their fractions, although the fields showed them as masses.
    EXPECT_DOUBLE_EQ(segments.High(2), 1.2);
    EXPECT_DOUBLE_EQ(segments.Low(2), 0.75);
    dialog.DestroyWindow();
}

// Segments whose acquisition records hold no voltages (as a folder the writer left at
// its defaults): no masses to show, so the masses choice is off with its reason, the rows
// show percent, and the dialog still takes its values and closes.
TEST_F(DlgZoltTest, WithoutSegmentWindowsMassesAreOffAndTheDialogStillCloses) {
    SegmentSpectra segments;
    // No voltages at all gives 0 / 0 for the ratio. The second segment has both, so one segment
    // without them is enough to switch masses off for the whole dialog.
    segments.Add(0.85, 1.05, 0.0, 0.0);
    segments.Add(0.85, 1.05, 19.0);
    ParametersStandIn dialog(segments.spectra, &owner);
    ASSERT_TRUE(dialog.Create(CDlgZoltParameters::IDD, &owner));
    dialog.ShowWindow(ui::SW_SHOW);
    ui::CWnd* masses = dialog.GetDlgItem(CDlgZoltParameters::IDC_MASSES);
    EXPECT_FALSE(masses->IsWindowEnabled());
    // The tooltip has to name the parameters that hold no usable value.
    EXPECT_NE(masses->GetQWidget()->toolTip().toStdString().find("Urefl, RefFull"),
              std::string::npos);
    const auto& rows = dialog.GetRows();
    ASSERT_EQ(rows.size(), 2u);
    ui::Headless::Clear();
    // A click that reaches the choice anyway changes nothing.
    dialog.SendMessage(ui::WM_COMMAND, Command(CDlgZoltParameters::IDC_MASSES), 0);
    for (const auto& row : rows) {
        EXPECT_EQ(row->GetDlgItemText(CDlgZoltLowHigh::IDC_LOW), "85");
        EXPECT_EQ(row->GetDlgItemText(CDlgZoltLowHigh::IDC_HIGH), "105");
    }
    // The second row is the last one, and only the last row's low limit can be edited.
    Type(*rows[1], CDlgZoltLowHigh::IDC_LOW, "80");
    Type(dialog, CDlgZoltParameters::IDC_PARENT_MASS, "2500");
    dialog.SendMessage(ui::WM_COMMAND, Command(ui::IDOK), 0);
    EXPECT_TRUE(ui::Headless::Shown().empty());
    EXPECT_FALSE(dialog.IsWindowVisible()) << "OK leaves";
    EXPECT_DOUBLE_EQ(segments.Low(1), 0.8);
    EXPECT_TRUE(dialog.ParentMassChanged());
    EXPECT_EQ(dialog.m_dParentMass, 2500.0);
    dialog.DestroyWindow();
}

// The parent mass typed key by key, as a person types it: the field keeps what was typed
// (decimals included) without a message on the way, and Enter presses OK.
TEST_F(DlgZoltTest, ParentMassTakesDecimalsAsTypedAndEnterPressesOK) {
    SegmentSpectra segments;
    segments.Add(0.75, 1.2, 10.0);
    ParametersStandIn dialog(segments.spectra, &owner);
    ASSERT_TRUE(dialog.Create(CDlgZoltParameters::IDD, &owner));
    dialog.ShowWindow(ui::SW_SHOW);
    // The underlying Qt widget is needed because the keys below go through Qt's event handling; no
    // EN_CHANGE is sent by hand here.
    auto* field = qobject_cast<QLineEdit*>(
        dialog.GetDlgItem(CDlgZoltParameters::IDC_PARENT_MASS)->GetQWidget());
    ASSERT_TRUE(field);
    field->setFocus();
    ui::Headless::Clear();
    // 0.5 is below the range and would be refused on OK, yet typing it raises no message: the
    // range is checked on OK, not at each key. The second text also passes through partial values
    // such as "1" and "1500.".
    for (const char* text : {"0.5", "1500.25"}) {
        // With everything selected the first key replaces the old text instead of adding to it.
        field->selectAll();
        QTest::keyClicks(field, text);
        EXPECT_EQ(field->text().toStdString(), text);
    }
    EXPECT_TRUE(ui::Headless::Shown().empty()) << "no message while typing";
    // The row's masses follow the typed mass (0.75 * 0.5 * 1500.25 = 562.59).
    dialog.GetDlgItem(CDlgZoltParameters::IDC_MASSES)
        ->SendMessage(ui::BM_SETCHECK, ui::BST_CHECKED, 0);
    dialog.SendMessage(ui::WM_COMMAND, Command(CDlgZoltParameters::IDC_MASSES), 0);
    EXPECT_EQ(dialog.GetRows()[0]->GetDlgItemText(CDlgZoltLowHigh::IDC_LOW), "563");
    // Recomputing the rows must not reformat the field the user typed in.
    EXPECT_EQ(field->text().toStdString(), "1500.25");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(dialog.IsWindowVisible()) << "Enter is OK";
    EXPECT_DOUBLE_EQ(dialog.m_dParentMass, 1500.25);
    EXPECT_TRUE(ui::Headless::Shown().empty());
    dialog.DestroyWindow();
}

} // namespace
