#include "platform/htmlview/HtmlView.h"

#include "platform/fs/FileSystem.h"

#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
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

} // namespace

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
    const QUrl address(QString::fromStdString(ToAddress(url)));
    if (!address.isLocalFile())
        return true;
    platform::fs::FileInfo info;
    const std::string path = address.toLocalFile().toStdString();
    if (platform::fs::Stat(path, &info) != platform::fs::StatOutcome::Exists)
        return true;
    return info.isRegular && info.size <= kPageLimit;
}

int CHtmlView::OnCreate(CREATESTRUCT* cs) {
    if (CView::OnCreate(cs) == -1 || !GetQWidget())
        return -1;
    browser_ = new QWebEngineView(GetQWidget());
    browser_->setGeometry(GetQWidget()->rect());
    browser_->show();
    QObject::connect(browser_, &QWebEngineView::loadStarted, browser_, [this] { busy_ = true; });
    QObject::connect(browser_, &QWebEngineView::urlChanged, browser_, [this](const QUrl& url) {
        OnNavigateComplete2(url.toString(QUrl::FullyEncoded).toStdString());
    });
    QObject::connect(browser_, &QWebEngineView::titleChanged, browser_,
                     [this](const QString& title) { OnTitleChange(title.toStdString()); });
    QObject::connect(browser_, &QWebEngineView::loadFinished, browser_, [this](bool ok) {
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
        browser_->disconnect();
        browser_->page()->disconnect();
        delete browser_;
        browser_ = nullptr;
    }
    CView::OnDestroy();
}

BOOL CHtmlView::Navigate(const std::string& url, DWORD, const char* targetFrame,
                         const char* postData, const char* headers) {
    if (!browser_ || (targetFrame && *targetFrame) || (postData && *postData) ||
        (headers && *headers))
        return FALSE;
    const QUrl address(QString::fromStdString(ToAddress(url)));
    if (!address.isValid())
        return FALSE;
    if (!MayLoad(url)) {
        // Reported after the call, as the browser reports a page it could not load.
        const std::string shown = address.toString(QUrl::FullyEncoded).toStdString();
        QTimer::singleShot(0, browser_, [this, shown] { OnNavigateError(shown); });
        return TRUE;
    }
    browser_->setUrl(address);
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
