#pragma once
// One-operation interfaces by which filters, calibration and peak finding reach an
// object without knowing its class. Code asks an object for a capability with the
// casting constructor of CPELTPtr; a null result means the object does not have it.

#include "analysis/objects/PELTObject.h"

namespace VEXA::QUOR {
class CFilterBase;
class CBaseFilterParameter;
class CFinderBase;
} // namespace VEXA::QUOR

namespace VEXA::PELT {

class ISpectrum;
class ICalibration;
class IPeakFinderParameter;
class IVarTab;

// The kinds of spectra; the data-access layer's collection types 1 to 4 map one to one.
enum _ESpectrumType : int32_t {
    eSpectrum = 0,
    eMSSpectrum = 1,
    eZoltSegmentSpectrum = 2,
    eZoltSpectrum = 3,
    eVrekSpectrum = 4,
};

// Applied with the object to work on; answers the result (the input itself when changed
// in place). A filter given an object without the capability it needs throws the
// missing-object error.
class IFilter : public IObject {
public:
    virtual CPELTPtr<IObject> Filter(const CPELTPtr<IObject>& input) = 0;
};

class IFilterable : public IObject {
public:
    virtual void ApplyFilter(const VEXA::QUOR::CFilterBase& filter,
                             const VEXA::QUOR::CBaseFilterParameter& parameters) = 0;
};

class ICalibratable : public IObject {
public:
    virtual void Calibrate(CPELTPtr<ICalibration> calibration) = 0;
};

class IPSDFileCalibratable : public IObject {
public:
    virtual void CalibrateWithPSDFile(CPELTPtr<ICalibration> calibration) = 0;
};

class IApplyPeakFinder : public IObject {
public:
    virtual void ApplyPeakFinder(VEXA::QUOR::CFinderBase& finder,
                                 CPELTPtr<IPeakFinderParameter> parameters) = 0;
};

class ISpectrumFactory : public IObject {
public:
    virtual CPELTPtr<ISpectrum> CreateSpectrum(_ESpectrumType type) = 0;
};

class IVarTabFactory : public IObject {
public:
    virtual CPELTPtr<IVarTab> CreateVarTab(_ESpectrumType type) = 0;
};

class ICalibrationObject : public IObject {
public:
    virtual const CPELTPtr<ICalibration>& GetCalibration() const = 0;
    virtual void SetCalibration(CPELTPtr<ICalibration> calibration) = 0;
};

} // namespace VEXA::PELT
