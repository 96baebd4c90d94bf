#pragma once
// The filters that calibrate objects: one applies a given calibration to any calibratable
// object (in practice a spectrum); the other recalibrates a fragment-segment spectrum
// from a fragment calibration file (a PSD calibration file, or the fragment-calibration
// XML) and records the file in the spectrum's variable table.

#include "analysis/objects/Calibration.h"
#include "analysis/objects/Capabilities.h"
#include "analysis/objects/Data2D.h"

#include <string>

namespace VEXA::PELT {

class CCalibrateFilter : public CPELT, public IFilter {
public:
    // Holds the calibration itself.
    static CPELTPtr<IFilter> Create(const CPELTPtr<ICalibration>& calibration);
    // Holds a clone of the calibration.
    CPELTPtr<IObject> Clone() const override;
    PELT_IMPLEMENT_REFCOUNT
    // Calibrates the object and answers it. An object that is not calibratable, or a
    // filter without calibration, throws 0xC8300005. The objects filtered one after the
    // other share the mass axis computed for the first where theirs came from the same
    // axis and law (CMassAxisMemo): the filter keeps the last axis it computed, and the
    // one it came from, for as long as it lives.
    CPELTPtr<IObject> Filter(const CPELTPtr<IObject>& input) override;

protected:
    explicit CCalibrateFilter(const CPELTPtr<ICalibration>& calibration)
        : m_pCalibration(calibration) {}

private:
    CPELTPtr<ICalibration> m_pCalibration;
    CMassAxisMemo m_axes;
};

class CCalibrateWithPSDFileFilter : public CPELT, public IFilter {
public:
    static CPELTPtr<IFilter> Create(const std::string& path);
    CPELTPtr<IObject> Clone() const override;
    PELT_IMPLEMENT_REFCOUNT
    // Answers the object, recalibrated. A file whose extension is "PSD" (any case) is
    // read as a PSD calibration file, any other as the fragment-calibration XML.
    // 0xC8300005: the object cannot be calibrated from a file, is no calibration object,
    // has no calibration, or the path is empty. 0xC8300016: the object's calibration
    // does not hold fragment-segment constants, so there is nothing the file could
    // recalibrate (the object stays as it was). 0xC830001F with the data-access text and
    // file: the file cannot be used.
    CPELTPtr<IObject> Filter(const CPELTPtr<IObject>& input) override;

protected:
    explicit CCalibrateWithPSDFileFilter(const std::string& path) : m_sPath(path) {}

private:
    std::string m_sPath;
};

} // namespace VEXA::PELT
