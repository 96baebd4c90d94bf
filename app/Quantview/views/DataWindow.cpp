/*
 * Shows spectra in a child window and turns mouse input into selections, zooms and data tips.
 * OnPaint composes invalidated areas from the data in m_memDC and copies them to m_screenDC, the
 * picture that goes to the window; the data cursor and the rubber bands are drawn straight onto
 * m_screenDC and shown with PresentSurface. Both surfaces exist only after the first OnSize with a
 * real size. Mouse messages settle the active mode, then go through a Process method to the
 * gesture for that mode. The mode and the in-operation flag are static, so all data windows share
 * them, and CDataTip asks its owner for the text when its wait is over.
 */
#include "app/Quantview/views/DataWindow.h"

#include "app/Quantview/document/QuantviewDoc.h"
#include "app/Quantview/drawing/SpectrumDraw.h"
#include "app/Quantview/program/Options.h"
#include "app/Quantview/program/QuantviewApp.h"
#include "app/Quantview/program/QuantviewStrings.h"
#include "app/support/PKException.h"
#include "app/support/exception/ExceptionHandling.h"
#include "platform/crt/Format.h"
#include "platform/ui/Controls.h"
#include "platform/ui/PaintDC.h"

#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace VEXA::PEAKORA {

namespace gdi = platform::gdi;
namespace ui = platform::ui;
using PELT::CPELTPtr;
using PELT::IData2D;

namespace {

constexpr UINT kColorChangeMessage = 0x8000; // WM_APP
constexpr int kBandOutline = 1;
constexpr int kBandInversion = 2;

CRect Normalized(CRect r) {
    r.NormalizeRect();
    return r;
}

// An empty rectangle counts as nothing, so a cleared dirty area does not pull the result to the
// origin: (0, 0, 0, 0) with (10, 10, 20, 20) gives (10, 10, 20, 20), not (0, 0, 20, 20).
CRect Union(const CRect& a, const CRect& b) {
    if (a.IsRectEmpty())
        return b;
    if (b.IsRectEmpty())
        return a;
    return CRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                 std::max(a.bottom, b.bottom));
}

CRect Intersect(const CRect& a, const CRect& b) {
    CRect r(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom));
    // Rectangles that merely touch share no pixel, as right and bottom are exclusive. They give
    // the all-zero rectangle, which IsRectEmpty and Union recognise as empty.
    if (r.left >= r.right || r.top >= r.bottom)
        return CRect(0, 0, 0, 0);
    return r;
}

bool Has(const CPELTPtr<IData2D>& data) {
    return data && data->GetXData() && data->GetYData();
}

} // namespace

CMouseStati CDataWindow::m_OrgMouseStatus;
CMouseStati CDataWindow::m_MouseStatus;
bool CDataWindow::m_bOrgMouseStatusChanged = false;
bool CDataWindow::m_bMouseInOperation = false;
IDataWindowFrame* CDataWindow::s_pFrame = nullptr;
CDataWindow* CDataWindow::s_pHovered = nullptr;
std::vector<CDataWindow*> CDataWindow::s_windows;

// ---------------------------------------------------------------- status-bar texts

std::string IDataWindowFrame::StatusBarXText(double x, int precision) {
    // The precision is the number of decimals: 500.26 with precision 1 reads "x = 500.3".
    return platform::crt::Format("x = %.*f", precision, x);
}

std::string IDataWindowFrame::StatusBarYText(double y) {
    return platform::crt::Format("y = %.*f", 2, y);
}

// ---------------------------------------------------------------- the data tip

ITipTimer* CDataTip::s_pTimer = nullptr;

namespace {

// Query measures with this font and OnPaint draws with it; the tip's size fits its text only as
// long as both use the same one.
gdi::LOGFONT TipFont() {
    gdi::LOGFONT font;
    font.lfHeight = -12;
    font.lfFaceName = "Arial";
    return font;
}

// Splits at each line feed and keeps empty lines, so "a\n" gives "a" and an empty line. The result
// has at least one entry, even for an empty text.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t from = 0;
    for (;;) {
        const size_t to = text.find('\n', from);
        lines.push_back(text.substr(from, to == std::string::npos ? std::string::npos : to - from));
        if (to == std::string::npos)
            return lines;
        from = to + 1;
    }
}

} // namespace

CDataTip::~CDataTip() {
    // The timer source was handed a pointer to this tip, so both waits are stopped before the
    // object goes away.
    if (s_pTimer) {
        s_pTimer->Stop(this, kShowTimer);
        s_pTimer->Stop(this, kPopTimer);
    }
}

void CDataTip::SetTimerSource(ITipTimer* timer) {
    s_pTimer = timer;
}

// A timer source, once set, replaces the window timers of all tips, as it is static. With neither
// a source nor a window no wait is started, and OnTipTimer is not reached from here.
void CDataTip::StartTimer(int id, int milliseconds) {
    if (s_pTimer)
        s_pTimer->Start(this, id, milliseconds);
    else if (m_hWnd)
        SetTimer(static_cast<uintptr_t>(id), static_cast<UINT>(milliseconds));
}

void CDataTip::StopTimer(int id) {
    if (s_pTimer)
        s_pTimer->Stop(this, id);
    else if (m_hWnd)
        KillTimer(static_cast<uintptr_t>(id));
}

void CDataTip::OnTimer(uintptr_t id) {
    KillTimer(id); // each wait fires once
    OnTipTimer(static_cast<int>(id));
}

BOOL CDataTip::CreateTip(CDataWindow* owner) {
    // The owner is kept even if creating the window fails; Query then still fetches the text and
    // only skips showing it.
    m_pOwner = owner;
    if (!CreateEx(0, "", "", ui::WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0))
        return FALSE;
    SetOwner(owner);
    return TRUE;
}

void CDataTip::Query(CPoint client) {
    if (!m_pOwner)
        return;
    DATATIPTEXT request;
    request.ptMouse = client;
    ++m_nQueries;
    // The length is bounded by the buffer, so a text that fills szText without a terminator is
    // still read correctly. When the owner has no text for the point, the string becomes empty and
    // the tip is hidden below.
    m_strText = m_pOwner->GetDataTipText(request)
                    ? std::string(request.szText, strnlen(request.szText, sizeof request.szText))
                    : std::string();
    if (!m_hWnd)
        return;
    if (m_strText.empty()) {
        ShowWindow(ui::SW_HIDE);
        return;
    }
    // Below right of the mouse, one line per text line.
    const gdi::LOGFONT font = TipFont();
    int width = 0, height = 0;
    for (const std::string& line : Lines(m_strText)) {
        // An empty line is measured as a space so that it still takes up a line's height. OnPaint
        // does the same, which keeps both layouts in step.
        const gdi::CSize extent = ui::MeasureText(font, line.empty() ? " " : line);
        width = std::max(width, static_cast<int>(extent.cx));
        height += extent.cy;
    }
    CPoint p(client.x + 12, client.y + 18);
    m_pOwner->ClientToScreen(&p);
    // The extra 8 and 4 pixels are the margins OnPaint leaves: 4 at the left and right, 2 above
    // and 2 below. A text 60 wide with two lines of 15 gets a tip of 68 by 34. Lines are not
    // wrapped, so one beyond m_nMaxTipWidth is cut.
    SetWindowPos(ui::ZOrder::TopMost, p.x, p.y, std::min(width + 8, m_nMaxTipWidth), height + 4,
                 ui::SWP_NOACTIVATE);
    ShowWindow(ui::SW_SHOWNOACTIVATE);
    Invalidate();
}

void CDataTip::Activate(BOOL on) {
    if (!on) {
        // Whether the tip is showing has to be read before it is hidden below. The next activation
        // uses it to choose between the reshow delay and the initial delay.
        m_bReshow = m_hWnd && IsWindowVisible();
        m_bActive = FALSE;
        m_bPending = false;
        StopTimer(kShowTimer);
        StopTimer(kPopTimer);
        if (m_hWnd)
            ShowWindow(ui::SW_HIDE);
        return;
    }
    if (m_bActive)
        return;
    // Activating only starts the wait; the text is fetched when the timer fires, for wherever the
    // mouse is then. Activating an active tip does nothing, so a new text needs an Activate(FALSE)
    // first.
    m_bActive = TRUE;
    m_bPending = true;
    StartTimer(kShowTimer, m_bReshow ? m_nReshowDelay : m_nInitialDelay);
    m_bReshow = false;
}

void CDataTip::OnTipTimer(int id) {
    if (id == kShowTimer) {
        // A wait that fires after the tip was switched off, or after it was already served, must
        // not bring the tip up.
        if (!m_bActive || !m_bPending)
            return;
        m_bPending = false;
        Query(m_pOwner ? m_pOwner->GetLastMousePoint() : CPoint(-1, -1));
        // Query hides the tip when there is no text, so the time until it closes itself runs only
        // if something is really showing.
        if (m_hWnd && IsWindowVisible())
            StartTimer(kPopTimer, m_nAutoPopDelay);
    } else if (id == kPopTimer) {
        // It stays active: the next activation waits for a new text.
        if (m_hWnd)
            ShowWindow(ui::SW_HIDE);
    }
}

void CDataTip::RelayEvent(const ui::MSG& msg) {
    // Only a tip that is already on screen follows the mouse. Before that the show timer is in
    // charge, and after the pop timer has hidden it, moves do not bring it back.
    if (!m_bActive || m_bPending || msg.message != ui::WM_MOUSEMOVE || !m_hWnd ||
        !IsWindowVisible())
        return;
    Query(CPoint(ui::GET_X_LPARAM(msg.lParam), ui::GET_Y_LPARAM(msg.lParam)));
}

void CDataTip::OnPaint() {
    ui::CPaintDC dc(this);
    CRect r;
    GetClientRect(&r);
    dc.FillSolidRect(r, 0xE1FFFF); // the info colour
    dc.FrameRect(r, gdi::CBrush::FromHandle(
                        static_cast<gdi::HBRUSH>(gdi::GetStockObject(gdi::BLACK_BRUSH))));
    const gdi::LOGFONT font = TipFont();
    dc.SelectFont(font);
    dc.SetBkMode(gdi::TRANSPARENT);
    dc.SetTextColor(0);
    int y = r.top + 2;
    for (const std::string& line : Lines(m_strText)) {
        const int h = ui::MeasureText(font, line.empty() ? " " : line).cy;
        CRect text(r.left + 4, y, r.right - 4, y + h);
        dc.DrawText(line, text, gdi::DT_LEFT | gdi::DT_SINGLELINE | gdi::DT_NOPREFIX);
        y += h;
    }
}

// ---------------------------------------------------------------- creation and painting

CDataWindow::CDataWindow()
    : m_crBackground(DisplayOptions().m_MSDataBackgroundColor),
      m_pTransformX(new CTransformImplDI(CTransformLinearDI())),
      m_pTransformY(new CTransformImplDI(CTransformLinearDI())) {
    // SetOriginalMouseMode reaches the windows through this list, so each one is in it from
    // construction to destruction.
    s_windows.push_back(this);
}

CDataWindow::~CDataWindow() {
    // The window leaves the shared list and the hover pointer first, since other windows would
    // otherwise go on using a dead object. The drawing tool belongs to this window and is deleted
    // with it.
    s_windows.erase(std::remove(s_windows.begin(), s_windows.end(), this), s_windows.end());
    if (s_pHovered == this)
        s_pHovered = nullptr;
    delete m_pDrawTool;
    m_pDrawTool = nullptr;
    if (m_toolTip.m_hWnd)
        m_toolTip.DestroyWindow();
    if (m_hWnd)
        DestroyWindow();
}

BOOL CDataWindow::CreateDataWindow(ui::CWnd* parent, const CRect& rect, UINT id, DWORD style) {
    return CreateEx(0, "", "", style | ui::WS_CHILD, rect, parent, id);
}

int CDataWindow::OnCreate(ui::CREATESTRUCT* cs) {
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    MapMessage(kColorChangeMessage, &CDataWindow::OnColorChange);
    // The data cursor follows every move, with or without a button held.
    if (QWidget* widget = GetQWidget())
        widget->setMouseTracking(true);
    // The second set of resources is for a 3-D arrow pointer; this system has no cursor
    // scheme of that kind, so the first set is used.
    m_dataCursor.Initialize(this, 360, 359);
    Initialize();
    // A missing tip does not fail the window. The code that uses the tip for mouse input checks
    // its handle first, so the window works without it.
    if (!m_toolTip.CreateTip(this))
        return 0;
    m_toolTip.m_nMaxTipWidth = 32767;
    m_toolTip.m_nAutoPopDelay = 32767;
    m_toolTip.m_nInitialDelay = 200;
    m_toolTip.m_nReshowDelay = 200;
    return 0;
}

void CDataWindow::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    // A window without an area keeps its old surfaces and pixel ranges; mapping the data onto zero
    // pixels would be of no use.
    if (cx <= 0 || cy <= 0)
        return;
    if (m_memDC.m_hDC) {
        m_memDC.Resize(cx, cy);
        m_screenDC.Resize(cx, cy);
    } else {
        m_memDC.Create(nullptr, cx, cy);
        m_screenDC.Create(nullptr, cx, cy);
    }
    m_pTransformX->SetDestinationRange(0, cx);
    // The range runs from the bottom up because pixel rows count downwards. In a window 200 high
    // the smallest value lands on row 200 and the largest on row 0.
    m_pTransformY->SetDestinationRange(cy, 0);
    m_rcDirty = CRect(0, 0, cx, cy);
}

void CDataWindow::InvalidateRect(const CRect* r, BOOL bErase) {
    CRect client;
    GetClientRect(&client);
    // The area is recorded here as well as in the system's update region. A paint started by
    // PresentSurface composes only what m_rcDirty holds, so a change of the data that went round
    // this method could be missed. Areas add up to one bounding rectangle until OnPaint clears it.
    m_rcDirty = Union(m_rcDirty, r ? Intersect(*r, client) : client);
    CWnd::InvalidateRect(r, bErase);
}

gdi::CDC* CDataWindow::GetSurfaceDC() {
    return m_screenDC.m_hDC ? &m_screenDC : nullptr;
}

void CDataWindow::PresentSurface(const CRect& area) {
    // OnPaint copies the screen picture to the window at its end anyway, so a call from within it,
    // such as when the cursor is hidden or shown, must not start a second paint.
    if (!m_hWnd || !IsWindowVisible() || m_bInPaint)
        return;
    // The flag tells OnPaint that the picture in m_screenDC is already right and only has to be
    // shown. It holds just for the call, so the paint has to happen inside RedrawNow.
    m_bPresenting = true;
    RedrawNow(area);
    m_bPresenting = false;
}

gdi::COLORREF CDataWindow::GetScreenPixel(int x, int y) const {
    // Without a surface the result has its top byte set, which no RGB colour has.
    return m_screenDC.m_hDC ? m_screenDC.GetPixel(x, y) : 0xFFFFFFFF;
}

void CDataWindow::OnPaint() {
    ui::CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    CRect update;
    GetUpdateRect(&update);
    if (!m_memDC.m_hDC || client.IsRectEmpty())
        return;
    // A paint that only shows the screen picture composes what was invalidated; any
    // other paint composes its whole area from the data.
    const CRect compose = Intersect(m_bPresenting ? m_rcDirty : Union(update, m_rcDirty), client);
    // Without an update area the whole client area is shown. What is composed and what is shown
    // can differ, because a presenting paint may show an area that needs no composing.
    const CRect show = Intersect(update.IsRectEmpty() ? client : update, client);
    if (!compose.IsRectEmpty()) {
        // This has to be set before the cursors are hidden, as hiding them calls PresentSurface.
        m_bInPaint = true;
        const CRect spriteBefore =
            m_dataCursor.GetShowCount() > 0 ? m_dataCursor.GetSpriteRect() : CRect();
        // The sprite goes before the new picture arrives and returns after it, so that its saved
        // background is taken from the new picture. Left in place, the next Hide would paste a
        // piece of the old one over it.
        HideCursors();
        gdi::CRgn clip;
        clip.CreateRectRgnIndirect(&compose);
        m_memDC.SelectClipRgn(&clip);
        m_memDC.FillSolidRect(compose, m_crBackground);
        DrawData(&m_memDC, client, compose);
        DrawSelection(&m_memDC, client, compose);
        if (m_pDrawTool)
            m_pDrawTool->Draw(&m_memDC);
        m_screenDC.BitBlt(compose.left, compose.top, compose.Width(), compose.Height(), &m_memDC,
                          compose.left, compose.top, gdi::SRCCOPY);
        m_memDC.SelectClipRgn(nullptr);
        m_rcDirty = CRect(0, 0, 0, 0);
        ShowCursors();
        m_bInPaint = false;
        // The sprite's areas beyond this paint changed on the screen picture too; they
        // are shown by a paint of their own.
        const CRect spriteAfter =
            m_dataCursor.GetShowCount() > 0 ? m_dataCursor.GetSpriteRect() : CRect();
        // The union equals the shown area only if the sprite lies wholly within it. With (0, 0,
        // 50, 50) shown, a sprite at (45, 29, 56, 40) widens it to 56 and gets its own paint. The
        // base class method is called directly, so the area is not added to m_rcDirty.
        for (const CRect& sprite : {spriteBefore, spriteAfter})
            if (!sprite.IsRectEmpty() && Union(sprite, show) != show)
                CWnd::InvalidateRect(&sprite, FALSE);
    }
    dc.BitBlt(show.left, show.top, show.Width(), show.Height(), &m_screenDC, show.left, show.top,
              gdi::SRCCOPY);
}

void CDataWindow::DrawData(gdi::CDC* dc, const CRect& client, const CRect& update) {
    CDataDescriptorArray keys;
    GetDisplayedData(keys);
    const ITransformXYPtr transform =
        CTransformFactory<double, int>::CreateTransformXY(m_pTransformX.get(), m_pTransformY.get());
    const IDrawObjectPtr object = GetDrawObject(client, transform, keys);
    // With no draw object the area stays as the background OnPaint has just filled in.
    if (object)
        object->Draw(dc, update);
}

void CDataWindow::DrawSelection(gdi::CDC* dc, const CRect& client, const CRect&) {
    if (!m_pTransformX->IsValid() || !m_pTransformY->IsValid())
        return;
    // Two zero X bounds stand for no selection. Two zero Y bounds stand for a selection over the
    // full height, which is why the rectangle takes the client's top and bottom below.
    if (m_boundaries.GetXStart() == 0.0 && m_boundaries.GetXEnd() == 0.0)
        return;
    CRect r = Normalized(GetSelectionRect());
    if (m_boundaries.GetYLinMin() == 0.0 && m_boundaries.GetYLinMax() == 0.0) {
        r.top = client.top;
        r.bottom = client.bottom;
    }
    // The whole selection is inverted although only part of the picture may have been refilled.
    // This relies on the clip region set in OnPaint: without it the untouched part would be
    // inverted a second time and lose its highlight.
    dc->PatBlt(r.left, r.top, r.Width(), r.Height(), gdi::DSTINVERT);
}

const COptions& CDataWindow::DisplayOptions() {
    // If the running application is not a CQuantviewApp, or there is none, default options stand
    // in. They are static, so the returned reference stays valid.
    if (auto* app = dynamic_cast<CQuantviewApp*>(ui::AfxGetApp()))
        return app->m_Options;
    static const COptions defaults;
    return defaults;
}

LRESULT CDataWindow::OnColorChange(WPARAM, LPARAM) {
    m_crBackground = DisplayOptions().m_MSDataBackgroundColor;
    Invalidate(TRUE);
    return 0;
}

void CDataWindow::OnSetFocus(ui::CWnd*) {
    // The data window does not keep the focus but hands it to its view. WM_NCACTIVATE with TRUE
    // then has the view's frame drawn as active.
    if (m_pView && m_pView->GetViewWnd()) {
        ui::CWnd* view = m_pView->GetViewWnd();
        view->SetFocus();
        view->SendMessage(ui::WM_NCACTIVATE, TRUE, 0);
    }
}

BOOL CDataWindow::PreTranslateMessage(ui::MSG* msg) {
    if (msg && msg->hwnd == m_hWnd && m_toolTip.m_hWnd) {
        switch (msg->message) {
        case ui::WM_MOUSEMOVE:
        case ui::WM_LBUTTONDOWN:
        case ui::WM_LBUTTONUP:
        case ui::WM_RBUTTONDOWN:
        case ui::WM_RBUTTONUP:
        case ui::WM_MBUTTONDOWN:
        case ui::WM_MBUTTONUP:
            // The tip only looks at the message; it still goes on to the base class below.
            m_toolTip.RelayEvent(*msg);
            break;
        default:
            break;
        }
    }
    return CWnd::PreTranslateMessage(msg);
}

// ---------------------------------------------------------------- transforms, selection

void CDataWindow::SetXValues(double minimum, double maximum) {
    m_pTransformX->SetSourceRange(minimum, maximum);
    // Without a valid range the selection's bounds cannot be turned into pixels, so the selection
    // is dropped. SetYValues keeps the same rule.
    if (!m_pTransformX->IsValid())
        m_boundaries.SetNull();
    if (m_hWnd)
        Invalidate();
}

void CDataWindow::SetYValues(double linMinimum, double linMaximum, double, double) {
    m_pTransformY->SetSourceRange(linMinimum, linMaximum);
    if (!m_pTransformY->IsValid())
        m_boundaries.SetNull();
    if (m_hWnd)
        Invalidate();
}

// The upper Y bound gives the top, as pixel rows count downwards. For a full-height selection both
// Y bounds are 0 and the height here means nothing; callers put the client's top and bottom in its
// place.
CRect CDataWindow::GetSelectionRect() const {
    return CRect(
        (*m_pTransformX)(m_boundaries.GetXStart()), (*m_pTransformY)(m_boundaries.GetYLinMax()),
        (*m_pTransformX)(m_boundaries.GetXEnd()), (*m_pTransformY)(m_boundaries.GetYLinMin()));
}

bool CDataWindow::GetRangeSelection(double& xStart, double& xEnd, double& yMin,
                                    double& yMax) const {
    // X comes back in ascending order, Y as it is stored. A true result with both Y values 0 means
    // the full height, not a range at zero.
    if (m_boundaries.GetXStart() != 0.0 || m_boundaries.GetXEnd() != 0.0) {
        xStart = std::min(m_boundaries.GetXStart(), m_boundaries.GetXEnd());
        xEnd = std::max(m_boundaries.GetXStart(), m_boundaries.GetXEnd());
        yMin = m_boundaries.GetYLinMin();
        yMax = m_boundaries.GetYLinMax();
        return true;
    }
    xStart = xEnd = yMin = yMax = 0.0;
    return false;
}

bool CDataWindow::SetRangeSelection(double x1, double x2, double y1, double y2) {
    if (!AnyDataAvailable())
        return false;
    // The bounds are stored in ascending order whatever order they come in. Passing 0 for both Y
    // values selects the full height, and 0 for both X values amounts to no selection.
    m_boundaries.SetXStart(std::min(x1, x2));
    m_boundaries.SetXEnd(std::max(x1, x2));
    m_boundaries.SetYLinMin(std::min(y1, y2));
    m_boundaries.SetYLinMax(std::max(y1, y2));
    if (m_hWnd) {
        Invalidate(TRUE);
        UpdateWindow();
    }
    return true;
}

void CDataWindow::DrawBand(const CRect& band, int style) {
    gdi::CDC* dc = GetSurfaceDC();
    if (!dc)
        return;
    // Both styles invert pixels, so drawing the same band twice in the same style restores the
    // picture. Callers depend on this: to remove a band they draw exactly the rectangle and style
    // that are on screen.
    const CRect r = Normalized(band);
    if (style == kBandOutline) {
        // With a black pen this mode inverts what lies under the line, so white turns black and a
        // second pass makes it white again. The null brush leaves the inside untouched.
        const int rop = dc->SetROP2(gdi::R2_NOTXORPEN);
        gdi::CGdiObject* oldBrush = dc->SelectStockObject(gdi::NULL_BRUSH);
        gdi::CGdiObject* oldPen = dc->SelectStockObject(gdi::BLACK_PEN);
        dc->Rectangle(r);
        dc->SelectObject(oldPen ? oldPen->GetSafeHandle() : nullptr);
        dc->SelectObject(oldBrush ? oldBrush->GetSafeHandle() : nullptr);
        dc->SetROP2(rop);
    } else {
        dc->PatBlt(r.left, r.top, r.Width(), r.Height(), gdi::DSTINVERT);
    }
}

void CDataWindow::ClearSelection(CRect& band, int style) {
    HideCursors();
    CRect client;
    GetClientRect(&client);
    // The band is worked out from the bounds just as DrawSelection does it, so inverting it here
    // takes off exactly what was painted. It must therefore run before the bounds are reset.
    band = GetSelectionRect();
    if (m_boundaries.GetYLinMin() == 0.0 && m_boundaries.GetYLinMax() == 0.0) {
        band.top = client.top;
        band.bottom = client.bottom;
    }
    DrawBand(band, style);
    PresentSurface(Normalized(band));
    ShowCursors();
}

void CDataWindow::ClearSelection() {
    // A selection narrower than a pixel has nothing on screen to remove. The bounds are reset in
    // either case, but only after the band has been worked out from them.
    if (GetSelectionRect().Width() != 0 && m_memDC.m_hDC &&
        (m_boundaries.GetXStart() != 0.0 || m_boundaries.GetXEnd() != 0.0)) {
        CRect band;
        ClearSelection(band, kBandInversion);
        m_rcSelection = CRect(0, 0, 0, 0);
    }
    m_boundaries.SetNull();
}

void CDataWindow::StartSelection(const CPoint& point, CRect& band, int style) {
    if (band.left != band.right || band.top != band.bottom) {
        // A band still on screen from an earlier gesture goes first.
        HideCursors();
        DrawBand(band, style);
        PresentSurface(Normalized(band));
        ShowCursors();
    }
    // Left and top stay at the press point as the anchor while right and bottom follow the mouse.
    band = CRect(point.x, point.y, point.x, point.y);
    m_bSelecting = true;
}

void CDataWindow::UpdateSelection(const CPoint& point, CRect& band, int style) {
    // The rectangle may run backwards: a press at (100, 50) and a move to (60, 20) give (100, 50,
    // 60, 20). DrawBand puts the sides in order for drawing, and the anchor is not lost.
    CRect next(band.left, band.top, point.x, point.y);
    UpdateSelectionRect(next, band, style);
}

void CDataWindow::UpdateSelectionRect(const CRect& rect, CRect& band, int style) {
    HideCursors();
    // Drawing the old band again removes it; the new one is drawn in its place.
    DrawBand(band, style);
    DrawBand(rect, style);
    CRect changed = Union(Normalized(band), Normalized(rect));
    changed.InflateRect(1, 1);
    PresentSurface(changed);
    // The band must always hold what is on screen, as the next call removes it by drawing it
    // again.
    band = rect;
    ShowCursors();
}

void CDataWindow::EndSelection(const CPoint& point, CRect& band) {
    band.right = point.x;
    band.bottom = point.y;
    // The anchor is no longer needed, so the sides are put in order here. The caller can take left
    // and top as the smaller pixel values.
    band.NormalizeRect();
    m_bSelecting = false;
}

// ---------------------------------------------------------------- data cursor and tips

PELT::CPELTPtr<IData2D> CDataWindow::GetKeyData(const CDataDescriptor& key) const {
    return m_pDocument ? m_pDocument->GetDataFromDescriptor(key) : PELT::CPELTPtr<IData2D>();
}

bool CDataWindow::IdxAt(const CPELTPtr<IData2D>& data, int pixelX, int* index) const {
    if (!index)
        return false;
    *index = -1;
    if (!data || !data->GetXData())
        return false;
    const double x = m_pTransformX->invers(pixelX);
    int i = -1;
    if (!data->GetXData()->DataToIndex(x, i))
        return false;
    // A position outside the data's part of the arrays is moved to its nearer end: with indexes 10
    // to 200, an index of 250 becomes 200. This needs a start index that is not above the end
    // index.
    i = std::clamp(i, data->GetStartIndex(), data->GetEndIndex());
    *index = i;
    return i >= 0;
}

int CDataWindow::GetClosestDataIndex(const CPELTPtr<IData2D>& data, const CPoint& point) const {
    // Missing data is an error and throws, while data that cannot be searched gives -1. Callers
    // have to be ready for both.
    if (!data)
        throw CPKException(static_cast<int32_t>(0xC82000B4), 3, "Data2D", __FILE__, "", "",
                           __LINE__);
    const auto& xData = data->GetXData();
    const auto& yData = data->GetYData();
    // The search reads both arrays with one index, so they must be equally long. The check of the
    // end index below keeps that index within them.
    if (!xData || !yData || xData->Vector().size() != yData->Vector().size())
        return -1;
    const int start = data->GetStartIndex();
    const int end = data->GetEndIndex();
    int first = -1;
    if (!IdxAt(data, point.x, &first) || first < start || first > end)
        return -1;
    const std::vector<double>& xs = xData->Vector();
    const std::vector<double>& ys = yData->Vector();
    if (end >= static_cast<int>(xs.size()))
        return -1;
    // Pixel maps of the held transforms, without a virtual call per point.
    const auto* tx = dynamic_cast<const CTransformImplDI*>(m_pTransformX.get());
    const auto* ty = dynamic_cast<const CTransformImplDI*>(m_pTransformY.get());
    if (!tx || !ty)
        return -1;
    const CTransformLinearDI& mx = tx->Linear();
    const CTransformLinearDI& my = ty->Linear();
    auto distance = [&](int i, int& px) {
        px = mx(xs[static_cast<size_t>(i)]);
        // The squares are taken in 64 bits, since a point far outside the window in a strongly
        // zoomed view could overflow an int.
        const long long dx = px - point.x;
        const long long dy = my(ys[static_cast<size_t>(i)]) - point.y;
        return dx * dx + dy * dy;
    };
    int px = 0;
    // The starting point is accepted at any distance. The 10 pixel limit applies only to its
    // neighbours, so a mouse beyond the last point still gets an index.
    int best = first;
    long long bestDistance = distance(first, px);
    // The walks rely on ascending x, as their ±10 px limits do: the pixel columns move
    // away from the mouse on each side, so once the horizontal distance alone reaches the
    // best distance no later point can be strictly nearer and the walk ends with the same
    // result.
    auto beyond = [&](int px) {
        const long long dx = px - point.x;
        return dx * dx >= bestDistance;
    };
    // Take the mouse at x = 100 and a first point 1 pixel left and 40 below: 1 + 1600 = 1601. A
    // neighbour 3 right and 5 below scores 9 + 25 = 34 and wins. One at 106 then ends the walk, as
    // 6 * 6 = 36 already exceeds 34. On a tie the point found earlier stays.
    for (int i = first - 1; i >= start; --i) {
        const long long d = distance(i, px);
        if (px < point.x - 10 || beyond(px))
            break;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    for (int i = first + 1; i <= end; ++i) {
        const long long d = distance(i, px);
        if (px > point.x + 10 || beyond(px))
            break;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

bool CDataWindow::DataCursorHitTest(const CPoint& point) const {
    CPoint c;
    m_dataCursor.Get(c);
    const long long dx = point.x - c.x;
    const long long dy = point.y - c.y;
    // The distance is compared squared, which gives a radius of about 7 pixels: 5 across and 4
    // down is 41 and a hit, 5 and 5 is 50 and a miss.
    return dx * dx + dy * dy < 50;
}

bool CDataWindow::UpdateDataCursor(const CPoint& point) {
    const CDataDescriptor key = GetDataDescriptor();
    // The result tells whether there was data to work with, not whether a point was found; the
    // method returns true even when the index is negative.
    if (key.m_nAnalysisPosition == CDataDescriptor::s_InvalidPosition)
        return false;
    const CPELTPtr<IData2D> data = GetKeyData(key);
    if (!Has(data))
        return false;
    const CPoint offset = GetStackedOffset(key);
    // The search runs in the unshifted coordinates of the data. In a stacked view with an offset
    // of (20, -15), a mouse at (120, 85) is looked up at (100, 100), and a point found at (101,
    // 98) gets its cursor at (121, 83).
    const CPoint shifted(point.x - offset.x, point.y - offset.y);
    const int i = GetDataIndexForDataCursor(data, shifted);
    if (i >= 0) {
        CPoint at(PixelOfXValue(data->GetXData()->Vector()[static_cast<size_t>(i)]),
                  PixelOfIntens(data->GetYData()->Vector()[static_cast<size_t>(i)]));
        if (m_bStacked) {
            at.x += offset.x;
            at.y += offset.y;
        }
        CRect client;
        GetClientRect(&client);
        m_dataCursor.Set(at.x, at.y, client.Height());
        UpdateStatusBar(key, i);
    }
    // The tip is left alone during a gesture. Otherwise it comes up when the mouse is near the
    // cursor, is renewed when the cursor moves to another x, and goes when the mouse leaves the
    // cursor's surroundings.
    if (i >= 0 && !m_bMouseInOperation && m_toolTip.m_hWnd) {
        const bool hit = DataCursorHitTest(point);
        CPoint cursor;
        m_dataCursor.Get(cursor);
        if (!hit && m_bToolTipShown) {
            m_toolTip.Activate(FALSE);
            // An anchor of (-1, -1) means that the tip belongs to no data point, so the next hit
            // counts as a move and starts it afresh.
            m_ptTipAnchor = CPoint(-1, -1);
            m_bToolTipShown = false;
        } else if (hit) {
            const bool moved = cursor.x != m_ptTipAnchor.x;
            const bool shown = m_bToolTipShown;
            // The anchor first: the repeated move below comes back here and must find
            // the tip up to date.
            m_ptTipAnchor = cursor;
            m_bToolTipShown = true;
            if (moved) {
                // Off and on again with a fresh move, so the tip asks for the new text.
                m_toolTip.Activate(FALSE);
                RepeatMouseMove();
                m_toolTip.Activate(TRUE);
            } else if (!shown) {
                m_toolTip.Activate(TRUE);
            }
        }
    }
    return true;
}

void CDataWindow::UpdateStatusBar(const CDataDescriptor& key, int index) {
    const CPELTPtr<IData2D> data = GetKeyData(key);
    if (!Has(data) || !s_pFrame || index < 0)
        return;
    const auto& xs = data->GetXData()->Vector();
    const auto& ys = data->GetYData()->Vector();
    // The index comes from outside and is checked against each array by itself, as nothing here
    // ensures that they are equally long.
    if (static_cast<size_t>(index) >= xs.size() || static_cast<size_t>(index) >= ys.size())
        return;
    s_pFrame->SetStatusBarValues(xs[static_cast<size_t>(index)], ys[static_cast<size_t>(index)], 1);
}

void CDataWindow::CalculateStackedOffsets(gdi::CDC* dc, double& dx, double& dy) const {
    dx = dy = 0.0;
    if (m_nStackOffset == 0 || !dc)
        return;
    // A device reporting no width in millimetres counts as 1 mm wide.
    CDrawMultipleSpectra::StackedOffsets(dc->GetDeviceCaps(gdi::HORZSIZE),
                                         dc->GetDeviceCaps(gdi::HORZRES), m_nStackAngle,
                                         m_nStackOffset, dx, dy);
}

void CDataWindow::SetStatusBarMessageText(UINT id) {
    // A repeated id returns early, so the string is not loaded again. The id is remembered even
    // when there is no frame to show the text.
    if (id == m_nStatusMessageID)
        return;
    m_nStatusMessageID = id;
    if (s_pFrame)
        s_pFrame->SetMessageText(LoadQuantviewString(id));
}

// ---------------------------------------------------------------- drawing tool

void CDataWindow::SetDrawTool(CDrawTool* tool) {
    // The window takes over the tool and deletes the one before it. Handing in the tool already
    // held must return here, since it would otherwise be deleted and then kept.
    if (tool == m_pDrawTool)
        return;
    delete m_pDrawTool;
    m_pDrawTool = tool;
    if (m_hWnd)
        Invalidate();
}

void CDataWindow::DrawObjParamsChanged(int toolKind) {
    if (m_pDrawTool && m_pDrawTool->IsKindOf(toolKind))
        m_pDrawTool->ParamsChanged();
}

void CDataWindow::RemoveDrawObject() {
    if (!m_pDrawTool)
        return;
    // The tool's own Delete runs before the object is destroyed. DeselectDrawObject leaves that
    // call out and just lets the tool go.
    m_pDrawTool->Delete();
    delete m_pDrawTool;
    m_pDrawTool = nullptr;
}

void CDataWindow::DeselectDrawObject() {
    if (!m_pDrawTool)
        return;
    HideCursors();
    delete m_pDrawTool;
    m_pDrawTool = nullptr;
    ShowCursors();
}

bool CDataWindow::MouseIntegrateLButtonUp(UINT flags, CPoint point) {
    if (m_pDrawTool)
        m_pDrawTool->OnLButtonUp(this, flags, point);
    return true;
}

// ---------------------------------------------------------------- the shared mouse mode

void CDataWindow::SetOriginalMouseMode(CMouseStati::EMouseMode mode) {
    // Setting the mode already held does nothing. The loop below runs over a copy of the window
    // list, so that a change to the list during the updates does not upset the iteration.
    if (m_OrgMouseStatus == mode)
        return;
    m_OrgMouseStatus = mode;
    m_bOrgMouseStatusChanged = true;
    // Every data window brings its cursor and tool up to the new mode (the views pass
    // the update on to their windows).
    for (CDataWindow* w : std::vector<CDataWindow*>(s_windows))
        w->UpdateCursorMode();
}

void CDataWindow::ToggleOriginalMouseMode(CMouseStati::EMouseMode mode) {
    // Choosing the active mode a second time goes back to the default mode. If the active mode is
    // the default itself, nothing changes.
    const CMouseStati::EMouseMode chosen =
        m_OrgMouseStatus == mode ? CMouseStati::GetDefaultMode() : mode;
    if (m_OrgMouseStatus == chosen)
        return;
    SetOriginalMouseMode(chosen);
}

CDataWindow::EDedicatedKey CDataWindow::GetDedicatedKey() {
    // The top bit of the result tells that the key is down at this moment.
    const bool shift = (ui::GetAsyncKeyState(ui::VK_SHIFT) & 0x8000) != 0;
    const bool ctrl = (ui::GetAsyncKeyState(ui::VK_CONTROL) & 0x8000) != 0;
    const bool alt = (ui::GetAsyncKeyState(ui::VK_MENU) & 0x8000) != 0;
    // A modifier counts only when held alone. Shift with Ctrl therefore gives no key, unless the
    // middle button is down, which then means zoom; Ctrl alone has priority over the middle
    // button.
    if (shift && !ctrl && !alt)
        return eZoomKey;
    if (ctrl && !shift && !alt)
        return eMassListKey;
    return (ui::GetAsyncKeyState(ui::VK_MBUTTON) & 0x8000) ? eZoomKey : eNoKey;
}

bool CDataWindow::IsDedicatedKeyActive(EDedicatedKey key) {
    return s_pHovered != nullptr && GetDedicatedKey() == key;
}

void CDataWindow::UpdateActiveMouseStatus() {
    // The mode is frozen while a gesture runs, so that the press, its moves and its release all
    // reach the same tool even if a key is let go in between.
    if (m_bMouseInOperation)
        return;
    // Starting from the chosen mode each time makes a key's effect temporary: with range selection
    // chosen, holding Shift gives eZoomXY, and the first update after its release gives range
    // selection again.
    CMouseStati active = m_OrgMouseStatus;
    switch (GetDedicatedKey()) {
    case eZoomKey:
        active = CMouseStati::eZoomXY;
        break;
    case eMassListKey:
        active = CMouseStati::eEditMassList;
        break;
    default:
        break;
    }
    m_MouseStatus = active;
    if (s_pFrame)
        s_pFrame->SetStatusBarCursorMode(m_MouseStatus.GetActiveModeText());
}

void CDataWindow::SetMouseInOperation() {
    // A second call must not hide the cursors again, since ClearMouseInOperation shows them just
    // once. The capture keeps moves and the release coming to this window.
    if (m_bMouseInOperation)
        return;
    m_bMouseInOperation = true;
    SetCapture();
    ui::ClipCursor(this);
    HideCursors();
}

void CDataWindow::ClearMouseInOperation() {
    // This undoes each step of SetMouseInOperation and does nothing when no gesture runs, so
    // OnMouseLeave can call it at any time.
    if (!m_bMouseInOperation)
        return;
    m_bMouseInOperation = false;
    ReleaseCapture();
    ui::ClipCursor(nullptr);
    ShowCursors();
}

ui::Cursor CDataWindow::GetMouseCursor(CMouseStati::EMouseMode mode) {
    switch (mode) {
    case CMouseStati::eZoomX:
    case CMouseStati::eZoomXY:
        // Where zooming is not possible the choice falls through to the ordinary pointer, a hand
        // over data and an arrow elsewhere.
        if (IsZoomModePossible())
            return ui::Cursor::Cross;
        break;
    case CMouseStati::eIntegrate:
        return ui::Cursor::SizeWE;
    case CMouseStati::eCalibrate:
        return ui::Cursor::Hand;
    default:
        break;
    }
    return IsCursorAtData() ? ui::Cursor::Hand : ui::Cursor::Arrow;
}

ui::Cursor CDataWindow::GetCursor() {
    CMouseStati::EMouseMode mode = m_MouseStatus;
    // Outside a gesture the keys are read afresh, as the stored mode dates from the last update.
    // During one the stored mode alone decides, so the pointer stays the gesture's.
    if (!m_bMouseInOperation) {
        switch (GetDedicatedKey()) {
        case eZoomKey:
            mode = CMouseStati::eZoomXY;
            break;
        case eMassListKey:
            mode = CMouseStati::eEditMassList;
            break;
        default:
            break;
        }
    }
    return GetMouseCursor(mode);
}

BOOL CDataWindow::OnSetCursor() {
    if (m_bMouseTracked && AnyDataAvailable()) {
        SetCursor(GetCursor());
        return TRUE;
    }
    SetCursor(ui::Cursor::Arrow);
    return FALSE;
}

void CDataWindow::UpdateCursorMode() {
    // A running gesture keeps its tool. A change of mode made meanwhile is not lost, because its
    // flag stays set and ProcessLButtonUp calls this method again once the gesture is over.
    if (m_bMouseInOperation)
        return;
    if (m_bOrgMouseStatusChanged) {
        DeselectDrawObject();
        m_bOrgMouseStatusChanged = false;
    }
    UpdateActiveMouseStatus();
    if (m_bMouseTracked && AnyDataAvailable())
        OnSetCursor();
}

// ---------------------------------------------------------------- routing

void CDataWindow::OnMouseMove(UINT flags, CPoint point) {
    EXCEPTION::CallGuarded("CDataWindow::OnMouseMove", [&] {
        // The hovered window, the mouse position and the mode are brought up to date first,
        // because the processing and the pointer chosen after it depend on them.
        s_pHovered = this;
        m_ptLastMouse = point;
        UpdateActiveMouseStatus();
        ProcessMouseMove(flags, point);
        OnSetCursor();
    });
    CWnd::OnMouseMove(flags, point);
}

void CDataWindow::OnLButtonDown(UINT flags, CPoint point) {
    EXCEPTION::CallGuarded("CDataWindow::OnLButtonDown", [&] {
        UpdateActiveMouseStatus();
        ProcessLButtonDown(flags, point);
    });
    CWnd::OnLButtonDown(flags, point);
}

void CDataWindow::OnLButtonUp(UINT flags, CPoint point) {
    EXCEPTION::CallGuarded("CDataWindow::OnLButtonUp", [&] {
        // The release is handled before the mode is refreshed, so it still runs under the mode of
        // the press. The refresh then takes in keys that changed during the gesture.
        ProcessLButtonUp(flags, point);
        UpdateActiveMouseStatus();
    });
    CWnd::OnLButtonUp(flags, point);
}

void CDataWindow::SelectKey(UINT flags) {
    const CDataDescriptor key = GetDataDescriptor();
    if (key.m_nAnalysisPosition == CDataDescriptor::s_InvalidPosition)
        return;
    if (m_pDocument)
        m_pDocument->SelectData(flags, key);
    // The new selection is painted at once, before the button's own action starts. OnSetFocus
    // passes the focus taken here on to the view.
    UpdateWindow();
    SetFocus();
}

void CDataWindow::OnMButtonDown(UINT flags, CPoint point) {
    EXCEPTION::CallGuarded("CDataWindow::OnMButtonDown", [&] {
        // The middle button counts as the zoom key in GetDedicatedKey, so with the button down and
        // no modifier this sets eZoomXY and ProcessMButtonDown starts a zoom whatever mode was
        // chosen.
        UpdateActiveMouseStatus();
        SelectKey(flags);
        ProcessMButtonDown(flags, point);
    });
    CWnd::OnMButtonDown(flags, point);
}

void CDataWindow::OnMButtonUp(UINT flags, CPoint point) {
    EXCEPTION::CallGuarded("CDataWindow::OnMButtonUp", [&] {
        ProcessMButtonUp(flags, point);
        UpdateActiveMouseStatus();
    });
    CWnd::OnMButtonUp(flags, point);
}

void CDataWindow::OnRButtonDown(UINT flags, CPoint point) {
    EXCEPTION::CallGuarded("CDataWindow::OnRButtonDown", [&] {
        SelectKey(flags);
        ProcessRButtonDown(flags, point);
    });
    CWnd::OnRButtonDown(flags, point);
}

void CDataWindow::OnRButtonUp(UINT flags, CPoint point) {
    EXCEPTION::CallGuarded("CDataWindow::OnRButtonUp", [&] { ProcessRButtonUp(flags, point); });
    CWnd::OnRButtonUp(flags, point);
}

void CDataWindow::OnLButtonDblClk(UINT flags, CPoint point) {
    EXCEPTION::CallGuarded("CDataWindow::OnLButtonDblClk", [&] {
        // A double click with Shift or Ctrl, or in the mass-list or calibration mode, is not
        // passed on to the view.
        if ((flags & (ui::MK_SHIFT | ui::MK_CONTROL)) == 0 &&
            m_MouseStatus != CMouseStati::eEditMassList &&
            m_MouseStatus != CMouseStati::eCalibrate && m_pView)
            m_pView->OnUpdateHint(2);
    });
    CWnd::OnLButtonDblClk(flags, point);
}

void CDataWindow::OnMouseLeave() {
    // Ending a gesture shows the cursors again, so it has to come before ResetCursors.
    ClearMouseInOperation();
    m_bMouseTracked = false;
    if (s_pHovered == this)
        s_pHovered = nullptr;
    ResetCursors();
    if (m_bToolTipShown) {
        m_toolTip.Activate(FALSE);
        m_bToolTipShown = false;
        m_ptTipAnchor = CPoint(-1, -1);
    }
    if (s_pFrame)
        s_pFrame->ClearStatusBarValues();
    SetStatusBarMessageText(57345);
}

bool CDataWindow::ProcessMouseMove(UINT flags, CPoint point) {
    // The first move after entering asks for a leave notification and shows the cursors.
    // OnMouseLeave clears the flag, so both happen once per visit.
    if (!m_bMouseTracked) {
        TrackMouseLeave();
        m_bMouseTracked = true;
        ShowCursors();
    }
    UpdateDataCursor(point);
    switch (m_MouseStatus.GetMode()) {
    case CMouseStati::eBoxSelection:
    case CMouseStati::eRangeSelection:
        MouseSelectMove(flags, point);
        break;
    case CMouseStati::eZoomX:
    case CMouseStati::eZoomXY:
        MouseZoomMove(flags, point);
        break;
    case CMouseStati::eEditMassList:
        MouseMassListEditMove(flags, point);
        break;
    case CMouseStati::eIntegrate:
        MouseIntegrateMove(flags, point);
        break;
    case CMouseStati::eCalibrate:
        MouseCalibrateMove(flags, point);
        break;
    default:
        return false;
    }
    return true;
}

bool CDataWindow::ProcessLButtonDown(UINT flags, CPoint point) {
    m_ptButtonDown = point;
    // The old selection goes on every press, even when there is no data to start a gesture on.
    ClearSelection();
    if (!AnyDataAvailable())
        return true;
    SetMouseInOperation();
    switch (m_MouseStatus.GetMode()) {
    case CMouseStati::eZoomX:
    case CMouseStati::eZoomXY:
        MouseZoomLButtonDown(flags, point);
        break;
    case CMouseStati::eEditMassList:
        MouseMassListEditLButtonDown(flags, point);
        break;
    case CMouseStati::eIntegrate:
        MouseIntegrateLButtonDown(flags, point);
        break;
    case CMouseStati::eCalibrate:
        MouseCalibrateLButtonDown(flags, point);
        break;
    case CMouseStati::eBoxSelection:
    case CMouseStati::eRangeSelection:
        // A press that picks data starts no band. m_bSelecting is not set by it, and the moves and
        // the release check that flag before they touch a band.
        if (!SelectData(point))
            MouseSelectLButtonDown(flags, point);
        break;
    default:
        return false;
    }
    return true;
}

bool CDataWindow::ProcessLButtonUp(UINT flags, CPoint point) {
    if (!AnyDataAvailable())
        return true;
    if (!m_bMouseInOperation)
        return false;
    // The gesture ends before its release handler runs, so capture and pointer limits are already
    // gone if the handler changes the view. The mode is still the one of the press, because only
    // UpdateCursorMode below renews it.
    ClearMouseInOperation();
    switch (m_MouseStatus.GetMode()) {
    case CMouseStati::eBoxSelection:
    case CMouseStati::eRangeSelection:
        MouseSelectLButtonUp(flags, point);
        break;
    case CMouseStati::eZoomX:
    case CMouseStati::eZoomXY:
        MouseZoomLButtonUp(flags, point);
        break;
    case CMouseStati::eEditMassList:
        MouseMassListEditLButtonUp(flags, point);
        break;
    case CMouseStati::eIntegrate:
        MouseIntegrateLButtonUp(flags, point);
        break;
    case CMouseStati::eCalibrate:
        MouseCalibrateLButtonUp(flags, point);
        break;
    default:
        break;
    }
    UpdateCursorMode();
    return true;
}

bool CDataWindow::ProcessMButtonDown(UINT flags, CPoint point) {
    m_ptButtonDown = point;
    ClearSelection();
    if (!AnyDataAvailable())
        return true;
    SetMouseInOperation();
    // Only the zoom modes act on the middle button. In another mode the mouse still counts as in
    // operation until ProcessMButtonUp ends it.
    if (m_MouseStatus == CMouseStati::eZoomX || m_MouseStatus == CMouseStati::eZoomXY) {
        MouseZoomLButtonDown(flags, point);
        return true;
    }
    return false;
}

bool CDataWindow::ProcessMButtonUp(UINT flags, CPoint point) {
    if (!AnyDataAvailable())
        return true;
    if (!m_bMouseInOperation)
        return false;
    ClearMouseInOperation();
    if (m_MouseStatus == CMouseStati::eZoomX || m_MouseStatus == CMouseStati::eZoomXY)
        MouseZoomLButtonUp(flags, point);
    UpdateCursorMode();
    return true;
}

// ---------------------------------------------------------------- selection gestures

bool CDataWindow::MouseSelectLButtonDown(UINT, CPoint point) {
    if (m_MouseStatus == CMouseStati::eRangeSelection) {
        CRect client;
        GetClientRect(&client);
        // A range covers the full height: the band is anchored at the bottom here, and the move
        // and the release set y to 0.
        point.y = client.bottom;
    }
    StartSelection(point, m_rcSelection, kBandInversion);
    return true;
}

bool CDataWindow::MouseSelectMove(UINT, CPoint point) {
    if (!m_bMouseInOperation || !m_bSelecting)
        return false;
    if (m_MouseStatus == CMouseStati::eRangeSelection)
        point.y = 0;
    UpdateSelection(point, m_rcSelection, kBandInversion);
    return true;
}

bool CDataWindow::MouseSelectLButtonUp(UINT, CPoint point) {
    if (!m_bSelecting)
        return false;
    if (m_MouseStatus == CMouseStati::eRangeSelection)
        point.y = 0;
    // The band as the moves drew it is what gets cleared; the end point may differ.
    UpdateSelection(point, m_rcSelection, kBandInversion);
    EndSelection(point, m_rcSelection);
    // EndSelection has put the sides in order, so left gives the start and right the end. For Y
    // the bottom gives the minimum, as pixel rows count downwards.
    m_boundaries.SetXStart(m_pTransformX->invers(m_rcSelection.left));
    m_boundaries.SetXEnd(m_pTransformX->invers(m_rcSelection.right));
    if (m_MouseStatus == CMouseStati::eBoxSelection) {
        m_boundaries.SetYLinMin(m_pTransformY->invers(m_rcSelection.bottom));
        m_boundaries.SetYLinMax(m_pTransformY->invers(m_rcSelection.top));
    } else {
        // Zero for both bounds marks the full height, as DrawSelection and GetRangeSelection read
        // it.
        m_boundaries.SetYLinMin(0.0);
        m_boundaries.SetYLinMax(0.0);
    }
    // A press at 100 released at 101 is 1 wide and counts as a click; released at 102 it is 2 wide
    // and stays. The band was drawn by the update above, so drawing it once more removes it.
    if (m_rcSelection.Width() < 2) {
        // Too narrow to mean a range: the band leaves the screen with the selection.
        HideCursors();
        DrawBand(m_rcSelection, kBandInversion);
        PresentSurface(m_rcSelection);
        ShowCursors();
        m_rcSelection = CRect(0, 0, 0, 0);
        m_boundaries.SetNull();
        return true;
    }
    // The picture of the selection is the painted one from now on (it matches the
    // values exactly, whatever the rounding of the band).
    Invalidate();
    return true;
}

// ---------------------------------------------------------------- zoom gestures

bool CDataWindow::CalcZoomRect(const CPoint& press, const CPoint& point, bool xOnly,
                               CRect& rect) const {
    CRect client;
    GetClientRect(&client);
    rect.left = std::min(press.x, point.x);
    rect.right = std::max(press.x, point.x);
    if (xOnly) {
        rect.top = client.top;
        rect.bottom = client.bottom;
    } else if (m_pView && m_pView->IsAutoScaleY()) {
        const double x1 = m_pTransformX->invers(rect.left);
        const double x2 = m_pTransformX->invers(rect.right);
        double minimum = 0.0, maximum = 0.0;
        // With automatic Y scaling the vertical mouse position does not matter: the outline shows
        // the Y range that the chosen X range will get. A false result leaves the rectangle half
        // filled, so it must not be used.
        if (!GetTotalDataRangeYInRangeX(std::min(x1, x2), std::max(x1, x2), minimum, maximum))
            return false;
        if (!m_pView->CalculateYDisplayRange(minimum, maximum, 0.1, 1.0))
            return false;
        rect.top = (*m_pTransformY)(maximum);
        rect.bottom = (*m_pTransformY)(minimum);
    } else {
        rect.top = std::min(press.y, point.y);
        rect.bottom = std::max(press.y, point.y);
    }
    rect.NormalizeRect();
    rect = CRect(std::max(rect.left, client.left), std::max(rect.top, client.top),
                 std::min(rect.right, client.right), std::min(rect.bottom, client.bottom));
    // If press and point both lie beyond an edge, the clipping crosses the sides over. With the
    // client ending at 400 and the mouse at 410 and 420, right becomes 400 and is set back to 410,
    // an empty width instead of a negative one.
    if (rect.right < rect.left)
        rect.right = rect.left;
    if (rect.bottom < rect.top)
        rect.bottom = rect.top;
    return true;
}

bool CDataWindow::MouseZoomLButtonDown(UINT, CPoint point) {
    // The outline starts as the press point's rectangle and is on screen from now on,
    // so that each move and the release take off exactly what was drawn.
    m_rcZoom = CRect(0, 0, 0, 0);
    CalcZoomRect(m_ptButtonDown, point, m_MouseStatus == CMouseStati::eZoomX, m_rcZoom);
    HideCursors();
    DrawBand(m_rcZoom, kBandOutline);
    CRect drawn = Normalized(m_rcZoom);
    drawn.InflateRect(1, 1);
    PresentSurface(drawn);
    ShowCursors();
    m_bSelecting = true;
    return true;
}

bool CDataWindow::MouseZoomMove(UINT, CPoint point) {
    if (!m_bMouseInOperation || !m_bSelecting)
        return false;
    CRect next;
    // If the rectangle cannot be worked out, the old outline stays on screen and in m_rcZoom, so
    // the two still agree.
    if (CalcZoomRect(m_ptButtonDown, point, m_MouseStatus == CMouseStati::eZoomX, next))
        UpdateSelectionRect(next, m_rcZoom, kBandOutline);
    return true;
}

bool CDataWindow::MouseZoomLButtonUp(UINT, CPoint point) {
    if (!m_bSelecting)
        return false;
    // The outline leaves the screen; the zoomed picture, or the old one, stays.
    HideCursors();
    DrawBand(m_rcZoom, kBandOutline);
    CRect drawn = Normalized(m_rcZoom);
    drawn.InflateRect(1, 1);
    PresentSurface(drawn);
    ShowCursors();
    // The final rectangle is worked out only now, because m_rcZoom had to keep the drawn outline
    // until it was off the screen.
    CalcZoomRect(m_ptButtonDown, point, m_MouseStatus == CMouseStati::eZoomX, m_rcZoom);
    m_rcZoom.NormalizeRect();
    if (!m_pView)
        return true;
    // From a press at 100, a release at 104 is 4 wide and zooms, one at 102 does nothing, and one
    // at 100 takes back the last zoom if there is one. The gap in between keeps a slightly shaky
    // click from doing either.
    if (m_rcZoom.Width() > 3) {
        const double x1 = m_pTransformX->invers(m_rcZoom.left);
        const double x2 = m_pTransformX->invers(m_rcZoom.right);
        // The Y range is set only for a zoom in both directions without automatic scaling; in the
        // other cases the view gets the X range alone.
        if (m_MouseStatus == CMouseStati::eZoomXY && !m_pView->IsAutoScaleY()) {
            const double y1 = m_pTransformY->invers(m_rcZoom.bottom);
            const double y2 = m_pTransformY->invers(m_rcZoom.top);
            m_pView->SetDisplayDataRange(x1, x2, y1, y2, 0.1, 1.0, true, m_nPosition);
        } else {
            m_pView->SetDisplayDataRangeX(x1, x2, true, m_nPosition);
        }
    } else if (m_rcZoom.Width() == 0 && m_pView->CanUndoZooming()) {
        m_pView->UndoZooming();
    }
    return true;
}

} // namespace VEXA::PEAKORA
