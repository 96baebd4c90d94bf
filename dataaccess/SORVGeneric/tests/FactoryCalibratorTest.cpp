/*
 * Checks how the factory turns calibration constants into a ready calibrator: good linear
 * constants must give one that converts an index to a mass, while a null pointer or constants that
 * the calibrator refuses must surface as a CCalibrationException.
 */
#include "dataaccess/SORVGeneric/Factory.h"
#include "dataaccess/SORVGeneric/SORVException.h"
#include "toolbox/calibration/CalibrationConstants.h"
#include "toolbox/calibration/Calibrator.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

using namespace VEXA::SORV;
using namespace VEXA::QUOR;

namespace {

TEST(FactoryCalibrator, BuildsTheCalibratorOfTheConstants) {
    auto constants = boost::make_shared<CLinearCalibrationConstants>();
    constants->c0 = 1000.0;
    constants->c1 = 0.5;
    auto calibrator = CFactory::Default_GetCalibrator(constants, 4);
    ASSERT_TRUE(calibrator);
    EXPECT_EQ(1, calibrator->GetCalibrationError());
    // 1000.0 + 0.5 * 10 = 1005.0: c0 is the offset and c1 the step per index.
    EXPECT_DOUBLE_EQ(1005.0, calibrator->IndexToMass(10));
}

TEST(FactoryCalibrator, EmptyConstantsAndCalibratorErrorsThrow) {
    try {
        CFactory::Default_GetCalibrator(nullptr, 4);
        FAIL() << "no throw";
    } catch (const CCalibrationException& e) {
        EXPECT_EQ(eFAULT_CALIB_NULL_POINTER, e.GetID());
        EXPECT_EQ(-1, e.GetStrategyID());
    }
    auto bad = boost::make_shared<CLinearCalibrationConstants>(); // slope 0 is refused
    try {
        CFactory::Default_GetCalibrator(bad, 4);
        FAIL() << "no throw";
    } catch (const CCalibrationException& e) {
        EXPECT_EQ(eFAULT_QUOR_ERROR, e.GetID());
        EXPECT_EQ(4, e.GetStrategyID());
        // 1 is what the working calibrator in the first test reports, so the exception has to
        // carry some other code.
        EXPECT_NE(1, e.GetQUORError());
    }
}

} // namespace
