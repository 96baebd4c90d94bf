/*
 * Builds the texts of the library's exceptions and keeps message, place and kind apart in the
 * common base until what() joins them. Each derived class first turns its own source into a
 * message: an error code through one table, a fault code through another, a framework exception
 * through its own message call. Those helpers are static, so they can run in the base initializer,
 * before any member of the derived object exists. CodeOfSignal adds a step in front, mapping
 * signals to fault codes that GetErrorTextSEH can name.
 */
#include "foundation/KivGeneric/KivException.h"

#include "platform/crt/Format.h"
#include "platform/framework/Exception.h"

#include <csignal>

namespace VEXA::KIV::GENERIC {

CKivException::CKivException(int32_t errorNumber, std::string message, std::string sourceFile,
                             int32_t line, std::string kindName)
    : m_ErrorNumber(errorNumber), m_Message(std::move(message)),
      m_SourceFile(std::move(sourceFile)), m_Line(line), m_KindName(std::move(kindName)) {}

CKivException::~CKivException() = default;

const char* CKivException::what() const noexcept {
    if (m_ComposedText.empty()) {
        try {
            m_ComposedText = m_KindName + "::" + m_Message + " in line " +
                             platform::crt::Format("%d", m_Line) + " of file " + m_SourceFile;
        } catch (...) {
            // Joining strings can run out of memory, and an exception leaving a noexcept function
            // would end the process; a literal needs no allocation.
            return "CKivException";
        }
    }
    return m_ComposedText.c_str();
}

namespace {

// A message cut in two around its argument. Where usesArgument is false, the text passed by the
// caller is dropped.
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

// Counted from the table, so a row appended for a new code widens the range check by itself; 50
// rows cover codes 0 to 49. A row inserted in the middle would shift the texts of the codes after
// it.
constexpr int32_t kTextCount = static_cast<int32_t>(sizeof kErrorTexts / sizeof kErrorTexts[0]);

} // namespace

std::string CKivSuppException::FindErrorCodeText(EErrorCode code, const std::string& text) {
    int32_t c = static_cast<int32_t>(code);
    // A cast can put a value outside the table into the enum; it gets a text naming the number
    // instead of a read past the array.
    if (c < 0 || c >= kTextCount)
        return platform::crt::Format("Error code 0x%lx without known error code", c);
    // Code 14 with text tmp gives "Directory 'tmp' is not empty".
    const ErrorText& e = kErrorTexts[c];
    std::string message = e.before;
    if (e.usesArgument)
        message += text;
    message += e.after;
    return message;
}

// The base's error number is -1 whatever the code, so a handler that must tell errors apart needs
// GetErrorCode.
CKivSuppException::CKivSuppException(EErrorCode code, const std::string& text,
                                     const std::string& sourceFile, int32_t line)
    : CKivException(-1, FindErrorCodeText(code, text), sourceFile, line, "CKivSuppException"),
      m_ErrorCode(code) {}

} // namespace VEXA::KIV::GENERIC

namespace VEXA::KIV::GENERIC {

namespace {

struct SEHName {
    uint32_t code;
    const char* name;
};

// Has to contain each nonzero code that CodeOfSignal returns, or that fault would be reported as
// unknown.
const SEHName kSEHNames[] = {
    {0x80000001, "EXCEPTION_GUARD_PAGE"},
    {0x80000002, "EXCEPTION_DATATYPE_MISALIGNMENT"},
    {0x80000003, "EXCEPTION_BREAKPOINT"},
    {0x80000004, "EXCEPTION_SINGLE_STEP"},
    {0xC0000005, "EXCEPTION_ACCESS_VIOLATION"},
    {0xC0000006, "EXCEPTION_IN_PAGE_ERROR"},
    {0xC0000008, "EXCEPTION_INVALID_HANDLE"},
    {0xC000001D, "EXCEPTION_ILLEGAL_INSTRUCTION"},
    {0xC0000025, "EXCEPTION_NONCONTINUABLE_EXCEPTION"},
    {0xC0000026, "EXCEPTION_INVALID_DISPOSITION"},
    {0xC000008C, "EXCEPTION_ARRAY_BOUNDS_EXCEEDED"},
    {0xC000008D, "EXCEPTION_FLT_DENORMAL_OPERAND"},
    {0xC000008E, "EXCEPTION_FLT_DIVIDE_BY_ZERO"},
    {0xC000008F, "EXCEPTION_FLT_INEXACT_RESULT"},
    {0xC0000090, "EXCEPTION_FLT_INVALID_OPERATION"},
    {0xC0000091, "EXCEPTION_FLT_OVERFLOW"},
    {0xC0000092, "EXCEPTION_FLT_STACK_CHECK"},
    {0xC0000093, "EXCEPTION_FLT_UNDERFLOW"},
    {0xC0000094, "EXCEPTION_INT_DIVIDE_BY_ZERO"},
    {0xC0000095, "EXCEPTION_INT_OVERFLOW"},
    {0xC0000096, "EXCEPTION_PRIV_INSTRUCTION"},
    {0xC00000FD, "EXCEPTION_STACK_OVERFLOW"},
};

} // namespace

std::string CSEH_Exception::GetErrorTextSEH(uint32_t exceptionCode,
                                            const SEHExceptionPointers* pointers) {
    std::string text = "Unknown SEH Exception";
    for (const SEHName& n : kSEHNames)
        if (n.code == exceptionCode)
            text = n.name;
    // Pointers, record and address can each be null, as with the two-argument constructor; the
    // text then ends after the name.
    if (pointers && pointers->ExceptionRecord && pointers->ExceptionRecord->ExceptionAddress)
        text +=
            platform::crt::Format(" at address %p", pointers->ExceptionRecord->ExceptionAddress);
    return text;
}

// Only SIGILL and SIGFPE are split further by signalCode, the si_code of the signal. SIGFPE with
// FPE_INTDIV becomes 0xC0000094, which GetErrorTextSEH names EXCEPTION_INT_DIVIDE_BY_ZERO.
uint32_t CSEH_Exception::CodeOfSignal(int signal, int signalCode) {
    switch (signal) {
    case SIGSEGV:
        return 0xC0000005;
    case SIGBUS:
        return 0x80000002;
    case SIGILL:
        return signalCode == ILL_PRVOPC ? 0xC0000096 : 0xC000001D;
    case SIGTRAP:
        return 0x80000003;
    case SIGFPE:
        switch (signalCode) {
        case FPE_INTDIV:
            return 0xC0000094;
        case FPE_INTOVF:
            return 0xC0000095;
        case FPE_FLTDIV:
            return 0xC000008E;
        case FPE_FLTOVF:
            return 0xC0000091;
        case FPE_FLTUND:
            return 0xC0000093;
        case FPE_FLTRES:
            return 0xC000008F;
        case FPE_FLTSUB:
            return 0xC000008C;
        // Takes FPE_FLTINV and any code not listed, so a SIGFPE still yields a fault code.
        default:
            return 0xC0000090;
        }
    default:
        return 0;
    }
}

CSEH_Exception::CSEH_Exception(uint32_t exceptionCode, int32_t number)
    : CSEH_Exception(exceptionCode, nullptr, number) {}

CSEH_Exception::CSEH_Exception(uint32_t exceptionCode, const SEHExceptionPointers* pointers,
                               int32_t number)
    : CKivException(number, GetErrorTextSEH(exceptionCode, pointers), "unknown location", 0,
                    "CSEH_Exception") {}

std::string CMFCException::ExtractMessage(const platform::framework::CException* exception) {
    if (!exception)
        return "<MFCException: NULL>";
    char buffer[5000] = {};
    // The buffer starts zeroed, so its first character can be tested even if nothing was written.
    // A failed call and an empty message both end in the placeholder.
    if (!exception->GetErrorMessage(buffer, sizeof buffer) || buffer[0] == '\0')
        return "<unable to retrieve message text from MFC-Exception>";
    return buffer;
}

CMFCException::CMFCException(platform::framework::CException* exception, bool deleteException,
                             const std::string& sourceFile, int32_t line)
    : CKivException(-1, ExtractMessage(exception), sourceFile, line, "MFCException") {
    // The base already holds its own copy of the message, so deleting is possible only now, after
    // ExtractMessage has run. The caller must not use the pointer afterwards.
    if (exception && deleteException)
        exception->Delete();
}

} // namespace VEXA::KIV::GENERIC
