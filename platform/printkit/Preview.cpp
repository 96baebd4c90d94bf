#include "platform/printkit/Preview.h"

#include "platform/ui/PaintDC.h"

#include <algorithm>

namespace platform::printkit {

using namespace platform::gdi;
using namespace platform::ui;

bool CVpePreviewWnd::Open(const CRect* rect, bool show) {
    const CRect place = rect ? *rect : CRect{60, 40, 660, 880};
    if (!CreateEx(0, nullptr, m_doc->title.c_str(), WS_OVERLAPPEDWINDOW, place, nullptr, 0))
        return false;
    SetOwner(m_doc->parent);
    if (show)
        ShowWindow(SW_SHOW);
    return true;
}

void CVpePreviewWnd::SetPage(int page) {
    if (!m_doc)
        return;
    m_page = std::clamp(page, 1, VpeGetPageCount(m_doc));
    Invalidate();
}

void CVpePreviewWnd::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(client, RGB(128, 128, 128));
    if (!m_doc)
        return;
    const detail::Page& page = m_doc->pages[static_cast<size_t>(m_page) - 1];
    // The whole page fitted into the window with a margin, at one scale both ways.
    constexpr int kMargin = 10;
    const int w = std::max(1, client.Width() - 2 * kMargin),
              h = std::max(1, client.Height() - 2 * kMargin);
    const double scale =
        std::min(static_cast<double>(w) / page.width, static_cast<double>(h) / page.height);
    const int dpi = std::max(1, static_cast<int>(scale * 254.0));
    const int pw = MulDiv(page.width, dpi, 254), ph = MulDiv(page.height, dpi, 254);
    const int x = (client.Width() - pw) / 2, y = (client.Height() - ph) / 2;
    dc.FillSolidRect(CRect{x, y, x + pw, y + ph}, RGB(255, 255, 255));
    dc.SetViewportOrg(x, y);
    dc.IntersectClipRect(0, 0, pw, ph);
    VpeDrawPage(m_doc, m_page, dc, dpi, dpi);
}

void CVpePreviewWnd::OnKeyDown(UINT key, UINT repeat, UINT flags) {
    switch (key) {
    case VK_NEXT:
        SetPage(m_page + 1);
        break;
    case VK_PRIOR:
        SetPage(m_page - 1);
        break;
    case VK_HOME:
        SetPage(1);
        break;
    case VK_END:
        SetPage(m_doc ? VpeGetPageCount(m_doc) : 1);
        break;
    default:
        CWnd::OnKeyDown(key, repeat, flags);
        break;
    }
}

void CVpePreviewWnd::OnDestroy() {
    // Announced once, while the document still exists, so the owner can empty its caches.
    if (m_doc && !m_announced) {
        m_announced = true;
        detail::Notify(m_doc, kVpeDestroyWindow);
    }
    CWnd::OnDestroy();
}

void CVpePreviewWnd::PostNcDestroy() {
    // The window owns its document, unless the document is being closed and ends it.
    if (VpeDocument* doc = std::exchange(m_doc, nullptr)) {
        doc->preview = nullptr;
        if (!doc->closing)
            VpeCloseDoc(doc);
    }
    delete this;
}

} // namespace platform::printkit
