// The calibrator text (the one-line form of a calibrator, "QUORCal"): read, written and
// read again, the second reading must give the same text.
#include "fuzz/FuzzSupport.h"
#include "toolbox/calibration/CalibrationText.h"
#include "toolbox/calibration/Calibrator.h"

#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = suite::fuzz::Text(data, size);
    VEXA::QUOR::CCalibrator calibrator(VEXA::QUOR::CCalibrator::STRATEGY_NONE);
    std::istringstream in(text);
    in >> calibrator;
    std::ostringstream out;
    out << calibrator;
    VEXA::QUOR::CCalibrator again(VEXA::QUOR::CCalibrator::STRATEGY_NONE);
    std::istringstream in2(out.str());
    in2 >> again;
    std::ostringstream out2;
    out2 << again;
    suite::fuzz::Require(out.str() == out2.str(), "a written calibrator reads back the same");
    std::vector<double> values;
    const char* end = nullptr;
    const std::string terminated = text;
    VEXA::QUOR::VectorDoubleOperatorIn(terminated.c_str(), &end, values);
    return 0;
}
