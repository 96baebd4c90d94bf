// The HTML view with the embedded browser: a local page (by its path in either form)
// loads and reports its title, an empty address shows a blank page, a page that cannot
// be loaded is reported, and the browser fills the view as it is resized.
#include "app/Quantview/database/PKHtmlView.h"
#include "app/Quantview/document/QuantviewDoc.h"
#include "app/Quantview/frame/MainFrm.h"
#include "app/Quantview/program/QuantviewApp.h"
#include "app/Quantview/tests/ScaleControls.h"

#include "platform/com/Activation.h"
#include "platform/com/ClassStore.h"

#include "platform/fs/FileSystem.h"
#include "platform/ui/Application.h"
#include "tests/support/TempDir.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>

namespace {

using namespace VEXA::PEAKORA;
namespace ui = platform::ui;

// Records the notifications the view gets.
class RecordingHtmlView : public CPKHtmlView {
public:
    // Each override only appends to its list and does not call the base class. The lists grow
    // until a test clears them, so their sizes count notifications since the view was made or last
    // cleared.
    std::vector<std::string> completed, failed, titles;
    void OnDocumentComplete(const std::string& url) override { completed.push_back(url); }
    void OnNavigateError(const std::string& url) override { failed.push_back(url); }
    void OnTitleChange(const std::string& title) override { titles.push_back(title); }
};

// A bare top-level window with the view as its child, without the application's frame. The tests
// drive the view directly and read back what it recorded.
class HtmlViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The browser's sandbox refuses to run under the root account (a container or a
        // build machine); a person's desktop account keeps it.
        if (geteuid() == 0)
            setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
        ui::InitUi();
        // The owner must exist first because the view is created as its child. A failed ASSERT in
        // SetUp makes GoogleTest skip the test body, but TearDown still runs.
        ASSERT_TRUE(owner.CreateEx(0, nullptr, "Pages", ui::WS_OVERLAPPEDWINDOW | ui::WS_VISIBLE,
                                   ui::CRect{0, 0, 640, 480}, nullptr, 0));
        ASSERT_TRUE(view.Create(nullptr, "", ui::WS_CHILD | ui::WS_VISIBLE,
                                ui::CRect{0, 0, 600, 400}, &owner, 0xE900));
        ASSERT_TRUE(view.GetBrowser());
    }
    void TearDown() override {
        // Child before parent, while both C++ objects are still alive; the members are destroyed
        // only after TearDown.
        view.DestroyWindow();
        owner.DestroyWindow();
    }
    // Navigates and waits for the browser's load-finished signal (true: loaded).
    bool Load(const std::string& url) {
        // The spy is connected before the navigation starts, so a load that finishes quickly is
        // not missed.
        QSignalSpy finished(view.GetBrowser(), &QWebEngineView::loadFinished);
        view.NavigateToURL(url);
        // A timeout after 60 seconds also gives false, so false from Load means either a failed
        // load or one that never finished.
        if (!finished.wait(60000))
            return false;
        // The signal's single argument is the browser's own success flag.
        return finished.takeFirst().at(0).toBool();
    }
    // Writes a small page into the test's temporary folder and returns its path. A failed write is
    // recorded as a test failure, but the path is still returned.
    std::string Page(const std::string& name, const std::string& title) {
        const std::string path = dir / name;
        EXPECT_TRUE(platform::fs::WriteFile(path, "<html><head><title>" + title +
                                                      "</title></head><body>Peaks</body></html>"));
        return path;
    }

    // Declared before the registry override, whose initializer uses it: members are built in
    // declaration order and destroyed in reverse, so the folder outlives everything below it.
    suite::test::TempDir dir;
    // A registry of its own: tests running beside it keep their bar layouts elsewhere.
    suite::test::ScopedEnv registry{"KORVANE_REGISTRY_DIR", dir / "registry"};
    ui::CWnd owner;
    RecordingHtmlView view;
};

TEST_F(HtmlViewTest, LocalPageLoadsWithItsTitleByEitherPathForm) {
    // The blank in the file name is deliberate: it has to come back as %20 in the location,
    // whichever path form was given.
    const std::string native = Page("login page.html", "Carrowhold Login");
    for (const std::string& path : {native, platform::fs::ToSystem(native)}) {
        // Emptied each round so that the comparison below proves exactly one completion per load,
        // carrying the final address.
        view.completed.clear();
        ASSERT_TRUE(Load(path)) << path;
        EXPECT_EQ(view.GetLocationName(), "Carrowhold Login");
        EXPECT_EQ(view.GetLocationURL(), "file://" + dir.path() + "/login%20page.html");
        EXPECT_EQ(view.completed, std::vector<std::string>{view.GetLocationURL()});
        EXPECT_FALSE(view.GetBusy());
    }
    // This list is not cleared between the rounds, so the check only says that at least one title
    // arrived over both loads.
    EXPECT_FALSE(view.titles.empty());
}

TEST_F(HtmlViewTest, EmptyAddressShowsABlankPageAndAMissingFileIsReported) {
    // A real page comes first, so the blank page has to replace something.
    ASSERT_TRUE(Load(Page("a.html", "A")));
    ASSERT_TRUE(Load(""));
    EXPECT_EQ(view.GetLocationURL(), "about:blank");
    EXPECT_FALSE(Load(dir / "missing.html"));
    // The count covers the whole test: the two good loads reported no error and the missing file
    // reported exactly one.
    EXPECT_EQ(view.failed.size(), 1u);
    EXPECT_FALSE(view.Navigate("about:blank", 0, "frame")) << "no target frames";
}

TEST_F(HtmlViewTest, BrowserFillsTheView) {
    view.MoveWindow(0, 0, 500, 300);
    // The geometry is relative to the parent, hence the origin 0,0. The test does not wait in
    // between, so the browser must be resized within MoveWindow.
    EXPECT_EQ(view.GetBrowser()->geometry(), QRect(0, 0, 500, 300));
    EXPECT_TRUE(view.GetBrowser()->isVisible());
    // An address with a scheme passes through unchanged, while an absolute path becomes a file
    // address with its blank escaped.
    EXPECT_EQ(CPKHtmlView::ToAddress("https://db.example/login?x=1"),
              "https://db.example/login?x=1");
    EXPECT_EQ(CPKHtmlView::ToAddress("/srv/pages/a b.html"), "file:///srv/pages/a%20b.html");
}

// The main window's client area: the pages in place of the spectrum tabs and back.
class HtmlFrameTest : public HtmlViewTest {
protected:
    void SetUp() override {
        HtmlViewTest::SetUp();
        // Registered before the document and frame are made, and released in TearDown only after
        // the frame was told to close.
        ASSERT_TRUE(scales.Register());
        auto* docTemplate =
            new ui::CSingleDocTemplate(CMainFrame::kMenuResource, RUNTIME_CLASS(CQuantviewDoc),
                                       RUNTIME_CLASS(CMainFrame), nullptr);
        app.AddDocTemplate(docTemplate);
        auto* doc = dynamic_cast<CQuantviewDoc*>(docTemplate->OpenDocumentFile(nullptr));
        ASSERT_TRUE(doc);
        // The frame is reached through the document's first view, so opening the document must
        // already have created one.
        frame = dynamic_cast<CMainFrame*>(doc->GetViews().front()->GetParentFrame());
        ASSERT_TRUE(frame);
        frame->MoveWindow(0, 0, 1000, 700);
        frame->ShowWindow(ui::SW_SHOW);
    }
    void TearDown() override {
        // The pointer is still null when SetUp stopped early, and the window may already be gone.
        if (frame && ui::IsWindow(frame->m_hWnd))
            frame->SendMessage(ui::WM_CLOSE);
        scales.Release();
        HtmlViewTest::TearDown();
    }
    ui::CWnd* Tabs() { return frame->GetProfileTabWnd(); }

    // Base class members are built first, so the registry override is already in force when the
    // application object is constructed.
    CQuantviewApp app;
    CMainFrame* frame = nullptr;
    suite::frames::ScaleControls scales;
};

TEST_F(HtmlFrameTest, PagesTakeTheClientAreaAndTheTabsComeBack) {
    const std::string page = Page("login.html", "Carrowhold Login");
    ASSERT_FALSE(frame->GetHtmlView());
    // The empty address creates the view and its browser, which gives the spy something to connect
    // to before the real page is requested.
    frame->ShowHtmlView(true, "");
    CPKHtmlView* html = frame->GetHtmlView();
    ASSERT_TRUE(html && html->GetBrowser());
    QSignalSpy finished(html->GetBrowser(), &QWebEngineView::loadFinished);
    frame->ShowHtmlView(true, page); // the view made first is reused
    EXPECT_EQ(frame->GetHtmlView(), html);
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_EQ(html->GetLocationName(), "Carrowhold Login");
    EXPECT_TRUE(html->IsWindowVisible());
    EXPECT_FALSE(Tabs()->IsWindowVisible());
    // The pane id moves with the client area: the window in front holds AFX_IDW_PANE_FIRST and the
    // hidden tabs get 0. Closing the pages must hand the id back, as checked at the end.
    EXPECT_EQ(html->GetDlgCtrlID(), static_cast<int>(ui::AFX_IDW_PANE_FIRST));
    EXPECT_EQ(Tabs()->GetDlgCtrlID(), 0);
    EXPECT_EQ(frame->GetActiveView(), html);
    ui::CRect client, shown;
    frame->GetClientRect(&client);
    html->GetWindowRect(&shown);
    EXPECT_GT(shown.Width(), client.Width() / 3) << "the pages fill the client area";

    // The window menu's tab switch hides the pages and shows them again.
    frame->ShowProfileTabWnd(true);
    EXPECT_TRUE(Tabs()->IsWindowVisible());
    EXPECT_FALSE(html->IsWindowVisible());
    // The switch only hides the pages' view, so the same pointer is still valid and becomes the
    // active view again.
    frame->ShowProfileTabWnd(false);
    EXPECT_TRUE(html->IsWindowVisible());
    EXPECT_EQ(frame->GetActiveView(), html);

    // This destroys the view, so the html pointer must not be used from here on.
    frame->ShowHtmlView(false, "");
    EXPECT_FALSE(frame->GetHtmlView()) << "the pages' view is gone";
    EXPECT_TRUE(Tabs()->IsWindowVisible());
    EXPECT_EQ(Tabs()->GetDlgCtrlID(), static_cast<int>(ui::AFX_IDW_PANE_FIRST));
    EXPECT_TRUE(frame->GetActiveBaseView()) << "a spectrum view is active again";
}

// Under xvfb: the main window with the pages in its client area, kept as a picture.
TEST_F(HtmlFrameTest, ScreenshotOfTheMainWindowWithPages) {
    // The variable is both the switch and the target folder.
    const char* folder = std::getenv("KORVANE_SCREENSHOT_DIR");
    if (!folder)
        GTEST_SKIP() << "pictures are kept only when KORVANE_SCREENSHOT_DIR is set";
    platform::fs::CreateDirectories(folder);
    const std::string page = dir / "db.html";
    ASSERT_TRUE(platform::fs::WriteFile(
        page,
        "<html><head><title>Carrowhold</title></head><body style='margin:0;font-family:sans-serif'>"
        "<div style='background:#1060a0;color:white;padding:24px;font-size:28px'>Carrowhold "
        "protein "
        "database</div><p style='padding:12px'>Search results appear here.</p></body></html>"));
    // The base fixture's window is visible too and could cover the frame, and the picture is taken
    // from the screen.
    owner.ShowWindow(ui::SW_HIDE);
    frame->ShowHtmlView(true, "");
    CPKHtmlView* html = frame->GetHtmlView();
    ASSERT_TRUE(html);
    QSignalSpy finished(html->GetBrowser(), &QWebEngineView::loadFinished);
    html->NavigateToURL(page);
    ASSERT_TRUE(finished.wait(60000));
    ui::CRect pages, shown;
    html->GetWindowRect(&pages);
    frame->GetWindowRect(&shown);
    QScreen* screen = QGuiApplication::primaryScreen();
    const auto painted = [&] {
        // Window 0 means the whole screen, so the coordinates are screen coordinates. The body has
        // no margin and the heading 24 pixels of padding, so a point 10 pixels in from the corner
        // hits plain background, #1060a0, and no text.
        const QImage probe = screen->grabWindow(0, pages.left + 10, pages.top + 10, 1, 1).toImage();
        return !probe.isNull() && probe.pixelColor(0, 0) == QColor(0x10, 0x60, 0xa0);
    };
    // A finished load does not mean a painted page. qWaitFor keeps processing events between the
    // probes, which lets the painting happen.
    ASSERT_TRUE(QTest::qWaitFor(painted, 60000)) << "the page was never painted";
    const QPixmap shot =
        screen->grabWindow(0, shown.left, shown.top, shown.Width(), shown.Height());
    EXPECT_TRUE(shot.save(QString::fromStdString(std::string(folder) + "/main-window-pages.png")));
}

// Under xvfb: the page as the browser painted it, kept as a picture.
TEST_F(HtmlViewTest, ScreenshotOfALoadedPage) {
    const char* folder = std::getenv("KORVANE_SCREENSHOT_DIR");
    if (!folder)
        GTEST_SKIP() << "pictures are kept only when KORVANE_SCREENSHOT_DIR is set";
    platform::fs::CreateDirectories(folder);
    const std::string page = dir / "page.html";
    ASSERT_TRUE(platform::fs::WriteFile(
        page,
        "<html><head><title>Carrowhold</title></head><body style='margin:0;font-family:sans-serif'>"
        "<div style='background:#1060a0;color:white;padding:24px;font-size:28px'>Carrowhold "
        "protein "
        "database</div><p style='padding:12px'>Login: <input value='analyst'> <button>Sign "
        "in</button>"
        "</p></body></html>"));
    owner.MoveWindow(40, 40, 640, 480);
    // Kept smaller than the owner's 640 by 480, since a child window is clipped to its parent.
    view.MoveWindow(0, 0, 620, 440);
    ASSERT_TRUE(Load(page));
    ui::CRect shown;
    // Gives screen coordinates, which both the one-pixel probe and the final grab need.
    view.GetWindowRect(&shown);
    // The browser paints after the load: wait for the heading's colour on the screen.
    QScreen* screen = QGuiApplication::primaryScreen();
    const auto painted = [&] {
        const QImage probe = screen->grabWindow(0, shown.left + 10, shown.top + 10, 1, 1).toImage();
        return !probe.isNull() && probe.pixelColor(0, 0) == QColor(0x10, 0x60, 0xa0);
    };
    ASSERT_TRUE(QTest::qWaitFor(painted, 60000)) << "the page was never painted";
    // Only the view's own rectangle is kept, without the owner's caption and border.
    const QPixmap shot =
        screen->grabWindow(0, shown.left, shown.top, shown.Width(), shown.Height());
    EXPECT_TRUE(shot.save(QString::fromStdString(std::string(folder) + "/html-view.png")));
}

} // namespace
