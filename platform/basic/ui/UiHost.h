#pragma once
// The macro engine's host over the window layer: MsgBox shows a message box of
// platform/ui (modal, on the window thread, answered headlessly in tests), InputBox its
// input box; Debug.Print lines go to a callback (the editor's immediate output) or are kept.

#include <functional>
#include <string>
#include <vector>

#include "platform/basic/Engine.h"

namespace platform::basic {

class UiHost : public Host {
public:
    explicit UiHost(std::function<void(const std::string&)> debugLine = {});
    void DebugPrint(const std::string& line) override;
    int MessageBox(const std::string& text, const std::string& title, int type) override;
    // InputBox shows the window layer's input box.
    std::optional<std::string> InputBox(const std::string& prompt, const std::string& title,
                                        const std::string& defaultText) override;
    const std::vector<std::string>& Lines() const { return lines_; }

private:
    std::function<void(const std::string&)> debugLine_;
    std::vector<std::string> lines_;
};

} // namespace platform::basic
