/*
 * Puts one spectrum on disk: intensities are written as they arrive, while parameters gather in a
 * table in memory and are saved at the end. SetSpectrumLocation makes the folders and opens the
 * two data streams; the Write methods fill those streams and note count, extremes and exponent in
 * members; Finish turns these members into parameters, closes the streams and saves the table. The
 * expected order is therefore location, data, Finish, with parameter stores possible at any time
 * before Finish. A failed location leaves m_bLocationUsable false, which makes the Write methods
 * answer -1 and Finish write nothing.
 */
#include "dataaccess/SORVYomba/KorvaneIoTOF.h"

#include <iostream>
#include <ostream>
#include <vector>

#include "dataaccess/SORVYomba/RawIntensity.h"
#include "dataaccess/SORVYomba/YombaUtil.h"
#include "dataaccess/yombaioSource/KorvaneParTables.h"
#include "dataaccess/yombaioSource/SysSupport.h"
#include "platform/fs/FileSystem.h"

namespace VEXA::SORV::YOMBA {

namespace fs = platform::fs;

namespace {

// The components of a folder path; "\" and "/" both separate.
std::vector<std::string> Components(const std::string& path) {
    // Each separator ends a part, even an empty one, so Join can rebuild the path: "\\srv\share"
    // gives "", "", "srv", "share". An empty path gives one empty part.
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        if (c == '\\' || c == '/') {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    parts.push_back(part);
    return parts;
}

// Leading empty parts bring back the leading separators of a network path. With {"C:", "data",
// "x"} and count 2 the result is "C:\data"; count 0 gives an empty string.
std::string Join(const std::vector<std::string>& parts, size_t count) {
    std::string path;
    for (size_t i = 0; i < count; ++i) {
        if (i > 0)
            path += '\\';
        path += parts[i];
    }
    return path;
}

// An existing folder or one made now.
bool EnsureFolder(const std::string& path) {
    return fs::IsDirectory(path) || fs::CreateDirectory(path);
}

} // namespace

CKorvaneIoTOF::CKorvaneIoTOF(int specType)
    : m_Table(specType > 0 ? PsdParTable() : StandardParTable()),
      m_nSpecType(specType > 0 ? 1 : 0) {
    // The calibration method reaches the writer as its name (linear constants store the text
    // "cal2"); without the names of its two ordinals it was stored as -1 with a complaint on
    // the error stream at every save.
    m_Table.SetEnumNames("Calmet", {"cal2", "cal3"});
    // m_Par works on m_Table itself, so the table has to stay at this address for the life of the
    // writer. Code that swaps the contents, as writeAcqPar does, assigns into m_Table.
    m_Par.SetPnamArray(&m_Table);
    // Needs the table attached above. It bypasses StoreParD, so the name does not appear in
    // TakeStoredNames.
    m_Par.SetNmDbl("AQ_mod", 0.0, 0);
}

CKorvaneIoTOF::CKorvaneIoTOF(int specType, int, const std::string& root, const std::string& name,
                             const std::string& experiment, const std::string& processing,
                             const std::string&)
    : CKorvaneIoTOF(specType) {
    // The three names are joined into the paths as they stand; one of them that is not a
    // single folder name would put the files outside the sample folder.
    if (!IsFolderName(name) || !IsFolderName(experiment) || !IsFolderName(processing)) {
        std::cerr << "CKorvaneIoTOF::setLocation, invalid folder name\n";
        // The location flag keeps its initial false, and GetFailedPath stays empty because no path
        // was tried.
        return;
    }
    // The result is dropped, as a constructor cannot return it; IsLocationUsable tells the caller.
    SetSpectrumLocation(root, name, experiment, processing, false, true, true);
}

bool CKorvaneIoTOF::IsFolderName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string::npos;
}

CKorvaneIoTOF::~CKorvaneIoTOF() {
    // Both parameter files are written here even when no data came. The result is lost, so a
    // caller who needs to know about failures calls Finish itself.
    if (!m_bFinished)
        Finish(true);
    CloseAll();
}

int CKorvaneIoTOF::SetSpectrumLocation(const std::string& root, const std::string& sample,
                                       const std::string& experiment, const std::string& processing,
                                       bool unc, bool openRawFile, bool openProcessedFile) {
    CloseAll();
    // Stays false until every step below has succeeded, so each early return leaves the writer
    // unusable, also when an earlier location was good.
    m_bLocationUsable = false;
    m_sFailedPath.clear();
    m_bUNC = unc;
    if (unc) {
        // Set before the helpers run, because they and the later parameter writes build their
        // paths with it.
        m_sSeparator = "\\";
        const std::string folder = root + m_sSeparator + sample;
        m_sAcquisitionFolder = folder + m_sSeparator + experiment;
        m_sProcessingFolder =
            m_sAcquisitionFolder + m_sSeparator + "pdata" + m_sSeparator + processing;
        if (CheckAndCreateUNCPathAndFiles(folder, experiment, processing) != 0)
            return -1;
        if (OpenDataFiles(openRawFile, openProcessedFile) != 0)
            return -1;
        m_bLocationUsable = true;
        return 0;
    }
    // Plain paths: only the processing folder is made; a file that does not open makes
    // the location unusable.
    m_sSeparator = "/";
    m_sAcquisitionFolder = root + m_sSeparator + sample + m_sSeparator + experiment;
    m_sProcessingFolder = m_sAcquisitionFolder + m_sSeparator + "pdata" + m_sSeparator + processing;
    if (!fs::IsDirectory(m_sProcessingFolder) && MkDir(m_sProcessingFolder) != 0) {
        m_sFailedPath = m_sProcessingFolder;
        std::cerr << "CKorvaneIoTOF::setLocation, can't create directory " << m_sProcessingFolder
                  << '\n';
        return -1;
    }
    if (OpenDataFiles(openRawFile, openProcessedFile) != 0)
        return -1;
    m_bLocationUsable = true;
    return 0;
}

int CKorvaneIoTOF::CheckAndCreateUNCPathAndFiles(const std::string& folder,
                                                 const std::string& experiment,
                                                 const std::string& processing) {
    if (!fs::IsDirectory(folder)) {
        // The nearest existing level, then every missing level below it from the top.
        const std::vector<std::string> parts = Components(folder);
        // Walks up from the full path. For "C:\a\b" where only the drive exists, counts 3 and 2
        // fail and count 1 succeeds, so the loop below makes "C:\a" and then "C:\a\b". A lone
        // first part gets a "\" because "C:" by itself means the current folder of that drive, not
        // its root.
        size_t existing = parts.size();
        while (existing > 0 &&
               !fs::IsDirectory(Join(parts, existing) + (existing == 1 ? "\\" : "")))
            --existing;
        // Not even the first part exists, such as a drive that is not there. Nothing is created
        // and m_sFailedPath stays empty.
        if (existing == 0)
            return -1;
        for (size_t level = existing + 1; level <= parts.size(); ++level) {
            // Empty parts come from leading, doubled or trailing separators and name no folder of
            // their own.
            if (parts[level - 1].empty())
                continue;
            if (!EnsureFolder(Join(parts, level))) {
                m_sFailedPath = Join(parts, level);
                return -1;
            }
        }
    }
    const std::string experimentFolder = folder + m_sSeparator + experiment;
    const std::string pdata = experimentFolder + m_sSeparator + "pdata";
    // Parents come before children, since each level is made inside the one before it. The first
    // failure ends the loop, and levels already made stay.
    for (const std::string& level : {experimentFolder, pdata, pdata + m_sSeparator + processing}) {
        if (!EnsureFolder(level)) {
            m_sFailedPath = level;
            return -1;
        }
    }
    return 0;
}

int CKorvaneIoTOF::OpenDataFiles(bool openRawFile, bool openProcessedFile) {
    if (openRawFile) {
        m_pRawFile = fs::OpenReplacement(m_sAcquisitionFolder + m_sSeparator + "fid", true);
        // A null pointer and a stream in a failed state both count as not open.
        if (!m_pRawFile || !*m_pRawFile) {
            m_sFailedPath = m_sAcquisitionFolder + m_sSeparator + "fid";
            // With UNC paths nothing is printed; the caller finds the path through GetFailedPath.
            if (!m_bUNC)
                std::cerr << "CKorvaneIoTOF::setLocation(), can't open file for writing:\n"
                          << m_sAcquisitionFolder << m_sSeparator << "fid\n";
            CloseAll();
            return -1;
        }
    }
    if (openProcessedFile) {
        m_pProcessedFile = fs::OpenReplacement(m_sProcessingFolder + m_sSeparator + "1r", true);
        if (!m_pProcessedFile || !*m_pProcessedFile) {
            m_sFailedPath = m_sProcessingFolder + m_sSeparator + "1r";
            if (!m_bUNC)
                std::cerr << "CKorvaneIoTOF::setLocation(), can't open file for writing:\n"
                          << m_sProcessingFolder << m_sSeparator << "1r\n";
            // Also gives up a "fid" opened just above, so a failed location holds no open stream.
            CloseAll();
            return -1;
        }
    }
    return 0;
}

void CKorvaneIoTOF::CloseAll() {
    // The results of closing are ignored here. Finish uses Close for streams that received data,
    // because there a failed close means lost intensities.
    if (m_pRawFile)
        fs::CloseStream(m_pRawFile);
    if (m_pProcessedFile)
        fs::CloseStream(m_pProcessedFile);
    m_pRawFile.reset();
    m_pProcessedFile.reset();
}

bool CKorvaneIoTOF::Close(std::unique_ptr<std::ostream>& file) {
    if (!file)
        return false;
    const bool complete = fs::CloseStream(file);
    // Released even when closing failed, so the CloseAll that follows does not close it again.
    file.reset();
    return complete;
}

int CKorvaneIoTOF::WriteDataVec(const int32_t* data, int32_t count, int32_t minimum,
                                int32_t maximum) {
    m_nPoints = count;
    m_nIntMin = minimum;
    m_nIntMax = maximum;
    m_dRealMin = minimum;
    m_dRealMax = maximum;
    // The integers go into both files unscaled, so the stored value times 2^0 is the intensity
    // itself.
    m_nExponent = 0;
    m_bRawWritten = true;
    m_bProcessedWritten = true;
    if (!m_bLocationUsable) {
        m_bRawWritten = m_bProcessedWritten = false;
        return -1;
    }
    // A negative count becomes 0; cast directly it would turn into a huge size.
    const size_t n = count > 0 ? static_cast<size_t>(count) : 0;
    int result = 0;
    if (m_pRawFile) {
        // The flush brings a write error to light now, while this call can still report it.
        if (!writeRawInts(*m_pRawFile, data, n) || !m_pRawFile->flush()) {
            std::cerr << "CKorvaneIoTOF::writeFid, Error, writing fid failed\n";
            m_bRawWritten = false;
            return -1;
        }
    } else {
        m_bRawWritten = false;
        // "1r" is still written below when it is open, but the answer remains -1.
        result = -1;
    }
    if (m_pProcessedFile) {
        if (!writeRawInts(*m_pProcessedFile, data, n) || !m_pProcessedFile->flush()) {
            std::cerr << "CKorvaneIoTOF::writeDataVec, Error, writing 1r failed\n";
            m_bProcessedWritten = false;
            return -1;
        }
    } else {
        // A "1r" that is not open is no error here: only the flag drops, and the result is
        // whatever "fid" gave.
        m_bProcessedWritten = false;
    }
    return result;
}

int CKorvaneIoTOF::WriteDataFid(const int32_t* data, int32_t count, int32_t minimum,
                                int32_t maximum) {
    // The count is shared with the other Write methods, so the last call sets it. The exponent and
    // the real extremes belong to "1r" and are left alone.
    m_nPoints = count;
    m_nIntMin = minimum;
    m_nIntMax = maximum;
    m_bRawWritten = true;
    const size_t n = count > 0 ? static_cast<size_t>(count) : 0;
    // Without a file the intensities reach no disk: that is a failure, not a success.
    if (!m_bLocationUsable || !m_pRawFile || (data == nullptr && n > 0)) {
        m_bRawWritten = false;
        return -1;
    }
    if (!writeRawInts(*m_pRawFile, data, n) || !m_pRawFile->flush()) {
        std::cerr << "CKorvaneIoTOF::writeFid, Error, writing fid failed\n";
        m_bRawWritten = false;
        return -1;
    }
    return 0;
}

int CKorvaneIoTOF::writeAllPar(int) {
    if (!m_bLocationUsable)
        return -1;
    return m_Par.Savepar(m_sAcquisitionFolder + (m_bUNC ? "\\all" : "/all"), "$ALL", false);
}

int CKorvaneIoTOF::WriteData1r(const double* data, int32_t count) {
    m_nPoints = count;
    int32_t scaledMax = 0, scaledMin = 0;
    // For values from -3 to 1000 the maximum is doubled until it reaches 2^29: 1000 * 2^20 =
    // 1048576000, so the exponent is -20, scaledMax is 1048576000 and scaledMin is -3145728.
    const int32_t exponent = calcAbsMax(data, count, scaledMax, scaledMin);
    // Finish stores this as "NC_proc", and the same exponent must scale the integers written
    // below, or a reader multiplying by 2^exponent gets wrong intensities.
    m_nExponent = exponent;
    m_dRealMax = scaledMax;
    m_dRealMin = scaledMin;
    m_bProcessedWritten = true;
    if (!m_bLocationUsable || !m_pProcessedFile) {
        m_bProcessedWritten = false;
        return -1;
    }
    // Converted and written a block at a time: no array of all the integers.
    if (!writeReal2I(*m_pProcessedFile, data, count, exponent) || !m_pProcessedFile->flush()) {
        std::cerr << "CKorvaneIoTOF::writeData1r, Error, writing 1r failed\n";
        m_bProcessedWritten = false;
        return -1;
    }
    return 0;
}

int CKorvaneIoTOF::StoreParD(int domain, int index, const std::string& name, double value) {
    if (domain != 1) {
        std::cerr << "CKorvaneIoTOF::storeParD(): invalid domain " << domain
                  << " when setting parameter " << name << '\n';
        return -1;
    }
    // Noted before the store, whether or not the table then accepts the name.
    m_Stored.insert(name);
    return m_Par.SetNmDbl(name, value, index);
}

int CKorvaneIoTOF::StoreParA(int domain, int index, const std::string& name,
                             const std::string& text) {
    if (domain != 1) {
        std::cerr << "CKorvaneIoTOF::storeParA(): invalid domain " << domain
                  << " when setting parameter " << name << '\n';
        return -1;
    }
    m_Stored.insert(name);
    return m_Par.SetNmAscii(name, text, index);
}

int CKorvaneIoTOF::writeSptype() {
    const std::string path = m_sAcquisitionFolder + m_sSeparator + "sptype";
    if (!fs::ReplaceTextFile(path, m_nSpecType == 0 ? "tof" : "psd")) {
        std::cerr << "Can't create SPTYPE file: " << path << '\n';
        // Finish calls this first, so the parameter writes that follow see the flag and answer -1
        // too.
        m_bLocationUsable = false;
        return -1;
    }
    return 0;
}

bool CKorvaneIoTOF::IsChangedSinceMarks(const std::string& name) {
    const SKorvaneParRecord* rec = m_Par.getParDef(name);
    // A name the table does not hold counts as unchanged.
    return rec != nullptr && (rec->flags & kParModified) != 0;
}

bool CKorvaneIoTOF::IsAcquisitionRecord(const std::string& name) {
    const SKorvaneParRecord* rec = m_Par.getParDef(name);
    return rec != nullptr && CKorvanePar::parMatchesClass(*rec, "$ACQU");
}

int CKorvaneIoTOF::writeAcqPar() {
    if (!m_bLocationUsable)
        return -1;
    const std::string path = m_sAcquisitionFolder + m_sSeparator + "acqu";
    // Savepar answers with a record count, which is folded to 0 because Finish takes any nonzero
    // step as a failure.
    if (m_AcquisitionValues.empty())
        return m_Par.Savepar(path, "$ACQU", true) < 0 ? -1 : 0;
    // The acquisition values go in for this one file; the table is put back whole.
    const CKorvaneParTable table = m_Table;
    for (const auto& [name, value] : m_AcquisitionValues)
        CYombaUtil::InsertString(*this, name, value);
    const int written = m_Par.Savepar(path, "$ACQU", true);
    // Restored before the result is looked at, so a failed save puts the table back as well.
    // Finish may call writeProcPar next, which would otherwise save the acquisition values into
    // the processing files.
    m_Table = table;
    return written < 0 ? -1 : 0;
}

int CKorvaneIoTOF::writeProcPar() {
    if (!m_bLocationUsable)
        return -1;
    return m_Par.Savepar(m_sProcessingFolder + m_sSeparator + "proc", "$PROC", true) < 0 ? -1 : 0;
}

int CKorvaneIoTOF::Finish(bool writeBoth) {
    // Set before any work, so the destructor does not run Finish again even when a step below
    // fails.
    m_bFinished = true;
    if (!m_bLocationUsable) {
        // Nothing was located, so nothing is written; the data files are not open.
        CloseAll();
        return 0;
    }
    int result = 0;
    // Remembers a failure without stopping: later steps still run, and their success cannot clear
    // it.
    auto keep = [&result](int step) {
        if (step != 0)
            result = -1;
    };
    if (m_bRawWritten || m_bProcessedWritten)
        keep(writeSptype());
    if (m_bRawWritten) {
        // Raw integers are stored unscaled, hence exponent 0. These four must be in the table
        // before writeAcqPar saves it.
        m_Par.SetNmDbl("NC", 0.0, 0);
        m_Par.SetNmDbl("YMAX_a", m_nIntMax, 0);
        m_Par.SetNmDbl("YMIN_a", m_nIntMin, 0);
        m_Par.SetNmDbl("TD", m_nPoints, 0);
        // Closed before the parameters are saved, as only the close shows whether all intensities
        // reached the disk.
        keep(Close(m_pRawFile) ? 0 : -1);
        // With writeBoth the save waits until the processed values are in the table too.
        if (!writeBoth)
            keep(writeAcqPar());
    }
    // Any earlier failure skips this block, so "1r" gets no closing values; with writeBoth the
    // parameter files are still attempted in the branch below.
    if (m_bProcessedWritten && result == 0) {
        m_Par.SetNmDbl("NC_proc", m_nExponent, 0);
        m_Par.SetNmDbl("YMAX_p", m_dRealMax, 0);
        m_Par.SetNmDbl("YMIN_p", m_dRealMin, 0);
        m_Par.SetNmDbl("SI", m_nPoints, 0);
        keep(Close(m_pProcessedFile) ? 0 : -1);
        if (!writeBoth) {
            keep(writeProcPar());
        } else {
            keep(writeAcqPar());
            keep(writeProcPar());
        }
    } else if (writeBoth) {
        keep(writeAcqPar());
        keep(writeProcPar());
    }
    // Closes a stream that was opened but never marked as written.
    CloseAll();
    return result;
}

} // namespace VEXA::SORV::YOMBA
