#pragma once
// The print kit's preview: a modeless window of whole pages that owns its document, with
// the kit's toolbar above the page: previous and next page, zoom out and in, print, close,
// and the page shown ("Page 1 of 3"). Page Down / Page Up (and Home / End) turn the pages;
// the arrow keys move a zoomed page.

#include "platform/printkit/Internal.h"
#include "platform/ui/Controls.h"

#include <memory>

namespace platform::printkit {

class CVpePreviewWnd : public CWnd {
public:
    // The toolbar's buttons (child window identifiers) and the page label.
    enum : platform::ui::UINT {
        kPreviousPage = 101,
        kNextPage = 102,
        kZoomOut = 103,
        kZoomIn = 104,
        kPrint = 105,
        kClose = 106,
        kPageLabel = 107
    };
    static constexpr int kToolbarHeight = 32;

    explicit CVpePreviewWnd(VpeDocument* doc) : m_doc(doc) {}
    bool Open(const CRect* rect, bool show);
    int GetPage() const { return m_page; }
    void SetPage(int page);
    // 1 shows the whole page; each step in doubles it, up to 8.
    int GetZoom() const { return m_zoom; }
    void SetZoom(int zoom);
    // The toolbar's print: the document's printer (a PDF file asked for when it names
    // none); a failure is shown with its cause.
    void Print();

protected:
    platform::ui::BOOL OnCommand(platform::ui::WPARAM wParam, platform::ui::LPARAM lParam) override;
    void OnSize(platform::ui::UINT type, int cx, int cy) override;
    void OnPaint() override;
    platform::ui::BOOL OnEraseBkgnd() override { return platform::ui::TRUE; }
    void OnKeyDown(platform::ui::UINT key, platform::ui::UINT repeat,
                   platform::ui::UINT flags) override;
    void OnDestroy() override;
    void PostNcDestroy() override;

private:
    void UpdateToolbar();

    VpeDocument* m_doc;
    int m_page = 1;
    int m_zoom = 1;
    platform::gdi::CPoint m_scroll{
        0, 0}; // device pixels of a zoomed page scrolled off at the top left
    bool m_announced = false;
    std::vector<std::unique_ptr<platform::ui::CWnd>> m_bar;
};

} // namespace platform::printkit
