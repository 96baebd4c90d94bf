/*
 * Serves the read and write sides of a peak list from one XML document object held as a member.
 * Apart from GetID, which needs no document, the calls hand a lambda to Guarded, which turns a
 * data-access fault into a log entry and a return code. Values the document lacks are logged as
 * warnings through Missing, and the getter then ends normally. Setters only pass values on to the
 * document, and Flush asks it to write them.
 */
#include "dataaccess/SORVYomba/YombaPeakList.h"

#include "dataaccess/SORVGeneric/ErrorHandler.h"
#include "dataaccess/SORVGeneric/SORVException.h"
#include "dataaccess/SORVGeneric/SORVLog.h"
#include "dataaccess/SORVHelper/StdFileHelper.h"
#include "dataaccess/SORVHelper/StringHelper.h"

namespace VEXA::SORV::YOMBA {

namespace {

const char* const kSource = "SORV/SORVYomba/YombaPeakListImpl";

// Runs body under the layer's convention: return code cleared, a data-access fault
// reported as an error.
template <class Body> CRetCode Guarded(Body body) {
    // The result comes from the shared error handler, not from body, so a code left by an earlier
    // call has to go first.
    CSORVErrorHandler::ClearReturnCode();
    try {
        // Only faults derived from CSORVBaseException are stopped here; anything else that body
        // throws passes on to the caller.
        body();
    } catch (const CSORVBaseException& fault) {
        CSORVLog::Record(fault, eLOG_ERROR);
    }
    return CSORVErrorHandler::GetReturnCode();
}

// The exception is built but not thrown: it only carries the log entry, so the calling getter runs
// on. The line is a parameter because __LINE__ in here would name this helper and not the getter.
void Missing(const char* operation, int32_t line) {
    CSORVLog::Record(CSORVNotFoundException(eFAULT_NOT_FOUND, kSource, line, operation),
                     eLOG_WARNING);
}

} // namespace

CYombaPeakList::CYombaPeakList(const std::string& folder, const std::string& fileName, int id,
                               eXML_MODE mode)
    : m_nID(id), m_XML(mode) {
    // The separator is added unconditionally, so folder comes without a trailing one. No Guarded
    // here: a constructor has no return code, so its faults reach the caller as exceptions.
    m_XML.SetFileName(folder + CFileHelper::s_sBackslash + fileName);
}

CRetCode CYombaPeakList::GetID(int& id) const {
    CSORVErrorHandler::ClearReturnCode();
    id = m_nID;
    return CSORVErrorHandler::GetReturnCode();
}

CRetCode CYombaPeakList::GetNumberOfPeaks(int& count) const {
    return Guarded([&] { m_XML.GetNumberOfPeaks(count); });
}

CRetCode CYombaPeakList::GetDateTime(READ::CDateTime& time) const {
    return Guarded([&] {
        std::string text;
        m_XML.GetDateTime(text);
        // With no text there is nothing to convert, and time keeps the value the caller passed in.
        if (text.empty())
            Missing("READ::IPeakList::GetDateTime", __LINE__);
        else
            CStringHelper::StringToDateTime(time, text, '-', ':');
    });
}

CRetCode CYombaPeakList::GetCreator(std::string& creator) const {
    return Guarded([&] {
        // Cleared first so that the test for empty judges what the document supplied and not the
        // caller's old text.
        creator.clear();
        m_XML.GetCreator(creator);
        if (creator.empty())
            Missing("READ::IPeakList::GetCreator", __LINE__);
    });
}

CRetCode CYombaPeakList::GetNumberOfSummedSpectra(int& count) const {
    return Guarded([&] {
        if (!m_XML.GetNumberOfSummedSpectra(count)) {
            // The caller gets -1 and not a leftover value when the document has no such number.
            count = -1;
            Missing("READ::IPeakList::GetNumberOfSummedSpectra", __LINE__);
        }
    });
}

CRetCode CYombaPeakList::GetPeakAttributes(std::set<std::string>& names) const {
    return Guarded([&] {
        // Attributes can differ from peak to peak, so all peaks are scanned. One peak with a and b
        // and another with a and c contribute a, b and c, each once.
        std::vector<CAttribMap<double>> peaks;
        m_XML.GetAllPeaks(peaks);
        for (const auto& peak : peaks)
            for (const auto& entry : peak.GetMap())
                names.insert(entry.first);
    });
}

CRetCode CYombaPeakList::GetAllPeaks(std::vector<CAttribMap<double>>& peaks) const {
    return Guarded([&] { m_XML.GetAllPeaks(peaks); });
}

// ---- writing ----

CRetCode CYombaPeakList::SetDateTime(const WRITE::CDateTime& time) {
    return Guarded([&] {
        // The empty date-time has no text; the list is written without a date rather
        // than failing half way.
        if (!time.IsValid())
            return;
        std::string text;
        CStringHelper::DateTimeToString(text, time);
        m_XML.SetDateTime(text);
    });
}

CRetCode CYombaPeakList::SetCreator(const std::string& creator) {
    return Guarded([&] { m_XML.SetCreator(creator); });
}

CRetCode CYombaPeakList::SetNumberOfSummedSpectra(int count) {
    return Guarded([&] { m_XML.SetNumberOfSummedSpectra(count); });
}

CRetCode CYombaPeakList::AddPeak(const CAttribMap<double>& peak) {
    return Guarded([&] { m_XML.AddPeak(peak); });
}

CRetCode CYombaPeakList::SetAllPeaks(const std::vector<CAttribMap<double>>& peaks) {
    return Guarded([&] { m_XML.SetAllPeaks(peaks); });
}

CRetCode CYombaPeakList::Flush() {
    // An explicit flush can report a failed write in its return code, which a write during
    // destruction cannot.
    return Guarded([&] { m_XML.Flush(); });
}

} // namespace VEXA::SORV::YOMBA
