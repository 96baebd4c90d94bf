// The controls in windows, as a person uses them: made by ProgID inside a container's
// window, painted through their drawing code, and the mouse strips driven by pointer
// input through the toolkit (press, move, release, double click, context menu), with
// the events the container's event map receives.
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include "controls/scales/ScaleObjects.h"
#include "platform/com/Activation.h"
#include "platform/com/ClassStore.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/OleControl.h"
#include "platform/ui/Resource.h"
#include "tests/support/TempDir.h"

extern "C" platform::com::HRESULT DllRegisterServer();

namespace scales {
namespace {

using namespace platform::com;
using platform::ui::CControlEventMap;
using platform::ui::CControlWnd;
using platform::ui::CPoint;
using platform::ui::CWnd;
using platform::ui::UINT;

struct Event {
    DISPID id;
    std::vector<double> args;
    bool operator==(const Event&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Event& e) {
    os << e.id << "(";
    for (double v : e.args)
        os << v << " ";
    return os << ")";
}

// A container window that records the events of its controls.
class HostWnd : public CWnd, public CControlEventMap {
public:
    std::vector<Event> events;
    std::vector<VARTYPE> contextMenuTypes;
    bool Make() {
        return CreateEx(0, "", "Scales",
                        platform::ui::WS_OVERLAPPEDWINDOW | platform::ui::WS_VISIBLE,
                        CRect{100, 100, 700, 500}, nullptr, 0);
    }
    void Record(UINT controlId) {
        for (DISPID id : {kEventAutoScale, kEventNewValues, kEventStartScaling, kEventStopScaling,
                          kEventContextMenu})
            OnControlEvent(controlId, id, [this, id](const std::vector<Variant>& args) {
                Event e{id, {}};
                for (const Variant& v : args) {
                    if (id == kEventContextMenu)
                        contextMenuTypes.push_back(v.vt);
                    e.args.push_back(v.vt == VT_I4 ? v.lVal : v.dblVal);
                }
                events.push_back(std::move(e));
            });
    }
};

constexpr UINT kHorzId = 101, kVertId = 102;

struct Hosted : ::testing::Test {
    suite::test::TempDir dir;
    suite::test::ScopedEnv env{"KORVANE_REGISTRY_DIR", dir.path()};
    std::shared_ptr<IClassStore> previous;
    HostWnd host;
    CControlWnd hscale, vscale;
    int beeps = 0;

    void SetUp() override {
        previous = SetClassStore(nullptr);
        ASSERT_EQ(DllRegisterServer(), S_OK);
        platform::ui::SetMessageBeepObserver([this](UINT) { ++beeps; });
        ASSERT_TRUE(host.Make());
        host.Record(kHorzId);
        host.Record(kVertId);
        ASSERT_TRUE(hscale.CreateControl("SCALES.ZKPHorizontalScaleCtrl.1",
                                         platform::ui::WS_VISIBLE, CRect{10, 10, 450, 50}, &host,
                                         kHorzId));
        ASSERT_TRUE(vscale.CreateControl("SCALES.ZKPVerticalScaleCtrl.1", platform::ui::WS_VISIBLE,
                                         CRect{500, 10, 580, 350}, &host, kVertId));
        ASSERT_EQ(hscale.InvokeHelper(12, {Variant(0.0), Variant(100.0)}), S_OK);
        ASSERT_EQ(
            vscale.InvokeHelper(16, {Variant(0.0), Variant(100.0), Variant(1.0), Variant(1000.0)}),
            S_OK);
        EXPECT_TRUE(Enable(hscale, 11));
        EXPECT_TRUE(Enable(vscale, 14));
    }
    void TearDown() override {
        platform::ui::SetMessageBeepObserver(nullptr);
        hscale.DestroyWindow();
        vscale.DestroyWindow();
        host.DestroyWindow();
        SetClassStore(previous);
    }
    static bool Enable(CControlWnd& c, DISPID id, bool on = true) {
        Variant r;
        EXPECT_EQ(c.InvokeHelper(id, {Variant(on)}, &r), S_OK);
        return r.vt == VT_BOOL && r.boolVal != VARIANT_FALSE;
    }
    static double Get(CControlWnd& c, DISPID id) {
        Variant v;
        EXPECT_EQ(c.GetProperty(id, &v), S_OK);
        return v.dblVal;
    }
    static CWnd* Strip(CControlWnd& c) { return c.GetControlChild(kStripId); }

    // Pointer input as the window system delivers it: to the top-level window, at a
    // point of the strip.
    static QWindow* Top(CWnd* w) { return w->GetQWidget()->window()->windowHandle(); }
    static QPoint At(CWnd* w, int x, int y) {
        return w->GetQWidget()->mapTo(w->GetQWidget()->window(), QPoint(x, y));
    }
    void Press(CWnd* w, Qt::MouseButton b, int x, int y, Qt::KeyboardModifiers m = {}) {
        QTest::mousePress(Top(w), b, m, At(w, x, y));
    }
    void Move(CWnd* w, int x, int y) { QTest::mouseMove(Top(w), At(w, x, y)); }
    void Release(CWnd* w, Qt::MouseButton b, int x, int y) {
        QTest::mouseRelease(Top(w), b, {}, At(w, x, y));
    }
    // The strip's rectangle in its control's client coordinates.
    static CRect StripRect(CControlWnd& c) {
        CRect r;
        Strip(c)->GetWindowRect(&r);
        c.ScreenToClient(&r);
        return r;
    }
};

TEST_F(Hosted, StripsLieAlongTheAxesAndFollowTheControl) {
    ASSERT_NE(Strip(hscale), nullptr);
    EXPECT_TRUE(Strip(hscale)->IsWindowVisible());
    EXPECT_EQ(StripRect(hscale), (CRect{20, 0, 420, 15}));
    // Left sided: along the axis line at the right edge, between the offsets.
    EXPECT_EQ(StripRect(vscale), (CRect{60, 20, 80, 320}));

    hscale.MoveWindow(10, 10, 540, 40);
    EXPECT_EQ(StripRect(hscale), (CRect{20, 0, 520, 15}));
    ASSERT_EQ(vscale.SetProperty(18, Variant(false)), S_OK);
    EXPECT_EQ(StripRect(vscale), (CRect{0, 20, 20, 320}));

    // An empty range hides the strip; a range shows it again.
    ASSERT_EQ(hscale.InvokeHelper(12, {Variant(0.0), Variant(0.0)}), S_OK);
    EXPECT_FALSE(Strip(hscale)->IsWindowVisible());
    ASSERT_EQ(hscale.InvokeHelper(12, {Variant(0.0), Variant(100.0)}), S_OK);
    EXPECT_TRUE(Strip(hscale)->IsWindowVisible());

    EXPECT_TRUE(Enable(hscale, 11, false));
    EXPECT_EQ(Strip(hscale), nullptr);
    EXPECT_TRUE(Enable(hscale, 11));
    EXPECT_NE(Strip(hscale), nullptr);
}

TEST_F(Hosted, LeftDragShiftsTheHorizontalRange) {
    CWnd* strip = Strip(hscale);
    Press(strip, Qt::LeftButton, 100, 7);
    Move(strip, 120, 7);
    Move(strip, 140, 7);
    Release(strip, Qt::LeftButton, 140, 7);
    // 400 pixels show 100 units: each 20-pixel step moves the range 5 units the other way,
    // so the value under the pointer follows it.
    const std::vector<Event> expected{{kEventStartScaling, {0, 100}},
                                      {kEventNewValues, {-5, 95}},
                                      {kEventNewValues, {-10, 90}},
                                      {kEventStopScaling, {-10, 90}}};
    EXPECT_EQ(host.events, expected);
    EXPECT_EQ(Get(hscale, 1), -10);
    EXPECT_EQ(Get(hscale, 2), 90);
    EXPECT_EQ(beeps, 0);
}

TEST_F(Hosted, RightDragStretchesAndKeepsTheContextMenuBack) {
    CWnd* strip = Strip(hscale);
    Press(strip, Qt::RightButton, 200, 7);
    Move(strip, 100, 7);
    Release(strip, Qt::RightButton, 100, 7);
    // The left end stays, the value that was at 200 (50) moves to 100.
    const std::vector<Event> dragged{
        {kEventStartScaling, {0, 100}}, {kEventNewValues, {0, 200}}, {kEventStopScaling, {0, 200}}};
    EXPECT_EQ(host.events, dragged);

    // A right click without moving asks for the context menu, at screen coordinates.
    host.events.clear();
    Press(strip, Qt::RightButton, 50, 7);
    Release(strip, Qt::RightButton, 50, 7);
    CPoint screen{50, 7};
    strip->ClientToScreen(&screen);
    const std::vector<Event> clicked{{kEventStartScaling, {0, 200}},
                                     {kEventStopScaling, {0, 200}},
                                     {kEventContextMenu, {double(screen.x), double(screen.y)}}};
    EXPECT_EQ(host.events, clicked);
    EXPECT_EQ(host.contextMenuTypes, (std::vector<VARTYPE>{VT_I4, VT_I4}));

    // Shift with the left button stretches as well.
    host.events.clear();
    Press(strip, Qt::LeftButton, 100, 7, Qt::ShiftModifier);
    Move(strip, 200, 7);
    Release(strip, Qt::LeftButton, 200, 7);
    ASSERT_EQ(host.events.size(), 3u);
    EXPECT_EQ(host.events[1], (Event{kEventNewValues, {0, 100}}));
}

TEST_F(Hosted, TheMousesContextMenuComesOnlyAfterTheRelease) {
    QWidget* strip = Strip(hscale)->GetQWidget();
    // A request of the mouse outside a right click (the toolkit's own, at press or
    // release) is not the control's; one of the keyboard is, at (-1, -1).
    QContextMenuEvent mouse(QContextMenuEvent::Mouse, QPoint(50, 7),
                            strip->mapToGlobal(QPoint(50, 7)));
    QCoreApplication::sendEvent(strip, &mouse);
    EXPECT_TRUE(host.events.empty());
    QContextMenuEvent keyboard(QContextMenuEvent::Keyboard, QPoint(0, 0),
                               strip->mapToGlobal(QPoint(0, 0)));
    QCoreApplication::sendEvent(strip, &keyboard);
    EXPECT_EQ(host.events, (std::vector<Event>{{kEventContextMenu, {-1, -1}}}));
}

TEST_F(Hosted, RefusedPressesBeepAndFireNothing) {
    struct Case {
        const char* what;
        CControlWnd* control;
        Qt::MouseButton button;
        int x, y;
    };
    // The horizontal strip's first 9 pixels; the vertical strip's last 8 above its bottom
    // (300 pixels high).
    const Case cases[] = {{"horizontal dead zone", &hscale, Qt::RightButton, 5, 7},
                          {"horizontal dead zone edge", &hscale, Qt::RightButton, 8, 7},
                          {"vertical dead zone", &vscale, Qt::RightButton, 10, 295},
                          {"vertical dead zone edge", &vscale, Qt::RightButton, 10, 292}};
    int expectedBeeps = 0;
    for (const Case& c : cases) {
        Press(Strip(*c.control), c.button, c.x, c.y);
        Release(Strip(*c.control), c.button, c.x, c.y);
        EXPECT_EQ(beeps, ++expectedBeeps) << c.what;
    }
    // A click in the dead zone still asks for the context menu; nothing else is fired.
    for (const Event& e : host.events)
        EXPECT_EQ(e.id, kEventContextMenu);

    // Shifting off: the horizontal strip refuses the left button, the vertical one
    // stretches with it.
    host.events.clear();
    ASSERT_EQ(hscale.SetProperty(10, Variant(false)), S_OK);
    Press(Strip(hscale), Qt::LeftButton, 100, 7);
    Release(Strip(hscale), Qt::LeftButton, 100, 7);
    EXPECT_EQ(beeps, expectedBeeps + 1);
    EXPECT_TRUE(host.events.empty());
    ASSERT_EQ(vscale.SetProperty(11, Variant(false)), S_OK);
    Press(Strip(vscale), Qt::LeftButton, 10, 150);
    Move(Strip(vscale), 10, 0);
    Release(Strip(vscale), Qt::LeftButton, 10, 0);
    ASSERT_EQ(host.events.size(), 3u);
    // factor (300 - 150) / (300 - 0): the top halves, the bottom stays.
    EXPECT_EQ(host.events[1].args[0], 0);
    EXPECT_EQ(host.events[1].args[1], 50);
}

TEST_F(Hosted, VerticalDragMovesBothRangesAndDoubleClickAsksForAutoScale) {
    CWnd* strip = Strip(vscale);
    Press(strip, Qt::LeftButton, 10, 100);
    Move(strip, 10, 130);
    Release(strip, Qt::LeftButton, 10, 130);
    ASSERT_EQ(host.events.size(), 3u);
    const Event& moved = host.events[1];
    EXPECT_EQ(moved.id, kEventNewValues);
    ASSERT_EQ(moved.args.size(), 4u);
    // Dragging down by a tenth of the scale raises both ranges by a tenth of their span.
    EXPECT_DOUBLE_EQ(moved.args[0], 10);
    EXPECT_DOUBLE_EQ(moved.args[1], 110);
    EXPECT_DOUBLE_EQ(moved.args[2], std::pow(10.0, 0.3));
    EXPECT_DOUBLE_EQ(moved.args[3], std::pow(10.0, 3.3));

    host.events.clear();
    QTest::mouseDClick(Top(strip), Qt::LeftButton, {}, At(strip, 10, 50));
    bool autoScale = false;
    for (const Event& e : host.events)
        autoScale = autoScale || e.id == kEventAutoScale;
    EXPECT_TRUE(autoScale);
}

TEST_F(Hosted, EventsCarryClientUnitsWithADivider) {
    ASSERT_EQ(hscale.InvokeHelper(12, {Variant(0.0), Variant(100000.0)}), S_OK);
    ASSERT_EQ(hscale.SetProperty(14, Variant(1000.0)), S_OK);
    CWnd* strip = Strip(hscale);
    Press(strip, Qt::LeftButton, 100, 7);
    Move(strip, 140, 7);
    Release(strip, Qt::LeftButton, 140, 7);
    ASSERT_EQ(host.events.size(), 3u);
    EXPECT_EQ(host.events[1], (Event{kEventNewValues, {-10000, 90000}}));
    EXPECT_EQ(Get(hscale, 1), -10000);
}

TEST_F(Hosted, TheWindowShowsWhatTheDrawingCodeDraws) {
    ASSERT_EQ(hscale.SetProperty(6, Variant(true)), S_OK);                 // AutoRedraw
    ASSERT_EQ(hscale.SetProperty(-501, Variant(int32_t(0xFF0000))), S_OK); // blue back
    ASSERT_EQ(hscale.SetProperty(-513, Variant(int32_t(0))), S_OK);        // black ticks
    const QImage shot = hscale.GetQWidget()->grab().toImage();
    ASSERT_EQ(shot.width(), 440);
    EXPECT_EQ(shot.pixelColor(5, 30), QColor(0, 0, 255)); // the background outside the scale
    EXPECT_EQ(shot.pixelColor(20, 1), QColor(0, 0, 0));   // the major tick at 0
    EXPECT_EQ(shot.pixelColor(420, 1), QColor(0, 0, 0));  // and at 100
    // The strip lies over the ticks without hiding them.
    const QImage host_shot = host.GetQWidget()->grab().toImage();
    const QPoint tick = hscale.GetQWidget()->mapTo(host.GetQWidget(), QPoint(20, 1));
    EXPECT_EQ(host_shot.pixelColor(tick), QColor(0, 0, 0));
}

TEST(Hosting, OnlyRegisteredWindowedControlsAreMade) {
    suite::test::TempDir dir;
    suite::test::ScopedEnv env{"KORVANE_REGISTRY_DIR", dir.path()};
    auto previous = SetClassStore(nullptr);
    ASSERT_EQ(DllRegisterServer(), S_OK);
    HostWnd host;
    ASSERT_TRUE(host.Make());
    CControlWnd unknown, page;
    EXPECT_FALSE(unknown.CreateControl("SCALES.NoSuchControl.1", platform::ui::WS_VISIBLE,
                                       CRect{0, 0, 10, 10}, &host, 1));
    // A property page class is registered but is no windowed control.
    EXPECT_FALSE(page.CreateControl(CLSID_HScalePropPage, platform::ui::WS_VISIBLE,
                                    CRect{0, 0, 10, 10}, &host, 2));
    EXPECT_EQ(unknown.m_hWnd, nullptr);
    EXPECT_EQ(page.m_hWnd, nullptr);
    host.DestroyWindow();
    SetClassStore(previous);
}

// The pages as a person sees them: each field shows its property, fits its text and
// overlaps no other; OK writes what was typed back into the control.
TEST_F(Hosted, PropertyPagesShowAndSetTheProperties) {
    struct Case {
        CControlWnd* control;
        std::vector<UINT> fields;
        UINT maxEdit;
        const char* maxText;
    };
    const Case cases[] = {
        {&hscale, {202, 203, 204, 205, 206, 207, 209, 208, 201}, 205, "100"},
        {&vscale, {202, 203, 204, 205, 210, 212, 209, 211, 208, 201}, 205, "100"},
    };
    for (const Case& c : cases) {
        platform::ui::CControlPropertySheet sheet(c.control, "Scale", &host);
        ASSERT_EQ(sheet.GetPageCount(), 1);
        EXPECT_EQ(sheet.GetPage(0)->GetCaption(), "General");
        bool looked = false;
        QTimer::singleShot(0, [&] {
            platform::ui::CPropertyPage* page = sheet.GetActivePage();
            ASSERT_NE(page, nullptr);
            for (UINT id : c.fields) {
                CWnd* field = page->GetDlgItem(static_cast<int>(id));
                ASSERT_NE(field, nullptr) << id;
                EXPECT_TRUE(field->IsWindowVisible() && field->IsWindowEnabled()) << id;
            }
            EXPECT_EQ(page->GetDlgItemText(static_cast<int>(c.maxEdit)), c.maxText);
            EXPECT_EQ(page->GetDlgItemText(208), "3");
            EXPECT_EQ(page->GetDlgItem(203)->SendMessage(platform::ui::BM_GETCHECK), 0);
            const auto children = page->GetChildren();
            for (size_t i = 0; i < children.size(); ++i) {
                CRect a;
                children[i]->GetWindowRect(&a);
                const QWidget* w = children[i]->GetQWidget();
                const std::string text = children[i]->GetWindowText();
                if (!text.empty() && children[i]->GetDlgCtrlID() == 0xFFFF) {
                    EXPECT_LE(
                        QFontMetrics(w->font()).horizontalAdvance(QString::fromStdString(text)),
                        a.Width())
                        << text;
                }
                for (size_t j = i + 1; j < children.size(); ++j) {
                    CRect b, both;
                    children[j]->GetWindowRect(&b);
                    EXPECT_FALSE(both.IntersectRect(a, b))
                        << text << " / " << children[j]->GetWindowText();
                }
            }
            page->SetDlgItemText(static_cast<int>(c.maxEdit), "250");
            page->GetDlgItem(203)->SendMessage(platform::ui::BM_SETCHECK, 1);
            looked = true;
            sheet.PressButton(platform::ui::PSBTN_OK);
        });
        // Ends the sheet should a step fail before pressing OK.
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout,
                         [&] { sheet.EndDialog(platform::ui::IDCANCEL); });
        deadline.start(20000);
        EXPECT_EQ(sheet.DoModal(), platform::ui::IDOK);
        EXPECT_TRUE(looked);
        EXPECT_EQ(Get(*c.control, 2), 250);
        Variant log;
        ASSERT_EQ(c.control->GetProperty(5, &log), S_OK);
        EXPECT_EQ(log.boolVal, VARIANT_TRUE);
    }
}

// A dialog whose template names the controls by class identifier: they are made with the
// dialog, their events reach the dialog's event map, and they go with it.
class ScalesDialog : public platform::ui::CDialog, public CControlEventMap {
public:
    using CDialog::CDialog;
};

TEST_F(Hosted, DialogTemplatesHostControlsByClassIdentifier) {
    platform::ui::LoadResourceScript(R"(
DIALOG 6690 0 0 200 120
STYLE 0x80C80880
CAPTION "Range"
FONT 8 "MS Sans Serif"
CONTROL 100 {6B6A274D-5144-11D1-B6CE-0000C0676EE9} "" 0x50010000 10 80 180 25
CONTROL 101 {6B6A2749-5144-11D1-B6CE-0000C0676EE9} "" 0x50010000 10 0 50 80
CONTROL 1 BUTTON "OK" 0x50010001 140 100 50 14
END
DIALOG 6691 0 0 100 50
CAPTION "Broken"
CONTROL 100 {6B6A27FF-5144-11D1-B6CE-0000C0676EE9} "" 0x50010000 10 10 80 25
END
)");
    ScalesDialog dialog(6690, &host);
    ASSERT_TRUE(dialog.Create(6690, &host));
    auto* h = dynamic_cast<CControlWnd*>(dialog.GetDlgItem(100));
    auto* v = dynamic_cast<CControlWnd*>(dialog.GetDlgItem(101));
    ASSERT_TRUE(h && v);
    dialog.ShowWindow(platform::ui::SW_SHOW);
    EXPECT_TRUE(h->IsWindowVisible() && v->IsWindowVisible());
    CRect r;
    h->GetWindowRect(&r);
    dialog.ScreenToClient(&r);
    EXPECT_EQ(r.Width(), (180 * 6 + 2) / 4); // dialog units, as every template item
    std::vector<DISPID> seen;
    dialog.OnControlEvent(100, kEventNewValues,
                          [&](const std::vector<Variant>&) { seen.push_back(kEventNewValues); });
    ASSERT_EQ(h->InvokeHelper(12, {Variant(0.0), Variant(100.0)}), S_OK);
    EXPECT_TRUE(Enable(*h, 11));
    Press(Strip(*h), Qt::LeftButton, 100, 7);
    Move(Strip(*h), 120, 7);
    Release(Strip(*h), Qt::LeftButton, 120, 7);
    EXPECT_EQ(seen, (std::vector<DISPID>{kEventNewValues}));
    dialog.DestroyWindow();

    // A class that is not registered makes no dialog.
    ScalesDialog broken(6691, &host);
    EXPECT_FALSE(broken.Create(6691, &host));
}

} // namespace
} // namespace scales
