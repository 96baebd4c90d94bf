/*
 * Shows profiles of the document in a column of data windows, each with its own y scale, above one
 * x scale common to them all. The displayed ranges live in m_token: one x range, and a y range for
 * each data key. A range change writes into m_token, ValidateScaleToken then fills in what is
 * missing or to be auto-scaled, and SetScaleToken hands the result to the scales and windows, in
 * that order. Scrolling assigns list positions to windows in SetTopPosition and then goes through
 * the same two steps, because newly shown data may have no y range yet.
 */
#include "app/Quantview/views/ListBaseView.h"

#include "app/Quantview/dialogs/DlgAskForSave.h"
#include "app/Quantview/document/QuantviewDoc.h"
#include "app/Quantview/program/QuantviewApp.h"
#include "app/Quantview/program/QuantviewStrings.h"
#include "app/Quantview/views/MSSpectrumDataWindow.h"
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

constexpr int kScrollBarWidth = 16;
constexpr int kHScrollBarHeight = 14;

// Gives null when the running application is not a CQuantviewApp, so each caller needs a fallback;
// OnCreate, for one, then takes a scale width of 50 and a scale height of 24.
CQuantviewApp* App() {
    return dynamic_cast<CQuantviewApp*>(ui::AfxGetApp());
}

// Reads argument i of a scale event as a double. A missing argument or one that cannot be
// converted counts as 0.0, so the handlers need no checks of their own; an integer 12 arrives as
// 12.0.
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

// The window comes from new and belongs to the caller. CListBaseView::OnCreate deletes it when it
// cannot be created and otherwise passes it to AddDataWindow.
CDataWindow* CreateListDataWindow() {
    return new CMSSpectrumSingleDataWindow;
}

CListBaseView::CListBaseView() {
    MapCommandRange(ID_LIST_WINDOWS_FIRST, ID_LIST_WINDOWS_LAST, &CListBaseView::OnListWindows);
    MapUpdateUIRange(ID_LIST_WINDOWS_FIRST, ID_LIST_WINDOWS_LAST,
                     &CListBaseView::OnUpdateListWindows);
    MapCommand(ID_EDIT_SELECT_ALL_VIEW, &CListBaseView::OnSelectAll);
    MapCommand(ID_EDIT_SELECT_NONE, &CListBaseView::OnSelectNone);
    // Shares the handler of ID_EDIT_SELECT_NONE but not its enabling rule: this command needs a
    // range that is really selected, the other just a selected window.
    MapCommand(ID_CLEAR_SELECTION, &CListBaseView::OnSelectNone);
    MapUpdateUI(ID_EDIT_SELECT_ALL_VIEW, &CListBaseView::OnUpdateIfSelectedWindow);
    MapUpdateUI(ID_EDIT_SELECT_NONE, &CListBaseView::OnUpdateIfSelectedWindow);
    MapUpdateUI(ID_CLEAR_SELECTION, &CListBaseView::OnUpdateClearSelection);
    MapCommand(ID_VIEW_SET_DISPLAY_RANGE, &CListBaseView::OnSetDisplayRange);
    MapCommand(ID_SET_SELECTION_RANGE, &CListBaseView::OnSetSelectionRange);
    MapUpdateUI(ID_SET_SELECTION_RANGE, &CListBaseView::OnUpdateIfSelectedWindow);
    MapUpdateUI(ID_VIEW_SET_DISPLAY_RANGE, &CListBaseView::OnUpdateIfSelectedWindow);
    MapMessage(ui::WM_APP, &CListBaseView::OnListColorChanged);
    MapScaleEvents();
}

CListBaseView::~CListBaseView() = default;

// The pointer leads into the view's own array, so the caller must not delete it. Scales beyond the
// shown count are returned too.
CZKPVerticalScale* CListBaseView::GetYScale(int i) {
    if (i < 0 || i >= kMaxDataWindows)
        return nullptr;
    return &m_yScales[static_cast<size_t>(i)];
}

// ---------------------------------------------------------------- creation and layout

int CListBaseView::OnCreate(ui::CREATESTRUCT* cs) {
    // A derived class must have set m_pDataWindowClass before the window is created, as
    // CProfileListView does in its constructor. Without it creation fails before the base class
    // has done anything.
    if (!m_pDataWindowClass || CBaseView::OnCreate(cs) == -1)
        return -1;
    if (CQuantviewApp* app = App()) {
        m_nYScaleWidth = app->m_Options.m_nDisplayValue1;
        m_nXScaleHeight = app->m_Options.m_nDisplayValue2;
    } else {
        m_nYScaleWidth = 50;
        m_nXScaleHeight = 24;
    }
    // All kMaxDataWindows windows are made now, without WS_VISIBLE, and RecalcLayout shows the
    // first m_nNoOfDataWindows of them. A later change of the count therefore just shows and hides
    // windows.
    for (int i = 0; i < kMaxDataWindows; ++i) {
        CDataWindow* window = m_pDataWindowClass();
        if (!window ||
            !window->CreateDataWindow(this, CRect(), IDC_FIRST_DATAWINDOW + i, ui::WS_CHILD)) {
            // This window has not reached AddDataWindow yet, so it must be destroyed and deleted
            // here. Windows from earlier rounds have already been handed over and are left alone.
            if (window && window->m_hWnd)
                window->DestroyWindow();
            delete window;
            return -1;
        }
        AddDataWindow(window);
    }
    m_wndVScrollBar.Create(ui::WS_CHILD | ui::WS_VISIBLE | ui::WS_CLIPSIBLINGS |
                               ui::WS_CLIPCHILDREN | ui::SBS_VERT | ui::SBS_LEFTALIGN,
                           CRect(), this, IDC_VSCROLLBAR);
    ui::SCROLLINFO info;
    // SIF_DISABLENOSCROLL keeps the bar in place but disabled when there is nothing to scroll, as
    // now with the range 0 to 0. Otherwise it would vanish and leave a gap beside the frames.
    info.fMask = ui::SIF_ALL | ui::SIF_DISABLENOSCROLL;
    info.nMin = 0;
    info.nMax = 0;
    info.nPage = static_cast<UINT>(m_nNoOfDataWindows);
    info.nPos = 0;
    m_wndVScrollBar.SetScrollInfo(&info);
    m_wndHScrollBar.Create(ui::WS_CHILD | ui::WS_VISIBLE | ui::SBS_HORZ,
                           CRect(0, 0, 10, kHScrollBarHeight), this, IDC_HSCROLLBAR);
    info.fMask = ui::SIF_ALL;
    // A page of 1000 on a range of 0 to 1000 makes the thumb fill practically the whole bar, the
    // state for an x range that is shown in full. UpdateXScrollBar sets the real values later.
    info.nMax = 1000;
    info.nPage = 1000;
    m_wndHScrollBar.SetScrollInfo(&info);

    const short cursor = 0; // no 3-D pointer scheme on this system
    if (!m_xScale.Create(nullptr, "", ui::WS_CHILD | ui::WS_VISIBLE, CRect(), this, IDC_XSCALE))
        return -1;
    // A scale that throws during its setup does not stop the creation of the view. The exception
    // is passed by pointer and has to be released through Delete.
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
    // Every window gets its scale now, as with the data windows. The top scale alone carries the
    // axis title and unit, since the others stand directly below it.
    for (int i = 0; i < kMaxDataWindows; ++i) {
        CZKPVerticalScale& scale = m_yScales[static_cast<size_t>(i)];
        if (!scale.Create(nullptr, "", ui::WS_CHILD | ui::WS_VISIBLE, CRect(), this,
                          IDC_FIRST_YSCALE + i))
            return -1;
        try {
            scale.Initialize(6, 0, FALSE, TRUE, i == 0 ? "Intens." : "", i == 0 ? "[a.u.]" : "", 3,
                             1);
            scale.InitCursorType(cursor);
            scale.SetValues(0.0, 0.0, 0.0, 0.0);
            scale.EnableScaling(TRUE);
            scale.SetForeColor(m_crDataScales);
            scale.SetStatusBarText(TRUE);
        } catch (platform::framework::CException* e) {
            e->Delete();
        }
    }
    // The data windows and scales were created with empty rectangles, so they get their places
    // here, once all of them exist.
    CRect client;
    GetClientRect(&client);
    RecalcLayout(client.Width(), client.Height());
    return 0;
}

void CListBaseView::OnSize(UINT type, int cx, int cy) {
    CBaseView::OnSize(type, cx, cy);
    RecalcLayout(cx, cy);
    // The room kept above the data is a number of pixels, so a new window height changes the
    // auto-scaled y ranges. This has to follow RecalcLayout, because ValidateScaleToken reads the
    // pixel heights from the windows' transforms.
    if (IsAutoScaleYOn() && HasData()) {
        ValidateScaleToken(IsAutoScaleXOn(), IsAutoScaleYOn(), m_token);
        SetScaleToken(m_token);
    }
}

// Divides the client area among the n shown windows. With cy = 600, an x scale height of 24, a
// scroll bar height of 14 and n = 4, h is (600 - 24 - 14 - 6) / 4 + 1 = 140, and the frames start
// at 4, 143, 282 and 421, the last ending at 561. Controls without a window are skipped, so the
// layout may also run before OnCreate has finished.
void CListBaseView::RecalcLayout(int cx, int cy) {
    const int n = m_nNoOfDataWindows;
    if (n > 0) {
        const int s = kScrollBarWidth + 1;
        const int t = m_wndHScrollBar.m_hWnd ? kHScrollBarHeight : 0;
        const int h = (cy - m_nXScaleHeight - t - 6) / n + 1;
        int y = 4;
        for (int i = 0; i < kMaxDataWindows; ++i) {
            CDataWindow* window = m_dataWindows.size() > static_cast<size_t>(i)
                                      ? m_dataWindows[static_cast<size_t>(i)]
                                      : nullptr;
            if (i < n) {
                m_frames[static_cast<size_t>(i)] = CRect(m_nYScaleWidth, y, cx - s, y + h);
                const CRect& f = m_frames[static_cast<size_t>(i)];
                if (window && window->m_hWnd) {
                    // The window lies one pixel inside its frame on each side, which leaves the
                    // border visible for OnDraw. In a very small view the frame size can go below
                    // zero, hence the lower limit of 0.
                    window->MoveWindow(f.left + 1, f.top + 1, std::max(f.Width() - 2, 0),
                                       std::max(f.Height() - 2, 0));
                    window->ShowWindow(ui::SW_SHOW);
                }
                // One less than the height, so that neighbouring frames share a pixel row and the
                // border between them is not doubled.
                y += h - 1;
            } else {
                m_frames[static_cast<size_t>(i)] = CRect();
                if (window && window->m_hWnd)
                    window->ShowWindow(ui::SW_HIDE);
            }
        }
        const CRect& f0 = m_frames[0];
        const CRect& fl = m_frames[static_cast<size_t>(n - 1)];
        m_rcDataWindows = CRect(f0.left, f0.top, f0.right, fl.bottom);
        m_rcScaleCorner = CRect(0, 0, f0.left - 2, fl.bottom - 1);
        if (m_wndVScrollBar.m_hWnd)
            m_wndVScrollBar.MoveWindow(f0.right + 1, f0.top - 1, kScrollBarWidth,
                                       fl.bottom + 1 - (f0.top - 1));
        m_rcXScale = CRect(f0.left - 10, fl.bottom + 2, f0.right + 2, cy);
        if (m_wndHScrollBar.m_hWnd) {
            // The bar takes the lowest t rows of the x scale's area, and the scale is then
            // shortened by those rows and one more. The bar must be placed first, because its top
            // is counted from the unshortened bottom: with cy = 600 it covers 586 to 600 and the
            // scale ends at 585.
            m_wndHScrollBar.MoveWindow(f0.left, m_rcXScale.bottom - t, f0.right - f0.left, t);
            m_rcXScale.bottom -= t + 1;
        }
        if (m_xScale.m_hWnd)
            m_xScale.MoveWindow(m_rcXScale);
        m_rcYScales = CRect(0, f0.top - 2, f0.left - 1, fl.bottom + 6);
        for (int i = 0; i < n; ++i) {
            const CRect& f = m_frames[static_cast<size_t>(i)];
            CZKPVerticalScale& scale = m_yScales[static_cast<size_t>(i)];
            if (scale.m_hWnd)
                scale.MoveWindow(CRect(0, f.top + 1, f.left - 1, f.bottom + 6));
        }
    }
    // Stands outside the block above so that a count of 0 still hides all the scales.
    for (int i = 0; i < kMaxDataWindows; ++i) {
        CZKPVerticalScale& scale = m_yScales[static_cast<size_t>(i)];
        if (!scale.m_hWnd)
            continue;
        scale.ShowWindow(i < n ? ui::SW_SHOW : ui::SW_HIDE);
    }
}

void CListBaseView::OnDraw(gdi::CDC* dc) {
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(client, gdi::GetSysColor(gdi::COLOR_BTNFACE));
    // Frames are drawn from top to bottom, and each one is told whether the one above it is
    // selected, because the two share a pixel row.
    bool previous = false;
    for (int i = 0; i < m_nNoOfDataWindows; ++i) {
        const bool first = i == 0, last = i == m_nNoOfDataWindows - 1;
        const bool selected = IsWindowKeySelected(i);
        DrawOuterFrame(dc, m_frames[static_cast<size_t>(i)], first, last);
        DrawInnerFrame(dc, m_frames[static_cast<size_t>(i)], first, last, selected, previous);
        previous = selected;
    }
}

void CListBaseView::ScrollFrame(bool) {
    // The frames are painted with the view (the layer draws only while painting).
    Invalidate(ui::FALSE);
}

// ---------------------------------------------------------------- selection helpers

bool CListBaseView::IsWindowKeySelected(int i) const {
    // The selection belongs to the data key, not to the window: after scrolling, a window counts
    // as selected if the data it shows now is. An index without a window counts as not selected.
    if (i < 0 || i >= GetCountOfDataWindows())
        return false;
    return IsKeySelected(m_dataWindows[static_cast<size_t>(i)]->GetDataDescriptor());
}

// Counts the shown windows alone. SetTopPosition gives data to the hidden ones as well, and these
// must not enable commands for something the user cannot see.
int CListBaseView::GetCountOfSelectedDataWindows() const {
    int n = 0;
    for (int i = 0; i < m_nNoOfDataWindows && i < GetCountOfDataWindows(); ++i)
        n += IsWindowKeySelected(i) ? 1 : 0;
    return n;
}

// ---------------------------------------------------------------- drawing tools

bool CListBaseView::IsDrawToolSet() const {
    return std::any_of(m_dataWindows.begin(), m_dataWindows.end(),
                       [](const CDataWindow* w) { return w->GetDrawTool() != nullptr; });
}

void CListBaseView::RemoveDrawObject() {
    for (CDataWindow* w : m_dataWindows)
        w->RemoveDrawObject();
}

void CListBaseView::DrawObjParamsChanged(int kind) {
    for (CDataWindow* w : m_dataWindows)
        w->DrawObjParamsChanged(kind);
}

void CListBaseView::DeselectDrawObject() {
    for (CDataWindow* w : m_dataWindows)
        w->DeselectDrawObject();
}

// Drops the tool just in windows whose current tool is of this kind; tools of other kinds stay in
// use.
void CListBaseView::DeselectDrawObject(int kind) {
    for (CDataWindow* w : m_dataWindows)
        if (CDrawTool* tool = w->GetDrawTool(); tool && tool->IsKindOf(kind))
            w->SetDrawTool(nullptr);
}

// ---------------------------------------------------------------- display ranges

bool CListBaseView::GetDisplayDataRangeX(double* min, double* max, int) const {
    // The list has one x range for all its data, kept in the token under the id -1, so the
    // position passed in does not matter. Without data the outputs are left untouched; callers set
    // them beforehand.
    if (!HasData())
        return false;
    return m_token.GetXScale(min, max, -1);
}

// A range given explicitly switches auto-scaling of x off and leaves that of y as it was. If y is
// on auto, ValidateScaleToken fits each y range to the data inside the new x range.
void CListBaseView::SetDisplayDataRangeX(double min, double max, bool record, int) {
    RecordStart(record);
    m_token.SetXScale(min, max, -1);
    ValidateScaleToken(false, IsAutoScaleYOn(), m_token);
    SetScaleToken(m_token);
    Record(record);
}

// Gives the union of the y ranges of one profile, or of all for a negative index: 0 to 100 and -5
// to 60 make -5 to 100. It returns true only if every profile asked for has a range, yet the
// outputs are written in either case, with zeros if none was found. Each output pointer may be
// null; an index past the end finds nothing.
bool CListBaseView::GetDisplayDataRangeY(double* min, double* max, double* logMin, double* logMax,
                                         int index) const {
    const CQuantviewDoc* doc = GetQuantviewDocument();
    if (!doc)
        return false;
    const CDataDescriptorArray& keys = doc->GetProfileDescriptors();
    const int first = index < 0 ? 0 : index;
    const int last = index < 0 ? keys.GetSize() : std::min(index + 1, keys.GetSize());
    bool any = false, all = true;
    double a = 0, b = 0, c = 0, d = 0;
    for (int i = first; i < last; ++i) {
        double ea = 0, eb = 0, ec = 0, ed = 0;
        if (!keys[i].HasAnalysis() ||
            !m_token.GetYScale(&ea, &eb, &ec, &ed, ScaleTokenId(keys[i]))) {
            all = false;
            continue;
        }
        // The first range found is taken as it is. Comparing it with the initial zeros would
        // wrongly pull 0 into a range such as 10 to 50.
        a = any ? std::min(a, ea) : ea;
        b = any ? std::max(b, eb) : eb;
        c = any ? std::min(c, ec) : ec;
        d = any ? std::max(d, ed) : ed;
        any = true;
    }
    if (min)
        *min = a;
    if (max)
        *max = b;
    if (logMin)
        *logMin = c;
    if (logMax)
        *logMax = d;
    return any && all;
}

// Sets the range by key, so with a negative index profiles that are in no window now get it as
// well and show it when scrolled into view. Auto-scaling of y goes off; x keeps its state and is
// fitted again if it is on auto.
void CListBaseView::SetDisplayDataRangeY(double min, double max, double logMin, double logMax,
                                         bool record, int index) {
    RecordStart(record);
    if (const CQuantviewDoc* doc = GetQuantviewDocument()) {
        const CDataDescriptorArray& keys = doc->GetProfileDescriptors();
        const int first = index < 0 ? 0 : index;
        const int last = index < 0 ? keys.GetSize() : std::min(index + 1, keys.GetSize());
        for (int i = first; i < last; ++i)
            m_token.SetYScale(min, max, logMin, logMax, ScaleTokenId(keys[i]));
    }
    ValidateScaleToken(IsAutoScaleXOn(), false, m_token);
    SetScaleToken(m_token);
    Record(record);
}

void CListBaseView::SetDisplayDataRange(double xMin, double xMax, double yMin, double yMax,
                                        double logMin, double logMax, bool record, int index) {
    RecordStart(record);
    m_token.SetXScale(xMin, xMax, -1);
    if (const CQuantviewDoc* doc = GetQuantviewDocument()) {
        const CDataDescriptorArray& keys = doc->GetProfileDescriptors();
        const int first = index < 0 ? 0 : index;
        const int last = index < 0 ? keys.GetSize() : std::min(index + 1, keys.GetSize());
        for (int i = first; i < last; ++i)
            m_token.SetYScale(yMin, yMax, logMin, logMax, ScaleTokenId(keys[i]));
    }
    // Both ranges were given explicitly, so both auto states go off, and ValidateScaleToken just
    // fills in y ranges that are still missing.
    ValidateScaleToken(false, false, m_token);
    SetScaleToken(m_token);
    Record(record);
}

// scaleX and scaleY choose what is fitted to the data now, stateX and stateY what stays on auto
// afterwards. With true, false, false, false the x range is fitted once and then stays fixed.
void CListBaseView::AutoScale(bool scaleX, bool scaleY, bool stateX, bool stateY, bool record) {
    // Without data there is nothing to fit: the scales are emptied and the windows repainted,
    // while the ranges in m_token stay as they are and nothing is recorded.
    if (!HasData()) {
        if (m_xScale.GetControl()) {
            m_xScale.SetValues(0.0, 0.0);
            m_xScale.UpdateWindow();
        }
        for (CZKPVerticalScale& scale : m_yScales)
            if (scale.GetControl()) {
                scale.SetValues(0.0, 0.0, 0.0, 0.0);
                scale.UpdateWindow();
            }
        SetAutoScaleStateX(stateX);
        SetAutoScaleStateY(stateY);
        InvalidateDataWindows();
        UpdateDataWindows();
        return;
    }
    RecordStart(record);
    ValidateScaleToken(scaleX, scaleY, m_token);
    // Has to follow ValidateScaleToken, which sets the auto states from its scale flags and would
    // overwrite the ones wanted here.
    m_token.SetAutoScaleStateX(stateX);
    m_token.SetAutoScaleStateY(stateY);
    SetScaleToken(m_token);
    Record(record);
}

// Completes a token for the data in the windows. Ranges it already has are kept unless the
// matching flag asks for a new fit. Keys are read from the windows, so SetData must have run
// before; profiles outside the windows get no y range here.
void CListBaseView::ValidateScaleToken(bool scaleX, bool scaleY, CListViewScaleToken& token) {
    const CQuantviewDoc* doc = GetQuantviewDocument();
    if (!doc)
        return;
    double xMin = 0.0, xMax = 0.0;
    const bool hasX = token.GetXScale(&xMin, &xMax, -1);
    if (scaleX || !hasX) {
        double lo = 0.0, hi = 0.0;
        if (GetTotalDataRangeX(&lo, &hi, -1)) {
            CalculateXDisplayRange(lo, hi, &xMin, &xMax);
            token.SetXScale(xMin, xMax, -1);
        }
    }
    token.GetXScale(&xMin, &xMax, -1);
    for (CDataWindow* window : m_dataWindows) {
        const CDataDescriptor key = window->GetDataDescriptor();
        if (!key.HasAnalysis())
            continue;
        const int64_t id = ScaleTokenId(key);
        double a = 0.0, b = 0.0, la = 0.1, lb = 1.0;
        bool have = token.GetYScale(&a, &b, &la, &lb, id);
        if (!have || scaleY) {
            const PELT::CPELTPtr<PELT::ISpectrum> spectrum = doc->GetSpectrum(key);
            if (spectrum) {
                // If y alone is fitted, only the points inside the displayed x range count, so a
                // small peak fills the height after zooming in on it. If x is fitted too, or a y
                // range is merely missing, the whole spectrum is measured.
                std::pair<double, double> r = !scaleX && scaleY
                                                  ? spectrum->GetMinMaxYInRange(xMin, xMax)
                                                  : spectrum->GetMinMaxY();
                // A pair with its minimum above its maximum is not usable. The y range the token
                // already had, if there was one, then stays in force.
                if (r.first <= r.second) {
                    int top = 0, bottom = 0;
                    window->GetTransformY()->GetDestinationRange(bottom, top);
                    // With h = 200 and o = 20, data from 0 to 90 is stretched to 0 to 90 * 200 /
                    // 180 = 100, which puts the value 90 at 180 of 200 pixels. A window with no
                    // height, or one not higher than o, keeps the measured range; this also rules
                    // out a division by zero.
                    const int h = std::abs(top - bottom);
                    const int o = window->GetYOffset();
                    // Room above the data for the peak labels: the data maximum lands o
                    // pixels below the top.
                    if (h > 0 && o < h)
                        r.second = r.first + (r.second - r.first) * h / (h - o);
                    if (CalculateYDisplayRange(r.first, r.second, &a, &b, &la, &lb))
                        have = true;
                }
            }
        }
        // A key for which no range could be found gets no entry, and SetScaleToken shows 0 to 0
        // for it.
        if (have)
            token.SetYScale(a, b, la, lb, id);
    }
    // The states follow the flags, so a caller that wants a single fit without staying on auto
    // must set them again afterwards, as AutoScale does.
    token.SetAutoScaleStateX(scaleX);
    token.SetAutoScaleStateY(scaleY);
}

// Makes the token the current one and passes its ranges on to the scales, windows and scroll bar.
// It calculates nothing, so the token should have been through ValidateScaleToken first.
void CListBaseView::SetScaleToken(const CListViewScaleToken& token) {
    if (&token != &m_token)
        m_token = token;
    CBaseView::SetAutoScaleStateX(m_token.GetAutoScaleStateX());
    CBaseView::SetAutoScaleStateY(m_token.GetAutoScaleStateY());
    double xMin = 0.0, xMax = 0.0;
    m_token.GetXScale(&xMin, &xMax, -1);
    if (m_xScale.GetControl()) {
        m_xScale.SetValues(xMin, xMax);
        m_xScale.UpdateWindow();
    }
    // Hidden windows and scales receive their values too, but only the scales in view are redrawn
    // at once.
    for (int i = 0; i < kMaxDataWindows && i < GetCountOfDataWindows(); ++i) {
        CDataWindow* window = m_dataWindows[static_cast<size_t>(i)];
        double a = 0.0, b = 0.0, la = 0.0, lb = 0.0;
        const CDataDescriptor key = window->GetDataDescriptor();
        // An empty window, or one whose key has no y range, gets zeros throughout, so that no
        // values of earlier data remain on its scale.
        if (!key.HasAnalysis() || !m_token.GetYScale(&a, &b, &la, &lb, ScaleTokenId(key)))
            a = b = la = lb = 0.0;
        CZKPVerticalScale& scale = m_yScales[static_cast<size_t>(i)];
        if (scale.GetControl()) {
            scale.SetValues(a, b, la, lb);
            if (i < m_nNoOfDataWindows)
                scale.UpdateWindow();
        }
        window->SetXValues(xMin, xMax);
        window->SetYValues(a, b, la, lb);
    }
    UpdateXScrollBar();
    UpdateDataWindows();
}

// ---------------------------------------------------------------- positions and paging

void CListBaseView::SetTopPosition(int pos, bool redraw) {
    const CQuantviewDoc* doc = GetQuantviewDocument();
    const int count = doc ? doc->GetProfileDescriptors().GetSize() : 0;
    // The upper limit is applied first and 0 last, so a list shorter than the column starts at 0.
    // With 10 profiles and 4 windows, 8 becomes 6; with 3 profiles it becomes -1 and then 0.
    pos = std::max(std::min(pos, count - m_nNoOfDataWindows), 0);
    for (int i = 0; i < GetCountOfDataWindows(); ++i)
        SetData(i, pos + i < count ? pos + i : -1);
    m_nTopPosition = pos;
    if (m_wndVScrollBar.m_hWnd)
        m_wndVScrollBar.SetScrollPos(pos, redraw ? ui::TRUE : ui::FALSE);
    // Must come after SetData: profiles that have just come into a window may have no y range yet,
    // and with y on auto they are all fitted anew.
    ValidateScaleToken(IsAutoScaleXOn(), IsAutoScaleYOn(), m_token);
    SetScaleToken(m_token);
}

// A position outside the list, such as the -1 from SetTopPosition, empties the window. The range
// selection is cleared each time, even if the same position is set again, because it refers to the
// data shown before.
void CListBaseView::SetData(int index, int position) {
    if (index < 0 || index >= GetCountOfDataWindows())
        return;
    CDataWindow* window = m_dataWindows[static_cast<size_t>(index)];
    window->m_nPosition = position;
    const CQuantviewDoc* doc = GetQuantviewDocument();
    if (position >= 0 && doc && position < doc->GetProfileDescriptors().GetSize())
        window->SetDataDescriptor(doc->GetProfileDescriptors()[position]);
    else
        window->SetDataDescriptor(CDataDescriptor());
    window->ClearSelection();
    if (window->m_hWnd)
        window->Invalidate(ui::TRUE);
}

void CListBaseView::UpdateDisplay() {
    // Setting the present top again limits it to the current list, which may have become shorter,
    // and reloads every window.
    SetTopPosition(m_nTopPosition, true);
    const CQuantviewDoc* doc = GetQuantviewDocument();
    const int count = doc ? doc->GetProfileDescriptors().GetSize() : 0;
    if (m_wndVScrollBar.m_hWnd) {
        ui::SCROLLINFO info;
        info.fMask = ui::SIF_RANGE | ui::SIF_PAGE;
        info.nMin = 0;
        // The range ends at the last index, not at the count. With 10 profiles and a page of 4 the
        // thumb can then reach 9 - 4 + 1 = 6, the same highest top position that SetTopPosition
        // allows.
        info.nMax = std::max(count - 1, 0);
        info.nPage = static_cast<UINT>(m_nNoOfDataWindows);
        m_wndVScrollBar.SetScrollInfo(&info);
    }
    SetScaling();
}

void CListBaseView::SetScaling() {
    if (HasData()) {
        ValidateScaleToken(IsAutoScaleXOn(), IsAutoScaleYOn(), m_token);
        SetScaleToken(m_token);
        return;
    }
    // There is no data here, so AutoScale takes its empty branch: it shows zeros and keeps both
    // auto states.
    AutoScale(false, false, IsAutoScaleXOn(), IsAutoScaleYOn(), false);
}

void CListBaseView::SetNoOfDataWindows(int n) {
    if (n < 0 || n > kMaxDataWindows)
        return;
    // Keeps a selected profile in view when the count changes. If 4 windows show positions 3 to 6
    // and the one at 5 is selected, changing to 1 window shows position 5. With several selected,
    // the lowest in the column decides.
    int top = m_nTopPosition;
    for (int i = 0; i < m_nNoOfDataWindows && i < GetCountOfDataWindows(); ++i)
        if (IsWindowKeySelected(i) && m_dataWindows[static_cast<size_t>(i)]->m_nPosition >= 0)
            top = m_dataWindows[static_cast<size_t>(i)]->m_nPosition;
    m_nNoOfDataWindows = n;
    m_nTopPosition = top;
    CRect client;
    GetClientRect(&client);
    // The layout must precede UpdateDisplay, which fits y ranges to the new window heights.
    // UpdateDisplay also brings the top position back into the list if it is now too far down.
    RecalcLayout(client.Width(), client.Height());
    UpdateDisplay();
    Invalidate(ui::TRUE);
}

// Has an effect only for a key in the profile list. Either flag makes this the active view;
// scrolling to the data needs show.
void CListBaseView::SetSelection(const CDataDescriptor& key, bool activate, bool show) {
    const CQuantviewDoc* doc = GetQuantviewDocument();
    if (!doc || (!activate && !show))
        return;
    const int position = doc->GetProfileDescriptors().GetDescriptorIndex(key);
    if (position < 0)
        return;
    if (IViewFrame* frame = GetViewFrame())
        frame->SetActiveView(this);
    if (!show)
        return;
    bool visible = false;
    for (int i = 0; i < m_nNoOfDataWindows && i < GetCountOfDataWindows(); ++i)
        visible = visible || m_dataWindows[static_cast<size_t>(i)]->m_nPosition == position;
    // Data already in view leaves the list where it is, so that it does not jump at each
    // selection. A single window is set anew in any case.
    if (!visible || m_nNoOfDataWindows == 1)
        SetTopPosition(position, true);
}

void CListBaseView::OnVScroll(UINT code, UINT pos, ui::CWnd* bar) {
    // A null bar is treated as the view's own vertical bar.
    if (bar != &m_wndVScrollBar && bar != nullptr) {
        CBaseView::OnVScroll(code, pos, bar);
        return;
    }
    // Drawing tools are set in a window, and the window is about to show other data.
    DeselectDrawObject();
    const CQuantviewDoc* doc = GetQuantviewDocument();
    const int count = doc ? doc->GetProfileDescriptors().GetSize() : 0;
    const int n = m_nNoOfDataWindows;
    int next = m_nTopPosition;
    switch (code) {
    case ui::SB_LINEUP:
        next -= 1;
        break;
    case ui::SB_LINEDOWN:
        next += 1;
        break;
    case ui::SB_PAGEUP:
        next -= n;
        break;
    case ui::SB_PAGEDOWN:
        next += n;
        break;
    case ui::SB_THUMBTRACK:
        next = static_cast<int>(pos);
        break;
    case ui::SB_TOP:
        next = 0;
        break;
    case ui::SB_BOTTOM:
        next = count - n;
        break;
    default:
        break;
    }
    if (next != m_nTopPosition) {
        // Limiting before the second comparison avoids a needless redraw at the ends. With 10
        // profiles, 4 windows and the top at 6, a line down asks for 7, is cut to 6 and does
        // nothing.
        next = std::max(std::min(next, count - n), 0);
        if (next != m_nTopPosition) {
            ScrollFrame(false);
            SetTopPosition(next, true);
            ScrollFrame(true);
        }
    }
}

void CListBaseView::UpdateXScrollBar() {
    ShowXRangeOnScrollBar(m_wndHScrollBar);
}

void CListBaseView::OnHScroll(UINT code, UINT pos, ui::CWnd* bar) {
    if (bar == &m_wndHScrollBar || bar == nullptr)
        ScrollXByBar(m_wndHScrollBar, code, pos);
    else
        CBaseView::OnHScroll(code, pos, bar);
}

// ---------------------------------------------------------------- range selection

bool CListBaseView::GetRangeSelection(const CDataDescriptor& key, double& x1, double& x2,
                                      double& y1, double& y2) {
    // Clears the outputs first, so a key that is in no window reads as no selection.
    x1 = x2 = y1 = y2 = 0.0;
    for (CDataWindow* w : m_dataWindows)
        if (w->GetDataDescriptor() == key && key.HasAnalysis())
            return w->GetRangeSelection(x1, x2, y1, y2);
    return false;
}

bool CListBaseView::SetRangeSelection(const CDataDescriptor& key, double x1, double x2, double y1,
                                      double y2) {
    // The key must have an analysis, because all empty windows hold the same default descriptor
    // and would match it. The return value says that a window with the key was found, not that a
    // range was accepted.
    for (CDataWindow* w : m_dataWindows)
        if (w->GetDataDescriptor() == key && key.HasAnalysis()) {
            w->SetRangeSelection(std::min(x1, x2), std::max(x1, x2), y1, y2);
            return true;
        }
    return false;
}

// Selects what is displayed, not the whole extent of the data: the common x range, and in each
// selected window its own y range.
void CListBaseView::OnSelectAll() {
    double lo = 0.0, hi = 0.0;
    if (!GetDisplayDataRangeX(&lo, &hi, -1))
        return;
    for (int i = 0; i < GetCountOfDataWindows(); ++i) {
        if (!IsWindowKeySelected(i))
            continue;
        CDataWindow* w = m_dataWindows[static_cast<size_t>(i)];
        double a = 0.0, b = 0.0;
        m_token.GetYScale(&a, &b, nullptr, nullptr, ScaleTokenId(w->GetDataDescriptor()));
        w->SetRangeSelection(lo, hi, a, b);
    }
}

// Four zeros are how a data window expresses that nothing is selected.
void CListBaseView::OnSelectNone() {
    for (int i = 0; i < GetCountOfDataWindows(); ++i)
        if (IsWindowKeySelected(i))
            m_dataWindows[static_cast<size_t>(i)]->SetRangeSelection(0.0, 0.0, 0.0, 0.0);
}

void CListBaseView::OnUpdateIfSelectedWindow(ui::CCmdUI* cmd) {
    cmd->Enable(GetCountOfSelectedDataWindows() > 0 ? ui::TRUE : ui::FALSE);
}

// Needs at least one selected window in view with an x range other than 0 to 0, which stands for
// no selection. The y values do not count, since zeros there mean the whole height.
void CListBaseView::OnUpdateClearSelection(ui::CCmdUI* cmd) {
    bool any = false;
    for (int i = 0; i < m_nNoOfDataWindows && i < GetCountOfDataWindows(); ++i) {
        double a = 0, b = 0, c = 0, d = 0;
        any = any || (IsWindowKeySelected(i) &&
                      m_dataWindows[static_cast<size_t>(i)]->GetRangeSelection(a, b, c, d) &&
                      (a != 0.0 || b != 0.0));
    }
    cmd->Enable(any ? ui::TRUE : ui::FALSE);
}

void CListBaseView::OnSetDisplayRange() {
    // The y range the selected windows share, if they share one.
    std::vector<CDataDescriptor> keys;
    for (int i = 0; i < m_nNoOfDataWindows && i < GetCountOfDataWindows(); ++i)
        if (IsWindowKeySelected(i))
            keys.push_back(m_dataWindows[static_cast<size_t>(i)]->GetDataDescriptor());
    if (keys.empty()) {
        ui::MessageBeep(ui::MB_OK);
        return;
    }
    // The dialog starts with a y range only if all selected windows have the same one. Ranges of 0
    // to 100 and 0 to 50 leave it unset, so that neither is offered as if it applied to both.
    bool common = true, first = true;
    double ya = 0.0, yb = 0.0;
    for (const CDataDescriptor& key : keys) {
        double a = 0.0, b = 0.0;
        if (!m_token.GetYScale(&a, &b, nullptr, nullptr, ScaleTokenId(key)))
            common = false;
        else if (first) {
            ya = a;
            yb = b;
        } else if (a != ya || b != yb)
            common = false;
        first = false;
    }
    CDlgSetRange dialog(this);
    dialog.m_strXLabel = LoadQuantviewString(4522);
    double xa = 0.0, xb = 0.0;
    if (GetDisplayDataRangeX(&xa, &xb, -1))
        dialog.SetXRange(xa, xb);
    if (common && ya != yb)
        dialog.SetYRange(ya, yb);
    dialog.m_nXAutoScale = IsAutoScaleXOn() ? 1 : 0;
    dialog.m_nYAutoScale = IsAutoScaleYOn() ? 1 : 0;
    if (!RunRangeDialog(dialog))
        return;
    if (dialog.GetXRange(xa, xb)) {
        if (xa >= xb) {
            ui::MessageBeep(ui::MB_OK);
            return;
        }
        m_token.SetXScale(xa, xb, -1);
    }
    const bool autoX = dialog.m_nXAutoScale != 0, autoY = dialog.m_nYAutoScale != 0;
    // A typed y range is ignored when y goes on auto. Otherwise it goes to the selected keys
    // alone, unlike the x range, which holds for the whole list.
    if (!autoY && dialog.GetYRange(ya, yb)) {
        if (ya >= yb) {
            ui::MessageBeep(ui::MB_OK);
            return;
        }
        for (const CDataDescriptor& key : keys)
            m_token.SetYScale(ya, yb, 0.1, 1.0, ScaleTokenId(key));
    }
    m_token.SetAutoScaleStateX(autoX);
    m_token.SetAutoScaleStateY(autoY);
    // With x on auto this fits x to the data again and replaces a range typed in the same dialog.
    ValidateScaleToken(autoX, autoY, m_token);
    SetScaleToken(m_token);
}

void CListBaseView::OnSetSelectionRange() {
    std::vector<CDataWindow*> selected;
    for (int i = 0; i < m_nNoOfDataWindows && i < GetCountOfDataWindows(); ++i)
        if (IsWindowKeySelected(i))
            selected.push_back(m_dataWindows[static_cast<size_t>(i)]);
    if (selected.empty()) {
        ui::MessageBeep(ui::MB_OK);
        return;
    }
    // x and y are compared separately. Two windows that both select 1000 to 1200 but differ in
    // height preset x in the dialog and leave y unset.
    bool commonX = true, commonY = true;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (size_t i = 0; i < selected.size(); ++i) {
        double a = 0, b = 0, c = 0, d = 0;
        selected[i]->GetRangeSelection(a, b, c, d);
        if (i == 0) {
            x1 = a, x2 = b, y1 = c, y2 = d;
            continue;
        }
        commonX = commonX && a == x1 && b == x2;
        commonY = commonY && c == y1 && d == y2;
    }
    const bool box = CMouseStati::m_bBoxSelection;
    CDlgSetSelection dialog(this);
    dialog.m_strXLabel = LoadQuantviewString(4522);
    if (commonX && x1 != x2)
        dialog.SetXRange(x1, x2);
    // The y limits matter for a box selection alone; without it a selection spans the whole
    // height.
    if (commonY && y1 != y2 && box)
        dialog.SetYRange(y1, y2);
    dialog.m_bBoxSelection = box;
    if (!RunSelectionDialog(dialog))
        return;
    double nx1 = 0, nx2 = 0, ny1 = 0, ny2 = 0;
    const bool newX = dialog.GetXRange(nx1, nx2);
    // Without box selection this counts as a new y range of 0 to 0, which widens every selection
    // to the whole height. With it, missing y input leaves each window its own y limits.
    const bool newY = dialog.m_bBoxSelection ? dialog.GetYRange(ny1, ny2) : true;
    // The box setting is common to all data windows, so a change goes to the main window as a
    // command instead of being set here.
    if (dialog.m_bBoxSelection != box)
        if (ui::CWnd* main = ui::AfxGetMainWnd())
            main->SendMessage(ui::WM_COMMAND, 1028);
    for (CDataWindow* window : selected) {
        double a = 0, b = 0, c = 0, d = 0;
        window->GetRangeSelection(a, b, c, d);
        // If the dialog gave no x range, each window keeps its own. The same holds for y below, so
        // one axis can be changed in windows that differ in the other.
        if (newX)
            a = nx1, b = nx2;
        if (newY)
            c = ny1, d = ny2;
        window->SetRangeSelection(std::min(a, b), std::max(a, b), c, d);
    }
}

void CListBaseView::OnListWindows(UINT id) {
    // The count is coded in the command id: 1510 stands for 1 window and 1513 for 4.
    // OnUpdateListWindows uses the same offset for the check mark, so the two must change
    // together.
    const int n = static_cast<int>(id) - 1509;
    if (n != m_nNoOfDataWindows)
        SetNoOfDataWindows(n);
}

void CListBaseView::OnUpdateListWindows(ui::CCmdUI* cmd) {
    cmd->SetCheck(static_cast<int>(cmd->m_nID) - 1509 == m_nNoOfDataWindows ? 1 : 0);
}

// ---------------------------------------------------------------- removal, colours, hints

void CListBaseView::OnAnalysisRemoved(const CDataDescriptor* key) {
    // Must be called while the document still holds the analysis, because its spectra are looked
    // up there to drop their y ranges one by one.
    CQuantviewDoc* doc = GetQuantviewDocument();
    if (!key || !doc)
        return;
    CDataDescriptorArray spectra;
    doc->GetAllSpectrumDescriptors(key->m_nAnalysisPosition, spectra);
    for (int i = 0; i < spectra.GetSize(); ++i)
        OnDataRemoved(&spectra[i]);
    std::vector<CQuantviewDoc::AnalysisPtr> analyses;
    doc->GetAllAnalyses(analyses, false);
    // A single analysis in the document is the one being removed. No data remains after it, so the
    // x range and the zoom history are dropped as well.
    if (analyses.size() == 1) {
        m_token.Clear();
        m_zoomStack.RemoveAll();
    }
}

void CListBaseView::OnDataRemoved(const CDataDescriptor* key) {
    if (!key)
        return;
    const int64_t id = ScaleTokenId(*key);
    // The y range goes from the zoom history too; otherwise undoing a zoom would bring back a
    // range for data that is gone.
    m_token.RemoveYScale(id);
    for (CListViewScaleToken& token : m_zoomStack.GetEntries())
        token.RemoveYScale(id);
}

void CListBaseView::OnSysColorChange() {
    const COLORREF face = gdi::GetSysColor(gdi::COLOR_BTNFACE);
    try {
        m_xScale.SetBackColor(face);
        for (int i = 0; i < m_nNoOfDataWindows; ++i)
            m_yScales[static_cast<size_t>(i)].SetBackColor(face);
    } catch (platform::framework::CException* e) {
        e->Delete();
    }
}

LRESULT CListBaseView::OnListColorChanged(WPARAM w, LPARAM l) {
    // Runs before the scales are coloured, so that they get the value m_crDataScales has after the
    // change.
    OnColorChanged(w, l);
    try {
        m_xScale.SetForeColor(m_crDataScales);
        for (int i = 0; i < m_nNoOfDataWindows; ++i)
            m_yScales[static_cast<size_t>(i)].SetForeColor(m_crDataScales);
    } catch (platform::framework::CException* e) {
        e->Delete();
    }
    return 0;
}

void CListBaseView::OnUpdate(ui::CView* sender, LPARAM hint, platform::framework::CObject* o) {
    // The data may have changed when another sender asks for a repaint, so auto-scaled y ranges
    // are fitted before the base class handles the hint. Hints sent by this view itself are left
    // out.
    if (sender != this && hint == eHintRepaint && IsAutoScaleYOn() && HasData()) {
        ValidateScaleToken(IsAutoScaleXOn(), IsAutoScaleYOn(), m_token);
        SetScaleToken(m_token);
    }
    CBaseView::OnUpdate(sender, hint, o);
}

// ---------------------------------------------------------------- scale events

void CListBaseView::MapScaleEvents() {
    LoadQuantviewResources();
    using Args = std::vector<platform::com::Variant>;
    OnControlEvent(IDC_XSCALE, 1, [this](const Args&) { AutoScaleX(); });
    // The new range comes in the first two arguments. It is not recorded here, because events 3
    // and 4 of the scale add to the zoom history themselves.
    OnControlEvent(IDC_XSCALE, 2, [this](const Args& a) {
        SetDisplayDataRangeX(Arg(a, 0), Arg(a, 1), false, -1);
    });
    // Stores the present ranges only as the first entry of an empty history; event 4 adds them
    // each time.
    OnControlEvent(IDC_XSCALE, 3, [this](const Args&) {
        if (m_zoomStack.IsEmpty())
            m_zoomStack.Add(m_token);
    });
    OnControlEvent(IDC_XSCALE, 4, [this](const Args&) { m_zoomStack.Add(m_token); });
    // The arguments are the point at which the menu opens.
    OnControlEvent(IDC_XSCALE, 5, [this](const Args& a) {
        ui::CMenu menu;
        if (menu.LoadMenu(IDR_XSCALE_MENU) && menu.GetSubMenu(0))
            s_TrackPopup(*menu.GetSubMenu(0),
                         gdi::CPoint(static_cast<int>(Arg(a, 0)), static_cast<int>(Arg(a, 1))));
    });
    for (int i = 0; i < kMaxDataWindows; ++i) {
        const UINT id = IDC_FIRST_YSCALE + static_cast<UINT>(i);
        OnControlEvent(id, 1, [this](const Args&) { AutoScaleY(); });
        OnControlEvent(id, 2, [this, i](const Args& a) {
            const CQuantviewDoc* doc = GetQuantviewDocument();
            // The profile behind scale i changes with scrolling, so its position is worked out
            // when the event arrives: with the top at 6, scale 2 belongs to position 8.
            const int position = m_nTopPosition + i;
            // A scale beside an empty window has no profile to change. Without this test the call
            // would still switch auto-scaling of y off for the whole list.
            if (!doc || position >= doc->GetProfileDescriptors().GetSize())
                return;
            SetDisplayDataRangeY(Arg(a, 0), Arg(a, 1), Arg(a, 2), Arg(a, 3), false, position);
        });
        OnControlEvent(id, 3, [this](const Args&) {
            if (m_zoomStack.IsEmpty())
                m_zoomStack.Add(m_token);
        });
        OnControlEvent(id, 4, [this](const Args&) { m_zoomStack.Add(m_token); });
        OnControlEvent(id, 5, [this](const Args& a) {
            ui::CMenu menu;
            if (menu.LoadMenu(IDR_YSCALE_MENU) && menu.GetSubMenu(0))
                s_TrackPopup(*menu.GetSubMenu(0),
                             gdi::CPoint(static_cast<int>(Arg(a, 0)), static_cast<int>(Arg(a, 1))));
        });
    }
}

// ---------------------------------------------------------------- the profile list view

CProfileListView::CProfileListView() {
    // Has to be set in the constructor, since OnCreate refuses to create a view without it.
    m_pDataWindowClass = [] { return CreateListDataWindow(); };
    if (CQuantviewApp* app = App())
        m_nNoOfDataWindows = std::clamp(app->m_Options.m_nListWindows, 0, kMaxDataWindows);
}

int CProfileListView::OnCreate(ui::CREATESTRUCT* cs) {
    if (CListBaseView::OnCreate(cs) == -1)
        return -1;
    SetCaption(LoadQuantviewString(4508));
    try {
        // Replaces the time label that the base class gave the scale, so it must follow the base
        // creation. If the control throws, the view still opens, with the label it had.
        m_xScale.SetLabelText("m/z");
    } catch (platform::framework::CException* e) {
        e->Delete();
    }
    return 0;
}

// Closing asks the frame to hide the tab and does not go on to the base class, so this handler
// itself destroys nothing.
void CProfileListView::OnClose() {
    if (IViewFrame* frame = GetViewFrame())
        frame->ShowProfileTabWnd(false);
}

// Remembers the count in the options, where the constructor reads it, and in the profile. The
// bounds are those of the base method, so a count that it would reject is not stored either.
void CProfileListView::SetNoOfDataWindows(int n) {
    if (CQuantviewApp* app = App()) {
        if (n >= 0 && n <= kMaxDataWindows) {
            app->m_Options.m_nListWindows = n;
            app->WriteProfileInt("Display", "ProfileListNo", n);
        }
    }
    CListBaseView::SetNoOfDataWindows(n);
}

} // namespace VEXA::PEAKORA
