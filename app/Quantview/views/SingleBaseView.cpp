/*
 * Runs a view with one data window, two scales and a scroll bar that all show the ranges of one
 * token. A new range goes into m_token, ValidateScaleToken fills from the data what is automatic
 * or not yet set, and SetScaleToken hands the result to the controls; each step reads what the one
 * before left, so the order matters. When recording is asked for, the zoom history gets the token
 * before the change if it is still empty, and again after it. Resizing, scale events and repaint
 * hints use the same path, while RecalcLayout places the child windows.
 */
#include "app/Quantview/views/SingleBaseView.h"

#include "app/Quantview/dialogs/DlgAskForSave.h"
#include "app/Quantview/document/QuantviewDoc.h"
#include "app/Quantview/program/QuantviewApp.h"
#include "app/Quantview/program/QuantviewStrings.h"
#include "foundation/KivGeneric/EqualP.h"
#include "platform/gdi/DC.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menu.h"

#include <algorithm>
#include <cmath>

namespace VEXA::PEAKORA {

namespace ui = platform::ui;
namespace gdi = platform::gdi;
using gdi::CRect;

namespace {

constexpr double kEps = 2.220446049250313e-16;

// The tolerance of one double epsilon absorbs rounding, so a range computed anew with practically
// the same bounds does not count as a change.
bool Same(double a, double b) {
    return VEXA::KIV::GENERIC::equalp(a, b, kEps);
}

// Reads an event argument as a number; a missing argument or one that does not convert gives 0.0,
// so the handlers need no checks of their own.
double Arg(const std::vector<platform::com::Variant>& args, size_t i) {
    if (i >= args.size())
        return 0.0;
    platform::com::Variant v;
    if (platform::com::FAILED(
            platform::com::VariantChangeType(&v, &args[i], 0, platform::com::VT_R8)))
        return 0.0;
    return v.dblVal;
}

} // namespace

// ---------------------------------------------------------------- the scale token

bool CSingleViewScaleToken::GetXScale(double* minimum, double* maximum, const int64_t&) const {
    // The id is ignored, since all spectra share the range. The bounds are written even when the
    // answer is false, so a caller must test the result before relying on them.
    if (minimum)
        *minimum = m_dXMin;
    if (maximum)
        *maximum = m_dXMax;
    return m_bXRangeSet;
}

void CSingleViewScaleToken::SetXScale(double minimum, double maximum, const int64_t&) {
    m_dXMin = minimum;
    m_dXMax = maximum;
    m_bXRangeSet = true;
}

// There is a single y range here, whatever the id. As with x, the limits are written even if none
// was ever set.
bool CSingleViewScaleToken::GetYScale(double* minimum, double* maximum, double* logMinimum,
                                      double* logMaximum, const int64_t&) const {
    if (minimum)
        *minimum = m_dYMin;
    if (maximum)
        *maximum = m_dYMax;
    if (logMinimum)
        *logMinimum = m_dLogYMin;
    if (logMaximum)
        *logMaximum = m_dLogYMax;
    return m_bYRangeSet;
}

void CSingleViewScaleToken::SetYScale(double minimum, double maximum, double logMinimum,
                                      double logMaximum, const int64_t&) {
    m_dYMin = minimum;
    m_dYMax = maximum;
    m_dLogYMin = logMinimum;
    m_dLogYMax = logMaximum;
    m_bYRangeSet = true;
}

void CSingleViewScaleToken::Clear() {
    m_dXMin = m_dXMax = m_dYMin = m_dYMax = 0.0;
    // A logarithmic axis cannot start at 0, so the cleared range is 0.1 to 1.0, the same values
    // SetScaleToken falls back on.
    m_dLogYMin = 0.1;
    m_dLogYMax = 1.0;
    m_bAutoScaleX = m_bAutoScaleY = m_bXRangeSet = m_bYRangeSet = false;
}

bool CSingleViewScaleToken::operator==(const CSingleViewScaleToken& other) const {
    if (this == &other)
        return true;
    // The flags count as well as the ranges: switching auto-scaling on without moving a bound
    // still makes a different token, and so a new entry in the zoom history.
    return m_bAutoScaleX == other.m_bAutoScaleX && m_bAutoScaleY == other.m_bAutoScaleY &&
           m_bXRangeSet == other.m_bXRangeSet && m_bYRangeSet == other.m_bYRangeSet &&
           Same(m_dXMin, other.m_dXMin) && Same(m_dXMax, other.m_dXMax) &&
           Same(m_dYMin, other.m_dYMin) && Same(m_dYMax, other.m_dYMax) &&
           Same(m_dLogYMin, other.m_dLogYMin) && Same(m_dLogYMax, other.m_dLogYMax);
}

// ---------------------------------------------------------------- the view

CSingleBaseView::CSingleBaseView() {
    MapCommand(ID_SET_SELECTION_RANGE, &CSingleBaseView::OnSetSelectionRange);
    MapCommand(ID_VIEW_SET_DISPLAY_RANGE, &CSingleBaseView::OnSetDisplayRange);
    MapCommand(ID_EDIT_SELECT_ALL_VIEW, &CSingleBaseView::OnSelectAll);
    // This command and ID_CLEAR_SELECTION share a handler but not the enabling: this one is
    // available whenever data is displayed, the other only while a range is selected.
    MapCommand(ID_EDIT_SELECT_NONE, &CSingleBaseView::OnClearSelection);
    MapCommand(ID_CLEAR_SELECTION, &CSingleBaseView::OnClearSelection);
    MapUpdateUI(ID_SET_SELECTION_RANGE, &CSingleBaseView::OnUpdateIfDisplayed);
    MapUpdateUI(ID_VIEW_SET_DISPLAY_RANGE, &CSingleBaseView::OnUpdateIfDisplayed);
    MapUpdateUI(ID_EDIT_SELECT_ALL_VIEW, &CSingleBaseView::OnUpdateIfDisplayed);
    MapUpdateUI(ID_EDIT_SELECT_NONE, &CSingleBaseView::OnUpdateIfDisplayed);
    MapUpdateUI(ID_CLEAR_SELECTION, &CSingleBaseView::OnUpdateClearSelection);
    MapMessage(ui::WM_APP, &CSingleBaseView::OnSingleColorChanged);
    MapScaleEvents();
}

CSingleBaseView::~CSingleBaseView() = default;

int CSingleBaseView::OnCreate(ui::CREATESTRUCT* cs) {
    // The derived class has to set the factory in its constructor; without it the creation fails
    // before any window is made.
    if (!m_pDataWindowClass || CBaseView::OnCreate(cs) == -1)
        return -1;
    const COptions& options = CDataWindow::DisplayOptions();
    m_nYScaleWidth = options.m_nDisplayValue1;
    m_nXScaleHeight = options.m_nDisplayValue2;

    CDataWindow* window = m_pDataWindowClass();
    if (!window || !window->CreateDataWindow(this, CRect(0, 0, 1, 1), IDC_DATAWINDOW,
                                             ui::WS_CHILD | ui::WS_VISIBLE | ui::WS_CLIPSIBLINGS |
                                                 ui::WS_CLIPCHILDREN)) {
        // The window has not been added to the view yet, so it is cleaned up here: first the
        // handle, if there is one, then the object.
        if (window && window->m_hWnd)
            window->DestroyWindow();
        delete window;
        return -1;
    }
    AddDataWindow(window);
    m_pDataWindow = window;

    const short cursor = 0; // no 3-D pointer scheme on this system
    const DWORD style = ui::WS_CHILD | ui::WS_VISIBLE | ui::WS_CLIPSIBLINGS | ui::WS_CLIPCHILDREN;
    if (!m_xScale.Create(nullptr, "", style, CRect(), this, IDC_XSCALE))
        return -1;
    // A scale that throws does not stop the creation of the view. The remaining calls of the block
    // are then skipped, and the scale keeps what was set so far.
    try {
        m_xScale.Initialize(10, 2, FALSE, TRUE, "Time [s]", 3, 1);
        m_xScale.InitCursorType(cursor);
        m_xScale.SetValues(0.0, 0.0);
        m_xScale.EnableScaling(TRUE);
        m_xScale.SetForeColor(m_crDataScales);
        m_xScale.SetStatusBarText(TRUE);
    } catch (platform::framework::CException* e) {
        e->Delete();
    }
    if (!m_yScale.Create(nullptr, "", style, CRect(), this, IDC_YSCALE))
        return -1;
    try {
        m_yScale.Initialize(8, 2, FALSE, TRUE, "Intens.", "[a.u.]", 3, 1);
        m_yScale.InitCursorType(cursor);
        m_yScale.SetValues(0.0, 0.0, 0.0, 0.0);
        m_yScale.EnableScaling(TRUE);
        m_yScale.SetForeColor(m_crDataScales);
        m_yScale.SetStatusBarText(TRUE);
    } catch (platform::framework::CException* e) {
        e->Delete();
    }
    // Without its scroll bar the view still works (the keys and scales pan it).
    if (m_wndHScrollBar.Create(ui::WS_CHILD | ui::WS_VISIBLE | ui::WS_CLIPSIBLINGS | ui::SBS_HORZ,
                               CRect(0, 0, 10, 14), this, IDC_HSCROLLBAR)) {
        // The page is as large as the range, so the bar starts with practically nothing to scroll;
        // UpdateXScrollBar adjusts it once a token is applied.
        ui::SCROLLINFO info;
        info.fMask = ui::SIF_ALL;
        info.nMin = 0;
        info.nMax = 1000;
        info.nPage = 1000;
        info.nPos = 0;
        m_wndHScrollBar.SetScrollInfo(&info);
    }
    CRect client;
    GetClientRect(&client);
    // Lays out once by hand, now that all children exist; RecalcLayout skips children without a
    // handle, so earlier size messages do no harm.
    RecalcLayout(client.Width(), client.Height());
    return 0;
}

void CSingleBaseView::OnSize(UINT type, int cx, int cy) {
    CBaseView::OnSize(type, cx, cy);
    RecalcLayout(cx, cy);
    // The room for the peak labels is a fixed number of pixels, so an automatic y range depends on
    // the window's height. It is computed after the layout, when the data window has its new size.
    if (IsAutoScaleYOn() && HasData()) {
        ValidateScaleToken(IsAutoScaleXOn(), IsAutoScaleYOn(), m_token);
        SetScaleToken(m_token);
    }
}

bool CSingleBaseView::IsStacked() const {
    return m_pDataWindow && m_pDataWindow->m_bStacked;
}

void CSingleBaseView::SetStacked(bool stacked) {
    // The mode is kept in the data window alone, so the call has no effect before OnCreate has
    // made that window.
    if (!m_pDataWindow)
        return;
    m_pDataWindow->m_bStacked = stacked;
    // The window's axes and this layout depend on the mode.
    CRect client;
    GetClientRect(&client);
    RecalcLayout(client.Width(), client.Height());
    if (m_pDataWindow->m_hWnd) {
        CRect r;
        m_pDataWindow->GetClientRect(&r);
        // The data window's rectangle is the same in both modes, so moving it does not count as a
        // resize. The message is sent explicitly to make it size its axes again, with the height
        // in the upper and the width in the lower 16 bits.
        m_pDataWindow->SendMessage(ui::WM_SIZE, 0,
                                   static_cast<LPARAM>((r.Height() << 16) | (r.Width() & 0xFFFF)));
        m_pDataWindow->Invalidate(ui::TRUE);
    }
}

void CSingleBaseView::RecalcLayout(int cx, int cy) {
    const int w = m_nYScaleWidth, h = m_nXScaleHeight;
    // For a client of 800 by 600 with a y scale 60 wide and an x scale 40 high, the data area runs
    // from (60, 2) to (798, 560) before the scroll bar takes its share.
    m_rcData = CRect(w, 2, cx - 2, cy - h);
    int dx = 0, dy = 0;
    if (IsStacked()) {
        const COptions& options = CDataWindow::DisplayOptions();
        const int width = m_rcData.Width(), height = m_rcData.Height();
        // The part of the width and height given up to the stacking, rounded to whole pixels: a
        // width of 738 and a factor of 0.8 leave 590 for the front spectrum, so dx is 148.
        dx = width - static_cast<int>(std::floor(options.m_d3DScaleFactorX * width + 0.5));
        dy = height - static_cast<int>(std::floor(options.m_d3DScaleFactorY * height + 0.5));
    }
    m_rcXScale = CRect(m_rcData.left - 10, m_rcData.bottom + 1, m_rcData.right - dx + 2, cy);
    if (m_wndHScrollBar.m_hWnd) {
        CRect bar;
        m_wndHScrollBar.GetWindowRect(&bar);
        const int t = bar.Height();
        // The bar sits at the lower edge and is placed before the scale is moved up, because its
        // top comes from the scale's bottom. The width is held at 0 or more for very narrow
        // windows.
        m_wndHScrollBar.MoveWindow(m_rcData.left, m_rcXScale.bottom - t,
                                   std::max(m_rcData.right - dx - m_rcData.left, 0), t);
        // Scale and data area move up by the bar's height and one pixel. With a bar of 14 in the
        // 600 high client, the bar starts at 586, the scale covers 546 to 585, and the data area
        // ends at 545.
        m_rcXScale.top -= t + 1;
        m_rcXScale.bottom -= t + 1;
        m_rcData.bottom -= t + 1;
    }
    if (m_xScale.m_hWnd)
        m_xScale.MoveWindow(m_rcXScale);
    // Stacked, the scale covers only the front part of the height.
    m_rcYScale = CRect(0, m_rcData.top + dy - 2, m_rcData.left - 1, m_rcData.bottom + 8);
    if (m_yScale.m_hWnd)
        m_yScale.MoveWindow(m_rcYScale);
    // A client smaller than the scales gives a rectangle with negative size, which is cut to 0
    // here.
    if (m_pDataWindow && m_pDataWindow->m_hWnd)
        m_pDataWindow->MoveWindow(m_rcData.left, m_rcData.top, std::max(m_rcData.Width(), 0),
                                  std::max(m_rcData.Height(), 0));
}

void CSingleBaseView::OnDraw(gdi::CDC* dc) {
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(client, gdi::GetSysColor(gdi::COLOR_BTNFACE));
    DrawOuterFrame(dc, m_rcData, true, true);
}

// ---------------------------------------------------------------- drawing tools

bool CSingleBaseView::IsDrawToolSet() const {
    return m_pDataWindow && m_pDataWindow->GetDrawTool() != nullptr;
}

void CSingleBaseView::RemoveDrawObject() {
    if (m_pDataWindow)
        m_pDataWindow->RemoveDrawObject();
}

void CSingleBaseView::DrawObjParamsChanged(int kind) {
    if (m_pDataWindow)
        m_pDataWindow->DrawObjParamsChanged(kind);
}

void CSingleBaseView::DeselectDrawObject() {
    if (m_pDataWindow)
        m_pDataWindow->DeselectDrawObject();
}

// ---------------------------------------------------------------- display ranges

bool CSingleBaseView::GetDisplayDataRangeX(double* min, double* max, int) const {
    // Without data the token may still hold bounds, so they are not reported.
    if (!HasData())
        return false;
    return m_token.GetXScale(min, max);
}

void CSingleBaseView::SetDisplayDataRangeX(double min, double max, bool record, int) {
    RecordStart(record);
    m_token.SetXScale(min, max);
    // Passing false for x keeps the range just set and switches x auto-scaling off in the token;
    // an automatic y range is fitted anew to the visible x section.
    ValidateScaleToken(false, IsAutoScaleYOn(), m_token);
    SetScaleToken(m_token);
    Record(record);
}

bool CSingleBaseView::GetDisplayDataRangeY(double* min, double* max, double* logMin, double* logMax,
                                           int) const {
    if (!HasData())
        return false;
    return m_token.GetYScale(min, max, logMin, logMax);
}

void CSingleBaseView::SetDisplayDataRangeY(double min, double max, double logMin, double logMax,
                                           bool record, int) {
    RecordStart(record);
    m_token.SetYScale(min, max, logMin, logMax);
    // The mirror of the x case: the given y range stays and y auto-scaling goes off, while an
    // automatic x range is computed again.
    ValidateScaleToken(IsAutoScaleXOn(), false, m_token);
    SetScaleToken(m_token);
    Record(record);
}

void CSingleBaseView::SetDisplayDataRange(double xMin, double xMax, double yMin, double yMax,
                                          double logMin, double logMax, bool record, int) {
    RecordStart(record);
    m_token.SetXScale(xMin, xMax);
    m_token.SetYScale(yMin, yMax, logMin, logMax);
    // Both ranges are given, so neither is computed from the data and both auto-scale states go
    // off.
    ValidateScaleToken(false, false, m_token);
    SetScaleToken(m_token);
    Record(record);
}

void CSingleBaseView::ClearScales() {
    if (m_xScale.GetControl()) {
        m_xScale.SetValues(0.0, 0.0);
        m_xScale.UpdateWindow();
    }
    if (m_yScale.GetControl()) {
        m_yScale.SetValues(0.0, 0.0, 0.0, 0.0);
        m_yScale.UpdateWindow();
    }
}

void CSingleBaseView::AutoScale(bool scaleX, bool scaleY, bool stateX, bool stateY, bool record) {
    // With nothing to fit, only the states are remembered and the display is emptied; the ranges
    // in the token and the zoom history stay as they are.
    if (!HasData()) {
        ClearScales();
        SetAutoScaleStateX(stateX);
        SetAutoScaleStateY(stateY);
        InvalidateDataWindows();
        UpdateDataWindows();
        return;
    }
    RecordStart(record);
    ValidateScaleToken(scaleX, scaleY, m_token);
    // Validation leaves scaleX and scaleY in the token as its states, so the lasting ones must be
    // set after it. Called with scaleX true and stateX false, the method fits x once and leaves
    // auto-scaling off.
    m_token.SetAutoScaleStateX(stateX);
    m_token.SetAutoScaleStateY(stateY);
    SetScaleToken(m_token);
    Record(record);
}

void CSingleBaseView::SetScaling() {
    if (HasData()) {
        // Ranges that are not automatic are kept, provided they were set before; otherwise
        // validation fills them from the data too.
        ValidateScaleToken(IsAutoScaleXOn(), IsAutoScaleYOn(), m_token);
        SetScaleToken(m_token);
        return;
    }
    ClearScales();
    InvalidateDataWindows();
    UpdateDataWindows();
}

void CSingleBaseView::ValidateScaleToken(bool scaleX, bool scaleY, CSingleViewScaleToken& token) {
    double xMin = 0.0, xMax = 0.0;
    // A range that was never set is computed even if scaling was not asked for, so a fresh token
    // gets usable bounds. If the data gives no extent, the token keeps its old range.
    if (scaleX || !token.GetXScale(&xMin, &xMax)) {
        double lo = 0.0, hi = 0.0;
        if (GetTotalDataRangeX(&lo, &hi, -1) && CalculateXDisplayRange(lo, hi, &xMin, &xMax))
            token.SetXScale(xMin, xMax);
    }
    // Read again because the test above skips GetXScale when scaleX is true, and because SetXScale
    // may have changed the range. The y extent below depends on these bounds.
    token.GetXScale(&xMin, &xMax);
    if (scaleY || !token.GetYScale(nullptr, nullptr, nullptr, nullptr)) {
        double a = 0.0, b = 0.0, la = 0.1, lb = 1.0;
        double lo = 0.0, hi = 0.0;
        // With x fitted to all data the total y extent will do; otherwise only the data inside the
        // visible x range decides the height.
        const bool extent = scaleX ? GetTotalDataRangeY(&lo, &hi, -1)
                                   : GetTotalDataRangeYInRangeX(xMin, xMax, &lo, &hi, -1);
        if (extent) {
            if (m_pDataWindow) {
                int top = 0, bottom = 0;
                m_pDataWindow->GetTransformY()->GetDestinationRange(bottom, top);
                // The absolute value makes the result independent of the direction in which the
                // transform maps y.
                const int height = std::abs(top - bottom);
                const int offset = m_pDataWindow->GetYOffset();
                // Room above the data for the peak labels: the maximum lands offset
                // pixels below the top.
                if (height > 0 && offset < height)
                    hi = lo + (hi - lo) * height / (height - offset);
            }
            // The linear and the logarithmic limits are computed and stored together, so both are
            // at hand whichever way the axis is drawn.
            if (CalculateYDisplayRange(lo, hi, &a, &b, &la, &lb))
                token.SetYScale(a, b, la, lb);
        }
    }
    // The states follow the arguments, not the token's earlier values. A caller that wants others
    // has to set them after this call, as AutoScale does.
    token.SetAutoScaleStateX(scaleX);
    token.SetAutoScaleStateY(scaleY);
}

void CSingleBaseView::SetScaleToken(const CSingleViewScaleToken& token) {
    // Undo and redo pass a token of the history, which is copied; most other callers pass m_token
    // itself, where nothing needs copying.
    if (&token != &m_token)
        m_token = token;
    // The base class is named explicitly because the overriding setter would write the state into
    // m_token again, where it already is.
    CBaseView::SetAutoScaleStateX(m_token.GetAutoScaleStateX());
    CBaseView::SetAutoScaleStateY(m_token.GetAutoScaleStateY());
    double xMin = 0.0, xMax = 0.0;
    m_token.GetXScale(&xMin, &xMax);
    if (m_xScale.GetControl()) {
        m_xScale.SetValues(xMin, xMax);
        m_xScale.UpdateWindow();
    }
    double a = 0.0, b = 0.0, la = 0.1, lb = 1.0;
    // GetYScale writes its outputs even when no range is set, so the defaults have to be put back
    // before they go to the scale and the window.
    if (!m_token.GetYScale(&a, &b, &la, &lb)) {
        a = b = 0.0;
        la = 0.1;
        lb = 1.0;
    }
    if (m_yScale.GetControl()) {
        m_yScale.SetValues(a, b, la, lb);
        m_yScale.UpdateWindow();
    }
    if (m_pDataWindow) {
        m_pDataWindow->SetXValues(xMin, xMax);
        m_pDataWindow->SetYValues(a, b, la, lb);
    }
    // The bar and the repainting come last, when scales and data window already hold the new
    // ranges.
    UpdateXScrollBar();
    UpdateDataWindows();
}

void CSingleBaseView::UpdateXScrollBar() {
    ShowXRangeOnScrollBar(m_wndHScrollBar);
}

void CSingleBaseView::OnHScroll(UINT code, UINT pos, ui::CWnd* bar) {
    // A message without a bar is taken as coming from this view's own scroll bar; other bars are
    // left to the base class.
    if (bar == &m_wndHScrollBar || bar == nullptr)
        ScrollXByBar(m_wndHScrollBar, code, pos);
    else
        CBaseView::OnHScroll(code, pos, bar);
}

// ---------------------------------------------------------------- range selection

bool CSingleBaseView::GetRangeSelection(const CDataDescriptor&, double& x1, double& x2, double& y1,
                                        double& y2) {
    // Zeroed first, so a caller that ignores the answer does not work with leftover values when
    // there is no data window.
    x1 = x2 = y1 = y2 = 0.0;
    if (!m_pDataWindow)
        return false;
    return m_pDataWindow->GetRangeSelection(x1, x2, y1, y2);
}

bool CSingleBaseView::SetRangeSelection(const CDataDescriptor&, double x1, double x2, double y1,
                                        double y2) {
    if (!m_pDataWindow)
        return false;
    return m_pDataWindow->SetRangeSelection(x1, x2, y1, y2);
}

void CSingleBaseView::OnSelectAll() {
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    // Selects what is displayed, not the whole data: in a zoomed view only the visible x and y
    // section is taken. Without data both queries answer false and the selection stays as it is.
    if (!m_pDataWindow || !GetDisplayDataRangeX(&x1, &x2, -1) ||
        !GetDisplayDataRangeY(&y1, &y2, nullptr, nullptr, -1))
        return;
    m_pDataWindow->SetRangeSelection(x1, x2, y1, y2);
}

void CSingleBaseView::OnClearSelection() {
    ClearRangeSelection();
}

void CSingleBaseView::OnUpdateIfDisplayed(ui::CCmdUI* cmd) {
    cmd->Enable(HasData() ? ui::TRUE : ui::FALSE);
}

void CSingleBaseView::OnUpdateClearSelection(ui::CCmdUI* cmd) {
    double a = 0, b = 0, c = 0, d = 0;
    // A range whose two x limits are 0 counts as no selection, even if the window reports one.
    const bool any =
        m_pDataWindow && m_pDataWindow->GetRangeSelection(a, b, c, d) && (a != 0.0 || b != 0.0);
    cmd->Enable(any ? ui::TRUE : ui::FALSE);
}

void CSingleBaseView::OnSetSelectionRange() {
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    const bool selection = m_pDataWindow && m_pDataWindow->GetRangeSelection(x1, x2, y1, y2);
    const bool box = CMouseStati::m_bBoxSelection;
    CDlgSetSelection dialog(this);
    dialog.m_strXLabel = LoadQuantviewString(4522);
    if (selection) {
        // Equal limits are no range, so the dialog's fields are not filled from them; y is offered
        // only in box mode.
        if (x1 != x2)
            dialog.SetXRange(x1, x2);
        if (box && y1 != y2)
            dialog.SetYRange(y1, y2);
    }
    dialog.m_bBoxSelection = box;
    if (!RunSelectionDialog(dialog))
        return;
    double nx1 = x1, nx2 = x2, ny1 = y1, ny2 = y2;
    // If the dialog gives no valid x range, the former limits are put back, so a y change alone
    // does not lose them.
    if (!dialog.GetXRange(nx1, nx2)) {
        nx1 = x1;
        nx2 = x2;
    }
    if (dialog.m_bBoxSelection) {
        if (!dialog.GetYRange(ny1, ny2)) {
            ny1 = y1;
            ny2 = y2;
        }
    } else {
        // Equal y limits mean a selection over every intensity, the form PeaksInSelection expects.
        ny1 = ny2 = 0.0;
    }
    // The main window is told of the changed box mode before the new range is set below, and only
    // if the dialog's choice differs from the current one.
    if (dialog.m_bBoxSelection != box)
        if (ui::CWnd* main = ui::AfxGetMainWnd())
            main->SendMessage(ui::WM_COMMAND, 1028);
    SetRangeSelection(CDataDescriptor(), nx1, nx2, ny1, ny2);
}

void CSingleBaseView::OnSetDisplayRange() {
    CDlgSetRange dialog(this);
    dialog.m_strXLabel = LoadQuantviewString(4522);
    double xa = 0.0, xb = 0.0, ya = 0.0, yb = 0.0;
    if (GetDisplayDataRangeX(&xa, &xb, -1))
        dialog.SetXRange(xa, xb);
    if (GetDisplayDataRangeY(&ya, &yb, nullptr, nullptr, -1))
        dialog.SetYRange(ya, yb);
    dialog.m_nXAutoScale = IsAutoScaleXOn() ? 1 : 0;
    dialog.m_nYAutoScale = IsAutoScaleYOn() ? 1 : 0;
    if (!RunRangeDialog(dialog))
        return;
    if (dialog.GetXRange(xa, xb)) {
        // An empty or reversed range, such as 900 to 900, is refused with a beep before anything
        // reaches the token.
        if (xa >= xb) {
            ui::MessageBeep(ui::MB_OK);
            return;
        }
        m_token.SetXScale(xa, xb);
    }
    const bool autoX = dialog.m_nXAutoScale != 0, autoY = dialog.m_nYAutoScale != 0;
    // Typed y limits count only with y auto-scaling off; otherwise the validation below would
    // replace them anyway.
    if (!autoY && dialog.GetYRange(ya, yb)) {
        // (x, when given, is already in the token but waits for the next validation.)
        if (ya >= yb) {
            ui::MessageBeep(ui::MB_OK);
            return;
        }
        m_token.SetYScale(ya, yb, 0.1, 1.0);
    }
    m_token.SetAutoScaleStateX(autoX);
    m_token.SetAutoScaleStateY(autoY);
    ValidateScaleToken(autoX, autoY, m_token);
    SetScaleToken(m_token);
}

// ---------------------------------------------------------------- removal, colours, hints

void CSingleBaseView::OnAnalysisRemoved(const CDataDescriptor*) {
    CQuantviewDoc* doc = GetQuantviewDocument();
    if (!doc)
        return;
    // While other analyses remain, token and history are kept, because the single range here does
    // not belong to one spectrum.
    std::vector<CQuantviewDoc::AnalysisPtr> analyses;
    doc->GetAllAnalyses(analyses, false);
    // The hint comes before the analysis goes: one left means the last one goes.
    if (analyses.size() == 1) {
        m_token.Clear();
        m_zoomStack.RemoveAll();
    }
}

void CSingleBaseView::OnSysColorChange() {
    const COLORREF face = gdi::GetSysColor(gdi::COLOR_BTNFACE);
    // One try block covers both scales, so if the first call throws, the second scale is not
    // recoloured.
    try {
        m_xScale.SetBackColor(face);
        m_yScale.SetBackColor(face);
    } catch (platform::framework::CException* e) {
        e->Delete();
    }
}

LRESULT CSingleBaseView::OnSingleColorChanged(WPARAM w, LPARAM l) {
    // The base handling runs first, and the scales then take m_crDataScales as it stands after it.
    OnColorChanged(w, l);
    try {
        m_xScale.SetForeColor(m_crDataScales);
        m_yScale.SetForeColor(m_crDataScales);
    } catch (platform::framework::CException* e) {
        e->Delete();
    }
    return 0;
}

void CSingleBaseView::OnUpdate(ui::CView* sender, LPARAM hint, platform::framework::CObject* o) {
    CBaseView::OnUpdate(sender, hint, o);
    const COptions& options = CDataWindow::DisplayOptions();
    // The scale sizes can be changed in the options at run time; the layout is redone only if one
    // of them really differs from the stored value.
    if (options.m_nDisplayValue1 != m_nYScaleWidth || options.m_nDisplayValue2 != m_nXScaleHeight) {
        m_nYScaleWidth = options.m_nDisplayValue1;
        m_nXScaleHeight = options.m_nDisplayValue2;
        CRect client;
        GetClientRect(&client);
        RecalcLayout(client.Width(), client.Height());
    }
    // An update sent by this view itself causes no new scaling. The validation comes after the
    // layout, because the label room is computed from the data window's height.
    if (sender != this && hint == eHintRepaint && IsAutoScaleYOn() && HasData()) {
        ValidateScaleToken(IsAutoScaleXOn(), IsAutoScaleYOn(), m_token);
        SetScaleToken(m_token);
    }
}

// ---------------------------------------------------------------- scale events

void CSingleBaseView::MapScaleEvents() {
    LoadQuantviewResources();
    using Args = std::vector<platform::com::Variant>;
    // Shows the first submenu of the resource at the point given by the first two event arguments;
    // a menu that cannot be loaded is passed over silently.
    auto popup = [](UINT resource, const Args& a) {
        ui::CMenu menu;
        if (menu.LoadMenu(resource) && menu.GetSubMenu(0))
            s_TrackPopup(*menu.GetSubMenu(0),
                         gdi::CPoint(static_cast<int>(Arg(a, 0)), static_cast<int>(Arg(a, 1))));
    };
    OnControlEvent(IDC_XSCALE, 1, [this](const Args&) { AutoScaleX(); });
    // These range events are not recorded, so a scale may send many of them without filling the
    // history; events 3 and 4 below do the recording.
    OnControlEvent(IDC_XSCALE, 2, [this](const Args& a) {
        SetDisplayDataRangeX(Arg(a, 0), Arg(a, 1), false, -1);
    });
    OnControlEvent(IDC_YSCALE, 1, [this](const Args&) { AutoScaleY(); });
    OnControlEvent(IDC_YSCALE, 2, [this](const Args& a) {
        SetDisplayDataRangeY(Arg(a, 0), Arg(a, 1), Arg(a, 2), Arg(a, 3), false, -1);
    });
    for (UINT id : {static_cast<UINT>(IDC_XSCALE), static_cast<UINT>(IDC_YSCALE)}) {
        // Event 3 stores the starting range if the history is empty, so that the first change can
        // be undone.
        OnControlEvent(id, 3, [this](const Args&) {
            if (m_zoomStack.IsEmpty())
                m_zoomStack.Add(m_token);
        });
        // Event 4 stores the resulting range. The history ignores a token equal to its current
        // entry, so a round that ends where it began adds nothing.
        OnControlEvent(id, 4, [this](const Args&) { m_zoomStack.Add(m_token); });
    }
    // The lambda is captured by value, since the handlers are called long after this method's
    // locals are gone.
    OnControlEvent(IDC_XSCALE, 5, [popup](const Args& a) { popup(IDR_XSCALE_MENU, a); });
    OnControlEvent(IDC_YSCALE, 5, [popup](const Args& a) { popup(IDR_YSCALE_MENU, a); });
}

} // namespace VEXA::PEAKORA
