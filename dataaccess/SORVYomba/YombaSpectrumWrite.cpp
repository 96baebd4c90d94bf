// The write half of the acquisition-folder spectrum: parameters, intensities, the
// calibrator, processed spectra and peak lists reach the disk through the spectrum's
// raw-data writer.
#include "dataaccess/SORVYomba/YombaSpectrum.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <sstream>

#include "dataaccess/SORVGeneric/BuildLabel.h"
#include "dataaccess/SORVGeneric/ErrorHandler.h"
#include "dataaccess/SORVGeneric/SORVException.h"
#include "dataaccess/SORVGeneric/SORVLog.h"
#include "dataaccess/SORVGeneric/YombaConstants.h"
#include "dataaccess/SORVHelper/StringHelper.h"
#include "dataaccess/SORVYomba/KorvaneIoTOF.h"
#include "dataaccess/SORVYomba/YombaCompatibilityCollection.h"
#include "dataaccess/SORVYomba/YombaPeakList.h"
#include "dataaccess/SORVYomba/YombaUtil.h"
#include "platform/crt/Format.h"
#include "platform/fs/FileSystem.h"
#include "toolbox/calibration/Calibrator.h"

namespace VEXA::SORV::YOMBA {

namespace {

const char* const kSource = "SORV/SORVYomba/YombaSpectrumImpl";
// What a person reads when the spectrum's folder cannot be made or opened for writing.
constexpr const char* kFolderNotWritable = "the folder could not be created or written";
const std::string& kSep = CFileHelper::s_sBackslash;
using Y = YombaConstants;

CRetCode Begin() {
    CSORVErrorHandler::ClearReturnCode();
    return CRetCode();
}

CRetCode End() {
    return CSORVErrorHandler::GetReturnCode();
}

// Runs body under the layer's convention: faults of the layer and of the standard
// library are recorded at error level.
template <class Body> CRetCode Guarded(Body body) {
    Begin();
    try {
        body();
    } catch (const CSORVBaseException& fault) {
        CSORVLog::Record(fault, eLOG_ERROR);
    } catch (const std::exception& fault) {
        CSORVLog::Record(fault, eLOG_ERROR);
    }
    return End();
}

std::string Lower(std::string text) {
    CStringHelper::lower(text);
    return text;
}

// Truncation toward zero; values beyond the 32-bit range are held at its ends, NaN is 0.
int32_t ToInt32(double value) {
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

} // namespace

CKorvaneIoTOF& CYombaSpectrum::Writer() {
    if (!m_pWriter)
        m_pWriter = std::make_unique<CKorvaneIoTOF>(m_eCollection == eSC_PSD ? 1 : 0);
    return *m_pWriter;
}

void CYombaSpectrum::CheckWritableKind() const {
    // Checked before any folder or file is made: the flush would refuse these kinds
    // only after the intensity files were written, leaving a folder no reader accepts.
    if (m_eCollection < eSC_TOF || m_eCollection > eSC_VREK)
        throw CSORVNotImplException(eFAULT_WRITE_ICR, kSource, __LINE__,
                                    "writing ICR is not supported");
}

void CYombaSpectrum::HandParametersToWriter() {
    CKorvaneIoTOF& writer = Writer();
    for (const auto& [name, value] : m_Parameters) {
        if (CYombaUtil::InsertString(writer, name, value) != 0)
            CSORVLog::Record("could not set map entry to CKorvaneIoTOF", eLOG_WARNING);
    }
    // From here on a changed record is one the save changed (KeepAcquisitionValues).
    if (m_eSpectrumType == eST_PROCESSED)
        writer.ClearStoreMarks();
}

void CYombaSpectrum::KeepAcquisitionValues() {
    // A processed spectrum reads its processing file over the acquisition file, and its
    // writer writes both files from that one table: where the two files disagree (a
    // folder edited by hand, another program's files), the acquisition file would take
    // the processing value although the save did not touch it.
    if (m_eSpectrumType != eST_PROCESSED)
        return;
    CKorvaneIoTOF& writer = Writer();
    ParameterMap acquisition;
    // The source's acquisition file: in a Save As the written folder's is the raw
    // spectrum's just written, whose calibration records the object model derived anew.
    const std::string folder = m_sSourceFolder.empty() ? ExperimentFolder() : m_sSourceFolder;
    CYombaUtil::ReadParameter(acquisition, folder + kSep + Y::s_sACQU);
    std::map<std::string, std::string> kept;
    for (const auto& [name, value] : acquisition) {
        const auto read = m_Parameters.find(name);
        if (read != m_Parameters.end() && read->second != value &&
            writer.IsAcquisitionRecord(name) && !writer.IsChangedSinceMarks(name))
            kept.emplace(name, value);
    }
    writer.SetAcquisitionValues(std::move(kept));
}

void CYombaSpectrum::ThrowLocationFailure(int32_t line) {
    // The folder or file that could not be made names the failure (a read-only folder
    // shows which); the message says what went wrong, not the processing number.
    const std::string failed = Writer().GetFailedPath();
    throw CFileWriteException(eFAULT_WRITER_CREATE, kSource, line,
                              failed.empty() ? ExperimentFolder() : failed, false,
                              kFolderNotWritable);
}

void CYombaSpectrum::InitIODeviceParameter() {
    if (m_bParametersHanded || m_bDataPrepared)
        return;
    CheckWritableKind();
    if (Writer().SetSpectrumLocation(m_sRoot, m_sSample, m_sExperiment, m_sProcessing, sUNC, false,
                                     false) != 0)
        ThrowLocationFailure(__LINE__);
    HandParametersToWriter();
    m_bParametersHanded = true;
}

void CYombaSpectrum::InitIODeviceSpecData() {
    if (m_bDataPrepared)
        return;
    CheckWritableKind();
    bool openRaw = false, openProcessed = false;
    if (m_eSpectrumType == eST_RAW) {
        openRaw = openProcessed = true;
    } else if (m_eSpectrumType == eST_PROCESSED) {
        openProcessed = true;
    } else {
        throw CFileWriteException(eFAULT_WRITER_CREATE, kSource, __LINE__, ExperimentFolder(),
                                  false, "a spectrum of this kind cannot be written");
    }
    if (Writer().SetSpectrumLocation(m_sRoot, m_sSample, m_sExperiment, m_sProcessing, sUNC,
                                     openRaw, openProcessed) != 0)
        ThrowLocationFailure(__LINE__);
    if (!m_bParametersHanded)
        HandParametersToWriter();
    m_bDataPrepared = true;
}

// ---- WRITE::ISpectrum ----

CRetCode CYombaSpectrum::SetMSMSLevel(const int&) {
    Begin();
    CSORVLog::Record(CSORVNotImplException(eFAULT_NOT_IMPLEMENTED, kSource, __LINE__,
                                           "CYombaSpectrum::SetMSMSLevel"),
                     eLOG_ERROR);
    return End();
}

CRetCode CYombaSpectrum::SetRetentionTime(const double&) {
    Begin();
    CSORVLog::Record(CSORVNotImplException(eFAULT_NOT_IMPLEMENTED, kSource, __LINE__,
                                           "CYombaSpectrum::SetRetentionTime"),
                     eLOG_ERROR);
    return End();
}

CRetCode CYombaSpectrum::AddSpecData(boost::shared_ptr<WRITE::ISpecData>& out,
                                     eSPECTRUM_TYPE kind) {
    if (kind != eST_ONE_DIMENSIONAL) {
        Begin();
        CSORVLog::Record(CSORVNotImplException(eFAULT_NOT_IMPLEMENTED, kSource, __LINE__,
                                               "CYombaSpectrum::AddSpecData"),
                         eLOG_ERROR);
        return End();
    }
    return AddSpecData(out);
}

CRetCode CYombaSpectrum::AddSpecData(boost::shared_ptr<WRITE::ISpecData>& out) {
    return Guarded([&] {
        InitIODeviceSpecData();
        out = m_pProxyFactory->GetYMWriteSpecDataProxy(this);
    });
}

CRetCode CYombaSpectrum::AddVarTab(boost::shared_ptr<WRITE::IVarTab>& out) {
    return Guarded([&] {
        InitIODeviceParameter();
        out = m_pProxyFactory->GetYMWriteVarTabProxy(this);
    });
}

CRetCode CYombaSpectrum::SetSourceFolder(const std::string& experimentFolder) {
    return Guarded([&] { StartFromSource(experimentFolder); });
}

void CYombaSpectrum::StartFromSource(const std::string& experimentFolder) {
    // Only before the table goes to the writer; a source without its acquisition file
    // (moved, deleted) leaves the written folder's own files as the start.
    if (m_bParametersHanded || m_bDataPrepared || experimentFolder.empty())
        return;
    // A save in place: the table was read from these very files.
    std::string same = experimentFolder;
    std::replace(same.begin(), same.end(), '/', '\\');
    if (same == ExperimentFolder() || !platform::fs::IsFile(experimentFolder + kSep + Y::s_sACQU))
        return;
    const size_t cut = experimentFolder.find_last_of(kSep);
    if (cut == std::string::npos)
        return;
    ParameterMap source;
    GetParameterMap(source, experimentFolder.substr(0, cut), experimentFolder.substr(cut + 1),
                    m_sProcessing, m_eSpectrumType);
    m_Parameters = std::move(source);
    m_sSourceFolder = experimentFolder;
}

CRetCode CYombaSpectrum::SetCalibrator(const boost::shared_ptr<QUOR::CCalibrator>& calibrator) {
    return Guarded([&] {
        if (!calibrator) {
            CSORVLog::Record(
                CCalibrationException(eFAULT_CALIB_WRONG_CLASS, kSource, __LINE__, "no calibrator"),
                eLOG_WARNING);
            return;
        }
        // Refused here, before the intensities are written: the flush would refuse it
        // only after the processed data file had been opened for its new content.
        const int id = calibrator->GetStrategyID();
        if (id != QUOR::CCalibrator::STRATEGY_TOF && id != QUOR::CCalibrator::STRATEGY_LINEAR &&
            id != QUOR::CCalibrator::STRATEGY_PSD && id != QUOR::CCalibrator::STRATEGY_VREK)
            throw CCalibrationException(eFAULT_CALIB_UNKNOWN_TYPE, kSource, __LINE__,
                                        "unknown calibrator type");
        m_pCalibratorToWrite = calibrator;
        m_nCalibratorID = id;
    });
}

CRetCode CYombaSpectrum::AddProcessed(boost::shared_ptr<WRITE::IProcessed>& out) {
    if (m_eSpectrumType != eST_RAW) {
        Begin();
        CSORVLog::Record(
            CSORVNotImplException(eFAULT_PROCESSED_OF_PROCESSED, kSource, __LINE__,
                                  "tried to add a processed spectrum to a processed spectrum"),
            eLOG_WARNING);
        return End();
    }
    // Everything of the raw spectrum is set by now: it is written before its processed
    // spectra, which start from the parameter files it leaves.
    const CRetCode flushed = Flush();
    Guarded([&] { out = m_pProxyFactory->GetYMWriteProcProxy(this); });
    const CRetCode proxy = End();
    return flushed.GetError() ? flushed : proxy;
}

CRetCode CYombaSpectrum::Flush() {
    return Guarded([&] {
        if (m_bFlushed || !(m_bParametersHanded || m_bDataPrepared))
            return;
        CKorvaneIoTOF& writer = Writer();
        // A calibrator that is the one the spectrum was read with changes no record: the
        // records derived from it (by this write, or the calibration method by the object
        // model from the calibration it read) stay as the files hold them, where a
        // folder's records and its calibrator text disagree.
        writer.TakeStoredNames();
        const int written = SetCalibConstantsHelper();
        std::set<std::string> derived = writer.TakeStoredNames();
        derived.insert(Y::s_sCalMethod);
        if (IsCalibratorAsRead())
            for (const std::string& name : derived)
                if (const auto read = m_Parameters.find(name); read != m_Parameters.end())
                    CYombaUtil::InsertString(writer, name, read->second);
        if (written != 5 && written != m_nCalibratorID)
            throw CCalibrationException(eFAULT_CALIB_INCONSISTENT, kSource, __LINE__,
                                        "inconsistent calibrator ID");
        const bool versionStored =
            writer.StoreParA(1, 0, Y::s_sYOMBAFormatVersion, BuildLabel::s_sCurrentMBLabel) == 0;
        writer.SetSpecType(m_nCalibratorID == 4 ? 1 : 0);
        std::map<std::string, CAny> compatibility;
        CYombaCompatibilityCollection(m_eCollection, m_nCalibratorID == 4)
            .GetCollection(compatibility);
        for (const auto& [name, value] : compatibility)
            CYombaUtil::ConvertToYMParameter(writer, name, value);
        KeepAcquisitionValues();
        if (writer.Finish(sWriteAllParameters) != 0 || !versionStored)
            throw CFileWriteException(eFAULT_WRITE_SPECTRUM, kSource, __LINE__,
                                      m_sRoot + kSep + m_sSample, false, "file write exception");
        m_bFlushed = true;
    });
}

bool CYombaSpectrum::IsCalibratorAsRead() const {
    const auto read = m_Parameters.find(Y::s_sQUORCal);
    if (!m_pCalibratorToWrite || read == m_Parameters.end())
        return false;
    std::ostringstream text;
    text << *m_pCalibratorToWrite;
    std::string written = text.str(), stored = read->second;
    // A text record is read with the marks of its file form around it.
    CStringHelper::trim(stored);
    if (stored.size() >= 2 && stored.front() == '<' && stored.back() == '>')
        stored = stored.substr(1, stored.size() - 2);
    CStringHelper::trim(written);
    CStringHelper::trim(stored);
    return written == stored;
}

int CYombaSpectrum::SetCalibConstantsHelper() {
    if (!m_pCalibratorToWrite)
        return 5;
    const int id = m_pCalibratorToWrite->GetStrategyID();
    CKorvaneIoTOF& writer = Writer();
    const QUOR::CCalibrator* calibrator = m_pCalibratorToWrite.get();
    bool ok = false;
    switch (m_nCalibratorID) {
    case 1:
        ok = CYombaUtil::SetTOFCalib(writer, calibrator);
        break;
    case 4:
        ok = CYombaUtil::SetLinearCalib(writer, calibrator, m_nPoints);
        break;
    case 6:
        ok = CYombaUtil::SetZOLTCalib(writer, calibrator);
        break;
    case 7:
        ok = CYombaUtil::SetVrekCalib(writer, calibrator);
        break;
    default:
        throw CCalibrationException(eFAULT_CALIB_UNKNOWN_TYPE, kSource, __LINE__,
                                    "unknown calibrator type");
    }
    if (!ok)
        throw CCalibrationException(eFAULT_CALIB_NULL_POINTER, kSource, __LINE__,
                                    "could not write calibration constants");
    return id;
}

// ---- WRITE::ISpecData ----

CRetCode CYombaSpectrum::SetYValues(const std::vector<double>& y) {
    return Guarded([&] {
        const std::string file = m_sRoot + kSep + m_sSample;
        auto fail = [&file](int32_t line) {
            throw CFileWriteException(eFAULT_WRITE_INTENSITIES, kSource, line, file, true,
                                      "file write exception");
        };
        if (m_eSpectrumType != eST_RAW && m_eSpectrumType != eST_PROCESSED)
            fail(__LINE__);
        // An empty spectrum has no extremes and no file to write.
        if (y.empty())
            fail(__LINE__);
        CKorvaneIoTOF& writer = Writer();
        const int32_t n = static_cast<int32_t>(y.size());
        int written = -1;
        std::string countKey;
        if (m_eSpectrumType == eST_RAW) {
            std::vector<int32_t> integers(y.size());
            size_t lo = 0, hi = 0;
            for (size_t i = 0; i < y.size(); ++i) {
                integers[i] = ToInt32(y[i]);
                if (integers[i] < integers[lo])
                    lo = i;
                if (integers[i] > integers[hi])
                    hi = i;
            }
            written = writer.WriteDataVec(integers.data(), n, integers[lo], integers[hi]);
            countKey = Y::s_sNoPtAcqu;
        } else {
            written = writer.WriteData1r(y.data(), n);
            countKey = Y::s_sNoPtProc;
        }
        m_nPoints = n;
        writer.StoreParD(1, 0, countKey, n);
        // The intensities are what the spectrum is: when they did not reach the disk the
        // write failed, whatever the count store did.
        if (written != 0)
            fail(__LINE__);
    });
}

// ---- WRITE::IVarTab ----

CRetCode CYombaSpectrum::SetParameter(const CAny& value, const std::string& name) {
    CParameter parameter;
    static_cast<CAny&>(parameter) = value;
    parameter.SetAttrib("name", name);
    return SetParameter(parameter, name);
}

CRetCode CYombaSpectrum::SetParameter(const CParameter& parameter, const std::string& name) {
    return Guarded([&] {
        if (m_pDefinitions && !m_pDefinitions->empty() && m_pDefinitions->count(name) == 0) {
            CSORVLog::Record(CSORVBaseException(eFAULT_NOT_CONVERTIBLE, kSource, __LINE__, name),
                             eLOG_WARNING);
            return;
        }
        try {
            CYombaUtil::ConvertToYMParameter(Writer(), name, parameter);
        } catch (const CSORVBaseException& fault) {
            CSORVLog::Record(fault, eLOG_WARNING);
        }
    });
}

CRetCode CYombaSpectrum::Clear() {
    return Guarded([&] {
        CKorvaneIoTOF& writer = Writer();
        for (auto it = m_Parameters.begin(); it != m_Parameters.end();) {
            writer.StoreParA(1, 0, it->first, std::string());
            it = m_Parameters.erase(it);
        }
    });
}

// ---- WRITE::IProcessed ----

CRetCode CYombaSpectrum::AddSpectrum(boost::shared_ptr<WRITE::ISpectrum>& out, int index) {
    return Guarded([&] {
        if (index < 0)
            throw CSORVInvalidIndex(eFAULT_INVALID_PROCESSED_INDEX, kSource, __LINE__,
                                    "index is invalid");
        const std::string processing = platform::crt::Format("%d", static_cast<int32_t>(index + 1));
        CYombaSpectrum* spectrum =
            m_pSpectrumFactory->GetYMSpectrum(m_sRoot + kSep + m_sSample, m_sExperiment, processing,
                                              m_eCollection, eST_PROCESSED, index, m_pDefinitions);
        spectrum->StartFromSource(m_sSourceFolder);
        out = m_pProxyFactory->GetYMWriteSpectrumProxy(spectrum);
        m_ProcessingFolders.insert(ExperimentFolder() + kSep + Y::s_sPDATA + kSep + processing);
    });
}

CRetCode CYombaSpectrum::AddPeakList(boost::shared_ptr<WRITE::IPeakList>& out, int index) {
    return Guarded([&] {
        if (index < 0)
            throw CSORVInvalidIndex(eFAULT_INVALID_PROCESSED_INDEX, kSource, __LINE__,
                                    "index is invalid");
        const std::string folder = ExperimentFolder() + kSep + Lower(Y::s_sPDATA) + kSep +
                                   platform::crt::Format("%d", static_cast<int32_t>(index + 1));
        // The list's file is created at once; its processing folder may not be there
        // yet when the list comes before its processed spectrum.
        if (!platform::fs::IsDirectory(folder) && !platform::fs::CreateDirectories(folder))
            throw CFileWriteException(eFAULT_WRITER_CREATE, kSource, __LINE__, folder, false,
                                      ErrorConstants::s_sFileWrite_Default);
        out = m_pPeakListFactory->GetYMPeakList(folder, Lower(Y::s_sPLXML), index, eXML_WRITE);
        m_PeakListFolders.insert(folder);
    });
}

} // namespace VEXA::SORV::YOMBA
