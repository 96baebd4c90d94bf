#pragma once
// Carries stored peak results from an old calibrator to a new one. Every mass, width and
// area field that is set travels through the raw axis, which a recalibration leaves where
// it is: a mass goes to raw under the old law and back under the new one, a width keeps
// its extent in data points, an area scales with the mass span its index range covers.

#include <vector>

#include "toolbox/calibration/Calibrator.h"
#include "toolbox/numerics/QUORError.h"

namespace VEXA::QUOR {

class CResult;
struct tagPeakFinderResult;
struct tagStandardFinderResult;
struct tagQuilFinderResult;

class CCalibrationTools {
public:
    using ERRORCODES = CQUORError::ERRORCODES;

    CCalibrationTools() = default;
    virtual ~CCalibrationTools() = default;

    // Each operation first checks the old and then the new calibrator's error state: one
    // that is not 1 is returned and nothing changes.
    ERRORCODES RecalibrateMass(double& mass, const CCalibrator& oldCal,
                               const CCalibrator& newCal) const;
    ERRORCODES RecalibrateMass(std::vector<double>& masses, const CCalibrator& oldCal,
                               const CCalibrator& newCal) const;
    ERRORCODES Recalibrate(tagPeakFinderResult& row, const CCalibrator& oldCal,
                           const CCalibrator& newCal) const;
    ERRORCODES Recalibrate(tagStandardFinderResult& row, const CCalibrator& oldCal,
                           const CCalibrator& newCal) const;
    ERRORCODES Recalibrate(tagQuilFinderResult& row, const CCalibrator& oldCal,
                           const CCalibrator& newCal) const;
    // Peak lists (1), annotation results (2) and standard lists (8) row by row, the sum
    // results (5, 6) column by column; other classes stay as they are.
    ERRORCODES Recalibrate(CResult& result, const CCalibrator& oldCal,
                           const CCalibrator& newCal) const;

private:
    // mass is the peak's mass under the old calibrator.
    ERRORCODES RecalibrateWidth(const double& mass, double& width, const CCalibrator& oldCal,
                                const CCalibrator& newCal) const;
    ERRORCODES RecalibrateWidth(const std::vector<double>& masses, std::vector<double>& widths,
                                const CCalibrator& oldCal, const CCalibrator& newCal) const;
    ERRORCODES RecalibrateArea(double startIndex, double endIndex, double& area,
                               const CCalibrator& oldCal, const CCalibrator& newCal) const;
    ERRORCODES RecalibrateArea(const std::vector<double>& startIndexes,
                               const std::vector<double>& endIndexes, std::vector<double>& areas,
                               const CCalibrator& oldCal, const CCalibrator& newCal) const;
    template <class Row>
    ERRORCODES RecalibratePeakRow(Row& row, const CCalibrator& oldCal,
                                  const CCalibrator& newCal) const;
    template <class Columns>
    ERRORCODES RecalibrateColumns(Columns& result, const CCalibrator& oldCal,
                                  const CCalibrator& newCal) const;
};

} // namespace VEXA::QUOR
