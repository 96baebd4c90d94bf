/*
 * Hosts a Qt WebEngine browser inside a view and turns its signals into the view's overridable
 * notifications. OnCreate makes the browser and the request gate it owns and OnDestroy removes
 * both, so a null browser_ is how the other methods recognise a view that is not live. Navigate
 * passes its text through ToAddress and MayLoad before the browser sees it. NavigateAs instead
 * reads the file itself, hands the text over under a web address and records that address in the
 * gate, which then judges the page's requests.
 */
#include "platform/htmlview/HtmlView.h"

#include "platform/fs/FileSystem.h"

#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#include <QWidget>

#include <cctype>

namespace platform::ui {

IMPLEMENT_DYNAMIC(CHtmlView, CView)

namespace {

// "scheme:" with a scheme of two or more letters ("C:" is a drive, not a scheme).
bool HasScheme(const std::string& text) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon < 2)
        return false;
    for (size_t i = 0; i < colon; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return std::isalpha(static_cast<unsigned char>(text[0])) != 0;
}

QString Origin(const QUrl& url) {
    return url
        .adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment |
                  QUrl::RemoveUserInfo)
        .toString(QUrl::FullyEncoded)
        .toLower();
}

} // namespace

// While the page NavigateAs showed is the page, its requests go to its server only (a
// script of it cannot send what it read to another one); pages it leads to are left to
// the browser's own rules.
class CHtmlView::PageGate : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        // The page address is empty until NavigateAs sets it and is not cleared afterwards; the
        // first-party comparison is what switches the gate off once another page is shown.
        if (page.isEmpty() || info.firstPartyUrl() != page)
            return;
        const QString scheme = info.requestUrl().scheme();
        if ((scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss") &&
            Origin(info.requestUrl()) != Origin(page))
            info.block(true);
    }
    QUrl page;
};

CHtmlView::CHtmlView() = default;
CHtmlView::~CHtmlView() = default;

std::string CHtmlView::ToAddress(const std::string& url) {
    if (url.empty() || HasScheme(url))
        return url;
    const std::string path = platform::fs::ToNative(url).value_or(url);
    return QUrl::fromLocalFile(QString::fromStdString(path))
        .toString(QUrl::FullyEncoded)
        .toStdString();
}

bool CHtmlView::MayLoad(const std::string& url) {
    // Going through ToAddress first makes a plain path and its file address get the same answer;
    // toLocalFile then undoes the percent encoding for Stat.
    const QUrl address(QString::fromStdString(ToAddress(url)));
    if (!address.isLocalFile())
        return true;
    platform::fs::FileInfo info;
    const std::string path = address.toLocalFile().toStdString();
    if (platform::fs::Stat(path, &info) != platform::fs::StatOutcome::Exists)
        return true;
    // The limit is inclusive: 64 << 20 is 67108864 bytes, and a file one byte larger is refused.
    return info.isRegular && info.size <= kPageLimit;
}

int CHtmlView::OnCreate(CREATESTRUCT* cs) {
    if (CView::OnCreate(cs) == -1 || !GetQWidget())
        return -1;
    browser_ = new QWebEngineView(GetQWidget());
    browser_->setGeometry(GetQWidget()->rect());
    gate_ = new PageGate(browser_);
    browser_->page()->setUrlRequestInterceptor(gate_);
    browser_->show();
    // The lambdas use this, and browser_ as context object ends the connections when the browser
    // is deleted.
    QObject::connect(browser_, &QWebEngineView::loadStarted, browser_, [this] { busy_ = true; });
    QObject::connect(browser_, &QWebEngineView::urlChanged, browser_, [this](const QUrl& url) {
        OnNavigateComplete2(url.toString(QUrl::FullyEncoded).toStdString());
    });
    QObject::connect(browser_, &QWebEngineView::titleChanged, browser_,
                     [this](const QString& title) { OnTitleChange(title.toStdString()); });
    QObject::connect(browser_, &QWebEngineView::loadFinished, browser_, [this](bool ok) {
        // Cleared before the notification, so that a handler asking GetBusy already sees the load
        // as over.
        busy_ = false;
        const std::string url = browser_->url().toString(QUrl::FullyEncoded).toStdString();
        if (ok)
            OnDocumentComplete(url);
        else
            OnNavigateError(url);
    });
    return 0;
}

void CHtmlView::OnSize(UINT nType, int cx, int cy) {
    CView::OnSize(nType, cx, cy);
    if (browser_)
        browser_->setGeometry(0, 0, cx, cy);
}

void CHtmlView::OnDestroy() {
    if (browser_) {
        // Signals are cut first, so nothing emitted during the teardown reaches the handlers. The
        // page lets go of the gate before the gate dies with the browser, and the base class runs
        // last because the browser is a child of the view's widget.
        browser_->disconnect();
        browser_->page()->disconnect();
        browser_->page()->setUrlRequestInterceptor(nullptr);
        delete browser_;
        browser_ = nullptr;
        gate_ = nullptr;
    }
    CView::OnDestroy();
}

BOOL CHtmlView::Navigate(const std::string& url, DWORD, const char* targetFrame,
                         const char* postData, const char* headers) {
    if (!browser_ || (targetFrame && *targetFrame) || (postData && *postData) ||
        (headers && *headers))
        return FALSE;
    const QUrl address(QString::fromStdString(ToAddress(url)));
    // An empty text ends here too, since an empty QUrl is not valid.
    if (!address.isValid())
        return FALSE;
    if (!MayLoad(url)) {
        // Reported after the call, as the browser reports a page it could not load.
        const std::string shown = address.toString(QUrl::FullyEncoded).toStdString();
        // With browser_ as context the call is dropped if the view is destroyed before the event
        // loop gets to it.
        QTimer::singleShot(0, browser_, [this, shown] { OnNavigateError(shown); });
        return TRUE;
    }
    browser_->setUrl(address);
    return TRUE;
}

BOOL CHtmlView::NavigateAs(const std::string& path, const std::string& address) {
    const QUrl origin(QString::fromStdString(address));
    std::string text;
    if (!browser_ || !origin.isValid() ||
        (origin.scheme() != "http" && origin.scheme() != "https") || origin.host().isEmpty() ||
        !platform::fs::ReadFile(platform::fs::ToNative(path).value_or(path), text))
        return FALSE;
    // The page's own address is a name below the given one, so that the address's last
    // part stays a folder for the page's relative references.
    QUrl base = origin;
    base.setPath(origin.path().endsWith('/') ? origin.path() : origin.path() + '/');
    // Set before setHtml, so that the page's very first requests are already judged against it.
    gate_->page = base;
    browser_->setHtml(QString::fromUtf8(text.data(), static_cast<int>(text.size())), base);
    return TRUE;
}

std::string CHtmlView::GetLocationURL() const {
    return browser_ ? browser_->url().toString(QUrl::FullyEncoded).toStdString() : std::string();
}

std::string CHtmlView::GetLocationName() const {
    return browser_ ? browser_->title().toStdString() : std::string();
}

void CHtmlView::Stop() {
    if (browser_)
        browser_->stop();
}

void CHtmlView::Refresh() {
    if (browser_)
        browser_->reload();
}

void CHtmlView::GoBack() {
    if (browser_)
        browser_->back();
}

void CHtmlView::GoForward() {
    if (browser_)
        browser_->forward();
}

void CHtmlView::OnNavigateComplete2(const std::string&) {}
void CHtmlView::OnTitleChange(const std::string&) {}
void CHtmlView::OnDocumentComplete(const std::string&) {}
void CHtmlView::OnNavigateError(const std::string&) {}

} // namespace platform::ui
