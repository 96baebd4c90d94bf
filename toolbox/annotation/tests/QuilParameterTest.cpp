/*
 * Checks that a parameter set keeps a value together with whether it was set, and what happens to
 * both on copying and assignment. Filled builds a set with a table, a curve, a request and some
 * plain values. The tests then read it back through getters that return a bool and deliver through
 * their argument. Pointer comparisons tell the owned copies of table and calibrator from the
 * borrowed curve and request.
 */
#include <gtest/gtest.h>

#include <memory>

#include "toolbox/annotation/QuilParameter.h"
#include "toolbox/calibration/Calibrator.h"
#include "toolbox/peaks/PerioTab.h"
#include "toolbox/peaks/SumPeakFinderParameter.h"

using namespace VEXA::QUOR;

namespace {
struct StopRequest : IRequest {
    bool RequestIsOK() override { return false; }
};

// The curve and the request are borrowed, so both must outlive the returned set; the table is
// copied.
CQuilParameter Filled(std::vector<double>* curve, IRequest* request, const CPerioTab& table) {
    CQuilParameter p;
    p.Set_ThreshSN(4.0);
    p.Set_PerioTab(&table);
    p.Set_IRequest(request);
    p.Set_SimPeaks(curve);
    // The empty second entry must survive copying too.
    p.Set_BuildingBlockStrings({"C 1 H 2", ""});
    p.Set_KindOfSpectrum(CBaseFinderParameter::SPECTRUM_ICR);
    p.Set_ChargeLimit(3);
    p.Set_RemoveFragments(false);
    return p;
}
} // namespace

TEST(QuilParameter, NewSetHasNothingAndGettersLeaveOutValues) {
    CQuilParameter p;
    EXPECT_EQ(p.GetClassID(), CParameter::QUIL_PARAMETER);
    // The start values differ from 0, false and null, so a getter that wrote a default would show.
    double d = 7.0;
    int i = 7;
    bool b = true;
    // Serves only as a recognisable non-null address and is not dereferenced.
    std::vector<double>* v = reinterpret_cast<std::vector<double>*>(&d);
    CPerioTab* table = nullptr;
    EXPECT_FALSE(p.Get_FlatnessBaseline(d));
    EXPECT_FALSE(p.Get_ChargeLimit(i));
    EXPECT_FALSE(p.Get_UseEMGForTOF(b));
    EXPECT_FALSE(p.Get_SimPeaks(v));
    EXPECT_FALSE(p.Get_PerioTab(table));
    EXPECT_EQ(d, 7.0);
    EXPECT_EQ(i, 7);
    EXPECT_TRUE(b);
    EXPECT_EQ(v, reinterpret_cast<std::vector<double>*>(&d));
}

TEST(QuilParameter, CopiesOwnTheTableAndBorrowThePointers) {
    std::vector<double> curve;
    StopRequest request;
    CPerioTab table;
    ASSERT_EQ(table.InitPerioTab(), 1);
    CQuilParameter p = Filled(&curve, &request, table);

    CPerioTab* held = nullptr;
    ASSERT_TRUE(p.Get_PerioTab(held));
    EXPECT_NE(held, &table); // a private copy

    std::unique_ptr<CBaseFinderParameter> copy(p.Copy());
    auto& q = static_cast<CQuilParameter&>(*copy);
    CPerioTab* copied = nullptr;
    ASSERT_TRUE(q.Get_PerioTab(copied));
    EXPECT_NE(copied, held);
    CAtoms* carbon = nullptr;
    EXPECT_EQ(copied->GetAtom("C", &carbon), 1);

    std::vector<double>* sim = nullptr;
    IRequest* req = nullptr;
    ASSERT_TRUE(q.Get_SimPeaks(sim));
    EXPECT_EQ(sim, &curve);
    ASSERT_TRUE(q.Get_IRequest(&req));
    EXPECT_EQ(req, &request);
    std::vector<std::string> blocks;
    ASSERT_TRUE(q.Get_BuildingBlockStrings(blocks));
    EXPECT_EQ(blocks, (std::vector<std::string>{"C 1 H 2", ""}));
    double sn = 0;
    EXPECT_TRUE(q.Get_ThreshSN(sn));
    EXPECT_EQ(sn, 4.0);
    bool remove = true;
    EXPECT_TRUE(q.Get_RemoveFragments(remove));
    EXPECT_FALSE(remove);
    // Filled sets no median level, so the copy has to report it as unset as well.
    double level = 0;
    EXPECT_FALSE(q.Get_MedianLevel(level));
}

TEST(QuilParameter, AssignmentFromAnotherClassKeepsOnlyTheFinderValues) {
    std::vector<double> curve;
    CPerioTab table;
    table.InitPerioTab();
    CQuilParameter p = Filled(&curve, nullptr, table);

    CSumPeakFinderParameter sum;
    sum.Set_ThreshSN(9.0);
    sum.Set_StartMass(500.0);
    // The cast selects assignment from the base class, although the object is another derived
    // class.
    p = static_cast<const CBaseFinderParameter&>(sum);

    double sn = 0, start = 0;
    EXPECT_TRUE(p.Get_ThreshSN(sn));
    EXPECT_EQ(sn, 9.0);
    EXPECT_TRUE(p.Get_StartMass(start));
    CPerioTab* held = &table;
    EXPECT_FALSE(p.Get_PerioTab(held));
    std::vector<double>* sim = nullptr;
    EXPECT_FALSE(p.Get_SimPeaks(sim));
    int charge = 0;
    EXPECT_FALSE(p.Get_ChargeLimit(charge));
    CBaseFinderParameter::ENUM_SPECTRUMTYPE kind;
    // Filled had set a kind and sum has none: assignment replaces the old state and does not merge
    // the two.
    EXPECT_FALSE(p.Get_KindOfSpectrum(kind));
}

TEST(QuilParameter, NullTableKeepsTheHeldOneAndNullPointersCountAsSet) {
    CPerioTab table;
    table.InitPerioTab();
    CQuilParameter p;
    p.Set_PerioTab(&table);
    CPerioTab* before = nullptr;
    p.Get_PerioTab(before);
    // Null is ignored for the owned table, whereas a null baseline pointer below is stored as a
    // value.
    p.Set_PerioTab(nullptr);
    CPerioTab* after = nullptr;
    EXPECT_TRUE(p.Get_PerioTab(after));
    EXPECT_EQ(after, before);

    p.Set_AbInitioBaseline(nullptr);
    std::vector<double> dummy;
    // Starts non-null, so that the null written by the getter can be seen.
    std::vector<double>* v = &dummy;
    EXPECT_TRUE(p.Get_AbInitioBaseline(v));
    EXPECT_EQ(v, nullptr);

    CCalibrator calibrator(CCalibrator::STRATEGY_LINEAR);
    p.Copy_Calibrator(nullptr);
    CCalibrator* held = nullptr;
    EXPECT_FALSE(p.Get_Calibrator(held));
    p.Copy_Calibrator(&calibrator);
    EXPECT_TRUE(p.Get_Calibrator(held));
    EXPECT_NE(held, &calibrator);
}
