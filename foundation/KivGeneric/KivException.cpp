#include "foundation/KivGeneric/KivException.h"

#include "platform/crt/Format.h"

namespace VEXA::KIV::GENERIC {

CKivException::CKivException(int32_t errorNumber, std::string message, std::string sourceFile,
                             int32_t line, std::string kindName)
    : m_ErrorNumber(errorNumber), m_Message(std::move(message)), m_SourceFile(std::move(sourceFile)),
      m_Line(line), m_KindName(std::move(kindName)) {}

CKivException::~CKivException() = default;

const char* CKivException::what() const noexcept {
    if (m_ComposedText.empty()) {
        try {
            m_ComposedText = m_KindName + "::" + m_Message + " in line " +
                             platform::crt::Format("%d", m_Line) + " of file " + m_SourceFile;
        } catch (...) {
            return "CKivException";
        }
    }
    return m_ComposedText.c_str();
}

namespace {

struct ErrorText {
    const char* before;
    bool usesArgument;
    const char* after;
};

// Index = error code.
const ErrorText kErrorTexts[] = {
    {"Unknown error", false, ""},
    {"", true, ""},
    {"NULL pointer to be dereferenced", false, ""},
    {"Read error from file ", true, ""},
    {"Write error on file ", true, ""},
    {"File ", true, " exists"},
    {"File ", true, " does not exist"},
    {"Directory ", true, " does not exist"},
    {"'", true, "' is not a valid directory name"},
    {"'", true, "' is not a valid drive name"},
    {"'", true, "' is not a directory"},
    {"Make directory '", true, "' failed"},
    {"Cannot get information for file/directory '", true, "'."},
    {"Cannot get information for file/directory '", true, "' -- access denied."},
    {"Directory '", true, "' is not empty"},
    {"File '", true, "' is too large"},
    {"The variant passed to CBinary constructor is not of type VT_ARRAY|VT_UI1", false, ""},
    {"The variant passed to CBinary constructor has data pointer NULL", false, ""},
    {"The variant passed to CBinary constructor is not of dimension 1", false, ""},
    {"The data of variant passed to CBinary constructor is not accessible", false, ""},
    {"The data of the CBinary is not accessible", false, ""},
    {"Reading from CBinaryReader out of bounds (", true, ")"},
    {"Reading wrong CMagicNumber from CBinaryReader (", true, ")"},
    {"Calling AsString() on an uninitialized CVersionNumber", false, ""},
    {"Calling AsLong() on an uninitialized CVersionNumber", false, ""},
    {"Calling GetMajorNumber() on an uninitialized CVersionNumber", false, ""},
    {"Calling GetMinorNumber() on an uninitialized CVersionNumber", false, ""},
    {"Calling operator==() on an uninitialized CVersionNumber", false, ""},
    {"Calling operator<<() on an uninitialized CVersionNumber", false, ""},
    {"Reading wrong CVersionNumber from CBinaryReader (", true, ")"},
    {"CRegistryHelper: Cannot connect to registry", false, ""},
    {"CRegistryHelper: Cannot create key ", true, ""},
    {"CRegistryHelper: Cannot open key ", true, ""},
    {"CRegistryHelper: Cannot get value for key ", true, ""},
    {"CRegistryHelper: Cannot set value for key", true, ""},
    {"CCrypto: Cannot create a Crypto-API context (", true, ")"},
    {"CCrypto: Cannot retrieve key from context (", true, ")"},
    {"CCrypto: Cannot create key in context (", true, ")"},
    {"CCrypto: Cannot create a key of type UNKNOWN (programming error)", false, ""},
    {"CCrypto: Cannot decode key from passed data (", true, ")"},
    {"CCrypto: Cannot export key (", true, ")"},
    {"CCrypto: Cannot export an non-public key without encrypting it", false, ""},
    {"CCrypto: Cannot encrypt data (", true, ")"},
    {"CCrypto: Cannot decrypt data (", true, ")"},
    {"CCrypto: Unsupported format for password: ", true, ""},
    {"Interface: ", true, ""},
    {"DateTime: Illegal values", true, ""},
    {"DateTime: Illegal timezone", true, ""},
    {"Using a CMagicNumber that is not initialized.", false, ""},
    {"Cannot get disk free information for directory '", true, "'."},
};

constexpr int32_t kTextCount = static_cast<int32_t>(sizeof kErrorTexts / sizeof kErrorTexts[0]);

} // namespace

std::string CKivSuppException::FindErrorCodeText(EErrorCode code, const std::string& text) {
    int32_t c = static_cast<int32_t>(code);
    if (c < 0 || c >= kTextCount)
        return platform::crt::Format("Error code 0x%lx without known error code", c);
    const ErrorText& e = kErrorTexts[c];
    std::string message = e.before;
    if (e.usesArgument) message += text;
    message += e.after;
    return message;
}

CKivSuppException::CKivSuppException(EErrorCode code, const std::string& text,
                                     const std::string& sourceFile, int32_t line)
    : CKivException(-1, FindErrorCodeText(code, text), sourceFile, line, "CKivSuppException"),
      m_ErrorCode(code) {}

} // namespace VEXA::KIV::GENERIC
