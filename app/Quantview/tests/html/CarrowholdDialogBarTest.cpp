// The protein-database bar of the running main frame against a local HTTP server: the
// server address a setting gives, Enter in the address field as the go button, the four
// answer lines for each kind of reply, the login page in the HTML view (private, escaped,
// gone when the pages close), the views back after the pages close, the bar's layout and
// the system commands it refuses.
#include "app/Quantview/database/CarrowholdDialogBar.h"
#include "app/Quantview/database/PKHtmlView.h"
#include "app/Quantview/tests/CommandTestSupport.h"
#include "app/Quantview/views/ProfileTabWnd.h"

#include "tests/support/LocalHttpServer.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <set>
#include <unistd.h>

namespace {

using namespace VEXA::PEAKORA;
using suite::test::HttpReply;
using suite::test::LocalHttpServer;
namespace ui = platform::ui;

const std::string kInserted =
    "<result><dbe tblname=\"MSData\" id=\"42\" action=\"insert\"/></result>";

class CarrowholdBarTest : public suite::commands::RunningFrame {
protected:
    void SetUp() override {
        // The browser's sandbox refuses to run under the root account (a container or a
        // build machine); a person's desktop account keeps it.
        if (geteuid() == 0)
            setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
        RunningFrame::SetUp();
        bar = &frame->GetCarrowholdBar();
    }
    // A sample analysis opened and selected in the tree.
    void OpenSelected() {
        Open(WriteSample("run1"));
        Select(AllAnalyses());
    }
    bool Shown() const { return (bar->GetStyle() & ui::WS_VISIBLE) != 0; }
    std::string Line(ui::UINT id) const { return bar->GetDlgItemText(static_cast<int>(id)); }
    QLineEdit* Address() const {
        return qobject_cast<QLineEdit*>(
            bar->GetDlgItem(CCarrowholdDialogBar::IDC_ADDRESS)->GetQWidget());
    }
    // The check mark and enabled state the Tools item takes.
    std::pair<bool, int> ToolsItem() {
        struct State : ui::CCmdUI {
            bool enabled = true;
            int checked = -1;
            void Enable(ui::BOOL on) override { m_bEnableChanged = ui::TRUE, enabled = on != 0; }
            void SetCheck(int c) override { checked = c; }
        } state;
        state.m_nID = CMainFrame::ID_TOOLS_CARROWHOLD;
        frame->OnCmdMsg(state.m_nID, ui::CN_UPDATE_COMMAND_UI, &state, nullptr);
        return {state.enabled, state.checked};
    }
    static std::string Read(const std::string& path) {
        std::string text;
        platform::fs::ReadFile(path, text);
        return text;
    }
    void Send() { bar->SendMessage(ui::WM_COMMAND, CCarrowholdDialogBar::IDC_SEND, 0); }

    CCarrowholdDialogBar* bar = nullptr;
    LocalHttpServer server;
};

TEST_F(CarrowholdBarTest, SettingsGiveTheServerAddress) {
    struct Case {
        std::string setting, address;
    };
    const Case cases[] = {
        {"", "http:///carrowhold"},
        {"db.lab:8080", "http://db.lab:8080/carrowhold"},
        {"http://db.lab/x", "http://db.lab/x"},
        {"HTTPS://db.lab", "HTTPS://db.lab"},
        {"Http://db.lab", "Http://db.lab"},
        // "http" inside the text names no scheme.
        {"httpd.lab", "http://httpd.lab/carrowhold"},
        {"db.lab/http", "http://db.lab/http/carrowhold"},
        {"http:/db.lab", "http://http:/db.lab/carrowhold"},
    };
    for (const Case& c : cases) {
        CRegistryIO::SetCarrowholdURL(c.setting);
        EXPECT_EQ(bar->GetCarrowholdURL(), c.address) << c.setting;
    }
    EXPECT_EQ(Line(CCarrowholdDialogBar::IDC_ADDRESS), "") << "the empty setting as it is stored";
    EXPECT_EQ(Line(CCarrowholdDialogBar::IDC_RESPONSE), "") << "no placeholder texts";
}

TEST_F(CarrowholdBarTest, RepliesFillTheLinesWithTheSpectrumText) {
    OpenSelected();
    CRegistryIO::SetCarrowholdURL(server.BaseAddress().substr(7)); // no scheme
    bar->SendMessage(ui::WM_IDLEUPDATECMDUI, ui::TRUE, 0);
    struct Case {
        const char* name;
        std::string reply, response, msData, maldi, gel;
    };
    const std::string text = doc->GetSpectrumText([&] {
        CPELTPtr<VEXA::PELT::ISpectrumCollection> results;
        doc->GetSelectedAnalysis()->GetResultSpectra(results);
        return results->GetItem(0);
    }());
    const Case cases[] = {
        {"inserted", kInserted, "Spectrum " + text + " successfully inserted in Carrowhold",
         "ID = 42", "", ""},
        {"updated with both spots",
         "<result><dbe tblname=\"MSData\" id=\"43\" action=\"update\"/><dbe tblname=\"MaldiSpot\" "
         "id=\"7\"/>"
         "<dbe tblname=\"GelSpot\" id=\"9\" number=\"3\" gelname=\"G1\"/></result>",
         "Spectrum " + text + " successfully updated in Carrowhold", "ID = 43", "ID = 7",
         "ID = 9\tNumber = 3\tGelName = G1"},
        {"unknown action", "<result><dbe tblname=\"MaldiSpot\" id=\"8\"/></result>",
         "Spectrum " + text + " send to Carrowhold. Unknown MSData action.", "", "ID = 8", ""},
        {"error", "<error><error code=\"17\">Duplicate spectrum</error></error>",
         "Error: Duplicate spectrum (ErrorCode = 17)", "", "", ""},
    };
    ASSERT_FALSE(text.empty());
    for (const Case& c : cases) {
        server.SetReply({200, "OK", {{"Content-Type", "text/xml"}}, c.reply, 0});
        Send();
        EXPECT_EQ(Line(CCarrowholdDialogBar::IDC_RESPONSE), c.response) << c.name;
        EXPECT_EQ(Line(CCarrowholdDialogBar::IDC_MSDATA), c.msData) << c.name;
        EXPECT_EQ(Line(CCarrowholdDialogBar::IDC_MALDISPOT), c.maldi) << c.name;
        EXPECT_EQ(Line(CCarrowholdDialogBar::IDC_GELSPOT), c.gel) << c.name;
    }
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].target, "/carrowhold/extensions/kvxInsertExt.dll?MSData")
        << "\"http://\" before and \"/carrowhold\" after a setting without scheme";
    EXPECT_NE(requests[0].body.find("appname=\"" + app.GetProductName() + "\""), std::string::npos);
    EXPECT_TRUE(reports.PopUps().empty());
}

TEST_F(CarrowholdBarTest, SendNeedsASelectionAndAFailedUploadIsReportedWithEmptyLines) {
    frame->ShowControlBar(bar, ui::TRUE, ui::FALSE); // the idle update serves a shown bar
    bar->SendMessage(ui::WM_IDLEUPDATECMDUI, ui::TRUE, 0);
    EXPECT_FALSE(bar->GetSendButton().IsWindowEnabled()) << "nothing selected";
    Send(); // does nothing
    EXPECT_TRUE(reports.PopUps().empty());
    OpenSelected();
    bar->SendMessage(ui::WM_IDLEUPDATECMDUI, ui::TRUE, 0);
    EXPECT_TRUE(bar->GetSendButton().IsWindowEnabled()) << "with an empty setting too";
    EXPECT_TRUE(bar->GetGoButton().IsWindowEnabled());

    // The empty setting sends to "http:///carrowhold", which no server answers.
    server.SetReply({200, "OK", {{"Content-Type", "text/xml"}}, kInserted, 0});
    Send();
    EXPECT_TRUE(server.Requests().empty());
    ASSERT_FALSE(reports.program->reports.empty());
    EXPECT_EQ(reports.program->reports.front().inserts[0],
              "CCarrowholdDialogBar::OnSendToCarrowhold");
    EXPECT_EQ(Line(CCarrowholdDialogBar::IDC_RESPONSE), "");
    EXPECT_EQ(Line(CCarrowholdDialogBar::IDC_MSDATA), "");
}

TEST_F(CarrowholdBarTest, EnterInTheAddressFieldActsLikeGo) {
    frame->SendMessage(ui::WM_COMMAND, CMainFrame::ID_TOOLS_CARROWHOLD, 0);
    ASSERT_TRUE(frame->GetHtmlView());
    const std::string typed = server.BaseAddress().substr(7);
    for (bool enter : {true, false}) {
        CRegistryIO::SetCarrowholdURL("old.lab");
        frame->ShowProfileTabWnd(true); // the spectra in front again
        QLineEdit* field = Address();
        field->setFocus();
        field->clear();
        QTest::keyClicks(field, QString::fromStdString(typed));
        QSignalSpy loaded(frame->GetHtmlView()->GetBrowser(), &QWebEngineView::loadFinished);
        if (enter)
            QTest::keyClick(field, Qt::Key_Return);
        else
            QTest::mouseClick(qobject_cast<QAbstractButton*>(bar->GetGoButton().GetQWidget()),
                              Qt::LeftButton);
        EXPECT_EQ(CRegistryIO::GetCarrowholdURL(), typed) << enter;
        EXPECT_TRUE(frame->GetHtmlView()->IsWindowVisible()) << "the pages in front: " << enter;
        EXPECT_FALSE(frame->GetProfileTabWnd()->IsWindowVisible());
        ASSERT_TRUE(loaded.wait(60000));
        EXPECT_NE(Read(bar->GetLoginPagePath()).find("\"http://" + typed + "/carrowhold\""),
                  std::string::npos);
    }
    // An empty field changes nothing.
    Address()->clear();
    QTest::keyClick(Address(), Qt::Key_Return);
    EXPECT_EQ(CRegistryIO::GetCarrowholdURL(), typed);
}

TEST_F(CarrowholdBarTest, LoginPageIsPrivateEscapedAndGoesWithThePages) {
    CRegistryIO::SetCarrowholdURL("db.lab/\"><script>alert(1)</script>");
    CRegistryIO::SetCarrowholdLogin("ann\";alert(2);//</script>");
    EXPECT_EQ(ToolsItem(), (std::pair<bool, int>{true, 0}));
    frame->SendMessage(ui::WM_COMMAND, CMainFrame::ID_TOOLS_CARROWHOLD, 0);
    EXPECT_TRUE(Shown());
    EXPECT_EQ(ToolsItem(), (std::pair<bool, int>{true, 1}));
    CPKHtmlView* html = frame->GetHtmlView();
    ASSERT_TRUE(html);
    EXPECT_TRUE(html->IsWindowVisible());
    EXPECT_FALSE(frame->GetProfileTabWnd()->IsWindowVisible());

    const std::string page = bar->GetLoginPagePath();
    ASSERT_FALSE(page.empty());
    EXPECT_EQ(page.find("/pkchlogin.html"), page.size() - 15);
    EXPECT_EQ(page.find(platform::fs::TempDirectory()), 0u);
    const std::string folder = page.substr(0, page.size() - 15);
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << "only the user may enter the page's folder";
    EXPECT_EQ(info.st_uid, geteuid());
    CCarrowholdDialogBar other;
    EXPECT_NE(other.GetLoginURL(), page) << "no name another bar (or account) could know";
    other.RemoveLoginPage();

    const std::string text = Read(page);
    EXPECT_EQ(text.find("<script>alert"), std::string::npos);
    EXPECT_EQ(text.find("alert(2);//</script>"), std::string::npos);
    EXPECT_NE(text.find("src=\"http://db.lab/&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;/"
                        "carrowhold/js/MD5.js\""),
              std::string::npos);
    EXPECT_NE(text.find("m_strUser = \"ann\\u0022;alert(2);//\\u003c/script\\u003e\";"),
              std::string::npos);
    EXPECT_NE(text.find("m_strPassword = \"\";"), std::string::npos);

    // The pages close: the tabs and their view are back, the page and its folder gone.
    frame->SendMessage(ui::WM_COMMAND, CMainFrame::ID_TOOLS_CARROWHOLD, 0);
    EXPECT_FALSE(Shown());
    EXPECT_FALSE(frame->GetHtmlView());
    EXPECT_TRUE(frame->GetProfileTabWnd()->IsWindowVisible());
    EXPECT_TRUE(frame->GetActiveBaseView());
    EXPECT_FALSE(platform::fs::Exists(page));
    EXPECT_FALSE(platform::fs::IsDirectory(folder));

    // Without the page template the view opens the server address itself.
    const auto saved = CCarrowholdDialogBar::s_LoginPageTemplate;
    CCarrowholdDialogBar::s_LoginPageTemplate = [] { return std::string_view(); };
    EXPECT_EQ(bar->GetLoginURL(), bar->GetCarrowholdURL());
    CCarrowholdDialogBar::s_LoginPageTemplate = saved;
}

TEST_F(CarrowholdBarTest, ClosingTheBarBringsTheViewsBackAndMovingItIsRefused) {
    frame->SendMessage(ui::WM_COMMAND, CMainFrame::ID_TOOLS_CARROWHOLD, 0);
    ASSERT_TRUE(frame->GetHtmlView());
    // A drag on the caption asks to move the bar: refused.
    bar->SendMessage(ui::WM_SYSCOMMAND, 0xF012, 0);
    EXPECT_TRUE(Shown());
    EXPECT_TRUE(frame->GetHtmlView());
    // Only moving is refused: the low four bits are the command's source.
    const std::pair<ui::UINT, bool> commands[] = {
        {0xF010, true},  {0xF012, true},  {0xF000, false}, {0xF030, false}, {0xF060, false},
        {0xF070, false}, {0xF090, false}, {0xF100, false}, {0xF120, false}};
    for (auto [id, swallowed] : commands)
        EXPECT_EQ(CCarrowholdDialogBar::SwallowsSystemCommand(id), swallowed) << std::hex << id;
    // The caption's close button.
    auto* close = bar->GetQWidget()->findChild<QAbstractButton*>("close");
    ASSERT_TRUE(close && close->isVisible());
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(Shown());
    EXPECT_FALSE(frame->GetHtmlView());
    EXPECT_TRUE(frame->GetProfileTabWnd()->IsWindowVisible());
    EXPECT_EQ(frame->GetProfileTabWnd()->GetDlgCtrlID(), static_cast<int>(ui::AFX_IDW_PANE_FIRST));
}

TEST_F(CarrowholdBarTest, GoButtonKeepsToTheRightEdgeWhenThereIsRoom) {
    frame->SendMessage(ui::WM_COMMAND, CMainFrame::ID_TOOLS_CARROWHOLD, 0);
    auto place = [this](ui::UINT id) {
        ui::CRect r;
        bar->GetDlgItem(static_cast<int>(id))->GetWindowRect(&r);
        bar->ScreenToClient(&r);
        return r;
    };
    ui::CRect client;
    bar->GetClientRect(&client);
    const ui::CRect go = place(CCarrowholdDialogBar::IDC_GO),
                    field = place(CCarrowholdDialogBar::IDC_ADDRESS);
    EXPECT_EQ(go.right, client.right) << "the frame is wider than the template";
    EXPECT_EQ(field.right, go.left - 2);
    EXPECT_EQ(place(CCarrowholdDialogBar::IDC_LINE).Width(), client.Width());
    const ui::CRect send = place(CCarrowholdDialogBar::IDC_SEND);
    EXPECT_LT(send.right, field.left) << "nothing overlaps";

    // Narrow: the line follows, the button and field stay.
    const int narrow = field.left + 2 * go.Width();
    bar->MoveWindow(0, 0, narrow + 2 * ui::CDialogBar::kEdge, 120);
    bar->GetClientRect(&client);
    EXPECT_EQ(client.Width(), narrow);
    EXPECT_EQ(place(CCarrowholdDialogBar::IDC_GO), go);
    EXPECT_EQ(place(CCarrowholdDialogBar::IDC_ADDRESS), field);
    EXPECT_EQ(place(CCarrowholdDialogBar::IDC_LINE).Width(), narrow);
    // One pixel wider: both move.
    bar->MoveWindow(0, 0, narrow + 1 + 2 * ui::CDialogBar::kEdge, 120);
    EXPECT_EQ(place(CCarrowholdDialogBar::IDC_GO).right, narrow + 1);
    EXPECT_EQ(place(CCarrowholdDialogBar::IDC_ADDRESS).right, narrow + 1 - go.Width() - 2);
}

// The server's side of a login: the two scripts, the key, the login, the session page.
// Its script also tries a server that is not the database's, which the page may not reach.
suite::test::HttpReply LoginServer(const suite::test::HttpExchange& request,
                                   const std::string& elsewhere) {
    const std::string& target = request.target;
    auto reply = [](const char* type, std::string body) {
        return suite::test::HttpReply{200, "OK", {{"Content-Type", type}}, std::move(body), 0};
    };
    if (target.ends_with("/js/KvxScripts.js"))
        return reply("text/javascript",
                     "try { var probe = new XMLHttpRequest(); probe.open('GET', '" + elsewhere +
                         "/leak', false); probe.send(); } catch (e) {}\n"
                         "function LoadXML(url) { var r = new XMLHttpRequest(); r.open('GET', url, "
                         "false); r.send(); return r.responseXML; }\n");
    if (target.ends_with("/js/MD5.js"))
        return reply("text/javascript", "function calcMD5(text) { return 'md5(' + text + ')'; }\n");
    if (target.ends_with("?GetLoginKey"))
        return reply("text/xml", "<reply><key>K7</key></reply>");
    if (target.find("?Login?User=") != std::string::npos)
        return reply("text/xml", "<reply><sessionid>S42</sessionid></reply>");
    if (target.find("/html/Carrowhold.htm?Session=S42") != std::string::npos)
        return reply("text/html", "<html><head><title>Carrowhold Session</title></head>"
                                  "<body style='background:#1060a0'>Logged in</body></html>");
    return {404, "Not Found", {}, "", 0};
}

// The login page, written as a local file, reaches the configured server from the
// embedded browser: its scripts, the key, the login with the proof the server's scripts
// compute, and the session page; another server gets nothing from it.
TEST_F(CarrowholdBarTest, LoginPageReachesItsServerAndNoOther) {
    LocalHttpServer elsewhere;
    server.SetResponder([&](const suite::test::HttpExchange& request) {
        return LoginServer(request, elsewhere.BaseAddress());
    });
    CRegistryIO::SetCarrowholdURL(server.BaseAddress().substr(7));
    CRegistryIO::SetCarrowholdLogin("ann");
    frame->SendMessage(ui::WM_COMMAND, CMainFrame::ID_TOOLS_CARROWHOLD, 0);
    CPKHtmlView* html = frame->GetHtmlView();
    ASSERT_TRUE(html);
    // The page has logged in when the browser shows the session page.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return html->GetLocationName() == "Carrowhold Session"; }, 60000))
        << html->GetLocationURL();
    EXPECT_EQ(html->GetLocationURL(),
              server.BaseAddress() + "/carrowhold/html/Carrowhold.htm?Session=S42");
    std::vector<std::string> targets;
    for (const auto& request : server.Requests())
        if (!request.target.ends_with("/favicon.ico"))
            targets.push_back(request.target);
    const std::string security = "/carrowhold/Extensions/kvxSecurityExt.dll";
    const std::vector<std::string> expected = {
        "/carrowhold/js/KvxScripts.js",
        "/carrowhold/js/MD5.js",
        security + "?GetLoginKey",
        security + "?Login?User=ann&Password=md5(md5()K7)&Key=K7",
        "/carrowhold/html/Carrowhold.htm?Session=S42",
    };
    // The two scripts may come in either order.
    ASSERT_EQ(targets.size(), expected.size()) << ::testing::PrintToString(targets);
    EXPECT_EQ(std::set<std::string>(targets.begin(), targets.begin() + 2),
              std::set<std::string>(expected.begin(), expected.begin() + 2));
    EXPECT_EQ(std::vector<std::string>(targets.begin() + 2, targets.end()),
              std::vector<std::string>(expected.begin() + 2, expected.end()));
    EXPECT_TRUE(elsewhere.Requests().empty()) << "only the database's server";
    if (const char* folder = std::getenv("KORVANE_SCREENSHOT_DIR")) {
        platform::fs::CreateDirectories(folder);
        EXPECT_TRUE(frame->GetQWidget()->grab().save(
            QString::fromStdString(std::string(folder) + "/carrowhold-login-loaded.png")));
    }
}

// A server that fails the upload (status 500) is its failure in the answer line, with
// the status and the address, not an internal fault.
TEST_F(CarrowholdBarTest, AServerFailureIsShownWithItsStatusAndAddress) {
    OpenSelected();
    CRegistryIO::SetCarrowholdURL(server.BaseAddress().substr(7));
    server.SetReply({500, "Internal Server Error", {}, "", 0});
    Send();
    EXPECT_EQ(Line(CCarrowholdDialogBar::IDC_RESPONSE),
              "Error: The proteomics database at " + server.BaseAddress() +
                  "/carrowhold/extensions/kvxInsertExt.dll?MSData answered 500 Internal Server "
                  "Error. (ErrorCode = 500)");
    EXPECT_EQ(Line(CCarrowholdDialogBar::IDC_MSDATA), "");
    EXPECT_TRUE(reports.PopUps().empty());
    EXPECT_TRUE(reports.program->reports.empty());
}

// Under xvfb: the main window with the bar docked under the toolbars, an answer shown.
TEST_F(CarrowholdBarTest, ScreenshotOfTheMainWindowWithTheBar) {
    const char* folder = std::getenv("KORVANE_SCREENSHOT_DIR");
    if (!folder)
        GTEST_SKIP() << "pictures are kept only when KORVANE_SCREENSHOT_DIR is set";
    platform::fs::CreateDirectories(folder);
    OpenSelected();
    CRegistryIO::SetCarrowholdURL(server.BaseAddress().substr(7));
    server.SetReply(
        {200,
         "OK",
         {{"Content-Type", "text/xml"}},
         "<result><dbe tblname=\"MSData\" id=\"42\" action=\"insert\"/><dbe tblname=\"MaldiSpot\" "
         "id=\"7\"/><dbe tblname=\"GelSpot\" id=\"9\" number=\"3\" gelname=\"Gel 12\"/></result>",
         0});
    frame->SendMessage(ui::WM_COMMAND, CMainFrame::ID_TOOLS_CARROWHOLD, 0);
    CPKHtmlView* html = frame->GetHtmlView();
    ASSERT_TRUE(html);
    bar->SetDlgItemText(CCarrowholdDialogBar::IDC_ADDRESS, CRegistryIO::GetCarrowholdURL().c_str());
    Send();
    bar->SendMessage(ui::WM_IDLEUPDATECMDUI, ui::TRUE, 0);
    ASSERT_FALSE(Line(CCarrowholdDialogBar::IDC_RESPONSE).empty());
    // The window's widgets drawn as they stand now (the browser's area may be left blank).
    const QPixmap shot = frame->GetQWidget()->grab();
    EXPECT_TRUE(
        shot.save(QString::fromStdString(std::string(folder) + "/main-window-carrowhold-bar.png")));
}

} // namespace
