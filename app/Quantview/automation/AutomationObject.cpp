/*
 * Supports the automation calls with message texts, an optional call log and the conversion of a
 * thrown exception into an HRESULT with error text, and keeps the class objects that the process
 * offers through COM. The logging flag and the error manager come from the application object, and
 * the code also works when there is none. An exception is logged by the routine for its type,
 * turned into text, then reported under the class and interface of the failing call. Class objects
 * are first stored by SetClassObject and become reachable only with RegisterClassObjects; a
 * nonzero cookie marks an entry as registered.
 */
#include "app/Quantview/automation/AutomationObject.h"

#include "app/Quantview/program/QuantviewStartup.h"
#include "app/Quantview/program/QuantviewStrings.h"

#include "app/support/exception/ExceptionHandling.h"
#include "dataaccess/SORVGeneric/SORVException.h"
#include "platform/com/ClassStore.h"
#include "platform/ui/Application.h"

#include <cctype>
#include <filesystem>

namespace VEXA::PEAKORA {

namespace com = platform::com;

namespace {
constexpr const char* kPKExceptionText = "PK Exception occured";
constexpr const char* kGeneralExceptionText = "General Exception occured";
constexpr uint32_t kGeneralMessageChars = 512;
constexpr int32_t kErrorSeverity = 3;

// Without the program's application object (a test, a tool) the flag lives here.
bool g_bLoggingWithoutApp = false;

// The cast gives null both when no application object exists and when it is of another class, so
// callers must test the result.
CPeakoraApp* PeakoraApp() {
    return dynamic_cast<CPeakoraApp*>(platform::ui::AfxGetApp());
}
} // namespace

std::string AutomationText(uint32_t id) {
    return LoadQuantviewString(id);
}

// Handles d, i, u and s only. Flags, width and l are skipped without effect, so "%05ld" with 42
// gives "42", not "00042". Arguments are taken in order, and surplus ones are ignored.
std::string FormatAutomationText(std::string_view format,
                                 const std::vector<FormatArgument>& arguments) {
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // A directive: flags, width, the length letter l, then the conversion.
        size_t j = i + 1;
        while (j < format.size() &&
               std::string_view(" -+#0").find(format[j]) != std::string_view::npos)
            ++j;
        while (j < format.size() && std::isdigit(static_cast<unsigned char>(format[j])))
            ++j;
        while (j < format.size() && format[j] == 'l')
            ++j;
        const char conversion = j < format.size() ? format[j] : '\0';
        const bool known =
            conversion == 'd' || conversion == 'i' || conversion == 'u' || conversion == 's';
        // An unknown conversion, or one with no argument left, is copied as it stands and uses up
        // no argument: "%x %d" with 7 gives "%x 7". When the text ends inside a directive, as in
        // "50%", the rest is copied and i moves to the end to stop the loop.
        if (!known || next >= arguments.size()) {
            out += format.substr(i, j < format.size() ? j - i + 1 : j - i);
            i = j < format.size() ? j : format.size();
            continue;
        }
        const FormatArgument& a = arguments[next++];
        // The type held by the argument decides the output, not the conversion letter, so a number
        // given for %s still prints as a number.
        if (const auto* n = std::get_if<long long>(&a))
            out += std::to_string(*n);
        else
            out += std::get<std::string>(a);
        i = j;
    }
    return out;
}

Faultkeeper::IFaultkeeperPtr AutomationFaultkeeper() {
    CPeakoraApp* app = PeakoraApp();
    return app ? app->m_pFaultkeeper : nullptr;
}

bool AutomationLogging() {
    CPeakoraApp* app = PeakoraApp();
    return app ? app->m_bAutomationLogging : g_bLoggingWithoutApp;
}

void SetAutomationLogging(bool logging) {
    if (CPeakoraApp* app = PeakoraApp())
        app->m_bAutomationLogging = logging;
    else
        g_bLoggingWithoutApp = logging;
}

namespace detail {

void TraceAutomationCall(const char* trace) {
    if (!AutomationLogging())
        return;
    const Faultkeeper::IFaultkeeperPtr keeper = AutomationFaultkeeper();
    if (!keeper)
        return;
    try {
        keeper->WriteKELMLogFileP(kIncomingAutomationCall, 0, trace ? trace : "", "", "", "", "");
    } catch (...) {
        // An error manager that went away must not fail the call it would only have logged.
    }
}

// The earlier setting is kept and put back by the destructor, so nested scopes leave the dialog
// off until the outermost one ends.
CallDialogScope::CallDialogScope() : m_bPrevious(EXCEPTION::EnableExceptionDialog(false)) {}
CallDialogScope::~CallDialogScope() {
    EXCEPTION::EnableExceptionDialog(m_bPrevious);
}

namespace {

// Falls back to the fixed text when there is no error manager, when it throws or when it answers
// an empty text.
std::string PKExceptionText(const CPKException& e) {
    std::string text = kPKExceptionText;
    if (const Faultkeeper::IFaultkeeperPtr keeper = AutomationFaultkeeper()) {
        try {
            std::string fromManager =
                keeper->GetMessageTextP(e.GetMessageId(), e.GetMessage1(), e.GetMessage2(),
                                        e.GetMessage3(), e.GetMessage4(), e.GetMessage5());
            if (!fromManager.empty())
                text = std::move(fromManager);
        } catch (...) {
            // The error manager could not give the text: the start text stands.
        }
    }
    return text;
}

std::string ComErrorDescription(const com::_com_error& e) {
    std::string text;
    // Codes from 0x200 up in FACILITY_ITF are defined by each interface, so a system message for
    // them could be misleading. For 0x80040201 only the description from the error info is used;
    // for 0x80004005 the system text comes first and the description follows after ":\n".
    const bool interfaceSpecific = com::HResultFacility(e.Error()) == com::FACILITY_ITF &&
                                   com::HResultCode(e.Error()) >= 0x200;
    if (!interfaceSpecific)
        text = com::ErrorMessage(e.Error());
    if (e.GetErrorInfo()) {
        if (!text.empty())
            text += ":\n";
        text += e.Description();
    }
    return text;
}

std::string FrameworkExceptionText(const platform::framework::CException& e) {
    char buffer[kGeneralMessageChars] = {};
    return e.GetErrorMessage(buffer, kGeneralMessageChars) ? std::string(buffer)
                                                           : std::string(kGeneralExceptionText);
}

// Logs what no routine of its own takes: the failing member, as the routines begin.
void LogFailingMember(const std::string& trace) {
    if (const Faultkeeper::IFaultkeeperPtr keeper = EXCEPTION::GetFaultkeeper()) {
        try {
            keeper->WriteKELMLogFileP(EXCEPTION::kExceptionInFunction, kErrorSeverity, trace, "",
                                      "", "", "");
        } catch (...) {
        }
    }
}

} // namespace

// Rethrows the stored exception so that the handlers can sort it by type. Their order matters: the
// CPELTException handler must stay before the one for its base CException, and the catch-all last.
// Whatever the type, the caller gets the result of ReportError for DISP_E_EXCEPTION.
HRESULT AutomationExceptionResult(std::exception_ptr error, const char* trace,
                                  const com::CLSID& clsid, const com::IID& iid) {
    const std::string context = trace ? trace : "";
    std::string text;
    try {
        std::rethrow_exception(error);
    } catch (CPKException& e) {
        EXCEPTION::ProcessException(e, context);
        text = PKExceptionText(e);
    } catch (KIV::GENERIC::CKivException& e) {
        EXCEPTION::ProcessKELMException(e, context);
        text = e.GetErrorText();
    } catch (com::_com_error& e) {
        EXCEPTION::ProcessComErrorException(e, context);
        text = ComErrorDescription(e);
    } catch (EXCEPTION::CRecoverableSEHException* e) {
        EXCEPTION::ProcessSEHException(e, context);
        char buffer[kGeneralMessageChars] = {};
        if (e && e->GetErrorMessage(buffer, kGeneralMessageChars))
            text = buffer;
        if (e)
            e->Delete();
    } catch (PELT::CPELTException* e) {
        // The analysis objects' text, as the user interface shows it.
        if (e) {
            EXCEPTION::ProcessPELTException(*e, context);
            text = FrameworkExceptionText(*e);
            // Exceptions thrown by pointer belong to the handler, so they are deleted here, but
            // only after their text has been copied out.
            e->Delete();
        } else {
            text = kGeneralExceptionText;
        }
    } catch (platform::framework::CException* e) {
        if (e) {
            EXCEPTION::ProcessGeneralException(e, context);
            text = FrameworkExceptionText(*e);
            e->Delete();
        } else {
            text = kGeneralExceptionText;
        }
    } catch (SORV::CSORVBaseException& e) {
        // The data access's fault, as the program's own message in the log.
        EXCEPTION::ProcessException(CPKException(e), context);
        text = e.what();
    } catch (std::exception& e) {
        LogFailingMember(context);
        text = e.what();
    } catch (...) {
        LogFailingMember(context);
        text = AutomationText(IDS_AUTO_UNKNOWN_ERROR);
    }
    return com::ReportError(clsid, text, iid, com::DISP_E_EXCEPTION);
}

} // namespace detail

// ---------------------------------------------------------------- the object map

CAutomationModule& CAutomationModule::Instance() {
    static CAutomationModule module;
    return module;
}

// Replacing the object of a known class revokes its registration first, so the new object is not
// served until RegisterClassObjects runs again. A null object empties a known entry, which stays
// in the list, and does nothing for an unknown class.
void CAutomationModule::SetClassObject(const com::CLSID& clsid, com::IUnknown* classObject) {
    for (Entry& e : m_Entries)
        if (e.clsid == clsid) {
            if (e.cookie)
                com::CoRevokeClassObject(std::exchange(e.cookie, 0));
            e.classObject = classObject;
            return;
        }
    if (classObject)
        m_Entries.push_back({clsid, com::ComPtr<com::IUnknown>(classObject), 0});
}

// Entries that are empty or already registered are skipped, so a repeated call adds only what is
// missing. One failure does not stop the others; the first failing code is returned.
HRESULT CAutomationModule::RegisterClassObjects() {
    HRESULT first = com::S_OK;
    for (Entry& e : m_Entries) {
        if (!e.classObject || e.cookie)
            continue;
        const HRESULT hr =
            com::CoRegisterClassObject(e.clsid, e.classObject.Get(), com::CLSCTX_LOCAL_SERVER,
                                       com::REGCLS_MULTIPLEUSE, &e.cookie);
        if (com::FAILED(hr) && com::SUCCEEDED(first))
            first = hr;
    }
    return first;
}

bool CAutomationModule::IsServing(const com::CLSID& clsid) const {
    for (const Entry& e : m_Entries)
        if (e.clsid == clsid)
            return e.cookie != 0;
    return false;
}

// Only the registrations end. The entries keep their class objects, so RegisterClassObjects can
// offer them again. Each cookie is zeroed before its revoke call, so none is revoked twice.
void CAutomationModule::RevokeClassObjects() {
    for (Entry& e : m_Entries)
        if (e.cookie)
            com::CoRevokeClassObject(std::exchange(e.cookie, 0));
}

// Writes or removes the entries of each script, going on after a failure and returning the first
// failing code. The application and type library ids are filled in only for scripts marked as
// automation.
HRESULT CAutomationModule::UpdateRegistry(bool registering, const std::string& modulePath) {
    HRESULT result = com::S_OK;
    for (const Peakora::RegistryScript& script : Peakora::kRegistryScripts) {
        com::ClassRegistration reg;
        reg.clsid = script.clsid;
        reg.description = script.description;
        reg.progId = script.progId;
        reg.versionIndependentProgId = script.versionIndependentProgId;
        // Quoted: the object layer reads the value as a command line.
        reg.localServer32 = "\"" + modulePath + "\"";
        if (script.automation) {
            reg.programmable = true;
            reg.appId = com::GuidToString(Peakora::kAutomationAppId);
            reg.typeLib = com::GuidToString(Peakora::LIBID_Peakora);
        }
        const HRESULT hr =
            registering ? com::RegisterClassEntries(reg) : com::UnregisterClassEntries(reg);
        if (com::FAILED(hr) && com::SUCCEEDED(result))
            result = hr;
    }
    return result;
}

// Follows the Linux link to the running executable, which does not depend on the working directory
// or on how the program was started. The result is empty when the link cannot be read.
std::string CAutomationModule::ModulePath() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : exe.string();
}

} // namespace VEXA::PEAKORA
