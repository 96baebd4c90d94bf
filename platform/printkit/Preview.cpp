/*
 * Shows a document's pages in a window with a toolbar, and lets the user turn, zoom, scroll and
 * print them. Buttons and keys change the page, zoom or scroll position and invalidate the window;
 * painting then works out the layout afresh and has VpeDrawPage play the page. The window and its
 * document point at each other, and either can start the end. Closing the window closes the
 * document too, while closing the document first destroys the window. The document pointer is
 * cleared during destruction, so most handlers check it.
 */
#include "platform/printkit/Preview.h"

#include "platform/crt/Format.h"
#include "platform/gdi/PrinterSetup.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/PaintDC.h"
#include "platform/ui/PrintDialog.h"

#include <algorithm>
#include <strings.h>

namespace platform::printkit {

using namespace platform::gdi;
using namespace platform::ui;

bool CVpePreviewWnd::Open(const CRect* rect, bool show) {
    const CRect place = rect ? *rect : CRect{60, 40, 660, 912};
    if (!CreateEx(0, nullptr, m_doc->title.c_str(), WS_OVERLAPPEDWINDOW, place, nullptr, 0))
        return false;
    SetOwner(m_doc->parent);
    struct Button {
        UINT id;
        const char* text;
        int width;
    };
    // The buttons are laid out left to right with gaps of 4: the first spans 4 to 84, the second
    // starts at 88.
    int x = 4;
    for (const Button& b :
         {Button{kPreviousPage, "< &Previous", 80}, Button{kNextPage, "&Next >", 80},
          Button{kZoomOut, "Zoom &Out", 76}, Button{kZoomIn, "Zoom &In", 76},
          Button{kPrint, "&Print...", 70}, Button{kClose, "&Close", 60}}) {
        auto button = std::make_unique<CButton>();
        if (!button->Create(b.text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                            CRect{x, 4, x + b.width, kToolbarHeight - 4}, this, b.id))
            return false;
        // The list owns the control objects; they are looked up by id afterwards.
        m_bar.push_back(std::move(button));
        x += b.width + 4;
    }
    auto label = std::make_unique<CStatic>();
    if (!label->Create("", WS_CHILD | WS_VISIBLE | SS_LEFT,
                       CRect{x + 6, 9, x + 150, kToolbarHeight - 6}, this, kPageLabel))
        return false;
    m_bar.push_back(std::move(label));
    UpdateToolbar();
    if (show)
        ShowWindow(SW_SHOW);
    return true;
}

// Brings the buttons and the page label in line with the current state, so it must follow each
// change of page or zoom. Without a document the page count is 0, which disables Next and Print.
void CVpePreviewWnd::UpdateToolbar() {
    const int pages = m_doc ? VpeGetPageCount(m_doc) : 0;
    auto enable = [&](UINT id, bool on) {
        if (CWnd* w = GetDlgItem(static_cast<int>(id)))
            w->EnableWindow(on ? TRUE : FALSE);
    };
    enable(kPreviousPage, m_page > 1);
    enable(kNextPage, m_page < pages);
    enable(kZoomOut, m_zoom > 1);
    enable(kZoomIn, m_zoom < 8);
    enable(kPrint, m_doc != nullptr);
    if (CWnd* label = GetDlgItem(kPageLabel))
        label->SetWindowText(platform::crt::Format("Page %d of %d", m_page, pages).c_str());
}

void CVpePreviewWnd::SetPage(int page) {
    if (!m_doc)
        return;
    // Callers may pass one page too few or too many; the clamp keeps the current page in range,
    // which OnPaint relies on when it indexes the pages.
    m_page = std::clamp(page, 1, VpeGetPageCount(m_doc));
    m_scroll = {0, 0};
    UpdateToolbar();
    Invalidate();
}

void CVpePreviewWnd::SetZoom(int zoom) {
    // Buttons halve or double the zoom, giving 1, 2, 4 and 8. Zooming out at 1 asks for 1 / 2 = 0
    // and stays at 1.
    m_zoom = std::clamp(zoom, 1, 8);
    if (m_zoom == 1)
        m_scroll = {0, 0};
    UpdateToolbar();
    Invalidate();
}

void CVpePreviewWnd::Print() {
    if (!m_doc)
        return;
    // A PDF device without its file asks for one, as printing from the print dialog does.
    DEVNAMES names;
    if (!m_doc->devNames.empty() &&
        ParseDevNames(m_doc->devNames.data(), m_doc->devNames.size(), names) &&
        (strcasecmp(names.device.c_str(), "PDF") == 0 ||
         strcasecmp(names.driver.c_str(), "PDF") == 0) &&
        names.output.empty()) {
        CFileDialog file(FALSE, "pdf", (PdfFileIn({}, "Report", false)).c_str(),
                         OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, "PDF Files (*.pdf)|*.pdf||", this);
        // Cancelling the dialog prints nothing and leaves the document's printer as it was.
        if (file.DoModal() != IDOK)
            return;
        names.output = file.GetPathName();
        // The chosen file is stored in the document, so a later print with this printer setup goes
        // to the same file without asking.
        m_doc->devNames = EncodeDevNames(names);
    }
    if (VpePrintDoc(m_doc, 0) != 0)
        MessageBox(("The report could not be printed: " + VpeGetPrintError(m_doc)).c_str(), nullptr,
                   MB_OK | MB_ICONEXCLAMATION);
}

BOOL CVpePreviewWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    // The low word of the parameter carries the control's id.
    const UINT id = static_cast<UINT>(wParam & 0xFFFF);
    switch (id) {
    case kPreviousPage:
        SetPage(m_page - 1);
        return TRUE;
    case kNextPage:
        SetPage(m_page + 1);
        return TRUE;
    case kZoomOut:
        SetZoom(m_zoom / 2);
        return TRUE;
    case kZoomIn:
        SetZoom(m_zoom * 2);
        return TRUE;
    case kPrint:
        Print();
        return TRUE;
    case kClose:
        // The window object deletes itself during this call, so no member may be touched
        // afterwards.
        DestroyWindow();
        return TRUE;
    default:
        return CWnd::OnCommand(wParam, lParam);
    }
}

void CVpePreviewWnd::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    // The page is fitted to the window, so a new size moves and rescales all of it.
    Invalidate();
}

void CVpePreviewWnd::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    dc.FillSolidRect(CRect{0, 0, client.right, kToolbarHeight}, face);
    // The desk below the toolbar.
    client.top = kToolbarHeight;
    dc.FillSolidRect(client, RGB(128, 128, 128));
    if (!m_doc)
        return;
    const detail::Page& page = m_doc->pages[static_cast<size_t>(m_page) - 1];
    // The whole page fitted into the desk with a margin, at one scale both ways, then zoomed.
    constexpr int kMargin = 10;
    const int w = std::max(1, client.Width() - 2 * kMargin),
              h = std::max(1, client.Height() - 2 * kMargin);
    // Pixels per kit unit; the smaller ratio makes both directions fit. In a space of 600 by 841,
    // a page of 2100 by 2970 gets 0.283.
    const double scale =
        std::min(static_cast<double>(w) / page.width, static_cast<double>(h) / page.height) *
        m_zoom;
    // Turned into a whole resolution, rounded down: 0.283 * 254 gives 71, and the page becomes 587
    // by 830 pixels. Sheet and contents use this same number and so agree.
    const int dpi = std::max(1, static_cast<int>(scale * 254.0));
    const int pw = MulDiv(page.width, dpi, 254), ph = MulDiv(page.height, dpi, 254);
    int x = client.left + (client.Width() - pw) / 2, y = client.top + (client.Height() - ph) / 2;
    // A page wider than the desk is scrolled instead of centred. For 1000 pixels on a desk of 600
    // the range is 0 to 420; at 420 the page's right edge lies 10 pixels inside the desk. The
    // upper limit depends on the layout, so it is applied here.
    if (pw > client.Width()) {
        m_scroll.x = std::clamp(m_scroll.x, 0, pw - client.Width() + 2 * kMargin);
        x = client.left + kMargin - m_scroll.x;
    }
    if (ph > client.Height()) {
        m_scroll.y = std::clamp(m_scroll.y, 0, ph - client.Height() + 2 * kMargin);
        y = client.top + kMargin - m_scroll.y;
    }
    // Clipped to the desk before the origin moves, so a page scrolled upwards cannot paint over
    // the toolbar.
    dc.IntersectClipRect(client);
    dc.FillSolidRect(CRect{x, y, x + pw, y + ph}, RGB(255, 255, 255));
    // Puts the page's corner at 0, 0, where VpeDrawPage expects it. The next clip is relative to
    // this origin and cuts off whatever reaches beyond the sheet.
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
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN: {
        const int step = 40;
        m_scroll.x += key == VK_LEFT ? -step : key == VK_RIGHT ? step : 0;
        m_scroll.y += key == VK_UP ? -step : key == VK_DOWN ? step : 0;
        // Only the lower limit is applied here; OnPaint applies the upper one.
        m_scroll = {std::max(0, m_scroll.x), std::max(0, m_scroll.y)};
        Invalidate();
        break;
    }
    default:
        CWnd::OnKeyDown(key, repeat, flags);
        break;
    }
}

void CVpePreviewWnd::OnDestroy() {
    // Announced once, while the document still exists, so the owner can empty its caches.
    if (m_doc && !m_announced) {
        // Set before the message goes out, so that a nested destruction does not announce it
        // again.
        m_announced = true;
        detail::Notify(m_doc, kVpeDestroyWindow);
    }
    CWnd::OnDestroy();
}

void CVpePreviewWnd::PostNcDestroy() {
    // The window owns its document, unless the document is being closed and ends it.
    if (VpeDocument* doc = std::exchange(m_doc, nullptr)) {
        // Cleared before VpeCloseDoc, which would otherwise destroy this window a second time.
        doc->preview = nullptr;
        if (!doc->closing)
            VpeCloseDoc(doc);
    }
    // Must come last, and requires a window created with new, as VpePreviewDoc does.
    delete this;
}

} // namespace platform::printkit
