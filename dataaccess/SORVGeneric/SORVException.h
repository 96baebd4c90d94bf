#pragma once
// The one exception family of the data-access layer. Every failure inside the layer is
// raised as a member of it; the error handler (ErrorHandler.h) then decides whether it
// leaves the layer as a throw or stays behind as the current return code. clone and
// throwme keep the most-derived class, so a recorded or rethrown copy is still the
// class that was raised.

#include <cstdint>
#include <exception>
#include <string>

namespace VEXA::SORV {

// Fault ids. Each throw site passes one of these together with a source position.
enum eFAULT_ID : int32_t {
    eFAULT_NULL_POINTER = 1,           // a required internal object is missing
    eFAULT_UNKNOWN_PARAMETER_TYPE = 3, // a type word or value type is not known
    eFAULT_UNKNOWN_SPECTRUM_KIND = 4,  // collection kind or spectrum type undetermined
    eFAULT_NO_TYPE_EXTRACTOR = 5,      // no extractor for a value's type
    eFAULT_NOT_IMPLEMENTED = 16,       // the backend does not implement the operation
    eFAULT_NOT_FOUND = 17,             // a named item is missing
    eFAULT_NOT_CONVERTIBLE = 18,       // an item is present but cannot be converted
    eFAULT_CALIB_TOF_NOT_FOUND = 19,
    eFAULT_CALIB_ZOLT_NOT_FOUND = 20,
    eFAULT_CALIB_ZOLT_PASTED_NOT_FOUND = 21,
    eFAULT_CALIB_VREK_NOT_FOUND = 22,
    eFAULT_CALIB_ICR_NOT_FOUND = 23,
    eFAULT_NOT_AVAILABLE = 25, // a required value is not available
    eFAULT_INVALID_SPECTRUM_INDEX = 34,
    eFAULT_INVALID_PROCESSED_INDEX = 35,
    eFAULT_INVALID_PARAMETER_INDEX = 37,
    eFAULT_FACTORY = 48,          // container not recognised or without backend
    eFAULT_CONTAINER_EXISTS = 49, // a container already lies where one is created
    eFAULT_QUOR_ERROR = 64,       // the toolbox's calibrator reports an error
    eFAULT_CALIB_NULL_POINTER = 65,
    eFAULT_CALIB_WRONG_CLASS = 66,
    eFAULT_CALIB_UNKNOWN_TYPE = 67,
    eFAULT_CALIB_INCONSISTENT = 68,
    eFAULT_XML_DEFINITION = 80, // the parameter-definition file cannot be read
    eFAULT_XML_PEAKLIST = 81,   // the XML peak list cannot be read or extended
    eFAULT_NO_PROCESSED_FILE = 96,
    eFAULT_FILE_LISTING = 97, // listing a folder failed
    eFAULT_FILE_OPEN = 98,
    eFAULT_FILE_READ = 99,
    eFAULT_FILE_TOO_SHORT = 100,
    eFAULT_WRITE_INTENSITIES = 103,
    eFAULT_WRITER_CREATE = 105,
    eFAULT_WRITE_SPECTRUM = 113,
    eFAULT_WRITE_PEAKLIST = 115,
    eFAULT_FILE_STATUS = 130, // the status of a path cannot be read
    eFAULT_WRITE_ICR = 259,
    eFAULT_PROCESSED_OF_PROCESSED = 288,
    eFAULT_ZOLT_CALIBRATION = 4098, // no fragment calibration for a Zolt segment
};

// The standard message texts of the layer.
struct ErrorConstants {
    inline static const std::string s_sSORV_Unknown = "unknown error";
    inline static const std::string s_sSORV_Base_Default = "sorv base exception";
    inline static const std::string s_sSORV_Error_Default = "sorv base error";
    inline static const std::string s_sSORV_FatalError_Default = "sorv fatal error";
    inline static const std::string s_sSORV_Warning_Default = "sorv base warning";
    inline static const std::string s_sSORV_Warning_NotFound = "not found";
    inline static const std::string s_sSORV_Warning_NotAvailable = "not available";
    inline static const std::string s_sSORV_InvalidIndex = "index is invalid";
    inline static const std::string s_sSORV_Factory = "factory error";
    inline static const std::string s_sContainer_Default = "container error";
    inline static const std::string s_sFile_Default = "file base exception";
    inline static const std::string s_sFileOpen_Default = "file open exception";
    inline static const std::string s_sFileRead_Default = "file read exception";
    inline static const std::string s_sFileWrite_Default = "file write exception";
    inline static const std::string s_sStreamBuf_Default = "invalid stream buffer";
    inline static const std::string s_sCalib_Default = "calibration exception";
    inline static const std::string s_sXML_Base_Default = "xml xerces sax parser";
};

class CSORVBaseException : public std::exception {
public:
    // sourceFile is the raising file's path below the source root without extension,
    // for example "SORV/SORVGeneric/Factory".
    CSORVBaseException(eFAULT_ID id, std::string sourceFile, int32_t line, std::string message);
    CSORVBaseException(const CSORVBaseException&) = default;
    CSORVBaseException& operator=(const CSORVBaseException&) = default;
    ~CSORVBaseException() override;

    const char* what() const noexcept override;
    // The data file concerned; only the file exceptions name one.
    virtual std::string GetFileName() const;
    // A heap copy of the most-derived class, owned by the caller.
    virtual CSORVBaseException* clone() const;
    // Throws a copy as the most-derived class.
    [[noreturn]] virtual void throwme() const;

    const std::string& GetExcepSourceFileName() const { return m_sSourceFile; }
    int32_t GetExcepSourceLine() const { return m_nSourceLine; }
    eFAULT_ID GetID() const { return m_eID; }

private:
    std::string m_sMessage;
    std::string m_sSourceFile;
    int32_t m_nSourceLine;
    eFAULT_ID m_eID;
};

// Each member of the family overrides clone and throwme with its own class.
#define SORV_EXCEPTION_COPY_MEMBERS(Class)                                                         \
    Class* clone() const override {                                                                \
        return new Class(*this);                                                                   \
    }                                                                                              \
    [[noreturn]] void throwme() const override {                                                   \
        throw Class(*this);                                                                        \
    }

class CSORVFactoryException : public CSORVBaseException {
public:
    using CSORVBaseException::CSORVBaseException;
    SORV_EXCEPTION_COPY_MEMBERS(CSORVFactoryException)
};

class CCalibrationException : public CSORVBaseException {
public:
    // strategy and quorError are -1 when no calibrator is involved.
    CCalibrationException(eFAULT_ID id, std::string sourceFile, int32_t line, std::string message,
                          int32_t strategy = -1, int32_t quorError = -1);
    int32_t GetStrategyID() const { return m_nStrategy; }
    int32_t GetQUORError() const { return m_nQUORError; }
    SORV_EXCEPTION_COPY_MEMBERS(CCalibrationException)

private:
    int32_t m_nStrategy;
    int32_t m_nQUORError;
};

class CXMLParseException : public CSORVBaseException {
public:
    using CSORVBaseException::CSORVBaseException;
    // A document that was read from a file names it, so that the person learns which.
    CXMLParseException(eFAULT_ID id, std::string sourceFile, int32_t line, std::string message,
                       const std::string& fileName);
    std::string GetFileName() const override { return m_sFileName; }
    SORV_EXCEPTION_COPY_MEMBERS(CXMLParseException)

private:
    std::string m_sFileName;
};

class CSORVNotFoundException : public CSORVBaseException {
public:
    using CSORVBaseException::CSORVBaseException;
    SORV_EXCEPTION_COPY_MEMBERS(CSORVNotFoundException)
};

class CSORVNotImplException : public CSORVBaseException {
public:
    CSORVNotImplException(eFAULT_ID id, std::string sourceFile, int32_t line, std::string message);
    SORV_EXCEPTION_COPY_MEMBERS(CSORVNotImplException)
};

class CSORVIntegrityException : public CSORVBaseException {
public:
    using CSORVBaseException::CSORVBaseException;
    SORV_EXCEPTION_COPY_MEMBERS(CSORVIntegrityException)
};

class CSORVInvalidIndex : public CSORVBaseException {
public:
    using CSORVBaseException::CSORVBaseException;
    SORV_EXCEPTION_COPY_MEMBERS(CSORVInvalidIndex)
};

class CSORVFileException : public CSORVBaseException {
public:
    CSORVFileException(eFAULT_ID id, std::string sourceFile, int32_t line, std::string fileName,
                       std::string message);
    std::string GetFileName() const override { return m_sFileName; }
    SORV_EXCEPTION_COPY_MEMBERS(CSORVFileException)

private:
    std::string m_sFileName;
};

class CFileOpenException : public CSORVFileException {
public:
    CFileOpenException(eFAULT_ID id, std::string sourceFile, int32_t line, std::string fileName,
                       bool binary, std::string message);
    bool IsBinary() const { return m_bBinary; }
    SORV_EXCEPTION_COPY_MEMBERS(CFileOpenException)

private:
    bool m_bBinary;
};

class CFileReadException : public CSORVFileException {
public:
    CFileReadException(eFAULT_ID id, std::string sourceFile, int32_t line, std::string fileName,
                       bool binary, std::string message);
    bool IsBinary() const { return m_bBinary; }
    SORV_EXCEPTION_COPY_MEMBERS(CFileReadException)

private:
    bool m_bBinary;
};

class CFileWriteException : public CSORVFileException {
public:
    CFileWriteException(eFAULT_ID id, std::string sourceFile, int32_t line, std::string fileName,
                        bool binary, std::string message);
    bool IsBinary() const { return m_bBinary; }
    SORV_EXCEPTION_COPY_MEMBERS(CFileWriteException)

private:
    bool m_bBinary;
};

#undef SORV_EXCEPTION_COPY_MEMBERS

} // namespace VEXA::SORV
