#pragma once
// The write interfaces of the data-access layer. A writer creates an analysis through
// CFactory::CreateAnalysis, adds spectra, fills them and ends each with Flush.

#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "dataaccess/SORVGeneric/Any.h"
#include "dataaccess/SORVGeneric/AttribMap.h"
#include "dataaccess/SORVGeneric/Parameter.h"
#include "dataaccess/SORVGeneric/RetCode.h"
#include "dataaccess/SORVGeneric/SORVTypes.h"
#include "foundation/KivGeneric/DateTime.h"

namespace VEXA::QUOR {
class CCalibrator;
} // namespace VEXA::QUOR

namespace VEXA::SORV::WRITE {

using KIV::GENERIC::CDateTime;
using KIV::GENERIC::CDateTimeTZI;

class ISpectrum;
class ISpecData;
class IVarTab;
class IProcessed;
class IPeakList;

class IAnalysis {
public:
    virtual CRetCode SetName(const std::string& name) = 0;
    virtual CRetCode SetDateTime(const CDateTimeTZI& time) = 0;
    // A new spectrum of a collection kind; id identifies it (the acquisition-folder
    // backend requires a text, the spectrum's name).
    virtual CRetCode AddSpectrum(boost::shared_ptr<ISpectrum>& out, eSPECTRUM_COLLECTION kind,
                                 const CAny& id) = 0;
    virtual ~IAnalysis() = default;
};

class ISpectrum {
public:
    virtual CRetCode SetMSMSLevel(const int& level) = 0;
    virtual CRetCode SetRetentionTime(const double& time) = 0;
    virtual CRetCode AddSpecData(boost::shared_ptr<ISpecData>& out, eSPECTRUM_TYPE kind) = 0;
    virtual CRetCode AddSpecData(boost::shared_ptr<ISpecData>& out) = 0;
    virtual CRetCode AddVarTab(boost::shared_ptr<IVarTab>& out) = 0;
    virtual CRetCode SetCalibrator(const boost::shared_ptr<QUOR::CCalibrator>& calibrator) = 0;
    virtual CRetCode AddProcessed(boost::shared_ptr<IProcessed>& out) = 0;
    // The folder the spectrum was read from (its experiment folder), given before its
    // processed spectra are added: a spectrum saved into another folder keeps what its
    // source holds and the save did not change, as a save in place keeps its own.
    virtual CRetCode SetSourceFolder(const std::string& experimentFolder) = 0;
    // Writes everything collected so far to the container.
    virtual CRetCode Flush() = 0;
    virtual ~ISpectrum() = default;
};

class ISpecData {
public:
    virtual CRetCode SetYValues(const std::vector<double>& y) = 0;
    virtual ~ISpecData() = default;
};

class IVarTab {
public:
    virtual CRetCode SetParameter(const CAny& value, const std::string& name) = 0;
    virtual CRetCode SetParameter(const CParameter& parameter, const std::string& name) = 0;
    // Forgets all parameters set so far.
    virtual CRetCode Clear() = 0;
    virtual ~IVarTab() = default;
};

class IProcessed {
public:
    virtual CRetCode AddSpectrum(boost::shared_ptr<ISpectrum>& out, int index) = 0;
    virtual CRetCode AddPeakList(boost::shared_ptr<IPeakList>& out, int index) = 0;
    virtual ~IProcessed() = default;
};

class IPeakList {
public:
    virtual CRetCode SetDateTime(const CDateTime& time) = 0;
    virtual CRetCode SetCreator(const std::string& creator) = 0;
    virtual CRetCode SetNumberOfSummedSpectra(int count) = 0;
    virtual CRetCode AddPeak(const CAttribMap<double>& peak) = 0;
    virtual CRetCode SetAllPeaks(const std::vector<CAttribMap<double>>& peaks) = 0;
    virtual CRetCode Flush() = 0;
    virtual ~IPeakList() = default;
};

} // namespace VEXA::SORV::WRITE
