/*
 * Builds a property sheet for the selected components and turns what is entered there into one
 * macro command. CreatePages walks the selection and creates each page together with its record,
 * so a page pointer that is set means its record is set too. ValidateOwnPages tries the pages with
 * numbers on copies; CreateApplyCommand then reads the pages into the records and makes commands
 * from them. CreatePages has to run before AddPages, and validation before the base class handles
 * OK or Apply. The edit permission read in the constructor sets the state a record gets when it is
 * first filled.
 */
#include "reporting/designer/CompPropSheet.h"

#include "reporting/ReportSupport/LayoutComponents.h"

#include <algorithm>

namespace VEXA::LAYOUTSMITH {

namespace ui = platform::ui;
using namespace platform::diagram;
using VEXA::REPORT::CMultiLineComponent;
using VEXA::REPORT::CODPropertiesProperty;
using VEXA::REPORT::CODSelectionProperty;
using VEXA::REPORT::CODTableHeaderProperty;
using VEXA::REPORT::CSingleComponent;

namespace {

// An int-valued property (integer or boolean class) as a number.
bool ReadValue(const CODComponent& c, int32_t id, int32_t& value) {
    // The cast gives null both for a missing property and for one of another value type. In either
    // case value stays untouched, which ValueOr relies on to hand back its fallback.
    if (auto* v = dynamic_cast<CODValueProperty<int32_t>*>(c.GetProperty(id))) {
        value = v->GetValue();
        return true;
    }
    return false;
}

// A missing property reads as the fallback without being added to the component, so opening the
// sheet leaves the layout as it is.
int32_t ValueOr(const CODComponent& c, int32_t id, int32_t fallback) {
    int32_t v = fallback;
    ReadValue(c, id, v);
    return v;
}

// For every target that carries the property: a property of the class it carries,
// holding the value (a boolean class keeps 0 or 1).
void ApplyValue(CODMacroCommand& macro, const ODComponentList& targets, int32_t id, int32_t value,
                bool boolean) {
    // Each target gets a property object of its own. The class already stored decides what is
    // made: a value of 5 becomes true in a boolean property and stays 5 in an integer one. The
    // boolean argument counts just for a property that is of neither class. Targets without the
    // property are passed over, so a mixed selection can be handed in whole.
    for (const auto& t : targets) {
        CODProperty* own = t->GetProperty(id);
        if (!own)
            continue;
        CODRef<CODProperty> p;
        if (own->IsKindOf(RUNTIME_CLASS(CODBoolProperty)))
            p = MakeOD<CODBoolProperty>(id, value != 0);
        else if (own->IsKindOf(RUNTIME_CLASS(CODIntProperty)))
            p = MakeOD<CODIntProperty>(id, value);
        else
            p = boolean ? CODRef<CODProperty>(MakeOD<CODBoolProperty>(id, value != 0))
                        : CODRef<CODProperty>(MakeOD<CODIntProperty>(id, value));
        macro.Add(CODRef<CODCommand>(new CODPropertyCommand(p, {t})));
    }
}

// For every carrier of a report property: a copy of its own property (with its own link
// to its server) holding the new value.
template <class P, class F>
void ApplyReportProperty(CODMacroCommand& macro, const ODComponentList& targets, int32_t id,
                         F&& set) {
    // The component's own property is never written here. The clone takes the new value and the
    // command carries it, so the change happens when the macro runs and not while it is being
    // built.
    for (const auto& t : targets) {
        auto* own = t->GetPropertyAs<P>(id);
        if (!own)
            continue;
        CODRef<CODProperty> copy = own->Clone();
        set(static_cast<P&>(*copy));
        macro.Add(CODRef<CODCommand>(new CODPropertyCommand(copy, {t})));
    }
}

} // namespace

// The page resources are loaded before any page object is made. Editing is allowed unless the
// model has edit properties whose CanEditProps flag is 0; a null model or one without those
// properties leaves m_canEdit at true.
CLYCompPropSheet::CLYCompPropSheet(const std::vector<CODComponent*>& selection, CODModel* model,
                                   CODViewport* viewport, const char* caption, ui::CWnd* parent)
    : CODCompPropSheet(caption, model, parent), m_viewport(viewport) {
    LoadPageResources();
    SetComponents(selection);
    if (model)
        if (auto* edit = model->GetPropertyAs<CODEditProperties>(ODProp::Edit))
            m_canEdit = edit->flags[CODEditProperties::CanEditProps] != 0;
}

// The own pages are members and are destroyed before the base class is. The window goes first,
// then every page is taken off the sheet, so that the base class is not left with pointers to
// pages that no longer exist.
CLYCompPropSheet::~CLYCompPropSheet() {
    if (m_hWnd)
        DestroyWindow();
    while (GetPageCount())
        RemovePage(0);
}

// Meant to run once per sheet: a record that already exists marks the component at hand as a
// further carrier, so a second run would count the first component twice.
void CLYCompPropSheet::CreatePages() {
    const int32_t permission = m_canEdit ? 1 : 0;
    DWORD flags = ODPage::PosSize;
    for (const auto& ref : m_components) {
        CODComponent& c = *ref;
        if (auto* p = c.GetPropertyAs<CODPropertiesProperty>(ODProp::Settings)) {
            // The refresh comes before GetValue so that the record is filled with the server's
            // current values. Further carriers are refreshed as well, though their values are not
            // shown.
            p->RefreshFromServer();
            if (!m_propertiesData) {
                m_properties = std::make_unique<CPPProperties>();
                m_propertiesData = std::make_unique<CPPPropertiesData>();
                p->GetValue(m_propertiesData->items);
                m_propertiesData->singleCarrier = 1;
                m_propertiesData->state = permission;
            } else {
                // With two carriers the page shows the first one's list and is switched off.
                // singleCarrier is kept apart from state because CreateApplyCommand sets state
                // back to the permission at its end; singleCarrier stays 0 and goes on blocking
                // the edit.
                m_propertiesData->singleCarrier = 0;
                m_propertiesData->state = 0;
            }
        }
        if (auto* p = c.GetPropertyAs<CODSelectionProperty>(ODProp::ChosenItems)) {
            p->RefreshFromServer();
            if (!m_selectionData) {
                m_selection = std::make_unique<CPPSelection>();
                m_selectionData = std::make_unique<CPPSelectionData>();
                CODSelectionProperty::Value v;
                p->GetValue(v);
                m_selectionData->items = v.available;
                m_selectionData->chosen = v.chosen;
                m_selectionData->multiSelection = v.multiSelection ? 1 : 0;
                m_selectionData->offerNameValue = v.offerNameValue ? 1 : 0;
                m_selectionData->nameOrValue = v.nameOrValue;
                // CreateApplyCommand tests this flag, not state, to decide whether the selection
                // is written back.
                m_selectionData->changed = 0;
                m_selectionData->state = permission;
            } else {
                m_selectionData->state = 0;
            }
        }
        if (auto* p = c.GetPropertyAs<CODTableHeaderProperty>(ODProp::ShownColumns)) {
            p->RefreshFromServer();
            if (!m_tableHeaderData) {
                m_tableHeader = std::make_unique<CPPTableHeader>();
                m_tableHeaderData = std::make_unique<CPPTableHeaderData>();
                p->GetValue(m_tableHeaderData->titles, m_tableHeaderData->shown);
                m_tableHeaderData->singleCarrier = 1;
                m_tableHeaderData->state = permission;
            } else {
                m_tableHeaderData->singleCarrier = 0;
                m_tableHeaderData->state = 0;
            }
        }
        const std::string type = c.GetType();
        if (type == "Table") {
            // The order of these six values is also the order of the apply flags.
            // CreateApplyCommand reads those flags through TableStyleFlag, so this array, the one
            // named first and the TableStyleFlag positions have to be changed together.
            const std::array<int32_t, 6> values{ValueOr(c, ODProp::TableHeaderFontSize, 10),
                                                ValueOr(c, ODProp::TableHeaderBold, 0),
                                                ValueOr(c, ODProp::TableHeaderLine, 0),
                                                ValueOr(c, ODProp::TableRowFontSize, 8),
                                                ValueOr(c, ODProp::TableColumnSpace, 10),
                                                ValueOr(c, ODProp::TableStyleKept, 1)};
            if (!m_tableStyleData) {
                m_tableStyle = std::make_unique<CPPTableStyle>();
                m_tableStyleData = std::make_unique<CPPTableStyleData>();
                auto& d = *m_tableStyleData;
                d.headerSize = values[0];
                d.headerBold = values[1] ? 1 : 0;
                d.headerUnderline = values[2] ? 1 : 0;
                d.bodySize = values[3];
                d.columnSpace = values[4];
                d.kept = values[5] ? 1 : 0;
                // Every value starts out as one to apply; a later table that differs from the
                // first clears the flag of that value.
                d.apply.fill(1);
                d.state = permission;
            } else {
                auto& d = *m_tableStyleData;
                // The record keeps the first table's values, and each later table is compared with
                // those. Header sizes 10, 12, 10 clear apply[0] at the second table, and the third
                // does not set it again. OK then does not force the first table's size on the
                // others unless the page turns the flag back on.
                const std::array<int32_t, 6> first{d.headerSize, d.headerBold,  d.headerUnderline,
                                                   d.bodySize,   d.columnSpace, d.kept};
                for (size_t i = 0; i < 6; ++i) {
                    // Positions 1, 2 and 5 are yes/no values. They are brought to 0 or 1 as the
                    // record's were, so a stored 3 and a stored 1 count as equal.
                    const bool boolean = i == 1 || i == 2 || i == 5;
                    const int32_t v = boolean ? (values[i] ? 1 : 0) : values[i];
                    if (v != first[i])
                        d.apply[i] = 0;
                }
            }
        } else if (type == "Iterator") {
            const int32_t columns = ValueOr(c, ODProp::IteratorColumns, 1);
            const int32_t gap = ValueOr(c, ODProp::IteratorGap, 1);
            // Columns and gap have separate flags, so iterators that differ just in their gap can
            // still have their column count set together.
            if (!m_iteratorData) {
                m_iterator = std::make_unique<CPPIterator>();
                m_iteratorData = std::make_unique<CPPIteratorData>();
                *m_iteratorData = {permission, columns, gap, 1, 1};
            } else {
                if (columns != m_iteratorData->columns)
                    m_iteratorData->applyColumns = 0;
                if (gap != m_iteratorData->gap)
                    m_iteratorData->applyGap = 0;
            }
        } else if (type == "Graphic") {
            // A graphic of an older layout lacks the setting: it reads as false here and is
            // added by the command that applies the page, not by opening the sheet.
            const int32_t adjust = ValueOr(c, ODProp::StretchToPage, 0) ? 1 : 0;
            // As soon as one graphic differs from the first, apply drops to 0 and the setting is
            // left alone unless the page sets the flag again.
            if (!m_graphicsData) {
                m_graphics = std::make_unique<CPPGraphics>();
                m_graphicsData = std::make_unique<CPPGraphicsData>();
                *m_graphicsData = {permission, adjust, 1};
            } else if (adjust != m_graphicsData->adjust) {
                m_graphicsData->apply = 0;
            }
        }
        // The kit pages this component asks for.
        const bool kitText = c.IsKindOf(RUNTIME_CLASS(CODTextComponent));
        // The flags add up over the selection: one text among ten lines is enough to bring the
        // text page, and the font page with it.
        if (kitText)
            flags |= ODPage::Text;
        if (c.IsKindOf(RUNTIME_CLASS(CODRectComponent)) ||
            c.IsKindOf(RUNTIME_CLASS(CODLineComponent)))
            flags |= ODPage::Line;
        if (type == "Table" || c.IsKindOf(RUNTIME_CLASS(CSingleComponent)) ||
            c.IsKindOf(RUNTIME_CLASS(CMultiLineComponent)) || kitText ||
            c.GetProperty(ODProp::Font))
            flags |= ODPage::Font;
    }
    CreateKitPages(flags);
    // The pages get their records when they are added; their read-out works from then on.
    if (m_properties)
        m_properties->SetRecord(m_propertiesData.get());
    if (m_selection)
        m_selection->SetRecord(m_selectionData.get());
    if (m_tableHeader)
        m_tableHeader->SetRecord(m_tableHeaderData.get());
    if (m_tableStyle)
        m_tableStyle->SetRecord(m_tableStyleData.get());
    if (m_iterator)
        m_iterator->SetRecord(m_iteratorData.get());
    if (m_graphics)
        m_graphics->SetRecord(m_graphicsData.get());
}

// Pages are added in the order of this array, and the ones no component called for are null and
// skipped. The help flag is cleared before AddPage because the sheet takes the page's settings
// from m_psp when the page is made.
void CLYCompPropSheet::AddOwnPages() {
    ui::CPropertyPage* const pages[] = {m_properties.get(), m_selection.get(), m_tableHeader.get(),
                                        m_tableStyle.get(), m_iterator.get(),  m_graphics.get()};
    for (ui::CPropertyPage* page : pages)
        if (page) {
            page->m_psp.dwFlags &= ~ui::PSP_HASHELP;
            AddPage(page);
        }
}

// The order of the calls is the order of the tabs: a modal sheet starts with the own pages, a
// modeless one with the kit pages.
void CLYCompPropSheet::AddPages(bool modeless) {
    if (modeless) {
        AddKitPages();
        AddOwnPages();
    } else {
        AddOwnPages();
        AddKitPages();
    }
}

intptr_t CLYCompPropSheet::DoModal() {
    // The header flags are read when the sheet window is created, so they are set before the base
    // DoModal. Without edit permission the sheet has no Apply button.
    m_psh.dwFlags &= ~ui::PSH_HASHELP;
    if (!m_canEdit)
        m_psh.dwFlags |= ui::PSH_NOAPPLYNOW;
    CreatePages();
    AddPages(false);
    return CPropertySheet::DoModal();
}

bool CLYCompPropSheet::ValidateOwnPages() {
    // Only the pages with numbers to check can fail; each checks only when it changed.
    auto check = [&](auto* page, auto* record) {
        // A page without a window has nothing typed into it, so it passes.
        if (!page || !record || !page->m_hWnd)
            return true;
        // The values are read into a copy, so a page that fails leaves the record as it was. The
        // failing page is brought to the front, and since the checks are joined by &&, the later
        // ones are not run after a failure.
        auto copy = *record;
        if (page->GetPageData(copy))
            return true;
        SetActivePage(page);
        return false;
    };
    return check(m_tableStyle.get(), m_tableStyleData.get()) &&
           check(m_iterator.get(), m_iteratorData.get()) &&
           check(m_tableHeader.get(), m_tableHeaderData.get());
}

// An empty result has two meanings, told apart by failed: true when a page refused its values,
// false when there is nothing to change. The kit pages come first, so their commands stand ahead
// of the own ones in the macro. Nothing is carried out here; on a failure the partly built macro
// is simply dropped.
CODRef<CODMacroCommand> CLYCompPropSheet::CreateApplyCommand(bool& failed) {
    failed = false;
    const ODComponentList targets = GetEditComponents();
    auto macro = MakeOD<CODMacroCommand>();
    if (!ApplyKitPages(*macro, targets)) {
        failed = true;
        return {};
    }
    const int32_t permission = m_canEdit ? 1 : 0;
    if (m_properties) {
        auto& d = *m_propertiesData;
        // The page is read even if its values will not be used. state is tested after the read and
        // set back to the permission afterwards, ready for the next Apply.
        m_properties->GetPageData(d);
        if (d.state && d.singleCarrier)
            ApplyReportProperty<CODPropertiesProperty>(
                *macro, targets, ODProp::Settings,
                [&](CODPropertiesProperty& p) { p.SetValue(d.items); });
        d.state = permission;
    }
    if (m_selection) {
        auto& d = *m_selectionData;
        m_selection->GetPageData(d);
        if (d.changed)
            ApplyReportProperty<CODSelectionProperty>(*macro, targets, ODProp::ChosenItems,
                                                      [&](CODSelectionProperty& p) {
                                                          // The value starts as the component's own, so
                                                          // anything in it that the record does not hold is
                                                          // kept.
                                                          CODSelectionProperty::Value v;
                                                          p.GetValue(v);
                                                          v.available = d.items;
                                                          v.multiSelection = d.multiSelection != 0;
                                                          v.offerNameValue = d.offerNameValue != 0;
                                                          v.chosen = d.chosen;
                                                          v.nameOrValue = d.nameOrValue;
                                                          p.SetValue(v);
                                                      });
        d.state = permission;
    }
    if (m_tableHeader) {
        auto& d = *m_tableHeaderData;
        // This page can refuse its values, as the table style and iterator pages can; the whole
        // build then stops, so no half of the entries is applied.
        if (!m_tableHeader->GetPageData(d)) {
            failed = true;
            return {};
        }
        if (d.state && d.singleCarrier)
            ApplyReportProperty<CODTableHeaderProperty>(*macro, targets, ODProp::ShownColumns,
                                                        [&](CODTableHeaderProperty& p) {
                                                            std::map<int32_t, std::string> titles;
                                                            std::vector<int32_t> shown;
                                                            p.GetValue(titles, shown);
                                                            p.SetValue(d.titles, d.shown);
                                                        });
        d.state = permission;
    }
    if (m_tableStyle) {
        auto& d = *m_tableStyleData;
        if (!m_tableStyle->GetPageData(d)) {
            failed = true;
            return {};
        }
        namespace F = TableStyleFlag;
        // Each value is its own command and depends on its own flag. If just the header size and
        // the column space are flagged, two of the six are written and the rest of every table's
        // style stays as it is.
        if (d.apply[F::BodySize])
            ApplyValue(*macro, targets, ODProp::TableRowFontSize, d.bodySize, false);
        if (d.apply[F::HeaderSize])
            ApplyValue(*macro, targets, ODProp::TableHeaderFontSize, d.headerSize, false);
        if (d.apply[F::HeaderBold])
            ApplyValue(*macro, targets, ODProp::TableHeaderBold, d.headerBold, true);
        if (d.apply[F::HeaderUnderline])
            ApplyValue(*macro, targets, ODProp::TableHeaderLine, d.headerUnderline, true);
        if (d.apply[F::ColumnSpace])
            ApplyValue(*macro, targets, ODProp::TableColumnSpace, d.columnSpace, false);
        if (d.apply[F::Kept])
            ApplyValue(*macro, targets, ODProp::TableStyleKept, d.kept, true);
        d.state = permission;
    }
    if (m_iterator) {
        auto& d = *m_iteratorData;
        if (!m_iterator->GetPageData(d)) {
            failed = true;
            return {};
        }
        if (d.applyColumns)
            ApplyValue(*macro, targets, ODProp::IteratorColumns, d.columns, false);
        if (d.applyGap)
            ApplyValue(*macro, targets, ODProp::IteratorGap, d.gap, false);
        d.state = permission;
    }
    if (m_graphics) {
        auto& d = *m_graphicsData;
        m_graphics->GetPageData(d);
        if (d.apply) {
            // Graphics of an older layout get the setting within this command.
            ODComponentList lacking;
            // Graphics without the setting are listed apart because ApplyValue passes over them.
            // They get two commands: the first adds the property as false, the second sets the
            // wanted value, and that order matters since the second needs the property to be
            // there. With three graphics, one of them lacking it, the macro gains two plain
            // property commands, then the add and the set.
            for (const auto& t : targets)
                if (t->GetType() == "Graphic" && !t->GetProperty(ODProp::StretchToPage))
                    lacking.push_back(t);
            ApplyValue(*macro, targets, ODProp::StretchToPage, d.adjust, true);
            if (!lacking.empty()) {
                macro->Add(CODRef<CODCommand>(new CODAddPropertyCommand(
                    MakeOD<CODBoolProperty>(ODProp::StretchToPage, false), lacking)));
                macro->Add(CODRef<CODCommand>(new CODPropertyCommand(
                    MakeOD<CODBoolProperty>(ODProp::StretchToPage, d.adjust != 0), lacking)));
            }
        }
        d.state = permission;
    }
    // A selection with a table always yields a command, even when nothing changed.
    if (macro->IsEmpty() && !m_tableStyleData)
        return {};
    return macro;
}

// The viewport may be null or have no window yet; the repaint is then left out.
void CLYCompPropSheet::OnApplied() {
    if (m_viewport && m_viewport->m_hWnd)
        m_viewport->Invalidate();
}

// Returning false before the base call means that neither the base class's OK step nor the
// building of a command is reached while a page holds a bad value.
bool CLYCompPropSheet::OnOKAction() {
    if (!ValidateOwnPages())
        return false;
    return CODCompPropSheet::OnOKAction();
}

bool CLYCompPropSheet::OnApplyAction() {
    if (!ValidateOwnPages())
        return false;
    return CODCompPropSheet::OnApplyAction();
}

} // namespace VEXA::LAYOUTSMITH
