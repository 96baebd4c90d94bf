#pragma once
// Exception routing of the main program: every outer entry point (command handlers,
// dialog actions, automation and report-data methods) runs its body through CallGuarded,
// which catches each kind of exception the program raises and hands it to that kind's
// reporting routine. The routines turn it into an error-manager message code with up to
// five inserts and either pop it up (dialog flag set) or only log it (flag clear),
// through the error manager's dispatch interface.
//
// The same module installs the crash handler over platform/crash: a hardware fault or
// an abort writes the fault reason, the registers and the stack trace to the error
// manager's log (to standard error when it cannot be reached), shows the crash dialog
// program for interactive starts, and ends the process with the signal. No fault is ever
// turned into an exception (see SEHException.h).
//
// Main thread only, except for the crash filter, which runs on the faulting thread.

#include "analysis/objects/PELTException.h"
#include "app/support/PKException.h"
#include "app/support/exception/SEHException.h"
#include "foundation/KivGeneric/KivException.h"
#include "interfaces/Faultkeeper.h"
#include "platform/com/ComError.h"
#include "platform/crash/Crash.h"
#include "platform/framework/Exception.h"
#include "platform/resource/Resource.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace VEXA::PEAKORA::EXCEPTION {

// Message codes of the routing (facility 0x820, texts in PeakoraMsg).
inline constexpr int32_t kStructuredException = PKMessageCode(0xC820003B);
inline constexpr int32_t kGeneralException = PKMessageCode(0xC820003C);
inline constexpr int32_t kKELMException = PKMessageCode(0xC820003D);
inline constexpr int32_t kComException = PKMessageCode(0xC820003E);
inline constexpr int32_t kCrashReason = PKMessageCode(0xC8200040);
inline constexpr int32_t kCrashRegisters = PKMessageCode(0xC8200041);
inline constexpr int32_t kCrashStackTrace = PKMessageCode(0xC8200042);
inline constexpr int32_t kExceptionInFunction = PKMessageCode(0xC8200043);

// The crash dialog program, looked for beside the module given to InitExceptionHandling.
inline constexpr const char* kCrashDialogProgram = "CrashInformation";

// Keeps the error-manager connection (replacing an earlier one), installs the crash
// filter for the process and stores the dialog flag; with the flag set the crash dialog
// program beside `instance` (null: the running program) is looked up now, so nothing
// has to be found at crash time. 0 when the crash filter could not be installed (the
// connection stays), else 1.
int InitExceptionHandling(platform::resource::ModuleHandle instance,
                          Faultkeeper::IFaultkeeperPtr faultkeeper, bool dialog);
// Removes the crash filter, forgets the crash dialog and releases the connection; 1.
int ExitExceptionHandling();
// True between InitExceptionHandling and ExitExceptionHandling: the process's routing has
// been started (a library called by the program leaves it as it found it).
bool IsExceptionHandlingStarted();
// Sets the dialog flag (pop-ups and the crash dialog) and returns the previous one.
// Automation methods clear it for one call so that a driven program never blocks in a
// box.
bool EnableExceptionDialog(bool flag);

// The connection and the crash dialog program in use (empty when none).
Faultkeeper::IFaultkeeperPtr GetFaultkeeper();
std::string CrashDialogProgram();

// The crash filter: logs the crash, or writes it to standard error when the error
// manager cannot be reached. The crash layer then starts the crash dialog (dialog flag
// set) and ends the process with the signal's default action.
void ExceptionCallback(const platform::crash::CrashReport& report);
// Writes the crash through WriteKELMLogFileP, severity 3: one line with the fault
// reason (0xC8200040), one with the registers (0xC8200041) and one per stack-trace line
// (0xC8200042). False when there is no connection or a call failed.
bool LogException(const platform::crash::CrashReport& report);

// The reporting routines. A non-empty function name is logged first (0xC8200043).
// Without a connection, and when a call to the error manager fails, the message goes to
// standard error instead, so that no report is lost; they never throw.
void ProcessException(const CPKException& exception, const std::string& functionName);
void ProcessPELTException(PELT::CPELTException& exception, const std::string& functionName);
void ProcessSEHException(CRecoverableSEHException* exception, const std::string& functionName);
void ProcessGeneralException(platform::framework::CException* exception,
                             const std::string& functionName);
void ProcessKELMException(const KIV::GENERIC::CKivException& exception,
                          const std::string& functionName);
void ProcessComErrorException(const platform::com::_com_error& error,
                              const std::string& functionName);

// The text ProcessComErrorException reports for an error (insert 1 of 0xC820003E).
std::string ComErrorText(const platform::com::_com_error& error);

// The catch sequence of an outer entry point: runs body and routes what it throws,
// in this order: CPKException, CKivException, _com_error, CRecoverableSEHException*,
// CPELTException*, the framework's CException* (the heap objects deleted after their
// report). functionName is "Class::Method". True when body ended normally. Anything
// else (std::bad_alloc, ...) is not caught here and ends in the crash handler.
template <class Body> bool CallGuarded(std::string_view functionName, Body&& body) {
    try {
        std::forward<Body>(body)();
        return true;
    } catch (CPKException& e) {
        ProcessException(e, std::string(functionName));
    } catch (KIV::GENERIC::CKivException& e) {
        ProcessKELMException(e, std::string(functionName));
    } catch (platform::com::_com_error& e) {
        ProcessComErrorException(e, std::string(functionName));
    } catch (CRecoverableSEHException* e) {
        ProcessSEHException(e, std::string(functionName));
        e->Delete();
    } catch (PELT::CPELTException* e) {
        ProcessPELTException(*e, std::string(functionName));
        e->Delete();
    } catch (platform::framework::CException* e) {
        ProcessGeneralException(e, std::string(functionName));
        e->Delete();
    }
    return false;
}

// For an entry point that itself answers a value (an automation method's HRESULT): the
// body's result, or `failed` when it threw a routed exception.
template <class Result, class Body>
Result CallGuarded(std::string_view functionName, Result failed, Body&& body) {
    Result result = failed;
    if (!CallGuarded(functionName, [&] { result = std::forward<Body>(body)(); }))
        return failed;
    return result;
}

// Clears (or sets) the dialog flag for a scope and restores the previous value.
class CExceptionDialogScope {
public:
    explicit CExceptionDialogScope(bool flag) : m_Previous(EnableExceptionDialog(flag)) {}
    ~CExceptionDialogScope() { EnableExceptionDialog(m_Previous); }
    CExceptionDialogScope(const CExceptionDialogScope&) = delete;
    CExceptionDialogScope& operator=(const CExceptionDialogScope&) = delete;

private:
    bool m_Previous;
};

} // namespace VEXA::PEAKORA::EXCEPTION
