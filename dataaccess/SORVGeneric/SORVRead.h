#pragma once
// The read interfaces of the data-access layer. A caller reaches everything below an
// analysis through them and never sees how the container stores it. Every operation
// returns a CRetCode and delivers its results through its reference arguments. Objects
// obtained below an analysis refer to what the analysis owns: keep the analysis's own
// pointer while using them.

#include <set>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "dataaccess/SORVGeneric/AttribMap.h"
#include "dataaccess/SORVGeneric/Parameter.h"
#include "dataaccess/SORVGeneric/RetCode.h"
#include "dataaccess/SORVGeneric/SORVTypes.h"
#include "foundation/KivGeneric/DateTime.h"

namespace VEXA::QUOR {
class CCalibrator;
} // namespace VEXA::QUOR

namespace VEXA::SORV::READ {

using KIV::GENERIC::CDateTime;
using KIV::GENERIC::CDateTimeTZI;

class ISpecCollection;
class ISpectrum;
class ISpecData;
class ICalibration;
class IVarTab;
class IProcessed;
class IPeakList;

// No operation of these two is used; no backend implements them.
class ISample {
public:
    virtual ~ISample() = default;
};

class ISingleInstr {
public:
    virtual ~ISingleInstr() = default;
};

class IAnalysis {
public:
    virtual CRetCode GetNumberOfCollections(int& count) const = 0;
    virtual CRetCode GetSpecCollection(boost::shared_ptr<const ISpecCollection>& out,
                                       eINSTRUMENT_FAMILY family) const = 0;
    // By position, from 0.
    virtual CRetCode GetSpecCollection(boost::shared_ptr<const ISpecCollection>& out,
                                       int index) const = 0;
    // The analysis's parameter definitions (names, types, attributes, defaults).
    virtual CRetCode GetVarTabDescription(boost::shared_ptr<const IVarTab>& out) const = 0;
    virtual CRetCode GetSample(boost::shared_ptr<const ISample>& out) const = 0;
    virtual CRetCode GetInstr(boost::shared_ptr<const ISingleInstr>& out) const = 0;
    virtual CRetCode GetName(std::string& name) const = 0;
    virtual CRetCode GetSystemName(std::string& name) const = 0;
    virtual CRetCode GetSystemID(int& id) const = 0;
    virtual CRetCode GetDateTime(CDateTimeTZI& time) const = 0;
    virtual CRetCode GetOperatorName(std::string& name) const = 0;
    virtual ~IAnalysis() = default;
};

class ISpecCollection {
public:
    virtual CRetCode GetSpectrum(boost::shared_ptr<const ISpectrum>& out, int index) const = 0;
    virtual CRetCode GetNumberOfSpec(int& count) const = 0;
    virtual CRetCode GetCollectionType(eSPECTRUM_COLLECTION& type) const = 0;
    virtual ~ISpecCollection() = default;
};

class ISpectrum {
public:
    virtual CRetCode GetID(int& id) const = 0;
    virtual CRetCode GetName(std::string& name) const = 0;
    virtual CRetCode GetUTCDateTime(CDateTimeTZI& time) const = 0;
    virtual CRetCode GetLocalDateTime(CDateTime& time) const = 0;
    // Parent (precursor) masses of a fragment spectrum.
    virtual CRetCode GetMSMSParents(std::vector<double>& masses) const = 0;
    virtual CRetCode GetRetentionTime(double& time) const = 0;
    virtual CRetCode GetSpecData(boost::shared_ptr<const ISpecData>& out,
                                 eSPECTRUM_TYPE kind) const = 0;
    virtual CRetCode GetSpecData(boost::shared_ptr<const ISpecData>& out) const = 0;
    // A fragment segment's calibrator is built with the named fragment-calibration file;
    // an empty name means none.
    virtual CRetCode GetCalibration(boost::shared_ptr<const ICalibration>& out,
                                    const std::string& calibrationFile) const = 0;
    virtual CRetCode GetCalibration(boost::shared_ptr<const ICalibration>& out) const = 0;
    virtual CRetCode GetVarTab(boost::shared_ptr<const IVarTab>& out) const = 0;
    virtual CRetCode GetProcessed(boost::shared_ptr<const IProcessed>& out) const = 0;
    virtual ~ISpectrum() = default;
};

class ISpecData {
public:
    virtual CRetCode GetXValues(std::vector<double>& x, eXVAL_MODE mode) const = 0;
    virtual CRetCode GetYValues(std::vector<double>& y) const = 0;
    // Intensities of the points between two x positions.
    virtual CRetCode GetYInterval(std::vector<double>& y, double from, double to,
                                  eXVAL_MODE mode) const = 0;
    virtual CRetCode GetXMinMax(double& min, double& max, eXVAL_MODE mode) const = 0;
    virtual CRetCode GetYMinMax(double& min, double& max) const = 0;
    virtual ~ISpecData() = default;
};

class ICalibration {
public:
    virtual CRetCode GetCalibrator(boost::shared_ptr<QUOR::CCalibrator>& out) const = 0;
    virtual ~ICalibration() = default;
};

class IVarTab {
public:
    virtual CRetCode GetNumberOfParameters(int& count) const = 0;
    virtual CRetCode GetParameter(CParameter& out, int index) const = 0;
    virtual CRetCode GetParameter(CParameter& out, const std::string& name) const = 0;
    // The text of one value of an enumeration parameter.
    virtual CRetCode GetEnum(std::string& text, int value, const std::string& name) const = 0;
    virtual ~IVarTab() = default;
};

class IProcessed {
public:
    virtual CRetCode GetSpectrum(boost::shared_ptr<const ISpectrum>& out, int index) const = 0;
    virtual CRetCode GetNumberOfSpec(int& count) const = 0;
    virtual CRetCode GetPeakList(boost::shared_ptr<const IPeakList>& out, int index) const = 0;
    virtual CRetCode GetNumberOfPeakList(int& count) const = 0;
    virtual ~IProcessed() = default;
};

class IPeakList {
public:
    virtual CRetCode GetID(int& id) const = 0;
    virtual CRetCode GetNumberOfPeaks(int& count) const = 0;
    virtual CRetCode GetDateTime(CDateTime& time) const = 0;
    virtual CRetCode GetCreator(std::string& creator) const = 0;
    virtual CRetCode GetNumberOfSummedSpectra(int& count) const = 0;
    virtual CRetCode GetPeakAttributes(std::set<std::string>& names) const = 0;
    // Every peak as a map from attribute name to value.
    virtual CRetCode GetAllPeaks(std::vector<CAttribMap<double>>& peaks) const = 0;
    virtual ~IPeakList() = default;
};

} // namespace VEXA::SORV::READ
