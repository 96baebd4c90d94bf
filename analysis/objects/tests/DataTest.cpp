#include "analysis/objects/CalibrationObjects.h"
#include "analysis/objects/Data1D.h"
#include "analysis/objects/Data2D.h"
#include "analysis/objects/tests/TestCalibration.h"
#include "analysis/objects/tests/TestObjects.h"
#include "platform/crt/Format.h"
#include "toolbox/calibration/CalibrationConstants.h"
#include "toolbox/numerics/FilterBase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

using namespace VEXA::PELT;
using pelt_test::Caught;
using pelt_test::CTestCalibration;
using pelt_test::LinearConstants;
using pelt_test::ThrownCode;
using VEXA::QUOR::CFilterBase;

namespace {

using MinMax = std::pair<double, double>;
constexpr double kLargest = std::numeric_limits<double>::max();
const MinMax kNothing{kLargest, -kLargest};

CPELTPtr<IData1D> Array(const std::vector<double>& values) {
    CPELTPtr<IData1D> data = CData1D::Create();
    data->Vector() = values;
    return data;
}

bool Modified(const CPELTPtr<IObject>& object) {
    return CPELTPtr<IModified>(object)->IsModified();
}
void Reset(const CPELTPtr<IObject>& object) {
    CPELTPtr<IModified>(object)->ResetModified();
}

// The spectrum-like fixture: X = [10 .. 60], Y = [5, 1, 7, 3, 9, 0].
CPELTPtr<IData2D> Spectrum() {
    CPELTPtr<IData2D> data = CData2D::Create();
    data->SetXData(Array({10, 20, 30, 40, 50, 60}));
    data->SetYData(Array({5, 1, 7, 3, 9, 0}));
    return data;
}

} // namespace

TEST(PELTData1D, DataToIndexTakesTheNearestPointTiesGoingUp) {
    CPELTPtr<IData1D> data = Array({100, 200, 300});
    const std::pair<double, int> cases[] = {{149, 0}, {150, 1}, {151, 1}, {250, 2}, {50, 0},
                                            {400, 2}, {100, 0}, {300, 2}, {200, 1}};
    for (const auto& [value, expected] : cases) {
        int index = 99;
        EXPECT_TRUE(data->DataToIndex(value, index)) << value;
        EXPECT_EQ(expected, index) << value;
    }
    int index = 99;
    EXPECT_FALSE(CData1D::Create()->DataToIndex(5, index));
    EXPECT_EQ(-1, index);

    double value = -1;
    EXPECT_TRUE(data->IndexToData(1, value));
    EXPECT_EQ(200, value);
    for (int outside : {-1, 3}) {
        value = -1;
        EXPECT_FALSE(data->IndexToData(outside, value)) << outside;
        EXPECT_EQ(-1, value);
    }
}

TEST(PELTData1D, RangesDensityAndOrder) {
    CPELTPtr<IData1D> data = Array({4, 8, 2, 6});
    EXPECT_EQ(MinMax(0, 0), data->GetMinMax()); // nothing cached yet
    data->RecalculateMinMax();
    EXPECT_EQ(MinMax(2, 8), data->GetMinMax());
    data->Vector().push_back(100); // changing the values leaves the cache
    EXPECT_EQ(MinMax(2, 8), data->GetMinMax());
    data->SetMinMax({-1, 1});
    EXPECT_EQ(MinMax(-1, 1), data->GetMinMax());

    EXPECT_EQ(MinMax(2, 8), data->GetMinMaxInRange(1, 2));
    EXPECT_EQ(MinMax(6, 6), data->GetMinMaxInRange(3, 3));
    EXPECT_EQ(kNothing, data->GetMinMaxInRange(2, 1));
    // Indexes outside the array read only what lies inside it.
    EXPECT_EQ(MinMax(2, 100), data->GetMinMaxInRange(-5, 1000));
    EXPECT_EQ(kNothing, data->GetMinMaxInRange(7, 9));
    EXPECT_EQ(kNothing, data->GetMinMaxInRange(-9, -1));

    // A NaN becomes the minimum; the next smaller value can follow it.
    const double nan = std::nan("");
    MinMax nanLast = Array({3, 1, nan})->GetMinMaxInRange(0, 2);
    EXPECT_TRUE(std::isnan(nanLast.first));
    EXPECT_EQ(3, nanLast.second);
    EXPECT_EQ(MinMax(1, 3), Array({3, nan, 1})->GetMinMaxInRange(0, 2));

    CPELTPtr<IData1D> empty = CData1D::Create();
    empty->SetMinMax({5, 6});
    empty->RecalculateMinMax();
    EXPECT_EQ(MinMax(0, 0), empty->GetMinMax());

    EXPECT_DOUBLE_EQ(4.0 / 3.0, Array({100, 101, 102, 103})->GetAveragePointsPerUnit());
    EXPECT_DOUBLE_EQ(4.0 / 3.0, Array({103, 102, 101, 100})->GetAveragePointsPerUnit());
    EXPECT_EQ(0.0, Array({100})->GetAveragePointsPerUnit());
    EXPECT_EQ(0.0, Array({7, 1, 7})->GetAveragePointsPerUnit());
    EXPECT_EQ(0.0, empty->GetAveragePointsPerUnit());

    EXPECT_TRUE(Array({1, 1, 2})->IsMonoton());
    EXPECT_FALSE(Array({1, 3, 2})->IsMonoton());
    EXPECT_TRUE(Array({5})->IsMonoton());
    EXPECT_TRUE(empty->IsMonoton());
}

// The extremes and the order of an array must be those of one pass in order, bit for
// bit: NaNs anywhere, both zeros in either order as the extremes, infinities, values
// all beyond the largest finite one, and lengths around the passes' steps.
TEST(PELTData1D, ExtremesAndOrderEqualThoseOfOnePassInOrder) {
    auto oneByOne = [](const std::vector<double>& v) {
        MinMax m = kNothing;
        for (double x : v) {
            if (!(x >= m.first))
                m.first = x;
            if (x > m.second)
                m.second = x;
        }
        return m;
    };
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    std::vector<std::vector<double>> cases = {
        {},
        {0.0},
        {-0.0},
        {nan},
        {inf, inf, inf, inf, inf},
        {-inf, -inf, -inf, -inf, -inf},
        {3, 1, nan},
        {3, nan, 1},
        {nan, 1, 2, 3, 4, 5, 6, 7},
        {1, 2, 3, 4, 5, 6, 7, nan},
        {1, 2, 3, 4, nan, 6, 7, 8, 9},
        {0.0, -0.0, 0.0, -0.0, 1, 2, 3, 4},
        {-0.0, 0.0, -0.0, 0.0, 1, 2, 3, 4},
        {5, 6, 7, 8, 9, -0.0, 0.0},
        {5, 6, 7, 8, 9, 0.0, -0.0},
        {-5, -6, -7, -8, -0.0, 0.0, -1},
        {-5, -6, -7, -8, 0.0, -0.0, -1},
        {-1, -2, -3, -4, -5},
        {kLargest, kLargest, kLargest, kLargest, kLargest, kLargest},
        {1, 1, 2, 2, 3, 3, 3, 4, 5},
        {1, 2, nan, 3, 4, 5, 6, 7, 8},
        {1, 2, 0.0, 3, 4, -0.0, 5, 6},
        {1, 2, -0.0, 3, 4, 0.0, 5, 6},
        {-1, -2, 0.0, -3, -4, -0.0, -5, -6},
        {-1, -2, -0.0, -3, -4, 0.0, -5, -6}};
    std::vector<double> ramp(4099);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = std::sqrt(static_cast<double>(i));
    cases.push_back(ramp);
    for (size_t at : {size_t(0), size_t(511), size_t(512), size_t(513), size_t(4097)}) {
        std::vector<double> fall = ramp;
        fall[at] = fall[at + 1] + 0.5; // one step down after at
        cases.push_back(fall);
        std::vector<double> withNan = ramp;
        withNan[at] = nan;
        cases.push_back(withNan);
    }
    for (size_t c = 0; c < cases.size(); ++c) {
        const std::vector<double>& v = cases[c];
        SCOPED_TRACE(testing::Message() << "case " << c << ", " << v.size() << " values");
        for (size_t length : {v.size(), v.size() > 0 ? v.size() - 1 : 0}) {
            const std::vector<double> part(v.begin(),
                                           v.begin() + static_cast<std::ptrdiff_t>(length));
            const MinMax expected = oneByOne(part), got = MinMaxInOrder(part.data(), part.size());
            EXPECT_EQ(std::memcmp(&expected.first, &got.first, sizeof(double)), 0) << got.first;
            EXPECT_EQ(std::memcmp(&expected.second, &got.second, sizeof(double)), 0) << got.second;
            EXPECT_EQ(IsAscending(part.data(), part.size()),
                      std::adjacent_find(part.begin(), part.end(), std::greater<double>()) ==
                          part.end());
        }
        CPELTPtr<IData1D> data = Array(v);
        const MinMax whole = data->GetMinMaxInRange(0, static_cast<int>(v.size()) - 1),
                     expected = oneByOne(v);
        EXPECT_EQ(std::memcmp(&whole, &expected, sizeof whole), 0);
    }
}

TEST(PELTData1D, ChangesUnitAndCopies) {
    CPELTPtr<IData1D> data = Array({1, 2});
    Reset(data);
    data->Add(3); // appending is silent
    EXPECT_FALSE(Modified(data));
    data->SetItem(0, 5);
    EXPECT_TRUE(Modified(data));
    for (auto call : {std::function<void()>([&] { data->SetItem(3, 1); }),
                      std::function<void()>([&] { data->GetItem(3); }),
                      std::function<void()>([&] { data->RemoveAt(3); }),
                      std::function<void()>([&] { data->InsertAt(4, 1); })})
        EXPECT_EQ(kIndexOutOfRange, ThrownCode(call));
    data->InsertAt(3, 4);
    EXPECT_EQ((std::vector<double>{5, 2, 3, 4}), data->Vector());

    // The unit is a child: a change inside it marks the array.
    CPELTPtr<IPhysicalUnit> unit = data->GetPhysicalUnit();
    ASSERT_TRUE(unit);
    EXPECT_EQ("", unit->GetUnit());
    EXPECT_EQ("", unit->GetQuantity());
    Reset(data);
    EXPECT_FALSE(Modified(unit));
    unit->SetQuantity("m/z");
    EXPECT_TRUE(Modified(data));

    CPELTPtr<IPhysicalUnit> other = CPhysicalUnit::Create();
    other->SetUnit("a.u.");
    Reset(data);
    data->SetPhysicalUnit(data->GetPhysicalUnit());
    EXPECT_FALSE(Modified(data));
    data->SetPhysicalUnit(other);
    EXPECT_TRUE(Modified(data));
    Reset(data);
    unit->SetQuantity("let go"); // no longer the array's unit
    EXPECT_FALSE(Modified(data));

    data->SetMinMax({1, 9});
    CPELTPtr<IData1D> copy = data.Clone();
    EXPECT_EQ(data->Vector(), copy->Vector());
    EXPECT_EQ(MinMax(1, 9), copy->GetMinMax());
    EXPECT_FALSE(copy->GetPhysicalUnit() == other);
    EXPECT_EQ("a.u.", copy->GetPhysicalUnit()->GetUnit());
    Reset(copy);
    copy->GetPhysicalUnit()->SetUnit("counts");
    EXPECT_TRUE(Modified(copy));
    EXPECT_FALSE(Modified(data));
    EXPECT_EQ("a.u.", other->GetUnit());
}

TEST(PELTData2D, TheWindowLimitsTheRanges) {
    CPELTPtr<IData2D> data = Spectrum();
    EXPECT_EQ(0, data->GetStartIndex());
    EXPECT_EQ(5, data->GetEndIndex());
    data->SetStartIndex(2);
    data->SetEndIndex(4);
    data->RecalculateMinMax();
    EXPECT_EQ(MinMax(30, 50), data->GetXData()->GetMinMax());
    EXPECT_EQ(MinMax(3, 9), data->GetYData()->GetMinMax());

    // An invalid window falls back to the whole arrays.
    for (auto [start, end] : {std::pair(4, 2), std::pair(-1, 3), std::pair(0, 6)}) {
        data->SetStartIndex(start);
        data->SetEndIndex(end);
        data->GetXData()->SetMinMax({0, 0});
        data->RecalculateMinMax();
        EXPECT_EQ(MinMax(10, 60), data->GetXData()->GetMinMax()) << start << "," << end;
        EXPECT_EQ(MinMax(0, 9), data->GetYData()->GetMinMax()) << start << "," << end;
    }

    // The window is tested against each array: a valid one for a longer X, not for Y.
    data->SetYData(Array({5, 1, 7}));
    data->SetStartIndex(2);
    data->SetEndIndex(4);
    data->RecalculateMinMax();
    EXPECT_EQ(MinMax(30, 50), data->GetXData()->GetMinMax());
    EXPECT_EQ(MinMax(1, 7), data->GetYData()->GetMinMax());
}

TEST(PELTData2D, IntensityRangesBetweenMassesReadOnlyInsideY) {
    CPELTPtr<IData2D> data = Spectrum();
    EXPECT_EQ(MinMax(3, 9), data->GetMinMaxYInRange(35, 45)); // 35 -> 3 (tie up), 45 -> 4
    EXPECT_EQ(MinMax(0, 9), data->GetMinMaxYInRange(0, 1000));
    EXPECT_EQ(kNothing, data->GetMinMaxYInRange(45, 35));

    // A Y shorter than X: the indexes found in X stop at Y's end.
    data->SetYData(Array({5, 1}));
    EXPECT_EQ(MinMax(1, 5), data->GetMinMaxYInRange(10, 60));
    EXPECT_EQ(kNothing, data->GetMinMaxYInRange(40, 60));
    // An empty X finds no points, an empty Y has none.
    data->SetXData(CData1D::Create());
    EXPECT_EQ(kNothing, data->GetMinMaxYInRange(10, 60));
    data->SetXData(Array({10, 20}));
    data->SetYData(CData1D::Create());
    EXPECT_EQ(kNothing, data->GetMinMaxYInRange(10, 20));

    data->SetYData(nullptr);
    EXPECT_EQ(kMissingObject, ThrownCode([&] { data->GetMinMaxYInRange(10, 20); }));
    data->SetYData(Array({1, 2}));
    data->SetXData(nullptr);
    EXPECT_EQ(kMissingObject, ThrownCode([&] { data->GetMinMaxYInRange(10, 20); }));
}

TEST(PELTData2D, SettingArraysResetsTheWindowAndWiresTheChildren) {
    CPELTPtr<IData2D> data = CData2D::Create();
    EXPECT_EQ(0u, data->GetXData()->GetSize());
    EXPECT_EQ(0u, data->GetYData()->GetSize());
    EXPECT_FALSE(CPELTPtr<ICalibrationObject>(data)->GetCalibration());
    EXPECT_EQ(-1, data->GetEndIndex());

    std::vector<double> thousand(1000);
    for (size_t i = 0; i < thousand.size(); ++i)
        thousand[i] = static_cast<double>(i);
    CPELTPtr<IData1D> x = Array(thousand);
    data->SetStartIndex(7);
    data->SetXData(x);
    EXPECT_EQ(0, data->GetStartIndex());
    EXPECT_EQ(999, data->GetEndIndex());

    // The same array again: the window is reset, nothing else happens.
    data->SetStartIndex(3);
    data->SetEndIndex(5);
    Reset(data);
    data->SetXData(x);
    EXPECT_EQ(0, data->GetStartIndex());
    EXPECT_EQ(999, data->GetEndIndex());
    EXPECT_FALSE(Modified(data));

    // A change inside a held array marks the data; a let-go array does not.
    x->SetItem(0, -1);
    EXPECT_TRUE(Modified(data));
    CPELTPtr<IData1D> y = data->GetYData();
    data->SetYData(Array({1}));
    EXPECT_EQ(0, data->GetEndIndex());
    Reset(data);
    EXPECT_FALSE(Modified(x)); // the reset reached the children
    y->SetSize(3);
    EXPECT_TRUE(Modified(y));
    EXPECT_FALSE(Modified(data));

    data->SetXData(nullptr);
    EXPECT_EQ(-2, data->GetEndIndex());
    data->SetYData(nullptr);
    EXPECT_EQ(-1, data->GetEndIndex());
    data->RecalculateMinMax(); // nothing to do without arrays
    EXPECT_TRUE(data->IsXMonoton());

    Reset(data);
    data->SetStartIndex(4);
    EXPECT_TRUE(Modified(data));
    Reset(data);
    data->SetEndIndex(-7); // stored unchecked
    EXPECT_EQ(-7, data->GetEndIndex());
    EXPECT_TRUE(Modified(data));
}

TEST(PELTData2D, MonotonyIsJudgedInsideAValidWindow) {
    CPELTPtr<IData2D> data = CData2D::Create();
    data->SetXData(Array({5, 1, 2, 3, 0}));
    EXPECT_FALSE(data->IsXMonoton());
    data->SetStartIndex(1);
    data->SetEndIndex(3);
    EXPECT_TRUE(data->IsXMonoton());
    data->SetEndIndex(4);
    EXPECT_FALSE(data->IsXMonoton());
    data->SetStartIndex(4);
    EXPECT_TRUE(data->IsXMonoton()); // a window of one point
    data->SetStartIndex(0);
    data->SetEndIndex(9); // invalid: the whole array decides
    EXPECT_FALSE(data->IsXMonoton());
    data->SetXData(Array({1, 2}));
    data->SetEndIndex(9);
    EXPECT_TRUE(data->IsXMonoton());
}

TEST(PELTData2D, ACloneIsDeep) {
    CPELTPtr<IData2D> data = Spectrum();
    CPELTPtr<ICalibrationObject>(data)->SetCalibration(CTestCalibration::Linear(10, 10));
    data->SetStartIndex(1);
    data->SetEndIndex(3);
    CPELTPtr<IData2D> copy = data.Clone();
    EXPECT_EQ(1, copy->GetStartIndex());
    EXPECT_EQ(3, copy->GetEndIndex());
    EXPECT_FALSE(copy->GetXData() == data->GetXData());
    EXPECT_FALSE(copy->GetYData() == data->GetYData());
    EXPECT_EQ(data->GetYData()->Vector(), copy->GetYData()->Vector());
    CPELTPtr<ICalibration> calibration = CPELTPtr<ICalibrationObject>(copy)->GetCalibration();
    ASSERT_TRUE(calibration);
    EXPECT_FALSE(calibration == CPELTPtr<ICalibrationObject>(data)->GetCalibration());
    EXPECT_EQ(MinMax(10, 10), LinearConstants(calibration));

    // The copy hears its own children, not the source's.
    Reset(data);
    Reset(copy);
    copy->GetYData()->SetItem(0, 100);
    calibration->SetSourceName("copy");
    EXPECT_TRUE(Modified(copy));
    EXPECT_FALSE(Modified(data));
    EXPECT_EQ(5, data->GetYData()->GetItem(0));
}

TEST(PELTData2D, FiltersRunOverTheDataAndReportTheirStatus) {
    CPELTPtr<IData2D> data = CData2D::Create();
    std::vector<double> x(40), y(40, 1.0);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 100.0 + static_cast<double>(i);
    y[20] = 41.0;
    data->SetXData(Array(x));
    data->SetYData(Array(y));
    CPELTPtr<IFilterable> filterable(data);
    VEXA::QUOR::CSquareParameter parameter;
    parameter.Set_SmoothingWidth(2);
    parameter.Set_Cycles(1);
    int error = 0;
    CFilterBase smooth(CFilterBase::SQUARE_SMOOTH, parameter, error);
    ASSERT_EQ(1, error);
    Reset(data);
    filterable->ApplyFilter(smooth, parameter);
    EXPECT_TRUE(Modified(data));
    const std::vector<double>& smoothed = data->GetYData()->Vector();
    const double peak = *std::max_element(smoothed.begin(), smoothed.end());
    EXPECT_LT(peak, 41.0);
    EXPECT_GT(peak, 1.0);
    EXPECT_EQ(MinMax(1.0, peak), data->GetYData()->GetMinMax()); // ranges recalculated
    EXPECT_EQ(MinMax(100, 139), data->GetXData()->GetMinMax());

    // A window wider than the data is refused with 1902: raised with the number as text,
    // the cached ranges as they were.
    VEXA::QUOR::CSquareParameter wide;
    wide.Set_SmoothingWidth(50);
    CFilterBase unset(CFilterBase::SQUARE_SMOOTH, wide, error);
    ASSERT_EQ(1, error);
    data->GetYData()->SetMinMax({-1, -1});
    Reset(data);
    CPELTException* e = Caught([&] { filterable->ApplyFilter(unset, parameter); });
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(kFilterFailedOnData, static_cast<uint32_t>(e->GetCode()));
    EXPECT_EQ("1902", e->GetInserts()[0]);
    e->Delete();
    EXPECT_EQ(MinMax(-1, -1), data->GetYData()->GetMinMax());
    EXPECT_FALSE(Modified(data));

    // Without both arrays nothing runs.
    data->SetYData(nullptr);
    EXPECT_EQ(0u, ThrownCode([&] { filterable->ApplyFilter(unset, parameter); }));
}

TEST(PELTData2D, AFirstCalibrationGivesTheMassesOfYsIndexes) {
    CPELTPtr<IData2D> data = CData2D::Create();
    data->SetYData(Array({5, 1, 7, 3, 9}));
    CPELTPtr<ICalibration> calibration = CTestCalibration::Linear(100, 0.5);
    Reset(data);
    CPELTPtr<ICalibratable>(data)->Calibrate(calibration);
    EXPECT_EQ((std::vector<double>{100, 100.5, 101, 101.5, 102}), data->GetXData()->Vector());
    EXPECT_TRUE(CPELTPtr<ICalibrationObject>(data)->GetCalibration() ==
                calibration); // the object itself
    EXPECT_EQ(MinMax(100, 102), data->GetXData()->GetMinMax());
    EXPECT_EQ(MinMax(1, 9), data->GetYData()->GetMinMax());
    EXPECT_TRUE(Modified(data));

    // No intensities: no masses.
    CPELTPtr<IData2D> empty = CData2D::Create();
    empty->GetXData()->Vector() = {1, 2, 3};
    CPELTPtr<ICalibratable>(empty)->Calibrate(CTestCalibration::Linear(100, 0.5));
    EXPECT_EQ(0u, empty->GetXData()->GetSize());

    EXPECT_EQ(kMissingObject,
              ThrownCode([&] { CPELTPtr<ICalibratable>(data)->Calibrate(nullptr); }));
}

TEST(PELTData2D, ACalibrationHeldMovesTheMassesToTheNewConstants) {
    CPELTPtr<IData2D> data = CData2D::Create();
    data->SetYData(Array({5, 1, 7, 3, 9}));
    CPELTPtr<ICalibration> first = CTestCalibration::Linear(100, 0.5);
    first->SetSourceName("first");
    CPELTPtr<ICalibratable>(data)->Calibrate(first);
    CPELTPtr<ICalibration> second = CTestCalibration::Linear(200, 1.0);
    Reset(data);
    CPELTPtr<ICalibratable>(data)->Calibrate(second);

    // mass = 100 + 0.5 i becomes 200 + i.
    EXPECT_EQ((std::vector<double>{200, 201, 202, 203, 204}), data->GetXData()->Vector());
    CPELTPtr<ICalibration> held = CPELTPtr<ICalibrationObject>(data)->GetCalibration();
    EXPECT_FALSE(held == first);
    EXPECT_FALSE(held == second);
    EXPECT_EQ(MinMax(200, 1), LinearConstants(held));
    EXPECT_EQ("first", held->GetSourceName()); // the held calibration's other settings stay
    EXPECT_EQ(MinMax(100, 0.5), LinearConstants(first));
    EXPECT_EQ(MinMax(200, 204), data->GetXData()->GetMinMax());
    EXPECT_TRUE(Modified(data));

    // The calibration held is a child.
    Reset(data);
    held->SetReferenceListName("peptides");
    EXPECT_TRUE(Modified(data));
}

TEST(PELTData2D, ACalibratorInAnErrorStateConvertsNothing) {
    // A linear law with a negative offset is refused by the calibrator (state 109).
    CPELTPtr<ICalibration> failed = CTestCalibration::Linear(-5, 1);
    ASSERT_EQ(109, failed->GetCalibrator().GetCalibrationError());
    auto refusal = [](const CPELTPtr<IData2D>& data, const CPELTPtr<ICalibration>& calibration) {
        CPELTException* e = Caught([&] { CPELTPtr<ICalibratable>(data)->Calibrate(calibration); });
        if (!e)
            return std::string("none");
        std::string answer = platform::crt::Format("%08X:", static_cast<uint32_t>(e->GetCode())) +
                             e->GetInserts()[0];
        e->Delete();
        return answer;
    };

    // Without a calibration held.
    CPELTPtr<IData2D> data = CData2D::Create();
    data->SetYData(Array({5, 1, 7}));
    data->GetXData()->Vector() = {1, 2, 3};
    Reset(data);
    EXPECT_EQ("C8300020:109", refusal(data, failed));
    EXPECT_EQ((std::vector<double>{1, 2, 3}), data->GetXData()->Vector());
    EXPECT_FALSE(CPELTPtr<ICalibrationObject>(data)->GetCalibration());
    EXPECT_FALSE(Modified(data));

    // With one held, the new one refused.
    CPELTPtr<ICalibration> good = CTestCalibration::Linear(100, 0.5);
    CPELTPtr<ICalibratable>(data)->Calibrate(good);
    const std::vector<double> masses = data->GetXData()->Vector();
    Reset(data);
    EXPECT_EQ("C8300020:109", refusal(data, failed));
    EXPECT_EQ(masses, data->GetXData()->Vector());
    EXPECT_TRUE(CPELTPtr<ICalibrationObject>(data)->GetCalibration() == good);
    EXPECT_FALSE(Modified(data));

    // The held one in an error state: the masses cannot be taken back to raw values.
    CPELTPtr<ICalibration> broken = CTestCalibration::Linear(100, 0.5);
    VEXA::QUOR::CCalibrator copy(broken->GetCalibrator());
    copy.SetCalibrationError(103);
    broken->SetCalibrator(copy);
    CPELTPtr<ICalibrationObject>(data)->SetCalibration(broken);
    Reset(data);
    EXPECT_EQ("C8300020:103", refusal(data, CTestCalibration::Linear(200, 1)));
    EXPECT_EQ(masses, data->GetXData()->Vector());
    EXPECT_TRUE(CPELTPtr<ICalibrationObject>(data)->GetCalibration() == broken);

    // A calibrator without a strategy (state 100).
    EXPECT_EQ("C8300020:100", refusal(data, CTestCalibration::Create(VEXA::QUOR::CCalibrator(
                                                VEXA::QUOR::CCalibrator::STRATEGY_NONE))));
    EXPECT_EQ(masses, data->GetXData()->Vector());
}

TEST(PELTData2D, AMassAxisThatIsNotAscendingAfterCalibrationIsReported) {
    CPELTPtr<IData2D> data = CData2D::Create();
    data->SetYData(Array({1, 1, 1}));
    CPELTPtr<ICalibratable>(data)->Calibrate(CTestCalibration::Linear(100, 1));
    data->GetXData()->Vector() = {100, 102, 101};
    Reset(data);
    EXPECT_EQ(kMassAxisNotMonotonic, ThrownCode([&] {
                  CPELTPtr<ICalibratable>(data)->Calibrate(CTestCalibration::Linear(200, 2));
              }));
    // The new masses and calibration stay, and the change is recorded.
    EXPECT_EQ((std::vector<double>{200, 204, 202}), data->GetXData()->Vector());
    EXPECT_EQ(MinMax(200, 2),
              LinearConstants(CPELTPtr<ICalibrationObject>(data)->GetCalibration()));
    EXPECT_TRUE(Modified(data));
}

namespace {

const double* Storage(const CPELTPtr<IData1D>& data) {
    return ReadValues(data).data();
}

} // namespace

TEST(PELTData1D, ACloneSharesTheValuesUntilEitherSideWrites) {
    struct Writer {
        const char* name;
        void (*write)(const CPELTPtr<IData1D>&);
        std::vector<double> after;
    };
    const Writer writers[] = {
        {"SetItem", [](const CPELTPtr<IData1D>& d) { d->SetItem(0, 9); }, {9, 2, 3}},
        {"Vector", [](const CPELTPtr<IData1D>& d) { d->Vector()[1] = 9; }, {1, 9, 3}},
        {"Begin", [](const CPELTPtr<IData1D>& d) { d->Begin()[2] = 9; }, {1, 2, 9}},
        {"End", [](const CPELTPtr<IData1D>& d) { d->End()[-1] = 9; }, {1, 2, 9}},
        {"InsertAt", [](const CPELTPtr<IData1D>& d) { d->InsertAt(0, 9); }, {9, 1, 2, 3}},
        {"RemoveAt", [](const CPELTPtr<IData1D>& d) { d->RemoveAt(0); }, {2, 3}},
        {"Add", [](const CPELTPtr<IData1D>& d) { d->Add(9); }, {1, 2, 3, 9}},
        {"SetSize", [](const CPELTPtr<IData1D>& d) { d->SetSize(2); }, {1, 2}},
        {"RemoveAll", [](const CPELTPtr<IData1D>& d) { d->RemoveAll(); }, {}},
    };
    for (const Writer& w : writers) {
        for (bool writeTheClone : {true, false}) {
            CPELTPtr<IData1D> source = Array({1, 2, 3});
            source->RecalculateMinMax();
            CPELTPtr<IData1D> clone = source.Clone();
            EXPECT_EQ(Storage(source), Storage(clone)) << w.name; // shared, not copied
            const CPELTPtr<IData1D>& written = writeTheClone ? clone : source;
            const CPELTPtr<IData1D>& other = writeTheClone ? source : clone;
            w.write(written);
            EXPECT_EQ(w.after, ReadValues(written)) << w.name << writeTheClone;
            EXPECT_EQ((std::vector<double>{1, 2, 3}), ReadValues(other)) << w.name << writeTheClone;
        }
    }
}

TEST(PELTData1D, AWritableReferenceStillOutKeepsItsWritesOutOfLaterClones) {
    CPELTPtr<IData1D> source = Array({1, 2, 3}); // Vector() handed out, range not stored yet
    std::vector<double>& writing = source->Vector();
    CPELTPtr<IData1D> early = source.Clone();
    writing[0] = 7;
    EXPECT_EQ((std::vector<double>{1, 2, 3}), ReadValues(early));
    EXPECT_EQ((std::vector<double>{7, 2, 3}), ReadValues(source));

    // Storing the range ends the writing: later clones share again.
    for (auto close : {+[](const CPELTPtr<IData1D>& d) { d->RecalculateMinMax(); },
                       +[](const CPELTPtr<IData1D>& d) {
                           d->SetMinMax({0, 1});
                       }}) {
        double* writer = source->Begin();
        writer[1] = 8;
        close(source);
        CPELTPtr<IData1D> late = source.Clone();
        EXPECT_EQ(Storage(source), Storage(late));
        EXPECT_EQ((std::vector<double>{7, 8, 3}), ReadValues(late));
    }
}

TEST(PELTData2D, DerivedDataShareTheirMassAxisThroughFiltersThatReadItAndCalibrations) {
    std::vector<double> y(60, 1.0);
    y[30] = 50.0;
    CPELTPtr<IData2D> parent = CData2D::Create();
    parent->SetYData(Array(y));
    CPELTPtr<ICalibratable>(parent)->Calibrate(CTestCalibration::Linear(100, 0.5));
    const std::vector<double> axis = ReadValues(parent->GetXData());

    VEXA::QUOR::CSquareParameter square;
    square.Set_SmoothingWidth(2);
    square.Set_Cycles(1);
    int error = 0;
    CFilterBase smooth(CFilterBase::SQUARE_SMOOTH, square, error);
    ASSERT_EQ(1, error);
    CPELTPtr<IData2D> child = parent.Clone();
    CPELTPtr<IFilterable>(child)->ApplyFilter(smooth, square);
    EXPECT_EQ(Storage(parent->GetXData()), Storage(child->GetXData()));
    EXPECT_NE(Storage(parent->GetYData()), Storage(child->GetYData()));
    EXPECT_EQ(y, ReadValues(parent->GetYData()));

    // Both moved to new constants one after the other: the equal new axis is held once,
    // and writing one side later still leaves the other as it was.
    for (const CPELTPtr<IData2D>& d : {parent, child})
        CPELTPtr<ICalibratable>(d)->Calibrate(CTestCalibration::Linear(200, 1.0));
    EXPECT_EQ(Storage(parent->GetXData()), Storage(child->GetXData()));
    EXPECT_EQ(200.0, ReadValues(child->GetXData())[0]);
    child->GetXData()->SetItem(0, 1.0);
    EXPECT_EQ(200.0, ReadValues(parent->GetXData())[0]);
    EXPECT_NE(axis, ReadValues(parent->GetXData()));
}

// A derived spectrum's intensities, still shared with its parent's, are filtered from where
// they lie: the child takes the filter's values (those of the filter on a copy), the parent
// keeps its own, and a refused filter leaves both sharing what they had.
TEST(PELTData2D, FilteringSharedIntensitiesLeavesTheOtherHoldersValues) {
    CPELTPtr<IData2D> parent = CData2D::Create();
    std::vector<double> x(400), y(400);
    for (size_t i = 0; i < x.size(); ++i) {
        x[i] = 100.0 + 0.01 * static_cast<double>(i);
        y[i] = std::sin(0.05 * static_cast<double>(i)) + (i % 7 == 0 ? 3.0 : 0.0);
    }
    parent->SetXData(Array(x));
    parent->SetYData(Array(y));
    parent->GetYData()->RecalculateMinMax(); // the writing that filled it ends: clones share
    VEXA::QUOR::CSavitskyGolayParameter parameter;
    parameter.Set_SmoothingWidth(15);
    int error = 0;
    CFilterBase smooth(CFilterBase::SAVITSKY_GOLAY_SMOOTH, parameter, error);
    ASSERT_EQ(1, error);
    std::vector<double> expected = y;
    smooth.Filter(nullptr, &expected, error);
    ASSERT_EQ(1, error);

    CPELTPtr<IData2D> child = parent.Clone();
    ASSERT_EQ(Storage(parent->GetYData()), Storage(child->GetYData()));
    CPELTPtr<IFilterable>(child)->ApplyFilter(smooth, parameter);
    EXPECT_EQ(expected, ReadValues(child->GetYData()));
    EXPECT_EQ(y, ReadValues(parent->GetYData()));
    const auto range = std::minmax_element(expected.begin(), expected.end());
    EXPECT_EQ(MinMax(*range.first, *range.second), child->GetYData()->GetMinMax());

    VEXA::QUOR::CSavitskyGolayParameter wide;
    wide.Set_SmoothingWidth(500);
    CFilterBase refused(CFilterBase::SAVITSKY_GOLAY_SMOOTH, wide, error);
    ASSERT_EQ(1, error);
    CPELTPtr<IData2D> other = parent.Clone();
    EXPECT_EQ(kFilterFailedOnData,
              ThrownCode([&] { CPELTPtr<IFilterable>(other)->ApplyFilter(refused, wide); }));
    EXPECT_EQ(Storage(parent->GetYData()), Storage(other->GetYData()));
    EXPECT_EQ(y, ReadValues(other->GetYData()));
}

namespace {

// A TOF calibration over 0.5 ns steps from 20 us; c2 < 0 makes the law fail (no root)
// from the index where 4 |c2| (t - c0) reaches 1e12 / c1.
VEXA::QUOR::CTOFCalibrationConstants TofConstants(double c1, double c2) {
    VEXA::QUOR::CTOFCalibrationConstants tof;
    tof.m_delay = 20000.0;
    tof.m_timebase = 0.5;
    tof.c0 = 10.0;
    tof.c1 = c1;
    tof.c2 = c2;
    tof.m_calibMode = 2;
    return tof;
}

CPELTPtr<ICalibration> Tof(double c1, double c2, bool modelObject = false) {
    const VEXA::QUOR::CCalibrator calibrator(TofConstants(c1, c2));
    return modelObject ? CCalibration::Create(calibrator) : CTestCalibration::Create(calibrator);
}

// A law given as its table of masses (carried by a linear calibrator in its OK state).
class CTableCalibration : public CTestCalibration {
public:
    static CPELTPtr<ICalibration> Create(std::vector<double> masses) {
        auto* made = new CTableCalibration(CTestCalibration::Linear(100, 0.5)->GetCalibrator());
        made->m_Masses = std::move(masses);
        return CPELTPtr<ICalibration>(static_cast<ICalibration*>(made));
    }
    CPELTPtr<IObject> Clone() const override {
        auto* made = new CTableCalibration(GetCalibrator());
        made->m_Masses = m_Masses;
        return CPELTPtr<IObject>(static_cast<ICalibration*>(made));
    }
    void IndexRangeToMass(int from, int to,
                          const CPELTPtr<IVector<double>>& masses) const override {
        masses->Vector().assign(m_Masses.begin() + from, m_Masses.begin() + to + 1);
    }

private:
    using CTestCalibration::CTestCalibration;
    std::vector<double> m_Masses;
};

// What a first calibration of count points did before an equal axis held was shared
// without being made: the whole axis computed (here by a copy of the calibration, which
// then holds the state the conversion left), taken when the calibrator stayed in its OK
// state.
struct SFormerAxis {
    std::vector<double> masses;
    int state = 0;
};
SFormerAxis FormerAxis(const CPELTPtr<ICalibration>& calibration, int count) {
    CPELTPtr<ICalibration> copy = calibration.Clone();
    CPELTPtr<IData1D> masses = CData1D::Create();
    copy->IndexRangeToMass(0, count - 1, CPELTPtr<IVector<double>>(masses));
    return {ReadValues(masses), copy->GetCalibrator().GetCalibrationError()};
}

bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

} // namespace

// A first calibration whose masses equal, bit for bit, the axis calibrated last (the raw
// and the processed spectrum of a folder) shares that axis, as computing the axis and
// comparing it did; it is computed and compared a stretch at a time, and any difference,
// in any stretch, or a law that fails partway, gives what the whole computation gives:
// the same masses, the same refusal, the same state of the calibration, the same order
// check.
TEST(PELTData2D, AFirstCalibrationSharesAnEqualAxisHeldAsComputingItWould) {
    constexpr int kPoints = 150001; // three stretches, the last one short
    struct Case {
        const char* what;
        std::function<CPELTPtr<ICalibration>()> earlier, later;
        int earlierPoints, laterPoints;
        int writtenAt; // an element of the earlier axis written in place afterwards, or -1
    };
    const auto tof = [] { return Tof(4e5, 0.0); };
    const auto modelTof = [] { return Tof(4e5, 0.0, true); };
    // A law that fails from about index 100000, in the second stretch, and a table equal
    // to it bit for bit before that.
    const auto failing = [] { return Tof(4e5, -8.9); };
    const auto failingPrefix = [&] {
        std::vector<double> masses = FormerAxis(failing(), 65536).masses;
        while (masses.size() < static_cast<size_t>(kPoints))
            masses.push_back(masses.back() + 1.0);
        return CTableCalibration::Create(masses);
    };
    const auto falling = [&] {
        std::vector<double> masses = FormerAxis(tof(), kPoints).masses;
        std::reverse(masses.begin(), masses.end());
        return CTableCalibration::Create(masses);
    };
    const auto tofCurved = [] { return Tof(4e5, 1e-3); };
    const Case cases[] = {
        {"the same law", tof, tof, kPoints, kPoints, -1},
        {"the same law, a curved one", tofCurved, tofCurved, kPoints, kPoints, -1},
        {"the same law in the model's calibration objects", modelTof, modelTof, kPoints, kPoints,
         -1},
        {"a linear law twice", [] { return CTestCalibration::Linear(100, 0.5); },
         [] { return CTestCalibration::Linear(100, 0.5); }, kPoints, kPoints, -1},
        {"one point", tof, tof, 1, 1, -1},
        {"one stretch exactly", tof, tof, 65536, 65536, -1},
        {"another law", tof, [] { return Tof(4e5 * (1 + 1e-15), 0.0); }, kPoints, kPoints, -1},
        {"fewer points", tof, tof, kPoints, kPoints - 1, -1},
        {"written in the first stretch", tof, tof, kPoints, kPoints, 0},
        {"written across a border", tof, tof, kPoints, kPoints, 65536},
        {"written in the last stretch", tof, tof, kPoints, kPoints, kPoints - 1},
        {"a failing law", tof, failing, kPoints, kPoints, -1},
        {"an axis equal to a failing law's up to its failure", failingPrefix, failing, kPoints,
         kPoints, -1},
        {"a falling law twice", falling, falling, kPoints, kPoints, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPELTPtr<IData2D> earlier = CData2D::Create();
        earlier->SetYData(Array(std::vector<double>(static_cast<size_t>(c.earlierPoints), 1.0)));
        const CPELTPtr<ICalibration> earlierLaw = c.earlier();
        ASSERT_EQ(1, earlierLaw->GetCalibrator().GetCalibrationError());
        delete Caught([&] { CPELTPtr<ICalibratable>(earlier)->Calibrate(earlierLaw); });
        if (c.writtenAt >= 0)
            earlier->GetXData()->Vector()[static_cast<size_t>(c.writtenAt)] += 1e-9;
        const std::vector<double> earlierAxis = ReadValues(earlier->GetXData());

        const CPELTPtr<ICalibration> law = c.later();
        const SFormerAxis former = FormerAxis(law, c.laterPoints);
        CPELTPtr<IData2D> later = CData2D::Create();
        later->SetYData(Array(std::vector<double>(static_cast<size_t>(c.laterPoints), 2.0)));
        later->GetXData()->Vector() = {7.0};
        Reset(later);
        CPELTException* e = Caught([&] { CPELTPtr<ICalibratable>(later)->Calibrate(law); });
        const std::string refusal =
            e ? platform::crt::Format("%08X:", static_cast<uint32_t>(e->GetCode())) +
                    (e->GetInserts().empty() ? std::string() : e->GetInserts()[0])
              : std::string("none");
        if (e)
            e->Delete();
        EXPECT_EQ(former.state, law->GetCalibrator().GetCalibrationError());
        if (former.state != 1) {
            EXPECT_EQ(platform::crt::Format("%08X:%d", static_cast<uint32_t>(kMassConversionFailed),
                                            former.state),
                      refusal);
            EXPECT_EQ((std::vector<double>{7.0}), ReadValues(later->GetXData()));
            EXPECT_FALSE(CPELTPtr<ICalibrationObject>(later)->GetCalibration());
            continue;
        }
        EXPECT_TRUE(SameBits(former.masses, ReadValues(later->GetXData())));
        EXPECT_EQ(SameBits(former.masses, earlierAxis),
                  Storage(earlier->GetXData()) == Storage(later->GetXData()));
        EXPECT_EQ(
            IsAscending(former.masses.data(), former.masses.size())
                ? std::string("none")
                : platform::crt::Format("%08X:", static_cast<uint32_t>(kMassAxisNotMonotonic)),
            refusal);
        EXPECT_TRUE(CPELTPtr<ICalibrationObject>(later)->GetCalibration() == law);
        EXPECT_EQ(MinMax(former.masses.front(), former.masses.back()),
                  later->GetXData()->GetMinMax());
        EXPECT_TRUE(Modified(later));
    }
}

namespace {

// A TOF calibration as Tof gives it, with one of its values changed.
CPELTPtr<ICalibration>
TofWith(const std::function<void(VEXA::QUOR::CTOFCalibrationConstants&)>& change, double c1 = 4e5,
        double c2 = 1e-3) {
    VEXA::QUOR::CTOFCalibrationConstants tof = TofConstants(c1, c2);
    if (change)
        change(tof);
    return CTestCalibration::Create(VEXA::QUOR::CCalibrator(tof));
}

double Next(double v) {
    return std::nextafter(v, HUGE_VAL);
}

// What a calibration of the data left: the masses, the refusal, the state of the
// calibrator the data holds and its main constants, the cached mass range.
struct SCalibrated {
    std::vector<double> masses;
    std::string refusal = "none";
    int state = 0;
    double c0 = 0, c1 = 0, c2 = 0;
    MinMax range;
};
SCalibrated CalibrateData(const CPELTPtr<IData2D>& data,
                          const CPELTPtr<ICalibration>& calibration) {
    SCalibrated done;
    if (CPELTException* e =
            Caught([&] { CPELTPtr<ICalibratable>(data)->Calibrate(calibration); })) {
        done.refusal = platform::crt::Format("%08X:", static_cast<uint32_t>(e->GetCode())) +
                       (e->GetInserts().empty() ? std::string() : e->GetInserts()[0]);
        e->Delete();
    }
    done.masses = ReadValues(data->GetXData());
    if (const CPELTPtr<ICalibration>& held = CPELTPtr<ICalibrationObject>(data)->GetCalibration()) {
        done.state = held->GetCalibrator().GetCalibrationError();
        int mode = 0;
        held->GetCalibrator().GetMainCalibConstants(done.c0, done.c1, done.c2, mode);
    }
    done.range = data->GetXData()->GetMinMax();
    return done;
}

void ExpectSame(const SCalibrated& expected, const SCalibrated& got) {
    EXPECT_TRUE(SameBits(expected.masses, got.masses));
    EXPECT_EQ(expected.refusal, got.refusal);
    EXPECT_EQ(expected.state, got.state);
    EXPECT_EQ(expected.c0, got.c0);
    EXPECT_EQ(expected.c1, got.c1);
    EXPECT_EQ(expected.c2, got.c2);
    EXPECT_EQ(expected.range, got.range);
}

} // namespace

// Data objects calibrated one after the other while a memo is open (the spectra of an
// analysis through one calibrate filter): the second gets, bit for bit, what its own
// calibration computed alone gives, the same refusals and states, whether the memo gives
// it the first one's axis or not; where the laws and the input are the same it holds the
// first one's axis itself. Each of the values a law reads changed by one step, another
// input, an input written in place, a law without blocks and failing laws are each a case.
TEST(PELTData2D, DataCalibratedUnderAMemoGetWhatTheirOwnCalibrationGives) {
    constexpr size_t kPoints = 70001; // parts of the block conversions, the last one short
    using Constants = VEXA::QUOR::CTOFCalibrationConstants;
    using Change = std::function<void(Constants&)>;
    const Change none;
    struct Case {
        const char* what;
        Change secondLaw; // the second object's law against the first's
        bool written;     // the first's new axis written in place after its calibration and,
                          // for a recalibration, the second's masses before
        size_t secondPoints;
        double givenC2; // of the calibration both are calibrated by at last
        bool shared;    // the second holds the first one's axis afterwards
    };
    const Case cases[] = {
        {"the same law", none, false, kPoints, 1e-3, true},
        {"c0 one step up", [](Constants& k) { k.c0 = Next(k.c0); }, false, kPoints, 1e-3, false},
        {"c1 one step up", [](Constants& k) { k.c1 = Next(k.c1); }, false, kPoints, 1e-3, false},
        {"c2 one step up", [](Constants& k) { k.c2 = Next(k.c2); }, false, kPoints, 1e-3, false},
        {"the delay one step up", [](Constants& k) { k.m_delay = Next(k.m_delay); }, false, kPoints,
         1e-3, false},
        {"the time base one step up", [](Constants& k) { k.m_timebase = Next(k.m_timebase); },
         false, kPoints, 1e-3, false},
        {"written in place", none, true, kPoints, 1e-3, false},
        {"fewer points", none, false, kPoints - 1, 1e-3, false},
        {"a new law that fails partway", none, false, kPoints, -8.9, false},
    };
    for (const bool first : {true, false})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(first ? "first calibration, " : "recalibration, ") + c.what);
            // Both objects hold the same Y; for a recalibration they start from one axis
            // under their own laws, as a spectrum and the one filtered from it do.
            const auto make = [](size_t points) {
                CPELTPtr<IData2D> data = CData2D::Create();
                data->SetYData(Array(std::vector<double>(points, 1.0)));
                return data;
            };
            CPELTPtr<IData2D> one = make(kPoints), other = make(c.secondPoints);
            const CPELTPtr<ICalibration> oneLaw = TofWith(none), otherLaw = TofWith(c.secondLaw);
            CPELTPtr<ICalibration> given = oneLaw, givenOther = otherLaw;
            if (!first) {
                ASSERT_EQ("none", CalibrateData(one, oneLaw).refusal);
                if (c.secondPoints == kPoints) {
                    other = one.Clone();
                    CPELTPtr<ICalibrationObject>(other)->SetCalibration(otherLaw);
                } else {
                    ASSERT_EQ("none", CalibrateData(other, otherLaw).refusal);
                }
                given = TofWith([](Constants& k) { k.c1 *= 1.0 + 2e-4; }, 4e5, c.givenC2);
                givenOther = given.Clone();
            } else if (c.givenC2 != 1e-3) {
                given = TofWith(none, 4e5, c.givenC2);
                givenOther = TofWith(c.secondLaw, 4e5, c.givenC2);
            }
            if (c.written && !first)
                other->GetXData()->Vector()[kPoints / 2] += 1e-9;
            // The second computed alone first, from a copy holding the same axis and law.
            const CPELTPtr<IData2D> alone = other.Clone();
            const SCalibrated expected = CalibrateData(alone, givenOther.Clone());

            CMassAxisMemo memo;
            {
                const CMassAxisMemo::Scope scope(memo);
                CalibrateData(one, given);
            }
            // Writing the axis the memo keeps leaves what it keeps as it was.
            if (c.written)
                one->GetXData()->Vector()[kPoints / 3] += 1e-9;
            const CMassAxisMemo::Scope scope(memo);
            const SCalibrated got = CalibrateData(other, givenOther);
            ExpectSame(expected, got);
            if (c.shared) {
                EXPECT_EQ(Storage(one->GetXData()), Storage(other->GetXData()));
            }
        }
}
