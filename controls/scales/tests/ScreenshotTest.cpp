// The scales as a person sees them: a frame whose plot has a horizontal scale under it
// and a vertical one beside it, a status bar that shows the strips' help text, a dialog
// that hosts both scales, and the horizontal scale's property page. Each is checked on
// screen and, when KORVANE_SCREENSHOT_DIR names a folder (the run under xvfb-run does),
// kept there as a PNG to look at.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>

#include "controls/scales/ScaleObjects.h"
#include "platform/com/Activation.h"
#include "platform/com/ClassStore.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Frame.h"
#include "platform/ui/OleControl.h"
#include "platform/ui/Resource.h"
#include "tests/support/TempDir.h"

extern "C" platform::com::HRESULT DllRegisterServer();

namespace scales {
namespace {

using namespace platform::com;
using namespace platform::ui;

constexpr UINT kFrameMenu = 660, kDialog = 661;
constexpr UINT kHorzId = 6611, kVertId = 6612;

constexpr const char* kScript = R"(
MENU 660
POPUP "&File"
MENUITEM "E&xit" 57665
END
POPUP "&View"
MENUITEM "&Auto Scale" 6601
END
END
DIALOG 661 0 0 260 150
STYLE 0x80C80880
CAPTION "Display Range"
FONT 8 "MS Sans Serif"
CONTROL 1 BUTTON "OK" 0x50010001 150 128 50 14
CONTROL 2 BUTTON "Cancel" 0x50010000 204 128 50 14
END
)";

void Settle() {
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// Checks that the window shows more than its background and keeps it as a PNG when asked.
void Keep(CWnd* window, const char* name) {
    Settle();
    QWidget* w = window->GetQWidget();
    ASSERT_TRUE(w->isVisible()) << name;
    const QImage image = w->grab().toImage();
    ASSERT_FALSE(image.isNull()) << name;
    if (const char* dir = std::getenv("KORVANE_SCREENSHOT_DIR"); dir && *dir) {
        QDir().mkpath(QString::fromUtf8(dir));
        EXPECT_TRUE(image.save(QString::fromUtf8(dir) + "/" + name + ".png")) << name;
        if (QScreen* screen = QGuiApplication::primaryScreen();
            screen && QGuiApplication::platformName() == "xcb")
            screen->grabWindow(0).save(QString::fromUtf8(dir) + "/" + name + "-screen.png");
    }
}

// Counts the dark pixels (ticks and text) in a rectangle of a window, as its top-level
// window shows it (a control without a background shows the container's).
int Inked(CWnd* w, const CRect& r) {
    QWidget* top = w->GetQWidget()->window();
    const QImage image = top->grab().toImage();
    const QPoint at = w->GetQWidget()->mapTo(top, QPoint(0, 0));
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            n += qGray(image.pixel(at.x() + x, at.y() + y)) < 128;
    return n;
}

// AutoRedraw fills the background; without it the container shows through, and scales
// that share a corner both show there.
void SetUpHorizontal(CControlWnd& h, bool autoRedraw) {
    h.InvokeHelper(13,
                   {Variant(int16_t(20)), Variant(int16_t(20)), Variant(false), Variant(autoRedraw),
                    Variant("m/z"), Variant(int16_t(3)), Variant(int16_t(1))});
    h.SetProperty(-501, Variant(int32_t(0xFFFFFF)));
    h.SetProperty(-513, Variant(int32_t(0)));
    h.InvokeHelper(12, {Variant(400.0), Variant(1600.0)});
    h.InvokeHelper(11, {Variant(true)});
}

void SetUpVertical(CControlWnd& v, bool autoRedraw) {
    v.InvokeHelper(15, {Variant(int16_t(20)), Variant(int16_t(20)), Variant(false),
                        Variant(autoRedraw), Variant("Intens."), Variant("[a.u.]"),
                        Variant(int16_t(3)), Variant(int16_t(1))});
    v.SetProperty(-501, Variant(int32_t(0xFFFFFF)));
    v.SetProperty(-513, Variant(int32_t(0)));
    v.InvokeHelper(16, {Variant(0.0), Variant(250000.0), Variant(1.0), Variant(1e5)});
    v.InvokeHelper(14, {Variant(true)});
}

// The spectrum window of the picture: a white plot with the scales along two edges.
class PlotFrame : public CFrameWnd, public CControlEventMap {
public:
    CStatusBar status;
    CControlWnd hscale, vscale;
    CWnd plot;

protected:
    int OnCreate(CREATESTRUCT* cs) override {
        if (CFrameWnd::OnCreate(cs) == -1)
            return -1;
        const UINT panes[] = {0};
        if (!status.Create(this) || !status.SetIndicators(panes, 1))
            return -1;
        return 0;
    }
    void OnSize(UINT type, int cx, int cy) override {
        CFrameWnd::OnSize(type, cx, cy);
        Place();
    }

public:
    void Place() {
        if (!hscale.m_hWnd || !vscale.m_hWnd || !plot.m_hWnd)
            return;
        CRect client;
        GetClientRect(&client);
        CRect bar;
        status.GetWindowRect(&bar);
        const int bottom = client.bottom - bar.Height();
        // The vertical scale's ends meet the plot's top and bottom; the horizontal
        // scale's ends meet its left and right.
        vscale.MoveWindow(0, 10 - 20, 80, bottom - 40 - 10 + 40);
        plot.MoveWindow(80, 10, client.Width() - 80 - 20, bottom - 40 - 10);
        hscale.MoveWindow(80 - 20, bottom - 40, client.Width() - 80 - 20 + 40, 40);
    }
};

struct Screenshots : ::testing::Test {
    suite::test::TempDir dir;
    suite::test::ScopedEnv env{"KORVANE_REGISTRY_DIR", dir.path()};
    std::shared_ptr<IClassStore> previous;
    void SetUp() override {
        previous = SetClassStore(nullptr);
        ASSERT_EQ(DllRegisterServer(), S_OK);
        LoadResourceScript(kScript);
    }
    void TearDown() override { SetClassStore(previous); }
};

TEST_F(Screenshots, ScalesInAFrameADialogAndAPropertyPage) {
    CWinApp app("Scales");
    auto* frame = new PlotFrame;
    ASSERT_TRUE(frame->LoadFrame(kFrameMenu));
    app.m_pMainWnd = frame;
    frame->SetWindowText("Peakora - run1");
    ASSERT_TRUE(frame->plot.CreateEx(0, "", "", WS_CHILD | WS_VISIBLE | WS_BORDER,
                                     CRect{80, 10, 600, 300}, frame, 1));
    ASSERT_TRUE(frame->hscale.CreateControl(CLSID_ZKPHorizontalScale, WS_VISIBLE,
                                            CRect{60, 300, 620, 340}, frame, kHorzId));
    ASSERT_TRUE(frame->vscale.CreateControl("SCALES.ZKPVerticalScaleCtrl.1", WS_VISIBLE,
                                            CRect{0, 0, 80, 320}, frame, kVertId));
    SetUpHorizontal(frame->hscale, false);
    SetUpVertical(frame->vscale, false);
    ASSERT_EQ(frame->hscale.SetProperty(15, Variant(true)), S_OK); // StatusBarText
    frame->MoveWindow(20, 20, 720, 480);
    frame->ShowWindow(SW_SHOW);
    frame->SetMessageText("Ready");
    frame->Place();
    Settle();

    // The ticks and labels are drawn: black ink on the white backgrounds.
    CRect h;
    frame->hscale.GetClientRect(&h);
    EXPECT_GT(Inked(&frame->hscale, CRect{20, 0, h.right - 20, 25}), 100);
    CRect v;
    frame->vscale.GetClientRect(&v);
    EXPECT_GT(Inked(&frame->vscale, CRect{0, 20, 80, v.bottom - 20}), 100);

    // The pointer over the strip puts the help text into the status bar.
    CWnd* strip = frame->hscale.GetControlChild(kStripId);
    ASSERT_NE(strip, nullptr);
    QWidget* top = strip->GetQWidget()->window();
    QTest::mouseMove(top->windowHandle(), strip->GetQWidget()->mapTo(top, QPoint(100, 7)));
    QTest::mouseMove(top->windowHandle(), strip->GetQWidget()->mapTo(top, QPoint(120, 7)));
    EXPECT_EQ(frame->status.GetPaneText(0).rfind("Use the Left mouse button", 0), 0u)
        << frame->status.GetPaneText(0);
    Keep(frame, "scales-frame");
    // Leaving the strip puts the idle prompt back.
    QTest::mouseMove(top->windowHandle(), strip->GetQWidget()->mapTo(top, QPoint(120, 30)));
    EXPECT_EQ(frame->status.GetPaneText(0).find("Use the Left mouse button"), std::string::npos);

    // A dialog that hosts both scales.
    CDialog dialog(kDialog, frame);
    ASSERT_TRUE(dialog.Create(kDialog, frame));
    CControlWnd dh, dv;
    ASSERT_TRUE(dh.CreateControl("SCALES.ZKPHorizontalScaleCtrl.1", WS_VISIBLE,
                                 CRect{90, 150, 390, 190}, &dialog, 100));
    ASSERT_TRUE(dv.CreateControl("SCALES.ZKPVerticalScaleCtrl.1", WS_VISIBLE, CRect{10, 0, 90, 150},
                                 &dialog, 101));
    SetUpHorizontal(dh, true);
    SetUpVertical(dv, true);
    dialog.CenterWindow(frame);
    dialog.ShowWindow(SW_SHOW);
    Keep(&dialog, "scales-dialog");
    EXPECT_GT(Inked(&dh, CRect{20, 0, 300, 25}), 100);

    // The horizontal scale's property page.
    CControlPropertySheet sheet(&frame->hscale, "ZKP Horizontal Scale Control Properties", frame);
    ASSERT_EQ(sheet.GetPageCount(), 1);
    ASSERT_TRUE(sheet.Create(frame));
    Keep(&sheet, "scales-page");
    EXPECT_EQ(sheet.GetActivePage()->GetDlgItemText(205), "1600");

    sheet.DestroyWindow();
    dh.DestroyWindow();
    dv.DestroyWindow();
    dialog.DestroyWindow();
    app.m_pMainWnd = nullptr;
    frame->DestroyWindow();
}

} // namespace
} // namespace scales
