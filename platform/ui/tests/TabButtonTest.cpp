// The tab window hosting views, its replaceable tab looks, and bitmap buttons.
#include "platform/ui/BitmapButton.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Resource.h"
#include "platform/ui/TabWnd.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPixmap>
#include <QWidget>

using namespace platform::ui;

namespace {

// Drives a tab window, its tab strip and a bitmap button through calls and window messages, then
// checks their state, geometry and painted pixels. The test frame creates the tab window as its
// client, and the creation context passed along gives the new views their document. The tab window
// puts its own strip control in place of the stock one, so the tests can see when the looks are
// applied. Selection changes travel back to the frame as notifications, and it records the index
// that is active by then.
class TabView : public CView {
    DECLARE_DYNCREATE(TabView)
public:
    static int activations;
    void OnActivateView(BOOL bActivate, CView* a, CView* d) override {
        if (bActivate)
            ++activations;
        CView::OnActivateView(bActivate, a, d);
    }
};
int TabView::activations = 0;
IMPLEMENT_DYNCREATE(TabView, CView)

// The program's tab control: every tab in the button face with dark outlines, as its
// system-colour refresh makes them.
class FaceTabControl : public CTabControl {
public:
    int refreshes = 0;
    // The base set-up runs first, so the colours set by Refresh come last and are the ones that
    // stay.
    void Initialize(DWORD style) override {
        CTabControl::Initialize(style);
        Refresh();
    }
    // The counter shows how often the looks were applied: 1 after creation, through Initialize,
    // and 2 after a WM_SYSCOLORCHANGE. A run overwrites brushes, pens and text colours set on the
    // strip in the meantime.
    void Refresh() {
        ++refreshes;
        for (int look = 0; look < 3; ++look) {
            SetTabBrush(look, GetSysColor(COLOR_BTNFACE));
            SetTabPen(look, 1, GetSysColor(COLOR_3DDKSHADOW));
            SetTabTextColor(look, GetSysColor(COLOR_BTNTEXT));
        }
        SetShadowPen(1, GetSysColor(COLOR_BTNSHADOW));
    }

protected:
    // GetSysColor hands out plain colour values, so the strip does not follow a change by itself;
    // they have to be read and set again.
    void OnSysColorChange() override { Refresh(); }
};

class FaceTabWnd : public CTabWnd {
protected:
    BOOL CreateTabCtrl(DWORD style, UINT id) override {
        // The derived control must be in m_pTabCtrl before Create runs, and the tests later cast
        // the strip back to this type. The rectangle is empty because the tab window's layout
        // places the strip.
        m_pTabCtrl = new FaceTabControl;
        return m_pTabCtrl->Create(style | WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                                  CRect{}, this, id);
    }
};

// A frame whose client is a tab window of two views of one document.
class TabFrame : public CFrameWnd {
public:
    FaceTabWnd tabs;
    std::vector<int> changes;
    // The && stops at the first failure, so "List" is not tried when "Overlaid" cannot be made,
    // and FALSE reports the failure to the frame's creation. The pane id used here is the one
    // OnNotify filters on.
    BOOL OnCreateClient(CREATESTRUCT*, CCreateContext* context) override {
        if (!tabs.Create(this, WS_CHILD | WS_VISIBLE | TWS_TABS_ON_BOTTOM, AFX_IDW_PANE_FIRST))
            return FALSE;
        return tabs.AddTab(RUNTIME_CLASS(TabView), "Overlaid", context) &&
               tabs.AddTab(RUNTIME_CLASS(TabView), "List", context);
    }
    BOOL OnNotify(WPARAM w, LPARAM l, LRESULT* r) override {
        auto* h = reinterpret_cast<NMHDR*>(l);
        // Only the tab window's own selection change is logged; the base class still gets the
        // notification afterwards. GetActiveTab already gives the new tab here, so a click on the
        // second tab logs 1.
        if (h->idFrom == AFX_IDW_PANE_FIRST && h->code == TCN_SELCHANGE)
            changes.push_back(tabs.GetActiveTab());
        return CFrameWnd::OnNotify(w, l, r);
    }
};

// grab() renders the widget at once, so no messages need pumping before a pixel is read. The
// coordinates are image pixels, which match widget coordinates at a device pixel ratio of 1.
QRgb Pixel(CWnd* wnd, int x, int y) {
    return wnd->GetQWidget()->grab().toImage().pixel(x, y);
}
// COLORREF keeps red in its lowest byte, while QRgb keeps blue there and adds an opaque alpha.
// RGB(200, 30, 40) is 0x00281EC8 and becomes 0xFFC81E28, so the raw values must not be compared.
QRgb Rgb(COLORREF c) {
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

} // namespace

TEST(TabWnd, HostsViewsAndSwitchesByTheStrip) {
    CDocument doc;
    // The document lives on the stack and must not delete itself when its last view goes; it is
    // also asked for its views after the frame is destroyed.
    doc.m_bAutoDelete = FALSE;
    CCreateContext context;
    context.m_pCurrentDoc = &doc;
    auto* frame = new TabFrame;
    ASSERT_TRUE(
        frame->CreateFrame("tabs", WS_OVERLAPPEDWINDOW, CRect{0, 0, 500, 400}, nullptr, &context));
    frame->ShowWindow(SW_SHOW);
    CTabWnd& tabs = frame->tabs;
    ASSERT_EQ(tabs.GetTabCount(), 2);
    EXPECT_EQ(doc.GetViews().size(), 2u);
    EXPECT_EQ(tabs.GetTabLabel(1), "List");
    CWnd* first = tabs.GetTabWnd(0);
    CWnd* second = tabs.GetTabWnd(1);
    EXPECT_TRUE(first->IsWindowVisible());
    EXPECT_FALSE(second->IsWindowVisible());

    // A click on the second tab of the strip.
    CTabControl* strip = tabs.GetTabControl();
    CRect tab = strip->GetTabRect(1);
    // The point is in the strip's client coordinates, as GetTabRect gives them. SendMessage
    // returns after the click is handled, so the switch can be checked on the next line.
    strip->SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(tab.CenterPoint().x, tab.CenterPoint().y));
    EXPECT_EQ(tabs.GetActiveTab(), 1);
    EXPECT_TRUE(second->IsWindowVisible());
    EXPECT_FALSE(first->IsWindowVisible());
    EXPECT_EQ(frame->GetActiveView(), second);
    EXPECT_EQ(frame->changes, (std::vector<int>{1}));
    // The view fills the window above the strip.
    CRect client, view, bar;
    tabs.GetClientRect(&client);
    second->GetClientRect(&view);
    strip->GetWindowRect(&bar);
    // The strip's rectangle comes in screen coordinates and has to be mapped into the tab window
    // before its bottom edge can be compared with the client area.
    tabs.ScreenToClient(&bar);
    EXPECT_EQ(view.Height() + bar.Height(), client.Height());
    EXPECT_EQ(bar.bottom, client.bottom);

    // Activating by program does the same; the same tab again tells nobody.
    EXPECT_TRUE(tabs.ActivateTab(first));
    // Tab 0 is already active after the call above, so this succeeds without a notification and
    // the log stays at 1, 0. Index 2 is past the last of the two tabs and is refused.
    EXPECT_TRUE(tabs.ActivateTab(0));
    EXPECT_EQ(frame->GetActiveView(), first);
    EXPECT_EQ(frame->changes, (std::vector<int>{1, 0}));
    EXPECT_FALSE(tabs.ActivateTab(2));

    // Removing the active tab shows the next one; its window stays.
    EXPECT_TRUE(tabs.RemoveTab(0));
    EXPECT_EQ(tabs.GetTabCount(), 1);
    EXPECT_TRUE(IsWindow(first->m_hWnd));
    CWnd* shown = nullptr;
    EXPECT_TRUE(tabs.GetActiveTab(shown));
    EXPECT_EQ(shown, second);
    // The first view still has its window though its tab is gone, so the empty view list below
    // shows that it too leaves the document along with the frame.
    frame->DestroyWindow();
    EXPECT_TRUE(doc.GetViews().empty());
}

TEST(TabWnd, TabLooksAreReplaceableAndFollowSystemColours) {
    CWnd parent;
    ASSERT_TRUE(
        parent.CreateEx(0, nullptr, "p", WS_OVERLAPPEDWINDOW, CRect{0, 0, 300, 200}, nullptr, 0));
    FaceTabWnd tabs;
    ASSERT_TRUE(tabs.Create(&parent, WS_CHILD | WS_VISIBLE, 7));
    tabs.MoveWindow(0, 0, 300, 200);
    CStatic a, b;
    // Both panes start as hidden children of the parent; AddTab moves them under the tab window,
    // as the GetParent check shows for the first.
    ASSERT_TRUE(a.Create("a", WS_CHILD, CRect{}, &parent));
    ASSERT_TRUE(b.Create("b", WS_CHILD, CRect{}, &parent));
    tabs.AddTab(&a, "One");
    tabs.AddTab(&b, "Two");
    parent.ShowWindow(SW_SHOW);
    auto* strip = static_cast<FaceTabControl*>(tabs.GetTabControl());
    EXPECT_EQ(a.GetParent(), &tabs);
    EXPECT_EQ(strip->refreshes, 1);
    EXPECT_EQ(strip->GetTabBrushColor(CTabControl::Active), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(strip->GetShadowPenColor(), GetSysColor(COLOR_BTNSHADOW));

    // A replaced brush is what the tab is filled with.
    strip->SetTabBrush(CTabControl::Active, RGB(200, 30, 40));
    strip->SetTabBrush(CTabControl::Normal, RGB(20, 160, 40));
    CRect active = strip->GetTabRect(0), other = strip->GetTabRect(1);
    EXPECT_EQ(Pixel(strip, active.left + 8, active.top + 4), Rgb(RGB(200, 30, 40)));
    EXPECT_EQ(Pixel(strip, other.left + 8, other.top + 4), Rgb(RGB(20, 160, 40)));
    // Brushes and pens of the drawing layer give their colours.
    CBrush blue(RGB(10, 20, 230));
    CPen wide(0, 2, RGB(1, 2, 3));
    EXPECT_TRUE(strip->SetTabBrush(CTabControl::Inactive, &blue));
    EXPECT_TRUE(strip->SetTabPen(CTabControl::Inactive, &wide));
    // A null pen is refused with FALSE.
    EXPECT_FALSE(strip->SetShadowPen(nullptr));
    EXPECT_EQ(strip->GetTabBrushColor(CTabControl::Inactive), RGB(10, 20, 230));
    EXPECT_EQ(strip->GetTabPenColor(CTabControl::Inactive), RGB(1, 2, 3));
    EXPECT_EQ(strip->GetTabPenWidth(CTabControl::Inactive), 2);
    // The system-colour change restores the program's looks at once.
    strip->SendMessage(WM_SYSCOLORCHANGE);
    EXPECT_EQ(strip->refreshes, 2);
    EXPECT_EQ(Pixel(strip, active.left + 8, active.top + 4), Rgb(GetSysColor(COLOR_BTNFACE)));
    // Fonts of the three looks.
    CFont bold;
    // A negative height asks for the character height, 13 here, instead of the cell height.
    bold.CreateFont(-13, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    strip->SetFontActiveTab(&bold);
    EXPECT_EQ(strip->GetTabFont(CTabControl::Active).lfWeight, FW_BOLD);
    EXPECT_EQ(strip->GetTabFont(CTabControl::Normal).lfWeight, FW_NORMAL);
    // A parent may refuse a change.
    class Refuser : public CWnd {
    public:
        // A result of 1 to TCN_SELCHANGING vetoes the switch; other notifications get 0. Returning
        // TRUE marks them as handled.
        BOOL OnNotify(WPARAM, LPARAM l, LRESULT* r) override {
            *r = reinterpret_cast<NMHDR*>(l)->code == TCN_SELCHANGING ? 1 : 0;
            return TRUE;
        }
    } refuser;
    ASSERT_TRUE(
        refuser.CreateEx(0, nullptr, "r", WS_OVERLAPPEDWINDOW, CRect{0, 0, 300, 200}, nullptr, 0));
    // The tab window's notifications go to its parent, so from here on the refuser is the one
    // asked, and the click leaves tab 0 active.
    tabs.SetParent(&refuser);
    strip->SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(other.CenterPoint().x, other.CenterPoint().y));
    EXPECT_EQ(tabs.GetActiveTab(), 0);
    // Locals are destroyed in reverse order, so the refuser, now the parent, would otherwise go
    // before the tab window.
    tabs.DestroyWindow();
}

TEST(BitmapButton, StatesChooseTheirBitmaps) {
    // Four 8 x 8 bitmaps of plain colours.
    auto make = [](UINT id, QRgb colour) {
        QImage img(8, 8, QImage::Format_RGB32);
        img.fill(colour);
        QPixmap p = QPixmap::fromImage(img);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        p.save(&buffer, "BMP");
        RegisterImageResource(id, reinterpret_cast<const uint8_t*>(bytes.constData()),
                              static_cast<size_t>(bytes.size()));
    };
    make(30901, qRgb(255, 0, 0));
    make(30902, qRgb(0, 255, 0));
    make(30903, qRgb(0, 0, 255));
    make(30904, qRgb(128, 128, 128));

    CWnd parent;
    ASSERT_TRUE(
        parent.CreateEx(0, nullptr, "p", WS_OVERLAPPEDWINDOW, CRect{0, 0, 200, 100}, nullptr, 0));
    CBitmapButton button;
    ASSERT_TRUE(button.Create("", WS_CHILD | WS_VISIBLE, CRect{10, 10, 50, 50}, &parent, 2004));
    // Create was given no button type, so the owner-draw style comes from the button class itself.
    EXPECT_EQ(button.GetStyle() & BS_TYPEMASK, static_cast<DWORD>(BS_OWNERDRAW));
    EXPECT_FALSE(button.LoadBitmaps(30999));        // no such up bitmap
    EXPECT_FALSE(button.LoadBitmaps(30901, 30999)); // nor down bitmap
    ASSERT_TRUE(button.LoadBitmaps(30901, 30902, 30903, 30904));
    EXPECT_EQ(button.GetBitmapForState(0), 30901u);
    // Disabled outranks focus, and so does pressed; the focus bitmap appears only when neither of
    // them applies.
    EXPECT_EQ(button.GetBitmapForState(ODS_SELECTED | ODS_FOCUS), 30902u);
    EXPECT_EQ(button.GetBitmapForState(ODS_FOCUS), 30903u);
    EXPECT_EQ(button.GetBitmapForState(ODS_DISABLED | ODS_FOCUS), 30904u);
    button.SizeToContent();
    CRect r;
    button.GetClientRect(&r);
    // The 8-pixel bitmap gets 4 more pixels of width, 2 on either side when centred, so the point
    // (6, 6) read below lies inside it.
    EXPECT_EQ(r.Width(), 12);
    parent.ShowWindow(SW_SHOW);
    // Drawn: the up bitmap in the middle, the disabled one when disabled.
    EXPECT_EQ(Pixel(&button, 6, 6), qRgb(255, 0, 0));
    button.EnableWindow(FALSE);
    EXPECT_EQ(Pixel(&button, 6, 6), qRgb(128, 128, 128));
    // One bitmap for all states: the pressed look is the up bitmap.
    ASSERT_TRUE(button.LoadBitmaps(30902));
    EXPECT_EQ(button.GetBitmapForState(ODS_SELECTED), 30902u);
    // Loading a single bitmap also drops the earlier disabled one, 30904; that state falls back to
    // the up bitmap.
    EXPECT_EQ(button.GetBitmapForState(ODS_DISABLED), 30902u);
}
