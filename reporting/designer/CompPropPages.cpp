/*
 * Moves component properties between the sheet's records and the controls of six dialog pages.
 * When a page is initialised, CPPPage hands its record to SetPageData, which copies the values
 * into members, fills the controls and enables or disables the page. The controls' handlers then
 * only note what the user touched, and GetPageData later copies the values back. Most pages guard
 * the fill with flags, so that their own writes do not count as edits. The last functions
 * translate between column ids and the titles that the table columns page edits.
 */
#include "reporting/designer/CompPropPages.h"

#include "controls/listboxeditor/ListBoxEditor.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Resource.h"

#include <algorithm>
#include <string_view>

namespace VEXA::LAYOUTSMITH {

// Supplies the resource script text that LoadPageResources registers.
std::string_view CompPropPageResources();

namespace ui = platform::ui;

namespace {

// Control ids need to be unique only within one page: 1002 is the columns field here and also
// CPPSelection::kValue.
constexpr UINT kAdjust = 1004;
constexpr UINT kColumns = 1002, kGap = 1003;
constexpr UINT kHeaderSize = 1023, kUnderline = 1021, kBold = 1022, kBodySize = 1019,
               kColumnSpace = 1020;
constexpr UINT kPropertyList = 1000;

// Does nothing until the page has a window. Any state other than 0 enables it.
void EnablePage(ui::CWnd& page, int32_t state) {
    if (page.m_hWnd)
        page.EnableWindow(state != 0);
}

} // namespace

// The initialiser of the static local runs on the first call only, so repeated calls do not
// register the script again.
void LoadPageResources() {
    static const bool loaded = [] {
        ui::LoadResourceScript(CompPropPageResources());
        return true;
    }();
    (void)loaded;
}

// ---------------------------------------------------------------- Graphic

CPPGraphics::CPPGraphics() : CPPPage(kGraphicsPage) {
    // Only marks the page changed: the sheet's Apply button stays as it was.
    AddCommandEntry(kAdjust, kAdjust, ui::BN_CLICKED, [this](UINT, void*) {
        OnAdjustClicked();
        return true;
    });
}

void CPPGraphics::OnAdjustClicked() {
    m_changed = true;
}

// The value is kept in m_adjust as well, so GetPageData still has one to return if the check box
// cannot be found.
void CPPGraphics::SetPageData(CPPGraphicsData& record) {
    m_adjust = record.adjust ? 1 : 0;
    if (auto* check = ui::GetDlgItemAs<ui::CButton>(this, kAdjust))
        check->SetCheck(m_adjust);
    EnablePage(*this, record.state);
}

bool CPPGraphics::GetPageData(CPPGraphicsData& record) {
    // From here on state no longer means edit permission but "has changes". On an unchanged page
    // the other fields keep their incoming values, so the caller has to look at state before
    // apply.
    record.state = m_changed ? 1 : 0;
    if (!m_changed)
        return true;
    if (auto* check = ui::GetDlgItemAs<ui::CButton>(this, kAdjust))
        m_adjust = check->GetCheck() == ui::BST_CHECKED ? 1 : 0;
    record.adjust = m_adjust;
    record.apply = 1;
    return true;
}

// ---------------------------------------------------------------- Iterator

CPPIterator::CPPIterator() : CPPPage(kIteratorPage) {
    // Index 0 is the columns field and 1 the gap, the same order in which GetPageData reads
    // m_changed.
    for (int i = 0; i < 2; ++i) {
        const UINT id = i == 0 ? kColumns : kGap;
        AddCommandEntry(id, id, ui::EN_CHANGE, [this, i](UINT, void*) {
            // Filling the fields raises change notifications too. m_quiet covers the page's
            // initialisation, m_filling any SetPageData call, including one made later.
            if (!m_filling && !m_quiet) {
                m_changed[i] = true;
                SetModified();
            }
            return true;
        });
    }
}

// Runs in both directions: UpdateData(FALSE) fills the fields, UpdateData(TRUE) reads and checks
// them. Each range check directly follows the transfer of its own field, as MFC-style validation
// refers to the control exchanged last.
void CPPIterator::DoDataExchange(ui::CDataExchange* pDX) {
    ui::DDX_Text(pDX, kColumns, m_columns);
    ui::DDV_MinMaxInt(pDX, m_columns, 1, 200);
    ui::DDX_Text(pDX, kGap, m_gap);
    ui::DDV_MinMaxInt(pDX, m_gap, 0, 5000);
}

void CPPIterator::SetPageData(CPPIteratorData& record) {
    m_columns = record.columns;
    m_gap = record.gap;
    m_filling = true;
    UpdateData(ui::FALSE);
    m_filling = false;
    EnablePage(*this, record.state);
}

bool CPPIterator::GetPageData(CPPIteratorData& record) {
    const bool changed = m_changed[0] || m_changed[1];
    record.state = changed ? 1 : 0;
    if (!changed)
        return true;
    // On a failed check the record's values and apply flags stay as they were, though state is
    // already 1.
    if (!UpdateData(ui::TRUE))
        return false;
    record.columns = m_columns;
    record.gap = m_gap;
    // Both values are copied, but only the touched ones are flagged: editing the gap alone gives
    // applyColumns 0 and applyGap 1.
    record.applyColumns = m_changed[0] ? 1 : 0;
    record.applyGap = m_changed[1] ? 1 : 0;
    return true;
}

// ---------------------------------------------------------------- Table style

CPPTableStyle::CPPTableStyle() : CPPPage(kTableStylePage) {
    // Has the sheet create this page together with itself instead of on the first visit, so its
    // controls exist even if the user never opens it.
    m_psp.dwFlags |= ui::PSP_PREMATURE;
    struct Field {
        UINT id;
        UINT code;
        int flag;
    };
    // Ties each control to its slot in m_changed, which has the same index in the record's apply
    // array.
    const Field fields[] = {{kHeaderSize, ui::EN_CHANGE, TableStyleFlag::HeaderSize},
                            {kBold, ui::BN_CLICKED, TableStyleFlag::HeaderBold},
                            {kUnderline, ui::BN_CLICKED, TableStyleFlag::HeaderUnderline},
                            {kBodySize, ui::EN_CHANGE, TableStyleFlag::BodySize},
                            {kColumnSpace, ui::EN_CHANGE, TableStyleFlag::ColumnSpace}};
    // The handler captures the flag by value because the fields array is gone once the constructor
    // returns.
    for (const Field& f : fields)
        AddCommandEntry(f.id, f.id, static_cast<int>(f.code), [this, flag = f.flag](UINT, void*) {
            Mark(flag);
            return true;
        });
}

void CPPTableStyle::Mark(int flag) {
    if (m_filling || m_quiet)
        return;
    // m_changed has five slots, so flag must be 0 to 4; TableStyleFlag::Kept is 5 and has no
    // control here.
    m_changed[static_cast<size_t>(flag)] = true;
    SetModified();
}

void CPPTableStyle::DoDataExchange(ui::CDataExchange* pDX) {
    ui::DDX_Text(pDX, kHeaderSize, m_headerSize);
    ui::DDX_Check(pDX, kUnderline, m_underline);
    ui::DDX_Check(pDX, kBold, m_bold);
    ui::DDX_Text(pDX, kBodySize, m_bodySize);
    ui::DDX_Text(pDX, kColumnSpace, m_columnSpace);
    // A column space outside 0 to 30 makes UpdateData(TRUE) fail, and GetPageData then returns
    // false.
    ui::DDV_MinMaxInt(pDX, m_columnSpace, 0, 30);
}

void CPPTableStyle::SetPageData(CPPTableStyleData& record) {
    m_headerSize = record.headerSize;
    m_bodySize = record.bodySize;
    m_columnSpace = record.columnSpace;
    // Reduced to 0 or 1, the two states of the check boxes.
    m_bold = record.headerBold ? 1 : 0;
    m_underline = record.headerUnderline ? 1 : 0;
    m_filling = true;
    UpdateData(ui::FALSE);
    m_filling = false;
    EnablePage(*this, record.state);
}

bool CPPTableStyle::GetPageData(CPPTableStyleData& record) {
    const bool changed = std::any_of(m_changed.begin(), m_changed.end(), [](bool b) { return b; });
    record.state = changed ? 1 : 0;
    if (!changed)
        return true;
    if (!UpdateData(ui::TRUE))
        return false;
    record.headerSize = m_headerSize;
    record.bodySize = m_bodySize;
    record.columnSpace = m_columnSpace;
    record.headerBold = m_bold;
    record.headerUnderline = m_underline;
    // Covers the first five flags only. Clicking just the bold box gives 0, 1, 0, 0, 0.
    for (size_t i = 0; i < m_changed.size(); ++i)
        record.apply[i] = m_changed[i] ? 1 : 0;
    record.kept = 0;
    // The sixth flag starts as 1 in the record and the loop does not reach it, so it is cleared by
    // itself.
    record.apply[TableStyleFlag::Kept] = 0;
    return true;
}

// ---------------------------------------------------------------- Properties

CPPProperties::CPPProperties() : CPPPage(kPropertiesPage) {
    m_psp.dwFlags |= ui::PSP_PREMATURE;
}

void CPPProperties::SetPageData(CPPPropertiesData& record) {
    m_items = record.items;
    // The list box is attached on the first fill only; later fills reuse it and just replace its
    // rows.
    if (!m_list.m_hWnd)
        m_list.Attach(kPropertyList, this);
    m_list.ResetContent();
    // The rows refer to the page's own copy, which the box edits in place.
    for (auto& item : m_items)
        m_list.AddItem(&item);
    EnablePage(*this, record.state);
}

bool CPPProperties::GetPageData(CPPPropertiesData& record) {
    // Without a window the page may never have been filled, and copying m_items would then wipe
    // the record's items. There is no change tracking here: the whole list goes back and state is
    // left alone.
    if (m_hWnd)
        record.items = m_items;
    return true;
}

// ---------------------------------------------------------------- Selection

CPPSelection::CPPSelection() : CPPPage(kSelectionPage) {
    m_psp.dwFlags |= ui::PSP_PREMATURE;
    // The tree reports a click without its position, which is why OnTreeClick uses the point the
    // tree stored on the button press.
    MapNotify(ui::NM_CLICK, kTree, &CPPSelection::OnTreeClick);
    for (UINT id : {kName, kValue})
        AddCommandEntry(id, id, ui::BN_CLICKED, [this](UINT, void*) {
            OnRadio();
            return true;
        });
}

// The images and the tree have to exist before the base call, because that call runs SetPageData,
// which inserts the tree's items.
BOOL CPPSelection::OnInitDialog() {
    MakeSelectionImages(m_images);
    MakeCheckImages(m_stateImages);
    // The tree stands where the template leaves room above the radio buttons.
    m_tree.Create(ui::WS_VISIBLE | ui::WS_BORDER | ui::WS_TABSTOP,
                  MapDialogRect(ui::CRect{7, 7, 190, 104}), this, kTree);
    m_tree.SetImageList(&m_stateImages, ui::TVSIL_STATE);
    m_tree.SetImageList(&m_images, ui::TVSIL_NORMAL);
    BOOL r = CPPPage::OnInitDialog();
    m_tree.ModifyStyle(0, ui::WS_CHILD | ui::TVS_HASBUTTONS | ui::TVS_HASLINES |
                              ui::TVS_LINESATROOT | ui::TVS_DISABLEDRAGDROP |
                              ui::TVS_SHOWSELALWAYS);
    m_tree.EnableMultiSelect(ui::FALSE); // the kit tree's extended style 0x2100000
    // OnRadio sets this flag without looking at m_quiet, so it is cleared after the fill to make
    // the starting state count as unchanged.
    m_changed = false;
    return r;
}

// The state image index sits in bits 12 to 15 of the item state: 1 is the empty box and 2 the
// ticked one, so a ticked item has 0x2000 there.
bool CPPSelection::IsChecked(ui::HTREEITEM item) const {
    return (m_tree.GetItemState(item, ui::TVIS_STATEIMAGEMASK) >> 12) == 2;
}

void CPPSelection::SetPageData(CPPSelectionData& record) {
    m_items = record.items;
    m_tree.DeleteAllItems();
    m_handles.clear();
    m_groups.clear();
    std::vector<std::string> groupTexts;
    // The three lists are parallel; entries beyond the shortest one are ignored.
    const size_t n = std::min({m_items[0].size(), m_items[1].size(), m_items[2].size()});
    // First pass: one root node for each distinct group, in order of first appearance. Groups A,
    // B, A give two nodes, and m_groups stays parallel to groupTexts.
    for (size_t i = 0; i < n; ++i) {
        const std::string& group = m_items[2][i];
        if (std::find(groupTexts.begin(), groupTexts.end(), group) != groupTexts.end())
            continue;
        groupTexts.push_back(group);
        m_groups.push_back(m_tree.InsertItem(group.c_str(), 0, 0, ui::TVI_ROOT, ui::TVI_LAST));
    }
    // An item counts as chosen only if name, description and group all match, so items of the same
    // name in different groups stay apart.
    auto chosen = [&](size_t i) {
        const size_t m =
            std::min({record.chosen[0].size(), record.chosen[1].size(), record.chosen[2].size()});
        for (size_t k = 0; k < m; ++k)
            if (record.chosen[0][k] == m_items[0][i] && record.chosen[1][k] == m_items[1][i] &&
                record.chosen[2][k] == m_items[2][i])
                return true;
        return false;
    };
    for (size_t i = 0; i < n; ++i) {
        // The search cannot fail, since the first pass entered the group of each of these items.
        const size_t g = static_cast<size_t>(
            std::find(groupTexts.begin(), groupTexts.end(), m_items[2][i]) - groupTexts.begin());
        // The visible label is the description, not the name.
        ui::HTREEITEM h = m_tree.InsertItem(m_items[1][i].c_str(), 2, 2, m_groups[g], ui::TVI_LAST);
        // The item's data is its name, by index into the page's copy.
        m_tree.SetItemData(h, i);
        m_tree.SetItemState(h, ui::INDEXTOSTATEIMAGEMASK(chosen(i) ? 2 : 1),
                            ui::TVIS_STATEIMAGEMASK);
        m_handles.push_back(h);
    }
    UpdateGroupOverlays();
    m_multi = record.multiSelection != 0;
    ui::CWnd* name = GetDlgItem(static_cast<int>(kName));
    ui::CWnd* value = GetDlgItem(static_cast<int>(kValue));
    if (!record.offerNameValue) {
        for (ui::CWnd* radio : {name, value})
            if (radio) {
                radio->EnableWindow(ui::FALSE);
                radio->ShowWindow(ui::SW_HIDE);
            }
    }
    if (auto* b = ui::GetDlgItemAs<ui::CButton>(this, static_cast<int>(kName)))
        b->SetCheck(record.nameOrValue == 1 ? 1 : 0);
    if (auto* b = ui::GetDlgItemAs<ui::CButton>(this, static_cast<int>(kValue)))
        b->SetCheck(record.nameOrValue == 0 ? 1 : 0);
    // Used only in single selection: it remembers the tick that ToggleItem must remove when
    // another item is chosen.
    m_current = nullptr;
    if (!m_multi) // a component normally reports at most one; the first ticked counts
        for (ui::HTREEITEM h : m_handles)
            if (IsChecked(h)) {
                m_current = h;
                break;
            }
    // Done after the items are inserted, because a node without children has nothing to expand.
    for (ui::HTREEITEM g : m_groups)
        m_tree.Expand(g, ui::TVE_EXPAND);
    EnablePage(*this, record.state);
}

// Marks a group with overlay image 1 while at least one of its items is ticked, so the choice
// shows even when the group is collapsed. Overlay index 0 means no overlay. Has to run after each
// change of ticks.
void CPPSelection::UpdateGroupOverlays() {
    for (ui::HTREEITEM g : m_groups) {
        bool any = false;
        for (ui::HTREEITEM c = m_tree.GetChildItem(g); c; c = m_tree.GetNextSiblingItem(c))
            any = any || IsChecked(c);
        m_tree.SetItemState(g, ui::INDEXTOOVERLAYMASK(any ? 1 : 0), ui::TVIS_OVERLAYMASK);
    }
}

void CPPSelection::ToggleItem(ui::HTREEITEM item) {
    // Group nodes are not in m_handles, so a click on one changes nothing.
    if (std::find(m_handles.begin(), m_handles.end(), item) == m_handles.end())
        return;
    const bool ticked = !IsChecked(item);
    m_tree.SetItemState(item, ui::INDEXTOSTATEIMAGEMASK(ticked ? 2 : 1), ui::TVIS_STATEIMAGEMASK);
    // Single selection: with A ticked, a click on B ticks B, unticks A and makes B current. A
    // second click on B leaves nothing chosen.
    if (!m_multi) {
        if (item == m_current) {
            m_current = nullptr;
        } else {
            if (m_current)
                m_tree.SetItemState(m_current, ui::INDEXTOSTATEIMAGEMASK(1),
                                    ui::TVIS_STATEIMAGEMASK);
            m_current = ticked ? item : nullptr;
        }
    }
    m_changed = true;
    SetModified();
    UpdateGroupOverlays();
}

void CPPSelection::OnTreeClick(ui::NMHDR*, ui::LRESULT* result) {
    *result = 0;
    UINT flags = 0;
    ui::HTREEITEM hit = m_tree.HitTest(m_tree.m_lastPress, &flags);
    // Only a press on the check box itself toggles; one on the label or the icon just selects the
    // item.
    if (hit && flags == ui::TVHT_ONITEMSTATEICON)
        ToggleItem(hit);
}

void CPPSelection::OnRadio() {
    m_changed = true;
    SetModified();
}

bool CPPSelection::GetPageData(CPPSelectionData& record) {
    // An unchanged page leaves the whole record alone, including state; this record reports
    // changes through its changed field.
    if (!m_changed)
        return true;
    record.changed = 1;
    auto* name = ui::GetDlgItemAs<ui::CButton>(this, static_cast<int>(kName));
    // Ends as 0, the value, when the name button is missing or not set.
    record.nameOrValue = name && name->GetCheck() == ui::BST_CHECKED ? 1 : 0;
    for (auto& list : record.chosen)
        list.clear();
    // The choices come out in tree order, not item order: with items 0, 1, 2 in groups A, B, A all
    // ticked, the result is 0, 2, 1.
    for (ui::HTREEITEM g : m_groups)
        for (ui::HTREEITEM c = m_tree.GetChildItem(g); c; c = m_tree.GetNextSiblingItem(c)) {
            if (!IsChecked(c))
                continue;
            // The item data indexes m_items as it was at the last fill, and one index feeds all
            // three lists, so they stay parallel.
            const size_t i = m_tree.GetItemData(c);
            for (size_t k = 0; k < 3; ++k)
                record.chosen[k].push_back(m_items[k][i]);
        }
    return true;
}

// ---------------------------------------------------------------- Table columns

// The list-box editor over list 1037: it shows the shown titles, offers every title for a
// line, and writes its non-empty lines back into the shown titles.
struct CPPTableHeader::Editor {
    VEXA::LISTBOXEDITOR::QVSECListBoxEditor control;
};

namespace {
constexpr int kTableHeaderEditorStyle = 0xF3E;
}

CPPTableHeader::CPPTableHeader() : CPPPage(kTableHeaderPage) {
    m_psp.dwFlags |= ui::PSP_PREMATURE;
}
// Defined here because deleting the editor through unique_ptr needs the complete Editor type,
// which the header only declares.
CPPTableHeader::~CPPTableHeader() = default;

BOOL CPPTableHeader::OnInitDialog() {
    BOOL r = CPPPage::OnInitDialog(); // the record's titles first
    VEXA::LISTBOXEDITOR::LoadListBoxEditorResources();
    m_editor = std::make_unique<Editor>();
    // The editor works directly on these two vectors, so they must outlive it; they are declared
    // before m_editor and are therefore destroyed after it.
    m_editor->control.SetListPointer(&m_all, &m_shown);
    m_editor->control.Initialize(kList, this, kTableHeaderEditorStyle);
    // SetPageData applied the state before the editor existed, so it is applied once more now.
    if (m_record)
        EnablePage(*this, m_record->state);
    return r;
}

void CPPTableHeader::SetPageData(CPPTableHeaderData& record) {
    m_titles = record.titles;
    m_all = AllTitles(m_titles);
    m_shown = ShownTitles(m_titles, record.shown);
    // On the first fill there is no editor yet and this is skipped. Later fills assign to the same
    // vector objects, so the editor's pointers stay valid, but its visible lines have to be
    // rebuilt.
    if (m_editor)
        if (ui::CListBox* list = m_editor->control.GetListBoxPtr()) {
            list->ResetContent();
            for (const std::string& t : m_shown)
                list->AddString(t.c_str());
            list->AddString(""); // the line where a new one is typed
        }
    EnablePage(*this, record.state);
}

void CPPTableHeader::WriteBack() {
    if (m_editor) {
        // Ending the edit comes first, so that text still being typed becomes a line before the
        // lines are written to m_shown.
        m_editor->control.StopEditingWithOK();
        m_editor->control.ResultsWndSetColumnLayout();
    }
}

BOOL CPPTableHeader::OnApply() {
    // The lines go into m_shown before the base class handles the apply.
    WriteBack();
    return CPPPage::OnApply();
}

bool CPPTableHeader::GetPageData(CPPTableHeaderData& record) {
    // A page shown disabled hands back what it was given.
    if (record.state == 0 || !m_hWnd)
        return true;
    // This page does not track edits: an enabled page with a window always reports itself as
    // changed.
    record.state = 1;
    if (!UpdateData(ui::TRUE))
        return false;
    WriteBack();
    record.shown = ShownIds(m_titles, m_shown);
    return true;
}

// The map's order is ascending id. Equal titles are not merged, so two columns named alike give
// two entries.
std::vector<std::string> AllTitles(const std::map<int32_t, std::string>& titles) {
    std::vector<std::string> out;
    for (const auto& [id, title] : titles)
        out.push_back(title);
    return out;
}

std::vector<std::string> ShownTitles(const std::map<int32_t, std::string>& titles,
                                     const std::vector<int32_t>& shown) {
    std::vector<std::string> out;
    // Keeps the order of shown: with titles 1 "Name" and 3 "Total", the ids 3, 7, 1 give "Total",
    // "Name".
    for (int32_t id : shown)
        if (auto it = titles.find(id); it != titles.end())
            out.push_back(it->second);
    return out;
}

std::vector<int32_t> ShownIds(const std::map<int32_t, std::string>& titles,
                              const std::vector<std::string>& shownTitles) {
    std::vector<int32_t> out;
    // With ids 2 and 3 both titled "Total", the first "Total" takes 2 and the second takes 3; a
    // third finds no free id and is dropped.
    for (const std::string& title : shownTitles)
        for (const auto& [id, t] : titles)
            if (t == title && std::find(out.begin(), out.end(), id) == out.end()) {
                out.push_back(id);
                // Stops at the first free id, so one line never claims two columns.
                break;
            }
    return out;
}

} // namespace VEXA::LAYOUTSMITH
