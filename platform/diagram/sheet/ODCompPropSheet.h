#pragma once
// The diagram kit's component property sheet: a modal property sheet for a list of
// components with the kit's own pages (General, Text, Edit, Labels, Line, Fill, Font,
// Position and Size), each showing the values of the first component of the list that
// carries them. OK and Apply turn what the pages changed into one macro command on the
// model: Apply runs it through the sheet's own undo list, so that Cancel (or OK) takes it
// back; OK takes back what Apply did and runs the whole edit through the model's undo list,
// one step of the layout's history.
//
// A page applies only the fields the user changed, to every component of the edit list
// (the list less the components locked against editing: read-only, or whose edit
// properties forbid editing their properties). A property a component lacks is added to it
// within the same command, so undoing the edit removes it again.
//
// Derived sheets add pages of their own: they override CreatePages (and call
// CreateKitPages with the kit pages they want), the OK and Apply actions, and
// CreateApplyCommand, in which ApplyKitPages adds the kit pages' commands.

#include "platform/diagram/ODCommand.h"
#include "platform/diagram/ODModel.h"
#include "platform/ui/Dialog.h"

#include <memory>
#include <string>
#include <vector>

namespace platform::diagram {

using platform::ui::BOOL;
using platform::ui::DWORD;
using platform::ui::UINT;

// The kit pages a sheet may show, as bits of the page request word.
namespace ODPage {
inline constexpr DWORD General = 0x001, Text = 0x002, PictureTransparency = 0x004, Edit = 0x008,
                       Labels = 0x010, Line = 0x020, Fill = 0x040, Font = 0x080, PosSize = 0x100;
}

using ODComponentList = std::vector<CODRef<CODComponent>>;

// One kit page: it takes its values from the first component that carries them and, when
// applied, adds a command for each field that the user changed.
class CODCompPropPage : public platform::ui::CPropertyPage {
public:
    explicit CODCompPropPage(UINT templateId) : CPropertyPage(templateId) {}
    // The values shown (from the first component that carries them, else the kit's
    // defaults).
    virtual void Fill(const ODComponentList& components) = 0;
    // Reads the controls (when the page was made); false when a value fails validation.
    virtual bool ReadOut();
    // The commands for the changed fields, aimed at the targets.
    virtual void Apply(CODMacroCommand& macro, const ODComponentList& targets) = 0;

protected:
    // Any edit of a control enables the sheet's Apply; filling them at the start does not.
    BOOL OnInitDialog() override;
    BOOL OnCommand(platform::ui::WPARAM wParam, platform::ui::LPARAM lParam) override;
    bool m_filling = false;
};

// Sets a property object on every target: added where it lacks one, replaced where it has.
void SetOnAll(CODMacroCommand& macro, const ODComponentList& targets, CODRef<CODProperty> property);

class CODCompPropSheet : public platform::ui::CPropertySheet {
public:
    CODCompPropSheet(const char* caption, CODModel* model, platform::ui::CWnd* parent = nullptr);
    ~CODCompPropSheet() override;

    // The components to edit (the sheet keeps its own list).
    void SetComponents(const std::vector<CODComponent*>& components);
    const ODComponentList& GetComponents() const { return m_components; }
    // The components that are edited: the list less the locked ones (after CreatePages).
    ODComponentList GetEditComponents() const;
    CODModel* GetModel() const { return m_model; }
    // The commands Apply ran during this sheet, to take back.
    CODUndoList& GetSheetUndoList() { return m_applied; }

    intptr_t DoModal() override;
    // Modeless: the kit pages first, then any pages a derived sheet adds.
    BOOL CreateModeless(platform::ui::CWnd* parent = nullptr);

    // The kit page with that bit, or null.
    CODCompPropPage* GetKitPage(DWORD bit) const;

    BOOL OnCommand(platform::ui::WPARAM wParam, platform::ui::LPARAM lParam) override;

    // The three actions, run before the sheet handles its buttons; false stops the
    // button (the sheet stays open).
    virtual bool OnOKAction();
    virtual bool OnApplyAction();
    virtual void OnCancelAction();

    // Whether the kit keeps a component out of the edit list.
    static bool IsLocked(const CODComponent& component);

protected:
    // Builds the page objects for the components; the kit's own sheet asks for the pages
    // that fit its components.
    virtual void CreatePages();
    // Creates and fills the kit pages the word names and drops the locked components from
    // the edit list.
    void CreateKitPages(DWORD flags);
    // Adds the page objects to the sheet; kit pages in the kit's order.
    virtual void AddPages(bool modeless);
    void AddKitPages();
    // The command for the pages' values, or null when there is nothing to apply; null too
    // when a page's values fail validation (failed is then set).
    virtual CODRef<CODMacroCommand> CreateApplyCommand(bool& failed);
    // The kit pages' commands; false when a page's values fail validation.
    bool ApplyKitPages(CODMacroCommand& macro, const ODComponentList& targets);
    // Takes back every command that Apply ran.
    void UndoApplied();
    // Called after Apply ran a command (the designer redraws its viewport).
    virtual void OnApplied() {}

    CODModel* m_model;
    ODComponentList m_components;
    std::vector<const CODComponent*> m_locked;
    CODUndoList m_applied;
    DWORD m_kitFlags = 0;
    std::vector<std::unique_ptr<CODCompPropPage>> m_kitPages; // in the kit's order
    std::vector<DWORD> m_kitBits;
};

// The kit's page ids (dialog templates of this library).
inline constexpr UINT kGeneralPage = 30601, kTextPage = 30602, kEditPage = 30603,
                      kLabelPage = 30604, kLinePage = 30605, kFillPage = 30606, kFontPage = 30607,
                      kPosSizePage = 30608;

// Registers the pages' templates (once).
void LoadCompPropSheetResources();

} // namespace platform::diagram
