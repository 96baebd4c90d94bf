#pragma once
// The error object that failed calls of the object layer (and of the layers built like
// it, such as the XML DOM) raise: one type, ComError alias _com_error, defined with the
// error information in ErrorInfo.h. The outer entry points catch it by reference.

#include "platform/com/ErrorInfo.h"

#include <string>

namespace platform::com {

constexpr bool Succeeded(HRESULT hr) {
    return hr >= 0;
}
constexpr bool Failed(HRESULT hr) {
    return hr < 0;
}

// Raises a _com_error with the code and, when a description or source is given, error
// information holding them.
[[noreturn]] void IssueError(HRESULT hr, const std::string& description = {},
                             const std::string& source = {});

} // namespace platform::com
