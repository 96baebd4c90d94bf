#pragma once
// The one factory of the acquisition-folder backend. The data-access factory asks it
// for analyses; the backend's objects ask it, through the small interfaces of
// YombaPrivate.h, for their children, proxies and calibration objects. It keeps no
// state and no reference to what it creates.

#include <string>

#include <boost/shared_ptr.hpp>

#include "dataaccess/SORVYomba/YombaPrivate.h"

namespace VEXA::SORV::YOMBA {

class CYombaAnalysis;

class CYombaFactory : public IPrivatSpecCollYM,
                      public IPrivatSpecYM,
                      public IPrivatCalibration,
                      public IPrivatProxiesYM,
                      public IPrivatPeakListYM {
public:
    // The factory of the process, created on the first call.
    static CYombaFactory& GetHandle();

    // A new analysis over the analysis path, with the parameter descriptions of the XML
    // definition file (may be empty).
    boost::shared_ptr<CYombaAnalysis> CreateAnalysis(const std::string& path,
                                                     const std::string& definitionFile) const;

    CYombaFactory(const CYombaFactory&) = delete;
    CYombaFactory& operator=(const CYombaFactory&) = delete;
    ~CYombaFactory() override = default;

private:
    CYombaFactory() = default;

    // A proxy over the spectrum; a spectrum that no proxy took yet is deleted when the
    // build fails.
    template <class TProxy, class TInterface, class TSpectrum>
    static boost::shared_ptr<TInterface> NewProxy(TSpectrum* spectrum);

    boost::shared_ptr<const READ::ISpecCollection>
    GetYMSpecCollection(const NumericPathSet& folders, eSPECTRUM_COLLECTION kind,
                        DefinitionPtr definitions) const override;

    CYombaSpectrum* GetYMSpectrum(const std::string& folder, const std::string& experiment,
                                  const std::string& processing, eSPECTRUM_COLLECTION kind,
                                  eSPECTRUM_TYPE spectrumType, int id,
                                  DefinitionPtr definitions) const override;

    boost::shared_ptr<CYombaPeakList> GetYMPeakList(const std::string& folder,
                                                    const std::string& fileName, int id,
                                                    int mode) const override;

    boost::shared_ptr<QUOR::CCalibrator>
    GetCalibrator(boost::shared_ptr<QUOR::CCalibrationConstants> constants,
                  int strategy) const override;
    boost::shared_ptr<QUOR::CCalibrationConstants> GetTOFCalibConstants(double& delay,
                                                                        double& timeBase,
                                                                        double& c0, double& c1,
                                                                        double& c2) const override;
    boost::shared_ptr<QUOR::CCalibrationConstants>
    GetZoltPasteCalibConstants(double& offset, double& slope) const override;
    boost::shared_ptr<QUOR::CCalibrationConstants>
    GetICRCalibConstants(int& points, int& calibMethod, int& mode, bool& otherRoot,
                         double& rawStart, double& rawSpan, double& c0, double& c1,
                         double& c2) const override;

    boost::shared_ptr<const READ::ISpectrum>
    GetYMReadSpectrumProxy(const CYombaSpectrum* spectrum) const override;
    boost::shared_ptr<const READ::ISpecData>
    GetYMReadSpecDataProxy(const CYombaSpectrum* spectrum) const override;
    boost::shared_ptr<const READ::IVarTab>
    GetYMReadVarTabProxy(const CYombaSpectrum* spectrum) const override;
    boost::shared_ptr<const READ::ICalibration>
    GetYMReadCalibProxy(const CYombaSpectrum* spectrum) const override;
    boost::shared_ptr<const READ::IProcessed>
    GetYMReadProcProxy(const CYombaSpectrum* spectrum) const override;
    boost::shared_ptr<WRITE::ISpectrum>
    GetYMWriteSpectrumProxy(CYombaSpectrum* spectrum) const override;
    boost::shared_ptr<WRITE::ISpecData>
    GetYMWriteSpecDataProxy(CYombaSpectrum* spectrum) const override;
    boost::shared_ptr<WRITE::IVarTab>
    GetYMWriteVarTabProxy(CYombaSpectrum* spectrum) const override;
    boost::shared_ptr<WRITE::IProcessed>
    GetYMWriteProcProxy(CYombaSpectrum* spectrum) const override;
};

// Registers the acquisition-folder backend with the data-access factory for container
// kind 1. Programs and tests call it once before opening analyses; calling it again
// changes nothing.
void RegisterBackend();

} // namespace VEXA::SORV::YOMBA
