/*
 * Common plumbing for the automation objects' members: error texts come from string resources, are
 * attached to the thread as error information, and the failing HRESULT is handed back so a member
 * can return it directly. RunMember is the outer shell in which a member's worker runs; it traces
 * the call, then turns anything thrown into an HRESULT, since a COM client cannot catch a C++
 * exception.
 */
#include "app/Quantview/AutoCommon.h"

#include "app/Quantview/QuantviewStartup.h"
#include "app/Quantview/QuantviewStrings.h"

#include "app/support/exception/ExceptionHandling.h"
#include "platform/com/Bstr.h"
#include "platform/crt/Format.h"
#include "platform/ui/Application.h"

namespace VEXA::PEAKORA::AUTOMATION {

using namespace platform::com;

namespace {
constexpr int32_t kIncomingCallCode = 0x48200013;
}

std::string ErrorText(uint32_t id) {
    return LoadQuantviewString(id);
}

std::string ErrorText(uint32_t id, int32_t value) {
    return platform::crt::Format(LoadQuantviewString(id).c_str(), value);
}

std::string ErrorText(uint32_t id, const std::string& value) {
    return platform::crt::Format(LoadQuantviewString(id).c_str(), value.c_str());
}

HRESULT Report(const CLSID& clsid, const IID& iid, const std::string& text, HRESULT hr) {
    return ReportError(clsid, text, iid, hr);
}

void PutBstr(BSTR* out, const std::string& text) {
    *out = SysAllocStringUtf8(text);
}

HRESULT RunMember(const CLSID& clsid, const IID& iid, const char* signature,
                  const std::function<HRESULT()>& worker) {
    auto* app = dynamic_cast<CPeakoraApp*>(platform::ui::AfxGetApp());
    // Traced before the worker starts, so a call that fails or never returns still leaves its
    // line.
    if (app && app->m_bAutomationLogging && app->m_pFaultkeeper)
        app->m_pFaultkeeper->WriteKELMLogFileP(kIncomingCallCode, 0, signature, "", "", "", "");
    // Declared outside the try block so that it is still in force while the handlers below report.
    EXCEPTION::CExceptionDialogScope quiet(false);
    try {
        return worker();
    } catch (const std::exception& e) {
        return Report(clsid, iid, e.what(), DISP_E_EXCEPTION);
    } catch (...) {
        return Report(clsid, iid, ErrorText(kUnknownError), DISP_E_EXCEPTION);
    }
}

} // namespace VEXA::PEAKORA::AUTOMATION
