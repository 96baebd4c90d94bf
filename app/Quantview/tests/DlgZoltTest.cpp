#include "app/Quantview/DlgZolt.h"

#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/MessageBox.h"

#include <gtest/gtest.h>

namespace {

using namespace VEXA::PEAKORA;
namespace ui = platform::ui;

constexpr ui::WPARAM Command(int id, ui::UINT code = ui::BN_CLICKED) {
    return static_cast<ui::WPARAM>(static_cast<ui::UINT>(id) | (code << 16));
}

class DlgZoltTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::InitUi();
        ui::Headless::Enable();
        ui::Headless::Clear();
        ASSERT_TRUE(owner.CreateEx(0, nullptr, "Owner", ui::WS_OVERLAPPEDWINDOW,
                                   ui::CRect{0, 0, 600, 500}, nullptr, 0));
    }
    void TearDown() override {
        owner.DestroyWindow();
        ui::Headless::Clear();
    }
    static void Type(ui::CWnd& dialog, int id, const char* text) {
        dialog.SetDlgItemText(id, text);
        dialog.SendMessage(ui::WM_COMMAND, Command(id, ui::EN_CHANGE), 0);
    }
    // A row of fraction 0.75..1.2 with r = 10 / 20 and parent mass 2000.
    std::unique_ptr<CDlgZoltLowHigh> Row(int mode) {
        auto row = std::make_unique<CDlgZoltLowHigh>(mode, 0.75, 1.2, 10.0, 20.0, 2000.0, &owner);
        EXPECT_TRUE(row->CreateRow(&owner));
        return row;
    }

    ui::CWnd owner;
};

TEST_F(DlgZoltTest, RoundGoesHalfAwayFromZero) {
    const std::pair<double, double> cases[] = {{2.5, 3.0},  {-2.5, -3.0}, {2.4999, 2.0},
                                               {-0.4, 0.0}, {0.5, 1.0},   {74.99999999, 75.0}};
    for (auto [in, out] : cases)
        EXPECT_EQ(VEXA::PEAKORA::round(in), out) << in;
}

TEST_F(DlgZoltTest, PercentLimitsRefuseOutsideAndTakeTheEnds) {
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
    row->SetMode(CDlgZoltLowHigh::MODE_MASSES);
    EXPECT_EQ(row->GetDlgItemText(CDlgZoltLowHigh::IDC_LOW), "750");
    EXPECT_EQ(row->GetDlgItemText(CDlgZoltLowHigh::IDC_HIGH), "1200");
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
    row->SetMode(CDlgZoltLowHigh::MODE_PERCENT);
    EXPECT_EQ(row->GetDlgItemText(CDlgZoltLowHigh::IDC_LOW), "60");
    row->DestroyWindow();
}

TEST_F(DlgZoltTest, OnlyChangedFieldsAreTakenAndFractionsStayInRange) {
    CDlgZoltLowHigh row(CDlgZoltLowHigh::MODE_PERCENT, 0.7777, 1.2345, 10.0, 20.0, 2000.0, &owner);
    ASSERT_TRUE(row.CreateRow(&owner));
    Type(row, CDlgZoltLowHigh::IDC_HIGH, "123"); // what it shows: not a change
    Type(row, CDlgZoltLowHigh::IDC_LOW, "79");
    ASSERT_TRUE(row.UpdateData(TRUE));
    EXPECT_DOUBLE_EQ(row.m_dPSDHigh, 1.2345);
    EXPECT_DOUBLE_EQ(row.m_dPSDLow, 0.79);
    row.SetPSDLow(0.2);
    row.SetPSDHigh(7.0);
    EXPECT_EQ(row.m_dPSDLow, 0.5);
    EXPECT_EQ(row.m_dPSDHigh, 1.3);
    row.SetUpperMass(1000.0); // 1000 / (0.5 * 2000) = 1.0
    EXPECT_DOUBLE_EQ(row.m_dPSDHigh, 1.0);
    row.m_dFullVoltage = 0.0; // no ratio: nothing to take, nothing becomes NaN
    row.SetLowerMass(700.0);
    EXPECT_EQ(row.m_dPSDLow, 0.5);
    row.DestroyWindow();
}

// The dialog with the spectra's values given directly (no segment rows).
class ParametersStandIn : public CDlgZoltParameters {
public:
    using CDlgZoltParameters::CDlgZoltParameters;

protected:
    bool ReadSpectra() override {
        m_dSpectraParentMass = 2000.0;
        m_nCalibrationMode = 2;
        return true;
    }
};

TEST_F(DlgZoltTest, ParentMassOutsideItsRangeIsRefusedOnOK) {
    struct Case {
        const char* text;
        bool closes;
    } cases[] = {{"0.5", false}, {"40000", false}, {"1", true}, {"2500", true}};
    for (const Case& c : cases) {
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
        EXPECT_EQ(dialog.IsWindowVisible() == FALSE, c.closes) << c.text;
        EXPECT_EQ(dialog.ParentMassChanged(), c.closes) << c.text;
        if (!c.closes)
            EXPECT_FALSE(ui::Headless::Shown().empty()) << c.text;
        dialog.DestroyWindow();
    }
}

} // namespace
