#pragma once
// The recent-file list of the main program. Its entries are raw-data file paths
// (".../<spectrum folder>/fid"); the menu shows the spectrum folder in full instead of
// a shortened file name, and a whole analysis folder can leave the list at once.

#include "platform/ui/DocView.h"

#include <string>

namespace VEXA::PEAKORA {

using platform::ui::BOOL;
using platform::ui::FALSE;
using platform::ui::TRUE;
using platform::ui::UINT;

class CMyRecentFileList : public platform::ui::CRecentFileList {
public:
    // No start offset, "Recent File List", "File%d", the given size, display length 30.
    explicit CMyRecentFileList(int size = 10);

    // Every entry beginning with the prefix, ignoring case; the others keep their order.
    void RemoveDir(const std::string& prefix);
    // An entry holding "fid" (any case): its text before the first occurrence, up to its
    // last separator, in full length and stored case. Otherwise the framework's rule.
    BOOL GetDisplayName(std::string& name, int index, const std::string& curDir,
                        BOOL bAtLeastName = TRUE) const override;
    // "&1 name" .. "&9 name", "&0 name" for the tenth; the first item's own text, disabled,
    // for an empty list.
    void UpdateMenu(platform::ui::CCmdUI* pCmdUI) override;

private:
    std::string m_strOriginal;
};

} // namespace VEXA::PEAKORA
