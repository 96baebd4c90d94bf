/*
 * Turns commands, keys and mouse drags into edits of the model shown in a viewport, and keeps the
 * selection they work on. Each editing operation checks CanEdit, opens an ODChange before it
 * touches a component, makes the change directly and hands the finished command to Record, which
 * puts it on the model's undo list. A mouse press chooses a state, moves update a tracking
 * rectangle or scroll the view, and the release carries out the operation. Text is edited in a
 * child edit window whose result goes through the undo list as a command of its own.
 */
#include "platform/diagram/canvas/ODController.h"

#include "platform/framework/Exception.h"
#include "platform/framework/File.h"
#include "platform/fs/FileSystem.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Controls.h"
#include "platform/ui/WinTypes.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

namespace platform::diagram {

using namespace platform::ui;
using platform::framework::CArchive;
using platform::framework::CException;
using platform::framework::CMemFile;

namespace {

constexpr int kNudgeStep = 10; // logical units (1 mm) when the grid does not catch

bool Shift(UINT flags) {
    return (flags & MK_SHIFT) != 0;
}

// Swaps the edges of a mirrored rectangle, so that left <= right and top <= bottom. Widths, unions
// and comparisons below rely on that order.
ODRect Normalised(ODRect r) {
    if (r.left > r.right)
        std::swap(r.left, r.right);
    if (r.top > r.bottom)
        std::swap(r.top, r.bottom);
    return r;
}

// Position of a child in its parent's list, or SIZE_MAX when it is not a direct child.
size_t IndexIn(const CODComponent& parent, const CODComponent* child) {
    const auto& list = parent.Children();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == child)
            return i;
    return SIZE_MAX;
}

// Visits the direct parts of a component. A symbol keeps labels and ports in lists apart from its
// children, so they need loops of their own, or they would stay behind when the symbol moves. The
// centre port is not visited separately: the symbol parser puts it in the port list as well, and a
// second visit would move it twice.
template <class F> void ForParts(CODComponent& c, F&& f) {
    for (const auto& child : c.Children())
        f(*child);
    if (auto* symbol = dynamic_cast<CODSymbolComponent*>(&c)) {
        for (const auto& label : symbol->labels)
            f(*label);
        for (const auto& port : symbol->ports)
            f(*port);
    }
}

// Maps x linearly from one box to another, rounded to the nearest unit. From 0..100 to 50..250, x
// = 25 gives 50 + 25 * 200 / 100 = 100. A box without width has no scale, so the point is just
// shifted with the left edge.
int MapX(int x, const ODRect& from, const ODRect& to) {
    const int fw = from.right - from.left;
    if (fw == 0)
        return to.left + (x - from.left);
    return to.left +
           static_cast<int>(std::lround(double(x - from.left) * (to.right - to.left) / fw));
}
// The vertical counterpart of MapX, with the same treatment of a box without height.
int MapY(int y, const ODRect& from, const ODRect& to) {
    const int fh = from.bottom - from.top;
    if (fh == 0)
        return to.top + (y - from.top);
    return to.top + static_cast<int>(std::lround(double(y - from.top) * (to.bottom - to.top) / fh));
}

} // namespace

ODRect UnionBounds(const std::vector<CODComponent*>& components) {
    // Starts inside out, so the first component's edges replace all four values. Without
    // components these extremes would remain, which is why an empty list gets a zero rectangle
    // instead.
    ODRect box{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (CODComponent* c : components) {
        const ODRect b = Normalised(c->GetBounds());
        box = {std::min(box.left, b.left), std::min(box.top, b.top), std::max(box.right, b.right),
               std::max(box.bottom, b.bottom)};
    }
    return components.empty() ? ODRect{} : box;
}

// Moves a component with everything in it, without recording an undo step; that is left to the
// caller. For a shape with a transform only the translation changes. Its points are placed through
// that transform, so moving them too would shift the shape twice.
void OffsetComponent(CODComponent& c, int dx, int dy) {
    if (auto* shape = dynamic_cast<CODPointComponent*>(&c)) {
        if (const auto& t = shape->GetTransform()) {
            t->m[4] += static_cast<float>(dx);
            t->m[5] += static_cast<float>(dy);
        } else {
            for (ODPoint& p : shape->points)
                p = {p.x + dx, p.y + dy};
        }
    }
    // The parts have their coordinates in the same system as the component, not relative to it, so
    // each gets the same offset.
    ForParts(c, [&](CODComponent& part) { OffsetComponent(part, dx, dy); });
    const ODRect& b = c.GetBounds();
    c.SetBounds({b.left + dx, b.top + dy, b.right + dx, b.bottom + dy});
}

// Scales and moves a component so that what filled one box fills the other. Like OffsetComponent,
// it leaves the undo step to the caller.
void MapComponent(CODComponent& c, const ODRect& from, const ODRect& to) {
    if (auto* shape = dynamic_cast<CODPointComponent*>(&c)) {
        if (const auto& t = shape->GetTransform()) {
            const int fw = from.right - from.left, fh = from.bottom - from.top;
            // Elements 0, 2 and 4 of the matrix produce x, and 1, 3 and 5 produce y, so each set
            // takes its own factor. The translation is scaled relative to the box: with from.left
            // 10, to.left 10, factor 2 and m[4] = 30 it becomes 10 + 20 * 2 = 50. A side of zero
            // length keeps the factor 1.
            const double kx = fw ? double(to.right - to.left) / fw : 1.0;
            const double ky = fh ? double(to.bottom - to.top) / fh : 1.0;
            auto& m = t->m;
            m[0] = static_cast<float>(m[0] * kx);
            m[2] = static_cast<float>(m[2] * kx);
            m[4] = static_cast<float>(to.left + (m[4] - from.left) * kx);
            m[1] = static_cast<float>(m[1] * ky);
            m[3] = static_cast<float>(m[3] * ky);
            m[5] = static_cast<float>(to.top + (m[5] - from.top) * ky);
        } else {
            for (ODPoint& p : shape->points)
                p = {MapX(p.x, from, to), MapY(p.y, from, to)};
        }
    }
    // The parts are mapped with the outer boxes, not with their own bounds; that keeps their
    // places and proportions within the whole.
    ForParts(c, [&](CODComponent& part) { MapComponent(part, from, to); });
    const ODRect& b = c.GetBounds();
    c.SetBounds({MapX(b.left, from, to), MapY(b.top, from, to), MapX(b.right, from, to),
                 MapY(b.bottom, from, to)});
}

CODController::CODController(CODViewport* viewport) : m_viewport(viewport) {
    // Each command is mapped as a range of one identifier. The handler receives that identifier,
    // so one method can serve a whole family and tell its members apart in a switch.
    auto on = [this](uint32_t id, void (CODController::*fn)(UINT)) { MapCommandRange(id, id, fn); };
    auto update = [this](uint32_t id, void (CODController::*fn)(CCmdUI*)) { MapUpdateUI(id, fn); };
    for (uint32_t id : {ODCmd::Select, ODCmd::EditVertices, ODCmd::Line, ODCmd::Rectangle,
                        ODCmd::Text, ODCmd::Image, ODCmd::Zoom, ODCmd::Pan}) {
        on(id, &CODController::OnTool);
        update(id, &CODController::OnUpdateTool);
    }
    for (uint32_t id : {ODCmd::AlignLeft, ODCmd::AlignCenter, ODCmd::AlignRight, ODCmd::AlignTop,
                        ODCmd::AlignMiddle, ODCmd::AlignBottom}) {
        on(id, &CODController::OnAlign);
        update(id, &CODController::OnUpdateNeedsSelection);
    }
    for (uint32_t id : {ODCmd::NudgeUp, ODCmd::NudgeDown, ODCmd::NudgeLeft, ODCmd::NudgeRight}) {
        on(id, &CODController::OnNudge);
        update(id, &CODController::OnUpdateNeedsSelection);
    }
    for (uint32_t id : {ODCmd::Group, ODCmd::Ungroup, ODCmd::Front, ODCmd::Back, ODCmd::Forward,
                        ODCmd::Backward}) {
        on(id, &CODController::OnStructure);
        update(id, &CODController::OnUpdateNeedsSelection);
    }
    for (uint32_t id : {ODCmd::SpaceAcross, ODCmd::SpaceDown, ODCmd::SameWidth, ODCmd::SameHeight,
                        ODCmd::SameSize}) {
        on(id, &CODController::OnLayoutCommand);
        update(id, &CODController::OnUpdateNeedsSelection);
    }
    for (uint32_t id :
         {ODCmd::Grid, ODCmd::GridCatch, ODCmd::PageBounds, ODCmd::RunMode, ODCmd::DesignMode}) {
        on(id, &CODController::OnCanvasToggle);
        update(id, &CODController::OnUpdateCanvasToggle);
    }
    // These get no update handler here, unlike the other families.
    for (uint32_t id : {ODCmd::ZoomToFit, ODCmd::ZoomToSelection, ODCmd::ZoomNormal, ODCmd::Zoom50,
                        ODCmd::Zoom75, ODCmd::Zoom100, ODCmd::Zoom200})
        on(id, &CODController::OnZoomCommand);
    for (uint32_t id :
         {ODCmd::EditUndo, ODCmd::EditRedo, ODCmd::EditCut, ODCmd::EditCopy, ODCmd::EditPaste,
          ODCmd::EditClear, ODCmd::EditSelectAll, ODCmd::TabNext, ODCmd::TabPrevious}) {
        on(id, &CODController::OnEditCommand);
        update(id, &CODController::OnUpdateEditCommand);
    }
}

CODController::~CODController() {
    if (m_textEditor) {
        // The member is cleared before the window is destroyed. The editor's focus and destroy
        // handlers compare themselves with it, so they find no match and do not call back into a
        // controller that is going away. The editor object deletes itself in PostNcDestroy.
        CEdit* editor = std::exchange(m_textEditor, nullptr);
        if (IsWindow(editor->m_hWnd))
            editor->DestroyWindow();
    }
}

// ----------------------------------------------------------------- text editing

// The edit over a text: Enter and Escape end it before a frame or dialog takes them, and
// losing the focus ends it as Enter does.
class CODController::CTextEditor : public CEdit {
public:
    explicit CTextEditor(CODController& owner) : m_owner(owner) {}
    BOOL PreTranslateMessage(MSG* pMsg) override {
        if (pMsg->message == WM_KEYDOWN && pMsg->hwnd == m_hWnd) {
            // GetKeyState is negative while a key is down, so Enter without Shift ends the editing
            // and Shift+Enter goes on to the edit as a line break. Returning TRUE stops the
            // message from being handled further.
            if (pMsg->wParam == VK_ESCAPE ||
                (pMsg->wParam == VK_RETURN && GetKeyState(VK_SHIFT) >= 0)) {
                m_owner.EndTextEdit(pMsg->wParam == VK_ESCAPE);
                return TRUE;
            }
        }
        return CEdit::PreTranslateMessage(pMsg);
    }

protected:
    void OnKillFocus(CWnd* pNewWnd) override {
        CEdit::OnKillFocus(pNewWnd);
        // EndTextEdit empties m_editedText before it hides the window, so the loss of focus it
        // causes itself fails this test and does not end the editing a second time.
        if (m_owner.m_textEditor == this && m_owner.m_editedText)
            m_owner.EndTextEdit(false);
    }
    void PostNcDestroy() override {
        // Clearing the pointer makes the next BeginTextEdit create a new editor rather than use a
        // deleted one. Because the object deletes itself here, it has to be allocated with new.
        if (m_owner.m_textEditor == this)
            m_owner.m_textEditor = nullptr;
        delete this;
    }

private:
    CODController& m_owner;
};

bool CODController::BeginTextEdit(CODTextComponent& text) {
    // Refused when editing is not allowed, when there is no window to hold the editor, or when the
    // text belongs to another model.
    if (!CanEdit() || !m_viewport || !m_viewport->m_hWnd || text.GetModel() != GetModel())
        return false;
    // An editing session still open is ended as by Enter, so its words are kept and not lost when
    // the editor moves to another text.
    if (m_editedText)
        EndTextEdit(false);
    const ODRect& b = text.GetBounds();
    const CPoint a = m_viewport->ModelToDevice({b.left, b.top}),
                 z = m_viewport->ModelToDevice({b.right, b.bottom});
    CRect r{std::min(a.x, z.x), std::min(a.y, z.y), std::max(a.x, z.x), std::max(a.y, z.y)};
    // At least 60 by 20 pixels, so a small text, or one seen at a low zoom, still has room to type
    // in.
    r.right = std::max(r.right, r.left + 60);
    r.bottom = std::max(r.bottom, r.top + 20);
    // The edit window is created once. EndTextEdit merely hides it, and later calls move it to the
    // new place.
    if (!m_textEditor) {
        auto* editor = new CTextEditor(*this);
        if (!editor->Create(WS_CHILD | WS_BORDER | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN, r,
                            m_viewport, 1)) {
            delete editor;
            return false;
        }
        m_textEditor = editor;
    } else {
        m_textEditor->MoveWindow(r);
    }
    // The edit shows line ends as CR LF; the text keeps LF.
    std::string shown;
    for (char c : text.text)
        shown += c == '\n' ? std::string("\r\n") : std::string(1, c);
    m_editedText = CODRef<CODTextComponent>(&text);
    m_textEditor->SetWindowText(shown.c_str());
    m_textEditor->ShowWindow(SW_SHOW);
    m_textEditor->SetFocus();
    // Selects all the words, so that typing replaces them.
    m_textEditor->SetSel(0, -1);
    Select(&text);
    return true;
}

// Closes the editor and, unless cancelled, stores its words. It does nothing when no text is being
// edited, so several callers may end the same session without harm.
void CODController::EndTextEdit(bool cancel) {
    if (!m_editedText || !m_textEditor)
        return;
    // Marked as ended first: hiding the edit moves the focus, which must end nothing more.
    CODRef<CODTextComponent> text = std::move(m_editedText);
    // Undoes the line end conversion of BeginTextEdit: without the CR characters the words can be
    // compared with the text as stored.
    std::string words;
    for (char c : m_textEditor->GetWindowText())
        if (c != '\r')
            words += c;
    m_textEditor->ShowWindow(SW_HIDE);
    if (m_viewport && m_viewport->m_hWnd)
        m_viewport->SetFocus();
    // Unchanged words make no undo step, and a text that has left the model during the editing is
    // not changed. Execute has the command make the change itself, whereas Record adds commands
    // for changes already made.
    if (!cancel && words != text->text && text->GetModel() == GetModel() && GetModel())
        GetModel()->GetUndoList().Execute(
            CODRef<CODCommand>(new CODTextCommand({text}, words, ODCmd::Text)));
    m_viewport->Redraw();
}

void CODController::OnModelChanged() {
    PruneSelection();
}

// A separate list of plain pointers, so a loop over it is not disturbed when the selection
// changes. The pointers do not keep their components alive.
std::vector<CODComponent*> CODController::Selected() const {
    std::vector<CODComponent*> out;
    for (const auto& c : m_selection)
        out.push_back(c.get());
    return out;
}

bool CODController::IsSelected(const CODComponent* component) const {
    return std::any_of(m_selection.begin(), m_selection.end(),
                       [&](const auto& c) { return c.get() == component; });
}

// Selects one component alone or, with add, puts it behind those already selected. The order
// matters: Align and SameSize take the first as their model, and SelectNext goes on from the last.
// A null component without add clears the selection.
void CODController::Select(CODComponent* component, bool add) {
    if (!add)
        m_selection.clear();
    if (component && !IsSelected(component))
        m_selection.emplace_back(component);
    OnSelectionChange();
}

// Replaces the selection in the given order, leaving out nulls and repeats, and announces the
// change once instead of per component.
void CODController::SelectList(const std::vector<CODComponent*>& components) {
    m_selection.clear();
    for (CODComponent* c : components)
        if (c && !IsSelected(c))
            m_selection.emplace_back(c);
    OnSelectionChange();
}

void CODController::ClearSelection() {
    m_selection.clear();
    OnSelectionChange();
}

void CODController::OnSelectionChange() {
    if (m_viewport)
        m_viewport->Redraw();
}

// Drops components that are no longer in the current model, as happens after a deletion, an undo
// or a change of model, and the model itself. Without a model everything goes. The change is
// announced when something was dropped.
void CODController::PruneSelection() {
    CODModel* model = GetModel();
    const size_t before = m_selection.size();
    std::erase_if(m_selection, [&](const auto& c) {
        return !model || c->GetModel() != model || c.get() == model;
    });
    if (m_selection.size() != before)
        OnSelectionChange();
}

// The common gate of the editing operations. Run mode and a missing model forbid editing;
// otherwise the model's own edit property decides through its read-only flag, and a model without
// that property can be edited.
bool CODController::CanEdit() const {
    CODModel* model = GetModel();
    if (!model || m_runMode)
        return false;
    if (auto* edit = model->GetPropertyAs<CODEditProperties>(ODProp::Edit))
        return edit->flags[CODEditProperties::EditReadOnly] == 0;
    return true;
}

ODPoint CODController::Snap(ODPoint p) const {
    return m_viewport->IsGridCatchOn() ? m_viewport->SnapToGrid(p) : p;
}

ODRect CODController::SelectionBounds() const {
    return UnionBounds(Selected());
}

// Finishes an operation whose change is already in the model, so the command is added to the undo
// list and not executed. Pruning follows because the change may have taken selected components out
// of the model.
void CODController::Record(CODRef<CODCommand> command) {
    if (CODModel* model = GetModel())
        model->GetUndoList().Add(std::move(command));
    PruneSelection();
    m_viewport->Redraw();
}

// ----------------------------------------------------------------- editing operations

bool CODController::MoveSelection(int dx, int dy, uint32_t commandId) {
    if (!CanEdit() || m_selection.empty() || (dx == 0 && dy == 0))
        return false;
    // Opened before the first component moves and finished after the last, so the whole move is
    // one undo step. A move by nothing has already returned and leaves no empty step behind.
    ODChange change(Selected(), {});
    for (CODComponent* c : Selected())
        OffsetComponent(*c, dx, dy);
    Record(change.Finish(commandId));
    return true;
}

bool CODController::ResizeComponent(CODComponent& component, const ODRect& bounds,
                                    uint32_t commandId) {
    // Both boxes are put in order first, so a mirrored rectangle that covers the same area counts
    // as no change.
    const ODRect from = Normalised(component.GetBounds()), to = Normalised(bounds);
    if (!CanEdit() || from == to)
        return false;
    ODChange change({&component}, {});
    MapComponent(component, from, to);
    Record(change.Finish(commandId));
    return true;
}

// Moves one point of a shape as one undo step. An index past the end or a point already in place
// changes nothing. The bounds are computed again afterwards, since the moved point may have been
// the one that defined an edge.
bool CODController::MoveVertex(CODPointComponent& component, size_t index, ODPoint to) {
    if (!CanEdit() || index >= component.points.size())
        return false;
    ODPoint raw = to;
    if (const auto& t = component.GetTransform())
        raw = {to.x - static_cast<int>(t->m[4]), to.y - static_cast<int>(t->m[5])};
    if (component.points[index] == raw)
        return false;
    ODChange change({&component}, {});
    component.points[index] = raw;
    component.BoundsFromPoints();
    Record(change.Finish(ODCmd::EditVertices));
    return true;
}

bool CODController::Align(uint32_t id) {
    if (!CanEdit() || m_selection.size() < 2)
        return false;
    // The first selected component is the reference and stays where it is; the loop starts at the
    // second.
    const ODRect a = Normalised(m_selection.front()->GetBounds());
    ODChange change(Selected(), {});
    bool moved = false;
    for (size_t i = 1; i < m_selection.size(); ++i) {
        CODComponent& c = *m_selection[i];
        const ODRect b = Normalised(c.GetBounds());
        int dx = 0, dy = 0;
        switch (id) {
        case ODCmd::AlignLeft:
            dx = a.left - b.left;
            break;
        case ODCmd::AlignRight:
            dx = a.right - b.right;
            break;
        case ODCmd::AlignCenter:
            // Centres are compared, not edges: a reference from 0 to 100 has its centre at 50, a
            // component from 20 to 60 at 40, so it moves by 10.
            dx = (a.left + a.right) / 2 - (b.left + b.right) / 2;
            break;
        case ODCmd::AlignTop:
            dy = a.top - b.top;
            break;
        case ODCmd::AlignBottom:
            dy = a.bottom - b.bottom;
            break;
        case ODCmd::AlignMiddle:
            dy = (a.top + a.bottom) / 2 - (b.top + b.bottom) / 2;
            break;
        default:
            return false;
        }
        if (dx || dy) {
            OffsetComponent(c, dx, dy);
            moved = true;
        }
    }
    // If everything was already aligned, the opened change is dropped without an undo step.
    if (moved)
        Record(change.Finish(id));
    return moved;
}

// Evens out the gaps between three or more components along one axis. The outermost two, by their
// leading edges, stay in place and the ones between them move.
bool CODController::Space(bool across) {
    if (!CanEdit() || m_selection.size() < 3)
        return false;
    std::vector<CODComponent*> items = Selected();
    auto lo = [&](CODComponent* c) {
        const ODRect b = Normalised(c->GetBounds());
        return across ? b.left : b.top;
    };
    auto hi = [&](CODComponent* c) {
        const ODRect b = Normalised(c->GetBounds());
        return across ? b.right : b.bottom;
    };
    // Works by position and not by selection order; components that start at the same place keep
    // their selection order.
    std::stable_sort(items.begin(), items.end(), [&](auto* x, auto* y) { return lo(x) < lo(y); });
    int64_t sizes = 0;
    for (CODComponent* c : items)
        sizes += hi(c) - lo(c);
    // For items at 0..10, 15..25 and 50..60 the span is 60 and the sizes add up to 30. That leaves
    // 30 for two gaps, 15 each, so the middle item moves from 15 to 25. When the items overlap,
    // the free length is negative and they are spread with overlaps.
    const int64_t span = hi(items.back()) - lo(items.front());
    const int64_t free = span - sizes;
    const int gaps = static_cast<int>(items.size()) - 1;
    ODChange change(items, {});
    bool moved = false;
    int at = hi(items.front());
    for (int i = 1; i < gaps; ++i) {
        // The free length shared out evenly; the remainder goes to the first gaps.
        const int64_t gap = free / gaps + (i <= free % gaps ? 1 : 0);
        const int target = at + static_cast<int>(gap);
        const int d = target - lo(items[i]);
        if (d) {
            OffsetComponent(*items[i], across ? d : 0, across ? 0 : d);
            moved = true;
        }
        // Read again after the move, since the next gap starts at the new end of this item.
        at = hi(items[i]);
    }
    if (moved)
        Record(change.Finish(across ? ODCmd::SpaceAcross : ODCmd::SpaceDown));
    return moved;
}

bool CODController::SameSize(bool width, bool height, uint32_t id) {
    if (!CanEdit() || m_selection.size() < 2)
        return false;
    const ODRect a = Normalised(m_selection.front()->GetBounds());
    ODChange change(Selected(), {});
    bool changed = false;
    for (size_t i = 1; i < m_selection.size(); ++i) {
        CODComponent& c = *m_selection[i];
        const ODRect b = Normalised(c.GetBounds());
        // Each component keeps its top left corner and takes the reference's width, height or
        // both. A side that is not asked for keeps its own length.
        const ODRect to{b.left, b.top, b.left + (width ? a.right - a.left : b.right - b.left),
                        b.top + (height ? a.bottom - a.top : b.bottom - b.top)};
        if (to != b) {
            MapComponent(c, b, to);
            changed = true;
        }
    }
    if (changed)
        Record(change.Finish(id));
    return changed;
}

CODComponent* CODController::GroupComponents(const std::vector<CODComponent*>& components) {
    if (!CanEdit() || components.empty())
        return nullptr;
    // A group lives in one parent. The first component decides which; components with other
    // parents, and repeats, are left out.
    CODComponent* parent = components.front()->GetParent();
    if (!parent)
        return nullptr;
    std::vector<CODComponent*> members;
    for (CODComponent* c : components)
        if (c->GetParent() == parent &&
            std::find(members.begin(), members.end(), c) == members.end())
            members.push_back(c);
    // The group keeps the members' order and stands where the frontmost of them stood.
    std::sort(members.begin(), members.end(),
              [&](auto* x, auto* y) { return IndexIn(*parent, x) < IndexIn(*parent, y); });
    // The index counts in the list as it is once the members have left it. With A B C D E and
    // members B and D, D stands at 3, so 3 + 1 - 2 = 2; in the remaining A C E the group goes
    // between C and E, where D was relative to them.
    const size_t at = IndexIn(*parent, members.back()) + 1 - members.size();
    auto group = MakeOD<CODComponent>();
    // Both child lists change, the parent's and the new group's, so both are named before the
    // members move.
    ODChange change({}, {parent, group.get()});
    group->SetType(kGroupTypeName);
    for (CODComponent* m : members)
        group->AppendChild(CODRef<CODComponent>(m));
    group->SetBounds(UnionBounds(members));
    parent->InsertChild(at, group);
    Record(change.Finish(ODCmd::Group, {group.get()}));
    Select(group.get());
    return group.get();
}

bool CODController::UngroupSelection() {
    if (!CanEdit())
        return false;
    std::vector<CODComponent*> groups, parents;
    for (CODComponent* c : Selected())
        if (c->IsGroup() && c->GetParent()) {
            groups.push_back(c);
            parents.push_back(c->GetParent());
        }
    if (groups.empty())
        return false;
    // The parents gain the freed children and the groups lose them, so the undo step has to cover
    // both.
    parents.insert(parents.end(), groups.begin(), groups.end());
    ODChange change({}, parents);
    std::vector<CODComponent*> freed;
    for (CODComponent* g : groups) {
        // Holds the group while it is emptied and taken out of its parent.
        CODRef<CODComponent> keep(g);
        CODComponent* parent = g->GetParent();
        size_t at = IndexIn(*parent, g);
        while (g->GetChildCount()) {
            CODRef<CODComponent> child = g->RemoveChild(size_t{0});
            freed.push_back(child.get());
            // Children go in one after another behind their group, which is removed last. From A G
            // B with x and y in G the list becomes A G x y B and then A x y B, so the contents
            // take the group's place in their old order.
            parent->InsertChild(++at, child);
        }
        parent->RemoveChild(g);
    }
    Record(change.Finish(ODCmd::Ungroup));
    SelectList(freed);
    return true;
}

bool CODController::ZOrder(uint32_t id) {
    if (!CanEdit() || m_selection.empty())
        return false;
    // Components are reordered among their siblings, so each parent is handled once, however many
    // of its children are selected.
    std::vector<CODComponent*> parents;
    for (CODComponent* c : Selected())
        if (c->GetParent() &&
            std::find(parents.begin(), parents.end(), c->GetParent()) == parents.end())
            parents.push_back(c->GetParent());
    ODChange change({}, parents);
    bool changed = false;
    for (CODComponent* parent : parents) {
        std::vector<CODRef<CODComponent>> list = parent->Children();
        auto selected = [&](const CODRef<CODComponent>& c) { return IsSelected(c.get()); };
        std::vector<CODRef<CODComponent>> result;
        // The end of the child list is the front. The list is split into selected and other
        // children, each part in its old order, and then joined with the selected part last for
        // Front or first for Back.
        if (id == ODCmd::Front || id == ODCmd::Back) {
            std::vector<CODRef<CODComponent>> picked, rest;
            for (auto& c : list)
                (selected(c) ? picked : rest).push_back(c);
            result = id == ODCmd::Front ? rest : picked;
            const auto& tail = id == ODCmd::Front ? picked : rest;
            result.insert(result.end(), tail.begin(), tail.end());
        } else {
            result = list;
            if (id == ODCmd::Forward) {
                // Walks from the front down, so each selected child advances by one place and
                // neighbours move as a block. With a and b selected, a b c becomes a c b and then
                // c a b. Two selected children do not swap, so one already in front stays there.
                for (size_t i = result.size(); i-- > 1;)
                    if (selected(result[i - 1]) && !selected(result[i]))
                        std::swap(result[i - 1], result[i]);
            } else {
                // The mirror of Forward: walking up from the back moves each selected child one
                // place down.
                for (size_t i = 1; i < result.size(); ++i)
                    if (selected(result[i]) && !selected(result[i - 1]))
                        std::swap(result[i - 1], result[i]);
            }
        }
        if (result == list)
            continue;
        changed = true;
        // The list is emptied and refilled in the new order; the references in result keep the
        // children alive in between.
        while (parent->GetChildCount())
            parent->RemoveChild(parent->GetChildCount() - 1);
        for (auto& c : result)
            parent->AppendChild(c);
    }
    if (!changed)
        return false;
    Record(change.Finish(id));
    return true;
}

bool CODController::DeleteSelection(uint32_t id) {
    if (!CanEdit() || m_selection.empty())
        return false;
    std::vector<CODComponent*> parents;
    for (CODComponent* c : Selected())
        if (c->GetParent() &&
            std::find(parents.begin(), parents.end(), c->GetParent()) == parents.end())
            parents.push_back(c->GetParent());
    ODChange change({}, parents);
    // Works from the separate list of Selected, while the selection still holds references to the
    // removed components. A component without a parent cannot be removed and is passed over.
    for (CODComponent* c : Selected())
        if (CODComponent* parent = c->GetParent())
            parent->RemoveChild(c);
    Record(change.Finish(id));
    ClearSelection();
    return true;
}

bool CODController::Copy() {
    if (m_selection.empty())
        return false;
    // Writes the number of components and then each as an archive object, the layout Paste reads
    // back. Copying changes nothing in the model, so CanEdit is not asked. The archive is closed
    // before the bytes are taken, so that nothing remains in its buffer.
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar << static_cast<int32_t>(m_selection.size());
        for (const auto& c : m_selection)
            ar << static_cast<const platform::framework::CObject*>(c.get());
        ar.Close();
    }
    if (!OpenClipboard(m_viewport))
        return false;
    EmptyClipboard();
    const BOOL set = SetClipboardData(RegisterClipboardFormat(kClipboardFormatName), file.Bytes());
    CloseClipboard();
    return set != FALSE;
}

bool CODController::Cut() {
    // The order protects the contents: if the copy fails, nothing is deleted. If the deletion is
    // refused, the copy stays on the clipboard.
    return Copy() && DeleteSelection(ODCmd::EditCut);
}

bool CODController::CanPaste() const {
    return CanEdit() && IsClipboardFormatAvailable(RegisterClipboardFormat(kClipboardFormatName));
}

bool CODController::Paste() {
    CODModel* model = GetModel();
    if (!CanEdit() || !model)
        return false;
    std::vector<uint8_t> bytes;
    if (!OpenClipboard(m_viewport))
        return false;
    const BOOL got = GetClipboardData(RegisterClipboardFormat(kClipboardFormatName), bytes);
    // The bytes are held in our own vector now, so the clipboard is released before they are
    // parsed and does not stay open if that fails.
    CloseClipboard();
    if (!got)
        return false;
    std::vector<CODRef<CODComponent>> pasted;
    try {
        CODLoadGuard guard;
        CMemFile file(std::move(bytes));
        CArchive ar(&file, CArchive::load);
        const int32_t count = ReadCount32(ar, 100000);
        for (int32_t i = 0; i < count; ++i) {
            auto c = ReadRef<CODComponent>(ar);
            // Each entry has to be a component without a parent and no model. One bad entry
            // rejects the whole paste, and since nothing is added until all are read, the model
            // stays as it was.
            if (!c || c->GetParent() || c->IsKindOf(RUNTIME_CLASS(CODModel)))
                FailFormat(ar);
            pasted.push_back(std::move(c));
        }
        ar.Close();
    } catch (CException* e) {
        e->Delete(); // the clipboard held no components of ours: nothing to paste
        return false;
    }
    ODChange change({}, {model});
    std::vector<CODComponent*> added;
    for (auto& c : pasted) {
        // Pasted components become direct children of the model, in front of the others, with the
        // coordinates they were copied with.
        model->AppendChild(c);
        added.push_back(c.get());
    }
    Record(change.Finish(ODCmd::EditPaste, added));
    SelectList(added);
    return true;
}

bool CODController::Undo() {
    CODModel* model = GetModel();
    if (!model || m_runMode || !model->GetUndoList().Undo())
        return false;
    // The undone step may have taken selected components out of the model.
    PruneSelection();
    return true;
}

bool CODController::Redo() {
    CODModel* model = GetModel();
    if (!model || m_runMode || !model->GetUndoList().Redo())
        return false;
    PruneSelection();
    return true;
}

void CODController::SelectAll() {
    if (CODModel* model = GetModel()) {
        // Takes the model's direct children; the contents of a group are selected through the
        // group.
        std::vector<CODComponent*> all;
        for (const auto& c : model->Children())
            all.push_back(c.get());
        SelectList(all);
    }
}

void CODController::SelectNext(bool backwards) {
    CODModel* model = GetModel();
    if (!model || model->GetChildCount() == 0)
        return;
    const size_t n = model->GetChildCount();
    // The start when nothing is selected, or when the last selected component is not a direct
    // child of the model.
    size_t next = backwards ? n - 1 : 0;
    if (!m_selection.empty()) {
        const size_t at = IndexIn(*model, m_selection.back().get());
        // Wraps round at both ends. Adding n before subtracting avoids going below zero in an
        // unsigned type: with three children, backwards from 0 gives (0 + 2) % 3 = 2.
        if (at != SIZE_MAX)
            next = backwards ? (at + n - 1) % n : (at + 1) % n;
    }
    Select(model->GetChild(next));
}

// Does not add the component yet. It waits in m_pending for the next press on the canvas; that
// drag or click decides its place and size, and OnMouseMessage then calls Place.
void CODController::InsertComponent(CODRef<CODComponent> component) {
    if (!CanEdit() || !component)
        return;
    m_pending = std::move(component); // an earlier pending one is released
    m_state = ODState::Inserting;
    m_viewport->SetCanvasCursor(kInsertCursor);
}

void CODController::CancelInsert() {
    // Forgets the waiting component. A drag in progress keeps its state, since the state goes back
    // to Ready just from Inserting.
    m_pending = nullptr;
    if (m_state == ODState::Inserting)
        m_state = ODState::Ready;
    m_viewport->SetCanvasCursor(0);
}

bool CODController::InsertImageFile(const std::string& path) {
    std::string bytes;
    if (!platform::fs::ReadFile(path, bytes) || bytes.size() < 54 || bytes.compare(0, 2, "BM") != 0)
        return false;
    auto image = MakeOD<CODImageComponent>();
    image->path = path;
    image->bitmap = std::make_shared<const std::vector<uint8_t>>(bytes.begin(), bytes.end());
    // Loading the bytes once shows whether they form a usable bitmap and gives the size in pixels.
    // It happens before InsertComponent, so a bad file does not replace a component already
    // waiting.
    platform::gdi::CBitmap probe;
    if (!probe.LoadImageBytes(*image->bitmap))
        return false;
    // The picture at its size in pixels of the screen, as it is first placed.
    const CSize px = probe.GetSize();
    // At least one unit each way, so that a tiny picture does not get an empty box.
    const int w = std::max(1, m_viewport->DeviceToModelLength(px.cx));
    const int h = std::max(1, m_viewport->DeviceToModelLength(px.cy));
    image->points = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    image->SetBounds({0, 0, w, h});
    InsertComponent(image);
    // InsertComponent reports no result when it refuses, so the state tells whether the picture is
    // waiting to be placed.
    return m_state == ODState::Inserting;
}

void CODController::Place(CODRef<CODComponent> component, ODPoint at) {
    if (!component)
        return;
    // The size is read before the component is moved into the call below, which takes the
    // reference away.
    const ODRect b = Normalised(component->GetBounds());
    Place(std::move(component),
          ODRect{at.x, at.y, at.x + b.right - b.left, at.y + b.bottom - b.top});
}

void CODController::Place(CODRef<CODComponent> component, const ODRect& box) {
    CODModel* model = GetModel();
    if (!model || !component)
        return;
    const ODRect b = Normalised(component->GetBounds());
    ODChange change({}, {model});
    // A component that already has the size of the box is shifted, which for plain points is exact
    // whole-number work; otherwise it is scaled to fit. Both happen before it joins the model, so
    // the undo step is about the model's child list.
    if (b.right - b.left == box.right - box.left && b.bottom - b.top == box.bottom - box.top)
        OffsetComponent(*component, box.left - b.left, box.top - b.top);
    else
        MapComponent(*component, b, box);
    model->AppendChild(component);
    Record(change.Finish(ODCmd::EditPaste, {component.get()}));
    Select(component.get());
}

CODRef<CODComponent> CODController::MakeShape(uint32_t tool, const ODRect& box, ODPoint from,
                                              ODPoint to) const {
    auto corners = [](CODPointComponent& s, const ODRect& r) {
        s.points = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
        s.SetBounds(r);
    };
    switch (tool) {
    // The line takes the two points as they were drawn, because the ordered box has lost the
    // direction: a line rising to the right would otherwise turn into a falling one. The other
    // shapes use the box.
    case ODCmd::Line: {
        auto line = MakeOD<CODLineComponent>();
        line->points = {from, to};
        line->BoundsFromPoints();
        return line;
    }
    case ODCmd::Rectangle: {
        auto rect = MakeOD<CODRectComponent>();
        corners(*rect, box);
        return rect;
    }
    case ODCmd::Text: {
        auto text = MakeOD<CODTextComponent>();
        text->text = "Text";
        // A click without a drag gets a box for one line of the default font.
        ODRect r = box;
        // OnMouseMessage already turns a click into 400 by 200, so these limits act on a thin
        // drag: a box 30 wide and 10 high becomes 400 by 100.
        if (r.right - r.left < 50)
            r.right = r.left + 400;
        if (r.bottom - r.top < 20)
            r.bottom = r.top + 100;
        corners(*text, r);
        return text;
    }
    default:
        // Tools that draw nothing give an empty reference, which the caller tests.
        return {};
    }
}

// ----------------------------------------------------------------- input

bool CODController::OnMouseMessage(UINT message, UINT flags, CPoint point) {
    // The state set by the press decides what moves and the release mean. While the button is down
    // components stay unchanged, apart from the selection being updated on the press; the edit is
    // made on release, so one drag gives at most one undo step. The result tells the caller
    // whether the message was used.
    CODModel* model = GetModel();
    if (!model)
        return false;
    const ODPoint at = m_viewport->DeviceToModel(point);
    switch (message) {
    case WM_LBUTTONDBLCLK: {
        // A double click on a text edits its words in place.
        if (m_runMode || m_state != ODState::Ready || m_tool != ODCmd::Select)
            return false;
        auto* text = dynamic_cast<CODTextComponent*>(m_viewport->HitTest(point));
        return text && BeginTextEdit(*text);
    }
    case WM_LBUTTONDOWN: {
        // A click outside the text being edited ends the editing, as Enter does.
        if (m_editedText)
            EndTextEdit(false);
        if (m_state == ODState::Inserting) {
            // A drawing tool, or a component waiting to be placed, takes this press: the
            // drag that follows gives the shape's rectangle, a click its own size.
            m_down = m_last = point;
            m_downModel = at;
            m_tracker = {};
            m_viewport->SetCapture();
            m_state = ODState::Drawing;
            return true;
        }
        if (m_runMode)
            return true;
        // The start is kept in both systems: pixels for the tracking rectangle and for telling a
        // click from a drag, model units for the result.
        m_down = m_last = point;
        m_downModel = at;
        m_tracker = {};
        // With the capture, moves and the release arrive even when the pointer leaves the window.
        m_viewport->SetCapture();
        switch (m_tool) {
        case ODCmd::Zoom:
            m_state = ODState::Zooming;
            return true;
        case ODCmd::Pan:
            m_state = ODState::Panning, m_startScroll = m_viewport->GetScrollPosition();
            return true;
        default:
            break;
        }
        // Vertices can be dragged when exactly one component is selected. The rectangle's index is
        // used later as the index into the shape's points, so VertexRects has to keep their order.
        if (m_tool == ODCmd::EditVertices && m_selection.size() == 1) {
            if (auto* shape = dynamic_cast<CODPointComponent*>(m_selection.front().get())) {
                const auto rects = m_viewport->VertexRects(*shape);
                for (size_t i = 0; i < rects.size(); ++i) {
                    CRect r = rects[i];
                    // Two more pixels on each side make the small squares easier to hit.
                    r.InflateRect(2, 2);
                    if (r.PtInRect(point)) {
                        m_target = shape;
                        m_vertex = i;
                        m_state = ODState::MovingVertex;
                        return true;
                    }
                }
            }
        }
        if (m_tool == ODCmd::Select) {
            // Handles are tested before the components, so a handle wins over whatever lies under
            // it. The search runs backwards, which prefers the component selected last when
            // handles overlap.
            for (auto it = m_selection.rbegin(); it != m_selection.rend(); ++it) {
                const ODHandle h = m_viewport->HitHandle(**it, point);
                if (h != ODHandle::None) {
                    m_target = it->get();
                    m_handle = h;
                    m_startBounds = Normalised(m_target->GetBounds());
                    m_state = ODState::Sizing;
                    return true;
                }
            }
        }
        CODComponent* hit = m_viewport->HitTest(point);
        if (hit) {
            if (Shift(flags) || (flags & MK_CONTROL)) {
                if (IsSelected(hit)) {
                    std::erase_if(m_selection, [&](const auto& c) { return c.get() == hit; });
                    OnSelectionChange();
                    m_state = ODState::Ready;
                    return true;
                }
                Select(hit, true);
            } else if (!IsSelected(hit)) {
                Select(hit);
            }
            m_startBounds = SelectionBounds();
            m_state = ODState::Moving;
        } else {
            // With Shift the old selection stays, and the release adds what the band encloses.
            if (!Shift(flags))
                ClearSelection();
            m_state = ODState::RubberBand;
        }
        return true;
    }
    case WM_MOUSEMOVE: {
        if (m_state == ODState::Ready || m_state == ODState::Inserting)
            return false;
        m_last = point;
        const CPoint d{point.x - m_down.x, point.y - m_down.y};
        if (m_state == ODState::Panning) {
            // The pixel distance becomes a model distance as the difference of two converted
            // points, so the scroll origin cancels out.
            const ODPoint a = m_viewport->DeviceToModel({0, 0}), b = m_viewport->DeviceToModel(d);
            m_viewport->SetScrollPosition(
                {m_startScroll.x - (b.x - a.x), m_startScroll.y - (b.y - a.y)});
            // Each move is measured from the previous one. The scroll position is read back, so
            // the next step starts from where the viewport really is.
            m_down = point;
            m_startScroll = m_viewport->GetScrollPosition();
            return true;
        }
        if (m_state == ODState::Moving) {
            // Shows the selection's box shifted by the pointer's distance in pixels; the grid is
            // applied on release, not here.
            const CPoint a = m_viewport->ModelToDevice({m_startBounds.left, m_startBounds.top});
            const CPoint z = m_viewport->ModelToDevice({m_startBounds.right, m_startBounds.bottom});
            m_tracker = {std::min(a.x, z.x) + d.x, std::min(a.y, z.y) + d.y,
                         std::max(a.x, z.x) + d.x, std::max(a.y, z.y) + d.y};
        } else {
            // One pixel more at the right and bottom, so the rectangle is not empty even before
            // the pointer has moved.
            m_tracker = {std::min(m_down.x, point.x), std::min(m_down.y, point.y),
                         std::max(m_down.x, point.x) + 1, std::max(m_down.y, point.y) + 1};
        }
        m_viewport->Redraw();
        return true;
    }
    case WM_LBUTTONUP: {
        if (m_state == ODState::Ready || m_state == ODState::Inserting)
            return false;
        // The drag is marked as over before the capture is released and the operation runs; the
        // switch below works from the saved state.
        const int state = m_state;
        m_state = ODState::Ready;
        m_tracker = {};
        CWnd::ReleaseCapture();
        switch (state) {
        case ODState::Moving: {
            int dx = at.x - m_downModel.x, dy = at.y - m_downModel.y;
            // The selection's top left corner is put on the grid, not the pointer. With a grid of
            // 10 counted from zero, a left edge at 103 dragged by 20 would reach 123; it snaps to
            // 120 and dx becomes 17.
            if (m_viewport->IsGridCatchOn()) {
                const ODPoint corner =
                    m_viewport->SnapToGrid({m_startBounds.left + dx, m_startBounds.top + dy});
                dx = corner.x - m_startBounds.left;
                dy = corner.y - m_startBounds.top;
            }
            MoveSelection(dx, dy);
            break;
        }
        case ODState::Sizing: {
            // Each handle moves just the edges it sits on, starting from the bounds at the press.
            ODRect b = m_startBounds;
            const ODPoint p = Snap(at);
            switch (m_handle) {
            case ODHandle::TopLeft:
                b.left = p.x, b.top = p.y;
                break;
            case ODHandle::Top:
                b.top = p.y;
                break;
            case ODHandle::TopRight:
                b.right = p.x, b.top = p.y;
                break;
            case ODHandle::Right:
                b.right = p.x;
                break;
            case ODHandle::BottomRight:
                b.right = p.x, b.bottom = p.y;
                break;
            case ODHandle::Bottom:
                b.bottom = p.y;
                break;
            case ODHandle::BottomLeft:
                b.left = p.x, b.bottom = p.y;
                break;
            case ODHandle::Left:
                b.left = p.x;
                break;
            case ODHandle::None:
                break;
            }
            // An edge may be dragged past the opposite one; the box is then put in order again. A
            // box without width or height is refused, since a component scaled to nothing could
            // not be scaled back.
            if (m_target && b.left != b.right && b.top != b.bottom)
                ResizeComponent(*m_target, Normalised(b));
            break;
        }
        case ODState::MovingVertex:
            if (auto* shape = dynamic_cast<CODPointComponent*>(m_target))
                MoveVertex(*shape, m_vertex, Snap(at));
            break;
        case ODState::RubberBand: {
            // Takes the model's direct children that lie wholly inside the band; touching it is
            // not enough. Those kept through Shift are not added twice.
            const ODRect area = Normalised({m_downModel.x, m_downModel.y, at.x, at.y});
            std::vector<CODComponent*> inside =
                Shift(flags) ? Selected() : std::vector<CODComponent*>{};
            for (const auto& c : model->Children()) {
                const ODRect b = Normalised(c->GetBounds());
                if (b.left >= area.left && b.right <= area.right && b.top >= area.top &&
                    b.bottom <= area.bottom &&
                    std::find(inside.begin(), inside.end(), c.get()) == inside.end())
                    inside.push_back(c.get());
            }
            SelectList(inside);
            break;
        }
        case ODState::Drawing: {
            const ODPoint from = Snap(m_downModel);
            ODPoint to = Snap(at);
            const bool click = std::abs(point.x - m_down.x) < 3 && std::abs(point.y - m_down.y) < 3;
            // A waiting component goes before the tool's own shape. A click, or a drag that
            // snapping has reduced to no width or height, places it at its own size; a real drag
            // stretches it to the box.
            if (m_pending) {
                CODRef<CODComponent> pending = std::move(m_pending);
                m_viewport->SetCanvasCursor(0);
                const ODRect box = Normalised({from.x, from.y, to.x, to.y});
                if (click || box.left == box.right || box.top == box.bottom)
                    Place(std::move(pending), from);
                else
                    Place(std::move(pending), box);
                break;
            }
            // A click without a drag makes a shape of the tool's own size.
            if (click)
                to = {from.x + 400, m_tool == ODCmd::Line ? from.y : from.y + 200};
            if (auto shape =
                    MakeShape(m_tool, Normalised({from.x, from.y, to.x, to.y}), from, to)) {
                ODChange change({}, {model});
                model->AppendChild(shape);
                // The tool's number marks the undo step, so it has to be read before the tool goes
                // back to Select below.
                Record(change.Finish(m_tool, {shape.get()}));
                Select(shape.get());
            }
            // A drawing tool makes one shape and then gives way to selecting.
            m_tool = ODCmd::Select;
            m_viewport->SetCanvasCursor(0);
            break;
        }
        case ODState::Zooming: {
            const CSize zoom = m_viewport->GetMagnification();
            // Less than 4 pixels each way is a click: it doubles the zoom, or halves it with
            // Shift, so 100 becomes 200 or 50. The horizontal value is used for both directions. A
            // longer drag zooms to the rectangle drawn.
            if (std::abs(point.x - m_down.x) < 4 && std::abs(point.y - m_down.y) < 4) {
                const int z = Shift(flags) ? zoom.cx / 2 : zoom.cx * 2;
                m_viewport->SetMagnification(z, z);
            } else {
                m_viewport->ZoomToRect(Normalised({m_downModel.x, m_downModel.y, at.x, at.y}));
            }
            break;
        }
        default:
            break;
        }
        // A plain pointer that is meant for one drag; it is cleared because the component may go
        // away later.
        m_target = nullptr;
        m_viewport->Redraw();
        return true;
    }
    default:
        return false;
    }
}

bool CODController::OnKeyMessage(UINT key, UINT) {
    // Keys run the same operations as the commands. A known key counts as used even when its
    // operation had nothing to do, so it is not passed on.
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    switch (key) {
    case VK_LEFT:
        OnNudge(ODCmd::NudgeLeft);
        return true;
    case VK_RIGHT:
        OnNudge(ODCmd::NudgeRight);
        return true;
    case VK_UP:
        OnNudge(ODCmd::NudgeUp);
        return true;
    case VK_DOWN:
        OnNudge(ODCmd::NudgeDown);
        return true;
    case VK_DELETE:
        DeleteSelection();
        return true;
    case VK_TAB:
        SelectNext(shift);
        return true;
    case VK_ESCAPE:
        // Escape gives up a waiting component or drawing tool and returns to selecting; the
        // selection stays.
        CancelInsert();
        m_tool = ODCmd::Select;
        return true;
    default:
        return false;
    }
}

// ----------------------------------------------------------------- commands

void CODController::OnTool(UINT id) {
    // Image does not become the current tool. It asks for a file and leaves the picture waiting to
    // be placed; closing the dialog without a choice changes nothing and shows no message.
    if (id == ODCmd::Image) {
        CFileDialog dialog(TRUE, "bmp", nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                           "Bitmaps (*.bmp)|*.bmp||", m_viewport);
        if (dialog.DoModal() == IDOK && !InsertImageFile(dialog.GetPathName()))
            m_viewport->MessageBox("The file is no bitmap that can be placed.", nullptr,
                                   MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // A component still waiting is dropped first. The release handler looks at m_pending before
    // the tool, so it would otherwise place that component in place of the new tool's shape.
    CancelInsert();
    m_tool = id;
    // The drawing tools wait, as an inserted component does, for the next press on the
    // canvas.
    if ((id == ODCmd::Line || id == ODCmd::Rectangle || id == ODCmd::Text) && CanEdit()) {
        m_state = ODState::Inserting;
        m_viewport->SetCanvasCursor(kInsertCursor);
    }
    m_viewport->Redraw();
}

void CODController::OnUpdateTool(CCmdUI* ui) {
    const bool drawing = ui->m_nID == ODCmd::Line || ui->m_nID == ODCmd::Rectangle ||
                         ui->m_nID == ODCmd::Text || ui->m_nID == ODCmd::Image;
    // Selecting, zooming and panning stay available in a model that cannot be edited; the drawing
    // tools do not.
    ui->Enable(!drawing || CanEdit());
    ui->SetCheck(m_tool == ui->m_nID ? 1 : 0);
}

void CODController::OnAlign(UINT id) {
    Align(id);
}

void CODController::OnNudge(UINT id) {
    // With grid catch on, a nudge is one grid step, which may differ across and down; otherwise it
    // is the fixed step. The arrow keys come through here too, and each nudge becomes a move with
    // its own command number.
    const CSize grid = m_viewport->GetGridStep();
    const int sx = m_viewport->IsGridCatchOn() ? grid.cx : kNudgeStep;
    const int sy = m_viewport->IsGridCatchOn() ? grid.cy : kNudgeStep;
    switch (id) {
    case ODCmd::NudgeLeft:
        MoveSelection(-sx, 0, id);
        break;
    case ODCmd::NudgeRight:
        MoveSelection(sx, 0, id);
        break;
    case ODCmd::NudgeUp:
        MoveSelection(0, -sy, id);
        break;
    case ODCmd::NudgeDown:
        MoveSelection(0, sy, id);
        break;
    default:
        break;
    }
}

void CODController::OnStructure(UINT id) {
    if (id == ODCmd::Group)
        GroupComponents(Selected());
    else if (id == ODCmd::Ungroup)
        UngroupSelection();
    else
        ZOrder(id);
}

void CODController::OnLayoutCommand(UINT id) {
    switch (id) {
    case ODCmd::SpaceAcross:
        Space(true);
        break;
    case ODCmd::SpaceDown:
        Space(false);
        break;
    case ODCmd::SameWidth:
        SameSize(true, false, id);
        break;
    case ODCmd::SameHeight:
        SameSize(false, true, id);
        break;
    case ODCmd::SameSize:
        SameSize(true, true, id);
        break;
    default:
        break;
    }
}

void CODController::OnCanvasToggle(UINT id) {
    switch (id) {
    case ODCmd::Grid:
        m_viewport->SetGridOn(!m_viewport->IsGridOn());
        break;
    case ODCmd::GridCatch:
        m_viewport->SetGridCatch(!m_viewport->IsGridCatchOn());
        break;
    case ODCmd::PageBounds:
        m_viewport->SetPageBounds(!m_viewport->ArePageBoundsOn());
        break;
    case ODCmd::RunMode:
        // Run mode forbids editing through CanEdit, so a waiting component and the selection are
        // given up as it starts.
        m_runMode = true;
        CancelInsert();
        ClearSelection();
        break;
    case ODCmd::DesignMode:
        m_runMode = false;
        break;
    default:
        break;
    }
}

void CODController::OnUpdateCanvasToggle(CCmdUI* ui) {
    switch (ui->m_nID) {
    case ODCmd::Grid:
        ui->SetCheck(m_viewport->IsGridOn());
        break;
    case ODCmd::GridCatch:
        ui->SetCheck(m_viewport->IsGridCatchOn());
        break;
    case ODCmd::PageBounds:
        ui->SetCheck(m_viewport->ArePageBoundsOn());
        break;
    case ODCmd::RunMode:
        ui->SetCheck(m_runMode);
        break;
    case ODCmd::DesignMode:
        ui->SetCheck(!m_runMode);
        break;
    default:
        break;
    }
    ui->Enable(TRUE);
}

void CODController::OnZoomCommand(UINT id) {
    switch (id) {
    case ODCmd::ZoomToFit:
        m_viewport->ZoomToFit();
        break;
    case ODCmd::ZoomToSelection:
        // Without a selection the bounds would be a zero rectangle, so the view stays as it is.
        if (!m_selection.empty())
            m_viewport->ZoomToRect(SelectionBounds());
        break;
    case ODCmd::ZoomNormal:
    case ODCmd::Zoom100:
        m_viewport->SetMagnification(100, 100);
        break;
    case ODCmd::Zoom50:
        m_viewport->SetMagnification(50, 50);
        break;
    case ODCmd::Zoom75:
        m_viewport->SetMagnification(75, 75);
        break;
    case ODCmd::Zoom200:
        m_viewport->SetMagnification(200, 200);
        break;
    default:
        break;
    }
}

void CODController::OnEditCommand(UINT id) {
    switch (id) {
    case ODCmd::EditUndo:
        Undo();
        break;
    case ODCmd::EditRedo:
        Redo();
        break;
    case ODCmd::EditCut:
        Cut();
        break;
    case ODCmd::EditCopy:
        Copy();
        break;
    case ODCmd::EditPaste:
        Paste();
        break;
    case ODCmd::EditClear:
        DeleteSelection();
        break;
    case ODCmd::EditSelectAll:
        SelectAll();
        break;
    case ODCmd::TabNext:
        SelectNext(false);
        break;
    case ODCmd::TabPrevious:
        SelectNext(true);
        break;
    default:
        break;
    }
}

void CODController::OnUpdateEditCommand(CCmdUI* ui) {
    // These conditions follow those of the operations: undo and redo are off in run mode, copying
    // needs just a selection, and cutting and deleting need the right to edit as well.
    CODModel* model = GetModel();
    switch (ui->m_nID) {
    case ODCmd::EditUndo:
        ui->Enable(model && !m_runMode && model->GetUndoList().CanUndo());
        break;
    case ODCmd::EditRedo:
        ui->Enable(model && !m_runMode && model->GetUndoList().CanRedo());
        break;
    case ODCmd::EditCopy:
        ui->Enable(!m_selection.empty());
        break;
    case ODCmd::EditCut:
    case ODCmd::EditClear:
        ui->Enable(CanEdit() && !m_selection.empty());
        break;
    case ODCmd::EditPaste:
        ui->Enable(CanPaste());
        break;
    default:
        // Select all and the two tab commands need at least one child in the model.
        ui->Enable(model && model->GetChildCount() > 0);
        break;
    }
}

void CODController::OnUpdateNeedsSelection(CCmdUI* ui) {
    // The smallest selection each command accepts. The numbers repeat the checks in Align,
    // SameSize and Space, so a change there has to be made here too, or a command would look
    // available and do nothing.
    size_t need = 1;
    switch (ui->m_nID) {
    case ODCmd::AlignLeft:
    case ODCmd::AlignCenter:
    case ODCmd::AlignRight:
    case ODCmd::AlignTop:
    case ODCmd::AlignMiddle:
    case ODCmd::AlignBottom:
    case ODCmd::SameWidth:
    case ODCmd::SameHeight:
    case ODCmd::SameSize:
        need = 2;
        break;
    case ODCmd::SpaceAcross:
    case ODCmd::SpaceDown:
        need = 3;
        break;
    default:
        break;
    }
    bool ok = CanEdit() && m_selection.size() >= need;
    // Ungrouping also needs at least one group among the selected; UngroupSelection skips the
    // others.
    if (ui->m_nID == ODCmd::Ungroup)
        ok = ok && std::any_of(m_selection.begin(), m_selection.end(),
                               [](const auto& c) { return c->IsGroup(); });
    ui->Enable(ok);
}

} // namespace platform::diagram
