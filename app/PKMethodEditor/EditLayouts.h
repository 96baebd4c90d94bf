#pragma once
// "Mass List Layout": which columns the mass-list result table shows and in which order.
// The page is one list of column headers (the record's formatted descriptions, "long
// ( short)"), edited with the list-box editor: the drop-down offers every column in the
// record's map order. Storing keeps the lines that name a column, in list order; an
// empty list is refused with message 28500 and keeps the user on the page.

#include "analysis/QVMethodParams/QVMethodParamRecords.h"
#include "app/PKMethodEditor/EditorResources.h"
#include "controls/listboxeditor/ListBoxEditor.h"

#include <string>
#include <vector>

namespace VEXA::PKMETHODEDITOR {

class CQVMethodEditLayouts : public CMethodEditorPage {
public:
    enum { IDD = 28003, IDC_LAYOUT_LIST = 28138 };
    static constexpr int kEditorStyle = 0xF3E;
    static constexpr platform::ui::UINT IDS_NO_COLUMN = 28500;

    // The sheets pass 28602 "Mass List Layout", 28601 "Mass List" and 28003.
    CQVMethodEditLayouts(platform::ui::UINT captionId = 28602,
                         platform::ui::UINT listTitleId = 28601,
                         platform::ui::UINT templateId = IDD);

    CQVMethodEditLayouts& operator=(const PKMETHODPARAMS::CQVMethodLayoutParams& params);
    // Nothing while the page or its editor has no window; throws 0xC8200082 when the list
    // is empty.
    void SaveData(PKMETHODPARAMS::CQVMethodLayoutParams& params);

    // Ends an open in-place edit as confirmed and takes the non-empty lines; false (after
    // message 28500) when none is left.
    bool SetLayout();
    void StoreSelection();
    void RecallSelection();
    // Marks the page modified when the lines differ from the selected headers.
    void CheckModified();
    void OnCheckModified();

    platform::ui::BOOL OnKillActive() override;
    platform::ui::BOOL OnApply() override;

    platform::ui::UINT m_uCaptionID;
    platform::ui::UINT m_uListTitleID;
    std::vector<std::string> m_aAllHeaders;
    std::vector<std::string> m_aSelectedHeaders;
    std::string m_sCaption;
    std::string m_sListTitle;
    LISTBOXEDITOR::QVSECListBoxEditor m_ListBoxEditor;
    int m_iSelection = -1;

protected:
    platform::ui::BOOL OnInitDialog() override;
    void DoDataExchange(platform::ui::CDataExchange* pDX) override;
    platform::ui::BOOL OnCommand(platform::ui::WPARAM wParam, platform::ui::LPARAM lParam) override;
};

} // namespace VEXA::PKMETHODEDITOR
