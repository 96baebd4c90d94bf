#pragma once
// The foundation library's exception family. CKivSuppException is what the library's
// own classes throw: a numeric code whose message comes from one table of error texts,
// so that every class reports alike. Thrown by value, caught by reference.

#include <cstdint>
#include <exception>
#include <string>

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

} // namespace VEXA::KIV::GENERIC

// Throws CKivSuppException with the place of the throw.
#define KIV_THROW(code, text)                                                                      \
    throw ::VEXA::KIV::GENERIC::CKivSuppException(                                                 \
        ::VEXA::KIV::GENERIC::CKivSuppException::code, (text), __FILE__, __LINE__)
