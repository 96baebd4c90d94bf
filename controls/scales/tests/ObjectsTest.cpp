// The controls as a host meets them: registered by the library's own entry point,
// created by class identifier from the registry, driven by DISPID, events through
// connection points, and the saved state.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include "controls/scales/ScaleFont.h"
#include "controls/scales/ScaleObjects.h"
#include "platform/com/Activation.h"
#include "platform/com/ClassStore.h"
#include "tests/support/TempDir.h"

namespace scales {
namespace {

using namespace platform::com;
using platform::gdi::RGB;

// Plays the host's event handler: Invoke stores the id and arguments of each event in arrival
// order, and the tests read calls afterwards. Type information and name lookup are not offered,
// since events arrive by DISPID.
class EventSink final : public ComObject<IDispatch> {
public:
    struct Call {
        DISPID id;
        std::vector<Variant> args; // natural order
    };
    std::vector<Call> calls;
    HRESULT GetTypeInfoCount(uint32_t* n) override {
        *n = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, OLECHAR**, uint32_t, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID id, REFIID, LCID, uint16_t, DISPPARAMS* p, VARIANT*, EXCEPINFO*,
                   uint32_t*) override {
        Call c{id, {}};
        // rgvarg holds the arguments last first, so it is read backwards; the decrement inside the
        // condition lets the unsigned index reach 0 without the loop running on.
        for (uint32_t i = p->cArgs; i-- > 0;)
            c.args.emplace_back(p->rgvarg[i]);
        calls.push_back(std::move(c));
        return S_OK;
    }
};

// Each test registers the library afresh in its own temporary directory. The order of the members
// matters: env needs dir.path(), and being destroyed in reverse order it is undone before dir
// goes.
struct Registered : ::testing::Test {
    suite::test::TempDir dir;
    suite::test::ScopedEnv env{"KORVANE_REGISTRY_DIR", dir.path()};
    std::shared_ptr<IClassStore> previous;
    void* library = nullptr;
    void SetUp() override {
        // The current store is taken out first and kept, so TearDown can put it back for later
        // tests.
        previous = SetClassStore(nullptr);
        library = dlopen(SCALES_LIBRARY, RTLD_NOW);
        ASSERT_TRUE(library) << dlerror();
        auto reg = reinterpret_cast<HRESULT (*)()>(dlsym(library, "DllRegisterServer"));
        ASSERT_TRUE(reg);
        ASSERT_EQ(reg(), S_OK);
    }
    void TearDown() override {
        // TearDown also runs when SetUp failed, and library may then be null. Closing can unload
        // the controls' code, so a test's ComPtrs must be gone by now; they are, as long as they
        // are locals of the test body.
        if (library)
            dlclose(library);
        SetClassStore(previous);
    }
    ComPtr<IDispatch> Make(const char* progId) {
        CLSID clsid{};
        EXPECT_EQ(CLSIDFromProgID(progId, &clsid), S_OK) << progId;
        ComPtr<IDispatch> control;
        EXPECT_EQ(CoCreateInstance(clsid, CLSCTX_INPROC_SERVER, control), S_OK);
        return control;
    }
    static Variant Get(IDispatch* d, DISPID id) {
        Variant v;
        EXPECT_EQ(DispGet(d, id, &v), S_OK) << id;
        return v;
    }
};

TEST_F(Registered, RegistrationWritesTheClassesAndTheTypeLibrary) {
    auto store = GetClassStore();
    EXPECT_EQ(store->ReadString(ClassKey(CLSID_ZKPHorizontalScale) + "\\InprocServer32", ""),
              SCALES_LIBRARY);
    EXPECT_EQ(store->ReadString(ClassKey(CLSID_ZKPVerticalScale) + "\\MiscStatus\\1", ""),
              "131473");
    EXPECT_EQ(store->ReadString("SCALES.ZKPVerticalScalePropPage.1\\CLSID", ""),
              GuidToString(CLSID_VScalePropPage));
    EXPECT_TRUE(store->ReadString("TypeLib\\" + GuidToString(LIBID_SCALESLib) + "\\1.0", ""));
    // Taken from the same loaded library and called after the checks: the class key and the
    // program id must both be gone, so a host can no longer find the control by name.
    auto unreg = reinterpret_cast<HRESULT (*)()>(dlsym(library, "DllUnregisterServer"));
    ASSERT_EQ(unreg(), S_OK);
    EXPECT_FALSE(store->ReadString(ClassKey(CLSID_ZKPHorizontalScale), ""));
    EXPECT_FALSE(store->ReadString("SCALES.ZKPHorizontalScaleCtrl.1", ""));
    CLSID c{};
    EXPECT_NE(CLSIDFromProgID("SCALES.ZKPHorizontalScaleCtrl.1", &c), S_OK);
}

TEST_F(Registered, FreshControlsHaveTheirDefaults) {
    auto h = Make("SCALES.ZKPHorizontalScaleCtrl.1");
    auto v = Make("SCALES.ZKPVerticalScaleCtrl.1");
    ASSERT_TRUE(h && v);
    // Rows give a control, a DISPID and the expected value. The C++ type of the literal fixes the
    // expected variant type, hence int16_t(20) rather than 20. The raw pointers stay good because
    // h and v outlive the table.
    struct {
        IDispatch* d;
        DISPID id;
        Variant want;
    } const cases[] = {
        {h.Get(), 1, 0.0},         {h.Get(), 2, 0.0},         {h.Get(), 3, int16_t(20)},
        {h.Get(), 4, int16_t(20)}, {h.Get(), 5, false},       {h.Get(), 6, false},
        {h.Get(), 7, ""},          {h.Get(), 8, int16_t(3)},  {h.Get(), 9, int16_t(1)},
        {h.Get(), 10, true},       {h.Get(), 14, 1.0},        {h.Get(), 15, false},
        {v.Get(), 3, int16_t(20)}, {v.Get(), 4, int16_t(20)}, {v.Get(), 9, int16_t(3)},
        {v.Get(), 11, true},       {v.Get(), 12, 0.0},        {v.Get(), 13, 0.0},
        {v.Get(), 17, 1.0},        {v.Get(), 18, true},       {v.Get(), 19, false},
    };
    for (const auto& c : cases) {
        Variant got = Get(c.d, c.id);
        // Must be fatal: the switch reads the union member that got.vt selects, and in want that
        // member is meaningful only when the types match.
        ASSERT_EQ(got.vt, c.want.vt) << c.id;
        switch (got.vt) {
        case VT_R8:
            EXPECT_EQ(got.dblVal, c.want.dblVal) << c.id;
            break;
        case VT_I2:
            EXPECT_EQ(got.iVal, c.want.iVal) << c.id;
            break;
        case VT_BOOL:
            EXPECT_EQ(got.boolVal, c.want.boolVal) << c.id;
            break;
        case VT_BSTR:
            EXPECT_EQ(BstrToUtf8(got.bstrVal), BstrToUtf8(c.want.bstrVal)) << c.id;
            break;
        default:
            ADD_FAILURE() << "unexpected type for " << c.id;
        }
    }
}

TEST_F(Registered, DividerScalesTheStoredValues) {
    auto h = Make("SCALES.ZKPHorizontalScaleCtrl.1");
    // Set before the maximum so that 50000 is divided on the way in: the control stores 50, and
    // reading multiplies it back to 50000.
    ASSERT_EQ(DispPut(h.Get(), 14, Variant(1000.0)), S_OK);
    ASSERT_EQ(DispPut(h.Get(), 2, Variant(50000.0)), S_OK);
    EXPECT_EQ(Get(h.Get(), 2).dblVal, 50000.0);
    auto* ctrl = static_cast<CHScaleCtrl*>(h.As<IScaleControl>()->Control());
    EXPECT_EQ(ctrl->DisplayedMax(), 50.0);
    // The labels show 50: the last labelled tick of 0..50.
    ctrl->SetClientSize(440, 30);
    // Positions start at the tick for 0, so the last label is the step times the number of
    // intervals, one less than the number of ticks.
    EXPECT_EQ(ctrl->GetMajorTicDelta() * (ctrl->GetTICPositions().size() - 1), 50.0);
}

TEST_F(Registered, UnknownMembersAreRefused) {
    auto h = Make("SCALES.ZKPHorizontalScaleCtrl.1");
    auto v = Make("SCALES.ZKPVerticalScaleCtrl.1");
    Variant r;
    // 21 is unknown to the horizontal control but a method of the vertical one, so ids are not
    // interchangeable between the two.
    EXPECT_EQ(DispCall(h.Get(), 21, {}, &r), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(DispCall(v.Get(), 20 + 4, {}, &r), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(DispCall(v.Get(), 21, {}, &r), S_OK); // GetTICPositions
    EXPECT_EQ(r.vt, VT_ARRAY | VT_I4);
    // A fresh control has equal ends, so there are no ticks; the call still succeeds with an empty
    // array.
    EXPECT_EQ(SafeArrayCount(r.parray), 0u);
    DISPID id = 0;
    EXPECT_EQ(DispIdOf(h.Get(), "getmajorticdelta", &id), S_OK);
    EXPECT_EQ(id, 20);
}

TEST_F(Registered, SavedStateKeepsOnlyTheStockProperties) {
    auto h = Make("SCALES.ZKPHorizontalScaleCtrl.1");
    DispPut(h.Get(), -501, Variant(int32_t(0x123456)));
    DispPut(h.Get(), -518, Variant("axis"));
    DispPut(h.Get(), 3, Variant(int16_t(44)));
    DispPut(h.Get(), 7, Variant("m/z"));
    std::vector<uint8_t> state;
    ASSERT_EQ(h.As<IScaleControl>()->Save(&state), S_OK);
    auto loaded = Make("SCALES.ZKPHorizontalScaleCtrl.1");
    // Neither 44 nor 7 may be left after Load: the saved 44 is not carried over, and the target's
    // own setting goes back to the default of 20.
    DispPut(loaded.Get(), 3, Variant(int16_t(7)));
    ASSERT_EQ(loaded.As<IScaleControl>()->Load(state), S_OK);
    EXPECT_EQ(Get(loaded.Get(), -501).lVal, 0x123456);
    EXPECT_EQ(BstrToUtf8(Get(loaded.Get(), -518).bstrVal), "axis");
    EXPECT_EQ(Get(loaded.Get(), 3).iVal, 20);
    EXPECT_EQ(BstrToUtf8(Get(loaded.Get(), 7).bstrVal), "");
    EXPECT_EQ(loaded.As<IScaleControl>()->Load({1, 2, 3}), E_INVALIDARG);
}

TEST_F(Registered, EventsReachTheAdvisedSinkInClientUnits) {
    auto h = Make("SCALES.ZKPHorizontalScaleCtrl.1");
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(h.As<IConnectionPointContainer>()->FindConnectionPoint(DIID_DZKPHorizontalScaleEvents,
                                                                     point.Put()),
              S_OK);
    auto sink = MakeObject<EventSink>();
    uint32_t cookie = 0;
    ASSERT_EQ(point->Advise(sink->GetUnknown(), &cookie), S_OK);
    DispPut(h.Get(), 14, Variant(1000.0));
    DispCall(h.Get(), 12, {Variant(0.0), Variant(100000.0)});
    auto* ctrl = h.As<IScaleControl>()->Control();
    ctrl->SetClientSize(440, 30);
    // 40 of 400 pixels is a tenth of the displayed range 0..100, so it becomes -10..90; the event
    // carries these times the divider, -10000 and 90000.
    ctrl->OnShiftScale(40);
    ctrl->OnContextMenu(700, -20);
    // Fatal because the lines below index calls. Just the shift and the menu reach the sink;
    // setting the divider, the values and the size does not.
    ASSERT_EQ(sink->calls.size(), 2u);
    EXPECT_EQ(sink->calls[0].id, 2);
    EXPECT_EQ(sink->calls[0].args[0].dblVal, -10000);
    EXPECT_EQ(sink->calls[0].args[1].dblVal, 90000);
    EXPECT_EQ(sink->calls[1].id, 5);
    EXPECT_EQ(sink->calls[1].args[0].vt, VT_I4);
    EXPECT_EQ(sink->calls[1].args[1].lVal, -20);
    EXPECT_EQ(point->Unadvise(cookie), S_OK);
    // A cookie is good for one Unadvise; after it the sink must hear nothing more, which
    // OnAutoScale then checks.
    EXPECT_EQ(point->Unadvise(cookie), CONNECT_E_NOCONNECTION);
    ctrl->OnAutoScale();
    EXPECT_EQ(sink->calls.size(), 2u);
}

TEST_F(Registered, DrawingThroughDispatchRefusesDeadHandles) {
    auto h = Make("SCALES.ZKPHorizontalScaleCtrl.1");
    DispCall(h.Get(), 12, {Variant(0.0), Variant(100.0)});
    DispPut(h.Get(), -513, Variant(int32_t(0)));
    platform::gdi::CMemoryDC dc(nullptr, 440, 30);
    dc.FillSolidRect(CRect{0, 0, 440, 30}, RGB(255, 255, 255));
    const auto handle = static_cast<int64_t>(reinterpret_cast<uintptr_t>(dc.GetSafeHdc()));
    Variant r;
    EXPECT_EQ(DispCall(h.Get(), 19,
                       {Variant(handle), Variant(0), Variant(0), Variant(440), Variant(30),
                        Variant(int16_t(96)), Variant(int16_t(96))},
                       &r),
              S_OK);
    EXPECT_EQ(dc.GetPixel(20, 0), RGB(0, 0, 0));
    // The refusal of a handle that is no context reaches a dispatch caller as DISP_E_EXCEPTION.
    EXPECT_EQ(DispCall(h.Get(), 18,
                       {Variant(int64_t(0x7fff12345678)), Variant(int64_t(0)), Variant(0),
                        Variant(0), Variant(10), Variant(10)}),
              DISP_E_EXCEPTION);
}

TEST_F(Registered, TheStockFontIsAFontObjectThatChangesTheLabels) {
    auto h = Make("SCALES.ZKPHorizontalScaleCtrl.1");
    auto v = Make("SCALES.ZKPVerticalScaleCtrl.1");
    Variant got = Get(h.Get(), -512);
    ASSERT_EQ(got.vt, VT_DISPATCH);
    ComPtr<IDispatch> font(got.pdispVal);
    ComPtr<IUnknown> asFont;
    EXPECT_EQ(font->QueryInterface(IID_IFontDisp, asFont.PutVoid()), S_OK);
    EXPECT_EQ(BstrToUtf8(Get(font.Get(), kFontName).bstrVal), "MS Sans Serif");
    // A currency variant counts ten-thousandths, so 8.25 points read as 82500.
    EXPECT_EQ(Get(font.Get(), kFontSize).vt, VT_CY);
    EXPECT_EQ(Get(font.Get(), kFontSize).cyVal.int64, 82500); // 8.25 points: 11 pixels
    EXPECT_EQ(Get(font.Get(), kFontBold).boolVal, VARIANT_FALSE);

    // The font is live: a change through it is the control's font.
    ASSERT_EQ(DispPut(font.Get(), kFontSize, Variant(12.0)), S_OK);
    // Together with the size set just before, this must show in the control's LOGFONT: 12 points
    // at 96 dpi are 16 pixels, which lfHeight holds as -16, and bold becomes weight 700.
    ASSERT_EQ(DispPut(font.Get(), kFontBold, Variant(true)), S_OK);
    const auto& lf = h.As<IScaleControl>()->Control()->GetFont();
    EXPECT_EQ(lf.lfHeight, -16);
    EXPECT_EQ(lf.lfWeight, 700);

    // Putting one control's font into the other copies its members; a font lives on
    // after its control is released.
    ASSERT_EQ(DispPut(v.Get(), -512, got), S_OK);
    EXPECT_EQ(v.As<IScaleControl>()->Control()->GetFont().lfHeight, -16);
    EXPECT_EQ(v.As<IScaleControl>()->Control()->GetFont().lfWeight, 700);
    // font keeps its own reference, so the size set earlier, 12 points or 120000, can still be
    // read.
    h = nullptr;
    EXPECT_EQ(Get(font.Get(), kFontSize).cyVal.int64, 120000);
    // Not a font: refused, nothing changed.
    EXPECT_NE(DispPut(v.Get(), -512, Variant(static_cast<IDispatch*>(nullptr))), S_OK);
    EXPECT_EQ(v.As<IScaleControl>()->Control()->GetFont().lfHeight, -16);
    // The font is a stock property: it is saved and loaded.
    std::vector<uint8_t> state;
    ASSERT_EQ(v.As<IScaleControl>()->Save(&state), S_OK);
    auto loaded = Make("SCALES.ZKPVerticalScaleCtrl.1");
    ASSERT_EQ(loaded.As<IScaleControl>()->Load(state), S_OK);
    EXPECT_EQ(loaded.As<IScaleControl>()->Control()->GetFont().lfWeight, 700);
}

} // namespace
} // namespace scales
