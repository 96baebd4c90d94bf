#pragma once
// The report engine's failures and their texts: its own exception, the text of each kind of
// exception an automation entry point can catch, and the names of hardware faults.
//
// Hardware faults never become exceptions here (a process does not go on after one); their
// names and the "\n(0x%08X at 0x%08X)" form serve the crash report.

#include "platform/resource/Resource.h"
#include "reporting/ReportSupport/ReportException.h"

#include <cstdint>
#include <string>

namespace VEXA::RENDERWELL {

const platform::resource::StringTable& RenderwellStrings();

// The report programs' exception lives with the framework the designer shares.
using VEXA::REPORT::CReportException;

// Inside a catch block: the text of the exception being handled, by kind in this order: a
// framework exception pointer (its message, at most 512 characters; the object is
// deleted), a CReportException (its text), a COM error (string 139 with its message),
// anything else (string 138).
std::string CurrentExceptionText();

// The name of a structured-exception code with "\n(0x%08X at 0x%08X)" of code and address
// (an address above 32 bits keeps its high digits in front).
std::string FaultText(uint32_t code, uint64_t address);

} // namespace VEXA::RENDERWELL
