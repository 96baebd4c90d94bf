#pragma once
// What every engine that runs a method script is given: the program's type library, so
// that its enumerations (pkFindPeaks, pkMSSpectrum, ...) are known to the scripts, and the
// analysis's automation object as the unnamed default object, whose members scripts call
// without a qualifier ("Spectra.Count"); and the application object behind it.

#include "app/Quantview/automation/AutoApplication.h"

#include "platform/basic/Engine.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Unknown.h"

#include <string>

namespace VEXA::PEAKORA {

// The analysis's automation object as the unnamed default object, then the type library.
void AddMethodScriptExtensions(platform::basic::Engine& engine,
                               platform::com::IDispatch* analysisObject);

// The process's one application object; when nobody has made it yet, made in this process
// when it is the program and does not serve the class yet, else through its class as any
// client makes it. Null when it cannot be had.
platform::com::ComPtr<CSIApplication> MethodScriptApplication();

// Every occurrence of a text removed from another (the temporary file's path from the
// engine's messages).
std::string RemoveAll(std::string text, const std::string& what);

// A text with every line ending as CR LF, the form method scripts are stored in.
std::string WithCrLf(const std::string& text);

} // namespace VEXA::PEAKORA
