#include <gtest/gtest.h>

#include <memory>

#include "toolbox/annotation/QuilWorkingRecords.h"
#include "toolbox/calibration/Calibrator.h"
#include "toolbox/peaks/PerioTab.h"

using namespace VEXA::QUOR;

namespace {
CPeaks2 List(std::initializer_list<std::pair<double, double>> massIntensity) {
    CPeaks2 list;
    for (auto [m, i] : massIntensity) {
        CPeakInfo2 p;
        p.dMass = m;
        p.dIntensity = i;
        list.push_back(p);
    }
    return list;
}

std::vector<int> InRange(const CPeaks2& list, double from, double to) {
    std::vector<int> out{99};
    list.FindPeaksInRange(from, to, out);
    return out;
}
} // namespace

TEST(QuilPeakList, NearestMassBisectsAndPrefersTheLowerIndexOnTies) {
    const CPeaks2 list = List({{100, 1}, {200, 1}, {300, 1}});
    EXPECT_EQ(list.FindNearestMass(260), 2);
    EXPECT_EQ(list.FindNearestMass(250), 1);
    EXPECT_EQ(list.FindNearestMass(50), 0);
    EXPECT_EQ(list.FindNearestMass(1e6), 2);
    EXPECT_EQ(List({}).FindNearestMass(1), -1);
    EXPECT_EQ(List({{5, 1}}).FindNearestMass(1000), 0);

    CPeaks2 many;
    for (int i = 0; i < 1000; ++i) many.push_back({0.0, 10.0 + i * 0.5, 0.0, 1.0, 0.0});
    for (int i : {0, 1, 2, 333, 998, 999}) EXPECT_EQ(many.FindNearestMass(10.0 + i * 0.5 + 0.1), i);
}

TEST(QuilPeakList, PeaksInRangeAreAllThePeaksInsideTheBounds) {
    const CPeaks2 list = List({{100, 1}, {200, 1}, {300, 1}});
    EXPECT_EQ(InRange(list, 150, 250), (std::vector<int>{1}));
    EXPECT_EQ(InRange(list, 50, 160), (std::vector<int>{0}));
    EXPECT_EQ(InRange(list, 100, 300), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(InRange(list, 210, 290), (std::vector<int>{}));
    EXPECT_EQ(InRange(list, 310, 400), (std::vector<int>{}));
    EXPECT_EQ(InRange(list, 250, 150), (std::vector<int>{}));
    EXPECT_EQ(InRange(List({}), 0, 1e9), (std::vector<int>{}));
}

TEST(QuilPeakList, MostIntensiveTakesTheFirstOfEqualPeaks) {
    const CPeaks2 list = List({{100, 5}, {200, 9}, {300, 9}, {400, 2}});
    EXPECT_EQ(list.FindMostIntensive(), 1);
    EXPECT_EQ(list.FindMostIntensive(250, 400), 2);
    EXPECT_EQ(list.FindMostIntensive(400, 400), 3);
    EXPECT_EQ(list.FindMostIntensive(210, 290), -1);
    EXPECT_EQ(List({}).FindMostIntensive(), -1);

    CPeaks2 unsorted = List({{300, 1}, {100, 2}, {200, 3}});
    unsorted.SortMass();
    EXPECT_EQ(unsorted.items[0].dIntensity, 2);
    EXPECT_EQ(unsorted.items[2].dMass, 300);
}

TEST(QuilInputData, CopiesOwnSeparateArraysAndAssignTheReferredObjects) {
    CPerioTab tableA, tableB;
    tableA.InitPerioTab();
    CCalibrator calA(CCalibrator::STRATEGY_LINEAR), calB(CCalibrator::STRATEGY_TOF);
    auto a = std::make_unique<CQuilInputData>(tableA, calA);
    a->AllocateDatapoints(4);
    a->datapoints[2] = 7.0;
    a->datapoints0[3] = 9.0;
    a->peaks.push_back({1.0, 2.0, 3.0, 4.0, 5.0});
    a->patterns.resize(2);
    a->index = 42;

    CQuilInputData b(tableB, calB);
    b = *a;
    EXPECT_EQ(&b.calibrator, &calB);
    EXPECT_EQ(calB.GetStrategyID(), CCalibrator::STRATEGY_LINEAR);
    CAtoms* carbon = nullptr;
    EXPECT_EQ(tableB.GetAtom("C", &carbon), 1);
    ASSERT_NE(b.datapoints, nullptr);
    EXPECT_NE(b.datapoints, a->datapoints);
    EXPECT_EQ(b.nDatapoints, 4);
    EXPECT_EQ(b.datapoints[2], 7.0);
    EXPECT_EQ(b.datapoints0[3], 9.0);
    EXPECT_EQ(b.peaks.items.size(), 1u);
    EXPECT_EQ(b.patterns.size(), 2u);
    EXPECT_EQ(b.index, 42);

    a.reset(); // each record frees its own arrays (the sanitizer build would catch a double free)
    b.datapoints[0] = 1.0;
    EXPECT_EQ(b.datapoints[2], 7.0);
}

TEST(QuilInputData, NewRecordsAndTheStepBaseStartEmpty) {
    CPerioTab table;
    CCalibrator cal(CCalibrator::STRATEGY_LINEAR);
    CQuilInputData record(table, cal);
    EXPECT_EQ(record.datapoints, nullptr);
    EXPECT_EQ(record.datapoints0, nullptr);
    EXPECT_EQ(record.avedev, nullptr);
    EXPECT_FALSE(record.bExplicitWidth);
    EXPECT_FALSE(record.bLimitWidth);
    EXPECT_TRUE(record.patterns.empty());
    record = record; // self-assignment keeps the arrays

    CQuilOutputData out;
    EXPECT_EQ(out.dChiSq, 0.0);
    EXPECT_TRUE(out.fitValues.empty());
}
