// The frame layer: documents with their views and templates, the open, modify, save-
// prompt and close sequence, command routing and command states, docked and floating
// bars with their state in the profile, menu help in the status bar, MDI frames with
// their menus, the recent-file list, printing hooks and window placement.
#include "platform/ui/Frame.h"
#include "platform/ui/Application.h"
#include "platform/ui/DocView.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resource.h"

#include "platform/fs/FileSystem.h"
#include "platform/gdi/EnhMetaFile.h"
#include "platform/registry/Registry.h"
#include "tests/support/PendingQuit.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using namespace platform::ui;
using platform::framework::CArchive;

namespace {

// kCmdNobody is mapped by no class below. Routing it has to fail and its toolbar button has to
// stay disabled, so giving it a handler breaks the routing test.
constexpr UINT kDocResource = 500, kMdiResource = 501, kWindowMenuResource = 502, kCmdView = 700,
               kCmdDoc = 701, kCmdFrame = 702, kCmdApp = 703, kCmdNobody = 704, kDialogBar = 0xE805;

// Several tests depend on the shape of these resources. Menu 502 has "&Window" as its second
// pop-up, which WindowList reads as submenu 1, and menu 501 has a single pop-up, which the menu
// switch test counts. String 700 holds a prompt before the line break and a tip after it: the
// status bar is checked against the first, the toolbar button against the second.
constexpr const char* kScript = R"(
MENU 500
POPUP "&File"
MENUITEM "&New" 57600
END
END
MENU 501
POPUP "&File"
MENUITEM "&New" 57600
MENUITEM "Recent File" 57616
END
END
MENU 502
POPUP "&File"
MENUITEM "&New" 57600
END
POPUP "&Window"
MENUITEM "&Cascade" 57650
MENUITEM "&Tile" 57651
MENUITEM "&Arrange Icons" 57649
END
END
STRINGTABLE
502 "\nSheet\nSheet"
500 "Test\nNote\nNote\nNote Files (*.note)\n.note\nTest.Document\nTest Document"
501 "\nSheet\nSheet"
700 "Runs the view's command\nView command"
57600 "Create a new document\nNew"
END
)";

// Handlers and destructors append here. The log lives outside the objects because a deletion can
// only be checked once the document or view itself is gone.
std::vector<std::string> g_log;

class CNoteDoc : public CDocument {
    DECLARE_DYNCREATE(CNoteDoc)
public:
    std::string text;
    int32_t count = 0;
    CNoteDoc() {
        // Both commands end in the same handler, so a "doc" entry in the log after kCmdView would
        // mean that the view had been passed over.
        MapCommand(kCmdDoc, &CNoteDoc::OnDocCommand);
        MapCommand(kCmdView, &CNoteDoc::OnDocCommand); // the view's own handler comes first
    }
    // Text goes first, then the count, and loading reads them in the same order. For "first" and 7
    // the archive holds a length byte 5, the five characters and 7 as four bytes with the low one
    // first, 10 bytes in all.
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            ar << text;
            // The throw comes after the text has gone into the archive and before the count, so
            // the save is interrupted with half of its data written.
            if (failStoring) // a store that fails midway, as a full disk does
                throw new platform::framework::CArchiveException(
                    platform::framework::CArchiveException::genericException);
            ar << count;
        } else {
            ar >> text >> count;
        }
    }
    bool failStoring = false;
    // Resets the same two fields that Serialize stores. A field added there needs its reset here
    // too, or an emptied document would keep the old value.
    void DeleteContents() override {
        text.clear();
        count = 0;
    }
    void OnDocCommand() { g_log.push_back("doc"); }
    ~CNoteDoc() override { g_log.push_back("doc deleted"); }
};
IMPLEMENT_DYNCREATE(CNoteDoc, CDocument)

class CNoteView : public CView {
    DECLARE_DYNCREATE(CNoteView)
public:
    // Plain call counters. Tests that care about one action compare against a known earlier state,
    // since opening a document already causes calls of its own.
    int updates = 0, initial = 0, draws = 0;
    std::vector<std::string> printed;
    CNoteView() {
        MapCommand(kCmdView, &CNoteView::OnViewCommand);
        // The update handler decides whether the command is enabled, and a disabled command is
        // expected not to reach OnViewCommand at all.
        MapUpdateUI(kCmdView, &CNoteView::OnUpdateViewCommand);
    }
    void OnDraw(platform::gdi::CDC*) override { ++draws; }
    void OnInitialUpdate() override {
        ++initial;
        // The base call has to stay: the save test counts two updates after a single
        // UpdateAllViews, so one of them must come from opening the document.
        CView::OnInitialUpdate();
    }
    void OnUpdate(CView* s, LPARAM hint, CObject* h) override {
        ++updates;
        CView::OnUpdate(s, hint, h);
    }
    void OnViewCommand() { g_log.push_back("view"); }
    // The flag is read only when the command's state is asked for. A test that changes
    // enableCommand has to run OnIdle before the toolbar shows the change.
    void OnUpdateViewCommand(CCmdUI* ui) { ui->Enable(enableCommand); }
    bool enableCommand = true;
    BOOL OnPreparePrinting(CPrintInfo* info) override {
        // The page limit set here ends the print run: with 3, OnPrint is expected for pages 1, 2
        // and 3 and then OnEndPrinting.
        info->SetMaxPage(3);
        printed.push_back("prepare");
        return TRUE;
    }
    void OnBeginPrinting(platform::gdi::CDC*, CPrintInfo*) override { printed.push_back("begin"); }
    void OnPrint(platform::gdi::CDC* dc, CPrintInfo* info) override {
        // The page is logged before the base class runs. The base call must stay, because it leads
        // to OnDraw, and the printing test counts one draw for each page.
        printed.push_back("page " + std::to_string(info->m_nCurPage));
        CView::OnPrint(dc, info);
    }
    void OnEndPrinting(platform::gdi::CDC*, CPrintInfo*) override { printed.push_back("end"); }
    ~CNoteView() override { g_log.push_back("view deleted"); }
};
IMPLEMENT_DYNCREATE(CNoteView, CView)

class CNoteFrame : public CFrameWnd {
    DECLARE_DYNCREATE(CNoteFrame)
public:
    // The bars are members, so they live exactly as long as the frame object and nobody deletes
    // them separately.
    CToolBar toolbar;
    CControlBar dialogBar;
    CStatusBar status;
    CNoteFrame() { MapCommand(kCmdFrame, &CNoteFrame::OnFrameCommand); }
    void OnFrameCommand() { g_log.push_back("frame"); }

protected:
    int OnCreate(CREATESTRUCT* cs) override {
        // The base class goes first, and the bars are created only when it succeeds, since they
        // are made as children of this frame. Any -1 from here makes the creation of the frame
        // fail.
        if (CFrameWnd::OnCreate(cs) == -1)
            return -1;
        // The entry 0 stands for no command. The count passed to SetButtons must match this array,
        // and the ids cover three cases: handled by the application, handled by the view, and
        // handled by nobody.
        const UINT buttons[] = {ID_FILE_NEW, 0, kCmdView, kCmdNobody};
        if (!toolbar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_TOP) ||
            !toolbar.SetButtons(buttons, 4))
            return -1;
        // The width of 120 in this rectangle is the left edge that the bar test expects for the
        // view's pane while this bar is docked on the left.
        if (!dialogBar.CreateEx(0, nullptr, "Tools", WS_CHILD | WS_VISIBLE, CRect{0, 0, 120, 300},
                                this, kDialogBar))
            return -1;
        // Pane 0 has no string of its own, while pane 1 takes its text from string 700. The
        // routing test therefore looks at index 1.
        const UINT panes[] = {0, kCmdView};
        if (!status.Create(this) || !status.SetIndicators(panes, 2))
            return -1;
        toolbar.EnableDocking(CBRS_ALIGN_ANY);
        // Only the left and right sides are allowed here. A request to dock this bar at the top is
        // therefore expected to end on the left.
        dialogBar.EnableDocking(CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT);
        EnableDocking(CBRS_ALIGN_ANY);
        // Docking comes after the EnableDocking calls, because those settle which sides the bars
        // and the frame accept.
        DockControlBar(&toolbar, AFX_IDW_DOCKBAR_TOP);
        DockControlBar(&dialogBar, AFX_IDW_DOCKBAR_LEFT);
        return 0;
    }
};
IMPLEMENT_DYNCREATE(CNoteFrame, CFrameWnd)

// A frame whose creation fails after its window was made.
class CRefusingFrame : public CFrameWnd {
    DECLARE_DYNCREATE(CRefusingFrame)
public:
    // Static, because the frame object has already deleted itself when the test reads the counter.
    inline static int made = 0;

protected:
    // Returns -1 without calling the base class, so creation is refused unconditionally. The
    // counter shows that creation really got as far as this point.
    int OnCreate(CREATESTRUCT*) override {
        ++made;
        return -1;
    }
};
IMPLEMENT_DYNCREATE(CRefusingFrame, CFrameWnd)

class CSheetChild : public CMDIChildWnd {
    // Adds no behaviour of its own; the class gives the multi-document template a runtime class
    // from which to create its child frames.
    DECLARE_DYNCREATE(CSheetChild)
};
IMPLEMENT_DYNCREATE(CSheetChild, CMDIChildWnd)

class CTestApp : public CWinApp {
public:
    CTestApp() : CWinApp("Test") {
        // Profile values go to the registry under this key. The fixture redirects the registry to
        // a temporary folder before the application object is constructed.
        SetRegistryKey("FrameTest");
        MapCommand(kCmdApp, &CTestApp::OnAppCommand);
        // With this entry ID_FILE_NEW has a handler at the end of the route, which is why its
        // toolbar button is expected to be enabled.
        MapCommand(ID_FILE_NEW, &CTestApp::OnFileNew);
    }
    void OnAppCommand() { g_log.push_back("app"); }
};

class FrameTest : public ::testing::Test {
protected:
    // Messages and log entries left by an earlier test would spoil the exact counts below, so both
    // are emptied before each test. The resources must be loaded before a test creates its first
    // frame or template.
    void SetUp() override {
        LoadResourceScript(kScript);
        Headless::Clear();
        g_log.clear();
    }
    void TearDown() override {
        // The window may be gone already, as in the test that closes its frame, so both the
        // pointer and the handle are checked first.
        if (app.m_pMainWnd && IsWindow(app.m_pMainWnd->m_hWnd))
            app.m_pMainWnd->DestroyWindow();
        // The order matters: what the destroyed window left in the queue is handled first, then a
        // pending quit is taken out so that it cannot end the message handling of the next test.
        PumpMessages();
        suite::test::DrainPendingQuit();
        Headless::Clear();
    }
    // Returns the view's pane in client coordinates, so it can be compared directly with bar
    // heights and the client rectangle. The frame must have a pane window, as the result of
    // GetDlgItem is used unchecked.
    CRect PaneRect(CFrameWnd* frame) {
        CRect r;
        frame->GetDlgItem(AFX_IDW_PANE_FIRST)->GetWindowRect(&r);
        frame->ScreenToClient(&r);
        return r;
    }
    // The order of these members is a rule. The folder must exist before the variable points to
    // it, and the variable must be set before the application is constructed. Destruction runs the
    // other way round, so the application goes first and the folder last.
    suite::test::TempDir dir;
    suite::test::ScopedEnv registry{"KORVANE_REGISTRY_DIR", dir.path()};
    CTestApp app;
};

CNoteDoc* NewSdiDocument(CWinApp& app) {
    // The template is handed to the application and not deleted here. The helper is meant to be
    // called once per test, because each call registers another template.
    auto* t = new CSingleDocTemplate(kDocResource, RUNTIME_CLASS(CNoteDoc),
                                     RUNTIME_CLASS(CNoteFrame), RUNTIME_CLASS(CNoteView));
    app.AddDocTemplate(t);
    app.OnFileNew();
    // Yields null when no document came into being or when it is of another class, so callers
    // assert on the result before using it.
    return t->GetDocuments().empty() ? nullptr : dynamic_cast<CNoteDoc*>(t->GetDocuments().front());
}

} // namespace

// The frame deletes itself when its window goes; the template must not delete it again
// (the sanitized build turns a second delete into a failure).
TEST_F(FrameTest, AFrameThatRefusesItsCreationIsDeletedOnce) {
    auto* t = new CSingleDocTemplate(kDocResource, RUNTIME_CLASS(CNoteDoc),
                                     RUNTIME_CLASS(CRefusingFrame), RUNTIME_CLASS(CNoteView));
    app.AddDocTemplate(t);
    // The counter is static and would carry over from a repeated run in the same process.
    CRefusingFrame::made = 0;
    EXPECT_EQ(nullptr, t->OpenDocumentFile(nullptr));
    // Exactly one creation shows that the null result comes from the refusal in OnCreate and not
    // from a failure before the window was made. The document made for the frame must be gone as
    // well.
    EXPECT_EQ(1, CRefusingFrame::made);
    EXPECT_TRUE(t->GetDocuments().empty());
}

TEST_F(FrameTest, OpenModifySavePromptAndClose) {
    // The recent-file list has to be set up before the save below, since the later part of the
    // test reopens the file through entry 0 of that list.
    app.LoadStdProfileSettings(10);
    CNoteDoc* doc = NewSdiDocument(app);
    ASSERT_NE(doc, nullptr);
    auto* frame = dynamic_cast<CNoteFrame*>(app.m_pMainWnd);
    ASSERT_NE(frame, nullptr);
    auto* view = dynamic_cast<CNoteView*>(frame->GetActiveView());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetDocument(), doc);
    EXPECT_EQ(view->initial, 1);
    EXPECT_EQ(doc->GetTitle(), "Note");
    EXPECT_EQ(frame->GetWindowText(), "Note - Test");

    // Modify and save: the file holds the archive, the title follows the path.
    doc->text = "first";
    doc->count = 7;
    doc->SetModifiedFlag();
    doc->UpdateAllViews(nullptr, 1);
    // One update came from opening the document, the second from the UpdateAllViews call just
    // above.
    EXPECT_EQ(view->updates, 2);
    const std::string path = dir / "one.note";
    ASSERT_TRUE(doc->DoSave(path.c_str()));
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(frame->GetWindowText(), "one.note - Test");
    std::string bytes;
    ASSERT_TRUE(platform::fs::ReadFile(path, bytes));
    // The length 10 is given because the text contains zero bytes, at which a plain literal would
    // be cut. The literal is split after \x05 because the "f" of "first" is a hexadecimal digit
    // and would otherwise be taken into the escape.
    EXPECT_EQ(bytes, std::string("\x05"
                                 "first\x07\x00\x00\x00",
                                 10));

    // A save that fails midway reports it and keeps the old file whole.
    doc->text = "second, longer";
    // The new text is longer than the saved one and the store breaks off after it, so writing
    // straight into the old file would show up in the byte comparison below.
    doc->failStoring = true;
    Headless::Clear();
    EXPECT_FALSE(doc->OnSaveDocument(path.c_str()));
    EXPECT_EQ(Headless::Shown().size(), 1u);
    ASSERT_TRUE(platform::fs::ReadFile(path, bytes));
    EXPECT_EQ(bytes, std::string("\x05"
                                 "first\x07\x00\x00\x00",
                                 10));
    // The name with ".saving" added is where an unfinished save would leave its data, so a failed
    // save has to remove it again.
    EXPECT_FALSE(platform::fs::Exists(path + ".saving")) << "nothing left beside it";
    doc->failStoring = false;
    Headless::Clear();

    // A modified document asks before it goes: Cancel keeps it, No lets it go unsaved.
    doc->text = "changed";
    doc->SetModifiedFlag();
    // The answer is queued before the message is sent, because SendMessage returns only after the
    // prompt has been answered.
    Headless::PushAnswer(IDCANCEL);
    frame->SendMessage(WM_CLOSE);
    ASSERT_TRUE(IsWindow(frame->m_hWnd));
    ASSERT_EQ(Headless::Shown().size(), 1u);
    EXPECT_EQ(Headless::Shown()[0].text, "Save changes to " + path + "?");
    // The second close starts with the document still modified, since Cancel changed nothing.
    // After this one the frame, view and document are deleted, so their pointers must not be used
    // again below.
    Headless::PushAnswer(IDNO);
    frame->SendMessage(WM_CLOSE);
    PumpMessages();
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    EXPECT_NE(std::find(g_log.begin(), g_log.end(), "doc deleted"), g_log.end());
    EXPECT_NE(std::find(g_log.begin(), g_log.end(), "view deleted"), g_log.end());

    // Reopen from the recent-file list: the saved contents, not the unsaved change.
    ASSERT_NE(app.m_pRecentFileList, nullptr);
    EXPECT_EQ((*app.m_pRecentFileList)[0], path);
    // The first recent-file command stands for entry 0, which was just checked to be the saved
    // path.
    ASSERT_TRUE(app.OnOpenRecentFile(ID_FILE_MRU_FILE1));
    auto* reopened = dynamic_cast<CNoteDoc*>(app.GetDocTemplates().front()->GetDocuments().front());
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->text, "first");
    EXPECT_EQ(reopened->count, 7);
    EXPECT_EQ(reopened->GetPathName(), path);
    // Comparing the pointers shows that the open document was found again and no second one was
    // created for the other spelling.
    EXPECT_EQ(app.OpenDocumentFile((dir / "ONE.note").c_str()), reopened); // already open, any case

    // A damaged file is reported and opens nothing.
    ASSERT_TRUE(platform::fs::WriteFile(dir / "bad.note", "\xFF\xFF"));
    Headless::Clear();
    EXPECT_EQ(app.OpenDocumentFile((dir / "bad.note").c_str()), nullptr);
    ASSERT_EQ(Headless::Shown().size(), 1u);
    EXPECT_NE(Headless::Shown()[0].text.find("bad.note"), std::string::npos);

    // The list survives in the profile.
    app.SaveStdProfileSettings();
    // The first entry is still the good file: the failed attempt to open bad.note must not have
    // entered the list.
    EXPECT_EQ(app.GetProfileString("Recent File List", "File1", ""), path);
}

TEST_F(FrameTest, SavingAnUntitledDocumentAsksForAName) {
    CNoteDoc* doc = NewSdiDocument(app);
    ASSERT_NE(doc, nullptr);
    doc->text = "x";
    doc->SetModifiedFlag();
    const std::string path = dir / "named.note";
    // Two separate queues are filled: the first answer is for the question whether to save, the
    // second is for the file dialog that follows because the document has no path yet.
    Headless::PushAnswer(IDYES);
    Headless::PushDialogAnswer(IDOK, path);
    EXPECT_TRUE(doc->SaveModified());
    EXPECT_TRUE(platform::fs::IsFile(path));
    EXPECT_EQ(doc->GetPathName(), path);
    const auto dialogs = Headless::ShownDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].kind, "save");
    // A save into a folder that cannot take the file fails and keeps the flag.
    doc->SetModifiedFlag();
    Headless::Clear();
    EXPECT_FALSE(doc->DoSave((dir / "missing\\sub\\x.note").c_str()));
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(Headless::Shown().size(), 1u);
}

TEST_F(FrameTest, CommandsRouteViewDocumentFrameApplication) {
    ASSERT_NE(NewSdiDocument(app), nullptr);
    auto* frame = dynamic_cast<CNoteFrame*>(app.m_pMainWnd);
    auto* view = dynamic_cast<CNoteView*>(frame->GetActiveView());
    // The messages go to the frame, and each id is first handled one station further along. The
    // document maps kCmdView too, so the "view" entry also proves that the view is asked before
    // the document.
    for (UINT id : {kCmdView, kCmdDoc, kCmdFrame, kCmdApp})
        frame->SendMessage(WM_COMMAND, id);
    EXPECT_EQ(g_log, (std::vector<std::string>{"view", "doc", "frame", "app"}));
    EXPECT_FALSE(frame->OnCmdMsg(kCmdNobody, CN_COMMAND, nullptr, nullptr));

    // Command states: the toolbar and the status bar follow the routing at idle.
    view->enableCommand = false;
    // Command states are refreshed at idle time, so without this call the toolbar would still show
    // the state from before the flag changed.
    app.OnIdle(0);
    EXPECT_FALSE(frame->toolbar.IsButtonEnabled(kCmdView));
    EXPECT_FALSE(frame->toolbar.IsButtonEnabled(kCmdNobody)); // no handler
    EXPECT_TRUE(frame->toolbar.IsButtonEnabled(ID_FILE_NEW)); // the application's
    g_log.clear();
    frame->SendMessage(WM_COMMAND, kCmdView); // a disabled command does not run
    EXPECT_TRUE(g_log.empty());
    view->enableCommand = true;
    app.OnIdle(0);
    EXPECT_TRUE(frame->toolbar.IsButtonEnabled(kCmdView));
    // A pane shows one text: the prompt of a "prompt\ntip" string.
    EXPECT_EQ(frame->status.GetPaneText(1), "Runs the view's command");
    QLabel* pane = nullptr;
    // The label itself is searched out to check what is really displayed, not only what the bar
    // has stored. A label without the property gives 0 and so cannot be mistaken for pane 1.
    for (QLabel* l : frame->status.GetQWidget()->findChildren<QLabel*>())
        if (l->property("korvane_index").toInt() == 1)
            pane = l;
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->text().toStdString(), "Runs the view's command");

    // Menu help: the item's text up to its line end, "Ready" when the menu closes.
    frame->SendMessage(WM_MENUSELECT, MAKEWPARAM(kCmdView, 0));
    EXPECT_EQ(frame->GetMessageTextShown(), "Runs the view's command");
    // High word 0xFFFF with no menu handle is the way Windows announces that the menu has closed.
    frame->SendMessage(WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF));
    EXPECT_EQ(frame->GetMessageTextShown(), "Ready");
}

TEST_F(FrameTest, BarsDockFloatAndKeepTheirStateInTheProfile) {
    ASSERT_NE(NewSdiDocument(app), nullptr);
    auto* frame = dynamic_cast<CNoteFrame*>(app.m_pMainWnd);
    frame->MoveWindow(0, 0, 640, 480);
    CRect client;
    frame->GetClientRect(&client);
    // Bar heights depend on the font, so they are asked for here and the expected rectangles are
    // computed from them.
    const int tool = frame->toolbar.CalcFixedLayout(TRUE, TRUE).cy;
    const int status = frame->status.CalcFixedLayout(TRUE, TRUE).cy;
    CRect pane = PaneRect(frame);
    // With a client area of 640 by 460, a toolbar 30 high and a status bar 20 high, the pane would
    // be 120, 30, 640, 440: the dialog bar takes the left, the toolbar the top and the status bar
    // the bottom.
    EXPECT_EQ(pane, (CRect{120, tool, client.right, client.bottom - status}));

    // The toolbar may not go where the dialog bar goes, and the dialog bar not to the top.
    frame->DockControlBar(&frame->dialogBar, AFX_IDW_DOCKBAR_RIGHT);
    EXPECT_EQ(frame->dialogBar.GetDockSite(), AFX_IDW_DOCKBAR_RIGHT);
    frame->DockControlBar(&frame->dialogBar, AFX_IDW_DOCKBAR_TOP);
    EXPECT_EQ(frame->dialogBar.GetDockSite(), AFX_IDW_DOCKBAR_LEFT); // first side it allows
    // With the toolbar at the bottom the pane starts at 0, and its lower edge gives up the
    // toolbar's height in addition to that of the status bar.
    frame->DockControlBar(&frame->toolbar, AFX_IDW_DOCKBAR_BOTTOM);
    pane = PaneRect(frame);
    EXPECT_EQ(pane, (CRect{120, 0, client.right, client.bottom - status - tool}));

    // Hidden and floating bars leave the pane their room; the bar command toggles.
    frame->SendMessage(WM_COMMAND, AFX_IDW_TOOLBAR);
    EXPECT_FALSE(frame->toolbar.GetStyle() & WS_VISIBLE);
    frame->FloatControlBar(&frame->dialogBar, CPoint{300, 200});
    ASSERT_TRUE(frame->dialogBar.IsFloating());
    EXPECT_EQ(frame->dialogBar.GetParent(), frame->dialogBar.GetFloatingFrame());
    pane = PaneRect(frame);
    EXPECT_EQ(pane, (CRect{0, 0, client.right, client.bottom - status}));

    frame->SaveBarState("Bars");
    // The three bars are the toolbar, the dialog bar and the status bar; hidden and floating ones
    // are counted as well.
    EXPECT_EQ(app.GetProfileInt("Bars-Summary", "Bars", 0), 3u);

    // Put everything back, then restore the saved state.
    frame->ShowControlBar(&frame->toolbar, TRUE, FALSE);
    frame->DockControlBar(&frame->dialogBar, AFX_IDW_DOCKBAR_LEFT);
    EXPECT_FALSE(frame->dialogBar.IsFloating());
    frame->LoadBarState("Bars");
    EXPECT_FALSE(frame->toolbar.GetStyle() & WS_VISIBLE);
    EXPECT_EQ(frame->toolbar.GetDockSite(), AFX_IDW_DOCKBAR_BOTTOM);
    ASSERT_TRUE(frame->dialogBar.IsFloating());
    CRect floating;
    frame->dialogBar.GetFloatingFrame()->GetWindowRect(&floating);
    EXPECT_EQ(floating.TopLeft(), (CPoint{300, 200}));

    // Window placement in the profile.
    frame->MoveWindow(40, 30, 500, 400);
    ASSERT_TRUE(frame->SaveWindowPlacement("Settings", "Placement"));
    // Another size is set in between, so the 500 by 400 checked below must come from the profile.
    frame->MoveWindow(0, 0, 300, 200);
    ASSERT_TRUE(frame->LoadWindowPlacement("Settings", "Placement"));
    CRect placed;
    frame->GetWindowRect(&placed);
    EXPECT_EQ(placed.Width(), 500);
    EXPECT_EQ(placed.Height(), 400);
    // Three numbers are too few for a placement, so loading must report failure.
    app.WriteProfileString("Settings", "Broken", "1,2,3");
    EXPECT_FALSE(frame->LoadWindowPlacement("Settings", "Broken"));
}

TEST_F(FrameTest, MdiChildrenActivateRouteAndSwitchMenus) {
    // The frame is allocated with new and deletes itself when its window goes, which TearDown
    // brings about through m_pMainWnd.
    auto* main = new CMDIFrameWnd;
    ASSERT_TRUE(main->LoadFrame(kDocResource));
    app.m_pMainWnd = main;
    auto* t = new CMultiDocTemplate(kMdiResource, RUNTIME_CLASS(CNoteDoc),
                                    RUNTIME_CLASS(CSheetChild), RUNTIME_CLASS(CNoteView));
    app.AddDocTemplate(t);
    ASSERT_NE(t->GetSharedMenu(), nullptr);
    // Kept so that the pointer can be compared once the last child has closed and this menu must
    // be back.
    CMenu* defaultMenu = main->GetMenu();
    ASSERT_NE(defaultMenu, nullptr);

    app.OnFileNew();
    app.OnFileNew();
    ASSERT_EQ(t->GetDocuments().size(), 2u);
    EXPECT_EQ(t->GetDocuments()[0]->GetTitle(), "Sheet1");
    EXPECT_EQ(t->GetDocuments()[1]->GetTitle(), "Sheet2");
    CMDIChildWnd* second = main->MDIGetActive();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetActiveDocument(), t->GetDocuments()[1]);
    EXPECT_EQ(main->GetWindowText(), "Test - Sheet2");
    // The pointers are compared, so the frame has to use the template's shared menu itself and not
    // a copy.
    EXPECT_EQ(main->GetMenu(), t->GetSharedMenu());

    // Commands go to the active child's view and document.
    main->SendMessage(WM_COMMAND, kCmdView);
    EXPECT_EQ(g_log.back(), "view");
    // With two children, one step to the next reaches the other one, here the child of the first
    // document.
    main->MDINext();
    CMDIChildWnd* first = main->MDIGetActive();
    EXPECT_NE(first, second);
    EXPECT_EQ(main->GetActiveDocument(), t->GetDocuments()[0]);
    EXPECT_EQ(main->GetWindowText(), "Test - Sheet1");

    // Closing a child activates the one before; closing the last brings the default menu.
    first->SendMessage(WM_CLOSE);
    // The queue is emptied before the checks so that the closing is complete. From here on the
    // pointer to the closed child must not be used.
    PumpMessages();
    EXPECT_EQ(main->MDIGetActive(), second);
    ASSERT_EQ(t->GetDocuments().size(), 1u);
    second->SendMessage(WM_CLOSE);
    PumpMessages();
    EXPECT_EQ(main->MDIGetActive(), nullptr);
    EXPECT_TRUE(t->GetDocuments().empty());
    EXPECT_EQ(main->GetMenu(), defaultMenu);
    EXPECT_EQ(main->GetWindowText(), "Test");
}

TEST_F(FrameTest, RecentFileListOrderDisplayNamesAndMenu) {
    // Room for three entries, with shown names of at most 24 characters.
    CRecentFileList list(0, "Recent File List", "File%d", 3, 24);
    list.Add("C:\\data\\a.note");
    list.Add("C:\\data\\b.note");
    list.Add("C:\\DATA\\A.NOTE"); // the same file: moves to the front
    EXPECT_EQ(list[0], "C:\\DATA\\A.NOTE");
    EXPECT_EQ(list[1], "C:\\data\\b.note");
    EXPECT_TRUE(list[2].empty());
    list.Add("C:\\c.note");
    list.Add("C:\\d.note"); // the oldest falls off
    // Traced through: after c the list is c, A, b; adding d gives d, c, A and pushes out b. A
    // survives because adding it again had moved it to the front.
    EXPECT_EQ(list[2], "C:\\DATA\\A.NOTE");

    std::string name;
    // The entry lies in the given folder, although that is written in another case, so the file
    // name alone is shown.
    EXPECT_TRUE(list.GetDisplayName(name, 2, "C:\\data"));
    EXPECT_EQ(name, "A.NOTE");
    CRecentFileList deep(0, "Recent", "File%d", 1, 24);
    // The full path has 34 characters, over the limit of 24. Replacing the first two folders by
    // "..." gives exactly 24, so "december" can stay.
    deep.Add("C:\\analyses\\2026\\december\\run.note");
    EXPECT_TRUE(deep.GetDisplayName(name, 0, ""));
    EXPECT_EQ(name, "C:\\...\\december\\run.note");
    // This list holds one entry, so index 1 has no name to give and the call reports that.
    EXPECT_FALSE(deep.GetDisplayName(name, 1, ""));

    // The menu: the list's items replace the placeholder, "&" doubled in names.
    CRecentFileList named(0, "Recent", "File%d", 4, 40);
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    menu.AppendMenu(MF_STRING, ID_FILE_NEW, "&New");
    menu.AppendMenu(MF_STRING, ID_FILE_MRU_FILE1, "Recent File");
    CCmdUI ui;
    ui.m_pMenu = &menu;
    ui.m_nID = ID_FILE_MRU_FILE1;
    // With an empty list the placeholder stays in the menu and is greyed, which keeps the count at
    // 2.
    named.UpdateMenu(&ui);
    EXPECT_EQ(menu.GetMenuItemCount(), 2u);
    EXPECT_TRUE(menu.GetMenuState(ID_FILE_MRU_FILE1, MF_BYCOMMAND) & MF_GRAYED);
    named.Add("/tmp/x&y.note");
    named.Add("/tmp/z.note");
    // The same menu is updated a second time: the two names take the place of the one placeholder,
    // so with "&New" there are three items. The file added last is number 1.
    named.UpdateMenu(&ui);
    ASSERT_EQ(menu.GetMenuItemCount(), 3u);
    EXPECT_EQ(menu.GetMenuString(ID_FILE_MRU_FILE1, MF_BYCOMMAND), "&1 /tmp/z.note");
    EXPECT_EQ(menu.GetMenuString(ID_FILE_MRU_FILE1 + 1, MF_BYCOMMAND), "&2 /tmp/x&&y.note");
}

TEST_F(FrameTest, PrintingRunsTheHooksPageByPage) {
    ASSERT_NE(NewSdiDocument(app), nullptr);
    auto* view =
        dynamic_cast<CNoteView*>(dynamic_cast<CFrameWnd*>(app.m_pMainWnd)->GetActiveView());
    // Recording into a metafile lets the print sequence run without a printer.
    platform::gdi::CMetaFileDC dc;
    const CRect frameRect{0, 0, 1000, 1000};
    ASSERT_TRUE(dc.CreateEnhanced(nullptr, "", &frameRect, ""));
    CPrintInfo info;
    // Painting on the screen may already have drawn the view, so only the difference counts.
    const int drawsBefore = view->draws;
    ASSERT_TRUE(view->PrintTo(&dc, &info));
    EXPECT_EQ(view->printed,
              (std::vector<std::string>{"prepare", "begin", "page 1", "page 2", "page 3", "end"}));
    EXPECT_EQ(view->draws - drawsBefore, 3);
    // Closing the recording hands over the metafile's handle, which the caller has to delete.
    platform::gdi::DeleteEnhMetaFile(dc.CloseEnhanced());
}

namespace {

QRect ScreenRect(const CWnd* w) {
    CRect r;
    w->GetWindowRect(&r);
    // Built from width and height because the two types count differently: CRect's right edge lies
    // one past the last pixel, QRect's is the last pixel. From 10 to 20 the width is 10 and
    // QRect::right() gives 19.
    return QRect(r.left, r.top, r.Width(), r.Height());
}

QMenuBar* MenuBarOf(CWnd* frame) {
    // Only direct children are searched, so a menu bar deeper inside the frame is not picked up.
    // The result is null when the frame has no menu bar.
    return frame->GetQWidget()->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly);
}

// The menu bar lies across the top of the frame, above every docked bar and outside the
// client rectangle.
void ExpectMenuBarOnTop(CFrameWnd* frame, const char* when) {
    QMenuBar* bar = MenuBarOf(frame);
    ASSERT_NE(bar, nullptr) << when;
    EXPECT_TRUE(bar->isVisible()) << when;
    EXPECT_EQ(bar->y(), 0) << when;
    EXPECT_EQ(bar->width(), frame->GetQWidget()->width()) << when;
    EXPECT_GT(bar->height(), 0) << when;
    CRect client;
    frame->GetClientRect(&client);
    EXPECT_EQ(client.Height(), frame->GetQWidget()->height() - bar->height()) << when;
    const QRect barOnScreen(bar->mapToGlobal(QPoint(0, 0)), bar->size());
    for (CControlBar* b : frame->GetControlBars()) {
        // Hidden bars take no room in the layout, so where their rectangle lies says nothing.
        if (!b->IsWindowVisible())
            continue;
        EXPECT_FALSE(ScreenRect(b).intersects(barOnScreen))
            << when << ": bar " << b->GetDlgCtrlID();
        EXPECT_GE(ScreenRect(b).top(), barOnScreen.bottom()) << when;
    }
    CPoint origin{0, 0};
    frame->ClientToScreen(&origin);
    // QRect::bottom() is the last row of the bar: for a bar 20 high starting at row 0 it is 19,
    // and the client area must begin at row 20.
    EXPECT_EQ(origin.y, barOnScreen.bottom() + 1)
        << when << ": the client area starts below the menu bar";
}

} // namespace

TEST_F(FrameTest, TheMenuBarLiesAboveTheDockedBarsBeforeAndAfterAMenuSwitch) {
    ASSERT_NE(NewSdiDocument(app), nullptr);
    auto* frame = dynamic_cast<CNoteFrame*>(app.m_pMainWnd);
    ASSERT_NE(frame->GetMenu(), nullptr);
    ExpectMenuBarOnTop(frame, "at start");
    // Held in client coordinates, so the same top edge is expected later even when the menu bar is
    // taken away and the client area itself moves up.
    const CRect pane = PaneRect(frame);
    EXPECT_GE(pane.top, 0);
    EXPECT_EQ(pane.top, frame->toolbar.CalcFixedLayout(TRUE, TRUE).cy)
        << "the view right under the top bar";

    // This menu lives on the stack, so the frame must be switched to another one before the test
    // ends, as happens below.
    CMenu other;
    ASSERT_TRUE(other.LoadMenu(kMdiResource));
    frame->SetMenu(&other);
    ExpectMenuBarOnTop(frame, "after a menu switch");
    // Menu 501 has one pop-up, so a higher count would mean that entries of the former menu were
    // left in the bar.
    EXPECT_EQ(MenuBarOf(frame)->actions().size(), 1);
    frame->SetMenu(frame->m_hMenuDefault);
    ExpectMenuBarOnTop(frame, "after switching back");

    // Without a menu the client area is the whole window again.
    frame->SetMenu(nullptr);
    CRect client;
    frame->GetClientRect(&client);
    EXPECT_EQ(client.Height(), frame->GetQWidget()->height());
    EXPECT_EQ(PaneRect(frame).top, pane.top);
    frame->SetMenu(frame->m_hMenuDefault);
}

TEST_F(FrameTest, ToolbarButtonsWithoutImagesShowTheirWholeText) {
    ASSERT_NE(NewSdiDocument(app), nullptr);
    auto* frame = dynamic_cast<CNoteFrame*>(app.m_pMainWnd);
    CToolBar& bar = frame->toolbar;
    ASSERT_FALSE(bar.HasButtonImage(kCmdView));
    bar.SetButtonText(bar.CommandToIndex(ID_FILE_NEW), "New analysis");
    QWidget* barWidget = bar.GetQWidget();
    // Starts at -1 so that a first button at x = 0 still counts as lying to the right of the
    // previous one.
    int right = -1;
    QList<QToolButton*> buttons =
        barWidget->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly);
    // Qt does not return the children from left to right, so they are sorted by their index; the
    // overlap check compares each button with the one before it.
    std::sort(buttons.begin(), buttons.end(), [](QToolButton* a, QToolButton* b) {
        return a->property("korvane_index").toInt() < b->property("korvane_index").toInt();
    });
    for (QToolButton* b : buttons) {
        if (b->text().isEmpty())
            continue;
        EXPECT_TRUE(b->isVisible());
        EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text()) + 6)
            << b->text().toStdString();
        EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
        EXPECT_LE(b->geometry().right(), barWidget->width()) << "inside the bar";
        EXPECT_GT(b->x(), right) << "buttons do not overlap";
        right = b->geometry().right();
    }
    // Had every button been skipped, the value would still be -1 and the loop would have checked
    // nothing.
    EXPECT_GE(right, 0) << "the text buttons were found";
    const std::vector<std::string> texts = [&] {
        std::vector<std::string> t;
        for (QToolButton* b :
             barWidget->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly))
            t.push_back(b->text().toStdString());
        return t;
    }();
    // The tip of "Runs the view's command\nView command" names the button.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "View command"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "New analysis"), texts.end());
}

namespace {

// The caption strip of an MDI child and its title.
QWidget* CaptionOf(CWnd* child) {
    // The caption is recognised by a property set on the widget. The list of children also holds
    // objects that are not widgets, which the cast filters out.
    for (QObject* o : child->GetQWidget()->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && w->property("korvane_caption").toBool())
            return w;
    return nullptr;
}

std::string CaptionText(CWnd* child) {
    QWidget* caption = CaptionOf(child);
    QLabel* label = caption ? caption->findChild<QLabel*>() : nullptr;
    // A missing caption or label gives an empty text, so a comparison with a title fails cleanly
    // instead of following a null pointer.
    return label ? label->text().toStdString() : std::string();
}

// The rectangle is given relative to the MDI client area, so it can be compared with an area that
// starts at 0, 0.
QRect ChildRect(CMDIFrameWnd* main, CWnd* child) {
    CRect r;
    child->GetWindowRect(&r);
    main->GetMDIClient()->ScreenToClient(&r);
    return QRect(r.left, r.top, r.Width(), r.Height());
}

// The list at the end of the "Window" pop-up: texts, and which one is checked.
std::vector<std::pair<std::string, bool>> WindowList(CMDIFrameWnd* main) {
    std::vector<std::pair<std::string, bool>> out;
    CMenu* popup = main->GetMenu()->GetSubMenu(1);
    for (UINT i = 0; popup && i < popup->GetMenuItemCount(); ++i) {
        const UINT id = popup->GetMenuItemID(static_cast<int>(i));
        // Keeps the nine ids reserved for child windows and skips commands such as Cascade and
        // Tile in the same pop-up.
        if (id < AFX_IDM_FIRST_MDICHILD || id > AFX_IDM_FIRST_MDICHILD + 8)
            continue;
        out.emplace_back(popup->GetMenuString(i, MF_BYPOSITION),
                         (popup->GetMenuState(id, MF_BYCOMMAND) & MF_CHECKED) != 0);
    }
    return out;
}

} // namespace

TEST_F(FrameTest, MdiChildrenHaveCaptionsStatesArrangementsAndTheWindowList) {
    auto* main = new CMDIFrameWnd;
    ASSERT_TRUE(main->LoadFrame(kDocResource));
    app.m_pMainWnd = main;
    main->MoveWindow(0, 0, 800, 600);
    // The main frame must be shown, because Qt reports a child widget as visible only when all its
    // parents are.
    main->ShowWindow(SW_SHOW);
    auto* t = new CMultiDocTemplate(kWindowMenuResource, RUNTIME_CLASS(CNoteDoc),
                                    RUNTIME_CLASS(CSheetChild), RUNTIME_CLASS(CNoteView));
    app.AddDocTemplate(t);
    app.OnFileNew();
    CMDIChildWnd* first = main->MDIGetActive();
    app.OnFileNew();
    CMDIChildWnd* second = main->MDIGetActive();
    ASSERT_TRUE(first && second && first != second);
    CRect clientArea;
    main->GetMDIClient()->GetClientRect(&clientArea);
    const QRect area(0, 0, clientArea.Width(), clientArea.Height());

    // Both children show, each with its caption, neither filling the client area.
    for (CMDIChildWnd* c : {first, second}) {
        EXPECT_TRUE(c->IsWindowVisible());
        ASSERT_NE(CaptionOf(c), nullptr);
        EXPECT_TRUE(CaptionOf(c)->isVisible());
        EXPECT_NE(ChildRect(main, c), area);
        EXPECT_TRUE(area.contains(ChildRect(main, c)));
    }
    EXPECT_EQ(CaptionText(first), "Sheet1");
    EXPECT_EQ(CaptionText(second), "Sheet2");
    EXPECT_EQ(WindowList(main), (std::vector<std::pair<std::string, bool>>{{"&1 Sheet1", false},
                                                                           {"&2 Sheet2", true}}));

    // Tile: one above the other, each as wide as the client area, the active one on top.
    main->SendMessage(WM_COMMAND, ID_WINDOW_TILE_HORZ);
    const QRect top = ChildRect(main, second), bottom = ChildRect(main, first);
    EXPECT_EQ(top.width(), area.width());
    EXPECT_EQ(bottom.width(), area.width());
    EXPECT_EQ(top.top(), 0);
    // In an area 500 high the upper child would cover rows 0 to 249 and the lower one 250 to 499,
    // so they touch without sharing a row.
    EXPECT_EQ(bottom.top(), top.bottom() + 1);
    EXPECT_EQ(bottom.bottom(), area.bottom());
    EXPECT_FALSE(top.intersects(bottom));

    // Cascade: each one caption lower and to the right, the active one in front.
    main->SendMessage(WM_COMMAND, ID_WINDOW_CASCADE);
    // Both rectangles are kept, since the restore checks further down expect the children to
    // return to exactly these places.
    const QRect back = ChildRect(main, first), front = ChildRect(main, second);
    EXPECT_GT(front.left(), back.left());
    EXPECT_GT(front.top(), back.top());
    EXPECT_GE(front.top() - back.top(), CaptionOf(first)->height())
        << "the caption behind stays visible";
    EXPECT_EQ(second->GetQWidget()->parentWidget()->childAt(front.center() + QPoint(0, 0)) !=
                  nullptr,
              true);

    // Maximise: the child fills the client area without caption; the frame's caption
    // names program and document; the child's buttons sit in the menu bar.
    second->ShowWindow(SW_SHOWMAXIMIZED);
    BOOL maximized = FALSE;
    EXPECT_EQ(main->MDIGetActive(&maximized), second);
    EXPECT_TRUE(maximized);
    EXPECT_TRUE(second->IsZoomed());
    EXPECT_EQ(ChildRect(main, second), area);
    EXPECT_FALSE(CaptionOf(second)->isVisible());
    EXPECT_EQ(main->GetWindowText(), "Test - Sheet2");
    ASSERT_NE(MenuBarOf(main)->cornerWidget(Qt::TopRightCorner), nullptr);
    EXPECT_TRUE(MenuBarOf(main)->cornerWidget(Qt::TopRightCorner)->isVisible());
    // Choosing the other child in the Window menu maximises it in its place.
    main->SendMessage(WM_COMMAND, AFX_IDM_FIRST_MDICHILD);
    EXPECT_EQ(main->MDIGetActive(&maximized), first);
    EXPECT_TRUE(maximized);
    EXPECT_FALSE(second->IsZoomed());
    EXPECT_EQ(main->GetWindowText(), "Test - Sheet1");
    EXPECT_EQ(WindowList(main), (std::vector<std::pair<std::string, bool>>{{"&1 Sheet1", true},
                                                                           {"&2 Sheet2", false}}));

    // Restore brings caption and rectangle back.
    first->ShowWindow(SW_RESTORE);
    EXPECT_FALSE(first->IsZoomed());
    EXPECT_TRUE(CaptionOf(first)->isVisible());
    // This child was maximised by being chosen in the menu, and it must still remember its place
    // from the cascade.
    EXPECT_EQ(ChildRect(main, first), back);
    EXPECT_EQ(MenuBarOf(main)->cornerWidget(Qt::TopRightCorner), nullptr);

    // Minimise: a caption-wide strip at the bottom; Arrange Icons keeps it there.
    second->ShowWindow(SW_MINIMIZE);
    EXPECT_TRUE(second->IsIconic());
    main->SendMessage(WM_COMMAND, ID_WINDOW_ARRANGE);
    const QRect icon = ChildRect(main, second);
    EXPECT_EQ(icon.left(), 0);
    EXPECT_EQ(icon.bottom(), area.bottom());
    // Allows the caption's height plus 8 pixels for the border around it.
    EXPECT_LE(icon.height(), CaptionOf(second)->height() + 8);
    EXPECT_TRUE(CaptionOf(second)->isVisible());
    second->ShowWindow(SW_RESTORE);
    EXPECT_FALSE(second->IsIconic());
    EXPECT_EQ(ChildRect(main, second), front);

    // A click on a caption activates its child.
    QWidget* caption = CaptionOf(second);
    QTest::mouseClick(caption, Qt::LeftButton, {}, QPoint(10, caption->height() / 2));
    EXPECT_EQ(main->MDIGetActive(), second);
}

// New top-level frames of the suite: the first centred on the work area, the next ones one
// caption height further down and right while the program that placed the last one runs,
// from the corner again where the cascade would leave the screen; after the placing
// program has ended, centred again. Each one wholly on the screen.
TEST(FramePlacement, FramesCascadeWhileTheirProgramRunsAndStayOnTheScreen) {
    suite::test::TempDir dir;
    // These tests do not use the fixture, so they redirect the registry themselves; a place
    // remembered by another test or program would otherwise shift the first frame.
    suite::test::ScopedEnv registry{"KORVANE_REGISTRY_DIR", dir.path()};
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const auto onScreen = [&](const CRect& r) {
        // The 1 is added because QRect's right and bottom are the last pixels inside, while
        // CRect's lie one past them. On a screen 1920 wide right() is 1919, and a frame may end at
        // 1920.
        return r.left >= area.left() && r.top >= area.top() && r.right <= area.right() + 1 &&
               r.bottom <= area.bottom() + 1;
    };
    const CSize size{300, 200};
    // Asking for a place also records it, so each call moves the cascade on. The order and number
    // of these calls are part of the test.
    const CRect first = FirstFramePlacement(size);
    EXPECT_NEAR(first.CenterPoint().x, area.center().x(), 2);
    EXPECT_EQ(first.Width(), 300);
    EXPECT_EQ(first.Height(), 200);

    const CRect second = FirstFramePlacement(size);
    // The step is measured and not fixed, since it follows from the caption height. The same
    // distance must appear downwards.
    const int step = second.left - first.left;
    EXPECT_GT(step, 0);
    EXPECT_EQ(second.top - first.top, step);
    EXPECT_EQ(second.Size(), first.Size());

    CRect last = second;
    bool restarted = false;
    for (int i = 0; i < 100 && !restarted; ++i) {
        const CRect next = FirstFramePlacement(size);
        ASSERT_TRUE(onScreen(next)) << next.left << "," << next.top;
        // Within the cascade the left edge only grows, so a smaller value marks the new start. The
        // limit of 100 rounds ends the loop if that does not happen, and the check after it then
        // fails.
        restarted = next.left < last.left;
        if (restarted) {
            EXPECT_LT(next.left, area.left() + step);
            EXPECT_LT(next.top, area.top() + 2 * step);
        }
        last = next;
    }
    EXPECT_TRUE(restarted) << "the cascade starts again at the corner";

    // The last frame was placed by a program that has ended since.
    const pid_t ended = fork();
    if (ended == 0)
        _exit(0);
    ASSERT_GT(ended, 0);
    // The wait is needed: until the child has been collected its id still exists in the system,
    // and the program could pass for a running one.
    ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
    platform::registry::HKEY key = nullptr;
    ASSERT_EQ(platform::registry::CreateKey(platform::registry::HKEY_CURRENT_USER,
                                            "Software\\Korvane Lumetrik\\Window Placement", nullptr,
                                            0, platform::registry::KEY_ALL_ACCESS, &key, nullptr),
              0);
    // The record has the form id, left, top, for instance "4711,810,440". It names the first
    // frame's place, so if the ended program still counted, the next frame would come one step
    // further on.
    const std::string text =
        std::to_string(ended) + "," + std::to_string(first.left) + "," + std::to_string(first.top);
    platform::registry::SetValue(key, "LastFrame", platform::registry::REG_SZ,
                                 reinterpret_cast<const uint8_t*>(text.c_str()),
                                 static_cast<uint32_t>(text.size() + 1));
    platform::registry::CloseKey(key);
    EXPECT_EQ(FirstFramePlacement(size).TopLeft(), first.TopLeft());
}

// A frame that stays hidden (a program started for a client) takes no place in the
// cascade; once shown, the next frame cascades from where it stands.
TEST(FramePlacement, AHiddenFrameTakesItsCascadePlaceOnlyWhenShown) {
    suite::test::TempDir dir;
    suite::test::ScopedEnv registry{"KORVANE_REGISTRY_DIR", dir.path()};
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    auto* hidden = new CFrameWnd;
    ASSERT_TRUE(hidden->LoadFrame(kDocResource));
    const CSize size{300, 200};
    const CRect next = FirstFramePlacement(size);
    EXPECT_NEAR(next.CenterPoint().x, area.center().x(), 2) << "centred: nothing stands there";

    auto* shown = new CFrameWnd;
    ASSERT_TRUE(shown->LoadFrame(kDocResource));
    // A place well away from the centre, so the next frame can be seen to follow this one and not
    // the centred place handed out before.
    shown->MoveWindow(40, 60, 400, 300);
    shown->ShowWindow(SW_SHOW);
    const CRect after = FirstFramePlacement(size);
    EXPECT_GT(after.left, 40);
    // Equal distances from 40 and from 60 mean the same step in both directions, whatever the
    // caption height is.
    EXPECT_EQ(after.left - 40, after.top - 60) << "one step down and right of the shown frame";
    // Without the fixture's TearDown both frames have to be destroyed here; they delete themselves
    // with their windows.
    shown->DestroyWindow();
    hidden->DestroyWindow();
}
