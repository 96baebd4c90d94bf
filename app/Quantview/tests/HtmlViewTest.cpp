// The HTML view with the embedded browser: a local page (by its path in either form)
// loads and reports its title, an empty address shows a blank page, a page that cannot
// be loaded is reported, and the browser fills the view as it is resized.
#include "app/Quantview/PKHtmlView.h"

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
#include <unistd.h>

namespace {

using namespace VEXA::PEAKORA;
namespace ui = platform::ui;

// Records the notifications the view gets.
class RecordingHtmlView : public CPKHtmlView {
public:
    std::vector<std::string> completed, failed, titles;
    void OnDocumentComplete(const std::string& url) override { completed.push_back(url); }
    void OnNavigateError(const std::string& url) override { failed.push_back(url); }
    void OnTitleChange(const std::string& title) override { titles.push_back(title); }
};

class HtmlViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The browser's sandbox refuses to run under the root account (a container or a
        // build machine); a person's desktop account keeps it.
        if (geteuid() == 0)
            setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
        ui::InitUi();
        ASSERT_TRUE(owner.CreateEx(0, nullptr, "Pages", ui::WS_OVERLAPPEDWINDOW | ui::WS_VISIBLE,
                                   ui::CRect{0, 0, 640, 480}, nullptr, 0));
        ASSERT_TRUE(view.Create(nullptr, "", ui::WS_CHILD | ui::WS_VISIBLE,
                                ui::CRect{0, 0, 600, 400}, &owner, 0xE900));
        ASSERT_TRUE(view.GetBrowser());
    }
    void TearDown() override {
        view.DestroyWindow();
        owner.DestroyWindow();
    }
    // Navigates and waits for the browser's load-finished signal (true: loaded).
    bool Load(const std::string& url) {
        QSignalSpy finished(view.GetBrowser(), &QWebEngineView::loadFinished);
        view.NavigateToURL(url);
        if (!finished.wait(60000))
            return false;
        return finished.takeFirst().at(0).toBool();
    }
    std::string Page(const std::string& name, const std::string& title) {
        const std::string path = dir / name;
        EXPECT_TRUE(platform::fs::WriteFile(path, "<html><head><title>" + title +
                                                      "</title></head><body>Peaks</body></html>"));
        return path;
    }

    suite::test::TempDir dir;
    ui::CWnd owner;
    RecordingHtmlView view;
};

TEST_F(HtmlViewTest, LocalPageLoadsWithItsTitleByEitherPathForm) {
    const std::string native = Page("login page.html", "Carrowhold Login");
    for (const std::string& path : {native, platform::fs::ToSystem(native)}) {
        view.completed.clear();
        ASSERT_TRUE(Load(path)) << path;
        EXPECT_EQ(view.GetLocationName(), "Carrowhold Login");
        EXPECT_EQ(view.GetLocationURL(), "file://" + dir.path() + "/login%20page.html");
        EXPECT_EQ(view.completed, std::vector<std::string>{view.GetLocationURL()});
        EXPECT_FALSE(view.GetBusy());
    }
    EXPECT_FALSE(view.titles.empty());
}

TEST_F(HtmlViewTest, EmptyAddressShowsABlankPageAndAMissingFileIsReported) {
    ASSERT_TRUE(Load(Page("a.html", "A")));
    ASSERT_TRUE(Load(""));
    EXPECT_EQ(view.GetLocationURL(), "about:blank");
    EXPECT_FALSE(Load(dir / "missing.html"));
    EXPECT_EQ(view.failed.size(), 1u);
    EXPECT_FALSE(view.Navigate("about:blank", 0, "frame")) << "no target frames";
}

TEST_F(HtmlViewTest, BrowserFillsTheView) {
    view.MoveWindow(0, 0, 500, 300);
    EXPECT_EQ(view.GetBrowser()->geometry(), QRect(0, 0, 500, 300));
    EXPECT_TRUE(view.GetBrowser()->isVisible());
    EXPECT_EQ(CPKHtmlView::ToAddress("https://db.example/login?x=1"),
              "https://db.example/login?x=1");
    EXPECT_EQ(CPKHtmlView::ToAddress("/srv/pages/a b.html"), "file:///srv/pages/a%20b.html");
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
    view.MoveWindow(0, 0, 620, 440);
    ASSERT_TRUE(Load(page));
    ui::CRect shown;
    view.GetWindowRect(&shown);
    // The browser paints after the load: wait for the heading's colour on the screen.
    QScreen* screen = QGuiApplication::primaryScreen();
    const auto painted = [&] {
        const QImage probe = screen->grabWindow(0, shown.left + 10, shown.top + 10, 1, 1).toImage();
        return !probe.isNull() && probe.pixelColor(0, 0) == QColor(0x10, 0x60, 0xa0);
    };
    QTRY_VERIFY_WITH_TIMEOUT(painted(), 60000);
    const QPixmap shot =
        screen->grabWindow(0, shown.left, shown.top, shown.Width(), shown.Height());
    EXPECT_TRUE(shot.save(QString::fromStdString(std::string(folder) + "/html-view.png")));
}

} // namespace
