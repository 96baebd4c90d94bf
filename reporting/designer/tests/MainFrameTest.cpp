// The designer's main frame: its fixed bars, each under an id of its own, and one bar per
// component server whose buttons run on from 2000 and whose prompts and tooltips name the
// server and the component.
#include "reporting/designer/MainFrm.h"

#include "reporting/ReportSupport/LayoutComponents.h"
#include "reporting/designer/LayoutsmithView.h"

#include "platform/diagram/canvas/ODController.h"

#include "reporting/ReportSupport/ComponentManager.h"
#include "reporting/ReportSupport/tests/ReportTestSupport.h"
#include "reporting/designer/LayoutsmithViewport.h"

#include "foundation/KivWinGeneric/Registry.h"
#include "platform/fs/FileSystem.h"
#include "platform/ui/Application.h"
#include "platform/ui/PaintDC.h"
#include "platform/ui/Resource.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace platform::ui;
using namespace VEXA::REPORT;

namespace {

// Menu 128 is the one Create loads the main frame with, and its two popups are the count the first
// test expects. Menu 129 and the string of the same number belong to the document template of the
// screenshot test. The string holds seven fields parted by newlines, the first of them empty.
constexpr const char* kScript = R"(
MENU 128
POPUP "&File"
MENUITEM "&New" 57600
END
POPUP "&Help"
MENUITEM "&About Korvane Lumetrix Layoutsmith..." 57664
END
END
MENU 129
POPUP "&File"
MENUITEM "&New" 57600
END
END
STRINGTABLE
129 "\nReport\nReport\nReport Files(*.layout)\n.layout\nVexa.Layoutsmith.Document\nReport Document"
END
)";

// The document template makes its child windows from a RUNTIME_CLASS, so the class needs the
// DYNCREATE pair; without it the template could not create a frame by itself.
class CChildTestFrame : public CMDIChildWnd {
    DECLARE_DYNCREATE(CChildTestFrame)
};
IMPLEMENT_DYNCREATE(CChildTestFrame, CMDIChildWnd)

class CFrameTestApp : public CWinApp {
public:
    CFrameTestApp() : CWinApp("Layoutsmith") { SetRegistryKey("Korvane Lumetrik"); }
};

// Holds the application, one component manager and the frame under test. A test that wants server
// bars calls Servers before Create, because Create hands the manager to the designer and then
// loads the frame.
class MainFrameTest : public ReportTestRegistry {
protected:
    // The script has to be loaded before a test calls Create, since LoadFrame(128) looks for its
    // menu there.
    void SetUp() override {
        ReportTestRegistry::SetUp();
        LoadResourceScript(kScript);
        Headless::Enable();
    }
    // The frame goes first, while the manager it was created with is still set, and the messages
    // left over from its end are pumped before the manager is withdrawn. A null frame_, after a
    // failed or missing Create, is skipped.
    void TearDown() override {
        if (frame_ && IsWindow(frame_->m_hWnd))
            frame_->DestroyWindow();
        PumpMessages();
        // The designer was given the address of a fixture member, which dies with the fixture, so
        // the pointer is taken back here.
        SetDesignerComponentManager(nullptr);
        ReportTestRegistry::TearDown();
    }
    // Registers component servers as the designer would find them on a machine: one registry value
    // each, with the server's id as the value's name and the shown name as its data. A failing
    // ASSERT leaves only this helper and not the calling test, which then runs on with the failure
    // recorded.
    void Servers(const std::vector<std::pair<std::string, std::string>>& entries) {
        VEXA::KIV::WINGENERIC::CRegistry key;
        ASSERT_TRUE(key.Connect(platform::registry::HKEY_LOCAL_MACHINE));
        ASSERT_TRUE(key.Create(kComponentDLLsKey));
        for (const auto& [id, name] : entries)
            ASSERT_TRUE(key.SetStringValue(id.c_str(), name.c_str()));
        manager_.LoadComponentDLLs();
        // Every entry must have loaded; otherwise the bar indexes and command numbers in the tests
        // would be shifted.
        ASSERT_EQ(manager_.GetComponentDLLs().size(), entries.size());
    }
    // Returns null when the frame cannot be loaded, so each caller asserts on the result before
    // using it.
    CMainFrame* Create() {
        SetDesignerComponentManager(&manager_);
        frame_ = new CMainFrame;
        if (!frame_->LoadFrame(128)) {
            // As in MFC, a frame whose creation fails may already have deleted itself, so the
            // pointer is dropped rather than deleted, and TearDown leaves it alone.
            frame_ = nullptr;
            return nullptr;
        }
        app.m_pMainWnd = frame_;
        // A fixed place and size make the measured bar positions repeatable; the test of the three
        // rows counts on this width.
        frame_->MoveWindow(0, 0, 1200, 900);
        frame_->ShowWindow(SW_SHOW);
        PumpMessages();
        return frame_;
    }

    CFrameTestApp app;
    CComponentManager manager_;
    CMainFrame* frame_ = nullptr;
};

// Both ends are included: Range(2000, 2008) gives nine ids. A first above last gives an empty
// list.
std::vector<UINT> Range(UINT first, UINT last) {
    std::vector<UINT> ids;
    for (UINT id = first; id <= last; ++id)
        ids.push_back(id);
    return ids;
}

} // namespace

// No Servers call comes first, so the manager has no servers to offer and only the frame's own
// bars and the two popups of menu 128 may appear.
TEST_F(MainFrameTest, WithoutServersTheNineFixedBarsEachKeepTheirOwnState) {
    CMainFrame* frame = Create();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->GetServerBars().empty());
    ASSERT_NE(frame->GetMenu(), nullptr);
    EXPECT_EQ(frame->GetMenu()->GetMenuItemCount(), 2u) << "no server popups";
    struct Bar {
        UINT id;
        const char* title;
        UINT dock;
    };
    // Eight bars dock at the top and one at the left. The standard bar has an empty title, so a
    // failure for it shows an empty trace.
    for (const Bar& b :
         {Bar{CMainFrame::kStandardBar, "", AFX_IDW_DOCKBAR_TOP},
          Bar{CMainFrame::kZoomBar, "Zoom/Pan", AFX_IDW_DOCKBAR_TOP},
          Bar{CMainFrame::kDrawingBar, "Drawing", AFX_IDW_DOCKBAR_TOP},
          Bar{CMainFrame::kAlignmentBar, "Alignment", AFX_IDW_DOCKBAR_TOP},
          Bar{CMainFrame::kNudgeBar, "Nudge", AFX_IDW_DOCKBAR_TOP},
          Bar{CMainFrame::kStructureBar, "Structure", AFX_IDW_DOCKBAR_TOP},
          Bar{CMainFrame::kLayoutBar, "Layout", AFX_IDW_DOCKBAR_TOP},
          Bar{CMainFrame::kCanvasBar, "Canvas", AFX_IDW_DOCKBAR_TOP},
          Bar{CMainFrame::kComponentsBar, "Common Components", AFX_IDW_DOCKBAR_LEFT}}) {
        SCOPED_TRACE(b.title);
        CControlBar* bar = frame->GetControlBar(b.id);
        ASSERT_NE(bar, nullptr);
        std::string title;
        title = bar->GetWindowText();
        EXPECT_EQ(title, b.title);
        EXPECT_EQ(bar->GetDockSite(), b.dock);
        EXPECT_TRUE(bar->IsWindowVisible());
    }
    auto* components = dynamic_cast<CToolBar*>(frame->GetControlBar(CMainFrame::kComponentsBar));
    ASSERT_NE(components, nullptr);
    // The built-in components have six commands, 32771 to 32776, well apart from the server
    // buttons that start at 2000.
    EXPECT_EQ(components->GetButtons(), Range(32771, 32776));
    // Hiding the built-in components bar leaves the canvas bar alone.
    frame->ShowControlBar(components, FALSE, FALSE);
    PumpMessages();
    EXPECT_FALSE(components->IsWindowVisible());
    EXPECT_TRUE(frame->GetControlBar(CMainFrame::kCanvasBar)->IsWindowVisible());
    EXPECT_EQ(frame->GetStatusBar().GetCount(), 4);
}

// The first server brings nine components and takes 2000 to 2008; the second brings three and goes
// on at 2009, ending at 2011. One server is registered by name and the other by a class id in
// braces.
TEST_F(MainFrameTest, ServerBarsNumberTheirButtonsOnAndNameServerAndComponent) {
    const std::string longName(70, 'L');
    Servers({{"ReportTest.Nine", "Peakora"}, {"{7E57C0DE-0000-4000-8000-000000000011}", longName}});
    CMainFrame* frame = Create();
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->GetServerBars().size(), 2u);
    EXPECT_EQ(frame->GetServerBars()[0]->GetButtons(), Range(2000, 2008));
    EXPECT_EQ(frame->GetServerBars()[1]->GetButtons(), Range(2009, 2011));
    // Here 2001 is the id of the second server's bar, while below it is the second button of the
    // first bar. Bars and commands are looked up separately, so the same number may serve both.
    EXPECT_EQ(frame->GetControlBar(2001), frame->GetServerBars()[1].get());
    std::string title;
    title = frame->GetServerBars()[0]->GetWindowText();
    EXPECT_EQ(title, "Peakora");

    std::string prompt;
    // Command 2001 is one past the first server's start at 2000 and so means its second component.
    // The prompt is the server's name, a colon and a space, then the component's name.
    frame->GetMessageString(2001, prompt);
    EXPECT_EQ(prompt, "Peakora: Peak table");
    EXPECT_EQ(frame->GetServerBars()[0]->GetToolTipText(2001), "Peakora: Peak table");
    // 70 + ": Parameter" is 81 characters: cut to the 79 a tooltip holds.
    const std::string cut = (longName + ": Parameter").substr(0, 79);
    // 2010 less the second server's start of 2009 is 1, its second component. The cut takes the
    // last two of the 81 characters, leaving ": Paramet" after the name, and the prompt is cut
    // just like the tooltip.
    frame->GetMessageString(2010, prompt);
    EXPECT_EQ(prompt, cut);
    EXPECT_EQ(frame->GetServerBars()[1]->GetToolTipText(2010), cut);
    // The insert commands reach the same components.
    EXPECT_EQ(manager_.GetComponentDLLs()[1].m_firstComponentCommand, 2009);
}

// Each button of a server bar shows its picture of the server's strip, in component
// order, and no name beside it: the bar stays one picture button wide.
TEST_F(MainFrameTest, ServerBarButtonsShowTheServersPicturesInComponentOrder) {
    Servers({{"ReportTest.Nine", "Peakora"}, {"{7E57C0DE-0000-4000-8000-000000000011}", "Three"}});
    CMainFrame* frame = Create();
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->GetServerBars().size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
        CToolBar& bar = *frame->GetServerBars()[k];
        SCOPED_TRACE(bar.GetWindowText());
        EXPECT_EQ(bar.GetDockSite(), static_cast<UINT>(AFX_IDW_DOCKBAR_LEFT));
        for (UINT id : bar.GetButtons())
            EXPECT_TRUE(bar.HasButtonImage(id)) << id;
        CRect r;
        bar.GetWindowRect(&r);
        // One button's width plus 8 pixels for the edges is allowed; text beside a picture would
        // go beyond that.
        EXPECT_LE(r.Width(), bar.GetButtonSize().cx + 8)
            << "a name beside a picture widens the bar";

        const std::string path = dir_ / ("bar" + std::to_string(k) + ".png");
        ASSERT_TRUE(RenderWindowToPng(&bar, path));
        std::string bytes;
        // The picture is read back and decoded so that single pixels can be compared. PNG keeps
        // colours exactly, which the test for equality below needs.
        ASSERT_TRUE(platform::fs::ReadFile(path, bytes));
        platform::gdi::CBitmap shot;
        ASSERT_TRUE(shot.LoadImageBytes({bytes.begin(), bytes.end()}));
        const CSize size = shot.GetSize();
        // Where each picture's colour lies on the bar, top to bottom.
        int previous = -1;
        for (int i = 0; i < bar.GetCount(); ++i) {
            // Any pixel of exactly this colour counts as picture i, so the colours of the strip
            // must differ from one another and from the bar's own.
            const uint32_t colour = report_test::ToolbarImageColour(i);
            int first = -1;
            // Both loops stop at the first hit, and rows are searched from the top, so first
            // becomes the topmost row showing the colour; it stays -1 if there is none.
            for (int y = 0; y < size.cy && first < 0; ++y)
                for (int x = 0; x < size.cx && first < 0; ++x)
                    if (shot.GetPixel(x, y) == colour)
                        first = y;
            ASSERT_GE(first, 0) << "picture " << i << " is not shown";
            // Strictly greater, so two pictures that start in the same row fail as well. With
            // previous at -1, the first picture may start at row 0.
            EXPECT_GT(first, previous) << "picture " << i << " out of order";
            previous = first;
        }
    }
}

// Builds a layout of three components by hand, without the insert commands, and renders the whole
// frame. The picture only has to be written; its pixels are not compared.
TEST_F(MainFrameTest, ScreenshotOfTheDesignerWithALayoutOpen) {
    Servers({{"ReportTest.Nine", "Peakora"}});
    CMainFrame* frame = Create();
    ASSERT_NE(frame, nullptr);
    frame->SetWindowText("Korvane Lumetrix Layoutsmith");
    auto* t =
        new CMultiDocTemplate(129, RUNTIME_CLASS(CLayoutsmithDoc), RUNTIME_CLASS(CChildTestFrame),
                              RUNTIME_CLASS(CLayoutsmithView));
    // As in MFC, the application takes over the template and deletes it, so the test does not.
    app.AddDocTemplate(t);
    // A null path opens a new, untitled document together with its child frame and view.
    auto* doc = dynamic_cast<CLayoutsmithDoc*>(t->OpenDocumentFile(nullptr));
    ASSERT_NE(doc, nullptr);
    // The symbol chooses the component class, the ProgID the object it wraps, and bounds where it
    // ends up on the page.
    struct Placed {
        uint32_t symbol;
        const char* progId;
        platform::diagram::ODRect bounds;
    };
    for (const Placed& p : {Placed{kGraphicSymbol, "ReportTest.Graphic", {100, 100, 1000, 700}},
                            Placed{kTableSymbol, "ReportTest.Table", {100, 800, 1900, 1400}},
                            Placed{kSingleSymbol, "ReportTest.Single", {1100, 100, 1900, 250}}}) {
        platform::com::IUnknown* object = nullptr;
        ASSERT_TRUE(manager_.CreateComponentObject(p.progId, object));
        // The three classes are created through their own types and then held through the common
        // base, so that placing and appending are written once.
        platform::diagram::CODRef<CDLLComponent> c;
        if (p.symbol == kGraphicSymbol) {
            auto g = platform::diagram::MakeOD<CGraphicComponent>();
            g->Create(p.symbol, p.progId, object);
            c = g;
        } else if (p.symbol == kTableSymbol) {
            auto g = platform::diagram::MakeOD<CTableComponent>();
            g->Create(p.symbol, p.progId, object);
            c = g;
        } else {
            auto g = platform::diagram::MakeOD<CSingleComponent>();
            g->Create(p.symbol, p.progId, object);
            c = g;
        }
        // By COM custom the reference from CreateComponentObject belongs to the caller. It is
        // given back once the component has been created round the object.
        object->Release();
        // Maps the component from the bounds it was created with to the wanted ones, which both
        // moves and scales it.
        platform::diagram::MapComponent(*c, c->GetBounds(), p.bounds);
        doc->GetModel().AppendChild(c);
    }
    CODViewport* canvas = doc->GetFirstViewport();
    ASSERT_NE(canvas, nullptr);
    auto* child = dynamic_cast<CMDIChildWnd*>(frame->MDIGetActive());
    ASSERT_NE(child, nullptr);
    frame->MDIMaximize(child);
    // The first pump lets the maximised window settle; the canvas is then invalidated, and the
    // second pump draws it at its final size.
    PumpMessages();
    canvas->Invalidate();
    PumpMessages();
    EXPECT_TRUE(canvas->IsWindowVisible());
    for (const auto& bar : frame->GetServerBars())
        EXPECT_TRUE(bar->IsWindowVisible());
    const std::string path = dir_ / "designer.png";
    ASSERT_TRUE(RenderWindowToPng(frame, path));
    // An extra copy is kept only when the variable is set and not empty. Whether that copy
    // succeeds does not affect the test.
    if (const char* keep = std::getenv("KORVANE_SCREENSHOT_DIR"); keep && *keep) {
        platform::fs::CreateDirectories(keep);
        RenderWindowToPng(frame, std::string(keep) + "/layoutsmith-designer.png");
    }
    // The document and its model each carry a modified flag. Both are cleared so that closing does
    // not treat the layout as unsaved work.
    doc->SetModifiedFlag(FALSE);
    doc->GetModel().SetModified(false);
}

TEST_F(MainFrameTest, TheKitBarsLieInThreeRowsAtTheTopWithoutOverlapping) {
    CMainFrame* frame = Create();
    ASSERT_NE(frame, nullptr);
    // Measures afresh on each call, so the same lambda gives the new positions after a bar has
    // been hidden. The bar must exist, as there is no null check.
    auto rect = [&](UINT id) {
        CRect r;
        frame->GetControlBar(id)->GetWindowRect(&r);
        return r;
    };
    const std::vector<std::vector<UINT>> rows{
        {CMainFrame::kStandardBar, CMainFrame::kZoomBar, CMainFrame::kDrawingBar},
        {CMainFrame::kAlignmentBar, CMainFrame::kNudgeBar, CMainFrame::kStructureBar},
        {CMainFrame::kLayoutBar, CMainFrame::kCanvasBar}};
    int rowTop = -1;
    for (const auto& row : rows) {
        const CRect first = rect(row.front());
        EXPECT_GT(first.top, rowTop) << "each row lies below the one before";
        rowTop = first.top;
        // Starts at the second bar, because each is compared with its left neighbour. Touching is
        // allowed: a rectangle's right edge lies just outside it, so left may equal the
        // neighbour's right.
        for (size_t i = 1; i < row.size(); ++i) {
            SCOPED_TRACE(row[i]);
            const CRect left = rect(row[i - 1]), right = rect(row[i]);
            EXPECT_EQ(right.top, left.top) << "the bar shares the row";
            EXPECT_GE(right.left, left.right) << "and lies right of the bar before it";
            EXPECT_GT(right.Width(), 0);
        }
    }
    // Hiding a bar of a row keeps the others in it.
    frame->ShowControlBar(frame->GetControlBar(CMainFrame::kNudgeBar), FALSE, FALSE);
    EXPECT_EQ(rect(CMainFrame::kStructureBar).top, rect(CMainFrame::kAlignmentBar).top);
    EXPECT_GE(rect(CMainFrame::kStructureBar).left, rect(CMainFrame::kAlignmentBar).right);
    EXPECT_LT(rect(CMainFrame::kStructureBar).left, rect(CMainFrame::kAlignmentBar).right + 20);
}
