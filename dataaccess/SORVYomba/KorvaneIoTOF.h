#pragma once
// The raw-data writer of one spectrum: it creates the experiment folder with its
// "pdata\<processing>" folder, writes the raw ("fid") and processed ("1r") intensity
// files when their data arrive, and at Finish the type file "sptype" and the parameter
// files "acqu"/"acqus" (experiment folder) and "proc"/"procs" (processing folder) from
// its own copy of a built-in parameter table. Every name it creates is lower case.
//
// It reports by return values (0 or -1) and by messages on the error stream, and
// throws nothing. Parameter domain 1 is its one table; it holds the records of both
// parameter files, which are told apart by their class bits when the files are written.

#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "dataaccess/yombaioSource/KorvanePar.h"

namespace VEXA::SORV::YOMBA {

class CKorvaneIoTOF {
public:
    // specType 0 (or below): the table of every spectrum except PSD spectra; above 0:
    // the PSD table. "AQ_mod" is stored as 0 (the table says 2).
    explicit CKorvaneIoTOF(int specType);
    // The same, then at once SetSpectrumLocation(root, name, experiment, processing,
    // plain paths, raw and processed files). name, experiment and processing must each be
    // one folder name: an empty one, "." or "..", or one holding "/" or "\\" makes the
    // location unusable and nothing is created. The two unnamed arguments are not used.
    CKorvaneIoTOF(int specType, int unused, const std::string& root, const std::string& name,
                  const std::string& experiment, const std::string& processing,
                  const std::string& unusedText);
    // Finishes (writing both parameter files) when Finish was not called.
    ~CKorvaneIoTOF();
    CKorvaneIoTOF(const CKorvaneIoTOF&) = delete;
    CKorvaneIoTOF& operator=(const CKorvaneIoTOF&) = delete;

    // Acquisition folder root\sample\experiment, processing folder
    // root\sample\experiment\pdata\processing. With unc (the mode the system uses) the
    // missing folders are created, the levels below the nearest existing one first;
    // otherwise the path uses "/" and only the processing folder is made (MkDir). The
    // data files that are asked for are opened for binary writing and truncated.
    // 0, or -1 with the location unusable (no file stays open).
    int SetSpectrumLocation(const std::string& root, const std::string& sample,
                            const std::string& experiment, const std::string& processing, bool unc,
                            bool openRawFile, bool openProcessedFile);

    // Raw intensities: written at once to "fid" and, when it is open, also to "1r".
    // -1 when the location is unusable, "fid" is not open, or a write fails: a
    // spectrum whose intensities did not reach the disk is never reported written.
    int WriteDataVec(const int32_t* data, int32_t count, int32_t minimum, int32_t maximum);
    // Processed intensities, scaled to integers with an exponent, written at once to
    // "1r". -1 when the location is unusable, "1r" is not open, the write fails or the
    // memory for the integers cannot be had.
    int WriteData1r(const double* data, int32_t count);
    // Raw intensities to "fid" only ("1r" and its flag are left alone); count, minimum
    // and maximum are what Finish records. -1 when the location is unusable, "fid" is not
    // open or the write fails (then with a message on the error stream).
    int WriteDataFid(const int32_t* data, int32_t count, int32_t minimum, int32_t maximum);

    // Every parameter of the table into the one file "all" of the acquisition folder (no
    // copy): the number of records written, or -1 when the location is unusable or the
    // file cannot be written. The argument is not used.
    int writeAllPar(int unused);

    // Store a parameter (element index of an array) into domain 1: 0, or a negative
    // value (-1 for another domain or a name the table does not hold).
    int StoreParD(int domain, int index, const std::string& name, double value);
    int StoreParA(int domain, int index, const std::string& name, const std::string& text);

    // Writes the type file when data were written, records the data's count and
    // extremes, closes the data files and writes the parameter files (with writeBoth
    // both of them; else each with its data). A writer whose location was never usable
    // writes nothing and answers 0. -1 when a data file or parameter file failed.
    int Finish(bool writeBoth);

    // Values that the acquisition files get in place of the table's, by name, as a
    // parameter file stores them; the table and the processing files keep the table's
    // values. A processed spectrum's table holds its processing values where its two
    // files disagree, and the acquisition values its save did not change must stay.
    void SetAcquisitionValues(std::map<std::string, std::string> values) {
        m_AcquisitionValues = std::move(values);
    }
    // Which records a store changed since the marks were cleared (a store of the value
    // a record already holds changes nothing). Writing a parameter file clears them.
    void ClearStoreMarks() { m_Par.clearModified(); }
    bool IsChangedSinceMarks(const std::string& name);
    // The names stored to since the last call (StoreParD, StoreParA), which forgets them.
    std::set<std::string> TakeStoredNames() { return std::exchange(m_Stored, {}); }
    // Whether the record of that name belongs to the acquisition files.
    bool IsAcquisitionRecord(const std::string& name);

    // 0: "sptype" says "tof"; otherwise "psd". The table chosen at construction stays.
    void SetSpecType(int specType) { m_nSpecType = specType; }

    bool IsLocationUsable() const { return m_bLocationUsable; }
    // The folder or file that the last SetSpectrumLocation could not create or open
    // (empty when it succeeded), for the message that tells the person which.
    const std::string& GetFailedPath() const { return m_sFailedPath; }
    bool IsFinished() const { return m_bFinished; }
    bool IsRawWritten() const { return m_bRawWritten; }
    bool IsProcessedWritten() const { return m_bProcessedWritten; }
    const std::string& AcquisitionFolder() const { return m_sAcquisitionFolder; }
    const std::string& ProcessingFolder() const { return m_sProcessingFolder; }
    // The writer's table (domain 1), for reading back what was stored.
    CKorvaneParTable& Table() { return m_Table; }

    // One folder level: not empty, not "." or "..", and without a separator.
    static bool IsFolderName(const std::string& name);

private:
    int CheckAndCreateUNCPathAndFiles(const std::string& folder, const std::string& experiment,
                                      const std::string& processing);
    int writeSptype();
    int writeAcqPar();
    int writeProcPar();
    int OpenDataFiles(bool openRawFile, bool openProcessedFile);
    void CloseAll();
    // Closes a data file; false when none was open or not everything reached the disk.
    static bool Close(std::unique_ptr<std::ostream>& file);

    CKorvaneParTable m_Table;
    CKorvanePar m_Par;

    // The input/output record.
    int32_t m_nPoints = 0;
    int32_t m_nExponent = 0;
    int32_t m_nIntMax = 0;
    int32_t m_nIntMin = 0;
    double m_dRealMax = 0.0;
    double m_dRealMin = 0.0;
    std::unique_ptr<std::ostream> m_pRawFile;
    std::unique_ptr<std::ostream> m_pProcessedFile;
    std::string m_sAcquisitionFolder;
    std::string m_sProcessingFolder;
    std::string m_sSeparator = "\\";

    bool m_bLocationUsable = false;
    std::string m_sFailedPath;
    bool m_bUNC = true;
    bool m_bRawWritten = false;
    bool m_bProcessedWritten = false;
    bool m_bFinished = false;
    int m_nSpecType = 0;
    std::map<std::string, std::string> m_AcquisitionValues;
    std::set<std::string> m_Stored;
};

} // namespace VEXA::SORV::YOMBA
