/*
 * Keeps a frame window's toolbars, their button lists and two display options, and gives the user
 * dialogs to change them. The manager creates and owns the bars; each bar's position in its list
 * is the common key that the dialogs, the pages and the stored defaults use to refer to it. The
 * modeless-looking toolbars dialog acts on the bars at each click, while the pages of the
 * customisation sheet collect changes and hand them to the manager in OnApply. The bars must be
 * defined before LoadState, which looks up existing bars by id and creates none.
 */
#include "platform/ui/ToolBarManager.h"

#include "platform/crt/Format.h"
#include "platform/ui/Application.h"

#include <algorithm>
#include <mutex>
#include <sstream>

namespace platform::ui {

namespace {

// The pages of the customisation sheet, kept with the layer.
constexpr const char* kPages = R"(
DIALOG 32528 0 0 230 150
CAPTION "Toolbars"
CONTROL 32529 LISTBOX "" 0x50A00009 7 7 140 136
CONTROL 32530 BUTTON "&Large buttons" 0x50010003 155 7 70 12
CONTROL 32531 BUTTON "Show &tooltips" 0x50010003 155 23 70 12
END
DIALOG 32544 0 0 230 150
CAPTION "Commands"
CONTROL 0xFFFF STATIC "Categories:" 0x50000000 7 7 90 8
CONTROL 32545 COMBOBOX "" 0x50210003 7 17 90 80
CONTROL 32546 LISTBOX "" 0x50A10001 7 34 90 109
CONTROL 0xFFFF STATIC "Toolbar:" 0x50000000 133 7 90 8
CONTROL 32547 COMBOBOX "" 0x50210003 133 17 90 80
CONTROL 32548 LISTBOX "" 0x50A10001 133 34 90 90
CONTROL 32549 BUTTON "&Add >>" 0x50010000 100 50 30 14
CONTROL 32550 BUTTON "<< &Remove" 0x50010000 100 68 30 14
CONTROL 32551 BUTTON "&Separator" 0x50010000 133 129 90 14
END
DIALOG 32560 0 0 210 120
STYLE 0x80C80880
CAPTION "Toolbars"
CONTROL 32561 LISTBOX "" 0x50A00009 7 7 130 106
CONTROL 1 BUTTON "Close" 0x50010001 145 7 58 14
CONTROL 43099 BUTTON "&Customize..." 0x50010000 145 25 58 14
CONTROL 32562 BUTTON "&Large buttons" 0x50010003 145 50 60 12
CONTROL 32563 BUTTON "Show &tooltips" 0x50010003 145 66 60 12
END
)";
// These must equal the DIALOG numbers in the script above, which are written in decimal there:
// 0x7F10 is 32528, 0x7F20 is 32544 and 0x7F30 is 32560.
constexpr UINT kBarsTemplate = 0x7F10, kCommandsTemplate = 0x7F20, kBarsDialogTemplate = 0x7F30;
// The script is plain text and cannot use the IDC constants, so these checks stop the build when a
// constant moves away from the number written there.
static_assert(IDC_TBC_DLG_BARS == 32561 && IDC_TBC_DLG_LARGE == 32562 && IDC_TBC_DLG_TIPS == 32563);
static_assert(IDC_TBC_BARS == 32529 && IDC_TBC_LARGE == 32530 && IDC_TBC_TIPS == 32531);
static_assert(IDC_TBC_CATEGORY == 32545 && IDC_TBC_COMMANDS == 32546 && IDC_TBC_BAR == 32547 &&
              IDC_TBC_BUTTONS == 32548 && IDC_TBC_ADD == 32549 && IDC_TBC_REMOVE == 32550 &&
              IDC_TBC_SEPARATOR == 32551);

// Each dialog and page constructor calls this, so the templates are there before a window is made
// from them; the once_flag makes repeated calls parse the script a single time.
void LoadPages() {
    static std::once_flag once;
    std::call_once(once, [] { LoadResourceScript(kPages); });
}

// A null profile name counts as an empty one, so "Main" gives "Main-ToolBarManager" and null gives
// "-ToolBarManager". Saving and loading must both go through here to meet in the same section.
std::string Section(const char* profileName) {
    return std::string(profileName ? profileName : "") + "-ToolBarManager";
}

// Separators are kept as 0, so {100, 0, 205} becomes "100,0,205"; an empty list gives an empty
// text.
std::string JoinIds(const std::vector<UINT>& ids) {
    std::string out;
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i)
            out += ",";
        out += platform::crt::Format("%u", ids[i]);
    }
    return out;
}

// The ids of a saved list; false when any entry is no number.
bool SplitIds(const std::string& text, std::vector<UINT>& ids) {
    // On a false return ids may still hold the entries read before the bad one, so a caller must
    // drop it.
    ids.clear();
    if (text.empty())
        return true;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ',')) {
        // Nine digits give at most 999999999, which fits a 32-bit UINT and keeps stoul from
        // throwing. "12,,5" and "12,x" are refused, but "12," passes because getline yields no
        // empty part after a final comma.
        if (part.empty() || part.find_first_not_of("0123456789") != std::string::npos ||
            part.size() > 9)
            return false;
        ids.push_back(static_cast<UINT>(std::stoul(part)));
    }
    return true;
}

// Tests the bar's own style bit, not whether it can be seen on screen, so a shown bar in a hidden
// frame still counts as shown.
bool BarShown(const CControlBar* bar) {
    return bar->m_hWnd && (bar->GetStyle() & WS_VISIBLE) != 0;
}

} // namespace

// ---------------------------------------------------------------- manager

CToolBarManager::CToolBarManager(CFrameWnd* frame) : frame_(frame) {}

// The windows go first, while the bar objects still exist; bars_ frees the objects after this
// body. A bar whose window is already gone is skipped.
CToolBarManager::~CToolBarManager() {
    for (auto& bar : bars_)
        if (bar->m_hWnd)
            bar->DestroyWindow();
}

// The resource is checked before anything changes, so a failed call leaves the present images in
// place. The id is remembered for bars defined later.
BOOL CToolBarManager::LoadToolBarResource(UINT resourceId) {
    if (!FindToolBarResource(resourceId))
        return FALSE;
    images_ = resourceId;
    for (CToolBar* bar : barList_)
        bar->SetImageSource(resourceId);
    return TRUE;
}

// Returns null without a frame window, for an id already in use, for a negative count or when the
// window cannot be created; nothing is recorded in those cases. The returned bar stays owned by
// the manager.
CToolBar* CToolBarManager::DefineDefaultToolBar(UINT barId, const char* title, const UINT* buttons,
                                                int count, DWORD alignment, UINT dockSite,
                                                BOOL visible) {
    if (!frame_ || !frame_->m_hWnd || GetToolBar(barId) || count < 0)
        return nullptr;
    auto bar = std::make_unique<CToolBar>();
    DWORD style = WS_CHILD | CBRS_TOP | CBRS_TOOLTIPS | CBRS_FLYBY | (visible ? WS_VISIBLE : 0);
    if (!bar->Create(frame_, style, barId))
        return nullptr;
    bar->SetWindowText(title ? title : "");
    if (images_)
        bar->SetImageSource(images_);
    bar->SetButtons(buttons, count);
    bar->SetLargeButtons(large_);
    bar->EnableToolTips(tips_);
    bar->EnableDocking(alignment);
    frame_->DockControlBar(bar.get(), dockSite);
    if (!visible)
        frame_->ShowControlBar(bar.get(), FALSE, FALSE);
    // barList_, defaults_, titles_ and bars_ grow together, so one index means the same bar in
    // each. The raw pointer has to be taken before bar is moved from; it stays valid because
    // moving a unique_ptr does not move the object. defaults_ gets its own copy of the ids, so the
    // caller's array need not outlive the call.
    barList_.push_back(bar.get());
    defaults_.emplace_back(buttons, buttons + count);
    titles_.emplace_back(title ? title : "");
    bars_.push_back(std::move(bar));
    return barList_.back();
}

// A linear search by control id, null when there is no match. DefineDefaultToolBar uses it to
// refuse duplicates, LoadState to pass over unknown bars.
CToolBar* CToolBarManager::GetToolBar(UINT barId) const {
    for (CToolBar* bar : barList_)
        if (static_cast<UINT>(bar->GetDlgCtrlID()) == barId)
            return bar;
    return nullptr;
}

// The groups become the categories of the commands page, in the order they were defined. Null ids
// are accepted only with a count of 0, and an id of 0 stands for a separator.
void CToolBarManager::DefineButtonGroup(const char* name, const UINT* ids, int count) {
    if (count < 0 || (count > 0 && !ids))
        return;
    groups_.push_back(ButtonGroup{name ? name : "", std::vector<UINT>(ids, ids + count)});
}

// The option is kept for bars defined later as well as set on the present ones. The frame is laid
// out again because the size of the bars may have changed, which EnableToolTips does not need.
void CToolBarManager::EnableLargeButtons(BOOL bLarge) {
    large_ = bLarge != 0;
    for (CToolBar* bar : barList_)
        bar->SetLargeButtons(large_);
    if (frame_ && frame_->m_hWnd)
        frame_->RecalcLayout();
}

void CToolBarManager::EnableToolTips(BOOL bEnable) {
    tips_ = bEnable != 0;
    for (CToolBar* bar : barList_)
        bar->EnableToolTips(tips_);
}

// Replaces the whole list; an empty vector leaves the bar without buttons. FALSE means no bar has
// this id.
BOOL CToolBarManager::SetBarButtons(UINT barId, const std::vector<UINT>& ids) {
    CToolBar* bar = GetToolBar(barId);
    if (!bar)
        return FALSE;
    bar->SetButtons(ids.data(), static_cast<int>(ids.size()));
    if (frame_ && frame_->m_hWnd)
        frame_->RecalcLayout();
    return TRUE;
}

// Restores only the button lists, each from the copy at the same index; visibility and the two
// options stay as they are. One layout at the end serves all bars.
void CToolBarManager::ResetToDefaults() {
    for (size_t i = 0; i < barList_.size(); ++i)
        barList_[i]->SetButtons(defaults_[i].data(), static_cast<int>(defaults_[i].size()));
    if (frame_ && frame_->m_hWnd)
        frame_->RecalcLayout();
}

// Two bars give Bars = 2 with BarID0, Buttons0, BarID1 and Buttons1. Entries with higher numbers
// from an earlier, longer save are not removed, but LoadState stops at Bars and does not read
// them.
void CToolBarManager::SaveState(const char* profileName) const {
    CWinApp* app = AfxGetApp();
    if (!app)
        return;
    const std::string section = Section(profileName);
    app->WriteProfileInt(section.c_str(), "LargeButtons", large_ ? 1 : 0);
    app->WriteProfileInt(section.c_str(), "ToolTips", tips_ ? 1 : 0);
    app->WriteProfileInt(section.c_str(), "Bars", static_cast<int>(barList_.size()));
    for (size_t i = 0; i < barList_.size(); ++i) {
        std::string n = platform::crt::Format("%d", static_cast<int>(i));
        app->WriteProfileInt(section.c_str(), ("BarID" + n).c_str(), barList_[i]->GetDlgCtrlID());
        app->WriteProfileString(section.c_str(), ("Buttons" + n).c_str(),
                                JoinIds(barList_[i]->GetButtons()).c_str());
    }
}

void CToolBarManager::LoadState(const char* profileName) {
    CWinApp* app = AfxGetApp();
    if (!app)
        return;
    const std::string section = Section(profileName);
    constexpr int kAbsent = -1;
    // The cast brings the -1 default back as -1 even if the call returns an unsigned value, so a
    // missing entry differs from a saved count of 0.
    int count = static_cast<int>(app->GetProfileInt(section.c_str(), "Bars", kAbsent));
    if (count == kAbsent)
        return; // nothing saved: the defaults stay
    for (int i = 0; i < count; ++i) {
        std::string n = platform::crt::Format("%d", i);
        // The bar is found by its saved id, not by i, so the program may define its bars in
        // another order than when the state was saved.
        int id = static_cast<int>(app->GetProfileInt(section.c_str(), ("BarID" + n).c_str(), 0));
        CToolBar* bar = GetToolBar(static_cast<UINT>(id));
        if (!bar)
            continue; // a bar this program no longer has
        // A malformed list is dropped and the bar keeps its present buttons.
        std::vector<UINT> ids;
        if (SplitIds(app->GetProfileString(section.c_str(), ("Buttons" + n).c_str(), ""), ids))
            bar->SetButtons(ids.data(), static_cast<int>(ids.size()));
    }
    // The present settings serve as defaults, so a missing entry changes nothing.
    // EnableLargeButtons comes last because its layout of the frame also takes in the button lists
    // set in the loop.
    EnableToolTips(app->GetProfileInt(section.c_str(), "ToolTips", tips_ ? 1 : 0) != 0);
    EnableLargeButtons(app->GetProfileInt(section.c_str(), "LargeButtons", large_ ? 1 : 0) != 0);
}

// The sheet lives only for this modal call; what the user changes reaches the manager through the
// pages' OnApply.
intptr_t CToolBarManager::Customize(UINT commandsCaption) {
    CToolBarCustomizeSheet sheet(this, commandsCaption, frame_);
    return sheet.DoModal();
}

// The result is ID_TBC_CUSTOMIZE when the user chose that button. The sheet is not opened here, so
// the caller has to test for that value and call Customize itself.
intptr_t CToolBarManager::ToolBarsDialog() {
    CToolBarsDialog dlg(this, frame_);
    return dlg.DoModal();
}

// ---------------------------------------------------------------- toolbars dialog

CToolBarsDialog::CToolBarsDialog(CToolBarManager* manager, CWnd* parent)
    : CDialog(kBarsDialogTemplate, parent), manager_(manager) {
    // Both check boxes share OnOptions, which reads the two of them afresh and so need not know
    // which was clicked.
    LoadPages();
    MapControl(LBN_SELCHANGE, IDC_TBC_DLG_BARS, &CToolBarsDialog::OnBars);
    MapControl(BN_CLICKED, IDC_TBC_DLG_LARGE, &CToolBarsDialog::OnOptions);
    MapControl(BN_CLICKED, IDC_TBC_DLG_TIPS, &CToolBarsDialog::OnOptions);
    MapControl(BN_CLICKED, ID_TBC_CUSTOMIZE, &CToolBarsDialog::OnCustomize);
}

// Entries are added in the order of GetToolBars, and OnBars relies on entry i being bar i, so the
// list must not be sorted.
BOOL CToolBarsDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    auto* list = GetDlgItemAs<CListBox>(this, IDC_TBC_DLG_BARS);
    const auto& bars = manager_->GetToolBars();
    for (size_t i = 0; i < bars.size(); ++i) {
        std::string title = bars[i]->GetWindowText();
        // The formatted fallback is a temporary, but it lives to the end of the full expression
        // and so outlasts the AddString call.
        list->AddString(
            title.empty()
                ? platform::crt::Format("Toolbar %u", static_cast<UINT>(bars[i]->GetDlgCtrlID()))
                      .c_str()
                : title.c_str());
        list->SetSel(static_cast<int>(i), BarShown(bars[i]));
    }
    GetDlgItemAs<CButton>(this, IDC_TBC_DLG_LARGE)
        ->SetCheck(manager_->IsLargeButtons() ? BST_CHECKED : BST_UNCHECKED);
    GetDlgItemAs<CButton>(this, IDC_TBC_DLG_TIPS)
        ->SetCheck(manager_->IsToolTips() ? BST_CHECKED : BST_UNCHECKED);
    return TRUE;
}

// Takes effect at once, without an OK step. Every entry is compared with its bar because the
// notification does not tell which one changed; only bars that differ are switched.
void CToolBarsDialog::OnBars() {
    auto* list = GetDlgItemAs<CListBox>(this, IDC_TBC_DLG_BARS);
    const auto& bars = manager_->GetToolBars();
    CFrameWnd* frame = manager_->GetFrame();
    if (!frame)
        return;
    for (size_t i = 0; i < bars.size(); ++i) {
        // GetSel gives a negative value on error, so the test is for more than 0 and an error
        // counts as not selected.
        bool show = list->GetSel(static_cast<int>(i)) > 0;
        if (show != BarShown(bars[i]))
            frame->ShowControlBar(bars[i], show, TRUE);
    }
    if (frame->m_hWnd)
        frame->RecalcLayout();
}

void CToolBarsDialog::OnOptions() {
    manager_->EnableLargeButtons(GetDlgItemAs<CButton>(this, IDC_TBC_DLG_LARGE)->GetCheck() ==
                                 BST_CHECKED);
    manager_->EnableToolTips(GetDlgItemAs<CButton>(this, IDC_TBC_DLG_TIPS)->GetCheck() ==
                             BST_CHECKED);
}

// Closes the dialog with the command id as its result, which ToolBarsDialog passes on to its
// caller.
void CToolBarsDialog::OnCustomize() {
    EndDialog(static_cast<int>(ID_TBC_CUSTOMIZE));
}

// ---------------------------------------------------------------- toolbar page

CToolBarsPage::CToolBarsPage(CToolBarManager* manager)
    : CPropertyPage(kBarsTemplate), manager_(manager) {
    LoadPages();
    MapControl(LBN_SELCHANGE, IDC_TBC_BARS, &CToolBarsPage::OnChanged);
    MapControl(BN_CLICKED, IDC_TBC_LARGE, &CToolBarsPage::OnChanged);
    MapControl(BN_CLICKED, IDC_TBC_TIPS, &CToolBarsPage::OnChanged);
}

// Only marks the page as changed; the bars and options stay untouched until OnApply reads the
// controls.
void CToolBarsPage::OnChanged() {
    SetModified(TRUE);
}

// As in the toolbars dialog, entry i must stay bar i, since OnApply goes by the index.
BOOL CToolBarsPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    auto* list = GetDlgItemAs<CListBox>(this, IDC_TBC_BARS);
    const auto& bars = manager_->GetToolBars();
    for (size_t i = 0; i < bars.size(); ++i) {
        std::string title = bars[i]->GetWindowText();
        list->AddString(
            title.empty()
                ? platform::crt::Format("Toolbar %u", static_cast<UINT>(bars[i]->GetDlgCtrlID()))
                      .c_str()
                : title.c_str());
        list->SetSel(static_cast<int>(i), BarShown(bars[i]));
    }
    GetDlgItemAs<CButton>(this, IDC_TBC_LARGE)
        ->SetCheck(manager_->IsLargeButtons() ? BST_CHECKED : BST_UNCHECKED);
    GetDlgItemAs<CButton>(this, IDC_TBC_TIPS)
        ->SetCheck(manager_->IsToolTips() ? BST_CHECKED : BST_UNCHECKED);
    return TRUE;
}

BOOL CToolBarsPage::OnApply() {
    // A page that was never opened has no window and no controls to read, so there is nothing to
    // apply and the call succeeds.
    if (!m_hWnd)
        return TRUE;
    auto* list = GetDlgItemAs<CListBox>(this, IDC_TBC_BARS);
    const auto& bars = manager_->GetToolBars();
    CFrameWnd* frame = manager_->GetFrame();
    for (size_t i = 0; i < bars.size(); ++i) {
        bool show = list->GetSel(static_cast<int>(i)) > 0;
        // Without a frame the bars cannot be shown or hidden, but the two options below are still
        // applied.
        if (show != BarShown(bars[i]) && frame)
            frame->ShowControlBar(bars[i], show, TRUE);
    }
    manager_->EnableToolTips(GetDlgItemAs<CButton>(this, IDC_TBC_TIPS)->GetCheck() == BST_CHECKED);
    manager_->EnableLargeButtons(GetDlgItemAs<CButton>(this, IDC_TBC_LARGE)->GetCheck() ==
                                 BST_CHECKED);
    if (frame && frame->m_hWnd)
        frame->RecalcLayout();
    return CPropertyPage::OnApply();
}

// ---------------------------------------------------------------- command page

CToolBarCommandsPage::CToolBarCommandsPage(CToolBarManager* manager, UINT captionId)
    : CPropertyPage(kCommandsTemplate, captionId), manager_(manager) {
    // working_ holds a copy of each bar's buttons, at the same index as in GetToolBars. The
    // editing handlers change only these copies, so leaving the sheet without applying leaves the
    // bars alone. Filling them here, not in OnInitDialog, lets OnApply run even if the page was
    // never opened.
    LoadPages();
    for (CToolBar* bar : manager_->GetToolBars())
        working_.push_back(bar->GetButtons());
    MapControl(CBN_SELCHANGE, IDC_TBC_CATEGORY, &CToolBarCommandsPage::OnCategory);
    MapControl(CBN_SELCHANGE, IDC_TBC_BAR, &CToolBarCommandsPage::OnBar);
    MapControl(BN_CLICKED, IDC_TBC_ADD, &CToolBarCommandsPage::OnAdd);
    MapControl(BN_CLICKED, IDC_TBC_REMOVE, &CToolBarCommandsPage::OnRemove);
    MapControl(BN_CLICKED, IDC_TBC_SEPARATOR, &CToolBarCommandsPage::OnSeparator);
}

// Command strings have the form "prompt\ntip", and the tip is preferred. "Open a file\nOpen" gives
// "Open"; "Open a file\n" and "Open a file" both give "Open a file". An empty or missing string
// falls back to the number, such as "Command 57".
std::string CToolBarCommandsPage::CommandName(UINT id) {
    std::string text;
    if (LoadString(id, text)) {
        auto nl = text.find('\n');
        if (nl != std::string::npos && nl + 1 < text.size())
            return text.substr(nl + 1);
        if (nl != 0 && !text.empty())
            return text.substr(0, nl);
    }
    return platform::crt::Format("Command %u", id);
}

BOOL CToolBarCommandsPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    auto* categories = GetDlgItemAs<CComboBox>(this, IDC_TBC_CATEGORY);
    // InsertString with -1 appends without sorting, so the combo box index is also the index of
    // the group; the toolbar box below depends on the same thing for working_.
    for (const auto& g : manager_->GetButtonGroups())
        categories->InsertString(-1, g.name.c_str());
    if (categories->GetCount() > 0)
        categories->SetCurSel(0);
    auto* bars = GetDlgItemAs<CComboBox>(this, IDC_TBC_BAR);
    for (CToolBar* bar : manager_->GetToolBars()) {
        std::string title = bar->GetWindowText();
        bars->InsertString(
            -1, title.empty()
                    ? platform::crt::Format("Toolbar %u", static_cast<UINT>(bar->GetDlgCtrlID()))
                          .c_str()
                    : title.c_str());
    }
    if (bars->GetCount() > 0)
        bars->SetCurSel(0);
    // Setting the selection from code sends no CBN_SELCHANGE, so both lists have to be filled by
    // hand, after the selections they read are made.
    FillCommands();
    FillButtons();
    return TRUE;
}

void CToolBarCommandsPage::FillCommands() {
    auto* list = GetDlgItemAs<CListBox>(this, IDC_TBC_COMMANDS);
    list->ResetContent();
    int group = GetDlgItemAs<CComboBox>(this, IDC_TBC_CATEGORY)->GetCurSel();
    // A negative index means that no category is selected; the list then stays empty.
    if (group < 0 || group >= static_cast<int>(manager_->GetButtonGroups().size()))
        return;
    for (UINT id : manager_->GetButtonGroups()[static_cast<size_t>(group)].ids) {
        if (id == 0)
            continue; // separators of the set are no commands
        // The id travels as item data, so OnAdd does not depend on the position, which differs
        // from that in the group once separators are left out.
        int i = list->AddString(CommandName(id).c_str());
        list->SetItemData(i, id);
    }
}

// Shows every entry of the working copy, separators included, so that a list index is also an
// index into it; OnAdd, OnSeparator and OnRemove rely on that.
void CToolBarCommandsPage::FillButtons() {
    auto* list = GetDlgItemAs<CListBox>(this, IDC_TBC_BUTTONS);
    list->ResetContent();
    int bar = GetDlgItemAs<CComboBox>(this, IDC_TBC_BAR)->GetCurSel();
    if (bar < 0 || bar >= static_cast<int>(working_.size()))
        return;
    for (UINT id : working_[static_cast<size_t>(bar)]) {
        int i = list->AddString(id == 0 ? "----" : CommandName(id).c_str());
        list->SetItemData(i, id);
    }
}

void CToolBarCommandsPage::OnCategory() {
    FillCommands();
}
void CToolBarCommandsPage::OnBar() {
    FillButtons();
}

void CToolBarCommandsPage::OnAdd() {
    int bar = GetDlgItemAs<CComboBox>(this, IDC_TBC_BAR)->GetCurSel();
    auto* commands = GetDlgItemAs<CListBox>(this, IDC_TBC_COMMANDS);
    int chosen = commands->GetCurSel();
    if (bar < 0 || bar >= static_cast<int>(working_.size()) || chosen < 0)
        return;
    auto id = static_cast<UINT>(commands->GetItemData(chosen));
    auto& buttons = working_[static_cast<size_t>(bar)];
    // A command is on a bar once.
    if (std::find(buttons.begin(), buttons.end(), id) != buttons.end())
        return;
    // The selection must be read before FillButtons empties the list. With {10, 20, 30} and entry
    // 1 selected, at is 2 and the new id lands between 20 and 30; with no selection, at is 3 and
    // it goes to the end.
    int after = GetDlgItemAs<CListBox>(this, IDC_TBC_BUTTONS)->GetCurSel();
    size_t at = after < 0 ? buttons.size() : static_cast<size_t>(after) + 1;
    buttons.insert(buttons.begin() + static_cast<std::ptrdiff_t>(at), id);
    FillButtons();
    // Selecting the new entry makes the next addition follow it, so commands added one after
    // another keep their order.
    GetDlgItemAs<CListBox>(this, IDC_TBC_BUTTONS)->SetCurSel(static_cast<int>(at));
    SetModified(TRUE);
}

// Inserts at the same place as OnAdd would, but without the check for duplicates, since a bar may
// hold many separators.
void CToolBarCommandsPage::OnSeparator() {
    int bar = GetDlgItemAs<CComboBox>(this, IDC_TBC_BAR)->GetCurSel();
    if (bar < 0 || bar >= static_cast<int>(working_.size()))
        return;
    auto& buttons = working_[static_cast<size_t>(bar)];
    int after = GetDlgItemAs<CListBox>(this, IDC_TBC_BUTTONS)->GetCurSel();
    size_t at = after < 0 ? buttons.size() : static_cast<size_t>(after) + 1;
    buttons.insert(buttons.begin() + static_cast<std::ptrdiff_t>(at), 0u);
    FillButtons();
    GetDlgItemAs<CListBox>(this, IDC_TBC_BUTTONS)->SetCurSel(static_cast<int>(at));
    SetModified(TRUE);
}

void CToolBarCommandsPage::OnRemove() {
    int bar = GetDlgItemAs<CComboBox>(this, IDC_TBC_BAR)->GetCurSel();
    auto* list = GetDlgItemAs<CListBox>(this, IDC_TBC_BUTTONS);
    int chosen = list->GetCurSel();
    if (bar < 0 || bar >= static_cast<int>(working_.size()) || chosen < 0)
        return;
    auto& buttons = working_[static_cast<size_t>(bar)];
    if (static_cast<size_t>(chosen) >= buttons.size())
        return;
    buttons.erase(buttons.begin() + chosen);
    FillButtons();
    // Keeps a selection so that Remove can be pressed repeatedly. After the last of three entries
    // is removed, min(2, 1) selects entry 1; after the first is removed, entry 0 is the one that
    // moved up.
    if (!buttons.empty())
        list->SetCurSel(std::min(chosen, static_cast<int>(buttons.size()) - 1));
    SetModified(TRUE);
}

// Reads no controls, only working_, and passes on just the lists that differ, so unchanged bars
// are not rebuilt.
BOOL CToolBarCommandsPage::OnApply() {
    const auto& bars = manager_->GetToolBars();
    for (size_t i = 0; i < bars.size() && i < working_.size(); ++i)
        if (bars[i]->GetButtons() != working_[i])
            manager_->SetBarButtons(static_cast<UINT>(bars[i]->GetDlgCtrlID()), working_[i]);
    return CPropertyPage::OnApply();
}

// ---------------------------------------------------------------- sheet

CToolBarCustomizeSheet::CToolBarCustomizeSheet(CToolBarManager* manager, UINT commandsCaption,
                                               CWnd* parent)
    : CPropertySheet("Customize", parent), bars_(manager), commands_(manager, commandsCaption) {
    // The pages are members of the sheet, so the pointers handed over stay valid for as long as it
    // runs.
    AddPage(&bars_);
    AddPage(&commands_);
}

} // namespace platform::ui
