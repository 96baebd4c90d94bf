#pragma once
// The calibration strategies and their constants classes, listed once. ForStrategy calls
// f.template operator()<Imp, Constants>() for the strategy of an identifier and answers
// whether the identifier has one; identifier 5 (STRATEGY_NONE) and every identifier
// outside 1 to 8 have none. The calibrator creates its strategy through it, and the
// calibrator text writes and reads the constants pair through it.

#include "toolbox/calibration/Calibrator.h"
#include "toolbox/calibration/ICRCalibImp.h"
#include "toolbox/calibration/LinearCalibImp.h"
#include "toolbox/calibration/PSDCalibImp.h"
#include "toolbox/calibration/TOFCalibImp.h"
#include "toolbox/calibration/TraplinCalibImp.h"
#include "toolbox/calibration/VREKCalibImp.h"
#include "toolbox/calibration/ZentoqCalibImp.h"

namespace VEXA::QUOR {

template <class F> bool ForStrategy(int id, F&& f) {
    switch (id) {
    case CCalibrator::STRATEGY_TOF:
        f.template operator()<CTOFCalibImp, CTOFCalibrationConstants>();
        return true;
    case CCalibrator::STRATEGY_TRAPLIN:
        f.template operator()<CTraplinCalibImp, CTraplinCalibrationConstants>();
        return true;
    case CCalibrator::STRATEGY_ICR:
        f.template operator()<CICRCalibImp, CICRCalibrationConstants>();
        return true;
    case CCalibrator::STRATEGY_LINEAR:
        f.template operator()<CLinearCalibImp, CLinearCalibrationConstants>();
        return true;
    case CCalibrator::STRATEGY_PSD:
        f.template operator()<CPSDCalibImp, CPSDCalibrationConstants>();
        return true;
    case CCalibrator::STRATEGY_VREK:
        f.template operator()<CVREKCalibImp, CVREKCalibrationConstants>();
        return true;
    case CCalibrator::STRATEGY_ZENTOQ:
        f.template operator()<CZentoqCalibImp, CZentoqCalibrationConstants>();
        return true;
    default:
        return false;
    }
}

// Whether an identifier names a strategy.
inline bool IsStrategy(int id) {
    return ForStrategy(id, []<class Imp, class Constants>() {});
}

} // namespace VEXA::QUOR
