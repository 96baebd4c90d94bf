#pragma once
// The small interfaces through which the acquisition-folder backend's objects ask the
// backend factory for their children, their proxies and their calibration objects.
// Handing the objects these interfaces instead of the factory keeps them independent
// of each other's classes. Only the objects that received a pointer call them.

#include <map>
#include <string>

#include <boost/shared_ptr.hpp>

#include "dataaccess/SORVGeneric/Parameter.h"
#include "dataaccess/SORVGeneric/SORVRead.h"
#include "dataaccess/SORVGeneric/SORVTypes.h"
#include "dataaccess/SORVGeneric/SORVWrite.h"
#include "dataaccess/SORVHelper/StdFileHelper.h"

namespace VEXA::QUOR {
class CCalibrationConstants;
class CCalibrator;
} // namespace VEXA::QUOR

namespace VEXA::SORV {

// Calibration constants and calibrators for a backend's spectra.
class IPrivatCalibration {
public:
    virtual boost::shared_ptr<QUOR::CCalibrator>
    GetCalibrator(boost::shared_ptr<QUOR::CCalibrationConstants> constants, int strategy) const = 0;
    // delay, time base, c0, c1, c2 in this order.
    virtual boost::shared_ptr<QUOR::CCalibrationConstants>
    GetTOFCalibConstants(double& delay, double& timeBase, double& c0, double& c1,
                         double& c2) const = 0;
    virtual boost::shared_ptr<QUOR::CCalibrationConstants>
    GetZoltPasteCalibConstants(double& offset, double& slope) const = 0;
    // The calibration method ("Calmet") is kept as the constants' calibration mode.
    virtual boost::shared_ptr<QUOR::CCalibrationConstants>
    GetICRCalibConstants(int& points, int& calibMethod, int& mode, bool& otherRoot,
                         double& rawStart, double& rawSpan, double& c0, double& c1,
                         double& c2) const = 0;
    virtual ~IPrivatCalibration() = default;
};

namespace YOMBA {

class CYombaSpectrum;
class CYombaPeakList;

using DefinitionMap = std::map<std::string, CParameter>;
using DefinitionPtr = boost::shared_ptr<const DefinitionMap>;

class IPrivatSpecCollYM {
public:
    virtual boost::shared_ptr<const READ::ISpecCollection>
    GetYMSpecCollection(const NumericPathSet& folders, eSPECTRUM_COLLECTION kind,
                        DefinitionPtr definitions) const = 0;
    virtual ~IPrivatSpecCollYM() = default;
};

class IPrivatSpecYM {
public:
    // A new spectrum object; hand it to a proxy at once, the proxies own it.
    virtual CYombaSpectrum* GetYMSpectrum(const std::string& folder, const std::string& experiment,
                                          const std::string& processing, eSPECTRUM_COLLECTION kind,
                                          eSPECTRUM_TYPE spectrumType, int id,
                                          DefinitionPtr definitions) const = 0;
    virtual ~IPrivatSpecYM() = default;
};

// A new peak list of folder\fileName: in read mode the file is loaded (and must
// exist), in write mode it is created at once and written when flushed or released.
class IPrivatPeakListYM {
public:
    virtual boost::shared_ptr<CYombaPeakList> GetYMPeakList(const std::string& folder,
                                                            const std::string& fileName, int id,
                                                            int mode) const = 0;
    virtual ~IPrivatPeakListYM() = default;
};

// Each builds a new proxy over the spectrum object and its shared proxy count.
class IPrivatProxiesYM {
public:
    virtual boost::shared_ptr<const READ::ISpectrum>
    GetYMReadSpectrumProxy(const CYombaSpectrum* spectrum) const = 0;
    virtual boost::shared_ptr<const READ::ISpecData>
    GetYMReadSpecDataProxy(const CYombaSpectrum* spectrum) const = 0;
    virtual boost::shared_ptr<const READ::IVarTab>
    GetYMReadVarTabProxy(const CYombaSpectrum* spectrum) const = 0;
    virtual boost::shared_ptr<const READ::ICalibration>
    GetYMReadCalibProxy(const CYombaSpectrum* spectrum) const = 0;
    virtual boost::shared_ptr<const READ::IProcessed>
    GetYMReadProcProxy(const CYombaSpectrum* spectrum) const = 0;
    virtual boost::shared_ptr<WRITE::ISpectrum>
    GetYMWriteSpectrumProxy(CYombaSpectrum* spectrum) const = 0;
    virtual boost::shared_ptr<WRITE::ISpecData>
    GetYMWriteSpecDataProxy(CYombaSpectrum* spectrum) const = 0;
    virtual boost::shared_ptr<WRITE::IVarTab>
    GetYMWriteVarTabProxy(CYombaSpectrum* spectrum) const = 0;
    virtual boost::shared_ptr<WRITE::IProcessed>
    GetYMWriteProcProxy(CYombaSpectrum* spectrum) const = 0;
    virtual ~IPrivatProxiesYM() = default;
};

} // namespace YOMBA
} // namespace VEXA::SORV
