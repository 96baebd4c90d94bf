/*
 * Builds the layer's exceptions, each carrying a fault id, the raising source position and a
 * message text. The subclass constructors hand these up to the base and add at most calibrator
 * codes, a data file name or a binary flag. The open, read and write exceptions pass through
 * CSORVFileException, which looks up the file name for them.
 */
#include "dataaccess/SORVGeneric/SORVException.h"

#include "dataaccess/SORVHelper/StdFileHelper.h"

#include <utility>

namespace VEXA::SORV {

CSORVBaseException::CSORVBaseException(eFAULT_ID id, std::string sourceFile, int32_t line,
                                       std::string message)
    : m_sMessage(std::move(message)), m_sSourceFile(std::move(sourceFile)), m_nSourceLine(line),
      m_eID(id) {}

CSORVBaseException::~CSORVBaseException() = default;

// The pointer refers to this object's own string, so it is valid only while the exception lives
// and is not assigned to.
const char* CSORVBaseException::what() const noexcept {
    return m_sMessage.c_str();
}

std::string CSORVBaseException::GetFileName() const {
    return std::string();
}

// A subclass without its own override would be copied through here and lose its class and extra
// fields.
CSORVBaseException* CSORVBaseException::clone() const {
    return new CSORVBaseException(*this);
}

// A throw uses the type named here, not the dynamic one, so each subclass needs its own override
// to be caught as itself.
void CSORVBaseException::throwme() const {
    throw CSORVBaseException(*this);
}

CCalibrationException::CCalibrationException(eFAULT_ID id, std::string sourceFile, int32_t line,
                                             std::string message, int32_t strategy,
                                             int32_t quorError)
    : CSORVBaseException(id, std::move(sourceFile), line, std::move(message)),
      m_nStrategy(strategy), m_nQUORError(quorError) {}

CSORVNotImplException::CSORVNotImplException(eFAULT_ID id, std::string sourceFile, int32_t line,
                                             std::string message)
    : CSORVBaseException(id, std::move(sourceFile), line, std::move(message)) {}

CSORVFileException::CSORVFileException(eFAULT_ID id, std::string sourceFile, int32_t line,
                                       std::string fileName, std::string message)
    : CSORVBaseException(id, std::move(sourceFile), line, std::move(message)),
      // The file as it stands on disk: the layer builds its names from upper-case
      // constants, and the person must find the file the message names.
      m_sFileName(CFileHelper::AsOnDisk(fileName)) {}

// The inherited four-argument constructors leave m_sFileName empty; only this one fills it.
CXMLParseException::CXMLParseException(eFAULT_ID id, std::string sourceFile, int32_t line,
                                       std::string message, const std::string& fileName)
    : CSORVBaseException(id, std::move(sourceFile), line, std::move(message)),
      m_sFileName(CFileHelper::AsOnDisk(fileName)) {}

// The base resolves the file name; binary is merely stored and does not alter the message.
CFileOpenException::CFileOpenException(eFAULT_ID id, std::string sourceFile, int32_t line,
                                       std::string fileName, bool binary, std::string message)
    : CSORVFileException(id, std::move(sourceFile), line, std::move(fileName), std::move(message)),
      m_bBinary(binary) {}

CFileReadException::CFileReadException(eFAULT_ID id, std::string sourceFile, int32_t line,
                                       std::string fileName, bool binary, std::string message)
    : CSORVFileException(id, std::move(sourceFile), line, std::move(fileName), std::move(message)),
      m_bBinary(binary) {}

CFileWriteException::CFileWriteException(eFAULT_ID id, std::string sourceFile, int32_t line,
                                         std::string fileName, bool binary, std::string message)
    : CSORVFileException(id, std::move(sourceFile), line, std::move(fileName), std::move(message)),
      m_bBinary(binary) {}

} // namespace VEXA::SORV
