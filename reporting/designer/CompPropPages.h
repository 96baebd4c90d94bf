#pragma once
// The designer's own pages of the component property sheet, each with its data record.
// The sheet fills a record from the first component that calls for the page, gives it to
// the page (SetPageData, at the page's initialisation) and later asks the page for its
// read-out (GetPageData), from which it builds its command; the pages never touch
// components themselves. Every record starts with the state word: on entry the model's
// edit permission (the page is enabled only when it is true), after the read-out whether
// the page has changes.

#include "reporting/ReportSupport/ComponentProperties.h"
#include "reporting/designer/PropertyListBox.h"

#include "platform/gdi/ImageList.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/TreeCtrl.h"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace VEXA::LAYOUTSMITH {

using VEXA::REPORT::CPropertyItemArray;
using Texts = VEXA::REPORT::CODSelectionProperty::Texts;

struct CPPPropertiesData {
    int32_t state = 0;
    CPropertyItemArray items;
    int32_t singleCarrier = 1;
};

struct CPPSelectionData {
    int32_t state = 0;
    Texts items; // names, descriptions, groups of the items that can be chosen
    uint8_t multiSelection = 0;
    uint8_t offerNameValue = 1;
    Texts chosen;
    int32_t nameOrValue = 0; // 1 shows the name, 0 the value
    int32_t changed = 0;
};

struct CPPTableHeaderData {
    int32_t state = 0;
    std::map<int32_t, std::string> titles;
    std::vector<int32_t> shown;
    int32_t singleCarrier = 1;
};

// Indexes of the table style's apply flags.
namespace TableStyleFlag {
inline constexpr int HeaderSize = 0, HeaderBold = 1, HeaderUnderline = 2, BodySize = 3,
                     ColumnSpace = 4, Kept = 5;
}

struct CPPTableStyleData {
    int32_t state = 0;
    int32_t headerSize = 10;     // 65930
    int32_t bodySize = 8;        // 65929
    int32_t columnSpace = 10;    // 65933
    int32_t headerBold = 0;      // 65931
    int32_t headerUnderline = 0; // 65932
    int32_t kept = 1;            // 65934
    std::array<int32_t, 6> apply{1, 1, 1, 1, 1, 1};
};

struct CPPIteratorData {
    int32_t state = 0;
    int32_t columns = 1; // 65936
    int32_t gap = 1;     // 65937
    int32_t applyColumns = 1, applyGap = 1;
};

struct CPPGraphicsData {
    int32_t state = 0;
    int32_t adjust = 0; // 65938
    int32_t apply = 1;
};

// Dialog templates of the pages.
inline constexpr UINT kPropertiesPage = 102, kTableStylePage = 103, kSelectionPage = 104,
                      kTableHeaderPage = 105, kIteratorPage = 106, kGraphicsPage = 107;

// Registers the designer's page templates (once).
void LoadPageResources();

// A page with a record of type R.
template <class R> class CPPPage : public platform::ui::CPropertyPage {
public:
    using CPropertyPage::CPropertyPage;
    // The sheet's record, shown when the page is initialised.
    void SetRecord(R* record) { m_record = record; }
    R* GetRecord() const { return m_record; }
    virtual void SetPageData(R& record) = 0;
    // False when a value fails validation (the message was shown, nothing was read).
    virtual bool GetPageData(R& record) = 0;

protected:
    // The values the page shows at its start are no change.
    BOOL OnInitDialog() override {
        m_quiet = true;
        BOOL r = CPropertyPage::OnInitDialog();
        if (m_record)
            SetPageData(*m_record);
        m_quiet = false;
        SetModified(platform::ui::FALSE);
        return r;
    }
    R* m_record = nullptr;
    bool m_quiet = false; // while the page fills its controls
};

class CPPGraphics final : public CPPPage<CPPGraphicsData> {
public:
    CPPGraphics();
    void SetPageData(CPPGraphicsData& record) override;
    bool GetPageData(CPPGraphicsData& record) override;
    bool IsChanged() const { return m_changed; }

private:
    void OnAdjustClicked();
    bool m_changed = false;
    int m_adjust = 0;
};

class CPPIterator final : public CPPPage<CPPIteratorData> {
public:
    CPPIterator();
    void SetPageData(CPPIteratorData& record) override;
    bool GetPageData(CPPIteratorData& record) override;

protected:
    void DoDataExchange(platform::ui::CDataExchange* pDX) override;

private:
    bool m_filling = false;
    bool m_changed[2] = {false, false};
    int m_columns = 1, m_gap = 1;
};

class CPPTableStyle final : public CPPPage<CPPTableStyleData> {
public:
    CPPTableStyle();
    void SetPageData(CPPTableStyleData& record) override;
    bool GetPageData(CPPTableStyleData& record) override;

protected:
    void DoDataExchange(platform::ui::CDataExchange* pDX) override;

private:
    void Mark(int flag);
    bool m_filling = false;
    std::array<bool, 5> m_changed{};
    int m_headerSize = 10, m_bodySize = 8, m_columnSpace = 10, m_bold = 0, m_underline = 0;
};

class CPPProperties final : public CPPPage<CPPPropertiesData> {
public:
    CPPProperties();
    void SetPageData(CPPPropertiesData& record) override;
    bool GetPageData(CPPPropertiesData& record) override;
    CPropertyListBox& GetListBox() { return m_list; }
    const CPropertyItemArray& GetItems() const { return m_items; }

private:
    CPropertyItemArray m_items;
    CPropertyListBox m_list;
};

// The selection tree keeps where it was last pressed: the page's click notification
// hit-tests that point.
class CSelectionTreeCtrl final : public platform::ui::CTreeCtrl {
public:
    platform::ui::CPoint m_lastPress{-1, -1};

protected:
    void OnLButtonDown(UINT nFlags, platform::ui::CPoint point) override {
        m_lastPress = point;
        CTreeCtrl::OnLButtonDown(nFlags, point);
    }
};

class CPPSelection final : public CPPPage<CPPSelectionData> {
public:
    static constexpr UINT kTree = 1001, kName = 1014, kValue = 1002;
    CPPSelection();
    void SetPageData(CPPSelectionData& record) override;
    bool GetPageData(CPPSelectionData& record) override;
    platform::ui::CTreeCtrl& GetTree() { return m_tree; }
    // The item handles by item index, and the group nodes in order.
    const std::vector<platform::ui::HTREEITEM>& GetItemHandles() const { return m_handles; }
    const std::vector<platform::ui::HTREEITEM>& GetGroupHandles() const { return m_groups; }
    bool IsChecked(platform::ui::HTREEITEM item) const;
    // A click on an item's check box, as the click notification handles it.
    void ToggleItem(platform::ui::HTREEITEM item);
    bool IsChanged() const { return m_changed; }

protected:
    BOOL OnInitDialog() override;

private:
    void OnTreeClick(platform::ui::NMHDR*, platform::ui::LRESULT* result);
    void OnRadio();
    void UpdateGroupOverlays();
    Texts m_items;
    std::vector<platform::ui::HTREEITEM> m_handles, m_groups;
    platform::ui::HTREEITEM m_current = nullptr;
    bool m_multi = false;
    bool m_changed = false;
    CSelectionTreeCtrl m_tree;
    platform::gdi::CImageList m_images, m_stateImages;
};

class CPPTableHeader final : public CPPPage<CPPTableHeaderData> {
public:
    static constexpr UINT kList = 1037;
    CPPTableHeader();
    ~CPPTableHeader() override;
    void SetPageData(CPPTableHeaderData& record) override;
    bool GetPageData(CPPTableHeaderData& record) override;
    // The page's lists: every title, and the shown ones in order.
    const std::vector<std::string>& GetAllTitles() const { return m_all; }
    const std::vector<std::string>& GetShownTitles() const { return m_shown; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnApply() override;

private:
    // The editor's lines back into the shown titles.
    void WriteBack();
    std::map<int32_t, std::string> m_titles;
    std::vector<std::string> m_all, m_shown;
    struct Editor;
    std::unique_ptr<Editor> m_editor;
};

// The "Table columns" mapping between the record's ids and the titles the page edits.
// All titles in the map's order; the shown titles for the shown ids (ids the map lacks
// skipped).
std::vector<std::string> AllTitles(const std::map<int32_t, std::string>& titles);
std::vector<std::string> ShownTitles(const std::map<int32_t, std::string>& titles,
                                     const std::vector<int32_t>& shown);
// Each shown title becomes the first id (in the map's order) with exactly that title that
// no earlier title took; a title without such an id is dropped. Two columns that share a
// title thus stay two columns.
std::vector<int32_t> ShownIds(const std::map<int32_t, std::string>& titles,
                              const std::vector<std::string>& shownTitles);

} // namespace VEXA::LAYOUTSMITH
