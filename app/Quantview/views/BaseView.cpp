/*
 * Gives the views that show spectra in child data windows their common behaviour: rounding of axis
 * ranges, auto-scaling, scrolling and zooming, reaction to document hints, frames, context menu
 * and export as an enhanced metafile. Key commands, scroll bar codes and zoom hints read the
 * displayed range, work out a new one and hand it to SetDisplayDataRangeX or SetDisplayDataRangeY,
 * whose record flag stays off during a movement and is set at its end. The scale hints and the
 * toggle buttons end in AutoScale instead, and the checked state of those two buttons is the
 * auto-scale state itself. Extents come from the document's profile descriptors, while drawing and
 * export walk the data windows that exist and are visible. The view owns its data windows from
 * AddDataWindow until its destructor.
 */
#include "app/Quantview/views/BaseView.h"

#include "app/Quantview/dialogs/DlgAskForSave.h"
#include "app/Quantview/document/QuantviewDoc.h"
#include "app/Quantview/program/QuantviewApp.h"
#include "app/Quantview/program/QuantviewStrings.h"
#include "app/Quantview/views/ColorMenu.h"
#include "app/support/PKException.h"
#include "app/support/exception/ExceptionHandling.h"
#include "foundation/KivGeneric/EqualP.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/Resources.h"
#include "platform/ui/Application.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/CursorPos.h"
#include "platform/ui/Menu.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cmath>

namespace VEXA::PEAKORA {

namespace ui = platform::ui;
namespace gdi = platform::gdi;
using gdi::CPoint;
using gdi::CRect;

namespace {

// The machine epsilon of a double, used as an absolute threshold: FloatFloor and FloatCeil take
// anything this close to zero as zero.
constexpr double kEps = 2.220446049250313e-16;
// These literals have the top bit set and do not fit a signed 32-bit integer, hence the casts; the
// resulting codes are negative.
constexpr int32_t kPositionOutside = static_cast<int32_t>(0xC8200070);
constexpr int32_t kDataWindowOutside = static_cast<int32_t>(0xC8200086);
constexpr int32_t kNoMetafile = static_cast<int32_t>(0xC8200090);

// Null when there is no application object or it is of another class, so callers test the result
// and fall back or leave the options out.
CQuantviewApp* App() {
    return dynamic_cast<CQuantviewApp*>(ui::AfxGetApp());
}

COLORREF ButtonFace() {
    return gdi::GetSysColor(gdi::COLOR_BTNFACE);
}

template <class Body> void Guarded(const char* context, Body&& body) {
    EXCEPTION::CallGuarded(context, std::forward<Body>(body));
}

// The quantity and unit of a spectrum's x or y axis.
void AxisTexts(const PELT::CPELTPtr<PELT::IData1D>& data, std::string& quantity,
               std::string& unit) {
    // Without data or a unit both strings keep what they held. GetDrawObject relies on that for
    // the x texts, which it carries from window to window.
    if (!data || !data->GetPhysicalUnit())
        return;
    quantity = data->GetPhysicalUnit()->GetQuantity();
    unit = data->GetPhysicalUnit()->GetUnit();
}

// The pixel positions of the major ticks the horizontal scale answers (VT_ARRAY | VT_I4).
std::vector<int32_t> TickPositions(CZKPHorizontalScale* scale) {
    std::vector<int32_t> out;
    // Ticks exist only once the scale's control does; before that the answer is an empty list,
    // which the callers treat as no ticks.
    if (!scale || !scale->GetControl())
        return out;
    platform::com::Variant v = scale->GetTICPositions();
    if (!(v.vt & platform::com::VT_ARRAY) || !v.parray)
        return out;
    // The bounds start as an empty interval, so the loop does not run if the array leaves them
    // unset.
    int32_t lo = 0, hi = -1;
    platform::com::SafeArrayGetLBound(v.parray, 1, &lo);
    platform::com::SafeArrayGetUBound(v.parray, 1, &hi);
    for (int32_t i = lo; i <= hi; ++i) {
        int32_t value = 0;
        // The array is read by its own index, which need not start at 0, so the loop runs from the
        // lower to the upper bound inclusive.
        platform::com::SafeArrayGetElement(v.parray, &i, &value);
        out.push_back(value);
    }
    return out;
}

// The two toggle buttons' pictures, 11 x 11 in the classic button colours (black on the
// face colour), as BMP files: a double arrow along the axis each button scales.
std::vector<uint8_t> ButtonBitmap(const char* const rows[11]) {
    // A row has 33 bytes of pixels, and BMP rows are padded to a multiple of 4, so 36.
    constexpr int n = 11, stride = 36; // 11 * 3 bytes padded to 4
    // 54 bytes of headers and 11 rows of 36 make 450 bytes. The zero fill also supplies the row
    // padding and the header fields not written below.
    std::vector<uint8_t> b(54 + stride * n, 0);
    // Writes byte by byte, lowest first, so the little-endian header fields come out right
    // whatever the machine's byte order or alignment.
    auto put32 = [&b](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    // File size 450, then pixel data at offset 54, an information header of 40 bytes, width and
    // height. The positive height means that rows are stored from the bottom up.
    put32(2, static_cast<uint32_t>(b.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, n);
    put32(22, n);
    // One plane and 24 bits per pixel; both are 16-bit fields whose upper byte stays zero.
    b[26] = 1;
    b[28] = 24;
    put32(34, static_cast<uint32_t>(stride * n));
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // File row y = 0 takes rows[10], the last text row. All three colour bytes are equal,
            // so their order in the file does not matter.
            const uint8_t v = rows[n - 1 - y][x] == '#' ? 0 : 192; // bottom-up rows
            for (int c = 0; c < 3; ++c)
                b[54 + static_cast<size_t>(y * stride + x * 3 + c)] = v;
        }
    return b;
}

// Runs for each view created, so an id that already has an image is skipped. The ids must match
// those OnCreate gives the buttons: 351 for the y button, 352 for the x button.
void RegisterButtonBitmaps() {
    static const char* const vertical[11] = {
        ".....#.....", "....###....", "...#####...", ".....#.....", ".....#.....", ".....#.....",
        ".....#.....", ".....#.....", "...#####...", "....###....", ".....#....."};
    static const char* const horizontal[11] = {
        "...........", "...........", "...........", "..#.....#..", ".##.....##.", "###########",
        ".##.....##.", "..#.....#..", "...........", "...........", "..........."};
    for (auto [id, rows] : {std::pair{351u, vertical}, std::pair{352u, horizontal}}) {
        if (gdi::HasImageResource(id))
            continue;
        const std::vector<uint8_t> bytes = ButtonBitmap(rows);
        gdi::RegisterImageResource(id, bytes.data(), bytes.size());
    }
}

} // namespace

// Null when there is no main window or it does not implement IViewFrame.
IViewFrame* GetViewFrame() {
    return dynamic_cast<IViewFrame*>(ui::AfxGetMainWnd());
}

// Rounds towards minus infinity to the given number of significant digits. For 1234.5 and 3 digits
// the step is 10 and the result 1230; -1234.5 gives -1240. Near zero the logarithm has no usable
// value, so 0 is returned directly.
double FloatFloor(double x, int digits) {
    if (std::fabs(x) <= kEps)
        return 0.0;
    const double step = std::pow(10.0, std::floor(std::log10(std::fabs(x))) - digits + 1);
    return std::floor(x / step) * step;
}

// The counterpart of FloatFloor with the same step, rounding upwards: 1234.5 with 3 digits gives
// 1240, and -1234.5 gives -1230.
double FloatCeil(double x, int digits) {
    if (std::fabs(x) <= kEps)
        return 0.0;
    const double step = std::pow(10.0, std::floor(std::log10(std::fabs(x))) - digits + 1);
    return std::ceil(x / step) * step;
}

// ShowContextMenu shows its finished menu through this function, which is shared by all views and
// can be replaced. The menu passed in lives only until ShowContextMenu returns, so a replacement
// must not keep the reference.
std::function<void(ui::CMenu&, CPoint)> CBaseView::s_TrackPopup = [](ui::CMenu& popup,
                                                                     CPoint screen) {
    popup.TrackPopupMenu(ui::TPM_RIGHTBUTTON, screen.x, screen.y, ui::AfxGetMainWnd());
};

CBaseView::CBaseView() {
    // The frame colours are copied from the options here and kept in members; OnColorChanged has
    // to read them again after a change.
    ReadColors();
    MapCommand(ID_VIEW_AUTOSCALE, &CBaseView::OnAutoScale);
    MapUpdateUI(ID_VIEW_AUTOSCALE, &CBaseView::OnUpdateAutoScale);
    MapCommand(ID_VIEW_ENTIRE_SPECTRUM, &CBaseView::OnViewEntireSpectrum);
    MapUpdateUI(ID_VIEW_ENTIRE_SPECTRUM, &CBaseView::OnUpdateIfData);
    MapCommand(ID_VIEW_AUTOSCALE_X, &CBaseView::OnAutoScaleX);
    MapCommand(ID_VIEW_AUTOSCALE_Y, &CBaseView::OnAutoScaleY);
    MapUpdateUI(ID_VIEW_AUTOSCALE_X, &CBaseView::OnUpdateAutoScaleX);
    MapUpdateUI(ID_VIEW_AUTOSCALE_Y, &CBaseView::OnUpdateAutoScaleY);
    MapCommand(ID_EDIT_COPY_VIEW, &CBaseView::OnEditCopy);
    MapUpdateUI(ID_EDIT_COPY_VIEW, &CBaseView::OnUpdateIfData);
    MapCommand(ID_EDIT_DELETE_ITEM, &CBaseView::OnEditDelete);
    MapUpdateUI(ID_EDIT_DELETE_ITEM, &CBaseView::OnUpdateDelete);
    // The whole range of key ids shares one handler, which receives the id and tells the keys
    // apart itself.
    MapCommandRange(ID_KEY_FIRST, ID_KEY_LAST, &CBaseView::OnKeyCommand);
    MapControl(ui::BN_CLICKED, IDC_XAUTOSCALE_BUTTON, &CBaseView::OnXButtonClicked);
    MapControl(ui::BN_CLICKED, IDC_YAUTOSCALE_BUTTON, &CBaseView::OnYButtonClicked);
    MapMessage(ui::WM_APP, &CBaseView::OnColorChanged);
}

// The view owns its data windows, so they must be allocated with new and must not delete
// themselves when their window is destroyed. One that was never created has no handle and is only
// deleted.
CBaseView::~CBaseView() {
    for (CDataWindow* window : m_dataWindows) {
        if (window->m_hWnd)
            window->DestroyWindow();
        delete window;
    }
    m_dataWindows.clear();
}

void CBaseView::ReadColors() {
    if (CQuantviewApp* app = App()) {
        m_crSelectedDataFrame = app->m_Options.m_SelectedDataFrameColor;
        m_crDataScales = app->m_Options.m_DataScalesColor;
        m_crDataFrame = app->m_Options.m_DataFrameColor;
        return;
    }
    // Without the application object the colours are those of default-constructed options, so the
    // members are set in either case.
    COptions defaults;
    m_crSelectedDataFrame = defaults.m_SelectedDataFrameColor;
    m_crDataScales = defaults.m_DataScalesColor;
    m_crDataFrame = defaults.m_DataFrameColor;
}

// Null while no document is attached or when it is of another class; the methods below treat that
// as a view without data.
CQuantviewDoc* CBaseView::GetQuantviewDocument() const {
    return dynamic_cast<CQuantviewDoc*>(GetDocument());
}

// ---------------------------------------------------------------- display-range rules

bool CBaseView::CalculateXDisplayRange(double min, double max, double* outMin, double* outMax) {
    // Rounds outward to three significant digits so that the data stays inside: 123.4 to 987.6
    // becomes 123 to 988. A null output is skipped. The inputs are passed by value, so callers may
    // pass the same variables as outputs.
    if (outMin)
        *outMin = FloatFloor(min, 3);
    if (outMax)
        *outMax = FloatCeil(max, 3);
    return true;
}

// Derives a linear and a logarithmic range with margins, rounded outward to three digits. For 100
// to 1100 the linear range is 50 to 1110, and the logarithmic one 100 to 1400. Null outputs are
// skipped; on false no output is written.
bool CBaseView::CalculateYDisplayRange(double min, double max, double* linMin, double* linMax,
                                       double* logMin, double* logMax) {
    // Written as a negation so that a NaN is refused as well as an inverted range.
    if (!(max >= min))
        return false;
    // Constant data gets an artificial height, since a range of zero would give no axis. 5 becomes
    // 4 to 6, and 0.5 becomes 0 to 1.5, because positive data is not extended below zero.
    if (VEXA::KIV::GENERIC::equalp(min, max, kEps)) {
        max = min + 1.0;
        min = min > 0.0 ? std::max(min - 1.0, 0.0) : min - 1.0;
    }
    const double range = max - min;
    // Positive data gets a margin of 5 percent below, but not past zero. Data that reaches zero or
    // less gets 1 percent, like the upper end.
    const double lower = min > 0.0 ? std::max(min - 0.05 * range, 0.0) : min - 0.01 * range;
    const double upper = max + 0.01 * range;
    // A logarithm needs positive values, so the lower end is raised to at least 1e-9 and the upper
    // end kept at least 1 above it.
    const double low = min < 1e-9 ? 1e-9 : min;
    double high = max < low + 1.0 ? low + 1.0 : max;
    // Adds a tenth of the distance on the logarithmic axis at the top: from 100 to 1100 the upper
    // end becomes about 1398, which is then rounded up to 1400.
    high = std::pow(10.0, 1.1 * std::log10(high) - 0.1 * std::log10(low));
    if (linMin)
        *linMin = FloatFloor(lower, 3);
    if (linMax)
        *linMax = FloatCeil(upper, 3);
    if (logMin)
        *logMin = FloatFloor(low, 3);
    if (logMax)
        *logMax = FloatCeil(high, 3);
    return true;
}

// The in-place form gives the linear range only and ignores its last two arguments. When the range
// is refused, both values stay as they were.
bool CBaseView::CalculateYDisplayRange(double& minimum, double& maximum, double, double) {
    double low = 0.0, high = 0.0;
    if (!CalculateYDisplayRange(minimum, maximum, &low, &high, nullptr, nullptr))
        return false;
    minimum = low;
    maximum = high;
    return true;
}

// ---------------------------------------------------------------- data windows

void CBaseView::AddDataWindow(CDataWindow* window) {
    // A null window is ignored; any other belongs to the view from here on and is deleted by its
    // destructor.
    if (!window)
        return;
    window->m_nPosition = -1;
    window->m_pView = this;
    // The document is taken as it is at this moment; a document attached later is not passed on
    // here.
    window->m_pDocument = GetQuantviewDocument();
    m_dataWindows.push_back(window);
}

CDataWindow* CBaseView::GetDataWindow(int index) {
    // A bad index throws instead of answering null, so callers can use the result without a test.
    if (index < 0 || index >= GetCountOfDataWindows())
        throw CPKException(kDataWindowOutside, 3, "", "", "", "", "");
    return m_dataWindows[static_cast<size_t>(index)];
}

const CDataWindow* CBaseView::GetDataWindow(int index) const {
    // Shares the range check of the other overload; nothing is changed through the cast.
    return const_cast<CBaseView*>(this)->GetDataWindow(index);
}

CDataDescriptor CBaseView::GetDataDescriptor(int position) const {
    const CQuantviewDoc* doc = GetQuantviewDocument();
    // The position counts in the document's profile descriptors, not in the data windows. A view
    // without a document throws in the same way as a position out of range.
    if (!doc || position < 0 || position >= doc->GetProfileDescriptors().GetSize())
        throw CPKException(kPositionOutside, 3, "", "", "", "", "");
    return doc->GetProfileDescriptors()[position];
}

bool CBaseView::HasData() const {
    const CQuantviewDoc* doc = GetQuantviewDocument();
    return doc && !doc->GetProfileDescriptors().IsEmpty();
}

void CBaseView::InvalidateDataWindows() {
    for (CDataWindow* window : m_dataWindows)
        if (window->m_hWnd && window->IsWindowVisible())
            window->Invalidate(ui::TRUE);
}

void CBaseView::UpdateDataWindows() {
    ui::CPoint mouse;
    // The mouse position is read once in screen coordinates, so all windows are compared with the
    // same point.
    const bool mouseKnown = ui::GetCursorPos(&mouse) != ui::FALSE;
    for (CDataWindow* window : m_dataWindows) {
        if (!window->m_hWnd || !window->IsWindowVisible())
            continue;
        // Pending painting is done first, so the cursor update below comes after the new picture.
        window->UpdateWindow();
        // After a range change the cross-hair and the status values follow the mouse
        // at once, not at its next move.
        ui::CPoint at = mouse;
        ui::CRect client;
        // Converts this window's own copy of the point; the next window needs the screen
        // coordinates again.
        window->ScreenToClient(&at);
        window->GetClientRect(&client);
        if (mouseKnown && client.PtInRect(at))
            window->UpdateDataCursor(at);
    }
}

// Hidden windows are included, so none comes back into view with an old selection.
void CBaseView::ClearRangeSelection() {
    for (CDataWindow* window : m_dataWindows)
        window->SetRangeSelection(0.0, 0.0, 0.0, 0.0);
}

// The array is not emptied here; the same one is handed to each visible window in turn, so the
// caller starts with an empty one.
void CBaseView::GetDisplayedData(CDataDescriptorArray& keys) const {
    for (const CDataWindow* window : m_dataWindows)
        if (window->m_hWnd && window->IsWindowVisible())
            window->GetDisplayedData(keys);
}

// Passes a null sender, because OnUpdate ignores calls whose sender is the view itself.
void CBaseView::Update(long hint, platform::framework::CObject* object) {
    OnUpdate(nullptr, hint, object);
}

// The arguments of AutoScale come in pairs, each x before y. Here x is set to true in both pairs,
// and y repeats its current button state in both.
void CBaseView::AutoScaleX() {
    AutoScale(true, IsAutoScaleYOn(), true, IsAutoScaleYOn(), true);
}

void CBaseView::AutoScaleY() {
    AutoScale(IsAutoScaleXOn(), true, IsAutoScaleXOn(), true, true);
}

// Asks the live selection of the list bar on each call. The 0 turns off the enabled-only filter,
// so a selected spectrum that is disabled counts too. Without a frame, a list bar or an analysis
// in the key the answer is false.
bool CBaseView::IsKeySelected(const CDataDescriptor& key) const {
    IQuantviewFrame* frame = GetQuantviewFrame();
    IAnalysisListBar* bar = frame ? frame->GetAnalysisListBar() : nullptr;
    if (!bar || !key.HasAnalysis())
        return false;
    CDataDescriptorArray selected;
    bar->GetAllSelectedSpectra(selected, 0);
    return selected.GetDescriptorIndex(key) >= 0;
}

// ---------------------------------------------------------------- auto-scale state

bool CBaseView::IsAutoScaleXOn() const {
    // The button is the only place this state is kept, so reading and setting it go through the
    // control.
    return m_btnXAutoScale.IsButtonChecked();
}
bool CBaseView::IsAutoScaleYOn() const {
    return m_btnYAutoScale.IsButtonChecked();
}
void CBaseView::SetAutoScaleStateX(bool on) {
    m_btnXAutoScale.CheckButton(on);
}
void CBaseView::SetAutoScaleStateY(bool on) {
    m_btnYAutoScale.CheckButton(on);
}

// ---------------------------------------------------------------- data extents

namespace {
// Joins the extents of the document's profile spectra: 100 to 200 and 150 to 400 give 100 to 400.
// A negative index takes all of them, another index just that one. If nothing contributes, the
// result is false and the outputs stay untouched.
template <class Extent>
bool VisitExtents(const CQuantviewDoc* doc, int index, double* min, double* max, Extent extent) {
    if (!doc)
        return false;
    const CDataDescriptorArray& keys = doc->GetProfileDescriptors();
    const int first = index < 0 ? 0 : index;
    // The end is limited to the size of the list, so an index past it gives an empty loop and
    // false rather than a bad access.
    const int last = index < 0 ? keys.GetSize() : std::min(index + 1, keys.GetSize());
    bool found = false;
    double low = 0.0, high = 0.0;
    for (int i = first; i < last; ++i) {
        const PELT::CPELTPtr<PELT::ISpectrum> spectrum = doc->GetSpectrum(keys[i]);
        // Keys for which the document answers no spectrum are passed over.
        if (!spectrum)
            continue;
        const std::pair<double, double> r = extent(spectrum);
        if (!(r.first <= r.second))
            continue; // no data: the object model answers an inverted range
        // The first contributing spectrum sets both ends. Starting from 0 instead would pull the
        // zero into the range.
        low = found ? std::min(low, r.first) : r.first;
        high = found ? std::max(high, r.second) : r.second;
        found = true;
    }
    if (!found)
        return false;
    if (min)
        *min = low;
    if (max)
        *max = high;
    return true;
}
} // namespace

bool CBaseView::GetTotalDataRangeX(double* min, double* max, int index) const {
    return VisitExtents(GetQuantviewDocument(), index, min, max,
                        [](const PELT::CPELTPtr<PELT::ISpectrum>& s) { return s->GetMinMaxX(); });
}

bool CBaseView::GetTotalDataRangeY(double* min, double* max, int index) const {
    return VisitExtents(GetQuantviewDocument(), index, min, max,
                        [](const PELT::CPELTPtr<PELT::ISpectrum>& s) { return s->GetMinMaxY(); });
}

bool CBaseView::GetTotalDataRangeYInRangeX(double x1, double x2, double* min, double* max,
                                           int index) const {
    // Takes each spectrum's y extent between x1 and x2 only; one that answers an inverted range
    // there drops out like a spectrum without data.
    return VisitExtents(GetQuantviewDocument(), index, min, max,
                        [x1, x2](const PELT::CPELTPtr<PELT::ISpectrum>& s) {
                            return s->GetMinMaxYInRange(x1, x2);
                        });
}

// ---------------------------------------------------------------- ticks, scrolling, zooming

int CBaseView::GetCountOfMajorTics() {
    // 0 when there is no scale or its control does not exist yet; paging by this count then does
    // nothing.
    return static_cast<int>(TickPositions(GetXScale()).size());
}

// The distance between major ticks in data units, rounded to two significant digits. It is 0 when
// it cannot be told, and callers that divide by it must test for that.
double CBaseView::GetXScaleMajorDelta() {
    CZKPHorizontalScale* scale = GetXScale();
    if (!scale || !scale->GetControl() || m_dataWindows.empty())
        return 0.0;
    const std::vector<int32_t> positions = TickPositions(scale);
    // One interval needs two ticks; this also keeps the division below from dividing by zero.
    if (positions.size() < 2)
        return 0.0;
    // The first data window's x transform stands for all of them, as the view has one horizontal
    // scale.
    const ITransformPtr& x = m_dataWindows.front()->GetTransformX();
    const int intervals = static_cast<int>(positions.size()) - 1;
    // The distance is averaged from the first to the last tick, which spreads the rounding of the
    // ticks to whole pixels over all intervals.
    const double c = x->invers_delta(positions.back(), positions.front()) / intervals;
    // A transform without extent (factor 0) gives no distance, and log10 of it none
    // either: no step then.
    if (!std::isfinite(c) || c == 0.0)
        return 0.0;
    // For a distance of 199.6 the step f is 10, and 19.96 is rounded to 20, which gives 200.
    const double f = std::pow(10.0, std::floor(std::log10(std::fabs(c))) - 1);
    return std::floor(c / f + 0.5) * f;
}

// Moves the range by whole tick distances, negative steps to the left, and keeps its width. With
// limits 0 to 1000, 850 to 950 shown, a distance of 20 and 4 steps, 930 to 1030 is pushed back to
// 900 to 1000.
void CBaseView::ScrollX(int steps, bool record) {
    double lo = 0.0, hi = 0.0, tmin = 0.0, tmax = 0.0;
    if (!GetDisplayDataRangeX(&lo, &hi, -1) || !GetTotalDataRangeX(&tmin, &tmax, -1))
        return;
    // The limits are the data range rounded outward, the same that ShowXRangeOnScrollBar uses, so
    // scrolling and thumb agree about the ends.
    CalculateXDisplayRange(tmin, tmax, &tmin, &tmax);
    const double w = hi - lo;
    // At the limit in the wanted direction nothing is set, so no needless redraw or record
    // follows.
    if (steps == 0 || (steps < 0 && !(lo > tmin)) || (steps > 0 && !(hi < tmax)))
        return;
    const double d = GetXScaleMajorDelta();
    lo += steps * d;
    hi += steps * d;
    // Only the lower end is corrected here, since the upper end is derived from it by the width in
    // the call below.
    if (lo < tmin)
        lo = tmin;
    else if (hi > tmax)
        lo = tmax - w;
    SetDisplayDataRangeX(lo, lo + w, record, -1);
}

// Cuts half the width divided by the factor off each side, keeping the centre: 0 to 100 becomes 25
// to 75 with factor 2, and 5 to 95 with factor 10.
void CBaseView::ShrinkX(double factor, bool record) {
    double lo = 0.0, hi = 0.0;
    if (factor == 0.0 || !GetDisplayDataRangeX(&lo, &hi, -1))
        return;
    const double w = std::fabs(hi - lo);
    // A range of width 1 or less is not narrowed further.
    if (!(w / 2 > 0.5))
        return;
    lo += w / 2 / factor;
    hi -= w / 2 / factor;
    SetDisplayDataRangeX(lo, hi, record, -1);
}

// Adds the width divided by the factor on each side: 25 to 75 with factor 2 becomes 0 to 100,
// which undoes ShrinkX(2). With factor 10 the two are not exact inverses, as 5 to 95 grows by 9 on
// each side.
void CBaseView::ExpandX(double factor, bool record) {
    double lo = 0.0, hi = 0.0, tmin = 0.0, tmax = 0.0;
    if (factor == 0.0 || !GetDisplayDataRangeX(&lo, &hi, -1) ||
        !GetTotalDataRangeX(&tmin, &tmax, -1))
        return;
    const double w = std::fabs(hi - lo);
    // Each end is limited by itself to the data range, so at a border the range grows on one side
    // only.
    lo = std::max(lo - w / factor, tmin);
    hi = std::min(hi + w / factor, tmax);
    SetDisplayDataRangeX(lo, hi, record, -1);
}

// Lowers only the upper end, so the base line stays in place: 0 to 100 with factor 2 becomes 0 to
// 75. The logarithmic range is passed through unchanged.
void CBaseView::ShrinkY(double factor, bool record) {
    double a = 0.0, b = 0.0, la = 0.0, lb = 0.0, t0 = 0.0, t1 = 0.0;
    if (factor == 0.0 || !GetDisplayDataRangeY(&a, &b, &la, &lb, -1) ||
        !GetTotalDataRangeY(&t0, &t1, -1))
        return;
    const double w = std::fabs(b - a);
    if (!(w / 2 > 0.5))
        return;
    SetDisplayDataRangeY(a, b - w / 2 / factor, la, lb, record, -1);
}

// Raises only the upper end, by the height divided by the factor. Both ends are then limited to
// the data's own range, without the display margins.
void CBaseView::ExpandY(double factor, bool record) {
    double a = 0.0, b = 0.0, la = 0.0, lb = 0.0, t0 = 0.0, t1 = 0.0;
    if (factor == 0.0 || !GetDisplayDataRangeY(&a, &b, &la, &lb, -1) ||
        !GetTotalDataRangeY(&t0, &t1, -1))
        return;
    const double w = std::fabs(b - a);
    b = std::min(b + w / factor, t1);
    a = std::max(a, t0);
    SetDisplayDataRangeY(a, b, la, lb, record, -1);
}

// Shifts the linear range by a fraction of its height and keeps that height. It does not record;
// the release of the arrow key does that in OnKeyUp.
void CBaseView::MoveYWindow(double fraction, bool up) {
    double a = 0.0, b = 0.0, la = 0.0, lb = 0.0, t0 = 0.0, t1 = 0.0;
    if (!GetDisplayDataRangeY(&a, &b, &la, &lb, -1) || !GetTotalDataRangeY(&t0, &t1, -1))
        return;
    const double h = std::fabs(b - a);
    const double s = fraction * h;
    if (up) {
        const double top = std::min(b + s, t1);
        // When the top is stopped by the data, the bottom follows it. With 0 to 100 shown, data up
        // to 105 and a fraction of 0.9, the result is 5 to 105 rather than 90 to 105.
        double bottom = a + s;
        if (bottom > top - h)
            bottom = top - h;
        SetDisplayDataRangeY(bottom, top, la, lb, false, -1);
    } else {
        const double bottom = std::max(a - s, t0);
        // The same downwards: the bottom stops at the data's minimum and the top is kept one
        // height above it.
        double top = b - s;
        if (top < bottom + h)
            top = bottom + h;
        SetDisplayDataRangeY(bottom, top, la, lb, false, -1);
    }
}

void CBaseView::OnKeyCommand(UINT id) {
    // Counted anew for each key, since a zoom or scroll changes the number of ticks.
    const int n = GetCountOfMajorTics();
    switch (id) {
    case 1575:
        // n ticks span n - 1 intervals: with 6 ticks the range moves by 5, and the last tick takes
        // the place of the first. A single tick moves by one step, and without ticks ScrollX gets
        // 0 and returns.
        ScrollX(n <= 1 ? -n : -(n - 1));
        break;
    case 1576:
        ScrollX(n <= 1 ? n : n - 1);
        break;
    case 1579:
        ScrollX(-1);
        break;
    case 1580:
        ScrollX(1);
        break;
    case 1577:
        ShrinkX(2);
        break;
    case 1578:
        ExpandX(2);
        break;
    case 1587:
        // Factor 10 is the fine zoom step and factor 2 the coarse one, because the change is the
        // width divided by the factor.
        ShrinkX(10);
        break;
    case 1588:
        ExpandX(10);
        break;
    case 1581:
        // 0.9 moves by nearly a full height and leaves a tenth of the old range in view; 0.1 is
        // the small step.
        MoveYWindow(0.9, true);
        break;
    case 1582:
        MoveYWindow(0.9, false);
        break;
    case 1583:
        MoveYWindow(0.1, true);
        break;
    case 1584:
        MoveYWindow(0.1, false);
        break;
    case 1585:
        ExpandY(2);
        break;
    case 1586:
        ShrinkY(2);
        break;
    case 1590:
        ExpandY(10);
        break;
    case 1589:
        ShrinkY(10);
        break;
    default:
        break;
    }
}

void CBaseView::OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags) {
    // The key commands do not record; the release records where they led.
    if (nChar == ui::VK_LEFT || nChar == ui::VK_RIGHT) {
        double lo = 0.0, hi = 0.0;
        // Sets the range to its present value; only the record flag matters. A key held down thus
        // gives one record at its release instead of one for each repeat.
        if (GetDisplayDataRangeX(&lo, &hi, -1))
            SetDisplayDataRangeX(lo, hi, true, -1);
    } else if (nChar == ui::VK_UP || nChar == ui::VK_DOWN) {
        double a = 0.0, b = 0.0, la = 0.0, lb = 0.0;
        if (GetDisplayDataRangeY(&a, &b, &la, &lb, -1))
            SetDisplayDataRangeY(a, b, la, lb, true, -1);
    }
    CView::OnKeyUp(nChar, nRepCnt, nFlags);
}

// ---------------------------------------------------------------- commands

void CBaseView::OnAutoScale() {
    // Toggles both axes together. Either way the change goes through AutoScale, not through the
    // button setters.
    if (IsAutoScaleOn())
        AutoScale(false, false, false, false, true);
    else
        AutoScale(true, true, true, true, true);
}

void CBaseView::OnUpdateAutoScale(ui::CCmdUI* cmd) {
    cmd->SetCheck(IsAutoScaleOn() ? 1 : 0);
    cmd->Enable(ui::TRUE);
}

void CBaseView::OnViewEntireSpectrum() {
    // Scales both axes through the hint, which passes on the current button states, so
    // auto-scaling stays on or off as it was.
    Guarded("CBaseView::OnViewEntireSpectrum", [&] { Update(eHintScaleBoth, nullptr); });
}

void CBaseView::OnAutoScaleX() {
    // Unlike a click on the button, the command finds the button in its old state and must switch
    // it itself. Switching off leaves the displayed range alone.
    if (IsAutoScaleXOn()) {
        SetAutoScaleStateX(false);
        return;
    }
    AutoScaleX();
    SetAutoScaleStateX(true);
}

void CBaseView::OnAutoScaleY() {
    if (IsAutoScaleYOn()) {
        SetAutoScaleStateY(false);
        return;
    }
    AutoScaleY();
    SetAutoScaleStateY(true);
}

void CBaseView::OnUpdateAutoScaleX(ui::CCmdUI* cmd) {
    cmd->SetCheck(IsAutoScaleXOn() ? 1 : 0);
}
void CBaseView::OnUpdateAutoScaleY(ui::CCmdUI* cmd) {
    cmd->SetCheck(IsAutoScaleYOn() ? 1 : 0);
}
void CBaseView::OnUpdateIfData(ui::CCmdUI* cmd) {
    cmd->Enable(HasData() ? ui::TRUE : ui::FALSE);
}
void CBaseView::OnUpdateDelete(ui::CCmdUI* cmd) {
    cmd->Enable(IsDeletePossible() ? ui::TRUE : ui::FALSE);
}

void CBaseView::OnEditCopy() {
    // The caller of PutData owns the result, which is held here for the length of the call. With
    // nothing to copy it is null and the clipboard keeps its content.
    std::unique_ptr<ui::COleDataSource> source(PutData());
    if (source)
        source->SetClipboard(this);
}

void CBaseView::OnEditDelete() {
    Guarded("CBaseView::OnEditDelete", [&] { Delete(); });
}

// The toggle buttons: the button has already changed its state.
void CBaseView::OnXButtonClicked() {
    const bool b = m_btnXAutoScale.IsButtonChecked();
    // The new state goes into both x arguments, while y keeps its own state in both.
    AutoScale(b, IsAutoScaleYOn(), b, IsAutoScaleYOn(), true);
}

void CBaseView::OnYButtonClicked() {
    const bool b = m_btnYAutoScale.IsButtonChecked();
    AutoScale(IsAutoScaleXOn(), b, IsAutoScaleXOn(), b, true);
}

LRESULT CBaseView::OnColorChanged(WPARAM, LPARAM) {
    // The colours must be read before the repaint is requested, as the drawing uses the copies in
    // the members.
    ReadColors();
    Invalidate(ui::TRUE);
    return 0;
}

// ---------------------------------------------------------------- window

ui::BOOL CBaseView::PreCreateWindow(ui::CREATESTRUCT& cs) {
    cs.style |=
        ui::WS_CHILD | ui::WS_CLIPSIBLINGS | ui::WS_CLIPCHILDREN | ui::WS_CAPTION | ui::WS_SYSMENU;
    // Assigned rather than added, so extended styles set by the caller are replaced.
    cs.dwExStyle = ui::WS_EX_TOOLWINDOW;
    return CView::PreCreateWindow(cs);
}

int CBaseView::OnCreate(ui::CREATESTRUCT* cs) {
    if (CView::OnCreate(cs) == -1)
        return -1;
    // The buttons below refer to their pictures by id, so the images have to be registered first.
    RegisterButtonBitmaps();
    // The style has no visible flag; the buttons appear only through the ShowWindow calls below.
    const DWORD style = ui::WS_CHILD | ui::WS_CLIPSIBLINGS;
    const CRect small{0, 0, 15, 15};
    m_btnXAutoScale.Create(352, nullptr, true, style, small, this, IDC_XAUTOSCALE_BUTTON);
    m_btnYAutoScale.Create(351, nullptr, true, style, small, this, IDC_YAUTOSCALE_BUTTON);
    m_btnXAutoScale.ShowWindow(ui::SW_SHOW);
    m_btnYAutoScale.ShowWindow(ui::SW_SHOW);
    // Tool tips are optional: if the control cannot be created, the view opens without them.
    if (m_toolTips.Create(this)) {
        m_toolTips.AddTool(&m_btnXAutoScale,
                           LoadQuantviewString(IDS_HORIZONTAL_AUTOSCALING).c_str());
        m_toolTips.AddTool(&m_btnYAutoScale, LoadQuantviewString(IDS_VERTICAL_AUTOSCALING).c_str());
    }
    return 0;
}

void CBaseView::OnSize(UINT type, int cx, int cy) {
    CView::OnSize(type, cx, cy);
    CRect client;
    GetClientRect(&client);
    for (auto [button, x] : {std::pair{&m_btnYAutoScale, 2}, std::pair{&m_btnXAutoScale, 17}}) {
        // A size message can arrive before OnCreate has made the buttons.
        if (!button->m_hWnd)
            continue;
        CRect r;
        button->GetClientRect(&r);
        // A button without a size yet gets 15 pixels, the size it is created with.
        const int width = r.Width() > 0 ? r.Width() : 15;
        const int height = r.Height() > 0 ? r.Height() : 15;
        // The y button stands at 2 and the x button at its own width plus 2, so 17 for 15 pixels.
        // Both end one pixel above the lower edge.
        button->MoveWindow(button == &m_btnXAutoScale ? width + 2 : x, client.bottom - 1 - height,
                           width, height);
    }
}

ui::BOOL CBaseView::OnEraseBkgnd() {
    // The layer paints the view's background in OnDraw's context: the button face.
    return ui::TRUE;
}

void CBaseView::OnContextMenu(ui::CWnd*, CPoint pos) {
    ShowContextMenu(pos);
}

void CBaseView::ShowContextMenu(CPoint screen) {
    // The program's resources have to be loaded before the menu can be found by its id.
    LoadQuantviewResources();
    ui::CMenu menu;
    if (!menu.LoadMenu(IDR_VIEW_MENU))
        return;
    ui::CMenu* popup = menu.GetSubMenu(0);
    if (!popup)
        return;
    const UINT count = popup->GetMenuItemCount();
    // With at most one data window the last two entries are dropped, but only if the last one is a
    // sub-menu, so a menu built differently stays whole.
    if (GetCountOfDataWindows() <= 1 && count >= 2 &&
        popup->GetSubMenu(static_cast<int>(count) - 1)) {
        // The later entry goes first. Of 8 entries, 7 and then 6 are deleted; the other order
        // would shift the positions.
        popup->DeleteMenu(count - 1, ui::MF_BYPOSITION);
        popup->DeleteMenu(count - 2, ui::MF_BYPOSITION);
    }
    // "Set Color" becomes the colour pop-up of the program's colour table.
    for (UINT i = 0; i < popup->GetMenuItemCount(); ++i) {
        if (popup->GetMenuItemID(static_cast<int>(i)) != ID_SET_COLOR)
            continue;
        CQuantviewApp* app = App();
        auto colors = std::make_unique<CColorMenu>();
        // Without a colour manager, or if the colour menu cannot be built, the plain entry stays
        // as it is.
        if (app && app->m_pColorManager &&
            colors->Create(app->m_pColorManager, CColorMenu::kFirstColorCommand)) {
            // The text must be read before the entry is deleted, as the pop-up that takes its
            // place carries it on.
            const std::string text = popup->GetMenuString(i, ui::MF_BYPOSITION);
            popup->DeleteMenu(i, ui::MF_BYPOSITION);
            popup->InsertPopup(i, ui::MF_BYPOSITION, std::move(colors), text.c_str());
        }
        break;
    }
    s_TrackPopup(*popup, screen);
}

void CBaseView::OnActivateView(ui::BOOL activate, ui::CView* activated, ui::CView* deactivated) {
    // Observers are told only when this view hands over to another CBaseView, not when the focus
    // goes to a view of another kind or to none.
    if (!activate && deactivated == this && activated != this) {
        if (auto* next = dynamic_cast<CBaseView*>(activated)) {
            // Valid only during the notification, so that observers can ask which view comes next;
            // outside it the pointer is null.
            m_pViewBeingActivated = next;
            NotifyAllObservers(0, 0, 0);
            m_pViewBeingActivated = nullptr;
        }
    }
    CView::OnActivateView(activate, activated, deactivated);
}

void CBaseView::OnUpdate(ui::CView* sender, LPARAM hint, platform::framework::CObject* object) {
    // The view that caused an update does not handle it again.
    if (sender == this)
        return;
    switch (hint) {
    case eHintRepaint:
        InvalidateDataWindows();
        break;
    case eHintFrame:
        Invalidate(ui::TRUE);
        break;
    case eHintScaleBoth:
        // The scale hints set the axes to scale in the first pair and pass the current button
        // states in the second, so a rescale does not switch auto-scaling. The hints ending in
        // Auto, and the one for opened data, pass true there instead.
        AutoScale(true, true, IsAutoScaleXOn(), IsAutoScaleYOn(), true);
        break;
    case eHintScaleX:
        AutoScale(true, false, IsAutoScaleXOn(), IsAutoScaleYOn(), true);
        break;
    case eHintScaleY:
        AutoScale(false, true, IsAutoScaleXOn(), IsAutoScaleYOn(), true);
        break;
    case eHintOpened:
        AutoScale(true, true, true, true, true);
        break;
    case eHintScaleXAuto:
        AutoScale(true, false, true, IsAutoScaleYOn(), true);
        break;
    case eHintScaleYAuto:
        AutoScale(false, true, IsAutoScaleXOn(), true, true);
        break;
    case eHintZoomX:
        // An object that is null or not a range is ignored. The zoom is a finished step and is
        // therefore recorded.
        if (auto* range = dynamic_cast<CRange*>(object))
            SetDisplayDataRangeX(range->m_Low, range->m_High, true, -1);
        break;
    case eHintAnalysisRemoved:
        // The pointer is null when the object is missing or of another class, so an implementation
        // of OnAnalysisRemoved has to test it; the same holds for OnDataRemoved.
        OnAnalysisRemoved(dynamic_cast<CDataDescriptor*>(object));
        break;
    case eHintDataRemoved:
        OnDataRemoved(dynamic_cast<CDataDescriptor*>(object));
        break;
    case eHintMouseMode:
        for (CDataWindow* window : m_dataWindows)
            if (window->m_hWnd && window->IsWindowVisible())
                window->UpdateCursorMode();
        break;
    case eHintClearSelection:
        ClearRangeSelection();
        break;
    default:
        break;
    }
    CView::OnUpdate(sender, hint, object);
}

// ---------------------------------------------------------------- frames

void CBaseView::DrawOuterFrame(gdi::CDC* dc, const CRect& rect, bool first, bool last) {
    // Draws one pixel outside the rectangle. The sides are drawn for each window, the top only for
    // the first and the bottom only for the last, so windows placed one below the other share a
    // single box.
    gdi::CPen pen(gdi::PS_SOLID, 1, m_crDataScales);
    gdi::CPen* old = dc->SelectObject(&pen);
    const CRect r(rect.left - 1, rect.top - 1, rect.right + 1, rect.bottom + 1);
    // LineTo leaves out its end point, so the lowest pixel of the sides is not painted here; the
    // bottom line of the last window fills it.
    dc->MoveTo(r.left, r.top);
    dc->LineTo(r.left, r.bottom - 1);
    dc->MoveTo(r.right - 1, r.top);
    dc->LineTo(r.right - 1, r.bottom - 1);
    if (last) {
        dc->MoveTo(r.left, r.bottom - 1);
        dc->LineTo(r.right, r.bottom - 1);
    }
    if (first) {
        dc->MoveTo(r.left, r.top);
        dc->LineTo(r.right, r.top);
    }
    // The old pen goes back first, because the local pen must not be destroyed while it is
    // selected into the device context.
    dc->SelectObject(old);
}

void CBaseView::DrawInnerFrame(gdi::CDC* dc, const CRect& r, bool first, bool last, bool selected,
                               bool previousSelected) {
    auto line = [dc](COLORREF colour, int x1, int y1, int x2, int y2) {
        gdi::CPen pen(gdi::PS_SOLID, 1, colour);
        gdi::CPen* old = dc->SelectObject(&pen);
        dc->MoveTo(x1, y1);
        dc->LineTo(x2, y2);
        dc->SelectObject(old);
    };
    // The right and bottom of a rectangle lie outside it, so the last pixels are one less. The + 1
    // in the calls makes up for the end point that LineTo omits.
    const int l = r.left, t = r.top, rr = r.right - 1, b = r.bottom - 1;
    if (m_crDataFrame != m_crDataScales) {
        const COLORREF c = selected ? m_crSelectedDataFrame : m_crDataFrame;
        line(c, l, t, l, b + 1);
        line(c, l, b, rr + 1, b);
        line(c, rr, t, rr, b + 1);
        // The top edge also takes the selection colour when the window before this one is
        // selected, so that window's frame looks closed where the two meet.
        line(!selected && previousSelected ? m_crSelectedDataFrame : c, l, t, rr + 1, t);
    } else if (!selected) {
        // With equal frame and scale colours an unselected window gets no visible box: its edges
        // take the background colour, and only the bottom line between two windows is drawn in the
        // scale colour.
        const COLORREF face = ButtonFace();
        line(face, l, t, l, b + 1);
        line(face, rr, t, rr, b + 1);
        if (first)
            line(face, l, t, rr + 1, t);
        line(last ? face : m_crDataScales, l, b, rr + 1, b);
    } else {
        const COLORREF c = m_crSelectedDataFrame;
        line(c, l, t, l, b + 1);
        line(c, l, b, rr + 1, b);
        line(c, rr, t, rr, b + 1);
        line(c, l, t, rr + 1, t);
    }
}

// ---------------------------------------------------------------- drawing of the view

IDrawObjectPtr CBaseView::GetDrawObject() {
    CQuantviewDoc* doc = GetQuantviewDocument();
    if (!doc)
        return IDrawObjectPtr();
    CRect client;
    GetClientRect(&client);
    std::vector<CDrawDataObjectsWithScales::CInfo> infos;
    // Set by any stacked window and used after the loop, where it decides the x scale factor of
    // the whole picture.
    bool stacked = false;
    std::string xQuantity, xUnit;
    for (CDataWindow* window : m_dataWindows) {
        if (!window->m_hWnd || !window->IsWindowVisible())
            continue;
        CDataDescriptorArray keys;
        window->GetDisplayedData(keys);
        const ITransformXYPtr transform = CTransformFactory<double, int>::CreateTransformXY(
            window->GetTransformX().get(), window->GetTransformY().get());
        // A window whose draw object is missing or is not a data object is left out of the
        // picture.
        const IDrawDataObjectPtr object = boost::dynamic_pointer_cast<IDrawDataObject>(
            window->GetDrawObject(client, transform, keys));
        if (!object)
            continue;
        std::string quantity, unit;
        // The first displayed key supplies the texts. The y texts belong to this window, while the
        // x texts are shared and the last window that has a unit decides them.
        if (!keys.IsEmpty())
            if (const auto data = doc->GetDataFromDescriptor(keys[0])) {
                AxisTexts(data->GetYData(), quantity, unit);
                AxisTexts(data->GetXData(), xQuantity, xUnit);
            }
        CDrawDataObjectsWithScales::CInfo info(object, quantity, unit);
        if (window->m_bStacked) {
            stacked = true;
            if (CQuantviewApp* app = App())
                info.m_dYScaleFactor = app->m_Options.m_d3DScaleFactorY;
        }
        infos.push_back(info);
    }
    // With no window to draw the result is null, so callers must test it.
    if (infos.empty())
        return IDrawObjectPtr();
    auto picture = boost::make_shared<CDrawDataObjectsWithScales>(client, infos);
    if (GetXScale()) {
        double lo = 0.0, hi = 0.0;
        // If no range is displayed, both ends stay 0.
        GetDisplayDataRangeX(&lo, &hi, -1);
        picture->m_dXMin = lo;
        picture->m_dXMax = hi;
        // The data's own texts: "m/z" carries no unit, so its title has no brackets.
        picture->m_strXQuantity = xQuantity;
        picture->m_strXUnit = xUnit;
        if (CQuantviewApp* app = App()) {
            if (stacked)
                picture->m_dXScaleFactor = app->m_Options.m_d3DScaleFactorX;
            app->m_Options.GetDataTextFontInfo(picture->m_fontInfo);
        }
    }
    return picture;
}

gdi::HENHMETAFILE CBaseView::ExportGraphicToEMF(const std::string& fileName, CRect frame,
                                                gdi::CDC* reference) {
    // The metafile handle returned belongs to the caller, who must delete it. Null means there is
    // nothing to export; a failure to create or close the metafile throws.
    CDataDescriptorArray keys;
    GetDisplayedData(keys);
    if (!ui::AfxGetMainWnd() || !GetQuantviewDocument() || keys.IsEmpty())
        return nullptr;
    CRect client;
    GetClientRect(&client);
    // Without a reference the screen (the view's own device) is taken.
    gdi::CMemoryDC screen;
    if (!reference) {
        screen.Create(nullptr, std::max(client.Width(), 1), std::max(client.Height(), 1));
        reference = &screen;
    }
    // An empty frame stands for the client area, made 4 pixels lower at the bottom edge and 3
    // pixels wider on the right.
    if (frame.IsRectEmpty()) {
        frame = client;
        if (frame.bottom > 4)
            frame.bottom -= 4;
        frame.right += 3;
    }
    // Converts pixels to millimetres with the reference device's size and resolution: 800 pixels
    // on a device of 508 mm and 1920 pixels give 212 mm.
    const int widthMm =
        gdi::MulDiv(frame.right - frame.left + 1, reference->GetDeviceCaps(gdi::HORZSIZE),
                    reference->GetDeviceCaps(gdi::HORZRES));
    const int heightMm =
        gdi::MulDiv(frame.bottom - frame.top + 1, reference->GetDeviceCaps(gdi::VERTSIZE),
                    reference->GetDeviceCaps(gdi::VERTRES));
    // The frame of an enhanced metafile is given in hundredths of a millimetre, hence the factor
    // 100.
    const CRect emfFrame{0, 0, 100 * widthMm, 100 * heightMm};
    const std::string name = ui::AfxGetApp() ? ui::AfxGetApp()->m_pszAppName : "Peakora";
    gdi::CMetaFileDC meta;
    // The description of an enhanced metafile ends with two zero characters; one is appended here
    // and the string's own terminator is the second.
    if (!meta.CreateEnhanced(reference, fileName, &emfFrame, name + std::string(1, '\0')))
        throw CPKException(kNoMetafile, 3, "", "", "", "", "");
    if (IDrawObjectPtr picture = GetDrawObject()) {
        // GetDrawObject builds the picture for the client area, so it has to be fitted to the
        // export frame before it is drawn.
        picture->SetRect(frame);
        picture->Draw(&meta, frame);
    }
    // Closing ends the recording and yields the handle. It is done even when there was no picture,
    // which leaves a metafile without drawing.
    gdi::HENHMETAFILE emf = meta.CloseEnhanced();
    if (!emf)
        throw CPKException(kNoMetafile, 3, "", "", "", "", "");
    return emf;
}

// The caller owns the data source returned and gets null when no data is displayed.
ui::COleDataSource* CBaseView::PutData() {
    gdi::HENHMETAFILE emf = ExportGraphicToEMF("", CRect(), nullptr);
    if (!emf)
        return nullptr;
    auto* source = new ui::COleDataSource;
    // The clipboard data is made from the metafile's bytes, so the handle is deleted here once
    // they are cached.
    source->CacheGlobalData(ui::CF_ENHMETAFILE, gdi::GetEnhMetaFileBytes(emf));
    gdi::DeleteEnhMetaFile(emf);
    return source;
}

// ---------------------------------------------------------------- horizontal scroll bar

void CBaseView::ShowXRangeOnScrollBar(ui::CScrollBar& scrollBar) {
    if (!scrollBar.m_hWnd)
        return;
    double lo = 0.0, hi = 0.0, t0 = 0.0, t1 = 0.0;
    if (!GetDisplayDataRangeX(&lo, &hi, -1) || !GetTotalDataRangeX(&t0, &t1, -1))
        return;
    // The same outward rounding as in ScrollX, so the thumb reaches the end of the bar exactly
    // when scrolling stops.
    CalculateXDisplayRange(t0, t1, &t0, &t1);
    // An empty total range would make the divisions below divide by zero.
    if (!(t1 > t0))
        return;
    ui::SCROLLINFO info;
    info.fMask = ui::SIF_ALL;
    info.nMin = 0;
    info.nMax = 1000;
    // The bar counts in thousandths of the total range. With 0 to 2000 in total and 500 to 1000
    // shown, the page is 249 and the position 250.
    const int page = static_cast<int>(std::ceil((hi - lo) * 1000.0 / (t1 - t0))) - 1;
    // At least 10, so that the thumb keeps a usable size in a deep zoom.
    info.nPage = static_cast<UINT>(std::clamp(page, 10, 1000));
    info.nPos = 0;
    if (lo > t0)
        info.nPos =
            std::clamp(static_cast<int>(std::ceil(1000.0 * (lo - t0) / (t1 - t0))), 0, 1000);
    scrollBar.SetScrollInfo(&info);
}

void CBaseView::ScrollXByBar(ui::CScrollBar& scrollBar, UINT code, UINT pos) {
    double lo = 0.0, hi = 0.0, t0 = 0.0, t1 = 0.0;
    if (!GetDisplayDataRangeX(&lo, &hi, -1) || !GetTotalDataRangeX(&t0, &t1, -1))
        return;
    CalculateXDisplayRange(t0, t1, &t0, &t1);
    const double width = hi - lo;
    switch (code) {
    // The steps are made without a record; the end-of-scroll code below records where they led.
    case ui::SB_LINEUP:
        ScrollX(-1, false);
        break;
    case ui::SB_LINEDOWN:
        ScrollX(1, false);
        break;
    case ui::SB_PAGEUP:
        ScrollX(-GetCountOfMajorTics(), false);
        break;
    case ui::SB_PAGEDOWN:
        ScrollX(GetCountOfMajorTics(), false);
        break;
    case ui::SB_THUMBTRACK: {
        ui::SCROLLINFO info;
        scrollBar.GetScrollInfo(&info, ui::SIF_ALL);
        // Positions beyond the maximum less the page would show a range past the end and are
        // ignored.
        if (static_cast<int>(pos) > info.nMax - static_cast<int>(info.nPage))
            break;
        // Turns thousandths of the total range back into data units; the 1000 must match the
        // maximum set in ShowXRangeOnScrollBar.
        const double v = std::clamp(t0 + pos / 1000.0 * (t1 - t0), t0, t1);
        const double d = GetXScaleMajorDelta();
        // Without a tick distance there is no grid to move on, and the divisions below need it.
        if (d <= 0.0)
            break;
        // The range follows the thumb in whole tick distances. With a distance of 50, 120
        // displayed as the lower end and the thumb at 300, m is 6 and k is 2, so the new lower end
        // is 320.
        const double m = std::floor(v / d), k = std::floor(lo / d);
        // The thumb is still in the same tick interval, so nothing is redrawn.
        if (m == k)
            break;
        double next = lo + (m - k) * d;
        if (next < t0)
            next = t0;
        SetDisplayDataRangeX(next, next + width, false, -1);
        break;
    }
    case ui::SB_ENDSCROLL:
        // Sets the range to its present value with the record flag on, so a whole drag or series
        // of steps leaves one record.
        SetDisplayDataRangeX(lo, hi, true, -1);
        break;
    default:
        // The qualified call bypasses overrides, so a derived handler that passes its codes to
        // this method is not entered again.
        CBaseView::OnHScroll(code, pos, &scrollBar);
        break;
    }
}

} // namespace VEXA::PEAKORA
