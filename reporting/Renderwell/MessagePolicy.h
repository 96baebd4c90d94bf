#pragma once
// The engine's message-box policy: every box the program would show passes here. While the
// component servers load, a box is shown and its answer returned; at any other time the
// text goes to the error manager (0xCE10000D with the text as first insert), becomes the
// application's last error text, and the box is answered without a window by its type:
// abort-retry-ignore and retry-cancel with IDRETRY, yes-no(-cancel) with IDYES, any other
// with IDOK.

#include <cstdint>
#include <functional>
#include <string>

namespace VEXA::RENDERWELL {

inline constexpr uint32_t kCodeStart = 0x4E100002, kCodeEnd = 0x4E100003,
                          kCodeMessageBox = 0xCE10000D, kCodePrintFailed = 0xCE10000E;

class CMessagePolicy {
public:
    // log(code, severity, first insert): the error manager's WriteKELMLogFileP (nothing
    // when no error manager is connected); show(text, type): a real box.
    CMessagePolicy(std::function<void(uint32_t, int32_t, const std::string&)> log,
                   std::function<int(const std::string&, uint32_t)> show)
        : m_log(std::move(log)), m_show(std::move(show)) {}

    int DoMessageBox(const std::string& text, uint32_t type);
    // A free text in the log (code 0: the insert is the whole message).
    void LogText(const std::string& text, int32_t severity) { m_log(0, severity, text); }
    static int AnswerFor(uint32_t type);

    bool m_componentLoad = false;
    std::string m_lastError;

private:
    std::function<void(uint32_t, int32_t, const std::string&)> m_log;
    std::function<int(const std::string&, uint32_t)> m_show;
};

} // namespace VEXA::RENDERWELL
