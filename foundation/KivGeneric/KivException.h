#pragma once
// The foundation library's exception family. CKivSuppException is what the library's
// own classes throw: a numeric code whose message comes from one table of error texts,
// so that every class reports alike. Thrown by value, caught by reference.

#include <cstdint>
#include <exception>
#include <string>

namespace platform::framework {
class CException;
}

namespace VEXA::KIV::GENERIC {

class CKivException : public std::exception {
public:
    CKivException(int32_t errorNumber, std::string message, std::string sourceFile, int32_t line,
                  std::string kindName);
    CKivException(const CKivException&) = default;
    CKivException& operator=(const CKivException&) = default;
    ~CKivException() override;

    // "<kind>::<message> in line <line> of file <file>", composed once and kept.
    const char* what() const noexcept override;
    // The message alone; what the main program hands to the error manager.
    std::string GetErrorText() const { return m_Message; }

    int32_t GetErrorNumber() const { return m_ErrorNumber; }
    const std::string& GetSourceFile() const { return m_SourceFile; }
    int32_t GetLine() const { return m_Line; }
    const std::string& GetKindName() const { return m_KindName; }

protected:
    int32_t m_ErrorNumber;
    std::string m_Message;
    std::string m_SourceFile;
    int32_t m_Line;
    std::string m_KindName;
    mutable std::string m_ComposedText;
};

class CKivSuppException : public CKivException {
public:
    enum EErrorCode : int32_t {
        eUnknownError = 0,
        eMessage = 1,
        eNullPointer = 2,
        eReadError = 3,
        eWriteError = 4,
        eFileExists = 5,
        eFileDoesNotExist = 6,
        eDirectoryDoesNotExist = 7,
        eInvalidDirectoryName = 8,
        eInvalidDriveName = 9,
        eNotADirectory = 10,
        eMakeDirectoryFailed = 11,
        eFileInformation = 12,
        eFileInformationAccessDenied = 13,
        eDirectoryNotEmpty = 14,
        eFileTooLarge = 15,
        eBinaryNotByteArray = 16,
        eBinaryNullData = 17,
        eBinaryNotOneDimension = 18,
        eBinaryVariantNotAccessible = 19,
        eBinaryNotAccessible = 20,
        eBinaryReaderOutOfBounds = 21,
        eBinaryReaderWrongMagic = 22,
        eVersionAsString = 23,
        eVersionAsLong = 24,
        eVersionMajor = 25,
        eVersionMinor = 26,
        eVersionEquals = 27,
        eVersionStream = 28,
        eBinaryReaderWrongVersion = 29,
        eRegistryConnect = 30,
        eRegistryCreateKey = 31,
        eRegistryOpenKey = 32,
        eRegistryGetValue = 33,
        eRegistrySetValue = 34,
        eCryptoContext = 35,
        eCryptoRetrieveKey = 36,
        eCryptoCreateKey = 37,
        eCryptoUnknownKeyType = 38,
        eCryptoDecodeKey = 39,
        eCryptoExportKey = 40,
        eCryptoExportNonPublic = 41,
        eCryptoEncrypt = 42,
        eCryptoDecrypt = 43,
        eCryptoPasswordFormat = 44,
        eInterface = 45,
        eDateTimeIllegalValues = 46,
        eDateTimeIllegalTimezone = 47,
        eMagicNumberNotInitialized = 48,
        eDiskFreeInformation = 49,
    };

    CKivSuppException(EErrorCode code, const std::string& text, const std::string& sourceFile,
                      int32_t line);

    // The message of a code with its argument, without throwing.
    static std::string FindErrorCodeText(EErrorCode code, const std::string& text);

    EErrorCode GetErrorCode() const { return m_ErrorCode; }

private:
    EErrorCode m_ErrorCode;
};

// What a crash report knows of a fault, in the shape of the platform's exception
// pointers: the fault's code (0xC0000005 and the like) and the faulting address.
struct SEHExceptionRecord {
    uint32_t ExceptionCode = 0;
    const void* ExceptionAddress = nullptr;
};
struct SEHExceptionPointers {
    const SEHExceptionRecord* ExceptionRecord = nullptr;
};

// A processor or system fault described as a library exception, for the text of a crash
// report. No fault is turned into an exception that code continues after (the crash
// handler ends the process); this class only names the fault.
class CSEH_Exception : public CKivException {
public:
    CSEH_Exception(uint32_t exceptionCode, int32_t number);
    CSEH_Exception(uint32_t exceptionCode, const SEHExceptionPointers* pointers, int32_t number);

    // The platform's constant name of the code ("EXCEPTION_ACCESS_VIOLATION"), or
    // "Unknown SEH Exception"; followed by " at address %p" when the pointers carry a
    // faulting address.
    static std::string GetErrorTextSEH(uint32_t exceptionCode,
                                       const SEHExceptionPointers* pointers);
    // The code a fatal signal stands for (SIGSEGV is an access violation, and so on); 0
    // for a signal that is no fault.
    static uint32_t CodeOfSignal(int signal, int signalCode);
};

// A framework exception (file errors above all) carried as a library exception with the
// framework's message text.
class CMFCException : public CKivException {
public:
    // With deleteException the framework exception is deleted here (its Delete), as the
    // framework's heap exceptions must be once handled.
    CMFCException(platform::framework::CException* exception, bool deleteException,
                  const std::string& sourceFile, int32_t line);
    CMFCException(const CMFCException&) = default;

    // The exception's own message (asked for with a buffer of 5000 characters).
    static std::string ExtractMessage(const platform::framework::CException* exception);
};

} // namespace VEXA::KIV::GENERIC

// Throws CKivSuppException with the place of the throw.
#define KIV_THROW(code, text)                                                                      \
    throw ::VEXA::KIV::GENERIC::CKivSuppException(::VEXA::KIV::GENERIC::CKivSuppException::code,   \
                                                  (text), __FILE__, __LINE__)
