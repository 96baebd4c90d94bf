/*
 * Turns ordinary method calls into automation calls on the two axis-scale controls. Each method
 * packs its arguments into Variants and sends them with a fixed DISPID through SetProperty or
 * InvokeHelper, which hand a failed result to ThrowFor. CreateScaleControl must succeed before
 * such calls, because it obtains the control reference they share, and DestroyWindow gives that
 * reference up. The horizontal and vertical classes differ in their class identifier, member
 * numbers and some argument lists.
 */
#include "app/Quantview/views/ZKPScale.h"

#include "platform/com/Activation.h"
#include "platform/crt/Format.h"

namespace VEXA::PEAKORA {

using namespace platform::com;
namespace ui = platform::ui;

namespace {
// The classes of the control library (its registration names them).
constexpr CLSID kHorizontalClsid = MakeGuid("6B6A274D-5144-11D1-B6CE-0000C0676EE9");
constexpr CLSID kVerticalClsid = MakeGuid("6B6A2749-5144-11D1-B6CE-0000C0676EE9");

// Stock colour properties, the same on both controls.
constexpr DISPID kBackColor = -501;
constexpr DISPID kForeColor = -513;

// Does not return, so callers need no code after it. Both branches clear the EXCEPINFO before
// throwing, because its strings are owned by the receiver and would leak otherwise.
[[noreturn]] void ThrowFor(HRESULT hr, EXCEPINFO& info) {
    if (hr == DISP_E_EXCEPTION) {
        std::string description =
            info.bstrDescription ? BstrToUtf8(info.bstrDescription) : std::string();
        // The code is read out, like the description above, before ClearExcepInfo releases the
        // structure's contents.
        const HRESULT sc = info.scode;
        ClearExcepInfo(&info);
        throw new COleDispatchException(std::move(description), sc);
    }
    ClearExcepInfo(&info);
    throw new COleException(hr);
}
} // namespace

// The text holds the result code as eight hex digits, so E_FAIL reads 0x80004005. The cast makes
// the signed HRESULT unsigned, as the format expects.
bool COleException::GetErrorMessage(char* buffer, uint32_t maxChars, uint32_t* helpContext) const {
    if (helpContext)
        *helpContext = 0;
    platform::framework::CopyToBuffer(
        platform::crt::Format("The control refused the call (0x%08X).",
                              static_cast<uint32_t>(m_sc)),
        buffer, maxChars);
    return true;
}

// Passes on the control's own words, which are an empty string if it reported an exception without
// a description. The numeric code is not part of the text and stays available in m_scError.
bool COleDispatchException::GetErrorMessage(char* buffer, uint32_t maxChars,
                                            uint32_t* helpContext) const {
    if (helpContext)
        *helpContext = 0;
    platform::framework::CopyToBuffer(m_strDescription, buffer, maxChars);
    return true;
}

CZKPScaleWnd::~CZKPScaleWnd() {
    m_control.Reset();
}

// The reference is released first, so the wrapper holds none while the base class takes the window
// down. From then on GetControl returns null and property or method calls throw E_FAIL. Without a
// window the result is FALSE.
BOOL CZKPScaleWnd::DestroyWindow() {
    m_control.Reset();
    return m_hWnd ? CControlWnd::DestroyWindow() : FALSE;
}

BOOL CZKPScaleWnd::CreateScaleControl(const CLSID& clsid, const char* windowName, DWORD style,
                                      const ui::CRect& rect, ui::CWnd* parent, UINT id) {
    // A wrapper holds one window at a time, so a second creation is refused while the first window
    // exists. A parent is required because the style is forced to WS_CHILD below.
    if (m_hWnd || !parent)
        return FALSE;
    if (!CreateControl(clsid, style | ui::WS_CHILD, rect, parent, id) || !GetControlDispatch())
        return FALSE;
    if (windowName)
        SetWindowText(windowName);
    // Set as the last step, so a non-null GetControl means that creation went through. The failing
    // returns above leave it null.
    m_control = ComPtr<IDispatch>(GetControlDispatch());
    return TRUE;
}

void CZKPScaleWnd::SetProperty(DISPID dispid, const Variant& value) {
    EXCEPINFO info{};
    if (!m_control)
        throw new COleException(E_FAIL);
    // The EXCEPINFO is filled when the control raises an error of its own, which DISP_E_EXCEPTION
    // signals. Other failures carry just the result code.
    const HRESULT hr = DispPut(m_control.Get(), dispid, value, &info);
    if (FAILED(hr))
        ThrowFor(hr, info);
}

// The arguments are listed in the order of the control's method. FAILED is true for negative codes
// only, so a success code such as S_FALSE does not throw. Most callers drop the returned Variant.
Variant CZKPScaleWnd::InvokeHelper(DISPID dispid, std::initializer_list<Variant> args) {
    EXCEPINFO info{};
    if (!m_control)
        throw new COleException(E_FAIL);
    Variant result;
    const HRESULT hr = DispCall(m_control.Get(), dispid, args, &result, &info);
    if (FAILED(hr))
        ThrowFor(hr, info);
    return result;
}

// Going through the unsigned uintptr_t avoids sign extension where a handle is narrower than 64
// bits. The 64-bit integer then carries it unshortened.
Variant CZKPScaleWnd::Handle(platform::gdi::HDC dc) {
    return Variant(static_cast<int64_t>(reinterpret_cast<uintptr_t>(dc)));
}

// ---------------------------------------------------------------- horizontal

const CLSID& CZKPHorizontalScale::GetClsid() {
    return kHorizontalClsid;
}

// The class name and the context pointer are accepted but ignored, since the class identifier
// decides what is created. Callers may pass null for them.
BOOL CZKPHorizontalScale::Create(const char*, const char* windowName, DWORD style,
                                 const ui::CRect& rect, ui::CWnd* parent, UINT id, void*) {
    return CreateScaleControl(kHorizontalClsid, windowName, style, rect, parent, id);
}

void CZKPHorizontalScale::SetLabelText(const char* text) {
    SetProperty(7, Variant(text));
}
void CZKPHorizontalScale::SetStatusBarText(BOOL on) {
    // The comparison yields a C++ bool, so the control receives a boolean Variant and not an
    // integer. Any nonzero BOOL counts as true.
    SetProperty(15, Variant(on != 0));
}
void CZKPHorizontalScale::SetBackColor(COLORREF colour) {
    SetProperty(kBackColor, Variant(static_cast<int32_t>(colour)));
}
void CZKPHorizontalScale::SetForeColor(COLORREF colour) {
    SetProperty(kForeColor, Variant(static_cast<int32_t>(colour)));
}
BOOL CZKPHorizontalScale::EnableScaling(BOOL enable) {
    const Variant r = InvokeHelper(11, {Variant(enable != 0)});
    // TRUE needs a boolean answer that is not VARIANT_FALSE. An empty result or one of another
    // type counts as FALSE.
    return r.vt == VT_BOOL && r.boolVal != VARIANT_FALSE;
}
void CZKPHorizontalScale::SetValues(double minimum, double maximum) {
    InvokeHelper(12, {Variant(minimum), Variant(maximum)});
}
void CZKPHorizontalScale::Initialize(short leftOffset, short rightOffset, BOOL logScale,
                                     BOOL autoRedraw, const char* label, short ticSize,
                                     short lineWidth) {
    // The casts keep the offsets and sizes 16-bit integers in the Variant, matching the short
    // parameters.
    InvokeHelper(13, {Variant(int16_t(leftOffset)), Variant(int16_t(rightOffset)),
                      Variant(logScale != 0), Variant(autoRedraw != 0), Variant(label),
                      Variant(int16_t(ticSize)), Variant(int16_t(lineWidth))});
}
void CZKPHorizontalScale::InitCursorType(short type) {
    InvokeHelper(16, {Variant(int16_t(type))});
}
// The Variant comes back as the control delivered it, so the caller has to check its type before
// using it.
Variant CZKPHorizontalScale::GetTICPositions() {
    return InvokeHelper(17, {});
}
void CZKPHorizontalScale::DrawDirect(platform::gdi::HDC dc, platform::gdi::HDC attribDC,
                                     int32_t left, int32_t top, int32_t right, int32_t bottom) {
    // The output context comes first, then the attribute context. The four numbers are the
    // rectangle's edges, not a position with width and height.
    InvokeHelper(18, {Handle(dc), Handle(attribDC), Variant(left), Variant(top), Variant(right),
                      Variant(bottom)});
}

// ---------------------------------------------------------------- vertical

const CLSID& CZKPVerticalScale::GetClsid() {
    return kVerticalClsid;
}

BOOL CZKPVerticalScale::Create(const char*, const char* windowName, DWORD style,
                               const ui::CRect& rect, ui::CWnd* parent, UINT id, void*) {
    return CreateScaleControl(kVerticalClsid, windowName, style, rect, parent, id);
}

void CZKPVerticalScale::SetStatusBarText(BOOL on) {
    // Member numbers must not be carried over from the horizontal class: 16 is InitCursorType
    // there but SetValues here, and the status bar text is 15 there and 19 here. Only the stock
    // colour properties share their numbers.
    SetProperty(19, Variant(on != 0));
}
void CZKPVerticalScale::SetBackColor(COLORREF colour) {
    SetProperty(kBackColor, Variant(static_cast<int32_t>(colour)));
}
void CZKPVerticalScale::SetForeColor(COLORREF colour) {
    SetProperty(kForeColor, Variant(static_cast<int32_t>(colour)));
}
BOOL CZKPVerticalScale::EnableScaling(BOOL enable) {
    const Variant r = InvokeHelper(14, {Variant(enable != 0)});
    return r.vt == VT_BOOL && r.boolVal != VARIANT_FALSE;
}
void CZKPVerticalScale::Initialize(short bottomOffset, short topOffset, BOOL logScale,
                                   BOOL autoRedraw, const char* label, const char* label1,
                                   short ticSize, short lineWidth) {
    // Unlike the horizontal call, this one passes two labels, and the bottom offset precedes the
    // top one. Swapped offsets would compile unnoticed, as both are short.
    InvokeHelper(15, {Variant(int16_t(bottomOffset)), Variant(int16_t(topOffset)),
                      Variant(logScale != 0), Variant(autoRedraw != 0), Variant(label),
                      Variant(label1), Variant(int16_t(ticSize)), Variant(int16_t(lineWidth))});
}
void CZKPVerticalScale::SetValues(double minimum, double maximum, double logMinimum,
                                  double logMaximum) {
    // Linear and logarithmic ends travel together in one call, so a caller with a linear scale
    // still has to supply the last two.
    InvokeHelper(16,
                 {Variant(minimum), Variant(maximum), Variant(logMinimum), Variant(logMaximum)});
}
void CZKPVerticalScale::InitCursorType(short type) {
    InvokeHelper(20, {Variant(int16_t(type))});
}
void CZKPVerticalScale::DrawDirect(platform::gdi::HDC dc, platform::gdi::HDC attribDC, int32_t left,
                                   int32_t top, int32_t right, int32_t bottom) {
    // Takes the same arguments as the horizontal DrawDirect but under number 22 instead of 18.
    InvokeHelper(22, {Handle(dc), Handle(attribDC), Variant(left), Variant(top), Variant(right),
                      Variant(bottom)});
}

} // namespace VEXA::PEAKORA
