/*
 * Turns an exception into text and shows it through the installed message box, or on the standard
 * error stream when there is none. ReportError gets the text from the virtual GetErrorMessage and
 * passes it to ShowMessageBox, which reads the one handler the program shares under a lock.
 */
#include "platform/framework/Exception.h"

#include <cstring>
#include <iostream>
#include <mutex>
#include <utility>
#include <vector>

namespace platform::framework {

namespace {

std::mutex g_BoxLock;
MessageBoxHandler g_Box;

} // namespace

int DefaultButton(uint32_t type) {
    static const std::vector<std::vector<int>> buttons{
        {IDOK},        {IDOK, IDCANCEL},   {IDABORT, IDRETRY, IDIGNORE}, {IDYES, IDNO, IDCANCEL},
        {IDYES, IDNO}, {IDRETRY, IDCANCEL}};
    uint32_t kind = type & MB_TYPEMASK;
    if (kind >= buttons.size())
        kind = 0;
    const auto& row = buttons[kind];
    // MB_DEFBUTTON2 (0x100) gives index 1, so with MB_YESNO the answer is IDNO. An index past the
    // end of the row falls back to the first button.
    size_t which = (type & MB_DEFMASK) >> 8;
    return row[which < row.size() ? which : 0];
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
    std::lock_guard<std::mutex> lock(g_BoxLock);
    return std::exchange(g_Box, std::move(handler));
}

int ShowMessageBox(const std::string& text, uint32_t type) {
    MessageBoxHandler box;
    {
        // The handler is copied and the lock released before the call, so a box can itself install
        // a handler or show another box without deadlocking on this non-recursive mutex.
        std::lock_guard<std::mutex> lock(g_BoxLock);
        box = g_Box;
    }
    if (box)
        return box(text, type);
    std::cerr << text;
    if (text.empty() || text.back() != '\n')
        std::cerr << '\n';
    return DefaultButton(type);
}

bool CException::GetErrorMessage(char* buffer, uint32_t maxChars, uint32_t* helpContext) const {
    if (helpContext)
        *helpContext = 0;
    CopyToBuffer(std::string(), buffer, maxChars);
    return false;
}

int CException::ReportError(uint32_t type, uint32_t) {
    // The framework's own buffer for exception texts.
    char text[512];
    if (GetErrorMessage(text, sizeof text))
        return ShowMessageBox(text, type);
    return ShowMessageBox(kNoErrorMessageAvailable, type);
}

void CopyToBuffer(const std::string& text, char* buffer, uint32_t maxChars) {
    if (!buffer || maxChars == 0)
        return;
    size_t n = text.size() < maxChars - 1 ? text.size() : maxChars - 1;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

} // namespace platform::framework
