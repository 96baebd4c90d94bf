/*
 * Wraps the two scale controls as COM objects and handles their creation by class id and their
 * registration. A call by dispatch is looked up in the static table of HorizontalScale or
 * VerticalScale, whose handler unpacks the arguments and calls the control inside the object.
 * Events run the other way: the control calls its sink, which turns the numbers into variants and
 * fires them at the connection point. ScaleObject holds what both have in common, and macros hold
 * the table rows that both repeat. Registration and removal walk one list of classes.
 */
#include "controls/scales/ScaleObjects.h"
#include "controls/scales/ScaleFont.h"
#include "controls/scales/ScalePages.h"

#include "platform/com/Activation.h"
#include "platform/com/ClassStore.h"
#include "platform/com/ErrorInfo.h"

namespace scales {

using namespace platform::com;

namespace {

// The customary self-registration results: the first stands for a failure in the type library
// entries or a missing class store, the second for a failure in the entries of a class.
constexpr HRESULT SELFREG_E_TYPELIB = MakeHResult(0x80040200u);
constexpr HRESULT SELFREG_E_CLASS = MakeHResult(0x80040201u);

// A handle that came in as a number: the drawing layer's context, at full width.
HDC HandleArg(const VARIANT& v) {
    // Takes llVal without looking at the type tag, so the argument must be declared VT_I8 in the
    // member table, as hDC, hAttribDC and pDC are. Going through uintptr_t makes the number as
    // wide as a pointer before the cast.
    return reinterpret_cast<HDC>(static_cast<uintptr_t>(v.llVal));
}

// Folds every result other than Drawn into one error with a text for the caller, filed under the
// class id of the control that refused.
HRESULT DrawResultToHr(DrawResult r, const CLSID& clsid) {
    return r == DrawResult::Drawn ? S_OK
                                  : ReportError(clsid, "The handle is not a device context.",
                                                IID_IDispatch, E_INVALIDARG);
}

Variant PositionsArray(const std::vector<int32_t>& positions) {
    Variant out;
    // The lower bound is 0, so array index i is positions[i]; no positions give an array of zero
    // elements rather than an empty variant.
    SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 0, static_cast<uint32_t>(positions.size()));
    for (int32_t i = 0; i < static_cast<int32_t>(positions.size()); ++i)
        SafeArrayPutElement(array, &i, &positions[i]);
    // From here on the array belongs to out and goes to the caller with it, so nothing in this
    // function destroys it.
    out.vt = VT_ARRAY | VT_I4;
    out.parray = array;
    return out;
}

// The parts both objects share: the connection point, persistence and the stock members.
template <class Self, class Ctrl>
class ScaleObject : public ComObject<DispatchImpl<Self>, IConnectionPointContainer, IScaleControl,
                                     IControlWindow> {
    using Base =
        ComObject<DispatchImpl<Self>, IConnectionPointContainer, IScaleControl, IControlWindow>;

public:
    // The ids come from the derived class because the template serves both controls. point_ gets
    // this while the derived object is still under construction, so its constructor must not call
    // back into the object.
    ScaleObject(const IID& dispIid, const IID& eventIid, const CLSID& page)
        : dispIid_(dispIid), eventIid_(eventIid), page_(page), point_(this, eventIid) {
        // The sink captures this without taking a reference: a counted one would make the object
        // hold itself and never go away. The control that keeps the sink is itself a member of the
        // object.
        ctrl_.SetEventSink([this](int32_t dispid, const std::vector<double>& args) {
            std::vector<Variant> values;
            // The control reports all arguments as doubles. Those of the context menu event go out
            // as 32-bit integers, so 120.0 is sent as 120; the other events keep doubles. A new
            // event with integer arguments has to be added to this test.
            if (dispid == kEventContextMenu)
                for (double v : args)
                    values.emplace_back(static_cast<int32_t>(v));
            else
                for (double v : args)
                    values.emplace_back(v);
            point_.Fire(dispid, values);
        });
    }
    HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override {
        if (!point)
            return E_POINTER;
        *point = nullptr;
        // The point itself is asked for its id, so the comparison uses the id it answers for.
        IID own{};
        point_.GetConnectionInterface(&own);
        if (!(iid == own))
            return CONNECT_E_NOCONNECTION;
        *point = &point_;
        // The caller gets a counted reference and releases it, as COM requires. point_ is a
        // member, so the pointer leads into this object and is not a separate allocation.
        point_.AddRef();
        return S_OK;
    }
    // A borrowed pointer without a reference: whoever keeps it must hold the object too.
    CScaleCtrlBase* Control() override { return &ctrl_; }
    HRESULT Save(std::vector<uint8_t>* state) override {
        if (!state)
            return E_POINTER;
        *state = ctrl_.SaveState();
        // Cleared after the state has been taken; a call refused for a null pointer leaves the
        // flag as it was.
        ctrl_.SetModifiedFlag(false);
        return S_OK;
    }
    HRESULT Load(const std::vector<uint8_t>& state) override {
        // The control judges the bytes. State it refuses comes back as E_INVALIDARG, and the
        // modified flag is not touched here.
        return ctrl_.LoadState(state) ? S_OK : E_INVALIDARG;
    }
    // Gives the concrete control type, so that the table handlers can call what differs between
    // the scales, such as SetValues with two values on one and four on the other. Control() gives
    // the common base.
    Ctrl& Ctl() { return ctrl_; }

    // The window the container made for the control.
    HRESULT SetSite(IControlSite* site) override {
        // A null site means that the container is letting go. Scaling is switched off first, while
        // the control still has its old site; after the SetSite call below it has none to work
        // with.
        if (!site)
            ctrl_.EnableScaling(false);
        ctrl_.SetSite(site);
        return S_OK;
    }
    HRESULT Draw(uint32_t window, uintptr_t hdc, const ControlRect& bounds) override {
        if (window != 0)
            return S_OK; // the strip is transparent: nothing of its own to paint
        const CRect r{bounds.left, bounds.top, bounds.right, bounds.bottom};
        // A refused handle gives a bare E_INVALIDARG here, without the error text that the
        // dispatch members DrawDirect and DspPrint add through DrawResultToHr.
        return ctrl_.Paint(reinterpret_cast<HDC>(hdc), r) == DrawResult::Drawn ? S_OK
                                                                               : E_INVALIDARG;
    }
    HRESULT OnMessage(uint32_t window, uint32_t message, uintptr_t wParam, intptr_t lParam,
                      intptr_t* result) override {
        // S_FALSE says that the control did not handle the message. It is a success code, so a
        // caller has to compare with S_OK; SUCCEEDED would be true in both cases.
        return ctrl_.OnWindowMessage(window, message, wParam, lParam, result) ? S_OK : S_FALSE;
    }
    // Tells a container which event interface to ask FindConnectionPoint for: point_ was built
    // with the same id.
    HRESULT GetEventInterface(IID* iid) override {
        if (!iid)
            return E_POINTER;
        *iid = eventIid_;
        return S_OK;
    }
    // Replaces whatever the vector held with the one page of this control, whose id
    // CreateScaleObject passes on to CreateScalePage.
    HRESULT GetPropertyPages(std::vector<CLSID>* pages) override {
        if (!pages)
            return E_POINTER;
        *pages = {page_};
        return S_OK;
    }

protected:
    void* FindInterface(REFIID iid) override {
        // The control's own dispinterface has the layout of IDispatch, so the same pointer answers
        // for it. The id differs per control and is compared at run time, as the template does not
        // know it.
        if (iid == dispIid_)
            return static_cast<IDispatch*>(this);
        return Base::FindInterface(iid);
    }
    // Members are destroyed from last to first, so point_ goes before ctrl_. The control must
    // therefore fire no events from its destructor, as its sink uses point_.
    Ctrl ctrl_;
    IID dispIid_;
    IID eventIid_;
    CLSID page_;
    ConnectionPoint point_;
};

// Get/put pairs of simple properties.
#define SCALE_PROP(id, name, vt, getter, setter, toVariant, fromArg)                               \
    {id,                                                                                           \
     name,                                                                                         \
     MemberKind::PropertyGet,                                                                      \
     {},                                                                                           \
     [](Self& s, DispArgs&, Variant& r) {                                                          \
         r = Variant(toVariant(s.Ctl().getter()));                                                 \
         return S_OK;                                                                              \
     }},                                                                                           \
    {                                                                                              \
        id, name, MemberKind::PropertyPut, {{"v", vt}}, [](Self& s, DispArgs& a, Variant&) {       \
            s.Ctl().setter(fromArg);                                                               \
            return S_OK;                                                                           \
        }                                                                                          \
    }

// The stock members, the same on both.
// The members both controls offer from InitCursorType on, numbered from first in this
// order; clsid names the control in the error information of a refused handle.
#define SCALE_DRAWING_MEMBERS(first, clsid)                                                        \
    {(first),                                                                                      \
     "InitCursorType",                                                                             \
     MemberKind::Method,                                                                           \
     {{"CursorType", VT_I2}},                                                                      \
     [](Self& s, DispArgs& a, Variant&) {                                                          \
         s.Ctl().InitCursorType(a.I2(0));                                                          \
         return S_OK;                                                                              \
     }},                                                                                           \
        {(first) + 1,                                                                              \
         "GetTICPositions",                                                                        \
         MemberKind::Method,                                                                       \
         {},                                                                                       \
         [](Self& s, DispArgs&, Variant& r) {                                                      \
             r = PositionsArray(s.Ctl().GetTICPositions());                                        \
             return S_OK;                                                                          \
         }},                                                                                       \
        {(first) + 2,                                                                              \
         "DrawDirect",                                                                             \
         MemberKind::Method,                                                                       \
         {{"hDC", VT_I8},                                                                          \
          {"hAttribDC", VT_I8},                                                                    \
          {"left", VT_I4},                                                                         \
          {"top", VT_I4},                                                                          \
          {"right", VT_I4},                                                                        \
          {"bottom", VT_I4}},                                                                      \
         [](Self& s, DispArgs& a, Variant&) {                                                      \
             return DrawResultToHr(s.Ctl().DrawDirect(HandleArg(a[0]), HandleArg(a[1]), a.I4(2),   \
                                                      a.I4(3), a.I4(4), a.I4(5)),                  \
                                   clsid);                                                         \
         }},                                                                                       \
    {                                                                                              \
        (first) + 3, "DspPrint", MemberKind::Method,                                               \
            {{"pDC", VT_I8}, {"x1", VT_I4},    {"y1", VT_I4},   {"x2", VT_I4},                     \
             {"y2", VT_I4},  {"dpi_x", VT_I2}, {"dpi_y", VT_I2}},                                  \
            [](Self& s, DispArgs& a, Variant& r) {                                                 \
                const HRESULT hr =                                                                 \
                    DrawResultToHr(s.Ctl().DspPrint(HandleArg(a[0]), a.I4(1), a.I4(2), a.I4(3),    \
                                                    a.I4(4), a.I2(5), a.I2(6)),                    \
                                   clsid);                                                         \
                r = Variant(true);                                                                 \
                return hr;                                                                         \
            }                                                                                      \
    }

// Negative numbers are the standard DISPIDs of stock members, which hosts know without reading
// type information, so they must not be renumbered. Reading Font passes the object itself as
// owner, so a client that holds just the font still keeps the control alive. Put and put by
// reference do the same thing: both copy the members and keep no link to the given object. The
// last row has no comma after it; the place of use supplies it.
#define SCALE_STOCK_MEMBERS                                                                        \
    SCALE_PROP(-501, "BackColor", VT_I4, GetBackColor, SetBackColor, AsColor,                      \
               static_cast<COLORREF>(a.I4(0))),                                                    \
        SCALE_PROP(-513, "ForeColor", VT_I4, GetForeColor, SetForeColor, AsColor,                  \
                   static_cast<COLORREF>(a.I4(0))),                                                \
        SCALE_PROP(-514, "Enabled", VT_BOOL, GetEnabled, SetEnabled, AsBool, a.Bool(0)),           \
        SCALE_PROP(-518, "Caption", VT_BSTR, GetCaption, SetCaption, AsText, a.Utf8(0)),           \
        SCALE_PROP(-504, "BorderStyle", VT_I2, GetBorderStyle, SetBorderStyle, AsShort, a.I2(0)),  \
        {-512,                                                                                     \
         "Font",                                                                                   \
         MemberKind::PropertyGet,                                                                  \
         {},                                                                                       \
         [](Self& s, DispArgs&, Variant& r) {                                                      \
             r = Variant(MakeScaleFont(static_cast<IDispatch*>(&s), &s.Ctl()).Get());              \
             return S_OK;                                                                          \
         }},                                                                                       \
        {-512,                                                                                     \
         "Font",                                                                                   \
         MemberKind::PropertyPut,                                                                  \
         {{"v", VT_DISPATCH}},                                                                     \
         [](Self& s, DispArgs& a, Variant&) { return PutScaleFont(s.Ctl(), a.Dispatch(0)); }},     \
        {-512,                                                                                     \
         "Font",                                                                                   \
         MemberKind::PropertyPutRef,                                                               \
         {{"v", VT_DISPATCH}},                                                                     \
         [](Self& s, DispArgs& a, Variant&) { return PutScaleFont(s.Ctl(), a.Dispatch(0)); }},     \
    {                                                                                              \
        -550, "Refresh", MemberKind::Method, {}, [](Self& s, DispArgs&, Variant&) {                \
            s.Ctl().Refresh();                                                                     \
            return S_OK;                                                                           \
        }                                                                                          \
    }

// A colour is unsigned and VT_I4 is signed. The bits pass through unchanged, so a value with the
// top bit set shows as negative, and the static_cast in the put row restores it.
inline int32_t AsColor(COLORREF c) {
    return static_cast<int32_t>(c);
}
// This function and those below return what they get. SCALE_PROP names a conversion for each
// property, and the return type settles which Variant constructor runs.
inline double AsDouble(double v) {
    return v;
}
// Keeps the value 16 bits wide, so that the variant matches the VT_I2 which the put row declares.
inline int16_t AsShort(int16_t v) {
    return v;
}
inline bool AsBool(bool v) {
    return v;
}
inline std::string AsText(const std::string& v) {
    return v;
}

// Passes itself as the first template argument so that the dispatch layer can reach its Table() at
// compile time and hand the handlers an object of this type. Self is the name that the row macros
// expect.
class HorizontalScale final : public ScaleObject<HorizontalScale, CHScaleCtrl> {
public:
    using Self = HorizontalScale;
    HorizontalScale()
        : ScaleObject(DIID_DZKPHorizontalScale, DIID_DZKPHorizontalScaleEvents,
                      CLSID_HScalePropPage) {}
    // The numbers are DISPIDs that clients may have compiled in, so an existing member keeps its
    // number and a new one takes a free number. The vertical scale numbers differently:
    // EnableScaling is 11 here and 14 there, Divider 14 here and 17 there.
    static const DispatchTable<Self>& Table() {
        static const DispatchTable<Self> table = DispatchTable<Self>({
            SCALE_STOCK_MEMBERS,
            SCALE_PROP(1, "MinValue", VT_R8, GetMinValue, SetMinValue, AsDouble, a.R8(0)),
            SCALE_PROP(2, "MaxValue", VT_R8, GetMaxValue, SetMaxValue, AsDouble, a.R8(0)),
            SCALE_PROP(3, "LeftOffset", VT_I2, GetLeftOffset, SetLeftOffset, AsShort, a.I2(0)),
            SCALE_PROP(4, "RightOffset", VT_I2, GetRightOffset, SetRightOffset, AsShort, a.I2(0)),
            SCALE_PROP(5, "LogScale", VT_BOOL, GetLogScale, SetLogScale, AsBool, a.Bool(0)),
            SCALE_PROP(6, "AutoRedraw", VT_BOOL, GetAutoRedraw, SetAutoRedraw, AsBool, a.Bool(0)),
            SCALE_PROP(7, "LabelText", VT_BSTR, GetLabelText, SetLabelText, AsText, a.Utf8(0)),
            SCALE_PROP(8, "TicSize", VT_I2, GetTicSize, SetTicSize, AsShort, a.I2(0)),
            SCALE_PROP(9, "LineWidth", VT_I2, GetLineWidth, SetLineWidth, AsShort, a.I2(0)),
            SCALE_PROP(10, "Shifting", VT_BOOL, GetShifting, SetShifting, AsBool, a.Bool(0)),
            {11,
             "EnableScaling",
             MemberKind::Method,
             {{"bEnable", VT_BOOL}},
             [](Self& s, DispArgs& a, Variant& r) {
                 // The control's answer goes out as the result of the call, unlike SetValues and
                 // Initialize, which give none.
                 r = Variant(s.Ctl().EnableScaling(a.Bool(0)));
                 return S_OK;
             }},
            {12,
             "SetValues",
             MemberKind::Method,
             {{"dMinValue", VT_R8}, {"dMaxValue", VT_R8}},
             [](Self& s, DispArgs& a, Variant&) {
                 // Hands over both ends in one call, so a client need not pass through a state in
                 // which the new minimum stands against the old maximum, as it would with two
                 // property puts.
                 s.Ctl().SetValues(a.R8(0), a.R8(1));
                 return S_OK;
             }},
            {13,
             "Initialize",
             MemberKind::Method,
             {{"nLeftOffset", VT_I2},
              {"nRightOffset", VT_I2},
              {"bLogScale", VT_BOOL},
              {"bAutoRedraw", VT_BOOL},
              {"LabelText", VT_BSTR},
              {"nTicSize", VT_I2},
              {"nLineWidth", VT_I2}},
             [](Self& s, DispArgs& a, Variant&) {
                 // Arguments are fetched by position, so these indexes and getters must follow the
                 // parameter list above: index 4 is LabelText, a string, and 5 and 6 are nTicSize
                 // and nLineWidth.
                 s.Ctl().Initialize(a.I2(0), a.I2(1), a.Bool(2), a.Bool(3), a.Utf8(4), a.I2(5),
                                    a.I2(6));
                 return S_OK;
             }},
            SCALE_PROP(14, "Divider", VT_R8, GetDivider, SetDivider, AsDouble, a.R8(0)),
            SCALE_PROP(15, "StatusBarText", VT_BOOL, GetStatusBarText, SetStatusBarText, AsBool,
                       a.Bool(0)),
            SCALE_DRAWING_MEMBERS(16, CLSID_ZKPHorizontalScale),
            {20,
             "GetMajorTicDelta",
             MemberKind::Method,
             {},
             [](Self& s, DispArgs&, Variant& r) {
                 // The drawing members above start at 16 and take first to first + 3, that is 16
                 // to 19, so this one gets 20.
                 r = Variant(s.Ctl().GetMajorTicDelta());
                 return S_OK;
             }},
        });
        return table;
    }
};

// Built like HorizontalScale, with a second label text, limits for a logarithmic range and a
// choice of side in addition.
class VerticalScale final : public ScaleObject<VerticalScale, CVScaleCtrl> {
public:
    using Self = VerticalScale;
    VerticalScale()
        : ScaleObject(DIID_DZKPVerticalScale, DIID_DZKPVerticalScaleEvents, CLSID_VScalePropPage) {}
    // LabelText1 at 8 moves TicSize, LineWidth and Shifting up by one against the horizontal
    // table, and the logarithmic limits at 12 and 13 move EnableScaling by three. The order
    // differs too: SetValues comes after Initialize here and before it there, so rows cannot be
    // carried over with their numbers.
    static const DispatchTable<Self>& Table() {
        static const DispatchTable<Self> table = DispatchTable<Self>({
            SCALE_STOCK_MEMBERS,
            SCALE_PROP(1, "MinValue", VT_R8, GetMinValue, SetMinValue, AsDouble, a.R8(0)),
            SCALE_PROP(2, "MaxValue", VT_R8, GetMaxValue, SetMaxValue, AsDouble, a.R8(0)),
            SCALE_PROP(3, "BottomOffset", VT_I2, GetBottomOffset, SetBottomOffset, AsShort,
                       a.I2(0)),
            SCALE_PROP(4, "TopOffset", VT_I2, GetTopOffset, SetTopOffset, AsShort, a.I2(0)),
            SCALE_PROP(5, "LogScale", VT_BOOL, GetLogScale, SetLogScale, AsBool, a.Bool(0)),
            SCALE_PROP(6, "AutoRedraw", VT_BOOL, GetAutoRedraw, SetAutoRedraw, AsBool, a.Bool(0)),
            SCALE_PROP(7, "LabelText", VT_BSTR, GetLabelText, SetLabelText, AsText, a.Utf8(0)),
            SCALE_PROP(8, "LabelText1", VT_BSTR, GetLabelText1, SetLabelText1, AsText, a.Utf8(0)),
            SCALE_PROP(9, "TicSize", VT_I2, GetTicSize, SetTicSize, AsShort, a.I2(0)),
            SCALE_PROP(10, "LineWidth", VT_I2, GetLineWidth, SetLineWidth, AsShort, a.I2(0)),
            SCALE_PROP(11, "Shifting", VT_BOOL, GetShifting, SetShifting, AsBool, a.Bool(0)),
            SCALE_PROP(12, "MaxLogValue", VT_R8, GetMaxLogValue, SetMaxLogValue, AsDouble, a.R8(0)),
            SCALE_PROP(13, "MinLogValue", VT_R8, GetMinLogValue, SetMinLogValue, AsDouble, a.R8(0)),
            {14,
             "EnableScaling",
             MemberKind::Method,
             {{"bEnable", VT_BOOL}},
             [](Self& s, DispArgs& a, Variant& r) {
                 r = Variant(s.Ctl().EnableScaling(a.Bool(0)));
                 return S_OK;
             }},
            {15,
             "Initialize",
             MemberKind::Method,
             {{"nBottomOffset", VT_I2},
              {"nTopOffset", VT_I2},
              {"bLogScale", VT_BOOL},
              {"bAutoRedraw", VT_BOOL},
              {"LabelText", VT_BSTR},
              {"LabelText1", VT_BSTR},
              {"nTicSize", VT_I2},
              {"nLineWidth", VT_I2}},
             [](Self& s, DispArgs& a, Variant&) {
                 // LabelText1 is the extra argument at 5, so the tick size and line width are read
                 // at 6 and 7, one further than in the horizontal Initialize.
                 s.Ctl().Initialize(a.I2(0), a.I2(1), a.Bool(2), a.Bool(3), a.Utf8(4), a.Utf8(5),
                                    a.I2(6), a.I2(7));
                 return S_OK;
             }},
            {16,
             "SetValues",
             MemberKind::Method,
             {{"dMinValue", VT_R8},
              {"dMaxValue", VT_R8},
              {"dMinLogValue", VT_R8},
              {"dMaxLogValue", VT_R8}},
             [](Self& s, DispArgs& a, Variant&) {
                 // Both pairs are passed minimum first, while the property numbers of the
                 // logarithmic pair run the other way: MaxLogValue is 12 and MinLogValue is 13.
                 s.Ctl().SetValues(a.R8(0), a.R8(1), a.R8(2), a.R8(3));
                 return S_OK;
             }},
            SCALE_PROP(17, "Divider", VT_R8, GetDivider, SetDivider, AsDouble, a.R8(0)),
            SCALE_PROP(18, "LeftSided", VT_BOOL, GetLeftSided, SetLeftSided, AsBool, a.Bool(0)),
            SCALE_PROP(19, "StatusBarText", VT_BOOL, GetStatusBarText, SetStatusBarText, AsBool,
                       a.Bool(0)),
            SCALE_DRAWING_MEMBERS(20, CLSID_ZKPVerticalScale),
        });
        // The drawing members take 20 to 23 here, so the next free number is 24. Number 20 is
        // InitCursorType in this table but GetMajorTicDelta in the horizontal one.
        return table;
    }
};

#undef SCALE_PROP
#undef SCALE_STOCK_MEMBERS
#undef SCALE_DRAWING_MEMBERS

} // namespace

// Creates a control or a property page by class id. The result is cleared before the id is looked
// at, so a class or interface that is refused here leaves null behind.
HRESULT CreateScaleObject(const CLSID& clsid, const IID& iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // The new object starts out held by the temporary pointer alone. QueryInterface adds the
    // caller's reference before the temporary goes at the end of the statement; if the object does
    // not know the iid, nothing else holds it and it is destroyed again.
    if (clsid == CLSID_ZKPHorizontalScale)
        return MakeObject<HorizontalScale>()->QueryInterface(iid, object);
    if (clsid == CLSID_ZKPVerticalScale)
        return MakeObject<VerticalScale>()->QueryInterface(iid, object);
    // Gets the two page classes and also any unknown id, so the answer for an unknown class comes
    // from there.
    return CreateScalePage(clsid, iid, object);
}

namespace {
// The texts are string literals, which last as long as the program, so bare pointers are enough.
struct ScaleClass {
    CLSID clsid;
    const char* description;
    const char* progId;
};
// Registration and removal both read this list, so a class added here is covered by both. A new
// control, unlike a page, must also be named in the control test of RegisterScales to get its
// extra keys.
const ScaleClass kClasses[] = {
    {CLSID_ZKPHorizontalScale, "ZKP Horizontal Scale Control", "SCALES.ZKPHorizontalScaleCtrl.1"},
    {CLSID_ZKPVerticalScale, "ZKP Vertical Scale Control", "SCALES.ZKPVerticalScaleCtrl.1"},
    {CLSID_HScalePropPage, "ZKP Horizontal Scale Property Page",
     "SCALES.ZKPHorizontalScalePropPage.1"},
    {CLSID_VScalePropPage, "ZKP Vertical Scale Property Page", "SCALES.ZKPVerticalScalePropPage.1"},
};
// The key of the library without a version: registration writes below its 1.0 subkey, while
// removal deletes the whole tree, other versions included.
std::string TypeLibKey() {
    return "TypeLib\\" + GuidToString(LIBID_SCALESLib);
}
} // namespace

// Writes the type library first, then the classes, and returns at the first failure without taking
// back what was already written. libraryPath goes into the entries as given, so it should be a
// full path that does not depend on the working directory.
HRESULT RegisterScales(const std::string& libraryPath) {
    auto store = GetClassStore();
    if (!store)
        return SELFREG_E_TYPELIB;
    const std::string lib = TypeLibKey() + "\\1.0";
    // In the standard layout of these keys, 0 is the neutral locale, win32 the platform whose
    // value is the library's path, and HELPDIR a neighbour of the locale under the version key.
    if (!store->WriteString(lib, "", "Scales ActiveX Control module") ||
        !store->WriteString(lib + "\\0\\win32", "", libraryPath) ||
        !store->WriteString(lib + "\\HELPDIR", "", ""))
        return SELFREG_E_TYPELIB;
    for (const auto& c : kClasses) {
        ClassRegistration reg;
        reg.clsid = c.clsid;
        reg.description = c.description;
        reg.progId = c.progId;
        reg.inprocServer32 = libraryPath;
        // Makes COM create and call the objects in a single-threaded apartment. The object code
        // above takes no locks and depends on this.
        reg.threadingModel = "Apartment";
        // The same id that TypeLibKey uses, which leads a client from the class to the library
        // entries written above.
        reg.typeLib = GuidToString(LIBID_SCALESLib);
        if (FAILED(RegisterClassEntries(*store, reg)))
            return SELFREG_E_CLASS;
        const bool control =
            c.clsid == CLSID_ZKPHorizontalScale || c.clsid == CLSID_ZKPVerticalScale;
        // The property pages stop at the basic class entries; the keys below describe a visual
        // control to its containers.
        if (control) {
            const std::string key = ClassKey(c.clsid);
            // The Control key marks the class as a control. MiscStatus holds the flags for an
            // aspect without an entry of its own, and its subkey 1 those for the content aspect.
            // ToolboxBitmap32 joins the library path with a resource number: 2 for the horizontal
            // scale, 1 for the vertical one.
            if (!store->CreateKey(key + "\\Control") ||
                !store->WriteString(key + "\\MiscStatus", "", "0") ||
                !store->WriteString(key + "\\MiscStatus\\1", "", "131473") ||
                !store->WriteString(key + "\\Version", "", "1.0") ||
                !store->WriteString(key + "\\ToolboxBitmap32", "",
                                    libraryPath +
                                        (c.clsid == CLSID_ZKPHorizontalScale ? ", 2" : ", 1")))
                return SELFREG_E_CLASS;
        }
    }
    return S_OK;
}

// Follows the order of RegisterScales: the type library goes first, and if its tree cannot be
// deleted the classes are left registered. A missing store gives the same result as a failed
// deletion.
HRESULT UnregisterScales() {
    auto store = GetClassStore();
    if (!store || !store->DeleteTree(TypeLibKey()))
        return SELFREG_E_TYPELIB;
    for (const auto& c : kClasses) {
        // Removal gets just the class id and the program id; the description, path and threading
        // model are filled in for writing alone.
        ClassRegistration reg;
        reg.clsid = c.clsid;
        reg.progId = c.progId;
        // Stops at the first class that fails, so those later in kClasses stay registered.
        if (FAILED(UnregisterClassEntries(*store, reg)))
            return SELFREG_E_CLASS;
    }
    return S_OK;
}

} // namespace scales
