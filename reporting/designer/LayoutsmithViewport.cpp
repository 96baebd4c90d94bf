/*
 * Turns the designer's commands into edits of the layout and sets up the canvas they act on. A
 * command reaches the controller's OnCmdMsg, which picks a handler by id; insert handlers build a
 * component, call Create on it and hand it to the kit's InsertComponent, and whatever OnCmdMsg
 * does not claim goes to the kit's controller. Many handlers run inside Guarded, which turns an
 * exception into a warning box with the text from CurrentFailureText. The file-wide component
 * manager pointer feeds the server inserts and their menu state, and m_lastInsert links an insert
 * to the check mark of its command. The overlap and selection checks select the offending
 * component before they speak, so the user sees which one is meant.
 */
#include "reporting/designer/LayoutsmithViewport.h"

#include "reporting/designer/CompPropPages.h"
#include "reporting/designer/CompPropSheet.h"
#include "reporting/designer/LayoutsmithStrings.h"
#include "reporting/designer/LayoutsmithView.h"

#include "reporting/ReportSupport/ComponentManager.h"
#include "reporting/ReportSupport/ComponentProperties.h"
#include "reporting/ReportSupport/LayoutComponents.h"
#include "reporting/ReportSupport/ReportException.h"

#include "platform/com/ErrorInfo.h"
#include "platform/crt/Format.h"
#include "platform/framework/Exception.h"
#include "platform/gdi/DC.h"
#include "platform/registry/WinIni.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/DocView.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resource.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <stdexcept>

using namespace platform::diagram;
using namespace VEXA::REPORT;
using platform::ui::CCmdUI;
using platform::ui::CN_COMMAND;
using platform::ui::CN_UPDATE_COMMAND_UI;

namespace {

// Borrowed pointer, not deleted here. While it is null, a server insert ends with "Error
// retrieving component", and the insert commands are disabled as soon as the layout holds a server
// component.
CComponentManager* g_manager = nullptr;

std::string Text(uint32_t id) {
    return VEXA::LAYOUTSMITH::LayoutsmithStrings().Load(id);
}

void Warn(const std::string& text) {
    platform::ui::AfxMessageBox(text, platform::ui::MB_OK | platform::ui::MB_ICONWARNING);
}

// True for classes derived from CIteratorComponent too, since IsKindOf walks up the runtime class
// chain.
bool IsIterator(const CODComponent* c) {
    return c->IsKindOf(RUNTIME_CLASS(CIteratorComponent));
}

// The union of two rectangles; an empty one does not count.
ODRect Union(const ODRect& a, const ODRect& b) {
    // Empty means no width or no height. Without this test a rectangle of zeros would stretch the
    // union to the origin: (50,50,80,80) joined with (0,0,0,0) must stay (50,50,80,80).
    auto empty = [](const ODRect& r) { return r.right <= r.left || r.bottom <= r.top; };
    if (empty(a))
        return b;
    if (empty(b))
        return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

// The comparisons are strict, so rectangles that merely share an edge do not intersect: spans 0 to
// 10 and 10 to 20 give max 10 < min 10, which is false. An empty rectangle intersects nothing for
// the same reason.
bool Intersects(const ODRect& a, const ODRect& b) {
    return std::max(a.left, b.left) < std::min(a.right, b.right) &&
           std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

// Zoom Custom: the magnification in percent (10 to 800).
class CZoomDialog : public platform::ui::CDialog {
public:
    explicit CZoomDialog(platform::ui::CWnd* parent)
        : CDialog(CLayoutsmithController::kZoomDialog, parent) {
        VEXA::LAYOUTSMITH::LoadPageResources();
    }
    int m_percent = 100;

protected:
    // Runs in both directions: it fills the control when the dialog opens and reads it back on OK.
    // The range check must directly follow the exchange of its own control, because a failed check
    // returns the focus to the control exchanged last.
    void DoDataExchange(platform::ui::CDataExchange* pDX) override {
        platform::ui::DDX_Text(pDX, 1201, m_percent);
        platform::ui::DDV_MinMaxInt(pDX, m_percent, 10, 800);
    }
};

// Grid Properties: the grid's spacing in millimetres, across and down.
class CGridDialog : public platform::ui::CDialog {
public:
    explicit CGridDialog(platform::ui::CWnd* parent)
        : CDialog(CLayoutsmithController::kGridDialog, parent) {
        VEXA::LAYOUTSMITH::LoadPageResources();
    }
    // These defaults show only if the caller sets nothing; OnGridProperties overwrites both with
    // the canvas's current spacing before the dialog runs.
    double m_across = 5.0, m_down = 5.0;

protected:
    void DoDataExchange(platform::ui::CDataExchange* pDX) override {
        platform::ui::DDX_Text(pDX, 1210, m_across);
        platform::ui::DDV_MinMaxDouble(pDX, m_across, 0.5, 100.0);
        platform::ui::DDX_Text(pDX, 1211, m_down);
        platform::ui::DDV_MinMaxDouble(pDX, m_down, 0.5, 100.0);
    }
};

// Converts a grid spacing for the dialog, which works in millimetres only: 0.5 cm becomes 5.0 and
// 0.2 inches becomes 5.08. A value in some other unit is returned as it is, so it is taken to be
// millimetres already.
float Millimetres(float value, ODUnit unit) {
    switch (unit) {
    case ODUnit::Centimetres:
        return value * 10.0f;
    case ODUnit::Inches:
        return value * 25.4f;
    default:
        return value;
    }
}

} // namespace

// Runs the dialog modally by default. Both callers apply the entered values only when the result
// is IDOK, so a replacement must return that to have them taken over.
std::function<intptr_t(platform::ui::CDialog&)> CLayoutsmithController::s_RunDialog =
    [](platform::ui::CDialog& dialog) { return dialog.DoModal(); };

void CLayoutsmithController::OnZoomCustom() {
    CODViewport* viewport = GetViewport();
    if (!viewport)
        return;
    CZoomDialog dialog(viewport);
    // The dialog has one figure for both axes: it starts from the horizontal magnification, and OK
    // applies the result across and down alike, so differing axes become equal.
    dialog.m_percent = viewport->GetMagnification().cx;
    if (s_RunDialog(dialog) == platform::ui::IDOK)
        viewport->SetMagnification(dialog.m_percent, dialog.m_percent);
}

void CLayoutsmithController::OnGridProperties() {
    CODViewport* viewport = GetViewport();
    if (!viewport)
        return;
    CGridDialog dialog(viewport);
    const ODGridSpacing grid = viewport->GetGridSpacing();
    dialog.m_across = Millimetres(grid.horizontalValue, grid.horizontalUnit);
    dialog.m_down = Millimetres(grid.verticalValue, grid.verticalUnit);
    if (s_RunDialog(dialog) != platform::ui::IDOK)
        return;
    // Starting from a copy keeps whatever else the spacing holds; only the values and their units
    // are replaced. The unit becomes millimetres whatever it was before, so the figures from the
    // dialog can be stored unconverted.
    ODGridSpacing changed = grid;
    changed.horizontalValue = static_cast<float>(dialog.m_across);
    changed.horizontalUnit = ODUnit::Millimetres;
    changed.verticalValue = static_cast<float>(dialog.m_down);
    changed.verticalUnit = ODUnit::Millimetres;
    // Leaving here on an equal spacing keeps an unchanged OK from marking the layout as modified.
    if (changed == grid)
        return;
    viewport->SetGridSpacing(changed);
    // The grid is saved with the layout: a changed grid is a change of the layout.
    if (CODModel* model = GetModel())
        model->SetModified(true);
}

CComponentManager* GetDesignerComponentManager() {
    return g_manager;
}

void SetDesignerComponentManager(CComponentManager* manager) {
    g_manager = manager;
}

const uint32_t CLayoutsmithController::kDisabledTools[7] = {
    ODCmd::ClosedCurve, ODCmd::Ellipse, ODCmd::Polycurve, ODCmd::Polygon,
    ODCmd::Polyline,    ODCmd::Port,    ODCmd::PageBounds};

CLayoutsmithController::CLayoutsmithController(CODViewport* viewport) : CODController(viewport) {}

// Answers the designer's own ids and passes the rest to the kit's controller. A non-null info
// means the framework only asks who handles the command, so nothing is run or updated then, though
// the id ranges below still report themselves as handled. The order matters: the disabled tools
// come first, so no later branch and no kit handler sees them.
platform::ui::BOOL CLayoutsmithController::OnCmdMsg(platform::ui::UINT id, int code, void* extra,
                                                    platform::ui::AFX_CMDHANDLERINFO* info) {
    if (std::find(std::begin(kDisabledTools), std::end(kDisabledTools), id) !=
        std::end(kDisabledTools)) {
        if (code == platform::ui::CN_UPDATE_COMMAND_UI && extra && !info)
            OnUpdateDisabledTool(static_cast<platform::ui::CCmdUI*>(extra));
        return code == platform::ui::CN_UPDATE_COMMAND_UI; // the command itself does nothing
    }
    const bool command = code == CN_COMMAND && !info;
    // Null unless this is a genuine state update, so the branches below can test ui alone instead
    // of repeating the code and info checks.
    CCmdUI* ui = code == CN_UPDATE_COMMAND_UI && !info ? static_cast<CCmdUI*>(extra) : nullptr;
    if (id >= kFirstServerCommand && id <= kLastServerCommand) {
        if (command)
            OnInsertServerComponent(id);
        else if (ui)
            OnUpdateInsertServerComponent(ui);
        return code == CN_COMMAND || code == CN_UPDATE_COMMAND_UI;
    }
    if (id >= kPageNumber && id <= kPrintTime) {
        if (command)
            OnInsertBuiltIn(id);
        else if (ui)
            OnUpdateInsertBuiltIn(ui);
        return code == CN_COMMAND || code == CN_UPDATE_COMMAND_UI;
    }
    // Only the command itself is taken over for paste and group. Their state updates fall through
    // to the kit's controller at the end, which goes on deciding when they are enabled.
    if (command && id == ODCmd::EditPaste) {
        OnEditPaste();
        return platform::ui::TRUE;
    }
    if (command && id == ODCmd::Group) {
        OnGroup();
        return platform::ui::TRUE;
    }
    if (id == ODCmd::ZoomCustom || id == ODCmd::GridProperties || id == ODCmd::AngleCatch) {
        if (code == CN_COMMAND && !info) {
            if (id == ODCmd::ZoomCustom)
                Guarded([&] { OnZoomCustom(); });
            else if (id == ODCmd::GridProperties)
                Guarded([&] { OnGridProperties(); });
            else
                m_angleCatch = !m_angleCatch;
        } else if (ui) {
            ui->Enable(GetViewport() != nullptr);
            if (id == ODCmd::AngleCatch)
                ui->SetCheck(m_angleCatch ? 1 : 0);
        }
        return code == CN_COMMAND || code == CN_UPDATE_COMMAND_UI;
    }
    if (id == ODCmd::Properties) {
        if (code == platform::ui::CN_COMMAND && !info)
            Guarded([&] { OnComponentProperties(); });
        else if (code == platform::ui::CN_UPDATE_COMMAND_UI && extra && !info)
            static_cast<platform::ui::CCmdUI*>(extra)->Enable(!GetSelection().empty());
        return code == platform::ui::CN_COMMAND || code == platform::ui::CN_UPDATE_COMMAND_UI;
    }
    return CODController::OnCmdMsg(id, code, extra, info);
}

// Opens the sheet on the selected components. The model's edit property decides the caption,
// string 22105 when properties may be edited and 22104 when not; a model without that property
// counts as editable.
void CLayoutsmithController::OnComponentProperties() {
    CODModel* model = GetModel();
    if (!model || GetSelection().empty())
        return;
    bool canEdit = true;
    if (auto* edit = model->GetPropertyAs<CODEditProperties>(ODProp::Edit))
        canEdit = edit->flags[CODEditProperties::CanEditProps] != 0;
    const std::string caption =
        VEXA::LAYOUTSMITH::LayoutsmithStrings().Load(canEdit ? 22105 : 22104);
    VEXA::LAYOUTSMITH::CLYCompPropSheet sheet(Selected(), model, GetViewport(), caption.c_str(),
                                              GetViewport());
    sheet.DoModal();
    // Done whatever way the sheet was closed, as its result is not looked at here.
    if (GetViewport())
        GetViewport()->Invalidate();
}

// Must be called from inside a catch block: the bare throw raises the current exception again to
// sort it by type, and with no exception in flight it would end the program.
std::string CLayoutsmithController::CurrentFailureText() {
    try {
        throw;
    } catch (platform::framework::CException* e) {
        // The zeroed array is one byte longer than the size passed on, so the text stays
        // terminated, and a null exception pointer yields an empty string. The framework throws by
        // pointer, so the handler that catches the object must also delete it, after its text has
        // been fetched.
        char buffer[513] = {};
        if (e) {
            e->GetErrorMessage(buffer, 512);
            e->Delete();
        }
        return buffer;
    } catch (const VEXA::REPORT::CReportException& e) {
        return e.m_text;
    } catch (const platform::com::ComError& e) {
        return platform::crt::Format(Text(136), e.ErrorMessageText());
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return Text(135);
    }
}

// Catches everything, so no exception from the handler leaves OnCmdMsg. Nothing is rolled back,
// which is why handlers do their checks before they change the model.
template <class F> void CLayoutsmithController::Guarded(F&& f) {
    try {
        f();
    } catch (...) {
        Warn(CurrentFailureText());
    }
}

// Asks the component manager what the command id stands for, builds the component class that
// matches the returned type, and starts its insertion. The object received here is only lent to
// Create through object.Get(); the local ComPtr gives its own reference back at the end.
void CLayoutsmithController::OnInsertServerComponent(uint32_t id) {
    Guarded([&] {
        plugface::tagRCICOMPOTYPE type{};
        std::string progId, name;
        platform::com::IUnknown* raw = nullptr;
        if (!g_manager || !g_manager->GetComponentInfo(id, type, progId, name, raw)) {
            platform::ui::AfxMessageBox("Error retrieving component", platform::ui::MB_OK);
            return;
        }
        // The temporary reference goes whatever happens below.
        auto object = platform::com::ComPtr<platform::com::IUnknown>::Attach(raw);
        // Remembered for the check mark that OnUpdateInsertServerComponent shows while the
        // insertion is under way.
        m_lastInsert = id;
        CODRef<CDLLComponent> component;
        bool created = false;
        switch (type) {
        case plugface::RCI_GRAPHIC: {
            auto c = MakeOD<CGraphicComponent>();
            created = c->Create(kGraphicSymbol, progId, object.Get());
            component = c;
            break;
        }
        case plugface::RCI_TABLE: {
            auto c = MakeOD<CTableComponent>();
            created = c->Create(kTableSymbol, progId, object.Get());
            component = c;
            break;
        }
        case plugface::RCI_MULTILINE: {
            auto c = MakeOD<CMultiLineComponent>();
            created = c->Create(kMultiLineSymbol, progId, object.Get());
            component = c;
            break;
        }
        case plugface::RCI_SINGLE: {
            auto c = MakeOD<CSingleComponent>();
            created = c->Create(kSingleSymbol, progId, object.Get());
            component = c;
            break;
        }
        case plugface::RCI_ITERATOR: {
            auto c = MakeOD<CIteratorComponent>();
            created = c->Create(kIteratorSymbol, progId, object.Get());
            component = c;
            break;
        }
        default:
            platform::ui::AfxMessageBox("Illegal component type", platform::ui::MB_OK);
            return;
        }
        // A component whose Create failed is dropped without a message here; the CODRef releases
        // it on return.
        if (!created)
            return;
        component->SetLabelText(name);
        if (auto* edit = component->GetPropertyAs<CODEditProperties>(ODProp::Edit))
            edit->flags[CODEditProperties::CanSelect] = 0;
        InsertComponent(component);
    });
}

void CLayoutsmithController::OnUpdateInsertServerComponent(CCmdUI* ui) {
    Guarded([&] {
        // A layout without server components leaves the command enabled, even when no manager is
        // set. Only direct children of the model are looked at, not the contents of groups.
        bool enabled = true;
        if (CODModel* model = GetModel())
            for (const auto& child : model->Children()) {
                if (!child->IsKindOf(RUNTIME_CLASS(CDLLComponent)))
                    continue;
                std::string progId;
                enabled = child->GetString(ODProp::ProgID, progId) && g_manager &&
                          g_manager->HasComponentForCommand(ui->m_nID, progId);
            }
        ui->Enable(enabled);
        // The state test clears the check mark once the insertion is over, although m_lastInsert
        // keeps its value.
        ui->SetCheck(GetState() == ODState::Inserting && m_lastInsert == ui->m_nID);
    });
}

// Page number, date and time need only their symbol. The header, footer and page break also take
// the canvas's magnification and a device context for measuring, so those are prepared in the
// other branch alone.
void CLayoutsmithController::OnInsertBuiltIn(uint32_t id) {
    Guarded([&] {
        CODRef<CODComponent> component;
        bool created = false;
        if (id == kPageNumber || id == kPrintDate || id == kPrintTime) {
            if (id == kPageNumber) {
                auto c = MakeOD<CPNoComponent>();
                created = c->Create(kPageNumberSymbol);
                component = c;
            } else if (id == kPrintDate) {
                auto c = MakeOD<CPrintDateComponent>();
                created = c->Create(kPrintDateSymbol);
                component = c;
            } else {
                auto c = MakeOD<CPrintTimeComponent>();
                created = c->Create(kPrintTimeSymbol);
                component = c;
            }
        } else {
            CODViewport* viewport = GetViewport();
            Magnification zoom;
            if (viewport) {
                const auto m = viewport->GetMagnification();
                zoom = {m.cx, m.cy};
            }
            // The band label is measured on a context prepared as the view prepares its own.
            platform::gdi::CMemoryDC dc(nullptr, 10, 10);
            // The canvas's parent is the view that hosts it. Without a canvas, or with a parent of
            // another kind, the context stays as created and zoom keeps its default.
            if (viewport)
                if (auto* view = dynamic_cast<platform::ui::CView*>(viewport->GetParent()))
                    view->OnPrepareDC(&dc);
            if (id == kPageHeader) {
                auto c = MakeOD<CPageHeaderComponent>();
                created = c->Create(kPageBandSymbol, zoom, &dc);
                component = c;
            } else if (id == kPageFooter) {
                auto c = MakeOD<CPageFooterComponent>();
                created = c->Create(kPageBandSymbol, zoom, &dc);
                component = c;
            } else {
                auto c = MakeOD<CPageBreakComponent>();
                created = c->Create(kPageBreakSymbol, zoom, &dc);
                component = c;
            }
        }
        if (!created)
            return;
        m_lastInsert = id;
        InsertComponent(component);
    });
}

void CLayoutsmithController::OnUpdateInsertBuiltIn(CCmdUI* ui) {
    ui->SetCheck(GetState() == ODState::Inserting && m_lastInsert == ui->m_nID);
}

void CLayoutsmithController::OnEditPaste() {
    Guarded([&] {
        // Paste must come first, since binding walks the components already in the model. It
        // covers the whole model, not just the pasted part.
        Paste();
        // Pasted server components get objects of their own.
        if (auto* model = dynamic_cast<CLayoutsmithModel*>(GetModel()))
            model->BindComponents();
    });
}

// Extends the selection by whatever lies wholly inside a selected iterator, then groups the
// result. With an iterator spanning 0 to 100, a component from 10 to 50 leaves the union unchanged
// and joins; one from 90 to 120 widens it to 120 and stays out.
void CLayoutsmithController::OnGroup() {
    CODModel* model = GetModel();
    if (!model)
        return;
    std::vector<CODComponent*> work = Selected();
    // The list grows during the loop, so it is walked by index: push_back may move the storage and
    // would invalidate iterators. An iterator component added on the way gets its own turn later,
    // and the find below keeps a component from being added twice.
    for (size_t i = 0; i < work.size(); ++i) {
        if (!IsIterator(work[i]))
            continue;
        const ODRect r = work[i]->GetBounds();
        for (const auto& child : model->Children()) {
            CODComponent* c = child.get();
            if (c == work[i] || std::find(work.begin(), work.end(), c) != work.end())
                continue;
            if (Union(r, c->GetBounds()) == r)
                work.push_back(c);
        }
    }
    GroupComponents(work);
}

void CLayoutsmithController::SelectAndShow(CODComponent* component) {
    SelectList({component});
    OnSelectionChange();
}

// Compares each iterator with its siblings in the same list and descends into groups, which are
// recognised by their type string. Coordinates inside a group are compared only with each other.
// The first conflict stops the check with false, after selecting the culprit and warning.
bool CLayoutsmithController::CheckIteratorOverlap(const std::vector<CODRef<CODComponent>>& list,
                                                  CODComponent* group) {
    const std::string groupType = Text(22131);
    for (const auto& c : list) {
        if (IsIterator(c.get())) {
            const ODRect r = c->GetBounds();
            for (const auto& d : list) {
                if (d.get() == c.get())
                    continue;
                const ODRect sb = d->GetBounds();
                const ODRect u = Union(r, sb);
                // Two iterators may be apart or nested either way round; another component must be
                // apart or wholly inside. For an iterator (0,0,100,100) and a text (50,50,150,80)
                // the union is (0,0,150,100), which differs from the iterator, so the layout is
                // refused. A plain component that encloses the iterator is refused too.
                const bool broken = IsIterator(d.get())
                                        ? Intersects(r, sb) && !(u == r) && !(u == sb)
                                        : Intersects(r, sb) && !(u == r);
                if (broken) {
                    SelectAndShow(group ? group : d.get());
                    Warn(Text(group ? 164 : 162));
                    return false;
                }
            }
        } else if (c->GetType() == groupType) {
            // Passing on an existing group keeps the outermost one through nested levels, so that
            // one gets selected rather than a component inside it.
            if (!CheckIteratorOverlap(c->Children(), group ? group : c.get()))
                return false;
        }
    }
    return true;
}

// Asks about each server component that offers a choice of items but has none chosen. Yes goes on
// to the next such component; No returns false and leaves the component selected, so the user can
// attend to it. Components without the property are skipped.
bool CLayoutsmithController::CheckSelections() {
    CODModel* model = GetModel();
    if (!model)
        return true;
    for (const auto& c : model->Children()) {
        if (!c->IsKindOf(RUNTIME_CLASS(CDLLComponent)))
            continue;
        auto* selection = c->GetPropertyAs<CODSelectionProperty>(ODProp::ChosenItems);
        if (!selection || selection->HasChosenItems())
            continue;
        SelectAndShow(c.get());
        if (platform::ui::AfxMessageBox(Text(163),
                                        platform::ui::MB_YESNO | platform::ui::MB_ICONQUESTION) ==
            platform::ui::IDNO)
            return false;
    }
    return true;
}

void CLayoutsmithController::OnUpdateDisabledTool(platform::ui::CCmdUI* ui) {
    ui->Enable(0);
}

CLayoutsmithViewport::CLayoutsmithViewport() {
    // The canvas background is painted with the fill colour.
    BackgroundFill().transparent = 0;
}

void CLayoutsmithViewport::CreateController() {
    SetController(new CLayoutsmithController(this), true);
}

// Sets the mapping mode and the page's origin and size before UpdateDeviceMapping, which is called
// once they are in place. At 0.1 mm per unit, an extent of 2100 makes a virtual area 210 mm wide.
// Without a model the virtual area is left as it was.
void CLayoutsmithViewport::OnInitialUpdate() {
    SetMapMode(platform::gdi::MM_LOMETRIC);
    SetRulerUnit(ODUnit::Centimetres);
    if (CODModel* model = GetModel()) {
        const ODPoint extent = model->GetExtent();
        SetVirtualOrigin(model->GetOrigin());
        SetVirtualSize({extent.x, extent.y});
        SetScrollPosition(model->GetOrigin());
    }
    UpdateDeviceMapping();
    if (platform::registry::GetWinIniProfileInt("intl", "iMeasure", -1) == 0) {
        SetScaleMeasures({1.0f, ODUnit::Centimetres}, {1.0f, ODUnit::Centimetres});
        SetRulerUnit(ODUnit::Centimetres);
    } else {
        SetScaleMeasures({1.0f, ODUnit::Inches}, {1.0f, ODUnit::Inches});
        SetRulerUnit(ODUnit::Inches);
    }
    Redraw();
}

// One logical unit is 0.1 mm under MM_LOMETRIC. With rulers the drawing scale is multiplied in, so
// a scale factor of 2 makes one unit stand for 0.2 mm.
ODMeasure CLayoutsmithViewport::GetLogicalUnitMeasure() const {
    double mm = 0.1;
    if (HasRulers())
        mm *= GetScaleFactor();
    return {static_cast<float>(mm), ODUnit::Millimetres};
}
