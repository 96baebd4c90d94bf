#pragma once
// The method editor's one export: the main program calls it to edit a processing
// method's parameters in place, modally, on its own user-interface thread.
//
// The sheet is chosen by the object's kind: MS methods get the MS sheet, fragment-segment
// methods the ZOLT sheet, every other kind the general sheet. OK and Apply write into
// the caller's object (only when something differs); Cancel leaves it as it was after
// the last Apply. Nothing is thrown to the caller: every failure is reported through the
// error manager with the context "QVMethodEditShowSheet" (an empty pointer as 0xC82000A6,
// and then no sheet opens).
//
// The library's dialog templates and texts join the host's resource lookup when the
// library is loaded, so the pages find them and the library finds the host's texts.

#include "analysis/QVMethodParams/PKTOFMethodParams.h"
#include "interfaces/Faultkeeper.h"
#include "platform/resource/Resource.h"

#include <boost/shared_ptr.hpp>

#include <string>

// params: the caller's object, edited in place. analysisName goes in the brackets of the
// title, methodName before them (with the caller's own modified marker). startPage is a
// logical page id (an id the chosen sheet lacks opens its first page). instance and
// faultkeeper start the exception handling for the call when the process has none, and it
// ends before the call returns; a host that started it (the main program) keeps its own,
// with its connection, crash filter and dialog flag. Failures pop up during the call.
void QVMethodEditShowSheet(const boost::shared_ptr<VEXA::PEAKORA::IPKTOFMethodParams>& params,
                           std::string analysisName, std::string methodName, int startPage,
                           platform::resource::ModuleHandle instance,
                           Faultkeeper::IFaultkeeperPtr& faultkeeper);

namespace VEXA::PKMETHODEDITOR {

// The title of the sheet: "<method> [<analysis>] - Method Parameters".
std::string MethodSheetTitle(const std::string& methodName, const std::string& analysisName);

// The name the library registered its resources under when it was loaded ("QVMethodEditor"),
// empty when that failed.
const std::string& ExtensionModuleName();

} // namespace VEXA::PKMETHODEDITOR
