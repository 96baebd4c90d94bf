/*
 * Builds the exception for a failed call, attaching error information when text is given; if that
 * information cannot be created, the bare code is thrown so the original failure is still
 * reported.
 */
#include "platform/com/ComError.h"

#include "platform/com/Bstr.h"

namespace platform::com {

void IssueError(HRESULT hr, const std::string& description, const std::string& source) {
    if (description.empty() && source.empty())
        throw ComError(hr);
    ComPtr<ICreateErrorInfo> create;
    if (FAILED(CreateErrorInfo(create.Put())))
        throw ComError(hr);
    const std::u16string d = Utf8ToUtf16(description), s = Utf8ToUtf16(source);
    create->SetDescription(d.c_str());
    create->SetSource(s.c_str());
    ComPtr<IErrorInfo> info = create.As<IErrorInfo>();
    throw ComError(hr, info.Get());
}

} // namespace platform::com
