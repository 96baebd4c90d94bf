#pragma once
// One spectrum of an acquisition folder: the raw spectrum of an experiment folder
// ("fid") or a processed one of its "pdata\<n>" folder ("1r"). Callers never hold it:
// the read and write proxies (YombaProxies.h) each implement one data-access interface
// and forward to the member of the same name here; the proxies share the object's
// proxy count, and the last one deletes the object, whose destructor flushes what is
// still to be written.
//
// Reading: intensities, mass axis, parameter table, acquisition date, the calibrator
// (the stored "QUORCal" text, else the individual parameters) and the processed spectra
// and peak lists of the "pdata" folders. Writing goes through the spectrum's raw-data
// writer (CKorvaneIoTOF): the folders are made when the parameter table or the data
// are first asked for, the intensity files are written when the values are set, and
// the type and parameter files at Flush (or when the last proxy goes). The parameters
// read from the folder are the start of the written ones, so a rewrite keeps every
// parameter that is not set anew.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "dataaccess/SORVGeneric/Any.h"
#include "dataaccess/SORVGeneric/Parameter.h"
#include "dataaccess/SORVGeneric/RetCode.h"
#include "dataaccess/SORVGeneric/SORVRead.h"
#include "dataaccess/SORVGeneric/SORVTypes.h"
#include "dataaccess/SORVGeneric/SORVWrite.h"
#include "dataaccess/SORVHelper/StdFileHelper.h"
#include "dataaccess/SORVYomba/YombaPrivate.h"

namespace VEXA::SORV::YOMBA {

class CYombaFactory;
class CKorvaneIoTOF;

class CYombaSpectrum {
public:
    using ParameterMap = std::map<std::string, std::string>;

    // Writes what is still pending (Flush); a flush that throws is logged as a warning
    // and the destruction goes on.
    ~CYombaSpectrum();
    CYombaSpectrum(const CYombaSpectrum&) = delete;
    CYombaSpectrum& operator=(const CYombaSpectrum&) = delete;

    // The count of the proxies alive over this object, shared with each of them.
    const boost::shared_ptr<int32_t>& GetProxyCount() const { return m_pProxyCount; }

    // ---- READ::ISpectrum ----
    CRetCode GetID(int& id) const;
    // root\sample\experiment\fid, or ...\pdata\<processing>\1r for a processed spectrum.
    CRetCode GetName(std::string& name) const;
    CRetCode GetUTCDateTime(READ::CDateTimeTZI& time) const;
    CRetCode GetLocalDateTime(READ::CDateTime& time) const;
    CRetCode GetMSMSParents(std::vector<double>& masses) const;
    CRetCode GetRetentionTime(double& time) const;
    CRetCode GetSpecData(boost::shared_ptr<const READ::ISpecData>& out, eSPECTRUM_TYPE kind) const;
    CRetCode GetSpecData(boost::shared_ptr<const READ::ISpecData>& out) const;
    CRetCode GetCalibration(boost::shared_ptr<const READ::ICalibration>& out,
                            const std::string& calibrationFile) const;
    CRetCode GetVarTab(boost::shared_ptr<const READ::IVarTab>& out) const;
    CRetCode GetProcessed(boost::shared_ptr<const READ::IProcessed>& out) const;

    // ---- READ::ISpecData ----
    CRetCode GetXValues(std::vector<double>& x, eXVAL_MODE mode) const;
    CRetCode GetYValues(std::vector<double>& y) const;
    CRetCode GetYInterval(std::vector<double>& y, double from, double to, eXVAL_MODE mode) const;
    CRetCode GetXMinMax(double& min, double& max, eXVAL_MODE mode) const;
    CRetCode GetYMinMax(double& min, double& max) const;

    // ---- READ::IVarTab ----
    CRetCode GetNumberOfParameters(int& count) const;
    CRetCode GetParameter(CParameter& out, int index) const;
    CRetCode GetParameter(CParameter& out, const std::string& name) const;
    CRetCode GetEnum(std::string& text, int value, const std::string& name) const;

    // ---- READ::ICalibration ----
    CRetCode GetCalibrator(boost::shared_ptr<QUOR::CCalibrator>& out) const;

    // ---- READ::IProcessed ----
    CRetCode GetSpectrum(boost::shared_ptr<const READ::ISpectrum>& out, int index) const;
    CRetCode GetNumberOfSpec(int& count) const;
    CRetCode GetPeakList(boost::shared_ptr<const READ::IPeakList>& out, int index) const;
    CRetCode GetNumberOfPeakList(int& count) const;

    // ---- WRITE::ISpectrum ----
    CRetCode SetMSMSLevel(const int& level);
    CRetCode SetRetentionTime(const double& time);
    CRetCode AddSpecData(boost::shared_ptr<WRITE::ISpecData>& out, eSPECTRUM_TYPE kind);
    CRetCode AddSpecData(boost::shared_ptr<WRITE::ISpecData>& out);
    CRetCode AddVarTab(boost::shared_ptr<WRITE::IVarTab>& out);
    CRetCode SetCalibrator(const boost::shared_ptr<QUOR::CCalibrator>& calibrator);
    CRetCode AddProcessed(boost::shared_ptr<WRITE::IProcessed>& out);
    CRetCode SetSourceFolder(const std::string& experimentFolder);
    // Writes the spectrum once something was handed to the writer; a second flush, or
    // one with nothing prepared, does nothing.
    CRetCode Flush();

    // The values handed to the writer's folder-creation mode and to its Finish.
    static constexpr bool sUNC = true;
    static constexpr bool sWriteAllParameters = true;

    // ---- WRITE::ISpecData ----
    CRetCode SetYValues(const std::vector<double>& y);

    // ---- WRITE::IVarTab ----
    CRetCode SetParameter(const CAny& value, const std::string& name);
    CRetCode SetParameter(const CParameter& parameter, const std::string& name);
    CRetCode Clear();

    // ---- WRITE::IProcessed ----
    CRetCode AddSpectrum(boost::shared_ptr<WRITE::ISpectrum>& out, int index);
    CRetCode AddPeakList(boost::shared_ptr<WRITE::IPeakList>& out, int index);

    // The parameters of the folder's files: for a raw spectrum (3) the processing file
    // then the acquisition file (the acquisition value wins), for a processed one (4)
    // the other way round except that "ML1", "ML2" and "ML3" keep their acquisition
    // values; nothing for other types. A file that cannot be read is reported as
    // warning 18 "could not read parameter".
    static void GetParameterMap(ParameterMap& map, const std::string& sampleFolder,
                                const std::string& experiment, const std::string& processing,
                                eSPECTRUM_TYPE spectrumType);

protected:
    friend class CYombaFactory;
    // folder is root\sample; the experiment folder is folder\experiment. Nothing is
    // created: a spectrum that is only read leaves the disk as it was.
    CYombaSpectrum(const std::string& folder, const std::string& experiment,
                   const std::string& processing, eSPECTRUM_COLLECTION kind,
                   eSPECTRUM_TYPE spectrumType, int id, DefinitionPtr definitions,
                   const IPrivatSpecYM* spectrumFactory, const IPrivatProxiesYM* proxyFactory,
                   const IPrivatPeakListYM* peakListFactory,
                   const IPrivatCalibration* calibrationFactory);

    // Writing is prepared at most once each: the folders and the parameter map handed
    // to the writer (the parameter table), the data files opened (the data). Both
    // raise CFileWriteException 105 when the writer fails, and refuse collection kinds
    // the format cannot write (259) before anything is created.
    void InitIODeviceParameter();
    [[noreturn]] void ThrowLocationFailure(int32_t line);
    void InitIODeviceSpecData();
    // Writes the calibrator to write as parameters; its strategy id, 5 for none.
    int SetCalibConstantsHelper();
    // Whether the calibrator to write gives the calibrator text the spectrum was read with.
    bool IsCalibratorAsRead() const;

    // True for a PSD collection, or when the experiment folder's type file says "PSD".
    bool IsLinearized() const;
    // "TD" (raw) or "SI" (processed) as an int; missing or not an int raises
    // CSORVNotFoundException 17 with the key.
    int GetNumberOfSpecDataPoints() const;
    // The last usable point index of an ICR spectrum, from its calibration constants.
    int GetICRLength() const;
    // The calibrator kept as text in "QUORCal", or null when there is none. A text that
    // does not read raises CCalibrationException 18 rather than passing for a calibrator.
    boost::shared_ptr<QUOR::CCalibrator> GetCalibratorFromString() const;
    // Constants from the individual parameters; answers the strategy id, 5 for none.
    int GetCalibConstantsHelper(boost::shared_ptr<QUOR::CCalibrationConstants>& out) const;
    bool GetZOLTParameters(double& referenceVoltage, double& segmentVoltage, double& parentMass,
                           int& points) const;
    bool GetVrekParameters(double& parentMass, double& timeCorrection,
                           std::vector<double>& coefficients, double& calibrationParent,
                           double& lowerBound, double& upperBound, int& points) const;
    // The calibrator, checked to serve the collection kind; raises on failure.
    boost::shared_ptr<QUOR::CCalibrator> BuildCalibrator() const;
    // A parameter by name, filled from the definition or as the plain text.
    static bool FillParameter(CParameter& out, const std::string& name,
                              const DefinitionMap& definitions, const ParameterMap& map);
    static bool FillParameter(CParameter& out, const std::string& name, const ParameterMap& map);

private:
    std::string ExperimentFolder() const;
    CKorvaneIoTOF& Writer();
    void HandParametersToWriter();
    // A processed spectrum's acquisition records that its save did not change are
    // written as the acquisition file holds them, not with the processing file's value.
    void KeepAcquisitionValues();
    void CheckWritableKind() const;
    // A processed spectrum saved into another folder starts from its source's processed
    // part (the acquisition file under the processing file, as a read gives them), as a
    // save in place starts from the folder's own: what the save changes is then told
    // from what it did not, and the written acquisition files keep the source's values
    // of the records it did not change.
    void StartFromSource(const std::string& experimentFolder);

    bool m_bParametersHanded = false;
    bool m_bDataPrepared = false;
    std::string m_sRoot;
    std::string m_sSample;
    std::string m_sExperiment;
    std::string m_sProcessing;
    eSPECTRUM_COLLECTION m_eCollection;
    mutable int32_t m_nCalibratorID = 5;
    boost::shared_ptr<QUOR::CCalibrator> m_pCalibratorToWrite;
    int32_t m_nPoints = -1;
    eSPECTRUM_TYPE m_eSpectrumType;
    int32_t m_nID;
    bool m_bFlushed = false;
    DefinitionPtr m_pDefinitions;
    ParameterMap m_Parameters;
    const IPrivatSpecYM* m_pSpectrumFactory;
    const IPrivatProxiesYM* m_pProxyFactory;
    const IPrivatPeakListYM* m_pPeakListFactory;
    const IPrivatCalibration* m_pCalibrationFactory;
    // Made on the first write preparation: a spectrum that is only read needs none.
    std::unique_ptr<CKorvaneIoTOF> m_pWriter;
    boost::shared_ptr<int32_t> m_pProxyCount;
    mutable NumericPathSet m_ProcessingFolders;
    mutable NumericPathSet m_PeakListFolders;
    mutable std::string m_sFragmentCalibrationFile;
    // The experiment folder the written spectrum was read from (SetSourceFolder).
    std::string m_sSourceFolder;
};

} // namespace VEXA::SORV::YOMBA
