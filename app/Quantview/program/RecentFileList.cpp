/*
 * Keeps the recent-file entries and turns them into menu items. Stored entries are never rewritten
 * here: GetDisplayName derives the text to show from an entry, and UpdateMenu rebuilds the block
 * of menu items from those texts each time the menu is updated. The block is found by the command
 * number of its first item, so that item must stay in the menu even when the list is empty.
 */
#include "app/Quantview/program/RecentFileList.h"

#include "app/support/PathHelpers.h"
#include "platform/fs/FileSystem.h"
#include "platform/ui/Menu.h"

#include <algorithm>
#include <cctype>

namespace ui = platform::ui;

namespace VEXA::PEAKORA {

namespace {

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return std::toupper(c); });
    return text;
}

// The raw-data file name the entries end in.
constexpr const char* kRawDataFileUpper = "FID";

} // namespace

CMyRecentFileList::CMyRecentFileList(int size)
    : CRecentFileList(0, "Recent File List", "File%d", size, 30) {}

void CMyRecentFileList::RemoveDir(const std::string& prefix) {
    const std::string wanted = Upper(prefix);
    // Runs from the last entry down, so a removal does not shift the entries still to be looked
    // at.
    for (int i = GetSize() - 1; i >= 0; --i) {
        const std::string& entry = (*this)[i];
        if (!entry.empty() && Upper(entry.substr(0, wanted.size())) == wanted)
            Remove(i);
    }
}

BOOL CMyRecentFileList::GetDisplayName(std::string& name, int index, const std::string& curDir,
                                       BOOL bAtLeastName) const {
    name.clear();
    if (index < 0 || index >= GetSize() || (*this)[index].empty())
        return FALSE;
    const std::string& entry = (*this)[index];
    // Upper keeps the length, so a position found in the upper-cased copy is valid in the entry.
    // "/data/S1/1/fid" is cut at 11 to "/data/S1/1/", and dropping the last separator leaves
    // "/data/S1/1".
    const size_t at = Upper(entry).find(kRawDataFileUpper);
    if (at == std::string::npos) {
        const BOOL shown = CRecentFileList::GetDisplayName(name, index, curDir, bAtLeastName);
        name = NativeFormOf(name);
        return shown;
    }
    name = entry.substr(0, at);
    const size_t separator = name.find_last_of("\\/");
    if (separator != std::string::npos)
        name.erase(separator);
    // The menu shows the Linux form of the folder; the entry keeps the stored one.
    name = NativeFormOf(name);
    return TRUE;
}

void CMyRecentFileList::UpdateMenu(ui::CCmdUI* pCmdUI) {
    ui::CMenu* menu = pCmdUI->m_pMenu;
    const UINT first = ui::ID_FILE_MRU_FILE1 + m_nStart;
    if (!menu) {
        pCmdUI->Enable(!(*this)[0].empty());
        return;
    }
    // Taken once, before the first rebuild replaces the item; afterwards the menu holds file names
    // instead of this text.
    if (m_strOriginal.empty())
        m_strOriginal = menu->GetMenuString(first, ui::MF_BYCOMMAND);
    int position = -1;
    for (UINT i = 0; i < menu->GetMenuItemCount(); ++i)
        if (menu->GetMenuItemID(static_cast<int>(i)) == first) {
            position = static_cast<int>(i);
            break;
        }
    if (position < 0)
        return;
    // Deletes the numbers of all possible entries, since the list may have been longer at the last
    // update.
    for (int i = 0; i < GetSize(); ++i)
        menu->DeleteMenu(first + static_cast<UINT>(i), ui::MF_BYCOMMAND);
    if ((*this)[0].empty()) {
        menu->InsertMenu(static_cast<UINT>(position),
                         ui::MF_BYPOSITION | ui::MF_STRING | ui::MF_GRAYED, first,
                         m_strOriginal.c_str());
        // Enable is not called on this path, so the flag is set by hand.
        pCmdUI->m_bEnableChanged = TRUE;
        return;
    }
    std::string curDir = platform::fs::CurrentDirectory();
    if (!curDir.empty() && curDir.back() != '/' && curDir.back() != '\\')
        curDir += '\\';
    for (int i = 0; i < GetSize(); ++i) {
        std::string display;
        if (!GetDisplayName(display, i, curDir))
            break;
        std::string escaped;
        // A single & would mark a shortcut letter, so "R&D" is written as "R&&D".
        for (char c : display) {
            if (c == '&')
                escaped += '&';
            escaped += c;
        }
        // With m_nStart 0, index 8 gives 9 % 10 = 9 and index 9 gives 10 % 10 = 0; from index 10
        // on, the digits repeat.
        const std::string text =
            "&" + std::to_string((m_nStart + static_cast<UINT>(i) + 1) % 10) + " " + escaped;
        menu->InsertMenu(static_cast<UINT>(position + i), ui::MF_BYPOSITION | ui::MF_STRING,
                         first + static_cast<UINT>(i), text.c_str());
    }
    pCmdUI->m_bEnableChanged = TRUE;
}

} // namespace VEXA::PEAKORA
