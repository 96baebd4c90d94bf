/*
 * Carries blocks of bytes to and from the clipboard. The source gathers blocks in a list, and the
 * clipboard sees none of them until SetClipboard writes the list out; the object keeps just an
 * attached flag, so each read asks the clipboard afresh.
 */
#include "platform/ui/OleData.h"

#include <algorithm>

namespace platform::ui {

void COleDataSource::CacheGlobalData(UINT format, std::vector<uint8_t> data) {
    // Replacing in place keeps the format's position: after formats 1 and 2, a new block for 1
    // still goes out first.
    auto it = std::find_if(m_items.begin(), m_items.end(),
                           [format](const auto& item) { return item.first == format; });
    if (it != m_items.end())
        it->second = std::move(data);
    else
        m_items.emplace_back(format, std::move(data));
}

std::vector<UINT> COleDataSource::GetFormats() const {
    std::vector<UINT> formats;
    for (const auto& item : m_items)
        formats.push_back(item.first);
    return formats;
}

// The pointer leads into m_items, so a later CacheGlobalData can invalidate it.
const std::vector<uint8_t>* COleDataSource::GetData(UINT format) const {
    for (const auto& item : m_items)
        if (item.first == format)
            return &item.second;
    return nullptr;
}

BOOL COleDataSource::SetClipboard(CWnd* owner) const {
    if (!OpenClipboard(owner))
        return FALSE;
    BOOL ok = EmptyClipboard();
    // The call stands before "&& ok" so that one refused format does not keep the later ones off
    // the clipboard.
    for (const auto& [format, data] : m_items)
        ok = SetClipboardData(format, data) && ok;
    CloseClipboard();
    return ok;
}

BOOL COleDataObject::AttachClipboard() {
    m_attached = true;
    return TRUE;
}

BOOL COleDataObject::IsDataAvailable(UINT format) const {
    return m_attached && IsClipboardFormatAvailable(format);
}

std::unique_ptr<framework::CMemFile> COleDataObject::GetFileData(UINT format) const {
    std::vector<uint8_t> data;
    if (!m_attached || !GetClipboardData(format, data))
        return nullptr;
    return std::make_unique<framework::CMemFile>(std::move(data));
}

} // namespace platform::ui
