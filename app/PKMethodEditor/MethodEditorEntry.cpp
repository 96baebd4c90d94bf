#include "app/PKMethodEditor/MethodEditorEntry.h"

#include "app/PKMethodEditor/EditorResources.h"
#include "app/PKMethodEditor/MethodSheet.h"
#include "app/support/PKException.h"
#include "app/support/exception/ExceptionHandling.h"
#include "platform/crt/Format.h"

using VEXA::PEAKORA::CPKException;
using VEXA::PEAKORA::IPKTOFMethodParams;
using namespace VEXA::PKMETHODEDITOR;
namespace EXCEPTION = VEXA::PEAKORA::EXCEPTION;

namespace VEXA::PKMETHODEDITOR {

namespace {

// The library's extension module: made when the library is loaded, it puts the
// templates and texts into the host's resource lookup, and lives until the process ends.
struct CExtensionModule {
    CExtensionModule() {
        try {
            LoadEditorResources();
            m_sName = "QVMethodEditor";
        } catch (...) {
            // A malformed resource script: the pages will report their missing templates.
        }
    }
    std::string m_sName;
};

const CExtensionModule& TheExtensionModule() {
    static const CExtensionModule module;
    return module;
}

// Loaded with the library, as the process attach does.
[[maybe_unused]] const CExtensionModule& g_AttachedModule = TheExtensionModule();

// Runs the chosen sheet modally; its result is not used, OK and Apply have written.
template <class Sheet>
void RunSheet(const std::string& title, const MethodParamsPtr& params, int startPage) {
    Sheet sheet(title, params, nullptr, static_cast<unsigned>(startPage));
    sheet.AddAllPages();
    sheet.DoModal();
}

} // namespace

std::string MethodSheetTitle(const std::string& methodName, const std::string& analysisName) {
    return platform::crt::Format(LoadEditorString(28603), methodName, analysisName);
}

const std::string& ExtensionModuleName() {
    return TheExtensionModule().m_sName;
}

} // namespace VEXA::PKMETHODEDITOR

void QVMethodEditShowSheet(const boost::shared_ptr<IPKTOFMethodParams>& params,
                           std::string analysisName, std::string methodName, int startPage,
                           platform::resource::ModuleHandle instance,
                           Faultkeeper::IFaultkeeperPtr& faultkeeper) {
    static const char* const context = "QVMethodEditShowSheet";
    // The process has one exception handling. The program started it at start-up with
    // its error-manager connection and crash filter, which must outlive the sheet: the
    // call starts it only when nobody has and ends only what it started. Failures pop up
    // during the call either way; the program's dialog flag is back afterwards.
    const bool startsHandling = !EXCEPTION::IsExceptionHandlingStarted();
    EXCEPTION::CExceptionDialogScope popUps(true);
    EXCEPTION::CallGuarded(context, [&] {
        if (startsHandling)
            EXCEPTION::InitExceptionHandling(instance, faultkeeper, true);
        const std::string title = MethodSheetTitle(methodName, analysisName);
        if (!params)
            throw CPKException(kMethodParamsNotObtainable, 3, __FILE__, "", "", "", __LINE__);
        switch (params->GetMethodParamsType()) {
        case IPKTOFMethodParams::eMS:
            RunSheet<CPKMSMethodSheet>(title, params, startPage);
            break;
        case IPKTOFMethodParams::eZOLTSegment:
            RunSheet<CPKZOLTMethodSheet>(title, params, startPage);
            break;
        default:
            RunSheet<CQVMethodEditSheet>(title, params, startPage);
            break;
        }
    });
    if (startsHandling)
        EXCEPTION::ExitExceptionHandling();
}
