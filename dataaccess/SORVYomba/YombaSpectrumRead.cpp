// The read operations of the acquisition-folder spectrum: intensities, mass axis,
// parameter table, acquisition date and the processed spectra below "pdata".
#include "dataaccess/SORVYomba/YombaSpectrum.h"

#include <cmath>
#include <limits>

#include <boost/make_shared.hpp>

#include "dataaccess/SORVGeneric/ErrorHandler.h"
#include "dataaccess/SORVGeneric/SORVException.h"
#include "dataaccess/SORVGeneric/SORVLog.h"
#include "dataaccess/SORVGeneric/YombaConstants.h"
#include "dataaccess/SORVHelper/StringHelper.h"
#include "dataaccess/SORVYomba/TypeExtractor.h"
#include "dataaccess/SORVYomba/YombaDataHelper.h"
#include "dataaccess/SORVYomba/YombaPeakList.h"
#include "dataaccess/SORVYomba/YombaUtil.h"
#include "toolbox/calibration/Calibrator.h"

namespace VEXA::SORV::YOMBA {

namespace {

const char* const kSource = "SORV/SORVYomba/YombaSpecImpl";
const std::string& kSep = CFileHelper::s_sBackslash;
using Y = YombaConstants;

// Called first by an operation, so that the code End returns belongs to that operation and not to
// an earlier one. Its own result is not used.
CRetCode Begin() {
    CSORVErrorHandler::ClearReturnCode();
    return CSORVErrorHandler::GetReturnCode();
}
CRetCode End() {
    return CSORVErrorHandler::GetReturnCode();
}

// The line is passed in so that the log entry points to the operation and not to this helper.
void ReportNotImplemented(const std::string& operation, int32_t line) {
    CSORVLog::Record(CSORVNotImplException(eFAULT_NOT_IMPLEMENTED, kSource, line, operation),
                     eLOG_ERROR);
}

// An empty key counts as missing; that is how a spectrum type with no keys of its own ends in the
// same exception as an absent parameter. The exception carries the key, and the caller's line
// tells which read failed.
int ReadInt(const std::string& key, const CYombaSpectrum::ParameterMap& map, int32_t line) {
    int value = 0;
    auto found = key.empty() ? map.end() : map.find(key);
    if (found == map.end() || !CYombaDataHelper::ConvertTo(value, found->second))
        throw CSORVNotFoundException(eFAULT_NOT_FOUND, kSource, line, key);
    return value;
}

// The leading integer of a folder's last component; -1 for 0 (no number).
void SplitFolder(const std::string& folder, std::string& name, int& id) {
    // Accepts both separators: "run1\1\pdata\12" and "run1/1/pdata/12" give the name "12" and the
    // id 12. A path without a separator is taken whole.
    const size_t cut = folder.find_last_of("\\/");
    name = cut == std::string::npos ? folder : folder.substr(cut + 1);
    // Reads leading digits, so "2x" gives 2, while "abc" and "0" both give 0 and become -1.
    id = std::atoi(name.c_str());
    if (id == 0)
        id = -1;
}

void MinMax(const std::vector<double>& values, double& min, double& max) {
    // With no values both results are the lowest double, which stands for "no range".
    if (values.empty()) {
        min = max = std::numeric_limits<double>::lowest();
        return;
    }
    // Starting from the opposite ends makes the first number replace both. A NaN fails both
    // comparisons and is skipped; if there is nothing but NaN, min stays above max.
    min = std::numeric_limits<double>::max();
    max = std::numeric_limits<double>::lowest();
    for (double v : values) {
        if (v < min)
            min = v;
        if (v > max)
            max = v;
    }
}

} // namespace

int CYombaSpectrum::GetNumberOfSpecDataPoints() const {
    // For a type that is neither raw nor processed the key is empty, and ReadInt raises instead of
    // returning a count.
    const std::string key = m_eSpectrumType == eST_RAW         ? Y::s_sNoPtAcqu
                            : m_eSpectrumType == eST_PROCESSED ? Y::s_sNoPtProc
                                                               : std::string();
    return ReadInt(key, m_Parameters, __LINE__);
}

// The spectrum type selects the file and the three parameter keys, and the parameters then tell
// how to read the file. Faults are logged inside and reach the caller through the return code, not
// as exceptions. For an unknown type the keys stay empty and the first ReadInt raises.
CRetCode CYombaSpectrum::GetYValues(std::vector<double>& y) const {
    Begin();
    std::string file = ExperimentFolder();
    std::string countKey, orderKey, scaleKey;
    if (m_eSpectrumType == eST_RAW) {
        file += kSep + Y::s_sFID;
        countKey = Y::s_sNoPtAcqu;
        orderKey = Y::s_sByteOrderAcqu;
        scaleKey = Y::s_sScaleFID;
    } else if (m_eSpectrumType == eST_PROCESSED) {
        file += kSep + Y::s_sPDATA + kSep + m_sProcessing + kSep + Y::s_s1R;
        countKey = Y::s_sNoPtProc;
        orderKey = Y::s_sByteOrderProc;
        scaleKey = Y::s_sScale1R;
    }
    try {
        const int count = ReadInt(countKey, m_Parameters, __LINE__);
        const int order = ReadInt(orderKey, m_Parameters, __LINE__);
        // A stored 3 becomes 1.5 with a scale of -1 and 12 with a scale of 2.
        const int scale = ReadInt(scaleKey, m_Parameters, __LINE__);
        // Remembered although the method is const. This is the count from the parameters, before
        // the ICR cut below, and it is set even if reading the file then fails.
        const_cast<CYombaSpectrum*>(this)->m_nPoints = count;
        try {
            // The stored value times 2^scale, exact, read straight into y.
            CYombaUtil::ReadRawYValues(y, file, count, order == 0, scale);
        } catch (const CFileReadException& fault) {
            // Raised anew with the full path of the data file, so that the log tells which
            // spectrum failed; the fault id, the source position and the text stay those of the
            // first exception.
            throw CFileReadException(fault.GetID(), fault.GetExcepSourceFileName(),
                                     fault.GetExcepSourceLine(), file, fault.IsBinary(),
                                     fault.what());
        }
        if (y.empty())
            throw CSORVNotFoundException(eFAULT_NOT_CONVERTIBLE, kSource, __LINE__, "CVecDouble");
        // Cut to the usable points, so that the intensities match the mass axis, which GetXValues
        // ends at the same index. GetICRLength answers a last index, so 750 means 751 values; a
        // shorter vector is filled up with zeros.
        if (m_eCollection == eSC_ICR)
            y.resize(static_cast<size_t>(GetICRLength()) + 1, 0.0);
    } catch (const CSORVBaseException& fault) {
        CSORVLog::Record(fault, eLOG_ERROR);
    } catch (const std::exception& fault) {
        CSORVLog::Record(fault, eLOG_ERROR);
    }
    return End();
}

// Computes the axis from the point count and a freshly built calibrator; the intensity file is not
// opened. Faults are logged and reported through the return code.
CRetCode CYombaSpectrum::GetXValues(std::vector<double>& x, eXVAL_MODE mode) const {
    Begin();
    try {
        const int n = GetNumberOfSpecDataPoints();
        boost::shared_ptr<QUOR::CCalibrator> calibrator;
        try {
            calibrator = BuildCalibrator();
        } catch (...) {
            // Empties x so that the caller does not take an older axis for this one, then passes
            // the fault on to the outer handlers, which log it.
            x.clear();
            throw;
        }
        int status = 0;
        if (mode == eXV_MASS) {
            // Indexes run from 0 up to and including last, so 1000 points end at 999.
            const int last = m_eCollection == eSC_ICR ? GetICRLength() : n - 1;
            status = calibrator->IndexToMass(0, last, x);
        } else if (mode == eXV_RAW) {
            // Raw values are reached by way of the masses: first each index becomes a mass, then
            // the masses are turned back into raw values.
            std::vector<double> masses;
            status = calibrator->IndexToMass(0, n - 1, masses);
            calibrator->MassToRaw(masses, x);
        }
        // The strategy id and the status go into the exception, as the status alone does not tell
        // which kind of calibrator refused.
        if (status != QUOR::CQUORError::OK)
            throw CCalibrationException(eFAULT_QUOR_ERROR, kSource, __LINE__,
                                        "no calibrator available", calibrator->GetStrategyID(),
                                        status);
        // An axis without points is a fault too, even when the calibrator reports success.
        if (x.empty())
            throw CSORVNotFoundException(eFAULT_NOT_CONVERTIBLE, kSource, __LINE__, "CVecDouble");
    } catch (const CSORVBaseException& fault) {
        CSORVLog::Record(fault, eLOG_ERROR);
    } catch (const std::exception& fault) {
        CSORVLog::Record(fault, eLOG_ERROR);
    }
    return End();
}

// Computes the whole axis and scans it, so it does not depend on the values being in order. The
// code is the one GetXValues returned; a call of Begin after it would lose that code. If the axis
// comes back empty, both results are the lowest double.
CRetCode CYombaSpectrum::GetXMinMax(double& min, double& max, eXVAL_MODE mode) const {
    std::vector<double> values;
    CRetCode code = GetXValues(values, mode);
    MinMax(values, min, max);
    return code;
}

// Reads the whole intensity file on each call, so a caller that already has the values does better
// to scan those. For ICR the range covers the cut part alone.
CRetCode CYombaSpectrum::GetYMinMax(double& min, double& max) const {
    std::vector<double> values;
    CRetCode code = GetYValues(values);
    MinMax(values, min, max);
    return code;
}

CRetCode CYombaSpectrum::GetMSMSParents(std::vector<double>& masses) const {
    Begin();
    // The output is emptied before the fault is logged, so that old values cannot pass for an
    // answer.
    masses.clear();
    ReportNotImplemented("CYombaSpectrum::GetMSMSParents", __LINE__);
    return End();
}

CRetCode CYombaSpectrum::GetRetentionTime(double& time) const {
    Begin();
    // The lowest double stands for "no value", as it does in MinMax for empty input.
    time = std::numeric_limits<double>::lowest();
    ReportNotImplemented("CYombaSpectrum::GetRetentionTime", __LINE__);
    return End();
}

CRetCode CYombaSpectrum::GetYInterval(std::vector<double>& y, double, double, eXVAL_MODE) const {
    Begin();
    y.clear();
    ReportNotImplemented("CYombaSpecData::GetYInterval", __LINE__);
    return End();
}

namespace {

// The acquisition date of the parameters into either date type; a missing or
// unreadable date leaves the empty value and is logged as a warning.
template <class Time>
void ReadAcquisitionDate(const std::map<std::string, std::string>& parameters, Time& time) {
    // Goes into the exceptions as their text, the same for both date types.
    const std::string kText = "KIV::GENERIC::CDateTimeTZI";
    try {
        auto found = parameters.find(Y::s_sAcquisitionDate);
        if (found == parameters.end())
            throw CSORVNotFoundException(eFAULT_NOT_FOUND, kSource, __LINE__, kText);
        // The conversion's own result is judged by IsValid right after, which catches a text that
        // is present but is not a date.
        CStringHelper::StringToDateTime(time, found->second, '-', ':');
        if (!time.IsValid())
            throw CSORVNotFoundException(eFAULT_NOT_CONVERTIBLE, kSource, __LINE__, kText);
    } catch (const CSORVBaseException& fault) {
        // Replaces a partly filled date by the empty one, which callers can tell by IsValid.
        time = Time();
        CSORVLog::Record(fault, eLOG_WARNING);
    } catch (const std::exception& fault) {
        CSORVLog::Record(fault, eLOG_ERROR);
    }
}

} // namespace

CRetCode CYombaSpectrum::GetUTCDateTime(READ::CDateTimeTZI& time) const {
    Begin();
    // Both date getters parse the same parameter text; how the two results differ depends on the
    // date type alone, as nothing is shifted here.
    ReadAcquisitionDate(m_Parameters, time);
    return End();
}

CRetCode CYombaSpectrum::GetLocalDateTime(READ::CDateTime& time) const {
    Begin();
    ReadAcquisitionDate(m_Parameters, time);
    return End();
}

// ---- parameter table ----

bool CYombaSpectrum::FillParameter(CParameter& out, const std::string& name,
                                   const DefinitionMap& definitions, const ParameterMap& map) {
    // Needs both a definition and a value: a parameter that is defined but absent from the
    // folder's files gives false, and so does one present in the files but not defined.
    auto definition = definitions.find(name);
    auto value = map.find(name);
    if (definition == definitions.end() || value == map.end())
        return false;
    // The definition goes in first because its type picks the extractor, which then puts the value
    // text into out. False from the extractor reaches the callers as "not found", with out already
    // changed, which is why they reset it.
    out = definition->second;
    return ITypeExtractor::Factory(out.GetType())->Insert(out, value->second);
}

bool CYombaSpectrum::FillParameter(CParameter& out, const std::string& name,
                                   const ParameterMap& map) {
    auto value = map.find(name);
    if (value == map.end())
        return false;
    std::string text = value->second;
    // Trimmed twice because blanks may stand outside and inside the brackets: " < abc > " becomes
    // "< abc >", then " abc ", then "abc".
    CStringHelper::trim(text);
    CStringHelper::substr_in_delims(text, '<', '>');
    CStringHelper::trim(text);
    out = CParameter();
    out.SetAttrib("name", name);
    out.SetValue(text);
    return true;
}

CRetCode CYombaSpectrum::GetNumberOfParameters(int& count) const {
    Begin();
    // With definitions this counts the definitions, including those with no value in this folder,
    // so GetParameter may answer a valid index with an empty parameter and a warning.
    count = static_cast<int>(m_pDefinitions ? m_pDefinitions->size() : m_Parameters.size());
    return End();
}

CRetCode CYombaSpectrum::GetParameter(CParameter& out, const std::string& name) const {
    Begin();
    try {
        // The definitions decide the form of the answer: a typed parameter when they are there,
        // plain text when they are not.
        const bool found = m_pDefinitions ? FillParameter(out, name, *m_pDefinitions, m_Parameters)
                                          : FillParameter(out, name, m_Parameters);
        if (!found) {
            out = CParameter();
            CSORVLog::Record(CSORVNotFoundException(eFAULT_NOT_FOUND, kSource, __LINE__, name),
                             eLOG_WARNING);
        }
    } catch (const CSORVBaseException& fault) {
        out = CParameter();
        CSORVLog::Record(fault, eLOG_WARNING);
    } catch (const std::exception& fault) {
        CSORVLog::Record(fault, eLOG_ERROR);
    }
    return End();
}

CRetCode CYombaSpectrum::GetParameter(CParameter& out, int index) const {
    Begin();
    try {
        // Has to be the same count as in GetNumberOfParameters, so that 0 to count - 1 are the
        // valid indexes.
        const int count =
            static_cast<int>(m_pDefinitions ? m_pDefinitions->size() : m_Parameters.size());
        if (index < 0 || index >= count)
            throw CSORVInvalidIndex(eFAULT_INVALID_PARAMETER_INDEX, kSource, __LINE__,
                                    "index is invalid");
        if (m_pDefinitions) {
            // The index follows the order of the definitions, and std::next walks there step by
            // step. FillParameter can still fail when the folder holds no value for that
            // definition.
            auto definition = std::next(m_pDefinitions->begin(), index);
            if (!FillParameter(out, definition->first, *m_pDefinitions, m_Parameters)) {
                out = CParameter();
                CSORVLog::Record(
                    CSORVNotFoundException(eFAULT_NOT_FOUND, kSource, __LINE__, definition->first),
                    eLOG_WARNING);
            }
        } else {
            // The result needs no check: the name comes from the same map it is looked up in. The
            // index follows the sorted order of the names.
            FillParameter(out, std::next(m_Parameters.begin(), index)->first, m_Parameters);
        }
    } catch (const CSORVBaseException& fault) {
        out = CParameter();
        CSORVLog::Record(fault, eLOG_WARNING);
    } catch (const std::exception& fault) {
        CSORVLog::Record(fault, eLOG_ERROR);
    }
    return End();
}

CRetCode CYombaSpectrum::GetEnum(std::string& text, int value, const std::string& name) const {
    Begin();
    // Without definitions there are no value names to look in; text stays as the caller passed it.
    if (!m_pDefinitions)
        return End();
    try {
        auto definition = m_pDefinitions->find(name);
        // The parameter must also be present in the folder, although its stored value is not used:
        // the lookup goes by the value passed in. An unknown name is a warning, an unknown value
        // further down an error.
        if (definition == m_pDefinitions->end() || m_Parameters.find(name) == m_Parameters.end()) {
            text.clear();
            CSORVLog::Record(CSORVNotFoundException(eFAULT_NOT_FOUND, kSource, __LINE__, name),
                             eLOG_WARNING);
            return End();
        }
        EnumMap table;
        definition->second.GetValue(table);
        auto entry = table.find(value);
        if (entry == table.end()) {
            text.clear();
            throw CSORVNotFoundException(eFAULT_NOT_CONVERTIBLE, kSource, __LINE__,
                                         "invalid enum value");
        }
        text = entry->second;
    } catch (const CSORVBaseException& fault) {
        CSORVLog::Record(fault, eLOG_ERROR);
    } catch (const std::exception& fault) {
        CSORVLog::Record(fault, eLOG_ERROR);
    }
    return End();
}

// ---- processed spectra ----

CRetCode CYombaSpectrum::GetProcessed(boost::shared_ptr<const READ::IProcessed>& out) const {
    Begin();
    try {
        const std::string experiment = ExperimentFolder();
        // Fills the set that GetNumberOfSpec and GetSpectrum work from, so this has to be called
        // before either of them.
        CFileHelper::GetPathOf(m_ProcessingFolders, experiment, Y::s_s1R);
        std::string suffix = kSep + Y::s_sPDATA + kSep + Y::s_s1 + kSep + Y::s_s1R;
        // Lowers the added part alone; the experiment path keeps its case. The result serves the
        // messages of the two exceptions and is not used to find a file.
        CStringHelper::lower(suffix);
        const std::string expected = experiment + suffix;
        if (m_ProcessingFolders.empty())
            throw CSORVFileException(eFAULT_NO_PROCESSED_FILE, kSource, __LINE__, expected,
                                     "no 1r file found");
        // The first processing folder must be the folder "1" itself, not "11" or "21".
        std::string first;
        int id = 0;
        SplitFolder(*m_ProcessingFolders.begin(), first, id);
        if (first != Y::s_s1)
            throw CSORVFileException(eFAULT_NO_PROCESSED_FILE, kSource, __LINE__, expected,
                                     "no pdata\\1\\1r file found");
        // Peak lists are optional, so an empty set is no fault. The two sets are filled apart from
        // each other: with spectra in 1, 2 and 3 but peak lists in 1 and 3, index 1 means spectrum
        // 2 but peak list 3.
        CFileHelper::GetPathOf(m_PeakListFolders, experiment, Y::s_sPLXML);
        out = m_pProxyFactory->GetYMReadProcProxy(this);
    } catch (const CSORVBaseException& fault) {
        CSORVLog::Record(fault, eLOG_ERROR);
    } catch (const std::exception& fault) {
        CSORVLog::Record(fault, eLOG_ERROR);
    }
    return End();
}

CRetCode CYombaSpectrum::GetNumberOfSpec(int& count) const {
    Begin();
    // Counts what GetProcessed found and does not look at the disk itself.
    count = static_cast<int>(m_ProcessingFolders.size());
    return End();
}

CRetCode CYombaSpectrum::GetNumberOfPeakList(int& count) const {
    Begin();
    count = static_cast<int>(m_PeakListFolders.size());
    return End();
}

// Opens the processed spectrum at a position in the set, not by folder number: with folders "1"
// and "3", index 1 gives the name "3" and the id 3. On a fault out is left untouched, so the
// return code has to be checked.
CRetCode CYombaSpectrum::GetSpectrum(boost::shared_ptr<const READ::ISpectrum>& out,
                                     int index) const {
    Begin();
    try {
        if (index < 0 || index >= static_cast<int>(m_ProcessingFolders.size()))
            throw CSORVInvalidIndex(eFAULT_INVALID_PROCESSED_INDEX, kSource, __LINE__,
                                    "index is invalid");
        std::string name;
        int id = 0;
        SplitFolder(*std::next(m_ProcessingFolders.begin(), index), name, id);
        // The new spectrum shares the sample, the experiment, the collection kind and the
        // definitions with this one. It comes as a plain pointer and goes straight to a proxy,
        // since the proxies govern its lifetime.
        CYombaSpectrum* spectrum =
            m_pSpectrumFactory->GetYMSpectrum(m_sRoot + kSep + m_sSample, m_sExperiment, name,
                                              m_eCollection, eST_PROCESSED, id, m_pDefinitions);
        out = m_pProxyFactory->GetYMReadSpectrumProxy(spectrum);
    } catch (const CSORVBaseException& fault) {
        CSORVLog::Record(fault, eLOG_ERROR);
    } catch (const std::exception& fault) {
        CSORVLog::Record(fault, eLOG_ERROR);
    }
    return End();
}

CRetCode CYombaSpectrum::GetPeakList(boost::shared_ptr<const READ::IPeakList>& out,
                                     int index) const {
    Begin();
    try {
        if (index < 0 || index >= static_cast<int>(m_PeakListFolders.size()))
            throw CSORVInvalidIndex(eFAULT_INVALID_PROCESSED_INDEX, kSource, __LINE__,
                                    "index is invalid");
        std::string name;
        int id = 0;
        SplitFolder(*std::next(m_PeakListFolders.begin(), index), name, id);
        // Built directly and not through a proxy: the peak list receives its folder and file name
        // as text and no pointer to this spectrum. The id is the folder's number, or -1 when its
        // name does not start with one.
        out = boost::make_shared<CYombaPeakList>(
            ExperimentFolder() + kSep + Y::s_sPDATA + kSep + name, Y::s_sPLXML, id);
    } catch (const CSORVBaseException& fault) {
        CSORVLog::Record(fault, eLOG_ERROR);
    } catch (const std::exception& fault) {
        CSORVLog::Record(fault, eLOG_ERROR);
    }
    return End();
}

} // namespace VEXA::SORV::YOMBA
