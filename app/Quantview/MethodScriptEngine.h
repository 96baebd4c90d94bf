#pragma once
// What every engine that runs a method script is given: the program's type library, so
// that its enumerations (pkFindPeaks, pkMSSpectrum, ...) are known to the scripts, and the
// analysis's automation object as the unnamed default object, whose members scripts call
// without a qualifier ("Spectra.Count").

#include "platform/basic/Engine.h"
#include "platform/com/Dispatch.h"

#include <string>

namespace VEXA::PEAKORA {

// The extension text naming the program's type library: its identifier, version 1.0,
// language 0 ("{AC8E69CA-D243-4120-A308-A7EE748F9B9B}#1.0#0").
std::string TypeLibraryExtensionText();

// Adds the type library to the engine: the constants of its enumerations.
void AddTypeLibraryExtension(platform::basic::Engine& engine);

// The analysis's automation object as the unnamed default object, then the type library.
void AddMethodScriptExtensions(platform::basic::Engine& engine,
                               platform::com::IDispatch* analysisObject);

// Every occurrence of a text removed from another (the temporary file's path from the
// engine's messages).
std::string RemoveAll(std::string text, const std::string& what);

} // namespace VEXA::PEAKORA
