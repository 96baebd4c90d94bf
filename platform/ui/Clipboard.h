#pragma once
// The clipboard with the window system's calls: open, empty, set and get data by format,
// registered formats by name ("Peakora Method", ...), text (CF_TEXT as UTF-8, the
// "ANSI" code page of this system) and enhanced metafiles (CF_ENHMETAFILE as the bytes
// of an EMF). Formats travel between programs by name, so two programs that register the
// same name exchange the data.

#include "platform/ui/WinTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform::ui {

class CWnd;

// The same number for the same name (case-insensitive) in this process, from 0xC000.
UINT RegisterClipboardFormat(const char* name);
// The name of a registered format; empty for other numbers.
std::string GetClipboardFormatName(UINT format);

BOOL OpenClipboard(CWnd* owner);
BOOL CloseClipboard();
// Clears the clipboard and makes the opener its owner; false when not opened.
BOOL EmptyClipboard();
// Only between OpenClipboard and CloseClipboard; the data are copied.
BOOL SetClipboardData(UINT format, const std::vector<uint8_t>& data);
BOOL SetClipboardText(const std::string& text);
// False when the clipboard holds nothing of that format.
BOOL GetClipboardData(UINT format, std::vector<uint8_t>& data);
BOOL GetClipboardText(std::string& text);
BOOL IsClipboardFormatAvailable(UINT format);

} // namespace platform::ui
