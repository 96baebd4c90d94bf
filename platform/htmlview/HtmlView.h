#pragma once
// A view that shows web pages: the embedded browser (Qt WebEngine) fills the view's whole
// area. Navigate takes an address ("http://...", "about:blank", "file:///...") or a path
// of a local file in the system or the native form. The notifications come on the
// window thread as the browser reports them: OnNavigateComplete2 when the page starts to
// show, OnTitleChange when its title is known, OnDocumentComplete when it is loaded,
// OnNavigateError when it could not be loaded.
//
// The browser runs its pages in helper processes with the browser's own sandbox; where
// that cannot run (a root account), the environment must switch it off
// (QTWEBENGINE_DISABLE_SANDBOX=1), which this layer does not do by itself.

#include "platform/ui/DocView.h"

#include <string>

class QWebEngineView;

namespace platform::ui {

class CHtmlView : public CView {
public:
    DECLARE_DYNAMIC(CHtmlView)
    CHtmlView();
    ~CHtmlView() override;

    // Starts the navigation to the address or local file; the page loads afterwards
    // (OnDocumentComplete). The flags are taken for the callers' sake: the embedded
    // browser keeps its own history and cache. A target frame, post data or headers are
    // not supported: FALSE, as for a view not yet created or an address that is no URL.
    BOOL Navigate(const std::string& url, DWORD flags = 0, const char* targetFrame = nullptr,
                  const char* postData = nullptr, const char* headers = nullptr);
    // The address the view shows (empty before the first navigation) and the page title.
    std::string GetLocationURL() const;
    std::string GetLocationName() const;
    // True while a page is being loaded.
    BOOL GetBusy() const { return busy_ ? TRUE : FALSE; }
    void Stop();
    void Refresh();
    void GoBack();
    void GoForward();

    // Shows the page of a local file as a page of the given web address: its scripts and
    // requests then belong to that server's origin, so that the page may load from and
    // ask that server (and, by the browser's same-origin rule, only it) without the
    // server naming local pages as its peers. FALSE when the view is not created, the
    // address is no http or https address or the file cannot be read.
    BOOL NavigateAs(const std::string& path, const std::string& address);

    // The address Navigate turns a text into: an address stays as it is, a local path
    // becomes its file address.
    static std::string ToAddress(const std::string& url);
    // Whether the browser may be sent to the address: an address of another scheme, a
    // missing file (the browser reports it) and a regular file of a page's size may; a
    // folder's contents, a device, a pipe or a socket (whose reading may never end) and a
    // file over kPageLimit may not, and Navigate reports them as it reports a page that
    // could not be loaded (OnNavigateError).
    static bool MayLoad(const std::string& url);
    static constexpr uint64_t kPageLimit = uint64_t{64} << 20;

    // The browser, for the toolkit's own signals (null before the view is created).
    QWebEngineView* GetBrowser() const { return browser_; }

    virtual void OnNavigateComplete2(const std::string& url);
    virtual void OnTitleChange(const std::string& title);
    virtual void OnDocumentComplete(const std::string& url);
    virtual void OnNavigateError(const std::string& url);

protected:
    int OnCreate(CREATESTRUCT* cs) override;
    void OnSize(UINT nType, int cx, int cy) override;
    void OnDestroy() override;

private:
    QWebEngineView* browser_ = nullptr;
    class PageGate;
    PageGate* gate_ = nullptr; // owned by the browser
    bool busy_ = false;
};

} // namespace platform::ui
