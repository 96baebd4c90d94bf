/*
 * Presents the font of a scale control as a dispatch object and copies font objects back into a
 * control. A ScaleFont keeps no font data: a get reads the control's LOGFONT, and a put reads it,
 * changes one field and writes the whole back, so several font objects of one control agree.
 * PutScaleFont goes the other way, asking the given object for its members by DISPID and setting
 * the control once at the end. Sizes cross the border as currency values, in ten-thousandths of a
 * point.
 */
#include "controls/scales/ScaleFont.h"

#include <cmath>

namespace scales {

using namespace platform::com;
using platform::gdi::LOGFONT;

namespace {

// Points on the screen of 96 dots per inch, as the stock font's height is kept.
int64_t PointsToCy(int32_t height) {
    // The sign of the height is dropped, so -16 and 16 both give 16 * 72 / 96 = 12 points, kept as
    // 120000 because a currency value counts ten-thousandths.
    return std::llround(std::abs(height) * 72.0 / 96.0 * 10000.0);
}
int32_t CyToHeight(int64_t cy) {
    // A negative LOGFONT height means character height without the internal leading, hence the
    // minus. 120000 becomes -16 and 97500 (9.75 points) becomes -13; rounding comes last, so a
    // whole pixel height keeps its size through PointsToCy and back.
    return -static_cast<int32_t>(std::llround(static_cast<double>(cy) / 10000.0 * 96.0 / 72.0));
}

class ScaleFont final : public ComObject<DispatchImpl<ScaleFont>> {
public:
    using Self = ScaleFont;
    ScaleFont(IUnknown* owner, CScaleCtrlBase* ctrl) : owner_(owner), ctrl_(ctrl) {}

    static const DispatchTable<Self>& Table();
    LOGFONT Font() const { return ctrl_->GetFont(); }
    void Change(const LOGFONT& f) { ctrl_->SetFont(f); }

protected:
    // A client that asks for IFontDisp gets the plain dispatch pointer, since a dispinterface adds
    // no methods of its own to IDispatch.
    void* FindInterface(REFIID iid) override {
        if (iid == IID_IFontDisp)
            return static_cast<IDispatch*>(this);
        return ComObject::FindInterface(iid);
    }

private:
    // Holding the owner keeps ctrl_ valid: ctrl_ is a bare pointer without a reference, so the
    // owner passed in must be the object that contains the control.
    ComPtr<IUnknown> owner_;
    CScaleCtrlBase* ctrl_;
};

// A member of the font: its getter and what a put changes in the LOGFONT.
#define FONT_MEMBER(id, name, vt, get, put)                                                        \
    {id,                                                                                           \
     name,                                                                                         \
     MemberKind::PropertyGet,                                                                      \
     {},                                                                                           \
     [](Self& s, DispArgs&, Variant& r) {                                                          \
         const LOGFONT f = s.Font();                                                               \
         r = get;                                                                                  \
         return S_OK;                                                                              \
     }},                                                                                           \
    {                                                                                              \
        id, name, MemberKind::PropertyPut, {{"v", vt}}, [](Self& s, DispArgs& a, Variant&) {       \
            LOGFONT f = s.Font();                                                                  \
            put;                                                                                   \
            s.Change(f);                                                                           \
            return S_OK;                                                                           \
        }                                                                                          \
    }

const DispatchTable<ScaleFont>& ScaleFont::Table() {
    // Built on the first call and shared by all font objects, which works because the handlers
    // capture nothing and get their object as s.
    static const DispatchTable<Self> table({
        FONT_MEMBER(kFontName, "Name", VT_BSTR, Variant(f.lfFaceName), f.lfFaceName = a.Utf8(0)),
        FONT_MEMBER(kFontSize, "Size", VT_CY, ([&] {
                        // The tag is set by hand so that the 64-bit number goes out as a currency
                        // value and not as a plain integer.
                        Variant v;
                        v.vt = VT_CY;
                        v.cyVal.int64 = PointsToCy(f.lfHeight);
                        return v;
                    }()),
                    f.lfHeight = CyToHeight(a[0].cyVal.int64)),
        FONT_MEMBER(kFontBold, "Bold", VT_BOOL, Variant(f.lfWeight >= platform::gdi::FW_BOLD),
                    f.lfWeight = a.Bool(0) ? platform::gdi::FW_BOLD : platform::gdi::FW_NORMAL),
        FONT_MEMBER(kFontItalic, "Italic", VT_BOOL, Variant(f.lfItalic != 0),
                    f.lfItalic = a.Bool(0)),
        FONT_MEMBER(kFontUnderline, "Underline", VT_BOOL, Variant(f.lfUnderline != 0),
                    f.lfUnderline = a.Bool(0)),
        FONT_MEMBER(kFontStrikethrough, "Strikethrough", VT_BOOL, Variant(f.lfStrikeOut != 0),
                    f.lfStrikeOut = a.Bool(0)),
        FONT_MEMBER(kFontWeight, "Weight", VT_I2, Variant(static_cast<int16_t>(f.lfWeight)),
                    f.lfWeight = a.I2(0)),
        FONT_MEMBER(kFontCharset, "Charset", VT_I2, Variant(static_cast<int16_t>(f.lfCharSet)),
                    f.lfCharSet = static_cast<uint8_t>(a.I2(0))),
    });
    return table;
}

#undef FONT_MEMBER

} // namespace

ComPtr<IDispatch> MakeScaleFont(IUnknown* owner, CScaleCtrlBase* ctrl) {
    auto font = MakeObject<ScaleFont>(owner, ctrl);
    return ComPtr<IDispatch>(static_cast<IDispatch*>(font.Get()));
}

// Works on a copy of the control's font, so an error on the way leaves the control as it was, even
// when font is one of the control's own live objects.
HRESULT PutScaleFont(CScaleCtrlBase& ctrl, IDispatch* font) {
    if (!font)
        return E_INVALIDARG;
    // Fields that are not read below keep the control's present values, and so does the charset
    // when the object does not supply one.
    LOGFONT f = ctrl.GetFont();
    Variant v;
    HRESULT hr = DispGet(font, kFontName, &v);
    // An error from the object is returned as it came, while a name that cannot become a string
    // gives DISP_E_TYPEMISMATCH.
    if (FAILED(hr) || FAILED(VariantChangeType(&v, &v, 0, VT_BSTR)))
        return FAILED(hr) ? hr : DISP_E_TYPEMISMATCH;
    f.lfFaceName = BstrToUtf8(v.bstrVal);
    if (FAILED(hr = DispGet(font, kFontSize, &v)) ||
        FAILED(hr = VariantChangeType(&v, &v, 0, VT_CY)))
        return hr;
    f.lfHeight = CyToHeight(v.cyVal.int64);
    // Pairs each DISPID with the byte of f that it fills.
    const struct {
        int32_t id;
        uint8_t* field;
    } flags[] = {{kFontItalic, &f.lfItalic},
                 {kFontUnderline, &f.lfUnderline},
                 {kFontStrikethrough, &f.lfStrikeOut}};
    for (const auto& flag : flags) {
        if (FAILED(hr = DispGet(font, flag.id, &v)) ||
            FAILED(hr = VariantChangeType(&v, &v, 0, VT_BOOL)))
            return hr;
        *flag.field = v.boolVal != VARIANT_FALSE;
    }
    // Weight says more than Bold; a font object without it gives Bold.
    if (SUCCEEDED(DispGet(font, kFontWeight, &v)) && SUCCEEDED(VariantChangeType(&v, &v, 0, VT_I4)))
        f.lfWeight = v.lVal;
    else if (SUCCEEDED(hr = DispGet(font, kFontBold, &v)) &&
             SUCCEEDED(hr = VariantChangeType(&v, &v, 0, VT_BOOL)))
        f.lfWeight = v.boolVal != VARIANT_FALSE ? platform::gdi::FW_BOLD : platform::gdi::FW_NORMAL;
    else
        return hr;
    if (SUCCEEDED(DispGet(font, kFontCharset, &v)) &&
        SUCCEEDED(VariantChangeType(&v, &v, 0, VT_I4)))
        f.lfCharSet = static_cast<uint8_t>(v.lVal);
    // One call for all members, so the control gets a single change rather than one per member.
    ctrl.SetFont(f);
    return S_OK;
}

} // namespace scales
