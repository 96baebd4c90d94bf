#pragma once
// What the application, the analyses and the analysis objects share: their error texts
// (string resources 4549 to 4596 of the main program) reported as the thread's error
// information, and the call of a member's worker.

#include "platform/com/ErrorInfo.h"

#include <cstdint>
#include <functional>
#include <string>

namespace VEXA::PEAKORA::AUTOMATION {

using platform::com::HRESULT;

inline constexpr uint32_t kObjectDeleted = 4549, kInvalidIndex = 4550, kOpenFileFailed = 4551,
                          kCreateObjectFailed = 4552, kUnknownError = 4554,
                          kInvalidParameter = 4555, kInvalidValue = 4557, kInvalidObject = 4558,
                          kLayoutMissing = 4561, kCanceledByUser = 4562, kNoAnalysis = 4569;

// The text of the resource, formatted printf-style with one number or one text when given.
std::string ErrorText(uint32_t id);
std::string ErrorText(uint32_t id, int32_t value);
std::string ErrorText(uint32_t id, const std::string& value);

// Sets the error information for the class and interface and returns hr.
HRESULT Report(const platform::com::CLSID& clsid, const platform::com::IID& iid,
               const std::string& text, HRESULT hr);

// Writes a string into a BSTR out pointer (the old value is not freed: out pointers
// arrive empty).
void PutBstr(platform::com::BSTR* out, const std::string& text);

} // namespace VEXA::PEAKORA::AUTOMATION

namespace VEXA::PEAKORA::AUTOMATION {

// The call of a member: the trace line while logging is on, no pop-ups while it runs,
// and every exception of the worker turned into DISP_E_EXCEPTION with its text.
HRESULT RunMember(const platform::com::CLSID& clsid, const platform::com::IID& iid,
                  const char* signature, const std::function<HRESULT()>& worker);

} // namespace VEXA::PEAKORA::AUTOMATION
