/*
 * Keeps the state both axis scales share and connects it to the host, the window and the drawing
 * contexts. OnWindowMessage sends mouse steps to the derived handlers, which can use ShiftPair or
 * StretchPair to compute a new range and RangeChanged to report it and ask for a repaint. The
 * painting entry points differ in context, font and background, but each ends in the derived Draw.
 * SaveState and LoadState exchange a flat byte record whose field order is the format.
 */
#include "controls/scales/ScaleCtrl.h"
#include "controls/scales/ScaleHelper.h"

#include <cmath>
#include <cstring>

namespace scales {

using namespace platform::gdi;

LOGFONT DefaultScaleFont() {
    LOGFONT f;
    // A negative height asks for the character height without internal leading: 8 * 96 / 72 is
    // about 10.7, rounded to 11.
    f.lfHeight = -11; // 8 points on a 96-dpi screen
    f.lfWeight = FW_NORMAL;
    f.lfCharSet = ANSI_CHARSET;
    f.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    f.lfFaceName = "MS Sans Serif";
    return f;
}

LOGFONT PrintScaleFont(int16_t dpiY) {
    LOGFONT f;
    // A positive height is the cell height, leading included; 600 dpi gives 70.
    f.lfHeight = static_cast<int16_t>(Trunc(dpiY * 140.0 / 1200.0));
    f.lfWidth = 0;
    f.lfWeight = FW_NORMAL;
    f.lfCharSet = ANSI_CHARSET;
    f.lfOutPrecision = OUT_RASTER_PRECIS;
    f.lfClipPrecision = CLIP_STROKE_PRECIS;
    f.lfQuality = PROOF_QUALITY;
    f.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    f.lfFaceName = "MS Sans Serif";
    return f;
}

CScaleCtrlBase::CScaleCtrlBase()
    : m_clrBack(GetSysColor(COLOR_WINDOW)), m_clrFore(GetSysColor(COLOR_WINDOWTEXT)),
      m_font(DefaultScaleFont()) {}

void CScaleCtrlBase::SetClientSize(int width, int height) {
    m_nClientWidth = width;
    m_nClientHeight = height;
}

void CScaleCtrlBase::SetMinValue(double v) {
    // Divides before storing, since the field holds the displayed value: a client value of 50 at
    // divider 10 is kept as 5.
    Store(m_dMin, v / m_dDivider);
}
void CScaleCtrlBase::SetMaxValue(double v) {
    Store(m_dMax, v / m_dDivider);
}

void CScaleCtrlBase::SetTicSize(int16_t v) {
    // Store is not used here because it would repaint before the derived lengths follow the new
    // tick size.
    m_nTicSize = v;
    DeriveFromTicSize();
    m_bModified = true;
    Repaint();
}

void CScaleCtrlBase::SetFont(const LOGFONT& f) {
    Store(m_font, f);
}

// Tells one receiver only: the site if there is one, else the host's callback. Without AutoRedraw
// it does nothing, whereas Refresh does not look at that flag.
void CScaleCtrlBase::Repaint() {
    if (!m_bAutoRedraw)
        return;
    if (m_site)
        m_site->Invalidate(0);
    else if (m_invalidate)
        m_invalidate();
}

void CScaleCtrlBase::Connections::Restore(CScaleCtrlBase& c) const {
    c.m_sink = sink;
    c.m_invalidate = invalidate;
    c.m_site = site;
    c.m_nClientWidth = width;
    c.m_nClientHeight = height;
    // These two come from the reset control, not from the kept copy, so that the strip agrees with
    // the properties after a reset. The strip itself must already be in place.
    c.Strip().m_bShiftAllowed = c.m_bShifting;
    c.Strip().m_bStatusText = c.m_bStatusBarText;
}

void CScaleCtrlBase::SetSite(IControlSite* site) {
    // Without a site the strip is told to forget its window. The client size keeps its last value,
    // so tick positions can still be measured.
    if (!site)
        Strip().Forget();
    m_site = site;
    if (site) {
        const ControlRect r = site->GetClientRect(0);
        SetClientSize(r.right - r.left, r.bottom - r.top);
    }
}

void CScaleCtrlBase::SetShifting(bool v) {
    m_bShifting = v;
    // The flag is held twice, here as the property and in the strip for its mouse handling; both
    // must change together.
    Strip().m_bShiftAllowed = v;
    if (ScalingFlagsModify())
        m_bModified = true;
}

void CScaleCtrlBase::SetStatusBarText(bool v) {
    m_bStatusBarText = v;
    Strip().m_bStatusText = v;
    m_bModified = true;
}

bool CScaleCtrlBase::EnableScaling(bool enable) {
    CScaleWnd& strip = Strip();
    if (!enable) {
        strip.Destroy();
        return true;
    }
    if (strip.Exists())
        return true;
    // The same rule as in ShowStripForRange: the strip is hidden only while both ends are 0.
    // Asking again for an existing strip changes nothing and succeeds.
    const bool hidden = m_dMin == 0 && m_dMax == 0;
    if (!strip.Create(m_site, StripRect(m_nClientWidth, m_nClientHeight), !hidden, StripCursor()))
        return false;
    strip.m_bShiftAllowed = m_bShifting;
    strip.m_bStatusText = m_bStatusBarText;
    return true;
}

void CScaleCtrlBase::ShowStripForRange() {
    Strip().Show(m_dMin != 0 || m_dMax != 0);
}

void CScaleCtrlBase::OnSize(int cx, int cy) {
    SetClientSize(cx, cy);
    Strip().Move(StripRect(cx, cy));
}

bool CScaleCtrlBase::OnWindowMessage(uint32_t window, uint32_t message, uintptr_t wParam,
                                     intptr_t lParam, intptr_t* result) {
    if (result)
        *result = 0;
    if (window == kStripId)
        return Strip().OnMessage(message, wParam, lParam);
    if (window != 0)
        return false;
    constexpr uint32_t WM_SIZE = 0x0005;
    if (message == WM_SIZE) {
        // The low word is the width and the high word the height: 0x00C80190 means 400 by 200.
        // False is returned afterwards so that default handling also sees the message.
        OnSize(static_cast<int16_t>(lParam & 0xFFFF),
               static_cast<int16_t>((lParam >> 16) & 0xFFFF));
        return false;
    }
    const ScaleMessages& m = RegisteredScaleMessages(m_site);
    // Without this test, message 0 would match any entry of m that holds 0.
    if (message == 0)
        return false;
    if (message == m.shiftScale)
        OnShiftScale(static_cast<int>(static_cast<intptr_t>(wParam)));
    else if (message == m.multScale)
        OnMultScale(static_cast<int>(static_cast<intptr_t>(wParam)), static_cast<int>(lParam));
    else if (message == m.lDblClk)
        OnAutoScale();
    else if (message == m.startScaling)
        OnStartScaling();
    else if (message == m.stopScaling)
        OnStopScaling();
    else if (message == m.contextMenu && lParam) {
        // lParam points to two 32-bit screen coordinates, x then y, which must stay valid during
        // the call. With a null lParam the message counts as unhandled.
        const auto* point = reinterpret_cast<const int32_t*>(lParam);
        OnContextMenu(point[0], point[1]);
    } else
        return false;
    return true;
}

namespace {
// A range pair as a mouse step moves it: on a decade scale its logarithms; a decade pair
// at or below zero cannot move.
bool ToAxis(double lo, double hi, bool decades, double& b, double& a) {
    // The negated comparisons refuse NaN along with zero and negative ends.
    if (decades && (!(lo > 0) || !(hi > 0)))
        return false;
    b = decades ? std::log10(lo) : lo;
    a = decades ? std::log10(hi) : hi;
    return true;
}
double FromAxis(double v, bool decades) {
    return decades ? std::pow(10.0, v) : v;
}
} // namespace

bool CScaleCtrlBase::ShiftPair(double& lo, double& hi, double fraction, bool decades) const {
    double a = 0, b = 0;
    if (!ToAxis(lo, hi, decades, b, a))
        return false;
    // On a decade scale d is a distance in decades: 1..1000 moved by a third gives d = 1 and so
    // 10..10000.
    const double d = (a - b) * fraction;
    a = FromAxis(a + d, decades);
    b = FromAxis(b + d, decades);
    // Tests the client values, which is what the events carry; a finite displayed value can still
    // overflow when multiplied. Both ends are tested before either is written, so a refusal leaves
    // the pair whole.
    if (!std::isfinite(a * m_dDivider) || !std::isfinite(b * m_dDivider))
        return false;
    hi = a;
    lo = b;
    return true;
}

bool CScaleCtrlBase::StretchPair(double lo, double& hi, double factor, bool decades) const {
    double a = 0, b = 0;
    if (!ToAxis(lo, hi, decades, b, a))
        return false;
    // Scales the span from the fixed lower end: factor 2 turns 0..100 into 0..200, and on decades
    // 1..100 into 1..10000.
    a = FromAxis(b + (a - b) * factor, decades);
    if (!std::isfinite(a * m_dDivider))
        return false;
    hi = a;
    return true;
}

void CScaleCtrlBase::RangeChanged() {
    // EventValues reads the members, so the new range must be stored before this call.
    Fire(kEventNewValues, EventValues());
    Repaint();
}

void CScaleCtrlBase::Fire(int32_t dispid, const std::vector<double>& args) {
    // One non-finite argument drops the whole event; an empty list, as for AutoScale, passes.
    for (double v : args)
        if (!std::isfinite(v))
            return;
    if (m_sink)
        m_sink(dispid, args);
}

// own and pen belong to the caller because they stay selected after this returns and must live
// until RestoreDC. own is created only when no font is given. DrawLinear relies on the centred
// alignment set here.
void CScaleCtrlBase::SetUp(CDC* dc, CFont* font, CFont& own, CPen& pen) {
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(m_clrFore);
    dc->SetTextAlign(TA_CENTER | TA_TOP);
    pen.CreatePen(PS_SOLID, m_nLineWidth, m_clrFore);
    dc->SelectObject(&pen);
    if (!font) {
        own.CreateFontIndirect(&m_font);
        font = &own;
    }
    dc->SelectObject(font);
}

void CScaleCtrlBase::OnDraw(CDC* dc, const CRect& bounds) {
    if (!dc)
        return;
    const CRect area = ScreenBounds(bounds);
    if (!m_bAutoRedraw) {
        Draw(dc, area, nullptr, nullptr);
        return;
    }
    // The bitmap has its own origin at 0,0, so Draw gets a shifted rectangle and BitBlt puts the
    // result back at area. The fill comes first because text is drawn transparently.
    const CRect local{0, 0, area.Width(), area.Height()};
    CMemoryDC memory(dc, local.Width(), local.Height());
    memory.FillSolidRect(local, m_clrBack);
    Draw(&memory, local, nullptr, nullptr);
    dc->BitBlt(area.left, area.top, local.Width(), local.Height(), &memory, 0, 0, SRCCOPY);
}

namespace {
// A context over devices made elsewhere, given back (not deleted) when it goes.
struct ForeignDC {
    CDC dc;
    ForeignDC(HDC output, HDC attrib) {
        dc.SetOutputDC(output);
        // Without a separate attribute context, the output context also answers the measurements.
        dc.SetAttribDC(attrib ? attrib : output);
    }
    ~ForeignDC() {
        dc.ReleaseOutputDC();
        dc.ReleaseAttribDC();
    }
};
} // namespace

DrawResult CScaleCtrlBase::Paint(HDC hdc, const CRect& bounds) {
    if (!IsLiveDC(hdc))
        return DrawResult::NotAContext;
    ForeignDC foreign(hdc, hdc);
    OnDraw(&foreign.dc, bounds);
    return DrawResult::Drawn;
}

DrawResult CScaleCtrlBase::DrawDirect(HDC hdc, HDC attribDC, int32_t left, int32_t top,
                                      int32_t right, int32_t bottom) {
    if (!IsLiveDC(hdc) || (attribDC && !IsLiveDC(attribDC)))
        return DrawResult::NotAContext;
    ForeignDC foreign(hdc, attribDC);
    CFont font;
    // The size is in tenths of a point, so 80 means 8 points, converted with the resolution of
    // this context.
    font.CreatePointFont(80, "Arial", &foreign.dc);
    Draw(&foreign.dc, CRect{left, top, right, bottom}, &font, nullptr);
    return DrawResult::Drawn;
}

DrawResult CScaleCtrlBase::DspPrint(HDC hdc, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                    int16_t dpiX, int16_t dpiY) {
    if (!IsLiveDC(hdc))
        return DrawResult::NotAContext;
    ForeignDC foreign(hdc, hdc);
    CFont font;
    const LOGFONT lf = PrintScaleFont(dpiY);
    font.CreateFontIndirect(&lf);
    const int16_t screenTicSize = m_nTicSize;
    // The tick size is swapped for the duration of Draw, and the derived lengths are recomputed
    // after each swap. Writing the field directly avoids the repaint and modified flag of
    // SetTicSize. On the horizontal scale, 600 dpi gives a tick of 20 and a minor tick of 13.
    m_nTicSize = PrintTicSize(dpiX, dpiY);
    DeriveFromTicSize();
    Draw(&foreign.dc, CRect{x1, y1, x2, y2}, &font, nullptr);
    m_nTicSize = screenTicSize;
    DeriveFromTicSize();
    return DrawResult::Drawn;
}

std::vector<int32_t> CScaleCtrlBase::GetTICPositions() {
    std::vector<int32_t> positions;
    CScreenInfoDC dc;
    // The null font makes Draw measure with m_font. A range that Draw refuses leaves the list
    // empty.
    Draw(&dc, CRect{0, 0, m_nClientWidth, m_nClientHeight}, nullptr, &positions);
    return positions;
}

namespace {
constexpr uint32_t kStateMagic = 0x53434C31; // "SCL1"
constexpr uint16_t kVersionMajor = 1, kVersionMinor = 0;

struct Writer {
    std::vector<uint8_t> out;
    // Copies the raw bytes in the machine's own byte order, so a field's type fixes its width in
    // the record. Strings take the overload below: "Arial" becomes a 4-byte length of 5 and five
    // characters.
    template <class T> void Put(T v) {
        const auto* p = reinterpret_cast<const uint8_t*>(&v);
        out.insert(out.end(), p, p + sizeof v);
    }
    void Put(const std::string& s) {
        Put(static_cast<uint32_t>(s.size()));
        out.insert(out.end(), s.begin(), s.end());
    }
};
struct Reader {
    const std::vector<uint8_t>& in;
    size_t pos = 0;
    // Once false it stays false, so a caller can read all fields and test it once at the end.
    bool ok = true;
    template <class T> T Get() {
        T v{};
        if (pos + sizeof v > in.size()) {
            ok = false;
            return v;
        }
        std::memcpy(&v, in.data() + pos, sizeof v);
        pos += sizeof v;
        return v;
    }
    std::string GetString() {
        const auto n = Get<uint32_t>();
        // Compares with the bytes that remain instead of adding n to pos, so a huge length cannot
        // wrap around.
        if (!ok || n > in.size() - pos) {
            ok = false;
            return {};
        }
        std::string s(in.begin() + static_cast<long>(pos), in.begin() + static_cast<long>(pos + n));
        pos += n;
        return s;
    }
};
} // namespace

std::vector<uint8_t> CScaleCtrlBase::SaveState() const {
    Writer w;
    // Order and widths from here on must match the reads in LoadState; a change to one side needs
    // the same change on the other.
    w.Put(kStateMagic);
    w.Put(kVersionMajor);
    w.Put(kVersionMinor);
    w.Put(m_clrBack);
    w.Put(m_clrFore);
    w.Put(m_font.lfHeight);
    w.Put(m_font.lfWeight);
    w.Put(m_font.lfItalic);
    w.Put(m_font.lfUnderline);
    w.Put(m_font.lfStrikeOut);
    w.Put(m_font.lfCharSet);
    w.Put(m_font.lfFaceName);
    w.Put(static_cast<uint8_t>(m_bEnabled));
    w.Put(m_strCaption);
    w.Put(m_nBorderStyle);
    return w.out;
}

bool CScaleCtrlBase::LoadState(const std::vector<uint8_t>& state) {
    Reader r{state};
    if (r.Get<uint32_t>() != kStateMagic || r.Get<uint16_t>() != kVersionMajor)
        return false;
    // The minor version is read only to step over it; records that differ in it alone are
    // accepted.
    r.Get<uint16_t>();
    const auto back = r.Get<COLORREF>();
    const auto fore = r.Get<COLORREF>();
    LOGFONT font = DefaultScaleFont();
    font.lfHeight = r.Get<int32_t>();
    font.lfWeight = r.Get<int32_t>();
    font.lfItalic = r.Get<uint8_t>();
    font.lfUnderline = r.Get<uint8_t>();
    font.lfStrikeOut = r.Get<uint8_t>();
    font.lfCharSet = r.Get<uint8_t>();
    font.lfFaceName = r.GetString();
    const bool enabled = r.Get<uint8_t>() != 0;
    std::string caption = r.GetString();
    const auto border = r.Get<int16_t>();
    // Everything has gone into locals so far, so a record that is too short leaves the control
    // untouched.
    if (!r.ok)
        return false;
    // Loading is a fresh start: the custom properties return to their defaults.
    ResetCustom();
    // Assigned after ResetCustom, which may put stock properties back to their defaults, as the
    // horizontal scale does with the caption, border style and enabled flag.
    m_clrBack = back;
    m_clrFore = fore;
    m_font = font;
    m_bEnabled = enabled;
    m_strCaption = std::move(caption);
    m_nBorderStyle = border;
    m_bModified = false;
    Repaint();
    return true;
}

} // namespace scales
