#pragma once
// The exception of a hardware fault that code may continue after.
//
// On this system no fault is turned into an exception: SIGSEGV, SIGBUS, SIGFPE and
// SIGILL go to the crash handler (platform/crash), which logs the crash and ends the
// process, because continuing after a fault is not safe on POSIX and floating-point
// traps stay off. The class exists because the outer entry points' catch sequence names
// it, for a fault that is recoverable by design; there is none on Linux, so nothing in
// the suite raises it. Like the framework's exceptions it is thrown as a pointer to a
// heap object and deleted by the catcher.

#include "platform/crash/Crash.h"
#include "platform/framework/Exception.h"

#include <cstdint>
#include <string>

namespace VEXA::PEAKORA::EXCEPTION {

class CRecoverableSEHException : public platform::framework::CException {
public:
    // The fault's code (0xC0000005 and the like) and its report (fault reason,
    // registers, stack trace), which must outlive the exception.
    CRecoverableSEHException(uint32_t code, const platform::crash::CrashReport* pointers);

    const char* GetRuntimeClassName() const override { return "CRecoverableSEHException"; }

    // The fault reason of the report; the help context is set to 0. Always true.
    bool GetErrorMessage(std::string& text, uint32_t* helpContext = nullptr) const;
    // The fault reason when it is shorter than maxChars (true); otherwise the buffer is
    // emptied (false).
    bool GetErrorMessage(char* buffer, uint32_t maxChars,
                         uint32_t* helpContext = nullptr) const override;
    // Reports itself through ProcessSEHException with no function name; answers 1.
    int ReportError(uint32_t type = platform::framework::MB_OK, uint32_t messageId = 0) override;

    uint32_t GetCode() const { return m_Code; }
    const platform::crash::CrashReport* GetExceptionPointers() const { return m_Pointers; }

private:
    uint32_t m_Code;
    const platform::crash::CrashReport* m_Pointers;
};

} // namespace VEXA::PEAKORA::EXCEPTION
