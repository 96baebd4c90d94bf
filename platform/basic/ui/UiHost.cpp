/*
 * Passes the engine's boxes on to the window layer with no owner window, and its debug lines to a
 * sink fixed at construction.
 */
#include "platform/basic/ui/UiHost.h"

#include "platform/ui/CommonDialogs.h"
#include "platform/ui/MessageBox.h"

namespace platform::basic {

UiHost::UiHost(std::function<void(const std::string&)> debugLine)
    : debugLine_(std::move(debugLine)) {}

void UiHost::DebugPrint(const std::string& line) {
    // With a callback, lines_ stays empty; without one it keeps growing for the host's lifetime.
    if (debugLine_)
        debugLine_(line);
    else
        lines_.push_back(line);
}

int UiHost::MessageBox(const std::string& text, const std::string& title, int type) {
    return platform::ui::MessageBox(nullptr, text, title, static_cast<platform::ui::UINT>(type));
}

std::optional<std::string> UiHost::InputBox(const std::string& prompt, const std::string& title,
                                            const std::string& defaultText) {
    // Passed back as an optional, so no answer stays distinct from an empty one.
    return platform::ui::InputBox(nullptr, prompt, title, defaultText);
}

} // namespace platform::basic
