#pragma once
// The designer's component property sheet: the kit's component pages together with the
// designer's own pages, chosen by the selected components:
//   "Properties"    a component carries the settings list (65926)
//   "Selection"     a component carries the item selection (65927)
//   "Table columns" a component carries the table columns (65928)
//   "Table style"   a table; "Iterator" an iterator; "Graphic" a graphic
// each filled from the first such component after every property was refreshed from its
// server; a page whose values come from several carriers (settings, selection, columns) is
// shown disabled and applies nothing. The kit pages asked for: "Font" for tables, single and
// multi-line texts, kit texts and components with a font; "Text" for kit texts; "Line" for
// kit rectangles and lines; "Position and Size" always.
//
// OK and Apply build one macro command on the layout: the kit pages' commands, then one
// property command per value the own pages apply, aimed at every selected component (only
// those carrying the property change). Apply runs it through the sheet's own list, which
// OK and Cancel take back; OK runs the whole edit as one step of the layout's undo history.
// A value goes into a property of the class the component carries, so an edit never
// changes the stored class; the stretch setting of a graphic from an older layout is added
// within the command that sets it.

#include "reporting/designer/CompPropPages.h"

#include "platform/diagram/canvas/ODViewport.h"
#include "platform/diagram/sheet/ODCompPropSheet.h"

#include <memory>
#include <string>
#include <vector>

namespace VEXA::LAYOUTSMITH {

class CLYCompPropSheet : public platform::diagram::CODCompPropSheet {
public:
    CLYCompPropSheet(const std::vector<platform::diagram::CODComponent*>& selection,
                     platform::diagram::CODModel* model, platform::diagram::CODViewport* viewport,
                     const char* caption, platform::ui::CWnd* parent = nullptr);
    ~CLYCompPropSheet() override;

    intptr_t DoModal() override;
    bool OnOKAction() override;
    bool OnApplyAction() override;

    // The model's edit permission (its edit properties' CanEditProps; true without them).
    bool GetEditPermission() const { return m_canEdit; }

    // The pages and records (null until a component calls for them).
    CPPProperties* GetPropertiesPage() const { return m_properties.get(); }
    CPPSelection* GetSelectionPage() const { return m_selection.get(); }
    CPPTableHeader* GetTableHeaderPage() const { return m_tableHeader.get(); }
    CPPTableStyle* GetTableStylePage() const { return m_tableStyle.get(); }
    CPPIterator* GetIteratorPage() const { return m_iterator.get(); }
    CPPGraphics* GetGraphicsPage() const { return m_graphics.get(); }
    CPPPropertiesData* GetPropertiesData() const { return m_propertiesData.get(); }
    CPPSelectionData* GetSelectionData() const { return m_selectionData.get(); }
    CPPTableHeaderData* GetTableHeaderData() const { return m_tableHeaderData.get(); }
    CPPTableStyleData* GetTableStyleData() const { return m_tableStyleData.get(); }
    CPPIteratorData* GetIteratorData() const { return m_iteratorData.get(); }
    CPPGraphicsData* GetGraphicsData() const { return m_graphicsData.get(); }
    platform::ui::DWORD GetKitFlags() const { return m_kitFlags; }

    // The page objects and records for the selection (refreshing every property from its
    // server first), then the kit pages; DoModal calls it.
    void CreatePages() override;

protected:
    void AddPages(bool modeless) override;
    platform::diagram::CODRef<platform::diagram::CODMacroCommand>
    CreateApplyCommand(bool& failed) override;
    void OnApplied() override;

private:
    // Validates the own pages' values before anything is taken back or built.
    bool ValidateOwnPages();
    void AddOwnPages();

    platform::diagram::CODViewport* m_viewport;
    bool m_canEdit = true;
    std::unique_ptr<CPPProperties> m_properties;
    std::unique_ptr<CPPPropertiesData> m_propertiesData;
    std::unique_ptr<CPPSelection> m_selection;
    std::unique_ptr<CPPSelectionData> m_selectionData;
    std::unique_ptr<CPPTableHeader> m_tableHeader;
    std::unique_ptr<CPPTableHeaderData> m_tableHeaderData;
    std::unique_ptr<CPPTableStyle> m_tableStyle;
    std::unique_ptr<CPPTableStyleData> m_tableStyleData;
    std::unique_ptr<CPPIterator> m_iterator;
    std::unique_ptr<CPPIteratorData> m_iteratorData;
    std::unique_ptr<CPPGraphics> m_graphics;
    std::unique_ptr<CPPGraphicsData> m_graphicsData;
};

} // namespace VEXA::LAYOUTSMITH
