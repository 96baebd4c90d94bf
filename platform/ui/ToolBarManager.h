#pragma once
// The toolbar manager of a frame: it makes the frame's toolbars from their default
// button sets, keeps the button groups that the customisation offers (by category),
// the large-button and tooltip options, saves and restores the bars' buttons and the
// options in the profile, and runs the customisation sheet with its toolbar page (which
// bars are shown, large buttons, tooltips) and its command page (buttons added to and
// removed from a bar from the commands of a category).
//
// Profile: section "<name>-ToolBarManager" with "LargeButtons", "ToolTips", "Bars" and
// per bar i "BarID<i>" and "Buttons<i>" (the command ids separated by ",", 0 for a
// separator). The bars' docking and visibility are the frame's bar state.

#include "platform/ui/Dialog.h"
#include "platform/ui/Frame.h"

#include <memory>
#include <string>
#include <vector>

namespace platform::ui {

class CToolBarManager {
public:
    struct ButtonGroup {
        std::string name;
        std::vector<UINT> ids;
    };

    explicit CToolBarManager(CFrameWnd* frame);
    ~CToolBarManager();
    CToolBarManager(const CToolBarManager&) = delete;
    CToolBarManager& operator=(const CToolBarManager&) = delete;

    // The images of every bar (both sizes). FALSE when there is no such resource.
    BOOL LoadToolBarResource(UINT resourceId);
    // Makes a bar with its default buttons, docks it on the side (the first side the
    // alignment allows when 0) after the bars there, and shows or hides it.
    CToolBar* DefineDefaultToolBar(UINT barId, const char* title, const UINT* buttons, int count,
                                   DWORD alignment = CBRS_ALIGN_ANY,
                                   UINT dockSite = AFX_IDW_DOCKBAR_TOP, BOOL visible = TRUE);
    CToolBar* GetToolBar(UINT barId) const;
    const std::vector<CToolBar*>& GetToolBars() const { return barList_; }
    // The commands the command page offers under a category name, in the given order.
    void DefineButtonGroup(const char* name, const UINT* ids, int count);
    const std::vector<ButtonGroup>& GetButtonGroups() const { return groups_; }

    void EnableLargeButtons(BOOL bLarge);
    BOOL IsLargeButtons() const { return large_; }
    void EnableToolTips(BOOL bEnable);
    BOOL IsToolTips() const { return tips_; }
    BOOL SetBarButtons(UINT barId, const std::vector<UINT>& ids);
    // Back to the default buttons of every bar.
    void ResetToDefaults();

    void SaveState(const char* profileName) const;
    // What the profile does not hold, or holds for no known bar, stays as it is.
    void LoadState(const char* profileName);

    CFrameWnd* GetFrame() const { return frame_; }
    // Runs the customisation sheet modally; IDOK when it was closed with OK. The command
    // page's title is the string resource (0: "Commands").
    intptr_t Customize(UINT commandsCaption = 0);
    // Runs the toolbars dialog modally: IDOK when closed, ID_TBC_CUSTOMIZE when its
    // Customize button was pressed (the caller then opens the customisation sheet).
    intptr_t ToolBarsDialog();

private:
    CFrameWnd* frame_;
    std::vector<std::unique_ptr<CToolBar>> bars_;
    std::vector<CToolBar*> barList_;
    std::vector<std::vector<UINT>> defaults_;
    std::vector<std::string> titles_;
    std::vector<ButtonGroup> groups_;
    UINT images_ = 0;
    bool large_ = false;
    bool tips_ = true;
};

// Control ids of the customisation pages.
inline constexpr UINT IDC_TBC_BARS = 0x7F11, IDC_TBC_LARGE = 0x7F12, IDC_TBC_TIPS = 0x7F13,
                      IDC_TBC_CATEGORY = 0x7F21, IDC_TBC_COMMANDS = 0x7F22, IDC_TBC_BAR = 0x7F23,
                      IDC_TBC_BUTTONS = 0x7F24, IDC_TBC_ADD = 0x7F25, IDC_TBC_REMOVE = 0x7F26,
                      IDC_TBC_SEPARATOR = 0x7F27, IDC_TBC_DLG_BARS = 0x7F31,
                      IDC_TBC_DLG_LARGE = 0x7F32, IDC_TBC_DLG_TIPS = 0x7F33;
// The answer of the toolbars dialog's Customize button.
inline constexpr UINT ID_TBC_CUSTOMIZE = 43099;

// The toolbars dialog: the bars (selected ones shown) and the two options, applied as
// the user changes them; Close ends with IDOK, Customize with ID_TBC_CUSTOMIZE.
class CToolBarsDialog : public CDialog {
public:
    explicit CToolBarsDialog(CToolBarManager* manager, CWnd* parent = nullptr);

protected:
    BOOL OnInitDialog() override;

private:
    void OnBars();
    void OnOptions();
    void OnCustomize();
    CToolBarManager* manager_;
};

// The toolbar page: the bars (a multiple-selection list: a selected bar is shown), and
// the large-button and tooltip check boxes.
class CToolBarsPage : public CPropertyPage {
public:
    explicit CToolBarsPage(CToolBarManager* manager);
    BOOL OnApply() override;

protected:
    BOOL OnInitDialog() override;

private:
    void OnChanged();
    CToolBarManager* manager_;
};

// The command page: a category chooses the commands listed; Add puts the chosen
// command after the chosen button of the bar (at the end without one), Remove takes the
// chosen button off, Separator adds a separator. The changes reach the bars on Apply.
class CToolBarCommandsPage : public CPropertyPage {
public:
    CToolBarCommandsPage(CToolBarManager* manager, UINT captionId);
    BOOL OnApply() override;
    // The buttons the page holds for a bar (the bar's own until changed here).
    const std::vector<UINT>& GetWorkingButtons(int barIndex) const {
        return working_[static_cast<size_t>(barIndex)];
    }
    // The text of a command in the lists: the tip of its string resource, else its
    // prompt, else "Command <id>".
    static std::string CommandName(UINT id);

protected:
    BOOL OnInitDialog() override;

private:
    void OnCategory();
    void OnBar();
    void OnAdd();
    void OnRemove();
    void OnSeparator();
    void FillCommands();
    void FillButtons();
    CToolBarManager* manager_;
    std::vector<std::vector<UINT>> working_;
};

class CToolBarCustomizeSheet : public CPropertySheet {
public:
    CToolBarCustomizeSheet(CToolBarManager* manager, UINT commandsCaption = 0,
                           CWnd* parent = nullptr);
    CToolBarsPage& BarsPage() { return bars_; }
    CToolBarCommandsPage& CommandsPage() { return commands_; }

private:
    CToolBarsPage bars_;
    CToolBarCommandsPage commands_;
};

} // namespace platform::ui
