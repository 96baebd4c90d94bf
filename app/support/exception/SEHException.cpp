/*
 * Supplies the crash report's fault reason as the exception's text and passes a self-report to
 * ProcessSEHException, which in turn fetches that text through the buffer overload here.
 */
#include "app/support/exception/SEHException.h"

#include "app/support/exception/ExceptionHandling.h"

namespace VEXA::PEAKORA::EXCEPTION {

CRecoverableSEHException::CRecoverableSEHException(uint32_t code,
                                                   const platform::crash::CrashReport* pointers)
    : m_Code(code), m_Pointers(pointers) {}

bool CRecoverableSEHException::GetErrorMessage(std::string& text, uint32_t* helpContext) const {
    if (helpContext)
        *helpContext = 0;
    text = m_Pointers ? m_Pointers->faultReason : std::string();
    return true;
}

bool CRecoverableSEHException::GetErrorMessage(char* buffer, uint32_t maxChars,
                                               uint32_t* helpContext) const {
    std::string text;
    GetErrorMessage(text, helpContext);
    // Strictly shorter, to leave room for the terminating null: with maxChars 512 a reason of 511
    // characters is copied, one of 512 empties the buffer.
    if (text.size() < maxChars) {
        platform::framework::CopyToBuffer(text, buffer, maxChars);
        return true;
    }
    platform::framework::CopyToBuffer(std::string(), buffer, maxChars);
    return false;
}

int CRecoverableSEHException::ReportError(uint32_t, uint32_t) {
    ProcessSEHException(this, std::string());
    return 1;
}

} // namespace VEXA::PEAKORA::EXCEPTION
