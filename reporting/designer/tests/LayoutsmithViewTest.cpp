// The designer's view in a frame on a layout: the measuring set-up after the regional
// setting, mouse and key editing checked in the model's geometry, undo back to the very
// file the layout started as and redo to its end, the routing of commands to the
// controller, and the picture the canvas shows.
#include "reporting/designer/LayoutsmithView.h"

#include "platform/diagram/canvas/ODController.h"
#include "platform/fs/FileSystem.h"
#include "platform/gdi/DC.h"
#include "platform/registry/Registry.h"
#include "platform/ui/Application.h"
#include "platform/ui/Frame.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/PaintDC.h"
#include "platform/ui/Resource.h"
#include "tests/support/DiagramSamples.h"
#include "tests/support/PendingQuit.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

using namespace platform::ui;
using namespace platform::diagram;
using namespace suite::test;
using platform::gdi::RGB;

namespace {

constexpr UINT kTemplate = 129;

constexpr const char* kScript = R"(
MENU 129
POPUP "&File"
MENUITEM "&New" 57600
END
END
STRINGTABLE
129 "\nReport\nReport\nReport Files(*.layout)\n.layout\nVexa.Layoutsmith.Document\nReport Document"
END
)";

class CTestFrame : public CFrameWnd {
    DECLARE_DYNCREATE(CTestFrame)
};
IMPLEMENT_DYNCREATE(CTestFrame, CFrameWnd)

class CTestApp : public CWinApp {
public:
    CTestApp() : CWinApp("Layoutsmith") { SetRegistryKey("Korvane Lumetrik"); }
};

// Sets or removes the regional measuring system in the user's profile.
void SetMeasure(const std::optional<std::string>& value) {
    using namespace platform::registry;
    HKEY key = nullptr;
    ASSERT_EQ(CreateKey(HKEY_CURRENT_USER, "Control Panel\\International", nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, &key, nullptr),
              kErrorSuccess);
    if (value)
        SetValue(key, "iMeasure", REG_SZ, reinterpret_cast<const uint8_t*>(value->c_str()),
                 static_cast<uint32_t>(value->size() + 1));
    else
        DeleteValue(key, "iMeasure");
    CloseKey(key);
}

class LayoutsmithViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        LoadResourceScript(kScript);
        Headless::Clear();
    }
    void TearDown() override {
        if (app.m_pMainWnd && IsWindow(app.m_pMainWnd->m_hWnd))
            app.m_pMainWnd->DestroyWindow();
        PumpMessages();
        suite::test::DrainPendingQuit();
    }
    // A new layout in its frame; the model is filled before the view's initial update.
    CLayoutsmithView* Open(const std::function<void(CLayoutsmithModel&)>& fill = {}) {
        auto* t =
            new CSingleDocTemplate(kTemplate, RUNTIME_CLASS(CLayoutsmithDoc),
                                   RUNTIME_CLASS(CTestFrame), RUNTIME_CLASS(CLayoutsmithView));
        app.AddDocTemplate(t);
        app.OnFileNew();
        frame = dynamic_cast<CFrameWnd*>(app.m_pMainWnd);
        if (!frame)
            return nullptr;
        frame->MoveWindow(0, 0, 1000, 1250);
        auto* view = dynamic_cast<CLayoutsmithView*>(frame->GetActiveView());
        if (view && fill) {
            fill(view->GetDocument()->GetModel());
            view->GetDocument()->GetModel().GetUndoList().Clear();
            view->OnInitialUpdate();
        }
        PumpMessages();
        return view;
    }
    TempDir dir;
    ScopedEnv registry{"KORVANE_REGISTRY_DIR", dir.path()};
    ScopedEnv locale{"LC_ALL", std::string("C")};
    CTestApp app;
    CFrameWnd* frame = nullptr;
};

// The sample layout: two filled rectangles, a line, a text, a picture and a group of two.
struct Sample {
    CODComponent *a, *b, *line, *text, *image, *group;
};
Sample Fill(CODModel& m) {
    auto a = FilledRect({200, 300, 600, 500}, RGB(255, 0, 0));
    auto b = FilledRect({250, 700, 550, 900}, RGB(0, 0, 255));
    auto line = Line({100, 1100}, {900, 1100});
    auto text = Text({1000, 300, 1600, 400}, "Peaks");
    auto image = Image({1000, 700, 1200, 900}, RGB(0, 160, 0));
    auto g = MakeGroup({FilledRect({1300, 1200, 1500, 1400}, RGB(255, 255, 0)),
                        FilledRect({1600, 1200, 1800, 1400}, RGB(0, 255, 255))});
    for (auto* c : {static_cast<CODComponent*>(a.get()), static_cast<CODComponent*>(b.get()),
                    static_cast<CODComponent*>(line.get()), static_cast<CODComponent*>(text.get()),
                    static_cast<CODComponent*>(image.get()), g.get()})
        m.AppendChild(CODRef<CODComponent>(c));
    return {a.get(), b.get(), line.get(), text.get(), image.get(), g.get()};
}

void Mouse(CODViewport* canvas, UINT message, CPoint p, UINT flags = 0) {
    canvas->SendMessage(message, flags, MAKELPARAM(p.x, p.y));
}

void Drag(CODViewport* canvas, CPoint from, CPoint to, UINT flags = 0) {
    Mouse(canvas, WM_LBUTTONDOWN, from, MK_LBUTTON | flags);
    Mouse(canvas, WM_MOUSEMOVE, {(from.x + to.x) / 2, (from.y + to.y) / 2}, MK_LBUTTON | flags);
    Mouse(canvas, WM_MOUSEMOVE, to, MK_LBUTTON | flags);
    Mouse(canvas, WM_LBUTTONUP, to, flags);
}

CPoint Centre(CODViewport* canvas, const CODComponent* c) {
    const ODRect& b = c->GetBounds();
    return canvas->ModelToDevice({(b.left + b.right) / 2, (b.top + b.bottom) / 2});
}

} // namespace

TEST_F(LayoutsmithViewTest, MeasuringFollowsTheRegionalSetting) {
    // Without a setting in the profile the locale answers; one it cannot name counts as
    // no setting at all (the U.S. system).
    struct Case {
        std::optional<std::string> measure;
        const char* locale;
        ODUnit unit;
    };
    for (const Case& c : {Case{"0", "C", ODUnit::Centimetres}, Case{"1", "C", ODUnit::Inches},
                          Case{std::nullopt, "C", ODUnit::Centimetres},
                          Case{std::nullopt, "xx_NOWHERE.UTF-8", ODUnit::Inches}}) {
        SCOPED_TRACE(c.measure.value_or("(none)") + " " + c.locale);
        SetMeasure(c.measure);
        ScopedEnv region("LC_ALL", std::string(c.locale));
        CLayoutsmithView* view = Open();
        ASSERT_NE(view, nullptr);
        CODViewport* canvas = view->GetCanvas();
        EXPECT_EQ(canvas->GetMapMode(), platform::gdi::MM_LOMETRIC);
        EXPECT_EQ(canvas->GetRulerUnit(), c.unit);
        EXPECT_EQ(canvas->GetScaleMeasure(0).unit, c.unit);
        EXPECT_EQ(canvas->GetScaleMeasure(1).unit, c.unit);
        EXPECT_DOUBLE_EQ(canvas->GetScaleFactor(), 1.0);
        EXPECT_NEAR(canvas->GetLogicalUnitMeasure().value, 0.1, 1e-6);
        // A new layout: a page of 210.0 by 279.4 mm, whatever the ruler says.
        EXPECT_EQ(canvas->GetVirtualSize(), (CSize{2100, 2794}));
        EXPECT_EQ(canvas->GetVirtualOrigin(), (ODPoint{0, 0}));
        EXPECT_TRUE(canvas->HasRulers());
        EXPECT_TRUE(canvas->IsBuffered());
        EXPECT_FALSE(canvas->BackgroundFill().transparent);
        // The canvas fills the view, and a logical unit is a tenth of a millimetre on the
        // device: 100 units (1 cm) span the screen's pixels per centimetre.
        CRect viewRect, canvasRect;
        view->GetClientRect(&viewRect);
        canvas->GetClientRect(&canvasRect);
        EXPECT_EQ(canvasRect.Size(), viewRect.Size());
        EXPECT_TRUE(canvas->IsWindowVisible());
        platform::gdi::CScreenInfoDC screen;
        const double pxPerCm = screen.GetDeviceCaps(platform::gdi::HORZRES) * 10.0 /
                               screen.GetDeviceCaps(platform::gdi::HORZSIZE);
        EXPECT_NEAR(canvas->ModelToDevice({1000, 0}).x - canvas->ModelToDevice({0, 0}).x,
                    10 * pxPerCm, 1.0);
        // y grows downwards on the page.
        EXPECT_GT(canvas->ModelToDevice({0, 1000}).y, canvas->ModelToDevice({0, 0}).y);
        // Scale measures of 1 to 2: a logical unit measures 0.2 mm on the rulers.
        canvas->SetScaleMeasures({1.0f, ODUnit::Centimetres}, {20.0f, ODUnit::Millimetres});
        EXPECT_NEAR(canvas->GetLogicalUnitMeasure().value, 0.2, 1e-6);
        app.m_pMainWnd->DestroyWindow();
        PumpMessages();
        app.m_pMainWnd = nullptr;
    }
}

TEST_F(LayoutsmithViewTest, MouseAndKeysEditAndUndoGivesTheSameFile) {
    Sample s{};
    CLayoutsmithView* view = Open([&](CLayoutsmithModel& m) { s = Fill(m); });
    ASSERT_NE(view, nullptr);
    CLayoutsmithModel& model = view->GetDocument()->GetModel();
    CODViewport* canvas = view->GetCanvas();
    CODController* controller = canvas->GetController();
    ASSERT_NE(dynamic_cast<CLayoutsmithController*>(controller), nullptr);
    const std::vector<uint8_t> start = LayoutBytes(model);
    auto command = [&](UINT id) { frame->SendMessage(WM_COMMAND, id); };

    // Select by a click, move by 100 units with the grid catching (5 mm grid).
    command(ODCmd::GridCatch);
    ASSERT_TRUE(canvas->IsGridCatchOn());
    const CPoint from = Centre(canvas, s.a);
    const CPoint to = canvas->ModelToDevice({400 + 100, 400});
    Drag(canvas, from, {to.x, from.y});
    ASSERT_EQ(controller->Selected(), std::vector<CODComponent*>{s.a});
    EXPECT_EQ(s.a->GetBounds(), (ODRect{300, 300, 700, 500}));
    EXPECT_EQ(static_cast<CODPointComponent*>(s.a)->points.front(), (ODPoint{300, 300}));

    // Resize by the bottom-right handle onto (900, 600).
    const CRect handle =
        canvas->HandleRects(s.a->GetBounds())[static_cast<int>(ODHandle::BottomRight)];
    Drag(canvas, handle.CenterPoint(), canvas->ModelToDevice({900, 600}));
    EXPECT_EQ(s.a->GetBounds(), (ODRect{300, 300, 900, 600}));
    EXPECT_EQ(static_cast<CODPointComponent*>(s.a)->points[2], (ODPoint{900, 600}));

    // Nudge right with the arrow key (1 mm without the grid's catch).
    command(ODCmd::GridCatch);
    canvas->SendMessage(WM_KEYDOWN, VK_RIGHT);
    EXPECT_EQ(s.a->GetBounds(), (ODRect{310, 300, 910, 600}));

    // Shift-click the second rectangle; align left to the first selected.
    Mouse(canvas, WM_LBUTTONDOWN, Centre(canvas, s.b), MK_LBUTTON | MK_SHIFT);
    Mouse(canvas, WM_LBUTTONUP, Centre(canvas, s.b), MK_SHIFT);
    ASSERT_EQ(controller->Selected(), (std::vector<CODComponent*>{s.a, s.b}));
    command(ODCmd::AlignLeft);
    EXPECT_EQ(s.b->GetBounds(), (ODRect{310, 700, 610, 900}));

    // Group them: one group in their place, holding both in their order.
    command(ODCmd::Group);
    ASSERT_EQ(controller->Selected().size(), 1u);
    CODComponent* group = controller->Selected().front();
    EXPECT_TRUE(group->IsGroup());
    EXPECT_EQ(group->Children().size(), 2u);
    EXPECT_EQ(group->GetChild(0), s.a);
    EXPECT_EQ(group->GetChild(1), s.b);
    EXPECT_EQ(group->GetBounds(), (ODRect{310, 300, 910, 900}));
    EXPECT_EQ(model.GetChildCount(), 5u);
    EXPECT_EQ(model.GetChild(0), group);

    // Ungroup again: both back on the top level, selected.
    command(ODCmd::Ungroup);
    EXPECT_EQ(model.GetChildCount(), 6u);
    EXPECT_EQ(model.GetChild(0), s.a);
    EXPECT_EQ(model.GetChild(1), s.b);
    EXPECT_EQ(controller->Selected(), (std::vector<CODComponent*>{s.a, s.b}));

    // Click the text and bring it to the front.
    Mouse(canvas, WM_LBUTTONDOWN, Centre(canvas, s.text), MK_LBUTTON);
    Mouse(canvas, WM_LBUTTONUP, Centre(canvas, s.text), 0);
    command(ODCmd::Front);
    EXPECT_EQ(model.GetChild(model.GetChildCount() - 1), s.text);
    const std::vector<uint8_t> end = LayoutBytes(model);
    EXPECT_NE(end, start);

    // Every step is one command: taking all back gives the very file of the start, doing
    // them again the end.
    ASSERT_EQ(model.GetUndoList().UndoCount(), 7u);
    while (model.GetUndoList().CanUndo())
        command(ODCmd::EditUndo);
    EXPECT_EQ(LayoutBytes(model), start);
    EXPECT_EQ(s.a->GetBounds(), (ODRect{200, 300, 600, 500}));
    while (model.GetUndoList().CanRedo())
        command(ODCmd::EditRedo);
    EXPECT_EQ(LayoutBytes(model), end);
}

TEST_F(LayoutsmithViewTest, CommandsTheViewDoesNotHandleReachTheController) {
    Sample s{};
    CLayoutsmithView* view = Open([&](CLayoutsmithModel& m) { s = Fill(m); });
    ASSERT_NE(view, nullptr);
    CODController* controller = view->GetCanvas()->GetController();
    frame->SendMessage(WM_COMMAND, ODCmd::EditSelectAll);
    EXPECT_EQ(controller->Selected().size(), 6u);
    // Tab steps through the top level in order, Shift+Tab back.
    frame->SendMessage(WM_COMMAND, ODCmd::TabNext);
    EXPECT_EQ(controller->Selected(), std::vector<CODComponent*>{s.a});
    frame->SendMessage(WM_COMMAND, ODCmd::TabPrevious);
    EXPECT_EQ(controller->Selected(), std::vector<CODComponent*>{s.group});

    // Command states as the toolbars ask for them: the report designer keeps seven kit
    // tools grey; undo is grey with nothing done.
    struct State : CCmdUI {
        int enabled = -1;
        void Enable(BOOL on) override { enabled = on ? 1 : 0; }
        void SetCheck(int) override {}
    };
    auto enabled = [&](UINT id) {
        State ui;
        ui.m_nID = id;
        view->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr);
        return ui.enabled;
    };
    for (uint32_t id : CLayoutsmithController::kDisabledTools)
        EXPECT_EQ(enabled(id), 0) << id;
    EXPECT_EQ(enabled(ODCmd::Rectangle), 1);
    EXPECT_EQ(enabled(ODCmd::EditUndo), 0);
    frame->SendMessage(WM_COMMAND, ODCmd::NudgeDown);
    EXPECT_EQ(enabled(ODCmd::EditUndo), 1);
    EXPECT_EQ(s.group->GetBounds().top, 1210);
    // Keys that reach the view go to the canvas first.
    view->SendMessage(WM_KEYDOWN, VK_UP);
    EXPECT_EQ(s.group->GetBounds().top, 1200);
    view->SendMessage(WM_KEYDOWN, VK_DOWN);
    // Run mode: the canvas edits nothing until design mode is back.
    frame->SendMessage(WM_COMMAND, ODCmd::RunMode);
    frame->SendMessage(WM_COMMAND, ODCmd::TabNext);
    frame->SendMessage(WM_COMMAND, ODCmd::NudgeDown);
    EXPECT_EQ(s.group->GetBounds().top, 1210);
    EXPECT_EQ(enabled(ODCmd::Rectangle), 0);
    EXPECT_EQ(enabled(ODCmd::EditUndo), 0);
    frame->SendMessage(WM_COMMAND, ODCmd::DesignMode);
    EXPECT_EQ(enabled(ODCmd::EditUndo), 1);
}

TEST_F(LayoutsmithViewTest, ThePageAt100PercentAsAPicture) {
    for (const char* measure : {"0", "1"}) {
        SCOPED_TRACE(measure);
        SetMeasure(std::string(measure));
        Sample s{};
        CLayoutsmithView* view = Open([&](CLayoutsmithModel& m) { s = Fill(m); });
        ASSERT_NE(view, nullptr);
        CODViewport* canvas = view->GetCanvas();
        ASSERT_EQ(canvas->GetMagnification(), (CSize{100, 100}));
        const std::string path = dir / (std::string("page-") + measure + ".png");
        ASSERT_TRUE(canvas->RenderToPng(path));
        if (const char* keep = std::getenv("KORVANE_SCREENSHOT_DIR"))
            canvas->RenderToPng(std::string(keep) + "/layoutsmith-page-" + measure + ".png");
        std::string bytes;
        ASSERT_TRUE(platform::fs::ReadFile(path, bytes));
        platform::gdi::CBitmap picture;
        ASSERT_TRUE(picture.LoadImageBytes({bytes.begin(), bytes.end()}));
        auto at = [&](ODPoint p) {
            const CPoint d = canvas->ModelToDevice(p);
            return picture.GetPixel(d.x, d.y);
        };
        // Ink at the rectangles' places, the picture's colour inside the image, the page
        // white between them, grey beyond the page, the rulers' face along the edges.
        EXPECT_EQ(at({400, 400}), RGB(255, 0, 0));
        EXPECT_EQ(at({400, 800}), RGB(0, 0, 255));
        EXPECT_EQ(at({1100, 800}), RGB(0, 160, 0));
        EXPECT_EQ(at({1705, 1305}), RGB(0, 255, 255));
        EXPECT_EQ(at({1920, 2720}), RGB(255, 255, 255));
        EXPECT_EQ(at({2150, 100}), RGB(128, 128, 128));
        EXPECT_EQ(picture.GetPixel(300, 3),
                  platform::gdi::GetSysColor(platform::gdi::COLOR_BTNFACE));
        EXPECT_EQ(picture.GetPixel(3, 300),
                  platform::gdi::GetSysColor(platform::gdi::COLOR_BTNFACE));
        // A grid line every 5 mm: on x = 1950 the page is not white, beside it it is.
        EXPECT_NE(at({1950, 2600}), RGB(255, 255, 255));
        EXPECT_EQ(at({1975, 2625}), RGB(255, 255, 255));
        // The major ruler ticks: one centimetre (100 units) or one inch (254 units) apart.
        const int unit = std::string(measure) == "0" ? 100 : 254;
        const int tick = canvas->ModelToDevice({unit, 0}).x;
        EXPECT_NE(picture.GetPixel(tick, CODViewport::kRulerSize - 6),
                  platform::gdi::GetSysColor(platform::gdi::COLOR_BTNFACE));
        app.m_pMainWnd->DestroyWindow();
        PumpMessages();
        app.m_pMainWnd = nullptr;
    }
}

// The layout window as a person sees it: run on a real X server (xvfb-run) by the
// screenshot test, which keeps the picture in the screenshot folder.
TEST_F(LayoutsmithViewTest, ScreenshotOfTheLayoutWindow) {
    SetMeasure(std::string("0"));
    Sample s{};
    CLayoutsmithView* view = Open([&](CLayoutsmithModel& m) { s = Fill(m); });
    ASSERT_NE(view, nullptr);
    frame->SetWindowText("Report - Layoutsmith");
    frame->MoveWindow(10, 10, 900, 800);
    frame->ShowWindow(SW_SHOW);
    CODViewport* canvas = view->GetCanvas();
    canvas->GetController()->SelectList({s.a, s.text});
    PumpMessages();
    EXPECT_TRUE(canvas->IsWindowVisible());
    EXPECT_TRUE(canvas->IsWindowEnabled());
    CRect viewRect, canvasRect;
    view->GetClientRect(&viewRect);
    canvas->GetClientRect(&canvasRect);
    EXPECT_EQ(canvasRect.Size(), viewRect.Size());
    EXPECT_GT(canvasRect.Width(), 800);
    const std::string path = dir / "layout-window.png";
    ASSERT_TRUE(RenderWindowToPng(frame, path));
    if (const char* keep = std::getenv("KORVANE_SCREENSHOT_DIR"); keep && *keep) {
        platform::fs::CreateDirectories(keep);
        RenderWindowToPng(frame, std::string(keep) + "/layoutsmith-window.png");
    }
    std::string bytes;
    ASSERT_TRUE(platform::fs::ReadFile(path, bytes));
    platform::gdi::CBitmap picture;
    ASSERT_TRUE(picture.LoadImageBytes({bytes.begin(), bytes.end()}));
    CPoint inside = canvas->ModelToDevice({400, 400});
    canvas->ClientToScreen(&inside);
    CRect frameRect;
    frame->GetWindowRect(&frameRect);
    EXPECT_EQ(picture.GetPixel(inside.x - frameRect.left, inside.y - frameRect.top),
              RGB(255, 0, 0));
}

TEST_F(LayoutsmithViewTest, TheLayoutFileCarriesTheCanvasGrid) {
    Sample s{};
    CLayoutsmithView* view = Open([&](CLayoutsmithModel& m) { s = Fill(m); });
    ASSERT_NE(view, nullptr);
    const ODGridSpacing grid{2.0f, ODUnit::Centimetres, 3.0f, ODUnit::Millimetres};
    view->GetCanvas()->SetGridSpacing(grid);
    const std::string path = dir / "grid.layout";
    ASSERT_TRUE(view->GetDocument()->DoSave(path.c_str()));
    std::string bytes;
    ASSERT_TRUE(platform::fs::ReadFile(path, bytes));
    // The file is the model's layout with this grid block at its end.
    const std::vector<uint8_t> expected = LayoutBytes(view->GetDocument()->GetModel(), grid);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), expected);

    // Opened under another name (the open document would only be shown again).
    const std::string copy = dir / "copy.layout";
    ASSERT_TRUE(platform::fs::WriteFile(copy, bytes));
    view->GetCanvas()->SetGridSpacing({});
    auto* doc = dynamic_cast<CLayoutsmithDoc*>(app.OpenDocumentFile(copy.c_str()));
    ASSERT_NE(doc, nullptr);
    CODViewport* canvas = doc->GetFirstViewport();
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->GetGridSpacing(), grid);
    EXPECT_EQ(doc->GetModel().GetChildCount(), 6u);
    EXPECT_EQ(canvas->GetGridStep(), (CSize{30, 200})); // horizontal 3 mm, vertical 2 cm
}
