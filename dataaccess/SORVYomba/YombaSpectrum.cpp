/*
 * Sets up a spectrum from its folder path and hands out its identity, its file path and the
 * proxies that read it. The constructor splits the path, loads the parameter files into one map
 * and then looks at the type file, in that order, since each step needs the names set by the one
 * before. The proxy getters pass this object to the proxy factory, and the proxies call back into
 * it for data. Parameter trouble while loading is logged and does not stop the construction.
 */
#include "dataaccess/SORVYomba/YombaSpectrum.h"

#include <algorithm>
#include <memory>

#include <boost/make_shared.hpp>

#include "dataaccess/SORVGeneric/ErrorHandler.h"
#include "dataaccess/SORVGeneric/SORVException.h"
#include "dataaccess/SORVGeneric/SORVLog.h"
#include "dataaccess/SORVGeneric/YombaConstants.h"
#include "dataaccess/SORVHelper/StringHelper.h"
#include "dataaccess/SORVYomba/KorvaneIoTOF.h"
#include "dataaccess/SORVYomba/YombaUtil.h"
#include "platform/fs/FileSystem.h"

namespace VEXA::SORV::YOMBA {

namespace {

const char* const kSource = "SORV/SORVYomba/YombaSpectrumImpl";
// A reference and not a copy: copying at start-up could happen before the string in the other
// source file is constructed.
const std::string& kSep = CFileHelper::s_sBackslash;

// Takes its argument by value so that the shared name constants passed in stay as they are.
std::string Lower(std::string text) {
    CStringHelper::lower(text);
    return text;
}

} // namespace

CYombaSpectrum::CYombaSpectrum(const std::string& folder, const std::string& experiment,
                               const std::string& processing, eSPECTRUM_COLLECTION kind,
                               eSPECTRUM_TYPE spectrumType, int id, DefinitionPtr definitions,
                               const IPrivatSpecYM* spectrumFactory,
                               const IPrivatProxiesYM* proxyFactory,
                               const IPrivatPeakListYM* peakListFactory,
                               const IPrivatCalibration* calibrationFactory)
    : m_sExperiment(experiment), m_sProcessing(processing), m_eCollection(kind),
      m_eSpectrumType(spectrumType), m_nID(id), m_pDefinitions(std::move(definitions)),
      m_pSpectrumFactory(spectrumFactory), m_pProxyFactory(proxyFactory),
      m_pPeakListFactory(peakListFactory), m_pCalibrationFactory(calibrationFactory),
      m_pProxyCount(boost::make_shared<int32_t>(0)) {
    // A native path ("/home/a/run1") names the same folder; its separators become the
    // system's so that the sample folder splits off as it does from "C:\data\run1".
    std::string path = folder;
    std::replace(path.begin(), path.end(), '/', '\\');
    CStringHelper::extract_name(path, m_sSample, m_sRoot);
    // Folders are made when writing is prepared; reading never creates any.
    GetParameterMap(m_Parameters, m_sRoot + kSep + m_sSample, m_sExperiment, m_sProcessing,
                    m_eSpectrumType);
    // Runs last because IsLinearized builds its path from root, sample and experiment. The id 4
    // makes GetCalibConstantsHelper choose linear constants before it looks at the collection
    // kind, so a TOF collection whose type file says PSD gets them too.
    if (IsLinearized())
        m_nCalibratorID = 4;
}

CYombaSpectrum::~CYombaSpectrum() {
    // An exception that leaves a destructor ends the program, so whatever Flush throws stops here.
    try {
        Flush();
    } catch (...) {
        CSORVLog::Record("flushing of CKorvaneIoTOF failed", eLOG_WARNING);
    }
}

std::string CYombaSpectrum::ExperimentFolder() const {
    return m_sRoot + kSep + m_sSample + kSep + m_sExperiment;
}

void CYombaSpectrum::GetParameterMap(ParameterMap& map, const std::string& sampleFolder,
                                     const std::string& experiment, const std::string& processing,
                                     eSPECTRUM_TYPE spectrumType) {
    const std::string experimentFolder = sampleFolder + kSep + experiment;
    const std::string acquisition = experimentFolder + kSep + YombaConstants::s_sACQU;
    const std::string processed = experimentFolder + kSep + YombaConstants::s_sPDATA + kSep +
                                  processing + kSep + YombaConstants::s_sPROC;
    bool read = true;
    if (spectrumType == eST_RAW) {
        // The file read last wins for a key found in both, so the order of the two reads is the
        // precedence rule. The second call stands before "&& read" so that it runs even when the
        // first file failed.
        read = CYombaUtil::ReadParameter(map, processed);
        read = CYombaUtil::ReadParameter(map, acquisition) && read;
    } else if (spectrumType == eST_PROCESSED) {
        read = CYombaUtil::ReadParameter(map, acquisition);
        // The processed spectrum keeps the acquisition's mass calibration values.
        ParameterMap kept;
        // Suppose ML1 is 2.5 in the acquisition file and 2.6 in the processing file: 2.5 is set
        // aside here, the next read puts 2.6 into the map, and the last loop restores 2.5. A key
        // the acquisition file lacks is not kept, so the processing file's value stands.
        for (const std::string* key : {&YombaConstants::s_sCalibML1, &YombaConstants::s_sCalibML2,
                                       &YombaConstants::s_sCalibML3}) {
            auto found = map.find(*key);
            if (found != map.end())
                kept.insert(*found);
        }
        read = CYombaUtil::ReadParameter(map, processed) && read;
        for (const auto& [name, value] : kept)
            map[name] = value;
    } else {
        return;
    }
    if (!read)
        CSORVLog::Record(CSORVNotFoundException(eFAULT_NOT_CONVERTIBLE, kSource, __LINE__,
                                                "could not read parameter"),
                         eLOG_WARNING);
}

bool CYombaSpectrum::IsLinearized() const {
    if (m_eCollection == eSC_PSD)
        return true;
    std::unique_ptr<std::istream> in =
        platform::fs::OpenInput(ExperimentFolder() + kSep + YombaConstants::s_sTYPE, false);
    // A folder without a readable type file counts as not linearized, which is no fault.
    if (!in || !*in)
        return false;
    std::string word;
    CYombaUtil::ReadLine(word, in->rdbuf());
    // Upper case lets "psd" match as well; the whole line has to be equal, so further text on it
    // makes the answer false.
    CStringHelper::upper(word);
    return word == YombaConstants::s_sPSD;
}

CRetCode CYombaSpectrum::GetID(int& id) const {
    CSORVErrorHandler::ClearReturnCode();
    id = m_nID;
    return CSORVErrorHandler::GetReturnCode();
}

CRetCode CYombaSpectrum::GetName(std::string& name) const {
    CSORVErrorHandler::ClearReturnCode();
    // The path is put together from the stored names without a look at the disk. For a type that
    // is neither raw nor processed, name keeps what the caller passed in.
    if (m_eSpectrumType == eST_RAW)
        name = ExperimentFolder() + kSep + Lower(YombaConstants::s_sFID);
    else if (m_eSpectrumType == eST_PROCESSED)
        name = ExperimentFolder() + kSep + Lower(YombaConstants::s_sPDATA) + kSep + m_sProcessing +
               kSep + Lower(YombaConstants::s_s1R);
    return CSORVErrorHandler::GetReturnCode();
}

CRetCode CYombaSpectrum::GetSpecData(boost::shared_ptr<const READ::ISpecData>& out,
                                     eSPECTRUM_TYPE kind) const {
    if (kind != eST_ONE_DIMENSIONAL) {
        CSORVErrorHandler::ClearReturnCode();
        // Dropped so that the caller is not left with a proxy from an earlier call.
        out.reset();
        CSORVLog::Record(CSORVNotImplException(eFAULT_NOT_IMPLEMENTED, kSource, __LINE__,
                                               "CYombaSpectrum::GetSpecData"),
                         eLOG_ERROR);
        return CSORVErrorHandler::GetReturnCode();
    }
    return GetSpecData(out);
}

CRetCode CYombaSpectrum::GetSpecData(boost::shared_ptr<const READ::ISpecData>& out) const {
    CSORVErrorHandler::ClearReturnCode();
    out = m_pProxyFactory->GetYMReadSpecDataProxy(this);
    return CSORVErrorHandler::GetReturnCode();
}

CRetCode CYombaSpectrum::GetCalibration(boost::shared_ptr<const READ::ICalibration>& out,
                                        const std::string& calibrationFile) const {
    CSORVErrorHandler::ClearReturnCode();
    // Kept for later: the next build of fragment constants for a segment spectrum takes this file
    // name and clears it. An empty name makes that build go by the spectrum's own parameters.
    m_sFragmentCalibrationFile = calibrationFile;
    out = m_pProxyFactory->GetYMReadCalibProxy(this);
    return CSORVErrorHandler::GetReturnCode();
}

CRetCode CYombaSpectrum::GetVarTab(boost::shared_ptr<const READ::IVarTab>& out) const {
    CSORVErrorHandler::ClearReturnCode();
    out = m_pProxyFactory->GetYMReadVarTabProxy(this);
    return CSORVErrorHandler::GetReturnCode();
}

} // namespace VEXA::SORV::YOMBA
