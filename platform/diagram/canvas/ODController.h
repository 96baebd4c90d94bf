#pragma once
// The diagram kit's controller: one per viewport. It keeps the selection (in the order it
// was made; the first is the anchor of alignment and sizing), turns mouse and key input on
// the canvas into selecting, moving, sizing, vertex editing and drawing, and carries out
// the kit's commands. Every change is a command in the model's undo list.
//
// States: 0 ready, 1 selecting with a rubber band, 2 moving, 3 sizing by a handle, 4
// moving a vertex, 5 drawing a new shape (or dragging the rectangle of a component being
// placed), 6 panning, 7 zooming to a dragged area, and 34 while a component waits to be
// placed by the next press (the insert cursor 1017 shows).
//
// Clipboard: the selection is copied in the kit's archive form, an object archive of the
// framework holding an int32 count and that many component references, under the
// registered format "Diagram Components"; property objects shared inside the copy stand
// once and are shared again after the paste.

#include "platform/diagram/canvas/ODCommandIds.h"
#include "platform/diagram/canvas/ODViewport.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Window.h"

#include <string>
#include <vector>

namespace platform::diagram {

namespace ODState {
inline constexpr int Ready = 0, RubberBand = 1, Moving = 2, Sizing = 3, MovingVertex = 4,
                     Drawing = 5, Panning = 6, Zooming = 7, Inserting = 34;
}
inline constexpr uint32_t kInsertCursor = 1017;
inline constexpr const char* kClipboardFormatName = "Diagram Components";

class CODController : public platform::ui::CCmdTarget {
public:
    explicit CODController(CODViewport* viewport);
    ~CODController() override;

    CODViewport* GetViewport() const { return m_viewport; }
    CODModel* GetModel() const { return m_viewport ? m_viewport->GetModel() : nullptr; }
    void OnModelChanged();

    // Selection.
    const std::vector<CODRef<CODComponent>>& GetSelection() const { return m_selection; }
    std::vector<CODComponent*> Selected() const;
    void Select(CODComponent* component, bool add = false);
    void SelectList(const std::vector<CODComponent*>& components);
    void ClearSelection();
    bool IsSelected(const CODComponent* component) const;
    // Announces a changed selection (and redraws it).
    virtual void OnSelectionChange();

    int GetState() const { return m_state; }
    bool IsRunMode() const { return m_runMode; }
    // The model may be edited (not in run mode, and its edit properties allow it).
    bool CanEdit() const;

    // Input from the canvas; true when handled.
    virtual bool OnMouseMessage(UINT message, UINT flags, CPoint point);
    virtual bool OnKeyMessage(UINT key, UINT flags);

    // The kit insert: the component waits to be placed by the next click (state 34).
    void InsertComponent(CODRef<CODComponent> component);
    const CODRef<CODComponent>& GetPendingComponent() const { return m_pending; }
    void CancelInsert();
    // An image file as the pending component of the image tool.
    bool InsertImageFile(const std::string& path);

    // Editing operations (each one undoable step; false when nothing changed).
    bool MoveSelection(int dx, int dy, uint32_t commandId = 0);
    bool ResizeComponent(CODComponent& component, const ODRect& bounds, uint32_t commandId = 0);
    bool MoveVertex(CODPointComponent& component, size_t index, ODPoint to);
    bool Align(uint32_t commandId);
    bool Space(bool across);
    bool SameSize(bool width, bool height, uint32_t commandId);
    // Groups the components (top-level siblings) into a new group, selected.
    CODComponent* GroupComponents(const std::vector<CODComponent*>& components);
    bool UngroupSelection();
    bool ZOrder(uint32_t commandId);
    bool DeleteSelection(uint32_t commandId = ODCmd::EditClear);
    bool Copy();
    bool Cut();
    bool Paste();
    bool CanPaste() const;
    bool Undo();
    bool Redo();
    void SelectAll();
    void SelectNext(bool backwards);

    // The command that made the current drawing tool (Select, Line, Rectangle, Text, Image,
    // EditVertices, Zoom, Pan).
    uint32_t GetTool() const { return m_tool; }

    // In-place editing of a text's words (a double click on a text): an edit over the text
    // on the canvas. Enter, or a click outside it, ends it (Shift+Enter starts a new line),
    // Escape takes it back; a change is one step of the undo list (ODCmd::Text).
    bool BeginTextEdit(CODTextComponent& text);
    void EndTextEdit(bool cancel);
    platform::ui::CEdit* GetTextEditor() const { return m_textEditor; }
    CODTextComponent* GetEditedText() const { return m_editedText.get(); }

protected:
    // Command handlers.
    void OnTool(UINT id);
    void OnUpdateTool(platform::ui::CCmdUI* ui);
    void OnAlign(UINT id);
    void OnNudge(UINT id);
    void OnStructure(UINT id);
    void OnLayoutCommand(UINT id);
    void OnCanvasToggle(UINT id);
    void OnUpdateCanvasToggle(platform::ui::CCmdUI* ui);
    void OnZoomCommand(UINT id);
    void OnEditCommand(UINT id);
    void OnUpdateEditCommand(platform::ui::CCmdUI* ui);
    void OnUpdateNeedsSelection(platform::ui::CCmdUI* ui);
    // Replaces the selection after a change and keeps the selected that are still in the model.
    void PruneSelection();
    // Runs a finished change through the model's undo list.
    void Record(CODRef<CODCommand> command);
    CODRef<CODComponent> MakeShape(uint32_t tool, const ODRect& box, ODPoint from,
                                   ODPoint to) const;
    // A component placed with its top-left corner at a point, or fitted into a rectangle.
    void Place(CODRef<CODComponent> component, ODPoint at);
    void Place(CODRef<CODComponent> component, const ODRect& box);

private:
    ODPoint Snap(ODPoint p) const;
    ODRect SelectionBounds() const;
    void FinishMove(CPoint point, UINT flags);
    void DrawTracker();

    class CTextEditor;
    CODViewport* m_viewport;
    platform::ui::CEdit* m_textEditor = nullptr; // a child of the canvas while it edits
    CODRef<CODTextComponent> m_editedText;
    std::vector<CODRef<CODComponent>> m_selection;
    CODRef<CODComponent> m_pending;
    int m_state = ODState::Ready;
    uint32_t m_tool = ODCmd::Select;
    bool m_runMode = false;
    // Dragging.
    CPoint m_down, m_last;
    ODPoint m_downModel;
    ODHandle m_handle = ODHandle::None;
    CODComponent* m_target = nullptr;
    size_t m_vertex = 0;
    ODRect m_startBounds;
    ODPoint m_startScroll;

public:
    // The rubber band or tracker being dragged, in client pixels (empty when none).
    CRect m_tracker;
};

// Bounds of a list of components (their union).
ODRect UnionBounds(const std::vector<CODComponent*>& components);
// Moves a component and everything below it by (dx, dy) model units.
void OffsetComponent(CODComponent& c, int dx, int dy);
// Maps a component and everything below it from one box onto another.
void MapComponent(CODComponent& c, const ODRect& from, const ODRect& to);

} // namespace platform::diagram
