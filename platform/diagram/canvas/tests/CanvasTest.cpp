// The kit's canvas on its own: two viewports in one window, each on its model. Cut, copy
// and paste between them; the insert mode; the drawing tools; the rubber band; vertex
// editing; the arranging commands; magnification with hit testing.
#include "platform/diagram/canvas/ODController.h"
#include "platform/diagram/canvas/ODViewport.h"

#include "platform/fs/FileSystem.h"
#include "platform/ui/Application.h"
#include "platform/ui/Clipboard.h"
#include "tests/support/DiagramSamples.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <vector>

using namespace platform::diagram;
using namespace platform::ui;
using namespace suite::test;
using platform::gdi::RGB;

namespace {

// The fixture behind every test here: one host window with two canvases side by side, each
// observing its own model. Tests drive a canvas by sending it window messages, as a user's input
// would arrive, and then read the model, the controller and the undo list. GoogleTest builds a new
// fixture for each test, so no selection, zoom or undo step carries over.
class CanvasTest : public ::testing::Test {
protected:
    // The order matters: the host must exist before its child canvases. The models get their
    // extent, 210 by 279.4 mm in units of 0.1 mm, before the viewports attach to them and run
    // their initial update. A failed ASSERT here keeps the test body from running.
    void SetUp() override {
        ASSERT_TRUE(host.CreateEx(0, "", "Canvas", WS_OVERLAPPEDWINDOW, CRect{0, 0, 1600, 900},
                                  nullptr, 0));
        ASSERT_TRUE(left.CreateCanvas(&host, CRect{0, 0, 800, 900}, 1));
        ASSERT_TRUE(right.CreateCanvas(&host, CRect{800, 0, 1600, 900}, 2));
        modelA.SetExtent(2100, 2794);
        modelB.SetExtent(2100, 2794);
        left.SetModel(&modelA);
        right.SetModel(&modelB);
        left.OnInitialUpdate();
        right.OnInitialUpdate();
    }
    // The host takes its child canvases down with it. The queue is then drained while the
    // viewports and models are still alive, so no message left over reaches a later test.
    void TearDown() override {
        host.DestroyWindow();
        PumpMessages();
    }
    // The point is in client pixels, so callers convert model points first. MK_LBUTTON is set on
    // the press alone, because Windows reports the button as already up in WM_LBUTTONUP; flags
    // adds modifier keys to both messages.
    void Click(CODViewport& v, CPoint p, UINT flags = 0) {
        v.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON | flags, MAKELPARAM(p.x, p.y));
        v.SendMessage(WM_LBUTTONUP, flags, MAKELPARAM(p.x, p.y));
    }
    // Takes model points, unlike Click. Both ends are converted before the first message, so a
    // change of the mapping during the drag could not shift the target. One move is sent, straight
    // to the end point.
    void Drag(CODViewport& v, ODPoint from, ODPoint to) {
        const CPoint a = v.ModelToDevice(from), b = v.ModelToDevice(to);
        v.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(a.x, a.y));
        v.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(b.x, b.y));
        v.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(b.x, b.y));
    }
    CWnd host;
    CODViewport left, right;
    CODModel modelA, modelB;
};

// Lists the bounds in child order, back to front, so comparing two lists checks the stacking order
// as well as the places.
std::vector<ODRect> BoundsOf(const CODModel& m) {
    std::vector<ODRect> out;
    for (const auto& c : m.Children())
        out.push_back(c->GetBounds());
    return out;
}

} // namespace

TEST_F(CanvasTest, CutCopyAndPasteBetweenViewsKeepPropertiesAndSharing) {
    auto r1 = FilledRect({100, 100, 300, 300}, RGB(10, 20, 30));
    auto r2 = BoxShape<CODRectComponent>({400, 100, 600, 300});
    // The property is wrapped in a new reference to the same object, not copied, which gives both
    // rectangles one fill for the paste to preserve.
    r2->SetProperty(CODRef<CODProperty>(r1->GetProperty(ODProp::Fill))); // one fill object, shared
    auto text = Text({100, 400, 600, 500}, "Shared");
    auto font = MakeOD<CODFontProperties>();
    font->faceName = "Arial";
    font->SetPointSize(14);
    text->SetProperty(font);
    // The casts give the three pointers one common type, without which the braced list could not
    // be deduced.
    for (auto* c : {static_cast<CODComponent*>(r1.get()), static_cast<CODComponent*>(r2.get()),
                    static_cast<CODComponent*>(text.get())})
        modelA.AppendChild(CODRef<CODComponent>(c));
    // Taken while the model is still empty, as the measure for the undo of the paste further down.
    const std::vector<uint8_t> emptyB = LayoutBytes(modelB);

    CODController& a = *left.GetController();
    CODController& b = *right.GetController();
    a.SelectAll();
    ASSERT_TRUE(a.Copy());
    EXPECT_TRUE(b.CanPaste());
    ASSERT_TRUE(b.Paste());
    ASSERT_EQ(modelB.GetChildCount(), 3u);
    // Equal lists mean that the paste neither offsets the components nor changes their order.
    EXPECT_EQ(BoundsOf(modelB), BoundsOf(modelA));
    auto* fill0 = modelB.GetChild(0)->GetPropertyAs<CODFillProperties>(ODProp::Fill);
    auto* fill1 = modelB.GetChild(1)->GetPropertyAs<CODFillProperties>(ODProp::Fill);
    ASSERT_NE(fill0, nullptr);
    EXPECT_EQ(fill0, fill1);                         // still one object for both
    EXPECT_NE(fill0, r1->GetProperty(ODProp::Fill)); // but the pasted layout's own
    EXPECT_EQ(fill0->color, RGB(10, 20, 30));
    auto* pastedText = dynamic_cast<CODTextComponent*>(modelB.GetChild(2));
    ASSERT_NE(pastedText, nullptr);
    EXPECT_EQ(pastedText->text, "Shared");
    auto* pastedFont = pastedText->GetPropertyAs<CODFontProperties>(ODProp::Font);
    ASSERT_NE(pastedFont, nullptr);
    // Compared by value, since the pasted font is an object of its own.
    EXPECT_TRUE(pastedFont->IsEqual(*font));
    EXPECT_EQ(b.Selected().size(), 3u);
    // The pasted layout stores the shared fill once, as the original does.
    EXPECT_EQ(LayoutBytes(modelB).size(), LayoutBytes(modelA).size());

    // Cut takes them from the first view; undo brings them back; the second view's paste
    // is taken back to its empty file.
    ASSERT_TRUE(a.Cut());
    EXPECT_EQ(modelA.GetChildCount(), 0u);
    EXPECT_TRUE(a.Undo());
    EXPECT_EQ(modelA.GetChildCount(), 3u);
    // The same pointer, not merely an equal colour: undoing the cut brings back the sharing
    // between the two rectangles too.
    EXPECT_EQ(modelA.GetChild(1)->GetProperty(ODProp::Fill), r1->GetProperty(ODProp::Fill));
    // One undo takes back all three pasted components, so a paste is a single step. The selection
    // must empty with it, or it would point at components no longer in the model.
    EXPECT_TRUE(b.Undo());
    EXPECT_EQ(LayoutBytes(modelB), emptyB);
    EXPECT_TRUE(b.Selected().empty());

    // Bytes under the format that are no components paste nothing.
    ASSERT_TRUE(OpenClipboard(&host));
    EmptyClipboard();
    // The data is registered under the kit's own format name, so the paste has to reject it by its
    // content. The clipboard is closed before Paste so that it can be opened again.
    SetClipboardData(RegisterClipboardFormat(kClipboardFormatName), {1, 0, 0, 0, 0xFF, 0xFF, 9});
    CloseClipboard();
    EXPECT_FALSE(b.Paste());
    EXPECT_EQ(modelB.GetChildCount(), 0u);
    // The earlier undo used up the only step, so a refused paste that still recorded one would
    // show here.
    EXPECT_FALSE(modelB.GetUndoList().CanUndo());
}

TEST_F(CanvasTest, InsertModeWaitsForTheNextClick) {
    CODController& c = *left.GetController();
    left.SetGridCatch(true);
    auto first = BoxShape<CODRectComponent>({0, 0, 200, 100});
    c.InsertComponent(first);
    EXPECT_EQ(c.GetState(), ODState::Inserting);
    EXPECT_EQ(left.GetCanvasCursor(), kInsertCursor);
    // One reference is the test's own, the other the controller's while the component waits to be
    // placed.
    EXPECT_EQ(first->RefCount(), 2);
    auto second = BoxShape<CODRectComponent>({0, 0, 300, 150});
    c.InsertComponent(second);
    EXPECT_EQ(first->RefCount(), 1); // the earlier pending one is released
    Click(left, left.ModelToDevice({512, 488}));
    EXPECT_EQ(c.GetState(), ODState::Ready);
    EXPECT_EQ(left.GetCanvasCursor(), 0u);
    ASSERT_EQ(modelA.GetChildCount(), 1u);
    EXPECT_EQ(modelA.GetChild(0), second.get());
    // The click at (512, 488) is caught at (500, 500). The component keeps its size of 300 by 150,
    // so its far corner lands at (800, 650).
    EXPECT_EQ(second->GetBounds(), (ODRect{500, 500, 800, 650})); // at the grid point
    EXPECT_EQ(c.Selected(), std::vector<CODComponent*>{second.get()});
    EXPECT_TRUE(c.Undo());
    EXPECT_EQ(modelA.GetChildCount(), 0u);

    // A drag gives the component the rectangle dragged (caught by the grid), its shapes
    // scaled into it; the component is then hit anywhere inside.
    auto dragged = BoxShape<CODRectComponent>({0, 0, 300, 150});
    c.InsertComponent(dragged);
    // The corners are caught at (1000, 1000) and (1600, 1200), so the 300 by 150 box becomes 600
    // by 200.
    Drag(left, {1008, 992}, {1597, 1203});
    EXPECT_EQ(c.GetState(), ODState::Ready);
    ASSERT_EQ(modelA.GetChildCount(), 1u);
    EXPECT_EQ(dragged->GetBounds(), (ODRect{1000, 1000, 1600, 1200}));
    // Point 2 is the bottom right corner. It has to be scaled along with the bounds, or the shape
    // would be drawn at its old size inside the new rectangle.
    EXPECT_EQ(dragged->points[2], (ODPoint{1600, 1200}));
    // At its original width the box would end at x = 1300, so a hit at x = 1500 proves that hit
    // testing uses the new size.
    EXPECT_EQ(left.HitTest(left.ModelToDevice({1500, 1150})), dragged.get());
    EXPECT_TRUE(c.Undo());

    // A layout that may not be edited takes no insert.
    auto edit = MakeOD<CODEditProperties>();
    // The flag sits in a property of the model itself, so it governs the whole layout and not one
    // component.
    edit->flags[CODEditProperties::EditReadOnly] = 1;
    modelA.SetProperty(edit);
    c.InsertComponent(BoxShape<CODRectComponent>({0, 0, 10, 10}));
    EXPECT_EQ(c.GetState(), ODState::Ready);
}

TEST_F(CanvasTest, DrawingToolsRubberBandAndVertices) {
    CODController& c = *left.GetController();
    left.SetGridCatch(true);
    // One drawing tool: its command, the drag on grid points, and the class and bounds of the
    // component it should make.
    struct Tool {
        uint32_t id;
        ODPoint from, to;
        const CRuntimeClass* cls;
        // Always normalised, whichever way the drag went: the line runs upwards from (500, 400) to
        // (900, 200), yet its bounds have top 200 and bottom 400.
        ODRect bounds;
    };
    for (const Tool& t : {Tool{ODCmd::Rectangle,
                               {100, 100},
                               {400, 300},
                               RUNTIME_CLASS(CODRectComponent),
                               {100, 100, 400, 300}},
                          Tool{ODCmd::Line,
                               {500, 400},
                               {900, 200},
                               RUNTIME_CLASS(CODLineComponent),
                               {500, 200, 900, 400}},
                          Tool{ODCmd::Text,
                               {100, 600},
                               {700, 700},
                               RUNTIME_CLASS(CODTextComponent),
                               {100, 600, 700, 700}}}) {
        SCOPED_TRACE(t.id);
        left.SendMessage(WM_COMMAND, t.id); // commands reach the controller through the canvas
        EXPECT_EQ(c.GetTool(), t.id);
        EXPECT_EQ(c.GetState(), ODState::Inserting);
        EXPECT_EQ(left.GetCanvasCursor(), kInsertCursor);
        // Each end is moved a little off its grid point, which the grid catch must undo: for the
        // rectangle, (108, 92) goes back to (100, 100) and (391, 307) to (400, 300).
        Drag(left, {t.from.x + 8, t.from.y - 8}, {t.to.x - 9, t.to.y + 7}); // off the grid
        // A new component is appended last, which puts it on top of the others.
        CODComponent* made = modelA.GetChild(modelA.GetChildCount() - 1);
        EXPECT_TRUE(made->IsKindOf(t.cls));
        EXPECT_EQ(made->GetBounds(), t.bounds);
        // A tool serves for one shape, then the canvas returns to selecting. The next round and
        // the rubber band below rely on this.
        EXPECT_EQ(c.GetTool(), ODCmd::Select);
        EXPECT_EQ(c.GetState(), ODState::Ready);
        EXPECT_EQ(left.GetCanvasCursor(), 0u);
    }
    ASSERT_EQ(modelA.GetChildCount(), 3u);
    CODComponent* rect = modelA.GetChild(0);
    auto* line = dynamic_cast<CODLineComponent*>(modelA.GetChild(1));

    // The rubber band takes what lies wholly inside it.
    Drag(left, {50, 50}, {950, 450});
    // The drag starts at (50, 50), where no component lies, so it draws a band instead of moving
    // something.
    EXPECT_EQ(c.Selected(), (std::vector<CODComponent*>{rect, line}));
    // This band ends at x = 450, short of the line's start at 500. The new selection replaces the
    // earlier one rather than adding to it.
    Drag(left, {50, 50}, {450, 350});
    EXPECT_EQ(c.Selected(), std::vector<CODComponent*>{rect});

    // Edit vertices: drag the line's end.
    c.Select(line);
    left.SendMessage(WM_COMMAND, ODCmd::EditVertices);
    // The drag begins exactly on the line's second point, so it takes hold of that vertex. The
    // bounds are then worked out again from (500, 400) and (1000, 800).
    Drag(left, {900, 200}, {1000, 800});
    EXPECT_EQ(line->points[1], (ODPoint{1000, 800}));
    EXPECT_EQ(line->GetBounds(), (ODRect{500, 400, 1000, 800}));
    EXPECT_TRUE(c.Undo());
    EXPECT_EQ(line->points[1], (ODPoint{900, 200}));

    // A click with a tool makes a shape of the tool's size; Escape gives the tool up.
    left.SendMessage(WM_COMMAND, ODCmd::Rectangle);
    // With no drag to give a size, the rectangle gets 400 by 200 units from the point clicked.
    Click(left, left.ModelToDevice({1500, 1500}));
    EXPECT_EQ(modelA.GetChild(modelA.GetChildCount() - 1)->GetBounds(),
              (ODRect{1500, 1500, 1900, 1700}));
    left.SendMessage(WM_COMMAND, ODCmd::Line);
    left.SendMessage(WM_KEYDOWN, VK_ESCAPE);
    EXPECT_EQ(c.GetState(), ODState::Ready);
    EXPECT_EQ(c.GetTool(), ODCmd::Select);

    // The image tool's file: a bitmap waits to be placed at its size on the screen.
    TempDir dir;
    const std::vector<uint8_t> bmp = SolidBitmapFile(40, 20, RGB(9, 9, 9));
    // The string is built from iterators because the bitmap's bytes include zeros, at which a C
    // string would end.
    ASSERT_TRUE(platform::fs::WriteFile(dir / "p.bmp", std::string(bmp.begin(), bmp.end())));
    ASSERT_TRUE(platform::fs::WriteFile(
        dir / "not.bmp", "BM but no bitmap at all, padded out to the header size....."));
    // The right first letters are not enough: the content is checked before the insert mode
    // starts, so a bad or missing file leaves the state at Ready.
    EXPECT_FALSE(c.InsertImageFile(dir / "not.bmp"));
    EXPECT_FALSE(c.InsertImageFile(dir / "missing.bmp"));
    EXPECT_EQ(c.GetState(), ODState::Ready);
    ASSERT_TRUE(c.InsertImageFile(dir / "p.bmp"));
    EXPECT_EQ(c.GetState(), ODState::Inserting);
    Click(left, left.ModelToDevice({200, 1800}));
    auto* image = dynamic_cast<CODImageComponent*>(modelA.GetChild(modelA.GetChildCount() - 1));
    ASSERT_NE(image, nullptr);
    // The component keeps the file's bytes unchanged, header included.
    EXPECT_EQ(*image->bitmap, bmp);
    EXPECT_EQ(image->GetBounds().left, 200);
    EXPECT_EQ(image->GetBounds().top, 1800);
    // The 40 pixels of width are turned into model units through the mapping; the tolerance of 1
    // allows for rounding.
    EXPECT_NEAR(image->GetBounds().right - 200, left.DeviceToModelLength(40), 1);
}

TEST_F(CanvasTest, ArrangingCommands) {
    struct Case {
        uint32_t id;
        std::vector<ODRect> after; // of the three, in selection order
        // Left empty, it means that the case begins from the common start below.
        std::vector<ODRect> from = {};
    };
    // The first rectangle is the reference for aligning and sizing, so it never moves in those
    // cases. For AlignCenter its middle is x = 200, which puts the second, 50 wide, at 175 to 225.
    const std::vector<ODRect> start = {
        {100, 100, 300, 200}, {400, 250, 450, 400}, {900, 150, 1000, 300}};
    // Here the selection order differs from the order down the page: the third rectangle lies
    // between the other two. SpaceDown must go by position: from 200 to 900 are 700 units, less
    // the height of 50 leaves 650, so each gap is 325 and the middle one starts at 525.
    const std::vector<ODRect> column = {
        {100, 100, 300, 200}, {100, 900, 300, 1000}, {100, 500, 300, 550}};
    for (const Case& k : {
             Case{ODCmd::AlignLeft, {start[0], {100, 250, 150, 400}, {100, 150, 200, 300}}},
             Case{ODCmd::AlignRight, {start[0], {250, 250, 300, 400}, {200, 150, 300, 300}}},
             Case{ODCmd::AlignCenter, {start[0], {175, 250, 225, 400}, {150, 150, 250, 300}}},
             Case{ODCmd::AlignTop, {start[0], {400, 100, 450, 250}, {900, 100, 1000, 250}}},
             Case{ODCmd::AlignBottom, {start[0], {400, 50, 450, 200}, {900, 50, 1000, 200}}},
             Case{ODCmd::AlignMiddle, {start[0], {400, 75, 450, 225}, {900, 75, 1000, 225}}},
             Case{ODCmd::SpaceAcross, {start[0], {575, 250, 625, 400}, start[2]}},
             Case{ODCmd::SpaceDown, {column[0], column[1], {100, 525, 300, 575}}, column},
             Case{ODCmd::SameWidth, {start[0], {400, 250, 600, 400}, {900, 150, 1100, 300}}},
             Case{ODCmd::SameHeight, {start[0], {400, 250, 450, 350}, {900, 150, 1000, 250}}},
             Case{ODCmd::SameSize, {start[0], {400, 250, 600, 350}, {900, 150, 1100, 250}}},
         }) {
        SCOPED_TRACE(k.id);
        modelA.Clear();
        // Plain pointers, valid as long as the model holds its references to the components.
        std::vector<CODComponent*> made;
        for (const ODRect& r : k.from.empty() ? start : k.from) {
            auto rect = BoxShape<CODRectComponent>(r);
            modelA.AppendChild(rect);
            made.push_back(rect.get());
        }
        const std::vector<uint8_t> before = LayoutBytes(modelA);
        CODController& c = *left.GetController();
        // The components are selected in the order they were added, so the list by child order can
        // be compared with the expected one directly.
        c.SelectList(made);
        left.SendMessage(WM_COMMAND, k.id);
        EXPECT_EQ(BoundsOf(modelA), k.after);
        // The shapes' points follow their bounds.
        for (size_t i = 0; i < 3; ++i) {
            auto* shape = dynamic_cast<CODPointComponent*>(made[i]);
            EXPECT_EQ(shape->points[2], (ODPoint{k.after[i].right, k.after[i].bottom}));
        }
        // The command changes several components but must be one undo step. Comparing the layout's
        // bytes also catches points or properties that did not return with the bounds.
        EXPECT_TRUE(c.Undo());
        EXPECT_EQ(LayoutBytes(modelA), before);
    }
}

TEST_F(CanvasTest, ZOrderCommands) {
    struct Case {
        uint32_t id;
        std::vector<int> order; // the original positions, back to front, after the command
    };
    // The second of four is moved. Back and Backward expect the same result because only one
    // component lies behind it.
    for (const Case& k :
         {Case{ODCmd::Front, {0, 2, 3, 1}}, Case{ODCmd::Back, {1, 0, 2, 3}},
          Case{ODCmd::Forward, {0, 2, 1, 3}}, Case{ODCmd::Backward, {1, 0, 2, 3}}}) {
        SCOPED_TRACE(k.id);
        modelA.Clear();
        std::vector<CODComponent*> made;
        for (int i = 0; i < 4; ++i) {
            // The rectangles do not overlap, so Forward and Backward are seen to count places in
            // the child list, not neighbours that cover each other.
            auto rect = BoxShape<CODRectComponent>({i * 100, 0, i * 100 + 50, 50});
            modelA.AppendChild(rect);
            made.push_back(rect.get());
        }
        CODController& c = *left.GetController();
        c.Select(made[1]);
        left.SendMessage(WM_COMMAND, k.id);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(modelA.GetChild(i), made[static_cast<size_t>(k.order[i])]) << i;
        EXPECT_TRUE(c.Undo());
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(modelA.GetChild(i), made[i]);
    }
}

TEST_F(CanvasTest, MagnificationKeepsHitTestingAndTheMapping) {
    auto rect = FilledRect({1000, 1000, 1200, 1100}, RGB(0, 0, 0));
    modelA.AppendChild(rect);
    const CPoint at100 = left.ModelToDevice({1100, 1050});
    // A difference of two converted points, so the scroll position and origin cancel out and only
    // the scale remains.
    const int span100 = left.ModelToDevice({1200, 0}).x - left.ModelToDevice({1000, 0}).x;
    left.SendMessage(WM_COMMAND, ODCmd::Zoom200);
    EXPECT_EQ(left.GetMagnification(), (CSize{200, 200}));
    // The viewport goes on reporting the mode it was set to; the anisotropic mode appears only in
    // the prepared context, checked below.
    EXPECT_EQ(left.GetMapMode(), platform::gdi::MM_LOMETRIC);
    const int span200 = left.ModelToDevice({1200, 0}).x - left.ModelToDevice({1000, 0}).x;
    EXPECT_NEAR(span200, 2 * span100, 1);
    platform::gdi::CMemoryDC dc(nullptr, 10, 10);
    left.OnPrepareDC(&dc);
    EXPECT_EQ(dc.GetMapMode(), platform::gdi::MM_ANISOTROPIC);
    EXPECT_NE(left.ModelToDevice({1100, 1050}), at100);
    // The way back from pixels to the model must use the same zoom, or this click would miss the
    // rectangle. It also makes the selection that the zoom to the selection needs later.
    Click(left, left.ModelToDevice({1100, 1050}));
    EXPECT_EQ(left.GetController()->Selected(), std::vector<CODComponent*>{rect.get()});

    // Zoom to fit: the whole page inside the client area, its top left at the rulers'
    // corner (no rulers here).
    left.SendMessage(WM_COMMAND, ODCmd::ZoomToFit);
    CRect client;
    left.GetClientRect(&client);
    const CPoint tl = left.ModelToDevice({0, 0}), br = left.ModelToDevice({2100, 2794});
    EXPECT_EQ(tl, (CPoint{0, 0}));
    EXPECT_LE(br.x, client.right);
    EXPECT_LE(br.y, client.bottom);
    // The page is taller for its width than the client area, so the height sets the zoom.
    // Magnification is in whole percent, hence the allowance of a few pixels at the bottom.
    EXPECT_GT(br.y, client.bottom - 10);
    // To the selection: the rectangle fills the width it can.
    left.SendMessage(WM_COMMAND, ODCmd::ZoomToSelection);
    EXPECT_EQ(left.ModelToDevice({1000, 1000}), (CPoint{0, 0}));
    // The selected rectangle is twice as wide as it is high, so this time the width sets the zoom.
    EXPECT_GT(left.ModelToDevice({1200, 1100}).x, client.right - 10);
    left.SendMessage(WM_COMMAND, ODCmd::ZoomNormal);
    EXPECT_EQ(left.GetMagnification(), (CSize{100, 100}));

    // Pan: the point under the mouse stays under it.
    left.SetScrollPosition({500, 500});
    left.SendMessage(WM_COMMAND, ODCmd::Pan);
    const CPoint grip = left.ModelToDevice({800, 900});
    left.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(grip.x, grip.y));
    // Dragging left and up pulls the page along, so the scroll position grows.
    left.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(grip.x - 40, grip.y - 30));
    left.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(grip.x - 40, grip.y - 30));
    const ODPoint under = left.DeviceToModel({grip.x - 40, grip.y - 30});
    // The tolerance covers rounding to whole pixels: at 96 dots per inch a pixel is about 2.6
    // units.
    EXPECT_NEAR(under.x, 800, 3);
    EXPECT_NEAR(under.y, 900, 3);
    EXPECT_GT(left.GetScrollPosition().x, 500);
    // Adding the rectangle straight to the model records no step either, so the count covers the
    // zooming and panning above.
    EXPECT_EQ(modelA.GetUndoList().UndoCount(), 0u); // panning changes no layout
}

TEST_F(CanvasTest, ADoubleClickEditsATextInPlace) {
    // IsWindowVisible is true only when all the parents are visible too, so the host has to be
    // shown for the checks on the editor.
    host.ShowWindow(SW_SHOW);
    PumpMessages();
    CODController& c = *left.GetController();
    auto text = Text({100, 100, 700, 200}, "Text");
    modelA.AppendChild(text);
    // Calls PreTranslateMessage directly, since a sent message would go straight to the window
    // procedure and pass it by. The result is true when the editor used the key itself.
    auto key = [](CEdit* editor, UINT vk) {
        MSG msg{editor->m_hWnd, WM_KEYDOWN, vk, 0}; // as the message loop offers it
        return editor->PreTranslateMessage(&msg);
    };
    // Double-clicks the middle of the text and replaces the editor's words without ending the
    // edit. A missing editor is reported with EXPECT, as ASSERT cannot be used in a function that
    // returns a value.
    auto edit = [&](const char* words) {
        const CPoint at = left.ModelToDevice({400, 150});
        left.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(at.x, at.y));
        CEdit* editor = c.GetTextEditor();
        EXPECT_NE(editor, nullptr);
        if (editor)
            editor->SetWindowText(words);
        return editor;
    };

    // The edit lies over the text, showing its words; Enter ends it and keeps the words.
    CEdit* editor = edit("Peak report");
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->IsWindowVisible());
    EXPECT_EQ(c.GetEditedText(), text.get());
    CRect over;
    editor->GetWindowRect(&over);
    left.ScreenToClient(&over);
    // The window rectangle comes in screen coordinates, so it is converted to the canvas's client
    // pixels before the comparison.
    EXPECT_EQ(over.TopLeft(), left.ModelToDevice({100, 100}));
    EXPECT_TRUE(key(editor, VK_RETURN));
    EXPECT_EQ(text->text, "Peak report");
    // The pointer is used after the edit has ended, so the controller must hide the editor here
    // and not delete it.
    EXPECT_FALSE(editor->IsWindowVisible());
    EXPECT_EQ(c.GetEditedText(), nullptr);

    // Escape takes the typing back; a click outside ends it as Enter does.
    ASSERT_TRUE(key(edit("never kept"), VK_ESCAPE));
    EXPECT_EQ(text->text, "Peak report");
    edit("Tryptic\r\ndigest");
    Click(left, left.ModelToDevice({1500, 1500}));
    // An edit control breaks lines with a carriage return and a line feed; the model keeps the
    // line feed alone.
    EXPECT_EQ(text->text, "Tryptic\ndigest");
    EXPECT_EQ(c.GetEditedText(), nullptr);

    // Each kept edit is one step back.
    ASSERT_EQ(modelA.GetUndoList().UndoCount(), 2u);
    EXPECT_TRUE(c.Undo());
    EXPECT_EQ(text->text, "Peak report");
    EXPECT_TRUE(c.Undo());
    EXPECT_EQ(text->text, "Text");

    // A double click beside any text edits nothing.
    const CPoint away = left.ModelToDevice({1500, 1500});
    left.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(away.x, away.y));
    EXPECT_EQ(c.GetEditedText(), nullptr);
}
