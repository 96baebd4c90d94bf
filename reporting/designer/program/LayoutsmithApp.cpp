/*
 * Starts and ends the report designer. InitInstance turns the command line into a StartPlan, then
 * goes through sound, splash, component servers, registry entries, document template and main
 * frame, and lets ProcessShellCommand decide whether the program stays. LayoutsFolder serves both
 * the Open dialog and the folder hook of the documents, so the two agree. The component manager is
 * made the designer's before the menus and the frame are built, and ExitInstance withdraws it only
 * after the documents are closed. The sound flag set at the start also decides the closing sound.
 */
#include "reporting/designer/program/LayoutsmithApp.h"

#include "app/support/RegistryIO.h"
#include "foundation/KivWinGeneric/Installation.h"
#include "foundation/KivWinGeneric/Registry.h"
#include "platform/fs/FileSystem.h"

#include "foundation/gui/AboutDlg.h"
#include "foundation/gui/Splash.h"
#include "platform/registry/Registry.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resource.h"
#include "reporting/components/QVReportComponents.h"
#include "reporting/designer/ColorManager.h"
#include "reporting/designer/LayoutsmithView.h"
#include "reporting/designer/LayoutsmithViewport.h"
#include "reporting/designer/MainFrm.h"

#include <unistd.h>

using namespace platform::ui;
namespace reg = platform::registry;

IMPLEMENT_DYNCREATE(CChildFrame, CMDIChildWnd)

namespace VEXA::LAYOUTSMITH {

namespace {

constexpr UINT kTemplate = 129, kAbout = 57664, kFileOpen = 57601;
constexpr UINT kSplashTrueColour = 130, kSplashSixteenColours = 131;
constexpr UINT kSplashMs = 2500;
constexpr const char* kDocumentType = "Vexa.Layoutsmith.Document";
// Where the main program looks the designer up to start it.
constexpr const char* kAppPath =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Layoutsmith.exe";

// One player for the whole process, built on the first call, so SetSoundPlayer works before an
// application object exists.
CLayoutsmithApp::SoundPlayer& Player() {
    static CLayoutsmithApp::SoundPlayer player;
    return player;
}

// The text of a key's unnamed value. A missing key, a missing value and a value that is not text
// all give an empty string, so callers test only for empty.
std::string DefaultValue(reg::HKEY root, const std::string& path) {
    reg::HKEY key = nullptr;
    if (reg::OpenKey(root, path.c_str(), reg::KEY_READ, &key) != 0)
        return {};
    uint32_t type = 0, size = 0;
    std::string value;
    // The first query passes no buffer and only learns type and size; the second one fetches the
    // bytes.
    if (reg::QueryValue(key, nullptr, &type, nullptr, &size) == 0 && size > 0 &&
        (type == reg::REG_SZ || type == reg::REG_EXPAND_SZ)) {
        value.resize(size);
        reg::QueryValue(key, nullptr, &type, reinterpret_cast<uint8_t*>(value.data()), &size);
        // The stored size counts the terminator, so the text is cut at the first NUL: "Report
        // Document" is stored as 16 bytes and comes back as 15 characters.
        value.resize(value.find('\0') == std::string::npos ? size : value.find('\0'));
    }
    reg::CloseKey(key);
    return value;
}

// Creates the key when needed and writes its unnamed value, terminator included. False means that
// either the key or the value was refused.
bool SetDefaultValue(reg::HKEY root, const std::string& path, const std::string& value) {
    reg::HKEY key = nullptr;
    if (reg::CreateKey(root, path.c_str(), nullptr, 0, reg::KEY_ALL_ACCESS, &key, nullptr) != 0)
        return false;
    const int32_t rc =
        reg::SetValue(key, nullptr, reg::REG_SZ, reinterpret_cast<const uint8_t*>(value.c_str()),
                      static_cast<uint32_t>(value.size() + 1));
    reg::CloseKey(key);
    return rc == 0;
}

// Deletes a key with its sub-keys; a key that is not there counts as deleted.
bool DeleteTree(reg::HKEY root, const std::string& path) {
    reg::HKEY key = nullptr;
    if (reg::OpenKey(root, path.c_str(), reg::KEY_ALL_ACCESS, &key) != 0)
        return true;
    bool ok = true;
    for (;;) {
        char name[256];
        uint32_t length = sizeof name;
        // Index 0 is asked for each time because the sub-key found there has been deleted by the
        // next round; counting up would skip entries. A failed deletion has to leave the loop,
        // since index 0 would name the same sub-key again.
        if (reg::EnumKey(key, 0, name, &length, nullptr, nullptr, nullptr) != 0)
            break;
        if (!DeleteTree(root, path + "\\" + name)) {
            ok = false;
            break;
        }
    }
    reg::CloseKey(key);
    // The key itself goes last, and only when its sub-keys went, so a partly deleted tree reports
    // false.
    return ok && reg::DeleteKey(root, path.c_str()) == 0;
}

std::string OwnPath() {
    char buf[4096];
    // readlink writes no terminator, so the returned length bounds the string. A failure gives an
    // empty path.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// A splash picture of the designer's colours, made once: an 8-bit (256 colours) or a
// 4-bit (16 colours) device-independent bitmap of 480 x 360, in the bitmap-file format.
std::vector<uint8_t> SplashPicture(int bitsPerPixel) {
    const int width = 480, height = 360, colours = bitsPerPixel == 8 ? 256 : 16;
    // Bitmap rows are padded to whole 32-bit words: 480 pixels take 480 bytes at 8 bits and 240
    // bytes at 4 bits.
    const int stride = ((width * bitsPerPixel + 31) / 32) * 4;
    // The pixels start behind the 14-byte file header, the 40-byte info header and four bytes per
    // palette entry: 1078 for 256 colours, 118 for 16.
    const uint32_t offset = 14 + 40 + 4 * colours, size = offset + stride * height;
    std::vector<uint8_t> b(size, 0);
    // The header fields are written byte by byte, low byte first as the format wants, whatever the
    // byte order of the machine.
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    auto put16 = [&](size_t at, uint16_t v) {
        b[at] = static_cast<uint8_t>(v);
        b[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, size);
    put32(10, offset);
    put32(14, 40);
    put32(18, width);
    put32(22, height);
    put16(26, 1);
    put16(28, static_cast<uint16_t>(bitsPerPixel));
    put32(34, stride * height);
    put32(46, colours);
    // A blue ramp from dark to light, and white.
    for (int i = 0; i < colours; ++i) {
        // The level runs from 0 to 255 over the palette whatever its length; with 16 colours entry
        // 1 has level 17, which gives blue 106, green 13 and red 8.
        const int level = i * 255 / (colours - 1);
        const size_t at = 54 + 4 * static_cast<size_t>(i);
        b[at] = static_cast<uint8_t>(96 + level * 159 / 255); // blue
        b[at + 1] = static_cast<uint8_t>(level * 200 / 255);  // green
        b[at + 2] = static_cast<uint8_t>(level * 120 / 255);  // red
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Bands of the ramp across, with a white page outline in the middle.
            int index = (x + y) * (colours - 1) / (width + height);
            const bool page = (x == 190 || x == 290) && y >= 110 && y <= 250;
            const bool edge = (y == 110 || y == 250) && x >= 190 && x <= 290;
            // The bands stay below the last palette entry, which is left to the outline: the
            // largest x + y is 838, and 838 * 255 / 840 is 254.
            if (page || edge)
                index = colours - 1;
            uint8_t* row = &b[offset + static_cast<size_t>(y) * stride];
            if (bitsPerPixel == 8)
                row[x] = static_cast<uint8_t>(index);
            else
                row[x / 2] |= static_cast<uint8_t>(x % 2 ? index : index << 4);
        }
    return b;
}

// Adds the two pictures only where no image resource has that id yet, so a later start in the same
// process does not build them again.
void RegisterSplashPictures() {
    if (!HasImageResource(kSplashTrueColour)) {
        const auto bytes = SplashPicture(8);
        RegisterImageResource(kSplashTrueColour, bytes.data(), bytes.size());
    }
    if (!HasImageResource(kSplashSixteenColours)) {
        const auto bytes = SplashPicture(4);
        RegisterImageResource(kSplashSixteenColours, bytes.data(), bytes.size());
    }
}

} // namespace

// Only whether a switch is present counts; the text that GetOption hands back in flag is not
// looked at. A start by the object layer or for registration switches off sound and splash even
// without their own switches.
StartPlan PlanStart(const VEXA::REPORT::CCommandLineInfoEx& command) {
    StartPlan plan;
    std::string flag;
    plan.byCom = command.m_bRunEmbedded || command.m_bRunAutomated;
    plan.registering =
        command.GetOption("REGISTER", flag) || command.GetOption("REGSERVER", flag) ||
        command.GetOption("UNREGISTER", flag) || command.GetOption("UNREGSERVER", flag);
    plan.sound = !plan.byCom && !plan.registering && !command.GetOption("NOSOUND", flag);
    plan.splash = !plan.byCom && !plan.registering && !command.GetOption("NOLOGO", flag);
    return plan;
}

UINT SplashBitmapFor(uint64_t displayColors) {
    return displayColors > 256 ? kSplashTrueColour : kSplashSixteenColours;
}

std::string LayoutsFolder() {
    // The one layouts folder of the suite: where the main program's print dialog looks.
    using VEXA::KIV::WINGENERIC::CRegistryHelper;
    std::string folder;
    if (!CRegistryHelper::GetStringValue(CRegistryHelper::eLocalMachine,
                                         VEXA::PEAKORA::SUBKEY_HKLMPKLOCATIONS,
                                         VEXA::PEAKORA::ENTRY_PKREPORTLAYOUTSLOCATION, "", true)
             .empty())
        folder = VEXA::PEAKORA::CRegistryIO::GetPeakoraReportLayoutsPath();
    // A separator of either kind is accepted and a backslash is added when there is none, so a
    // file name can be appended directly.
    if (!folder.empty()) {
        if (folder.back() != '\\' && folder.back() != '/')
            folder += '\\';
        return folder;
    }
    // Not yet registered (a first start writes it): the system data folder's.
    folder = VEXA::REPORT::GetSystemDataFolder();
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/')
        folder += '\\';
    return folder + "Report Layouts\\";
}

// The program's own entry wins. A missing or empty one falls through to the ".Default"
// application, and only when both are empty is the event silent.
std::string ConfiguredEventSound(const std::string& program, const std::string& event) {
    for (const std::string& app : {program, std::string(".Default")}) {
        const std::string file =
            DefaultValue(reg::HKEY_CURRENT_USER,
                         "AppEvents\\Schemes\\Apps\\" + app + "\\" + event + "\\.Current");
        if (!file.empty())
            return file;
    }
    return {};
}

} // namespace VEXA::LAYOUTSMITH

using namespace VEXA::LAYOUTSMITH;

CLayoutsmithApp::CLayoutsmithApp() : CWinApp("Layoutsmith") {}

CLayoutsmithApp::~CLayoutsmithApp() {
    // The global pointer is cleared only while it still names this object's manager; another
    // application object may have put its own there.
    if (GetDesignerComponentManager() == &m_components)
        SetDesignerComponentManager(nullptr);
}

void CLayoutsmithApp::SetSoundPlayer(SoundPlayer player) {
    Player() = std::move(player);
}

void CLayoutsmithApp::PlayEventSound(const char* event, bool wait) {
    const std::string file = ConfiguredEventSound(m_pszAppName, event);
    if (!file.empty() && Player())
        Player()(event, file, wait);
}

// Only the window handle is kept, because the splash closes itself; the handle is checked on each
// call before it is turned into a window.
CWnd* CLayoutsmithApp::GetSplash() const {
    return m_splash && IsWindow(m_splash) ? CWnd::FromHandle(m_splash) : nullptr;
}

// Handles New, Open, About and Exit here and enables their menu items. TRUE ends the routing; a
// query that passes info, and any other command, goes on to the base class.
BOOL CLayoutsmithApp::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info) {
    if (!info && (id == kAbout || id == kFileOpen)) {
        if (code == CN_COMMAND) {
            if (id == kAbout)
                OnAppAbout();
            else
                OnFileOpenLayout();
            return TRUE;
        }
        if (code == CN_UPDATE_COMMAND_UI && extra) {
            static_cast<CCmdUI*>(extra)->Enable(TRUE);
            return TRUE;
        }
    }
    if (!info && id == ID_FILE_NEW && code == CN_COMMAND) {
        OnFileNew();
        return TRUE;
    }
    if (!info && id == ID_FILE_NEW && code == CN_UPDATE_COMMAND_UI && extra) {
        static_cast<CCmdUI*>(extra)->Enable(TRUE);
        return TRUE;
    }
    if (!info && id == ID_APP_EXIT && code == CN_COMMAND) {
        if (m_pMainWnd)
            m_pMainWnd->PostMessage(WM_CLOSE, 0, 0);
        return TRUE;
    }
    if (!info && id == ID_APP_EXIT && code == CN_UPDATE_COMMAND_UI && extra) {
        static_cast<CCmdUI*>(extra)->Enable(TRUE);
        return TRUE;
    }
    return CWinApp::OnCmdMsg(id, code, extra, info);
}

void CLayoutsmithApp::OnFileOpenLayout() {
    const std::string folder = LayoutsFolder();
    CFileDialog dialog(TRUE, "layout", nullptr,
                       OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_NOCHANGEDIR,
                       "Report Files (*.layout)|*.layout||", nullptr);
    dialog.m_ofn.lpstrInitialDir = folder;
    if (dialog.DoModal() != IDOK)
        return;
    // OFN_NOCHANGEDIR matters beyond the dialog: ProcessShellCommand resolves relative names
    // against the current folder, so browsing must not move it.
    OpenDocumentFile(dialog.GetPathName().c_str());
}

void CLayoutsmithApp::OnAppAbout() {
    VEXA::KIV::GUI::CAboutDlg about(128, "", nullptr);
    about.SetAdditionalText("");
    about.DoModal();
}

bool CLayoutsmithApp::WriteRegistration(bool remove) {
    const reg::HKEY root = reg::HKEY_CLASSES_ROOT;
    const std::string path = OwnPath();
    if (remove) {
        bool ok = DeleteTree(root, kDocumentType);
        // The extension is removed only while it still names this document type; when another
        // program has taken ".layout" over, its entry stays. The deletion stands left of "&& ok"
        // so that it runs even after an earlier failure.
        if (DefaultValue(root, ".layout") == kDocumentType)
            ok = DeleteTree(root, ".layout") && ok;
        // Another installation's entry stays.
        if (DefaultValue(reg::HKEY_LOCAL_MACHINE, kAppPath) == path)
            ok = DeleteTree(reg::HKEY_LOCAL_MACHINE, kAppPath) && ok;
        return ok;
    }
    // The chain stops at the first refusal and ".layout" comes last. InitInstance takes an empty
    // ".layout" as unregistered, so an incomplete registration is tried again at the next start.
    return SetDefaultValue(reg::HKEY_LOCAL_MACHINE, kAppPath, path) &&
           SetDefaultValue(root, kDocumentType, "Report Document") &&
           SetDefaultValue(root, std::string(kDocumentType) + "\\shell\\open\\command",
                           "\"" + path + "\" \"%1\"") &&
           SetDefaultValue(root, ".layout", kDocumentType);
}

// The result tells InitInstance whether to go on: false after a registration switch, and also when
// the named layout could not be opened.
bool CLayoutsmithApp::ProcessShellCommand(const VEXA::REPORT::CCommandLineInfoEx& command) {
    switch (command.m_nShellCommand) {
    case CCommandLineInfo::FileNew:
        OnFileNew();
        return true;
    case CCommandLineInfo::FileOpen: {
        // A relative name is the shell's current folder's: the document keeps its full
        // path, so its title, Save and the recent files name the file itself.
        std::string path = command.m_strFileName;
        // A leading slash or backslash or a drive letter counts as absolute. "x.layout" started in
        // "/home/a" becomes "/home/a/x.layout".
        const bool absolute = (!path.empty() && (path[0] == '/' || path[0] == '\\')) ||
                              (path.size() > 1 && path[1] == ':');
        if (!absolute)
            path = platform::fs::CurrentDirectory() + "/" + path;
        return OpenDocumentFile(path.c_str()) != nullptr;
    }
    case CCommandLineInfo::AppRegister:
        WriteRegistration(false);
        return false; // that is all a registering start does
    case CCommandLineInfo::AppUnregister: {
        const bool removed = WriteRegistration(true);
        AfxMessageBox(removed ? "The registration entries of Layoutsmith have been removed."
                              : "The registration entries of Layoutsmith could not be removed.",
                      removed ? MB_OK | MB_ICONINFORMATION : MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    default:
        return true; // printing and DDE are not the designer's
    }
}

BOOL CLayoutsmithApp::InitInstance() {
    // The menus of the template and of the frame come from this script, so it is loaded first.
    LoadResourceScript(LayoutsmithResources());
    // 2: the command line.
    VEXA::REPORT::CCommandLineInfoEx command;
    VEXA::REPORT::ParseCommandLine(CommandLine(), command);
    const StartPlan plan = PlanStart(command);
    // 3: a start by the object layer: the designer serves no classes, so it ends.
    if (plan.byCom) {
        // ExitInstance looks at this flag, which is 1 by default; clearing it keeps the closing
        // sound off too.
        m_sound = 0;
        return FALSE;
    }
    // 4, 5: the sound flag and the start sound.
    m_sound = plan.sound ? 1 : 0;
    if (m_sound)
        PlayEventSound("Vexa-Open", false);
    // 6: the splash, which closes itself; start-up goes on meanwhile.
    if (plan.splash) {
        RegisterSplashPictures();
        CColorManager colours;
        m_splashBitmap = SplashBitmapFor(colours.GetNumDisplayColors());
        // The window outlives this block. It is deleted here only when it could not be created;
        // otherwise just its handle is remembered for GetSplash.
        auto* splash = new VEXA::KIV::GUI::CSplash(m_splashBitmap, kSplashMs, FALSE, FALSE);
        splash->AllowUserDismiss(FALSE);
        if (splash->Create(nullptr, WS_POPUP | WS_VISIBLE))
            m_splash = splash->m_hWnd;
        else
            delete splash;
    }
    // The first start lists the main program's report components when nobody did.
    if (!plan.registering) {
        using VEXA::KIV::WINGENERIC::CInstallation;
        CInstallation::EnsureComponentServer(CInstallation::Library("libPKReportComponents.so"),
                                             VEXA::PKREPORT::kServerProgId,
                                             VEXA::PKREPORT::kServerDisplayName, false);
    }
    // 8: the component servers; their messages appear here.
    m_components.LoadComponentDLLs();
    // The command ids must exist before the server menus are inserted and the frame is loaded,
    // since both refer to them.
    m_components.AssignCommandIds();
    SetDesignerComponentManager(&m_components);
    // The first start names the program where the main program looks for it (also when
    // the named program is gone) and registers the layout file type when it is missing.
    if (!plan.registering) {
        if (!VEXA::KIV::WINGENERIC::CInstallation::NamesExistingFile(
                DefaultValue(reg::HKEY_LOCAL_MACHINE, kAppPath)))
            SetDefaultValue(reg::HKEY_LOCAL_MACHINE, kAppPath, OwnPath());
        if (DefaultValue(reg::HKEY_CLASSES_ROOT, ".layout").empty())
            WriteRegistration(false);
        // Started before the main program ever ran: the suite's layouts folder is named as
        // the main program's first start names it, so both programs use one folder.
        VEXA::KIV::WINGENERIC::CInstallation::EnsureUserFolderValue(
            VEXA::KIV::WINGENERIC::CRegistryHelper::eLocalMachine,
            VEXA::PEAKORA::SUBKEY_HKLMPKLOCATIONS, VEXA::PEAKORA::ENTRY_PKREPORTLAYOUTSLOCATION,
            "layouts", "Report Layouts");
    }
    // New layouts are saved where the main program lists them.
    CLayoutsmithDoc::s_layoutsFolder = [] { return LayoutsFolder(); };
    // 10: the profile and the recent files.
    SetRegistryKey("Layoutsmith");
    // Up to ten recent files, read from under the key that SetRegistryKey has just named, which is
    // why that call comes first.
    LoadStdProfileSettings(10);
    // 11, 12: the template, its menu with one popup per server before "&Window".
    auto* layouts =
        new CMultiDocTemplate(kTemplate, RUNTIME_CLASS(CLayoutsmithDoc), RUNTIME_CLASS(CChildFrame),
                              RUNTIME_CLASS(CLayoutsmithView));
    AddDocTemplate(layouts);
    if (CMenu* menu = layouts->GetSharedMenu())
        VEXA::REPORT::InsertServerMenus(*menu, m_components, 2);
    // 13, 14: the main frame, which accepts dropped files.
    auto* frame = new CMainFrame;
    if (!frame->LoadFrame(CMainFrame::kResource)) {
        delete frame;
        return FALSE;
    }
    // Set before the shell command runs, because the layout windows it opens are children of this
    // frame.
    m_pMainWnd = frame;
    frame->DragAcceptFiles(TRUE);
    // 15, 16: the shell command; registering ends here.
    if (!ProcessShellCommand(command) || plan.registering)
        return FALSE;
    // 17.
    frame->ShowWindow(m_nCmdShow);
    // The frame is shown only now, with its first layout already open; a registering start has
    // returned before this point.
    frame->UpdateWindow();
    return TRUE;
}

// Waits for the closing sound, then closes windows before servers: the documents and the frame go
// first, the designer loses its manager next, and the component libraries are released last.
int CLayoutsmithApp::ExitInstance() {
    if (m_sound)
        PlayEventSound("Vexa-Close", true);
    if (m_pMainWnd) {
        CWnd* frame = m_pMainWnd;
        CloseAllDocuments(TRUE);
        // Closing the documents may already have changed the main window, so the frame is
        // destroyed only while it still is the main window.
        if (m_pMainWnd == frame)
            frame->DestroyWindow();
    }
    SetDesignerComponentManager(nullptr);
    m_components.ReleaseComponentDLLs();
    return CWinApp::ExitInstance();
}
