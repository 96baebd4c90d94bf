// The windows a person looks at, made as the programs make them: a frame with menu,
// toolbars, docked bars and status bar; a template dialog; a property sheet; an MDI
// frame with two tiled children. Each is checked on screen and, when
// KORVANE_SCREENSHOT_DIR names a folder (the run under xvfb-run does), kept there as a
// PNG to look at.
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Resource.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMenuBar>
#include <QPixmap>
#include <QScreen>
#include <QSet>
#include <QWidget>

#include <cstdlib>
#include <string>

using namespace platform::ui;

namespace {

constexpr UINT kFrameMenu = 650, kMdiMenu = 651, kDialog = 652, kPageA = 653, kPageB = 654,
               kLeftBar = 0xE806, kSecondBar = 0xE807;
constexpr UINT kCmdOpen = 6601, kCmdSave = 6602, kCmdPeaks = 6603, kCmdZoom = 6604, kCmdMass = 6605;

constexpr const char* kScript = R"(
MENU 650
POPUP "&File"
MENUITEM "&Open...\tCtrl+O" 6601
MENUITEM "&Save" 6602
END
POPUP "&Process"
MENUITEM "Find &Peaks" 6603
END
POPUP "&View"
MENUITEM "&Zoom" 6604
END
POPUP "&Help"
MENUITEM "&About" 6605
END
END
MENU 651
POPUP "&File"
MENUITEM "&Open..." 6601
END
POPUP "&Window"
MENUITEM "&Cascade" 57650
MENUITEM "&Tile" 57651
MENUITEM "&Arrange Icons" 57649
END
END
DIALOG 652 0 0 220 130
STYLE 0x80C80880
CAPTION "Peak Detection"
FONT 8 "MS Sans Serif"
CONTROL 6521 STATIC "Algorithm:" 0x50000000 7 9 50 8
CONTROL 6522 COMBOBOX "" 0x50210003 60 7 110 80
CONTROL 6523 STATIC "Signal/noise:" 0x50000000 7 27 50 8
CONTROL 6524 EDIT "3.5" 0x50810080 60 25 60 12
CONTROL 6525 BUTTON "Smooth first" 0x50010003 60 43 100 10
CONTROL 6526 BUTTON "Range" 0x50000007 7 58 206 34
CONTROL 6527 EDIT "500" 0x50810080 15 72 60 12
CONTROL 6528 EDIT "4000" 0x50810080 90 72 60 12
CONTROL 1 BUTTON "OK" 0x50010001 108 109 50 14
CONTROL 2 BUTTON "Cancel" 0x50010000 163 109 50 14
END
DIALOG 653 0 0 200 100
CAPTION "Smoothing"
FONT 8 "MS Sans Serif"
CONTROL 6531 STATIC "Width:" 0x50000000 10 12 40 8
CONTROL 6532 EDIT "5" 0x50810080 55 10 50 12
CONTROL 6533 BUTTON "Savitzky-Golay" 0x50010003 10 30 120 10
END
DIALOG 654 0 0 180 90
CAPTION "Baseline"
FONT 8 "MS Sans Serif"
CONTROL 6541 BUTTON "Subtract baseline" 0x50010003 10 10 120 10
END
STRINGTABLE
6601 "Opens an analysis\nOpen"
6602 "Saves the analysis\nSave"
6603 "Finds the peaks of the spectrum\nFind peaks"
6604 "Zooms the spectrum\nZoom"
6605 "Shows the program's version\nAbout"
END
)";

struct Resources : ::testing::Environment {
    void SetUp() override { LoadResourceScript(kScript); }
};
[[maybe_unused]] auto* const g_env = ::testing::AddGlobalTestEnvironment(new Resources);

// Lets the toolkit lay out and paint what was made, until nothing is left to do.
void Settle() {
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// Checks that the window shows something besides its background, and keeps it as a PNG
// when asked to.
void Keep(CWnd* window, const char* name) {
    Settle();
    QWidget* w = window->GetQWidget();
    ASSERT_TRUE(w->isVisible()) << name;
    const QImage image = w->grab().toImage();
    ASSERT_FALSE(image.isNull()) << name;
    EXPECT_EQ(image.size(), w->size() * image.devicePixelRatio()) << name;
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 8) << name << " shows more than its background";
    if (const char* dir = std::getenv("KORVANE_SCREENSHOT_DIR"); dir && *dir) {
        QDir().mkpath(QString::fromUtf8(dir));
        EXPECT_TRUE(image.save(QString::fromUtf8(dir) + "/" + name + ".png")) << name;
        // And the screen as the X server shows it (the windows where they lie).
        if (QScreen* screen = QGuiApplication::primaryScreen();
            screen && QGuiApplication::platformName() == "xcb")
            screen->grabWindow(0).save(QString::fromUtf8(dir) + "/" + name + "-screen.png");
    }
}

// Controls that go with their windows.
template <class Control> struct Owned : Control {
    void PostNcDestroy() override { delete this; }
};

// A text pane: the view of the pictures.
void MakePane(CWnd* parent, const char* text) {
    auto* pane = new Owned<CEdit>;
    ASSERT_TRUE(pane->CreateEx(0, "EDIT", text, WS_CHILD | WS_VISIBLE | WS_BORDER | ES_MULTILINE,
                               CRect{0, 0, 100, 100}, parent, AFX_IDW_PANE_FIRST));
}

class CPictureFrame : public CFrameWnd {
public:
    CToolBar fileBar, processBar;
    CControlBar leftBar;
    CStatusBar status;

protected:
    int OnCreate(CREATESTRUCT* cs) override {
        if (CFrameWnd::OnCreate(cs) == -1)
            return -1;
        const UINT file[] = {kCmdOpen, kCmdSave};
        const UINT process[] = {kCmdPeaks, 0, kCmdZoom, kCmdMass};
        if (!fileBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_TOP) || !fileBar.SetButtons(file, 2))
            return -1;
        if (!processBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_TOP, kSecondBar) ||
            !processBar.SetButtons(process, 4))
            return -1;
        if (!leftBar.CreateEx(0, nullptr, "Analyses", WS_CHILD | WS_VISIBLE, CRect{0, 0, 150, 300},
                              this, kLeftBar))
            return -1;
        auto* list = new Owned<CListBox>;
        list->Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect{4, 4, 146, 296}, &leftBar, 1);
        for (const char* a : {"run1 - BSA digest", "run2 - calibrant", "run3 - blank"})
            list->AddString(a);
        const UINT panes[] = {0, kCmdPeaks};
        if (!status.Create(this) || !status.SetIndicators(panes, 2))
            return -1;
        EnableDocking(CBRS_ALIGN_ANY);
        fileBar.EnableDocking(CBRS_ALIGN_ANY);
        processBar.EnableDocking(CBRS_ALIGN_ANY);
        leftBar.EnableDocking(CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT);
        DockControlBar(&fileBar, AFX_IDW_DOCKBAR_TOP);
        DockControlBar(&processBar, AFX_IDW_DOCKBAR_TOP);
        DockControlBar(&leftBar, AFX_IDW_DOCKBAR_LEFT);
        MakePane(this, "m/z 1234.5678  intensity 10234\r\nm/z 1235.5710  intensity 6120");
        return 0;
    }
};

} // namespace

TEST(Screenshots, FrameDialogSheetAndMdiFrameAsAPersonSeesThem) {
    // A frame with its menu, two toolbars, a docked bar, a view and a status bar.
    auto* frame = new CPictureFrame;
    ASSERT_TRUE(frame->LoadFrame(kFrameMenu));
    frame->SetWindowText("Peakora - run1");
    frame->MoveWindow(20, 20, 760, 480);
    frame->ShowWindow(SW_SHOW);
    frame->SetMessageText("Ready");
    Keep(frame, "frame");
    auto* bar = frame->GetQWidget()->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(bar, nullptr);
    CRect top;
    frame->fileBar.GetWindowRect(&top);
    EXPECT_GE(top.top, bar->mapToGlobal(QPoint(0, bar->height())).y())
        << "the menu bar is above the toolbars";

    // A dialog from its template, owned by the frame.
    CDialog dialog(kDialog, frame);
    ASSERT_TRUE(dialog.Create(kDialog, frame));
    auto* algorithm = GetDlgItemAs<CComboBox>(&dialog, 6522);
    for (const char* a : {"Centroid", "Sum peak finder", "Gaussian fit"})
        algorithm->AddString(a);
    algorithm->SetCurSel(1);
    dialog.CenterWindow(frame);
    dialog.ShowWindow(SW_SHOW);
    Keep(&dialog, "dialog");
    EXPECT_TRUE(dialog.IsWindowEnabled());

    // A property sheet with two pages.
    CPropertyPage smoothing(kPageA), baseline(kPageB);
    CPropertySheet sheet("Processing Method", frame);
    sheet.AddPage(&smoothing);
    sheet.AddPage(&baseline);
    ASSERT_TRUE(sheet.Create(frame));
    Keep(&sheet, "sheet");
    sheet.DestroyWindow();
    dialog.DestroyWindow();
    frame->DestroyWindow();

    // An MDI frame with two children, tiled.
    auto* mdi = new CMDIFrameWnd;
    ASSERT_TRUE(mdi->LoadFrame(kMdiMenu));
    mdi->SetTitle("Peakora");
    mdi->MoveWindow(40, 40, 720, 520);
    mdi->ShowWindow(SW_SHOW);
    for (const char* title : {"run1 - spectrum", "run2 - spectrum"}) {
        auto* child = new CMDIChildWnd;
        ASSERT_TRUE(child->LoadFrame(kMdiMenu, WS_CHILD | WS_VISIBLE | FWS_ADDTOTITLE, mdi));
        MakePane(child, title);
        child->SetWindowText(title);
        child->RecalcLayout();
        child->MDIActivate();
    }
    mdi->SendMessage(WM_COMMAND, ID_WINDOW_TILE_HORZ);
    Keep(mdi, "mdi");
    mdi->DestroyWindow();
    Settle();
}
